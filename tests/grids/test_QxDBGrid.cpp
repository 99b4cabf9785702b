// The framework's data grid over a memory dataset of a few thousand rows and over a data dataset: structure
// and columns, composite and image cells, sort markers, record-state colours and the information line, marking
// in bulk and by keys and mouse on both the sequenced and the not-sequenced path, and a picture of it all.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_set>
#include <thread>
#include <utility>

#include "FreeingAtFiring.h"
#include "TestTempFolder.h"
#include "backend/iTCPComm.h"
#include "controls/uQCLLabel.h"
#include "controls/uQxWaitWin.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/RxMemDS.h"
#include "db/LaterCloser.h"
#include "grids/GridTestStyles.h"
#include "grids/uQxDBGrid.h"
#include "grids/uQxDBGridTitleMenu.h"
#include "grids/uQxInfoGridPanel.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uQRLStringList.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Hints.h"
#include "platform/vcl/ImgList.h"
#include "datasets/uDataset.h"
#include "persist/uParamsStream.h"
#include "system/uLogs.h"
#include "RecordingWaitBoard.h"

namespace {

constexpr TShiftState kShift = 1 << ssShift, kCtrl = 1 << ssCtrl, kAlt = 1 << ssAlt;


struct Counter : TObject {
    Integer Fired = 0;
    Integer LastCount = -1;
    void Changed(TObject*, TStrings* AList) { ++Fired, LastCount = AList->Count(); }
    void BtnParams(TObject*, TField* AField, TFont*, TColor&, TSortMarker& AMarker, bool) {
        if (AField && AField->FieldName() == u"Name") AMarker = smUp;
        else if (AField && AField->FieldName() == u"ID") AMarker = smNone;
    }
};

struct QxGrid : ::testing::Test {
    static constexpr Integer kRows = 3000;
    TGridStyleManager* styles = nullptr;
    std::unique_ptr<TRxMemoryData> ds;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;
    std::vector<String> captions;

    void SetUp() override {
        CreateTopAppContext();
        styles = InstallGridStyles();
        styles->Colors[u"zcl_GridLineColor"] = 0x808080;
        SetWaitWinBoard(IPtr<IQxWaitWinBoard>(QxNew<TRecordingBoard>(&captions)));
        MakeData();
        MakeForm();
    }
    void MakeData() {
        ds = std::make_unique<TRxMemoryData>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->FieldDefs()->Add(u"Amount", ftFloat);
        ds->FieldDefs()->Add(u"Unit", ftString, 4);
        ds->FieldDefs()->Add(u"Img", ftInteger);
        ds->Open();
        ds->DisableControls();
        for (Integer i = 1; i <= kRows; ++i)
            ds->AppendRecord({i, String(u"Name") + IntToStr(i), i * 1.5, String(i % 2 ? u"kg" : u"ks"), i % 4});
        ds->First();
        ds->EnableControls();
        source.SetDataSet(ds.get());
    }
    void MakeForm() {
        form = new TForm();
        form->SetBounds(0, 0, 520, 360);
        form->Show();
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 500, 300);
        grid->SetDataSource(&source);
    }
    void TearDown() override {
        SetKeyboardShiftState(0);
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        SetWaitWinBoard(nullptr);
        SetStyleContext(nullptr);
        DisposeTopAppContext();
    }
    Integer Id() { return ds->FieldByName(u"ID")->AsInteger(); }
    void GoTo(Integer id) { ds->Locate(u"ID", Variant(id), 0); }
    void Key(Word key, TShiftState shift = 0) {
        SetKeyboardShiftState(shift);
        grid->Perform(WM_KEYDOWN, key, 0);
        SetKeyboardShiftState(0);
    }
    // The IDs of the marked rows, in dataset order.
    std::vector<Integer> Marked() {
        std::vector<Integer> ids;
        const TBytes keep = ds->Bookmark();
        ds->DisableControls();
        for (ds->First(); !ds->Eof(); ds->Next())
            if (grid->SelectedRows()->Contains(ds->Bookmark())) ids.push_back(Id());
        ds->GotoBookmark(keep);
        ds->EnableControls();
        return ids;
    }
    TQxColumn* AddColumn(const String& AField, Integer AWidth = 90) {
        auto* c = static_cast<TQxColumn*>(grid->Columns()->Add());
        c->SetFieldName(AField);
        c->ApplyWidth(AWidth);
        return c;
    }
    std::unique_ptr<TBitmap> Paint() {
        auto b = std::make_unique<TBitmap>(grid->Width(), grid->Height());
        grid->PaintTo(b->Canvas(), 0, 0);
        return b;
    }
};

}  // namespace

// ---- structure and columns --------------------------------------------------------------------------------------------
TEST_F(QxGrid, IsCreatedByNameWithItsOwnColumnsCellAndDefaults) {
    InitializeQxDBGrid();
    TClass cls = GetClass(u"TQxDBGrid");
    ASSERT_NE(cls, nullptr);
    std::unique_ptr<TComponent> made(CreateComponent(cls, nullptr));
    auto* byName = dynamic_cast<TQxDBGrid*>(made.get());
    ASSERT_NE(byName, nullptr);
    EXPECT_NE(dynamic_cast<TQxDBGridColumns*>(byName->Columns()), nullptr);
    EXPECT_NE(dynamic_cast<TQxDBGrid::TQxCell*>(byName->Cell()), nullptr);
    EXPECT_TRUE(byName->QxOptions().Contains(qgoAllowDelete));
    EXPECT_TRUE(byName->ShowMemorySortingMenu());
    EXPECT_TRUE(byName->GetColumnsMgr()->IsDummy());
    made.reset();
    // The column set and the extender are known by name; only their grid and column make them.
    for (const char16_t* name : {u"TQxDBGridColumns", u"TQxColExtender"}) {
        TClass part = GetClass(name);
        ASSERT_NE(part, nullptr) << ToUtf8(name);
        try {
            CreateComponent(part, nullptr);
            ADD_FAILURE() << "made without its owner";
        } catch (const EClassNotFound& e) {
            EXPECT_EQ(e.Message(), String(u"Class ") + name + u" is made only by its owner");
        }
    }
    // The sort arrows follow a change of the system's colours.
    CFxUtilityImages::Images()->Clear();
    grid->Perform(CM_SYSCOLORCHANGE, 0, 0);
    EXPECT_GT(CFxUtilityImages::Images()->Count(), 0);
    FinalizeQxDBGrid();
    for (const char16_t* name : {u"TQxDBGrid", u"TQxDBGridColumns", u"TQxColExtender"})
        EXPECT_EQ(GetClass(name), nullptr);
    // A new column of the grid is a framework column with an inactive extender.
    TQxColumn* c = AddColumn(u"Name");
    EXPECT_FALSE(c->ColExtender()->Active());
    EXPECT_EQ(c->GetIdentificator(), u"Name");
    EXPECT_EQ(c->CookFieldName(), u"Name");
    EXPECT_TRUE(c->IsSystem());
}

TEST_F(QxGrid, ColumnsAreIdentifiedByExtenderFieldOrCaption) {
    struct Case { const char16_t* field; const char16_t* caption; bool active; const char16_t* want; } cases[] = {
        {u"Name", u"Meno", false, u"Name"},
        {u"", u"A=B", false, u"^A^B"},
        {u"", u"", false, u"^"},
        {u"Name", u"Meno", true, u"COLID"},
    };
    for (const Case& k : cases) {
        TQxColumn* c = AddColumn(k.field);
        c->Title()->SetCaption(k.caption);
        c->ColExtender()->Settings().ColumnID = u"COLID";
        c->ColExtender()->Settings().Expression = u"Amount*2";
        c->ColExtender()->SetActive(k.active);
        EXPECT_EQ(c->GetIdentificator(), k.want) << ToUtf8(k.caption);
        EXPECT_EQ(c->IsSystem(), !k.active);
    }
    // The first of two equal identificators wins; letter case counts.
    EXPECT_EQ(grid->Columns()->GetColumnByIdentificator(u"Name"), grid->Columns()->Items(0));
    EXPECT_EQ(grid->Columns()->GetColumnByIdentificator(u"name"), nullptr);
    // The manager reads a column through its interface by position.
    IPtr<IQxGridColumn> gc;
    void* p = nullptr;
    ASSERT_EQ(grid->Columns()->Items(3)->QueryInterface(IQxGridColumn::IID, &p), S_OK);
    auto* asColumn = static_cast<IQxGridColumn*>(p);
    EXPECT_EQ(asColumn->GetIdentificator(), u"COLID");
    EXPECT_TRUE(asColumn->GetActive());
    EXPECT_EQ(asColumn->GetExpression(), u"Amount*2");
    EXPECT_EQ(grid->Columns()->Items(3)->QueryInterface(IQxGrid::IID, &p), E_NOINTERFACE);
}

TEST_F(QxGrid, AssignCopiesTheExtenderOnlyFromAFrameworkColumn) {
    TQxColumn* a = AddColumn(u"Name");
    a->ColExtender()->Settings().Expression = u"X";
    a->ColExtender()->SetActive(true);
    TQxColumn* b = AddColumn(u"ID");
    TQxColExtender* own = b->ColExtender();
    b->Assign(a);
    EXPECT_EQ(a->FieldName(), u"");  // an active computed column is bound to no field
    EXPECT_EQ(b->FieldName(), u"");
    EXPECT_TRUE(b->ColExtender()->Active());
    EXPECT_EQ(b->ColExtender(), own);
    TColumn plain(nullptr);
    plain.SetFieldName(u"Amount");
    b->Assign(&plain);
    EXPECT_EQ(b->FieldName(), u"Amount");
    EXPECT_TRUE(b->ColExtender()->Active());
    b->SetColExtender(TQxColumn(nullptr).ColExtender());
    EXPECT_EQ(b->ColExtender(), own);
    EXPECT_FALSE(b->ColExtender()->Active());
}

