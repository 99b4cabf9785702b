// The record navigator on a memory dataset: layout of its move and text buttons with the "Viac" overflow
// menu, enabling by the dataset's state, the buttons' actions (confirmed delete, moving several selected
// rows) and the keyboard.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <utility>
#include <string>

#include "FreeingExit.h"
#include "composite/uQxDBNavigator.h"
#include "composite/uQxPopupMenu.h"
#include "controls/ImageListFixture.h"
#include "controls/uQCLDialogs.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/uQALMemoryData.h"
#include "persist/uParams.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/ExtCtrls.h"

namespace {

// A memory dataset that finds its rows by the ID field for the multi-row move.
class TRowsDataSet : public TQxMemoryDataset, public IQxNavigatorRowSeek {
public:
    using TQxMemoryDataset::TQxMemoryDataset;
    bool SeekID(const String& AID) override { return Locate(u"ID", Variant(AID), 0); }
    Integer CurrentPosition() override { return RecNo(); }
};

// A framework data dataset whose rows move by one; it has no seeking of its own for the navigator.
class TMovableDataDataSet : public TTestDataDataSet, public IQxMoveRecord {
public:
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TTestDataDataSet::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    void MoveRecordUp() override { MoveBy(-1); }
    void MoveRecordDown() override { MoveBy(1); }
    std::vector<String> Ids() {
        std::vector<String> out;
        for (Integer i = 0; i < Collection()->GetCount(); ++i) out.push_back(Item(i)->GetID());
        return out;
    }

private:
    void MoveBy(Integer ADelta) {
        const Integer from = RecNo() - 1, to = from + ADelta;
        if (from < 0 || to < 0 || to >= Collection()->GetCount()) return;
        const String id = Item(from)->GetID();
        Collection()->Move(from, to);
        SeekID(id);
    }
};

// A grid as the navigator sees it: its selection, what it was asked to select, find and delete.
class TGridDouble : public TComponent, public IQxNavigatorGrid {
public:
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    std::vector<String> Selected;
    std::vector<String> Reselected;
    Integer Finds = 0, Deletes = 0;
    void FindValueInGrid() override { ++Finds; }
    void DoDelete() override { ++Deletes; }
    bool HasSelectedRows() override { return !Selected.empty(); }
    void FillStringsFromSelectedRows(TStrings* AIDs) override {
        for (const String& id : Selected) AIDs->Add(id);
    }
    Integer SelectRows(TQxParameters* AIDs) override {
        Reselected.clear();
        for (Integer i = 0; i < AIDs->Count(); ++i) Reselected.push_back(AIDs->Params(i)->AsString());
        return AIDs->Count();
    }
};

// The navigator's events, handled by methods of an object as a form's handlers are.
struct TNavEvents : TObject {
    std::vector<String> Seen;
    std::vector<TQxNavigateBtn> Clicked;
    bool Allow = true;
    void Before(TObject*, TQxNavigateBtn) { Seen.push_back(u"before"); }
    void Click(TObject*, TQxNavigateBtn AButton) {
        Seen.push_back(u"click");
        Clicked.push_back(AButton);
    }
    void Veto(TObject*, TQxNavigateBtn, bool& AAllow) { AAllow = Allow; }
};

// Closes the navigator's form from one of the click's handlers, as a "Close" choice may.
struct TFormCloser : TObject {
    TForm** Form = nullptr;
    void Close() {
        TForm* form = *Form;
        *Form = nullptr;
        delete form;
    }
    void Before(TObject*, TQxNavigateBtn) { Close(); }
    void Allow(TObject*, TQxNavigateBtn, bool&) { Close(); }
    void Scrolled(TDataSet*) { Close(); }
};

class DBNavigator : public ImageListFixture {
protected:
    void SetUp() override {
        ImageListFixture::SetUp();
        InitializeQCLDialogs();
        Data.FieldDefs()->Add(u"ID", ftString, 10);
        Data.FieldDefs()->Add(u"Name", ftString, 20);
        Data.Open();
        for (Integer i = 1; i <= 5; ++i) Data.AppendRecord({Format(u"%d", {i}), Format(u"Riadok %d", {i})});
        Data.First();
        Source.SetDataSet(&Data);
        Form = new TForm();
        Form->SetBounds(0, 0, 600, 120);
        Form->SetColor(clWhite);
        Nav = new TQxDBNavigator(Form);
        Nav->SetParent(Form);
        Nav->SetBounds(8, 8, 560, 25);
        Form->Show();
    }
    void TearDown() override {
        delete Form;
        Source.SetDataSet(nullptr);
        Data.Close();
        FinalizeQCLDialogs();
        ImageListFixture::TearDown();
    }
    bool On(TQxNavigateBtn AButton) { return Nav->GetButton(AButton)->Enabled(); }
    std::vector<String> Names() {
        std::vector<String> names;
        const TBookmark mark = Data.GetBookmark();
        for (Data.First(); !Data.Eof(); Data.Next()) names.push_back(Data.FieldByName(u"ID")->AsString());
        Data.GotoBookmark(mark);
        return names;
    }
    TRowsDataSet Data;
    TDataSource Source;
    TForm* Form = nullptr;
    TQxDBNavigator* Nav = nullptr;
};

} // namespace

