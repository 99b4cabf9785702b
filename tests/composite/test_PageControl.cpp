// The framework's page control with frame controllers on its sheets: pages left and shown deactivate and
// activate their frames, a frame may refuse the leaving, frames learn the read-only state first, tabs hide
// with a veto, accelerators, navigators, page filters; and a picture of a form with docked frames.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "FrameDoubles.h"
#include "composite/uFrameController.h"
#include "composite/uQxPageControl.h"
#include "controls/uQCLAction.h"
#include "controls/uQxActionListController.h"
#include "controls/uQxControlBox.h"
#include "platform/vcl/Forms.h"
#include "persist/uParams.h"
#include "runtime/iDisposable.h"
#include "frame/iZelvorStyleManagerACe.h"
#include "styles/iZELVORStylesACe.h"

namespace {

// A frame form that is a real panel with a caption, docked into its dock's control.
class TPanelFrameForm : public TLoggedFrameForm {
public:
    TPanelFrameForm(TFrameLog& ALog, const String& ATag, TColor AColor) : TLoggedFrameForm(ALog, ATag), Color(AColor) {}
    // Dispose sets Panel to null after deleting it, so a form that was disposed of first deletes
    // nothing here.
    ~TPanelFrameForm() override { delete Panel; }
    TColor Color;
    TPanel* Panel = nullptr;
    void Dock(const IPtr<IQxWinControl>& AParent) override {
        TLoggedFrameForm::Dock(AParent);
        // The panel has no owner, only a parent; this class deletes it. The label below is owned
        // by the panel and goes with it.
        Panel = new TPanel(nullptr);
        Panel->SetParent(AParent->GetControl());
        Panel->SetAlign(alClient);
        Panel->SetColor(Color);
        Panel->SetBevelOuter(bvNone);
        auto* label = new TLabel(Panel);
        label->SetParent(Panel);
        label->SetCaption(u"Frame " + Tag);
        label->SetBounds(12, 12, 200, 20);
    }
    void Dispose() override {
        TLoggedFrameForm::Dispose();
        delete Panel;
        Panel = nullptr;
    }
};

// A site form (tab paths start at it) that tells whether its frames may edit.
class TEditStateForm : public TForm, public IQxEditState, public IQxSiteFormMarker {
public:
    using TForm::TForm;
    // Tests set this to false before changing pages, to see the read-only state reach the frames
    // of the page being shown.
    bool Editable = true;
    // No interface is handed out and the counting below does nothing, so references cannot end the
    // form's life; the fixture's unique_ptr does.
    HRESULT QueryInterface(const TGUID&, void** obj) override { *obj = nullptr; return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    bool GetEditable() override { return Editable; }
};

// Three sheets, each with its own controller and one frame named "Frame". Sheet i gets class id i
// + 1, whose maker builds the form tagged "form" plus that number with colour i of the table. The
// makers run when a frame first needs its form, so Forms tells which pages have been shown so far.
class PageControl : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeQxPageControl();
        App = IPtr<TFrameAppContext>(QxNew<TFrameAppContext>());
        const TColor colours[] = {0x00F0E0D0, 0x00D0F0E0, 0x00E0D0F0};
        for (uint32_t i = 1; i <= 3; ++i)
            App->Makers[TestClassID(i)] = [this, i, colours] {
                // The maker captures i and the colour table by value, since both are gone by the
                // time a later page change calls it.
                auto* form = QxNew<TPanelFrameForm>(Log, u"form" + IntToStr(Integer(i)), colours[i - 1]);
                // The extra reference keeps the form alive for the checks, whatever its controller
                // does with its own.
                Forms.push_back(IPtr<IQxFrame>(form));
                return IPtr<IInterface>(static_cast<IQxFrame*>(form));
            };
        Form = std::make_unique<TEditStateForm>(nullptr);
        // Keeps the bounds set below, so the pixel positions read from the form's pictures stay
        // valid.
        Form->SetPosition(poDesigned);
        Form->SetBounds(0, 0, 480, 320);
        Form->SetCaption(u"Vlastnosti");
        Pages = new TQxPageControl(Form.get());
        Pages->SetName(u"Pages");
        Pages->SetParent(Form.get());
        Pages->SetAlign(alClient);
        const char16_t* captions[] = {u"&Banka", u"&Účty", u"&Spojenie"};
        const char16_t* names[] = {u"tsBank", u"tsAccounts", u"tsConnection"};
        for (int i = 0; i < 3; ++i) {
            Sheets[i] = new TQxTabSheet(Form.get());
            Sheets[i]->SetName(names[i]);
            Sheets[i]->SetPageControl(Pages);
            Sheets[i]->SetCaption(captions[i]);
            Controllers[i] = MakeIntf<IQxFrameController, TQxFrameController>();
            // The context holds the makers, so the controller is connected to it before a frame is
            // added.
            Supports<IQxAppContext2>(Controllers[i])->ConnectToAppContext(IPtr<IQxApplicationContext>(App.get()));
            Controllers[i]->SetIsInteractive(true);
            // The cast goes by way of IQCLTabSheet, which fixes the path from the sheet to its
            // IQxWinControl base.
            Frames[i] = Controllers[i]->Add(u"Frame", IPtr<IQxWinControl>(static_cast<IQxWinControl*>(static_cast<IQCLTabSheet*>(Sheets[i]))),
                                            TestClassID(uint32_t(i + 1)), {}, nullptr, TGUID{}, nullptr);
            Sheets[i]->SetFrameController(Controllers[i]);
        }
        Pages->SetActivePage(Sheets[0]);
        Form->Show();
        // Activates the first sheet's frame, which creates form1. The log is cleared after it, so
        // a test sees the events it causes itself and not those of the set-up.
        Controllers[0]->FormShow();
        Log.clear();
    }
    void TearDown() override {
        // The form goes first, while Forms still holds the frame forms; their references are
        // dropped next, and the page control's hooks are removed once no page control of the
        // fixture is left.
        Form.reset();
        Forms.clear();
        FinalizeQxPageControl();
    }
    // Searches by tag because Forms is in order of creation: if the third page is shown right
    // after the first, form3 stands at index 1. AIndex counts from 0, the tags from 1.
    TPanelFrameForm* FormOf(int AIndex) {
        for (auto& f : Forms)
            if (static_cast<TPanelFrameForm*>(f.get())->Tag == u"form" + IntToStr(AIndex + 1))
                return static_cast<TPanelFrameForm*>(f.get());
        // A page that has not been shown yet has no form.
        return nullptr;
    }

