/*
 * Implements a multi-line code editor control: text, caret, selection, undo, search, bookmarks,
 * wrapping and painting. Keys pass the plugins and the keystroke table and become commands;
 * CommandProcessor runs ExecuteCommand between the user's handlers, and text changes made by
 * commands meet in ReplaceRange, which splices the lines, records the undo step and tells of the
 * change. Caret and block are 1-based buffer positions, while scrolling and painting count display
 * rows, which are the lines unless word wrap is on. Highlighter ranges and wrapped rows are caches
 * over the text, so a change of lines has to go through SpliceLines or the list's change event.
 * Handlers may free the editor in the middle of a call; code that goes on after one asks a
 * TSurvival first.
 */
#include "platform/vcl/SynEdit.h"

#include <algorithm>

#include "platform/rtl/Character.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Windows.h"

QX_DEFINE_ENUM_TYPEINFO(TSynEditorOption, eoAutoIndent, eoGroupUndo, eoScrollPastEol, eoTabsToSpaces, eoKeepCaretX,
                        eoNoCaret, eoDropFiles, eoAltSetsColumnMode, eoAutoSizeMaxScrollWidth, eoDisableScrollArrows,
                        eoDragDropEditing, eoEnhanceHomeKey, eoEnhanceEndKey, eoHalfPageScroll, eoHideShowScrollbars,
                        eoNoSelection, eoRightMouseMovesCursor, eoScrollByOneLess, eoScrollHintFollows,
                        eoScrollPastEof, eoShowScrollHint, eoShowSpecialChars, eoSmartTabDelete, eoSmartTabs,
                        eoSpecialLineDefaultFg, eoTabIndent, eoTrimTrailingSpaces)
QX_DEFINE_ENUM_TYPEINFO(TScrollHintFormat, shfTopLineOnly, shfTopToBottom)
QX_DEFINE_ENUM_TYPEINFO(TSynSelectionMode, smNormal, smLine, smColumn)
QX_DEFINE_ENUM_TYPEINFO(TSynEditCaretType, ctVerticalLine, ctHorizontalLine, ctHalfBlock, ctBlock)

namespace {

// Calls Each for the editor's plugins of the moment in order, skipping one that an earlier call took out (and
// perhaps freed), known by its number: a plugin added at a freed one's address is not the freed one. Stops when
// Each answers false (the editor is gone, or the key is used up).
template <class L, class F> void ForEachPlugin(const L& APlugins, F Each) {
    // L(APlugins) is a copy, so the walk goes on when a plugin adds or removes entries. A plugin
    // added on the way is not in the copy and waits for the next round.
    for (const auto& entry : L(APlugins)) {
        const bool still = std::any_of(APlugins.begin(), APlugins.end(),
                                        [&](const auto& e) { return e.Serial == entry.Serial; });
        if (still && !Each(entry.Plugin)) return;
    }
}

// The blank strip between the gutter and the first character. Caret placement, hit testing and
// painting all add it; if one left it out, clicks and text would drift apart.
constexpr Integer cTextOffset = 2;
constexpr Word cVK_A = 'A', cVK_C = 'C', cVK_N = 'N', cVK_T = 'T', cVK_V = 'V', cVK_X = 'X', cVK_Y = 'Y',
               cVK_Z = 'Z';
// Bit masks over the shift state, so that sets can be joined with | and compared as numbers.
constexpr TShiftState sNone = 0, sShift = 1u << ssShift, sCtrl = 1u << ssCtrl, sAlt = 1u << ssAlt;

bool DefaultIdentChar(Char c) { return c == u'_' || TCharacter::IsLetterOrDigit(c); }
// The cast to 16 bits keeps the sign. A captured mouse left of the window may send 0xFFFB, which
// has to come out as -5, not as 65531. HiY does the same for the upper half.
Integer LoX(LPARAM l) { return static_cast<int16_t>(l & 0xFFFF); }
Integer HiY(LPARAM l) { return static_cast<int16_t>((l >> 16) & 0xFFFF); }
bool IsBlank(Char c) { return c == u' ' || c == u'\t'; }
// Counts characters, not columns. A result equal to s.size() means that the line is blank or
// empty, which the smart tab code uses to skip such lines.
size_t LeadingBlanks(const String& s) {
    size_t k = 0;
    while (k < s.size() && IsBlank(s[k])) ++k;
    return k;
}

// The lines of a text: CR LF, CR and LF break; a text ending in a break ends with an empty line.
std::vector<String> SplitLines(const String& AText) {
    // Starts with one part, so an empty text is one empty line and callers may use front() and
    // back() without a test.
    std::vector<String> parts(1);
    for (size_t i = 0; i < AText.size(); ++i) {
        const Char c = AText[i];
        if (c == u'\r' || c == u'\n') {
            // CR LF is one break: "a\r\nb" gives two lines, where "a\n\rb" gives three.
            if (c == u'\r' && i + 1 < AText.size() && AText[i + 1] == u'\n') ++i;
            parts.emplace_back();
        } else parts.back() += c;
    }
    return parts;
}

using TMeasure = TMeasureCanvas;
} // namespace

// ---- Highlighter -------------------------------------------------------------------------------------------------
TSynCustomHighlighter::TSynCustomHighlighter(TComponent* AOwner) : TComponent(AOwner) {}

TSynCustomHighlighter::~TSynCustomHighlighter() {
    // Runs over a copy, because SetHighlighter(nullptr) calls UnhookEditor, which erases from
    // fEditors during the walk.
    for (TCustomSynEdit* e : std::vector<TCustomSynEdit*>(fEditors)) e->SetHighlighter(nullptr);
}

// Reads the first token at once, so a caller can loop with GetEol, GetToken and Next, in that
// order. The state the line starts in has to be given with SetRange before, since this first Next
// already depends on it.
void TSynCustomHighlighter::SetLine(const String& ALine, Integer) {
    fLine = ALine;
    fRun = 0;
    fTokenPos = 0;
    Next();
}

bool TSynCustomHighlighter::IsIdentChar(Char AChar) const { return DefaultIdentChar(AChar); }

void TSynCustomHighlighter::AttributesChanged() {
    for (TCustomSynEdit* e : fEditors) e->HighlighterAttrChanged();
}

void TSynCustomHighlighter::HookEditor(TCustomSynEdit* AEditor) {
    // An editor is entered once at most; a second entry would make it hear of each attribute
    // change twice.
    if (std::find(fEditors.begin(), fEditors.end(), AEditor) == fEditors.end()) fEditors.push_back(AEditor);
}

void TSynCustomHighlighter::UnhookEditor(TCustomSynEdit* AEditor) {
    fEditors.erase(std::remove(fEditors.begin(), fEditors.end(), AEditor), fEditors.end());
}

// ---- Search ------------------------------------------------------------------------------------------------------
Integer TSynEditSearch::Results(Integer AIndex) const {
    if (AIndex < 0 || AIndex >= ResultCount()) throw EListError(u"List index out of bounds (" + IntToStr(AIndex) + u")");
    return fResults[size_t(AIndex)];
}

Integer TSynEditSearch::FindAll(const String& ANewText) {
    fResults.clear();
    // An empty pattern would match at every position, so it finds nothing instead.
    if (fPattern.empty()) return 0;
    const bool matchCase = fOptions.Contains(ssoMatchCase);
    const String text = matchCase ? ANewText : AnsiUpperCase(ANewText);
    const String pat = matchCase ? fPattern : AnsiUpperCase(fPattern);
    // Upper-casing keeps the length of the texts the editor searches; should it not, nothing is found.
    if (text.size() != ANewText.size() || pat.size() != fPattern.size()) return 0;
    size_t from = 0;
    while (from + pat.size() <= text.size()) {
        const size_t p = text.find(pat, from);
        if (p == String::npos) break;
        bool ok = true;
        // A hit counts when neither neighbour can be part of a word; the start and the end of the
        // text count as borders. Searching "cat" takes the one in "a cat." but not the one in
        // "concat". The test uses the default word characters, not the highlighter's.
        if (fOptions.Contains(ssoWholeWord)) {
            const size_t e = p + pat.size();
            ok = (p == 0 || !DefaultIdentChar(text[p - 1])) && (e >= text.size() || !DefaultIdentChar(text[e]));
        }
        // Positions are stored 1-based, so that they can be used as caret columns directly.
        if (ok) fResults.push_back(Integer(p) + 1);
        from = p + 1;
    }
    return Integer(fResults.size());
}

// ---- Keystrokes --------------------------------------------------------------------------------------------------
namespace {
// Maps commands to the names used in form files, read in both directions. The ten goto and ten set
// markers are missing because their names are put together from the digit.
const struct {
    TSynEditorCommand Command;
    const char16_t* Name;
} cCommandNames[] = {
    {ecNone, u"ecNone"}, {ecLeft, u"ecLeft"}, {ecRight, u"ecRight"}, {ecUp, u"ecUp"}, {ecDown, u"ecDown"},
    {ecWordLeft, u"ecWordLeft"}, {ecWordRight, u"ecWordRight"}, {ecLineStart, u"ecLineStart"},
    {ecLineEnd, u"ecLineEnd"}, {ecPageUp, u"ecPageUp"}, {ecPageDown, u"ecPageDown"}, {ecPageLeft, u"ecPageLeft"},
    {ecPageRight, u"ecPageRight"}, {ecPageTop, u"ecPageTop"}, {ecPageBottom, u"ecPageBottom"},
    {ecEditorTop, u"ecEditorTop"}, {ecEditorBottom, u"ecEditorBottom"}, {ecGotoXY, u"ecGotoXY"},
    {ecSelLeft, u"ecSelLeft"}, {ecSelRight, u"ecSelRight"}, {ecSelUp, u"ecSelUp"}, {ecSelDown, u"ecSelDown"},
    {ecSelWordLeft, u"ecSelWordLeft"}, {ecSelWordRight, u"ecSelWordRight"}, {ecSelLineStart, u"ecSelLineStart"},
    {ecSelLineEnd, u"ecSelLineEnd"}, {ecSelPageUp, u"ecSelPageUp"}, {ecSelPageDown, u"ecSelPageDown"},
    {ecSelEditorTop, u"ecSelEditorTop"}, {ecSelEditorBottom, u"ecSelEditorBottom"}, {ecSelectAll, u"ecSelectAll"},
    {ecScrollUp, u"ecScrollUp"}, {ecScrollDown, u"ecScrollDown"}, {ecInsertMode, u"ecInsertMode"},
    {ecOverwriteMode, u"ecOverwriteMode"}, {ecToggleMode, u"ecToggleMode"}, {ecContextHelp, u"ecContextHelp"},
    {ecDeleteLastChar, u"ecDeleteLastChar"}, {ecDeleteChar, u"ecDeleteChar"}, {ecDeleteWord, u"ecDeleteWord"},
    {ecDeleteLastWord, u"ecDeleteLastWord"}, {ecDeleteBOL, u"ecDeleteBOL"}, {ecDeleteEOL, u"ecDeleteEOL"},
    {ecDeleteLine, u"ecDeleteLine"}, {ecClearAll, u"ecClearAll"}, {ecLineBreak, u"ecLineBreak"},
    {ecInsertLine, u"ecInsertLine"}, {ecChar, u"ecChar"}, {ecImeStr, u"ecImeStr"}, {ecUndo, u"ecUndo"},
    {ecRedo, u"ecRedo"}, {ecCut, u"ecCut"}, {ecCopy, u"ecCopy"}, {ecPaste, u"ecPaste"}, {ecTab, u"ecTab"},
    {ecShiftTab, u"ecShiftTab"}, {ecString, u"ecString"},
};
// The most entries ReadCollection takes from a stream, so that a damaged one cannot grow the list
// without end.
constexpr size_t cMaxKeystrokes = 4096;
} // namespace

String EditorCommandToIdent(TSynEditorCommand ACommand) {
    for (const auto& c : cCommandNames)
        if (c.Command == ACommand) return c.Name;
    if (ACommand >= ecGotoMarker0 && ACommand <= ecGotoMarker9) return u"ecGotoMarker" + IntToStr(ACommand - ecGotoMarker0);
    if (ACommand >= ecSetMarker0 && ACommand <= ecSetMarker9) return u"ecSetMarker" + IntToStr(ACommand - ecSetMarker0);
    // A command without a name comes back as its number in digits. WriteCollection tells the two
    // apart by the first character and writes a number then.
    return IntToStr(ACommand);
}

// Ignores case. When it answers false ACommand is left as it was, so the caller has to set it.
bool IdentToEditorCommand(const String& AIdent, TSynEditorCommand& ACommand) {
    for (const auto& c : cCommandNames)
        if (SameText(AIdent, c.Name)) {
            ACommand = c.Command;
            return true;
        }
    for (Integer i = 0; i < cSynBookmarkCount; ++i) {
        if (SameText(AIdent, u"ecGotoMarker" + IntToStr(i))) {
            ACommand = TSynEditorCommand(ecGotoMarker0 + i);
            return true;
        }
        if (SameText(AIdent, u"ecSetMarker" + IntToStr(i))) {
            ACommand = TSynEditorCommand(ecSetMarker0 + i);
            return true;
        }
    }
    return false;
}

Word TSynEditKeyStroke::ShortCut() const { return ::ShortCut(Key, Shift); }
void TSynEditKeyStroke::SetShortCut(Word Value) { ShortCutToKey(Value, Key, Shift); }

void TSynEditKeyStrokes::Add(TSynEditorCommand ACommand, Word AKey, TShiftState AShift) {
    TSynEditKeyStroke k;
    k.Key = AKey;
    k.Shift = AShift;
    k.Command = ACommand;
    fItems.push_back(k);
}

TSynEditorCommand TSynEditKeyStrokes::FindKeyCode(Word AKey, TShiftState AShift) const {
    // The shift state also carries mouse buttons; masked down to Shift, Ctrl and Alt, a key still
    // finds its command while a button is held. The first matching entry wins, and entries with a
    // second key are passed over here.
    const TShiftState relevant = AShift & (sShift | sCtrl | sAlt);
    for (const TSynEditKeyStroke& k : fItems)
        if (k.Key == AKey && k.Shift == relevant && k.ShortCut2 == 0) return k.Command;
    return ecNone;
}

TSynEditorCommand TSynEditKeyStrokes::FindKeyCode2(Word AKey1, TShiftState AShift1, Word AKey2,
                                                   TShiftState AShift2) const {
    // The second key is stored as one packed shortcut, so the pressed key is packed the same way
    // before comparing. The first key is compared by its parts.
    const Word second = ::ShortCut(AKey2, AShift2 & (sShift | sCtrl | sAlt));
    const TShiftState first = AShift1 & (sShift | sCtrl | sAlt);
    for (const TSynEditKeyStroke& k : fItems)
        if (k.Key == AKey1 && k.Shift == first && k.ShortCut2 != 0 && k.ShortCut2 == second) return k.Command;
    return ecNone;
}

bool TSynEditKeyStrokes::StartsChord(Word AKey, TShiftState AShift) const {
    const TShiftState relevant = AShift & (sShift | sCtrl | sAlt);
    for (const TSynEditKeyStroke& k : fItems)
        if (k.Key == AKey && k.Shift == relevant && k.ShortCut2 != 0) return true;
    return false;
}

const TSynEditKeyStroke& TSynEditKeyStrokes::Items(Integer AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) throw EListError(u"List index out of bounds (" + IntToStr(AIndex) + u")");
    return fItems[size_t(AIndex)];
}

bool TSynEditKeyStrokes::IsDefault() const {
    const TSynEditKeyStrokes d;
    // Compares in order, so the same strokes in another order count as changed and are written to
    // the form.
    return d.fItems == fItems;
}

void TSynEditKeyStrokes::ReadCollection(TReader& R) {
    R.CheckValue(vaCollection);
    // Reads a number that has to fit a Word. Values outside 0 to 65535 raise instead of being cut
    // to some other key or command.
    auto word = [&R] {
        const Integer v = R.ReadInteger();
        if (v < 0 || v > 0xFFFF) TReader::PropValueError();
        return Word(v);
    };
    // Filled aside and moved into place at the end, so a stream that raises halfway leaves the
    // present keystrokes as they were.
    std::vector<TSynEditKeyStroke> items;
    while (!R.EndOfList()) {
        if (items.size() >= cMaxKeystrokes) TReader::PropValueError();
        R.ReadListBegin();
        TSynEditKeyStroke k;
        while (!R.EndOfList()) {
            const String name = R.ReadStr();
            if (SameText(name, u"Command")) {
                // by name, or a number for commands of the program's own
                if (R.NextValue() == vaIdent) {
                    const String ident = R.ReadIdent();
                    // A name that is not in the table does no command, but it is kept in
                    // CommandName, and WriteCollection writes it back. Otherwise loading and
                    // saving a form would lose it.
                    if (!IdentToEditorCommand(ident, k.Command)) {
                        k.Command = ecNone;
                        k.CommandName = ident;
                    }
                } else k.Command = word();
            } else if (SameText(name, u"ShortCut")) k.SetShortCut(word());
            else if (SameText(name, u"ShortCut2")) k.ShortCut2 = word();
            else TReader::PropValueError();
        }
        R.ReadListEnd();
        items.push_back(k);
    }
    R.ReadListEnd();
    fItems = std::move(items);
}

void TSynEditKeyStrokes::WriteCollection(TWriter& W) const {
    W.WriteValue(vaCollection);
    for (const TSynEditKeyStroke& k : fItems) {
        W.WriteListBegin();
        W.WriteStr(u"Command");
        const String ident = k.CommandName.empty() ? EditorCommandToIdent(k.Command) : k.CommandName;
        // Names begin with a letter and go out as identifiers. A command known only by its number,
        // say 2001, gives "2001" and goes out as an integer, which ReadCollection takes as well.
        if (!ident.empty() && TCharacter::IsLetter(ident[0])) W.WriteIdent(ident);
        else W.WriteInteger(k.Command);
        W.WriteStr(u"ShortCut");
        W.WriteInteger(k.ShortCut());
        if (k.ShortCut2 != 0) {
            W.WriteStr(u"ShortCut2");
            W.WriteInteger(k.ShortCut2);
        }
        W.WriteListEnd();
    }
    W.WriteListEnd();
}


void TSynEditKeyStrokes::ResetDefaults() {
    fItems.clear();
    // A command may stand here under several keys, as copy does with Ctrl+Insert and Ctrl+C. A key
    // with the same shift state must not stand twice, as FindKeyCode would never reach the second
    // entry.
    const struct {
        TSynEditorCommand cmd;
        Word key;
        TShiftState shift;
    } table[] = {
        {ecUp, VK_UP, sNone}, {ecSelUp, VK_UP, sShift}, {ecScrollUp, VK_UP, sCtrl},
        {ecDown, VK_DOWN, sNone}, {ecSelDown, VK_DOWN, sShift}, {ecScrollDown, VK_DOWN, sCtrl},
        {ecLeft, VK_LEFT, sNone}, {ecSelLeft, VK_LEFT, sShift}, {ecWordLeft, VK_LEFT, sCtrl},
        {ecSelWordLeft, VK_LEFT, sShift | sCtrl}, {ecRight, VK_RIGHT, sNone}, {ecSelRight, VK_RIGHT, sShift},
        {ecWordRight, VK_RIGHT, sCtrl}, {ecSelWordRight, VK_RIGHT, sShift | sCtrl},
        {ecPageDown, VK_NEXT, sNone}, {ecSelPageDown, VK_NEXT, sShift}, {ecPageUp, VK_PRIOR, sNone},
        {ecSelPageUp, VK_PRIOR, sShift}, {ecLineStart, VK_HOME, sNone}, {ecSelLineStart, VK_HOME, sShift},
        {ecEditorTop, VK_HOME, sCtrl}, {ecSelEditorTop, VK_HOME, sShift | sCtrl}, {ecLineEnd, VK_END, sNone},
        {ecSelLineEnd, VK_END, sShift}, {ecEditorBottom, VK_END, sCtrl},
        {ecSelEditorBottom, VK_END, sShift | sCtrl}, {ecToggleMode, VK_INSERT, sNone},
        {ecCopy, VK_INSERT, sCtrl}, {ecPaste, VK_INSERT, sShift}, {ecDeleteChar, VK_DELETE, sNone},
        {ecCut, VK_DELETE, sShift}, {ecDeleteLastChar, VK_BACK, sNone}, {ecDeleteLastChar, VK_BACK, sShift},
        {ecDeleteLastWord, VK_BACK, sCtrl}, {ecUndo, VK_BACK, sAlt}, {ecRedo, VK_BACK, sAlt | sShift},
        {ecLineBreak, VK_RETURN, sNone}, {ecLineBreak, VK_RETURN, sShift}, {ecTab, VK_TAB, sNone},
        {ecShiftTab, VK_TAB, sShift}, {ecSelectAll, cVK_A, sCtrl}, {ecCopy, cVK_C, sCtrl},
        {ecInsertLine, cVK_N, sCtrl}, {ecDeleteWord, cVK_T, sCtrl}, {ecPaste, cVK_V, sCtrl},
        {ecCut, cVK_X, sCtrl}, {ecDeleteLine, cVK_Y, sCtrl}, {ecDeleteEOL, cVK_Y, sCtrl | sShift},
        {ecUndo, cVK_Z, sCtrl}, {ecRedo, cVK_Z, sCtrl | sShift},
    };
    for (const auto& t : table) Add(t.cmd, t.key, t.shift);
    for (Word i = 0; i < cSynBookmarkCount; ++i) {
        // The key codes of the digit keys are the digits' characters: for i = 3 Ctrl+3 goes to
        // bookmark 3 and, in the line below, Ctrl+Shift+3 sets it.
        Add(TSynEditorCommand(ecGotoMarker0 + i), Word('0' + i), sCtrl);
        Add(TSynEditorCommand(ecSetMarker0 + i), Word('0' + i), sCtrl | sShift);
    }
    Add(ecContextHelp, VK_F1, sNone);
}

