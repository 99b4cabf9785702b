// The standard dialogs with the parts that later libraries install: the modal dialog's frame controller and
// roll-combo-edit settings, and the selection dialogs over the framework's data grid, navigator and memory
// dataset, answered by form scripts over the files of a real temporary folder.
#include <gtest/gtest.h>

#include <fstream>

#include "../controls/ImageListFixture.h"
#include "composite/uCompositeStartup.h"
#include "composite/uFrameController.h"
#include "composite/uQxCustRollComboEdit.h"
#include "controls/uModalDialog.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLPanel.h"
#include "controls/uQxFileSelectionDialog.h"
#include "datasets/uQALMemoryData.h"
#include "grids/uQCLDBGrid.h"
#include "grids/uQxDBGrid.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/db/DB.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Windows.h"
#include "runtime/uCoreUtils.h"
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uZelvorStylesACe.h"

namespace {

// Base of the dialog tests. A test answers a dialog in one of two ways: through fForms, whose
// clicks and keys drive the real form once SetFormScript has installed it, or through fScript,
// which is handed the row index to choose and records the question asked. The installed form
// script is shared state, so a test that wants the second way leaves it unset.
class SelectionDialogs : public ImageListFixture {
protected:
    // The base fixture comes up first because the units below are started on top of it, and the
    // folder is made last. TearDown calls its finalizers in the reverse order of these
    // initializers, so a new unit needs its place in both lists.
    void SetUp() override {
        ImageListFixture::SetUp();
        InitializeuParamsStream();
        InitializeQCLDialogs();
        InitializeMemoryDataClasses();
        InitializeQxDBNavigator();
        InitializeFrameController();
        InitializeQxCustRollComboEdit();
        InitializeQCLDBGrid();
        InitializeQxDBGrid();
        // The process id separates test programs running at once, and the test's name separates
        // the tests of one program. current_test_info() is null outside a running test, so this
        // belongs in SetUp and not in a constructor used elsewhere.
        fDir = std::filesystem::temp_directory_path() /
               ("kb_selection_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(fDir);
    }
    // The form script is taken out first: it points at fForms, a member of this fixture, and would
    // dangle once the fixture is gone.
    void TearDown() override {
        SetFormScript(nullptr);
        FinalizeQxDBGrid();
        FinalizeQCLDBGrid();
        FinalizeQxCustRollComboEdit();
        FinalizeFrameController();
        FinalizeMemoryDataClasses();
        FinalizeQCLDialogs();
        std::filesystem::remove_all(fDir);
        ImageListFixture::TearDown();
    }
    // Makes the parent folders as needed, so "sub/inner.txt" also creates sub. The stream is a
    // temporary, closed at the end of its statement, so the file is complete on disk before a
    // dialog lists the folder.
    void Touch(const std::string& ARelative, const std::string& AContent = "x") {
        std::filesystem::create_directories((fDir / ARelative).parent_path());
        std::ofstream(fDir / ARelative) << AContent;
    }
    // An empty argument is a case of its own because joining a path with an empty name would
    // append a separator. A slash given in ARelative is kept, so "x/" yields a folder text that
    // ends in one.
    String Dir(const std::string& ARelative = std::string()) {
        return FromUtf8((ARelative.empty() ? fDir : fDir / ARelative).string());
    }
    // The form in which the tests expect a chosen file: folder, one delimiter, file name.
    String Path(const String& AName) { return IncludeTrailingPathDelimiter(Dir()) + AName; }
    std::filesystem::path fDir;
    TFormScript fForms;
};

// ---- Modal dialog base with the frame library started ----------------------------------------------------------
// A frame that writes one setting and remembers what reached it.
class TNoteFrame : public TQxInterfacedObject,
                   public IQxFrame,
                   public IQxAppContext2,
                   public IQxContextualObject2,
                   public IQxFrameControllerInjection,
                   public IQxFrameSetup,
                   public IQxDisposable {
    QX_INTERFACES(TQxInterfacedObject, IQxFrame, IQxAppContext2, IQxContextualObject2, IQxFrameControllerInjection,
                  IQxFrameSetup, IQxDisposable)
public:
    // a frame without a dock: the controller's showing skips it
    IPtr<IQxWinControl> GetDock() override { return nullptr; }
    void SetDock(const IPtr<IQxWinControl>&) override {}
    TDataSource* GetDataSource() override { return nullptr; }
    void SetDataSource(TDataSource*) override {}
    TGUID GetCLSID() override { return TGUID{}; }
    void SetCLSID(const TGUID&) override {}
    IPtr<IQxFrameContextContainer> GetFrameContext() override { return nullptr; }
    TGUID GetDataConversionCLSID() override { return TGUID{}; }
    void SetDataConversionCLSID(const TGUID&) override {}
    IPtr<IQxFrameDataStamp> GetDataStamp() override { return nullptr; }
    void SetDataStamp(const IPtr<IQxFrameDataStamp>&) override {}
    // Stays empty until LoadProperties runs, which stores "-" when the list has no Frame entry.
    // The three outcomes (not called, called without the entry, called with it) can thus be told
    // apart.
    String Loaded;
    bool Connected = false, Disposed = false;
    // Points at a variable of the test, since the frame itself may no longer exist when the test
    // asks whether it was disposed. Null means nobody is asking.
    bool* DisposedFlag = nullptr;
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& A) override { Connected = A != nullptr; }
    void InitContext(const IPtr<IQxContext>&) override {}
    void SetFrameController(const IPtr<IQxFrameController>&) override {}
    void Dispose() override {
        if (DisposedFlag) *DisposedFlag = true;
    }
    void Activate() override {}
    void Deactivate() override {}
    bool GetActivated() override { return false; }
    void Refresh() override {}
    String GetName() override { return u"Note"; }
    void SetName(const String&) override {}
    void LoadProperties(TQxParameters* ACrate) override { Loaded = ACrate->ParamAsString(u"Frame", u"-"); }
    // Writes straight into the list it is given, not into a sublist, which is why "Frame" appears
    // beside the dialog's own entries.
    void SaveProperties(TQxParameters* ACrate) override {
        ACrate->GetOrCreateParam(dtString, u"Frame")->SetAsString(u"frame");
    }
    void ResetToDefault() override {}
    bool GetReadOnly() override { return false; }
    void SetReadOnly(bool) override {}
    void FocusControl(TDataSource*, const String&, bool&) override {}
    bool CanLeave() override { return true; }
    void Resync() override {}
    void SetFirstFocus() override {}
};

// A dialog with one roll-combo edit and one setting of its own, so that a test can see where a
// descendant's setting lands among those of the base, the edits and the frames.
class TRowsDialog : public TModalDialog {
public:
    explicit TRowsDialog(TComponent* AOwner) : TModalDialog(AOwner) {
        SetName(u"RowsDialog");
        SetBorderStyle(bsSizeable);
        Edit = new TQxCustRollComboEdit(this);
        Edit->SetName(u"edRoll");
        Edit->SetParent(pnClient);
    }
    TQxCustRollComboEdit* Edit;
    // The base saves first, and with it the roll-combo edits and the frames; "Row" therefore comes
    // last. Calling the base after the own setting would change the order the test fixes.
    void SavingProperties(TQxParameters* AParams) override {
        TModalDialog::SavingProperties(AParams);
        AParams->GetOrCreateParam(dtString, u"Row")->SetAsString(u"row");
    }
};

TEST_F(SelectionDialogs, ModalDialogFrameControllerAndTheOrderOfItsSettings) {
    // Lives outside the inner block because it is read after the dialog's destructor has run.
    bool disposed = false;
    {
        TRowsDialog dialog(nullptr);
        ASSERT_TRUE(dialog.FrameController());
        auto* frame = QxNew<TNoteFrame>();
        frame->DisposedFlag = &disposed;
        // Keeps the frame alive while the test reads it through the raw pointer. It is declared
        // after the dialog and so released before it, which leaves the disposal to the dialog's
        // end.
        IPtr<IQxFrame> frameRef(static_cast<IQxFrame*>(frame));
        dialog.FrameController()->Add(frameRef);
        // The frame must already be in the controller here: the context reaches it through the
        // dialog and its controller, not by a direct call.
        dialog.ConnectToAppContext(GetTopAppContext());
        EXPECT_TRUE(frame->Connected);
        // Adding frames and connecting the context do not make the controller interactive; the
        // same question is answered with true after ShowModalForm.
        EXPECT_FALSE(dialog.FrameController()->GetIsInteractive());

        dialog.Edit->SetPackedExtraProperties(u"Name;;90;0;0");
        TQxParameters saved;
        dialog.SavingProperties(&saved);
        std::vector<String> names;
        for (Integer i = 0; i < saved.Count(); ++i) names.push_back(saved.Params(i)->Name());
        // Comparing whole vectors fixes the order as well as the names.
        EXPECT_EQ(names, (std::vector<String>{u"FH", u"FW", u"RollComboEdits", u"Frame", u"Row"}));
        // The edits' settings are a list nested in the list, with one entry for the single edit of
        // this dialog.
        auto* rolls = static_cast<TQxParameters*>(saved.ParamByName(u"RollComboEdits"));
        ASSERT_EQ(rolls->Count(), 1);
        EXPECT_EQ(rolls->Params(0)->AsString(), u"Name;;90;0;0");

        // loading gives the roll combo edits and the frames theirs
        dialog.Edit->SetPackedExtraProperties(u"Code;;40;0;0");
        // Both values are changed before loading: the edit now holds "Code" and the list holds
        // "back", where the frame had saved "frame". Without that, the checks below would pass
        // even if loading did nothing.
        saved.ParamByName(u"Frame")->SetAsString(u"back");
        dialog.LoadingProperties(&saved);
        EXPECT_EQ(dialog.Edit->GetPackedExtraProperties(), u"Name;;90;0;0");
        EXPECT_EQ(frame->Loaded, u"back");

        // The step is queued before the call because ShowModalForm returns only when the dialog
        // has been closed.
        fForms.Click(u"btnCancel");
        SetFormScript(&fForms);
        EXPECT_EQ(ShowModalForm(&dialog, nullptr), mrCancel);
        EXPECT_TRUE(dialog.FrameController()->GetIsInteractive());
    }
    // the dialog's end disposes its controller, and the controller its frames
    EXPECT_TRUE(disposed);
}

// ---- Selection and file-selection dialogs --------------------------------------------------------------------------
TEST_F(SelectionDialogs, FileSelectionIsADataGridWithANavigatorOverAMemoryDataset) {
    TQxFileSelectionDialog dialog(nullptr);
    // The members are declared with more general types, so the class name tells which class was
    // really created. The cast to TQxDBGrid further down relies on it.
    EXPECT_EQ(String(dialog.grdList->ClassName()), u"TQxDBGrid");
    EXPECT_EQ(String(dialog.dbNavigator->ClassName()), u"TQxDBNavigator");
    EXPECT_EQ(String(dialog.dtMain->ClassName()), u"TQxMemoryDataset");
    // The chain that carries the rows: the dataset feeds the data source, and both the grid and
    // the navigator hang on that same source, so moving in one moves the other.
    EXPECT_EQ(dialog.grdList->DataSource(), dialog.dsMain);
    EXPECT_EQ(dialog.dsMain->DataSet(), dialog.dtMain);
    EXPECT_TRUE(dialog.grdList->ReadOnly());
    EXPECT_TRUE(static_cast<TQxDBGrid*>(dialog.grdList)->TitleButtons());
    // The navigator is held as a plain window control, so its properties are read by name through
    // type information. VisibleButtons is a set read as a number: 0x4F is 1 + 2 + 4 + 8 + 64, five
    // bits for five buttons.
    TWinControl* navigator = dialog.dbNavigator;
    EXPECT_EQ(GetObjectProp(navigator, GetPropInfo(navigator, u"DataSource")), dialog.dsMain);
    EXPECT_EQ(GetObjectProp(navigator, GetPropInfo(navigator, u"QxDBGrid")), dialog.grdList);
    // First, Prior, Next, Last and Find
    EXPECT_EQ(GetOrdProp(navigator, GetPropInfo(navigator, u"VisibleButtons")), 0x4F);
    EXPECT_EQ(GetOrdProp(navigator, GetPropInfo(navigator, u"BtnWidth")), 50);
    EXPECT_EQ(GetOrdProp(navigator, GetPropInfo(navigator, u"BtnMoveWidth")), 24);
    EXPECT_EQ(GetEnumProp(navigator, GetPropInfo(navigator, u"BtnMoveCaptionType")), u"qxnbtGlypth");
    // The description column is there from the start; without a description routine it is hidden,
    // which the layout test sees as a width of -1.
    EXPECT_EQ(dialog.grdList->Columns()->Count(), 2);
    EXPECT_EQ(dialog.grdList->Columns()->Items(0)->FieldName(), u"FileName");
    EXPECT_EQ(dialog.dtMainFileName->DisplayLabel(), u"Názov súboru");
    EXPECT_EQ(dialog.dtMainDescription->DisplayLabel(), u"Popis");
    EXPECT_EQ(dialog.ClientHeight(), 255);
    EXPECT_EQ(dialog.ClientWidth(), 440);
}

TEST_F(SelectionDialogs, FileSelectionThroughAFormScript) {
    // Of these four files the mask *.txt leaves A.TXT and b.txt: the mask ignores case, c.csv does
    // not match, and inner.txt lies in a subfolder. One row down from A.TXT is b.txt.
    Touch("b.txt");
    Touch("A.TXT");
    Touch("c.csv");
    Touch("sub/inner.txt");
    // the first row is offered; one row down and OK picks the second in the order of the names
    fForms.Click(u"grdList").Key(VK_DOWN).Click(u"btnOK");
    SetFormScript(&fForms);
    EXPECT_EQ(QxFileSelectionDialog(nullptr, u"Vyberte", Dir(), u"*.txt", nullptr, String(), nullptr), Path(u"b.txt"));
    // Cancel gives nothing even with a row chosen
    fForms.Click(u"grdList").Key(VK_DOWN).Click(u"btnCancel");
    EXPECT_EQ(QxFileSelectionDialog(nullptr, u"Vyberte", Dir(), u"*.txt", nullptr, String(), nullptr), String());
    // The dialog below is driven by direct calls, so no script may act on it when it is shown.
    SetFormScript(nullptr);
    // a double click on a row is OK, unless OK is disabled
    TQxFileSelectionDialog dialog(nullptr);
    // Shown without a modal loop, so ModalResult can be read between the steps. The double click
    // is made by calling the grid's handler.
    dialog.Show();
    dialog.btnOK->SetEnabled(false);
    dialog.grdList->OnDblClick(dialog.grdList);
    EXPECT_EQ(dialog.ModalResult(), mrNone);
    dialog.btnOK->SetEnabled(true);
    dialog.grdList->OnDblClick(dialog.grdList);
    EXPECT_EQ(dialog.ModalResult(), mrOk);
    dialog.SetVisible(false);
}

TEST_F(SelectionDialogs, FileSelectionRowsSortedIgnoringCaseAndTheDefaultFile) {
    // files of subfolders are not listed
    for (const char* name : {"b.txt", "A.TXT", "c.TxT", "B2.txt", "x.csv", "noext", "sub/inner.txt"}) Touch(name);
    // Answer is the row index the script chooses, and Offered the row the dialog proposes; they
    // are independent, as in the "*.;*.csv" case, which offers row 0 (noext) while the answer
    // takes row 1 (x.csv). Result is a bare file name, and an empty one stands for an empty
    // answer. In the sort b.txt precedes B2.txt because, with case ignored, '.' (0x2E) comes
    // before '2' (0x32).
    struct TCase {
        const char16_t* Mask;
        const char16_t* Default;
        Integer Answer;
        std::vector<String> Items;
        Integer Offered;
        const char16_t* Result;
    } cases[] = {
        {u"*.txt", u"", 0, {u"A.TXT", u"b.txt", u"B2.txt", u"c.TxT"}, 0, u"A.TXT"},
        {u"*.txt", u"B2.txt", 2, {u"A.TXT", u"b.txt", u"B2.txt", u"c.TxT"}, 2, u"B2.txt"},
        // a default that differs in case is not found: the first row
        {u"*.txt", u"b2.TXT", 0, {u"A.TXT", u"b.txt", u"B2.txt", u"c.TxT"}, 0, u"A.TXT"},
        {u"*.;*.csv", u"", 1, {u"noext", u"x.csv"}, 0, u"x.csv"},
        {u"", u"", -1, {}, -1, u""},
    };
    for (const TCase& c : cases) {
        // Queued before the call, which consumes it. No form script is installed here, so the
        // dialog turns into a question with items.
        fScript.Answer(c.Answer);
        EXPECT_EQ(QxFileSelectionDialog(nullptr, u"V", Dir(), c.Mask, nullptr, c.Default, nullptr),
                  *c.Result ? Path(c.Result) : String())
            << ToUtf8(c.Mask);
        // The question just asked is the last one recorded. An empty mask also asks one, with no
        // items and -1 as the offered row.
        const TInteractionQuestion q = fScript.Questions().back();
        EXPECT_EQ(q.Items, c.Items) << ToUtf8(c.Mask);
        EXPECT_EQ(q.DefaultButton, c.Offered) << ToUtf8(c.Mask);
    }
    // a dot in the folder's name hides no file without an extension
    Touch("dir.v1/plain");
    // The mask "*." takes names without an extension, so with.ext must be absent and plain is the
    // single item, even though the folder's own name contains a dot.
    Touch("dir.v1/with.ext");
    fScript.Answer(0);
    EXPECT_EQ(QxFileSelectionDialog(nullptr, u"V", Dir("dir.v1"), u"*.", nullptr, String(), nullptr),
              IncludeTrailingPathDelimiter(Dir("dir.v1")) + u"plain");
    EXPECT_EQ(fScript.Questions().back().Items, std::vector<String>{u"plain"});
    // a folder that is not there lists nothing, and says so in place of the list
    fForms.Click(u"lblNothing").Click(u"btnCancel");
    SetFormScript(&fForms);
    EXPECT_EQ(QxFileSelectionDialog(nullptr, u"V", Dir("missing"), u"*.txt", nullptr, String(), nullptr), String());
    // No step left over means that the click on lblNothing was carried out, so the notice was
    // really on the form.
    EXPECT_EQ(fForms.PendingSteps(), 0u);
}

TEST_F(SelectionDialogs, FileSelectionJoinsTheFolderItListed) {
    // a folder's name may end in a blank here: the chosen path is the file that was listed, not a trimmed one
    Touch("výpisy /výpis 1.txt");
    // The twin folder without the blank holds a different file. Were the blank trimmed anywhere,
    // the list would offer this one and the comparison would fail.
    Touch("výpisy/iný.txt");
    Touch("ľščť/č.txt");
    // The last two cases expect the same path: a folder given with a trailing slash must not
    // produce a doubled delimiter.
    const struct {
        std::string Folder;
        String Result;
    } cases[] = {
        {"výpisy ", IncludeTrailingPathDelimiter(Dir("výpisy ")) + u"výpis 1.txt"},
        {"ľščť", IncludeTrailingPathDelimiter(Dir("ľščť")) + u"č.txt"},
        {"ľščť/", IncludeTrailingPathDelimiter(Dir("ľščť")) + u"č.txt"},
    };
    for (const auto& c : cases) {
        fScript.Answer(0);
        const String chosen = QxFileSelectionDialog(nullptr, u"V", Dir(c.Folder), u"*.txt", nullptr, String(), nullptr);
        EXPECT_EQ(chosen, c.Result) << c.Folder;
        // Equal text alone would not prove that the path leads to a file on disk.
        EXPECT_TRUE(FileExists(chosen)) << c.Folder;
    }
}

// With no file to offer, the list's place says so, and OK tells the person that no file was chosen (in a box
// of the framework's style) before it gives nothing.
TEST_F(SelectionDialogs, AnEmptyFileSelectionSaysSoAndItsOKTellsThePerson) {
    // Declared first, so its destructor runs after the style library has been finalized further
    // down.
    TStyleHooksKept hooks;
    // The folder is not empty; it is the mask *.txt that leaves nothing to list.
    Touch("x.csv");
    // the framework's style manager beside the fixture's image lists, as the GUI project registers it
    InitializeZelvorStylesACe();
    Register<IQxZelvorStyleManagerACe>(new TQxZelvorStyleManagerACe);
    // Three steps over two forms: the notice is clicked, OK opens the message box, and Escape
    // closes that box, after which the selection returns its empty answer.
    fForms.Click(u"lblNothing").Click(u"btnOK").Key(VK_ESCAPE);
    SetFormScript(&fForms);
    // A value the dialog would not return, so a call that ended in an exception is not mistaken
    // for an empty choice.
    String chosen = u"?";
    // An exception is turned into a test failure here so that the style cleanup below still runs
    // and the next test starts without this style manager.
    try {
        chosen = QxFileSelectionDialog(nullptr, u"V", Dir(), u"*.txt", nullptr, String(), nullptr);
    } catch (const Exception& E) {
        ADD_FAILURE() << ToUtf8(E.ClassName()) << ": " << ToUtf8(E.Message());
    }
    SetFormScript(nullptr);
    // The active style is let go before the library that supplied it is finalized.
    TStyleManager::SetStyle(nullptr);
    FinalizeZelvorStylesACe();
    EXPECT_EQ(chosen, String());
    EXPECT_EQ(fForms.PendingSteps(), 0u);
    // The box opened after the selection and carries the same caption, the one passed by the
    // caller.
    EXPECT_EQ(fForms.Shown(), (std::vector<String>{u"V (TQxFileSelectionDialog)", u"V (TQCLMessageBoxForm)"}));
}

TEST_F(SelectionDialogs, FileSelectionDescriptionsAndAFailingRoutine) {
    Touch("one.txt", "Z dňa 1");
    Touch("two.txt", "Z dňa 2");
    fScript.Answer(1);
    std::vector<String> seen;
    EXPECT_EQ(QxFileSelectionDialog(
                  nullptr, u"V", Dir(), u"*.txt",
                  [&](const String& AFileName, const TQCLFileInfo&) {
                      // The routine is called for each listed file, in an order this test does not
                      // rely on: the names are collected and sorted before they are compared.
                      seen.push_back(AFileName);
                      return u"popis " + ExtractFileName(AFileName);
                  },
                  String(), nullptr),
              Path(u"two.txt"));
    // the routine gets the full path
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<String>{Path(u"one.txt"), Path(u"two.txt")}));
    // In the question a row is the file name, four blanks and the description.
    EXPECT_EQ(fScript.Questions().back().Items,
              (std::vector<String>{u"one.txt    popis one.txt", u"two.txt    popis two.txt"}));
    // a routine that fails takes the wait window down with it
    EXPECT_THROW(QxFileSelectionDialog(
                     nullptr, u"V", Dir(), u"*.txt",
                     [](const String&, const TQCLFileInfo&) -> String { throw Exception(u"zlý súbor"); }, String(),
                     nullptr),
                 Exception);
    EXPECT_TRUE(GetWaitWinManager()->Current() == nullptr);
}

