// The framework's standard dialogs: the modal dialog base, the input and choice dialogs, the file-selection
// dialog over real files, the file and folder dialogs with their filters, and the directory edit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>

#include "../business/ContextStubs.h"
#include "business/iBusinessObjects.h"
#include "ControlsFixture.h"
#include "FreeingAtFiring.h"
#include "OnAWorker.h"
#include "controls/iQCLFileDialogs.h"
#include "controls/iQCLMessageBox.h"
#include "controls/iShowWindowsACe.h"
#include "controls/uModalDialog.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLComboBox.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLFileNameEdit.h"
#include "db/TestDataSet.h"
#include "frame/uParentForms.h"
#include "platform/vcl/StyleHooks.h"
#include "platform/rtl/TypInfo.h"
#include "controls/uQxDirectoryEdit.h"
#include "controls/uQCLPanel.h"
#include "platform/vcl/ExtCtrls.h"
#include "controls/uQCLRadioGroup.h"
#include "controls/uQxRadioGroup.h"
#include "controls/uQCLTreeView.h"
#include "controls/uQxEdit.h"
#include "controls/uQxFileSelectionDialog.h"
#include "controls/uQxInputDialog.h"
#include "gridbase/uVclStringGrid.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/FileUtils.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/Windows.h"
#include "runtime/uCoreUtils.h"
#include "system/uError.h"

