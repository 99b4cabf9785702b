// The profiler: method ids and records, the replay into statistics, the service, and the profile file.
#include <gtest/gtest.h>

#include "TestClock.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <unistd.h>

#include "profiler/iJclCrc32.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"
#include "profiler/iProfilerAreas.h"
#include "profiler/uProfiler.h"
#include "profiler/uProfilerACe.h"
#include "profiler/uProfilerArea.h"
#include "profiler/uProfilerDataStore.h"
#include "profiler/uProfilerMethodCallData.h"
#include "profiler/uProfilerProject.h"
#include "profiler/uProfilerStatistics.h"
#include "frame/iProcessProfiler.h"
#include "runtime/iDisposable.h"
#include "platform/rtl/FileUtils.h"
#include "system/uAppContext.h"
#include "system/uLogs.h"
#include "system/uHelperTStream.h"
#include "system/uQRLMemoryStream.h"

namespace {

using TCallData = TQxProfilerMathodCallData;

// Call data names one method by area, class, method and thread. The same method on another thread
// is another call data with another full hash, which is why the replay tests make one object for
// each thread.
IPtr<IQxProfilerMathodCallData> CD(const char16_t* area, const char16_t* cls, const char16_t* method, Cardinal thread) {
    return IPtr<IQxProfilerMathodCallData>(new TCallData(area, cls, method, thread));
}

// A statistics output that is not connected to a service, with a frequency of 1000 ticks a second.
IPtr<IQxProfilerOutput> NewOutput() {
    IPtr<IQxProfilerOutput> out = CFxProfilerOutputStatistic::New(nullptr);
    out->Init(1000);
    return out;
}

// Export and List give further interfaces of the same output object, not copies, so what a test
// sorts or selects through List is what Entry and a later regrouping see.
IPtr<IQxProfilerOutputExport> Export(const IPtr<IQxProfilerOutput>& o) { return Supports<IQxProfilerOutputExport>(o); }
IPtr<IQxMethodsList> List(const IPtr<IQxProfilerOutput>& o) { return Supports<IQxMethodsList>(o); }

// Disposes the output when the test leaves the scope, also when an ASSERT returns early or an
// exception passes through. Locals declared after the guard, such as entries taken from the
// output, are released before it runs.
struct OutputGuard {
    IPtr<IQxProfilerOutput> Out;
    ~OutputGuard() { Dispose<IPtr<IQxProfilerOutput>>::Now(Out); }
};

// Searches the list as it is currently selected and sorted and returns the first entry with this
// display name, or null. When a method ran on several threads the name occurs more than once, so
// the order of the list decides which thread's entry comes back.
IPtr<IQxMethodStatistics> Entry(const IPtr<IQxProfilerOutput>& o, const String& display) {
    IPtr<IQxMethodsList> l = List(o);
    for (Integer i = 0; i < l->GetCount(); ++i)
        if (l->GetItem(i)->GetDisplayMethod() == display) return l->GetItem(i);
    return nullptr;
}

// Rewinds and reads the whole stream, which leaves the position at its end, where a following
// write would append. An empty stream skips the read and gives an empty array.
TBytes StreamBytes(TStream* s) {
    TBytes b(size_t(s->Size()));
    s->Seek(0, soBeginning);
    if (!b.empty()) s->ReadBuffer(b.data(), Int64(b.size()));
    return b;
}

} // namespace

TEST(ProfilerCrc, KnownValuesAndMethodIds) {
    // The common CRC-32 of abc is 0x352441C2; this routine gives another value, so it cannot be
    // exchanged for a library's crc32 without changing the method ids and hashes.
    EXPECT_EQ(ComputeCrc32("abc", 3, 0), 0xAD13F0CAu);
    // The hashed key is the thread id in decimal followed by area, class and method without
    // separators: thread 7 gives 7BOCM, five code units of two bytes, so 10 bytes are summed.
    const String key = u"7BOCM";
    EXPECT_EQ(CD(u"BO", u"C", u"M", 7)->GetHash(ogbAreaClassMethod), ComputeCrc32(key.data(), key.size() * 2, 0));
    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    EXPECT_EQ(store->GetMethodID(u"BO", u"C", u"M", 7), CD(u"BO", u"C", u"M", 7)->GetHash(ogbAreaClassMethod));
    EXPECT_NE(store->GetMethodID(u"BO", u"C", u"M", 8), store->GetMethodID(u"BO", u"C", u"M", 7));
    EXPECT_EQ(Supports<IQxHashListInternals>(store->MethodsList())->GetCount(), 2);
    // Grouped by area, the hash covers only area and thread, so different classes and methods fall
    // together while threads 7 and 9 stay apart.
    EXPECT_EQ(CD(u"BO", u"A", u"X", 7)->GetHash(ogbArea), CD(u"BO", u"B", u"Y", 7)->GetHash(ogbArea));
    EXPECT_NE(CD(u"BO", u"A", u"X", 7)->GetHash(ogbArea), CD(u"BO", u"A", u"X", 9)->GetHash(ogbArea));
    store->Dispose();
}

// The checksum is affine in the last four bytes of the key, so a method name with two chosen code units
// can be made to give any checksum: a real collision of two keys.
TEST(ProfilerCrc, KeysWithTheSameChecksumGetDifferentIds) {
    const String prefix = u"1BOC";
    // Puts the 32 bits of tail into the last two code units, low half first, and returns the
    // checksum of the key for thread 1, area BO, class C.
    auto crcWith = [&](uint32_t tail) {
        String key = prefix + u"M" + Char(tail & 0xFFFF) + Char(tail >> 16);
        return ComputeCrc32(key.data(), key.size() * 2, 0);
    };
    const uint32_t target = ComputeCrc32OfText(u"1BOCM");
    // solve crcWith(t) == target over GF(2): base + sum of the columns of the bits set in t
    const uint32_t base = crcWith(0);
    // cols[b] is the change that bit b of tail makes to the checksum. The XOR with base removes
    // the constant part, and because the rest is linear, the changes of several bits combine by
    // XOR.
    std::vector<uint32_t> cols(32);
    for (int b = 0; b < 32; ++b) cols[b] = crcWith(1u << b) ^ base;
    // Each row pairs a column value with the set of tail bits that produces it. Both halves are
    // XORed together below, so the pair stays true through the elimination.
    std::vector<std::pair<uint32_t, uint32_t>> rows; // (column value, combination of input bits)
    for (int b = 0; b < 32; ++b) rows.emplace_back(cols[b], 1u << b);
    uint32_t want = target ^ base, solution = 0;
    // Gaussian elimination from the highest bit down. A row that has the bit becomes the pivot and
    // leaves the list, the bit is cleared in the other rows, and if want still has the bit, the
    // pivot is folded into want and its tail bits into solution.
    for (int bit = 31; bit >= 0; --bit) {
        auto pivot = std::find_if(rows.begin(), rows.end(), [&](auto& r) { return (r.first >> bit) & 1; });
        // No remaining row can change this bit. If want still has it set, nothing below clears it
        // and the assertion after the loop reports it.
        if (pivot == rows.end()) continue;
        auto p = *pivot;
        rows.erase(pivot);
        for (auto& r : rows)
            if ((r.first >> bit) & 1) r.first ^= p.first, r.second ^= p.second;
        if ((want >> bit) & 1) want ^= p.first, solution ^= p.second;
    }
    ASSERT_EQ(want, 0u);
    const String method2 = String(u"M") + Char(solution & 0xFFFF) + Char(solution >> 16);
    ASSERT_EQ(ComputeCrc32OfText(prefix + method2), target);

    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    store->Open();
    // The first method takes the checksum as its id; the second finds it occupied by another key
    // and must get a different one, or its records would be replayed as calls of the first.
    const Cardinal id1 = store->GetMethodID(u"BO", u"C", u"M", 1);
    const Cardinal id2 = store->GetMethodID(u"BO", u"C", method2, 1);
    EXPECT_NE(id1, id2);
    store->EnterProc(id1, 1, 10, nullptr);
    store->EnterProc(id2, 1, 20, nullptr);
    store->ExitProc(id2, 1, 25, nullptr);
    store->ExitProc(id1, 1, 40, nullptr);
    OutputGuard g{NewOutput()};
    // The export consumes the recording together with the method table, which is why the table is
    // expected to be empty right after it.
    store->ExportStatistics(Supports<IInterface>(g.Out), ogbAreaClassMethod);
    // the two methods are told apart in the replay (their statistics entries share one hash, as specified)
    EXPECT_EQ(Supports<IQxHashListInternals>(store->MethodsList())->GetCount(), 0);
    store->Dispose();
}

namespace {
// A store whose records stay in memory, so that a test can read their bytes.
class MemoryStore : public TQxProfilerDataStore {
public:
    // Points to the stream made last, which is handed to the store and not freed here, so the
    // pointer is good only after Open and while the store keeps that stream.
    TQRLMemoryStream* Memory = nullptr;

protected:
    TStream* CreateStream() override { return Memory = new TQRLMemoryStream; }
};
} // namespace

TEST(ProfilerRecords, BytesOfEnterAndExit) {
    IPtr<MemoryStore> store(new MemoryStore);
    store->Initialize();
    store->Open();
    // A record without data is 14 bytes: the tag (2 for enter, 3 for exit), the id in four bytes,
    // the counter in eight and a closing byte that is 4 without data and 5 with it. The thread
    // passed in is not stored; the id already belongs to one method on one thread.
    store->EnterProc(5, 1, 16, nullptr);
    IPtr<IQxMethodData> data(new TQxProfilerDataStore::TQxMethodData({u"A", u"B"}, {5, true}));
    EXPECT_EQ(data->GetText(), u"A=5\r\nB=1\r\n");
    store->ExitProc(5, 1, 17, data);
    const TBytes bytes = StreamBytes(store->Memory);
    const TBytes enter = {2, 5, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 4};
    // Two records of 14 bytes, then the data of the exit: one version byte, a count of four bytes
    // and the four strings A, 5, B and 1, each with a length of four bytes and one code unit of
    // two. That makes 57.
    ASSERT_EQ(bytes.size(), 14u + 14 + 1 + 4 + 4 * (4 + 2));
    EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 14), enter);
    EXPECT_EQ(bytes[14], 3);
    EXPECT_EQ(bytes[27], 5);                   // method data follows
    EXPECT_EQ(bytes[28], 1);                   // its version
    EXPECT_EQ(bytes[29], 2);                   // two values
    EXPECT_EQ(bytes[33], 1);                   // "A" is one code unit
    EXPECT_EQ(bytes[37], u'A');
    store->Dispose();
}

