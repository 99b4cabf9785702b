// Rectangles, popup placement, colours, delayed events and condensed text.
#include <functional>

#include "ControlsFixture.h"
#include "controls/iQCLFunc.h"
#include "controls/uQCLAction.h"
#include "controls/uQCLMultiAction.h"
#include "platform/vcl/Themes.h"

namespace {
class QCLFunc : public ControlsFixture {
protected:
    void TearDown() override {
        Screen()->SetMonitors({{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96}});
        TQCLDelayedEvent::Finalize();
        ControlsFixture::TearDown();
    }
};
} // namespace

TEST_F(QCLFunc, RectangleArithmetic) {
    const TRect r{10, 20, 110, 70};
    EXPECT_FALSE(QCLRect::Point(r, {10, 30}));  // the border does not count
    EXPECT_TRUE(QCLRect::Point(r, {11, 21}));
    EXPECT_TRUE(QCLRect::Include(r, r));
    EXPECT_FALSE(QCLRect::Include(TRect{9, 20, 110, 70}, r));
    // touching rectangles meet in an empty but valid edge
    const TRect touching = QCLRect::Intersection(r, TRect{110, 20, 200, 70});
    EXPECT_EQ(touching, (TRect{110, 20, 110, 70}));
    EXPECT_TRUE(QCLRect::IsIntersection(r, TRect{110, 20, 200, 70}));
    EXPECT_TRUE(QCLRect::IsNull(QCLRect::Intersection(r, TRect{300, 300, 400, 400})));
    EXPECT_FALSE(QCLRect::IsIntersection(r, TRect{300, 300, 400, 400}));
    EXPECT_EQ(QCLRect::CentralPoint(TRect{0, 0, 5, 7}), (TPoint{2, 3}));
    TRect g = r;
    QCLRect::Grow(g, 2);
    EXPECT_EQ(g, (TRect{8, 18, 112, 72}));
    QCLRect::MoveTo(g, 0, 0);
    EXPECT_EQ(g, (TRect{0, 0, 104, 54}));
    EXPECT_TRUE(QCLRect::sAreValid({}));
    EXPECT_FALSE(QCLRect::sAreValid({r, TRect{5, 5, 4, 4}}));
    EXPECT_EQ(QCLRect::Shift({1, 2}, {4, 8}), (TPoint{3, 6}));
}

TEST_F(QCLFunc, HappyPositionsStayOnTheMonitor) {
    // one monitor: below the control when it fits, above at the bottom edge, the centre without a control
    EXPECT_EQ(QCLRect::GetHappyPosition(QCLRect::Null(), 200, 100, false), (TPoint{(1920 - 200) / 2, (1040 - 100) / 2}));
    EXPECT_EQ(QCLRect::GetHappyPosition({100, 100, 300, 120}, 200, 100, false), (TPoint{100, 120}));
    EXPECT_EQ(QCLRect::GetHappyPosition({100, 1000, 300, 1020}, 200, 100, false), (TPoint{100, 900}));
    // a control as wide as the screen at the top: below, centred... on the monitor the window is on
    Screen()->SetMonitors({{0, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true, 96},
                           {1, {1920, 0, 3840, 1080}, {1920, 0, 3840, 1040}, false, 96}});
    TForm active;
    active.SetBounds(2000, 100, 400, 300);
    active.Show();
    active.SetFocus();
    ASSERT_EQ(Screen()->ActiveForm(), &active);
    // only the centred places fit: they count from the second monitor's origin
    const TRect wide{1925, 0, 3835, 940};
    EXPECT_EQ(QCLRect::GetHappyPosition(wide, 1916, 100, false), (TPoint{1920 + (1920 - 1916) / 2, 940}));
    EXPECT_TRUE(QCLRect::IsRectInAnyMonitor(TRect{1922, 940, 3838, 1040}));
    EXPECT_EQ(QCLRect::GetScreenBounds(), (TRect{1920, 0, 3840, 1040}));
    EXPECT_EQ(QCLRect::GetPrimaryMonitorZeroPoint(), (TPoint{0, 0}));
}

