/*
 * Implements labels, single-line edits, buttons, check boxes and list boxes that keep their own
 * state and draw themselves, together with the thread's text caret. Messages enter at a control's
 * Dispatch, which answers some and leaves the rest to the base class; the key and mouse overrides
 * call the base first or last so that the application's handlers get their turn. Such a handler
 * may free the control in the middle of a method, and a TSurvival taken before the call tells
 * whether the object still exists. In the edit, typing, clipboard and undo end in ReplaceText,
 * with selection and undo record settled beforehand.
 */
#include "platform/vcl/StdCtrls.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/vcl/Themes.h"

#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StyleHooks.h"
#include "platform/vcl/KeyRepeat.h"
#include "platform/vcl/ListLines.h"

QX_DEFINE_ENUM_TYPEINFO(TTextLayout, tlTop, tlCenter, tlBottom)
QX_DEFINE_ENUM_TYPEINFO(TEllipsisPosition, epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis)
QX_DEFINE_ENUM_TYPEINFO(TEditCharCase, ecNormal, ecUpperCase, ecLowerCase)
QX_DEFINE_ENUM_TYPEINFO(TImeMode, imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata,
                        imChinese, imSHanguel, imHanguel)
QX_DEFINE_ENUM_TYPEINFO(TButtonStyle, bsPushButton, bsCommandLink, bsSplitButton)
QX_DEFINE_ENUM_TYPEINFO(TBevelKind, bkNone, bkTile, bkSoft, bkFlat)
QX_DEFINE_ENUM_TYPEINFO(TBevelEdge, beLeft, beTop, beRight, beBottom)

// ---- Label -------------------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomLabel::QxPublishedInfo() {
    return QxPublish<TCustomLabel>([](TPublisher<TCustomLabel>& p) {
        p.Property(u"Caption", &TCustomLabel::Caption, &TCustomLabel::SetCaption);
        p.Property(u"Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
        p.Property(u"AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize).Default(true);
        p.Property(u"Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout).Default(tlTop);
        p.Property(u"ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar).Default(true);
        p.Property(u"Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent).Default(false);
        p.Property(u"WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap).Default(false);
    });
}

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 17);
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
}

// The label does not own the control. Asking for its free notification lets Notification clear the
// pointer when the control goes first; the old control is released from that before the new one is
// taken.
void TCustomLabel::SetFocusControl(TWinControl* v) {
    if (v == fFocusControl) return;
    if (fFocusControl) fFocusControl->RemoveFreeNotification(this);
    fFocusControl = v;
    if (fFocusControl) fFocusControl->FreeNotification(this);
}

void TCustomLabel::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    // The comparison is by address as a TComponent, because the component is already being
    // destroyed and can no longer be asked what it is. The null check keeps an unset pointer from
    // matching.
    if (Operation == opRemove && AComponent && AComponent == static_cast<TComponent*>(fFocusControl))
        fFocusControl = nullptr;
}

void TCustomLabel::SetAlignment(TAlignment v) {
    fAlignment = v;
    Invalidate();
}
void TCustomLabel::SetLayout(TTextLayout v) {
    fLayout = v;
    Invalidate();
}
// Wrapping changes the measured size as well as the look, so the bounds are worked out before the
// repaint.
void TCustomLabel::SetWordWrap(bool v) {
    fWordWrap = v;
    AdjustBounds();
    Invalidate();
}
void TCustomLabel::SetAutoSize(bool v) {
    fAutoSize = v;
    AdjustBounds();
}
void TCustomLabel::SetTransparent(bool v) {
    fTransparent = v;
    Invalidate();
}
void TCustomLabel::SetShowAccelChar(bool v) {
    fShowAccelChar = v;
    AdjustBounds();
    Invalidate();
}

void TCustomLabel::SetEllipsisPosition(TEllipsisPosition v) {
    if (v == fEllipsisPosition) return;
    fEllipsisPosition = v;
    Invalidate();
}

// Shared by AdjustBounds and Paint, so that the text is measured under the same rules as it is
// drawn. Left alignment needs no flag of its own.
Cardinal TCustomLabel::TextFlags() const {
    Cardinal f = DT_EXPANDTABS;
    if (fWordWrap) f |= DT_WORDBREAK;
    if (!fShowAccelChar) f |= DT_NOPREFIX;
    if (fAlignment == taCenter) f |= DT_CENTER;
    else if (fAlignment == taRightJustify) f |= DT_RIGHT;
    return f;
}

// Fits the bounds to the text by letting DrawText calculate on the screen's device context, which
// works before the label has a window to draw in. Does nothing unless AutoSize is set.
void TCustomLabel::AdjustBounds() {
    if (!fAutoSize) return;
    HDC dc = GetDC(0);
    SaveDC(dc);
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    // A wrapping label keeps its width and grows downwards; otherwise the width starts at zero and
    // the measuring widens it to the text.
    TRect r(0, 0, fWordWrap ? Width() : 0, 0);
    // An empty caption is measured as one blank, so the label keeps the height of a line instead
    // of collapsing.
    String text = GetLabelText().empty() ? String(u" ") : GetLabelText();
    DrawText(c.Handle(), text, r, TextFlags() | DT_CALCRECT);
    c.SetHandle(nullptr);
    RestoreDC(dc, -1);
    Integer l = Left();
    // The aligned edge stays in place. A label at 100, 65 wide, whose text now needs 45 moves to
    // 120 when right aligned, keeping its right edge at 165, and to 110 when centred.
    if (fAlignment == taRightJustify) l = Left() + Width() - r.Width();
    else if (fAlignment == taCenter) l = Left() + (Width() - r.Width()) / 2;
    SetBounds(l, Top(), r.Width(), r.Height());
}

void TCustomLabel::Dispatch(TMessage& m) {
    if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) {
        // the new size runs the resize handlers, which may free the label
        const TSurvival alive(this);
        AdjustBounds();
        if (alive) Invalidate();
    }
    // Reads the message and no member, so it holds even when the label has been freed by the
    // resize handlers. Both messages end here and do not reach the base class.
    if (m.Msg == CM_FONTCHANGED || m.Msg == CM_TEXTCHANGED) return;
    TGraphicControl::Dispatch(m);
}

void TCustomLabel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (!fTransparent) {
        c->Brush()->SetColor(Color());
        c->FillRect(r);
    }
    c->Brush()->SetStyle(bsClear);
    // Under a custom style the style's label colour, unless the label keeps its font's own.
    if (TStyleManager::IsCustomStyleActive() && StyleElements().Contains(seFont))
        c->Font()->SetColor(StyleServices()->GetStyleFontColor(EnabledAll() ? sfTextLabelNormal : sfTextLabelDisabled));
    else if (!EnabledAll()) c->Font()->SetColor(clGrayText);
    Cardinal flags = DrawTextBiDiModeFlags(TextFlags());
    if (fLayout != tlTop) {
        TRect calc = r;
        DrawText(c->Handle(), GetLabelText(), calc, flags | DT_CALCRECT);
        // DrawText has no vertical placement for several lines, so the top is moved by hand: in a
        // height of 40 a text of 16 starts at 24 for the bottom layout and at 12 for the centre.
        Integer dy = fLayout == tlBottom ? r.Height() - calc.Height() : (r.Height() - calc.Height()) / 2;
        r.Top += dy;
    }
    // a label that keeps its size cuts a caption too long for it
    if (fEllipsisPosition != epNone && !fAutoSize) {
        // Indexed by fEllipsisPosition, so the entries must keep the order epNone, epPathEllipsis,
        // epEndEllipsis, epWordEllipsis. Tab expansion is taken out because DrawText does not
        // combine it with the ellipsis flags.
        static const Cardinal ellipsis[] = {0, DT_PATH_ELLIPSIS, DT_END_ELLIPSIS, DT_WORD_ELLIPSIS};
        flags = (flags & ~Cardinal(DT_EXPANDTABS)) | ellipsis[fEllipsisPosition];
    }
    DrawText(c->Handle(), GetLabelText(), r, flags);
}

