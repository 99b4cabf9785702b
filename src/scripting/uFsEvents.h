// Custom events: script procedures installed as handlers of host objects' event properties. Several scripts
// may hook one event of one object; their custom events form a chain kept, per object, by an observer of the
// event helper, keyed by the script that installed each.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/TypInfo.h"
#include "scripting/uFsVariables.h"

class TfsEventHelper;
class TfsProcVariable;
class TQxFsObserver;
class TQxFsObServerDestroyNotify;

// The base of the host's custom-event classes, one per event signature.
class TfsCustomEvent : public TObject {
    QX_CLASS(TfsCustomEvent, TObject)
public:
    TfsCustomEvent(TObject* AObject, TfsProcVariable* AHandler);
    ~TfsCustomEvent() override;
    TfsCustomEvent(const TfsCustomEvent&) = delete;
    TfsCustomEvent& operator=(const TfsCustomEvent&) = delete;
    // The method to install on the event property: this object's handler of the event's signature.
    virtual TMethod GetMethod() = 0;
    // The event type the class serves; the class record answers it without an instance.
    static String GetTypeName() { return String(); }
    String EventClassName() const { return ClassName(); }

    TfsProcVariable* Handler() const { return FHandler; }
    void SetHandler(TfsProcVariable* Value) { FHandler = Value; }
    TObject* Instance() const { return FInstance; }
    TfsCustomEvent* Next() const { return fNext; }
    // Refuses an event whose chain leads back here: the host's walk along the chain would never end.
    void SetNext(TfsCustomEvent* Value);
    const TMethod& Original() const { return fOriginal; }
    void SetOriginal(const TMethod& Value) { fOriginal = Value; }
    // A procedure is being freed: the custom events that run it are taken off their objects (those kept by
    // no observer just forget it), so that no object calls a freed procedure.
    static void HandlerGone(const TfsProcVariable* AHandler);

protected:
    TfsProcVariable* FHandler;
    TObject* FInstance;
    TfsCustomEvent* fNext = nullptr;
    TMethod fOriginal;

private:
    friend class TQxFsObserver;
    TQxFsObserver* fObserver = nullptr; // the observer that keeps this event, when there is one
};

// The class reference of a custom-event class: its event type name and its constructor.
struct TfsEventClassRec {
    const TClassInfo* ClassInfo;
    String (*GetTypeName)();
    TfsCustomEvent* (*Create)(TObject* AObject, TfsProcVariable* AHandler);
};
using TfsEventClass = const TfsEventClassRec*;

template <class T> TfsEventClass fsEventClassOf() {
    static const TfsEventClassRec rec{&T::StaticClassInfo(), &T::GetTypeName,
                                      [](TObject* AObject, TfsProcVariable* AHandler) -> TfsCustomEvent* {
                                          return new T(AObject, AHandler);
                                      }};
    return &rec;
}

// The custom events of one object's event, one per script key, in installation order; owns them.
class TQxFsObserver : public TObject {
    QX_CLASS(TQxFsObserver, TObject)
public:
    TQxFsObserver(TObject* AInstance, TfsEventHelper* AEventHelper)
        : fInstance(AInstance), fInstanceHandle(AInstance ? AInstance->QxHandle() : 0), fEventHelper(AEventHelper) {}
    // Frees the custom events and the notifier; an observed object that is still there and still calls the
    // first of them gets back the handler it had before the scripts came (when its setter refuses, that first
    // one stays, without procedure, until the object no longer calls it).
    ~TQxFsObserver() override;
    TQxFsObserver(const TQxFsObserver&) = delete;
    TQxFsObserver& operator=(const TQxFsObserver&) = delete;

    // Unlinks one script's custom event, gives the event property back the previous handler when it was
    // the first, and frees it; an unknown key does nothing. A setter that refuses leaves the chain as it was.
    void DeleteCustomEvent(const String& AScriptID);
    // The observed object is going: forget the notifier and wait on the helper's delete list.
    void InstanceDestroyed();

    TfsCustomEvent* CustomEvent(const String& AScriptID) const;
    TfsCustomEvent* LastEvent() const { return fEvents.empty() ? nullptr : fEvents.back().second; }
    void AddCustomEvent(const String& AScriptID, TfsCustomEvent* AEvent);
    Integer Count() const { return static_cast<Integer>(fEvents.size()); }
    const String& Key(Integer Index) const { return fEvents[static_cast<size_t>(Index)].first; }
    TObject* Instance() const { return fInstance; }
    const String& EventName() const { return fEventName; }
    void SetEventName(const String& Value) { fEventName = Value; }
    void SetDestroyNotifier(TQxFsObServerDestroyNotify* Value) { fDestroyNotifier = Value; }

private:
    friend class TQxFsObServerDestroyNotify;
    friend class TfsCustomEvent;
    void SetEventMethod(const TMethod& AMethod);
    bool InstanceAlive() const;
    // Unlinks the event at Index and frees it. For an event whose procedure is being freed (AReleased) the
    // property is set only where it still calls that event, and a refusing setter is ignored.
    void RemoveAt(size_t Index, bool AReleased);
    // The event's procedure is being freed.
    void ReleaseEvent(TfsCustomEvent* AEvent);
    // Takes the event at Index out of the chain without freeing it: the object still calls it, since its
    // setter refused to be set back. It runs no procedure from then on; with ALeadOn, the first event still
    // leads to the events after it.
    void Detach(size_t Index, bool ALeadOn);

    std::vector<std::pair<String, TfsCustomEvent*>> fEvents;
    TObject* fInstance;
    Int64 fInstanceHandle; // tells whether fInstance still lives
    String fEventName;
    TfsEventHelper* fEventHelper;
    TQxFsObServerDestroyNotify* fDestroyNotifier = nullptr;
};

// Owned by the observed component, so that its destruction reaches the observer.
class TQxFsObServerDestroyNotify : public TComponent {
    QX_CLASS(TQxFsObServerDestroyNotify, TComponent)
public:
    TQxFsObServerDestroyNotify(TComponent* AOwner, TQxFsObserver* AObServer)
        : TComponent(AOwner), fObServer(AObServer) {}
    ~TQxFsObServerDestroyNotify() override;

private:
    friend class TQxFsObserver;
    TQxFsObserver* fObServer;
};
