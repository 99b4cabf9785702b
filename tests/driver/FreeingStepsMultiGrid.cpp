// Steps and unreached events of the multi-grid and its columns, and of the roll edit, which works with a roll
// as a code-list column does.
#include "FreeingSteps.h"

#include "../business/ContextStubs.h"
#include "../composite/RollStub.h"
#include "composite/uQxCustRollComboEdit.h"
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
// Owned by the form: the grid asks it for the context of its columns; what it owns (a roll edit's data source)
// finds the context in it, as in a site form's dataset.
class TRollSite : public TComponent, public IQxContextualObject {
    QX_CLASS(TRollSite, TComponent)
public:
    using TComponent::TComponent;
    void GiveContext(TObject*, IPtr<IQxContext>& AContext) { AContext = fContext; }
    IPtr<IQxContext> GetContext() override { return fContext; }
    HRESULT QueryInterface(const TGUID&, void** AObject) override {
        *AObject = nullptr;
        return E_NOINTERFACE;
    }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

private:
    IPtr<IQxContext> fContext = IPtr<IQxContext>(static_cast<IQxContext*>(new TRollContext));
};
const TGUID kRollClass = QxGuid("{5C0A7E21-3B9D-4F6A-8E12-7D4C9B0A1F35}");
} // namespace multigridrolls

namespace {
// A plain column of the grid over the field, on the line.
void AddPlainColumn(TCustomForm* AForm, TQxMultiGrid* AGrid, const char16_t* AField, Integer ALine) {
    auto* c = new TQxMultiGridColumn(AForm);
    c->SetFieldName(AField);
    c->SetCaption(AField);
    c->SetWidth(70);
    c->SetLine(ALine);
    c->SetParentComponent(AGrid);
}
// The plain columns a staged grid shows, on two lines.
void AddPlainColumns(TCustomForm* AForm, TQxMultiGrid* AGrid) {
    AddPlainColumn(AForm, AGrid, u"Name", 0);
    AddPlainColumn(AForm, AGrid, u"Rate", 0);
    AddPlainColumn(AForm, AGrid, u"ID", 1);
}
} // namespace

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
    if (!column) {
        AddPlainColumns(s.Form(), grid);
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
        grid->OnGetContext = TQxOnGetContextEvent(site, &multigridrolls::TRollSite::GiveContext);
    }
    column->GridChanged();
    AddPlainColumn(s.Form(), grid, u"ID", 0);
    // its class given last: the roll is loaded as the grid first shows the column, once a handler may be set
    if (roll)
        static_cast<TQxMultiGridCustomRollColumn*>(o)->SetClassIDValue(multigridrolls::kRollClass);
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
    const TShiftHeld held(AShift);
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

