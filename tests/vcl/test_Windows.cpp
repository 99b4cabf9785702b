/*
 * Runs a Win32-style window layer through creation, message order, painting, focus, threads and
 * timers, without a user at the screen. Most tests create windows whose handlers log into a shared
 * Recorder, act on them, pump the queue with ProcessWindowMessages or paint at once with
 * UpdateWindow, then compare the log with the expected order. Tests about time set the message
 * clock by hand, so timers come due at known moments. Windows, the queue and the clock outlive a
 * single test, so the fixture destroys, drains and resets them after each one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "platform/rtl/SysInfo.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Windows.h"

namespace {

// Records the messages a window gets, as "<name>:<message>".
struct Recorder {
    // Entries stand in the order the handlers were entered. Tests clear the log just before the
    // step they check, so that creation and show messages don't get into the comparison.
    std::vector<std::string> Log;
    std::vector<Cardinal> Watched{WM_CREATE, WM_DESTROY, WM_PAINT, WM_ERASEBKGND, WM_TIMER, WM_SETFOCUS,
                                  WM_KILLFOCUS, WM_SIZE, WM_MOVE, WM_SHOWWINDOW, WM_ENABLE, WM_USER};
    std::map<std::string, HWND> Handles;
    // The returned handler keeps a pointer to this Recorder, so the Recorder must outlive each
    // window that uses it. The message is logged before DefWindowProc runs, so messages sent from
    // inside that call come later in the log: WM_PAINT first, then WM_ERASEBKGND.
    TWindowHandler Handler(const std::string& name) {
        return [this, name](TMessage& m) {
            for (Cardinal w : Watched)
                if (m.Msg == w) Log.push_back(name + ":" + std::to_string(m.Msg));
            // The handle is known once the window exists; the window's own name finds it.
            HWND self = 0;
            // The match is by class name, so a test that needs default handling has to give the
            // window the same class name as its recorder name and list it in AllWindows. Without a
            // match self stays 0; with several, the last one wins.
            for (HWND h : AllWindows)
                if (GetClassName(h) == FromUtf8(name)) self = h;
            m.Result = DefWindowProc(self, m.Msg, m.WParam, m.LParam);
        };
    }
    // Filled by the tests after CreateWindowEx returns, so messages that arrive during creation
    // are handled with self equal to 0.
    std::vector<HWND> AllWindows;
};

std::string M(const char* name, Cardinal msg) { return std::string(name) + ":" + std::to_string(msg); }

struct WindowsFixture : ::testing::Test {
    Recorder r;
    // Runs while r is still alive, because the handlers log WM_DESTROY into it. The queue is
    // drained last, so that messages left by one test don't reach the next one.
    void TearDown() override {
        for (HWND h : GetTopLevelWindows()) DestroyWindow(h);
        EXPECT_EQ(WindowCount(), 0);
        UseSystemMessageClock();
        MSG m;
        while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {}
    }
};

} // namespace

TEST_F(WindowsFixture, CreateDestroyAndTheOrderOfMessages) {
    HWND top = CreateWindowEx(0, u"TForm", u"Top", WS_OVERLAPPED, 10, 10, 200, 100, 0, r.Handler("top"));
    HWND child = CreateWindowEx(0, u"TPanel", u"", WS_CHILD, 0, 0, 50, 50, top, r.Handler("child"));
    ASSERT_TRUE(IsWindow(top));
    EXPECT_GT(child, top); // handles grow
    EXPECT_EQ(GetParent(child), top);
    EXPECT_EQ(GetClassName(child), u"TPanel");
    DestroyWindow(top);
    EXPECT_FALSE(IsWindow(child));
    // The parent hears of its end before its child does, the same order as at creation.
    std::vector<std::string> expected{M("top", WM_CREATE), M("child", WM_CREATE), M("top", WM_DESTROY),
                                      M("child", WM_DESTROY)};
    EXPECT_EQ(r.Log, expected);
    // No window has the handle given as the parent, so creation fails and returns 0.
    EXPECT_EQ(CreateWindowEx(0, u"X", u"", WS_CHILD, 0, 0, 1, 1, 0x7FFFFFFF, nullptr), 0u);
}

TEST_F(WindowsFixture, PostedMessagesPaintAndTimersInTheirOrder) {
    // The clock stands still at 1000 from here on; only AdvanceMessageClock moves it.
    SetMessageClock(1000);
    HWND w = CreateWindowEx(0, u"w", u"", 0, 0, 0, 10, 10, 0, r.Handler("w"));
    // From now on the handler passes the real handle to DefWindowProc, which the paint below
    // depends on.
    r.AllWindows.push_back(w);
    ShowWindow(w, SW_SHOW);
    // Set at 1000 with an interval of 100, so it comes due at 1100, exactly where the first
    // advance below puts the clock.
    SetTimer(w, 7, 100, nullptr);
    PostMessage(w, WM_USER, 1, 2);
    r.Log.clear();
    EXPECT_EQ(ProcessWindowMessages(), 2); // the posted message, then the paint; the timer is not due
    // Three entries for two processed messages: the erase is sent from within the paint and isn't
    // counted as a message of the queue.
    std::vector<std::string> expected{M("w", WM_USER), M("w", WM_PAINT), M("w", WM_ERASEBKGND)};
    EXPECT_EQ(r.Log, expected);
    EXPECT_FALSE(HasWaitingMessage());
    AdvanceMessageClock(100);
    r.Log.clear();
    EXPECT_EQ(ProcessWindowMessages(), 1);
    EXPECT_EQ(r.Log, std::vector<std::string>{M("w", WM_TIMER)});
    // A timer fires once however long the clock was away, then waits its interval again.
    AdvanceMessageClock(1000);
    // The clock went from 1100 to 2100, ten intervals, yet one WM_TIMER comes and the next call
    // finds nothing.
    EXPECT_EQ(ProcessWindowMessages(), 1);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    ASSERT_TRUE(KillTimer(w, 7));
    AdvanceMessageClock(1000);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    EXPECT_FALSE(PostMessage(0x7FFFFFFF, WM_USER, 0, 0));
    // A quit message stays for the loop that waits for it.
    PostQuitMessage(3);
    EXPECT_EQ(ProcessWindowMessages(), 0);
    MSG m;
    // GetMessage returns false for the quit message and still fills m, whose wParam carries the
    // exit code 3.
    EXPECT_FALSE(GetMessage(m, 0, 0, 0));
    EXPECT_EQ(m.wParam, 3u);
}

TEST_F(WindowsFixture, InvalidationReachesChildrenUnlessClipped) {
    HWND top = CreateWindowEx(0, u"top", u"", WS_VISIBLE, 0, 0, 100, 100, 0, r.Handler("top"));
    HWND child = CreateWindowEx(0, u"child", u"", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, top, r.Handler("child"));
    r.AllWindows = {top, child};
    // Uses up the first paint, so that the update region is empty before the test invalidates
    // anything itself.
    ProcessWindowMessages();
    TRect u;
    EXPECT_FALSE(GetUpdateRect(top, &u, false));
    TRect part(0, 0, 15, 15);
    InvalidateRect(top, &part, false);
    EXPECT_TRUE(GetUpdateRect(child, &u, false));
    // The child covers 10..30 of the parent in both directions. Cut with 0..15 that leaves 10..15,
    // and less the child's origin of 10 it is 0..5.
    EXPECT_EQ(u, TRect(0, 0, 5, 5)); // the child's share, in its own coordinates
    // Clears the child's pending region; otherwise the check after the next invalidation would
    // find the old one.
    ProcessWindowMessages();
    SetWindowLong(top, GWL_STYLE, GetWindowLong(top, GWL_STYLE) | WS_CLIPCHILDREN);
    InvalidateRect(top, nullptr, true);
    EXPECT_FALSE(GetUpdateRect(child, &u, false));
    r.Log.clear();
    // Paints at once, without a pass through the queue. The child has nothing to paint, so the
    // parent's two entries stand alone.
    UpdateWindow(top);
    EXPECT_EQ(r.Log, (std::vector<std::string>{M("top", WM_PAINT), M("top", WM_ERASEBKGND)}));
    // A hidden window is not painted.
    ShowWindow(child, SW_HIDE);
    InvalidateRect(child, nullptr, false);
    r.Log.clear();
    ProcessWindowMessages();
    // Hiding the child may cause other messages, so only the absence of its paint is checked.
    for (const auto& l : r.Log) EXPECT_NE(l, M("child", WM_PAINT));
}

TEST_F(WindowsFixture, BoundsFramesAndCoordinates) {
    HWND top = CreateWindowEx(0, u"T", u"", WS_CAPTION | WS_BORDER, 100, 50, 300, 200, 0, r.Handler("top"));
    HWND child = CreateWindowEx(WS_EX_CLIENTEDGE, u"C", u"", WS_CHILD, 10, 20, 50, 40, top, r.Handler("child"));
    // The result is a TRect of four border widths, not a rectangle: 3 on each side, with the
    // caption height added at the top.
    TRect m = GetNonClientMargins(top);
    EXPECT_EQ(m, TRect(3, 3 + GetSystemMetrics(SM_CYCAPTION), 3, 3));
    TRect c;
    GetClientRect(child, c);
    // The client edge takes 2 on each side: 50 - 4 = 46 and 40 - 4 = 36.
    EXPECT_EQ(c, TRect(0, 0, 46, 36));
    TPoint p(0, 0);
    ClientToScreen(child, p);
    // The sum goes from the outside in: window position, the parent's margin, the child's
    // position, the child's edge. For x that is 100 + 3 + 10 + 2 = 115.
    EXPECT_EQ(p, Point(100 + 3 + 10 + 2, 50 + m.Top + 20 + 2));
    ScreenToClient(child, p);
    EXPECT_EQ(p, Point(0, 0));
    r.Log.clear();
    MoveWindow(child, 15, 20, 60, 40, true);
    // Both the left side (10 to 15) and the width (50 to 60) change, so both messages come, the
    // move before the size.
    EXPECT_EQ(r.Log, (std::vector<std::string>{M("child", WM_MOVE), M("child", WM_SIZE)}));
    TRect wr;
    GetWindowRect(child, wr);
    // The window rectangle includes the edge, so the width is the full 60 and not the client's 56.
    EXPECT_EQ(wr.Width(), 60);
}

TEST_F(WindowsFixture, VisibilityEnablingFocusAndText) {
    HWND top = CreateWindowEx(0, u"top", u"Caption", 0, 0, 0, 100, 100, 0, r.Handler("top"));
    HWND a = CreateWindowEx(0, u"a", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, r.Handler("a"));
    HWND b = CreateWindowEx(0, u"b", u"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, top, r.Handler("b"));
    r.AllWindows = {top, a, b};
    EXPECT_FALSE(IsWindowVisible(a)); // its parent is hidden
    ShowWindow(top, SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(a));
    EXPECT_EQ(GetWindowText(top), u"Caption");
    SetWindowText(top, u"Nový titulok");
    EXPECT_EQ(GetWindowText(top), u"Nový titulok");
    r.Log.clear();
    SetFocus(a);
    SetFocus(b);
    EXPECT_EQ(GetFocus(), b);
    // The old holder hears of its loss before the new one hears of its gain.
    EXPECT_EQ(r.Log, (std::vector<std::string>{M("a", WM_SETFOCUS), M("a", WM_KILLFOCUS), M("b", WM_SETFOCUS)}));
    // A disabled window loses the focus and cannot take it.
    EnableWindow(b, false);
    EXPECT_FALSE(IsWindowEnabled(b));
    EXPECT_EQ(GetFocus(), 0u);
    EXPECT_EQ(SetFocus(b), 0u);
    DestroyWindow(a);
    EXPECT_EQ(GetChildWindows(top), std::vector<HWND>{b});
}

TEST_F(WindowsFixture, OtherThreadsPostAndSend) {
    std::vector<Cardinal> got;
    // The handler holds got by reference, and got ends with the test body, before TearDown runs.
    // The window is therefore destroyed at the end of the body.
    HWND w = CreateWindowEx(0, u"T", u"", 0, 0, 0, 10, 10, 0, [&](TMessage& m) {
        if (m.Msg >= WM_USER) {
            got.push_back(m.Msg);
            m.Result = LRESULT(m.WParam * 2);
        }
    });
    LRESULT sent = 0;
    std::thread t([&] {
        PostMessage(w, WM_USER + 1, 0, 0);
        sent = SendMessage(w, WM_USER + 2, 21, 0); // waits until the window's thread handles it
    });
    // The window's thread handles the posted and the sent message when it looks at its queue.
    for (int i = 0; i < 400 && got.size() < 2; ++i) {
        ProcessWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // sent is written by the other thread, so it is read only after the join. The handler doubles
    // WParam, hence 21 gives 42.
    t.join();
    EXPECT_EQ(sent, 42);
    ASSERT_EQ(got.size(), 2u);
    // The sum (WM_USER + 1) + (WM_USER + 2) accepts the two messages in either order.
    EXPECT_EQ(got[0] + got[1], 2 * WM_USER + 3);
    DestroyWindow(w);
}

TEST_F(WindowsFixture, PaintingLandsOnTheSurfaceOfTheTopLevelWindow) {
    // Declared before the call so that the handler can capture it. Messages sent during creation
    // still see 0 here.
    HWND top = 0;
    top = CreateWindowEx(0, u"T", u"", WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 40, 30, 0, [&](TMessage& m) {
        if (m.Msg == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(top, ps);
            FillRectColor(dc, TRect(0, 0, 40, 30), clRed);
            EndPaint(top, ps);
        } else m.Result = DefWindowProc(top, m.Msg, m.WParam, m.LParam);
    });
    HWND child = 0;
    child = CreateWindowEx(0, u"C", u"", WS_CHILD | WS_VISIBLE, 10, 10, 10, 10, top, [&](TMessage& m) {
        if (m.Msg == WM_PAINT) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(child, ps);
            FillRectColor(dc, TRect(0, 0, 100, 100), clBlue); // clipped to the child
            EndPaint(child, ps);
        } else m.Result = DefWindowProc(child, m.Msg, m.WParam, m.LParam);
    });
    // Paints the parent and, with it, the visible child, both onto the one surface read below.
    UpdateWindow(top);
    TBitmap* s = GetWindowSurface(top);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->PixelValue(5, 5), 0xFFFF0000u);
    // The point (12, 12) lies within the child's 10..20 and is blue. (25, 25) lies inside the
    // child's oversized fill but outside the child, so it stays red.
    EXPECT_EQ(s->PixelValue(12, 12), 0xFF0000FFu);
    EXPECT_EQ(s->PixelValue(25, 25), 0xFFFF0000u);
    EXPECT_EQ(GetWindowSurface(child), nullptr);
    // a child window that goes leaves its parent's picture where it stood
    DestroyWindow(child);
    // The child's former place has to be painted again by the parent, which turns (12, 12) from
    // blue to red.
    UpdateWindow(top);
    s = GetWindowSurface(top);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->PixelValue(12, 12), 0xFFFF0000u);
    DestroyWindow(top);
}

// A painting whose window loses its surface (a handler that frees the form, or that places the form inside
// another window) goes on drawing into the context it holds and gives it back: the context draws into nothing
// once the surface is gone, and nothing of it lands on the window that holds the form now.
TEST_F(WindowsFixture, AContextOutlivesTheSurfaceItsWindowLosesWhileItPaints) {
    // Four passes: the window is destroyed or made a child, each time once inside WM_PAINT and
    // once with a context held from GetDC.
    for (const bool destroyed : {true, false}) {
        for (const bool painting : {true, false}) {
            SCOPED_TRACE(std::string(destroyed ? "destroyed" : "made a child") + (painting ? ", painting" : ", held"));
            HWND host = CreateWindowEx(0, u"T", u"", WS_VISIBLE, 100, 100, 60, 50, 0, [](TMessage& m) {
                m.Result = DefWindowProc(0, m.Msg, m.WParam, m.LParam);
            });
            HWND top = 0;
            auto away = [&](HWND self) {
                if (destroyed) DestroyWindow(self);
                else SetParent(self, host);
            };
            top = CreateWindowEx(0, u"T", u"", WS_VISIBLE, 0, 0, 40, 30, 0, [&](TMessage& m) {
                if (m.Msg == WM_PAINT) {
                    PAINTSTRUCT ps;
                    const HWND self = top;
                    HDC dc = BeginPaint(self, ps);
                    // The surface goes away between BeginPaint and the drawing. From here on the
                    // handler uses only its locals self, dc and ps.
                    away(self);
                    FillRectColor(dc, TRect(0, 0, 40, 30), clRed);
                    EndPaint(self, ps);
                } else m.Result = DefWindowProc(top, m.Msg, m.WParam, m.LParam);
            });
            if (painting) {
                UpdateWindow(top);
            } else {
                HDC dc = GetDC(top);
                away(top);
                FillRectColor(dc, TRect(0, 0, 40, 30), clRed);
                ReleaseDC(top, dc);
            }
            EXPECT_EQ(IsWindow(top), !destroyed);
            // As a child, the window lies at (0, 0) of the host, so a stray red fill would show at
            // (5, 5).
            EXPECT_NE(GetWindowSurface(host)->Canvas()->Pixel(5, 5), clRed);
            DestroyWindow(top);
            DestroyWindow(host);
        }
    }
}

TEST_F(WindowsFixture, CallsOfOtherThreadsRunOnTheMainThread) {
    // Synchronized and queued calls go to the thread named here. The setting isn't tied to the
    // fixture, so the test puts it back to 0 at its end.
    SetMainThreadID(GetCurrentThreadId());
    std::vector<Cardinal> ranOn;
    std::atomic<bool> finished{false};
    Integer answer = 0;
    std::thread t([&] {
        SynchronizeCall([&] { ranOn.push_back(GetCurrentThreadId()); });
        QueueCall([&] { ranOn.push_back(GetCurrentThreadId()); });
        try {
            SynchronizeCall([] { throw EAbort(u"stopped"); });
        } catch (const EAbort&) {
            answer = 42;
        }
        finished = true;
    });
    for (int i = 0; i < 400 && !finished; ++i) {
        ProcessWindowMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    t.join();
    // QueueCall doesn't wait for its call to run, so one more pump after the join picks up a call
    // that may still be queued.
    ProcessWindowMessages();
    ASSERT_EQ(ranOn.size(), 2u);
    EXPECT_EQ(ranOn[0], GetCurrentThreadId());
    EXPECT_EQ(ranOn[1], GetCurrentThreadId());
    EXPECT_EQ(answer, 42); // the failure went back to the caller
    SetMainThreadID(0);
}

TEST_F(WindowsFixture, TimerComponentFiresOnTheClock) {
    SetMessageClock(0);
    Integer ticks = 0;
    // Lives outside the timer's block, so the object behind the event outlives the timer that
    // calls it.
    struct Counter {
        Integer* n;
        void Tick(TObject*) { ++*n; }
    } counter{&ticks};
    {
        TTimer timer;
        timer.SetInterval(250);
        timer.SetOnTimer(TNotifyEvent(&counter, &Counter::Tick));
        ProcessWindowMessages();
        EXPECT_EQ(ticks, 0);
        AdvanceMessageClock(250);
        ProcessWindowMessages();
        EXPECT_EQ(ticks, 1);
        timer.SetEnabled(false);
        AdvanceMessageClock(1000);
        ProcessWindowMessages();
        EXPECT_EQ(ticks, 1);
        // Enabling starts a fresh interval at 1250, so the next tick comes at 1500. The time spent
        // disabled isn't made up.
        timer.SetEnabled(true);
        AdvanceMessageClock(250);
        ProcessWindowMessages();
        EXPECT_EQ(ticks, 2);
    }
    // Any window the timer used must be gone once the timer is.
    EXPECT_EQ(WindowCount(), 0);
}
