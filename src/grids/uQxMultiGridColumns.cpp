/*
 * Implements the column components of a multi-line data grid: plain, boolean, date, duration and
 * lookup columns that turn a dataset field into cell text and typed text back into a field value.
 * Each column binds to its field through its own data link; GridChanged and ActiveChanged rebind
 * it, and DataChanged refreshes text, editor and read-only state. Reading goes through GetText and
 * writing through SetText, with data protection checks and the column's event handlers on the way.
 * Those handlers may free the column or its grid, so code that continues after one tests a
 * TSurvival guard first. The routines at the end write column widths to a setting string and apply
 * them again.
 */
#include "grids/uQxMultiGridColumns.h"
#include "grids/uQxMultiGridPublish.h"

#include <algorithm>
#include <cmath>

#include "business/iBusinessObjects.h"
#include "composite/uCtlFunc.h"
#include "composite/uQxCustComboEdit.h"
#include "composite/uQxDateTimeScanner.h"
#include "controls/iDPIScaling.h"
#include "controls/uDataSetLinks.h"
#include "controls/uQCLPopupWindow.h"
#include "controls/iQCLFunc.h"
#include "datasets/iDataSet.h"
#include "datasets/uCommonDataSet.h"
#include "grids/uQxMultiGridBusiness.h"
#include "grids/uQxMultiGridEditor.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Windows.h"
#include "runtime/iDateTime.h"
#include "runtime/iFormatSettings.h"
#include "runtime/iQRLFloats.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/iAppContext.h"
#include "system/uError.h"

namespace {

// Stands in for the value wherever a GetText finds the field denied by data protection.
const Char* const cQxMultiGridColumnsProtected = u"*****";
const Char* const cNotAllowed = u"Táto hodnota nie je povolená: %s";

// The field's display name becomes the title of the message; a column without a bound field shows
// an empty title.
void ShowColumnMsg(TField* AField, const String& AText, TCustomForm* AForm) {
    ShowMsg(AField ? AField->DisplayName() : String(), AText, QRLMessageBox::mdWarning, AForm, false, 0);
}

bool IsBlankText(const String& AText) { return Trim(AText).empty(); }

String DateText(TDateTime ADate) { return CFxDateTime::FormatDateTime(CFxDateTime::DefDateFormat(), ADate); }

// A date mask with nothing typed in it: blanks and separators only.
bool IsEmptyDateText(const String& AText, const TFormatSettings& AFS) {
    // A date format with no digits filled in, such as "  .  .    ", passes, and so does an empty
    // string, for which the loop does not run. A single digit or letter makes it false.
    for (Char c : AText)
        if (c != u' ' && c != u'.' && c != u'/' && c != u'-' && c != u':' && c != AFS.DateSeparator &&
            c != AFS.TimeSeparator)
            return false;
    return true;
}

// The date format first, as the editor's mask has it typed; then date and time as a cell shows them.
bool ReadDateText(const String& AText, TDateTime& ADate) {
    // The second parser runs when the first one fails, so a text that fits the plain date format
    // is taken as a date before a time is looked for.
    return CFxDateTime::TryStrToDateFmt(CFxDateTime::DefDateFormat(), AText, ADate) ||
           CFxDateTime::TryStrToDateTime(AText, ADate);
}

} // namespace

// ---- TQxMultiGridCustomColumn

TQxMultiGridCustomColumn::TQxMultiGridCustomColumn(TComponent* AOwner)
    : TComponent(AOwner), FColumnLink(std::make_unique<TQxFieldDataLink>()), fFS(QRLFormatSettings::New()) {
    // The link has no data source yet: GridChanged supplies it once the column has a grid.
    FColumnLink->SetControl(this);
    FColumnLink->OnDataChange = TNotifyEvent(this, &TQxMultiGridCustomColumn::LinkDataChanged);
    FColumnLink->OnUpdateData = TNotifyEvent(this, &TQxMultiGridCustomColumn::LinkUpdateData);
    FColumnLink->OnActiveChange = TNotifyEvent(this, &TQxMultiGridCustomColumn::LinkActiveChanged);
}

// The order matters. The destroying state comes first, which keeps RefreshColumnText from running
// its handler, and FGrid is cleared before RemoveColumn, so whatever the grid calls back during
// removal finds a column without a grid. The link is cut from its data source before it is freed.
TQxMultiGridCustomColumn::~TQxMultiGridCustomColumn() {
    SetComponentState(csDestroying, true);
    if (FGrid) {
        IQxMultiGridHost* grid = FGrid;
        FGrid = nullptr;
        grid->RemoveColumn(this);
    }
    FPickList.reset();
    FColumnLink->SetDataSource(nullptr);
    FColumnLink.reset();
}

// Drops the grid pointer and the data source without calling RemoveColumn, unlike the destructor
// and SetParentComponent, which take the column out of the grid themselves.
void TQxMultiGridCustomColumn::DetachFromGrid() {
    FGrid = nullptr;
    if (FColumnLink) FColumnLink->SetDataSource(nullptr);
}

// The link is tested because the destructor frees it while base class teardown is still to come.
TField* TQxMultiGridCustomColumn::Field() const { return FColumnLink ? FColumnLink->Field() : nullptr; }

TDataSet* TQxMultiGridCustomColumn::LinkDataSet() const {
    return FColumnLink && FColumnLink->DataSource() ? FColumnLink->DataSource()->DataSet() : nullptr;
}

bool TQxMultiGridCustomColumn::LinkHasField() const {
    return FColumnLink && FColumnLink->Active() && FColumnLink->Field();
}

TCustomForm* TQxMultiGridCustomColumn::GridParentForm() const {
    return FGrid && FGrid->GridControl() ? FGrid->GridControl()->ParentForm() : nullptr;
}

// Setters call this after storing the new value, so the grid sees the finished state. Without a
// grid the value is just kept.
void TQxMultiGridCustomColumn::NotifyGrid() {
    if (FGrid) FGrid->ColumnsChanged(this);
}

// Raises the widest text seen so far and does not lower it. Caption and GetText feed it as they
// are read, so an auto-sized column learns its width from the texts that were asked for.
void TQxMultiGridCustomColumn::MeasureText(const String& AText) {
    if (!FAutoSize || !FGrid) return;
    fMaxTextWidth = std::max(fMaxTextWidth, TextWidthWithMargin(FGrid->GridControl(), Trim(AText)));
}

// Reading the caption has a side effect: it also measures it. The published property therefore
// reads FCaption directly.
const String& TQxMultiGridCustomColumn::Caption() {
    MeasureText(FCaption);
    return FCaption;
}

void TQxMultiGridCustomColumn::SetCaption(const String& AValue) {
    if (FCaption == AValue) return;
    FCaption = AValue;
    // The maximum restarts from the new caption instead of growing, so a shorter caption can
    // narrow the column. Cell texts count again when GetText next runs.
    if (FAutoSize && FGrid) fMaxTextWidth = TextWidthWithMargin(FGrid->GridControl(), Trim(FCaption));
    NotifyGrid();
}

void TQxMultiGridCustomColumn::SetHint(const String& AValue) {
    if (fHint == AValue) return;
    fHint = AValue;
    NotifyGrid();
}

void TQxMultiGridCustomColumn::SetWidth(Integer AValue) {
    // the grid adds widths and offsets to a column's place: a width from a stored setting or a script is kept
    // within what those sums can hold
    AValue = std::clamp(AValue, -cMaxWidth, cMaxWidth);
    // A hidden column's width goes to FSaveWidth, where SetVisible picks it up. This stands before
    // the equality test, since FWidth is 0 while hidden and setting 0 would otherwise leave the
    // old saved width in place.
    if (!FVisible) FSaveWidth = AValue;
    if (FWidth == AValue) return;
    FWidth = AValue;
    NotifyGrid();
}

