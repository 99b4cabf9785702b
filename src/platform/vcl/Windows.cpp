// The window registry, the message queues and the painting of windows.
#include "platform/vcl/Windows.h"
#include "platform/vcl/AppExceptions.h"

#include <atomic>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "platform/rtl/Interaction.h"
#include "platform/rtl/SysInfo.h"
#include "platform/vcl/GdiInternal.h"
#include "platform/vcl/StandardScrollBars.h"
#include "platform/vcl/WindowInsets.h"

namespace {

// Due is a point in time on the message clock and Elapse the period that Next adds when it arms
// the timer again. Wnd is 0 for a timer that belongs to a thread only.
struct TWindowTimer {
    HWND Wnd;
    UINT_PTR Id;
    Cardinal Elapse;
    UInt64 Due;
    TIMERPROC Proc;
};

// A message sent from another thread, waiting for the window's thread to handle it.
struct TSentMessage {
    MSG Msg;
    LRESULT Result = 0;
    // For a sent message this is set and read under gLock. SynchronizeCall uses the same struct
    // for its calls, and there gCallLock guards it.
    bool Done = false;
    std::exception_ptr Error;
};

// What one thread has waiting, with its focus, active window and mouse capture. QueueOf makes a
// queue on first use and none is removed, so a reference to one stays valid while gLock is
// released. Wake is of the "any" kind because it waits on a lock of a recursive mutex.
struct TThreadQueue {
    std::deque<MSG> Posted;
    // Shared with the sender, which may give up when the window goes while its message still
    // stands here.
    std::deque<std::shared_ptr<TSentMessage>> Sent;
    std::vector<TWindowTimer> Timers;
    // A flag rather than a queued message: Next makes up the WM_QUIT once no posted message
    // matches.
    bool Quit = false;
    Integer QuitCode = 0;
    HWND Focus = 0, Active = 0, Capture = 0;
    std::condition_variable_any Wake;
};

// One window, owned by gWindows. Relatives are held as handles and looked up each time, so a
// relative that has gone is simply not found instead of leaving a stale pointer.
struct TWindowRec {
    HWND Handle = 0;
    TWindowHandler Handler;
    String ClassName;
    String Text;
    Cardinal Style = 0, ExStyle = 0;
    HWND Parent = 0;
    std::vector<HWND> Children; // top of the z-order first
    TRect Bounds;               // in the parent's client coordinates (the screen for top-level windows)
    Cardinal ThreadId = 0;
    NativeInt UserData = 0, Id = 0;
    std::unique_ptr<TRegion> Update; // client coordinates; nullptr: nothing to paint
    bool Erase = false;
    bool FrameInvalid = false;
    std::unique_ptr<TBitmap> Surface; // top-level windows only
    bool RestoreToMaximized = false;  // minimised from the maximised state
    bool OwnFrame = false;            // Frame replaces the frame of the styles
    TRect Frame;
    TRect Inset;                             // inside the frame, in every style (a control's bevel)
    std::map<Cardinal, Cardinal> MenuStates; // window-menu commands that are not simply enabled
};

// Guards the windows and the queues. It is recursive because functions that hold it call others
// that take it, as WindowFromPoint does with ScreenToClient. SendMessage releases only its own
// hold, so a caller must let go of the lock before sending, or the handler runs under it.
std::recursive_mutex gLock;
std::map<HWND, std::unique_ptr<TWindowRec>> gWindows;
std::map<Cardinal, std::unique_ptr<TThreadQueue>> gQueues;
// Counted up for each new window, so the order of gWindows by handle is the order in which the
// windows were made. Painting in Next and the search in WindowFromPoint lean on that.
HWND gNextHandle = 0x1000;
HWND gForeground = 0;
// The contexts handed out on windows' surfaces and not yet given back: a window destroyed or made a child while
// one is in use (a painting handler that frees the form, or places it in another) takes its surface away from them.
std::vector<HDC> gSurfaceDCs;

// The contexts in use on a surface that goes draw into nothing from now on.
void DropSurfaceDCs(const TBitmap* surface) {
    if (!surface) return;
    for (HDC dc : gSurfaceDCs)
        if (dc->Bitmap == surface) {
            // The context itself lives on until its holder gives it back. With no bitmap,
            // TellPainted then reports nothing for it.
            dc->DropSurface();
            dc->Bitmap = nullptr;
        }
}

bool gManualClock = false;
UInt64 gClock = 0;
std::mutex gClockLock;

// The clock has a lock of its own, which is also taken while gLock is held (SetTimer, Next). Code
// that holds gClockLock must therefore not ask for gLock.
UInt64 ClockNow() {
    std::lock_guard<std::mutex> lock(gClockLock);
    return gManualClock ? gClock : GetTickCount64();
}

// Call with gLock held. A thread that has no queue yet gets one, also when another thread posts to
// it first.
TThreadQueue& QueueOf(Cardinal threadId) {
    auto& q = gQueues[threadId];
    if (!q) q = std::make_unique<TThreadQueue>();
    return *q;
}

// Call with gLock held, and use the pointer only as long as it is held. After a handler has run
// the window may be gone, which is why callers look it up again after sending a message.
TWindowRec* Find(HWND wnd) {
    auto it = gWindows.find(wnd);
    return it == gWindows.end() ? nullptr : it->second.get();
}

bool gOwnFramesInEffect = true;
// The inset is added to whichever frame applies. A captioned window with a sizing frame has
// margins of 4 at the sides and 4 + 23 = 27 at the top; an inset of 2 all round makes that 6 and
// 29.
TRect FrameOf(const TWindowRec& w) {
    const TRect f = w.OwnFrame && gOwnFramesInEffect ? w.Frame : NonClientMarginsOf(w.Style, w.ExStyle);
    return TRect(f.Left + w.Inset.Left, f.Top + w.Inset.Top, f.Right + w.Inset.Right,
                 f.Bottom + w.Inset.Bottom);
}
// The non-client area: the frame and, inside it, the room of the shown scroll bars.
TRect Margins(const TWindowRec& w) {
    TRect m = FrameOf(w);
    const TRect bars = ScrollBarRoomOf(w.Style);
    m.Right += bars.Right;
    m.Bottom += bars.Bottom;
    return m;
}

// Atomic because other threads read it without a lock when they wake the main thread or report
// painting.
std::atomic<const TDisplayLoop*> gDisplayLoop{nullptr};

// The display loop when the calling thread is the one that shows the windows.
const TDisplayLoop* DisplayLoopHere() {
    const TDisplayLoop* loop = gDisplayLoop.load();
    return loop && GetCurrentThreadId() == MainThreadID() ? loop : nullptr;
}

// Wakes the queue's thread: from its condition, and from the display's wait on the main thread.
void WakeQueue(TThreadQueue& q) {
    q.Wake.notify_all();
    // Only the main thread waits inside the display loop, so only its queue needs the second wake.
    // QueueOf touches the registry, so gLock must be held here.
    if (const TDisplayLoop* loop = gDisplayLoop.load(); loop && &q == &QueueOf(MainThreadID())) loop->Wake();
}

// What a context of the window surfaces painted: its clip box on the surface.
void TellPainted(HDC dc) {
    const TDisplayLoop* loop = gDisplayLoop.load();
    // A context whose surface was taken away has no bitmap left, and one without a clip has no box
    // to report.
    if (!loop || !dc || !dc->Bitmap || !dc->St.Clip) return;
    cairo_rectangle_int_t box;
    cairo_region_get_extents(dc->St.Clip, &box);
    if (box.width > 0 && box.height > 0) loop->Painted(dc->Bitmap, Bounds(box.x, box.y, box.width, box.height));
}

} // namespace

// The frame around the client area, from the styles.
TRect NonClientMarginsOf(Cardinal style, Cardinal exStyle) {
    struct { Cardinal Style, ExStyle; } w{style, exStyle};
    Integer b = 0;
    // The wider frame wins when several styles are set. WS_CAPTION consists of WS_BORDER and
    // WS_DLGFRAME, so it is compared as a whole: a test for any of its bits would take a plain
    // border for a caption.
    if (w.Style & WS_THICKFRAME) b = GetSystemMetrics(SM_CXFRAME);
    else if ((w.Style & WS_CAPTION) == WS_CAPTION || (w.Style & WS_DLGFRAME)) b = GetSystemMetrics(SM_CXDLGFRAME);
    else if (w.Style & WS_BORDER) b = 1;
    if (w.ExStyle & WS_EX_CLIENTEDGE) b += 2;
    if (w.ExStyle & WS_EX_STATICEDGE) b += 1;
    Integer top = b;
    if ((w.Style & WS_CAPTION) == WS_CAPTION)
        top += (w.ExStyle & WS_EX_TOOLWINDOW) ? GetSystemMetrics(SM_CYSMCAPTION) : GetSystemMetrics(SM_CYCAPTION);
    return TRect(b, top, b, b);
}

// The style bits alone decide: a bar takes its 17 pixels as long as its style is set, whatever its
// range.
TRect ScrollBarRoomOf(Cardinal style) {
    return TRect(0, 0, (style & WS_VSCROLL) ? GetSystemMetrics(SM_CXVSCROLL) : 0,
                 (style & WS_HSCROLL) ? GetSystemMetrics(SM_CYHSCROLL) : 0);
}

