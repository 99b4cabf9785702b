/*
 * Carries commands from menu items and controls to actions, and changes of an action's properties
 * back to its clients. A client's link calls Execute on its action, which offers itself to its
 * list, the application, its own handler and the active form until one of them answers true. In
 * the other direction, a property setter goes through the links before it stores the new value.
 * Actions and links point at each other, as do actions and lists, so whichever is destroyed first
 * clears the pointer held by the other. Handlers may free objects in mid-call, so a TSurvival is
 * tested before members are touched again.
 */
#include "platform/vcl/ActnList.h"

#include <algorithm>
#include "platform/rtl/Survival.h"

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/KeptActions.h"
#include "platform/vcl/Menus.h"

// --- links ---

TBasicActionLink::TBasicActionLink(TObject* client) {
    // A virtual call made here could not reach a derived override, as the derived part is not
    // built yet. A derived link that keeps a client therefore assigns it again in its own
    // constructor.
    TBasicActionLink::AssignClient(client);
}

TBasicActionLink::~TBasicActionLink() {
    // Without this the action would keep a pointer to a dead link. fAction is already null when
    // the action was destroyed first.
    if (fAction) std::erase(fAction->fClients, this);
}

// Moves the link from one action's client list to the other's; nullptr only detaches it. Neither
// Change nor a setter runs here, so the client's values stay as they are until someone passes them
// on.
void TBasicActionLink::SetAction(TBasicAction* value) {
    if (value == fAction) return;
    if (fAction) std::erase(fAction->fClients, this);
    fAction = value;
    if (fAction) fAction->fClients.push_back(this);
}

bool TBasicActionLink::Execute(TComponent* component) {
    if (!fAction) return false;
    fAction->SetActionComponent(component);
    // the action's update or execution may free it (with the form that owns it)
    struct Reset {
        // Keeps its own pointer to the action, because the handlers may have destroyed this link
        // or tied it to another action by the time the destructor runs. The destructor also clears
        // the component when Execute throws.
        TBasicAction* a;
        TSurvival alive;
        ~Reset() {
            if (alive) a->SetActionComponent(nullptr);
        }
    } reset{fAction, TSurvival(fAction)};
    return fAction->Execute();
}

bool TBasicActionLink::Update() {
    return fAction && fAction->Update();
}

void TBasicActionLink::Change() {
    OnChange(fAction);
}

// --- TBasicAction ---

namespace {
// The result tells whether the target was accepted, since ExecuteTarget and UpdateTarget return
// nothing. An action that does not override HandlesTarget accepts no target.
bool RunOnTarget(TBasicAction* action, TObject* target, bool execute) {
    if (!action->HandlesTarget(target)) return false;
    if (execute) action->ExecuteTarget(target);
    else action->UpdateTarget(target);
    return true;
}
} // namespace

TBasicAction::TBasicAction(TComponent* owner) : TComponent(owner) { SetActionTargetProc(&RunOnTarget); }

TBasicAction::~TBasicAction() {
    BeginDestroy();
    // the clients let go of the action (a control's Notification clears its Action too)
    while (!fClients.empty()) {
        // The link is taken off the list first and its field is set directly; SetAction would
        // search the list for it again. With a null fAction the link's own destructor later leaves
        // this action alone.
        TBasicActionLink* link = fClients.back();
        fClients.pop_back();
        link->fAction = nullptr;
    }
}