// ---- Lines -------------------------------------------------------------------------------------------------------
void TSynEditStringList::InsertItem(Integer index, const String& s, TObject* obj) {
    TStringList::InsertItem(index, s, obj);
    // Moves the bookmarks for changes made from outside. During the editor's own splices
    // fInternalChange is set, and MoveMarks has already moved them; doing it here too would shift
    // them twice.
    if (fEditor && !fEditor->fInternalChange) fEditor->LinesInsertedAt(index, 1);
}

void TSynEditStringList::Delete(Integer index) {
    TStringList::Delete(index);
    if (fEditor && !fEditor->fInternalChange) fEditor->LinesDeletedAt(index, 1);
}

void TSynEditStringList::Clear() {
    TStringList::Clear();
    // The count of -1 stands for all lines. The list is already empty here, so the number that
    // went can no longer be asked.
    if (fEditor && !fEditor->fInternalChange) fEditor->LinesDeletedAt(0, -1);
}

// ---- Gutter ------------------------------------------------------------------------------------------------------
const TPublishedInfo* TSynGutter::QxPublishedInfo() {
    // A value equal to its Default is left out of the form file, so each default has to be the
    // value a new gutter starts with; else a form would load with another setting than it was
    // saved with.
    return QxPublish<TSynGutter>([](TPublisher<TSynGutter>& p) {
        p.Property(u"Color", &TSynGutter::Color, &TSynGutter::SetColor).Default(clBtnFace).Idents(ColorToIdent, IdentToColor);
        p.Property(u"DigitCount", &TSynGutter::DigitCount, &TSynGutter::SetDigitCount).Default(4);
        p.Property(u"LeadingZeros", &TSynGutter::LeadingZeros, &TSynGutter::SetLeadingZeros).Default(false);
        p.Property(u"LeftOffset", &TSynGutter::LeftOffset, &TSynGutter::SetLeftOffset).Default(16);
        p.Property(u"RightOffset", &TSynGutter::RightOffset, &TSynGutter::SetRightOffset).Default(2);
        p.Property(u"ShowLineNumbers", &TSynGutter::ShowLineNumbers, &TSynGutter::SetShowLineNumbers).Default(false);
        p.Property(u"Visible", &TSynGutter::Visible, &TSynGutter::SetVisible).Default(true);
        p.Property(u"Width", &TSynGutter::Width, &TSynGutter::SetWidth).Default(30);
        p.Property(u"ZeroStart", &TSynGutter::ZeroStart, &TSynGutter::SetZeroStart).Default(false);
    });
}

void TSynGutter::Changed() {
    if (fEditor) {
        fEditor->Invalidate();
        // The gutter's width moves the text sideways, so the caret has to move with the repaint.
        fEditor->UpdateCaret();
    }
}
void TSynGutter::SetVisible(bool Value) { fVisible = Value; Changed(); }
void TSynGutter::SetShowLineNumbers(bool Value) { fShowLineNumbers = Value; Changed(); }
void TSynGutter::SetColor(TColor Value) { fColor = Value; Changed(); }
void TSynGutter::SetWidth(Integer Value) { fWidth = std::clamp(Value, 0, 10000); Changed(); }
void TSynGutter::SetDigitCount(Integer Value) { fDigitCount = std::clamp(Value, 2, 12); Changed(); }
void TSynGutter::SetLeadingZeros(bool Value) { fLeadingZeros = Value; Changed(); }
void TSynGutter::SetZeroStart(bool Value) { fZeroStart = Value; Changed(); }
void TSynGutter::SetLeftOffset(Integer Value) { fLeftOffset = std::clamp(Value, 0, 1000); Changed(); }
void TSynGutter::SetRightOffset(Integer Value) { fRightOffset = std::clamp(Value, 0, 1000); Changed(); }

String TSynGutter::FormatLineNumber(Integer ALine) const {
    String s = IntToStr(fZeroStart ? ALine - 1 : ALine);
    if (fLeadingZeros && Integer(s.size()) < fDigitCount) s.insert(0, size_t(fDigitCount) - s.size(), u'0');
    return s;
}

Integer TSynGutter::RealGutterWidth(Integer ACharWidth, Integer ALineCount) const {
    if (!fVisible) return 0;
    if (!fShowLineNumbers) return fWidth;
    // The digits grow with the text: a DigitCount of 4 and 123456 lines need 6.
    const Integer digits = std::max(fDigitCount, Integer(IntToStr(std::max(1, ALineCount)).size()));
    // With offsets 16 and 2, four digits and 8-pixel characters this is 16 + 32 + 2 + 2 = 52
    // pixels. fWidth is a lower bound, so a wide setting stays even when the numbers need less.
    return std::max(fWidth, fLeftOffset + digits * ACharWidth + fRightOffset + 2);
}

// ---- Selection colours -------------------------------------------------------------------------------------------
const TPublishedInfo* TSynSelectedColor::QxPublishedInfo() {
    return QxPublish<TSynSelectedColor>([](TPublisher<TSynSelectedColor>& p) {
        p.Property(u"Background", &TSynSelectedColor::Background, &TSynSelectedColor::SetBackground)
            .Default(clHighlight)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"Foreground", &TSynSelectedColor::Foreground, &TSynSelectedColor::SetForeground)
            .Default(clHighlightText)
            .Idents(ColorToIdent, IdentToColor);
    });
}

void TSynSelectedColor::SetBackground(TColor Value) {
    fBackground = Value;
    if (fEditor) fEditor->Invalidate();
}

void TSynSelectedColor::SetForeground(TColor Value) {
    fForeground = Value;
    if (fEditor) fEditor->Invalidate();
}

// ---- Bookmark options --------------------------------------------------------------------------------------------
const TPublishedInfo* TSynBookMarkOpt::QxPublishedInfo() {
    return QxPublish<TSynBookMarkOpt>([](TPublisher<TSynBookMarkOpt>& p) {
        using B = TSynBookMarkOpt;
        p.Property(u"BookmarkImages", &B::BookmarkImages, &B::SetBookmarkImages);
        p.Property(u"DrawBookmarksFirst", &B::DrawBookmarksFirst, &B::SetDrawBookmarksFirst).Default(true);
        p.Property(u"EnableKeys", &B::EnableKeys, &B::SetEnableKeys).Default(true);
        p.Property(u"GlyphsVisible", &B::GlyphsVisible, &B::SetGlyphsVisible).Default(true);
        p.Property(u"LeftMargin", &B::LeftMargin, &B::SetLeftMargin).Default(2);
        p.Property(u"Xoffset", &B::Xoffset, &B::SetXoffset).Default(12);
    });
}

void TSynBookMarkOpt::Changed() {
    if (fEditor) fEditor->Invalidate();
}

void TSynBookMarkOpt::SetBookmarkImages(TCustomImageList* Value) {
    if (Value == fBookmarkImages) return;
    // The editor asks to be told when the image list is freed, so that its Notification can clear
    // the pointer. The old list's notice is taken back first, and options without an editor have
    // nobody to be told.
    if (fBookmarkImages && fEditor) fBookmarkImages->RemoveFreeNotification(fEditor);
    fBookmarkImages = Value;
    if (fBookmarkImages && fEditor) fBookmarkImages->FreeNotification(fEditor);
    Changed();
}
void TSynBookMarkOpt::SetDrawBookmarksFirst(bool Value) { fDrawBookmarksFirst = Value; Changed(); }
void TSynBookMarkOpt::SetGlyphsVisible(bool Value) { fGlyphsVisible = Value; Changed(); }
void TSynBookMarkOpt::SetLeftMargin(Integer Value) { fLeftMargin = std::clamp(Value, 0, 1000); Changed(); }
void TSynBookMarkOpt::SetXoffset(Integer Value) { fXoffset = std::clamp(Value, 0, 1000); Changed(); }

// ---- Word wrap glyph -------------------------------------------------------------------------------------------
const TPublishedInfo* TSynGlyph::QxPublishedInfo() {
    return QxPublish<TSynGlyph>([](TPublisher<TSynGlyph>& p) {
        p.Property(u"Glyph", &TSynGlyph::Glyph, &TSynGlyph::SetGlyph).Stored(&TSynGlyph::IsGlyphStored);
        p.Property(u"MaskColor", &TSynGlyph::MaskColor, &TSynGlyph::SetMaskColor)
            .Default(clNone)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"Visible", &TSynGlyph::Visible, &TSynGlyph::SetVisible).Default(true);
    });
}

TSynGlyph::TSynGlyph(TCustomSynEdit* AEditor) : fEditor(AEditor), fGlyph(std::make_unique<TBitmap>()) {}
TSynGlyph::~TSynGlyph() = default;

void TSynGlyph::SetGlyph(TBitmap* Value) {
    // The bitmap is assigned into the glyph's own one. Null puts a new empty bitmap in its place
    // instead of a null pointer, because Width, Draw and IsGlyphStored use fGlyph without a test.
    if (Value) fGlyph->Assign(Value);
    else fGlyph = std::make_unique<TBitmap>();
    Changed();
}
bool TSynGlyph::IsGlyphStored() const { return !fGlyph->Empty(); }
void TSynGlyph::SetMaskColor(TColor Value) { fMaskColor = Value; Changed(); }
void TSynGlyph::SetVisible(bool Value) { fVisible = Value; Changed(); }
void TSynGlyph::Changed() {
    if (fEditor) fEditor->Invalidate();
}

Integer TSynGlyph::Width(Integer ACharWidth) const {
    // The drawn arrow needs at least 7 pixels, however narrow the font is. Without a bitmap this
    // width is also what Draw fits the arrow into.
    return fGlyph->Empty() ? std::max(7, ACharWidth) : fGlyph->Width();
}

void TSynGlyph::Draw(TCanvas* c, Integer X, Integer Y, Integer ARowHeight, Integer ACharWidth, TColor AColor) const {
    if (!fGlyph->Empty()) {
        fGlyph->SetTransparent(fMaskColor != clNone);
        if (fMaskColor != clNone) fGlyph->SetTransparentColor(fMaskColor);
        // Centred in the row by height; a bitmap higher than the row gives a negative offset and
        // sticks out evenly at both sides.
        c->Draw(X, Y + (ARowHeight - fGlyph->Height()) / 2, fGlyph.get());
        return;
    }
    // a bent arrow: down the right side, then left to a head
    const Integer w = Width(ACharWidth) - 2, top = Y + ARowHeight / 4, mid = Y + ARowHeight * 2 / 3;
    // With X = 100, Y = 0, 8-pixel characters and 16-pixel rows the arrow runs from x = 106 down
    // from y = 4 to 10, then left to x = 101.
    const Integer right = X + w, left = X + 1;
    c->Pen()->SetColor(AColor);
    c->Pen()->SetWidth(1);
    c->MoveTo(right, top);
    c->LineTo(right, mid);
    c->LineTo(left, mid);
    c->MoveTo(left + 3, mid - 3);
    c->LineTo(left, mid);
    c->LineTo(left + 3, mid + 3);
    c->MoveTo(left + 3, mid - 3);
    // LineTo leaves out its end point, so the line goes to mid + 4 for the head to be closed down
    // to mid + 3.
    c->LineTo(left + 3, mid + 4);
}

// ---- Scroll hint ---------------------------------------------------------------------------------------------
// A small window of its own (never taking the focus) with the lines of its text.
class TSynScrollHint : public TCustomControl {
public:
    // The editor is the owner and frees the window with its other components, which is why the
    // editor can hold it by a plain pointer.
    explicit TSynScrollHint(TCustomSynEdit* AEditor) : TCustomControl(AEditor), fEditor(AEditor) {
        SetVisible(false);
        SetParentColor(false);
    }
    // AScreen is the top right corner of the hint: the window grows to the left from there, so it
    // stays beside the scroll bar however long the text is. The text is split the same way for
    // measuring and in Paint, so the height fits the lines drawn.
    void ShowText(const String& AText, const TPoint& AScreen) {
        fText = AText;
        HandleNeeded();
        TBitmap measure; // the window's canvas draws only while it paints
        measure.Canvas()->Font()->Assign(fEditor->Font());
        Integer w = 0, lines = 0;
        const Integer h = measure.Canvas()->TextHeight(u"Ag");
        for (const String& part : SplitLines(AText)) {
            w = std::max(w, measure.Canvas()->TextWidth(part));
            ++lines;
        }
        SetColor(fEditor->ScrollHintColor());
        // The 10 and 6 extra pixels hold the margins (Paint starts at 4, 2) and the border.
        SetBounds(AScreen.X - w - 10, AScreen.Y, w + 10, lines * h + 6);
        SetWindowPos(Handle(), HWND_TOP, Left(), Top(), 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        SetVisible(true);
        Invalidate();
    }
    const String& Text() const { return fText; }

protected:
    void CreateParams(TCreateParams& params) override {
        TCustomControl::CreateParams(params);
        params.Style = WS_POPUP | WS_BORDER;
        // A tool window gets no button on the taskbar, and topmost keeps the hint above the
        // editor's form.
        params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
        params.WndParent = 0;
    }
    void Dispatch(TMessage& m) override {
        if (m.Msg == WM_SETFOCUS) return;
        if (m.Msg == WM_MOUSEACTIVATE) {
            m.Result = 3; // no activation
            return;
        }
        TCustomControl::Dispatch(m);
    }
    void Paint() override {
        TCanvas* c = Canvas();
        c->Font()->Assign(fEditor->Font());
        c->Font()->SetColor(clInfoText);
        FillRectColor(c->Handle(), ClientRect(), Color());
        c->Brush()->SetStyle(bsClear);
        const Integer h = c->TextHeight(u"Ag");
        Integer y = 2;
        for (const String& part : SplitLines(fText)) {
            c->TextOut(4, y, part);
            y += h;
        }
    }

private:
    TCustomSynEdit* fEditor;
    String fText;
};

void TCustomSynEdit::SetScrollHintColor(TColor Value) {
    fScrollHintColor = Value;
    if (fScrollHint) fScrollHint->SetColor(Value);
}

TCustomControl* TCustomSynEdit::ScrollHintWindow() const {
    // A hint that was shown once stays around hidden for the next scroll; to callers it does not
    // exist then.
    return fScrollHint && fScrollHint->Visible() ? fScrollHint : nullptr;
}

String TCustomSynEdit::ScrollHintText(Integer ATopRow) const {
    const Integer count = std::max(1, RowCount());
    // Turns a display row into a line number, so with word wrap two neighbouring rows may show the
    // same number. The clamps cover an empty buffer and a window that reaches past the last row.
    const Integer top = RowAt(std::clamp(ATopRow, 1, count)).Line;
    String r = u"Top Line: " + IntToStr(top);
    if (fScrollHintFormat == shfTopToBottom) {
        const Integer bottom = RowAt(std::clamp(ATopRow + LinesInWindow() - 1, 1, count)).Line;
        r += u"\r\nBottom Line: " + IntToStr(bottom);
    }
    return r;
}

void TCustomSynEdit::ShowScrollHint(bool AShow) {
    if (!AShow || !HandleAllocated()) {
        if (fScrollHint) fScrollHint->SetVisible(false);
        return;
    }
    if (!fScrollHint) fScrollHint = new TSynScrollHint(this);
    // beside the thumb while it moves with eoScrollHintFollows, else at the window's top right
    const TRect client = ClientRect();
    Integer y = 4;
    if (fOptions.Contains(eoScrollHintFollows)) {
        const Integer count = std::max(1, RowCount());
        // Puts the hint at the same share of the height as the top row has of all rows: row 101 of
        // 1000 in a 400-pixel window gives 100 * 400 / 1000 = 40. The upper bound keeps it one
        // line above the bottom.
        y = std::clamp((fTopLine - 1) * client.Height() / count, 0, std::max(0, client.Height() - LineHeight()));
    }
    fScrollHint->ShowText(ScrollHintText(fTopLine), ClientToScreen(TPoint(client.Right - 4, y)));
}

// ---- Editor ------------------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomSynEdit::QxPublishedInfo() {
    return QxPublish<TCustomSynEdit>([](TPublisher<TCustomSynEdit>& p) {
        // made with a colour of its own and a tab stop: only other settings are written
        p.Property(u"Color", &TCustomSynEdit::Color, &TCustomSynEdit::SetColor).Default(clWindow).Stored(&TCustomSynEdit::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TCustomSynEdit::ParentColor, &TCustomSynEdit::SetParentColor).Default(false);
        p.Property(u"TabStop", &TCustomSynEdit::TabStop, &TCustomSynEdit::SetTabStop).Default(true);
        // made with a fixed-pitch font of its own
        p.Property(u"ParentFont", &TCustomSynEdit::ParentFont, &TCustomSynEdit::SetParentFont).Default(false);
        p.Property(u"ActiveLineColor", &TCustomSynEdit::ActiveLineColor, &TCustomSynEdit::SetActiveLineColor)
            .Default(clNone)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"BookMarkOptions", &TCustomSynEdit::BookMarkOptions);
        p.Property(u"BorderStyle", &TCustomSynEdit::BorderStyle, &TCustomSynEdit::SetBorderStyle).Default(bsSingle);
        p.Property(u"ExtraLineSpacing", &TCustomSynEdit::ExtraLineSpacing, &TCustomSynEdit::SetExtraLineSpacing)
            .Default(0);
        p.Property(u"Gutter", &TCustomSynEdit::Gutter);
        p.Property(u"HideSelection", &TCustomSynEdit::HideSelection, &TCustomSynEdit::SetHideSelection)
            .Default(false);
        p.Property(u"Highlighter", &TCustomSynEdit::Highlighter, &TCustomSynEdit::SetHighlighter);
        p.Property(u"InsertCaret", &TCustomSynEdit::InsertCaret, &TCustomSynEdit::SetInsertCaret)
            .Default(ctVerticalLine);
        p.Property(u"InsertMode", &TCustomSynEdit::InsertMode, &TCustomSynEdit::SetInsertMode).Default(true);
        p.Property(u"Lines", &TCustomSynEdit::Lines, &TCustomSynEdit::SetLines);
        p.Property(u"MaxScrollWidth", &TCustomSynEdit::MaxScrollWidth, &TCustomSynEdit::SetMaxScrollWidth)
            .Default(1024);
        p.Property(u"MaxUndo", &TCustomSynEdit::MaxUndo, &TCustomSynEdit::SetMaxUndo).Default(1024);
        // The same set as the constructor's. If one is changed without the other, a form leaves
        // out options that a new editor does not have, or has too many.
        p.Property(u"Options", &TCustomSynEdit::Options, &TCustomSynEdit::SetOptions)
            .Default(TSynEditorOptions{eoAutoIndent, eoGroupUndo, eoScrollPastEol, eoKeepCaretX});
        p.Property(u"OverwriteCaret", &TCustomSynEdit::OverwriteCaret, &TCustomSynEdit::SetOverwriteCaret)
            .Default(ctBlock);
        p.Property(u"ReadOnly", &TCustomSynEdit::ReadOnly, &TCustomSynEdit::SetReadOnly).Default(false);
        p.Property(u"RightEdge", &TCustomSynEdit::RightEdge, &TCustomSynEdit::SetRightEdge).Default(80);
        p.Property(u"RightEdgeColor", &TCustomSynEdit::RightEdgeColor, &TCustomSynEdit::SetRightEdgeColor)
            .Default(clSilver)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"ScrollHintColor", &TCustomSynEdit::ScrollHintColor, &TCustomSynEdit::SetScrollHintColor)
            .Default(clInfoBk)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"ScrollHintFormat", &TCustomSynEdit::ScrollHintFormat, &TCustomSynEdit::SetScrollHintFormat)
            .Default(shfTopLineOnly);
        p.Property(u"ScrollBars", &TCustomSynEdit::ScrollBars, &TCustomSynEdit::SetScrollBars).Default(ssBoth);
        p.Property(u"SearchEngine", &TCustomSynEdit::SearchEngine, &TCustomSynEdit::SetSearchEngine);
        p.Property(u"SelectedColor", &TCustomSynEdit::SelectedColor);
        p.Property(u"SelectionMode", &TCustomSynEdit::SelectionMode, &TCustomSynEdit::SetSelectionMode)
            .Default(smNormal);
        // setting it here leaves the parent's
        p.Property(u"ShowHint", &TCustomSynEdit::ShowHint, &TCustomSynEdit::SetShowHint)
            .Stored(&TCustomSynEdit::IsShowHintStored);
        p.Property(u"TabWidth", &TCustomSynEdit::TabWidth, &TCustomSynEdit::SetTabWidth).Default(8);
        p.Property(u"WantReturns", &TCustomSynEdit::WantReturns, &TCustomSynEdit::SetWantReturns).Default(true);
        p.Property(u"WantTabs", &TCustomSynEdit::WantTabs, &TCustomSynEdit::SetWantTabs).Default(true);
        p.Property(u"WordWrap", &TCustomSynEdit::WordWrap, &TCustomSynEdit::SetWordWrap).Default(false);
        p.Property(u"WordWrapGlyph", &TCustomSynEdit::WordWrapGlyph);
        p.Property(u"OnChange", &TCustomSynEdit::OnChange);
        p.Property(u"OnCommandProcessed", &TCustomSynEdit::OnCommandProcessed);
        p.Property(u"OnGutterClick", &TCustomSynEdit::OnGutterClick);
        p.Property(u"OnGutterGetText", &TCustomSynEdit::OnGutterGetText);
        p.Property(u"OnPaint", &TCustomSynEdit::OnPaint);
        p.Property(u"OnPaintTransient", &TCustomSynEdit::OnPaintTransient);
        p.Property(u"OnProcessCommand", &TCustomSynEdit::OnProcessCommand);
        p.Property(u"OnProcessUserCommand", &TCustomSynEdit::OnProcessUserCommand);
        p.Property(u"OnReplaceText", &TCustomSynEdit::OnReplaceText);
        p.Property(u"OnScroll", &TCustomSynEdit::OnScroll);
        p.Property(u"OnSpecialLineColors", &TCustomSynEdit::OnSpecialLineColors);
        p.Property(u"OnStatusChange", &TCustomSynEdit::OnStatusChange);
    });
}

