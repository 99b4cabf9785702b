// The multi-grid over a business-object dataset of accounts stored in SQLite through the backend's host
// session: rows in two layouts of two lines, marked rows, an edit written back into the object, and a picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "../datasets/AccountObjects.h"
#include "backend/Backend.Db.h"
#include "backend/Backend.Repos.h"
#include "backend/Backend.Svc.h"
#include "backend/Backend.Types.h"
#include "backend/uPersistDescriptors.h"
#include "datasets/uDataset.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLEncodings.h"
#include "system/QALPcre.h"
#include "system/uLogs.h"
#include "MultiGridGridFixture.h"
#include "datasets/uMonikerDataSet.h"
#include "runtime/iQRLGuids.h"

using namespace account_test;

namespace {

struct TAccountGridEvents : TObject {
    IPtr<IQxObjectSpace> Space;
    void GetSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) { ASpace = Space; }
    // Accounts with an even balance are shown in the second layout.
    void ChooseLayout(TObject* Sender, Integer& ALayout) {
        TDataSet* ds = static_cast<TQxMultiGrid*>(Sender)->DataLink()->DataSet();
        ALayout = ds->FieldByName(u"BALANCE")->AsString().back() % 2 == 0 ? 1 : 0;
    }
};

class MultiGridObjects : public multigrid_test::MultiGrid {
protected:
    // The units the business-object datasets and the host session stand on, for this test alone.
    static void SetUpTestSuite() {
        InitializeQRLEncodings();
        InitializeuParamsStream();
        InitializeLogs();
        InitializePCRE();
        InitializeuDataset();
        InitializeBackendTypes();
        InitializeBackendSvc();
        InitializeBackendRepos();
        InitializeBackendDb();
        InitializeuPersistDescriptors();
    }
    static void TearDownTestSuite() {
        FinalizeBackendSvc();
        FinalizeuDataset();
        FinalizeLogs();
    }
    void SetUp() override {
        MultiGrid::SetUp();
        CreateAccounts(H, 12);
        Events.Space = IPtr<IQxObjectSpace>(Space.get());
        DS.SetOnGetObjectSpace(TQxOnGetObjectSpaceEvent(&Events, &TAccountGridEvents::GetSpace));
        DS.SetBusinessObjectCLSID(QRLGuid::Pack(CAccount));
        for (Integer i = 1; i <= 12; ++i)
            DS.AddMoniker(Space->GetBusinessMoniker(CAccount, Format(u"%.10d", {i}), false));
        DS.Open();
        objects.SetDataSet(&DS);
        grid->SetDataSource(&objects);
        grid->BeginLayout();
        for (auto [field, layout, line, order, width] :
             {std::tuple{u"NAME", 0, 0, 0, 160}, {u"IBAN", 0, 1, 0, 90}, {u"BALANCE", 0, 1, 1, 60},
              {u"NAME", 1, 0, 0, 120}, {u"BALANCE", 1, 0, 1, 80}, {u"IBAN", 1, 1, 0, 120}}) {
            auto* c = new TQxMultiGridColumn(grid);
            c->SetName(String(u"c") + field + IntToStr(layout));
            c->SetFieldName(field);
            c->SetCaption(field);
            c->SetLayout(layout);
            c->SetLine(line);
            c->SetOrder(order);
            c->SetWidth(width);
            grid->AddColumn(c);
        }
        grid->EndLayout();
        grid->OnLayoutIndexNeeded = TQxGetLayoutIndexEvent(&Events, &TAccountGridEvents::ChooseLayout);
        grid->RepaintGrid();
    }
    void TearDown() override {
        grid->SetDataSource(nullptr);
        grid->OnLayoutIndexNeeded = TQxGetLayoutIndexEvent();
        DS.Close();
        MultiGrid::TearDown();
    }
    String Stored(const String& AID) {
        auto v = Column0(H, Format(u"SELECT NAME FROM ACCOUNTS WHERE ID = '%s'", {AID}));
        return v.empty() ? u"<none>" : v[0];
    }