    // Declared first and so destroyed last: the frame forms are given a reference to it.
    TFrameLog Log;
    IPtr<TFrameAppContext> App;
    std::vector<IPtr<IQxFrame>> Forms;
    std::unique_ptr<TEditStateForm> Form;
    TQxPageControl* Pages = nullptr;
    TQxTabSheet* Sheets[3] = {};
    IPtr<IQxFrameController> Controllers[3];
    IPtr<IQxFrame> Frames[3];
};

} // namespace

TEST_F(PageControl, SwitchingPagesDeactivatesTheLeftFramesAndCreatesTheShownOnesLazily) {
    // Only the active page's frame has a form; the frames of the other two sheets are registered
    // but not built.
    ASSERT_EQ(Forms.size(), 1u);
    EXPECT_TRUE(Frames[0]->GetActivated());
    // Set before the change of page, because the frames of the new page get their state during the
    // change: Editable false arrives as SetReadOnly 1.
    Form->Editable = false;
    EXPECT_TRUE(Pages->QxSetActivePage(static_cast<TQCLTabSheet*>(Sheets[1])));
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    EXPECT_FALSE(Frames[0]->GetActivated());
    EXPECT_TRUE(Frames[1]->GetActivated());
    EXPECT_EQ(Forms.size(), 2u);
    // the new page's frames learn the read-only state before they are activated
    auto at = [&](const String& s) { return std::find(Log.begin(), Log.end(), s) - Log.begin(); };
    // The helper gives the position of a line in the log, or the log's size when the line is
    // missing, so a missing left-hand line fails the comparison.
    EXPECT_LT(at(u"form1: CanLeave"), at(u"form1: Deactivate"));
    EXPECT_LT(at(u"form2: SetReadOnly 1"), at(u"form2: Activate"));
    EXPECT_TRUE(FormOf(1)->ReadOnly);
    // showing the active page asks nobody
    Log.clear();
    EXPECT_TRUE(Pages->ShowPage(Sheets[1]));
    EXPECT_TRUE(Log.empty());
}