// ---- Caret -------------------------------------------------------------------------------------------------------
namespace {
struct TCaretState {
    HWND Window = 0;
    TSize Size;
    TPoint Pos;
    Integer HideCount = 1; // created hidden: ShowCaret shows it
};
// One caret per thread, as on the platform. These functions keep its state and draw nothing;
// CaretWindow, CaretSize and CaretVisible are for whoever paints it.
thread_local TCaretState tCaret;
} // namespace

// A new caret replaces the thread's former one, whichever window had that, and starts at the
// origin and hidden.
bool CreateCaret(HWND wnd, Integer width, Integer height) {
    if (!IsWindow(wnd)) return false;
    tCaret = TCaretState{wnd, TSize{width, height}, TPoint(), 1};
    return true;
}
// A null window stands for whichever window has the caret. The count stops at zero, so extra calls
// store up nothing, while calls to HideCaret add up: after two of them ShowCaret is needed twice.
bool ShowCaret(HWND wnd) {
    if (!tCaret.Window || (wnd && wnd != tCaret.Window)) return false;
    if (tCaret.HideCount > 0) --tCaret.HideCount;
    return true;
}
bool HideCaret(HWND wnd) {
    if (!tCaret.Window || (wnd && wnd != tCaret.Window)) return false;
    ++tCaret.HideCount;
    return true;
}
bool DestroyCaret() {
    bool had = tCaret.Window != 0;
    tCaret = TCaretState{};
    return had;
}
bool SetCaretPos(Integer x, Integer y) {
    if (!tCaret.Window) return false;
    tCaret.Pos = TPoint(x, y);
    return true;
}
bool GetCaretPos(TPoint& p) {
    p = tCaret.Pos;
    return tCaret.Window != 0;
}
// A window destroyed without DestroyCaret counts as no caret, so callers do not get a dead handle.
HWND CaretWindow() { return IsWindow(tCaret.Window) ? tCaret.Window : 0; }
TSize CaretSize() { return tCaret.Size; }
bool CaretVisible() { return CaretWindow() != 0 && tCaret.HideCount == 0; }

