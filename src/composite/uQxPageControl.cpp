/*
 * Extends the page control with pages that host frames, switching that can be refused, and actions
 * that follow the page shown. ShowPage asks CanChange, sets the page and calls ChangeAndActivate;
 * Change refreshes the action list controller, the navigators, the first focus and the tab
 * captions. The controller asks back through ActionListPrepare, which matches an action's category
 * with the page's name. A sheet passes activation, deactivation and the question whether it may be
 * left on to the frame behind its controller. Event handlers may free the control, so TSurvival
 * flags are tested before members are used again.
 */
#include "composite/uQxPageControl.h"

#include "controls/uHelperTWinControl.h"
#include "controls/iQCLFunc.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQxActionListController.h"
#include "frame/iZelvorStyleManagerACe.h"
#include "styles/iZELVORStylesACe.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Accelerators.h"
#include "platform/vcl/Themes.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"

namespace {

TQxTabSheet* AsQxSheet(TQvclTabSheet* APage) {
    if (!APage) return nullptr;
    auto* sheet = dynamic_cast<TQxTabSheet*>(APage);
    if (!sheet) throw EInvalidCast(u"Invalid class typecast");
    return sheet;
}

// Runs AProc with the parent's redrawing suspended.
void WithoutFlicker(TWinControl* AControl, const std::function<void()>& AProc) {
    if (AControl && AControl->ParentWin()) CFxAntiFlicker::Run(AControl->ParentWin(), AProc, true, false);
    else AProc();
}

void SetNavigatorsVisible(TWinControl* AParent, bool AVisible) {
    for (Integer i = 0; i < AParent->ControlCount(); ++i) {
        TControl* c = AParent->Controls(i);
        // The search goes down through windowed controls but not into a navigator, which is
        // switched as a whole.
        if (dynamic_cast<TQxCustomDBNavigator*>(c)) c->SetVisible(AVisible);
        else if (auto* win = dynamic_cast<TWinControl*>(c)) SetNavigatorsVisible(win, AVisible);
    }
}

} // namespace

// --- TQxCustomPageControl ---

TQxCustomPageControl::TQxCustomPageControl(TComponent* AOwner) : TQCLPageControl(AOwner) {}

TQxCustomPageControl::~TQxCustomPageControl() {
    // the controller may outlive this control: it must not call back into it (its form is going, so no
    // rebuild of its controls either)
    if (TQxActionListController* controller = fActionListController) {
        fActionListController = nullptr;
        controller->RemoveFreeNotification(this);
        controller->OnPrepare = TQCLPrepareActionEvent();
    }
    ::Dispose<IPtr<IQxFrameController>>::Now(fFrameController);
}

void TQxCustomPageControl::SetActionListController(TQxActionListController* Value) {
    if (Value == fActionListController) return;
    if (TQxActionListController* old = fActionListController) {
        // The pointer is cleared first, and the handler before the refresh, so that the old
        // controller refreshes without asking this control about its actions.
        fActionListController = nullptr;
        old->RemoveFreeNotification(this);
        old->OnPrepare = TQCLPrepareActionEvent();
        old->RefreshActions();
    }
    fActionListController = Value;
    if (Value) {
        // the controller is not ours: forget it when it goes first
        Value->FreeNotification(this);
        Value->OnPrepare = TQCLPrepareActionEvent(this, &TQxCustomPageControl::ActionListPrepare);
        Value->RefreshActions();
    }
}

void TQxCustomPageControl::Notification(TComponent* AComponent, TOperation Operation) {
    TQCLPageControl::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent && AComponent == fActionListController) fActionListController = nullptr;
}

void TQxCustomPageControl::ActionListPrepare(TObject*, TContainedAction* Action, bool& Active) {
    Active = false;
    // An action's category is read as a list of page names: "pgOrders;pgItems" enables it on those
    // two pages, "*" on any page. With no effective page even "*" leaves it inactive.
    if (TQxTabSheet* page = GetEffectiveActivePage()) Active = Action && IsPageListed(page, Action->Category());
}

TQxTabSheet* TQxCustomPageControl::GetEffectiveActivePage() const {
    if (TQvclTabSheet* active = TQCLPageControl::ActivePage()) return AsQxSheet(active);
    // With tabs hidden there may be no active page although a page is on show. One such page
    // counts as the effective one; a second makes the choice ambiguous and gives null.
    TQxTabSheet* sole = nullptr;
    for (Integer i = 0; i < PageCount(); ++i) {
        TQvclTabSheet* page = Pages(i);
        if (!page->TabVisible() && page->Visible()) {
            if (sole) return nullptr;
            sole = AsQxSheet(page);
        }
    }
    return sole;
}

