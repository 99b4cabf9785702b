/*
 * Provides a page control and its sheets with custom drawn tabs, whose strip is carried on into
 * the surrounding parents as coloured bands. The style hook fills the background, draws the tabs,
 * applies the control's bands upwards and asks nested producers to renew theirs. Control and sheet
 * also receive bands, each through an executor that calls back for origin, band, content area and
 * colour. Painting and callbacks must agree on this geometry, and bands must be removed while the
 * window handle exists. Page switches and painting run handlers that may free the control, hence
 * the survival tests.
 */
#include "controls/uQCLPageControl.h"

#include <algorithm>
#include <cmath>

#include "platform/rtl/Survival.h"

#include "controls/iDPIScaling.h"
#include "controls/iQCLFunc.h"
#include "controls/iShowWindowsACe.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLLabel.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Themes.h"
#include "platform/vcl/Windows.h"
#include "styles/iZELVORStylesACe.h"

namespace {
Integer S(Integer AValue) { return CFxDPIScaling::ScaleByFont(AValue); }
bool CustomStyle() { return StyleServices()->Enabled() && !StyleServices()->IsSystemStyle(); }
TColor Named(const char16_t* AName) { return ZelvorStyleManager()->GetZELVORColor(AName); }
// Round half to even, as the platform rounds.
Integer RoundEven(double v) { return Integer(std::nearbyint(v)); }

bool ContainsPageControl(TControl* AControl) {
    for (Integer i = 0; i < AControl->ControlCount(); ++i) {
        TControl* c = AControl->Controls(i);
        if (dynamic_cast<TQVclPageControl*>(c) || ContainsPageControl(c)) return true;
    }
    return false;
}

std::pair<TQCLOverlappingDirection, TQCLOverlappingDirection> Directions(TTabPosition APosition) {
    if (APosition == tpTop || APosition == tpBottom) return {odLeft, odRight};
    return {odTop, odBottom};
}

// r is the strip in the receiver's own coordinates, and the band spans from it to the receiver's
// edge. In a receiver 400 wide, r from 50 to 200 gives 0 to 50 for odLeft and 200 to 400 for
// odRight, with Top and Bottom kept.
TRect Band(const TRect& r, TQCLOverlappingDirection d, Integer width, Integer height) {
    switch (d) {
    case odLeft: return TRect(0, r.Top, r.Left, r.Bottom);
    case odRight: return TRect(r.Right, r.Top, width, r.Bottom);
    case odTop: return TRect(r.Left, 0, r.Right, r.Top);
    default: return TRect(r.Left, r.Bottom, r.Right, height);
    }
}
} // namespace

// ---- Page control --------------------------------------------------------------------------------------------------
Integer TQCLCustPageControl::PageIndexOfTab(Integer ATabIndex) {
    Integer result = ATabIndex;
    for (Integer i = 0; i <= result && i < PageCount(); ++i)
        if (!Pages(i)->TabVisible()) ++result;
    return result;
}

TQCLPageControl::TQCLPageControl(TComponent* AOwner) : TQCLCustPageControl(AOwner) {
    RegisterClass<TQCLTabSheet>();
}

TQCLPageControl::~TQCLPageControl() {
    BeginDestroy();
    // The bands go here because calls from the base destructors no longer reach this class's
    // DestroyWnd or its other overrides.
    RemoveBands();
    fOverlappedExecutor = nullptr;
}

HRESULT TQCLPageControl::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQCLOverlappedControlInfo::IID) *obj = static_cast<IQCLOverlappedControlInfo*>(this);
    else if (iid == IQCLOverlappedControl::IID) *obj = static_cast<IQCLOverlappedControl*>(this);
    else if (iid == IQCLPageControl::IID || iid == IQxWinControl::IID || iid == IInterface::IID)
        *obj = static_cast<IQCLPageControl*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

void TQCLPageControl::SetExpandTabsToTop(bool Value) {
    if (Value == fExpandTabsToTop) return;
    fExpandTabsToTop = Value;
    Invalidate();
}

TClass TQCLPageControl::GetTabSheetClass() { return &TQCLTabSheet::StaticClassInfo(); }

Integer TQCLPageControl::DetermineTabHeight() {
    return CustomStyle() ? S(fStyledTabHeight) : TQCLCustPageControl::DetermineTabHeight();
}

Integer TQCLPageControl::DetermineTabPadding() {
    return CustomStyle() ? S(fStyledTabPadding) : TQCLCustPageControl::DetermineTabPadding();
}

void TQCLPageControl::CreateWnd() {
    TQCLCustPageControl::CreateWnd();
    UpdateTabSize();
}

