// What controls rely on of the style manager: the selected-style choice, the manager's interface with
// the contract of its named colours, its exceptions, and the way a control reaches the service.
#pragma once

#include <cstdint>

#include "frame/iZelvorStyleManagerACe.h"
#include "platform/vcl/Graphics.h"
#include "system/iAppContext.h"

QX_EXCEPTION(EZelvorStyles, Exception)
QX_EXCEPTION(ECannotLoadZCL, EZelvorStyles)
QX_EXCEPTION(ECannotLoadVSF, EZelvorStyles)
QX_EXCEPTION(EQxZELVORColorNotDefined, Exception)

// Texts of the exceptions ("%s": the file or colour name).
extern const char16_t* const SCannotLoadZCL;
extern const char16_t* const SCannotLoadVSF;
extern const char16_t* const SZELVORColorNotDefined;

// The style manager (declared with the frame, which selects the style at start-up). GetZELVORColor: the
// name is looked up without regard to case; an unknown name gives white until a style has been applied, and
// raises EQxZELVORColorNotDefined afterwards; it allocates nothing, so that it can be asked in every paint.
class IQxZelvorStyleManagerACeInternals : public IInterface {
public:
    QX_INTERFACE_ID("{40F000A4-7E35-40AD-81AD-B2385A11030A}")
    virtual void LoadColors(const String& AFileName) = 0;
};

// The application context of the user interface, through which controls reach the style manager (nil
// until the GUI project stores its context).
IPtr<IQxApplicationContext> StyleContext();
void SetStyleContext(const IPtr<IQxApplicationContext>& AContext);
// Clears it (the unit's finalisation).
void FinalizeStyleContext();

// The style manager by a checked cast of StyleContext: raises EIntfCastError when none is registered.
IPtr<IQxZelvorStyleManagerACe> ZelvorStyleManager();
// The same by a test: nil when none is registered.
IPtr<IQxZelvorStyleManagerACe> SupportsZelvorStyleManager();
// A named colour of the style manager in StyleContext; AFallback without a manager, and, with AUnnamedToo,
// also for a name the style does not define.
TColor ZelvorNamedColor(const String& AName, TColor AFallback, bool AUnnamedToo = false);