TEST_F(QCLFunc, Colours) {
    Byte r, g, b;
    CFxColor::DecodeColor(CFxColor::EncodeColor(300, 0, 0), r, b, g);
    EXPECT_EQ(r, 255);
    for (Integer v : {0, 17, 128, 255}) {
        CFxColor::DecodeColor(CFxColor::EncodeColor(v, 255 - v, v / 2), r, b, g);
        EXPECT_EQ(r, v);
        EXPECT_EQ(b, 255 - v);
        EXPECT_EQ(g, v / 2);
    }
    EXPECT_EQ(CFxColor::BlendColors(clBlack, clWhite, 35), TColor(0xA5A5A5));
    EXPECT_EQ(CFxColor::BlendColors(clBlack, clWhite, 50), TColor(0x7F7F7F));
    // weights past the ends of the integers are held at the ends of a component
    for (Integer percent : {1000, std::numeric_limits<Integer>::max(), std::numeric_limits<Integer>::min()})
        EXPECT_EQ(CFxColor::BlendColors(clWhite, clBlack, percent), TColor(percent > 0 ? 0xFFFFFF : 0)) << percent;
    EXPECT_EQ(CFxColor::FontColorForBackColor(0x000000), TColor(0xFFFFFF));
    EXPECT_EQ(CFxColor::FontColorForBackColor(0xFFFFFF), TColor(0));
    EXPECT_EQ(CFxColor::GetVisibleContrastColor(TColor(0x20000000)), TColor(0));
    EXPECT_EQ(CFxColor::GetVisibleContrastColor(0x202020), TColor(0xFFFFFF));
    EXPECT_EQ(CFxColor::StringToStyleColor(u"ButtonHot"), 3);
    EXPECT_EQ(CFxColor::StringToStyleColor(u"WINDOW"), 29);
    EXPECT_EQ(CFxColor::StringToStyleColor(u"nothing"), 12);

    // round trips through HSL, and no saturation gives grey, not black
    double h, s, l;
    CFxColor::ConvertRGB2HSL(200, 40, 90, h, s, l);
    CFxColor::ConvertHSL2RGB(h, s, l, r, g, b);
    EXPECT_EQ(r, 200);
    EXPECT_EQ(g, 40);
    EXPECT_EQ(b, 90);
    CFxColor::ConvertRGB2HSL(128, 128, 128, h, s, l);
    EXPECT_EQ(s, 0);
    CFxColor::ConvertHSL2RGB(h, s, l, r, g, b);
    EXPECT_EQ(r, 128);
    EXPECT_EQ(g, 128);
    EXPECT_EQ(b, 128);
}

namespace {
// A click handler that defers itself, as the framework's actions do.
class TClicker : public TObject {
public:
    std::vector<TObject*> Senders;
    bool StopInside = true;
    void Click(TObject* Sender) {
        if (TQCLDelayedEvent::DelayEventByIdent(TNotifyEvent(this, &TClicker::Click), Sender, this)) return;
        Senders.push_back(Sender);
        if (StopInside) TQCLDelayedEvent::StopDelayedEvent(this);
    }
};
} // namespace

TEST_F(QCLFunc, DelayedEventsRunOnceFromTheQueueAndTheirControlGoesAfterwards) {
    TForm main;
    Application()->SetMainForm(&main);
    TClicker clicker;
    TObject button;
    clicker.Click(&button);
    clicker.Click(&button); // pending already: dropped
    EXPECT_TRUE(clicker.Senders.empty());
    EXPECT_EQ(TQCLDelayedEvent::RegisteredCount(), 1);
    ProcessWindowMessages();
    EXPECT_EQ(clicker.Senders, (std::vector<TObject*>{&button}));
    // stopped from within its own message: taken out at once, freed only afterwards
    EXPECT_EQ(TQCLDelayedEvent::RegisteredCount(), 0);
    ProcessWindowMessages();
    EXPECT_EQ(TQCLDelayedEvent::ReleasedCount(), 0);
    Application()->SetMainForm(nullptr);
}

