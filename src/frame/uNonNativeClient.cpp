/*
 * Keeps a process-wide sorted list from thread id, as text, to a language entry, and answers
 * language questions from it. SetClientLanguage adds an entry, ClientLanguage and
 * IsNonNativeClient look it up and DeleteClient drops it, each for the calling thread alone.
 * InitializeNonNativeClient has to run before anything that takes the registry lock; the last
 * counted FinalizeNonNativeClient removes list and lock.
 */
#include "frame/uNonNativeClient.h"

#include <atomic>
#include <memory>
#include <mutex>

#include "frame/uHostRepository.h"
#include "frame/uObjects.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/StringList.h"
#include "runtime/iDateTime.h"
#include "runtime/uCoreFunc.h"
#include "system/iQRLProperties.h"
#include "system/iQRLSystem.h"
#include "system/iQRLTalmyrEnv.h"
#include "system/uLogs.h"

namespace {
std::mutex gUnitLock;
Integer gUnitCount = 0;
// Recursive because SetClientLanguage, for one, holds it while calling List, which locks again
// when the list has yet to be made.
std::unique_ptr<std::recursive_mutex> gLock;
std::atomic<TStringList*> gList{nullptr};

std::recursive_mutex& RegistryLock() {
    QX_ASSERT(static_cast<bool>(gLock));
    return *gLock;
}

String ClientId() { return IntToStr(static_cast<Int64>(QRLSystem::GetCurrentThreadId())); }

// Needs no gLock, so callers can leave early even before InitializeNonNativeClient has run; a list
// that was never made counts as empty.
bool RegistryEmpty() {
    TStringList* list = gList.load();
    return !list || list->Count() == 0;
}

TQxCustomLog* ActiveLog() {
    TQxCustomLog* log = GetNamedLog(u"NonNativeClients");
    return log && log->Active() ? log : nullptr;
}
} // namespace

TStringList* CFxNonNativeClient::List() {
    if (TStringList* list = gList.load()) return list;
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    // Tested again under the lock: another thread may have made the list since the first look, and
    // a second one would replace it along with its entries.
    if (!gList.load()) {
        // The list owns its objects, so deleting an entry or the whole list also frees the
        // TQxNonNativeClientInfo behind it.
        auto* list = new TStringList(true);
        list->SetSorted(true);
        gList.store(list);
    }
    return gList.load();
}

void CFxNonNativeClient::SetClientLanguage(const String& ALanguage) {
    if (ALanguage == CFxUserLang::UserLanguage()) return;
    const String id = ClientId();
    String language;
    bool isNonNative = false;
    // The values to be logged are copied out under the lock, so the log is written after the lock
    // is released and without touching the shared entry.
    bool added = false;
    {
        std::lock_guard<std::recursive_mutex> g(RegistryLock());
        TStringList* list = List();
        Integer index = -1;
        // An existing entry keeps its first language: a second call with another one changes
        // nothing until DeleteClient has run on this thread.
        if (!list->Find(id, index)) {
            auto* info = new TQxNonNativeClientInfo;
            info->SetClientLanguage(ALanguage);
            info->SetIsNonNative(true);
            try {
                list->AddObject(id, info);
            } catch (...) {
                // The list takes ownership only when AddObject succeeds, so until then the entry
                // has to be freed here.
                delete info;
                throw;
            }
            language = info->ClientLanguage();
            isNonNative = info->IsNonNative();
            added = true;
        }
    }
    if (!added) return;
    if (TQxCustomLog* log = ActiveLog()) log->WriteEventFmt(logInfo, u"New client id = %s", {id});
    // the flag as the platform's numeric Boolean text
    if (TQxCustomLog* log = ActiveLog())
        log->WriteEventFmt(logInfo, u"Client id = %s; Language = %s; IsNonNative = %s",
                           {id, language, String(isNonNative ? u"-1" : u"0")});
}

String CFxNonNativeClient::ClientLanguage() {
    if (TalmyrSettings().UseClientLanguage && !RegistryEmpty()) {
        std::lock_guard<std::recursive_mutex> g(RegistryLock());
        TStringList* list = List();
        Integer index = -1;
        if (list->Find(ClientId(), index)) {
            const auto* info = static_cast<const TQxNonNativeClientInfo*>(list->Objects(index));
            // An entry with an empty language falls through to the user language. The returned
            // copy is made before the guard lets go of the lock.
            if (!info->ClientLanguage().empty()) return info->ClientLanguage();
        }
    }
    return CFxUserLang::UserLanguage();
}

bool CFxNonNativeClient::IsNonNativeClient() {
    if (RegistryEmpty()) return false;
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    Integer index = -1;
    // Being listed is what counts; the entry's own IsNonNative flag is not consulted.
    return List()->Find(ClientId(), index);
}

void CFxNonNativeClient::DeleteClient() {
    if (RegistryEmpty()) return;
    std::lock_guard<std::recursive_mutex> g(RegistryLock());
    TStringList* list = List();
    const String id = ClientId();
    Integer index = -1;
    if (!list->Find(id, index)) return;
    if (TQxCustomLog* log = ActiveLog()) log->WriteEventFmt(logNotice, u"Ukončený klient %s", {id});
    list->Delete(index);
}

void CFxNonNativeClient::TestInstrumentedStorage(const IPtr<IQxApplicationContext>& AAppContext) {
    if (!IsNonNativeClient()) return;
    TQxHostServerLock lock(InstrumentationLockID, TGUID{}, -1);
    const String machine = QRLSystem::GetMachineName();
    lock.Acquire(machine);
    try {
        TQxHostRepository repository(AAppContext, true);
        const String key = u"\\LANG\\" + CFxUserLang::UserLanguage();
        // Tested with the host lock held, so two holders of the same lock cannot both find the
        // branch missing and load it twice.
        if (!repository.KeyExists(key)) {
            if (TQxCustomLog* log = ActiveLog()) log->WriteEvent(logNotice, u"Inštrumentácia repository");
            repository.OpenKey(key, true);
            try {
                repository.LoadKey(IncludeTrailingPathDelimiter(QRLTalmyrEnv::QRLPackagePath()) + u"Storage.stf");
            } catch (...) {
                // an empty branch would count as instrumented for good
                repository.CloseKey();
                repository.DeleteKey(key);
                throw;
            }
            repository.CloseKey();
            // Reopened without creating the key. If that fails, the three stamps are left out, yet
            // the branch counts as instrumented, because only its existence is tested.
            if (repository.OpenKey(key, false)) {
                repository.WriteString(u"InstrumentedAt", CFxDateTime::DateTimeToStr(Now()));
                repository.WriteString(u"InstrumentedBy", QRLSystem::GetUserName());
                repository.WriteString(u"MachineName", machine);
                repository.CloseKey();
            }
        }
    } catch (...) {
        lock.Release(machine);
        throw;
    }
    lock.Release(machine);
}

void InitializeNonNativeClient() {
    std::lock_guard<std::mutex> g(gUnitLock);
    if (gUnitCount++ > 0) return;
    gLock = std::make_unique<std::recursive_mutex>();
}

void FinalizeNonNativeClient() {
    std::lock_guard<std::mutex> g(gUnitLock);
    // A call without a matching start is ignored. After two starts the first call takes the count
    // from 2 to 1 and returns; the second reaches 0 and cleans up.
    if (gUnitCount == 0 || --gUnitCount > 0) return;
    // The pointer becomes null before the lock goes, so later queries see an empty registry and
    // return before RegistryLock could assert.
    delete gList.exchange(nullptr);
    gLock.reset();
}
