/*
 * Keeps the repository and the server locks in process-wide maps. A repository object asks the
 * registered factory once, at construction; if that gives an object, the key and value operations
 * go to it, otherwise they work on the maps with an open key of their own. OpenKey must come
 * before LoadKey, WriteString and ReadString, which raise without an open key. Locks belong to
 * TQxHostServerLock objects, and waiters sleep on one condition variable until a release or a
 * destructor wakes them.
 */
#include "frame/uHostRepository.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include "platform/rtl/IniFiles.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "system/iQRLFileUtils.h"

namespace {

// With \Net\Host open, WriteString("Port", "80") ends as Keys["net\host"]["port"] = {"Port",
// "80"}.
struct TStorage {
    // lower-cased key path -> values by lower-cased name (name as written, value)
    std::map<String, std::map<String, std::pair<String, String>>> Keys;
};
std::mutex gStoreLock;
// Indexed by fLocal: 0 is the shared storage, 1 the local one. gStoreLock guards both.
TStorage gStores[2];

String Normalize(const String& APath) {
    String p = APath;
    while (!p.empty() && p.front() == u'\\') p.erase(0, 1);
    while (!p.empty() && p.back() == u'\\') p.pop_back();
    return AnsiLowerCase(p);
}

// Adds the key and every key above it.
void AddKey(TStorage& AStore, const String& APath) {
    // For a\b\c this adds a, a\b and a\b\c; operator[] leaves the values of an existing key alone.
    // The caller holds gStoreLock.
    size_t start = 0;
    while (true) {
        const size_t cut = APath.find(u'\\', start);
        AStore.Keys[APath.substr(0, cut)];
        if (cut == String::npos) break;
        start = cut + 1;
    }
}

std::atomic<TQxFrameRepositoryFactory> gFrameRepositoryFactory{nullptr};

std::mutex gLocksLock;
std::condition_variable gLocksChanged;
// Holder by lock name, guarded by gLocksLock. The pointers do not own: a lock object takes its
// entries out when it is destroyed.
std::map<String, const TQxHostServerLock*> gLocks;

} // namespace

void SetFrameRepositoryFactory(TQxFrameRepositoryFactory AFactory) { gFrameRepositoryFactory.store(AFactory); }

TQxHostRepository::TQxHostRepository(const IPtr<IQxApplicationContext>& AAppContext, bool AUseLocalStorage)
    : fAppContext(AAppContext), fLocal(AUseLocalStorage) {
    if (TQxFrameRepositoryFactory factory = gFrameRepositoryFactory.load()) fServed = factory(AAppContext, AUseLocalStorage);
}

// With net\host open, Ports gives net\host\ports, \Ports gives ports, and an empty key gives
// net\host itself.
String TQxHostRepository::ResolvePath(const String& AKey) const {
    if (!AKey.empty() && AKey[0] == u'\\') return Normalize(AKey);
    if (fOpen && !fCurrentKey.empty()) return Normalize(fCurrentKey + u"\\" + AKey);
    return Normalize(AKey);
}

bool TQxHostRepository::KeyExists(const String& AKey) {
    if (fServed) return fServed->KeyExists(AKey);
    const String path = ResolvePath(AKey);
    // The root exists even when nothing is stored under it.
    if (path.empty()) return true;
    std::lock_guard<std::mutex> g(gStoreLock);
    return gStores[fLocal].Keys.count(path) > 0;
}

bool TQxHostRepository::OpenKey(const String& AKey, bool ACanCreate) {
    if (fServed) return fServed->OpenKey(AKey, ACanCreate);
    const String path = ResolvePath(AKey);
    std::lock_guard<std::mutex> g(gStoreLock);
    TStorage& store = gStores[fLocal];
    if (!path.empty() && !store.Keys.count(path)) {
        // Returns before the members change, so a failed open keeps the key opened earlier.
        if (!ACanCreate) return false;
        AddKey(store, path);
    }
    fCurrentKey = path;
    fOpen = true;
    return true;
}

void TQxHostRepository::CloseKey() {
    if (fServed) return fServed->CloseKey();
    fOpen = false;
    fCurrentKey.clear();
}

void TQxHostRepository::CheckOpen() const {
    if (!fOpen) throw EQxRepository(u"Nie je otvorený žiadny kľúč repository.");
}