namespace {

class StandardDialogs : public ControlsFixture {
protected:
    void SetUp() override {
        ControlsFixture::SetUp();
        InitializeuParamsStream();
        InitializeQCLDialogs();
        fDir = std::filesystem::temp_directory_path() /
               ("kb_stddialogs_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(fDir);
    }
    void TearDown() override {
        FinalizeQCLDialogs();
        std::filesystem::remove_all(fDir);
        ControlsFixture::TearDown();
    }
    void Touch(const std::string& ARelative) {
        std::filesystem::create_directories((fDir / ARelative).parent_path());
        std::ofstream(fDir / ARelative) << "x";
    }
    String Dir(const std::string& ARelative = std::string()) {
        return FromUtf8((ARelative.empty() ? fDir : fDir / ARelative).string());
    }
    std::filesystem::path fDir;
    TFormScript fForms;
};

// ---- Modal dialog base --------------------------------------------------------------------------------------------
class TCountingDialog : public TModalDialog {
public:
    using TModalDialog::TModalDialog;
    bool Valid = true;
    Integer Validations = 0, Saves = 0;
    bool Validate() override {
        ++Validations;
        return Valid;
    }
    void SaveStoredProperties() override { ++Saves; }
};

TEST_F(StandardDialogs, ModalDialogHelpButtonFollowsTheHelpContext) {
    TModalDialog dialog(nullptr);
    EXPECT_TRUE(dialog.btnOK->Visible());
    EXPECT_TRUE(dialog.btnCancel->Visible());
    EXPECT_FALSE(dialog.btnHelp->Visible());
    dialog.SetHelpContext(0);
    EXPECT_TRUE(dialog.btnHelp->Visible());
    dialog.SetHelpContext(-1);
    EXPECT_FALSE(dialog.btnHelp->Visible());
    EXPECT_EQ(dialog.GetPropertiesKey(), u"CustModalDlg\\ModalDialog\\");
    EXPECT_FALSE(dialog.CanStoreSize());
}

TEST_F(StandardDialogs, ModalDialogStoresItsSettingsHoweverItClosesAndValidatesOnlyOK) {
    TCountingDialog dialog(nullptr);
    dialog.Valid = false;
    // OK with a failing validation keeps the dialog open, its look is stored all the same; Cancel stores too
    fForms.Click(u"btnOK").Click(u"btnCancel");
    SetFormScript(&fForms);
    EXPECT_EQ(ShowModalForm(&dialog, nullptr), mrCancel);
    EXPECT_EQ(dialog.Validations, 1);
    EXPECT_EQ(dialog.Saves, 2);
    dialog.Valid = true;
    fForms.Click(u"btnOK");
    EXPECT_EQ(ShowModalForm(&dialog, nullptr), mrOk);
    EXPECT_EQ(dialog.Validations, 2);
    EXPECT_EQ(dialog.Saves, 3);
}

// An edit that refuses to be left while it holds "zlé".
class TRefusingModalDialogEdit : public TQCLEdit {
public:
    using TQCLEdit::TQCLEdit;

protected:
    bool CanExitEdit() override { return Text() != u"zlé"; }
};

TEST_F(StandardDialogs, ModalDialogOKWaitsForTheFocusedEditToLetGo) {
    TCountingDialog dialog(nullptr);
    auto* edit = new TRefusingModalDialogEdit(&dialog);
    edit->SetName(u"edValue");
    edit->SetParent(dialog.pnClient);
    edit->SetBounds(10, 10, 100, 21);
    // OK while the edit keeps the focus neither validates nor closes; once it lets go, OK closes
    fForms.Type(u"edValue", u"zlé").Click(u"btnOK").Type(u"edValue", u"x").Click(u"btnOK");
    SetFormScript(&fForms);
    EXPECT_EQ(ShowModalForm(&dialog, nullptr), mrOk);
    EXPECT_EQ(fForms.PendingSteps(), 0u);
    EXPECT_EQ(dialog.Validations, 1);
    EXPECT_EQ(edit->Text(), u"zléx");
}

// A person drops a choice's list in a dialog, moves in it and presses Enter or Escape: the key is the list's
// (Enter takes the item, Escape closes the list), the dialog's OK and Cancel buttons do not hear it.
TEST_F(StandardDialogs, EnterAndEscapeInADroppedListAreTheLists) {
    const struct {
        TComboBoxStyle Style;
        Word Key;
        Integer Chosen;
    } cases[] = {{csDropDownList, VK_RETURN, 1}, {csDropDownList, VK_ESCAPE, 0}, {csDropDown, VK_RETURN, 1},
                 {csDropDown, VK_ESCAPE, 0}};
    for (const auto& c : cases) {
        TModalDialog dialog(nullptr);
        auto* combo = new TQCLComboBox(&dialog);
        combo->SetName(u"cbChoice");
        combo->SetParent(dialog.pnClient);
        combo->SetBounds(10, 10, 150, 21);
        combo->SetStyle(c.Style);
        for (const char16_t* item : {u"Ponechať", u"Presunúť", u"Zmazať"}) combo->Items()->Add(item);
        combo->SetItemIndex(0);
        // a click on the list's button, or F4 in the box, drops the list down; the key answers the list, then
        // Cancel ends the dialog
        if (c.Style == csDropDownList) fForms.Click(u"cbChoice");
        else fForms.Type(u"cbChoice", String()).Key(VK_F4);
        fForms.Key(VK_DOWN).Key(c.Key).Click(u"btnCancel");
        SetFormScript(&fForms);
        EXPECT_EQ(ShowModalForm(&dialog, nullptr), mrCancel) << c.Style << " " << c.Key;
        EXPECT_EQ(fForms.PendingSteps(), 0u) << c.Style << " " << c.Key;
        EXPECT_EQ(combo->ItemIndex(), c.Chosen) << c.Style << " " << c.Key;
        EXPECT_FALSE(combo->DroppedDown()) << c.Style << " " << c.Key;
        SetFormScript(nullptr);
        fForms = TFormScript();
    }
}

// OK moves the focus first: the focused edit's exit handling may free the dialog, which then ends there (pressed
// with the mouse or by Enter).
TEST_F(StandardDialogs, ModalDialogOKWhoseFocusedEditFreesTheDialogOnExit) {
    for (bool byEnter : {false, true}) {
        auto* dialog = new TModalDialog(nullptr);
        auto* edit = new TQCLEdit(dialog);
        edit->SetName(u"edValue");
        edit->SetParent(dialog->pnClient);
        edit->SetBounds(10, 10, 100, 21);
        TFreeingAtFiring<TModalDialog> freer(&dialog, 1);
        edit->OnExit = freer.Handler<TNotifyEvent>();
        fForms.Type(u"edValue", u"x");
        if (byEnter) fForms.Key(VK_RETURN);
        else fForms.Click(u"btnOK");
        SetFormScript(&fForms);
        EXPECT_EQ(ShowModalForm(dialog, nullptr), mrCancel) << byEnter;
        EXPECT_EQ(dialog, nullptr) << byEnter;
        SetFormScript(nullptr);
        fForms = TFormScript();
        delete dialog;
    }
}

TEST_F(StandardDialogs, ModalDialogWithoutTheFrameLibrary) {
    // the unit's own factory makes no frame controller; the settings hold the size and an empty list
    InitializeModalDialog();
    {
        TModalDialog dialog(nullptr);
        dialog.SetBorderStyle(bsSizeable);
        EXPECT_FALSE(dialog.FrameController());
        TQxParameters saved;
        dialog.SavingProperties(&saved);
        ASSERT_EQ(saved.Count(), 3);
        EXPECT_EQ(saved.Params(2)->Name(), u"RollComboEdits");
        EXPECT_EQ(static_cast<TQxParameters*>(saved.Params(2))->Count(), 0);
        dialog.LoadingProperties(&saved);
        fForms.Click(u"btnCancel");
        SetFormScript(&fForms);
        EXPECT_EQ(ShowModalForm(&dialog, nullptr), mrCancel);
        SetFormScript(nullptr);
    }
    FinalizeModalDialog();
}

TEST_F(StandardDialogs, ModalDialogF1AsksForHelpOnlyWithoutShiftKeys) {
    TModalDialog dialog(nullptr);
    std::vector<Integer> asked;
    SetHelpHandler([&](Integer AContext) { asked.push_back(AContext); });
    Word key = VK_F1;
    dialog.FormKeyUp(&dialog, key, 0);
    EXPECT_EQ(key, 0); // swallowed, but context -1 asks nobody
    dialog.SetHelpContext(7);
    key = VK_F1;
    dialog.FormKeyUp(&dialog, key, TShiftState(1 << ssCtrl));
    EXPECT_EQ(key, VK_F1);
    dialog.FormKeyUp(&dialog, key, 0);
    EXPECT_EQ(asked, std::vector<Integer>{7});
    SetHelpHandler(nullptr);
}

// A context that answers only what the dialog asks of it.
class TObjectSpaceContext : public StubContext, public IQxContextInternals {
    QX_INTERFACES(StubContext, IQxContextInternals)
public:
    void Reserved() override {}
    void SetContextMarker(const TGUID&) override {}
    Integer ObjectSpaceAsked = 0;
    IPtr<IQxObjectSpace> GetObjectSpace() override {
        ++ObjectSpaceAsked;
        return nullptr;
    }
    IPtr<IQxApplicationContext> GetAppContext() override { return nullptr; }
    IPtr<IQxContext> Clone(TQxContextLevel) override { return IPtr<IQxContext>(this); }
};

// An owner that stands in for a form.
class TRedirectingOwner : public TComponent, public IQxParentFormRedirect {
public:
    using TComponent::TComponent;
    HRESULT QueryInterface(const TGUID&, void** obj) override {
        *obj = nullptr;
        return E_NOINTERFACE;
    }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    TCustomForm* Real = nullptr;
    bool Asked = false;
    TCustomForm* GetRealParentForm(bool AValue) override {
        Asked = AValue;
        return Real;
    }
};

TEST_F(StandardDialogs, ModalDialogObjectSpaceAndMessageParent) {
    TModalDialog dialog(nullptr);
    // without a context the object space is an assertion naming the unit
    try {
        (void)dialog.ObjectSpace();
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(e.Message().find(u"uModalDialog"), String::npos) << ToUtf8(e.Message());
    }
    auto* context = new TObjectSpaceContext();
    IPtr<IQxContext> keep(context);
    dialog.InitContext(keep);
    (void)dialog.ObjectSpace();
    EXPECT_EQ(context->ObjectSpaceAsked, 1);
    // the message parent: the parent form, else the form the owner names, else none
    EXPECT_EQ(dialog.GetMessageParentForm(), nullptr);
    TForm real(nullptr);
    TRedirectingOwner owner(nullptr);
    owner.Real = &real;
    TModalDialog owned(&owner);
    EXPECT_EQ(owned.GetMessageParentForm(), &real);
    EXPECT_TRUE(owner.Asked);
    TForm parent(nullptr);
    owned.SetParentForm(&parent);
    EXPECT_EQ(owned.GetMessageParentForm(), &parent);
    owned.SetParentForm(nullptr);
    owner.Real = nullptr;
    EXPECT_EQ(owned.GetMessageParentForm(), nullptr);
}

// A company cache that keeps what the dialogs store, in memory, and can be told to fail.
class TModalDialogMemoryCache : public StubCompanyCache {
public:
    std::map<String, std::unique_ptr<TQxParameters>> Stored;
    Integer Loads = 0, Saves = 0;
    std::function<void()> FailSave;
    void LoadProperties(const String& ASubKey, TQxParameters* AParams) override {
        ++Loads;
        if (auto it = Stored.find(ASubKey); it != Stored.end()) AParams->Assign(it->second.get());
    }
    void SaveProperties(const String& ASubKey, TQxParameters* AParams) override {
        ++Saves;
        if (FailSave) FailSave();
        auto copy = std::make_unique<TQxParameters>();
        copy->Assign(AParams);
        Stored[ASubKey] = std::move(copy);
    }
};

class TModalDialogCacheContext : public TObjectSpaceContext {
public:
    IPtr<IQxCompanyCache> Cache{new TModalDialogMemoryCache()};
    IPtr<IQxCompanyCache> GetCompanyCache() override { return Cache; }
    TModalDialogMemoryCache& Memory() { return static_cast<TModalDialogMemoryCache&>(*Cache); }
};

class TSizeableModalDialog : public TModalDialog {
public:
    explicit TSizeableModalDialog(TComponent* AOwner) : TModalDialog(AOwner) {
        SetName(u"SizeableDlg");
        SetBorderStyle(bsSizeable);
    }
};

TEST_F(StandardDialogs, ModalDialogKeepsItsSizeInTheCompanyCacheOfItsContext) {
    auto* context = new TModalDialogCacheContext();
    IPtr<IQxContext> keep(context);
    const String key = u"CustModalDlg\\SizeableDlg\\";
    {
        TSizeableModalDialog dialog(nullptr);
        dialog.InitContext(keep);
        dialog.SetBounds(10, 10, 400, 300);
        fForms.Click(u"btnCancel");
        SetFormScript(&fForms);
        EXPECT_EQ(ShowModalForm(&dialog, nullptr), mrCancel);
        ASSERT_EQ(context->Memory().Stored.count(key), 1u);
        EXPECT_EQ(context->Memory().Stored[key]->ParamAsInteger(u"FW", 0), 400);
        EXPECT_EQ(context->Memory().Stored[key]->ParamAsInteger(u"FH", 0), 300);
        // shown again: the stored settings are loaded only the first time
        fForms.Click(u"btnCancel");
        EXPECT_EQ(ShowModalForm(&dialog, nullptr), mrCancel);
        EXPECT_EQ(context->Memory().Loads, 1);
    }
    {
        // a new dialog that closes with the settings it loaded writes nothing
        TSizeableModalDialog dialog(nullptr);
        dialog.InitContext(keep);
        const Integer saves = context->Memory().Saves;
        fForms.Click(u"btnCancel");
        EXPECT_EQ(ShowModalForm(&dialog, nullptr), mrCancel);
        EXPECT_EQ(dialog.Width(), 400);
        EXPECT_EQ(context->Memory().Saves, saves);
    }
    {
        // a new dialog takes the stored size; a height as tall as the screen is not taken
        context->Memory().Stored[key]->ParamByName(u"FH")->SetAsInteger(Screen()->Height());
        TSizeableModalDialog dialog(nullptr);
        dialog.InitContext(keep);
        dialog.SetBounds(10, 10, 200, 150);
        dialog.DialogLoadProperties();
        EXPECT_EQ(dialog.Width(), 400);
        EXPECT_EQ(dialog.Height(), 150);
        // damaged sizes (none, negative) leave the dialog as it is
        for (Integer bad : {0, -40}) {
            TQxParameters damaged;
            damaged.NewFromDataType(dtInteger, u"FH")->SetAsInteger(bad);
            damaged.NewFromDataType(dtInteger, u"FW")->SetAsInteger(bad);
            dialog.LoadingProperties(&damaged);
            EXPECT_EQ(dialog.Width(), 400);
            EXPECT_EQ(dialog.Height(), 150);
        }
    }
    {
        // a lost connection while storing goes to the caller (other failures are a message)
        TSizeableModalDialog dialog(nullptr);
        dialog.InitContext(keep);
        dialog.SetBounds(10, 10, 420, 300);
        context->Memory().FailSave = [] { throw ETCPError(u"spojenie"); };
        EXPECT_THROW(dialog.SaveStoredProperties(), ETCPError);
        context->Memory().FailSave = nullptr;
    }
}

// A dialog freed by one of the handlers its modal showing runs before the loop (its own as its stored size is taken
// and as it is centred, its own and its children's as its new border realigns it) is not shown: the showing answers
// as a modal form that its handler freed, and leaves the parent, the wait window and the application as they were.
TEST_F(StandardDialogs, ADialogFreedByItsHandlerWhileItIsSetUpIsNotShown) {
    // what a modal form's own showing answers when its handler frees it
    Integer freedAnswer = 0;
    {
        auto* form = new TForm(nullptr);
        TFreeingAtFiring<TForm> freer(&form, 1);
        form->OnShow = freer.Handler<TNotifyEvent>();
        freedAnswer = form->ShowModal();
        ASSERT_EQ(form, nullptr);
    }
    using TFreer = TFreeingAtFiring<TSizeableModalDialog>;
    struct TRow {
        const char* Handler;
        TFormBorderStyle Border; // the look it had: bsSingle and bsToolWindow become the dialog's
        bool StoredSize;         // its context holds a size of its own
        std::function<void(TSizeableModalDialog*, TFreer&)> Arm;
    };
    const TRow rows[] = {
        {"OnConstrainedResize as it is centred", bsSizeable, false,
         [](TSizeableModalDialog* d, TFreer& f) { d->OnConstrainedResize = f.Handler<TConstrainedResizeEvent>(); }},
        {"OnCanResize as its stored size is taken", bsSizeable, true,
         [](TSizeableModalDialog* d, TFreer& f) { d->OnCanResize = f.Handler<TCanResizeEvent>(); }},
        {"OnConstrainedResize as its stored size is taken", bsSizeable, true,
         [](TSizeableModalDialog* d, TFreer& f) { d->OnConstrainedResize = f.Handler<TConstrainedResizeEvent>(); }},
        {"OnResize as its stored size is taken", bsSizeable, true,
         [](TSizeableModalDialog* d, TFreer& f) { d->OnResize = f.Handler<TNotifyEvent>(); }},
        {"OnAlignPosition as its new border realigns it", bsSingle, false,
         [](TSizeableModalDialog* d, TFreer& f) {
             auto* custom = new TPanel(d);
             custom->SetParent(d);
             custom->SetAlign(alCustom);
             d->OnAlignPosition = f.Handler<TAlignPositionEvent>();
         }},
        {"OnAlignInsertBefore as its new border realigns it", bsSingle, false,
         [](TSizeableModalDialog* d, TFreer& f) {
             for (int i = 0; i < 2; ++i) {
                 auto* custom = new TPanel(d);
                 custom->SetParent(d);
                 custom->SetAlign(alCustom);
             }
             d->OnAlignInsertBefore = f.Handler<TAlignInsertBeforeEvent>();
         }},
        {"a child's OnConstrainedResize as the new border realigns it", bsSingle, false,
         [](TSizeableModalDialog* d, TFreer& f) {
             d->pnClient->OnConstrainedResize = f.Handler<TConstrainedResizeEvent>();
         }},
        {"a child's OnCanResize as the new border resizes it", bsToolWindow, false,
         [](TSizeableModalDialog* d, TFreer& f) { d->pnClient->OnCanResize = f.Handler<TCanResizeEvent>(); }},
        {"a child's OnResize as the new border resizes it", bsToolWindow, false,
         [](TSizeableModalDialog* d, TFreer& f) { d->pnClient->OnResize = f.Handler<TNotifyEvent>(); }},
    };
    auto* context = new TModalDialogCacheContext();
    IPtr<IQxContext> keep(context);
    auto stored = std::make_unique<TQxParameters>();
    stored->NewFromDataType(dtInteger, u"FW")->SetAsInteger(500);
    stored->NewFromDataType(dtInteger, u"FH")->SetAsInteger(350);
    context->Memory().Stored[u"CustModalDlg\\SizeableDlg\\"] = std::move(stored);
    const HWND app = Application()->Handle();
    // the framework's showing without a parent, over a shown parent, without a popup parent; and the dialog's own
    // showing, which takes its stored size as it shows
    enum TParent { pNone, pShown, pWithoutPopup, pOwnShowing };
    const char* const kinds[] = {"", ", over a parent", ", without a popup parent", ", by its own showing"};
    for (const TRow& row : rows)
        for (const TParent kind : {pNone, pShown, pWithoutPopup, pOwnShowing}) {
            if (kind == pOwnShowing && !row.StoredSize) continue;
            SCOPED_TRACE(testing::Message() << row.Handler << kinds[kind]);
            TForm parent(nullptr);
            parent.SetBounds(100, 100, 800, 600);
            if (kind == pShown) parent.Show();
            if (kind == pWithoutPopup) ShowWindow(app, SW_SHOWNA);
            const NativeInt appStyle = GetWindowLong(app, GWL_EXSTYLE);
            auto* dialog = new TSizeableModalDialog(nullptr);
            if (row.StoredSize) dialog->InitContext(keep);
            dialog->SetBorderStyle(row.Border);
            TFreer freer(&dialog, 1);
            row.Arm(dialog, freer);
            StartWaitWin(u"", u"work", 0);
            const Integer modalLevel = Application()->ModalLevel();
            TFormScript script;
            script.Click(u"btnOK");
            SetFormScript(&script);
            const Integer answer =
                kind == pOwnShowing ? dialog->ShowModal()
                                    : QCLDialog::ShowModal(dialog, kind == pShown           ? &parent
                                                                   : kind == pWithoutPopup ? WithoutPopupParentForm
                                                                                           : nullptr);
            SetFormScript(nullptr);
            EXPECT_EQ(dialog, nullptr) << "the handler fired " << freer.Fired << " times";
            delete dialog;
            EXPECT_EQ(answer, freedAnswer);
            EXPECT_TRUE(script.Shown().empty()); // it never came to its loop
            for (Integer i = 0; i < parent.ControlCount(); ++i) EXPECT_NE(parent.Controls(i)->Name(), u"_blurer");
            EXPECT_TRUE(parent.Enabled());
            EXPECT_EQ(GetWaitWinManager()->State(), TQxWaitWinManager::wwShown);
            EXPECT_EQ(GetWaitWinManager()->Current()->BreakCount, 0);
            StopWaitWin(0);
            EXPECT_EQ(Application()->ModalLevel(), modalLevel);
            EXPECT_EQ(GetWindowLong(app, GWL_EXSTYLE), appStyle);
            EXPECT_EQ(IsWindowVisible(app), kind == pWithoutPopup);
            ShowWindow(app, SW_HIDE);
        }
}

TEST_F(StandardDialogs, ModalDialogAnswersItsInterfaces) {
    TModalDialog dialog(nullptr);
    EXPECT_NE(FormInterface<IQxCutomModalDialog>(&dialog), nullptr);
    EXPECT_NE(FormInterface<IQxModalDialogLook>(&dialog), nullptr);
    IPtr<IQxAppContext> asApp(static_cast<IQxAppContext*>(&dialog));
    EXPECT_TRUE(Supports<IQxContextualObject2>(asApp));
    EXPECT_TRUE(Supports<IQxAppContext2>(asApp));
    EXPECT_TRUE(Supports<IQxContextualObject>(asApp));
    EXPECT_TRUE(Supports<IQxModalDialogLook>(asApp));
    EXPECT_FALSE(Supports<IQxDisposable>(asApp));
    // without any context the application context is the framework's error 1553
    try {
        (void)asApp->GetAppContext();
        ADD_FAILURE() << "no error";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 1553);
        EXPECT_EQ(e.Message(), u"Aplikačný kontext nie je k dispozícii!");
    }
    // the parts are the framework's published controls, components of the form itself
    const std::pair<const char16_t*, TControl*> parts[] = {
        {u"pnClient", dialog.pnClient}, {u"pnBottom", dialog.pnBottom},   {u"pnButtons", dialog.pnButtons},
        {u"btnOK", dialog.btnOK},       {u"btnCancel", dialog.btnCancel}, {u"btnHelp", dialog.btnHelp}};
    for (const auto& [name, control] : parts) {
        EXPECT_EQ(dialog.FindComponent(name), control) << ToUtf8(name);
        EXPECT_EQ(control->ClassName(), String(std::u16string_view(name).starts_with(u"pn") ? u"TQxPanel" : u"TQxButton"));
    }
    EXPECT_EQ(dialog.btnOK->Parent(), dialog.pnButtons);
}

// ---- Input and choice dialogs -------------------------------------------------------------------------------------
TEST_F(StandardDialogs, InputDialogReturnsWhatWasTyped) {
    struct TCase {
        const char* Name;
        std::function<void(TFormScript&)> Steps;
        Integer MaxLength;
        bool Result;
        String Value;
    };
    const std::vector<TCase> cases = {
        {"typed", [](TFormScript& s) { s.Type(u"edInput", u"12").Click(u"btnOK"); }, 0, true, u"AB12"},
        {"limited", [](TFormScript& s) { s.Type(u"edInput", u"1234").Click(u"btnOK"); }, 4, true, u"AB12"},
        {"cancelled", [](TFormScript& s) { s.Type(u"edInput", u"1").Click(u"btnCancel"); }, 0, false, u"AB"},
        {"closed", [](TFormScript& s) { s.CloseWith(mrCancel); }, 0, false, u"AB"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormScript script;
        c.Steps(script);
        SetFormScript(&script);
        String value = u"AB";
        EXPECT_EQ(QxInputDialog(nullptr, u"Parametre výstupu", u"Označenie súboru:", value, 0, 0, c.MaxLength, 0, 0),
                  c.Result);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(script.PendingSteps(), 0u);
        SetFormScript(nullptr);
    }
}

TEST_F(StandardDialogs, InputDialogWrapsALongDescriptionAndGrowsForIt) {
    struct TLayout {
        Integer Help = -1, FormWidth = 0, FormHeight = 0, LabelRight = 0, LabelHeight = 0, EditLeft = 0, EditRight = 0,
                PanelWidth = 0;
    };
    // the layout as the person sees it, read when the Help button is pressed on the shown dialog
    auto shown = [&](const String& ADescription) {
        TLayout layout;
        SetHelpHandler([&](Integer AContext) {
            for (Integer i = 0; i < Screen()->FormCount(); ++i)
                if (auto* f = dynamic_cast<TQxInputDialog*>(Screen()->Forms(i)))
                    layout = {AContext,
                              f->Width(),
                              f->Height(),
                              f->lblDescription->Left() + f->lblDescription->Width(),
                              f->lblDescription->Height(),
                              f->edInput->Left(),
                              f->edInput->Left() + f->edInput->Width(),
                              f->pnInput->Width()};
        });
        TFormScript script;
        script.Click(u"btnHelp").Click(u"btnOK");
        SetFormScript(&script);
        String value = u"AB";
        EXPECT_TRUE(QxInputDialog(nullptr, u"Parametre", ADescription, value, 7, 0, 0, 0, 0));
        SetFormScript(nullptr);
        SetHelpHandler(nullptr);
        return layout;
    };
    const TLayout short_ = shown(u"Označenie:");
    const TLayout long_ = shown(u"Označenie súboru, pod ktorým banka prijme platobný príkaz z tohto programu:");
    EXPECT_EQ(short_.Help, 7);
    // the long text wraps in a label 140 pixels narrower than the form, which grows by the added lines
    EXPECT_EQ(long_.FormWidth, short_.FormWidth);
    EXPECT_EQ(long_.LabelRight, 12 + long_.FormWidth - 140);
    EXPECT_GE(long_.LabelHeight, 2 * short_.LabelHeight);
    EXPECT_EQ(long_.FormHeight - short_.FormHeight, long_.LabelHeight - short_.LabelHeight);
    // the edit keeps its gaps: behind the label and before the panel's right edge
    EXPECT_EQ(long_.EditLeft - long_.LabelRight, short_.EditLeft - short_.LabelRight);
    EXPECT_EQ(long_.PanelWidth - long_.EditRight, short_.PanelWidth - short_.EditRight);
}

// Pixels added to the width widen the edit by as much, in the designed gaps: behind the label and before the
// panel's right edge, inside the panel (the edit, anchored to the right, had already moved with the form when the
// gaps were measured: 100 more put its right edge 89 pixels beyond the panel, 100 less its left edge over the label).
TEST_F(StandardDialogs, InputDialogWidensTheEditByTheWidthAdditionInItsDesignedGaps) {
    struct TLayout {
        Integer FormWidth = 0, LabelRight = 0, EditLeft = 0, EditRight = 0, PanelWidth = 0;
    };
    // the layout as the person sees it, read when the Help button is pressed on the shown dialog
    auto shown = [&](Integer AWidthAddition) {
        TLayout layout;
        SetHelpHandler([&](Integer) {
            for (Integer i = 0; i < Screen()->FormCount(); ++i)
                if (auto* f = dynamic_cast<TQxInputDialog*>(Screen()->Forms(i)))
                    layout = {f->Width(), f->lblDescription->Left() + f->lblDescription->Width(), f->edInput->Left(),
                              f->edInput->Left() + f->edInput->Width(), f->pnInput->Width()};
        });
        TFormScript script;
        script.Click(u"btnHelp").Click(u"btnOK");
        SetFormScript(&script);
        String value = u"AB";
        EXPECT_TRUE(QxInputDialog(nullptr, u"C", u"Desc:", value, 5, AWidthAddition, 0, 0, 0));
        SetFormScript(nullptr);
        SetHelpHandler(nullptr);
        return layout;
    };
    const TLayout designed = shown(0);
    // the designed gaps: the label is 63 wide at 12, the edit 217 wide at 84, the panel 312 wide
    const Integer leftGap = 84 - (12 + 63), rightGap = 312 - (84 + 217);
    EXPECT_EQ(designed.PanelWidth, 312);
    for (const Integer addition : {0, 1, 100, -100, 300, -130}) {
        SCOPED_TRACE(addition);
        const TLayout l = shown(addition);
        EXPECT_EQ(l.FormWidth, designed.FormWidth + addition);
        EXPECT_EQ(l.PanelWidth, 312 + addition);
        EXPECT_EQ(l.EditLeft - l.LabelRight, leftGap);
        EXPECT_EQ(l.PanelWidth - l.EditRight, rightGap);
        EXPECT_EQ(l.EditRight - l.EditLeft, designed.EditRight - designed.EditLeft + addition);
    }
}

TEST_F(StandardDialogs, InputDialogIsMadeOfTheFrameworksPublishedControls) {
    TQxInputDialog dialog(nullptr);
    const std::pair<const char16_t*, const char16_t*> parts[] = {
        {u"pnInput", u"TQxPanel"},   {u"pnBottom", u"TQxPanel"},   {u"pnButtons", u"TQxPanel"},
        {u"pnHelp", u"TQxPanel"},    {u"edInput", u"TQxEdit"},     {u"btnOK", u"TQxButton"},
        {u"btnCancel", u"TQxButton"}, {u"btnHelp", u"TQxButton"}, {u"lblDescription", u"TQCLLabel"}};
    // the parts are owned by their parents
    std::function<TComponent*(TComponent*, const String&)> find = [&](TComponent* owner, const String& name) {
        if (TComponent* c = owner->FindComponent(name)) return c;
        for (Integer i = 0; i < owner->ComponentCount(); ++i)
            if (TComponent* c = find(owner->Components(i), name)) return c;
        return static_cast<TComponent*>(nullptr);
    };
    for (const auto& [name, cls] : parts) {
        TComponent* c = find(&dialog, name);
        ASSERT_NE(c, nullptr) << ToUtf8(name);
        EXPECT_EQ(c->ClassName(), String(cls)) << ToUtf8(name);
    }
}

TEST_F(StandardDialogs, InputDialogOfANonInteractiveApplicationKeepsTheValue) {
    fInteractive->SetToNonInteractive();
    String value = u"0000";
    EXPECT_TRUE(QxInputDialog(nullptr, u"C", u"D", value, 0, 0, 0, 0, 0));
    EXPECT_EQ(value, u"0000");
    EXPECT_TRUE(fScript.Questions().empty());
}

TEST_F(StandardDialogs, ChoiceDialogCountsRadioPositionsAcrossEmptyItems) {
    struct TCase {
        const char* Name;
        Integer Default;
        const char16_t* Click; // nullptr: OK on the default
        Integer Result;
    };
    const std::vector<TCase> cases = {
        {"default beyond an empty item", 2, nullptr, 2},
        {"empty default falls to the first", 1, nullptr, 0},
        {"cancel", 0, u"btnCancel", -1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFormScript script;
        script.Click(c.Click ? c.Click : u"btnOK");
        SetFormScript(&script);
        EXPECT_EQ(QxChoiceDialog(nullptr, u"Voľba typu príkazu", {u"Tuzemský", u"", u"Zahraničný"}, c.Default, 0,
                                 u"Pre platby zvoľte typ."),
                  c.Result);
        SetFormScript(nullptr);
    }
    // a default beyond the items selects the last one, as the group keeps its index within its items
    TFormScript beyond;
    beyond.Click(u"btnOK");
    SetFormScript(&beyond);
    EXPECT_EQ(QxChoiceDialog(nullptr, u"Voľba", {u"A", u"", u"B"}, 5, 0, u""), 2);
    EXPECT_EQ(beyond.PendingSteps(), 0u);
    SetFormScript(nullptr);
    // without any item OK does nothing and only Cancel closes
    TFormScript none;
    none.Click(u"btnOK").Click(u"btnCancel");
    SetFormScript(&none);
    EXPECT_EQ(QxChoiceDialog(nullptr, u"Voľba", {u"", u""}, 0, 0, u""), -1);
    EXPECT_EQ(none.PendingSteps(), 0u);
    SetFormScript(nullptr);
    // a scripted driver chooses by position among the shown items
    fScript.Answer(1);
    EXPECT_EQ(QxChoiceDialog(nullptr, u"Voľba", {u"A", u"", u"C"}, 0, 0, u""), 2);
    EXPECT_EQ(fScript.Questions().back().Items, (std::vector<String>{u"A", u"C"}));
}

// The hint under the choices keeps a margin of 10 on its right, not less than the one on its left, so that its
// wrapped text never reaches the border of its panel; it is tall enough for the hint.
TEST_F(StandardDialogs, ChoiceDialogsHintKeepsAMarginOnItsRight) {
    Integer left = 0, width = 0, room = 0, height = 0;
    // read when the Help button is pressed on the shown dialog
    SetHelpHandler([&](Integer) {
        for (Integer i = 0; i < Screen()->FormCount(); ++i)
            if (auto* f = dynamic_cast<TChoiceDialogForm*>(Screen()->Forms(i))) {
                left = f->lblInfo->Left();
                width = f->lblInfo->Width();
                room = f->lblInfo->Parent()->ClientWidth();
                height = f->lblInfo->Height();
            }
    });
    TFormScript script;
    script.Click(u"btnHelp").Click(u"btnOK");
    SetFormScript(&script);
    EXPECT_EQ(QxChoiceDialog(nullptr, u"Voľba typu príkazu", {u"Tuzemský", u"Zahraničný"}, 0, 3,
                             u"Pre platby, na ktorých nie je zadané, o aký typ platby ide, zvoľte, aký typ príkazu sa "
                             u"má vygenerovať."),
              0);
    SetFormScript(nullptr);
    SetHelpHandler(nullptr);
    ASSERT_GT(room, 0);
    EXPECT_EQ(room - (left + width), 10);
    EXPECT_GE(room - (left + width), left);
    EXPECT_GT(height, 0);
}

TEST_F(StandardDialogs, DoubleClickOnAChoicePressesOK) {
    TChoiceDialogForm form(nullptr);
    form.rgChoices->Items()->Add(u"Tuzemský");
    form.rgChoices->Items()->Add(u"Zahraničný");
    form.PrepareChoiceButtons();
    TRadioButton* second = form.rgChoices->Buttons(1);
    EXPECT_EQ(second->Name(), u"rgChoices1");
    // a double click is a click (which checks the choice) and the double click itself
    SendMessage(second->Handle(), WM_LBUTTONDOWN, 0, (2 << 16) | 2);
    SendMessage(second->Handle(), WM_LBUTTONUP, 0, (2 << 16) | 2);
    EXPECT_EQ(form.ModalResult(), mrNone);
    SendMessage(second->Handle(), WM_LBUTTONDBLCLK, 0, (2 << 16) | 2);
    SendMessage(second->Handle(), WM_LBUTTONUP, 0, (2 << 16) | 2);
    EXPECT_EQ(form.rgChoices->ItemIndex(), 1);
    EXPECT_EQ(form.ModalResult(), mrOk);
    // a disabled choice does not answer
    form.SetModalResult(mrNone);
    form.rgChoices->Buttons(0)->SetEnabled(false);
    SendMessage(form.rgChoices->Buttons(0)->Handle(), WM_LBUTTONDBLCLK, 0, (2 << 16) | 2);
    EXPECT_EQ(form.ModalResult(), mrNone);
}

TEST_F(StandardDialogs, ChoiceDialogIsCentredOnTheWorkAreaWithItsOrigin) {
    std::vector<TMonitor> saved;
    for (Integer i = 0; i < Screen()->MonitorCount(); ++i) saved.push_back(Screen()->Monitors(i));
    // a work area that does not start at the screen's corner (task bars on the left and at the top)
    Screen()->SetMonitors({TMonitor{0, TRect{0, 0, 1920, 1080}, TRect{200, 100, 1920, 1080}, true, 96}});
    TChoiceDialogForm form(nullptr);
    form.SetBounds(300, 200, 300, 180);
    form.PlaceOnWorkArea(&form);
    EXPECT_EQ(form.Left(), 200 + (1720 - 300) / 2);
    EXPECT_EQ(form.Top(), 100 + (980 - 180) / 2);
    // taller than the work area: as tall as it, at its top
    form.SetBounds(300, 200, 300, 2000);
    form.PlaceOnWorkArea(&form);
    EXPECT_EQ(form.Height(), 980);
    EXPECT_EQ(form.Top(), 100);
    Screen()->SetMonitors(saved);
}

// ---- File selection -----------------------------------------------------------------------------------------------
TEST_F(StandardDialogs, SelectionDialogsWithoutTheirPartsSaySo) {
    // the grid, navigator and memory dataset come from later libraries; without them the dialog cannot be made
    EXPECT_THROW(TQxFileSelectionDialog(nullptr), EQxSelectionDialog);
    EXPECT_THROW(QxFileSelectionDialog(nullptr, u"V", Dir(), u"*.txt", nullptr, String(), nullptr), EQxSelectionDialog);
    EXPECT_TRUE(GetWaitWinManager()->Current() == nullptr);
}

TEST_F(StandardDialogs, FileSelectionMaskLooksAtTheNameOnly) {
    struct TCase {
        const char16_t* Name;
        const char16_t* Masks;
        bool Match;
    } cases[] = {{u"/a.b/plain", u"*.", true},          {u"/a/x.TXT", u"*.txt", true},
                 {u"/a/x.csv", u"*.txt; *.csv", true},  {u"/a/x.csv", u"", false},
                 {u"/a/x.csv", u"*.txt;", false},       {u"/a.txt/x", u"*.txt", false},
                 // many stars cost steps in proportion, not a search through every split of the name
                 {u"/a/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", u"*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B", false},
                 {u"/a/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAB", u"*A*A*A*A*A*A*A*A*A*A*A*A*A*A*B.", true},
                 {u"/a/x[1].txt", u"X[[]1].TXT", true},  {u"/a/b7.txt", u"B[!0-6].*", true}};
    for (const TCase& c : cases)
        EXPECT_EQ(TQxFileSelectionDialog::MatchesFileMask(c.Name, c.Masks), c.Match) << ToUtf8(c.Name);
}

// ---- File dialogs and filters -------------------------------------------------------------------------------------
TEST_F(StandardDialogs, FilterTable) {
    EXPECT_EQ(GetFileDialogFilter(fdfAll), u"Všetky súbory (*.*)|*.*");
    EXPECT_EQ(GetFileDialogFilter(fdfCFGandTXT), u"Súbory CFG (cfg)|*.cfg|Textový súbor (txt)|*.txt");
    EXPECT_EQ(GetFileDialogFilter(fdfXLS_XLSM), u"Excel 97-2003 a Excel 2007 s makrami (xls, xlsm)|*.xls;*.xlsm");
    EXPECT_THROW(GetFileDialogFilter(static_cast<TQCLFileDialogFilterKind>(40)), Exception);
}

TEST_F(StandardDialogs, SaveDialogThroughItsForm) {
    Touch("old.cfg");
    Touch("notes.txt");
    fForms.Type(u"edName", u"nove").Click(u"btnOK");
    SetFormScript(&fForms);
    Integer index = 1;
    String name = IncludeTrailingPathDelimiter(Dir());
    ASSERT_TRUE(TQCLSaveDialog::ExecuteSimpleDialog(fdfCFGandTXT, Dir(), u"cfg", u"Uložiť", index, name, nullptr));
    EXPECT_EQ(name, IncludeTrailingPathDelimiter(Dir()) + u"nove.cfg");
    EXPECT_EQ(index, 1);
    // cancelled: name and index stay
    fForms.Click(u"btnCancel");
    String kept = u"x";
    Integer keptIndex = 2;
    EXPECT_FALSE(TQCLSaveDialog::ExecuteSimpleDialog(fdfCFGandTXT, Dir(), u"cfg", u"U", keptIndex, kept, nullptr));
    EXPECT_EQ(kept, u"x");
    EXPECT_EQ(keptIndex, 2);
}

// A save dialog that notes the owner its platform dialog gets.
class TOwnerNotingSaveDialog : public TQCLSaveDialog {
public:
    using TQCLSaveDialog::TQCLSaveDialog;
    std::vector<HWND> Owners;

protected:
    bool TaskModalDialog(TQCLDialogData& AData) override {
        const bool result = TQCLSaveDialog::TaskModalDialog(AData);
        Owners.push_back(AData.hwndOwner);
        return result;
    }
};

TEST_F(StandardDialogs, SaveDialogIsOwnedByTheGivenWindowAndVetoedWhenNotInteractive) {
    TQCLDialogData data;
    QCLSystemDialogs::SetDialogDataParentWnd(0, data);
    EXPECT_EQ(data.hwndOwner, 0u);
    QCLSystemDialogs::SetDialogDataParentWnd(77, data);
    EXPECT_EQ(data.hwndOwner, 77u);
    TForm parent(nullptr);
    parent.Show();
    TOwnerNotingSaveDialog dialog(nullptr);
    dialog.Filter = GetFileDialogFilter(fdfAll);
    dialog.InitialDir = Dir();
    fForms.Click(u"btnCancel").Click(u"btnCancel");
    SetFormScript(&fForms);
    // a form, a window handle, or none: the platform dialog is owned by that window
    EXPECT_FALSE(dialog.Execute(&parent));
    EXPECT_FALSE(dialog.Execute(HWND(0)));
    EXPECT_EQ(dialog.Owners, (std::vector<HWND>{parent.Handle(), 0}));
    EXPECT_EQ(dialog.ParentWnd(), 0u);
    // the parent-form sentinels are no forms to ask for a window
    for (TCustomForm* sentinel : {TopMostParentForm, WithoutPopupParentForm}) {
        fForms.Click(u"btnCancel");
        EXPECT_FALSE(dialog.Execute(sentinel));
    }
    EXPECT_EQ(dialog.Owners, (std::vector<HWND>{parent.Handle(), 0, 0, 0}));
    // the interactive service vetoes the dialog before anything is shown
    fInteractive->SetToNonInteractive();
    EXPECT_THROW(dialog.Execute(&parent), Exception);
    EXPECT_EQ(dialog.Owners.size(), 4u);
    SetFormScript(nullptr);
}

// The message box paints with the user interface's style manager and image lists.
class StyledStandardDialogs : public StandardDialogs {
protected:
    void SetUp() override {
        StandardDialogs::SetUp();
        UseStyledInterface();
    }
};

// Every question that may be asked from any thread, asked from a worker over a parent form without a window
// yet: all of it runs on the main thread, the parent's window included, so the window answers what the main
// thread posts to it and the parent is freed afterwards.
TEST_F(StyledStandardDialogs, QuestionsFromAWorkerLeaveTheParentsWindowOnTheMainThread) {
    using TAsk = std::function<void(TMessageNotingForm* AParent, TCustomForm* ADialog, const String& ADir)>;
    const struct {
        std::string Way;
        TAsk Ask;
        bool WindowFirst = false; // the caller made the parent's window (on the main thread) and hands it over
    } ways[] = {
        {"TQCLSaveDialog::ExecuteDialog",
         [](TMessageNotingForm* AParent, TCustomForm*, const String& ADir) {
             String name = u"x";
             TQCLSaveDialog::ExecuteSimpleDialog(fdfAll, ADir, u"", u"Uložiť", name, AParent);
         }},
        {"TQCLSaveDialog::Execute(parent)",
         [](TMessageNotingForm* AParent, TCustomForm*, const String& ADir) {
             TQCLSaveDialog dialog(nullptr);
             dialog.InitialDir = ADir;
             dialog.Execute(AParent);
         }},
        {"TQCLSaveDialog::Execute(HWND)",
         [](TMessageNotingForm* AParent, TCustomForm*, const String& ADir) {
             TQCLSaveDialog dialog(nullptr);
             dialog.InitialDir = ADir;
             dialog.Execute(AParent->Handle()); // made already: only read here
         },
         true},
        {"QCLDialog::ShowModal",
         [](TMessageNotingForm* AParent, TCustomForm* ADialog, const String&) { QCLDialog::ShowModal(ADialog, AParent); }},
        {"ShowModalForm", [](TMessageNotingForm* AParent, TCustomForm* ADialog,
                             const String&) { ShowModalForm(ADialog, AParent); }},
        {"QCLMessageBox::Show",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) {
             QCLMessageBox::Show(u"Otázka", u"Ďalej?", QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 0, 0, false,
                                 AParent, 0);
         }},
        {"QCLMessageBox::Show(IQxParentForm)",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) {
             const IPtr<IQxParentForm> parent(QxNew<TQxParentForm>(AParent));
             QCLMessageBox::Show(u"Otázka", u"Ďalej?", QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 0, 0,
                                 parent.get(), false, 0);
         }},
        {"QCLMessageBox::ShowWithDetails",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) {
             QCLMessageBox::ShowWithDetails(u"Chyba", u"Nedá sa.", u"podrobnosti", QRLMessageBox::mdError,
                                            QRLMessageBox::mdbOk, 0, false, AParent);
         }},
        {"QCLMessageBox::ShowFmt",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) {
             QCLMessageBox::ShowFmt(u"Otázka", u"Zmazať %s?", {String(u"a.cfg")}, QRLMessageBox::mdConfirm,
                                    QRLMessageBox::mdbYesNo, 0, 0, false, AParent, 0);
         }},
        {"QCLMessageBox::ShowMessage(IQxParentForm)",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) {
             const IPtr<IQxParentForm> parent(QxNew<TQxParentForm>(AParent));
             QCLMessageBox::ShowMessage(u"Správa", u"Hotovo.", QRLMessageBox::mdInformation, parent.get(), false, 0);
         }},
        {"QCLMessageBox::ShowSimpleMessage",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) {
             QCLMessageBox::ShowSimpleMessage(u"Hotovo.", AParent);
         }},
        {"ShowMsg",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) {
             ShowMsg(u"Správa", u"Hotovo.", QRLMessageBox::mdInformation, AParent, false, 0);
         }},
        {"ShowSimpleMsg",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) { ShowSimpleMsg(u"Hotovo.", AParent); }},
        {"ShowMsgBox",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) {
             ShowMsgBox(u"Otázka", u"Ďalej?", QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 0, 0, AParent, false,
                        0);
         }},
        {"QxInputDialog",
         [](TMessageNotingForm* AParent, TCustomForm*, const String&) {
             String value = u"x";
             QxInputDialog(AParent, u"Zadanie", u"Meno:", value, 0, 0, 0, 0, 0);
         }},
    };
    for (const auto& row : ways) {
        SCOPED_TRACE(row.Way);
        const TAsk& ask = row.Ask;
        auto* parent = new TMessageNotingForm;
        parent->SetCaption(u"Hlavné");
        if (row.WindowFirst) parent->HandleNeeded();
        TModalDialog dialog(nullptr); // made on the main thread, as the caller's forms are
        fForms.CloseWith(mrCancel);
        SetFormScript(&fForms);
        const String dir = Dir();
        const bool ended = RunOnAWorker([&] {
            try {
                ask(parent, &dialog, dir);
            } catch (const Exception& E) {
                ADD_FAILURE() << row.Way << ": " << ToUtf8(E.Message());
            }
        });
        if (!ended) return;
        EXPECT_EQ(fForms.PendingSteps(), 0u) << row.Way;
        ExpectMainThreadsWindowThenFree(parent);
    }
    SetFormScript(nullptr);
}