TEST_F(PageControl, AFrameThatCannotBeLeftKeepsItsPage) {
    FormOf(0)->Leaves = false;
    EXPECT_FALSE(Pages->ShowPage(Sheets[2]));
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_TRUE(Frames[0]->GetActivated());
    // The refusal comes before the target page is touched: form3 has not been created.
    EXPECT_EQ(Forms.size(), 1u);
    // The same change succeeds as soon as the frame agrees, so a refusal leaves no state behind
    // that blocks the next attempt.
    FormOf(0)->Leaves = true;
    EXPECT_TRUE(Pages->ShowPage(Sheets[2]));
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
}

TEST_F(PageControl, ShowingNoPageIsAnAssertionAndChangesNothing) {
    Log.clear();
    // Caught by hand rather than with EXPECT_THROW because the message is checked as well; 17 is
    // the length of "Assertion failure".
    try {
        Pages->ShowPage(nullptr);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_EQ(e.Message().substr(0, 17), u"Assertion failure");
    }
    // The assertion must come before any frame is asked or deactivated: page, activation and log
    // are as they were.
    EXPECT_EQ(Pages->ActivePage(), Sheets[0]);
    EXPECT_TRUE(Frames[0]->GetActivated());
    EXPECT_TRUE(Log.empty());
}

TEST_F(PageControl, HidingTabsWithAVetoAndTheFallbackToThePreviousTab) {
    // The tab is visible already, so there is nothing to change and the result is false.
    EXPECT_FALSE(Pages->SetPageVisible(Sheets[1], true));
    EXPECT_FALSE(Pages->SetPageVisible(nullptr, false)) << "no page, nothing to change";
    Pages->ShowPage(Sheets[2]);
    struct TVeto {
        bool Allow = false;
        void Handle(TObject*, TQxTabSheet*, bool& ACan) { ACan = Allow; }
    } veto;
    Pages->OnSetPageVisible = TQxSetPageVisibleEvent(&veto, &TVeto::Handle);
    // The result is true although the handler refused and the tab stays. It tells that a change
    // was called for, not that it took place; read TabVisible for that.
    EXPECT_TRUE(Pages->SetPageVisible(Sheets[2], false));
    EXPECT_TRUE(Sheets[2]->TabVisible());
    veto.Allow = true;
    EXPECT_TRUE(Pages->SetPageVisible(Sheets[2], false));
    EXPECT_FALSE(Sheets[2]->TabVisible());
    // The tab before the hidden one takes over, not the first one of the control.
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
}

TEST_F(PageControl, AnAcceleratorOfATabCaptionSelectsItsPage) {
    Pages->SetPageVisible(Sheets[0], true);
    // With the middle tab hidden, the third sheet is the second visible tab. The accelerator has
    // to find the sheet and not mistake a tab index for a page index.
    Sheets[1]->SetTabVisible(false);
    // The lower-case letter matches the marked S of "&Spojenie"; 1 reports the key as handled, so
    // it is not offered further.
    EXPECT_EQ(Pages->Perform(CM_DIALOGCHAR, WPARAM(u's'), 0), 1);
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
    EXPECT_TRUE(Frames[2]->GetActivated());
}

