#include "platform/vcl/Mask.h"

#include "platform/rtl/Character.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/MessageBox.h"

Cardinal GetDoubleClickTime() { return 500; }

namespace {
// One position of a mask: a literal, or a class of characters, required or not, with the case typing gets.
struct TMaskPos {
    Char Kind = 0; // 0: literal
    Char Literal = 0;
    bool Required = false;
    Char Case = 0; // '>' upper, '<' lower, 0 as typed
};

struct TMaskForm {
    std::vector<TMaskPos> Pos;
    bool SaveLiterals = true;
    Char Blank = u'_';
    Integer Size() const { return Integer(Pos.size()); }
    bool Literal(Integer i) const { return Pos[size_t(i)].Kind == 0; }
};

TMaskForm ParseMask(const String& mask) {
    TMaskForm out;
    Char letterCase = 0;
    size_t i = 0;
    for (; i < mask.size(); ++i) {
        Char c = mask[i];
        if (c == u';') break;
        if (c == u'!') continue;
        if (c == u'<' && i + 1 < mask.size() && mask[i + 1] == u'>') {
            letterCase = 0;
            ++i;
            continue;
        }
        if (c == u'>' || c == u'<') {
            letterCase = c;
            continue;
        }
        if (c == u'\\' && i + 1 < mask.size()) {
            out.Pos.push_back({0, mask[++i], true, letterCase});
            continue;
        }
        switch (c) {
        case u'0': case u'L': case u'A': case u'C': out.Pos.push_back({c, 0, true, letterCase}); break;
        case u'9': case u'#': case u'l': case u'a': case u'c': out.Pos.push_back({c, 0, false, letterCase}); break;
        case u'/': out.Pos.push_back({0, FormatSettings.DateSeparator, true, letterCase}); break;
        case u':': out.Pos.push_back({0, FormatSettings.TimeSeparator, true, letterCase}); break;
        default: out.Pos.push_back({0, c, true, letterCase}); break;
        }
    }
    // ";0" keeps the literals out of the stored text; the next field gives the blank character
    if (i < mask.size()) {
        const size_t blank = mask.find(u';', i + 1);
        out.SaveLiterals = !(i + 1 < mask.size() && mask[i + 1] == u'0' && (i + 2 == mask.size() || mask[i + 2] == u';'));
        if (blank != String::npos && blank + 1 < mask.size()) out.Blank = mask[blank + 1];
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

// Whether a position holds nothing: a space, or the blank character where it could not be typed (a blank "0"
// over digits is a typed zero as well).
bool IsBlank(const TMaskForm& f, Integer i, Char c) {
    const TMaskPos& p = f.Pos[size_t(i)];
    return p.Kind != 0 && (c == u' ' || (c == f.Blank && !Fits(p, c)));
}

Char Cased(const TMaskPos& p, Char c) {
    return p.Case == u'>' ? TCharacter::ToUpper(c) : p.Case == u'<' ? TCharacter::ToLower(c) : c;
}

// A text in the mask's positions: with the literals at their places (WithLiterals) or without them. What does
// not fit a position is kept as it came; the check on leaving finds it.
String IntoMask(const TMaskForm& f, const String& text, bool withLiterals) {
    String out(size_t(f.Size()), u' ');
    size_t j = 0;
    for (Integer i = 0; i < f.Size(); ++i) {
        if (f.Literal(i)) {
            out[size_t(i)] = f.Pos[size_t(i)].Literal;
            if (withLiterals && j < text.size()) ++j;
            continue;
        }
        const Char c = j < text.size() ? text[j++] : u' ';
        out[size_t(i)] = c == u' ' ? f.Blank : c;
    }
    return out;
}

// Whether the text holds the mask's literals at their places, as far as it goes.
bool HoldsLiterals(const TMaskForm& f, const String& text) {
    for (Integer i = 0; i < f.Size() && i < Integer(text.size()); ++i)
        if (f.Literal(i) && text[size_t(i)] != f.Pos[size_t(i)].Literal) return false;
    return true;
}

// Whether the text is in the mask's shape: as long as the mask, with its literals in place.
bool InShape(const TMaskForm& f, const String& text) {
    return Integer(text.size()) == f.Size() && HoldsLiterals(f, text);
}

// The edit text in the mask's shape, for typing into it. A text without the literals (one given before the mask,
// as stored under ";0") takes them between its characters, none of which is lost.
String Shaped(const TMaskForm& f, const String& editText) {
    return InShape(f, editText) ? editText : IntoMask(f, editText, HoldsLiterals(f, editText));
}
} // namespace

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::SetEditMask(const String& v) {
    if (v == fEditMask) return;
    fEditMask = v;
    Invalidate();
}

String TCustomMaskEdit::Text() const {
    const String& shown = EditText();
    if (!IsMasked()) return shown;
    const TMaskForm f = ParseMask(fEditMask);
    // a text the user has not typed into keeps its own form
    if (!InShape(f, shown)) return shown;
    String out;
    out.reserve(shown.size());
    for (Integer i = 0; i < f.Size(); ++i) {
        const Char c = shown[size_t(i)];
        if (f.Literal(i)) {
            if (f.SaveLiterals) out += c;
        } else out += IsBlank(f, i, c) ? u' ' : c;
    }
    return out;
}

void TCustomMaskEdit::SetText(const String& v) {
    if (!IsMasked() || v.empty()) {
        TCustomEdit::SetText(v);
        return;
    }
    const TMaskForm f = ParseMask(fEditMask);
    Integer room = f.Size();
    if (!f.SaveLiterals)
        for (Integer i = 0; i < f.Size(); ++i) room -= f.Literal(i) ? 1 : 0;
    // a text longer than the mask is shown whole, never cut: leaving finds it wrong once the user changed it
    TCustomEdit::SetText(Integer(v.size()) > room ? v : IntoMask(f, v, f.SaveLiterals));
}

bool TCustomMaskEdit::MaskMatches(const String& mask, const String& text) {
    const TMaskForm f = ParseMask(mask);
    if (Integer(text.size()) > f.Size()) return false;
    for (Integer i = 0; i < f.Size(); ++i) {
        const TMaskPos& p = f.Pos[size_t(i)];
        if (i >= Integer(text.size())) {
            if (p.Required) return false;
            continue;
        }
        if (IsBlank(f, i, text[size_t(i)])) {
            if (p.Required) return false;
            continue;
        }
        if (!Fits(p, text[size_t(i)])) return false;
    }
    return true;
}

void TCustomMaskEdit::ValidateEdit() {
    if (IsMasked() && Modified() && !MaskMatches(fEditMask, EditText()))
        throw EDBEditError(u"Invalid input value.  Use escape key to abandon changes");
}

void TCustomMaskEdit::Reset() {
    if (!Modified()) return;
    SetText(fOldValue);
    SetModified(false);
}

void TCustomMaskEdit::PutIntoMask(const String& shaped, Integer from, Integer to, Integer caret) {
    const String& shown = EditText();
    if (shown.size() != shaped.size()) {
        // the first typing gives the text the mask's shape
        from = 0;
        to = Integer(shaped.size());
        Perform(EM_SETSEL, 0, LPARAM(shown.size()));
    } else Perform(EM_SETSEL, WPARAM(from), LPARAM(to));
    // the OnChange may free the edit
    const TSurvival self(this);
    if (shown.compare(size_t(from), size_t(to - from), shaped, size_t(from), size_t(to - from)) != 0 || shown.size() != shaped.size()) {
        // the mask fixes the text's length: a limit below it cuts none of its positions
        const Integer limit = MaxLength();
        if (limit > 0 && limit < Integer(shaped.size())) SetMaxLength(0);
        try {
            ReplaceSelection(shaped.substr(size_t(from), size_t(to - from)), true);
        } catch (...) {
            // a raising OnChange leaves the caret where the next key goes as well
            if (self) {
                SetMaxLength(limit);
                Perform(EM_SETSEL, WPARAM(caret), LPARAM(caret));
            }
            throw;
        }
        if (!self) return;
        SetMaxLength(limit);
    }
    Perform(EM_SETSEL, WPARAM(caret), LPARAM(caret));
}

bool TCustomMaskEdit::TypeIntoMask(const String& chars, bool skipRefused) {
    const TMaskForm f = ParseMask(fEditMask);
    const Integer size = f.Size();
    String t = Shaped(f, EditText());
    const Integer selFrom = std::clamp(SelStart(), 0, size), selTo = std::clamp(SelStart() + SelLength(), selFrom, size);
    for (Integer i = selFrom; i < selTo; ++i)
        if (!f.Literal(i)) t[size_t(i)] = f.Blank;
    Integer pos = selFrom, end = selTo;
    bool took = false;
    for (Char c : chars) {
        // a literal typed at its place steps over it; other characters go to the next position that is no literal
        while (pos < size && f.Literal(pos) && c != f.Pos[size_t(pos)].Literal) ++pos;
        if (pos >= size) break;
        if (f.Literal(pos)) {
            ++pos;
            took = true;
            continue;
        }
        c = Cased(f.Pos[size_t(pos)], c);
        if (!Fits(f.Pos[size_t(pos)], c)) {
            if (skipRefused) continue;
            return false;
        }
        t[size_t(pos++)] = c;
        end = std::max(end, pos);
        took = true;
    }
    if (!took && selTo == selFrom) return false;
    while (pos < size && f.Literal(pos)) ++pos;
    PutIntoMask(t, selFrom, end, pos);
    return true;
}

void TCustomMaskEdit::BlankInMask(bool back) {
    const TMaskForm f = ParseMask(fEditMask);
    const Integer size = f.Size();
    String t = Shaped(f, EditText());
    Integer from = std::clamp(SelStart(), 0, size), to = std::clamp(SelStart() + SelLength(), from, size);
    Integer caret = from;
    if (from == to) {
        // the nearest position that is no literal, behind the caret or at it
        Integer i = back ? from - 1 : from;
        while (i >= 0 && i < size && f.Literal(i)) i += back ? -1 : 1;
        if (i < 0 || i >= size) return;
        from = i;
        to = i + 1;
        if (back) caret = i;
    }
    for (Integer i = from; i < to; ++i)
        if (!f.Literal(i)) t[size_t(i)] = f.Blank;
    PutIntoMask(t, from, to, caret);
}

void TCustomMaskEdit::KeyDown(Word& key, TShiftState shift) {
    if (IsMasked() && key == VK_DELETE && !EditCanModify()) key = 0;
    if (!IsMasked() || key != VK_DELETE || (shift & (1u << ssShift))) {
        TCustomEdit::KeyDown(key, shift);
        return;
    }
    // Delete blanks a position; the OnKeyDown first, which may free the edit
    const TSurvival self(this);
    TWinControl::KeyDown(key, shift);
    if (self && key != 0 && !TCustomEdit::ReadOnly()) BlankInMask(false);
}

void TCustomMaskEdit::KeyPress(Char& key) {
    if (IsMasked() && key == 27) {
        Reset();
        key = 0;
    }
    if (IsMasked() && key != 0 && (key >= 0x20 || key == u'\b' || key == 22 || key == 24) && !EditCanModify())
        key = 0;
    if (!IsMasked() || (key < 0x20 && key != u'\b')) {
        TCustomEdit::KeyPress(key);
        return;
    }
    // typing fills the mask's positions; the OnKeyPress first, which may free the edit
    const TSurvival self(this);
    TWinControl::KeyPress(key);
    if (!self || key == 0 || TCustomEdit::ReadOnly()) return;
    if (key == u'\b') BlankInMask(true);
    else if (!TypeIntoMask(String(1, key), false)) MessageBeep(0);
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
        if (!IsMasked()) break;
        if (!EditCanModify() || TCustomEdit::ReadOnly()) return;
        // the mask's positions are blanked or typed, never taken out or added
        if (m.Msg == WM_PASTE) {
            String t = Clipboard()->AsText();
            const size_t br = t.find_first_of(u"\r\n");
            if (br != String::npos) t.resize(br);
            TypeIntoMask(t, true);
        } else if (SelLength() > 0) {
            if (m.Msg == WM_CUT) {
                if (PasswordChar()) return;
                Clipboard()->SetAsText(SelText());
            }
            BlankInMask(false);
        }
        return;
    default: break;
    }
    TCustomEdit::Dispatch(m);
}
