// Popup menus and a main menu's dropped-down items: a window of the items that runs its own loop on the
// display until an item is clicked or chosen with the keys, Escape is pressed or a click lands elsewhere (the
// display layer cancels it then). While it is open the keys are the menu's. Without a display the drop-down
// hook answers the same window with its messages.
#include "platform/vcl/Accelerators.h"
#include "platform/vcl/Display.h"
#include "platform/vcl/Menus.h"
#include "platform/rtl/Survival.h"

namespace {

constexpr Integer cItemHeight = 22, cLineHeight = 8, cTextIndent = 24;

struct TMenuWindow {
    std::vector<TMenuItem*> Items;
    // a message passed on while the window is open may free an item (or all of them): its place is left blank
    std::vector<TSurvival> Alive;
    std::vector<TRect> Rects;
    Integer Hot = -1;
    TMenuItem* Chosen = nullptr;
    // a handler run while the window is open may free the chosen item
    TSurvival ChosenAlive{nullptr};
    bool Done = false;
    HWND Wnd = 0;

    void Choose(TMenuItem* item) {
        Chosen = item;
        ChosenAlive = TSurvival(item);
        Done = true;
    }

    TMenuItem* Live(size_t i) const { return Alive[i] ? Items[i] : nullptr; }

    bool Choosable(size_t i) const {
        const TMenuItem* item = Live(i);
        return item && !item->IsLine() && item->Enabled();
    }

    Integer ItemAt(const TPoint& p) const {
        for (size_t i = 0; i < Rects.size(); ++i)
            if (Rects[i].Contains(p) && Choosable(i)) return static_cast<Integer>(i);
        return -1;
    }

    // The item the arrows reach from the hot one, round, past lines and disabled items; -1 when none.
    Integer Step(bool forward) const {
        const Integer n = static_cast<Integer>(Items.size());
        Integer i = Hot < 0 ? (forward ? -1 : n) : Hot;
        for (Integer k = 0; k < n; ++k) {
            i = forward ? (i + 1) % n : (i + n - 1) % n;
            if (Choosable(static_cast<size_t>(i))) return i;
        }
        return -1;
    }

    // A key pressed while the menu is open: the arrows move over the items, Return chooses the hot one, an
    // item's letter chooses it, Escape closes the menu.
    void Key(HWND wnd, Word vk) {
        if (Done) return; // closed: what follows is not the menu's
        if (vk == VK_DOWN || vk == VK_UP) {
            if (const Integer i = Step(vk == VK_DOWN); i >= 0 && i != Hot) {
                Hot = i;
                InvalidateRect(wnd, nullptr, false);
            }
        } else if (vk == VK_RETURN && Hot >= 0 && Choosable(static_cast<size_t>(Hot))) {
            Choose(Items[static_cast<size_t>(Hot)]);
        } else if (vk == VK_ESCAPE) {
            Done = true;
        } else if ((vk >= u'A' && vk <= u'Z') || (vk >= u'0' && vk <= u'9')) {
            for (size_t i = 0; i < Items.size(); ++i)
                if (Choosable(i) && IsAccel(Char(vk), Items[i]->Caption())) {
                    Choose(Items[i]);
                    return;
                }
        }
    }

    void Paint(HWND wnd) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(wnd, ps);
        if (!dc) return;
        TRect client;
        GetClientRect(wnd, client);
        FillRectColor(dc, client, clMenu);
        SetBkMode(dc, TRANSPARENT);
        for (size_t i = 0; i < Items.size(); ++i) {
            const TMenuItem* item = Live(i);
            if (!item) continue;
            TRect r = Rects[i];
            if (item->IsLine()) {
                FillRectColor(dc, TRect(r.Left + 4, r.Top + 3, r.Right - 4, r.Top + 4), clGrayText);
                continue;
            }
            const bool hot = static_cast<Integer>(i) == Hot;
            if (hot) FillRectColor(dc, r, clHighlight);
            SetTextColor(dc, !item->Enabled() ? clGrayText : hot ? clHighlightText : clMenuText);
            TRect text(r.Left + cTextIndent, r.Top, r.Right - 8, r.Bottom);
            DrawText(dc, item->Caption(), text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
        }
        FillRectColor(dc, TRect(0, 0, client.Right, 1), clGrayText);
        FillRectColor(dc, TRect(0, client.Bottom - 1, client.Right, client.Bottom), clGrayText);
        FillRectColor(dc, TRect(0, 0, 1, client.Bottom), clGrayText);
        FillRectColor(dc, TRect(client.Right - 1, 0, client.Right, client.Bottom), clGrayText);
        EndPaint(wnd, ps);
    }