Integer TQxMultiGridCustomColumn::Height() const {
    // While designing or loading, or without a grid window, the stored height is answered
    // unadjusted.
    if (IsDesigning() || IsLoading() || !FGrid || !FGrid->GridControl() || !FGrid->GridControl()->HandleAllocated())
        return FHeight;
    // A stored height of 19 gives way to the grid's default row height, and the font's text height
    // is the lower bound. With a default of 24 and a text height of 17, a stored 19 gives 24, a
    // stored 12 gives 17 and a stored 40 stays 40.
    const Integer height = FHeight == 19 ? FGrid->DefaultRowHeight() : FHeight;
    return std::max(height, FGrid->TextHeightByFont());
}

void TQxMultiGridCustomColumn::SetHeight(Integer AValue) {
    if (FHeight == AValue) return;
    FHeight = AValue;
    NotifyGrid();
}

// The grid keeps a list for every layout number and a row of heights for every line number up to the
// highest one: numbers past these would have it make millions of them.
constexpr Integer kMaxLayoutNumber = 1023;
constexpr Integer kMaxLineNumber = 1023;

void TQxMultiGridCustomColumn::SetLayout(Integer AValue) {
    // Layouts are numbered from 0; a negative one would break the grid's rebuild.
    if (AValue < 0 || AValue > kMaxLayoutNumber) throw QxError(6, u"Nesprávna hodnota parametra", esSerious);
    if (FLayout == AValue) return;
    FLayout = AValue;
    NotifyGrid();
}

void TQxMultiGridCustomColumn::SetLine(Integer AValue) {
    // The check comes before the assignment, so a refused number leaves the old line in force and
    // the grid unnotified.
    if (AValue > kMaxLineNumber) throw QxError(6, u"Nesprávna hodnota parametra", esSerious);
    if (FLine == AValue) return;
    FLine = AValue;
    NotifyGrid();
}

void TQxMultiGridCustomColumn::SetOrder(Integer AValue) {
    if (FOrder == AValue) return;
    FOrder = AValue;
    NotifyGrid();
}

void TQxMultiGridCustomColumn::SetElastic(bool AValue) {
    if (FElastic == AValue) return;
    FElastic = AValue;
    // Elastic and auto-sized exclude each other: this switches measuring off, and SetAutoSize
    // refuses to switch it on while the column is elastic.
    if (FElastic) FAutoSize = false;
    NotifyGrid();
}

void TQxMultiGridCustomColumn::SetAutoSize(bool AValue) {
    // an elastic column takes the rest of its line; measuring it means nothing
    if (FElastic) AValue = false;
    if (FAutoSize == AValue) return;
    FAutoSize = AValue;
    NotifyGrid();
}

void TQxMultiGridCustomColumn::SetKind(TQxGridColumtKind AValue) {
    if (FKind == AValue) return;
    FKind = AValue;
    NotifyGrid();
}

void TQxMultiGridCustomColumn::SetVisible(bool AValue) {
    // Needed for more than speed: hiding a column twice would copy its zero width over the saved
    // one.
    if (FVisible == AValue) return;
    if (!AValue) {
        // A hidden column takes no room, so its real width waits in FSaveWidth. For example a
        // width of 120 is saved and FWidth becomes 0; SetWidth(80) while hidden changes the saved
        // width to 80, and showing the column brings back 80.
        FSaveWidth = FWidth;
        FWidth = 0;
    } else {
        FWidth = FSaveWidth;
    }
    FVisible = AValue;
    NotifyGrid();
}

void TQxMultiGridCustomColumn::SetFieldName(const String& AValue) {
    if (FFieldName == AValue) return;
    FFieldName = AValue;
    // the link's change of data runs OnDataChangeEvent, which may free the column
    const TSurvival self(this);
    // An inactive link is left alone here; ActiveChanged hands it the stored name when it becomes
    // active.
    if (FColumnLink->Active()) FColumnLink->SetFieldName(FFieldName);
    if (self) NotifyGrid();
}

// Combines the column's own flag with the field's. Code that wants the column's setting alone,
// such as the published property, reads FReadOnly.
bool TQxMultiGridCustomColumn::ReadOnly() const {
    TField* field = Field();
    return FReadOnly || (field && field->ReadOnly());
}

void TQxMultiGridCustomColumn::SetReadOnly(bool AValue) { FReadOnly = AValue; }

// Creates the list on first use, so merely asking for it makes one. CompleteText tests FPickList
// itself and so tells a column that has no list.
TStrings* TQxMultiGridCustomColumn::PickList() {
    if (!FPickList) FPickList = std::make_unique<TStringList>();
    return FPickList.get();
}

void TQxMultiGridCustomColumn::SetPickList(TStrings* AValue) {
    if (!AValue) {
        FPickList.reset();
        return;
    }
    // The entries are copied into the column's own list; the caller keeps its list.
    PickList()->Assign(AValue);
}

void TQxMultiGridCustomColumn::GridChanged() {
    // the link's change of data runs OnDataChangeEvent, which may free the column
    const TSurvival self(this);
    // The source comes first and the field name second, so the name is looked up in the new grid's
    // dataset. A column without a grid gets a null source, which unbinds it.
    FColumnLink->SetDataSource(FGrid ? FGrid->GridDataSource() : nullptr);
    if (self) FColumnLink->SetFieldName(FFieldName);
}

void TQxMultiGridCustomColumn::RefreshColumnText() {
    if (IsDestroying()) return;
    OnRefreshColumnText(this);
}

void TQxMultiGridCustomColumn::ActiveChanged() {
    // binding the field runs OnDataChangeEvent, which may free the column
    const TSurvival self(this);
    // SetFieldName and loading may have stored the name while the link was inactive, so it is
    // handed over again here.
    if (FColumnLink->Active()) FColumnLink->SetFieldName(FFieldName);
    if (!self) return;
    // nothing of the column follows: whether the editor lived does not matter here
    if (FGrid && FGrid->GetEditMode())
        if (TQxInplaceEdit* editor = FGrid->InplaceEditor()) static_cast<void>(editor->UpdateContents());
}

// Works in a fixed order: the column's text if it lies in the layout shown in the current row,
// then the editor if this column is selected, then the data change event, and the read-only state
// last. FGrid is read again after each call into the grid, because a handler may detach the column
// without freeing it.
void TQxMultiGridCustomColumn::DataChanged() {
    if (!FColumnLink->Active()) return;
    // the handlers the text and the editor run, and the grid's when it is asked for the row's layout or the
    // selected column, may free the column
    const TSurvival self(this);
    if (FGrid) {
        Integer layout = 0;
        const bool placed = FGrid->InplaceRowLayout(layout);
        if (!self) return;
        if (placed && layout == FLayout) RefreshColumnText();
        if (!self) return;
        const bool selected = FGrid && FGrid->SelectedColumn() == this;
        if (!self) return;
        if (selected && FGrid && FGrid->GetEditMode())
            // the column's own survival is asked next: the editor's death frees it only with the grid
            if (TQxInplaceEdit* editor = FGrid->InplaceEditor()) static_cast<void>(editor->UpdateContents());
        if (!self) return;
    }
    if (IsDestroying()) return;
    OnDataChangeEvent(this);
    // Comes last because it can switch the grid into edit mode, which should happen once text and
    // editor already show the new record.
    if (self && !IsDesigning()) UpdateReadOnly();
}