TEST_F(QxGrid, ColumnsAreFoundHiddenAndDeletedByFieldName) {
    AddColumn(u"ID");
    AddColumn(u"Name");
    AddColumn(u"Amount");
    EXPECT_EQ(grid->GetColumnByFieldName(u"NAME"), grid->Columns()->Items(1));
    EXPECT_THROW(grid->GetColumnByFieldName(u"Missing"), EAssertionFailed);
    grid->HideColumnsByFieldNames({u"Amount"});
    EXPECT_FALSE(grid->Columns()->Items(2)->Visible());
    grid->DeleteColumnsByFieldNames({u"ID", u"Amount"});
    ASSERT_EQ(grid->Columns()->Count(), 1);
    // the last chosen column gone, the grid shows the dataset's fields again
    grid->DeleteColumnByFieldName(u"name");
    EXPECT_EQ(grid->Columns()->State(), csDefault);
    EXPECT_THROW(grid->EnableCheckColumnsDefinition(), EAssertionFailed);
    // The same grid ID with another name changes nothing.
    TQxGridIdentification id;
    id.GridID = StringToGUID(u"{11111111-2222-3333-4444-555555555555}");
    grid->SetGridIdentification(id);
    id.Name = u"Other";
    grid->SetGridIdentification(id);
    EXPECT_EQ(grid->GetGridIdentification().Name, u"");
    EXPECT_EQ(grid->GetGridID(), u"{11111111-2222-3333-4444-555555555555}");
    EXPECT_EQ(grid->GetGridIDPacked().size(), 26u);
}

TEST_F(QxGrid, ColumnsKeepHintAndExtenderSettingsThroughAStream) {
    TQxColumn* a = AddColumn(u"Name");
    a->SetHint(u"Meno osoby");
    TQxColExtenderSettings& set = a->ColExtender()->Settings();
    set.Active = true;
    set.ColumnID = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    set.ColumnType = udtExpression;
    set.DisplayType = uddtPercent;
    set.Expression = u"Amount * 2";
    set.CondForeColor = 0x123456;
    AddColumn(u"ID");
    TMemoryStream stream;
    grid->Columns()->SaveToStream(&stream);
    stream.SetPosition(0);
    TQxDBGrid other(form);
    other.Columns()->LoadFromStream(&stream);
    ASSERT_EQ(other.Columns()->Count(), 2);
    TQxColumn* b = other.Columns()->Items(0);
    EXPECT_EQ(b->Hint(), u"Meno osoby");
    EXPECT_EQ(b->GetIdentificator(), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    EXPECT_EQ(b->GetColumnType(), udtExpression);
    EXPECT_EQ(b->GetDisplayType(), uddtPercent);
    EXPECT_EQ(b->GetExpression(), u"Amount * 2");
    EXPECT_EQ(b->GetCondForeColor(), 0x123456);
    EXPECT_FALSE(other.Columns()->Items(1)->ColExtender()->Active());
}

TEST_F(QxGrid, ATitleClickMessageAndAMouseReleaseNameTheColumn) {
    AddColumn(u"ID");
    AddColumn(u"Name");
    struct Clicks : TObject {
        TColumn* Last = nullptr;
        void Clicked(TColumn* C) { Last = C; }
    } clicks;
    grid->OnTitleClick = TDBGridClickEvent(&clicks, &Clicks::Clicked);
    grid->Perform(TQxDBGrid::WM_COLUMNTITLECLICK, 1, 0);
    EXPECT_EQ(clicks.Last, grid->Columns()->Items(1));
    EXPECT_EQ(grid->CurrentGridCol(), grid->Columns()->Items(1));
    EXPECT_EQ(grid->PressedCol(), grid->Columns()->Items(1)) << "the base's pressed column follows the message";
    EXPECT_EQ(grid->PressedColIndex(), -1);
    grid->Perform(TQxDBGrid::WM_COLUMNTITLECLICK, 7, 0);  // no such column: nothing
    EXPECT_EQ(clicks.Last, grid->Columns()->Items(1));
    const TRect r = grid->CellRect(1, 3);
    const LPARAM at = LPARAM(((r.Top + 4) << 16) | (r.Left + 4));
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, 1, at);
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(grid->CurrentGridCol(), grid->Columns()->Items(0));
    EXPECT_TRUE(grid->SortFieldMatches(u"name", u"NAME"));
    EXPECT_FALSE(grid->SortFieldMatches(u"Name", u"Amount"));
}

// ---- painting ---------------------------------------------------------------------------------------------------------
TEST_F(QxGrid, ACompositeColumnShowsValueAndUnitAndAMissingFieldRaises) {
    AddColumn(u"ID", 60);
    AddColumn(u"$Amount$Unit", 140);
    EXPECT_EQ(grid->ColumnAlignment(1), taRightJustify);
    auto pic = Paint();
    // Ink in the cell's right part (the unit) and left of it (the value), none at the far left.
    const TRect r = grid->CellRect(2, 2);
    auto ink = [&](Integer x0, Integer x1) {
        Integer n = 0;
        const TColor bg = pic->Canvas()->Pixel(r.Left + 2, r.Top + 3);
        for (Integer y = r.Top + 2; y < r.Bottom - 2; ++y)
            for (Integer x = x0; x < x1; ++x) n += pic->Canvas()->Pixel(x, y) != bg;
        return n;
    };
    EXPECT_GT(ink(r.Right - 30, r.Right - 2), 0);
    EXPECT_GT(ink(r.Left + 40, r.Right - 30), 0);
    EXPECT_EQ(ink(r.Left + 2, r.Left + 30), 0);
    AddColumn(u"$Amount$Missing", 100);
    EXPECT_THROW(Paint(), Exception);
}

