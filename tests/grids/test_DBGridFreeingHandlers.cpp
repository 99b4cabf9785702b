// A user's handler that frees the data grid at a later firing of its event: the key that the framework grid and
// its base both ask about, the paint of the titles that starts a column's move, the switch of the grid's data
// and the notifications its data link passes on. What runs after the handler touches nothing of the grid.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FreeingAtFiring.h"
#include "datasets/RxMemDS.h"
#include "grids/uQxDBGrid.h"
#include "platform/vcl/ExtCtrls.h"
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
    // A new shown form with a grid that edits cell by cell; an edit left open by the case before is cancelled.
    TQxDBGrid* NewFormsEditableGrid() {
        if (ds->State() == dsEdit) ds->Cancel();
        delete form;
        form = new TForm();
        form->SetBounds(0, 0, 520, 360);
        form->Show();
        TQxDBGrid* grid = NewGrid();
        TDBGridOptions options = grid->Options() + TDBGridOptions{dgEditing};
        options.Exclude(dgRowSelect);
        grid->SetOptions(options);
        return grid;
    }
    // A new form whose grid edits the name of the 13th record (F2), with "x" typed or not.
    TQxDBGrid* NewEditingGrid(bool ATyped) {
        TQxDBGrid* grid = NewFormsEditableGrid();
        ds->First();
        ds->MoveBy(12);
        grid->SetFocus();
        grid->SetSelectedIndex(1);
        ProcessWindowMessages();
        SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
        if (ATyped && grid->InplaceEditor()) SendMessage(grid->InplaceEditor()->Handle(), WM_CHAR, u'x', 0);
        return grid;
    }
};

// Scaling the grid resizes it: its handler asked for its limits may free the grid or the form at any firing,
// and the scaling goes no further into what was freed.
TEST_F(DBGridFreeingHandlers, TheLimitsHandlerMayFreeTheGridOrTheFormWhileItIsScaled) {
    TQxDBGrid* grid = nullptr;
    auto make = [&] {
        delete form;
        form = new TForm();
        form->SetBounds(0, 0, 520, 360);
        form->Show();
        grid = NewGrid();
    };
    FreeAtEachFiring<TConstrainedResizeEvent>({{"scaled", [&] { grid->ScaleBy(2, 1); }}}, make, grid, form,
                                              [](TQxDBGrid* g, TConstrainedResizeEvent e) { g->OnConstrainedResize = e; });
}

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

