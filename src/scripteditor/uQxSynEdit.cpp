/*
 * Adds a completion list, a parameter hint, an incremental search and painted bracket pairs to the
 * field-bound editor. A key release starts a one-shot timer or fills the list at once; the fill
 * lets the host supply symbols, then hands the typed prefix and its qualifier chain to the
 * completion form. Key presses steer an open list first, then the search, and reach the base
 * editor if neither takes them. The search text and flag live in the editor, and the panel just
 * displays them. Host handlers may free the editor during a call, so several methods test a
 * survival guard before touching members again.
 */
#include "scripteditor/uQxSynEdit.h"

#include <algorithm>
#include <cmath>

#include "composite/uQxLabel.h"
#include "controls/uQxEdit.h"
#include "controls/uQCLScrollingStyleHook.h"
#include "controls/uQxListBox.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/SizeConstraints.h"

const char16_t* const SQxSearchFind = u"Vyhľadať:";
const char16_t* const SQxSearchDescription = u"(Esc - ukončiť hľadanie, Ctrl+F3 - prejsť na ďalší výskyt)";

namespace {
constexpr Word cVK_CANCEL = 0x03, cVK_F3 = 0x72, cVK_E = 'E', cVK_PERIOD = 190;
constexpr TShiftState sShift = 1u << ssShift, sCtrl = 1u << ssCtrl, sAlt = 1u << ssAlt;
constexpr Integer cPanelHeight = 27;
// Passed to SearchKey in place of a typed character: look for the next occurrence and leave the
// search text as it is.
constexpr Char cFindNext = 1;

// The last parameter hint of any editor, and that editor: another editor's tree was never filled for it.
String gLastHintName;
Integer gLastHintLine = 0;
// Compared with this and never dereferenced, so a bare address is enough.
const void* gLastHintEditor = nullptr;

// Wider than an identifier: dots, square and angle brackets count too, so the backward scan in
// ParamHintExecute takes "List[0].Add" as one name. A blank or a round bracket ends it.
bool IsNameChar(Char c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' ||
           c == u'_' || c == u'<' || c == u'>' || c == u'[' || c == u']';
}

// Drops mouse-button and other state bits, so that Mods(Shift) == sCtrl means Ctrl without Shift
// or Alt.
TShiftState Mods(TShiftState s) { return s & (sShift | sCtrl | sAlt); }
} // namespace

// Initialize and Finalize calls must balance: the first registers and the last unregisters.
Integer gQxSynEditInitCount = 0;

String QxLastParamHintName() { return gLastHintName; }
// With no editor remembered, the next parameter hint has to ask the host for symbols again,
// whatever its name and line.
void ResetQxLastParamHint() {
    gLastHintName.clear();
    gLastHintLine = 0;
    gLastHintEditor = nullptr;
}

// ---- Search panel ------------------------------------------------------------------------------------------------
TQxSynEditSearchPanel::TQxSynEditSearchPanel(TComponent* AOwner) : TQxPanel(AOwner) {
    // Created with no height; ShowSearchPanel opens it to cPanelHeight and EndSearch folds it
    // again.
    SetBounds(0, 0, 460, 0);
    SetAlign(alBottom);
    lblFind = new TQxLabel(this);
    lblFind->SetParent(this);
    lblFind->SetBounds(16, 8, 50, 13);
    lblFind->SetCaption(SQxSearchFind);
    edSearchEdit = new TQxEdit(this);
    edSearchEdit->SetParent(this);
    edSearchEdit->SetBounds(70, 4, 100, 21);
    // The box is display only: without a tab stop and disabled it cannot take the focus, so the
    // keys keep going to the editor, which passes the text in through SetSearchText.
    edSearchEdit->SetTabStop(false);
    edSearchEdit->SetEnabled(false);
    edSearchEdit->SetTabOrder(0);
    lblDescription = new TQxLabel(this);
    lblDescription->SetParent(this);
    lblDescription->SetBounds(180, 8, 258, 13);
    lblDescription->SetCaption(SQxSearchDescription);
}

void TQxSynEditSearchPanel::SetSearchText(const String& AText) { edSearchEdit->SetText(AText); }

// ---- Editor ------------------------------------------------------------------------------------------------------
const TPublishedInfo* TQxCustomSynEdit::QxPublishedInfo() {
    return QxPublish<TQxCustomSynEdit>([](TPublisher<TQxCustomSynEdit>& p) {
        p.Property(u"BracketHighlight", &TQxCustomSynEdit::BracketHighlight, &TQxCustomSynEdit::SetBracketHighlight)
            .Default(true);
    });
}