    Host H;
    IPtr<TAccountSpace> Space{new TAccountSpace(H)};
    TAccountGridEvents Events;
    TQxObjectDataSet DS;
    TDataSource objects;
};

} // namespace

TEST_F(MultiGridObjects, RowsTakeTheirLayoutAndTheRowHeightFitsTwoLines) {
    EXPECT_EQ(grid->LayoutCount(), 2);
    EXPECT_EQ(grid->RowCount(), 300 / 46 - 1) << "rows of 45 pixels and a line, under the header";
    EXPECT_EQ(grid->DataRowCount(), grid->RowCount());
    EXPECT_EQ(grid->ActiveRows()->GetRows(0)->Layout(), 0);
    EXPECT_EQ(grid->ActiveRows()->GetRows(1)->Layout(), 1);
    // Two lines of 22 pixels and the line between them.
    EXPECT_EQ(grid->RowHeight(), 45);
    TQxMultiGridCustomColumn* iban = grid->Layouts(0)->GetItem(1);
    EXPECT_EQ(iban->FieldName(), u"IBAN");
    EXPECT_EQ(iban->Top(), 23);
    EXPECT_EQ(grid->DataLink()->ActiveRecord(), 0) << "asking for layouts leaves the link in place";
}

TEST_F(MultiGridObjects, MarkedObjectsAreKeptByTheirDataBookmarks) {
    auto* list = grid->SelectedRows();
    for (const char16_t* id : {u"0000000004", u"0000000002", u"0000000009"}) {
        ASSERT_TRUE(DS.SeekID(id));
        list->SetCurrentRowSelected(true);
    }
    EXPECT_EQ(list->Count(), 3);
    ASSERT_TRUE(DS.SeekID(u"0000000002"));
    EXPECT_TRUE(list->CurrentRowSelected());
    for (Integer i = 1; i < list->Count(); ++i)
        EXPECT_LT(DS.CompareBookmarks(list->GetItem(i - 1), list->GetItem(i)), 0);
    DS.First();
    EXPECT_TRUE(grid->IsRowSelected(1));
    EXPECT_FALSE(grid->IsRowSelected(2));
    EXPECT_TRUE(grid->IsRowSelected(3));
}

TEST_F(MultiGridObjects, AnEditTypedIntoTheGridIsWrittenIntoTheObjectAndStored) {
    grid->SetEditMode(true);
    grid->SetFirstColumn();
    TQxMultiGridCustomColumn* name = grid->SelectedColumn();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->FieldName(), u"NAME");
    grid->SetEditText(name, u"Bežný účet");
    ASSERT_TRUE(grid->CanEditModify());
    DS.Post();
    EXPECT_EQ(Stored(u"0000000001"), u"Bežný účet");
}

TEST_F(MultiGridObjects, PictureOfTwoLayoutsWithMarkedRows) {
    auto* list = grid->SelectedRows();
    auto o = grid->Options();
    o.Include(TQxMultiGrid::goMultiSelect);
    grid->SetOptions(o);
    for (const char16_t* id : {u"0000000002", u"0000000003"}) {
        ASSERT_TRUE(DS.SeekID(id));
        list->SetCurrentRowSelected(true);
    }
    DS.First();
    auto picture = Picture();
    // The marked rows are filled with the marked colour, the others with the window's.
    const TRect marked = grid->GetCellsRect(grid->DisplayRow(1));
    EXPECT_EQ(picture->Canvas()->Pixel(marked.Right - 2, marked.Top + 2), ColorToRGB(clInactiveCaption));
    const TRect plain = grid->GetCellsRect(grid->DisplayRow(3));
    EXPECT_EQ(picture->Canvas()->Pixel(plain.Right - 2, plain.Top + 2), ColorToRGB(clWindow));
    if (const char* dir = std::getenv("KB_GRID_PICTURES"))
        picture->SaveToPNGFile(String(dir, dir + std::strlen(dir)) + u"/multigrid_layouts.png");
}
