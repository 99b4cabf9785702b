/*
 * Implements the editor a data grid lays over its current cell, and the two popup lists the editor
 * can open. Move and UpdateLoc place it through InternalMove, which loads the cell with
 * UpdateContents: that picks the edit style from the column and sets mask, text, decimals and
 * length. Keys pass through WndProc, KeyDown and KeyPress, where the grid is asked along the way,
 * and changed text returns through Change and AfterTextChange to the grid as its pending text.
 * fBlock marks text the editor puts in itself, FListVisible an open list, and a non-null
 * fChangeTimer a type-ahead search still to run. Handlers called on the way can free the column,
 * the grid and this editor, so a TSurvival token taken beforehand tells whether members may still
 * be touched.
 */
#include "grids/uQxMultiGridEditor.h"

#include <algorithm>
#include <cmath>

#include "business/uBusObjFieldInfo.h"
#include "controls/uDataSetLinks.h"
#include "controls/iImageListACe.h"
#include "controls/uQCLImageList.h"
#include "controls/uNumEditFunc.h"
#include "controls/uQCLPopupWindow.h"
#include "composite/uQxRollComboEditPopup.h"
#include "datasets/RxMemDS.h"
#include "datasets/iDataSet.h"
#include "datasets/uObjectDataSet.h"
#include "frame/iTalmyrClientACe.h"
#include "grids/uQxMultiGridCodeList.h"
#include "persist/uParams.h"
#include "profiler/iProfiler.h"
#include "profiler/iProfilerACe.h"
#include "platform/vcl/ExtCtrls.h"
#include "system/iAppContext.h"
#include "grids/uQxMultiGridColumns.h"
#include "platform/db/DB.h"
#include "platform/db/DBLookupList.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/KeyPreview.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/MonthCal.h"
#include "platform/vcl/Windows.h"
#include "runtime/iDateTime.h"
#include "runtime/iFormatSettings.h"
#include "runtime/iQRLFloats.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "platform/rtl/FalseAlarms.h"
#include "platform/rtl/Survival.h"

namespace {

// Compared with key-down codes, not with characters. A letter key's code equals its capital, so
// 0x43 is the C key whether or not Shift is held.
constexpr Word cQxMultiGridEditorKeyA = 0x41, cQxMultiGridEditorKeyC = 0x43, cQxMultiGridEditorKeyF = 0x46, cKeyT = 0x54, cQxMultiGridEditorNumpad3 = 0x63;


// Exactly these of Shift, Ctrl and Alt are held.
bool ShiftIs(TShiftState AShift, std::initializer_list<TShiftStateItem> AItems) {
    // Builds the wanted bits from the list and compares them with only these three bits of AShift,
    // so a held mouse button doesn't matter. An empty list asks that none of the three is held,
    // and {ssShift} fails when Ctrl is down too.
    TShiftState want = 0;
    for (auto item : AItems) want |= TShiftState(1u << item);
    const TShiftState mask = TShiftState((1u << ssShift) | (1u << ssCtrl) | (1u << ssAlt));
    return (AShift & mask) == want;
}


String DateTextInQxMultiGridEditor(TDateTime ADate) { return CFxDateTime::FormatDateTime(CFxDateTime::DefDateFormat(), ADate); }

} // namespace

// ---- unit routines

void KillMessage(HWND AWnd, Cardinal AMsg) {
    // Used to take back the WM_CHAR already queued for a key that was handled at key-down.
    // PeekMessage hands out WM_QUIT whatever the filter says, and PM_REMOVE takes it off the
    // queue, so it is posted again; otherwise the application's message loop would never see it.
    MSG msg{};
    if (PeekMessage(msg, AWnd, AMsg, AMsg, PM_REMOVE) && msg.message == WM_QUIT)
        PostQuitMessage(Integer(msg.wParam));
}

TShiftState CurrentShiftState() { return KeyboardShiftState(); }

// Looks at the primary language only, so its regional variants count too. WM_KILLFOCUS restores
// the input method only where this is true.
bool IsFarEastLocale() {
    const Word language = SysLocalePrimaryLanguage();
    return language == 0x04 || language == 0x11 || language == LANG_KOREAN;
}

// ---- TQxPopupListbox

TQxPopupListbox::TQxPopupListbox(TComponent* AOwner)
    : TCustomListBox(AOwner), fEditor(dynamic_cast<TWinControl*>(AOwner)) {}

TQxPopupListbox::~TQxPopupListbox() {
    // Destroying the window here, not in a base destructor, lets messages sent during destruction
    // still reach this class's overrides.
    if (HandleAllocated()) DestroyHandle();
}

void TQxPopupListbox::CreateParams(TCreateParams& Params) {
    TCustomListBox::CreateParams(Params);
    // A popup window isn't clipped to the grid or the form as a child would be. The tool window
    // style keeps it off the taskbar. It is created without a parent and gets its owner in
    // CreateWnd.
    Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
    Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    Params.WndParent = 0;
}

void TQxPopupListbox::CreateWnd() {
    TCustomListBox::CreateWnd();
    // On a top-level window this sets the owner, not a parent, so the list stays above the
    // editor's window and is destroyed along with it. While the editor has no window the list
    // stays unowned.
    if (HandleAllocated() && fEditor && fEditor->HandleAllocated())
        SetWindowLong(Handle(), GWL_HWNDPARENT, NativeInt(fEditor->Handle()));
}

// The lookup list, a top-level window owned by the editor's as the pick list.
class TQxPopupDataList : public TDBLookupListBox {
public:
    // An owner that isn't a window control leaves fEditor null, and the list then gets no owner
    // window.
    explicit TQxPopupDataList(TComponent* AOwner)
        : TDBLookupListBox(AOwner), fEditor(dynamic_cast<TWinControl*>(AOwner)) {}
    ~TQxPopupDataList() override {
        if (HandleAllocated()) DestroyHandle();
    }

protected:
    void CreateParams(TCreateParams& Params) override {
        TDBLookupListBox::CreateParams(Params);
        // The same window kind as the pick list, so DropDown and CloseUp can place, show and hide
        // either one with the same calls in screen coordinates.
        Params.Style = (Params.Style & ~WS_CHILD) | WS_POPUP | WS_BORDER;
        Params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
        Params.WndParent = 0;
    }
    void CreateWnd() override {
        TDBLookupListBox::CreateWnd();
        if (HandleAllocated() && fEditor && fEditor->HandleAllocated())
            SetWindowLong(Handle(), GWL_HWNDPARENT, NativeInt(fEditor->Handle()));
    }

private:
    // Not owned: it is the component's owner, which deletes this list in its own destructor.
    TWinControl* fEditor;
};

// Incremental search: characters typed in quick succession build up FSearchText, and the item
// starting with it is selected. "a" and then "b" within two seconds looks for "ab"; after a longer
// pause "b" starts a new search. Backspace and Escape forget the text.
void TQxPopupListbox::KeyPress(Char& Key) {
    if (Key == VK_BACK || Key == VK_ESCAPE) {
        FSearchText.clear();
    } else if (Key >= u' ') {
        const Integer now = Integer(GetMessageClock());
        // Subtracting as unsigned keeps the elapsed time right when the millisecond clock wraps
        // past its largest value.
        if (Cardinal(now) - Cardinal(FSearchTickCount) > 2000) FSearchText.clear();
        FSearchTickCount = now;
        // Beyond 32 characters the text stops growing, yet the key still renews the time and
        // repeats the search.
        if (FSearchText.size() < 32) FSearchText += Key;
        // An index of -1 makes the list box search from its top, by prefix and without regard to
        // case.
        Perform(LB_SELECTSTRING, WPARAM(-1), LPARAM(FSearchText.c_str()));
        // Zeroed so that the list box doesn't run its own single-character search on the same key
        // and move the selection again.
        Key = 0;
    }
    TCustomListBox::KeyPress(Key);
}

void TQxPopupListbox::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    TCustomListBox::MouseUp(Button, Shift, X, Y);
}

// ---- TQxInplaceEdit

TQxInplaceEdit::TQxInplaceEdit(TComponent* AOwner)
    : TQCLCustButtonedEdit(AOwner), FLookupSource(std::make_unique<TDataSource>()), fFS(QRLFormatSettings::New()) {
    SetTabStop(false);
    SetBorderStyle(bsNone);
    SetShowFrameOnFocus(false);
    if (IPtr<IQxImageListACe> service = SupportsImageListACe()) SetImages(service->GetImageList(u"ComponentImages"));
    SetButtonImages(2, 0, 4, 4);
    Button()->SetVisible(false);
}

TQxInplaceEdit::~TQxInplaceEdit() {
    // The timer goes first because its event points at this editor.
    delete fChangeTimer;
    fChangeTimer = nullptr;
    // FLookupSource is a member and outlives this body, but the list is detached from it before
    // either is destroyed.
    if (FDataList) FDataList->SetListSource(nullptr);
    // the lists' windows are owned by ours: they go first
    delete FPickList;
    delete FDataList;
}

