/*
 * Implements an action that stands for several commands at once: its lines become the entries of a
 * submenu, and the index of the chosen line decides what runs. A menu entry's click goes from the
 * menu control to the action, may be put off there, and ends in ExecuteItem, which asks the action
 * list, the application and the item handlers in turn. A change of the lines travels the other
 * way, through the action's clients to the control, which rebuilds the submenu. A separate holder
 * can fill the lines from an existing popup menu and send the choice back to it.
 */
#include "controls/uQCLMultiAction.h"

#include "controls/iQCLFunc.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"

namespace {

// A form's key reaches the library's actions' own extended shortcuts (a multi action's items).
bool LibraryExtendedShortCut(TContainedAction* AAction, TShortCut AShortCut, Word AShift) {
    auto* a = dynamic_cast<TQCLCustAction*>(AAction);
    return a && a->HandleExtendedShortCuts(AShortCut, TShiftState(AShift));
}

// The constant exists for its initializer: the comma expression installs the handler during static
// initialization and yields true.
[[maybe_unused]] const bool gExtendedShortCutsInstalled = (SetExtendedShortCutHandler(&LibraryExtendedShortCut), true);

} // namespace

// Each character of ADelimiters separates on its own, and empty parts are dropped: "a\\\\b" in
// source text, with a backslash as delimiter, gives "a" and "b". The result holds at least one
// part, an empty one if need be, so callers may use back() unchecked.
std::vector<String> SplitMenuPath(const String& AText, const String& ADelimiters) {
    std::vector<String> parts;
    String cur;
    for (Char ch : AText) {
        if (ADelimiters.find(ch) != String::npos) {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
        } else cur += ch;
    }
    if (!cur.empty() || parts.empty()) parts.push_back(cur);
    return parts;
}

// ---- shortcut list ---------------------------------------------------------------------------------------------
Integer TQCLCustMultiAction::TQCLShortCutList::Add(const String& S) {
    // The count before the insertion is the index of the new last line.
    const Integer i = Count();
    Insert(i, S);
    return i;
}

void TQCLCustMultiAction::TQCLShortCutList::Insert(Integer Index, const String& S) {
    TStringList::InsertObject(Index, S, nullptr);
}

namespace {
// The pointer is only a container for the shortcut's number and must not be dereferenced or freed;
// an empty line stores 0, meaning no shortcut.
TObject* ShortCutObject(const String& S) { return reinterpret_cast<TObject*>(uintptr_t(S.empty() ? 0 : TextToShortCut(S))); }
} // namespace

// Every way in (Assign, text, AddObject, a changed line) ends here: the object is always the line's shortcut.
void TQCLCustMultiAction::TQCLShortCutList::InsertItem(Integer Index, const String& S, TObject*) {
    TStringList::InsertItem(Index, S, ShortCutObject(S));
}

// The object handed in is ignored and worked out from the line's text again, so text and shortcut
// cannot drift apart.
void TQCLCustMultiAction::TQCLShortCutList::PutObject(Integer Index, TObject*) {
    TStringList::PutObject(Index, ShortCutObject(Strings(Index)));
}

// Replacing the text alone would leave the old line's shortcut behind, so the object is renewed
// right after it.
void TQCLCustMultiAction::TQCLShortCutList::Put(Integer Index, const String& S) {
    TStringList::Put(Index, S);
    TStringList::PutObject(Index, ShortCutObject(S));
}

TShortCut TQCLCustMultiAction::TQCLShortCutList::GetShortCuts(Integer Index) const {
    return TShortCut(reinterpret_cast<uintptr_t>(Objects(Index)));
}

// The action put on the menu item itself. The menu control writes caption, hint, enabled and
// visible state into it, while the click is served by the item's OnClick; it starts with an
// OnExecute so that it is not an action without a handler.
TQCLCustMultiAction::TMenuItemAction::TMenuItemAction(TComponent* AOwner) : TAction(AOwner) {
    OnExecute = TNotifyEvent(this, &TMenuItemAction::Nothing);
}

