// Stateless helpers for the platform's controls: safe focusing, revealing controls behind inactive tab
// sheets, the veil behind modal dialogs, the tabbed path of a control, and interface look-ups along the
// owner and parent chains.
#pragma once

#include "controls/iControls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ScrollBars.h"

class IQxApplicationContext;
class TButton;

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
    // Shows or hides the bar and sets its information (redrawn when shown); answers the new position. Under a
    // custom style the window's frame is painted again, so that styled bars follow.
    static Integer SetScrollInfoStyled(HWND AHandle, TScrollBarKind AKind, const SCROLLINFO& AInfo, bool AShow);
    static bool IsOnVisiblePage(TControl* AControl);
    static String TabbedParentPath(TControl* AControl);
    static bool RevealControl(TControl* AControl);
    static void ShowAndFocus(TWinControl* AControl);
    static void CoverWithBlur(TWinControl* AControl, TColor AColor, Integer ABlendValue);
    // Veils AForm in white (blend 180) when the client settings ask for veils ("ModalDialogVeil").
    static void BlurDialog(TWinControl* AForm, const IPtr<IQxApplicationContext>& AAppContext);
    static void UnblurDialog(TWinControl* AForm);
    static TDragMode GetDragMode(TControl* AControl) { return AControl->DragMode(); }
};

class TControlHelper {
public:
    TControlHelper() = delete;
    static String GetText(TControl* AControl) { return AControl->Text(); }
    static TFont* GetFont(TControl* AControl) { return AControl->Font(); }
    static TColor GetColor(TControl* AControl) { return AControl->Color(); }
    // False while a linked action supplies the caption, which the form file then leaves out.
    static bool IsCaptionStoredByAction(TControl* AControl);
    // The control's Enabled follows the published Enabled of a custom action; with ACheckDefaults a
    // disabled control stays disabled.
    static void QxActionChange(TControl* AControl, TObject* ASender, bool ACheckDefaults);
    static bool IsOwnerLoading(TControl* AControl);
    // Points the control's click at AEvent (a tool control at its action).
    static void SetOnClick(TControl* AControl, const TNotifyEvent& AEvent) { AControl->OnClick = AEvent; }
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

class TControlActionLinkHelper {
public:
    TControlActionLinkHelper() = delete;
    static bool DoIsCaptionLinked(TControlActionLink* ALink);
};

class TButtonControlHelper {
public:
    TButtonControlHelper() = delete;
    static bool GetWordWrap(TButton* AButton);
};

class TComponentHelper;
