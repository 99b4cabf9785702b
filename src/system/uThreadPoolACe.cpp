/*
 * Keeps, for each context, a list of its tasks and up to one thread pool per pool type. An entry
 * appears when a context first adds a task or asks for a pool. DoInitialize must run first: before
 * it, and again after ShutDown, fThreadData is null and the operations return without effect. The
 * monitor is recursive because ShutDown calls ClearTasks while already holding it.
 */
#include "system/uThreadPoolACe.h"

#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iQRLStrings.h"
#include "system/iThreadPoolConfigACe.h"

namespace {

String ContextOf(const IPtr<ITask>& ATask) {
    IPtr<IQxTaskIdentification> id = Supports<IQxTaskIdentification>(ATask);
    QX_ASSERT_MSG(static_cast<bool>(id), u"Task without IQxTaskIdentification");
    return id->GetContextIdentification();
}

// Unlike the context, the task identification is optional: a task without the interface counts as
// having an empty one.
String TaskIdOf(const IPtr<ITask>& ATask) {
    IPtr<IQxTaskIdentification> id = Supports<IQxTaskIdentification>(ATask);
    return id ? id->GetTaskIdentification() : String();
}

// A task that names no pool type matches only when no type is asked for.
bool TypeMatches(const IPtr<ITask>& ATask, TQxThreadPoolTypes ATypes) {
    if (ATypes.IsEmpty()) return true;
    IPtr<IQxTaskThreadPoolType> t = Supports<IQxTaskThreadPoolType>(ATask);
    return t && ATypes.Contains(t->GetThreadPoolType());
}

} // namespace

TQxThreadPoolACe::~TQxThreadPoolACe() {
    try {
        // DoDispose normally has done this already; the call then finds no thread data and returns
        // at once.
        TQxThreadPoolACe::ShutDown();
    } catch (...) {
    }
}

void TQxThreadPoolACe::DoInitialize() {
    TQxACeWithLogSupport::DoInitialize();
    std::lock_guard<std::recursive_mutex> g(fMonitor);
    fThreadData = CFxDictionaryFactory<String, TQxThreadData>::New();
}

void TQxThreadPoolACe::DoDispose() {
    ShutDown();
    TQxACeWithLogSupport::DoDispose();
}

// The caller must hold fMonitor and have checked fThreadData. The returned copy shares its list
// and dictionary with the stored entry, so adding through the copy changes what the service keeps.
TQxThreadData TQxThreadPoolACe::EnsureThreadData(const String& AContextIdentification) {
    if (!fThreadData->ContainsKey(AContextIdentification)) {
        TQxThreadData d;
        d.Tasks = CFxCollectionsFactory<IPtr<ITask>>::NewList();
        d.ThreadPool = CFxDictionaryFactory<TQxThreadPoolType, TThreadPool*>::New();
        fThreadData->Add(AContextIdentification, d);
    }
    return fThreadData->GetItem(AContextIdentification);
}

void TQxThreadPoolACe::AddAndStart(const IPtr<ITask>& ATask) {
    std::lock_guard<std::recursive_mutex> g(fMonitor);
    if (!fThreadData || !ATask) return;
    const TQxThreadData data = EnsureThreadData(ContextOf(ATask));
    // Listed before it starts, so the task can be counted and cancelled from its first moment. It
    // stays listed after it ends, until Remove is called.
    data.Tasks->Add(ATask);
    ATask->Start();
}

void TQxThreadPoolACe::Remove(const IPtr<ITask>& ATask) {
    std::lock_guard<std::recursive_mutex> g(fMonitor);
    if (!fThreadData || !ATask) return;
    TQxThreadData data;
    if (fThreadData->TryGetValue(ContextOf(ATask), data)) data.Tasks->Remove(ATask);
}

Integer TQxThreadPoolACe::GetNotCanceledTasksCount(const String& AContextIdentification,
                                                   const String& ATaskIdentification, TQxThreadPoolTypes ATypes) {
    std::lock_guard<std::recursive_mutex> g(fMonitor);
    TQxThreadData data;
    if (!fThreadData || !fThreadData->TryGetValue(AContextIdentification, data)) return 0;
    Integer n = 0;
    for (const IPtr<ITask>& t : data.Tasks->ToArray()) {
        // The identification must match exactly, so an empty one finds just the tasks without
        // identification. In ClearContextTasks an empty one means every task.
        if (!TypeMatches(t, ATypes) || TaskIdOf(t) != ATaskIdentification) continue;
        const TTaskStatus s = t->GetStatus();
        // A task that completed normally still counts while it is listed.
        if (s != TTaskStatus::Canceled && s != TTaskStatus::Exception) ++n;
    }
    return n;
}