void TQxInplaceEdit::CreateParams(TCreateParams& Params) {
    TQCLCustButtonedEdit::CreateParams(Params);
    // EM_SETRECTNP, which BoundsChanged uses to centre the text and spare the button, works only
    // on a multiline edit. WS_CLIPCHILDREN keeps the edit from painting over its child windows.
    Params.Style |= ES_MULTILINE | WS_CLIPCHILDREN;
}

// Remembers the input method and keyboard layout in force before the editor changes them. Called
// when the window is created and when focus comes from another window; WM_KILLFOCUS puts these
// values back.
void TQxInplaceEdit::SaveIme() {
    FOriginalImeName = FImeName;
    FOriginalImeMode = FImeMode;
    FOriginalKbLayout = GetKeyboardLayout(0);
}

void TQxInplaceEdit::CreateWnd() {
    TQCLCustButtonedEdit::CreateWnd();
    SaveIme();
}

// Null without a grid or a selected column; callers have to check.
TQxMultiGridCustomColumn* TQxInplaceEdit::SelectedColumn() const {
    return FGrid ? FGrid->SelectedColumn() : nullptr;
}

void TQxInplaceEdit::SetButtonImages(Integer ANormal, Integer ADisabled, Integer AHot, Integer APressed) {
    Button()->SetImageIndex(ANormal);
    Button()->SetDisabledImageIndex(ADisabled);
    Button()->SetHotImageIndex(AHot);
    Button()->SetPressedImageIndex(APressed);
}

void TQxInplaceEdit::SetButtonVisible(bool AValue) { Button()->SetVisible(AValue); }

void TQxInplaceEdit::SetDataFieldName(const String& AName) {
    // the field's text is shown at once: the column's handlers may free the grid with this editor
    const TSurvival self(this);
    // The source is switched before the field name, so the name is looked up in the grid's present
    // dataset. An unchanged source is left alone, which avoids a needless reload.
    if (DataSource() != (FGrid ? FGrid->GridDataSource() : nullptr))
        SetDataSource(FGrid ? FGrid->GridDataSource() : nullptr);
    if (self) SetDataField(AName);
}

void TQxInplaceEdit::ResetColors(bool AUseTransparent) {
    if (AUseTransparent) {
        fEditButtonNormalColor = TColor(0xFF00FF);
        fEditButtonDisabledColor = TColor(0xFF00FF);
        fEditButtonHotColor = TColor(0xFF00FF);
    } else {
        SetDefaultButtonColors();
    }
}

// Each list is created the first time a column needs it and then kept until the destructor.
// FActiveList only points at the list for the current style and is null for the styles without
// one.
void TQxInplaceEdit::SetEditStyle(TQxEditStyle AStyle) {
    if (AStyle != FEditStyle) {
        FEditStyle = AStyle;
        switch (AStyle) {
        case esPickList:
            if (!FPickList) {
                FPickList = new TQxPopupListbox(this);
                FPickList->SetVisible(false);
                FPickList->OnMouseUp = TMouseEvent(this, &TQxInplaceEdit::ListMouseUp);
                FPickList->SetIntegralHeight(true);
                FPickList->SetItemHeight(11);
            }
            FActiveList = FPickList;
            break;
        case esDataList:
            if (!FDataList) {
                FDataList = new TQxPopupDataList(this);
                FDataList->SetVisible(false);
                FDataList->OnMouseUp = TMouseEvent(this, &TQxInplaceEdit::ListMouseUp);
            }
            FActiveList = FDataList;
            break;
        default:
            FActiveList = nullptr;
            break;
        }
        Button()->SetVisible(AStyle != esSimple);
    }
    // Refreshed even when the style stays the same, since two neighbouring columns of one style
    // can differ in being read-only.
    TQxMultiGridCustomColumn* column = SelectedColumn();
    SetReadOnly(column && column->ReadOnly());
}

// Loads the selected column into the editor. The result tells what survived the handlers: after
// EditorFreed no member may be touched, after ColumnFreed the editor lives but the load was left
// unfinished, and Loaded also covers the emptied editor without a column.
TEditorLoad TQxInplaceEdit::UpdateContents() {
    TQxMultiGridCustomColumn* column = SelectedColumn();
    TQxEditStyle style = esSimple;
    if (column) {
        switch (column->ButtonStyle()) {
        case cbsEllipsis: style = esEllipsis; break;
        case cbsNone: style = esSimple; break;
        // An explicit button style wins; only cbsAuto derives it from the kind of column. A text
        // column gets a lookup list only when its field is a lookup field whose choice can be
        // stored.
        case cbsAuto:
            switch (column->Kind()) {
            case ckLookup:
            case ckCombo: style = esPickList; break;
            case ckUser: style = esEllipsis; break;
            case ckText: {
                TField* field = column->Field();
                TDataSet* ds = field ? field->DataSet() : nullptr;
                // What the user picks goes into the key field, not into the lookup field, so it is
                // the key that has to exist and be modifiable.
                TField* key = ds && field->FieldKind() == fkLookup ? ds->FindField(field->KeyFields()) : nullptr;
                TDataSource* src = FGrid ? FGrid->GridDataSource() : nullptr;
                // Every condition for writing is checked up front, so a read-only grid, column or
                // dataset shows a plain editor with no list button.
                if (key && key->CanModify() && !column->ReadOnly() && FGrid && !FGrid->GridReadOnly() && src &&
                    src->DataSet() && src->DataSet()->Active() && src->DataSet()->CanModify())
                    style = esDataList;
                break;
            }
            }
            break;
        }
    }
    SetEditStyle(style);
    if (!column) {
        SetEditMask(String());
        // Blocked so that Change takes the emptied text for a load: it isn't handed to the grid as
        // pending and starts no completion.
        fBlock = true;
        SetText(String());
        fBlock = false;
        SetMaxLength(0);
        return TEditorLoad::Loaded;
    }
    SetEditMask(column->GetEditMask());
    // the column's and the grid's handlers may free the column, or the grid with this editor
    const TSurvival self(this), alive(column);
    const String text = EditTextOf(column);
    if (!self) return TEditorLoad::EditorFreed;
    if (!alive || !FGrid) return TEditorLoad::ColumnFreed;
    // text handed to the grid but not yet written stays the grid's
    if (!FGrid->EditTextModified()) FGrid->SetGridEditText(text);
    // the loaded text's change handler may free the column, or the grid with this editor
    if (!InitValue(text)) return TEditorLoad::EditorFreed;
    if (!alive || !FGrid) return TEditorLoad::ColumnFreed;
    // Recorded only once the text is in. InternalMove compares them later to decide whether typed
    // text may stay; the survival token is needed beside the pointer because a new column could be
    // created at the address of a freed one.
    fLoadedColumn = column;
    fLoadedAlive = TSurvival(column);
    // Zero switches off the check in IsValidChar, and it stays zero for anything but float fields
    // outside numeric time columns.
    fDecimalPlaces = 0;
    TField* field = column->Field();
    if (field && field->InheritsFrom(TFloatField::StaticClassInfo()) &&
        !column->InheritsFrom(TQxMultiGridNumericTimeColumn::StaticClassInfo())) {
        // Clamped to fit a Byte: a precision of -1 becomes 0 and 300 becomes 255 instead of
        // wrapping.
        Byte places = Byte(std::clamp(static_cast<TFloatField*>(field)->Precision(), 0, 255));
        // Sources are asked in order: the grid's handler, then the business object or the memory
        // dataset's event, and failing these the field's own precision stays. A separate variable
        // is passed, so column keeps its value whatever the call does to it.
        TQxMultiGridCustomColumn* asked = column;
        if (FGrid->GetCellDecimalPlaces(this, asked, places)) {
            if (!self) return TEditorLoad::EditorFreed;
            if (!alive || !FGrid) return TEditorLoad::ColumnFreed;
        } else if (auto* objects = dynamic_cast<TQxCustomObjectDataSet*>(field->DataSet())) {
            // the business object's own field information knows the decimals, not the dataset's field
            if (IPtr<IQxFieldInfo> info = CFxBOExt::FindFieldInfo(objects->CurrentObject(), field->FieldName()))
                places = Byte(std::clamp(info->GetPrecision(), 0, 255));
        } else if (auto* mem = dynamic_cast<TRxMemoryData*>(field->DataSet()); mem && mem->OnGetFieldPrecision) {
            // The event gets its own copy to write to, and the copy counts only when the event
            // sets taken; otherwise the field's precision remains.
            Byte precision = places;
            bool taken = false;
            mem->OnGetFieldPrecision(this, field, precision, taken);
            if (taken) places = precision;
        }
        fDecimalPlaces = places;
    }
    SetMaxLength(column->GetEditLimit());
    return TEditorLoad::Loaded;
}

void TQxInplaceEdit::ShowFieldValue() {
    TQxMultiGridCustomColumn* column = SelectedColumn();
    // Without a column or grid the data-aware base shows the field; otherwise the text comes from
    // the column by way of the grid, the same text UpdateContents loads.
    if (!column || !FGrid) {
        TQCLCustButtonedEdit::ShowFieldValue();
        return;
    }
    // the column's text handlers may free the grid with this editor
    const TSurvival self(this);
    const String text = EditTextOf(column);
    if (self) static_cast<void>(InitValue(text));
}

