/*
 * Builds a small style in memory, saves it to bytes, loads it back and checks what the loaded
 * style answers about details, drawing, colours, sizes, text, edges and control borders. The
 * Services fixture does this in SetUp, so its tests read values that have passed through the
 * stream format. Many expected values are the distinctive ones written by BuildServicesStyle, so
 * the two have to change together. The border test uses the plain StyleClasses fixture with a
 * style of its own, because it needs an edit frame and paints onto a real window.
 */
#include "StylePainting.h"
#include <cstring>

#include "platform/vcl/Forms.h"
#include "styles/uQVclCustomStyle.h"

namespace {

// What is left out matters as much as what is set: with no radio button and no mixed check box,
// the size test reaches its fallbacks. The colours all differ, so a wrong lookup shows up as a
// wrong value.
void BuildServicesStyle(TSeStyleSource& s) {
    AddStatePictures(s);
    s.SetSourceName(u"Služby");
    s.SetVersion(u"2.1");
    s.SetAuthor(u"Kelvara");
    StateButton(TopObject(s, u"Button"), u"Face");
    auto* check = TopObject(s, u"Checkbox");
    // The 13 given here does not show up in the reported size: the size test expects 8 x 8 at 96
    // dpi.
    StateButton(check, u"Checked", 13);
    StateButton(check, u"Unchecked", 13);
    auto* scroll = TopObject(s, u"ScrollBar");
    StateButton(scroll, u"LeftButton");
    auto* status = TopObject(s, u"StatusBar");
    StateButton(status, u"Panel");
    StateButton(TopObject(s, u"Header"), u"Frame");
    auto* tabs = TopObject(s, u"Tabs");
    StateButton(tabs, u"Tab");
    s.Colors()->SetColor(ktcButton, 0x00112233);
    s.Colors()->SetColor(ktcPanel, 0x00445566);
    s.SysColors()->SetColor(clBtnFace, 0x00C0FFEE);
    // The fonts are read back under other names: this one through sfTextLabelHot, and
    // ktfButtonTextFocused as the text colour of push-button state 6.
    s.Fonts()->GetFont(ktfStaticTextHot)->SetColor(0x00ABCDEF);
    s.Fonts()->GetFont(ktfCheckBoxTextHot)->SetColor(0x00010101);
    s.Fonts()->GetFont(ktfCheckBoxTextPressed)->SetColor(0x00020202);
    s.Fonts()->GetFont(ktfButtonTextFocused)->SetColor(0x00030303);
}

// Builds the style anew on each call, so a test can overwrite the header in its own bytes without
// touching the style the fixture loaded.
TBytes ServicesStyleFile() {
    TSeStyleSource s;
    BuildServicesStyle(s);
    TBytesStream out;
    s.SaveToStream(&out);
    return out.Bytes();
}

struct Services : StyleClasses {
    std::unique_ptr<TQVclCustomStyle> Style;
    void SetUp() override {
        StyleClasses::SetUp();
        TBytesStream in(ServicesStyleFile());
        Style.reset(TQVclCustomStyle::LoadFromStream(&in));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can
        // dereference Style without checking it.
        ASSERT_NE(Style, nullptr);
    }
};

} // namespace

