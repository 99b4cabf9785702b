// Windows without a window system: a registry of window objects under increasing handles, messages sent
// synchronously to a window's handler or posted to the queue of the window's thread, window timers driven by
// one clock that tests can set, styles, visibility, bounds, focus, invalidation and painting into the
// off-screen surface of each top-level window.
#pragma once

#include <functional>

#include "platform/rtl/Messages.h"
#include "platform/vcl/Graphics.h"

using HWND = NativeUInt;
using UINT_PTR = NativeUInt;

// ---- Message numbers -------------------------------------------------------------------------------------
constexpr Cardinal WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003, WM_SIZE = 0x0005,
                   WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007, WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A,
                   WM_SETREDRAW = 0x000B, WM_SETTEXT = 0x000C, WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E,
                   WM_PAINT = 0x000F, WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
                   WM_SYSCOLORCHANGE = 0x0015, WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C,
                   WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021, WM_GETMINMAXINFO = 0x0024,
                   WM_SETFONT = 0x0030, WM_GETFONT = 0x0031, WM_WINDOWPOSCHANGING = 0x0046,
                   WM_WINDOWPOSCHANGED = 0x0047, WM_NOTIFY = 0x004E, WM_CONTEXTMENU = 0x007B, WM_STYLECHANGING = 0x007C,
                   WM_STYLECHANGED = 0x007D, WM_GETICON = 0x007F, WM_SETICON = 0x0080, WM_NCCREATE = 0x0081,
                   WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083, WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085,
                   WM_NCACTIVATE = 0x0086, WM_GETDLGCODE = 0x0087, WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101,
                   WM_CHAR = 0x0102, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105, WM_SYSCHAR = 0x0106,
                   WM_INITDIALOG = 0x0110, WM_COMMAND = 0x0111, WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113,
                   WM_HSCROLL = 0x0114, WM_VSCROLL = 0x0115, WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201,
                   WM_LBUTTONUP = 0x0202, WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204,
                   WM_RBUTTONUP = 0x0205, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208, WM_MOUSEWHEEL = 0x020A,
                   WM_CAPTURECHANGED = 0x0215, WM_CANCELMODE = 0x001F, WM_PRINT = 0x0317, WM_PRINTCLIENT = 0x0318,
                   WM_MOUSELEAVE = 0x02A3, WM_DROPFILES = 0x0233, WM_USER = 0x0400,
                   WM_APP = 0x8000;
// WM_SYSCOMMAND: the close command of the window menu and the caption's close button.
constexpr Cardinal SC_CLOSE = 0xF060;

// Results of WM_NCHITTEST.
constexpr Integer HTNOWHERE = 0, HTCLIENT = 1, HTCAPTION = 2, HTSYSMENU = 3, HTMENU = 5, HTMINBUTTON = 8,
                  HTMAXBUTTON = 9, HTLEFT = 10, HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14, HTBOTTOM = 15,
                  HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18, HTCLOSE = 20, HTHELP = 21;

// ---- Styles --------------------------------------------------------------------------------------------------
constexpr Cardinal WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                   WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                   WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000,
                   WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                   WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                   WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                   WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
                   WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr Cardinal WS_EX_DLGMODALFRAME = 0x00000001, WS_EX_TOPMOST = 0x00000008, WS_EX_TRANSPARENT = 0x00000020,
                   WS_EX_TOOLWINDOW = 0x00000080, WS_EX_WINDOWEDGE = 0x00000100, WS_EX_CLIENTEDGE = 0x00000200,
                   WS_EX_CONTEXTHELP = 0x00000400, WS_EX_STATICEDGE = 0x00020000, WS_EX_CONTROLPARENT = 0x00010000,
                   WS_EX_APPWINDOW = 0x00040000, WS_EX_LAYERED = 0x00080000, WS_EX_LAYOUTRTL = 0x00400000,
                   WS_EX_RIGHT = 0x00001000, WS_EX_RTLREADING = 0x00002000, WS_EX_ACCEPTFILES = 0x00000010;
constexpr Integer GWL_EXSTYLE = -20, GWL_STYLE = -16, GWL_ID = -12, GWL_USERDATA = -21, GWL_HWNDPARENT = -8;

