/*
 * Checks how a style paints, measures and answers queries for buttons, check boxes, hints, panels,
 * group boxes, edits and memos. A small style is built in memory, saved to a stream and loaded
 * into a fresh TSeStyle, so the tests see what survives the file format. Drawing goes onto a white
 * bitmap whose pixels are then probed: the state pictures are flat colours, so one pixel tells
 * which state was chosen, and white means nothing was painted there.
 */
#include "StylePainting.h"
#include "styles/uSeStyle.h"

namespace {

// The object is handed to the source and not freed here; the returned pointer is for hanging child
// parts on it.
TSeStyleObject* Top(TSeStyleSource& s, const String& name) {
    auto* o = new TSeStyleObject();
    o->SetName(name);
    o->SetBoundsRect(TRect(0, 0, 40, 40));
    s.Add(o);
    return o;
}

// What is left out matters as much as what is built: there is no "LeftButton", no "RadioButton",
// and "SpinButton" has no children. Tests below expect blank drawing, false answers or fallback
// sizes because of these gaps, so adding such a part changes their results.
void BuildControlsStyle(TSeStyleSource& s, bool withComboBox) {
    s.Bitmaps()->Add(SolidBitmap(u"normal", 8, 8, Opaque(cNormal)));
    s.Bitmaps()->Add(SolidBitmap(u"hot", 8, 8, Opaque(cHot)));
    s.Bitmaps()->Add(SolidBitmap(u"pressed", 8, 8, Opaque(cPressed)));
    s.Bitmaps()->Add(SolidBitmap(u"focused", 8, 8, Opaque(cFocused)));
    s.Bitmaps()->Add(SolidBitmap(u"disabled", 8, 8, Opaque(cDisabled)));
    StateButton(Top(s, u"Button"), u"Face");
    auto* scroll = Top(s, u"ScrollBar");
    // The arrows hang one level deeper than other parts, as ScrollBar\Face\TopButton, because
    // "Face" is a plain object between the bar and its buttons.
    auto* face = new TSeStyleObject(scroll);
    face->SetName(u"Face");
    StateButton(face, u"TopButton");
    StateButton(face, u"BottomButton");
    Top(s, u"SpinButton");
    auto* check = Top(s, u"Checkbox");
    StateButton(check, u"Checked", 13);
    StateButton(check, u"Unchecked", 13);
    StateButton(check, u"Mixed", 13);
    auto* container = Top(s, u"Container");
    auto* panel = StateButton(container, u"Panel");
    // Left and right differ so that swapping them would show: a 40x40 panel must give the client
    // area (1, 2, 37, 38), where 37 is 40 - 3 and 38 is 40 - 2.
    panel->SetMarginLeft(1);
    panel->SetMarginTop(2);
    panel->SetMarginRight(3);
    panel->SetMarginBottom(2);
    StateButton(Top(s, u"GroupBox"), u"Frame");
    auto* edit = Top(s, u"Edit");
    StateButton(edit, u"Frame");
    StateButton(edit, u"Button");
    if (withComboBox) StateButton(Top(s, u"ComboBox"), u"Button");
}

// The source dies on return, so the style has to live on what it read. Reading uses a second
// stream over the saved bytes, which starts at position 0, while the first one stands at its end
// after saving.
bool LoadControlsStyle(TSeStyle& style, bool withComboBox = true) {
    TSeStyleSource s;
    BuildControlsStyle(s, withComboBox);
    TBytesStream out;
    s.SaveToStream(&out);
    TBytesStream in(out.Bytes());
    return style.LoadFromStream(&in);
}

} // namespace

using StyleControls = StyleClasses;