String TQxInplaceEdit::EditTextOf(TQxMultiGridCustomColumn* AColumn) {
    // a cell whose text fails is painted as an error by the grid; the editor over it starts empty
    try {
        return FGrid->GetEditText(AColumn);
    } catch (const Exception&) {
        return String();
    }
}

void TQxInplaceEdit::UpdateFieldText() {
    // The text goes through the column, not straight into the field; with no selected column
    // nothing is written.
    if (TQxMultiGridCustomColumn* column = SelectedColumn()) column->SetTextValue(Text());
}

// Puts a loaded text into the edit without it counting as typing. Returns false when the editor
// was freed on the way, after which the caller must not touch a member.
bool TQxInplaceEdit::InitValue(const String& AValue) {
    // a loaded value is nobody's change: Escape goes to the grid again, as after a native window's new text
    SetModified(false);
    // reloading the same value keeps the caret and the selection
    if (AValue == Text()) return true;
    // the column's change handler may free the grid with this editor
    const TSurvival self(this);
    fBlock = true;
    try {
        SetText(AValue);
    } catch (...) {
        // Left set after an exception, the flag would make Change treat all later typing as loaded
        // text and never pass it to the grid.
        if (self) fBlock = false;
        throw;
    }
    if (!self) return false;
    fBlock = false;
    return true;
}

// A start beyond the text is cut to its end, so the caret lands behind the last character with
// nothing selected.
void TQxInplaceEdit::Deselect() { Perform(EM_SETSEL, 0x7FFFFFFF, LPARAM(-1)); }

void TQxInplaceEdit::Invalidate() { TQCLCustButtonedEdit::Invalidate(); }

void TQxInplaceEdit::SetShowCaret() {
    if (!HandleAllocated()) return;
    // Two pixels wide for a bold font, one otherwise, and as high as the control. Creating a caret
    // replaces the previous one, hidden at first, which is why ShowCaret follows.
    CreateCaret(Handle(), Font()->Style().Contains(fsBold) ? 2 : 1, Height());
    ShowCaret(Handle());
}

void TQxInplaceEdit::SetHideCaret() {
    if (HandleAllocated()) HideCaret(Handle());
}

bool TQxInplaceEdit::EditorVisible() const { return HandleAllocated() && Visible(); }

bool TQxInplaceEdit::PosEqual(const TRect& ARect) { return BoundsRect() == ARect; }

void TQxInplaceEdit::SetFocus() {
    if (!EditorVisible()) return;
    // the grid's OnEnter, as the focus comes, may free the grid with this editor
    const TSurvival self(this);
    TQCLCustButtonedEdit::SetFocus();
    if (self && FGrid) FGrid->RepaintGrid();
}

// Returns false when the editor was freed while the focus moved; the caller must then stop. Having
// no window counts as hidden already.
bool TQxInplaceEdit::Hide() {
    if (!HandleAllocated()) return true;
    Invalidate();
    // The focus goes to the grid before the window hides: hiding a focused control hands the focus to the form,
    // and the grid would take it back as coming from outside (an exit and an enter). Its handlers (the text
    // written back, the exit) may free the grid with this editor.
    const TSurvival self(this);
    if (Focused() && FGrid && FGrid->GridControl() && FGrid->GridControl()->CanFocus()) FGrid->GridControl()->SetFocus();
    if (!self) return false;
    // Neither SWP_NOMOVE nor SWP_NOSIZE is given, so the hidden window also shrinks to nothing at
    // the origin. InternalMove sets the bounds anew when the editor comes back.
    SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOZORDER);
    SetVisible(false);
    return true;
}

// Shared by Move and UpdateLoc. An empty rectangle hides the editor; any other one loads the cell,
// places the editor, lays out its text and takes over the focus if the grid has it.
void TQxInplaceEdit::InternalMove(const TRect& ALoc, bool ARedraw) {
    // FLastText gets a character that KeyPress never lets into the text, so the first change in
    // the newly placed cell always differs from it and AfterTextChange may complete it.
    KB_RESTRICT_FALSE_ALARM_BEGIN
    FLastText = u"\x01";
    KB_RESTRICT_FALSE_ALARM_END
    if (ALoc.IsEmpty()) {
        (void)Hide();  // nothing follows
        return;
    }
    // Taken before the editor is made visible, because a hidden one must be repainted even when
    // the caller asked for no redraw.
    const bool wasHidden = !EditorVisible();
    // placed again over the column it edits (the grid sized or placed anew), it keeps the text the user typed
    const bool typed = Modified() && fLoadedAlive && SelectedColumn() == fLoadedColumn;
    // the column's and the grid's handlers may free the grid with this editor
    if (!typed && UpdateContents() == TEditorLoad::EditorFreed) return;
    // A column freed during the load doesn't stop the placing; only the loss of the editor itself
    // does.
    SetBoundsRect(ALoc);
    SetVisible(true);
    if (ARedraw || wasHidden) Invalidate();
    // Comes after the new bounds, as the text rectangle is worked out from the client size.
    BoundsChanged();
    // The focus is passed on only when the grid itself holds it, so placing the editor doesn't
    // take it from another control on the form.
    if (FGrid && FGrid->GridControl() && FGrid->GridControl()->Focused() && CanFocus()) SetFocus();
}

void TQxInplaceEdit::Move(const TRect& ALoc) {
    // The pending search and the open list belong to the cell being left. Both are dropped without
    // accepting before the new cell loads, so no late timer tick or choice is applied to it.
    StopWhisperer();
    CloseUp(false);
    if (RollColumn()) ResetWhisperer();
    const TSurvival self(this);
    InternalMove(ALoc, true);
    // InternalMove may have focused the editor, which sets this flag. It is cleared so that a
    // later mouse release doesn't select the whole text for a focus that came from the placing.
    if (self) fIsFocusing = false;
}

// For a cell that only shifted or was resized: unlike Move it leaves an open list and a pending
// search alone.
void TQxInplaceEdit::UpdateLoc(const TRect& ALoc) { InternalMove(ALoc, false); }

// Centres one line of text vertically and ends it before the button. With a client area of 100 by
// 21, a text height of 13 and a visible button 17 wide, the rectangle is 2, 4, 82, 17; without the
// button its right edge is 98. In an editor narrower than its button the right edge is held at 2,
// so it never falls left of the left edge.
void TQxInplaceEdit::BoundsChanged() {
    if (!HandleAllocated()) return;
    const Integer buttonRoom = Button()->Visible() ? Button()->Width() + 1 : 2;
    const Integer textHeight = GetTextHeight();
    const Integer top = std::max(0, (ClientHeight() - textHeight) / 2);
    TRect r(2, top, std::max(2, ClientWidth() - buttonRoom), top + textHeight);
    SendMessage(Handle(), EM_SETRECTNP, 0, LPARAM(&r));
    SendMessage(Handle(), EM_SCROLLCARET, 0, 0);
}

bool TQxInplaceEdit::EditCanModify() { return FGrid && FGrid->CanEditModify(); }

// The pick and lookup lists are tracked by FListVisible, a code-list column's suggestions by their
// popup. The date column's calendar isn't counted here; fDatePopupVisible tells about that.
bool TQxInplaceEdit::IsDroppedDown() {
    if (FEditStyle == esPickList || FEditStyle == esDataList) return FListVisible;
    if (RollColumn()) return GetPopup() && GetPopup()->Visible();
    return false;
}