TEST(ProfilerRecords, MethodDataValuesAsText) {
    IPtr<IQxMethodData> data(new TQxProfilerDataStore::TQxMethodData(
        {u"i", u"b", u"c", u"s", u"i64", u"u64"},
        {-5, false, char16_t(u'Ž'), String(u"x=y"), Int64(INT64_MIN), UInt64(18446744073709551615ull)}));
    // Booleans are shown as 0 and 1, a character as itself, and the smallest Int64 and the largest
    // UInt64 in full. The string x=y keeps its sign because a line is split only at its first one.
    EXPECT_EQ(data->GetText(),
              u"i=-5\r\nb=0\r\nc=Ž\r\ns=x=y\r\ni64=-9223372036854775808\r\nu64=18446744073709551615\r\n");
}

// A line is a name, "=" and a value, split at its first "=": a name that holds "=" gives its tail to the
// value, whether the data is made by a caller or read from a stream, and a stream written from it reads back
// the same.
TEST(ProfilerRecords, MethodDataSplitsEachLineAtItsFirstEquals) {
    // Written by hand: version 1, a count of 2, then name and value strings in turn. The first
    // pair is x=y and z, which joins to the line x=y=z and so reads back as the name x with the
    // value y=z.
    TQRLMemoryStream written;
    const Byte version = 1;
    const Integer count = 2;
    written.WriteBuffer(&version, 1);
    written.WriteBuffer(&count, 4);
    for (const char16_t* s : {u"x=y", u"z", u"p", u"q=r"}) TStreamHelper::WriteString(&written, s);
    written.SetPosition(0);
    IPtr<TQxProfilerDataStore::TQxMethodData> read(new TQxProfilerDataStore::TQxMethodData());
    read->ReadFromStream(&written);
    // The same expectations hold for data built from arrays and data read from a stream. In the
    // first case a=b with c becomes a and b=c, an empty name keeps its value 5, and k with =v
    // keeps the sign in the value.
    const struct {
        const char* Name;
        IPtr<IQxMethodData> Data;
        std::vector<std::pair<String, String>> Lines;
    } cases[] = {
        {"made", IPtr<IQxMethodData>(new TQxProfilerDataStore::TQxMethodData({u"a=b", u"", u"k"}, {String(u"c"), 5, String(u"=v")})),
         {{u"a", u"b=c"}, {u"", u"5"}, {u"k", u"=v"}}},
        {"read", IPtr<IQxMethodData>(read.get()), {{u"x", u"y=z"}, {u"p", u"q=r"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        String text;
        ASSERT_EQ(c.Data->GetCount(), Integer(c.Lines.size()));
        for (Integer i = 0; i < c.Data->GetCount(); ++i) {
            EXPECT_EQ(c.Data->GetName(i), c.Lines[size_t(i)].first);
            EXPECT_EQ(c.Data->GetValue(i), c.Lines[size_t(i)].second);
            text += c.Lines[size_t(i)].first + u"=" + c.Lines[size_t(i)].second + u"\r\n";
        }
        EXPECT_EQ(c.Data->GetText(), text);
        // written and read back: the same lines
        TQRLMemoryStream again;
        Supports<IQxProfilerStream>(c.Data)->WriteToStream(&again);
        again.SetPosition(0);
        IPtr<TQxProfilerDataStore::TQxMethodData> back(new TQxProfilerDataStore::TQxMethodData());
        back->ReadFromStream(&again);
        EXPECT_EQ(back->GetText(), text);
        for (Integer i = 0; i < back->GetCount(); ++i) EXPECT_EQ(back->GetName(i), c.Lines[size_t(i)].first);
    }
}

// A record cut short anywhere is refused and leaves the call data as it was: never a new area with the old
// rest.
TEST(ProfilerRecords, CallDataReadCutShortChangesNothing) {
    TQRLMemoryStream written;
    Supports<IQxProfilerStream>(CD(u"BO", u"Class", u"Method", 7))->WriteToStream(&written);
    const TBytes whole = written.ToBytes();
    // Tries each proper prefix of one byte or more. The target differs from the record in all four
    // fields, so a reader that assigned the area before it met the end of the stream would show up
    // at some cut.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        TQRLMemoryStream part(TBytes(whole.begin(), whole.begin() + std::ptrdiff_t(cut)));
        IPtr<IQxProfilerMathodCallData> data = CD(u"Old", u"OldClass", u"OldMethod", 3);
        EXPECT_ANY_THROW(Supports<IQxProfilerStream>(data)->ReadFromStream(&part));
        EXPECT_EQ(data->GetArea(), u"Old");
        EXPECT_EQ(data->GetClass(), u"OldClass");
        EXPECT_EQ(data->GetMethod(), u"OldMethod");
        EXPECT_EQ(data->GetThreadID(), 3u);
    }
    TQRLMemoryStream all(whole);
    IPtr<IQxProfilerMathodCallData> data = CD(u"Old", u"OldClass", u"OldMethod", 3);
    Supports<IQxProfilerStream>(data)->ReadFromStream(&all);
    EXPECT_EQ(data->GetArea() + u"." + data->GetClass() + u"." + data->GetMethod(), u"BO.Class.Method");
    EXPECT_EQ(data->GetThreadID(), 7u);
}

TEST(ProfilerRecords, TemporaryFileGoesWithTheStore) {
    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    store->Open();
    const String file = store->TempFileName();
    ASSERT_FALSE(file.empty());
    store->EnterProc(store->GetMethodID(u"BO", u"C", u"M", 1), 1, 1, nullptr);
    store->Dispose();
    EXPECT_FALSE(FileExists(file));
}

// Without a temporary file the records go to memory: a long recording costs in proportion to its size there too,
// and replays the same.
TEST(ProfilerRecords, ALongRecordingInMemory) {
    const char* saved = getenv("TMPDIR");
    // Copied before setenv, which may invalidate the pointer. TMPDIR then names a folder that does
    // not exist, so Open cannot create its file and falls back to memory.
    const std::string savedDir = saved ? saved : "";
    setenv("TMPDIR", (::testing::TempDir() + "/kb_no_such_folder/inner").c_str(), 1);
    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    store->Open();
    // Put back right after Open and before the first assertion, so that a failing test does not
    // leave the wrong folder to the tests after it.
    if (saved) setenv("TMPDIR", savedDir.c_str(), 1);
    else unsetenv("TMPDIR");
    ASSERT_TRUE(store->TempFileName().empty());
    const Cardinal id = store->GetMethodID(u"BO", u"C", u"M", 1);
    // 4000 code units are 8000 bytes, and each enter record carries them: the recording grows to
    // about 8 MB, which makes it expensive to copy the whole buffer again and again as it grows.
    IPtr<IQxMethodData> data(new TQxProfilerDataStore::TQxMethodData({u"SQL"}, {String(4000, u's')}));
    const Integer calls = 1000;
    const auto started = ThreadCpuTime();
    for (Integer i = 0; i < calls; ++i) {
        // Call i enters at 2i and leaves at 2i + 1, one tick each, so 1000 calls add up to 1000
        // ticks.
        store->EnterProc(id, 1, 2 * i, data);
        store->ExitProc(id, 1, 2 * i + 1, nullptr);
    }
    EXPECT_LT(ThreadCpuTime() - started, std::chrono::seconds(2));
    OutputGuard g{NewOutput()};
    store->ExportStatistics(Supports<IInterface>(g.Out), ogbAreaClassMethod);
    auto m = Entry(g.Out, u"BO.C.M");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetNumberOfCalls(), calls);
    EXPECT_EQ(m->GetSpendTime(), calls);
    store->Dispose();
}

TEST(ProfilerRecords, MethodDataVersionsAndBounds) {
    // Version 2, version 0, and version 1 with the count 0x7FFFFFFF in little-endian order and no
    // lines after it. The impossible count has to end in the same message as a wrong version, not
    // in an attempt to make room for it.
    for (const TBytes& bytes : {TBytes{2, 0, 0, 0, 0}, TBytes{0, 0, 0, 0, 0}, TBytes{1, 0xFF, 0xFF, 0xFF, 0x7F}}) {
        TQRLMemoryStream s(bytes);
        IPtr<IQxProfilerStream> md(new TQxProfilerDataStore::TQxMethodData);
        try {
            md->ReadFromStream(&s);
            FAIL();
        } catch (const EProfiler& e) {
            EXPECT_EQ(e.Message(), u"Dáta nie sú konzistentné.");
        }
    }
}

// --- replay into statistics ---

namespace {

struct Event {
    bool Enter;
    IPtr<IQxProfilerMathodCallData> Data;
    Int64 Counter;
};

// Feeds the events to a new output in the order given, which need not be the order of their
// counters across threads, since each thread has its own stack. ReplayEnd closes the calls still
// open. The caller has to dispose the result.
IPtr<IQxProfilerOutput> Replay(const std::vector<Event>& events) {
    IPtr<IQxProfilerOutput> out = NewOutput();
    for (const Event& e : events)
        if (e.Enter) Export(out)->ReplayEnter(e.Data, e.Counter, nullptr);
        else Export(out)->ReplayExit(e.Data, e.Counter, nullptr);
    Export(out)->ReplayEnd();
    return out;
}

} // namespace

TEST(ProfilerReplay, NestedCallsOnTwoThreads) {
    auto a1 = CD(u"BO", u"C", u"A", 1), b1 = CD(u"BO", u"C", u"B", 1), a2 = CD(u"BO", u"C", u"A", 2);
    // Thread 1 runs A from 100 to 140 with B inside it for 3 and 5 ticks, so A has 40 ticks in all
    // and 40 - 8 = 32 of its own. Thread 2 runs A from 105 to 200. Its exit comes before that of
    // thread 1 and must not close the call there.
    OutputGuard g{Replay({{true, a1, 100}, {true, a2, 105}, {true, b1, 110}, {false, b1, 113}, {true, b1, 120},
                          {false, b1, 125}, {false, a2, 200}, {false, a1, 140}})};
    // Two entries are called BO.C.A, one for each thread; the values expected below are those of
    // thread 1, whose entry comes first in the list.
    auto A = Entry(g.Out, u"BO.C.A");
    auto B = Entry(g.Out, u"BO.C.B");
    ASSERT_TRUE(A && B);
    EXPECT_EQ(A->GetNumberOfCalls(), 1);
    EXPECT_EQ(A->GetSpendTime(), 40);
    EXPECT_EQ(A->GetSpendTimeWithoutChildren(), 32);
    EXPECT_EQ(B->GetNumberOfCalls(), 2);
    EXPECT_EQ(B->GetMinCall(), 3);
    EXPECT_EQ(B->GetMaxCall(), 5);
    ASSERT_EQ(A->GetChildrenCalls()->GetCount(), 1);
    auto child = A->GetChildrenCalls()->GetItem(0);
    EXPECT_EQ(child->GetNumberOfCalls(), 2);
    EXPECT_EQ(child->GetSpendTime(), 8);
    EXPECT_EQ(child->GetMinCall(), 3);
    EXPECT_EQ(child->GetMaxCall(), 5);
    EXPECT_EQ(B->GetCallers()->GetCount(), 1);
    EXPECT_EQ(A->GetCallers()->GetCount(), 0);
    // keys sort as text: "All thread", "Thread_1", "Thread_2"
    const auto keys = List(g.Out)->GetKeys();
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].first, u"All thread");
    EXPECT_EQ(keys[2].first, u"Thread_2");
    // The argument is an index into the keys: 2 stands for Thread_2, and the list then shows only
    // the entry of that thread, with 200 - 105 = 95 ticks.
    List(g.Out)->SetSelectKeys(2);
    EXPECT_EQ(List(g.Out)->GetCount(), 1);
    EXPECT_EQ(List(g.Out)->GetItem(0)->GetSpendTime(), 95);
}

