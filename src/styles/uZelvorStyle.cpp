/*
 * Overrides the style's drawing for a few elements and leaves the rest to the base class. Text
 * drawing chooses its route by element, part, state and flags: plain output, an object of the
 * loaded style, the window caption, or the base class with a colour picked from the background.
 * The routes through the loaded style need a loaded source and answer false without one. Button
 * captions end in the shared text routine, which places a block of text in its rectangle and then
 * draws it.
 */
#include "styles/uZelvorStyle.h"
#include "styles/uSeDCCanvas.h"

#include "platform/rtl/Classes.h"
#include "styles/uSeBitmaps.h"

namespace {
constexpr Integer cToolButtonBrightness = 140;


TSeTextAlign2 AlignOf(TSeTextAlign a) {
    using A = TSeTextAlign2;
    using T = TSeTextAlign;
    switch (a) {
    case T::taTopLeft: return A::ktxaTopLeft;
    case T::taTopCenter: return A::ktxaTopCenter;
    case T::taTopRight: return A::ktxaTopRight;
    case T::taLeft: return A::ktxaMiddleLeft;
    case T::taCenter: return A::ktxaMiddleCenter;
    case T::taRight: return A::ktxaMiddleRight;
    case T::taBottomLeft: return A::ktxaBottomLeft;
    case T::taBottomCenter: return A::ktxaBottomCenter;
    case T::taBottomRight: return A::ktxaBottomRight;
    }
    return A::ktxaTopLeft;
}
}  // namespace

bool TQxZelvorStyle::LoadSourceFromFile(const String& fileName) {
    if (!Source()) return false;
    TFileStream stream(fileName, fmOpenRead | fmShareDenyNone);
    return Source()->LoadFromStream(&stream);
}

TThemedElementDetails TQxZelvorStyle::GetElementDetails(TThemedButton detail) {
    if (detail == tbPushButtonDefaulted) return {teButton, 1, 2};
    return TQxFriendlyCustomStyle::GetElementDetails(detail);
}

TThemedElementDetails TQxZelvorStyle::GetElementDetails(TThemedExplorerBar) {
    return TQxFriendlyCustomStyle::GetElementDetails(tbPushButtonNormal);
}

TThemedElementDetails TQxZelvorStyle::GetElementDetails(TThemedStartPanel) { return {tePanel, 0, 0}; }

bool TQxZelvorStyle::DrawElementInPlace(HDC dc, const TThemedElementDetails& d, TRect& r, const TRect* clipRect,
                                        Integer dpi) {
    if (d.Element == teHeader && d.Part == 16) return DrawHeaderSortArrow(dc, d, r);
    try {
        return TQxFriendlyCustomStyle::DrawElementInPlace(dc, d, r, clipRect, dpi);
    } catch (const Exception&) {
        // A window element that the base class fails to draw counts as not drawn; the same error
        // for another element goes on to the caller.
        if (d.Element == teWindow) return false;
        throw;
    }
}

// State 0 draws the arrow pointing up and state 1 pointing down, at fixed pixel offsets from the
// rectangle's top left. Another state draws nothing yet still answers true.
bool TQxZelvorStyle::DrawHeaderSortArrow(HDC dc, const TThemedElementDetails& d, const TRect& r) {
    TColor c = StyleServices()->GetStyleFontColor(sfHeaderSectionTextNormal);
    TDCCanvas on(dc);
    TCanvas* canvas = on.Canvas();
    canvas->Pen()->SetColor(c);
    canvas->Brush()->SetColor(c);
    Integer l = r.Left, t = r.Top;
    if (d.State == 0) {
        canvas->MoveTo(l + 4, t + 11);
        canvas->LineTo(l + 12, t + 11);
        canvas->LineTo(l + 8, t + 7);
        canvas->LineTo(l + 4, t + 11);
        // The fill spreads until it meets colour c, so the outline must be closed and in that same
        // colour. The start point must lie inside: y 9 is between the tip at 7 and the base at 11.
        canvas->FloodFill(l + 8, t + 9, c, fsBorder);
    } else if (d.State == 1) {
        canvas->MoveTo(l + 4, t + 7);
        canvas->LineTo(l + 12, t + 7);
        canvas->LineTo(l + 8, t + 11);
        canvas->LineTo(l + 4, t + 7);
        canvas->FloodFill(l + 8, t + 8, c, fsBorder);
    }
    return true;
}