const TPublishedInfo* TQxSynEdit::QxPublishedInfo() {
    return QxPublish<TQxSynEdit>([](TPublisher<TQxSynEdit>& p) {
        p.Property(u"CodeCompletion", &TQxSynEdit::CodeCompletion, &TQxSynEdit::SetCodeCompletion).Default(false);
        p.Property(u"CompletionEnabled", &TQxSynEdit::CompletionEnabled, &TQxSynEdit::SetCompletionEnabled)
            .Default(false);
        p.Property(u"FastSearch", &TQxSynEdit::FastSearch, &TQxSynEdit::SetFastSearch).Default(true);
        p.Property(u"ISenceDelay", &TQxSynEdit::ISenceDelay, &TQxSynEdit::SetISenceDelay).Default(500);
        p.Property(u"ParamCompletion", &TQxSynEdit::ParamCompletion, &TQxSynEdit::SetParamCompletion).Default(false);
        p.Property(u"OnFilliSense", &TQxSynEdit::OnFilliSense);
        p.Property(u"OnFilliSenseCreate", &TQxSynEdit::OnFilliSenseCreate);
        p.Property(u"OnGetUsesStreamEvent", &TQxSynEdit::OnGetUsesStreamEvent);
        p.Property(u"OnLoadData", &TQxSynEdit::OnLoadData);
        p.Property(u"OnDragDrop", &TQxSynEdit::OnDragDrop, &TQxSynEdit::OnDragDrop);
        p.Property(u"OnDragOver", &TQxSynEdit::OnDragOver, &TQxSynEdit::OnDragOver);
        p.Property(u"OnEndDock", &TQxSynEdit::OnEndDock, &TQxSynEdit::OnEndDock);
        p.Property(u"OnStartDock", &TQxSynEdit::OnStartDock, &TQxSynEdit::OnStartDock);
        p.Property(u"OnEndDrag", &TQxSynEdit::OnEndDrag, &TQxSynEdit::OnEndDrag);
        p.Property(u"OnEnter", &TQxSynEdit::OnEnter, &TQxSynEdit::OnEnter);
        p.Property(u"OnExit", &TQxSynEdit::OnExit, &TQxSynEdit::OnExit);
        p.Property(u"OnKeyDown", &TQxSynEdit::OnKeyDown, &TQxSynEdit::OnKeyDown);
        p.Property(u"OnKeyPress", &TQxSynEdit::OnKeyPress, &TQxSynEdit::OnKeyPress);
        p.Property(u"OnKeyUp", &TQxSynEdit::OnKeyUp, &TQxSynEdit::OnKeyUp);
        p.Property(u"OnMouseDown", &TQxSynEdit::OnMouseDown, &TQxSynEdit::OnMouseDown);
        p.Property(u"OnMouseUp", &TQxSynEdit::OnMouseUp, &TQxSynEdit::OnMouseUp);
        p.Property(u"OnMouseMove", &TQxSynEdit::OnMouseMove, &TQxSynEdit::OnMouseMove);
        p.Property(u"OnStartDrag", &TQxSynEdit::OnStartDrag, &TQxSynEdit::OnStartDrag);
        p.Property(u"Constraints", &TQxSynEdit::Constraints);
        p.Property(u"Ctl3D", &TQxSynEdit::Ctl3D, &TQxSynEdit::SetCtl3D).Stored(&TQxSynEdit::IsCtl3DStored);
        p.Property(u"ParentCtl3D", &TQxSynEdit::ParentCtl3D, &TQxSynEdit::SetParentCtl3D).Default(true);
        p.Property(u"ParentShowHint", &TQxSynEdit::ParentShowHint, &TQxSynEdit::SetParentShowHint).Default(true);
        p.Property(u"OnClearBookmark", &TQxSynEdit::OnClearBookmark, &TQxSynEdit::OnClearBookmark);
        p.Property(u"OnContextHelp", &TQxSynEdit::OnContextHelp, &TQxSynEdit::OnContextHelp);
        p.Property(u"OnDropFiles", &TQxSynEdit::OnDropFiles, &TQxSynEdit::OnDropFiles);
        p.Property(u"OnGutterPaint", &TQxSynEdit::OnGutterPaint, &TQxSynEdit::OnGutterPaint);
        p.Property(u"OnMouseCursor", &TQxSynEdit::OnMouseCursor, &TQxSynEdit::OnMouseCursor);
        p.Property(u"OnPlaceBookmark", &TQxSynEdit::OnPlaceBookmark, &TQxSynEdit::OnPlaceBookmark);
    });
}