// ---- Edit --------------------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomEdit::QxPublishedInfo() {
    return QxPublish<TCustomEdit>([](TPublisher<TCustomEdit>& p) {
        // made with a colour of its own: only another colour is written
        p.Property(u"Color", &TCustomEdit::Color, &TCustomEdit::SetColor).Default(clWindow).Stored(&TCustomEdit::IsColorStored).Idents(ColorToIdent, IdentToColor);
        // This default and the one of TabStop must agree with what the constructor sets. A value
        // equal to its default is not written, so a mismatch would bring the control back changed
        // after loading.
        p.Property(u"ParentColor", &TCustomEdit::ParentColor, &TCustomEdit::SetParentColor).Default(false);
        // made with a tab stop: only a control without one is written
        p.Property(u"TabStop", &TCustomEdit::TabStop, &TCustomEdit::SetTabStop).Default(true);
        p.Property(u"MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
        p.Property(u"PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar).Default(Char(0));
        p.Property(u"ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    });
}

const TPublishedInfo* TEdit::QxPublishedInfo() {
    return QxPublish<TEdit>([](TPublisher<TEdit>& p) { p.Property(u"Text", &TEdit::Text, &TEdit::SetText); });
}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    fBorderExStyle = WS_EX_CLIENTEDGE;
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 23);
}

// The text itself stays as it is: PaintWindow shows the mask in its place, and WM_COPY and WM_CUT
// refuse while a mask is set.
void TCustomEdit::SetPasswordChar(Char v) {
    fPasswordChar = v;
    Invalidate();
}

// Every style other than bsNone gives the sunken edge. The window reads its extended style when it
// is made, so an existing one has to be made again.
void TCustomEdit::SetBorderStyle(TFormBorderStyle v) {
    if (v == fBorderStyle) return;
    fBorderStyle = v;
    fBorderExStyle = v == bsNone ? 0 : WS_EX_CLIENTEDGE;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomEdit::SetAlignment(TAlignment v) {
    if (fAlignment == v) return;
    fAlignment = v;
    Invalidate();
}

void TCustomEdit::SetTextHint(const String& v) {
    fTextHint = v;
    Invalidate();
}

void TCustomEdit::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    params.Style |= ES_AUTOHSCROLL | (fReadOnly ? ES_READONLY : 0);
}

void TCustomEdit::CreateWnd() {
    TWinControl::CreateWnd();
    if (fLeftMargin || fRightMargin) Invalidate();
}

void TCustomEdit::DestroyWnd() {
    // Must come before the base call, while the handle can still be compared with the caret's
    // window.
    if (HandleAllocated() && CaretWindow() == Handle()) DestroyCaret();
    TWinControl::DestroyWnd();
}

void TCustomEdit::DoEnter() {
    // The platform edit selects all when the keyboard brings the focus (AutoSelect).
    if (fAutoSelect && !ControlState().Contains(csLButtonDown)) SelectAll();
    TWinControl::DoEnter();
}

// SetText and ReplaceSelection both pass their text through here, so whatever enters by either way
// has the chosen case.
String TCustomEdit::InCharCase(const String& v) const {
    switch (fCharCase) {
    case ecUpperCase: return AnsiUpperCase(v);
    case ecLowerCase: return AnsiLowerCase(v);
    default: return v;
    }
}

// A text that changes with the case goes through SetText, which also drops the undo and puts the
// caret at the end; one that already fits keeps both.
void TCustomEdit::SetCharCase(TEditCharCase v) {
    if (v == fCharCase) return;
    fCharCase = v;
    const String t = InCharCase(Text());
    if (t != Text()) SetText(t);
}

// Takes effect at once only in the focused edit; otherwise WM_SETFOCUS applies the stored mode
// later.
void TCustomEdit::SetImeMode(TImeMode v) {
    fImeMode = v;
    if (HandleAllocated() && Focused() && v != imDontCare) ::SetImeMode(Handle(), v);
}

// Setting the text already there does nothing at all: selection, undo and the modified mark stay.
// The fields are set before the base call, because the change notification it leads to should find
// them in order. MaxLength is not applied here, so the text can be longer than the limit.
void TCustomEdit::SetText(const String& text) {
    // A text set from outside is no user's change: nothing to undo, not modified; the caret goes to the end.
    const String v = InCharCase(text);
    if (v == Text()) return;
    fSelStart = fAnchor = Integer(v.size());
    fSelLength = 0;
    fCanUndo = false;
    fModified = false;
    TWinControl::SetText(v);
}

void TCustomEdit::SetSelStart(Integer v) { Perform(EM_SETSEL, WPARAM(v), LPARAM(v)); }
// Keeps the start and makes it the anchor: with the start at 2, a length of 3 sends the pair 2 and
// 5. EM_SETSEL limits the end to the text.
void TCustomEdit::SetSelLength(Integer v) { Perform(EM_SETSEL, WPARAM(fSelStart), LPARAM(fSelStart + v)); }
// Counts on the selection lying within the text; substr raises when the start is past the end.
String TCustomEdit::SelText() const { return Text().substr(size_t(fSelStart), size_t(fSelLength)); }
void TCustomEdit::SetSelText(const String& v) { ReplaceSelection(v, true); }

// The way typing, deleting, pasting and SelText change the text: it cuts the insertion to
// MaxLength, records the undo, moves the caret behind the insertion and then replaces the
// characters. The selection to replace is taken from fSelStart and fSelLength, which callers may
// set just before.
void TCustomEdit::ReplaceSelection(const String& text, bool canUndo) {
    const String& t = Text();
    String ins = InCharCase(text);
    // only what lengthens the text can pass the limit
    if (fMaxLength > 0 && Integer(ins.size()) > fSelLength) {
        // With a limit of 10 and a text of 9 of which 2 are selected, 7 remain and 3 characters
        // fit, so "abcde" goes in as "abc". A text already over the limit gives a negative room,
        // treated as none.
        Integer room = fMaxLength - (Integer(t.size()) - fSelLength);
        if (room < Integer(ins.size())) ins.resize(size_t(std::max(0, room)));
    }
    const size_t at = size_t(fSelStart);
    // The version the text will have once ReplaceText has run. The undo record and fLastEdit are
    // stamped with it in advance, so any later change by other means leaves them recognisably out
    // of date.
    const unsigned next = TextVersion() + 1;
    // Replacing a selection with the same characters is no edit, and the previous undo record
    // stays.
    if (ins.size() != size_t(fSelLength) || t.compare(at, size_t(fSelLength), ins) != 0) {
        if (canUndo) {
            fUndoRemoved.assign(t, at, size_t(fSelLength));
            fUndoAt = fSelStart;
            fUndoInserted = Integer(ins.size());
            fUndoVersion = next;
            fUndoSelStart = fSelStart;
            fCanUndo = true;
        } else fCanUndo = false;
        fLastEdit = {next, fSelStart, fSelLength, Integer(ins.size())};
        // the width measured before the caret holds when the change lies behind it
        if (fCaretVersion + 1 == next && at >= fCaretPrefixLength) fCaretVersion = next;
    }
    const Integer removed = fSelLength;
    Integer caret = fSelStart + Integer(ins.size());
    fModified = true;
    // The caret first: OnChange (which may raise) finds the edit whole.
    fSelStart = fAnchor = caret;
    fSelLength = 0;
    // Through the control's own text writer, so that CM_TEXTCHANGED and OnChange follow; the OnChange may free
    // the edit.
    const TSurvival self(this);
    try {
        ReplaceText(at, size_t(removed), ins);
    } catch (...) {
        if (self) {
            // The text has already changed when OnChange raises, so caret and picture are brought
            // up to date before the exception goes on. The parent is not notified in that case.
            PlaceCaret();
            Invalidate();
        }
        throw;
    }
    if (!self) return;
    PlaceCaret();
    Invalidate();
    NotifyChange();
}

// Tells the parent window as a platform edit does: the notification code in the high word of
// WPARAM, the edit's handle in LPARAM. Without a window or a parent nothing is sent.
void TCustomEdit::NotifyChange() {
    if (HandleAllocated())
        if (HWND parent = GetParent(Handle()))
            SendMessage(parent, WM_COMMAND, WPARAM(EN_CHANGE) << 16, LPARAM(Handle()));
}

// The caret is shared by the thread, so it is moved only while this edit has it; otherwise a
// change in an unfocused edit would shift another one's caret.
void TCustomEdit::PlaceCaret() {
    if (!HandleAllocated() || CaretWindow() != Handle()) return;
    const TRect r = EditRect();
    SetCaretPos(r.Left + CaretTextWidth(), r.Top);
}

Integer TCustomEdit::CaretTextWidth() {
    // Typing goes on from the text measured for the previous key; measuring the whole text before the caret at
    // every key made typing a long text slower with every character.
    const String& t = Text();
    const size_t caret = std::min(size_t(std::max(0, CaretPos())), t.size());
    size_t from = 0;
    double width = 0;
    const size_t known = fCaretPrefixLength;
    // The stored width is taken only if font and text version are the same and the measured part
    // ends at or before the caret. It is also dropped when that part ends in the first half of a
    // surrogate pair, because the two halves form one character and cannot be measured apart.
    if (fCaretFont && *fCaretFont == *Font() && fCaretVersion == TextVersion() && known <= caret &&
        !(known > 0 && t[known - 1] >= 0xD800 && t[known - 1] <= 0xDBFF)) {
        from = known;
        width = fCaretPrefixWidth;
    }
    TMeasureCanvas m(Font());
    width = TextWidthFrom(m.c.Handle(), width, t.substr(from, caret - from));
    // Stored unrounded for the next call. Three characters of 6.4 pixels make 19.2 and round to 19
    // once, where rounding at each key would have come to 18.
    fCaretPrefixLength = caret;
    fCaretVersion = TextVersion();
    fCaretPrefixWidth = width;
    if (!fCaretFont) fCaretFont = std::make_unique<TFont>();
    fCaretFont->Assign(Font());
    return Integer(std::lround(width));
}

// With the text starting at 2 and characters 8 wide, the first has its middle at 6: x = 5 gives
// index 0 and x = 6 gives 1. A point behind the last middle gives the length of the text, the
// place after the last character.
Integer TCustomEdit::CharFromX(Integer x) {
    TMeasureCanvas m(Font());
    TCanvas& c = m.c;
    const String& t = Text();
    const Integer left = EditRect().Left;
    Integer result = Integer(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        // The first character whose middle lies beyond the point.
        const Integer a = left + c.TextWidth(t.substr(0, i)), b = left + c.TextWidth(t.substr(0, i + 1));
        if (x < (a + b) / 2) {
            result = Integer(i);
            break;
        }
    }
    return result;
}

void TCustomEdit::KeyDown(Word& key, TShiftState shift) {
    {
        // the edit's own OnKeyDown may free it
        const TSurvival self(this);
        // The key goes by reference: a handler that sets it to zero leaves EditKeyDown nothing to
        // act on.
        TWinControl::KeyDown(key, shift);
        if (!self) return;
    }
    EditKeyDown(key, shift);
}

void TCustomEdit::EditKeyDown(Word& key, TShiftState shift) {
    Integer len = Integer(Text().size());
    // The caret is the end of the selection opposite the anchor. With the anchor at 5 and a
    // selection from 3 to 5 it stands at 3, so another Shift+Left sends 5 and 2 and the selection
    // grows to the left.
    Integer caret = fSelStart == fAnchor ? fSelStart + fSelLength : fSelStart;
    auto moveTo = [&](Integer pos) {
        pos = std::clamp(pos, 0, len);
        if ((shift & (1u << ssShift))) Perform(EM_SETSEL, WPARAM(fAnchor), LPARAM(pos));
        else Perform(EM_SETSEL, WPARAM(pos), LPARAM(pos));
    };
    switch (key) {
    // Without Shift an arrow first collapses a selection to its near end, left to the start and
    // right to the end, and moves by a character only when nothing is selected.
    case VK_LEFT: moveTo(fSelLength && !(shift & (1u << ssShift)) ? fSelStart : caret - 1); break;
    case VK_RIGHT: moveTo(fSelLength && !(shift & (1u << ssShift)) ? fSelStart + fSelLength : caret + 1); break;
    case VK_HOME: moveTo(0); break;
    case VK_END: moveTo(len); break;
    case VK_DELETE:
        if ((shift & (1u << ssShift))) Perform(WM_CUT, 0, 0);
        else if (fSelLength > 0) Perform(WM_CLEAR, 0, 0);
        else if (!fReadOnly && fSelStart < len) {
            // The character after the caret is made the selection for ReplaceSelection to remove.
            // No EM_SETSEL is sent, as this selection is not meant to be seen.
            fSelLength = 1;
            ReplaceSelection(String(), true);
        }
        break;
    case VK_INSERT:
        if ((shift & (1u << ssShift))) Perform(WM_PASTE, 0, 0);
        else if ((shift & (1u << ssCtrl))) Perform(WM_COPY, 0, 0);
        break;
    default: break;
    }
}

void TCustomEdit::KeyPress(Char& key) {
    {
        // the edit's own OnKeyPress may free it
        const TSurvival self(this);
        TWinControl::KeyPress(key);
        if (!self) return;
    }
    EditKeyPress(key);
}

void TCustomEdit::EditKeyPress(Char& key) {
    // A handler of OnKeyPress swallows the key by setting it to zero.
    if (key == 0) return;
    // The control characters of the clipboard and of undo become their messages, as the platform edit does.
    switch (key) {
    // The codes are the control characters of Ctrl+C, Ctrl+V, Ctrl+X and Ctrl+Z. They come before
    // the read-only test because copying works in a read-only edit too; the other messages test
    // for it themselves.
    case 3: Perform(WM_COPY, 0, 0); return;
    case 22: Perform(WM_PASTE, 0, 0); return;
    case 24: Perform(WM_CUT, 0, 0); return;
    case 26: Perform(WM_UNDO, 0, 0); return;
    default: break;
    }
    if (fReadOnly) return;
    if (key == u'\b') {
        if (fSelLength == 0) {
            if (fSelStart == 0) return;
            // Backspace without a selection selects the character before the caret and then
            // deletes it like any selection. At the start of the text there is none.
            --fSelStart;
            fSelLength = 1;
        }
        ReplaceSelection(String(), true);
    } else if (key >= 0x20) {
        // A full edit drops the key here. ReplaceSelection would cut the insertion to nothing and
        // yet mark the text as modified and notify the parent. Control characters below a blank,
        // such as Enter or Escape, insert nothing either.
        if (fMaxLength > 0 && Integer(Text().size()) - fSelLength >= fMaxLength) return;
        ReplaceSelection(String(1, key), true);
    }
}

void TCustomEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        // The edit's own answer to the question AskColors puts; a handler that gets the message
        // earlier can set other colours on the same device context.
        SetTextColor(dc, EnabledAll() ? Font()->Color() : clGrayText);
        SetBkColor(dc, Color());
        m.Result = 1;
        return;
    }
    case WM_ERASEBKGND: {
        if (!m.WParam || ControlStyle().Contains(csOpaque)) break;
        HDC dc = reinterpret_cast<HDC>(m.WParam);
        const Integer saved = SaveDC(dc);
        // Asking for the colour instead of taking Color() keeps the erased ground the same as a
        // handler of the colour messages wants it. The question changes the device context, hence
        // the saving around it.
        const TColor back = AskColors(dc).second;
        FillRectColor(dc, ClientRect(), back);
        RestoreDC(dc, saved);
        m.Result = 1;
        return;
    }
    case CM_TEXTCHANGED:
        // Before Change, whose handler may free the edit; nothing of it is touched afterwards.
        Invalidate();
        Change();
        return;
    case EM_SETREADONLY:
        fReadOnly = m.WParam != 0;
        Invalidate();
        m.Result = 1;
        return;
    case EM_GETSEL:
        // The pointers receive the full values, while the packed result has 16 bits for each end
        // and suits only short texts.
        if (m.WParam) *reinterpret_cast<Cardinal*>(m.WParam) = Cardinal(fSelStart);
        if (m.LParam) *reinterpret_cast<Cardinal*>(m.LParam) = Cardinal(fSelStart + fSelLength);
        m.Result = LRESULT((fSelStart & 0xFFFF) | ((fSelStart + fSelLength) << 16));
        return;
    case EM_CHARFROMPOS: m.Result = CharFromX(static_cast<SmallInt>(m.LParam & 0xFFFF)); return;
    case EM_SETRECTNP:
        // A rectangle that is not empty takes the place of the client area and margins in
        // EditRect.
        if (m.LParam) fFormatRect = *reinterpret_cast<const TRect*>(m.LParam);
        Invalidate();
        return;
    case EM_SCROLLCARET: PlaceCaret(); return;
    case WM_SETFOCUS:
        // the input method the edit asks for, before it hears of the focus
        if (!fImeName.empty()) ::SetImeName(fImeName);
        if (fImeMode != imDontCare && HandleAllocated()) ::SetImeMode(Handle(), fImeMode);
        {
            // the OnEnter may free the edit
            const TSurvival self(this);
            TWinControl::Dispatch(m);
            if (!self) return;
        }
        // The focused edit owns the thread's caret, a line of the text's height.
        if (HandleAllocated()) {
            CreateCaret(Handle(), 1, std::max(1, EditRect().Height() - 2));
            ShowCaret(Handle());
            PlaceCaret();
        }
        return;
    case WM_KILLFOCUS:
        // Only a caret still belonging to this edit is destroyed; another window may already have
        // made its own, replacing this one.
        if (HandleAllocated() && CaretWindow() == Handle()) DestroyCaret();
        TWinControl::Dispatch(m);
        return;
    case EM_SETSEL: {
        Integer len = Integer(Text().size());
        // The cast through a signed integer keeps -1 recognisable. The pair 5 and 2 gives anchor
        // 5, start 2 and length 3, so a selection made backwards keeps its fixed end.
        Integer from = Integer(NativeInt(m.WParam)), to = Integer(NativeInt(m.LParam));
        if (from < 0) { // -1 removes the selection and keeps the caret
            fSelLength = 0;
            fAnchor = fSelStart;
            Invalidate();
            return;
        }
        // A negative end means the end of the text, so 0 and -1 select everything.
        if (to < 0 || to > len) to = len;
        from = std::min(from, len);
        fAnchor = from;
        fSelStart = std::min(from, to);
        fSelLength = std::abs(to - from);
        PlaceCaret();
        Invalidate();
        return;
    }
    case EM_GETMODIFY: m.Result = fModified ? 1 : 0; return;
    case EM_SETMODIFY: fModified = m.WParam != 0; return;
    // LPARAM points to a String object here, not to a bare character buffer, and must not be null;
    // the cue banner message below expects the same.
    case EM_REPLACESEL: ReplaceSelection(*reinterpret_cast<const String*>(m.LParam), m.WParam != 0); return;
    case EM_LIMITTEXT: SetMaxLength(Integer(m.WParam)); return;
    case EM_CANUNDO: m.Result = fCanUndo ? 1 : 0; return;
    case EM_SETMARGINS:
        if (m.WParam & EC_LEFTMARGIN) fLeftMargin = Integer(m.LParam & 0xFFFF);
        if (m.WParam & EC_RIGHTMARGIN) fRightMargin = Integer((m.LParam >> 16) & 0xFFFF);
        Invalidate();
        return;
    case EM_GETMARGINS: m.Result = LRESULT((fLeftMargin & 0xFFFF) | (fRightMargin << 16)); return;
    case EM_SETCUEBANNER: SetTextHint(*reinterpret_cast<const String*>(m.LParam)); return;
    // Claims characters and arrow keys, so that dialog navigation leaves them to the edit.
    case WM_GETDLGCODE: m.Result = DLGC_WANTCHARS | DLGC_WANTARROWS | DLGC_HASSETSEL; return;
    case WM_COPY:
        // Masked text does not reach the clipboard, here or by WM_CUT, while WM_CLEAR may still
        // delete it.
        if (fSelLength > 0 && !fPasswordChar) Clipboard()->SetAsText(SelText());
        return;
    case WM_CUT:
        if (fSelLength > 0 && !fReadOnly && !fPasswordChar) {
            Clipboard()->SetAsText(SelText());
            ReplaceSelection(String(), true);
        }
        return;
    case WM_CLEAR:
        if (fSelLength > 0 && !fReadOnly) ReplaceSelection(String(), true);
        return;
    case WM_PASTE:
        if (!fReadOnly) {
            String t = Clipboard()->AsText();
            // One line: the paste ends at the first line break.
            size_t br = t.find_first_of(u"\r\n");
            // "ab" followed by a line break and "cd" pastes "ab". A text that begins with a break
            // pastes nothing but still replaces the selection.
            if (br != String::npos) t.resize(br);
            ReplaceSelection(t, true);
        }
        return;
    case WM_UNDO:
    case EM_UNDO:
        // (a text changed since by other means has nothing to undo)
        if (fCanUndo && !fReadOnly && fUndoVersion == TextVersion()) {
            // Copies, because the record is overwritten with its own reverse before it is used. If
            // "ell" in "Hello" was replaced by "a", the record holds "ell", position 1 and 1
            // inserted; undoing puts "ell" back and leaves "a" with 3 inserted, so the next undo
            // leads to "Hao" again.
            const String back = fUndoRemoved;
            const Integer at = fUndoAt, inserted = fUndoInserted, pos = fUndoSelStart;
            // the next undo takes this one back
            fUndoRemoved.assign(Text(), size_t(at), size_t(inserted));
            fUndoInserted = Integer(back.size());
            fUndoVersion = TextVersion() + 1;
            fUndoSelStart = fSelStart;
            fLastEdit = {fUndoVersion, at, inserted, Integer(back.size())};
            fModified = true;
            // Back to where the selection began before the edit, limited to the length the text
            // will have: for "Hao" that is 3 - 1 + 3 = 5, and the caret goes to 1.
            fSelStart = fAnchor = std::min(pos, Integer(Text().size()) - inserted + Integer(back.size()));
            fSelLength = 0;
            m.Result = 1;
            // the OnChange may free the edit
            const TSurvival self(this);
            ReplaceText(size_t(at), size_t(inserted), back);
            if (self) NotifyChange();
        }
        return;
    default: break;
    }
    TWinControl::Dispatch(m);
}

