// The data-aware grid on the memory dataset: columns bound to fields, nested titles, following the cursor,
// editing through the editor and its lists, bookmark selection, the deferred layout, and its picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>

#include "FreeingExit.h"
#include "datasets/RxMemDS.h"
#include "TestTempFolder.h"
#include "gridbase/uVclDBGrids.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/FocusChain.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/StdCtrls.h"
#include "FocusRoads.h"
#include "FreeingAtFiring.h"
#include "db/LaterFiring.h"

namespace {

String TempPng(const char* name) {
    const char* dir = std::getenv("TMPDIR");
    return FromUtf8(std::string(dir ? dir : "/tmp") + "/" + name);
}

LPARAM At(Integer x, Integer y) { return LPARAM(((y & 0xFFFF) << 16) | (x & 0xFFFF)); }

struct TCount : TObject {
    Integer Count = 0;
    void Hit(TObject*) { ++Count; }
};

// An object field (a record of fields) for nested columns; the memory dataset computes nothing for it.
class TTestObjectField : public TField {
    QX_CLASS(TTestObjectField, TField)
public:
    explicit TTestObjectField(TComponent* owner, TFieldType type = ftADT) : TField(owner) {
        SetDataType(type);
        SetFieldKind(fkCalculated);
    }
};

struct DBGridFixture : ::testing::Test {
    TFormatSettings saved;
    std::unique_ptr<TRxMemoryData> ds, codes;
    TDataSource source;
    TForm* form = nullptr;
    TQVclDBGrid* grid = nullptr;
    TInteractionScript script;

    void SetUp() override {
        saved = FormatSettings;
        FormatSettings = TFormatSettings::Invariant();
        codes = std::make_unique<TRxMemoryData>();
        codes->FieldDefs()->Add(u"Code", ftString, 2);
        codes->FieldDefs()->Add(u"Country", ftString, 20);
        codes->Open();
        codes->AppendRecord({u"SK", u"Slovensko"});
        codes->AppendRecord({u"CZ", u"Česko"});
        codes->AppendRecord({u"AT", u"Rakúsko"});
        MakeForm();
        SetInteractionScript(&script);
    }
    void MakeForm() {
        form = new TForm();
        form->SetBounds(0, 0, 520, 320);
        form->Show();
        grid = new TQVclDBGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 500, 300);
    }
    // ID, Name, Amount, Code and the looked-up country; Count records.
    void OpenPeople(Integer count, bool withLookup = false) {
        ds = std::make_unique<TRxMemoryData>();
        if (withLookup) {
            for (auto [name, type, size] : {std::tuple{u"ID", ftInteger, 0}, std::tuple{u"Name", ftString, 20},
                                            std::tuple{u"Amount", ftFloat, 0}, std::tuple{u"Code", ftString, 2}}) {
                TField* f = DefaultFieldClass(type)(ds.get());
                f->SetFieldName(name);
                f->SetSize(size);
                f->SetDataSet(ds.get());
            }
            auto* country = new TStringField(ds.get());
            country->SetFieldName(u"Country");
            country->SetSize(20);
            country->SetFieldKind(fkLookup);
            country->SetLookupDataSet(codes.get());
            country->SetKeyFields(u"Code");
            country->SetLookupKeyFields(u"Code");
            country->SetLookupResultField(u"Country");
            country->SetDataSet(ds.get());
        } else {
            ds->FieldDefs()->Add(u"ID", ftInteger);
            ds->FieldDefs()->Add(u"Name", ftString, 20);
            ds->FieldDefs()->Add(u"Amount", ftFloat);
            ds->FieldDefs()->Add(u"Code", ftString, 2);
        }
        ds->Open();
        for (Integer i = 1; i <= count; ++i)
            ds->AppendRecord({i, String(u"Name") + IntToStr(i), i * 10.0, i % 2 ? u"SK" : u"CZ"});
        ds->First();
        source.SetDataSet(ds.get());
        grid->SetDataSource(&source);
    }
    void TearDown() override {
        SetInteractionScript(nullptr);
        SetKeyboardShiftState(0);
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        codes.reset();
        FormatSettings = saved;
        EXPECT_EQ(WindowCount(), 0);
    }
    Integer Id() { return ds->FieldByName(u"ID")->AsInteger(); }
    void Key(Word key, TShiftState shift = 0) {
        SetKeyboardShiftState(shift);
        SendMessage(grid->Handle(), WM_KEYDOWN, key, 0);
        SetKeyboardShiftState(0);
    }
    void Click(Integer col, Integer row, TShiftState shift = 0) {
        const TRect r = grid->CellRect(col, row);
        SetKeyboardShiftState(shift);
        const WPARAM mk = (shift & (1 << ssCtrl)) ? 0x8 : (shift & (1 << ssShift)) ? 0x4 : 0;
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, 1 | mk, At(r.Left + 4, r.Top + 4));
        SendMessage(grid->Handle(), WM_LBUTTONUP, mk, At(r.Left + 4, r.Top + 4));
        SetKeyboardShiftState(0);
    }
    TDBGridInplaceEdit* Editor() { return static_cast<TDBGridInplaceEdit*>(grid->InplaceEditor()); }
    // The second column edited and its pick list dropped with Alt+Down, as a person does: the editor.
    TDBGridInplaceEdit* DropSecondColumnsPickList() {
        grid->SetFocus();
        grid->SetSelectedIndex(1);
        grid->SetEditorMode(true);
        TDBGridInplaceEdit* e = Editor();
        if (!e) return nullptr;
        SetKeyboardShiftState(1 << ssAlt);
        SendMessage(e->Handle(), WM_KEYDOWN, VK_DOWN, 0);
        SetKeyboardShiftState(0);
        return e;
    }
    // A new form with the people and their country (a lookup, or a pick list of codes), the editor on that
    // column and its list open: the list, none when it did not open.
    TCustomListBox* OpenCodeList(bool APickList) {
        if (!form) MakeForm();
        OpenPeople(3, true);
        if (APickList) {
            grid->Columns()->SetState(csCustomized);
            grid->Columns()->Items(3)->PickList()->Add(u"AT");
            grid->Columns()->Items(3)->PickList()->Add(u"CZ");
        }
        grid->SetFocus();
        grid->SetSelectedIndex(APickList ? 3 : 4);
        grid->SetEditorMode(true);
        if (!Editor()) return nullptr;
        Editor()->OpenDropDownList();
        if (!Editor()->ListVisible()) return nullptr;
        return APickList ? Editor()->PickList() : static_cast<TCustomListBox*>(Editor()->LookupDropList());
    }
    void DropFormAndPeople() { TakeDown(false); }
    // Ends a case whose handler may have freed the grid or (AFormFreed) its form: what is left goes.
    void TakeDown(bool AFormFreed) {
        grid = nullptr;
        if (AFormFreed) form = nullptr;
        delete form;
        form = nullptr;
        source.SetDataSet(nullptr);
        ds.reset();
    }
    // The code column's list dropped down (see OpenCodeList).
    void DropDownPicks(bool APickList) { OpenCodeList(APickList); }
    void Type(const String& text) {
        for (Char ch : text) SendMessage(GetFocus(), WM_CHAR, ch, 0);
    }
    // The first character typed on the grid opens the editor and reaches it as a posted message.
    void TypeOnGrid(Char ch) {
        SendMessage(grid->Handle(), WM_CHAR, ch, 0);
        Application()->ProcessMessages();
    }
};

} // namespace

// ---- Columns, titles and layout ---------------------------------------------------------------------------------
TEST_F(DBGridFixture, AGridWithoutDataShowsOneEmptyColumnAndOneRowUnderTheTitle) {
    EXPECT_EQ(grid->ColCount(), 2);
    EXPECT_EQ(grid->RowCount(), 2);
    EXPECT_EQ(grid->FixedCols(), 1);
    EXPECT_EQ(grid->FixedRows(), 1);
    EXPECT_EQ(grid->Columns()->Count(), 1);
    EXPECT_EQ(grid->Columns()->State(), csDefault);
    EXPECT_EQ(grid->Options().Bits(), 27901u);
}

TEST_F(DBGridFixture, DefaultColumnsFollowTheVisibleFieldsAndTheirLabels) {
    OpenPeople(3);
    ASSERT_EQ(grid->Columns()->Count(), 4);
    EXPECT_EQ(grid->ColCount(), 5);
    EXPECT_EQ(grid->FieldCount(), 4);
    EXPECT_EQ(grid->Columns()->Items(1)->Field(), ds->FieldByName(u"Name"));
    EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), u"Name");
    EXPECT_FALSE(grid->Columns()->Items(0)->Stored());
    EXPECT_EQ(grid->RowCount(), 4); // three records under the title
    // A dynamic column's caption is the field's label: setting it relabels the field, assigns nothing.
    grid->Columns()->Items(1)->Title()->SetCaption(u"Meno");
    EXPECT_EQ(ds->FieldByName(u"Name")->DisplayLabel(), u"Meno");
    EXPECT_FALSE(grid->Columns()->Items(1)->AssignedValues().Contains(cvTitleCaption));
    // A field that is hidden leaves the grid, one that shows again comes back in field order.
    ds->FieldByName(u"Amount")->SetVisible(false);
    grid->LayoutChanged();
    ASSERT_EQ(grid->Columns()->Count(), 3);
    EXPECT_EQ(grid->Columns()->Items(2)->FieldName(), u"Code");
    ds->FieldByName(u"Amount")->SetVisible(true);
    grid->LayoutChanged();
    EXPECT_EQ(grid->Columns()->Items(2)->FieldName(), u"Amount");
    // Moving a dynamic column moves its field in the dataset; the columns follow the fields.
    grid->Columns()->Items(0)->SetIndex(2);
    EXPECT_EQ(ds->FieldByName(u"ID")->Index(), 2);
    EXPECT_EQ(grid->Columns()->Items(2)->FieldName(), u"ID");
    EXPECT_EQ(grid->Columns()->Items(0)->FieldName(), u"Name");
    grid->Columns()->Items(2)->SetIndex(0);
    // Column widths follow the field's display width, widened to the title.
    EXPECT_GE(grid->GetColWidths(2), grid->MeasureCanvas()->TextWidth(u"Name") + 4);
    EXPECT_EQ(grid->GetColWidths(0), 17);
}

TEST_F(DBGridFixture, OptionsRelayTheLayout) {
    OpenPeople(2);
    struct Case {
        TDBGridOptions remove, add;
        Integer fixedCols, fixedRows;
    } cases[] = {
        {TDBGridOptions{dgIndicator}, {}, 0, 1},
        {TDBGridOptions{dgTitles}, {}, 1, 0},
        {{}, {}, 1, 1},
    };
    for (const Case& c : cases) {
        grid->SetOptions(cDefaultDBGridOptions - c.remove + c.add);
        EXPECT_EQ(grid->FixedCols(), c.fixedCols);
        EXPECT_EQ(grid->FixedRows(), c.fixedRows);
        EXPECT_EQ(grid->ColCount(), 4 + c.fixedCols);
    }
    grid->SetOptions(cDefaultDBGridOptions + TDBGridOptions{dgRowSelect, dgAlwaysShowEditor});
    EXPECT_FALSE(grid->Options().Contains(dgEditing));
    EXPECT_FALSE(grid->Options().Contains(dgAlwaysShowEditor));
    EXPECT_TRUE(grid->TQVclCustomGrid::Options().Contains(goRowSelect));
    grid->SetVerticalRowPadding(1);
    EXPECT_EQ(grid->VerticalRowPadding(), 3);
    grid->SetGreyIfReadOnly(true);
    grid->SetReadOnly(true);
    EXPECT_EQ(grid->Columns()->Items(0)->Color(), ColorToRGB(cl3DLight));
    EXPECT_TRUE(grid->Columns()->Items(0)->ReadOnly());
}

// The row heights add the padding to the text: a padding near the integer's end holds them at the largest
// height instead of wrapping round (the title row came out 0 high), with row lines or without.
TEST_F(DBGridFixture, APaddingAsLargeAsAnIntegerHoldsTheRowHeightsAtTheLargest) {
    OpenPeople(3);
    for (bool rowLines : {false, true}) {
        grid->SetOptions(rowLines ? cDefaultDBGridOptions : cDefaultDBGridOptions - TDBGridOptions{dgRowLines});
        grid->SetVerticalRowPadding(std::numeric_limits<Integer>::max());
        grid->LayoutChanged();
        EXPECT_EQ(grid->DefaultRowHeight(), std::numeric_limits<Integer>::max()) << rowLines;
        EXPECT_EQ(grid->GetRowHeights(0), std::numeric_limits<Integer>::max()) << rowLines;
        // the dataset moving scrolls the grid by whole rows; the grid paints what it can show
        ds->Next();
        EXPECT_EQ(Id(), 2);
        grid->Repaint();
        Key(VK_DOWN);
        EXPECT_EQ(Id(), 3);
        ds->First();
        grid->Repaint();
    }
}