void TQxMultiGridCustomColumn::Changed() { OnChangeEvent(this); }

// The field's text comes first, then OnGetTextEvent may replace it, and the result is measured for
// auto-size. A denied field returns the mask at once, so neither the handler nor the measurement
// sees it. With no bound field the handler alone supplies the text.
String TQxMultiGridCustomColumn::GetText() {
    // the field's text handler and the column's may free the column
    const TSurvival self(this);
    String text;
    if (LinkHasField()) {
        TField* field = Field();
        if (!DataProtectionAccessible(LinkDataSet(), FFieldName, String())) return cQxMultiGridColumnsProtected;
        // In the VCL a blob field's DisplayText is a placeholder such as "(Memo)", so its content
        // is read through AsString. Other fields use DisplayText to keep their display format.
        text = field->InheritsFrom(TBlobField::StaticClassInfo()) ? field->AsString() : field->DisplayText();
        if (!self) return text;
    }
    OnGetTextEvent(this, text);
    if (!self) return text;
    MeasureText(text);
    return text;
}

// Does not return: after the message it throws EAbort, the VCL's silent exception, so the value is
// not stored and no second error box appears. Callers rely on this and have no code for the
// refused case.
void TQxMultiGridCustomColumn::RefuseValue(const String& AText) {
    ShowColumnMsg(Field(), Format(cNotAllowed, {AText}), GridParentForm());
    throw EAbort(String());
}

// OnSetTextEvent may rewrite the text before it is checked against the field's type. Integers and
// floats are parsed as a test and then stored as text at the end; dates are stored here as values
// and return early; other types go straight to the final store.
void TQxMultiGridCustomColumn::SetText(const String& AValue) {
    String text = AValue;
    // the handler may free the column
    const TSurvival self(this);
    OnSetTextEvent(this, text);
    if (!self || !LinkHasField()) return;
    TField* field = Field();
    switch (field->DataType()) {
    case ftInteger:
    case ftLargeint: {
        // Grouping is removed from the text itself, since that text is stored later: with a blank
        // as separator "12 500" becomes "12500". A separator of 0 means there is none to remove.
        if (fFS.ThousandSeparator != 0)
            text = StringReplace(text, String(1, fFS.ThousandSeparator), u"", rfReplaceAll);
        Int64 value = 0;
        if (!TryStrToInt64(text, value)) RefuseValue(text);
        break;
    }
    case ftFloat: {
        text = NormalizeFloatText(text);
        // Receives the parsed number merely to prove that the text is readable; the field gets the
        // normalized text.
        Extended value = 0;
        if (!TryStrToFloat(text, value, FormatSettings)) RefuseValue(text);
        break;
    }
    case ftDateTime: {
        // A protected field is left unchanged without a message.
        if (!DataProtectionAccessible(FColumnLink.get())) return;
        // an unreadable text was stored as the null date once: the record's date silently gone
        TDateTime value = CFxDate::NullDate();
        // An empty mask counts as readable and keeps the null date set above, so clearing a cell
        // is allowed while half a date is refused.
        bool read = IsEmptyDateText(text, fFS);
        // The store is inside the try as well, so an Exception raised while the field takes the
        // value ends in the same message as an unreadable text.
        try {
            read = read || ReadDateText(text, value);
            if (read) field->SetAsDateTime(value);
        } catch (const Exception&) {
            read = false;
        }
        if (!read) {
            ShowColumnMsg(field, Format(u"Hodnota \"%s\" nie je platný dátum", {text}), GridParentForm());
            throw EAbort(String());
        }
        return;
    }
    default:
        break;
    }
    // Reached by integers and floats that passed their test and by the types without one.
    TFieldHelper::SetTextProtected(field, text);
}

// The handler, the field and the dataset are asked in turn, and one refusal is enough. The handler
// can forbid a character, but its consent still leaves the field and the dataset to agree.
bool TQxMultiGridCustomColumn::IsValidChar(Char AChar) {
    if (IsValidCharEvent) {
        bool ok = true;
        // the handler may free the column: a character that went with it is not taken
        const TSurvival self(this);
        IsValidCharEvent(this, AChar, ok);
        if (!self || !ok) return false;
    }
    if (TField* field = Field())
        if (!field->IsValidChar(AChar)) return false;
    if (auto* check = dynamic_cast<IQxValidationCharObject*>(LinkDataSet()))
        return check->IsValidChar(FFieldName, AChar);
    return true;
}

// Returns whether the text changed, whether through the pick list or the handler. For entries
// "Nie" and "Áno", typing "n" gives "Nie" and true, as case is ignored. The first entry that fits
// wins, so list order decides between entries with the same beginning; an empty text fits the
// first entry.
bool TQxMultiGridCustomColumn::CompleteText(String& AText) {
    const String before = AText;
    if (FKind == ckLookup && FPickList) {
        const size_t len = AText.size();
        for (Integer i = 0; i < FPickList->Count(); ++i) {
            const String entry = FPickList->Strings(i);
            if (entry.size() >= len && AnsiSameText(entry.substr(0, len), AText)) {
                AText = entry;
                break;
            }
        }
    }
    // Runs after the list, so the handler receives the completed entry and has the last word.
    OnCompletionEvent(this, AText);
    return AText != before;
}

void TQxMultiGridCustomColumn::UserAction() { OnUserActionEvent(this); }

// Sets the neutral look of the shared editor. Descendants call this first and then put their own
// images and colours over it, which also clears what the previously edited column left behind.
void TQxMultiGridCustomColumn::AfterSetInplaceEdit(TQxInplaceEdit* AEditor) {
    if (!AEditor) return;
    AEditor->SetButtonImages(2, 0, 4, 4);
    AEditor->ResetColors(false);
    AEditor->SetButtonVisible(AEditor->EditStyle() != esSimple);
    AEditor->SetDataFieldName(FFieldName);
}

String TQxMultiGridCustomColumn::GetEditMask() {
    return LinkHasField() ? Field()->EditMask() : String();
}

// A string field's size limits the editor; for other types and for a missing field the answer is
// 0.
Integer TQxMultiGridCustomColumn::GetEditLimit() {
    TField* field = Field();
    if (field && (field->DataType() == ftString || field->DataType() == ftWideString)) return field->Size();
    return 0;
}

// The bottom edge uses Height(), so it follows the grid's default row height and font. A hidden
// column has width 0 and thus an empty rectangle.
TRect TQxMultiGridCustomColumn::GetBoundsRect() const {
    return TRect(FLeft, FTop, FLeft + FWidth, FTop + Height());
}

void TQxMultiGridCustomColumn::SetTop(Integer AValue) {
    if (FTop != AValue) FTop = AValue;
}

void TQxMultiGridCustomColumn::LoadFieldDefaults() {
    TDataSet* ds = LinkDataSet();
    if (!ds) return;
    // Looked up in the dataset by name rather than taken from the link, so it does not depend on
    // the link having bound the field.
    TField* field = ds->FindField(FFieldName);
    if (!field) return;
    // The caption must be set before the width, because DefaultWidth measures FCaption when the
    // grid shows headers.
    SetCaption(field->DisplayName());
    SetWidth(DefaultWidth(field));
}