void TQCLPageControl::RemoveBands() {
    // The parents hold the bands under this window's handle, so without a handle there is nothing
    // to look up.
    if (!HandleAllocated()) return;
    // The removal calls into the parents one after another, so one that is being destroyed
    // anywhere up the chain stops it before it starts.
    for (TControl* p = Parent(); p; p = p->Parent())
        if (auto* c = dynamic_cast<TComponent*>(p); c && c->Destroying()) return;
    try {
        IPtr<IQCLOverlapper> o = MakeIntf<IQCLOverlapper, TQCLOverlapper>(Handle(), GetScreenTabsRect());
        auto [first, second] = Directions(TabPosition());
        o->RemoveFromParents(this, first);
        o->RemoveFromParents(this, second);
    } catch (...) {
        // The window goes in any case.
    }
}

void TQCLPageControl::DestroyWnd() {
    // Comes before the base call, while the handle that serves as the bands' key still exists.
    RemoveBands();
    TQCLCustPageControl::DestroyWnd();
}

// Looks down, not up: true when the active page holds no page control at any depth, or when no
// page is active. IsNested tests the other direction.
bool TQCLPageControl::Uppermost() const {
    return !ActivePage() || !ContainsPageControl(ActivePage());
}

bool TQCLPageControl::IsNested() const {
    for (TControl* p = Parent(); p; p = p->Parent())
        if (dynamic_cast<TQVclPageControl*>(p)) return true;
    return false;
}

bool TQCLPageControl::IsActivePageTabHidden() const { return ActivePage() && !ActivePage()->TabVisible(); }

bool TQCLPageControl::OnModalDialogLook() const {
    for (TControl* p = Parent(); p; p = p->Parent())
        if (dynamic_cast<IQxModalDialogLook*>(p)) return true;
    return false;
}

void TQCLPageControl::SetActivePageIndex(Integer AValue) {
    const Integer old = ActivePageIndex();
    // the switch's handlers (the pages' leaving, showing and hiding) may free the control
    const TSurvival alive(this);
    TQCLCustPageControl::SetActivePageIndex(AValue);
    // alive comes first because ActivePageIndex() must not be called on a freed control. Setting
    // the current index again reports nothing.
    if (alive && ActivePageIndex() != old) DoPageActivated();
}

// Switches with the events around it: OnChanging may veto, and OnChange follows only a switch that
// took place. Asking for the current page gives true without events. SetActivePage below goes
// straight to the base and raises neither event itself.
bool TQCLPageControl::QxSetActivePage(TQCLTabSheet* APage) {
    if (APage == ActivePage()) return true;
    bool allow = true;
    const TSurvival alive(this);
    OnChanging(this, allow);
    if (!alive || !allow) return false;
    TQCLCustPageControl::SetActivePage(APage);
    // the switch's handlers may free the control; the focused control may keep its page (its exit failed): then
    // nothing changed and nothing is reported
    if (!alive || ActivePage() != APage) return false;
    OnChange(this);
    return true;
}

TColor TQCLPageControl::GetTabColor() {
    // 0 means no special colour, so black, whose value is 0, cannot be chosen as one.
    return fTabSpecialColor != 0 ? fTabSpecialColor : Named(u"zcl_UnfocusedControlHighlightLight");
}

// Gives the sheet a margin on the three sides away from the tabs. In a nested control, with a
// hidden active tab or in a modal dialog look the sheet stays flush. TQCLTabSheet::NotifyShow
// calls it outside the designer.
void TQCLPageControl::AdjustSheetMargins(TQCLTabSheet* ASheet) {
    if (!ASheet) return;
    if (IsNested() || IsActivePageTabHidden() || OnModalDialogLook()) {
        ASheet->SetAlignWithMargins(false);
        return;
    }
    // Unscaled this is 10 - 4 = 6. PaintBackground adds S(4) to the margin again, so its blank
    // line starts 10 in.
    const Integer m = S(10) - S(4);
    TRect margins;
    switch (TabPosition()) {
    case tpTop: margins = TRect(m, 0, m, m); break;
    case tpBottom: margins = TRect(m, m, m, 0); break;
    case tpLeft: margins = TRect(0, m, m, m); break;
    case tpRight: margins = TRect(m, m, 0, m); break;
    }
    // the layout the margins change runs the resize handlers of the sheet's controls, which may free it
    const TSurvival sheetAlive(ASheet);
    ASheet->SetMargins(margins);
    if (sheetAlive) ASheet->SetAlignWithMargins(true);
}

// The strip over the full client width or height, in screen coordinates as the overlapper needs
// it. The rows are multiplied before scaling, as in PaintBackground, so both round alike.
// Unscaled, a client 300 high with two rows of 30 at the bottom gives 240 to 300.
TRect TQCLPageControl::GetScreenTabsRect() {
    TRect r = ClientRect();
    const Integer band = S(fStyledTabHeight * RowCount());
    switch (TabPosition()) {
    case tpTop: r.Bottom = band; break;
    case tpBottom: r.Top = r.Bottom - band; break;
    case tpLeft: r.Right = band; break;
    case tpRight: r.Left = r.Right - band; break;
    }
    const TPoint o = ClientOrigin();
    r.Offset(o.X, o.Y);
    return r;
}

void TQCLPageControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_MOUSEWHEEL: {
        // The high word is signed: 0xFF88 is -120, a turn towards the user, and scrolls the tabs
        // by 1. The pointer's coordinates are signed too, as screens left of or above the main one
        // have negative ones.
        const Integer delta = Integer(int16_t((m.WParam >> 16) & 0xFFFF));
        const TPoint p = ScreenToClient(TPoint(Integer(int16_t(m.LParam & 0xFFFF)), Integer(int16_t((m.LParam >> 16) & 0xFFFF))));
        const Integer d = S(45), w = Width(), h = Height();
        bool inBand = false;
        switch (TabPosition()) {
        case tpTop: inBand = p.X >= 0 && p.X <= w && p.Y >= 0 && p.Y <= d; break;
        case tpBottom: inBand = p.X >= 0 && p.X <= w && p.Y >= h - d && p.Y <= h; break;
        case tpLeft: inBand = p.X >= 0 && p.X <= d && p.Y >= 0 && p.Y <= h; break;
        case tpRight: inBand = p.X >= w - d && p.X <= w && p.Y >= 0 && p.Y <= h; break;
        }
        // Only a single row that is too wide scrolls: tabs of 150 each in a control 400 wide reach
        // 450 at the third. Otherwise the wheel message goes on to the base.
        bool overflow = false;
        if (inBand && !MultiLine()) {
            Integer sum = 0;
            for (Integer i = 0; i < Tabs()->Count() && !overflow; ++i) {
                sum += TabRect(i).Width();
                overflow = sum > w;
            }
        }
        if (inBand && overflow) {
            ScrollTabs(delta < 0 ? 1 : -1);
            Invalidate();
            m.Result = 1;
            return;
        }
        break;
    }
    case QM_STYLECHANGED: UpdateTabSize(); break;
    // Posted by a receiver's RefreshOverlaps, which has forgotten its bands by then; applies this
    // control's band again for the one direction named.
    case QM_REAPPLYOVERLAP: {
        // the direction is a byte of the message: one past the four directions names none
        if ((m.LParam & 0xFF) > odBottom) return;
        IPtr<IQCLOverlapper> o = MakeIntf<IQCLOverlapper, TQCLOverlapper>(Handle(), GetScreenTabsRect());
        const auto direction = TQCLOverlappingDirection(m.LParam & 0xFF);
        // a hidden control has no strip to continue: its band must not come back beside nothing
        if (!IsWindowVisible(Handle())) o->RemoveFromParents(this, direction);
        else o->ApplyToParents(this, direction, GetTabColor());
        return;
    }
    case CM_VISIBLECHANGED:
        if (m.WParam == 0) RemoveBands();
        break;
    default: break;
    }
    TQCLCustPageControl::Dispatch(m);
}

bool TQCLPageControl::QxSetActivePage(IQCLTabSheet* APage) {
    auto* sheet = APage ? dynamic_cast<TQCLTabSheet*>(APage->GetControl()) : nullptr;
    if (APage && !sheet) throw EInvalidCast(u"Invalid class typecast");
    return QxSetActivePage(sheet);
}

IQCLTabSheet* TQCLPageControl::GetActivePage() { return dynamic_cast<TQCLTabSheet*>(ActivePage()); }

void TQCLPageControl::SetActivePage(IQCLTabSheet* AValue) {
    if (!AValue) {
        TQCLCustPageControl::SetActivePage(static_cast<TQvclTabSheet*>(nullptr));
        return;
    }
    auto* sheet = dynamic_cast<TQCLTabSheet*>(AValue->GetControl());
    if (!sheet) throw EInvalidCast(u"Invalid class typecast");
    TQCLCustPageControl::SetActivePage(static_cast<TQvclTabSheet*>(sheet));
}

String TQCLPageControl::TabbedParentPath() { return TWinControlHelper::TabbedParentPath(this); }
bool TQCLPageControl::IsOnVisiblePage() { return TWinControlHelper::IsOnVisiblePage(this); }

// The window's own corner, not the client area's, because the executor paints through a window DC.
// Without a parent, Left and Top are screen coordinates already.
TPoint TQCLPageControl::GetScreenOrigin() {
    return Parent() ? Parent()->ClientToScreen(TPoint(Left(), Top())) : TPoint(Left(), Top());
}

// Keeps bands off this control's own tabs. With tabs on top and 30 high, a band from 10 to 40
// becomes 30 to 40. One from 10 to 20 ends up with Top 30 and Bottom 20, which AddOverlap treats
// as touching no content.
TRect TQCLPageControl::GetOverlapBand(const TRect& ARect, TQCLOverlappingDirection ADirection) {
    TRect b = Band(ARect, ADirection, Width(), Height());
    const Integer tab = GetTabHeight();
    switch (TabPosition()) {
    case tpTop: b.Top = std::max(b.Top, tab); break;
    case tpBottom: b.Bottom = std::min(b.Bottom, Height() - tab); break;
    case tpLeft: b.Left = std::max(b.Left, tab); break;
    case tpRight: b.Right = std::min(b.Right, Width() - tab); break;
    }
    return b;
}

