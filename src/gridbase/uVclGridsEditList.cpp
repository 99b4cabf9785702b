// The in-place edit list (a cell editor with an ellipsis or drop-down button) and its popup list.
#include <algorithm>

#include "gridbase/PopupWindows.h"
#include "gridbase/uVclGrids.h"
#include "platform/rtl/SysInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Themes.h"

namespace {
constexpr Cardinal cSearchPause = 2000; // ms after which typing starts a new search
constexpr size_t cSearchMax = 32;
constexpr Integer cDefaultDpi = 96;
constexpr Cardinal BF_MIDDLE = 0x0800, BF_FLAT = 0x4000;
} // namespace

// ---- Popup list -------------------------------------------------------------------------------------------------
void TPopupListbox::CreateParams(TCreateParams& Params) {
    TCustomListBox::CreateParams(Params);
    Params.Style |= WS_BORDER;
    // The extended style is replaced rather than added to, so whatever the base class put there is
    // dropped. The right-to-left flag therefore has to be added after this line.
    Params.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    if (UseRightToLeftAlignment()) Params.ExStyle |= WS_EX_LAYOUTRTL;
}

void TPopupListbox::CreateWnd() {
    // Line up with the assignment of FPopupWnd below: a window still remembered from an earlier
    // creation must be dealt with first, because its handle is about to be overwritten.
    DestroyForgottenPopup(FPopupWnd);
    TCustomListBox::CreateWnd();
    if (!HandleAllocated()) return;
    // A top-level popup that behaves as focused while the editor keeps the real focus.
    ::SetParent(Handle(), 0);
    FPopupWnd = Handle();
    DefWindowProc(Handle(), WM_SETFOCUS, 0, 0);
}

TPopupListbox::~TPopupListbox() {
    // A top-level window does not go with its parent's: a window the control forgot is destroyed here.
    if (FPopupWnd && IsWindow(FPopupWnd) && !HandleAllocated()) DestroyWindow(FPopupWnd);
}

void TPopupListbox::DestroyWnd() {
    // Cleared before the base class destroys the window, so that neither the next CreateWnd nor
    // the destructor takes this handle for a forgotten popup.
    FPopupWnd = 0;
    TCustomListBox::DestroyWnd();
}

// OpenDropDownList stores screen coordinates in Left and Top, so adding the non-client margins
// gives the client area's origin on the screen. With Left at 100 and a margin of 1 the result is
// 101.
TPoint TPopupListbox::ClientOrigin() const {
    const TRect m = NonClientMargins();
    return TPoint(Left() + m.Left, Top() + m.Top);
}

// Incremental search: characters typed in quick succession build a prefix, and the list selects an
// item that starts with it. "b" and then "e" within two seconds looks for "be"; after a longer
// pause the "e" starts a new search. Backspace and Escape drop the whole prefix, not just its last
// character.
void TPopupListbox::KeyPress(Char& Key) {
    switch (Key) {
    case 8:
    case 27: FSearchText.clear(); break;
    default:
        if (Key >= 32) {
            const Cardinal now = GetTickCount();
            // Unsigned subtraction gives the right pause even when the tick count wraps: from
            // 0xFFFFFFF0 to 5 is 21 ms.
            if (now - Cardinal(FSearchTickCount) > Cardinal(cSearchPause)) FSearchText.clear();
            FSearchTickCount = Integer(now);
            // Once the prefix is full, further characters are dropped, but the search still runs
            // again with the text collected so far.
            if (FSearchText.size() < cSearchMax) FSearchText += Key;
            SendMessage(Handle(), LB_SELECTSTRING, WPARAM(65535), LPARAM(FSearchText.c_str()));
            Key = 0;
        }
        break;
    }
    TCustomListBox::KeyPress(Key);
}

void TPopupListbox::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the list's OnMouseUp may close it already, and the pick's handlers free the grid with its editor and list
    const TSurvival self(this);
    TCustomListBox::MouseUp(Button, Shift, X, Y);
    if (!self) return;
    // The owner is the editor that created this list in PickList. A release outside the control's
    // bounds closes the list without taking the item. If OnMouseUp has closed it already, this
    // call returns at once because FListVisible is false.
    if (auto* editor = dynamic_cast<TQVclInplaceEditList*>(Owner()))
        editor->CloseDropDownList(X >= 0 && Y >= 0 && X < Width() && Y < Height());
}

