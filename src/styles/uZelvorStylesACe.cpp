/*
 * Chooses the visual style, loads its style and colour files and answers colour lookups.
 * Initialising takes the style manager from a shared container, which has to be set up before,
 * then starts the engine and makes the style and an empty colour table. Selecting the ZELVOR style
 * loads the style file, activates it, builds the colours and reloads the images, in that order,
 * because colours are measured and resolved through the active style. The service is itself the
 * resolver of a table under construction. Disposal takes the style from the platform before
 * freeing it.
 */
#include "styles/uZelvorStylesACe.h"

#include "controls/iImageListACe.h"
#include "platform/vcl/Forms.h"
#include "styles/uQCLFormStyleHook.h"
#include "styles/uQCLRadioButtonStyleHook.h"

#include <mutex>

#include "frame/iInteractiveACe.h"
#include "frame/iTalmyrEnvACe.h"
#include "frame/uSimpleIOC.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/win/Registry.h"
#include "runtime/uCoreUtils.h"
#include "system/iQRLTalmyrEnv.h"

const char16_t* const SStyleLoadError = u"Pri načítaní štýlu %s došlo k chybe.";
const char16_t* const SStyleActivateError = u"Pri nastavovaní vizuálneho štýlu došlo k chybe.";

namespace {
const char16_t* const cStyleName = u"Zelvor_Varn";

String BoolText(bool v) { return v ? u"True" : u"False"; }

// Each operation is one call into the platform's style manager, its engine or the style classes.
class TQxStyleManager : public TInterfacedObject, public IQxStyleManager {
    QX_CLASS(TQxStyleManager, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxStyleManager)
public:
    // The platform has no system hooks for menus, dialogs or tooltips, so there are none to switch off.
    void SetStyle(TCustomStyleServices* Style) override { TStyleManager::SetStyle(Style); }
    // A style is never left active once its owner lets it go; the system style is never taken away.
    void UnRegisterStyle(TCustomStyleServices* Style) override {
        if (Style && TStyleManager::ActiveStyle() != TStyleManager::SystemStyle() &&
            TStyleManager::ActiveStyle() == Style)
            TStyleManager::SetStyle(nullptr);
    }
    TCustomStyleEngineClass GetEngineClass() override { return TCustomStyleEngine::Engine(); }
    // The standard engine is initialised and, when null is asked for while it is current,
    // finalised. Any other value, also null while another engine is current, is simply set.
    void SetEngineClass(TCustomStyleEngineClass Value) override {
        if (Value == TStyleEngine::Engine())
            TStyleEngine::Initialize();
        else if (!Value && TCustomStyleEngine::Engine() == TStyleEngine::Engine())
            TStyleEngine::Finalize();
        else
            TCustomStyleEngine::SetEngine(Value);
    }
    TCustomStyleServices* GetSystemStyle() override { return TStyleManager::SystemStyle(); }
    void CallInitStyleAPI() override { TQxFriendlyCustomStyle::CallInitStyleAPI(); }
    void CallFinalizeStyleAPI() override { TQxFriendlyCustomStyle::CallFinalizeStyleAPI(); }
    void RegisterStyleHook(TClass ControlClass, TClass StyleHookClass, TStyleHookFactory Factory) override {
        TCustomStyleEngine::RegisterStyleHook(ControlClass, StyleHookClass, std::move(Factory));
    }
    void UnRegisterStyleHook(TClass ControlClass, TClass StyleHookClass) override {
        TCustomStyleEngine::UnRegisterStyleHook(ControlClass, StyleHookClass);
    }
};

std::mutex gUnitLock;
Integer gUnitCount = 0;
IPtr<IQxSimpleIOC> gIOC;
}  // namespace

const char16_t* const SStyleManagerIOCName = u"{E3ED78D3-4D4A-49CB-A86B-B17D7CCEC3CA}";

IPtr<IQxSimpleIOC> ZelvorStylesIOC() {
    std::lock_guard<std::mutex> g(gUnitLock);
    return gIOC;
}

// Calls are counted: the first makes the container and later ones just add to the count, so each
// call needs its own finalising call.
void InitializeZelvorStylesACe() {
    std::lock_guard<std::mutex> g(gUnitLock);
    if (gUnitCount++ > 0) return;
    gIOC = NewSimpleIOC();
    gIOC->RegisterType(SStyleManagerIOCName,
                       [] { return IPtr<IInterface>(static_cast<IQxStyleManager*>(new TQxStyleManager)); });
}

