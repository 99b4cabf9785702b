// Pascal script source of any shape compiled and, when it compiles, run with the standard unit: it runs,
// raises a script error or stops at the recursion limit (65 frames: a limit of 64 allows one more) or the
// step budget, never crashes or
// hangs. Byte 0 bit 0: late binding; bit 1: the text runs twice in one child script (a second run over
// the state the first left); each input gets a new child of one shared main script, as hosts do.
#include <cstdint>
#include <memory>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/fastscript/uFsILParser.h"
#include "platform/fastscript/uFsSysRTTI.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsScript.h"
#include "scripting/uScriptingContext.h"

namespace {

constexpr Integer cFrames = 64;
constexpr Int64 cSteps = 20000;

TfsScript* Root() {
    static TfsScript* root = [] {
        InitializeScriptingContext();
        InitializeARCVariants();
        InitializeFsCompiler();
        auto* s = new TfsScript();
        RegisterSysRTTI(s);
        return s;
    }();
    return root;
}

void Run(TfsScript* AScript) {
    TScriptingContext* ctx = CurrentScriptingContext();
    ctx->SetScriptingStackCount(cFrames);
    ctx->SetStepBudget(cSteps);
    try {
        AScript->Execute();
    } catch (const Exception&) {
        // a script error, the recursion limit or the spent budget
    }
    ctx->SetStepBudget(-1);
    if (ctx->FrameStackTop() != -1 || ctx->CallstackTop() != -1)
        FuzzFault("a run left frames or call-stack entries behind");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4 * 1024) return 0;
    const uint8_t flags = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    auto script = std::make_unique<TfsScript>();
    script->SetParent(Root());
    script->SetUseClassLateBinding((flags & 1) != 0);
    script->SetText(FromUtf8(bytes));
    if (!script->Compile()) return 0;
    Run(script.get());
    if (flags & 2) Run(script.get());
    return 0;
}
