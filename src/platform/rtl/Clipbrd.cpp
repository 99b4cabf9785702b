/*
 * Keeps a clipboard in the process's own memory, with an optional link to the system's clipboard
 * for text. The free functions share one state object behind a mutex: a thread opens the
 * clipboard, empties, writes or reads it, and closes it again. TClipboard wraps that sequence,
 * counting nested openings and emptying the old content before the first write of an outermost
 * opening. Data is held as plain bytes by format number.
 */
#include "platform/rtl/Clipbrd.h"

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SysInfo.h"

namespace {

struct TWindowInfo {
    String ClassName;
    Cardinal ThreadId;
};

// Lock guards all the other fields. OpenThread and OpenWindow count only while Open is true; Owner
// and Data outlast the closing, so another thread can open later and read what was left.
struct TClipboardState {
    std::mutex Lock;
    bool Open = false;
    Cardinal OpenThread = 0;
    HWND OpenWindow = 0;
    HWND Owner = 0;
    std::map<Cardinal, TBytes> Data;
    std::map<String, Cardinal> Formats; // upper-case name to number
    std::map<HWND, TWindowInfo> Windows;
    HWND NextWindow = 0x00010A2C;
};

TClipboardState& State() {
    static TClipboardState* state = new TClipboardState(); // lives to the end of the process
    return *state;
}

// The calling thread has the clipboard open; the lock is held.
bool OpenedByCaller(TClipboardState& s) {
    if (s.Open && s.OpenThread == GetCurrentThreadId()) return true;
    SetLastOSError(EPERM); // the platform's "clipboard not open"
    return false;
}

thread_local HWND tUtilWindow = 0;

} // namespace

HWND ClipboardUtilWindow() {
    // The handle is thread-local and needs no lock to test; NextWindow and Windows are shared and
    // do. Handles step by 4: 0x00010A2C, then 0x00010A30.
    if (tUtilWindow == 0) {
        TClipboardState& s = State();
        std::lock_guard<std::mutex> g(s.Lock);
        tUtilWindow = s.NextWindow;
        s.NextWindow += 4;
        s.Windows[tUtilWindow] = {u"TPUtilWindow", GetCurrentThreadId()};
    }
    return tUtilWindow;
}

bool OpenClipboard(HWND AWndNewOwner) {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // The same thread may open again: the new window replaces the old one, but nothing is counted,
    // so a single CloseClipboard ends it. Nesting is TClipboard's work.
    if (s.Open && s.OpenThread != GetCurrentThreadId()) {
        SetLastOSError(EBUSY);
        return false;
    }
    s.Open = true;
    s.OpenThread = GetCurrentThreadId();
    s.OpenWindow = AWndNewOwner;
    SetLastOSError(0);
    return true;
}

bool CloseClipboard() {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!OpenedByCaller(s)) return false;
    s.Open = false;
    s.OpenThread = 0;
    s.OpenWindow = 0;
    return true;
}

bool EmptyClipboard() {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!OpenedByCaller(s)) return false;
    s.Data.clear();
    s.Owner = s.OpenWindow;
    return true;
}

HWND GetOpenClipboardWindow() {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    // 0 is a valid answer here, so the last error is cleared to tell it from a failure.
    SetLastOSError(0);
    return s.Open ? s.OpenWindow : 0;
}

HWND GetClipboardOwner() {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    SetLastOSError(0);
    return s.Owner;
}

namespace {
std::atomic<const TSystemClipboard*> gSystemClipboard{nullptr};

// The system's text in the text format's bytes (UTF-16, no terminator).
bool SystemText(TBytes& AData) {
    // Loaded once, so that the test and the call use the same pointer even if another thread
    // installs a new one. The callers hold the state's lock during GetText, so it must not call
    // back into these functions.
    const TSystemClipboard* system = gSystemClipboard.load();
    String text;
    if (!system || !system->GetText(text)) return false;
    const auto* p = reinterpret_cast<const Byte*>(text.data());
    AData.assign(p, p + text.size() * 2);
    return true;
}
} // namespace

// Only the pointer is kept: the structure must stay alive while it is installed.
void SetSystemClipboard(const TSystemClipboard* AClipboard) { gSystemClipboard = AClipboard; }

bool SetClipboardData(Cardinal AFormat, const TBytes& AData) {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!OpenedByCaller(s)) return false;
    s.Data[AFormat] = AData;
    if (const TSystemClipboard* system = gSystemClipboard.load(); system && AFormat == CF_UNICODETEXT) {
        // Half the byte count gives the characters, and trailing zeros are dropped: 6 bytes
        // holding a, b and a terminator reach the system as the 2 characters ab. Data keeps the
        // bytes as given.
        String text(AData.size() / 2, u'\0');
        std::memcpy(text.data(), AData.data(), text.size() * 2);
        while (!text.empty() && text.back() == 0) text.pop_back();
        system->SetText(text);
    }
    return true;
}

