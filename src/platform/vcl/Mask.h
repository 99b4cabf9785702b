// The edit with a caret, a selection and an edit mask (the platform's mask edit), the edit messages it
// answers, the window caret, and the messages of dialog keys and cancelled mouse modes that controls use.
#pragma once

#include "platform/vcl/StdCtrls.h"

constexpr Cardinal WM_CANCELMODE = 0x001F, WM_UPDATEUISTATE = 0x0128, WM_CUT = 0x0300, WM_COPY = 0x0301,
                   WM_PASTE = 0x0302, WM_CLEAR = 0x0303, WM_GESTURE = 0x0119;
constexpr Cardinal EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_SETRECTNP = 0x00B4, EM_SCROLLCARET = 0x00B7,
                   EM_LIMITTEXT = 0x00C5, EM_CHARFROMPOS = 0x00D7;
// Notification code of WM_COMMAND (high word of WParam) after the text changed.
constexpr Word EN_CHANGE = 0x0300;
constexpr Cardinal DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4, DLGC_WANTCHARS = 0x80;
constexpr Cardinal CM_CTL3DCHANGED = CM_BASE + 16, CM_DESIGNHITTEST = CM_BASE + 28;
constexpr Word VK_PRIOR = 0x21, VK_NEXT = 0x22, VK_END = 0x23, VK_HOME = 0x24, VK_INSERT = 0x2D, VK_F2 = 0x71;
constexpr Integer crHSplit = -14, crVSplit = -15;

// The caret of the calling thread: one at a time, owned by one window.
bool CreateCaret(HWND wnd, Integer width, Integer height);
bool DestroyCaret();
bool SetCaretPos(Integer x, Integer y);
bool GetCaretPos(TPoint& p);
HWND CaretOwner();
// The time within which a second click is a double click, in milliseconds.
Cardinal GetDoubleClickTime();

// An edit that keeps a caret and a selection: typed text replaces the selection, arrows, Home and End move
// the caret (with Shift they extend the selection), Backspace and Delete remove, WM_CUT/WM_COPY/WM_PASTE/
// WM_CLEAR go through the clipboard. Every change of the text is told to the parent as WM_COMMAND with
// EN_CHANGE. An EditMask limits what may be typed at each position: "0" a digit, "9" a digit or a blank,
// "L" a letter, "l" a letter or a blank, "A" a letter or a digit, "a" also a blank; other mask characters
// take anything (the mask's own fields after ";" are not read).
class TCustomMaskEdit : public TCustomEdit {
    QX_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    explicit TCustomMaskEdit(TComponent* owner = nullptr);

    const String& EditMask() const { return fEditMask; }
    void SetEditMask(const String& value) { fEditMask = value; }
    Integer SelStart() const { return fSelStart; }
    Integer SelLength() const { return fSelLength; }
    void SetSelStart(Integer value);
    void SetSelLength(Integer value);
    String SelText() const;
    void SelectAll();
    Integer CaretPos() const { return fCaret; }
    // The formatting rectangle set by EM_SETRECTNP.
    const TRect& FormatRect() const { return fFormatRect; }
    void SetText(const String& value) override;
    void Dispatch(TMessage& message) override;

protected:
    // Whether the text may change (typing, deleting, pasting).
    virtual bool EditCanModify() { return !ReadOnly(); }
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(Char& key) override;
    void PaintWindow(HDC dc) override;

private:
    void Select(Integer anchor, Integer caret);
    void ReplaceSelection(const String& text);
    void TextChanged();
    void PlaceCaret();
    bool MaskAccepts(Integer position, Char ch) const;
    Integer CharFromX(Integer x);
    String fEditMask;
    Integer fSelStart = 0;
    Integer fSelLength = 0;
    Integer fCaret = 0;
    TRect fFormatRect;
};
