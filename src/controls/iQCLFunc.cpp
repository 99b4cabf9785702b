/*
 * Gathers drawing and window helpers: rectangle arithmetic with a search for a place on the
 * monitors, event handlers put off through the message queue, theme measurements, colour
 * conversion and condensed text. The delayed events share one registry of hidden controls keyed by
 * an identifier; a control taken out of it waits in a second list until a posted message frees it,
 * and Finalize clears both. The theme part keeps the tab sheet colour until ResetTabSheetColor is
 * called. The canvas part uses the colour part to blend a faint second copy of the text into the
 * background.
 */
#include "controls/iQCLFunc.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/rtl/Interaction.h"
#include "platform/rtl/StrUtils.h"
#include "gridbase/uVclComCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Themes.h"
#include "styles/iZELVORStylesACe.h"
#include "system/iQRLSystem.h"

// ---- Rectangles ----------------------------------------------------------------------------------------------------
void QCLRect::Grow(TRect& R, Integer Delta) {
    // Each side moves outwards, so the size grows by twice Delta: 10..20 grown by 2 becomes 8..22.
    // A negative Delta shrinks the rectangle.
    R.Left -= Delta;
    R.Top -= Delta;
    R.Right += Delta;
    R.Bottom += Delta;
}

void QCLRect::MoveBy(TRect& R, Integer DeltaX, Integer DeltaY) {
    R.Left += DeltaX;
    R.Right += DeltaX;
    R.Top += DeltaY;
    R.Bottom += DeltaY;
}

void QCLRect::MoveBy(TPoint& P, Integer DeltaX, Integer DeltaY) {
    P.X += DeltaX;
    P.Y += DeltaY;
}

void QCLRect::MoveTo(TRect& R, Integer X, Integer Y) {
    MoveHorz(R, X);
    MoveVert(R, Y);
}

void QCLRect::MoveHorz(TRect& R, Integer X) {
    // The width is read before Left changes, as it is worked out from both sides: 10..30 moved to
    // 100 becomes 100..120.
    const Integer w = Width(R);
    R.Left = X;
    R.Right = X + w;
}

void QCLRect::MoveVert(TRect& R, Integer Y) {
    const Integer h = Height(R);
    R.Top = Y;
    R.Bottom = Y + h;
}

// An empty list counts as valid.
bool QCLRect::sAreValid(const std::vector<TRect>& Arr) {
    return std::all_of(Arr.begin(), Arr.end(), [](const TRect& r) { return IsValid(r); });
}

// All four borders are outside: in a rectangle from 0 to 10 the coordinates 1 to 9 count. Include
// below does accept touching edges.
bool QCLRect::Point(const TRect& R, const TPoint& P) {
    return R.Left < P.X && P.X < R.Right && R.Top < P.Y && P.Y < R.Bottom;
}

// Asks whether R1 lies within R2, so the order matters; equal rectangles count as included.
bool QCLRect::Include(const TRect& R1, const TRect& R2) {
    return R1.Left >= R2.Left && R1.Top >= R2.Top && R1.Right <= R2.Right && R1.Bottom <= R2.Bottom;
}

TRect QCLRect::Intersection(const TRect& R1, const TRect& R2) {
    // The inner one of each pair of sides: 0..10 and 5..20 share 5..10. Rectangles that lie apart
    // give crossed sides, as 20..10 for 0..10 and 20..30, and the validity check turns those into
    // the null rectangle.
    const TRect r{std::max(R1.Left, R2.Left), std::max(R1.Top, R2.Top), std::min(R1.Right, R2.Right),
                  std::min(R1.Bottom, R2.Bottom)};
    return IsValid(r) ? r : Null();
}

TRect QCLRect::AbsoluteBoundsRect(TControl* AControl) {
    const TRect b = AControl->BoundsRect();
    // Bounds are relative to the parent, so it is the parent that converts them; a control without
    // one has them in screen coordinates already.
    if (!AControl->Parent()) return b;
    const TPoint tl = AControl->Parent()->ClientToScreen(b.TopLeft());
    const TPoint br = AControl->Parent()->ClientToScreen(TPoint{b.Right, b.Bottom});
    return {tl.X, tl.Y, br.X, br.Y};
}

