// Steps and unreached events of the multi-grid and its columns.
#include "FreeingSteps.h"

#include "../business/ContextStubs.h"
#include "../composite/RollStub.h"
#include "composite/uShowRoll.h"

#include "grids/uQxMultiGrid.h"
#include "grids/uQxMultiGridCodeList.h"
#include "grids/uQxMultiGridEditor.h"
#include "platform/rtl/Interaction.h"

namespace setups {

namespace multigridrolls {
// A context that hands out a roll knowing no codes, as a site hands a code-list column its roll.
class TRollContext : public StubContext, public IQxRollSupplier {
    QX_CLASS(TRollContext, StubContext)
    QX_INTERFACES(StubContext, IQxRollSupplier)
public:
    void GetRoll(IPtr<IQxRoll>& ARoll, const TGUID&, Integer) override { ARoll = IPtr<IQxRoll>(new rolltest::TRollStub); }
};
// Owned by the form: the grid asks it for the context of its columns.
class TRollSite : public TComponent {
    QX_CLASS(TRollSite, TComponent)
public:
    using TComponent::TComponent;
    void GetContext(TObject*, IPtr<IQxContext>& AContext) { AContext = fContext; }

private:
    IPtr<IQxContext> fContext = IPtr<IQxContext>(static_cast<IQxContext*>(new TRollContext));
};
} // namespace multigridrolls

bool IsMultiGridPart(TComponent* o) { return o->Is<TQxMultiGrid>() || o->Is<TQxMultiGridCustomColumn>(); }

// Rows of every kind of field a column shows, in a data source of the grid; a staged grid gets plain columns on
// two lines, a staged column the field of its kind and a plain column beside it.
void GiveMultiGridRows(TStage& s, TComponent* o) {
    auto* column = o->Is<TQxMultiGridCustomColumn>() ? static_cast<TQxMultiGridCustomColumn*>(o) : nullptr;
    TQxMultiGrid* grid = column ? (column->Grid() ? dynamic_cast<TQxMultiGrid*>(column->Grid()->GridControl()) : nullptr)
                                : static_cast<TQxMultiGrid*>(o);
    if (!grid) return;
    auto* data = new TQxMemoryDataset(s.Form());
    data->SetName(u"GridData");
    data->FieldDefs()->Add(u"ID", ftString, 10);
    data->FieldDefs()->Add(u"Name", ftString, 20);
    data->FieldDefs()->Add(u"Rate", ftFloat, 0);
    data->FieldDefs()->Add(u"Flag", ftBoolean, 0);
    data->FieldDefs()->Add(u"Day", ftDate, 0);
    data->FieldDefs()->Add(u"Seconds", ftFloat, 0);
    data->FieldDefs()->Add(u"Code", ftString, 10);
    data->Open();
    for (Integer i = 1; i <= 5; ++i)
        data->AppendRecord({IntToStr(i), u"Name " + IntToStr(i), i * 1.5, i % 2 == 0, 45000.0 + i, i * 61.0, IntToStr(i)});
    data->First();
    auto* source = new TDataSource(s.Form());
    source->SetDataSet(data);
    grid->SetDataSource(source);
    auto add = [&](const char16_t* AField, Integer ALine) {
        auto* c = new TQxMultiGridColumn(s.Form());
        c->SetFieldName(AField);
        c->SetCaption(AField);
        c->SetWidth(70);
        c->SetLine(ALine);
        c->SetParentComponent(grid);
        return c;
    };
    if (!column) {
        add(u"Name", 0);
        add(u"Rate", 0);
        add(u"ID", 1);
        return;
    }
    const char16_t* field = u"Name";
    if (o->Is<TQxMultiGridBooleanColumn>()) field = u"Flag";
    else if (o->Is<TQxMultiGridDateColumn>()) field = u"Day";
    else if (o->Is<TQxMultiGridNumericTimeColumn>()) field = u"Seconds";
    else if (o->Is<TQxMultiGridCustomRollColumn>()) field = u"Code";
    if (o->Is<TQxMultiGridLookupColumn>())
        for (Integer i = 1; i <= 3; ++i)
            static_cast<TQxMultiGridLookupColumn*>(o)->Values()->Add(u"Meno " + IntToStr(i) + u"=Name " + IntToStr(i));
    column->SetFieldName(field);
    column->SetCaption(field);
    column->SetWidth(90);
    // typed text completed, a code's text asked of the handler: what a form sets through the published properties
    if (Publishes(o, u"Complete")) column->SetComplete(true);
    // the editor's button runs the column's user action
    if (Publishes(o, u"ButtonStyle")) column->SetButtonStyle(cbsEllipsis);
    if (o->Is<TQxMultiGridCustomRollColumn>()) static_cast<TQxMultiGridCustomRollColumn*>(o)->SetCallGetTextEvent(true);
    // a code-list column's roll: the roll from the context the grid's site gives
    const bool roll = Publishes(o, u"ClassID");
    if (roll) {
        auto* site = new multigridrolls::TRollSite(s.Form());
        grid->OnGetContext = TQxOnGetContextEvent(site, &multigridrolls::TRollSite::GetContext);
    }
    column->GridChanged();
    add(u"ID", 0);
    // its class given last: the roll is loaded as the grid first shows the column, once a handler may be set
    if (roll)
        static_cast<TQxMultiGridCustomRollColumn*>(o)->SetClassIDValue(QxGuid("{5C0A7E21-3B9D-4F6A-8E12-7D4C9B0A1F35}"));
}

} // namespace setups

