// The component library's classes known by class name that no unit's own start-up registers.
#include "controls/uControlsStartup.h"

#include "controls/uModalDialog.h"
#include "controls/uQCLAction.h"
#include "controls/uQCLActionListController.h"
#include "controls/uQCLCustComboButton.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLFileIterator.h"
#include "controls/uQCLFileNameEdit.h"
#include "controls/uQCLImage.h"
#include "controls/uQCLImageList.h"
#include "controls/uQCLPopupMenu.h"
#include "controls/uQCLSpeedButton.h"
#include "controls/uQCLSplitter.h"
#include "controls/uVclSpeedButton.h"
#include "platform/rtl/TypInfo.h"

void RegisterControlsClasses() {
    RegisterClass<TQCLCustAction>();
    RegisterClass<TQCLCustActionListController>();
    RegisterClass<TQCLCustComboButton>();
    RegisterClass<TQCLCustPopupMenu>();
    RegisterClass<TQCLPopupMenu>();
    // the items a form file holds under a popup menu
    RegisterClass<TMenuItem>();
    RegisterClass<TQCLDirectoryEdit>();
    RegisterClass<TQCLEditButton>();
    RegisterClass<TQCLFileIterator>();
    RegisterClass<TQCLImage>();
    RegisterClass<TQCLImageList>();
    RegisterClass<TQCLSpeedButton>();
    RegisterClass<TQCLSplitter>();
    RegisterClass<TModalDialog>();
    RegisterClass<TVCLSpeedButton>();
}
