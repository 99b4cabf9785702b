/*
 * Grants named locks to one holder by adding entries to a shared table, and keeps a private record
 * of the entries it added. A request loops over single tries; each holds the table's list while it
 * looks for the key and adds the entry, so the search and the add are one step. An entry counts as
 * this holder's own when its key and GUID stand in the private record. Releasing forgets that
 * record first and then deletes the table entry. The private mutex may be taken while the list is
 * held, never the other way round.
 */
#include "backend/uHostServerLock.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

#include "backend/Backend.Svc.h"
#include "backend/uHostBackend.h"
#include "persist/uParams.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "system/iQRLSystem.h"

namespace {

using TLockList = IPtr<IQxStrings<IPtr<IQxServerLockParameters>>>;

// Holds the table's list for one scope.
class TListScope {
public:
    // The list stays locked until the scope ends, also when an exception leaves it. If LockList
    // throws, nothing is unlocked, because the destructor of a half-built object does not run.
    explicit TListScope(const IPtr<IQxServerLockTable>& ATable) : fTable(ATable), fList(ATable->LockList()) {}
    ~TListScope() { fTable->UnlockList(); }
    TListScope(const TListScope&) = delete;
    TListScope& operator=(const TListScope&) = delete;
    const TLockList& List() const { return fList; }
    // Keys are compared exactly: packed identifiers differ by letter case.
    Integer Find(const String& AKey) const {
        for (Integer i = 0; i < fList->GetCount(); ++i)
            if (fList->GetString(i) == AKey) return i;
        return -1;
    }

private:
    IPtr<IQxServerLockTable> fTable;
    TLockList fList;
};

class THostServerLock : public TInterfacedObject, public IQxComServerLock {
    QX_CLASS(THostServerLock, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxComServerLock)
public:
    THostServerLock() : fTable(HostLockTable()) {}
    ~THostServerLock() override {
        std::vector<THeld> held;
        {
            std::lock_guard<std::mutex> g(fLock);
            held.swap(fHeld);
        }
        // A lock taken with the flag off outlives the component: its entry stays in the table, and
        // within this class only Unlock with its GUID can remove it afterwards.
        for (const THeld& h : held)
            if (h.ReleaseAtDestroy) Remove(h.Key, h.GUID);
    }