HRESULT TQxCustomPageControl::QueryInterface(const TGUID& iid, void** obj) {
    if (iid == IQxFrameControllerInjection::IID) *obj = static_cast<IQxFrameControllerInjection*>(this);
    else if (iid == IQxFrameControllerKeeper::IID) *obj = static_cast<IQxFrameControllerKeeper*>(this);
    else return TQCLPageControl::QueryInterface(iid, obj);
    return S_OK;
}

bool TQxCustomPageControl::QxSetActivePage(TQCLTabSheet* APage) { return ShowPage(AsQxSheet(APage)); }

bool TQxCustomPageControl::ShowPage(TQxTabSheet*) { return true; }

void TQxCustomPageControl::SwitchActivePage(TQvclTabSheet* APage) {
    // Redrawing is suspended only for a real change to a page with a tab; a null, unchanged or
    // tabless page goes straight to the base.
    if (APage != TQCLPageControl::ActivePage() && APage && APage->TabVisible())
        WithoutFlicker(this, [&] { TQCLPageControl::SwitchActivePage(APage); });
    else
        TQCLPageControl::SwitchActivePage(APage);
}

// The chain needs an edit state provider for this control, an active page that keeps a frame
// controller and a frame behind it; if one is missing, the read-only state is left alone.
void TQxCustomPageControl::PageActivated() {
    // the frames of the new page learn whether they may edit before they are activated
    if (auto* provider = TControlHelper::FindInterface<IQxEditState>(this))
        if (auto* keeper = dynamic_cast<IQxFrameControllerKeeper*>(TQCLPageControl::ActivePage()))
            if (IPtr<IQxFrame> frame = Supports<IQxFrame>(keeper->GetFrameController()))
                frame->SetReadOnly(!provider->GetEditable());
    TQCLPageControl::PageActivated();
}

void TQxCustomPageControl::Change() {
    // OnChange may free the control
    const TSurvival alive(this);
    WithoutFlicker(this, [this, &alive] {
        TQCLPageControl::Change();
        // The survival flag is tested before the member is read, and the refresh follows the base
        // call so that it sees the new page.
        if (alive && fActionListController) fActionListController->RefreshActions();
    });
}

// --- TQxPageControl ---

TQxPageControl::TQxPageControl(TComponent* AOwner) : TQxCustomPageControl(AOwner) {}

TQxTabSheet* TQxPageControl::ActivePage() const { return AsQxSheet(TQxCustomPageControl::ActivePage()); }

void TQxPageControl::SetActivePage(TQxTabSheet* APage) { TQxCustomPageControl::SetActivePage(static_cast<TQvclTabSheet*>(APage)); }

TQxTabSheet* TQxPageControl::GetPage(Integer AIndex) const { return AsQxSheet(Pages(AIndex)); }

TClass TQxPageControl::GetTabSheetClass() { return &TQxTabSheet::StaticClassInfo(); }

TQxTabSheet* TQxPageControl::FindNextPage(TQxTabSheet* CurPage, bool GoForward, bool CheckTabVisible) {
    return AsQxSheet(TQxCustomPageControl::FindNextPage(CurPage, GoForward, CheckTabVisible, false));
}

void TQxPageControl::SetOwnerDrawTabs() {
    QX_ASSERT(TabPosition() != tpTop);
    SetOwnerDraw(true);
    OnDrawTab = TDrawTabEvent(this, &TQxPageControl::DrawTabCaption);
    Invalidate();
}