    void Handle(HWND wnd, TMessage& m) {
        const TPoint p(SmallInt(m.LParam & 0xFFFF), SmallInt((m.LParam >> 16) & 0xFFFF));
        switch (m.Msg) {
        case WM_PAINT: Paint(wnd); return;
        case WM_MOUSEMOVE:
            if (ItemAt(p) != Hot) {
                Hot = ItemAt(p);
                InvalidateRect(wnd, nullptr, false);
            }
            return;
        case WM_LBUTTONUP:
            if (Integer i = ItemAt(p); i >= 0 && !Done) Choose(Items[static_cast<size_t>(i)]);
            return;
        case WM_KEYDOWN: Key(wnd, Word(m.WParam)); return;
        case WM_CANCELMODE: Done = true; return;
        default: m.Result = DefWindowProc(wnd, m.Msg, m.WParam, m.LParam);
        }
    }
};

// The window of the visible sub-items of Parent at a screen point, inside the work area of its monitor; 0 when
// there is none to show. Opened from another menu window (From), it goes on that one's left when the screen
// leaves no room on its right, rather than over it.
HWND NewMenuWindow(TMenuWindow& mw, TMenuItem* parent, const String& name, const TPoint& at, const TRect* from,
                   bool leftward) {
    TBitmap measure(1, 1);
    Integer width = 120, height = 2;
    for (Integer i = 0; i < parent->Count(); ++i) {
        TMenuItem* item = parent->Items(i);
        if (!item->Visible()) continue;
        const Integer h = item->IsLine() ? cLineHeight : cItemHeight;
        mw.Items.push_back(item);
        mw.Alive.emplace_back(item);
        mw.Rects.push_back(Bounds(1, height - 1, 0, h));
        width = std::max(width, measure.Canvas()->TextWidth(item->Caption()) + cTextIndent + 24);
        height += h;
    }
    if (mw.Items.empty()) return 0;
    for (TRect& r : mw.Rects) r.Right = width - 1;
    const TRect area = Screen()->MonitorFromPoint(at).WorkareaRect;
    // once the windows went left they go on so, while the screen has room there: else one covers another
    const bool goLeft = from && (at.X + width > area.Right || (leftward && from->Left - width >= area.Left));
    const Integer left = goLeft ? from->Left - width : at.X;
    const Integer x = std::max(area.Left, std::min(left, area.Right - width));
    const Integer y = at.Y + height > area.Bottom ? std::max(area.Top, at.Y - height) : at.Y;
    mw.Wnd = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"#32768", name, WS_POPUP, x, y, width, height, 0,
                            [&mw](TMessage& m) { mw.Handle(mw.Wnd, m); });
    ShowWindow(mw.Wnd, SW_SHOWNA);
    return mw.Wnd;
}

