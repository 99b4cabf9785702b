/*
 * Routes questions meant for a person to whoever can answer them, and supplies small keyboard and
 * application services beside that. AskInteraction prefers an installed script, then the window
 * asker, then the terminal, and throws ENonInteractive when none of them can answer. A script
 * replays queued answers in order and records the questions and simulated key events it receives,
 * which a driver can read back afterwards. The installed script, the hooks and the application
 * title are process-wide state, each atomic or behind a lock. The key mapping functions work from
 * fixed tables and touch none of it.
 */
#include "platform/rtl/Interaction.h"

#include <errno.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::atomic<bool> gConsole{false};
std::atomic<TWindowAsker> gWindowAsker{nullptr};

// Guards the script pointer and the title, not the script's content, which has its own fLock.
std::mutex gInteractionLock;
TInteractionScript* gScript = nullptr;
String gApplicationTitle;

// Being noreturn, it can end a branch of a function that must return a value, as AskInteraction
// does.
[[noreturn]] void RefuseNonInteractive(const String& AWhat) {
    throw ENonInteractive(u"The process is not interactive: nobody can answer " + AWhat);
}

String Describe(const TInteractionQuestion& q) {
    return (q.Kind == TInteractionKind::ikModalDialog ? u"the dialog \"" : u"the question \"") + q.Caption +
           u"\": " + q.Text;
}

} // namespace

void TInteractionScript::Answer(Integer AModalResult) {
    std::lock_guard<std::mutex> guard(fLock);
    fAnswers.push_back(AModalResult);
}

void TInteractionScript::AnswerText(const String& AText) {
    std::lock_guard<std::mutex> guard(fLock);
    fTexts.push_back(AText);
}

// Returns a copy made under the lock, so the caller can walk it while other threads go on asking.
std::vector<TInteractionQuestion> TInteractionScript::Questions() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fQuestions;
}

std::vector<TKeyEvent> TInteractionScript::KeyEvents() const {
    std::lock_guard<std::mutex> guard(fLock);
    return fKeyEvents;
}

size_t TInteractionScript::PendingAnswers() const {
    std::lock_guard<std::mutex> guard(fLock);
    // Used answers stay in the vector and fNext marks the first unused one: three queued and one
    // used give 2.
    return fAnswers.size() - fNext;
}

// The script is not owned. AskInteraction goes on using the pointer after gInteractionLock is
// released, so the script must outlive calls already under way, even once another has been set.
void SetInteractionScript(TInteractionScript* AScript) {
    std::lock_guard<std::mutex> guard(gInteractionLock);
    gScript = AScript;
}

TInteractionScript* InteractionScript() {
    std::lock_guard<std::mutex> guard(gInteractionLock);
    return gScript;
}