bool GetClipboardData(Cardinal AFormat, TBytes& AData) {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    if (!OpenedByCaller(s)) return false;
    // The system's text wins over the stored bytes, which serve only when no system clipboard is
    // installed or it has no text.
    if (AFormat == CF_UNICODETEXT && SystemText(AData)) return true;
    auto it = s.Data.find(AFormat);
    if (it == s.Data.end()) {
        // An absent format clears the last error, while a clipboard that is not open leaves EPERM.
        SetLastOSError(0);
        return false;
    }
    AData = it->second;
    return true;
}

bool IsClipboardFormatAvailable(Cardinal AFormat) {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    TBytes text;
    if (AFormat == CF_UNICODETEXT && SystemText(text)) return true;
    return s.Data.count(AFormat) != 0;
}

Cardinal RegisterClipboardFormat(const String& AFormat) {
    if (AFormat.empty()) {
        SetLastOSError(EINVAL);
        return 0;
    }
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    const String key = UpperCase(AFormat);
    auto it = s.Formats.find(key);
    if (it != s.Formats.end()) return it->second;
    // Entries are never removed, so the map's size is the next free offset: the first name gets
    // 0xC000, the second 0xC001.
    const Cardinal format = 0xC000 + static_cast<Cardinal>(s.Formats.size());
    s.Formats[key] = format;
    return format;
}

Integer GetClassName(HWND AWnd, Char* AClassName, Integer AMaxCount) {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    auto it = s.Windows.find(AWnd);
    if (it == s.Windows.end() || AMaxCount <= 0 || !AClassName) {
        SetLastOSError(EINVAL); // no window of that handle
        return 0;
    }
    // AMaxCount includes the terminator: with 5, TPUtilWindow is cut to TPUt and 4 is returned.
    const Integer n = std::min<Integer>(static_cast<Integer>(it->second.ClassName.size()), AMaxCount - 1);
    std::copy_n(it->second.ClassName.data(), n, AClassName);
    AClassName[n] = 0;
    return n;
}

Cardinal GetWindowThreadProcessId(HWND AWnd, Cardinal* AProcessId) {
    TClipboardState& s = State();
    std::lock_guard<std::mutex> g(s.Lock);
    auto it = s.Windows.find(AWnd);
    if (it == s.Windows.end()) {
        if (AProcessId) *AProcessId = 0;
        SetLastOSError(EINVAL);
        return 0;
    }
    if (AProcessId) *AProcessId = static_cast<Cardinal>(GetCurrentProcessId());
    return it->second.ThreadId;
}

// ---- TClipboard ----

void TClipboard::Open() {
    if (fOpenRefCount == 0) {
        if (!OpenClipboard(ClipboardUtilWindow()))
            throw EClipboardException(Format(u"Cannot open clipboard: %s", {SysErrorMessage(GetLastOSError())}));
        fEmptied = false;
    }
    ++fOpenRefCount;
}

void TClipboard::Close() {
    // A Close without an Open is ignored; with a count below 0 the next Open would skip the real
    // opening.
    if (fOpenRefCount == 0) return;
    if (--fOpenRefCount == 0) CloseClipboard();
}

void TClipboard::Clear() {
    Open();
    try {
        EmptyClipboard();
    } catch (...) {
        Close();
        throw;
    }
    Close();
}

void TClipboard::Adding() {
    // the first format written in one opening replaces what the clipboard held
    if (fOpenRefCount > 0 && !fEmptied) {
        EmptyClipboard();
        fEmptied = true;
    }
}

bool TClipboard::HasFormat(Cardinal AFormat) { return IsClipboardFormatAvailable(AFormat); }

String TClipboard::AsText() {
    const TBytes data = GetBuffer(CF_UNICODETEXT);
    String s(data.size() / 2, u'\0');
    if (!s.empty()) std::copy_n(data.data(), s.size() * 2, reinterpret_cast<uint8_t*>(s.data()));
    // text put there by the platform's functions ends at its terminating zero
    if (const size_t end = s.find(u'\0'); end != String::npos) s.resize(end);
    return s;
}

void TClipboard::SetAsText(const String& AValue) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(AValue.data());
    SetBuffer(CF_UNICODETEXT, TBytes(p, p + AValue.size() * 2));
}

TBytes TClipboard::GetBuffer(Cardinal AFormat) {
    Open();
    TBytes data;
    // The result is not checked: an absent format comes back as an empty array, which AsText turns
    // into an empty string.
    GetClipboardData(AFormat, data);
    Close();
    return data;
}

// Called alone, each write is an opening of its own and replaces everything. To offer several
// formats together, wrap the writes in one Open and Close: the first empties, the later ones add.
void TClipboard::SetBuffer(Cardinal AFormat, const TBytes& AData) {
    Open();
    Adding();
    SetClipboardData(AFormat, AData);
    Close();
}

TClipboard* Clipboard() {
    static TClipboard* clipboard = new TClipboard(); // lives to the end of the process
    return clipboard;
}
