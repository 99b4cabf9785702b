/*
 * Builds a small style in memory, saves it to bytes and loads it back, then checks what a base
 * style and a loaded style answer about objects, colours, fonts, measurements and hit tests.
 * BuildStyle fills a source, StyleFile turns it into bytes and Load feeds them to the style under
 * test, so the expected values in the loading tests come from BuildStyle. The drawing tests paint
 * black or coloured ink on a white bitmap and measure it with InkBox. Both test suite names are
 * aliases of one fixture, so the two groups share its setup.
 */
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "StyleFixture.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysInfo.h"
#include "styles/uSeStyle.h"

namespace {

// The box of pixels that differ from the background (Right and Bottom outside); empty when none.
TRect InkBox(TBitmap& b, uint32_t background) {
    // The box starts inside out, with Left and Top at the far edges and Right and Bottom at 0, so
    // the first differing pixel sets all four sides. A single pixel at (3, 4) gives (3, 4, 4, 5).
    TRect box(b.Width(), b.Height(), 0, 0);
    for (Integer y = 0; y < b.Height(); ++y)
        for (Integer x = 0; x < b.Width(); ++x)
            if ((b.ScanLine(y)[x] & 0xFFFFFF) != (background & 0xFFFFFF)) {
                box.Left = std::min(box.Left, x);
                box.Top = std::min(box.Top, y);
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = std::max(box.Bottom, y + 1);
            }
    // A found pixel makes Right at least 1, so 0 means that nothing was found. The inside-out box
    // is then replaced by an empty one, which callers can test with IsEmpty.
    return box.Right == 0 ? TRect() : box;
}

// White is the background that the callers pass to InkBox as 0xFFFFFF, so whatever a test draws
// must have another colour to be measured.
std::unique_ptr<TBitmap> WhiteBitmap(Integer w, Integer h) {
    auto b = std::make_unique<TBitmap>();
    b->SetSize(w, h);
    b->Canvas()->Brush()->SetColor(clWhite);
    b->Canvas()->FillRect(TRect(0, 0, w, h));
    return b;
}

// Hands back the same pointer with its own type, so an object can be created, named and given
// type-specific settings such as SetAction in one expression.
template <class T> T* Named(T* o, const String& name) {
    o->SetName(name);
    return o;
}

// A style with a framed "Form" (title, client, close and minimise buttons), a "ToolWindow" without client,
// a few element objects, custom colours and changed tables.
void BuildStyle(TSeStyleSource& s, const String& name = u"Zelvor Varn") {
    s.SetSourceName(name);
    s.Bitmaps()->Add(FramePicture(u"frame"));
    auto* form = Named(new TSeActiveObject(), u"Form");
    form->SetKind(skForm);
    form->SetBoundsRect(TRect(0, 0, 300, 200));
    auto* title = Named(new TSeTextObject(form), u"Title");
    title->SetKind(skTitle);
    title->SetAlign(saMostTop);
    title->SetHeight(24);
    auto* client = Named(new TSeStyleObject(form), u"Client");
    client->SetKind(skClient);
    client->SetAlign(saClient);
    // This colour marks the client: after a load it must turn up in the client's copy while the
    // placeholder left in the form has none.
    client->SetColor(0x445566);
    auto* close = Named(new TSeSystemButton(form), u"Close");
    close->SetAction(sbaClose);
    auto* minimise = Named(new TSeSystemButton(form), u"Min");
    minimise->SetAction(sbaMinimize);
    s.Add(form);
    auto* tool = Named(new TSeActiveObject(), u"ToolWindow");
    Named(new TSeSystemButton(tool), u"ToolClose")->SetSysButtons({});
    s.Add(tool);
    // Most of these names fill a slot of the loaded style's object table. "Red" has no slot and
    // serves the lookups by name, and the radio button and hint objects are left out on purpose so
    // that their slots can be checked as empty.
    for (const char16_t* n : {u"Button", u"Checkbox", u"ScrollBox", u"Panel", u"Frame", u"ToolBar", u"Red"}) {
        auto* o = Named(new TSeStyleObject(), n);
        s.Add(o);
    }
    s.GetObjectByName(u"Red")->SetColor(0x0000FF);
    // The child named "Bounds" is what GetBounds reads for its parent: asking for "Panel" gives
    // this rectangle, while "Button", which has no such child, gives UnsetRect.
    auto* bounds = Named(new TSeStyleObject(s.GetObjectByName(u"Panel")), u"Bounds");
    bounds->SetBoundsRect(TRect(3, 4, 13, 24));
    // The presence of this object changes how plain colour names are resolved: they are then
    // looked for among its children and no longer among the top-level objects.
    auto* custom = Named(new TSeStyleObject(), u"CustomColors");
    Named(new TSeStyleObject(custom), u"Accent")->SetColor(0x00AA00);
    s.Add(custom);
    // One entry in each of the three tables gets a value that a fresh style does not have, so a
    // load that skips a table shows up in the checks.
    s.Colors()->SetColor(ktcEdit, 0x00ABCDEF);
    s.SysColors()->SetColor(clBtnFace, 0x00C0FFEE);
    s.Fonts()->GetFont(ktfButtonTextHot)->SetColor(0x010203);
}

// The source lives just for this call and the bytes outlive it, so a style loaded from them cannot
// share objects with the source that wrote them. Two calls with different names give styles that
// differ in the name.
TBytes StyleFile(const String& name = u"Zelvor Varn") {
    TSeStyleSource s;
    BuildStyle(s, name);
    TBytesStream out;
    s.SaveToStream(&out);
    return out.Bytes();
}

// A refused stream comes back as false, but a damaged body throws through here, so callers have to
// expect both kinds of failure.
bool Load(TSeStyle& style, const TBytes& bytes) {
    TBytesStream in(bytes);
    return style.LoadFromStream(&in);
}

// Counts the questions the defined test asks of a kind.
struct CountingStyle : TSeStyle {
    // Tests reset this between calls to tell a direct hit (1 question) from a fall back to the
    // default object (2 questions).
    Integer Asked = 0;
    String Defined = u"Shiny";
    bool IsButtonDefined(TSeButtonSubclass, const String& o) override {
        ++Asked;
        return o == Defined;
    }
};

// Stands for a control's link to another style. A null Linked is a valid answer and means that the
// asking style decides for itself. The link does not own the style it points to.
struct Link : TSeCustomStyleLink {
    TSeCustomStyle* Linked = nullptr;
    TSeCustomStyle* GetLinkedStyle() override { return Linked; }
};

} // namespace

