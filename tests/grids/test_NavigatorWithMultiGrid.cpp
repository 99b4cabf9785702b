// The record navigator linked to a real multi grid: a delete is the grid's to decide, Find opens the grid's
// dialog, and the grid's marked rows move up and down together.
#include <gtest/gtest.h>

#include "MultiGridGridFixture.h"
#include "NavigatorServices.h"
#include "composite/uQxDBNavigator.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/uDataset.h"
#include "datasets/uQALMemoryData.h"
#include "persist/uParamsStream.h"
#include "system/uLogs.h"

namespace {

// A data dataset whose rows move by one, as the navigator's Up and Down ask.
class TMovableItems : public TTestDataDataSet, public IQxMoveRecord {
public:
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TTestDataDataSet::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    void MoveRecordUp() override { MoveBy(-1); }
    void MoveRecordDown() override { MoveBy(1); }
    String Ids() {
        String out;
        for (Integer i = 0; i < Collection()->GetCount(); ++i) out += Item(i)->GetID() + u";";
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

class NavigatorWithMultiGrid : public multigrid_test::MultiGrid {
protected:
    void SetUp() override {
        InitializeuParamsStream();
        InitializeLogs();
        InitializeuDataset();
        InitializeQCLDialogs();
        MultiGrid::SetUp();
        SetInteractionScript(&fScript);
        fDialogs = TNavigatorFindDialogs::Install();
        nav = new TQxDBNavigator(form);
        nav->SetParent(form);
        nav->SetDataSource(&source);
        nav->SetQxMultiGrid(grid);
    }
    void TearDown() override {
        delete nav;
        fDialogs = nullptr;
        SetInteractionScript(nullptr);
        MultiGrid::TearDown();
        FinalizeQCLDialogs();
        FinalizeuDataset();
        FinalizeLogs();
    }
    TInteractionScript fScript;
    IPtr<TNavigatorFindDialogs> fDialogs;
    TQxDBNavigator* nav = nullptr;
};

} // namespace

TEST_F(NavigatorWithMultiGrid, DeleteIsTheReadOnlyGridsAndFindOpensItsDialog) {
    grid->SetReadOnly(true);
    const Integer count = ds->RecordCount();
    fScript.Answer(1); // would confirm a delete, were one asked
    nav->BtnClick(qxnbDelete);
    EXPECT_EQ(ds->RecordCount(), count);
    EXPECT_TRUE(fScript.Questions().empty());
    nav->BtnClick(qxnbFind);
    EXPECT_EQ(fDialogs->Asked, std::vector<TObject*>{grid});
}

// The post of a pending edit before the find dialog whose AfterPost frees the grid's form (a handler that closes
// it) shows no dialog for the freed grid.
TEST_F(NavigatorWithMultiGrid, APostBeforeTheFindThatFreesTheGridsFormShowsNoDialog) {
    struct TFreer {
        TForm** Form;
        void On(TDataSet*) {
            delete *Form;
            *Form = nullptr;
        }
    } freer{&form};
    ds->Edit();
    ds->FieldByName(u"Name")->SetAsString(u"Changed");
    ds->AfterPost = TDataSetNotifyEvent(&freer, &TFreer::On);
    grid->FindValueInGrid();
    ds->AfterPost = TDataSetNotifyEvent();
    EXPECT_EQ(form, nullptr);
    EXPECT_TRUE(fDialogs->Asked.empty());
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Changed");
    // the navigator and the grid went with the form
    nav = nullptr;
    grid = nullptr;
}

// The marked rows move together and stay marked; the current record stays where it was.
TEST_F(NavigatorWithMultiGrid, TheMarkedRowsMoveTogether) {
    TMovableItems items;
    // identifiers as the framework writes them: ten digits
    for (Integer i = 1; i <= 5; ++i) items.Add(u"k" + IntToStr(i), u"000000000" + IntToStr(i), u"Row" + IntToStr(i), i);
    items.Open();
    TDataSource itemSource;
    itemSource.SetDataSet(&items);
    grid->SetDataSource(&itemSource);
    nav->SetDataSource(&itemSource);
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    ASSERT_TRUE(items.SeekID(u"0000000002"));
    ASSERT_EQ(grid->SelectRows(u"0000000003;0000000004"), 2);
    nav->BtnClick(qxnbDown);
    EXPECT_EQ(items.Ids(), u"0000000001;0000000002;0000000005;0000000003;0000000004;");
    EXPECT_EQ(items.FieldByName(u"Name")->AsString(), u"Row2");
    TStringList marked;
    grid->FillStringsFromSelectedRows(&marked);
    marked.Sort();
    ASSERT_EQ(marked.Count(), 2);
    EXPECT_EQ(marked.Strings(0) + u";" + marked.Strings(1), u"0000000003;0000000004");
    nav->BtnClick(qxnbUp);
    nav->BtnClick(qxnbUp);
    EXPECT_EQ(items.Ids(), u"0000000001;0000000003;0000000004;0000000002;0000000005;");
    nav->SetDataSource(nullptr);
    grid->SetDataSource(nullptr);
    items.Close();
}

// Without marked rows Up and Down move the current record alone and mark nothing, whether the grid marks
// several rows or not: the grid answers the current row for an empty selection, which is no selection.
TEST_F(NavigatorWithMultiGrid, WithoutMarkedRowsOnlyTheCurrentRowMovesAndNothingIsMarked) {
    for (const bool multiSelect : {false, true}) {
        SCOPED_TRACE(multiSelect ? "goMultiSelect" : "single select");
        TMovableItems items;
        for (Integer i = 1; i <= 4; ++i) items.Add(u"k" + IntToStr(i), u"000000000" + IntToStr(i), u"Row" + IntToStr(i), i);
        items.Open();
        TDataSource itemSource;
        itemSource.SetDataSet(&items);
        grid->SetDataSource(&itemSource);
        nav->SetDataSource(&itemSource);
        auto o = grid->Options();
        if (multiSelect) o.Include(TQxMultiGrid::goMultiSelect); else o.Exclude(TQxMultiGrid::goMultiSelect);
        grid->SetOptions(o);
        ASSERT_TRUE(items.SeekID(u"0000000002"));
        nav->BtnClick(qxnbDown);
        EXPECT_EQ(items.Ids(), u"0000000001;0000000003;0000000002;0000000004;");
        EXPECT_EQ(grid->SelectedRowCount(), 0);
        nav->BtnClick(qxnbUp);
        EXPECT_EQ(items.Ids(), u"0000000001;0000000002;0000000003;0000000004;");
        EXPECT_EQ(grid->SelectedRowCount(), 0);
        EXPECT_EQ(items.FieldByName(u"Name")->AsString(), u"Row2");
        nav->SetDataSource(nullptr);
        grid->SetDataSource(nullptr);
        items.Close();
    }
}