void TQxInplaceEdit::DropDown(bool ADisableEdit) {
    // Only the two list styles go on below. A code-list column opens its suggestions through the
    // base class, and every other column runs the grid's button action.
    if (FEditStyle != esPickList && FEditStyle != esDataList) {
        if (FEditStyle == esEllipsis && RollColumn()) TQCLCustButtonedEdit::DropDown(ADisableEdit);
        else if (FGrid) FGrid->EditButtonClick();
        return;
    }
    if (FListVisible || !FActiveList) return;
    TQxMultiGridCustomColumn* column = SelectedColumn();
    if (!column || !FGrid) return;
    // What is typed so far becomes the grid's pending text before the list is filled.
    FGrid->SetEditText(column, Text());
    FActiveList->SetWidth(Width());
    if (FEditStyle == esDataList) {
        TField* field = column->Field();
        FDataList->SetRowCount(Integer(column->DropDownRows()));
        // The dataset comes first because the key and list fields are looked up in it, and the key
        // value last because it selects the row in the filled list.
        FLookupSource->SetDataSet(field ? field->LookupDataSet() : nullptr);
        FDataList->SetListSource(FLookupSource.get());
        FDataList->SetKeyField(field ? field->LookupKeyFields() : String());
        FDataList->SetListField(field ? field->LookupResultField() : String());
        TField* key = field && field->DataSet() ? field->DataSet()->FindField(field->KeyFields()) : nullptr;
        FDataList->SetKeyValue(key ? key->Value() : Variant());
    } else {
        FPickList->SetColor(Color());
        FPickList->Font()->Assign(Font());
        FPickList->Items()->Assign(column->PickList());
        const Integer count = FPickList->Items()->Count();
        // Three items with eight allowed rows and an item height of 11 give a height of 3 * 11 + 4
        // = 37; twenty items stop at eight rows, giving 92.
        const Integer rows = std::min<Integer>(count, Integer(column->DropDownRows()));
        FPickList->SetHeight(rows * FPickList->ItemHeight() + 4);
        TField* field = column->Field();
        // A null field selects nothing, even if the list contains an empty item. A text that isn't
        // in the list gives -1 as well.
        FPickList->SetItemIndex(field && field->IsNull() ? -1 : FPickList->Items()->IndexOf(column->Text()));
        Integer widest = 0;
        {
            // Item widths are measured on the screen's device context with the list's font. The
            // canvas lets go of the context before it is released, so it never holds a dead
            // handle.
            TCanvas measure;
            const HDC dc = GetDC(0);
            measure.SetHandle(dc);
            measure.Font()->Assign(FPickList->Font());
            for (Integer i = 0; i < count; ++i)
                widest = std::max(widest, measure.TextWidth(FPickList->Items()->Strings(i)) + 8);
            measure.SetHandle(nullptr);
            ReleaseDC(0, dc);
        }
        // The list only grows: short items leave it as wide as the editor.
        if (widest > FPickList->ClientWidth()) FPickList->SetClientSize(widest, FPickList->ClientHeight());
    }
    FActiveList->HandleNeeded();
    // Opens below the editor, or above it when the bottom would pass the primary screen's height.
    // With the editor from 980 to 1000, a list 150 high and a screen of 1080, 1150 is too low, so
    // the list starts at 980 - 150 = 830.
    TPoint at = ClientToScreen(TPoint(0, Height()));
    const Integer screenHeight = GetSystemMetrics(SM_CYSCREEN);
    if (at.Y + FActiveList->Height() > screenHeight) at.Y = ClientToScreen(TPoint(0, 0)).Y - FActiveList->Height();
    // Shown without activation: the focus stays in the editor, which forwards the keys from
    // WndProc. SetBounds then brings the control's own position in line with the window's.
    SetWindowPos(FActiveList->Handle(), HWND_TOP, at.X, at.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    FActiveList->SetBounds(at.X, at.Y, FActiveList->Width(), FActiveList->Height());
    FActiveList->SetVisible(true);
    FListVisible = true;
    Invalidate();
    if (CanFocus() && Focused()) TQCLCustButtonedEdit::SetFocus();
    (void)ADisableEdit;
}

// Closes whatever is open and, when AAccept is set, writes the choice into the record. Code-list
// columns are dealt with first and return; the rest handles the pick list and the lookup list.
void TQxInplaceEdit::CloseUp(bool AAccept) {
    if (TQxMultiGridCustomRollColumn* roll = RollColumn(); roll && FEditStyle == esEllipsis) {
        const bool dropped = IsDroppedDown();
        // With no search pending the suggestions shown match the text, so the base class can close
        // the popup and take the selected one.
        if (dropped && !fChangeTimer) {
            TQCLCustButtonedEdit::CloseUp(AAccept);
            return;
        }
        // A pending search means the visible suggestions are older than the text. They are hidden,
        // and the code list is searched directly with the present text.
        StopWhisperer();
        if (dropped) GetPopup()->Hide();
        // Only text the user changed is resolved, and only when accepting in an editable cell. The
        // first match is taken; with no match nothing is written here.
        if (FGrid && FGrid->EditTextModified() && AAccept && EditCanModify())
            if (IPtr<IQxRoll> r = roll->Roll())
                if (IPtr<IQxWhispererItems> items = r->GetWhispererItems(Text(), true, Supports<IQxBusinessObject>(CurrentDataObject()))) {
                    items->First();
                    if (!items->Eof()) ApplyWhispererItem(items->GetItem());
                }
        return;
    }
    if (!FListVisible) return;
    // A list still tracking the mouse holds the capture and has to give it up before its window is
    // hidden.
    if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
    Variant value;
    bool hasValue = false;
    // The choice is read before the lists are hidden and detached, as the lookup list's key would
    // not outlast the loss of its source.
    if (FActiveList == FDataList && FDataList) {
        value = FDataList->KeyValue();
        hasValue = true;
    } else if (FPickList && FPickList->ItemIndex() >= 0) {
        value = Variant(FPickList->Items()->Strings(FPickList->ItemIndex()));
        hasValue = true;
    }
    for (TWinControl* list : {static_cast<TWinControl*>(FPickList), static_cast<TWinControl*>(FDataList)})
        if (list) {
            if (list->HandleAllocated())
                SetWindowPos(list->Handle(), 0, 0, 0, 0, 0,
                             SWP_HIDEWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
            list->SetVisible(false);
        }
    // Cleared before anything is written, so a handler that comes back into CloseUp finds the list
    // closed and returns at once.
    FListVisible = false;
    if (FDataList) FDataList->SetListSource(nullptr);
    FLookupSource->SetDataSet(nullptr);
    Invalidate();
    if (!AAccept || !hasValue || !FGrid) return;
    TQxMultiGridCustomColumn* column = SelectedColumn();
    if (!column) return;
    TField* field = column->Field();
    TDataSet* ds = field ? field->DataSet() : nullptr;
    // the record's and the column's handlers (the edit begun, the text completed) may free the grid with this
    // editor
    const TSurvival self(this);
    if (FActiveList == FDataList) {
        TField* key = ds ? ds->FindField(field->KeyFields()) : nullptr;
        if (!key || !key->CanModify()) return;
        // The record must be in edit state before the key field is assigned.
        ds->Edit();
        if (!self) return;
        // the chosen key belongs to the key field: written into the lookup field it would be lost
        key->SetValue(value);
        if (!self) return;
        // The lookup text follows from the key just written, so it is read again instead of being
        // taken from the list.
        const String text = FGrid->GetEditText(column);
        if (!self) return;
        if (!InitValue(text)) return;
        FGrid->SetGridEditText(text);
        // The value already sits in the record through the key. With the flag cleared the grid
        // won't try to write the displayed text into the lookup field.
        FGrid->ClearEditTextModified();
        // The whole row is repainted, since other cells can depend on the same key.
        FGrid->RepaintCurrentRow();
        return;
    } else {
        if (!EditCanModify()) return;
        if (ds) ds->Edit();
        if (!self) return;
        // Set without fBlock, so a picked item runs through Change just as typed text does.
        SetText(VarToStr(value));
        if (!self) return;
    }
    // Handed over as pending and then written at once: a choice from the list doesn't wait for the
    // user to leave the cell.
    FGrid->SetEditText(column, Text());
    FGrid->UpdateData();
}

void TQxInplaceEdit::ListMouseUp(TObject*, TMouseButton, TShiftState, Integer X, Integer Y) {
    // any button's release over the list takes the item under it
    if (!FActiveList) return;
    // X and Y are relative to the list, so a release outside its bounds, for instance after
    // dragging off it, closes the list without taking anything.
    CloseUp(X >= 0 && Y >= 0 && X < FActiveList->Width() && Y < FActiveList->Height());
}

void TQxInplaceEdit::DoButtonClick() {
    if (FEditStyle == esEllipsis && RollColumn()) {
        // the suggestion taken may free the grid with this editor
        const TSurvival self(this);
        CloseUp(true);
        if (self && FGrid) FGrid->EditButtonClick();
        return;
    }
    if (FEditStyle == esPickList || FEditStyle == esDataList) {
        // The button works as a toggle, and closing the list this way discards the selection.
        if (FListVisible) CloseUp(false);
        else DropDown();
        return;
    }
    if (FGrid) FGrid->EditButtonClick();
}

// Returns true, with Key zeroed, when the key was used up here. Enter accepts and Escape cancels
// an open list; Alt with End, Up or Down opens one, or closes it and accepts.
bool TQxInplaceEdit::DoDropDownKeys(Word& Key, TShiftState Shift) {
    if ((Key == VK_RETURN || Key == VK_ESCAPE) && IsDroppedDown() && !InShiftState(Shift, ssAlt)) {
        CloseUp(Key == VK_RETURN);
        Key = 0;
        return true;
    }
    if ((Key == VK_END || Key == VK_UP || Key == VK_DOWN) && ShiftIs(Shift, {ssAlt})) {
        if (FEditStyle == esPickList || FEditStyle == esDataList) {
            if (IsDroppedDown()) CloseUp(true);
            else DropDown();
        } else {
            // an open suggestion list is settled before the button's action, which may free the grid with this
            // editor
            const TSurvival self(this);
            if (RollColumn() && IsDroppedDown()) CloseUp(true);
            if (self && FGrid) FGrid->EditButtonClick();
        }
        Key = 0;
        return true;
    }
    // a code-list column's suggestions are walked with these keys, not the grid's rows
    if ((Key == VK_END || Key == VK_UP || Key == VK_DOWN) && ShiftIs(Shift, {}) && FEditStyle == esEllipsis &&
        RollColumn()) {
        if (TQCLPopupWindow* popup = GetPopup()) popup->KeyDown(Key, Shift);
        Key = 0;
        return true;
    }
    return false;
}

// A key passes these stages in order: the pending type-ahead, the grid by CM_CHILDKEY, the
// drop-down keys, the open list, and finally the edit itself. Each stage that uses up the key sets
// Result to 0 and returns, so the later ones don't see it.
void TQxInplaceEdit::WndProc(TMessage& message) {
    // the type-ahead of a code-list column settles before the grid sees Enter, Up or Down
    if (message.Msg == WM_KEYDOWN && RollColumn() && FEditStyle == esEllipsis) {
        const Word key = Word(message.WParam);
        TQxMultiGridCustomRollColumn* column = RollColumn();
        IPtr<IQxRoll> roll = column->Roll();
        // True only for code lists that search as the user types, not for those offering plain
        // auto-completion alone. For the latter any key settles the suggestion first.
        const bool searching = roll && roll->HasWhisperer() && !roll->HasOnlyAutoCompleteDataSource();
        if (searching && (key == VK_UP || key == VK_DOWN)) {
            // The waiting search runs at once instead of after its delay. If it offers several
            // items, the key has done its work by opening them; with one or none it goes on to the
            // grid.
            if (fChangeTimer) {
                ProcessChangeTimer(true);
                if (WhispererItemCount() > 1) {
                    message.Result = 0;
                    return;
                }
            }
        } else if (key == VK_RETURN || !searching) {
            // Read before CloseUp changes the answer. Enter that closed visible suggestions ends
            // here, while Enter that only settled a pending search still reaches the grid.
            const bool open = IsDroppedDown();
            if (fChangeTimer || open) {
                // the suggestion taken may free the grid with this editor: the key then goes nowhere
                const TSurvival self(this);
                CloseUp(true);
                if (!self) return;
                if (key == VK_RETURN && open) {
                    message.Result = 0;
                    return;
                }
            }
        }
    }
    // the grid sees the keys of its editor first (moving, cells, closing the lists)
    if ((message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN) && FGrid && FGrid->GridControl() &&
        FGrid->GridControl()->Perform(CM_CHILDKEY, message.WParam, LPARAM(static_cast<TWinControl*>(this))) != 0) {
        message.Result = 0;
        return;
    }
    if (FEditStyle != esSimple &&
        (message.Msg == WM_KEYDOWN || message.Msg == WM_SYSKEYDOWN || message.Msg == WM_CHAR)) {
        Word key = Word(message.WParam);
        // The message carries no modifier state, so it is read from the keyboard.
        if (message.Msg != WM_CHAR) {
            if (DoDropDownKeys(key, KeyboardShiftState())) {
                message.Result = 0;
                return;
            }
        } else if ((key == VK_RETURN || key == VK_ESCAPE) && IsDroppedDown()) {
            // the key-down closed the list; its character is spent
            message.Result = 0;
            return;
        }
        if (FListVisible && FActiveList && FActiveList->HandleAllocated()) {
            // The open list is a window outside the form: the form previews its keys here, as the editor's own.
            message.Result = 0;
            // the form's handlers may free it with the grid and this editor
            const TSurvival self(this);
            if (message.Msg == WM_CHAR) {
                // The form's preview may change the character or zero it; whatever is left goes to
                // the list, whose KeyPress does the incremental search.
                Char ch = Char(message.WParam);
                TTypedCharPreview preview(this, ch);
                if (ch == 0 || !self) return;
                message.Result = SendMessage(FActiveList->Handle(), message.Msg, WPARAM(ch), message.LParam);
                return;
            }
            if (!FormPreviewsKey(this, key, true)) return;
            message.Result = SendMessage(FActiveList->Handle(), message.Msg, WPARAM(key), message.LParam);
            return;
        }
    }
    TQCLCustButtonedEdit::WndProc(message);
}

// Key is zeroed even without a grid, so KeyDown neither fires the grid's key event for it
// afterwards nor passes it to the edit.
void TQxInplaceEdit::SendToParent(Word& Key, TShiftState Shift) {
    if (FGrid) FGrid->GridKeyDown(Key, Shift);
    Key = 0;
}

void TQxInplaceEdit::DateKeyDown(Word& Key, TShiftState Shift, bool& AHandled) {
    auto* column = dynamic_cast<TQxMultiGridDateColumn*>(SelectedColumn());
    if (!column) return;
    // With the calendar open, the paging, arrow, plus and minus keys move within it, and any other
    // key falls through to the editor's usual handling.
    if (fDatePopupVisible && column->HasPopup()) {
        switch (Key) {
        case VK_PRIOR: case VK_NEXT: case VK_LEFT: case VK_UP: case VK_RIGHT: case VK_DOWN: case VK_ADD:
        case VK_SUBTRACT:
            column->PopupWindow()->KeyDown(Key, Shift);
            Key = 0;
            AHandled = true;
            return;
        default: return;
        }
    }
    if ((Key != VK_ADD && Key != VK_SUBTRACT) || !FGrid || !FGrid->CanEditModify()) return;
    TDateTime date = 0;
    // A text that isn't a date starts from the present moment, so plus in an empty cell gives
    // tomorrow.
    if (!CFxDate::TryStrToDate(column->Text(), date)) date = Now();
    date = CFxMonthCalendar::NvlDate(date, Now());
    const bool plus = Key == VK_ADD;
    // Both modifiers are tested first because the test for Shift alone also holds when Ctrl is
    // down. Shift with Ctrl steps a year, Shift a month, anything else a day: plus on 31 January
    // gives 1 February.
    if (ShiftIs(Shift, {ssShift, ssCtrl})) date = plus ? CFxMonthCalendar::IncYear(date) : CFxMonthCalendar::DecYear(date);
    else if (InShiftState(Shift, ssShift)) date = plus ? CFxMonthCalendar::IncMonth(date) : CFxMonthCalendar::DecMonth(date);
    else date += plus ? 1 : -1;
    column->ApplyDate(date);
    SetText(DateTextInQxMultiGridEditor(date));
    // Selected so that typing replaces the date.
    SelectAll();
    Key = 0;
    AHandled = true;
}

void TQxInplaceEdit::KeyDown(Word& Key, TShiftState Shift) {
    // KeyPress gets no modifier state, so the combination is remembered here and its space dropped
    // there.
    fWasCtrlSpace = InShiftState(Shift, ssCtrl) && Key == VK_SPACE;
    bool handled = false;
    DateKeyDown(Key, Shift, handled);
    if (handled) return;
    // the grid's and the columns' handlers the key runs may free the grid with this editor
    const TSurvival self(this);
    if (FEditStyle == esEllipsis && Key == VK_RETURN && InShiftState(Shift, ssCtrl)) {
        // Ctrl+Enter presses the button. The character queued for the key is removed, otherwise
        // KeyPress would handle it as an ordinary Enter.
        if (FGrid) FGrid->EditButtonClick();
        if (self && HandleAllocated()) KillMessage(Handle(), WM_CHAR);
        return;
    }
    // AfterTextChange needs it to tell deletion from typing.
    FKey = Key;
    // Asked once before the branches because the question itself may run handlers; the survival
    // check follows straight after.
    const bool toGridCanModify = FGrid && FGrid->CanEditModify();
    if (!self) {
        Key = 0;
        return;
    }
    if (InShiftState(Shift, ssShift) && InShiftState(Shift, ssAlt) && (Key == VK_LEFT || Key == VK_RIGHT)) {
        SendToParent(Key, Shift);
        if (self && HandleAllocated()) KillMessage(Handle(), WM_CHAR);
    } else {
        const Integer len = Integer(Text().size());
        const Integer selStart = SelStart(), selEnd = SelStart() + SelLength();
        // An empty text doesn't count as wholly selected, so the arrows then go to the edit.
        const bool whole = len > 0 && selStart == 0 && selEnd == len;
        switch (Key) {
        // Moving between cells is the grid's business; only Alt+Tab is left alone.
        case VK_TAB:
            if (!InShiftState(Shift, ssAlt)) SendToParent(Key, Shift);
            break;
        case VK_ESCAPE:
            // a modified text is the editor's own: the key-press reloads the value
            if (Modified()) Key = 0;
            else SendToParent(Key, Shift);
            break;
        // Plain typing of A still works although the key-down goes to the grid: its character
        // arrives as a separate WM_CHAR, which SendToParent doesn't remove. The same holds for F
        // below.
        case VK_PRIOR: case VK_NEXT: case VK_UP: case VK_DOWN: case cQxMultiGridEditorKeyA:
            SendToParent(Key, Shift);
            break;
        case VK_END:
            // End leaves the cell only when there is nothing left for it to do in the text, or
            // with Ctrl. In a text of five, a caret at 5 or a selection from 0 to 5 passes the key
            // on; a selection from 2 to 5 keeps it in the edit.
            if (FGrid && FGrid->AlwaysShowEditor() &&
                (InShiftState(Shift, ssCtrl) || ((SelLength() == 0 || selStart == 0) && selEnd == len)))
                SendToParent(Key, Shift);
            break;
        case VK_HOME:
            // The mirror of End: a caret at the start or a full selection sends Home to the grid.
            if (FGrid && FGrid->AlwaysShowEditor() &&
                (InShiftState(Shift, ssCtrl) || (selStart == 0 && (selEnd == 0 || selEnd == len))))
                SendToParent(Key, Shift);
            break;
        case VK_LEFT:
        case VK_RIGHT:
            // With everything selected, an arrow key turns the selection into a caret, at the
            // start for Left and at the end for Right. The grid's key event comes first, and if it
            // changes the key this step is skipped.
            if (whole) {
                const Word original = Key;
                if (FGrid) FGrid->FireOnKeyDown(Key, Shift);
                if (!self) return;
                if (Key == original) {
                    if (original == VK_LEFT) SetSelStart(0);
                    else SetSelStart(len);
                    SetSelLength(0);
                    Key = 0;
                }
                return;
            }
            break;
        case VK_INSERT:
            if (ShiftIs(Shift, {ssAlt}) && !toGridCanModify) Key = 0;
            else SendToParent(Key, Shift);
            break;
        case VK_DELETE:
            // Plain Delete edits the text, and is dropped when the cell can't be modified.
            // Combinations such as Ctrl+Delete are the grid's.
            if (ShiftIs(Shift, {})) {
                if (!toGridCanModify) Key = 0;
            } else if (ShiftIs(Shift, {ssAlt}) && !toGridCanModify) {
                Key = 0;
            } else {
                SendToParent(Key, Shift);
            }
            break;
        case cQxMultiGridEditorKeyC:
        case cQxMultiGridEditorNumpad3:
            // While rows are selected, copying means the rows: the grid gets the key, and the
            // queued character is removed so the edit doesn't copy its text over them. Without
            // selected rows the edit copies as usual.
            if (ShiftIs(Shift, {ssCtrl}) && FGrid && FGrid->SelectedRowCount() > 0) {
                SendToParent(Key, Shift);
                if (self && HandleAllocated()) KillMessage(Handle(), WM_CHAR);
                return;
            }
            break;
        case cQxMultiGridEditorKeyF:
            SendToParent(Key, Shift);
            break;
        case VK_F2: {
            // The grid's key event can claim F2 by changing it; otherwise the key drops the
            // selection and puts the caret behind the text.
            if (FGrid) FGrid->FireOnKeyDown(Key, Shift);
            if (!self) return;
            if (Key == VK_F2) {
                Deselect();
                Key = 0;
            }
            return;
        }
        default:
            break;
        }
    }
    // Zero means the grid or one of the cases above used the key, so the grid's key event isn't
    // fired for it.
    if (Key == 0 || !self) return;
    if (FGrid) FGrid->FireOnKeyDown(Key, Shift);
    if (self && Key != 0) TQCLCustButtonedEdit::KeyDown(Key, Shift);
}

void TQxInplaceEdit::KeyUp(Word& Key, TShiftState Shift) {
    // Key releases go to the grid alone; the edit's own handling isn't called.
    if (FGrid) FGrid->GridKeyUp(Key, Shift);
}


// Runs before the grid and the editor check a character, so both judge the corrected one. The
// decimal separator is adjusted only for float fields, digits for float and integer fields.
void TQxInplaceEdit::CorrectKey(Char& Key) {
    TQxMultiGridCustomColumn* column = SelectedColumn();
    TField* field = column ? column->Field() : nullptr;
    if (!field) return;
    if (field->DataType() == ftFloat) CFxNumEditKeyFunc::CorrectDecimalSeparator(Key, fFS);
    if (field->DataType() == ftFloat || field->DataType() == ftInteger || field->DataType() == ftLargeint)
        CFxNumEditKeyFunc::CorrectCzechCharAsNumber(Key);
}

// Returns true when the character is used up. A separator returns false on purpose: it is only
// replaced and then goes on as typed text.
bool TQxInplaceEdit::DateKeyPress(Char& Key) {
    auto* column = dynamic_cast<TQxMultiGridDateColumn*>(SelectedColumn());
    if (!column) return false;
    const bool open = fDatePopupVisible && column->HasPopup();
    // Any of the three serves as the date separator, so a date can be typed with whichever is at
    // hand. While the calendar is open they are dropped.
    if (Key == u',' || Key == u'.' || Key == u'/') {
        if (open) {
            Key = 0;
            return true;
        }
        // Collapses a full selection to its start, otherwise the separator would replace the whole
        // date.
        if (SelLength() > 0 && SelLength() == Integer(Text().size())) {
            SetSelStart(0);
            SetSelLength(0);
        }
        Key = fFS.DateSeparator;
        return false;
    }
    if (Key == VK_RETURN && open) {
        column->ClosePopup(true);
        Key = 0;
        return true;
    }
    // Plus and minus have done their work at key-down, so their characters are dropped even with
    // the calendar closed and never land in the text.
    if (Key == u'+' || Key == u'-' || Key == u'T' || Key == u't') {
        if (open) {
            Word vk = Key == u'+' ? VK_ADD : Key == u'-' ? VK_SUBTRACT : cKeyT;
            column->PopupWindow()->KeyDown(vk, TShiftState());
        } else if ((Key == u'T' || Key == u't') && FGrid && FGrid->CanEditModify()) {
            // The fraction of a TDateTime is the time of day; rounding down leaves the bare date,
            // so 45000.75 becomes 45000.
            const TDateTime today = std::floor(Now());
            column->ApplyDate(today);
            SetText(DateTextInQxMultiGridEditor(today));
            SelectAll();
        }
        Key = 0;
        return true;
    }
    return false;
}

// Judges the text as it would be after the key: the character replaces the selection in a copy,
// and that copy is checked for decimals, for being a number and for the grid's bounds.
bool TQxInplaceEdit::IsValidChar(Char AKey) {
    if (fDecimalPlaces == 0) return true;
    const String text = Text();
    const Integer start = std::clamp(SelStart(), 0, Integer(text.size()));
    const Integer end = std::clamp(SelStart() + SelLength(), start, Integer(text.size()));
    const String candidate = NormalizeFloatText(text.substr(0, start) + AKey + text.substr(end));
    const TFormatSettings& fs = QRLFormatSettings::Current();
    const size_t dec = candidate.find(fs.DecimalSeparator);
    // Counts the places after the separator, up to an exponent. With two allowed, typing 3 at the
    // end of "1.25" gives "1.253" with three places and is refused, while "1.25E10" counts two and
    // passes.
    if (dec != String::npos) {
        size_t stop = candidate.size();
        for (size_t i = dec + 1; i < candidate.size(); ++i)
            if (candidate[i] == u'E' || candidate[i] == u'e') {
                stop = i;
                break;
            }
        if (stop - dec - 1 > fDecimalPlaces) return false;
    }
    double value = 0;
    if (!TextToFloatChecked(candidate, value, fs.DecimalSeparator)) return false;
    TQxMultiGridCustomColumn* column = SelectedColumn();
    if (FGrid && column && !column->InheritsFrom(TQxMultiGridNumericTimeColumn::StaticClassInfo())) {
        double lo = 0, hi = 0;
        TQxMultiGridCustomColumn* asked = column;
        // the handler may free the grid with this editor: a key that went with them is not taken
        const Byte places = fDecimalPlaces;
        const TSurvival self(this);
        const bool bounded = FGrid->GetBoundaryValues(this, asked, lo, hi);
        if (!self) return false;
        // The bounds are compared at the column's number of decimals, so digits beyond them don't
        // decide.
        if (bounded && !QRLFloat::Between(lo, value, hi, places)) return false;
    }
    return true;
}

void TQxInplaceEdit::KeyPress(Char& Key) {
    if (Key == u' ' && fWasCtrlSpace) {
        Key = 0;
        return;
    }
    CorrectKey(Key);
    if (DateKeyPress(Key)) return;
    // the grid's and the column's handlers may free the grid with this editor: the key then goes nowhere
    const TSurvival self(this);
    if (FGrid) FGrid->GridKeyPress(Key);
    if (!self) {
        Key = 0;
        return;
    }
    if (Key >= u' ' && FGrid) {
        // The survival test sits between the two checks because the second one reads the editor's
        // members, and the grid's handler may have freed them.
        const bool accepted = FGrid->CanEditAcceptKey(Key) && self && (fDecimalPlaces == 0 || IsValidChar(Key));
        if (!self) {
            Key = 0;
            return;
        }
        if (!accepted) {
            Key = 0;
            MessageBeep(0);
            return;
        }
    }
    switch (Key) {
    case 0: return;
    // The characters of Ctrl+A and Tab; their keys were already dealt with at key-down.
    case 1:
    case 9: Key = 0; return;
    // Enter switches between the whole text selected and a caret at its end.
    case VK_RETURN: {
        const Integer len = Integer(Text().size());
        if (SelStart() == 0 && SelLength() == len) {
            SetSelStart(len);
            SetSelLength(0);
        } else {
            SelectAll();
        }
        Key = 0;
        return;
    }
    // Reached when KeyDown found the text modified. The reload clears that mark, so a second
    // Escape goes to the grid.
    case VK_ESCAPE: {
        // the column's and the grid's handlers may free the grid with this editor
        const bool lived = UpdateContents() != TEditorLoad::EditorFreed;
        Key = 0;
        if (lived) SelectAll();
        return;
    }
    // These control characters pass even where the cell can't be modified. Backspace (8), Ctrl+V
    // (22) and Ctrl+X (24) are not among them and need the permission checked below.
    case 2: case 3: case 4: case 5: case 6: case 7: case 10: case 11: case 12: case 14: case 15:
    case 16: case 17: case 18: case 19: case 20: case 21: case 23: case 25: case 26: case 28: case 29:
    case 30: case 31:
        break;
    default:
        if (!FGrid || !FGrid->CanEditModify()) {
            Key = 0;
            return;
        }
        break;
    }
    TQCLCustButtonedEdit::KeyPress(Key);
}

void TQxInplaceEdit::GroupThousandsLive() {
    TQxMultiGridCustomColumn* column = SelectedColumn();
    TField* field = column ? column->Field() : nullptr;
    // A lookup column shows the text of another record, so its digits aren't grouped as a number.
    if (!field || column->InheritsFrom(TQxMultiGridLookupColumn::StaticClassInfo())) return;
    const bool isFloat = field->InheritsFrom(TFloatField::StaticClassInfo()) &&
                         !column->InheritsFrom(TQxMultiGridNumericTimeColumn::StaticClassInfo());
    // Integers are grouped only when their display format has a comma; float fields don't need
    // one.
    const bool isGroupedInt = field->InheritsFrom(TIntegerField::StaticClassInfo()) &&
                              static_cast<TIntegerField*>(field)->DisplayFormat().find(u',') != String::npos;
    if (!isFloat && !isGroupedInt) return;
    String text = Text();
    // The caret is kept by its distance from the end, which new separators to its left don't
    // change. In "1234" with the caret after 2 the distance is 2; "1,234" has five characters, so
    // the caret goes to 3, still before the 3.
    const Integer fromEnd = Integer(text.size()) - SelStart();
    // Old separators are removed first because an inserted digit shifts the groups. A lone minus
    // is left alone, as the number is only begun.
    if (!text.empty() && text != u"-") text = RemoveThousandSeparators(text);
    text = GroupThousands(text, QRLFormatSettings::Current().ThousandSeparator != 0);
    if (text == Text()) return;
    // Makes the Change this assignment triggers return early, so the regrouped text isn't grouped
    // or completed again.
    FFormatting = true;
    try {
        SetText(text);
    } catch (...) {
        FFormatting = false;
        throw;
    }
    FFormatting = false;
    if (Focused()) {
        SetSelStart(std::max(0, Integer(text.size()) - fromEnd));
        SetSelLength(0);
    }
}

void TQxInplaceEdit::Change() {
    // the edit's and the column's handlers may free the column, or the grid with this editor
    const TSurvival self(this);
    TQCLCustButtonedEdit::Change();
    if (!self) return;
    if (TQxMultiGridCustomColumn* column = SelectedColumn()) column->Changed();
    if (!self) return;
    if (FFormatting) return;
    if (fBlock) {
        // a value put in by the editor itself is no typing: grouped as typed text is, nothing more
        GroupThousandsLive();
        return;
    }
    // While a character is still being processed, the completion waits for WM_CHAR to finish; the
    // selection it sets would otherwise be made in the middle of the edit's own work.
    if (fInChar) {
        fChangePending = true;
        return;
    }
    AfterTextChange();
}

// What follows a real change by the user: completion or type-ahead first, then thousands grouping,
// then handing the text to the grid as pending.
void TQxInplaceEdit::AfterTextChange() {
    TQxMultiGridCustomColumn* column = SelectedColumn();
    if (column && (column->Complete() || column->Kind() == ckLookup) && Text() != FLastText) {
        const String text = Text();
        if (RollColumn()) {
            StartWhisperer();
        } else if (FKey == VK_BACK || FKey == VK_DELETE) {
            // Completing after a deletion would put back what the user just removed, so the text
            // is only remembered.
            FLastText = text;
        } else if (!text.empty()) {
            String completed = text;
            // the column's handler may free the column, or the grid with this editor
            const TSurvival self(this), alive(column);
            const bool changed = column->CompleteText(completed);
            if (!self) return;
            if (!alive) column = nullptr;
            if (changed && completed != text) {
                fBlock = true;
                try {
                    SetText(completed);
                } catch (...) {
                    if (self) fBlock = false;
                    throw;
                }
                if (!self) return;
                fBlock = false;
                // The added part is selected so that the next key replaces it. Typing "Pr"
                // completed to "Prague" leaves the caret after 2 with four characters selected,
                // and FLastText keeps "Pr".
                SetSelStart(Integer(text.size()));
                SetSelLength(Integer(completed.size() - text.size()));
                FLastText = completed.substr(0, text.size());
            }
        }
    }
    const TSurvival self(this), alive(column);
    GroupThousandsLive();
    if (!self) return;
    // every change of the text is the grid's pending text
    if (FGrid && column && alive) FGrid->SetEditText(column, Text());
}

// Cut, paste, clear and undo are swallowed in a cell that can't be modified. If the change raises
// an Exception, the earlier text returns, selected and focused.
bool TQxInplaceEdit::GuardedClipboard(TMessage& message) {
    if (!EditCanModify()) return true;
    const String before = Text();
    try {
        // Calls the base class directly, as this class's Dispatch would lead straight back here.
        TQCLCustButtonedEdit::Dispatch(message);
        if (FGrid && SelectedColumn()) FGrid->SetEditText(SelectedColumn(), Text());
    } catch (const Exception&) {
        SetText(before);
        SelectAll();
        if (CanFocus()) TQCLCustButtonedEdit::SetFocus();
    }
    return true;
}

void TQxInplaceEdit::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_CANCELMODE:
        TQCLCustButtonedEdit::Dispatch(message);
        if (auto* date = dynamic_cast<TQxMultiGridDateColumn*>(SelectedColumn()))
            date->CancelMode(reinterpret_cast<TControl*>(message.LParam));
        return;
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        GuardedClipboard(message);
        return;
    case WM_SETFOCUS: {
        // The form must take the grid as its focused control; a form that refuses (it is going, or the grid
        // cannot be focused) leaves the editor unfocused in its eyes.
        TCustomForm* form = ParentForm();
        TWinControl* grid = FGrid ? FGrid->GridControl() : nullptr;
        if (form && !form->SetFocusedControl(grid ? static_cast<TWinControl*>(grid) : this)) return;
        // The input method needs restoring only when focus came from another window and a name is
        // set; focus returning from the editor itself must not overwrite the saved state.
        FNeedRestoreImeName = false;
        if (!HandleAllocated() || HWND(message.WParam) != Handle()) {
            SaveIme();
            FNeedRestoreImeName = !FImeName.empty();
        }
        // the focus's handlers may free the editor with its grid
        const TSurvival self(this);
        TQCLCustButtonedEdit::Dispatch(message);
        if (!self) return;
        // The mouse release that ends the focusing click then selects the whole text; a later
        // click only moves the caret.
        fIsFocusing = true;
        // The form was given the grid as its focused control, so the editor reports itself as the
        // active one here.
        if (Screen()->OnActiveControlChange) Screen()->OnActiveControlChange(this);
        return;
    }
    case WM_LBUTTONUP:
        TQCLCustButtonedEdit::Dispatch(message);
        if (fIsFocusing) {
            fIsFocusing = false;
            SelectAll();
        }
        return;
    case WM_KILLFOCUS: {
        StopWhisperer();
        if (TQxMultiGridCustomColumn* column = SelectedColumn()) column->CancelPopup();
        const HWND to = HWND(message.WParam);
        bool hide = false;
        // When focus leaves for anything but the grid, edit mode is suspended, not ended, so the
        // grid can tell the two apart. The editor is then hidden unless it is to be shown at all
        // times.
        if (FGrid && FGrid->GridControl() && FGrid->GetEditMode() &&
            (!FGrid->GridControl()->HandleAllocated() || to != FGrid->GridControl()->Handle())) {
            FGrid->SetSuspendedEditMode(true);
            hide = !FGrid->AlwaysShowEditor();
        }
        if (IsFarEastLocale()) {
            FImeName = FOriginalImeName;
            FImeMode = FOriginalImeMode;
            if (FNeedRestoreImeName) {
                ::SetImeName(FOriginalImeName);
                ActivateKeyboardLayout(FOriginalKbLayout, KLF_ACTIVATE);
                if (HandleAllocated()) ::SetImeMode(Handle(), FOriginalImeMode);
            }
        }
        // Losing the focus cancels an open list; it never accepts its selection.
        if (FListVisible) CloseUp(false);
        else if (RollColumn() && IsDroppedDown()) GetPopup()->Hide();
        Deselect();
        if (hide && HandleAllocated()) {
            // the focus is going elsewhere: hidden without taking it back for the grid
            SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_HIDEWINDOW | SWP_NOREDRAW | SWP_NOZORDER);
            SetVisible(false);
        }
        // the grid's exit that the focus's going brings may free the grid with this editor
        const TSurvival self(this);
        TQCLCustButtonedEdit::Dispatch(message);
        if (!self) return;
        if (FGrid) FGrid->RepaintSelectedRows();
        return;
    }
    case WM_GETDLGCODE:
        TQCLCustButtonedEdit::Dispatch(message);
        // A multiline edit asks for all keys. Without this bit the form can handle dialog keys
        // such as Enter and Escape itself.
        message.Result &= ~LRESULT(DLGC_WANTALLKEYS);
        return;
    case CM_WANTSPECIALKEY:
        TQCLCustButtonedEdit::Dispatch(message);
        // With a list or calendar open, Enter must come here to accept the choice instead of
        // pressing the form's default button.
        if (Word(message.WParam) == VK_RETURN && (FListVisible || fDatePopupVisible)) message.Result = 1;
        return;
    case CM_SHOWINGCHANGED:
        // The base class's reaction is skipped; the editor hides its window itself with
        // SetWindowPos.
        return;
    case WM_CHAR: {
        // Only the outermost WM_CHAR clears the flags and runs the postponed work, so a character
        // sent from within a handler doesn't end the outer one early.
        const bool outer = !fInChar;
        fInChar = true;
        // the character's handlers may free the grid with this editor
        const TSurvival self(this);
        try {
            TQCLCustButtonedEdit::Dispatch(message);
        } catch (...) {
            // A failed character also drops its postponed work; a flag left set would keep later
            // changes from being processed.
            if (outer && self) fInChar = fChangePending = false;
            throw;
        }
        if (!self || !outer) return;
        fInChar = false;
        if (fChangePending) {
            fChangePending = false;
            AfterTextChange();
        }
        return;
    }
    case WM_LBUTTONDBLCLK:
        TQCLCustButtonedEdit::Dispatch(message);
        if (FGrid) FGrid->GridDblClick();
        return;
    default:
        break;
    }
    TQCLCustButtonedEdit::Dispatch(message);
}

