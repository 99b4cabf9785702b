// The radio button: one of the radio buttons of a parent is checked; a click checks this one. And its style
// hook, which paints the button with the active style's radio element and caption.
#pragma once

#include "platform/vcl/StyleHooks.h"

// Published: Checked, Caption and TWinControl's.
class TRadioButton : public TWinControl {
    QX_CLASS(TRadioButton, TWinControl)
    QX_PUBLISHED
public:
    explicit TRadioButton(TComponent* owner = nullptr);
    bool Checked() const { return fChecked; }
    // Checking one clears the others of the same parent.
    void SetChecked(bool v);
    void Click() override;
    TTextRole TextRole() const override { return TTextRole::trCheck; }
    Integer TextRoleValue() const override { return fChecked ? 1 : 0; }

protected:
    void PaintWindow(HDC dc) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void WndProc(TMessage& message) override;

private:
    bool fChecked = false;
};

class TRadioButtonStyleHook : public TMouseTrackControlStyleHook {
    QX_CLASS(TRadioButtonStyleHook, TMouseTrackControlStyleHook)
public:
    explicit TRadioButtonStyleHook(TWinControl* control);
    void WndProc(TMessage& message) override;

protected:
    void PaintBackground(TCanvas* canvas) override;
    void Paint(TCanvas* canvas) override;
    void MouseEnter() override { Invalidate(); }
    void MouseLeave() override { Invalidate(); }
    // The radio element of the button's state.
    TThemedButton RadioDetail() const;
    bool FPressed = false;
};