// ---- Edit list --------------------------------------------------------------------------------------------------
TQVclInplaceEditList::TQVclInplaceEditList(TComponent* AOwner) : TQVclInplaceEdit(AOwner) {
    FButtonWidth = ScrollBarWidth();
    FEditStyle = esSimple;
}

Integer TQVclInplaceEditList::ScrollBarWidth() { return GetSystemMetrics(SM_CXVSCROLL); }

void TQVclInplaceEditList::ChangeScale(Integer M, Integer D) {
    // The button follows the system's scroll bar width, so it is read anew here instead of being
    // multiplied by M / D.
    FButtonWidth = ScrollBarWidth();
    TQVclInplaceEdit::ChangeScale(M, D);
}

void TQVclInplaceEditList::CreateWnd() {
    TQVclInplaceEdit::CreateWnd();
    SaveImeState();
}

// The platform has no input methods: the saved state is the (empty) current one.
void TQVclInplaceEditList::SaveImeState() {
    FOriginalImeName.clear();
    FOriginalImeMode = 0;
    FOriginalKbLayout = 0;
}

// Creates the list on first use and then keeps it for later cells. The editor is its owner, which
// TPopupListbox::MouseUp relies on to find its way back here.
TCustomListBox* TQVclInplaceEditList::PickList() {
    if (!FPickList) {
        auto* list = new TPopupListbox(this);
        list->SetVisible(false);
        list->SetParent(this);
        list->OnMouseUp = TMouseEvent(this, &TQVclInplaceEditList::ListMouseUp);
        list->SetIntegralHeight(true);
        list->SetItemHeight(11);
        FPickList = list;
    }
    return FPickList;
}

// Prepares the editor for the grid's current cell. Clearing FPickListLoaded makes LoadPickList ask
// the handler again, and FActiveList stays null unless the cell has a pick list, which is what
// keeps OpenDropDownList from acting on other cells.
void TQVclInplaceEditList::ReloadEditorContents() {
    FActiveList = nullptr;
    FPickListLoaded = false;
    FButtonWidth = ScrollBarWidth();
    FEditStyle = Grid()->EditStyleOfCell(Grid()->Col(), Grid()->Row());
    if (FEditStyle == esPickList) FActiveList = PickList();
    TQVclInplaceEdit::ReloadEditorContents();
}

// The button takes the right end of the editor, or the left end in a right-to-left grid. With a
// width of 100 and a button of 17 it spans 83 to 100, or 0 to 17. Painting, hit testing and the
// text area all depend on this placement.
TRect TQVclInplaceEditList::DropButtonRect() {
    if (Grid() && Grid()->UseRightToLeftAlignment()) return TRect(0, 0, FButtonWidth, Height());
    return TRect(Width() - FButtonWidth, 0, Width(), Height());
}

bool TQVclInplaceEditList::IsPointOnButton(const TPoint& P) { return DropButtonRect().Contains(P); }

// Limits the text area so that text does not run under the button. With a width of 100 and a
// button of 17 the text spans 2 to 79 when the button is on the right, and 17 to 98 when it is on
// the left.
void TQVclInplaceEditList::EditorBoundsChanged() {
    TRect r(2, 2, Width() - 2, Height());
    if (FEditStyle != esSimple) {
        if (Grid() && Grid()->UseRightToLeftAlignment()) r.Left += FButtonWidth - 2;
        else r.Right -= FButtonWidth + 2;
    }
    Perform(EM_SETRECTNP, 0, LPARAM(&r));
    Perform(EM_SCROLLCARET, 0, 0);
}

void TQVclInplaceEditList::EditButtonClicked() { OnEditButtonClick(Grid()); }

void TQVclInplaceEditList::LoadPickList() {
    if (FPickListLoaded) return;
    if (OnGetPickListitems) {
        // The list survives across cells: what the handler adds for this cell never piles on the last one's.
        PickList()->Items()->Clear();
        OnGetPickListitems(Grid()->Col(), Grid()->Row(), PickList()->Items());
    }
    // An empty result does not count as loaded, so the handler is asked again the next time the
    // list is needed. Without a handler, the items already in the list are kept.
    FPickListLoaded = PickList()->Items()->Count() > 0;
}