namespace {

// In its own coordinates, so it starts at 0, 0. A 200 by 100 window with a border of 1 and a
// vertical scroll bar has a client of 181 by 98. Margins larger than the window give an empty
// area, not a negative one.
TRect ClientOf(const TWindowRec& w) {
    TRect m = Margins(w);
    return TRect(0, 0, std::max(0, w.Bounds.Width() - m.Left - m.Right), std::max(0, w.Bounds.Height() - m.Top - m.Bottom));
}

// The window's top-left and its client's top-left in the coordinates of its top-level window.
void Origins(const TWindowRec* w, TPoint& window, TPoint& client) {
    window = TPoint(0, 0);
    const TWindowRec* cur = w;
    while (cur->Parent) {
        const TWindowRec* p = Find(cur->Parent);
        if (!p) break;
        TRect pm = Margins(*p);
        // Bounds are measured in the parent's client area, so each step up adds the parent's
        // margins as well. A child at 10, 5 in a top-level window with margins of 4 and 27 lies at
        // 14, 32. The top-level window's own position on the screen is not part of the result.
        window = window + TPoint(cur->Bounds.Left + pm.Left, cur->Bounds.Top + pm.Top);
        cur = p;
    }
    TRect m = Margins(*w);
    client = window + TPoint(m.Left, m.Top);
}

HWND TopLevelOf(HWND wnd) {
    TWindowRec* w = Find(wnd);
    while (w && w->Parent) {
        TWindowRec* p = Find(w->Parent);
        if (!p) break;
        w = p;
    }
    return w ? w->Handle : 0;
}

// The top-level window's surface follows its size.
TBitmap* SurfaceOf(TWindowRec* top) {
    // Made when first asked for. A change of size resizes the same bitmap object, so contexts in
    // use keep a valid pointer to it.
    if (!top->Surface) top->Surface = std::make_unique<TBitmap>();
    if (top->Surface->Width() != top->Bounds.Width() || top->Surface->Height() != top->Bounds.Height())
        top->Surface->SetSize(top->Bounds.Width(), top->Bounds.Height());
    return top->Surface.get();
}

// A window shows only if it and every window above it have the visible style.
bool Visible(const TWindowRec* w) {
    for (const TWindowRec* cur = w; cur; cur = cur->Parent ? Find(cur->Parent) : nullptr)
        if (!(cur->Style & WS_VISIBLE)) return false;
    return true;
}

// Adds a region in the window's client coordinates, or the whole client area for nullptr, to what
// has to be painted, and goes down into the children. The caller keeps its region, since a copy is
// cut to the client area here. RDW_ALLCHILDREN wins over both RDW_NOCHILDREN and the clipping
// style.
void AddUpdate(TWindowRec* w, cairo_region_t* rgn, bool erase, Cardinal flags) {
    TRect client = ClientOf(*w);
    cairo_rectangle_int_t cr{0, 0, client.Width(), client.Height()};
    cairo_region_t* part = rgn ? cairo_region_copy(rgn) : cairo_region_create_rectangle(&cr);
    cairo_region_intersect_rectangle(part, &cr);
    if (!w->Update) w->Update = std::make_unique<TRegion>();
    cairo_region_union(w->Update->Get(), part);
    if (erase) w->Erase = true;
    if (flags & RDW_FRAME) w->FrameInvalid = true;
    // Children are included unless the parent clips them away (or the caller says).
    bool children = (flags & RDW_ALLCHILDREN) || (!(flags & RDW_NOCHILDREN) && !(w->Style & WS_CLIPCHILDREN));
    if (children) {
        for (HWND ch : w->Children) {
            TWindowRec* c = Find(ch);
            if (!c) continue;
            cairo_region_t* sub = cairo_region_copy(part);
            TRect m = Margins(*c);
            // Moves the region into the child's client coordinates: a point at 30, 40 becomes 18,
            // 28 for a child at 10, 10 with a border of 2.
            cairo_region_translate(sub, -(c->Bounds.Left + m.Left), -(c->Bounds.Top + m.Top));
            // Only the window named by the caller gets its frame marked; the children are
            // invalidated without theirs.
            AddUpdate(c, sub, erase, flags & ~RDW_FRAME);
            cairo_region_destroy(sub);
        }
    }
    // An empty region must not stay behind, because Next takes any region as a reason for
    // WM_PAINT. RDW_INTERNALPAINT keeps it on purpose, so that the message comes although nothing
    // is invalid.
    if (cairo_region_is_empty(w->Update->Get()) && !(flags & RDW_INTERNALPAINT)) w->Update.reset();
    cairo_region_destroy(part);
}

void RemoveUpdate(TWindowRec* w, cairo_region_t* rgn, Cardinal flags) {
    if (w->Update) {
        if (rgn) cairo_region_subtract(w->Update->Get(), rgn);
        else w->Update.reset();
        if (w->Update && cairo_region_is_empty(w->Update->Get())) w->Update.reset();
    }
    // The wish to erase belongs to the region and ends with it.
    if (!w->Update) w->Erase = false;
    if (flags & RDW_ALLCHILDREN)
        for (HWND ch : w->Children)
            if (TWindowRec* c = Find(ch)) RemoveUpdate(c, nullptr, flags);
}

// Runs a handler outside the registry's lock (the handler may create, destroy and send).
std::atomic<TMessageErrorHandler> gMessageError{nullptr};

// The window procedure: an error of a handler stays with the application's handling, not the sender.
LRESULT Deliver(const TWindowHandler& h, HWND handle, Cardinal msg, WPARAM wp, LPARAM lp) {
    // Declared outside the try block, so that after an error that was dealt with, the sender gets
    // the result as far as the handler had set it, else 0.
    TMessage m{};
    m.Msg = msg;
    m.WParam = wp;
    m.LParam = lp;
    m.Result = 0;
    try {
        // A window made without a handler behaves as the default procedure says.
        if (h) h(m);
        else m.Result = DefWindowProc(handle, msg, wp, lp);
    } catch (...) {
        if (!HandleMessageError(handle)) throw;
    }
    return m.Result;
}

} // namespace

// ---- Clock ------------------------------------------------------------------------------------------------------
Cardinal GetMessageClock() { return static_cast<Cardinal>(ClockNow()); }
// From here on time stands still until it is set or advanced again, and timers fall due only by
// that. No queue is woken.
void SetMessageClock(UInt64 ms) {
    std::lock_guard<std::mutex> lock(gClockLock);
    gManualClock = true;
    gClock = ms;
}
void AdvanceMessageClock(UInt64 ms) {
    std::lock_guard<std::mutex> lock(gClockLock);
    // The first advance starts from the real tick count, so the due times of running timers keep
    // their meaning. At tick 5000 an advance of 100 gives 5100, and the clock then stays there.
    if (!gManualClock) {
        gManualClock = true;
        gClock = GetTickCount64();
    }
    gClock += ms;
}
// Only the pointer is kept, so the loop object has to live for as long as it is set.
void SetDisplayLoop(const TDisplayLoop* loop) { gDisplayLoop = loop; }

// Timers keep the due times they have, which are from now on compared with the system's tick
// count.
void UseSystemMessageClock() {
    std::lock_guard<std::mutex> lock(gClockLock);
    gManualClock = false;
}

// ---- Windows ----------------------------------------------------------------------------------------------------
HWND CreateWindowEx(Cardinal exStyle, const String& className, const String& windowName, Cardinal style, Integer x,
                    Integer y, Integer w, Integer h, HWND parent, TWindowHandler handler) {
    HWND handle;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        // From the first window on, the run-time library's ProcessMessages handles window messages.
        static bool hooked = false;
        if (!hooked) {
            hooked = true;
            SetProcessMessagesHook([] { ProcessWindowMessages(); });
        }
        TWindowRec* p = parent ? Find(parent) : nullptr;
        // An unknown parent fails before anything is registered, so no message is sent either.
        if (parent && !p) return 0;
        auto rec = std::make_unique<TWindowRec>();
        handle = ++gNextHandle;
        rec->Handle = handle;
        rec->Handler = std::move(handler);
        rec->ClassName = className;
        rec->Text = windowName;
        rec->Style = style;
        rec->ExStyle = exStyle;
        rec->Parent = parent;
        rec->Bounds = Bounds(x, y, std::max(0, w), std::max(0, h));
        rec->ThreadId = GetCurrentThreadId();
        QueueOf(rec->ThreadId);
        // A new child goes to the front of the list, on top of its siblings.
        if (p) p->Children.insert(p->Children.begin(), handle);
        gWindows[handle] = std::move(rec);
    }
    // Sent after the lock is released, since the handlers may create, destroy or send. The window
    // may be gone afterwards, so it is looked up anew before it is invalidated.
    SendMessage(handle, WM_NCCREATE, 0, 0);
    SendMessage(handle, WM_CREATE, 0, 0);
    if (style & WS_VISIBLE) {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        if (TWindowRec* r = Find(handle)) AddUpdate(r, nullptr, true, RDW_FRAME);
    }
    return handle;
}

