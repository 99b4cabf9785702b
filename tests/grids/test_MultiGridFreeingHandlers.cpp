// A user's handler that frees the multi-grid, or its form, at a later firing of its event: the editor's key
// (its bounds asked twice), the columns' texts written back, the completion of a picked text, the layouts rebuilt
// while columns are sized, inserted or moved, and the editor shown while the grid takes the focus. What runs after
// the handler touches nothing of what went.
#include "MultiGridGridFixture.h"

#include <string>

#include "FreeingAtFiring.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/EnvPins.h"
#include "runtime/iFormatSettings.h"
#include "system/QALPcre.h"

namespace multigrid_test {
namespace {

LPARAM AtPoint(Integer x, Integer y) { return LPARAM(((y & 0xFFFF) << 16) | (x & 0xFFFF)); }

std::string AtFiring(const std::string& AWhat, Integer AFiring) {
    return AWhat + " at firing " + std::to_string(AFiring);
}

constexpr TShiftState kCtrlKey = 1u << ssCtrl;

// The multi-grid over records with a number, a date, a yes/no and a duration besides the ID and the name, under
// the Slovak number and date settings.
class MultiGridFreeing : public MultiGrid {
public:
    void SetUp() override {
        fSavedSettings = FormatSettings;
        FormatSettings = QRLFormatSettings::New();
        MultiGrid::SetUp();
        source.SetDataSet(nullptr);
        ds = std::make_unique<TRxMemoryData>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->FieldDefs()->Add(u"Amount", ftFloat);
        ds->FieldDefs()->Add(u"Day", ftDate);
        ds->FieldDefs()->Add(u"Done", ftBoolean);
        ds->FieldDefs()->Add(u"Hours", ftFloat);
        ds->Open();
        for (Integer i = 1; i <= 20; ++i)
            ds->AppendRecord({i, String(u"Name") + IntToStr(i), i * 1.5, 45000.0 + i, i % 2 == 0, 3600.0 * i});
        ds->First();
        source.SetDataSet(ds.get());
    }
    void TearDown() override {
        MultiGrid::TearDown();
        FormatSettings = fSavedSettings;
    }
    template <class C> C* Column(const String& AField, Integer AOrder) {
        auto* c = new C(grid);
        c->SetName(u"col" + AField);
        c->SetFieldName(AField);
        c->SetCaption(AField);
        c->SetOrder(AOrder);
        c->SetWidth(90);
        grid->AddColumn(c);
        return c;
    }
    // The lookup column over the ID, with the values "jeden" and "dva".
    TQxMultiGridLookupColumn* LookupColumn() {
        auto* c = Column<TQxMultiGridLookupColumn>(u"ID", 0);
        c->Values()->Add(u"jeden=1");
        c->Values()->Add(u"dva=2");
        return c;
    }
    // Keys as the window system sends them to the focused editor, while the form and the grid live.
    void KeyToEditor(Word AKey, TShiftState AShift = 0) {
        if (!form || !grid || !grid->InplaceEdit()) return;
        SetKeyboardShiftState(AShift);
        SendMessage(grid->InplaceEdit()->Handle(), WM_KEYDOWN, AKey, 0);
        SetKeyboardShiftState(0);
    }
    void TypeToEditor(const String& AText) {
        for (Char c : AText)
            if (form && grid && grid->InplaceEdit()) SendMessage(grid->InplaceEdit()->Handle(), WM_CHAR, c, 0);
    }
    // Types the text over the editor's whole text and leaves it by the line filter (Ctrl+Space, twice), Return,
    // Down, Tab, Up and Down again; a value the column refuses is its answer, and the walk goes on.
    void WalkTheEditor(const String& AText) {
        if (!form) return;
        grid->SetFocus();
        if (form) grid->SetEditMode(true);
        const struct {
            Word Key;
            TShiftState Shift;
        } leaves[] = {{VK_SPACE, kCtrlKey}, {VK_SPACE, kCtrlKey}, {VK_RETURN, 0}, {VK_DOWN, 0},
                      {VK_TAB, 0},          {VK_UP, 0},           {VK_DOWN, 0}};
        for (const auto& [leave, shift] : leaves) {
            if (!form || !grid->InplaceEdit()) return;
            try {
                grid->InplaceEdit()->SelectAll();
                TypeToEditor(AText);
                KeyToEditor(leave, shift);
                if (leave == VK_RETURN && form && grid->InplaceEdit())
                    SendMessage(grid->InplaceEdit()->Handle(), WM_CHAR, 13, 0);
            } catch (const Exception&) {
            }
        }
    }

private:
    TFormatSettings fSavedSettings;
};

// The editor asks for the bounds of a typed digit, then its edit asks the same once more: the second answer
// may free the grid with the editor.
TEST_F(MultiGridFreeing, TheBoundsHandlerMayFreeTheGridAtEitherQuestionOfATypedDigit) {
    for (Integer firing = 1; firing <= 3; ++firing) {
        SCOPED_TRACE(AtFiring("OnGetBoundaryValues", firing));
        if (firing > 1) TearDown(), SetUp();
        Column<TQxMultiGridColumn>(u"Amount", 0);
        // bounds that take every digit, so that both questions are asked
        struct TBoundsFreer : TFreeingAtFiring<TQxMultiGrid> {
            using TFreeingAtFiring::TFreeingAtFiring;
            void Bounds(TObject*, TQxMultiGridCustomColumn*&, Double& ALow, Double& AHigh) {
                ALow = -1e9;
                AHigh = 1e9;
                Fire();
            }
        } freer(&grid, firing);
        grid->OnGetBoundaryValues = TQxGetBoundaryValuesEvent(&freer, &TBoundsFreer::Bounds);
        grid->SetFocus();
        grid->SetEditMode(true);
        for (Char digit : String(u"123")) {
            if (!grid) break;
            grid->InplaceEdit()->SelectAll();
            SendMessage(grid->InplaceEdit()->Handle(), WM_CHAR, digit, 0);
        }
        EXPECT_EQ(grid, nullptr) << "the digits fired the handler " << freer.Fired << " times";
    }
}

// A grid placed on a panel is aligned there at once: its handler asked for its limits may free the grid or the
// form at any firing, and the grid goes no further into what was freed.
TEST_F(MultiGridFreeing, TheLimitsHandlerMayFreeTheGridOrTheFormAsTheGridIsPlacedOnAPanel) {
    TPanel* panel = nullptr;
    auto make = [&] {
        delete form;
        MakeForm();
        Column<TQxMultiGridColumn>(u"Name", 0);
        panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(0, 0, 300, 200);
        grid->SetParent(nullptr);
        grid->SetAlign(alClient);
    };
    FreeAtEachFiring<TConstrainedResizeEvent>({{"placed on a panel", [&] { grid->SetParent(panel); }}}, make, grid,
                                              form, [](TQxMultiGrid* g, TConstrainedResizeEvent e) {
                                                  g->OnConstrainedResize = e;
                                              });
}

// The bounds handler is handed the editor that asks and may free it: the grid forgets it, the key goes nowhere,
// and the next edit gets an editor of its own.
TEST_F(MultiGridFreeing, TheBoundsHandlerMayFreeTheEditorItIsHanded) {
    Column<TQxMultiGridColumn>(u"Amount", 0);
    struct TEditorFreer : TObject {
        Integer Fired = 0;
        void Bounds(TObject* ASender, TQxMultiGridCustomColumn*&, Double& ALow, Double& AHigh) {
            ALow = -1e9;
            AHigh = 1e9;
            if (++Fired == 1) delete ASender;
        }
    } freer;
    grid->OnGetBoundaryValues = TQxGetBoundaryValuesEvent(&freer, &TEditorFreer::Bounds);
    grid->SetFocus();
    grid->SetEditMode(true);
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    grid->InplaceEdit()->SelectAll();
    SendMessage(grid->InplaceEdit()->Handle(), WM_CHAR, u'1', 0);
    ASSERT_EQ(freer.Fired, 1);
    EXPECT_EQ(grid->InplaceEdit(), nullptr);
    grid->SetEditMode(false);
    grid->SetEditMode(true);
    ASSERT_NE(grid->InplaceEdit(), nullptr);
    grid->InplaceEdit()->SelectAll();
    SendMessage(grid->InplaceEdit()->Handle(), WM_CHAR, u'7', 0);
    EXPECT_EQ(grid->InplaceEdit()->Text(), u"7");
}

// A column's handler run while the text typed is written back frees the form: the editing that goes on touches
// nothing of the grid, its link or its editor.
TEST_F(MultiGridFreeing, AColumnsHandlerMayFreeTheFormWhileTheTypedTextIsWrittenBack) {
    using TMake = TQxMultiGridCustomColumn* (*)(MultiGridFreeing&);
    const TMake plain = [](MultiGridFreeing& t) -> TQxMultiGridCustomColumn* {
        return t.Column<TQxMultiGridColumn>(u"Name", 0);
    };
    const TMake duration = [](MultiGridFreeing& t) -> TQxMultiGridCustomColumn* {
        return t.Column<TQxMultiGridNumericTimeColumn>(u"Hours", 0);
    };
    const TMake yesNo = [](MultiGridFreeing& t) -> TQxMultiGridCustomColumn* {
        return t.Column<TQxMultiGridBooleanColumn>(u"Done", 0);
    };
    // the walk writes a duration twice: the other leaves find its mask incomplete
    const struct {
        const char* Case;
        String Text;
        TMake Make;
        bool DataChange;
        Integer Firings;
    } kCases[] = {
        {"plain column, OnSetTextEvent", u"Zuzana", plain, false, 3},
        {"numeric-time column, OnSetTextEvent", u"0130000000", duration, false, 2},
        {"yes/no column, OnSetTextEvent", u"Áno", yesNo, false, 3},
        {"yes/no column, OnDataChangeEvent", u"Áno", yesNo, true, 3},
    };
    bool first = true;
    for (const auto& c : kCases)
        for (Integer firing = 1; firing <= c.Firings; ++firing) {
            SCOPED_TRACE(AtFiring(c.Case, firing));
            if (!first) TearDown(), SetUp();
            first = false;
            TQxMultiGridCustomColumn* column = c.Make(*this);
            TFreeingAtFiring<TForm> freer(&form, firing);
            if (c.DataChange) column->OnDataChangeEvent = freer.Handler<TQxColumnEvent>();
            else column->OnSetTextEvent = freer.Handler<TQxColumnTextEvent>();
            WalkTheEditor(c.Text);
            EXPECT_EQ(form, nullptr) << "the editing fired the handler " << freer.Fired << " times";
        }
}

// Loading a value into the editor (shown over the cell, Escape over typed text, the record moved) runs the
// column's change handler, which may free the column, or the form with the grid and its editor, at any of its
// firings: the editor then takes nothing more from the column (its text limit was read from the freed one).
TEST_F(MultiGridFreeing, TheColumnsChangeHandlerMayFreeTheColumnOrTheFormWhileTheEditorLoadsAValue) {
    using TMake = TQxMultiGridCustomColumn* (*)(MultiGridFreeing&);
    const struct {
        const char* Case;
        TMake Make;
    } kColumns[] = {
        {"yes/no column", [](MultiGridFreeing& t) -> TQxMultiGridCustomColumn* {
             return t.Column<TQxMultiGridBooleanColumn>(u"Done", 0);
         }},
        {"lookup column", [](MultiGridFreeing& t) -> TQxMultiGridCustomColumn* { return t.LookupColumn(); }},
        {"numeric-time column", [](MultiGridFreeing& t) -> TQxMultiGridCustomColumn* {
             return t.Column<TQxMultiGridNumericTimeColumn>(u"Hours", 0);
         }},
    };
    // the editor shown, then three rounds of a typed digit undone by Escape and the next record
    const auto walk = [this] {
        grid->SetFocus();
        if (form) grid->SetEditMode(true);
        for (Integer round = 0; round < 3 && form && grid->InplaceEdit(); ++round) {
            TypeToEditor(u"1");
            KeyToEditor(VK_ESCAPE);
            if (form && grid->InplaceEdit()) SendMessage(grid->InplaceEdit()->Handle(), WM_CHAR, 27, 0);
            if (form) ds->Next();
        }
    };
    bool first = true;
    for (const auto& c : kColumns) {
        if (!first) TearDown(), SetUp();
        first = false;
        TQxMultiGridCustomColumn* counted = c.Make(*this);
        TObject* none = nullptr;
        TFreeingAtFiring<TObject> counter(&none, 0);
        counted->OnChangeEvent = counter.Handler<TQxColumnEvent>();
        walk();
        ASSERT_GE(counter.Fired, 5) << c.Case << ": the walk loads fewer values than the firings to free at";
        for (const bool freesForm : {false, true})
            for (Integer firing = 1; firing <= 5; ++firing) {
                SCOPED_TRACE(AtFiring(std::string(c.Case) + (freesForm ? ", the form" : ", the column"), firing));
                TearDown(), SetUp();
                TQxMultiGridCustomColumn* column = c.Make(*this);
                TFreeingAtFiring<TForm> formFreer(&form, firing);
                TFreeingAtFiring<TQxMultiGridCustomColumn> columnFreer(&column, firing);
                column->OnChangeEvent = freesForm ? formFreer.Handler<TQxColumnEvent>()
                                                  : columnFreer.Handler<TQxColumnEvent>();
                walk();
                if (freesForm) EXPECT_EQ(form, nullptr);
                else EXPECT_EQ(column, nullptr);
            }
    }
}

// The column's change handler frees only the column the editor loads (the record moved, or Escape over typed
// text): the editor lives on and shows the column selected now, never the freed one's text.
TEST_F(MultiGridFreeing, AnEditorWhoseColumnAloneIsFreedAsItLoadsShowsTheColumnSelectedNow) {
    const char* ways[] = {"the next record", "Escape over typed text"};
    bool first = true;
    for (const std::string way : ways) {
        SCOPED_TRACE(way);
        if (!first) TearDown(), SetUp();
        first = false;
        TQxMultiGridCustomColumn* done = Column<TQxMultiGridBooleanColumn>(u"Done", 0);
        Column<TQxMultiGridColumn>(u"ID", 1);
        grid->SetFocus();
        grid->SetEditMode(true);
        if (way != "the next record") {
            grid->SetSelectedColumn(done);
            TypeToEditor(u"x");
        }
        TFreeingAtFiring<TQxMultiGridCustomColumn> freer(&done, 1);
        done->OnChangeEvent = freer.Handler<TQxColumnEvent>();
        if (way == "the next record") {
            ds->Next();
        } else {
            KeyToEditor(VK_ESCAPE);
            if (done && grid->InplaceEdit()) SendMessage(grid->InplaceEdit()->Handle(), WM_CHAR, 27, 0);
        }
        ASSERT_EQ(done, nullptr) << way << " did not load a value";
        TQxInplaceEdit* editor = grid->InplaceEdit();
        ASSERT_TRUE(editor);
        TQxMultiGridCustomColumn* now = grid->SelectedColumn();
        EXPECT_EQ(editor->Text(), now ? grid->GetEditText(now) : String());
    }
}

// A text picked from the list is completed as typed text is: the completion's handler may free the form.
TEST_F(MultiGridFreeing, TheCompletionOfAPickedTextMayFreeTheForm) {
    for (Integer firing = 1; firing <= 3; ++firing) {
        SCOPED_TRACE(AtFiring("OnCompletionEvent", firing));
        if (firing > 1) TearDown(), SetUp();
        TQxMultiGridCustomColumn* name = Column<TQxMultiGridColumn>(u"Name", 0);
        name->SetKind(ckLookup);
        for (const char16_t* entry : {u"Alpha", u"Beta", u"Gamma"}) name->PickList()->Add(entry);
        TFreeingAtFiring<TForm> freer(&form, firing);
        name->OnCompletionEvent = freer.Handler<TQxOnCompletionEvent>();
        grid->SetFocus();
        grid->SetEditMode(true);
        for (Integer round = 0; round < 3 && form; ++round) {
            KeyToEditor(VK_DOWN, 1u << ssAlt);
            KeyToEditor(VK_DOWN);
            KeyToEditor(VK_RETURN);
        }
        EXPECT_EQ(form, nullptr) << "the picks fired the handler " << freer.Fired << " times";
    }
}

// Every change of a column's place rebuilds the layouts, and the handler told of it may free the grid: while a
// header border is dragged, and while a column is inserted before others or moved to another line.
TEST_F(MultiGridFreeing, TheLayoutsHandlerMayFreeTheGridWhileColumnsChangePlace) {
    const char* ways[] = {"a header border dragged", "a column inserted", "columns moved to another line"};
    bool first = true;
    for (const std::string way : ways)
        for (Integer firing = 1; firing <= 3; ++firing) {
            SCOPED_TRACE(AtFiring(way + ", OnLayoutsChange", firing));
            if (!first) TearDown(), SetUp();
            first = false;
            auto* a = Column<TQxMultiGridColumn>(u"ID", 0);
            auto* b = Column<TQxMultiGridColumn>(u"Name", 1);
            auto* c = Column<TQxMultiGridColumn>(u"Amount", 2);
            TFreeingAtFiring<TQxMultiGrid> freer(&grid, firing);
            grid->OnLayoutsChange = freer.Handler<TNotifyEvent>();
            if (way == "a header border dragged") {
                const Integer border = 10 + 12 + a->Left() + a->Width();
                SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtPoint(border, 5));
                for (Integer step = 1; step <= 4 && grid; ++step)
                    SendMessage(grid->Handle(), WM_MOUSEMOVE, MK_LBUTTON, AtPoint(border + 5 * step, 5));
                if (grid) SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtPoint(border + 25, 5));
            } else if (way == "a column inserted") {
                auto* d = new TQxMultiGridColumn(form);
                d->SetFieldName(u"Day");
                d->SetOrder(0);
                grid->InsertColumn(d);
            } else {
                TQxMultiGrid::RelocateColumns({a, b, c}, 1, 0, 50, false, false);
            }
            EXPECT_EQ(grid, nullptr) << "the changes fired the handler " << freer.Fired << " times";
        }
}

