#include <filesystem>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KB_COUNTS_ALLOCATIONS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KB_COUNTS_ALLOCATIONS 1
#endif
#ifdef KB_COUNTS_ALLOCATIONS
#include <sanitizer/allocator_interface.h>
#endif

#include "../frame/FrameFixture.h"
#include "StylePainting.h"
#include "platform/win/Registry.h"
#include "styles/uZelvorStylesACe.h"
#include "controls/iImageListACe.h"
#include "frame/uTalmyrEnvACe.h"
#include "system/uAppContext.h"
#include "platform/vcl/Forms.h"
#include "styles/uQCLFormStyleHook.h"
#include "styles/uQCLRadioButtonStyleHook.h"
#include "styles/uStyleEngine.h"

namespace {

class TTestManager : public TQxZelvorStyleManagerACe {
public:
    explicit TTestManager(String folder) : fFolder(std::move(folder)) {}
    String GetStylesFolder() override { return fFolder; }
    TQxCustomLog* GetLog() override { return &Log; }
    bool Logged(const String& part) const {
        for (const String& l : Log.Lines)
            if (l.find(part) != String::npos) return true;
        return false;
    }
    TCaptureLog Log;

private:
    String fFolder;
};

// The named image lists of the controls as far as the style manager asks them.
class TImageLists : public TQxApplicationContextExtension, public IQxImageListACe {
    QX_CLASS(TImageLists, TQxApplicationContextExtension)
    QX_INTERFACES(TQxApplicationContextExtension, IQxImageListACe)
    QX_ACE_FORWARD(TQxApplicationContextExtension)
public:
    void RegisterImageList(const String&, TQCLImageList*, Integer, TColor) override {}
    Integer ImageListCount() override { return 0; }
    bool ImageListExists(const String&) override { return false; }
    TQCLImageList* GetImageList(const String&) override { return nullptr; }
    void DeleteImageList(const String&) override {}
    void ReLoadComponentImages() override { Calls.push_back(u"reload"); }
    Integer GetGlyphCount(const String&) override { return 1; }
    void FillImageListWithImages(TQCLImageList*, const String&, const std::vector<Byte>&) override {}
    void SetColorForZCL(Integer AValue) override { Calls.push_back(u"color " + IntToStr(AValue)); }
    std::vector<String> Calls;
};

struct Manager : ::testing::Test {
    IPtr<IQxApplicationContext> Ctx = MakeIntf<IQxApplicationContext, TQxApplicationContext>();
    TImageLists* Lists = nullptr;
    std::filesystem::path Dir;
    TTestManager* M = nullptr;
    IPtr<IInterface> Keep;

    // the service leaves its form and radio-button hooks registered for the rest of the process; the tests
    // after this one must find the registrations as they were
    std::vector<std::pair<TClass, std::optional<std::vector<TStyleHookClass>>>> SavedHooks;

