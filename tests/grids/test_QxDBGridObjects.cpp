// The data grid over a business-object dataset of accounts stored in SQLite: title clicks sorting by business
// keys with their markers, and a computed column whose results are cached per object and version.
#include <gtest/gtest.h>

#include "grids/AccountsForGrids.h"
#include "grids/GridTestStyles.h"
#include "grids/uQxDBGridTitleMenu.h"
#include "platform/vcl/Forms.h"
#include "system/uAppContext.h"

namespace {

struct Spaces : TObject {
    IPtr<IQxObjectSpace> Space;
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
};

class GridOnObjects : public ::testing::Test {
protected:
    void SetUp() override {
        CreateTopAppContext();
        InstallGridStyles();
        accounts = MakeAccountsForGrids();
        Events.Space = accounts->Space();
        source.SetDataSet(accounts->DataSet());
        form = new TForm();
        form->SetBounds(0, 0, 520, 240);
        form->Show();
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 500, 220);
        grid->OnGetObjectSpace = TQxOnGetObjectSpaceEvent(&Events, &Spaces::GetSpace);
        grid->SetDataSource(&source);
        grid->SetTitleButtons(true);
        for (const Char* f : {u"NAME", u"IBAN", u"CODE"}) {
            auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
            c->SetFieldName(f);
            c->ApplyWidth(120);
        }
    }
    void TearDown() override {
        delete form;
        source.SetDataSet(nullptr);
        accounts.reset();
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    void Click(Integer ACol) {
        const TRect r = grid->CellRect(ACol + 1, 0);
        const LPARAM at = LPARAM(((r.Top + 5) << 16) | (r.Left + 5));
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
        SendMessage(grid->Handle(), WM_LBUTTONUP, 0, at);
    }
    TSortMarker Marker(Integer ACol) {
        TSortMarker m = smNA;
        TColor back = 0;
        grid->GetBtnParams(grid->Columns()->Items(ACol), grid->Font(), back, m, false);
        return m;
    }
    String First() {
        DS().First();
        return DS().FieldByName(u"NAME")->AsString();
    }
    TQxCustomObjectDataSet& DS() { return *accounts->DataSet(); }

    std::unique_ptr<TAccountsForGrids> accounts;
    Spaces Events;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;
};

}  // namespace

TEST_F(GridOnObjects, TitleClicksSortByBusinessKeysWithMarkers) {
    Click(0);
    EXPECT_EQ(First(), u"Účet 1");
    EXPECT_EQ(Marker(0), smUp);
    EXPECT_EQ(Marker(1), smNone);
    Click(0);
    EXPECT_EQ(First(), u"Účet 3");
    EXPECT_EQ(Marker(0), smDown);
    Click(1);
    EXPECT_EQ(Marker(0), smNone);
    EXPECT_EQ(Marker(1), smUp);
    // An internal key is not offered: no button, no marker, no sort.
    bool enabled = true;
    EXPECT_FALSE(grid->CheckTitleButton(2, enabled));
    EXPECT_EQ(Marker(2), smNA);
    // Reopened, the dataset names its sort by the key; the key's expression still finds the column.
    DS().Close();
    DS().Open();
    EXPECT_TRUE(grid->SortFieldMatch(u"Iban", u"IBAN"));
}

TEST_F(GridOnObjects, ComputedResultsAreCachedPerObjectAndVersion) {
    auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
    TQxColExtender* e = c->ColExtender();
    e->SetActive(true);
    e->Settings().ColumnType = udtCounted;
    e->SetExpression(u"NAME");
    DS().First();
    const String evaluated = e->GetDisplayValueAsString(nullptr);
    ASSERT_NE(e->Cache(), nullptr);
    IPtr<IQxBusinessObject> o = DS().CurrentObject();
    ASSERT_TRUE(e->Cache()->GetIsValid(o->GetOID(), o->GetVersion(), 0));
    // Served from the cache while valid: a planted value shows.
    TQxEvalDisplayResult planted;
    planted.Data = u"z cache";
    auto plant = [&] { e->Cache()->ChangeValueResult(o->GetOID(), o->GetVersion(), 0, planted); };
    plant();
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), u"z cache");
    // The row's entries made stale: evaluated afresh.
    grid->Columns()->ClearCacheOnCurrentRow();
    EXPECT_FALSE(e->Cache()->GetIsValid(o->GetOID(), o->GetVersion(), 0));
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), evaluated);
    // Another object's entry stays while the current one is edited and posted (a new version misses).
    plant();
    DS().Next();
    e->GetDisplayValueAsString(nullptr);
    IPtr<IQxBusinessObject> o2 = DS().CurrentObject();
    EXPECT_TRUE(e->Cache()->GetIsValid(o2->GetOID(), o2->GetVersion(), 0));
    const Integer before = o2->GetVersion();
    DS().Edit();
    DS().FieldByName(u"IBAN")->SetAsString(u"SK00");
    DS().Post();
    EXPECT_TRUE(e->Cache()->GetIsValid(o->GetOID(), o->GetVersion(), 0));
    IPtr<IQxBusinessObject> posted = DS().CurrentObject();
    EXPECT_NE(posted->GetVersion(), before);
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), evaluated);
    DS().First();
    EXPECT_EQ(e->GetDisplayValueAsString(nullptr), u"z cache");
}
