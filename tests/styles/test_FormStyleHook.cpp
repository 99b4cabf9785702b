#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "WindowStyleFixture.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StandardScrollBars.h"
#include "platform/vcl/Windows.h"
#include "styles/uQCLForm.h"
#include "styles/uQCLFormStyleHook.h"
#include "styles/uQCLRadioButtonStyleHook.h"
#include "styles/uStyleEngine.h"

namespace {

// The framework's hook with its painting state open to the tests.
class TProbeFormHook : public TQCLFormStyleHook {
    QX_CLASS(TProbeFormHook, TQCLFormStyleHook)
public:
    using TQCLFormStyleHook::TQCLFormStyleHook;
    TMainMenuBarStyleHook* Bar() const { return FMainMenuBarHook; }
    Integer& Width() { return FWidth; }
    Integer YOffset() const { return FYOffset; }
    Integer XOffset() const { return FXOffset; }
    bool Active() const { return FFormActive; }
    TRect CaptionRect() const { return FCaptionRect; }
    TRect BorderSize() { return GetBorderSize(); }
};

struct TClicks : TObject {
    Integer Count = 0;
    void Click(TObject*) { ++Count; }
};

uint32_t RgbInFormStyleHook(TBitmap& b, Integer x, Integer y) { return b.PixelValue(x, y) & 0xFFFFFF; }

struct FormHook : StyleClasses {
    TQVclCustomStyle Style;
    TQCLForm* Form = nullptr;
    std::optional<std::vector<TStyleHookClass>> SavedForm, SavedRadio;

    void SetUp() override {
        StyleClasses::SetUp();
        TSeStyleSource s;
        BuildWindowStyle(s);
        TBytesStream out;
        s.SaveToStream(&out);
        TBytesStream in(out.Bytes());
        ASSERT_TRUE(Style.Source()->LoadFromStream(&in));
        Style.Source()->Fonts()->GetFont(ktfCaptionTextNormal)->SetColor(clWhite);
        // a class left registered with no hook would make the engine refuse its controls in later tests
        SavedForm = TCustomStyleEngine::SavedStyleHooks(&TForm::StaticClassInfo());
        SavedRadio = TCustomStyleEngine::SavedStyleHooks(&TRadioButton::StaticClassInfo());
        TCustomStyleEngine::RegisterStyleHook<TForm, TProbeFormHook>();
        TCustomStyleEngine::RegisterStyleHook<TRadioButton, TQCLCustRadioButtonStyleHook>();
        TStyleEngine::Initialize();
        TStyleManager::SetStyle(&Style);
        Form = new TQCLForm();
        Form->SetBounds(100, 100, 300, 200);
        Form->SetCaption(u"Účty");
        Form->Show();
        Form->Perform(WM_NULL, 0, 0);
    }
    void TearDown() override {
        delete Form;
        TStyleManager::SetStyle(nullptr);
        TStyleEngine::Finalize();
        TCustomStyleEngine::UnRegisterStyleHook<TForm, TProbeFormHook>();
        TCustomStyleEngine::UnRegisterStyleHook<TRadioButton, TQCLCustRadioButtonStyleHook>();
        TCustomStyleEngine::RestoreStyleHooks(&TForm::StaticClassInfo(), SavedForm);
        TCustomStyleEngine::RestoreStyleHooks(&TRadioButton::StaticClassInfo(), SavedRadio);
        StyleClasses::TearDown();
    }
    TProbeFormHook* Hook() { return dynamic_cast<TProbeFormHook*>(TStyleEngine::FindHook(Form)); }
    std::unique_ptr<TBitmap> PaintFrame() {
        auto b = std::make_unique<TBitmap>(Form->Width(), Form->Height());
        b->Canvas()->Brush()->SetColor(clWhite);
        b->Canvas()->FillRect(TRect(0, 0, b->Width(), b->Height()));
        Form->Perform(WM_NCPAINT, 0, reinterpret_cast<LPARAM>(b->Canvas()->Handle()));
        return b;
    }
};

bool HasColour(TBitmap& b, const TRect& area, uint32_t rgb) {
    for (Integer y = area.Top; y < area.Bottom; ++y)
        for (Integer x = area.Left; x < area.Right; ++x)
            if (RgbInFormStyleHook(b, x, y) == rgb) return true;
    return false;
}

} // namespace

