// The style manager service: chooses between the platform's look and the framework's style
// ("Zelvor_Varn.vsf" in the styles folder), keeps the table of named colours from the colour files and
// writes the user's choice to the registry. A broken style or colour file leaves the style and the colours
// that were in use.
#pragma once

class IQxImageListACe;

#include <memory>

#include "styles/iZELVORStylesACe.h"
#include "styles/uZclColors.h"
#include "styles/uZelvorStyle.h"
#include "system/uAppContextExt.h"

class IStyleEngine;
class IQxSimpleIOC;

// The engine that the platform hands styled controls' messages to (nullptr: none).
using TCustomStyleEngineClass = IStyleEngine*;

// The service's only way to the platform's style manager and engine, so that tests can stand in for it.
class IQxStyleManager : public IInterface {
public:
    QX_INTERFACE_ID("{18772B82-9E20-4A83-9421-30A6D40CE9A8}")
    virtual void SetStyle(TCustomStyleServices* Style) = 0;
    virtual void UnRegisterStyle(TCustomStyleServices* Style) = 0;
    virtual TCustomStyleEngineClass GetEngineClass() = 0;
    virtual void SetEngineClass(TCustomStyleEngineClass Value) = 0;
    virtual TCustomStyleServices* GetSystemStyle() = 0;
    virtual void CallInitStyleAPI() = 0;
    virtual void CallFinalizeStyleAPI() = 0;
    virtual void RegisterStyleHook(TClass ControlClass, TClass StyleHookClass, TStyleHookFactory Factory) = 0;
    virtual void UnRegisterStyleHook(TClass ControlClass, TClass StyleHookClass) = 0;
};

// Name under which the unit's container keeps the factory of the wrapper.
extern const char16_t* const SStyleManagerIOCName;
// The unit's container; nil outside InitializeZelvorStylesACe..FinalizeZelvorStylesACe.
IPtr<IQxSimpleIOC> ZelvorStylesIOC();
void InitializeZelvorStylesACe();
void FinalizeZelvorStylesACe();

class TQxZelvorStyleManagerACe : public TQxACeWithLogSupport,
                                 public IQxZelvorStyleManagerACe,
                                 public IQxZelvorStyleManagerACeInternals,
                                 private IZclColorResolver {
    QX_CLASS(TQxZelvorStyleManagerACe, TQxACeWithLogSupport)
    QX_INTERFACES(TQxACeWithLogSupport, IQxZelvorStyleManagerACe, IQxZelvorStyleManagerACeInternals)
    QX_ACE_FORWARD(TQxACeWithLogSupport)
public:
    TQxZelvorStyleManagerACe();
    ~TQxZelvorStyleManagerACe() override;

    void SetSystemStyle(bool AForcedZelvor) override;
    void SetZelvorStyle() override;
    TColor GetZELVORColor(const String& AColorName) override;
    TSelectedStyle GetSelectedStyle() override { return fSelectedStyle; }
    void SetSelectedStyle(TSelectedStyle ASelectedStyle, TSelectedStyle ADefaultStyle) override;
    void SaveSelectedStyleToRegistry() override { SaveStyleToRegistry(fSelectedStyle); }
    void SaveStyleToRegistry(TSelectedStyle ASelectedStyle) override;
    void SetStyleFromRegistry(TSelectedStyle ADefaultStyle) override;
    void ReloadColorForZelvorStyle(Integer AColorForZCL) override;
    void ReloadColorAndBitmapsForZelvorStyle(Integer AColorForZCL) override;
    void LoadColors(const String& AFileName) override;

    TQxCustomLog* GetLog() override;
    virtual String GetDefaultColorFileName();
    // The package folder's "Styles" folder, with its delimiter.
    virtual String GetStylesFolder();

    TQxZelvorStyle* ZelvorStyle() const { return fZelvorStyle.get(); }
    Integer ColorForZCL() const { return fColorForZCL; }
    bool StyleLoaded() const { return fStyleLoaded; }
    IQxStyleManager* StyleManager() const { return fStyleManager.get(); }

protected:
    void DoInitialize() override;
    void DoDispose() override;
    virtual bool IsDeveloperMode();
    // Whether a person can see a message box; otherwise problems only go to the log.
    virtual bool IsInteractive();

private:
    void LoadStyleFile(const String& AFileName);
    void ActivateStyle();
    void LoadBaseColors(TQxZclColorTable& ATable);
    void MeasureEditButtonColors(TQxZclColorTable& ATable);
    TColor GetElementPixelColor(const TThemedElementDetails& ADetails);
    void ReportProblem(const String& AText);
    // IZclColorResolver: references see the table being built, on top of the one in use.
    TColor NamedColor(const String& name) override;
    TColor SystemColor(TColor color) override;
    TColor StyleColorByName(const String& name) override;

    void InitStyleEngine();
    void ReleaseStyleEngine();
    // The framework's hooks of forms and radio buttons.
    void RegisterStyleHooks();
    IPtr<IQxImageListACe> ImageLists();

    std::unique_ptr<TQxZelvorStyle> fZelvorStyle;
    std::unique_ptr<TQxZclColorTable> fColorNames;
    TQxZclColorTable* fBuilding = nullptr;
    TSelectedStyle fSelectedStyle = TSelectedStyle::ssZelvor;
    bool fStyleLoaded = false;
    Integer fColorForZCL = 0;
    IPtr<IQxStyleManager> fStyleManager;
};

extern const char16_t* const SStyleLoadError;
extern const char16_t* const SStyleActivateError;