namespace {
struct TExecuteCounter : TObject {
    int Executed = 0;
    void Execute(TObject*) { ++Executed; }
};
} // namespace

// An action freed while its click waits in the queue: the waiting click is forgotten, never run on the freed
// action.
TEST_F(QCLFunc, AnActionFreedWithItsClickPendingIsNeverCalled) {
    TForm main;
    Application()->SetMainForm(&main);
    for (bool multi : {false, true}) {
        TExecuteCounter counter;
        int& executed = counter.Executed;
        TQCLCustAction* action = multi ? new TQCLMultiAction(nullptr) : new TQCLAction(nullptr);
        action->OnExecute = TNotifyEvent(&counter, &TExecuteCounter::Execute);
        TObject button;
        action->StandardClickEvent(&button);
        EXPECT_EQ(TQCLDelayedEvent::RegisteredCount(), 1);
        delete action;
        EXPECT_EQ(TQCLDelayedEvent::RegisteredCount(), 0);
        ProcessWindowMessages();
        ProcessWindowMessages();
        EXPECT_EQ(executed, 0);
        EXPECT_EQ(TQCLDelayedEvent::ReleasedCount(), 0);
    }
    Application()->SetMainForm(nullptr);
}

namespace {
// Deferred clicks that free the main form, while the click waits or inside its delivery.
class TMainFormCloser : public TObject {
public:
    TForm* Main = nullptr;
    bool FreeInside = false;
    Integer Runs = 0;
    void Click(TObject* Sender) {
        if (TQCLDelayedEvent::DelayEventByIdent(TNotifyEvent(this, &TMainFormCloser::Click), Sender, this)) return;
        ++Runs;
        if (FreeInside && Main) {
            Application()->SetMainForm(nullptr);
            delete Main;
            Main = nullptr;
        }
        TQCLDelayedEvent::StopDelayedEvent(this);
    }
};
} // namespace

// The main form freed while a click waits, or by the click itself: the click runs once all the same and the
// next one runs again (the main form took the deferral's control with it, and the registry kept it).
TEST_F(QCLFunc, AClickOutlivesTheMainFormFreedAroundIt) {
    for (bool inside : {false, true}) {
        TMainFormCloser closer;
        closer.Main = new TForm();
        closer.FreeInside = inside;
        Application()->SetMainForm(closer.Main);
        TObject button;
        closer.Click(&button);
        if (!inside) {
            Application()->SetMainForm(nullptr);
            delete closer.Main;
            closer.Main = nullptr;
        }
        ProcessWindowMessages();
        EXPECT_EQ(closer.Runs, 1) << inside;
        EXPECT_EQ(TQCLDelayedEvent::RegisteredCount(), 0) << inside;
        closer.Click(&button);
        ProcessWindowMessages();
        EXPECT_EQ(closer.Runs, 2) << inside;
        ProcessWindowMessages();
        EXPECT_EQ(TQCLDelayedEvent::ReleasedCount(), 0) << inside;
    }
}

TEST_F(QCLFunc, CondensedTextHasAFaintShadowOnePixelRight) {
    TBitmap bmp;
    bmp.SetSize(80, 30);
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 80, 30});
    c->Font()->SetColor(clBlack);
    c->Font()->SetHeight(-16);
    CFxCanvas::TextOutCondens(c, 5, 5, u"I");
    // the stem of the I in black, and the shadow column right of it a blend of black and white
    bool black = false, shadow = false;
    for (Integer y = 5; y < 25; ++y)
        for (Integer x = 5; x < 20; ++x) {
            if (c->Pixel(x, y) == clBlack) black = true;
            const TColor p = c->Pixel(x, y);
            if (p != clBlack && p != clWhite && (p & 0xFF) >= 0x90 && (p & 0xFF) <= 0xB0) shadow = true;
        }
    EXPECT_TRUE(black);
    EXPECT_TRUE(shadow);
    EXPECT_EQ(c->Brush()->Style(), bsSolid); // given back
}