namespace {
// Returns nullptr when no form is active; the callers then fall back to the screen as a whole or
// to (0, 0).
const TMonitor* ActiveFormMonitor() {
    TScreen* screen = Screen();
    TCustomForm* form = screen->ActiveForm();
    return form ? &screen->MonitorFromWindow(form) : nullptr;
}
} // namespace

TRect QCLRect::GetScreenBounds() {
    if (const TMonitor* m = ActiveFormMonitor()) return m->WorkareaRect;
    return Screen()->WorkAreaRect();
}

TRect QCLRect::GetScreenBounds(Integer AMonitorIndex) { return Screen()->Monitors(AMonitorIndex).WorkareaRect; }

TPoint QCLRect::GetMonitorLeftTopPoint() {
    // The corner of the whole monitor, not of its work area. GetHappyPosition takes the difference
    // of the two as its shift.
    if (const TMonitor* m = ActiveFormMonitor()) return m->BoundsRect.TopLeft();
    return {0, 0};
}

TPoint QCLRect::GetPrimaryMonitorZeroPoint() {
    TScreen* screen = Screen();
    for (Integer i = 0; i < screen->MonitorCount(); ++i)
        if (screen->Monitors(i).Primary) return screen->Monitors(i).WorkareaRect.TopLeft();
    return {0, 0};
}

// The whole rectangle must lie within the work area of a single monitor; one that spans two
// monitors does not qualify.
bool QCLRect::IsRectInAnyMonitor(const TRect& R) {
    TScreen* screen = Screen();
    for (Integer i = 0; i < screen->MonitorCount(); ++i)
        if (Include(R, screen->Monitors(i).WorkareaRect)) return true;
    return false;
}

// Finds a place for a window of the given size next to AControlRect: the first candidate that lies
// wholly on one monitor wins. For a control at (100, 880, 180, 900), a window of 300 by 400 and a
// single work area of 1920 by 1040, the places below, to the right and to the left fail, and (100,
// 480) above the control is taken.
TPoint QCLRect::GetHappyPosition(const TRect& AControlRect, Integer AWidth, Integer AHeight, bool AShifted) {
    // sizes may come from stored settings: every sum is taken wide, and a place beyond the coordinates
    // is on no monitor
    const auto narrow = [](Int64 v) {
        return static_cast<Integer>(std::clamp<Int64>(v, std::numeric_limits<Integer>::min(), std::numeric_limits<Integer>::max()));
    };
    const TRect S = GetScreenBounds();
    const Int64 SW = Int64(S.Right) - S.Left, SH = Int64(S.Bottom) - S.Top;
    // The centre of the work area, used when there is no control to stand by or no candidate fits:
    // a width of 400 in 0..1920 starts at 760.
    const TPoint def{narrow(S.Left + (SW - AWidth) / 2), narrow(S.Top + (SH - AHeight) / 2)};
    const TPoint M = GetMonitorLeftTopPoint();
    // How far the work area starts from the corner of its monitor, such as (0, 40) with a bar of
    // 40 pixels along the top. AShifted takes it off the result, which then counts from the work
    // area.
    const TPoint shift{S.Left - M.X, S.Top - M.Y};
    if (IsNull(AControlRect)) return def;
    const Int64 L = AControlRect.Left, T = AControlRect.Top, R = AControlRect.Right, B = AControlRect.Bottom;
    const Int64 W = AWidth, H = AHeight;
    // the centred places count from the work area's own origin, so that they stay on a monitor that does
    // not start at (0, 0)
    const std::pair<Int64, Int64> candidates[] = {
        {L, B},     {R, T},     {R - W, B},     {L - W, T},     {L, T - H},
        {R, B - H}, {R - W, T - H}, {L - W, B - H}, {S.Left + (SW - W) / 2, B}, {S.Left + (SW - W) / 2, T - H},
        {R, S.Top + (SH - H) / 2}, {L - W, S.Top + (SH - H) / 2}};
    for (const auto& [x, y] : candidates) {
        const Int64 r = x + W, b = y + H;
        // A value that narrowing changes does not fit an Integer. It must be skipped before the
        // casts below, which would turn it into some other place.
        if (narrow(x) != x || narrow(y) != y || narrow(r) != r || narrow(b) != b) continue;
        const TPoint c{Integer(x), Integer(y)};
        if (IsRectInAnyMonitor(TRect{c.X, c.Y, Integer(r), Integer(b)}))
            return AShifted ? TPoint{c.X - shift.X, c.Y - shift.Y} : c;
    }
    return def;
}

