// Script handlers on host events. A custom event sits between an event property of a host object and a
// script procedure: the host calls the custom event's handler method, which runs the procedure. Several
// scripts may hook one event of one object; their custom events form a chain kept by an observer, the first
// one installed on the object and holding the handler that the object had before any script came.
//
// Concrete custom events (one class per event signature) come from the host; each implements GetMethod
// (its handler method bound to itself) and answers the event type it serves through GetTypeName.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"

class TfsProcVariable;
class TfsCustomEvent;
class TQxFsObServerDestroyNotify;

// The class reference of a custom-event class: what the scripts' event registry keeps.
struct TfsEventClassInfo {
    TClass ClassType = nullptr;
    String TypeName; // the event type the class serves
    TfsCustomEvent* (*Create)(TObject* AObject, TfsProcVariable* AHandler) = nullptr;
};
using TfsEventClass = const TfsEventClassInfo*;

class TfsCustomEvent : public TObject {
    QX_CLASS(TfsCustomEvent, TObject)
public:
    TfsCustomEvent(TObject* AObject, TfsProcVariable* AHandler) : FHandler(AHandler), FInstance(AObject) {}
    TfsCustomEvent(const TfsCustomEvent&) = delete;
    TfsCustomEvent& operator=(const TfsCustomEvent&) = delete;

    virtual String EventClassName() const { return ClassName(); }
    // The handler method of the concrete class with this event as its receiver, ready to be put into an
    // event property.
    virtual TMethod GetMethod() = 0;
    // The event type the class serves; empty here.
    static String GetTypeName() { return String(); }

    TfsProcVariable* Handler() const { return FHandler; }
    void SetHandler(TfsProcVariable* Value) { FHandler = Value; }
    TObject* Instance() const { return FInstance; }
    // The next script's custom event on the same event of the same object; nil at the end.
    TfsCustomEvent* Next() const { return fNext; }
    void SetNext(TfsCustomEvent* Value) { fNext = Value; }
    // The handler the property held before the first script hooked it (meaningful in the first event).
    const TMethod& Original() const { return fOriginal; }
    void SetOriginal(const TMethod& Value) { fOriginal = Value; }

protected:
    TfsProcVariable* FHandler;
    TObject* FInstance;
    TfsCustomEvent* fNext = nullptr;
    TMethod fOriginal;
};

// An event handler of any signature as an event property takes it.
template <class... A> TMethod EventMethod(const TMethodEvent<A...>& AEvent) {
    TMethod m;
    if (AEvent.Assigned()) {
        m.Code = QxTypInfoDetail::MethodCodeTag();
        m.Data = AEvent.Data();
        m.Event = AEvent;
    }
    return m;
}

// The class reference of a concrete custom-event class E (constructible from the object and the handler).
template <class E> TfsEventClass EventClassOf() {
    static const TfsEventClassInfo info{&E::StaticClassInfo(), E::GetTypeName(),
                                        [](TObject* AObject, TfsProcVariable* AHandler) -> TfsCustomEvent* {
                                            return new E(AObject, AHandler);
                                        }};
    return &info;
}

// The chain of custom events on one event property of one object: one line per script key, the line's
// object its custom event (owned). Keys are compared without letter case.
class TQxFsObserver : public TStringList {
    QX_CLASS(TQxFsObserver, TStringList)
public:
    // AEventHelper is the event member that owns the observer; ADeleteList its list of observers whose
    // object is gone, to which InstanceDestroyed appends this one.
    TQxFsObserver(TObject* AInstance, const String& AEventName, TObject* AEventHelper, TStrings* ADeleteList);
    ~TQxFsObserver() override;

    // Removes one script's custom event and repairs the chain; the object's event property gets the next
    // handler when the first one goes. An unknown key does nothing.
    void DeleteCustomEvent(const String& AScriptID);
    TfsCustomEvent* CustomEvent(const String& AScriptID) const;
    TfsCustomEvent* LastEvent() const;
    TfsCustomEvent* Event(Integer AIndex) const { return static_cast<TfsCustomEvent*>(Objects(AIndex)); }
    // Called by the notifier when the observed object is destroyed.
    void InstanceDestroyed();
    // When the observed object is a component: a notifier owned by it, so that its destruction reaches
    // this observer. The name is used unless the object already owns a component of that name.
    TQxFsObServerDestroyNotify* AttachDestroyNotifier(const String& AName);

    TObject* Instance() const { return fInstance; }
    const String& EventName() const { return fEventName; }
    TObject* EventHelper() const { return fEventHelper; }
    TQxFsObServerDestroyNotify* DestroyNotifier() const { return fDestroyNotifier; }

private:
    friend class TQxFsObServerDestroyNotify;
    void SetEventProperty(const TMethod& AMethod);

    TObject* fInstance;
    String fEventName;
    TObject* fEventHelper;
    TStrings* fDeleteList;
    TQxFsObServerDestroyNotify* fDestroyNotifier = nullptr;
};

// Lives as a component of the observed object and tells its observer when that object goes.
class TQxFsObServerDestroyNotify : public TComponent {
    QX_CLASS(TQxFsObServerDestroyNotify, TComponent)
public:
    TQxFsObServerDestroyNotify(TComponent* AOwner, TQxFsObserver* AObServer)
        : TComponent(AOwner), fObServer(AObServer) {}
    ~TQxFsObServerDestroyNotify() override;
    TQxFsObserver* ObServer() const { return fObServer; }

private:
    friend class TQxFsObserver;
    TQxFsObserver* fObServer; // not owned
};