using CustomStyle = StyleClasses;
using LoadedStyle = StyleClasses;

// The base style cannot load, so even an empty stream is answered with false rather than an
// exception, and unknown names give the "nothing" values UnsetRect and clNone.
TEST_F(CustomStyle, NamesDefaultColoursAndFonts) {
    TSeCustomStyle s;
    EXPECT_EQ(s.GetName(), u"Default");
    EXPECT_EQ(s.Name(), u"Default theme");
    EXPECT_FALSE(s.GetStyleConfig().CanLoad);
    EXPECT_EQ(s.GetBounds(u"x"), UnsetRect);
    EXPECT_EQ(s.CustomColor(u"x"), clNone);
    TBytesStream junk;
    EXPECT_FALSE(s.LoadFromStream(&junk));
    struct { TSeStyleColor Color; TColor Value; } colours[] = {
        {ktcWindow, 0xC0C0C0}, {ktcGenericGradientEnd, 0xC0C0C0}, {ktcButtonPressed, clBtnFace},
        {ktcCategoryButtons, clBtnFace}, {ktcListView, clWindow}, {ktcComboBoxDisabled, clWindow},
        {ktcHintGradientBase, clInfoBk}, {ktcBorder, clWindowFrame}, {ktcCategoryPanelGroup, 0xA4A0A0},
        {ktcGenericGradientBase, 0xF0F0F0}, {ktcSplitter, 0}};
    for (auto& c : colours) EXPECT_EQ(s.Colors()->GetColor(c.Color), c.Value) << int(c.Color);
    struct { TSeStyleFont Font; bool Bold; TColor Color; } fonts[] = {
        {ktfCaptionTextNormal, true, 0xFFFFFF},    {ktfSmCaptionTextInactive, true, 0xC0C0C0},
        {ktfButtonTextFocused, false, 0},          {ktfRadioButtonTextDisabled, false, 0},
        {ktfEditBoxTextHot, false, 0},             {ktfHeaderSectionTextHot, false, 0},
        {ktfButtonTextDisabled, false, clBtnShadow}, {ktfPopupMenuItemTextDisabled, false, clBtnShadow},
        {ktfEditBoxTextSelected, false, 0xFFFFFF}};
    for (auto& f : fonts) {
        TFont* font = s.Fonts()->GetFont(f.Font);
        EXPECT_EQ(font->Name(), u"Tahoma") << int(f.Font);
        EXPECT_EQ(font->Size(), 8) << int(f.Font);
        EXPECT_EQ(font->Style().Contains(fsBold), f.Bold) << int(f.Font);
        EXPECT_EQ(font->Color(), f.Color) << int(f.Font);
    }
}