// The condensed and rotated drawings lie on what is below them: the caller's brush (blue here) shows nowhere,
// whatever the weight of the font, and is given back as it was.
TEST_F(QCLFunc, CondensedAndRotatedTextLeaveTheBackgroundAsItWas) {
    struct TCase {
        const char* Name;
        bool Bold;
        std::function<void(TCanvas*)> Draw;
    } cases[] = {
        {"condensed", true, [](TCanvas* c) { CFxCanvas::TextOutCondens(c, 10, 10, u"Wg Wg"); }},
        {"condensed, normal weight", false, [](TCanvas* c) { CFxCanvas::TextOutCondens(c, 10, 10, u"Wg Wg"); }},
        {"condensed in a rectangle", true,
         [](TCanvas* c) { CFxCanvas::TextRectCondens(c, TRect{10, 10, 110, 40}, u"Wg Wg", DT_LEFT | DT_SINGLELINE); }},
        {"rotated", false, [](TCanvas* c) { TCanvasHelper::TextOutRotated(c, 900, 20, 100, u"Wg Wg"); }},
        {"condensed and rotated", true,
         [](TCanvas* c) { CFxCanvas::AngleTextOutCondens(c, 900, 20, 100, u"Wg Wg"); }},
    };
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        TBitmap bmp;
        bmp.SetSize(120, 120);
        TCanvas* c = bmp.Canvas();
        c->Brush()->SetColor(clWhite);
        c->FillRect(TRect{0, 0, 120, 120});
        c->Brush()->SetColor(clBlue);
        c->Font()->SetColor(clBlack);
        c->Font()->SetHeight(-16);
        c->Font()->SetStyle(k.Bold ? TFontStyles{fsBold} : TFontStyles{});
        k.Draw(c);
        Integer blue = 0, ink = 0;
        for (Integer y = 0; y < 120; ++y)
            for (Integer x = 0; x < 120; ++x) {
                const TColor p = c->Pixel(x, y);
                blue += p == clBlue;
                ink += p != clWhite && p != clBlue;
            }
        EXPECT_EQ(blue, 0);
        EXPECT_GT(ink, 0);
        EXPECT_EQ(c->Brush()->Style(), bsSolid);
        EXPECT_EQ(c->Brush()->Color(), clBlue);
    }
}

namespace {
bool AnyHook(TControl*, TMessage&) { return false; }
} // namespace

