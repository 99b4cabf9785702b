/*
 * Implements a container panel that picks its background from a colour kind, the active style and
 * its parent, can arrange itself as a dialog's bottom button bar, and can size itself to its
 * children. Messages pass through WndProc into Dispatch, which starts the erasing, the bar
 * adjustment and the overlap refresh. GetBackgroundColor decides the colour for erasing, for
 * painting and for panels nested inside. Resizing triggers further layout, so fAdjusting and
 * fAutoSizing stop the two layout passes from re-entering themselves. Many calls run handlers that
 * may free the panel; code that touches members afterwards checks a TSurvival first.
 */
#include "controls/uQCLPanel.h"

#include <algorithm>

#include "controls/iDPIScaling.h"
#include "controls/iQCLFunc.h"
#include "controls/uDataSetLinks.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLButton.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Themes.h"
#include "platform/vcl/Windows.h"
#include "styles/iZELVORStylesACe.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Touch.h"

QX_DEFINE_ENUM_TYPEINFO(TQCLPanelColor, pcDefault, pcCustom, pcWizardWhite, pcTabSheetGray, pcStyleDefined,
                        pcTransparent, pcFormTitleBackground, pcCustomStrict)

QX_DEFINE_ENUM_TYPEINFO(TVerticalAlignment, taAlignTop, taAlignBottom, taVerticalCenter)