// A column a host's code places in the grid or takes out of it rebuilds the layouts: the handler told of it may
// free the grid (with the columns it holds), the other grid the column moves to, or the form with the grids and
// the column. A column that joins, or whose field is changed, binds its link anew, whose change of data runs the
// column's OnDataChangeEvent, which may free the column or the form. What the column does after the handler
// touches nothing of what went.
TEST_F(MultiGridFreeing, TheHandlersMayFreeTheGridTheColumnOrTheFormWhileAColumnJoinsLeavesOrIsBoundAnew) {
    struct TCase {
        const char* way;     // "joins", "leaves", "moves" (to another grid) or "bound anew"
        const char* victim;  // "grid", "other grid", "form" or "column"
    };
    const TCase cases[] = {{"joins", "grid"},   {"joins", "form"},        {"joins", "column"},   {"leaves", "grid"},
                           {"leaves", "form"},  {"moves", "other grid"},  {"bound anew", "column"},
                           {"bound anew", "form"}};
    bool first = true;
    for (const TCase& c : cases) {
        const std::string way = c.way, victim = c.victim;
        SCOPED_TRACE(way + ", " + victim);
        if (!first) TearDown(), SetUp();
        first = false;
        Column<TQxMultiGridColumn>(u"ID", 0);
        TQxMultiGridColumn* column = new TQxMultiGridColumn(form);
        column->SetFieldName(u"Name");
        column->SetOrder(1);
        if (way != "joins") column->SetParentComponent(grid);
        TQxMultiGrid* other = nullptr;
        if (way == "moves") {
            other = new TQxMultiGrid(form);
            other->SetParent(form);
            other->SetDataSource(&source);
        }
        TFreeingAtFiring<TQxMultiGrid> otherFreer(&other, 1);
        TFreeingAtFiring<TQxMultiGrid> gridFreer(&grid, 1);
        TFreeingAtFiring<TForm> formFreer(&form, 1);
        TFreeingAtFiring<TQxMultiGridColumn> columnFreer(&column, 1);
        if (way == "bound anew" || victim == "column")
            column->OnDataChangeEvent =
                victim == "form" ? formFreer.Handler<TQxColumnEvent>() : columnFreer.Handler<TQxColumnEvent>();
        else
            grid->OnLayoutsChange = victim == "form"         ? formFreer.Handler<TNotifyEvent>()
                                    : victim == "other grid" ? otherFreer.Handler<TNotifyEvent>()
                                                             : gridFreer.Handler<TNotifyEvent>();
        if (way == "joins") column->SetParentComponent(grid);
        else if (way == "leaves") column->SetParentComponent(nullptr);
        else if (way == "moves") column->SetParentComponent(other);
        else column->SetFieldName(u"Amount");
        if (victim == "grid") EXPECT_EQ(grid, nullptr);
        else if (victim == "other grid") {
            EXPECT_EQ(other, nullptr);
            EXPECT_EQ(column->GetParentComponent(), nullptr);
            grid->OnLayoutsChange = TNotifyEvent();
        }
        else if (victim == "form") EXPECT_EQ(form, nullptr);
        else EXPECT_EQ(column, nullptr);
        // a column that outlived the grid it left is the form's to free
    }
}

