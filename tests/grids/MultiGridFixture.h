// The multi-line grid's columns and editor over a memory dataset whose data protection hides the field
// "Secret": a small stand-in grid (the columns' host) on a shown form, Slovak number and date settings, the
// dialog services answering from the interaction script.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "controls/ImageListFixture.h"
#include "controls/iDataSet.h"
#include "controls/uQCLDialogs.h"
#include "datasets/RxMemDS.h"
#include "grids/uQxMultiGridColumns.h"
#include "grids/uQxMultiGridEditor.h"
#include "platform/db/DB.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/Forms.h"
#include "runtime/EnvPins.h"
#include "system/QALPcre.h"
#include "platform/vcl/Graphics.h"

// A memory dataset that also answers whether a field may be seen. It decides by name alone, from
// the Hidden set, which a test may change.
class TProtectedMemData : public TRxMemoryData, public IQxDatasetDataProtection {
public:
    using TRxMemoryData::TRxMemoryData;
    std::set<String> Hidden{u"Secret"};
    bool Accessible(const String& AFieldName, const String& AObjectLinkField) override {
        // A link field, when given, decides instead of the field itself: ("Name", "Secret") is
        // refused, while ("Secret", "FirmID") is allowed as long as FirmID is not in Hidden.
        const String name = AObjectLinkField.empty() ? AFieldName : AObjectLinkField;
        return !Hidden.count(name);
    }
    // A null field counts as accessible, and the check before the || keeps it from being
    // dereferenced.
    bool AccessibleByField(TField* AField) override { return !AField || !Hidden.count(AField->FieldName()); }
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    // Interface references do not own this object: nothing is counted, and its lifetime is that of
    // the fixture's unique_ptr.
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

// The least grid the columns and the editor need: a column list, an editor, the selected column and the
// edit mode, with every call the tests look at counted.
class TTestMultiGrid : public TCustomControl, public IQxMultiGridHost {
public:
    explicit TTestMultiGrid(TComponent* AOwner) : TCustomControl(AOwner) {
        Editor = new TQxInplaceEdit(this);
        Editor->SetGrid(this);
    }
    ~TTestMultiGrid() override {
        // The fixture's columns are owned by the form, not by the grid, so they can outlive it.
        // Detaching keeps them from holding on to a destroyed host.
        for (auto* c : Columns) c->DetachFromGrid();
        for (auto* c : Hidden) c->DetachFromGrid();
    }
    TDataSource* Source = nullptr;
    std::vector<TQxMultiGridCustomColumn*> Columns, Hidden;
    TQxInplaceEdit* Editor = nullptr;
    TQxMultiGridCustomColumn* Selected = nullptr;
    bool EditModeValue = false;
    bool ReadOnlyAnswer = false;
    bool Headers = true;
    // Relayouts rises when a column is added, removed or reported as changed, so tests should
    // compare it with an earlier reading rather than expect a fixed total.
    Integer Relayouts = 0, ButtonClicks = 0, FirstColumnCalls = 0, Updates = 0;
    std::vector<Word> KeysToGrid;
    String EditText;
    // OnGetBoundaryValues and OnGetCellDecimalPlaces; unassigned while Has... is False
    bool HasBounds = false;
    Integer SelectedRows = 0;
    Integer SelectedRowCount() override { return SelectedRows; }
    double Low = 0, High = 0;

