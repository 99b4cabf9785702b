// The event types of the trees, the data grids and the data navigator.
#include "FreeingHandler.h"

#include "composite/uQxComponentTreeView.h"
#include "composite/uQxDBNavigator.h"
#include "gridbase/uVclDBGrids.h"
#include "grids/uQCLDBGrid.h"
#include "grids/uQxDBGrid.h"
#include "platform/vcl/VirtualTrees.h"

using TTypes = TEventTypes<
    TDBGridClickEvent, TDrawColumnCellEvent, TDrawDataCellEvent, TGetBtnParamsEvent, TGetCellParamsEvent,
    TGetCellPropsEvent, TQxAfterAddComponentEvent, TQxAfterCreateComponentEvent,
    TQxComponentTreeViewNodeTestEvent, TQxDbGridAfterSelectionChangedEvent, TQxOnAcceptKeyEvent,
    TQxOnGetAdditionalFieldsEvent, TQxOnShowCellHint, TVSTGetTextEvent, TVTChangeEvent,
    TVTColumnVisibilityEvent, TVTCompareEvent, TVTDragAllowedEvent, TVTDragOverEvent, TVTFocusChangeEvent,
    TVTFreeNodeEvent, TVTGetImageEvent, TVTHeaderClickEvent, TVTInitChildrenEvent, TVTInitNodeEvent,
    TVTNodeMovedEvent, TVTNodeMovingEvent, TVTPaintText, TVTScrollBarShowEvent, TVTDragDropEvent, EQxNavClick,
    EQxNavClickAllow, TMethodEvent<TObject*, TQxColumn*>>;

// Handles the properties that SetFreeingHandler refused, since SetAnyHandler calls it only after a
// false from there. Its different type list makes TTypes a separate instantiation with its own map
// of remembered places, so a property unknown to the other list is still tried here in full once.
// A false from here becomes SetAnyHandler's own answer.
bool SetTreeOrGridHandler(TObject* AObject, PPropInfo AProp, TTarget* ATarget) { return TTypes::Set(AObject, AProp, ATarget); }
