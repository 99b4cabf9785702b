// A host button, one whose setter refuses, and a custom event that records labels: the parts of the custom
// event chain's tests, shared by every test program that drives the chain.
#pragma once

#include <any>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "scripting/uFsEvents.h"

namespace custom_event_parts {

// What the events ran, in order.
inline std::vector<String> gLabels;

class THostButton : public TComponent {
    QX_CLASS(THostButton, TComponent)
    QX_PUBLISHED
public:
    using TComponent::TComponent;
    TNotifyEvent OnClick;
    void Click() { OnClick(this); }
};

inline const TPublishedInfo* THostButton::QxPublishedInfo() {
    return QxPublish<THostButton>(
        [](TPublisher<THostButton>& p) { p.Property(u"OnClick", &THostButton::OnClick, &THostButton::OnClick); });
}

// A button whose setter refuses every handler while Refuse is set.
class TGuardedButton : public THostButton {
    QX_CLASS(TGuardedButton, THostButton)
    QX_PUBLISHED
public:
    using THostButton::THostButton;
    bool Refuse = false;
    TNotifyEvent GetOnClick() const { return OnClick; }
    void SetOnClick(TNotifyEvent Value) {
        if (Refuse) throw EPropertyError(u"OnClick cannot be changed now");
        OnClick = Value;
    }
};

inline const TPublishedInfo* TGuardedButton::QxPublishedInfo() {
    return QxPublish<TGuardedButton>([](TPublisher<TGuardedButton>& p) {
        p.Property(u"OnClick", &TGuardedButton::GetOnClick, &TGuardedButton::SetOnClick);
    });
}

// A notify event that records a label instead of running a procedure: the original handler (first event
// only), its label, then the next one's.
class TLabelEvent : public TfsCustomEvent {
    QX_CLASS(TLabelEvent, TfsCustomEvent)
public:
    using TfsCustomEvent::TfsCustomEvent;
    String Label;
    static String GetTypeName() { return u"TNotifyEvent"; }
    TMethod GetMethod() override {
        TNotifyEvent ev(this, &TLabelEvent::DoEvent);
        TMethod m;
        m.Code = reinterpret_cast<const void*>(&TLabelEvent::GetTypeName);
        m.Data = this;
        m.Event = ev;
        return m;
    }
    void DoEvent(TObject* Sender) {
        if (const auto* original = std::any_cast<TNotifyEvent>(&fOriginal.Event)) (*original)(Sender);
        gLabels.push_back(Label);
        if (auto* next = static_cast<TLabelEvent*>(fNext)) next->DoEvent(Sender);
    }
};

// What an event member does on a first and a further assignment.
inline TLabelEvent* Hook(TQxFsObserver& AObserver, const String& AKey, const String& ALabel) {
    auto* e = static_cast<TLabelEvent*>(fsEventClassOf<TLabelEvent>()->Create(AObserver.Instance(), nullptr));
    e->Label = ALabel;
    PPropInfo prop = FindPropInfo(AObserver.Instance(), AObserver.EventName());
    if (AObserver.Count() == 0) {
        e->SetOriginal(GetMethodProp(AObserver.Instance(), prop));
        SetMethodProp(AObserver.Instance(), prop, e->GetMethod());
    } else {
        AObserver.LastEvent()->SetNext(e);
    }
    AObserver.AddCustomEvent(AKey, e);
    return e;
}

} // namespace custom_event_parts