// ---- the type-ahead of code-list columns

TQxMultiGridCustomRollColumn* TQxInplaceEdit::RollColumn() const {
    return dynamic_cast<TQxMultiGridCustomRollColumn*>(SelectedColumn());
}

// The record's business object, or null when the dataset doesn't offer one; searches then run
// without it.
IPtr<IInterface> TQxInplaceEdit::CurrentDataObject() const {
    TQxMultiGridCustomColumn* column = SelectedColumn();
    TField* field = column ? column->Field() : nullptr;
    if (auto* current = dynamic_cast<IQxObjectDataSetCurrent*>(field ? field->DataSet() : nullptr))
        return IPtr<IInterface>(current->GetCurrentObject().get());
    return nullptr;
}

// Returns null when the column has no code list or the list offers no suggestions. The popup asks
// for the code list at each use, as the selected column can change during its life.
TQCLPopupWindow* TQxInplaceEdit::CreatePopup() {
    TQxMultiGridCustomRollColumn* column = RollColumn();
    IPtr<IQxRoll> roll = column ? column->Roll() : nullptr;
    if (!roll || !roll->HasWhisperer()) return nullptr;
    auto* popup = new TQxRollComboEditPopup(this);
    popup->SetOnGetRollEvent([this]() -> IPtr<IQxRoll> {
        TQxMultiGridCustomRollColumn* c = RollColumn();
        return c ? c->Roll() : nullptr;
    });
    // Text chosen in the popup is set as if typed, with the caret behind it.
    popup->SetOnSetTextToEditEvent([this](TObject*, const String& AText) {
        SetText(AText);
        SetSelStart(Integer(AText.size()));
        SetSelLength(0);
    });
    return popup;
}

