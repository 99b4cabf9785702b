// The composite controls known by class name that no unit's own start-up registers.
#include "composite/uCompositeStartup.h"

#include "composite/uQxComponentTreeView.h"
#include "composite/uQxRollComboEditPopup.h"
#include "platform/rtl/TypInfo.h"

void RegisterCompositeClasses() {
    RegisterClass<TQxPopupRollListBox>();
    RegisterClass<TQxComponentTreeView>();
}