bool OpenMultiGridCell(setups::TStage& AStage) {
    using namespace multigrid;
    TQxMultiGrid* g = GridOf(AStage);
    if (!g || g->ColumnCount() == 0) return false;
    return EditCell(AStage, g, ColumnsOf(AStage, g).front());
}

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
    // a column made in code, as a host's layout makes one: inserted before the others, changed, told of its
    // text, left and joined again, and taken out; a staged grid's columns then cleared and made again, as a
    // stored layout is loaded
    add("the multi-grid's columns added, changed and removed in code", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        TCustomForm* f = s.Form();
        if (!g || !f) return;
        TSurvival grid(g);
        auto* added = new TQxMultiGridColumn(f);
        const TSurvival column(added);
        const auto gone = [&] { return !Alive(s, grid) || !column; };
        added->SetFieldName(u"ID");
        added->SetCaption(u"ID");
        added->SetWidth(60);
        g->InsertColumn(added);
        if (!gone()) added->SetCaption(u"Kód");
        if (!gone()) added->SetWidth(80);
        for (TQxMultiGridCustomColumn* c : ColumnsOf(s, g)) {
            const TSurvival one(c);
            if (Alive(s, grid) && one) g->ColumnsChanged(c);
            if (Alive(s, grid) && one) c->Changed();
        }
        if (!gone()) g->ColumnLeft(added);
        if (!gone()) g->ColumnJoined(added);
        if (!gone()) g->RemoveColumn(added);
        if (column) delete added;
        if (!Alive(s, grid) || !s.Object()->Is<TQxMultiGrid>()) return;
        g->ClearColums();
        if (Alive(s, grid) && s.Form()) setups::AddPlainColumns(s.Form(), g);
    });
    // a roll edit given a roll and a field of codes, as a data-bound edit of a site form has them: the field's
    // value assigned as it is shown and as the record moves, a code typed (completed by the roll) and admitted
    // with Return, and the value cleared by its menu's command while bound and unbound; then its roll is taken
    // away again
    add("a roll edit's value set from its field, typed and admitted, and cleared", [](setups::TStage& s) {
        auto* edit = dynamic_cast<TQxCustRollComboEdit*>(s.Object());
        TCustomForm* f = s.Form();
        if (!edit || !f) return;
        // the data source finds the roll's context in its owner
        auto* site = new setups::multigridrolls::TRollSite(f);
        auto* data = new TQxMemoryDataset(f);
        data->FieldDefs()->Add(u"Firm", ftString, 10);
        data->Open();
        for (Integer i = 1; i <= 3; ++i) data->AppendRecord({u"000000000" + IntToStr(i)});
        data->First();
        auto* source = new TDataSource(site);
        source->SetDataSet(data);
        const TSurvival dataAlive(data);
        const auto alive = [&] { return s.Object() && dataAlive; };
        // the edit as it was, also after a handler that raised: the next pass loads its roll anew
        struct TRestore {
            setups::TStage& Stage;
            TQxCustRollComboEdit* Edit;
            ~TRestore() {
                try {
                    if (Stage.Object()) Edit->SetMultiChoice(false);
                    if (Stage.Object()) Edit->SetDataSource(nullptr);
                    if (Stage.Object()) Edit->SetClassID(TGUID{});
                } catch (const Exception&) {
                    // a handler's refusal while the edit is put back is its answer
                }
            }
        } restore{s, edit};
        edit->SetClassID(setups::multigridrolls::kRollClass);
        edit->SetDataSource(source);
        if (alive()) edit->SetDataField(u"Firm");
        if (alive()) data->Next();
        if (alive()) edit->AssignDataText(u"0000000001", true);
        if (alive() && edit->CanFocus()) edit->SetFocus();
        // typed as an item of a multi-choice text, which the roll completes as it is typed
        if (alive()) edit->SetMultiChoice(true);
        for (const auto& [msg, key] : {std::pair{WM_KEYDOWN, WPARAM(u'A')}, std::pair{WM_CHAR, WPARAM(u'a')},
                                       std::pair{WM_KEYUP, WPARAM(u'A')}, std::pair{WM_KEYDOWN, WPARAM(VK_RETURN)},
                                       std::pair{WM_KEYUP, WPARAM(VK_RETURN)}})
            if (alive()) Key(s, msg, key);
        if (alive()) edit->SetMultiChoice(false);
        // what leaving the edit commits, as its host's code commits it
        if (alive()) edit->DoUserChange();
        if (alive()) edit->Admit(true);
        if (alive()) edit->ClearClick();
        if (alive()) edit->SetDataSource(nullptr);
        if (s.Object()) edit->ClearClick();
    });
    // as the navigator and the host mark rows; the grid takes marks once they are allowed
    add("the multi-grid's rows marked in code: all, by their IDs, inverted and none", [](setups::TStage& s) {
        TQxMultiGrid* g = GridOf(s);
        if (!g) return;
        TSurvival grid(g);
        if (!g->MultiSelect()) g->SetOptions(g->Options() + TQxMultiGrid::TQxMultiGridOptions{TQxMultiGrid::goMultiSelect});
        if (Alive(s, grid)) g->SelectAll();
        if (Alive(s, grid)) g->SelectRows(u"1;3");
        if (Alive(s, grid)) g->InvertSelectedRows();
        if (Alive(s, grid)) g->UnselectAll();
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