TEST_F(StyleControls, ButtonFacesByDrawState) {
    TSeStyle style;
    ASSERT_TRUE(LoadControlsStyle(style));
    using D = TSeButtonDrawState;
    // Twelve states share five pictures. Hot wins over focused and default, plain default looks
    // focused, and checked looks pressed; checked combined with disabled, hot or focused falls
    // back to normal.
    struct { D State; uint32_t Pixel; } cases[] = {
        {D::kbdsNormal, cNormal},       {D::kbdsHot, cHot},          {D::kbdsPressed, cPressed},
        {D::kbdsDisabled, cDisabled},   {D::kbdsFocused, cFocused},  {D::kbdsFocusedHot, cHot},
        {D::kbdsDefault, cFocused},     {D::kbdsDefaultHot, cHot},   {D::kbdsChecked, cPressed},
        {D::kbdsCheckedDisabled, cNormal}, {D::kbdsCheckedHot, cNormal}, {D::kbdsCheckedFocused, cNormal}};
    TSeStyleObject* face = style.StyleSource()->GetObjectByName(u"Button\\Face");
    for (auto& c : cases) {
        auto b = White();
        // The target covers x 10..30 and y 10..20, so (20, 15) is its centre and (5, 5) lies
        // outside. The 8x8 face is stretched for the draw and is shared by later draws, hence the
        // check that its own bounds come back.
        style.ButtonDraw(TSeButtonSubclass::kbscButton, b->Canvas(), {TRect(10, 10, 30, 20), c.State}, 0, u"default");
        EXPECT_EQ(Rgb(*b, 20, 15), c.Pixel) << int(c.State);
        EXPECT_EQ(Rgb(*b, 5, 5), 0xFFFFFFu);
        EXPECT_EQ(face->BoundsRect(), TRect(0, 0, 8, 8)) << "bounds restored";
    }
    // Spin buttons draw with the scroll bar's arrows; their defined test asks about "SpinButton".
    auto b = White();
    style.ButtonDraw(TSeButtonSubclass::kbscSpinDown, b->Canvas(), {TRect(0, 0, 10, 10), D::kbdsHot}, 0, u"default");
    EXPECT_EQ(Rgb(*b, 5, 5), cHot);
    auto l = White();
    style.ButtonDraw(TSeButtonSubclass::kbscSpinLeft, l->Canvas(), {TRect(0, 0, 10, 10), D::kbdsHot}, 0, u"default");
    EXPECT_EQ(Rgb(*l, 5, 5), 0xFFFFFFu); // no "LeftButton"
    EXPECT_TRUE(style.IsButtonDefined(TSeButtonSubclass::kbscSpinDown, u"default"));
    EXPECT_FALSE(style.IsButtonDefined(TSeButtonSubclass::kbscSpinLeft, u"default"));
    // An explicit name replaces the default lookup: "Checkbox" has no arrows, yet the answer is
    // true because the object exists.
    EXPECT_TRUE(style.IsButtonDefined(TSeButtonSubclass::kbscSpinLeft, u"Checkbox"));
    EXPECT_FALSE(style.IsButtonDefined(TSeButtonSubclass::kbscDropDown, u"Nothing"));
    EXPECT_TRUE(style.IsButtonTransparent(TSeButtonSubclass::kbscButton, u"default"));
    EXPECT_FALSE(style.IsButtonTransparent(TSeButtonSubclass::kbscSpinUp, u"default")); // no "Face" in SpinButton
}