void FinalizeZelvorStylesACe() {
    std::lock_guard<std::mutex> g(gUnitLock);
    // With a count of 2 this call leaves 1 and keeps the container; the next one lets it go. A
    // call at 0 does nothing, so the count cannot become negative.
    if (gUnitCount == 0 || --gUnitCount > 0) return;
    gIOC = nullptr;
}

TQxZelvorStyleManagerACe::TQxZelvorStyleManagerACe() = default;

TQxZelvorStyleManagerACe::~TQxZelvorStyleManagerACe() {
    // A service freed without its disposal still leaves no active style behind.
    if (fZelvorStyle && TStyleManager::ActiveStyle() == fZelvorStyle.get()) TStyleManager::SetStyle(nullptr);
}

void TQxZelvorStyleManagerACe::InitStyleEngine() {
    fStyleManager->SetEngineClass(TStyleEngine::Engine());
    fStyleManager->CallInitStyleAPI();
}

// Undoes the start in reverse: the style API is finalised while the engine is still set.
void TQxZelvorStyleManagerACe::ReleaseStyleEngine() {
    fStyleManager->CallFinalizeStyleAPI();
    fStyleManager->SetEngineClass(nullptr);
}

TQxCustomLog* TQxZelvorStyleManagerACe::GetLog() {
    if (TQxCustomLog* log = GetNamedLog(u"Styles")) return log;
    return TQxACeWithLogSupport::GetLog();
}

String TQxZelvorStyleManagerACe::GetStylesFolder() {
    return IncludeTrailingPathDelimiter(QRLTalmyrEnv::QRLPackagePath() + u"Styles");
}

String TQxZelvorStyleManagerACe::GetDefaultColorFileName() { return GetStylesFolder() + u"default" + u".zcl"; }

void TQxZelvorStyleManagerACe::DoInitialize() {
    TQxACeWithLogSupport::DoInitialize();
    // Null until the container has been initialised, so that call must come before the service is
    // started.
    IPtr<IQxSimpleIOC> ioc = ZelvorStylesIOC();
    if (!ioc) throw EIntfCastError(u"Interface not supported");
    fStyleManager = IOCNew<IQxStyleManager>(*ioc, SStyleManagerIOCName);
    if (!fStyleManager) throw EIntfCastError(u"Interface not supported");
    InitStyleEngine();
    fZelvorStyle = std::make_unique<TQxZelvorStyle>();
    fColorNames = std::make_unique<TQxZclColorTable>();
    // The selection is recorded before a style is loaded. Until the loaded flag is set, an unknown
    // colour name gives white instead of an exception.
    fSelectedStyle = TSelectedStyle::ssZelvor;
    fStyleLoaded = false;
    RegisterStyleHooks();
}

void TQxZelvorStyleManagerACe::RegisterStyleHooks() {
    // A service made again finds its hooks from the one before: each is registered once.
    auto once = [this](TClass control, TClass hook, TStyleHookFactory factory) {
        // Control and hook must both match for a skip; another hook on the same control does not
        // stop the registration.
        if (const std::vector<TStyleHookClass>* hooks = TCustomStyleEngine::RegisteredHooks(control))
            for (const TStyleHookClass& h : *hooks)
                if (h.HookClass == hook) return;
        fStyleManager->RegisterStyleHook(control, hook, std::move(factory));
    };
    auto form = [](TWinControl* c) -> TStyleHook* { return new TQCLFormStyleHook(c); };
    once(&TCustomForm::StaticClassInfo(), &TQCLFormStyleHook::StaticClassInfo(), form);
    once(&TForm::StaticClassInfo(), &TQCLFormStyleHook::StaticClassInfo(), form);
    once(&TRadioButton::StaticClassInfo(), &TQCLCustRadioButtonStyleHook::StaticClassInfo(),
         [](TWinControl* c) -> TStyleHook* { return new TQCLCustRadioButtonStyleHook(c); });
}