TEST_F(PageControl, NavigatorsShowOnlyOnTheActivePage) {
    auto* nav0 = new TQxCustomDBNavigator(Form.get());
    nav0->SetParent(Sheets[0]);
    auto* inner = new TPanel(Form.get());
    inner->SetParent(Sheets[1]);
    auto* nav1 = new TQxCustomDBNavigator(Form.get());
    // The second navigator sits in a panel inside the sheet, so looking at the sheet's direct
    // children alone would miss it.
    nav1->SetParent(inner);
    Pages->ShowPage(Sheets[1]);
    EXPECT_FALSE(nav0->Visible());
    EXPECT_TRUE(nav1->Visible());
}

// Names are separated by commas, semicolons or brackets and compared without case, accented
// letters included, but accents count: tsUcty is not tsÚčty. A star standing alone lists the page
// and a star after its name does no harm, yet "* tsAccounts" does not list tsBank.
TEST(PageFilter, ActionCategoriesListPagesByName) {
    struct TCase {
        const char16_t* Name;
        const char16_t* List;
        bool Listed;
    } cases[] = {{u"tsBank", u"", false},          {u"tsBank", u"*", true},
                 {u"tsBank", u"tsAccounts, TSBANK", true}, {u"tsBank", u"tsBank*", true},
                 {u"tsBank", u"tsAccounts", false}, {u"tsBank", u"* tsAccounts", false},
                 {u"tsBank", u"(tsBank)", true},   {u"tsÚčty", u"tsBank;TSÚČTY", true},
                 {u"tsÚčty", u"tsUcty", false}};
    for (const TCase& c : cases) {
        // The sheet has neither owner nor page control; the filter needs just its name.
        TQxTabSheet sheet(nullptr);
        sheet.SetName(c.Name);
        EXPECT_EQ(IsPageListed(&sheet, c.List), c.Listed) << ToUtf8(String(c.Name)) << " in " << ToUtf8(String(c.List));
    }
}

TEST_F(PageControl, APictureOfTheFormWithDockedFrames) {
    Pages->ShowPage(Sheets[1]);
    const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "composite";
    std::filesystem::create_directories(dir);
    const String file = FromUtf8((dir / "frames_in_pages.png").string());
    // The file is for looking at; the check below takes its own picture and does not read the file
    // back.
    SaveControlPicture(Form.get(), file);
    auto picture = ControlPicture(Form.get());
    ASSERT_TRUE(picture);
    // the shown frame's panel fills the page: its colour is in the middle of the form
    const TColor middle = picture->Canvas()->Pixel(240, 200);
    // The second sheet's frame got the second colour of the table. The point (240, 200) in the 480
    // by 320 form lies well below the label at the panel's top, so the panel's plain colour is
    // read.
    EXPECT_EQ(middle, TColor(0x00D0F0E0));
}

namespace {

// The style manager of the UI's context: the system look is selected.
class TSystemLookStyles : public TQxInterfacedObject, public IQxZelvorStyleManagerACe {
    QX_CLASS(TSystemLookStyles, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxZelvorStyleManagerACe)
public:
    void Lock() override {}
    void Unlock() override {}
    void SetSystemStyle(bool) override {}
    void SetZelvorStyle() override {}
    Integer GetZELVORColor(const String&) override { return 0; }
    // The one answer that matters to the test; the remaining methods are empty or return 0.
    TSelectedStyle GetSelectedStyle() override { return TSelectedStyle::ssSystem; }
    void SetSelectedStyle(TSelectedStyle, TSelectedStyle) override {}
    void SaveSelectedStyleToRegistry() override {}
    void SaveStyleToRegistry(TSelectedStyle) override {}
    void SetStyleFromRegistry(TSelectedStyle) override {}
    void ReloadColorForZelvorStyle(Integer) override {}
    void ReloadColorAndBitmapsForZelvorStyle(Integer) override {}
};

class TStyledAppContext : public TFrameAppContext {
public:
    IPtr<IQxZelvorStyleManagerACe> Styles = MakeIntf<IQxZelvorStyleManagerACe, TSystemLookStyles>();
    HRESULT QueryExtension(const TGUID& AGuid, void** AIntf) override {
        // Other extensions still come from the base context, so the frames' context works as
        // before.
        if (AGuid != IQxZelvorStyleManagerACe::IID) return TFrameAppContext::QueryExtension(AGuid, AIntf);
        // The caller receives a raw pointer together with a reference of its own, so the count is
        // raised before the pointer is handed over. Without it the caller's release would use up
        // the reference held by Styles.
        Styles->_AddRef();
        *AIntf = Styles.get();
        return S_OK;
    }
};

} // namespace