// ---- Queue ---------------------------------------------------------------------------------------------------
struct MSG {
    HWND hwnd = 0;
    Cardinal message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    Cardinal time = 0;
};
constexpr Cardinal PM_NOREMOVE = 0, PM_REMOVE = 1;
using TIMERPROC = void (*)(HWND, Cardinal, UINT_PTR, Cardinal);

// A window's receiver: it handles the message and sets its Result (DefWindowProc for the rest).
using TWindowHandler = std::function<void(TMessage&)>;

// The clock of messages and timers, in milliseconds: the system's, or a fixed one that tests move.
Cardinal GetMessageClock();
void SetMessageClock(UInt64 AMilliseconds); // fixes the clock at this value
void AdvanceMessageClock(UInt64 AMilliseconds);
void UseSystemMessageClock();

HWND CreateWindowEx(Cardinal exStyle, const String& className, const String& windowName, Cardinal style, Integer x,
                    Integer y, Integer w, Integer h, HWND parent, TWindowHandler handler);
// Sends WM_DESTROY to the window and then to its children, and forgets them.
bool DestroyWindow(HWND wnd);
bool IsWindow(HWND wnd);
// How many windows are alive (for tests that look for leaks of windows).
Integer WindowCount();
// Replaces the handler (subclassing); answers the previous one.
TWindowHandler SetWindowHandler(HWND wnd, TWindowHandler handler);
String GetClassName(HWND wnd);

LRESULT SendMessage(HWND wnd, Cardinal msg, WPARAM w, LPARAM l);
// Runs the default handling of the platform for messages that a handler does not take.
LRESULT DefWindowProc(HWND wnd, Cardinal msg, WPARAM w, LPARAM l);
// Queued to the window's thread (a 0 handle: to the calling thread); false for a dead window.
bool PostMessage(HWND wnd, Cardinal msg, WPARAM w, LPARAM l);
bool PostThreadMessage(Cardinal threadId, Cardinal msg, WPARAM w, LPARAM l);
void PostQuitMessage(Integer exitCode);
// Takes the next message of the calling thread: posted ones first, then WM_PAINT of a window with an update
// region, then WM_TIMER of a due timer. HWND filter 0: any window.
bool PeekMessage(MSG& msg, HWND wnd, Cardinal filterMin, Cardinal filterMax, Cardinal remove);
// Waits for a message; false when it is WM_QUIT.
bool GetMessage(MSG& msg, HWND wnd, Cardinal filterMin, Cardinal filterMax);
LRESULT DispatchMessage(const MSG& msg);
// Handles every waiting message of the calling thread; answers how many were handled.
Integer ProcessWindowMessages();
// Whether the thread has a message waiting (posted, paint or due timer).
bool HasWaitingMessage();
// Whether a message in [lo, hi] is posted to the calling thread and not yet taken (without pumping anything).
bool HasPostedMessageIn(Cardinal lo, Cardinal hi);

// The display's part in the main thread's message loop (platform/vcl/Display.cpp installs it when the
// process shows its windows): Pump turns waiting display events into messages and presents what was
// painted, Wait sleeps until a display event or Wake (any thread) at most so long, Painted hears of every
// rectangle painted on a top-level window's surface (surface coordinates). nullptr: no display.
struct TDisplayLoop {
    void (*Pump)();
    void (*Wait)(Cardinal milliseconds);
    void (*Wake)();
    void (*Painted)(TBitmap* surface, const TRect& r);
};
void SetDisplayLoop(const TDisplayLoop* loop);

// The main thread's call queue (the platform's TThread.Synchronize and TThread.Queue): a call from another
// thread runs on the main thread when it next handles its messages; Synchronize waits for it (and passes
// its exception back), Queue does not. On the main thread both run the call at once.
void SynchronizeCall(const std::function<void()>& call);
void QueueCall(std::function<void()> call);
// Runs the queued calls (the main thread only); answers whether there were any.
bool CheckSynchronize();

UINT_PTR SetTimer(HWND wnd, UINT_PTR id, Cardinal elapse, TIMERPROC proc);
bool KillTimer(HWND wnd, UINT_PTR id);