// The dialog is executed again and again over the parent form it keeps: a parent that went between two showings
// is none, and the next showing is owned by no window.
TEST_F(StandardDialogs, ASaveDialogWhoseParentFormWentIsOwnedByNoWindow) {
    auto* parent = new TForm(nullptr);
    parent->Show();
    TOwnerNotingSaveDialog dialog(nullptr);
    dialog.Filter = GetFileDialogFilter(fdfAll);
    dialog.InitialDir = Dir();
    fForms.Click(u"btnCancel").Click(u"btnCancel");
    SetFormScript(&fForms);
    EXPECT_FALSE(dialog.Execute(parent));
    const HWND owner = parent->Handle();
    delete parent;
    EXPECT_EQ(dialog.ModalParentForm(), nullptr);
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.Owners, (std::vector<HWND>{owner, 0}));
    SetFormScript(nullptr);
}

TEST_F(StandardDialogs, SaveDialogListsTheFilesOfTheChosenFilter) {
    Touch("a.cfg");
    Touch("b.txt");
    Touch("sub/c.cfg");
    Touch("sub/deeper/d.cfg");
    TQCLFileDialogForm form(nullptr, false);
    form.SetFolder(Dir());
    form.SetFilter(GetFileDialogFilter(fdfCFGandTXT), 1);
    EXPECT_EQ(form.lbFiles->Items()->Count(), 1);
    EXPECT_EQ(form.lbFiles->Items()->Strings(0), u"a.cfg");
    // the tree leads from the root to the folder, which is selected and shows its subfolders
    TTreeNode* shown = form.tvFolders->Selected();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->Text(), ExtractFileName(Dir()));
    EXPECT_EQ(form.tvFolders->Items()->RootCount(), 1);
    EXPECT_EQ(form.tvFolders->Items()->Root(0)->Text(), u"/");
    Integer depth = 0;
    for (TTreeNode* n = shown; n->Parent(); n = n->Parent(), ++depth) EXPECT_TRUE(n->Parent()->Expanded());
    const String dir = Dir();
    EXPECT_EQ(depth, Integer(std::count(dir.begin(), dir.end(), u'/')));
    ASSERT_EQ(shown->Count(), 1);
    TTreeNode* sub = shown->Item(0);
    EXPECT_EQ(sub->Text(), u"sub");
    // picking a subfolder reads its own subfolders and its files; the tree keeps its nodes
    form.tvFolders->SetSelected(sub);
    EXPECT_EQ(form.Folder(), Dir("sub"));
    EXPECT_EQ(form.edFolder->Text(), Dir("sub"));
    EXPECT_EQ(form.lbFiles->Items()->Strings(0), u"c.cfg");
    ASSERT_EQ(sub->Count(), 1);
    EXPECT_EQ(sub->Item(0)->Text(), u"deeper");
    EXPECT_EQ(form.tvFolders->Selected(), sub);
    // back up to the parent through the tree
    form.tvFolders->SetSelected(shown);
    EXPECT_EQ(form.Folder(), Dir());
    EXPECT_EQ(form.lbFiles->Items()->Strings(0), u"a.cfg");
    // an ancestor shows only the path until it is picked; then its other folders join, the path once
    std::filesystem::create_directories(fDir.parent_path() / ("kb_sibling_" + std::to_string(::getpid())));
    TTreeNode* up = shown->Parent();
    EXPECT_EQ(up->Count(), 1);
    form.tvFolders->SetSelected(up);
    Integer same = 0, sibling = 0;
    for (Integer i = 0; i < up->Count(); ++i) {
        same += up->Item(i)->Text() == shown->Text();
        sibling += up->Item(i)->Text() == FromUtf8("kb_sibling_" + std::to_string(::getpid()));
    }
    EXPECT_EQ(same, 1);
    EXPECT_EQ(sibling, 1);
    std::filesystem::remove_all(fDir.parent_path() / ("kb_sibling_" + std::to_string(::getpid())));
    form.tvFolders->SetSelected(shown);
    form.Show();
    SaveControlPicture(&form, FromUtf8((TempDir() / "save_dialog_tree.png").string()));
    form.SetVisible(false);
    // a folder that vanished is not entered
    std::filesystem::remove_all(fDir / "sub");
    form.tvFolders->SetSelected(sub);
    EXPECT_EQ(form.Folder(), Dir());
}

