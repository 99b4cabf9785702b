// A user's handler that frees the data grid at a later firing of its event: the key that the framework grid and
// its base both ask about, and the paint of the titles that starts a column's move. What runs after the handler
// touches nothing of the grid.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FreeingAtFiring.h"
#include "datasets/RxMemDS.h"
#include "grids/uQxDBGrid.h"
#include "platform/vcl/Forms.h"
#include "system/uAppContext.h"

namespace dbgrid_freeing {

LPARAM AtPoint(Integer x, Integer y) { return LPARAM(((y & 0xFFFF) << 16) | (x & 0xFFFF)); }

std::string AtFiring(const std::string& AWhat, Integer AFiring) {
    return AWhat + " at firing " + std::to_string(AFiring);
}

struct DBGridFreeingHandlers : ::testing::Test {
    std::unique_ptr<TRxMemoryData> ds;
    TDataSource source;
    TForm* form = nullptr;
    void SetUp() override {
        CreateTopAppContext();
        ds = std::make_unique<TRxMemoryData>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->Open();
        for (Integer i = 1; i <= 20; ++i) ds->AppendRecord({i, String(u"Name") + IntToStr(i)});
        ds->First();
        source.SetDataSet(ds.get());
        form = new TForm();
        form->SetBounds(0, 0, 520, 360);
        form->Show();
    }
    void TearDown() override {
        SetKeyboardShiftState(0);
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        DisposeTopAppContext();
    }
    TQxDBGrid* NewGrid() {
        auto* g = new TQxDBGrid(form);
        g->SetParent(form);
        g->SetBounds(0, 0, 500, 300);
        g->SetDataSource(&source);
        return g;
    }
};

// The framework grid asks about a key, then its base asks once more: the second answer may free the grid.
TEST_F(DBGridFreeingHandlers, TheKeysHandlerMayFreeTheGridAtEitherQuestion) {
    for (Integer firing = 1; firing <= 2; ++firing) {
        SCOPED_TRACE(AtFiring("Escape, OnAcceptKey", firing));
        TQxDBGrid* grid = NewGrid();
        grid->SetFocus();
        TFreeingAtFiring<TQxDBGrid> freer(&grid, firing);
        grid->OnAcceptKey = freer.Handler<TQxOnAcceptKeyEvent>();
        SendMessage(grid->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
        EXPECT_EQ(grid, nullptr) << "the key fired the handler " << freer.Fired << " times";
        delete grid;
    }
}

// A press on a title starts the column's move: the grid paints the titles before it draws the move line, and a
// title's handler (asked once per title) may free the grid there.
TEST_F(DBGridFreeingHandlers, ATitlesHandlerMayFreeTheGridWhoseColumnMoveStarts) {
    for (Integer firing = 1; firing <= 2; ++firing) {
        SCOPED_TRACE(AtFiring("OnGetBtnParams", firing));
        TQxDBGrid* grid = NewGrid();
        grid->SetTitleButtons(true);
        grid->SetFocus();
        ProcessWindowMessages();
        TFreeingAtFiring<TQxDBGrid> freer(&grid, firing);
        grid->OnGetBtnParams = freer.Handler<TGetBtnParamsEvent>();
        grid->Invalidate();
        const TRect r = grid->CellRect(2, 0);
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtPoint(r.Left + 6, r.Top + 4));
        EXPECT_EQ(grid, nullptr) << "the press fired the handler " << freer.Fired << " times";
        if (grid) SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtPoint(r.Left + 6, r.Top + 4));
        delete grid;
    }
}

// The editor always shown loads the current field's text as the record moves: the field's OnGetText may free the
// form with the grid there, or in the paint that follows the move.
TEST_F(DBGridFreeingHandlers, AFieldsTextHandlerMayFreeTheFormWhileTheEditorFollowsTheRecord) {
    for (Integer firing = 1; firing <= 16; ++firing) {
        SCOPED_TRACE(AtFiring("the field's OnGetText", firing));
        if (firing > 1) TearDown(), SetUp();
        TQxDBGrid* grid = NewGrid();
        TDBGridOptions options = grid->Options() + TDBGridOptions{dgEditing, dgAlwaysShowEditor};
        options.Exclude(dgRowSelect);
        grid->SetOptions(options);
        grid->SetFocus();
        ProcessWindowMessages();
        TFreeingAtFiring<TForm> freer(&form, firing);
        TField* id = ds->FieldByName(u"ID");
        id->OnGetText = freer.Handler<TFieldGetTextEvent>();
        for (Integer step = 0; step < 4 && form; ++step) {
            if (step % 2 == 0) ds->Next();
            else ds->Prior();
            if (form) ProcessWindowMessages();
        }
        EXPECT_EQ(form, nullptr) << "the moves fired the handler " << freer.Fired << " times";
        id->OnGetText = {};
    }
}

// A click on a column's title, as the grid's title message and as a press and release on the title: the
// title's handler frees the grid, or the post of the record being edited (which the click makes first) frees
// its form. Nothing of the grid is touched afterwards.
TEST_F(DBGridFreeingHandlers, ATitleClickWhoseHandlerOrPostFreesTheGridEndsThere) {
    const struct {
        const char* What;
        bool ByMessage;
        bool FreeFormInPost; // else the title's handler frees the grid
    } cases[] = {
        {"the title message, OnTitleClick frees the grid", true, false},
        {"the title message, the record's post frees the form", true, true},
        {"a press on the title, OnTitleClick frees the grid", false, false},
        {"a press on the title, the record's post frees the form", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TearDown(), SetUp();
        TQxDBGrid* grid = NewGrid();
        grid->SetOptions(grid->Options() + TDBGridOptions{dgTitleClick});
        grid->SetFocus();
        ProcessWindowMessages();
        TFreeingAtFiring<TQxDBGrid> gridFreer(&grid, 1);
        TFreeingAtFiring<TForm> formFreer(&form, 1);
        if (c.FreeFormInPost) {
            ds->Edit();
            ds->FieldByName(u"Name")->SetAsString(u"Changed");
            ds->AfterPost = formFreer.Handler<TDataSetNotifyEvent>();
        } else {
            grid->OnTitleClick = gridFreer.Handler<TDBGridClickEvent>();
        }
        if (c.ByMessage) {
            SendMessage(grid->Handle(), TQxDBGrid::WM_COLUMNTITLECLICK, 1, 0);
        } else {
            const TRect r = grid->CellRect(2, 0);
            SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtPoint(r.Left + 6, r.Top + 4));
            if (grid && form) SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtPoint(r.Left + 6, r.Top + 4));
        }
        ds->AfterPost = {};
        if (c.FreeFormInPost) EXPECT_EQ(form, nullptr);
        else EXPECT_EQ(grid, nullptr);
        if (form) delete grid;
    }
}

} // namespace dbgrid_freeing