// The editor shown runs the lookup column's handler, which may free the form: as the grid takes the focus from
// another control by a press on a row, and as a letter typed into the grid opens the editor with it.
TEST_F(MultiGridFreeing, TheLookupColumnsHandlerMayFreeTheFormWhileTheEditorIsShown) {
    const char* ways[] = {"a press takes the focus", "a letter opens the editor"};
    bool first = true;
    for (const std::string way : ways)
        for (Integer firing = 1; firing <= 3; ++firing) {
            SCOPED_TRACE(AtFiring(way + ", OnGetValues", firing));
            if (!first) TearDown(), SetUp();
            first = false;
            TQxMultiGridLookupColumn* lookup = LookupColumn();
            auto* other = new TEdit(form);
            other->SetParent(form);
            other->SetBounds(0, 302, 100, 16);
            TFreeingAtFiring<TForm> freer(&form, firing);
            lookup->OnGetValues = freer.Handler<TQxMultiGridLookupColumnEvent>();
            grid->SetFocus();
            for (Integer round = 0; round < 3 && form; ++round) {
                if (way == "a press takes the focus") {
                    grid->SetEditMode(true);
                    if (form) other->SetFocus();
                    if (!form) break;
                    const TRect row = grid->GetCellsRect(1);
                    SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtPoint(row.Left + 30, row.Top + 4));
                    if (form) SendMessage(grid->Handle(), WM_LBUTTONUP, 0, AtPoint(row.Left + 30, row.Top + 4));
                } else {
                    grid->SetEditMode(false);
                    if (form) SendMessage(grid->Handle(), WM_CHAR, u'j', 0);
                }
            }
            EXPECT_EQ(form, nullptr) << "the editor shown fired the handler " << freer.Fired << " times";
        }
}