const TPublishedInfo* TQCLCustPanel::QxPublishedInfo() {
    // A value equal to its Default is left out when a form is stored, so each Default must match
    // what a newly made panel has. Otherwise a skipped property would come back with a different
    // value.
    return QxPublish<TQCLCustPanel>([](TPublisher<TQCLCustPanel>& p) {
        p.Property(u"Caption", &TQCLCustPanel::Caption, &TQCLCustPanel::SetCaption)
            .Stored(&TQCLCustPanel::IsCaptionStored);
        p.Property(u"Alignment", &TQCLCustPanel::Alignment, &TQCLCustPanel::SetAlignment).Default(taCenter);
        p.Property(u"AutoSize", &TQCLCustPanel::AutoSize, &TQCLCustPanel::SetAutoSize).Default(false);
        p.Property(u"BevelEdges", &TQCLCustPanel::BevelEdges, &TQCLCustPanel::SetBevelEdges)
            .Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
        p.Property(u"BevelKind", &TQCLCustPanel::BevelKind, &TQCLCustPanel::SetBevelKind).Default(bkNone);
        // made without the outer bevel: only a panel that has one writes it
        p.Property(u"BevelOuter", &TQCLCustPanel::BevelOuter, &TQCLCustPanel::SetBevelOuter).Default(bvNone);
        p.Property(u"BorderStyle", &TQCLCustPanel::BorderStyle, &TQCLCustPanel::SetBorderStyle).Default(bsNone);
        p.Property(u"Ctl3D", &TQCLCustPanel::Ctl3D, &TQCLCustPanel::SetCtl3D).Stored(&TQCLCustPanel::IsCtl3DStored);
        // Published without a setter, as Padding is: the object is reached through the getter and
        // changed in place, not replaced.
        p.Property(u"Constraints", &TQCLCustPanel::Constraints);
        p.Property(u"UseDockManager", &TQCLCustPanel::UseDockManager, &TQCLCustPanel::SetUseDockManager).Default(false);
        p.Property(u"DockSite", &TQCLCustPanel::DockSite, &TQCLCustPanel::SetDockSite).Default(false);
        // made single-buffered, which leaves the parent's setting: only a panel that differs writes them
        p.Property(u"DoubleBuffered", &TQCLCustPanel::DoubleBuffered, &TQCLCustPanel::SetDoubleBuffered)
            .Default(false)
            .Stored(&TQCLCustPanel::IsDoubleBufferedStored);
        p.Property(u"DragCursor", &TQCLCustPanel::DragCursor, &TQCLCustPanel::SetDragCursor).Default(crDrag).Idents(CursorToIdent, IdentToCursor);
        p.Property(u"DragKind", &TQCLCustPanel::DragKind, &TQCLCustPanel::SetDragKind).Default(dkDrag);
        p.Property(u"DragMode", &TQCLCustPanel::DragMode, &TQCLCustPanel::SetDragMode).Default(dmManual);
        p.Property(u"FullRepaint", &TQCLCustPanel::FullRepaint, &TQCLCustPanel::SetFullRepaint).Default(true);
        p.Property(u"Locked", &TQCLCustPanel::Locked, &TQCLCustPanel::SetLocked).Default(false);
        p.Property(u"Padding", &TQCLCustPanel::Padding);
        p.Property(u"ParentBackground", &TQCLCustPanel::ParentBackground, &TQCLCustPanel::SetParentBackground).Default(false);
        p.Property(u"ParentCtl3D", &TQCLCustPanel::ParentCtl3D, &TQCLCustPanel::SetParentCtl3D).Default(true);
        p.Property(u"ParentDoubleBuffered", &TQCLCustPanel::ParentDoubleBuffered, &TQCLCustPanel::SetParentDoubleBuffered).Default(false);
        p.Property(u"ParentShowHint", &TQCLCustPanel::ParentShowHint, &TQCLCustPanel::SetParentShowHint).Default(true);
        p.Property(u"PopupMenu", &TQCLCustPanel::PopupMenu, &TQCLCustPanel::SetPopupMenu);
        p.Property(u"VerticalAlignment", &TQCLCustPanel::VerticalAlignment, &TQCLCustPanel::SetVerticalAlignment)
            .Default(taVerticalCenter);
        // For the events, the same name is given as reader and as writer.
        p.Property(u"OnAlignInsertBefore", &TQCLCustPanel::OnAlignInsertBefore, &TQCLCustPanel::OnAlignInsertBefore);
        p.Property(u"OnAlignPosition", &TQCLCustPanel::OnAlignPosition, &TQCLCustPanel::OnAlignPosition);
        p.Property(u"OnCanResize", &TQCLCustPanel::OnCanResize, &TQCLCustPanel::OnCanResize);
        p.Property(u"OnClick", &TQCLCustPanel::OnClick, &TQCLCustPanel::OnClick);
        p.Property(u"OnConstrainedResize", &TQCLCustPanel::OnConstrainedResize, &TQCLCustPanel::OnConstrainedResize);
        p.Property(u"OnContextPopup", &TQCLCustPanel::OnContextPopup, &TQCLCustPanel::OnContextPopup);
        p.Property(u"OnDockDrop", &TQCLCustPanel::OnDockDrop, &TQCLCustPanel::OnDockDrop);
        p.Property(u"OnDockOver", &TQCLCustPanel::OnDockOver, &TQCLCustPanel::OnDockOver);
        p.Property(u"OnDblClick", &TQCLCustPanel::OnDblClick, &TQCLCustPanel::OnDblClick);
        p.Property(u"OnDragDrop", &TQCLCustPanel::OnDragDrop, &TQCLCustPanel::OnDragDrop);
        p.Property(u"OnDragOver", &TQCLCustPanel::OnDragOver, &TQCLCustPanel::OnDragOver);
        p.Property(u"OnEndDock", &TQCLCustPanel::OnEndDock, &TQCLCustPanel::OnEndDock);
        p.Property(u"OnEndDrag", &TQCLCustPanel::OnEndDrag, &TQCLCustPanel::OnEndDrag);
        p.Property(u"OnEnter", &TQCLCustPanel::OnEnter, &TQCLCustPanel::OnEnter);
        p.Property(u"OnExit", &TQCLCustPanel::OnExit, &TQCLCustPanel::OnExit);
        p.Property(u"OnGetSiteInfo", &TQCLCustPanel::OnGetSiteInfo, &TQCLCustPanel::OnGetSiteInfo);
        p.Property(u"OnMouseActivate", &TQCLCustPanel::OnMouseActivate, &TQCLCustPanel::OnMouseActivate);
        p.Property(u"OnMouseDown", &TQCLCustPanel::OnMouseDown, &TQCLCustPanel::OnMouseDown);
        p.Property(u"OnMouseEnter", &TQCLCustPanel::OnMouseEnter, &TQCLCustPanel::OnMouseEnter);
        p.Property(u"OnMouseLeave", &TQCLCustPanel::OnMouseLeave, &TQCLCustPanel::OnMouseLeave);
        p.Property(u"OnMouseMove", &TQCLCustPanel::OnMouseMove, &TQCLCustPanel::OnMouseMove);
        p.Property(u"OnMouseUp", &TQCLCustPanel::OnMouseUp, &TQCLCustPanel::OnMouseUp);
        p.Property(u"OnResize", &TQCLCustPanel::OnResize, &TQCLCustPanel::OnResize);
        p.Property(u"OnStartDock", &TQCLCustPanel::OnStartDock, &TQCLCustPanel::OnStartDock);
        p.Property(u"OnStartDrag", &TQCLCustPanel::OnStartDrag, &TQCLCustPanel::OnStartDrag);
        p.Property(u"OnUnDock", &TQCLCustPanel::OnUnDock, &TQCLCustPanel::OnUnDock);
        p.Property(u"PanelColor", &TQCLCustPanel::PanelColor, &TQCLCustPanel::SetPanelColor).Default(pcDefault);
        p.Property(u"ColorStyleDefName", &TQCLCustPanel::ColorStyleDefName, &TQCLCustPanel::SetColorStyleDefName);
        p.Property(u"PaintBorder", &TQCLCustPanel::PaintBorder, &TQCLCustPanel::SetPaintBorder).Default(false);
        p.Property(u"BottomInModalDialog", &TQCLCustPanel::BottomInModalDialog,
                   &TQCLCustPanel::SetBottomInModalDialog)
            .Default(false);
        p.Property(u"OnWndProc", &TQCLCustPanel::OnWndProc, &TQCLCustPanel::OnWndProc);
    });
}

