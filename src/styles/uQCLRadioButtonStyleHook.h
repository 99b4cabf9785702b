// The component library's radio-button style hook, registered for radio buttons by the style manager. Its
// picture (the library's emphasised captions and colours) comes from the component library, which is built
// after the styles: the library hands its painter over at start-up; until then the platform's picture stands.
#pragma once

#include "platform/vcl/RadioButton.h"

class TQCLCustRadioButtonStyleHook : public TRadioButtonStyleHook {
    QX_CLASS(TQCLCustRadioButtonStyleHook, TRadioButtonStyleHook)
public:
    explicit TQCLCustRadioButtonStyleHook(TWinControl* control);
    using TPainter = void (*)(TQCLCustRadioButtonStyleHook* AHook, TCanvas* ACanvas);
    // The painter of every such hook (nullptr: the platform's picture).
    static void SetPainter(TPainter APainter);
    static TPainter Painter();
    // The radio element of the button's state.
    TThemedButton ButtonDetail() const { return RadioDetail(); }

protected:
    void Paint(TCanvas* canvas) override;
};
