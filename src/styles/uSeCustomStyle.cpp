/*
 * Supplies the fallback behaviour of a style: it answers queries as if no element were defined,
 * leaves backgrounds unpainted and loads or saves nothing, yet gives usable client rectangles and
 * draws text and simple menu and tool bar glyphs. Construction creates the colour, font, metric,
 * drawing and option parts first and then fills the colour and font tables, which the drawing code
 * reads later. The text methods of the separate elements meet in DrawStyleText, which places the
 * text and uses whatever font the caller has left on the canvas. Window hit testing is built from
 * the client, title and button rectangle methods, so changing one of those also moves the areas
 * that react to the mouse.
 */
#include "styles/uSeCustomStyle.h"

#include <cmath>

#include "styles/uSeBitmaps.h"

namespace {
// Sizes in pixels are designed for this density and scaled with MulDiv, which rounds to the
// nearest integer: 13 at 144 DPI is 19.5 and becomes 20.
constexpr Integer cSeCustomStyleDefaultPPI = 96;

// Works on its own copy, so the rectangle in the caller's const info record stays as it was.
// Negative amounts shrink each side, so the width falls by twice dx. The result is not checked: a
// rectangle narrower than that comes out with Right below Left.
TRect Inflated(TRect r, Integer dx, Integer dy) {
    r.Inflate(dx, dy);
    return r;
}
}  // namespace

// The parts must exist before the reset at the end, because it writes straight through FColors and
// FFonts. Each part is given this while the style is still under construction.
TSeCustomStyle::TSeCustomStyle() : FName(u"Default theme") {
    FColors = std::make_unique<TSeStyleColors>(this);
    FSysColors = std::make_unique<TSeStyleSysColors>(this);
    FFonts = std::make_unique<TSeStyleFonts>(this);
    FMetrics = std::make_unique<TSeStyleMetrics>(this);
    FDrawing = std::make_unique<TSeStyleDrawing>(this);
    FOptions = std::make_unique<TSeStyleOptions>(this);
    // Only the base reset can run during construction; a descendant whose own reset would differ puts its tables
    // right in its constructor (the loaded style does).
    TSeCustomStyle::ResetStyle();
}

// Releases the parts explicitly, before the members are destroyed, so FName and the parts not yet
// released still exist while each one goes. The colours, created first, go last.
TSeCustomStyle::~TSeCustomStyle() {
    FOptions.reset();
    FMetrics.reset();
    FDrawing.reset();
    FFonts.reset();
    FSysColors.reset();
    FColors.reset();
}

// Copies the contents of the tables into the parts this style already owns, so pointers held to
// those parts remain valid. The cast also accepts descendants, of which just these five items are
// taken; metrics and drawing stay as they are. A source of another type goes to the inherited
// method, which in the VCL raises a conversion error unless the source can assign itself.
void TSeCustomStyle::Assign(TPersistent* source) {
    if (auto* s = dynamic_cast<TSeCustomStyle*>(source)) {
        FName = s->FName;
        FColors->Assign(s->FColors.get());
        FSysColors->Assign(s->FSysColors.get());
        FFonts->Assign(s->FFonts.get());
        FOptions->Assign(s->FOptions.get());
        return;
    }
    TPersistent::Assign(source);
}

// Writes the listed entries and no others, so an entry missing from the lists keeps its earlier
// value when a used style is reset. TColor holds blue in the high byte and red in the low one:
// 0xA4A0A0 is blue A4, green A0, red A0. The cl names refer to system colours and not to fixed
// values.
void TSeCustomStyle::ResetColors() {
    auto set = [this](std::initializer_list<TSeStyleColor> list, TColor c) {
        for (TSeStyleColor i : list) FColors->SetColor(i, c);
    };
    set({ktcWindow, ktcGenericGradientEnd}, 0xC0C0C0);
    set({ktcButton, ktcButtonHot, ktcButtonPressed, ktcButtonFocused, ktcButtonDisabled, ktcPanel, ktcPanelDisabled,
         ktcEditDisabled, ktcCategoryButtons},
        clBtnFace);
    set({ktcListBox, ktcTreeView, ktcGrid, ktcEdit, ktcComboBox, ktcComboBoxDisabled, ktcListBoxDisabled, ktcListView},
        clWindow);
    set({ktcHintGradientBase}, clInfoBk);
    set({ktcBorder}, clWindowFrame);
    set({ktcCategoryPanelGroup}, 0xA4A0A0);
    set({ktcGenericGradientBase}, 0xF0F0F0);
}

void TSeCustomStyle::ResetFonts() {
    // Covers every enum value between the two ends, both included. The order of TSeStyleFont
    // therefore matters: a value inserted inside one of the ranges used below is reset along with
    // it.
    auto set = [this](TSeStyleFont from, TSeStyleFont to, TFontStyles style, TColor color) {
        for (Integer i = from; i <= to; ++i) SetFontValues(FFonts->GetFont(TSeStyleFont(i)), u"Tahoma", 8, style, color);
    };
    // A range whose two ends are equal, so the loop in set runs exactly once.
    auto one = [&](TSeStyleFont f, TFontStyles style, TColor color) { set(f, f, style, color); };
    TFontStyles bold{fsBold}, regular{};
    one(ktfCaptionTextNormal, bold, 0xFFFFFF);
    one(ktfSmCaptionTextNormal, bold, 0xFFFFFF);
    one(ktfCaptionTextInactive, bold, 0xC0C0C0);
    one(ktfSmCaptionTextInactive, bold, 0xC0C0C0);
    set(ktfButtonTextNormal, ktfButtonTextFocused, regular, 0x000000);
    set(ktfCheckBoxTextNormal, ktfRadioButtonTextDisabled, regular, 0x000000);
    one(ktfGroupBoxTextNormal, regular, 0x000000);
    one(ktfWindowTextNormal, regular, 0x000000);
    set(ktfStaticTextNormal, ktfStaticTextDisabled, regular, 0x000000);
    set(ktfEditBoxTextNormal, ktfEditBoxTextHot, regular, 0x000000);
    one(ktfHeaderSectionTextHot, regular, 0x000000);
    // Runs after the ranges above, so that a disabled entry lying inside one of them ends up in
    // the shadow colour and not in black. Moving this loop ahead of them would lose that.
    for (TSeStyleFont f : {ktfButtonTextDisabled, ktfGroupBoxTextDisabled, ktfWindowTextDisabled, ktfEditBoxTextDisabled,
                           ktfMenuItemTextDisabled, ktfToolItemTextDisabled, ktfPopupMenuItemTextDisabled})
        one(f, regular, clBtnShadow);
    one(ktfEditBoxTextSelected, regular, 0xFFFFFF);
}

