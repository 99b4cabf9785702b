// The month calendar: one month in a grid of six weeks from Monday, the title with the month and year between
// two arrows, optional week numbers at the left and the today line at the bottom. A click on a day selects
// it (days of the neighbouring months too), the arrows turn the month; the keys move the selection (arrows
// by a day or a week, Page Up/Down by a month, with Ctrl by a year). MCM_HITTEST tells what lies under a point.
#pragma once

#include "platform/vcl/StdCtrls.h"

constexpr Cardinal MCM_FIRST = 0x1000, MCM_GETCURSEL = MCM_FIRST + 1, MCM_SETCURSEL = MCM_FIRST + 2,
                   MCM_HITTEST = MCM_FIRST + 14;
constexpr Cardinal MCHT_TITLE = 0x00010000, MCHT_CALENDAR = 0x00020000, MCHT_TODAYLINK = 0x00030000,
                   MCHT_NEXT = 0x01000000, MCHT_PREV = 0x02000000, MCHT_NOWHERE = 0,
                   MCHT_TITLEBK = MCHT_TITLE, MCHT_TITLEMONTH = MCHT_TITLE | 1, MCHT_TITLEYEAR = MCHT_TITLE | 2,
                   MCHT_TITLEBTNNEXT = MCHT_TITLE | MCHT_NEXT | 3, MCHT_TITLEBTNPREV = MCHT_TITLE | MCHT_PREV | 3,
                   MCHT_CALENDARBK = MCHT_CALENDAR, MCHT_CALENDARDATE = MCHT_CALENDAR | 1,
                   MCHT_CALENDARDATENEXT = MCHT_CALENDARDATE | MCHT_NEXT,
                   MCHT_CALENDARDATEPREV = MCHT_CALENDARDATE | MCHT_PREV, MCHT_CALENDARDAY = MCHT_CALENDAR | 2,
                   MCHT_CALENDARWEEKNUM = MCHT_CALENDAR | 3;
constexpr Word VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_F5 = 0x74;

struct SYSTEMTIME {
    Word wYear = 0, wMonth = 0, wDayOfWeek = 0, wDay = 0, wHour = 0, wMinute = 0, wSecond = 0, wMilliseconds = 0;
};
// The extended hit-test record (cbSize 60); the short form (32) stops after st.
struct MCHITTESTINFO {
    Cardinal cbSize = 60;
    TPoint pt;
    Cardinal uHit = 0;
    SYSTEMTIME st;
    TRect rc;
    Integer iOffset = 0, iRow = 0, iCol = 0;
};

class TMonthCalendar : public TWinControl {
    QX_CLASS(TMonthCalendar, TWinControl)
public:
    explicit TMonthCalendar(TComponent* owner = nullptr);
    // The selected date (time of day kept as given; 0 shows today's month with no day selected).
    TDateTime Date() const { return fDate; }
    void SetDate(TDateTime v);
    bool WeekNumbers() const { return fWeekNumbers; }
    void SetWeekNumbers(bool v);
    bool AutoSize() const { return fAutoSize; }
    void SetAutoSize(bool v);
    // The month shown.
    Word ShownYear() const { return fYear; }
    Word ShownMonth() const { return fMonth; }
    // The client rectangle of a day shown (zero when it is not in the grid).
    TRect DayRect(TDateTime day) const;
    // The size the calendar needs.
    TSize MinSize() const;
    MCHITTESTINFO HitTest(const TPoint& p) const;
    TNotifyEvent OnChange;
    void Dispatch(TMessage& message) override;

protected:
    void PaintWindow(HDC dc) override;
    void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
    void KeyDown(Word& key, TShiftState shift) override;
    // Moves the selection (and the month shown with it).
    void MoveDate(TDateTime v);

private:
    TDateTime FirstShown() const;
    Integer GridLeft() const { return fWeekNumbers ? cWeekWidth : 0; }
    static constexpr Integer cTitle = 28, cDayNames = 18, cCellW = 28, cCellH = 18, cToday = 20, cWeekWidth = 26;
    TDateTime fDate = 0;
    Word fYear = 0, fMonth = 0;
    bool fWeekNumbers = false;
    bool fAutoSize = false;
};