TEST_F(CustomStyle, BaseAnswersOfTheElements) {
    TSeCustomStyle s;
    using T = TSeTextAlign2;
    (void)T{};
    EXPECT_TRUE(s.IsLabelTransparent({}, u"default"));
    EXPECT_TRUE(s.IsTabTransparent({}, u"default"));
    EXPECT_FALSE(s.IsPanelTransparent({}, u"default"));
    EXPECT_FALSE(s.IsButtonDefined({}, u"default"));
    // The size is 13 pixels at 96 dots per inch, and a resolution of 0 counts as 96. At 144 it is
    // 13 x 144 / 96 = 19.5, which rounds to 20.
    EXPECT_EQ(s.CheckGetSize({}, 96, u"default"), TPoint(13, 13));
    EXPECT_EQ(s.CheckGetSize({}, 0, u"default"), TPoint(13, 13));
    EXPECT_EQ(s.CheckGetSize({}, 144, u"default"), TPoint(20, 20));
    // The rectangle does not start at the origin, so an answer that forgot to add the offset would
    // fail. The margins are read as differences: the dialog's (14, 42, 106, 216) means 4 left, 22
    // top, 4 right and 4 bottom.
    TRect r(10, 20, 110, 220);
    EXPECT_EQ(s.WindowGetClientRect(TSeWindowSubclass::kwscDialog, r, 144, u"x"), TRect(14, 42, 106, 216));
    EXPECT_EQ(s.StatusGetClientRect({}, {r}, u"default"), TRect(15, 22, 105, 218));
    EXPECT_EQ(s.ToolGetClientRect({}, {r}, u"default"), TRect(21, 22, 108, 218));
    EXPECT_EQ(s.HintGetClientRect({}, nullptr, {r}, u"default"), TRect(20, 33, 100, 207));
    EXPECT_EQ(s.ListGetClientRect({}, {r}, u"default"), TRect(14, 25, 106, 215));
    EXPECT_EQ(s.MenuGetClientRect({}, {r}, u"default"), TRect(13, 25, 107, 215));
    EXPECT_EQ(s.EditGetClientRect({}, nullptr, {r, {}}, u"default"), TRect(13, 23, 107, 217));
    EXPECT_EQ(s.TreeGetClientRect({}, {r}, u"default"), TRect(12, 22, 108, 218));
    EXPECT_EQ(s.PanelGetClientRect({}, {r}, u"default"), r);
    EXPECT_EQ(s.TrackGetThumbSize({}, nullptr, {}, 96, u"default"), TPoint(0, 0));
}

TEST_F(CustomStyle, BorderZoneHitTest) {
    TSeCustomStyle s;
    TSeWindowInfo w;
    w.Rect = TRect(0, 0, 200, 100);
    using H = TSeWindowHitTest;
    // The corner points lie in two border zones at once, so (1, 1) shows that a corner wins over
    // its edges. At x = 4 the left border has already ended and the answer is the client area.
    struct { Integer X, Y; H Answer; } cases[] = {
        {1, 1, H::kwhtTopLeft},   {198, 1, H::kwhtTopRight}, {1, 98, H::kwhtBottomLeft},
        {198, 98, H::kwhtBottomRight}, {1, 50, H::kwhtLeft}, {199, 50, H::kwhtRight}, {100, 98, H::kwhtBottom},
        {100, 1, H::kwhtTop},     {100, 10, H::kwhtCaption}, {100, 50, H::kwhtClient}, {4, 50, H::kwhtClient}};
    for (auto& c : cases)
        EXPECT_EQ(s.WindowGetHitTest(TSeWindowSubclass::kwscStandard, w, c.X, c.Y, 0, u"default"), c.Answer)
            << c.X << "," << c.Y;
    // A message window has no sizing borders here: the same point that is the top left corner of a
    // standard window counts as client.
    EXPECT_EQ(s.WindowGetHitTest(TSeWindowSubclass::kwscMessage, w, 1, 1, 0, u"default"), H::kwhtClient);
}

TEST_F(CustomStyle, StyleTextIsPlacedByItsAlignment) {
    TSeCustomStyle s;
    // Returns where the ink landed and not the text rectangle. The checks below leave a few pixels
    // of tolerance because a glyph's ink does not fill its character cell.
    auto drawn = [&](TSeTextAlign2 align, TSeTextStyles style, TRect r) {
        auto b = WhiteBitmap(120, 60);
        b->Canvas()->Font()->SetColor(clBlack);
        TSeTextInfo t{r, u"Ab", align, style, TSeTextOrientation::ktxoHorizontal};
        s.DrawStyleText(b->Canvas(), t, 0);
        return InkBox(*b, 0xFFFFFF);
    };
    TRect r(10, 10, 110, 50);
    TRect topLeft = drawn(TSeTextAlign2::ktxaTopLeft, {}, r);
    ASSERT_FALSE(topLeft.IsEmpty());
    EXPECT_LT(topLeft.Left, 14);
    EXPECT_LT(topLeft.Top, 16);
    // Right-to-left reading mirrors a left alignment: right-aligned, vertically centred.
    TRect rtl = drawn(TSeTextAlign2::ktxaMiddleLeft, {TSeTextStyle::ktxsRTLReading}, r);
    // The right edge of r is 110, so ink beyond 100 means the text was pushed to the right
    // although its alignment says left.
    EXPECT_GT(rtl.Right, 100);
    // NOLINTNEXTLINE(bugprone-integer-division): whole pixels; the tolerance takes the half pixel
    EXPECT_NEAR((rtl.Top + rtl.Bottom) / 2, 30, 4);
    TRect centre = drawn(TSeTextAlign2::ktxaMiddleCenter, {}, r);
    // NOLINTNEXTLINE(bugprone-integer-division): whole pixels; the tolerance takes the half pixel
    EXPECT_NEAR((centre.Left + centre.Right) / 2, 60, 3);
    // A rectangle smaller than the text: the measured rectangle moves left and up.
    TRect over = drawn(TSeTextAlign2::ktxaBottomRight, {TSeTextStyle::ktxsSingleLine}, TRect(40, 30, 45, 33));
    // The target is 5 by 3 pixels, too small for the text. Anchored at its bottom right corner,
    // the text must grow past 40 to the left and past 30 upwards, which also shows that it is not
    // clipped to the rectangle.
    EXPECT_LT(over.Left, 40);
    EXPECT_LT(over.Top, 30);
    // Vertical text with an unplaced alignment draws nothing.
    auto b = WhiteBitmap(120, 60);
    s.DrawStyleText(b->Canvas(), {r, u"Ab", TSeTextAlign2::ktxaBottomRight, {}, TSeTextOrientation::ktxoVerticalTop},
                    0);
    EXPECT_TRUE(InkBox(*b, 0xFFFFFF).IsEmpty());
}