TEST_F(QCLFunc, ThemeMeasuresAndRotatedText) {
    TBitmap bmp;
    bmp.SetSize(100, 100);
    bmp.Canvas()->Font()->SetHeight(-16);
    bmp.Canvas()->RequiredState();
    EXPECT_THROW(CFxTheme::TextHeight(bmp.Canvas()->Handle()), EAssertionFailed); // no style engine
    SetStyleEngineHook(&AnyHook);
    const Integer h = CFxTheme::TextHeight(bmp.Canvas()->Handle());
    SetStyleEngineHook(nullptr);
    EXPECT_EQ(h, bmp.Canvas()->TextHeight(u"Wg"));
    EXPECT_EQ(CFxTheme::TextHeightEx(bmp.Canvas()->Handle(), u"a\r\nb", 0), 2 * h);

    // The theme's text extent: only with the style engine, in the context's font.
    HTHEME theme = OpenThemeData(0, u"BUTTON");
    TRect extent;
    EXPECT_THROW(CFxTheme::GetThemeTextExtent(theme, bmp.Canvas()->Handle(), 1, 1, u"Wg", DT_SINGLELINE, nullptr,
                                              extent),
                 EAssertionFailed);
    SetStyleEngineHook(&AnyHook);
    EXPECT_EQ(CFxTheme::GetThemeTextExtent(theme, bmp.Canvas()->Handle(), 1, 1, u"Wg", DT_SINGLELINE, nullptr, extent),
              S_OK);
    EXPECT_EQ(extent, TRect(0, 0, bmp.Canvas()->TextWidth(u"Wg"), h));
    const TRect narrow(0, 0, bmp.Canvas()->TextWidth(u"Wg Wg") - 1, 0);
    EXPECT_EQ(CFxTheme::GetThemeTextExtent(theme, bmp.Canvas()->Handle(), 1, 1, u"Wg Wg", DT_WORDBREAK, &narrow,
                                           extent),
              S_OK);
    EXPECT_EQ(extent.Height(), 2 * h); // laid out in the bounding rectangle
    EXPECT_EQ(CFxTheme::GetThemeTextExtent(nullptr, bmp.Canvas()->Handle(), 1, 1, u"Wg", 0, nullptr, extent),
              E_INVALIDARG);
    SetStyleEngineHook(nullptr);
    CloseThemeData(theme);

    const TColor face = TColor(GetSysColor(15));
    SetSysColor(15, 0x00D0E0F0);
    CFxTheme::ResetTabSheetColor();
    EXPECT_EQ(CFxTheme::GetTabSheetColor(), TColor(0x00D0E0F0));
    SetSysColor(15, 0x00F0F0F0);
    EXPECT_EQ(CFxTheme::GetTabSheetColor(), TColor(0x00D0E0F0)); // cached until reset
    CFxTheme::ResetTabSheetColor();
    EXPECT_EQ(CFxTheme::GetTabSheetColor(), TColor(0x00F0F0F0));
    SetSysColor(15, face);
    CFxTheme::ResetTabSheetColor();

    // the rotated text keeps its orientation on the canvas font; the angled one leaves the font alone
    TCanvas* c = bmp.Canvas();
    c->Brush()->SetColor(clWhite);
    c->FillRect(TRect{0, 0, 100, 100});
    c->Font()->SetColor(clBlack);
    TCanvasHelper::TextOutRotated(c, 900, 10, 90, u"Up");
    EXPECT_EQ(c->Font()->Orientation(), 900);
    c->Font()->SetOrientation(0);
    TCanvasHelper::TextOutAngle(c, 60, 10, 2700, u"Dn");
    EXPECT_EQ(c->Font()->Orientation(), 0);
    auto inkIn = [&](TRect r) {
        for (Integer y = r.Top; y < r.Bottom; ++y)
            for (Integer x = r.Left; x < r.Right; ++x)
                if (c->Pixel(x, y) != clWhite) return true;
        return false;
    };
    EXPECT_TRUE(inkIn({10, 60, 30, 90}));  // up from (10, 90): above the origin, right of it
    EXPECT_FALSE(inkIn({10, 91, 30, 100}));
    EXPECT_TRUE(inkIn({40, 10, 60, 40}));  // down from (60, 10): below the origin, left of it
    CFxCanvas::AngleTextOutCondens(c, 900, 80, 90, u"x");
    EXPECT_EQ(c->Font()->Color(), clBlack);
}

namespace {
// A style whose tab body is one colour and whose other elements draw nothing.
struct TTabBodyStyle : TCustomStyleServices {
    TColor Body = 0x00336699;
    TThemedElementDetails GetElementDetails(TThemedTab d) override { return {teTab, 1, Integer(d)}; }
    bool DrawElement(HDC dc, const TThemedElementDetails& d, const TRect& r, const TRect*, Integer) override {
        if (d.Element != teTab || d.State != Integer(ttBody)) return false;
        FillRectColor(dc, r, Body);
        return true;
    }
};
} // namespace

// The tab-sheet colour is what the active style paints as the tab body; the face colour without a style.
TEST_F(QCLFunc, TheTabSheetColourIsTheStylesTabBody) {
    TTabBodyStyle style;
    TStyleManager::SetStyle(&style);
    CFxTheme::ResetTabSheetColor();
    const TColor styled = CFxTheme::GetTabSheetColor();
    TStyleManager::SetStyle(nullptr);
    CFxTheme::ResetTabSheetColor();
    const TColor plain = CFxTheme::GetTabSheetColor();
    CFxTheme::ResetTabSheetColor();
    EXPECT_EQ(styled, TColor(0x00336699));
    EXPECT_EQ(plain, ColorToRGB(clBtnFace));
}
