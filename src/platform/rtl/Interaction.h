// The process's one channel to whoever drives it: questions (message boxes, modal dialogs) and simulated
// keyboard input. A driver installs a script (tests answer from a queue and read back what was asked);
// with no script the process is non-interactive and every question is refused with ENonInteractive,
// never answered silently.
#pragma once

#include <mutex>
#include <vector>

#include "platform/rtl/SysUtils.h"

QX_EXCEPTION(ENonInteractive, Exception)

// The platform's modal results.
constexpr Integer mrNone = 0;
constexpr Integer mrOk = 1;
constexpr Integer mrCancel = 2;
constexpr Integer mrAbort = 3;
constexpr Integer mrRetry = 4;
constexpr Integer mrIgnore = 5;
constexpr Integer mrYes = 6;
constexpr Integer mrNo = 7;
constexpr Integer mrClose = 8;
constexpr Integer mrAll = 12;
constexpr Integer mrNoToAll = 13;
constexpr Integer mrYesToAll = 14;

enum class TInteractionKind { ikMessageBox, ikModalDialog };
// What a modal dialog asks for besides its buttons: nothing, one item of a few (a choice) or of a list
// (one item a line, such as files), or a text. A choice and a list are answered alike.
enum class TInteractionInput { iiNone, iiChoice, iiText, iiList };

// One question as the driver sees it.
struct TInteractionQuestion {
    TInteractionKind Kind = TInteractionKind::ikMessageBox;
    String Caption;      // box caption, or the form's name for a dialog
    String Text;         // box text, or the form's class name for a dialog
    Integer MsgType = 0; // message-box type and button set, as the caller's enumerations number them
    Integer Buttons = 0;
    Integer DefaultButton = 0;
    bool WithBeep = false;
    TInteractionInput Input = TInteractionInput::iiNone;
    std::vector<String> Items; // a choice: the answer is the index of the item, or -1 for none
    String Value;              // a text: what the edit holds when the dialog opens
};

// Key events as the platform's keybd_event takes them.
constexpr Cardinal KEYEVENTF_EXTENDEDKEY = 0x0001;
constexpr Cardinal KEYEVENTF_KEYUP = 0x0002;

struct TKeyEvent {
    Byte VirtualKey = 0;
    Byte ScanCode = 0;
    Cardinal Flags = 0;
    bool operator==(const TKeyEvent&) const = default;
};

// A scripted driver: answers questions in order from its queue and records questions and key events.
// An empty queue refuses the question, as a process without a driver does.
class TInteractionScript {
public:
    void Answer(Integer AModalResult);
    // The text that the next text question answered with OK ends with (without one the text stays).
    void AnswerText(const String& AText);
    std::vector<TInteractionQuestion> Questions() const;
    std::vector<TKeyEvent> KeyEvents() const;
    size_t PendingAnswers() const;

private:
    friend Integer AskInteraction(const TInteractionQuestion& AQuestion, String* AText);
    friend void keybd_event(Byte bVk, Byte bScan, Cardinal dwFlags, NativeUInt dwExtraInfo);
    mutable std::mutex fLock;
    std::vector<Integer> fAnswers;
    size_t fNext = 0;
    std::vector<String> fTexts;
    size_t fNextText = 0;
    std::vector<TInteractionQuestion> fQuestions;
    std::vector<TKeyEvent> fKeyEvents;
};

// Installs the driver (nullptr: nobody drives the process). The script is not owned.
void SetInteractionScript(TInteractionScript* AScript);
TInteractionScript* InteractionScript();
// The driver's modal result; raises ENonInteractive when nobody can answer. A text question answered OK
// leaves the answered text in AText when there is one.
Integer AskInteraction(const TInteractionQuestion& AQuestion, String* AText = nullptr);

// Answering in windows for a person at a display: the visual library installs the asker, which answers
// false when the process has no display (then the terminal or nobody answers, as without it).
using TWindowAsker = bool (*)(const TInteractionQuestion& AQuestion, String* AText, Integer& AResult);
void SetWindowInteraction(TWindowAsker AAsker);

// Console answering for a person at a terminal: with no script installed, each question is printed to
// stderr and its answer read from stdin, but only while stdin is a terminal (otherwise the question is
// refused as usual). Message boxes with only an OK button are shown and answered OK at once; a choice
// or a list is answered with an item's number (Enter: the offered one), a text is kept (Enter) or typed
// anew. At the end of the input the question is refused, and the terminal is told so.
void SetConsoleInteraction(bool AEnabled);
bool ConsoleInteraction();
// Turns console answering on when the environment variable KB_INTERACTIVE is "1" (the module's start-up).
void InitializeConsoleInteraction();

// The application's title, shown as the caption of its questions; empty until set.
String ApplicationTitle();
void SetApplicationTitle(const String& ATitle);
// Lets the application handle its pending messages; there are none until the visual library installs its
// message handling (with its first window).
void ProcessMessages();
void SetProcessMessagesHook(void (*AHook)());

// The platform's shift state: a set of TShiftStateItem, bit (1 << item).
enum TShiftStateItem : uint8_t { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = uint16_t;
constexpr bool InShiftState(TShiftState s, TShiftStateItem i) { return (s & (1u << i)) != 0; }

// Keyboard stand-ins of the platform (US layout). keybd_event raises ENonInteractive without a driver.
void keybd_event(Byte bVk, Byte bScan, Cardinal dwFlags, NativeUInt dwExtraInfo);
constexpr Cardinal MAPVK_VK_TO_VSC = 0;
// The scan code of a virtual key (MAPVK_VK_TO_VSC), 0 when it has none.
Cardinal MapVirtualKeyW(Cardinal uCode, Cardinal uMapType);
// Low byte the virtual key, high byte the shift state (1 Shift, 2 Ctrl, 4 Alt); -1 when no key types it.
SmallInt VkKeyScanW(Char ch);