TEST_F(FormHook, StyledFrameCaptionAndButtons) {
    ASSERT_NE(Hook(), nullptr);
    // The window takes the style's frame: a 26-pixel caption and 4-pixel borders.
    EXPECT_EQ(GetNonClientMargins(Form->Handle()), TRect(4, 26, 4, 4));
    auto b = PaintFrame();
    if (const char* dir = std::getenv("KB_PICTURES")) b->SaveToPNGFile(FromUtf8(dir) + u"/styled-form.png");
    EXPECT_EQ(RgbInFormStyleHook(*b, 150, 3), 0x000080u); // caption
    EXPECT_EQ(RgbInFormStyleHook(*b, 1, 100), 0x808080u); // left border
    EXPECT_EQ(RgbInFormStyleHook(*b, 150, 198), 0x808080u); // bottom border
    // Close and minimise buttons side by side at the right.
    EXPECT_EQ(RgbInFormStyleHook(*b, 290, 10), 0xCC2222u);
    EXPECT_EQ(RgbInFormStyleHook(*b, 272, 10), 0xCC2222u);
    EXPECT_TRUE(HasColour(*b, Hook()->CaptionRect(), 0xFFFFFF)); // the title
    // Activation is answered by the hook.
    TMessage m{};
    m.Msg = WM_NCACTIVATE;
    m.WParam = 0;
    EXPECT_TRUE(Hook()->HandleMessage(m));
    EXPECT_FALSE(Hook()->Active());
    m.WParam = 1;
    EXPECT_TRUE(Hook()->HandleMessage(m));
    EXPECT_TRUE(Hook()->Active());
    // Hit tests against the painted frame.
    TRect wr;
    GetWindowRect(Form->Handle(), wr);
    auto hit = [&](Integer x, Integer y) {
        return Form->Perform(WM_NCHITTEST, 0, LPARAM(uint16_t(wr.Left + x)) | (LPARAM(uint16_t(wr.Top + y)) << 16));
    };
    EXPECT_EQ(hit(150, 10), HTCAPTION);
    EXPECT_EQ(hit(1, 100), HTBORDER);
    EXPECT_EQ(hit(150, 100), HTCLIENT);
}

// The caption's buttons are where the hit test looks for them before the frame is painted, and where the new
// size puts them before the frame painted at the old size is painted again.
TEST_F(FormHook, CaptionButtonsAreFoundWithoutAPaint) {
    ASSERT_NE(Hook(), nullptr);
    auto hit = [&](Integer x, Integer y) {
        TRect wr;
        GetWindowRect(Form->Handle(), wr);
        return Form->Perform(WM_NCHITTEST, 0, LPARAM(uint16_t(wr.Left + x)) | (LPARAM(uint16_t(wr.Top + y)) << 16));
    };
    const struct {
        Integer Width;
        Integer X;
        LRESULT Hit;
    } cases[] = {{300, 290, HTCLOSE}, {300, 272, HTMINBUTTON}, {400, 390, HTCLOSE}, {400, 372, HTMINBUTTON},
                 {400, 290, HTCAPTION}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Width) + " wide, at " + std::to_string(c.X));
        if (Form->Width() != c.Width) {
            PaintFrame(); // at the old size
            Form->SetBounds(100, 100, c.Width, 200);
        }
        EXPECT_EQ(hit(c.X, 10), c.Hit);
    }
}

TEST_F(FormHook, SuppressedIconAndTitle) {
    Form->SetSuppressIconAndTitle(true);
    auto b = PaintFrame();
    uint32_t c = RgbInFormStyleHook(*b, 7, 7);
    EXPECT_EQ(c, 0x000080u);
    // No title, and flat borders of 6 pixels in the caption's colour.
    EXPECT_FALSE(HasColour(*b, Hook()->CaptionRect(), 0xFFFFFF));
    for (TPoint p : {TPoint(5, 100), TPoint(294, 100), TPoint(150, 194), TPoint(0, 199)}) EXPECT_EQ(RgbInFormStyleHook(*b, p.X, p.Y), c);
    EXPECT_EQ(RgbInFormStyleHook(*b, 6, 100), 0xFFFFFFu); // the client area is not the frame's
    EXPECT_EQ(RgbInFormStyleHook(*b, 290, 10), 0xCC2222u); // the buttons stay
}