// An exit closes whatever call is innermost on its thread; an exit on an empty stack counts its method's call from
// the first enter of the replay (from itself when no enter came yet); calls still open at the end are closed
// innermost first, each with its parent, measured up to the last counter of the replay.
TEST(ProfilerReplay, ExitsPopTheInnermostCallAndOpenCallsCloseAtTheEnd) {
    auto a = CD(u"BO", u"C", u"A", 1), b = CD(u"BO", u"C", u"B", 1), c = CD(u"BO", u"C", u"C", 1),
         c2 = CD(u"BO", u"C", u"C", 2);
    struct Want {
        const char16_t* Name;
        Integer Calls;
        Int64 Ticks;
        const char16_t* Caller; // the entry that lists it as a child with the same calls and ticks, or none
    };
    struct Case {
        const char* Name;
        std::vector<Event> Events;
        std::vector<Want> Wants;
        // The number of entries in the whole list, so that one the wants do not name, such as an
        // entry for the ignored method of an exit, is noticed.
        Integer Count;
    };
    // In the case of the outer exit, the exit of A at 130 closes B with 130 - 110 = 20 ticks; A is
    // closed by the end at the last counter, 130, with 30. An exit of C at 170 with nothing open
    // counts from the first enter at 100, giving 70. A call entered as the last event ends at its
    // own counter and gets 0.
    const std::vector<Case> cases = {
        {"nested", {{true, a, 100}, {true, b, 110}, {false, b, 113}, {false, a, 140}},
         {{u"BO.C.A", 1, 40, nullptr}, {u"BO.C.B", 1, 3, u"BO.C.A"}}, 2},
        {"exit first", {{false, c, 50}, {true, a, 100}, {false, a, 130}},
         {{u"BO.C.C", 1, 0, nullptr}, {u"BO.C.A", 1, 30, nullptr}}, 2},
        {"exit on an empty stack later", {{true, a, 100}, {false, a, 130}, {false, c, 170}},
         {{u"BO.C.A", 1, 30, nullptr}, {u"BO.C.C", 1, 70, nullptr}}, 2},
        {"exit names another method", {{true, a, 100}, {false, b, 130}}, {{u"BO.C.A", 1, 30, nullptr}}, 1},
        {"exit of the outer call pops the inner one", {{true, a, 100}, {true, b, 110}, {false, a, 130}},
         {{u"BO.C.B", 1, 20, u"BO.C.A"}, {u"BO.C.A", 1, 30, nullptr}}, 2},
        {"another thread's exit pops nothing here",
         {{true, a, 100}, {true, c2, 105}, {false, c2, 120}, {false, a, 150}},
         {{u"BO.C.A", 1, 50, nullptr}, {u"BO.C.C", 1, 15, nullptr}}, 2},
        {"open calls at the end", {{true, a, 100}, {true, b, 110}, {true, c2, 115}, {false, c2, 150}},
         {{u"BO.C.B", 1, 40, u"BO.C.A"}, {u"BO.C.A", 1, 50, nullptr}, {u"BO.C.C", 1, 35, nullptr}}, 3},
        {"a call entered after the last exit", {{true, a, 100}, {false, a, 130}, {true, c, 140}},
         {{u"BO.C.A", 1, 30, nullptr}, {u"BO.C.C", 1, 0, nullptr}}, 2},
        {"no events", {}, {}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Name);
        OutputGuard g{Replay(k.Events)};
        EXPECT_EQ(List(g.Out)->GetCount(), k.Count);
        for (const Want& w : k.Wants) {
            auto e = Entry(g.Out, w.Name);
            ASSERT_TRUE(e) << ToUtf8(w.Name);
            EXPECT_EQ(e->GetNumberOfCalls(), w.Calls) << ToUtf8(w.Name);
            EXPECT_EQ(e->GetSpendTime(), w.Ticks) << ToUtf8(w.Name);
            EXPECT_EQ(e->GetCallers()->GetCount(), w.Caller ? 1 : 0) << ToUtf8(w.Name);
            if (!w.Caller) continue;
            auto child = Supports<IQxMethodsListInternals>(Entry(g.Out, w.Caller)->GetChildrenCalls())
                             ->FindByHash(e->GetHash());
            ASSERT_TRUE(child);
            EXPECT_EQ(child->GetSpendTime(), w.Ticks);
        }
    }
}

TEST(ProfilerStatistics, CallsMinimaAveragesAndSorting) {
    auto x = CD(u"BO", u"C", u"X", 1), y = CD(u"BO", u"C", u"Y", 1);
    // X runs for 4, 4 and 9 ticks. Y enters and leaves at the same counter, so its minimum is 0, a
    // real measurement that must not be confused with the -1 of an entry without calls.
    OutputGuard g{Replay({{true, x, 0}, {false, x, 4}, {true, x, 10}, {false, x, 14}, {true, x, 20}, {false, x, 29},
                          {true, y, 30}, {false, y, 30}})};
    auto X = Entry(g.Out, u"BO.C.X");
    EXPECT_EQ(X->GetMinCall(), 4);
    EXPECT_EQ(X->GetMaxCall(), 9);
    EXPECT_EQ(X->GetNumberOfCallsText(), u"3");
    EXPECT_EQ(Entry(g.Out, u"BO.C.Y")->GetMinCall(), 0);
    IPtr<IQxMethodsList> l = List(g.Out);
    // The first sort by a field puts the larger number of calls first; sorting by the same field
    // again turns the order round and sets soDescending in the high byte of the sort word. A
    // different field starts over in its first direction.
    l->SortBy(sfNumberOfCalls);
    EXPECT_EQ(l->GetItem(0)->GetDisplayMethod(), u"BO.C.X");
    l->SortBy(sfNumberOfCalls);
    EXPECT_EQ(l->GetItem(0)->GetDisplayMethod(), u"BO.C.Y");
    EXPECT_EQ(l->GetSort(), Word(soDescending << 8 | sfNumberOfCalls));
    l->SortBy(sfMethod);
    EXPECT_EQ(l->GetItem(0)->GetDisplayMethod(), u"BO.C.X");
}

TEST(ProfilerStatistics, MergeKeepsAValidMinimum) {
    OutputGuard g{NewOutput()};
    auto stats = Supports<IQxProfilerOutputExportStatistics>(g.Out);
    auto a = stats->CreateMethodStatistics(CD(u"BO", u"C", u"X", 1), ogbAreaClassMethod);
    auto none = stats->CreateMethodStatistics(CD(u"BO", u"C", u"X", 1), ogbAreaClassMethod);
    // a has one call of 7 ticks and none has no calls. Merging must yield 7 in both directions; a
    // plain minimum would take the -1 of the empty side.
    Supports<IQxMethodStatisticsInternals>(a)->RecordCall(7, nullptr, nullptr);
    Supports<IQxMethodStatisticsInternals>(a)->Merge(none); // the other has no call: -1 is no minimum
    EXPECT_EQ(a->GetMinCall(), 7);
    Supports<IQxMethodStatisticsInternals>(none)->Merge(a);
    EXPECT_EQ(none->GetMinCall(), 7);
    // These entries were not added to an output's list, so the guard does not reach them and they
    // are disposed by hand.
    for (auto* e : {&a, &none}) Supports<IQxDisposable>(*e)->Dispose();
}

TEST(ProfilerStatistics, Regrouping) {
    auto ax = CD(u"BO", u"A", u"X", 1), bx = CD(u"BO", u"B", u"X", 1), y = CD(u"BO", u"C", u"Y", 1);
    // The two X of classes A and B, with 5 and 10 ticks, fall together when the class is dropped:
    // 2 calls, 15 ticks, minimum 5, maximum 10. By area Y joins them for 3 calls, and since B.X
    // calls Y, the area becomes a child of itself.
    OutputGuard full{Replay({{true, ax, 0}, {false, ax, 5}, {true, bx, 10}, {true, y, 11}, {false, y, 13},
                             {false, bx, 20}})};
    OutputGuard byMethod{NewOutput()}, byArea{NewOutput()};
    // Regrouping reads the source without consuming it, unlike the export of a store, so the same
    // output can fill two targets.
    Supports<IQxExportStatistics>(full.Out)->ExportStatistics(Supports<IInterface>(byMethod.Out), ogbAreaMethod);
    Supports<IQxExportStatistics>(full.Out)->ExportStatistics(Supports<IInterface>(byArea.Out), ogbArea);
    EXPECT_EQ(List(byMethod.Out)->GetCount(), 2);
    auto X = Entry(byMethod.Out, u"BO.BO.X"); // no area registered: the full name is the code
    ASSERT_TRUE(X);
    EXPECT_EQ(X->GetNumberOfCalls(), 2);
    EXPECT_EQ(X->GetSpendTime(), 15);
    EXPECT_EQ(X->GetMinCall(), 5);
    EXPECT_EQ(X->GetMaxCall(), 10);
    ASSERT_EQ(List(byArea.Out)->GetCount(), 1);
    auto area = List(byArea.Out)->GetItem(0);
    EXPECT_EQ(area->GetDisplayMethod(), u"BO.BO");
    EXPECT_EQ(area->GetNumberOfCalls(), 3);
    ASSERT_EQ(area->GetChildrenCalls()->GetCount(), 1); // the area lists itself as its child
    EXPECT_EQ(area->GetChildrenCalls()->GetItem(0)->GetHash(), area->GetHash());
}