TEST(DBGridColumns, AColumnTakesTheGridsColourBeforeTheGridFirstPaints) {
    TQVclDBGrid grid(nullptr);
    grid.SetColor(clYellow);
    TColumn* column = grid.Columns()->Add();
    EXPECT_EQ(column->Color(), clYellow);
    EXPECT_FALSE(column->AssignedValues().Contains(cvColor));
}

// A column that goes, by the collection or by itself, takes its grid column with it.
TEST_F(DBGridFixture, ARemovedColumnLeavesTheGrid) {
    OpenPeople(2);
    TDBGridColumns* cols = grid->Columns();
    const std::function<void()> removals[] = {[&] { cols->Delete(1); }, [&] { delete cols->Items(0); }};
    for (const auto& remove : removals) {
        cols->SetState(csCustomized);
        const Integer before = cols->Count();
        grid->SetSelectedIndex(before - 1);
        remove();
        EXPECT_EQ(cols->Count(), before - 1);
        EXPECT_EQ(grid->ColCount(), grid->IndicatorOffset() + before - 1);
        EXPECT_LT(grid->SelectedIndex(), before - 1);
        grid->SetSelectedIndex(before - 1); // no such column any more
        EXPECT_LT(grid->SelectedIndex(), before - 1);
        cols->SetState(csDefault);
    }
}

TEST_F(DBGridFixture, AssignedValuesWinOverDefaultsAndSurviveAChangeOfField) {
    OpenPeople(2);
    grid->Columns()->SetState(csCustomized);
    ASSERT_EQ(grid->Columns()->State(), csCustomized);
    TColumn* c = grid->Columns()->Items(1);
    EXPECT_TRUE(c->Stored());
    const Integer def = c->DefaultWidth();
    c->ApplyWidth(def);
    EXPECT_FALSE(c->AssignedValues().Contains(cvWidth)); // equal to the default: nothing recorded
    c->ApplyWidth(def + 20);
    c->ApplyWidth(def);
    EXPECT_TRUE(c->AssignedValues().Contains(cvWidth)); // once assigned, the default is recorded too
    EXPECT_EQ(c->RealWidth(), def);
    c->SetVisible(false);
    EXPECT_EQ(c->Width(), -1);
    EXPECT_EQ(c->RealWidth(), def);
    EXPECT_EQ(grid->GetColWidths(2), -1);
    c->SetVisible(true);
    c->Title()->SetCaption(u"Meno");
    c->SetFieldName(u"Code");
    EXPECT_EQ(c->Title()->Caption(), u"Meno");
    EXPECT_EQ(c->Field(), ds->FieldByName(u"Code"));
    c->RestoreDefaults();
    EXPECT_EQ(c->Title()->Caption(), u"Code");
    // A customised set keeps its columns whatever the dataset shows; an unknown name maps to no field.
    grid->Columns()->Add()->SetFieldName(u"Missing");
    EXPECT_EQ(grid->Columns()->Count(), 5);
    EXPECT_EQ(grid->DataLink()->Fields(4), nullptr);
    EXPECT_EQ(grid->DataLink()->Fields(-1), nullptr);
    EXPECT_EQ(grid->DataLink()->Fields(grid->DataLink()->FieldCount()), nullptr);
    EXPECT_FALSE(grid->DataLink()->DefaultFields());
    // Moving a column in the collection moves the grid column.
    grid->Columns()->Items(0)->SetIndex(2);
    EXPECT_EQ(grid->Columns()->Items(2)->FieldName(), u"ID");
    grid->Columns()->SetState(csDefault);
    EXPECT_EQ(grid->Columns()->State(), csDefault);
    EXPECT_EQ(grid->Columns()->Count(), 4);
    EXPECT_THROW(grid->Columns()->Items(0)->Assign(grid->Font()), Exception);
}

TEST_F(DBGridFixture, AColumnSetOrAColumnAssignedToItselfStaysAsItIs) {
    OpenPeople(2);
    grid->Columns()->SetState(csCustomized);
    TColumn* c = grid->Columns()->Items(1);
    c->Title()->SetCaption(u"Meno");
    c->SetColor(clYellow);
    c->PickList()->Add(u"Ján");
    grid->Columns()->SetItems(1, c);
    EXPECT_EQ(c->Title()->Caption(), u"Meno");
    EXPECT_EQ(c->Color(), clYellow);
    EXPECT_EQ(c->FieldName(), u"Name");
    EXPECT_EQ(c->PickList()->Count(), 1);
    grid->SetColumns(grid->Columns());
    ASSERT_EQ(grid->Columns()->Count(), 4);
    EXPECT_EQ(grid->Columns()->State(), csCustomized);
    EXPECT_EQ(grid->Columns()->Items(1)->Title()->Caption(), u"Meno");
    EXPECT_EQ(grid->Columns()->Items(1)->Color(), clYellow);
}

TEST_F(DBGridFixture, NestedObjectFieldsGiveNestedTitlesAndMoveWithTheirParent) {
    ds = std::make_unique<TRxMemoryData>();
    auto add = [&](TField* f, const String& name, TField* parent) {
        f->SetFieldName(name);
        f->SetParentField(parent);
        f->SetDataSet(ds.get());
        return f;
    };
    add(new TIntegerField(ds.get()), u"ID", nullptr);
    TField* address = add(new TTestObjectField(ds.get()), u"Address", nullptr);
    TField* city = add(new TStringField(ds.get()), u"City", address);
    TField* geo = add(new TTestObjectField(ds.get()), u"Geo", address);
    add(new TFloatField(ds.get()), u"Lat", geo);
    add(new TFloatField(ds.get()), u"Lon", geo);
    city->SetSize(20);
    ds->SetObjectView(true);
    ds->Open();
    ds->AppendRecord({1, Null(), u"Žilina", Null(), 49.2, 18.7});
    source.SetDataSet(ds.get());
    grid->SetDataSource(&source);
    grid->Columns()->SetState(csCustomized);
    ASSERT_EQ(grid->Columns()->Count(), 6);
    TColumn* cols[6];
    for (Integer i = 0; i < 6; ++i) cols[i] = grid->Columns()->Items(i);
    EXPECT_TRUE(cols[1]->Expandable());
    EXPECT_EQ(cols[2]->ParentColumn(), cols[1]);
    EXPECT_EQ(cols[4]->ParentColumn(), cols[3]);
    EXPECT_EQ(cols[5]->Depth(), 2);
    // An expanded object column shows its children instead of itself: three title rows.
    EXPECT_FALSE(cols[1]->Showing());
    EXPECT_TRUE(cols[4]->Showing());
    EXPECT_EQ(grid->TitleOffset(), 3);
    EXPECT_EQ(grid->FixedRows(), 3);
    TColumn* master = nullptr;
    const TRect top = grid->ComputeTitleRect(cols[2], 0, master);
    EXPECT_EQ(master, cols[1]);
    EXPECT_GE(top.Right, grid->CellRect(grid->DataToRawColumn(5), 0).Right - 1); // spans its children
    // Collapsing Geo hides Lat and Lon and shows Geo; the title rows shrink.
    cols[3]->SetExpanded(false);
    EXPECT_TRUE(cols[3]->Showing());
    EXPECT_FALSE(cols[4]->Showing());
    EXPECT_EQ(grid->TitleOffset(), 2);
    EXPECT_EQ(grid->GetColWidths(grid->DataToRawColumn(4)), -1);
    // Collapsing an object column while the current column is one of its children moves the current column left.
    cols[3]->SetExpanded(true);
    grid->SetSelectedIndex(4);
    ASSERT_EQ(grid->SelectedIndex(), 4);
    cols[3]->SetExpanded(false);
    EXPECT_EQ(grid->SelectedIndex(), 3);
    // Moving the persistent Geo column moves its direct children with it.
    cols[3]->SetIndex(1);
    EXPECT_EQ(grid->Columns()->Items(1), cols[3]);
    EXPECT_EQ(grid->Columns()->Items(2), cols[4]);
    EXPECT_EQ(grid->Columns()->Items(3), cols[5]);
    EXPECT_EQ(grid->Columns()->Items(4), cols[1]);
}

