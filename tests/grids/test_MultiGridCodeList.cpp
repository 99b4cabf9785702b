// Code-list columns over a roll of firms in an SQLite file: the shown texts, completion and exact validation
// against the roll, the choice list answered at once or later through the site request messenger.
#include "FreeingAtFiring.h"
#include "MultiGridFixture.h"

#include "composite/RollDoubles.h"
#include "composite/uShowRoll.h"
#include "composite/uSiteRequests.h"
#include "controls/uHelperTWinControl.h"
#include "grids/uQxMultiGrid.h"
#include "grids/uQxMultiGridCodeList.h"
#include "grids/uQxMultiGridEditor.h"
#include "composite/uQxRollComboEditPopup.h"
#include "persist/uParams.h"
#include "profiler/iProfilerACe.h"
#include "profiler/iProfilerOutput.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDataStore.h"
#include "profiler/uProfilerStatistics.h"
#include "runtime/iDisposable.h"
#include "platform/rtl/TypInfo.h"
#include "system/uError.h"

namespace {

using namespace rolltest;

// The choice list: picks the firm with this ID, or answers that the list went asynchronous.
class TPickList : public TQxInterfacedObject, public IQxShowRoll {
    QX_CLASS(TPickList, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxShowRoll)
public:
    static inline String PickID;
    static inline bool Async = false;
    static inline Integer Shown = 0;
    bool Execute(const IPtr<IQxContext>&, TCustomForm*, const IPtr<IQxRoll>&, TQxParameters* AParams,
                 const String&) override {
        ++Shown;
        if (Async) {
            AParams->GetOrCreateParam(dtBoolean, u"_AsyncRequest")->SetAsBoolean(true);
            return false;
        }
        if (PickID.empty()) return false;
        AParams->GetOrCreateParam(dtString, u"_ID")->SetAsString(PickID);
        AParams->GetOrCreateParam(dtString, u"_Text")->SetAsString(u"picked");
        return true;
    }
};

class MultiGridCodeList : public MultiGridFixture {
protected:
    void SetUp() override {
        MultiGridFixture::SetUp();
        Roll = new TSqlRoll(Dir.File("firms.db"));
        RollRef = IPtr<IQxRoll>(Roll);
        Ctx = new TRollContext;
        grid->Context = IPtr<IQxContext>(static_cast<IQxContext*>(Ctx));
        Ctx->Roll = RollRef;
        TPickList::PickID.clear();
        TPickList::Async = false;
        TPickList::Shown = 0;
        ShowRollServices().Exchange(u"ShowRoll", [] { return IPtr<IInterface>(static_cast<IQxShowRoll*>(QxNew<TPickList>())); });
        Col = AddColumn<TQxMultiGridRollColumn>(u"cFirm", u"FirmID");
        Col->SetClassIDValue(cFirmRoll);
    }
    void TearDown() override {
        ShowRollServices().RestoreAll();
        Ctx->Roll = nullptr;
        MultiGridFixture::TearDown();
        RollRef = nullptr;
    }
    persist_test::TempDir Dir;
    TSqlRoll* Roll = nullptr;
    IPtr<IQxRoll> RollRef;
    TRollContext* Ctx = nullptr;
    TQxMultiGridRollColumn* Col = nullptr;
};

TEST_F(MultiGridCodeList, ShownTexts) {
    EXPECT_EQ(Col->DisplayText(), u"ALFA");
    Col->SetTextField(u"Name");
    EXPECT_EQ(Col->DisplayText(), u"Alfa s.r.o.");
    ds->Next();
    EXPECT_EQ(Col->DisplayText(), u"") << "the empty object identifier shows an empty cell";
    ds->First();
    Col->SetTextField(u"Code");
    Col->RefreshColumnText();
    EXPECT_EQ(Col->DataText(), u"0000000001");
    EXPECT_EQ(Col->Text(), u"ALFA");
    EXPECT_EQ(Col->ClassID().size(), 26u);

    // without a roll the cell's error names the column
    auto* lost = AddColumn<TQxMultiGridRollColumn>(u"cLost", u"FirmID");
    try {
        lost->DisplayText();
        FAIL() << "a cell without its roll showed a text";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"cLost");
    }
}