// The result depends on whether a branch has set obj: an unknown id leaves it null and returns
// E_NOINTERFACE. A request for IInterface goes through one fixed base, IQxWinControl, so that
// repeated requests give the same pointer although the panel has several interface bases.
HRESULT TQCLCustPanel::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQCLOverlappedControlInfo::IID) *obj = static_cast<IQCLOverlappedControlInfo*>(this);
    else if (iid == IQCLOverlappedControl::IID) *obj = static_cast<IQCLOverlappedControl*>(this);
    else if (iid == IQCLCustPanelBackgroundColor::IID) *obj = static_cast<IQCLCustPanelBackgroundColor*>(this);
    else if (iid == IQxWinControl::IID) *obj = static_cast<IQxWinControl*>(this);
    else if (iid == IQxLabelOnPanel::IID) *obj = static_cast<IQxLabelOnPanel*>(this);
    else if (iid == IInterface::IID) *obj = static_cast<IQxWinControl*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

TQCLCustPanel::TQCLCustPanel(TComponent* AOwner) : TCustomPanel(AOwner) {
    // BevelOuter, DoubleBuffered, ParentBackground and BottomInModalDialog are published with
    // these same values as their defaults. Change one here and its Default has to change too.
    SetBevelInner(bvNone);
    SetBevelOuter(bvNone);
    // Lets Paint draw a dotted outline in the designer, where a panel without bevels would be hard
    // to see.
    fDesignFrame = true;
    SetDoubleBuffered(false);
    SetParentBackground(false);
    fBottomInModalDialog = false;
}

TQCLCustPanel::~TQCLCustPanel() {
    BeginDestroy();
    // Released while the panel is still whole, since the executor is supplied for this panel.
    // RefreshOverlaps does nothing once the panel is being destroyed, so it does not ask for the
    // executor again.
    fOverlappedExecutor = nullptr;
}

namespace {
// True only when a style other than the system's own theme is active.
bool CustomStyleInQCLPanel() { return StyleServices()->Enabled() && !StyleServices()->IsSystemStyle(); }
} // namespace

void TQCLCustPanel::SetPanelColor(TQCLPanelColor Value) {
    // When a form is read at run time, pcCustom with the plain button-face colour becomes
    // pcTransparent, so the parent's background shows instead of a grey block. The designer keeps
    // pcCustom, so saving the form does not alter it. pcCustomStrict is never converted.
    if (ComponentState().Contains(csReading) && !ComponentState().Contains(csDesigning) && Value == pcCustom &&
        Color() == clBtnFace)
        Value = pcTransparent;
    // Compared after the conversion above, so a panel that is already transparent is not repainted
    // when it reads such a pcCustom.
    if (Value == fPanelColor) return;
    fPanelColor = Value;
    PanelColorChanged();
    Invalidate();
}

void TQCLCustPanel::LoadStyleDefColor() {
    // An empty name leaves the last loaded colour in place.
    if (fColorStyleDefName.empty()) return;
    // a panel made or read before the user interface has its style manager keeps the name; the colour comes
    // with the next style change
    if (IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager())
        fStyleDefColor = styles->GetZELVORColor(fColorStyleDefName);
}

void TQCLCustPanel::SetColorStyleDefName(const String& Value) {
    if (Value == fColorStyleDefName) return;
    fColorStyleDefName = Value;
    // Loaded whatever the current kind is, because SetPanelColor does not fetch it. Name and kind
    // can therefore be set in either order.
    LoadStyleDefColor();
    Invalidate();
}

void TQCLCustPanel::StyleChanged() {
    // Only pcStyleDefined relies on a stored colour. The other style colours are looked up on each
    // call of GetBackgroundColor and need no reloading.
    if (fPanelColor != pcStyleDefined) return;
    LoadStyleDefColor();
    Invalidate();
}

void TQCLCustPanel::SetPaintBorder(bool Value) {
    if (Value == fPaintBorder) return;
    fPaintBorder = Value;
    // The border is a window style that CreateParams reads, so it takes effect only when the
    // window is made anew. The same goes for SetBorderStyle.
    RecreateWnd();
}

void TQCLCustPanel::SetBorderStyle(TFormBorderStyle Value) {
    if (Value == fBorderStyle) return;
    fBorderStyle = Value;
    RecreateWnd();
}


void TQCLCustPanel::CreateParams(TCreateParams& params) {
    TCustomPanel::CreateParams(params);
    // All three conditions are needed: a panel with bsSingle alone gets no sunken edge from here.
    // Ctl3D is part of the test, which is why Dispatch recreates the window when it changes.
    if (fPaintBorder && Ctl3D() && fBorderStyle == bsSingle) params.ExStyle |= WS_EX_CLIENTEDGE;
}