TEST_F(DBNavigator, DefaultLayoutPlacesMoveButtonsThenTheTextButtonsAfterAGap) {
    const TQxNavigateBtn moves[] = {qxnbPrior, qxnbNext, qxnbFirst, qxnbLast, qxnbUp, qxnbDown, qxnbFind};
    Integer x = 0;
    for (TQxNavigateBtn b : moves) {
        EXPECT_EQ(Nav->GetButton(b)->Left(), x) << int(b);
        EXPECT_EQ(Nav->GetButton(b)->Width(), 24) << int(b);
        x += 24;
    }
    x += 35;
    for (TQxNavigateBtn b : {qxnbInsert, qxnbAppend, qxnbDelete}) {
        TQxNavButton* button = Nav->GetButton(b);
        EXPECT_TRUE(button->Visible());
        EXPECT_EQ(button->Left(), x);
        EXPECT_EQ(button->Width(), button->GetOptimalWidth());
        x += button->Width();
    }
    EXPECT_EQ(Nav->GetButton(qxnbInsert)->Caption(), u"Vložiť");
    EXPECT_EQ(Nav->GetButton(qxnbAppend)->Caption(), u"Pridať");
    EXPECT_EQ(Nav->GetButton(qxnbDelete)->Caption(), u"Vymazať");
    EXPECT_EQ(Nav->GetButton(qxnbFind)->Hint(), u"Hľadať (Ctrl+F)");
    EXPECT_FALSE(Nav->GetButton(qxnbUser1)->Visible());
    EXPECT_FALSE(Nav->DropDownButton()->Visible());
    // the text width has no effect on screen
    Nav->SetBtnWidth(90);
    EXPECT_EQ(Nav->GetButton(qxnbInsert)->Left(), 7 * 24 + 35);
    // a caption changed at run time shows at once; only changed texts are stored
    EXPECT_FALSE(Nav->IsCaptionStored(qxnbDelete));
    Nav->SetCaption(qxnbDelete, u"Zmazať");
    EXPECT_EQ(Nav->GetButton(qxnbDelete)->Caption(), u"Zmazať");
    EXPECT_TRUE(Nav->IsCaptionStored(qxnbDelete));
    Nav->SetCaption(qxnbDelete, u"Vymazať");
    EXPECT_FALSE(Nav->IsCaptionStored(qxnbDelete));
}

TEST_F(DBNavigator, ItsButtonsAreNeverStreamedAndLookPressedUnderTheMouse) {
    // the buttons are the navigator's own: even with the navigator as the root nothing is enumerated
    Integer children = 0;
    Nav->GetChildren([&](TComponent*) { ++children; }, Nav);
    EXPECT_EQ(children, 0);
    auto stream = std::make_unique<TMemoryStream>();
    WriteComponentToStream(stream.get(), Nav);
    stream->SetPosition(0);
    TQxDBNavigator copy(nullptr);
    ReadComponentFromStream(stream.get(), &copy);
    Integer buttons = 0;
    for (Integer i = 0; i < copy.ControlCount(); ++i)
        if (dynamic_cast<TQxNavButton*>(copy.Controls(i))) ++buttons;
    EXPECT_EQ(buttons, cQxNavButtonCount + 1);
    for (Integer b = 0; b < cQxNavButtonCount; ++b) EXPECT_TRUE(Nav->GetButton(TQxNavigateBtn(b))->DrawHotAsExclusive());
}

TEST_F(DBNavigator, TextButtonsThatDoNotFitGoIntoTheViacMenu) {
    Nav->SetDataSource(&Source);
    Nav->SetVisibleButtons(cQxDefaultVisibleButtons | QxBtn(qxnbUser1) | QxBtn(qxnbUser2));
    Nav->SetCaption(qxnbUser1, u"Kopírovať");
    Nav->SetCaption(qxnbUser2, u"Tlačiť");
    Nav->SetWidth(330);
    TQxNavButton* more = Nav->DropDownButton();
    ASSERT_TRUE(more->Visible());
    EXPECT_EQ(more->Caption(), u"Viac");
    std::vector<String> items;
    TMenuItem* menu = Nav->DropDownMenu()->Items();
    for (Integer i = 0; i < menu->Count(); ++i) items.push_back(menu->Items(i)->Caption());
    ASSERT_FALSE(items.empty());
    // the buttons before "Viac" stay, the rest are menu items in order
    const std::vector<String> all = {u"Vložiť", u"Pridať", u"Vymazať", u"Kopírovať", u"Tlačiť"};
    const size_t shown = all.size() - items.size();
    EXPECT_EQ(items, std::vector<String>(all.begin() + shown, all.end()));
    EXPECT_LE(more->Left() + more->Width(), Nav->Width());
    // items are enabled as their buttons and click them
    TMenuItem* last = menu->Items(menu->Count() - 1);
    Nav->GetButton(qxnbUser2)->SetEnabled(false);
    EXPECT_FALSE(last->Enabled());
    Nav->GetButton(qxnbUser2)->SetEnabled(true);
    EXPECT_TRUE(last->Enabled());
    TNavEvents events;
    Nav->OnClick = EQxNavClick(&events, &TNavEvents::Click);
    last->Click();
    EXPECT_EQ(events.Clicked, std::vector<TQxNavigateBtn>{qxnbUser2});
    Nav->OnClick = nullptr;

    // aligned left, the navigator widens instead
    Nav->SetAlign(alLeft);
    Nav->SetWidth(330);
    EXPECT_FALSE(Nav->DropDownButton()->Visible());
    EXPECT_GT(Nav->Width(), 330);
    SaveControlPicture(Form, FromUtf8((ControlsFixture::TempDir() / "navigator_wide.png").string()));
}

