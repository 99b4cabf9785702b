// Stateless helpers for the platform's controls: safe focusing, revealing controls behind inactive tab
// sheets, the veil behind modal dialogs, the tabbed path of a control, and interface look-ups along the
// owner and parent chains.
#pragma once

#include "controls/iControls.h"
#include "platform/vcl/Forms.h"

class IQxApplicationContext;

class TWinControlHelper {
public:
    TWinControlHelper() = delete;
    static void SetFocusIfPossible(TWinControl* AControl);
    static bool CanFocusInForm(TWinControl* AControl);
    static bool ContainsControl(TWinControl* AParent, TControl* AControl);
    static void DoSelectNext(TWinControl* AControl, TWinControl* ACurrent, bool AGoForward, bool ACheckTabStop);
    static bool CallDoKeyPress(TCustomForm* AForm, Char& AKey);
    static bool IsInActiveWindow(TWinControl* AControl);
    static void DestroyHandleForRecreate(TWinControl* AControl);
    static bool IsOnVisiblePage(TControl* AControl);
    static String TabbedParentPath(TControl* AControl);
    static bool RevealControl(TControl* AControl);
    static void ShowAndFocus(TWinControl* AControl);
    static void CoverWithBlur(TWinControl* AControl, TColor AColor, Integer ABlendValue);
    // Veils AForm in white (blend 180) when the client settings ask for veils ("ModalDialogVeil").
    static void BlurDialog(TWinControl* AForm, const IPtr<IQxApplicationContext>& AAppContext);
    static void UnblurDialog(TWinControl* AForm);
};

class TControlHelper {
public:
    TControlHelper() = delete;
    static String GetText(TControl* AControl) { return AControl->Text(); }
    static TFont* GetFont(TControl* AControl) { return AControl->Font(); }
    static TColor GetColor(TControl* AControl) { return AControl->Color(); }
    // The platform keeps no actions: no action link provides a caption.
    static bool IsCaptionStoredByAction(TControl*) { return true; }
    static bool IsOwnerLoading(TControl* AControl);
    // The first object along the owners (while they are controls), then the parents, that implements I.
    template <class I> static I* FindInterface(TControl* AControl) {
        if (!AControl) return nullptr;
        if (I* found = dynamic_cast<I*>(AControl)) return found;
        I* result = nullptr;
        if (auto* owner = dynamic_cast<TControl*>(AControl->Owner())) result = FindInterface<I>(owner);
        if (!result) result = FindInterface<I>(AControl->Parent());
        return result;
    }
    template <class I> static bool IsSupportedByObject(TObject* AObject) { return dynamic_cast<I*>(AObject); }
};

class TComponentHelper;