bool DestroyWindow(HWND wnd) {
    std::vector<HWND> children;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* w = Find(wnd);
        if (!w) return false;
        // A copy, because each child takes itself out of the parent's list as it is destroyed, and
        // the handlers may change the list too.
        children = w->Children;
    }
    // The window hears WM_DESTROY before its children go and WM_NCDESTROY after them. Its record
    // stays registered through both, so its handlers can still use the handle.
    SendMessage(wnd, WM_DESTROY, 0, 0);
    for (HWND ch : children) DestroyWindow(ch);
    SendMessage(wnd, WM_NCDESTROY, 0, 0);
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    // A handler may have destroyed the window already during one of the messages, and then the
    // work is done.
    if (!w) return true;
    if (TWindowRec* p = Find(w->Parent)) {
        std::erase(p->Children, wnd);
        if (w->Style & WS_VISIBLE) {
            // What the child covered shows its parent again, as when it is hidden.
            const TRect r = w->Bounds;
            cairo_rectangle_int_t cr{r.Left, r.Top, r.Width(), r.Height()};
            cairo_region_t* rg = cairo_region_create_rectangle(&cr);
            AddUpdate(p, rg, true, RDW_NOCHILDREN);
            cairo_region_destroy(rg);
        }
    }
    auto qit = gQueues.find(w->ThreadId);
    if (qit != gQueues.end()) {
        TThreadQueue& q = *qit->second;
        // Posted messages and timers go with the window, so that the loop does not hand out a dead
        // handle. Messages sent by other threads may remain: HandleSent finds no window for them
        // and lets the sender go on.
        std::erase_if(q.Posted, [wnd](const MSG& m) { return m.hwnd == wnd; });
        std::erase_if(q.Timers, [wnd](const TWindowTimer& t) { return t.Wnd == wnd; });
        if (q.Focus == wnd) q.Focus = 0;
        if (q.Active == wnd) q.Active = 0;
        if (q.Capture == wnd) q.Capture = 0;
    }
    if (gForeground == wnd) gForeground = 0;
    // Has to come before the record is erased, which frees the surface that these contexts point
    // to.
    DropSurfaceDCs(w->Surface.get());
    gWindows.erase(wnd);
    return true;
}

bool IsWindow(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return Find(wnd) != nullptr;
}

Integer WindowCount() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return static_cast<Integer>(gWindows.size());
}

TWindowHandler SetWindowHandler(HWND wnd, TWindowHandler handler) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return nullptr;
    std::swap(w->Handler, handler);
    // After the swap the parameter holds the previous handler, so the caller can pass messages on
    // to it or put it back.
    return handler;
}

String GetClassName(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    return w ? w->ClassName : String();
}

// ---- Messages ---------------------------------------------------------------------------------------------------
LRESULT SendMessage(HWND wnd, Cardinal msg, WPARAM w, LPARAM l) {
    std::shared_ptr<TSentMessage> sent;
    std::unique_lock<std::recursive_mutex> lock(gLock);
    TWindowRec* rec = Find(wnd);
    if (!rec) return 0;
    if (rec->ThreadId == GetCurrentThreadId()) {
        // A copy, so that the function being run survives when the handler destroys its window or
        // sets another handler.
        TWindowHandler h = rec->Handler;
        lock.unlock();
        return Deliver(h, wnd, msg, w, l);
    }
    // Another thread's window: its thread handles the message when it next looks at its queue.
    sent = std::make_shared<TSentMessage>();
    sent->Msg = MSG{wnd, msg, w, l, GetMessageClock()};
    TThreadQueue& q = QueueOf(rec->ThreadId);
    q.Sent.push_back(sent);
    WakeQueue(q);
    while (!sent->Done) {
        // Wait in small steps, so that a window that goes away meanwhile cannot leave us waiting for ever.
        QueueOf(GetCurrentThreadId()).Wake.wait_for(lock, std::chrono::milliseconds(5));
        // The window went before its message was handled, so the answer is 0, as for an unknown
        // window.
        if (!Find(wnd) && !sent->Done) return 0;
    }
    // An error that the application's handler did not take in the window's thread comes out here,
    // in the sender's thread.
    if (sent->Error) std::rethrow_exception(sent->Error);
    return sent->Result;
}

namespace {

// Handles the messages that other threads have sent to this thread's windows.
void HandleSent(std::unique_lock<std::recursive_mutex>& lock, TThreadQueue& q) {
    while (!q.Sent.empty()) {
        auto s = q.Sent.front();
        // Taken off before it is handled, so that a message loop inside the handler does not find
        // the same message again.
        q.Sent.pop_front();
        TWindowRec* rec = Find(s->Msg.hwnd);
        bool alive = rec != nullptr;
        TWindowHandler h = alive ? rec->Handler : nullptr;
        lock.unlock();
        try {
            if (alive) s->Result = Deliver(h, s->Msg.hwnd, s->Msg.message, s->Msg.wParam, s->Msg.lParam);
        } catch (...) {
            s->Error = std::current_exception();
        }
        lock.lock();
        s->Done = true;
        // The message does not say which thread sent it, so every queue is woken and each waiting
        // sender checks its own message.
        for (auto& [id, other] : gQueues) other->Wake.notify_all();
    }
}

// Window 0 lets every window through; any other one stands for itself and all windows below it.
// The range counts only if lo and hi are not both 0.
bool InFilter(const MSG& m, HWND wnd, Cardinal lo, Cardinal hi) {
    if (wnd && m.hwnd != wnd && !IsChild(wnd, m.hwnd)) return false;
    if (lo == 0 && hi == 0) return true;
    return m.message >= lo && m.message <= hi;
}

// The next message of the thread's queue without waiting.
bool Next(std::unique_lock<std::recursive_mutex>& lock, MSG& out, HWND wnd, Cardinal lo, Cardinal hi, bool remove) {
    // The order is fixed: messages sent by other threads are handled first, then come posted
    // messages, quit, painting and timers. So a steady stream of posted messages holds back
    // painting, and painting holds back timers.
    Cardinal tid = GetCurrentThreadId();
    TThreadQueue& q = QueueOf(tid);
    HandleSent(lock, q);
    for (auto it = q.Posted.begin(); it != q.Posted.end(); ++it) {
        if (!InFilter(*it, wnd, lo, hi)) continue;
        out = *it;
        if (remove) q.Posted.erase(it);
        return true;
    }
    // A quit is not tied to a window, so the window filter is left out and only the message range
    // can hide it.
    if (q.Quit && InFilter(MSG{0, WM_QUIT, 0, 0, 0}, 0, lo, hi)) {
        out = MSG{0, WM_QUIT, WPARAM(q.QuitCode), 0, GetMessageClock()};
        if (remove) q.Quit = false;
        return true;
    }
    // Paint: parents before their children, windows in the order they were made.
    for (auto& [h, rec] : gWindows) {
        // A hidden window keeps its region and gets its WM_PAINT once it shows.
        if (rec->ThreadId != tid || !rec->Update || !Visible(rec.get())) continue;
        MSG m{h, WM_PAINT, 0, 0, GetMessageClock()};
        if (!InFilter(m, wnd, lo, hi)) continue;
        // Painting is not taken off here, even with remove set: the message comes again until
        // BeginPaint, DispatchMessage or a validation clears the region.
        out = m;
        return true;
    }
    UInt64 now = ClockNow();
    TWindowTimer* due = nullptr;
    for (TWindowTimer& t : q.Timers) {
        MSG m{t.Wnd, WM_TIMER, t.Id, 0, 0};
        // The timer that has been due longest goes first, and of two equal ones the one set
        // earlier.
        if (t.Due <= now && InFilter(m, wnd, lo, hi) && (!due || t.Due < due->Due)) due = &t;
    }
    if (due) {
        out = MSG{due->Wnd, WM_TIMER, due->Id, reinterpret_cast<LPARAM>(due->Proc), static_cast<Cardinal>(now)};
        // Counted from now and not from the missed time, so periods that passed unseen are not
        // made up. A timer of 100 that was due at 1000 and is seen at 1350 is next due at 1450.
        // Without remove it stays due.
        if (remove) due->Due = now + std::max<Cardinal>(due->Elapse, 1);
        return true;
    }
    return false;
}

} // namespace