void TQxInplaceEdit::StartWhisperer() {
    if (fBlock || !GetPopup() || !Enabled() || !Visible() || ReadOnly()) return;
    // The search is configured only before the suggestions open; further typing just restarts the
    // delay.
    if (!IsDroppedDown()) PrepareWhisperer();
    RestartChangeTimer();
}

void TQxInplaceEdit::PrepareWhisperer() {
    TQxMultiGridCustomRollColumn* column = RollColumn();
    IPtr<IQxRoll> roll = column ? column->Roll() : nullptr;
    if (!roll || !roll->HasWhisperer()) {
        // The popup may stem from an earlier column, so it is freed when this one has no
        // suggestions.
        FreePopup();
        return;
    }
    TQxParameters params;
    // The column fills the parameters, its before-validate step may adjust them, and only then
    // does the code list receive them.
    column->FillValidateParams(&params, vkFindPart);
    column->DoBeforeValidate(false, &params, vkFindPart);
    roll->ConfigWhisperer(u"_TextField", &params);
}

// Each change starts the delay again, so several quick keystrokes lead to a single search. Blank
// text cancels the search and hides the suggestions.
void TQxInplaceEdit::RestartChangeTimer() {
    if (Trim(Text()).empty()) {
        StopWhisperer();
        if (IsDroppedDown()) GetPopup()->Hide();
        return;
    }
    if (!fChangeTimer) {
        fChangeTimer = new TTimer(nullptr);
        fChangeTimer->OnTimer = TNotifyEvent(this, &TQxInplaceEdit::ChangeTimerTick);
    }
    Integer delay = 0;
    if (auto client = AppContextGet<IQxTalmyrClientACe>(GetTopAppContext())) delay = client->GetDelayToShowWhisperer();
    // Switching the timer off and on starts the countdown afresh. The interval is at least 1, as a
    // timer with interval 0 doesn't fire.
    fChangeTimer->SetEnabled(false);
    fChangeTimer->SetInterval(Cardinal(std::max(delay, 1)));
    fChangeTimer->SetEnabled(true);
}

