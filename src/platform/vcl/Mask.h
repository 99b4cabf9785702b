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
// character, "\" makes the next one a literal, "/" and ":" are the date and time separators; ">" upper-cases
// what is typed from there, "<" lower-cases it, "<>" stops either; "!" is read over. After the mask, ";0" keeps
// the literals out of Text (";1", the default, keeps them in) and the next field's character shows the blanks
// ("_" by default). Typing fills the mask's positions: a character overwrites the one at the caret (literals
// are stepped over) and the text never grows past the mask; Backspace, Delete, cutting and clearing blank the
// positions; a paste is typed. A typed character that the mask refuses at its place beeps; typing, deleting,
// cutting and pasting into a masked text ask EditCanModify first; Escape resets the text it had when it was
// entered; leaving it validates the mask.
class TCustomMaskEdit : public TCustomEdit {
    QX_CLASS(TCustomMaskEdit, TCustomEdit)
public:
    explicit TCustomMaskEdit(TComponent* owner = nullptr);
    const String& EditMask() const { return fEditMask; }
    void SetEditMask(const String& v);
    bool IsMasked() const { return !fEditMask.empty(); }
    // The text as shown: the literals in place and the blank character where nothing is typed. An empty text,
    // or one set as EditText, stays as it is until the user types into it.
    const String& EditText() const { return TCustomEdit::Text(); }
    void SetEditText(const String& v) { TCustomEdit::SetText(v); }
    // The text as stored: EditText with spaces for the blanks and, under ";0", without the literals.
    String Text() const;
    // Takes a stored text into the mask's positions (the literals included under ";1").
    void SetText(const String& v) override;
    // Raises EDBEditError when a masked text misses a required character or holds a wrong one.
    virtual void ValidateEdit();
    // Whether the text may change now.
    virtual bool EditCanModify() { return true; }
    // Back to the text of the last entry; nothing changed.
    virtual void Reset();
    // Places the caret on a position the mask allows (nothing to do for this mask form).
    virtual void CheckCursor() {}
    // Whether an edit text fits Mask (the mask part before the first ';').
    static bool MaskMatches(const String& mask, const String& text);
    void Dispatch(TMessage& message) override;

protected:
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(Char& key) override;

private:
    // Types Chars from the caret on, over the selection: false when the mask took none of them.
    bool TypeIntoMask(const String& chars, bool skipRefused);
    // Blanks the selection, else the position before the caret (Back) or at it.
    void BlankInMask(bool back);
    // Puts the mask's positions [From, To) of Shaped in place and the caret at Caret, as the user's change.
    void PutIntoMask(const String& shaped, Integer from, Integer to, Integer caret);
    String fEditMask;
    String fOldValue;
};