// A roll names the field shown as an entry's text and adds its own validation parameters through its own
// operations: every roll the host gives answers them.
TEST_F(MultiGridCodeList, TheRollNamesItsTextFieldAndAddsItsValidationParameters) {
    auto* plain = AddColumn<TQxMultiGridRollColumn>(u"cPlain", u"FirmID");
    plain->SetClassIDValue(cFirmRoll);
    plain->SetTextField(String());
    EXPECT_EQ(plain->TextField(), u"Code");
    Roll->DefaultTextKey = u"Name";
    EXPECT_EQ(plain->TextField(), u"Name");
    // a column's own field wins
    EXPECT_EQ(Col->TextField(), u"Code");
    Roll->Calls.clear();
    EXPECT_TRUE(Col->Validate(vkLookUp));
    EXPECT_EQ(Roll->Calls[u"InitParams"], 1);
    ASSERT_TRUE(Roll->LastValidated);
    EXPECT_EQ(Roll->LastValidated->ParamAsString(u"_Scope", u""), u"Firmy");
}

TEST_F(MultiGridCodeList, TypedTextIsCompletedAndValidated) {
    String text = u"alfb";
    EXPECT_TRUE(Col->CompleteText(text));
    EXPECT_EQ(text, u"ALFBET");
    EXPECT_EQ(Col->DataText(), u"0000000002");

    ds->Edit();
    Col->SetTextValue(u"beta");
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000003");
    EXPECT_EQ(Col->Text(), u"BETA");
    Col->SetTextValue(u"nobody");
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000000") << "a failed exact validation stores the null identifier";
}

TEST_F(MultiGridCodeList, HiddenColumnValidatesWithoutTheRoll) {
    Col->SetVisible(false);
    Roll->Calls.clear();
    EXPECT_TRUE(Col->Validate(vkFindExact));
    EXPECT_TRUE(Roll->Calls.empty());
}

TEST_F(MultiGridCodeList, ChoiceFromTheListIsStoredOnce) {
    TPickList::PickID = u"0000000006";
    ds->Edit();
    Col->UserAction();
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000006");
    EXPECT_EQ(TPickList::Shown, 1);
    EXPECT_FALSE(Col->IDSelectedFromRoll()) << "the record update ends the choice";

    // a list closed without a choice aborts silently and changes nothing
    TPickList::PickID.clear();
    EXPECT_THROW(Col->UserAction(), EAbort);
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000006");
}

TEST_F(MultiGridCodeList, AsynchronousAnswerArrivesAsTheSiteRequestMessage) {
    TPickList::Async = true;
    ds->Edit();
    Col->UserAction();
    EXPECT_TRUE(Col->InAsyncRequest());
    try {
        Col->Validate(vkFindExact);
        FAIL() << "a second validation ran while the first waited";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 2501);
        EXPECT_EQ(e.Message(), u"Validate is in async request");
    }
    // the site answers: the messenger hands the request to the column
    auto* request = QxNew<TQxValidateRequest>();
    IPtr<IQxValidateRequest> keep(request);
    request->GetParams()->GetOrCreateParam(dtString, u"_ID")->SetAsString(u"0000000004");
    request->GetParams()->GetOrCreateParam(dtString, u"_Text")->SetAsString(u"ČABA");
    request->SetResult(true);
    const TGUID site = QxGuid("{11111111-2222-3333-4444-555555555555}");
    SiteRequestMessenger()->Add(IPtr<IQxSiteRequest>(keep), site, QM_SITEREQUEST, Col);
    SiteRequestMessenger()->Proceed(site);
    EXPECT_FALSE(Col->InAsyncRequest());
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000004");
    EXPECT_EQ(Col->Text(), u"ČABA");

    // a list closed without a choice later changes nothing
    Col->UserAction();
    auto* empty = QxNew<TQxValidateRequest>();
    IPtr<IQxValidateRequest> keep2(empty);
    SiteRequestMessenger()->Add(IPtr<IQxSiteRequest>(keep2), site, QM_SITEREQUEST, Col);
    SiteRequestMessenger()->Proceed(site);
    EXPECT_FALSE(Col->InAsyncRequest());
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000004");
}

