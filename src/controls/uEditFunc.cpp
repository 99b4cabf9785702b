/*
 * Replaces and removes text for edits, and puts a bound field link into edit state before a key
 * changes the text.
 */
#include "controls/uEditFunc.h"

#include "controls/uDataSetLinks.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/StdCtrls.h"

String ReplaceAllText(const String& ASource, const String& ASubStr, const String& ANewStr) {
    if (ASubStr.empty()) return ASource;
    String result;
    size_t from = 0;
    for (;;) {
        size_t at = ASource.find(ASubStr, from);
        if (at == String::npos) {
            result.append(ASource, from, String::npos);
            return result;
        }
        result.append(ASource, from, at - from);
        result += ANewStr;
        // The search resumes behind the match in the source, so replacing "a" by "aa" in "aba"
        // gives "aabaa" and ends.
        from = at + ASubStr.size();
    }
}

String RemoveChar(const String& ASource, Char AChar) {
    String result = ASource;
    std::erase(result, AChar);
    return result;
}

void DataLinkKeyDown(TControl* AControl, TFieldDataLink* ALink, Word& Key, TShiftState Shift) {
    if (!TComponentHelper::IsDataLinkBound(AControl, ALink)) return;
    if (Key == VK_DELETE || (Key == VK_INSERT && (Shift & (1u << ssShift)))) ALink->Edit();
}

void DataLinkKeyPress(TControl* AControl, TFieldDataLink* ALink, Char& Key, bool AValid) {
    if (!TComponentHelper::IsDataLinkBound(AControl, ALink)) return;
    if (Key >= 32 && !AValid) {
        MessageBeep(0);
        // Zero then reaches the default branch below, where it is under 32, so a refused character
        // does not ask for edit state.
        Key = 0;
    }
    switch (Key) {
    // Backspace, Ctrl+V and Ctrl+X arrive as control characters below 32 yet change the text, so
    // they need edit state too.
    case 8:
    case 22:
    case 24:
        if (!ALink->Edit()) Key = 0;
        break;
    case 27: {
        // the field's value taken back runs the control's change handler, which may free the control
        const TSurvival alive(AControl);
        ALink->Reset();
        if (!alive) {
            Key = 0;
            break;
        }
        if (auto* edit = dynamic_cast<TCustomEdit*>(AControl)) edit->SelectAll();
        Key = 0;
        break;
    }
    default:
        if (Key >= 32 && !ALink->Edit()) Key = 0;
        break;
    }
}
