// The framework controls: the radio group's frame on both paint paths and under its hook, the profiled multi
// action and its choice, the combo button's click rules, the controller's classes, selections that survive a
// window re-creation, the memo's paste, the tool bar's image-list names and the edits' character check.
#include "DataControlsFixture.h"
#include "StyledControls.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQxActionListController.h"
#include "controls/uQxButton.h"
#include "controls/uQxCheckBox.h"
#include "controls/uQxComboBox.h"
#include "controls/uQxComboButton.h"
#include "controls/uQxControlBox.h"
#include "controls/uQxDirectoryEdit.h"
#include "controls/uQxEdit.h"
#include "controls/uQxListBox.h"
#include "controls/uQxMemo.h"
#include "controls/uQxMultiAction.h"
#include "controls/uQxPanel.h"
#include "controls/uQxRadioGroup.h"
#include "controls/uQxToolBar.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDataStore.h"
#include "profiler/uProfilerStatistics.h"
#include "runtime/iDisposable.h"

// ---- radio group -------------------------------------------------------------------------------------------------
namespace {

// The form's background, and so the colour a pixel keeps where nothing was drawn. Its top byte is
// zero, as the scan compares it with pixels cut to 24 bits.
constexpr TColor cPaper = 0x00E0F0FF;

// The first row from the top whose pixel in column X differs from the paper (-1: none).
Integer FirstInkRow(TBitmap& ABitmap, Integer X, Integer AHeight) {
    // The mask drops the top byte of a pixel, so whatever stands there cannot make plain paper
    // count as ink.
    for (Integer y = 0; y < AHeight; ++y)
        if ((ABitmap.Canvas()->Pixel(X, y) & 0xFFFFFF) != cPaper) return y;
    // A column without ink fails the callers' checks instead of passing as row 0: with a line
    // height above 6 the lowest row they accept for a captioned frame is 2.
    return -1;
}

// The frame tops of three groups, in pixels: captioned, captionless, captionless drawn from the top.
struct TFrameTops {
    // Each top is a row counted from the group's own upper edge, because the groups stand at y = 0
    // of a form without a border. LineHeight is in the same pixels, so the tops can be compared
    // with half of it.
    Integer Captioned, Captionless, FromTop, LineHeight;
};

// Paints the three groups side by side into one bitmap and reads each frame's top from a single
// column. The groups belong to the form and go with it, so only numbers leave the function. Style
// and hook are whatever the caller has set up before the call.
TFrameTops FrameTops() {
    TForm form;
    // A border or a title bar would shift the groups down in the bitmap, and the rows found would
    // no longer be distances from a group's top.
    form.SetBorderStyle(bsNone);
    form.SetBounds(0, 0, 300, 60);
    form.SetColor(cPaper);
    TQxRadioGroup* groups[3];
    for (Integer i = 0; i < 3; ++i) {
        groups[i] = new TQxRadioGroup(&form);
        groups[i]->SetParent(&form);
        // The groups start at 0, 100 and 200 and are 90 wide, so columns 80, 180 and 280 each cut
        // a group 80 pixels from its left edge. There the short caption is already past and the
        // first ink is the frame's top line, not a letter.
        groups[i]->SetBounds(i * 100, 0, 90, 60);
    }
    groups[0]->SetCaption(u"Typ");
    groups[2]->SetDrawFrameFromTop(true);
    form.Show();
    TBitmap b(300, 60);
    form.PaintTo(b.Canvas()->Handle(), 0, 0);
    // A new bitmap's canvas has its own font. The group's font is taken over so that TextHeight
    // gives the height of the line the caption was drawn in.
    b.Canvas()->Font()->Assign(groups[0]->Font());
    return {FirstInkRow(b, 80, 60), FirstInkRow(b, 180, 60), FirstInkRow(b, 280, 60), b.Canvas()->TextHeight(u"Wy")};
}

} // namespace

// Adds nothing of its own; it names the group of tests and gives them the Style that the cases
// switch off and set back.
class RadioGroupFrame : public StyledFixture {};