namespace {

// The console's letters for a message box's button set, as the caller's enumeration numbers them
// (Ok, OkCancel, RetryCancel, YesNo, YesNoCancel, AbortRetryIgnore, YesYesAllCancel). The buttons speak the
// language of the questions, with the letters the windows' buttons have.
struct TConsoleChoice {
    // Must be a lower-case ASCII letter, unique within its set: AskConsole derives the capital
    // from it by arithmetic and takes the first match.
    char Key;
    const char* Label;
    Integer Result;
};

std::vector<TConsoleChoice> ConsoleChoices(const TInteractionQuestion& q) {
    if (q.Kind == TInteractionKind::ikModalDialog) return {{'o', "OK", mrOk}, {'s', "Storno", mrCancel}};
    switch (q.Buttons) {
    case 0: return {{'o', "OK", mrOk}};
    case 1: return {{'o', "OK", mrOk}, {'s', "Storno", mrCancel}};
    case 2: return {{'z', "Znova", mrRetry}, {'s', "Storno", mrCancel}};
    case 3: return {{'a', "Áno", mrYes}, {'n', "Nie", mrNo}};
    case 4: return {{'a', "Áno", mrYes}, {'n', "Nie", mrNo}, {'s', "Storno", mrCancel}};
    case 5: return {{'p', "Prerušiť", mrAbort}, {'z', "Znova", mrRetry}, {'i', "Ignorovať", mrIgnore}};
    case 6: return {{'a', "Áno", mrYes}, {'v', "Áno všetkým", mrYesToAll}, {'s', "Storno", mrCancel}};
    // A number outside the known sets becomes a plain notice, which AskConsole answers with mrOk
    // without waiting.
    default: return {{'o', "OK", mrOk}};
    }
}

std::string ConsoleText(const String& s) {
    std::string text = ToUtf8(s);
    std::string out;
    // Line ends of CR LF become a bare LF, since a carriage return would send the terminal's
    // cursor back to the line's start.
    for (char c : text)
        if (c != '\r') out += c;
    return out;
}

// One line from the person at the terminal, without its line end.
std::string ReadConsoleLine(const TInteractionQuestion& q) {
    std::string line;
    for (;;) {
        const int c = std::fgetc(stdin);
        // the person has gone: nobody is left to answer
        if (c == EOF) {
            // Input that ends with nothing typed is a refusal, which throws; without it the asking
            // loops would prompt for ever. Characters typed before the end still count as a last
            // line.
            if (line.empty()) {
                std::fputs("\n(koniec vstupu: otázka zostáva bez odpovede)\n", stderr);
                std::fflush(stderr);
                RefuseNonInteractive(Describe(q));
            }
            break;
        }
        if (c == '\n') break;
        if (c != '\r') line += static_cast<char>(c);
    }
    return line;
}

// A choice: the items numbered from 1; Enter takes the default item. A list shows one item a line.
Integer AskConsoleChoice(const TInteractionQuestion& q) {
    // The result is an index into Items counted from 0, or -1 for cancel, not a modal result as
    // for button questions. With no items, the loop ends by cancelling or by the end of input.
    const Integer count = static_cast<Integer>(q.Items.size());
    // a choice's items go one a line under its hint, as a list's do
    const bool list = q.Input == TInteractionInput::iiList || q.Input == TInteractionInput::iiChoice;
    for (;;) {
        if (list) {
            if (count == 0) std::fputs("  (nie je z čoho vyberať)\n", stderr);
            for (Integer i = 0; i < count; ++i)
                std::fprintf(stderr, "  (%d) %s\n", static_cast<int>(i + 1),
                             ConsoleText(q.Items[static_cast<size_t>(i)]).c_str());
            // Enter is offered when the default is a real index; otherwise an empty line just
            // brings the prompt again.
            if (q.DefaultButton >= 0 && q.DefaultButton < count)
                std::fprintf(stderr, "Číslo (Enter: %d), (s) Storno? ",
                             static_cast<int>(q.DefaultButton + 1));
            else
                std::fprintf(stderr, "%s(s) Storno? ", count ? "Číslo, " : "");
        } else {
            for (Integer i = 0; i < count; ++i)
                std::fprintf(stderr, "%s(%d) %s", i ? ", " : "", static_cast<int>(i + 1),
                             ConsoleText(q.Items[static_cast<size_t>(i)]).c_str());
            std::fprintf(stderr, "%s(s) Storno? ", count ? ", " : "");
        }
        std::fflush(stderr);
        const std::string line = ReadConsoleLine(q);
        if (line == "s" || line == "S") return -1;
        if (line.empty() && q.DefaultButton >= 0 && q.DefaultButton < count) return q.DefaultButton;
        char* end = nullptr;
        const long n = std::strtol(line.c_str(), &end, 10);
        // The whole line must be a number in range: "2" gives index 1, while "2x" and "0" ask
        // again. A number too big for long is clamped by strtol to its limit and so fails the
        // range test too.
        if (!line.empty() && *end == '\0' && n >= 1 && n <= count) return static_cast<Integer>(n - 1);
    }
}

// A choice's text without the items it begins with: they are listed below it, numbered.
String ChoiceHint(const TInteractionQuestion& q) {
    // Walks the text and the items side by side and stops at the first difference. With items "A"
    // and "B", the text "A\r\nB\r\nPick one" leaves "Pick one"; if the first line is not the first
    // item, nothing is cut from the front.
    StringView text(q.Text);
    for (const String& item : q.Items) {
        const size_t end = text.find(u'\n');
        StringView line = text.substr(0, end);
        if (!line.empty() && line.back() == u'\r') line.remove_suffix(1);
        if (line != StringView(item)) break;
        // A last line without a line end uses up the text, leaving an empty hint that AskConsole
        // does not print.
        text = end == StringView::npos ? StringView() : text.substr(end + 1);
    }
    while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.remove_suffix(1);
    return String(text);
}

// Prints the question, then returns an item index for lists and choices or a modal result for
// buttons. AText may be null; editing is then not offered.
Integer AskConsole(const TInteractionQuestion& q, String* AText) {
    if (q.Input == TInteractionInput::iiChoice) {
        // the caption on a line of its own, the hint under it, then the items
        std::fprintf(stderr, "\n[%s]%s\n", ConsoleText(q.Caption).c_str(),
                     q.Kind == TInteractionKind::ikModalDialog ? " dialóg" : "");
        const String hint = ChoiceHint(q);
        if (!hint.empty()) std::fprintf(stderr, "%s\n", ConsoleText(hint).c_str());
        return AskConsoleChoice(q);
    }
    std::fprintf(stderr, "\n[%s] %s\n", ConsoleText(q.Caption).c_str(),
                 q.Kind == TInteractionKind::ikModalDialog ? ("dialóg " + ConsoleText(q.Text)).c_str()
                                                           : ConsoleText(q.Text).c_str());
    if (q.Input == TInteractionInput::iiList) return AskConsoleChoice(q);
    std::vector<TConsoleChoice> choices = ConsoleChoices(q);
    // The edit choice goes in second place, which relies on ConsoleChoices returning at least one
    // entry. It also makes an OK-only text question have two choices, so that it is not taken for
    // a notice below. Its mrNone is an inner mark for editing and is not returned.
    if (q.Input == TInteractionInput::iiText && AText)
        choices.insert(choices.begin() + 1, {'u', "Upraviť", mrNone});
    if (choices.size() == 1) return choices[0].Result; // a notice: nothing to choose
    for (;;) {
        for (size_t i = 0; i < choices.size(); ++i)
            std::fprintf(stderr, "%s(%c) %s", i ? ", " : "", choices[i].Key, choices[i].Label);
        std::fprintf(stderr, "? ");
        std::fflush(stderr);
        const std::string line = ReadConsoleLine(q);
        // Enter keeps an offered text
        if (line.empty() && q.Input == TInteractionInput::iiText && AText) return mrOk;
        for (const TConsoleChoice& c : choices) {
            // The first byte decides, in either case, so "ano" and "A" both pick the key 'a'. An
            // empty or unknown line prompts again.
            if (line.empty() || (line[0] != c.Key && line[0] != c.Key - 'a' + 'A')) continue;
            if (c.Result != mrNone) return c.Result;
            // edit: the typed line is the new text, the dialog ends with OK
            std::fprintf(stderr, "Nový text: ");
            // An empty line here makes the text empty, unlike Enter at the choices, which keeps
            // it. If input has ended, the read throws before the assignment and the old text
            // stays.
            std::fflush(stderr);
            *AText = FromUtf8(ReadConsoleLine(q));
            return mrOk;
        }
    }
}

} // namespace

