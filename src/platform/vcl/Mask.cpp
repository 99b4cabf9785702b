#include "platform/vcl/Mask.h"

#include <algorithm>

#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/Character.h"
#include "platform/vcl/MessageBox.h"

// ---- Caret ----------------------------------------------------------------------------------------------------
namespace {
struct TCaret {
    HWND Owner = 0;
    TPoint Pos;
    TSize Size;
};
thread_local TCaret tCaret;
} // namespace

bool CreateCaret(HWND wnd, Integer width, Integer height) {
    if (!IsWindow(wnd)) return false;
    tCaret = TCaret{wnd, TPoint(), TSize{width, height}};
    return true;
}

bool DestroyCaret() {
    if (!tCaret.Owner) return false;
    tCaret = TCaret{};
    return true;
}

bool SetCaretPos(Integer x, Integer y) {
    if (!tCaret.Owner) return false;
    tCaret.Pos = TPoint(x, y);
    return true;
}

bool GetCaretPos(TPoint& p) {
    p = tCaret.Pos;
    return tCaret.Owner != 0;
}

HWND CaretOwner() { return tCaret.Owner; }

Cardinal GetDoubleClickTime() { return 500; }

// ---- TCustomMaskEdit -------------------------------------------------------------------------------------------
namespace {
constexpr Integer cTextLeft = 2;

bool IsLetter(Char ch) { return TCharacter::IsLetter(char32_t(ch)); }
bool IsDigit(Char ch) { return ch >= u'0' && ch <= u'9'; }
} // namespace

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::SetText(const String& value) {
    TCustomEdit::SetText(value);
    const Integer len = Integer(Text().size());
    fCaret = std::min(fCaret, len);
    fSelStart = std::min(fSelStart, len);
    fSelLength = std::clamp(fSelLength, 0, len - fSelStart);
}

void TCustomMaskEdit::Select(Integer anchor, Integer caret) {
    const Integer len = Integer(Text().size());
    anchor = std::clamp(anchor, 0, len);
    caret = std::clamp(caret, 0, len);
    fSelStart = std::min(anchor, caret);
    fSelLength = std::abs(caret - anchor);
    fCaret = caret;
    PlaceCaret();
    Invalidate();
}

void TCustomMaskEdit::SetSelStart(Integer value) { Select(value, value); }

void TCustomMaskEdit::SetSelLength(Integer value) { Select(fSelStart, fSelStart + std::max(0, value)); }

String TCustomMaskEdit::SelText() const { return Text().substr(size_t(fSelStart), size_t(fSelLength)); }

void TCustomMaskEdit::SelectAll() { Select(0, Integer(Text().size())); }

void TCustomMaskEdit::PlaceCaret() {
    if (!HandleAllocated() || CaretOwner() != Handle()) return;
    TCanvas c;
    c.SetHandle(GetDC(0));
    c.Font()->Assign(Font());
    const Integer x = cTextLeft + c.TextWidth(Text().substr(0, size_t(fCaret)));
    ReleaseDC(0, c.Handle());
    c.SetHandle(nullptr);
    SetCaretPos(x, fFormatRect.Top);
}

Integer TCustomMaskEdit::CharFromX(Integer x) {
    TCanvas c;
    c.SetHandle(GetDC(0));
    c.Font()->Assign(Font());
    const String& t = Text();
    Integer result = Integer(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        // The character whose middle lies beyond the point.
        const Integer left = cTextLeft + c.TextWidth(t.substr(0, i));
        const Integer right = cTextLeft + c.TextWidth(t.substr(0, i + 1));
        if (x < (left + right) / 2) {
            result = Integer(i);
            break;
        }
    }
    ReleaseDC(0, c.Handle());
    c.SetHandle(nullptr);
    return result;
}

bool TCustomMaskEdit::MaskAccepts(Integer position, Char ch) const {
    const size_t end = fEditMask.find(u';');
    const String mask = fEditMask.substr(0, end);
    if (mask.empty()) return true;
    if (position >= Integer(mask.size())) return false;
    switch (mask[size_t(position)]) {
    case u'0': return IsDigit(ch);
    case u'9': return IsDigit(ch) || ch == u' ';
    case u'L': return IsLetter(ch);
    case u'l': return IsLetter(ch) || ch == u' ';
    case u'A': return IsLetter(ch) || IsDigit(ch);
    case u'a': return IsLetter(ch) || IsDigit(ch) || ch == u' ';
    default: return true;
    }
}

void TCustomMaskEdit::TextChanged() {
    if (HandleAllocated())
        if (HWND parent = GetParent(Handle()))
            SendMessage(parent, WM_COMMAND, WPARAM(EN_CHANGE) << 16, LPARAM(Handle()));
}