// The style is always taken out of the platform's hands before it is freed.
void TQxZelvorStyleManagerACe::DoDispose() {
    // Skipped when there is no style, as before initialising or after an earlier disposal, so the
    // engine is not released twice.
    if (fZelvorStyle && fStyleManager) {
        fStyleManager->UnRegisterStyle(fZelvorStyle.get());
        fZelvorStyle.reset();
        // The hooks stay registered: forms and radio buttons styled later still need them.
        ReleaseStyleEngine();
    }
    fColorNames.reset();
    fStyleManager = nullptr;
    TQxACeWithLogSupport::DoDispose();
}

// A checked cast: a context without the environment service is an error, not "no developer".
bool TQxZelvorStyleManagerACe::IsDeveloperMode() {
    IPtr<IQxTalmyrEnvACe> env = AppContextSupports<IQxTalmyrEnvACe>(GetAppContext());
    if (!env) throw EIntfCastError(u"Interface not supported");
    return env->GetIsDeveloper();
}

// A context without this service counts as not interactive, so problems are logged and no message
// box appears.
bool TQxZelvorStyleManagerACe::IsInteractive() {
    IPtr<IQxInteractiveACe> i = AppContextSupports<IQxInteractiveACe>(GetAppContext());
    return i && i->GetIsInteractive();
}

void TQxZelvorStyleManagerACe::ReportProblem(const String& AText) {
    Log(llWarning, AText);
    if (IsInteractive()) ShowSimpleMsg(AText, nullptr);
}

void TQxZelvorStyleManagerACe::SetZelvorStyle() {
    Log(llDebug, u"Setting the ZELVOR style.");
    fSelectedStyle = TSelectedStyle::ssZelvor;
    Log(llDebug, Format(u"Setting the %s style.", {String(cStyleName)}));
    LoadStyleFile(GetStylesFolder() + cStyleName + u".vsf");
    ActivateStyle();
    // Comes after the activation, as the edit button colours are read off elements drawn with the
    // active style.
    LoadColors(GetStylesFolder() + cStyleName + u".zcl");
    ImageLists()->ReLoadComponentImages();
    // Set last. During a first load an unknown reference therefore becomes white; in later loads
    // it throws.
    fStyleLoaded = true;
}

// The image-list service of the service's own context (a checked cast).
IPtr<IQxImageListACe> TQxZelvorStyleManagerACe::ImageLists() {
    IPtr<IQxImageListACe> lists = AppContextSupports<IQxImageListACe>(GetAppContext());
    if (!lists) throw EIntfCastError(u"Interface not supported");
    return lists;
}

void TQxZelvorStyleManagerACe::SetSystemStyle(bool AForcedZelvor) {
    Log(llDebug, Format(u"Setting System Style, Forcing Zelvor style: %s.", {BoolText(AForcedZelvor)}));
    bool enabled = fStyleManager->GetSystemStyle()->Enabled();
    // The forced value is also taken when the system style is not enabled. Colour reloading for
    // another variant tests for ssZelvor, so it does nothing under either system value.
    fSelectedStyle = AForcedZelvor || !enabled ? TSelectedStyle::ssSystemForcedZelvor : TSelectedStyle::ssSystem;
    Log(llDebug, Format(u"Styles are enabled: %s.", {BoolText(enabled)}));
    if (fSelectedStyle != TSelectedStyle::ssSystem) {
        Log(llDebug, u"Setting style Zelvor.");
        LoadStyleFile(GetStylesFolder() + cStyleName + u".vsf");
        ActivateStyle();
        LoadColors(GetStylesFolder() + cStyleName + u".zcl");
        ImageLists()->ReLoadComponentImages();
    } else {
        Log(llDebug, u"Setting style using graphics from API Windows.");
        fStyleManager->SetStyle(fStyleManager->GetSystemStyle());
        auto table = std::make_unique<TQxZclColorTable>();
        // Only the default colour file is read here, as the second file belongs to the ZELVOR
        // style. The old table stays in use until the new one is complete.
        LoadBaseColors(*table);
        fColorNames = std::move(table);
        ImageLists()->ReLoadComponentImages();
    }
    fStyleLoaded = true;
}