// The style decides the tab captions (this platform's system look pads none) after every change of the shown
// page, also when the active page lost its tab.
TEST_F(PageControl, TabCaptionsFollowTheStyleWhenTheActiveTabIsHidden) {
    SetStyleContext(MakeIntf<IQxApplicationContext, TStyledAppContext>());
    // Two no-break spaces stand for padding that the system look has to take off again.
    const String padded = String(u"&Spojenie") + u'\u00A0' + u'\u00A0';
    Sheets[2]->SetCaption(padded);
    // Hides the active tab directly, not through SetPageVisible. The second page takes over, and
    // that change alone has to bring the captions into line with the style.
    Sheets[0]->SetTabVisible(false);
    // Read while the style context is still set, since clearing it could touch the captions again.
    // The context is reset before the checks so that it does not carry over into other tests.
    const String caption = Sheets[2]->Caption();
    SetStyleContext(nullptr);
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    EXPECT_EQ(caption, u"&Spojenie");
}

TEST_F(PageControl, TheActivePageSurvivesAWindowRecreation) {
    Pages->ShowPage(Sheets[2]);
    // Recreating the window builds the native tabs anew; the selected page has to be carried over,
    // or the control would come back on another tab.
    Pages->RecreateWnd();
    EXPECT_EQ(Pages->ActivePage(), Sheets[2]);
}

TEST_F(PageControl, TheFirstFocusOfAPageIsTheControlTheHandlerNames) {
    auto* first = new TEdit(Form.get());
    first->SetParent(Sheets[1]);
    first->SetTabStop(true);
    auto* outside = new TEdit(Form.get());
    outside->SetParent(Form.get());
    outside->SetAlign(alBottom);
    struct TFocus {
        TWinControl* Control = nullptr;
        // The control is passed by reference and the handler replaces it with its own choice.
        void Handle(TObject*, TQxTabSheet*, TWinControl*& AControl) { AControl = Control; }
    } focus;
    Pages->OnGetFirstFocus = TQxGetFirstFocusEvent(&focus, &TFocus::Handle);
    // a control outside the active page does not take the focus
    focus.Control = outside;
    Pages->ShowPage(Sheets[1]);
    EXPECT_NE(Form->ActiveControl(), outside);
    // Showing the page that is already active does nothing, so the test leaves the page and
    // returns to have the handler asked again.
    Pages->ShowPage(Sheets[0]);
    focus.Control = first;
    Pages->ShowPage(Sheets[1]);
    EXPECT_EQ(Form->ActiveControl(), first);
}

TEST_F(PageControl, FramesOfTheSameNameOnDifferentSheetsKeepTheirOwnSettings) {
    // Creates form2, so the first two frames have something to save and the third has not.
    Pages->ShowPage(Sheets[1]);
    TQxParameters settings;
    // The three controllers write into the same parameters. Their frames share one name, so the
    // key has to carry the names of the page control and the sheet, or a later frame would
    // overwrite an earlier one.
    for (auto& c : Controllers) Supports<IQxFrame>(c)->SaveProperties(&settings);
    TQxParameters* frames = settings.ParamByName(u"Frames")->AsList();
    ASSERT_EQ(frames->Count(), 3);
    std::vector<String> keys;
    for (Integer i = 0; i < frames->Count(); ++i) keys.push_back(frames->Member(i)->Name());
    EXPECT_EQ(keys[0], u"TSiteForm.Pages.tsBank.Frame");
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_EQ(frames->Member(1)->AsList()->ParamAsString(u"Value", u""), u"saved by form2");
    // the third frame never had a form: its list stays empty
    EXPECT_EQ(frames->Member(2)->AsList()->Count(), 0);
}