TEST_F(StyleControls, ChecksSizedOnceAndCentred) {
    TSeStyle style;
    // Before loading, the base size of 13 is scaled from 96 dpi: 13 * 144 / 96 = 19.5, rounded to
    // 20. After loading, 120 dpi gives 16.25, so 16, and 192 gives 26; scaling twice would give
    // 52.
    EXPECT_EQ(style.CheckGetSize(TSeCheckSubclass::kcscCheckBox, 144, u"default"), TPoint(20, 20));
    ASSERT_TRUE(LoadControlsStyle(style));
    EXPECT_EQ(style.CheckGetSize(TSeCheckSubclass::kcscCheckBox, 96, u"default"), TPoint(13, 13));
    EXPECT_EQ(style.CheckGetSize(TSeCheckSubclass::kcscCheckBox, 120, u"default"), TPoint(16, 16));
    EXPECT_EQ(style.CheckGetSize(TSeCheckSubclass::kcscCheckBox, 192, u"default"), TPoint(26, 26));
    // No "RadioButton": the base size, scaled once as well.
    EXPECT_EQ(style.CheckGetSize(TSeCheckSubclass::kcscRadioButton, 192, u"default"), TPoint(26, 26));
    EXPECT_TRUE(style.IsCheckDefined(TSeCheckSubclass::kcscCheckBox, u"default"));
    EXPECT_FALSE(style.IsCheckDefined(TSeCheckSubclass::kcscRadioButton, u"default"));
    using D = TSeCheckDrawState;
    struct { D State; const char16_t* Part; uint32_t Pixel; } cases[] = {
        {D::kcdsCheckedNormal, u"Checked", cNormal},      {D::kcdsCheckedHot, u"Checked", cHot},
        {D::kcdsUncheckedPressed, u"Unchecked", cPressed}, {D::kcdsMixedDisabled, u"Mixed", cDisabled}};
    for (auto& c : cases) {
        auto b = White();
        // Centring 13x13 in 40x20 puts the left edge at (40 - 13) / 2 = 13 and the top at (20 -
        // 13) / 2 = 3. Unlike a button face, the part stays moved, so the second "Checked" case
        // starts from shifted bounds and must still land in the same place.
        style.CheckDraw(TSeCheckSubclass::kcscCheckBox, b->Canvas(), {TRect(0, 0, 40, 20), c.State}, 0, u"default");
        EXPECT_EQ(Rgb(*b, 20, 10), c.Pixel) << int(c.State);
        EXPECT_EQ(Rgb(*b, 2, 10), 0xFFFFFFu) << int(c.State);
        // The part keeps the centred bounds it drew at.
        TSeStyleObject* part = style.StyleSource()->GetObjectByName(String(u"Checkbox\\") + c.Part);
        EXPECT_EQ(part->BoundsRect(), TRect(13, 3, 26, 16)) << int(c.State);
    }
}