void SetWindowInteraction(TWindowAsker AAsker) { gWindowAsker = AAsker; }

void SetConsoleInteraction(bool AEnabled) { gConsole.store(AEnabled); }

bool ConsoleInteraction() { return gConsole.load(); }

void InitializeConsoleInteraction() {
    const char* value = std::getenv("KB_INTERACTIVE");
    // Exactly "1" switches the console on; another value or an unset variable leaves the setting
    // as it was.
    if (value && std::strcmp(value, "1") == 0) SetConsoleInteraction(true);
}

Integer AskInteraction(const TInteractionQuestion& AQuestion, String* AText) {
    TInteractionScript* script = InteractionScript();
    if (!script) {
        Integer answer = 0;
        // The pointer is loaded once, so a change by another thread cannot turn it null between
        // test and call. An asker that returns false has not taken the question, and the terminal
        // is tried next.
        if (TWindowAsker ask = gWindowAsker.load(); ask && ask(AQuestion, AText, answer)) return answer;
        // Enabling the console is not enough: with standard input from a pipe or file there is no
        // person to ask.
        if (gConsole.load() && ::isatty(STDIN_FILENO)) return AskConsole(AQuestion, AText);
        RefuseNonInteractive(Describe(AQuestion));
    }
    // Held to the end, so that recording a question and taking its answer are one step when
    // several threads ask. The question is recorded before the answer is looked for, so
    // Questions() also shows one that was refused.
    std::lock_guard<std::mutex> guard(script->fLock);
    script->fQuestions.push_back(AQuestion);
    // An exhausted script is a driver that has nothing more to say: refuse rather than guess.
    if (script->fNext >= script->fAnswers.size()) RefuseNonInteractive(Describe(AQuestion));
    const Integer answer = script->fAnswers[script->fNext++];
    // Texts are used up by text questions answered with mrOk, not by position among the answers.
    // With the answers mrCancel and mrOk and one text, the first question leaves the text queued
    // and the second receives it. When no text is left, *AText keeps what the caller put there.
    if (AQuestion.Input == TInteractionInput::iiText && answer == mrOk && AText &&
        script->fNextText < script->fTexts.size())
        *AText = script->fTexts[script->fNextText++];
    return answer;
}