TEST_F(FormHook, MenuBarFollowsTheMenu) {
    TMainMenu menu;
    auto* file = new TMenuItem(&menu);
    file->SetCaption(u"&Súbor");
    TClicks clicks;
    file->OnClick = TNotifyEvent(&clicks, &TClicks::Click);
    menu.Items()->Add(file);
    Form->SetMenu(&menu);
    Form->Perform(WM_NCCALCSIZE, 0, 0);
    ASSERT_NE(Hook()->Bar(), nullptr);
    const Integer bar = GetSystemMetrics(SM_CYMENU);
    EXPECT_EQ(GetNonClientMargins(Form->Handle()).Top, 26 + bar);
    // The bar under the caption answers the hit test as the menu's, so that a click there chooses its items.
    const TRect place = Form->MenuBarRect();
    EXPECT_EQ(place.Top, 26);
    EXPECT_EQ(place.Height(), bar);
    TRect wr;
    GetWindowRect(Form->Handle(), wr);
    for (auto [at, hit] : {std::pair{TPoint(place.Left + 3, place.Top + 3), HTMENU},
                           std::pair{TPoint(place.Left + 3, place.Bottom + 3), HTCLIENT}}) {
        const TPoint p = wr.TopLeft() + at;
        EXPECT_EQ(Form->Perform(WM_NCHITTEST, 0, (LPARAM(p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF)), hit);
    }
    // Dialog characters reach the styled bar only with Alt.
    EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, u's', 0), 0);
    EXPECT_EQ(clicks.Count, 0);
    EXPECT_EQ(Form->Perform(CM_DIALOGCHAR, u's', 0x20000000), 1);
    EXPECT_EQ(clicks.Count, 1);
    // A menu without items: no styled bar after the next size calculation.
    menu.Items()->Clear();
    Form->Perform(WM_NCCALCSIZE, 0, 0);
    EXPECT_EQ(Hook()->Bar(), nullptr);
    EXPECT_EQ(GetNonClientMargins(Form->Handle()).Top, 26);
    // An MDI child never keeps one.
    auto* again = new TMenuItem(&menu);
    again->SetCaption(u"Ú&pravy");
    menu.Items()->Add(again);
    Form->Perform(WM_NCCALCSIZE, 0, 0);
    EXPECT_NE(Hook()->Bar(), nullptr);
    Form->SetFormStyle(fsMDIChild);
    Form->Perform(WM_NCCALCSIZE, 0, 0);
    EXPECT_EQ(Hook()->Bar(), nullptr);
    Form->SetFormStyle(fsNormal);
    // A freed menu is forgotten by the form.
    Form->Perform(WM_NCCALCSIZE, 0, 0);
    Form->SetMenu(nullptr);
    Form->Perform(WM_NCCALCSIZE, 0, 0);
    EXPECT_EQ(Hook()->Bar(), nullptr);
}

// An item that frees the form, chosen by its Alt letter through the styled bar: the form's hook is let go with
// the form while its handling of the character still runs, and nothing of the hook is touched after it.
TEST_F(FormHook, AnItemThatFreesTheFormChosenThroughTheBar) {
    struct TCloser : TObject {
        TCustomForm* Form = nullptr;
        void Click(TObject*) { delete Form; }
    } closer;
    closer.Form = Form;
    auto* menu = new TMainMenu(Form);
    auto* item = new TMenuItem(menu);
    item->SetCaption(u"&Zavrieť");
    item->OnClick = TNotifyEvent(&closer, &TCloser::Click);
    menu->Items()->Add(item);
    Form->SetMenu(menu);
    Form->Perform(WM_NCCALCSIZE, 0, 0);
    ASSERT_NE(Hook()->Bar(), nullptr);
    const TSurvival alive(Form);
    Form->Perform(CM_DIALOGCHAR, u'z', 0x20000000);
    EXPECT_FALSE(alive);
    Form = nullptr;
}

// The engine let go by a handler that runs inside the form hook's handling (an item chosen through the bar):
// the form, which lives on, gets its own frame back then, as when the engine is let go from outside.
TEST_F(FormHook, EngineLetGoInsideTheHooksHandlingGivesTheFrameBack) {
    struct TFinalizer : TObject {
        void Click(TObject*) { TStyleEngine::Finalize(); }
    } finalizer;
    auto* menu = new TMainMenu(Form);
    auto* item = new TMenuItem(menu);
    item->SetCaption(u"&Zavrieť");
    item->OnClick = TNotifyEvent(&finalizer, &TFinalizer::Click);
    menu->Items()->Add(item);
    Form->SetMenu(menu);
    Form->Perform(WM_NCCALCSIZE, 0, 0);
    ASSERT_NE(Hook()->Bar(), nullptr);
    const TRect styled = GetWindowFrameMargins(Form->Handle());
    Form->Perform(CM_DIALOGCHAR, u'z', 0x20000000);
    EXPECT_EQ(TStyleEngine::FindHook(Form), nullptr);
    const TRect left = GetWindowFrameMargins(Form->Handle());
    SetWindowFrame(Form->Handle(), nullptr);
    const TRect own = GetWindowFrameMargins(Form->Handle());
    ASSERT_NE(styled, own);
    EXPECT_EQ(left, own);
}