// The menu window's loop on the display, until an item is chosen or the menu closed.
void RunMenuWindow(TMenuWindow& mw, HWND wnd) {
    Word endKey = 0;
    while (!mw.Done && IsWindow(wnd) && !DisplayLost()) {
        MSG m;
        if (!GetMessage(m, 0, 0, 0)) {
            PostQuitMessage(static_cast<Integer>(m.wParam));
            break;
        }
        // The keys are the menu's while it is open, whoever has the focus: Escape closes it.
        if (m.message >= WM_KEYDOWN && m.message <= WM_SYSCHAR) {
            if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
                mw.Key(wnd, Word(m.wParam));
                if (mw.Done) endKey = Word(m.wParam);
            }
            continue;
        }
        DispatchMessage(m);
    }
    // the character that follows the key that ended the menu is the menu's too
    MSG c;
    const Char endChar = endKey == VK_ESCAPE ? Char(0x1B) : endKey == VK_RETURN ? Char(u'\r') : Char(endKey);
    if (endChar && PeekMessage(c, 0, WM_CHAR, WM_CHAR, PM_NOREMOVE) &&
        (c.wParam == endChar || (endKey >= u'A' && endKey <= u'Z' && c.wParam == WPARAM(endChar + 32))))
        PeekMessage(c, 0, WM_CHAR, WM_CHAR, PM_REMOVE);
}

// Shows the items, lets the display or the hook choose, and clicks the chosen one (which may have gone with a
// handler that ran meanwhile).
bool ShowMenuWindow(TMenuItem* parent, const String& name, const TPoint& at, const TDropDownHook* hook,
                    const TRect* from = nullptr, bool leftward = false) {
    TMenuWindow mw;
    const HWND wnd = NewMenuWindow(mw, parent, name, at, from, leftward);
    if (!wnd) return true;
    try {
        if (hook) (*hook)(wnd);
        else RunMenuWindow(mw, wnd);
    } catch (...) {
        DestroyWindow(wnd);
        throw;
    }
    // a chosen item with items of its own opens them beside itself, at its own row
    TPoint beside;
    TRect wr;
    GetWindowRect(wnd, wr);
    for (size_t i = 0; i < mw.Items.size(); ++i)
        if (mw.Items[i] == mw.Chosen) beside = TPoint(wr.Right, wr.Top + mw.Rects[i].Top);
    DestroyWindow(wnd);
    if (!mw.Chosen || !mw.ChosenAlive) return true;
    mw.Chosen->Click();
    // its items' actions refreshed before they show, as the bar's are; the click or any of them may free it
    for (Integer i = 0; mw.ChosenAlive && i < mw.Chosen->Count(); ++i) mw.Chosen->Items(i)->InitiateAction();
    if (mw.ChosenAlive && mw.Chosen->Count() > 0)
        ShowMenuWindow(mw.Chosen, mw.Chosen->Name(), beside, hook, &wr, from && wr.Left < from->Left);
    return true;
}

TDropDownHook& DropDownHook() {
    static TDropDownHook hook;
    return hook;
}

} // namespace

bool ShowPopupOnDisplay(TPopupMenu* menu, const TPoint& at) {
    if (!DisplayActive() || DisplayLost()) return false;
    return ShowMenuWindow(menu->Items(), menu->Name(), at, nullptr);
}

void SetDropDownHook(TDropDownHook hook) { DropDownHook() = std::move(hook); }

void DropDownMenu(TMenuItem* item, const TPoint& at) {
    if (DropDownHook()) ShowMenuWindow(item, item->Name(), at, &DropDownHook());
    else if (DisplayActive() && !DisplayLost()) ShowMenuWindow(item, item->Name(), at, nullptr);
}

std::vector<TMenuBarEntry> LayOutMenuBar(const TMainMenu* menu, const TRect& bar) {
    std::vector<TMenuBarEntry> entries;
    if (!menu || bar.IsEmpty()) return entries;
    TBitmap measure(1, 1);
    Integer x = bar.Left;
    for (Integer i = 0; i < menu->Items()->Count() && x < bar.Right; ++i) {
        TMenuItem* item = menu->Items()->Items(i);
        if (!item->Visible()) continue;
        const Integer w = measure.Canvas()->TextWidth(WithoutAccelerator(item->Caption())) + 14;
        entries.push_back({item, TRect(x, bar.Top, std::min(x + w, bar.Right), bar.Bottom)});
        x += w;
    }
    return entries;
}