void TQxHostRepository::LoadKey(const String& AFileName) {
    if (fServed) return fServed->LoadKey(AFileName);
    CheckOpen();
    if (!QRLFile::Exists(AFileName)) throw EQxRepository(Format(u"Súbor %s neexistuje.", {AFileName}));
    // Parsed before gStoreLock is taken, so reading the disk does not hold up other repositories.
    TMemIniFile ini(AFileName);
    TStringList sections, names;
    ini.ReadSections(&sections);
    std::lock_guard<std::mutex> g(gStoreLock);
    TStorage& store = gStores[fLocal];
    for (Integer i = 0; i < sections.Count(); ++i) {
        const String section = sections.Strings(i);
        const String sub = Normalize(section);
        const String path = sub.empty() ? fCurrentKey : fCurrentKey.empty() ? sub : fCurrentKey + u"\\" + sub;
        if (!path.empty()) AddKey(store, path);
        ini.ReadSection(section, &names);
        auto& values = store.Keys[path];
        for (Integer k = 0; k < names.Count(); ++k) {
            const String name = names.Strings(k);
            values[AnsiLowerCase(name)] = {name, ini.ReadString(section, name, String())};
        }
    }
}

void TQxHostRepository::WriteString(const String& AName, const String& AValue) {
    if (fServed) return fServed->WriteString(AName, AValue);
    CheckOpen();
    std::lock_guard<std::mutex> g(gStoreLock);
    gStores[fLocal].Keys[fCurrentKey][AnsiLowerCase(AName)] = {AName, AValue};
}

String TQxHostRepository::ReadString(const String& AName) {
    if (fServed) return fServed->ReadString(AName);
    CheckOpen();
    std::lock_guard<std::mutex> g(gStoreLock);
    auto& keys = gStores[fLocal].Keys;
    auto key = keys.find(fCurrentKey);
    // A key deleted since it was opened reads as empty. ValueExists tells a missing value from an
    // empty one.
    if (key == keys.end()) return String();
    auto v = key->second.find(AnsiLowerCase(AName));
    return v == key->second.end() ? String() : v->second.second;
}

bool TQxHostRepository::ValueExists(const String& AName) {
    if (fServed) return fServed->ValueExists(AName);
    if (!fOpen) return false;
    std::lock_guard<std::mutex> g(gStoreLock);
    auto& keys = gStores[fLocal].Keys;
    auto key = keys.find(fCurrentKey);
    return key != keys.end() && key->second.count(AnsiLowerCase(AName)) > 0;
}

bool TQxHostRepository::DeleteKey(const String& AKey) {
    if (fServed) return fServed->DeleteKey(AKey);
    const String path = ResolvePath(AKey);
    if (path.empty()) return false;
    std::lock_guard<std::mutex> g(gStoreLock);
    auto& keys = gStores[fLocal].Keys;
    bool found = false;
    for (auto it = keys.begin(); it != keys.end();) {
        if (it->first == path || it->first.compare(0, path.size() + 1, path + u"\\") == 0) {
            it = keys.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    return found;
}

void TQxHostRepository::ClearAll() {
    std::lock_guard<std::mutex> g(gStoreLock);
    for (TStorage& s : gStores) s.Keys.clear();
}

TQxHostServerLock::TQxHostServerLock(const TGUID& ALockID, const TGUID& AConnectionID, Integer ATimeOut)
    : fLockID(ALockID), fConnectionID(AConnectionID), fTimeOut(ATimeOut) {}

TQxHostServerLock::~TQxHostServerLock() {
    std::lock_guard<std::mutex> g(gLocksLock);
    for (const String& name : fHeld) {
        auto it = gLocks.find(name);
        if (it != gLocks.end() && it->second == this) gLocks.erase(it);
    }
    // Waiters may want different names, so all are woken and each checks its own.
    gLocksChanged.notify_all();
}

String TQxHostServerLock::LockName(const String& AKey) const { return GUIDToString(fLockID) + u"\\" + AnsiLowerCase(AKey); }

// The holder is the object, not the thread: acquiring a key it already holds succeeds at once and
// is not counted, so one Release frees it.
bool TQxHostServerLock::Acquire(const String& AKey) {
    const String name = LockName(AKey);
    std::unique_lock<std::mutex> g(gLocksLock);
    auto free = [&] {
        auto it = gLocks.find(name);
        return it == gLocks.end() || it->second == this;
    };
    // A negative timeout waits without end, 0 tests once, and 500 gives up with false after half a
    // second if another object still has the key.
    if (fTimeOut < 0) gLocksChanged.wait(g, free);
    else if (!gLocksChanged.wait_for(g, std::chrono::milliseconds(fTimeOut), free)) return false;
    if (gLocks.emplace(name, this).second) fHeld.push_back(name);
    return true;
}

void TQxHostServerLock::Release(const String& AKey) {
    const String name = LockName(AKey);
    std::lock_guard<std::mutex> g(gLocksLock);
    auto it = gLocks.find(name);
    // Another object's entry stays, so releasing a key not held here takes it from nobody.
    if (it != gLocks.end() && it->second == this) gLocks.erase(it);
    std::erase(fHeld, name);
    gLocksChanged.notify_all();
}