// Each case paints a fresh form in its own style and hook state, so the same four checks cover the
// three ways a group can be painted.
TEST_F(RadioGroupFrame, ACaptionlessFrameStartsWhereACaptionedOneDoesUnlessDrawnFromTheTop) {
    struct TCase {
        const char* Name;
        bool Styled, Hooked;
        // Added to each expected row: 0 for the group's own painting, 1 under the hook.
        Integer Lower; // the hook's frame runs a pixel below the middle of the caption's line
    } cases[] = {{"plain", false, false, 0}, {"styled, own painting", true, false, 0}, {"styled, hook", true, true, 1}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (!c.Styled) TStyleManager::SetStyle(nullptr);
        // The hook is registered just for the one painting and taken out right after it, before
        // the checks, so a failing ASSERT cannot leave it in place for later tests.
        if (c.Hooked) InitializeQxRadioGroup();
        const TFrameTops tops = FrameTops();
        if (c.Hooked) FinalizeQxRadioGroup();
        // Set back in each round, also where it was not switched off, and before the ASSERT that
        // may leave the test.
        TStyleManager::SetStyle(&Style);
        // Keeps the half line apart from the top. At the smallest height let through, 7, a
        // captioned frame must start in row 2 or 3, while one drawn from the top starts in row 0;
        // under the hook it is 3 or 4 against 1.
        ASSERT_GT(tops.LineHeight, 6);
        // One row of play for rounding the middle of the line: a height of 13 allows rows 5 and 6,
        // or 6 and 7 under the hook.
        EXPECT_GE(tops.Captioned, tops.LineHeight / 2 - 1 + c.Lower);
        EXPECT_LE(tops.Captioned, tops.LineHeight / 2 + c.Lower);
        // Exact, without play: both frames come from the same painting in the same font.
        EXPECT_EQ(tops.Captionless, tops.Captioned);
        EXPECT_EQ(tops.FromTop, c.Lower);
    }
}

TEST_F(RadioGroupFrame, TheHookAsksTheGroupAndTheLibrarysGroupKeepsTheHalfLine) {
    TForm form;
    auto* ours = new TQxRadioGroup(&form);
    auto* library = new TQCLRadioGroup(&form);
    // The hooks are built directly on the two groups, so nothing has to be registered or shown to
    // ask them for their geometry.
    TQxRadioGrouptStyleHook hook(ours), other(library);
    EXPECT_FALSE(hook.GetDrawFrameFromTop());
    // Changed after the hook was built: the hook must give the group's present setting, not the
    // one it found at the start.
    ours->SetDrawFrameFromTop(true);
    EXPECT_TRUE(hook.GetDrawFrameFromTop());
    EXPECT_FALSE(other.GetDrawFrameFromTop());
    TBitmap b(10, 10);
    EXPECT_EQ(hook.GetBoxRect(b.Canvas()).Top, 1); // from the top, a pixel down as every frame of the hook
    // Without a caption and without the property the library's group keeps the space of half a
    // line, so its box starts clearly below row 1.
    EXPECT_GT(other.GetBoxRect(b.Canvas()).Top, 2);
    // the canvas callers measure with is the group's own, in its font, also before the group is shown
    EXPECT_EQ(ours->GetCanvas(), ours->Canvas());
    // Measured before the font grows, as the base of the comparison below.
    const Integer normal = ours->GetCanvas()->TextHeight(u"Wy");
    ours->Font()->SetSize(ours->Font()->Size() * 3);
    // Three times the size need not give exactly three times the height, so more than twice is
    // enough to show that the canvas follows the font.
    EXPECT_GT(ours->GetCanvas()->TextHeight(u"Wy"), normal * 2);
}