TEST_F(CustomStyle, FallbackMenuAndToolGlyphs) {
    TSeCustomStyle s;
    // The two states get different font colours so that the sampled pixel tells which font a glyph
    // was drawn with.
    s.Fonts()->GetFont(ktfPopupMenuItemTextNormal)->SetColor(0x0000FF);
    s.Fonts()->GetFont(ktfPopupMenuItemTextDisabled)->SetColor(0x00FF00);
    // Paints one glyph on a fresh 40 by 40 bitmap and returns its ink box. The colour is sampled
    // at the middle of the ink, and ink stays as it was when nothing is drawn, so a missing second
    // glyph would leave the first one's colour and fail the check.
    auto glyph = [&](TSeMenuGlyph kind, TSeMenuItemDrawState state, Integer dpi, uint32_t* ink = nullptr) {
        auto b = WhiteBitmap(40, 40);
        TSeMenuItemInfo item{TRect(0, 0, 40, 40), TSeMenuItemClass::kmicNormal, state};
        s.MenuDrawItemGlyph({}, b->Canvas(), item, {TRect(0, 0, 40, 40), nullptr, {}, kind}, dpi, u"default");
        TRect box = InkBox(*b, 0xFFFFFF);
        if (ink && !box.IsEmpty()) *ink = b->ScanLine(box.Top + box.Height() / 2)[box.Left + box.Width() / 2];
        return box;
    };
    using D = TSeMenuItemDrawState;
    // The radio glyph draws only in the normal and disabled states, 6 x 6 centred, in the state's font colour.
    uint32_t ink = 0;
    // A 6 pixel glyph centred in 40 starts at (40 - 6) / 2 = 17 and ends at 23.
    EXPECT_EQ(glyph(TSeMenuGlyph::kmgRadioGlyph, D::kmidsNormal, 0, &ink), TRect(17, 17, 23, 23));
    // A TColor holds red in its low byte and a bitmap pixel holds it in the high one, so the font
    // colour 0x0000FF is read back as 0xFF0000. Green sits in the middle and reads the same both
    // ways.
    EXPECT_EQ(ink & 0xFFFFFF, 0xFF0000u);
    glyph(TSeMenuGlyph::kmgRadioGlyph, D::kmidsDisabled, 0, &ink);
    EXPECT_EQ(ink & 0xFFFFFF, 0x00FF00u);
    EXPECT_TRUE(glyph(TSeMenuGlyph::kmgRadioGlyph, D::kmidsHot, 0).IsEmpty());
    EXPECT_TRUE(glyph(TSeMenuGlyph::kmgRadioGlyph, D::kmidsSelected, 0).IsEmpty());
    // The check glyph draws in every state, inside its 16 x 16 rectangle.
    for (D state : {D::kmidsNormal, D::kmidsHot, D::kmidsSelected, D::kmidsDisabled}) {
        TRect box = glyph(TSeMenuGlyph::kmgCheckGlyph, state, 96);
        EXPECT_FALSE(box.IsEmpty()) << int(state);
        // The 16 pixel rectangle centred in 40 runs from 12 to 28. The mark's top left corner is
        // tested against it, since the mark does not fill it.
        EXPECT_TRUE(TRect(12, 12, 28, 28).Contains(box.TopLeft())) << int(state);
    }
    EXPECT_FALSE(glyph(TSeMenuGlyph::kmgSubMenuGlyph, D::kmidsNormal, 96).IsEmpty());
    EXPECT_TRUE(glyph(TSeMenuGlyph::kmgGlyph, D::kmidsNormal, 96).IsEmpty());
    auto b = WhiteBitmap(40, 40);
    s.ToolDrawItemGlyph({}, b->Canvas(), {}, {TRect(0, 0, 40, 40), nullptr, {}, TSeToolGlyph::ktigRadioGlyph},
                        u"default");
    EXPECT_EQ(InkBox(*b, 0xFFFFFF), TRect(17, 17, 23, 23));
}