// ---- Following the cursor, keys and mouse -----------------------------------------------------------------------
TEST_F(DBGridFixture, TheGridFollowsTheCursorAndKeysMoveTheDataset) {
    OpenPeople(30);
    grid->SetFocus();
    EXPECT_EQ(grid->Row(), 1);
    ds->MoveBy(3);
    EXPECT_EQ(grid->Row(), 4);
    EXPECT_EQ(grid->DataLink()->BufferCount(), grid->VisibleRowCount());
    Key(VK_DOWN);
    EXPECT_EQ(Id(), 5);
    Key(VK_DOWN, 1 << ssCtrl); // to the last record shown, not the last one
    EXPECT_EQ(Id(), grid->DataLink()->BufferCount());
    EXPECT_LT(Id(), 30);
    Key(VK_END, 1 << ssCtrl);
    EXPECT_EQ(Id(), 30);
    EXPECT_EQ(grid->Row(), grid->RowCount() - 1);
    // Down on the last record appends one; Up on it, untouched, cancels it.
    Key(VK_DOWN);
    EXPECT_EQ(ds->State(), dsInsert);
    Key(VK_UP);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 30);
    // Tab on the last column goes to the first column of the next record, Shift+Tab back.
    ds->First();
    grid->SetSelectedIndex(3);
    Key(VK_TAB);
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(grid->SelectedIndex(), 0);
    Key(VK_TAB, 1 << ssShift);
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(grid->SelectedIndex(), 3);
    // A click on another row moves the dataset there and selects the column.
    Click(2, 3);
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(grid->SelectedField(), ds->FieldByName(u"Name"));
    // The wheel and the scroll bar move records.
    SendMessage(grid->Handle(), WM_MOUSEWHEEL, WPARAM(uint32_t(-120) << 16), 0);
    EXPECT_EQ(Id(), 4);
    SendMessage(grid->Handle(), WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(Id(), 30);
    SendMessage(grid->Handle(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(Id(), 1);
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    ASSERT_TRUE(GetScrollInfo(grid->Handle(), SB_VERT, si));
    EXPECT_EQ(si.nMax, 30 + Integer(si.nPage) - 1);
}

TEST_F(DBGridFixture, ShiftAndCtrlSelectRowsAndCtrlDeleteDeletesThem) {
    OpenPeople(10);
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    grid->SetFocus();
    for (int i = 0; i < 3; ++i) Key(VK_DOWN, 1 << ssShift);
    EXPECT_EQ(grid->SelectedRows()->Count(), 4);
    Key(VK_UP, 1 << ssShift);
    EXPECT_EQ(grid->SelectedRows()->Count(), 3); // the anchor and the two rows below it
    Key(VK_DOWN);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    // Ctrl+click adds rows one by one; a plain click selects the one row.
    Click(1, 2, 1 << ssCtrl);
    Click(1, 5, 1 << ssCtrl);
    EXPECT_EQ(grid->SelectedRows()->Count(), 2);
    Click(1, 5, 1 << ssCtrl);
    EXPECT_EQ(grid->SelectedRows()->Count(), 1);
    Click(1, 5, 1 << ssCtrl);
    script.Answer(mrOk);
    Key(VK_DELETE, 1 << ssCtrl);
    ASSERT_EQ(script.Questions().size(), 1u);
    EXPECT_EQ(script.Questions()[0].Text, u"Delete all selected records?");
    EXPECT_EQ(ds->RecordCount(), 8);
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
    Click(1, 2, 1 << ssCtrl);
    grid->SetOptions(grid->Options() - TDBGridOptions{dgMultiSelect});
    EXPECT_EQ(grid->SelectedRows()->Count(), 0);
}

// Refuses every post while Refuse is set.
struct TPostGuard : TObject {
    bool Refuse = false;
    void BeforePost(TDataSet*) {
        if (Refuse) throw Exception(u"Záznam nemožno uložiť");
    }
};

TEST_F(DBGridFixture, AMoveThatCannotPostKeepsTheSelectionAndTheRecord) {
    OpenPeople(10);
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    TPostGuard guard;
    ds->BeforePost = TDataSetNotifyEvent(&guard, &TPostGuard::BeforePost);
    grid->SetFocus();
    struct TCase {
        const char* Name;
        Word Key;
        TShiftState Shift;
    };
    const TCase cases[] = {
        {"Down", VK_DOWN, 0},
        {"Shift+Down", VK_DOWN, 1 << ssShift},
        {"Shift+Up back towards the anchor", VK_UP, 1 << ssShift},
        {"Page down", VK_NEXT, 0},
        {"Ctrl+Home", VK_HOME, 1 << ssCtrl},
        {"Ctrl+Down", VK_DOWN, 1 << ssCtrl},
        {"Insert", VK_INSERT, 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // rows 3 to 5 selected by Shift+Down from the third record; the fifth is current
        ds->First();
        grid->SelectedRows()->Clear();
        Key(VK_DOWN);
        Key(VK_DOWN);
        Key(VK_DOWN, 1 << ssShift);
        Key(VK_DOWN, 1 << ssShift);
        ASSERT_EQ(Id(), 5);
        ASSERT_EQ(grid->SelectedRows()->Count(), 3);
        const std::vector<TBytes> selected = grid->SelectedRows()->ToArray();
        ds->Edit();
        ds->FieldByName(u"Name")->SetAsString(u"Zmena");
        guard.Refuse = true;
        SetKeyboardShiftState(c.Shift);
        EXPECT_THROW(SendMessage(grid->Handle(), WM_KEYDOWN, c.Key, 0), Exception);
        SetKeyboardShiftState(0);
        guard.Refuse = false;
        EXPECT_EQ(Id(), 5);
        EXPECT_EQ(ds->State(), dsEdit);
        EXPECT_EQ(grid->SelectedRows()->Count(), 3);
        for (const TBytes& b : selected) EXPECT_TRUE(grid->SelectedRows()->Contains(b));
        // the selection goes on from its anchor once the record can be posted
        ds->Cancel();
        Key(VK_DOWN, 1 << ssShift);
        EXPECT_EQ(grid->SelectedRows()->Count(), 4);
    }
}

// A grid that refuses the cells of one column and counts its column events.
class TRefusingGrid : public TQVclDBGrid {
    QX_CLASS(TRefusingGrid, TQVclDBGrid)
public:
    using TQVclDBGrid::TQVclDBGrid;
    Integer RefusedCol = -1, Exits = 0, Enters = 0;

protected:
    bool CellMayBecomeCurrent(Integer ACol, Integer ARow) override {
        return ACol != RefusedCol && TQVclDBGrid::CellMayBecomeCurrent(ACol, ARow);
    }
    void NotifyColExit() override {
        ++Exits;
        TQVclDBGrid::NotifyColExit();
    }
    void NotifyColEnter() override {
        ++Enters;
        TQVclDBGrid::NotifyColEnter();
    }
};

TEST_F(DBGridFixture, AColumnWhoseCellsTheGridRefusesIsNeitherLeftForNorEntered) {
    OpenPeople(5);
    grid->SetVisible(false);
    auto* g = new TRefusingGrid(form);
    g->SetParent(form);
    g->SetBounds(0, 0, 500, 300);
    g->SetDataSource(&source);
    g->SetFocus();
    g->RefusedCol = 3;
    const TRect r = g->CellRect(3, 3);
    SendMessage(g->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, At(r.Left + 4, r.Top + 4));
    SendMessage(g->Handle(), WM_LBUTTONUP, 0, At(r.Left + 4, r.Top + 4));
    EXPECT_EQ(g->Col(), 1);
    EXPECT_EQ(g->Exits, 0);
    EXPECT_EQ(g->Enters, 0);
    SendMessage(g->Handle(), WM_KEYDOWN, VK_RIGHT, 0);
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->Exits, 1);
    EXPECT_EQ(g->Enters, 1);
    SendMessage(g->Handle(), WM_KEYDOWN, VK_RIGHT, 0); // the next column is refused: nothing moves
    EXPECT_EQ(g->Col(), 2);
    EXPECT_EQ(g->Exits, 1);
    EXPECT_EQ(g->Enters, 1);
}

TEST_F(DBGridFixture, APickedValueTheFieldRefusesLeavesTheGridWithTheTextItShows) {
    OpenPeople(3);
    grid->Columns()->SetState(csCustomized);
    TColumn* name = grid->Columns()->Items(1);
    name->PickList()->Add(u"Dobrý");
    name->PickList()->Add(u"Zlý");
    struct TRefuse {
        void Validate(TField* f) {
            if (f->AsString() == u"Zlý") throw Exception(u"Hodnota nie je povolená");
        }
    } refuse;
    ds->FieldByName(u"Name")->OnValidate = TFieldNotifyEvent(&refuse, &TRefuse::Validate);
    grid->SetFocus();
    grid->SetSelectedIndex(1);
    grid->SetEditorMode(true);
    TDBGridInplaceEdit* e = Editor();
    ASSERT_NE(e, nullptr);
    SetKeyboardShiftState(1 << ssAlt);
    SendMessage(e->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    SetKeyboardShiftState(0);
    ASSERT_TRUE(e->ListVisible());
    e->PickList()->SetItemIndex(1);
    EXPECT_THROW(SendMessage(e->Handle(), WM_KEYDOWN, VK_RETURN, 0), Exception);
    EXPECT_FALSE(e->ListVisible());
    EXPECT_EQ(e->Text(), u"Name1");
    EXPECT_EQ(grid->EditText(), u"Name1");
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name1");
    // the refused choice is not written again by the next move
    EXPECT_NO_THROW(SendMessage(e->Handle(), WM_KEYDOWN, VK_DOWN, 0));
    EXPECT_EQ(Id(), 2);
    ds->First();
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name1");
}

// An item only highlighted in the editor's open pick list goes into no record when the record changes under the
// list (a wheel turn, another control moving the dataset): the list closes untaken.
TEST_F(DBGridFixture, AnOpenPickListClosesUntakenWhenTheRecordMovesUnderIt) {
    OpenPeople(3);
    grid->Columns()->SetState(csCustomized);
    TColumn* name = grid->Columns()->Items(1);
    name->PickList()->Add(u"Dobrý");
    name->PickList()->Add(u"Zlý");
    const struct {
        const char* Road;
        std::function<void()> Move;
    } roads[] = {
        {"wheel over the editor",
         [&] { SendMessage(Editor()->Handle(), WM_MOUSEWHEEL, WPARAM(uint32_t(-120) << 16), 0); }},
        {"wheel over the grid", [&] { SendMessage(grid->Handle(), WM_MOUSEWHEEL, WPARAM(uint32_t(-120) << 16), 0); }},
        {"another control", [&] { ds->Next(); }},
        {"a jump by another control", [&] { ds->Locate(u"ID", 2, 0); }},
    };
    for (const bool always : {false, true})
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        SCOPED_TRACE(always ? "editor always shown" : "editor on demand");
        grid->SetOptions(always ? cDefaultDBGridOptions + TDBGridOptions{dgAlwaysShowEditor} : cDefaultDBGridOptions);
        ds->First();
        TDBGridInplaceEdit* e = DropSecondColumnsPickList();
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->ListVisible());
        e->PickList()->SetItemIndex(1);
        road.Move();
        EXPECT_EQ(Id(), 2);
        EXPECT_FALSE(e->ListVisible());
        // a Return after the move takes nothing either
        SendMessage(e->Handle(), WM_KEYDOWN, VK_RETURN, 0);
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(Id(), 2);
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name2");
        ds->First();
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name1");
    }
}

// The columns changed under an open pick list (a column gone or moved, the field changed): the list closes
// untaken and the editor shows the cell now under it; a Return writes the pick into no other field.
TEST_F(DBGridFixture, AnOpenPickListClosesUntakenWhenItsColumnGoesOrMovesAway) {
    OpenPeople(3);
    const struct {
        const char* Road;
        std::function<void()> Change;
    } roads[] = {
        {"its column deleted", [&] { delete grid->Columns()->Items(1); }},
        {"a column before it deleted", [&] { delete grid->Columns()->Items(0); }},
        {"a column before it moved behind", [&] { grid->Columns()->Items(0)->SetIndex(3); }},
        {"its column moved", [&] { grid->Columns()->Items(1)->SetIndex(3); }},
        {"another column moved in front of it", [&] { grid->Columns()->Items(3)->SetIndex(1); }},
        {"its column given another field", [&] { grid->Columns()->Items(1)->SetFieldName(u"Code"); }},
    };
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Road);
        grid->Columns()->SetState(csDefault);
        grid->Columns()->SetState(csCustomized);
        TColumn* name = grid->Columns()->Items(1);
        name->PickList()->Add(u"Dobrý");
        name->PickList()->Add(u"Zlý");
        ds->First();
        TDBGridInplaceEdit* e = DropSecondColumnsPickList();
        ASSERT_NE(e, nullptr);
        ASSERT_TRUE(e->ListVisible());
        e->PickList()->SetItemIndex(1);
        road.Change();
        EXPECT_FALSE(e->ListVisible());
        ASSERT_NE(grid->SelectedField(), nullptr);
        EXPECT_EQ(e->Text(), grid->SelectedField()->Text());
        EXPECT_NO_THROW(SendMessage(e->Handle(), WM_KEYDOWN, VK_RETURN, 0));
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Name1");
        EXPECT_EQ(ds->FieldByName(u"Amount")->AsFloat(), 10.0);
        EXPECT_EQ(ds->FieldByName(u"Code")->AsString(), u"SK");
        if (ds->State() != dsBrowse) ds->Cancel();
        grid->SetEditorMode(false);
    }
}

TEST_F(DBGridFixture, TheBookmarkListKeepsOneEntryPerRecordAndTellsOnce) {
    OpenPeople(5);
    TBookmarkList* list = grid->SelectedRows();
    Integer changes = 0;
    struct Counter {
        Integer* n;
        void Changed(TObject*) { ++*n; }
    } counter{&changes};
    list->OnChange = TNotifyEvent(&counter, &Counter::Changed);
    list->Clear();
    EXPECT_EQ(changes, 0);
    list->SetCurrentRowSelected(true);
    list->SetCurrentRowSelected(true);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_EQ(changes, 1);
    list->BeginUpdate();
    list->BeginUpdate();
    ds->Next();
    list->SetSelected(ds->Bookmark(), true);
    ds->Next();
    list->SetSelected(ds->Bookmark(), true);
    list->EndUpdate();
    EXPECT_EQ(changes, 1);
    list->EndUpdate();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list->ToArray().size(), 3u);
    EXPECT_GE(list->IndexOfInArray(ds->Bookmark()), 0);
    EXPECT_THROW(list->DeleteBookmark(TBytes{9, 9, 9, 9}), EListError);
    // A deleted record's bookmark is dropped by Refresh.
    const TBytes doomed = ds->Bookmark();
    ds->Delete();
    EXPECT_TRUE(list->Contains(doomed));
    EXPECT_TRUE(list->Refresh());
    EXPECT_FALSE(list->Contains(doomed));
    EXPECT_FALSE(list->Refresh());
    list->Delete();
    EXPECT_EQ(list->Count(), 0);
    EXPECT_EQ(ds->RecordCount(), 2);
    grid->SetDataSource(nullptr);
    EXPECT_THROW(list->CurrentRowSelected(), EInvalidGridOperation);
}

// Ctrl+Delete deletes the selected records one by one; a handler of the first delete that frees the dataset,
// or the grid, ends the walk there.
TEST_F(DBGridFixture, AHandlerThatFreesTheDatasetOrTheGridEndsTheDeleteOfTheSelection) {
    struct TFreer : TObject {
        std::function<void()> Free;
        void AfterDelete(TDataSet*) {
            if (Free) std::exchange(Free, nullptr)();
        }
    };
    for (const bool grid_ : {false, true}) {
        SCOPED_TRACE(grid_ ? "the grid freed" : "the dataset freed");
        OpenPeople(5);
        grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect} - TDBGridOptions{dgConfirmDelete});
        grid->SetFocus();
        for (Integer i = 0; i < 3; ++i) {
            grid->SelectedRows()->SetCurrentRowSelected(true);
            ds->Next();
        }
        TFreer freer;
        if (grid_) freer.Free = [this] {
            delete grid;
            grid = nullptr;
        };
        else freer.Free = [this] { ds.reset(); };
        ds->AfterDelete = TDataSetNotifyEvent(&freer, &TFreer::AfterDelete);
        TDataSet* data = ds.get();
        SetKeyboardShiftState(1 << ssCtrl);
        SendMessage(grid->Handle(), WM_KEYDOWN, VK_DELETE, 0);
        SetKeyboardShiftState(0);
        EXPECT_EQ(freer.Free, nullptr) << "the handler ran";
        if (grid_) {
            EXPECT_EQ(data->RecordCount(), 4);
            EXPECT_FALSE(data->ControlsDisabled());
            grid = new TQVclDBGrid(form);
            grid->SetParent(form);
        } else {
            EXPECT_EQ(grid->SelectedRows()->Count(), 0);
        }
    }
}

TEST_F(DBGridFixture, ASelectionWithoutADatasetHasNothingToRefreshOrDelete) {
    TBookmarkList* list = grid->SelectedRows();
    EXPECT_FALSE(list->Refresh());
    list->Delete();
    EXPECT_EQ(list->Count(), 0);
}

