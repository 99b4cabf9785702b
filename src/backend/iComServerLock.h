// Server locks: the record that describes a lock's holder and the parameters of a lock-table entry.
#pragma once

#include <memory>

#include "platform/rtl/Interfaces.h"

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
    QX_INTERFACE_ID("{E6B3A1D2-4C7F-4A8E-9D15-3F2B6C8E0A47}")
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