// ---- Delayed events ------------------------------------------------------------------------------------------------
namespace {

constexpr Cardinal WM_FREERELEASED = WM_USER + 1;

// Made by the first DelayEventByIdent; nullptr until then and again after Finalize, so the other
// methods check it.
std::vector<std::unique_ptr<TQCLDelayedEvent>>* gRegistry = nullptr;
// Controls already out of the registry but not yet destroyed, because one of their methods may
// still be running.
std::vector<std::unique_ptr<TQCLDelayedEvent>> gReleased;
HWND gReaper = 0;

void FreeReleased() { gReleased.clear(); }

// A control stopped from within its own message handler goes later, through this window's queue.
void Release(std::unique_ptr<TQCLDelayedEvent> AControl) {
    AControl->SetParent(nullptr);
    gReleased.push_back(std::move(AControl));
    // The window is made on first need, and again if it has been destroyed in the meantime.
    if (!gReaper || !IsWindow(gReaper))
        gReaper = CreateWindowEx(0, u"TQCLDelayedEventReaper", String(), WS_POPUP, 0, 0, 0, 0, 0, [](TMessage& m) {
            if (m.Msg == WM_FREERELEASED) FreeReleased();
            m.Result = 0;
        });
    // Posted and not sent: a sent message would free the control at once, within the handler that
    // is being left. One message empties the whole list; those that follow find nothing to do.
    PostMessage(gReaper, WM_FREERELEASED, 0, 0);
}

} // namespace

TQCLDelayedEvent::TQCLDelayedEvent(const void* AIdent) : TWinControl(nullptr), fIdent(AIdent) {}

TQCLDelayedEvent::~TQCLDelayedEvent() {
    fIdent = nullptr;
    fEvent = TNotifyEvent();
}

// A handler calls this at its start and returns when the answer is true. The first call notes the
// handler and its sender and posts a message; when that arrives, the handler runs again with this
// control as sender. That call gets the original sender put back into ASender and the answer
// false, which means to do the work now.
bool TQCLDelayedEvent::DelayEvent(const TNotifyEvent& AEvent, TObject*& ASender) {
    if (ASender == this) {
        ASender = fSender;
        return false;
    }
    // Calls made while one is under way are swallowed, so several quick clicks lead to one run.
    // The flag is cleared by stopping or dropping the event, not by the run itself.
    if (fStarted) return true;
    fEvent = AEvent;
    fSender = ASender;
    fStarted = true;
    PostMessage(Handle(), CM_DELAYEDEVENT, 0, 0);
    return true;
}

void TQCLDelayedEvent::StopEvent() {
    ::ProcessMessages();
    // Cleared only after the waiting messages were handled: an event still in the queue gets its
    // run, and repeated calls during that time are still swallowed.
    fStarted = false;
}

void TQCLDelayedEvent::Dispatch(TMessage& message) {
    if (message.Msg == CM_DELAYEDEVENT) {
        // The control passes itself as sender, the sign by which DelayEvent knows the second call.
        if (fEvent) fEvent(this);
        message.Result = 0;
        return;
    }
    TWinControl::Dispatch(message);
}

// The identifier is just compared as an address and never read through. The same one must be used
// for starting and for stopping the event.
bool TQCLDelayedEvent::DelayEventByIdent(const TNotifyEvent& AEvent, TObject*& ASender, const void* AIdent) {
    if (!gRegistry) gRegistry = new std::vector<std::unique_ptr<TQCLDelayedEvent>>();
    TQCLDelayedEvent* entry = nullptr;
    for (auto& e : *gRegistry)
        if (e->fIdent == AIdent) {
            entry = e.get();
            break;
        }
    if (!entry) {
        auto created = std::make_unique<TQCLDelayedEvent>(AIdent);
        // A hidden window of its own, not a child of the main form: it only has to receive posted messages,
        // and the main form freed its children with it while the registry still held them (a click pending
        // or being delivered).
        created->SetVisible(false);
        // The plain pointer stays good after the move: the registry then owns the same object, and
        // growing the vector moves the owners, not the controls.
        entry = created.get();
        gRegistry->push_back(std::move(created));
    }
    return entry->DelayEvent(AEvent, ASender);
}