TCustomSynEdit::TCustomSynEdit(TComponent* AOwner)
    : TCustomControl(AOwner), fLines(std::make_unique<TSynEditStringList>(this)),
      fGutter(std::make_unique<TSynGutter>(this)), fBookMarkOptions(std::make_unique<TSynBookMarkOpt>(this)),
      fSelectedColor(std::make_unique<TSynSelectedColor>(this)),
      fWordWrapGlyph(std::make_unique<TSynGlyph>(this)),
      fKeystrokes(std::make_unique<TSynEditKeyStrokes>()),
      fDefaultSearch(std::make_unique<TSynEditSearch>()) {
    // Reports changes made through Lines from outside. The list is told to the editor's own
    // splices too, but those have fInternalChange set and are ignored there.
    fLines->OnChange = TNotifyEvent(this, &TCustomSynEdit::ExternalLinesChange);
    fOptions = TSynEditorOptions{eoAutoIndent, eoGroupUndo, eoScrollPastEol, eoKeepCaretX};
    fBorderExStyle = WS_EX_CLIENTEDGE;
    SetTabStop(true);
    SetColor(clWindow);
    // Columns are placed as multiples of one character's width, so the default has to be a
    // fixed-pitch font; in a proportional one caret and text would part.
    Font()->SetName(u"Courier New");
    Font()->SetHeight(-13);
    SetBounds(Left(), Top(), 200, 150);
    SetCursor(crIBeam);
}

TCustomSynEdit::~TCustomSynEdit() {
    // The plugins are told first, while the editor is still whole, so they can drop their pointer
    // to it.
    ForEachPlugin(fPlugins, [](TSynEditPlugin* p) {
        p->EditorDestroyed();
        return true;
    });
    if (fHighlighter) fHighlighter->UnhookEditor(this);
    // Taken off before the members are destroyed, so that a late change of the list cannot call
    // into a half-destroyed editor.
    fLines->OnChange = TNotifyEvent();
    fDroppedMarks.clear();
}

void TCustomSynEdit::SetKeystrokes(TSynEditKeyStrokes* Value) {
    // Given its own table, the Clear below would empty the source before it is copied.
    if (!Value || Value == fKeystrokes.get()) return;
    fKeystrokes->Clear();
    for (Integer i = 0; i < Value->Count(); ++i) fKeystrokes->Add(Value->Items(i));
}

void TCustomSynEdit::DefineProperties(TFiler* Filer) {
    TCustomControl::DefineProperties(Filer);
    // written only when it is no longer the default table
    Filer->DefineProperty(
        u"Keystrokes", [this](TReader& r) { fKeystrokes->ReadCollection(r); },
        [this](TWriter& w) { fKeystrokes->WriteCollection(w); }, !fKeystrokes->IsDefault());
}

void TCustomSynEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // Goes through the setter, since the cached ranges belong to the highlighter that is leaving.
    // The search engine needs no more than its pointer cleared, as the default engine steps in.
    if (AComponent == fHighlighter) SetHighlighter(nullptr);
    if (AComponent == fSearchEngine) fSearchEngine = nullptr;
    if (AComponent == fBookMarkOptions->fBookmarkImages) {
        fBookMarkOptions->fBookmarkImages = nullptr;
        Invalidate();
    }
}

void TCustomSynEdit::AddPlugin(TSynEditPlugin* APlugin) {
    // A plugin is entered once. The serial number grows with each entry, so one that is removed
    // and added again counts as new to ForEachPlugin.
    if (std::none_of(fPlugins.begin(), fPlugins.end(), [&](const TPluginEntry& e) { return e.Plugin == APlugin; }))
        fPlugins.push_back({APlugin, ++fPluginSerial});
}

void TCustomSynEdit::RemovePlugin(TSynEditPlugin* APlugin) {
    fPlugins.erase(std::remove_if(fPlugins.begin(), fPlugins.end(),
                                  [&](const TPluginEntry& e) { return e.Plugin == APlugin; }),
                   fPlugins.end());
}

// ---- text
String TCustomSynEdit::Line(Integer ALine) const {
    return ALine >= 1 && ALine <= fLines->Count() ? fLines->Strings(ALine - 1) : String();
}

String TCustomSynEdit::Text() const {
    // The lines joined by CR LF, without a break after the last: a field's text comes back as it was.
    String r;
    for (Integer i = 0; i < fLines->Count(); ++i) {
        if (i) r += u"\r\n";
        r += fLines->Strings(i);
    }
    return r;
}

// Goes through the list and so ends in ExternalLinesChange: the undo steps are cleared and
// Modified stays as it is. SetSelText is the way to change text as an edit that can be undone.
void TCustomSynEdit::SetText(const String& Value) { fLines->SetText(Value); }

void TCustomSynEdit::SetLines(TStrings* Value) { fLines->Assign(Value); }

String TCustomSynEdit::LineText() const { return Line(fCaret.Line); }

namespace {
// Runs Body inside an update of Editor that ends also when Body raises (a handler refusing what the edit does), so
// that the editor tells its changes again afterwards; the update does not end on an editor a handler freed.
template <class TBody> void InUpdate(TCustomSynEdit* Editor, TBody&& Body) {
    const TSurvival alive(Editor);
    Editor->BeginUpdate();
    try {
        Body();
    } catch (...) {
        if (alive) Editor->EndUpdate();
        throw;
    }
    if (alive) Editor->EndUpdate();
}
} // namespace

void TCustomSynEdit::SetLineText(const String& Value) {
    InUpdate(this, [&] {
        // An edit of the whole line, so it can be undone; the end is one past the last character,
        // since ranges do not include it.
        ReplaceRange(BufferCoord(1, fCaret.Line), BufferCoord(Integer(LineText().size()) + 1, fCaret.Line), Value);
    });
}

void TCustomSynEdit::SetModified(bool Value) {
    if (fModified == Value) return;
    fModified = Value;
    StatusChanged(TSynStatusChanges{scModified});
}

void TCustomSynEdit::Clear() { fLines->Clear(); }

void TCustomSynEdit::BeginUpdate() { ++fUpdateCount; }

void TCustomSynEdit::EndUpdate() {
    // Updates nest, and the outermost end tells what was held back. An end without a beginning is
    // ignored.
    if (fUpdateCount == 0 || --fUpdateCount > 0) return;
    const TSurvival alive(this);
    if (fModifiedInUpdate) {
        // Each flag is cleared before its handler runs, so an edit made in the handler can set it
        // again for its own update.
        fModifiedInUpdate = false;
        StatusChanged(TSynStatusChanges{scModified});
        if (!alive) return;
    }
    if (fChangedInUpdate) {
        fChangedInUpdate = false;
        LinesChanged();
    }
}

void TCustomSynEdit::ExternalLinesChange(TObject*) {
    if (fInternalChange) return;
    // The wrapped rows compare this number with the one they were made for, so the next question
    // about rows builds them again.
    ++fTextVersion;
    // The text changed under the editor: its undo steps no longer fit it.
    ClearUndo();
    // Which lines changed is not known here, so the highlighter's states are dropped from the top.
    InvalidateRanges(0);
    fCaret = ClampToText(fCaret);
    fBlockBegin = fBlockEnd = fCaret;
    // the scroll's handlers may free the editor
    const TSurvival alive(this);
    // Setting the same value applies the limits again: a text that became shorter pulls the top
    // row back into it.
    SetTopLine(fTopLine);
    if (!alive) return;
    UpdateScrollBars();
    UpdateCaret();
    Invalidate();
    if (!FireDroppedMarks()) return;
    if (fUpdateCount > 0) fChangedInUpdate = true;
    else LinesChanged();
}

void TCustomSynEdit::LinesChanged() { DoChange(); }

void TCustomSynEdit::DoChange() { OnChange(this); }

TBufferCoord TCustomSynEdit::ClampToText(TBufferCoord APos) const {
    APos.Line = std::clamp(APos.Line, 1, std::max(1, fLines->Count()));
    APos.Char = std::max(1, APos.Char);
    // Without eoScrollPastEol a 10-character line allows columns 1 to 11. With it the caret may go
    // to fMaxScrollWidth + 1, or to the line's own end when that is further.
    const Integer len = Integer(Line(APos.Line).size());
    if (!fOptions.Contains(eoScrollPastEol)) APos.Char = std::min(APos.Char, len + 1);
    else APos.Char = std::min(APos.Char, std::max(len + 1, fMaxScrollWidth + 1));
    return APos;
}

// Puts AText in place of the text from AFrom up to, but not including, ATo, and returns the
// position after the new text. The caret and the block are left for the caller to set. Handlers
// may run before it returns, so a caller that goes on needs its own TSurvival.
TBufferCoord TCustomSynEdit::ReplaceRange(TBufferCoord AFrom, TBufferCoord ATo, const String& AText, bool ATyping) {
    if (ATo < AFrom) std::swap(AFrom, ATo);
    const Integer count = fLines->Count();
    AFrom.Line = std::clamp(AFrom.Line, 1, std::max(1, count));
    ATo.Line = std::clamp(ATo.Line, 1, std::max(1, count));
    AFrom.Char = std::max(1, AFrom.Char);
    ATo.Char = std::max(1, ATo.Char);
    // The clamps can turn the order round: in a 3-line text (12, 8) to (4, 9) becomes (12, 3) to
    // (4, 3), given as column and line. The range is empty then instead of negative.
    if (ATo < AFrom) ATo = AFrom;

    String first = Line(AFrom.Line);
    // Text put past a line's end is preceded by blanks up to the caret.
    if (Integer(first.size()) < AFrom.Char - 1) first.append(size_t(AFrom.Char - 1) - first.size(), u' ');
    const String prefix = first.substr(0, size_t(AFrom.Char - 1));
    const String last = Line(ATo.Line);
    const String suffix = ATo.Char - 1 < Integer(last.size()) ? last.substr(size_t(ATo.Char - 1)) : String();

    std::vector<String> parts = SplitLines(AText);
    TBufferCoord after;
    after.Line = AFrom.Line + Integer(parts.size()) - 1;
    after.Char = (parts.size() == 1 ? Integer(prefix.size()) : 0) + Integer(parts.back().size()) + 1;
    parts.front().insert(0, prefix);
    parts.back() += suffix;

    // An undo step keeps whole lines: the old ones as they were, and of the new ones only how many
    // there are, as they can be read from the buffer when the step is undone.
    TSynUndoItem item;
    item.First = AFrom.Line - 1;
    // The bound on count matters for an empty buffer: it has no old lines, so undoing the first
    // insertion brings back zero lines, not one empty one.
    for (Integer i = AFrom.Line; i <= ATo.Line && i <= count; ++i) item.OldLines.push_back(fLines->Strings(i - 1));
    item.NewCount = Integer(parts.size());
    item.CaretBefore = fCaret;
    item.BlockBeginBefore = fBlockBegin;
    item.BlockEndBefore = fBlockEnd;
    item.CaretAfter = after;
    item.Typing = ATyping && fOptions.Contains(eoGroupUndo);
    item.ModifiedBefore = fModified;

    // The lines, the undo step and the ranges are brought up to date before any handler runs, so a
    // handler finds a buffer that fits together.
    SpliceLines(item.First, Integer(item.OldLines.size()), parts);
    PushUndo(std::move(item));
    InvalidateRanges(AFrom.Line - 1);
    const bool wasModified = fModified;
    fModified = true;
    // Inside an update the status change waits for EndUpdate; outside it is told right away,
    // before the change itself.
    if (!wasModified && fUpdateCount > 0) fModifiedInUpdate = true;
    else if (!wasModified) {
        const TSurvival alive(this);
        StatusChanged(TSynStatusChanges{scModified});
        if (!alive) return after;
    }
    Invalidate();
    if (!FireDroppedMarks()) return after;
    if (fUpdateCount > 0) fChangedInUpdate = true;
    else LinesChanged();
    return after;
}

bool TCustomSynEdit::ReplaceRangeToCaret(TBufferCoord AFrom, TBufferCoord ATo, const String& AText, bool ATyping) {
    const TSurvival alive(this);
    const TBufferCoord after = ReplaceRange(AFrom, ATo, AText, ATyping);
    if (!alive) return false;
    // Set after the handlers of the change have run, so a caret they moved is overruled. False
    // means that the editor is gone and nothing of it may be touched.
    fCaret = fBlockBegin = fBlockEnd = after;
    return true;
}

void TCustomSynEdit::SpliceLines(Integer AFirst, Integer ACount, const std::vector<String>& ANew) {
    ++fTextVersion;
    // Compares the old lines with the new ones, so it has to run while the old ones are still in
    // the list.
    MoveMarks(AFirst, ACount, ANew);
    struct TInternal {
        bool& Flag;
        TStrings* Lines;
        // EndUpdate makes the list tell its change, and the flag has to be still set then, or the
        // editor would take its own edit for an outside one and clear the undo steps. As a
        // destructor it also runs when a list operation raises.
        ~TInternal() {
            Lines->EndUpdate();
            Flag = false;
        }
    } internal{fInternalChange, fLines.get()};
    fInternalChange = true;
    fLines->BeginUpdate();
    // Lines present on both sides are overwritten in place, and only when they differ. Of removed
    // and added one is 0: 3 old and 5 new lines give common 3, removed 0 and added 2.
    const Integer common = std::min(ACount, Integer(ANew.size()));
    for (Integer i = 0; i < common; ++i)
        if (fLines->Strings(AFirst + i) != ANew[size_t(i)]) fLines->SetStrings(AFirst + i, ANew[size_t(i)]);
    const Integer removed = ACount - common, added = Integer(ANew.size()) - common;
    if (removed + added <= 64) {
        for (Integer i = 0; i < removed; ++i) fLines->Delete(AFirst + common);
        for (Integer i = 0; i < added; ++i) fLines->Insert(AFirst + common + i, ANew[size_t(common + i)]);
        return;
    }
    // Many lines at once (a large paste or its undo): the list is laid out again in one pass, not shifted
    // once per line.
    std::vector<String> all;
    const Integer count = fLines->Count();
    all.reserve(size_t(count - removed + added));
    for (Integer i = 0; i < AFirst + common; ++i) all.push_back(fLines->Strings(i));
    for (Integer i = common; i < Integer(ANew.size()); ++i) all.push_back(ANew[size_t(i)]);
    for (Integer i = AFirst + ACount; i < count; ++i) all.push_back(fLines->Strings(i));
    fLines->Clear();
    fLines->SetCapacity(Integer(all.size()));
    for (String& line : all) fLines->Add(std::move(line));
}

void TCustomSynEdit::PushUndo(TSynUndoItem&& AItem) {
    if (fInUndo) return;
    // After a new edit the undone steps no longer fit the text, so they cannot be redone.
    fRedoList.clear();
    if (AItem.Typing && !fUndoList.empty()) {
        TSynUndoItem& prev = fUndoList.back();
        // Typing on one line goes back as one step.
        if (prev.Typing && prev.First == AItem.First && prev.NewCount == 1 && AItem.NewCount == 1 &&
            AItem.OldLines.size() == 1 && prev.CaretAfter == AItem.CaretBefore) {
            // The earlier step keeps its old line and its caret, and only its end moves on: "a",
            // "b", "c" typed in a row undo together to the line before the "a". A moved caret
            // breaks the chain, because CaretAfter no longer meets CaretBefore.
            prev.CaretAfter = AItem.CaretAfter;
            return;
        }
    }
    if (fMaxUndo <= 0) return;
    fUndoList.push_back(std::move(AItem));
    // When the limit is passed the oldest step goes, which is the one at the front.
    if (Integer(fUndoList.size()) > fMaxUndo) fUndoList.erase(fUndoList.begin());
}

// Undo and redo are the same work with the lists exchanged: a step is taken from AFrom, and its
// reverse, made from the present text, is put on ATo.
void TCustomSynEdit::ApplyUndo(std::vector<TSynUndoItem>& AFrom, std::vector<TSynUndoItem>& ATo) {
    if (AFrom.empty() || fReadOnly) return;
    TSynUndoItem item = std::move(AFrom.back());
    AFrom.pop_back();
    TSynUndoItem reverse;
    reverse.First = item.First;
    const Integer count = fLines->Count();
    // Has to read the present lines before the splice below replaces them. For a typed line break
    // (one old line, NewCount 2) the reverse keeps the two present lines and a NewCount of 1.
    for (Integer i = item.First; i < item.First + item.NewCount && i < count; ++i)
        reverse.OldLines.push_back(fLines->Strings(i));
    reverse.NewCount = Integer(item.OldLines.size());
    reverse.CaretBefore = item.CaretAfter;
    reverse.BlockBeginBefore = reverse.BlockEndBefore = item.CaretAfter;
    reverse.CaretAfter = item.CaretBefore;
    reverse.ModifiedBefore = fModified;
    SpliceLines(item.First, Integer(reverse.OldLines.size()), item.OldLines);
    ATo.push_back(std::move(reverse));
    InvalidateRanges(item.First);
    fCaret = ClampToText(item.CaretBefore);
    fBlockBegin = ClampToText(item.BlockBeginBefore);
    fBlockEnd = ClampToText(item.BlockEndBefore);
    // Undoing back to the saved text makes the editor unmodified again, since each step remembers
    // the flag from before it.
    fModified = item.ModifiedBefore;
    Invalidate();
    // the handlers of the dropped marks, the change and the scroll may free the editor
    const TSurvival alive(this);
    if (!FireDroppedMarks()) return;
    if (fUpdateCount > 0) fChangedInUpdate = true;
    else LinesChanged();
    if (!alive) return;
    EnsureCursorPosVisible();
    if (alive) StatusChanged(TSynStatusChanges{scCaretX, scCaretY, scModified, scSelection});
}

void TCustomSynEdit::Undo() {
    InUpdate(this, [&] { ApplyUndo(fUndoList, fRedoList); });
}

void TCustomSynEdit::Redo() {
    InUpdate(this, [&] { ApplyUndo(fRedoList, fUndoList); });
}

void TCustomSynEdit::ClearUndo() {
    fUndoList.clear();
    fRedoList.clear();
}

void TCustomSynEdit::SetMaxUndo(Integer Value) {
    fMaxUndo = std::max(0, Value);
    while (Integer(fUndoList.size()) > fMaxUndo) fUndoList.erase(fUndoList.begin());
}

// ---- caret and selection
void TCustomSynEdit::SetCaretXY(const TBufferCoord& Value) {
    fCaret = ClampToText(Value);
    fBlockBegin = fBlockEnd = fCaret;
    // -1 means that no column is remembered; the next move up or down takes it from the caret.
    fGoalColumn = -1;
    CaretMoved();
}

// The caret may stand at either end of the selection, and the two ends may come in either order.
// The goal column is left alone; it is cleared by the next command that is no vertical move.
void TCustomSynEdit::SetCaretAndSelection(const TBufferCoord& ACaret, const TBufferCoord& ABegin,
                                          const TBufferCoord& AEnd) {
    fCaret = ClampToText(ACaret);
    fBlockBegin = ClampToText(ABegin);
    fBlockEnd = ClampToText(AEnd);
    CaretMoved();
}