TQxCustomSynEdit::TQxCustomSynEdit(TComponent* AOwner) : TQALSynEdit(AOwner) {
    // At design time none of the helpers below is made, so later code tests the pointer or
    // Designing() before using them.
    if (Designing()) return;
    fISComplProp = new TQxSynCompletionProposal(this);
    fISComplProp->SetEditor(this);
    fISComplProp->OnExecute = TCompletionExecute(this, &TQxCustomSynEdit::ParamHintExecute);
    fISComplProp->SetDefaultType(ctParams);
    fISComplProp->SetOptions(TSynCompletionOptions{scoLimitToMatchedText, scoUseBuiltInTimer});
    fISComplProp->SetEndOfTokenChr(u"()[]. ");
    fISComplProp->SetTriggerChars(u"(");
    fISComplProp->SetShortCut(24608);
    fCodeCompletionForm = new TQxCodeComplForm(this);
    // The form reports the chosen entity here and leaves the change of the text to the editor.
    fCodeCompletionForm->OnCompletion = TCompletionEvent(this, &TQxCustomSynEdit::CompletionChosen);
    fCodeCompletionForm->SetOnGetUsesStreamEvent(TSpGetUsesStreamEvent(this, &TQxCustomSynEdit::FormUsesStream));
    // Owned by the editor but without a parent, so it stays unseen until ShowSearchPanel attaches
    // it.
    fSearchPanel = new TQxSynEditSearchPanel(this);
}

TQxCustomSynEdit::~TQxCustomSynEdit() {
    if (gLastHintEditor == this) gLastHintEditor = nullptr; // a later editor at this address is another one
    HideCodeCompletion();
    StopISenceTimer();
    fISenceTimer.reset();
    // The helpers are owned components, yet they go here and not in the base destructor: their
    // handlers point at methods of this class, whose members must still exist while they are torn
    // down.
    delete fISComplProp;
    fISComplProp = nullptr;
    // The panel lives on the editor's parent while it is shown; it goes with the editor.
    delete fSearchPanel;
    fSearchPanel = nullptr;
    delete fCodeCompletionForm;
    fCodeCompletionForm = nullptr;
}

void TQxCustomSynEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TQALSynEdit::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // The panel stands on the editor's parent while shown, which may free it first.
    if (AComponent == fSearchPanel) fSearchPanel = nullptr;
    // The form can be freed on its own while the editor lives on. The null left here is what
    // DoCodeCompletion and ParamHintExecute look for after running host code.
    if (AComponent == fCodeCompletionForm) fCodeCompletionForm = nullptr;
    if (AComponent == fISComplProp) fISComplProp = nullptr;
}

void TQxCustomSynEdit::FormUsesStream(const String& AName, TStrings* AStream) {
    // The parser's request for a used module's text goes on to the host, with the completion form
    // and not the editor as sender.
    if (OnGetUsesStreamEvent && !Designing()) OnGetUsesStreamEvent(fCodeCompletionForm, AName, AStream);
}

void TQxCustomSynEdit::SetCodeCompletion(bool Value) {
    fCodeCompletion = Value;
    // Cancels a pending list in either case. Switching on starts nothing by itself; the next
    // suitable key release does.
    StopISenceTimer();
}

void TQxCustomSynEdit::SetParamCompletion(bool Value) {
    fParamCompletion = Value;
    StopISenceTimer();
}

void TQxCustomSynEdit::SetISenceDelay(Integer Value) {
    fISenceDelay = Value;
    // A running wait is cancelled rather than adjusted; the new delay applies from the next
    // StartISenceTimer.
    StopISenceTimer();
}

void TQxCustomSynEdit::SetBracketHighlight(bool Value) {
    fBracketHighlight = Value;
    Invalidate();
}

bool TQxCustomSynEdit::CompletionShowing() const { return fCodeCompletionForm && fCodeCompletionForm->Visible(); }

// ---- completion
void TQxCustomSynEdit::StartISenceTimer() {
    // CompletionEnabled is the master switch: without it neither of the two features gets a timer.
    if (!fCompletionEnabled || !(fCodeCompletion || fParamCompletion) || Designing()) return;
    if (!fISenceTimer) {
        fISenceTimer = std::make_unique<TTimer>();
        // Disabled until its handler and interval are set, or it could start running with its
        // default interval.
        fISenceTimer->SetEnabled(false);
        fISenceTimer->SetOnTimer(TNotifyEvent(this, &TQxCustomSynEdit::ISenceTimerFire));
    }
    // An interval of 0 would stop the timer altogether and a negative one would become huge as a
    // Cardinal, so both are raised to 1 ms.
    fISenceTimer->SetInterval(Cardinal(std::max(1, fISenceDelay)));
    fISenceTimer->SetEnabled(true);
}