TEST_F(StandardDialogs, FolderDialogAndDirectoryEdit) {
    std::filesystem::create_directories(fDir / "target");
    // the folder browser answered as one text question
    fScript.AnswerText(Dir("target"));
    fScript.Answer(mrOk);
    String dir = Dir();
    EXPECT_TRUE(SelectFolderDialog(u"Zvoľte", dir, nullptr));
    EXPECT_EQ(dir, Dir("target"));
    // the edit's button: before- and after-events may stop it; a read-only edit opens nothing
    TForm form(nullptr);
    TQxDirectoryEdit edit(&form);
    edit.SetParent(&form);
    edit.SetInitialDir(Dir());
    struct THandler {
        bool Allow = false;
        void Before(TObject*, String&, bool& AAction) { AAction = Allow; }
    } handler;
    edit.OnBeforeDialog = TQCLFileEditDialogEvent(&handler, &THandler::Before);
    const size_t asked = fScript.Questions().size();
    edit.DropDown(true);
    EXPECT_EQ(fScript.Questions().size(), asked);
    handler.Allow = true;
    fScript.AnswerText(Dir("target"));
    fScript.Answer(mrOk);
    edit.DropDown(true);
    EXPECT_EQ(edit.Text(), Dir("target"));
    EXPECT_TRUE(edit.Modified());
    edit.SetText(String());
    edit.SetReadOnly(true);
    edit.DropDown(true);
    EXPECT_EQ(edit.Text(), String());
}