void TQVclInplaceEditList::RestoreContents() {
    Reset();
    Grid()->UpdateText();
}

void TQVclInplaceEditList::PutPickedText(const String& AText) {
    // A text set this way is no typing: Reset still restores the text from before editing.
    SetText(AText);
    // Set after the text, because replacing the text of an edit control clears its modified flag.
    SetModified(true);
    Grid()->StoreEditText(Grid()->Col(), Grid()->Row(), AText);
}

// Fills, sizes and places the list, then shows it without activating it. Does nothing when the
// list is already open or the cell has none. The order matters: the items and font must be set
// before the height and width can be worked out, and the height decides whether the list goes
// below or above the cell.
void TQVclInplaceEditList::OpenDropDownList() {
    if (FListVisible || !FActiveList) return;
    FActiveList->SetWidth(Width());
    if (FActiveList == FPickList) {
        LoadPickList();
        FPickList->SetColor(Color());
        FPickList->Font()->Assign(Font());
        FPickList->SetStyleElements(StyleElements());
        const Integer count = FPickList->Items()->Count(), ih = FPickList->ItemHeight();
        // A row limit of zero or less means no limit. With a limit of 8 and items 16 high, 20
        // items give 8 * 16 + 4 = 132, while 3 items give 52.
        FPickList->SetHeight(FDropDownRows > 0 && count >= FDropDownRows ? FDropDownRows * ih + 4 : count * ih + 4);
        FPickList->SetItemIndex(Text().empty() ? -1 : FPickList->Items()->IndexOf(Text()));
        TBitmap probe(1, 1);
        probe.Canvas()->Font()->Assign(FPickList->Font());
        // Starting from the present client width means that long items can widen the list, but
        // short ones do not make it narrower than the editor.
        Integer widest = FPickList->ClientWidth();
        for (Integer i = 0; i < count; ++i) widest = std::max(widest, probe.Canvas()->TextWidth(FPickList->Items()->Strings(i)));
        // Width less client width is the frame's share, which is added back around the text. A
        // list 100 wide with a client width of 98 and a widest item of 140 becomes 142.
        FPickList->SetWidth(FPickList->Width() - FPickList->ClientWidth() + widest);
    }
    const TPoint p = Parent() ? Parent()->ClientToScreen(TPoint(Left(), Top())) : TPoint(Left(), Top());
    Integer y = p.Y + Height();
    // A list that would pass the bottom of the screen opens above the cell. On a screen 1080 high,
    // an editor at 1000 with a height of 20 and a list of 132 would reach 1152, so the list goes
    // to 868.
    if (y + FActiveList->Height() > GetSystemMetrics(SM_CYSCREEN)) y = p.Y - FActiveList->Height();
    FActiveList->HandleNeeded();
    SetWindowPos(FActiveList->Handle(), HWND_TOP, p.X, y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Gives the control the same screen position as its window; ClientOrigin computes from these
    // values.
    FActiveList->SetBounds(p.X, y, FActiveList->Width(), FActiveList->Height());
    FListVisible = true;
    Invalidate();
    ::SetFocus(Handle());
}

// Hides the list and, if Accept is set, stores the selected item in the cell. Repeated calls are
// harmless, since a closed list returns at once; several mouse and focus paths count on that.
void TQVclInplaceEditList::CloseDropDownList(bool Accept) {
    if (!FListVisible || FActiveList != FPickList || !FPickList) return;
    // Ends a mouse capture that is still held, such as a button press or a drag in the list. When
    // this editor holds it, the message comes back through Dispatch to EndButtonTracking.
    if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
    String picked;
    const bool hasPick = FPickList->ItemIndex() != -1;
    if (hasPick) picked = FPickList->Items()->Strings(FPickList->ItemIndex());
    SetWindowPos(FActiveList->Handle(), 0, 0, 0, 0, 0,
                 SWP_NOZORDER | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    FListVisible = false;
    Invalidate();
    // Comes last because the handlers behind a pick may free the grid and this editor.
    // FListVisible is already false by now, so a call that arrives during the pick returns early.
    // Picking the text the cell already shows stores nothing.
    if (Accept && hasPick && picked != Text()) PutPickedText(picked);
}

// Sets Key to 0 when the key has been used, which WndProc takes as the sign to stop. Return
// accepts and Escape cancels while the list is open; Alt+Up and Alt+Down toggle the list, and
// closing it that way accepts the selection.
void TQVclInplaceEditList::HandleDropDownKeys(Word& Key, TShiftState Shift) {
    switch (Key) {
    case VK_RETURN:
    case VK_ESCAPE:
        if (FListVisible && !InShiftState(Shift, ssAlt)) {
            CloseDropDownList(Key == VK_RETURN);
            Key = 0;
        }
        break;
    case VK_UP:
    case VK_DOWN:
        if (InShiftState(Shift, ssAlt)) {
            if (FListVisible) CloseDropDownList(true);
            else OpenDropDownList();
            Key = 0;
        }
        break;
    default: break;
    }
}

void TQVclInplaceEditList::WndProc(TMessage& m) {
    // WM_CHAR carries a character code instead of a virtual key, but Return (13) and Escape (27)
    // have the same value in both, so HandleDropDownKeys recognises them either way.
    if ((m.Msg == WM_KEYDOWN || m.Msg == WM_SYSKEYDOWN || m.Msg == WM_CHAR) && FEditStyle == esPickList) {
        Word key = Word(m.WParam);
        HandleDropDownKeys(key, KeyboardShiftState());
        if (key == 0) return;
        m.WParam = key;
        // The editor keeps the focus while the list is open, so keys are handed on from here. This
        // is how arrows move the selection and typed characters reach the search in
        // TPopupListbox::KeyPress.
        if (FListVisible && FActiveList) {
            m.Result = SendMessage(FActiveList->Handle(), m.Msg, m.WParam, m.LParam);
            return;
        }
    }
    TQVclInplaceEdit::WndProc(m);
}

void TQVclInplaceEditList::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDBLCLK:
        // The casts to SmallInt keep the sign of negative coordinates. A double click on the
        // button is swallowed, as DblClick would otherwise step to the next item or run the
        // button's handler.
        if (FEditStyle != esSimple && IsPointOnButton(TPoint(SmallInt(m.LParam & 0xFFFF), SmallInt(m.LParam >> 16))))
            return;
        DblClick();
        return;
    case WM_SETCURSOR:
        // The edit's text cursor belongs to the text: the button shows the arrow.
        if (FEditStyle != esSimple && (m.LParam & 0xFFFF) == HTCLIENT) {
            TPoint p;
            GetCursorPos(p);
            if (IsPointOnButton(ScreenToClient(p))) {
                SetMouseCursor(crArrow);
                m.Result = 1;
                return;
            }
        }
        break;
    case WM_CANCELMODE:
        EndButtonTracking();
        break;
    case CM_CANCELMODE: {
        auto* sender = reinterpret_cast<TControl*>(m.LParam);
        // A click in this editor or its own list must not cancel the list; one in another control
        // does.
        if (sender != this && sender != FActiveList) CloseDropDownList(false);
        return;
    }
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
        TQVclInplaceEdit::Dispatch(m);
        const bool inside = m.Msg == CM_MOUSEENTER;
        // The hot look exists only in themed painting, so the flag is tracked and the editor
        // repainted only when styles are enabled and the state has changed.
        if (StyleServices()->Enabled() && FMouseInControl != inside) {
            FMouseInControl = inside;
            Invalidate();
        }
        return;
    }
    case WM_SETFOCUS:
        FNeedRestoreImeName = false;
        SaveImeState();
        FNeedRestoreImeName = !FOriginalImeName.empty();
        break;
    case WM_KILLFOCUS: {
        // the grid's exit that the focus's going brings may free the grid with this editor
        const TSurvival self(this);
        TQVclInplaceEdit::Dispatch(m);
        if (self) CloseDropDownList(false);
        return;
    }
    default: break;
    }
    TQVclInplaceEdit::Dispatch(m);
}