// ---- the action --------------------------------------------------------------------------------------------------
const TPublishedInfo* TQCLCustMultiAction::QxPublishedInfo() {
    return QxPublish<TQCLCustMultiAction>([](TPublisher<TQCLCustMultiAction>& p) {
        p.Property(u"ShortCutCtrlNumber", &TQCLCustMultiAction::ShortCutCtrlNumber,
                   &TQCLCustMultiAction::SetShortCutCtrlNumber)
            .Default(false);
        p.Property(u"SubItemsDelimiter", &TQCLCustMultiAction::SubItemsDelimiter,
                   &TQCLCustMultiAction::SetSubItemsDelimiter);
        p.Property(u"ForcedMenu", &TQCLCustMultiAction::ForcedMenu, &TQCLCustMultiAction::SetForcedMenu)
            .Default(false);
        p.Property(u"EnableShiftModify", &TQCLCustMultiAction::EnableShiftModify,
                   &TQCLCustMultiAction::SetEnableShiftModify)
            .Default(true);
        using T = TQCLCustMultiAction;
        p.Property(u"Items", &T::Items, &T::SetItems);
        p.Property(u"ExtendedShortCuts", &T::ExtendedShortCuts, &T::SetExtendedShortCuts);
        p.Property(u"OnExecuteItem", &T::OnExecuteItem, &T::OnExecuteItem);
        p.Property(u"OnPopup", &T::OnPopup, &T::OnPopup);
    });
}

const TPublishedInfo* TQCLMultiAction::QxPublishedInfo() {
    return QxPublish<TQCLMultiAction>([](TPublisher<TQCLMultiAction>&) {});
}

TQCLCustMultiAction::TQCLCustMultiAction(TComponent* AOwner)
    : TQCLAction(AOwner), fItems(std::make_unique<TStringList>()),
      fExtendedShortCuts(std::make_unique<TQCLShortCutList>()) {
    // Edits made directly in the list reach the clients through this event, so callers need not
    // announce them.
    fItems->OnChange = TNotifyEvent(this, &TQCLCustMultiAction::ItemsChange);
}

TQCLCustMultiAction::~TQCLCustMultiAction() {
    // Tells a DelayedClick still on the stack that the action is gone, so it touches no member on
    // its way out.
    if (fClickAlive) *fClickAlive = false;
    TQCLDelayedEvent::DropDelayedEvent(this);
    // Unhooked before the list is destroyed, so that no change event reaches a half-destroyed
    // action. fControl is not freed here: its owner is the menu item it was made for.
    fItems->OnChange = {};
    if (fControl) fControl->RemoveFreeNotification(this);
}

void TQCLCustMultiAction::ItemsChange(TObject*) {
    Change();
    // A client's handler may unlink clients, so the loop runs backwards and checks the count
    // again. With three clients, if handling index 2 leaves just one, index 1 is skipped and index
    // 0 is still served.
    for (Integer i = ClientCount() - 1; i >= 0; --i)
        if (i < ClientCount()) Clients(i)->OnChange(this);
}

void TQCLCustMultiAction::Notification(TComponent* AComponent, TOperation Operation) {
    TQCLAction::Notification(AComponent, Operation);
    // The control goes with its menu item, possibly before the action; EnabledChanged and Clean
    // rely on the null.
    if (Operation == opRemove && AComponent == fControl) fControl = nullptr;
}

// AOwner should be a menu item: the control finds the item it serves by casting its owner, and
// with any other owner it builds no menu.
TQCLCustMultiAction::TQCLMultiMenuControl* TQCLCustMultiAction::CreateMultiMenuControl(TComponent* AOwner) {
    return new TQCLMultiMenuControl(AOwner);
}

// Runs the item with this index. BeginExecute and EndExecute must stay paired on both ways out;
// EndExecute is called without the object, so it is fine even if a handler has freed the action.
void TQCLCustMultiAction::ExecuteItem(Integer AIndex, bool AWithoutActionListCheck) {
    TActionExecuteDeep::BeginExecute();
    try {
        // Noted before any handler runs, because the action list, the application and OnExecute
        // are handed the action but not the index.
        fExecuteItem_Index = AIndex;
        // OnExecuteItem takes precedence over OnExecute, and the result tells whether one of them
        // was assigned. No member is read after a handler returns, since it may have freed the
        // action.
        auto itemHandler = [&] {
            if (OnExecuteItem) {
                OnExecuteItem(this, AIndex);
                return true;
            }
            if (OnExecute) {
                OnExecute(this);
                return true;
            }
            return false;
        };
        // The short way, used by Execute after its base class has already had its turn: only the
        // action's own handlers are asked.
        if (AWithoutActionListCheck) itemHandler();
        else {
            // the list's and the application's handlers are handed the action and may free it (a command that
            // closes its form): then no one after them hears of it
            const TSurvival self(this);
            bool handled = ActionList() && ActionList()->ExecuteAction(this);
            if (!handled && self && Application()) handled = Application()->ExecuteAction(this);
            if (!handled && self) handled = itemHandler();
            // Nobody took it: the application hands it to the active form (the platform's CM_ACTIONEXECUTE).
            if (!handled && self && Application()) Application()->DispatchAction(this, true);
        }
    } catch (...) {
        TActionExecuteDeep::EndExecute();
        throw;
    }
    TActionExecuteDeep::EndExecute();
}

