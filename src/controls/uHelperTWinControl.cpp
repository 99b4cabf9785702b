/*
 * Climbs parent chains and searches child lists to decide whether a control can take the focus, to
 * bring it into view and to veil or unveil a dialog. ShowAndFocus first has RevealControl open the
 * enclosing pages, then applies the focus checks; BlurDialog goes through CoverWithBlur, and
 * UnblurDialog later finds the veil by its component name. Nothing is stored between calls, so the
 * controls themselves carry all state. Where an operation can run handlers that free the control
 * or the veil, a TSurvival watch is consulted before the object is touched again.
 */
#include "controls/uHelperTWinControl.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Themes.h"
#include "system/uRTTI.h"

#include "controls/iShowWindowsACe.h"
#include "frame/iTalmyrClientACe.h"
#include "system/iAppContext.h"

namespace {

// The climb goes on after a first match, so a form embedded in another form yields the outer one.
// AControl counts if it is a form itself; null or a chain without forms gives null.
TCustomForm* OutermostForm(TControl* AControl) {
    TCustomForm* result = nullptr;
    for (TControl* c = AControl; c; c = c->Parent())
        if (auto* f = dynamic_cast<TCustomForm*>(c)) result = f;
    return result;
}

// The protected members the helpers reach, as a descendant may.
struct TWinControlAccess : TWinControl {
    using TWinControl::KeyPress;
};

} // namespace

void TWinControlHelper::SetFocusIfPossible(TWinControl* AControl) {
    if (CanFocusInForm(AControl)) AControl->SetFocus();
}

// CanFocus alone is not enough: focusing also fails when the outermost form is hidden or disabled,
// so that form is checked as well. A control that sits on no form is refused.
bool TWinControlHelper::CanFocusInForm(TWinControl* AControl) {
    if (!AControl || !AControl->CanFocus()) return false;
    TCustomForm* form = OutermostForm(AControl);
    return form && form->Visible() && form->Enabled();
}

// Depth-first search through all levels. AParent does not contain itself, and only windowed
// children are searched further, since other controls have no children.
bool TWinControlHelper::ContainsControl(TWinControl* AParent, TControl* AControl) {
    if (!AControl || !AParent) return false;
    for (Integer i = 0; i < AParent->ControlCount(); ++i) {
        TControl* child = AParent->Controls(i);
        if (child == AControl) return true;
        if (auto* w = dynamic_cast<TWinControl*>(child))
            if (ContainsControl(w, AControl)) return true;
    }
    return false;
}

void TWinControlHelper::DoSelectNext(TWinControl* AControl, TWinControl* ACurrent, bool AGoForward,
                                     bool ACheckTabStop) {
    AControl->SelectNext(ACurrent, AGoForward, ACheckTabStop);
}

// The handler takes the key by reference and sets it to 0 to swallow it, so true means the key was
// used up. The member pointer obtained through TWinControlAccess belongs to TWinControl, which is
// why it can be called on any form without a cast.
bool TWinControlHelper::CallDoKeyPress(TCustomForm* AForm, Char& AKey) {
    if (!AForm) return false;
    (AForm->*(&TWinControlAccess::KeyPress))(AKey);
    return AKey == 0;
}

// A parent without a window yet is skipped before Handle is read, because reading Handle would
// create the window.
bool TWinControlHelper::IsInActiveWindow(TWinControl* AControl) {
    const HWND active = CFxShowWindows::ActiveWindowHandle();
    for (TControl* c = AControl; c; c = c->Parent())
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (w->HandleAllocated() && w->Handle() == active) return true;
    return false;
}

// Marks the control with csRecreating while its window goes. If the mark is already set, an outer
// call is responsible for clearing it, so this one just destroys the handle.
void TWinControlHelper::DestroyHandleForRecreate(TWinControl* AControl) {
    if (AControl->HandleAllocated() && !AControl->ControlState().Contains(csRecreating)) {
        TControlState state = AControl->ControlState();
        state.Include(csRecreating);
        AControl->SetControlState(state);
        // the windows' going reaches their controls' own handlers, which may free the control
        const TSurvival alive(AControl);
        try {
            AControl->DestroyHandle();
        } catch (...) {
            state.Exclude(csRecreating);
            if (alive) AControl->SetControlState(state);
            throw;
        }
        // A handler freed the control, so even clearing the flag would write to released memory.
        if (!alive) return;
        // Read afresh, since destroying the window can change other state flags; only csRecreating
        // is taken out.
        state = AControl->ControlState();
        state.Exclude(csRecreating);
        AControl->SetControlState(state);
    } else AControl->DestroyHandle();
}

// Every level up to the top must be visible, and a tab sheet must also be its page control's
// active page. A visible button on an inactive sheet therefore gives false, as does a sheet whose
// parent is no page control.
bool TWinControlHelper::IsOnVisiblePage(TControl* AControl) {
    bool result = AControl->Visible();
    if (result && AControl->Parent())
        if (QxControlIntf<IQCLTabSheet>(AControl)) {
            auto* pages = QxControlIntf<IQCLPageControl>(AControl->Parent());
            IQCLTabSheet* active = pages ? pages->GetActivePage() : nullptr;
            result = active && active->GetControl() == AControl;
        }
    if (result && AControl->Parent()) result = IsOnVisiblePage(AControl->Parent());
    return result;
}

