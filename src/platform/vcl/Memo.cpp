#include "platform/vcl/Memo.h"

#include <algorithm>

#include "platform/rtl/Survival.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Themes.h"

namespace {
constexpr const char16_t* cCRLF = u"\r\n";

bool Shifted(TShiftState s) { return (s & (1u << ssShift)) != 0; }
bool Ctrled(TShiftState s) { return (s & (1u << ssCtrl)) != 0; }

// The hard lines of a text: start and length of each (the break not counted), and where the next begins.
std::vector<TMemoLine> HardLines(const String& t) {
    std::vector<TMemoLine> lines;
    Integer start = 0;
    const Integer n = Integer(t.size());
    for (Integer i = 0; i < n; ++i) {
        if (t[size_t(i)] != u'\r' && t[size_t(i)] != u'\n') continue;
        Integer next = i + 1;
        if (t[size_t(i)] == u'\r' && next < n && t[size_t(next)] == u'\n') ++next;
        lines.push_back({start, i - start, next});
        start = next;
        i = next - 1;
    }
    lines.push_back({start, n - start, n});
    return lines;
}

// A measuring canvas with the control's font.
struct TMeasure : TMeasureCanvas {
    using TMeasureCanvas::TMeasureCanvas;
    Integer Width(const String& s) { return s.empty() ? 0 : c.TextWidth(s); }
};
} // namespace

// ---- Lines -------------------------------------------------------------------------------------------------------
String TMemoStrings::Get(Integer Index) const {
    std::vector<TMemoLine> lines = HardLines(fMemo->Text());
    if (Index < 0 || Index >= GetCount()) Error(u"List index out of bounds (%d)", Index);
    const TMemoLine& l = lines[size_t(Index)];
    return fMemo->Text().substr(size_t(l.Start), size_t(l.Length));
}

Integer TMemoStrings::GetCount() const {
    std::vector<TMemoLine> lines = HardLines(fMemo->Text());
    // The empty line after a final break is no line of the list.
    Integer count = Integer(lines.size());
    if (lines.back().Length == 0) --count;
    return count;
}

void TMemoStrings::Put(Integer Index, const String& S) {
    if (Index < 0 || Index >= GetCount()) Error(u"List index out of bounds (%d)", Index);
    std::vector<TMemoLine> lines = HardLines(fMemo->Text());
    String t = fMemo->Text();
    t.replace(size_t(lines[size_t(Index)].Start), size_t(lines[size_t(Index)].Length),
              TCustomMemo::NormalizeLineBreaks(S));
    fMemo->SetText(t);
}

void TMemoStrings::Insert(Integer Index, const String& S) {
    const Integer count = GetCount();
    if (Index < 0 || Index > count) Error(u"List index out of bounds (%d)", Index);
    String t = fMemo->Text();
    const String line = TCustomMemo::NormalizeLineBreaks(S) + cCRLF;
    if (Index < count) {
        t.insert(size_t(HardLines(t)[size_t(Index)].Start), line);
    } else {
        if (!t.empty() && t.back() != u'\n' && t.back() != u'\r') t += cCRLF;
        t += line;
    }
    fMemo->SetText(t);
}

void TMemoStrings::Delete(Integer Index) {
    if (Index < 0 || Index >= GetCount()) Error(u"List index out of bounds (%d)", Index);
    std::vector<TMemoLine> lines = HardLines(fMemo->Text());
    String t = fMemo->Text();
    const TMemoLine& l = lines[size_t(Index)];
    t.erase(size_t(l.Start), size_t(l.Next - l.Start));
    fMemo->SetText(t);
}

void TMemoStrings::Clear() { fMemo->SetText(String()); }
String TMemoStrings::GetTextStr() const { return fMemo->Text(); }
void TMemoStrings::SetTextStr(const String& Value) { fMemo->SetText(TCustomMemo::NormalizeLineBreaks(Value)); }