bool TQCLCustMultiAction::Execute() {
    // OnUpdate may free the action
    const TSurvival self(this);
    // The base class goes first; if it did not execute anything, the action stands for its first
    // item, index 0. The result is then true as soon as that item was tried.
    if (TQCLAction::Execute()) return true;
    if (!self || !Enabled()) return false;
    ExecuteItem(0, true);
    return true;
}

void TQCLCustMultiAction::StandardMultiClickEvent(TObject* Sender, Integer Index) {
    // A click dropped while another waits must not change the item the waiting one runs.
    if (!fClickPending) fDelayedIndex = Index;
    StandardClickEvent(Sender);
}

// A true result from DelayEventByIdent means the click was put off, with this same method as its
// handler. fClickPending then protects fDelayedIndex, which is kept in the action because the
// event carries a sender but no index.
void TQCLCustMultiAction::StandardClickEvent(TObject* Sender) {
    TObject* sender = Sender;
    if (TQCLDelayedEvent::DelayEventByIdent(TNotifyEvent(this, &TQCLCustMultiAction::StandardClickEvent), sender,
                                            this)) {
        fClickPending = true;
        return;
    }
    DelayedClick(sender);
}

void TQCLCustMultiAction::DelayedClick(TObject* Sender) {
    // The item may free the action (a command that closes its form): then nothing of it is touched again, and
    // its destructor already took its delayed event away.
    bool alive = true;
    // Clicks can nest, for example when an item's handler shows a dialog in which the same action
    // is clicked again. The destructor clears only the innermost flag, so each level passes the
    // news on to the one outside it.
    bool* const outer = fClickAlive;
    fClickAlive = &alive;
    // Runs after success and after an exception alike. For a living action it restores the outer
    // flag and ends the delay; for a freed one it touches only flags on the stack.
    auto finish = [&] {
        if (!alive) {
            if (outer) *outer = false;
            return;
        }
        fClickAlive = outer;
        fClickPending = false;
        TQCLDelayedEvent::StopDelayedEvent(this);
    };
    try {
        // A click on the tool control is the plain click: the first item.
        if (Sender && Sender == ToolControl()) fDelayedIndex = 0;
        ExecuteItem(fDelayedIndex, false);
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

bool TQCLCustMultiAction::HandleExtendedShortCuts(TShortCut AShortCut, TShiftState AShiftState) {
    if (TQCLAction::HandleExtendedShortCuts(AShortCut, AShiftState)) return true;
    if (!Enabled()) return false;
    for (Integer i = 0; i < fExtendedShortCuts->Count(); ++i) {
        if (fExtendedShortCuts->GetShortCuts(i) != 0 && fExtendedShortCuts->GetShortCuts(i) == AShortCut) {
            ExecuteItem(i, false);
            return true;
        }
    }
    return false;
}

// Builds a menu item and the control that keeps it in step with this action. The action owns the
// item and the item owns the control. The item gets its own action before the control is linked,
// because ActionChange writes into that action.
TMenuItem* TQCLCustMultiAction::CreateMenuItem() {
    auto* item = new TMenuItem(this);
    item->SetAction(new TMenuItemAction(this));
    fControl = CreateMultiMenuControl(item);
    fControl->FreeNotification(this);
    // The control has no size: it serves as a client of the action and is not meant to be seen.
    fControl->SetBounds(-1, -1, 0, 0);
    fControl->SetAction(this);
    // Set after SetAction, since linking runs ActionChange, which can put OnExecuteItem in this
    // place. With this handler a click takes the way that can be delayed.
    fControl->fOnClick = TComboButtonOnClickEvent(this, &TQCLCustMultiAction::StandardMultiClickEvent);
    return item;
}

void TQCLCustMultiAction::Clean() {
    TQCLAction::Clean();
    // Only the link is given up; the control stays with its menu item.
    if (fControl) fControl->RemoveFreeNotification(this);
    fControl = nullptr;
}

void TQCLCustMultiAction::EnabledChanged() {
    TQCLAction::EnabledChanged();
    // The shortcut sits on the entries already built, so a new value has to be handed to the
    // control and the submenu built again.
    if (ClearShortCutWhenDisable() && fControl) {
        fControl->SetShortCut(ShortCut());
        fControl->ItemsChanged();
        Change();
    }
}

String TQCLCustMultiAction::GetControlHint() const {
    const String& hint = Hint();
    // Takes the first line of the hint that has text: "\r\nSave\nmore" gives "Save". Without a
    // second line break the length is huge and substr cuts it to the end of the text.
    size_t b = hint.find_first_not_of(u"\r\n");
    String text = b == String::npos ? String() : hint.substr(b, hint.find_first_of(u"\r\n", b) - b);
    if (Application() && Application()->HintShortCuts() && !text.empty() && ShortCut() == 0 && Default())
        text = Format(u"%s (%s)", {text, ShortCutToText(TextToShortCut(u"Enter"))});
    // Names what a plain click runs, without accelerator marks: the hint "Save" and a first item
    // "&Draft" give "Save - Draft". A forced menu gets no such addition.
    if (!text.empty() && fItems->Count() > 0 && !fItems->Strings(0).empty() && !fForcedMenu) {
        String first = fItems->Strings(0);
        first.erase(std::remove(first.begin(), first.end(), u'&'), first.end());
        text = Format(u"%s - %s", {text, first});
    }
    return text;
}

// The holder is owned by the action, so it lives as long as the action and unhooks itself from the
// menu when destroyed. AMenu may be null: the action then has no items and Prepare reports it
// inactive.
TQCLCustMultiAction* TQCLCustMultiAction::CreatePopupMenuAction(TComponent* AOwner, const String& ACaption,
                                                                TPopupMenu* AMenu) {
    auto* action = new TQCLCustMultiAction(AOwner);
    action->SetCaption(ACaption);
    if (AMenu && AMenu->Items()->Count() > 0) action->SetHint(AMenu->Items()->Items(0)->Hint());
    auto* holder = new TQCLPopupMenuActionEventHolder(action);
    holder->Attach(action, AMenu);
    action->OnPrepare = TQCLPrepareActionEvent(holder, &TQCLPopupMenuActionEventHolder::Prepare);
    action->OnExecuteItem = TComboButtonOnClickEvent(holder, &TQCLPopupMenuActionEventHolder::ExecuteItem);
    if (AMenu) {
        // The menu's OnPopup is copied as it is now; a handler assigned to the menu later is not
        // picked up here.
        action->OnPopup = AMenu->OnPopup;
        // Items added to the menu later reach the action at once.
        AMenu->OnChange = TMethodEvent<TObject*, TMenuItem*, bool>(holder, &TQCLPopupMenuActionEventHolder::MenuChange);
    }
    // Must come after Attach, because Rebuild does nothing without both the action and the menu.
    holder->Rebuild();
    return action;
}

// ---- the menu control ----------------------------------------------------------------------------------------------
TQCLCustMultiAction::TQCLMultiMenuControl::TQCLMultiMenuControl(TComponent* AOwner)
    : TControl(AOwner), fItems(std::make_unique<TStringList>()) {
    fMenuItem = dynamic_cast<TMenuItem*>(AOwner);
    // The menu item's removal then clears fMenuItem, and the methods that use it check for null.
    if (fMenuItem) fMenuItem->FreeNotification(this);
    fItems->OnChange = TNotifyEvent(this, &TQCLMultiMenuControl::ItemsChanged);
}

TQCLCustMultiAction::TQCLMultiMenuControl::~TQCLMultiMenuControl() { fItems->OnChange = {}; }

void TQCLCustMultiAction::TQCLMultiMenuControl::Notification(TComponent* AComponent, TOperation Operation) {
    TControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == fMenuItem) fMenuItem = nullptr;
}

std::unique_ptr<TControlActionLink> TQCLCustMultiAction::TQCLMultiMenuControl::CreateActionLink() {
    return std::make_unique<TQCLMultiMenuActionLink>(this);
}

// Reached from MenuItemClick when the entry stands for no line of the list, as the "..." entry
// with Tag -1 does. In this class it just raises an exception.
void TQCLCustMultiAction::TQCLMultiMenuControl::Choice() {
    throw Exception(u"Choice is not a supported method in class TQCLMultiMenuControl.");
}

// Rebuilds the menu item from the lines. A single line makes the item itself the command;
// otherwise the item becomes the head of a submenu and each line gets an entry in it.
void TQCLCustMultiAction::TQCLMultiMenuControl::ItemsChanged(TObject*) {
    if (!fMenuItem) return;
    TShortCut s = fShortCut;
    fMenuItem->Clear();
    const TNotifyEvent click(this, &TQCLMultiMenuControl::MenuItemClick);
    if (fItems->Count() == 1) {
        fMenuItem->OnClick = click;
        fMenuItem->SetShortCut(s);
        fMenuItem->Tag = 0;
        return;
    }
    // As the head of a submenu the item has no click and no shortcut of its own; the shortcut
    // moves to an entry below.
    fMenuItem->OnClick = {};
    fMenuItem->SetShortCut(0);
    auto* multi = dynamic_cast<TQCLCustMultiAction*>(Action());
    const bool ctrlNumber = multi && multi->ShortCutCtrlNumber();
    const String delim = multi ? multi->SubItemsDelimiter() : String();
    TMenuItem* hiddenCopy = nullptr;
    for (Integer i = 0; i < fItems->Count(); ++i) {
        TMenuItem* parent = fMenuItem;
        String leaf = fItems->Strings(i);
        if (!delim.empty()) {
            std::vector<String> parts = SplitMenuPath(leaf, delim);
            // All parts but the last are submenus, looked up first and created when absent:
            // "Export\\PDF" and "Export\\CSV", split at the backslash, share one "Export" with two
            // entries.
            for (size_t p = 0; p + 1 < parts.size(); ++p) {
                TMenuItem* sub = parent->Find(parts[p]);
                if (!sub) {
                    sub = new TMenuItem(fMenuItem);
                    sub->SetCaption(parts[p]);
                    parent->Add(sub);
                }
                parent = sub;
            }
            leaf = parts.back();
        }
        auto* item = new TMenuItem(fMenuItem);
        item->SetCaption(leaf);
        // The Tag is the line's index in fItems, not its place in the submenu, so nested entries
        // still lead to the right line.
        item->Tag = i;
        item->OnClick = click;
        if (ctrlNumber) {
            if (i == 0) {
                // With numbered shortcuts the first entry shows Ctrl+1, so an invisible twin keeps
                // the action's own shortcut. If that is F5, both F5 and Ctrl+1 run item 0.
                hiddenCopy = new TMenuItem(fMenuItem);
                hiddenCopy->SetCaption(leaf);
                hiddenCopy->Tag = 0;
                hiddenCopy->OnClick = click;
                hiddenCopy->SetShortCut(s);
                hiddenCopy->SetVisible(false);
            }
            if (s != 0) item->SetShortCut(TextToShortCut(u"Ctrl+" + IntToStr(i + 1)));
        } else if (i == 0) item->SetShortCut(s);
        // Comes last on purpose: a shortcut given for this very line replaces the numbered one or
        // the action's own.
        if (multi && i < multi->ExtendedShortCuts()->Count() && !multi->ExtendedShortCuts()->Strings(i).empty())
            item->SetShortCut(multi->ExtendedShortCuts()->GetShortCuts(i));
        parent->Add(item);
    }
    auto* qclAction = dynamic_cast<TQCLAction*>(Action());
    // Done after the loop, so Enter is not put on the entries; it only serves to derive the
    // shortcut of the "..." entry below.
    if (s == 0 && qclAction && qclAction->Default()) s = TextToShortCut(u"Enter");
    if (s != 0 && multi && multi->EnableShiftModify()) {
        auto* line = new TMenuItem(fMenuItem);
        line->SetCaption(u"-");
        fMenuItem->Add(line);
        auto* more = new TMenuItem(fMenuItem);
        more->SetCaption(fMenuItem->Caption() + u"...");
        more->OnClick = click;
        more->Tag = -1;
        // The action's shortcut plus Shift: Ctrl+S gives Shift+Ctrl+S, and a default action
        // without a shortcut gives Shift+Enter. If Shift is already part of it, the entry gets
        // none.
        more->SetShortCut(s & scShift ? TShortCut(0) : TShortCut(s | scShift));
        fMenuItem->Add(more);
    }
    // Added at the very end, after the visible entries.
    if (hiddenCopy) fMenuItem->Add(hiddenCopy);
}

void TQCLCustMultiAction::TQCLMultiMenuControl::MenuItemClick(TObject* Sender) {
    // The menu item itself sends the click when there is a single line; the other senders are
    // entries made in ItemsChanged, which carry their index in Tag.
    const Integer index = Sender == fMenuItem ? 0 : Integer(static_cast<TComponent*>(Sender)->Tag);
    if (index < 0 || index >= fItems->Count()) {
        Choice();
        return;
    }
    ClickIndex(Sender, index);
}

void TQCLCustMultiAction::TQCLMultiMenuControl::ClickIndex(TObject* Sender, Integer AIndex) {
    auto* multi = dynamic_cast<TQCLCustMultiAction*>(Action());
    // A handler other than the action's own OnExecuteItem is called directly, such as the one
    // CreateMenuItem sets. If it is the same one, ExecuteItem is used instead, so the action list
    // and the application are asked first. While designing, or without a multi action, only
    // fOnClick is left.
    if (fOnClick && multi && fOnClick != multi->OnExecuteItem) fOnClick(Sender, AIndex);
    else if (!ComponentState().Contains(csDesigning) && multi) multi->ExecuteItem(AIndex, false);
    else if (fOnClick) fOnClick(Sender, AIndex);
}

void TQCLCustMultiAction::TQCLMultiMenuControl::ActionChange(TObject* Sender, bool CheckDefaults) {
    // The base class must go first: the lines below pass on the control's caption, state and hint
    // as they are after the change.
    TControl::ActionChange(Sender, CheckDefaults);
    if (fMenuItem && fMenuItem->Action()) {
        auto* own = static_cast<TContainedAction*>(fMenuItem->Action());
        own->SetCaption(Caption());
        own->SetEnabled(Enabled());
        own->SetHint(Hint());
        own->SetVisible(Visible());
    }
    if (auto* a = dynamic_cast<TCustomAction*>(Sender)) {
        if (fMenuItem) {
            // With CheckDefaults, only values still at their default are taken over, so anything
            // set on the item itself survives.
            if (!CheckDefaults || !fMenuItem->Checked()) fMenuItem->SetChecked(a->Checked());
            if (!CheckDefaults || fMenuItem->HelpContext() == 0) fMenuItem->SetHelpContext(a->HelpContext());
            if (!CheckDefaults || fMenuItem->ImageIndex() == -1) fMenuItem->SetImageIndex(a->ImageIndex());
        }
        if (!CheckDefaults || fShortCut == 0) fShortCut = a->ShortCut();
    }
    if (auto* m = dynamic_cast<TQCLCustMultiAction*>(Sender)) {
        if (!CheckDefaults || !fOnClick) fOnClick = m->OnExecuteItem;
        fItems->Assign(m->Items());
        // Comes after fShortCut was read above, because the rebuild distributes that shortcut
        // among the entries.
        ItemsChanged();
    }
}

namespace {
// The control's value goes on to the menu item whatever it is: asking whether it is still linked after the
// control took the new value would compare it with the action's old one and drop every change.
TContainedAction* MenuItemActionOf(TControl* AClient) {
    // Null for a client of another class, or once the menu item is gone; the setters below then
    // pass nothing on.
    auto* c = dynamic_cast<TQCLCustMultiAction::TQCLMultiMenuControl*>(AClient);
    return c && c->MenuItem() ? static_cast<TContainedAction*>(c->MenuItem()->Action()) : nullptr;
}
} // namespace

// This and the three setters below let the base class act first and then forward what the control
// holds, not v, so the menu item follows the control even where the control kept its own value.
void TQCLCustMultiAction::TQCLMultiMenuActionLink::SetCaption(const String& v) {
    TControlActionLink::SetCaption(v);
    if (TContainedAction* a = MenuItemActionOf(Client())) a->SetCaption(Client()->Caption());
}
void TQCLCustMultiAction::TQCLMultiMenuActionLink::SetEnabled(bool v) {
    TControlActionLink::SetEnabled(v);
    if (TContainedAction* a = MenuItemActionOf(Client())) a->SetEnabled(Client()->Enabled());
}
void TQCLCustMultiAction::TQCLMultiMenuActionLink::SetHint(const String& v) {
    TControlActionLink::SetHint(v);
    if (TContainedAction* a = MenuItemActionOf(Client())) a->SetHint(Client()->Hint());
}
void TQCLCustMultiAction::TQCLMultiMenuActionLink::SetVisible(bool v) {
    TControlActionLink::SetVisible(v);
    if (TContainedAction* a = MenuItemActionOf(Client())) a->SetVisible(Client()->Visible());
}

// ---- popup menu holder -----------------------------------------------------------------------------------------
TQCLPopupMenuActionEventHolder::TQCLPopupMenuActionEventHolder(TComponent* AOwner) : TComponent(AOwner) {}

TQCLPopupMenuActionEventHolder::~TQCLPopupMenuActionEventHolder() {
    if (fAction) {
        fAction->OnPrepare = {};
        fAction->OnExecuteItem = {};
        fAction->RemoveFreeNotification(this);
    }
    if (fMenu) {
        // Cleared only if it is still this holder's handler, since someone else may have taken the
        // event over in the meantime.
        if (fMenu->OnChange == TMethodEvent<TObject*, TMenuItem*, bool>(this, &TQCLPopupMenuActionEventHolder::MenuChange))
            fMenu->OnChange = {};
        fMenu->RemoveFreeNotification(this);
    }
}

void TQCLPopupMenuActionEventHolder::Attach(TQCLCustMultiAction* AAction, TPopupMenu* AMenu) {
    fAction = AAction;
    fMenu = AMenu;
    // Both sides are watched because either may go first; Notification then clears the pointer
    // that the other methods test.
    if (fAction) fAction->FreeNotification(this);
    if (fMenu) fMenu->FreeNotification(this);
}

void TQCLPopupMenuActionEventHolder::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == fMenu) fMenu = nullptr;
    if (AComponent == fAction) fAction = nullptr;
}

