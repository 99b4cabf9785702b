#include "StylePainting.h"
#include "styles/uZelvorStyle.h"

namespace {

struct Zelvor : StyleClasses {
    TQxZelvorStyle Style;
    void SetUp() override {
        StyleClasses::SetUp();
        TSeStyleSource s;
        AddStatePictures(s);
        StateButton(TopObject(s, u"Button"), u"Face");
        s.Fonts()->GetFont(ktfHeaderSectionTextNormal)->SetColor(0x0000FF);
        s.Fonts()->GetFont(ktfToolItemTextNormal)->SetColor(0x00FF00);
        s.Fonts()->GetFont(ktfToolItemTextSelected)->SetColor(0xFF0000);
        ASSERT_TRUE(LoadSource(*Style.Source(), s));
        TStyleManager::SetStyle(&Style);
    }
    void TearDown() override {
        TStyleManager::SetStyle(nullptr);
        StyleClasses::TearDown();
    }
};

bool HasInk(TBitmap& b, uint32_t rgb, const TRect& area) {
    for (Integer y = area.Top; y < area.Bottom; ++y)
        for (Integer x = area.Left; x < area.Right; ++x)
            if (Rgb(b, x, y) == rgb) return true;
    return false;
}

} // namespace

TEST_F(Zelvor, SortArrowsDefaultedButtonAndContent) {
    // Up: apex 7 below the top, base 11 below; down the other way round; the same for any rectangle size.
    for (TRect r : {TRect(0, 0, 20, 20), TRect(0, 0, 100, 60)}) {
        auto up = White(100, 60);
        EXPECT_TRUE(Style.DrawElement(up->Canvas()->Handle(), {teHeader, 16, 0}, r, nullptr, 96));
        EXPECT_EQ(Rgb(*up, 8, 7), 0xFF0000u);
        EXPECT_EQ(Rgb(*up, 5, 11), 0xFF0000u);
        EXPECT_EQ(Rgb(*up, 8, 10), 0xFF0000u); // filled
        EXPECT_EQ(Rgb(*up, 8, 6), 0xFFFFFFu);
        EXPECT_EQ(Rgb(*up, 8, 12), 0xFFFFFFu);
        auto down = White(100, 60);
        Style.DrawElement(down->Canvas()->Handle(), {teHeader, 16, 1}, r, nullptr, 96);
        EXPECT_EQ(Rgb(*down, 8, 11), 0xFF0000u);
        EXPECT_EQ(Rgb(*down, 5, 7), 0xFF0000u);
        EXPECT_EQ(Rgb(*down, 8, 6), 0xFFFFFFu);
    }
    TThemedElementDetails d = Style.GetElementDetails(tbPushButtonDefaulted);
    EXPECT_EQ(d, (TThemedElementDetails{teButton, 1, 2}));
    auto b = White();
    Style.DrawElement(b->Canvas()->Handle(), d, TRect(0, 0, 20, 20), nullptr, 96);
    EXPECT_EQ(Rgb(*b, 10, 10), cPressed);
    TRect content;
    EXPECT_TRUE(Style.GetElementContentRect(nullptr, {teEdit, 11, 0}, TRect(1, 2, 30, 40), content));
    EXPECT_EQ(content, TRect(1, 2, 30, 40));
}

TEST_F(Zelvor, PopupItemsButtonCaptionsAndToolButtons) {
    TStyleTextOptions o;
    o.TextColor = clBlue;
    // Popup item texts are drawn wherever their rectangle starts, also at the origin.
    for (TRect r : {TRect(0, 0, 80, 20), TRect(1, 0, 80, 20)}) {
        auto b = White(80, 20);
        EXPECT_TRUE(Style.DrawText(b->Canvas()->Handle(), {teMenu, 0, 28}, u"Otvoriť", r, 0, o, 96));
        EXPECT_TRUE(HasInk(*b, 0x0000FF, TRect(0, 0, 80, 20))) << r.Left;
    }
    // A wrapped, centred caption: each line centred in the rectangle.
    auto c = White(200, 60);
    TRect r(0, 0, 200, 60);
    EXPECT_TRUE(Style.DrawText(c->Canvas()->Handle(), {teButton, 1, 0}, u"Áno\nZrušiť všetko", r,
                               DT_CENTER | DT_WORDBREAK, o, 96));
    TRect ink = InkBoxOf(*c);
    ASSERT_FALSE(ink.IsEmpty());
    // NOLINTNEXTLINE(bugprone-integer-division): whole pixels; the tolerance takes the half pixel
    EXPECT_NEAR((ink.Left + ink.Right) / 2, 100, 3);
    // A tool button's accelerated caption is written in the tool colour chosen by the background.
    for (uint32_t grey : {0x8B8B8Bu, 0x8C8C8Cu}) {
        auto t = White(80, 20);
        t->Canvas()->Brush()->SetColor(TColor(grey));
        t->Canvas()->FillRect(TRect(0, 0, 80, 20));
        TRect tr(0, 0, 80, 20);
        EXPECT_TRUE(Style.DrawText(t->Canvas()->Handle(), {teToolBar, 0, 2}, u"&Nový", tr, 0, o, 96));
        // Mean 139 is dark: the normal tool colour (green); 140 is light: the selected one (blue).
        EXPECT_TRUE(HasInk(*t, grey == 0x8B8B8Bu ? 0x00FF00u : 0x0000FFu, tr)) << std::hex << grey;
    }
}

// Explorer-bar and start-panel details, whatever the value, become a push button and a panel.
TEST_F(Zelvor, ExplorerBarAndStartPanelDetails) {
    for (TThemedExplorerBar v : {tebExplorerBarDontCare, tebHeaderPinSelectedHot, tebSpecialGroupHead}) {
        EXPECT_EQ(Style.GetElementDetails(v), (TThemedElementDetails{teButton, 1, 0})) << int(v);
        EXPECT_EQ(Style.GetElementDetails(v), Style.GetElementDetails(tbPushButtonNormal));
    }
    for (TThemedStartPanel v : {tspStartPanelDontCare, tspUserPicture, tspLogOffSplitButtonDropDown})
        EXPECT_EQ(Style.GetElementDetails(v), (TThemedElementDetails{tePanel, 0, 0})) << int(v);
    // Through the platform's class as controls ask it.
    TCustomStyleServices* services = &Style;
    EXPECT_EQ(services->GetElementDetails(tebNormalGroupHead), (TThemedElementDetails{teButton, 1, 0}));
    EXPECT_EQ(services->GetElementDetails(tspPreview), (TThemedElementDetails{tePanel, 0, 0}));
    // Their order is the platform's: stored ordinals rely on it.
    EXPECT_EQ(int(tebSpecialGroupHead), 32);
    EXPECT_EQ(int(tspPreview), 16);
}