LRESULT DefWindowProc(HWND wnd, Cardinal msg, WPARAM w, LPARAM l) {
    switch (msg) {
    case WM_SETTEXT: {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* rec = Find(wnd);
        if (!rec) return 0;
        rec->Text = l ? String(reinterpret_cast<const Char*>(l)) : String();
        return 1;
    }
    case WM_GETTEXTLENGTH: {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* rec = Find(wnd);
        return rec ? static_cast<LRESULT>(rec->Text.size()) : 0;
    }
    case WM_GETTEXT: {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* rec = Find(wnd);
        if (!rec || w == 0 || !l) return 0;
        // Leaves room for the terminating zero: a buffer of 5 takes 4 characters of a longer text,
        // and the result is 4.
        size_t n = std::min<size_t>(rec->Text.size(), w - 1);
        Char* dst = reinterpret_cast<Char*>(l);
        std::copy_n(rec->Text.data(), n, dst);
        dst[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_CLOSE: DestroyWindow(wnd); return 0;
    // A handler that passes the message on has its drop freed here, so it must have read the files
    // before that.
    case WM_DROPFILES: DragFinish(reinterpret_cast<HDROP>(w)); return 0;
    case WM_SYSCOMMAND:
        // The low four bits are masked off because the platform keeps them for its own use. A
        // close command that is greyed or disabled in the window menu does nothing.
        if ((w & 0xFFF0) == SC_CLOSE && !(GetMenuState(wnd, SC_CLOSE, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED)))
            SendMessage(wnd, WM_CLOSE, 0, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // The pair is needed even though nothing is drawn: BeginPaint takes the region away and
        // lets the window erase its background.
        if (BeginPaint(wnd, ps)) EndPaint(wnd, ps);
        return 0;
    }
    // Zero says that nothing was erased, and BeginPaint passes that on as fErase.
    case WM_ERASEBKGND: return 0;
    case WM_NCHITTEST: return HTCLIENT;
    case WM_MOUSEACTIVATE: return 1;
    default: return 0;
    }
}

bool PostMessage(HWND wnd, Cardinal msg, WPARAM w, LPARAM l) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    Cardinal tid = GetCurrentThreadId();
    // Without a window the message goes to the calling thread's own queue; otherwise it goes to
    // the thread that made the window, whichever thread posts it.
    if (wnd) {
        TWindowRec* rec = Find(wnd);
        if (!rec) return false;
        tid = rec->ThreadId;
    }
    TThreadQueue& q = QueueOf(tid);
    q.Posted.push_back(MSG{wnd, msg, w, l, GetMessageClock()});
    WakeQueue(q);
    return true;
}

bool PostThreadMessage(Cardinal threadId, Cardinal msg, WPARAM w, LPARAM l) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TThreadQueue& q = QueueOf(threadId);
    q.Posted.push_back(MSG{0, msg, w, l, GetMessageClock()});
    WakeQueue(q);
    return true;
}

void PostQuitMessage(Integer exitCode) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TThreadQueue& q = QueueOf(GetCurrentThreadId());
    // Messages that are posted already still come first, and so do those posted before the loop
    // gets round to the quit.
    q.Quit = true;
    q.QuitCode = exitCode;
    WakeQueue(q);
}

bool PeekMessage(MSG& msg, HWND wnd, Cardinal lo, Cardinal hi, Cardinal remove) {
    // Runs before gLock is taken, so that what the display brings in is handled without the lock.
    if (const TDisplayLoop* loop = DisplayLoopHere()) loop->Pump();
    std::unique_lock<std::recursive_mutex> lock(gLock);
    return Next(lock, msg, wnd, lo, hi, remove & PM_REMOVE);
}

bool GetMessage(MSG& msg, HWND wnd, Cardinal lo, Cardinal hi) {
    const TDisplayLoop* display = DisplayLoopHere();
    std::unique_lock<std::recursive_mutex> lock(gLock);
    for (;;) {
        if (display) {
            lock.unlock();
            display->Pump();
            lock.lock();
        }
        // Only a quit gives false, with its exit code in wParam.
        if (Next(lock, msg, wnd, lo, hi, true)) return msg.message != WM_QUIT;
        lock.unlock();
        // Runs calls of other threads, which may do anything, and so needs the lock released. The
        // queue is looked at a second time below because these calls may have posted or
        // invalidated something.
        CheckSynchronize();
        // input that came while the calls ran goes before a timer that fell due meanwhile
        if (display) display->Pump();
        lock.lock();
        if (Next(lock, msg, wnd, lo, hi, true)) return msg.message != WM_QUIT;
        // Wake for new messages, or when the nearest timer is due.
        TThreadQueue& q = QueueOf(GetCurrentThreadId());
        // (the display's events and Wake end its wait early: it need not look in small steps)
        UInt64 wait = display ? 1000 : 50;
        UInt64 now = ClockNow();
        // Shortens the wait to the nearest timer: one due in 20 ms gives 20. One that is due but
        // filtered out gives 0, which is raised to 1 below so that the loop does not spin.
        for (const TWindowTimer& t : q.Timers) wait = std::min<UInt64>(wait, t.Due > now ? t.Due - now : 0);
        if (display) {
            // an idle window waits without spinning
            lock.unlock();
            display->Wait(static_cast<Cardinal>(std::max<UInt64>(wait, 1)));
            lock.lock();
            continue;
        }
        // The upper limit makes the loop look again even if nothing wakes it, for instance after
        // the manual clock was moved.
        q.Wake.wait_for(lock, std::chrono::milliseconds(std::max<UInt64>(wait, 1)));
    }
}

void SetMessageErrorHandler(TMessageErrorHandler handler) { gMessageError = handler; }

bool HandleMessageError(HWND wnd) {
    const TMessageErrorHandler h = gMessageError.load();
    // False when no handler is set. The callers here ask from within a catch block and throw the
    // error on if the answer is false.
    return h && h(wnd);
}

LRESULT DispatchMessage(const MSG& msg) {
    // A timer with a procedure of its own carries it in lParam, where Next put it, and goes past
    // the window's handler.
    if (msg.message == WM_TIMER && msg.lParam) {
        try {
            reinterpret_cast<TIMERPROC>(msg.lParam)(msg.hwnd, WM_TIMER, msg.wParam, msg.time);
        } catch (...) {
            if (!HandleMessageError(msg.hwnd)) throw;
        }
        return 0;
    }
    // Messages posted to a thread have no window to go to; the loop that fetched them has to look
    // at them itself.
    if (!msg.hwnd) return 0;
    LRESULT r = SendMessage(msg.hwnd, msg.message, msg.wParam, msg.lParam);
    if (msg.message == WM_PAINT) {
        // A window that did not paint must not be asked again and again.
        std::lock_guard<std::recursive_mutex> lock(gLock);
        if (TWindowRec* w = Find(msg.hwnd)) RemoveUpdate(w, nullptr, 0);
    }
    return r;
}

namespace {

struct TQueuedCall {
    std::function<void()> Call;
    std::shared_ptr<TSentMessage> Done; // set for a synchronous call
};
// Guards the queued calls alone. It and gLock are taken one after the other and not one inside the
// other, so the two cannot block each other.
std::mutex gCallLock;
std::deque<TQueuedCall> gCalls;
std::condition_variable gCallDone;

} // namespace

void SynchronizeCall(const std::function<void()>& call) {
    // The main thread runs the call at once, because waiting for itself would never end. Any other
    // thread waits until CheckSynchronize has run the call, so it must not hold gLock here: the
    // main thread needs that lock to get there.
    if (GetCurrentThreadId() == MainThreadID()) {
        call();
        return;
    }
    auto done = std::make_shared<TSentMessage>();
    {
        std::lock_guard<std::mutex> lock(gCallLock);
        gCalls.push_back({call, done});
    }
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        WakeQueue(QueueOf(MainThreadID()));
    }
    std::unique_lock<std::mutex> lock(gCallLock);
    gCallDone.wait(lock, [&] { return done->Done; });
    // An error of the call comes out in the thread that asked for it.
    if (done->Error) std::rethrow_exception(done->Error);
}

void QueueCall(std::function<void()> call) {
    // On the main thread the call runs at once, ahead of any that other threads have queued.
    // Elsewhere the function returns without waiting for it.
    if (GetCurrentThreadId() == MainThreadID()) {
        call();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(gCallLock);
        gCalls.push_back({std::move(call), nullptr});
    }
    std::lock_guard<std::recursive_mutex> lock(gLock);
    WakeQueue(QueueOf(MainThreadID()));
}

bool CheckSynchronize() {
    if (GetCurrentThreadId() != MainThreadID()) return false;
    bool any = false;
    for (;;) {
        TQueuedCall c;
        {
            std::lock_guard<std::mutex> lock(gCallLock);
            if (gCalls.empty()) break;
            // Taken off one at a time and run without the lock, so a call may queue others or come
            // back here itself. The loop goes on until the queue is empty, which includes calls
            // added meanwhile.
            c = std::move(gCalls.front());
            gCalls.pop_front();
        }
        any = true;
        std::exception_ptr error;
        try {
            c.Call();
        } catch (...) {
            error = std::current_exception();
        }
        if (c.Done) {
            std::lock_guard<std::mutex> lock(gCallLock);
            // The error goes in before Done, and both under the lock the waiting thread checks
            // with, so that it sees them together.
            c.Done->Error = error;
            c.Done->Done = true;
            gCallDone.notify_all();
        } else if (error) {
            // a queued call's failure belongs to the main thread: its application handles it
            try {
                std::rethrow_exception(error);
            } catch (...) {
                if (!HandleMessageError(0)) throw;
            }
        }
    }
    return any;
}

Integer ProcessWindowMessages() {
    // All queued calls together count as one: three calls and two messages give 3.
    Integer n = CheckSynchronize() ? 1 : 0;
    MSG m;
    while (PeekMessage(m, 0, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit stays for the loop that waits for it.
            PostQuitMessage(static_cast<Integer>(m.wParam));
            break;
        }
        DispatchMessage(m);
        ++n;
    }
    return n;
}

bool HasWaitingMessage() {
    MSG m;
    // Leaves the message in place, but is no mere look: it pumps the display and handles messages
    // sent by other threads, so handlers may run.
    return PeekMessage(m, 0, 0, 0, PM_NOREMOVE);
}