// fBlockBegin is the end that stays and fBlockEnd the one that moves, so a selection made upwards
// has them reversed. These two give them in text order.
TBufferCoord TCustomSynEdit::BlockBegin() const { return std::min(fBlockBegin, fBlockEnd); }
TBufferCoord TCustomSynEdit::BlockEnd() const { return std::max(fBlockBegin, fBlockEnd); }

void TCustomSynEdit::SetBlockBegin(const TBufferCoord& Value) {
    // Sets both ends, so the selection is empty afterwards. BlockEnd has to be set after
    // BlockBegin, not before.
    fBlockBegin = fBlockEnd = ClampToText(Value);
    Invalidate();
    StatusChanged(TSynStatusChanges{scSelection});
}

void TCustomSynEdit::SetBlockEnd(const TBufferCoord& Value) {
    fBlockEnd = ClampToText(Value);
    Invalidate();
    StatusChanged(TSynStatusChanges{scSelection});
}

Integer TCustomSynEdit::RowColToCharIndex(const TBufferCoord& APos) const {
    Integer index = 0;
    const Integer count = fLines->Count();
    // Counts each break as the two characters Text() puts there. In "ab", "cde" the position (2,
    // 2) has the index 2 + 2 + 1 = 5.
    for (Integer i = 1; i < APos.Line && i <= count; ++i) index += Integer(Line(i).size()) + 2;
    return index + std::clamp(APos.Char - 1, 0, Integer(Line(APos.Line).size()));
}

TBufferCoord TCustomSynEdit::CharIndexToRowCol(Integer AIndex) const {
    const Integer count = fLines->Count();
    Integer start = 0;
    for (Integer i = 1; i <= count; ++i) {
        const Integer len = Integer(Line(i).size());
        if (AIndex <= start + len || i == count) return BufferCoord(std::clamp(AIndex - start, 0, len) + 1, i);
        start += len + 2;
    }
    return BufferCoord(1, 1);
}

void TCustomSynEdit::SetSelectionMode(TSynSelectionMode Value) {
    // fSelectionMode is the lasting choice, the active mode the one of the present selection; an
    // Alt drag changes only the second.
    fSelectionMode = Value;
    SetActiveSelectionMode(Value);
}

void TCustomSynEdit::SetActiveSelectionMode(TSynSelectionMode Value) {
    if (Value == fActiveSelectionMode) return;
    fActiveSelectionMode = Value;
    Invalidate();
    StatusChanged(TSynStatusChanges{scSelection});
}

// Works in display columns instead of characters, because with tabs the same character number
// stands at different places in different lines.
void TCustomSynEdit::BlockColumns(Integer& AFirst, Integer& ALast) const {
    const Integer a = CharToColumn(fBlockBegin.Line, fBlockBegin.Char);
    const Integer b = CharToColumn(fBlockEnd.Line, fBlockEnd.Char);
    AFirst = std::min(a, b);
    ALast = std::max(a, b);
}

// Gives 0-based characters, the end not included. Columns 3 to 5 of "abcdef" give 2 and 4, thus
// "cd". A line that ends before the rectangle gives its length twice, an empty span at its end.
void TCustomSynEdit::ColumnSpan(Integer ALine, Integer AFirstCol, Integer ALastCol, Integer& AFrom,
                                Integer& ATo) const {
    const Integer len = Integer(Line(ALine).size());
    AFrom = std::min(ColumnToChar(ALine, AFirstCol) - 1, len);
    ATo = std::clamp(ColumnToChar(ALine, ALastCol) - 1, AFrom, len);
}

String TCustomSynEdit::SelText() const {
    if (!SelAvail()) return {};
    const TBufferCoord b = BlockBegin(), e = BlockEnd();
    String r;
    if (fActiveSelectionMode == smLine) {
        // whole lines, each with its break but the buffer's last
        for (Integer i = b.Line; i <= e.Line; ++i) {
            r += Line(i);
            if (i < fLines->Count()) r += u"\r\n";
        }
        return r;
    }
    if (fActiveSelectionMode == smColumn) {
        Integer c1, c2;
        BlockColumns(c1, c2);
        for (Integer i = b.Line; i <= e.Line; ++i) {
            Integer from, to;
            ColumnSpan(i, c1, c2, from, to);
            r += Line(i).substr(size_t(from), size_t(to - from));
            if (i < e.Line) r += u"\r\n";
        }
        return r;
    }
    for (Integer i = b.Line; i <= e.Line; ++i) {
        const String s = Line(i);
        // The ends are cut to the line's length, as the caret may stand past it with
        // eoScrollPastEol; the blanks there are not text.
        const Integer from = i == b.Line ? std::min(b.Char - 1, Integer(s.size())) : 0;
        const Integer to = i == e.Line ? std::min(e.Char - 1, Integer(s.size())) : Integer(s.size());
        if (to > from) r += s.substr(size_t(from), size_t(to - from));
        if (i < e.Line) r += u"\r\n";
    }
    return r;
}

// Replaces the selection in its own mode and sets caret and block after it. False means that a
// handler freed the editor. It does not ask whether the editor is read-only; callers do.
bool TCustomSynEdit::ReplaceBlock(const String& AText, bool ATyping) {
    const TBufferCoord b = BlockBegin(), e = BlockEnd();
    if (!SelAvail() || fActiveSelectionMode == smNormal) return ReplaceRangeToCaret(b, e, AText, ATyping);
    // a dropped bookmark's handler may free the editor
    const TSurvival alive(this);
    const Integer count = fLines->Count();
    if (fActiveSelectionMode == smLine) {
        // the lines go; a text takes their place as lines of its own
        const bool last = e.Line >= count;
        String text = AText;
        // Without a break at its end the text would run into the line after the block. The last
        // line has none after it and needs no break.
        if (!text.empty() && !last && text.back() != u'\n' && text.back() != u'\r') text += u"\r\n";
        // With a line below, the range runs to that line's start and so takes the last break
        // along; at the end of the text it stops at the last character.
        const TBufferCoord to = last ? BufferCoord(Integer(Line(e.Line).size()) + 1, e.Line) : BufferCoord(1, e.Line + 1);
        TBufferCoord after = ReplaceRange(BufferCoord(1, b.Line), to, text);
        if (!alive) return false;
        // the caret stays after the text, before the break that keeps the next line its own
        if (text.size() != AText.size()) after = BufferCoord(Integer(Line(after.Line - 1).size()) + 1, after.Line - 1);
        fCaret = fBlockBegin = fBlockEnd = text.empty() ? ClampToText(BufferCoord(1, b.Line)) : after;
        return true;
    }
    // a column: each line of the text goes into its line of the rectangle (a one-line text into every one),
    // short lines padded with blanks up to the column
    Integer c1, c2;
    BlockColumns(c1, c2);
    const std::vector<String> parts = SplitLines(AText);
    std::vector<String> lines;
    Integer endChar = 1;
    for (Integer i = b.Line; i <= e.Line; ++i) {
        String t = Line(i);
        Integer from, to;
        ColumnSpan(i, c1, c2, from, to);
        const String part = parts.size() == 1 ? parts[0] : size_t(i - b.Line) < parts.size() ? parts[size_t(i - b.Line)] : String();
        // For "ab" and a block starting at column 6 the span begins at the line's end, column 3,
        // so 3 blanks are put in and the text starts at column 6. Lines that get no text are not
        // padded.
        const Integer pad = from == Integer(t.size()) ? c1 - CharToColumn(i, from + 1) : 0;
        if (!part.empty() && pad > 0) t.append(size_t(pad), u' '), from += pad, to += pad;
        t.replace(size_t(from), size_t(to - from), part);
        if (i == e.Line) endChar = from + Integer(part.size()) + 1;
        lines.push_back(t);
    }
    String joined;
    for (size_t i = 0; i < lines.size(); ++i) joined += (i ? u"\r\n" : u"") + lines[i];
    // All lines go in as one replacement, so a column edit is one undo step and one change for the
    // handlers.
    ReplaceRange(BufferCoord(1, b.Line), BufferCoord(Integer(Line(e.Line).size()) + 1, e.Line), joined);
    if (!alive) return false;
    // typing goes on in every line: the block is the empty column after the text
    const Integer col = CharToColumn(e.Line, endChar);
    fBlockBegin = BufferCoord(ColumnToChar(b.Line, col), b.Line);
    fCaret = fBlockEnd = BufferCoord(endChar, e.Line);
    // After several lines of text, or in a block of one line, there is no column to go on typing
    // in, so the block shrinks to the caret.
    if (parts.size() > 1 || b.Line == e.Line) fBlockBegin = fBlockEnd;
    return true;
}

void TCustomSynEdit::SetSelText(const String& Value) {
    // the change's handlers may free the editor
    const TSurvival alive(this);
    // Passed as no typing, so the text stays an undo step of its own even next to typed
    // characters.
    InUpdate(this, [&] { ReplaceBlock(Value, false); });
    if (!alive) return;
    EnsureCursorPosVisible();
    if (!alive) return;
    StatusChanged(TSynStatusChanges{scCaretX, scCaretY, scSelection});
}

Integer TCustomSynEdit::SelStart() const { return RowColToCharIndex(BlockBegin()); }
Integer TCustomSynEdit::SelEnd() const { return RowColToCharIndex(BlockEnd()); }

void TCustomSynEdit::SetSelStart(Integer Value) {
    const TBufferCoord p = CharIndexToRowCol(Value);
    // Makes the selection empty, so SelStart has to be set before SelEnd.
    fCaret = fBlockBegin = fBlockEnd = p;
    CaretMoved();
}

void TCustomSynEdit::SetSelEnd(Integer Value) {
    const TBufferCoord p = CharIndexToRowCol(Value);
    // Turns the block into text order first; for a selection made upwards the staying end would
    // otherwise be its lower one.
    fBlockBegin = BlockBegin();
    fBlockEnd = p;
    fCaret = p;
    CaretMoved();
}

void TCustomSynEdit::SelectAll() {
    if (fOptions.Contains(eoNoSelection)) return;
    const Integer last = std::max(1, fLines->Count());
    fBlockBegin = BufferCoord(1, 1);
    fBlockEnd = fCaret = BufferCoord(Integer(Line(last).size()) + 1, last);
    CaretMoved();
}

void TCustomSynEdit::ClearSelection() {
    if (SelAvail()) SetSelText(String());
}

void TCustomSynEdit::MoveCaretTo(TBufferCoord APos, bool ASelect) {
    APos = ClampToText(APos);
    if (fOptions.Contains(eoNoSelection)) ASelect = false;
    if (ASelect) {
        // A new selection starts at the old caret; an existing one keeps its start and only its
        // other end moves. That makes Shift with an arrow key or a click extend what is there.
        if (!SelAvail()) fBlockBegin = fCaret;
        fBlockEnd = APos;
    } else fBlockBegin = fBlockEnd = APos;
    fCaret = APos;
    CaretMoved();
}

void TCustomSynEdit::CaretMoved() {
    // a scroll's handlers may free the editor
    const TSurvival alive(this);
    // Scrolls first, so that the handlers told below already see the new view.
    EnsureCursorPosVisible();
    if (!alive) return;
    Invalidate();
    StatusChanged(TSynStatusChanges{scCaretX, scCaretY, scSelection});
}

// ---- words and brackets
bool TCustomSynEdit::IsIdentChar(Char AChar) const {
    return fHighlighter ? fHighlighter->IsIdentChar(AChar) : DefaultIdentChar(AChar);
}

TBufferCoord TCustomSynEdit::WordStartEx(const TBufferCoord& APos) const {
    const String s = Line(APos.Line);
    // From column 6 of "foo bar" this goes back to column 5, the "b"; WordEndEx goes on to column
    // 8. A position beside no word stays where it is, which gives an empty word.
    Integer i = std::min(APos.Char - 1, Integer(s.size()));
    while (i > 0 && IsIdentChar(s[size_t(i - 1)])) --i;
    return BufferCoord(i + 1, APos.Line);
}

TBufferCoord TCustomSynEdit::WordEndEx(const TBufferCoord& APos) const {
    const String s = Line(APos.Line);
    Integer i = std::min(APos.Char - 1, Integer(s.size()));
    while (i < Integer(s.size()) && IsIdentChar(s[size_t(i)])) ++i;
    return BufferCoord(i + 1, APos.Line);
}

String TCustomSynEdit::GetWordAtRowCol(const TBufferCoord& APos) const {
    const String s = Line(APos.Line);
    const Integer i = APos.Char - 1;
    // The word under the position, or the one just before it.
    if (i < 0 || i > Integer(s.size())) return {};
    const bool on = i < Integer(s.size()) && IsIdentChar(s[size_t(i)]);
    const bool before = i > 0 && IsIdentChar(s[size_t(i - 1)]);
    if (!on && !before) return {};
    const TBufferCoord b = WordStartEx(APos), e = WordEndEx(APos);
    return s.substr(size_t(b.Char - 1), size_t(e.Char - b.Char));
}

// Passes the rest of the word, then everything up to the next one: from column 1 of "foo = bar" it
// stops at 7. From a line's end it goes to the first word of the next line, or to that line's end
// when it has none.
TBufferCoord TCustomSynEdit::NextWordPos(TBufferCoord APos) const {
    APos = ClampToText(APos);
    String s = Line(APos.Line);
    Integer i = APos.Char - 1;
    if (i >= Integer(s.size())) {
        if (APos.Line >= fLines->Count()) return BufferCoord(Integer(s.size()) + 1, APos.Line);
        ++APos.Line;
        s = Line(APos.Line);
        i = 0;
        while (i < Integer(s.size()) && !IsIdentChar(s[size_t(i)])) ++i;
        return BufferCoord(i + 1, APos.Line);
    }
    while (i < Integer(s.size()) && IsIdentChar(s[size_t(i)])) ++i;
    while (i < Integer(s.size()) && !IsIdentChar(s[size_t(i)])) ++i;
    return BufferCoord(i + 1, APos.Line);
}

// The way back: from column 7 of "foo = bar" over " = " and "foo" to column 1. From a line's start
// it stops at the end of the line above, so the break is a step of its own.
TBufferCoord TCustomSynEdit::PrevWordPos(TBufferCoord APos) const {
    APos = ClampToText(APos);
    String s = Line(APos.Line);
    Integer i = std::min(APos.Char - 1, Integer(s.size()));
    if (i == 0) {
        if (APos.Line <= 1) return BufferCoord(1, 1);
        --APos.Line;
        return BufferCoord(Integer(Line(APos.Line).size()) + 1, APos.Line);
    }
    while (i > 0 && !IsIdentChar(s[size_t(i - 1)])) --i;
    while (i > 0 && IsIdentChar(s[size_t(i - 1)])) --i;
    return BufferCoord(i + 1, APos.Line);
}

bool TCustomSynEdit::GetHighlighterAttriAtRowCol(const TBufferCoord& APos, String& AToken,
                                                 TSynHighlighterAttributes*& AAttri) const {
    AToken.clear();
    AAttri = nullptr;
    if (!fHighlighter || APos.Line < 1 || APos.Line > fLines->Count()) return false;
    const String s = Line(APos.Line);
    const Integer i = APos.Char - 1;
    if (i < 0 || i >= Integer(s.size())) return false;
    // RangeAtLine may run the same highlighter over lines above to learn their state, so it has to
    // be done before SetLine loads this line.
    fHighlighter->SetRange(RangeAtLine(APos.Line - 1));
    fHighlighter->SetLine(s, APos.Line - 1);
    while (!fHighlighter->GetEol()) {
        const Integer start = fHighlighter->GetTokenPos();
        const String token = fHighlighter->GetToken();
        if (i >= start && i < start + Integer(token.size())) {
            AToken = token;
            AAttri = fHighlighter->GetTokenAttribute();
            return true;
        }
        fHighlighter->Next();
    }
    return false;
}

// Looks for the partner of the bracket right at APos, forwards from an opening and backwards from
// a closing one, over as many lines as needed. (0, 0) means that there is no bracket or no
// partner.
TBufferCoord TCustomSynEdit::GetMatchingBracketEx(const TBufferCoord& APos) const {
    static const String open = u"([{<", close = u")]}>";
    const String s = Line(APos.Line);
    const Integer i = APos.Char - 1;
    if (i < 0 || i >= Integer(s.size())) return BufferCoord(0, 0);
    const Char c = s[size_t(i)];
    size_t k = open.find(c);
    const bool forward = k != String::npos;
    if (!forward) k = close.find(c);
    if (k == String::npos) return BufferCoord(0, 0);
    const Char self = c, partner = forward ? close[k] : open[k];
    TSynHighlighterAttributes* symbol = fHighlighter ? fHighlighter->SymbolAttribute() : nullptr;
    // Which characters of a line stand in symbol tokens (all of them without a highlighter).
    auto symbolMask = [&](Integer ALine) {
        const String t = Line(ALine);
        std::vector<bool> mask(t.size(), symbol == nullptr);
        if (!symbol) return mask;
        fHighlighter->SetRange(RangeAtLine(ALine - 1));
        fHighlighter->SetLine(t, ALine - 1);
        while (!fHighlighter->GetEol()) {
            // Brackets in comments and strings have other attributes than the symbols, so they
            // neither match nor count.
            const bool sym = fHighlighter->GetTokenAttribute() == symbol;
            const Integer start = fHighlighter->GetTokenPos();
            const Integer len = Integer(fHighlighter->GetToken().size());
            for (Integer j = start; j < start + len && j < Integer(t.size()); ++j) mask[size_t(j)] = sym;
            fHighlighter->Next();
        }
        return mask;
    };
    // Starts at 0 because the first turn of the loop visits the bracket itself and makes it 1.
    // From column 2 of "f(a(b))" the depth goes 1, 2, 1 and reaches 0 at column 7.
    Integer depth = 0;
    Integer line = APos.Line;
    Integer col = i;
    String t = s;
    std::vector<bool> mask = symbolMask(line);
    if (!mask[size_t(col)]) return BufferCoord(0, 0);
    const Integer count = fLines->Count();
    for (;;) {
        if (col >= 0 && col < Integer(t.size()) && mask[size_t(col)]) {
            const Char x = t[size_t(col)];
            if (x == self) ++depth;
            else if (x == partner && --depth == 0) return BufferCoord(col + 1, line);
        }
        if (forward) {
            if (++col >= Integer(t.size())) {
                if (++line > count) break;
                t = Line(line);
                mask = symbolMask(line);
                // One before the first character, as the next turn steps forward before it tests;
                // an empty line is passed that way too. Backwards the column is set one past the
                // last character for the same reason.
                col = -1;
            }
        } else if (--col < 0) {
            if (--line < 1) break;
            t = Line(line);
            mask = symbolMask(line);
            col = Integer(t.size());
        }
    }
    return BufferCoord(0, 0);
}

// ---- highlighter ranges
void TCustomSynEdit::InvalidateRanges(Integer AFromLine) const {
    if (Integer(fRanges.size()) > AFromLine + 1) fRanges.resize(size_t(std::max(0, AFromLine + 1)));
}

// Works out the states only as far as asked and keeps them, so a jump to the end of a long text
// scans the lines above once. It leaves the highlighter on some other line; callers have to set
// range and line again.
Integer TCustomSynEdit::RangeAtLine(Integer ALine) const {
    if (!fHighlighter) return 0;
    ALine = std::clamp(ALine, 0, std::max(0, fLines->Count()));
    if (fRanges.empty()) {
        fHighlighter->ResetRange();
        fRanges.push_back(fHighlighter->GetRange());
    }
    while (Integer(fRanges.size()) <= ALine) {
        const Integer k = Integer(fRanges.size()) - 1;
        fHighlighter->SetRange(fRanges.back());
        // The entry for line k + 1 is the state after line k has been read to its end, for
        // instance inside a comment that is still open.
        fHighlighter->SetLine(Line(k + 1), k);
        while (!fHighlighter->GetEol()) fHighlighter->Next();
        fRanges.push_back(fHighlighter->GetRange());
    }
    return fRanges[size_t(ALine)];
}

void TCustomSynEdit::SetHighlighter(TSynCustomHighlighter* Value) {
    if (fHighlighter == Value) return;
    if (fHighlighter) {
        fHighlighter->UnhookEditor(this);
        fHighlighter->RemoveFreeNotification(this);
    }
    fHighlighter = Value;
    if (fHighlighter) {
        fHighlighter->HookEditor(this);
        fHighlighter->FreeNotification(this);
    }
    // The states are numbers of the old highlighter and mean nothing to another one.
    fRanges.clear();
    Invalidate();
}

void TCustomSynEdit::HighlighterAttrChanged() {
    fRanges.clear();
    Invalidate();
}

void TCustomSynEdit::SetSearchEngine(TSynEditSearch* Value) {
    if (fSearchEngine) fSearchEngine->RemoveFreeNotification(this);
    fSearchEngine = Value;
    if (fSearchEngine) fSearchEngine->FreeNotification(this);
}