TEST(ProfilerStatistics, RegroupingTakesTheEntriesTheListShows) {
    auto x1 = CD(u"BO", u"A", u"X", 1), y1 = CD(u"BO", u"B", u"Y", 1), x2 = CD(u"BO", u"A", u"X", 2);
    OutputGuard full{Replay({{true, x1, 0}, {false, x1, 5}, {true, x2, 10}, {false, x2, 30}, {true, y1, 40},
                             {false, y1, 41}})};
    // thread 2 selected, then the list sorted by name: the regrouping sees only thread 2, in that order
    List(full.Out)->SetSelectKeys(2);
    List(full.Out)->SortBy(sfMethod);
    OutputGuard byArea{NewOutput()};
    Supports<IQxExportStatistics>(full.Out)->ExportStatistics(Supports<IInterface>(byArea.Out), ogbArea);
    ASSERT_EQ(List(byArea.Out)->GetCount(), 1);
    // Only the call of thread 2 from 10 to 30 went into the group, so it carries that thread's id
    // and 20 ticks.
    EXPECT_EQ(List(byArea.Out)->GetItem(0)->GetMethodCallData()->GetThreadID(), 2u);
    EXPECT_EQ(List(byArea.Out)->GetItem(0)->GetSpendTime(), 20);
    // in the order shown, the first entry of a group gives the group its call data
    List(full.Out)->SetSelectKeys(1);
    List(full.Out)->SortBy(sfWithChildren);
    List(full.Out)->SortBy(sfWithChildren); // least time first: Y (1 tick) before X (5 ticks)
    OutputGuard byArea1{NewOutput()};
    Supports<IQxExportStatistics>(full.Out)->ExportStatistics(Supports<IInterface>(byArea1.Out), ogbArea);
    ASSERT_EQ(List(byArea1.Out)->GetCount(), 1);
    EXPECT_EQ(List(byArea1.Out)->GetItem(0)->GetMethodCallData()->GetMethod(), u"Y");
    EXPECT_EQ(List(byArea1.Out)->GetItem(0)->GetSpendTime(), 6);
}

// --- the store's replay ---

namespace {
// The logs started over a configuration of their own in a temporary folder, writing warnings to a file.
class LoggedStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps runs in parallel apart. The configuration must be on disk before
        // InitializeLogs runs; the temporary ofstream closes at the end of its statement and so
        // has flushed by then.
        fDir = std::filesystem::temp_directory_path() / ("kb_profiler_logs_" + std::to_string(::getpid()));
        std::filesystem::create_directories(fDir / "logs");
        std::ofstream(fDir / "TALMYR.CFG", std::ios::binary)
            << "[Client]\nName=c\n[Server]\nName=s\n[Logs]\nLogsDirectory=" << (fDir / "logs").string()
            << "\nEnabled=1\nLevel=3\nTarget=file\n";
        SetLogsModuleFileNameForTests(FromUtf8((fDir / "KelvaraBank.hbd").string()));
        InitializeLogs();
    }
    void TearDown() override {
        // The logs are closed first because their file lies in the folder that is removed last,
        // and the module name is reset for the tests that follow.
        FinalizeLogs();
        SetLogsModuleFileNameForTests(String());
        std::filesystem::remove_all(fDir);
    }
    static std::string LogText() {
        std::ifstream f(ToUtf8(GetLogFileName()), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    std::filesystem::path fDir;
};
} // namespace

// A recording that fails to replay fails every time: it is set aside in a file named in the log and the store
// is cleared, so that what is recorded afterwards exports.
TEST_F(LoggedStoreTest, AFailedReplaySetsTheRecordingAside) {
    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    {
        OutputGuard before{NewOutput()}; // before the first Open: as for an empty store
        EXPECT_NO_THROW(store->ExportStatistics(Supports<IInterface>(before.Out), ogbAreaClassMethod));
        EXPECT_NO_THROW(store->Clear());
    }
    store->Open();
    const Cardinal id = store->GetMethodID(u"BO", u"C", u"M", 1);

    // An output that is complete except that it raises at the first enter replayed to it, which
    // stands for a failure on the receiving side.
    struct Failing : TQxProfilerOutputStatistics {
        void ReplayEnter(const IPtr<IQxProfilerMathodCallData>&, Int64, const IPtr<IQxMethodData>&) override {
            throw EProfiler(u"refused");
        }
    };
    struct Case {
        const char* Name;
        bool BadRecord; // a record of a method the table does not know, else an output that refuses
    };
    for (const Case& c : {Case{"unknown method", true}, Case{"refusing output", false}}) {
        SCOPED_TRACE(c.Name);
        store->EnterProc(id, 1, 10, nullptr);
        // id + 1 was not given out by the table, so the replay meets an exit for a method it
        // cannot name; in the other round both records are good and the output is at fault.
        store->ExitProc(c.BadRecord ? id + 1 : id, 1, 20, nullptr);
        OutputGuard failing;
        if (c.BadRecord) {
            failing.Out = NewOutput();
        } else {
            // The cast chooses the interface through which the new object is held. It was not made
            // through NewOutput, so it needs its own Init.
            failing.Out = IPtr<IQxProfilerOutput>(static_cast<IQxProfilerOutputExportStatistics*>(new Failing));
            failing.Out->Init(1000);
        }
        EXPECT_THROW(store->ExportStatistics(Supports<IInterface>(failing.Out), ogbAreaClassMethod), EProfiler);

        const String aside = store->SetAsideFileName();
        ASSERT_FALSE(aside.empty());
        std::ifstream f(ToUtf8(aside), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), {});
        ASSERT_EQ(bytes.size(), 28u); // the two records as they were written
        EXPECT_EQ(bytes[0], 2);
        EXPECT_EQ(bytes[14], 3);
        EXPECT_NE(LogText().find(ToUtf8(aside)), std::string::npos) << LogText();
        EXPECT_NE(LogText().find(c.BadRecord ? "Cannot find method!" : "refused"), std::string::npos);
        std::filesystem::remove(ToUtf8(aside));

        // the store starts over: the method table too, so the caller asks for its ids again
        EXPECT_EQ(Supports<IQxHashListInternals>(store->MethodsList())->GetCount(), 0);
        const Cardinal again = store->GetMethodID(u"BO", u"C", u"M", 1);
        store->EnterProc(again, 1, 30, nullptr);
        store->ExitProc(again, 1, 35, nullptr);
        // One call of 5 ticks and nothing from 10 to 20: no record of the failed round is left in
        // the store. The second export finds nothing because the first consumed the recording.
        OutputGuard first{NewOutput()};
        store->ExportStatistics(Supports<IInterface>(first.Out), ogbAreaClassMethod);
        ASSERT_EQ(List(first.Out)->GetCount(), 1);
        EXPECT_EQ(List(first.Out)->GetItem(0)->GetNumberOfCalls(), 1);
        EXPECT_EQ(List(first.Out)->GetItem(0)->GetSpendTime(), 5);
        OutputGuard second{NewOutput()};
        store->ExportStatistics(Supports<IInterface>(second.Out), ogbAreaClassMethod);
        EXPECT_EQ(List(second.Out)->GetCount(), 0);
        // The export emptied the table. Asking again puts the method back under the same checksum,
        // so the id taken before the loop is known in the next round.
        store->GetMethodID(u"BO", u"C", u"M", 1);
    }
    store->Dispose();
}

TEST(ProfilerStore, UnexpectedTagStopsTheReplay) {
    IPtr<MemoryStore> store(new MemoryStore);
    store->Initialize();
    store->Open();
    const Byte seven = 7;
    // Written past the store, directly into its stream: 7 is neither the enter nor the exit tag.
    // The message reports position 1 because the tag has been read by then.
    store->Memory->WriteBuffer(&seven, 1);
    OutputGuard g{NewOutput()};
    try {
        store->ExportStatistics(Supports<IInterface>(g.Out), ogbAreaClassMethod);
        FAIL();
    } catch (const EProfiler& e) {
        EXPECT_EQ(e.Message(), u"Profiler stream: Unexpected TransmitTag 7 Position: 1 Data size: 1");
    }
    store->Dispose();
}

// A thread that took its method id just before profiling stopped writes its record after the export consumed
// the recording: the record is dropped, and the next export keeps what was recorded since.
TEST(ProfilerStore, ARecordOfAnIdGivenBeforeTheExportIsDropped) {
    IPtr<TQxProfilerDataStore> store(new TQxProfilerDataStore);
    store->Initialize();
    store->Open();
    const Cardinal late = store->GetMethodID(u"BO", u"C", u"Late", 1);
    {
        OutputGuard g{NewOutput()};
        store->ExportStatistics(Supports<IInterface>(g.Out), ogbAreaClassMethod);
    }
    // The export above emptied the method table, so this id is not known when the record arrives.
    // Were it kept, the next export would fail on an unknown method and set the good records aside
    // with it.
    store->EnterProc(late, 1, 5, nullptr);
    const Cardinal id = store->GetMethodID(u"BO", u"C", u"M", 1);
    store->EnterProc(id, 1, 10, nullptr);
    store->ExitProc(id, 1, 30, nullptr);
    OutputGuard g{NewOutput()};
    store->ExportStatistics(Supports<IInterface>(g.Out), ogbAreaClassMethod);
    auto m = Entry(g.Out, u"BO.C.M");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetSpendTime(), 20);
    EXPECT_EQ(List(g.Out)->GetCount(), 1);
    store->Dispose();
}

// --- the service ---