// Computes a width from the field's display width in characters. Ten characters with a "0" 7
// pixels wide give 10 * 7 + 4 = 74 for a text column; other kinds add the scroll bar width plus 4
// for the button, so 95 with a 17 pixel bar. A header caption 100 pixels wide raises either to
// 104. Without a grid the answer is 64, without a field 100.
Integer TQxMultiGridCustomColumn::DefaultWidth(TField* AField) {
    if (!FGrid || !FGrid->GridControl()) return 64;
    if (!AField) return 100;
    TCustomControl* grid = FGrid->GridControl();
    // measured on a screen context, whether or not the grid has its window yet
    TCanvas canvas;
    const HDC screen = GetDC(0);
    canvas.SetHandle(screen);
    Integer result = 0;
    try {
        canvas.Font()->Assign(grid->Font());
        result = FKind == ckText ? 0 : GetSystemMetrics(SM_CXVSCROLL) + 4;
        // the platform's fonts have no overhang
        result += AField->DisplayWidth() * canvas.TextWidth(u"0") + 4;
        if (FGrid->ShowsHeaders()) result = std::max(result, canvas.TextWidth(FCaption) + 4);
    } catch (...) {
        // The canvas lets go of the handle before it is released, here and on the normal path, so
        // it cannot touch a released context when it is destroyed. Each GetDC needs its ReleaseDC
        // even when measuring throws.
        canvas.SetHandle(nullptr);
        ReleaseDC(0, screen);
        throw;
    }
    canvas.SetHandle(nullptr);
    ReleaseDC(0, screen);
    return result;
}

void TQxMultiGridCustomColumn::UpdateReadOnly() {
    // The flag is worked out afresh on each call, so a value given to SetReadOnly lasts until the
    // next one. The loaded setting survives in fReadOnlyBackup and is applied further down.
    FReadOnly = false;
    TField* field = Field();
    if (!(field && field->ReadOnly())) {
        IPtr<IQxBusinessObject> object;
        if (auto* current = dynamic_cast<IQxObjectDataSetCurrent*>(LinkDataSet())) object = current->GetCurrentObject();
        // When CheckObjectReadOnly answers true, the check of the single field is skipped.
        if (object && !CheckObjectReadOnly(object)) {
            if (auto access = Supports<IQxBusinessFieldAccess>(object))
                if (auto holder = Supports<IQxBusinessObject>(access->GetFieldHolder(FFieldName))) {
                    // Code 0 means that the holder gave no code for the field. CanUpdateField is
                    // then not asked and the column stays writable as far as the object is
                    // concerned.
                    Integer code = 0;
                    if (auto data = Supports<IQxBusinessData>(holder)) code = data->GetFieldCode(FFieldName);
                    if (code > 0 && !holder->CanUpdateField(code)) FReadOnly = true;
                }
        }
    }
    // The loaded setting is tried before the grid, so a column loaded as read-only does not
    // trigger the grid's question.
    if (!ReadOnly()) {
        // the grid's handler may free the grid, or the column with its form
        const TSurvival self(this);
        bool readOnly = fReadOnlyBackup;
        if (!readOnly && FGrid) readOnly = FGrid->GetColumnReadOnly(this);
        if (!self) return;
        FReadOnly = readOnly;
        // A column that turns out writable brings the grid into edit mode. SetEditMode may run
        // handlers, so column, grid control and grid pointer are all tested before the first
        // column is selected.
        if (!ReadOnly() && FGrid && !FGrid->GetEditMode()) {
            const TSurvival grid(FGrid->GridControl());
            FGrid->SetEditMode(true);
            if (self && grid && FGrid) FGrid->SetFirstColumn();
        }
    }
}

bool TQxMultiGridCustomColumn::IsDBAware() const { return true; }

bool TQxMultiGridCustomColumn::DBAwareGetReadOnly() {
    return TComponentHelper::GetDataLinkReadOnly(this, FColumnLink.get(), FReadOnly);
}

void TQxMultiGridCustomColumn::DBAwareSetReadOnly(bool AValue) {
    TComponentHelper::SetDataLinkReadOnly(this, FColumnLink.get(), AValue);
}

bool TQxMultiGridCustomColumn::DBAwareGetEnabled() {
    return TComponentHelper::GetDataLinkEnabled(this, FColumnLink.get());
}

void TQxMultiGridCustomColumn::DBAwareSetEnabled(bool AValue) {
    TComponentHelper::SetDataLinkEnabled(this, FColumnLink.get(), AValue);
}

// The methods here pass the link before writing a value and the dataset with the field name before
// reading one.
bool TQxMultiGridCustomColumn::DataProtectionAccessible(TDataLink* ADataLink) {
    return TComponentHelper::IsDataLinkFieldAccessible(this, ADataLink);
}

bool TQxMultiGridCustomColumn::DataProtectionAccessible(TDataSet* ADataset, const String& AFieldName,
                                                        const String& AObjectLinkField) {
    return TComponentHelper::DataProtectionAccessible(this, ADataset, AFieldName, AObjectLinkField);
}

bool TQxMultiGridCustomColumn::DataProtectionAccessible(TDataSet* ADataset, TField* AField) {
    return TComponentHelper::DataProtectionAccessibleByField(this, ADataset, AField);
}

void TQxMultiGridCustomColumn::DBAwareSetReadOnlyRegardCL(bool AValue) {
    TComponentHelper::ApplyDataLinkReadOnly(this, FColumnLink.get(), AValue);
}

bool TQxMultiGridCustomColumn::DfmStoreProperty(const String& ACaption) {
    return TComponentHelper::IsCaptionStored(this, FColumnLink.get(), ACaption);
}

bool TQxMultiGridCustomColumn::DfmImprintNameToProperty(const String& ACaption) {
    return TComponentHelper::CaptionFollowsName(this, FColumnLink.get(), ACaption);
}

IPtr<IQxApplicationContext> TQxMultiGridCustomColumn::OwnerAppContext() {
    return TComponentHelper::GetAppContext(this);
}

void TQxMultiGridCustomColumn::HackGetChildren(const TGetChildProc& AProc, TComponent* ARoot) {
    GetChildren(AProc, ARoot);
}

// Passes the state on to the components this column owns directly, not to theirs.
void TQxMultiGridCustomColumn::HackSetDesigning(bool AValue) {
    SetComponentState(csDesigning, AValue);
    for (Integer i = 0; i < ComponentCount(); ++i) Components(i)->SetComponentState(csDesigning, AValue);
}

void TQxMultiGridCustomColumn::Loaded() {
    TComponent::Loaded();
    // Remembers the loaded ReadOnly setting before UpdateReadOnly overwrites FReadOnly with a
    // state that depends on the record.
    fReadOnlyBackup = FReadOnly;
}

TComponent* TQxMultiGridCustomColumn::GetParentComponent() const {
    return FGrid ? FGrid->GridControl() : nullptr;
}

// Moves the column between grids. A null parent takes it out of its grid; a parent that is no grid
// host throws before anything has changed.
void TQxMultiGridCustomColumn::SetParentComponent(TComponent* AValue) {
    IQxMultiGridHost* grid = nullptr;
    if (AValue) {
        grid = dynamic_cast<IQxMultiGridHost*>(AValue);
        if (!grid) throw QxError(5400, u"Grid is not TQxMultiGrid", esFatal);
    }
    if (grid != FGrid) {
        // the layouts rebuilt as the column leaves and joins run OnLayoutsChange, which may free the grid (and
        // the columns it holds), the grid it goes to, or the form with the column
        const TSurvival self(this), host(AValue);
        if (FGrid) FGrid->RemoveColumn(this);
        if (!self) return;
        // The target may have died while the old grid rebuilt its layouts, in which case the
        // column ends up without a grid. FGrid is set before AddColumn so that calls coming back
        // from the new grid find it in place.
        FGrid = host ? grid : nullptr;
        if (FGrid) {
            FGrid->AddColumn(this);
            if (!self) return;
            if (!host) FGrid = nullptr;
        }
    }
    // Also runs when the grid stays the same, which binds the link again to the grid's current
    // data source.
    GridChanged();
}