void TQxPageControl::DrawTabCaption(TObject*, Integer TabIndex, const TRect& Rect, bool Active) {
    TCanvas* canvas = Canvas();
    canvas->Brush()->SetColor(clBtnFace);
    canvas->Brush()->SetStyle(bsSolid);
    // The background is filled before the page is looked up, so a tab with no page behind it shows
    // an empty face.
    canvas->FillRect(Rect);
    // the caption of the page behind the tab: pages with hidden tabs have none
    const Integer pageIndex = PageIndexOfTab(TabIndex);
    if (pageIndex < 0 || pageIndex >= PageCount()) return;
    const String text = Pages(pageIndex)->Caption();
    const TSize extent = canvas->TextExtent(text);
    const Integer w = Rect.Right - Rect.Left;
    const Integer h = Rect.Bottom - Rect.Top;
    // Distance of turned text from the outer edge: the text's height lies across the tab's width.
    // With w 30 and cy 14 it is 8, and 4 on the active tab, which moves its caption outwards.
    Integer e = (w - extent.cy) / 2;
    if (Active) e /= 2;
    switch (TabPosition()) {
    case tpBottom: {
        Integer d = (h - extent.cy) / 2;
        // With h 26 and cy 14 the gap above the text is 6, and 9 on the active tab.
        if (Active) d += d / 2;
        canvas->TextOut(Rect.Left + (w - extent.cx) / 2, Rect.Top + d, text);
        break;
    }
    case tpLeft:
        // Turned text is centred along the tab's height: with h 100 and cx 60 it starts 20 from
        // the bottom edge here, and 20 from the top for tabs on the right.
        TCanvasHelper::TextOutAngle(canvas, Rect.Left + e, Rect.Bottom - (h - extent.cx) / 2, 900, text);
        break;
    case tpRight:
        TCanvasHelper::TextOutAngle(canvas, Rect.Right - e, Rect.Top + (h - extent.cx) / 2, 2700, text);
        break;
    case tpTop: break;
    }
}

bool TQxPageControl::IsSoleHiddenTabPage(TQxTabSheet* APage) const {
    QX_ASSERT(APage);
    // True when APage is on show without a tab: the control has no active page, yet APage is the
    // effective one. APage must not be null.
    return !TQxCustomPageControl::ActivePage() && GetEffectiveActivePage() == APage;
}

bool TQxPageControl::ShowPage(TQxTabSheet* APage) {
    // A page already on show counts as success without asking CanChange; False means that the
    // change was refused.
    if (IsSoleHiddenTabPage(APage)) return true;
    if (APage == TQxCustomPageControl::ActivePage()) return true;
    if (!CanChange()) return false;
    WithoutFlicker(this, [&] {
        SetActivePage(APage);
        ChangeAndActivate();
    });
    return true;
}

bool TQxPageControl::SetPageVisible(TQxTabSheet* APage, bool AVisible) {
    // False means there was nothing to change; True also covers a veto by the handler, so it does
    // not prove that the tab changed.
    if (!APage || APage->TabVisible() == AVisible) return false;
    bool canVisible = true;
    // the handlers (this one, and those of the switch to another page) may free the control
    // (and the page the handler is handed, likewise)
    const TSurvival alive(this), pageAlive(APage);
    OnSetPageVisible(this, APage, canVisible);
    if (!alive || !pageAlive || !canVisible) return true;
    // the previous page with a visible tab takes over, asked and activated as a switch by the user is
    if (APage == TQxCustomPageControl::ActivePage() && !AVisible) SelectNextPage(false, true);
    if (!alive || !pageAlive) return true;
    HandleNeeded();
    APage->SetTabVisible(AVisible);
    return true;
}

void TQxPageControl::Change() {
    const TSurvival alive(this);
    TQxCustomPageControl::Change();
    if (!alive || ComponentState().Contains(csDesigning)) return;
    // Navigators show on the active page and are hidden on the others; with no active page they
    // are hidden everywhere.
    for (Integer i = 0; i < PageCount(); ++i) SetNavigatorsVisible(Pages(i), Pages(i) == TQxCustomPageControl::ActivePage());
    UpdateFirstFocus();
    if (alive) UpdateTabCaptions();
}

void TQxPageControl::SyncActivePage() {
    TQxCustomPageControl::SyncActivePage();
    if (!ComponentState().Contains(csDesigning)) UpdateTabCaptions();
}

void TQxPageControl::Loaded() {
    TQxCustomPageControl::Loaded();
    if (!ComponentState().Contains(csDesigning)) UpdateTabCaptions();
}

void TQxPageControl::UpdateTabCaptions() {
    const IPtr<IQxApplicationContext> context = StyleContext();
    if (!context) return;
    void* found = nullptr;
    if (context->QueryExtension(IQxZelvorStyleManagerACe::IID, &found) != S_OK || !found) return;
    const IPtr<IQxZelvorStyleManagerACe> styles = IPtr<IQxZelvorStyleManagerACe>::Attach(static_cast<IQxZelvorStyleManagerACe*>(found));
    CFxTheme::UpdateTabsCaption(styles.get(), this);
}