void TQCLDelayedEvent::StopDelayedEvent(const void* AIdent) {
    if (!gRegistry) return;
    for (auto it = gRegistry->begin(); it != gRegistry->end(); ++it)
        if ((*it)->fIdent == AIdent) {
            (*it)->StopEvent();
            // StopEvent handled messages: find the entry again before taking it out
            for (auto again = gRegistry->begin(); again != gRegistry->end(); ++again)
                if ((*again)->fIdent == AIdent) {
                    // The entry leaves the registry before it is released, so a new
                    // DelayEventByIdent with the same identifier gets a fresh control.
                    std::unique_ptr<TQCLDelayedEvent> entry = std::move(*again);
                    gRegistry->erase(again);
                    Release(std::move(entry));
                    break;
                }
            return;
        }
}

// Unlike StopDelayedEvent this handles no messages, so an event still waiting does not run any
// more.
void TQCLDelayedEvent::DropDelayedEvent(const void* AIdent) {
    if (!gRegistry) return;
    for (auto it = gRegistry->begin(); it != gRegistry->end(); ++it)
        if ((*it)->fIdent == AIdent) {
            std::unique_ptr<TQCLDelayedEvent> entry = std::move(*it);
            gRegistry->erase(it);
            // Should the posted message still arrive, Dispatch finds no handler to call.
            entry->fEvent = TNotifyEvent();
            entry->fStarted = false;
            // it may be handling its own message just now: it goes later, with nothing left to run
            Release(std::move(entry));
            return;
        }
}

Integer TQCLDelayedEvent::RegisteredCount() { return gRegistry ? static_cast<Integer>(gRegistry->size()) : 0; }
Integer TQCLDelayedEvent::ReleasedCount() { return static_cast<Integer>(gReleased.size()); }

void TQCLDelayedEvent::Finalize() {
    delete gRegistry;
    gRegistry = nullptr;
    // Freed directly, since the window that would have received the message goes next.
    FreeReleased();
    if (gReaper && IsWindow(gReaper)) DestroyWindow(gReaper);
    gReaper = 0;
}

// ---- Theme ---------------------------------------------------------------------------------------------------------
namespace {
bool gTabSheetColorSet = false;
TColor gTabSheetColor = 0;
} // namespace

bool CFxTheme::StyleEngineEnabled() { return StyleEngineHook() != nullptr; }

Integer CFxTheme::TextHeight(HDC AHandle) {
    if (!StyleEngineEnabled()) throw EAssertionFailed(u"Assertion failure");
    return TextHeightEx(AHandle, u"Wg", DT_SINGLELINE);
}

Integer CFxTheme::TextHeightEx(HDC AHandle, const String& AText, Cardinal ATextFlags) {
    TRect extent{0, 0, 0, 0};
    // DT_CALCRECT makes DrawText measure without drawing and write the size into extent. A missing
    // device context or a result of 0 throws, so callers do not get a height that was not
    // measured.
    if (!AHandle || DrawText(AHandle, AText, extent, ATextFlags | DT_CALCRECT) == 0)
        throw EAssertionFailed(u"Assertion failure");
    return extent.Bottom - extent.Top;
}

HRESULT CFxTheme::GetThemeTextExtent(HTHEME ATheme, HDC ADC, Integer APartId, Integer AStateId, const String& AText,
                                     Cardinal ATextFlags, const TRect* ABoundingRect, TRect& AExtentRect) {
    if (!StyleEngineEnabled()) throw EAssertionFailed(u"Assertion failure");
    // The leading "::" picks the global function; without it the name would mean this method.
    return ::GetThemeTextExtent(ATheme, ADC, APartId, AStateId, AText.c_str(), static_cast<Integer>(AText.size()),
                                ATextFlags, ABoundingRect, &AExtentRect);
}