// ---- Editing ----------------------------------------------------------------------------------------------------
TEST_F(DBGridFixture, TypedTextIsPostedOnMovingAndEscapeCancelsIt) {
    OpenPeople(3);
    grid->SetFocus();
    grid->SetSelectedIndex(1);
    TypeOnGrid(u'X');
    ASSERT_NE(Editor(), nullptr);
    EXPECT_TRUE(Editor()->Visible());
    EXPECT_EQ(ds->State(), dsEdit);
    Type(u"yz");
    EXPECT_EQ(grid->EditText(), u"Xyz");
    Key(VK_DOWN);
    EXPECT_EQ(ds->State(), dsBrowse);
    ds->First();
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Xyz");
    // Escape drops the typing and the edit.
    TypeOnGrid(u'Q');
    EXPECT_EQ(ds->State(), dsEdit);
    Key(VK_ESCAPE);
    Key(VK_ESCAPE);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Xyz");
    // A read-only grid does not edit; Enter writes the editor's text.
    grid->SetReadOnly(true);
    EXPECT_FALSE(grid->EditorMayModify());
    grid->SetReadOnly(false);
    // Insert adds a record; leaving the grid untouched cancels it (dgCancelOnExit).
    Key(VK_INSERT);
    EXPECT_EQ(ds->State(), dsInsert);
    grid->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(ds->RecordCount(), 3);
    // With a typed value leaving keeps the record and writes the text into it.
    Key(VK_INSERT);
    TypeOnGrid(u'N');
    grid->Perform(CM_EXIT, 0, 0);
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"N");
    ds->Post();
    EXPECT_EQ(ds->RecordCount(), 4);
}

TEST_F(DBGridFixture, LeavingWithTextThatDoesNotConvertReportsTheFieldsErrorWhereverTheGridIs) {
    OpenPeople(3);
    grid->SetFocus();
    grid->SetSelectedIndex(2); // Amount, a float
    TypeOnGrid(u'1');
    Type(u"-2");
    ASSERT_EQ(grid->EditText(), u"1-2");
    // the field's error is what comes out: when the grid cannot take the focus back (its form hidden), and when
    // disabling or hiding the grid leaves it first (the focus is in its editor), which keeps it as it was
    struct TCase {
        const char* Name;
        std::function<void()> Away, Back;
    };
    const TCase cases[] = {
        {"disabled", [&] { grid->SetEnabled(false); }, [&] { grid->SetEnabled(true); }},
        {"hidden", [&] { grid->SetVisible(false); }, [&] { grid->SetVisible(true); }},
        {"form hidden", [&] { form->Hide(); }, [&] { form->Show(); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        try {
            c.Away();
            grid->Perform(CM_EXIT, 0, 0);
            ADD_FAILURE() << "no error";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), u"'1-2' is not a valid floating point value for field 'Amount'");
        } catch (const Exception& e) {
            ADD_FAILURE() << ToUtf8(e.ClassName()) << ": " << ToUtf8(e.Message());
        }
        EXPECT_EQ(ds->State(), dsEdit);
        EXPECT_TRUE(ContainsControl(grid, FindControl(GetFocus()))) << "the focus stays in the grid";
        c.Back();
    }
    // a value that converts is written on leaving also while the form is hidden
    form->Hide();
    for (Char ch : String(u"\b\b\b12.5")) SendMessage(Editor()->Handle(), WM_CHAR, ch, 0);
    ASSERT_EQ(grid->EditText(), u"12.5");
    grid->Perform(CM_EXIT, 0, 0);
    EXPECT_DOUBLE_EQ(ds->FieldByName(u"Amount")->AsFloat(), 12.5);
    ds->Cancel();
    form->Show();
}

TEST_F(DBGridFixture, LeavingFromTheEditorByAnyRoadWritesCancelsOrRefusesWithTheFocusBack) {
    OpenPeople(3);
    grid->SetOptions(grid->Options() - TDBGridOptions{dgTabs}); // Tab leaves the grid
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(0, 302, 80, 16);
    auto* second = new TForm(form);
    second->SetBounds(600, 0, 200, 100);
    auto* elsewhere = new TEdit(second);
    elsewhere->SetParent(second);
    TCount exits;
    grid->OnExit = TNotifyEvent(&exits, &TCount::Hit);
    TFocusRoads focus(other, [&] { SendMessage(Editor()->Handle(), WM_KEYDOWN, VK_TAB, 0); }, second, elsewhere, At(2, 2));
    const auto errorOf = [&](const std::function<void()>& ALeave) { return focus.ErrorOf(ALeave); };
    const auto& roads = focus.Roads();
    for (const auto& road : roads) {
        SCOPED_TRACE(road.Name);
        const auto leave = [&] {
            ASSERT_EQ(GetFocus(), Editor()->Handle());
            road.Leave();
        };
        // a typed value on a new record is written
        form->Show();
        grid->SetFocus();
        grid->SetSelectedIndex(1);
        Key(VK_INSERT);
        TypeOnGrid(u'N');
        exits.Count = 0;
        leave();
        EXPECT_EQ(exits.Count, 1);
        EXPECT_EQ(GetFocus(), road.To->Handle());
        EXPECT_EQ(ds->State(), dsInsert);
        EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"N");
        ds->Cancel();
        // an untouched new record is cancelled
        form->Show();
        grid->SetFocus();
        Key(VK_INSERT);
        grid->SetEditorMode(true);
        leave();
        EXPECT_EQ(ds->State(), dsBrowse);
        EXPECT_EQ(ds->RecordCount(), 3);
        // a refused value raises, the grid keeps the focus and the record its edit
        form->Show();
        grid->SetFocus();
        grid->SetSelectedIndex(2);
        TypeOnGrid(u'1');
        Type(u"-2");
        EXPECT_EQ(errorOf(leave), u"'1-2' is not a valid floating point value for field 'Amount'");
        EXPECT_TRUE(grid->Focused() || GetFocus() == Editor()->Handle());
        EXPECT_EQ(form->ActiveControl(), grid);
        EXPECT_EQ(ds->State(), dsEdit);
        EXPECT_DOUBLE_EQ(ds->FieldByName(u"Amount")->AsFloat(), 10.0);
        ds->Cancel();
        second->Hide();
    }
}

TEST_F(DBGridFixture, TheEditorIsMultiLineAndTakesTheFocusOnlyWhereTheFormAcceptsTheGrid) {
    OpenPeople(3);
    grid->SetFocus();
    grid->SetSelectedIndex(1);
    TypeOnGrid(u'X');
    ASSERT_NE(Editor(), nullptr);
    EXPECT_NE(GetWindowLong(Editor()->Handle(), GWL_STYLE) & ES_MULTILINE, 0);
    EXPECT_EQ(GetFocus(), Editor()->Handle());
    TCount enters;
    Editor()->OnEnter = TNotifyEvent(&enters, &TCount::Hit);
    auto* other = new TEdit(form);
    other->SetParent(form);
    other->SetBounds(0, 302, 80, 16);
    other->SetFocus();
    ::SetFocus(Editor()->Handle());
    EXPECT_EQ(enters.Count, 1);
    EXPECT_EQ(form->ActiveControl(), grid);
    other->SetFocus();
    // a disabled grid: the form does not accept it, so its editor is not focused either
    grid->SetEnabled(false);
    ::SetFocus(Editor()->Handle());
    EXPECT_EQ(enters.Count, 1);
    EXPECT_EQ(form->ActiveControl(), other);
    grid->SetEnabled(true);
    ds->Cancel();
}

TEST_F(DBGridFixture, PickListAndLookupListWriteTheirChoiceIntoTheRecord) {
    OpenPeople(3, true);
    grid->Columns()->SetState(csCustomized);
    TColumn* code = grid->Columns()->Items(3);
    code->PickList()->Add(u"AT");
    code->PickList()->Add(u"CZ");
    grid->SetFocus();
    grid->SetSelectedIndex(3);
    EXPECT_EQ(grid->EditStyleOfCell(grid->Col(), grid->Row()), esPickList);
    grid->SetEditorMode(true);
    ASSERT_NE(Editor(), nullptr);
    Editor()->OpenDropDownList();
    ASSERT_TRUE(Editor()->ListVisible());
    EXPECT_EQ(Editor()->PickList()->Items()->Count(), 2);
    Editor()->PickList()->SetItemIndex(0);
    Editor()->CloseDropDownList(true);
    EXPECT_EQ(ds->FieldByName(u"Code")->AsString(), u"AT");
    EXPECT_EQ(ds->State(), dsEdit);
    ds->Post();
    // A read-only column with a pick list edits as plain text.
    code->SetReadOnly(true);
    EXPECT_EQ(grid->EditStyleOfCell(grid->Col(), grid->Row()), esSimple);
    code->SetReadOnly(false);
    // The lookup column drops the lookup list and writes the key field.
    grid->SetSelectedIndex(4);
    grid->SetStyleName(u"Grid style");
    EXPECT_EQ(grid->EditStyleOfCell(grid->Col(), grid->Row()), esPickList);
    EXPECT_TRUE(Editor()->UseDataList());
    grid->SetEditorMode(true);
    Editor()->OpenDropDownList();
    ASSERT_TRUE(Editor()->ListVisible());
    TDBLookupListBox* list = Editor()->LookupDropList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->StyleName(), u"Grid style"); // the list is drawn as the grid is
    EXPECT_EQ(list->Items()->Count(), 3);
    EXPECT_EQ(VarToStr(list->KeyValue()), u"AT");
    list->SetItemIndex(1);
    Editor()->CloseDropDownList(true);
    EXPECT_EQ(ds->FieldByName(u"Code")->AsString(), u"CZ");
    EXPECT_EQ(ds->FieldByName(u"Country")->AsString(), u"Česko");
    ds->Post();
    // A lookup whose key field is read-only edits as plain text.
    ds->FieldByName(u"Code")->SetReadOnly(true);
    EXPECT_EQ(grid->EditStyleOfCell(grid->Col(), grid->Row()), esSimple);
    // An ellipsis column asks the grid's event.
    Integer clicks = 0;
    struct Counter {
        Integer* n;
        void Clicked(TObject*) { ++*n; }
    } counter{&clicks};
    grid->OnEditButtonClick = TNotifyEvent(&counter, &Counter::Clicked);
    grid->Columns()->Items(1)->SetButtonStyle(cbsEllipsis);
    grid->SetSelectedIndex(1);
    EXPECT_EQ(grid->EditStyleOfCell(grid->Col(), grid->Row()), esEllipsis);
    grid->SetEditorMode(true);
    Editor()->EditButtonClicked();
    EXPECT_EQ(clicks, 1);
}

TEST_F(DBGridFixture, AMemoFieldEditsOnlyThroughItsTextHandler) {
    ds = std::make_unique<TRxMemoryData>();
    ds->FieldDefs()->Add(u"Note", ftMemo);
    ds->Open();
    ds->AppendRecord({u"memo"});
    source.SetDataSet(ds.get());
    grid->SetDataSource(&source);
    EXPECT_FALSE(grid->CanModifyField(ds->FieldByName(u"Note")));
    struct Handler {
        void SetText(TField* f, const String& text) { f->SetAsString(text); }
    } handler;
    ds->FieldByName(u"Note")->OnSetText = TFieldSetTextEvent(&handler, &Handler::SetText);
    EXPECT_TRUE(grid->CanModifyField(ds->FieldByName(u"Note")));
    ds->Cancel();
}

TEST_F(DBGridFixture, ADisplayTextThatRaisesShowsTheMessage) {
    OpenPeople(1);
    struct Handler {
        void GetText(TField*, String&, bool) { throw Exception(u"nedá sa zobraziť"); }
    } handler;
    ds->FieldByName(u"Name")->OnGetText = TFieldGetTextEvent(&handler, &Handler::GetText);
    EXPECT_EQ(grid->GetFieldTextSafe(ds->FieldByName(u"Name")), u"nedá sa zobraziť");
}