TEST_F(QxGrid, TheImageColumnDrawsTheNumberedImageAndCountsAsFixed) {
    AddColumn(u"Name");
    TImageList images;
    images.SetWidth(16);
    images.SetHeight(16);
    for (TColor color : {TColor(0x0000FF), TColor(0x00FF00)}) {
        TBitmap b(16, 16);
        b.Canvas()->Brush()->SetColor(color);
        b.Canvas()->FillRect(TRect(0, 0, 16, 16));
        images.Add(&b, nullptr);
    }
    const Integer before = grid->GetIndicatorOffset();
    grid->SetImages(&images);
    grid->SetImageFieldName(u"Img");
    ASSERT_NE(grid->ImageColumn(), nullptr);
    EXPECT_EQ(grid->GetIndicatorOffset(), before + 1);
    EXPECT_EQ(grid->Columns()->Items(0), grid->ImageColumn());
    // Rows 1..4 hold Img 1, 2, 3 and 0: the first image, the second, the last (capped), none.
    auto pic = Paint();
    auto centre = [&](Integer row) {
        const TRect r = grid->CellRect(1, row);
        return pic->Canvas()->Pixel((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    };
    EXPECT_EQ(centre(1), TColor(0x0000FF));
    EXPECT_EQ(centre(2), TColor(0x00FF00));
    EXPECT_EQ(centre(3), TColor(0x00FF00));
    EXPECT_NE(centre(4), TColor(0x0000FF));
    EXPECT_NE(centre(4), TColor(0x00FF00));
    grid->SetImageFieldName(u"");
    EXPECT_EQ(grid->ImageColumn(), nullptr);
    EXPECT_EQ(grid->GetIndicatorOffset(), before);
}

TEST_F(QxGrid, SortMarkersShowOnlyWithTitleButtonsAndASortedTitleHasNoSeparator) {
    AddColumn(u"ID");
    AddColumn(u"Name");
    Counter events;
    grid->OnGetBtnParams = TGetBtnParamsEvent(&events, &Counter::BtnParams);
    struct Case { bool buttons; bool disable; Integer col; TSortMarker want; } cases[] = {
        {true, false, 2, smUp}, {true, false, 1, smNone}, {false, false, 2, smNA}, {true, true, 2, smNA},
        {true, false, 0, smNA}};
    for (const Case& k : cases) {
        grid->SetTitleButtons(k.buttons);
        TDBGridOptions o = grid->Options();
        if (k.disable) o.Include(dgDisableSorting);
        else o.Exclude(dgDisableSorting);
        grid->SetOptions(o);
        bool show = false;
        TQxSortState state;
        TSortMarker marker = smDown;
        TGridDrawState draw{gdFixed};
        TColumn* column = k.col > 0 ? grid->Columns()->Items(k.col - 1) : nullptr;
        grid->GetQxCell()->GetSortProperties(column, false, show, state, marker, column ? column->Field() : nullptr,
                                             draw, k.col, 0);
        EXPECT_EQ(marker, k.want) << k.col;
        EXPECT_EQ(show, k.want != smNA);
        EXPECT_EQ(draw.Contains(gdSortMarker), k.want != smNA);
        EXPECT_EQ(state.Contains(sstQxUp), k.want == smUp);
    }
    grid->SetTitleButtons(true);
    TDBGridOptions o = grid->Options();
    o.Exclude(dgDisableSorting);
    grid->SetOptions(o);
    auto pic = Paint();
    // The marker of the sorted title in the sorting font colour, right of the caption.
    const TRect t = grid->CellRect(2, 0);
    Integer marked = 0;
    for (Integer y = t.Top; y < t.Bottom; ++y)
        for (Integer x = t.Left; x < t.Right; ++x) marked += pic->Canvas()->Pixel(x, y) == TColor(0x0000C0);
    EXPECT_GE(marked, 12);
    // A separator at the right edge of the unsorted title only.
    const TRect u = grid->CellRect(1, 0);
    auto separator = [&](const TRect& r) {
        for (Integer x = r.Right - 2; x <= r.Right + 1; ++x)
            if (pic->Canvas()->Pixel(x, (r.Top + r.Bottom) / 2) == TColor(0x808080)) return true;
        return false;
    };
    EXPECT_TRUE(separator(u));
    EXPECT_FALSE(separator(t));
}

// The hint that shows follows the mouse from title to title and from cell to cell: the one showing goes and the
// new one shows after the pause.
TEST_F(QxGrid, TheShownHintFollowsTheMouseFromTitleToTitleAndCellToCell) {
    AddColumn(u"Name")->SetHint(u"hint of Name");
    AddColumn(u"Amount")->SetHint(u"hint of Amount");
    const struct {
        Integer col, row;
        bool cellHints;
        const char16_t* shown;
    } moves[] = {{1, 0, false, u"hint of Name"},
                 {2, 0, false, u"hint of Amount"},
                 {1, 2, true, u"hint of Name"},
                 {2, 3, true, u"hint of Amount"}};
    for (const auto& m : moves) {
        grid->SetShowCellHint(m.cellHints);
        const TRect r = grid->CellRect(m.col, m.row);
        SendMessage(grid->Handle(), WM_MOUSEMOVE, 0, LPARAM(((r.Top + 4) << 16) | (r.Left + 4)));
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(cHintPause + 300);
        while (std::chrono::steady_clock::now() < until) {
            Application()->ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        TCustomControl* shown = ShownHintWindow();
        ASSERT_NE(shown, nullptr) << m.col << "," << m.row;
        EXPECT_EQ(shown->Caption(), m.shown) << m.col << "," << m.row;
    }
    CancelHint();
}

TEST_F(QxGrid, HeightsAndPaintingStopsAfterALostConnection) {
    EXPECT_EQ(grid->GetMinTitleRowHeight(), 30);
    EXPECT_EQ(grid->GetMinDataRowHeight(), 25);
    struct TLosing : TQxDBGrid {
        using TQxDBGrid::TQxDBGrid;
        Integer Painted = 0;
        bool Lose = true;
        void DrawCell(Integer, Integer, const TRect&, TGridDrawState) override {
            ++Painted;
            if (Lose) throw ETCPDisconnected(u"gone");
        }
    };
    auto* g = new TLosing(form);
    g->SetParent(form);
    g->SetBounds(0, 0, 200, 100);
    g->SetDataSource(&source);
    TBitmap b(200, 100);
    EXPECT_THROW(g->PaintTo(b.Canvas(), 0, 0), ETCPDisconnected);
    EXPECT_TRUE(g->DisconnectedFromAppServer());
    const Integer painted = g->Painted;
    g->Lose = false;
    g->PaintTo(b.Canvas(), 0, 0);
    EXPECT_EQ(g->Painted, painted);
}

// ---- information line and bulk marking on a memory dataset -------------------------------------------------------------
TEST_F(QxGrid, TheInformationLineShowsPositionCountAndMarks) {
    ds->DisableControls();
    ds->Last();
    while (ds->RecordCount() > 120) ds->Delete();
    ds->EnableControls();
    auto* info = new TQxInfoGridPanel(form);
    info->SetParent(form);
    grid->SetMultiSelect(true);
    grid->SetInfoGridPanel(info);
    GoTo(5);
    grid->Invalidate();
    const String line = info->LabelSummaryDesc()->Caption() + info->LabelActual()->Caption() +
                        info->LabelSummaryDividerDesc()->Caption() + info->LabelAll()->Caption();
    EXPECT_EQ(Trim(line), u"Záznam: 5 z 120");
    Key(VK_INSERT);
    Key(VK_INSERT);
    EXPECT_EQ(info->SelectedCount(), 2);
    EXPECT_EQ(info->Actual(), 7);
    delete info;
    EXPECT_EQ(grid->InfoGridPanel(), nullptr);
    // A list with a filter handler shows neither position nor count, also on a panel that never had a count.
    struct TFilter : TObject {
        void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
    } filter;
    ds->SetOnFilterRecord(TFilterRecordEvent(&filter, &TFilter::Accept));
    ASSERT_TRUE(grid->IsDataSetSequenced());
    grid->UnselectAll();
    info = new TQxInfoGridPanel(form);
    info->SetParent(form);
    grid->SetInfoGridPanel(info);
    EXPECT_EQ(info->LabelActual()->Caption(), u"???");
    EXPECT_EQ(info->AllCount(), 0);
    ds->SetOnFilterRecord(TFilterRecordEvent());
}

// A panel outlives the grids it served: one it was taken from, one freed; it then asks no freed grid, and a
// grid freed after another took its panel leaves the other's answers in place.
TEST_F(QxGrid, AnInformationLineOutlivingItsGridAsksNoFreedGrid) {
    auto* first = new TQxInfoGridPanel(form);
    first->SetParent(form);
    auto* second = new TQxInfoGridPanel(form);
    second->SetParent(form);
    auto* other = new TQxDBGrid(form);
    other->SetParent(form);
    other->SetDataSource(&source);
    grid->SetInfoGridPanel(first);
    grid->SetInfoGridPanel(second);  // the first panel is left behind
    other->SetInfoGridPanel(first);
    other->SetInfoGridPanel(nullptr);
    EXPECT_FALSE(first->OnRecordCount);
    auto* shared = new TQxInfoGridPanel(form);
    shared->SetParent(form);
    grid->SetInfoGridPanel(shared);
    other->SetInfoGridPanel(shared);  // the panel now serves the other grid
    GoTo(7);
    delete grid;
    grid = nullptr;
    EXPECT_FALSE(second->OnRecordCount);
    second->SetAllCount(5);
    second->SetActual(2);
    second->UpdateRecordCount();
    ASSERT_TRUE(shared->OnRecordCount);
    EXPECT_EQ(shared->OnRecordCount(), kRows);
    EXPECT_EQ(shared->OnRecordPosition(), 7);
    delete other;
    EXPECT_FALSE(shared->OnIsPagingDataSet);
    shared->SetAllCount(3);
}

// Marking that fails halfway, with a change handler that fails too: the caller gets the first failure and the
// grid's change bracket is closed.
TEST_F(QxGrid, MarkingThatFailsWithAFailingChangeHandlerReportsTheFirstFailure) {
    struct THandlers : TObject {
        Integer Scrolled = 0;
        void Scroll(TDataSet*) {
            if (++Scrolled == 5) throw Exception(u"scrolling failed");
        }
        void Changed(TObject*, TStrings*) { throw Exception(u"handler failed"); }
    } handlers;
    grid->SetMultiSelect(true);
    grid->AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent(&handlers, &THandlers::Changed);
    ds->AfterScroll = TDataSetNotifyEvent(&handlers, &THandlers::Scroll);
    try {
        grid->SelectRows(String());
        ADD_FAILURE() << "the marking failed";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"scrolling failed");
    }
    ds->AfterScroll = TDataSetNotifyEvent();
    grid->AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent();
    // the bracket is closed: a later change is told at once
    Counter events;
    grid->AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent(&events, &Counter::Changed);
    GoTo(100);
    grid->SelectedRows()->SetCurrentRowSelected(true);
    EXPECT_EQ(events.Fired, 1);
    grid->AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent();
}

TEST_F(QxGrid, MarkingAllInvertingAndUnmarkingFireOneChangeAndShowTheMatchingWaitCaption) {
    grid->SetMultiSelect(true);
    Counter events;
    grid->AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent(&events, &Counter::Changed);
    GoTo(10);
    EXPECT_TRUE(grid->IsDataSetSequenced());
    EXPECT_EQ(grid->SelectRows(String()), kRows);
    EXPECT_EQ(events.Fired, 1);
    EXPECT_EQ(Id(), 10);  // back where it was
    // Marking says "marking", not "unmarking".
    ASSERT_FALSE(captions.empty());
    EXPECT_EQ(captions.back(), u"Označovanie záznamov");
    ds->Locate(u"ID", Variant(3), 0);
    grid->SelectedRows()->SetCurrentRowSelected(false);
    GoTo(7);
    grid->SelectedRows()->SetCurrentRowSelected(false);
    events.Fired = 0;
    EXPECT_EQ(grid->InvertSelectedRows(), 2);
    EXPECT_EQ(Marked(), (std::vector<Integer>{3, 7}));
    EXPECT_EQ(events.Fired, 1);
    // Unmarking everything on a plain dataset answers what was marked before.
    EXPECT_EQ(grid->UnSelectRows(nullptr), 2);
    EXPECT_EQ(grid->SelCount(), 0);
    // Ctrl+A marks all, Ctrl+Delete and Ctrl+Shift+A unmark.
    Key('A', kCtrl);
    EXPECT_EQ(grid->SelCount(), kRows);
    Key(VK_DELETE, kCtrl);
    EXPECT_EQ(grid->SelCount(), 0);
    grid->SelectAll();
    Key('A', kCtrl | kShift);
    EXPECT_EQ(grid->SelCount(), 0);
}

// ---- keys on a memory dataset (the sequenced path walks the records) ---------------------------------------------------
TEST_F(QxGrid, ShiftMovesMarkARangeFromTheAnchorAndBackingUpUnmarks) {
    grid->SetMultiSelect(true);
    GoTo(10);
    Key(VK_DOWN, kShift);
    Key(VK_DOWN, kShift);
    EXPECT_EQ(Marked(), (std::vector<Integer>{10, 11, 12}));
    Key(VK_UP, kShift);
    EXPECT_EQ(Marked(), (std::vector<Integer>{10, 11}));
    EXPECT_EQ(Id(), 11);
    // Ctrl+Shift+Down toggles the row and moves on.
    GoTo(20);
    Key(VK_DOWN, kCtrl | kShift);
    EXPECT_EQ(Id(), 21);
    EXPECT_EQ(Marked(), (std::vector<Integer>{10, 11, 20}));
    // Shift+End marks to the last row; another Shift+Down there does not move.
    GoTo(kRows - 2);
    Key(VK_END, kShift);
    EXPECT_EQ(Id(), kRows);
    EXPECT_EQ(grid->SelCount(), 3 + 3);
    Key(VK_DOWN, kShift);
    EXPECT_EQ(Id(), kRows);
}

// A marking key whose move the dataset refuses leaves the marks as they were, on both paths, so the next
// gesture starts from them.
TEST_F(QxGrid, AMarkingKeyWhoseMoveIsRefusedLeavesTheMarks) {
    struct TRefuse : TObject {
        bool On = false;
        void Before(TDataSet*) {
            if (On) throw Exception(u"refused");
        }
    } refuse;
    struct TFilter : TObject {
        void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
    } filter;
    ds->BeforeScroll = TDataSetNotifyEvent(&refuse, &TRefuse::Before);
    grid->SetMultiSelect(true);
    for (bool sequenced : {true, false}) {
        ds->SetOnFilterRecord(sequenced ? TFilterRecordEvent() : TFilterRecordEvent(&filter, &TFilter::Accept));
        ds->SetFiltered(!sequenced);
        ASSERT_EQ(grid->IsDataSetSequenced(), sequenced);
        for (auto [key, shift] : {std::pair<Word, TShiftState>{VK_DOWN, kShift}, {VK_DOWN, kCtrl | kShift},
                                  {VK_INSERT, 0}, {VK_END, kShift}}) {
            grid->SelectedRows()->Clear();
            GoTo(11);
            Key(VK_UP);  // a plain move before
            refuse.On = true;
            EXPECT_THROW(Key(key, shift), Exception) << sequenced << "/" << key << "/" << shift;
            refuse.On = false;
            EXPECT_EQ(Id(), 10);
            EXPECT_EQ(Marked(), std::vector<Integer>{}) << sequenced << "/" << key << "/" << shift;
        }
        Key(VK_DOWN, kShift);
        Key(VK_DOWN, kShift);
        EXPECT_EQ(Marked(), (std::vector<Integer>{10, 11, 12})) << sequenced;
    }
    ds->SetFiltered(false);
    ds->SetOnFilterRecord(TFilterRecordEvent());
    ds->BeforeScroll = TDataSetNotifyEvent();
}

TEST_F(QxGrid, TheKeyTable) {
    struct Case { Word key; TShiftState shift; bool multi; Integer from; Integer wantId; Integer wantMarked; } cases[] = {
        {VK_DOWN, 0, false, 5, 6, 0},
        {VK_UP, 0, false, 5, 4, 0},
        {VK_HOME, 0, false, 50, 1, 0},
        {VK_END, 0, false, 50, kRows, 0},
        {VK_INSERT, 0, false, 5, 5, 0},   // swallowed without multi-selection
        {VK_INSERT, 0, true, 5, 6, 1},    // toggles and moves down
        {VK_DOWN, kCtrl | kShift, true, 5, 6, 1},
        {VK_NEXT, kShift, true, 5, -1, -1},
        {VK_DELETE, kAlt, false, 5, 5, 0},  // deleting is not allowed here, and nothing reaches the base
    };
    grid->SetQxOptions({});
    for (const Case& k : cases) {
        grid->SetMultiSelect(k.multi);
        grid->SelectedRows()->Clear();
        GoTo(k.from);
        Key(k.key, k.shift);
        const Integer page = grid->VisibleRowCount();
        if (k.wantId >= 0) EXPECT_EQ(Id(), k.wantId) << k.key << "/" << k.shift;
        else EXPECT_EQ(Id(), k.from + page) << k.key;
        if (k.wantMarked >= 0) EXPECT_EQ(grid->SelCount(), k.wantMarked) << k.key << "/" << k.shift;
        else EXPECT_EQ(grid->SelCount(), page + 1) << k.key;
    }
    EXPECT_EQ(ds->RecordCount(), kRows);
    EXPECT_EQ(ds->State(), dsBrowse);
    // Left and Right scroll sideways, with or without row selection: the grid highlights its row.
    for (bool rowSelect : {true, false}) {
        auto o = grid->Options();
        if (rowSelect) o.Include(dgRowSelect);
        else o.Exclude(dgRowSelect);
        grid->SetOptions(o);
        grid->SetCol(2);
        const Integer col = grid->Col();
        for (TShiftState s : {TShiftState(0), kCtrl}) {
            Key(VK_RIGHT, s);
            EXPECT_EQ(grid->Col(), col) << rowSelect << "/" << s;
            Key(VK_LEFT, s);
            EXPECT_EQ(grid->Col(), col) << rowSelect << "/" << s;
        }
    }
    // Alt+Down and Alt+Up go to the next and previous marked row on the data dataset only.
}

TEST_F(QxGrid, TheNotSequencedPathStepsRecordByRecord) {
    struct Filter : TObject {
        void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
    } filter;
    // A filtered memory dataset cannot trust its record numbers.
    ds->SetOnFilterRecord(TFilterRecordEvent(&filter, &Filter::Accept));
    ds->SetFiltered(true);
    grid->SetMultiSelect(true);
    EXPECT_FALSE(grid->IsDataSetSequenced());
    GoTo(4);
    Key(VK_HOME, kShift);
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(Marked(), (std::vector<Integer>{1, 2, 3, 4}));
    GoTo(30);
    Key(VK_DOWN, kCtrl | kShift);
    EXPECT_EQ(Id(), 31);
    EXPECT_EQ(Marked(), (std::vector<Integer>{1, 2, 3, 4, 30}));
    Key(VK_INSERT);
    EXPECT_EQ(Id(), 32);
    EXPECT_EQ(grid->SelCount(), 6);
    grid->SetMultiSelect(false);
    Key(VK_INSERT);
    EXPECT_EQ(Id(), 32);
    Key(VK_END);
    EXPECT_EQ(Id(), kRows);
    Key(VK_HOME);
    EXPECT_EQ(Id(), 1);
    ds->SetFiltered(false);
    ds->SetOnFilterRecord(TFilterRecordEvent());
    source.SetDataSet(nullptr);
    EXPECT_THROW(grid->IsDataSetSequenced(), QxError);
    source.SetDataSet(ds.get());
}

TEST_F(QxGrid, CtrlClickTogglesAndRecordStateColoursPaint) {
    AddColumn(u"ID");
    AddColumn(u"Name");
    grid->SetMultiSelect(true);
    Paint();  // the rows are laid out
    auto click = [&](Integer row, TShiftState shift) {
        const TRect r = grid->CellRect(2, row);
        SetKeyboardShiftState(shift);
        const LPARAM at = LPARAM(((r.Top + 4) << 16) | (r.Left + 4));
        const WPARAM keys = 1 | ((shift & kCtrl) ? 0x8 : 0) | ((shift & kShift) ? 0x4 : 0);
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, keys, at);
        SendMessage(grid->Handle(), WM_LBUTTONUP, keys & ~WPARAM(1), at);
        SetKeyboardShiftState(0);
    };
    click(3, kCtrl);
    click(6, kCtrl);
    click(6, kCtrl);
    click(5, 0);
    EXPECT_EQ(Id(), 5);
    auto pic = Paint();
    auto rowPixel = [&](Integer row) {
        const TRect r = grid->CellRect(2, row);
        return pic->Canvas()->Pixel(r.Right - 3, r.Top + 3);
    };
    EXPECT_EQ(rowPixel(3), cBack[3]);  // marked, not current, focused: the system style's background
    EXPECT_EQ(rowPixel(5), cBack[2]);  // current
    EXPECT_EQ(rowPixel(4), cBack[4]);  // plain
    EXPECT_EQ(rowPixel(6), cBack[4]);  // marked and unmarked again
    // (walking the dataset moves the grid's window, so the marks are read last)
    EXPECT_EQ(Marked(), (std::vector<Integer>{3}));
}

// ---- a data dataset: marking by IDs, Shift+click, next and previous marked row --------------------------------------
namespace {
struct QxGridData : ::testing::Test {
    // a filter that takes every row: the grid walks the rows instead of the collection
    struct TAll : TObject {
        void Filter(TDataSet*, bool& AAccept) { AAccept = true; }
    } all;
    TFilterRecordEvent AcceptAll() { return TFilterRecordEvent(&all, &TAll::Filter); }
    // the form made anew over the rows as they come, under the filter or from the collection
    void RemakeForm(bool AFiltered) {
        ds.SetOnFilterRecord(AFiltered ? AcceptAll() : TFilterRecordEvent());
        ds.SetFiltered(AFiltered);
        delete form;
        MakeForm();
    }
    // a key pressed in the grid with these shift keys held
    std::function<void()> KeyWork(Word AKey, TShiftState AShift) {
        return [this, AKey, AShift] {
            SetKeyboardShiftState(AShift);
            grid->Perform(WM_KEYDOWN, AKey, 0);
            SetKeyboardShiftState(0);
        };
    }
    // an open dataset of five rows X1 to X5, which a handler may free
    static TTestDataDataSet* FiveRowsOfTheirOwn() {
        auto* d = new TTestDataDataSet();
        for (Integer i = 1; i <= 5; ++i) d->Add(u"kX" + IntToStr(i), u"X" + IntToStr(i), u"r", i);
        d->Open();
        return d;
    }
    TTestDataDataSet ds;
    TDataSource source;
    TForm* form = nullptr;
    TQxDBGrid* grid = nullptr;
    std::vector<String> captions;
    void SetUp() override {
        InitializeuParamsStream();
        InitializeLogs();
        InitializeuDataset();
        CreateTopAppContext();
        InstallGridStyles();
        SetWaitWinBoard(IPtr<IQxWaitWinBoard>(QxNew<TRecordingBoard>(&captions)));
        TScriptedDialogs::Install();
        for (Integer i = 1; i <= 500; ++i) {
            const String id = String(u"ID") + IntToStr(1000 + i);
            ds.Add(u"k" + id, id, String(u"Row") + IntToStr(i), i);
        }
        ds.Open();
        source.SetDataSet(&ds);
        MakeForm();
    }
    void MakeForm() {
        form = new TForm();
        form->SetBounds(0, 0, 420, 320);
        form->Show();
        grid = new TQxDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 400, 300);
        grid->SetDataSource(&source);
        grid->SetMultiSelect(true);
    }
    void TearDown() override {
        SetKeyboardShiftState(0);
        delete form;
        source.SetDataSet(nullptr);
        ds.Close();
        RegisterDialogServices(nullptr);
        SetWaitWinBoard(nullptr);
        SetStyleContext(nullptr);
        DisposeTopAppContext();
        FinalizeuDataset();
        FinalizeLogs();
    }
    Integer Amount() { return ds.FieldByName(u"Amount")->AsInteger(); }
    void GoTo(Integer amount) { ds.Locate(u"Amount", Variant(amount), 0); }
    String IDs() {
        String s;
        grid->FillStringFromSelectedRows(s, false);
        TStringList l;
        QRLString::Split(s, u";", &l);
        l.Sort();
        return l.DelimitedText();
    }
};
}  // namespace

