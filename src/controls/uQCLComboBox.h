// The component library's combo box: the platform combo box bound to one dataset field, with item values
// (the field keeps a code while the list shows captions), data protection ("*****"), a read-only mode, a
// drop-down list as wide as its longest item, and auto-complete that takes the letter case from the list;
// and its style hook, which paints it in the style manager's named colours under a custom style.
#pragma once

#include <memory>

#include "controls/uDataSetLinks.h"
#include "controls/uQCLImageList.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/StyleHooks.h"

class TQCLCustComboBox : public TCustomComboBox,
                         public IQxCorrectDataProtectionAccessible,
                         public IQxDataLinkControl {
    QX_CLASS(TQCLCustComboBox, TCustomComboBox)
    QX_PUBLISHED
    QX_UNCOUNTED_INTERFACE()
public:
    explicit TQCLCustComboBox(TComponent* AOwner = nullptr);
    ~TQCLCustComboBox() override;

    String DataField() const;
    void SetDataField(const String& Value);
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* Value);
    TField* Field() const;
    TQxFieldDataLink* DataLink() const { return fDataLink.get(); }
    bool ReadOnly() const;
    void SetReadOnly(bool Value);
    TStrings* Values() const { return fValues.get(); }
    void SetValues(TStrings* Value) { fValues->Assign(Value); }
    bool EnableValues() const { return fValues->Count() > 0; }
    Integer DroppedWidthSetting() const { return fDroppedWidth; }
    void SetDroppedWidth(Integer Value) { fDroppedWidth = Value; }
    bool CorrectCaseByList() const { return FCorrectCaseByList; }
    void SetCorrectCaseByList(bool Value) { FCorrectCaseByList = Value; }
    bool ShowFrameOnFocus() const { return fShowFrameOnFocus; }
    void SetShowFrameOnFocus(bool Value) { fShowFrameOnFocus = Value; }
    TComboBoxStyle OrigComboBoxStyle() const { return fOrigComboBoxStyle; }
    bool IsItemIndexStored() const;
    bool IsTextStored() const;
    TNotifyEvent OnValueChanged;

    String GetComboText();
    void SetComboText(const String& AText, bool AForce);
    void SortItems();
    void SetStyle(TComboBoxStyle Value) override;
    void SetItemIndex(Integer Value) override;
    void SetItems(TStrings* Value) override;

    void CorrectDataProtectionAccessible() override;
    bool IsDataLinkBound() override;
    bool GetDataLinkEnabled() override;
    void SetDataLinkEnabled(bool AValue) override;
    void Loaded() override;
    void SetName(const String& Value) override;
    bool ExecuteAction(TBasicAction* Action) override;
    bool UpdateAction(TBasicAction* Action) override;
    bool UseRightToLeftAlignment() const override;
    void WndProc(TMessage& message) override;
    void Dispatch(TMessage& message) override;

protected:
    virtual void EditOperationFailed() {}
    virtual void DoPaste() {}
    virtual void DoCut() {}
    virtual void DoUndo() {}
    virtual void DoClear() {}
    virtual void CheckCut() { CheckEditOperation(); }
    virtual void CheckPaste() { CheckEditOperation(); }
    virtual void CheckUndo() { CheckEditOperation(); }
    virtual void CheckClear() { CheckEditOperation(); }
    virtual void DoUnboundEditOperation() {}

    void CreateDataLink();
    void DataChange(TObject* Sender);
    void UpdateData(TObject* Sender);
    void EditingChange(TObject* Sender);
    void SetEditReadOnly();
    // The window is made with the edit part read-only while the link is not editing.
    void CreateWnd() override;
    // Paints the box as a copy showing the field of the record in hand (csPaintCopy).
    void PaintReplica(TMessage& message);
    void ValuesChanged(TObject* Sender);
    void DoValueChanged() { OnValueChanged(this); }
    void Change() override;
    void Click() override;
    void DropDown() override;
    void KeyDown(Word& Key, TShiftState Shift) override;
    void KeyPress(Char& Key) override;
    void Notification(TComponent* AComponent, TOperation Operation) override;
    // The case-correcting key handling.
    void CorrectCaseKeyPress(Char& Key);
    bool SelectItem(const String& AText);