TRect TCustomEdit::EditRect() const {
    // A format rectangle set by EM_SETRECTNP replaces the margins altogether instead of adding to
    // them.
    if (!fFormatRect.IsEmpty()) return fFormatRect;
    TRect r = ClientRect();
    r.Left += 2 + fLeftMargin;
    r.Right -= 2 + fRightMargin;
    return r;
}

// Sends the edit the platform's colour question, in the static form when it is read-only or
// disabled, and reads the answer from the device context. A colour can be read here by setting
// another, which returns the former one, and then putting it back. The answered colours stay set,
// so callers save the context before and restore it after.
std::pair<TColor, TColor> TCustomEdit::AskColors(HDC dc) {
    Perform(fReadOnly || !EnabledAll() ? CN_CTLCOLORSTATIC : CN_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc),
            LPARAM(HandleAllocated() ? Handle() : 0));
    const TColor text = SetTextColor(dc, clBlack), back = SetBkColor(dc, clWhite);
    SetTextColor(dc, text);
    SetBkColor(dc, back);
    return {text, back};
}

void TCustomEdit::PaintWindow(HDC dc) {
    const Integer saved = SaveDC(dc);
    const TColor text = AskColors(dc).first;
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    c.Font()->SetColor(text);
    c.Brush()->SetStyle(bsClear);
    TRect r = EditRect();
    String shown = fPasswordChar ? String(Text().size(), fPasswordChar) : Text();
    Cardinal align = fAlignment == taRightJustify ? DT_RIGHT : fAlignment == taCenter ? DT_CENTER : DT_LEFT;
    // The hint shows only in an empty edit without the focus, in grey and with the edit's own
    // alignment.
    if (shown.empty() && !fTextHint.empty() && !Focused()) {
        c.Font()->SetColor(clGrayText);
        DrawText(c.Handle(), fTextHint, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
    } else if (fSelLength > 0 && (Focused() || !fHideSelection)) {
        // The selection on the highlight colour, the rest plain.
        String before = shown.substr(0, size_t(fSelStart)), sel = shown.substr(size_t(fSelStart), size_t(fSelLength));
        Integer x = r.Left;
        // The highlight has to match the drawn text, so the start of a centred or right-aligned
        // text is worked out here and the text is then drawn left-aligned from it.
        if (align != DT_LEFT) {
            Integer w = c.TextWidth(shown);
            x = align == DT_RIGHT ? r.Right - w : r.Left + (r.Width() - w) / 2;
        }
        Integer x1 = x + c.TextWidth(before), x2 = x1 + c.TextWidth(sel);
        Integer h = c.TextHeight(u"Wy"), y = r.Top + (r.Height() - h) / 2;
        FillRectColor(dc, TRect(x1, y, x2, y + h), clHighlight);
        TRect all(x, r.Top, r.Right, r.Bottom);
        DrawText(c.Handle(), shown, all, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
        c.Font()->SetColor(clHighlightText);
        // The selected part is drawn a second time over the plain text, now in the highlight's
        // text colour. Its rectangle is a pixel wider than the highlight, since DrawText clips to
        // it.
        TRect selRect(x1, r.Top, x2 + 1, r.Bottom);
        DrawText(c.Handle(), sel, selRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_LEFT);
    } else {
        DrawText(c.Handle(), shown, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align);
    }
    c.SetHandle(nullptr);
    RestoreDC(dc, saved);
}

// ---- Button ------------------------------------------------------------------------------------------------------
const TPublishedInfo* TButton::QxPublishedInfo() {
    return QxPublish<TButton>([](TPublisher<TButton>& p) {
        p.Property(u"Caption", &TButton::Caption, &TButton::SetCaption);
        // made with a colour of its own: only another colour is written
        p.Property(u"Color", &TButton::Color, &TButton::SetColor).Default(clBtnFace).Stored(&TButton::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TButton::ParentColor, &TButton::SetParentColor).Default(false);
        // made with a tab stop: only a control without one is written
        p.Property(u"TabStop", &TButton::TabStop, &TButton::SetTabStop).Default(true);
        p.Property(u"Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
        p.Property(u"Default", &TButton::Default, &TButton::SetDefault).Default(false);
        p.Property(u"ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(0);
    });
}

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool v) {
    fDefault = v;
    Invalidate();
}

// The form gets its modal result before the handlers run, so an OnClick can still set it to
// something else.
void TButton::Click() {
    if (fModalResult != 0)
        if (TCustomForm* f = ParentForm()) f->SetModalResult(fModalResult);
    TWinControl::Click();
}

// Claims Return while focused, for KeyDown to turn into a click of this button.
bool TButton::WantsKey(Word key) const { return key == VK_RETURN && Focused(); }

void TButton::KeyDown(Word& key, TShiftState shift) {
    // OnKeyDown and the click may free the button
    const TSurvival alive(this);
    TWinControl::KeyDown(key, shift);
    if (!alive) return;
    if (key == VK_RETURN) Click();
    if (!alive) return;
    // Space held down is one press, as with the mouse: the face shows it pressed and the click comes at its
    // release; the key's repeats add none
    if (key == VK_SPACE && !fPressed) {
        // The press is only noted here; the click follows at the key's release, in the WM_KEYUP
        // branch of Dispatch.
        fPressed = true;
        Invalidate();
    }
    // the arrows move between the buttons side by side, as in a dialog: the previous or the next one of the
    // same parent in the tab order, round
    const bool back = key == VK_LEFT || key == VK_UP, ahead = key == VK_RIGHT || key == VK_DOWN;
    TWinControl* parent = ParentWin();
    // Arrows with Shift, Ctrl or Alt are left for other uses.
    if (!(back || ahead) || (shift & ((1 << ssShift) | (1 << ssCtrl) | (1 << ssAlt))) || !parent) return;
    std::vector<TWinControl*> all, buttons;
    parent->GetTabOrderList(all);
    // The tab order list can hold controls from deeper levels, so it is narrowed to focusable
    // buttons of the same parent. This button goes in regardless, as the search below needs it for
    // its place.
    for (TWinControl* c : all)
        if (c == this || (c->Parent() == parent && dynamic_cast<TButton*>(c) && c->CanFocus())) buttons.push_back(c);
    const auto at = std::find(buttons.begin(), buttons.end(), this);
    if (buttons.size() < 2 || at == buttons.end()) return;
    const size_t n = buttons.size(), i = static_cast<size_t>(at - buttons.begin());
    // Goes round in both directions: of three buttons, back from index 0 gives (0 + 3 - 1) % 3 =
    // 2. Adding n first keeps the unsigned index from going below zero. The key is then set to
    // zero as used.
    buttons[ahead ? (i + 1) % n : (i + n - 1) % n]->SetFocus();
    key = 0;
}

namespace {
// A control's window made anew for a style read only then, and painted again; the making runs handlers that may
// free the control.
void RecreateAndRepaint(TWinControl* control) {
    if (control->RecreateWndSurvived()) control->Invalidate();
}
} // namespace

void TButton::SetStyle(TButtonStyle v) {
    if (v == fStyle) return;
    fStyle = v;
    RecreateAndRepaint(this);
}

// The menu belongs to someone else; as with the label's focus control, the free notification lets
// Notification clear the pointer when the menu is destroyed.
void TButton::SetDropDownMenu(TComponent* v) {
    if (v == fDropDownMenu) return;
    if (fDropDownMenu) fDropDownMenu->RemoveFreeNotification(this);
    fDropDownMenu = v;
    if (v) v->FreeNotification(this);
}

void TButton::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == fDropDownMenu) fDropDownMenu = nullptr;
}

void TButton::SetCommandLinkHint(const String& v) {
    fCommandLinkHint = v;
    Invalidate();
}

// The kind of button is a style bit combination with a separate value for the default button, so
// both fields decide it.
void TButton::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    if (fStyle == bsCommandLink) params.Style |= fDefault ? BS_DEFCOMMANDLINK : BS_COMMANDLINK;
    else if (fStyle == bsSplitButton) params.Style |= fDefault ? BS_DEFSPLITBUTTON : BS_SPLITBUTTON;
}