void TQCLCustPanel::Loaded() {
    // Must come first: the base clears csLoading, and while that is set AlignControls leaves the
    // panel's size alone. The realign below then does the automatic sizing that was held back
    // during reading.
    TCustomPanel::Loaded();
    // the realign's handlers may free the panel
    if (fAutoSize && !Realign()) return;
    // From here on, a panel left at pcDefault gets its kind from its plain Color. For example,
    // clWindow gives pcWizardWhite. The designer skips this so that the stored kind stays as it
    // is.
    if (ComponentState().Contains(csDesigning) || fPanelColor != pcDefault) return;
    if (Color() == clWhite || Color() == clWindow) fPanelColor = pcWizardWhite;
    else if (Color() == clAppWorkSpace) fPanelColor = pcTabSheetGray;
    // Has to follow the tests above, because it overwrites the Color they depend on.
    if (StyleServices()->Enabled() && StyleServices()->IsSystemStyle() && CFxTheme::CheckTabSheetParent(this))
        SetColor(CFxTheme::GetTabSheetColor());
}

void TQCLCustPanel::BottomInModalDialogAdjust() {
    // Adjust changes the panel's height and possibly its width, and each change sends WM_SIZE,
    // which leads back here. The flag ends that loop and is also reset when Adjust throws, as the
    // bar would otherwise never be arranged again.
    if (!fBottomInModalDialog || fAdjusting) return;
    fAdjusting = true;
    try {
        TAdjustInModalDialog::Adjust(this);
    } catch (...) {
        fAdjusting = false;
        throw;
    }
    fAdjusting = false;
}

Integer TQCLCustPanel::GetOptimalWidth() {
    // An ordinary panel simply reports its present width.
    return fBottomInModalDialog ? TAdjustInModalDialog::GetOptimalWidth(this) : Width();
}

bool TQCLCustPanel::IsCaptionStored() const {
    // The helpers take a non-const control, hence the cast. The caption is stored only if both
    // agree, so one that comes from the linked action is not written twice.
    auto* self = const_cast<TQCLCustPanel*>(this);
    return TComponentHelper::IsCaptionStored(self, nullptr, Caption()) && TControlHelper::IsCaptionStoredByAction(self);
}

void TQCLCustPanel::ActionChange(TObject* Sender, bool CheckDefaults) {
    TCustomPanel::ActionChange(Sender, CheckDefaults);
    TControlHelper::QxActionChange(this, Sender, CheckDefaults);
}

void TQCLCustPanel::WndProc(TMessage& message) {
    // a handler of the message may free the panel (an OnExit that closes its part of the form)
    const TSurvival self(this);
    TCustomPanel::WndProc(message);
    if (!self) return;
    // Runs after the panel has dealt with the message, so the handler sees the final Result and
    // can still change it.
    OnWndProc(message);
}

// Cases that return have finished with the message; those that break, and all other messages, go
// on to the base class at the end.
void TQCLCustPanel::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_CTL3DCHANGED: {
        // the frame of the panel's window follows Ctl3D; the children told first may free the panel
        const TSurvival self(this);
        TCustomPanel::Dispatch(m);
        if (self) RecreateWnd();
        return;
    }
    case WM_SIZE: {
        // the realignment's handlers may free the panel
        const TSurvival self(this);
        TCustomPanel::Dispatch(m);
        if (!self) return;
        // While the form is being read, written or torn down the children may be incomplete, and
        // in the designer the layout belongs to the person editing it. The bar is arranged in none
        // of these states.
        const TComponentState s = ComponentState();
        if (!s.Contains(csLoading) && !s.Contains(csReading) && !s.Contains(csWriting) &&
            !s.Contains(csDestroying) && !s.Contains(csDesigning) && !Destroying())
            BottomInModalDialogAdjust();
        return;
    }
    case WM_ERASEBKGND:
        if (m.WParam) {
            // On a themed tab sheet the sheet's colour comes before the panel's own kind, so the
            // panel blends into the page.
            const TColor c = CFxTheme::CheckTabSheetParent(this) ? CFxTheme::GetTabSheetColor() : GetBackgroundColor();
            FillRectColor(reinterpret_cast<HDC>(m.WParam), ClientRect(), c);
        }
        // Reports the background as erased even when no device context came with the message, so
        // Windows does not fill it again with another colour.
        m.Result = 1;
        return;
    case WM_NCPAINT:
        TCustomPanel::Dispatch(m);
        // Comes after the base has drawn the frame, which could otherwise paint over the overlaps.
        RefreshOverlaps();
        return;
    case QM_STYLECHANGED:
        DefaultHandler(m);
        StyleChanged();
        return;
    case QM_FORMACTIVATION:
        fFormActive = m.WParam == 1;
        // Only this kind is repainted when the form gains or loses activation, and only under a
        // custom style; the state itself is recorded for every kind.
        if (fPanelColor == pcFormTitleBackground && CustomStyleInQCLPanel()) Invalidate();
        DefaultHandler(m);
        return;
    case WM_PRINTCLIENT:
        // A request already answered, or one that asks for visible windows only while the panel is
        // hidden, is left to the base class.
        if (m.Result == 1 || ((m.LParam & PRF_CHECKVISIBLE) && !Visible())) break;
        {
            // The panel paints its own window.
            TMessage paint{};
            paint.Msg = WM_PAINT;
            TCustomPanel::Dispatch(paint);
        }
        return;
    default: break;
    }
    TCustomPanel::Dispatch(m);
}

