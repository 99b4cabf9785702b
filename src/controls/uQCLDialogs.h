// The framework's modal dialogs and message boxes. Without a window system the question goes to whoever
// drives the process (platform/rtl/Interaction.h); a non-interactive process refuses it.
#pragma once

#include <functional>

#include "controls/iQCLMessageBox.h"
#include "runtime/iQRLMessageBox.h"

class TControl;
class TCustomForm;
struct TInteractionQuestion;
class TWinControl;

QX_EXCEPTION(EQCLSetRedraw, Exception)

class QCLDialog {
public:
    QCLDialog() = delete;
    // Shows AForm modally by the framework's rules: refused when the process is not interactive, the
    // dialog look, centred on the parent's monitor, the wait window suspended, the parent veiled, the
    // modal loop on the main thread. AParentForm may be nil or a sentinel of iShowWindowsACe.h.
    static Integer ShowModal(TCustomForm* AForm, TCustomForm* AParentForm);
    static Integer ShowModal(TCustomForm* AForm, TControl* AParentControl);
    static Integer ShowModal(TCustomForm* AForm, std::nullptr_t) { return ShowModal(AForm, (TCustomForm*)nullptr); }
    // The runtime library's way in: a form goes the way above; a component that only stands for a dialog
    // is one question to whoever drives the process, under the same rules.
    static Integer ShowModal(TQxForm* AForm, TQxForm* AParentForm);
    // The first form up the parent chain from AControl itself.
    static TCustomForm* GetParentForm(TControl* AControl);
    // A dialog without a form of its own (the driver's input, choice and file questions): one question
    // to whoever drives the process, refused when the process is not interactive, the wait window
    // suspended meanwhile.
    static Integer Ask(TInteractionQuestion& AQuestion, const String& AClassName, String* AText = nullptr);
};

// Runs a procedure while a control neither redraws nor realigns; nested runs for one control act once.
class CFxAntiFlicker {
public:
    CFxAntiFlicker() = delete;
    static void Run(TWinControl* AControl, const std::function<void()>& AProc, bool AWithDisableRedraw,
                    bool AWithDisableAlign);
    static bool Active();
};

// The interactive check of every window: the interactive service's, then the installed check of
// QCLMessageBox::SetCanShowWindowCheck; raises to refuse.
void QCLCheckCanShowWindow(const String& AText);


// Installs the dialog services for runtime code (RegisterDialogServices) and removes them.
void InitializeQCLDialogs();
void FinalizeQCLDialogs();
