/*
 * Opens a popup under an editor's caret with completion candidates or call parameters, and puts
 * the chosen text into the buffer. The proposal is a plugin of one editor: it gets keys before the
 * editor acts on them and hears of commands once they are done, and both ways lead to ExecuteEx,
 * which asks OnExecute, filters the items and shows or hides the window. The window keeps no items
 * of its own; it draws the proposal's list through the indexes in Shown, so a changed list needs
 * Filter before the next paint. Handlers may free the proposal, its window or the editor, which is
 * why TSurvival is asked before members are used again.
 */
#include "platform/vcl/SynCompletionProposal.h"

#include <algorithm>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"

QX_DEFINE_ENUM_TYPEINFO(SynCompletionType, ctCode, ctHint, ctParams)

namespace {
// The answer to WM_MOUSEACTIVATE that lets the click through but leaves the window inactive.
constexpr Cardinal cMA_NOACTIVATE = 3;
// Limits the window's height in ShowAt, is the step of Page Up and Page Down, and sets the scroll
// in Paint. The three have to agree, or the selected line could leave the window.
constexpr Integer cMaxShownItems = 12;
} // namespace

// ---- Form --------------------------------------------------------------------------------------------------------
TSynBaseCompletionProposalForm::TSynBaseCompletionProposalForm(TSynCompletionProposal* AOwner)
    : TCustomControl(nullptr), fProposal(AOwner) {
    SetVisible(false);
    SetColor(clInfoBk);
    Font()->SetName(u"Tahoma");
    Font()->SetHeight(-11);
}

// A popup without a parent is not clipped to the editor, and its position counts in screen
// coordinates, which is what ShowAt is given.
void TSynBaseCompletionProposalForm::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle = 0;
    params.WndParent = 0;
}

void TSynBaseCompletionProposalForm::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_SETFOCUS: return; // the editor keeps the focus
    case WM_MOUSEACTIVATE: m.Result = cMA_NOACTIVATE; return;
    default: TCustomControl::Dispatch(m);
    }
}

// A separator stays at the end of the part it closes, so the parts joined give the text back. "a:
// T; b: array[0..1, 0..2]" gives "a: T;" and " b: array[0..1, 0..2]", as the comma stands at depth
// 1. A closing bracket without an opening one leaves the depth at 0, and an empty text gives one
// empty part.
std::vector<String> TSynBaseCompletionProposalForm::SplitParams(const String& AText) {
    std::vector<String> parts(1);
    Integer depth = 0;
    for (Char c : AText) {
        if (c == u'(' || c == u'[') ++depth;
        else if ((c == u')' || c == u']') && depth > 0) --depth;
        if ((c == u',' || c == u';') && depth == 0) {
            parts.back() += c;
            parts.emplace_back();
            continue;
        }
        parts.back() += c;
    }
    return parts;
}

