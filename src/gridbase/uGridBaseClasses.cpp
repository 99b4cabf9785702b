// The base grids' and page control's classes known by class name: forms and column files name them.
#include "gridbase/uGridBaseStartup.h"

#include "gridbase/uVclComCtrls.h"
#include "gridbase/uVclDBGrids.h"
#include "gridbase/uVclGrids.h"
#include "platform/rtl/TypInfo.h"

void RegisterGridBaseClasses() {
    RegisterClass<TQVclDrawGrid>();
    RegisterClass<TQVclDBGrid>();
    RegisterClass<TColumnTitle>();
    RegisterClass<TColumn>();
    RegisterClass<TColumnsWrapper>();
    RegisterClass<TQVclPageControl>();
    RegisterClass<TQvclTabSheet>();
}
