// The framework's form style hook: the platform's styled frame, with the menu-bar painter dropped when the
// form's menu goes or empties, window activation always answered, dialog characters handed to the styled
// menu bar only with Alt, a minimised window without main form sized by the window itself, and for forms that
// suppress icon and title a caption bar of one colour with flat 6-pixel borders.
#pragma once

#include "platform/vcl/FormStyleHook.h"

class TQCLFormStyleHook : public TFormStyleHook {
    QX_CLASS(TQCLFormStyleHook, TFormStyleHook)
public:
    using TFormStyleHook::TFormStyleHook;
    bool HandleMessage(TMessage& message) override;
    void WndProc(TMessage& message) override;
    // Frees the painter of the main-menu bar (the base makes a new one when the form has a menu again).
    void FreeMainMenuBarHook();

protected:
    void PaintNC(TCanvas* canvas) override;
    void CMDialogChar(TMessage& message) override;
    void WMNCCalcSize(TMessage& message) override;
    void WMSetText(TMessage& message) override;
    void WMSize(TMessage& message) override;
    // The caption height and border widths the suppressed caption is painted with; a maximised form (or a
    // minimised one that comes back maximised) also sets the caption offsets.
    TRect GetBorderSize();
};