TEST_F(StandardDialogs, TheFolderBrowserTakesAFolderWhoseNameEndsInABlank) {
    // a folder's name may end in a blank here; the one shown is the one taken, clicked or typed
    std::filesystem::create_directories(fDir / "výpisy " / "staré");
    const String folder = Dir("výpisy ");
    TFormScript clicked;
    clicked.Click(u"btnOK");
    SetFormScript(&clicked);
    String dir = folder;
    EXPECT_TRUE(SelectFolderDialog(u"Zvoľte", dir, nullptr));
    EXPECT_EQ(dir, folder);
    EXPECT_EQ(clicked.PendingSteps(), 0u);
    SetFormScript(nullptr);
    fScript.AnswerText(folder);
    fScript.Answer(mrOk);
    dir = Dir();
    EXPECT_TRUE(SelectFolderDialog(u"Zvoľte", dir, nullptr));
    EXPECT_EQ(dir, folder);
    // blanks around a folder that exists without them still go
    fScript.AnswerText(u" " + Dir("výpisy /staré") + u" ");
    fScript.Answer(mrOk);
    EXPECT_TRUE(SelectFolderDialog(u"Zvoľte", dir, nullptr));
    EXPECT_EQ(dir, Dir("výpisy /staré"));
}

TEST_F(StandardDialogs, AnEmptyDirectoryEditStartsTheBrowserInTheDocumentsFolder) {
    std::filesystem::create_directories(fDir / "docs");
    const char* saved = std::getenv("XDG_DOCUMENTS_DIR");
    const std::string keep = saved ? saved : "";
    ::setenv("XDG_DOCUMENTS_DIR", (fDir / "docs").c_str(), 1);
    TForm form(nullptr);
    TQxDirectoryEdit edit(&form);
    edit.SetParent(&form);
    fScript.Answer(mrCancel);
    edit.DropDown(true);
    ASSERT_FALSE(fScript.Questions().empty());
    EXPECT_EQ(fScript.Questions().back().Value, Dir("docs"));
    EXPECT_EQ(edit.Text(), String());
    // the start folder otherwise: the text, then InitialDir
    edit.SetInitialDir(Dir());
    fScript.Answer(mrCancel);
    edit.DropDown(true);
    EXPECT_EQ(fScript.Questions().back().Value, Dir());
    if (saved) ::setenv("XDG_DOCUMENTS_DIR", keep.c_str(), 1);
    else ::unsetenv("XDG_DOCUMENTS_DIR");
}

