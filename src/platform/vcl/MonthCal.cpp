/*
 * Shows one month as 42 day cells and turns clicks, keys and MCM messages into a selected date.
 * The state is fDate, where 0 means no selection, and the shown month in fYear and fMonth, which
 * the title arrows change on their own. Painting and hit testing both start from FirstShown and
 * the same layout constants, so a change of layout has to reach DayRect, HitTest and PaintWindow
 * together. Mouse and keyboard select through MoveDate, which raises OnChange; SetDate and
 * MCM_SETCURSEL do not raise it.
 */
#include "platform/vcl/MonthCal.h"

#include <cmath>

#include "platform/rtl/Survival.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/SysUtils.h"

namespace {
// The ISO week of a day.
Integer IsoWeek(TDateTime d) {
    Integer dow = (DayOfWeek(d) + 5) % 7; // Monday 0
    // An ISO week belongs to the year of its Thursday. Friday 1 January 2021 has dow 4, its
    // Thursday is 31 December 2020, 365 days after 1 January 2020, and 365 / 7 + 1 gives week 53.
    TDateTime thursday = std::floor(d) - dow + 3;
    Word y, m, dd;
    DecodeDate(thursday, y, m, dd);
    return Integer((thursday - EncodeDate(y, 1, 1)) / 7) + 1;
}
SYSTEMTIME ToSystemTime(TDateTime d) {
    SYSTEMTIME st;
    DecodeDate(d, st.wYear, st.wMonth, st.wDay);
    st.wDayOfWeek = Word(DayOfWeek(d) - 1);
    return st;
}
} // namespace

TMonthCalendar::TMonthCalendar(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    Word d;
    // The shown month must be valid even with no date selected, since FirstShown encodes it.
    DecodeDate(::Date(), fYear, fMonth, d);
    TSize s = MinSize();
    SetBounds(0, 0, s.cx, s.cy);
}

TSize TMonthCalendar::MinSize() const {
    // The width is 7 * 28 + 4 = 200, or 226 with the week column; the height is 28 + 18 + 6 * 18 +
    // 20 + 2 = 176.
    return TSize{GridLeft() + 7 * cCellW + 4, cTitle + cDayNames + 6 * cCellH + cToday + 2};
}

void TMonthCalendar::SetAutoSize(bool v) {
    fAutoSize = v;
    if (v) SetBounds(Left(), Top(), MinSize().cx, MinSize().cy);
}

void TMonthCalendar::SetWeekNumbers(bool v) {
    if (v == fWeekNumbers) return;
    fWeekNumbers = v;
    if (fAutoSize) SetBounds(Left(), Top(), MinSize().cx, MinSize().cy);
    Invalidate();
}

void TMonthCalendar::SetDate(TDateTime v) {
    fDate = v;
    // Zero clears the selection and leaves the shown month as it is.
    if (v != 0) {
        Word d;
        DecodeDate(v, fYear, fMonth, d);
    }
    Invalidate();
}

void TMonthCalendar::MoveDate(TDateTime v) {
    if (v == fDate) return;
    SetDate(v);
    OnChange(this);
}

TDateTime TMonthCalendar::FirstShown() const {
    TDateTime first = EncodeDate(fYear, fMonth, 1);
    // A month that starts on a Sunday has dow 6, so six days come before it; 6 + 31 = 37 still
    // fits in the 42 cells.
    Integer dow = (DayOfWeek(first) + 5) % 7; // days since Monday
    return first - dow;
}

TRect TMonthCalendar::DayRect(TDateTime day) const {
    // floor drops the time of day. Without week numbers, n = 9 is row 1, column 2: x = 2 + 2 * 28
    // = 58, y = 46 + 18 = 64.
    Integer n = Integer(std::floor(day) - FirstShown());
    if (n < 0 || n >= 42) return TRect();
    Integer x = GridLeft() + 2 + (n % 7) * cCellW, y = cTitle + cDayNames + (n / 7) * cCellH;
    return TRect(x, y, x + cCellW, y + cCellH);
}

