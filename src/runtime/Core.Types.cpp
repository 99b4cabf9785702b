/*
 * Wraps a procedure in a closure that measures elapsed ticks against a shared state, with the
 * system tick counter as the default clock.
 */
#include "runtime/Core.Types.h"

#include "platform/rtl/SysInfo.h"

namespace Core::Types {

TProcRef<> Func::Debounce(TProcRef<> AProc, Cardinal AInterval) {
    return Debounce(std::move(AProc), AInterval, [] { return ::GetTickCount(); });
}

TProcRef<> Func::Debounce(TProcRef<> AProc, Cardinal AInterval, std::function<Cardinal()> ATickCount) {
    QX_ASSERT(AProc);
    QX_ASSERT(ATickCount);
    struct TState {
        TProcRef<> Proc;
        Cardinal Interval;
        std::function<Cardinal()> Tick;
        Cardinal LastRun;
    };
    // Copies of the returned function share this state, so a run through one holds back the
    // others.
    auto state = std::make_shared<TState>(TState{std::move(AProc), AInterval, std::move(ATickCount), 0});
    // With interval 100 and creation at tick 1000, a call at 1099 is dropped and one at 1100 runs.
    state->LastRun = state->Tick();
    return [state] {
        const Cardinal now = state->Tick();
        // a counter that wrapped round (now below the last run) lets the call through
        if (now >= state->LastRun && now - state->LastRun < state->Interval) return;
        state->Proc();
        // Skipped when Proc throws, so LastRun then keeps its old value.
        state->LastRun = state->Tick();
    };
}

} // namespace Core::Types
