// The event types of the trees and the data grids.
#include "FreeingHandler.h"

#include "composite/uQxComponentTreeView.h"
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
    TVTNodeMovedEvent, TVTNodeMovingEvent, TVTPaintText, TVTScrollBarShowEvent, TVTDragDropEvent>;

bool SetTreeOrGridHandler(TObject* AObject, PPropInfo AProp, TTarget* ATarget) { return TTypes::Set(AObject, AProp, ATarget); }