TEST_F(QxGridData, MarksByIDsAndUnmarksByParameters) {
    EXPECT_TRUE(grid->IsDataDataSetDriven());
    EXPECT_EQ(grid->SelectRows(u"ID1003;ID1007;IDnone"), 2);
    EXPECT_EQ(IDs(), u"ID1003,ID1007");
    EXPECT_EQ(captions.back(), u"Označovanie záznamov");
    TQxParameters params;
    params.NewFromDataType(dtString, u"a")->SetAsString(u"ID1003");
    EXPECT_EQ(grid->UnSelectRows(&params), 1);
    EXPECT_EQ(captions.back(), u"Odznačovanie záznamov");
    EXPECT_EQ(IDs(), u"ID1007");
    TQxParameters empty;
    EXPECT_EQ(grid->SelectRowsFromParams(&empty), 0);
    TQxParameters ints;
    ints.NewFromDataType(dtInteger, u"a")->SetAsInteger(5);
    EXPECT_THROW(grid->SelectRowsFromParams(&ints), QxError);
    EXPECT_EQ(grid->SelectAll(), 500);
    EXPECT_EQ(grid->InvertSelectedRows(), 0);
    EXPECT_EQ(grid->SelectRows(u"ID1010;ID1002"), 2);
    EXPECT_EQ(grid->UnSelectRows(nullptr), 0);
    // The sorted lists follow the collection's order.
    grid->SelectRows(u"ID1010;ID1002;ID1005");
    std::vector<TQxDataItem*> items;
    grid->FillSortedListFromSelectedRows(items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0]->GetID(), u"ID1002");
    EXPECT_EQ(items[2]->GetID(), u"ID1010");
    TQxParameters ids;
    grid->SelectedToParam(&ids);
    TQRLStringList values;
    ids.ValuesToList(&values);
    EXPECT_EQ(values.Count(), 3);
    // The IDs as a list, a set and in dataset order; the current row alone.
    std::vector<String> list, sorted, current;
    std::unordered_set<String> set;
    grid->FillListFromSelectedRows(list, false);
    grid->FillListFromSelectedRows(set, false);
    grid->FillSortedListFromSelectedRows(sorted);
    std::sort(list.begin(), list.end());
    EXPECT_EQ(list, (std::vector<String>{u"ID1002", u"ID1005", u"ID1010"}));
    EXPECT_EQ(set, (std::unordered_set<String>{u"ID1002", u"ID1005", u"ID1010"}));
    EXPECT_EQ(sorted, (std::vector<String>{u"ID1002", u"ID1005", u"ID1010"}));
    GoTo(4);
    std::vector<TQxDataItem*> currentItem;
    grid->FillListFromCurrentRow(current);
    grid->FillListFromCurrentRow(currentItem);
    EXPECT_EQ(current, (std::vector<String>{u"ID1004"}));
    ASSERT_EQ(currentItem.size(), 1u);
    EXPECT_EQ(currentItem[0]->GetID(), u"ID1004");
    EXPECT_EQ(grid->GetSelectedOrCurrentRows(true).size(), 1u);
    EXPECT_EQ(grid->GetSelectedOrCurrentRows(true)[0]->GetID(), u"ID1004");
    EXPECT_EQ(grid->GetSelectedOrCurrentRows(false).size(), 3u);
}