// The grid hears its editor's keys first (and the editor tells its OnKeyDown once more): the handler may free the
// grid with the editor at either, and the key goes no further.
TEST_F(MultiGridFreeing, TheGridsKeyHandlerMayFreeItWhileItsEditorsKeyIsHandled) {
    for (Integer firing = 1; firing <= 3; ++firing) {
        SCOPED_TRACE(AtFiring("OnKeyDown", firing));
        if (firing > 1) TearDown(), SetUp();
        Column<TQxMultiGridColumn>(u"ID", 0);
        Column<TQxMultiGridColumn>(u"Name", 1);
        TFreeingAtFiring<TQxMultiGrid> freer(&grid, firing);
        grid->OnKeyDown = freer.Handler<TKeyboardEvent>();
        grid->SetFocus();
        grid->SetEditMode(true);
        for (const Word key : {Word(VK_DOWN), Word(VK_TAB), Word(VK_UP)}) KeyToEditor(key);
        EXPECT_EQ(grid, nullptr) << "the keys fired the handler " << freer.Fired << " times";
    }
}

// The records move under the grid, whose layout handler is asked for the row of the editor (also by its columns
// as their field changes): the handler may free the grid with its columns.
TEST_F(MultiGridFreeing, TheLayoutIndexHandlerMayFreeTheGridWhileTheRecordsMove) {
    for (Integer firing = 1; firing <= 3; ++firing) {
        SCOPED_TRACE(AtFiring("OnLayoutIndexNeeded", firing));
        if (firing > 1) TearDown(), SetUp();
        Column<TQxMultiGridColumn>(u"ID", 0);
        Column<TQxMultiGridColumn>(u"Name", 1);
        grid->SetFocus();
        grid->SetEditMode(true);
        TFreeingAtFiring<TQxMultiGrid> freer(&grid, firing);
        grid->OnLayoutIndexNeeded = freer.Handler<TQxGetLayoutIndexEvent>();
        for (Integer step = 0; step < 6 && grid; ++step) {
            if (step % 2 == 0) ds->Next();
            else ds->Prior();
        }
        EXPECT_EQ(grid, nullptr) << "the moves fired the handler " << freer.Fired << " times";
    }
}

