// The multi-line grid's single in-place editor: a data-aware buttoned edit laid over the cell of the selected
// column, with a style per column (plain, button, pick list, lookup list), its own drop-down pick list, key
// routing between editor and grid, type-ahead completion, live thousand grouping and range checks of
// numbers, and the date keys of date columns.
#pragma once

#include <memory>

#include "controls/uQCLEdit.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/vcl/Imm.h"
#include "platform/vcl/StdCtrls.h"
#include "system/uInterfacedObjects.h"

class IQxMultiGridHost;
class TQxMultiGridCustomColumn;
class TDataSource;
class TDBLookupListBox;
class TQxPopupDataList;
class TTimer;
class TQxMultiGridCustomRollColumn;
class TQCLPopupWindow;
class IQxWhispererItem;
class IQxProfiler;

enum TQxEditStyle : uint8_t { esSimple, esEllipsis, esPickList, esDataList };

// The editor's drop-down pick list: a top-level list that searches as the user types. Like the library's
// popups it is an owned top-level window of its editor's window (owned by the editor, not placed in its
// control tree), so that it is placed in screen coordinates and goes with the editor's window.
class TQxPopupListbox : public TCustomListBox {
    QX_CLASS(TQxPopupListbox, TCustomListBox)
public:
    explicit TQxPopupListbox(TComponent* AOwner = nullptr);
    ~TQxPopupListbox() override;
    const String& SearchText() const { return FSearchText; }
    void KeyPress(Char& Key) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;

private:
    String FSearchText;
    Integer FSearchTickCount = 0;
    TWinControl* fEditor = nullptr;
};

// The in-place editor's style hook: it paints no frame, since the editor lies borderless over its cell.
class TQxInplaceEditStyleHook : public TQCLCustEditStyleHook {
    QX_CLASS(TQxInplaceEditStyleHook, TQCLCustEditStyleHook)
public:
    using TQCLCustEditStyleHook::TQCLCustEditStyleHook;

protected:
    void PaintNC(HDC) override {}
};

// What loading the selected column into the editor came to: a handler it runs may free the editor (with its grid)
// or only the column, which leaves the editor over another column or none.
enum class TEditorLoad { Loaded, ColumnFreed, EditorFreed };

class TQxInplaceEdit : public TQCLCustButtonedEdit {
    QX_CLASS(TQxInplaceEdit, TQCLCustButtonedEdit)
public:
    explicit TQxInplaceEdit(TComponent* AOwner = nullptr);
    ~TQxInplaceEdit() override;

    void SetGrid(IQxMultiGridHost* AGrid) { FGrid = AGrid; }
    IQxMultiGridHost* Grid() const { return FGrid; }
    TQxEditStyle EditStyle() const { return FEditStyle; }
    Byte DecimalPlaces() const { return fDecimalPlaces; }
    bool DatePopupVisible() const { return fDatePopupVisible; }
    void SetDatePopupVisible(bool AValue) { fDatePopupVisible = AValue; }
    bool ListVisible() const { return FListVisible; }
    TQxPopupListbox* PickListBox() const { return FPickList; }
    TDBLookupListBox* DataListBox() const;
    // The input method asked for while the editor has the focus (the grid hands it its own), and the state
    // found when the editor took the focus, put back when it leaves in Far-East locales.
    TImeMode ImeMode() const { return FImeMode; }
    void SetImeMode(TImeMode AValue) { FImeMode = AValue; }
    const TImeName& ImeName() const { return FImeName; }
    void SetImeName(const TImeName& AValue) { FImeName = AValue; }
    const TImeName& OriginalImeName() const { return FOriginalImeName; }
    TImeMode OriginalImeMode() const { return FOriginalImeMode; }
    HKL OriginalKbLayout() const { return FOriginalKbLayout; }
    bool NeedRestoreImeName() const { return FNeedRestoreImeName; }