// Copies the table entry into the caller's font object, which the caller keeps owning. The object
// name has no influence here.
void TSeCustomStyle::AssignObjectFont(TFont* font, TSeStyleFont AFont, const String&) {
    font->Assign(FFonts->GetFont(AFont));
}

// A fixed text, independent of FName, which starts as "Default theme" and changes with Assign.
String TSeCustomStyle::GetName() { return u"Default"; }
TSeStyleConfig TSeCustomStyle::GetStyleConfig() { return {}; }
// The base style has no storage format. The stream methods return false without reading or
// writing, so the stream position is where the caller left it, and the file methods open nothing.
bool TSeCustomStyle::CheckStream(TStream*) { return false; }
bool TSeCustomStyle::LoadFromStream(TStream*) { return false; }
bool TSeCustomStyle::SaveToStream(TStream*) { return false; }
bool TSeCustomStyle::LoadFromFile(const String&) { return false; }
bool TSeCustomStyle::SaveToFile(const String&) { return false; }

// Restores the two tables and nothing else: system colours, metrics, drawing and options keep
// their state.
void TSeCustomStyle::ResetStyle() {
    // From the constructor these are the base style's own resets, as meant; later a loaded style's.
    ResetColors(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) see above
    ResetFonts();  // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) see above
}

// Translates the style set into DrawText flags, then finds the position itself instead of using
// the DT_ alignment flags: the text is measured and its rectangle moved. It sets neither font nor
// colour, so the canvas must be prepared beforehand. The last parameter is not used.
void TSeCustomStyle::DrawStyleText(TCanvas* canvas, const TSeTextInfo& AText, Integer) {
    using A = TSeTextAlign2;
    using S = TSeTextStyle;
    Cardinal flags = 0;
    A align = AText.Align;
    // Right-to-left reading mirrors the three left alignments, so that text starts at its reading
    // side. Right and centred alignments stay as given; an explicit right is not turned into left.
    // This has to precede the tests of align below, which work on the mirrored value.
    if (AText.Style.Contains(S::ktxsRTLReading)) {
        flags |= DT_RTLREADING;
        if (align == A::ktxaTopLeft) align = A::ktxaTopRight;
        else if (align == A::ktxaMiddleLeft) align = A::ktxaMiddleRight;
        else if (align == A::ktxaBottomLeft) align = A::ktxaBottomRight;
    }
    // Moving the rectangle centres the block as a whole; this flag also centres each line inside
    // the block. The other alignments do without it, so two lines aligned to the right form a
    // block at the right edge whose lines still begin at a common left.
    if (align == A::ktxaMiddleCenter) flags |= DT_CENTER;
    if (AText.Style.Contains(S::ktxsNoPrefix)) flags |= DT_NOPREFIX;
    if (AText.Style.Contains(S::ktxsWordBreak)) flags |= DT_WORDBREAK;
    if (AText.Style.Contains(S::ktxsSingleLine)) flags |= DT_SINGLELINE;
    if (AText.Style.Contains(S::ktxsEndEllipsis)) flags |= DT_END_ELLIPSIS;
    if (AText.Style.Contains(S::ktxsExpandTabs)) flags |= DT_EXPANDTABS;
    if (AText.Style.Contains(S::ktxsWordEllipsis)) flags |= DT_WORD_ELLIPSIS;
    const TRect& r = AText.Rect;
    if (AText.Orientation == TSeTextOrientation::ktxoHorizontal) {
        // Nothing has to be moved here, so the measuring call is saved and the text gets the full
        // rectangle.
        if (align == A::ktxaTopLeft) {
            DrawTransparentText(canvas, AText.Text, r, flags);
            return;
        }
        // With DT_CALCRECT the call draws nothing and writes the needed size into the rectangle,
        // hence the copy of the caller's one. Left and Top stay those of r, which is why plain
        // offsets suffice afterwards. The flags must match those of the later drawing, or the
        // measured size would not fit the text.
        TRect m = r;
        DrawText(canvas->Handle(), AText.Text, m, flags | DT_CALCRECT);
        Integer dx = 0, dy = 0;
        // One switch finds the horizontal shift, the next the vertical one. For a rectangle of 100
        // x 40 and a text of 60 x 16, middle right gives dx = 40 and dy = 12. A text wider than
        // the rectangle gives a negative shift: at width 120, centring moves it 10 to the left and
        // it sticks out on both sides.
        switch (align) {
        case A::ktxaTopCenter: case A::ktxaMiddleCenter: case A::ktxaBottomCenter:
            dx = (r.Width() - m.Width()) / 2;
            break;
        case A::ktxaTopRight: case A::ktxaMiddleRight: case A::ktxaBottomRight:
            dx = r.Width() - m.Width();
            break;
        default: break;
        }
        switch (align) {
        case A::ktxaMiddleLeft: case A::ktxaMiddleCenter: case A::ktxaMiddleRight:
            dy = (r.Height() - m.Height()) / 2;
            break;
        case A::ktxaBottomLeft: case A::ktxaBottomCenter: case A::ktxaBottomRight:
            dy = r.Height() - m.Height();
            break;
        default: break;
        }
        m.Offset(dx, dy);
        DrawTransparentText(canvas, AText.Text, m, flags);
        return;
    }
    // Tells the two vertical directions apart and becomes the clockwise argument of
    // DrawRotatedText. Any orientation that is neither horizontal nor ktxoVerticalTop turns the
    // other way.
    bool top = AText.Orientation == TSeTextOrientation::ktxoVerticalTop;
    if (align == A::ktxaTopLeft) {
        DrawRotatedText(canvas, AText.Text, r, flags, top);
    } else if (align == A::ktxaMiddleCenter) {
        TRect m(r.Left, r.Top, r.Bottom, r.Right);
        DrawText(canvas->Handle(), AText.Text, m, flags | DT_CALCRECT);
        // Turned text swaps its extents: the measured height becomes the width on screen. If r is
        // 20 x 100 and the text measures 60 x 14, d is 14 wide and 60 high, and moves by (20 - 14)
        // / 2 = 3 and (100 - 60) / 2 = 20.
        TRect d(r.Left, r.Top, r.Left + m.Height(), r.Top + m.Width());
        d.Offset((r.Width() - m.Height()) / 2, (r.Height() - m.Width()) / 2);
        // Two more pixels at both ends of the text line, making the 60 of the example 64. Growing
        // both ends equally keeps the text centred.
        d.Inflate(0, 2);
        DrawRotatedText(canvas, AText.Text, d, flags, top);
    }
    // Other alignments of vertical text are not placed.
}