// ---- TQxMultiGridColumn

const TPublishedInfo* TQxMultiGridColumn::QxPublishedInfo() {
    using C = TQxMultiGridColumn;
    // Caption and ReadOnly are read from the fields, not through the methods: Caption() would
    // measure the text, and ReadOnly() would mix the dataset field's flag into the column's own
    // setting.
    return QxPublish<C>([](TPublisher<C>& p) {
        p.Property(u"ButtonStyle", &C::ButtonStyle, &C::SetButtonStyle).Default(cbsAuto);
        p.Property(u"Caption", &C::FCaption, &C::SetCaption);
        PublishColumnPlacement(p, 100);
        p.Property(u"AutoSize", &C::AutoSize, &C::SetAutoSize).Default(false);
        p.Property(u"FieldName", &C::FieldName, &C::SetFieldName);
        p.Property(u"Kind", &C::Kind, &C::SetKind).Default(ckText);
        p.Property(u"ReadOnly", &C::FReadOnly, &C::SetReadOnly).Default(false);
        p.Property(u"Visible", &C::Visible, &C::SetVisible).Default(true);
        p.Property(u"PickList", &C::PickList, &C::SetPickList);
        p.Property(u"Complete", &C::Complete, &C::SetComplete).Default(false);
        p.Property(u"DropDownRows", &C::DropDownRows, &C::SetDropDownRows).Default(7);
        PublishColumnEvents(p, true);
        p.Property(u"OnRefreshColumnText", &C::OnRefreshColumnText, &C::OnRefreshColumnText);
        p.Property(u"OnAllowUserAction", &C::OnAllowUserAction, &C::OnAllowUserAction);
    });
}

// The field's alignment wins while one is bound; the base column's answer serves otherwise.
TAlignment TQxMultiGridColumn::GetAlignment() {
    if (TField* field = Field()) return field->Alignment();
    return TQxMultiGridCustomColumn::GetAlignment();
}

bool TQxMultiGridColumn::IsValidChar(Char AChar) {
    if (!TQxMultiGridCustomColumn::IsValidChar(AChar)) return false;
    TField* field = Field();
    return !field || field->IsValidChar(AChar);
}

// ---- TQxMultiGridBooleanColumn

const TPublishedInfo* TQxMultiGridBooleanColumn::QxPublishedInfo() {
    using C = TQxMultiGridBooleanColumn;
    return QxPublish<C>([](TPublisher<C>& p) {
        p.Property(u"Caption", &C::FCaption, &C::SetCaption);
        PublishColumnPlacement(p, 50);
        p.Property(u"FieldName", &C::FieldName, &C::SetFieldName);
        p.Property(u"ReadOnly", &C::FReadOnly, &C::SetReadOnly).Default(false);
        p.Property(u"Visible", &C::Visible, &C::SetVisible).Default(true);
        PublishColumnEvents(p, true);
    });
}

TQxMultiGridBooleanColumn::TQxMultiGridBooleanColumn(TComponent* AOwner) : TQxMultiGridCustomColumn(AOwner) {
    FKind = ckLookup;
    FWidth = 50;
    FDropDownRows = 2;
    // The positions carry meaning: entry 0 is false and entry 1 is true in both GetText and
    // SetText, so the texts may change but their order may not.
    PickList()->Add(u"Nie");
    PickList()->Add(u"Áno");
}

String TQxMultiGridBooleanColumn::GetText() {
    if (!LinkHasField()) return String();
    TField* field = Field();
    if (!DataProtectionAccessible(LinkDataSet(), FFieldName, String())) return cQxMultiGridColumnsProtected;
    if (field->DataType() == ftBoolean) return PickList()->Strings(field->AsBoolean() ? 1 : 0);
    // Fields of another type take the base column's path with its OnGetTextEvent; a real boolean
    // field returned above without running it.
    return TQxMultiGridCustomColumn::GetText();
}

void TQxMultiGridBooleanColumn::SetText(const String& AValue) {
    String text = AValue;
    // the handler may free the column
    const TSurvival self(this);
    OnSetTextEvent(this, text);
    if (!self || !LinkHasField()) return;
    TField* field = Field();
    if (field->DataType() == ftBoolean) {
        if (!DataProtectionAccessible(FColumnLink.get())) return;
        // A text outside the list gives -1 and leaves the field as it was. "Áno" has index 1 and
        // stores true, "Nie" has index 0 and stores false.
        const Integer index = PickList()->IndexOf(text);
        if (index >= 0) field->SetAsBoolean(index == 1);
        return;
    }
    TFieldHelper::SetTextProtected(field, text);
}

// ---- TQxMultiGridDateColumn

const TPublishedInfo* TQxMultiGridDateColumn::QxPublishedInfo() {
    using C = TQxMultiGridDateColumn;
    return QxPublish<C>([](TPublisher<C>& p) {
        p.Property(u"Caption", &C::FCaption, &C::SetCaption);
        PublishColumnPlacement(p, 100);
        p.Property(u"FieldName", &C::FieldName, &C::SetFieldName);
        p.Property(u"ReadOnly", &C::FReadOnly, &C::SetReadOnly).Default(false);
        p.Property(u"Visible", &C::Visible, &C::SetVisible).Default(true);
        p.Property(u"Complete", &C::Complete, &C::SetComplete).Default(false);
        PublishColumnEvents(p, false);
        p.Property(u"ShowTime", &C::ShowTime, &C::SetShowTime).Default(false);
    });
}

TQxMultiGridDateColumn::TQxMultiGridDateColumn(TComponent* AOwner) : TQxMultiGridCustomColumn(AOwner) {
    FKind = ckUser;
    FButtonStyle = cbsEllipsis;
}

TQxMultiGridDateColumn::~TQxMultiGridDateColumn() {
    // Closed here: once this part is gone the grid reaches only the base column, whose popup is none.
    try {
        // Nothing may escape from a destructor, so a failure while closing is swallowed.
        TQxMultiGridDateColumn::CancelPopup();
    } catch (...) {
    }
    // The popup is unhooked rather than freed. Left in place, its close event and free
    // notification would reach a column that no longer exists.
    if (fPopup) {
        fPopup->OnCloseUp = nullptr;
        fPopup->RemoveFreeNotification(this);
    }
}

void TQxMultiGridDateColumn::Notification(TComponent* AComponent, TOperation AOperation) {
    TQxMultiGridCustomColumn::Notification(AComponent, AOperation);
    // If the popup is freed elsewhere, both the pointer and the visible flag are cleared, so
    // PopupWindow makes a new one at the next request.
    if (AOperation == opRemove && AComponent == fPopup) {
        fPopup = nullptr;
        fPopupVisible = false;
    }
}