// ---- properties
void TCustomSynEdit::SetOptions(TSynEditorOptions Value) {
    const bool drops = Value.Contains(eoDropFiles);
    // Touches an existing window only when the setting changes. A window made later gets it from
    // CreateParams.
    if (drops != fOptions.Contains(eoDropFiles) && HandleAllocated()) DragAcceptFiles(Handle(), drops);
    const bool wasHiding = fOptions.Contains(eoHideShowScrollbars);
    fOptions = Value;
    // Without eoScrollPastEol a caret past its line's end is no longer allowed and goes back to
    // it.
    fCaret = ClampToText(fCaret);
    if (wasHiding && !Value.Contains(eoHideShowScrollbars) && HandleAllocated()) {
        // the bars come back whether there is anything to scroll or not
        if (fScrollBars == ssVertical || fScrollBars == ssBoth) ShowScrollBar(Handle(), SB_VERT, true);
        if (fScrollBars == ssHorizontal || fScrollBars == ssBoth) ShowScrollBar(Handle(), SB_HORZ, true);
    }
    // the scroll's handlers may free the editor
    const TSurvival alive(this);
    SetTopLine(fTopLine);
    if (!alive) return;
    UpdateScrollBars();
    Invalidate();
}

void TCustomSynEdit::SetInsertMode(bool Value) {
    if (fInsertMode == Value) return;
    fInsertMode = Value;
    // The system has one caret, so it is rebuilt only while this window owns it. Its shape differs
    // between inserting and overwriting.
    if (Focused() && HandleAllocated() && CaretWindow() == Handle()) {
        RecreateCaret();
        UpdateCaret();
    }
    StatusChanged(TSynStatusChanges{scInsertMode});
}

void TCustomSynEdit::SetTabWidth(Integer Value) {
    // At least 1, because the column of a tab is worked out modulo this width. The wrapped rows
    // notice a change themselves by fRowsTab.
    fTabWidth = std::clamp(Value, 1, 256);
    Invalidate();
}

void TCustomSynEdit::SetScrollBars(TScrollStyle Value) {
    if (fScrollBars == Value) return;
    fScrollBars = Value;
    // The bars are window styles set at creation, so the window is made anew.
    if (HandleAllocated()) RecreateWnd();
}

void TCustomSynEdit::SetActiveLineColor(TColor Value) { fActiveLineColor = Value; Invalidate(); }
void TCustomSynEdit::SetRightEdge(Integer Value) { fRightEdge = std::max(0, Value); Invalidate(); }
void TCustomSynEdit::SetRightEdgeColor(TColor Value) { fRightEdgeColor = Value; Invalidate(); }
void TCustomSynEdit::SetExtraLineSpacing(Integer Value) {
    fExtraLineSpacing = std::clamp(Value, 0, 1000);
    Invalidate();
    UpdateScrollBars();
}
void TCustomSynEdit::SetHideSelection(bool Value) { fHideSelection = Value; Invalidate(); }

void TCustomSynEdit::SetBorderStyle(TFormBorderStyle Value) {
    if (fBorderStyle == Value) return;
    fBorderStyle = Value;
    fBorderExStyle = Value == bsNone ? 0 : WS_EX_CLIENTEDGE;
    if (HandleAllocated()) RecreateWnd();
}

// ---- geometry
Integer TCustomSynEdit::CharWidth() const {
    TMeasure m(const_cast<TCustomSynEdit*>(this)->Font());
    // At least 1, as this is a divisor in the hit test and in CharsInWindow. LineHeight has the
    // same bound for LinesInWindow.
    return std::max(1, m.c.TextWidth(u"M"));
}

Integer TCustomSynEdit::LineHeight() const {
    TMeasure m(const_cast<TCustomSynEdit*>(this)->Font());
    return std::max(1, m.c.TextHeight(u"Wy") + fExtraLineSpacing);
}

Integer TCustomSynEdit::GutterWidth() const { return fGutter->RealGutterWidth(CharWidth(), fLines->Count()); }

Integer TCustomSynEdit::LinesInWindow() const { return std::max(1, ClientRect().Height() / LineHeight()); }

Integer TCustomSynEdit::CharsInWindow() const {
    return std::max(1, (ClientRect().Width() - GutterWidth() - cTextOffset) / CharWidth());
}

Integer TCustomSynEdit::CharToColumn(Integer ALine, Integer AChar) const {
    const String s = Line(ALine);
    Integer col = 0;
    for (Integer i = 0; i < AChar - 1; ++i) {
        // A tab reaches to the next multiple of the tab width. In "a\tb" with width 8 the "b",
        // character 3, stands in column 9: the "a" takes 1 and the tab 8 - 1 = 7. Characters past
        // the line's end count one column each.
        if (i < Integer(s.size()) && s[size_t(i)] == u'\t') col += fTabWidth - col % fTabWidth;
        else ++col;
    }
    return col + 1;
}

Integer TCustomSynEdit::ColumnToChar(Integer ALine, Integer AColumn) const {
    const String s = Line(ALine);
    Integer col = 0;
    Integer i = 0;
    while (col < AColumn - 1) {
        const Integer w = i < Integer(s.size()) && s[size_t(i)] == u'\t' ? fTabWidth - col % fTabWidth : 1;
        // A column inside a tab belongs to the tab: in "a\tb" with width 8 column 5 gives
        // character 2. Past the line's end each column is one character, as in CharToColumn.
        if (col + w > AColumn - 1) break;
        col += w;
        ++i;
    }
    return i + 1;
}

// ---- rows
void TCustomSynEdit::SetWordWrap(bool Value) {
    if (fWordWrap == Value) return;
    // Read before the switch, since fTopLine counts rows and the same number means another line
    // afterwards.
    const Integer topLine = RowAt(fTopLine).Line;
    fWordWrap = Value;
    fLeftChar = 1;
    // A version the text does not have, so the rows are built again at the next question.
    fRowsVersion = ~uint64_t(0);
    // the scroll's handlers may free the editor
    const TSurvival alive(this);
    SetTopLine(RowOf(BufferCoord(1, topLine)));
    if (!alive) return;
    EnsureCursorPosVisible();
    if (!alive) return;
    UpdateScrollBars();
    Invalidate();
}

const std::vector<TCustomSynEdit::TSynRow>& TCustomSynEdit::WrappedRows() const {
    const Integer width = std::max(1, CharsInWindow());
    // The rows depend on three things only: the text, the width in characters and the tab width. A
    // resize or another font shows up in the width, so nobody has to clear the cache for them.
    if (fRowsVersion == fTextVersion && fRowsWidth == width && fRowsTab == fTabWidth) return fRows;
    fRows.clear();
    fLineFirstRow.clear();
    const Integer count = fLines->Count();
    for (Integer line = 1; line <= std::max(1, count); ++line) {
        // The index of each line's first row lets RowOf begin there instead of searching all rows.
        fLineFirstRow.push_back(Integer(fRows.size()));
        const String s = Line(line);
        const Integer len = Integer(s.size());
        // the column of every character, counted once: asking for each one anew made a long line cost the
        // square of its length
        std::vector<Integer> column(size_t(len) + 2);
        column[0] = 1;
        for (Integer i = 0; i <= len; ++i)
            column[size_t(i) + 1] = column[size_t(i)] + (i < len && s[size_t(i)] == u'\t'
                                                              ? fTabWidth - (column[size_t(i)] - 1) % fTabWidth
                                                              : 1);
        Integer start = 0;
        // Runs at least once, so an empty line has a row too and the caret can stand there.
        do {
            Integer end = start;
            const Integer origin = column[size_t(start)];
            while (end < len && column[size_t(end) + 1] - origin <= width) ++end;
            // With a width of 10 "hello world foo" first reaches to "hello worl" and goes back to
            // after the blank: the row is characters 1 to 6, stored as First 1 and Last 7. "world
            // foo" fits whole and becomes First 7 and Last 16.
            if (end < len) {
                // After the last blank that fits, else where the width ends (at least one character).
                Integer brk = end;
                while (brk > start && s[size_t(brk - 1)] != u' ' && s[size_t(brk - 1)] != u'\t') --brk;
                // A word longer than the row is cut at the width. The minimum of one character
                // matters for a tab wider than the window; without it the loop would not move on.
                end = brk > start ? brk : std::max(end, start + 1);
            }
            fRows.push_back({line, start + 1, end + 1});
            start = end;
        } while (start < len);
    }
    fRowsVersion = fTextVersion;
    fRowsWidth = width;
    fRowsTab = fTabWidth;
    return fRows;
}

Integer TCustomSynEdit::RowCount() const {
    if (!fWordWrap) return std::max(1, fLines->Count());
    return Integer(WrappedRows().size());
}

Integer TCustomSynEdit::RowOf(const TBufferCoord& APos) const {
    const Integer line = std::clamp(APos.Line, 1, std::max(1, fLines->Count()));
    if (!fWordWrap) return line;
    const std::vector<TSynRow>& rows = WrappedRows();
    // Stored 0-based, while rows are counted from 1 outside; hence the + 1 at the end.
    Integer row = fLineFirstRow[size_t(line - 1)];
    // The row that holds the character; the end of a line (and past it) is on its last row.
    while (row + 1 < Integer(rows.size()) && rows[size_t(row + 1)].Line == line && APos.Char >= rows[size_t(row)].Last)
        ++row;
    return row + 1;
}

TCustomSynEdit::TSynRow TCustomSynEdit::RowAt(Integer ARow) const {
    if (!fWordWrap) {
        const Integer line = std::clamp(ARow, 1, std::max(1, fLines->Count()));
        // Without wrap a line is its own row: First 1 and Last one past its end, the same form the
        // wrapped rows have.
        return {line, 1, Integer(Line(line).size()) + 1};
    }
    const std::vector<TSynRow>& rows = WrappedRows();
    return rows[size_t(std::clamp(ARow, 1, Integer(rows.size())) - 1)];
}

Integer TCustomSynEdit::RowOriginColumn(const TSynRow& ARow) const {
    // The column at the left edge of the text. A wrapped row begins at its own first character;
    // otherwise it is the horizontal scroll position, the same for each line.
    return fWordWrap ? CharToColumn(ARow.Line, ARow.First) : fLeftChar;
}

TPoint TCustomSynEdit::RowColumnToPixels(const TBufferCoord& APos) const {
    const Integer row = RowOf(APos);
    const Integer col = CharToColumn(APos.Line, APos.Char);
    // Column 5 with fLeftChar 1, a gutter of 30 and 8-pixel characters stands at 30 + 2 + 4 * 8 =
    // 64. Positions outside the view give coordinates outside the window, also negative ones.
    return TPoint(GutterWidth() + cTextOffset + (col - RowOriginColumn(RowAt(row))) * CharWidth(),
                  (row - fTopLine) * LineHeight());
}

TBufferCoord TCustomSynEdit::PixelsToRowColumn(Integer X, Integer Y) const {
    const Integer lh = LineHeight(), cw = CharWidth();
    // Above the window the division has to round away from zero: with 16-pixel rows Y = -1 is one
    // row up, where -1 / 16 would give 0. Dragging a selection over the top edge scrolls by this.
    const Integer row = std::clamp(fTopLine + (Y >= 0 ? Y / lh : -((lh - 1 - Y) / lh)), 1, RowCount());
    const TSynRow r = RowAt(row);
    const Integer x = X - GutterWidth() - cTextOffset;
    // Half a character is added so that a click goes to the nearer gap between two characters:
    // with 8-pixel characters x = 3 stays before the first and x = 5 goes after it.
    const Integer col = RowOriginColumn(r) + (x >= 0 ? (x + cw / 2) / cw : 0);
    Integer ch = ColumnToChar(r.Line, col);
    if (fWordWrap) {
        const bool lastRow = r.Last > Integer(Line(r.Line).size());
        // Last already belongs to the next row, so a click right of a broken row goes to the
        // character before it. Only a line's last row lets the caret go to the end and past it.
        ch = std::clamp(ch, r.First, lastRow || r.Last <= r.First ? std::max(r.First, ch) : r.Last - 1);
    }
    return ClampToText(BufferCoord(ch, r.Line));
}

void TCustomSynEdit::SetTopLine(Integer Value) {
    // With 100 rows and 20 in the window the last top row is 81, which fills the window;
    // eoScrollPastEof allows 100.
    const Integer last = fOptions.Contains(eoScrollPastEof) ? std::max(1, RowCount())
                                                            : std::max(1, RowCount() - LinesInWindow() + 1);
    Value = std::clamp(Value, 1, last);
    // No change, no handlers. It also ends the round when an OnScroll handler sets the same row
    // again.
    if (Value == fTopLine) return;
    fTopLine = Value;
    Invalidate();
    UpdateScrollBars();
    UpdateCaret();
    // the scroll's handler may free the editor
    const TSurvival alive(this);
    OnScroll(this);
    if (alive) StatusChanged(TSynStatusChanges{scTopLine});
}

void TCustomSynEdit::SetLeftChar(Integer Value) {
    // With a scroll width of 1024 and 80 characters in the window the limit is 946. The last
    // column in view is 1025 then, so the caret can be seen after the last character. Wrapped text
    // does not scroll sideways.
    Value = fWordWrap ? 1 : std::clamp(Value, 1, std::max(1, ScrollWidth() - CharsInWindow() + 2));
    if (Value == fLeftChar) return;
    fLeftChar = Value;
    Invalidate();
    UpdateScrollBars();
    UpdateCaret();
    const TSurvival alive(this);
    OnScroll(this);
    if (alive) StatusChanged(TSynStatusChanges{scLeftChar});
}

void TCustomSynEdit::ScrollBy(Integer ADeltaLines) { SetTopLine(fTopLine + ADeltaLines); }

Integer TCustomSynEdit::PageLines() const {
    Integer n = LinesInWindow();
    // With both options a window of 21 lines gives 21 / 2 = 10, less one 9. At least one line is
    // left, or the page keys would stand still in a small window.
    if (fOptions.Contains(eoHalfPageScroll)) n /= 2;
    if (fOptions.Contains(eoScrollByOneLess)) --n;
    return std::max(1, n);
}

void TCustomSynEdit::IndentSelection(bool AIndent) {
    const TBufferCoord b = BlockBegin(), e = BlockEnd();
    // a selection ending at a line's start leaves that line alone
    const Integer last = e.Char == 1 && e.Line > b.Line ? e.Line - 1 : e.Line;
    const String unit = fOptions.Contains(eoTabsToSpaces) ? String(size_t(fTabWidth), u' ') : String(u"\t");
    std::vector<String> lines;
    Integer beginShift = 0, endShift = 0;
    for (Integer i = b.Line; i <= last; ++i) {
        String t = Line(i);
        Integer shift = 0;
        if (AIndent) {
            // Empty lines get no indent, so no line of blanks comes about.
            if (!t.empty()) {
                t = unit + t;
                shift = Integer(unit.size());
            }
        } else {
            // one tab, or up to a tab's width of blanks
            size_t k = 0;
            if (!t.empty() && t[0] == u'\t') k = 1;
            else
                while (k < t.size() && k < size_t(fTabWidth) && t[k] == u' ') ++k;
            t.erase(0, k);
            shift = -Integer(k);
        }
        // How far the first and the last line moved is kept, as the block's ends move with their
        // own lines. When the last line was left out its shift stays 0.
        if (i == b.Line) beginShift = shift;
        if (i == e.Line) endShift = shift;
        lines.push_back(t);
    }
    if (lines.empty()) return;
    // One replacement for all lines, hence one undo step.
    ReplaceRange(BufferCoord(1, b.Line), BufferCoord(Integer(Line(last).size()) + 1, last),
                 [&] {
                     String r;
                     for (size_t i = 0; i < lines.size(); ++i) r += (i ? u"\r\n" : u"") + lines[i];
                     return r;
                 }());
    // An end in column 1 stays there, so a block of whole lines takes in the new indent as well.
    const TBufferCoord nb = BufferCoord(std::max(1, b.Char + (b.Char > 1 ? beginShift : 0)), b.Line);
    const TBufferCoord ne = BufferCoord(std::max(1, e.Char + (e.Char > 1 ? endShift : 0)), e.Line);
    // Keeps the caret at the end of the block where it was, so that Shift with an arrow goes on
    // from the same side.
    const bool caretAtEnd = fCaret == e;
    fBlockBegin = caretAtEnd ? nb : ne;
    fBlockEnd = fCaret = caretAtEnd ? ne : nb;
}

void TCustomSynEdit::EnsureCursorPosVisible() {
    // a scroll's handlers may free the editor
    const TSurvival alive(this);
    const Integer lines = LinesInWindow();
    const Integer row = RowOf(fCaret);
    // Scrolls only as far as needed: above the view the caret's row becomes the top one; with top
    // row 1 and 20 lines, row 25 makes the top 6.
    if (row < fTopLine) SetTopLine(row);
    else if (row >= fTopLine + lines) SetTopLine(row - lines + 1);
    if (!alive) return;
    if (fWordWrap) {
        UpdateCaret();
        return;
    }
    const Integer col = CharToColumn(fCaret.Line, fCaret.Char);
    const Integer chars = CharsInWindow();
    if (col < fLeftChar) SetLeftChar(col);
    else if (col >= fLeftChar + chars) SetLeftChar(col - chars + 1);
    if (alive) UpdateCaret();
}

void TCustomSynEdit::UpdateCaret() {
    // Moving the caret while another window owns it would move that window's caret.
    if (!HandleAllocated() || CaretWindow() != Handle()) return;
    const TPoint p = RowColumnToPixels(fCaret);
    SetCaretPos(p.X, p.Y + CaretOffsetY());
}

Integer TCustomSynEdit::WidestColumns() const {
    Integer widest = 0;
    // Reads each line of the text, so it is called only with eoAutoSizeMaxScrollWidth.
    for (Integer i = 1; i <= fLines->Count(); ++i) widest = std::max(widest, CharToColumn(i, Integer(Line(i).size()) + 1) - 1);
    return widest;
}

void TCustomSynEdit::SetMaxScrollWidth(Integer Value) {
    Value = std::clamp(Value, 1, 16777215);
    if (Value == fMaxScrollWidth) return;
    fMaxScrollWidth = Value;
    // the scroll's handlers may free the editor
    const TSurvival alive(this);
    // Sets the same value to have the new limit applied to it.
    SetLeftChar(fLeftChar);
    if (alive) UpdateScrollBars();
}

void TCustomSynEdit::UpdateScrollBars() {
    // The width only grows here; shorter lines do not take it back.
    if (fOptions.Contains(eoAutoSizeMaxScrollWidth)) fMaxScrollWidth = std::max(fMaxScrollWidth, WidestColumns());
    if (!HandleAllocated()) return;
    const bool hideShow = fOptions.Contains(eoHideShowScrollbars);
    if (hideShow && (fScrollBars == ssVertical || fScrollBars == ssBoth))
        ShowScrollBar(Handle(), SB_VERT, RowCount() > LinesInWindow());
    if (hideShow && (fScrollBars == ssHorizontal || fScrollBars == ssBoth))
        ShowScrollBar(Handle(), SB_HORZ, !fWordWrap && ScrollWidth() > CharsInWindow());
    if (fScrollBars == ssVertical || fScrollBars == ssBoth) {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMin = 0;
        // The bars count from 0 and the editor from 1. With 100 rows and a page of 20 the bar's
        // last position is 99 - 20 + 1 = 80, which is top row 81, the limit SetTopLine has.
        si.nMax = std::max(0, RowCount() - 1);
        si.nPage = Cardinal(LinesInWindow());
        si.nPos = fTopLine - 1;
        SetScrollInfo(Handle(), SB_VERT, si, true);
    }
    if ((fScrollBars == ssHorizontal || fScrollBars == ssBoth) && !fWordWrap) {
        SCROLLINFO si;
        si.fMask = SIF_ALL;
        si.nMin = 0;
        // The second value keeps the present position inside the bar's range after the window has
        // become wider.
        si.nMax = std::max(ScrollWidth(), fLeftChar + CharsInWindow() - 1);
        si.nPage = Cardinal(CharsInWindow());
        si.nPos = fLeftChar - 1;
        SetScrollInfo(Handle(), SB_HORZ, si, true);
    }
}

void TCustomSynEdit::StatusChanged(TSynStatusChanges AChanges) { DoOnStatusChange(AChanges); }

void TCustomSynEdit::DoOnStatusChange(TSynStatusChanges AChanges) { OnStatusChange(this, AChanges); }

// ---- window
void TCustomSynEdit::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    if (fOptions.Contains(eoDropFiles)) params.ExStyle |= WS_EX_ACCEPTFILES;
    // a flat frame: one line instead of the sunken edge
    if (fBorderStyle == bsSingle && !Ctl3D()) {
        params.ExStyle &= ~Cardinal(WS_EX_CLIENTEDGE);
        params.Style |= WS_BORDER;
    }
    if (fScrollBars == ssVertical || fScrollBars == ssBoth) params.Style |= WS_VSCROLL;
    if (fScrollBars == ssHorizontal || fScrollBars == ssBoth) params.Style |= WS_HSCROLL;
}