void TQxPageControl::UpdateFirstFocus() {
    // When the control itself has the focus, as while moving along the tabs by keyboard, the focus
    // stays there.
    if (Focused() || !OnGetFirstFocus) return;
    TWinControl* control = nullptr;
    TQxTabSheet* page = ActivePage();
    // the handler may free the control
    const TSurvival alive(this);
    OnGetFirstFocus(this, page, control);
    if (!alive || !control || !page || !TWinControlHelper::CanFocusInForm(this) || !TWinControlHelper::ContainsControl(page, control))
        return;
    TCustomForm* form = ParentForm();
    if (!form) return;
    TWinControl* active = form->ActiveControl();
    // A control outside the page that holds the focus keeps it; the move goes on when nothing, the
    // page itself or a control within it is active.
    if (active && active != page && !TWinControlHelper::ContainsControl(page, active)) return;
    // back from the control and forward again: the focus lands on it, or on the first tab stop after it
    // (inside it, when it is a container)
    page->SelectNext(control, false, true);
    TWinControl* now = form->ActiveControl();
    // With tab stops A, B, C and B wanted, the step back lands on A and the step forward on B. If
    // the step back stays on the control or leaves the page, the control is focused directly,
    // provided it can be.
    if (now && now != control && TWinControlHelper::ContainsControl(page, now)) page->SelectNext(now, true, true);
    else if (control->CanFocus()) form->FocusControl(control);
}

void TQxPageControl::HandleDialogChar(TMessage& message) {
    TCustomForm* form = ParentForm();
    // Such a control wants the character itself, so neither the tabs nor the base class get the
    // message.
    if (form && dynamic_cast<IQxKeepsDialogChars*>(form->ActiveControl())) return;
    const Char key = Char(message.WParam);
    // Counts the tabs, not the pages, because SetTabIndex takes a tab: with page 0 hidden and page
    // 1 visible, page 2 has tab 1.
    Integer tab = 0;
    for (Integer i = 0; i < PageCount(); ++i) {
        TQvclTabSheet* page = Pages(i);
        if (!page->TabVisible()) continue;
        if (IsAccel(key, page->Caption()) && CanFocus()) {
            // Marked as handled even if the change is then refused, so the accelerator is not
            // offered to other controls.
            message.Result = 1;
            if (CanChange()) {
                SetTabIndex(tab);
                ChangeAndActivate();
            }
            return;
        }
        ++tab;
    }
    TQxCustomPageControl::Dispatch(message);
}

void TQxPageControl::Dispatch(TMessage& message) {
    if (message.Msg == CM_DIALOGCHAR) HandleDialogChar(message);
    else TQxCustomPageControl::Dispatch(message);
}

void TQxPageControl::DestroyWnd() {
    fRestorePageIndex = -1;
    // The page index is kept only for a window recreated at run time; any other destruction leaves
    // -1, so CreateWnd restores nothing. It is read before the base class destroys the window.
    if (ControlState().Contains(csRecreating) && !ComponentState().Contains(csLoading) &&
        !ComponentState().Contains(csDesigning))
        fRestorePageIndex = ActivePageIndex();
    TQxCustomPageControl::DestroyWnd();
}

void TQxPageControl::CreateWnd() {
    TQxCustomPageControl::CreateWnd();
    if (fRestorePageIndex >= 0) SetActivePageIndex(fRestorePageIndex);
}

// --- TQxTabSheet ---

TQxTabSheet::TQxTabSheet(TComponent* AOwner) : TQCLTabSheet(AOwner) {}

TQxTabSheet::~TQxTabSheet() { ::Dispose<IPtr<IQxFrameController>>::Now(fFrameController); }

HRESULT TQxTabSheet::QueryInterface(const TGUID& iid, void** obj) {
    if (iid == IQxFrameControllerInjection::IID) *obj = static_cast<IQxFrameControllerInjection*>(this);
    else if (iid == IQxFrameControllerKeeper::IID) *obj = static_cast<IQxFrameControllerKeeper*>(this);
    else return TQCLTabSheet::QueryInterface(iid, obj);
    return S_OK;
}

TQxPageControl* TQxTabSheet::QxPageControl() const {
    if (!PageControl()) return nullptr;
    auto* pc = dynamic_cast<TQxPageControl*>(PageControl());
    if (!pc) throw EInvalidCast(u"Invalid class typecast");
    return pc;
}

void TQxTabSheet::DoDeactivate() {
    // The frame is deactivated before its page and, in DoActivate, activated after it, so its
    // active time lies inside that of the page.
    if (IPtr<IQxFrame> frame = Supports<IQxFrame>(fFrameController)) frame->Deactivate();
    TQCLTabSheet::DoDeactivate();
}