    void SetUp() override {
        for (TClass c : {&TCustomForm::StaticClassInfo(), &TForm::StaticClassInfo(), &TRadioButton::StaticClassInfo()})
            SavedHooks.push_back({c, TCustomStyleEngine::SavedStyleHooks(c)});
        Dir = std::filesystem::temp_directory_path() / ("kbmanager" + std::to_string(getpid()));
        std::filesystem::create_directories(Dir);
        setenv("XDG_CONFIG_HOME", (Dir / "config").c_str(), 1);
        SetLogsModuleFileNameForTests(FromUtf8((Dir / "KelvaraBank.hbd").string()));
        InitializeLogs();
        InitializeZelvorStylesACe();
        WriteStyle(0x00C0C0);
        Write("default.zcl", "[colors]\nzcl_LabelLink = 1,2,3\nzcl_PanelColorDefault = #102030\n");
        Write("Zelvor_Varn.zcl", "[colors]\nZCL_LabelLink = 0,0,255\n1|zcl_Variant = 1\n0|zcl_Variant = 0\n"
                                 "zcl_Ref = @zcl_PanelColorDefault\nzcl_Button = @zcl_EditButtonNormal\n");
        M = new TTestManager(FromUtf8(Dir.string()) + u"/");
        Keep = IPtr<IInterface>(static_cast<IQxZelvorStyleManagerACe*>(M));
        Lists = new TImageLists();
        Supports<IQxApplicationContextInternals>(Ctx)->RegisterExtension(
            IQxImageListACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(Lists)));
        Supports<IQxApplicationContextInternals>(Ctx)->RegisterExtension(
            IQxTalmyrEnvACe::IID, IPtr<IInterface>(static_cast<IQxDisposable*>(new TQxTalmyrEnvACe())));
        M->Init(Ctx);
    }
    void TearDown() override {
        if (M) M->Dispose();
        Keep = nullptr;
        Supports<IQxDisposable>(Ctx)->Dispose();
        Ctx = nullptr;
        TStyleManager::SetStyle(nullptr);
        FinalizeZelvorStylesACe();
        FinalizeLogs();
        SetLogsModuleFileNameForTests(String());
        std::filesystem::remove_all(Dir);
        for (const auto& [c, saved] : SavedHooks) TCustomStyleEngine::RestoreStyleHooks(c, saved);
    }
    void Write(const char* name, const std::string& text) { std::ofstream(Dir / name, std::ios::binary) << text; }
    // A style whose combo-box button is a picture of one colour.
    void WriteStyle(uint32_t rgb) {
        TSeStyleSource s;
        s.SetSourceName(u"Zelvor Varn");
        s.Bitmaps()->Add(SolidBitmap(u"b", 8, 8, Opaque(rgb)));
        auto* button = new TSeButtonObject();
        button->SetName(u"Button");
        button->Bitmap()->SetName(u"b");
        button->Bitmap()->SetRect(TRect(0, 0, 8, 8));
        button->SetTileStyle(tsStretch);
        TopObject(s, u"ComboBox")->InsertComponent(button);
        s.SaveToFile(FromUtf8((Dir / "Zelvor_Varn.vsf").string()));
    }
};

} // namespace

#ifdef KB_COUNTS_ALLOCATIONS
namespace {
thread_local bool tCounting = false;
thread_local long tAllocations = 0;
void CountAllocation(const volatile void*, size_t) {
    if (tCounting) ++tAllocations;
}
void IgnoreFree(const volatile void*) {}
} // namespace

// Paint code asks for named colours for every control: a lookup takes no memory.
TEST_F(Manager, NamedColoursAreLookedUpWithoutAllocating) {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountAllocation, IgnoreFree) != 0;
    ASSERT_TRUE(installed);
    M->SetZelvorStyle();
    const String name = u"ZCL_LabelLink", other = u"zcl_PanelColorDefault";
    TColor sum = 0;
    tAllocations = 0;
    tCounting = true;
    for (Integer i = 0; i < 100; ++i) sum += M->GetZELVORColor(name) + M->GetZELVORColor(other);
    tCounting = false;
    EXPECT_EQ(tAllocations, 0);
    EXPECT_EQ(sum, 100 * (0xFF0000 + 0x302010));
}
#endif

