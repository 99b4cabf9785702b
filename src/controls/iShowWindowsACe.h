// The window rules of every modal window: the window treated as active, the parameters of modal, popup
// and top-most forms, the application on the task bar, the wait window suspended while a modal window is
// up, and the platform message box owned by the right window on the right monitor. Beside them the
// parent-form sentinels, the marker interfaces through which forms ask for these rules, and the veil.
#pragma once

#include "platform/vcl/Forms.h"
#include "platform/rtl/Interfaces.h"

class IQxCannotShowFormErrorMessage;

// Parent forms that are no forms: top-most without owner, and without owner as a window of its own.
inline TCustomForm* const TopMostParentForm = reinterpret_cast<TCustomForm*>(NativeUInt(0xDFFFFFFF));
inline TCustomForm* const WithoutPopupParentForm = reinterpret_cast<TCustomForm*>(NativeUInt(0xEFFFFFFF));
constexpr HWND TopMostParentWnd = 0xDFFFFFFF;
constexpr HWND WithoutPopupParentWnd = 0xEFFFFFFF;
inline bool IsParentFormSentinel(const TCustomForm* AForm) {
    return AForm == TopMostParentForm || AForm == WithoutPopupParentForm;
}

class IQxShowWithoutPopupForm : public IInterface {
public:
    QX_INTERFACE_ID("{FFCC7418-0486-4BA5-AEDE-BDC16F50930C}")
    virtual bool GetShowWithoutPopupForm() = 0;
    virtual void SetShowWithoutPopupForm(bool AValue) = 0;
};

class IQxShowTopMostForm : public IInterface {
public:
    QX_INTERFACE_ID("{AC0CB17F-2DB7-4D56-91A7-6C9032E34827}")
    virtual bool GetShowTopMostForm() = 0;
    virtual void SetShowTopMostForm(bool AValue) = 0;
};

class IQxOverSplashForm : public IInterface {
public:
    QX_INTERFACE_ID("{D7D53B06-F6AF-4A70-A220-172385A0AA4C}")
};

class IQxToolForm : public IInterface {
public:
    QX_INTERFACE_ID("{65B56B08-F734-4FC3-8ED3-EE42760BB6C6}")
};

class IQxCutomModalDialog : public IInterface {
public:
    QX_INTERFACE_ID("{F2491324-A6BC-475F-A31D-F358CC98C6B3}")
    virtual void DialogLoadProperties() = 0;
};

class IQxModalDialogLook : public IInterface {
public:
    QX_INTERFACE_ID("{25427AE4-AB38-419B-B1D8-BE4C39CCA07B}")
};

// A component that stands in for a parent form names the real one.
class IQxParentFormRedirect : public IInterface {
public:
    QX_INTERFACE_ID("{656F271E-6F73-487B-9B1D-1E36D62FE1F4}")
    virtual TCustomForm* GetRealParentForm(bool AValue) = 0;
};

class IQxNoVeilForm : public IInterface {
public:
    QX_INTERFACE_ID("{556B4BED-1235-4ADC-B947-B59229DA17B1}")
};

// The interface AObject implements, found by the language's own cast (forms implement these by
// inheriting them); nil when it does not.
template <class I> I* FormInterface(TObject* AObject) { return dynamic_cast<I*>(AObject); }

// The veil: a translucent child window over a form's client area while a modal dialog runs.
class TBluringForm : public TCustomForm {
    QX_CLASS(TBluringForm, TCustomForm)
public:
    using TCustomForm::TCustomForm;
    void Cover(TWinControl* AControl, TColor AColor, Integer ABlendValue);
};

class CFxShowWindows {
public:
    CFxShowWindows() = delete;
    static HWND ActiveFormHandle();
    static TCustomForm* ActiveForm();
    static HWND ActiveWindowHandle();
    static void CreateModalFormParams(TCustomForm* AForm, TCreateParams& AParams);
    static void CreateModalFormParamsWithoutPopupForm(TCustomForm* AForm, TCreateParams& AParams);
    static void CreateModalFormTopMostForm(TCustomForm* AForm, TCreateParams& AParams);
    static void CreatePopupFormParams(TCustomForm* AForm, TCreateParams& AParams);
    static void CreateRuntimePopupFormParams(TCustomForm* AForm, TCreateParams& AParams);
    static void CreateTestingPopupFormParams(TCustomForm* AForm, TCreateParams& AParams);
    static NativeInt GetAppExtStyle();
    static void SetAppExtStyle(NativeInt AExtStyle);
    static void HideAppOnTaskBar(HWND AHandle);
    static void ShowWindowOnTaskBar(HWND AHandle);
    static void ShowAppOnTaskBar(HWND AHandle) { ShowWindowOnTaskBar(AHandle); }
    static void InitializeApplicationHandle(HWND AHandle) { ShowWindowOnTaskBar(AHandle); }
    static void SetWindowText(HWND AHandle, const String& AText);
    static void MessageBoxHandler(HWND APopupWnd, bool ABefore);
    static void ModalDialogHandler(HWND APopupWnd, bool ABefore);
    static Integer MessageBox(const String& AText, const String& ACaption, Integer AFlags, HWND APopupWnd);

    // The application's active-form event: it may name the window to treat as active.
    using TGetActiveFormHandle = std::function<void(HWND&)>;
    static void SetOnGetActiveFormHandle(TGetActiveFormHandle AEvent);
    // Whether the application reads right to left (the boxes then read so too).
    static void SetApplicationRightToLeft(bool AValue);
};

// The interactive check of the top application context: raises ECannotShowWindow when the process runs
// non-interactively. A process without that service counts as interactive.
void CheckCanShowWindow(const String& AWindowInfo, IQxCannotShowFormErrorMessage* AForm);