// The grid's data changes under it: another source, another dataset under the source, the dataset closed and
// opened, moved, refreshed, a record posted with the editor's text, a field asking for the focus. A handler of
// either dataset, of a field of either, or of the grid frees the grid or its form at each of its firings.
struct DBGridDataSwitchFreeing : DBGridFreeingHandlers {
    std::unique_ptr<TRxMemoryData> other;
    TDataSource otherSource;
    TQxDBGrid* grid = nullptr;
    void SetUp() override {
        DBGridFreeingHandlers::SetUp();
        other = std::make_unique<TRxMemoryData>();
        other->FieldDefs()->Add(u"ID", ftInteger);
        other->FieldDefs()->Add(u"Name", ftString, 20);
        other->Open();
        for (Integer i = 1; i <= 5; ++i) other->AppendRecord({100 + i, String(u"Other") + IntToStr(i)});
        other->First();
        otherSource.SetDataSet(other.get());
    }
    void TearDown() override {
        ClearHandlers();
        otherSource.SetDataSet(nullptr);
        DBGridFreeingHandlers::TearDown();
        other.reset();
    }
    std::vector<TDataSet*> DataSets() { return {ds.get(), other.get()}; }
    void ClearHandlers() {
        for (TDataSet* d : DataSets()) {
            d->AfterOpen = d->AfterClose = d->AfterScroll = d->AfterPost = {};
            for (TField* f : *d->Fields()) {
                f->OnGetText = {};
                f->OnChange = {};
            }
        }
    }
    // A new form with a grid on the first source, the editor shown on the current record's name.
    void Make() {
        ClearHandlers();
        delete form;
        source.SetDataSet(ds.get());
        if (ds->State() == dsEdit || ds->State() == dsInsert) ds->Cancel();
        if (!ds->Active()) ds->Open();
        for (Integer i = ds->RecordCount() + 1; i <= 20; ++i) ds->AppendRecord({i, String(u"Name") + IntToStr(i)});
        ds->First();
        // the text typed before is no change when typed again
        if (ds->FieldByName(u"Name")->AsString() != u"Name1") {
            ds->Edit();
            ds->FieldByName(u"Name")->SetAsString(u"Name1");
            ds->Post();
        }
        form = new TForm();
        form->SetBounds(0, 0, 520, 360);
        form->Show();
        grid = NewGrid();
        TDBGridOptions options = grid->Options() + TDBGridOptions{dgEditing, dgAlwaysShowEditor};
        options.Exclude(dgRowSelect);
        grid->SetOptions(options);
        grid->SetFocus();
        grid->SetSelectedIndex(1);
        ProcessWindowMessages();
    }
    // Types on the grid, which hands the key to its editor: whether the grid is still there.
    bool TypeIntoEditor() {
        const TSurvival alive(grid);
        SendMessage(grid->Handle(), WM_CHAR, 'x', 0);
        if (alive) ProcessWindowMessages();
        return bool(alive);
    }
    // The work, then a paint of what is left.
    TFreeingWork Work(const char* AName, std::function<void()> ARun) {
        return {AName, [this, ARun] {
                    const TSurvival alive(grid);
                    ARun();
                    if (alive) grid->Repaint();
                }};
    }
    // The works by their place: the source switched, the dataset switched, closed and opened, moved, the editor's
    // text posted, the focus asked for, another field set; none when empty.
    std::vector<TFreeingWork> Works(std::vector<size_t> AOnly = {}) {
        const std::vector<TFreeingWork> all{
            Work("the grid's source set to another", [this] { grid->SetDataSource(&otherSource); }),
            Work("the source's dataset set to another", [this] { source.SetDataSet(other.get()); }),
            Work("the dataset closed and opened", [this] {
                ds->Close();
                ds->Open();
            }),
            Work("the dataset moved and refreshed", [this] {
                ds->Next();
                ds->Refresh();
            }),
            Work("the editor's text posted", [this] {
                TypeIntoEditor();
                if (ds->State() == dsEdit) ds->Post();
            }),
            Work("a field asks for the focus while the editor's text waits", [this] {
                if (TypeIntoEditor()) ds->FieldByName(u"ID")->FocusControl();
            }),
            Work("another field set while the editor's text waits", [this] {
                if (TypeIntoEditor()) ds->FieldByName(u"ID")->SetAsInteger(999);
            }),
        };
        if (AOnly.empty()) return all;
        std::vector<TFreeingWork> works;
        for (size_t i : AOnly) works.push_back(all[i]);
        return works;
    }
};

TEST_F(DBGridDataSwitchFreeing, AHandlerOfTheDataOrOfTheGridMayFreeTheGridOrItsForm) {
    const std::function<void()> make = [this] { Make(); };
    {
        SCOPED_TRACE("a field's OnGetText, either dataset");
        // a closed memory dataset drops its fields with their handlers
        FreeAtEachFiring<TFieldGetTextEvent>(Works({0, 1, 3, 4, 5}), make, grid, form, [this](TQxDBGrid*, TFieldGetTextEvent e) {
            for (TDataSet* d : DataSets())
                for (TField* f : *d->Fields()) f->OnGetText = e;
        });
    }
    {
        SCOPED_TRACE("a field's OnChange");
        FreeAtEachFiring<TFieldNotifyEvent>(Works({4, 5, 6}), make, grid, form, [this](TQxDBGrid*, TFieldNotifyEvent e) {
            ds->FieldByName(u"Name")->OnChange = e;
        });
    }
    {
        SCOPED_TRACE("AfterOpen, AfterClose, AfterScroll, AfterPost, either dataset");
        FreeAtEachFiring<TDataSetNotifyEvent>(Works({2, 3, 4}), make, grid, form, [this](TQxDBGrid*, TDataSetNotifyEvent e) {
            for (TDataSet* d : DataSets()) d->AfterOpen = d->AfterClose = d->AfterScroll = d->AfterPost = e;
        });
    }
    {
        SCOPED_TRACE("the grid's OnColEnter and OnColExit");
        FreeAtEachFiring<TNotifyEvent>(Works({5}), make, grid, form, [](TQxDBGrid* g, TNotifyEvent e) {
            g->OnColEnter = g->OnColExit = e;
        });
    }
    {
        SCOPED_TRACE("the grid's OnChangeColumnsDefinition");
        FreeAtEachFiring<TNotifyEvent>(Works({0, 1, 2}), make, grid, form, [](TQxDBGrid* g, TNotifyEvent e) {
            g->OnChangeColumnsDefinition = e;
        });
    }
    {
        SCOPED_TRACE("the grid's OnDrawColumnCell");
        FreeAtEachFiring<TDrawColumnCellEvent>(Works(), make, grid, form,
                                               [](TQxDBGrid* g, TDrawColumnCellEvent e) { g->OnDrawColumnCell = e; });
    }
}

