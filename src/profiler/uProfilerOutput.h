// The output side of a replay: the abstract output and the stack output, which rebuilds the call nesting of
// every thread and reports each finished call to its hooks.
#pragma once

#include <map>
#include <vector>

#include "profiler/iProfilerOutput.h"
#include "system/uInterfacedObjects.h"

// One open call: what was entered, when, and the data given at its enter. It is not changed after
// construction, so the same record can serve as the parent of several calls.
class TQxStackRecord : public TInterfacedObject, public IQxStackRecord {
    QX_CLASS(TQxStackRecord, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxStackRecord)
public:
    TQxStackRecord(const IPtr<IQxProfilerMathodCallData>& ACallData, Int64 APerfCntr, const IPtr<IQxMethodData>& AMD)
        : fHashedData(ACallData), fPerfCntr(APerfCntr), fMD(AMD) {}
    IPtr<IQxProfilerMathodCallData> GetMethodCallData() override { return fHashedData; }
    Int64 GetPerfCntr() override { return fPerfCntr; }
    IPtr<IQxMethodData> GetMethodData() override { return fMD; }

private:
    IPtr<IQxProfilerMathodCallData> fHashedData;
    // Counter value at the enter, in ticks and not in seconds; the exit subtracts it to get the
    // duration.
    Int64 fPerfCntr;
    IPtr<IQxMethodData> fMD;
};

// The open calls of a single thread. Threads are kept apart because their events interleave in a
// recording while nesting holds only within one thread.
class TQxThreadStack : public TInterfacedObject, public IQxThreadStack {
    QX_CLASS(TQxThreadStack, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxThreadStack)
public:
    void Push(const IPtr<IQxProfilerMathodCallData>& ACallData, Int64 APerfCntr, const IPtr<IQxMethodData>& AMD) override;
    IPtr<IQxStackRecord> Pop(IPtr<IQxStackRecord>& AParent) override;
    bool Empty() const { return fStack.empty(); }

private:
    // Outermost call first, innermost last; Push and Pop work at the end.
    std::vector<IPtr<IQxStackRecord>> fStack;
};

// Routes each event to the stack of its thread, creating that stack on the first push.
class TQxStack : public TInterfacedObject, public IQxStack {
    QX_CLASS(TQxStack, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxStack)
public:
    void Push(Cardinal AThreadID, const IPtr<IQxProfilerMathodCallData>& ACallData, Int64 APerfCntr,
              const IPtr<IQxMethodData>& AMD) override;
    IPtr<IQxStackRecord> Pop(Cardinal AThreadID, IPtr<IQxStackRecord>& AParent) override;
    IPtr<IQxStackRecord> PopAny(IPtr<IQxStackRecord>& AParent) override;
    void Clear() override;
    // The thread's stack, nil when the thread has not appeared.
    TQxThreadStack* ThreadStack(Cardinal AThreadID);

private:
    // Thread id to position in fThreads. Positions are used because they stay right when the
    // vector reallocates.
    std::map<Cardinal, size_t> fHash;
    // In order of first appearance, which is also the order in which PopAny empties them.
    std::vector<IPtr<TQxThreadStack>> fThreads;
};

// Carries what an output needs besides the events: the application context and the counter
// frequency that turns ticks into seconds. Init must supply the frequency before times can be
// shown.
class TQxCustomProfilerOutput : public TInterfacedObject,
                                public IQxAppContext2,
                                public IQxAppContext,
                                public IQxDisposable,
                                public IQxProfilerOutputExport {
    QX_CLASS(TQxCustomProfilerOutput, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxAppContext2, IQxAppContext, IQxDisposable, IQxProfilerOutputExport,
                  IQxProfilerOutput)
public:
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override { fAppContext = AAppContext; }
    IPtr<IQxApplicationContext> GetAppContext() override { return fAppContext; }
    void Init(Int64 APerformanceFrequency) override;
    Int64 GetPerformanceFrequency() override { return fPerformanceFrequency; }
    // Empty so that a derived output can call the inherited step without knowing whether it does
    // anything.
    void ReplayEnd() override {}
    void Dispose() override {}

protected:
    IPtr<IQxApplicationContext> fAppContext;
    // Ticks per second; 0 marks an output that has not been initialized.
    Int64 fPerformanceFrequency = 0;
};

// Turns events into finished calls and leaves their bookkeeping to the derived class through three
// hooks.
class TQxProfilerOutputStack : public TQxCustomProfilerOutput {
    QX_CLASS(TQxProfilerOutputStack, TQxCustomProfilerOutput)
public:
    TQxProfilerOutputStack();
    ~TQxProfilerOutputStack() override;

    void ReplayEnter(const IPtr<IQxProfilerMathodCallData>& AMathodCallData, Int64 APerfCntr,
                     const IPtr<IQxMethodData>& AMD) override;
    // The exit closes whatever call is innermost on its thread, whichever method it names.
    void ReplayExit(const IPtr<IQxProfilerMathodCallData>& AMathodCallData, Int64 APerfCntr,
                    const IPtr<IQxMethodData>& AMD) override;
    void ReplayEnd() override;
    void Dispose() override;

protected:
    // Called before the record is pushed, which makes it the place to create the entry for the
    // method.
    virtual void MethodEntered(const IPtr<IQxProfilerMathodCallData>& ACallData) = 0;
    // Called once the record is off the stack. AParent is the direct caller or null, and ATicks
    // includes the time spent in nested calls. Either method data may be null.
    virtual void CallFinished(const IPtr<IQxProfilerMathodCallData>& ACallData, const IPtr<IQxStackRecord>& AParent,
                              Int64 ATicks, const IPtr<IQxMethodData>& AEnterMD, const IPtr<IQxMethodData>& AExitMD) = 0;
    // Used for an exit without an enter, where MethodEntered has not run for the call. It must
    // accept a method that is already registered.
    virtual void RegisterMethod(const IPtr<IQxProfilerMathodCallData>& ACallData, TQxOutputGroupBy AGroupBy) = 0;

    IPtr<TQxStack> fStack;
    // Counter of the first enter, 0 before it; it stands in as the start of a call whose enter was
    // not recorded.
    Int64 fStartPerfCntr = 0;
    // Highest counter seen so far; ReplayEnd measures the open calls up to it.
    Int64 fStopPerfCntr = 0;
};
