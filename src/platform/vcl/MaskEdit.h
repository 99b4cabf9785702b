// The masked edit: a one-line edit whose text can follow an edit mask (required and optional digits,
// letters and characters between literals). Typing into a masked edit asks EditCanModify first; Escape
// resets it to the text it had when it was entered; leaving it validates the mask.
#pragma once

#include "platform/vcl/StdCtrls.h"

// The mask does not hold: "Invalid input value.  Use escape key to abandon changes".
QX_EXCEPTION(EDBEditError, Exception)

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
    // Whether the text may change now (asked before a key changes a masked text).
    virtual bool EditCanModify() { return true; }
    // Back to the text of the last entry; nothing changed.
    virtual void Reset();
    // Places the caret on a position the mask allows (nothing to do for this mask form).
    virtual void CheckCursor() {}
    // Whether Text fits Mask (the mask part before the first ';').
    static bool MaskMatches(const String& mask, const String& text);
    void Dispatch(TMessage& message) override;

protected:
    void KeyPress(Char& key) override;

private:
    String fEditMask;
    String fOldValue;
};
