// What the freeing check walks beyond the registered classes and their published events: the forms and
// controls the module makes in code, the events its classes offer as public members, and why the others of
// either kind are left out.
#include "FreeingCheck.h"
#include "FreeingHandler.h"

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
#include "platform/vcl/Docking.h"

// A handler kept as a function: the check's target runs for it, as for a method pointer.
template <class R, class... A> struct TBinder<std::function<R(A...)>> {
    static std::function<R(A...)> Make(TTarget* ATarget) {
        return [ATarget](A... AArgs) -> R {
            ATarget->Run(AArgs...);
            return R();
        };
    }
};

namespace freeing {

namespace {

// A public event member of class C: set by the check like a published one.
template <class C, class E> TUnpublished Member(const char16_t* AClass, const char16_t* AName, E C::*AMember) {
    return {AClass, AName, [AMember](TComponent* AObject, TTarget* ATarget) {
                static_cast<C*>(AObject)->*AMember = Bound<E>(ATarget);
            }};
}
#define KB_MEMBER(C, M) Member(u## #C, u## #M, &C::M)

} // namespace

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
        {u"TQxCustRollComboEdit", u"",
         "asked only while the edit works with a roll, which needs a roll's class and a context that supplies it; the "
         "staged edit has neither (the edit's own tests free it from these: RollComboEdit.*)"},
        {u"TQCLMonthCalendar", u"OnMouseUp (unpublished)",
         "the calendar takes the press as the choice of a day and the release goes to no handler (not followed yet)"},
        {u"TRollForm", u"OnResize (unpublished)",
         "the roll form's least size (900 x 550) is above every size the steps give a form: no step changes its size"},
        {u"TfrmThreadsEditor", u"OnEnter (unpublished)",
         "the editor's list takes the focus as it shows: the form itself is never entered"},
        {u"TQxCodeComplForm", u"OnEnter (unpublished)", "the completion form is never activated: its editor keeps the focus"},
        {u"TQxCodeComplForm", u"OnMouseActivate (unpublished)",
         "the completion form is never activated: its editor keeps the focus"},
        {u"TQxCodeComplForm", u"OnCompletion (unpublished)",
         "runs when an item of its list is taken into its editor; the staged form has neither"},
        {u"TQxProfilerListView", u"OnPaintText", "the profiler's list paints its rows' text itself and never asks"},
    });
}

void AddReachUnpublished(std::vector<TUnpublished>& AList) {
    AList.insert(AList.end(), {
        KB_MEMBER(TQxCustRollComboEdit, OnAfterLoadRoll), KB_MEMBER(TQxCustRollComboEdit, OnBeforeValidate),
        KB_MEMBER(TQxCustRollComboEdit, OnAfterValidate), KB_MEMBER(TQxCustRollComboEdit, OnGetDataText),
        KB_MEMBER(TQxCustRollComboEdit, OnGetControlForSizing), KB_MEMBER(TQxCustRollComboEdit, OnAdmit),
        KB_MEMBER(TQxNavButton, OnEnabledChanged),
        KB_MEMBER(TQCLPopupWindow, OnCloseUp), KB_MEMBER(TQCLMonthCalendar, OnSelectDay),
    });
    AddReachUnpublishedViews(AList);
}
#undef KB_MEMBER

} // namespace freeing