// Checks how a detail enumerator maps to the element, part and state that the drawing, colour and
// size calls take. A shared prefix does not mean a shared element: tsArrowBtnLeftPressed belongs
// to teScrollBar, tsDownHorzDisabled to teSpin and tsGripperPane to teStatus.
TEST_F(Services, ElementDetailsOfControlDetails) {
    TQVclCustomStyle& s = *Style;
    // State numbers depend on the part: hot is 1 for a push button but 11 for a mixed check box,
    // and a pressed left scroll arrow is 211. Some enumerators, such as tbCommandLinkHot, give
    // part 0 and state 0.
    struct { TThemedElementDetails Got, Want; } cases[] = {
        {s.GetElementDetails(tbPushButtonHot), {teButton, 1, 1}},
        {s.GetElementDetails(tbPushButtonDefaultedAnimating), {teButton, 1, 6}},
        {s.GetElementDetails(tbRadioButtonUncheckedPressed), {teButton, 2, 7}},
        {s.GetElementDetails(tbRadioButtonCheckedDisabled), {teButton, 2, 3}},
        {s.GetElementDetails(tbCheckBoxMixedHot), {teButton, 3, 11}},
        {s.GetElementDetails(tbCheckBoxImplicitHot), {teButton, 3, 3}},
        {s.GetElementDetails(tbCheckBoxExcludedNormal), {teButton, 3, 8}},
        {s.GetElementDetails(tbGroupBoxDisabled), {teButton, 4, 1}},
        {s.GetElementDetails(tbCommandLinkGlyphDefaulted), {teButton, 218, 7}},
        {s.GetElementDetails(tbCommandLinkHot), {teButton, 0, 0}},
        {s.GetElementDetails(tcDropDownButtonLeftDisabled), {teComboBox, 5, 4}},
        {s.GetElementDetails(tcBorderFocused), {teComboBox, 219, 1}},
        {s.GetElementDetails(tcCueBannerPressed), {teComboBox, 219, 0}},
        {s.GetElementDetails(tcTransparentBackgroundHot), {teComboBox, 0, 0}},
        {s.GetElementDetails(teEditTextFocused), {teEdit, 11, 2}},
        {s.GetElementDetails(teEditCaret), {teEdit, 12, 0}},
        {s.GetElementDetails(teEditBorderNoScrollDisabled), {teEdit, 219, 0}},
        {s.GetElementDetails(thHeaderItemRightHot), {teHeader, 15, 4}},
        {s.GetElementDetails(thHeaderSortArrowSortedDown), {teHeader, 16, 1}},
        {s.GetElementDetails(tpChunkVert), {teProgress, 52, 0}},
        {s.GetElementDetails(trChevronVertPressed), {teRebar, 21, 1}},
        {s.GetElementDetails(tsArrowBtnLeftPressed), {teScrollBar, 29, 211}},
        {s.GetElementDetails(tsThumbBtnVertHot), {teScrollBar, 31, 2}},
        {s.GetElementDetails(tsUpperTrackVertPressed), {teScrollBar, 35, 1}},
        {s.GetElementDetails(tsGripperHorzHover), {teScrollBar, 0, 0}},
        {s.GetElementDetails(tsSizeBoxLeftAlign), {teScrollBar, 38, 1}},
        {s.GetElementDetails(tsDownHorzDisabled), {teSpin, 28, 3}},
        {s.GetElementDetails(tsGripperPane), {teStatus, 23, 0}},
        {s.GetElementDetails(ttTopTabItemSelected), {teTab, 43, 3}},
        {s.GetElementDetails(ttTabItemLeftEdgeDisabled), {teTab, 40, 2}},
        {s.GetElementDetails(ttPane), {teTab, 47, 42}},
        {s.GetElementDetails(ttbThumbRightFocused), {teTrackBar, 60, 3}},
        {s.GetElementDetails(ttbThumbTicsVert), {teTrackBar, 62, 0}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // The table does not keep the enumerator's name, so the message carries the row index,
        // counted from 0.
        EXPECT_EQ(cases[i].Got.Element, cases[i].Want.Element) << i;
        EXPECT_EQ(cases[i].Got.Part, cases[i].Want.Part) << i;
        EXPECT_EQ(cases[i].Got.State, cases[i].Want.State) << i;
    }
}

// Answer and pixel are checked separately because neither implies the other: the teHeader row
// paints but answers false, while the teRebar row answers true and leaves the sampled pixel white.
TEST_F(Services, DrawingAnswersAndPixels) {
    TQVclCustomStyle& s = *Style;
    struct { TThemedElementDetails D; bool Answer; uint32_t Pixel; } cases[] = {
        {s.GetElementDetails(tbPushButtonPressed), true, cPressed},
        {s.GetElementDetails(tsArrowBtnLeftPressed), true, cPressed},
        {{teStatus, 22, 0}, true, cNormal},
        {{teHeader, 0, 0}, false, cNormal}, // drawn, yet answered false
        {{teRebar, 20, 0}, true, 0xFFFFFF},
        {{teProgress, 53, 0}, false, 0xFFFFFF},
        {s.GetElementDetails(ttTabItemHot), true, cHot},
        {{teClock, 1, 1}, false, 0xFFFFFF},
    };
    for (auto& c : cases) {
        // A fresh white bitmap for each row keeps the paint of an earlier row from passing as this
        // one's.
        auto b = White();
        EXPECT_EQ(s.DrawElement(b->Canvas()->Handle(), c.D, TRect(0, 0, 20, 20), nullptr, 96), c.Answer)
            << int(c.D.Element) << "/" << c.D.Part;
        EXPECT_EQ(Rgb(*b, 10, 10), c.Pixel) << int(c.D.Element) << "/" << c.D.Part;
    }
    // Nothing is drawn or answered before a style is loaded.
    TQVclCustomStyle empty;
    auto b = White();
    EXPECT_FALSE(empty.DrawElement(b->Canvas()->Handle(), {teButton, 1, 0}, TRect(0, 0, 20, 20), nullptr, 96));
    EXPECT_FALSE(empty.ThemesAvailable());
    // 7 is a marker: a refused query must leave the caller's colour as it was.
    TColor c = 7;
    EXPECT_FALSE(empty.GetElementColor({teButton, 1, 0}, ecTextColor, c));
    EXPECT_EQ(c, 7);
    EXPECT_TRUE(s.ThemesAvailable());
    EXPECT_EQ(s.GetName(), u"Služby");
}

// Lookups miss in different ways: an unknown style colour or font yields clNone, while clRed,
// which is no system colour, comes back unchanged.
TEST_F(Services, ColoursOfTheStyle) {
    TQVclCustomStyle& s = *Style;
    EXPECT_EQ(s.GetStyleColor(scButtonNormal), TColor(0x00112233));
    EXPECT_EQ(s.GetStyleColor(scPanel), TColor(0x00445566));
    EXPECT_EQ(s.GetStyleColor(TStyleColor(200)), clNone);
    EXPECT_EQ(s.GetStyleFontColor(sfTextLabelHot), TColor(0x00ABCDEF));
    EXPECT_EQ(s.GetStyleFontColor(sfCheckBoxTextHot), TColor(0x00010101));
    EXPECT_EQ(s.GetStyleFontColor(TStyleFont(sfWindowTextNormal + 1)), clNone);
    EXPECT_EQ(s.GetSystemColor(clRed), clRed);
    EXPECT_EQ(s.GetSystemColor(clBtnFace), TColor(0x00C0FFEE));
    EXPECT_EQ(s.ColorToRGB(clBtnFace), TColor(0x00C0FFEE));
    // A system colour the style does not resolve (not one of its 23): the platform's colour, not black.
    const TColor hotLight = TColor(0xFF00001A);
    // The low byte of hotLight, 0x1A, is 26, the platform index changed here. The old value is
    // kept because the change would otherwise carry over into later tests.
    const TColor keep = GetSysColor(26);
    SetSysColor(26, 0x00CC6600);
    // This is the precondition for the next check: only when the style's table gives clNone does
    // ColorToRGB have to turn to platform entry 26.
    EXPECT_EQ(s.Source()->SysColors()->GetColor(hotLight), clNone);
    EXPECT_EQ(s.ColorToRGB(hotLight), TColor(0x00CC6600));
    // The checks above are EXPECT, not ASSERT, so a mismatch does not return early and this
    // restore still runs.
    SetSysColor(26, keep);
    // Text colours: answered true only where a colour was written.
    struct { TThemedElementDetails D; TElementColor Kind; bool Answer; TColor Colour; } cases[] = {
        {{teButton, 3, 6}, ecTextColor, true, 0x00010101},   // unchecked hot
        {{teButton, 3, 12}, ecTextColor, true, 0x00020202},  // mixed pressed
        {{teButton, 1, 6}, ecTextColor, true, 0x00030303},   // default: the focused font
        {{teButton, 1, 4}, ecTextColor, false, 7},           // no font for this state
        {{teButton, 3, 4}, ecTextColor, false, 7},
        {{teButton, 1, 0}, ecFillColor, false, 7},
        {{teHeader, 15, 0}, ecTextColor, false, 7},
        {{teClock, 1, 0}, ecTextColor, false, 7},
    };
    for (auto& c : cases) {
        // Check-box state 6 must replace the 7 with 0x00010101; push-button state 4 is refused and
        // must leave it.
        TColor got = 7;
        EXPECT_EQ(s.GetElementColor(c.D, c.Kind, got), c.Answer) << int(c.D.Element) << "/" << c.D.State;
        EXPECT_EQ(got, c.Colour) << int(c.D.Element) << "/" << c.D.State;
    }
}

TEST_F(Services, CheckSizesScaledOnceStreamsAndValidity) {
    TQVclCustomStyle& s = *Style;
    TSize size;
    // The pictures are 8 x 8 (the link's rectangle), whatever the part's bounds.
    EXPECT_TRUE(s.GetElementSize(nullptr, {teButton, 3, 0}, nullptr, size, 96));
    EXPECT_EQ(size, (TSize{8, 8}));
    // 192 dpi is twice 96, so 8 becomes 16. Scaling twice would give 32 here, and 52 instead of 26
    // for the radio button below.
    EXPECT_TRUE(s.GetElementSize(nullptr, {teButton, 3, 0}, nullptr, size, 192));
    EXPECT_EQ(size, (TSize{16, 16}));
    // A state without a part falls back to the checked picture, scaled once.
    EXPECT_TRUE(s.GetElementSize(nullptr, {teButton, 3, 12}, nullptr, size, 192));
    EXPECT_EQ(size, (TSize{16, 16}));
    // No radio button in the style: 13 x 13, scaled once.
    EXPECT_TRUE(s.GetElementSize(nullptr, {teButton, 2, 0}, nullptr, size, 192));
    EXPECT_EQ(size, (TSize{26, 26}));
    EXPECT_FALSE(s.GetElementSize(nullptr, {teButton, 1, 0}, nullptr, size, 96));
    // The call before left 26 x 26 in size, so this shows that a refused size query clears its
    // result, unlike GetElementColor.
    EXPECT_EQ(size, (TSize{0, 0}));
    TRect content;
    EXPECT_TRUE(s.GetElementContentRect(nullptr, {teButton, 7, 0}, TRect(1, 2, 3, 4), content));
    EXPECT_EQ(content, TRect(1, 2, 3, 4));
    EXPECT_FALSE(s.GetElementContentRect(nullptr, {teEdit, 11, 0}, TRect(1, 2, 3, 4), content));
    EXPECT_TRUE(s.HasTransparentParts({teScrollBar, 0, 0}));
    EXPECT_FALSE(s.HasTransparentParts({teEdit, 0, 0}));
    // Validity and the header texts.
    TBytes file = ServicesStyleFile();
    TBytesStream in(file);
    TStyleInfo info;
    EXPECT_TRUE(TQVclCustomStyle::IsValidStyle(&in, &info));
    EXPECT_EQ(info.Name, u"Služby");
    EXPECT_EQ(info.Version, u"2.1");
    EXPECT_EQ(info.Author, u"Kelvara");
    TBytes old = file;
    // Replaces exactly the 13 header characters, without a terminating zero, so the rest of the
    // file stays as saved and only the version text differs.
    std::memcpy(old.data(), "VCL_STYLE 1.0", 13);
    TBytesStream oldIn(old);
    EXPECT_TRUE(TQVclCustomStyle::IsValidStyle(&oldIn));
    std::memcpy(old.data(), "VCL_STYLE 3.0", 13);
    TBytesStream badIn(old);
    TStyleInfo untouched;
    EXPECT_FALSE(TQVclCustomStyle::IsValidStyle(&badIn, &untouched));
    EXPECT_EQ(untouched.Name, u"");
    // Five bytes are shorter than the 13-character header; loading must then give null.
    TBytesStream junk(TBytes(5, 0));
    EXPECT_EQ(TQVclCustomStyle::LoadFromStream(&junk), nullptr);
    TBytesStream out;
    s.SaveToStream(&out);
    // A new stream starts at the beginning, whereas out stands at its end after the save.
    TBytesStream again(out.Bytes());
    std::unique_ptr<TQVclCustomStyle> copy(TQVclCustomStyle::LoadFromStream(&again));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetStyleColor(scPanel), TColor(0x00445566));
}