namespace {
// The width of a split button's drop-down part.
constexpr Integer cSplitWidth = 15;
} // namespace

void TButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case BCM_GETNOTELENGTH: m.Result = fStyle == bsCommandLink ? LRESULT(fCommandLinkHint.size()) : 0; return;
    case BCM_GETNOTE: {
        // WParam: the buffer's size in characters (set to what is needed when too small); LParam: the buffer
        auto* size = reinterpret_cast<Cardinal*>(m.WParam);
        auto* buffer = reinterpret_cast<Char*>(m.LParam);
        m.Result = 0;
        if (fStyle != bsCommandLink || !size) return;
        // The size counts the closing zero: a hint of 5 characters needs room for 6, and a smaller
        // buffer gets 6 written to its size and a result of 0.
        if (!buffer || *size < fCommandLinkHint.size() + 1) {
            *size = Cardinal(fCommandLinkHint.size() + 1);
            return;
        }
        std::copy(fCommandLinkHint.begin(), fCommandLinkHint.end(), buffer);
        buffer[fCommandLinkHint.size()] = 0;
        m.Result = 1;
        return;
    }
    case BCM_GETSPLITINFO:
        if (auto* info = reinterpret_cast<BUTTON_SPLITINFO*>(m.LParam); info && fStyle == bsSplitButton) {
            // Fills in a field only if the caller's mask asks for it.
            if (info->mask & BCSIF_SIZE) info->size = TSize{cSplitWidth, Height()};
            m.Result = 1;
        }
        return;
    case WM_LBUTTONDOWN:
        // a press on the split part drops the menu down instead of pressing the button
        if (fStyle == bsSplitButton && Enabled() && SmallInt(m.LParam & 0xFFFF) >= Width() - cSplitWidth) {
            NMHDR hdr;
            hdr.hwndFrom = HandleAllocated() ? Handle() : 0;
            hdr.code = BCN_DROPDOWN;
            Perform(CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&hdr));
            return;
        }
        break;
    case CN_NOTIFY:
        if (auto* hdr = reinterpret_cast<NMHDR*>(m.LParam); hdr && hdr->code == BCN_DROPDOWN) {
            // the handler may free the button: its menu then stays up
            const TSurvival self(this);
            OnDropDownClick(this);
            if (!self) {
                m.Result = 1;
                return;
            }
            // The menu is held as a plain component, so one of another kind, or none, opens
            // nothing. It drops down from the button's lower left corner.
            if (auto* menu = dynamic_cast<TPopupMenu*>(fDropDownMenu)) {
                menu->SetPopupComponent(this);
                const TPoint at = ClientToScreen(TPoint(0, Height()));
                menu->Popup(at.X, at.Y);
            }
            m.Result = 1;
            return;
        }
        break;
    default: break;
    }
    if (m.Msg == CM_DIALOGKEY) {
        Word key = static_cast<Word>(m.WParam);
        // Return reaches the default button and Escape the cancel button this way without their
        // having the focus. The result is set only when the key was used.
        if ((key == VK_RETURN && fDefault) || (key == VK_ESCAPE && fCancel)) {
            Click();
            m.Result = 1;
        }
        return;
    }
    if (m.Msg == CN_DRAWITEM) {
        // Nobody drew the item: the plain face.
        if (auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(m.LParam); d && d->hDC) PaintPlainFace(d->hDC);
        m.Result = 1;
        return;
    }
    if (m.Msg == WM_LBUTTONDOWN) fPressed = true;
    // Cleared before the base class handles the release, so the button is no longer marked as
    // pressed when the click runs.
    if (m.Msg == WM_LBUTTONUP) fPressed = false;
    if (m.Msg == WM_KILLFOCUS || m.Msg == WM_CANCELMODE || m.Msg == WM_CAPTURECHANGED) {
        // the press goes with the focus or the mouse (a box popped up): the release that follows clicks nothing
        TControlState state = ControlState();
        state.Exclude(csClicked);
        SetControlState(state);
        if (fPressed) {
            fPressed = false;
            Invalidate();
        }
    }
    if (m.Msg == WM_KEYUP && m.WParam == VK_SPACE) {
        // The click needs the press both before and after the base call: if an OnKeyUp handler
        // moved the focus away, WM_KILLFOCUS has cleared fPressed and no click follows. The face
        // is released before Click, whose handler may free the button.
        const bool pressed = fPressed;
        TWinControl::Dispatch(m);
        if (pressed && fPressed) {
            fPressed = false;
            Invalidate();
            Click();
        }
        return;
    }
    TWinControl::Dispatch(m);
}