// Builds the path from the outside in: if the parent answers "TSiteForm.Pages", a sheet named Main
// gives "TSiteForm.Pages.Main", while a plain panel passes the parent's path on unchanged. Without
// a root the path stays empty and no names are added.
String TWinControlHelper::TabbedParentPath(TControl* AControl) {
    String path;
    if (auto* parent = QxControlIntf<IQxWinControl>(AControl->Parent())) path = parent->TabbedParentPath();
    if (path.empty() && AControl->Owner() && dynamic_cast<IQxSiteFormMarker*>(AControl->Owner()))
        path = u"TSiteForm";
    if (!path.empty() && (QxControlIntf<IQCLPageControl>(AControl) || QxControlIntf<IQCLTabSheet>(AControl)))
        path += u"." + AControl->Name();
    return path;
}

// Recursion runs before the page switch, so outer pages open before inner ones. The climb must end
// at an enabled form; any other parentless control, or a sheet without a page control, gives
// false.
bool TWinControlHelper::RevealControl(TControl* AControl) {
    if (auto* sheet = QxControlIntf<IQCLTabSheet>(AControl)) {
        IQCLPageControl* pages = sheet->GetPageControl();
        if (pages && RevealControl(pages->GetControl())) return pages->QxSetActivePage(sheet);
        return false;
    }
    if (auto* hidden = QxControlIntf<IQxHiddenContainer>(AControl))
        if (!AControl->Visible()) hidden->ShowContainer();
    if (AControl->Parent()) return RevealControl(AControl->Parent());
    if (auto* form = dynamic_cast<TCustomForm*>(AControl)) return form->Enabled();
    return false;
}

void TWinControlHelper::ShowAndFocus(TWinControl* AControl) {
    if (RevealControl(AControl)) SetFocusIfPossible(AControl);
}

void TWinControlHelper::CoverWithBlur(TWinControl* AControl, TColor AColor, Integer ABlendValue) {
    auto* veil = new TBluringForm(nullptr);
    // the control's handlers may free it as the veil comes, and the veil with it
    const TSurvival veilAlive(veil);
    try {
        veil->Cover(AControl, AColor, ABlendValue);
    } catch (...) {
        // Deleted only if it still exists, as it may have gone together with the control.
        if (veilAlive) delete veil;
        throw;
    }
}

// The context is required even when no veil would be shown. Without the client extension the
// dialog simply stays uncovered.
void TWinControlHelper::BlurDialog(TWinControl* AForm, const IPtr<IQxApplicationContext>& AAppContext) {
    if (!AAppContext) throw EAssertionFailed(u"BlurDialog");
    if (IPtr<IQxTalmyrClientACe> client = AppContextSupports<IQxTalmyrClientACe>(AAppContext))
        if (client->GetModalDialogVeil()) CoverWithBlur(AForm, TColor(0xFFFFFF), 180);
}

void TWinControlHelper::UnblurDialog(TWinControl* AForm) {
    for (Integer i = 0; i < AForm->ControlCount(); ++i) {
        TControl* child = AForm->Controls(i);
        if (child->Name() == u"_blurer") {
            // Detached before deletion, which changes the child list being walked; the loop
            // therefore ends here, and one call removes at most one veil.
            child->SetParent(nullptr);
            delete child;
            return;
        }
    }
}

// Forms are tested first because they are controls too, but signal loading through csCreating
// instead of csLoading. A missing or non-control owner gives false.
bool TControlHelper::IsOwnerLoading(TControl* AControl) {
    TComponent* owner = AControl->Owner();
    if (auto* form = dynamic_cast<TCustomForm*>(owner)) return form->ControlState().Contains(csCreating);
    if (auto* control = dynamic_cast<TControl*>(owner)) return control->ComponentState().Contains(csLoading);
    return false;
}

bool TControlHelper::IsCaptionStoredByAction(TControl* AControl) {
    TControlActionLink* link = AControl->ActionLink();
    return !link || !TControlActionLinkHelper::DoIsCaptionLinked(link);
}

void TControlHelper::QxActionChange(TControl* AControl, TObject* ASender, bool ACheckDefaults) {
    // The cast also rejects a null sender, and the property is checked for before it is read by
    // name below.
    if (!dynamic_cast<TCustomAction*>(ASender) || !CFxRTTI::HasProp(ASender, u"Enabled")) return;
    if (ACheckDefaults && !AControl->Enabled()) return;
    AControl->SetEnabled(CFxRTTI::GetPropValue(ASender, u"Enabled").AsBoolean());
}

bool TControlActionLinkHelper::DoIsCaptionLinked(TControlActionLink* ALink) { return ALink->IsCaptionLinked(); }

bool TButtonControlHelper::GetWordWrap(TButton* AButton) { return AButton->WordWrap(); }

Integer TWinControlHelper::SetScrollInfoStyled(HWND AHandle, TScrollBarKind AKind, const SCROLLINFO& AInfo,
                                               bool AShow) {
    const Integer bar = AKind == sbHorizontal ? SB_HORZ : SB_VERT;
    ShowScrollBar(AHandle, bar, AShow);
    // AShow doubles as the redraw flag. The answer is the position after the system has limited
    // it: with range 0 to 99 and page 10, a requested 95 comes back as 90.
    Integer result = SetScrollInfo(AHandle, bar, AInfo, AShow);
    if (StyleEngineHook() && !StyleServices()->IsSystemStyle()) SendMessage(AHandle, WM_NCPAINT, 0, 0);
    return result;
}