namespace {

// Sets up an application context with the profiler service as its extension. fService, fHandler
// and fController are three interfaces of one service object: for handing out profilers, for
// starting and stopping, and for recording, areas and the data store.
class ServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        fContext = IPtr<IQxApplicationContext>(new TQxApplicationContext);
        Supports<IQxApplicationContextInternals>(fContext)->RegisterExtension(
            IQxProfilerACe::IID, IPtr<IInterface>(static_cast<IQxProfilerACe*>(new TQxProfilerACe)));
        fService = AppContextGet<IQxProfilerACe>(fContext);
        fHandler = Supports<IQxProfilingHandler>(fService);
        fController = Supports<IQxProfilerACeController>(fService);
    }
    void TearDown() override {
        // The test's references to the service go first, then the store, and last the context with
        // the service registered in it. fStore is null in tests that made no store.
        fHandler = nullptr;
        fController = nullptr;
        fService = nullptr;
        if (fStore) fStore->Dispose();
        Supports<IQxDisposable>(fContext)->Dispose();
    }
    void SetStore() {
        fStore = IPtr<TQxProfilerDataStore>(new TQxProfilerDataStore);
        fStore->Initialize();
        fController->SetDataStore(IPtr<IQxProfilerDataStore>(fStore.get()));
    }
    IPtr<IQxApplicationContext> fContext;
    IPtr<IQxProfilerACe> fService;
    IPtr<IQxProfilingHandler> fHandler;
    IPtr<IQxProfilerACeController> fController;
    IPtr<TQxProfilerDataStore> fStore;
};

} // namespace

TEST_F(ServiceTest, StartAndStopNest) {
    SetStore();
    // Two Start calls need two Stop calls: the first Stop leaves profiling on. One more Stop
    // raises, and that must not upset the count, as the Start after it shows.
    fHandler->Start();
    fHandler->Start();
    fHandler->Stop();
    EXPECT_TRUE(fHandler->GetEnabled());
    fHandler->Stop();
    EXPECT_FALSE(fHandler->GetEnabled());
    try {
        fHandler->Stop();
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(e.Message().find(u"Profiler: chyba v zanoření Start() a Stop()"), String::npos);
    }
    fHandler->Start();
    EXPECT_THROW(fHandler->AddEnabledThread(10), EAssertionFailed);
    fHandler->Stop();
}

// Threads keep recording while profiling stops and the records are exported: every export replays.
TEST_F(ServiceTest, ThreadsRecordingWhileProfilingStopsAndExports) {
    SetStore();
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            while (!done) {
                // The threads do not look at whether profiling is on, so calls fall before, during
                // and after each Stop and export, which is the race the test is about.
                fController->EnterProc(u"BO", u"C", u"M", nullptr, -1);
                fController->ExitProc(u"BO", u"C", u"M", nullptr, -1);
            }
        });
    std::vector<std::string> failures;
    for (int i = 0; i < 150; ++i) {
        fHandler->Start();
        std::this_thread::yield();
        fHandler->Stop();
        OutputGuard g{CFxProfilerOutputStatistic::New(fHandler)};
        try {
            Supports<IQxExportStatistics>(fService)->ExportStatistics(Supports<IInterface>(g.Out), ogbAreaClassMethod);
        } catch (const Exception& e) {
            // Collected and not asserted here: leaving the test body before the join would destroy
            // running threads and end the process.
            failures.push_back(ToUtf8(e.Message()));
        }
    }
    done = true;
    for (auto& t : threads) t.join();
    // The streamed text is evaluated only when the expectation fails, so front() is not called on
    // an empty vector.
    EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first with " << failures.front();
}

namespace {
// A store with nothing to open: only the recording interface.
class TRecordingOnlyStore : public TInterfacedObject, public IQxProfilerDataStore {
    QX_CLASS(TRecordingOnlyStore, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfilerDataStore)
public:
    Integer Records = 0;
    void EnterProc(Cardinal, Cardinal, Int64, const IPtr<IQxMethodData>&) override { ++Records; }
    void ExitProc(Cardinal, Cardinal, Int64, const IPtr<IQxMethodData>&) override { ++Records; }
    Cardinal GetMethodID(const String&, const String&, const String&, Cardinal) override { return 1; }
};
} // namespace

TEST_F(ServiceTest, StartWithAStoreThatCannotOpenFailsAndLeavesProfilingStopped) {
    IPtr<TRecordingOnlyStore> store(new TRecordingOnlyStore);
    fController->SetDataStore(IPtr<IQxProfilerDataStore>(store.get()));
    // The store lacks the interface needed to open it, so Start raises and does not count:
    // profiling stays off, records are ignored and a Stop has no Start to match.
    EXPECT_THROW(fHandler->Start(), EAssertionFailed);
    EXPECT_FALSE(fHandler->GetEnabled());
    fController->EnterProc(u"BO", u"TQxFoo", u"Load", nullptr, 1);
    EXPECT_EQ(store->Records, 0);
    EXPECT_THROW(fHandler->Stop(), EAssertionFailed);
    fController->SetDataStore(nullptr);
}

TEST_F(ServiceTest, AProfilerTakenBeforeTheStoreRecordsOnceItExists) {
    // Taken while no store exists, the profiler reports itself as off. The same object must work
    // later, since code may hold on to it from before the store is set.
    IPtr<IQxProfiler> bo = fService->GetBOProfiler();
    EXPECT_FALSE(bo->GetEnabled());
    SetStore();
    EXPECT_TRUE(GlobalEProfiler());
    fHandler->Start();
    {
        // The scope enters here and exits in its destructor. Fixed gets its counters by hand, so
        // its time is exactly 12350 - 12345 = 5; Load and Throws get none, so their times are not
        // checked.
        TQxProfilerScope scope(bo, u"TQxFoo", u"Load");
        fController->EnterProc(u"BO", u"TQxFoo", u"Fixed", nullptr, 12345);
        fController->ExitProc(u"BO", u"TQxFoo", u"Fixed", nullptr, 12350);
    }
    try {
        TQxProfilerScope scope(bo, u"TQxFoo", u"Throws");
        throw EProfiler(u"x");
    } catch (const EProfiler&) {
    }
    fHandler->Stop();
    OutputGuard g{CFxProfilerOutputStatistic::New(fHandler)};
    Supports<IQxExportStatistics>(fService)->ExportStatistics(Supports<IInterface>(g.Out), ogbAreaClassMethod);
    // A thousand million ticks a second: the service counts in nanoseconds.
    EXPECT_EQ(g.Out->GetPerformanceFrequency(), 1000000000);
    auto fixed = Entry(g.Out, u"BO.TQxFoo.Fixed");
    ASSERT_TRUE(fixed);
    EXPECT_EQ(fixed->GetSpendTime(), 5);
    ASSERT_TRUE(Entry(g.Out, u"BO.TQxFoo.Load"));
    ASSERT_TRUE(Entry(g.Out, u"BO.TQxFoo.Throws")); // the scope exited although an exception left it
    EXPECT_EQ(Entry(g.Out, u"BO.TQxFoo.Throws")->GetNumberOfCalls(), 1);
}

TEST_F(ServiceTest, AllowedThreadsAndAreas) {
    SetStore();
    // Naming a thread limits recording to the named ones, and the id given here is not that of the
    // current thread. Adding the same id twice is allowed.
    fHandler->AddEnabledThread(TQxProfilerACe::CurrentThreadID() + 1);
    fHandler->AddEnabledThread(TQxProfilerACe::CurrentThreadID() + 1);
    fHandler->Start();
    fController->EnterProc(u"BO", u"C", u"M", nullptr, 1); // this thread is not allowed
    fHandler->Stop();
    fHandler->Start(); // a new run names its threads anew: every thread
    fController->EnterProc(u"BO", u"C", u"N", nullptr, 1);
    std::thread other([&] { fController->EnterProc(u"BO", u"C", u"T", nullptr, 2); });
    // Joined before Stop, so the record of the other thread falls into the run that is still on. N
    // and T have no exit; the replay closes them at its end.
    other.join();
    fHandler->Stop();
    OutputGuard g{CFxProfilerOutputStatistic::New(fHandler)};
    Supports<IQxExportStatistics>(fService)->ExportStatistics(Supports<IInterface>(g.Out), ogbAreaClassMethod);
    EXPECT_FALSE(Entry(g.Out, u"BO.C.M"));
    EXPECT_TRUE(Entry(g.Out, u"BO.C.N"));
    EXPECT_TRUE(Entry(g.Out, u"BO.C.T"));

    // Asking for an unknown code creates an area whose full name is the code and keeps it, so the
    // next question returns the same object. Codes are told apart by case, and XY now counts as
    // registered.
    IPtr<IQxProfilerArea> xy = fController->FindArea(u"XY");
    EXPECT_EQ(xy->GetFullAreaName(), u"XY");
    EXPECT_EQ(fController->FindArea(u"XY").get(), xy.get());
    EXPECT_NE(fController->FindArea(u"xy").get(), xy.get());
    EXPECT_EQ(xy->GetFontColor(), cProfilerSysWindowText);
    EXPECT_THROW(fController->RegisterArea(IPtr<IQxProfilerArea>(new TQxNullProfilerArea(u"XY"))), EAssertionFailed);
    EXPECT_THROW(TQxNullProfilerArea(u""), EAssertionFailed);
}

TEST(ProfilerArea, ProfilerWithoutOwnerAndDummy) {
    // Without an owner the question whether profiling is on raises, while a request for method
    // data just gives null. The dummy answers both quietly.
    TQxProfiler orphan(u"BO", nullptr);
    try {
        orphan.GetEnabled();
        FAIL();
    } catch (const EProfiler& e) {
        EXPECT_EQ(e.Message(), u"Owner není přiřazen.");
    }
    EXPECT_FALSE(orphan.NewMethodData({}, {}));
    TQxDummyProfiler dummy(u"BO");
    EXPECT_FALSE(dummy.GetEnabled());
    EXPECT_FALSE(dummy.NewMethodData({u"A"}, {1}));
}

// --- the profile file ---

namespace {

TBytes SaveProfile(const TQxProfile& p) {
    TQRLMemoryStream s;
    CFxProfilerOutputStatistic::WriteProfile(p, &s);
    return s.ToBytes();
}

// p.ap is not opened; it is the name that a refusal shows in its message.
TQxProfile Load(const TBytes& bytes) {
    TQRLMemoryStream s(bytes);
    return CFxProfilerOutputStatistic::ReadProfile(nullptr, &s, u"p.ap");
}

// A built or loaded profile has up to three outputs that need an explicit Dispose; empty ones are
// skipped.
void DisposeProfile(TQxProfile& p) {
    for (auto* o : {&p.ByAreaClassMethod, &p.ByAreaMethod, &p.ByArea})
        if (*o) Dispose<IPtr<IQxProfilerOutput>>::Now(*o);
}

String LoadError(const TBytes& bytes) {
    try {
        TQxProfile p = Load(bytes);
        DisposeProfile(p);
    } catch (const Exception& e) {
        return e.Message();
    }
    return u"(loaded)";
}

} // namespace

