/*
 * Turns key and text events into two results: inline completion of the typed item and a commit of
 * what the user changed. Change decides whether completion may run; CompleteText then gets the
 * item from GetCompletionPrefix and a candidate from FindFirst, which passes it through fTextFirst
 * and fIDFirst. Separately, the text kept on entry and the key flags tell DoTextChanged when to
 * call DoUserChange. Handlers run along the way may free the edit, hence the TSurvival checks
 * before members are touched again.
 */
#include "composite/uQxCustComboEdit.h"
#include "platform/rtl/Survival.h"

#include "controls/iControls.h"
#include "platform/db/DB.h"

TQxCustComboEdit::TQxCustComboEdit(TComponent* AOwner) : TQCLCustComboEdit(AOwner) {}

bool TQxCustComboEdit::FindFirst(const String&) {
    fTextFirst.clear();
    return false;
}

IPtr<IQxContext> TQxCustComboEdit::GetContext() {
    return CFxCmplTalmyr::FindContext(OnGetContext, {this, DataSource()});
}

void TQxCustComboEdit::ChangeText(const String& AText) {
    // Equal text must leave fPreviousText alone and set nothing.
    if (AText == Text()) return;
    fPreviousText = Text();
    SetText(AText);
}

// Walks the items from the left, making the caret relative to each one. For "ab,cde" with the
// caret at 5, "ab" is too short, so the caret becomes 2 and AStart 4; "cde" then gives ALength 3
// and the prefix "cd". Right after a comma, or past the end, the prefix is empty.
String TQxCustComboEdit::GetCompletionPrefix(const String& AText, Integer ACaretPos, Integer& AStart,
                                             Integer& ALength, bool& AHandled) {
    AHandled = false;
    AStart = 1;
    ALength = 0;
    if (ACaretPos >= 1 && ACaretPos <= Integer(AText.size()) && AText[ACaretPos - 1] == u',') return String();
    String rest = AText;
    Integer caret = ACaretPos;
    while (true) {
        const size_t comma = rest.find(u',');
        const String item = comma == String::npos ? rest : rest.substr(0, comma);
        if (Integer(item.size()) >= caret) {
            ALength = Integer(item.size());
            return item.substr(0, size_t(std::max(caret, 0)));
        }
        if (comma == String::npos) return String();
        caret -= Integer(item.size()) + 1;
        AStart += Integer(item.size()) + 1;
        rest.erase(0, comma + 1);
    }
}

void TQxCustComboEdit::CompleteText() {
    if (IsWhispererMode()) {
        ShowWhisperer();
        return;
    }
    const Integer caret = SelStart();
    Integer start = 0, length = 0;
    bool handled = false;
    const String prefix = GetCompletionPrefix(Text(), caret, start, length, handled);
    if (prefix.empty()) return;
    // Writing the completed text can bring Change back in; with the flag off it does not start a
    // second completion.
    fComplete = false;
    // the search's, the choice's and the text's handlers may free the edit
    const TSurvival self(this);
    try {
        // A handled prefix means the override has already searched and filled the candidate.
        const bool found = handled || FindFirst(prefix);
        if (!self) return;
        if (found) {
            if (fAutoLookUp) SelectByID(fIDFirst, false);
            if (!self) return;
            fDisableWhispererWindowUpdate = true;
            try {
                const String text = Text();
                // For "ab,cd" with length 2 and candidate "cdef" this gives "ab,cdef"; the
                // selection below then runs from 4 + 4 - 1 = 7 back to the caret at 5, over "ef".
                ChangeText(text.substr(0, text.size() - std::min<size_t>(size_t(length), text.size())) + fTextFirst);
            } catch (...) {
                if (self) fDisableWhispererWindowUpdate = false;
                throw;
            }
            if (!self) return;
            fDisableWhispererWindowUpdate = false;
            // the caret stays where the user typed; the completed tail is selected
            Perform(EM_SETSEL, WPARAM(start + Integer(fTextFirst.size()) - 1), LPARAM(caret));
        }
    } catch (...) {
        if (self) fComplete = true;
        throw;
    }
    fComplete = true;
}

bool TQxCustComboEdit::IsOnSiteForm() { return CFxCmplTalmyr::IsParentedOnSiteForm(this); }

bool TQxCustComboEdit::IsValidChar(Char AKey) {
    bool result = TQCLCustComboEdit::IsValidChar(AKey);
    if (result && DataLink() && DataLink()->DataSet()) {
        // The dataset can only narrow the control's verdict, as it is asked after the control has
        // accepted the character.
        if (auto* check = dynamic_cast<IQxValidationCharObject*>(DataLink()->DataSet()))
            result = check->IsValidChar(DataField(), AKey);
    }
    return result;
}

void TQxCustComboEdit::Dispatch(TMessage& message) {
    if (message.Msg == CM_ENTER) fTextBeforeKeyDown = Text();
    TQCLCustComboEdit::Dispatch(message);
}

void TQxCustComboEdit::KeyDown(Word& Key, TShiftState Shift) {
    fWasKeyDown = true;
    if (Key == VK_RETURN && !IsDroppedDown()) {
        // the commit's handlers may free the edit
        const TSurvival self(this);
        DoUserChange();
        if (!self) return;
    }
    // The inherited handling gets Key by reference and may change it, while Change needs the real
    // code in fKey.
    const Word key = Key;
    // the key may free the edit (a list's item shown whose OnChange frees it)
    const TSurvival self(this);
    TQCLCustComboEdit::KeyDown(Key, Shift);
    if (!self) return;
    fKey = key;
}

void TQxCustComboEdit::KeyPress(Char& Key) {
    if (Key == u'\t') {
        Key = 0;
        return;
    }
    TQCLCustComboEdit::KeyPress(Key);
}

void TQxCustComboEdit::KeyUp(Word& Key, TShiftState Shift) {
    // A key pressed elsewhere and released here does not count, because fWasKeyDown is still
    // false.
    if (!fChangedByUser && Focused() && fWasKeyDown && Text() != fTextBeforeKeyDown && Key != VK_RETURN &&
        !(Shift & (1u << ssAlt)) && !(Shift & (1u << ssCtrl)))
        fChangedByUser = true;
    fWasKeyDown = false;
    TQCLCustComboEdit::KeyUp(Key, Shift);
}

void TQxCustComboEdit::DoTextChanged() {
    TQCLCustComboEdit::DoTextChanged();
    if (fChangedByUser || (fWasKeyDown && Text() != fTextBeforeKeyDown)) {
        const TSurvival self(this);
        DoUserChange();
        if (!self) return;
        // Cleared only after the commit returns, so an exception leaves the change marked.
        fChangedByUser = false;
    }
}

void TQxCustComboEdit::Change() {
    // the OnChange may free the edit
    const TSurvival self(this);
    TQCLCustComboEdit::Change();
    if (!self || IsLoading()) return;
    // Taken before completion: "a" completed to "abc" stores 1, so typing "b" over the tail gives
    // length 2 and completes again.
    const Integer length = Integer(Text().size());
    if (!fDoNotFindFirstValid && fComplete) {
        // After Backspace or Delete, completion would put back what was just removed.
        if ((fKey != VK_BACK && fKey != VK_DELETE) || IsWhispererMode()) {
            if (length >= Integer(fMinLength) && (length > fLastTextLength || IsWhispererMode())) CompleteText();
            if (!self) return;
        }
    }
    // the length as typed, not as completed: the next character typed over the selected tail is shorter
    // than the completed text and must still complete
    fLastTextLength = length;
}