// Flattens the menu tree into the action's lines: a "File" submenu with "Open" and "Exit" gives
// "File\\Open" and "File\\Exit", joined by one backslash. Each line keeps its menu entry as object
// for ExecuteItem. Entries that have children are not listed themselves.
void TQCLPopupMenuActionEventHolder::Rebuild(TObject*) {
    if (!fAction || !fMenu) return;
    TStringList* items = fAction->Items();
    // Holds back the change event until EndUpdate, so clients rebuild once and not for each line.
    items->BeginUpdate();
    items->Clear();
    // Depth first with an explicit stack: menus nest as deep as their author made them.
    struct TFrame {
        TMenuItem* Item;
        Integer Next;
        String Path;
    };
    std::vector<TFrame> stack{{fMenu->Items(), 0, String()}};
    while (!stack.empty()) {
        TFrame& f = stack.back();
        if (f.Next >= f.Item->Count()) {
            stack.pop_back();
            continue;
        }
        TMenuItem* item = f.Item->Items(f.Next++);
        const String path = f.Path.empty() ? item->Caption() : f.Path + u"\\" + item->Caption();
        if (item->Count() > 0) {
            // Set only when the menu really nests, so a backslash in a caption of a flat menu does
            // not split it.
            fAction->SetSubItemsDelimiter(u"\\");
            // push_back may move the frames and leave f dangling. That is why Next was advanced
            // and the path copied before, and f is not used after this.
            stack.push_back({item, 0, path});
        } else items->AddObject(path, item);
    }
    items->EndUpdate();
}

void TQCLPopupMenuActionEventHolder::Prepare(TObject*, TContainedAction*, bool& Active) {
    if (!fMenu) {
        Active = false;
        return;
    }
    // The menu's entries may have changed since the last time, so an active action refreshes its
    // lines before it is used.
    if (Active) Rebuild();
}

void TQCLPopupMenuActionEventHolder::ExecuteItem(TObject*, Integer Index) {
    // The items keep the menu's entries as objects: once the menu is gone they point at nothing.
    if (!fAction || !fMenu || Index < 0 || Index >= fAction->Items()->Count()) return;
    auto* item = static_cast<TMenuItem*>(fAction->Items()->Objects(Index));
    // The choice goes back through the entry's own Click, so the menu's handlers run as if it had
    // been picked there; a disabled entry does nothing.
    if (item && item->Enabled()) item->Click();
}

// Registration lets the class be found by its name, as form streaming needs; it has to run before
// such a form is loaded.
void InitializeQCLMultiAction() { RegisterClass<TQCLMultiAction>(); }