TEST_F(DBNavigator, ButtonsFollowTheDatasetState) {
    // no data source: standard buttons off, user buttons as set
    Nav->SetAllwaysEnabledUser(3, true);
    Nav->ActiveChanged();
    for (Integer b = qxnbFirst; b <= qxnbDelete; ++b) EXPECT_FALSE(On(TQxNavigateBtn(b))) << b;
    EXPECT_TRUE(On(qxnbUser3));
    TNavEvents events;
    Nav->OnBeforeClick = EQxNavClick(&events, &TNavEvents::Before);
    Nav->OnClick = EQxNavClick(&events, &TNavEvents::Click);
    Nav->BtnClick(qxnbUser3);
    EXPECT_EQ(events.Seen, (std::vector<String>{u"before", u"click"}));

    Nav->SetDataSource(&Source);
    EXPECT_FALSE(On(qxnbFirst));
    EXPECT_FALSE(On(qxnbPrior));
    EXPECT_TRUE(On(qxnbNext));
    EXPECT_TRUE(On(qxnbLast));
    EXPECT_TRUE(On(qxnbDelete));
    EXPECT_FALSE(On(qxnbFind)); // no grid linked
    TGridDouble grid;
    Nav->SetQxMultiGrid(&grid);
    Nav->DataChanged();
    EXPECT_TRUE(On(qxnbFind));
    Nav->BtnClick(qxnbLast);
    EXPECT_TRUE(On(qxnbFirst));
    EXPECT_FALSE(On(qxnbNext));
    EXPECT_FALSE(On(qxnbDown));
    // read-only keeps moving but nothing that changes data
    Nav->SetReadOnly(true);
    for (TQxNavigateBtn b : {qxnbUp, qxnbDown, qxnbInsert, qxnbAppend, qxnbDelete}) EXPECT_FALSE(On(b)) << int(b);
    EXPECT_TRUE(On(qxnbFirst));
    EXPECT_TRUE(On(qxnbPrior));
    Nav->SetReadOnly(false);
    // a grid at a time
    TGridDouble other;
    Nav->SetQxDBGrid(&other);
    EXPECT_EQ(Nav->QxMultiGrid(), nullptr);
    Nav->SetQxMultiGrid(&grid);
    EXPECT_EQ(Nav->QxDBGrid(), nullptr);
    Nav->SetQxMultiGrid(nullptr);
    // an empty active dataset has nothing to delete or find
    while (!Data.IsEmpty()) Data.Delete();
    Nav->SetQxMultiGrid(&grid);
    Nav->DataChanged();
    EXPECT_FALSE(On(qxnbDelete));
    EXPECT_FALSE(On(qxnbFind));
    EXPECT_TRUE(On(qxnbInsert));
    Nav->SetQxMultiGrid(nullptr);
}

TEST_F(DBNavigator, ButtonsActOnTheDatasetAndDeleteAsksFirst) {
    Nav->SetDataSource(&Source);
    Nav->BtnClick(qxnbNext);
    EXPECT_EQ(Data.RecNo(), 2);
    Nav->BtnClick(qxnbLast);
    EXPECT_EQ(Data.RecNo(), 5);
    Nav->BtnClick(qxnbFirst);
    EXPECT_EQ(Data.RecNo(), 1);
    // a vetoed action fires no OnClick
    TNavEvents events;
    events.Allow = false;
    Nav->OnClick = EQxNavClick(&events, &TNavEvents::Click);
    Nav->BeforeAction = EQxNavClickAllow(&events, &TNavEvents::Veto);
    Nav->BtnClick(qxnbNext);
    EXPECT_EQ(Data.RecNo(), 1);
    EXPECT_TRUE(events.Clicked.empty());
    Nav->BeforeAction = nullptr;
    // Cancel deletes nothing, OnClick still fires
    fScript.Answer(2);
    Nav->BtnClick(qxnbDelete);
    EXPECT_EQ(Data.RecordCount(), 5);
    EXPECT_EQ(events.Clicked.size(), 1u);
    ASSERT_EQ(fScript.Questions().size(), 1u);
    EXPECT_EQ(fScript.Questions()[0].Caption, u"Potvrdenie");
    EXPECT_EQ(fScript.Questions()[0].Text, u"Vymazať riadok?");
    fScript.Answer(1);
    Nav->BtnClick(qxnbDelete);
    EXPECT_EQ(Data.RecordCount(), 4);
    // with a linked grid the grid deletes and finds
    TGridDouble grid;
    Nav->SetQxDBGrid(&grid);
    Nav->BtnClick(qxnbDelete);
    Nav->BtnClick(qxnbFind);
    EXPECT_EQ(grid.Deletes, 1);
    EXPECT_EQ(grid.Finds, 1);
    Nav->SetQxDBGrid(nullptr);
    // append and insert
    Nav->BtnClick(qxnbAppend);
    EXPECT_EQ(Data.State(), dsInsert);
    Data.Cancel();
}

// A handler of the click (before it, allowing it, or the dataset's own while the action runs) may close the
// navigator's form: the click then touches nothing of the navigator.
TEST_F(DBNavigator, ANavigatorFreedByAHandlerOfItsClickIsLeftAlone) {
    for (const char* where : {"before", "allow", "scroll"}) {
        SCOPED_TRACE(where);
        if (!Form) {
            Form = new TForm();
            Nav = new TQxDBNavigator(Form);
            Nav->SetParent(Form);
            Form->Show();
        }
        Nav->SetDataSource(&Source);
        Data.First();
        TFormCloser closer;
        closer.Form = &Form;
        TNavEvents events;
        Nav->OnClick = EQxNavClick(&events, &TNavEvents::Click);
        if (std::string(where) == "before") Nav->OnBeforeClick = EQxNavClick(&closer, &TFormCloser::Before);
        if (std::string(where) == "allow") Nav->BeforeAction = EQxNavClickAllow(&closer, &TFormCloser::Allow);
        if (std::string(where) == "scroll") Data.AfterScroll = TDataSetNotifyEvent(&closer, &TFormCloser::Scrolled);
        Nav->BtnClick(qxnbNext);
        Data.AfterScroll = nullptr;
        EXPECT_EQ(Form, nullptr);
        EXPECT_TRUE(events.Clicked.empty());
    }
}

// The window system takes the focus from the navigator, whose OnExit frees it (a choice that closes its part of
// the form): neither the panel under it nor the navigator touch it afterwards.
TEST_F(DBNavigator, ANavigatorFreedByItsOnExitIsLeftAlone) {
    TFreeingExit<TQxDBNavigator> freer(&Nav);
    auto* edit = new TEdit(Form);
    edit->SetParent(Form);
    edit->SetBounds(8, 60, 100, 23);
    Nav->SetTabStop(true);
    Nav->SetFocus();
    ASSERT_TRUE(Nav->Focused());
    Nav->OnExit = TNotifyEvent(&freer, &decltype(freer)::Exit);
    ::SetFocus(edit->Handle());
    EXPECT_EQ(Nav, nullptr);
    EXPECT_TRUE(edit->Focused());
}