TEST_F(SelectionDialogs, FileSelectionKeepsItsLayoutInTheCallersList) {
    Touch("one.txt");
    // The caller's list outlives the dialogs: each call below reads the layout the previous one
    // left in it and writes its own back on closing.
    TQxParameters params;
    fScript.Answer(0);
    QxFileSelectionDialog(nullptr, u"V", Dir(), u"*.txt", nullptr, String(), &params);
    // The dialog makes this sublist itself on the first call. Casting before the null check is
    // harmless, as a null pointer stays null.
    auto* sub = static_cast<TQxParameters*>(params.ParamByName(u"FileSelDialogForm"));
    ASSERT_NE(sub, nullptr);
    const String columns = sub->ParamAsString(u"GridColumns", String());
    // Each column's width is followed by a semicolon, so two columns give two, as in "120;-1;".
    EXPECT_EQ(std::count(columns.begin(), columns.end(), u';'), 2);
    EXPECT_GT(sub->ParamAsInteger(u"Width", 0), 0);
    // the hidden description column is written as -1, as a hidden column's width reads
    const String designed = columns;
    EXPECT_EQ(designed.substr(designed.size() - 3), u"-1;");
    // stored widths come back; a damaged column list leaves the columns alone
    sub->ParamByName(u"GridColumns")->SetAsString(u"120;-1;");
    fScript.Answer(0);
    QxFileSelectionDialog(nullptr, u"V", Dir(), u"*.txt", nullptr, String(), &params);
    EXPECT_EQ(sub->ParamAsString(u"GridColumns", String()), u"120;-1;");
    // One entry is no number and the other is a negative width other than -1. The designed widths
    // standing here after the call show both that the text was not applied and that the dialog
    // writes the list anew.
    sub->ParamByName(u"GridColumns")->SetAsString(u"x;-5;");
    fScript.Answer(0);
    EXPECT_EQ(QxFileSelectionDialog(nullptr, u"V", Dir(), u"*.txt", nullptr, String(), &params), Path(u"one.txt"));
    EXPECT_EQ(sub->ParamAsString(u"GridColumns", String()), designed);
}