String ApplicationTitle() {
    {
        // The lock covers the stored title alone. An empty title counts as none set, so setting an
        // empty string brings the file name back.
        std::lock_guard<std::mutex> guard(gInteractionLock);
        if (!gApplicationTitle.empty()) return gApplicationTitle;
    }
    // as on the original platform: a program that sets no title goes by its file's name without extension
    std::string name = program_invocation_short_name ? program_invocation_short_name : "";
    const size_t dot = name.rfind('.');
    // Just the last extension goes, "app.v2.bin" giving "app.v2"; a leading dot is kept, as
    // cutting there would leave no name.
    if (dot != std::string::npos && dot > 0) name.erase(dot);
    return FromUtf8(name);
}

void SetApplicationTitle(const String& ATitle) {
    std::lock_guard<std::mutex> guard(gInteractionLock);
    gApplicationTitle = ATitle;
}

namespace {
std::atomic<void (*)()> gProcessMessagesHook{nullptr};
}

void ProcessMessages() {
    // Calls a local copy of the pointer, so clearing the hook meanwhile cannot lead to a call
    // through null. Without a hook this does nothing.
    if (auto hook = gProcessMessagesHook.load()) hook();
}

void SetProcessMessagesHook(void (*AHook)()) { gProcessMessagesHook = AHook; }

// Nothing reaches a real keyboard: the event is noted in the script for KeyEvents(), and without a
// script the call throws.
void keybd_event(Byte bVk, Byte bScan, Cardinal dwFlags, NativeUInt /*dwExtraInfo*/) {
    TInteractionScript* script = InteractionScript();
    if (!script) RefuseNonInteractive(u"simulated keyboard input");
    std::lock_guard<std::mutex> guard(script->fLock);
    script->fKeyEvents.push_back(TKeyEvent{bVk, bScan, dwFlags});
}