TColor CFxTheme::GetTabSheetColor() {
    if (gTabSheetColorSet) return gTabSheetColor;
    // the tab body as the active style paints it; the system look draws nothing there and leaves the face
    TBitmap bitmap;
    bitmap.SetSize(300, 300);
    const TRect all{0, 0, 300, 300};
    // The face colour goes on first, so that there is a defined colour to read where the style
    // paints nothing.
    bitmap.Canvas()->Brush()->SetColor(clBtnFace);
    bitmap.Canvas()->FillRect(all);
    StyleServices()->DrawElement(bitmap.Canvas()->Handle(), StyleServices()->GetElementDetails(ttBody), all,
                                 nullptr, 0);
    const Byte* line = reinterpret_cast<const Byte*>(bitmap.ScanLine(10));
    // Four bytes a pixel in the order blue, green, red, so the pixel at (10, 10) starts at byte
    // 40. The bytes 0x10, 0x20, 0x30 give the colour 0x102030, with red in the lowest byte.
    gTabSheetColor = TColor(line[10 * 4 + 2] + line[10 * 4 + 1] * 256 + line[10 * 4] * 65536);
    gTabSheetColorSet = true;
    return gTabSheetColor;
}

// Needed after a change of style, as the stored colour is otherwise returned for good.
void CFxTheme::ResetTabSheetColor() { gTabSheetColorSet = false; }

bool CFxTheme::CheckTabSheetParent(TControl* AControl) {
    if (!AControl) throw EAssertionFailed(u"Assertion failure (iQCLFunc)");
    // A hidden sheet does not end the search: a visible one further up still counts.
    for (TControl* p = AControl->Parent(); p; p = p->Parent())
        if (auto* sheet = dynamic_cast<TQvclTabSheet*>(p); sheet && sheet->TabVisible()) return true;
    return false;
}

void CFxTheme::UpdateTabsCaption(IQxZelvorStyleManagerACe* AStylesManager, TQVclPageControl* APageControl) {
    if (!APageControl) throw EAssertionFailed(u"Assertion failure (iQCLFunc)");
    const bool wanted = Integer(QRLSystem::GetWindowsVersion()) >= Integer(QRLSystem::wvWinVista) &&
                        StyleServices()->Enabled() && AStylesManager &&
                        AStylesManager->GetSelectedStyle() == TSelectedStyle::ssSystem;
    // Two of these blanks at the end of a caption mark it as widened. The last character alone is
    // tested, which keeps repeated calls from adding more.
    constexpr Char nbsp = u'\u00A0';
    for (Integer i = 0; i < APageControl->PageCount(); ++i) {
        TQvclTabSheet* page = APageControl->Pages(i);
        const String c = page->Caption();
        const bool spaced = !c.empty() && c.back() == nbsp;
        if (spaced && !wanted) {
            // Takes both blanks off again. The length check keeps size() - 2 from wrapping round
            // when the caption is a single blank.
            if (c.size() > 1) page->SetCaption(c.substr(0, c.size() - 2));
        } else if (!spaced && wanted) {
            page->SetCaption(c + nbsp + nbsp);
        }
    }
}

// ---- Colours -------------------------------------------------------------------------------------------------------
void CFxColor::DecodeColor(TColor AColor, Byte& ARed, Byte& ABlue, Byte& AGreen) {
    // Red is in the lowest byte: 0x102030 gives red 0x30, green 0x20 and blue 0x10. Mind the order
    // of the parameters, here and in EncodeColor: red, blue, green.
    const Cardinal c = static_cast<Cardinal>(AColor);
    ARed = static_cast<Byte>(c & 0xFF);
    AGreen = static_cast<Byte>((c >> 8) & 0xFF);
    ABlue = static_cast<Byte>((c >> 16) & 0xFF);
}

TColor CFxColor::EncodeColor(Integer ARed, Integer ABlue, Integer AGreen) {
    // Values from 255 up are cut to 255, but negative ones just keep their low byte, so -1 would
    // become 255. BlendColors limits its values to 0 and above before it comes here.
    auto limit = [](Integer v) { return v >= 255 ? 255 : (v & 0xFF); };
    return TColor(limit(ARed) + limit(AGreen) * 256 + limit(ABlue) * 65536);
}

