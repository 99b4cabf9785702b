// Steps and unreached events of the string, draw and data grids and the navigator.
#include "FreeingSteps.h"

#include "gridbase/uVclDBGrids.h"
#include "gridbase/uVclGrids.h"
#include "grids/uQCLDBGrid.h"
#include "grids/uQxDBGrid.h"
#include "platform/rtl/Interaction.h"
#include "platform/vcl/Controls.h"

#include "controls/uQCLStringGrid.h"

namespace setups::grids {

// Picks the data grids that do not publish DataSource; a grid that publishes it is turned down
// here.
bool IsDataGridWithoutSource(TComponent* AObject) {
    return AObject->Is<TQVclCustomDBGrid>() && !Publishes(AObject, u"DataSource");
}

// AObject must have passed IsDataGridWithoutSource or be another TQVclCustomDBGrid, since the cast
// is unchecked. The source is owned by the form, so the grid does not have to free it.
void GiveDataGridSource(TStage& AStage, TComponent* AObject) {
    auto* source = new TDataSource(AStage.Form());
    source->SetDataSet(AStage.MakeData());
    static_cast<TQVclCustomDBGrid*>(AObject)->SetDataSource(source);
}

bool IsDrawGrid(TComponent* AObject) { return AObject->Is<TQVclCustomDrawGrid>(); }

// The new options are added to those the grid already has. The two moving options are what the
// header drag steps test for before they do anything, and the extra rows leave room to scroll and
// to drop a row.
void GiveDrawGridOptions(TStage&, TComponent* AObject) {
    auto* g = static_cast<TQVclCustomDrawGrid*>(AObject);
    g->SetRowCount(30);
    g->SetOptions(g->Options() + TGridOptions{goColMoving, goRowMoving, goEditing, goFixedRowClick, goFixedColClick});
}

bool IsStringGrid(TComponent* AObject) { return AObject->Is<TQCLCustStringGrid>(); }

// Sorting is switched on for the grid and for each column as well. Row 0 is left as it is, being
// the header.
void GiveSortedColumns(TStage&, TComponent* AObject) {
    auto* g = static_cast<TQCLCustStringGrid*>(AObject);
    g->SetClickSort(true);
    for (Integer c = 0; c < g->ColCount(); ++c) {
        g->ColumnsOptions()->GetColumnOptions(c)->SetEnableSort(true);
        // The formula gives values out of order, so a sort has rows to move: column 0 gets 7, 3
        // and 10 in rows 1, 2 and 3.
        for (Integer r = 1; r < g->RowCount(); ++r) g->SetCells(c, r, IntToStr((r * 7 + c) % 11));
    }
}

bool IsDataGrid(TComponent* AObject) { return AObject->Is<TQVclCustomDBGrid>(); }

void GiveTitleButtons(TStage&, TComponent* AObject) {
    // A grid kind may publish only some of these, so each is looked up before it is set; the
    // ordinal 1 is True for a Boolean property.
    for (const char16_t* name : {u"TitleButtons", u"MultiSelect", u"ShowCellHint"})
        if (Publishes(AObject, name)) SetOrdProp(AObject, GetPropInfo(AObject, name), 1);
}

} // namespace setups::grids

