// The hot path of the profiler: an enter and an exit of an enabled area, recorded into the data store.
#include <benchmark/benchmark.h>

#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerDataStore.h"
#include "system/uAppContext.h"

// Registers a profiler service in a new application context, gives it an initialized data store
// and starts it, then times pairs of EnterProc and ExitProc with the same class and method. The
// store must be attached before Start, and Stop comes before the store and the context are
// disposed.
static void BM_EnterExitPair(benchmark::State& state) {
    IPtr<IQxApplicationContext> context(new TQxApplicationContext);
    Supports<IQxApplicationContextInternals>(context)->RegisterExtension(
        IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TQxProfilerACe)));
    IPtr<IQxProfilerACe> service = AppContextGet<IQxProfilerACe>(context);
    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    Supports<IQxProfilerACeController>(service)->SetDataStore(IPtr<IQxProfilerDataStore>(store.get()));
    Supports<IQxProfilingHandler>(service)->Start();
    IPtr<IQxProfiler> profiler = service->GetBOProfiler();
    const String cls = u"TQxBusinessObject", method = u"Load";
    int64_t n = 0;
    for (auto _ : state) {
        profiler->EnterProc(cls, method, nullptr);
        profiler->ExitProc(cls, method, nullptr);
        // The count runs across the whole loop, so the store is emptied after each millionth pair,
        // with the clock stopped.
        if (++n % 1000000 == 0) { // keep the temporary file small
            state.PauseTiming();
            store->Clear();
            state.ResumeTiming();
        }
    }
    // One item is a whole pair, not a single call.
    state.SetItemsProcessed(state.iterations());
    Supports<IQxProfilingHandler>(service)->Stop();
    profiler = nullptr;
    store->Dispose();
    Supports<IQxDisposable>(context)->Dispose();
}
BENCHMARK(BM_EnterExitPair);

BENCHMARK_MAIN();