// The area that bands may not enter, in window coordinates. Unscaled, a borderless control of 400
// by 300 that is not nested and has tabs 30 high on top gives 4, 30, 396, 296. Beside that content
// a band 4 wide at the left edge passes, and one 5 wide is refused.
TRect TQCLPageControl::GetContentArea() {
    TControl* area = IsNested() && ActivePage() ? static_cast<TControl*>(ActivePage()) : this;
    TRect r = area->ClientRect();
    const TPoint client = area->ClientOrigin(), origin = GetScreenOrigin();
    r.Offset(client.X - origin.X, client.Y - origin.Y);
    const Integer f = S(4), t = S(fStyledTabHeight);
    switch (TabPosition()) {
    case tpTop: return TRect(r.Left + f, r.Top + t, r.Right - f, r.Bottom - f);
    case tpBottom: return TRect(r.Left + f, r.Top + f, r.Right - f, r.Bottom - t);
    case tpLeft: return TRect(r.Left + t, r.Top + f, r.Right - f, r.Bottom - f);
    default: return TRect(r.Left + f, r.Top + f, r.Right - t, r.Bottom - f);
    }
}

// Erased bands are painted in this colour, so it has to follow the same choice as base in
// PaintBackground; otherwise a removed band would leave a visible stripe.
TColor TQCLPageControl::GetOverlapColor() {
    if (fTabSpecialColor != 0) return fTabSpecialColor;
    if (IsActivePageTabHidden() || IsNested()) return Named(u"zcl_BlankColor");
    return Named(u"zcl_UnfocusedControlHighlightLight");
}

bool TQCLPageControl::AddOverlap(HWND AHWND, TRect& ARect, TQCLOverlappingDirection ADirection, TColor AColor) {
    return OverlappedExecutorOf(fOverlappedExecutor, this)->AddOverlap(AHWND, ARect, ADirection, AColor);
}

void TQCLPageControl::RemoveOverlap(HWND AHWND, TQCLOverlappingDirection ADirection) {
    OverlappedExecutorOf(fOverlappedExecutor, this)->RemoveOverlap(AHWND, ADirection);
}

void TQCLPageControl::RefreshOverlaps() {
    // A late call during destruction must not make a new executor in the field the destructor has
    // emptied.
    if (!Destroying()) OverlappedExecutorOf(fOverlappedExecutor, this)->RefreshOverlaps();
}

// ---- Tab sheet -----------------------------------------------------------------------------------------------------
TQCLTabSheet::TQCLTabSheet(TComponent* AOwner) : TQvclTabSheet(AOwner) {}

TQCLTabSheet::~TQCLTabSheet() {
    BeginDestroy();
    fOverlappedExecutor = nullptr;
}

HRESULT TQCLTabSheet::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQCLOverlappedControlInfo::IID) *obj = static_cast<IQCLOverlappedControlInfo*>(this);
    else if (iid == IQCLOverlappedControl::IID) *obj = static_cast<IQCLOverlappedControl*>(this);
    else if (iid == IQxFrameControllerTabSheet::IID) *obj = static_cast<IQxFrameControllerTabSheet*>(this);
    else if (iid == IQCLTabSheet::IID || iid == IQxWinControl::IID || iid == IInterface::IID)
        *obj = static_cast<IQCLTabSheet*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

void TQCLTabSheet::DeactivatePage() {
    if (!Destroying()) DoDeactivate();
}

void TQCLTabSheet::ActivatePage() {
    if (!Destroying()) DoActivate();
}

// A sheet being destroyed cannot hold up a page change, so CanLeave is not asked then.
bool TQCLTabSheet::CanChange() { return Destroying() || CanLeave(); }

IQCLPageControl* TQCLTabSheet::GetPageControl() { return dynamic_cast<TQCLPageControl*>(PageControl()); }

String TQCLTabSheet::TabbedParentPath() { return TWinControlHelper::TabbedParentPath(this); }
bool TQCLTabSheet::IsOnVisiblePage() { return TWinControlHelper::IsOnVisiblePage(this); }

void TQCLTabSheet::NotifyShow() {
    // the margins' layout may free the sheet (its controls' resize handlers): then it has no OnShow to fire
    const TSurvival alive(this);
    // The margins come before the base call, so an OnShow handler finds them set; in the designer
    // they stay as they are.
    if (!ComponentState().Contains(csDesigning))
        if (auto* pc = dynamic_cast<TQCLPageControl*>(PageControl())) pc->AdjustSheetMargins(this);
    if (alive) TQvclTabSheet::NotifyShow();
}