// The Defined queries answer false for every subclass and name, which tells a caller that this
// style has no look of its own for the element.
bool TSeCustomStyle::IsWindowDefined(TSeWindowSubclass, const String&) { return false; }
bool TSeCustomStyle::IsHintDefined(TSeHintSubclass, const String&) { return false; }
bool TSeCustomStyle::IsLabelDefined(TSeLabelSubclass, const String&) { return false; }
// Labels, checks, tracks, groups and tabs count as see-through by default; the other elements with
// such a query answer false. The answer does not depend on subclass or name.
bool TSeCustomStyle::IsLabelTransparent(TSeLabelSubclass, const String&) { return true; }
bool TSeCustomStyle::IsPanelDefined(TSePanelSubclass, const String&) { return false; }
bool TSeCustomStyle::IsPanelTransparent(TSePanelSubclass, const String&) { return false; }
bool TSeCustomStyle::IsButtonDefined(TSeButtonSubclass, const String&) { return false; }
bool TSeCustomStyle::IsButtonTransparent(TSeButtonSubclass, const String&) { return false; }
bool TSeCustomStyle::IsCheckDefined(TSeCheckSubclass, const String&) { return false; }
bool TSeCustomStyle::IsCheckTransparent(TSeCheckSubclass, const String&) { return true; }
bool TSeCustomStyle::IsSplitterDefined(TSeSplitterSubclass, const String&) { return false; }
bool TSeCustomStyle::IsSplitterTransparent(TSeSplitterSubclass, const String&) { return false; }
bool TSeCustomStyle::IsScrollDefined(TSeScrollSubclass, const String&) { return false; }
bool TSeCustomStyle::IsScrollTransparent(TSeScrollSubclass, const String&) { return false; }
bool TSeCustomStyle::IsProgressDefined(TSeProgressSubclass, const String&) { return false; }
bool TSeCustomStyle::IsProgressTransparent(TSeProgressSubclass, const String&) { return false; }
bool TSeCustomStyle::IsTrackDefined(TSeTrackSubclass, const String&) { return false; }
bool TSeCustomStyle::IsTrackTransparent(TSeTrackSubclass, const String&) { return true; }
bool TSeCustomStyle::IsHeaderDefined(TSeHeaderSubclass, const String&) { return false; }
bool TSeCustomStyle::IsHeaderTransparent(TSeHeaderSubclass, const String&) { return false; }
bool TSeCustomStyle::IsStatusDefined(TSeStatusSubclass, const String&) { return false; }
bool TSeCustomStyle::IsStatusTransparent(TSeStatusSubclass, const String&) { return false; }
bool TSeCustomStyle::IsEditDefined(TSeEditSubclass, const String&) { return false; }
bool TSeCustomStyle::IsEditTransparent(TSeEditSubclass, const String&) { return false; }
bool TSeCustomStyle::IsGroupDefined(TSeGroupSubclass, const String&) { return false; }
bool TSeCustomStyle::IsGroupTransparent(TSeGroupSubclass, const String&) { return true; }
bool TSeCustomStyle::IsMemoDefined(TSeMemoSubclass, const String&) { return false; }
bool TSeCustomStyle::IsMemoTransparent(TSeMemoSubclass, const String&) { return false; }
bool TSeCustomStyle::IsBoxDefined(TSeBoxSubclass, const String&) { return false; }
bool TSeCustomStyle::IsBoxTransparent(TSeBoxSubclass, const String&) { return false; }
bool TSeCustomStyle::IsMenuDefined(TSeMenuSubclass, const String&) { return false; }
bool TSeCustomStyle::IsMenuTransparent(TSeMenuSubclass, const String&) { return false; }
bool TSeCustomStyle::IsDockDefined(TSeDockSubclass, const String&) { return false; }
bool TSeCustomStyle::IsToolDefined(TSeToolSubclass, const String&) { return false; }
bool TSeCustomStyle::IsBarDockDefined(TSeBarDockSubclass, const String&) { return false; }
bool TSeCustomStyle::IsBarDefined(TSeBarSubclass, const String&) { return false; }
bool TSeCustomStyle::IsBarTransparent(TSeBarSubclass, const String&) { return false; }
bool TSeCustomStyle::IsTabDefined(TSeTabSubclass, const String&) { return false; }
bool TSeCustomStyle::IsTabTransparent(TSeTabSubclass, const String&) { return true; }
bool TSeCustomStyle::IsListDefined(TSeListSubclass, const String&) { return false; }
bool TSeCustomStyle::IsListTransparent(TSeListSubclass, const String&) { return false; }
bool TSeCustomStyle::IsTreeDefined(TSeTreeSubclass, const String&) { return false; }
bool TSeCustomStyle::IsTreeTransparent(TSeTreeSubclass, const String&) { return false; }
bool TSeCustomStyle::IsGridDefined(TSeGridSubclass, const String&) { return false; }
bool TSeCustomStyle::IsGridTransparent(TSeGridSubclass, const String&) { return false; }

// A null region means no special shape: handed to SetWindowRgn, it leaves the window rectangular.
HRGN TSeCustomStyle::WindowGetRegion(TSeWindowSubclass, const TRect&, const String&) { return nullptr; }