// A right click on the header asks for the line filter's menu after the grid's mouse handler, which may free it.
TEST_F(MultiGridFreeing, TheMouseHandlerMayFreeTheGridAtARightClick) {
    for (Integer firing = 1; firing <= 2; ++firing) {
        SCOPED_TRACE(AtFiring("OnMouseDown", firing));
        if (firing > 1) TearDown(), SetUp();
        Column<TQxMultiGridColumn>(u"ID", 0);
        TFreeingAtFiring<TQxMultiGrid> freer(&grid, firing);
        grid->OnMouseDown = freer.Handler<TMouseEvent>();
        for (Integer click = 0; click < 2 && grid; ++click) {
            SendMessage(grid->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, AtPoint(4, 4));
            if (grid) SendMessage(grid->Handle(), WM_RBUTTONUP, 0, AtPoint(4, 4));
        }
        EXPECT_EQ(grid, nullptr) << "the clicks fired the handler " << freer.Fired << " times";
    }
}


// The date calendar of the edited column, open while the user turns to another control. A press on that control
// cancels the calendar and leaves the focus there: the grid is left, not entered again (its OnEnter was fired and
// the focus lost). With the editor always shown, its button closes the calendar from outside and the editor
// takes the focus: the grid's OnEnter then may free the form, and the editor and the column go no further.
TEST_F(MultiGridFreeing, TheDateCalendarClosedWhileAnotherControlIsFocused) {
    pcre::LoadPCRE();
    UserLocalePin locale("sk_SK");
    const struct {
        const char* Way;
        bool AlwaysShown;
        Integer Firing; // 0: the handler only counts
    } ways[] = {{"a press on another control", false, 0},
                {"the editor's button pressed twice", true, 1},
                {"the editor's button pressed twice", true, 2}};
    bool first = true;
    for (const auto& [way, alwaysShown, firing] : ways) {
        SCOPED_TRACE(AtFiring(std::string(way) + ", OnEnter", firing));
        if (!first) TearDown(), SetUp();
        first = false;
        if (alwaysShown) {
            auto options = grid->Options();
            options.Include(TQxMultiGrid::goAlwaysShowEditor);
            grid->SetOptions(options);
        }
        auto* day = Column<TQxMultiGridDateColumn>(u"Day", 0);
        Column<TQxMultiGridColumn>(u"Name", 1);
        auto* other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(0, 302, 100, 16);
        const TDateTime stored = ds->FieldByName(u"Day")->AsDateTime();
        grid->SetFocus();
        grid->SetEditMode(true);
        TQxInplaceEdit* editor = grid->InplaceEdit();
        ASSERT_TRUE(editor && editor->EditorVisible());
        TFreeingAtFiring<TForm> freer(&form, firing);
        grid->OnEnter = freer.Handler<TNotifyEvent>();
        if (alwaysShown) {
            other->SetFocus();
            ASSERT_TRUE(editor->EditorVisible());
            day->UserAction();
            ASSERT_TRUE(day->PopupVisible());
            // the editor takes the focus as the calendar closes, at each press
            for (Integer press = 0; press < 2 && form; ++press) {
                if (press > 0) other->SetFocus();
                if (form && !day->PopupVisible()) day->UserAction();
                if (form) day->UserAction();
            }
            EXPECT_EQ(form, nullptr) << "the editor's focus fired OnEnter " << freer.Fired << " times";
            continue;
        }
        day->UserAction();
        ASSERT_TRUE(day->PopupVisible());
        SendMessage(other->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtPoint(5, 5));
        SendMessage(other->Handle(), WM_LBUTTONUP, 0, AtPoint(5, 5));
        EXPECT_FALSE(day->PopupVisible());
        EXPECT_TRUE(other->Focused());
        EXPECT_EQ(freer.Fired, 0);
        EXPECT_DOUBLE_EQ(ds->FieldByName(u"Day")->AsDateTime(), stored);
    }
}