String TQxMultiGridDateColumn::GetText() {
    // Checked here as well as in the base, whose mask text would otherwise be handed to the date
    // scanner below.
    if (LinkHasField() && !DataProtectionAccessible(LinkDataSet(), FFieldName, String())) return cQxMultiGridColumnsProtected;
    // the text's handler may free the column
    const TSurvival self(this);
    const String text = TQxMultiGridCustomColumn::GetText();
    if (!self) return text;
    TDateTime date = CFxDate::NullDate();
    String format;
    if (!text.empty()) {
        // With time shown the text is scanned as date and time, otherwise by the short date
        // format. Either way it is written out again in the default date format, which is what the
        // editor's mask expects.
        if (fShowTime) {
            date = TQxDateTimeScanner::ConvertDateTime(text, dtsoOrder);
            format = CFxDateTime::DefDateFormat() + u" hh:nn";
        } else {
            date = TQxDateTimeScanner::ConvertDateTimeFormat(text, fFS.ShortDateFormat, dtsoOrder);
            format = CFxDateTime::DefDateFormat();
        }
    }
    // An empty text leaves the null date from above, so a missing date and a stored null date both
    // appear as the blank mask.
    if (date == CFxDate::NullDate()) return cBlankMask;
    return CFxDateTime::FormatDateTime(format, date);
}

void TQxMultiGridDateColumn::SetText(const String& AValue) {
    String text = AValue;
    bool read = false;
    try {
        // An empty mask, an all-zero date and blanks alike become the null date's text, so the
        // parsers below handle "no date" like any other date.
        if (text == cBlankMask || text == u"00.00.0000" || IsEmptyDateText(text, fFS))
            text = DateText(CFxDate::NullDate());
        // an unreadable date was taken as no date once, and a date with its time (ShowTime) as unreadable
        TDateTime date = CFxDate::NullDate();
        if (CFxDateTime::TryStrToDateFmt(CFxDateTime::DefDateFormat(), text, date)) {
            text = DateText(date);
            read = true;
        } else if (CFxDateTime::TryStrToDateTime(text, date)) {
            // The whole part of a TDateTime is the day and the fraction the time, so without
            // ShowTime 45000.75 is cut to 45000. With ShowTime the text passes on as typed and
            // keeps its time.
            if (!fShowTime) text = DateText(std::floor(date));
            read = true;
        }
    } catch (const Exception&) {
        read = false;
    }
    if (!read) {
        ShowColumnMsg(Field(), u"Chybne zadaný dátum.", GridParentForm());
        throw EAbort(String());
    }
    // The base column runs OnSetTextEvent, so the handler gets the normalized date. It then parses
    // the text once more and stores it.
    TQxMultiGridCustomColumn::SetText(text);
}

String TQxMultiGridDateColumn::GetEditMask() {
    if (!LinkHasField()) return String();
    return CFxDateTime::DefDateMask(u' ');
}

// Created on first use, and null while the column has no grid. FreeNotification makes Notification
// clear the pointer when the popup dies.
TQCLPopupWindow* TQxMultiGridDateColumn::PopupWindow() {
    if (!fPopup && FGrid && FGrid->GridControl()) {
        fPopup = NewPopupCalendar(FGrid->GridControl());
        fPopup->FreeNotification(this);
        fPopup->OnCloseUp = TCloseUpEvent(this, &TQxMultiGridDateColumn::PopupCloseUp);
    }
    return fPopup;
}

void TQxMultiGridDateColumn::UserAction() {
    // OnUserActionEvent may free the column
    const TSurvival self(this);
    TQxMultiGridCustomColumn::UserAction();
    if (!self || !PopupWindow()) return;
    // The button works as a switch: pressed while the calendar is open, it accepts the chosen day
    // and closes.
    if (fPopupVisible) ClosePopup(true);
    else ShowPopup();
}

void TQxMultiGridDateColumn::ShowPopup() {
    if (ReadOnly() || fPopupVisible) return;
    TQCLPopupWindow* popup = PopupWindow();
    if (!popup) return;
    TQxInplaceEdit* editor = FGrid ? FGrid->InplaceEditor() : nullptr;
    TRect anchor;
    // The popup is placed against the editor's rectangle on the screen. Without an editor window
    // the anchor stays an empty rectangle.
    if (editor && editor->HandleAllocated()) {
        const TPoint tl = editor->ClientToScreen(TPoint(0, 0));
        anchor = TRect(tl.X, tl.Y, tl.X + editor->Width(), tl.Y + editor->Height());
    }
    const TPoint at = QCLRect::GetHappyPosition(anchor, popup->Width(), popup->Height(), false);
    String text = GetText();
    const TDateTime today = std::floor(Now());
    // An empty cell receives today's date as the calendar opens, and the text is read back so the
    // calendar starts from what the cell now shows.
    if (IsBlankText(text) || text == cBlankMask) {
        SetText(DateText(today));
        text = GetText();
    }
    // A text that does not fit the default date format falls back to today.
    const TDateTime date = CFxDateTime::StrToDateFmtDef(CFxDateTime::DefDateFormat(), text, today);
    if (CFxDateTime::ValidDate(date)) popup->SetValue(IPtr<IInterface>(static_cast<IQxPopupValue<TDate>*>(QxNew<TQxPopupValue<TDate>>(date))));
    popup->Show(at);
    fPopupVisible = true;
    if (editor) {
        editor->SetHideCaret();
        editor->SetDatePopupVisible(true);
    }
}

// Reads the chosen date, hides the popup and, when accepting, writes the date to the field and the
// editor. Returns at once if nothing is open, so repeated calls do no harm.
void TQxMultiGridDateColumn::ClosePopup(bool AAccept, bool ATakeFocus) {
    if (!fPopup || !fPopupVisible) return;
    TQxInplaceEdit* editor = FGrid ? FGrid->InplaceEditor() : nullptr;
    TDateTime date = 0;
    try {
        // A control that holds the mouse capture is told to give it up before the popup
        // disappears. The value is read before Hide, while the popup is still showing it.
        if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
        if (auto value = Supports<IQxPopupValue<TDate>>(fPopup->GetValue())) date = value->GetValue();
        fPopup->Hide();
    } catch (...) {
        // Both flags are reset on failure too; otherwise the next button press would try to close
        // a popup instead of opening one.
        fPopupVisible = false;
        if (editor) editor->SetDatePopupVisible(false);
        throw;
    }
    // Cleared before focus moves and the date is written, so a CancelPopup that arrives from one
    // of those handlers finds the popup already closed.
    fPopupVisible = false;
    if (editor) editor->SetDatePopupVisible(false);
    // the grid's OnEnter as the editor takes the focus, and the field's handlers as the date is written, may
    // free the grid with its editor and this column
    const TSurvival self(this), editorAlive(editor);
    // Failure to take the focus is ignored, so it does not keep the accepted date from being
    // written.
    if (editor && ATakeFocus) {
        try {
            if (editor->CanFocus()) {
                editor->SetFocus();
                if (editorAlive) editor->SetShowCaret();
            }
        } catch (const Exception&) {
        }
    }
    if (!self) return;
    if (AAccept) {
        ApplyDate(date);
        if (!self) return;
        // The editor's text is set after the field, since writing the field may free the grid
        // together with its editor.
        if (editor && editorAlive) {
            editor->SetText(CFxDateTime::FormatDateTime(CFxDateTime::DefDateFormat(), date));
            if (editorAlive) editor->SelectAll();
        }
        if (self && FGrid) FGrid->RepaintCurrentRow();
    }
}

