/*
 * Wraps the server's lock service so that callers can use short keys: each key is extended by the
 * packed lock ID and connection ID before it goes to the service, and sets of keys coming back are
 * cut down again. The constructor obtains the service, and the other methods forward to it.
 * ClientAccessToLocalFile builds on this to let one holder at a time work with a file on this
 * computer.
 */
#include "backend/uServerLock.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "backend/iReposStorage.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iDisposable.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iQRLGuids.h"
#include "system/iAppContext.h"
#include "system/iQRLSystem.h"

namespace {

constexpr TGUID cLocalFileLockID = QxGuid("{C8D83020-198C-413A-99D0-B804D5A84202}");
// In milliseconds, so the default is one minute. Atomic because it is shared by the whole process
// and may be changed while other threads read it.
std::atomic<Integer> gLocalFileWaitLimit{60000};

// Raises instead of answering nil, so a constructed TQxServerLock holds a service and the methods
// use fLocks without a test.
IPtr<IQxComServerLock> CreateLockService() {
    IPtr<IQxComponentFactory> factory = AppContextSupports<IQxComponentFactory>(GetTopAppContext());
    if (!factory) throw EIntfCastError(u"Interface not supported");
    IPtr<IInterface> component;
    factory->CreateComponent(CLSID_QxComServerLock, component);
    IPtr<IQxComServerLock> locks = Supports<IQxComServerLock>(component);
    if (!locks) throw EIntfCastError(u"Interface not supported");
    return locks;
}

} // namespace

TQxServerLock::TQxServerLock(const TGUID& ALockID, const TGUID& AConnectionID, Integer ATimeOut)
    : fLocks(CreateLockService()), fLockID(QRLGuid::Pack(ALockID)), fConnectionID(QRLGuid::Pack(AConnectionID)),
      fTimeOut(ATimeOut) {}

bool TQxServerLock::Acquire(const String& AKey) { return fLocks->Lock(FullKey(AKey), fTimeOut); }

bool TQxServerLock::Acquire(const String& AKey, TQxLockInfo& ALockInfo) {
    return fLocks->Lock(FullKey(AKey), fTimeOut, ALockInfo, true);
}

bool TQxServerLock::Acquire(const String& AKey, TQxLockInfo& ALockInfo, TQxParameters* AParameters) {
    return fLocks->Lock(FullKey(AKey), fTimeOut, ALockInfo, AParameters, true);
}

bool TQxServerLock::AcquireWA(const String& AKey, TQxLockInfo& ALockInfo) {
    return fLocks->Lock(FullKey(AKey), fTimeOut, ALockInfo, false);
}

// A nil set gives an empty one, so the service is handed a set in either case.
IPtr<IQxHashSet<String>> TQxServerLock::FullKeys(const IPtr<IQxHashSet<String>>& AKeys) const {
    IPtr<IQxHashSet<String>> full = CFxHashSetFactory<String>::New();
    if (AKeys) AKeys->Each([&](const String& K) { full->Add(FullKey(K)); });
    return full;
}

// Cuts the prefix off by length. Were each packed ID 26 characters long, the prefix would be 52,
// and a 55-character answer would give back its last 3. A key no longer than the prefix becomes an
// empty string, and a nil answer an empty set.
IPtr<IQxHashSet<String>> TQxServerLock::Acquire(const IPtr<IQxHashSet<String>>& AKeys) {
    IPtr<IQxHashSet<String>> answer = fLocks->Lock(FullKeys(AKeys), fTimeOut);
    IPtr<IQxHashSet<String>> result = CFxHashSetFactory<String>::New();
    const size_t prefix = fLockID.size() + fConnectionID.size();
    if (answer)
        answer->Each([&](const String& K) { result->Add(K.size() > prefix ? K.substr(prefix) : String()); });
    return result;
}

void TQxServerLock::Release(const String& AKey) { fLocks->Unlock(FullKey(AKey)); }

void TQxServerLock::Release(const String& AKey, const TGUID& ALockInfoGUID) {
    fLocks->Unlock(FullKey(AKey), ALockInfoGUID);
}

void TQxServerLock::Release(const IPtr<IQxHashSet<String>>& AKeys) { fLocks->Unlock(FullKeys(AKeys)); }

bool TQxServerLock::IsAcquired(const String& AKey) { return fLocks->IsLocked(FullKey(AKey)); }

bool TQxServerLock::IsAcquired(const String& AKey, TQxLockInfo& ALockInfo, TQxParameters* AParameters) {
    return fLocks->IsLocked(FullKey(AKey), ALockInfo, AParameters);
}

bool TQxServerLock::IsAnyAcquired(const String& AKeyPrefix) { return fLocks->IsAnyLocked(FullKey(AKeyPrefix)); }

// Passes no key, so neither the lock ID nor the connection ID narrows the call.
void TQxServerLock::ReleaseAll() { fLocks->UnlockAll(); }

Integer TQxServerLock::GetLocalFileWaitLimit() { return gLocalFileWaitLimit; }

void TQxServerLock::SetLocalFileWaitLimit(Integer AMilliseconds) { gLocalFileWaitLimit = AMilliseconds; }

void TQxServerLock::ClientAccessToLocalFile(const String& AFileName, const Core::Types::TProcRef<>& AProc) {
    // A fixed lock ID and a null connection ID give all callers the same prefix, so they compete
    // for the same key.
    TQxServerLock lock(cLocalFileLockID, TGUID{}, -1);
    // The computer name keeps equal paths on different machines apart.
    const String key = QRLSystem::GetHostComputerName() + u" " + AFileName;
    // a holder that never lets go must not stop this process for good
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(GetLocalFileWaitLimit());
    // The lock is tried before the deadline is checked, so even a limit of 0 allows one attempt.
    while (!lock.Acquire(key)) {
        if (std::chrono::steady_clock::now() >= deadline)
            throw EQxServerLockTimeOut(Format(u"Súbor %s používa iný proces; čakanie na jeho uvoľnenie vypršalo.", {AFileName}));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    try {
        AProc();
    } catch (...) {
        lock.Release(key);
        throw;
    }
    lock.Release(key);
}