// The grid edits its name column (as after F2, "x" typed or not) and is made narrower, lower or both, or is put on
// a panel: a new width places the columns anew and loads the editor again, a new height counts the rows anew,
// which ends the edit and shows it again; the text typed is written back at Return. The column's handler asked for the text, or
// told the text written, may free the grid or its form at any firing: the layout, the row cache and the editor go
// no further into what was freed.
TEST_F(MultiGridFreeing, TheColumnsTextHandlersMayFreeTheGridOrTheFormWhileTheEditingGridIsSizedOrPlaced) {
    TQxMultiGridCustomColumn* name = nullptr;
    TPanel* panel = nullptr;
    const std::vector<TFreeingWork> sized{{"narrower", [&] { grid->SetBounds(0, 0, 300, 300); }},
                                          {"lower", [&] { grid->SetBounds(0, 0, 400, 200); }},
                                          {"narrower and lower", [&] { grid->SetBounds(0, 0, 300, 200); }},
                                          {"put on a panel", [&] { grid->SetParent(panel); }}};
    // the text typed stays in the editor through the new size and is written back at Return
    const auto thenReturn = [&](const TFreeingWork& AWork) {
        return TFreeingWork{AWork.Name, [&, AWork] {
                                const TSurvival alive(grid);
                                AWork.Run();
                                if (alive && grid->InplaceEdit())
                                    SendMessage(grid->InplaceEdit()->Handle(), WM_KEYDOWN, VK_RETURN, 0);
                            }};
    };
    const std::vector<TFreeingWork> ended{thenReturn(sized[1]), thenReturn(sized[2])};
    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "OnSetTextEvent, x typed" : "OnGetTextEvent");
        const auto make = [&] {
            delete form;
            if (ds->State() != dsBrowse) ds->Cancel();
            MakeForm();
            name = Column<TQxMultiGridColumn>(u"Name", 0);
            Column<TQxMultiGridColumn>(u"ID", 1);
            panel = new TPanel(form);
            panel->SetParent(form);
            panel->SetBounds(0, 0, 300, 200);
            panel->SendToBack();
            grid->SetFocus();
            // the grid that takes the focus edits already; F2 would leave the edit
            if (!grid->EditMode()) SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
            ASSERT_TRUE(grid->EditMode() && grid->InplaceEdit() && grid->InplaceEdit()->EditorVisible());
            if (typed) TypeToEditor(u"x");
        };
        FreeAtEachFiring<TQxColumnTextEvent>(typed ? ended : sized, make, grid, form,
                                             [&](TQxMultiGrid*, TQxColumnTextEvent e) {
                                                 if (typed) name->OnSetTextEvent = e;
                                                 else name->OnGetTextEvent = e;
                                             });
    }
}