void TQCLTabSheet::Dispatch(TMessage& m) {
    TQvclTabSheet::Dispatch(m);
    // The base has just handled the frame's painting, which may have covered bands drawn on the
    // window, so their producers are asked to apply them again.
    if (m.Msg == WM_NCPAINT) RefreshOverlaps();
}

TPoint TQCLTabSheet::GetScreenOrigin() {
    return Parent() ? Parent()->ClientToScreen(TPoint(Left(), Top())) : TPoint(Left(), Top());
}

TRect TQCLTabSheet::GetOverlapBand(const TRect& ARect, TQCLOverlappingDirection ADirection) {
    return Band(ARect, ADirection, Width(), Height());
}

// The whole client area is content, so a band with any width there is refused. In a borderless
// sheet, a nested control flush with the left edge gives a band from 0 to 0, which passes and goes
// on to the next parent; one placed 5 in gives 0 to 5 and is refused.
TRect TQCLTabSheet::GetContentArea() {
    TRect r = ClientRect();
    const TPoint client = ClientOrigin(), origin = GetScreenOrigin();
    r.Offset(client.X - origin.X, client.Y - origin.Y);
    return r;
}

TColor TQCLTabSheet::GetOverlapColor() { return Named(u"zcl_BlankColor"); }

bool TQCLTabSheet::AddOverlap(HWND AHWND, TRect& ARect, TQCLOverlappingDirection ADirection, TColor AColor) {
    return OverlappedExecutorOf(fOverlappedExecutor, this)->AddOverlap(AHWND, ARect, ADirection, AColor);
}

void TQCLTabSheet::RemoveOverlap(HWND AHWND, TQCLOverlappingDirection ADirection) {
    OverlappedExecutorOf(fOverlappedExecutor, this)->RemoveOverlap(AHWND, ADirection);
}

void TQCLTabSheet::RefreshOverlaps() {
    if (!Destroying()) OverlappedExecutorOf(fOverlappedExecutor, this)->RefreshOverlaps();
}

// ---- Styled tabs ---------------------------------------------------------------------------------------------------
TCustomImageList* TQCLPageControlStyleHook::Images() const {
    auto* pc = dynamic_cast<TQCLCustPageControl*>(Control());
    return pc ? pc->Images() : nullptr;
}

namespace {
const TStyleHookMessages kQCLPageControlStyleHookMessages(&TQCLPageControlStyleHook::StaticClassInfo(),
                                                          {WM_ERASEBKGND});
}  // namespace

// Takes over the erase message: WParam is the DC to paint on, and result 1 tells Windows the
// background is done, even when nothing was painted here. The DC is borrowed, so the canvas lets
// go of it before it is destroyed.
void TQCLPageControlStyleHook::WndProc(TMessage& message) {
    if (kQCLPageControlStyleHookMessages.Contains(message.Msg)) {
        if (StyleServices()->Available() && message.WParam) {
            TCanvas canvas;
            canvas.SetHandle(reinterpret_cast<HDC>(message.WParam));
            PaintBackground(&canvas);
            canvas.SetHandle(nullptr);
        }
        message.Result = 1;
        Handled = true;
        return;
    }
    TTabControlStyleHook::WndProc(message);
}

void TQCLPageControlStyleHook::WMSetFocus(TMessage& message) {
    TTabControlStyleHook::WMSetFocus(message);
    // DrawTab chooses the focus box and the text colour by Focused(), so the tabs must be
    // repainted when the focus comes or goes.
    Invalidate();
}

void TQCLPageControlStyleHook::WMKillFocus(TMessage& message) {
    TTabControlStyleHook::WMKillFocus(message);
    Invalidate();
}

bool TQCLPageControlStyleHook::InternalPaint(HDC dc) {
    TCanvas canvas;
    canvas.SetHandle(dc);
    Paint(&canvas);
    canvas.SetHandle(nullptr);
    return true;
}

void TQCLPageControlStyleHook::Paint(TCanvas* Canvas) {
    HDC dc = Canvas->Handle();
    const Integer saved = SaveDC(dc);
    const TRect display = DisplayRect();
    ExcludeClipRect(dc, display.Left, display.Top, display.Right, display.Bottom);
    PaintBackground(Canvas);
    RestoreDC(dc, saved);
    // a tab's image handler may free the control with this hook
    const TAlive alive(this);
    // The selected tab comes last so that it lies over its neighbours: DrawTab widens the
    // rectangles by a few pixels, which can make them overlap.
    for (Integer i = 0; alive && i < TabCount(); ++i)
        if (i != TabIndex()) DrawTab(Canvas, i);
    if (alive && TabIndex() != -1) DrawTab(Canvas, TabIndex());
    if (!alive) return;
    auto* pc = dynamic_cast<TQCLPageControl*>(Control());
    if (!pc) return;
    if (!pc->IsActivePageTabHidden() && !pc->OnModalDialogLook()) {
        IPtr<IQCLOverlapper> o = MakeIntf<IQCLOverlapper, TQCLOverlapper>(pc->Handle(), pc->GetScreenTabsRect());
        auto [first, second] = Directions(pc->TabPosition());
        o->ApplyToParents(pc, first, pc->GetTabColor());
        o->ApplyToParents(pc, second, pc->GetTabColor());
    }
    // The painting above may have covered bands that nested producers drew here, so they are asked
    // to apply them again.
    pc->RefreshOverlaps();
}