namespace {
// A data dataset that says it pages its records (as datasets of other modules do).
class TPagingData : public TTestDataDataSet, public IQxPagingDataSet, public IQxPagingPosition {
public:
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TTestDataDataSet::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    using TTestDataDataSet::GetRecordCount;
    using TTestDataDataSet::GetRecNo;
    Integer GetRecordCount() override { return 1000; }
    Integer GetRecNo() override { return 501; }
};
}  // namespace

// The failures of the selection: no dataset to ask, parameters that are no IDs, and what a paging dataset
// cannot do; each names its cause and leaves the marks alone.
TEST_F(QxGridData, SelectionFailuresNameTheirCause) {
    const auto messageOf = [](const std::function<void()>& AProc) -> String {
        try {
            AProc();
        } catch (const Exception& E) {
            return E.Message();
        }
        return u"<none>";
    };
    auto* bare = new TQxDBGrid(form);
    const String noSource =
        u"Checking if dataset is sequenced requires DataSource and DataSource.DataSet to be assigned.";
    EXPECT_EQ(messageOf([&] { bare->IsDataSetSequenced(); }), noSource);
    EXPECT_EQ(messageOf([&] { bare->ExportData(false, 0); }), noSource);
    TDataSource empty;
    bare->SetDataSource(&empty);
    EXPECT_EQ(messageOf([&] { bare->IsDataSetSequenced(); }), noSource) << "a data source without a dataset";
    bare->SetDataSource(nullptr);
    EXPECT_EQ(bare->SelectRows(u"ID1001"), 0);

    EXPECT_EQ(grid->SelectRows(u"ID1002"), 1);
    TQxParameters ints;
    ints.NewFromDataType(dtInteger, u"a")->SetAsInteger(1003);
    EXPECT_EQ(messageOf([&] { grid->SelectRowsFromParams(&ints); }), u"Selecting rows based on params works only for IDs");
    EXPECT_EQ(IDs(), u"ID1002");

    TPagingData paging;
    for (Integer i = 1; i <= 3; ++i) paging.Add(u"p" + IntToStr(i), u"P" + IntToStr(i), u"Page" + IntToStr(i), i);
    paging.Open();
    TDataSource pages;
    pages.SetDataSet(&paging);
    grid->SetDataSource(&pages);
    EXPECT_TRUE(grid->IsPagingDataSet());
    const TBytes b = paging.Bookmark();
    EXPECT_EQ(messageOf([&] { grid->DataItem(b); }), u"GetSelectedDataItem not implemented on PagingDataSet");
    std::vector<TQxDataItem*> items;
    EXPECT_EQ(messageOf([&] { grid->FillListFromSelectedRows(items, true); }),
              u"Method FillListFromSelectedRows is not supported on PagingDataSet");
    EXPECT_EQ(messageOf([&] { grid->FillSortedListFromSelectedRows(items); }),
              u"Method FillSortedListFromSelectedRows is not supported on PagingDataSet");
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    grid->SetDataSource(&source);
    paging.Close();
}

TEST_F(QxGridData, GoesToTheNextAndPreviousMarkedRowOnBothPaths) {
    grid->SelectRows(u"ID1003;ID1009");
    for (bool filtered : {false, true}) {
        struct Filter : TObject {
            void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
        } filter;
        if (filtered) ds.SetOnFilterRecord(TFilterRecordEvent(&filter, &Filter::Accept));
        EXPECT_EQ(grid->IsDataSetSequenced(), !filtered || ds.IsSequenced());
        GoTo(5);
        EXPECT_TRUE(grid->GotoNextBookmark());
        EXPECT_EQ(Amount(), 9);
        EXPECT_FALSE(grid->GotoNextBookmark());
        GoTo(5);
        SetKeyboardShiftState(kAlt);
        grid->Perform(WM_KEYDOWN, VK_UP, 0);
        SetKeyboardShiftState(0);
        EXPECT_EQ(Amount(), 3);
        ds.SetOnFilterRecord(TFilterRecordEvent());
    }
}