TEST(ProfileFile, EmptyRoundTripAndRefusals) {
    TQxProfile empty{NewOutput(), NewOutput(), NewOutput()};
    const TBytes bytes = SaveProfile(empty);
    EXPECT_EQ(bytes.size(), 68u);
    DisposeProfile(empty);

    auto x = CD(u"BO", u"C", u"X", 3), y = CD(u"BO", u"C", u"Y", 3);
    // X runs from 0 to 9 and Y inside it from 2 to 5. The other two outputs are filled by
    // regrouping the first, so the profile holds the same calls by class and method, by method
    // alone and by area.
    TQxProfile p{Replay({{true, x, 0}, {true, y, 2}, {false, y, 5}, {false, x, 9}}), NewOutput(), NewOutput()};
    Supports<IQxExportStatistics>(p.ByAreaClassMethod)->ExportStatistics(Supports<IInterface>(p.ByAreaMethod), ogbAreaMethod);
    Supports<IQxExportStatistics>(p.ByAreaClassMethod)->ExportStatistics(Supports<IInterface>(p.ByArea), ogbArea);
    const TBytes saved = SaveProfile(p);
    DisposeProfile(p);
    TQxProfile back = Load(saved);
    EXPECT_EQ(back.ByAreaClassMethod->GetPerformanceFrequency(), 1000);
    EXPECT_EQ(Entry(back.ByAreaClassMethod, u"BO.C.X")->GetSpendTime(), 9);
    EXPECT_EQ(Entry(back.ByAreaClassMethod, u"BO.C.X")->GetChildrenCalls()->GetCount(), 1);
    EXPECT_EQ(List(back.ByArea)->GetCount(), 1);
    // Saving what was loaded must give the same bytes, which covers the fields that the checks
    // above do not look at.
    EXPECT_EQ(SaveProfile(back), saved);
    DisposeProfile(back);

    TBytes header = saved;
    header[4] = u'z';
    EXPECT_EQ(LoadError(header), u"Zdá sa, že súbor p.ap neobsahuje profilovacie údaje.");
    TBytes version = saved;
    version[19] = 3; // the first section's version
    EXPECT_EQ(LoadError(version), u"Dáta nie sú konzistentné.");
    TBytes frequency = saved;
    // The first section begins at byte 19 with its version, followed by the frequency in bytes 20
    // to 27, the version of its list at 28 and the count of entries in 29 to 32. A frequency of
    // zero is refused like a wrong version.
    for (int i = 20; i < 28; ++i) frequency[size_t(i)] = 0;
    EXPECT_EQ(LoadError(frequency), u"Dáta nie sú konzistentné.");
    TBytes hugeCount = saved;
    // Little-endian 0x7FFFFFFF, far more entries than the bytes that follow can hold.
    hugeCount[29] = 0xFF, hugeCount[30] = 0xFF, hugeCount[31] = 0xFF, hugeCount[32] = 0x7F;
    EXPECT_EQ(LoadError(hugeCount), u"Dáta nie sú konzistentné.");
    TBytes cut(saved.begin(), saved.end() - 7);
    EXPECT_NE(LoadError(cut), u"(loaded)");
}

// Entries whose call data has the first version (no thread id) are the smallest a section can hold.
TEST(ProfileFile, ASectionOfSmallestEntriesLoads) {
    TQRLMemoryStream s;
    auto put = [&](const void* p, int n) { s.WriteBuffer(p, n); };
    auto byte = [&](Byte b) { put(&b, 1); };
    auto int32 = [&](Integer v) { put(&v, 4); };
    auto int64 = [&](Int64 v) { put(&v, 8); };
    byte(2), int64(1000); // the section: version, frequency
    // Each entry below takes 58 bytes: 16 for its version and call data, 28 for calls and times, 5
    // for the empty list of children and 9 for the rest. A limit on the count that assumed larger
    // entries, for instance ones with a thread id, would refuse this section.
    const Integer count = 20;
    byte(1), int32(count); // its list
    for (Integer i = 0; i < count; ++i) {
        // The call data that follows has one byte for each character, not two as in the method
        // data records, and an empty class.
        byte(1); // the entry's version
        // call data of the first version: area, class, method
        byte(1), int32(1), byte('A'), int32(0), int32(1), byte(Byte('a' + i));
        int32(1), int64(5), int64(5), int64(5); // calls, time, minimum, maximum
        byte(1), int32(0);                      // no children
        int64(0), byte(0);                      // children time, grouping
    }
    s.Seek(0, soBeginning);
    OutputGuard g{NewOutput()};
    Supports<IQxProfilerStream>(g.Out)->ReadFromStream(&s);
    EXPECT_EQ(List(g.Out)->GetCount(), count);
    // The end of the stream must be reached exactly; bytes left over would mean that the reader
    // took the fields for another layout.
    EXPECT_EQ(s.Position(), s.Size());
}

// Calls and times of a damaged file may be anything: every text and every order of the list is still made.
TEST(ProfileFile, ExtremeCallsAndTimesAreShownAndSorted) {
    TQRLMemoryStream s;
    auto put = [&](const void* p, int n) { s.WriteBuffer(p, n); };
    auto byte = [&](Byte b) { put(&b, 1); };
    auto int32 = [&](Integer v) { put(&v, 4); };
    auto int64 = [&](Int64 v) { put(&v, 8); };
    // In the first two rows time minus children time does not fit into 64 bits: INT64_MIN less
    // INT64_MAX, and the reverse. The third has negative values with a difference that fits.
    const struct {
        Integer Calls;
        Int64 Time, Min, Max, ChildrenTime;
    } entries[] = {{INT_MIN, INT64_MIN, INT64_MIN, INT64_MIN, INT64_MAX},
                   {INT_MAX, INT64_MAX, INT64_MAX, INT64_MAX, INT64_MIN},
                   {-1, -5, -7, -9, 3}};
    byte(2), int64(1000); // the section: version, frequency
    byte(1), int32(Integer(std::size(entries)));
    Byte name = 'a';
    for (const auto& e : entries) {
        byte(1);                                                 // the entry's version
        byte(1), int32(1), byte('A'), int32(0), int32(1), byte(name++); // call data of the first version
        int32(e.Calls), int64(e.Time), int64(e.Min), int64(e.Max);
        byte(1), int32(0); // no children
        int64(e.ChildrenTime), byte(0);
    }
    s.Seek(0, soBeginning);
    OutputGuard g{NewOutput()};
    Supports<IQxProfilerStream>(g.Out)->ReadFromStream(&s);
    IPtr<IQxMethodsList> l = List(g.Out);
    ASSERT_EQ(l->GetCount(), 3);
    // Goes through the sort fields from sfMethod to sfThread, so each order is made over the
    // extreme values, and asks for the texts that are computed and not just read.
    for (Word field = sfMethod; field <= sfThread; ++field) {
        l->SetSort(field);
        for (Integer i = 0; i < l->GetCount(); ++i) {
            IPtr<IQxMethodStatistics> e = l->GetItem(i);
            EXPECT_FALSE(e->GetSpendTimeWithoutChildrenText().empty());
            EXPECT_FALSE(e->GetAvgCallText().empty());
        }
    }
    // By name the third entry, c, comes last: its own time is -5 - 3 = -8.
    l->SetSort(sfMethod);
    EXPECT_EQ(l->GetItem(2)->GetSpendTimeWithoutChildren(), -8);
}

namespace {

// What a reader sees of an entry: its name, calls, times and children.
std::string Described(const IPtr<IQxMethodStatistics>& e) {
    std::string s = ToUtf8(e->GetDisplayMethod()) + " calls " + std::to_string(e->GetNumberOfCalls()) +
                    " time " + std::to_string(e->GetSpendTime()) + " min " + std::to_string(e->GetMinCall()) +
                    " max " + std::to_string(e->GetMaxCall()) + " own " +
                    std::to_string(e->GetSpendTimeWithoutChildren()) + " children (";
    IPtr<IQxMethodsList> children = e->GetChildrenCalls();
    for (Integer i = 0; i < children->GetCount(); ++i) s += Described(children->GetItem(i)) + ";";
    return s + ")";
}

std::string Described(const IPtr<IQxProfilerOutput>& o) {
    std::string s = "frequency " + std::to_string(o->GetPerformanceFrequency());
    IPtr<IQxMethodsList> l = List(o);
    for (Integer i = 0; i < l->GetCount(); ++i) s += " | " + Described(l->GetItem(i));
    return s;
}

template <class I> TBytes Written(const IPtr<I>& AItem) {
    TQRLMemoryStream s;
    Supports<IQxProfilerStream>(AItem)->WriteToStream(&s);
    return s.ToBytes();
}

} // namespace