// Above 96 dots per inch the check mark's sizes are rounded with the platform's rounding (halves to even):
// at 120, S x 2 = 2.5 gives a stroke offset of 2; at 240, S = 2.5 gives four strokes, not six.
TEST_F(CustomStyle, ScaledMenuCheckGlyphRoundsHalvesToEven) {
    TSeCustomStyle s;
    // The case at 96 is the unscaled base, where no half needs rounding. Whole boxes are compared,
    // so a stroke shifted by one pixel or one stroke too many changes the result.
    struct { Integer Dpi; TRect Box; } cases[] = {
        {96, TRect(36, 37, 46, 45)}, {120, TRect(35, 37, 47, 46)}, {240, TRect(30, 30, 54, 50)}};
    for (auto& c : cases) {
        auto b = WhiteBitmap(80, 80);
        TSeMenuItemInfo item{TRect(0, 0, 80, 80), TSeMenuItemClass::kmicNormal, TSeMenuItemDrawState::kmidsNormal};
        s.MenuDrawItemGlyph({}, b->Canvas(), item, {TRect(0, 0, 80, 80), nullptr, {}, TSeMenuGlyph::kmgCheckGlyph},
                            c.Dpi, u"default");
        EXPECT_EQ(InkBox(*b, 0xFFFFFF), c.Box) << c.Dpi;
    }
}

// A style that has loaded nothing keeps its tables as they were made: the base defaults are not its own.
TEST_F(LoadedStyle, AFreshStyleKeepsItsTablesAsMade) {
    TSeStyle style;
    // A newly made font supplies the expected size, so the check follows the platform's default
    // instead of a fixed number.
    TFont made;
    EXPECT_EQ(style.Colors()->GetColor(ktcWindow), TColor(0));
    EXPECT_EQ(style.Colors()->GetColor(ktcButton), TColor(0));
    // A system colour that was not changed answers with its own symbolic value, unlike the style
    // colours above, which start at 0.
    EXPECT_EQ(style.SysColors()->GetColor(clBtnFace), clBtnFace);
    TFont* caption = style.Fonts()->GetFont(ktfCaptionTextNormal);
    EXPECT_EQ(caption->Name(), u"Tahoma");
    EXPECT_FALSE(caption->Style().Contains(fsBold));
    EXPECT_EQ(caption->Color(), TColor(0));
    EXPECT_EQ(caption->Size(), made.Size());
    EXPECT_EQ(style.Fonts()->GetFont(ktfButtonTextDisabled)->Color(), TColor(0));
}