void TQxThreadPoolACe::ClearContextTasks(const TQxThreadData& AData, const String& ATaskIdentification,
                                         TQxThreadPoolTypes ATypes) {
    for (const IPtr<ITask>& t : AData.Tasks->ToArray()) {
        if (!TypeMatches(t, ATypes)) continue;
        if (!ATaskIdentification.empty() && TaskIdOf(t) != ATaskIdentification) continue;
        const TTaskStatus s = t->GetStatus();
        // Tasks in other states are left alone, and cancelled ones remain in the list.
        if (s == TTaskStatus::WaitingToRun || s == TTaskStatus::Running) t->Cancel();
    }
}

void TQxThreadPoolACe::ClearTasks(const String& AContextIdentification, const String& ATaskdentification,
                                  TQxThreadPoolTypes ATypes) {
    std::lock_guard<std::recursive_mutex> g(fMonitor);
    if (!fThreadData) return;
    // A blank context means all contexts, and the task identification is then ignored: a blank
    // context with task A cancels the tasks of every identification that match the types.
    if (QRLString::IsBlank(AContextIdentification)) {
        for (const TQxThreadData& d : fThreadData->GetValues()->ToArray()) ClearContextTasks(d, String(), ATypes);
        return;
    }
    TQxThreadData data;
    if (fThreadData->TryGetValue(AContextIdentification, data)) ClearContextTasks(data, ATaskdentification, ATypes);
}

TThreadPool* TQxThreadPoolACe::GetThreadPool(const String& AContextIdentification, TQxThreadPoolType AType) {
    std::lock_guard<std::recursive_mutex> g(fMonitor);
    if (!fThreadData) return nullptr;
    QX_ASSERT_MSG(AType == ptMain || AType == ptExecuting, u"ThreadPool type not inicialized");
    const TQxThreadData data = EnsureThreadData(AContextIdentification);
    TThreadPool* pool = nullptr;
    if (data.ThreadPool->TryGetValue(AType, pool)) return pool;
    IPtr<IQxThreadPoolConfigACe> cfg = AppContextSupports<IQxThreadPoolConfigACe>(GetAppContext());
    if (!cfg) throw Exception(SAppContextWithoutThreadPoolConfig);
    // The configuration is read just when the pool is made; later changes do not reach an existing
    // pool. Both limits get the same count, so a count of 4 sets minimum and maximum to 4.
    const Integer count = AType == ptMain ? cfg->GetThreadMainCount() : cfg->GetThreadExecutingCount();
    auto created = std::make_unique<TThreadPool>();
    created->SetMinWorkerThreads(count);
    created->SetMaxWorkerThreads(count);
    // The unique_ptr keeps ownership until the dictionary has the pointer, so a failing Add does
    // not leak the pool. From then on ShutDown is what frees it.
    data.ThreadPool->Add(AType, created.get());
    return created.release();
}

void TQxThreadPoolACe::ShutDown() {
    std::vector<TThreadPool*> pools;
    {
        std::lock_guard<std::recursive_mutex> g(fMonitor);
        if (!fThreadData) return;
        // Cancelling comes first, so that the workers awaited below have been told to stop.
        ClearTasks(String(), String(), TQxThreadPoolTypes());
        for (const TQxThreadData& d : fThreadData->GetValues()->ToArray())
            for (TQxThreadPoolType t : {ptMain, ptExecuting}) {
                TThreadPool* p = nullptr;
                if (d.ThreadPool->TryGetValue(t, p)) {
                    d.ThreadPool->Remove(t);
                    if (p) pools.push_back(p);
                }
            }
        // From here on other calls find no data, so none can obtain a pool that is about to be
        // deleted or create a new one.
        fThreadData = nullptr;
    }
    // outside the monitor: a pool waits for its workers, whose tasks may call this service
    for (TThreadPool* p : pools) {
        // One pool that fails to close must not keep the remaining ones from being freed.
        try {
            delete p;
        } catch (...) {
        }
    }
}