// ---- Memo --------------------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomMemo::QxPublishedInfo() {
    return QxPublish<TCustomMemo>([](TPublisher<TCustomMemo>& p) {
        p.Property(u"Lines", &TCustomMemo::Lines, &TCustomMemo::SetLines);
        p.Property(u"ScrollBars", &TCustomMemo::ScrollBars, &TCustomMemo::SetScrollBars).Default(ssNone);
        p.Property(u"WantReturns", &TCustomMemo::WantReturns, &TCustomMemo::SetWantReturns).Default(true);
        p.Property(u"WantTabs", &TCustomMemo::WantTabs, &TCustomMemo::SetWantTabs).Default(false);
        p.Property(u"WordWrap", &TCustomMemo::WordWrap, &TCustomMemo::SetWordWrap).Default(true);
    });
}

TCustomMemo::TCustomMemo(TComponent* AOwner) : TCustomEdit(AOwner), fLines(std::make_unique<TMemoStrings>(this)) {
    SetBounds(Left(), Top(), 185, 89);
    SetAutoSelect(false);
}

TCustomMemo::~TCustomMemo() = default;

String TCustomMemo::NormalizeLineBreaks(const String& AText) {
    String r;
    r.reserve(AText.size());
    for (size_t i = 0; i < AText.size(); ++i) {
        Char ch = AText[i];
        if (ch == u'\r') {
            if (i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
            r += cCRLF;
        } else if (ch == u'\n') r += cCRLF;
        else r += ch;
    }
    return r;
}

void TCustomMemo::SetText(const String& v) {
    // the change handler may free the memo
    const TSurvival self(this);
    TCustomEdit::SetText(v);
    if (!self) return;
    if (fTopLine > 0 && fTopLine >= Integer(ShownLines().size())) fTopLine = 0;
    UpdateScrollBar();
}

void TCustomMemo::SetWordWrap(bool Value) {
    if (fWordWrap == Value) return;
    fWordWrap = Value;
    Relayout();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value) {
    if (fScrollBars == Value) return;
    fScrollBars = Value;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::CreateParams(TCreateParams& params) {
    TCustomEdit::CreateParams(params);
    params.Style |= ES_MULTILINE;
    if (fWordWrap) params.Style &= ~ES_AUTOHSCROLL;
    if (fScrollBars == ssVertical || fScrollBars == ssBoth) params.Style |= WS_VSCROLL;
    if (fScrollBars == ssHorizontal || fScrollBars == ssBoth) params.Style |= WS_HSCROLL;
}

bool TCustomMemo::WantsKey(Word Key) const {
    if (Key == VK_RETURN) return fWantReturns;
    if (Key == VK_TAB) return fWantTabs;
    return TCustomEdit::WantsKey(Key);
}

void TCustomMemo::Resize() {
    // OnResize may free the memo
    const TSurvival self(this);
    TCustomEdit::Resize();
    if (self) Relayout();
}

void TCustomMemo::Relayout() {
    fShownWidth = -1;
    Invalidate();
    UpdateScrollBar();
}

Integer TCustomMemo::LineHeight() {
    TMeasure m(Font());
    return std::max(1, m.c.TextHeight(u"Wy"));
}

namespace {
// The end of the hard line that holds position AFrom (its break not counted) and where the next one begins.
void HardLineFrom(const String& t, Integer AFrom, Integer& AEnd, Integer& ANext) {
    const Integer n = Integer(t.size());
    Integer i = AFrom;
    while (i < n && t[size_t(i)] != u'\r' && t[size_t(i)] != u'\n') ++i;
    AEnd = i;
    ANext = i < n ? i + 1 : n;
    if (i < n && t[size_t(i)] == u'\r' && ANext < n && t[size_t(ANext)] == u'\n') ++ANext;
}

// How many characters from AStart (at most ACount) fit into AWidth: the prefix doubles until it does not fit,
// then halves back, so that a line costs measurements of about its own length, not of the rest of the text.
Integer FittingCount(TMeasure& m, const String& t, Integer AStart, Integer ACount, Integer AWidth) {
    auto fits = [&](Integer c) { return m.Width(t.substr(size_t(AStart), size_t(c))) <= AWidth; };
    Integer lo = 0, hi = -1; // lo fits; hi (when set) does not
    for (Integer k = 1;; k *= 2) {
        if (k >= ACount) {
            if (fits(ACount)) return ACount;
            hi = ACount;
            break;
        }
        if (!fits(k)) {
            hi = k;
            break;
        }
        lo = k;
    }
    while (hi - lo > 1) {
        const Integer mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return lo;
}
} // namespace

const std::vector<TMemoLine>& TCustomMemo::ShownLines() {
    const Integer width = EditRect().Width();
    const String fontKey = Font()->Name() + u"/" + IntToStr(Font()->Height());
    const String& t = Text();
    bool sameLayout = fShownWidth == width && fShownWrap == fWordWrap && fShownFont == fontKey && !fShown.empty();
    if (sameLayout && fShownVersion == TextVersion()) return fShown;
    // A change (a typed key) wraps again only from shortly before it up to where the old lines go on unchanged:
    // a line's breaks depend only on the text from its start to the end of its hard line. Known is only the
    // user's last change: a text changed otherwise is laid out anew.
    const TTextEdit& edit = LastEdit();
    if (edit.Version != TextVersion() || fShownVersion + 1 != edit.Version) sameLayout = false;
    const Integer n = Integer(t.size());
    const Integer oldN = sameLayout ? n - edit.Inserted + edit.Removed : n;
    Integer from = 0, same = 0, keep = 0;
    if (sameLayout) {
        from = edit.At;
        same = n - edit.At - edit.Inserted;
        const size_t j = size_t(std::partition_point(fShown.begin(), fShown.end() - 1,
                                                     [&](const TMemoLine& l) { return l.Next <= from; }) -
                                fShown.begin());
        keep = Integer(j >= 2 ? j - 2 : 0);
    }
    // the lines from Keep on are laid out again, or taken over further on
    std::vector<TMemoLine> old(fShown.begin() + keep, fShown.end());
    fShown.resize(size_t(keep));
    const Integer delta = n - oldN;
    size_t oldAt = 0;
    // True when the old lines go on unchanged from the line starting at AStart: they are taken over, moved.
    auto rejoin = [&](Integer AStart) {
        if (!sameLayout || AStart < n - same) return false;
        while (oldAt < old.size() && old[oldAt].Start < AStart - delta) ++oldAt;
        if (oldAt >= old.size() || old[oldAt].Start != AStart - delta) return false;
        for (size_t i = oldAt; i < old.size(); ++i)
            fShown.push_back({old[i].Start + delta, old[i].Length, old[i].Next + delta});
        return true;
    };
    TMeasure m(Font());
    Integer start = !old.empty() && sameLayout ? old.front().Start : 0;
    bool done = false;
    while (!done) {
        Integer end = 0, next = 0;
        HardLineFrom(t, start, end, next);
        if (!fWordWrap || width <= 0) {
            if (rejoin(start)) break;
            fShown.push_back({start, end - start, next});
        } else {
            // Breaks after the last space that fits, or inside a word longer than the width.
            while (true) {
                if (rejoin(start)) {
                    done = true;
                    break;
                }
                const Integer fit = start + FittingCount(m, t, start, end - start, width);
                if (fit >= end) {
                    fShown.push_back({start, end - start, next});
                    break;
                }
                Integer brk = fit;
                while (brk > start && t[size_t(brk - 1)] != u' ' && t[size_t(brk - 1)] != u'\t') --brk;
                if (brk == start) brk = std::max(fit, start + 1);
                fShown.push_back({start, brk - start, brk});
                start = brk;
            }
        }
        if (done || end >= n) break;
        start = next;
    }
    if (fShown.empty()) fShown.push_back({0, 0, 0});
    fShownVersion = TextVersion();
    fShownWidth = width;
    fShownWrap = fWordWrap;
    fShownFont = fontKey;
    return fShown;
}

Integer TCustomMemo::LineOfChar(Integer APos) {
    const std::vector<TMemoLine>& lines = ShownLines();
    // The first line that the position does not pass: a position at the end of a wrapped line belongs to the next
    // line (which starts there), at the end of a hard line to it (its break follows); past all, the last line.
    const auto at = std::partition_point(lines.begin(), lines.end(), [&](const TMemoLine& l) { return l.Next <= APos; });
    return at == lines.end() ? Integer(lines.size()) - 1 : Integer(at - lines.begin());
}

TPoint TCustomMemo::CaretPosition() {
    const Integer caret = CaretPos();
    const Integer line = LineOfChar(caret);
    return TPoint(caret - ShownLines()[size_t(line)].Start, line);
}

Integer TCustomMemo::VisibleLineCount() { return std::max(1, EditRect().Height() / LineHeight()); }

Integer TCustomMemo::XOfChar(Integer ALine, Integer APos) {
    const TMemoLine& l = ShownLines()[size_t(ALine)];
    TMeasure m(Font());
    return EditRect().Left + m.Width(Text().substr(size_t(l.Start), size_t(std::clamp(APos - l.Start, 0, l.Length))));
}

Integer TCustomMemo::CharOfX(Integer ALine, Integer AX) {
    const TMemoLine l = ShownLines()[size_t(ALine)];
    TMeasure m(Font());
    const String& t = Text();
    const Integer left = EditRect().Left;
    for (Integer i = 0; i < l.Length; ++i) {
        const Integer a = left + m.Width(t.substr(size_t(l.Start), size_t(i)));
        const Integer b = left + m.Width(t.substr(size_t(l.Start), size_t(i + 1)));
        if (AX < (a + b) / 2) return l.Start + i;
    }
    return l.Start + l.Length;
}

Integer TCustomMemo::CharFromPoint(Integer X, Integer Y) {
    const Integer line =
        std::clamp(fTopLine + (Y - EditRect().Top) / LineHeight(), 0, Integer(ShownLines().size()) - 1);
    return CharOfX(line, X);
}

void TCustomMemo::ScrollTo(Integer ALine) {
    const Integer last = std::max(0, Integer(ShownLines().size()) - VisibleLineCount());
    ALine = std::clamp(ALine, 0, last);
    if (ALine == fTopLine) return;
    fTopLine = ALine;
    Invalidate();
    UpdateScrollBar();
}

void TCustomMemo::ScrollCaret() {
    const Integer line = LineOfChar(CaretPos());
    if (line < fTopLine) ScrollTo(line);
    else if (line >= fTopLine + VisibleLineCount()) ScrollTo(line - VisibleLineCount() + 1);
    if (HandleAllocated() && CaretWindow() == Handle())
        SetCaretPos(XOfChar(line, CaretPos()), EditRect().Top + (line - fTopLine) * LineHeight());
}

void TCustomMemo::UpdateScrollBar() {
    if (!HandleAllocated() || (fScrollBars != ssVertical && fScrollBars != ssBoth)) return;
    SCROLLINFO si;
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = std::max(0, Integer(ShownLines().size()) - 1);
    si.nPage = Cardinal(VisibleLineCount());
    si.nPos = fTopLine;
    SetScrollInfo(Handle(), SB_VERT, si, true);
}

void TCustomMemo::MoveCaret(Integer APos, bool AExtend) {
    APos = std::clamp(APos, 0, Integer(Text().size()));
    if (AExtend) {
        const Integer anchor = CaretPos() == SelStart() ? SelStart() + SelLength() : SelStart();
        Perform(EM_SETSEL, WPARAM(anchor), LPARAM(APos));
    } else Perform(EM_SETSEL, WPARAM(APos), LPARAM(APos));
    ScrollCaret();
}

void TCustomMemo::KeyDown(Word& Key, TShiftState Shift) {
    const bool upOrDown = Key == VK_UP || Key == VK_DOWN || Key == VK_PRIOR || Key == VK_NEXT;
    if (!upOrDown) fGoalX = -1;
    // The OnKeyDown first: it may free the memo, or change the text or the caret the key then works on.
    const TSurvival self(this);
    TWinControl::KeyDown(Key, Shift);
    if (!self || !Key) return;
    const Integer caret = CaretPos();
    const String& t = Text();
    const std::vector<TMemoLine>& lines = ShownLines();
    const Integer line = LineOfChar(caret);
    const bool ext = Shifted(Shift);
    auto vertical = [&](Integer delta) {
        if (fGoalX < 0) fGoalX = XOfChar(line, caret);
        const Integer goal = fGoalX;
        const Integer target = std::clamp(line + delta, 0, Integer(lines.size()) - 1);
        MoveCaret(target == line ? (delta < 0 ? 0 : Integer(t.size())) : CharOfX(target, goal), ext);
        fGoalX = goal;
    };
    switch (Key) {
    case VK_UP: vertical(-1); return;
    case VK_DOWN: vertical(1); return;
    case VK_PRIOR: vertical(-VisibleLineCount()); return;
    case VK_NEXT: vertical(VisibleLineCount()); return;
    case VK_HOME:
    case VK_END:
        if (Ctrled(Shift)) MoveCaret(Key == VK_HOME ? 0 : Integer(t.size()), ext);
        else MoveCaret(Key == VK_HOME ? lines[size_t(line)].Start : lines[size_t(line)].Start + lines[size_t(line)].Length,
                       ext);
        return;
    case VK_LEFT:
    case VK_RIGHT: {
        Integer pos;
        if (SelLength() && !ext) pos = Key == VK_LEFT ? SelStart() : SelStart() + SelLength();
        else if (Key == VK_LEFT) pos = caret >= 2 && t.compare(size_t(caret - 2), 2, cCRLF) == 0 ? caret - 2 : caret - 1;
        else pos = caret + 2 <= Integer(t.size()) && t.compare(size_t(caret), 2, cCRLF) == 0 ? caret + 2 : caret + 1;
        MoveCaret(pos, ext);
        return;
    }
    case VK_DELETE:
        // A line break goes as one character.
        if (!Shift && !SelLength() && !ReadOnly() && caret + 2 <= Integer(t.size()) &&
            t.compare(size_t(caret), 2, cCRLF) == 0) {
            Perform(EM_SETSEL, WPARAM(caret), LPARAM(caret + 2));
            ReplaceSelection(String(), true);
            if (self) ScrollCaret();
            return;
        }
        break;
    default: break;
    }
    EditKeyDown(Key, Shift);
    if (self) ScrollCaret();
}

void TCustomMemo::KeyPress(Char& Key) {
    fGoalX = -1;
    // The OnKeyPress first: it may free the memo, or change the text or the caret the key then works on; the
    // OnChange of the typing may free it too.
    const TSurvival self(this);
    TWinControl::KeyPress(Key);
    if (!self) return;
    const Integer caret = CaretPos();
    if (Key == u'\b' && !SelLength() && caret >= 2 && Text().compare(size_t(caret - 2), 2, cCRLF) == 0) {
        if (!ReadOnly()) {
            Perform(EM_SETSEL, WPARAM(caret - 2), LPARAM(caret));
            ReplaceSelection(String(), true);
        }
        if (self) ScrollCaret();
        return;
    }
    EditKeyPress(Key);
    if (!self || ReadOnly()) return;
    if ((Key == 13 && fWantReturns) || (Key == 9 && fWantTabs)) {
        const String ins = Key == 13 ? String(cCRLF) : String(1, u'\t');
        if (MaxLength() > 0 && Integer(Text().size()) - SelLength() + Integer(ins.size()) > MaxLength()) return;
        ReplaceSelection(ins, true);
    }
    if (self) ScrollCaret();
}

void TCustomMemo::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the OnMouseDown, or the OnEnter of the focus it brings, may free the memo
    const TSurvival self(this);
    TWinControl::MouseDown(Button, Shift, X, Y);
    if (!self || Button != mbLeft) return;
    if (CanFocus() && !Focused()) SetFocus();
    if (!self) return;
    MoveCaret(CharFromPoint(X, Y), Shifted(Shift));
}

void TCustomMemo::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_PASTE:
        // Every line of the clipboard, with CR LF breaks.
        if (!ReadOnly()) {
            // the OnChange may free the memo
            const TSurvival self(this);
            ReplaceSelection(NormalizeLineBreaks(Clipboard()->AsText()), true);
            if (self) ScrollCaret();
        }
        return;
    case WM_GETDLGCODE:
        TCustomEdit::Dispatch(m);
        if (fWantReturns) m.Result |= DLGC_WANTALLKEYS;
        if (fWantTabs) m.Result |= DLGC_WANTTAB;
        return;
    case EM_GETLINECOUNT: m.Result = LRESULT(ShownLines().size()); return;
    case EM_LINEFROMCHAR:
        m.Result = LineOfChar(NativeInt(m.WParam) < 0 ? SelStart() : Integer(m.WParam));
        return;
    case EM_LINEINDEX: {
        const Integer line = NativeInt(m.WParam) < 0 ? LineOfChar(CaretPos()) : Integer(m.WParam);
        m.Result = line < Integer(ShownLines().size()) ? ShownLines()[size_t(line)].Start : -1;
        return;
    }
    case EM_LINELENGTH: {
        const Integer pos = Integer(NativeInt(m.WParam) < 0 ? SelStart() : Integer(m.WParam));
        m.Result = ShownLines()[size_t(LineOfChar(pos))].Length;
        return;
    }
    case EM_GETFIRSTVISIBLELINE: m.Result = fTopLine; return;
    case EM_LINESCROLL: ScrollTo(fTopLine + Integer(NativeInt(m.LParam))); m.Result = 1; return;
    case EM_SCROLLCARET: ScrollCaret(); return;
    case WM_VSCROLL: {
        const Integer code = Integer(m.WParam & 0xFFFF);
        const Integer page = VisibleLineCount();
        switch (code) {
        case SB_LINEUP: ScrollTo(fTopLine - 1); break;
        case SB_LINEDOWN: ScrollTo(fTopLine + 1); break;
        case SB_PAGEUP: ScrollTo(fTopLine - page); break;
        case SB_PAGEDOWN: ScrollTo(fTopLine + page); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: ScrollTo(Integer((m.WParam >> 16) & 0xFFFF)); break;
        case SB_TOP: ScrollTo(0); break;
        case SB_BOTTOM: ScrollTo(Integer(ShownLines().size())); break;
        default: break;
        }
        return;
    }
    case WM_MOUSEWHEEL: {
        if (WheelTakenByHandlers(m)) return;
        const auto delta = static_cast<int16_t>((m.WParam >> 16) & 0xFFFF);
        ScrollTo(fTopLine - delta / 120 * 3);
        m.Result = 1;
        return;
    }
    case WM_SETFOCUS: {
        // OnEnter may free the memo
        const TSurvival self(this);
        TCustomEdit::Dispatch(m);
        if (!self) return;
        if (HandleAllocated() && CaretWindow() == Handle()) {
            DestroyCaret();
            CreateCaret(Handle(), 1, std::max(1, LineHeight()));
            ShowCaret(Handle());
        }
        ScrollCaret();
        return;
    }
    case CM_FONTCHANGED:
        TCustomEdit::Dispatch(m);
        Relayout();
        return;
    case EM_SETSEL:
        TCustomEdit::Dispatch(m);
        ScrollCaret();
        return;
    case WM_UNDO:
    case EM_UNDO:
    case WM_CUT:
    case WM_CLEAR: {
        // the OnChange may free the memo
        const TSurvival self(this);
        TCustomEdit::Dispatch(m);
        if (self) ScrollCaret();
        return;
    }
    default: break;
    }
    TCustomEdit::Dispatch(m);
}