TEST_F(StyleControls, HintPanelGroupEditAndMemo) {
    TSeStyle style;
    // No style is loaded yet, so this is the built-in hint: a grey border around the system's info
    // colour.
    auto hint = White(20, 10);
    style.HintDraw({}, hint->Canvas(), {TRect(0, 0, 20, 10)}, u"default");
    EXPECT_EQ(Rgb(*hint, 0, 0), 0x808080u);
    TColor info = ColorToRGB(clInfoBk);
    // TColor keeps red in its low byte while the probe returns red in the high one, so the
    // channels are reassembled before comparing.
    EXPECT_EQ(Rgb(*hint, 10, 5), (uint32_t(GetRValue(info)) << 16) | (uint32_t(GetGValue(info)) << 8) | GetBValue(info));
    EXPECT_EQ(style.HintGetClientRect({}, nullptr, {TRect(0, 0, 20, 10)}, u"default"), TRect(2, 1, 18, 9));
    ASSERT_TRUE(LoadControlsStyle(style));
    EXPECT_TRUE(style.IsLabelDefined({}, u"default"));
    EXPECT_FALSE(style.IsHintDefined({}, u"default"));
    // Panels: a name that is no object draws nothing, although "Container" exists.
    auto p = White();
    style.PanelDraw(TSePanelSubclass::kpscPanel, p->Canvas(), {TRect(0, 0, 40, 40)}, u"Nothing");
    EXPECT_EQ(Rgb(*p, 20, 20), 0xFFFFFFu);
    style.PanelDraw(TSePanelSubclass::kpscPanel, p->Canvas(), {TRect(0, 0, 40, 40)}, u"default");
    EXPECT_EQ(Rgb(*p, 20, 20), cNormal);
    EXPECT_EQ(style.PanelGetClientRect(TSePanelSubclass::kpscPanel, {TRect(0, 0, 40, 40)}, u"default"),
              TRect(1, 2, 37, 38));
    EXPECT_FALSE(style.IsPanelDefined(TSePanelSubclass::kpscHeader, u"default"));
    EXPECT_TRUE(style.IsPanelDefined(TSePanelSubclass::kpscHeader, u"Edit"));
    // A group frame never paints over its caption area.
    auto g = White();
    // Pure green has the same value in either byte order, so it needs no conversion when compared
    // below.
    g->Canvas()->Brush()->SetColor(0x00FF00);
    g->Canvas()->FillRect(TRect(5, 0, 25, 8));
    style.GroupDraw(TSeGroupSubclass::kgscGroupBox, g->Canvas(), {TRect(0, 0, 40, 40), TRect(5, 0, 25, 8), {}},
                    u"default");
    for (Integer y = 0; y < 8; ++y)
        for (Integer x = 5; x < 25; ++x) ASSERT_EQ(Rgb(*g, x, y), 0x00FF00u) << x << "," << y;
    // This point is level with the caption but to its right, so just the caption rectangle is
    // spared, not the whole top strip.
    EXPECT_EQ(Rgb(*g, 30, 4), cNormal);
    EXPECT_EQ(Rgb(*g, 20, 20), cNormal);
    // Edits and memos use the edit's frame.
    auto e = White();
    // Focus does not change an edit's frame, although a focused picture exists; the memo below
    // does follow its disabled state. It is drawn in the lower half of the same bitmap, clear of
    // the edit.
    style.EditDraw(TSeEditSubclass::kescEdit, e->Canvas(), {TRect(0, 0, 40, 20), TSeEditDrawState::kedsFocused},
                   u"default");
    EXPECT_EQ(Rgb(*e, 20, 10), cNormal);
    style.MemoDraw({}, e->Canvas(), {TRect(0, 20, 40, 40), TSeMemoDrawState::kmdsDisabled}, u"default");
    EXPECT_EQ(Rgb(*e, 20, 30), cDisabled);
    EXPECT_EQ(style.EditGetClientRect({}, nullptr, {TRect(0, 0, 40, 20), {}}, u"default"), TRect(4, 4, 36, 16));
    EXPECT_TRUE(style.IsEditDefined(TSeEditSubclass::kescComboBoxLeft, u"default"));
    // Here an existing object's name is not enough: this kind of edit is refused even with "Edit".
    EXPECT_FALSE(style.IsEditDefined(TSeEditSubclass::kescSingleEdit, u"Edit"));
    using C = TSeEditButtonClass;
    auto btn = White();
    // The combined up-down button paints nothing, which leaves the bitmap white for the drop-down
    // draw that follows.
    style.EditDrawButton({}, btn->Canvas(), {TRect(0, 0, 10, 10), TSeEditButtonDrawState::kebdsPressed, C::kebcUpDown},
                         0, u"default");
    EXPECT_EQ(Rgb(*btn, 5, 5), 0xFFFFFFu);
    style.EditDrawButton({}, btn->Canvas(), {TRect(0, 0, 10, 10), TSeEditButtonDrawState::kebdsPressed, C::kebcDropDown},
                         0, u"default");
    EXPECT_EQ(Rgb(*btn, 5, 5), cPressed);
    // Without "ComboBox" the drop-down button stays blank and does not fall back to the edit's own
    // "Button". The up button still paints, so the loss does not spread to it.
    TSeStyle noCombo;
    ASSERT_TRUE(LoadControlsStyle(noCombo, false));
    auto none = White();
    noCombo.EditDrawButton({}, none->Canvas(),
                           {TRect(0, 0, 10, 10), TSeEditButtonDrawState::kebdsHot, C::kebcDropDown}, 0, u"default");
    EXPECT_EQ(Rgb(*none, 5, 5), 0xFFFFFFu);
    noCombo.EditDrawButton({}, none->Canvas(), {TRect(0, 0, 10, 10), TSeEditButtonDrawState::kebdsHot, C::kebcUp}, 0,
                           u"default");
    EXPECT_EQ(Rgb(*none, 5, 5), cHot);
}
