// The component library's small graphic services: rectangle arithmetic and popup placement on a monitor
// (QCLRect), deferred click events (TQCLDelayedEvent), theme measures (CFxTheme), colour arithmetic and
// style-colour names (CFxColor), condensed and rotated text (CFxCanvas, TCanvasHelper).
#pragma once

#include <vector>

#include "platform/vcl/Controls.h"
#include "platform/vcl/UxTheme.h"

class IQxZelvorStyleManagerACe;
class TQVclPageControl;

class QCLRect {
public:
    QCLRect() = delete;
    static Integer Height(const TRect& R) { return R.Bottom - R.Top; }
    static Integer Width(const TRect& R) { return R.Right - R.Left; }
    static void Grow(TRect& R, Integer Delta);
    static void RelativeMove(TRect& R, Integer DX, Integer DY) { MoveBy(R, DX, DY); }
    static void MoveBy(TRect& R, Integer DeltaX, Integer DeltaY);
    static void MoveBy(TRect& R, const TPoint& Delta) { MoveBy(R, Delta.X, Delta.Y); }
    static void MoveBy(TPoint& P, Integer DeltaX, Integer DeltaY);
    static void MoveByHorz(TRect& R, Integer DeltaX) { MoveBy(R, DeltaX, 0); }
    static void MoveByVert(TRect& R, Integer DeltaY) { MoveBy(R, 0, DeltaY); }
    static void MoveByHorz(TPoint& P, Integer DeltaX) { P.X += DeltaX; }
    static void MoveByVert(TPoint& P, Integer DeltaY) { P.Y += DeltaY; }
    static void MoveTo(TRect& R, Integer X, Integer Y);
    static void MoveHorz(TRect& R, Integer X);
    static void MoveVert(TRect& R, Integer Y);
    static TRect SetRect(Integer Left, Integer Top, Integer Right, Integer Bottom) { return {Left, Top, Right, Bottom}; }
    static TRect Bounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
        return {ALeft, ATop, ALeft + AWidth, ATop + AHeight};
    }
    static TPoint SetPoint(Integer X, Integer Y) { return {X, Y}; }
    static TRect SetPoint(const TPoint& TopLeft, const TPoint& BottomRight) {
        return {TopLeft.X, TopLeft.Y, BottomRight.X, BottomRight.Y};
    }
    static TPoint Shift(const TPoint& P1, const TPoint& P2) { return {P2.X - P1.X, P2.Y - P1.Y}; }
    static TPoint NullPoint() { return {0, 0}; }
    static TPoint NullPoint(TPoint& P) { return P = TPoint{0, 0}; }
    static TRect Null() { return {0, 0, 0, 0}; }
    static bool IsNull(const TRect& R) { return R.Left == 0 && R.Top == 0 && R.Right == 0 && R.Bottom == 0; }
    static bool IsNullSize(const TRect& R) { return Width(R) == 0 && Height(R) == 0; }
    static bool IsValid(const TRect& R) { return R.Right >= R.Left && R.Bottom >= R.Top; }
    static bool sAreValid(const std::vector<TRect>& Arr);
    static bool Point(const TRect& R, const TPoint& P);
    static bool Include(const TRect& R1, const TRect& R2);
    static TRect Intersection(const TRect& R1, const TRect& R2);
    static bool IsIntersection(const TRect& R1, const TRect& R2) { return !IsNull(Intersection(R1, R2)); }
    static bool IsSquare(const TRect& R) { return Width(R) == Height(R); }
    static TPoint CentralPoint(const TRect& R) { return {R.Left + Width(R) / 2, R.Top + Height(R) / 2}; }
    static bool Compare(const TRect& R1, const TRect& R2) {
        return R1.Left == R2.Left && R1.Top == R2.Top && R1.Right == R2.Right && R1.Bottom == R2.Bottom;
    }
    static TRect AbsoluteBoundsRect(TControl* AControl);
    static TRect GetScreenBounds();
    static TRect GetScreenBounds(Integer AMonitorIndex);
    static TPoint GetMonitorLeftTopPoint();
    static TPoint GetPrimaryMonitorZeroPoint();
    static bool IsRectInAnyMonitor(const TRect& R);
    // The top-left corner for a window of AWidth x AHeight beside AControlRect (screen coordinates),
    // wholly inside a monitor's work area; the centre of the active monitor's work area when none fits.
    static TPoint GetHappyPosition(const TRect& AControlRect, Integer AWidth, Integer AHeight, bool AShifted);
};

