/*
 * Gives actions their click path, their shortcut handling and their published properties. A click
 * on a menu item made here enters StandardClickEvent, which first goes through the delayed events
 * and then calls Execute; TQCLAction wraps that call in a per-thread depth count. SetEnabled and
 * SetClearShortCutWhenDisable share one saved shortcut, put back when the action is enabled again
 * or the flag goes off.
 */
#include "controls/uQCLAction.h"

#include "controls/iQCLFunc.h"
#include "controls/uDataSetLinks.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

const TPublishedInfo* TQCLCustAction::QxPublishedInfo() {
    return QxPublish<TQCLCustAction>([](TPublisher<TQCLCustAction>& p) {
        p.Property(u"Caption", &TQCLCustAction::Caption, &TQCLCustAction::SetCaption)
            .Stored(&TQCLCustAction::IsCaptionStored);
        // A stream leaves out a value equal to its default, so the defaults must match what a new
        // action starts with: true for these two, false for KeepApart.
        p.Property(u"ShowMenuItem", &TQCLCustAction::ShowMenuItem, &TQCLCustAction::SetShowMenuItem).Default(true);
        p.Property(u"ShowControl", &TQCLCustAction::ShowControl, &TQCLCustAction::SetShowControl).Default(true);
        p.Property(u"ToolControl", &TQCLCustAction::ToolControl, &TQCLCustAction::SetToolControl);
        p.Property(u"KeepApart", &TQCLCustAction::KeepApart, &TQCLCustAction::SetKeepApart).Default(false);
        p.Property(u"ShortCaption", &TQCLCustAction::ShortCaption, &TQCLCustAction::SetShortCaption);
        using T = TQCLCustAction;
        p.Property(u"ShortCut", &T::ShortCut, &T::SetShortCut).Default(0);
        p.Property(u"OnExecute", &T::OnExecute, &T::OnExecute);
        p.Property(u"OnHint", &T::OnHint, &T::OnHint);
        p.Property(u"OnUpdate", &T::OnUpdate, &T::OnUpdate);
        p.Property(u"OnPrepare", &T::OnPrepare, &T::OnPrepare);
    });
}

TQCLCustAction::TQCLCustAction(TComponent* AOwner) : TCustomAction(AOwner) {
    fShowControl = true;
    fShowMenuItem = true;
    fClearShortCutWhenDisable = false;
}

TQCLCustAction::~TQCLCustAction() {
    // A click still waiting for this action is dropped first, because it would call
    // StandardClickEvent on a destroyed object.
    TQCLDelayedEvent::DropDelayedEvent(this);
    BeginDestroy();
    SetToolControl(nullptr);
}

HRESULT TQCLCustAction::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQxAppContext::IID || iid == IInterface::IID) *obj = static_cast<IQxAppContext*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

IPtr<IQxApplicationContext> TQCLCustAction::GetAppContext() { return TComponentHelper::GetAppContext(this); }

// With the flag set, disabling an action with Ctrl+S keeps Ctrl+S in fShortCut and sets the
// shortcut to 0. Enabling puts it back, unless another shortcut was assigned meanwhile, which then
// stays.
void TQCLCustAction::SetEnabled(bool Value) {
    const bool old = Enabled();
    TCustomAction::SetEnabled(Value);
    // An action disabled already that still has its shortcut goes on, so that the shortcut is given up.
    if (Enabled() == old && !(!Value && fClearShortCutWhenDisable && ShortCut() != 0)) return;
    if (fClearShortCutWhenDisable) {
        if (Enabled()) {
            if (fShortCut != 0 && ShortCut() == 0) SetShortCut(fShortCut);
        } else {
            fShortCut = ShortCut();
            SetShortCut(0);
        }
    }
    EnabledChanged();
}

void TQCLCustAction::SetClearShortCutWhenDisable(bool Value) {
    if (Value == fClearShortCutWhenDisable) return;
    fClearShortCutWhenDisable = Value;
    // The saved shortcut returns even while the action is still disabled, since with the flag off
    // SetEnabled would not give it back.
    if (!Value && fShortCut != 0 && ShortCut() == 0) SetShortCut(fShortCut);
}