void TQxCustomSynEdit::StopISenceTimer() {
    if (fISenceTimer) fISenceTimer->SetEnabled(false);
    // The timer object is kept between keystrokes and dropped once completion is switched off.
    if (!fCompletionEnabled || !(fCodeCompletion || fParamCompletion)) fISenceTimer.reset();
}

void TQxCustomSynEdit::ISenceTimerFire(TObject*) {
    if (Designing()) return;
    // Makes the timer one-shot; left enabled, it would fire again and again after a single pause.
    fISenceTimer->SetEnabled(false);
    // The user went elsewhere during the delay: opening the list would take the focus back into the script.
    if (fCodeCompletion && Focused()) DoCodeCompletion();
}

void TQxCustomSynEdit::HideCodeCompletion() {
    if (!Designing() && fCodeCompletionForm) fCodeCompletionForm->Hide();
}

void TQxCustomSynEdit::FillISense() {
    // The host puts its symbols into the form's tree. Callers skip this while the list is open, so
    // typing on narrows the symbols already there.
    if (OnFilliSense && !Designing()) OnFilliSense(fCodeCompletionForm);
}

// Returns the whole identifier around the caret, including the part after it, but needs an
// identifier character directly before the caret. Past the end of the line or of the text it
// returns an empty string.
String TQxCustomSynEdit::GetIdentifierAtCaret() const {
    const String s = LineText();
    const Integer i = CaretX() - 1;
    if (CaretY() > LineCount() || s.empty() || i > Integer(s.size()) || i < 1 || !IsIdentChar(s[size_t(i - 1)]))
        return {};
    // The index i is both the count of characters before the caret and the 0-based index of the
    // one after it. With "Foo.Bar" and the caret at column 7, i is 6, b moves back to 4 and e on
    // to 7, which gives "Bar".
    Integer b = i, e = i;
    while (e < Integer(s.size()) && IsIdentChar(s[size_t(e)])) ++e;
    while (b > 0 && IsIdentChar(s[size_t(b - 1)])) --b;
    return s.substr(size_t(b), size_t(e - b));
}

// Collects the names before the segment at APos, walking left from dot to dot and leaving out
// arguments and indexes. For "A.B(x).C" with APos 8 it skips "(x)", takes "B", then "A", and
// AQualifier becomes "A.B". Names are put in front of what AQualifier already holds, so the caller
// clears it first.
void TQxCustomSynEdit::GetQualifierChain(Integer ALine, Integer APos, String& AQualifier) const {
    const String s = Lines()->Count() >= ALine && ALine >= 1 ? Lines()->Strings(ALine - 1) : String();
    Integer pos = APos; // 1-based start of the current segment
    while (pos >= 2 && pos - 2 < Integer(s.size()) && s[size_t(pos - 2)] == u'.') {
        Integer p = pos - 3; // 0-based, before the dot
        if (p < 0) return;
        if (s[size_t(p)] == u')' || s[size_t(p)] == u']') {
            const Char close = s[size_t(p)], open = close == u')' ? u'(' : u'[';
            Integer depth = 0;
            // Counts nested brackets of the same kind: in "F(G(1)).X" the depth runs 1, 2, 1, 0
            // and the scan stops at the bracket of F. If the opening bracket is not on this line,
            // p runs below zero and the names found so far stand.
            for (; p >= 0; --p) {
                if (s[size_t(p)] == close) ++depth;
                else if (s[size_t(p)] == open && --depth == 0) break;
            }
            --p; // before the opening bracket
            if (p < 0) return;
        }
        // Turns the 0-based index into the 1-based column that the editor's word functions take.
        const TBufferCoord at = BufferCoord(p + 1, ALine);
        const String word = GetWordAtRowCol(at);
        if (word.empty()) return;
        AQualifier = AQualifier.empty() ? word : word + u"." + AQualifier;
        const Integer start = WordStartEx(at).Char;
        if (start >= pos) return; // nothing moved: stop rather than loop
        pos = start;
    }
}