TEST_F(Manager, ZelvorStyleAndNamedColours) {
    EXPECT_EQ(M->GetZELVORColor(u"zcl_Nothing"), clWhite); // before any style choice
    M->SetZelvorStyle();
    EXPECT_EQ(TStyleManager::ActiveStyle(), M->ZelvorStyle());
    EXPECT_EQ(M->GetSelectedStyle(), TSelectedStyle::ssZelvor);
    EXPECT_EQ(M->GetZELVORColor(u"zcl_labellink"), TColor(0xFF0000));      // the style's file wins
    EXPECT_EQ(M->GetZELVORColor(u"ZCL_PANELCOLORDEFAULT"), TColor(0x302010)); // from the default file
    EXPECT_EQ(M->GetZELVORColor(u"zcl_Ref"), TColor(0x302010));
    EXPECT_EQ(M->GetZELVORColor(u"zcl_Variant"), 0);
    // Measured from the style's combo-box button.
    EXPECT_EQ(M->GetZELVORColor(u"zcl_EditButtonNormal"), TColor(0xC0C000));
    EXPECT_EQ(M->GetZELVORColor(u"zcl_Button"), TColor(0xC0C000));
    try {
        M->GetZELVORColor(u"zcl_Missing");
        FAIL();
    } catch (const EQxZELVORColorNotDefined& e) {
        EXPECT_NE(e.Message().find(u"zcl_Missing"), String::npos);
    }
    // Another variant reloads; the same one changes nothing.
    M->ReloadColorForZelvorStyle(1);
    EXPECT_EQ(M->GetZELVORColor(u"zcl_Variant"), 1);
    EXPECT_EQ(M->ColorForZCL(), 1);
    M->ReloadColorAndBitmapsForZelvorStyle(1);
    EXPECT_EQ(M->ColorForZCL(), 1);
    // A broken colour file: the colours in use stay whole.
    Write("Zelvor_Varn.zcl", "[colors]\nzcl_LabelLink = 9,9,9\nzcl_Bad = systemcolor: nonsense\n");
    EXPECT_ANY_THROW(M->ReloadColorForZelvorStyle(2));
    EXPECT_EQ(M->GetZELVORColor(u"zcl_LabelLink"), TColor(0xFF0000));
    EXPECT_EQ(M->GetZELVORColor(u"zcl_Variant"), 1);
}

// A colour variant whose file could not be read is not taken: the colours, the variant and the image lists stay
// as they were, so that the same variant asked for again (the file mended) is loaded.
TEST_F(Manager, AVariantThatFailedToLoadIsNotTakenAndCanBeAskedForAgain) {
    M->SetZelvorStyle();
    const std::string good = "[colors]\nzcl_LabelLink = 0,0,255\n0|zcl_Variant = 0\n2|zcl_Variant = 2\n";
    for (bool withBitmaps : {false, true}) {
        Write("Zelvor_Varn.zcl", "[colors]\nzcl_Bad = systemcolor: nonsense\n");
        Lists->Calls.clear();
        auto reload = [&] {
            if (withBitmaps) M->ReloadColorAndBitmapsForZelvorStyle(2);
            else M->ReloadColorForZelvorStyle(2);
        };
        EXPECT_ANY_THROW(reload());
        EXPECT_EQ(M->ColorForZCL(), 0) << withBitmaps;
        EXPECT_EQ(M->GetZELVORColor(u"zcl_Variant"), 0) << withBitmaps;
        // the image lists follow the variant in use
        if (!Lists->Calls.empty()) EXPECT_EQ(Lists->Calls.back(), u"color 0") << withBitmaps;
        Write("Zelvor_Varn.zcl", good);
        reload();
        EXPECT_EQ(M->ColorForZCL(), 2) << withBitmaps;
        EXPECT_EQ(M->GetZELVORColor(u"zcl_Variant"), 2) << withBitmaps;
        EXPECT_EQ(Lists->Calls.back(), withBitmaps ? u"reload" : u"color 2") << withBitmaps;
        // back to the first variant for the next round
        M->ReloadColorForZelvorStyle(0);
    }
}

TEST_F(Manager, BrokenAndMissingStyleFiles) {
    M->SetZelvorStyle();
    TQxZelvorStyle* style = M->ZelvorStyle();
    // A damaged style file at start-up: logged (no box without a person), the style in use stays whole.
    Write("Zelvor_Varn.vsf", "VCL_STYLE 2.0 this is not a compressed body");
    EXPECT_THROW(M->SetZelvorStyle(), EAbort);
    EXPECT_TRUE(M->Logged(u"Pri načítaní štýlu"));
    EXPECT_EQ(TStyleManager::ActiveStyle(), style);
    EXPECT_TRUE(style->IsSourceLoaded());
    EXPECT_EQ(style->GetName(), u"Zelvor Varn");
    EXPECT_EQ(M->GetZELVORColor(u"zcl_LabelLink"), TColor(0xFF0000));
    // A file of another kind is a failed load as well.
    Write("Zelvor_Varn.vsf", "PNG not a style at all");
    EXPECT_THROW(M->SetZelvorStyle(), EAbort);
    EXPECT_TRUE(style->IsSourceLoaded());
    std::filesystem::remove(Dir / "Zelvor_Varn.vsf");
    EXPECT_THROW(M->SetZelvorStyle(), ECannotLoadVSF);
    EXPECT_EQ(M->GetSelectedStyle(), TSelectedStyle::ssZelvor);
}