TEST_F(StandardDialogs, DirectoryEditBoundToAFieldTakesAFolderOnlyWhenTheRecordCanBeEdited) {
    std::filesystem::create_directories(fDir / "target");
    TTestDataSet ds;
    ds.Columns = {{u"Folder", ftString, 200}};
    ds.Open();
    ds.AppendRecord({u"/old"});
    TDataSource source;
    source.SetDataSet(&ds);
    TForm form(nullptr);
    form.Show();
    TQxDirectoryEdit edit(&form);
    edit.SetParent(&form);
    edit.SetDataSource(&source);
    edit.SetDataField(u"Folder");
    // a source that does not edit by itself: the chosen folder is not shown as if it were stored
    source.SetAutoEdit(false);
    fScript.AnswerText(Dir("target"));
    fScript.Answer(mrOk);
    edit.DropDown(true);
    EXPECT_EQ(ds.State(), dsBrowse);
    EXPECT_EQ(edit.Text(), u"/old");
    EXPECT_FALSE(edit.Modified());
    // otherwise the record goes into edit and the edit is modified
    source.SetAutoEdit(true);
    fScript.AnswerText(Dir("target"));
    fScript.Answer(mrOk);
    edit.DropDown(true);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_EQ(edit.Text(), Dir("target"));
    EXPECT_TRUE(edit.Modified());
    ds.Cancel();
    edit.SetDataSource(nullptr);
    source.SetDataSet(nullptr);
}