bool HasPostedMessageIn(Cardinal lo, Cardinal hi) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    // Looks at posted messages alone. Unlike a peek it runs no handler and ignores painting,
    // timers and a pending quit.
    for (const MSG& m : QueueOf(GetCurrentThreadId()).Posted)
        if (m.message >= lo && m.message <= hi) return true;
    return false;
}

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, Cardinal elapse, TIMERPROC proc) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    Cardinal tid = GetCurrentThreadId();
    if (wnd) {
        TWindowRec* rec = Find(wnd);
        if (!rec) return 0;
        tid = rec->ThreadId;
    }
    TThreadQueue& q = QueueOf(tid);
    if (!wnd) {
        // Timers without a window get an identifier of their own.
        static UINT_PTR next = 0x7F00;
        // The caller's identifier is not used here, so each such call makes a new timer and the
        // result is needed to stop it.
        id = ++next;
    }
    UInt64 due = ClockNow() + std::max<Cardinal>(elapse, 1);
    // A timer with the same window and identifier is started afresh with the new period and
    // procedure, not doubled.
    for (TWindowTimer& t : q.Timers)
        if (t.Wnd == wnd && t.Id == id) {
            t.Elapse = elapse;
            t.Due = due;
            t.Proc = proc;
            return id ? id : 1;
        }
    q.Timers.push_back(TWindowTimer{wnd, id, elapse, due, proc});
    // The thread may be waiting for longer than this timer runs, so it has to work out its wait
    // again.
    WakeQueue(q);
    // Zero means failure, so a window's timer with identifier 0 answers 1. KillTimer still needs
    // the 0.
    return id ? id : 1;
}

bool KillTimer(HWND wnd, UINT_PTR id) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    // All queues are searched, so a timer can be stopped from any thread.
    for (auto& [tid, q] : gQueues) {
        size_t before = q->Timers.size();
        std::erase_if(q->Timers, [&](const TWindowTimer& t) { return t.Wnd == wnd && t.Id == id; });
        if (q->Timers.size() != before) {
            // Timer messages that were posted for it go too, so that none arrives after the timer
            // was stopped.
            std::erase_if(q->Posted, [&](const MSG& m) { return m.hwnd == wnd && m.message == WM_TIMER && m.wParam == id; });
            return true;
        }
    }
    return false;
}

// ---- Attributes ---------------------------------------------------------------------------------------------------
NativeInt GetWindowLong(HWND wnd, Integer index) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return 0;
    switch (index) {
    case GWL_STYLE: return static_cast<NativeInt>(w->Style);
    case GWL_EXSTYLE: return static_cast<NativeInt>(w->ExStyle);
    case GWL_ID: return w->Id;
    case GWL_USERDATA: return w->UserData;
    case GWL_HWNDPARENT: return static_cast<NativeInt>(w->Parent);
    default: return 0;
    }
}

NativeInt SetWindowLong(HWND wnd, Integer index, NativeInt value) {
    NativeInt old = 0;
    bool styles = false;
    TRect clientBefore, clientAfter;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* w = Find(wnd);
        if (!w) return 0;
        switch (index) {
        case GWL_STYLE:
            old = static_cast<NativeInt>(w->Style);
            w->Style = static_cast<Cardinal>(value);
            styles = true;
            break;
        case GWL_EXSTYLE:
            old = static_cast<NativeInt>(w->ExStyle);
            w->ExStyle = static_cast<Cardinal>(value);
            styles = true;
            break;
        case GWL_ID: old = w->Id; w->Id = value; break;
        case GWL_USERDATA: old = w->UserData; w->UserData = value; break;
        default: return 0;
        }
        if (styles) {
            TWindowRec before = TWindowRec();
            before.Style = index == GWL_STYLE ? Cardinal(old) : w->Style;
            before.ExStyle = index == GWL_EXSTYLE ? Cardinal(old) : w->ExStyle;
            before.Bounds = w->Bounds;
            before.OwnFrame = w->OwnFrame;
            before.Frame = w->Frame;
            before.Inset = w->Inset;
            // Setting WS_VSCROLL on a frameless window 200 wide, for example, takes the client
            // width from 200 to 183.
            clientBefore = ClientOf(before);
            clientAfter = ClientOf(*w);
        }
    }
    if (!styles) return old;
    SendMessage(wnd, WM_STYLECHANGED, WPARAM(index), 0);
    // A scroll bar shown or hidden (or a frame changed) moves the client area's edge, as a frame change does.
    if (clientBefore != clientAfter && IsWindow(wnd)) {
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        TRect c;
        // Asked again, because the handlers of the messages above may have changed the size once
        // more. The size is packed with the height in the upper 16 bits and the width in the lower
        // ones.
        GetClientRect(wnd, c);
        if (c.Width() != clientBefore.Width() || c.Height() != clientBefore.Height())
            SendMessage(wnd, WM_SIZE, 0, LPARAM((c.Height() << 16) | (c.Width() & 0xFFFF)));
    }
    return old;
}

bool ShowWindow(HWND wnd, Integer cmd) {
    bool wasVisible, show = cmd != SW_HIDE;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* w = Find(wnd);
        if (!w) return false;
        wasVisible = w->Style & WS_VISIBLE;
        // Nothing to do when the visibility is already as wanted, except for the commands that
        // also change the minimised or maximised state.
        if (wasVisible == show && cmd != SW_SHOWMAXIMIZED && cmd != SW_MINIMIZE && cmd != SW_RESTORE) return wasVisible;
    }
    // Sent before the style changes, so the handler still finds the window in its old state. The
    // handler may also destroy it, hence the new lookup below.
    if (wasVisible != show) SendMessage(wnd, WM_SHOWWINDOW, show ? 1 : 0, 0);
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return wasVisible;
    if (show) w->Style |= WS_VISIBLE;
    else w->Style &= ~WS_VISIBLE;
    if (cmd == SW_SHOWMAXIMIZED) {
        w->Style = (w->Style | WS_MAXIMIZE) & ~WS_MINIMIZE;
        w->RestoreToMaximized = false;
    } else if (cmd == SW_MINIMIZE || cmd == SW_SHOWMINIMIZED) {
        // Noted only on the way into the minimised state. Minimising again would find WS_MAXIMIZE
        // already cleared and lose the memory of it.
        if (!(w->Style & WS_MINIMIZE)) w->RestoreToMaximized = (w->Style & WS_MAXIMIZE) != 0;
        w->Style = (w->Style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    } else if (cmd == SW_RESTORE || cmd == SW_SHOWNORMAL) {
        w->Style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        w->RestoreToMaximized = false;
    }
    if (show) AddUpdate(w, nullptr, true, RDW_FRAME | RDW_ALLCHILDREN);
    else if (TWindowRec* p = Find(w->Parent)) {
        // What the hidden child covered shows its parent again.
        TRect r = w->Bounds;
        cairo_rectangle_int_t cr{r.Left, r.Top, r.Width(), r.Height()};
        cairo_region_t* rg = cairo_region_create_rectangle(&cr);
        AddUpdate(p, rg, true, RDW_NOCHILDREN);
        cairo_region_destroy(rg);
    }
    return wasVisible;
}

bool IsWindowVisible(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    return w && Visible(w);
}

bool EnableWindow(HWND wnd, bool enable) {
    bool wasDisabled;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* w = Find(wnd);
        if (!w) return false;
        wasDisabled = w->Style & WS_DISABLED;
        // No change means no WM_ENABLE. The result says whether the window was disabled before,
        // not whether the call worked.
        if (wasDisabled == !enable) return wasDisabled;
        if (enable) w->Style &= ~WS_DISABLED;
        else w->Style |= WS_DISABLED;
        if (!enable) {
            TThreadQueue& q = QueueOf(w->ThreadId);
            // A disabled window cannot hold the focus; SetFocus refuses one too.
            if (q.Focus == wnd) q.Focus = 0;
        }
    }
    SendMessage(wnd, WM_ENABLE, enable ? 1 : 0, 0);
    return wasDisabled;
}

bool IsWindowEnabled(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    return w && !(w->Style & WS_DISABLED);
}

HMENU GetSystemMenu(HWND wnd, bool revert) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return 0;
    if (revert) {
        w->MenuStates.clear();
        return 0;
    }
    // The menu has no object of its own: its handle is the window's, and the functions on menu
    // items find the window by it.
    return wnd;
}

Integer EnableMenuItem(HMENU menu, Cardinal id, Cardinal flags) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(menu);
    if (!w) return -1;
    const Integer previous = static_cast<Integer>(w->MenuStates.count(id) ? w->MenuStates[id] : MF_ENABLED);
    // Only states other than enabled are stored, so enabling a command removes its entry.
    const Cardinal state = flags & (MF_GRAYED | MF_DISABLED);
    if (state) w->MenuStates[id] = state;
    else w->MenuStates.erase(id);
    return previous;
}

Integer GetMenuState(HMENU menu, Cardinal id, Cardinal) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(menu);
    // All bits are set in -1, so a test for greyed or disabled holds for a window that is gone.
    // The last parameter is not used: commands are found by identifier only.
    if (!w) return -1;
    auto it = w->MenuStates.find(id);
    return static_cast<Integer>(it == w->MenuStates.end() ? MF_ENABLED : it->second);
}

