// A data grid's column put into another grid's columns: the grid that holds it now hears when its popup menu or its
// field goes, and the grid it left keeps nothing of it (what it drags, shows, or frees as its image column).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "datasets/RxMemDS.h"
#include "gridbase/uVclDBGrids.h"
#include "grids/uQCLDBGrid.h"
#include "grids/uQxDBGrid.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "system/uAppContext.h"

namespace column_moves {

struct TGridKind {
    const char* Name;
    std::function<TQVclCustomDBGrid*(TComponent*)> Make;
};
const TGridKind kGrids[] = {
    {"TQVclDBGrid", [](TComponent* O) -> TQVclCustomDBGrid* { return new TQVclDBGrid(O); }},
    {"TQCLDBGrid", [](TComponent* O) -> TQVclCustomDBGrid* { return new TQCLDBGrid(O); }},
    {"TQxDBGrid", [](TComponent* O) -> TQVclCustomDBGrid* { return new TQxDBGrid(O); }},
};

// Two grids on one form; the first shows a dataset of its own, the second none.
struct DBGridColumnMoves : ::testing::Test {
    std::unique_ptr<TRxMemoryData> ds;
    std::unique_ptr<TDataSource> source;
    TForm* form = nullptr;
    TQVclCustomDBGrid* a = nullptr;
    TQVclCustomDBGrid* b = nullptr;

