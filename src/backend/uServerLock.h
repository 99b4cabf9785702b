// Named locks held by the host's lock service, scoped by a lock ID and a connection ID, and the use of a
// local file serialised among the processes of one machine.
#pragma once

#include "backend/iComServerLock.h"
#include "runtime/Core.Types.h"

QX_EXCEPTION(EQxServerLockTimeOut, Exception)

class TQxServerLock : public TObject {
    QX_CLASS(TQxServerLock, TObject)
public:
    // The lock service comes from the top application context's component factory.
    TQxServerLock(const TGUID& ALockID, const TGUID& AConnectionID, Integer ATimeOut);

    bool Acquire(const String& AKey);
    bool Acquire(const String& AKey, TQxLockInfo& ALockInfo);
    bool Acquire(const String& AKey, TQxLockInfo& ALockInfo, TQxParameters* AParameters);
    // The lock stays with the service when the service's holder goes.
    bool AcquireWA(const String& AKey, TQxLockInfo& ALockInfo);
    // The keys of the service's answer, without the lock and connection IDs.
    IPtr<IQxHashSet<String>> Acquire(const IPtr<IQxHashSet<String>>& AKeys);
    void Release(const String& AKey);
    void Release(const String& AKey, const TGUID& ALockInfoGUID);
    void Release(const IPtr<IQxHashSet<String>>& AKeys);
    bool IsAcquired(const String& AKey);
    bool IsAcquired(const String& AKey, TQxLockInfo& ALockInfo, TQxParameters* AParameters);
    bool IsAnyAcquired(const String& AKeyPrefix);
    void ReleaseAll();

    // Runs AProc while this machine's lock of AFileName is held, released also when AProc raises. A lock
    // that stays taken for longer than LocalFileWaitLimit milliseconds raises EQxServerLockTimeOut.
    static void ClientAccessToLocalFile(const String& AFileName, const Core::Types::TProcRef<>& AProc);
    static Integer GetLocalFileWaitLimit();
    static void SetLocalFileWaitLimit(Integer AMilliseconds);

private:
    String FullKey(const String& AKey) const { return fLockID + fConnectionID + AKey; }
    IPtr<IQxHashSet<String>> FullKeys(const IPtr<IQxHashSet<String>>& AKeys) const;

    IPtr<IQxComServerLock> fLocks;
    String fLockID;
    String fConnectionID;
    Integer fTimeOut;
};