// Sized while it edits ("x" typed), with nobody freeing anything, the grid goes on editing the same cell: the editor
// is shown over it, where the new layout puts the column, with the text typed.
TEST_F(MultiGridFreeing, AGridSizedWhileItEditsKeepsItsEditorOverTheCell) {
    const struct {
        const char* Way;
        Integer Width, Height;
    } kSizes[] = {{"narrower", 300, 300}, {"wider", 400, 300}, {"lower", 400, 200}, {"narrower and lower", 300, 200}};
    bool first = true;
    for (const auto& [way, width, height] : kSizes) {
        SCOPED_TRACE(way);
        if (!first) TearDown(), SetUp();
        first = false;
        TQxMultiGridCustomColumn* name = Column<TQxMultiGridColumn>(u"Name", 0);
        auto* elastic = Column<TQxMultiGridColumn>(u"ID", 1);
        elastic->SetElastic(true);
        if (width == 400) grid->SetBounds(0, 0, 300, 300);
        grid->SetFocus();
        if (!grid->EditMode()) SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
        TypeToEditor(u"x");
        TQxInplaceEdit* editor = grid->InplaceEdit();
        ASSERT_TRUE(editor && editor->EditorVisible());
        const String typed = editor->Text();
        grid->SetBounds(0, 0, width, height);
        ASSERT_EQ(grid->InplaceEdit(), editor);
        ASSERT_TRUE(grid->EditMode());
        ASSERT_TRUE(editor->EditorVisible());
        EXPECT_EQ(grid->SelectedColumn(), name);
        EXPECT_EQ(elastic->Width(), grid->RowWidth() - name->Width() - grid->GapSize() - 2);
        const TRect cells = grid->GetCellsRect(grid->DisplayRow(grid->RowIndex()));
        const TRect expected(cells.Left + name->Left(), cells.Top + name->Top(),
                             cells.Left + name->Left() + name->Width(), cells.Top + name->Top() + name->Height());
        EXPECT_EQ(editor->BoundsRect(), expected);
        // what was typed is neither replaced by the field's value nor lost at Return
        EXPECT_EQ(editor->Text(), typed);
        SendMessage(editor->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), typed);
    }
}