void TQxCustomSynEdit::DoCodeCompletion() {
    if (Designing() || !fCodeCompletionForm) return;
    // the host's fill, the list's OnChange and the form's OnShow may free the editor, or the completion form alone
    const TSurvival alive(this);
    // The order matters: once the editor is freed, even reading fCodeCompletionForm would touch
    // dead memory.
    const auto gone = [&] { return !alive || !fCodeCompletionForm; };
    if (!CompletionShowing()) FillISense();
    if (gone()) return;
    String filter = GetIdentifierAtCaret();
    fCodeCompletionForm->SetPosition(this, RowColumnToPixels(CaretXY()));
    const TBufferCoord start = WordStartEx(CaretXY());
    // Keeps just the part before the caret as the filter: with "BeginUpdate" at column 1 and the
    // caret at column 4, three characters remain, "Beg".
    if (!filter.empty()) filter = filter.substr(0, size_t(std::max(0, CaretX() - start.Char)));
    fParent.clear();
    GetQualifierChain(CaretY(), start.Char, fParent);
    const String s = LineText();
    const Integer i = CaretX() - 2;
    // At the start of a line there is no character before the caret; a blank stands in for it, so
    // the list may open there.
    const Char before = i >= 0 && i < Integer(s.size()) ? s[size_t(i)] : u' ';
    const bool nameStart = (before >= u'A' && before <= u'Z') || (before >= u'a' && before <= u'z') ||
                           before == u'.' || before == u'_' || before == u'(' || before == u'[' || before == u' ';
    // After a character that cannot lead into a name here, such as a semicolon or an operator, an
    // open list is closed.
    if (!nameStart) {
        HideCodeCompletion();
        return;
    }
    fCodeCompletionForm->SetRequiredWidth(100);
    fCodeCompletionForm->CorrrectCompletion(filter, fParent, fModuleName, CaretY());
    if (gone()) return;
    const Integer count = fCodeCompletionForm->ListBox()->Items()->Count();
    // An empty list closes if nothing qualifies the name. After a qualifier such as "Foo." the
    // open window stays, even with no candidates.
    if (CompletionShowing() && count == 0 && fParent.empty()) {
        HideCodeCompletion();
        return;
    }
    if (!CompletionShowing() && count > 0) {
        fCodeCompletionForm->SetFormStyle(fsStayOnTop);
        // SW_SHOWNA shows the window without activating it. SetVisible then brings the form's own
        // state in line, which CompletionShowing relies on, and the focus is put back into the
        // editor so that typing goes on there.
        ShowWindow(fCodeCompletionForm->Handle(), SW_SHOWNA);
        fCodeCompletionForm->SetVisible(true);
        if (alive && CanFocus()) SetFocus();
    }
}

void TQxCustomSynEdit::CompletionChosen(TObject*, TSpParEntity* AEntity, Integer) {
    if (!AEntity) return;
    // every caret move and command runs handlers that may free the editor
    const TSurvival alive(this);
    // The whole identifier under the caret is replaced, not just the typed prefix. ecDeleteWord
    // deletes from the caret onwards, hence the move to the start of the word first.
    if (!GetIdentifierAtCaret().empty()) {
        const TBufferCoord start = WordStartEx(CaretXY());
        SetCaretXY(start);
        if (!alive) return;
        CommandProcessor(ecDeleteWord, 0, nullptr);
        if (!alive) return;
        SetCaretXY(start);
        if (!alive) return;
    }
    const String text = AEntity->ResultText();
    // Sent as an editor command, as typed text is, so it passes through ExecuteCommand, where the
    // bound field is put into edit mode. The command receives a pointer to the string, which has
    // to live until the call returns.
    CommandProcessor(ecImeStr, 0, const_cast<String*>(&text));
}

// Finds the call around the caret by scanning its line backwards, counting commas as it goes. In
// "Foo(a, Bar(b, c), " the inner call is skipped as a block, two commas are counted and the name
// is "FOO", so the third parameter is marked. A call opened on an earlier line is not found and
// leaves the name empty.
void TQxCustomSynEdit::ParamHintExecute(SynCompletionType, TObject*, String&, Integer&, Integer&, bool& CanExecute) {
    if (!fCompletionEnabled || !fCodeCompletionForm) {
        CanExecute = false;
        return;
    }
    const String s = LineText();
    // Starts at the character before the caret; a caret beyond the end of the line is drawn back
    // to the last character.
    Integer i = std::min(CaretX() - 1, Integer(s.size())) - 1;
    Integer commas = 0;
    String name;
    while (i >= 0) {
        const Char c = s[size_t(i)];
        if (c == u',') {
            ++commas;
            --i;
        } else if (c == u')') {
            Integer depth = 0;
            for (; i >= 0; --i) {
                if (s[size_t(i)] == u')') ++depth;
                else if (s[size_t(i)] == u'(' && --depth == 0) break;
            }
            --i;
        } else if (c == u'(') {
            // Blanks between the name and its bracket are passed over, so "Foo (" works like
            // "Foo(".
            Integer j = i - 1;
            while (j >= 0 && !IsNameChar(s[size_t(j)])) --j;
            const Integer end = j + 1;
            while (j >= 0 && IsNameChar(s[size_t(j)])) --j;
            // Upper case makes the comparison with the remembered name independent of how the call
            // was typed.
            name = UpperCase(s.substr(size_t(j + 1), size_t(end - j - 1)));
            break;
        } else --i;
    }
    // The hint runs repeatedly while arguments are typed; the host is asked again just when the
    // name, the line or the editor differs from last time.
    if (name != gLastHintName || CaretY() != gLastHintLine || gLastHintEditor != this) {
        // the host's fill may free the editor, or the completion form alone
        const TSurvival alive(this);
        if (!CompletionShowing()) FillISense();
        if (!alive || !fCodeCompletionForm) {
            CanExecute = false;
            return;
        }
        // Remembered after the fill has come back, so a fill that took the editor or the form away
        // is not recorded as done.
        gLastHintName = name;
        gLastHintLine = CaretY();
        gLastHintEditor = this;
    }
    String params = fCodeCompletionForm->Parser()->GetParameters(name, CaretY());
    fISComplProp->ItemList()->Clear();
    if (!params.empty()) {
        params = StringReplace(params, u": ", u":", TReplaceFlags{rfReplaceAll});
        fISComplProp->ItemList()->Add(params);
        // The index is 0-based, so the number of commas passed is the current parameter.
        fISComplProp->Form()->CurrentIndex = commas;
    }
}

