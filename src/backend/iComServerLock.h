// Server locks: the host's lock service, the record that describes a lock's holder and the parameters of a
// lock-table entry.
#pragma once

#include <memory>

#include "platform/rtl/Interfaces.h"
#include "runtime/iGenericsCollections.h"

class TQxParameters;

struct TQxLockInfo {
    TDateTime CreatedAt = 0;
    Integer TimeOut = 0;
    String UserName;
    String MachineName;
    String ZelvorLoginUserName;
    UInt64 ClientPID = 0;
    TGUID GUID;
    bool IsOwnLock = false;

    // Every field zero, empty or false; the null GUID.
    static TQxLockInfo Init() { return TQxLockInfo{}; }
};

class IQxServerLockParameters : public IInterface {
public:
    QX_INTERFACE_ID("{29F31291-B427-406E-9F09-6EC8139E2B05}")
    virtual TQxLockInfo GetLockInfo() = 0;
    virtual TQxParameters* GetParameters() = 0;
};

class TQxServerLockParameters : public TInterfacedObject, public IQxServerLockParameters {
    QX_CLASS(TQxServerLockParameters, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxServerLockParameters)
public:
    // Keeps a copy of the record and a new list assigned from AParameters (empty without one).
    TQxServerLockParameters(const TQxLockInfo& ALockInfo, TQxParameters* AParameters);
    ~TQxServerLockParameters() override;
    TQxLockInfo GetLockInfo() override { return fLockInfo; }
    TQxParameters* GetParameters() override { return fParameters; }

private:
    TQxLockInfo fLockInfo;
    TQxParameters* fParameters;
};

// The lock service of the host: keys are held by the service's holder (one per component); ALockInfo is
// read and filled in by the calls that take it.
class IQxComServerLock : public IInterface {
public:
    QX_INTERFACE_ID("{D3CDE403-4967-11D1-BB67-0020AFF92537}")
    virtual bool Lock(const String& AKey, Integer ATimeOut) = 0;
    virtual bool Lock(const String& AKey, Integer ATimeOut, TQxLockInfo& ALockInfo, bool AReleaseFromMainListAtDestroy) = 0;
    virtual bool Lock(const String& AKey, Integer ATimeOut, TQxLockInfo& ALockInfo, TQxParameters* AParameters,
                      bool AReleaseFromMainListAtDestroy) = 0;
    virtual IPtr<IQxHashSet<String>> Lock(const IPtr<IQxHashSet<String>>& AKeys, Integer ATimeOut) = 0;
    virtual void Unlock(const String& AKey) = 0;
    virtual void Unlock(const String& AKey, const TGUID& ALockInfoGUID) = 0;
    virtual void Unlock(const IPtr<IQxHashSet<String>>& AKeys) = 0;
    virtual bool IsAnyLocked(const String& AKeyPrefix) = 0;
    virtual bool IsLocked(const String& AKey) = 0;
    virtual bool IsLocked(const String& AKey, TQxLockInfo& ALockInfo, TQxParameters* AParameters) = 0;
    virtual void UnlockAll() = 0;
};

// The class ID of the lock service component.
constexpr TGUID CLSID_QxComServerLock = QxGuid("{D3CDE404-4967-11D1-BB67-0020AFF92537}");