// Asks the parent first. A parent that offers the background interface answers for itself, so the
// question climbs through nested panels until a parent without it gives its plain Color. A
// transparent panel inside a pcWizardWhite one thus gets the wizard white. Without a parent the
// starting colour is 0.
TColor TQCLCustPanel::GetBackgroundColor() {
    TColor start = 0;
    if (auto* p = Parent()) {
        if (auto* bg = dynamic_cast<IQCLCustPanelBackgroundColor*>(p)) start = bg->GetBackgroundColor();
        else start = p->Color();
    }
    TCustomStyleServices* s = StyleServices();
    if (s->Enabled()) {
        // a bottom button bar has the bar's colour whatever its kind
        if (fBottomInModalDialog || fPanelColor == pcDefault || fPanelColor == pcFormTitleBackground) {
            if (s->IsSystemStyle())
                return CFxTheme::CheckTabSheetParent(this) ? CFxTheme::GetTabSheetColor() : clBtnFace;
            // The bottom bar and the form title kind share one style colour; a plain pcDefault
            // panel gets the other.
            return ZelvorStyleManager()->GetZELVORColor(fBottomInModalDialog || fPanelColor == pcFormTitleBackground
                                                            ? u"zcl_PanelBottomInModalDialog"
                                                            : u"zcl_PanelColorDefault");
        }
        switch (fPanelColor) {
        case pcCustom:
        case pcCustomStrict: return Color();
        case pcWizardWhite: return ZelvorStyleManager()->GetZELVORColor(u"zcl_PanelColorWizardWhite");
        case pcTabSheetGray: return ZelvorStyleManager()->GetZELVORColor(u"zcl_PanelTabSheetGrayColor");
        case pcStyleDefined: return fStyleDefColor;
        // Of all the kinds, only pcTransparent is left at this point, and it takes the colour
        // found at the parent.
        default: return start;
        }
    }
    switch (fPanelColor) {
    case pcWizardWhite: return clWhite;
    case pcTabSheetGray: return clAppWorkSpace;
    case pcStyleDefined: return fStyleDefColor;
    case pcTransparent: return start;
    // Without styles, pcDefault, pcFormTitleBackground and both custom kinds use the panel's own
    // Color.
    default: return Color();
    }
}

void TQCLCustPanel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    HDC dc = c->Handle();
    TCustomStyleServices* s = StyleServices();
    if (s->Enabled()) {
        // Handled apart from the other kinds because the parent may show more than one flat
        // colour, which a fill with GetBackgroundColor could not reproduce.
        if (fPanelColor == pcTransparent) {
            // the parent's painting behind the panel may reach a handler that frees the parent with the panel
            const TSurvival alive(this);
            s->DrawParentBackground(this, dc, nullptr, false, &r);
            if (!alive) return;
        } else FillRectColor(dc, r, GetBackgroundColor());
    } else {
        // Each pass draws a ring one pixel wide, and BF_ADJUST shrinks r by that ring, so the
        // outer bevel, the border and the inner bevel nest. With a raised outer bevel of width 1,
        // a border of 3 and no inner bevel, r ends up 4 pixels in on every side.
        auto bevel = [&](TBevelCut cut) {
            if (cut == bvNone) return;
            for (Integer i = 0; i < BevelWidth(); ++i)
                DrawEdge(dc, r, cut == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        };
        bevel(BevelOuter());
        for (Integer i = 0; i < BorderWidth(); ++i) {
            FillRectColor(dc, TRect(r.Left, r.Top, r.Right, r.Top + 1), Color());
            FillRectColor(dc, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), Color());
            FillRectColor(dc, TRect(r.Left, r.Top, r.Left + 1, r.Bottom), Color());
            FillRectColor(dc, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), Color());
            r.Inflate(-1, -1);
        }
        bevel(BevelInner());
        // A transparent panel keeps what WM_ERASEBKGND has put there, which is the parent's
        // colour.
        if (fPanelColor != pcTransparent) FillRectColor(dc, r, GetBackgroundColor());
    }
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    // Changes only the canvas's copy of the font. A pcCustom panel keeps its own text colour,
    // since the style's colour may not be readable on a background chosen by hand; pcCustomStrict
    // does take the style's colour.
    if (CustomStyleInQCLPanel() && fPanelColor != pcCustom) c->Font()->SetColor(s->GetSystemColor(clWindowText));
    if (!Caption().empty()) {
        // Measured after the font is assigned, as the height depends on it. In an area 41 pixels
        // high with text of 13, the line starts (41 - 13) / 2 = 14 pixels below the top and ends
        // at 27.
        const Integer h = c->TextHeight(u"W");
        TRect t = r;
        t.Top = r.Top + (r.Height() - h) / 2;
        t.Bottom = t.Top + h;
        Cardinal align = DT_CENTER;
        if (Alignment() == taLeftJustify) align = DT_LEFT;
        else if (Alignment() == taRightJustify) align = DT_RIGHT;
        c->TextRect(t, Caption(), DrawTextBiDiModeFlags(align | DT_EXPANDTABS | DT_VCENTER));
    }
    if (ComponentState().Contains(csDesigning) && fDesignFrame) {
        c->Pen()->SetStyle(psDot);
        c->Pen()->SetColor(TColor(0xC8C8C8));
        c->Brush()->SetStyle(bsClear);
        // Uses the full client area, because r has been shrunk by the bevels and the border.
        c->Rectangle(ClientRect());
    }
}