// ---- multi action, combo button, controller --------------------------------------------------------------------
namespace {

// Gives the tests a shown form with an action list, and records which items ran. The actions from
// NewMulti report to Run; Own stands for a handler the user has set, so the two vectors tell which
// way a click went.
class FrameworkActions : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        InitializeQCLAction();
        Form = new TForm();
        Form->SetBounds(0, 0, 400, 300);
        Form->Show();
        // Owned by the form, like the actions made later, so deleting the form clears them all.
        List = new TActionList(Form);
    }
    void TearDown() override {
        // The scripts are local variables of a test and are gone by now, so the pointer to the
        // last one is dropped before the form and the library are taken down.
        SetFormScript(nullptr);
        delete Form;
        ControlsFixture::TearDown();
    }
    // The action's name is also its caption, which lets a test look for the same word in a
    // profiler entry and in a dialog. Its three items have the indexes 0 to 2, and running one
    // adds that index to Ran.
    TQxMultiAction* NewMulti(const String& AName) {
        auto* a = new TQxMultiAction(Form);
        a->SetName(AName);
        a->SetActionList(List);
        a->SetCaption(AName);
        a->SetHint(u"Tlačí doklady");
        for (const char16_t* i : {u"Tlač", u"Náhľad", u"Export"}) a->Items()->Add(i);
        a->OnExecuteItem = TComboButtonOnClickEvent(this, &FrameworkActions::Run);
        return a;
    }

public:
    void Run(TObject* Sender, Integer Index) {
        Ran.push_back(Index);
        Senders.push_back(Sender);
    }
    void Own(TObject*, Integer Index) { OwnRan.push_back(Index); }
    TForm* Form = nullptr;
    TActionList* List = nullptr;
    // These grow over a whole test; a test with several cases has to clear them itself.
    std::vector<Integer> Ran, OwnRan;
    std::vector<TObject*> Senders;
};

} // namespace

TEST_F(FrameworkActions, RunsAreMeasuredInTheActionsAreaOnceAServiceIsThere) {
    TQxMultiAction* a = NewMulti(u"Print");
    // without the profiler service the action simply runs
    a->ExecuteItem(2, true);
    // This run happens before the service is registered, so it stays in Ran but must not show in
    // the call counts below.
    EXPECT_EQ(Ran, std::vector<Integer>{2});

    auto* service = new TQxProfilerACe;
    Register<IQxProfilerACe>(service);
    IPtr<IQxProfilerACe> profiler = AppContextGet<IQxProfilerACe>(GetTopAppContext());
    auto store = IPtr<TQxProfilerDataStore>(new TQxProfilerDataStore);
    store->Initialize();
    IPtr<IQxProfilingHandler> handler = Supports<IQxProfilingHandler>(profiler);
    // The store is connected before Start, so the runs that follow have a place to be written to.
    Supports<IQxProfilerACeController>(profiler)->SetDataStore(IPtr<IQxProfilerDataStore>(store.get()));
    handler->Start();
    // Without an index the action runs its first item, which is the 0 in the expected order 2, 0,
    // 1.
    a->Execute();
    a->ExecuteItem(1, true);
    handler->Stop();
    EXPECT_EQ(Ran, (std::vector<Integer>{2, 0, 1}));
    IPtr<IQxProfilerOutput> out = CFxProfilerOutputStatistic::New(handler);
    Supports<IQxExportStatistics>(profiler)->ExportStatistics(Supports<IInterface>(out), ogbAreaClassMethod);
    IPtr<IQxMethodsList> list = Supports<IQxMethodsList>(out);
    // Calls are added up per display name, so a method listed in more than one entry still gives
    // one total.
    std::map<String, Integer> calls;
    for (Integer i = 0; i < list->GetCount(); ++i)
        calls[list->GetItem(i)->GetDisplayMethod()] += list->GetItem(i)->GetNumberOfCalls();
    Integer executes = 0, items = 0;
    for (const auto& [method, count] : calls) {
        // Entries that do not name both the area and this action are passed over, so other
        // measured methods cannot change the totals.
        if (method.find(u"ALA") == String::npos || method.find(u"Print") == String::npos) continue;
        if (method.ends_with(u"ExecuteItem")) items += count;
        else if (method.ends_with(u"Execute")) executes += count;
    }
    // One Execute was called between Start and Stop. The items make two: index 0 through that
    // Execute and index 1 directly; index 2 ran too early to count.
    EXPECT_EQ(executes, 1);
    EXPECT_EQ(items, 2); // the action's own run goes through its first item
    Dispose<IPtr<IQxProfilerOutput>>::Now(out);
    handler = nullptr;
    profiler = nullptr;
    store->Dispose();
}