// Tests the bands from the top: title to y 27, day names to 45, grid to 153, today line to 173. A
// point outside the client area keeps the zero hit code, MCHT_NOWHERE.
MCHITTESTINFO TMonthCalendar::HitTest(const TPoint& p) const {
    MCHITTESTINFO info;
    info.pt = p;
    TRect client = ClientRect();
    if (!client.Contains(p)) return info;
    if (p.Y < cTitle) {
        if (p.X < 24) info.uHit = MCHT_TITLEBTNPREV;
        else if (p.X >= client.Right - 24) info.uHit = MCHT_TITLEBTNNEXT;
        else info.uHit = p.X < client.Width() / 2 + 10 ? MCHT_TITLEMONTH : MCHT_TITLEYEAR;
        return info;
    }
    if (p.Y < cTitle + cDayNames) {
        info.uHit = MCHT_CALENDARDAY;
        return info;
    }
    Integer gridTop = cTitle + cDayNames;
    if (p.Y >= gridTop + 6 * cCellH) {
        info.uHit = p.Y < gridTop + 6 * cCellH + cToday ? MCHT_TODAYLINK : MCHT_NOWHERE;
        return info;
    }
    Integer row = (p.Y - gridTop) / cCellH;
    info.iRow = row;
    if (p.X < GridLeft() + 2) {
        info.uHit = fWeekNumbers ? MCHT_CALENDARWEEKNUM : MCHT_CALENDARBK;
        return info;
    }
    // The inverse of DayRect: without week numbers the point (60, 70) gives row 24 / 18 = 1 and
    // column 58 / 28 = 2, the cell whose corner is (58, 64).
    Integer col = (p.X - GridLeft() - 2) / cCellW;
    if (col > 6) {
        info.uHit = MCHT_CALENDARBK;
        return info;
    }
    info.iCol = col;
    TDateTime day = FirstShown() + row * 7 + col;
    Word y, m, d;
    DecodeDate(day, y, m, d);
    info.st = ToSystemTime(day);
    info.rc = DayRect(day);
    // Months are compared with their year: January 2025 is 24301 and December 2024 is 24300, so
    // January counts as next although 1 is less than 12.
    info.uHit = m == fMonth ? MCHT_CALENDARDATE
                            : (y * 12 + m > fYear * 12 + fMonth ? MCHT_CALENDARDATENEXT : MCHT_CALENDARDATEPREV);
    return info;
}

void TMonthCalendar::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    // the OnEnter of the focus, or a handler of the moved date, may free the calendar (or its form)
    const TSurvival self(this);
    if (button == mbLeft) {
        if (CanFocus() && !Focused()) SetFocus();
        if (!self) return;
        MCHITTESTINFO info = HitTest(TPoint(x, y));
        switch (info.uHit) {
        case MCHT_TITLEBTNPREV:
        case MCHT_TITLEBTNNEXT: {
            // Stepping from the 1st avoids days the other month lacks. The selection stays, and
            // OnChange is not raised.
            TDateTime shown = IncMonth(EncodeDate(fYear, fMonth, 1), info.uHit == MCHT_TITLEBTNNEXT ? 1 : -1);
            Word d;
            DecodeDate(shown, fYear, fMonth, d);
            Invalidate();
            break;
        }
        case MCHT_CALENDARDATE:
        case MCHT_CALENDARDATENEXT:
        case MCHT_CALENDARDATEPREV:
            // The fraction of fDate is added so that a click changes the day and keeps the time.
            MoveDate(EncodeDate(info.st.wYear, info.st.wMonth, info.st.wDay) + (fDate - std::floor(fDate)));
            break;
        case MCHT_TODAYLINK: MoveDate(Now()); break;
        default: break;
        }
    }
    if (self) TWinControl::MouseDown(button, shift, x, y);
}

void TMonthCalendar::KeyDown(Word& key, TShiftState shift) {
    {
        // the OnKeyDown may free the calendar
        const TSurvival self(this);
        TWinControl::KeyDown(key, shift);
        if (!self) return;
    }
    // With nothing selected the keys move from today.
    TDateTime base = fDate != 0 ? fDate : ::Date();
    switch (key) {
    case VK_LEFT: MoveDate(base - 1); break;
    case VK_RIGHT: MoveDate(base + 1); break;
    case VK_UP: MoveDate(base - 7); break;
    case VK_DOWN: MoveDate(base + 7); break;
    // IncMonth shortens the day when needed: 31 January plus one month is the last day of
    // February.
    case VK_PRIOR: MoveDate(IncMonth(base, (shift & (1u << ssCtrl)) ? -12 : -1)); break;
    case VK_NEXT: MoveDate(IncMonth(base, (shift & (1u << ssCtrl)) ? 12 : 1)); break;
    // Home and End work on the shown month, which the title arrows may have turned away from the
    // selected date.
    case VK_HOME: MoveDate(EncodeDate(fYear, fMonth, 1) + (base - std::floor(base))); break;
    case VK_END: MoveDate(EncodeDate(fYear, fMonth, DaysInAMonth(fYear, fMonth)) + (base - std::floor(base))); break;
    default: return;
    }
}