// APercent is the weight of the first colour: 100 gives AColor1, 0 gives AColor2. With 35 the
// channel values 200 and 100 give 100 + 35 = 135.
TColor CFxColor::BlendColors(TColor AColor1, TColor AColor2, Integer APercent) {
    Byte r1, g1, b1, r2, g2, b2;
    // ColorToRGB turns system colours into real ones first; their own numbers hold no channels to
    // blend.
    DecodeColor(ColorToRGB(AColor1), r1, b1, g1);
    DecodeColor(ColorToRGB(AColor2), r2, b2, g2);
    auto mix = [APercent](Integer c1, Integer c2) {
        // Even halves are averaged in integers: 10 and 21 give 15.
        if (APercent == 50) return (c1 + c2) / 2;
        // limited before it becomes an integer: a large weight goes past the integers
        const double v = c2 + std::floor((c1 - c2) / 100.0 * APercent);
        return v > 254 ? 255 : (v <= 0 ? 0 : static_cast<Integer>(v));
    };
    return EncodeColor(mix(r1, r2), mix(b1, b2), mix(g1, g2));
}

TColor CFxColor::FontColorForBackColor(TColor AColor) {
    Byte r, g, b;
    DecodeColor(AColor, r, b, g);
    // A brightness in which green weighs one and a half times: a grey of 50 gives (50 + 50 + 75) /
    // 3 = 58.3 and white text, a grey of 128 gives 149.3 and black. The colour is decoded as
    // given, so it must be plain RGB and not a system colour.
    return (r + b + g * 3.0 / 2) / 3 < 86 ? TColor(0xFFFFFF) : TColor(0);
}

TColor CFxColor::GetVisibleContrastColor(TColor ABackGroundColor) {
    // This one value is answered with black before any decoding.
    if (ABackGroundColor == TColor(0x20000000)) return 0;
    Byte r, g, b;
    DecodeColor(ColorToRGB(ABackGroundColor), r, b, g);
    // The weights add up to 1, so the limit is half of 255. Pure red reaches 76.5 and gets white,
    // pure green 150.45 and gets black.
    return r * 0.3 + g * 0.59 + b * 0.11 > 127.5 ? TColor(0) : TColor(0xFFFFFF);
}

void CFxColor::ConvertRGB2HSL(Byte ARed, Byte AGreen, Byte ABlue, double& AHue, double& ASaturation,
                              double& ALuminance) {
    const double r = ARed / 255.0, g = AGreen / 255.0, b = ABlue / 255.0;
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b});
    ALuminance = (mx + mn) / 2;
    // Black, white and all greys end here, which also keeps the divisions below from a zero
    // divisor.
    if (ALuminance == 0 || mx == mn) ASaturation = 0;
    else if (ALuminance <= 0.5) ASaturation = (mx - mn) / (mx + mn);
    else ASaturation = (mx - mn) / (2 - mx - mn);
    double hue = 0;
    if (mx != mn) {
        if (mx == r) {
            // Degrees on the colour circle, measured from the strongest channel. For full red and
            // blue without green this gives -60, moved to 300, and 300 / 360 is returned as 0.833.
            hue = 60 * (g - b) / (mx - mn);
            if (g < b) hue += 360;
        } else if (mx == g) hue = 60 * (b - r) / (mx - mn) + 120;
        else hue = 60 * (r - g) / (mx - mn) + 240;
    }
    AHue = hue / 360;
}