// The dialog is no site form, so the keys start at the page control: "Pages.tsBank.Frame", with no
// part for the form in front.
TEST(PageControlDialog, FramesOfOneNameOnSheetsOfAPlainDialogKeepTheirOwnSettings) {
    TFrameLog log;
    IPtr<TFrameAppContext> app(QxNew<TFrameAppContext>());
    std::vector<IPtr<IQxFrame>> forms;
    for (uint32_t i = 1; i <= 2; ++i)
        app->Makers[TestClassID(i)] = [&log, &forms, i] {
            auto* form = QxNew<TLoggedFrameForm>(log, u"form" + IntToStr(Integer(i)));
            forms.push_back(IPtr<IQxFrame>(form));
            return IPtr<IInterface>(static_cast<IQxFrame*>(form));
        };
    // Declared after the log, the context and the forms, so the dialog and its sheets are
    // destroyed while those still exist.
    TForm dialog(nullptr);
    auto* pages = new TQxPageControl(&dialog);
    pages->SetName(u"Pages");
    pages->SetParent(&dialog);
    IPtr<IQxFrame> frames[2];
    for (int i = 0; i < 2; ++i) {
        auto* sheet = new TQxTabSheet(&dialog);
        sheet->SetName(i == 0 ? u"tsBank" : u"tsAccounts");
        sheet->SetPageControl(pages);
        IPtr<IQxFrameController> controller = MakeIntf<IQxFrameController, TQxFrameController>();
        Supports<IQxAppContext2>(controller)->ConnectToAppContext(IPtr<IQxApplicationContext>(app.get()));
        frames[i] = controller->Add(u"Frame", IPtr<IQxWinControl>(static_cast<IQxWinControl*>(static_cast<IQCLTabSheet*>(sheet))),
                                    TestClassID(uint32_t(i + 1)), {}, nullptr, TGUID{}, nullptr);
        sheet->SetFrameController(controller);
        // No page change or form show does it here. Activating creates the form, and without a
        // form there would be no "Value" to save.
        frames[i]->Activate();
    }
    TQxParameters settings;
    for (auto& f : frames) f->SaveProperties(&settings);
    TQxParameters* stored = settings.ParamByName(u"Frames")->AsList();
    ASSERT_EQ(stored->Count(), 2);
    EXPECT_EQ(stored->Member(0)->Name(), u"Pages.tsBank.Frame");
    // Looked up by its full key, which shows that the second sheet's frame kept its own value
    // beside the first one's.
    EXPECT_EQ(stored->ParamByName(u"Pages.tsAccounts.Frame")->AsList()->ParamAsString(u"Value", u""), u"saved by form2");
    for (auto& f : frames) f = nullptr;
}