// A stored section, entry or method data cut short anywhere is refused and leaves what it was read into as it
// was: the section's frequency and list, the entry's call data, counts, times and children, the data's lines.
TEST(ProfileFile, ReadsCutShortChangeNothing) {
    auto x = CD(u"BO", u"C", u"X", 3), y = CD(u"BO", u"C", u"Y", 3);
    auto z = CD(u"BO", u"C", u"Z", 4), w = CD(u"BO", u"C", u"W", 4);
    OutputGuard from{Replay({{true, x, 0}, {true, y, 2}, {false, y, 5}, {false, x, 9}})};
    OutputGuard into{Replay({{true, z, 0}, {true, w, 1}, {false, w, 3}, {false, z, 4}})};
    TBytes section = Written(from.Out);
    const Int64 frequency = 2000; // differs from the output's own
    // Both outputs run at 1000 ticks, so a frequency overwritten too early would go unnoticed. The
    // written section gets 2000, placed after its one version byte.
    std::memcpy(section.data() + 1, &frequency, 8);
    // This entry belongs to the list that the section case reads into. The entry case therefore
    // changes that output too, which works because each case takes its description afresh before
    // its first cut.
    IPtr<IQxMethodStatistics> entry = Entry(into.Out, u"BO.C.Z");
    IPtr<IQxMethodData> lines(new TQxProfilerDataStore::TQxMethodData({u"k"}, {String(u"v")}));
    const struct {
        const char* Name;
        TBytes Whole;
        std::function<void(TStream*)> Read;
        std::function<std::string()> Describe;
    } cases[] = {
        {"method data",
         Written(
             IPtr<IQxMethodData>(new TQxProfilerDataStore::TQxMethodData({u"a", u"b"}, {1, String(u"x")}))),
         [&](TStream* s) { Supports<IQxProfilerStream>(lines)->ReadFromStream(s); },
         [&] { return ToUtf8(lines->GetText()); }},
        {"entry", Written(Entry(from.Out, u"BO.C.X")),
         [&](TStream* s) { Supports<IQxProfilerStream>(entry)->ReadFromStream(s); },
         [&] { return Described(entry); }},
        {"section", section, [&](TStream* s) { Supports<IQxProfilerStream>(into.Out)->ReadFromStream(s); },
         [&] { return Described(into.Out); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string before = c.Describe();
        for (size_t cut = 1; cut < c.Whole.size(); ++cut) {
            SCOPED_TRACE(cut);
            TQRLMemoryStream part(TBytes(c.Whole.begin(), c.Whole.begin() + std::ptrdiff_t(cut)));
            EXPECT_ANY_THROW(c.Read(&part));
            EXPECT_EQ(c.Describe(), before);
        }
        TQRLMemoryStream all(c.Whole);
        c.Read(&all);
        EXPECT_NE(c.Describe(), before);
    }
    EXPECT_EQ(Described(into.Out).substr(0, 15), "frequency 2000 ");
    // Reading method data adds to the lines already present: k=v was there before and stays in
    // front.
    EXPECT_EQ(ToUtf8(lines->GetText()), "k=v\r\na=1\r\nb=x\r\n");
}

TEST(ProfileFile, ChildrenOfChildrenAreRefused) {
    // an entry whose child has a child of its own: written by hand, never by the profiler
    OutputGuard g{NewOutput()};
    auto stats = Supports<IQxProfilerOutputExportStatistics>(g.Out);
    // top and child are made outside any list. top is handed to the output below and goes with it;
    // child is not, since the list of children keeps a copy, and is disposed at the end.
    auto top = stats->CreateMethodStatistics(CD(u"BO", u"C", u"A", 1), ogbAreaClassMethod);
    auto child = stats->CreateMethodStatistics(CD(u"BO", u"C", u"B", 1), ogbAreaClassMethod);
    Supports<IQxMethodStatisticsInternals>(child)->AddChildCall(
        stats->CreateMethodStatistics(CD(u"BO", u"C", u"C", 1), ogbAreaClassMethod), 1);
    Supports<IQxMethodStatisticsInternals>(top)->AddChildCall(child, 1);
    Supports<IQxMethodsListInternals>(top->GetChildrenCalls())->FindByHash(child->GetHash());
    // the child kept in top's list is a copy made by the owner: give it a grandchild through its internals
    auto kept = top->GetChildrenCalls()->GetItem(0);
    Supports<IQxMethodStatisticsInternals>(kept)->AddChildCall(
        stats->CreateMethodStatistics(CD(u"BO", u"C", u"C", 1), ogbAreaClassMethod), 1);
    Supports<IQxMethodsListInternals>(g.Out)->Add(top);
    TQRLMemoryStream s;
    // Writing does not object to the deeper nesting; the reader has to refuse it.
    Supports<IQxProfilerStream>(g.Out)->WriteToStream(&s);
    OutputGuard back{NewOutput()};
    s.Seek(0, soBeginning);
    try {
        Supports<IQxProfilerStream>(back.Out)->ReadFromStream(&s);
        FAIL();
    } catch (const EProfiler& e) {
        EXPECT_EQ(e.Message(), u"Dáta nie sú konzistentné.");
    }
    Supports<IQxDisposable>(child)->Dispose();
}

TEST_F(ServiceTest, SaveToFileWritesAWholeProfile) {
    SetStore();
    fHandler->Start();
    fController->EnterProc(u"BO", u"C", u"M", nullptr, 10);
    fController->ExitProc(u"BO", u"C", u"M", nullptr, 30);
    fHandler->Stop();
    const std::string dir = ::testing::TempDir() + "/kb_profile_test";
    std::filesystem::create_directories(dir);
    // a file that cannot be made keeps the recording for the next save
    EXPECT_THROW(CFxProfilerOutputStatistic::SaveToFile(fHandler, FromUtf8(dir + "/missing/one.ap")), Exception);
    const String file = FromUtf8(dir + "/one.ap");
    // The refused attempt must not have consumed the recording, or this file would hold no BO.C.M.
    CFxProfilerOutputStatistic::SaveToFile(fHandler, file);
    TQxProfile p = Load(TQRLMemoryStream::LoadFileToBytes(file));
    auto m = Entry(p.ByAreaClassMethod, u"BO.C.M");
    EXPECT_TRUE(m && m->GetSpendTime() == 20);
    m = nullptr;
    DisposeProfile(p);
    const String second = FromUtf8(dir + "/two.ap");
    CFxProfilerOutputStatistic::SaveToFile(fHandler, second); // the recording was consumed
    // 68 bytes is the size of a profile of three empty outputs, as in the round-trip test.
    EXPECT_EQ(TQRLMemoryStream::LoadFileToBytes(second).size(), 68u);
    std::filesystem::remove_all(dir);
}

// A long profile is written in many small pieces: the cost of saving grows in proportion to its size.
TEST_F(ServiceTest, SavingALongProfileCostsInProportionToItsSize) {
    SetStore();
    fHandler->Start();
    const Integer methods = 1000;
    const String longName(2000, u'm');
    for (Integer i = 0; i < methods; ++i) {
        const String name = longName + FromUtf8(std::to_string(i));
        fController->EnterProc(u"BO", u"C", name, nullptr, 2 * i + 1);
        fController->ExitProc(u"BO", u"C", name, nullptr, 2 * i + 2);
    }
    fHandler->Stop();
    const std::string dir = ::testing::TempDir() + "/kb_long_profile_test";
    std::filesystem::create_directories(dir);
    const String file = FromUtf8(dir + "/long.ap");
    const auto started = ThreadCpuTime();
    CFxProfilerOutputStatistic::SaveToFile(fHandler, file);
    const auto spent = ThreadCpuTime() - started;
    EXPECT_LT(spent, std::chrono::seconds(3));
    // Counts 2000 characters of two bytes for each of 1000 methods, 4,000,000 bytes: a file this
    // large shows that the names were written and that the time measured is that of real work.
    EXPECT_GT(std::filesystem::file_size(ToUtf8(file)), uintmax_t(methods) * 2 * 2000);
    std::filesystem::remove_all(dir);
}

namespace {
// An area that notes the screen cursor whenever a class name is asked.
class TCursorArea : public TQxProfilerArea {
public:
    TCursorArea() : TQxProfilerArea(u"CUR", u"Cursor") {}
    std::vector<Integer> Cursors;
    // Sorting by method has to ask the area for class names, which gives the test a point inside
    // the sort at which to look at the cursor.
    String GetClassName(const IPtr<IQxProfilerMathodCallData>& ACallData) override {
        Cursors.push_back(Screen()->Cursor());
        return TQxProfilerArea::GetClassName(ACallData);
    }
};
} // namespace

TEST_F(ServiceTest, SortingShowsTheHourGlassAndRestoresTheCursor) {
    TCursorArea* area = new TCursorArea;
    fController->RegisterArea(IPtr<IQxProfilerArea>(area));
    OutputGuard g{CFxProfilerOutputStatistic::New(fHandler)};
    auto x = CD(u"CUR", u"C", u"X", 1), y = CD(u"CUR", u"C", u"Y", 1);
    for (auto* d : {&x, &y}) {
        Export(g.Out)->ReplayEnter(*d, 10, nullptr);
        Export(g.Out)->ReplayExit(*d, 20, nullptr);
    }
    // A cursor other than the default, so that restoring the previous one can be told from a reset
    // to crDefault.
    Screen()->SetCursor(crHandPoint);
    List(g.Out)->SortBy(sfMethod);
    // Without this check the loop would pass with no cursor noted at all.
    ASSERT_FALSE(area->Cursors.empty());
    for (Integer c : area->Cursors) EXPECT_EQ(c, crHourGlass);
    EXPECT_EQ(Screen()->Cursor(), crHandPoint);
    Screen()->SetCursor(crDefault);
}

TEST_F(ServiceTest, TheFrameworkAreas) {
    RegisterProfilerAreas(fService);
    const struct {
        const char16_t* Code;
        const char16_t* Full;
        Integer Colour;
    } expected[] = {{u"BO", u"BusinessObject", 0x7EFF98}, {u"TCP", u"TCP/IP", 0xC8C8FF},
                    {u"E", u"Exception", 0xAED5DA},       {u"DSQL", u"Dynamic SQL", 0x88A9BF},
                    {u"BND", u"Backend", 0xC6D6FF}};
    for (const auto& e : expected) {
        IPtr<IQxProfilerArea> area = fController->FindArea(e.Code);
        EXPECT_EQ(area->GetFullAreaName(), e.Full);
        EXPECT_EQ(area->GetBackgroundColor(), e.Colour);
        EXPECT_EQ(area->GetFontColor(), cProfilerSysWindowText);
    }
    {
        IPtr<IQxProfilerAreaFrame> e = Supports<IQxProfilerAreaFrame>(fController->FindArea(u"E"));
        ASSERT_TRUE(e);
        std::unique_ptr<TForm> form(e->CreateForm(nullptr));
        auto* areaForm = dynamic_cast<TQxProfilerAreaForm*>(form.get());
        ASSERT_TRUE(areaForm);
        EXPECT_EQ(form->ClassName(), u"TQxProfilerEWrapperForm");
        EXPECT_EQ(areaForm->lblDescription->Caption(), u"No detail avaliable.");
        EXPECT_EQ(areaForm->DockTo(), areaForm);
        EXPECT_THROW(areaForm->UpdateData(nullptr), EAssertionFailed);
    }
    IPtr<IQxProfilerArea> stcl = fController->FindArea(u"STCL");
    EXPECT_EQ(stcl->GetFullAreaName(), u"STCL");
    EXPECT_THROW(RegisterProfilerAreas(fService), EAssertionFailed); // the codes are registered once

    // without a repository layer every class text is shown as it is
    EXPECT_EQ(fController->FindArea(u"BO")->GetClassName(CD(u"BO", u"0123456789ABCDEFGHIJKLMNOP", u"M", 1)),
              u"0123456789ABCDEFGHIJKLMNOP");
}

namespace {

// An area that names every class it is asked about, and counts the questions.
template <class A> class TNamingArea : public A {
public:
    int Asked = 0;

protected:
    // Answers in place of the lookup that an area makes to turn a class text into a readable name;
    // returning true tells the area to show AName.
    bool DescriptorName(const String&, String& AName) override {
        ++Asked;
        AName = u"Faktúra";
        return true;
    }
};

} // namespace

// BO asks the descriptors for every text, ROL and DT only for packed GUIDs; the other areas never.
TEST(ProfilerAreas, WhichClassTextsAskTheDescriptor) {
    const String packed = u"0123456789ABCDEFGHIJKLMNOP";
    auto* bo = new TNamingArea<TQxProfilerAreaBO>;
    auto* rol = new TNamingArea<TQxProfilerAreaRoll>;
    auto* dt = new TNamingArea<TQxProfilerAreaDataSet>;
    auto* pch = new TNamingArea<TQxProfilerAreaPersistChannel>;
    IPtr<IQxProfilerArea> keep[] = {IPtr<IQxProfilerArea>(bo), IPtr<IQxProfilerArea>(rol), IPtr<IQxProfilerArea>(dt),
                                    IPtr<IQxProfilerArea>(pch)};
    const struct {
        TQxProfilerAreaFrame* Area;
        int* Asked;
        const char16_t* Text;
        const char16_t* Shown;
    } cases[] = {{pch, &pch->Asked, u"TQxFoo", u"TQxFoo"},       {pch, &pch->Asked, packed.c_str(), packed.c_str()},
                 {rol, &rol->Asked, u"TQxFoo", u"TQxFoo"},       {dt, &dt->Asked, u"TQxFoo", u"TQxFoo"},
                 {rol, &rol->Asked, packed.c_str(), u"Faktúra"}, {dt, &dt->Asked, packed.c_str(), u"Faktúra"},
                 {bo, &bo->Asked, u"TQxFoo", u"Faktúra"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Area->GetArea() + u" " + c.Text));
        const int before = *c.Asked;
        EXPECT_EQ(c.Area->GetClassName(CD(c.Area->GetArea().c_str(), c.Text, u"M", 1)), c.Shown);
        // A text shown unchanged must not have caused a question, and a replaced one exactly one.
        EXPECT_EQ(*c.Asked - before, String(c.Shown) == c.Text ? 0 : 1);
    }
}

// --- the project extension ---

namespace {

class LogProject : public TInterfacedObject, public IQxProject {
    QX_INTERFACES(TInterfacedObject, IQxProject)
public:
    void SetErrorExitCode() override {}
    // Puts enter or leave in front of the text, so nesting can be read from the order of Lines; a
    // leave without text gives the word and a space.
    void Log(TQxFineLogLevel ALevel, const String& AText) override {
        Lines.push_back((ALevel == llEnter ? u"enter " : ALevel == llLeave ? u"leave " : u"") + AText);
    }
    void LogFmt(TQxFineLogLevel ALevel, const String& AText, TVarRecs) override { Log(ALevel, AText); }
    String ApplicationTitle() override { return u"test"; }
    Integer GetExitCode() override { return 0; }
    IPtr<IQxApplication> GetApplication() override { return nullptr; }
    std::vector<String> Lines;
};

} // namespace

TEST(ProfilerProject, RegistersTheServiceAreasAndStore) {
    IPtr<IQxApplicationContext> top(new TQxApplicationContext);
    auto* project = new LogProject;
    IPtr<IQxProject> p(project);
    IPtr<TQxProfilerProject> ext(QxNew<TQxProfilerProject>());
    ext->ConnectToAppContext(top);
    ext->RegisterAplicationContextExtensions(p, top);
    ext->InitializeAplicationContextExtensions(p, top);
    // Each enter is closed by a leave: InitStore inside the data store step, both inside the
    // initialisation, with the event step after them. Registration logs nothing, as the first line
    // is already from the initialisation.
    EXPECT_EQ(project->Lines, (std::vector<String>{u"enter TQxProfilerProject.InitializeAplicationContextExtensions",
                                                   u"enter DoInitializeAplicationContextExtensions_DataStore",
                                                   u"enter InitStore", u"leave ", u"leave ",
                                                   u"enter RegisterAplicationContextExtensions_AppEvents",
                                                   u"leave ", u"leave "}));
    IPtr<IQxProfilerACe> service = AppContextGet<IQxProfilerACe>(top);
    IPtr<IQxProfilerACeController> controller = Supports<IQxProfilerACeController>(service);
    EXPECT_EQ(controller->FindArea(u"SRV")->GetFullAreaName(), u"ApplicationServer");
    EXPECT_EQ(controller->FindArea(u"STCL")->GetFullAreaName(), u"STCL");
    EXPECT_FALSE(Supports<IQxProfilingHandler>(service)->GetEnabled()); // no ProfilingAutoStart switch
    // the frame's exception hooks mark through the area "E" now
    ASSERT_TRUE(GetProcessProfiler());
    Supports<IQxProfilingHandler>(service)->Start();
    // Goes through the process-wide profiler and not through the service; the entry found below
    // under area E shows that both lead to the same store.
    GetProcessProfiler()->EnterProc(u"EFoo", u"ExceptNotifyProc");
    GetProcessProfiler()->ExitProc(u"EFoo", u"ExceptNotifyProc");
    Supports<IQxProfilingHandler>(service)->Stop();
    {
        OutputGuard g{CFxProfilerOutputStatistic::New(Supports<IQxProfilingHandler>(service))};
        Supports<IQxExportStatistics>(service)->ExportStatistics(Supports<IInterface>(g.Out), ogbAreaClassMethod);
        EXPECT_TRUE(Entry(g.Out, u"E.EFoo.ExceptNotifyProc"));
    }
    // the keys reach the extension from any form of the application, and still reach the control
    int shown = 0;
    // The hook gets one function that makes the form and one that shows it. Here the second only
    // counts, so the test opens no window through it.
    TQxProfilerACe::SetShowFormHook({[](TQxProfilerACe&) { return new TForm(nullptr); }, [&](TForm*) { ++shown; }});
    TForm form(nullptr);
    TEdit edit(&form);
    edit.SetParent(&form);
    int keys = 0;
    struct Counter {
        int* Keys;
        void KeyDown(TObject*, Word&, TShiftState) { ++*Keys; }
    } counter{&keys};
    edit.OnKeyDown = TKeyboardEvent(&counter, &Counter::KeyDown);
    const TShiftState ctrlShift = TShiftState((1u << ssCtrl) | (1u << ssShift));
    const struct {
        TShiftState Shift;
        Word Key;
        int Shown;
    } presses[] = {{ctrlShift, 0x7B, 0},
                   {TShiftState(ctrlShift | (1u << ssAlt)), 0x7A, 0},
                   {TShiftState((1u << ssShift) | (1u << ssAlt)), 0x7B, 0},
                   {TShiftState(ctrlShift | (1u << ssAlt)), 0x7B, 1},
                   {TShiftState(ctrlShift | (1u << ssAlt)), 0x7B, 2}};
    // The first three presses lack Alt, have another key, or lack Ctrl. Only Ctrl, Alt and Shift
    // together with 0x7B show the form, and a repeat shows it again.
    for (const auto& k : presses) {
        // The message is sent with the key alone, so the modifiers are set beforehand in the
        // shared keyboard state.
        SetKeyboardShiftState(k.Shift);
        edit.Perform(WM_KEYDOWN, k.Key, 0);
        EXPECT_EQ(shown, k.Shown) << k.Shift << " " << k.Key;
    }
    // The extension listens without taking the key away: the edit's handler saw the five presses,
    // those that showed the form included.
    EXPECT_EQ(keys, 5);
    ext->Dispose();
    // The modifiers of the last press are still set, so this press would raise shown to 3 if the
    // extension were still listening.
    edit.Perform(WM_KEYDOWN, 0x7B, 0); // disposed: no longer listens
    EXPECT_EQ(shown, 2);
    SetKeyboardShiftState(0);
    // The hook refers to shown, a local of this test, and must be gone before it is.
    TQxProfilerACe::SetShowFormHook({});
    service = nullptr;
    controller = nullptr;
    Supports<IQxDisposable>(top)->Dispose();
    EXPECT_FALSE(GetProcessProfiler());
}

// The project disposes its data store before the application context disposes the service: profiling that still
// runs then (started by the switch or the form and never stopped) ends with it, so that what is measured during
// the rest of the shutdown, the exception hooks included, records nothing instead of raising.
TEST(ProfilerProject, ProfilingStillRunningEndsWithTheStore) {
    IPtr<IQxApplicationContext> top(new TQxApplicationContext);
    IPtr<IQxProject> p(new LogProject);
    IPtr<TQxProfilerProject> ext(QxNew<TQxProfilerProject>());
    ext->ConnectToAppContext(top);
    ext->RegisterAplicationContextExtensions(p, top);
    ext->InitializeAplicationContextExtensions(p, top);
    IPtr<IQxProfilerACe> service = AppContextGet<IQxProfilerACe>(top);
    IPtr<IQxProfilingHandler> handler = Supports<IQxProfilingHandler>(service);
    // Started twice, so ending the run must clear the whole nesting and not just one level.
    handler->Start();
    handler->Start();
    // Taken before the store is gone, like a reference that other code still holds during
    // shutdown.
    IPtr<IQxProfiler> store = service->GetStoreClosingProfiler();
    ext->Dispose();
    EXPECT_FALSE(handler->GetEnabled());
    EXPECT_NO_THROW({
        store->EnterProc(u"TLocalStore", u"Close", nullptr);
        store->ExitProc(u"TLocalStore", u"Close", nullptr);
    });
    // Still present, as the context is not disposed yet; a call through it must be ignored and not
    // raise for want of a store.
    ASSERT_TRUE(GetProcessProfiler());
    EXPECT_NO_THROW(GetProcessProfiler()->EnterProc(u"EFoo", u"ExceptNotifyProc"));
    handler = nullptr;
    service = nullptr;
    store = nullptr;
    Supports<IQxDisposable>(top)->Dispose();
}
