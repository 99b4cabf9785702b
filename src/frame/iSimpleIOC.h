// The name-to-factory container: a unit registers one factory per name at its start-up, and other units
// create objects by that name without knowing their class.
#pragma once

#include <functional>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iDisposable.h"

// A factory: a new object each call (nil is passed on as it is).
using TIOCFunc = std::function<IPtr<IInterface>()>;

class IQxSimpleIOC : public IInterface {
public:
    QX_INTERFACE_ID("{8B2DF6C4-A307-403F-A3B2-27E662B9551B}")
    virtual void RegisterType(const String& AName, const TIOCFunc& AProc) = 0;
    // The exchanged factory of AName when there is one, else the registered one, called now.
    virtual IPtr<IInterface> New(const String& AName) = 0;
    // Puts AProc in front of the registered factory (registers AName when it is unknown).
    virtual void Exchange(const String& AName, const TIOCFunc& AProc) = 0;
    // Back to the registered factories; names registered by Exchange stay.
    virtual void RestoreAll() = 0;
};

QX_EXCEPTION(ESimpleIOC, Exception)
QX_EXCEPTION(ESimpleIOC_EmptyTypeName, ESimpleIOC)
QX_EXCEPTION(ESimpleIOC_NilProc, ESimpleIOC)
QX_EXCEPTION(ESimpleIOC_AlreadyRegistered, ESimpleIOC)
QX_EXCEPTION(ESimpleIOC_HaveNotBeenRegistered, ESimpleIOC)

// New with a checked cast to the interface that the name stands for (EIntfCastError when it is another).
template <class T> IPtr<T> IOCNew(IQxSimpleIOC& AIOC, const String& AName) {
    IPtr<IInterface> obj = AIOC.New(AName);
    if (!obj) return {};
    IPtr<T> result = Supports<T>(obj);
    if (!result) throw EIntfCastError(u"Interface not supported");
    return result;
}