// ---- keys
void TQxCustomSynEdit::KeyDown(Word& Key, TShiftState Shift) {
    // A new key press cancels the wait and KeyUp starts it afresh, so the list opens after a pause
    // and not in the middle of typing.
    if (fISenceTimer) fISenceTimer->SetEnabled(false);
    if (fCompletionEnabled && CompletionShowing()) {
        TQxListBox* list = fCodeCompletionForm->ListBox();
        const Integer count = list->Items()->Count();
        // A page is the list's height divided by 16 pixels a line: a height of 160 moves by 10
        // lines.
        const Integer page = Integer(std::lround(list->Height() / 16.0));
        bool swallowed = true;
        switch (Key) {
        case VK_DOWN: list->SetItemIndex(std::min(count - 1, list->ItemIndex() + 1)); break;
        case VK_NEXT: list->SetItemIndex(std::min(count - 1, list->ItemIndex() + page)); break;
        case VK_UP:
            // Going up from the first line, or with nothing selected, closes the list.
            if (list->ItemIndex() <= 0) HideCodeCompletion();
            else list->SetItemIndex(list->ItemIndex() - 1);
            break;
        case VK_PRIOR: list->SetItemIndex(std::max(0, list->ItemIndex() - page)); break;
        case VK_RETURN: {
            // DoCompletion ends in CompletionChosen, whose caret moves and commands can run host
            // handlers.
            const TSurvival alive(this);
            fCodeCompletionForm->DoCompletion();
            if (!alive) return;
            HideCodeCompletion();
            break;
        }
        case VK_ESCAPE: HideCodeCompletion(); break;
        // Other keys go on to the editor, so typing continues while the list is open.
        default: swallowed = false;
        }
        if (swallowed) {
            Key = 0;
            return;
        }
    }
    // The character of Ctrl+Space arrives separately in KeyPress, which uses this mark to discard
    // it.
    if (Key == VK_SPACE && Mods(Shift) == sCtrl) fClearKey = true;
    if (fFastSearch && !Designing()) {
        const bool ctrl = Mods(Shift) == sCtrl;
        // Keys that leave or move the caret end the search and still do their usual work in the
        // editor; Escape alone is used up.
        if (fIncrementalSearching &&
            (Key == VK_RETURN || Key == VK_ESCAPE || Key == VK_HOME || Key == VK_END || Key == VK_LEFT ||
             Key == VK_RIGHT || Key == VK_UP || Key == VK_DOWN || (Key == cVK_CANCEL && (Shift & sCtrl)))) {
            EndSearch();
            if (Key == VK_ESCAPE) Key = 0;
        } else if ((Key == cVK_F3 && ctrl && !fSearchText.empty()) ||
                   (fIncrementalSearching && !(Key == cVK_E && ctrl))) {
            ShowSearchPanel();
        }
        // Backspace is merely kept from the editor here; its character reaches SearchKey through
        // KeyPress. F3 has no character, so it searches at once.
        if (fIncrementalSearching && (Key == VK_BACK || Key == cVK_F3)) {
            if (Key == cVK_F3) {
                Key = 0;
                SearchKey(cFindNext);
            }
            Key = 0;
        }
        // Ctrl+E begins a new search with empty text, also in the middle of another one.
        if (Key == cVK_E && ctrl) {
            fSearchText.clear();
            ShowSearchPanel();
            if (fSearchPanel) fSearchPanel->SetSearchText(fSearchText);
            Key = 0;
        }
    }
    if (Key == 0) return;
    TQALSynEdit::KeyDown(Key, Shift);
}

