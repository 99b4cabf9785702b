// The interpreter's hot paths beside the same programs in Python 3 on this machine (each Python program run
// once, its processor time reported as the counter python_s, and the ratio of the script's processor time to
// it as ratio):
// - a loop of ten million iterations with arithmetic and a call of a script function;
// - a string built of 100,000 pieces;
// - a method of a registered host class (TStringList.Add) and a property read (Count), a million times each.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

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
    "import time\n"
    "def add(a, b):\n"
    "    return a + b\n"
    "t = time.process_time()\n"
    "s = 0\n"
    "for i in range(1, 10000001):\n"
    "    s = add(s, i % 7)\n"
    "print(time.process_time() - t)\n";

constexpr const char16_t* cConcat =
    u"var i: Integer; s: String;\r\n"
    u"begin\r\n"
    u"  s := '';\r\n"
    u"  for i := 1 to 100000 do\r\n"
    u"    s := s + IntToStr(i mod 10) + ',';\r\n"
    u"end.\r\n";

constexpr const char* cPythonConcat =
    "import time\n"
    "t = time.process_time()\n"
    "s = ''\n"
    "for i in range(1, 100001):\n"
    "    s = s + str(i % 10) + ','\n"
    "print(time.process_time() - t)\n";

constexpr const char16_t* cHostCalls =
    u"var i, n: Integer; l: TStringList;\r\n"
    u"begin\r\n"
    u"  l := TStringList.Create;\r\n"
    u"  n := 0;\r\n"
    u"  for i := 1 to 1000000 do\r\n"
    u"  begin\r\n"
    u"    l.Add('x');\r\n"
    u"    n := l.Count;\r\n"
    u"  end;\r\n"
    u"  l.Free;\r\n"
    u"end.\r\n";

constexpr const char* cPythonHostCalls =
    "import time\n"
    "t = time.process_time()\n"
    "l = []\n"
    "n = 0\n"
    "for i in range(1, 1000001):\n"
    "    l.append('x')\n"
    "    n = len(l)\n"
    "print(time.process_time() - t)\n";

// Processor seconds of this thread: the machine may be shared, so both sides count their own processor time.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor seconds the Python program takes; 0 when Python is not there.
double PythonSeconds(const char* AProgram) {
    const char* folder = std::getenv("TMPDIR");
    const std::string file = std::string(folder && *folder ? folder : "/tmp") + "/script_bench_" +
                             std::to_string(getpid()) + ".py";
    if (FILE* f = std::fopen(file.c_str(), "w")) {
        std::fputs(AProgram, f);
        std::fclose(f);
    } else {
        return 0;
    }
    double seconds = 0;
    if (FILE* p = popen(("python3 " + file).c_str(), "r")) {
        if (std::fscanf(p, "%lf", &seconds) != 1) seconds = 0;
        pclose(p);
    }
    std::remove(file.c_str());
    return seconds;
}

// Runs ASource once, timed, checks the variable AName against AExpected, and runs APython beside it.
void RunBeside(benchmark::State& state, const char16_t* ASource, const char* APython, const char16_t* AName,
               const String& AExpected) {
    InitializeScriptingContext();
    InitializeARCVariants();
    InitializeFsScript();
    InitializeFsCompiler();
    double script = 0;
    {
        TfsScript s;
        RegisterSysRTTI(&s);
        s.SetText(ASource);
        if (!s.Compile()) {
            state.SkipWithError(ToUtf8(s.ErrorMsg() + u" at " + s.ErrorPos()).c_str());
        } else {
            for (auto _ : state) {
                const double start = CpuSeconds();
                s.Execute();
                script += CpuSeconds() - start;
            }
            if (VarToStr(s.GetVariable(AName)) != AExpected) state.SkipWithError("the script computed a wrong result");
        }
    }
    const double python = PythonSeconds(APython);
    state.counters["python_s"] = python;
    state.counters["script_s"] = script;
    state.counters["ratio"] = python > 0 ? script / python : 0;
    FinalizeFsCompiler();
    FinalizeFsScript();
    FinalizeARCVariants();
    FinalizeScriptingContext();
}

} // namespace

// SCRIPT_BENCH_LOOP=n runs the loop n times instead (both sides), e.g. to count instructions under callgrind.
static void BM_ScriptLoopWithCall(benchmark::State& state) {
    const char* env = std::getenv("SCRIPT_BENCH_LOOP");
    const long n = env && *env ? std::atol(env) : 0;
    if (n <= 0 || n == 10000000) {
        RunBeside(state, cLoop, cPythonLoop, u"s", u"29999997");
        return;
    }
    std::string script = ToUtf8(String(cLoop)), python = cPythonLoop;
    script.replace(script.find("10000000"), 8, std::to_string(n));
    python.replace(python.find("10000001"), 8, std::to_string(n + 1));
    long expected = 0;
    for (long i = 1; i <= n; ++i) expected += i % 7;
    const String text = FromUtf8(script);
    RunBeside(state, text.c_str(), python.c_str(), u"s", IntToStr(static_cast<Int64>(expected)));
}
BENCHMARK(BM_ScriptLoopWithCall)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

static void BM_ScriptStringOfPieces(benchmark::State& state) {
    String expected;
    for (int i = 1; i <= 100000; ++i) expected += IntToStr(i % 10) + u",";
    RunBeside(state, cConcat, cPythonConcat, u"s", expected);
}
BENCHMARK(BM_ScriptStringOfPieces)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

static void BM_ScriptHostMethodAndProperty(benchmark::State& state) {
    RunBeside(state, cHostCalls, cPythonHostCalls, u"n", u"1000000");
}
BENCHMARK(BM_ScriptHostMethodAndProperty)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