TEST_F(SelectionDialogs, FileSelectionPlacementIsKeptAsEveryFormsPlacement) {
    Touch("one.txt");
    // The screen is shared by all tests of the program, so its monitors are copied here and put
    // back at the end.
    std::vector<TMonitor> monitors;
    for (Integer i = 0; i < Screen()->MonitorCount(); ++i) monitors.push_back(Screen()->Monitors(i));
    // a work area that does not start at the screen's corner: the place is stored relative to it
    Screen()->SetMonitors({TMonitor{0, TRect{0, 0, 1920, 1080}, TRect{200, 100, 1920, 1080}, true, 96}});
    TQxParameters params;
    // Made before the first call, so the dialog finds a placement already stored.
    TQxParameters* sub = params.GetOrCreateParam(dtList, u"FileSelDialogForm")->AsList();
    // Top and Left count from the work area, which begins at 200 across and 100 down: the form
    // stands at left 200 + 60 = 260 and top 100 + 50 = 150, and 500 by 400 fits from there. Had
    // the screen position been written back, Left would read 260 and not 60.
    const std::pair<const char16_t*, Integer> stored[] = {
        {u"Top", 50}, {u"Left", 60}, {u"Width", 500}, {u"Height", 400}, {u"State", SW_SHOWNORMAL}};
    for (const auto& [name, value] : stored) sub->GetOrCreateParam(dtInteger, name)->SetAsInteger(value);
    fScript.Answer(0);
    EXPECT_EQ(QxFileSelectionDialog(nullptr, u"V", Dir(), u"*.txt", nullptr, String(), &params), Path(u"one.txt"));
    // The default -7 is none of the stored values, so a missing entry cannot pass for a kept one.
    for (const auto& [name, value] : stored) EXPECT_EQ(sub->ParamAsInteger(name, -7), value) << ToUtf8(name);
    // a dialog left maximised comes back maximised, and says so with the show command
    sub->ParamByName(u"State")->SetAsInteger(SW_SHOWMAXIMIZED);
    fScript.Answer(0);
    QxFileSelectionDialog(nullptr, u"V", Dir(), u"*.txt", nullptr, String(), &params);
    EXPECT_EQ(sub->ParamAsInteger(u"State", -7), SW_SHOWMAXIMIZED);
    // The checks above do not leave the test when they fail, so this restore is reached after a
    // failed one too.
    Screen()->SetMonitors(monitors);
}

