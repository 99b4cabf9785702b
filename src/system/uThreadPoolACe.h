// The thread-pool service of the top application context.
#pragma once

#include <mutex>

#include "runtime/iGenericsCollections.h"
#include "system/iThreadPoolACe.h"
#include "system/uAppContextExt.h"

// What the service keeps for one context. Copies share the same list and dictionary, so a change
// through one copy shows in all.
struct TQxThreadData {
    IPtr<IQxList<IPtr<ITask>>> Tasks;
    // The dictionary holds plain pointers and frees nothing itself; ShutDown takes the pools out
    // and deletes them.
    IPtr<IQxDictionary<TQxThreadPoolType, TThreadPool*>> ThreadPool;
    bool operator==(const TQxThreadData& o) const { return Tasks == o.Tasks && ThreadPool == o.ThreadPool; }
};

class TQxThreadPoolACe : public TQxACeWithLogSupport, public IQxThreadPoolACe {
    QX_CLASS(TQxThreadPoolACe, TQxACeWithLogSupport)
    QX_INTERFACES(TQxACeWithLogSupport, IQxThreadPoolACe)
    QX_ACE_FORWARD(TQxACeWithLogSupport)
public:
    ~TQxThreadPoolACe() override;

    void AddAndStart(const IPtr<ITask>& ATask) override;
    void Remove(const IPtr<ITask>& ATask) override;
    Integer GetNotCanceledTasksCount(const String& AContextIdentification, const String& ATaskIdentification,
                                     TQxThreadPoolTypes ATypes) override;
    void ClearTasks(const String& AContextIdentification, const String& ATaskdentification,
                    TQxThreadPoolTypes ATypes) override;
    // Makes the pool on first request and answers the same one afterwards. The service keeps
    // ownership, so callers must not delete it or use it after ShutDown. Answers null while there
    // is no thread data.
    TThreadPool* GetThreadPool(const String& AContextIdentification, TQxThreadPoolType AType) override;
    void ShutDown() override;

protected:
    void DoInitialize() override;
    void DoDispose() override;

private:
    TQxThreadData EnsureThreadData(const String& AContextIdentification);
    // Expects the caller to hold fMonitor.
    void ClearContextTasks(const TQxThreadData& AData, const String& ATaskIdentification, TQxThreadPoolTypes ATypes);

    // the service object's monitor: every operation holds it while it reads or changes the thread data
    std::recursive_mutex fMonitor;
    // Null until DoInitialize and again after ShutDown, which is how the operations recognise an
    // inactive service.
    IPtr<IQxDictionary<String, TQxThreadData>> fThreadData;
};