// Attaching a controller gives it a filter through OnPrepare: an action gets a control if its
// category lists the shown page. The test follows that filter through attaching, page changes,
// detaching and the destruction of either side.
TEST_F(PageControl, TheControllersActionsAreThoseWhoseCategoryListsTheShownPage) {
    InitializeQCLAction();
    InitializeQxActionListController();
    auto* list = new TActionList(Form.get());
    const struct {
        const char16_t* Name;
        const char16_t* Category;
    } actions[] = {{u"Bank", u"tsBank"}, {u"Both", u"tsAccounts, tsConnection"}, {u"All", u"*"}, {u"None", u""},
                   {u"Star", u"tsConnection*"}};
    for (const auto& a : actions) {
        auto* action = new TQCLAction(Form.get());
        action->SetName(a.Name);
        action->SetCategory(a.Category);
        action->SetActionList(list);
    }
    auto* box = new TQxControlBox(Form.get());
    box->SetParent(Form.get());
    box->SetAlign(alRight);
    auto* controller = new TQxActionListController(Form.get());
    controller->SetHiddenControlBox(false);
    controller->SetControlBox(box);
    controller->SetActionList(list);
    auto shown = [&] {
        // A set, because the order in which the controls are created does not matter. A control is
        // named "C" plus the name of its action.
        std::set<String> names;
        for (Integer i = 0; i < controller->CreatedControlCount(); ++i) names.insert(controller->CreatedControls(i)->Name());
        return names;
    };
    // not attached: every action has its control
    EXPECT_EQ(shown().size(), 5u);
    Pages->SetActionListController(controller);
    // The active page is tsBank: Bank names it and All has the star. Both and Star name other
    // pages, and an empty category lists none.
    EXPECT_EQ(shown(), (std::set<String>{u"CBank", u"CAll"}));
    // a page change refreshes the actions for the new page
    Pages->ShowPage(Sheets[2]);
    // On tsConnection, Both matches by its second name and Star by its name with the star behind
    // it.
    EXPECT_EQ(shown(), (std::set<String>{u"CBoth", u"CAll", u"CStar"}));
    Pages->ShowPage(Sheets[1]);
    EXPECT_EQ(shown(), (std::set<String>{u"CBoth", u"CAll"}));
    // detached: the controller shows every action again and page changes leave it alone
    Pages->SetActionListController(nullptr);
    EXPECT_EQ(shown().size(), 5u);
    // OnPrepare is where the filter hangs, so an empty event shows that the page control has let
    // go of the controller.
    EXPECT_FALSE(controller->OnPrepare);
    // a page control freed first leaves the controller without its filter
    {
        auto* other = new TQxPageControl(Form.get());
        other->SetParent(Form.get());
        // Pages was detached above, so the controller takes its filter from this page control
        // alone.
        other->SetActionListController(controller);
        EXPECT_TRUE(controller->OnPrepare);
        delete other;
        // The page control has to clear the event when it is destroyed; the refresh below would
        // otherwise call into a freed object.
        EXPECT_FALSE(controller->OnPrepare);
        controller->RefreshActions();
        EXPECT_EQ(shown().size(), 5u);
    }
    Pages->SetActionListController(controller);
    // a controller freed first is forgotten
    delete controller;
    EXPECT_EQ(Pages->ActionListController(), nullptr);
    // A page change refreshes the attached controller, so it must not use the pointer to the
    // deleted one.
    EXPECT_TRUE(Pages->ShowPage(Sheets[0]));
}

TEST_F(PageControl, HidingTheActiveTabActivatesTheFramesOfThePageThatTakesOver) {
    Pages->ShowPage(Sheets[2]);
    // Guards the premise: the page in the middle was skipped, so its activation below can come
    // only from the hiding.
    ASSERT_FALSE(Frames[1]->GetActivated());
    // No handler is assigned, so nothing can veto the change.
    EXPECT_TRUE(Pages->SetPageVisible(Sheets[2], false));
    EXPECT_EQ(Pages->ActivePage(), Sheets[1]);
    EXPECT_TRUE(Frames[1]->GetActivated());
    EXPECT_FALSE(Frames[2]->GetActivated());
}

TEST_F(PageControl, AFirstFocusThatIsAContainerFocusesItsFirstTabStop) {
    auto* panel = new TPanel(Form.get());
    panel->SetParent(Sheets[1]);
    panel->SetAlign(alTop);
    auto* inner = new TEdit(Form.get());
    inner->SetParent(panel);
    inner->SetTabStop(true);
    auto* before = new TEdit(Form.get());
    before->SetParent(Sheets[1]);
    before->SetTabStop(true);
    // Puts this edit first in the sheet's tab order. If the handler's answer were ignored, the
    // focus would land here and not in the panel's edit.
    before->SetTabOrder(0);
    struct TFocus {
        TWinControl* Control = nullptr;
        void Handle(TObject*, TQxTabSheet*, TWinControl*& AControl) { AControl = Control; }
    } focus{panel};
    Pages->OnGetFirstFocus = TQxGetFirstFocusEvent(&focus, &TFocus::Handle);
    Pages->ShowPage(Sheets[1]);
    EXPECT_EQ(Form->ActiveControl(), inner);
}