void TQVclInplaceEditList::KeyDown(Word& Key, TShiftState Shift) {
    // Shift is compared as a whole set, so Ctrl+Shift+Return does not press the button, while
    // Ctrl+Return and Alt+Down do.
    if (FEditStyle == esEllipsis && ((Key == VK_RETURN && Shift == TShiftState(1 << ssCtrl)) ||
                                     (Key == VK_DOWN && Shift == TShiftState(1 << ssAlt)))) {
        // the button's handler may free the grid, and this editor with it
        const TSurvival self(this);
        EditButtonClicked();
        if (!self) return;
        // Ctrl+Return also queues a character, which must not reach the edit after the button has
        // been handled.
        RemovePendingMessage(Handle(), WM_CHAR);
        Key = 0;
        return;
    }
    TQVclInplaceEdit::KeyDown(Key, Shift);
}

// A simple cell, or a grid with its own OnDblClick, passes the double click to the grid. Otherwise
// a pick list steps to its next item without opening, and an ellipsis cell acts as if its button
// had been clicked.
void TQVclInplaceEditList::DblClick() {
    if (FEditStyle == esSimple || Grid()->OnDblClick) {
        Grid()->DblClick();
        return;
    }
    if (FEditStyle == esPickList && FActiveList == FPickList) {
        LoadPickList();
        const Integer count = FPickList->Items()->Count();
        if (count == 0) return;
        // Nothing selected yet: go on from the item that the cell holds.
        Integer current = FPickList->ItemIndex();
        if (current == -1) current = FPickList->Items()->IndexOf(Text());
        // Wraps round at the end: with 3 items, index 2 leads to 0. A text that is not in the list
        // gives -1 and so leads to the first item.
        Integer next = current + 1;
        if (next >= count) next = 0;
        FPickList->SetItemIndex(next);
        PutPickedText(FPickList->Items()->Strings(next));
        SelectAll();
    } else if (FEditStyle == esEllipsis) {
        EditButtonClicked();
    }
}