void TQxCustomSynEdit::ShowSearchPanel() {
    // a panel that went with a former parent of the editor is made again
    if (!fSearchPanel && !Designing()) fSearchPanel = new TQxSynEditSearchPanel(this);
    if (!fSearchPanel) return;
    // Shown when it has a parent and its height; Ctrl+F3 continuing an ended search shows it again too.
    if (Parent() && fSearchPanel->Parent() != Parent()) {
        fSearchPanel->SetParent(Parent());
        fSearchPanel->SetAlign(alBottom);
    }
    fSearchPanel->SetBounds(fSearchPanel->Left(), fSearchPanel->Top(), fSearchPanel->Width(), cPanelHeight);
    // From here on KeyPress sends characters to SearchKey instead of into the text.
    fIncrementalSearching = true;
}

void TQxCustomSynEdit::EndSearch() {
    // Cleared before the panel is tested, so the search ends even if the panel has gone with its
    // parent.
    fIncrementalSearching = false;
    if (!fSearchPanel) return;
    fSearchPanel->SetBounds(fSearchPanel->Left(), fSearchPanel->Top(), fSearchPanel->Width(), 0);
    // Once detached, the panel is no longer freed together with the editor's parent.
    fSearchPanel->SetParent(static_cast<TControl*>(nullptr));
}

// Applies one character to the search text and selects the match. Nothing wraps around: with no
// match from the current position to the end, the selection stays where it was.
void TQxCustomSynEdit::SearchKey(Char AKey) {
    const size_t appended = fSearchText.size();
    if (AKey == u'\b') {
        if (!fSearchText.empty()) fSearchText.pop_back();
    } else if (AKey != cFindNext) fSearchText += AKey;
    // An empty text would match at any position, so it is not searched for.
    if (!fSearchText.empty()) {
        Integer found = 0;
        try {
            // Both sides are put in upper case, so the search ignores case.
            const String text = AnsiUpperCase(Text());
            const String what = AnsiUpperCase(fSearchText);
            // Starting at the current selection lets a longer text match in the same place;
            // finding the next one starts a character later. In "abcab" with "ab" selected at 0,
            // the next search starts at index 1 and finds index 3.
            const Integer from = SelStart() + 1 + (AKey == cFindNext ? 1 : 0); // 1-based
            const size_t p = from - 1 <= Integer(text.size()) ? text.find(what, size_t(from - 1)) : String::npos;
            found = p == String::npos ? 0 : Integer(p) + 1;
        } catch (const Exception&) {
            // A failure while reading or comparing the text counts as not found.
            found = 0;
        }
        if (found > 0) {
            // the selection's status change may free the editor
            const TSurvival alive(this);
            SetSelStart(found - 1);
            if (!alive) return;
            SetSelLength(Integer(fSearchText.size()));
            if (!alive) return;
        } else if (AKey != cFindNext && AKey != u'\b' && fSearchText.size() > appended) {
            fSearchText.pop_back(); // the longest text found stays
        }
    }
    if (fSearchPanel) fSearchPanel->SetSearchText(fSearchText);
}

void TQxCustomSynEdit::KeyPress(Char& Key) {
    // The character of Ctrl+Space is taken here also during a search, or it would eat a later one.
    const bool clearKey = fClearKey;
    fClearKey = false;
    if (fIncrementalSearching && fFastSearch && !Designing()) {
        SearchKey(Key);
        Key = 0;
        return;
    }
    if (clearKey) {
        Key = 0;
        return;
    }
    // Passed on, Escape would reach ExecuteCommand as a typed character and reset the field's
    // text.
    if (Key == 27) {
        Key = 0;
        return;
    }
    TQALSynEdit::KeyPress(Key);
}

void TQxCustomSynEdit::KeyUp(Word& Key, TShiftState Shift) {
    // The arrow and page keys steer the open list in KeyDown; refilling it on their release would
    // disturb the selection just made.
    if (fCompletionEnabled && !Designing() && !fIncrementalSearching && Key != VK_PRIOR && Key != VK_NEXT &&
        Key != VK_UP && Key != VK_DOWN) {
        StopISenceTimer();
        // A period or Backspace starts the wait with any modifier. Codes above 64, where the
        // letter keys begin, do so just without Shift, Ctrl and Alt.
        if (Key == cVK_PERIOD || Key == VK_BACK || (Key > 64 && Mods(Shift) == 0)) StartISenceTimer();
        // While the list is open, a key release refills it at once, without the delay.
        if ((Key == VK_SPACE && Mods(Shift) == sCtrl) || CompletionShowing()) {
            DoCodeCompletion();
            Key = 0;
            return;
        }
    }
    TQALSynEdit::KeyUp(Key, Shift);
}

void TQxCustomSynEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the OnMouseDown may free the editor
    const TSurvival alive(this);
    TQALSynEdit::MouseDown(Button, Shift, X, Y);
    if (alive) HideCodeCompletion();
}

void TQxCustomSynEdit::SetVisible(bool Value) {
    // the completion form's OnHide may free the editor
    const TSurvival alive(this);
    // The list is a window of its own and would stay on the screen after the editor is hidden.
    HideCodeCompletion();
    if (alive) TQALSynEdit::SetVisible(Value);
}

// ---- brackets
void TQxCustomSynEdit::DoOnPaintTransient(TTransientType AType) {
    const TSurvival alive(this);
    TQALSynEdit::DoOnPaintTransient(AType);
    if (!alive) return;
    TCanvas* c = PaintCanvas();
    if (!c || !fBracketHighlight || SelAvail() || LineCount() == 0 || !Highlighter()) return;
    // The two strings pair up by position: "[" stands at index 2 of the first and "]" at index 2
    // of the second.
    fOpenChars = u"({[";
    fCloseChars = u")}]";
    static const String brackets = u"()<>[]{}";
    const String s = LineText();
    const Integer i = CaretX() - 1;
    const Char after = i >= 0 && i < Integer(s.size()) ? s[size_t(i)] : Char(0);
    const Char before = i >= 1 && i - 1 < Integer(s.size()) ? s[size_t(i - 1)] : Char(0);
    TBufferCoord pos;
    Char ch;
    // The bracket after the caret wins: with the caret between ")" and "(", the "(" is marked.
    if (after && brackets.find(after) != String::npos) {
        pos = BufferCoord(CaretX(), CaretY());
        ch = after;
    } else if (before && brackets.find(before) != String::npos) {
        pos = BufferCoord(CaretX() - 1, CaretY());
        ch = before;
    } else return;
    String token;
    TSynHighlighterAttributes* attr = nullptr;
    // Brackets inside strings or comments carry another attribute than symbols and are left alone.
    if (!GetHighlighterAttriAtRowCol(pos, token, attr) || attr != Highlighter()->SymbolAttribute()) return;
    size_t k = fOpenChars.find(ch);
    Char other;
    if (k != String::npos) other = fCloseChars[k];
    else if ((k = fCloseChars.find(ch)) != String::npos) other = fOpenChars[k];
    else return; // "<" and ">" belong to no pair
    // An attribute colour of clNone means it sets none, so the editor's own font or background
    // colour is used.
    const TColor fg = AType == ttAfter ? fBracketFG : (attr->Foreground == clNone ? Font()->Color() : attr->Foreground);
    const TColor bg = AType == ttAfter ? fBracketBG : (attr->Background == clNone ? Color() : attr->Background);
    auto draw = [&](const TBufferCoord& at, Char AChar) {
        const TPoint p = RowColumnToPixels(at);
        FillRectColor(c->Handle(), TRect(p.X, p.Y, p.X + CharWidth(), p.Y + LineHeight()), bg);
        c->Font()->Assign(Font());
        c->Font()->SetStyle(attr->Style);
        c->Font()->SetColor(fg);
        // The cell is already filled with bg; a clear brush keeps the text output from painting a
        // background over it.
        c->Brush()->SetStyle(bsClear);
        c->TextOut(p.X, p.Y, String(1, AChar));
    };
    draw(pos, ch);
    const TBufferCoord match = GetMatchingBracketEx(pos);
    // A column of 0 means no partner was found. The gutter test keeps a partner scrolled out to
    // the left from being painted over the gutter.
    if (match.Char > 0 && RowColumnToPixels(match).X > GutterWidth()) draw(match, other);
}

void InitializeQxSynEdit() {
    // Called before the counter is tested, as the base unit keeps a count of its own;
    // FinalizeQxSynEdit likewise calls its counterpart each time.
    InitializeQALSynEdit();
    if (gQxSynEditInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQxCustomSynEdit, TQCLScrollingStyleHook>();
    TCustomStyleEngine::RegisterStyleHook<TQxSynEdit, TQCLScrollingStyleHook>();
    RegisterClass<TQxSynEdit>();
}

void FinalizeQxSynEdit() {
    // The test for a positive count keeps a surplus call from driving it below zero and upsetting
    // a later registration.
    if (gQxSynEditInitCount > 0 && --gQxSynEditInitCount == 0) {
        TCustomStyleEngine::UnRegisterStyleHook<TQxCustomSynEdit, TQCLScrollingStyleHook>();
        TCustomStyleEngine::UnRegisterStyleHook<TQxSynEdit, TQCLScrollingStyleHook>();
        ResetQxLastParamHint();
    }
    FinalizeQALSynEdit();
}
