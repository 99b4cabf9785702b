/*
 * Keeps one scripting context per thread, with a stack of frames (where the script is) and a stack
 * of callstack entries (what it is doing there). Each entry pushed here records the frame on top
 * at that moment, and Callstack later joins the two into a text. MakeScriptingContext creates the
 * context on a thread's first call and publishes it in a thread-local pointer; the thread-end
 * procedure or the thread's holder frees it.
 */
#include "scripting/uScriptingContext.h"

#include "frame/iTalmyrClientACe.h"
#include "system/Thread.Vars.h"
#include "system/iAppContext.h"

// Not the owner: tContext holds the same context and deletes it. Null until MakeScriptingContext
// has run on this thread.
constinit thread_local TScriptingContext* tQxScriptingContext = nullptr;

namespace {

constexpr size_t cInitialLength = 100;
constexpr size_t cGrowBy = 9;
// the client settings' own default, for a process without them
constexpr Integer cDefaultStackCount = 1000;

// Owns the thread's context, so that a thread that never runs the thread-end registry frees it too.
struct TContextHolder {
    TScriptingContext* Context = nullptr;
    ~TContextHolder() {
        tQxScriptingContext = nullptr;
        delete Context;
    }
};
thread_local TContextHolder tContext;

void FreeThreadContext() {
    TScriptingContext* context = tContext.Context;
    // Both pointers are cleared before the delete, so the holder's destructor later deletes null
    // and a new MakeScriptingContext call starts afresh.
    tContext.Context = nullptr;
    tQxScriptingContext = nullptr;
    delete context;
}

Integer ConfiguredStackCount() {
    if (IPtr<IQxTalmyrClientACe> client = AppContextSupports<IQxTalmyrClientACe>(GetTopAppContext()))
        return client->ScriptingStackCount();
    return cDefaultStackCount;
}

} // namespace

TScriptingContext::TScriptingContext(Integer AScriptingStackCount)
    : fScriptingStackCount(AScriptingStackCount), fCallstack(cInitialLength), fFrameStack(cInitialLength) {}

void TScriptingContext::PushFrame(const String& ASource, const String& APos, const String& AFunc) {
    // frames 0 to the limit are accepted: a limit of N allows N + 1 frames
    if (fFrameStackTop + 1 > fScriptingStackCount)
        throw EScriptingStackOverflow(Format(u"Scripting callstack overflow(max %d)", {fScriptingStackCount}));
    // The limit check and Step come before the top moves, so an exception from either leaves the
    // stack unchanged.
    Step();
    ++fFrameStackTop;
    // The top rises by one per push, so one growth is enough: index 100 does not fit 100 slots,
    // which become 109.
    if (static_cast<size_t>(fFrameStackTop) >= fFrameStack.size()) fFrameStack.resize(fFrameStack.size() + cGrowBy);
    // written into the slot: its strings keep their buffers from earlier frames
    TFrame& frame = fFrameStack[static_cast<size_t>(fFrameStackTop)];
    frame.Source = ASource;
    frame.Pos = APos;
    frame.Func = AFunc;
    // Null pointers make FrameText read the copies just stored instead of a borrowed string.
    frame.PSource = frame.PPos = frame.PFunc = nullptr;
}

// Stores addresses instead of copying, so the three strings must outlive the frame, until PopFrame
// drops the pointers.
void TScriptingContext::PushFrameOf(const String* ASource, const String* APos, const String* AFunc) {
    if (fFrameStackTop + 1 > fScriptingStackCount)
        throw EScriptingStackOverflow(Format(u"Scripting callstack overflow(max %d)", {fScriptingStackCount}));
    Step();
    ++fFrameStackTop;
    if (static_cast<size_t>(fFrameStackTop) >= fFrameStack.size()) fFrameStack.resize(fFrameStack.size() + cGrowBy);
    TFrame& frame = fFrameStack[static_cast<size_t>(fFrameStackTop)];
    frame.PSource = ASource;
    frame.PPos = APos;
    frame.PFunc = AFunc;
}

void TScriptingContext::StepLimitReached() {
    fStepBudget = 0; // spent for good
    throw EScriptingStepLimit(u"Scripting step limit reached");
}

void TScriptingContext::PopFrame() {
    // A pop on an empty stack does nothing.
    if (fFrameStackTop < 0) return;
    // a popped frame names nothing that may be freed meanwhile
    TFrame& frame = fFrameStack[static_cast<size_t>(fFrameStackTop)];
    frame.PSource = frame.PPos = frame.PFunc = nullptr;
    --fFrameStackTop;
}

void TScriptingContext::PushCallstack(std::function<String()> AInfo) {
    ++fCallstackTop;
    if (static_cast<size_t>(fCallstackTop) >= fCallstack.size()) fCallstack.resize(fCallstack.size() + cGrowBy);
    // With no frame pushed the recorded index is negative, and FrameText answers an empty string
    // for it.
    fCallstack[static_cast<size_t>(fCallstackTop)] = TCallstack::New(std::move(AInfo), fFrameStackTop);
}

void TScriptingContext::GrowCallstack() { fCallstack.resize(fCallstack.size() + cGrowBy); }

String TScriptingContext::FrameText(Integer AIndex) const {
    if (AIndex < 0 || static_cast<size_t>(AIndex) >= fFrameStack.size()) return String();
    const TFrame& frame = fFrameStack[static_cast<size_t>(AIndex)];
    return Format(u"%s (%s): ", {frame.PFunc ? *frame.PFunc : frame.Func, frame.PSource ? *frame.PSource : frame.Source});
}

String TScriptingContext::Callstack() const {
    // newest first: appended from the top down (inserted at the front, each line moved the whole text)
    String result;
    for (Integer i = fCallstackTop; i >= 0; --i) {
        const TCallstack& entry = fCallstack[static_cast<size_t>(i)];
        String line;
        // A failing entry becomes an "Exception: ..." line of its own, so the remaining entries
        // are still listed.
        try {
            line = u"\r\n" + FrameText(entry.FrameIndex) + u" " + (entry.Source           ? entry.Source->CallstackEntryText(entry.SourceIndex)
                                                       : entry.CallstackInfo ? entry.CallstackInfo()
                                                                             : String());
        } catch (const Exception& e) {
            line = u"\r\n" + Format(u"Exception: %s", {e.Message()});
        }
        result += line;
    }
    return result;
}

TScriptingContext* MakeScriptingContext() {
    // The configured limit is read just when the context is created; later calls on the thread
    // return the same context.
    if (!tContext.Context) tContext.Context = new TScriptingContext(ConfiguredStackCount());
    tQxScriptingContext = tContext.Context;
    return tContext.Context;
}

void InitializeScriptingContext() { RegisterThreadFinalizeProc(&FreeThreadContext); }

// Frees no context itself: those still alive go with their thread's holder.
void FinalizeScriptingContext() { UnregisterThreadFinalizeProc(&FreeThreadContext); }