// Translates a virtual key to a scan code. Other map types and unknown keys give 0, so a caller
// can take 0 as "no such key".
Cardinal MapVirtualKeyW(Cardinal uCode, Cardinal uMapType) {
    if (uMapType != MAPVK_VK_TO_VSC) return 0;
    // Indexed by distance from 'A', so the entries must stay in alphabetical order: 'C' takes the
    // third, 0x2E.
    static const Byte letters[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
                                     0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};
    if (uCode >= 'A' && uCode <= 'Z') return letters[uCode - 'A'];
    if (uCode >= '1' && uCode <= '9') return 0x02 + (uCode - '1');
    // The zero key follows 9 in the scan codes but precedes 1 in the key codes, so it cannot share
    // the formula above, where '5' gives 0x06.
    if (uCode == '0') return 0x0B;
    // F10 gives 0x3B + 9 = 0x44. F11 and F12 do not continue this run and are handled in the
    // switch.
    if (uCode >= 0x70 && uCode <= 0x79) return 0x3B + (uCode - 0x70); // F1..F10
    switch (uCode) {
    case 0x08: return 0x0E; // backspace
    case 0x09: return 0x0F; // tab
    case 0x0D: return 0x1C; // return
    case 0x10: case 0xA0: return 0x2A; // shift
    // The right shift has a scan code of its own, whereas control and alt below give one code for
    // both sides.
    case 0xA1: return 0x36;
    case 0x11: case 0xA2: case 0xA3: return 0x1D; // control
    case 0x12: case 0xA4: case 0xA5: return 0x38; // alt
    case 0x1B: return 0x01; // escape
    case 0x20: return 0x39; // space
    case 0x21: return 0x49; // page up
    case 0x22: return 0x51; // page down
    case 0x23: return 0x4F; // end
    case 0x24: return 0x47; // home
    case 0x25: return 0x4B; // left
    case 0x26: return 0x48; // up
    case 0x27: return 0x4D; // right
    case 0x28: return 0x50; // down
    case 0x2D: return 0x52; // insert
    case 0x2E: return 0x53; // delete
    case 0x7A: return 0x57; // F11
    case 0x7B: return 0x58; // F12
    // From here on come the punctuation keys, with the same key codes that VkKeyScanW returns for
    // the US layout.
    case 0xBA: return 0x27;
    case 0xBB: return 0x0D;
    case 0xBC: return 0x33;
    case 0xBD: return 0x0C;
    case 0xBE: return 0x34;
    case 0xBF: return 0x35;
    case 0xC0: return 0x29;
    case 0xDB: return 0x1A;
    case 0xDC: return 0x2B;
    case 0xDD: return 0x1B;
    case 0xDE: return 0x28;
    default: return 0;
    }
}

// The low byte of the result is the virtual key and the high byte the modifiers, 0x100 for shift
// and 0x200 for control. So 'a' gives 0x41, 'A' gives 0x141, '!' gives 0x131, and a line feed is
// control with return, 0x20D.
SmallInt VkKeyScanW(Char ch) {
    constexpr SmallInt shift = 0x100;
    // Letter keys are numbered by their capitals, so a small letter is shifted to its capital and
    // needs no modifier.
    if (ch >= u'a' && ch <= u'z') return static_cast<SmallInt>(ch - u'a' + 'A');
    if (ch >= u'A' && ch <= u'Z') return static_cast<SmallInt>(shift | ch);
    if (ch >= u'0' && ch <= u'9') return static_cast<SmallInt>(ch);
    // the US layout's shifted digit row and punctuation
    static const struct {
        Char Ch;
        SmallInt Code;
    } table[] = {
        {u' ', 0x20},           {u'\t', 0x09},          {u'\r', 0x0D},          {u'\n', 0x020D},
        {u'\b', 0x08},          {u'\x1B', 0x1B},        {u')', shift | '0'},    {u'!', shift | '1'},
        {u'@', shift | '2'},    {u'#', shift | '3'},    {u'$', shift | '4'},    {u'%', shift | '5'},
        {u'^', shift | '6'},    {u'&', shift | '7'},    {u'*', shift | '8'},    {u'(', shift | '9'},
        {u';', 0xBA},           {u':', shift | 0xBA},   {u'=', 0xBB},           {u'+', shift | 0xBB},
        {u',', 0xBC},           {u'<', shift | 0xBC},   {u'-', 0xBD},           {u'_', shift | 0xBD},
        {u'.', 0xBE},           {u'>', shift | 0xBE},   {u'/', 0xBF},           {u'?', shift | 0xBF},
        {u'`', 0xC0},           {u'~', shift | 0xC0},   {u'[', 0xDB},           {u'{', shift | 0xDB},
        {u'\\', 0xDC},          {u'|', shift | 0xDC},   {u']', 0xDD},           {u'}', shift | 0xDD},
        {u'\'', 0xDE},          {u'"', shift | 0xDE},
    };
    for (const auto& e : table)
        if (e.Ch == ch) return e.Code;
    // No key types this character. The value has its modifier bits set as well, so callers must
    // test for -1 before splitting it into bytes.
    return -1;
}
