// The masked edit (the platform's mask edit) and the messages of dialog keys and cancelled mouse modes that
// controls use.
#pragma once

#include "platform/vcl/StdCtrls.h"

constexpr Cardinal WM_UPDATEUISTATE = 0x0128, WM_GESTURE = 0x0119;
constexpr Cardinal CM_DESIGNHITTEST = CM_BASE + 28;
constexpr Word VK_F2 = 0x71;

// The time within which a second click is a double click, in milliseconds.
Cardinal GetDoubleClickTime();

// The mask does not hold: "Invalid input value.  Use escape key to abandon changes".
QX_EXCEPTION(EDBEditError, Exception)

// A one-line edit whose text can follow an edit mask: "0" a digit, "9" a digit or a blank, "#" a digit, sign
// or blank, "L" a letter, "l" a letter or a blank, "A" a letter or a digit, "a" also a blank, "C"/"c" any
// character, "\" makes the next one a literal; "!", ">" and "<" are read over and the mask's own fields after
// ";" are not read. A typed character that the mask refuses at its place beeps; typing, deleting, cutting and
// pasting into a masked text ask EditCanModify first; Escape resets the text it had when it was entered;
// leaving it validates the mask.
class TCustomMaskEdit : public TCustomEdit {
    QX_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    explicit TCustomMaskEdit(TComponent* owner = nullptr);
    const String& EditMask() const { return fEditMask; }
    void SetEditMask(const String& v);
    bool IsMasked() const { return !fEditMask.empty(); }
    // The text as typed (the text here).
    String EditText() const { return Text(); }
    void SetEditText(const String& v) { SetText(v); }
    // Raises EDBEditError when a masked text misses a required character or holds a wrong one.
    virtual void ValidateEdit();
    // Whether the text may change now.
    virtual bool EditCanModify() { return true; }
    // Back to the text of the last entry; nothing changed.
    virtual void Reset();
    // Places the caret on a position the mask allows (nothing to do for this mask form).
    virtual void CheckCursor() {}
    // Whether Text fits Mask (the mask part before the first ';').
    static bool MaskMatches(const String& mask, const String& text);
    // Whether the mask takes Ch at the 0-based Position (past the mask's end: no).
    static bool MaskAccepts(const String& mask, Integer position, Char ch);
    void Dispatch(TMessage& message) override;

protected:
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(Char& key) override;

private:
    String fEditMask;
    String fOldValue;
};