void TCustomMaskEdit::ReplaceSelection(const String& text) {
    String t = Text();
    String insert = text;
    const Integer limit = MaxLength();
    if (limit > 0) {
        const Integer room = limit - (Integer(t.size()) - fSelLength);
        if (room < Integer(insert.size())) insert.resize(size_t(std::max(0, room)));
    }
    t.replace(size_t(fSelStart), size_t(fSelLength), insert);
    const Integer caret = fSelStart + Integer(insert.size());
    TCustomEdit::SetText(t);
    fSelStart = fCaret = caret;
    fSelLength = 0;
    PlaceCaret();
    TextChanged();
}

void TCustomMaskEdit::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    if (key == 0) return;
    const bool extend = shift & (1 << ssShift);
    const Integer len = Integer(Text().size());
    const Integer anchor = fSelLength == 0 ? fCaret : (fCaret == fSelStart ? fSelStart + fSelLength : fSelStart);
    auto moveTo = [&](Integer pos) {
        if (extend) Select(anchor, pos);
        else Select(pos, pos);
    };
    switch (key) {
    case VK_LEFT: moveTo(!extend && fSelLength ? fSelStart : fCaret - 1); break;
    case VK_RIGHT: moveTo(!extend && fSelLength ? fSelStart + fSelLength : fCaret + 1); break;
    case VK_HOME: moveTo(0); break;
    case VK_END: moveTo(len); break;
    case VK_DELETE:
        if (!EditCanModify()) break;
        if (fSelLength == 0 && fCaret < len) Select(fCaret, fCaret + 1);
        if (fSelLength > 0) ReplaceSelection(String());
        break;
    default: break;
    }
}

void TCustomMaskEdit::KeyPress(Char& key) {
    TWinControl::KeyPress(key);
    if (key == 0 || !EditCanModify()) return;
    if (key == u'\b') {
        if (fSelLength == 0 && fCaret > 0) Select(fCaret - 1, fCaret);
        if (fSelLength > 0) ReplaceSelection(String());
        return;
    }
    if (key < 0x20) return;
    if (!MaskAccepts(fSelStart, key)) {
        MessageBeep(0);
        return;
    }
    ReplaceSelection(String(1, key));
}

void TCustomMaskEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case EM_SETSEL: {
        const Integer start = Integer(m.WParam), end = Integer(m.LParam);
        const Integer len = Integer(Text().size());
        if (start < 0) Select(fCaret, fCaret);
        else Select(std::min(start, len), end < 0 ? len : std::min(end, len));
        return;
    }
    case EM_GETSEL:
        if (m.WParam) *reinterpret_cast<Cardinal*>(m.WParam) = Cardinal(fSelStart);
        if (m.LParam) *reinterpret_cast<Cardinal*>(m.LParam) = Cardinal(fSelStart + fSelLength);
        m.Result = LRESULT(Cardinal(fSelStart) | (Cardinal(fSelStart + fSelLength) << 16));
        return;
    case EM_CHARFROMPOS: m.Result = CharFromX(static_cast<SmallInt>(m.LParam & 0xFFFF)); return;
    case EM_SETRECTNP:
        if (m.LParam) fFormatRect = *reinterpret_cast<const TRect*>(m.LParam);
        return;
    case EM_SCROLLCARET: PlaceCaret(); return;
    case EM_LIMITTEXT: SetMaxLength(Integer(m.WParam)); return;
    case WM_SETFOCUS:
        TCustomEdit::Dispatch(m);
        CreateCaret(Handle(), 1, std::max(1, ClientHeight() - 4));
        PlaceCaret();
        return;
    case WM_KILLFOCUS:
        if (CaretOwner() == Handle()) DestroyCaret();
        TCustomEdit::Dispatch(m);
        return;
    case WM_COPY:
        if (fSelLength > 0) Clipboard()->SetAsText(SelText());
        return;
    case WM_CUT:
        if (fSelLength > 0) Clipboard()->SetAsText(SelText());
        if (EditCanModify()) ReplaceSelection(String());
        return;
    case WM_CLEAR:
        if (EditCanModify()) ReplaceSelection(String());
        return;
    case WM_PASTE:
        if (EditCanModify()) ReplaceSelection(Clipboard()->AsText());
        return;
    default: TCustomEdit::Dispatch(m);
    }
}

void TCustomMaskEdit::PaintWindow(HDC dc) {
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    c.Brush()->SetColor(Color());
    c.FillRect(ClientRect());
    const String& t = Text();
    const Integer y = fFormatRect.IsEmpty() ? 2 : fFormatRect.Top;
    if (fSelLength > 0) {
        const Integer x0 = cTextLeft + c.TextWidth(t.substr(0, size_t(fSelStart)));
        const Integer x1 = cTextLeft + c.TextWidth(t.substr(0, size_t(fSelStart + fSelLength)));
        c.Brush()->SetColor(clHighlight);
        c.FillRect(TRect(x0, y, x1, y + c.TextHeight(u"Wg")));
    }
    c.Brush()->SetStyle(bsClear);
    c.TextOut(cTextLeft, y, t);
    c.SetHandle(nullptr);
}