// Typing into the editor of a code-list column: after the pause the roll's suggestions drop down, Enter takes
// the one selected, and a key that cannot wait takes a single suggestion at once.
TEST_F(MultiGridCodeList, TypeAheadInTheEditor) {
    grid->EditColumn(Col);
    TQxInplaceEdit* ed = grid->Editor;
    ASSERT_EQ(ed->EditStyle(), esEllipsis);
    ed->SelectAll();
    Type(u"alf");
    ASSERT_TRUE(ed->WhispererPending()) << "the search waits for the pause";
    ed->ProcessChangeTimer(false);
    ASSERT_TRUE(ed->IsDroppedDown());
    EXPECT_EQ(ed->WhispererItemCount(), 2);
    Key(VK_RETURN);
    EXPECT_FALSE(ed->IsDroppedDown());
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000001");

    ed->SelectAll();
    Type(u"gam");
    ed->ProcessChangeTimer(true);
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000006") << "the single suggestion is taken at once";
    EXPECT_EQ(ed->Text(), u"GAMA");
}

// The search after the pause runs in the editor's profiler section.
TEST_F(MultiGridCodeList, TheSearchAfterThePauseRunsInTheEditorsProfilerSection) {
    IPtr<IQxApplicationContext> top = GetTopAppContext();
    Supports<IQxApplicationContextInternals>(top)->RegisterExtension(
        IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TQxProfilerACe)));
    IPtr<IQxProfilerACe> service = AppContextGet<IQxProfilerACe>(top);
    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    Supports<IQxProfilerACeController>(service)->SetDataStore(IPtr<IQxProfilerDataStore>(store.get()));
    IPtr<IQxProfilingHandler> handler = Supports<IQxProfilingHandler>(service);
    handler->Start();
    grid->EditColumn(Col);
    grid->Editor->SelectAll();
    Type(u"alf");
    grid->Editor->ProcessChangeTimer(false);
    handler->Stop();
    IPtr<IQxProfilerOutput> out = CFxProfilerOutputStatistic::New(handler);
    Supports<IQxExportStatistics>(service)->ExportStatistics(Supports<IInterface>(out), ogbAreaClassMethod);
    IPtr<IQxMethodsList> methods = Supports<IQxMethodsList>(out);
    std::vector<String> seen;
    for (Integer i = 0; i < methods->GetCount(); ++i) seen.push_back(methods->GetItem(i)->GetDisplayMethod());
    EXPECT_NE(std::find(seen.begin(), seen.end(), String(u"CPNT.TQxInplaceEdit.ProcessChangeTimer")), seen.end());
    Dispose<IPtr<IQxProfilerOutput>>::Now(out);
    store->Dispose();
    Supports<IQxApplicationContextInternals>(top)->UnregisterExtension(IQxProfilerACe::IID, true);
}

// With several suggestions open, Down walks them instead of moving the grid's row; Alt+Down takes the one
// under the cursor before the button's action runs.
TEST_F(MultiGridCodeList, TheSuggestionKeysWalkTheListAndTheButtonKeyTakesTheChoice) {
    grid->EditColumn(Col);
    TQxInplaceEdit* ed = grid->Editor;
    ed->SelectAll();
    Type(u"alf");
    ed->ProcessChangeTimer(false);
    ASSERT_TRUE(ed->IsDroppedDown());
    auto* popup = dynamic_cast<TQxRollComboEditPopup*>(ed->GetPopup());
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->List()->ItemIndex(), 0);
    Key(VK_DOWN);
    EXPECT_EQ(popup->List()->ItemIndex(), 1);
    EXPECT_TRUE(grid->KeysToGrid.empty());
    EXPECT_TRUE(ed->IsDroppedDown());
    Key(VK_DOWN, 1u << ssAlt);
    EXPECT_FALSE(ed->IsDroppedDown());
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000002");
    EXPECT_EQ(grid->ButtonClicks, 1);
}

// A column whose rule (not its stored flag) makes the field forced, as an object column's business object does.
class TForcedRollColumn : public TQxMultiGridRollColumn {
public:
    using TQxMultiGridRollColumn::TQxMultiGridRollColumn;
    bool GetForcedField() override { return true; }
};