String TQCLCustPanel::TabbedParentPath() { return TWinControlHelper::TabbedParentPath(this); }
bool TQCLCustPanel::IsOnVisiblePage() { return TWinControlHelper::IsOnVisiblePage(this); }

bool TQCLCustPanel::GetLabelFontColor(TColor& AColor) {
    // False means that the label keeps its own colour and AColor is untouched; only the grey kind
    // dictates one.
    if (fPanelColor != pcTabSheetGray) return false;
    AColor = CustomStyleInQCLPanel() ? StyleServices()->GetSystemColor(clWindowText) : clWindowText;
    return true;
}

TPoint TQCLCustPanel::GetScreenOrigin() {
    // Gives the corner of the whole window, frame included, not of its client area. Left and Top
    // are relative to the parent's client area, so the parent does the conversion; without a
    // parent they are already screen coordinates.
    return Parent() ? Parent()->ClientToScreen(TPoint(Left(), Top())) : TPoint(Left(), Top());
}

// Returns the strip between ARect and the panel's edge in the given direction, measured from the
// window's corner. For a panel of 100 by 50 and ARect (10, 5, 90, 35), odLeft gives (0, 5, 10, 35)
// and the downward case gives (10, 35, 90, 50).
TRect TQCLCustPanel::GetOverlapBand(const TRect& ARect, TQCLOverlappingDirection ADirection) {
    switch (ADirection) {
    case odLeft: return TRect(0, ARect.Top, ARect.Left, ARect.Bottom);
    case odRight: return TRect(ARect.Right, ARect.Top, Width(), ARect.Bottom);
    case odTop: return TRect(ARect.Left, 0, ARect.Right, ARect.Top);
    default: return TRect(ARect.Left, ARect.Bottom, ARect.Right, Height());
    }
}

TRect TQCLCustPanel::GetContentArea() {
    TRect r = ClientRect();
    const TPoint client = ClientOrigin(), window = GetScreenOrigin();
    // Moves the client area into window coordinates, the same ones GetOverlapBand uses. With a
    // frame of 2 pixels, the rectangle starts at (2, 2) and not at (0, 0).
    r.Offset(client.X - window.X, client.Y - window.Y);
    return r;
}

bool TQCLCustPanel::AddOverlap(HWND AHWND, TRect& ARect, TQCLOverlappingDirection ADirection, TColor AColor) {
    return OverlappedExecutorOf(fOverlappedExecutor, this)->AddOverlap(AHWND, ARect, ADirection, AColor);
}

void TQCLCustPanel::RemoveOverlap(HWND AHWND, TQCLOverlappingDirection ADirection) {
    OverlappedExecutorOf(fOverlappedExecutor, this)->RemoveOverlap(AHWND, ADirection);
}

void TQCLCustPanel::RefreshOverlaps() {
    if (!Destroying()) OverlappedExecutorOf(fOverlappedExecutor, this)->RefreshOverlaps();
}

// ---- Bottom button bar ---------------------------------------------------------------------------------------------
namespace {
// Breaks ties between controls with the same left position: left-aligned first, right-aligned
// last, everything else between.
Integer AlignRank(TAlign a) { return a == alLeft ? 0 : a == alRight ? 2 : 1; }
// Controls that take up width in the bar. Those with alNone count because the arranging below sets
// them side by side.
bool Sideways(TAlign a) { return a == alNone || a == alLeft || a == alRight; }
} // namespace

// Records the control and, recursively, everything inside it as it stands before anything is
// moved. The root is built with AHasParent false, which later marks it as the bar itself.
TQCLCustPanel::TAdjustInModalDialog::TAdjustInModalDialog(TControl* AControl, bool AHasParent)
    : FHasParent(AHasParent), FAlign(AControl->Align()), FTop(AControl->Top()), FLeft(AControl->Left()),
      FWidth(AControl->Width()), FHeight(AControl->Height()), FControl(AControl) {
    if (dynamic_cast<TWinControl*>(AControl))
        for (Integer i = 0; i < AControl->ControlCount(); ++i)
            FControls.push_back(std::make_unique<TAdjustInModalDialog>(AControl->Controls(i), true));
    // Sorting by the recorded positions keeps the designed order from left to right, even though
    // the buttons are resized and moved afterwards.
    std::sort(FControls.begin(), FControls.end(), [](const auto& a, const auto& b) {
        if (a->FLeft != b->FLeft) return a->FLeft < b->FLeft;
        if (AlignRank(a->FAlign) != AlignRank(b->FAlign)) return AlignRank(a->FAlign) < AlignRank(b->FAlign);
        return a->FWidth < b->FWidth;
    });
}

