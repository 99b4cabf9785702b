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

// Pairs a class's info with the address of its RegisterClass instantiation, so a row carries the
// means to register the class without registering it while the list is built. The address is taken
// of what StaticClassInfo returns, so that has to be a reference to an object that outlives the
// row. A nested class such as TQCLCustMultiAction::TMenuItemAction passes as one argument; a
// template name with a comma inside would be split into two.
#define KB_WALKED(C) TAlsoWalked{&C::StaticClassInfo(), &RegisterClass<C>}
// Appends to the caller's list and neither clears it nor looks for doubles, so a second call on
// the same list would add the rows again. A class made in code belongs either here or, with its
// reason, in kMadeInCodeNotWalked. No class named in this function stands there too, and a class
// moved from one to the other has to leave its old place.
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
    // The views' rows follow those above in the same list. The call stands inside this function so
    // that one call of AddMadeInCode gathers both sets.
    AddMadeInCodeViews(AList);
}
#undef KB_WALKED

// Each row leaves out a whole class, so its event name stays empty, unlike the rows of
// AddReachNotReached and kEventsNotSet, which name one event. The class names are plain text: the
// compiler does not notice when a class is renamed or removed. Some reasons in kMembersNotCalled
// point at rows here by name (TGroupButton, TQxCompletionListBox, TQCLMultiMenuControl,
// TPopupDataList, TQxPopupDataList), so a row that is renamed or dropped needs those texts changed
// too.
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
    {u"TXmlStandardDocReader", u"", "the XML parser's own reader, given only the parser's handlers"},
    {u"TXmlStandardDtdReader", u"", "the DTD parser's own reader, given only the parser's handlers"},
    {u"TDirectDocReader", u"", "the DOM implementation's own reader, given only the implementation's handlers"},
    {u"TQxImageList", u"", "the multi-grid's shared row marks, with no handler of a user"},
    {u"TQxInplaceEdit", u"", "the multi-grid's in-place editor, made by the grid for its own handlers: the multi-grid's "
                            "cases reach it"},
    {u"TQxPopupMenu", u"", "the menu a multi-grid, the navigator or a roll edit makes of its own items with their own "
                          "handlers; its events are those of the walked TQCLPopupMenu"},
    {u"TQxMainMenu", u"", "the site form's menu, into which agenda menus are merged with their own handlers; its events "
                         "are those of the walked TMainMenu"},
    {u"TQxSynCompletionProposal", u"", "the script editor's parameter hints, given only the editor's own handler; its "
                                      "events are those of the walked TSynCompletionProposal"},
};

// Renders kMadeInCodeNotWalked in the table's order, for a message to carry. The event name is
// passed over, as it is empty in these rows. An empty table would give an empty string. The table
// is filled during the program's static initialization, so this is to be called from main onwards
// and not from the initializer of a static object in another source file.
std::string NotWalkedText() {
    std::string text;
    // The line break comes before each entry and not after it, so the text can be put straight
    // behind a heading and ends without a blank line. The row of TGlyph, for instance, becomes a
    // new line with two spaces and then "TGlyph: an edit button's picture, made by the button".
    // The class name is UTF-16 and goes through ToUtf8 to join the byte string.
    for (const TLeftOut& n : kMadeInCodeNotWalked) text += "\n  " + ToUtf8(n.ClassName) + ": " + n.Why;
    return text;
}