TEST_F(MultiGridCodeList, TheValidationParametersFollowTheColumnsForcedRule) {
    auto* forced = AddColumn<TForcedRollColumn>(u"cForced", u"FirmID");
    forced->SetClassIDValue(cFirmRoll);
    ASSERT_FALSE(forced->StoredForcedField());
    for (auto [column, wantsParam] : {std::pair<TQxMultiGridRollColumn*, bool>{Col, true}, {forced, false}}) {
        Roll->LastValidated = nullptr;
        EXPECT_TRUE(column->Validate(vkLookUp));
        ASSERT_TRUE(Roll->LastValidated);
        EXPECT_EQ(Roll->LastValidated->IndexOfName(u"_ForcedField") >= 0, wantsParam) << ToUtf8(column->Name());
    }
}

// The roll events are method events a form binds by name.
struct TCodeListEventsSeen : TObject {
    std::vector<String> Seen;
    void Loaded(TObject*, const IPtr<IQxRoll>& ARoll) { Seen.push_back(ARoll ? u"loaded" : u"none"); }
    void Before(TObject*, bool, TQxParameters*, TQxValidate AKind) { Seen.push_back(u"before " + IntToStr(AKind)); }
    void After(TObject*, bool AResult, TQxParameters*, TQxValidate) { Seen.push_back(AResult ? u"after ok" : u"after no"); }
};

TEST_F(MultiGridCodeList, TheRollEventsAreBoundByNameAndFireAroundLoadingAndValidating) {
    auto* objectColumn = AddColumn<TQxMultiGridObjectRollColumn>(u"cObjEvents", u"FirmID");
    using TRollColumn = TQxMultiGridCustomRollColumn*;
    for (TRollColumn column : {TRollColumn(Col), TRollColumn(objectColumn)})
        for (const char16_t* name : {u"OnAfterLoadRoll", u"OnBeforeValidate", u"OnAfterValidate"})
            EXPECT_NE(GetPropInfo(column, name), nullptr) << ToUtf8(column->ClassName()) << "." << ToUtf8(name);
    TCodeListEventsSeen seen;
    Col->OnAfterLoadRoll = TEventRoll(&seen, &TCodeListEventsSeen::Loaded);
    Col->OnBeforeValidate = TEventValidate(&seen, &TCodeListEventsSeen::Before);
    Col->OnAfterValidate = TEventValidate(&seen, &TCodeListEventsSeen::After);
    Col->SetSecurityMask(Col->SecurityMask() + 1);  // drops the roll: the next use loads it again
    EXPECT_TRUE(Col->Validate(vkLookUp));
    EXPECT_EQ(seen.Seen, (std::vector<String>{u"loaded", u"before " + IntToStr(vkLookUp), u"after ok"}));
}

TEST_F(MultiGridCodeList, ObjectColumnWithoutRollInformationFallsBack) {
    auto* c = AddColumn<TQxMultiGridObjectRollColumn>(u"cObj", u"FirmID");
    c->SetClassIDValue(cFirmRoll);
    c->SetSecurityMask(3);
    c->ResolveClassID();
    EXPECT_EQ(c->ClassIDValue(), TGUID{});
    EXPECT_EQ(c->SecurityMask(), 0);
}

} // namespace


