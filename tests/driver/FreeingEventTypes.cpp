// The event types the project declares, but those of the trees and the data grids (their headers name
// enumerators alike): a published event property takes exactly one of them.
#include "FreeingHandler.h"

#include "business/iBusinessObjects.h"
#include "composite/iCmplTalmyr.h"
#include "composite/iRoll.h"
#include "composite/uQxPageControl.h"
#include "controls/uDataSetLinks.h"
#include "controls/uQCLAction.h"
#include "controls/uQCLFileIterator.h"
#include "controls/uQCLFileNameEdit.h"
#include "controls/uQCLMultiAction.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLPopupMenu.h"
#include "controls/uQCLPopupWindow.h"
#include "controls/uQCLStringGrid.h"
#include "datasets/RxMemDS.h"
#include "datasets/uDataCol.h"
#include "datasets/uDataDataSet.h"
#include "datasets/uDataPkg.h"
#include "datasets/uDynamicSQLDataSetFactory.h"
#include "datasets/uMonikerDataSet.h"
#include "datasets/uObjectDataSet.h"
#include "datasets/uPackageDataSet.h"
#include "datasets/uQALMemoryData.h"
#include "datasets/uRowsDataSet.h"
#include "gridbase/uVclComCtrls.h"
#include "gridbase/uVclGrids.h"
#include "grids/uQxMultiGrid.h"
#include "grids/uQxMultiGridColumns.h"
#include "pascal/uISParser.h"
#include "persist/uContain.h"
#include "platform/db/DB.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/SynCompletionProposal.h"
#include "platform/vcl/SynEdit.h"
#include "scripteditor/fISCodeCompletionForm.h"
#include "scripteditor/uQxSynEdit.h"
#include "scripting/uFsScript.h"
#include "scripting/uFsVariables.h"
#include "system/uHierarchicalComponent.h"
#include "xmlengine/uRtlZideDtdModel.h"
#include "xmlengine/uRtlZideDtdTokenizers.h"
#include "xmlengine/uRtlZideErrors.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideSerializer.h"
#include "xmlengine/uRtlZideTypes.h"
#include "xmlengine/uRtlZideXPathSyntaxNodes.h"

using TTypes = TEventTypes<
    TNotifyEvent, TActionEvent, TAlignInsertBeforeEvent, TCanResizeEvent, TCloseEvent, TCloseQueryEvent, TCloseUpEvent,
    TCodeCompletionEvent, TComboButtonOnClickEvent, TCompletionEvent, TCompletionExecute,
    TConstrainedResizeEvent, TContextHelpEvent, TContextPopupEvent, TDataChangeEvent, TDataSetErrorEvent,
    TDataSetNotifyEvent, TDockDropEvent, TDockOverEvent, TDomAttrModifiedEvent, TDomErrorEvent,
    TDomLocationEvent, TDomNotifyNodeEvent, TDomResolveEntityEvent, TDomResolveEntityProc,
    TDomSerializationEvent, TDomWideStringLocationEvent, TDomXPathLookupNamespaceURIEvent, TDragDropEvent,
    TDragOverEvent, TDrawCellEvent, TDrawItemEvent, TDrawTabEvent, TDropFilesEvent, TEndDragEvent, TEventRoll,
    TEventValidate, TExceptionEvent, TFieldGetTextEvent, TFieldNotifyEvent, TFieldSetTextEvent,
    TFilterRecordEvent, TFixedCellClickEvent, TGestureEvent, TGetControlClassEvent, TGetEditEvent,
    TGetSiteInfoEvent, TGutterClickEvent, TGutterGetTextEvent, TGutterPaintEvent, THintEvent, TKeyPressEvent,
    TKeyboardEvent, TMeasureItemEvent, TMouseCursorEvent, TMouseEvent, TMouseMoveEvent, TMouseWheelEvent,
    TMouseWheelUpDownEvent, TMovedEvent, TOnFilliSense, TOnGetPickListItems, TOnGetUsesStreamEvent, TPaintEvent,
    TPaintTransient, TPlaceMarkEvent, TQALOnBeforeSortEvent, TQALOnGetHasUnicodeDataEvent, TQCLAddFileEvent,
    TQCLAddFileQueryEvent, TQCLAlignHorizEvent, TQCLClickSortEvent, TQCLCustPanelOnWndProcPropertyMethod,
    TQCLFileEditDialogEvent, TQCLPrepareActionEvent, TQxBucketNotifyEvent, TQxCanAddIndexEvent, TQxColumnEvent,
    TQxColumnTextEvent, TQxContainerNotifyEvent, TQxCustomDataSetEvent, TQxDataDataSetCorrectFieldEvent,
    TQxDataDataSetFakeFieldsEvent, TQxDataDataSetValidateCannotDeleteEvent, TQxDataDataSetValidateEvent,
    TQxDataDatasetFocusControlEvent, TQxDataItemNotifyEvent, TQxDataSetFocusControlEvent, TQxDataSetScrollEvent,
    TQxFilterRowEvent, TQxFreeNotifyEvent, TQxGetBackgroundColorEvent, TQxGetBoundaryValuesEvent,
    TQxGetBusinessObjectEvent, TQxGetCellAlignmentEvent, TQxGetCellDecimalPlacesEvent, TQxGetCellFontPropsEvent,
    TQxGetFirstFocusEvent, TQxGetLayoutIndexEvent, TQxIsValidCharEvent, TQxLinkedDatasetNotificationEvent,
    TQxMultiGridLookupColumnEvent, TQxObjectDataSetInsertEvent, TQxObjectDataSetObjectEvent,
    TQxOnAllowUserActionEvent, TQxOnCellChangeEvent, TQxOnCompletionEvent, TQxOnGetCLSIDForFieldEvent,
    TQxOnGetColumnReadOnlyEvent, TQxOnGetContextEvent, TQxOnGetDynamicSQLEvent, TQxOnGetObjectSpaceEvent,
    TQxSelectFirstColumnEvent, TQxSetPageVisibleEvent, TReplaceTextEvent, TRxGetFieldFormatDecimalPlacesEvent,
    TRxGetFieldPrecisionEvent, TSelectCellEvent, TSetEditEvent, TShortCutEvent, TSpGetUsesStreamEvent,
    TSpecialLineColorsEvent, TStartDockEvent, TStartDragEvent, TStatusChangeEvent, TSynProcessCommandEvent,
    TTabChangingEvent, TTabGetImageEvent, TUnDockEvent, TfsCallStackEvent, TfsErrorEvent, TfsGetUnitEvent,
    TfsRunLineEvent, TMouseActivateEvent, TAlignPositionEvent, TDomUserDataEvent, TDomRequestXPathFunctionResultEvent,
    TDomRequestXPathVariableEvent, TQxGetRowsCollectionEvent, TQxDataDataParentFormEvent, TfsGetVariableValueEvent>;

// Puts ATarget's handler on one published event property by trying the listed types from first to
// last until SetMethodProp accepts one. A refusal arrives as EPropertyConvertError and moves on to
// the next type; another kind of exception leaves the call. For a TActionEvent property,
// TNotifyEvent at place 0 is refused, TActionEvent at place 1 is taken, and 1 is stored under
// AProp, so the next call binds place 1 directly. When no type fits, the list's length is stored
// and later calls return false at once. That false sends SetAnyHandler on to SetTreeOrGridHandler.
// ATarget must outlive the events that may call it.
bool SetFreeingHandler(TObject* AObject, PPropInfo AProp, TTarget* ATarget) { return TTypes::Set(AObject, AProp, ATarget); }
