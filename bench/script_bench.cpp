// The interpreter's hot path: a loop of ten million iterations with arithmetic and a call of a script
// function, beside the same loop in Python 3 on this machine (run once, its time reported as a counter).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/fastscript/uFsILParser.h"
#include "platform/fastscript/uFsSysRTTI.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsScript.h"
#include "scripting/uScriptingContext.h"

namespace {

constexpr const char16_t* cLoop =
    u"var i, s: Integer;\r\n"
    u"function Add(a, b: Integer): Integer;\r\n"
    u"begin\r\n"
    u"  Result := a + b;\r\n"
    u"end;\r\n"
    u"begin\r\n"
    u"  s := 0;\r\n"
    u"  for i := 1 to 10000000 do\r\n"
    u"    s := Add(s, i mod 7);\r\n"
    u"end.\r\n";

constexpr const char* cPythonLoop =
    "python3 -c \"import time\n"
    "def add(a, b):\n"
    "    return a + b\n"
    "t = time.perf_counter()\n"
    "s = 0\n"
    "for i in range(1, 10000001):\n"
    "    s = add(s, i % 7)\n"
    "print(time.perf_counter() - t)\"";

// Seconds the Python loop takes; 0 when Python is not there.
double PythonSeconds() {
    FILE* p = popen(cPythonLoop, "r");
    if (!p) return 0;
    double seconds = 0;
    if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
    pclose(p);
    return seconds;
}

} // namespace

static void BM_ScriptLoopWithCall(benchmark::State& state) {
    InitializeScriptingContext();
    InitializeARCVariants();
    InitializeFsScript();
    InitializeFsCompiler();
    {
        TfsScript script;
        RegisterSysRTTI(&script);
        script.SetText(cLoop);
        if (!script.Compile()) {
            state.SkipWithError(ToUtf8(script.ErrorMsg() + u" at " + script.ErrorPos()).c_str());
        } else {
            for (auto _ : state) script.Execute();
            if (script.GetVariable(u"s").AsInteger() != 29999997)
                state.SkipWithError("the loop computed a wrong sum");
        }
    }
    const double python = PythonSeconds();
    state.counters["python_s"] = python;
    FinalizeFsCompiler();
    FinalizeFsScript();
    FinalizeARCVariants();
    FinalizeScriptingContext();
}
BENCHMARK(BM_ScriptLoopWithCall)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