// Deleted, not just disabled, because WndProc and CloseUp read a non-null fChangeTimer as a search
// still pending.
void TQxInplaceEdit::StopWhisperer() {
    delete fChangeTimer;
    fChangeTimer = nullptr;
}

IPtr<IQxProfiler> TQxInplaceEdit::Profiler() {
    // Asked for again until one is found, then kept.
    if (!fProfiler)
        if (auto ace = AppContextSupports<IQxProfilerACe>(GetTopAppContext())) fProfiler = ace->GetCPNTProfiler();
    return fProfiler;
}

// Runs the search with the present text and shows the result. When forced by a key, a single match
// is taken at once instead of being offered. Without matches an open popup is hidden.
void TQxInplaceEdit::ProcessChangeTimer(bool AForced) {
    TQxProfilerScope profiled(Profiler(), ClassName(), u"ProcessChangeTimer");
    StopWhisperer();
    auto* popup = dynamic_cast<TQxRollComboEditPopup*>(GetPopup());
    if (!popup) return;
    popup->StopUpdateWhisperer();
    if (popup->UpdateWhisperer(Text(), CurrentDataObject()) && popup->ItemCount() > 0) {
        if (AForced && popup->ItemCount() == 1) {
            // Opened first, because closing with acceptance takes the value from an open popup.
            if (!popup->Visible()) TQCLCustButtonedEdit::DropDown(false);
            TQCLCustButtonedEdit::CloseUp(true);
        } else {
            TQCLCustButtonedEdit::DropDown(false);
        }
    } else if (popup->Visible()) {
        popup->Hide();
    }
}