bool IsIconic(HWND wnd) { return GetWindowLong(wnd, GWL_STYLE) & WS_MINIMIZE; }
bool IsZoomed(HWND wnd) { return GetWindowLong(wnd, GWL_STYLE) & WS_MAXIMIZE; }

bool SetWindowPos(HWND wnd, HWND insertAfter, Integer x, Integer y, Integer cx, Integer cy, Cardinal flags) {
    TRect oldB, newB;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* w = Find(wnd);
        if (!w) return false;
        oldB = w->Bounds;
        newB = oldB;
        if (!(flags & SWP_NOMOVE)) newB = Bounds(x, y, oldB.Width(), oldB.Height());
        // Builds on the position from the line above, so a move and a change of size can each be
        // left out on their own.
        if (!(flags & SWP_NOSIZE)) newB = Bounds(newB.Left, newB.Top, std::max(0, cx), std::max(0, cy));
        w->Bounds = newB;
        if (!(flags & SWP_NOZORDER)) {
            if (TWindowRec* p = Find(w->Parent)) {
                std::erase(p->Children, wnd);
                if (insertAfter == HWND_BOTTOM) p->Children.push_back(wnd);
                else if (insertAfter == HWND_TOP) p->Children.insert(p->Children.begin(), wnd);
                else {
                    // The window goes directly below insertAfter. One that is not among the
                    // siblings sends it to the bottom.
                    auto it = std::find(p->Children.begin(), p->Children.end(), insertAfter);
                    p->Children.insert(it == p->Children.end() ? it : it + 1, wnd);
                }
            }
        }
        if (flags & SWP_SHOWWINDOW) w->Style |= WS_VISIBLE;
        if (flags & SWP_HIDEWINDOW) w->Style &= ~WS_VISIBLE;
        if (!(flags & SWP_NOREDRAW) && (oldB != newB || (flags & SWP_FRAMECHANGED))) {
            AddUpdate(w, nullptr, true, RDW_FRAME | RDW_ALLCHILDREN);
            if (TWindowRec* p = Find(w->Parent)) {
                // The place the window left shows the parent again.
                cairo_rectangle_int_t cr{oldB.Left, oldB.Top, oldB.Width(), oldB.Height()};
                cairo_region_t* rg = cairo_region_create_rectangle(&cr);
                AddUpdate(p, rg, true, RDW_NOCHILDREN);
                cairo_region_destroy(rg);
            }
        }
    }
    // The messages go out without the lock, in the order position, move, size. The record lives on
    // this stack, so a handler may use the pointer only while it handles the message.
    TWindowPos pos{wnd, insertAfter, newB.Left, newB.Top, newB.Width(), newB.Height(), flags};
    SendMessage(wnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&pos));
    if (oldB.TopLeft() != newB.TopLeft()) SendMessage(wnd, WM_MOVE, 0, LPARAM((newB.Top << 16) | (newB.Left & 0xFFFF)));
    if (oldB.Width() != newB.Width() || oldB.Height() != newB.Height()) {
        TRect c;
        // WM_SIZE carries the size of the client area, not that of the window.
        GetClientRect(wnd, c);
        SendMessage(wnd, WM_SIZE, 0, LPARAM((c.Height() << 16) | (c.Width() & 0xFFFF)));
    }
    return true;
}

bool MoveWindow(HWND wnd, Integer x, Integer y, Integer w, Integer h, bool repaint) {
    return SetWindowPos(wnd, 0, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

bool GetWindowRect(HWND wnd, TRect& r) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    TPoint win, client;
    Origins(w, win, client);
    HWND top = TopLevelOf(wnd);
    TRect tb = Find(top)->Bounds;
    // A child at 14, 32 within a top-level window that stands at 100, 50 comes out at 114, 82.
    r = Bounds(tb.Left + win.X, tb.Top + win.Y, w->Bounds.Width(), w->Bounds.Height());
    return true;
}

bool GetClientRect(HWND wnd, TRect& r) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    r = ClientOf(*w);
    return true;
}

bool GetWindowPlacement(HWND wnd, WINDOWPLACEMENT& placement) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    placement = WINDOWPLACEMENT();
    placement.flags = w->RestoreToMaximized ? WPF_RESTORETOMAXIMIZED : 0;
    placement.showCmd = (w->Style & WS_MINIMIZE)   ? SW_SHOWMINIMIZED
                        : (w->Style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED
                        : (w->Style & WS_VISIBLE)  ? SW_SHOWNORMAL
                                                   : SW_HIDE;
    // ShowWindow changes only the styles when it minimises or maximises, so the present bounds
    // serve as the normal ones.
    placement.rcNormalPosition = w->Bounds;
    return true;
}

void SetOwnWindowFramesInEffect(bool value) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    // Changes the margins of each window with a frame of its own at the next query. Nothing is
    // sent or repainted, so that is left to the caller.
    gOwnFramesInEffect = value;
}

void SetWindowInset(HWND wnd, const TRect& inset) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    // Only stores the room. The caller has to send WM_SIZE and repaint, as ApplyWinBevel does.
    if (TWindowRec* w = Find(wnd)) w->Inset = inset;
}

void SetWindowFrame(HWND wnd, const TRect* margins) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return;
    // No margins means the frame of the styles again. A rectangle of zeros is something else: a
    // window with no frame at all.
    w->OwnFrame = margins != nullptr;
    if (margins) w->Frame = *margins;
}

TRect GetNonClientMargins(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    return w ? Margins(*w) : TRect();
}

TRect GetWindowFrameMargins(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    // Unlike GetNonClientMargins this leaves out the scroll bars, which lie inside the frame.
    return w ? FrameOf(*w) : TRect();
}

bool ClientToScreen(HWND wnd, TPoint& p) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return false;
    TPoint win, client;
    Origins(w, win, client);
    TRect tb = Find(TopLevelOf(wnd))->Bounds;
    p = p + client + tb.TopLeft();
    return true;
}

bool ScreenToClient(HWND wnd, TPoint& p) {
    TPoint o(0, 0);
    // Finds where the client area starts on the screen and subtracts that. For an unknown window
    // the point is left as it was.
    if (!ClientToScreen(wnd, o)) return false;
    p = p - o;
    return true;
}

Integer MapWindowPoints(HWND from, HWND to, TPoint* points, Integer count) {
    TPoint a(0, 0), b(0, 0);
    // Zero stands for the screen, whose origin is 0, 0. From a client at 100, 50 to one at 30, 20
    // the point 5, 5 becomes 75, 35, and the result holds the shift, 30 in the upper half and 70
    // in the lower.
    if (from) ClientToScreen(from, a);
    if (to) ClientToScreen(to, b);
    for (Integer i = 0; i < count; ++i) points[i] = points[i] + a - b;
    return ((a.Y - b.Y) << 16) | ((a.X - b.X) & 0xFFFF);
}

HWND GetParent(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    return w ? w->Parent : 0;
}

HWND SetParent(HWND wnd, HWND parent) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    TWindowRec* p = parent ? Find(parent) : nullptr;
    // A window cannot go under itself or one of its descendants. Such a ring would keep the walks
    // up the parents, as in Origins, from ending.
    if (!w || (parent && !p) || parent == wnd || (parent && IsChild(wnd, parent))) return 0;
    HWND old = w->Parent;
    if (TWindowRec* op = Find(old)) std::erase(op->Children, wnd);
    // Bounds stay as they are and count in the new parent's client area from now on.
    w->Parent = parent;
    if (p) p->Children.insert(p->Children.begin(), wnd);
    if (parent) {
        // a child draws on its top-level window's surface
        DropSurfaceDCs(w->Surface.get());
        w->Surface.reset();
    }
    return old ? old : wnd; // the platform answers non-zero on success
}

bool IsChild(HWND parent, HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    while (w && w->Parent) {
        // Looks at the whole chain of parents, so a grandchild counts too, but a window is not its
        // own child.
        if (w->Parent == parent) return true;
        w = Find(w->Parent);
    }
    return false;
}

std::vector<HWND> GetChildWindows(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    return w ? w->Children : std::vector<HWND>();
}

HWND ChildWindowFromPoint(HWND wnd, const TPoint& p) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w) return 0;
    // The list runs from the top of the z-order down, so the first hit is the one that shows. The
    // point is in the window's client coordinates, as are the children's bounds.
    for (HWND ch : w->Children) {
        TWindowRec* c = Find(ch);
        if (c && (c->Style & WS_VISIBLE) && c->Bounds.Contains(p)) return ch;
    }
    // The window itself answers for a point in its client area that no child covers, and 0 says
    // that the point lies on its frame or outside.
    return ClientOf(*w).Contains(p) ? wnd : 0;
}

std::vector<HWND> GetTopLevelWindows() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    std::vector<HWND> out;
    Cardinal tid = GetCurrentThreadId();
    for (auto& [h, rec] : gWindows)
        if (!rec->Parent && rec->ThreadId == tid) out.push_back(h);
    return out;
}