TEST_F(Manager, SystemStyleRegistryAndDisposal) {
    M->SetSelectedStyle(TSelectedStyle::ssSystem, TSelectedStyle::ssZelvor);
    EXPECT_EQ(M->GetSelectedStyle(), TSelectedStyle::ssSystem);
    EXPECT_FALSE(TStyleManager::IsCustomStyleActive());
    // Only the measured colours and the default file.
    EXPECT_EQ(M->GetZELVORColor(u"zcl_LabelLink"), TColor(0x030201));
    EXPECT_THROW(M->GetZELVORColor(u"zcl_Variant"), EQxZELVORColorNotDefined);
    // Out of range with the system look as default; a non-developer gets the system look for "forced".
    M->SetSelectedStyle(TSelectedStyle(7), TSelectedStyle::ssSystem);
    EXPECT_EQ(M->GetSelectedStyle(), TSelectedStyle::ssSystem);
    M->SetSelectedStyle(TSelectedStyle::ssSystemForcedZelvor, TSelectedStyle::ssZelvor);
    EXPECT_EQ(M->GetSelectedStyle(), TSelectedStyle::ssSystem);
    M->SetSelectedStyle(TSelectedStyle(7), TSelectedStyle(9));
    EXPECT_EQ(M->GetSelectedStyle(), TSelectedStyle::ssZelvor);
    M->SetStyleFromRegistry(TSelectedStyle::ssSystem);
    EXPECT_EQ(M->GetSelectedStyle(), TSelectedStyle::ssZelvor);
    M->SaveStyleToRegistry(TSelectedStyle::ssSystemForcedZelvor);
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKeyReadOnly(u"\\Software\\Zelvor Software\\Talmyr\\SelectedStyle"));
    EXPECT_EQ(reg.ReadString(u"SelectedStyleIndex"), u"1");
    // Disposal takes the style out of the platform's hands before freeing it.
    ASSERT_EQ(TStyleManager::ActiveStyle(), M->ZelvorStyle());
    M->Dispose();
    M = nullptr;
    EXPECT_FALSE(TStyleManager::IsCustomStyleActive());
    TBitmap b(4, 4);
    EXPECT_FALSE(StyleServices()->DrawElement(b.Canvas()->Handle(), {teButton, 1, 0}, TRect(0, 0, 4, 4), nullptr, 0));
}

namespace {

// Stands in for the platform's style manager: a system style with themes off, and a record of the calls.
class TThemesOff : public TCustomStyleServices {
public:
    bool ThemesEnabled() override { return false; }
};

class TRecordingStyleManager : public TInterfacedObject, public IQxStyleManager {
    QX_CLASS(TRecordingStyleManager, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxStyleManager)
public:
    TRecordingStyleManager(IPtr<IQxStyleManager> real, std::vector<std::string>* calls)
        : fReal(std::move(real)), fCalls(calls) {}
    void SetStyle(TCustomStyleServices* Style) override {
        fCalls->push_back(Style == &fSystem ? "SetStyle(system)" : "SetStyle");
        fReal->SetStyle(Style == &fSystem ? nullptr : Style);
    }
    void UnRegisterStyle(TCustomStyleServices* Style) override {
        fCalls->push_back("UnRegisterStyle");
        fReal->UnRegisterStyle(Style);
    }
    TCustomStyleEngineClass GetEngineClass() override { return fReal->GetEngineClass(); }
    void SetEngineClass(TCustomStyleEngineClass Value) override {
        fCalls->push_back(Value ? "SetEngineClass" : "SetEngineClass(nil)");
        fReal->SetEngineClass(Value);
    }
    TCustomStyleServices* GetSystemStyle() override { return &fSystem; }
    void CallInitStyleAPI() override {
        fCalls->push_back("CallInitStyleAPI");
        fReal->CallInitStyleAPI();
    }
    void CallFinalizeStyleAPI() override {
        fCalls->push_back("CallFinalizeStyleAPI");
        fReal->CallFinalizeStyleAPI();
    }
    void RegisterStyleHook(TClass c, TClass h, TStyleHookFactory f) override { fReal->RegisterStyleHook(c, h, f); }
    void UnRegisterStyleHook(TClass c, TClass h) override { fReal->UnRegisterStyleHook(c, h); }

private:
    IPtr<IQxStyleManager> fReal;
    std::vector<std::string>* fCalls;
    TThemesOff fSystem;
};

} // namespace

