/*
 * Runs a timer component on a hidden window and paints two simple controls, a bevelled panel and a
 * progress bar. The timer's setters all end in UpdateTimer, which alone decides whether the window
 * timer runs. The panel computes its frame twice, in AlignRect for aligned children and in Paint
 * for drawing, and the two must take the same widths off. The progress bar keeps Min <= Position
 * <= Max in its setters, and its painting relies on that.
 */
#include "platform/vcl/ExtCtrls.h"

#include <algorithm>

#include "platform/rtl/TypInfo.h"

const TPublishedInfo* TTimer::QxPublishedInfo() {
    return QxPublish<TTimer>([](TPublisher<TTimer>& p) {
        // The defaults given here have to agree with the initial values of fEnabled and fInterval.
        p.Property(u"Enabled", &TTimer::Enabled, &TTimer::SetEnabled).Default(true);
        p.Property(u"Interval", &TTimer::Interval, &TTimer::SetInterval).Default(1000);
    });
}

// The window's handler holds a plain pointer to this object, so the window must not outlive it;
// the destructor destroys it. No timer is started here, as there is no handler yet.
TTimer::TTimer(TComponent* owner) : TComponent(owner) {
    fWindow = CreateWindowEx(0, u"TTimerWindow", u"", 0, 0, 0, 0, 0, 0, [this](TMessage& m) {
        if (m.Msg == WM_TIMER) OnTimer(this);
    });
}

TTimer::~TTimer() {
    BeginDestroy();
    KillTimer(fWindow, 1);
    DestroyWindow(fWindow);
}

void TTimer::SetEnabled(bool v) {
    if (v == fEnabled) return;
    fEnabled = v;
    UpdateTimer();
}

void TTimer::SetInterval(Cardinal v) {
    if (v == fInterval) return;
    fInterval = v;
    UpdateTimer();
}

// Stopping first makes this right for every change: a new interval starts a fresh countdown, and a
// timer that may no longer run stays stopped. SetEnabled and SetInterval return early on an
// unchanged value so that they do not restart a running countdown.
void TTimer::UpdateTimer() {
    KillTimer(fWindow, 1);
    // Like the platform's, a timer runs only while enabled, with an interval and a handler.
    if (fEnabled && fInterval > 0 && OnTimer.Assigned()) SetTimer(fWindow, 1, fInterval, nullptr);
}

QX_DEFINE_ENUM_TYPEINFO(TBevelCut, bvNone, bvLowered, bvRaised, bvSpace)

const TPublishedInfo* TCustomPanel::QxPublishedInfo() {
    return QxPublish<TCustomPanel>([](TPublisher<TCustomPanel>& p) {
        p.Property(u"Caption", &TCustomPanel::Caption, &TCustomPanel::SetCaption);
        // made with a colour of its own: only another colour is written
        p.Property(u"Color", &TCustomPanel::Color, &TCustomPanel::SetColor).Default(clBtnFace).Stored(&TCustomPanel::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TCustomPanel::ParentColor, &TCustomPanel::SetParentColor).Default(false);
        p.Property(u"BevelInner", &TCustomPanel::BevelInner, &TCustomPanel::SetBevelInner).Default(bvNone);
        p.Property(u"BevelOuter", &TCustomPanel::BevelOuter, &TCustomPanel::SetBevelOuter).Default(bvRaised);
        p.Property(u"BevelWidth", &TCustomPanel::BevelWidth, &TCustomPanel::SetBevelWidth).Default(1);
        p.Property(u"BorderWidth", &TCustomPanel::BorderWidth, &TCustomPanel::SetBorderWidth).Default(0);
        p.Property(u"ShowCaption", &TCustomPanel::ShowCaption, &TCustomPanel::SetShowCaption).Default(true);
    });
}

TCustomPanel::TCustomPanel(TComponent* owner) : TCustomControl(owner) {
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 185, 41);
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls, csOpaque});
}