TEST_F(PageControl, OwnerDrawnCaptionsStandOnTheirSide) {
    // The tabs are at the top, where owner drawing is refused with an assertion before the control
    // is changed.
    EXPECT_THROW(Pages->SetOwnerDrawTabs(), EAssertionFailed);
    EXPECT_FALSE(Pages->OwnerDraw());
    // the dark pixels of a tab's caption on the form's picture: left, top, right, bottom
    auto ink = [&](Integer ATab) {
        auto picture = ControlPicture(Form.get());
        const TRect tab = Pages->TabRect(ATab);
        // TabRect is relative to the page control, while the picture starts at the form's outer
        // corner. Adding the control's client origin and subtracting the form's position turns one
        // into the other.
        const TPoint origin = Pages->ClientOrigin();
        const TPoint formOrigin(Form->Left(), Form->Top()); // the picture holds the window's frame
        // Starts inside out, with left beyond right and top beyond bottom, so the first dark pixel
        // sets the four sides. If none is found it stays inverted, which the ASSERT_LT on the
        // result catches.
        TRect found(tab.Right, tab.Bottom, tab.Left, tab.Top);
        // Leaves out the outermost pixels of the tab, so a dark border does not count as text.
        for (Integer y = tab.Top + 1; y < tab.Bottom - 1; ++y)
            for (Integer x = tab.Left + 1; x < tab.Right - 1; ++x) {
                const TColor c = picture->Canvas()->Pixel(x + origin.X - formOrigin.X, y + origin.Y - formOrigin.Y);
                // A pixel counts as ink when its three channels are all below 96, which passes
                // over light backgrounds and strong colours.
                if (GetRValue(c) < 96 && GetGValue(c) < 96 && GetBValue(c) < 96) {
                    found.Left = std::min(found.Left, x);
                    found.Right = std::max(found.Right, x);
                    found.Top = std::min(found.Top, y);
                    found.Bottom = std::max(found.Bottom, y);
                }
            }
        return found;
    };
    for (TTabPosition position : {tpBottom, tpLeft, tpRight}) {
        // Names the position in a failure message, since the three rounds share the same checks.
        SCOPED_TRACE(int(position));
        Pages->SetTabPosition(position);
        Pages->SetOwnerDrawTabs();
        EXPECT_TRUE(Pages->OwnerDraw());
        const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / "composite";
        std::filesystem::create_directories(dir);
        SaveControlPicture(Form.get(), FromUtf8((dir / ("side_tabs_" + std::to_string(int(position)) + ".png")).string()));
        // the second tab's caption lies along the tab (across it on the sides)
        ASSERT_FALSE(Pages->TabRect(1).IsEmpty());
        const TRect text = ink(1);
        ASSERT_LT(text.Left, text.Right);
        // Text along the bottom is wider than tall; on the sides it is turned, so its height
        // exceeds its width.
        if (position == tpBottom) EXPECT_GT(text.Right - text.Left, text.Bottom - text.Top);
        else EXPECT_GT(text.Bottom - text.Top, text.Right - text.Left);
    }
    // a page with a hidden tab before: each tab still shows its own page's caption
    Pages->SetTabPosition(tpBottom);
    // Tab 0 now belongs to the second sheet. Drawing the caption by tab index without allowing for
    // the hidden tab would put the first sheet's text there.
    Sheets[0]->SetTabVisible(false);
    Pages->ShowPage(Sheets[2]);
    const TRect first = ink(0);
    TBitmap measure;
    measure.Canvas()->Font()->Assign(Pages->Font());
    const Integer own = measure.Canvas()->TextWidth(Sheets[1]->Caption());
    const Integer other = measure.Canvas()->TextWidth(Sheets[0]->Caption());
    // Captions of equal width would make the comparison below prove nothing.
    ASSERT_NE(own, other);
    // Both ends of the ink are inclusive, hence the + 1: pixels 10 to 39 are 30 wide. The ink is
    // not exactly as wide as the measured text, which includes the ampersand, so the test asks
    // which of the two captions it comes closer to.
    EXPECT_LE(std::abs(first.Right - first.Left + 1 - own), std::abs(first.Right - first.Left + 1 - other));
}