private:
    bool Bound() const;
    // Bound to a field that data protection hides from the user.
    bool FieldProtected() const;
    bool DataSetEditing() const;
    void CheckEditOperation();
    void EditOperation(TMessage& message);
    std::unique_ptr<TQxFieldDataLink> fDataLink;
    bool fShowFrameOnFocus = true;
    bool FReadOnly = false;
    std::unique_ptr<TComboBox> FPaintControl;
    bool fBaseReadOnly = false;
    TComboBoxStyle fOrigComboBoxStyle = csDropDown;
    bool fDataProtectionChangingStyle = false;
    std::unique_ptr<TStringList> fValues;
    Integer fDroppedWidth = -1;
    bool FCorrectCaseByList = false;
    Cardinal FLastTime = 0;
    String FFilter;
};

class TQCLComboBox : public TQCLCustComboBox {
    QX_CLASS(TQCLComboBox, TQCLCustComboBox)
    QX_PUBLISHED
public:
    explicit TQCLComboBox(TComponent* AOwner = nullptr) : TQCLCustComboBox(AOwner) { SetDropDownCount(30); }
};

class TQCLCustComboBoxStyleHook : public TMouseTrackControlStyleHook {
    QX_CLASS(TQCLCustComboBoxStyleHook, TMouseTrackControlStyleHook)
public:
    explicit TQCLCustComboBoxStyleHook(TWinControl* AControl);
    // Gives the drop-down list its window procedure back and stops its scroll timer.
    ~TQCLCustComboBoxStyleHook() override;
    TRect ButtonRect();
    Integer ButtonStateIndex();
    // The fill and outline names of the frame now.
    void FrameColorNames(String& AFill, String& AOutline);
    TColor BrushColor();
    void WndProc(TMessage& message) override;
    bool FMouseOnButton = false;
    // The style's colours of the box by its enabled state (refreshed on CM_ENABLEDCHANGED).
    TColor StyleFontColor = clWindowText;
    TColor StyleBrushColor = clWindow;
    void UpdateStyleColors();

    // The drop-down list's styled scroll bar, in the list window's coordinates: the whole bar (empty when the
    // list shows all its items), its arrows and its thumb.
    HWND ListHandle() const { return FListHandle; }
    TRect ListScrollBar();
    TRect ListUpArrow();
    TRect ListDownArrow();
    TRect ListThumb();
    // The element states of the arrows and the thumb (normal, hot or pressed).
    TThemedScrollBar UpState() const { return FVUpState; }
    TThemedScrollBar DownState() const { return FVDownState; }
    TThemedScrollBar SliderState() const { return FVSliderState; }

protected:
    virtual void DrawItem(TCanvas* ACanvas, Integer AIndex, const TRect& ARect, bool AFocused);
    // The subclassed drop-down list's messages: its frame and scroll bar, their mouse and the repeat timer.
    virtual void ListBoxWndProc(TMessage& message);
    virtual void PaintBorder(HDC dc);
    TQCLImageList* fButtonImageList = nullptr;

private:
    void SubclassList(HWND AList);
    void ReleaseList();
    TComboListPopup* ListControl();
    // The list's item count, the rows it shows and its top row.
    void ListMetrics(Integer& ACount, Integer& AVisible, Integer& ATop);
    void ApplyListFrame();
    void PaintListFrame(HDC ADC);
    void RedrawListFrame();
    void ListScrollTo(Integer ATop);
    void StartListTimer(UINT_PTR ACode, Cardinal AElapse);
    void StopListTimer();
    // One repetition of the pressed arrow or track part (timer code 1..4).
    void ListRepeatStep(UINT_PTR APart);
    TPoint ListWindowPoint(LPARAM AScreenPoint);

    TPoint FDownPos, FMovePos;
    Integer FDownSliderPos = 0;
    Integer FOldIdx = -1;
    Integer FInvsibleCount = 0;
    Integer FSliderSize = 0;
    TThemedScrollBar FVSliderState = tsThumbBtnVertNormal;
    TThemedScrollBar FVUpState = tsArrowBtnUpNormal;
    TThemedScrollBar FVDownState = tsArrowBtnDownNormal;
    bool FIgnoreStyleChanged = false;
    HWND FListHandle = 0;
    HWND FEditHandle = 0;
    TWindowHandler FDefListBoxProc;
    UINT_PTR FListBoxTimerCode = 0;
    bool FListBoxUpBtnDown = false, FListBoxDownBtnDown = false, FListBoxTrackUpDown = false,
         FListBoxTrackDownDown = false, FListBoxSliderDown = false;
};

void InitializeQCLComboBox();
void FinalizeQCLComboBox();
