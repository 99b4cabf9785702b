/*
 * Rebuilds the nesting of calls from a flat sequence of enter and exit events and measures each
 * call in counter ticks. An enter pushes a record on the stack of its thread; an exit pops the
 * innermost record and hands the elapsed ticks, with the caller still on the stack, to
 * CallFinished. ReplayEnd closes the calls left open, so it has to follow the last event. Events
 * must arrive in recorded order, since the position on the stack alone decides which call an exit
 * belongs to.
 */
#include "profiler/uProfilerOutput.h"

// --- stacks ---

void TQxThreadStack::Push(const IPtr<IQxProfilerMathodCallData>& ACallData, Int64 APerfCntr,
                          const IPtr<IQxMethodData>& AMD) {
    fStack.emplace_back(new TQxStackRecord(ACallData, APerfCntr, AMD));
}

// The caller is only looked at, not removed: after the pop it is the new top. AParent is null for
// an outermost call, and both results are null on an empty stack.
IPtr<IQxStackRecord> TQxThreadStack::Pop(IPtr<IQxStackRecord>& AParent) {
    AParent = nullptr;
    if (fStack.empty()) return nullptr;
    IPtr<IQxStackRecord> top = std::move(fStack.back());
    fStack.pop_back();
    if (!fStack.empty()) AParent = fStack.back();
    return top;
}

TQxThreadStack* TQxStack::ThreadStack(Cardinal AThreadID) {
    const auto found = fHash.find(AThreadID);
    return found == fHash.end() ? nullptr : fThreads[found->second].get();
}

void TQxStack::Push(Cardinal AThreadID, const IPtr<IQxProfilerMathodCallData>& ACallData, Int64 APerfCntr,
                    const IPtr<IQxMethodData>& AMD) {
    TQxThreadStack* stack = ThreadStack(AThreadID);
    // A thread gets its stack on its first enter. The stack stays when it runs empty, so the
    // indexes held in fHash remain valid until Clear.
    if (!stack) {
        fThreads.emplace_back(new TQxThreadStack);
        fHash.emplace(AThreadID, fThreads.size() - 1);
        stack = fThreads.back().get();
    }
    stack->Push(ACallData, APerfCntr, AMD);
}

IPtr<IQxStackRecord> TQxStack::Pop(Cardinal AThreadID, IPtr<IQxStackRecord>& AParent) {
    AParent = nullptr;
    TQxThreadStack* stack = ThreadStack(AThreadID);
    return stack ? stack->Pop(AParent) : nullptr;
}

// Takes the innermost call of the first thread, in order of appearance, that still has one.
// Repeated calls drain one thread from the inside out, then the next.
IPtr<IQxStackRecord> TQxStack::PopAny(IPtr<IQxStackRecord>& AParent) {
    AParent = nullptr;
    for (const IPtr<TQxThreadStack>& stack : fThreads)
        if (!stack->Empty()) return stack->Pop(AParent);
    return nullptr;
}

// Both containers go together, because fHash holds positions in fThreads.
void TQxStack::Clear() {
    fHash.clear();
    fThreads.clear();
}

// --- outputs ---

void TQxCustomProfilerOutput::Init(Int64 APerformanceFrequency) {
    QX_ASSERT(APerformanceFrequency > 0);
    fPerformanceFrequency = APerformanceFrequency;
}

TQxProfilerOutputStack::TQxProfilerOutputStack() : fStack(new TQxStack) {}

TQxProfilerOutputStack::~TQxProfilerOutputStack() = default;

void TQxProfilerOutputStack::ReplayEnter(const IPtr<IQxProfilerMathodCallData>& AMathodCallData, Int64 APerfCntr,
                                         const IPtr<IQxMethodData>& AMD) {
    QX_ASSERT(AMathodCallData);
    // The method is announced before its record is pushed, so a descendant can find its caller
    // registered by the time CallFinished runs.
    MethodEntered(AMathodCallData);
    fStack->Push(AMathodCallData->GetThreadID(), AMathodCallData, APerfCntr, AMD);
    // 0 means that no enter has been seen; the first one fixes the start of the replay.
    if (fStartPerfCntr == 0) fStartPerfCntr = APerfCntr;
    if (APerfCntr > fStopPerfCntr) fStopPerfCntr = APerfCntr;
}

void TQxProfilerOutputStack::ReplayExit(const IPtr<IQxProfilerMathodCallData>& AMathodCallData, Int64 APerfCntr,
                                        const IPtr<IQxMethodData>& AMD) {
    QX_ASSERT(AMathodCallData);
    IPtr<IQxStackRecord> parent;
    IPtr<IQxStackRecord> record = fStack->Pop(AMathodCallData->GetThreadID(), parent);
    if (!record) {
        // the call began before recording did: it counts from the first enter of the replay, or, when no enter
        // came yet, from its own exit (counter 0 would make it as long as the machine has been running)
        RegisterMethod(AMathodCallData, ogbAreaClassMethod);
        record = IPtr<IQxStackRecord>(
            new TQxStackRecord(AMathodCallData, fStartPerfCntr != 0 ? fStartPerfCntr : APerfCntr, nullptr));
    }
    // Enters at 100 for A and 150 for B, then exits at 180 and 200, report B with 30 ticks and
    // parent A, then A with 100 ticks and no parent.
    CallFinished(record->GetMethodCallData(), parent, APerfCntr - record->GetPerfCntr(), record->GetMethodData(), AMD);
    // calls still open at the end are measured up to the last event of the replay, never to before their enter
    if (APerfCntr > fStopPerfCntr) fStopPerfCntr = APerfCntr;
}

void TQxProfilerOutputStack::ReplayEnd() {
    TQxCustomProfilerOutput::ReplayEnd();
    for (;;) {
        IPtr<IQxStackRecord> parent;
        IPtr<IQxStackRecord> record = fStack->PopAny(parent);
        if (!record) break;
        // With a last event at 500, a call entered at 420 and never left counts 80 ticks. No exit
        // event exists here, so no method data is passed.
        CallFinished(record->GetMethodCallData(), parent, fStopPerfCntr - record->GetPerfCntr(), nullptr, nullptr);
    }
}

void TQxProfilerOutputStack::Dispose() {
    TQxCustomProfilerOutput::Dispose();
    if (fStack) fStack->Clear();
}