TEST_F(StandardDialogs, DirectoryEditsArePaintedByTheLibrarysEditHook) {
    auto hooked = [](TClass AClass) {
        const std::vector<TStyleHookClass>* hooks = TCustomStyleEngine::RegisteredHooks(AClass);
        return hooks && !hooks->empty() && hooks->back().HookClass == &TQCLCustEditStyleHook::StaticClassInfo();
    };
    InitializeQCLFileNameEdit();
    InitializeQCLFileNameEdit();
    EXPECT_TRUE(hooked(&TQCLDirectoryEdit::StaticClassInfo()));
    EXPECT_TRUE(hooked(&TQxDirectoryEdit::StaticClassInfo()));
    FinalizeQCLFileNameEdit();
    EXPECT_TRUE(hooked(&TQxDirectoryEdit::StaticClassInfo()));
    FinalizeQCLFileNameEdit();
    EXPECT_FALSE(hooked(&TQCLDirectoryEdit::StaticClassInfo()));
    EXPECT_FALSE(hooked(&TQxDirectoryEdit::StaticClassInfo()));
    // the folder browser's options are a set of the platform's options
    TQCLDirectoryEdit edit(nullptr);
    EXPECT_EQ(edit.DialogOptions(), TSelectDirOpts{});
    SetPropValue(&edit, u"DialogOptions", Variant(String(u"[sdAllowCreate,sdPrompt]")));
    EXPECT_EQ(edit.DialogOptions(), (TSelectDirOpts{sdAllowCreate, sdPrompt}));
}

} // namespace