namespace freeing {
namespace grids {

using setups::TStage;

// Asks the stage anew on each call and gives nil when the object is gone or is no grid. Steps call
// it again after a message instead of keeping the old pointer.
TQVclCustomGrid* Grid(TStage& AStage) {
    TComponent* o = AStage.Object();
    return o && o->Is<TQVclCustomGrid>() ? static_cast<TQVclCustomGrid*>(o) : nullptr;
}

TQVclCustomDBGrid* DataGrid(TStage& AStage) {
    TComponent* o = AStage.Object();
    return o && o->Is<TQVclCustomDBGrid>() ? static_cast<TQVclCustomDBGrid*>(o) : nullptr;
}

// The point is in the grid's client coordinates, as mouse messages expect: a cell from 64 to 128
// across and 0 to 24 down gives (96, 12). The steps pass fixed cells or ones counted from LeftCol
// and TopRow, which are in view or close to it.
TPoint Centre(TQVclCustomGrid* AGrid, Integer ACol, Integer ARow) {
    const TRect r = AGrid->CellRect(ACol, ARow);
    return TPoint((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
}

// The grid's cell editor while it shows (asked again after anything that may have freed the grid).
TQVclInplaceEdit* Editor(TStage& AStage) {
    TQVclCustomGrid* g = Grid(AStage);
    TQVclInplaceEdit* e = g ? g->InplaceEditor() : nullptr;
    return e && e->HandleAllocated() && e->Visible() ? e : nullptr;
}

// The grid focused and its editor opened with F2, as a user does.
TQVclInplaceEdit* OpenEditor(TStage& AStage) {
    TQVclCustomGrid* g = Grid(AStage);
    if (!g || !g->CanFocus()) return nullptr;
    g->SetFocus();
    // Taking the focus runs enter and exit handlers, and one of them may have freed the object.
    if (!AStage.Object()) return nullptr;
    Key(AStage, WM_KEYDOWN, VK_F2);
    if (AStage.Object()) Key(AStage, WM_KEYUP, VK_F2);
    return Editor(AStage);
}

TQxDBGrid* FrameworkGrid(TStage& AStage) {
    TComponent* o = AStage.Object();
    return o && o->Is<TQxDBGrid>() ? static_cast<TQxDBGrid*>(o) : nullptr;
}

// Questions refused and no viewer opened for the length of a step.
struct TQuiet {
    TInteractionScript Script;
    // Read by its initializer before the constructor's body installs Script, so it holds the
    // script that was active earlier. The destructor puts that one back even when a step raises.
    TInteractionScript* Before = InteractionScript();
    TQuiet() { SetInteractionScript(&Script); }
    ~TQuiet() { SetInteractionScript(Before); }
    // A copy would carry its own Script while the installed pointer still led to the first one,
    // and would restore Before a second time.
    TQuiet(const TQuiet&) = delete;
    TQuiet& operator=(const TQuiet&) = delete;
};

// A filter that lets every record through.
struct TPassAll : TObject {
    // The filter event keeps a pointer to the object it calls, so the one instance is global and
    // outlives the steps.
    void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
} gPassAll;

} // namespace grids

void AddGridSteps(TSteps& ASteps) {
    using namespace grids;
    auto add = [&](std::string AName, std::function<void(TStage&)> ADo) { ASteps.push_back({std::move(AName), std::move(ADo)}); };
    // the records step ends by closing and opening the memory store, which empties it: a data grid's rows come back
    add("a data grid's emptied dataset filled again", [](TStage& s) {
        TDataSet* d = DataGrid(s) ? s.Data() : nullptr;
        // Only an open and empty dataset is filled, so rows already there are not doubled.
        if (!d || !d->Active() || d->RecordCount() > 0) return;
        // The first record is "1", "Name 1", 10 and the last "5", "Name 5", 50. The object is
        // checked before each one, as appending can run handlers that free it.
        for (Integer i = 1; i <= 5 && s.Object(); ++i) d->AppendRecord({IntToStr(i), u"Name " + IntToStr(i), i * 10});
        if (s.Object()) d->First();
    });
    add("a column header dragged with the button held onto another column", [](TStage& s) {
        TQVclCustomGrid* g = Grid(s);
        // The target lies two columns right of the first scrolling one and must exist: with
        // LeftCol 1 and 5 columns it is column 3, with 3 columns the step does nothing. Without a
        // fixed row there is no header to drag.
        if (!g || !g->Options().Contains(goColMoving) || g->FixedRows() == 0 || g->LeftCol() + 2 >= g->ColCount() ||
            g->TopRow() >= g->RowCount())
            return;
        Drag(s, Centre(g, g->LeftCol(), 0), Centre(g, g->LeftCol() + 2, g->TopRow()));
    });
    add("a row header dragged with the button held onto another row", [](TStage& s) {
        TQVclCustomGrid* g = Grid(s);
        if (!g || !g->Options().Contains(goRowMoving) || g->FixedCols() == 0 || g->TopRow() + 2 >= g->RowCount() ||
            g->LeftCol() >= g->ColCount())
            return;
        // Starts in the fixed column and ends in a data cell two rows lower, so with TopRow 1 the
        // row is let go over row 3.
        Drag(s, Centre(g, 0, g->TopRow()), Centre(g, g->LeftCol(), g->TopRow() + 2));
    });
    add("a click on the fixed corner cell", [](TStage& s) {
        TQVclCustomGrid* g = Grid(s);
        // Cell (0, 0) is a corner only when the grid has both a fixed column and a fixed row.
        if (!g || g->FixedCols() == 0 || g->FixedRows() == 0) return;
        const TPoint p = Centre(g, 0, 0);
        Mouse(s, WM_MOUSEMOVE, 0, p.X, p.Y);
        if (s.Object()) Mouse(s, WM_LBUTTONDOWN, MK_LBUTTON, p.X, p.Y);
        if (s.Object()) Mouse(s, WM_LBUTTONUP, 0, p.X, p.Y);
    });
    add("the cell editor opened with F2, a letter typed and Return pressed", [](TStage& s) {
        TQVclInplaceEdit* e = OpenEditor(s);
        if (!e) return;
        SendMessage(e->Handle(), WM_CHAR, u'b', 0);
        if (!(e = Editor(s))) return;
        SendMessage(e->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        // A key-down sent straight to the window does not go through TranslateMessage, so the
        // character Return would produce is sent by hand. The editor is fetched again each time
        // because the previous message may have closed it.
        if ((e = Editor(s))) SendMessage(e->Handle(), WM_CHAR, u'\r', 0);
        if ((e = Editor(s))) SendMessage(e->Handle(), WM_KEYUP, VK_RETURN, 0);
    });
    // the columns stay the grid's own (a customised set draws no data cell through its event): the current
    // one is given its edit button here, which Ctrl+Return in its editor presses
    add("the current column given an edit button, and the button pressed with Ctrl+Return", [](TStage& s) {
        TQVclCustomDBGrid* g = DataGrid(s);
        if (!g) return;
        const Integer i = g->SelectedIndex();
        // SelectedIndex can be out of range when the grid has no columns.
        if (i < 0 || i >= g->Columns()->Count()) return;
        g->Columns()->Items(i)->SetButtonStyle(cbsEllipsis);
        if (!s.Object()) return;
        TQVclInplaceEdit* e = OpenEditor(s);
        // The editor's type is checked before the cast, and its style shows whether the button
        // really reached the editor.
        if (!e || !e->Is<TQVclInplaceEditList>() || static_cast<TQVclInplaceEditList*>(e)->EditStyle() != esEllipsis) return;
        // A key message carries no shift state, so Ctrl has to be held while it is handled; the
        // object lives to the end of the step and covers the key-up too.
        const TShiftHeld ctrl(1u << ssCtrl);
        SendMessage(e->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        if ((e = Editor(s))) SendMessage(e->Handle(), WM_KEYUP, VK_RETURN, 0);
    });
    add("scrolled a line down and a column right", [](TStage& s) {
        TQVclCustomGrid* g = Grid(s);
        if (!g || !g->HandleAllocated()) return;
        SendMessage(g->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
        // SB_LINEDOWN has the same value as SB_LINERIGHT, so in a horizontal scroll it moves one
        // column right.
        if ((g = Grid(s))) SendMessage(g->Handle(), WM_HSCROLL, SB_LINEDOWN, 0);
    });
    // a grid whose user draws no cell himself asks the others how to draw them
    add("painted by the grid's own cell drawing", [](TStage& s) {
        TQVclCustomGrid* g = Grid(s);
        if (!g) return;
        const TSurvival alive(g);
        if (g->Is<TQVclCustomDrawGrid>()) {
            auto* d = static_cast<TQVclCustomDrawGrid*>(g);
            const TDrawCellEvent keep = d->OnDrawCell;
            // Repaint draws at once, so the handler has to be away only during that call. It is
            // given back only if the grid outlived the painting.
            d->OnDrawCell = TDrawCellEvent();
            d->Repaint();
            if (alive) d->OnDrawCell = keep;
        } else if (g->Is<TQCLDBGrid>()) {
            auto* d = static_cast<TQCLDBGrid*>(g);
            const auto keep = d->OnGetCellParams;
            d->OnGetCellParams = decltype(keep)();
            d->Repaint();
            if (alive) d->OnGetCellParams = keep;
        }
    });
    add("a row added to the selection by a click with Ctrl held", [](TStage& s) {
        TQVclCustomDBGrid* g = DataGrid(s);
        if (!g || g->TopRow() + 1 >= g->RowCount() || g->LeftCol() >= g->ColCount()) return;
        const TPoint p = Centre(g, g->LeftCol(), g->TopRow() + 1);
        const TShiftHeld ctrl(1u << ssCtrl);
        // Ctrl is given both in the message's key flags and as held state, since a handler may
        // read either one.
        Mouse(s, WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, p.X, p.Y);
        if (s.Object()) Mouse(s, WM_LBUTTONUP, MK_CONTROL, p.X, p.Y);
    });
    add("the grid's marked rows inverted", [](TStage& s) {
        if (TComponent* o = s.Object(); o && o->Is<TQxDBGrid>()) static_cast<TQxDBGrid*>(o)->InvertSelectedRows();
    });
    add("the find dialog asked for with Ctrl+F", [](TStage& s) {
        TQVclCustomDBGrid* g = DataGrid(s);
        if (!g || !g->CanFocus()) return;
        g->SetFocus();
        if (!s.Object()) return;
        const TShiftHeld ctrl(1u << ssCtrl);
        Key(s, WM_KEYDOWN, u'F');
        if (s.Object()) Key(s, WM_KEYUP, u'F');
    });
    // the export writes its files to the temporary folder and, with a script answering, opens no viewer
    add("the grid's rows copied to the clipboard both ways and to a list, and exported", [](TStage& s) {
        TQxDBGrid* g = FrameworkGrid(s);
        if (!g) return;
        // Lives to the end of the step, so it covers the export as well as the copying.
        const TQuiet quiet;
        g->SaveDataToClipboard(false, 0);
        if (!(g = FrameworkGrid(s))) return;
        g->SaveDataToClipboard2(false, 0);
        if (!(g = FrameworkGrid(s))) return;
        TStringList rows;
        g->SaveDataToStrings(false, 1, true, false, 0, &rows);
        if ((g = FrameworkGrid(s))) g->ExportData(false, 0);
    });
    // as the navigator's moves and the host mark rows; a filter on the dataset makes it unsequenced
    add("rows marked in code: all, by their IDs, none, and all again under a filter", [](TStage& s) {
        TQxDBGrid* g = FrameworkGrid(s);
        if (!g) return;
        g->SelectAll();
        // The IDs are separated by semicolons and match the first field of the records the filling
        // step appends.
        if ((g = FrameworkGrid(s))) g->SelectRows(u"1;3");
        if ((g = FrameworkGrid(s))) g->UnselectAll();
        TDataSet* d = FrameworkGrid(s) ? s.Data() : nullptr;
        // A dataset that already has a filter handler is left alone, so clearing the handler at
        // the end cannot lose one.
        if (!d || d->OnFilterRecord()) return;
        d->SetOnFilterRecord(TFilterRecordEvent(&gPassAll, &TPassAll::Accept));
        if ((g = FrameworkGrid(s))) g->SelectRows(u"2");
        // The dataset is asked for again and cleared without asking for the grid, so the filter
        // goes even when marking the rows freed the grid.
        if ((d = s.Data())) d->SetOnFilterRecord(TFilterRecordEvent());
    });
}

// Each entry names a class, its event and the reason no step reaches it; entries already in the
// list stay.
void AddGridNotReached(TLeftOuts& AList) {
    AList.insert(AList.end(), {
        {u"TQCLDBGrid", u"OnGetBtnParams",
         "asked only by the framework's data grid while it draws a title's sort marker; the library's grid draws none"},
    });
}

} // namespace freeing
