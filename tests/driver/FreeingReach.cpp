// What the freeing check walks beyond the registered classes and their published events: the forms and
// controls the module makes in code, the events its classes offer as public members, and why the others of
// either kind are left out.
#include "FreeingMembers.h"

#include "composite/fRolForm.h"
#include "composite/fSiteCnt.h"
#include "composite/uQxCustRollComboEdit.h"
#include "composite/uQxDBNavigator.h"
#include "composite/uQxRollComboEditPopup.h"
#include "controls/uQCLControlBox.h"
#include "controls/uQCLMultiAction.h"
#include "controls/uQCLPopupWindow.h"
#include "controls/uQxInputDialog.h"
#include "controls/uWaitWinForm.h"
#include "datasets/uMonikerDataSet.h"
#include "grids/uQxMultiGrid.h"
#include "grids/uQxMultiGridColumns.h"
#include "platform/vcl/Docking.h"
#include "xmlengine/uRtlZideImplementation.h"

namespace freeing {

#define KB_WALKED(C) TAlsoWalked{&C::StaticClassInfo(), &RegisterClass<C>}
void AddMadeInCode(std::vector<TAlsoWalked>& AList) {
    AList.insert(AList.end(), {
        // the site and roll forms the showing services make for an agenda or a roll
        KB_WALKED(TSiteContainerForm), KB_WALKED(TRollForm), KB_WALKED(TRollPopupForm),
        // the parts a composite control makes of its own and hands to its user's handlers
        KB_WALKED(TQxCustRollComboEdit), KB_WALKED(TQxNavButton), KB_WALKED(TQxRollComboEditPopup), KB_WALKED(TQCLCustControlBox),
        KB_WALKED(TQCLMonthCalendar), KB_WALKED(TQCLPopupCalendar), KB_WALKED(TQCLCustMultiAction::TMenuItemAction),
        KB_WALKED(TQCLCustMultiAction),
        // the framework's own forms
        KB_WALKED(TChoiceDialogForm), KB_WALKED(TQxInputDialog), KB_WALKED(TWaitWinForm), KB_WALKED(TCustomDockForm),
    });
    AddMadeInCodeViews(AList);
}
#undef KB_WALKED

const std::vector<TLeftOut> kMadeInCodeNotWalked = {
    {u"TQCLMessageBoxForm", u"", "made with its texts and shown modally by the message functions, whose tests drive it"},
    {u"TQxConfirmationMessageForm", u"", "made with its texts and shown modally by the confirmation, whose tests drive it"},
    {u"TQxConfirmationResultMessageForm", u"", "made with its texts and shown modally by the confirmation"},
    {u"TQCLFileDialogForm", u"", "made for one choice of a file and shown modally by the file dialogs"},
    {u"TQxFileSelectionDialog", u"", "made for one choice of files and shown modally by its function"},
    {u"TBluringForm", u"", "a shade behind a modal form, with no handler of a user"},
    {u"THintWindow", u"", "the platform's hint, with no handler of a user"},
    {u"TSynScrollHint", u"", "the code editor's scroll hint, with no handler of a user"},
    {u"TComboEditPart", u"", "the edit part of a combo box, made by it and given no handler of a user"},
    {u"TComboListPopup", u"", "the list of a combo box, made by it for its own handlers"},
    {u"TGroupButton", u"", "a radio group's button, made by the group for its own handlers"},
    {u"TGlyph", u"", "an edit button's picture, made by the button"},
    {u"TMenuAction", u"", "made by a popup menu for one showing, with its item's handler: the menu's cases walk it"},
    {u"TQCLAutoBreakPopupMenu", u"", "the bar of one showing of a popup menu: the menu's cases walk it"},
    {u"TQCLMultiMenuControl", u"", "a multi action's menu control, made by the action with its own handler"},
    {u"TQxMultiMenuControl", u"", "a multi action's menu control, made by the action with its own handler"},
    {u"TQxNavMenuItem", u"", "an item of the navigator's overflow menu, bound to a button the navigator made"},
    {u"TQxCompletionListBox", u"", "the completion form's list, given only the form's own handlers"},
    {u"TSharedImageList", u"", "the tool bars' shared pictures, with no handler of a user"},
    {u"TQxPopupDataList", u"", "the multi-grid editor's drop-down list, given only the editor's handlers"},
    {u"TPopupDataList", u"", "the grid editor's drop-down list, given only the editor's handlers"},
    {u"TPopupListbox", u"", "the grid editor's pick list, given only the editor's handlers"},
    {u"TQxPopupListbox", u"", "the multi-grid editor's pick list, given only the editor's handlers"},
    {u"TQVclInplaceEdit", u"", "a grid's in-place editor, made by the grid for its own handlers: the grids' cases reach it"},
    {u"TDBGridInplaceEdit", u"", "the data grid's in-place editor, made by the grid for its own handlers: the grids' cases reach it"},
    {u"TQCLCustActionPopupMenuEx", u"", "the bar of one showing of a popup menu: the menu's cases walk it"},
    {u"TSynBaseCompletionProposalForm", u"", "the completion proposal's list, made by it for its own handlers: its cases walk it"},
    {u"TCustomMemo", u"", "the memo a data memo paints its text with, never shown and given no handler"},
    {u"TCustomImageList", u"", "the data grid's title menu's pictures, with no handler of a user"},
    {u"TVCLGlyphList", u"", "the speed buttons' shared glyphs, with no handler of a user"},
    {u"TQCLDelayedEvent", u"", "the window that runs a delayed call once, with the caller's own handler"},
    {u"TQCLPopupMenuActionEventHolder", u"", "keeps a multi action's menu handler; it has no event of its own"},
    {u"TQxComponentHolder", u"", "remembers a site container's active control; it has no event"},
    {u"TQxSourceMenuWatch", u"", "watches a merged menu for its freeing; it has no event"},
    {u"TQxPinWatch", u"", "watches a pinned component for its freeing; it has no event"},
    {u"TQxFsObServerDestroyNotify", u"", "tells a script's observer its component went; it has no event"},
    {u"TARCGuardComponent", u"", "tells a script's reference its component went; it has no event"},
    {u"TComponent", u"", "the plain component a script makes by the class's name; it has no event"},
    {u"TApplication", u"", "the program's one application, made at the start; its events are set through the "
                           "application events component, which is walked"},
    {u"TScreen", u"", "the program's one screen, made at the start, with no handler of a user"},
    {u"TQCLSaveDialog", u"", "made for one choice of a file and shown modally by the profiler's frame"},
    {u"TQxKelvaraBankPropertiesDialog", u"", "made and shown modally by the driver's properties command, with its own handlers only"},
    {u"TXMLDocument", u"", "made behind an XML document interface, whose user has no component to set a handler on"},
    {u"TQRLXmlDocument", u"", "made behind an XML document interface, whose user has no component to set a handler on"},
    {u"TXmlDtdModelBuilder", u"", "the DTD parser's own builder, given only the parser's handlers"},
};

std::string NotWalkedText() {
    std::string text;
    for (const TLeftOut& n : kMadeInCodeNotWalked) text += "\n  " + ToUtf8(n.ClassName) + ": " + n.Why;
    return text;
}

void AddReachNotReached(TLeftOuts& AList) {
    AList.insert(AList.end(), {
        {u"TQCLPopupWindow", u"",
         "a drop-down window takes the pointer and the keys only while an edit shows it dropped down and hands it "
         "them; alone on a form it stays hidden (not followed yet)"},
#define KB_ROLL                                                                                                   \
    "asked only while the edit works with a roll, which needs a roll's class and a context that supplies it; the " \
    "staged edit has neither (the edit's own tests free it from these: RollComboEdit.*)"
        {u"TQxCustRollComboEdit", u"OnAfterLoadRoll (unpublished)", KB_ROLL},
        {u"TQxCustRollComboEdit", u"OnBeforeValidate (unpublished)", KB_ROLL},
        {u"TQxCustRollComboEdit", u"OnAfterValidate (unpublished)", KB_ROLL},
#undef KB_ROLL
        {u"TQCLMonthCalendar", u"OnMouseUp (unpublished)",
         "the calendar takes the press as the choice of a day and the release goes to no handler (not followed yet)"},
        {u"TfrmThreadsEditor", u"OnEnter (unpublished)",
         "the editor's list takes the focus as it shows: the form itself is never entered"},
        {u"TQxCodeComplForm", u"OnEnter (unpublished)", "the completion form is never activated: its editor keeps the focus"},
        {u"TQxCodeComplForm", u"OnMouseActivate (unpublished)",
         "the completion form is never activated: its editor keeps the focus"},
        {u"TQxCodeComplForm", u"OnCompletion (unpublished)",
         "runs when an item of its list is taken into its editor; the staged form has neither"},
        {u"TQxProfilerListView", u"OnPaintText", "the profiler's list paints its rows' text itself and never asks"},
        {u"TControl", u"OnGesture (unpublished)", "no sequence sends a touch gesture: the platform has no gesture messages"},
        {u"TWinControl", u"OnAlignInsertBefore (unpublished)",
         "asked only while children aligned alCustom are placed, and the staged control holds none"},
        {u"TWinControl", u"OnAlignPosition (unpublished)",
         "asked only while children aligned alCustom are placed, and the staged control holds none"},
        {u"TQxDBGrid", u"OnCanVisibleColumn (unpublished)",
         "asked only by a host's columns manager choosing the columns to show; the staged grid has none"},
        {u"TQxObjectDataSet", u"OnFilterRowEvent (unpublished)",
         "asked only while the dataset reads a moniker collection's rows, which the staged dataset was given before "
         "the handler is set"},
        {u"TQxMultiGrid", u"OnGetContext (unpublished)",
         "asked only while a code-list column looks up or shows its roll; the staged grid's columns have no roll"},
        {u"TQxMultiGridBooleanColumn", u"OnAllowUserAction (unpublished)",
         "the column's kind is a list: its editor's button and Alt+Down drop the list without asking"},
        {u"TMenu", u"OnChange (unpublished)",
         "runs when the menu's items change; no step changes them (the module changes them in code as it merges menus)"},
        {u"TQCLDBGrid", u"OnColEnter (unpublished)",
         "the framework's grid alone shows no column's editor: a column is entered only as the editor moves"},
        {u"TQCLDBGrid", u"OnColExit (unpublished)",
         "the framework's grid alone shows no column's editor: a column is left only as the editor moves"},
        {u"TQCLDBGrid", u"OnEditButtonClick (unpublished)",
         "the framework's grid alone has no column with an edit button"},
        {u"TQxMultiGridNumericTimeColumn", u"OnAllowUserAction (unpublished)",
         "asked only before the column's own action runs, and a time column has none but its typing"},
        {u"TQxMultiGridNumericTimeColumn", u"OnUserActionEvent (unpublished)",
         "a time column has no button and no drop-down: nothing starts its user action"},
        {u"TQxMultiGridLookupColumn", u"OnAllowUserAction (unpublished)",
         "the column's kind is a list: its editor's button and Alt+Down drop the list without asking"},
        {u"TQxCustomSynEdit", u"OnFilliSense (unpublished)",
         "asked only as the code completion opens, which needs CodeCompletion set and a script's names; the staged "
         "editor has neither"},
        {u"TQxCustomSynEdit", u"OnGetUsesStreamEvent (unpublished)",
         "asked only while the code completion reads a script's used units; the staged editor has no script"},
        {u"TQxProfilerListView", u"OnCopy (unpublished)", "runs for Ctrl+C, and no key step holds Ctrl"},
        {u"TDomImplementation", u"OnRequestXPathFunctionResult (unpublished)",
         "asked only while an XPath expression calls a function the engine does not know; no step evaluates one"},
    });
}

const TLeftOuts kEventsNotSet = {
    {u"TQCLCustButtonedEdit", u"OnButtonClick",
     "set, it takes the place of the button's own action (the drop-down, the dialog), whose events the check "
     "sets: a handler set on both would leave those never run"},
    {u"TCustomForm", u"OnCreate", "runs once, inside the form's making: a handler set on a made form never runs"},
    {u"TQxCustomSynEdit", u"OnFilliSenseCreate", "kept for the host's form files; no code of the editor runs it"},
    {u"TQxCodeComplForm", u"OnGetUsesStreamEvent",
     "the script editor that makes the form sets it to hand the question on to its own OnGetUsesStreamEvent, "
     "which the editor's cases set"},
};

void AddReachUnpublished(std::vector<TUnpublished>& AList) {
    AList.insert(AList.end(), {
        KB_MEMBER(TQxCustRollComboEdit, OnAfterLoadRoll), KB_MEMBER(TQxCustRollComboEdit, OnBeforeValidate),
        KB_MEMBER(TQxCustRollComboEdit, OnAfterValidate), KB_MEMBER(TQxCustRollComboEdit, OnGetDataText),
        KB_MEMBER(TQxCustRollComboEdit, OnGetControlForSizing), KB_MEMBER(TQxCustRollComboEdit, OnAdmit),
        KB_MEMBER(TQxNavButton, OnEnabledChanged),
        KB_MEMBER(TQCLPopupWindow, OnCloseUp), KB_MEMBER(TQCLMonthCalendar, OnSelectDay),
        KB_MEMBER(TQxPopupRollListBox, OnGetDataItemEvent),
        KB_SETTER(TQxRollComboEditPopup, OnGetRollEvent), KB_SETTER(TQxRollComboEditPopup, OnSetTextToEditEvent),
        KB_MEMBER(TQxMultiGrid, OnGetContext), KB_MEMBER(TQxMultiGridCustomColumn, OnAllowUserAction),
        KB_MEMBER(TQxMultiGridCustomColumn, OnRefreshColumnText), KB_MEMBER(TQxMultiGridCustomColumn, OnUserActionEvent),
        // the datasets' questions about their rows and their business objects
        KB_MEMBER(TQxObjectDataSet, OnFilterRowEvent), 
        // the dataset's own member: a package dataset hands the handler on to its package, which the staged one lacks
        TUnpublished{u"TQxCustomObjectDataSet", u"OnGetObjectSpace", [](TComponent* AObject, TTarget* ATarget) {
                         static_cast<TQxCustomObjectDataSet*>(AObject)->TQxCustomObjectDataSet::SetOnGetObjectSpace(
                             Bound<TQxOnGetObjectSpaceEvent>(ATarget));
                     }},
        KB_MEMBER(TDomImplementation, OnRequestXPathFunctionResult),
    });
    AddReachUnpublishedViews(AList);
    AddReachUnpublishedGrids(AList);
}

} // namespace freeing