// The service reaches the platform only through the wrapper that the unit's container makes.
TEST_F(Manager, PlatformReachedThroughTheContainersWrapper) {
    M->Dispose();
    Keep = nullptr;
    std::vector<std::string> calls;
    IPtr<IQxSimpleIOC> ioc = ZelvorStylesIOC();
    ASSERT_TRUE(ioc);
    IPtr<IQxStyleManager> real = IOCNew<IQxStyleManager>(*ioc, SStyleManagerIOCName);
    ASSERT_TRUE(real);
    EXPECT_EQ(real->GetSystemStyle(), TStyleManager::SystemStyle());
    ioc->Exchange(SStyleManagerIOCName, [&] {
        return IPtr<IInterface>(static_cast<IQxStyleManager*>(new TRecordingStyleManager(real, &calls)));
    });
    M = new TTestManager(FromUtf8(Dir.string()) + u"/");
    Keep = IPtr<IInterface>(static_cast<IQxZelvorStyleManagerACe*>(M));
    M->Init(Ctx);
    EXPECT_EQ((std::vector<std::string>{"SetEngineClass", "CallInitStyleAPI"}), calls);
    EXPECT_EQ(real->GetEngineClass(), TStyleEngine::Engine());
    // Themes switched off: the system look is refused and the framework style goes in.
    M->SetSelectedStyle(TSelectedStyle::ssSystem, TSelectedStyle::ssZelvor);
    EXPECT_EQ(M->GetSelectedStyle(), TSelectedStyle::ssSystemForcedZelvor);
    EXPECT_EQ(TStyleManager::ActiveStyle(), M->ZelvorStyle());
    EXPECT_EQ(calls.back(), "SetStyle");
    calls.clear();
    M->Dispose();
    M = nullptr;
    EXPECT_EQ((std::vector<std::string>{"UnRegisterStyle", "CallFinalizeStyleAPI", "SetEngineClass(nil)"}), calls);
    EXPECT_FALSE(TStyleManager::IsCustomStyleActive());
    EXPECT_EQ(real->GetEngineClass(), nullptr);
    ioc->RestoreAll();
}

// Without the unit's container the service cannot start.
TEST_F(Manager, NoContainerNoService) {
    M->Dispose();
    Keep = nullptr;
    M = nullptr;
    FinalizeZelvorStylesACe();
    auto* m = new TTestManager(FromUtf8(Dir.string()) + u"/");
    IPtr<IInterface> keep(static_cast<IQxZelvorStyleManagerACe*>(m));
    EXPECT_THROW(m->Init(nullptr), EIntfCastError);
    InitializeZelvorStylesACe();
}