TEST_F(FrameworkActions, AnItemThatFreesItsActionEndsTheMeasuredRunQuietly) {
    // the item's handler closes what owns the action: the run's end asks nothing of the freed action
    struct TFreer : TObject {
        TQxMultiAction* Action = nullptr;
        void Run(TObject*, Integer) {
            // The action is deleted inside its own event, while its ExecuteItem is still on the
            // call stack. After the handler returns, that method must not touch a member any more.
            delete Action;
            Action = nullptr;
        }
    } freer;
    // Both ways in are tried: an item run directly, and Execute, which reaches the item one call
    // deeper and so has two methods returning into a freed action.
    for (const bool asItem : {true, false}) {
        freer.Action = NewMulti(u"Close");
        freer.Action->OnExecuteItem = TComboButtonOnClickEvent(&freer, &TFreer::Run);
        if (asItem)
            freer.Action->ExecuteItem(0, true);
        else
            freer.Action->Execute();
        // The handler sets the pointer to null, so this also proves that it ran. The next round
        // can use the name again because the first action is gone.
        EXPECT_EQ(freer.Action, nullptr);
    }
}

TEST_F(FrameworkActions, TheMenuControlLetsTheUserChooseAnItem) {
    TQxMultiAction* a = NewMulti(u"Print");
    a->SetShortCut(TextToShortCut(u"Ctrl+P"));
    TMenuItem* item = a->CreateMenuItem(); // owned by the action
    // The menu control has to be the framework's own class, since the choice is offered there.
    auto* control = dynamic_cast<TQxMultiAction::TQxMultiMenuControl*>(a->Control());
    ASSERT_NE(control, nullptr);
    ASSERT_EQ(item->Count(), 5); // three items, a line and "..."
    TFormScript script;
    // Picks the third radio button, index 2, and confirms, so the expected item is the last one,
    // "Export".
    script.Click(u"rgChoices2").Click(u"btnOK");
    SetFormScript(&script);
    // Index 4 is the last of the five entries, the "..." that opens the choice.
    item->Items(4)->Click();
    ProcessMessages();
    EXPECT_EQ(Ran, std::vector<Integer>{2});
    ASSERT_FALSE(script.Shown().empty());
    // The dialog must say which action it asks about; name and caption are both "Print" here.
    EXPECT_NE(script.Shown().back().find(u"Print"), String::npos);
    // cancelled: nothing runs
    TFormScript cancel;
    cancel.Click(u"btnCancel");
    SetFormScript(&cancel);
    // Called directly this time, without the menu entry. Ran was not cleared, so the single 2 from
    // the first choice must still be all it holds.
    control->Choice();
    ProcessMessages();
    EXPECT_EQ(Ran, std::vector<Integer>{2});
}

