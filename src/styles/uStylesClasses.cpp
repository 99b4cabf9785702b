// The style library's classes known by class name: style files and forms name them.
#include "styles/uStylesStartup.h"

#include "platform/rtl/TypInfo.h"
#include "styles/uQCLForm.h"
#include "styles/uSeBitmaps.h"
#include "styles/uSeStyleObjects.h"
#include "styles/uSeStyleSource.h"

// Registration has to run before a style file or form naming one of these classes is read. Each
// class has its own line, so a new class that is to be found by name needs one too.
void RegisterStylesClasses() {
    RegisterClass<TSeStyleSource>();
    RegisterClass<TseBitmapLink>();
    RegisterClass<TSeStyleObject>();
    RegisterClass<TSeActiveObject>();
    RegisterClass<TSeBitmapObject>();
    RegisterClass<TSeActiveBitmap>();
    RegisterClass<TSeSystemButton>();
    RegisterClass<TSeButtonObject>();
    RegisterClass<TSeTextObject>();
    RegisterClass<TSeLinkStyleObject>();
    RegisterClass<TSeActiveStyleObject>();
    RegisterClass<TSeColorButtonObject>();
    RegisterClass<TSeRollPanelObject>();
    RegisterClass<TQCLForm>();
}