void TQxZelvorStyleManagerACe::SetSelectedStyle(TSelectedStyle ASelectedStyle, TSelectedStyle ADefaultStyle) {
    switch (ASelectedStyle) {
    case TSelectedStyle::ssSystem: SetSystemStyle(false); break;
    // A developer gets the ZELVOR style forced; for others the system style is used if it is
    // enabled.
    case TSelectedStyle::ssSystemForcedZelvor: SetSystemStyle(IsDeveloperMode()); break;
    case TSelectedStyle::ssZelvor: SetZelvorStyle(); break;
    // A value outside the list falls back to the default, and a default outside it to ssZelvor, so
    // the recursion ends after two further calls at most.
    default: SetSelectedStyle(ADefaultStyle, TSelectedStyle::ssZelvor); break;
    }
}

void TQxZelvorStyleManagerACe::SetStyleFromRegistry(TSelectedStyle) {
    SetSelectedStyle(TSelectedStyle::ssZelvor, TSelectedStyle::ssZelvor);
}

void TQxZelvorStyleManagerACe::SaveStyleToRegistry(TSelectedStyle ASelectedStyle) {
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(u"\\Software\\Zelvor Software\\Talmyr\\SelectedStyle", true))
        throw ERegistryException(u"Failed to create key \\Software\\Zelvor Software\\Talmyr\\SelectedStyle");
    // Stored as the number of the enumerator in text form, so changing the order of the
    // enumerators changes what saved values mean.
    reg.WriteString(u"SelectedStyleIndex", IntToStr(Integer(ASelectedStyle)));
}

TColor TQxZelvorStyleManagerACe::GetZELVORColor(const String& AColorName) {
    TColor c;
    if (fColorNames && fColorNames->FindColor(AColorName, c)) return c;
    if (fStyleLoaded) throw EQxZELVORColorNotDefined(Format(SZELVORColorNotDefined, {AColorName}));
    return clWhite;
}

void TQxZelvorStyleManagerACe::ReloadColorForZelvorStyle(Integer AColorForZCL) {
    if (fSelectedStyle != TSelectedStyle::ssZelvor || AColorForZCL == fColorForZCL) return;
    Log(llDebug, u"Reloading colors for current ZELVOR style.");
    const Integer previous = fColorForZCL;
    IPtr<IQxImageListACe> lists = ImageLists();
    fColorForZCL = AColorForZCL;
    lists->SetColorForZCL(AColorForZCL);
    try {
        LoadColors(GetStylesFolder() + cStyleName + u".zcl");
    } catch (...) {
        // the colours in use are the previous variant's: so are the variant and the image lists, and the same
        // variant asked for again is loaded again
        fColorForZCL = previous;
        lists->SetColorForZCL(previous);
        throw;
    }
}

// Unlike the colours-only reload, the image lists hear of the variant after the colours have
// loaded, so a failed load has just the variant field to put back. The images are then reloaded
// too.
void TQxZelvorStyleManagerACe::ReloadColorAndBitmapsForZelvorStyle(Integer AColorForZCL) {
    if (fSelectedStyle != TSelectedStyle::ssZelvor || AColorForZCL == fColorForZCL) return;
    Log(llDebug, u"Reloading colors and bitmaps for current ZELVOR style.");
    const Integer previous = fColorForZCL;
    fColorForZCL = AColorForZCL;
    try {
        LoadColors(GetStylesFolder() + cStyleName + u".zcl");
    } catch (...) {
        fColorForZCL = previous; // not taken: the colours in use are the previous variant's
        throw;
    }
    IPtr<IQxImageListACe> lists = ImageLists();
    lists->SetColorForZCL(AColorForZCL);
    lists->ReLoadComponentImages();
}

// The new table is built aside: the colours in use stay until every file of the new ones has been read.
void TQxZelvorStyleManagerACe::LoadColors(const String& AFileName) {
    auto table = std::make_unique<TQxZclColorTable>();
    LoadBaseColors(*table);
    // Set again because the base load put the pointer back to its former value. References in the
    // style's file can so find names from the default file.
    fBuilding = table.get();
    // Declared after the table and so destroyed before it: on an exception the pointer is cleared
    // before the table it points to is freed.
    struct TDone {
        TQxZclColorTable*& Ref;
        ~TDone() { Ref = nullptr; }
    } done{fBuilding};
    table->LoadColorFile(AFileName);
    fColorNames = std::move(table);
}