void TQCLCustPanel::TAdjustInModalDialog::Adjust(TControl* AControl) {
    TAdjustInModalDialog root(AControl, false);
    // Has to run before Layout, which adds up the widths that Prepare gives the buttons.
    root.Prepare();
    root.Layout();
}

Integer TQCLCustPanel::TAdjustInModalDialog::GetOptimalWidth(TControl* AControl) {
    // Only measures: Prepare is not called, so the result rests on the widths the controls have
    // now.
    return TAdjustInModalDialog(AControl, false).OptimalWidth();
}

void TQCLCustPanel::TAdjustInModalDialog::Prepare() {
    for (auto& child : FControls) child->Prepare();
    // Only TQCLPanel and its descendants get the bar's look; Layout accepts any TQCLCustPanel.
    if (auto* panel = dynamic_cast<TQCLPanel*>(FControl)) {
        panel->SetPanelColor(pcFormTitleBackground);
        panel->SetBevelInner(bvNone);
        panel->SetBevelKind(bkNone);
        panel->SetBevelOuter(bvNone);
        panel->SetBorderWidth(0);
        // The fixed height is for the bar alone; panels nested in it keep theirs.
        if (!FHasParent) panel->SetHeight(CFxDPIScaling::Scale(33));
    } else if (auto* button = dynamic_cast<TQCLCustButton*>(FControl)) {
        // 75 is the smallest width before scaling: unscaled, a button that needs 60 becomes 75,
        // and one that needs 110 gets 110.
        button->SetWidth(std::max(button->GetOptimalWidth(), CFxDPIScaling::Scale(75)));
        button->SetHeight(CFxDPIScaling::Scale(25));
    }
}

// Each visible control adds its width plus a gap of 6, except nested panels, whose own width
// already includes the gaps. Two buttons of 75 give 162 in a nested panel and 162 + 42 = 204 for
// the bar itself. Controls aligned to the top, bottom or client area are ignored.
Integer TQCLCustPanel::TAdjustInModalDialog::OptimalWidth() const {
    Integer w = 0;
    for (const auto& child : FControls) {
        TControl* c = child->FControl;
        if (!c->Visible() || !Sideways(c->Align())) continue;
        w += c->Width();
        if (!dynamic_cast<TQCLCustPanel*>(c)) w += 6;
    }
    return FHasParent ? w : w + 42;
}

void TQCLCustPanel::TAdjustInModalDialog::Layout() {
    auto* panel = dynamic_cast<TQCLCustPanel*>(FControl);
    if (!panel) return;
    // Inner panels come first, so that their final widths are known when this one adds them up.
    for (auto& child : FControls) child->Layout();
    // A bar aligned to the bottom keeps the width its parent gives it.
    if (Sideways(panel->Align())) panel->SetWidth(OptimalWidth());
    // Only a nested, left-aligned panel fills from the left. Everything else, the bar included,
    // lines its controls up at the right edge.
    if (FHasParent && panel->Align() == alLeft) ArrangeFromLeft();
    else ArrangeFromRight();
}

void TQCLCustPanel::TAdjustInModalDialog::ArrangeFromLeft() {
    // Starts behind the left-aligned children, which the normal alignment places itself. After one
    // of width 20, a button of 75 goes to 26 and the next one to 107; each is centred vertically.
    Integer x = 0;
    for (const auto& child : FControls)
        if (child->FControl->Visible() && child->FControl->Align() == alLeft) x += child->FControl->Width();
    for (const auto& child : FControls) {
        TControl* c = child->FControl;
        if (!c->Visible() || c->Align() != alNone) continue;
        if (!dynamic_cast<TQCLCustPanel*>(c)) x += 6;
        c->SetBounds(x, (FControl->Height() - c->Height()) / 2, c->Width(), c->Height());
        x += c->Width();
    }
}

void TQCLCustPanel::TAdjustInModalDialog::ArrangeFromRight() {
    // Starts in front of the right-aligned children, which the normal alignment places.
    Integer x = FControl->Width();
    for (const auto& child : FControls)
        if (child->FControl->Visible() && child->FControl->Align() == alRight) x -= child->FControl->Width();
    // Goes backwards so that the rightmost control stays rightmost. In a bar 400 wide, two buttons
    // of 75 land at 400 - 75 - 6 = 319 and 319 - 75 - 6 = 238.
    for (auto it = FControls.rbegin(); it != FControls.rend(); ++it) {
        TControl* c = (*it)->FControl;
        if (!c->Visible() || c->Align() != alNone) continue;
        x -= c->Width();
        if (!dynamic_cast<TQCLCustPanel*>(c)) x -= 6;
        c->SetBounds(x, (FControl->Height() - c->Height()) / 2, c->Width(), c->Height());
    }
}

// Makes the class known by name, so that a component stream can create the panel.
void RegisterQCLPanel() { RegisterClass<TQCLPanel>(); }

// ---- frame bevel and automatic size