void TQxMultiGridDateColumn::ApplyDate(TDateTime ADate) {
    // Writes nothing unless the link is already editing; it does not start an edit itself.
    if (!FColumnLink->Editing() || !Field()) return;
    TField* field = Field();
    if (!DataProtectionAccessible(FColumnLink.get())) return;
    if (CFxDateTime::ValidDate(ADate) && ADate != CFxDate::NullDate()) {
        TDateTime value = std::floor(ADate);
        // The calendar yields a day without a time, so a column showing times keeps the old one:
        // 45000.75 with day 45010 chosen becomes 45010.75. A null field has no time to keep and
        // gets midnight.
        if (fShowTime && !field->IsNull()) {
            const TDateTime old = field->AsDateTime();
            value += old - std::floor(old);
        }
        field->SetAsDateTime(value);
    } else {
        SetText(String());
        TDateTime empty = CFxDate::NullDate();
        CFxDateTime::TryStrToDateFmt(CFxDateTime::DefDateFormat(), String(), empty);
        field->SetAsDateTime(empty);
    }
}

void TQxMultiGridDateColumn::CancelPopup() {
    // Closes without accepting and without taking the focus, so it does not pull the focus back
    // from wherever the user went.
    if (fPopupVisible) ClosePopup(false, false);
}

void TQxMultiGridDateColumn::CancelMode(TControl* ASender) {
    bool inside = false;
    // Climbs from the sender through its parents; meeting the popup on the way means the event
    // came from inside it, and it stays open. A null sender counts as outside and closes it.
    for (TControl* c = ASender; c && fPopup && !inside; c = c->Parent()) inside = c == fPopup;
    if (!inside) CancelPopup();
}

void TQxMultiGridDateColumn::AfterSetInplaceEdit(TQxInplaceEdit* AEditor) {
    // the editor shows the field's text, whose handlers may free the column, or the grid with the editor
    const TSurvival self(this), editor(AEditor);
    TQxMultiGridCustomColumn::AfterSetInplaceEdit(AEditor);
    if (!AEditor || !self || !editor) return;
    AEditor->SetButtonImages(26, 24, 28, 28);
    AEditor->ResetColors(true);
}

// ---- TQxMultiGridNumericTimeColumn

const TPublishedInfo* TQxMultiGridNumericTimeColumn::QxPublishedInfo() {
    using C = TQxMultiGridNumericTimeColumn;
    return QxPublish<C>([](TPublisher<C>& p) {
        p.Property(u"EditMask", &C::EditMask, &C::SetEditMask);
        p.Property(u"Caption", &C::FCaption, &C::SetCaption);
        PublishColumnPlacement(p, 100);
        p.Property(u"FieldName", &C::FieldName, &C::SetFieldName);
        p.Property(u"ReadOnly", &C::FReadOnly, &C::SetReadOnly).Default(false);
        p.Property(u"Visible", &C::Visible, &C::SetVisible).Default(true);
        p.Property(u"Complete", &C::Complete, &C::SetComplete).Default(false);
        PublishColumnEvents(p, false);
    });
}

// With no mask set the default one applies. GetText uses this answer to choose between whole
// seconds and hundredths.
String TQxMultiGridNumericTimeColumn::GetEditMask() { return fMask.empty() ? String(cDefaultMask) : fMask; }

String TQxMultiGridNumericTimeColumn::GetText() {
    if (!LinkHasField()) return String();
    TField* field = Field();
    if (!DataProtectionAccessible(LinkDataSet(), FFieldName, String())) return cQxMultiGridColumnsProtected;
    const bool whole = Trim(GetEditMask()) == cWholeSecondsMask;
    const double value = field->AsFloat();
    String text;
    // A value that is zero to two decimals gets a fixed text, with or without hundredths to suit
    // the mask.
    if (QRLFloat::IsZero(value, 2)) text = whole ? u"00:00:00" : u"00:00:00,00";
    else text = CFxDateTime::FormatDurationInS(value, whole ? 0 : 2, true);
    if (!ReadOnly() && !fMask.empty()) {
        const size_t sep = fMask.find(u"\\:");
        const size_t colon = text.find(u':');
        // A mask with three or more characters before its escaped colon expects at least three
        // hour digits, so the text is padded to line up with it: "00:00:00" has its colon at index
        // 2, gets 3 - 2 = 1 zero and becomes "000:00:00". Hours that already have three digits
        // stay as they are, and read-only cells are not padded.
        if (sep != String::npos && sep > 2 && colon != String::npos && colon < 3)
            text = String(3 - colon, u'0') + text;
    }
    // No guard is needed, as only the local text is used after the handler.
    OnGetTextEvent(this, text);
    return text;
}

void TQxMultiGridNumericTimeColumn::SetText(const String& AValue) {
    String text = AValue;
    // Blanks are mask positions left unfilled and count as zeros, so " 1:3 :00" reads as
    // "01:30:00". The handler already receives the filled text.
    for (Char& c : text)
        if (c == u' ') c = u'0';
    // the handler may free the column
    const TSurvival self(this);
    OnSetTextEvent(this, text);
    if (!self || !LinkHasField()) return;
    double seconds = 0;
    // a minute or second out of range was stored as zero once: the user's duration silently lost
    if (!ParseDurationText(text, seconds)) RefuseValue(text);
    Field()->SetAsFloat(seconds);
}

// ---- TQxMultiGridLookupColumn

const TPublishedInfo* TQxMultiGridLookupColumn::QxPublishedInfo() {
    using C = TQxMultiGridLookupColumn;
    return QxPublish<C>([](TPublisher<C>& p) {
        p.Property(u"Caption", &C::FCaption, &C::SetCaption);
        PublishColumnPlacement(p, 100);
        p.Property(u"FieldName", &C::FieldName, &C::SetFieldName);
        p.Property(u"ReadOnly", &C::FReadOnly, &C::SetReadOnly).Default(false);
        p.Property(u"Visible", &C::Visible, &C::SetVisible).Default(true);
        p.Property(u"Values", &C::Values, &C::SetValues);
        p.Property(u"TextFromField", &C::TextFromField, &C::SetTextFromField).Default(false);
        PublishColumnEvents(p, true);
        p.Property(u"OnRefreshColumnText", &C::OnRefreshColumnText, &C::OnRefreshColumnText);
        p.Property(u"OnGetValues", &C::OnGetValues, &C::OnGetValues);
        p.Property(u"RefreshValuesInGetText", &C::RefreshValuesInGetText, &C::SetRefreshValuesInGetText)
            .Default(false);
    });
}

TQxMultiGridLookupColumn::TQxMultiGridLookupColumn(TComponent* AOwner) : TQxMultiGridCustomColumn(AOwner) {
    FKind = ckLookup;
}

TQxMultiGridLookupColumn::~TQxMultiGridLookupColumn() { FValues.reset(); }

// Entries have the form name=value: the name is what the cell and the drop-down show, the value is
// what the field stores. The list reports its changes to ValuesChanged.
TStrings* TQxMultiGridLookupColumn::Values() {
    if (!FValues) {
        auto list = std::make_unique<TStringList>();
        list->OnChange = TNotifyEvent(this, &TQxMultiGridLookupColumn::ValuesChanged);
        FValues = std::move(list);
    }
    return FValues.get();
}

void TQxMultiGridLookupColumn::SetValues(TStrings* AValue) {
    // Entries are copied; a null argument empties an existing list but does not create one.
    if (AValue) Values()->Assign(AValue);
    else if (FValues) FValues->Clear();
    RebuildPickList();
}

void TQxMultiGridLookupColumn::Loaded() {
    TQxMultiGridCustomColumn::Loaded();
    // Repeated after loading because an earlier call without a grid or dataset returned without
    // building anything.
    RebuildPickList();
}