namespace {
// The real grid over the firms' roll: its editor's suggestion list open over a roll column.
class RealGridRoll : public MultiGridCodeList {
protected:
    struct TContextSource : TObject {
        IPtr<IQxContext> Context;
        void Get(TObject*, IPtr<IQxContext>& AContext) { AContext = Context; }
    } contextSource;
    TQxMultiGrid* real = nullptr;
    TQxMultiGridRollColumn* roll = nullptr;
    void SetUp() override {
        MultiGridCodeList::SetUp();
        for (Integer i = 3; i <= 8; ++i) ds->AppendRecord({i, u"N", 0.0, false, Null(), 0.0, 0, u"z", u"0000000002"});
        ds->First();
        contextSource.Context = IPtr<IQxContext>(static_cast<IQxContext*>(Ctx));
        real = new TQxMultiGrid(form);
        real->OnGetContext = TQxOnGetContextEvent(&contextSource, &TContextSource::Get);
        real->SetParent(form);
        real->SetBounds(0, 0, 480, 260);
        real->SetDataSource(&source);
        auto* id = new TQxMultiGridColumn(form);
        id->SetName(u"realID");
        id->SetFieldName(u"ID");
        id->SetOrder(1);
        real->AddColumn(id);
        roll = new TQxMultiGridRollColumn(form);
        roll->SetName(u"realFirm");
        roll->SetFieldName(u"FirmID");
        roll->SetClassIDValue(cFirmRoll);
        roll->SetOrder(2);
        roll->SetWidth(120);
        real->AddColumn(roll);
        real->HandleNeeded();
        real->SetFocus();
        real->SetEditMode(true);
        real->SetSelectedColumn(roll);
        real->UpdateEdit();
    }
    // The editor's suggestions for what is typed, open.
    bool OpenSuggestions() {
        TQxInplaceEdit* ed = real->InplaceEdit();
        if (!ed) return false;
        ed->SetFocus();
        ed->SelectAll();
        Type(u"alf");
        ed->ProcessChangeTimer(false);
        return ed->IsDroppedDown();
    }
    Integer Id() { return F(u"ID")->AsInteger(); }
};
} // namespace

TEST_F(RealGridRoll, KeysAndTheWheelOverOpenSuggestionsTakeTheSuggestionOrLeaveTheRecordAlone) {
    auto o = real->Options();
    o.Exclude(TQxMultiGrid::goAllowAppend);
    real->SetOptions(o);
    // Tab out of the last cell of the last record takes the suggestion before the grid is left
    ds->Last();
    real->SetSelectedColumn(roll);
    real->UpdateEdit();
    ASSERT_TRUE(OpenSuggestions());
    Key(VK_TAB);
    EXPECT_FALSE(real->InplaceEdit()->IsDroppedDown());
    if (ds->State() == dsEdit) ds->Post();
    ds->Last();
    EXPECT_EQ(F(u"FirmID")->AsString(), u"0000000001");
    // Ctrl+End stays with the open suggestions: the record does not move
    ds->First();
    real->SetSelectedColumn(roll);
    real->UpdateEdit();
    ASSERT_TRUE(OpenSuggestions());
    Key(VK_END, 1u << ssCtrl);
    EXPECT_EQ(Id(), 1);
    // so does the wheel, which moves the record only while no suggestions are open
    SetActiveWindow(form->Handle());
    ASSERT_TRUE(TWinControlHelper::IsInActiveWindow(real));
    SendMessage(real->Handle(), WM_MOUSEWHEEL, WPARAM(Word(-120)) << 16, 0);
    EXPECT_EQ(Id(), 1);
    real->InplaceEdit()->CloseUp(false);
    SendMessage(real->Handle(), WM_MOUSEWHEEL, WPARAM(Word(-120)) << 16, 0);
    EXPECT_EQ(Id(), 2);
}

// Refreshing a roll column's text asks the class's handler twice (for the stored value, then for the roll's text);
// the handler frees the column at either. Nothing of the column is touched afterwards.
TEST_F(MultiGridCodeList, AColumnFreedByItsClassHandlerAsItsTextIsRefreshedIsLeftAlone) {
    for (const Integer at : {1, 2}) {
        SCOPED_TRACE(at);
        auto* c = AddColumn<TQxMultiGridRollColumn>(u"cFreed" + IntToStr(at), u"FirmID");
        c->SetClassIDValue(cFirmRoll);
        TFreeingAtFiring<TQxMultiGridRollColumn> freer(&c, at);
        c->OnCheckClassID = freer.Handler<TNotifyEvent>();
        c->RefreshColumnText();
        EXPECT_EQ(c, nullptr) << "the handler fired " << freer.Fired << " times";
    }
}