void TCustomSynEdit::CreateWnd() {
    TCustomControl::CreateWnd();
    // The bars of a new window know no range yet, and the window is also made anew when its border
    // or its bars change.
    UpdateScrollBars();
}

void TCustomSynEdit::Resize() {
    // a user's handler (OnResize, or OnEnter below) may free the editor
    const TSurvival alive(this);
    TCustomControl::Resize();
    if (!alive) return;
    UpdateScrollBars();
    UpdateCaret();
}

bool TCustomSynEdit::WantsKey(Word Key) const {
    if (Key == VK_TAB) return fWantTabs;
    if (Key == VK_RETURN) return fWantReturns;
    return TCustomControl::WantsKey(Key);
}

void TCustomSynEdit::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_GETDLGCODE:
        m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS;
        if (fWantTabs) m.Result |= DLGC_WANTTAB;
        // Enter has no flag of its own among the dialog codes, so all keys are asked for;
        // otherwise the form's default button would get it.
        if (fWantReturns) m.Result |= DLGC_WANTALLKEYS;
        return;
    case WM_SETFOCUS: {
        const TSurvival alive(this);
        // The base runs first, as its focus handlers may free the editor. The caret is made on
        // each focus and destroyed on its loss, because the system has only one for all windows.
        TCustomControl::Dispatch(m);
        if (!alive) return;
        if (HandleAllocated() && !fOptions.Contains(eoNoCaret)) {
            RecreateCaret();
            UpdateCaret();
        }
        Invalidate();
        return;
    }
    case WM_KILLFOCUS: {
        // Given up before the handlers run, while the window certainly still has its handle.
        if (HandleAllocated() && CaretWindow() == Handle()) DestroyCaret();
        const TSurvival alive(this);
        TCustomControl::Dispatch(m);
        if (alive) Invalidate();
        return;
    }
    case WM_VSCROLL: {
        const Integer code = Integer(m.WParam & 0xFFFF);
        const Integer page = LinesInWindow();
        // the scroll's handlers may free the editor
        const TSurvival alive(this);
        switch (code) {
        case SB_LINEUP: ScrollBy(-1); break;
        case SB_LINEDOWN: ScrollBy(1); break;
        case SB_PAGEUP: ScrollBy(-page); break;
        case SB_PAGEDOWN: ScrollBy(page); break;
        case SB_THUMBPOSITION:
            // The thumb's position is in the upper half of WParam and counts from 0.
            SetTopLine(Integer((m.WParam >> 16) & 0xFFFF) + 1);
            if (alive) ShowScrollHint(false);
            break;
        case SB_THUMBTRACK:
            SetTopLine(Integer((m.WParam >> 16) & 0xFFFF) + 1);
            if (alive && fOptions.Contains(eoShowScrollHint)) ShowScrollHint(true);
            break;
        case SB_ENDSCROLL: ShowScrollHint(false); break;
        case SB_TOP: SetTopLine(1); break;
        case SB_BOTTOM: SetTopLine(RowCount()); break;
        default: break;
        }
        return;
    }
    case WM_HSCROLL: {
        const Integer code = Integer(m.WParam & 0xFFFF);
        const Integer page = CharsInWindow();
        switch (code) {
        case SB_LINELEFT: SetLeftChar(fLeftChar - 1); break;
        case SB_LINERIGHT: SetLeftChar(fLeftChar + 1); break;
        case SB_PAGELEFT: SetLeftChar(fLeftChar - page); break;
        case SB_PAGERIGHT: SetLeftChar(fLeftChar + page); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: SetLeftChar(Integer((m.WParam >> 16) & 0xFFFF) + 1); break;
        default: break;
        }
        return;
    }
    case WM_MOUSEWHEEL: {
        if (WheelTakenByHandlers(m)) return;
        const auto delta = static_cast<int16_t>((m.WParam >> 16) & 0xFFFF);
        // One notch up sends 120, so this scrolls -120 / 120 * 3 = -3 lines. The cast above keeps
        // the sign of a turn downwards.
        ScrollBy(-delta / 120 * 3);
        m.Result = 1;
        return;
    }
    case WM_LBUTTONDBLCLK: {
        const TBufferCoord p = PixelsToRowColumn(LoX(m.LParam), HiY(m.LParam));
        // the selection's handlers may free the editor
        const TSurvival alive(this);
        if (LoX(m.LParam) >= GutterWidth() && !GetWordAtRowCol(p).empty()) {
            const TBufferCoord b = WordStartEx(p), e = WordEndEx(p);
            // The caret goes to the word's end and the block's fixed end to its start, so a
            // following Shift click extends from there.
            SetCaretAndSelection(e, b, e);
        }
        if (alive) OnDblClick(this);
        return;
    }
    case WM_SETCURSOR:
        UpdateMouseCursor(m);
        return;
    case WM_DROPFILES:
        DropFiles(m);
        return;
    case CM_CTL3DCHANGED: {
        // the frame is the window's style: flat or sunken; the children told first may free the editor
        const TSurvival self(this);
        TCustomControl::Dispatch(m);
        if (self) RecreateWnd();
        return;
    }
    case CM_FONTCHANGED:
        TCustomControl::Dispatch(m);
        Invalidate();
        UpdateScrollBars();
        // The caret's size comes from the font, so it is made again in the new one before it is
        // placed.
        if (Focused() && HandleAllocated() && CaretWindow() == Handle()) RecreateCaret();
        UpdateCaret();
        return;
    default: break;
    }
    TCustomControl::Dispatch(m);
}

void TCustomSynEdit::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    const TSurvival alive(this);
    TCustomControl::MouseDown(Button, Shift, X, Y);
    if (!alive) return;
    if (Button == mbRight && fOptions.Contains(eoRightMouseMovesCursor) && X >= GutterWidth()) {
        // a click in the selection keeps it for the menu
        const TBufferCoord p = PixelsToRowColumn(X, Y);
        // The selection includes its begin and not its end, so a click right at its end already
        // moves the caret.
        if (!(SelAvail() && !(p < BlockBegin()) && p < BlockEnd())) {
            fGoalColumn = -1;
            MoveCaretTo(p, false);
        }
        return;
    }
    if (Button != mbLeft) return;
    // Taking the focus runs the enter handlers, and the position is worked out after them in case
    // they scrolled.
    if (CanFocus() && !Focused()) SetFocus();
    if (!alive) return;
    const TBufferCoord p = PixelsToRowColumn(X, Y);
    if (X < GutterWidth()) {
        OnGutterClick(this, Button, X, Y, p.Line);
        return;
    }
    if (fOptions.Contains(eoDragDropEditing) && (Shift & (sShift | sAlt)) == 0 && SelAvail() &&
        fActiveSelectionMode == smNormal && !(p < BlockBegin()) && p < BlockEnd() && !Dragging()) {
        // a press in the selection may begin dragging it; let go at once it is a click there
        fTextDrag = true;
        // DoEndDrag compares the place where the button is let go with this one to tell a click
        // from a drag.
        fTextDragFrom = p;
        BeginDrag(false);
        return;
    }
    fGoalColumn = -1;
    // A Shift click extends the present selection and keeps its mode. Without Shift the mode
    // starts over, as a column with Alt if the option allows it.
    if ((Shift & sShift) == 0)
        SetActiveSelectionMode((Shift & sAlt) && fOptions.Contains(eoAltSetsColumnMode) ? smColumn : fSelectionMode);
    if (!alive) return;
    MoveCaretTo(p, (Shift & sShift) != 0);
    // Set last, after the handlers, so that moves which arrive while they run do not select yet.
    if (alive) fMouseSelecting = true;
}

void TCustomSynEdit::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    const TSurvival alive(this);
    TCustomControl::MouseMove(Shift, X, Y);
    if (alive && fMouseSelecting && (Shift & (1u << ssLeft))) MoveCaretTo(PixelsToRowColumn(X, Y), true);
}

void TCustomSynEdit::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    const TSurvival alive(this);
    TCustomControl::MouseUp(Button, Shift, X, Y);
    if (alive) fMouseSelecting = false;
}

// ---- dragging text
void TCustomSynEdit::DragOver(TObject* Source, Integer X, Integer Y, TDragState State, bool& Accept) {
    // the drag's handlers may free the editor
    const TSurvival alive(this);
    TCustomControl::DragOver(Source, X, Y, State, Accept);
    if (!alive) return;
    auto* src = dynamic_cast<TCustomSynEdit*>(Source);
    // Drags of other things, or from editors that drag no text, keep the answer the base gave.
    if (!src || !src->fTextDrag) return;
    Accept = fOptions.Contains(eoDragDropEditing) && !ReadOnly();
    // Leaving is excluded, as the caret would otherwise be put at a place outside the text the
    // drop can go to.
    if (Accept && State != dsDragLeave && HandleAllocated() && CaretWindow() == Handle()) {
        // the caret shows where the text would go
        const TPoint p = RowColumnToPixels(PixelsToRowColumn(X, Y));
        SetCaretPos(p.X, p.Y + CaretOffsetY());
    }
}

void TCustomSynEdit::DragDrop(TObject* Source, Integer X, Integer Y) {
    auto* src = dynamic_cast<TCustomSynEdit*>(Source);
    // the drop's handlers may free the editor
    const TSurvival alive(this);
    if (src && src->fTextDrag) DropText(src, PixelsToRowColumn(X, Y));
    if (alive) TCustomControl::DragDrop(Source, X, Y);
}

void TCustomSynEdit::DropText(TCustomSynEdit* ASource, TBufferCoord APos) {
    if (ReadOnly() || !ASource->SelAvail()) return;
    // Read before anything is removed, since a move deletes the source text first. A read-only
    // source can only be copied from, which the next line sees to.
    const String text = ASource->SelText();
    const bool copy = (KeyboardShiftState() & sCtrl) != 0 || ASource->ReadOnly();
    const TBufferCoord b = ASource->BlockBegin(), e = ASource->BlockEnd();
    APos = ClampToText(APos);
    // the source's handlers and the editor's own may free the editor
    const TSurvival alive(this);
    bool dropped = false;
    InUpdate(this, [&] {
        if (ASource == this && !copy) {
            // into itself: nothing when it lands in the text it moves
            if (!(APos < b) && !(e < APos)) return;
            ReplaceRange(b, e, String());
            if (!alive) return;
            // the drop point after the text went
            if (e < APos || e == APos) {
                // The text before the drop point has gone, so the point moves back. For a block
                // from column 3 to 6 a drop at column 10 of the same line becomes 3 + (10 - 6) =
                // 7; on a later line only the line number falls, by the breaks removed.
                if (APos.Line == e.Line) APos = BufferCoord(b.Char + (APos.Char - e.Char), b.Line);
                else APos.Line -= e.Line - b.Line;
            }
        } else if (!copy) {
            // The removal is an edit of the source editor with its own undo step, so undoing here
            // does not bring the text back there.
            ASource->SetSelText(String());
            if (!alive) return;
        }
        const TBufferCoord at = ClampToText(APos);
        const TBufferCoord after = ReplaceRange(at, at, text);
        // The dropped text ends up selected, with the caret after it.
        fBlockBegin = at;
        fCaret = fBlockEnd = after;
        dropped = true;
    });
    if (!alive || !dropped) return;
    if (CanFocus() && !Focused()) SetFocus();
    if (alive) CaretMoved();
}

void TCustomSynEdit::DoEndDrag(TObject* Target, Integer X, Integer Y) {
    const bool wasText = fTextDrag;
    // Cleared before the base tells its handlers, so a drag they start is not mixed up with this
    // one; the old value is kept for the test below.
    fTextDrag = false;
    // the end's handler may free the editor
    const TSurvival alive(this);
    TCustomControl::DoEndDrag(Target, X, Y);
    // With a target the text was dropped somewhere, and the caret is already where it belongs.
    if (!alive || !wasText || Target) return;
    // let go where it was pressed: a click in the selection puts the caret there
    TPoint at;
    GetCursorPos(at);
    at = ScreenToClient(at);
    if (ClientRect().Contains(at) && PixelsToRowColumn(at.X, at.Y) == fTextDragFrom) SetCaretXY(fTextDragFrom);
    else UpdateCaret();
}

// ---- keys and commands
void TCustomSynEdit::KeyDown(Word& Key, TShiftState Shift) {
    const TSurvival alive(this);
    TCustomControl::KeyDown(Key, Shift);
    if (!alive || Key == 0) return;
    // a plugin's key work (a completion chosen with Enter) runs handlers that may free the editor
    ForEachPlugin(fPlugins, [&](TSynEditPlugin* p) {
        p->EditorKeyDown(Key, Shift);
        // Key is tested after each plugin: the first one to zero it has used it up, and the ones
        // after it are not asked.
        return alive && Key != 0;
    });
    if (!alive || Key == 0) return;
    TSynEditorCommand cmd = ecNone;
    if (fChordKey != 0) {
        // the second key of a chord (a shift key alone does not end the wait): its command, or nothing
        if (Key == VK_SHIFT || Key == VK_CONTROL || Key == VK_MENU) return;
        // Both keys together have to match an entry. The wait ends either way and the key is used
        // up, so a wrong second key neither types nor runs its own command.
        cmd = fKeystrokes->FindKeyCode2(fChordKey, fChordShift, Key, Shift);
        fChordKey = 0;
        Key = 0;
        if (cmd == ecNone) return;
    } else if (fKeystrokes->StartsChord(Key, Shift) && fKeystrokes->FindKeyCode(Key, Shift) == ecNone) {
        fChordKey = Key;
        fChordShift = Shift;
        Key = 0;
        return;
    } else cmd = fKeystrokes->FindKeyCode(Key, Shift);
    if (cmd == ecNone) return;
    // Key is left as it is, so that Tab can go on to the next control and Enter to the form's
    // default button.
    if ((cmd == ecTab || cmd == ecShiftTab) && !fWantTabs) return;
    if (cmd == ecLineBreak && !fWantReturns) return;
    // Written before the command runs: its handlers may free the editor, and nothing may be done
    // after it.
    Key = 0;
    CommandProcessor(cmd, 0, nullptr);
}

void TCustomSynEdit::KeyPress(Char& Key) {
    const TSurvival alive(this);
    TCustomControl::KeyPress(Key);
    if (!alive || Key == 0) return;
    // a plugin's key work (a completion chosen) runs handlers that may free the editor
    ForEachPlugin(fPlugins, [&](TSynEditPlugin* p) {
        p->EditorKeyPress(Key);
        return alive && Key != 0;
    });
    if (!alive || Key == 0) return;
    // Backspace, Enter and Tab came as commands with their keys; Esc goes on as a character command.
    if (Key == u'\b' || Key == u'\r' || Key == u'\n' || Key == u'\t') return;
    CommandProcessor(ecChar, Key, nullptr);
}

void TCustomSynEdit::CommandProcessor(TSynEditorCommand Command, Char AChar, void* Data) {
    // every handler on the way (the command's own: bookmarks, context help) may free the editor
    const TSurvival alive(this);
    if (Command < ecUserFirst) OnProcessCommand(this, Command, AChar, Data);
    else OnProcessUserCommand(this, Command, AChar, Data);
    // The test comes after the handlers, so ecNone runs neither the command nor the notices that
    // follow it.
    if (!alive || Command == ecNone) return;
    ExecuteCommand(Command, AChar, Data);
    if (!alive) return;
    OnCommandProcessed(this, Command, AChar, Data);
    if (!alive) return;
    // Plugins hear of the command last, when text and caret have their final state; the completion
    // list filters by what it reads then.
    ForEachPlugin(fPlugins, [&](TSynEditPlugin* p) {
        p->EditorCommandProcessed(Command, AChar);
        return bool(alive);
    });
}

void TCustomSynEdit::InsertText(const String& AText) {
    // Asked here because SetSelText itself does not look at it.
    if (fReadOnly) return;
    SetSelText(AText);
}

void TCustomSynEdit::DeleteWordAt(bool ABackwards) {
    const String s = LineText();
    const Integer i = fCaret.Char - 1;
    TBufferCoord from = fCaret, to = fCaret;
    if (ABackwards) {
        // At a line's start, or past its end, there is no word beside the caret in this line's
        // text, so PrevWordPos chooses the place.
        if (i == 0 || i > Integer(s.size())) {
            from = PrevWordPos(fCaret);
        } else {
            Integer j = i;
            while (j > 0 && (s[size_t(j - 1)] == u' ' || s[size_t(j - 1)] == u'\t')) --j;
            // Blanks go together with the word before them: at the end of "foo  " both go. Before
            // any other character only the blanks go, and without blanks just that one character,
            // as the "+" in "x+".
            if (j > 0 && IsIdentChar(s[size_t(j - 1)]))
                while (j > 0 && IsIdentChar(s[size_t(j - 1)])) --j;
            else if (j == i) --j;
            from = BufferCoord(j + 1, fCaret.Line);
        }
    } else {
        if (i >= Integer(s.size())) {
            if (fCaret.Line >= fLines->Count()) return;
            // At the line's end the break goes, so the next line is joined; on the last line
            // nothing is left to delete.
            to = BufferCoord(1, fCaret.Line + 1);
        } else {
            Integer j = i;
            // The word under the caret, or the blanks up to the next one, or one other character.
            if (IsIdentChar(s[size_t(j)]))
                while (j < Integer(s.size()) && IsIdentChar(s[size_t(j)])) ++j;
            else if (s[size_t(j)] == u' ' || s[size_t(j)] == u'\t')
                while (j < Integer(s.size()) && (s[size_t(j)] == u' ' || s[size_t(j)] == u'\t')) ++j;
            else ++j;
            to = BufferCoord(j + 1, fCaret.Line);
        }
    }
    if (from == to) return;
    ReplaceRangeToCaret(from, to, String());
}