HWND WindowFromPoint(const TPoint& sp) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    std::vector<HWND> tops = GetTopLevelWindows();
    // Later windows lie above earlier ones.
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        TWindowRec* t = Find(*it);
        if (!(t->Style & WS_VISIBLE) || !t->Bounds.Contains(sp)) continue;
        HWND cur = *it;
        for (;;) {
            TPoint cp = sp;
            ScreenToClient(cur, cp);
            HWND ch = ChildWindowFromPoint(cur, cp);
            // Goes down level by level until no child lies under the point. No answer means the
            // frame or a scroll bar, which belongs to the window reached so far.
            if (!ch || ch == cur) return cur;
            cur = ch;
        }
    }
    return 0;
}

bool SetWindowText(HWND wnd, const String& text) {
    // Goes through a message so that the window's handler can take part. The pointer holds only
    // during the call, so a handler has to copy the text.
    return SendMessage(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str())) != 0;
}

String GetWindowText(HWND wnd) {
    LRESULT n = SendMessage(wnd, WM_GETTEXTLENGTH, 0, 0);
    String s(static_cast<size_t>(n) + 1, u'\0');
    LRESULT got = SendMessage(wnd, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(s.data()));
    // Cut to what was really copied, since the text may have become shorter between the two
    // messages.
    s.resize(static_cast<size_t>(std::max<LRESULT>(0, got)));
    return s;
}

// ---- Focus --------------------------------------------------------------------------------------------------------
HWND SetFocus(HWND wnd) {
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TThreadQueue& q = QueueOf(GetCurrentThreadId());
        old = q.Focus;
        if (wnd) {
            TWindowRec* w = Find(wnd);
            // An unknown or disabled window is refused, and the focus stays where it is.
            if (!w || (w->Style & WS_DISABLED)) return 0;
        }
        if (old == wnd) return old;
        // Set before the messages go out, so that a handler asking GetFocus gets the new window
        // already.
        q.Focus = wnd;
    }
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, wnd, 0);
    if (wnd) SendMessage(wnd, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetFocus() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return QueueOf(GetCurrentThreadId()).Focus;
}

HWND SetActiveWindow(HWND wnd) {
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TThreadQueue& q = QueueOf(GetCurrentThreadId());
        old = q.Active;
        if (old == wnd) return old;
        // The queue changes first, then the old window hears that it lost the activation and after
        // that the new one that it got it. Making the active window active again sends nothing.
        q.Active = wnd;
    }
    if (old && IsWindow(old)) {
        SendMessage(old, WM_NCACTIVATE, 0, 0);
        SendMessage(old, WM_ACTIVATE, 0, LPARAM(wnd));
    }
    if (wnd) {
        SendMessage(wnd, WM_NCACTIVATE, 1, 0);
        SendMessage(wnd, WM_ACTIVATE, 1, LPARAM(old));
    }
    return old;
}

HWND GetActiveWindow() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return QueueOf(GetCurrentThreadId()).Active;
}

bool SetForegroundWindow(HWND wnd) {
    if (!IsWindow(wnd)) return false;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        // There is one foreground window for all threads, while the active window set below
        // belongs to the calling thread.
        gForeground = wnd;
    }
    SetActiveWindow(wnd);
    return true;
}

HWND GetForegroundWindow() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return gForeground;
}

// The window that loses the mouse hears it (WM_CAPTURECHANGED, LParam the new one): a drag or a tracking
// that had it ends.

HWND SetCapture(HWND wnd) {
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TThreadQueue& q = QueueOf(GetCurrentThreadId());
        old = q.Capture;
        q.Capture = wnd;
    }
    // Taking the capture again for the same window sends nothing, so a drag under way goes on.
    if (old && old != wnd && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, LPARAM(wnd));
    return old;
}
bool ReleaseCapture() {
    HWND old;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TThreadQueue& q = QueueOf(GetCurrentThreadId());
        old = q.Capture;
        q.Capture = 0;
    }
    if (old && IsWindow(old)) SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    return true;
}
HWND GetCapture() {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return QueueOf(GetCurrentThreadId()).Capture;
}

// ---- Invalidation and painting ---------------------------------------------------------------------------------
bool RedrawWindow(HWND wnd, const TRect* r, HRGN rgn, Cardinal flags) {
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* w = Find(wnd);
        if (!w) return false;
        cairo_region_t* area = nullptr;
        // A region goes before a rectangle, and with neither the whole client area is meant. The
        // area made here is freed below, since AddUpdate and RemoveUpdate do not keep it.
        if (rgn) area = cairo_region_copy(rgn->Get());
        else if (r) {
            cairo_rectangle_int_t cr{r->Left, r->Top, std::max(0, r->Width()), std::max(0, r->Height())};
            area = cairo_region_create_rectangle(&cr);
        }
        if (flags & RDW_INVALIDATE) AddUpdate(w, area, flags & RDW_ERASE, flags);
        if (flags & RDW_VALIDATE) RemoveUpdate(w, area, flags);
        if (area) cairo_region_destroy(area);
    }
    // Painting runs handlers and so comes after the lock is released.
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) UpdateWindow(wnd);
    return true;
}

bool InvalidateRect(HWND wnd, const TRect* r, bool erase) {
    return RedrawWindow(wnd, r, nullptr, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}
bool InvalidateRgn(HWND wnd, HRGN rgn, bool erase) {
    return RedrawWindow(wnd, nullptr, rgn, RDW_INVALIDATE | (erase ? RDW_ERASE : 0));
}
bool ValidateRect(HWND wnd, const TRect* r) { return RedrawWindow(wnd, r, nullptr, RDW_VALIDATE | RDW_NOCHILDREN); }

bool UpdateWindow(HWND wnd) {
    std::vector<HWND> children;
    bool paint;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* w = Find(wnd);
        if (!w) return false;
        paint = w->Update && Visible(w);
        // A copy, because the paint handler may create or destroy children. One that has gone by
        // its turn is skipped by the lookup.
        children = w->Children;
    }
    if (paint) {
        SendMessage(wnd, WM_PAINT, 0, 0);
        std::lock_guard<std::recursive_mutex> lock(gLock);
        // Drops what is left of the region even if the handler did not call BeginPaint, so the
        // window does not ask for paint again.
        if (TWindowRec* w = Find(wnd)) RemoveUpdate(w, nullptr, 0);
    }
    // Children paint after their parent, bottom of the z-order first.
    for (auto it = children.rbegin(); it != children.rend(); ++it) UpdateWindow(*it);
    return true;
}

bool GetUpdateRect(HWND wnd, TRect* r, bool) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    if (!w || !w->Update) {
        if (r) *r = TRect();
        return false;
    }
    if (r) GetRgnBox(w->Update.get(), *r);
    return true;
}

namespace {

// A context on the surface of Wnd's top-level window at the window's (or its client's) origin, clipped to
// what of the window shows: its area within every parent's client area, without the children that it clips.
HDC SurfaceDC(HWND wnd, bool client) {
    // Call with gLock held. The context belongs to the caller, who gives it back through ReleaseDC
    // or EndPaint; that also reports what was painted to the display.
    TWindowRec* w = Find(wnd);
    if (!w) return nullptr;
    TWindowRec* top = Find(TopLevelOf(wnd));
    TBitmap* surface = SurfaceOf(top);
    auto* dc = new TDeviceContext(surface);
    TPoint win, cl;
    Origins(w, win, cl);
    TPoint org = client ? cl : win;
    // Drawing at 0, 0 thus lands on the window's own corner, while the clip below is in the
    // coordinates of the whole surface.
    dc->St.ViewportOrg = org;
    TRect own = client ? Bounds(cl.X, cl.Y, ClientOf(*w).Width(), ClientOf(*w).Height())
                       : Bounds(win.X, win.Y, w->Bounds.Width(), w->Bounds.Height());
    cairo_rectangle_int_t cr{own.Left, own.Top, own.Width(), own.Height()};
    cairo_region_t* clip = cairo_region_create_rectangle(&cr);
    // Every parent's client area bounds what shows.
    for (TWindowRec* cur = w; cur->Parent;) {
        TWindowRec* p = Find(cur->Parent);
        if (!p) break;
        TPoint pw, pc;
        Origins(p, pw, pc);
        TRect pcr = ClientOf(*p);
        cairo_rectangle_int_t pr{pc.X, pc.Y, pcr.Width(), pcr.Height()};
        cairo_region_intersect_rectangle(clip, &pr);
        cur = p;
    }
    if (w->Style & WS_CLIPCHILDREN)
        for (HWND ch : w->Children) {
            TWindowRec* c = Find(ch);
            if (!c || !(c->Style & WS_VISIBLE)) continue;
            // Children are placed from the client's corner, also when the context is for the whole
            // window.
            cairo_rectangle_int_t chr{cl.X + c->Bounds.Left, cl.Y + c->Bounds.Top, c->Bounds.Width(), c->Bounds.Height()};
            cairo_region_subtract_rectangle(clip, &chr);
        }
    // The region now belongs to the context and is not destroyed here.
    dc->St.Clip = clip;
    gSurfaceDCs.push_back(dc);
    return dc;
}

// A context of SurfaceDC given back.
void FreeSurfaceDC(HDC dc) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    // The report reads the context's clip and bitmap and so comes before the delete. The context
    // must also leave the list first, or DropSurfaceDCs would touch freed memory.
    TellPainted(dc);
    std::erase(gSurfaceDCs, dc);
    delete dc;
}

} // namespace