void TCustomMemo::PaintWindow(HDC dc) {
    // The colours: the control's, unless a style hook answers the colour question.
    SetTextColor(dc, EnabledAll() ? Font()->Color() : clGrayText);
    SetBkColor(dc, Color());
    Perform(CN_CTLCOLOREDIT, WPARAM(dc), 0);
    const TColor fontColor = SetTextColor(dc, clBlack);
    const TColor backColor = SetBkColor(dc, clWhite);
    SetTextColor(dc, fontColor);
    SetBkColor(dc, backColor);

    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    c.Font()->SetColor(fontColor);
    c.Brush()->SetStyle(bsClear);
    const TRect r = EditRect();
    const Integer lh = LineHeight();
    const std::vector<TMemoLine> lines = ShownLines();
    const String& t = Text();
    const bool showSel = SelLength() > 0 && (Focused() || !HideSelection());
    const Integer selFrom = SelStart(), selTo = SelStart() + SelLength();
    IntersectClipRect(dc, r.Left, r.Top, r.Right, r.Bottom);
    for (Integer i = fTopLine; i < Integer(lines.size()); ++i) {
        const Integer y = r.Top + (i - fTopLine) * lh;
        if (y >= r.Bottom) break;
        const TMemoLine& l = lines[size_t(i)];
        const String s = t.substr(size_t(l.Start), size_t(l.Length));
        Integer x = r.Left;
        if (Alignment() != taLeftJustify) {
            const Integer w = s.empty() ? 0 : c.TextWidth(s);
            x = Alignment() == taRightJustify ? r.Right - w : r.Left + (r.Width() - w) / 2;
        }
        TRect lr(x, y, r.Right, y + lh);
        c.Font()->SetColor(fontColor);
        DrawText(c.Handle(), s, lr, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_EXPANDTABS);
        if (!showSel) continue;
        const Integer a = std::max(selFrom, l.Start), b = std::min(selTo, l.Start + l.Length);
        if (a >= b) continue;
        const Integer x1 = x + (a > l.Start ? c.TextWidth(t.substr(size_t(l.Start), size_t(a - l.Start))) : 0);
        const String sel = t.substr(size_t(a), size_t(b - a));
        const Integer x2 = x1 + c.TextWidth(sel);
        FillRectColor(dc, TRect(x1, y, x2, y + lh), clHighlight);
        c.Font()->SetColor(clHighlightText);
        TRect sr(x1, y, x2 + 1, y + lh);
        DrawText(c.Handle(), sel, sr, DT_SINGLELINE | DT_NOPREFIX | DT_LEFT | DT_EXPANDTABS);
    }
    c.SetHandle(nullptr);
}