// Tests from the general to the particular, with later matches replacing earlier ones: sides,
// corners, caption, then buttons. The caller's DPI and object name are not used; the rectangle
// methods are asked with 0 and "default".
TSeWindowHitTest TSeCustomStyle::WindowGetHitTest(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow,
                                                  Integer X, Integer Y, Integer, const String&) {
    using H = TSeWindowHitTest;
    using W = TSeWindowSubclass;
    // Window kinds outside these four have no frame to take hold of, so each point in them counts
    // as client area.
    if (ASubclass != W::kwscStandard && ASubclass != W::kwscDialog && ASubclass != W::kwscBorder &&
        ASubclass != W::kwscToolWindow)
        return H::kwhtClient;
    const TRect& w = AWindow.Rect;
    TRect c = WindowGetClientRect(ASubclass, w, 0, u"default");
    TPoint p(X, Y);
    // The four strips run along the full length of their sides and so overlap in the corners. With
    // a window of (0, 0, 200, 100) the client is (4, 22, 196, 96), and the point (2, 10) lies in
    // both the left and the top strip.
    bool left = TRect(w.Left, w.Top, c.Left, w.Bottom).Contains(p);
    bool top = TRect(w.Left, w.Top, w.Right, c.Top).Contains(p);
    bool right = TRect(c.Right, w.Top, w.Right, w.Bottom).Contains(p);
    bool bottom = TRect(w.Left, c.Bottom, w.Right, w.Bottom).Contains(p);
    H answer = H::kwhtClient;
    if (left) answer = H::kwhtLeft;
    if (top) answer = H::kwhtTop;
    if (right) answer = H::kwhtRight;
    if (bottom) answer = H::kwhtBottom;
    // Corners come after the single sides because a corner point has already matched two of them.
    // Tested earlier, they would be overwritten by a side.
    if (left && top) answer = H::kwhtTopLeft;
    if (right && top) answer = H::kwhtTopRight;
    if (left && bottom) answer = H::kwhtBottomLeft;
    if (right && bottom) answer = H::kwhtBottomRight;
    // The title lies within the top strip and must override it. In the same window (50, 10)
    // becomes caption, while (50, 1) is above the title and stays top, so the upper edge can still
    // be used for sizing.
    if (WindowGetTitleRect(ASubclass, AWindow, 0, u"default").Contains(p)) answer = H::kwhtCaption;
    // Buttons lie over the caption and therefore decide last; the first one containing the point
    // ends the search. The loop needs the enum values from kwbSysMenu to kwbCustom to be
    // consecutive.
    for (Integer b = Integer(TSeWindowButtonClass::kwbSysMenu); b <= Integer(TSeWindowButtonClass::kwbCustom); ++b) {
        auto button = TSeWindowButtonClass(b);
        if (WindowGetButtonRect(ASubclass, AWindow, button, 0, u"default").Contains(p))
            return WindowButtonHitTest(button);
    }
    return answer;
}

// A fixed frame of 4 pixels at the sides and bottom and 22 at the top, not scaled with DPI. A
// window smaller than 8 x 26 gives a reversed rectangle.
TRect TSeCustomStyle::WindowGetClientRect(TSeWindowSubclass, const TRect& ARect, Integer, const String&) {
    return TRect(ARect.Left + 4, ARect.Top + 22, ARect.Right - 4, ARect.Bottom - 4);
}

TRect TSeCustomStyle::WindowGetTitleRect(TSeWindowSubclass ASubclass, const TSeWindowInfo& AWindow, Integer,
                                         const String&) {
    // Taking the sides and the lower edge from the client rectangle makes the title end exactly
    // where the client area begins, even when a descendant changes the frame.
    TRect c = WindowGetClientRect(ASubclass, AWindow.Rect, 0, u"default");
    return TRect(c.Left, 3, c.Right, c.Top);
}

// No buttons are placed in the base style, whatever the kind. A descendant that returns real
// rectangles gets them hit-tested by WindowGetHitTest without changing that method.
TRect TSeCustomStyle::WindowGetButtonRect(TSeWindowSubclass, const TSeWindowInfo&, TSeWindowButtonClass, Integer,
                                          const String&) {
    return UnsetRect;
}
bool TSeCustomStyle::WindowGetFixPosition(TSeWindowSubclass, TSeWindowButtonClass, Integer, const String&) {
    return false;
}
// Like the other empty drawing methods below, this leaves the canvas as it is, so whatever was
// painted before stays visible.
void TSeCustomStyle::WindowDraw(TSeWindowSubclass, TCanvas*, const TSeWindowInfo&, Integer, const String&) {}
void TSeCustomStyle::WindowDrawClient(TSeWindowSubclass, TCanvas*, const TRect&, Integer, const String&) {}
void TSeCustomStyle::WindowDrawText(TSeWindowSubclass, TCanvas*, const TSeWindowInfo&, const TRect&, bool, Integer,
                                    const String&) {}
void TSeCustomStyle::WindowDrawButton(TSeWindowSubclass, TCanvas*, const TSeWindowButtonInfo&, Integer, const String&) {}
void TSeCustomStyle::WindowDrawGripper(TSeWindowSubclass, TCanvas*, const TSeWindowGripperInfo&, Integer,
                                       const String&) {}

// Leaves 10 pixels at the left and right and 13 above and below: a hint of 100 x 50 keeps 80 x 24
// for its content.
TRect TSeCustomStyle::HintGetClientRect(TSeHintSubclass, TCanvas*, const TSeHintInfo& AHint, const String&) {
    return Inflated(AHint.Rect, -10, -13);
}
void TSeCustomStyle::HintDraw(TSeHintSubclass, TCanvas*, const TSeHintInfo&, const String&) {}

// Placement comes from AText alone and the label's state is ignored. A disabled look, for
// instance, has to be in the canvas font before the call. The same holds for the other element
// text methods that pass straight on to DrawStyleText.
void TSeCustomStyle::LabelDrawText(TSeLabelSubclass, TCanvas* canvas, const TSeLabelInfo&, const TSeTextInfo& AText,
                                   const String&) {
    DrawStyleText(canvas, AText, 0);
}

TRect TSeCustomStyle::PanelGetClientRect(TSePanelSubclass, const TSePanelInfo& APanel, const String&) {
    return APanel.Rect;
}
void TSeCustomStyle::PanelDraw(TSePanelSubclass, TCanvas*, const TSePanelInfo&, const String&) {}
void TSeCustomStyle::PanelDrawButton(TSePanelSubclass, TCanvas*, const TSePanelButtonInfo&, const String&) {}
void TSeCustomStyle::PanelDrawText(TSePanelSubclass, TCanvas* canvas, const TSePanelInfo&, const TSeTextInfo& AText,
                                   const String&) {
    DrawStyleText(canvas, AText, 0);
}