TEST_F(LoadedStyle, ObjectTableOfALoadedStyle) {
    TSeStyle style;
    // GetName tells the kind of style and stays the same after a load; Name tells the loaded
    // style's own name.
    EXPECT_EQ(style.GetName(), u"VCL Style");
    EXPECT_FALSE(style.HasObjects());
    for (Integer i = 0; i < cStyleObjectSlots; ++i) EXPECT_EQ(style.ObjectSlot(i), nullptr);
    ASSERT_TRUE(Load(style, StyleFile()));
    EXPECT_EQ(style.GetName(), u"VCL Style");
    EXPECT_EQ(style.Name(), u"Zelvor Varn");
    TSeStyleSource* src = style.StyleSource();
    TSeStyleObject* form = style.ObjectSlot(kosForm);
    // The slot refers to the working source's own object and not to a copy, so a change made
    // through one is seen through the other.
    ASSERT_EQ(form, src->GetObjectByName(u"Form"));
    // The client became an empty placeholder of no colour; its copy keeps the colour.
    TSeStyleObject* placeholder = style.ObjectSlot(kosFormClient);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->Owner(), form);
    EXPECT_EQ(placeholder->Kind(), skClient);
    EXPECT_EQ(placeholder->Align(), saClient);
    EXPECT_EQ(placeholder->Color(), clNone);
    // The placeholder can be found by its kind but not by the old name, because the named client
    // was taken out of the form.
    EXPECT_EQ(form->FindObjectByName(u"Client"), nullptr);
    ASSERT_NE(style.ObjectSlot(kosFormClientCopy), nullptr);
    EXPECT_EQ(style.ObjectSlot(kosFormClientCopy)->Color(), TColor(0x445566));
    // Caption buttons are hidden in the frame object and visible in its copies.
    EXPECT_FALSE(form->FindObjectByAction(sbaClose)->Visible());
    EXPECT_FALSE(form->FindObjectByAction(sbaMinimize)->Visible());
    // Both button slots hold separate copies of the form with a client of their own, so hiding the
    // buttons in the frame object does not hide them here.
    for (Integer slot : {kosFormButtons, kosFormButtons2}) {
        ASSERT_NE(style.ObjectSlot(slot), nullptr);
        EXPECT_NE(style.ObjectSlot(slot), form);
        EXPECT_TRUE(style.ObjectSlot(slot)->FindObjectByAction(sbaClose)->Visible());
        EXPECT_NE(style.ObjectSlot(slot)->FindObjectByKind(skClient), nullptr);
    }
    // A tool window without client: only its frame slot is filled.
    EXPECT_EQ(style.ObjectSlot(kosToolWindow), src->GetObjectByName(u"ToolWindow"));
    for (Integer slot : {kosToolWindowClient, kosToolWindowButtons, kosToolWindowButtons2, kosToolWindowClientCopy})
        EXPECT_EQ(style.ObjectSlot(slot), nullptr);
    // A null name marks an object that the style does not have, whose slot must stay empty.
    // "ScrollBox" appears twice because one object fills two slots.
    struct { Integer Slot; const char16_t* Name; } named[] = {
        {kosButton, u"Button"}, {kosCheckBox, u"Checkbox"}, {kosScrollBox, u"ScrollBox"}, {kosScrollBox2, u"ScrollBox"},
        {kosPanel, u"Panel"}, {kosFrame, u"Frame"}, {kosToolBar, u"ToolBar"}, {kosRadioButton, nullptr},
        {kosHint, nullptr}};
    for (auto& n : named)
        EXPECT_EQ(style.ObjectSlot(n.Slot), n.Name ? src->GetObjectByName(n.Name) : nullptr) << n.Slot;
    for (Integer i = kosScrollBox2 + 1; i < cStyleObjectSlots; ++i) EXPECT_EQ(style.ObjectSlot(i), nullptr);
    // Tables come from the source.
    EXPECT_EQ(style.Colors()->GetColor(ktcEdit), TColor(0x00ABCDEF));
    EXPECT_EQ(style.SysColors()->GetColor(clBtnFace), TColor(0x00C0FFEE));
    EXPECT_EQ(style.Fonts()->GetFont(ktfButtonTextHot)->Color(), TColor(0x010203));
    // A second load frees the first load's copies and builds afresh.
    ASSERT_TRUE(Load(style, StyleFile(u"Second")));
    EXPECT_EQ(style.Name(), u"Second");
    EXPECT_EQ(style.ObjectSlot(kosForm), style.StyleSource()->GetObjectByName(u"Form"));
}