// ---- Data link and the deferred layout --------------------------------------------------------------------------
TEST_F(DBGridFixture, LayoutRequestsWhileControlsAreDisabledAreDeferredToOneMessage) {
    OpenPeople(3);
    grid->Columns()->SetState(csCustomized);
    TField* amount = ds->FieldByName(u"Amount");
    ASSERT_EQ(grid->Columns()->Items(2)->Field(), amount);
    ds->DisableControls();
    delete amount; // the grid hears of it while the dataset's controls are off
    EXPECT_EQ(grid->Columns()->Items(2)->Field(), nullptr);
    MSG msg;
    EXPECT_TRUE(PeekMessage(msg, grid->Handle(), CM_DEFERLAYOUT, CM_DEFERLAYOUT, PM_NOREMOVE));
    grid->PostDeferredLayout(); // a second request adds no second message
    EXPECT_TRUE(PeekMessage(msg, grid->Handle(), CM_DEFERLAYOUT, CM_DEFERLAYOUT, PM_REMOVE));
    EXPECT_FALSE(PeekMessage(msg, grid->Handle(), CM_DEFERLAYOUT, CM_DEFERLAYOUT, PM_NOREMOVE));
    grid->Perform(CM_DEFERLAYOUT, 0, 0);
    ds->EnableControls();
    EXPECT_EQ(grid->DataLink()->Fields(2), nullptr);
    // Nested layout requests lay out once, at the outermost end.
    grid->BeginLayout();
    grid->BeginLayout();
    grid->LayoutChanged();
    EXPECT_EQ(grid->LayoutLock(), 2);
    grid->EndLayout();
    grid->EndLayout();
    EXPECT_EQ(grid->LayoutLock(), 0);
    EXPECT_EQ(grid->UpdateLock(), 0);
    // Reset without a pending edit cancels the dataset's edit.
    ds->Edit();
    grid->DataLink()->Reset();
    EXPECT_EQ(ds->State(), dsBrowse);
}

TEST_F(DBGridFixture, RemovingAFieldNoColumnShowsRebuildsTheFieldMapFromTheQueue) {
    OpenPeople(3);
    ds->FieldByName(u"ID")->SetVisible(false);
    grid->LayoutChanged();
    ASSERT_EQ(grid->Columns()->Count(), 3);
    delete ds->FieldByName(u"ID"); // the fields behind it move up one place in the dataset
    MSG msg;
    EXPECT_TRUE(PeekMessage(msg, grid->Handle(), CM_DEFERLAYOUT, CM_DEFERLAYOUT, PM_NOREMOVE));
    Application()->ProcessMessages();
    ASSERT_EQ(grid->FieldCount(), 3);
    EXPECT_EQ(grid->Fields(0), ds->FieldByName(u"Name"));
    EXPECT_EQ(grid->Fields(2), ds->FieldByName(u"Code"));
    EXPECT_EQ(grid->Columns()->Items(0)->Field(), ds->FieldByName(u"Name"));
}

// ---- Painting ---------------------------------------------------------------------------------------------------
TEST_F(DBGridFixture, PaintsTheIndicatorNestedTitlesAndARowInEdit) {
    ds = std::make_unique<TRxMemoryData>();
    auto add = [&](TField* f, const String& name, TField* parent, Integer size = 0) {
        f->SetFieldName(name);
        f->SetParentField(parent);
        if (size) f->SetSize(size);
        f->SetDataSet(ds.get());
        return f;
    };
    add(new TIntegerField(ds.get()), u"ID", nullptr);
    add(new TStringField(ds.get()), u"Name", nullptr, 20);
    TField* address = add(new TTestObjectField(ds.get()), u"Address", nullptr);
    add(new TStringField(ds.get()), u"City", address, 16);
    add(new TStringField(ds.get()), u"Street", address, 16);
    ds->SetObjectView(true);
    ds->Open();
    ds->AppendRecord({1, u"Ada", Null(), u"Žilina", u"Hlavná 1"});
    ds->AppendRecord({2, u"Bob", Null(), u"Košice", u"Mlynská 7"});
    ds->AppendRecord({3, u"Cyril", Null(), u"Brno", u"Nová 3"});
    source.SetDataSet(ds.get());
    grid->SetDataSource(&source);
    grid->Columns()->SetState(csCustomized);
    grid->Columns()->Items(0)->SetAlignment(taRightJustify);
    grid->SetFocus();
    ds->First();
    ds->Next();
    grid->SetSelectedIndex(1);
    TypeOnGrid(u'B');
    Type(u"oris");
    ASSERT_EQ(ds->State(), dsEdit);
    EXPECT_EQ(grid->TitleOffset(), 2);
    SaveControlPicture(grid, TempPng("db_grid.png"));
    TBitmap picture(grid->Width(), grid->Height());
    grid->PaintTo(picture.Canvas(), 0, 0);
    // The indicator of the record in edit is drawn in its row: some dark pixels in the indicator cell.
    const TRect ind = grid->CellRect(0, grid->Row());
    Integer dark = 0;
    for (Integer y = ind.Top; y < ind.Bottom; ++y)
        for (Integer x = ind.Left; x < ind.Right; ++x)
            if ((ColorToRGB(picture.Canvas()->Pixel(x, y)) & 0xFFFFFF) < 0x404040) ++dark;
    EXPECT_GT(dark, 5);
    // The nested title "Address" spans City and Street: no text starts in the second title row above them.
    const TRect top = grid->CellRect(4, 0);
    EXPECT_GT(top.Bottom, 0);
    // and it is written whole, measured by its own caption (not cut to the width of "City" below it)
    TCanvas* mc = grid->MeasureCanvas();
    mc->Font()->Assign(grid->TitleFont());
    const TRect over = grid->CellRect(3, 0);
    const Integer tailFrom = over.Left + 4 + mc->TextWidth(u"Add") + 2, tailTo = over.Left + 4 + mc->TextWidth(u"Address");
    Integer tail = 0;
    for (Integer y = over.Top; y < over.Bottom; ++y)
        for (Integer x = tailFrom; x < tailTo; ++x)
            if ((ColorToRGB(picture.Canvas()->Pixel(x, y)) & 0xFFFFFF) < 0x404040) ++tail;
    EXPECT_GT(tail, 3);
    ds->Cancel();
}

namespace {
// A grid that marks its titles as sorted and reports the indicator of one row.
class TMarkedGrid : public TQVclDBGrid {
public:
    using TQVclDBGrid::TQVclDBGrid;
    Integer ReportRow = -1, ReportKind = -1;
    void DrawCell(Integer ACol, Integer ARow, const TRect& ARect, TGridDrawState AState) override {
        if (ARow == 0 && ACol > 0) AState.Include(gdSortMarker);
        TQVclDBGrid::DrawCell(ACol, ARow, ARect, AState);
    }
    void GetIndicatorKind(Integer ARow, TRect&, Integer& AKind) override {
        if (ARow == ReportRow) AKind = ReportKind;
    }
};

Integer DarkPixels(TBitmap& APicture, const TRect& ARect) {
    Integer n = 0;
    for (Integer y = ARect.Top; y < ARect.Bottom; ++y)
        for (Integer x = ARect.Left; x < ARect.Right; ++x)
            if ((ColorToRGB(APicture.Canvas()->Pixel(x, y)) & 0xFFFFFF) < 0x404040) ++n;
    return n;
}
} // namespace

TEST_F(DBGridFixture, ATitleIsWrittenIntoItsHeaderTextRectangleClearOfTheSortMarker) {
    OpenPeople(3);
    grid->SetVisible(false);
    auto* marked = new TMarkedGrid(form);
    marked->SetParent(form);
    marked->SetBounds(0, 0, 500, 300);
    marked->SetDataSource(&source);
    marked->Columns()->SetState(csCustomized);
    TColumn* name = marked->Columns()->Items(1);
    name->Title()->SetCaption(u"Meno a priezvisko zákazníka");
    name->ApplyWidth(90);
    SaveControlPicture(marked, TempPng("db_grid_titles.png"));
    TBitmap picture(marked->Width(), marked->Height());
    marked->PaintTo(picture.Canvas(), 0, 0);
    const TRect cell = marked->CellRect(2, 0);
    // the caption is there, and nothing of it runs into the box kept for the marker
    EXPECT_GT(DarkPixels(picture, TRect(cell.Left + 2, cell.Top + 1, cell.Right - 16, cell.Bottom - 2)), 20);
    EXPECT_EQ(DarkPixels(picture, TRect(cell.Right - 15, cell.Top + 2, cell.Right - 2, cell.Bottom - 2)), 0);
    // it starts at the text rectangle's left edge
    Integer firstInk = cell.Right;
    for (Integer x = cell.Left + 1; x < cell.Right && firstInk == cell.Right; ++x)
        if (DarkPixels(picture, TRect(x, cell.Top + 2, x + 1, cell.Bottom - 2)) > 0) firstInk = x;
    EXPECT_GE(firstInk, cell.Left + 3);
    EXPECT_LE(firstInk, cell.Left + 8);
}

TEST_F(DBGridFixture, TheIndicatorShowsWhatTheGridReportsAndTheArrowOnTheCurrentRowOnly) {
    OpenPeople(4);
    grid->SetVisible(false);
    auto* marked = new TMarkedGrid(form);
    marked->SetParent(form);
    marked->SetBounds(0, 0, 500, 300);
    marked->SetOptions(marked->Options() + TDBGridOptions{dgMultiSelect});
    marked->SetDataSource(&source);
    // the third record selected, the first current
    ds->First();
    ds->Next();
    ds->Next();
    marked->SelectedRows()->SetCurrentRowSelected(true);
    ds->First();
    auto indicator = [&](Integer row) {
        TBitmap picture(marked->Width(), marked->Height());
        marked->PaintTo(picture.Canvas(), 0, 0);
        return DarkPixels(picture, marked->CellRect(0, row));
    };
    EXPECT_GT(indicator(1), 5);  // the arrow of the current record
    EXPECT_EQ(indicator(3), 0);  // a selected record shows nothing unless the grid says so
    marked->ReportRow = 3;
    marked->ReportKind = 3;
    EXPECT_GT(indicator(3), 5);  // the dot the grid reported
    marked->ReportKind = 1;
    EXPECT_EQ(indicator(3), 0);  // an edit mark is only for the current row
}

TEST(DBGridHeader, HeaderTextRectanglesKeepRoomForTheSortMarker) {
    TForm form;
    TQVclDBGrid grid(&form);
    TCanvas* c = grid.MeasureCanvas();
    const TRect cell(100, 0, 200, 20);
    const Integer w = c->TextWidth(u"Meno");
    TRect r = grid.CalcHeaderTextRect(c, cell, TGridDrawState{gdSortMarker}, u"Meno", taLeftJustify);
    EXPECT_EQ(r.Left, 103);
    EXPECT_EQ(r.Right, std::min(103 + w, 200 - 16));
    const String longText(40, u'W');
    r = grid.CalcHeaderTextRect(c, cell, TGridDrawState{}, longText, taCenter);
    EXPECT_EQ(r.Left, 103);
    EXPECT_EQ(r.Width(), 100 - 6);
    r = grid.CalcHeaderTextRect(c, cell, TGridDrawState{gdSortMarker}, longText, taCenter);
    EXPECT_EQ(r.Width(), 100 - 6 - 13);
    r = grid.CalcHeaderTextRect(c, cell, TGridDrawState{}, u"Meno", taRightJustify);
    EXPECT_EQ(r.Right, 197);
    EXPECT_EQ(r.Left, 197 - w);
}

TEST_F(DBGridFixture, TitleAndCellClicksNameTheirColumn) {
    OpenPeople(3);
    std::vector<String> clicks;
    struct Listener {
        std::vector<String>* log;
        void Title(TColumn* c) { log->push_back(u"title " + c->FieldName()); }
        void Cell(TColumn* c) { log->push_back(u"cell " + c->FieldName()); }
    } listener{&clicks};
    grid->OnTitleClick = TDBGridClickEvent(&listener, &Listener::Title);
    grid->OnCellClick = TDBGridClickEvent(&listener, &Listener::Cell);
    grid->SetFocus();
    Click(2, 0);
    Click(3, 2);
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_EQ(clicks[0], u"title Name");
    EXPECT_EQ(clicks[1], u"cell Amount");
    EXPECT_EQ(Id(), 2);
}

TEST_F(DBGridFixture, ARightClickOnAColumnWithAMenuPopsUpThatMenuAlone) {
    OpenPeople(3);
    grid->Columns()->SetState(csCustomized);
    TPopupMenu formMenu(form), columnMenu(form);
    form->SetPopupMenu(&formMenu);
    grid->Columns()->Items(1)->SetPopupMenu(&columnMenu);
    std::vector<TPopupMenu*> shown;
    SetPopupMenuHook([&](TPopupMenu* m, const TPoint&) { shown.push_back(m); });
    struct TCase {
        Integer Col, Row;
        TPopupMenu* Menu;
    } cases[] = {{2, 2, &columnMenu}, {2, 0, &columnMenu}, {3, 2, &formMenu}, {0, 2, &formMenu}};
    for (const TCase& c : cases) {
        shown.clear();
        const TRect r = grid->CellRect(c.Col, c.Row);
        SendMessage(grid->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, At(r.Left + 4, r.Top + 4));
        SendMessage(grid->Handle(), WM_RBUTTONUP, 0, At(r.Left + 4, r.Top + 4));
        EXPECT_EQ(shown, std::vector<TPopupMenu*>{c.Menu}) << c.Col << "," << c.Row;
    }
    EXPECT_EQ(columnMenu.PopupComponent(), grid);
    // the menu key names no cell: the grid's (here its form's) menu
    shown.clear();
    grid->Perform(WM_CONTEXTMENU, WPARAM(grid->Handle()), LPARAM(0xFFFFFFFF));
    EXPECT_EQ(shown, std::vector<TPopupMenu*>{&formMenu});
    SetPopupMenuHook(nullptr);
    grid->Columns()->Items(1)->SetPopupMenu(nullptr);
    form->SetPopupMenu(nullptr);
}