    // ---- called by the grid
    void Move(const TRect& ALoc);
    void UpdateLoc(const TRect& ALoc);
    // Hides the window after handing the focus to the grid; false when the handlers of the focus's going freed
    // this editor.
    [[nodiscard]] bool Hide();
    bool PosEqual(const TRect& ARect);
    bool EditorVisible() const;
    void SetFocus() override;
    // Loads a value as nobody's change; false when the column's change handler freed this editor.
    [[nodiscard]] bool InitValue(const String& AValue);
    void Deselect();
    void Invalidate() override;
    void SetShowCaret();
    void SetHideCaret();
    void ResetColors(bool AUseTransparent);
    // Takes the selected column's style and value; what a handler freed on the way is told apart. A column
    // freed as it loads has left the grid, which loaded the column selected then into this editor already.
    [[nodiscard]] virtual TEditorLoad UpdateContents();
    void DropDown(bool ADisableEdit = false) override;
    void CloseUp(bool AAccept) override;
    bool IsDroppedDown() override;
    void ResetWhisperer();
    Integer WhispererItemCount();
    // The type-ahead of a code-list column: its timer runs until the pause after typing ends.
    bool WhispererPending() const { return fChangeTimer != nullptr; }
    // The timer's tick; forced (a key that cannot wait) it takes a single suggestion at once.
    void ProcessChangeTimer(bool AForced);

    // ---- called by the columns
    void SetButtonImages(Integer ANormal, Integer ADisabled, Integer AHot, Integer APressed);
    void SetButtonVisible(bool AValue);
    void SetDataFieldName(const String& AName);

    bool EditCanModify() override;
    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;
    // Number check while DecimalPlaces > 0: the text with the key typed over the selection.
    bool IsValidChar(Char AKey) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void Change() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyUp(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void DoButtonClick() override;
    TQCLPopupWindow* CreatePopup() override;
    bool CanApplyPopupValue() override { return true; }
    void ApplyPopupValue() override;
    // The editor's text is the selected column's: its own link neither shows nor writes the field's text.
    void ShowFieldValue() override;
    void UpdateFieldText() override;
    void BoundsChanged();

private:
    TQxMultiGridCustomColumn* SelectedColumn() const;
    String EditTextOf(TQxMultiGridCustomColumn* AColumn);
    void SetEditStyle(TQxEditStyle AStyle);
    void ListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, Integer X, Integer Y);
    bool DoDropDownKeys(Word& Key, TShiftState Shift);
    void SendToParent(Word& Key, TShiftState Shift);
    void DateKeyDown(Word& Key, TShiftState Shift, bool& AHandled);
    bool DateKeyPress(Char& Key);
    void CorrectKey(Char& Key);
    void GroupThousandsLive();
    bool GuardedClipboard(TMessage& message);
    void InternalMove(const TRect& ALoc, bool ARedraw);
    TQxMultiGridCustomRollColumn* RollColumn() const;
    void StartWhisperer();
    void PrepareWhisperer();
    void RestartChangeTimer();
    void StopWhisperer();
    void ChangeTimerTick(TObject*) { ProcessChangeTimer(false); }
    void ApplyWhispererItem(const IPtr<IQxWhispererItem>& AItem);
    IPtr<IInterface> CurrentDataObject() const;

    String FLastText = u"\x01";
    IQxMultiGridHost* FGrid = nullptr;
    Word FKey = 0;
    bool fBlock = false;
    TQxMultiGridCustomColumn* fLoadedColumn = nullptr;  // the column whose text the editor holds
    TSurvival fLoadedAlive{nullptr};
    TQxPopupDataList* FDataList = nullptr;
    TQxPopupListbox* FPickList = nullptr;
    TWinControl* FActiveList = nullptr;
    std::unique_ptr<TDataSource> FLookupSource;
    TQxEditStyle FEditStyle = esSimple;
    bool FListVisible = false;
    Byte fDecimalPlaces = 0;
    bool fWasCtrlSpace = false;
    bool FFormatting = false;
    bool fDatePopupVisible = false;
    TFormatSettings fFS;
    bool fIsFocusing = true;
    TImeMode FImeMode = imDontCare;
    TImeName FImeName;
    TImeName FOriginalImeName;
    TImeMode FOriginalImeMode = imDontCare;
    HKL FOriginalKbLayout = 0;
    bool FNeedRestoreImeName = false;
    void SaveIme();
    TTimer* fChangeTimer = nullptr;
    // The component profiler of the top context's profiler service, fetched once.
    IPtr<IQxProfiler> fProfiler;
    IPtr<IQxProfiler> Profiler();
    // While a typed character goes in, the change's completion and regrouping wait for it (the edit places
    // its caret after the character last).
    bool fInChar = false;
    bool fChangePending = false;
    void AfterTextChange();
};

// Removes one pending message AMsg for the window from the thread's queue; a removed WM_QUIT is posted again.
void KillMessage(HWND AWnd, Cardinal AMsg);
TShiftState CurrentShiftState();
// Chinese, Japanese and Korean system locales, where the input method's state is handed back on leaving.
bool IsFarEastLocale();