void TMonthCalendar::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case MCM_HITTEST: {
        auto* info = reinterpret_cast<MCHITTESTINFO*>(m.LParam);
        Cardinal size = info->cbSize;
        MCHITTESTINFO answer = HitTest(info->pt);
        info->uHit = answer.uHit;
        info->st = answer.st;
        // A caller with the 32-byte record has no room after st, so the remaining fields are
        // written for the full size alone.
        if (size >= sizeof(MCHITTESTINFO)) {
            info->rc = answer.rc;
            info->iOffset = 0;
            info->iRow = answer.iRow;
            info->iCol = answer.iCol;
        }
        m.Result = LRESULT(answer.uHit);
        return;
    }
    case MCM_GETCURSEL:
        *reinterpret_cast<SYSTEMTIME*>(m.LParam) = ToSystemTime(fDate);
        m.Result = 1;
        return;
    case MCM_SETCURSEL: {
        const auto* st = reinterpret_cast<const SYSTEMTIME*>(m.LParam);
        SetDate(EncodeDate(st->wYear, st->wMonth, st->wDay));
        m.Result = 1;
        return;
    }
    case WM_KEYDOWN:
        // The shift keys may come in the message (4 Shift, 8 Ctrl) from a window that forwards them.
        if (m.LParam & (4 | 8)) {
            Word key = Word(m.WParam);
            TShiftState shift = 0;
            if (m.LParam & 4) shift |= TShiftState(1u << ssShift);
            if (m.LParam & 8) shift |= TShiftState(1u << ssCtrl);
            KeyDown(key, shift);
            return;
        }
        break;
    // Answers DLGC_WANTARROWS (1), so a dialog leaves the arrow keys to the calendar.
    case WM_GETDLGCODE: m.Result = 1; return;
    default: break;
    }
    TWinControl::Dispatch(m);
}

void TMonthCalendar::PaintWindow(HDC dc) {
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    c.Brush()->SetStyle(bsClear);
    TRect client = ClientRect();
    FillRectColor(dc, TRect(0, 0, client.Right, cTitle), clBtnFace);
    // Title: the arrows and the month with its year.
    TRect prev(4, 4, 22, cTitle - 4), next(client.Right - 22, 4, client.Right - 4, cTitle - 4);
    DrawText(c.Handle(), u"\u25C4", prev, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    DrawText(c.Handle(), u"\u25BA", next, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    TRect title(24, 0, client.Right - 24, cTitle);
    DrawText(c.Handle(), FormatSettings.LongMonthNames[fMonth - 1] + u" " + IntToStr(fYear), title,
             DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // Day names from Monday.
    for (Integer i = 0; i < 7; ++i) {
        TRect r(GridLeft() + 2 + i * cCellW, cTitle, GridLeft() + 2 + (i + 1) * cCellW, cTitle + cDayNames);
        // ShortDayNames starts at Sunday: i = 0 takes entry 1, Monday, and i = 6 wraps to entry 0.
        DrawText(c.Handle(), FormatSettings.ShortDayNames[(i + 1) % 7], r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    c.Pen()->SetColor(clGrayText);
    c.MoveTo(GridLeft() + 2, cTitle + cDayNames - 1);
    c.LineTo(GridLeft() + 2 + 7 * cCellW, cTitle + cDayNames - 1);
    TDateTime first = FirstShown();
    // The loop overwrites the font colour; the saved one serves the days of the shown month and
    // then the today line.
    TColor text = c.Font()->Color();
    for (Integer n = 0; n < 42; ++n) {
        TDateTime day = first + n;
        Word y, m, d;
        DecodeDate(day, y, m, d);
        TRect r = DayRect(day);
        bool selected = fDate != 0 && std::floor(fDate) == day;
        if (selected) FillRectColor(dc, r, Focused() ? clHighlight : clBtnFace);
        c.Font()->SetColor(selected && Focused() ? clHighlightText : m == fMonth ? text : clGrayText);
        DrawText(c.Handle(), IntToStr(d), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        // Column 0 is a Monday, and the seven days of a row share its ISO week.
        if (fWeekNumbers && n % 7 == 0) {
            c.Font()->SetColor(clGrayText);
            TRect w(0, r.Top, cWeekWidth, r.Bottom);
            DrawText(c.Handle(), IntToStr(IsoWeek(day)), w, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
    }
    if (fWeekNumbers) {
        c.MoveTo(cWeekWidth, cTitle + cDayNames);
        c.LineTo(cWeekWidth, cTitle + cDayNames + 6 * cCellH);
    }
    c.Font()->SetColor(text);
    TRect today(4, cTitle + cDayNames + 6 * cCellH, client.Right, cTitle + cDayNames + 6 * cCellH + cToday);
    DrawText(c.Handle(), DateToStr(::Date()), today, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    c.SetHandle(nullptr);
}