namespace freeing {
namespace multigrid {

// The multi-grid the staged object is or stands in, nil for any other object.
TQxMultiGrid* GridOf(setups::TStage& AStage) {
    TComponent* o = AStage.Object();
    if (!o) return nullptr;
    if (o->Is<TQxMultiGrid>()) return static_cast<TQxMultiGrid*>(o);
    if (!o->Is<TQxMultiGridCustomColumn>()) return nullptr;
    IQxMultiGridHost* host = static_cast<TQxMultiGridCustomColumn*>(o)->Grid();
    return host ? dynamic_cast<TQxMultiGrid*>(host->GridControl()) : nullptr;
}

// The columns a step works on: the staged column, or each column of a staged grid.
std::vector<TQxMultiGridCustomColumn*> ColumnsOf(setups::TStage& AStage, TQxMultiGrid* AGrid) {
    TComponent* o = AStage.Object();
    if (o && o->Is<TQxMultiGridCustomColumn>()) return {static_cast<TQxMultiGridCustomColumn*>(o)};
    std::vector<TQxMultiGridCustomColumn*> list;
    for (Integer i = 0; i < AGrid->ColumnCount(); ++i) list.push_back(AGrid->Columns(i));
    return list;
}

// Whether the stage and the grid it drives are both still there.
bool Alive(setups::TStage& AStage, const TSurvival& AGrid) { return AStage.Object() && AGrid; }

void MouseAt(TQxMultiGrid* AGrid, Cardinal AMsg, WPARAM AKeys, const TPoint& AAt) {
    SendMessage(AGrid->Handle(), AMsg, AKeys, (static_cast<LPARAM>(AAt.Y & 0xFFFF) << 16) | (AAt.X & 0xFFFF));
}

// The middle of the column's cell in a display row (0: the header with headers shown).
TPoint CellPoint(TQxMultiGrid* AGrid, TQxMultiGridCustomColumn* AColumn, Integer ADisplayRow) {
    const TRect cells = AGrid->GetCellsRect(ADisplayRow);
    const TRect r = AColumn->GetBoundsRect();
    return TPoint(cells.Left + (r.Left + r.Right) / 2, cells.Top + (r.Top + r.Bottom) / 2);
}

// A key pressed where the focus is: the in-place editor when it has it, else the grid; with the shift state
// held while it goes down, and the typed character after it.
void Press(setups::TStage& AStage, TQxMultiGrid* AGrid, Word AKey, Char ATyped, TShiftState AShift = 0) {
    TSurvival grid(AGrid);
    auto target = [&]() -> HWND {
        TQxInplaceEdit* editor = AGrid->InplaceEdit();
        if (editor && editor->HandleAllocated() && GetFocus() == editor->Handle()) return editor->Handle();
        return AGrid->Handle();
    };
    SetKeyboardShiftState(AShift);
    struct TUp {
        ~TUp() { SetKeyboardShiftState(0); }
    } up;
    const bool alt = (AShift & (1u << ssAlt)) != 0;
    SendMessage(target(), alt ? WM_SYSKEYDOWN : WM_KEYDOWN, AKey, 0);
    // a key with Alt reaches a control as the platform's key-down too
    if (alt && Alive(AStage, grid)) SendMessage(target(), WM_KEYDOWN, AKey, 0);
    if (ATyped && Alive(AStage, grid)) SendMessage(target(), WM_CHAR, ATyped, 0);
    if (Alive(AStage, grid)) SendMessage(target(), alt ? WM_SYSKEYUP : WM_KEYUP, AKey, 0);
}

// The grid focused, in edit mode, and the column's cell of the first row clicked: its editor is shown.
bool EditCell(setups::TStage& AStage, TQxMultiGrid* AGrid, TQxMultiGridCustomColumn* AColumn) {
    TSurvival grid(AGrid), column(AColumn);
    if (AGrid->CanFocus()) AGrid->SetFocus();
    if (!Alive(AStage, grid)) return false;
    if (!AGrid->EditMode()) Press(AStage, AGrid, VK_F2, 0);
    if (!Alive(AStage, grid) || !column) return false;
    const TPoint at = CellPoint(AGrid, AColumn, AGrid->DisplayRow(AGrid->RowIndex()));
    MouseAt(AGrid, WM_LBUTTONDOWN, MK_LBUTTON, at);
    if (Alive(AStage, grid)) MouseAt(AGrid, WM_LBUTTONUP, 0, at);
    return Alive(AStage, grid) && column;
}

// A question of the grid (a delete confirmed, the count told) answered as a user would.
struct TAnswering {
    TInteractionScript Script;
    TInteractionScript* Before = InteractionScript();
    explicit TAnswering(std::initializer_list<Integer> AAnswers) {
        for (Integer a : AAnswers) Script.Answer(a);
        SetInteractionScript(&Script);
    }
    ~TAnswering() { SetInteractionScript(Before); }
};

struct TTyped {
    Word Key;
    Char Typed;
};
// a letter, a digit, a character no column takes, the text set with Return, then typed again and dropped
const TTyped kTyped[] = {{u'A', u'a'}, {u'5', u'5'}, {0xBF, u'?'}, {VK_RETURN, 13},
                         {VK_BACK, 8},  {u'1', u'1'}, {VK_ESCAPE, 27}, {VK_TAB, 9}};

} // namespace multigrid

void AddMultiGridSteps(TSteps& ASteps) {
    using namespace multigrid;
    auto add = [&](std::string AName, std::function<void(setups::TStage&)> ADo) {
        ASteps.push_back({std::move(AName), std::move(ADo)});
    };
    add("the multi-grid's header of the column clicked", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        if (!g || !g->ShowsHeaders()) return;
        TSurvival grid(g);
        for (TQxMultiGridCustomColumn* c : ColumnsOf(s, g)) {
            if (!Alive(s, grid)) return;
            const TPoint at = CellPoint(g, c, 0);
            MouseAt(g, WM_LBUTTONDOWN, MK_LBUTTON, at);
            if (Alive(s, grid)) MouseAt(g, WM_LBUTTONUP, 0, at);
        }
    });
    add("the multi-grid's cell typed into, set and dropped", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        if (!g) return;
        TSurvival grid(g);
        for (TQxMultiGridCustomColumn* c : ColumnsOf(s, g)) {
            if (!Alive(s, grid) || !EditCell(s, g, c)) return;
            for (const TTyped& k : kTyped) {
                if (!Alive(s, grid)) return;
                Press(s, g, k.Key, k.Typed);
            }
        }
    });
    add("the multi-grid's list of the cell opened and an item chosen", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        if (!g) return;
        TSurvival grid(g);
        for (TQxMultiGridCustomColumn* c : ColumnsOf(s, g)) {
            if (!Alive(s, grid) || !EditCell(s, g, c)) return;
            Press(s, g, VK_DOWN, 0, 1u << ssAlt);
            if (Alive(s, grid)) Press(s, g, VK_DOWN, 0);
            if (Alive(s, grid)) Press(s, g, VK_RETURN, 13);
            if (Alive(s, grid)) Press(s, g, VK_RETURN, 13, 1u << ssCtrl);
        }
    });
    add("the multi-grid's row inserted and left", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        if (!g) return;
        TSurvival grid(g);
        if (g->CanFocus()) g->SetFocus();
        if (Alive(s, grid)) Press(s, g, VK_INSERT, 0, 1u << ssAlt);
        if (Alive(s, grid)) Press(s, g, VK_ESCAPE, 27);
    });
    add("the multi-grid's row deleted", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        if (!g) return;
        TSurvival grid(g);
        if (g->CanFocus()) g->SetFocus();
        if (!Alive(s, grid)) return;
        TAnswering yes({mrYes, mrOk, mrOk});
        Press(s, g, VK_DELETE, 0, 1u << ssAlt);
    });
    add("the multi-grid's lines shown one and all", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        if (!g) return;
        TSurvival grid(g);
        if (g->CanFocus()) g->SetFocus();
        if (Alive(s, grid)) Press(s, g, VK_SPACE, u' ', 1u << ssCtrl);
        if (Alive(s, grid)) Press(s, g, VK_SPACE, u' ', 1u << ssCtrl);
    });
    // the right border of the column in the header pressed, dragged and let go
    add("the multi-grid's column sized with the mouse", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        if (!g || !g->ShowsHeaders()) return;
        TSurvival grid(g);
        for (TQxMultiGridCustomColumn* c : ColumnsOf(s, g)) {
            if (!Alive(s, grid)) return;
            const TRect cells = g->GetCellsRect(0);
            const TRect r = c->GetBoundsRect();
            const TPoint at(cells.Left + r.Right, cells.Top + (r.Top + r.Bottom) / 2);
            MouseAt(g, WM_LBUTTONDOWN, MK_LBUTTON, at);
            if (Alive(s, grid)) MouseAt(g, WM_MOUSEMOVE, MK_LBUTTON, TPoint(at.X + 20, at.Y));
            if (Alive(s, grid)) MouseAt(g, WM_LBUTTONUP, 0, TPoint(at.X + 20, at.Y));
        }
    });
    // the column chosen in code, as the host chooses the one to edit: the last, then the first
    add("the multi-grid's column chosen in code", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        if (!g || g->ColumnCount() == 0) return;
        const TSurvival grid(g);
        g->SetSelectedColumn(g->Columns(g->ColumnCount() - 1));
        if (Alive(s, grid) && g->ColumnCount() > 0) g->SetSelectedColumn(g->Columns(0));
    });
}