void TButton::PaintWindow(HDC dc) {
    // The style is asked through the virtual CreateParams, so a descendant that adds BS_OWNERDRAW
    // there gets CN_DRAWITEM for its drawing. If nothing handles that message, Dispatch falls back
    // to PaintPlainFace.
    TCreateParams params;
    CreateParams(params);
    if ((params.Style & 0x0F) != BS_OWNERDRAW) {
        PaintPlainFace(dc);
        return;
    }
    DRAWITEMSTRUCT d;
    d.hwndItem = HandleAllocated() ? Handle() : 0;
    d.hDC = dc;
    d.rcItem = ClientRect();
    if (fPressed) d.itemState |= ODS_SELECTED;
    if (!EnabledAll()) d.itemState |= ODS_DISABLED;
    if (Focused()) d.itemState |= ODS_FOCUS;
    Perform(CN_DRAWITEM, 0, LPARAM(&d));
}

void TButton::PaintPlainFace(HDC dc) {
    TRect r = ClientRect();
    if (fDefault) {
        FillRectColor(dc, TRect(r.Left, r.Top, r.Right, r.Top + 1), clHighlight);
        FillRectColor(dc, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), clHighlight);
        FillRectColor(dc, TRect(r.Left, r.Top, r.Left + 1, r.Bottom), clHighlight);
        FillRectColor(dc, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), clHighlight);
        // The default button's frame takes one pixel all round, and the face is drawn inside it.
        r.Inflate(-1, -1);
    }
    DrawFrameControl(dc, r, DFC_BUTTON, DFCS_BUTTONPUSH | (fPressed ? DFCS_PUSHED : 0) | (EnabledAll() ? 0 : DFCS_INACTIVE));
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    if (!EnabledAll()) c.Font()->SetColor(clGrayText);
    c.Brush()->SetStyle(bsClear);
    // The caption moves a pixel right and down with the pressed face; the focus rectangle is taken
    // from the client area and stays put.
    if (fPressed) r.Offset(1, 1);
    DrawText(c.Handle(), Caption(), r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (Focused()) {
        TRect fr = ClientRect();
        fr.Inflate(-4, -4);
        DrawFocusRect(dc, fr);
    }
    c.SetHandle(nullptr);
}