void TSeCustomStyle::ButtonDraw(TSeButtonSubclass, TCanvas*, const TSeButtonInfo&, Integer, const String&) {}
void TSeCustomStyle::ButtonDrawText(TSeButtonSubclass, TCanvas* canvas, const TSeButtonInfo&, const TSeTextInfo& AText,
                                    const String&) {
    DrawStyleText(canvas, AText, 0);
}
// Gives the glyph just the upper left corner, so Right and Bottom of the rectangle have no effect.
// A null glyph is allowed and draws nothing.
void TSeCustomStyle::ButtonDrawGlyph(TSeButtonSubclass, TCanvas* canvas, const TSeButtonInfo&,
                                     const TSeGlyphInfo& AGlyph, const String&) {
    if (AGlyph.Glyph) AGlyph.Glyph->Draw(canvas, AGlyph.Rect.Left, AGlyph.Rect.Top);
}

void TSeCustomStyle::CheckDraw(TSeCheckSubclass, TCanvas*, const TSeCheckInfo&, Integer, const String&) {}
void TSeCustomStyle::CheckDrawText(TSeCheckSubclass, TCanvas* canvas, const TSeCheckInfo&, const TSeTextInfo& AText,
                                   const String&) {
    DrawStyleText(canvas, AText, 0);
}
// The design size of 13 is also the lower limit: 96 DPI or less, zero and negative values
// included, returns it unchanged. Above that it grows, to 20 at 144 DPI and 26 at 192.
TPoint TSeCustomStyle::CheckGetSize(TSeCheckSubclass, Integer ADPI, const String&) {
    if (ADPI <= cSeCustomStyleDefaultPPI) return TPoint(13, 13);
    Integer n = MulDiv(13, ADPI, cSeCustomStyleDefaultPPI);
    return TPoint(n, n);
}

void TSeCustomStyle::SplitterDraw(TSeSplitterSubclass, TCanvas*, const TSeSplitterInfo&, const String&) {}

void TSeCustomStyle::ScrollDraw(TSeScrollSubclass, TCanvas*, const TSeScrollInfo&, Integer, const String&) {}
void TSeCustomStyle::ScrollDrawButton(TSeScrollSubclass, TCanvas*, const TSeScrollButtonInfo&, Integer, const String&) {}
void TSeCustomStyle::ScrollDrawArea(TSeScrollSubclass, TCanvas*, const TSeScrollAreaInfo&, Integer, const String&) {}

TRect TSeCustomStyle::ProgressGetClientRect(TSeProgressSubclass, const TSeProgressInfo& AProgress, const String&) {
    return AProgress.Rect;
}
void TSeCustomStyle::ProgressDraw(TSeProgressSubclass, TCanvas*, const TSeProgressInfo&, const String&) {}

void TSeCustomStyle::TrackDraw(TSeTrackSubclass, TCanvas*, const TSeTrackInfo&, Integer, const String&) {}
void TSeCustomStyle::TrackBarDraw(TSeTrackSubclass, TCanvas*, const TSeTrackBarInfo&, Integer, const String&) {}
void TSeCustomStyle::TrackDrawThumb(TSeTrackSubclass, TCanvas*, const TSeTrackThumbInfo&, Integer, const String&) {}
// The base style draws no thumb and accordingly reports an empty size.
TPoint TSeCustomStyle::TrackGetThumbSize(TSeTrackSubclass, TCanvas*, const TSeTrackThumbInfo&, Integer,
                                         const String&) {
    return TPoint(0, 0);
}

void TSeCustomStyle::HeaderDraw(TSeHeaderSubclass, TCanvas*, const TSeHeaderInfo&, const String&) {}
void TSeCustomStyle::HeaderDrawSection(TSeHeaderSubclass, TCanvas*, const TSeHeaderSectionInfo&, const String&) {}
void TSeCustomStyle::HeaderDrawText(TSeHeaderSubclass, TCanvas* canvas, const TSeHeaderSectionInfo&,
                                    const TSeTextInfo& AText, const String&) {
    DrawStyleText(canvas, AText, 0);
}
// Passes on the whole rectangle, unlike ButtonDrawGlyph, so its size reaches the glyph's drawing
// method as well as its position.
void TSeCustomStyle::HeaderDrawGlyph(TSeHeaderSubclass, TCanvas* canvas, const TSeHeaderSectionInfo&,
                                     const TSeGlyphInfo& AGlyph, const String&) {
    if (AGlyph.Glyph) AGlyph.Glyph->Draw(canvas, AGlyph.Rect);
}

TRect TSeCustomStyle::StatusGetClientRect(TSeStatusSubclass, const TSeStatusInfo& AStatus, const String&) {
    return Inflated(AStatus.Rect, -5, -2);
}
void TSeCustomStyle::StatusDraw(TSeStatusSubclass, TCanvas*, const TSeStatusInfo&, Integer, const String&) {}
void TSeCustomStyle::StatusDrawPanel(TSeStatusSubclass, TCanvas*, const TSeStatusPanelInfo&, Integer, const String&) {}
void TSeCustomStyle::StatusDrawText(TSeStatusSubclass, TCanvas* canvas, const TSeStatusPanelInfo&,
                                    const TSeTextInfo& AText, const String&) {
    DrawStyleText(canvas, AText, 0);
}
void TSeCustomStyle::StatusDrawGlyph(TSeStatusSubclass, TCanvas* canvas, const TSeStatusPanelInfo&,
                                     const TSeGlyphInfo& AGlyph, const String&) {
    if (AGlyph.Glyph) AGlyph.Glyph->Draw(canvas, AGlyph.Rect);
}

// A border of 3 pixels on each side, the same at every DPI since none is passed in.
TRect TSeCustomStyle::EditGetClientRect(TSeEditSubclass, TCanvas*, const TSeEditInfo& AEdit, const String&) {
    return Inflated(AEdit.Rect, -3, -3);
}
void TSeCustomStyle::EditDraw(TSeEditSubclass, TCanvas*, const TSeEditInfo&, const String&) {}
void TSeCustomStyle::EditDrawButton(TSeEditSubclass, TCanvas*, const TSeEditButtonInfo&, Integer, const String&) {}

TRect TSeCustomStyle::GroupGetClientRect(TSeGroupSubclass, const TSeGroupInfo& AGroup, const String&) {
    return AGroup.Rect;
}
void TSeCustomStyle::GroupDraw(TSeGroupSubclass, TCanvas*, const TSeGroupInfo&, const String&) {}
void TSeCustomStyle::GroupDrawText(TSeGroupSubclass, TCanvas* canvas, const TSeGroupInfo&, const TSeTextInfo& AText,
                                   const String&) {
    DrawStyleText(canvas, AText, 0);
}