// A click on a row moves the dataset there; its AfterScroll frees the grid's form at the second firing (the first
// click fires it once): the grid goes no further with the press.
TEST_F(QxGridData, AClickWhoseAfterScrollFreesTheFormAtTheSecondFiringGoesNoFurther) {
    for (const TShiftState shift : {TShiftState(0), kShift}) {
        SCOPED_TRACE(shift);
        if (!form) MakeForm();
        GoTo(2);
        dbtests::TLaterCloser closer;
        closer.Form = form;
        ds.AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
        for (const Integer row : {3, 5}) {
            const TRect r = grid->CellRect(2, row);
            SetKeyboardShiftState(shift);
            const WPARAM keys = 1 | ((shift & kShift) ? 0x4 : 0);
            SendMessage(grid->Handle(), WM_LBUTTONDOWN, keys, LPARAM(((r.Top + 4) << 16) | (r.Left + 4)));
            SetKeyboardShiftState(0);
            if (!closer.Form) break;
            SendMessage(grid->Handle(), WM_LBUTTONUP, keys & ~WPARAM(1), LPARAM(((r.Top + 4) << 16) | (r.Left + 4)));
        }
        EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
        form = nullptr;
        grid = nullptr;
        ds.AfterScroll = TDataSetNotifyEvent();
        EXPECT_EQ(Amount(), 5);
    }
}

TEST_F(QxGridData, ShiftClickMarksFromTheAnchorToTheClickedRow) {
    GoTo(2);
    auto click = [&](Integer row, TShiftState shift) {
        const TRect r = grid->CellRect(2, row);
        SetKeyboardShiftState(shift);
        const LPARAM at = LPARAM(((r.Top + 4) << 16) | (r.Left + 4));
        const WPARAM keys = 1 | ((shift & kShift) ? 0x4 : 0);
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, keys, at);
        SendMessage(grid->Handle(), WM_LBUTTONUP, keys & ~WPARAM(1), at);
        SetKeyboardShiftState(0);
    };
    click(2, 0);
    EXPECT_EQ(Amount(), 2);
    click(5, kShift);
    EXPECT_EQ(Amount(), 5);
    EXPECT_EQ(IDs(), u"ID1002,ID1003,ID1004,ID1005");
    // A click on a title with title buttons does not move the record; without them it moves up by as many rows as
    // the title lies above the current row.
    grid->SetTitleButtons(true);
    click(0, 0);
    EXPECT_EQ(Amount(), 5);
    grid->SetTitleButtons(false);
    click(0, 0);
    EXPECT_EQ(Amount(), 1);
}

// ---- a picture --------------------------------------------------------------------------------------------------------
TEST_F(QxGrid, PictureOfMarkedRowsSortMarkersCompositeCellsAndTheInfoLine) {
    TImageList images;
    for (TColor color : {TColor(0x3050D0), TColor(0x30A050), TColor(0xD08030)}) {
        TBitmap b(16, 16);
        b.Canvas()->Brush()->SetColor(clWhite);
        b.Canvas()->FillRect(TRect(0, 0, 16, 16));
        b.Canvas()->Brush()->SetColor(color);
        b.Canvas()->Ellipse(TRect(2, 2, 14, 14));
        images.Add(&b, nullptr);
    }
    AddColumn(u"ID", 50)->Title()->SetCaption(u"Číslo");
    AddColumn(u"Name", 120)->Title()->SetCaption(u"Názov");
    AddColumn(u"$Amount$Unit", 130)->Title()->SetCaption(u"Množstvo");
    grid->SetImages(&images);
    grid->SetImageFieldName(u"Img");
    Counter events;
    grid->OnGetBtnParams = TGetBtnParamsEvent(&events, &Counter::BtnParams);
    grid->SetTitleButtons(true);
    grid->SetMultiSelect(true);
    auto* info = new TQxInfoGridPanel(form);
    info->SetParent(form);
    info->SetTop(grid->Height());
    info->SetWidth(grid->Width());
    grid->SetInfoGridPanel(info);
    grid->SelectRows(String());
    grid->InvertSelectedRows();
    for (Integer id : {3, 4, 7}) {
        GoTo(id);
        grid->SelectedRows()->SetCurrentRowSelected(true);
    }
    GoTo(5);
    grid->Invalidate();
    TBitmap picture(grid->Width(), grid->Height() + info->Height());
    picture.Canvas()->Brush()->SetColor(clWhite);
    picture.Canvas()->FillRect(TRect(0, 0, picture.Width(), picture.Height()));
    grid->PaintTo(picture.Canvas(), 0, 0);
    info->PaintTo(picture.Canvas(), 0, grid->Height());
    EXPECT_EQ(info->SelectedCount(), 3);
    const char* dir = std::getenv("TMPDIR");
    picture.SaveToPNGFile(FromUtf8(std::string(dir ? dir : "/tmp") + "/qx_dbgrid.png"));
}

// Benchmark (run by name, in a Release build): one screen painted, then paging through 100,000 rows with a
// paint per page.
TEST_F(QxGrid, DISABLED_BenchmarkPaintAndScrollThroughManyRows) {
    AddColumn(u"ID", 60);
    AddColumn(u"Name", 120);
    AddColumn(u"$Amount$Unit", 120);
    ds->DisableControls();
    for (Integer i = kRows + 1; i <= 100000; ++i)
        ds->AppendRecord({i, String(u"Name") + IntToStr(i), i * 1.5, String(u"kg"), i % 4});
    ds->First();
    ds->EnableControls();
    TBitmap picture(grid->Width(), grid->Height());
    const auto t0 = std::chrono::steady_clock::now();
    grid->PaintTo(picture.Canvas(), 0, 0);
    const auto t1 = std::chrono::steady_clock::now();
    Integer pages = 0;
    while (Id() != 100000) {
        grid->Perform(WM_KEYDOWN, VK_NEXT, 0);
        grid->PaintTo(picture.Canvas(), 0, 0);
        ++pages;
    }
    const auto t2 = std::chrono::steady_clock::now();
    using ms = std::chrono::duration<double, std::milli>;
    std::printf("one screen: %.2f ms; %d pages to row %d: %.0f ms (%.2f ms a page)\n", ms(t1 - t0).count(),
                int(pages), int(Id()), ms(t2 - t1).count(), ms(t2 - t1).count() / pages);
    EXPECT_EQ(Id(), 100000);
}


TEST_F(QxGridData, MarksWhoseItemsWentAreDroppedInsteadOfReadThrough) {
    // Each list meets a mark of an item that its collection has since freed.
    const auto markAndFree = [&](Integer AGone) {
        grid->UnSelectRows(nullptr);
        ASSERT_EQ(grid->SelectRows(u"ID1002;ID1007;ID100" + IntToStr(AGone)), 3);
        GoTo(AGone);
        TQxDataItem* freed = ds.CurrentItem();
        GoTo(1);
        ds.Collection()->Remove(freed);  // no dataset event: the grid's marks are not refreshed
        ASSERT_EQ(grid->SelectedRows()->Count(), 3);
    };
    markAndFree(3);
    EXPECT_EQ(IDs(), u"ID1002,ID1007");
    EXPECT_EQ(grid->SelectedRows()->Count(), 2) << "the unreachable mark is dropped";
    markAndFree(4);
    std::vector<TQxDataItem*> items;
    grid->FillListFromSelectedRows(items, false);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(std::min(items[0]->GetID(), items[1]->GetID()) + std::max(items[0]->GetID(), items[1]->GetID()),
              u"ID1002ID1007");
    markAndFree(5);
    TQxParameters ids;
    grid->SelectedToParam(&ids);
    EXPECT_EQ(ids.Count(), 2);
    EXPECT_EQ(grid->SelectedRows()->Count(), 2);
    markAndFree(6);
    EXPECT_EQ(grid->InvertSelectedRows(), ds.RecordCount() - 2);
    EXPECT_FALSE(grid->SelectedRows()->Contains(ds.Item(1)->AsDataBookmark())) << "ID1002 was marked";
}

