// The platform's clipboard, in-process: the clipboard functions of the platform (open, close, empty, data
// by format, registered formats, the window that has it open and its owner) and the clipboard object
// over them. One thread at a time holds the clipboard open; another thread's open fails until it closes.
#pragma once

#include "platform/rtl/SysUtils.h"

using HWND = NativeUInt;

constexpr Cardinal CF_TEXT = 1;
constexpr Cardinal CF_UNICODETEXT = 13;

QX_EXCEPTION(EClipboardException, Exception)

// The system's clipboard behind the text format (the visual library installs the display's): text set
// goes there as well, and text read comes from there while it has some. nullptr: the process's own only.
struct TSystemClipboard {
    void (*SetText)(const String& AText);
    bool (*GetText)(String& AText); // false when the system's clipboard holds no text
};
void SetSystemClipboard(const TSystemClipboard* AClipboard);

// Each thread opens the clipboard through a window of its own, as the platform's clipboard object does
// with its utility window; the handle is made at the thread's first call.
HWND ClipboardUtilWindow();

// False (last error EBUSY) while another thread has the clipboard open.
bool OpenClipboard(HWND AWndNewOwner);
// False when the calling thread does not have it open.
bool CloseClipboard();
// Drops every format; the window that opened the clipboard becomes its owner. Needs it open.
bool EmptyClipboard();
// The window that has the clipboard open, 0 when it is not open (or opened without a window).
HWND GetOpenClipboardWindow();
// The window that emptied the clipboard last, 0 when none.
HWND GetClipboardOwner();
// Needs the clipboard open by the calling thread.
bool SetClipboardData(Cardinal AFormat, const TBytes& AData);
// Needs the clipboard open by the calling thread; false when the format is absent.
bool GetClipboardData(Cardinal AFormat, TBytes& AData);
bool IsClipboardFormatAvailable(Cardinal AFormat);
// The same number for the same name (without regard to case), from 0xC000 on; 0 for an empty name.
Cardinal RegisterClipboardFormat(const String& AFormat);
// The class name of a window the clipboard knows; the length copied, 0 (last error set) when unknown.
Integer GetClassName(HWND AWnd, Char* AClassName, Integer AMaxCount);
// The thread of a window the clipboard knows and the process it belongs to; 0 when unknown.
Cardinal GetWindowThreadProcessId(HWND AWnd, Cardinal* AProcessId);

// The platform's clipboard object. Open and Close nest; the clipboard functions above do the work.
class TClipboard : public TObject {
    QX_CLASS(TClipboard, TObject)
public:
    // Raises EClipboardException "Cannot open clipboard: %s" when another thread holds the clipboard.
    void Open();
    void Close();
    void Clear();
    bool HasFormat(Cardinal AFormat);
    String AsText();
    void SetAsText(const String& AValue);
    // Data of a registered (custom) format.
    TBytes GetBuffer(Cardinal AFormat);
    void SetBuffer(Cardinal AFormat, const TBytes& AData);

private:
    void Adding();
    Integer fOpenRefCount = 0;
    bool fEmptied = false;
};

// The process's clipboard object, made at the first call. Each thread should use its own TClipboard when
// it works with the clipboard beside other threads.
TClipboard* Clipboard();