NativeInt GetWindowLong(HWND wnd, Integer index);
NativeInt SetWindowLong(HWND wnd, Integer index, NativeInt value);

constexpr Integer SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                  SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6, SW_SHOWNA = 8, SW_RESTORE = 9;
bool ShowWindow(HWND wnd, Integer cmd);
// The window and all its parents are visible.
bool IsWindowVisible(HWND wnd);
bool EnableWindow(HWND wnd, bool enable);
bool IsWindowEnabled(HWND wnd);
bool IsIconic(HWND wnd);
bool IsZoomed(HWND wnd);

// The window menu: only the state of its commands is kept; the window's handle stands for its menu. A greyed
// close command shows as a disabled close button in the caption and is not carried out.
using HMENU = NativeUInt;
constexpr Cardinal MF_BYCOMMAND = 0x0, MF_ENABLED = 0x0, MF_GRAYED = 0x1, MF_DISABLED = 0x2;
HMENU GetSystemMenu(HWND wnd, bool revert);
// Answers the command's previous state, or -1 for a menu that does not exist.
Integer EnableMenuItem(HMENU menu, Cardinal id, Cardinal flags);
Integer GetMenuState(HMENU menu, Cardinal id, Cardinal flags);

constexpr Cardinal SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
                   SWP_NOACTIVATE = 0x10, SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40, SWP_HIDEWINDOW = 0x80;
constexpr HWND HWND_TOP = 0, HWND_BOTTOM = 1;
struct TWindowPos {
    HWND hwnd;
    HWND hwndInsertAfter;
    Integer x, y, cx, cy;
    Cardinal flags;
};
bool SetWindowPos(HWND wnd, HWND insertAfter, Integer x, Integer y, Integer cx, Integer cy, Cardinal flags);
bool MoveWindow(HWND wnd, Integer x, Integer y, Integer w, Integer h, bool repaint);
// The window's rectangle on the screen.
bool GetWindowRect(HWND wnd, TRect& r);
// The client area, (0, 0, width, height) of what the frame leaves.
bool GetClientRect(HWND wnd, TRect& r);
// The frame's widths (left, top, right, bottom) around the client area.
TRect GetNonClientMargins(HWND wnd);
// Where and how a window shows (minimised windows that come back maximised have WPF_RESTORETOMAXIMIZED).
constexpr Cardinal WPF_RESTORETOMAXIMIZED = 2;
struct WINDOWPLACEMENT {
    Cardinal flags = 0;
    Integer showCmd = 0;
    TRect rcNormalPosition;
};
bool GetWindowPlacement(HWND wnd, WINDOWPLACEMENT& placement);
// A frame of the window's own (a styled form's caption and borders); nullptr: the frame its styles give.
void SetWindowFrame(HWND wnd, const TRect* margins);
// Whether such frames hold (they do under a custom style; the style manager switches them).
void SetOwnWindowFramesInEffect(bool value);
// The frame that these styles give a window.
TRect NonClientMarginsOf(Cardinal style, Cardinal exStyle);
bool ClientToScreen(HWND wnd, TPoint& p);
bool ScreenToClient(HWND wnd, TPoint& p);
Integer MapWindowPoints(HWND from, HWND to, TPoint* points, Integer count);

HWND GetParent(HWND wnd);
HWND SetParent(HWND wnd, HWND parent);
bool IsChild(HWND parent, HWND wnd);
// Children from the top of the z-order down.
std::vector<HWND> GetChildWindows(HWND wnd);
// The visible, enabled child under a client point (the window itself when none).
HWND ChildWindowFromPoint(HWND wnd, const TPoint& p);
// The deepest visible window under a screen point among the top-level windows of the thread.
HWND WindowFromPoint(const TPoint& screenPoint);
// The mouse cursor's screen position: one process-wide point that tests and the mouse messages set.
bool GetCursorPos(TPoint& p);
bool SetCursorPos(Integer x, Integer y);
std::vector<HWND> GetTopLevelWindows();