TEST_F(DBGridFixture, AColumnsInputMethodAppliesWhileItIsCurrentAndTheGridsReturnsOnLeaving) {
    OpenPeople(2);
    grid->Columns()->SetState(csCustomized);
    grid->Columns()->Items(1)->ApplyImeName(u"Hangul");
    grid->Columns()->Items(1)->ApplyImeMode(imHanguel);
    EXPECT_TRUE(grid->Columns()->Items(1)->IsImeNameStored());
    grid->SetFocus();
    grid->SetSelectedIndex(1);
    EXPECT_EQ(grid->ImeName(), u"Hangul");
    EXPECT_EQ(grid->ImeMode(), imHanguel);
    EXPECT_EQ(CurrentImeName(), u"Hangul");
    grid->SetSelectedIndex(2);
    EXPECT_EQ(grid->ImeName(), u"");
    EXPECT_EQ(grid->ImeMode(), imDontCare);
    grid->SetSelectedIndex(1);
    SendMessage(grid->Handle(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(grid->ImeName(), u"");
    // the focus coming back from the grid's own editor brings the column's method back
    grid->SetFocus();
    grid->SetEditorMode(true);
    ASSERT_EQ(GetFocus(), Editor()->Handle());
    EXPECT_EQ(grid->ImeName(), u"");
    grid->SetFocus();
    EXPECT_TRUE(grid->Focused());
    EXPECT_EQ(grid->ImeName(), u"Hangul");
    EXPECT_EQ(grid->ImeMode(), imHanguel);
    // Under a Korean system locale the editor stays shown.
    SetSysLocalePrimaryLanguage(LANG_KOREAN);
    TQVclDBGrid korean(nullptr);
    SetSysLocalePrimaryLanguage(0);
    EXPECT_TRUE(korean.Options().Contains(dgAlwaysShowEditor));
}

// ---- Column sets in streams -------------------------------------------------------------------------------------
TEST_F(DBGridFixture, ColumnSetsGoThroughStreamsAndFilesAndABadStreamChangesNothing) {
    OpenPeople(2);
    grid->Columns()->SetState(csCustomized);
    TColumn* c = grid->Columns()->Items(1);
    c->Title()->SetCaption(u"Meno a priezvisko");
    c->SetColor(clYellow);
    c->ApplyWidth(150);
    c->PickList()->Add(u"Ada");
    c->PickList()->Add(u"Žofia");
    c->SetButtonStyle(cbsEllipsis);
    grid->Columns()->Items(3)->SetVisible(false);
    TBytesStream stream;
    grid->Columns()->SaveToStream(&stream);
    stream.SaveToFile(TempPng("dbgrid_columns.bin")); // a seed for the column-set fuzz target

    TQVclDBGrid* other = new TQVclDBGrid(form);
    other->SetParent(form);
    other->SetDataSource(&source);
    stream.SetPosition(0);
    other->Columns()->LoadFromStream(&stream);
    ASSERT_EQ(other->Columns()->Count(), 4);
    EXPECT_EQ(other->Columns()->State(), csCustomized);
    TColumn* d = other->Columns()->Items(1);
    EXPECT_EQ(d->Field(), ds->FieldByName(u"Name"));
    EXPECT_EQ(d->Title()->Caption(), u"Meno a priezvisko");
    EXPECT_EQ(d->Color(), clYellow);
    EXPECT_EQ(d->RealWidth(), 150);
    EXPECT_EQ(d->PickList()->Count(), 2);
    EXPECT_EQ(d->PickList()->Strings(1), u"Žofia");
    EXPECT_EQ(d->ButtonStyle(), cbsEllipsis);
    EXPECT_FALSE(other->Columns()->Items(3)->Visible());

    // Files: written whole, read back.
    const std::string tmpl = TestTempTemplate("dbgrid");
    std::vector<char> path(tmpl.begin(), tmpl.end());
    path.push_back(0);
    ASSERT_NE(mkdtemp(path.data()), nullptr);
    const String file = FromUtf8(std::string(path.data()) + "/columns.bin");
    grid->Columns()->SaveToFile(file);
    other->Columns()->Clear();
    other->Columns()->LoadFromFile(file);
    EXPECT_EQ(other->Columns()->Count(), 4);
    std::filesystem::remove_all(path.data());

    // A stream of something else, or cut short, leaves the columns as they were.
    for (Integer cut : {0, 5, Integer(stream.Size()) - 3}) {
        const TBytes all = stream.Bytes();
        TBytes bytes(all.begin(), all.begin() + std::max(0, cut));
        TBytesStream bad(bytes);
        EXPECT_THROW(other->Columns()->LoadFromStream(&bad), Exception);
        EXPECT_EQ(other->Columns()->Count(), 4);
        EXPECT_EQ(other->Columns()->Items(1)->Title()->Caption(), u"Meno a priezvisko");
    }
    // The grid stores its columns only when they are customised, and its own published properties.
    grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
    grid->SetReadOnly(true);
    TBytesStream form1;
    WriteComponentToStream(&form1, grid);
    form1.SetPosition(0);
    TQVclDBGrid* third = new TQVclDBGrid(form);
    ReadComponentFromStream(&form1, third);
    EXPECT_EQ(third->Columns()->Count(), 4);
    EXPECT_EQ(third->Columns()->Items(1)->Title()->Caption(), u"Meno a priezvisko");
    EXPECT_TRUE(third->Options().Contains(dgMultiSelect));
    EXPECT_TRUE(third->ReadOnly());
}

// ---- Cursor and designer hits ------------------------------------------------------------------------------------
namespace {
// The cursor the window shows with the mouse at the client point (hit test first, as the display does).
Integer CursorAt(TWinControl* c, Integer x, Integer y) {
    const TPoint sp = c->ClientToScreen(TPoint(x, y));
    SetCursorPos(sp.X, sp.Y);
    const LRESULT hit = SendMessage(c->Handle(), WM_NCHITTEST, 0, At(sp.X, sp.Y));
    return MouseCursorOf(c->Handle(), hit);
}
} // namespace

TEST_F(DBGridFixture, ColumnBordersShowTheSizingCursorAndTheDesignerSeesOnlyAChosenLayout) {
    OpenPeople(3);
    grid->SetOptions(grid->Options() + TDBGridOptions{dgColumnResize});
    grid->SetCursor(crHandPoint);
    const TRect title = grid->CellRect(1, 0), cell = grid->CellRect(2, 2);
    EXPECT_EQ(CursorAt(grid, title.Right, title.Top + 3), crHSplit);
    // elsewhere the grid's own cursor, which the sizing cursor left alone
    EXPECT_EQ(CursorAt(grid, cell.Left + 5, cell.Top + 3), crHandPoint);
    EXPECT_EQ(grid->Cursor(), crHandPoint);
    const LPARAM onBorder = At(title.Right, title.Top + 3), inCell = At(cell.Left + 5, cell.Top + 3);
    // at run time the designer's question is the sizing test
    EXPECT_EQ(SendMessage(grid->Handle(), CM_DESIGNHITTEST, 0, onBorder), -1);
    EXPECT_EQ(SendMessage(grid->Handle(), CM_DESIGNHITTEST, 0, inCell), 0);
    // designing a default grid over default fields: no hits and the arrow; a customised one sizes
    grid->SetComponentState(csDesigning, true);
    EXPECT_EQ(SendMessage(grid->Handle(), CM_DESIGNHITTEST, 0, onBorder), 0);
    EXPECT_EQ(CursorAt(grid, title.Right, title.Top + 3), crArrow);
    grid->Columns()->SetState(csCustomized);
    EXPECT_EQ(SendMessage(grid->Handle(), CM_DESIGNHITTEST, 0, onBorder), -1);
    EXPECT_EQ(SendMessage(grid->Handle(), CM_DESIGNHITTEST, 0, inCell), 0);
    EXPECT_EQ(CursorAt(grid, title.Right, title.Top + 3), crHSplit);
    grid->SetComponentState(csDesigning, false);
}

TEST_F(DBGridFixture, TheDesignerMayPressTheExpandButtonOfACustomisedGrid) {
    ds = std::make_unique<TRxMemoryData>();
    auto* id = new TIntegerField(ds.get());
    id->SetFieldName(u"ID");
    id->SetDataSet(ds.get());
    auto* person = new TTestObjectField(ds.get());
    person->SetFieldName(u"Person");
    person->SetDataSet(ds.get());
    for (const char16_t* name : {u"First", u"Last"}) {
        auto* f = new TStringField(ds.get());
        f->SetFieldName(name);
        f->SetSize(10);
        f->SetDataSet(ds.get());
        f->SetParentField(person);
    }
    ds->SetObjectView(true);
    ds->Open();
    ds->AppendRecord({1, Null(), u"Ann", u"Lee"});
    source.SetDataSet(ds.get());
    grid->SetDataSource(&source);
    grid->Columns()->SetState(csCustomized);
    grid->SetComponentState(csDesigning, true);
    // the title of Person spans its two children; its button sits at the right end
    TColumn* master = nullptr;
    const TRect top = grid->ComputeTitleRect(grid->Columns()->Items(2), 0, master);
    ASSERT_EQ(master, grid->Columns()->Items(1));
    const TRect first = grid->CellRect(grid->DataToRawColumn(2), 1);
    const Integer k = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(SendMessage(grid->Handle(), CM_DESIGNHITTEST, 0, At(top.Right - k / 2, top.Top + 3)), 1);
    EXPECT_EQ(SendMessage(grid->Handle(), CM_DESIGNHITTEST, 0, At((first.Left + first.Right) / 2, first.Top + 3)), 0);
    grid->SetComponentState(csDesigning, false);
}

// ---- Popup grids of nested datasets ------------------------------------------------------------------------------
namespace {
struct NestedFixture : DBGridFixture {
    std::unique_ptr<TRxMemoryData> lines;
    TDataSetField* nested = nullptr;
    void SetUp() override {
        DBGridFixture::SetUp();
        lines = std::make_unique<TRxMemoryData>();
        lines->FieldDefs()->Add(u"Line", ftInteger);
        lines->FieldDefs()->Add(u"Text", ftString, 10);
        lines->Open();
        lines->AppendRecord({1, u"first"});
        ds = std::make_unique<TRxMemoryData>();
        auto* id = new TIntegerField(ds.get());
        id->SetFieldName(u"ID");
        id->SetDataSet(ds.get());
        nested = new TDataSetField(ds.get());
        nested->SetFieldName(u"Lines");
        nested->SetFieldKind(fkCalculated);
        nested->SetNestedDataSet(lines.get());
        nested->SetDataSet(ds.get());
        ds->Open();
        ds->AppendRecord({1});
        source.SetDataSet(ds.get());
        grid->SetDataSource(&source);
    }
    void TearDown() override {
        grid->SetDataSource(nullptr);
        Application()->ProcessMessages();
        DBGridFixture::TearDown();
        lines.reset();
    }
    std::vector<TQVclCustomDBGrid*> Popups() {
        std::vector<TQVclCustomDBGrid*> r;
        for (Integer i = 0; i < grid->ComponentCount(); ++i)
            if (auto* g = dynamic_cast<TQVclCustomDBGrid*>(grid->Components(i))) r.push_back(g);
        return r;
    }
};
} // namespace

TEST_F(NestedFixture, ANestedDatasetFloatsInOneGridThatGoesWithTheLinksState) {
    TColumn* column = grid->Columns()->Items(1);
    ASSERT_EQ(column->Field(), nested);
    grid->SetFixedColor(clYellow);
    grid->SetOptions(grid->Options().Contains(dgTabs) ? grid->Options() - TDBGridOptions{dgTabs} : grid->Options() + TDBGridOptions{dgTabs});
    grid->SetCtl3D(false);
    // the grid has no menu of its own: the nearest one up its parents goes with the popup grid
    TPopupMenu menu(form);
    form->SetPopupMenu(&menu);
    grid->SetSelectedIndex(1);
    grid->NotifyEditButtonClick();
    ASSERT_EQ(Popups().size(), 1u);
    TQVclCustomDBGrid* popup = Popups()[0];
    EXPECT_EQ(popup->DataSource()->DataSet(), lines.get());
    EXPECT_EQ(popup->DataSource()->Owner(), popup);
    EXPECT_TRUE(popup->Floating());
    EXPECT_EQ(popup->Align(), alClient);
    EXPECT_EQ(popup->DragKind(), dkDock);
    EXPECT_TRUE(popup->Visible());
    EXPECT_EQ(popup->FixedColor(), clYellow);
    EXPECT_EQ(popup->Options(), grid->Options());
    EXPECT_FALSE(popup->Ctl3D());
    EXPECT_EQ(popup->PopupMenu(), &menu);
    auto* host = dynamic_cast<TCustomDockForm*>(popup->HostDockSite());
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->Visible());
    // under the current cell; as wide as its columns (narrow ones here), a quarter of the screen high
    const TPoint cell = grid->ClientToScreen(grid->CellRect(grid->Col(), grid->Row()).TopLeft());
    EXPECT_EQ(host->ClientToScreen(TPoint(0, 0)), cell);
    const Integer edge = popup->CellRect(popup->ColCount() - 1, 0).Right;
    EXPECT_GT(edge, 0);
    // measured before the grid filled the window (its frame and lines take a few pixels since)
    EXPECT_NEAR(host->ClientWidth(), edge, 8);
    EXPECT_LT(host->ClientWidth(), Screen()->Width() / 4);
    EXPECT_EQ(host->Height(), Screen()->Height() / 4);
    // asked again: the same grid comes forward
    grid->ShowPopupEditor(column, 10, 20);
    EXPECT_EQ(Popups().size(), 1u);
    // the grid's reading order reaches the floating window
    grid->SetBiDiMode(bdRightToLeft);
    grid->Perform(CM_BIDIMODECHANGED, 0, 0);
    EXPECT_EQ(host->BiDiMode(), bdRightToLeft);
    // closing the outer dataset frees the popup grid and, after the queue, its window
    ds->Close();
    EXPECT_TRUE(Popups().empty());
    Application()->ProcessMessages();
    // a column that shows no nested dataset opens nothing
    ds->Open();
    grid->ShowPopupEditor(grid->Columns()->Items(0), INT32_MIN, INT32_MIN);
    EXPECT_TRUE(Popups().empty());
    form->SetPopupMenu(nullptr);
}

TEST_F(NestedFixture, APopupGridWhoseWindowWasClosedComesBackWhenAskedAgain) {
    TColumn* column = grid->Columns()->Items(1);
    grid->ShowPopupEditor(column, 40, 50);
    ASSERT_EQ(Popups().size(), 1u);
    TQVclCustomDBGrid* popup = Popups()[0];
    auto* host = dynamic_cast<TCustomForm*>(popup->HostDockSite());
    ASSERT_NE(host, nullptr);
    host->Close(); // the user closed the floating window
    EXPECT_FALSE(host->Visible());
    grid->ShowPopupEditor(column, INT32_MIN, INT32_MIN);
    EXPECT_EQ(Popups().size(), 1u);
    EXPECT_TRUE(host->Visible());
    EXPECT_TRUE(popup->Focused());
}

TEST_F(NestedFixture, APopupGridPlacedByTheCallerAndOneThatFailsToOpen) {
    TColumn* column = grid->Columns()->Items(1);
    grid->ShowPopupEditor(column, 40, 50);
    ASSERT_EQ(Popups().size(), 1u);
    EXPECT_EQ(Popups()[0]->HostDockSite()->ClientToScreen(TPoint(0, 0)), TPoint(40, 50));
    ds->Close();
    ds->Open();
    EXPECT_TRUE(Popups().empty());
    // a nested record that cannot be posted: no grid is left behind and the error reaches the caller
    struct Refuse {
        void On(TDataSet*) { throw EDatabaseError(u"Text is required"); }
    } refuse;
    lines->BeforePost = TDataSetNotifyEvent(&refuse, &Refuse::On);
    lines->Append();
    lines->FieldByName(u"Text")->SetAsString(u"second");
    column = grid->Columns()->Items(1); // default columns are made again when the dataset opens
    EXPECT_THROW(grid->ShowPopupEditor(column, INT32_MIN, INT32_MIN), EDatabaseError);
    EXPECT_TRUE(Popups().empty());
    lines->BeforePost = TDataSetNotifyEvent();
    lines->Cancel();
}

TEST_F(DBGridFixture, ADockingGridIsDraggedByItsCornerAndAFocusFrameRepaintsWholeRows) {
    OpenPeople(5);
    grid->SetFocus();
    grid->SetDragKind(dkDock);
    const TRect corner = grid->CellRect(0, 0);
    SendMessage(grid->Handle(), WM_LBUTTONDOWN, 1, At(corner.Left + 3, corner.Top + 3));
    EXPECT_EQ(DockDragControl(), grid) << "the corner starts the docking drag";
    CancelDockDrag();
    SendMessage(grid->Handle(), WM_LBUTTONUP, 0, At(corner.Left + 3, corner.Top + 3));
    EXPECT_EQ(Id(), 1);
    Click(2, 3);
    EXPECT_EQ(DockDragControl(), nullptr) << "a data cell still moves the dataset";
    EXPECT_EQ(Id(), 3);
    grid->SetDragKind(dkDrag);

    // A grid that frames its current row repaints the whole band when the selection shows or goes.
    struct TFramedGrid : TQVclDBGrid {
        using TQVclDBGrid::TQVclDBGrid;
        bool CanDrawFocusFrame() override { return true; }
        void Repaint() { InvalidateSelection(); }
    };
    auto* framed = new TFramedGrid(form);
    framed->SetParent(form);
    framed->SetBounds(0, 0, 500, 300);
    framed->SetDataSource(&source);
    for (TQVclDBGrid* g : {static_cast<TQVclDBGrid*>(grid), static_cast<TQVclDBGrid*>(framed)}) {
        g->Update();
        ValidateRect(g->Handle(), nullptr);
    }
    framed->Repaint();
    TRect dirty;
    ASSERT_TRUE(GetUpdateRect(framed->Handle(), &dirty, false));
    EXPECT_EQ(dirty.Left, 0);
    EXPECT_EQ(dirty.Right, framed->ClientWidth());
}

// The window system takes the focus from the grid, whose OnExit frees it (a choice that closes its part of the
// form): the grid's kill-focus touches nothing of it afterwards.
TEST_F(DBGridFixture, AGridFreedByItsOnExitIsLeftAlone) {
    TFreeingExit<TQVclDBGrid> freer(&grid);
    OpenPeople(3);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(8, 8, 100, 23);
    grid->SetFocus();
    ASSERT_TRUE(grid->Focused());
    grid->OnExit = TNotifyEvent(&freer, &decltype(freer)::Exit);
    ::SetFocus(edit->Handle());
    EXPECT_EQ(grid, nullptr);
    EXPECT_TRUE(edit->Focused());
}

// The same with the focus in the grid's editor: the editor's kill-focus touches nothing of it afterwards.
TEST_F(DBGridFixture, AGridFreedByItsOnExitFromItsEditorIsLeftAlone) {
    TFreeingExit<TQVclDBGrid> freer(&grid);
    OpenPeople(3);
    auto* edit = new TEdit(form);
    edit->SetParent(form);
    edit->SetBounds(8, 8, 100, 23);
    grid->SetFocus();
    grid->SetEditorMode(true);
    ASSERT_NE(Editor(), nullptr);
    Editor()->SetFocus();
    ASSERT_TRUE(Editor()->Focused());
    grid->OnExit = TNotifyEvent(&freer, &decltype(freer)::Exit);
    ::SetFocus(edit->Handle());
    EXPECT_EQ(grid, nullptr);
    EXPECT_TRUE(edit->Focused());
}

// A handler of the dataset that frees the grid's form at a later firing than the first, during the grid's own
// work: the grid goes no further in itself, and the dataset ends the move as it would.
TEST_F(DBGridFixture, AGridWhoseDatasetsHandlerFreesItsFormAtALaterFiringGoesNoFurther) {
    struct TAll : TObject {
        void Accept(TDataSet*, bool& AAccept) { AAccept = true; }
    } all;
    struct Case {
        const char* name;
        TDataSetNotifyEvent TDataSet::*event;
        std::function<void()> prepare, firstFiring, work;
    };
    const Case cases[] = {
        // a dataset that is not sequenced (filtered) is moved to its end, and the grid notes when
        {"the thumb let go at the end", &TDataSet::AfterScroll,
         [&] {
             ds->SetOnFilterRecord(TFilterRecordEvent(&all, &TAll::Accept));
             ds->SetFiltered(true);
         },
         [&] { ds->Next(); },
         [&] { SendMessage(grid->Handle(), WM_VSCROLL, WPARAM(SB_THUMBPOSITION | (4 << 16)), 0); }},
        // leaving cancels an insert nothing was typed into
        {"leaving an untouched insert", &TDataSet::BeforeCancel, [] {},
         [&] {
             Key(VK_INSERT);
             Key(VK_ESCAPE);
             Key(VK_INSERT);
         },
         [&] { grid->Perform(CM_EXIT, 0, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!form) MakeForm();
        OpenPeople(30);
        c.prepare();
        EXPECT_TRUE(dbtests::FreedAtTheSecondFiring(ds.get(), c.event, form, c.firstFiring, c.work));
        form = nullptr;
        grid = nullptr;
        EXPECT_EQ(ds->State(), dsBrowse);
    }
}

// A lookup list reads every record of its list dataset; the dataset's AfterScroll frees the module that holds it
// (with the list source) at its third firing: the list stops reading it and is left empty.
TEST_F(DBGridFixture, ALookupListWhoseListDatasetIsFreedWhileItIsReadIsLeftEmpty) {
    auto* module = new TComponent(nullptr);
    auto* listData = new TRxMemoryData(module);
    listData->FieldDefs()->Add(u"Code", ftString, 2);
    listData->Open();
    for (const Char* c : {u"SK", u"CZ", u"AT", u"HU"}) listData->AppendRecord({String(c)});
    auto* listSource = new TDataSource(module);
    listSource->SetDataSet(listData);
    auto* list = new TDBLookupListBox(form);
    list->SetParent(form);
    list->SetKeyField(u"Code");
    dbtests::TLaterCloser closer;
    closer.Form = module;
    closer.At = 3;
    listData->AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
    list->SetListSource(listSource);
    EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
    EXPECT_EQ(list->ListSource(), nullptr);
    EXPECT_EQ(list->Items()->Count(), 0);
    EXPECT_EQ(list->ItemIndex(), -1);
}

// A handler of the dataset that frees the dataset (with the module that holds it) at a later firing than the first,
// while the grid moves it: the grid goes on over no dataset, reads nothing of the freed one and marks nothing.
TEST_F(DBGridFixture, AGridWhoseDatasetIsFreedByItsHandlerAtALaterFiringGoesOnWithoutIt) {
    struct Case {
        const char* name;
        Word key;
        TShiftState shift;
    };
    const Case cases[] = {
        {"down", VK_DOWN, 0},           {"up", VK_UP, 0},
        {"page down", VK_NEXT, 0},      {"page up", VK_PRIOR, 0},
        {"shift down", VK_DOWN, 1 << ssShift},
        {"ctrl end", VK_END, 1 << ssCtrl}, {"ctrl home", VK_HOME, 1 << ssCtrl},
        {"tab", VK_TAB, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenPeople(30);
        grid->SetFocus();
        ds->MoveBy(10);
        auto o = grid->Options();
        o.Include(dgMultiSelect);
        grid->SetOptions(o);
        if (c.key == VK_TAB) grid->SetCol(grid->ColCount() - 1);
        auto* module = new TComponent(nullptr);
        module->InsertComponent(ds.release());
        dbtests::TLaterCloser closer;
        closer.Form = module;
        source.DataSet()->AfterScroll = TDataSetNotifyEvent(&closer, &dbtests::TLaterCloser::DataSet);
        source.DataSet()->Next();
        ASSERT_EQ(closer.Calls, 1);
        Key(c.key, c.shift);
        EXPECT_EQ(closer.Form, nullptr) << "the handler ran";
        EXPECT_EQ(source.DataSet(), nullptr);
        EXPECT_EQ(grid->DataSource(), &source);
    }
}

// A pick in the lookup list writes the key field, then shows and stores the looked-up text; a pick in a pick list
// writes the field's text. The record's change to editing, the field's change and its text run the user's handlers,
// which may free the grid, its form or the field at any firing. The pick then touches nothing that was freed.
// The open list closes by the user's roads, Enter, Alt+Up and a click on an item of the list: the pick's handler
// frees the grid (with the editor and the list) or the form, and what closed the list touches none of them.
TEST_F(DBGridFixture, AListClosedByAKeyOrAClickWhosePickFreesTheGridGoesNoFurther) {
    enum TRoad { rdEnter, rdAltUp, rdClick };
    const std::pair<TRoad, const char*> roads[] = {{rdEnter, "Enter"}, {rdAltUp, "Alt+Up"}, {rdClick, "a click"}};
    for (const bool pickList : {false, true})
        for (const auto& [road, roadName] : roads)
            for (const bool freesForm : {false, true})
                for (Integer firing = 1; firing <= 2; ++firing) {
                    SCOPED_TRACE(testing::Message() << (pickList ? "pick list, " : "lookup list, ") << roadName
                                                    << (freesForm ? ", the form" : ", the grid") << " at " << firing);
                    TCustomListBox* list = OpenCodeList(pickList);
                    ASSERT_NE(list, nullptr);
                    list->SetItemIndex(0);
                    TField* key = ds->FieldByName(u"Code");
                    TObject* victim = freesForm ? static_cast<TObject*>(form) : grid;
                    TFreeingAtFiring<TObject> freer(&victim, firing);
                    key->OnChange = freer.Handler<TFieldNotifyEvent>();
                    key->OnGetText = freer.Handler<TFieldGetTextEvent>();
                    switch (road) {
                    case rdEnter: SendMessage(Editor()->Handle(), WM_KEYDOWN, VK_RETURN, 0); break;
                    case rdAltUp:
                        SetKeyboardShiftState(1 << ssAlt);
                        SendMessage(Editor()->Handle(), WM_SYSKEYDOWN, VK_UP, 0);
                        SetKeyboardShiftState(0);
                        break;
                    case rdClick: {
                        const LPARAM first = At(4, list->ItemHeight() / 2);
                        SendMessage(list->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, first);
                        if (victim) SendMessage(list->Handle(), WM_LBUTTONUP, 0, first);
                        break;
                    }
                    }
                    // a lookup's pick changes the key once
                    if (firing == 1 || pickList)
                        EXPECT_EQ(victim, nullptr) << "the pick fired the handlers " << freer.Fired << " times";
                    key->OnChange = TFieldNotifyEvent();
                    key->OnGetText = TFieldGetTextEvent();
                    if (victim == nullptr && freesForm) form = nullptr;
                    DropFormAndPeople();
                }
}

TEST_F(DBGridFixture, APickInTheLookupListOrThePickListMayFreeTheGridTheFormOrTheField) {
    struct Event {
        const char* name;
        std::function<void(TField* AKey, TField* ALookup, TFreeingAtFiring<TObject>&)> set;
    };
    const std::vector<Event> events = {
        {"the key's OnChange",
         [](TField* k, TField*, TFreeingAtFiring<TObject>& h) { k->OnChange = h.Handler<TFieldNotifyEvent>(); }},
        {"the key's OnGetText",
         [](TField* k, TField*, TFreeingAtFiring<TObject>& h) { k->OnGetText = h.Handler<TFieldGetTextEvent>(); }},
        {"the looked-up field's OnGetText",
         [](TField*, TField* l, TFreeingAtFiring<TObject>& h) { l->OnGetText = h.Handler<TFieldGetTextEvent>(); }},
    };
    const char* victims[] = {"the grid", "the form", "the field"};
    for (const bool pickList : {false, true})
        for (const Event& ev : events)
            for (Integer v = 0; v < 3; ++v)
                for (Integer firing = 1; firing <= 3; ++firing) {
                    SCOPED_TRACE(testing::Message() << (pickList ? "pick list, " : "lookup list, ") << ev.name << ", "
                                                    << victims[v] << " at " << firing);
                    ASSERT_NE(OpenCodeList(pickList), nullptr);
                    if (pickList) Editor()->PickList()->SetItemIndex(0);
                    else Editor()->LookupDropList()->SetItemIndex(firing % 3);
                    TField* key = ds->FieldByName(u"Code");
                    TField* looked = ds->FieldByName(u"Country");
                    TField* picked = pickList ? key : looked;
                    TObject* victim = v == 0 ? static_cast<TObject*>(grid) : v == 1 ? static_cast<TObject*>(form) : picked;
                    TFreeingAtFiring<TObject> freer(&victim, firing);
                    ev.set(key, looked, freer);
                    Editor()->CloseDropDownList(true);
                    const bool freed = victim == nullptr;
                    if (freed && v == 1) form = nullptr;
                    if (!(freed && v == 2 && picked == key)) {
                        key->OnChange = TFieldNotifyEvent();
                        key->OnGetText = TFieldGetTextEvent();
                    }
                    if (!(freed && v == 2 && picked == looked)) looked->OnGetText = TFieldGetTextEvent();
                    DropFormAndPeople();
                }
}

// Text typed into the grid's editor is written to its field before the record changes otherwise (code sets another
// field, or posts the record) and before the grid goes on (Enter, Tab to the next column, a click on another cell
// or on a title). The field's change handler there may free the grid or its form; what follows touches neither.
TEST_F(DBGridFixture, TypedTextWrittenAsTheRecordChangesMayFreeTheGridOrItsForm) {
    struct Trigger {
        const char* name;
        std::function<void()> run;
    };
    const auto click = [&](Integer col, Integer row) {
        const TRect r = grid->CellRect(col, row);
        SendMessage(grid->Handle(), WM_LBUTTONDOWN, 1, At(r.Left + 4, r.Top + 4));
    };
    const Trigger triggers[] = {
        {"another field set", [&] { ds->FieldByName(u"Amount")->SetAsFloat(5); }},
        {"the record posted", [&] { ds->Post(); }},
        {"Enter", [&] { SendMessage(grid->Handle(), WM_CHAR, u'\r', 0); }},
        {"Tab", [&] { Key(VK_TAB); }},
        {"a click on the next column", [&] { click(3, 1); }},
        {"a click on a title", [&] { click(3, 0); }},
    };
    for (const Trigger& t : triggers)
        for (const bool freesForm : {false, true}) {
            SCOPED_TRACE(testing::Message() << t.name << (freesForm ? ", the form" : ", the grid"));
            if (!form) MakeForm();
            OpenPeople(3);
            grid->SetFocus();
            grid->SetSelectedIndex(1);
            TypeOnGrid(u'X');
            Type(u"yz");
            ASSERT_EQ(grid->EditText(), u"Xyz");
            TObject* victim = freesForm ? static_cast<TObject*>(form) : grid;
            TFreeingAtFiring<TObject> freer(&victim, 1);
            TField* name = ds->FieldByName(u"Name");
            name->OnChange = freer.Handler<TFieldNotifyEvent>();
            t.run();
            EXPECT_EQ(victim, nullptr) << "the handler ran";
            name->OnChange = TFieldNotifyEvent();
            EXPECT_EQ(name->AsString(), u"Xyz");
            if (ds->State() != dsBrowse) ds->Post();
            EXPECT_EQ(ds->FieldByName(u"Name")->AsString(), u"Xyz");
            TakeDown(freesForm && !victim);
        }
    MakeForm();
}

// The same picks made with the mouse: the list's release takes the pick, and the key's change handler there may
// free the grid or its form, with the editor and the list; the release then goes no further into them.
TEST_F(DBGridFixture, APickByMouseInTheLookupListOrThePickListMayFreeTheGridOrItsForm) {
    for (const bool pickList : {false, true})
        for (const bool freesForm : {false, true}) {
            SCOPED_TRACE(testing::Message() << (pickList ? "pick list, " : "lookup list, ")
                                            << (freesForm ? "the form" : "the grid"));
            DropDownPicks(pickList);
            ASSERT_NE(Editor(), nullptr);
            ASSERT_TRUE(Editor()->ListVisible());
            TWinControl* list = pickList ? static_cast<TWinControl*>(Editor()->PickList())
                                         : static_cast<TWinControl*>(Editor()->LookupDropList());
            TObject* victim = freesForm ? static_cast<TObject*>(form) : grid;
            TFreeingAtFiring<TObject> freer(&victim, 1);
            TField* key = ds->FieldByName(u"Code");
            key->OnChange = freer.Handler<TFieldNotifyEvent>();
            SendMessage(list->Handle(), WM_LBUTTONDOWN, 1, At(3, 3));
            ASSERT_NE(victim, nullptr) << "the press picks nothing yet";
            SendMessage(list->Handle(), WM_LBUTTONUP, 0, At(3, 3));
            EXPECT_EQ(victim, nullptr) << "the handler ran";
            key->OnChange = TFieldNotifyEvent();
            TakeDown(freesForm && !victim);
        }
    MakeForm();
}

// The marks' handler frees the grid or its form at each of its firings in turn while keys, clicks or the options
// change the marks: the grid goes no further into what was freed.
TEST_F(DBGridFixture, AMarksHandlerThatFreesTheGridOrItsFormEndsTheKeyClickOrOptionThere) {
    OpenPeople(10);
    TObject* victim = nullptr;
    // a press whose release reaches only a grid that lives
    const auto press = [&](Integer col, Integer row, TShiftState shift) {
        const TRect r = grid->CellRect(col, row);
        const HWND h = grid->Handle();
        SetKeyboardShiftState(shift);
        const WPARAM mk = (shift & (1 << ssCtrl)) ? 0x8 : 0;
        SendMessage(h, WM_LBUTTONDOWN, 1 | mk, At(r.Left + 4, r.Top + 4));
        if (victim) SendMessage(h, WM_LBUTTONUP, mk, At(r.Left + 4, r.Top + 4));
        SetKeyboardShiftState(0);
    };
    const struct {
        const char* Name;
        std::function<void()> Run;
    } works[] = {
        {"Shift+Down", [&] { Key(VK_DOWN, 1 << ssShift); }},
        {"Down", [&] { Key(VK_DOWN); }},
        {"Ctrl+click", [&] { press(1, 2, 1 << ssCtrl); }},
        {"click", [&] { press(1, 4, 0); }},
        {"marking switched off", [&] { grid->SetOptions(grid->Options() - TDBGridOptions{dgMultiSelect}); }},
    };
    for (const auto& w : works)
        for (const bool freesForm : {false, true})
            for (Integer at = 1;; ++at) {
                SCOPED_TRACE(testing::Message() << w.Name << (freesForm ? ", the form" : ", the grid") << " at " << at);
                delete form;
                MakeForm();
                grid->SetDataSource(&source);
                grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
                grid->SetFocus();
                ds->First();
                Key(VK_DOWN, 1 << ssShift);  // two rows marked, the marking going on
                ASSERT_EQ(grid->SelectedRows()->Count(), 2);
                victim = freesForm ? static_cast<TObject*>(form) : grid;
                TFreeingAtFiring<TObject> freer(&victim, at);
                grid->SelectedRows()->OnChange = freer.Handler<TNotifyEvent>();
                w.Run();
                if (victim) {
                    grid->SelectedRows()->OnChange = TNotifyEvent();
                    break;
                }
                grid = nullptr;
                if (freesForm) form = nullptr;
            }
}

// The marks' handler frees the dataset at each of its firings in turn while keys or clicks change the marks: the
// key or the click ends there quietly, with no row left to mark and no failure shown.
TEST_F(DBGridFixture, AMarksHandlerThatFreesTheDatasetEndsTheKeyOrClickQuietly) {
    struct TRaising : TObject {
        std::vector<String> Heard;
        void OnException(TObject*, Exception* e) { Heard.push_back(e->Message()); }
    } raising;
    SetApplicationOnException(TExceptionEvent(&raising, &TRaising::OnException));
    const struct {
        const char* Name;
        bool Marking;  // two rows marked first, the marking going on
        std::function<void()> Run;
    } works[] = {
        {"Shift+Down", false, [&] { Key(VK_DOWN, 1 << ssShift); }},
        {"Shift+Down going on", true, [&] { Key(VK_DOWN, 1 << ssShift); }},
        {"Shift+Up going back", true, [&] { Key(VK_UP, 1 << ssShift); }},
        {"Down", true, [&] { Key(VK_DOWN); }},
        {"click", true, [&] { Click(1, 4); }},
        {"Ctrl+click", true, [&] { Click(1, 4, 1 << ssCtrl); }},
    };
    for (const auto& w : works)
        for (Integer at = 1;; ++at) {
            SCOPED_TRACE(testing::Message() << w.Name << " at " << at);
            delete form;
            MakeForm();
            OpenPeople(10);
            grid->SetOptions(grid->Options() + TDBGridOptions{dgMultiSelect});
            grid->SetFocus();
            ds->First();
            if (w.Marking) Key(VK_DOWN, 1 << ssShift);
            TRxMemoryData* victim = ds.release();
            TFreeingAtFiring<TRxMemoryData> freer(&victim, at);
            grid->SelectedRows()->OnChange = freer.Handler<TNotifyEvent>();
            raising.Heard.clear();
            EXPECT_NO_THROW(w.Run());
            EXPECT_TRUE(raising.Heard.empty()) << ToUtf8(raising.Heard.empty() ? String() : raising.Heard[0]);
            grid->SelectedRows()->OnChange = TNotifyEvent();
            if (victim) {
                ds.reset(victim);
                break;
            }
            EXPECT_EQ(grid->SelectedRows()->Count(), 0);
        }
    SetApplicationOnException(TExceptionEvent());
}
