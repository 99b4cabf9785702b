#include "platform/vcl/Mask.h"

#include "platform/rtl/Character.h"
#include "platform/vcl/MessageBox.h"

Cardinal GetDoubleClickTime() { return 500; }

namespace {
// One position of a mask: a literal, or a class of characters, required or not.
struct TMaskPos {
    Char Kind = 0; // 0: literal
    Char Literal = 0;
    bool Required = false;
};

std::vector<TMaskPos> ParseMask(const String& mask) {
    std::vector<TMaskPos> out;
    for (size_t i = 0; i < mask.size(); ++i) {
        Char c = mask[i];
        if (c == u';') break;
        if (c == u'!' || c == u'>' || c == u'<') continue;
        if (c == u'\\' && i + 1 < mask.size()) {
            out.push_back({0, mask[++i], true});
            continue;
        }
        switch (c) {
        case u'0': case u'L': case u'A': case u'C': out.push_back({c, 0, true}); break;
        case u'9': case u'#': case u'l': case u'a': case u'c': out.push_back({c, 0, false}); break;
        default: out.push_back({0, c, true}); break;
        }
    }
    return out;
}

bool Fits(const TMaskPos& p, Char c) {
    switch (p.Kind) {
    case 0: return c == p.Literal;
    case u'0': case u'9': return TCharacter::IsDigit(c) || (c == u' ' && p.Kind == u'9');
    case u'#': return TCharacter::IsDigit(c) || c == u'+' || c == u'-' || c == u' ';
    case u'L': case u'l': return TCharacter::IsLetter(c) || (c == u' ' && p.Kind == u'l');
    case u'A': case u'a': return TCharacter::IsLetter(c) || TCharacter::IsDigit(c) || (c == u' ' && p.Kind == u'a');
    default: return true;
    }
}
} // namespace

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::SetEditMask(const String& v) {
    if (v == fEditMask) return;
    fEditMask = v;
    Invalidate();
}

bool TCustomMaskEdit::MaskMatches(const String& mask, const String& text) {
    std::vector<TMaskPos> m = ParseMask(mask);
    if (text.size() > m.size()) return false;
    for (size_t i = 0; i < m.size(); ++i) {
        if (i >= text.size() || (text[i] == u' ' && m[i].Kind != 0)) {
            if (m[i].Required && m[i].Kind != 0) return false;
            if (i >= text.size() && m[i].Kind == 0) return false;
            continue;
        }
        if (!Fits(m[i], text[i])) return false;
    }
    return true;
}

bool TCustomMaskEdit::MaskAccepts(const String& mask, Integer position, Char ch) {
    std::vector<TMaskPos> m = ParseMask(mask);
    if (m.empty()) return true;
    if (position < 0 || position >= Integer(m.size())) return false;
    // A literal's place takes anything typed: the literal itself is checked when the edit is left.
    const TMaskPos& p = m[size_t(position)];
    return p.Kind == 0 || Fits(p, ch);
}

void TCustomMaskEdit::ValidateEdit() {
    if (IsMasked() && Modified() && !MaskMatches(fEditMask, Text()))
        throw EDBEditError(u"Invalid input value.  Use escape key to abandon changes");
}

void TCustomMaskEdit::Reset() {
    if (!Modified()) return;
    SetText(fOldValue);
    SetModified(false);
}

void TCustomMaskEdit::KeyDown(Word& key, TShiftState shift) {
    if (IsMasked() && key == VK_DELETE && !EditCanModify()) key = 0;
    TCustomEdit::KeyDown(key, shift);
}

void TCustomMaskEdit::KeyPress(Char& key) {
    if (IsMasked() && key == 27) {
        Reset();
        key = 0;
    }
    if (IsMasked() && key != 0 && (key >= 0x20 || key == u'\b' || key == 22 || key == 24) && !EditCanModify())
        key = 0;
    if (IsMasked() && key >= 0x20 && !MaskAccepts(fEditMask, SelStart(), key)) {
        MessageBeep(0);
        key = 0;
    }
    TCustomEdit::KeyPress(key);
}

void TCustomMaskEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_ENTER:
        fOldValue = Text();
        break;
    case CM_EXIT:
        ValidateEdit();
        break;
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
        if (IsMasked() && !EditCanModify()) return;
        break;
    default: break;
    }
    TCustomEdit::Dispatch(m);
}