TRect TSeCustomStyle::MemoGetClientRect(TSeMemoSubclass, TCanvas*, const TSeMemoInfo& AMemo, const String&) {
    return AMemo.Rect;
}
void TSeCustomStyle::MemoDraw(TSeMemoSubclass, TCanvas*, const TSeMemoInfo&, const String&) {}

TRect TSeCustomStyle::BoxGetClientRect(TSeBoxSubclass, TCanvas*, const TSeBoxInfo& ABox, const String&) {
    return ABox.Rect;
}
void TSeCustomStyle::BoxDraw(TSeBoxSubclass, TCanvas*, const TSeBoxInfo&, const String&) {}

// Keeps 3 pixels free at the sides and 5 above and below, so a menu must be more than 6 wide and
// 10 high to have room for items.
TRect TSeCustomStyle::MenuGetClientRect(TSeMenuSubclass, const TSeMenuInfo& AMenu, const String&) {
    return Inflated(AMenu.Rect, -3, -5);
}
void TSeCustomStyle::MenuDraw(TSeMenuSubclass, TCanvas*, const TSeMenuInfo&, const String&) {}
void TSeCustomStyle::MenuDrawItem(TSeMenuSubclass, TCanvas*, const TSeMenuItemInfo&, Integer, const String&) {}
void TSeCustomStyle::MenuDrawItemText(TSeMenuSubclass, TCanvas* canvas, const TSeMenuItemInfo&,
                                      const TSeTextInfo& AText, const String&) {
    DrawStyleText(canvas, AText, 0);
}

// Draws the glyph kinds with plain canvas calls, centred in AGlyph.Rect. Colours of the check,
// radio and submenu marks come from the style's popup menu fonts and not from the canvas font.
void TSeCustomStyle::MenuDrawItemGlyph(TSeMenuSubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem,
                                       const TSeMenuGlyphInfo& AGlyph, Integer ADPI, const String&) {
    using D = TSeMenuItemDrawState;
    // Held at 1 or more, so the strokes do not become thinner below 96 DPI or when the DPI is
    // given as 0.
    double s = std::max(1.0, double(ADPI) / cSeCustomStyleDefaultPPI);
    // The platform's rounding: halves go to the even neighbour (1.25 x 2 is 2, 2.5 is 2).
    auto roundEven = [](double v) { return Integer(std::nearbyint(v)); };
    // Unlike the factor s, this does shrink below 96 DPI: 16 becomes 12 at 72. A DPI of 0 or less
    // means unscaled.
    auto scaled = [&](Integer design) { return ADPI >= 1 ? MulDiv(design, ADPI, cSeCustomStyleDefaultPPI) : design; };
    auto fontColor = [this](TSeStyleFont f) { return FFonts->GetFont(f)->Color(); };
    switch (AGlyph.Kind) {
    case TSeMenuGlyph::kmgCheckGlyph: {
        Integer n = scaled(16);
        TRect g = CenterRect(TRect(0, 0, n, n), AGlyph.Rect);
        // Just the disabled state has its own colour; a highlighted item's tick uses the normal
        // one.
        TColor color = fontColor(AItem.DrawState == D::kmidsDisabled ? ktfPopupMenuItemTextDisabled
                                                                     : ktfPopupMenuItemTextNormal);
        // The pen belongs to the caller's canvas, so colour, style and width are saved here and
        // put back after the tick.
        TPen* pen = canvas->Pen();
        TColor oldColor = pen->Color();
        TPenStyle oldStyle = pen->Style();
        Integer oldWidth = pen->Width();
        pen->SetColor(color);
        pen->SetStyle(psSolid);
        pen->SetWidth(1);
        // h is half the tick's width and c sets its offsets: 5 and 2 at 96 DPI, 7 and 3 at 144.
        // Both are integers, so the strokes run at exactly 45 degrees.
        Integer h = roundEven(s * 10) / 2, c = roundEven(s * 2);
        // Start of the short stroke. For g = (0, 0, 16, 16) at 96 DPI this is (4, 9); the first
        // line then runs down to (7, 12) and up to (14, 5).
        Integer x0 = g.Left + g.Width() / 2 + c / 2 - h, y = g.Top + g.Height() / 2 + c / 2;
        // Thickness is built from one-pixel lines. Each pass draws the tick, moves up a pixel and
        // draws it again a pixel shorter at both outer ends; the next pass covers that line in
        // full length, so the shortening remains at the upper edge only. There are 2 passes at 96
        // DPI and 4 at 144, where 1.5 rounds to 2.
        for (Integer i = 0, n2 = roundEven(s) * 2; i < n2; ++i) {
            canvas->MoveTo(x0, y);
            canvas->LineTo(x0 + h - c, y + h - c);
            canvas->LineTo(x0 + 2 * h, y - 2 * c);
            --y;
            canvas->MoveTo(x0 + 1, y + 1);
            canvas->LineTo(x0 + h - c, y + h - c);
            canvas->LineTo(x0 + 2 * h - 1, y - 2 * c + 1);
        }
        pen->SetColor(oldColor);
        pen->SetStyle(oldStyle);
        pen->SetWidth(oldWidth);
        break;
    }
    case TSeMenuGlyph::kmgRadioGlyph: {
        Integer n = scaled(6);
        TRect g = CenterRect(TRect(0, 0, n, n), AGlyph.Rect);
        // The dot is drawn for normal and disabled items; in any other state this case leaves the
        // canvas alone.
        if (AItem.DrawState == D::kmidsNormal || AItem.DrawState == D::kmidsDisabled) {
            TColor color = fontColor(AItem.DrawState == D::kmidsDisabled ? ktfPopupMenuItemTextDisabled
                                                                         : ktfPopupMenuItemTextNormal);
            // The radius is half the size plus a small DPI-dependent amount, 3 + 1 = 4 for the
            // 6-pixel dot at 96 DPI, which rounds the square fully.
            FillRoundRectColor(canvas, g, n / 2 + roundEven(s), color);
        }
        break;
    }
    case TSeMenuGlyph::kmgSubMenuGlyph: {
        Integer n = 16, size = 3;
        // At 96 DPI and below the design sizes stay, so this arrow does not shrink the way
        // scaled() would make it. At 144 DPI n is 24 and size is 5, rounded from 4.5.
        if (ADPI >= 97) {
            n = MulDiv(16, ADPI, cSeCustomStyleDefaultPPI);
            size = MulDiv(3, ADPI, cSeCustomStyleDefaultPPI);
        }
        TRect g = CenterRect(TRect(0, 0, n, n), AGlyph.Rect);
        // In states other than these two the arrow takes the pen colour the caller has set.
        if (AItem.DrawState == D::kmidsNormal) canvas->Pen()->SetColor(fontColor(ktfPopupMenuItemTextNormal));
        else if (AItem.DrawState == D::kmidsDisabled) canvas->Pen()->SetColor(fontColor(ktfPopupMenuItemTextDisabled));
        // A right-pointing arrow: columns shrinking from the base at X towards the tip.
        Integer x = g.Right - 2 * size, y = g.Top + g.Height() / 2;
        // LineTo leaves out its end point, which is why the upper end carries the + 1 and the
        // lower does not: the columns stay symmetrical around y. With size 3 they are 5, 3 and 1
        // pixels high.
        for (Integer i = 0; i < size; ++i) {
            canvas->MoveTo(x + i, y - size + 1 + i);
            canvas->LineTo(x + i, y + size - i);
        }
        break;
    }
    case TSeMenuGlyph::kmgGlyph:
        if (AGlyph.Glyph) {
            // The target has the picture's own size, so it is centred without stretching and does
            // not follow the DPI.
            TRect g = CenterRect(TRect(0, 0, AGlyph.Glyph->Width(), AGlyph.Glyph->Height()), AGlyph.Rect);
            AGlyph.Glyph->Draw(canvas, g);
        }
        break;
    default: break;
    }
}