TEST_F(FormHook, SizesOfMinimisedAndMaximisedForms) {
    TCustomForm* main = Application()->MainForm();
    // A minimised window without main form keeps its size handling to itself.
    Form->SetWindowState(wsMinimized);
    Application()->SetMainForm(nullptr);
    Hook()->Width() = -1;
    Form->Perform(WM_SIZE, 0, 0);
    EXPECT_EQ(Hook()->Width(), -1);
    Application()->SetMainForm(Form);
    Form->Perform(WM_SIZE, 0, 0);
    EXPECT_EQ(Hook()->Width(), Form->Width());
    Application()->SetMainForm(main);
    // Maximised: borders of at least 8 and the caption offsets.
    Form->SetWindowState(wsMaximized);
    EXPECT_EQ(Hook()->BorderSize(), TRect(8, 26 + 7, 8, 8));
    EXPECT_EQ(Hook()->YOffset(), 7);
    EXPECT_EQ(Hook()->XOffset(), 8);
    // Minimised from maximised: comes back maximised, no offsets.
    Form->SetWindowState(wsMinimized);
    WINDOWPLACEMENT placement;
    ASSERT_TRUE(GetWindowPlacement(Form->Handle(), placement));
    EXPECT_EQ(placement.flags, WPF_RESTORETOMAXIMIZED);
    EXPECT_EQ(Hook()->BorderSize(), TRect(8, 26 + 7, 8, 8));
    EXPECT_EQ(Hook()->YOffset(), 0);
    Form->SetWindowState(wsNormal);
    EXPECT_EQ(Hook()->BorderSize(), TRect(4, 26, 4, 4));
}

TEST_F(FormHook, CaptionChangesWhileShowing) {
    Integer shown = 0;
    struct TOnShow : TObject {
        TQCLForm* F;
        Integer* Count;
        void Show(TObject*) {
            ++*Count;
            F->SetCaption(u"Výpisy");
            EXPECT_TRUE(F->FormState().Contains(fsShowing));
        }
    } onShow;
    onShow.F = Form;
    onShow.Count = &shown;
    Form->Hide();
    Form->OnShow = TNotifyEvent(&onShow, &TOnShow::Show);
    Form->Show();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(Form->FormState().Contains(fsShowing));
    EXPECT_EQ(Form->Caption(), u"Výpisy");
    EXPECT_EQ(GetWindowText(Form->Handle()), u"Výpisy");
    auto b = PaintFrame();
    EXPECT_TRUE(HasColour(*b, Hook()->CaptionRect(), 0xFFFFFF));
}

TEST_F(FormHook, RadioButtonsOfTheFramework) {
    auto* a = new TRadioButton(Form);
    a->SetParent(Form);
    a->SetBounds(10, 10, 100, 20);
    a->SetCaption(u"Áno");
    auto* b = new TRadioButton(Form);
    b->SetParent(Form);
    b->SetBounds(10, 40, 100, 20);
    a->Perform(WM_NULL, 0, 0);
    EXPECT_EQ(TStyleEngine::FindHook(a)->ClassName(), u"TQCLCustRadioButtonStyleHook");
    a->SetChecked(true);
    b->Click();
    EXPECT_TRUE(b->Checked());
    EXPECT_FALSE(a->Checked());
    // The hook paints the caption itself.
    TBitmap face(100, 20);
    face.Canvas()->Brush()->SetColor(clWhite);
    face.Canvas()->FillRect(TRect(0, 0, 100, 20));
    a->Perform(WM_PAINT, reinterpret_cast<WPARAM>(face.Canvas()->Handle()), 0);
    bool ink = false;
    for (Integer y = 0; y < 20; ++y)
        for (Integer x = 17; x < 100; ++x) ink = ink || RgbInFormStyleHook(face, x, y) != 0xFFFFFF;
    EXPECT_TRUE(ink);
}

// Back to the system look the window has the frame of its styles again.
TEST_F(FormHook, SystemLookGivesTheFrameBack) {
    ASSERT_NE(Hook(), nullptr);
    EXPECT_EQ(GetNonClientMargins(Form->Handle()), TRect(4, 26, 4, 4));
    TStyleManager::SetStyle(nullptr);
    EXPECT_EQ(GetNonClientMargins(Form->Handle()), NonClientMarginsOf(GetWindowLong(Form->Handle(), GWL_STYLE),
                                                                      GetWindowLong(Form->Handle(), GWL_EXSTYLE)));
    // A custom style again: the style's frame.
    TStyleManager::SetStyle(&Style);
    EXPECT_EQ(GetNonClientMargins(Form->Handle()), TRect(4, 26, 4, 4));
}