void TQxTabSheet::DoActivate() {
    TQCLTabSheet::DoActivate();
    if (IPtr<IQxFrame> frame = Supports<IQxFrame>(fFrameController)) frame->Activate();
}

bool TQxTabSheet::CanLeave() {
    // The page's own refusal ends the question and the frame is not asked; a page without a frame
    // may be left.
    if (!TQCLTabSheet::CanLeave()) return false;
    if (IPtr<IQxFrame> frame = Supports<IQxFrame>(fFrameController)) return frame->CanLeave();
    return true;
}

bool IsPageListed(TQxTabSheet* APage, const String& AList) {
    static const String separators = u".,:;!?-+*/=%$\u00A7~|\\'\"<>(){}[] \t\r\n";
    String s = AList;
    do {
        // The rest of the list is compared as a whole, because "*" is also a separator and would
        // not come out of GetToken as a name. GetToken has to cut what it reads off s, or the loop
        // would not end.
        if (s == u"*") return true;
        // names may carry accented letters: compare them as text, not as ASCII
        if (CFxString::AnsiSame(QRLToken::GetToken(s, separators), APage->Name())) return true;
    } while (!s.empty());
    return false;
}

void InitializeQxPageControl() {
    TCustomStyleEngine::RegisterStyleHook<TQxPageControl, TQCLPageControlStyleHook>();
    RegisterClass<TQxPageControl>();
    RegisterClass<TQxTabSheet>();
}

// Takes back the style hook set by InitializeQxPageControl; the two class registrations stay.
void FinalizeQxPageControl() { TCustomStyleEngine::UnRegisterStyleHook<TQxPageControl, TQCLPageControlStyleHook>(); }

const TPublishedInfo* TQxPageControl::QxPublishedInfo() {
    return QxPublish<TQxPageControl>([](TPublisher<TQxPageControl>& p) {
        using T = TQxPageControl;
        // The cast names the overload that takes a TQxTabSheet, as the address of an overloaded
        // method is ambiguous without it.
        p.Property(u"ActivePage", &T::ActivePage, static_cast<void (T::*)(TQxTabSheet*)>(&T::SetActivePage));
        p.Property(u"OnGetFirstFocus", &T::OnGetFirstFocus, &T::OnGetFirstFocus);
        p.Property(u"OnSetPageVisible", &T::OnSetPageVisible, &T::OnSetPageVisible);
        // A value equal to its Default is not written to the form stream, so the defaults here
        // have to agree with what a new control starts with.
        p.Property(u"ExpandTabsToTop", &T::ExpandTabsToTop, &T::SetExpandTabsToTop).Default(false);
        p.Property(u"TabSpecialColor", &T::TabSpecialColor, &T::SetTabSpecialColor)
            .Default(0)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"ForcedBorderLeft", &T::ForcedBorderLeft, &T::SetForcedBorderLeft).Default(false);
        p.Property(u"ForcedBorderRight", &T::ForcedBorderRight, &T::SetForcedBorderRight).Default(false);
        p.Property(u"ForcedBorderTop", &T::ForcedBorderTop, &T::SetForcedBorderTop).Default(false);
        p.Property(u"ForcedBorderBottom", &T::ForcedBorderBottom, &T::SetForcedBorderBottom).Default(false);
        p.Property(u"StyledTabUnderlineThickness", &T::StyledTabUnderlineThickness, &T::SetStyledTabUnderlineThickness)
            .Default(3);
        p.Property(u"StyledTabUnderlineToClientOffset", &T::StyledTabUnderlineToClientOffset,
                   &T::SetStyledTabUnderlineToClientOffset)
            .Default(10);
        p.Property(u"StyledTabHighlightTopOffset", &T::StyledTabHighlightTopOffset, &T::SetStyledTabHighlightTopOffset)
            .Default(5);
        p.Property(u"StyledTabTextTopOffset", &T::StyledTabTextTopOffset, &T::SetStyledTabTextTopOffset).Default(12);
        p.Property(u"StyledTabFontSize", &T::StyledTabFontSize, &T::SetStyledTabFontSize).Default(10);
        p.Property(u"StyledTabUnderlineOverLapPct", &T::StyledTabUnderlineOverLapPct,
                   &T::SetStyledTabUnderlineOverLapPct)
            .Default(20);
        p.Property(u"StyledTabHeight", &T::StyledTabHeight, &T::SetStyledTabHeight).Default(45);
        p.Property(u"StyledTabPadding", &T::StyledTabPadding, &T::SetStyledTabPadding).Default(30);
    });
}