TRect TSeCustomStyle::DockGetClientRect(TSeDockSubclass, const TSeDockInfo& ADock, const String&) { return ADock.Rect; }
void TSeCustomStyle::DockDraw(TSeDockSubclass, TCanvas*, const TSeDockInfo&, Integer, const String&) {}

// The left side gives up 11 pixels in all, 2 from the shrinking and 9 more: (0, 0, 100, 30)
// becomes (11, 2, 98, 28).
TRect TSeCustomStyle::ToolGetClientRect(TSeToolSubclass, const TSeToolInfo& ATool, const String&) {
    TRect r = Inflated(ATool.Rect, -2, -2);
    r.Left += 9;
    return r;
}
void TSeCustomStyle::ToolDraw(TSeToolSubclass, TCanvas*, const TSeToolInfo&, Integer, const String&) {}
void TSeCustomStyle::ToolDrawItem(TSeToolSubclass, TCanvas*, const TSeToolItemInfo&, Integer, const String&) {}
void TSeCustomStyle::ToolDrawItemText(TSeToolSubclass, TCanvas* canvas, const TSeToolItemInfo&,
                                      const TSeTextInfo& AText, const String&) {
    DrawStyleText(canvas, AText, 0);
}

// The tool bar counterpart of MenuDrawItemGlyph, with fixed sizes since no DPI is passed. The tick
// and the arrow take the canvas font's colour, so the caller has to set the item's font first.
void TSeCustomStyle::ToolDrawItemGlyph(TSeToolSubclass, TCanvas* canvas, const TSeToolItemInfo&,
                                       const TSeToolGlyphInfo& AGlyph, const String&) {
    switch (AGlyph.Kind) {
    case TSeToolGlyph::ktigCheckGlyph: {
        TRect g = CenterRect(TRect(0, 0, 16, 16), AGlyph.Rect);
        // Offsets from an anchor point near the centre. The first seven points start and end at
        // (-2, -2) and form a closed outline; the other five are an open line along its lower
        // edge.
        static const TPoint pts[12] = {{-2, -2}, {0, 0}, {4, -4}, {4, -3}, {0, 1},  {-2, -1},
                                       {-2, -2}, {-3, -2}, {-3, -1}, {0, 2}, {5, -3}, {5, -5}};
        // Places the anchor left of and below the centre, as the tick reaches further to the right
        // and upwards. For g = (0, 0, 16, 16) it is (6, 9), so the lowest point (0, 2) lands on
        // (6, 11).
        Integer ox = (g.Left + g.Right) / 2 - 2, oy = (g.Top + g.Bottom) / 2 + 1;
        std::vector<TPoint> first, second;
        // The split at 7 follows the order of the table: changing the number of points in the
        // outline means changing it too. Separate lists keep Polyline from joining the two
        // figures.
        for (Integer i = 0; i < 12; ++i) (i < 7 ? first : second).push_back(TPoint(pts[i].X + ox, pts[i].Y + oy));
        canvas->Pen()->SetColor(canvas->Font()->Color());
        canvas->Polyline(first);
        canvas->Polyline(second);
        break;
    }
    case TSeToolGlyph::ktigRadioGlyph:
        // A radius of 3 is half of the 6-pixel square, so the result is a round dot. It is black
        // whatever the font colour.
        FillRoundRectColor(canvas, CenterRect(TRect(0, 0, 6, 6), AGlyph.Rect), 3, 0x000000);
        break;
    case TSeToolGlyph::ktigSubMenuGlyph:
        // The kind and state are those of the Win32 DrawFrameControl function and select the
        // system's own submenu arrow.
        DrawFrameGlyph(canvas, CenterRect(TRect(0, 0, 16, 16), AGlyph.Rect), DFC_MENU, DFCS_MENUARROW,
                       canvas->Font()->Color());
        break;
    case TSeToolGlyph::ktigGlyph:
        if (AGlyph.Glyph) {
            TRect g = CenterRect(TRect(0, 0, AGlyph.Glyph->Width(), AGlyph.Glyph->Height()), AGlyph.Rect);
            AGlyph.Glyph->Draw(canvas, g);
        }
        break;
    default: break;
    }
}

TRect TSeCustomStyle::BarDockGetClientRect(TSeBarDockSubclass, TCanvas*, const TSeBarDockInfo& ADock, const String&) {
    return Inflated(ADock.Rect, -3, -3);
}
void TSeCustomStyle::BarDockDraw(TSeBarDockSubclass, TCanvas*, const TSeBarDockInfo&, const String&) {}