// Each case clicks item 1 of a fresh button and looks at two things: whose handler got the index,
// and whether the action itself ran the item.
TEST_F(FrameworkActions, TheComboButtonRunsItemsThroughTheActionUnlessTheUserHasAHandler) {
    struct TCase {
        const char* Name;
        bool Framework;   // a framework multi action (else the library's)
        int Handler;      // 0 none, 1 taken over from the action, 2 the user's own
        std::vector<Integer> Ran, OwnRan;
        bool ThroughAction; // the item ran inside the action (it knows its last item)
    } cases[] = {
        {"taken-over handler", true, 1, {1}, {}, true},
        {"no handler", true, 0, {1}, {}, true},
        {"user's handler", true, 2, {}, {1}, false},
        {"library action", false, 1, {1}, {}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The vectors belong to the fixture, so without clearing them a case would also see the
        // clicks of the cases before it.
        Ran.clear();
        OwnRan.clear();
        TQCLCustMultiAction* a = c.Framework ? NewMulti(u"Print") : nullptr;
        if (!a) {
            auto* m = new TQCLMultiAction(Form);
            m->SetActionList(List);
            for (const char16_t* i : {u"Tlač", u"Náhľad"}) m->Items()->Add(i);
            m->OnExecuteItem = TComboButtonOnClickEvent(this, &FrameworkActions::Run);
            a = m;
        }
        auto* b = new TQxComboButton(Form);
        b->SetParent(Form);
        // Setting the action gives the button the action's handler. The cases that clear or
        // replace OnClick do so afterwards, or this step could overwrite their choice.
        b->SetAction(a);
        if (c.Handler == 0) b->OnClick = {};
        if (c.Handler == 2) b->OnClick = TComboButtonOnClickEvent(this, &FrameworkActions::Own);
        b->DoClick(b, 1);
        EXPECT_EQ(Ran, c.Ran);
        EXPECT_EQ(OwnRan, c.OwnRan);
        // Tells a run through the action from a bare call of its handler. With the library's
        // action Run gets index 1 as well, yet the action's own index does not become 1.
        EXPECT_EQ(a->ExecuteItem_Index() == 1, c.ThroughAction);
        // The button goes first, as it still refers to the action.
        delete b;
        delete a;
    }
}

// One action of each kind goes into the list, and the class of the control built for it is
// checked. The framework's classes are used between the initialize and finalize calls.
TEST_F(FrameworkActions, TheControllerBuildsTheFrameworksControls) {
    InitializeQxActionListController();
    auto* box = new TQxControlBox(Form);
    box->SetParent(Form);
    box->SetBounds(0, 0, 100, 280);
    auto* plain = new TQCLAction(Form);
    plain->SetName(u"Save");
    plain->SetActionList(List);
    auto* apart = new TQCLAction(Form);
    apart->SetName(u"Close");
    apart->SetActionList(List);
    // Sends this action's button to a separate box, which the controller has to create itself.
    apart->SetKeepApart(true);
    auto* line = new TQCLCustSeparatorAction(Form);
    line->SetName(u"Line");
    line->SetActionList(List);
    auto* check = new TQCLCustCheckAction(Form);
    check->SetName(u"Check");
    check->SetActionList(List);
    NewMulti(u"Print");
    auto* ctl = new TQxActionListController(Form);
    ctl->SetHiddenControlBox(false);
    ctl->SetControlBox(box);
    // Set last, once the box and all the actions are there, since the controls are looked up
    // straight after it.
    ctl->SetActionList(List);
    std::map<String, String> classes;
    // A control is named after its action with a "C" in front, so "Save" is found as "CSave". The
    // map makes the comparison independent of the order of creation.
    for (Integer i = 0; i < ctl->CreatedControlCount(); ++i)
        classes[ctl->CreatedControls(i)->Name()] = ctl->CreatedControls(i)->ClassName();
    EXPECT_EQ(classes, (std::map<String, String>{{u"CSave", u"TQxButton"},
                                                 {u"CClose", u"TQxButton"},
                                                 {u"CLine", u"TQxPanel"},
                                                 {u"CCheck", u"TQxCheckBox"},
                                                 {u"CPrint", u"TQxComboButton"}}));
    ASSERT_NE(ctl->KeepApartBox(), nullptr);
    EXPECT_EQ(ctl->KeepApartBox()->ClassName(), u"TQxControlBox");
    // The list is detached while the framework's classes are still registered.
    ctl->SetActionList(nullptr);
    FinalizeQxActionListController();
}

// ---- selections across window re-creation ----------------------------------------------------------------------
using FrameworkLists = DataControlsFixtureOf<ControlsFixture>;

// Destroys the window in both ways, for re-creation and for good, and looks at the stored index
// before and after a new window is made.
TEST_F(FrameworkLists, AListStyleComboBoxSelectsItsItemAgainAfterReCreation) {
    struct TCase {
        TComboBoxStyle Style;
        bool Recreating;
        // Restore is the index kept while there is no window, After the selected item once the new
        // window stands; -1 means that nothing is kept.
        Integer Restore, After;
    } cases[] = {
        {csDropDownList, true, 2, 2}, // restored over what was set meanwhile
        {csDropDown, true, -1, 0},    // an edit-style box keeps no item
        {csDropDownList, false, -1, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "style " << Integer(c.Style) << (c.Recreating ? " recreated" : ""));
        auto* combo = Place<TQxComboBox>(10, 10, 120, 21);
        EXPECT_EQ(combo->RestoreItemIndex(), -1);
        combo->SetStyle(c.Style);
        for (const char16_t* i : {u"Tuzemský", u"Zahraničný", u"SEPA"}) combo->Items()->Add(i);
        combo->SetItemIndex(2);
        // The window must exist before it can be destroyed; the items and the selection were set
        // without one.
        combo->HandleNeeded();
        if (c.Recreating) TWinControlHelper::DestroyHandleForRecreate(combo);
        else combo->DestroyHandle();
        EXPECT_EQ(combo->RestoreItemIndex(), c.Restore);
        // Changes the selection while there is no window. In the first case the stored 2 replaces
        // this 0 when the window comes back; in the other two nothing is stored and the 0 stays.
        combo->SetItemIndex(0);
        combo->HandleNeeded();
        EXPECT_EQ(combo->ItemIndex(), c.After);
        delete combo;
    }
}

TEST_F(FrameworkLists, AMultiSelectListBoxSelectsItsLinesAgainAfterReCreation) {
    // Collects the indexes from the top down, so the expected lists are in ascending order
    // whatever the order of the clicks.
    auto selected = [](TCustomListBox* AList) {
        std::vector<Integer> out;
        for (Integer i = 0; i < AList->Items()->Count(); ++i)
            if (AList->Selected(i)) out.push_back(i);
        return out;
    };
    auto fill = [](TCustomListBox* AList, bool AMulti) {
        AList->SetMultiSelect(AMulti);
        for (const char16_t* i : {u"a", u"b", u"c", u"d"}) AList->Items()->Add(i);
        AList->HandleNeeded();
    };
    auto* list = Place<TQxListBox>(10, 10, 100, 80);
    fill(list, true);
    // a click selects one line, Ctrl+click adds or drops a line
    const Integer line = list->ItemHeight();
    auto click = [&](Integer AIndex, WPARAM AKeys) {
        // The message carries y in the high word and x in the low one. The point is the middle of
        // the line: with a line height of 13, index 2 gives y = 2 * 13 + 6 = 32.
        const LPARAM at = LPARAM(((AIndex * line + line / 2) << 16) | 5);
        list->Perform(WM_LBUTTONDOWN, MK_LBUTTON | AKeys, at);
        list->Perform(WM_LBUTTONUP, AKeys, at);
    };
    click(2, 0);
    click(1, MK_CONTROL);
    click(3, MK_CONTROL);
    click(2, MK_CONTROL);
    EXPECT_EQ(selected(list), (std::vector<Integer>{1, 3}));
    EXPECT_EQ(list->SelCount(), 2);
    TWinControlHelper::DestroyHandleForRecreate(list);
    // The list of marks exists just between the two windows. It is checked for null before it is
    // read, and it must be gone again once the new window has taken the marks over.
    ASSERT_NE(list->RestoreSelectedList(), nullptr);
    EXPECT_EQ(list->RestoreSelectedList()->ToArray(), (std::vector<Integer>{1, 3}));
    list->HandleNeeded();
    EXPECT_EQ(selected(list), (std::vector<Integer>{1, 3}));
    EXPECT_EQ(list->RestoreSelectedList(), nullptr);
    // the library's list loses the marks with its window: what the framework's list mends
    auto* library = Place<TQCLListBox>(120, 10, 100, 80);
    fill(library, true);
    library->SetSelected(2, true);
    TWinControlHelper::DestroyHandleForRecreate(library);
    library->HandleNeeded();
    EXPECT_TRUE(selected(library).empty());
    // a window destroyed for good restores nothing; a single-select list never stores a list
    list->SetSelected(0, true);
    list->DestroyHandle();
    EXPECT_EQ(list->RestoreSelectedList(), nullptr);
    auto* single = Place<TQxListBox>(230, 10, 100, 80);
    fill(single, false);
    single->SetItemIndex(2);
    TWinControlHelper::DestroyHandleForRecreate(single);
    // Its one selected line comes back all the same, without a stored list.
    EXPECT_EQ(single->RestoreSelectedList(), nullptr);
    single->HandleNeeded();
    EXPECT_EQ(single->ItemIndex(), 2);
}

// ---- memo, edits, tool bar ---------------------------------------------------------------------------------------
TEST_F(FrameworkLists, TheMemoPastesOverItsSelectionAndRefusesARecordThatCannotBeEdited) {
    auto* memo = Place<TQxMemo>(10, 10, 200, 80);
    struct TCase {
        const char* Name;
        // Start and Length count the line break as two characters. From 2, a length of 4 takes
        // "v", CR, LF and "d", so "pr" and "ruhý" remain around the pasted text and the caret
        // stands at 2 + 2 = 4.
        Integer Start, Length;
        const char16_t* Expected;
        Integer Caret;
    } cases[] = {
        {"caret", 3, 0, u"prvXY\r\ndruhý", 5},
        {"selection over the break", 2, 4, u"prXYruhý", 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        memo->SetText(u"prv\r\ndruhý");
        memo->SetSelStart(c.Start);
        memo->SetSelLength(c.Length);
        EXPECT_TRUE(memo->PasteText(u"XY"));
        EXPECT_EQ(memo->Text(), c.Expected);
        EXPECT_EQ(memo->SelStart(), c.Caret);
        EXPECT_EQ(memo->SelLength(), 0);
    }
    // bound: the record goes into edit mode; a source that may not edit refuses the paste
    memo->SetDataSource(&source);
    memo->SetDataField(u"Name");
    // Behind the last letter of "Ada", the record's value that the memo shows once it is bound.
    memo->SetSelStart(3);
    EXPECT_TRUE(memo->PasteText(u"!"));
    EXPECT_EQ(memo->Text(), u"Ada!");
    EXPECT_EQ(ds.State(), dsEdit);
    // Throws the pasted "!" away and returns the dataset to browsing, so the refusal below starts
    // from the stored value.
    ds.Cancel();
    source.SetAutoEdit(false);
    memo->SetSelStart(0);
    // The whole value is selected: a refused paste must not delete the selection either.
    memo->SetSelLength(3);
    EXPECT_FALSE(memo->PasteText(u"Eva"));
    EXPECT_EQ(memo->Text(), u"Ada");
    EXPECT_EQ(ds.State(), dsBrowse);
}

namespace {
// A dataset with its own rule for the characters of a field: no digits in "Name".
class TCheckingDataSet : public TProtectedDataSet, public IQxValidationCharObject {
public:
    using TProtectedDataSet::TProtectedDataSet;
    // No interface is handed out here and the two counting methods do nothing, so the object lives
    // as long as the test's local variable. An edit has to find the check without QueryInterface.
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    bool IsValidChar(const String& AFieldName, Char AKey) override {
        // Noted before the answer is worked out, so refused characters are recorded too.
        Asked.push_back(AFieldName);
        return !(AFieldName == u"Name" && AKey >= u'0' && AKey <= u'9');
    }
    std::vector<String> Asked;
};

// The edits' check as their key handling asks it.
bool Check(TQCLCustEdit* AEdit, Char AKey) {
    if (auto* e = dynamic_cast<TQxEdit*>(AEdit)) return e->IsValidChar(AKey);
    // Not checked at run time: an edit that is not a TQxEdit must be a TQxDirectoryEdit.
    return static_cast<TQxDirectoryEdit*>(AEdit)->IsValidChar(AKey);
}
} // namespace

// The table binds one of two edits to a field and asks about one character. In the "ID" case the
// dataset's rule would let "x" pass, so the refusal can come just from the integer field; with the
// fixture's source the digit passes although the field is also called "Name".
TEST_F(FrameworkLists, TheEditsAskTheDatasetWhetherACharacterMayBeTyped) {
    TCheckingDataSet checking;
    checking.Columns = {{u"ID", ftInteger}, {u"Name", ftString, 20}};
    checking.Open();
    checking.AppendRecord({1, u"Ada"});
    TDataSource checkingSource;
    checkingSource.SetDataSet(&checking);
    auto* edit = Place<TQxEdit>(10, 10, 120, 21);
    auto* folder = Place<TQxDirectoryEdit>(10, 40, 120, 21);
    struct TCase {
        const char* Name;
        TQCLCustEdit* Edit;
        TDataSource* Source;
        const char16_t* Field;
        Char Key;
        bool Valid;
    } cases[] = {
        {"refused by the dataset", edit, &checkingSource, u"Name", u'5', false},
        {"accepted by the dataset", edit, &checkingSource, u"Name", u'x', true},
        {"directory edit refused", folder, &checkingSource, u"Name", u'7', false},
        {"the field refuses first", edit, &checkingSource, u"ID", u'x', false},
        {"dataset without the check", edit, &source, u"Name", u'5', true},
        {"unbound", edit, nullptr, u"", u'5', true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Leaves exactly the questions of this one key, so the check below also fails when the
        // dataset is asked twice.
        checking.Asked.clear();
        c.Edit->SetDataSource(c.Source);
        c.Edit->SetDataField(c.Field);
        EXPECT_EQ(Check(c.Edit, c.Key), c.Valid);
        if (c.Source == &checkingSource && String(c.Field) == u"Name") {
            EXPECT_EQ(checking.Asked, std::vector<String>{u"Name"});
        }
    }
    // typed: the refused digit does not reach the text
    edit->SetDataSource(&checkingSource);
    edit->SetDataField(u"Name");
    edit->SetFocus();
    // The first accepted letter replaces "Ada". Of the five keys typed, "1" and "2" are refused,
    // which leaves "Eva".
    edit->SelectAll();
    Type(u"E1v2a");
    EXPECT_EQ(edit->Text(), u"Eva");
    checking.Cancel();
    // The source and the dataset are local and end with this test, before the fixture takes the
    // edits down, so both edits are released from them here.
    edit->SetDataSource(nullptr);
    folder->SetDataSource(nullptr);
}

// Runs the same steps on a running and on a designed bar. A name is stored in both; the lists set
// directly are given up just in the second.
TEST_F(FrameworkLists, TheToolBarsImageListNamesClearTheListsOnlyWhileDesigning) {
    TImageList images(16, 16), disabled(16, 16);
    for (const bool designing : {false, true}) {
        SCOPED_TRACE(designing ? "designing" : "running");
        auto* bar = Place<TQxToolBar>(0, 0, 200, 26);
        bar->SetImages(&images);
        bar->SetDisabledImages(&disabled);
        bar->SetComponentState(csDesigning, designing);
        // An empty name must not clear the list, not even while designing.
        bar->SetImageListName(String());
        EXPECT_EQ(bar->Images(), &images);
        bar->SetImageListName(u"ToolbarImages");
        bar->SetDisableImageListName(u"ToolbarImagesDisabled");
        EXPECT_EQ(bar->ImageListName(), u"ToolbarImages");
        EXPECT_EQ(bar->DisableImageListName(), u"ToolbarImagesDisabled");
        EXPECT_EQ(bar->Images(), designing ? nullptr : &images);
        EXPECT_EQ(bar->DisabledImages(), designing ? nullptr : &disabled);
        bar->SetComponentState(csDesigning, false);
        delete bar;
    }
}
