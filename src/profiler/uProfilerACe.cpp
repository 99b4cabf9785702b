/*
 * Runs the profiler service: it hands out one profiler per area, filters and timestamps their
 * marks, and passes them to the data store. A store must be set while profiling is stopped; Start
 * then opens it and raises a nesting count, and Stop lowers the count. Marks test that count and
 * the thread list through atomics, so a stopped profiler costs no lock, while the store, areas,
 * profilers and form are guarded by the service's lock. The service also keeps the area registry,
 * exports statistics and owns the control form.
 */
#include "profiler/uProfilerACe.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

#include "profiler/uProfiler.h"
#include "frame/iProcessProfiler.h"
#include "platform/vcl/Forms.h"
#include "profiler/uProfilerArea.h"

namespace {

// Guards the hook shared by all services in the process; the service's own lock protects just one
// instance.
std::mutex gHookLock;

// What the frame's exception hooks mark through: the profiler of the area "E".
class TQxProcessProfilerOfArea : public TInterfacedObject, public IQxProcessProfiler {
    QX_INTERFACES(TInterfacedObject, IQxProcessProfiler)
public:
    explicit TQxProcessProfilerOfArea(const IPtr<IQxProfiler>& AProfiler) : fProfiler(AProfiler) {}
    // The hooks supply names only, so the call is recorded with null method data.
    void EnterProc(const String& AClass, const String& AMethod) override { fProfiler->EnterProc(AClass, AMethod, nullptr); }
    void ExitProc(const String& AClass, const String& AMethod) override { fProfiler->ExitProc(AClass, AMethod, nullptr); }

private:
    IPtr<IQxProfiler> fProfiler;
};
TQxProfilerACe::TShowFormHook& ShowFormHook() {
    static TQxProfilerACe::TShowFormHook hook;
    return hook;
}

} // namespace

// The position is the index for AreaProfiler and its slot in fProfilers: index 4 is "ROL", index
// 10 is "E". Reordering makes an existing index record under another code.
const std::array<const char16_t*, TQxProfilerACe::cAreaCount>& TQxProfilerACe::AreaCodes() {
    static const std::array<const char16_t*, cAreaCount> codes = {
        u"BO", u"PA", u"SCR", u"TCP", u"ROL", u"PCH", u"SRV", u"ALA", u"SITE", u"SG", u"E", u"UF", u"STCL", u"RC",
        u"UC", u"FR", u"SH", u"CRP", u"SCM", u"UI", u"AST", u"SM", u"CPNT", u"DT", u"DP", u"DSQL", u"CH", u"WA", u"BND"};
    return codes;
}

// The list pointer is never null, so readers can dereference it without a test.
TQxProfilerACe::TQxProfilerACe() : fEnableThreads(std::make_shared<const std::vector<Cardinal>>()) {}

TQxProfilerACe::~TQxProfilerACe() = default;

// The kernel's thread id, not a pthread_t. Ids given to AddEnabledThread are compared with this
// value, so they must be of the same kind.
Cardinal TQxProfilerACe::CurrentThreadID() { return Cardinal(::syscall(SYS_gettid)); }