void TSynBaseCompletionProposalForm::ShowAt(Integer x, Integer y) {
    TMeasureCanvas m(Font());
    TCanvas& c = m.c;
    Integer w = 60, h = 0;
    const Integer lh = c.TextHeight(u"Wy") + 2;
    if (DisplayType == ctParams) {
        // The current parameter is drawn bold, so the lines are measured bold; a plain measure
        // could cut the end of a line off.
        TFontStyles bold;
        bold.Include(fsBold);
        c.Font()->SetStyle(bold);
        for (Integer i = 0; i < ItemList()->Count(); ++i) w = std::max(w, c.TextWidth(ItemList()->Strings(i)) + 8);
        h = lh * std::max(1, ItemList()->Count());
    } else {
        // All shown items count for the width, not just the 12 that fit, so the window keeps its
        // width while the list scrolls.
        for (Integer i : Shown) w = std::max(w, c.TextWidth(ItemList()->Strings(i)) + 8);
        h = lh * std::clamp(Integer(Shown.size()), 1, cMaxShownItems);
    }
    w = std::min(w, 1000);
    // the window's OnResize may free the list, and the window with it
    const TSurvival alive(this);
    // The 2 extra pixels in each direction make room for the one-pixel border on both sides.
    SetBounds(x, y, w + 2, h + 2);
    if (!alive) return;
    // The window is shown without being activated first; SetVisible and fShown then bring the
    // control's own state in line with it.
    SetWindowPos(Handle(), HWND_TOP, x, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    SetVisible(true);
    fShown = true;
    Invalidate();
}

void TSynBaseCompletionProposalForm::HideWindow() {
    fShown = false;
    // Asking for Handle() would create a window just to hide it, hence the test.
    if (HandleAllocated())
        SetWindowPos(Handle(), 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    SetVisible(false);
}

void TSynBaseCompletionProposalForm::Paint() {
    TCanvas* c = Canvas();
    const TRect r = ClientRect();
    c->Font()->Assign(Font());
    FillRectColor(c->Handle(), r, Color());
    const Integer lh = c->TextHeight(u"Wy") + 2;
    c->Brush()->SetStyle(bsClear);
    if (DisplayType == ctParams) {
        for (Integer line = 0; line < ItemList()->Count(); ++line) {
            Integer x = 4;
            const std::vector<String> parts = SplitParams(ItemList()->Strings(line));
            for (Integer i = 0; i < Integer(parts.size()); ++i) {
                TFontStyles style;
                if (i == CurrentIndex) style.Include(fsBold);
                c->Font()->SetStyle(style);
                c->Font()->SetColor(clInfoText);
                c->TextOut(x, 1 + line * lh, parts[size_t(i)]);
                x += c->TextWidth(parts[size_t(i)]);
            }
        }
        return;
    }
    const Integer first = std::max(0, Position - cMaxShownItems + 1);
    for (Integer k = first, y = 1; k < Integer(Shown.size()) && y < r.Bottom; ++k, y += lh) {
        const bool selected = k == Position;
        if (selected) FillRectColor(c->Handle(), TRect(0, y, r.Right, y + lh), clHighlight);
        c->Font()->SetColor(selected ? clHighlightText : clWindowText);
        c->TextOut(4, y, ItemList()->Strings(Shown[size_t(k)]));
    }
}

// ---- Proposal ----------------------------------------------------------------------------------------------------
TSynCompletionProposal::TSynCompletionProposal(TComponent* AOwner)
    : TComponent(AOwner), fItemList(std::make_unique<TStringList>()), fInsertList(std::make_unique<TStringList>()) {
    // The timer option is not among these, so trigger characters open nothing until
    // scoUseBuiltInTimer is set.
    fOptions = TSynCompletionOptions{scoLimitToMatchedText, scoCompleteWithEnter, scoCompleteWithTab};
    fShortCut = ::ShortCut(VK_SPACE, 1u << ssCtrl);
}

TSynCompletionProposal::~TSynCompletionProposal() {
    // Comes first, while the timer and the window still exist: it leaves the editor's plugin list,
    // stops the timer and hides the window.
    SetEditor(nullptr);
    fTimer.reset();
    // reset empties fForm before it destroys the window, so a removal notice sent on the way finds
    // no window to let go.
    fForm.reset();
}

void TSynCompletionProposal::SetEditor(TCustomSynEdit* Value) {
    if (fEditor == Value) return;
    if (fEditor) {
        fEditor->RemovePlugin(this);
        fEditor->RemoveFreeNotification(this);
    }
    // The old session ends before fEditor changes, so a waiting timer cannot open a list for the
    // new editor.
    CancelCompletion();
    fEditor = Value;
    if (fEditor) {
        fEditor->AddPlugin(this);
        fEditor->FreeNotification(this);
    }
}

void TSynCompletionProposal::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    // the window freed alone (by a handler of its own): a new one is made when needed
    if (Operation == opRemove && fForm && AComponent == fForm.get()) (void)fForm.release();
    if (Operation == opRemove && AComponent == fEditor) {
        fEditor->RemovePlugin(this);
        fEditor = nullptr;
        CancelCompletion();
    }
}

void TSynCompletionProposal::EditorDestroyed() {
    fEditor = nullptr;
    CancelCompletion();
}

TSynBaseCompletionProposalForm* TSynCompletionProposal::Form() {
    if (!fForm) {
        fForm = std::make_unique<TSynBaseCompletionProposalForm>(this);
        // Tells Notification when the window is freed by someone else; without it fForm would keep
        // a dangling pointer and free it again.
        fForm->FreeNotification(this);
    }
    return fForm.get();
}

bool TSynCompletionProposal::Active() const { return fForm && fForm->IsShown(); }

// Walks back from the caret while the characters belong to a word and are no end-of-token
// characters. With "foo.ba" and the caret at its end this gives "ba". A caret past the line's end
// counts as standing at the end.
String TSynCompletionProposal::InputBeforeCaret() const {
    if (!fEditor) return {};
    const String s = fEditor->LineText();
    Integer i = std::min(fEditor->CaretX() - 1, Integer(s.size()));
    const Integer end = i;
    while (i > 0 && fEndOfTokenChr.find(s[size_t(i - 1)]) == String::npos && fEditor->IsIdentChar(s[size_t(i - 1)])) --i;
    return s.substr(size_t(i), size_t(end - i));
}

void TSynCompletionProposal::Filter() {
    TSynBaseCompletionProposalForm* f = Form();
    f->Shown.clear();
    const bool cs = fOptions.Contains(scoCaseSensitive);
    // Unless case matters, both sides are compared in upper case. An empty typed text is a prefix
    // of every item, so nothing is filtered out then.
    const String typed = cs ? fCurrentString : AnsiUpperCase(fCurrentString);
    for (Integer i = 0; i < fItemList->Count(); ++i) {
        const String item = cs ? fItemList->Strings(i) : AnsiUpperCase(fItemList->Strings(i));
        if (!fOptions.Contains(scoLimitToMatchedText) || item.compare(0, typed.size(), typed) == 0)
            f->Shown.push_back(i);
    }
    // A shorter list pulls the selection back to its last line; with an empty one Position becomes
    // 0, so Shown has to be tested before it is indexed.
    f->Position = std::clamp(f->Position, 0, std::max(0, Integer(f->Shown.size()) - 1));
}

void TSynCompletionProposal::ExecuteEx(const String& s, Integer x, Integer y, SynCompletionType Kind) {
    // An OnExecute handler that asks for the list again would start a second round over the same
    // items; that inner call does nothing.
    if (fExecuting) return;
    fExecuting = true;
    // the handler asked whether to show, or the window's as it is sized, may free the list itself
    const TSurvival alive(this);
    try {
        fKind = Kind;
        String input = s;
        bool canExecute = true;
        // The handler may change the input and the position as well as refuse; what it leaves in
        // input becomes the filter text.
        OnExecute(Kind, this, input, x, y, canExecute);
        if (!alive) return;
        fCurrentString = input;
        TSynBaseCompletionProposalForm* f = Form();
        f->DisplayType = Kind;
        if (Kind == ctCode) Filter();
        const bool empty = Kind == ctCode ? f->Shown.empty() : fItemList->Count() == 0;
        if (!canExecute || empty) f->HideWindow();
        else f->ShowAt(x, y);
    } catch (...) {
        // Left set, the flag would keep the list from opening ever again.
        if (alive) fExecuting = false;
        throw;
    }
    if (alive) fExecuting = false;
}

void TSynCompletionProposal::ActivateCompletion() {
    if (!fEditor) return;
    const TPoint p = fEditor->RowColumnToPixels(fEditor->CaretXY());
    // One line height below the caret's row, so the window does not cover the text being typed.
    const TPoint screen = fEditor->ClientToScreen(TPoint(p.X, p.Y + fEditor->LineHeight()));
    ExecuteEx(InputBeforeCaret(), screen.X, screen.Y, fDefaultType);
}

void TSynCompletionProposal::CancelCompletion() {
    if (fTimer) fTimer->SetEnabled(false);
    if (fForm) fForm->HideWindow();
}

void TSynCompletionProposal::TimerFire(TObject*) {
    // One delay opens the list once; the next trigger character starts the timer again.
    fTimer->SetEnabled(false);
    ActivateCompletion();
}

// Everything needed after the handler is held in locals, since OnCodeCompletion may change the
// value, the editor or the list. The choice goes in as an ecImeStr command, so the editor's
// command handlers see it. True without an insertion means only that the proposal still exists.
bool TSynCompletionProposal::ChooseCurrent(Char AEndToken) {
    TSynBaseCompletionProposalForm* f = Form();
    if (fKind != ctCode || f->Shown.empty() || !fEditor) {
        CancelCompletion();
        return true;
    }
    const Integer index = f->Shown[size_t(f->Position)];
    String value = index < fInsertList->Count() ? fInsertList->Strings(index) : fItemList->Strings(index);
    // the list's handler may free the list itself: the choice ends there
    const TSurvival alive(this);
    OnCodeCompletion(this, value, 0, index, AEndToken);
    if (!alive) return false;
    CancelCompletion();
    if (!alive) return false;
    // A handler (the list's or the editor's status change) may free the editor: the list forgets it then.
    if (!fEditor) return true;
    // The typed part of the word goes, the chosen text takes its place; the editor's status handler may free
    // the list as well.
    const TBufferCoord caret = fEditor->CaretXY();
    const Integer typed = Integer(fCurrentString.size());
    // Selects the typed part so that the insertion replaces it: with "ba" typed and the caret at
    // column 7 the selection runs from 5 to 7. The maximum keeps the start on the line.
    fEditor->SetCaretAndSelection(caret, BufferCoord(std::max(1, caret.Char - typed), caret.Line), caret);
    if (!alive) return false;
    if (fEditor) fEditor->CommandProcessor(ecImeStr, 0, &value);
    return bool(alive);
}

void TSynCompletionProposal::EditorKeyDown(Word& Key, TShiftState Shift) {
    if (fShortCut && ::ShortCut(Key, Shift & ((1u << ssShift) | (1u << ssCtrl) | (1u << ssAlt))) == fShortCut) {
        // A zeroed key tells the editor that the key is used up. The shortcut is tested before
        // Active, as it has to work on a closed list.
        Key = 0;
        ActivateCompletion();
        return;
    }
    if (!Active()) return;
    TSynBaseCompletionProposalForm* f = Form();
    if (Key == VK_ESCAPE) {
        CancelCompletion();
        Key = 0;
        return;
    }
    // In parameter mode the keys belong to the editor, apart from Escape and the shortcut.
    if (fKind != ctCode) return;
    // a choice's handler may free the window alone
    const TSurvival windowAlive(f);
    const Integer last = std::max(0, Integer(f->Shown.size()) - 1);
    switch (Key) {
    case VK_UP: f->Position = std::max(0, f->Position - 1); break;
    case VK_DOWN: f->Position = std::min(last, f->Position + 1); break;
    case VK_PRIOR: f->Position = std::max(0, f->Position - cMaxShownItems); break;
    case VK_NEXT: f->Position = std::min(last, f->Position + cMaxShownItems); break;
    case VK_RETURN:
        if (!fOptions.Contains(scoCompleteWithEnter)) return;
        if (!ChooseCurrent(u'\r')) {
            Key = 0; // chosen, though the list is gone
            return;
        }
        break;
    case VK_TAB:
        if (!fOptions.Contains(scoCompleteWithTab)) return;
        if (!ChooseCurrent(u'\t')) {
            Key = 0; // chosen, though the list is gone
            return;
        }
        break;
    default: return;
    }
    if (windowAlive) f->Invalidate();
    Key = 0;
}

void TSynCompletionProposal::EditorKeyPress(Char& Key) {
    // A space ends a word too but is left out here: it reaches the editor, and the filter run
    // after the command decides about the list. Key is not cleared, so the character that chose an
    // item is still typed after it.
    if (Active() && fKind == ctCode && fEndOfTokenChr.find(Key) != String::npos && Key != u' ') {
        if (fOptions.Contains(scoEndCharCompletion)) ChooseCurrent(Key);
        else CancelCompletion();
    }
}

void TSynCompletionProposal::EditorCommandProcessed(TSynEditorCommand Command, Char AChar) {
    if (!fEditor) return;
    if (Command == ecChar && fTriggerChars.find(AChar) != String::npos &&
        fOptions.Contains(scoUseBuiltInTimer)) {
        if (!fTimer) {
            fTimer = std::make_unique<TTimer>();
            fTimer->SetEnabled(false);
            fTimer->SetOnTimer(TNotifyEvent(this, &TSynCompletionProposal::TimerFire));
        }
        fTimer->SetInterval(Cardinal(std::max(1, fTimerInterval)));
        fTimer->SetEnabled(true);
        return;
    }
    if (!Active()) return;
    // An open window follows the typing: the list is filtered again, the parameters asked again.
    if (fKind == ctParams) ActivateCompletion();
    else if (Command == ecChar || Command == ecDeleteLastChar) {
        // Read from the buffer rather than built from AChar, so that a deleted character and a
        // handler's change are followed as well.
        fCurrentString = InputBeforeCaret();
        Filter();
        if (Form()->Shown.empty()) CancelCompletion();
        else Form()->Invalidate();
    } else if (Command < ecSelection || Command >= 501) CancelCompletion();
}
