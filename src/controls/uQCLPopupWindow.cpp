/*
 * Provides the window an editor drops down without giving up the keyboard, and a calendar version
 * of it that picks a date. A value goes in through SetValue, Show places the window at a screen
 * point, and KeyDown receives the keys the editor passes on. A click on a day runs from the
 * calendar's MouseUp through OnSelectDay to RequestCloseUp, which only fires OnCloseUp; hiding the
 * popup and reading GetValue are left to its handler. Event handlers may free the popup midway, so
 * Show, KeyDown and AdjustPanelSize test a TSurvival guard before they touch members again.
 */
#include "controls/uQCLPopupWindow.h"

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Hints.h"

// ---- TQCLPopupWindow -------------------------------------------------------------------------------------------
TQCLPopupWindow::TQCLPopupWindow(TComponent* AOwner) : TCustomControl(AOwner) {
    // Null when the owner is not a windowed control; CreateWnd then sets no owner window.
    fEditor = dynamic_cast<TWinControl*>(AOwner);
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    SetCtl3D(false);
    SetParentCtl3D(false);
    SetVisible(false);
    OnMouseUp = TMouseEvent(this, &TQCLPopupWindow::PopupMouseUp);
}

void TQCLPopupWindow::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    // Assigned rather than combined, so the child style from the base is dropped and the window
    // becomes top-level.
    Params.Style = WS_POPUP | WS_CLIPCHILDREN | WS_BORDER;
    // never active: the keyboard stays with the editor's form while the popup shows and after it goes (a
    // display without a window manager gives its keyboard to every window it maps)
    Params.ExStyle = WS_EX_NOACTIVATE;
    Params.WndParent = 0;
}

void TQCLPopupWindow::CreateWnd() {
    TCustomControl::CreateWnd();
    // Owned by the editor's window: a top-level window that goes with it.
    if (HandleAllocated() && fEditor) SetWindowLong(Handle(), GWL_HWNDPARENT, NativeInt(fEditor->Handle()));
}

void TQCLPopupWindow::PaintWindow(HDC dc) { TCustomControl::PaintWindow(dc); }

// Hides nothing itself; without a handler the request has no effect.
void TQCLPopupWindow::RequestCloseUp(bool Accept) {
    if (OnCloseUp) OnCloseUp(Accept);
}

IPtr<IInterface> TQCLPopupWindow::GetValue() {
    throw EAbstractError(u"Abstract Error: " + ClassName() + u".GetValue");
}

void TQCLPopupWindow::SetValue(const IPtr<IInterface>&) {
    throw EAbstractError(u"Abstract Error: " + ClassName() + u".SetValue");
}

void TQCLPopupWindow::Show(const TPoint& Origin) {
    // its resize handlers may free the popup (its form closed): the showing ends there
    const TSurvival alive(this);
    SetBounds(Origin.X, Origin.Y, Width(), Height());
    if (!alive) return;
    SetWindowPos(Handle(), HWND_TOP, Origin.X, Origin.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    if (alive) SetVisible(true);
}

// A popup whose window was never created gets none just to be hidden. The zero position and size
// are ignored because of the flags, so only visibility changes.
void TQCLPopupWindow::Hide() {
    if (HandleAllocated())
        SetWindowPos(Handle(), 0, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_HIDEWINDOW);
    SetVisible(false);
}

void TQCLPopupWindow::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_SETFOCUS: return; // never takes the keyboard focus
    case WM_MOUSEACTIVATE:
        // The base handles the message first because its answer is then replaced. MA_NOACTIVATE
        // still lets the click through, so the calendar stays usable by mouse.
        TCustomControl::Dispatch(message);
        message.Result = MA_NOACTIVATE;
        return;
    default: TCustomControl::Dispatch(message);
    }
}

// Releasing the left button inside the client area accepts; a release outside, such as at X = -5,
// closes without accepting.
void TQCLPopupWindow::PopupMouseUp(TObject*, TMouseButton Button, TShiftState, Integer X, Integer Y) {
    if (Button == mbLeft) RequestCloseUp(ClientRect().Contains(TPoint(X, Y)));
}

// ---- TQCLMonthCalendar -----------------------------------------------------------------------------------------
TQCLMonthCalendar::TQCLMonthCalendar(TComponent* AOwner) : TMonthCalendar(AOwner) {
    TStyleElements e = StyleElements();
    e.Exclude(seFont);
    e.Exclude(seClient);
    e.Exclude(seBorder);
    SetStyleElements(e);
}

void TQCLMonthCalendar::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // The left button's own bit is dropped, so anything left over, such as Ctrl or another button,
    // means this was not a plain click.
    Shift &= TShiftState(~(1u << ssLeft));
    if (Button != mbLeft || Shift != 0) return;
    MCHITTESTINFO info;
    info.cbSize = sizeof(MCHITTESTINFO);
    info.pt = TPoint(X, Y);
    // The hit test fills uHit. Titles, arrows and week numbers give other codes, so paging through
    // months does not close the popup.
    Perform(MCM_HITTEST, 0, LPARAM(&info));
    if (info.uHit == MCHT_CALENDARDATE || info.uHit == MCHT_CALENDARDATENEXT || info.uHit == MCHT_CALENDARDATEPREV)
        if (OnSelectDay) OnSelectDay(this);
}