namespace {

// A handler for any event of the navigator that frees it at one of its calls (the first, second, ...): later
// calls run inside the navigator's own work far more often (a realign inside its layout).
struct TFreeAtCall : TObject {
    TQxDBNavigator** Nav = nullptr;
    TForm** Form = nullptr;
    Integer At = 0, Calls = 0;
    template <class... A> void Run(A...) {
        if (++Calls != At || !*Nav) return;
        // the navigator goes with its form, as a handler that closes the form frees it
        TForm* form = *Form;
        *Form = nullptr;
        *Nav = nullptr;
        delete form;
    }
};
template <class E> struct TFreeAtCallOf;
template <class... A> struct TFreeAtCallOf<TMethodEvent<A...>> {
    static TMethodEvent<A...> Make(TFreeAtCall* AFreer) { return TMethodEvent<A...>(AFreer, &TFreeAtCall::template Run<A...>); }
};
template <class E> void FreeAtCall(E& AEvent, TFreeAtCall* AFreer) { AEvent = TFreeAtCallOf<E>::Make(AFreer); }

} // namespace

// The navigator's handlers of its enabling, its realigns and its resizes run inside its data link's changes and
// its layout; at any call one may free the navigator, which then goes no further.
TEST_F(DBNavigator, ANavigatorFreedAtAnyCallOfItsLayoutOrEnablingHandlersIsLeftAlone) {
    const std::pair<const char*, std::function<void(TQxDBNavigator*, TFreeAtCall*)>> events[] = {
        {"OnChangeEnabled", [](TQxDBNavigator* n, TFreeAtCall* f) { FreeAtCall(n->OnChangeEnabled, f); }},
        {"OnAlignInsertBefore", [](TQxDBNavigator* n, TFreeAtCall* f) { FreeAtCall(n->OnAlignInsertBefore, f); }},
        {"OnAlignPosition", [](TQxDBNavigator* n, TFreeAtCall* f) { FreeAtCall(n->OnAlignPosition, f); }},
        {"OnConstrainedResize", [](TQxDBNavigator* n, TFreeAtCall* f) { FreeAtCall(n->OnConstrainedResize, f); }},
        {"OnCanResize", [](TQxDBNavigator* n, TFreeAtCall* f) { FreeAtCall(n->OnCanResize, f); }},
        {"OnResize", [](TQxDBNavigator* n, TFreeAtCall* f) { FreeAtCall(n->OnResize, f); }},
    };
    // what a form does with its navigator: links the data, narrows it (the text buttons overflow into a menu),
    // changes its buttons, hides and shows it, disables it, and moves through the records
    const std::function<void()> steps[] = {
        [this] { Nav->SetDataSource(&Source); },
        [this] { Nav->SetBounds(8, 8, 200, 25); },
        [this] { Nav->SetVisibleButtons(QxBtn(qxnbFirst) | QxBtn(qxnbNext) | QxBtn(qxnbInsert) | QxBtn(qxnbDelete)); },
        [this] { Nav->SetVisibleButtons(cQxDefaultVisibleButtons); },
        [this] { Nav->SetBtnMoveWidth(30); },
        [this] { Nav->SetAlign(alLeft); },
        [this] { Nav->Hide(); },
        [this] { Nav->Show(); },
        [this] { Nav->SetEnabled(false); },
        [this] { Nav->SetEnabled(true); },
        [this] { Nav->SetReadOnly(true); },
        [this] { Data.Next(); },
        [this] { Data.Edit(); },
        [this] { Data.Cancel(); },
        [this] { Nav->SetDataSource(nullptr); },
    };
    auto stage = [this] {
        if (!Form) {
            Form = new TForm();
            Form->SetBounds(0, 0, 600, 120);
            Nav = new TQxDBNavigator(Form);
            Nav->SetParent(Form);
            Nav->SetBounds(8, 8, 560, 25);
            Form->Show();
        }
        // two of the navigator's own controls placed by its handlers, as a form may add them
        for (Integer i = 0; i < 2; ++i) {
            auto* extra = new TPanel(Nav);
            extra->SetParent(Nav);
            extra->SetAlign(alCustom);
        }
    };
    for (const auto& [name, set] : events) {
        for (Integer at = 1; at <= 3; ++at) {
            SCOPED_TRACE(std::string(name) + " at call " + std::to_string(at));
            stage();
            TFreeAtCall freer;
            freer.Nav = &Nav;
            freer.Form = &Form;
            freer.At = at;
            set(Nav, &freer);
            for (const auto& step : steps) {
                if (!Nav) break;
                step();
            }
            if (Nav) {
                // fired fewer times than this: a later call has nothing to find
                EXPECT_LT(freer.Calls, at);
                delete Form;
                Form = nullptr;
                Nav = nullptr;
            }
            if (Data.State() != dsBrowse) Data.Cancel();
            Data.First();
        }
    }
}

// A move through the records enables and disables the buttons, each change reaching the navigator's own window
// procedure: at any of its calls it may free the navigator, which then goes no further (nor does the button).
TEST_F(DBNavigator, ANavigatorFreedByItsWindowProcedureAsAMoveChangesItsButtonsIsLeftAlone) {
    Nav->SetDataSource(&Source);
    TFreeAtCall counter;
    counter.Nav = &Nav;
    counter.Form = &Form;
    FreeAtCall(Nav->OnWndProc, &counter);
    Data.Last();
    Nav->OnWndProc = {};
    ASSERT_GE(counter.Calls, 1) << "the move reaches no window procedure";
    for (Integer at = 1; at <= counter.Calls; ++at) {
        SCOPED_TRACE("at call " + std::to_string(at));
        if (!Form) {
            Form = new TForm();
            Form->SetBounds(0, 0, 600, 120);
            Nav = new TQxDBNavigator(Form);
            Nav->SetParent(Form);
            Nav->SetBounds(8, 8, 560, 25);
            Form->Show();
            Nav->SetDataSource(&Source);
        }
        Data.First();
        TFreeAtCall freer;
        freer.Nav = &Nav;
        freer.Form = &Form;
        freer.At = at;
        FreeAtCall(Nav->OnWndProc, &freer);
        Data.Last();
        EXPECT_EQ(Nav, nullptr);
        if (Nav) Nav->OnWndProc = {};
    }
}