// ---- Style hook ----------------------------------------------------------------------------------------------------
TMemoStyleHook::TMemoStyleHook(TWinControl* AControl) : TStyleHook(AControl) {
    OverrideEraseBkgnd = true;
    TMemoStyleHook::UpdateColors();
}

void TMemoStyleHook::UpdateColors() {
    TCustomStyleServices* s = StyleServices();
    if (!s) return;
    if (Control()->Enabled()) {
        BrushColor = s->GetStyleColor(scEdit);
        FontColor = s->GetStyleFontColor(sfEditBoxTextNormal);
    } else {
        BrushColor = s->GetStyleColor(scEditDisabled);
        FontColor = s->GetStyleFontColor(sfEditBoxTextDisabled);
    }
}

void TMemoStyleHook::PaintBackground(TCanvas* canvas) {
    FillRectColor(canvas->Handle(), Control()->ClientRect(), BrushColor);
}

namespace {
const TStyleHookMessages kMemoStyleHookMessages(&TMemoStyleHook::StaticClassInfo(),
                                                {CM_ENABLEDCHANGED, CM_COLORCHANGED, CN_CTLCOLOREDIT});
}  // namespace

void TMemoStyleHook::WndProc(TMessage& message) {
    if (!kMemoStyleHookMessages.Contains(message.Msg)) {
        TStyleHook::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
        UpdateColors();
        TStyleHook::WndProc(message);
        return;
    case CN_CTLCOLOREDIT:
        UpdateColors();
        SetTextColor(reinterpret_cast<HDC>(message.WParam), FontColor);
        SetBkColor(reinterpret_cast<HDC>(message.WParam), BrushColor);
        message.Result = 1;
        Handled = true;
        return;
    default: TStyleHook::WndProc(message);
    }
}