void TQCLCustPanel::SetBevelKind(TBevelKind Value) {
    if (Value == fFrameBevel.Kind) return;
    fFrameBevel.Kind = Value;
    // The field is set first because the call reads the new bevel from it.
    ApplyWinBevel(this, fFrameBevel);
}

void TQCLCustPanel::SetBevelEdges(TBevelEdges Value) {
    if (Value == fFrameBevel.Edges) return;
    fFrameBevel.Edges = Value;
    ApplyWinBevel(this, fFrameBevel);
}

void TQCLCustPanel::CreateWnd() {
    TCustomPanel::CreateWnd();
    // A recreated window knows nothing of the bevel, so it is applied again each time the window
    // is made.
    if (fFrameBevel.Kind != bkNone) ApplyWinBevel(this, fFrameBevel);
}

void TQCLCustPanel::PaintNonClient(HDC dc) {
    TCustomPanel::PaintNonClient(dc);
    // Drawn after the base so that the bevel is not covered by the base's own frame.
    fFrameBevel.Paint(dc, WinBevelRect(this, fFrameBevel));
}

void TQCLCustPanel::SetAutoSize(bool Value) {
    if (Value == fAutoSize) return;
    fAutoSize = Value;
    // Turning the property off leaves the panel at its present size.
    if (fAutoSize) static_cast<void>(Realign()); // the last thing done
}

TSize TQCLCustPanel::AutoSizeExtent() {
    // what lies around the area the children are aligned in: the frame, the border, the bevels, the padding
    TRect area = AlignArea();
    if (TPadding* pad = Padding()) {
        area.Left += pad->Left();
        area.Top += pad->Top();
        area.Right -= pad->Right();
        area.Bottom -= pad->Bottom();
    }
    const TRect client = ClientRect();
    // All that is not room for children, per axis. With a width of 104, a client width of 100 and
    // 5 of padding on each side, this is 4 + 5 + 5 = 14, so a left-aligned child of 60 asks for a
    // width of 74. Int64 keeps the sums from overflowing.
    const Int64 aroundX = Int64(Width()) - client.Width() + area.Left + (Int64(client.Right) - area.Right);
    const Int64 aroundY = Int64(Height()) - client.Height() + area.Top + (Int64(client.Bottom) - area.Bottom);
    Int64 needX = -1, needY = -1, sideX = 0, sideY = 0;
    // An axis that no child determines keeps its present size: with only top-aligned children the
    // height follows them and the width stays.
    bool byX = false, byY = false;
    for (Integer i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible()) continue;
        switch (c->Align()) {
        case alNone:
        case alCustom:
            // For freely placed children the farthest edge counts, measured from the start of the
            // area.
            needX = std::max(needX, Int64(c->Left()) + c->Width() - area.Left);
            needY = std::max(needY, Int64(c->Top()) + c->Height() - area.Top);
            byX = byY = true;
            break;
        case alLeft:
        case alRight:
            // Aligned children stand side by side, so their widths add up. The larger of this sum
            // and the farthest free edge wins: 50 and 30 against an edge at 120 gives 120.
            sideX += c->Width();
            byX = true;
            break;
        case alTop:
        case alBottom:
            sideY += c->Height();
            byY = true;
            break;
        default:
            break; // alClient takes what is left
        }
    }
    const Int64 w = byX ? aroundX + std::max(needX, sideX) : Width();
    const Int64 h = byY ? aroundY + std::max(needY, sideY) : Height();
    // Keeps the result within what a control can have, also when children lie at negative or very
    // large positions.
    return TSize{Integer(std::clamp<Int64>(w, 0, cMaxControlExtent)),
                 Integer(std::clamp<Int64>(h, 0, cMaxControlExtent))};
}

void TQCLCustPanel::NonAlignedChildChanged(TControl* AChild) {
    TCustomPanel::NonAlignedChildChanged(AChild);
    // a child placed by its own bounds is followed at once, as an aligned one is
    if (fAutoSize && !fAutoSizing) static_cast<void>(Realign()); // the last thing done
}

bool TQCLCustPanel::AlignControls(TControl* AControl, TRect& ARect) {
    // a child's alignment handler, or the panel's own OnResize, may free the panel
    const TSurvival self(this);
    // False means that the panel no longer exists, so no member may be touched after it.
    if (!TCustomPanel::AlignControls(AControl, ARect)) return false;
    // During loading the children are not all there yet, so the size would be wrong; Loaded
    // realigns later.
    if (!fAutoSize || fAutoSizing || ComponentState().Contains(csLoading)) return true;
    const TSize size = AutoSizeExtent();
    // Nothing to do when the size already fits, which also avoids a needless resize.
    if (size.cx == Width() && size.cy == Height()) return true;
    // sizing lays the children out again: once is enough
    fAutoSizing = true;
    try {
        SetBounds(Left(), Top(), size.cx, size.cy);
    } catch (...) {
        // The exception may come from a handler that has already freed the panel, so the flag is
        // reset only if the panel is still there.
        if (self) fAutoSizing = false;
        throw;
    }
    if (!self) return false;
    fAutoSizing = false;
    return true;
}
