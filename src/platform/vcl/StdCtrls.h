// The standard controls that forms are made of: labels, edits and buttons.
#pragma once

#include <memory>

#include "platform/rtl/StringList.h"
#include "platform/vcl/Controls.h"

enum TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
QX_DECLARE_ENUM_TYPEINFO(TTextLayout)

// Published: Alignment, Layout, WordWrap, AutoSize, Transparent, ShowAccelChar and TControl's.
class TCustomLabel : public TGraphicControl {
    QX_CLASS(TCustomLabel, TGraphicControl)
    QX_PUBLISHED
public:
    explicit TCustomLabel(TComponent* owner = nullptr);
    TAlignment Alignment() const { return fAlignment; }
    void SetAlignment(TAlignment v);
    TTextLayout Layout() const { return fLayout; }
    void SetLayout(TTextLayout v);
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool v);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool v);
    bool ShowAccelChar() const { return fShowAccelChar; }
    void SetShowAccelChar(bool v);
    TWinControl* FocusControl() const { return fFocusControl; }
    void SetFocusControl(TWinControl* v) { fFocusControl = v; }
    // The DrawText flags of the caption.
    Cardinal TextFlags() const;
    void AdjustBounds();
    // The text painted and measured (the caption here).
    virtual String GetLabelText() const { return Caption(); }
    TTextRole TextRole() const override { return TTextRole::trLabel; }
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;

private:
    TAlignment fAlignment = taLeftJustify;
    TTextLayout fLayout = tlTop;
    bool fWordWrap = false;
    bool fAutoSize = true;
    bool fTransparent = false;
    bool fShowAccelChar = true;
    TWinControl* fFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
    QX_CLASS(TLabel, TCustomLabel)
public:
    using TCustomLabel::TCustomLabel;
};

// A one-line edit: typed characters go in at the end, Backspace takes the last one away.
// Published: ReadOnly, MaxLength, PasswordChar, Text (as Caption) and TWinControl's.
class TCustomEdit : public TWinControl {
    QX_CLASS(TCustomEdit, TWinControl)
    QX_PUBLISHED
public:
    explicit TCustomEdit(TComponent* owner = nullptr);
    bool ReadOnly() const { return fReadOnly; }
    void SetReadOnly(bool v) { fReadOnly = v; }
    Integer MaxLength() const { return fMaxLength; }
    void SetMaxLength(Integer v) { fMaxLength = std::max(0, v); }
    Char PasswordChar() const { return fPasswordChar; }
    void SetPasswordChar(Char v);
    TNotifyEvent OnChange;
    TTextRole TextRole() const override { return TTextRole::trEdit; }
    void Dispatch(TMessage& message) override;

protected:
    void KeyPress(Char& key) override;
    void PaintWindow(HDC dc) override;

private:
    bool fReadOnly = false;
    Integer fMaxLength = 0;
    Char fPasswordChar = 0;
};

class TEdit : public TCustomEdit {
    QX_CLASS(TEdit, TCustomEdit)
public:
    using TCustomEdit::TCustomEdit;
};

// A push button: a click sets its modal result on the form; Enter clicks the default button, Escape the
// cancel button. Published: Default, Cancel, ModalResult and TWinControl's.
class TButton : public TWinControl {
    QX_CLASS(TButton, TWinControl)
    QX_PUBLISHED
public:
    explicit TButton(TComponent* owner = nullptr);
    bool Default() const { return fDefault; }
    void SetDefault(bool v);
    bool Cancel() const { return fCancel; }
    void SetCancel(bool v) { fCancel = v; }
    Integer ModalResult() const { return fModalResult; }
    void SetModalResult(Integer v) { fModalResult = v; }
    // The menu a split button drops down (not owned).
    TComponent* DropDownMenu() const { return fDropDownMenu; }
    void SetDropDownMenu(TComponent* v) { fDropDownMenu = v; }
    // Whether the caption breaks into lines; read by the style hooks that draw the caption.
    bool WordWrap() const { return fWordWrap; }
    void SetWordWrap(bool v) { fWordWrap = v; }
    void Click() override;
    TTextRole TextRole() const override { return TTextRole::trButton; }
    void Dispatch(TMessage& message) override;

protected:
    void PaintWindow(HDC dc) override;
    void KeyDown(Word& key, TShiftState shift) override;
    bool WantsKey(Word key) const override;

private:
    bool fDefault = false;
    bool fCancel = false;
    Integer fModalResult = 0;
    TComponent* fDropDownMenu = nullptr;
    bool fWordWrap = false;
    bool fPressed = false;
};

// The unstyled face of a check box or radio button (AKind DFCS_BUTTONCHECK or DFCS_BUTTONRADIO): the box at
// the left, centred, and the caption beside it.
void PaintCheckControl(TWinControl* AControl, HDC dc, Cardinal AKind, bool AChecked);

// A check box: a click toggles Checked. Published: Checked, Caption and TWinControl's.
class TCheckBox : public TWinControl {
    QX_CLASS(TCheckBox, TWinControl)
    QX_PUBLISHED
public:
    explicit TCheckBox(TComponent* owner = nullptr);
    bool Checked() const { return fChecked; }
    void SetChecked(bool v);
    void Click() override;
    TTextRole TextRole() const override { return TTextRole::trCheck; }
    Integer TextRoleValue() const override { return fChecked ? 1 : 0; }

protected:
    void PaintWindow(HDC dc) override;
    void KeyDown(Word& key, TShiftState shift) override;

private:
    bool fChecked = false;
};

// A list of lines, one of them selected (ItemIndex, -1 for none). Published: ItemIndex and TWinControl's.
class TCustomListBox : public TWinControl {
    QX_CLASS(TCustomListBox, TWinControl)
    QX_PUBLISHED
public:
    explicit TCustomListBox(TComponent* owner = nullptr);
    ~TCustomListBox() override;
    TStrings* Items() const { return fItems.get(); }
    Integer ItemIndex() const { return fItemIndex; }
    void SetItemIndex(Integer v);
    Integer ItemHeight() const;
    // The item under a client point, -1 when none.
    Integer ItemAtPos(const TPoint& p) const;
    TNotifyEvent OnChange;
    TTextRole TextRole() const override { return TTextRole::trList; }
    std::vector<String> TextRoleItems() const override;
    Integer TextRoleValue() const override { return fItemIndex; }
    void SetTextRoleValue(Integer v) override { SetItemIndex(v); }

protected:
    void PaintWindow(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void KeyDown(Word& key, TShiftState shift) override;

private:
    std::unique_ptr<TStringList> fItems;
    Integer fItemIndex = -1;
};

class TListBox : public TCustomListBox {
    QX_CLASS(TListBox, TCustomListBox)
public:
    using TCustomListBox::TCustomListBox;
};