void TQxInplaceEdit::ApplyPopupValue() {
    if (auto item = Supports<IQxWhispererItem>(GetPopup() ? GetPopup()->GetValue() : nullptr)) ApplyWhispererItem(item);
}

void TQxInplaceEdit::ApplyWhispererItem(const IPtr<IQxWhispererItem>& AItem) {
    TQxMultiGridCustomRollColumn* column = RollColumn();
    // The entry with the empty identifier stands for no choice and writes nothing.
    if (!AItem || !column || !FGrid || AItem->GetID() == TQxMultiGridCustomRollColumn::cEmptyOID) return;
    TField* field = column->Field();
    if (!field || !field->DataSet()) return;
    // the record's and the column's handlers may free the grid with this editor
    const TSurvival self(this);
    field->DataSet()->Edit();
    if (!self) return;
    // The field stores the item's identifier; the text to show is read back through the grid
    // afterwards.
    field->SetAsString(AItem->GetID());
    if (!self) return;
    // Edit mode may have been suspended when the focus left; it resumes so that the value can be
    // written.
    FGrid->SetSuspendedEditMode(false);
    const String text = FGrid->GetEditText(column);
    if (!self) return;
    if (Trim(text).empty()) {
        // The identifier is already in the field. Dropping the pending flag keeps the grid from
        // writing the blank text over it.
        FGrid->ClearEditTextModified();
    } else {
        FGrid->SetEditText(column, text);
        FGrid->UpdateData();
        if (!self) return;
    }
    if (InitValue(text)) Invalidate();
}

// Searching for an empty text without a record clears the suggestions left from the previous cell.
void TQxInplaceEdit::ResetWhisperer() {
    if (auto* popup = dynamic_cast<TQxRollComboEditPopup*>(GetPopup())) popup->UpdateWhisperer(String(), nullptr);
}

// Counts only what the user can see: a closed popup gives 0 even if it still holds items.
Integer TQxInplaceEdit::WhispererItemCount() {
    if (!RollColumn()) return 0;
    auto* popup = dynamic_cast<TQxRollComboEditPopup*>(GetPopup());
    return popup && popup->Visible() ? popup->ItemCount() : 0;
}

TDBLookupListBox* TQxInplaceEdit::DataListBox() const { return FDataList; }
