// The per-thread scripting context: the frames of running scripts and procedures (which bound recursion)
// and the call-stack entries whose texts are made only when somebody asks for them.
#pragma once

#include <functional>

#include "platform/rtl/SysUtils.h"

QX_EXCEPTION(EScriptingStackOverflow, Exception)
QX_EXCEPTION(EScriptingStepLimit, Exception)

// What makes the text of call-stack entries on request without a function object per call: a running
// tree names its entry by its own index.
class IScriptingCallstackSource {
public:
    virtual String CallstackEntryText(Integer AIndex) = 0;

protected:
    ~IScriptingCallstackSource() = default;
};

class TScriptingContext : public TObject {
    QX_CLASS(TScriptingContext, TObject)
public:
    struct TFrame {
        String Source; // the script's identity
        String Pos;    // source position text
        String Func;   // the running procedure or entry point
        // Instead of the three texts: texts that outlive the frame (a procedure's own), not copied.
        const String* PSource = nullptr;
        const String* PPos = nullptr;
        const String* PFunc = nullptr;
        static TFrame New(const String& ASource, const String& APos, const String& AFunc) {
            return TFrame{ASource, APos, AFunc};
        }
    };

    struct TCallstack {
        std::function<String()> CallstackInfo;
        Integer FrameIndex = -1; // the frame top when the entry was pushed
        IScriptingCallstackSource* Source = nullptr; // instead of CallstackInfo
        Integer SourceIndex = 0;
        static TCallstack New(std::function<String()> ACallstackInfo, Integer AFrameIndex) {
            return TCallstack{std::move(ACallstackInfo), AFrameIndex};
        }
        static TCallstack Empty() { return TCallstack{}; }
    };

    // AScriptingStackCount is the highest frame index: that many frames and one more may be pushed at once.
    explicit TScriptingContext(Integer AScriptingStackCount);

    // Raises EScriptingStackOverflow, leaving the frames as they are, when the limit is reached. A frame is
    // a step of the step budget.
    void PushFrame(const String& ASource, const String& APos, const String& AFunc);
    // The same with texts that stay alive and unchanged until the frame is popped.
    void PushFrameOf(const String* ASource, const String* APos, const String* AFunc);
    void PopFrame();
    void PushCallstack(std::function<String()> AInfo);
    // An entry whose text is ASource's entry AIndex; ASource stays alive until the entry is popped.
    // both inlined: every call of the designators passes here
    [[gnu::always_inline]] void PushCallstack(IScriptingCallstackSource* ASource, Integer AIndex) {
        ++fCallstackTop;
        if (static_cast<size_t>(fCallstackTop) >= fCallstack.size()) GrowCallstack();
        TCallstack& entry = fCallstack[static_cast<size_t>(fCallstackTop)];
        entry.Source = ASource;
        entry.SourceIndex = AIndex;
        entry.FrameIndex = fFrameStackTop;
    }
    [[gnu::always_inline]] void PopCallstack() {
        if (fCallstackTop < 0) return;
        TCallstack& entry = fCallstack[static_cast<size_t>(fCallstackTop)];
        if (entry.CallstackInfo) entry.CallstackInfo = nullptr; // releases the function
        entry.Source = nullptr;
        --fCallstackTop;
    }
    // Every entry, newest first, each line beginning with CR LF.
    String Callstack() const;
    // "Func (Source): " of frame AIndex; '' for a negative index.
    String FrameText(Integer AIndex) const;

    // A budget of steps (loop iterations and calls) for the thread's scripts; negative: none. Once it is
    // spent every further step raises EScriptingStepLimit, so that a script that catches the error still ends.
    void SetStepBudget(Int64 Value) { fStepBudget = Value; }
    Int64 StepBudget() const { return fStepBudget; }
    void Step() {
        if (fStepBudget >= 0 && fStepBudget-- == 0) StepLimitReached();
    }

    // Whether the running script's error has been reported to the host already (reported once).
    bool ErrorReported() const { return fErrorReported; }
    void SetErrorReported(bool Value) { fErrorReported = Value; }

    const String& LastNewType() const { return fLastNewType; }
    void SetLastNewType(const String& Value) { fLastNewType = Value; }

    Integer ScriptingStackCount() const { return fScriptingStackCount; }
    void SetScriptingStackCount(Integer Value) { fScriptingStackCount = Value; }
    Integer FrameStackTop() const { return fFrameStackTop; }
    Integer CallstackTop() const { return fCallstackTop; }

private:
    [[noreturn]] void StepLimitReached();
    void GrowCallstack();

    Integer fScriptingStackCount;
    Int64 fStepBudget = -1;
    Integer fCallstackTop = -1;
    std::vector<TCallstack> fCallstack;
    std::vector<TFrame> fFrameStack;
    Integer fFrameStackTop = -1;
    String fLastNewType;
    bool fErrorReported = false;
};

// The calling thread's context, made on first use with the depth limit of the client settings.
extern constinit thread_local TScriptingContext* tQxScriptingContext;
TScriptingContext* MakeScriptingContext();
inline TScriptingContext* CurrentScriptingContext() {
    if (TScriptingContext* c = tQxScriptingContext) return c;
    return MakeScriptingContext();
}

// Registers the thread-end release of the contexts; Finalize removes it and frees the calling thread's.
void InitializeScriptingContext();
void FinalizeScriptingContext();
