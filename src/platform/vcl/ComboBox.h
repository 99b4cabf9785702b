// The combo box: an edit part (csDropDown, csSimple) or a plain face (the list styles) over a list of items
// that drops down in a popup window which never takes the focus. The combo messages (CB_...), the
// notifications of WM_COMMAND (CBN_...) and the platform's auto-complete: typing completes the text to the
// first item that starts with it, the completed rest selected (the typed letters keep their case).
#pragma once

#include <memory>

#include "platform/rtl/StringList.h"
#include "platform/vcl/StdCtrls.h"

constexpr Cardinal CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142, CB_ADDSTRING = 0x0143,
                   CB_GETCOUNT = 0x0146, CB_GETCURSEL = 0x0147, CB_FINDSTRING = 0x014C, CB_SETCURSEL = 0x014E,
                   CB_SHOWDROPDOWN = 0x014F, CB_GETDROPPEDSTATE = 0x0157, CB_GETDROPPEDWIDTH = 0x015F,
                   CB_SETDROPPEDWIDTH = 0x0160;
constexpr Cardinal CBN_SELCHANGE = 1, CBN_EDITCHANGE = 5, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8, CBN_SELENDOK = 9,
                   CBN_SELENDCANCEL = 10;
constexpr Cardinal CN_COMMAND = 0xBC00 + 0x0111;
constexpr Word VK_F4 = 0x73;

enum TComboBoxStyle : uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
QX_DECLARE_ENUM_TYPEINFO(TComboBoxStyle)

class TCustomComboBox;

// (Control, Index, Rect, State): paints item Index of an owner-drawn list into Rect on the control's canvas.
using TDrawItemEvent = TMethodEvent<TWinControl*, Integer, const TRect&, TOwnerDrawState>;
// (Control, Index, var Height): the height of item Index in a list of variable rows.
using TMeasureItemEvent = TMethodEvent<TWinControl*, Integer, Integer&>;

// The drop-down list: a bordered popup window of the combo box's window that does not take activation.
class TComboListPopup : public TCustomControl {
    QX_CLASS(TComboListPopup, TCustomControl)
public:
    explicit TComboListPopup(TCustomComboBox* combo);
    // The combo box's row height (owner-drawn variable rows: the first visible row's).
    Integer ItemHeight() const;
    Integer TopIndex() const { return fTopIndex; }
    void SetTopIndex(Integer v);
    // The item under a client point (-1 none).
    Integer ItemAtPos(const TPoint& p) const;
    // The rectangle of item Index in the client, empty when it is not in view.
    TRect ItemRect(Integer index) const;
    Integer HotIndex() const { return fHot; }
    void SetHotIndex(Integer v);
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& params) override;
    // Tells the combo box that its list's window is made (WM_PARENTNOTIFY, WM_CREATE): style hooks take it over.
    void CreateWnd() override;
    void Paint() override;
    void MouseMove(TShiftState shift, Integer x, Integer y) override;
    void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

private:
    TCustomComboBox* fCombo;
    Integer fTopIndex = 0;
    Integer fHot = -1;
};