void TQVclInplaceEditList::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    if (Button == mbLeft && FEditStyle != esSimple && IsPointOnButton(TPoint(X, Y))) {
        if (FListVisible) CloseDropDownList(false);
        else {
            // The capture lets the editor see the mouse move and the release even outside its
            // window, until EndButtonTracking gives it up.
            SetCapture(Handle());
            FTracking = true;
            TrackButtonPress(X, Y);
            if (FActiveList) OpenDropDownList();
        }
    }
    TQVclInplaceEdit::MouseDown(Button, Shift, X, Y);
}

void TQVclInplaceEditList::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    if (FTracking) {
        TrackButtonPress(X, Y);
        if (FListVisible && FActiveList) {
            const TPoint p = FActiveList->ScreenToClient(ClientToScreen(TPoint(X, Y)));
            if (FActiveList->ClientRect().Contains(p)) {
                // Must come before the message below: the list captures the mouse when it gets the
                // button press, and releasing the capture afterwards would take it away again.
                EndButtonTracking();
                // The drag goes on inside the list.
                SendMessage(FActiveList->Handle(), WM_LBUTTONDOWN, 0, LPARAM(((p.Y & 0xFFFF) << 16) | (p.X & 0xFFFF)));
                return;
            }
        }
    }
    TQVclInplaceEdit::MouseMove(Shift, X, Y);
}

void TQVclInplaceEditList::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // Read before EndButtonTracking resets it. A press that was dragged off the button has
    // FPressed false by now, so releasing there does not count as a click.
    const bool wasPressed = FPressed;
    EndButtonTracking();
    const TSurvival self(this);
    if (Button == mbLeft && FEditStyle == esEllipsis && wasPressed) EditButtonClicked();
    if (!self) return;
    TQVclInplaceEdit::MouseUp(Button, Shift, X, Y);
}

void TQVclInplaceEditList::TrackButtonPress(Integer X, Integer Y) {
    const TRect r = DropButtonRect();
    const bool pressed = r.Contains(TPoint(X, Y));
    // Repaints just the button, and only when its state changes, so that mouse moves during a
    // press do not cause flicker.
    if (pressed == FPressed) return;
    FPressed = pressed;
    if (HandleAllocated()) InvalidateRect(Handle(), &r, false);
}

void TQVclInplaceEditList::EndButtonTracking() {
    if (!FTracking) return;
    // The point (-1, -1) lies outside the button in either layout, so this releases it and
    // repaints it if it was pressed.
    TrackButtonPress(-1, -1);
    FTracking = false;
    ReleaseCapture();
}