// the realign's handlers (a child's constrained resize) may free the panel
void TCustomPanel::SetBevelInner(TBevelCut v) {
    fBevelInner = v;
    if (Realign()) Invalidate();
}
void TCustomPanel::SetBevelOuter(TBevelCut v) {
    fBevelOuter = v;
    if (Realign()) Invalidate();
}
void TCustomPanel::SetBevelWidth(Integer v) {
    // Never below 1: a bevel is removed with bvNone, not with a width of 0.
    fBevelWidth = std::max(1, v);
    if (Realign()) Invalidate();
}
void TCustomPanel::SetBorderWidth(Integer v) {
    fBorderWidth = std::max(0, v);
    if (Realign()) Invalidate();
}
void TCustomPanel::SetShowCaption(bool v) {
    fShowCaption = v;
    Invalidate();
}

// Widths beyond the panel's own size take all of it: what a frame that wide would leave is nothing, and
// counting them up must neither overflow nor paint line after line outside the panel.
Integer TCustomPanel::FrameLimit() const {
    const TRect r = ClientRect();
    return std::max(0, std::max(r.Width(), r.Height()));
}

TRect TCustomPanel::AlignRect() const {
    TRect r = ClientRect();
    // Summed in 64 bits because two bevels and a border near the Integer limit would overflow; the
    // cut to FrameLimit makes the sum fit again. A border of 3 with both bevels 2 wide insets each
    // side by 7.
    Int64 inset = fBorderWidth;
    if (fBevelOuter != bvNone) inset += fBevelWidth;
    if (fBevelInner != bvNone) inset += fBevelWidth;
    const Integer limit = FrameLimit();
    r.Inflate(-Integer(std::min<Int64>(inset, limit)), -Integer(std::min<Int64>(inset, limit)));
    return r;
}

void TCustomPanel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    HDC dc = c->Handle();
    FillRectColor(dc, r, Color());
    // Draws one ring per pixel of width. BF_ADJUST shrinks r after each ring, and bvSpace shrinks
    // it without drawing, so r carries on from the outer bevel through the border to the inner
    // one, and the caption is centred in what remains.
    auto bevel = [&](TBevelCut cut) {
        if (cut == bvNone) return;
        for (Integer i = 0, n = std::min(fBevelWidth, FrameLimit()); i < n; ++i) {
            if (cut == bvSpace) {
                r.Inflate(-1, -1);
                continue;
            }
            DrawEdge(dc, r, cut == bvRaised ? BDR_RAISEDINNER : BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
        }
    };
    bevel(fBevelOuter);
    r.Inflate(-std::min(fBorderWidth, FrameLimit()), -std::min(fBorderWidth, FrameLimit()));
    bevel(fBevelInner);
    if (fShowCaption && !Caption().empty()) {
        c->Font()->Assign(Font());
        if (!EnabledAll()) c->Font()->SetColor(clGrayText);
        c->Brush()->SetStyle(bsClear);
        DrawText(c->Handle(), Caption(), r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
}

// ---- Progress bar --------------------------------------------------------------------------------------------------
TProgressBar::TProgressBar(TComponent* owner) : TWinControl(owner) {
    SetBounds(0, 0, 150, 16);
    fBorderExStyle = WS_EX_STATICEDGE;
}

// Moves Max along when the new Min passes it. That must come before SetPosition, because
// std::clamp requires its lower bound not to exceed the upper one. With 0 to 100, SetMin(150)
// leaves Min, Max and Position all at 150.
void TProgressBar::SetMin(Integer v) {
    fMin = v;
    if (fMax < fMin) fMax = fMin;
    SetPosition(fPosition);
    Invalidate();
}

void TProgressBar::SetMax(Integer v) {
    fMax = v;
    if (fMin > fMax) fMin = fMax;
    SetPosition(fPosition);
    Invalidate();
}

void TProgressBar::SetPosition(Integer v) {
    fPosition = std::clamp(v, fMin, fMax);
    Invalidate();
}

void TProgressBar::PaintWindow(HDC dc) {
    TRect r = ClientRect();
    FillRectColor(dc, r, clBtnFace);
    const Integer span = fMax - fMin;
    // With Min equal to Max there is no proportion to show, and the division below would be by
    // zero.
    if (span <= 0) return;
    TRect bar = r;
    // The product is taken in 64 bits, as width times position can exceed an Integer. A width of
    // 150 at position 37 of 0 to 100 gives 5550 / 100, cut to 55 pixels.
    bar.Right = bar.Left + static_cast<Integer>(static_cast<Int64>(r.Width()) * (fPosition - fMin) / span);
    FillRectColor(dc, bar, clHighlight);
}
