// A reference-counted owner of one object: the object is freed (or handed to a dispose procedure) when
// the last reference goes.
#pragma once

#include "platform/rtl/Generics.h"
#include "runtime/Core.Types.h"

template <class T> class IRc : public IInterface {
public:
    QX_GENERIC_INTERFACE_ID("{ADDA447F-CE87-4C80-9DE2-0ED373369EDE}", T)
    virtual T* Get() = 0;
    virtual void Use(const Core::Types::TProcRef<T*>& AProc) = 0;
};

template <class T> class TRc : public TInterfacedObject, public IRc<T> {
    QX_CLASS(TRc, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IRc<T>)
public:
    // ADispose may be absent: the object is then freed.
    static IPtr<IRc<T>> New(T* AValue, Core::Types::TProcRef<T*> ADispose = nullptr) {
        return MakeIntf<IRc<T>, TRc<T>>(AValue, std::move(ADispose));
    }
    TRc(T* AValue, Core::Types::TProcRef<T*> ADispose) : fValue(AValue), fDispose(std::move(ADispose)) {}
    ~TRc() override {
        if (fDispose) {
            auto dispose = std::move(fDispose);
            fDispose = nullptr;
            try {
                dispose(fValue);
            } catch (...) {
                // a release has nobody to report to
            }
        } else {
            delete fValue;
        }
    }

    T* Get() override { return fValue; }
    void Use(const Core::Types::TProcRef<T*>& AProc) override { AProc(fValue); }

private:
    T* fValue;
    Core::Types::TProcRef<T*> fDispose;
};
