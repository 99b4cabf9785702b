// The SQL tokenizer over a script of ordinary statements (keywords, names, parameters, strings, numbers,
// comments), from 16 KB to 1 MB of text. Every token tries the rules in order at the scan position, so the
// time per megabyte must stay the same as the script grows.
#include <benchmark/benchmark.h>

#include "backend/uSql.h"
#include "system/QALPcre.h"

namespace {

String Script(size_t AChars) {
    const String statement =
        u"-- balances of the accounts\r\n"
        u"SELECT a.ID, a.NAME, SUM(b.AMOUNT) AS TOTAL, 'EUR' AS CURRENCY\r\n"
        u"  FROM ACCOUNTS a LEFT OUTER JOIN BOOKINGS b ON b.ACCOUNT = a.ID\r\n"
        u" WHERE a.NAME <> :NAME AND (b.VER = 2 OR b.AMOUNT > 1250.50) /* only booked */\r\n"
        u" GROUP BY a.ID, a.NAME\r\n"
        u"HAVING COUNT(*) >= 3 ORDER BY 3, a.NAME;\r\n";
    String sql;
    sql.reserve(AChars + statement.size());
    while (sql.size() < AChars) sql += statement;
    return sql;
}

void BM_SqlTokenizeScript(benchmark::State& AState) {
    static const bool started = (InitializePCRE(), true);
    (void)started;
    const String sql = Script(size_t(AState.range(0)));
    size_t tokens = 0;
    for (auto _ : AState) {
        tokens = 0;
        for (auto t = TQxSqlTokenizer::New(sql); !t->GetEOF(); t->Next()) ++tokens;
        benchmark::DoNotOptimize(tokens);
    }
    AState.counters["tokens"] = double(tokens);
    AState.SetBytesProcessed(int64_t(AState.iterations()) * int64_t(sql.size() * sizeof(Char)));
}

} // namespace

BENCHMARK(BM_SqlTokenizeScript)->RangeMultiplier(4)->Range(16 << 10, 1 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