    void SetUp() override { CreateTopAppContext(); }
    void TearDown() override {
        delete form;
        form = nullptr;
        source.reset();
        ds.reset();
        DisposeTopAppContext();
    }
    void Make(const TGridKind& AKind) {
        delete form;
        source.reset();
        ds = std::make_unique<TRxMemoryData>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->Open();
        for (Integer i = 1; i <= 5; ++i) ds->AppendRecord({i, String(u"Name") + IntToStr(i)});
        ds->First();
        source = std::make_unique<TDataSource>();
        source->SetDataSet(ds.get());
        form = new TForm();
        form->SetBounds(0, 0, 640, 360);
        form->Show();
        a = AKind.Make(form);
        b = AKind.Make(form);
        a->SetParent(form);
        b->SetParent(form);
        a->SetBounds(0, 0, 300, 200);
        b->SetBounds(320, 0, 300, 200);
        a->SetDataSource(source.get());
    }
    void Paint(TQVclCustomDBGrid* AGrid) {
        TBitmap picture(AGrid->Width(), AGrid->Height());
        AGrid->PaintTo(picture.Canvas(), 0, 0);
    }
};

// What the moved column points at, and how it goes.
struct TReferenceCase {
    const char* Name;
    std::function<void(DBGridColumnMoves&, TColumn*)> Give;
    std::function<void(DBGridColumnMoves&)> Free;
    std::function<bool(TColumn*)> Cleared;
};
const TReferenceCase kReferences[] = {
    {"popup menu",
     [](DBGridColumnMoves& F, TColumn* C) { C->SetPopupMenu(new TPopupMenu(F.form)); },
     [](DBGridColumnMoves&) {},  // freed by the case: it is the column's own
     [](TColumn* C) { return C->PopupMenu() == nullptr; }},
    {"field",
     [](DBGridColumnMoves&, TColumn* C) { C->SetFieldName(u"Name"); },
     [](DBGridColumnMoves& F) {
         F.source.reset();
         F.ds.reset();
     },
     [](TColumn* C) { return C->Field() == nullptr; }},
};

// What is done with the grids once the referenced object went.
struct TUseCase {
    const char* Name;
    std::function<void(DBGridColumnMoves&, TColumn*)> Run;
};
const TUseCase kUses[] = {
    {"the first grid's columns take the second's", [](DBGridColumnMoves& F, TColumn*) {
         F.a->Columns()->Assign(F.b->Columns());
     }},
    {"a column added to the second grid takes the moved one", [](DBGridColumnMoves& F, TColumn* C) {
         F.b->Columns()->Add()->Assign(C);
     }},
    {"the second grid laid out and painted", [](DBGridColumnMoves& F, TColumn*) {
         F.b->LayoutChanged();
         F.Paint(F.b);
     }},
    {"the moved column's width and title read", [](DBGridColumnMoves&, TColumn* C) {
         static_cast<void>(C->Width());
         static_cast<void>(C->Title()->Caption());
         static_cast<void>(C->Alignment());
     }},
};

TEST_F(DBGridColumnMoves, TheGridThatHoldsAMovedColumnHearsWhenWhatItPointsAtGoes) {
    for (const TGridKind& kind : kGrids)
        for (const TReferenceCase& ref : kReferences)
            for (const TUseCase& use : kUses) {
                SCOPED_TRACE(std::string(kind.Name) + ", " + ref.Name + ": " + use.Name);
                Make(kind);
                TColumn* col = a->Columns()->Add();
                col->SetFieldName(u"Name");
                ref.Give(*this, col);
                TPopupMenu* menu = col->PopupMenu();
                ASSERT_TRUE(!ref.Cleared(col));
                col->SetCollection(b->Columns());
                ASSERT_EQ(col->Grid(), b);
                delete menu;
                ref.Free(*this);
                EXPECT_TRUE(ref.Cleared(col));
                use.Run(*this, col);
            }
}

// A column that left the grid (moved to another grid, or freed with the grid's columns) is not dragged, shown or freed
// by it again.
struct TLeaveCase {
    const char* Name;
    std::function<void(DBGridColumnMoves&, TColumn*)> Leave;
};
const TLeaveCase kLeaves[] = {
    {"moved to the other grid and freed there", [](DBGridColumnMoves& F, TColumn* C) {
         C->SetCollection(F.b->Columns());
         F.b->Columns()->Clear();
     }},
    {"moved to the other grid", [](DBGridColumnMoves& F, TColumn* C) { C->SetCollection(F.b->Columns()); }},
    {"freed with the grid's columns", [](DBGridColumnMoves& F, TColumn*) { F.a->Columns()->Clear(); }},
};

TEST_F(DBGridColumnMoves, TheImageColumnThatLeftIsNotTheGridsAnyMore) {
    TImageList images;
    images.SetWidth(16);
    images.SetHeight(16);
    TBitmap picture(16, 16);
    images.Add(&picture, nullptr);
    for (const TLeaveCase& leave : kLeaves) {
        SCOPED_TRACE(leave.Name);
        Make(kGrids[2]);
        auto* qa = static_cast<TQxDBGrid*>(a);
        a->Columns()->Add()->SetFieldName(u"Name");
        qa->SetImages(&images);
        qa->SetImageFieldName(u"ID");
        TColumn* image = qa->ImageColumn();
        ASSERT_NE(image, nullptr);
        const Integer offset = qa->GetIndicatorOffset();
        leave.Leave(*this, image);
        EXPECT_EQ(qa->ImageColumn(), nullptr);
        EXPECT_EQ(qa->GetIndicatorOffset(), offset - 1);
        // the grid makes its image column anew, and drops it
        qa->SetImageFieldName(u"Name");
        qa->SetImageFieldName(u"");
        Paint(a);
        Paint(b);
        qa->SetImages(nullptr);
    }
}

TEST_F(DBGridColumnMoves, AColumnMovedOutIsNotAmongTheShowingColumnsOfTheGridItLeft) {
    for (const TGridKind& kind : kGrids) {
        SCOPED_TRACE(kind.Name);
        Make(kind);
        TColumn* col = a->Columns()->Add();
        col->SetFieldName(u"Name");
        a->Columns()->Add()->SetFieldName(u"ID");
        ASSERT_EQ(a->VisibleColumns().size(), 2u);
        // the grid laid out before the column left keeps its layout while it is locked
        a->BeginLayout();
        col->SetCollection(b->Columns());
        for (const TColumn* c : a->VisibleColumns()) EXPECT_NE(c, col);
        delete col;
        a->EndLayout();
        EXPECT_EQ(a->VisibleColumns().size(), 1u);
        Paint(a);
    }
}

// A column moved in stands behind the grid's own made-up column until the next layout, which frees that one. Folding
// the moved column lays the grid out: the current column it had is gone then, and the grid goes on with what it has.
TEST_F(DBGridColumnMoves, FoldingAColumnWhoseLayoutFreesTheCurrentColumn) {
    for (const TGridKind& kind : kGrids) {
        SCOPED_TRACE(kind.Name);
        Make(kind);
        Paint(b);
        ASSERT_EQ(b->Columns()->Count(), 1);
        ASSERT_FALSE(b->Columns()->Items(0)->Stored());
        ASSERT_EQ(b->SelectedIndex(), 0);
        TColumn* col = a->Columns()->Add();
        col->SetFieldName(u"Name");
        col->SetCollection(b->Columns());
        col->SetExpanded(false);
        ASSERT_EQ(b->Columns()->Count(), 1);
        EXPECT_EQ(b->Columns()->Items(0), col);
        EXPECT_EQ(b->SelectedIndex(), 0);
        Paint(b);
    }
}

}  // namespace column_moves