bool TQxZelvorStyle::DrawText(HDC dc, const TThemedElementDetails& d, const String& text, TRect& r, Cardinal flags,
                              const TStyleTextOptions& options, Integer dpi) {
    (void)dpi;
    if (d.Element == teTextLabel && d.Part == 0 && options.TextColor != clWindowText) {
        SetTextColor(dc, ColorToRGB(options.TextColor));
        ::DrawText(dc, text, r, flags);
        return true;
    }
    // Measuring calls go to the base class, because the own caption route draws but does not hand
    // a size back.
    if (d.Element == teButton && d.Part == 1 && !text.empty() && (flags & DT_CENTER) && (flags & DT_WORDBREAK) &&
        !(flags & DT_CALCRECT))
        return DrawElementText(dc, d, text, r, flags, options.TextColor);
    if (d.Element == teMenu && d.Part == 0 && (d.State == 28 || d.State == 29) && !text.empty()) {
        if (flags & DT_CALCRECT) return TQxFriendlyCustomStyle::DrawText(dc, d, text, r, flags, options, 0);
        return DrawElementText(dc, d, text, r, flags, options.TextColor);
    }
    if (d.Element == teWindow) return DrawWindowCaptionText(dc, d, text, r, flags, options, dpi);
    if (d.Element == teToolBar && d.Part == 0 && d.State == 2 && text.find(u'&') != String::npos) {
        TStyleTextOptions o = options;
        TCanvas probe;
        probe.SetHandle(dc);
        // The text colour follows what is already painted under the rectangle's top left, so the
        // background must be drawn before the text. The probe borrows the caller's device context
        // for this one read and is detached straight after.
        TColor pixel = probe.Pixel(r.Left, r.Top);
        probe.SetHandle(nullptr);
        // A pixel that cannot be read leaves the colour asked for.
        if (pixel >= 0) {
            // Mean brightness from 0 to 255: a pixel of 120, 130, 140 gives 130, below the limit
            // of 140, and takes the normal text colour; 150, 150, 150 takes the selected one.
            double mean = (GetRValue(pixel) + GetGValue(pixel) + GetBValue(pixel)) / 3.0;
            o.TextColor = StyleServices()->GetStyleFontColor(mean < cToolButtonBrightness ? sfToolItemTextNormal
                                                                                          : sfToolItemTextSelected);
            // The colour chosen here is the one to write with.
            o.Flags |= 1u << stfTextColor;
        }
        return TQxFriendlyCustomStyle::DrawText(dc, d, text, r, flags, o, 0);
    }
    return TQxFriendlyCustomStyle::DrawText(dc, d, text, r, flags, options, 0);
}

bool TQxZelvorStyle::DrawElementText(HDC dc, const TThemedElementDetails& d, const String& text, const TRect& r,
                                     Cardinal flags, TColor textColor) {
    if (!IsSourceLoaded()) return false;
    TDCCanvas on(dc, true);
    TCanvas* canvas = on.Canvas();
    canvas->Font()->SetColor(textColor);
    if (d.Element == teButton && d.Part == 1) {
        DrawButtonCaption(canvas, MakeTextInfo(r, text, flags), u"default");
        return true;
    }
    if (d.Element == teMenu) {
        TSeLabelInfo label{TSeLabelDrawState::kldsNormal};
        TSeTextInfo t{r, text, TSeTextAlign2::ktxaTopLeft, {TSeTextStyle::ktxsSingleLine},
                      TSeTextOrientation::ktxoHorizontal};
        // Drawn wherever the rectangle starts, also at the origin.
        Source()->LabelDrawText(TSeLabelSubclass::klscLabel, canvas, label, t, u"default");
        return true;
    }
    return false;
}

void TQxZelvorStyle::DrawButtonCaption(TCanvas* canvas, const TSeTextInfo& text, const String& objectName) {
    // The name "default" stands for the style object "Button". When the style has no such object,
    // nothing is drawn.
    TSeStyleObject* o = Source()->StyleSource()->GetObjectByName(objectName == u"default" ? String(u"Button")
                                                                                          : objectName);
    if (!o) return;
    TSeTextInfo t = text;
    // The style object's own alignment replaces the one made from the caller's flags; an object
    // that is no text object leaves it as it was.
    if (auto* to = dynamic_cast<TSeTextObject*>(o)) t.Align = AlignOf(to->TextAlign());
    DrawAlignedText(canvas, t);
}