// True means that a handler was assigned and called, whatever it did. No member is touched after
// the call, so the handler may free the action.
bool TBasicAction::Execute() {
    if (!OnExecute.Assigned()) return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update() {
    if (!OnUpdate.Assigned()) return false;
    OnUpdate(this);
    return true;
}

TBasicActionLink* TBasicAction::Clients(Integer index) const {
    if (index < 0 || index >= ClientCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fClients[static_cast<size_t>(index)];
}

void TBasicAction::Change() {
    OnChange(this);
}

// --- TContainedAction ---

const TPublishedInfo* TContainedAction::QxPublishedInfo() {
    // The defaults given here equal the field initialisers in the class, such as true for Enabled
    // and -1 for ImageIndex; a change to one needs the same change to the other.
    return QxPublish<TContainedAction>([](TPublisher<TContainedAction>& p) {
        p.Property(u"AutoCheck", &TContainedAction::AutoCheck, &TContainedAction::SetAutoCheck)
            .Default(false);
        p.Property(u"Caption", &TContainedAction::Caption, &TContainedAction::SetCaption);
        p.Property(u"Category", &TContainedAction::Category, &TContainedAction::SetCategory);
        p.Property(u"Checked", &TContainedAction::Checked, &TContainedAction::SetChecked).Default(false);
        p.Property(u"Enabled", &TContainedAction::Enabled, &TContainedAction::SetEnabled).Default(true);
        p.Property(u"GroupIndex", &TContainedAction::GroupIndex, &TContainedAction::SetGroupIndex).Default(0);
        p.Property(u"HelpContext", &TContainedAction::HelpContext, &TContainedAction::SetHelpContext)
            .Default(0);
        p.Property(u"Hint", &TContainedAction::Hint, &TContainedAction::SetHint);
        p.Property(u"ImageIndex", &TContainedAction::ImageIndex, &TContainedAction::SetImageIndex)
            .Default(-1);
        p.Property(u"Visible", &TContainedAction::Visible, &TContainedAction::SetVisible).Default(true);
    });
}

TContainedAction::TContainedAction(TComponent* owner) : TBasicAction(owner) {}

TContainedAction::~TContainedAction() {
    BeginDestroy();
    // Takes the action out of its list, which would otherwise hold a dangling pointer. If the list
    // went first, it has already cleared fActionList and this returns at once.
    SetActionList(nullptr);
}

// The action joins at the end of the new list, and those behind it in the old list move up by one,
// so Index values do not outlast this call.
void TContainedAction::SetActionList(TCustomActionList* value) {
    if (value == fActionList) return;
    if (fActionList) std::erase(fActionList->fActions, this);
    fActionList = value;
    if (fActionList) fActionList->fActions.push_back(this);
}

Integer TContainedAction::Index() const {
    return fActionList ? fActionList->IndexOf(this) : -1;
}

// The list, the application (its action events), the action's own handler, and last the active form with
// its controls, as the platform passes an action on.
// Any of their handlers may free the action (with its form): then no one after it hears of it.
bool TContainedAction::Execute() {
    // A handler can free the action and still report it as not handled, so a false answer alone
    // does not permit going on to the next step.
    const TSurvival self(this);
    if (fActionList && fActionList->ExecuteAction(this)) return true;
    if (!self) return false;
    if (Application()->ExecuteAction(this)) return true;
    if (!self) return false;
    if (TBasicAction::Execute()) return true;
    // TBasicAction::Execute answers true whenever OnExecute is assigned, so the dispatch is
    // reached only by an action without a handler of its own.
    return self && Application()->DispatchAction(this, true);
}

bool TContainedAction::Update() {
    const TSurvival self(this);
    if (fActionList && fActionList->UpdateAction(this)) return true;
    if (!self) return false;
    if (Application()->UpdateAction(this)) return true;
    if (!self) return false;
    if (TBasicAction::Update()) return true;
    return self && Application()->DispatchAction(this, false);
}

// Each setter tells the links before it stores the value: a link compares the client with the old value to
// know whether the client still follows the action. A client's handler may free the action.
#define QX_ACTION_SETTER(Method, Type, field)                                                                \
    void TContainedAction::Method(Type v) {                                                                  \
        if (v == field) return;                                                                              \
        const TSurvival self(this);                                                                          \
        for (TBasicActionLink * link : std::vector<TBasicActionLink*>(fClients)) {                           \
            if (auto* al = dynamic_cast<TActionLink*>(link)) al->Method(v);                                  \
            if (!self) return;                                                                               \
        }                                                                                                    \
        field = v;                                                                                           \
        Change();                                                                                            \
    }
// Example: the action and a button both have the caption "Open". SetCaption("Save") reaches the
// link while the action still says "Open", so the captions match and the button takes "Save". A
// button captioned "Load" differs and keeps its text. Were the field stored first, "Open" would be
// compared with "Save" and the button would stop following.
QX_ACTION_SETTER(SetCaption, const String&, fCaption)
QX_ACTION_SETTER(SetEnabled, bool, fEnabled)
QX_ACTION_SETTER(SetVisible, bool, fVisible)
QX_ACTION_SETTER(SetHint, const String&, fHint)
QX_ACTION_SETTER(SetImageIndex, Integer, fImageIndex)
QX_ACTION_SETTER(SetShortCut, TShortCut, fShortCut)
QX_ACTION_SETTER(SetHelpContext, Integer, fHelpContext)
#undef QX_ACTION_SETTER

// The clients' and the group's handlers (OnChange of an action, a client's click) may free this action with its
// list and form: each step asks whether it lived, and so does the caller.
bool TContainedAction::SetChecked(bool v) {
    // True means that the action still exists, not that the check changed. fChecking stops the
    // recursion when a client answers its new check by setting the action's check again.
    if (v == fChecked || fChecking) return true;
    const TSurvival self(this);
    fChecking = true;
    // Clears the flag on every way out, exceptions included, but only while the action lives,
    // because f refers to one of its fields. It is declared after self, so it is destroyed before
    // it and alive is still valid.
    struct Done {
        bool& f;
        const TSurvival& alive;
        ~Done() {
            if (alive) f = false;
        }
    } done{fChecking, self};
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(fClients)) {
        if (auto* al = dynamic_cast<TActionLink*>(link)) al->SetChecked(v);
        if (!self) return false;
    }
    // Stored before the rest of the group is unchecked, so for a moment two actions can be
    // checked. With A checked in group 2 and B being checked, B becomes true here, then A gets
    // SetChecked(false); that call skips the group loop because v is false, and the recursion
    // ends.
    fChecked = v;
    // one checked action per group of the list
    if (v && fGroupIndex > 0 && fActionList)
        for (const TKept<TContainedAction>& other : Kept<TContainedAction>(fActionList->fActions)) {
            // Alive is tested before the group is read, as an earlier action's handlers may have
            // freed this one.
            if (other.Object == this || !other.Alive || other.Object->fGroupIndex != fGroupIndex) continue;
            // Whether the other action survived does not matter here; only the loss of this one
            // ends the work.
            static_cast<void>(other.Object->SetChecked(false));
            if (!self) return false;
        }
    Change();
    return static_cast<bool>(self);
}

bool TContainedAction::SetGroupIndex(Integer v) {
    if (v == fGroupIndex) return true;
    const TSurvival self(this);
    for (TBasicActionLink* link : std::vector<TBasicActionLink*>(fClients)) {
        if (auto* al = dynamic_cast<TActionLink*>(link)) al->SetGroupIndex(v);
        if (!self) return false;
    }
    fGroupIndex = v;
    // joining a group with a checked action already in it gives up this action's check
    if (fChecked && v > 0 && fActionList)
        for (TContainedAction* other : fActionList->fActions)
            if (other != this && other->fGroupIndex == v && other->fChecked) {
                // The newcomer yields: joining group 3 while another member is checked unchecks
                // this action and leaves that one. The loop ends straight after the call, whose
                // handlers may have changed the list being walked. Group 0 is no group and never
                // gets here.
                if (!SetChecked(false)) return false;
                break;
            }
    Change();
    return static_cast<bool>(self);
}

// Links have no setter for this property, so only OnChange hears of it.
void TContainedAction::SetAutoCheck(bool v) {
    if (v == fAutoCheck) return;
    fAutoCheck = v;
    Change();
}

bool TContainedAction::DoHint(String& hintStr) {
    // Stays true unless a handler of OnHint sets it to false; the text is changed in place.
    bool result = true;
    OnHint(hintStr, result);
    return result;
}

TCustomAction::TCustomAction(TComponent* owner) : TContainedAction(owner) {}

bool TCustomAction::Execute() {
    {
        // OnUpdate may free the action
        const TSurvival self(this);
        // Runs before Enabled and Checked are read, so that both reflect what OnUpdate has just
        // decided.
        Update();
        if (!self) return false;
    }
    // Leaves before the automatic check, so a disabled action does not flip.
    if (!Enabled()) return false;
    // a grouped auto-check action checks itself; it does not uncheck the group's choice
    if (AutoCheck() && (!Checked() || GroupIndex() == 0) && !SetChecked(!Checked())) return false;
    // The handlers already see the new check. In group 0, successive runs turn it on and off; in
    // group 1, a checked action stays checked and its handlers run all the same.
    return TContainedAction::Execute();
}

TAction::TAction(TComponent* owner) : TCustomAction(owner) {}

// --- TActionLink ---

TContainedAction* TActionLink::ContainedAction() const {
    // Null when there is no action, and also when the action is a plain TBasicAction, which has no
    // caption, check or hint to follow.
    return dynamic_cast<TContainedAction*>(fAction);
}
bool TActionLink::IsCaptionLinked() const {
    return ContainedAction() != nullptr;
}
bool TActionLink::IsCheckedLinked() const {
    return ContainedAction() != nullptr;
}
bool TActionLink::IsEnabledLinked() const {
    return ContainedAction() != nullptr;
}
bool TActionLink::IsHintLinked() const {
    return ContainedAction() != nullptr;
}
bool TActionLink::IsImageIndexLinked() const {
    return ContainedAction() != nullptr;
}
bool TActionLink::IsShortCutLinked() const {
    return ContainedAction() != nullptr;
}
bool TActionLink::IsVisibleLinked() const {
    return ContainedAction() != nullptr;
}
bool TActionLink::IsHelpContextLinked() const {
    return ContainedAction() != nullptr;
}
bool TActionLink::IsGroupIndexLinked() const {
    return ContainedAction() != nullptr;
}
bool TActionLink::IsOnExecuteLinked() const {
    // OnExecute belongs to TBasicAction, so any action will do here.
    return fAction != nullptr;
}

bool TActionLink::DoShowHint(String& hintStr) {
    TContainedAction* a = ContainedAction();
    // the action's OnHint may free it: the hint then shows as it was left
    const TSurvival alive(a);
    // The order of the tests matters: DoHint runs the handler, and alive must be checked before
    // the action is read again. A hint "Save" and a shortcut text "Ctrl+S" give "Save (Ctrl+S)";
    // an empty hint gets no shortcut, and neither does one that OnHint refused.
    if (a && a->DoHint(hintStr) && alive && Application()->HintShortCuts() && a->ShortCut() != scNone && !hintStr.empty())
        hintStr += u" (" + ShortCutToText(a->ShortCut()) + u")";
    return true;
}

// --- TControlActionLink ---

TControlActionLink::TControlActionLink(TObject* client) : TActionLink(client) {
    // The base constructor ran only its own empty AssignClient, and fClient was set to nullptr
    // after it, so the client has to be stored here.
    TControlActionLink::AssignClient(client);
}

void TControlActionLink::AssignClient(TObject* client) {
    // A client that is not a control leaves fClient null; the tests below then fail and the
    // setters do nothing.
    fClient = dynamic_cast<TControl*>(client);
}

bool TControlActionLink::IsCaptionLinked() const {
    // The base test comes first because it guarantees that ContainedAction() is not null.
    // Following is not recorded anywhere: it is equality at this moment, so a control that happens
    // to have the same caption follows too.
    return TActionLink::IsCaptionLinked() && fClient && fClient->Caption() == ContainedAction()->Caption();
}
bool TControlActionLink::IsEnabledLinked() const {
    return TActionLink::IsEnabledLinked() && fClient && fClient->Enabled() == ContainedAction()->Enabled();
}
bool TControlActionLink::IsHintLinked() const {
    return TActionLink::IsHintLinked() && fClient && fClient->Hint() == ContainedAction()->Hint();
}
bool TControlActionLink::IsVisibleLinked() const {
    return TActionLink::IsVisibleLinked() && fClient && fClient->Visible() == ContainedAction()->Visible();
}
bool TControlActionLink::IsOnExecuteLinked() const {
    return TActionLink::IsOnExecuteLinked() && fClient && fClient->OnClick == fAction->OnExecute;
}
void TControlActionLink::SetCaption(const String& v) {
    if (IsCaptionLinked()) fClient->SetCaption(v);
}
void TControlActionLink::SetEnabled(bool v) {
    if (IsEnabledLinked()) fClient->SetEnabled(v);
}
void TControlActionLink::SetHint(const String& v) {
    if (IsHintLinked()) fClient->SetHint(v);
}
void TControlActionLink::SetVisible(bool v) {
    if (IsVisibleLinked()) fClient->SetVisible(v);
}
// The test compares OnClick with the action's present OnExecute, so the new handler has to be
// passed here before the action's own is replaced.
void TControlActionLink::SetOnExecute(const TNotifyEvent& v) {
    if (IsOnExecuteLinked()) fClient->OnClick = v;
}

// --- action lists ---

TCustomActionList::TCustomActionList(TComponent* owner) : TComponent(owner) {}

TCustomActionList::~TCustomActionList() {
    BeginDestroy();
    SetImages(nullptr);
    // The list does not delete its actions; they only lose their way back to it. The field is set
    // directly because SetActionList would erase from the vector being walked.
    for (TContainedAction* a : fActions) a->fActionList = nullptr;
    fActions.clear();
}

TContainedAction* TCustomActionList::Actions(Integer index) const {
    if (index < 0 || index >= ActionCount()) throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fActions[static_cast<size_t>(index)];
}

Integer TCustomActionList::IndexOf(const TContainedAction* action) const {
    auto it = std::find(fActions.begin(), fActions.end(), action);
    return it == fActions.end() ? -1 : static_cast<Integer>(it - fActions.begin());
}

bool TCustomActionList::ExecuteAction(TBasicAction* action) {
    // The action counts as unhandled unless the handler sets this to true.
    bool handled = false;
    OnExecute(action, handled);
    return handled;
}

bool TCustomActionList::UpdateAction(TBasicAction* action) {
    bool handled = false;
    OnUpdate(action, handled);
    return handled;
}

namespace {
TExtendedShortCutHandler gExtendedShortCutHandler = nullptr;
}

// There is one handler for the whole program: a later call replaces the earlier one, and until the
// first call the getter returns nullptr.
void SetExtendedShortCutHandler(TExtendedShortCutHandler handler) { gExtendedShortCutHandler = handler; }
TExtendedShortCutHandler ExtendedShortCutHandler() { return gExtendedShortCutHandler; }

bool TCustomActionList::IsShortCut(TShortCut shortCut) {
    // Actions without a shortcut hold scNone themselves, so without this test it would match the
    // first of them.
    if (shortCut == scNone) return false;
    for (TContainedAction* a : std::vector<TContainedAction*>(fActions)) {
        if (a->ShortCut() != shortCut) continue;
        // the state may have changed since the last idle pass; the update may free the action (with its list
        // or form): the key was the action's, it goes no further
        const TSurvival alive(a);
        a->Update();
        if (!alive) return true;
        // The first action with the shortcut decides: when it is disabled the search ends, even if
        // a later action has the same key.
        if (!a->Enabled()) return false;
        // The result is dropped: the key counts as used even if nobody handled the action.
        a->Execute();
        return true;
    }
    return false;
}

// Pairs each action with a survival check, so that a caller can walk the actions while handlers
// free some of them or change the list.
std::vector<TKeptAction> KeptActions(const TCustomActionList* AList) {
    std::vector<TKeptAction> kept;
    kept.reserve(static_cast<size_t>(AList->ActionCount()));
    for (Integer i = 0; i < AList->ActionCount(); ++i) {
        TContainedAction* a = AList->Actions(i);
        kept.push_back({a, TSurvival(a)});
    }
    return kept;
}

void TCustomActionList::UpdateActions() {
    // an update may free another action, or the list with its form
    const TSurvival self(this);
    // Walks a snapshot: an action added by a handler waits for the next pass, while one taken off
    // the list but still alive is updated in this one.
    for (const TKeptAction& k : KeptActions(this)) {
        if (!self) return;
        if (k.Alive) k.Object->Update();
    }
}

void TCustomActionList::SetImages(TCustomImageList* value) {
    if (value == fImages) return;
    // The notice is withdrawn from the old images and requested from the new ones, so that
    // Notification hears when the current images are destroyed. The list does not own them.
    if (fImages) fImages->RemoveFreeNotification(this);
    fImages = value;
    if (fImages) fImages->FreeNotification(this);
    OnChange(this);
}

void TCustomActionList::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    // Clears the field directly, so OnChange does not run when the images disappear in this way.
    if (operation == opRemove && component == fImages) fImages = nullptr;
}

TActionList::TActionList(TComponent* owner) : TCustomActionList(owner) {}