HDC GetDC(NativeUInt wnd) {
    if (!wnd) {
        thread_local TBitmap screen(1, 1);
        // Without a window the context is that of a bitmap of one pixel kept by each thread. It is
        // not the caller's to free, and ReleaseDC leaves it alone for window 0.
        return screen.Canvas()->Handle();
    }
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return SurfaceDC(wnd, true);
}

HDC GetWindowDC(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    return SurfaceDC(wnd, false);
}

Integer ReleaseDC(NativeUInt wnd, HDC dc) {
    if (!wnd || !dc) return 1;
    std::lock_guard<std::recursive_mutex> lock(gLock);
    // Contexts of bitmap canvases are never handed out here; only ours are freed.
    FreeSurfaceDC(dc);
    return 1;
}

TBitmap* GetWindowSurface(HWND wnd) {
    std::lock_guard<std::recursive_mutex> lock(gLock);
    TWindowRec* w = Find(wnd);
    // Only top-level windows have a surface. The window owns the bitmap, which goes when the
    // window is destroyed or given a parent.
    if (!w || w->Parent) return nullptr;
    return SurfaceOf(w);
}

HDC BeginPaint(HWND wnd, PAINTSTRUCT& ps) {
    bool erase, frame;
    {
        std::lock_guard<std::recursive_mutex> lock(gLock);
        TWindowRec* w = Find(wnd);
        if (!w) return nullptr;
        ps.hdc = SurfaceDC(wnd, true);
        TPoint win, cl;
        Origins(w, win, cl);
        if (w->Update) {
            cairo_region_t* u = cairo_region_copy(w->Update->Get());
            // The update region is in client coordinates and the clip in those of the surface, so
            // it is moved before the two are cut.
            cairo_region_translate(u, cl.X, cl.Y);
            cairo_region_intersect(ps.hdc->St.Clip, u);
            cairo_region_destroy(u);
            GetRgnBox(w->Update.get(), ps.rcPaint);
        } else {
            ps.rcPaint = TRect();
            cairo_region_destroy(ps.hdc->St.Clip);
            // With nothing to paint the clip is empty, so whatever the handler draws has no
            // effect.
            ps.hdc->St.Clip = cairo_region_create();
        }
        erase = w->Erase;
        // Cleared before any handler runs, so that a message loop inside one does not get the same
        // WM_PAINT again.
        w->Update.reset();
        w->Erase = false;
        // on a display the frame shows as well: an invalid one is painted with the window
        frame = w->FrameInvalid && gDisplayLoop.load();
        if (frame) w->FrameInvalid = false;
    }
    if (frame) SendMessage(wnd, WM_NCPAINT, 1, 0);
    ps.fErase = erase;
    // A handler that answers non-zero has erased the background, and fErase is then false; it
    // stays true if the painting code still has to do it.
    if (erase) ps.fErase = SendMessage(wnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(ps.hdc), 0) == 0;
    return ps.hdc;
}

bool EndPaint(HWND, const PAINTSTRUCT& ps) {
    if (ps.hdc) FreeSurfaceDC(ps.hdc);
    return true;
}

HDC CreateCompatibleDC(HDC) { return new TDeviceContext(nullptr); }

TBitmap* SelectBitmap(HDC dc, TBitmap* bitmap) {
    if (!dc) return nullptr;
    TBitmap* old = dc->Bitmap;
    // The context's drawing state on the old bitmap goes before the bitmap is exchanged, in the
    // same order as in DropSurfaceDCs.
    dc->DropSurface();
    dc->Bitmap = bitmap;
    return old;
}

bool DeleteDC(HDC dc) {
    delete dc;
    return dc != nullptr;
}

Integer GetSystemMetrics(Integer index) {
    // Fixed figures instead of the real screen's. The frame margins and the room for scroll bars
    // are worked out from them, so changing one shifts client areas. An index not listed gives 0.
    switch (index) {
    case SM_CXSCREEN: return 1920;
    case SM_CYSCREEN: return 1080;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 17;
    case SM_CYCAPTION: return 23;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return 3;
    case SM_CXFRAME:
    case SM_CYFRAME: return 4;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    case SM_CYSMCAPTION: return 17;
    case SM_CXSIZE:
    case SM_CYSIZE: return 22;
    case SM_CXEDGE:
    case SM_CYEDGE: return 2;
    case SM_CXPADDEDBORDER: return 4;
    case SM_CMONITORS: return 1;
    default: return 0;
    }
}

namespace {
// Both coordinates share one value, x in the lower half and y in the upper, so that a reader on
// another thread does not get the x of one position with the y of another.
std::atomic<int64_t> gCursorPos{0};
}

bool GetCursorPos(TPoint& p) {
    int64_t v = gCursorPos.load();
    p = TPoint(int32_t(v & 0xFFFFFFFF), int32_t(v >> 32));
    return true;
}

bool SetCursorPos(Integer x, Integer y) {
    // The cast keeps a negative x out of the upper half: -1, 2 is stored as 0x2FFFFFFFF and read
    // back as -1 and 2. Without it the sign would overwrite y.
    gCursorPos = (int64_t(y) << 32) | uint32_t(x);
    return true;
}

// ---- Files dropped from another program ---------------------------------------------------------------------
struct TDropFilesRec {
    TPoint Point;
    std::vector<String> Files;
};

namespace {
std::mutex gDropLock;
// The drops posted and not finished; one whose window went before it was read stays to the end.
std::map<HDROP, std::unique_ptr<TDropFilesRec>>& Drops() {
    static std::map<HDROP, std::unique_ptr<TDropFilesRec>> drops;
    return drops;
}
const TDropFilesRec* LiveDrop(HDROP drop) {
    // Call with gDropLock held. The handle serves only as a key, so one that was already finished
    // is not found rather than followed.
    auto it = Drops().find(drop);
    return it == Drops().end() ? nullptr : it->second.get();
}
} // namespace

Cardinal DragQueryFileCount(HDROP drop) {
    std::lock_guard<std::mutex> lock(gDropLock);
    const TDropFilesRec* d = LiveDrop(drop);
    return d ? Cardinal(d->Files.size()) : 0;
}

String DragQueryFile(HDROP drop, Cardinal index) {
    std::lock_guard<std::mutex> lock(gDropLock);
    const TDropFilesRec* d = LiveDrop(drop);
    // An index past the end and an unknown drop both give an empty text.
    return d && index < d->Files.size() ? d->Files[index] : String();
}

bool DragQueryPoint(HDROP drop, TPoint& clientPoint) {
    std::lock_guard<std::mutex> lock(gDropLock);
    const TDropFilesRec* d = LiveDrop(drop);
    if (!d) return false;
    clientPoint = d->Point;
    return true;
}

void DragFinish(HDROP drop) {
    // Declared before the lock and so destroyed after it, which means that the files are freed
    // once the lock is released. Finishing a drop twice does nothing the second time.
    std::unique_ptr<TDropFilesRec> gone;
    std::lock_guard<std::mutex> lock(gDropLock);
    auto it = Drops().find(drop);
    if (it == Drops().end()) return;
    gone = std::move(it->second);
    Drops().erase(it);
}

void DragAcceptFiles(HWND wnd, bool accept) {
    if (!IsWindow(wnd)) return;
    const NativeInt ex = GetWindowLong(wnd, GWL_EXSTYLE);
    // Goes through SetWindowLong, so the window hears WM_STYLECHANGED.
    SetWindowLong(wnd, GWL_EXSTYLE, accept ? ex | NativeInt(WS_EX_ACCEPTFILES) : ex & ~NativeInt(WS_EX_ACCEPTFILES));
}

bool DropFilesAt(const TPoint& screenPoint, const std::vector<String>& files) {
    if (files.empty()) return false;
    HWND target = WindowFromPoint(screenPoint);
    if (!target) return false;
    HWND top = target;
    while (HWND p = GetParent(top)) top = p;
    // A disabled top-level window refuses the drop for all windows inside it.
    if (!IsWindowEnabled(top)) return false;
    while (target && !(GetWindowLong(target, GWL_EXSTYLE) & NativeInt(WS_EX_ACCEPTFILES))) target = GetParent(target);
    // The climb starts at the window under the point and ends at the first one that accepts files,
    // so a form can take drops that fall on its controls.
    if (!target || !IsWindowEnabled(target)) return false;
    auto rec = std::make_unique<TDropFilesRec>();
    rec->Point = screenPoint;
    ScreenToClient(target, rec->Point);
    rec->Files = files;
    // The handle is the record's address, which stays the same when its ownership moves into the
    // map.
    const HDROP drop = rec.get();
    {
        std::lock_guard<std::mutex> lock(gDropLock);
        // Stored before the message is posted, because the handler looks the drop up by its
        // handle.
        Drops()[drop] = std::move(rec);
    }
    if (PostMessage(target, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0)) return true;
    // No message will arrive to finish this drop, so it is freed here.
    DragFinish(drop);
    return false;
}