// Text is written in the font selected into the caller's context, not in the canvas's default font.
TEST_F(Services, TextInTheContextsOwnFont) {
    // Draws at the given font height and returns the height of the ink. The H reaches up and the g
    // goes below the baseline, so the ink spans most of the font's height.
    auto inkHeight = [&](Integer fontHeight) {
        auto b = White(200, 80);
        b->Canvas()->Font()->SetHeight(fontHeight);
        HDC dc = b->Canvas()->Handle(); // selects the font into the context
        TRect r(0, 0, 200, 80);
        TStyleTextOptions o;
        o.TextColor = clBlack;
        EXPECT_TRUE(Style->DrawText(dc, Style->GetElementDetails(tbPushButtonNormal), u"Hg", r, DT_LEFT | DT_TOP, o, 0));
        return InkBoxOf(*b).Height();
    };
    // The heights differ by a factor of four; asking for more than two leaves room for rounding,
    // yet fails if both texts come out in one default font.
    Integer small = inkHeight(-10), large = inkHeight(-40);
    EXPECT_GT(small, 0);
    EXPECT_GT(large, 2 * small);
}

// Edges in the style's own colours; the content rectangle gets what the edges leave.
TEST_F(Services, EdgesMarginsAndTextExtent) {
    auto b = White(20, 20);
    TRect content;
    EXPECT_TRUE(Style->DrawEdge(b->Canvas()->Handle(), Style->GetElementDetails(tbPushButtonNormal),
                                TRect(2, 2, 12, 12), EDGE_SUNKEN, BF_RECT, &content));
    // A sunken edge is two rings of one pixel, so the rectangle from 2 to 12 leaves 4 to 10.
    EXPECT_EQ(content, TRect(4, 4, 10, 10));
    EXPECT_EQ(Rgb(*b, 2, 5), uint32_t(Style->ColorToRGB(clBtnShadow)) & 0xFFFFFF);
    EXPECT_EQ(Rgb(*b, 3, 5), uint32_t(Style->ColorToRGB(cl3DDkShadow)) & 0xFFFFFF);
    // The right bound 12 is exclusive, so column 11 is the outer ring on the right, highlighted
    // where the left side is in shadow.
    EXPECT_EQ(Rgb(*b, 11, 5), uint32_t(Style->ColorToRGB(clBtnHighlight)) & 0xFFFFFF);
    EXPECT_EQ(Rgb(*b, 6, 6), 0xFFFFFFu); // the inside is left alone
    EXPECT_EQ(Rgb(*b, 1, 1), 0xFFFFFFu);
    // Only the top edge; no content rectangle wanted.
    auto t = White(20, 20);
    // BDR_RAISEDOUTER is a single ring and BF_TOP limits it to row 0, so the left column stays
    // white at row 5.
    EXPECT_TRUE(Style->DrawEdge(t->Canvas()->Handle(), {teButton, 1, 0}, TRect(0, 0, 10, 10), BDR_RAISEDOUTER,
                                BF_TOP, nullptr));
    EXPECT_EQ(Rgb(*t, 5, 0), uint32_t(Style->ColorToRGB(cl3DLight)) & 0xFFFFFF);
    EXPECT_EQ(Rgb(*t, 0, 5), 0xFFFFFFu);

    // The non-zero start values show that the margins are reset even though the call answers
    // false.
    TElementMargins m{1, 2, 3, 4};
    TRect r(0, 0, 10, 10);
    EXPECT_FALSE(Style->GetElementMargins(nullptr, {teButton, 1, 0}, &r, emContent, m, 96));
    EXPECT_EQ(m, TElementMargins());
    TRect extent(9, 9, 9, 9);
    // Despite answering false, the call fills extent: with the bounds if given, with an empty
    // rectangle if they are null.
    EXPECT_FALSE(Style->GetTextExtent(nullptr, {teButton, 1, 0}, u"x", 0, &r, extent));
    EXPECT_EQ(extent, r);
    EXPECT_FALSE(Style->GetTextExtent(nullptr, {teButton, 1, 0}, u"x", 0, nullptr, extent));
    EXPECT_EQ(extent, TRect(0, 0, 0, 0));
}

