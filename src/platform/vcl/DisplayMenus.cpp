// Popup menus on the display: a window of the menu's items that runs its own loop until an item is
// clicked or chosen with the keys, Escape is pressed or a click lands elsewhere (the display layer cancels
// it then). While it is open the keys are the menu's.
#include "platform/vcl/Display.h"
#include "platform/vcl/Menus.h"

namespace {

constexpr Integer cItemHeight = 22, cLineHeight = 8, cTextIndent = 24;

struct TMenuWindow {
    std::vector<TMenuItem*> Items;
    std::vector<TRect> Rects;
    Integer Hot = -1;
    TMenuItem* Chosen = nullptr;
    bool Done = false;

    Integer ItemAt(const TPoint& p) const {
        for (size_t i = 0; i < Rects.size(); ++i)
            if (Rects[i].Contains(p) && !Items[i]->IsLine() && Items[i]->Enabled()) return static_cast<Integer>(i);
        return -1;
    }

    // The item the arrows reach from the hot one, round, past lines and disabled items; -1 when none.
    Integer Step(bool forward) const {
        const Integer n = static_cast<Integer>(Items.size());
        Integer i = Hot < 0 ? (forward ? -1 : n) : Hot;
        for (Integer k = 0; k < n; ++k) {
            i = forward ? (i + 1) % n : (i + n - 1) % n;
            if (!Items[static_cast<size_t>(i)]->IsLine() && Items[static_cast<size_t>(i)]->Enabled()) return i;
        }
        return -1;
    }

    // A key pressed while the menu is open: the arrows move over the items, Return chooses the hot one.
    void Key(HWND wnd, Word vk) {
        if (vk == VK_DOWN || vk == VK_UP) {
            if (const Integer i = Step(vk == VK_DOWN); i >= 0 && i != Hot) {
                Hot = i;
                InvalidateRect(wnd, nullptr, false);
            }
        } else if (vk == VK_RETURN && Hot >= 0) {
            Chosen = Items[static_cast<size_t>(Hot)];
            Done = true;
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
            TRect r = Rects[i];
            if (Items[i]->IsLine()) {
                FillRectColor(dc, TRect(r.Left + 4, r.Top + 3, r.Right - 4, r.Top + 4), clGrayText);
                continue;
            }
            const bool hot = static_cast<Integer>(i) == Hot;
            if (hot) FillRectColor(dc, r, clHighlight);
            SetTextColor(dc, !Items[i]->Enabled() ? clGrayText : hot ? clHighlightText : clMenuText);
            TRect text(r.Left + cTextIndent, r.Top, r.Right - 8, r.Bottom);
            DrawText(dc, Items[i]->Caption(), text, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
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
            if (Integer i = ItemAt(p); i >= 0) {
                Chosen = Items[static_cast<size_t>(i)];
                Done = true;
            }
            return;
        case WM_CANCELMODE: Done = true; return;
        default: m.Result = DefWindowProc(wnd, m.Msg, m.WParam, m.LParam);
        }
    }
};

} // namespace

bool ShowPopupOnDisplay(TPopupMenu* menu, const TPoint& at) {
    if (!DisplayActive() || DisplayLost()) return false;
    TMenuWindow mw;
    TBitmap measure(1, 1);
    Integer width = 120, height = 2;
    for (Integer i = 0; i < menu->Items()->Count(); ++i) {
        TMenuItem* item = menu->Items()->Items(i);
        if (!item->Visible()) continue;
        const Integer h = item->IsLine() ? cLineHeight : cItemHeight;
        mw.Items.push_back(item);
        mw.Rects.push_back(Bounds(1, height - 1, 0, h));
        width = std::max(width, measure.Canvas()->TextWidth(item->Caption()) + cTextIndent + 24);
        height += h;
    }
    if (mw.Items.empty()) return true;
    for (TRect& r : mw.Rects) r.Right = width - 1;
    // inside the work area of the monitor that holds the point
    const TRect area = Screen()->MonitorFromPoint(at).WorkareaRect;
    const Integer x = std::max(area.Left, std::min(at.X, area.Right - width));
    const Integer y = at.Y + height > area.Bottom ? std::max(area.Top, at.Y - height) : at.Y;
    HWND wnd = 0;
    wnd = CreateWindowEx(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"#32768", menu->Name(), WS_POPUP, x, y, width, height, 0,
                         [&mw, &wnd](TMessage& m) { mw.Handle(wnd, m); });
    ShowWindow(wnd, SW_SHOWNA);
    Word endKey = 0;
    try {
        while (!mw.Done && IsWindow(wnd) && !DisplayLost()) {
            MSG m;
            if (!GetMessage(m, 0, 0, 0)) {
                PostQuitMessage(static_cast<Integer>(m.wParam));
                break;
            }
            // The keys are the menu's while it is open, whoever has the focus: Escape closes it.
            if (m.message >= WM_KEYDOWN && m.message <= WM_SYSCHAR) {
                if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
                    const Word vk = Word(m.wParam);
                    if (vk == VK_ESCAPE) {
                        endKey = vk;
                        break;
                    }
                    mw.Key(wnd, vk);
                    if (mw.Done) endKey = vk;
                }
                continue;
            }
            DispatchMessage(m);
        }
        // the character that follows the key that ended the menu is the menu's too
        MSG c;
        const Char endChar = endKey == VK_ESCAPE ? Char(0x1B) : endKey == VK_RETURN ? Char(u'\r') : Char(0);
        if (endChar && PeekMessage(c, 0, WM_CHAR, WM_CHAR, PM_NOREMOVE) && c.wParam == endChar)
            PeekMessage(c, 0, WM_CHAR, WM_CHAR, PM_REMOVE);
    } catch (...) {
        DestroyWindow(wnd);
        throw;
    }
    DestroyWindow(wnd);
    if (mw.Chosen) mw.Chosen->Click();
    return true;
}