void AddMultiGridNotReached(TLeftOuts& AList) {
    AList.insert(AList.end(), {
        {u"TQxMultiGridCustomColumn", u"OnHeaderClick",
         "nothing in the grid runs it: a press on a header only starts sizing a column (the header step presses each)"},
        {u"TQxMultiGridBooleanColumn", u"OnGetTextEvent",
         "a yes/no column over a Boolean field shows its two words without asking the handler"},
        {u"TQxMultiGridBooleanColumn", u"OnUserActionEvent",
         "the column's kind is a list it does not publish: its editor's button and Alt+Down drop the list instead"},
        {u"TQxMultiGridLookupColumn", u"OnUserActionEvent",
         "the column's kind is a list it does not publish: its editor's button and Alt+Down drop the list instead"},
        {u"TQxMultiGridCustomRollColumn", u"OnSetTextEvent",
         "a code-list column takes typed text through its roll and never asks the handler"},
        {u"TQxMultiGridCustomRollColumn", u"OnCompletionEvent",
         "a code-list column completes typed text through its roll's suggestions, never the handler"},
        {u"TQxMultiGridObjectRollColumn", u"",
         "its roll comes from the business object behind the grid's dataset (it publishes no class): over the check's "
         "memory rows it has none to load, validate with or look a code's text up in"},
    });
}

} // namespace freeing