void TQxZelvorStyleManagerACe::LoadBaseColors(TQxZclColorTable& ATable) {
    ATable.SetVariant(fColorForZCL);
    ATable.SetResolver(this);
    ATable.OnProblem = [this](const String& p) { Log(llWarning, p); };
    // Stored ahead of the file, so its lines can refer to them, as in "@zcl_EditButtonNormal", or
    // replace them. The file's names arrive in lower case and still match, because the table
    // ignores case.
    MeasureEditButtonColors(ATable);
    TQxZclColorTable* previous = fBuilding;
    fBuilding = &ATable;
    struct TBack {
        TQxZclColorTable*& Ref;
        TQxZclColorTable* Old;
        ~TBack() { Ref = Old; }
    } back{fBuilding, previous};
    ATable.LoadColorFile(GetDefaultColorFileName());
}

void TQxZelvorStyleManagerACe::MeasureEditButtonColors(TQxZclColorTable& ATable) {
    TCustomStyleServices* s = StyleServices();
    ATable.SetNamedColor(u"zcl_EditButtonNormal", GetElementPixelColor(s->GetElementDetails(tcDropDownButtonNormal)));
    ATable.SetNamedColor(u"zcl_EditButtonDisabled", GetElementPixelColor(s->GetElementDetails(tcDropDownButtonDisabled)));
    ATable.SetNamedColor(u"zcl_EditButtonHot", GetElementPixelColor(s->GetElementDetails(tcDropDownButtonHot)));
}

TColor TQxZelvorStyleManagerACe::GetElementPixelColor(const TThemedElementDetails& ADetails) {
    // The element is laid out at 20 by 20 but just its top left corner lands on the bitmap. Pixel
    // 1, 1 is one step in from both edges.
    TBitmap b(2, 2);
    StyleServices()->DrawElement(b.Canvas()->Handle(), ADetails, TRect(0, 0, 20, 20), nullptr, 0);
    return b.Canvas()->Pixel(1, 1);
}

void TQxZelvorStyleManagerACe::LoadStyleFile(const String& AFileName) {
    if (!FileExists(AFileName)) throw ECannotLoadVSF(Format(SCannotLoadVSF, {AFileName}));
    Log(llDebug, Format(u"Loading the file %s.", {AFileName}));
    try {
        // A file that holds no style is a failed load; the style in use stays whole.
        if (!fZelvorStyle->LoadSourceFromFile(AFileName)) throw EReadError(u"The file holds no style");
    } catch (const EAbort&) {
        // Passed on as it is. This handler must stand before the one for Exception, the base
        // class, which would report the abort as a load error.
        throw;
    } catch (const Exception& e) {
        ReportProblem(Format(SStyleLoadError, {AFileName}) + u"\r\n" + e.Message());
        throw EAbort(u"Operation aborted");
    }
}

void TQxZelvorStyleManagerACe::ActivateStyle() {
    try {
        fStyleManager->SetStyle(fZelvorStyle.get());
    } catch (const Exception& e) {
        ReportProblem(String(SStyleActivateError) + u"\r\n" + e.Message());
        // The problem has been reported already; EAbort stops the caller without a second message.
        throw EAbort(u"Operation aborted");
    }
}

TColor TQxZelvorStyleManagerACe::NamedColor(const String& name) {
    TColor c;
    // Looks in the table under construction and not in the one in use, so a name left out of the
    // new files does not quietly keep its old colour.
    if (fBuilding && fBuilding->FindColor(name, c)) return c;
    if (fStyleLoaded) throw EQxZELVORColorNotDefined(Format(SZELVORColorNotDefined, {name}));
    return clWhite;
}

TColor TQxZelvorStyleManagerACe::SystemColor(TColor color) { return StyleServices()->GetSystemColor(color); }

// A style colour by its name without "sc"; an unknown name gives the edit colour.
TColor TQxZelvorStyleManagerACe::StyleColorByName(const String& name) {
    // The index serves both the name list and TStyleColor, so the two must keep the same order.
    for (Integer i = 0; i < cStyleColorIdentCount; ++i)
        if (SameText(name, StyleColorIdent(i))) return StyleServices()->GetStyleColor(TStyleColor(i));
    return StyleServices()->GetStyleColor(scEdit);
}
