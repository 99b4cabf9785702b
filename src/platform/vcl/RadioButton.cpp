#include "platform/vcl/RadioButton.h"

#include <algorithm>

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/Windows.h"
#include "platform/vcl/KeyRepeat.h"

const TPublishedInfo* TRadioButton::QxPublishedInfo() {
    return QxPublish<TRadioButton>([](TPublisher<TRadioButton>& p) {
        p.Property(u"Caption", &TRadioButton::Caption, &TRadioButton::SetCaption);
        p.Property(u"Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
    });
}

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner) { SetBounds(0, 0, 113, 17); }

void TRadioButton::SetChecked(bool v) {
    if (v == fChecked) return;
    fChecked = v;
    SetTabStop(v);
    if (v && Parent())
        for (Integer i = 0; i < Parent()->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); other && other != this)
                other->SetChecked(false);
    Invalidate();
}

void TRadioButton::Click() {
    SetChecked(true);
    TWinControl::Click();
}

namespace {
// The radio button after (or before) this one among the buttons of its parent (its group), round, in
// tab order; those that cannot take the focus are passed over.
TRadioButton* NextInGroup(TRadioButton* from, bool forward) {
    auto* parent = dynamic_cast<TWinControl*>(from->Parent());
    if (!parent) return nullptr;
    std::vector<TWinControl*> order;
    parent->GetTabOrderList(order);
    std::vector<TRadioButton*> group;
    for (TWinControl* c : order)
        if (auto* r = dynamic_cast<TRadioButton*>(c); r && r->Parent() == parent && (r == from || r->CanFocus()))
            group.push_back(r);
    const auto at = std::find(group.begin(), group.end(), from);
    if (group.size() < 2 || at == group.end()) return nullptr;
    const size_t n = group.size(), i = size_t(at - group.begin());
    return group[forward ? (i + 1) % n : (i + n - 1) % n];
}
} // namespace

namespace {
// Set while a repeat of a held key is handled (user-interface thread only).
bool gRadioKeyRepeat = false;
} // namespace

void TRadioButton::KeyDown(Word& key, TShiftState shift) {
    // the OnKeyDown or the OnClick may free the button (or its form)
    const TSurvival self(this);
    TWinControl::KeyDown(key, shift);
    if (!self) return;
    // a held Space clicks once, not once per repeat
    if (key == VK_SPACE && !gRadioKeyRepeat) Click();
    if (!self) return;
    if (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN) {
        // the arrows move the focus and the check within the group; this button's OnExit or the next one's
        // OnEnter may free the next one
        if (TRadioButton* next = NextInGroup(this, key == VK_RIGHT || key == VK_DOWN)) {
            const TSurvival nextAlive(next);
            next->SetFocus();
            if (nextAlive) next->Click();
        }
        key = 0;
    }
}

void TRadioButton::WndProc(TMessage& message) {
    // a press focuses the button also when it is not a tab stop (an unchecked one is not), as on the system;
    // the focus's OnEnter (or another control's OnExit) may free it
    if (message.Msg == WM_LBUTTONDOWN && !TabStop() && CanFocus() && !Focused()) {
        const TSurvival self(this);
        SetFocus();
        if (!self) return;
    }
    if (IsKeyRepeat(message)) HandleKeyRepeat(gRadioKeyRepeat, [&] { TWinControl::WndProc(message); });
    else TWinControl::WndProc(message);
}

void TRadioButton::PaintWindow(HDC dc) { PaintCheckControl(this, dc, DFCS_BUTTONRADIO, fChecked); }

TRadioButtonStyleHook::TRadioButtonStyleHook(TWinControl* control) : TMouseTrackControlStyleHook(control) {
    OverridePaint = true;
    OverrideEraseBkgnd = true;
    DoubleBuffered = true;
}

TThemedButton TRadioButtonStyleHook::RadioDetail() const {
    auto* radio = dynamic_cast<TRadioButton*>(Control());
    bool checked = radio && radio->Checked();
    Integer pos = !Control()->EnabledAll() ? 3 : FPressed ? 2 : MouseInControl ? 1 : 0;
    return TThemedButton((checked ? tbRadioButtonCheckedNormal : tbRadioButtonUncheckedNormal) + pos);
}

void TRadioButtonStyleHook::PaintBackground(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    if (s->Available()) s->DrawParentBackground(Control(), canvas->Handle(), nullptr, false, nullptr);
}

void TRadioButtonStyleHook::Paint(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    TThemedElementDetails d = s->GetElementDetails(RadioDetail());
    TSize size{13, 13};
    s->GetElementSize(canvas->Handle(), d, nullptr, esActual, size, 0);
    Integer h = Control()->Height();
    TRect box = Bounds(0, (h - size.cy) / 2, size.cx, size.cy);
    s->DrawElement(canvas->Handle(), d, box, nullptr, 0);
    TStyleTextOptions o;
    TColor c;
    if (s->GetElementColor(d, ecTextColor, c)) {
        o.TextColor = c;
        o.Flags = 1u << stfTextColor;
    }
    canvas->Font()->Assign(Control()->Font());
    TRect tr(box.Right + 4, 0, Control()->Width(), h);
    s->DrawText(canvas->Handle(), d, Control()->Caption(), tr, DT_SINGLELINE | DT_VCENTER, o, 0);
}

namespace {
const TStyleHookMessages kRadioButtonStyleHookMessages(&TRadioButtonStyleHook::StaticClassInfo(),
                                                       {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                                        WM_MOUSEMOVE, CM_ENABLEDCHANGED, CM_TEXTCHANGED});
}  // namespace

void TRadioButtonStyleHook::WndProc(TMessage& message) {
    if (!kRadioButtonStyleHookMessages.Contains(message.Msg)) {
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        FPressed = true;
        Invalidate();
        return;
    case WM_LBUTTONUP:
        FPressed = false;
        Invalidate();
        return;
    case WM_MOUSEMOVE: TrackMouseMove(); return;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED: Invalidate(); return;
    default: TMouseTrackControlStyleHook::WndProc(message);
    }
}