// ---- TQCLPopupCalendar -----------------------------------------------------------------------------------------
TQCLPopupCalendar::TQCLPopupCalendar(TComponent* AOwner) : TQCLPopupWindow(AOwner) {
    fCalendar = new TQCLMonthCalendar(this);
    fCalendar->SetWeekNumbers(true);
    fCalendar->SetParent(this);
    fCalendar->SetVisible(true);
    fCalendar->SetAutoSize(true);
    fCalendar->SetLeft(0);
    fCalendar->SetTop(0);
    fCalendar->OnSelectDay = TNotifyEvent(this, &TQCLPopupCalendar::SelectDay);
    AdjustPanelSize();
}

void TQCLPopupCalendar::SelectDay(TObject*) { RequestCloseUp(true); }

// Keeps the popup two pixels larger than the calendar each way: a 230 by 160 calendar gives 232 by
// 162. Setting the height can run resize handlers, hence the check before the width.
void TQCLPopupCalendar::AdjustPanelSize() {
    const TSurvival alive(this);
    SetHeight(fCalendar->Height() + 2);
    if (alive) SetWidth(fCalendar->Width() + 2);
}

void TQCLPopupCalendar::Show(const TPoint& Origin) {
    const TSurvival alive(this);
    TQCLPopupWindow::Show(Origin);
    if (alive) AdjustPanelSize();
}

IPtr<IInterface> TQCLPopupCalendar::GetValue() {
    // At design time the calendar is not asked and the value is 0.
    TDate d = ComponentState().Contains(csDesigning) ? 0 : fCalendar->Date();
    return IPtr<IInterface>(static_cast<IQxPopupValue<TDate>*>(QxNew<TQxPopupValue<TDate>>(d)));
}

void TQCLPopupCalendar::SetValue(const IPtr<IInterface>& AValue) {
    if (ComponentState().Contains(csDesigning)) return;
    // The value must offer the date interface that GetValue hands out; one of another type raises
    // before the calendar changes.
    IPtr<IQxPopupValue<TDate>> v = Supports<IQxPopupValue<TDate>>(AValue);
    if (!v) throw EInvalidCast(u"Invalid class typecast");
    fCalendar->SetDate(v->GetValue());
}

void TQCLPopupCalendar::KeyDown(Word& Key, TShiftState Shift) {
    // its OnKeyDown may free the popup (its form closed): the key goes no further
    const TSurvival alive(this);
    TQCLPopupWindow::KeyDown(Key, Shift);
    if (!alive || !fCalendar) return;
    // Mouse-button and double-click bits are removed because the tests below compare the whole
    // set: Shift with the left button held must still equal plain Shift.
    TShiftState keys = Shift;
    keys &= TShiftState(~(1u << ssLeft));
    keys &= TShiftState(~(1u << ssRight));
    keys &= TShiftState(~(1u << ssMiddle));
    keys &= TShiftState(~(1u << ssDouble));
    const TShiftState none = 0, shift = 1u << ssShift, shiftCtrl = (1u << ssShift) | (1u << ssCtrl);
    // Steps start from now when the calendar has no date, so numeric + then gives tomorrow.
    auto base = [this] { return CFxMonthCalendar::NvlDate(fCalendar->Date(), Now()); };
    bool consumed = true;
    if (Key == 'T' || Key == VK_F5) fCalendar->SetDate(Now());
    else if (Key == VK_ADD && keys == none) fCalendar->SetDate(base() + 1);
    else if (Key == VK_ADD && keys == shift) fCalendar->SetDate(CFxMonthCalendar::IncMonth(base()));
    else if (Key == VK_ADD && keys == shiftCtrl) fCalendar->SetDate(CFxMonthCalendar::IncYear(base()));
    else if (Key == VK_SUBTRACT && keys == none) fCalendar->SetDate(base() - 1);
    else if (Key == VK_SUBTRACT && keys == shift) fCalendar->SetDate(CFxMonthCalendar::DecMonth(base()));
    else if (Key == VK_SUBTRACT && keys == shiftCtrl) fCalendar->SetDate(CFxMonthCalendar::DecYear(base()));
    else consumed = false;
    // Zero tells the caller that the key is used up. A key already zeroed by OnKeyDown is not
    // handed to the calendar either.
    if (consumed) Key = 0;
    // not as a new message: the key's shortcut checks and the form's preview ran for the editor already
    else if (Key != 0) fCalendar->HandedKey(Key, Shift);
}

TQCLPopupWindow* NewPopupCalendar(TComponent* AOwner) { return new TQCLPopupCalendar(AOwner); }

// ---- CFxMonthCalendar ------------------------------------------------------------------------------------------
TDateTime CFxMonthCalendar::IncMonth(TDateTime ADate) { return ::IncMonth(ADate, 1); }
// The day is cut to the length of the target month: 31 March goes back to 28 or 29 February, and
// stepping forward again does not restore the 31st.
TDateTime CFxMonthCalendar::DecMonth(TDateTime ADate) { return ::IncMonth(ADate, -1); }
TDateTime CFxMonthCalendar::IncYear(TDateTime ADate) { return ::IncMonth(ADate, 12); }
TDateTime CFxMonthCalendar::DecYear(TDateTime ADate) { return ::IncMonth(ADate, -12); }
// Zero stands for no date here, so the date whose number is 0 cannot itself be a starting point.
TDateTime CFxMonthCalendar::NvlDate(TDateTime ADateValue, TDateTime ADefaultValue) {
    return ADateValue == 0 ? ADefaultValue : ADateValue;
}