namespace {
// The choice list answering later: the column waits for the site's request, which picks the firm with this ID.
void AnswerLater(TQxMultiGridCustomRollColumn* AColumn, const String& AID) {
    auto* request = QxNew<TQxValidateRequest>();
    IPtr<IQxValidateRequest> keep(request);
    request->GetParams()->GetOrCreateParam(dtString, u"_ID")->SetAsString(AID);
    request->GetParams()->GetOrCreateParam(dtString, u"_Text")->SetAsString(u"picked");
    request->SetResult(true);
    const TGUID site = QxGuid("{11111111-2222-3333-4444-555555555555}");
    SiteRequestMessenger()->Add(IPtr<IQxSiteRequest>(keep), site, QM_SITEREQUEST, AColumn);
    SiteRequestMessenger()->Proceed(site);
}

// Each work on a new column of this kind, with the handler freeing the column at each of its firings in turn.
template <class C>
void FreeTheRollColumnAtEachFiring(const std::function<C*()>& AMake, TDataSet* ADataSet) {
    const struct {
        const char* Name;
        bool Editing, Later;
        std::function<void(C*)> Run;
    } works[] = {
        {"the shown text", false, false, [](C* c) { c->DisplayText(); }},
        {"the exact validation", false, false, [](C* c) { c->Validate(vkFindExact); }},
        {"a typed text", true, false, [](C* c) { c->SetTextValue(u"beta"); }},
        {"a typed text of no firm", true, false, [](C* c) { c->SetTextValue(u"nobody"); }},
        {"the choice from the list", true, false, [](C* c) { c->UserAction(); }},
        {"the choice answered later", true, true, [](C* c) { AnswerLater(c, u"0000000004"); }},
    };
    const struct {
        const char* Name;
        std::function<void(C*, TFreeingAtFiring<C>&)> Set;
    } events[] = {
        {"OnCheckClassID", [](C* c, TFreeingAtFiring<C>& f) { c->OnCheckClassID = f.template Handler<TNotifyEvent>(); }},
        {"OnAfterLoadRoll", [](C* c, TFreeingAtFiring<C>& f) { c->OnAfterLoadRoll = f.template Handler<TEventRoll>(); }},
        {"OnAfterValidate", [](C* c, TFreeingAtFiring<C>& f) { c->OnAfterValidate = f.template Handler<TEventValidate>(); }},
    };
    for (const auto& w : works)
        for (const auto& e : events)
            for (Integer at = 1;; ++at) {
                SCOPED_TRACE(testing::Message() << w.Name << ", " << e.Name << " at " << at);
                C* c = AMake();
                if (w.Editing) ADataSet->Edit();
                TPickList::PickID = u"0000000006";
                TPickList::Async = w.Later;
                if (w.Later) c->UserAction();
                TFreeingAtFiring<C> freer(&c, at);
                e.Set(c, freer);
                try {
                    w.Run(c);
                } catch (const Exception& E) {
                    // a lookup whose roll went with the column fails naming nothing
                    EXPECT_TRUE(!c && E.Message().empty()) << "raised " << ToUtf8(E.Message());
                }
                if (ADataSet->State() != dsBrowse) ADataSet->Cancel();
                const bool freed = !c;
                delete c;
                if (!freed) break;
            }
    TPickList::Async = false;
}
}  // namespace

// The handlers a code-list column calls as it shows its text, validates a typed text or takes a choice (the
// class's, the loaded roll's, the validation's) free the column at each of their firings in turn: nothing of the
// column is touched afterwards, whether it is a roll column or one whose roll comes from its business object.
TEST_F(MultiGridCodeList, AColumnFreedByItsHandlersAsItValidatesOrShowsItsTextIsLeftAlone) {
    FreeTheRollColumnAtEachFiring<TQxMultiGridRollColumn>([this] {
        auto* c = AddColumn<TQxMultiGridRollColumn>(u"cFreed", u"FirmID");
        c->SetClassIDValue(cFirmRoll);
        c->SetTextField(String());  // asked of the roll, which is loaded then
        return c;
    }, ds.get());
    FreeTheRollColumnAtEachFiring<TQxMultiGridObjectRollColumn>([this] {
        auto* c = AddColumn<TQxMultiGridObjectRollColumn>(u"cFreed", u"FirmID");
        c->SetClassIDValue(cFirmRoll);
        c->SetTextField(String());  // asked of the roll, which is loaded then
        return c;
    }, ds.get());
}