namespace {
// A windowed control with the border, edge and scroll-bar styles a case asks for.
struct TFramed : TWinControl {
    // These take effect only when the window is created, so they must be set before the first call
    // to Handle().
    Cardinal Style = 0, ExStyle = 0;
    explicit TFramed(TComponent* owner) : TWinControl(owner) {}
    void CreateParams(TCreateParams& params) override {
        // The base class fills the parameters first; adding the bits afterwards keeps what it set.
        TWinControl::CreateParams(params);
        params.Style |= Style;
        params.ExStyle |= ExStyle;
    }
};
} // namespace

// The border of a bordered control in the style's colours: a client edge is the style's edit frame, a plain
// border the style's window-frame colour; the box between two scroll bars takes the style's button face.
TEST_F(StyleClasses, BordersAndTheScrollBarCornerInTheStylesColours) {
    TQVclCustomStyle services;
    {
        TSeStyleSource s;
        AddStatePictures(s);
        StateButton(TopObject(s, u"Edit"), u"Frame");
        s.SysColors()->SetColor(clWindowFrame, 0x00112233);
        s.SysColors()->SetColor(clBtnFace, 0x00445566);
        TBytesStream out;
        s.SaveToStream(&out);
        TBytesStream in(out.Bytes());
        ASSERT_TRUE(services.Source()->LoadFromStream(&in));
    }
    const uint32_t frame = 0x112233, face = 0x445566, white = 0xFFFFFF;
    const Integer bars = GetSystemMetrics(SM_CXVSCROLL);
    // Samples are taken at (xy, xy), so the corner box must be square for one coordinate to serve
    // both axes.
    ASSERT_EQ(bars, GetSystemMetrics(SM_CYHSCROLL));
    // Pixels along the diagonal of a 60 x 60 window: the outer ring, the next one, the third one, one inside
    // the corner box and the middle.
    struct { Cardinal Style, ExStyle; uint32_t Ring0, Ring1, Ring2, Corner, Middle; } cases[] = {
        {WS_BORDER, 0, frame, white, white, white, white},
        {0, WS_EX_CLIENTEDGE, cNormal, cNormal, white, white, white},
        {WS_BORDER | WS_HSCROLL | WS_VSCROLL, 0, frame, face, face, face, white},
        {WS_HSCROLL | WS_VSCROLL, 0, face, face, face, face, white},
        {WS_HSCROLL, 0, white, white, white, white, white},
    };
    TForm form;
    form.SetBounds(0, 0, 200, 200);
    for (auto& c : cases) {
        auto* control = new TFramed(&form);
        control->Style = c.Style;
        control->ExStyle = c.ExStyle;
        control->SetParent(&form);
        control->SetBounds(10, 10, 60, 60);
        // Handle() creates the window and so runs CreateParams; the styles and the parent have to
        // be in place by now.
        HWND wnd = control->Handle();
        // The window context covers the border and scroll bars as well as the client area, so the
        // white fill below wipes them and other colours found later come from PaintBorder.
        HDC dc = GetWindowDC(wnd);
        {
            TCanvas canvas;
            canvas.SetHandle(dc);
            canvas.Brush()->SetColor(clWhite);
            canvas.FillRect(TRect(0, 0, 60, 60));
            // Detaches the context before the canvas is destroyed, since it came from GetWindowDC
            // and is given back by ReleaseDC.
            canvas.SetHandle(nullptr);
        }
        ReleaseDC(wnd, dc);
        services.PaintBorder(control, true);
        dc = GetWindowDC(wnd);
        auto at = [&](Integer xy) { return uint32_t(GetPixel(dc, xy, xy)) & 0xFFFFFF; };
        // With bars 17 wide this is 44, inside the corner box, which starts at 43 without a border
        // and at 42 with a one-pixel border.
        const Integer inCorner = 60 - bars + 1;
        // Sampling runs inwards from the lower right, 59 being the outermost ring. With a border
        // and both bars, 59 has the frame colour and 58 is already the box's face; a single bar
        // makes no box, so white stays.
        EXPECT_EQ(at(59), c.Ring0) << c.Style << "/" << c.ExStyle;
        EXPECT_EQ(at(58), c.Ring1) << c.Style << "/" << c.ExStyle;
        EXPECT_EQ(at(57), c.Ring2) << c.Style << "/" << c.ExStyle;
        EXPECT_EQ(at(inCorner), c.Corner) << c.Style << "/" << c.ExStyle;
        EXPECT_EQ(at(30), c.Middle) << c.Style << "/" << c.ExStyle;
        ReleaseDC(wnd, dc);
        // The form owns the control, but the destructor takes it off the form's list, so it is not
        // freed twice and the next case gets the same spot to itself.
        delete control;
    }
}