// ---- Check box ---------------------------------------------------------------------------------------------------
QX_DEFINE_ENUM_TYPEINFO(TCheckBoxState, cbUnchecked, cbChecked, cbGrayed)

const TPublishedInfo* TCustomCheckBox::QxPublishedInfo() {
    return QxPublish<TCustomCheckBox>([](TPublisher<TCustomCheckBox>& p) {
        p.Property(u"Caption", &TCustomCheckBox::Caption, &TCustomCheckBox::SetCaption);
        // made with a tab stop: only a control without one is written
        p.Property(u"TabStop", &TCustomCheckBox::TabStop, &TCustomCheckBox::SetTabStop).Default(true);
        p.Property(u"AllowGrayed", &TCustomCheckBox::AllowGrayed, &TCustomCheckBox::SetAllowGrayed).Default(false);
        p.Property(u"State", &TCustomCheckBox::State, &TCustomCheckBox::SetState).Default(cbUnchecked);
        p.Property(u"Checked", &TCustomCheckBox::Checked, &TCustomCheckBox::SetChecked).Default(false);
    });
}

TCustomCheckBox::TCustomCheckBox(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

// Reports through StateClick only for a real change, and as the last step, because the handler may
// free the box. BM_SETCHECK sets the state without this report.
void TCustomCheckBox::SetState(TCheckBoxState v) {
    if (v == fState) return;
    fState = v;
    Invalidate();
    StateClick();
}

void TCustomCheckBox::SetAlignment(TAlignment v) {
    fAlignment = v;
    Invalidate();
}

void TCustomCheckBox::SetWordWrap(bool v) {
    fWordWrap = v;
    Invalidate();
}

// With AllowGrayed the round is unchecked, grayed, checked, unchecked. Without it the grayed state
// is skipped, though a box set to it by code still moves on to checked.
void TCustomCheckBox::Toggle() {
    switch (fState) {
    case cbUnchecked: SetState(fAllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
    }
}

namespace {
// Set while a repeat of a held key is handled (user-interface thread only).
bool gCheckBoxKeyRepeat = false;
} // namespace

void TCustomCheckBox::KeyDown(Word& key, TShiftState shift) {
    // the OnKeyDown may free the box
    const TSurvival self(this);
    TWinControl::KeyDown(key, shift);
    // a held Space toggles once, not once per repeat
    if (self && key == VK_SPACE && !gCheckBoxKeyRepeat) Click();
}

void TCustomCheckBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_KEYDOWN:
        // The repeat flag is up only while the base class handles this message, and it is the base
        // that calls KeyDown. That is how KeyDown tells a repeat from the first press.
        if (IsKeyRepeat(m)) HandleKeyRepeat(gCheckBoxKeyRepeat, [&] { TWinControl::Dispatch(m); });
        else TWinControl::Dispatch(m);
        return;
    case BM_GETCHECK: m.Result = fState; return;
    case BM_SETCHECK:
        // Values above cbGrayed are taken as cbGrayed, so no undefined state is stored.
        fState = TCheckBoxState(std::min<WPARAM>(m.WParam, cbGrayed));
        Invalidate();
        return;
    default: TWinControl::Dispatch(m);
    }
}

// Draws a box of 13 pixels and the caption beside it. In a control 17 high the box starts at (17 -
// 13) / 2 = 2, and the text at 17 from the left. AKind chooses the shape of the box, so other
// controls of this sort can use it.
void PaintCheckControl(TWinControl* AControl, HDC dc, Cardinal AKind, bool AChecked) {
    TRect r = AControl->ClientRect();
    Integer box = 13;
    TRect b = Bounds(0, (r.Height() - box) / 2, box, box);
    DrawFrameControl(dc, b, DFC_BUTTON, AKind | (AChecked ? DFCS_CHECKED : 0) | (AControl->EnabledAll() ? 0 : DFCS_INACTIVE));
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(AControl->Font());
    if (!AControl->EnabledAll()) c.Font()->SetColor(clGrayText);
    c.Brush()->SetStyle(bsClear);
    TRect tr(box + 4, 0, r.Right, r.Bottom);
    DrawText(c.Handle(), AControl->Caption(), tr, DT_SINGLELINE | DT_VCENTER);
    c.SetHandle(nullptr);
}

void TCustomCheckBox::PaintWindow(HDC dc) {
    // A grayed box is drawn with the check mark, like a checked one.
    PaintCheckControl(this, dc, DFCS_BUTTONCHECK, fState != cbUnchecked);
}

// ---- List box ----------------------------------------------------------------------------------------------------
QX_DEFINE_ENUM_TYPEINFO(TListBoxStyle, lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable, lbVirtual,
                        lbVirtualOwnerDraw)