void TCustomSynEdit::ExecuteCommand(TSynEditorCommand Command, Char AChar, void* Data) {
    // The commands that change text lie between 501 and 1000. ecCopy lies there too but changes
    // nothing, so it works in a read-only editor.
    const bool editing = Command >= 501 && Command <= 1000 && Command != ecCopy;
    if (editing && fReadOnly) return;
    const TSurvival alive(this);
    BeginUpdate();
    try {
        const bool sel = Command >= ecSelection && Command < ecSelection + 100;
        // Each selecting move is the plain one plus ecSelection, so one case serves both and sel
        // tells MoveCaretTo whether to extend.
        const TSynEditorCommand base = sel ? TSynEditorCommand(Command - ecSelection) : Command;
        const String s = LineText();
        const Integer len = Integer(s.size());
        auto vertical = [&](Integer delta) {
            // By display rows, keeping the column within the row.
            const Integer row = RowOf(fCaret);
            const TSynRow here = RowAt(row);
            // The column is remembered at the first step of a row of vertical moves and counted
            // from the row's start. Going through a short line, the caret comes back to its old
            // column in the next long one.
            if (fGoalColumn < 0)
                fGoalColumn = CharToColumn(fCaret.Line, fCaret.Char) - (fWordWrap ? CharToColumn(here.Line, here.First) : 1) + 1;
            const Integer goal = fGoalColumn;
            const TSynRow r = RowAt(std::clamp(row + delta, 1, RowCount()));
            Integer ch = ColumnToChar(r.Line, (fWordWrap ? CharToColumn(r.Line, r.First) : 1) + goal - 1);
            // Last is where the next row begins, so on a broken row the caret stops one before it;
            // otherwise it would jump down a row.
            if (fWordWrap && r.Last <= Integer(Line(r.Line).size())) ch = std::min(ch, std::max(r.First, r.Last - 1));
            MoveCaretTo(BufferCoord(ch, r.Line), sel);
            // Handlers of the caret move may have cleared the goal, so it is put back.
            if (alive) fGoalColumn = goal;
        };
        if (base != ecUp && base != ecDown && base != ecPageUp && base != ecPageDown) fGoalColumn = -1;
        switch (base) {
        case ecLeft:
            if (fCaret.Char > 1) MoveCaretTo(BufferCoord(fCaret.Char - 1, fCaret.Line), sel);
            else if (fCaret.Line > 1)
                MoveCaretTo(BufferCoord(Integer(Line(fCaret.Line - 1).size()) + 1, fCaret.Line - 1), sel);
            break;
        case ecRight:
            // With eoScrollPastEol the caret runs on past the line's end and does not go to the
            // next line.
            if (fOptions.Contains(eoScrollPastEol) || fCaret.Char <= len)
                MoveCaretTo(BufferCoord(fCaret.Char + 1, fCaret.Line), sel);
            else if (fCaret.Line < fLines->Count()) MoveCaretTo(BufferCoord(1, fCaret.Line + 1), sel);
            break;
        case ecUp: vertical(-1); break;
        case ecDown: vertical(1); break;
        case ecPageUp:
            // View and caret move by the same number of rows, so the caret keeps its height in the
            // window. At the text's ends only the caret may be left to move.
            SetTopLine(fTopLine - PageLines());
            if (alive) vertical(-PageLines());
            break;
        case ecPageDown:
            SetTopLine(fTopLine + PageLines());
            if (alive) vertical(PageLines());
            break;
        case ecWordLeft: MoveCaretTo(PrevWordPos(fCaret), sel); break;
        case ecWordRight: MoveCaretTo(NextWordPos(fCaret), sel); break;
        case ecLineStart: {
            // enhanced: the first non-blank, and from there the line's start
            Integer to = 1;
            if (fOptions.Contains(eoEnhanceHomeKey)) {
                const Integer first = Integer(LeadingBlanks(s)) + 1;
                // In "    foo" the first press goes to column 5 and one made there to column 1.
                if (fCaret.Char != first) to = first;
            }
            MoveCaretTo(BufferCoord(to, fCaret.Line), sel);
            break;
        }
        case ecLineEnd: {
            // enhanced: after the last non-blank, and from there the line's end
            Integer to = len + 1;
            if (fOptions.Contains(eoEnhanceEndKey)) {
                Integer last = len;
                while (last > 0 && IsBlank(s[size_t(last - 1)])) --last;
                if (fCaret.Char != last + 1) to = last + 1;
            }
            MoveCaretTo(BufferCoord(to, fCaret.Line), sel);
            break;
        }
        case ecEditorTop: MoveCaretTo(BufferCoord(1, 1), sel); break;
        case ecEditorBottom: {
            const Integer last = std::max(1, fLines->Count());
            MoveCaretTo(BufferCoord(Integer(Line(last).size()) + 1, last), sel);
            break;
        }
        case ecGotoXY:
            if (Data) MoveCaretTo(*static_cast<const TBufferCoord*>(Data), sel);
            break;
        // The number has lost ecSelection like the others, hence the subtraction.
        case ecSelectAll - ecSelection: SelectAll(); break;
        case ecScrollUp: ScrollBy(-1); break;
        case ecScrollDown: ScrollBy(1); break;
        case ecInsertMode: SetInsertMode(true); break;
        case ecOverwriteMode: SetInsertMode(false); break;
        case ecToggleMode: SetInsertMode(!fInsertMode); break;
        case ecDeleteLastChar:
            // A column block with no width still counts as a selection, and its text consists of
            // line breaks only. Deleting that would do nothing, so the block is dropped first.
            if (SelAvail() && fActiveSelectionMode == smColumn && SelText().find_first_not_of(u"\r\n") == String::npos)
                fBlockBegin = fBlockEnd = fCaret; // an empty column: the key works at the caret
            if (SelAvail()) SetSelText(String());
            else if (fOptions.Contains(eoSmartTabDelete) && fCaret.Char > 1 && fCaret.Char <= len + 1 &&
                     Integer(LeadingBlanks(s)) >= fCaret.Char - 1) {
                // in the indent: back to the indent of the nearest line above that has less of it
                const Integer col = CharToColumn(fCaret.Line, fCaret.Char);
                Integer target = 1;
                for (Integer i = fCaret.Line - 1; i >= 1; --i) {
                    const String above = Line(i);
                    if (LeadingBlanks(above) == above.size()) continue;
                    const Integer c = CharToColumn(i, Integer(LeadingBlanks(above)) + 1);
                    if (c < col) {
                        target = c;
                        break;
                    }
                }
                const TBufferCoord from = BufferCoord(ColumnToChar(fCaret.Line, target), fCaret.Line);
                ReplaceRangeToCaret(from, fCaret, String());
            } else if (fCaret.Char > len + 1) MoveCaretTo(BufferCoord(fCaret.Char - 1, fCaret.Line), false);
            else if (fCaret.Char > 1) {
                ReplaceRangeToCaret(BufferCoord(fCaret.Char - 1, fCaret.Line), fCaret, String());
            } else if (fCaret.Line > 1) {
                // At the line's start the break before it goes: the range runs from the end of the
                // line above to the caret.
                ReplaceRangeToCaret(BufferCoord(Integer(Line(fCaret.Line - 1).size()) + 1, fCaret.Line - 1), fCaret,
                                    String());
            }
            break;
        case ecDeleteChar:
            if (SelAvail() && fActiveSelectionMode == smColumn && SelText().find_first_not_of(u"\r\n") == String::npos)
                fBlockBegin = fBlockEnd = fCaret;
            if (SelAvail()) SetSelText(String());
            else if (fCaret.Char <= len) ReplaceRange(fCaret, BufferCoord(fCaret.Char + 1, fCaret.Line), String());
            else if (fCaret.Line < fLines->Count()) {
                // Joins the next line; a caret past the end pads with blanks first.
                ReplaceRangeToCaret(fCaret, BufferCoord(1, fCaret.Line + 1), String());
            }
            break;
        case ecDeleteWord:
            if (SelAvail()) SetSelText(String());
            else DeleteWordAt(false);
            break;
        case ecDeleteLastWord:
            if (SelAvail()) SetSelText(String());
            else DeleteWordAt(true);
            break;
        case ecDeleteBOL:
            if (fCaret.Char > 1)
                ReplaceRangeToCaret(BufferCoord(1, fCaret.Line), BufferCoord(std::min(fCaret.Char, len + 1), fCaret.Line),
                                    String());
            break;
        case ecDeleteEOL:
            if (fCaret.Char <= len) ReplaceRange(fCaret, BufferCoord(len + 1, fCaret.Line), String());
            break;
        case ecDeleteLine:
            if (fLines->Count() == 0) break;
            // A line goes with its own break. The last line has none, so the one before it goes
            // instead, and a single line is just emptied.
            if (fCaret.Line < fLines->Count())
                ReplaceRange(BufferCoord(1, fCaret.Line), BufferCoord(1, fCaret.Line + 1), String());
            else if (fCaret.Line > 1)
                ReplaceRange(BufferCoord(Integer(Line(fCaret.Line - 1).size()) + 1, fCaret.Line - 1),
                             BufferCoord(len + 1, fCaret.Line), String());
            else ReplaceRange(BufferCoord(1, 1), BufferCoord(len + 1, 1), String());
            if (!alive) break;
            // Clamped because the last line may be the one that went.
            fCaret = fBlockBegin = fBlockEnd = ClampToText(BufferCoord(1, fCaret.Line));
            break;
        case ecClearAll:
            if (fLines->Count() > 0) {
                const Integer last = fLines->Count();
                // An edit that can be undone, unlike Clear(), which empties the list and the undo
                // steps with it.
                ReplaceRange(BufferCoord(1, 1), BufferCoord(Integer(Line(last).size()) + 1, last), String());
            }
            if (!alive) break;
            fCaret = fBlockBegin = fBlockEnd = BufferCoord(1, 1);
            break;
        case ecLineBreak:
        case ecInsertLine: {
            // A line or column block is removed first in its own way; what is left for the break
            // below is an empty selection.
            if (SelAvail() && fActiveSelectionMode != smNormal && !ReplaceBlock(String(), false)) break;
            String indent;
            if (fOptions.Contains(eoAutoIndent) && Command == ecLineBreak) {
                // Takes the line's own blanks and tabs, so the new line lines up exactly, but no
                // more than stand before the caret: in column 3 of a line with 8 blanks it is 2.
                size_t k = 0;
                while (k < s.size() && (s[k] == u' ' || s[k] == u'\t') && Integer(k) < fCaret.Char - 1) ++k;
                indent = s.substr(0, k);
            }
            const TBufferCoord caret = fCaret;
            const TBufferCoord from = SelAvail() ? BlockBegin() : fCaret;
            const TBufferCoord to = SelAvail() ? BlockEnd() : fCaret;
            // A break past the line's end does not carry the blanks before it.
            const TBufferCoord at = from.Char > Integer(Line(from.Line).size()) + 1 && from == to
                                        ? BufferCoord(Integer(Line(from.Line).size()) + 1, from.Line)
                                        : from;
            TBufferCoord after = ReplaceRange(at, to, u"\r\n" + indent);
            if (!alive) break;
            if (fOptions.Contains(eoTrimTrailingSpaces)) {
                // the line left behind keeps no blanks at its end
                const String left = Line(at.Line);
                size_t keep = left.size();
                while (keep > 0 && IsBlank(left[keep - 1])) --keep;
                if (keep < left.size())
                    ReplaceRange(BufferCoord(Integer(keep) + 1, at.Line), BufferCoord(Integer(left.size()) + 1, at.Line),
                                 String());
            }
            // ecLineBreak goes down to the new line behind its indent; ecInsertLine leaves the
            // caret where it was, with the break after it.
            fCaret = fBlockBegin = fBlockEnd = Command == ecLineBreak ? after : ClampToText(caret);
            break;
        }
        case ecChar:
            if (AChar < 32 && AChar != u'\t') break;
            // Ctrl+Backspace sends this character as well; its command has already run with the
            // key.
            if (AChar == 127) break;
            if (SelAvail()) {
                // Grouped for undo only in the normal mode, where the typing goes on behind the
                // replaced text on the same line.
                ReplaceBlock(String(1, AChar), fActiveSelectionMode == smNormal);
            } else {
                // Overwriting takes the character under the caret; at the line's end there is
                // none, so the character is added even then.
                const TBufferCoord to =
                    !fInsertMode && fCaret.Char <= len ? BufferCoord(fCaret.Char + 1, fCaret.Line) : fCaret;
                ReplaceRangeToCaret(fCaret, to, String(1, AChar), true);
            }
            break;
        case ecImeStr:
        case ecString:
            // Data points to a String that has to live until the command returns; without one
            // nothing happens.
            if (Data) SetSelText(*static_cast<const String*>(Data));
            break;
        case ecTab: {
            if (fOptions.Contains(eoTabIndent) && SelAvail() && BlockBegin().Line != BlockEnd().Line) {
                IndentSelection(true);
                break;
            }
            if (fOptions.Contains(eoSmartTabs) && !SelAvail()) {
                // to the start of the next word of the nearest non-empty line above
                const Integer col = CharToColumn(fCaret.Line, fCaret.Char);
                Integer target = 0;
                for (Integer i = fCaret.Line - 1; i >= 1 && target == 0; --i) {
                    const String above = Line(i);
                    if (LeadingBlanks(above) == above.size()) continue;
                    for (Integer k = 0; k < Integer(above.size()); ++k) {
                        const Integer c = CharToColumn(i, k + 1);
                        // A word starts where a non-blank follows a blank. Under "foo  bar" with
                        // the caret in column 2 the target is column 6, so 4 blanks are put in.
                        if (c > col && !IsBlank(above[size_t(k)]) && (k == 0 || IsBlank(above[size_t(k - 1)]))) {
                            target = c;
                            break;
                        }
                    }
                    // Only the nearest line that is not blank is asked. When it has no word
                    // further right the plain tab below is used.
                    break;
                }
                if (target > col) {
                    SetSelText(String(size_t(target - col), u' '));
                    break;
                }
            }
            if (fOptions.Contains(eoTabsToSpaces)) {
                // Fills up to the next tab stop: after 5 columns with a width of 8 that is 3
                // blanks, and right on a stop it is all 8.
                const Integer col = CharToColumn(fCaret.Line, fCaret.Char) - 1;
                SetSelText(String(size_t(fTabWidth - col % fTabWidth), u' '));
            } else SetSelText(u"\t");
            break;
        }
        case ecShiftTab:
            if (fOptions.Contains(eoTabIndent) && SelAvail()) IndentSelection(false);
            else if (fCaret.Char > 1) MoveCaretTo(BufferCoord(fCaret.Char - 1, fCaret.Line), false);
            break;
        // Called directly instead of through Undo(), as the command's own update is already open.
        case ecUndo: ApplyUndo(fUndoList, fRedoList); break;
        case ecRedo: ApplyUndo(fRedoList, fUndoList); break;
        case ecCut:
            if (SelAvail()) {
                // The text is on the clipboard before it is deleted, so an error there leaves it
                // in the buffer.
                Clipboard()->SetAsText(SelText());
                SetSelText(String());
            }
            break;
        case ecCopy:
            if (SelAvail()) Clipboard()->SetAsText(SelText());
            break;
        case ecPaste: SetSelText(Clipboard()->AsText()); break;
        case ecContextHelp: OnContextHelp(this, WordAtCursor()); break;
        default:
            // EnableKeys turns off the bookmark commands only; the bookmark methods stay usable
            // from code.
            if (!fBookMarkOptions->EnableKeys()) break;
            if (Command >= ecGotoMarker0 && Command <= ecGotoMarker9) GotoBookMark(Command - ecGotoMarker0);
            else if (Command >= ecSetMarker0 && Command <= ecSetMarker9) DoSetMarker(Command - ecSetMarker0);
            break;
        }
    } catch (...) {
        if (alive) EndUpdate();
        throw;
    }
    if (!alive) return;
    // The held-back change is told before the caret's status, so OnChange handlers run first.
    // CaretMoved follows each command, also one that moved nothing.
    EndUpdate();
    if (alive) CaretMoved();
}

void TCustomSynEdit::CutToClipboard() { CommandProcessor(ecCut, 0, nullptr); }
void TCustomSynEdit::CopyToClipboard() { CommandProcessor(ecCopy, 0, nullptr); }
void TCustomSynEdit::PasteFromClipboard() { CommandProcessor(ecPaste, 0, nullptr); }

// Returns how many hits were found, or with replacing how many were replaced; skipped and
// cancelled ones are taken off again. A plain find stops at its first hit and selects it.
Integer TCustomSynEdit::SearchReplace(const String& ASearch, const String& AReplace, TSynSearchOptions AOptions) {
    if (ASearch.empty()) return 0;
    TSynEditSearch* engine = fSearchEngine ? fSearchEngine : fDefaultSearch.get();
    engine->SetPattern(ASearch);
    engine->SetOptions(AOptions);
    const bool backwards = AOptions.Contains(ssoBackwards);
    const bool replace = AOptions.Contains(ssoReplace) || AOptions.Contains(ssoReplaceAll);
    const bool all = AOptions.Contains(ssoReplaceAll);
    TBufferCoord scopeBegin = BufferCoord(1, 1);
    const Integer lastLine = std::max(1, fLines->Count());
    TBufferCoord scopeEnd = BufferCoord(Integer(Line(lastLine).size()) + 1, lastLine);
    if (AOptions.Contains(ssoSelectedOnly) && SelAvail()) {
        scopeBegin = BlockBegin();
        scopeEnd = BlockEnd();
    }
    TBufferCoord from = scopeBegin, to = scopeEnd;
    if (!AOptions.Contains(ssoEntireScope) && !AOptions.Contains(ssoSelectedOnly)) {
        // Starts at the far side of the selection, so that the hit selected by the last call is
        // not found again.
        if (backwards) to = SelAvail() ? BlockBegin() : fCaret;
        else from = SelAvail() ? BlockEnd() : fCaret;
    }
    Integer found = 0;
    bool replaceAll = all;
    // what follows the update: nothing after a find or a cancel, the caret shown after one replace, and also a
    // repaint after a run to the end
    enum { cNothing, cShowCaret, cRepaint } then = cRepaint;
    // the answer to the prompt and the change's handlers may free the editor
    const TSurvival alive(this);
    InUpdate(this, [&] {
        Integer line = backwards ? to.Line : from.Line;
        while (line >= from.Line && line <= to.Line) {
            // The line's hits are collected before any is worked on, as replacing changes the line
            // and a handler may use the same engine.
            std::vector<Integer> hits;
            {
                const String s = Line(line);
                const Integer n = engine->FindAll(s);
                for (Integer k = 0; k < n; ++k) {
                    const Integer p = engine->Results(k);
                    const Integer e = p + engine->Lengths(k);
                    if (line == from.Line && p < from.Char) continue;
                    // A hit has to lie in the range with its whole length; one that reaches over
                    // its end is left out.
                    if (line == to.Line && e > to.Char) continue;
                    hits.push_back(p);
                }
            }
            // Backwards the hits are taken from the right. A replacement does not move those left
            // of it, so no shift is needed.
            if (backwards) std::reverse(hits.begin(), hits.end());
            Integer shift = 0;
            for (Integer p : hits) {
                const Integer start = p + shift;
                const TBufferCoord b = BufferCoord(start, line), e = BufferCoord(start + Integer(ASearch.size()), line);
                ++found;
                if (!replace) {
                    // The caret goes to the end in the search direction, so the next search goes
                    // on behind the hit.
                    SetCaretAndSelection(backwards ? b : e, b, e);
                    then = cNothing;
                    return;
                }
                // Preset with what happens when no handler answers: replace this one, or all of
                // them.
                Integer action = replaceAll ? raReplaceAll : raReplace;
                OnReplaceText(this, ASearch, AReplace, line, start, action);
                if (!alive || action == raCancel) {
                    --found;
                    then = cNothing;
                    return;
                }
                if (action == raSkip) {
                    --found;
                    continue;
                }
                if (action == raReplaceAll) replaceAll = true;
                const TBufferCoord after = ReplaceRange(b, e, engine->Replace(ASearch, AReplace));
                if (!alive) return;
                // The hits were found in the old line. Replacing "ab" by "xyz" in "ab ab" moves
                // the second hit from 4 to 5.
                if (!backwards) shift += Integer(AReplace.size()) - Integer(ASearch.size());
                // The range's end is on this line too, so it moves with the text before it.
                if (line == to.Line && !backwards) to.Char += Integer(AReplace.size()) - Integer(ASearch.size());
                fCaret = fBlockBegin = fBlockEnd = backwards ? b : after;
                if (!replaceAll) {
                    then = cShowCaret;
                    return;
                }
            }
            line += backwards ? -1 : 1;
        }
    });
    if (!alive || then == cNothing) return found;
    // Runs after the update has ended, so a replace of all hits scrolls once, to its last place.
    EnsureCursorPosVisible();
    if (alive && then == cRepaint) Invalidate();
    return found;
}

// ---- painting
void TCustomSynEdit::DoOnPaintTransient(TTransientType AType) {
    // The canvas is set only while Paint runs its last part; called at another time this does
    // nothing.
    if (fPaintCanvas) OnPaintTransient(this, fPaintCanvas, AType);
}