// Published: Style, Items, ItemIndex, DropDownCount, AutoComplete, AutoDropDown, AutoCloseUp, Sorted,
// MaxLength and TWinControl's.
class TCustomComboBox : public TWinControl {
    QX_CLASS(TCustomComboBox, TWinControl)
    QX_PUBLISHED
public:
    explicit TCustomComboBox(TComponent* owner = nullptr);
    ~TCustomComboBox() override;
    // The edit part is the combo box's own making: a form file never holds it (read back, it would be made twice).
    void GetChildren(const TGetChildProc& proc, TComponent* root) override;
    TComboBoxStyle Style() const { return fStyle; }
    virtual void SetStyle(TComboBoxStyle v);
    TStrings* Items() const { return fItems.get(); }
    virtual void SetItems(TStrings* v) { fItems->Assign(v); }
    Integer ItemIndex() const { return fItemIndex; }
    virtual void SetItemIndex(Integer v);
    Integer DropDownCount() const { return fDropDownCount; }
    void SetDropDownCount(Integer v) { fDropDownCount = v; }
    bool AutoComplete() const { return fAutoComplete; }
    void SetAutoComplete(bool v) { fAutoComplete = v; }
    bool AutoDropDown() const { return fAutoDropDown; }
    void SetAutoDropDown(bool v) { fAutoDropDown = v; }
    bool AutoCloseUp() const { return fAutoCloseUp; }
    void SetAutoCloseUp(bool v) { fAutoCloseUp = v; }
    Cardinal AutoCompleteDelay() const { return fAutoCompleteDelay; }
    void SetAutoCompleteDelay(Cardinal v) { fAutoCompleteDelay = v; }
    bool Sorted() const { return fItems->Sorted(); }
    void SetSorted(bool v) { fItems->SetSorted(v); }
    Integer MaxLength() const { return fEdit->MaxLength(); }
    void SetMaxLength(Integer v) { fEdit->SetMaxLength(v); }
    // The case of the edit part's text: typed, pasted and set text is converted.
    TEditCharCase CharCase() const { return fEdit->CharCase(); }
    void SetCharCase(TEditCharCase v);
    // The height of the list's rows (csOwnerDrawVariable: the default that OnMeasureItem may change per row).
    Integer ItemHeight() const { return fItemHeight; }
    void SetItemHeight(Integer v);
    bool IsOwnerDraw() const { return fStyle == csOwnerDrawFixed || fStyle == csOwnerDrawVariable; }
    // The height of item Index: MeasureItem for csOwnerDrawVariable, else ItemHeight.
    Integer RowHeight(Integer index);
    bool DroppedDown() const;
    void SetDroppedDown(bool v) { Perform(CB_SHOWDROPDOWN, v ? 1 : 0, 0); }
    Integer DroppedWidth() const { return fDroppedWidth; }
    // The edit part (csDropDown, csSimple); nullptr for the list styles.
    TCustomEdit* EditPart() const;
    TComboListPopup* ListPopup() const { return fList; }
    bool HasEditPart() const { return fStyle == csDropDown || fStyle == csSimple; }
    // The edit part's selection, or nothing for the list styles.
    Integer SelStart() const { return fEdit->SelStart(); }
    void SetSelStart(Integer v) { fEdit->SetSelStart(v); }
    Integer SelLength() const { return fEdit->SelLength(); }
    void SetSelLength(Integer v) { fEdit->SetSelLength(v); }
    void SelectAll() { fEdit->SelectAll(); }
    void SetText(const String& v) override;
    void SetBounds(Integer l, Integer t, Integer w, Integer h) override;
    TCanvas* Canvas() { return fCanvas.get(); }
    TTextRole TextRole() const override { return TTextRole::trList; }
    std::vector<String> TextRoleItems() const override;
    Integer TextRoleValue() const override { return fItemIndex; }
    void SetTextRoleValue(Integer v) override { SetItemIndex(v); }
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;
    TDrawItemEvent OnDrawItem;
    TMeasureItemEvent OnMeasureItem;
    void Dispatch(TMessage& message) override;
    // Picks item Index from the list (the mouse or Enter in the list): selection, Select, Click, Change.
    void PickItem(Integer index);

protected:
    virtual void Change() { OnChange(this); }
    virtual void Select() { OnSelect(this); }
    virtual void DropDown() { OnDropDown(this); }
    virtual void CloseUp() { OnCloseUp(this); }
    // Paints item Index into Rect on Canvas, whose brush and font are set for the state: OnDrawItem for the
    // owner-drawn styles when assigned, else the item's text.
    virtual void DrawItem(Integer index, const TRect& rect, TOwnerDrawState state);
    // csOwnerDrawVariable: OnMeasureItem may change Height from ItemHeight.
    virtual void MeasureItem(Integer index, Integer& height);
    void KeyDown(Word& key, TShiftState shift) override;
    bool WantsKey(Word key) const override;
    void KeyPress(Char& key) override;
    // The typed character goes into the edit part (what the platform's window does with a key that the key
    // handling left).
    void DefaultKeyPress(Char& key);
    // The auto-complete search: the first item starting with the text (CB_FINDSTRING), -1 for none.
    Integer FindItem(const String& text) { return Integer(Perform(CB_FINDSTRING, WPARAM(-1), LPARAM(&text))); }
    void PaintWindow(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    // The drop-down button's rectangle.
    TRect ButtonRect() const;

private:
    friend class TComboListPopup;
    void EditChange(TObject*);
    void ShowList(bool show);
    void LayoutEdit();
    std::unique_ptr<TStringList> fItems;
    std::unique_ptr<TCanvas> fCanvas;
    TCustomEdit* fEdit;
    TComboListPopup* fList;
    TComboBoxStyle fStyle = csDropDown;
    Integer fItemIndex = -1;
    Integer fDropDownCount = 8;
    Integer fDroppedWidth = 0;
    Integer fItemHeight = 17;
    bool fAutoComplete = true;
    bool fAutoDropDown = false;
    bool fAutoCloseUp = false;
    Cardinal fAutoCompleteDelay = 500;
    Cardinal fLastTime = 0;
    String fFilter;
    bool fSettingText = false;
};

class TComboBox : public TCustomComboBox {
    QX_CLASS(TComboBox, TCustomComboBox)
public:
    using TCustomComboBox::TCustomComboBox;
};
