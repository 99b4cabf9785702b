/*
 * Keeps the host program's file name as written and in upper case, from start-up to shutdown.
 */
#include "driver/uHBDApplicationName.h"

#include "frame/uDLLProject.h"
#include "platform/rtl/StrUtils.h"
#include "system/iQRLFileUtils.h"
#include "system/iQRLSystem.h"

// A function-local static is constructed on first use, whatever the initialisation order.
String& ApplicationName() {
    static String name;
    return name;
}

void InitializeHBDApplicationName() {
    ApplicationName() = QRLFile::ExtractFileNameFromWindowsPath(QRLSystem::GetDLLName(0));
    UpperApplicationName() = AnsiUpperCase(ApplicationName());
}

void FinalizeHBDApplicationName() {
    ApplicationName().clear();
    UpperApplicationName().clear();
}