void TCustomSynEdit::PaintLine(TCanvas* c, const TSynRow& ARow, Integer AY) {
    const Integer ALine = ARow.Line;
    const Integer origin = RowOriginColumn(ARow);
    const Integer rowFrom = ARow.First - 1, rowTo = ARow.Last - 1; // 0-based characters of the row
    const Integer cw = CharWidth(), lh = LineHeight();
    const Integer left = GutterWidth() + cTextOffset;
    const TRect client = ClientRect();
    const String s = Line(ALine);
    TColor back = Color();
    TColor fore = Font()->Color();
    // Each step overrules the one before: the control's colour, the active line's, then the one a
    // handler gives for the line.
    if (fActiveLineColor != clNone && ALine == fCaret.Line) back = fActiveLineColor;
    bool special = false;
    TColor sfg = clNone, sbg = clNone;
    const TSurvival alive(this);
    OnSpecialLineColors(this, ALine, special, sfg, sbg);
    if (!alive) return;
    // with eoSpecialLineDefaultFg a special line keeps the highlighter's text colours
    const bool specialFg = special && !fOptions.Contains(eoSpecialLineDefaultFg);
    if (special) {
        if (sbg != clNone) back = sbg;
        if (sfg != clNone && specialFg) fore = sfg;
    }
    // The row is filled before any text, so a run needs a background of its own only where its
    // colour differs.
    FillRectColor(c->Handle(), TRect(GutterWidth(), AY, client.Right, AY + lh), back);
    auto drawRun = [&](Integer AFrom, Integer ATo, TColor AFg, TColor ABg, TFontStyles AStyle) {
        // Characters [AFrom, ATo) of the line within the row, tabs as blanks, in their cells.
        AFrom = std::max(AFrom, rowFrom);
        ATo = std::min(ATo, rowTo);
        if (ATo <= AFrom) return;
        const Integer col = CharToColumn(ALine, AFrom + 1);
        const Integer colEnd = CharToColumn(ALine, ATo + 1);
        String text;
        for (Integer i = AFrom; i < ATo; ++i) {
            // The font would draw a tab as one odd character. It is filled with as many blanks as
            // it has columns, so the text after it stands in its cell.
            if (s[size_t(i)] == u'\t') text.append(size_t(CharToColumn(ALine, i + 2) - CharToColumn(ALine, i + 1)), u' ');
            else text += s[size_t(i)];
        }
        const Integer x = left + (col - origin) * cw;
        const Integer x2 = left + (colEnd - origin) * cw;
        // Runs outside the window are passed over, which saves most of the drawing in a long line.
        if (x2 < left || x > client.Right) return;
        if (ABg != clNone && ABg != back) FillRectColor(c->Handle(), TRect(x, AY, x2, AY + lh), ABg);
        c->Font()->SetStyle(AStyle);
        // clNone means that the token has no colour of its own and takes the line's.
        c->Font()->SetColor(AFg == clNone ? fore : AFg);
        c->Brush()->SetStyle(bsClear);
        c->TextOut(x, AY, text);
    };
    if (fHighlighter && !specialFg) {
        fHighlighter->SetRange(RangeAtLine(ALine - 1));
        fHighlighter->SetLine(s, ALine - 1);
        while (!fHighlighter->GetEol()) {
            const Integer start = fHighlighter->GetTokenPos();
            // Cut to the line's length, as drawRun reads the characters by index.
            const Integer end = std::min(Integer(s.size()), start + Integer(fHighlighter->GetToken().size()));
            TSynHighlighterAttributes* a = fHighlighter->GetTokenAttribute();
            drawRun(start, end, a ? a->Foreground : clNone, a ? a->Background : clNone, a ? a->Style : TFontStyles());
            fHighlighter->Next();
        }
    } else drawRun(0, Integer(s.size()), clNone, clNone, TFontStyles());
    // The selection over it.
    if (SelAvail() && (Focused() || !fHideSelection)) {
        const TBufferCoord b = BlockBegin(), e = BlockEnd();
        if (ALine >= b.Line && ALine <= e.Line) {
            // The span is the overlap of the selection with this row, in 0-based characters; on a
            // wrapped line each row works out its own part.
            Integer from = std::max(rowFrom, ALine == b.Line ? std::min(b.Char - 1, Integer(s.size())) : 0);
            Integer to = std::min(rowTo, ALine == e.Line ? std::min(e.Char - 1, Integer(s.size())) : Integer(s.size()));
            Integer x1 = left + (CharToColumn(ALine, from + 1) - origin) * cw;
            Integer x2 = left + (CharToColumn(ALine, std::max(from, to) + 1) - origin) * cw;
            if (fActiveSelectionMode == smLine) {
                // the whole line, to the window's edge
                from = rowFrom;
                to = std::min(rowTo, Integer(s.size()));
                x1 = left + (CharToColumn(ALine, from + 1) - origin) * cw;
                x2 = client.Right;
            } else if (fActiveSelectionMode == smColumn) {
                // the rectangle, past the line's end too
                Integer c1, c2;
                BlockColumns(c1, c2);
                ColumnSpan(ALine, c1, c2, from, to);
                from = std::max(from, rowFrom);
                to = std::min(to, rowTo);
                // The rectangle is drawn from the columns, not the characters, so its edges stay
                // straight over short lines and tabs.
                x1 = left + (c1 - origin) * cw;
                x2 = left + (c2 - origin) * cw;
            } else if (ALine < e.Line && rowTo >= Integer(s.size())) x2 += cw; // the line break
            if (x2 > x1)
                FillRectColor(c->Handle(), TRect(std::max(x1, left), AY, x2, AY + lh), fSelectedColor->Background());
            // Drawn a second time over the filled selection, in its own colour and without the
            // highlighter's styles.
            drawRun(from, to, fSelectedColor->Foreground(), clNone, TFontStyles());
        }
    }
    if (fOptions.Contains(eoShowSpecialChars)) {
        // blanks as dots, tabs as arrows, a line's end (but the last) as a pilcrow, in grey
        const Integer len = Integer(s.size());
        c->Pen()->SetColor(clGray);
        c->Pen()->SetWidth(1);
        for (Integer i = rowFrom; i < std::min(rowTo, len); ++i) {
            if (!IsBlank(s[size_t(i)])) continue;
            const Integer x = left + (CharToColumn(ALine, i + 1) - origin) * cw;
            const Integer mid = AY + lh / 2;
            if (s[size_t(i)] == u' ') FillRectColor(c->Handle(), TRect(x + cw / 2 - 1, mid - 1, x + cw / 2 + 1, mid + 1), clGray);
            else {
                const Integer x2 = left + (CharToColumn(ALine, i + 2) - origin) * cw - 2;
                c->MoveTo(x + 1, mid);
                c->LineTo(x2, mid);
                c->MoveTo(x2 - 3, mid - 3);
                c->LineTo(x2, mid);
                c->LineTo(x2 - 4, mid + 4);
            }
        }
        // Only on the line's last row, as a break made by the wrap is none in the text.
        if (rowTo >= len && ALine < fLines->Count()) {
            c->Font()->SetStyle(TFontStyles());
            c->Font()->SetColor(clGray);
            c->Brush()->SetStyle(bsClear);
            c->TextOut(left + (CharToColumn(ALine, len + 1) - origin) * cw, AY, u"\u00B6");
        }
    }
    // a row that the wrap broke ends in the glyph, after its text and inside the window
    if (fWordWrap && fWordWrapGlyph->Visible() && rowTo < Integer(s.size())) {
        const Integer gw = fWordWrapGlyph->Width(cw);
        // Right after the row's text, but pulled back so that the whole glyph stays in the window
        // when the text fills the row.
        const Integer x = std::min(left + (CharToColumn(ALine, rowTo + 1) - origin) * cw + 1, client.Right - gw - 1);
        fWordWrapGlyph->Draw(c, x, AY, lh, cw, fore);
    }
}

void TCustomSynEdit::Paint() {
    TCanvas* c = Canvas();
    const TRect client = ClientRect();
    const Integer lh = LineHeight(), cw = CharWidth();
    const Integer gw = GutterWidth();
    c->Font()->Assign(Font());
    FillRectColor(c->Handle(), TRect(gw, 0, client.Right, client.Bottom), Color());
    // Gutter.
    if (gw > 0) {
        FillRectColor(c->Handle(), TRect(0, 0, gw, client.Bottom), fGutter->Color());
        if (fGutter->ShowLineNumbers() || OnGutterGetText) {
            c->Font()->SetColor(Font()->Color());
            c->Brush()->SetStyle(bsClear);
            for (Integer row = fTopLine, y = 0; row <= RowCount() && y < client.Bottom; ++row, y += lh) {
                const TSynRow r = RowAt(row);
                const Integer line = r.Line;
                // A line beyond the count shows up only for the empty buffer, whose one row has no
                // line behind it and gets no number.
                if (r.First > 1 || line > fLines->Count()) continue; // a wrapped line is numbered once
                String text = fGutter->ShowLineNumbers() ? fGutter->FormatLineNumber(line) : String();
                const TSurvival alive(this);
                OnGutterGetText(this, line, text);
                // Nothing of the window or its canvas may be used when the handler freed the
                // editor, so the painting stops here.
                if (!alive) return;
                const Integer w = text.empty() ? 0 : c->TextWidth(text);
                c->TextOut(gw - fGutter->RightOffset() - 2 - w, y, text);
            }
        }
        const bool first = fBookMarkOptions->DrawBookmarksFirst();
        // A pass of its own after the numbers, so the marks lie over them. DrawBookmarksFirst
        // decides whether OnGutterPaint draws over the marks or under them.
        for (Integer row = fTopLine, y = 0; row <= RowCount() && y < client.Bottom; ++row, y += lh) {
            const TSynRow r = RowAt(row);
            if (r.First > 1 || r.Line > std::max(1, fLines->Count())) continue;
            if (first) PaintBookmarks(c, r.Line, y);
            if (OnGutterPaint) {
                c->Font()->Assign(Font());
                const TSurvival alive(this);
                OnGutterPaint(this, r.Line, 0, y);
                if (!alive) return;
            }
            if (!first) PaintBookmarks(c, r.Line, y);
        }
        // The bookmark tags and OnGutterPaint may have changed the font.
        c->Font()->Assign(Font());
    }
    // Lines.
    const Integer save = SaveDC(c->Handle());
    IntersectClipRect(c->Handle(), gw, 0, client.Right, client.Bottom);
    // a line's colours come from a handler, which may free the editor
    const TSurvival alive(this);
    for (Integer row = fTopLine, y = 0; y < client.Bottom && row <= RowCount(); ++row, y += lh) {
        PaintLine(c, RowAt(row), y);
        if (!alive) return;
    }
    if (fRightEdge > 0 && !fWordWrap) {
        // A right edge of 80 with fLeftChar 1 stands 80 characters right of the text's start, just
        // after column 80. The first test after it hides the line once it is scrolled under the
        // gutter.
        const Integer x = gw + cTextOffset + (fRightEdge - fLeftChar + 1) * cw;
        if (x > gw && x < client.Right) FillRectColor(c->Handle(), TRect(x, 0, x + 1, client.Bottom), fRightEdgeColor);
    }
    c->Font()->Assign(Font());
    fPaintCanvas = c;
    try {
        DoOnPaintTransient(ttBefore);
        if (alive) DoOnPaintTransient(ttAfter);
        if (alive) OnPaint(this, c);
    } catch (...) {
        if (alive) {
            // Must not stay set after an error, or a later call outside painting would draw on
            // this canvas.
            fPaintCanvas = nullptr;
            RestoreDC(c->Handle(), save);
        }
        throw;
    }
    if (!alive) return;
    fPaintCanvas = nullptr;
    RestoreDC(c->Handle(), save);
}

// ---- marks
void TCustomSynEdit::MoveMarks(Integer AFirst, Integer ACount, const std::vector<String>& ANew) {
    // Most of the comparing below can be saved when no bookmark is set.
    bool any = false;
    for (const auto& m : fBookMarks) any = any || m;
    // the empty buffer's one line becoming a real one moves nothing
    if (!any || fLines->Count() == 0) return;
    const Integer k = ACount, n = Integer(ANew.size());
    auto old = [&](Integer i) { return fLines->Strings(AFirst + i); };
    // Lines equal at the end of the change keep their marks (a break typed at a line's start moves the line
    // down), then lines equal at its start; the rest pair up in order, and old lines left over are gone.
    Integer same = 0;
    while (same < k && same < n && old(k - 1 - same) == ANew[size_t(n - 1 - same)]) ++same;
    // Stops before the lines already matched from the end, so that no line is counted on both
    // sides when the text repeats.
    Integer lead = 0;
    while (lead < k - same && lead < n - same && old(lead) == ANew[size_t(lead)]) ++lead;
    // A break typed before "foo" makes one old line into "" and "foo". The last lines match, so
    // same is 1 and the mark goes down with "foo". Joining "ab" and "cd" to "abcd" matches
    // nothing: the first line's mark stays and the second one's is dropped.
    for (auto& m : fBookMarks) {
        if (!m) continue;
        const Integer i = m->Line - 1 - AFirst;
        // A line before the change keeps its number; one behind it moves by the difference of the
        // counts.
        if (i < 0) continue;
        if (i >= k) m->Line += n - k;
        else if (i >= k - same) m->Line += n - k;
        else if (i >= lead && i - lead >= n - lead - same) fDroppedMarks.push_back(std::move(m));
    }
    Invalidate();
}

void TCustomSynEdit::LinesInsertedAt(Integer AIndex, Integer ACount) {
    for (auto& m : fBookMarks)
        if (m && m->Line - 1 >= AIndex) m->Line += ACount;
}

void TCustomSynEdit::LinesDeletedAt(Integer AIndex, Integer ACount) {
    for (auto& m : fBookMarks) {
        if (!m || m->Line - 1 < AIndex) continue;
        // ACount < 0: every line went
        if (ACount < 0 || m->Line - 1 < AIndex + ACount) fDroppedMarks.push_back(std::move(m));
        else m->Line -= ACount;
    }
}

bool TCustomSynEdit::FireDroppedMarks() {
    const TSurvival alive(this);
    while (!fDroppedMarks.empty()) {
        // Taken out of the list before the handler runs, so an edit made there does not meet it
        // again. The local pointer keeps the mark alive until the handler is back, even when the
        // editor is freed.
        std::unique_ptr<TSynEditMark> gone = std::move(fDroppedMarks.front());
        fDroppedMarks.erase(fDroppedMarks.begin());
        TSynEditMark* mark = gone.get();
        OnClearBookmark(this, mark);
        if (!alive) return false;
    }
    return true;
}

void TCustomSynEdit::SetBookMark(Integer ABookMark, Integer X, Integer Y) {
    if (ABookMark < 0 || ABookMark >= cSynBookmarkCount || Y < 1 || Y > std::max(1, fLines->Count())) return;
    auto mark = std::make_unique<TSynEditMark>();
    mark->Line = Y;
    mark->Char = std::max(1, X);
    mark->BookmarkNumber = ABookMark;
    mark->ImageIndex = ABookMark;
    // The handler gets a separate pointer, which it may set to null to refuse the mark.
    TSynEditMark* placed = mark.get();
    const TSurvival alive(this);
    OnPlaceBookmark(this, placed);
    if (!alive || !placed) return; // gone, or refused
    // a handler that hands another mark gives its place; the mark stays the editor's own
    if (placed != mark.get()) {
        mark->Line = placed->Line;
        mark->Char = placed->Char;
        mark->Visible = placed->Visible;
        mark->ImageIndex = placed->ImageIndex;
    }
    mark->BookmarkNumber = ABookMark;
    // Checked again, because the handler may have changed the place or the number of lines.
    mark->Line = std::clamp(mark->Line, 1, std::max(1, fLines->Count()));
    mark->Char = std::max(1, mark->Char);
    // An old mark of the same number is cleared with its own notice first. The new one is still
    // held here, so nothing is lost while that handler runs.
    if (fBookMarks[ABookMark] && !ClearBookMark(ABookMark)) return;
    fBookMarks[ABookMark] = std::move(mark);
    // ClearBookMark compares this count to see whether a mark was set again behind its back.
    ++fBookMarkSets[ABookMark];
    Invalidate();
}

// True also when there was nothing to clear; false only when the handler freed the editor.
bool TCustomSynEdit::ClearBookMark(Integer ABookMark) {
    if (ABookMark < 0 || ABookMark >= cSynBookmarkCount || !fBookMarks[ABookMark]) return true;
    TSynEditMark* mark = fBookMarks[ABookMark].get();
    const uint64_t set = fBookMarkSets[ABookMark];
    const TSurvival alive(this);
    OnClearBookmark(this, mark);
    if (!alive) return false;
    // (the handler may have cleared or set it again itself: a new mark may have the old one's address)
    if (fBookMarkSets[ABookMark] == set) fBookMarks[ABookMark].reset();
    Invalidate();
    return true;
}

bool TCustomSynEdit::GetBookMark(Integer ABookMark, Integer& X, Integer& Y) const {
    const TSynEditMark* m = BookMark(ABookMark);
    if (!m) return false;
    X = m->Char;
    Y = m->Line;
    return true;
}

TSynEditMark* TCustomSynEdit::BookMark(Integer ABookMark) const {
    return ABookMark >= 0 && ABookMark < cSynBookmarkCount ? fBookMarks[ABookMark].get() : nullptr;
}

bool TCustomSynEdit::IsBookmark(Integer ABookMark) const { return BookMark(ABookMark) != nullptr; }

void TCustomSynEdit::GotoBookMark(Integer ABookMark) {
    const TSynEditMark* m = BookMark(ABookMark);
    if (m) SetCaretXY(BufferCoord(m->Char, m->Line));
}

void TCustomSynEdit::DoSetMarker(Integer ABookMark) {
    // set on the caret's line; again on the line it marks clears it, on another line moves it there
    if (const TSynEditMark* m = BookMark(ABookMark)) {
        // Worked out before ClearBookMark, which frees the mark m points to.
        const bool move = m->Line != fCaret.Line;
        if (ClearBookMark(ABookMark) && move) SetBookMark(ABookMark, fCaret.Char, fCaret.Line);
    } else SetBookMark(ABookMark, fCaret.Char, fCaret.Line);
}

void TCustomSynEdit::PaintBookmarks(TCanvas* c, Integer ALine, Integer AY) {
    if (!fBookMarkOptions->GlyphsVisible()) return;
    // Several marks on one line stand side by side in the order of their numbers, Xoffset apart.
    Integer x = fBookMarkOptions->LeftMargin();
    for (Integer n = 0; n < cSynBookmarkCount; ++n)
        if (fBookMarks[n] && fBookMarks[n]->Visible && fBookMarks[n]->Line == ALine) {
            PaintBookmark(c, n, x, AY);
            x += fBookMarkOptions->Xoffset();
        }
}

void TCustomSynEdit::PaintBookmark(TCanvas* c, Integer ANumber, Integer AX, Integer AY) {
    // The extra spacing lies below the text, so it is left out for the mark to be centred on the
    // characters.
    const Integer lh = LineHeight() - fExtraLineSpacing;
    if (TCustomImageList* images = fBookMarkOptions->BookmarkImages()) {
        const Integer index = fBookMarks[ANumber]->ImageIndex;
        // With an image list no tag is drawn, also when the mark's index is outside the list; such
        // a mark stays unseen.
        if (index >= 0 && index < images->Count()) images->Draw(c, AX, AY + std::max(0, (lh - images->Height()) / 2), index);
        return;
    }
    // without images a small tag with the digit
    const String digit = IntToStr(ANumber);
    c->Font()->Assign(Font());
    c->Font()->SetStyle(TFontStyles{fsBold});
    // Cut at the gutter's right edge, so a tag does not cover the text; when less than 3 pixels
    // are left it is not drawn at all.
    const Integer w = std::min(GutterWidth() - 1 - AX, c->TextWidth(digit) + 5);
    if (w <= 2) return;
    const TRect box(AX, AY + 1, AX + w, AY + std::max(3, lh - 1));
    FillRectColor(c->Handle(), box, clNavy);
    c->Font()->SetColor(clWhite);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(box.Left + (w - c->TextWidth(digit)) / 2, AY, digit);
}

// ---- mouse cursor and dropped files
void TCustomSynEdit::UpdateMouseCursor(TMessage& m) {
    // The low half tells which part of the window the mouse is over. Borders and scroll bars keep
    // the cursors the base gives them.
    if ((m.LParam & 0xFFFF) != HTCLIENT) {
        TCustomControl::Dispatch(m);
        return;
    }
    TPoint p;
    GetCursorPos(p);
    p = ScreenToClient(p);
    // The gutter shows an arrow and does not ask the handler, which is given a text position.
    Integer cursor = crArrow;
    if (p.X >= GutterWidth()) {
        cursor = Cursor();
        OnMouseCursor(this, PixelsToRowColumn(p.X, p.Y), cursor);
    }
    SetMouseCursor(cursor);
    // Tells the system that the cursor is set; otherwise it would put the window class's own in
    // its place.
    m.Result = 1;
}

void TCustomSynEdit::DropFiles(TMessage& m) {
    const HDROP drop = reinterpret_cast<HDROP>(m.WParam);
    struct TFinish {
        HDROP Drop;
        // The system's memory for the drop has to be given back on each way out, also when the
        // drop is not wanted or a handler raises.
        ~TFinish() { DragFinish(Drop); }
    } finish{drop};
    m.Result = 0;
    TPoint at;
    if (!fOptions.Contains(eoDropFiles) || !OnDropFiles || !DragQueryPoint(drop, at)) return;
    TStringList files;
    // The list lives only until the handler returns, so a handler that needs the names later has
    // to copy them.
    for (Cardinal i = 0, n = DragQueryFileCount(drop); i < n; ++i) files.Add(DragQueryFile(drop, i));
    OnDropFiles(this, at.X, at.Y, &files);
}



// ---- caret shapes
void TCustomSynEdit::SetInsertCaret(TSynEditCaretType Value) {
    if (Value == fInsertCaret) return;
    fInsertCaret = Value;
    // The shape in use changes only when the editor is in the mode it belongs to.
    if (fInsertMode && Focused() && HandleAllocated() && CaretWindow() == Handle()) {
        RecreateCaret();
        UpdateCaret();
    }
}

void TCustomSynEdit::SetOverwriteCaret(TSynEditCaretType Value) {
    if (Value == fOverwriteCaret) return;
    fOverwriteCaret = Value;
    if (!fInsertMode && Focused() && HandleAllocated() && CaretWindow() == Handle()) {
        RecreateCaret();
        UpdateCaret();
    }
}

// The caret is placed by its upper edge, so the low shapes have to be moved down: with a line
// height of 17 a half block is 8 high and starts at 17 - 8 = 9, which puts its foot on the line's
// foot. It has to fit the heights in RecreateCaret.
Integer TCustomSynEdit::CaretOffsetY() const {
    const Integer lh = LineHeight();
    switch (fInsertMode ? fInsertCaret : fOverwriteCaret) {
    case ctHorizontalLine: return lh - 2;
    case ctHalfBlock: return lh - lh / 2;
    default: return 0;
    }
}

void TCustomSynEdit::RecreateCaret() {
    const Integer lh = LineHeight(), cw = CharWidth();
    Integer w = 2, h = lh;
    switch (fInsertMode ? fInsertCaret : fOverwriteCaret) {
    case ctHorizontalLine: w = cw; h = 2; break;
    case ctHalfBlock: w = cw; h = lh / 2; break;
    case ctBlock: w = cw; break;
    default: break;
    }
    // The old caret goes first, as a caret's size cannot be changed once it is made.
    if (CaretWindow() == Handle()) DestroyCaret();
    CreateCaret(Handle(), w, h);
    // A new caret is hidden until it is shown. Its place is not set here; callers follow with
    // UpdateCaret.
    ShowCaret(Handle());
}
