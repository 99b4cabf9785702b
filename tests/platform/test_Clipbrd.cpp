// The in-process clipboard: one thread at a time, text and custom formats, the open window and the owner.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>

#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/SysInfo.h"

namespace {
// Runs f and turns a thrown Exception into "ClassName: Message", so one comparison covers both the
// type and the text. "(none)" means that f returned normally; a C++ exception of another kind
// passes through.
template <class F> String ErrorOf(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.ClassName() + u": " + e.Message();
    }
    return u"(none)";
}
} // namespace

TEST(Clipboard, TextAndCustomFormats) {
    TClipboard clip;
    clip.SetAsText(u"Účet č. 12345");
    EXPECT_TRUE(clip.HasFormat(CF_UNICODETEXT));
    EXPECT_EQ(clip.AsText(), u"Účet č. 12345");
    EXPECT_EQ(Clipboard()->AsText(), u"Účet č. 12345"); // one clipboard for the process

    const Cardinal rows = RegisterClipboardFormat(u"Kelvara.Rows");
    // Registered formats are numbered from 0xC000 up, apart from the predefined CF_ constants, and
    // their names compare without regard to case.
    EXPECT_GE(rows, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormat(u"KELVARA.ROWS"), rows);
    EXPECT_NE(RegisterClipboardFormat(u"Kelvara.Other"), rows);
    EXPECT_EQ(RegisterClipboardFormat(u""), 0u);

    // formats written in one opening stay together; a later write replaces them all
    clip.Open();
    clip.SetAsText(u"a");
    clip.SetBuffer(rows, TBytes{1, 2, 3});
    clip.Close();
    EXPECT_EQ(clip.GetBuffer(rows), (TBytes{1, 2, 3}));
    EXPECT_EQ(clip.AsText(), u"a");
    // Outside an Open and Close pair this write is an opening of its own, so the text goes too,
    // and a missing text reads as an empty string, not as an error.
    clip.SetBuffer(rows, TBytes{4});
    EXPECT_FALSE(clip.HasFormat(CF_UNICODETEXT));
    EXPECT_EQ(clip.AsText(), u"");
    clip.Clear();
    EXPECT_FALSE(clip.HasFormat(rows));

    // the functions need the clipboard open by the caller
    TBytes data;
    EXPECT_FALSE(SetClipboardData(CF_TEXT, TBytes{1}));
    EXPECT_FALSE(GetClipboardData(CF_TEXT, data));
    EXPECT_FALSE(CloseClipboard());
}

TEST(Clipboard, AnotherThreadCannotOpenItAndSeesWhoHoldsIt) {
    // The step passes control between the threads: 1 means the holder has the clipboard open, 2
    // that the checks are done, 3 that it is closed. The holder sets the two plain variables
    // before it stores 1, so the main thread may read them once it has seen that value.
    std::atomic<int> step{0};
    HWND holderWindow = 0;
    Cardinal holderThread = 0;
    std::thread holder([&] {
        TClipboard clip;
        clip.Open();
        clip.SetAsText(u"held");
        holderWindow = ClipboardUtilWindow();
        holderThread = GetCurrentThreadId();
        step = 1;
        while (step != 2) std::this_thread::yield();
        clip.Close();
        step = 3;
    });
    while (step != 1) std::this_thread::yield();

    TClipboard mine;
    EXPECT_EQ(ErrorOf([&] { mine.Open(); }), u"EClipboardException: Cannot open clipboard: " + SysErrorMessage(EBUSY));
    // The class raises an exception where the function returns false and leaves the reason in the
    // last OS error, which is read before a further call can replace it.
    EXPECT_FALSE(OpenClipboard(0));
    EXPECT_EQ(GetLastOSError(), static_cast<Cardinal>(EBUSY));
    EXPECT_EQ(GetOpenClipboardWindow(), holderWindow);
    EXPECT_EQ(GetClipboardOwner(), holderWindow);
    EXPECT_NE(holderWindow, ClipboardUtilWindow());
    Char name[200];
    EXPECT_EQ(GetClassName(holderWindow, name, 200), 12);
    EXPECT_EQ(String(name), u"TPUtilWindow");
    Cardinal pid = 0;
    EXPECT_EQ(GetWindowThreadProcessId(holderWindow, &pid), holderThread);
    EXPECT_EQ(pid, static_cast<Cardinal>(GetCurrentProcessId()));
    // No window has this handle: the result is 0, and pid is overwritten with 0 instead of keeping
    // the process id from the call above.
    EXPECT_EQ(GetWindowThreadProcessId(0x7777, &pid), 0u);
    EXPECT_EQ(pid, 0u);
    EXPECT_EQ(GetClassName(0x7777, name, 200), 0);

    step = 2;
    while (step != 3) std::this_thread::yield();
    holder.join();
    EXPECT_EQ(GetOpenClipboardWindow(), 0u);
    // The text outlives both the closing and the thread that wrote it.
    EXPECT_EQ(mine.AsText(), u"held");
}