void CFxColor::ConvertHSL2RGB(double AHue, double ASaturation, double ALuminance, Byte& ARed, Byte& AGreen,
                              Byte& ABlue) {
    auto toByte = [](double v) { return static_cast<Byte>(std::clamp(std::nearbyint(v * 255), 0.0, 255.0)); };
    if (ASaturation <= 0) {
        // no saturation: the grey of the luminance
        ARed = AGreen = ABlue = toByte(ALuminance);
        return;
    }
    const double L = ALuminance, S = ASaturation;
    // Q is the upper and P the lower level between which the channels move. Luminance 0.5 with
    // saturation 1 gives Q = 1 and P = 0; with hue 0 red takes Q and the others P, which makes
    // pure red.
    const double Q = L < 0.5 ? L * (1 + S) : L + S - L * S;
    const double P = 2 * L - Q;
    auto h = [P, Q](double t) {
        // Red and blue are read a third of the circle to either side, which can leave 0..1 by less
        // than one turn. A single correction is enough as long as AHue itself is within 0..1.
        if (t < 0) t += 1;
        if (t > 1) t -= 1;
        if (t < 1.0 / 6) return P + (Q - P) * 6 * t;
        if (t < 1.0 / 2) return Q;
        if (t < 2.0 / 3) return P + (Q - P) * 6 * (2.0 / 3 - t);
        return P;
    };
    ARed = toByte(h(AHue + 1.0 / 3));
    AGreen = toByte(h(AHue));
    ABlue = toByte(h(AHue - 1.0 / 3));
}

Integer CFxColor::StringToStyleColor(const String& AColorStr) {
    // The result is the position in this list, so the order is part of the meaning and the count
    // in the loop below must match.
    static const char16_t* const names[] = {
        u"border", u"buttondisabled", u"buttonfocused", u"buttonhot", u"buttonnormal", u"buttonpressed",
        u"categorybuttons", u"categorybuttonsgradientbase", u"categorybuttonsgradientend", u"categorypanelgroup",
        u"combobox", u"comboboxdisabled", u"edit", u"editdisabled", u"grid", u"genericbackground",
        u"genericgradientbase", u"genericgradientend", u"hintgradientbase", u"hintgradientend", u"listbox",
        u"listboxdisabled", u"listview", u"panel", u"paneldisabled", u"splitter", u"toolbargradientbase",
        u"toolbargradientend", u"treeview", u"window"};
    const String lower = LowerCase(AColorStr);
    for (Integer i = 0; i < 30; ++i)
        if (lower == names[i]) return i;
    // An unknown name is treated as "edit", which stands at 12.
    return 12;
}

// ---- Canvas --------------------------------------------------------------------------------------------------------
namespace {

// Brush style and font style are given back after a condensed drawing.
class TCondensState {
public:
    // The font colour is not kept here; the drawing methods set it back themselves before the last
    // text. The destructor also runs when a drawing throws.
    explicit TCondensState(TCanvas* ACanvas)
        : fCanvas(ACanvas), fBrushStyle(ACanvas->Brush()->Style()), fFontStyle(ACanvas->Font()->Style()) {}
    ~TCondensState() {
        fCanvas->Brush()->SetStyle(fBrushStyle);
        fCanvas->Font()->SetStyle(fFontStyle);
    }

private:
    TCanvas* fCanvas;
    TBrushStyle fBrushStyle;
    TFontStyles fFontStyle;
};

// Text drawn on what lies below it. The canvas selects its brush's background mode with every use of its
// handle, so a mode set on the handle alone is undone by the drawing itself: the brush is clear while the
// text is drawn, and its style is given back afterwards.
template <class F> void DrawTransparent(TCanvas* ACanvas, F ADraw) {
    // A guard object and not a plain last statement, so that the brush gets its style back even if
    // ADraw throws.
    struct TClearBrush {
        TBrush* Brush;
        TBrushStyle Style;
        ~TClearBrush() { Brush->SetStyle(Style); }
    } clear{ACanvas->Brush(), ACanvas->Brush()->Style()};
    clear.Brush->SetStyle(bsClear);
    ADraw();
}

} // namespace

void CFxCanvas::TextOutCondens(TCanvas* ACanvas, Integer AX, Integer AY, const String& AText) {
    TCondensState state(ACanvas);
    const TColor c = ACanvas->Font()->Color();
    // The background is judged by the one pixel at the start of the text, and must be read before
    // anything is drawn over it.
    const TColor blend = CFxColor::BlendColors(c, ACanvas->Pixel(AX, AY), 35);
    // A faint copy one pixel to the right thickens the strokes, and the text itself then goes on
    // top in its full colour. Bold text is drawn once, without the copy.
    if (!ACanvas->Font()->Style().Contains(fsBold)) {
        ACanvas->Font()->SetColor(blend);
        ACanvas->Brush()->SetStyle(bsClear);
        ACanvas->TextOut(AX + 1, AY, AText);
    }
    ACanvas->Font()->SetColor(c);
    DrawTransparent(ACanvas, [&] { ACanvas->TextOut(AX, AY, AText); });
}