TRect TSeCustomStyle::BarGetClientRect(TSeBarSubclass, TCanvas*, const TSeBarInfo& ABar, const String&) {
    return ABar.Rect;
}
void TSeCustomStyle::BarDraw(TSeBarSubclass, TCanvas*, const TSeBarInfo&, const String&) {}
void TSeCustomStyle::BarDrawCaption(TSeBarSubclass, TCanvas*, const TSeBarInfo&, const TSeBarCaptionInfo&,
                                    const String&) {}
void TSeCustomStyle::BarDrawButton(TSeBarSubclass, TCanvas*, const TSeBarButtonInfo&, const String&) {}
void TSeCustomStyle::BarDrawItem(TSeBarSubclass, TCanvas*, const TSeBarItemInfo&, const String&) {}
void TSeCustomStyle::BarDrawText(TSeBarSubclass, TCanvas* canvas, const TSeTextInfo& AText, const String&) {
    DrawStyleText(canvas, AText, 0);
}

TRect TSeCustomStyle::TabGetClientRect(TSeTabSubclass, const TSeTabInfo& ATab, const String&) { return ATab.Rect; }
void TSeCustomStyle::TabDraw(TSeTabSubclass, TCanvas*, const TSeTabInfo&, const String&) {}
void TSeCustomStyle::TabDrawItem(TSeTabSubclass, TCanvas*, const TSeTabItemInfo&, const String&) {}
void TSeCustomStyle::TabDrawButton(TSeTabSubclass, TCanvas*, const TSeTabButtonInfo&, const String&) {}
void TSeCustomStyle::TabDrawText(TSeTabSubclass, TCanvas* canvas, const TSeTabItemInfo&, const TSeTextInfo& AText,
                                 const String&) {
    DrawStyleText(canvas, AText, 0);
}
// As in ButtonDrawGlyph, only the corner of the rectangle is used.
void TSeCustomStyle::TabDrawGlyph(TSeTabSubclass, TCanvas* canvas, const TSeTabItemInfo&, const TSeGlyphInfo& AGlyph,
                                  const String&) {
    if (AGlyph.Glyph) AGlyph.Glyph->Draw(canvas, AGlyph.Rect.Left, AGlyph.Rect.Top);
}

TRect TSeCustomStyle::ListGetClientRect(TSeListSubclass, const TSeListInfo& AList, const String&) {
    return Inflated(AList.Rect, -4, -5);
}
void TSeCustomStyle::ListDraw(TSeListSubclass, TCanvas*, const TSeListInfo&, const String&) {}
void TSeCustomStyle::ListDrawColumn(TSeListSubclass, TCanvas*, const TSeListColumnInfo&, const String&) {}
void TSeCustomStyle::ListDrawItem(TSeListSubclass, TCanvas*, const TSeListItemInfo&, const String&) {}
void TSeCustomStyle::ListDrawText(TSeListSubclass, TCanvas* canvas, const TSeListItemInfo&, const TSeTextInfo& AText,
                                  const String&) {
    DrawStyleText(canvas, AText, 0);
}
// Pictures of list items are not drawn here even when the glyph record carries one; the tree and
// grid glyph methods below behave alike, in contrast to headers, status panels and tabs.
void TSeCustomStyle::ListDrawGlyph(TSeListSubclass, TCanvas*, const TSeListItemInfo&, const TSeListGlyphInfo&,
                                   const String&) {}

TRect TSeCustomStyle::TreeGetClientRect(TSeTreeSubclass, const TSeTreeInfo& ATree, const String&) {
    return Inflated(ATree.Rect, -2, -2);
}
void TSeCustomStyle::TreeDraw(TSeTreeSubclass, TCanvas*, const TSeTreeInfo&, const String&) {}
void TSeCustomStyle::TreeDrawItem(TSeTreeSubclass, TCanvas*, const TSeTreeItemInfo&, const String&) {}
void TSeCustomStyle::TreeDrawText(TSeTreeSubclass, TCanvas* canvas, const TSeTreeItemInfo&, const TSeTextInfo& AText,
                                  const String&) {
    DrawStyleText(canvas, AText, 0);
}
void TSeCustomStyle::TreeDrawGlyph(TSeTreeSubclass, TCanvas*, const TSeTreeItemInfo&, const TSeGlyphInfo&,
                                   const String&) {}

TRect TSeCustomStyle::GridGetClientRect(TSeGridSubclass, const TSeGridInfo& AGrid, const String&) {
    return Inflated(AGrid.Rect, -2, -2);
}
void TSeCustomStyle::GridDraw(TSeGridSubclass, TCanvas*, const TSeGridInfo&, const String&) {}
void TSeCustomStyle::GridDrawItem(TSeGridSubclass, TCanvas*, const TSeGridItemInfo&, const String&) {}
void TSeCustomStyle::GridDrawText(TSeGridSubclass, TCanvas* canvas, const TSeGridItemInfo&, const TSeTextInfo& AText,
                                  const String&) {
    DrawStyleText(canvas, AText, 0);
}
void TSeCustomStyle::GridDrawGlyph(TSeGridSubclass, TCanvas*, const TSeGridItemInfo&, const TSeGlyphInfo&,
                                   const String&) {}

// The base style knows no named objects, so each name gets the unset rectangle here and clNone
// from CustomColor. clNone stands for the absence of a colour and should be tested for before
// painting.
TRect TSeCustomStyle::GetBounds(const String&) { return UnsetRect; }
TColor TSeCustomStyle::CustomColor(const String&) { return clNone; }

// Lets callers pass the window subclass as a plain integer. The cast does not check the range, so
// the value must be a valid TSeWindowSubclass. DPI and name are passed through unchanged. Both
// overloads share one name, so a descendant that declares only one of them hides the other for
// calls through its own type.
TRect TSeCustomStyle::WindowGetClientRect(const TRect& windowRect, Integer ADPI, const String& objectName,
                                          Integer windowSubclass) {
    return WindowGetClientRect(TSeWindowSubclass(windowSubclass), windowRect, ADPI, objectName);
}

// Covers windows only, in spite of the general name: the integer is cast to TSeWindowSubclass
// unchecked, and the answer is that of IsWindowDefined, false unless overridden.
bool TSeCustomStyle::IsObjectDefined(Integer windowSubclass, const String& objectName) {
    return IsWindowDefined(TSeWindowSubclass(windowSubclass), objectName);
}