void TQCLPageControlStyleHook::PaintBackground(TCanvas* Canvas) {
    auto* pc = dynamic_cast<TQCLPageControl*>(Control());
    if (!pc || !StyleServices()->Available() || !CustomStyle()) {
        TTabControlStyleHook::PaintBackground(Canvas);
        return;
    }
    HDC dc = Canvas->Handle();
    const bool hidden = pc->IsActivePageTabHidden(), nested = pc->IsNested();
    // base fills the whole control; strip is for the tab row of a nested one and for the forced
    // borders. They differ only for a nested control or a hidden active tab, and only without a
    // special colour.
    TColor base, strip;
    if (pc->TabSpecialColor() != 0) base = strip = pc->TabSpecialColor();
    else if (hidden || nested) {
        base = Named(u"zcl_BlankColor");
        strip = Named(u"zcl_UnfocusedControlHighlightLight");
    } else base = strip = Named(u"zcl_UnfocusedControlHighlightLight");
    const Integer w = pc->Width(), h = pc->Height();
    FillRectColor(dc, TRect(0, 0, w, h), base);
    const Integer depth = S(pc->StyledTabHeight() * pc->RowCount());
    TRect band(0, 0, w, h);
    switch (pc->TabPosition()) {
    case tpTop: band.Bottom = depth; break;
    case tpBottom: band.Top = h - depth; break;
    case tpLeft: band.Right = depth; break;
    case tpRight: band.Left = w - depth; break;
    }
    // In the other cases the row keeps base, and a blank line is drawn along its page side.
    // Unscaled, with margins of 6 and a control 400 wide, that line runs from 10 to 390.
    if (nested && !hidden) FillRectColor(dc, band, strip);
    else {
        TQvclTabSheet* page = pc->ActivePage();
        const bool margins = page && page->AlignWithMargins();
        const TRect m = margins ? page->Margins() : TRect();
        const Integer gap = S(6), inset = S(4);
        TRect g;
        switch (pc->TabPosition()) {
        case tpTop: g = TRect(inset + m.Left, band.Bottom, w - inset - m.Right, band.Bottom + gap); break;
        case tpBottom: g = TRect(inset + m.Left, band.Top - gap, w - inset - m.Right, band.Top); break;
        case tpLeft: g = TRect(band.Right, inset + m.Top, band.Right + gap, h - inset - m.Bottom); break;
        case tpRight: g = TRect(band.Left - gap, inset + m.Top, band.Left, h - inset - m.Bottom); break;
        }
        FillRectColor(dc, g, Named(u"zcl_BlankColor"));
    }
    TRect p(0, 0, w, h);
    const Integer th = S(pc->StyledTabHeight()), b = S(4);
    switch (pc->TabPosition()) {
    case tpTop: p.Top += 2 * th; break;
    case tpBottom: p.Bottom -= 2 * th; break;
    case tpLeft: p.Left += 2 * th; break;
    case tpRight: p.Right -= 2 * th; break;
    }
    if (pc->ForcedBorderLeft()) FillRectColor(dc, TRect(p.Left, p.Top, b, p.Bottom), strip);
    if (pc->ForcedBorderRight()) FillRectColor(dc, TRect(p.Right - b, p.Top, p.Right, p.Bottom), strip);
    if (pc->ForcedBorderTop()) FillRectColor(dc, TRect(p.Left, p.Top, p.Right, p.Top + b), strip);
    if (pc->ForcedBorderBottom()) FillRectColor(dc, TRect(p.Left, p.Bottom - b, p.Right, p.Bottom), strip);
}