// The list of marks tells its handler of each row marked or unmarked in bulk; the handler frees the grid at the
// first such row, or at the 100th or 101st, where the marking shows how far it got. The marking ends there, on
// the collection's path and on the one that walks the rows under a filter.
TEST_F(QxGridData, MarkingInBulkWhoseMarksHandlerFreesTheGridEndsThere) {
    TQxParameters firstIds;
    String idText;
    for (Integer i = 1; i <= 150; ++i) {
        const String id = u"ID" + IntToStr(1000 + i);
        firstIds.NewFromDataType(dtString, u"P" + IntToStr(i))->SetAsString(id);
        idText += id + u";";
    }
    const struct {
        const char* Name;
        bool Filtered, MarkedBefore;
        std::function<void()> Work;
    } works[] = {
        {"all marked", false, false, [&] { grid->SelectAll(); }},
        {"marked by IDs", false, false, [&] { grid->SelectRows(idText); }},
        {"unmarked by IDs", false, true, [&] { grid->UnSelectRows(&firstIds); }},
        {"the marks inverted", false, false, [&] { grid->InvertSelectedRows(); }},
        {"all marked under a filter", true, false, [&] { grid->SelectAll(); }},
        {"unmarked by IDs under a filter", true, true, [&] { grid->UnSelectRows(&firstIds); }},
        {"the marks inverted under a filter", true, true, [&] { grid->InvertSelectedRows(); }},
    };
    const auto filter = [&](bool AOn) {
        ds.SetOnFilterRecord(AOn ? AcceptAll() : TFilterRecordEvent());
        ds.SetFiltered(AOn);
    };
    for (const auto& w : works)
        for (const Integer at : {1, 100, 101}) {
            SCOPED_TRACE(testing::Message() << w.Name << " at " << at);
            filter(false);
            delete form;
            MakeForm();
            if (w.MarkedBefore) ASSERT_EQ(grid->SelectAll(), 500);
            filter(w.Filtered);
            ASSERT_EQ(grid->IsDataSetSequenced(), !w.Filtered);
            TFreeingAtFiring<TQxDBGrid> freer(&grid, at);
            grid->SelectedRows()->OnChange = freer.Handler<TNotifyEvent>();
            w.Work();
            EXPECT_EQ(grid, nullptr) << "the handler fired " << freer.Fired << " times";
        }
    filter(false);
}

// Marking by a walk over the rows (under a filter) puts the dataset back on its row afterwards. When the list's
// handler frees the grid or its form at one of the marks, the marking ends there and the dataset, which other
// controls may show, still goes back to the row it was on.
TEST_F(QxGridData, AMarkingWalkEndedByAFreedGridLeavesTheDatasetOnItsRow) {
    const struct {
        const char* Name;
        std::function<void()> Run;
    } works[] = {
        {"all marked", [&] { grid->SelectAll(); }},
        {"marked by IDs", [&] { grid->SelectRows(u"ID1001;ID1200;ID1300"); }},
        {"the marks inverted", [&] { grid->InvertSelectedRows(); }},
    };
    for (const auto& w : works)
        for (const bool freesForm : {false, true})
            for (const Integer at : {1, 2}) {
                SCOPED_TRACE(testing::Message() << w.Name << (freesForm ? ", the form" : ", the grid") << " at " << at);
                RemakeForm(true);
                GoTo(10);
                TObject* victim = freesForm ? static_cast<TObject*>(form) : grid;
                TFreeingAtFiring<TObject> freer(&victim, at);
                grid->SelectedRows()->OnChange = freer.Handler<TNotifyEvent>();
                w.Run();
                EXPECT_EQ(victim, nullptr) << "the handler fired " << freer.Fired << " times";
                if (!victim) {
                    grid = nullptr;
                    if (freesForm) form = nullptr;
                }
                EXPECT_EQ(ds.FieldByName(u"Amount")->AsInteger(), 10);
                EXPECT_FALSE(ds.ControlsDisabled());
            }
    RemakeForm(false);
}

// Marking keys mark or unmark the rows they pass, each telling the list's handler, which frees the grid or its
// form at each of its firings in turn: the key goes no further, whether the rows come from the collection or
// from a walk under a filter.
TEST_F(QxGridData, AMarkingKeyWhoseMarksHandlerFreesTheGridOrItsFormGoesNoFurther) {
    const std::vector<TFreeingWork> works{{"Shift+Down", KeyWork(VK_DOWN, kShift)},
                                          {"Shift+Page Down", KeyWork(VK_NEXT, kShift)},
                                          {"Ctrl+Shift+Down", KeyWork(VK_DOWN, kCtrl | kShift)},
                                          {"Insert", KeyWork(VK_INSERT, 0)}};
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "under a filter" : "the collection");
        const std::function<void()> make = [&] {
            RemakeForm(filtered);
            GoTo(10);
        };
        FreeAtEachFiring<TNotifyEvent>(works, make, grid, form,
                                       [](TQxDBGrid* g, TNotifyEvent e) { g->SelectedRows()->OnChange = e; });
    }
    ds.SetFiltered(false);
    ds.SetOnFilterRecord(TFilterRecordEvent());
}

namespace {
// Changes the columns' definition handler's answer at one of its firings: refuses it, or frees the grid.
struct TColumnsChangeHandler : TObject {
    Integer Heard = 0, At = 0;
    bool Free = false;
    TQxDBGrid* Grid = nullptr;
    void Changed(TObject*) {
        if (++Heard != At) return;
        if (Free) delete std::exchange(Grid, nullptr);
        else throw Exception(u"refused");
    }
};
} // namespace

// A column set read from a stream is taken whole and laid out once: a handler of the layout that refuses leaves
// the set read, laid out, and one that frees the grid frees nothing still in use.
TEST_F(QxGrid, AColumnsHandlerRefusingOrFreeingTheGridDuringALoadLeavesNoSetHalfMade) {
    const auto fields = [](TQxDBGrid* g) {
        std::vector<String> names;
        for (Integer i = 0; i < g->Columns()->Count(); ++i) names.push_back(g->Columns()->Items(i)->FieldName());
        return names;
    };
    const auto saved = [&](std::initializer_list<const Char*> AFields) {
        auto s = std::make_unique<TMemoryStream>();
        TQxDBGrid g(form);
        g.SetDataSource(&source);
        for (const Char* f : AFields) static_cast<TQxColumn*>(g.Columns()->Add())->SetFieldName(f);
        g.Columns()->SaveToStream(s.get());
        return s;
    };
    const std::unique_ptr<TMemoryStream> three = saved({u"ID", u"Name", u"Amount"}), two = saved({u"Name", u"ID"});
    const std::vector<String> read = {u"Name", u"ID"};
    TColumnsChangeHandler h;
    const auto staged = [&](Integer AAt, bool AFree) {
        auto* g = new TQxDBGrid(form);
        g->SetParent(form);
        g->SetBounds(0, 0, 500, 300);
        g->SetDataSource(&source);
        three->SetPosition(0);
        g->Columns()->LoadFromStream(three.get());
        h = TColumnsChangeHandler{};
        h.At = AAt, h.Free = AFree, h.Grid = g;
        g->OnChangeColumnsDefinition = {&h, &TColumnsChangeHandler::Changed};
        two->SetPosition(0);
        return g;
    };
    // the firings of a load no handler refuses
    TQxDBGrid* plain = staged(0, false);
    plain->Columns()->LoadFromStream(two.get());
    const Integer firings = h.Heard;
    ASSERT_GE(firings, 1);
    delete plain;
    for (bool free : {false, true})
        for (Integer at = 1; at <= firings; ++at) {
            SCOPED_TRACE((free ? "freed at firing " : "refused at firing ") + std::to_string(at));
            TQxDBGrid* g = staged(at, free);
            const TSurvival alive(g);
            if (free) {
                g->Columns()->LoadFromStream(two.get());
                EXPECT_FALSE(alive);
                continue;
            }
            EXPECT_THROW(g->Columns()->LoadFromStream(two.get()), Exception);
            EXPECT_EQ(fields(g), read);
            EXPECT_EQ(g->ColCount(), Integer(read.size()) + 1);
            EXPECT_EQ(g->Columns()->UpdateCount(), 0);
            g->OnChangeColumnsDefinition = {};
            three->SetPosition(0);
            g->Columns()->LoadFromStream(three.get());
            EXPECT_EQ(fields(g), (std::vector<String>{u"ID", u"Name", u"Amount"}));
            EXPECT_EQ(g->ColCount(), 4);
            delete g;
        }
}

// The dataset's scroll handler frees the grid's form, or the dataset (with the module that holds it), at its second
// firing, during a move the user makes in the grid (a first move fires it once): the grid goes no further in
// itself, or goes on over no dataset and reads nothing of the freed one.
TEST_F(QxGrid, AMoveWhoseAfterScrollFreesTheFormOrTheDatasetAtTheSecondFiringGoesNoFurther) {
    struct TAll : TObject {
        void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
    } all;
    struct Case {
        const char* name;
        bool sequenced;
        Word key;
        TShiftState shift;
    };
    const Case cases[] = {
        {"down", true, VK_DOWN, 0},
        {"up", true, VK_UP, 0},
        {"page down", true, VK_NEXT, 0},
        {"end", true, VK_END, 0},
        {"toggling down", true, VK_DOWN, kShift | kCtrl},
        {"insert", true, VK_INSERT, 0},
        {"filtered down", false, VK_DOWN, 0},
        {"filtered page down", false, VK_NEXT, 0},
        {"filtered end", false, VK_END, 0},
        {"filtered marking page down", false, VK_NEXT, kShift},
        {"filtered insert", false, VK_INSERT, 0},
    };
    for (const bool freesData : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << (freesData ? ", the dataset" : ", the form"));
            if (!ds) MakeData();
            if (!form) MakeForm();
            grid->SetDataSource(&source);
            grid->SetMultiSelect(true);
            ds->SetOnFilterRecord(c.sequenced ? TFilterRecordEvent() : TFilterRecordEvent(&all, &TAll::Accept));
            ds->SetFiltered(!c.sequenced);
            GoTo(10);
            dbtests::TLaterCloser closer;
            TRxMemoryData* data = ds.get();
            if (freesData) {
                auto* module = new TComponent(nullptr);
                module->InsertComponent(ds.release());
                closer.Form = module;
            } else {
                closer.Form = form;
            }
            data->AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
            Key(VK_DOWN);
            ASSERT_EQ(closer.Calls, 1);
            Key(c.key, c.shift);
            EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
            if (freesData) {
                EXPECT_EQ(source.DataSet(), nullptr);
                EXPECT_EQ(grid->SelectedRows()->Count(), 0);
            } else {
                form = nullptr;
                grid = nullptr;
                ds->AfterScroll = TDataSetNotifyEvent();
                EXPECT_NE(Id(), 11) << "the dataset moved on";
            }
        }
}