// ---- Files dropped from another program ---------------------------------------------------------------------
// WM_DROPFILES carries an HDROP in WParam: the file names and the point of the drop in the receiving window's
// client coordinates. The receiver reads it and frees it with DragFinish (DefWindowProc frees an unread one).
struct TDropFilesRec;
using HDROP = TDropFilesRec*;
Cardinal DragQueryFileCount(HDROP drop);
String DragQueryFile(HDROP drop, Cardinal index);
bool DragQueryPoint(HDROP drop, TPoint& clientPoint);
void DragFinish(HDROP drop);
// A window that takes drops has WS_EX_ACCEPTFILES.
void DragAcceptFiles(HWND wnd, bool accept);
// Posts files dropped at a screen point to the window there that takes drops, or to its nearest ancestor
// that does; false when none does (or the window is disabled by a modal one).
bool DropFilesAt(const TPoint& screenPoint, const std::vector<String>& files);

bool SetWindowText(HWND wnd, const String& text);
String GetWindowText(HWND wnd);

// Focus and activation are per thread.
HWND SetFocus(HWND wnd);
HWND GetFocus();
HWND SetActiveWindow(HWND wnd);
HWND GetActiveWindow();
bool SetForegroundWindow(HWND wnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND wnd);
bool ReleaseCapture();
HWND GetCapture();

// ---- Invalidation and painting -------------------------------------------------------------------------------
constexpr Cardinal RDW_INVALIDATE = 0x1, RDW_INTERNALPAINT = 0x2, RDW_ERASE = 0x4, RDW_VALIDATE = 0x8,
                   RDW_NOINTERNALPAINT = 0x10, RDW_NOERASE = 0x20, RDW_NOCHILDREN = 0x40,
                   RDW_ALLCHILDREN = 0x80, RDW_UPDATENOW = 0x100, RDW_ERASENOW = 0x200, RDW_FRAME = 0x400,
                   RDW_NOFRAME = 0x800;
bool InvalidateRect(HWND wnd, const TRect* r, bool erase);
bool InvalidateRgn(HWND wnd, HRGN rgn, bool erase);
bool ValidateRect(HWND wnd, const TRect* r);
// R and Rgn in client coordinates; both empty: the whole window.
bool RedrawWindow(HWND wnd, const TRect* r, HRGN rgn, Cardinal flags);
// Sends WM_PAINT at once when the window has an update region.
bool UpdateWindow(HWND wnd);
bool GetUpdateRect(HWND wnd, TRect* r, bool erase);

struct PAINTSTRUCT {
    HDC hdc = nullptr;
    bool fErase = false;
    TRect rcPaint;
};
// A context on the top-level window's surface, clipped to the update region; sends WM_ERASEBKGND when the
// region asks for it, and validates the window.
HDC BeginPaint(HWND wnd, PAINTSTRUCT& ps);
bool EndPaint(HWND wnd, const PAINTSTRUCT& ps);
// A context for the client area (GetDC) or the whole window (GetWindowDC) on the surface; release it with
// ReleaseDC. GetDC(0) is a screen-like context for measuring.
HDC GetWindowDC(HWND wnd);
// The picture of a top-level window (nullptr for a child window).
TBitmap* GetWindowSurface(HWND wnd);

// Contexts over bitmaps.
HDC CreateCompatibleDC(HDC dc);
// Puts a bitmap under the context (nullptr: none); answers the previous one.
TBitmap* SelectBitmap(HDC dc, TBitmap* bitmap);
bool DeleteDC(HDC dc);

// ---- System metrics --------------------------------------------------------------------------------------------
constexpr Integer SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3, SM_CYCAPTION = 4,
                  SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7, SM_CYDLGFRAME = 8, SM_CXICON = 11,
                  SM_CYICON = 12, SM_CYMENU = 15, SM_CXFRAME = 32, SM_CYFRAME = 33, SM_CXSMICON = 49,
                  SM_CYSMICON = 50, SM_CYSMCAPTION = 51, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXEDGE = 45,
                  SM_CYEDGE = 46, SM_CXPADDEDBORDER = 92, SM_CMONITORS = 80;
Integer GetSystemMetrics(Integer index);