void DrawAlignedText(TCanvas* canvas, const TSeTextInfo& AText) {
    using A = TSeTextAlign2;
    using S = TSeTextStyle;
    Cardinal flags = 0;
    A align = AText.Align;
    // Right-to-left reading mirrors the left alignments and leaves centre and right ones alone:
    // middle left becomes middle right, which later gives column 2 and row 1.
    if (AText.Style.Contains(S::ktxsRTLReading)) {
        flags |= DT_RTLREADING;
        if (align == A::ktxaTopLeft) align = A::ktxaTopRight;
        else if (align == A::ktxaMiddleLeft) align = A::ktxaMiddleRight;
        else if (align == A::ktxaBottomLeft) align = A::ktxaBottomRight;
    }
    if (AText.Style.Contains(S::ktxsNoPrefix)) flags |= DT_NOPREFIX;
    if (AText.Style.Contains(S::ktxsWordBreak)) flags |= DT_WORDBREAK;
    if (AText.Style.Contains(S::ktxsSingleLine)) flags |= DT_SINGLELINE;
    if (AText.Style.Contains(S::ktxsEndEllipsis)) flags |= DT_END_ELLIPSIS;
    if (AText.Style.Contains(S::ktxsExpandTabs)) flags |= DT_EXPANDTABS;
    const TRect& r = AText.Rect;
    if (AText.Orientation != TSeTextOrientation::ktxoHorizontal) {
        bool top = AText.Orientation == TSeTextOrientation::ktxoVerticalTop;
        if (align == A::ktxaMiddleCenter) flags |= DT_CENTER;
        if (align == A::ktxaTopLeft) {
            DrawRotatedText(canvas, AText.Text, r, flags, top);
        } else if (align == A::ktxaMiddleCenter) {
            TRect m(r.Left, r.Top, r.Bottom, r.Right);
            ::DrawText(canvas->Handle(), AText.Text, m, flags | DT_CALCRECT);
            // The measured sides are swapped, as the text will stand upright: text 60 long and 14
            // high in a rectangle 20 wide and 100 high gets 14 by 60, moved 3 right and 20 down,
            // then 2 more pixels above and below.
            TRect dr(r.Left, r.Top, r.Left + m.Height(), r.Top + m.Width());
            dr.Offset((r.Width() - m.Height()) / 2, (r.Height() - m.Width()) / 2);
            dr.Inflate(0, 2);
            DrawRotatedText(canvas, AText.Text, dr, flags, top);
        }
        return;
    }
    Integer column = 0, row = 0; // 0 left/top, 1 centre/middle, 2 right/bottom
    switch (align) {
    case A::ktxaTopLeft: break;
    case A::ktxaMiddleLeft: row = 1; break;
    case A::ktxaBottomLeft: row = 2; break;
    case A::ktxaTopCenter: column = 1; break;
    case A::ktxaMiddleCenter: column = 1; row = 1; break;
    case A::ktxaBottomCenter: column = 1; row = 2; break;
    case A::ktxaTopRight: column = 2; break;
    case A::ktxaMiddleRight: column = 2; row = 1; break;
    case A::ktxaBottomRight: column = 2; row = 2; break;
    }
    if (column == 1) flags |= DT_CENTER;
    if (column == 2) flags |= DT_RIGHT;
    HDC dc = canvas->Handle();
    SetBkMode(dc, TRANSPARENT);
    if (align == A::ktxaTopLeft) {
        TRect q = r;
        ::DrawText(dc, AText.Text, q, flags);
        return;
    }
    TRect q = r;
    ::DrawText(dc, AText.Text, q, flags | DT_CALCRECT);
    // The measuring call set q to the size of the text block. In a rectangle of 100 by 40 a
    // centred block of 60 by 26 moves 20 right and 7 down, and the centre or right flag then
    // aligns the lines inside the block. A centred block larger than the rectangle gets a negative
    // offset and sticks out on both sides.
    Integer dx = column == 0 ? 0 : column == 1 ? (r.Width() - q.Width()) / 2 : r.Width() - q.Width();
    Integer dy = row == 0 ? 0 : row == 1 ? (r.Height() - q.Height()) / 2 : r.Height() - q.Height();
    q.Offset(dx, dy);
    ::DrawText(dc, AText.Text, q, flags);
}

bool TQxZelvorStyle::DrawWindowCaptionText(HDC dc, const TThemedElementDetails& d, const String& text,
                                           const TRect& r, Cardinal flags, const TStyleTextOptions& options,
                                           Integer dpi) {
    if (!IsSourceLoaded()) return false;
    TDCCanvas on(dc, true);
    TCanvas* canvas = on.Canvas();
    canvas->Font()->SetColor(options.TextColor);
    if (d.Element != teWindow) return false;
    TSeWindowSubclass w = d.Part == 78 ? TSeWindowSubclass::kwscToolWindow : TSeWindowSubclass::kwscStandard;
    TSeWindowDrawStates states;
    if (d.State == 1) states = TSeWindowDrawStates{TSeWindowDrawState::kwdsActive};
    TSeWindowInfo info = MakeWindowInfo(r, states, UnsetRect, TSeWindowButtons(), text, false);
    TRect t = Source()->WindowGetTitleRect(w, info, 0, u"default");
    // The title's bottom grows with the resolution above 96 dpi: 30 becomes 45 at 144 dpi. At 96
    // or less it is taken as the style gives it.
    if (dpi > 96) t.Bottom = MulDiv(t.Bottom, dpi, 96);
    // A tool window keeps the style's left edge unless that lies left of the rectangle; another
    // window starts at the rectangle's own edge.
    if (d.Part == 78) t.Left = std::max(t.Left, r.Left);
    else t.Left = r.Left;
    t.Right = r.Right;
    // A rectangle starting above zero, say at -8, pushes the title's top 8 pixels down while its
    // bottom stays.
    if (r.Top < 0) t.Top -= r.Top;
    Source()->WindowDrawText(w, canvas, info, t, (flags & DT_RTLREADING) != 0, 0, u"default");
    return true;
}

bool TQxZelvorStyle::GetElementContentRect(HDC dc, const TThemedElementDetails& d, const TRect& bounding,
                                           TRect& content) {
    bool answer = TQxFriendlyCustomStyle::GetElementContentRect(dc, d, bounding, content);
    // A content rectangle with neither width nor height would leave no room for text, so the whole
    // bounding rectangle is given and the answer is true whatever the base class said. A rectangle
    // empty in one direction alone is passed through.
    if (content.Right == content.Left && content.Bottom == content.Top) {
        content = bounding;
        return true;
    }
    return answer;
}