void TQCLPageControlStyleHook::DrawTab(TCanvas* Canvas, Integer Index) {
    auto* pc = dynamic_cast<TQCLPageControl*>(Control());
    if (!pc) {
        TTabControlStyleHook::DrawTab(Canvas, Index);
        return;
    }
    TCustomStyleServices* s = StyleServices();
    const bool available = s->Available(), custom = CustomStyle();
    // 1. The image
    TCustomImageList* images = Images();
    const TAlive alive(this);
    const Integer imageIndex = pc->GetImageIndex(Index);
    if (!alive) return;
    Integer iw = 0, ih = 0;
    const bool hasImage = images && imageIndex >= 0 && imageIndex < images->Count();
    if (hasImage) {
        iw = images->Width();
        ih = images->Height();
    }
    // 2-3. The rectangle
    TRect r = TabRect(Index);
    const TTabPosition pos = pc->TabPosition();
    // Only the first row reaches up; a later row starts at or below the tab height and would paint
    // over the row above it.
    if (custom && pos == tpTop && pc->ExpandTabsToTop() && r.Top < pc->GetTabHeight()) r.Top -= 2;
    if (r.Left < 0) return;
    switch (pos) {
    case tpTop: r.Right += 2; break;
    case tpBottom:
        r.Bottom += 3;
        r.Top += 1;
        break;
    case tpLeft:
        r.Left = std::max(r.Left - 2, 0);
        r.Top += 2;
        r.Bottom += 2;
        break;
    case tpRight:
        r.Right += 2;
        r.Left -= 2;
        r.Top += 2;
        r.Bottom += 2;
        break;
    }
    // t shrinks as the image takes its place, while r keeps the whole tab for the underline and
    // the horizontal caption.
    TRect t = r;
    // 4-6. State, font and element
    const bool selected = Index == TabIndex();
    const bool hot = Index == HotTabIndex() && MouseInControl;
    const bool highlighted = selected || hot;
    Canvas->Font()->Assign(pc->Font());
    if (available && custom) Canvas->Font()->SetSize(pc->StyledTabFontSize());
    const bool focused = pc->Focused();
    // The rows follow the order of TTabPosition and the columns the value of column below, so
    // neither may be reordered alone. Column 3 is the plain tab, whatever its element is called.
    static const TThemedTab table[4][4] = {
        {ttTabItemHot, ttTabItemSelected, ttTabItemHot, ttTabItemFocused},
        {ttTabItemBothEdgeHot, ttTabItemBothEdgeSelected, ttTabItemBothEdgeHot, ttTabItemBothEdgeFocused},
        {ttTabItemLeftEdgeHot, ttTabItemLeftEdgeSelected, ttTabItemLeftEdgeHot, ttTabItemLeftEdgeFocused},
        {ttTabItemRightEdgeHot, ttTabItemRightEdgeSelected, ttTabItemRightEdgeHot, ttTabItemRightEdgeFocused}};
    const Integer column = selected ? (focused ? 0 : 1) : hot ? 2 : 3;
    const bool normalColor = column == 3;
    const TThemedElementDetails details = s->GetElementDetails(table[pos][column]);
    const Integer ut = S(pc->StyledTabUnderlineThickness()), uo = S(pc->StyledTabUnderlineToClientOffset()),
                  ht = S(pc->StyledTabHighlightTopOffset()), tt = S(pc->StyledTabTextTopOffset()),
                  th = S(pc->StyledTabHeight());
    const String caption = pc->Tabs()->Strings(Index);
    // 7. The selected tab's focus box and underline
    if (selected && available && custom) {
        const Integer w = Canvas->TextWidth(caption);
        const bool along = pos == tpTop || pos == tpBottom;
        const Integer l = along ? r.Width() : r.Height();
        // a percentage at the edge of its type makes the line as long as the tab, no longer
        const double wide = std::nearbyint(double(w) * (double(pc->StyledTabUnderlineOverLapPct()) + 100.0) / 100.0);
        const Integer uw = Integer(std::clamp(wide, -double(l), double(l)));
        // A caption 80 wide with 10 percent extra gives a line of 88; on a tab 120 long it starts
        // at 60 - 44 = 16 and is centred. Halves round to even, so on a tab of 121 the 16.5 gives
        // 16 as well.
        const Integer u = (along ? r.Left : r.Top) + RoundEven(l / 2.0 - uw / 2.0);
        if (focused) {
            const TColor c = pc->TabSpecialColor() == Named(u"zcl_BlankColor") ? Named(u"zcl_PageControlFocusLight")
                                                                               : Named(u"zcl_PageControlFocusDark");
            Canvas->Pen()->SetColor(c);
            Canvas->Brush()->SetColor(c);
            Canvas->Brush()->SetStyle(bsSolid);
            switch (pos) {
            case tpTop: Canvas->RoundRect(u, r.Bottom - (th - ht), u + uw, r.Bottom - uo, 2, 2); break;
            case tpBottom: Canvas->RoundRect(u, r.Bottom - (th - ht), u + uw, r.Bottom - ht, 2, 2); break;
            case tpLeft: Canvas->RoundRect(r.Right - (th - ht), u, r.Right - uo, u + uw, 2, 2); break;
            case tpRight: Canvas->RoundRect(r.Right - (th - ht), u, r.Right - ht, u + uw, 2, 2); break;
            }
        }
        Canvas->Pen()->SetColor(Named(u"zcl_PageControlMarker"));
        Canvas->Pen()->SetWidth(1);
        // only lines within the control's size of the tab's edge can be seen: a thickness or offset at the edge
        // of its type draws those, not billions more
        const Int64 reach = std::max(pc->Width(), pc->Height());
        const Int64 last = std::min<Int64>(Int64(uo) + ut, reach);
        for (Int64 line = std::max<Int64>(uo, -reach); line < last; ++line) {
            const Integer i = Integer(line);
            switch (pos) {
            case tpTop:
                Canvas->MoveTo(u, r.Bottom - i);
                Canvas->LineTo(u + uw, r.Bottom - i);
                break;
            case tpBottom:
                Canvas->MoveTo(u, r.Top + i);
                Canvas->LineTo(u + uw, r.Top + i);
                break;
            case tpLeft:
                Canvas->MoveTo(r.Right - i, u);
                Canvas->LineTo(r.Right - i, u + uw);
                break;
            case tpRight:
                Canvas->MoveTo(r.Left + i, u);
                Canvas->LineTo(r.Left + i, u + uw);
                break;
            }
        }
    }
    // 8. The image beside the caption
    if (hasImage) {
        TRect ir;
        switch (pos) {
        case tpTop:
        case tpBottom:
            ir.Left = t.Left + 3;
            ir.Top = t.Top + t.Height() / 2 - ih / 2;
            ir.Right = ir.Left + iw;
            ir.Bottom = t.Bottom;
            if (selected) ir.Offset(0, pos == tpTop ? -1 : 1);
            t.Left = ir.Right;
            break;
        case tpLeft:
            // A caption on the left runs upwards, so it begins at the bottom and the image goes
            // there; on the right it runs downwards and the image is at the top.
            ir.Bottom = t.Bottom - 3;
            ir.Top = ir.Bottom - ih;
            ir.Left = t.Left + t.Width() / 2 - iw / 2;
            ir.Right = ir.Left + iw;
            t.Bottom = ir.Top;
            break;
        case tpRight:
            ir.Top = t.Top + 3;
            ir.Bottom = t.Top + 3 + ih;
            ir.Left = t.Left + t.Width() / 2 - iw / 2;
            ir.Right = ir.Left + iw;
            t.Top = ir.Bottom;
            break;
        }
        if (available) images->Draw(Canvas, ir.Left, ir.Top, imageIndex, pc->Enabled());
    }
    // 9. The caption
    if (!available) return;
    TColor color;
    if (normalColor) Canvas->Font()->SetColor(Named(u"zcl_TabControlFontColorNormal"));
    else if (s->GetElementColor(details, ecTextColor, color)) Canvas->Font()->SetColor(color);
    if (pos == tpLeft || pos == tpRight) {
        const TSize size = Canvas->TextExtent(caption);
        // Angles are in tenths of a degree, and x, y is where the text begins. With t 30 by 100 at
        // 0, 0 and a text of 60 by 16, the left side gives 7, 80 and the text climbs to 20; the
        // right side gives 23, 20 and it descends to 80.
        const Integer angle = pos == tpLeft ? 900 : -900;
        Integer x, y;
        if (pos == tpLeft) {
            x = t.Left + t.Width() / 2 - size.cy / 2;
            y = t.Top + t.Height() / 2 + size.cx / 2;
        } else {
            x = t.Left + t.Width() / 2 + size.cy / 2;
            y = t.Top + t.Height() / 2 - size.cx / 2;
        }
        if (highlighted) CFxCanvas::AngleTextOutCondens(Canvas, angle, x, y, caption);
        else TCanvasHelper::TextOutRotated(Canvas, angle, x, y, caption);
        // The canvas goes on to the next tab, so its font must not stay rotated.
        Canvas->Font()->SetOrientation(0);
        return;
    }
    Canvas->Brush()->SetStyle(bsClear);
    // The caption is centred on r, not on what the image leaves. With th 30 and tt 8 it gets the
    // lowest 22 pixels of the tab.
    TRect text(r.Left, r.Bottom - (th - tt), r.Right, r.Bottom);
    if (highlighted) CFxCanvas::TextRectCondens(Canvas, text, caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_HIDEPREFIX);
    else Canvas->TextRect(text, caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_HIDEPREFIX);
    TRect prefix = text;
    // The first pass hid the accelerator's underline; this one draws nothing but that underline,
    // for normal and condensed captions alike.
    Canvas->TextRect(prefix, caption, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_PREFIXONLY);
}

void InitializeQCLPageControl() {
    TCustomStyleEngine::RegisterStyleHook<TQCLPageControl, TQCLPageControlStyleHook>();
    RegisterClass<TQCLPageControl>();
    RegisterClass<TQCLTabSheet>();
}

void FinalizeQCLPageControl() {
    // Takes back only the style hook, which must be named with the same pair of classes as at
    // registration.
    TCustomStyleEngine::UnRegisterStyleHook<TQCLPageControl, TQCLPageControlStyleHook>();
}