TEST_F(LoadedStyle, AFailedLoadKeepsThePreviousStyle) {
    TSeStyle style;
    ASSERT_TRUE(Load(style, StyleFile()));
    // This value is in none of the files, so it would be lost if a failed load had touched the
    // tables. The form's pointer below serves the same purpose for the objects: rebuilding them
    // would change it.
    style.Colors()->SetColor(ktcPanel, 0x123456);
    TSeStyleObject* form = style.ObjectSlot(kosForm);
    auto expectKept = [&](const char* what) {
        EXPECT_EQ(style.Name(), u"Zelvor Varn") << what;
        EXPECT_EQ(style.ObjectSlot(kosForm), form) << what;
        EXPECT_NE(style.ObjectSlot(kosFormClientCopy), nullptr) << what;
        EXPECT_EQ(style.Colors()->GetColor(ktcPanel), TColor(0x123456)) << what;
        // The clean copy and the working source must still match in size, which would break if a
        // failed load had replaced one of them and not the other.
        EXPECT_EQ(style.CleanCopy()->Count(), style.StyleSource()->Count()) << what;
    };
    // A wrong signature, an empty style and a damaged body.
    TBytes wrong = StyleFile();
    // A wrong first byte is caught by the signature check, before the body is read, and so ends in
    // false.
    wrong[0] = 'X';
    EXPECT_FALSE(Load(style, wrong));
    expectKept("signature");
    TSeStyleSource empty;
    TBytesStream emptyOut;
    empty.SaveToStream(&emptyOut);
    // This stream has a valid signature but no objects, and a style without objects is refused
    // without an exception.
    EXPECT_FALSE(Load(style, emptyOut.Bytes()));
    expectKept("empty");
    TBytes cut = StyleFile();
    // Half a file still begins with a good signature, so reading gets into the body and fails
    // there with an exception. The previous style has to survive that way out too.
    cut.resize(cut.size() / 2);
    EXPECT_ANY_THROW(Load(style, cut));
    expectKept("damaged");
    // A missing file is a failed load.
    auto dir = std::filesystem::temp_directory_path() / ("kbstyle" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    String missing = FromUtf8((dir / "missing.vsf").string());
    EXPECT_FALSE(style.LoadFromFile(missing));
    expectKept("missing");
    // The style was loaded from a stream and so has no file name, and the failed attempt must not
    // leave the missing file's name behind.
    EXPECT_EQ(style.StyleFileName(), u"");
    // A good file loads and names itself.
    String good = FromUtf8((dir / "good.vsf").string());
    {
        TSeStyleSource s;
        BuildStyle(s, u"Z souboru");
        s.SaveToFile(good);
    }
    EXPECT_TRUE(style.LoadFromFile(good));
    EXPECT_EQ(style.StyleFileName(), good);
    EXPECT_EQ(style.Name(), u"Z souboru");
    // The checks since the directory was made do not stop the test when they fail, so this
    // clean-up is still reached after a failed comparison.
    std::filesystem::remove_all(dir);
}

// A bare file name that is not found where the process stands is looked for next to the program, as the style
// source does it.
TEST_F(LoadedStyle, ABareFileNameIsFoundNextToTheProgram) {
    String bare = u"kb-beside-" + FromUtf8(std::to_string(getpid())) + u".vsf";
    String beside = ExtractFilePath(GetModuleFileName(0)) + bare;
    // A file of that name in the current directory would be found first and the test would prove
    // nothing about the program's directory, so the test stops here in that case.
    ASSERT_FALSE(FileExists(bare));
    {
        TSeStyleSource s;
        BuildStyle(s, u"Vedľa programu");
        s.SaveToFile(beside);
    }
    TSeStyle style;
    EXPECT_TRUE(style.LoadFromFile(bare));
    EXPECT_EQ(style.Name(), u"Vedľa programu");
    // The style remembers the name as it was given and not the full path where the file was found.
    EXPECT_EQ(style.StyleFileName(), bare);
    std::filesystem::remove(ToUtf8(beside));
}

TEST_F(LoadedStyle, StreamCheckSavingAndAssign) {
    TSeStyle style;
    for (const char* text : {"VCL_STYLE 2.0xyz", "VCL_STYLE 1.0", "VCL_STYLE 3.0", "VCL_STY"}) {
        TBytesStream in(TBytes(text, text + std::strlen(text)));
        // The signature takes 13 characters. What follows it does not matter, versions 1.0 and 2.0
        // are accepted, and 3.0 and a text that is too short are refused.
        bool good = std::strncmp(text, "VCL_STYLE 2.0", 13) == 0 || std::strcmp(text, "VCL_STYLE 1.0") == 0;
        EXPECT_EQ(style.CheckStream(&in), good) << text;
        if (std::strlen(text) >= 13) {
            // The check consumes the signature even when it refuses it, as with 3.0, so a caller
            // that wants to read from the start again has to move the stream back.
            EXPECT_EQ(in.Position(), 13);
        }
    }
    TSeStyleConfig config = style.GetStyleConfig();
    EXPECT_TRUE(config.CanLoad);
    EXPECT_TRUE(config.CanStore);
    EXPECT_EQ(config.DefaultExt, u".vsf");
    EXPECT_FALSE(config.DialogFilter.empty());
    ASSERT_TRUE(Load(style, StyleFile()));
    // Changed colours are written back; changed system colours are not.
    style.Colors()->SetColor(ktcGrid, 0x00778899);
    // After saving and loading, the grid colour has its new value, while the button face is back
    // at 0x00C0FFEE, the value the first file carried.
    style.SysColors()->SetColor(clBtnFace, 0x00111111);
    TBytesStream out;
    EXPECT_TRUE(style.SaveToStream(&out));
    TSeStyle again;
    ASSERT_TRUE(Load(again, out.Bytes()));
    EXPECT_EQ(again.Colors()->GetColor(ktcGrid), TColor(0x00778899));
    EXPECT_EQ(again.SysColors()->GetColor(clBtnFace), TColor(0x00C0FFEE));
    // Assign copies the clean copy and rebuilds.
    TSeStyle copy;
    copy.Assign(&style);
    EXPECT_EQ(copy.Name(), u"Zelvor Varn");
    ASSERT_NE(copy.ObjectSlot(kosForm), nullptr);
    // Different pointers show that the copy has its own objects and does not depend on the
    // lifetime of the style it was assigned from.
    EXPECT_NE(copy.ObjectSlot(kosForm), style.ObjectSlot(kosForm));
    // Reset discards changes to the working copy.
    style.StyleSource()->GetObjectByName(u"Red")->SetColor(0x0);
    style.ResetStyle();
    EXPECT_EQ(style.CustomColor(u"Form\\Min"), style.StyleSource()->GetObjectByName(u"Form\\Min")->Color());
}

TEST_F(LoadedStyle, CustomColoursBoundsAndObjectFonts) {
    TSeStyle style;
    EXPECT_EQ(style.CustomColor(u"Accent"), clNone);
    ASSERT_TRUE(Load(style, StyleFile()));
    EXPECT_EQ(style.CustomColor(u"Accent"), TColor(0x00AA00));
    // Names are compared without regard to case.
    EXPECT_EQ(style.CustomColor(u"ACCENT"), TColor(0x00AA00));
    // With a "CustomColors" object a plain name is looked up only there.
    EXPECT_EQ(style.CustomColor(u"Red"), clNone);
    // A name with a backslash is a path from the top of the object table, and here it reaches the
    // same object as the plain name. "Form\Client" gives clNone because loading took the named
    // client out of the form.
    EXPECT_EQ(style.CustomColor(u"CustomColors\\Accent"), TColor(0x00AA00));
    EXPECT_EQ(style.CustomColor(u"Form\\Client"), clNone);
    EXPECT_EQ(style.GetBounds(u"Panel"), TRect(3, 4, 13, 24));
    EXPECT_EQ(style.GetBounds(u"Button"), UnsetRect);
    EXPECT_EQ(style.GetBounds(u"Nothing"), UnsetRect);
    // Static text fonts take a named object's font.
    style.StyleSource()->GetObjectByName(u"Red")->Font()->SetName(u"Verdana");
    TFont f;
    style.AssignObjectFont(&f, ktfStaticTextHot, u"Red");
    EXPECT_EQ(f.Name(), u"Verdana");
    // A button font comes from the font table and the object's name has no effect on it. The same
    // font variable is used again, so this also shows that the earlier Verdana is replaced.
    style.AssignObjectFont(&f, ktfButtonTextHot, u"Red");
    EXPECT_EQ(f.Color(), TColor(0x010203));
    EXPECT_NE(f.Name(), u"Verdana");
}

TEST_F(LoadedStyle, DefinedTestWithALink) {
    CountingStyle style;
    // An empty style answers false without asking the kind.
    EXPECT_FALSE(style.IsObjectDefined(TSeButtonSubclass::kbscButton, u"Shiny", nullptr));
    EXPECT_EQ(style.Asked, 0);
    ASSERT_TRUE(Load(style, StyleFile()));
    EXPECT_TRUE(style.IsObjectDefined(TSeButtonSubclass::kbscButton, u"Shiny", nullptr));
    EXPECT_EQ(style.Asked, 1);
    // A missing object falls back to the kind's default object.
    style.Asked = 0;
    style.Defined = u"default";
    EXPECT_TRUE(style.IsObjectDefined(TSeButtonSubclass::kbscButton, u"Dull", nullptr));
    // The first question is about "Dull" and fails, the second is about "default" and succeeds.
    EXPECT_EQ(style.Asked, 2);
    // A link that answers a style decides alone.
    CountingStyle other;
    other.Defined = u"Other";
    Link link;
    link.Linked = &other;
    // The linked style has loaded nothing, yet it answers true, so the link's path does not apply
    // the rule that an empty style has no objects.
    EXPECT_TRUE(style.IsObjectDefined(TSeButtonSubclass::kbscButton, u"Other", &link));
    // The asking style would accept "Dull" through its default object, so false shows that it is
    // not consulted once the link has answered with a style.
    EXPECT_FALSE(style.IsObjectDefined(TSeButtonSubclass::kbscButton, u"Dull", &link));
    link.Linked = nullptr;
    EXPECT_TRUE(style.IsObjectDefined(TSeButtonSubclass::kbscButton, u"Dull", &link));
}

TEST_F(LoadedStyle, ElementPartsPaintedIntoADeviceContext) {
    TSeStyle style;
    ASSERT_TRUE(Load(style, StyleFile()));
    TSeStyleObject* part = FindElementObject(&style, u"Panel", u"Bounds");
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(FindElementObject(&style, u"Panel", u"None"), nullptr);
    EXPECT_EQ(FindElementObject(&style, u"None", u"Bounds"), nullptr);
    EXPECT_EQ(FindElementObject(nullptr, u"Panel", u"Bounds"), nullptr);
    auto b = WhiteBitmap(20, 20);
    HDC dc = b->Canvas()->Handle();
    // Saving and restoring at once leaves the context as it was and yields the level number that
    // the next save will get. The last check saves again and expects the same number, which fails
    // if one of the paint calls left a saved state behind.
    Integer before = SaveDC(dc);
    RestoreDC(dc, before);
    EXPECT_TRUE(PaintStateElement(&style, dc, TRect(2, 2, 9, 9), nullptr, u"Panel", u"Bounds", ssHot, 96));
    // Painting moves the style's own part to the target rectangle and leaves it there, together
    // with the hot state. The part's earlier bounds of (3, 4, 13, 24) are gone, so code that needs
    // them must read them before painting.
    EXPECT_EQ(part->BoundsRect(), TRect(2, 2, 9, 9));
    EXPECT_EQ(part->State(), ssHot);
    EXPECT_FALSE(PaintPlainElement(&style, dc, TRect(2, 2, 9, 9), nullptr, u"Panel", u"None", 96));
    EXPECT_EQ(SaveDC(dc), before);
}