// The grid edits the name of the 13th record (F2, "x" typed or not) and is made lower, or lower and narrower: the
// rows are counted anew, and the current row, no longer in the window, moves into it, which ends the edit: the
// editor hands the focus to the grid as it hides, and its exit may free the grid or the form at any firing. The
// row count, the current cell and the editor go no further into what was freed.
TEST_F(DBGridFreeingHandlers, TheEditorsExitMayFreeTheGridOrTheFormAsTheEditingGridIsMadeLower) {
    TQxDBGrid* grid = nullptr;
    const std::vector<TFreeingWork> works{{"lower", [&] { grid->SetBounds(0, 0, 500, 90); }},
                                          {"narrower and lower", [&] { grid->SetBounds(0, 0, 300, 90); }}};
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "x typed" : "nothing typed");
        const auto make = [&] {
            grid = NewEditingGrid(typed);
            ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
        };
        FreeAtEachFiring<TNotifyEvent>(works, make, grid, form,
                                       [](TQxDBGrid* g, TNotifyEvent e) { g->InplaceEditor()->OnExit = e; });
    }
}

// The same exit as the edited cell leaves the window otherwise: the column before it widened past the window, or
// the view scrolled to the right of it. The grid's own reactions to the widths and to the view (its columns, its
// top-left handler) go no further into what was freed.
TEST_F(DBGridFreeingHandlers, TheEditorsExitMayFreeTheGridOrTheFormAsAWidthOrTheViewTakesTheCellOut) {
    TQxDBGrid* grid = nullptr;
    const std::vector<TFreeingWork> works{{"the column before widened", [&] { grid->SetColWidths(1, 2000); }},
                                          {"the view scrolled right", [&] { grid->SetLeftCol(2); }}};
    for (size_t w = 0; w < works.size(); ++w) {
        const auto make = [&, w] {
            grid = NewFormsEditableGrid();
            ds->First();
            // the name, after the ID widened; the ID, left of the view (the widths a grid before kept set back)
            grid->SetColWidths(1, 64);
            grid->SetColWidths(2, w == 1 ? 2000 : 64);
            grid->SetFocus();
            grid->SetSelectedIndex(w == 0 ? 1 : 0);
            ProcessWindowMessages();
            SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
            ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
        };
        FreeAtEachFiring<TNotifyEvent>({works[w]}, make, grid, form, [](TQxDBGrid* g, TNotifyEvent e) {
            g->InplaceEditor()->OnExit = e;
            g->OnTopLeftChanged = e;
        });
    }
}

// Sized while it edits, with nobody freeing anything, the grid goes on as before: a new width keeps the editor over
// the cell; made lower, the row of the record edited comes into the window and the edit ends there, and F2 edits
// that record's cell again.
TEST_F(DBGridFreeingHandlers, AGridSizedWhileItEditsKeepsItsEditorOverTheCellOrEndsTheEditOnTheSameRecord) {
    const struct {
        const char* Way;
        Integer Width, Height;
        bool StillEdits;
    } kSizes[] = {{"narrower", 300, 300, true}, {"lower", 500, 90, false}, {"narrower and lower", 300, 90, false}};
    for (const auto& [way, width, height, stillEdits] : kSizes) {
        SCOPED_TRACE(way);
        TQxDBGrid* grid = NewEditingGrid(false);
        TQVclInplaceEdit* editor = grid->InplaceEditor();
        ASSERT_TRUE(editor && editor->Visible());
        grid->SetBounds(0, 0, width, height);
        ProcessWindowMessages();
        EXPECT_EQ(ds->FieldByName(u"ID")->AsInteger(), 13);
        if (!stillEdits) {
            EXPECT_FALSE(editor->Visible());
            SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
        }
        ASSERT_EQ(grid->InplaceEditor(), editor);
        ASSERT_TRUE(editor->Visible());
        EXPECT_EQ(editor->BoundsRect(), grid->CellRect(grid->Col(), grid->Row()));
        EXPECT_EQ(editor->Text(), u"Name13");
        delete grid;
    }
}