// Each row gives a class, one of its events and why no step makes that event run. The suffix "
// (unpublished)" is part of the event's text, so OnPaintText and OnCopy of TQxProfilerListView are
// written differently on purpose. The class in a row need not be the one the event is listed under
// elsewhere: AddReachUnpublished has OnAllowUserAction under TQxMultiGridCustomColumn, while the
// rows here excuse it for the Boolean, time and lookup columns separately.
void AddReachNotReached(TLeftOuts& AList) {
// The reasons shared by several rows are macros so that their wording stays the same. The
// preprocessor knows no function scope, so they are undefined again at the end of the function.
// This one serves OnEnter and OnExit together, since a window that is never entered cannot be left
// either.
#define KB_POPUP_FOCUS "a drop-down window refuses the focus, which its edit keeps: it is never entered nor left"
// The wheel's reason rests on the one about the focus: wheel messages follow the focus, so it
// holds only as long as the drop-down window refuses it. If the window ever takes the focus, the
// three wheel rows and the two focus rows need another look together.
#define KB_POPUP_WHEEL "the wheel goes to the window with the focus, and a drop-down window never has it (its edit keeps it)"
// One reason covers both the drag events and the dock events, ten rows in all, because it excludes
// the start of a move as well as its end: the first press already closes the window. It therefore
// answers for OnStartDrag and OnStartDock as much as for OnDragDrop, OnGetSiteInfo and OnUnDock.
#define KB_POPUP_DRAG                                                                                                 \
    "shown only while its edit has it dropped down, where a press is a choice that closes it up: no drag or dock "   \
    "starts from it or ends on it"
// Serves OnCloseUp and OnSetTextToEditEvent of the roll popup, which both wait for an item to be
// taken from a list that stays empty in the staging. The words in brackets send the reader to the
// row that explains the missing roll, so that row and this text have to change together.
#define KB_POPUP_ROLL                                                                                                 \
    "runs only as an item of the roll's list is taken, and the staged popup has no roll to fill its list "          \
    "(kNotReached: TQxCustRollComboEdit, OnGetContext)"
    // Many of these reasons rest on something the staged object lacks: a roll, a script, a columns
    // manager, children aligned alCustom, a column with an edit button. When the staging starts to
    // supply one of them, or a step is added that sends the missing input, the rows that lean on
    // it no longer hold and have to be taken out or reworded. Rows for TControl and TWinControl
    // speak for the staged controls in general, not for one class.
    AList.insert(AList.end(), {
        {u"TQCLPopupWindow", u"OnEnter (unpublished)", KB_POPUP_FOCUS},
        {u"TQCLPopupWindow", u"OnExit (unpublished)", KB_POPUP_FOCUS},
        {u"TQCLPopupWindow", u"OnMouseWheel (unpublished)", KB_POPUP_WHEEL},
        {u"TQCLPopupWindow", u"OnMouseWheelDown (unpublished)", KB_POPUP_WHEEL},
        {u"TQCLPopupWindow", u"OnMouseWheelUp (unpublished)", KB_POPUP_WHEEL},
        {u"TQCLPopupWindow", u"OnDragDrop (unpublished)", KB_POPUP_DRAG},
        {u"TQCLPopupWindow", u"OnDragOver (unpublished)", KB_POPUP_DRAG},
        {u"TQCLPopupWindow", u"OnStartDrag (unpublished)", KB_POPUP_DRAG},
        {u"TQCLPopupWindow", u"OnEndDrag (unpublished)", KB_POPUP_DRAG},
        {u"TQCLPopupWindow", u"OnStartDock (unpublished)", KB_POPUP_DRAG},
        {u"TQCLPopupWindow", u"OnEndDock (unpublished)", KB_POPUP_DRAG},
        {u"TQCLPopupWindow", u"OnDockDrop (unpublished)", KB_POPUP_DRAG},
        {u"TQCLPopupWindow", u"OnDockOver (unpublished)", KB_POPUP_DRAG},
        {u"TQCLPopupWindow", u"OnGetSiteInfo (unpublished)", KB_POPUP_DRAG},
        {u"TQCLPopupWindow", u"OnUnDock (unpublished)", KB_POPUP_DRAG},
        {u"TQxRollComboEditPopup", u"OnKeyPress (unpublished)",
         "the roll list's popup takes no typed character (its KeyPress does nothing): its edit keeps the typing"},
        {u"TQxRollComboEditPopup", u"OnCloseUp (unpublished)", KB_POPUP_ROLL},
        {u"TQxRollComboEditPopup", u"OnSetTextToEditEvent (unpublished)", KB_POPUP_ROLL},
        {u"TQCLMonthCalendar", u"OnMouseUp (unpublished)",
         "the calendar takes the release as the choice of a day (OnSelectDay) and hands it to no OnMouseUp"},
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
#undef KB_POPUP_FOCUS
#undef KB_POPUP_WHEEL
#undef KB_POPUP_DRAG
#undef KB_POPUP_ROLL
}

// These events differ from the ones that are set and then not reached: here the check gives no
// handler at all. For OnButtonClick the reason is one of masking, since a handler there would
// replace the button's own drop-down or dialog and so silence the events behind it. For
// OnGetUsesStreamEvent of the completion form, the member is already taken by the editor that
// makes the form, and the question is covered through the editor's own event.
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

// Each reason with the members it holds: the classes and their members (by name, apart by spaces), every
// member of every class.
#define KB_MESSAGES "every message a step sends the window comes through it (the pointer, the keys, the painting)"
// The broadest of the shared reasons. It fits a method that the object calls on itself while it
// handles input, painting or a change of size, so no step needs to name the method. It holds only
// where a step sends input that leads there; a method that runs only with certain data or settings
// needs its own text, as DoCodeCompletion of TQxCustomSynEdit has.
#define KB_OWN_INPUT                                                                                                \
    "runs only inside the object's (or its editor's) own handling of a message, a key, the pointer, its painting " \
    "or its size (KeyDown, MouseDown, Paint, Resize, Dispatch, Change), which the steps send"
// Kept apart from KB_IN_A_DOCK because different steps make the two moves. DragDrop, DragOver and
// DropSelectionAt come under this one; DockDrop, DockOver, GetSiteInfo and DoUnDock come under the
// other. Removing the drag steps would leave only the first set without its ground.
#define KB_IN_A_DRAG "runs inside a drag, which the drag steps make (the drag begun, moved over controls and dropped)"
#define KB_IN_A_DOCK                                                                                               \
    "runs inside a dock move, which the dock steps make (the object and a panel docked by hand and dragged with "   \
    "the mouse into dock sites and out)"
// Gives no reason of its own but points at the class's row in kNotReached, so it is good only
// while that row exists. Once a step starts to fire handlers of such a class, TfsScript for
// instance, its group here needs a reason that names the step.
#define KB_CLASS_NOT_REACHED "the class's handlers are fired by no step, and kNotReached gives the class's reason"
// Lists the document members through which the notices are raised, since the Do... methods are
// called from inside them. DoRequestXPathFunctionResult is left out of this group and has its own
// entry, because the document step does not lead to it.
#define KB_DOCUMENT                                                                                                \
    "the engine's notice, run inside the document's members (AppendChild, SetAttributeNS, SetData, RemoveChild, "  \
    "Clear, an expression's Evaluate, a parser's Parse) that the document step calls"
// Says that the whole column cannot work in the staging, so it covers even members that would
// otherwise run while a cell is shown or edited, such as GetDisplayText and Validate. KB_CELL, by
// contrast, is for columns whose cells the grid's steps do show and edit. Giving a staged column a
// roll would void this reason and KB_ROLL_LIST alike.
#define KB_ROLL                                                                                                    \
    "a roll column works only with a roll, and the staged grid's columns have none (kNotReached: OnGetContext)"
#define KB_CELL                                                                                                    \
    "runs only as the multi-grid shows or edits a cell of the column (its painting, its editor's typing, "         \
    "Return and list), which the multi-grid's steps drive"
// Used across fields, the navigator, the multi-grid and the datasets, because one change of a
// record runs through all of them: the dataset changes, its link passes that on, and the control
// reacts. The records step starts that chain at the dataset's end.
#define KB_DATA                                                                                                    \
    "runs only as the dataset, its link or a field changes, inside the records' moves and edits the records "      \
    "step drives"
// This reason works by likeness and not by a call: the step runs Add, and Assign, EndUpdate,
// ReadData and ReplaceMasked are excused because they end in the same notice. It holds while
// OnChange stays the last act of each of them. A member that touched the list again after its
// notice would need a step of its own.
#define KB_IMAGES "tells OnChange as its last act (through EndUpdate), as Add does in the step 'an image added'"
// Both ways into an action count here: Execute, reached by the Click steps, and Update, reached by
// its own step. That is why ExecuteAction and UpdateAction of the action list can share one group.
#define KB_ACTION                                                                                                  \
    "runs only inside an action's Execute or Update, which the Click and 'an action updated' steps call"
#define KB_FORM "runs only inside the form's Close, Show or Hide, which the form's steps call"
// For methods that a press, a click or a key on the control leads to, such as DoClick, DropDown
// and ShowPopup of the combo button. It is narrower than KB_OWN_INPUT, which also takes in
// painting and changes of size.
#define KB_CLICK                                                                                                   \
    "runs only inside the control's click, a press on its button or its keys, which the Click, press and key steps " \
    "send"
// Differs from KB_ROLL in what is missing: there the column cannot work, here the list is never
// shown. So it covers the parts that measure and refresh that list, which are MeasureItem,
// MeasureItems and UpdateWhisperer.
#define KB_ROLL_LIST                                                                                               \
    "runs only as a roll edit or a roll column shows its roll's list, and no staged object has a roll "          \
    "(kNotReached: TQxCustRollComboEdit, OnGetContext)"

namespace {

// Splits at the space character alone; a tab or a line break would stay inside a word. An empty
// text gives no words. "DragDrop DragOver" is 17 characters long: the first word is taken from 0
// up to the space at 8, the second from 9 up to 17, and then the position becomes 18 and the loop
// ends.
std::vector<std::string> Words(const std::string& AText) {
    std::vector<std::string> out;
    for (size_t at = 0; at < AText.size();) {
        // After the last word find returns npos, and the smaller of that and the length makes the
        // text's end the word's end. Without this, the step past the word would add 1 to npos,
        // wrap round to 0 and begin the text again without end.
        const size_t end = std::min(AText.find(' ', at), AText.size());
        // A leading space or a second one in a row makes a stretch of no length, which is skipped
        // and not stored as an empty name. In "a  b" the second round has both positions at 2,
        // stores nothing and goes on at 3.
        if (end > at) out.push_back(AText.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Pairs each class with each member, so a group may hold only classes for which the reason is true
// of all the members named. The call with "TControl TQCLCustPanel" and "Dispatch WndProc" gives
// four entries: both members for TControl, then both for TQCLCustPanel. An empty list on either
// side gives none. The reasons passed in this file are string literals, which live as long as the
// program, so the pointer stays valid however an entry keeps it.
std::vector<TMemberNotCalled> Members(const std::string& AClasses, const std::string& AMembers, const char* AWhy) {
    std::vector<TMemberNotCalled> out;
    for (const std::string& c : Words(AClasses))
        for (const std::string& m : Words(AMembers)) out.push_back({c, m, AWhy});
    return out;
}

} // namespace

// A lambda run on the spot, so that the list can be put together in a loop and still be const
// afterwards. It runs during static initialization; that works because Words and Members depend on
// no other static object. Code that reads the list should run from main onwards.
const std::vector<TMemberNotCalled> kMembersNotCalled = [] {
    std::vector<TMemberNotCalled> list;
    // Each group is made by one call of Members and appended in the order written. Long name lists
    // are spread over adjacent literals, which the compiler joins with nothing between them, so
    // each piece but the last has to end in a space: without it, "TCustomForm " and "TCustomLabel"
    // would become one name that matches no class, and no error would tell. A new member goes
    // under a shared reason only if that text is true of it as it stands; otherwise it gets its
    // own.
    for (const auto& group : std::vector<std::vector<TMemberNotCalled>>{
             Members("TControl TQCLCustPanel", "Dispatch WndProc", KB_MESSAGES),
             Members("TBaseVirtualTree TButton TCustomCheckBox TCustomComboBox TCustomDockForm TCustomEdit TCustomForm "
                     "TCustomLabel TCustomListBox TCustomMaskEdit TCustomMemo TCustomSynEdit TCustomTabControl "
                     "TGraphicControl TMonthCalendar TQCLCustButton TQCLCustComboButton TQCLCustControlBox TQCLCustLabel "
                     "TQCLCustStringGrid TQCLCustTreeView TQCLPageControl TQCLPopupWindow TQCLTabSheet TQVclCustomDBGrid "
                     "TQVclCustomGrid TQVclCustomTabControl TQVclPageControl TQvclTabSheet TQxCodeComplForm "
                     "TQxDBNavigator TQxMultiGrid TQxNavButton TQxPageControl TQxProfilerListView TRollForm "
                     "TSiteContainerForm TToolBar TVCLCustomSpeedButton TWaitWinForm TWinControl",
                     "Dispatch", KB_MESSAGES),
             Members("TQALCustVirtualStringTree TQALSynEdit TQCLCustButtonedEdit TQCLCustCheckBox TQCLCustComboBox "
                     "TQCLCustEdit TQCLCustListBox TQCLCustMemo TQCLCustSplitter TQCLRadioGroup TQxPopupRollListBox",
                     "Dispatch", KB_MESSAGES),

             Members("TBaseVirtualTree", "DoShowScrollBar PaintTree SetCheckState UpdateScrollBars", KB_OWN_INPUT),
             Members("TCustomComboBox", "RowHeight", KB_OWN_INPUT),
             Members("TCustomForm", "ChooseFromMenuBar", KB_OWN_INPUT),
             Members("TCustomSynEdit",
                     "ClearBookMark CommandProcessor EnsureCursorPosVisible ExecuteCommand SetBookMark SetLeftChar "
                     "SetTopLine",
                     KB_OWN_INPUT),
             Members("TQCLCustStringGrid", "ResizeColumns", KB_OWN_INPUT),
             Members("TWinControl", "AlignControls", KB_OWN_INPUT),
             Members("TQCLDBGrid", "DoGetCellParams", KB_OWN_INPUT),
             Members("TQVclCustomDBGrid", "DrawColumnCell MoveToColumn NotifyColEnter TitleClick", KB_OWN_INPUT),
             Members("TQVclCustomDrawGrid", "EditTextOfCell GetEditMask StoreEditText", KB_OWN_INPUT),
             Members("TQVclStringGrid", "EditTextOfCell StoreEditText", KB_OWN_INPUT),
             Members("TQVclCustomGrid", "DoMouseWheel FocusOnCell", KB_OWN_INPUT),
             Members("TQVclCustomTabControl", "ChangeAndActivate", KB_OWN_INPUT),
             Members("TQxDBGrid",
                     "CanGridAcceptKey CheckColumnsDefinition FindValueInGrid GotoNextBookmark GotoPrevBookmark "
                     "IsDataSetSequenced KeyDownNotSequenced KeyDownSequenced MoveDown MoveMarkingNotSequenced "
                     "MoveMarkingSequenced MoveNotSequenced MoveUp RefreshInfoGridPanel UnSelectRows",
                     KB_OWN_INPUT),
             Members("TQxMultiGrid",
                     "DoGridAction EditButtonClick GetBoundaryValues GetCellDecimalPlaces MoveRows ResizeColumn "
                     "SelectNextCell SetFirstColumn SetVisibleLine",
                     KB_OWN_INPUT),
             Members("TQCLPopupCalendar TQxDBNavigator TQxRollComboEditPopup", "KeyDown", KB_OWN_INPUT),
             Members("TQxPopupRollListBox", "KeyDown", KB_OWN_INPUT),
             Members("TQALSynEdit", "ExecuteCommand", KB_OWN_INPUT),
             Members("TQxCodeComplForm", "DoCompletion", KB_OWN_INPUT),
             Members("TSynCompletionProposal", "ActivateCompletion EditorKeyDown EditorKeyPress ExecuteEx", KB_OWN_INPUT),

             Members("TControl", "DragDrop", KB_IN_A_DRAG),
             Members("TCustomSynEdit", "DragDrop DragOver", KB_IN_A_DRAG),
             Members("TWinControl", "DoUnDock DockDrop DockOver GetSiteInfo", KB_IN_A_DOCK),
             Members("TQVclPageControl", "DockOver GetSiteInfo", KB_IN_A_DOCK),
             Members("TBaseVirtualTree", "DropSelectionAt", KB_IN_A_DRAG),
             Members("TQALSynEdit", "DragDrop", KB_IN_A_DRAG),

             Members("TQCLPopupWindow", "RequestCloseUp",
                     "runs as a release in the dropped-down window or a day chosen closes it up, which the step 'the "
                     "drop-down window shown, chosen in and given keys' sends"),
             Members("TQxCustRollComboEdit", "Dispatch", KB_MESSAGES),
             Members("TQxCustRollComboEdit", "GetControlForSizing GetDataText GetExtraProperties OpenAgenda "
                     "SetExtraProperties",
                     "run inside the roll edit's packed settings read and set, its form's settings stored and loaded, "
                     "and a read-only edit's button, which the roll edit's steps drive"),
             Members("TQxPackageDataSet", "SetRollFilters", KB_CLASS_NOT_REACHED),
             Members("TQCLCustComboEdit", "Dispatch DoButtonClick", KB_CLASS_NOT_REACHED),
             Members("TQxCustComboEdit", "Dispatch", KB_CLASS_NOT_REACHED),
             Members("TQxNotPositionedRowsObjectDataSet", "GetRowsCollection RowsFocusControl UpdateHeaderFields",
                     KB_CLASS_NOT_REACHED),
             Members("TQxMultiGridObjectRollColumn", "CheckClassID DoAfterValidate", KB_CLASS_NOT_REACHED),
             Members("TXmlStreamBuilder", "ProcessSignal", KB_CLASS_NOT_REACHED),
             Members("TfsScript", "DoError DoRunLine PopCallStack PushCallStack PushCallStackOf UpdateCallStackPos",
                     KB_CLASS_NOT_REACHED),

             Members("TDomImplementation",
                     "DoAttrModified DoCharacterDataModified DoError DoNodeClearing DoNodeInserted DoNodeRemoving "
                     "DoRequestXPathVariable HandleError",
                     KB_DOCUMENT),
             Members("TDomImplementation", "DoRequestXPathFunctionResult",
                     "the handler it runs is asked by no step and has its own reason in kNotReached "
                     "(OnRequestXPathFunctionResult)"),
             Members("TXPathExpression", "LookupNamespaceURI",
                     "the handler it runs is asked by no step and has its own reason in kNotReached "
                     "(OnLookupNamespaceURI)"),

             Members("TQxMultiGridCustomRollColumn",
                     "AfterValidate CheckClassID CompleteText DoAfterValidate DoBeforeValidate GetDisplayText "
                     "LoadTextFromRoll RefreshColumnText Roll SetDataText UserAction Validate",
                     KB_ROLL),
             Members("TQxMultiGridCustomColumn", "CompleteText GetText RefreshColumnText UserAction", KB_CELL),
             Members("TQxMultiGridBooleanColumn", "GetText", KB_CELL),
             Members("TQxMultiGridDateColumn", "ApplyDate ClosePopup GetText ShowPopup UserAction", KB_CELL),
             Members("TQxMultiGridLookupColumn", "AfterSetInplaceEdit GetText", KB_CELL),
             Members("TQxMultiGridNumericTimeColumn", "GetText", KB_CELL),

             Members("TField", "Change Validate", KB_DATA),
             Members("TQxDBNavigator", "ActiveChanged DataChanged EditingChanged", KB_DATA),
             Members("TQxMultiGridCustomColumn", "DataChanged", KB_DATA),
             Members("TQxMultiGrid", "LayoutChanged EndLayout GetColumnReadOnly", KB_DATA),
             Members("TQxCustomObjectDataSet", "CreateBusinessObject FieldValueChanged RefreshCurrentItem", KB_DATA),

             Members("TCustomImageList", "Assign EndUpdate ReadData ReplaceMasked", KB_IMAGES),
             Members("TCustomActionList", "ExecuteAction UpdateAction", KB_ACTION),
             Members("TQCLCustMultiAction TQxMultiAction", "ExecuteItem", KB_ACTION),
             Members("TQCLCustAction", "StandardClickEvent", KB_ACTION),
             Members("TCustomForm", "SetVisible", KB_FORM), Members("TCustomForm TSiteContainerForm", "CloseQuery", KB_FORM),
             Members("TQCLCustComboButton", "DoClick DropDown ShowPopup", KB_CLICK),
             Members("TQxComboButton", "DoClick", KB_CLICK),
             Members("TQCLCustFileNameEdit", "DropDown", KB_CLICK),

             Members("TQCLCustMultiAction", "EnabledChanged",
                     "runs inside the action's SetEnabled, which the step 'properties set in code' calls"),
             Members("TContainedAction", "DoHint",
                     "runs as the pointer enters a control linked to the action that shows hints (its link asks the "
                     "action for the hint), which the step 'the pointer on a control of the action' does"),
             Members("TQCLCustMultiAction", "HandleExtendedShortCuts",
                     "runs as a form's key is taken as a shortcut of the action's items, which the step 'a multi "
                     "action's item run by its key' presses"),
             Members("TQCLCustAction", "StandardClickEvent",
                     "the handler a multi action gives the button of its menu control (kMadeInCodeNotWalked: "
                     "TQCLMultiMenuControl), run as that button is clicked"),
             Members("TQCLActionListController TQCLCustActionListController", "PrepareAction",
                     "runs for each action of the list inside the controller's RefreshActions, which the step 'the "
                     "actions' controllers rebuilt' calls"),
             Members("TQCLPageControl", "AdjustSheetMargins", KB_OWN_INPUT),
             Members("TQxPageControl", "UpdateFirstFocus", KB_OWN_INPUT),
             Members("TQxProfilerListView", "CellText", KB_OWN_INPUT),
             Members("TSiteContainerForm", "UnlinkContainer",
                     "called only by the form site container that holds the form, as its site leaves it "
                     "(UnlinkSite); the staged form stands in no container"),
             Members("TCustomForm", "CloseModal",
                     "runs only inside ShowModal's loop as its answer comes, which the step 'the form shown modally "
                     "and closed' runs"),
             Members("TQxCustomDataSet", "IsRecordAccepted",
                     "runs only inside RefreshAndRestoreLastSelectedItem, which only a rows dataset's notice from its "
                     "header dataset calls (kNotReached: TQxNotPositionedRowsObjectDataSet)"),
             Members("TQxCustomObjectDataSet", "RefreshAndRestoreLastSelectedItem",
                     "called only by a rows dataset's notice from its header dataset (kNotReached: "
                     "TQxNotPositionedRowsObjectDataSet)"),
             Members("TQxDataDataSet", "GetParentForm",
                     "asked only by the dataset itself for the form its warnings and questions show on, as a store, a "
                     "validation, a delete or a refresh is refused or questioned; the step 'records moved, edited, "
                     "posted, cancelled' runs these (OnParentForm is freed there); the grids' commands ask their own form"),
             Members("TQxPopupRollListBox", "MeasureItem MeasureItems", KB_ROLL_LIST),
             Members("TQxRollComboEditPopup", "UpdateWhisperer", KB_ROLL_LIST),
             Members("TQxCustomSynEdit", "DoCodeCompletion",
                     "opens the code completion, which needs CodeCompletion set and a script's names (kNotReached: "
                     "OnFilliSense)"),
             Members("TQxDBNavigator", "BtnClick",
                     "runs only inside a click on one of the navigator's buttons, which the release steps send (its "
                     "OnBeforeClick is freed at the release on the body)"),
             Members("TQxDBGrid", "Invalidate",
                     "the grid's repaint request, an override the controls' own code runs as the grid's data, size or "
                     "look changes, which the steps change"),
             Members("TQxDBGrid", "CanVisibleColumn",
                     "the handler it runs is asked by no step and has its own reason in kNotReached (OnCanVisibleColumn)"),

             Members("TChoiceDialogForm", "rgChoicesDblClick",
                     "the form's own handler of a double click on a choice's button (kMadeInCodeNotWalked: "
                     "TGroupButton); the steps send their double clicks to the form, not to its buttons"),
             Members("TQxCodeComplForm", "lbCompletionDblClick lbCompletionKeyDown",
                     "the form's own handlers of its list's double click and keys (kMadeInCodeNotWalked: "
                     "TQxCompletionListBox); the steps send theirs to the form, and its list never has the focus"),
             Members("TQxCustomObjectDataSet", "QxAssignDataset",
                     "called only by a host that puts a dataset of its own in place of a form's (the module never "
                     "does): a closed new dataset takes the old one's fields, settings and handlers; the staged one, "
                     "open with the check's handlers, is no such new dataset"),
             Members("TQVclCustomDBGrid", "NotifyEditButtonClick",
                     "runs as the cell editor's edit button is pressed (clicked, Ctrl+Return, a double click), which the "
                     "step 'the current column given an edit button, and the button pressed with Ctrl+Return' does "
                     "(OnEditButtonClick is freed there)"),
             Members("TCustomRadioGroup", "SetTextRoleValue",
                     "runs only as a dialog answered on the terminal (no display) takes an item's number: it clicks the "
                     "item's button, as the Click steps do"),
             Members("TDBLookupListBox", "SetKeyValue",
                     "called only by a grid's editor as it drops its lookup list down (kMadeInCodeNotWalked: "
                     "TPopupDataList, TQxPopupDataList) and by the list as its rows are read anew; the staged list has "
                     "no rows to choose"),
             Members("TQxComponentTreeView", "AddComponentToNode",
                     "called by AddComponentToFocusedNode, which the step 'a component added to the focused node' calls, "
                     "and for an added component's children"),
         })
        list.insert(list.end(), group.begin(), group.end());
    // Nothing is merged or sorted on the way: a class and member named in two groups make two
    // entries, each with its reason. StandardClickEvent of TQCLCustAction is such a pair, once as
    // part of an action's run and once as the handler of a menu control's button.
    return list;
}();

// Each row ties a class and an event to the means of setting a handler on a staged object. Being
// listed here does not mean that the event runs: OnGetContext of TQxMultiGrid,
// OnSetTextToEditEvent of TQxRollComboEditPopup and OnRequestXPathFunctionResult of
// TDomImplementation have rows in AddReachNotReached as well. An event renamed or removed here
// therefore needs a look there.
void AddReachUnpublished(std::vector<TUnpublished>& AList) {
    AList.insert(AList.end(), {
        KB_MEMBER(TQxCustRollComboEdit, OnAfterLoadRoll), KB_MEMBER(TQxCustRollComboEdit, OnBeforeValidate),
        KB_MEMBER(TQxCustRollComboEdit, OnAfterValidate), KB_MEMBER(TQxCustRollComboEdit, OnGetDataText),
        KB_MEMBER(TQxCustRollComboEdit, OnGetControlForSizing), KB_MEMBER(TQxCustRollComboEdit, OnAdmit),
        KB_MEMBER(TQxNavButton, OnEnabledChanged), KB_MEMBER(TQxCustComboEdit, OnGetContext),
        KB_MEMBER(TQCLPopupWindow, OnCloseUp), KB_MEMBER(TQCLMonthCalendar, OnSelectDay),
        KB_MEMBER(TQxPopupRollListBox, OnGetDataItemEvent),
        KB_SETTER(TQxRollComboEditPopup, OnGetRollEvent), KB_SETTER(TQxRollComboEditPopup, OnSetTextToEditEvent),
        KB_MEMBER(TQxMultiGrid, OnGetContext), KB_MEMBER(TQxMultiGridCustomColumn, OnAllowUserAction),
        KB_MEMBER(TQxMultiGridCustomColumn, OnRefreshColumnText), KB_MEMBER(TQxMultiGridCustomColumn, OnUserActionEvent),
        // the datasets' questions about their rows and their business objects
        KB_MEMBER(TQxObjectDataSet, OnFilterRowEvent), 
        // the dataset's own member: a package dataset hands the handler on to its package, which the staged one lacks
        TUnpublished{u"TQxCustomObjectDataSet", u"OnGetObjectSpace", [](TComponent* AObject, TTarget* ATarget) {
                         // The cast is unchecked, so the row may be applied only to an object that
                         // is a TQxCustomObjectDataSet or descends from it. Naming the class again
                         // before the setter turns virtual dispatch off: this class's setter runs
                         // even where a descendant has its own. A plain call would reach the
                         // package dataset's version, and the handler would not be kept on the
                         // dataset itself.
                         static_cast<TQxCustomObjectDataSet*>(AObject)->TQxCustomObjectDataSet::SetOnGetObjectSpace(
                             Bound<TQxOnGetObjectSpaceEvent>(ATarget));
                     }},
        KB_MEMBER(TDomImplementation, OnRequestXPathFunctionResult),
    });
    // The views' and then the grids' rows are added to the same list behind those above, with no
    // check for doubles, so an event should be listed in only one of the three places.
    AddReachUnpublishedViews(AList);
    AddReachUnpublishedGrids(AList);
}

} // namespace freeing