    bool Lock(const String& AKey, Integer ATimeOut) override {
        TQxLockInfo info = TQxLockInfo::Init();
        return Lock(AKey, ATimeOut, info, nullptr, true);
    }
    bool Lock(const String& AKey, Integer ATimeOut, TQxLockInfo& ALockInfo, bool AReleaseFromMainListAtDestroy) override {
        return Lock(AKey, ATimeOut, ALockInfo, nullptr, AReleaseFromMainListAtDestroy);
    }
    bool Lock(const String& AKey, Integer ATimeOut, TQxLockInfo& ALockInfo, TQxParameters* AParameters,
              bool AReleaseFromMainListAtDestroy) override {
        // With a time-out of 25 the tries come at about 0, 10, 20 and 30 ms, and the last one ends
        // the wait because it finishes past the deadline. Zero or a negative number puts the
        // deadline at the start, so the first try is also the last.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ATimeOut > 0 ? ATimeOut : 0);
        // a refusal fills the record with the holder's; every try asks again with the caller's own, or a
        // lock taken after waiting would carry the previous holder's GUID and name
        const TQxLockInfo given = ALockInfo;
        for (;;) {
            TQxLockInfo info = given;
            const bool taken = TryLock(AKey, ATimeOut, info, AParameters, AReleaseFromMainListAtDestroy);
            if (taken || std::chrono::steady_clock::now() >= deadline) {
                ALockInfo = info;
                return taken;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    IPtr<IQxHashSet<String>> Lock(const IPtr<IQxHashSet<String>>& AKeys, Integer ATimeOut) override {
        // answers the keys this holder holds afterwards; a key it could not take is left out
        IPtr<IQxHashSet<String>> taken = CFxHashSetFactory<String>::New();
        if (!AKeys) return taken;
        // The time-out applies to each key in turn, so three busy keys at 1000 ms can take three
        // seconds. Keys already taken are kept when a later one fails; the caller compares the
        // answer with its request.
        for (const String& key : AKeys->ToArray())
            if (Lock(key, ATimeOut)) taken->Add(key);
        return taken;
    }
    void Unlock(const String& AKey) override {
        TGUID guid;
        // Without a GUID only a lock in this holder's own record is released; for a key held by
        // someone else nothing happens.
        if (Forget(AKey, nullptr, guid)) Remove(AKey, guid);
    }
    void Unlock(const String& AKey, const TGUID& ALockInfoGUID) override {
        TGUID guid;
        // The answer of Forget is ignored on purpose of the GUID: whoever knows it can remove the
        // entry, even if another component took the lock.
        Forget(AKey, &ALockInfoGUID, guid);
        Remove(AKey, ALockInfoGUID);
    }
    void Unlock(const IPtr<IQxHashSet<String>>& AKeys) override {
        if (!AKeys) return;
        for (const String& key : AKeys->ToArray()) Unlock(key);
    }
    bool IsAnyLocked(const String& AKeyPrefix) override {
        TListScope scope(fTable);
        // An empty prefix matches every entry, so it asks whether anything at all is locked.
        for (Integer i = 0; i < scope.List()->GetCount(); ++i)
            if (scope.List()->GetString(i).starts_with(AKeyPrefix)) return true;
        return false;
    }
    bool IsLocked(const String& AKey) override {
        TListScope scope(fTable);
        return scope.Find(AKey) >= 0;
    }
    bool IsLocked(const String& AKey, TQxLockInfo& ALockInfo, TQxParameters* AParameters) override {
        TListScope scope(fTable);
        const Integer i = scope.Find(AKey);
        if (i < 0) return false;
        IPtr<IQxServerLockParameters> entry = scope.List()->GetDataValue(i);
        ALockInfo = entry->GetLockInfo();
        // The stored entry cannot say whose it is from the asker's side, so the flag is worked out
        // anew for each question.
        ALockInfo.IsOwnLock = Owns(AKey, ALockInfo.GUID);
        if (AParameters && entry->GetParameters()) AParameters->Assign(entry->GetParameters());
        return true;
    }
    void UnlockAll() override {
        std::vector<THeld> held;
        {
            // The record is emptied under the mutex, but the entries are removed after it is let
            // go. TryLock takes the mutex while holding the list, so asking for the list here with
            // the mutex held could deadlock.
            std::lock_guard<std::mutex> g(fLock);
            held.swap(fHeld);
        }
        for (const THeld& h : held) Remove(h.Key, h.GUID);
    }

private:
    struct THeld {
        String Key;
        TGUID GUID;
        bool ReleaseAtDestroy;
    };

    bool Owns(const String& AKey, const TGUID& AGuid) {
        std::lock_guard<std::mutex> g(fLock);
        for (const THeld& h : fHeld)
            if (h.Key == AKey && h.GUID == AGuid) return true;
        return false;
    }

    bool TryLock(const String& AKey, Integer ATimeOut, TQxLockInfo& ALockInfo, TQxParameters* AParameters,
                 bool AReleaseAtDestroy) {
        TListScope scope(fTable);
        const Integer i = scope.Find(AKey);
        if (i >= 0) {
            // held already: by this holder it stays taken, by another it is refused
            ALockInfo = scope.List()->GetDataValue(i)->GetLockInfo();
            ALockInfo.IsOwnLock = Owns(AKey, ALockInfo.GUID);
            // Taking a key again is not counted: the second request adds no entry, and a single
            // Unlock frees the key.
            return ALockInfo.IsOwnLock;
        }
        TQxLockInfo info = ALockInfo;
        info.CreatedAt = Now();
        info.TimeOut = ATimeOut;
        // Only blank fields are filled in, so a caller may bring its own GUID, user, machine or
        // process number.
        if (info.GUID == TGUID{}) info.GUID = CreateGUID();
        if (info.UserName.empty()) info.UserName = QRLSystem::GetUserName();
        if (info.MachineName.empty()) info.MachineName = QRLSystem::GetHostComputerName();
        if (info.ClientPID == 0) info.ClientPID = static_cast<UInt64>(getpid());
        info.IsOwnLock = false;
        fTable->Add(AKey, IPtr<IQxServerLockParameters>(new TQxServerLockParameters(info, AParameters)));
        {
            std::lock_guard<std::mutex> g(fLock);
            // Recorded while the list is still held, so a thread that finds the new entry through
            // this component also finds it owned.
            fHeld.push_back(THeld{AKey, info.GUID, AReleaseAtDestroy});
        }
        ALockInfo = info;
        ALockInfo.IsOwnLock = true;
        return true;
    }

    // Drops this holder's record of AKey (of the given GUID when one is given); AGuid tells which.
    bool Forget(const String& AKey, const TGUID* AOnly, TGUID& AGuid) {
        std::lock_guard<std::mutex> g(fLock);
        for (auto it = fHeld.begin(); it != fHeld.end(); ++it)
            if (it->Key == AKey && (!AOnly || it->GUID == *AOnly)) {
                AGuid = it->GUID;
                fHeld.erase(it);
                return true;
            }
        return false;
    }

    void Remove(const String& AKey, const TGUID& AGuid) {
        TListScope scope(fTable);
        // Key and GUID must both match, so a late release cannot delete an entry that someone else
        // has since made for the same key.
        for (Integer i = 0; i < scope.List()->GetCount(); ++i)
            if (scope.List()->GetString(i) == AKey && scope.List()->GetDataValue(i)->GetLockInfo().GUID == AGuid) {
                scope.List()->Delete(i);
                return;
            }
    }

    IPtr<IQxServerLockTable> fTable;
    std::mutex fLock;
    std::vector<THeld> fHeld;
};

} // namespace

IPtr<IQxComServerLock> NewHostServerLock() { return IPtr<IQxComServerLock>(new THostServerLock()); }

void RegisterHostServerLock(const IPtr<IQxApplicationContext>& AContext) {
    // The factory makes a new component each time, and so a new holder: two components made here
    // refuse each other's keys.
    RegisterBackendComponent(AContext, CLSID_QxComServerLock, []() { return Supports<IInterface>(NewHostServerLock()); });
}