// The grid edits the name of the 13th record and is scaled (its widths set anew, the editor loaded again as its cell
// moves) or has its indicator widened past the window (the scroll bars set anew take the cell out): the editor's
// change and exit, and the top-left handler, may free the grid or the form at any firing; the exit may free the
// editor alone, which the grid then forgets and replaces at the next edit.
TEST_F(DBGridFreeingHandlers, TheEditorsHandlersMayFreeTheGridTheFormOrTheEditorAloneAsTheEditingGridIsScaledOrWidened) {
    TQxDBGrid* grid = nullptr;
    const auto make = [&] {
        if (ds->State() == dsEdit) ds->Cancel();
        ds->FieldByName(u"Name")->OnGetText = TFieldGetTextEvent();
        grid = NewEditingGrid(true);
        ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
    };
    const TFreeingWork scaled{"scaled", [&] { grid->ScaleBy(1, 2); }};
    const TFreeingWork widened{"the indicator widened", [&] { grid->SetColWidths(0, 2000); }};
    FreeAtEachFiring<TNotifyEvent>({scaled}, make, grid, form,
                                   [](TQxDBGrid* g, TNotifyEvent e) { g->InplaceEditor()->OnChange = e; });
    FreeAtEachFiring<TNotifyEvent>({widened}, make, grid, form, [](TQxDBGrid* g, TNotifyEvent e) {
        g->InplaceEditor()->OnExit = e;
        g->OnTopLeftChanged = e;
    });
    make();
    TObject* editor = grid->InplaceEditor();
    TFreeingAtFiring<TObject> freer(&editor, 1);
    grid->InplaceEditor()->OnExit = freer.Handler<TNotifyEvent>();
    widened.Run();
    ASSERT_EQ(editor, nullptr) << "the editor's exit did not run";
    grid->SetColWidths(0, 11);
    if (!grid->EditorMode()) SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
    ASSERT_TRUE(grid->InplaceEditor() && grid->InplaceEditor()->Visible());
    SendMessage(grid->InplaceEditor()->Handle(), WM_CHAR, u'y', 0);
    EXPECT_EQ(grid->InplaceEditor()->Text().back(), u'y');
}


// The grid edits the name of the 13th record with the column's pick list dropped (Alt+Down) and is made lower: the
// list closes as the editor hides. The editor's exit and the top-left handler may free the grid or the form at any
// firing; nothing goes on in what was freed. Made narrower and put on a panel, its list,
// a window of its own, is made anew there, and the window it had goes (left, it took the freed list's messages).
TEST_F(DBGridFreeingHandlers, TheHandlersMayFreeTheGridOrTheFormAsTheGridWhosePickListIsDroppedIsSized) {
    TQxDBGrid* grid = nullptr;
    TPanel* panel = nullptr;
    const auto make = [&] {
        grid = NewFormsEditableGrid();
        grid->Columns()->Add()->SetFieldName(u"ID");
        TColumn* column = grid->Columns()->Add();
        column->SetFieldName(u"Name");
        column->PickList()->Add(u"jeden");
        column->PickList()->Add(u"dva");
        panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(0, 0, 500, 300);
        panel->SendToBack();
        ds->First();
        ds->MoveBy(12);
        grid->SetFocus();
        grid->SetSelectedIndex(1);
        ProcessWindowMessages();
        SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
        auto* editor = dynamic_cast<TQVclInplaceEditList*>(grid->InplaceEditor());
        ASSERT_TRUE(editor && editor->Visible());
        SetKeyboardShiftState(1 << ssAlt);
        SendMessage(editor->Handle(), WM_KEYDOWN, VK_DOWN, 0);
        SetKeyboardShiftState(0);
        ASSERT_TRUE(editor->ListVisible());
    };
    const std::vector<TFreeingWork> works{{"lower", [&] { grid->SetBounds(0, 0, 500, 90); }}};
    FreeAtEachFiring<TNotifyEvent>(works, make, grid, form, [](TQxDBGrid* g, TNotifyEvent e) {
        g->InplaceEditor()->OnExit = e;
        g->OnTopLeftChanged = e;
    });
    // narrower, or put on a panel, the grid asks none of these handlers (nor the name's OnGetText, made lower); its
    // list's window is made anew on the panel, and the one it had goes
    make();
    TQVclInplaceEdit* editor = grid->InplaceEditor();
    const HWND before = static_cast<TQVclInplaceEditList*>(editor)->PickList()->Handle();
    grid->SetBounds(0, 0, 300, 300);
    grid->SetParent(panel);
    TCustomListBox* list = static_cast<TQVclInplaceEditList*>(editor)->PickList();
    EXPECT_TRUE(!IsWindow(before) || (list->HandleAllocated() && list->Handle() == before))
        << "the list's first window outlived its control's forgetting it";
    delete form;
    form = nullptr;
    // a window left of the freed list would take these
    EXPECT_FALSE(IsWindow(before));
    ProcessWindowMessages();
}


} // namespace dbgrid_freeing