void TQVclInplaceEditList::ListMouseUp(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    // The client rectangle leaves out the list's frame, so a left release there or outside the
    // list closes it without a pick.
    if (Button == mbLeft) CloseDropDownList(FActiveList && FActiveList->ClientRect().Contains(TPoint(X, Y)));
}

// Paints the button or the border first and leaves the text to the base class.
void TQVclInplaceEditList::PaintWindow(HDC DC) {
    const bool customClient = StyleElements().Contains(seClient) && TStyleManager::IsCustomStyleActive();
    const TColor brush = Color();
    if (FEditStyle != esSimple) {
        if (!customClient) FillRectColor(DC, ClientRect(), brush);
        TRect r = DropButtonRect();
        const bool styled = StyleServices()->Enabled();
        if (FEditStyle == esEllipsis) {
            const TThemedGrid e = FPressed ? tgEllipsisButtonPressed
                                  : FMouseInControl ? tgEllipsisButtonHot : tgEllipsisButtonNormal;
            // Styles that have no such element get the classic button rather than none.
            if (!styled ||
                !StyleServices()->DrawElement(DC, StyleServices()->GetElementDetails(e), r, nullptr, cDefaultDpi)) {
                TRect edge = r;
                DrawEdge(DC, edge, EDGE_RAISED, BF_RECT | BF_MIDDLE | (FPressed ? BF_FLAT : 0));
            }
            // The three dots scale with the button but stay at least one pixel wide. A button of
            // 17 gives dots of 2; with the button at 83 to 100, x is 90 and the dots start at 86,
            // 90 and 94. A pressed button moves them one pixel right and down.
            const Integer w = std::max<Integer>(FButtonWidth / 8, 1);
            const Integer x = r.Left + (r.Right - r.Left) / 2 - 1 + (FPressed ? 1 : 0);
            const Integer y = r.Top + (r.Bottom - r.Top) / 2 - 1 + (FPressed ? 1 : 0);
            if (styled && TStyleManager::IsCustomStyleActive()) {
                const TThemedButton b = FPressed ? tbPushButtonPressed
                                        : FMouseInControl ? tbPushButtonHot : tbPushButtonNormal;
                TColor c;
                if (!StyleServices()->GetElementColor(StyleServices()->GetElementDetails(b), ecTextColor, c))
                    c = StyleServices()->GetSystemColor(clBtnText);
                for (Integer dx : {-2 * w, 0, 2 * w}) FillRectColor(DC, TRect(x + dx, y, x + dx + w, y + w), c);
            } else {
                for (Integer dx : {-2 * w, 0, 2 * w}) BitBlt(DC, x + dx, y, w, w, 0, 0, 0, BLACKNESS);
            }
        } else {
            const TThemedGrid e = !FActiveList ? tgDropDownButtonDisabled
                                  : FPressed ? tgDropDownButtonPressed
                                  : FMouseInControl ? tgDropDownButtonHot : tgDropDownButtonNormal;
            if (!styled ||
                !StyleServices()->DrawElement(DC, StyleServices()->GetElementDetails(e), r, nullptr, cDefaultDpi)) {
                Cardinal flags = DFCS_SCROLLCOMBOBOX;
                if (!FActiveList) flags |= DFCS_INACTIVE;
                else if (FPressed) flags |= DFCS_FLAT | DFCS_PUSHED;
                DrawFrameControl(DC, r, DFC_SCROLL, flags);
            }
        }
        // Takes the button out of the clipping region, so that the base class does not paint over
        // it.
        ExcludeClipRect(DC, r.Left, r.Top, r.Right, r.Bottom);
    } else if (!customClient) {
        // Without a button, just a border of 2 pixels is filled, in four strips that do not
        // overlap.
        const TRect c = ClientRect();
        FillRectColor(DC, TRect(0, 0, c.Right, 2), brush);
        FillRectColor(DC, TRect(0, c.Bottom - 2, c.Right, c.Bottom), brush);
        FillRectColor(DC, TRect(0, 2, 2, c.Bottom - 2), brush);
        FillRectColor(DC, TRect(c.Right - 2, 2, c.Right, c.Bottom - 2), brush);
    }
    TQVclInplaceEdit::PaintWindow(DC);
}