    TCustomControl* GridControl() override { return this; }
    TDataSource* GridDataSource() override { return Source; }
    void AddColumn(TQxMultiGridCustomColumn* AColumn) override {
        Columns.push_back(AColumn);
        ++Relayouts;
    }
    void RemoveColumn(TQxMultiGridCustomColumn* AColumn) override {
        std::erase(Columns, AColumn);
        // Drops the selection along with the column, so that Selected never points to one that has
        // left the list.
        if (Selected == AColumn) Selected = nullptr;
        ++Relayouts;
    }
    void ColumnsChanged(TQxMultiGridCustomColumn*) override { ++Relayouts; }
    Integer ColumnCount() override { return Integer(Columns.size()); }
    // The index is not checked; callers must keep it from 0 to ColumnCount() - 1.
    TQxMultiGridCustomColumn* Column(Integer AIndex) override { return Columns[size_t(AIndex)]; }
    Integer HiddenColumnCount() override { return Integer(Hidden.size()); }
    TQxMultiGridCustomColumn* HiddenColumn(Integer AIndex) override { return Hidden[size_t(AIndex)]; }
    bool ShowsHeaders() override { return Headers; }
    Integer DefaultRowHeight() override { return 22; }
    // Measures on a temporary screen DC, so the grid needs no paint in progress. The canvas must
    // let go of the handle before ReleaseDC returns it. The result is the height of "W" in the
    // grid's font plus 4 pixels.
    Integer TextHeightByFont() override {
        TCanvas canvas;
        const HDC dc = GetDC(0);
        canvas.SetHandle(dc);
        canvas.Font()->Assign(Font());
        const Integer h = canvas.TextHeight(u"W") + 4;
        canvas.SetHandle(nullptr);
        ReleaseDC(0, dc);
        return h;
    }
    IPtr<IQxContext> GetGridContext() override { return Context; }
    IPtr<IQxContext> Context;
    bool GetEditMode() override { return EditModeValue; }
    void SetEditMode(bool AValue) override { EditModeValue = AValue; }
    void SetFirstColumn() override { ++FirstColumnCalls; }
    TQxMultiGridCustomColumn* SelectedColumn() override { return Selected; }
    TQxInplaceEdit* InplaceEditor() override { return Editor; }
    bool InplaceRowLayout(Integer& ALayout) override {
        ALayout = 0;
        return true;
    }
    bool ActiveRecordIsCurrentRow() override { return true; }
    bool GetColumnReadOnly(TQxMultiGridCustomColumn*) override { return ReadOnlyAnswer; }
    void RepaintCurrentRow() override {}
    bool CanEditModify() override {
        TDataSet* ds = Source ? Source->DataSet() : nullptr;
        // Refuses without an open, modifiable dataset or a selected, writable column. The order
        // matters, since each test guards the pointer used by the next ones. ReadOnlyAnswer plays
        // no part here; it feeds GetColumnReadOnly.
        if (!ds || !ds->Active() || !ds->CanModify() || !Selected || Selected->ReadOnly()) return false;
        // A dataset that is already editing or inserting is left as it is.
        if (ds->State() == dsBrowse) ds->Edit();
        return true;
    }
    String GetEditText(TQxMultiGridCustomColumn* AColumn) override {
        AColumn->RefreshColumnText();
        return AColumn->Text();
    }
    // Both setters just keep the text in EditText; it reaches the field when UpdateData runs.
    void SetEditText(TQxMultiGridCustomColumn*, const String& AText) override { EditText = AText; }
    void SetGridEditText(const String& AText) override { EditText = AText; }
    void EditButtonClick() override {
        ++ButtonClicks;
        if (Selected && CanEditModify()) Selected->UserAction();
    }
    void UpdateData() override {
        // Counted before the selection is checked, so a call without a selected column still shows
        // up here but writes nothing.
        ++Updates;
        if (!Selected) return;
        TDataSet* ds = Source->DataSet();
        // Fields can be assigned only while the dataset is in an edit state, so browse mode is
        // left before the text is written.
        if (ds->State() == dsBrowse) ds->Edit();
        Selected->SetTextValue(EditText);
    }
    void GridKeyDown(Word& Key, TShiftState) override {
        KeysToGrid.push_back(Key);
        // Zeroing the key, which is passed by reference, tells the caller that the grid has
        // consumed it. FireOnKeyDown records the key without changing it.
        Key = 0;
    }
    // the grid's OnKeyDown event: it sees the key and leaves it
    std::vector<Word> KeyDownEvents;
    void FireOnKeyDown(Word& Key, TShiftState) override { KeyDownEvents.push_back(Key); }
    bool GetBoundaryValues(TObject*, TQxMultiGridCustomColumn*&, double& ALow, double& AHigh) override {
        // Without bounds the two out parameters stay untouched, so a caller must look at the
        // result first.
        if (!HasBounds) return false;
        ALow = Low;
        AHigh = High;
        return true;
    }
    // Puts the editor on the column's cell.
    void EditColumn(TQxMultiGridCustomColumn* AColumn) {
        // The selection and edit mode are set first, so that any call back into the host while the
        // editor is being placed already sees this column.
        Selected = AColumn;
        EditModeValue = true;
        Editor->SetParent(this);
        // The cell is at least 60 pixels wide: a column of 40 gives right edge 62, one of 100
        // gives 102. Its height of 22 matches DefaultRowHeight.
        Editor->Move(TRect(2, 2, 2 + std::max(AColumn->Width(), 60), 24));
        AColumn->AfterSetInplaceEdit(Editor);
        Editor->SetFocus();
        // the grid enters edit before the first key reaches the editor
        if (Source->DataSet()->State() == dsBrowse) Source->DataSet()->Edit();
    }
};

// Each test gets a fresh dataset, form and grid, while number formats are global state that SetUp
// replaces and TearDown puts back.
class MultiGridFixture : public ImageListFixture {
protected:
    void SetUp() override {
        ImageListFixture::SetUp();
        // The locale is pinned before the format settings are rebuilt, and the previous settings
        // are kept first so that TearDown can restore them.
        fLocale = std::make_unique<UserLocalePin>("sk_SK");
        fSavedSettings = FormatSettings;
        FormatSettings = QRLFormatSettings::New();
        InitializeQCLDialogs();
        pcre::LoadPCRE();
        InitializeuParamsStream();
        ds = std::make_unique<TProtectedMemData>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->FieldDefs()->Add(u"Amount", ftFloat);
        ds->FieldDefs()->Add(u"Active", ftBoolean);
        ds->FieldDefs()->Add(u"Born", ftDateTime);
        ds->FieldDefs()->Add(u"Secs", ftFloat);
        ds->FieldDefs()->Add(u"Flag", ftInteger);
        ds->FieldDefs()->Add(u"Secret", ftString, 10);
        ds->FieldDefs()->Add(u"FirmID", ftString, 10);
        ds->Open();
        // Values follow the order of the FieldDefs above, so a new field needs a value at the same
        // position in both records. Between them the records cover true and false, and a null and
        // a filled value for both Born and Flag.
        ds->AppendRecord({1, u"Ada", 10.5, true, VarFromDateTime(45000), 3725.5, Null(), u"x", u"0000000001"});
        ds->AppendRecord({2, u"Bob", 20.0, false, Null(), 0.0, 5, u"y", u"0000000000"});
        // Appending leaves the cursor on the last record; tests start on "Ada".
        ds->First();
        source.SetDataSet(ds.get());
        form = new TForm();
        form->SetBounds(0, 0, 500, 300);
        // The form is shown before the grid is used because EditColumn and Key work with the
        // window that has the focus.
        form->Show();
        grid = new TTestMultiGrid(form);
        grid->SetParent(form);
        grid->SetBounds(0, 0, 480, 260);
        grid->Source = &source;
    }
    void TearDown() override {
        // Deleting the form takes the grid and the columns with it while the source and dataset
        // still exist. The source is then unhooked before the dataset is destroyed, so no link is
        // left to a dead object.
        delete form;
        source.SetDataSet(nullptr);
        ds.reset();
        FinalizeQCLDialogs();
        FormatSettings = fSavedSettings;
        fLocale.reset();
        ImageListFixture::TearDown();
    }
    template <class C> C* AddColumn(const String& AName, const String& AField) {
        auto* c = new C(form);
        c->SetName(AName);
        c->SetFieldName(AField);
        // Attaching comes last, so the column already has its name and field when the grid
        // receives it. The form owns it, so the returned pointer must not be deleted by the test's
        // cleanup.
        c->SetParentComponent(grid);
        return c;
    }
    TField* F(const String& AName) { return ds->FieldByName(AName); }
    // The texts of the message boxes shown so far.
    std::vector<String> Messages() {
        std::vector<String> texts;
        for (const auto& q : fScript.Questions()) texts.push_back(q.Text);
        return texts;
    }
    // Types as the keyboard would: key-down, then the character.
    void Key(Word AKey, TShiftState AShift = 0) {
        // SendMessage returns after the key has been handled, so the shift state is in force
        // throughout and cleared afterwards for the next key. With Alt in the set the message is
        // WM_SYSKEYDOWN. No character follows; Type sends those.
        SetKeyboardShiftState(AShift);
        SendMessage(GetFocus(), (AShift & (1u << ssAlt)) ? WM_SYSKEYDOWN : WM_KEYDOWN, AKey, 0);
        SetKeyboardShiftState(0);
    }
    void Type(const String& AText) {
        // The focus is read again for each character, so if one of them moves it, the rest go to
        // the newly focused window.
        for (Char ch : AText) SendMessage(GetFocus(), WM_CHAR, ch, 0);
    }

    std::unique_ptr<UserLocalePin> fLocale;
    TFormatSettings fSavedSettings;
    std::unique_ptr<TProtectedMemData> ds;
    TDataSource source;
    TForm* form = nullptr;
    TTestMultiGrid* grid = nullptr;
};