TEST_F(DBNavigator, MovingSeveralSelectedRows) {
    Nav->SetDataSource(&Source);
    TGridDouble grid;
    Nav->SetQxMultiGrid(&grid);
    // one row without a selection
    Data.First();
    Nav->BtnClick(qxnbDown);
    EXPECT_EQ(Names(), (std::vector<String>{u"2", u"1", u"3", u"4", u"5"}));
    // rows 3 and 4 down by one; the current row stays the same record
    Data.Locate(u"ID", Variant(String(u"2")), 0);
    grid.Selected = {u"3", u"4"};
    Nav->BtnClick(qxnbDown);
    EXPECT_EQ(Names(), (std::vector<String>{u"2", u"1", u"5", u"3", u"4"}));
    EXPECT_EQ(Data.FieldByName(u"ID")->AsString(), u"2");
    EXPECT_EQ(grid.Reselected, (std::vector<String>{u"4", u"3"}));
    // the lowest selected row is the last one: nothing moves, the same rows are selected again
    Nav->BtnClick(qxnbDown);
    EXPECT_EQ(Names(), (std::vector<String>{u"2", u"1", u"5", u"3", u"4"}));
    EXPECT_EQ(Data.FieldByName(u"ID")->AsString(), u"2");
    EXPECT_EQ(grid.Reselected, (std::vector<String>{u"4", u"3"}));
    // up: the top-most first
    Nav->BtnClick(qxnbUp);
    EXPECT_EQ(Names(), (std::vector<String>{u"2", u"1", u"3", u"4", u"5"}));
    EXPECT_EQ(grid.Reselected, (std::vector<String>{u"3", u"4"}));
    // a handler replaces the built-in move
    struct TCounter {
        Integer Count = 0;
        void Moved(TObject*) { ++Count; }
    } custom;
    Nav->OnMoveUp = TNotifyEvent(&custom, &TCounter::Moved);
    Nav->BtnClick(qxnbUp);
    EXPECT_EQ(custom.Count, 1);
    EXPECT_EQ(Names(), (std::vector<String>{u"2", u"1", u"3", u"4", u"5"}));
    Nav->SetQxMultiGrid(nullptr);
}

namespace {
// A scroll handler that frees the module at its At-th firing (none with At 0: the firings are counted).
struct TLater : TObject {
    TComponent* Module = nullptr;
    Integer At = 0, Calls = 0;
    TLater(TComponent* AModule, Integer AAt, TDataSet* AData) : Module(AModule), At(AAt) {
        AData->AfterScroll = TDataSetNotifyEvent(this, &TLater::Scrolled);
    }
    void Scrolled(TDataSet*) {
        if (++Calls != At) return;
        TComponent* module = Module;
        Module = nullptr;
        delete module;
    }
};
// Held by the module, five rows with IDs "1".."5", on the second.
TRowsDataSet* FiveRowsOn(TComponent* AModule) {
    auto* data = new TRowsDataSet(AModule);
    data->FieldDefs()->Add(u"ID", ftString, 10);
    data->Open();
    for (Integer i = 1; i <= 5; ++i) data->AppendRecord({Format(u"%d", {i})});
    data->Locate(u"ID", Variant(String(u"2")), 0);
    return data;
}
} // namespace

// The dataset's scroll handler frees it (its module closed) at any firing of a move, of one row or of several
// selected ones: the navigator touches nothing of the dataset afterwards and stays usable.
TEST_F(DBNavigator, AMoveWhoseDatasetIsFreedByItsScrollHandlerLeavesTheDatasetAlone) {
    TGridDouble grid;
    Nav->SetQxMultiGrid(&grid);
    for (const bool several : {false, true}) {
        Integer firings = 0;
        for (Integer at = 0; at == 0 || at <= firings; ++at) {
            SCOPED_TRACE((several ? "several rows, firing " : "one row, firing ") + std::to_string(at));
            auto* module = new TComponent(nullptr);
            TRowsDataSet* data = FiveRowsOn(module);
            TDataSource source;
            source.SetDataSet(data);
            Nav->SetDataSource(&source);
            grid.Selected = several ? std::vector<String>{u"3", u"4"} : std::vector<String>{};
            TLater later(module, at, data);
            Nav->BtnClick(qxnbDown);
            if (at == 0) {
                firings = later.Calls;
                ASSERT_GT(firings, 0);
                delete module;
            } else {
                ASSERT_EQ(later.Module, nullptr) << "the handler ran";
                EXPECT_EQ(source.DataSet(), nullptr);
            }
            Nav->SetDataSource(nullptr);
        }
    }
    Nav->SetQxMultiGrid(nullptr);
    // the navigator goes on with another dataset
    Nav->SetDataSource(&Source);
    Data.First();
    Nav->BtnClick(qxnbDown);
    EXPECT_EQ(Names(), (std::vector<String>{u"2", u"1", u"3", u"4", u"5"}));
}

TEST_F(DBNavigator, ArrowKeysMoveTheFocusedButtonByOrdinal) {
    Nav->SetVisibleButtons(cQxDefaultVisibleButtons | QxBtn(qxnbUser8));
    Word key = VK_RIGHT;
    EXPECT_EQ(Nav->FocusedButton(), qxnbFirst);
    Nav->KeyDown(key, TShiftState());
    EXPECT_EQ(Nav->FocusedButton(), qxnbPrior);
    key = VK_LEFT;
    Nav->KeyDown(key, TShiftState());
    key = VK_LEFT;
    Nav->KeyDown(key, TShiftState());
    EXPECT_EQ(Nav->FocusedButton(), qxnbFirst);
    // from Delete the next visible is User8, and from there the hidden User9
    for (Integer i = 0; i < 9; ++i) {
        key = VK_RIGHT;
        Nav->KeyDown(key, TShiftState());
    }
    EXPECT_EQ(Nav->FocusedButton(), qxnbDelete);
    key = VK_RIGHT;
    Nav->KeyDown(key, TShiftState());
    EXPECT_EQ(Nav->FocusedButton(), qxnbUser8);
    key = VK_RIGHT;
    Nav->KeyDown(key, TShiftState());
    EXPECT_EQ(Nav->FocusedButton(), qxnbUser9);
    // to the left the walk ends on First even when First is hidden
    Nav->SetVisibleButtons(cQxDefaultVisibleButtons & ~QxBtn(qxnbFirst));
    for (Integer i = 0; i < 20; ++i) {
        key = VK_LEFT;
        Nav->KeyDown(key, TShiftState());
    }
    EXPECT_EQ(Nav->FocusedButton(), qxnbFirst);
}