void TQCLCustAction::SetName(const String& Value) {
    TCustomAction::SetName(Value);
    // The caption follows the name just while nothing is linked to the action.
    if (TComponentHelper::CaptionFollowsName(this, nullptr, Caption()) && ClientCount() == 0) SetCaption(Value);
}

bool TQCLCustAction::IsCaptionStored() const {
    return TComponentHelper::IsCaptionStored(const_cast<TQCLCustAction*>(this), nullptr, Caption());
}

void TQCLCustAction::SetToolControl(TControl* Value) {
    if (Value == fToolControl) return;
    if (fToolControl) fToolControl->RemoveFreeNotification(this);
    fToolControl = Value;
    if (fToolControl) fToolControl->FreeNotification(this);
}

void TQCLCustAction::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomAction::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == fToolControl) fToolControl = nullptr;
}

void TQCLCustAction::StandardClickEvent(TObject* Sender) {
    TObject* sender = Sender;
    // A true answer means the click was put off and this handler leaves; the later pass gets false
    // and executes.
    if (TQCLDelayedEvent::DelayEventByIdent(TNotifyEvent(this, &TQCLCustAction::StandardClickEvent), sender, this))
        return;
    try {
        Execute();
    } catch (...) {
        TQCLDelayedEvent::StopDelayedEvent(this);
        throw;
    }
    TQCLDelayedEvent::StopDelayedEvent(this);
}

// ---- TQCLAction ----------------------------------------------------------------------------------------------------
const TPublishedInfo* TQCLAction::QxPublishedInfo() {
    return QxPublish<TQCLAction>([](TPublisher<TQCLAction>& p) {
        p.Property(u"Default", &TQCLAction::Default, &TQCLAction::SetDefault).Default(false);
        p.Property(u"Cancel", &TQCLAction::Cancel, &TQCLAction::SetCancel).Default(false);
        p.Property(u"TextTag", &TQCLAction::TextTag, &TQCLAction::SetTextTag);
    });
}

TMenuItem* TQCLAction::CreateMenuItem() {
    auto* item = new TMenuItem(this);
    item->SetAction(this);
    // Assigned after SetAction, so that a handler set by the link does not replace this one.
    item->OnClick = TNotifyEvent(static_cast<TQCLCustAction*>(this), &TQCLCustAction::StandardClickEvent);
    return item;
}

bool TQCLAction::Execute() {
    // An action that executes another raises the depth from 1 to 2, so IsRootExecute is false in
    // the inner one. The catch keeps the count balanced when a handler throws.
    TActionExecuteDeep::BeginExecute();
    bool result;
    try {
        result = TQCLCustAction::Execute();
    } catch (...) {
        TActionExecuteDeep::EndExecute();
        throw;
    }
    TActionExecuteDeep::EndExecute();
    return result;
}

// ---- Link ----------------------------------------------------------------------------------------------------------
bool TQCLActionLink::DoShowHint(String& HintStr) {
    auto* action = dynamic_cast<TQCLAction*>(Action());
    if (!action) return true;
    TShortCut sc = action->ShortCut();
    if (sc == 0 && action->Default()) sc = TextToShortCut(u"Enter");
    // The hint Save with Ctrl+S becomes Save (Ctrl+S), and a default action without a shortcut
    // shows Enter. A false answer from DoHint leaves the shortcut off, but the method still
    // returns true.
    if (action->DoHint(HintStr) && Application()->HintShortCuts() && sc != 0 && !HintStr.empty())
        HintStr = Format(u"%s (%s)", {HintStr, ShortCutToText(sc)});
    return true;
}

// ---- Execution depth -----------------------------------------------------------------------------------------------
namespace {
thread_local Integer tDepth = 0;
} // namespace

void TActionExecuteDeep::BeginExecute() { ++tDepth; }
void TActionExecuteDeep::EndExecute() { --tDepth; }
bool TActionExecuteDeep::IsRootExecute() { return tDepth == 1; }
Integer TActionExecuteDeep::Depth() { return tDepth; }

void InitializeQCLAction() {
    tDepth = 0;
    RegisterClass<TQCLAction>();
}
