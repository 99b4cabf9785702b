// The standard controls that forms are made of: labels, edits and buttons.
#pragma once

#include "platform/vcl/Controls.h"

enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
QX_DECLARE_ENUM_TYPEINFO(TAlignment)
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
    bool fPressed = false;
};