// A monotonic clock, so setting the system time does not distort durations. 5 s and 20 ns give
// 5000000020.
Int64 TQxProfilerACe::GetPerformanceCounter() {
    timespec ts;
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return Int64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void TQxProfilerACe::DoInitialize() {
    TQxApplicationContextExtension::DoInitialize();
    fFrequency = 1000000000; // the counter counts nanoseconds
    fEnabled.store(0);
    std::atomic_store(&fEnableThreads, std::make_shared<const std::vector<Cardinal>>());
    fAreaHelpers.clear();
    for (auto& p : fProfilers) p = nullptr;
}

void TQxProfilerACe::DoDispose() {
    // Withdraws the process-wide profilers first, before the members they work with are torn down.
    SetGlobalProfilers(nullptr, nullptr);
    SetProcessProfiler(nullptr);
    std::unique_ptr<TForm> form;
    {
        // The form is only moved out here and is destroyed after the lock is released, so its
        // destructor does not run inside this block.
        TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
        fAreaHelpers.clear();
        form = std::move(fControlForm);
    }
    // the form goes with its service: it holds the service and its context, and another service shows a form
    // of its own
    form.reset();
    {
        TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
        // Each profiler holds this service, so clearing the array also breaks the reference cycle.
        for (auto& p : fProfilers) p = nullptr;
        fDataStore = nullptr;
    }
    TQxApplicationContextExtension::DoDispose();
}

// Creates the profiler on first use and returns the same one afterwards. AIndex must lie between 0
// and cAreaCount - 1.
IPtr<IQxProfiler> TQxProfilerACe::AreaProfiler(int AIndex) {
    TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
    IPtr<IQxProfiler>& p = fProfilers[size_t(AIndex)];
    // Always a real profiler: it records once a data store exists, also when it was handed out before.
    if (!p) p = IPtr<IQxProfiler>(new TQxProfiler(AreaCodes()[size_t(AIndex)], IPtr<IQxProfilerACeController>(this)));
    return p;
}

// Returns a counted reference taken under the lock, so the caller's store stays alive even if
// SetDataStore replaces it meanwhile.
IPtr<IQxProfilerDataStore> TQxProfilerACe::GetDataStore() {
    TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
    return fDataStore;
}

void TQxProfilerACe::SetDataStore(const IPtr<IQxProfilerDataStore>& ADataStore) {
    {
        TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
        // Swapping stores during a run would put the enter of a call in one store and its exit in
        // another.
        QX_ASSERT(!GetEnabled());
        fDataStore = ADataStore;
    }
    SetGlobalProfilers(GetEProfiler(), GetSCRProfiler());
    SetProcessProfiler(IPtr<IQxProcessProfiler>(new TQxProcessProfilerOfArea(GetEProfiler())));
}

// Called for every mark, so it takes no service lock. An empty thread list means that all threads
// are recorded.
bool TQxProfilerACe::IsProfilingThread() const {
    if (fEnabled.load(std::memory_order_acquire) <= 0) return false;
    // The local copy keeps this list alive while it is searched, even if another thread publishes
    // a new one.
    const std::shared_ptr<const std::vector<Cardinal>> threads = std::atomic_load(&fEnableThreads);
    if (threads->empty()) return true;
    return std::find(threads->begin(), threads->end(), CurrentThreadID()) != threads->end();
}

void TQxProfilerACe::Record(bool AEnter, const String& AArea, const String& AClass, const String& AMethod,
                            const IPtr<IQxMethodData>& AMD, Int64 APerfCntr) {
    // Marks are filtered one by one: a method entered before Stop and left after it has an enter
    // in the store but no exit.
    if (!IsProfilingThread()) return;
    // Read before the store is fetched and the method looked up, so on exit that work is not
    // counted in the method being left.
    const Int64 counter = APerfCntr == -1 ? GetPerformanceCounter() : APerfCntr;
    const Cardinal thread = CurrentThreadID();
    IPtr<IQxProfilerDataStore> store = GetDataStore();
    if (!store) return;
    // The thread is part of the identity, so the same method on two threads is looked up as two.
    const Cardinal id = store->GetMethodID(AArea, AClass, AMethod, thread);
    if (AEnter) store->EnterProc(id, thread, counter, AMD);
    else store->ExitProc(id, thread, counter, AMD);
}

void TQxProfilerACe::EnterProc(const String& AArea, const String& AClass, const String& AMethod,
                               const IPtr<IQxMethodData>& AMD, Int64 APerfCntr) {
    Record(true, AArea, AClass, AMethod, AMD, APerfCntr);
}

void TQxProfilerACe::ExitProc(const String& AArea, const String& AClass, const String& AMethod,
                              const IPtr<IQxMethodData>& AMD, Int64 APerfCntr) {
    Record(false, AArea, AClass, AMethod, AMD, APerfCntr);
}

void TQxProfilerACe::Start() {
    TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
    QX_ASSERT(fDataStore);
    // A store that cannot be opened fails the start before anything changes.
    IPtr<IQxProfilerDataStoreInternals> internals = Supports<IQxProfilerDataStoreInternals>(fDataStore);
    QX_ASSERT(internals);
    // Runs for nested starts too, so Open must accept a store that is already open. Raising the
    // count only afterwards keeps marks out until the store is ready.
    internals->Open();
    fEnabled.fetch_add(1, std::memory_order_acq_rel);
}

void TQxProfilerACe::Stop() {
    TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
    QX_ASSERT_MSG(fEnabled.load() > 0, u"Profiler: chyba v zanoření Start() a Stop()");
    // fetch_sub returns the old value, so 1 means the outermost Stop. After two starts, the first
    // Stop sees 2 and keeps the thread list; the second sees 1 and clears it. Threads must be
    // added again before the next run.
    if (fEnabled.fetch_sub(1, std::memory_order_acq_rel) == 1)
        std::atomic_store(&fEnableThreads, std::make_shared<const std::vector<Cardinal>>());
}

void TQxProfilerACe::AddEnabledThread(Cardinal AThreadID) {
    TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
    QX_ASSERT_MSG(fEnabled.load() == 0, u"Profiler: Povolená vlákna lze přidávat jenom při zastaveném profilování");
    auto threads = std::atomic_load(&fEnableThreads);
    if (std::find(threads->begin(), threads->end(), AThreadID) != threads->end()) return;
    // A published list is never changed, because IsProfilingThread reads it without the lock. The
    // change is made on a copy, which then replaces the old list.
    auto next = std::make_shared<std::vector<Cardinal>>(*threads);
    next->push_back(AThreadID);
    std::atomic_store(&fEnableThreads, std::shared_ptr<const std::vector<Cardinal>>(std::move(next)));
}

void TQxProfilerACe::RegisterArea(const IPtr<IQxProfilerArea>& AInstance) {
    TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
    QX_ASSERT_MSG(AInstance, u"Area helper instance was not specified.");
    const String code = AInstance->GetArea();
    // One area per code, since FindArea stops at the first match.
    for (const auto& a : fAreaHelpers) QX_ASSERT(a->GetArea() != code);
    fAreaHelpers.push_back(AInstance);
}

// Calls RegisterArea with the lock already held, so the service's lock must be reentrant.
IPtr<IQxProfilerArea> TQxProfilerACe::FindArea(const String& AArea) {
    TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
    IPtr<IQxProfilerArea> area;
    for (const auto& a : fAreaHelpers)
        if (a->GetArea() == AArea) {
            area = a;
            break;
        }
    if (!area) {
        // An unknown code gets a placeholder that stays registered, so later lookups return the
        // same object. A real area for that code can then no longer be registered, so
        // RegisterProfilerAreas belongs before any lookup.
        area = IPtr<IQxProfilerArea>(new TQxNullProfilerArea(AArea));
        RegisterArea(area);
    }
    // Runs on each lookup, not just the first, so an area's Initialize must bear repeated calls.
    area->Initialize();
    return area;
}

void TQxProfilerACe::ExportStatistics(const IPtr<IInterface>& ADestination, TQxOutputGroupBy AGroupBy) {
    QX_ASSERT_MSG(ADestination, u"ADestination instance is required.");
    // GetDataStore releases the lock on return, so a long export does not hold it here.
    IPtr<IQxExportStatistics> store = Supports<IQxExportStatistics>(GetDataStore());
    QX_ASSERT(store);
    store->ExportStatistics(ADestination, AGroupBy);
}

void TQxProfilerACe::InitOutput(const IPtr<IQxProfilerOutput>& AOutput) {
    // Must precede the use of tick values, as it supplies their unit; the context is connected
    // only if the output supports it.
    AOutput->Init(fFrequency);
    if (IPtr<IQxAppContext2> c = Supports<IQxAppContext2>(AOutput)) c->ConnectToAppContext(GetAppContext());
}

void TQxProfilerACe::SetShowFormHook(TShowFormHook AHook) {
    std::lock_guard<std::mutex> g(gHookLock);
    ShowFormHook() = std::move(AHook);
}

void TQxProfilerACe::ShowControlForm() {
    TShowFormHook hook;
    {
        std::lock_guard<std::mutex> g(gHookLock);
        // Copied so that the hook runs without gHookLock and may itself call SetShowFormHook.
        hook = ShowFormHook();
    }
    // a service without its context (not yet started, or disposed) has nothing to show
    if (!hook.Create || !GetAppContext()) return;
    TForm* form;
    {
        TQxACeLockGuard guard(static_cast<IQxProfilerACe&>(*this));
        // Created once and reused until DoDispose. The lock stops two threads from each making a
        // form.
        if (!fControlForm) fControlForm.reset(hook.Create(*this));
        form = fControlForm.get();
    }
    // Shown outside the lock, so that a form that stays open does not block the service.
    if (form && hook.Show) hook.Show(form);
}