void CFxCanvas::TextRectCondens(TCanvas* ACanvas, TRect ARect, const String& AText, Cardinal ATextFormat) {
    TCondensState state(ACanvas);
    const TColor c = ACanvas->Font()->Color();
    const TColor blend = CFxColor::BlendColors(c, ACanvas->Pixel(ARect.Left, ARect.Top), 35);
    if (!ACanvas->Font()->Style().Contains(fsBold)) {
        ACanvas->Font()->SetColor(blend);
        ACanvas->Brush()->SetStyle(bsClear);
        // The whole rectangle moves with the copy, so its alignment and its clipping shift by the
        // same pixel.
        TRect moved{ARect.Left + 1, ARect.Top, ARect.Right + 1, ARect.Bottom};
        ACanvas->TextRect(moved, AText, ATextFormat);
    }
    ACanvas->Font()->SetColor(c);
    DrawTransparent(ACanvas, [&] { ACanvas->TextRect(ARect, AText, ATextFormat); });
}

void CFxCanvas::AngleTextOutCondens(TCanvas* ACanvas, Integer AAngle, Integer AX, Integer AY, const String& AText) {
    Integer dx = 0, dy = 0;
    // The angle is in tenths of a degree. The copy moves by one pixel in the direction that suits
    // the slant: 0 gives (1, 0), 450 gives (1, 1), 900 gives (0, 1) and -900 gives (0, -1). Angles
    // outside -1124..1125, such as 1800, get no offset.
    if (AAngle >= -224 && AAngle <= 225) dx = 1;
    else if (AAngle >= 226 && AAngle <= 675) dx = dy = 1;
    else if (AAngle >= 676 && AAngle <= 1125) dy = 1;
    else if (AAngle >= -674 && AAngle <= -225) {
        dx = 1;
        dy = -1;
    } else if (AAngle >= -1124 && AAngle <= -675) dy = -1;
    // Has to be made before bold is taken out below, as it holds the style that is given back at
    // the end.
    TCondensState state(ACanvas);
    const TColor c = ACanvas->Font()->Color();
    const TColor blend = CFxColor::BlendColors(c, ACanvas->Pixel(AX, AY), 35);
    TFontStyles style = ACanvas->Font()->Style();
    style.Exclude(fsBold);
    ACanvas->Font()->SetStyle(style);
    ACanvas->Brush()->SetStyle(bsClear);
    ACanvas->Font()->SetColor(blend);
    TCanvasHelper::TextOutRotated(ACanvas, AAngle, AX + dx, AY + dy, AText);
    ACanvas->Font()->SetColor(c);
    DrawTransparent(ACanvas, [&] { TCanvasHelper::TextOutRotated(ACanvas, AAngle, AX, AY, AText); });
}

void TCanvasHelper::TextOutRotated(TCanvas* ACanvas, Integer AAngle, Integer X, Integer Y, const String& AText) {
    const Integer saved = SaveDC(ACanvas->Handle());
    ACanvas->Font()->SetOrientation(AAngle);
    DrawTransparent(ACanvas, [&] { ACanvas->TextOut(X, Y, AText); });
    // Returns the device context to the state noted by SaveDC at the start.
    RestoreDC(ACanvas->Handle(), saved);
}

void TCanvasHelper::TextOutAngle(TCanvas* ACanvas, Integer X, Integer Y, Integer AAngle, const String& AText) {
    // A full copy of the font, so that assigning it back undoes the new orientation. The brush is
    // used as it is, so unlike TextOutRotated this may fill the background of the text.
    TFont previous;
    previous.Assign(ACanvas->Font());
    ACanvas->Font()->SetOrientation(AAngle);
    ACanvas->TextOut(X, Y, AText);
    ACanvas->Font()->Assign(&previous);
}