const TPublishedInfo* TCustomListBox::QxPublishedInfo() {
    return QxPublish<TCustomListBox>([](TPublisher<TCustomListBox>& p) {
        // made with a colour of its own: only another colour is written
        p.Property(u"Color", &TCustomListBox::Color, &TCustomListBox::SetColor).Default(clWindow).Stored(&TCustomListBox::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TCustomListBox::ParentColor, &TCustomListBox::SetParentColor).Default(false);
        // made with a tab stop: only a control without one is written
        p.Property(u"TabStop", &TCustomListBox::TabStop, &TCustomListBox::SetTabStop).Default(true);
        p.Property(u"Style", &TCustomListBox::Style, &TCustomListBox::SetStyle).Default(lbStandard);
        p.Property(u"ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex).Default(-1);
        p.Property(u"MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect).Default(false);
    });
}

TCustomListBox::TCustomListBox(TComponent* owner)
    : TWinControl(owner), fItems(std::make_unique<TListLines>([this](Integer removed) {
          // the selection and the marks of a multiple choice go with their lines, without a notification
          if (removed < 0) fSelected.clear();
          else if (size_t(removed) < fSelected.size()) fSelected.erase(fSelected.begin() + removed);
          const Integer index = TListLines::IndexAfterRemoval(fItemIndex, removed);
          if (index == fItemIndex) return;
          fItemIndex = index;
          Invalidate();
      })),
      fCanvas(std::make_unique<TCanvas>()) {
    fBorderExStyle = WS_EX_CLIENTEDGE;
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 97);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::SetItemIndex(Integer v) {
    // Any index outside the list means no selection. OnChange comes last and only for a real
    // change, since its handler may free the list.
    if (v < -1 || v >= fItems->Count()) v = -1;
    if (v == fItemIndex) return;
    fItemIndex = v;
    Invalidate();
    OnChange(this);
}

void TCustomListBox::SetMultiSelect(bool v) {
    if (v == fMultiSelect) return;
    fMultiSelect = v;
    // The marks count in multiple choice only, so they start empty in either mode; the window is
    // made again for the new style.
    fSelected.clear();
    RecreateAndRepaint(this);
}

bool TCustomListBox::Selected(Integer index) const {
    if (index < 0 || index >= fItems->Count()) return false;
    if (!fMultiSelect) return index == fItemIndex;
    // fSelected may be shorter than the list, because it grows only when a mark is set; lines
    // beyond its end are not selected.
    return size_t(index) < fSelected.size() && fSelected[size_t(index)];
}

void TCustomListBox::SetSelected(Integer index, bool v) {
    if (index < 0 || index >= fItems->Count()) return;
    if (!fMultiSelect) {
        // In single choice the selection is the item index, so clearing a line that is not the
        // current one changes nothing. In this mode OnChange can run, whereas setting marks below
        // does not call it.
        if (v) SetItemIndex(index);
        else if (index == fItemIndex) SetItemIndex(-1);
        return;
    }
    if (fSelected.size() < size_t(fItems->Count())) fSelected.resize(size_t(fItems->Count()), false);
    if (fSelected[size_t(index)] == v) return;
    fSelected[size_t(index)] = v;
    Invalidate();
}

Integer TCustomListBox::SelCount() const {
    if (!fMultiSelect) return fItemIndex >= 0 ? 1 : 0;
    Integer n = 0;
    for (Integer i = 0; i < fItems->Count(); ++i) n += Selected(i) ? 1 : 0;
    return n;
}

void TCustomListBox::DestroyWnd() {
    // The marks go with the window, so a change of style or anything else that makes it anew drops
    // a multiple choice, while the item index stays.
    fSelected.clear();
    TWinControl::DestroyWnd();
}

void TCustomListBox::SetStyle(TListBoxStyle v) {
    if (v == fStyle) return;
    fStyle = v;
    RecreateAndRepaint(this);
}

void TCustomListBox::CreateParams(TCreateParams& params) {
    TWinControl::CreateParams(params);
    if (fStyle == lbOwnerDrawFixed) params.Style |= LBS_OWNERDRAWFIXED;
}

// For the standard style the height is measured from the font at each call and so follows a font
// change; the other styles use the stored height.
Integer TCustomListBox::ItemHeight() const {
    if (fStyle != lbStandard) return fItemHeight;
    TBitmap probe(1, 1);
    probe.Canvas()->Font()->Assign(Font());
    return probe.Canvas()->TextHeight(u"Ag") + 2;
}

void TCustomListBox::SetItemHeight(Integer v) {
    // Zero and negative heights are refused: ItemAtPos divides by the height, and PaintWindow
    // steps by it.
    if (v <= 0 || v == fItemHeight) return;
    fItemHeight = v;
    Invalidate();
}

Integer TCustomListBox::ItemAtPos(const TPoint& p) const {
    if (!ClientRect().Contains(p)) return -1;
    Integer i = p.Y / ItemHeight();
    return i < fItems->Count() ? i : -1;
}

void TCustomListBox::SetIntegralHeight(bool v) {
    if (v == fIntegralHeight) return;
    fIntegralHeight = v;
    Invalidate();
}

void TCustomListBox::Dispatch(TMessage& m) {
    if (m.Msg == LB_SELECTSTRING) {
        const Char* p = reinterpret_cast<const Char*>(m.LParam);
        const String prefix = AnsiUpperCase(p ? String(p) : String());
        const Integer count = fItems->Count();
        Integer start = Integer(m.WParam);
        if (start < 0 || start >= count) start = -1;
        m.Result = LB_ERR;
        for (Integer k = 1; k <= count; ++k) {
            const Integer i = (start + k) % count;
            if (AnsiUpperCase(fItems->Strings(i)).starts_with(prefix)) {
                SetItemIndex(i);
                m.Result = i;
                break;
            }
        }
        return;
    }
    if ((m.Msg == WM_LBUTTONDOWN || m.Msg == WM_LBUTTONDBLCLK) && DragMode() == dmAutomatic && !Dragging() &&
        !ComponentState().Contains(csDesigning)) {
        // An automatic drag of a list box starts after the press chose the item, once the mouse moves; a press
        // on a chosen item of a multiple choice drags the whole choice.
        const TShiftState keys = KeyboardShiftState();
        const bool ctrl = (m.WParam & MK_CONTROL) || (keys & (1u << ssCtrl));
        const bool withShift = (m.WParam & MK_SHIFT) || (keys & (1u << ssShift));
        const Integer i = ItemAtPos(TPoint(SmallInt(m.LParam & 0xFFFF), SmallInt((m.LParam >> 16) & 0xFFFF)));
        // Handing this press to the base class would reduce the choice to the pressed line before
        // the drag could begin.
        if (fMultiSelect && (!withShift || ctrl) && i >= 0 && Selected(i)) {
            BeginDrag(false);
            return;
        }
        // The drag mode is manual during the base call, so the press selects as usual instead of
        // starting the drag right away. The catch puts the mode back when a handler raises.
        SetDragMode(dmManual);
        try {
            TWinControl::Dispatch(m);
        } catch (...) {
            SetDragMode(dmAutomatic);
            throw;
        }
        SetDragMode(dmAutomatic);
        // A Ctrl or Shift press in a multiple choice is for changing the choice and starts no
        // drag.
        if (!(fMultiSelect && (ctrl || withShift))) BeginDrag(false);
        return;
    }
    TWinControl::Dispatch(m);
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    Integer i = ItemAtPos(TPoint(x, y));
    if (i >= 0 && fMultiSelect) {
        // Ctrl turns the mark of one line over and leaves the others. A plain press marks that
        // line alone. The item index follows in both cases, as the line with the focus.
        if ((shift & (1u << ssCtrl))) SetSelected(i, !Selected(i));
        else {
            for (Integer k = 0; k < fItems->Count(); ++k) SetSelected(k, k == i);
        }
    }
    // the OnChange may free the list
    const TSurvival self(this);
    if (i >= 0) SetItemIndex(i);
    if (self) TWinControl::MouseDown(button, shift, x, y);
}

void TCustomListBox::KeyDown(Word& key, TShiftState shift) {
    // the OnKeyDown may free the list
    const TSurvival self(this);
    TWinControl::KeyDown(key, shift);
    if (!self) return;
    // In a multiple choice the arrows move the item index only, and the marks stay as they are.
    if (key == VK_DOWN && fItemIndex + 1 < fItems->Count()) SetItemIndex(fItemIndex + 1);
    else if (key == VK_UP && fItemIndex > 0) SetItemIndex(fItemIndex - 1);
}

// The plain drawing of a line; it expects handle, font and colours already set on fCanvas by
// PaintWindow. The brush is cleared while the text is written, so no box is painted behind the
// letters.
void TCustomListBox::DrawItem(Integer index, TRect rect, TOwnerDrawState) {
    FillRectColor(fCanvas->Handle(), rect, fCanvas->Brush()->Color());
    fCanvas->Brush()->SetStyle(bsClear);
    rect.Inflate(-2, 0);
    DrawText(fCanvas->Handle(), fItems->Strings(index), rect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    fCanvas->Brush()->SetStyle(bsSolid);
}

void TCustomListBox::PaintWindow(HDC dc) {
    fCanvas->SetHandle(dc);
    // an owner-drawn line's handlers may free the list
    const TSurvival alive(this);
    Integer h = ItemHeight(), w = ClientWidth();
    // Survival is tested first, since the rest of the condition reads members. A line partly below
    // the edge is still drawn: with lines of 16 in a height of 93 the last is index 5, starting at
    // 80.
    for (Integer i = 0; alive && i < fItems->Count() && i * h < ClientHeight(); ++i) {
        TRect r(0, i * h, w, (i + 1) * h);
        const bool selected = Selected(i);
        TOwnerDrawState state;
        if (selected) state.Include(odSelected);
        if (i == fItemIndex && Focused()) state.Include(odFocused);
        // Font and brush are set again for every line, because the drawing of the previous one may
        // have changed them.
        fCanvas->Font()->Assign(Font());
        fCanvas->Brush()->SetStyle(bsSolid);
        fCanvas->Brush()->SetColor(selected ? clHighlight : Color());
        fCanvas->Font()->SetColor(!EnabledAll() ? clGrayText : selected ? clHighlightText : Font()->Color());
        DrawItem(i, r, state);
    }
    if (alive) fCanvas->SetHandle(nullptr);
}

// Returns copies, so the result stays valid when the lines change afterwards.
std::vector<String> TCustomListBox::TextRoleItems() const {
    std::vector<String> out;
    for (Integer i = 0; i < fItems->Count(); ++i) out.push_back(fItems->Strings(i));
    return out;
}