TEST_F(SelectionDialogs, FileSelectionPicture) {
    Touch("vypis_01.TXT");
    Touch("vypis_02.TXT");
    Touch("Vypis_03.TXT");
    TQxFileSelectionDialog dialog(nullptr);
    dialog.SetCaption(u"Vyberte, prosím, súbor výpisu");
    // Does by hand what the dialog function does for a caller. Folder, mask and description
    // routine must be set before Iterate, which fills the dataset by them; sorting follows once
    // the rows exist.
    dialog.FileIterator->SetRootFolder(Dir());
    dialog.fFileMask = u"*.TXT";
    dialog.fGetDescriptionRountine = [](const String&, const TQCLFileInfo&) { return String(u"Z dňa: 13.12.2026"); };
    dialog.FileIterator->Iterate();
    dialog.SortOn(u"FileName");
    // Sorted without regard to case the rows are vypis_01, vypis_02, Vypis_03, so First and then
    // Next stops on the second. The check after the picture shows that displaying the form did not
    // move the cursor.
    dialog.dtMain->First();
    dialog.dtMain->Next();
    dialog.Show();
    SaveControlPicture(&dialog, FromUtf8((TempDir() / "file_selection.png").string()));

    EXPECT_EQ(dialog.dtMainFileName->AsString(), u"vypis_02.TXT");
    dialog.SetVisible(false);
    // no style manager here: the rows keep the system's colours instead of black
    TQxDBGridBackgroundColors back;
    TQxDBGridFontColors font;
    back.Init(nullptr);
    font.Init(nullptr);
    // Background and font are checked in pairs: the active row takes the highlight colours and the
    // others the window colours, so text and ground always come from the same pair.
    EXPECT_EQ(back.ActiveRecordHavingFocus(), clHighlight);
    EXPECT_EQ(font.ActiveRecordHavingFocus(), clHighlightText);
    EXPECT_EQ(back.InactiveRecordHavingFocus(), clWindow);
    EXPECT_EQ(font.InactiveRecordHavingFocus(), clWindowText);
}

} // namespace