// Ctrl+A marks every row by walking the dataset; its AfterScroll frees the dataset's module at the third firing:
// the walk stops, and the grid is left over no dataset with no marks.
TEST_F(QxGrid, MarkingAllWhoseAfterScrollFreesTheDatasetStopsTheWalk) {
    grid->SetMultiSelect(true);
    auto* module = new TComponent(nullptr);
    TRxMemoryData* data = ds.release();
    module->InsertComponent(data);
    dbtests::TLaterCloser closer;
    closer.Form = module;
    closer.At = 3;
    data->AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
    Key('A', kCtrl);
    EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
}

// Unmarking every row at once (by the call, by Ctrl+Delete or Ctrl+Shift+A, or by switching the marking off) tells
// the list's handler, which frees the grid or its form at each of its firings in turn: nothing of the grid is
// touched afterwards, on the collection and under a filter.
TEST_F(QxGridData, UnmarkingEveryRowWhoseMarksHandlerFreesTheGridOrItsFormGoesNoFurther) {
    const std::vector<TFreeingWork> works{{"all unmarked", [this] { grid->UnselectAll(); }},
                                          {"Ctrl+Delete", KeyWork(VK_DELETE, kCtrl)},
                                          {"Ctrl+Shift+A", KeyWork('A', kCtrl | kShift)},
                                          {"the marking switched off", [this] { grid->SetMultiSelect(false); }}};
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "under a filter" : "the collection");
        const std::function<void()> make = [&] {
            RemakeForm(filtered);
            ASSERT_EQ(grid->SelectRows(u"ID1003;ID1007"), 2);
        };
        FreeAtEachFiring<TNotifyEvent>(works, make, grid, form,
                                       [](TQxDBGrid* g, TNotifyEvent e) { g->SelectedRows()->OnChange = e; });
    }
    ds.SetFiltered(false);
    ds.SetOnFilterRecord(TFilterRecordEvent());
}

// Two marked items leave the collection unseen; the next change of the dataset drops both marks, each telling the
// list's handler, which frees the grid or its form at either firing: the second mark is not dropped from a freed
// list, nor the grid's selection event handed back to a freed grid.
TEST_F(QxGridData, MarksOfGoneRowsDroppedByAHandlerThatFreesTheGridGoNoFurther) {
    Integer next = 9000;
    const std::function<void()> make = [&] {
        delete form;
        MakeForm();
        const String a = u"ID" + IntToStr(++next), b = u"ID" + IntToStr(++next);
        ds.Add(u"k" + a, a, u"gone", next - 1);
        ds.Add(u"k" + b, b, u"gone", next);
        ds.First();
        ASSERT_EQ(grid->SelectRows(u"ID1002;" + a + u";" + b), 3);
        for (Integer i = ds.Collection()->GetCount() - 1; i >= 0; --i)
            if (ds.Item(i)->GetID() == a || ds.Item(i)->GetID() == b) ds.Collection()->Remove(ds.Item(i));
        ASSERT_EQ(grid->SelectedRows()->Count(), 3);
    };
    FreeAtEachFiring<TNotifyEvent>({{"the dataset changed", [this] { ds.Last(); }}}, make, grid, form,
                                   [](TQxDBGrid* g, TNotifyEvent e) { g->SelectedRows()->OnChange = e; });
    ds.First();
}

// The lists of the marked rows drop first the marks whose items left the collection unseen; the list's handler frees
// the dataset at the first or second such drop (some marked items may still be there). The list comes out empty and
// nothing is read from the freed dataset, nor any failure raised; so do the IDs as parameters, and inverting the
// marks leaves none.
TEST_F(QxGridData, ListsOfMarkedRowsWhoseDropFreesTheDatasetComeOutEmpty) {
    std::vector<TQxDataItem*> items;
    String text;
    TQxParameters params;
    Integer marked = 0;
    const struct {
        const char* Name;
        std::function<void()> Run;
    } works[] = {
        {"the IDs as a text", [&] { grid->FillStringFromSelectedRows(text, true); }},
        {"the items", [&] { grid->FillListFromSelectedRows(items, true); }},
        {"the items in order", [&] { grid->FillSortedListFromSelectedRows(items); }},
        {"the IDs as parameters", [&] { grid->SelectedToParam(&params); }},
        {"the marks inverted", [&] { marked = grid->InvertSelectedRows(); }},
    };
    for (const auto& w : works)
        for (const Integer left : {0, 1, 3})
            for (const Integer at : {1, 2}) {
                SCOPED_TRACE(testing::Message() << w.Name << ", " << left << " marked items left at " << at);
                auto* d = FiveRowsOfTheirOwn();
                TDataSource src;
                src.SetDataSet(d);
                grid->SetDataSource(&src);
                const char16_t* marks[] = {u"X2;X3", u"X1;X2;X3", u"X1;X2;X3;X4;X5"};
                ASSERT_EQ(grid->SelectRows(marks[left == 3 ? 2 : left]), left + 2);
                d->First();
                for (Integer i = d->Collection()->GetCount() - 1; i >= 0; --i)
                    if (d->Item(i)->GetID() == u"X2" || d->Item(i)->GetID() == u"X3") d->Collection()->Remove(d->Item(i));
                items.clear();
                text.clear();
                params.Clear();
                marked = 0;
                TFreeingAtFiring<TTestDataDataSet> freer(&d, at);
                grid->SelectedRows()->OnChange = freer.Handler<TNotifyEvent>();
                try {
                    w.Run();
                } catch (const Exception& E) {
                    ADD_FAILURE() << "raised " << ToUtf8(E.Message());
                }
                EXPECT_EQ(d, nullptr) << "the handler fired " << freer.Fired << " times";
                EXPECT_TRUE(items.empty());
                EXPECT_EQ(text, u"");
                EXPECT_EQ(params.Count(), 0);
                EXPECT_EQ(marked, 0);
                EXPECT_EQ(grid->SelectedRows()->Count(), 0);
                grid->SelectedRows()->OnChange = TNotifyEvent();
                grid->SetDataSource(&source);
                delete d;
            }
}

namespace {
// Hears AfterSelectionChanged: the IDs it is given, sorted; frees its victim, when it has one, at the first firing.
struct TSelectionHeard : TObject {
    std::vector<String> Lists;
    TObject* Victim = nullptr;
    void Heard(TObject*, TStrings* AList) {
        std::vector<String> ids;
        for (Integer i = 0; i < AList->Count(); ++i) ids.push_back(AList->Strings(i));
        std::sort(ids.begin(), ids.end());
        String text;
        for (const String& id : ids) text += id + u";";
        Lists.push_back(text);
        delete Victim;
        Victim = nullptr;
    }
};
}  // namespace

// A change of the marks tells AfterSelectionChanged the IDs of the marked rows. A mark whose item left the collection
// unseen is dropped as that list is made, which is no change of its own: the event fires once, without it. A
// handler that frees the grid or its form there leaves both alone.
TEST_F(QxGridData, AMarkChangeWithAMarkOfARowGoneIsToldOnceWithoutIt) {
    const struct {
        const char* Name;
        std::function<void()> Run;
        const char16_t* Told;
    } works[] = {
        {"all marked", [&] { grid->SelectAll(); }, u"X1;X3;X4;X5;"},
        {"marked by IDs", [&] { grid->SelectRows(u"X1;X4"); }, u"X1;X3;X4;"},
        {"Insert", KeyWork(VK_INSERT, 0), u"X3;X5;"},
        {"the current row marked", [&] { grid->SelectedRows()->SetCurrentRowSelected(true); }, u"X3;X5;"},
        {"the marks inverted", [&] { grid->InvertSelectedRows(); }, u"X1;X4;X5;"},
    };
    for (const auto& w : works)
        for (const char* victim : {"nothing", "the grid", "the form"}) {
            SCOPED_TRACE(testing::Message() << w.Name << ", freeing " << victim);
            delete form;
            MakeForm();
            auto* d = FiveRowsOfTheirOwn();
            TDataSource src;
            src.SetDataSet(d);
            grid->SetDataSource(&src);
            ASSERT_EQ(grid->SelectRows(u"X2;X3"), 2);
            d->Last();
            for (Integer i = d->Collection()->GetCount() - 1; i >= 0; --i)
                if (d->Item(i)->GetID() == u"X2") d->Collection()->Remove(d->Item(i));
            TSelectionHeard heard;
            const bool freesForm = std::string(victim) == "the form";
            if (std::string(victim) != "nothing") heard.Victim = freesForm ? static_cast<TObject*>(form) : grid;
            grid->AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent(&heard, &TSelectionHeard::Heard);
            w.Run();
            EXPECT_EQ(heard.Lists.size(), 1u);
            if (!heard.Lists.empty()) EXPECT_EQ(heard.Lists.back(), String(w.Told));
            if (std::string(victim) == "nothing") {
                grid->AfterSelectionChanged = TQxDbGridAfterSelectionChangedEvent();
                grid->SetDataSource(&source);
            } else {
                grid = nullptr;
                if (freesForm) form = nullptr;
            }
            delete d;
            if (!form) MakeForm();
        }
}