// Copies the names of Values into the pick list. Does nothing unless the column has a grid and
// dataset and the active record is the grid's current row.
void TQxMultiGridLookupColumn::RebuildPickList() {
    if (!FGrid || !LinkDataSet() || !FGrid->ActiveRecordIsCurrentRow()) return;
    if (FValues && FValues->Count() > 0) {
        TStrings* pick = PickList();
        pick->Clear();
        for (Integer i = 0; i < FValues->Count(); ++i) pick->Add(FValues->Names(i));
        // The drop-down is as tall as the list up to 7 rows: 3 entries give 3, 12 give 7.
        FDropDownRows = std::min<Cardinal>(Cardinal(FValues->Count()), 7);
    } else {
        // Without values the pick list is removed, not just emptied, so CompleteText has nothing
        // to match against.
        FPickList.reset();
        FDropDownRows = 0;
    }
}

// Shows the name whose value equals the stored one. OnGetValues and OnGetTextEvent may alter
// Values for the record being drawn, so the list is copied first and put back at the end.
String TQxMultiGridLookupColumn::GetText() {
    std::unique_ptr<TStringList> saved;
    if (FValues) {
        saved = std::make_unique<TStringList>();
        saved->Assign(FValues.get());
    }
    // the handlers may free the column
    const TSurvival self(this);
    if (fRefreshValuesInGetText) OnGetValues(this);
    String text;
    if (self) OnGetTextEvent(this, text);
    if (!self) return text;
    // A text from the handler takes precedence; the field is consulted when the handler left it
    // empty.
    if (text.empty() && LinkHasField()) {
        TField* field = Field();
        const String stored = TFieldHelper::AsStringProtected(field);
        // a hidden value reads as hidden, not as the entry that happens to match (or miss) the mask
        if (!DataProtectionAccessible(LinkDataSet(), FFieldName, String())) {
            text = cQxMultiGridColumnsProtected;
        } else if (fTextFromField) {
            text = stored;
        } else if (FValues) {
            // The first matching value wins. With "Open=1" and "Closed=2", a stored "2" shows
            // "Closed"; a stored "3" matches nothing and the cell stays empty.
            for (Integer i = 0; i < FValues->Count(); ++i)
                if (FValues->ValueFromIndex(i) == stored) {
                    text = FValues->Names(i);
                    break;
                }
            TDataSet* ds = field->DataSet();
            // An integer field without a value shows the entry for "0", if there is one. The
            // record comparison leaves out rows beyond the dataset's records, which stay blank.
            if (text.empty() && stored.empty() && field->InheritsFrom(TIntegerField::StaticClassInfo()) && ds &&
                ds->ActiveRecord() < ds->RecordCount()) {
                for (Integer i = 0; i < FValues->Count(); ++i)
                    if (FValues->ValueFromIndex(i) == u"0") {
                        text = FValues->Names(i);
                        break;
                    }
            }
        }
    }
    // the handler's list is for this read only
    if (saved) {
        // The change handler is taken off while the list is restored, so that merely reading a
        // cell does not set off ValuesChanged.
        FValues->OnChange = nullptr;
        FValues->Assign(saved.get());
        FValues->OnChange =
            TNotifyEvent(this, &TQxMultiGridLookupColumn::ValuesChanged);
    } else if (FValues) {
        // There was no list when the read began, so one made by a handler meanwhile is emptied.
        FValues->Clear();
    }
    return text;
}

void TQxMultiGridLookupColumn::SetText(const String& AValue) {
    String text = AValue;
    // the handler may free the column
    const TSurvival self(this);
    OnSetTextEvent(this, text);
    if (!self || !LinkHasField()) return;
    // Turns the chosen name back into its value: with "Closed=2" the text "Closed" stores "2".
    TFieldHelper::SetTextProtected(Field(), Values()->Values(text));
}

// Asks the handler alone, not the field. The user types an entry's name while the field holds its
// value, so an integer field would refuse the letters of "Closed".
bool TQxMultiGridLookupColumn::IsValidChar(Char AChar) {
    bool ok = true;
    // the handler may free the column: a character that went with it is not taken
    const TSurvival self(this);
    IsValidCharEvent(this, AChar, ok);
    return self && ok;
}

void TQxMultiGridLookupColumn::AfterSetInplaceEdit(TQxInplaceEdit* AEditor) {
    // the editor shows the field's text, whose handlers may free the column, or the grid with the editor
    const TSurvival self(this), editor(AEditor);
    TQxMultiGridCustomColumn::AfterSetInplaceEdit(AEditor);
    if (!self) return;
    if (AEditor && editor) {
        AEditor->SetButtonImages(2, 0, 4, 4);
        AEditor->ResetColors(false);
    }
    // Gives the handler a chance to fill Values for the record about to be edited. It comes last
    // because it may free the column.
    OnGetValues(this);
}

// ---- unit routines

Integer TextWidthWithMargin(TControl* AGrid, const String& AText) {
    // The margin is the width of an "X" but at least 10 pixels: a text of 80 pixels gives 90 when
    // the "X" measures 7, and 94 when it measures 14.
    return ControlTextToPixels(AGrid, AText) + std::max(ControlTextToPixels(AGrid, u"X"), 10);
}

// Widths are stored without the screen's scaling, so a setting saved under one scaling fits
// another; ApplyColumnWidthsSetting scales them up again.
Integer UnscaleWidth(Integer AValue) {
    if (CFxDPIScaling::ScaleUI(GetTopAppContext())) return CFxDPIScaling::UnscaleByFont(AValue);
    return AValue;
}

// Builds a string such as "colName=120;colNote=80;" from component names and unscaled widths.
String GetColumnWidthsSetting(IQxMultiGridHost* AGrid) {
    String result;
    auto add = [&](TQxMultiGridCustomColumn* AColumn) {
        // An elastic column's width is whatever its line has left, so there is nothing worth
        // storing.
        if (!AColumn || AColumn->Elastic()) return;
        // A hidden column has width 0, so the width it will return to is stored instead.
        const Integer width = AColumn->Visible() ? AColumn->Width() : AColumn->SaveWidth();
        result += AColumn->Name() + u"=" + IntToStr(UnscaleWidth(width)) + u";";
    };
    for (Integer i = 0; i < AGrid->ColumnCount(); ++i) add(AGrid->Column(i));
    for (Integer i = 0; i < AGrid->HiddenColumnCount(); ++i) add(AGrid->HiddenColumn(i));
    return result;
}

void ApplyColumnWidthsSetting(IQxMultiGridHost* AGrid, const String& ASetting) {
    const bool scale = CFxDPIScaling::ScaleUI(GetTopAppContext());
    size_t pos = 0;
    while (pos < ASetting.size()) {
        size_t end = ASetting.find(u';', pos);
        // The last entry may lack its closing semicolon.
        if (end == String::npos) end = ASetting.size();
        const String token = ASetting.substr(pos, end - pos);
        pos = end + 1;
        const size_t eq = token.find(u'=');
        // Without an equals sign the whole token is the name and the value is empty. Tokens
        // without a name, as between two semicolons, are skipped.
        const String name = token.substr(0, eq);
        if (name.empty()) continue;
        const String value = eq == String::npos ? String() : token.substr(eq + 1);
        for (Integer i = 0; i < AGrid->ColumnCount(); ++i) {
            TQxMultiGridCustomColumn* column = AGrid->Column(i);
            // Names are compared without regard to case, and an entry whose column is not found is
            // passed over.
            if (!column || !SameText(column->Name(), name)) continue;
            Integer width = StrToInt(value);
            if (scale) width = CFxDPIScaling::ScaleByFont(width);
            // SetWidth keeps the number within its limits, so an extreme value in the setting
            // cannot upset the grid's sums.
            column->SetWidth(width);
            break;
        }
    }
}
