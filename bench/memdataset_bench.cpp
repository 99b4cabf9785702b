// The memory dataset against an in-memory SQLite table doing the same work: loading 100,000 rows, sorting
// them by two fields, and locating 1,000 keys (no index on either side).
#include <benchmark/benchmark.h>

#include <memory>

#include "datasets/RxMemDS.h"
#include "persist/SQLite3DB.h"

namespace {

// Does each job once on TRxMemoryData and once on SQLite, over rows computed from the row number
// by the same formulas, so both sides hold equal data. The load benchmarks build a new store in
// each pass and so time creation as well. The sort and locate benchmarks fill their store before
// the loop and time only the operation.
constexpr Integer kRows = 100000;
constexpr Integer kLookups = 1000;

// 7919 and 1000 share no factor, so the rows spread evenly over 1000 names, 100 rows each. Row 2
// gives 15838 % 1000, hence Name838.
String NameOf(Integer i) { return u"Name" + IntToStr(static_cast<Integer>((Int64(i) * 7919) % 1000)); }
// The product needs 64 bits: for the last row it is 99999 * 104729 = 10,472,795,271. Row 1 falls
// in group 66 and row 2 in group 35.
Integer GroupOf(Integer i) { return static_cast<Integer>((Int64(i) * 104729) % 97); }

std::unique_ptr<TRxMemoryData> NewMemory() {
    auto ds = std::make_unique<TRxMemoryData>();
    ds->FieldDefs()->Add(u"ID", ftInteger);
    ds->FieldDefs()->Add(u"Name", ftWideString, 20);
    ds->FieldDefs()->Add(u"Grp", ftInteger);
    ds->FieldDefs()->Add(u"Amount", ftFloat);
    ds->Open();
    return ds;
}

void FillMemory(TRxMemoryData& ds) {
    ds.DisableControls();
    for (Integer i = 0; i < kRows; ++i) ds.AppendRecord({i, NameOf(i), GroupOf(i), i * 0.5});
    ds.EnableControls();
}

std::unique_ptr<TSQLite3Database> NewSQLite() {
    auto db = std::make_unique<TSQLite3Database>();
    db->SetFileName(u":memory:");
    db->Open();
    db->ExecSQL(u"CREATE TABLE t (ID INTEGER, Name TEXT, Grp INTEGER, Amount DOUBLE)");
    return db;
}

void FillSQLite(TSQLite3Database& db) {
    // One transaction spans all inserts; without it SQLite would commit each row by itself.
    db.ExecSQL(u"BEGIN");
    std::unique_ptr<TSQLite3Statement> ins(db.CreateStatement(u"INSERT INTO t VALUES (?, ?, ?, ?)"));
    for (Integer i = 0; i < kRows; ++i) {
        ins->BindInteger(1, i);
        ins->BindText(2, NameOf(i));
        ins->BindInteger(3, GroupOf(i));
        ins->BindDouble(4, i * 0.5);
        ins->Step();
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        ins->Reset();
    }
    ins.reset();
    db.ExecSQL(u"COMMIT");
}

void BM_MemoryLoad(benchmark::State& state) {
    for (auto _ : state) {
        auto ds = NewMemory();
        FillMemory(*ds);
        benchmark::DoNotOptimize(ds->RecordCount());
    }
}
BENCHMARK(BM_MemoryLoad)->Unit(benchmark::kMillisecond);

void BM_SQLiteLoad(benchmark::State& state) {
    for (auto _ : state) {
        auto db = NewSQLite();
        FillSQLite(*db);
    }
}
BENCHMARK(BM_SQLiteLoad)->Unit(benchmark::kMillisecond);

void BM_MemorySortTwoFields(benchmark::State& state) {
    auto ds = NewMemory();
    FillMemory(*ds);
    // Flipping the direction makes each pass after the first start from rows in the opposite
    // order, not from rows already sorted as asked.
    bool descending = false;
    for (auto _ : state) {
        ds->SortOnFields(u"Grp;Name", false, descending);
        descending = !descending;
    }
}
BENCHMARK(BM_MemorySortTwoFields)->Unit(benchmark::kMillisecond);

void BM_SQLiteSortTwoFields(benchmark::State& state) {
    auto db = NewSQLite();
    FillSQLite(*db);
    bool descending = false;
    for (auto _ : state) {
        std::unique_ptr<TSQLite3Statement> q(db->CreateStatement(
            descending ? u"SELECT ID FROM t ORDER BY Grp DESC, Name DESC" : u"SELECT ID FROM t ORDER BY Grp, Name"));
        // SQLite hands out rows as they are stepped, so the loop reads to the end; n counts the
        // odd IDs.
        Integer n = 0;
        while (q->Step()) n += q->ColumnAsInteger(0) & 1;
        benchmark::DoNotOptimize(n);
        descending = !descending;
    }
}
BENCHMARK(BM_SQLiteSortTwoFields)->Unit(benchmark::kMillisecond);

void BM_MemoryLocate(benchmark::State& state) {
    auto ds = NewMemory();
    FillMemory(*ds);
    for (auto _ : state) {
        Integer found = 0;
        // The largest key is 999 * 97 = 96903, below kRows, so the keys are distinct and each one
        // exists.
        for (Integer k = 0; k < kLookups; ++k) found += ds->Locate(u"ID", Variant((k * 97) % kRows), 0) ? 1 : 0;
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_MemoryLocate)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_SQLiteLocate(benchmark::State& state) {
    auto db = NewSQLite();
    FillSQLite(*db);
    // LIMIT 1 ends the scan at the first match, so a lookup reads only the rows up to its key.
    std::unique_ptr<TSQLite3Statement> q(db->CreateStatement(u"SELECT ROWID FROM t WHERE ID = ? LIMIT 1"));
    for (auto _ : state) {
        Integer found = 0;
        for (Integer k = 0; k < kLookups; ++k) {
            q->BindInteger(1, (k * 97) % kRows);
            found += q->Step() ? 1 : 0;
            q->Reset();
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_SQLiteLocate)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