// Forms and radio buttons get the framework's hooks while the service lives.
TEST_F(Manager, StyleHooksOfFormsAndRadioButtons) {
    auto last = [](TClass c) -> TClass {
        const std::vector<TStyleHookClass>* hooks = TCustomStyleEngine::RegisteredHooks(c);
        return hooks && !hooks->empty() ? hooks->back().HookClass : nullptr;
    };
    EXPECT_EQ(last(&TCustomForm::StaticClassInfo()), &TQCLFormStyleHook::StaticClassInfo());
    EXPECT_EQ(last(&TForm::StaticClassInfo()), &TQCLFormStyleHook::StaticClassInfo());
    EXPECT_EQ(last(&TRadioButton::StaticClassInfo()), &TQCLCustRadioButtonStyleHook::StaticClassInfo());
    M->SetZelvorStyle();
    ASSERT_TRUE(TStyleManager::IsCustomStyleActive());
    {
        TForm form;
        form.Show();
        form.Perform(WM_NULL, 0, 0);
        ASSERT_NE(TStyleEngine::FindHook(&form), nullptr);
        EXPECT_EQ(TStyleEngine::FindHook(&form)->ClassName(), u"TQCLFormStyleHook");
    }
    M->Dispose();
    M = nullptr;
    // the hooks outlive the service: a form styled later still finds its hook
    EXPECT_EQ(last(&TForm::StaticClassInfo()), &TQCLFormStyleHook::StaticClassInfo());
    EXPECT_EQ(last(&TRadioButton::StaticClassInfo()), &TQCLCustRadioButtonStyleHook::StaticClassInfo());
    {
        IPtr<IQxStyleManager> platform = IOCNew<IQxStyleManager>(*ZelvorStylesIOC(), SStyleManagerIOCName);
        platform->SetEngineClass(TStyleEngine::Engine());
        platform->CallInitStyleAPI();
        TQxZelvorStyle style;
        platform->SetStyle(&style);
        {
            TForm form;
            EXPECT_NO_THROW({
                form.Show();
                form.Perform(WM_NULL, 0, 0);
            });
        }
        platform->SetStyle(nullptr);
        platform->CallFinalizeStyleAPI();
        platform->SetEngineClass(nullptr);
    }
    // a service made again registers nothing twice
    auto* again = new TTestManager(FromUtf8(Dir.string()) + u"/");
    IPtr<IInterface> keep(static_cast<IQxZelvorStyleManagerACe*>(again));
    again->Init(Ctx);
    EXPECT_EQ(TCustomStyleEngine::RegisteredHooks(&TForm::StaticClassInfo())->size(), 1u);
    again->Dispose();
}

// Only an application context with the environment service can tell a developer.
TEST_F(Manager, ForcedStyleWithoutTheEnvironmentServiceIsAnError) {
    Supports<IQxApplicationContextInternals>(Ctx)->UnregisterExtension(IQxTalmyrEnvACe::IID, true);
    EXPECT_THROW(M->SetSelectedStyle(TSelectedStyle::ssSystemForcedZelvor, TSelectedStyle::ssZelvor), EIntfCastError);
}

// The component images follow every change of the look; colour variants reach the image lists first.
TEST_F(Manager, ImageListsFollowTheStyle) {
    M->SetZelvorStyle();
    EXPECT_EQ(Lists->Calls, std::vector<String>({u"reload"}));
    Lists->Calls.clear();
    M->ReloadColorForZelvorStyle(1);
    EXPECT_EQ(Lists->Calls, std::vector<String>({u"color 1"}));
    Lists->Calls.clear();
    M->ReloadColorForZelvorStyle(1); // unchanged: nothing
    M->ReloadColorAndBitmapsForZelvorStyle(0);
    EXPECT_EQ(Lists->Calls, std::vector<String>({u"color 0", u"reload"}));
    Lists->Calls.clear();
    M->SetSystemStyle(false);
    EXPECT_EQ(Lists->Calls, std::vector<String>({u"reload"}));
    // A missing colour file stops before the image lists.
    Lists->Calls.clear();
    std::filesystem::remove(Dir / "Zelvor_Varn.zcl");
    EXPECT_ANY_THROW(M->SetZelvorStyle());
    EXPECT_TRUE(Lists->Calls.empty());
}

// Without the image-list service the look cannot change: the checked cast fails.
TEST_F(Manager, NoImageListServiceNoStyle) {
    Supports<IQxApplicationContextInternals>(Ctx)->UnregisterExtension(IQxImageListACe::IID, true);
    EXPECT_THROW(M->SetZelvorStyle(), EIntfCastError);
}