// While the grid edits, a press asks the layout handler for the row pressed and for the row edited (a press on the
// header, whether it is on a column's border), and so does the edit shown again as the grid is made lower with "x"
// typed (its first column sought): at either firing the handler may free the grid or its form, and what runs after
// goes no further.
TEST_F(MultiGridFreeing, TheLayoutIndexHandlerMayFreeTheGridOrTheFormAsTheEditingGridIsPressedOrMadeLower) {
    const auto press = [&](Integer ARow) {
        return [&, ARow] { SendMessage(grid->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AtPoint(140, ARow * grid->RowHeight() + 8)); };
    };
    const std::vector<TFreeingWork> works{{"a press on the header", press(0)},
                                          {"a press on the row edited", press(1)},
                                          {"a press on another row", press(3)},
                                          {"made lower", [&] { grid->SetBounds(0, 0, 400, 200); }}};
    for (const TFreeingWork& w : works)
        for (const bool freesForm : {false, true})
            for (Integer firing = 1; firing <= 2; ++firing) {
                SCOPED_TRACE(AtFiring(std::string(w.Name) + (freesForm ? ", the form" : ", the grid"), firing));
                delete form;
                MakeForm();
                Column<TQxMultiGridColumn>(u"Name", 0);
                Column<TQxMultiGridColumn>(u"ID", 1);
                grid->SetFocus();
                if (!grid->EditMode()) SendMessage(grid->Handle(), WM_KEYDOWN, VK_F2, 0);
                ASSERT_TRUE(grid->EditMode());
                if (w.Name == std::string("made lower")) TypeToEditor(u"x");
                TObject* victim = freesForm ? static_cast<TObject*>(form) : grid;
                TFreeingAtFiring<TObject> freer(&victim, firing);
                grid->OnLayoutIndexNeeded = freer.Handler<TQxGetLayoutIndexEvent>();
                w.Run();
                // the header is asked about once
                if (victim) {
                    EXPECT_LT(freer.Fired, firing);
                    grid->OnLayoutIndexNeeded = TQxGetLayoutIndexEvent();
                    continue;
                }
                if (freesForm) form = nullptr;
                grid = nullptr;
            }
}

} // namespace
} // namespace multigrid_test