TEST_F(DBNavigator, PictureOfTheNavigator) {
    Nav->SetDataSource(&Source);
    Data.Next();
    SaveControlPicture(Form, FromUtf8((std::filesystem::temp_directory_path() / "kb_navigator.png").string()));
    // the first move button shows a glyph, the text buttons their captions
    EXPECT_FALSE(Nav->GetButton(qxnbPrior)->Glyph()->Empty());
}

TEST_F(DBNavigator, HoldingPriorRepeatsTheMoveAfterAPause) {
    Nav->SetDataSource(&Source);
    Data.Last();
    TQxNavButton* prior = Nav->GetButton(qxnbPrior);
    const LPARAM at = LPARAM((5 << 16) | (prior->Left() + 5));
    SendMessage(Nav->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    ASSERT_NE(prior->RepeatTimer(), nullptr);
    EXPECT_EQ(prior->RepeatTimer()->Interval(), 400u);
    EXPECT_EQ(Data.RecNo(), 5);
    AdvanceMessageClock(400);
    ProcessWindowMessages();
    EXPECT_EQ(Data.RecNo(), 4);
    EXPECT_EQ(prior->RepeatTimer()->Interval(), 100u);
    AdvanceMessageClock(100);
    ProcessWindowMessages();
    EXPECT_EQ(Data.RecNo(), 3);
    SendMessage(Nav->Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_FALSE(prior->RepeatTimer()->Enabled());
    const Integer after = Data.RecNo();
    AdvanceMessageClock(500);
    ProcessWindowMessages();
    EXPECT_EQ(Data.RecNo(), after);
    // held until the first record: the button turns disabled and stops repeating without its mouse-up
    Data.First();
    Data.Next();
    SendMessage(Nav->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    AdvanceMessageClock(400);
    ProcessWindowMessages();
    EXPECT_EQ(Data.RecNo(), 1);
    AdvanceMessageClock(100); // one more move tries before the first record
    ProcessWindowMessages();
    EXPECT_FALSE(prior->Enabled());
    AdvanceMessageClock(100);
    ProcessWindowMessages();
    EXPECT_FALSE(prior->RepeatTimer()->Enabled());
}

TEST_F(DBNavigator, MovingSeveralSelectedRowsOfAFrameworkDataDataSet) {
    TMovableDataDataSet data;
    for (Integer i = 1; i <= 5; ++i) data.Add(Format(u"k%d", {i}), Format(u"000000000%d", {i}), Format(u"Riadok %d", {i}), i);
    data.Open();
    TDataSource source;
    source.SetDataSet(&data);
    Nav->SetDataSource(&source);
    TGridDouble grid;
    Nav->SetQxMultiGrid(&grid);
    ASSERT_TRUE(data.SeekID(u"0000000002"));
    grid.Selected = {u"0000000003", u"0000000004"};
    Nav->BtnClick(qxnbDown);
    EXPECT_EQ(data.Ids(), (std::vector<String>{u"0000000001", u"0000000002", u"0000000005", u"0000000003", u"0000000004"}));
    EXPECT_EQ(data.FieldByName(u"Name")->AsString(), u"Riadok 2"); // back on the row it was on
    EXPECT_EQ(grid.Reselected, (std::vector<String>{u"0000000004", u"0000000003"}));
    // the last row is among them: nothing moves
    Nav->BtnClick(qxnbDown);
    EXPECT_EQ(data.Ids(), (std::vector<String>{u"0000000001", u"0000000002", u"0000000005", u"0000000003", u"0000000004"}));
    grid.Selected = {u"0000000005", u"0000000002", u"0000000404"}; // an unknown row is passed over
    Nav->BtnClick(qxnbUp);
    EXPECT_EQ(data.Ids(), (std::vector<String>{u"0000000002", u"0000000005", u"0000000001", u"0000000003", u"0000000004"}));
    EXPECT_EQ(grid.Reselected, (std::vector<String>{u"0000000002", u"0000000005"}));
    Nav->BtnClick(qxnbUp); // the first row is among them
    EXPECT_EQ(data.Ids(), (std::vector<String>{u"0000000002", u"0000000005", u"0000000001", u"0000000003", u"0000000004"}));
    Nav->SetQxMultiGrid(nullptr);
    Nav->SetDataSource(nullptr);
    data.Close();
}

TEST_F(DBNavigator, PublishedPropertiesReachTheButtonsAndStoreOnlyChangedTexts) {
    const TClass cls = &TQxDBNavigator::StaticClassInfo();
    for (const char16_t* name : {u"DataSource", u"VisibleButtons", u"Align", u"Enabled", u"ConfirmDelete",
                                 u"QxMultiGrid", u"QxDBGrid", u"BtnCaptionType", u"BtnMoveCaptionType", u"BtnWidth",
                                 u"BtnMoveWidth", u"ConfirmText", u"ReadOnly", u"Font", u"CaptionFirst", u"CaptionFind",
                                 u"CaptionUser9", u"HintFirst", u"HintUser9", u"AllwaysEnabledUser1",
                                 u"AllwaysEnabledUser9", u"DragCursor", u"DragMode", u"OnDragDrop", u"OnDragOver",
                                 u"OnEndDrag", u"OnStartDrag", u"Ctl3D", u"ParentCtl3D", u"ParentShowHint",
                                 u"PopupMenu", u"ShowHint", u"TabOrder", u"Visible", u"BeforeAction", u"OnDblClick",
                                 u"OnEnter", u"OnExit", u"OnResize", u"ParentFont"})
        EXPECT_NE(GetPropInfo(cls, name), nullptr) << ToUtf8(name);
    // the drag's two properties are stored only when they differ from the control's defaults
    PPropInfo dragMode = GetPropInfo(cls, u"DragMode");
    EXPECT_EQ(GetEnumProp(Nav, dragMode), u"dmManual");
    EXPECT_TRUE(IsDefaultPropValue(Nav, dragMode));
    SetEnumProp(Nav, dragMode, u"dmAutomatic");
    EXPECT_EQ(Nav->DragMode(), dmAutomatic);
    Nav->SetDragMode(dmManual);
    PPropInfo dragCursor = GetPropInfo(cls, u"DragCursor");
    EXPECT_EQ(GetOrdProp(Nav, dragCursor), crDrag);
    EXPECT_TRUE(IsDefaultPropValue(Nav, dragCursor));
    SetOrdProp(Nav, dragCursor, crHandPoint);
    EXPECT_EQ(Nav->DragCursor(), crHandPoint);
    EXPECT_FALSE(IsDefaultPropValue(Nav, dragCursor));
    struct Case { const char16_t* Prop; TQxNavigateBtn Button; bool Hint; };
    const Case cases[] = {{u"CaptionFirst", qxnbFirst, false}, {u"CaptionInsert", qxnbInsert, false},
                          {u"CaptionUp", qxnbUp, false},       {u"CaptionFind", qxnbFind, false},
                          {u"CaptionUser3", qxnbUser3, false}, {u"HintDelete", qxnbDelete, true},
                          {u"HintDown", qxnbDown, true},       {u"HintUser9", qxnbUser9, true}};
    for (const Case& c : cases) {
        PPropInfo prop = GetPropInfo(cls, c.Prop);
        ASSERT_NE(prop, nullptr) << ToUtf8(c.Prop);
        const String defaultText = c.Hint ? TQxDBNavigator::DefaultHint(c.Button) : TQxDBNavigator::DefaultCaption(c.Button);
        EXPECT_EQ(GetStrProp(Nav, prop), c.Hint ? Nav->Hint(c.Button) : Nav->Caption(c.Button)) << ToUtf8(c.Prop);
        EXPECT_FALSE(IsStoredProp(Nav, prop)) << ToUtf8(c.Prop);
        SetStrProp(Nav, prop, u"Iný text");
        EXPECT_EQ(c.Hint ? Nav->Hint(c.Button) : Nav->Caption(c.Button), u"Iný text") << ToUtf8(c.Prop);
        EXPECT_TRUE(IsStoredProp(Nav, prop)) << ToUtf8(c.Prop);
        SetStrProp(Nav, prop, defaultText);
        EXPECT_FALSE(IsStoredProp(Nav, prop)) << ToUtf8(c.Prop);
    }
    PPropInfo confirm = GetPropInfo(cls, u"ConfirmText");
    EXPECT_FALSE(IsStoredProp(Nav, confirm));
    SetStrProp(Nav, confirm, u"Naozaj?");
    EXPECT_TRUE(IsStoredProp(Nav, confirm));
    SetOrdProp(Nav, GetPropInfo(cls, u"AllwaysEnabledUser4"), 1);
    EXPECT_TRUE(Nav->AllwaysEnabledUser(4));
    EXPECT_FALSE(Nav->AllwaysEnabledUser(3));
}

TEST_F(DBNavigator, ItsEventsArePublishedAndSetByName) {
    std::vector<String> names;
    for (PPropInfo p : GetPropList(&TQxDBNavigator::StaticClassInfo()))
        if (p->PropType->Kind == tkMethod) names.push_back(p->Name);
    for (const char16_t* name :
         {u"OnClick", u"OnBeforeClick", u"OnChangeEnabled", u"BeforeAction", u"OnMoveUp", u"OnMoveDown"})
        EXPECT_NE(std::find(names.begin(), names.end(), String(name)), names.end()) << ToUtf8(name);
    // a handler given through the table runs; one of another signature is refused
    TNavEvents events;
    TQxDBNavigator* source = Nav;
    source->OnClick = EQxNavClick(&events, &TNavEvents::Click);
    const TMethod click = GetMethodProp(source, GetPropInfo(source, u"OnClick"));
    source->OnClick = nullptr;
    EXPECT_EQ(GetMethodProp(source, GetPropInfo(source, u"OnClick")).Code, nullptr);
    SetMethodProp(source, GetPropInfo(source, u"OnBeforeClick"), click);
    Nav->BtnClick(qxnbUser3);
    EXPECT_EQ(events.Seen, std::vector<String>{u"click"});
    EXPECT_THROW(SetMethodProp(source, GetPropInfo(source, u"BeforeAction"), click), EPropertyConvertError);
    Nav->OnBeforeClick = nullptr;
}

TEST_F(DBNavigator, AFormSettingItsParentFollowingPropertiesReadsBackAndWritesThemAgain) {
    RegisterClass<TQxDBNavigator>();
    auto text = std::make_unique<TMemoryStream>();
    ObjectTextToBinary(u"object Form1: TForm\n  object Nav1: TQxDBNavigator\n    Ctl3D = False\n"
                       u"    DragCursor = crHandPoint\n    ParentShowHint = False\n  end\nend\n",
                       text.get());
    for (int pass = 0; pass < 2; ++pass) {
        TForm form;
        text->SetPosition(0);
        ReadComponentFromStream(text.get(), &form);
        auto* nav = dynamic_cast<TQxDBNavigator*>(form.FindComponent(u"Nav1"));
        ASSERT_NE(nav, nullptr);
        EXPECT_FALSE(nav->Ctl3D()) << pass;
        EXPECT_FALSE(nav->ParentCtl3D()) << pass;
        EXPECT_FALSE(nav->ParentShowHint()) << pass;
        EXPECT_EQ(nav->DragCursor(), crHandPoint) << pass;
        // the second pass reads what the first one wrote
        auto written = std::make_unique<TMemoryStream>();
        WriteComponentToStream(written.get(), &form);
        text = std::move(written);
    }
}

TEST_F(DBNavigator, AButtonFreedFromOutsideLeavesTheLayoutAlone) {
    const Integer left = Nav->GetButton(qxnbAppend)->Left();
    delete Nav->GetButton(qxnbDelete);
    EXPECT_EQ(Nav->GetButton(qxnbDelete), nullptr);
    Nav->SetWidth(300);
    Nav->SetBtnMoveWidth(30);
    EXPECT_EQ(Nav->GetButton(qxnbAppend)->Left(), left);
}

TEST_F(DBNavigator, AButtonFreedFromOutsideIsLeftOutOfTheEnablingAndTheKeys) {
    // the form's code frees a button it does not want: the navigator goes on with the others
    Nav->SetDataSource(&Source);
    delete Nav->GetButton(qxnbDelete);
    delete Nav->GetButton(qxnbFirst);
    Data.Next();
    EXPECT_TRUE(On(qxnbPrior));
    Nav->SetReadOnly(true);
    EXPECT_FALSE(On(qxnbInsert));
    Nav->SetReadOnly(false);
    Nav->SetEnabled(false);
    Nav->SetEnabled(true);
    Nav->SetAllwaysEnabledUser(1, true);
    Nav->ActiveChanged();
    EXPECT_TRUE(On(qxnbUser1));
    // the focus walks over the gaps; a Space on a freed button does nothing
    Word key = VK_SPACE;
    Nav->KeyDown(key, TShiftState());
    EXPECT_EQ(Data.RecNo(), 2);
    key = VK_RIGHT;
    for (Integer i = 0; i < 20; ++i) Nav->KeyDown(key, TShiftState());
    EXPECT_EQ(Nav->FocusedButton(), qxnbUser9);
    key = VK_LEFT;
    for (Integer i = 0; i < 20; ++i) Nav->KeyDown(key, TShiftState());
    EXPECT_EQ(Nav->FocusedButton(), qxnbFirst);
}

TEST_F(DBNavigator, HugeMoveButtonWidthsLayOutWithoutOverflow) {
    // a width read from a form file may be anything: the running sums must not wrap
    Nav->SetDataSource(&Source);
    const Integer widths[] = {INT_MAX, INT_MAX - 30, INT_MAX / 2, cMaxControlExtent};
    for (const TAlign align : {alNone, alLeft}) {
        for (const Integer width : widths) {
            Nav->SetAlign(align);
            Nav->SetBounds(8, 8, 560, 25);
            Nav->SetBtnMoveWidth(width);
            const Integer prior = Nav->GetButton(qxnbPrior)->Left();
            EXPECT_GE(Nav->GetButton(qxnbNext)->Left(), prior) << width;
            EXPECT_GE(Nav->GetButton(qxnbInsert)->Left(), Nav->GetButton(qxnbNext)->Left()) << width;
            if (align == alLeft) {
                EXPECT_EQ(Nav->Width(), cMaxControlExtent) << width;
            } else {
                // nothing fits after the move buttons: every text button went into the menu
                EXPECT_EQ(Nav->Width(), 560) << width;
                EXPECT_EQ(Nav->DropDownMenu()->Items()->Count(), 3) << width;
            }
        }
    }
    Nav->SetAlign(alNone);
    Nav->SetBtnMoveWidth(24);
    Nav->SetBounds(8, 8, 560, 25);
    EXPECT_EQ(Nav->GetButton(qxnbNext)->Left(), 24);
    EXPECT_FALSE(Nav->DropDownButton()->Visible());
}

// The navigator's BeforeAction frees the data source the navigator reads (not the navigator's own family), or
// the dataset behind it: the click has nothing left to move.
TEST_F(DBNavigator, ABeforeActionThatFreesTheDataSourceOrTheDatasetIsLeftAlone) {
    struct TFreeing : TObject {
        TComponent* Victim = nullptr;
        void Allow(TObject*, TQxNavigateBtn, bool&) { delete std::exchange(Victim, nullptr); }
    };
    for (const bool freeDataSet : {false, true}) {
        SCOPED_TRACE(freeDataSet ? "the dataset" : "the data source");
        auto* data = new TRowsDataSet();
        data->FieldDefs()->Add(u"ID", ftString, 10);
        data->Open();
        for (Integer i = 1; i <= 3; ++i) data->AppendRecord({Format(u"%d", {i})});
        data->First();
        auto* source = new TDataSource();
        source->SetDataSet(data);
        Nav->SetDataSource(source);
        TFreeing h;
        h.Victim = freeDataSet ? static_cast<TComponent*>(data) : source;
        Nav->BeforeAction = EQxNavClickAllow(&h, &TFreeing::Allow);
        Nav->BtnClick(qxnbNext);
        EXPECT_EQ(h.Victim, nullptr);
        Nav->BeforeAction = {};
        Nav->SetDataSource(nullptr);
        if (freeDataSet) delete source;
        else delete data;
    }
}

// The same move of several selected rows where the module freed by the scroll handler holds the grid too: the last
// firing is the return to the row the move began on; the navigator asks the grid for nothing afterwards.
TEST_F(DBNavigator, AMoveWhoseScrollHandlerFreesTheDatasetWithItsGridLeavesBothAlone) {
    Integer firings = 0;
    for (Integer at = 0; at == 0 || at <= firings; ++at) {
        SCOPED_TRACE("firing " + std::to_string(at));
        auto* module = new TComponent(nullptr);
        TRowsDataSet* data = FiveRowsOn(module);
        auto* grid = new TGridDouble;
        module->InsertComponent(grid);
        TDataSource source;
        source.SetDataSet(data);
        Nav->SetDataSource(&source);
        Nav->SetQxMultiGrid(grid);
        grid->Selected = {u"3", u"4"};
        TLater later(module, at, data);
        Nav->BtnClick(qxnbDown);
        if (at == 0) {
            firings = later.Calls;
            ASSERT_GT(firings, 0);
            Nav->SetQxMultiGrid(nullptr);
            delete module;
        } else {
            ASSERT_EQ(later.Module, nullptr) << "the handler ran";
            EXPECT_EQ(source.DataSet(), nullptr);
        }
        Nav->SetQxMultiGrid(nullptr);
        Nav->SetDataSource(nullptr);
    }
}