// Defers a click until the messages waiting now are handled: the handler returns at once, is entered
// again from the posted message with this control as Sender and gets the first Sender back.
class TQCLDelayedEvent : public TWinControl {
    QX_CLASS(TQCLDelayedEvent, TWinControl)
public:
    static constexpr Cardinal CM_DELAYEDEVENT = 1935; // WM_USER + 911
    explicit TQCLDelayedEvent(const void* AIdent);
    ~TQCLDelayedEvent() override;
    bool DelayEvent(const TNotifyEvent& AEvent, TObject*& ASender);
    void StopEvent();
    const void* Ident() const { return fIdent; }
    bool Started() const { return fStarted; }
    void Dispatch(TMessage& message) override;

    static bool DelayEventByIdent(const TNotifyEvent& AEvent, TObject*& ASender, const void* AIdent);
    // Ends the deferral of AIdent; its control goes once the message it may be handling is done.
    static void StopDelayedEvent(const void* AIdent);
    // Forgets the deferral of AIdent without running it: its owner is going, and the posted message must not
    // reach it.
    static void DropDelayedEvent(const void* AIdent);
    // Deferrals alive (for tests: the registry and the controls waiting to go).
    static Integer RegisteredCount();
    static Integer ReleasedCount();
    static void Finalize();

private:
    TNotifyEvent fEvent;
    TObject* fSender = nullptr;
    bool fStarted = false;
    const void* fIdent;
};

class CFxTheme {
public:
    CFxTheme() = delete;
    // Whether the style engine paints controls (a style engine hook is installed).
    static bool StyleEngineEnabled();
    static Integer TextHeight(HDC AHandle);
    static Integer TextHeightEx(HDC AHandle, const String& AText, Cardinal ATextFlags);
    // The theme's extent of the text (all of it) on the device context; the theme function's result code.
    static HRESULT GetThemeTextExtent(HTHEME ATheme, HDC ADC, Integer APartId, Integer AStateId, const String& AText,
                                      Cardinal ATextFlags, const TRect* ABoundingRect, TRect& AExtentRect);
    static TColor GetTabSheetColor();
    static void ResetTabSheetColor();
    // Whether an ancestor of AControl is a tab sheet of the framework's page control with a visible tab.
    static bool CheckTabSheetParent(TControl* AControl);
    // Under the system style of a recent platform the captions end in two no-break spaces, else not.
    static void UpdateTabsCaption(IQxZelvorStyleManagerACe* AStylesManager, TQVclPageControl* APageControl);
};

class CFxColor {
public:
    CFxColor() = delete;
    static void DecodeColor(TColor AColor, Byte& ARed, Byte& ABlue, Byte& AGreen);
    static TColor EncodeColor(Integer ARed, Integer ABlue, Integer AGreen);
    static TColor BlendColors(TColor AColor1, TColor AColor2, Integer APercent);
    static TColor FontColorForBackColor(TColor AColor);
    static TColor GetVisibleContrastColor(TColor ABackGroundColor);
    static void ConvertRGB2HSL(Byte ARed, Byte AGreen, Byte ABlue, double& AHue, double& ASaturation,
                               double& ALuminance);
    static void ConvertHSL2RGB(double AHue, double ASaturation, double ALuminance, Byte& ARed, Byte& AGreen,
                               Byte& ABlue);
    // The style colour of a name (the TStyleColor ordinal, scBorder 0 ... scWindow 29); 12 (scEdit) else.
    static Integer StringToStyleColor(const String& AColorStr);
};

class CFxCanvas {
public:
    CFxCanvas() = delete;
    static void TextOutCondens(TCanvas* ACanvas, Integer AX, Integer AY, const String& AText);
    static void TextRectCondens(TCanvas* ACanvas, TRect ARect, const String& AText, Cardinal ATextFormat);
    static void AngleTextOutCondens(TCanvas* ACanvas, Integer AAngle, Integer AX, Integer AY, const String& AText);
};

class TCanvasHelper {
public:
    TCanvasHelper() = delete;
    // Rotated text (tenths of a degree); the canvas font keeps the new orientation.
    static void TextOutRotated(TCanvas* ACanvas, Integer AAngle, Integer X, Integer Y, const String& AText);
    // Rotated text with a copy of the font; the canvas font stays as it was.
    static void TextOutAngle(TCanvas* ACanvas, Integer X, Integer Y, Integer AAngle, const String& AText);
};
