// The driver through its exports: a payment order of 100,000 rows exported, a statement file of 100,000
// lines imported. Each is reported as a ratio to libxml2 parsing the same XML document alone (the order
// document for the export, the produced statement document for the import).
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include <libxml/parser.h>

#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Encoding.h"

namespace fs = std::filesystem;

namespace {

constexpr int ROWS = 100000;

using TInitDriverProperties = int32_t (*)(const uint8_t*, int32_t);
using TSendPaymentOrder = int32_t (*)(const uint8_t*, int32_t);
using TReceiveBankStatement = int32_t (*)();
using TGetReceivedData = int32_t (*)(uint8_t*, int32_t);
using TSetExtraProperty = int32_t (*)(const char16_t*, const char16_t*);

// The driver library with its exports bound, a temporary folder and the input of both operations.
// The constructor does all the preparation and runs each operation once; the benchmarks read the
// two flags and the documents it leaves behind.
struct TDriver {
    void* Handle = nullptr;
    TInitDriverProperties InitDriverProperties = nullptr;
    TSendPaymentOrder SendPaymentOrder = nullptr;
    TReceiveBankStatement ReceiveBankStatement = nullptr;
    TGetReceivedData GetReceivedData = nullptr;
    TSetExtraProperty SetExtraProperty = nullptr;
    fs::path Dir, ExportDir, ImportDir;
    std::string Order;     // the payment-order document (UTF-8)
    TBytes Statement;      // the statement document the driver produced (UTF-16LE)
    bool ExportWorks = false, ImportWorks = false;

    // F is deduced from the field passed in, so the cast takes the signature that field declares
    // and nothing checks it against the library. An export that is not found ends the process with
    // code 1, before anything is measured.
    template <class F> void Bind(F& AFunction, const char* AName) {
        AFunction = reinterpret_cast<F>(::dlsym(Handle, AName));
        if (!AFunction) {
            std::fprintf(stderr, "driver_bench: no export %s\n", AName);
            std::exit(1);
        }
    }

    TDriver() {
        InitializeuParams();
        InitializeuParamsStream();
        // RTLD_NOW resolves the library's function symbols at once, so a missing one is reported
        // here and not in the middle of a run. RTLD_LOCAL keeps its symbols out of the lookup for
        // libraries loaded later.
        Handle = ::dlopen(KB_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
        if (!Handle) {
            std::fprintf(stderr, "driver_bench: %s\n", ::dlerror());
            std::exit(1);
        }
        Bind(InitDriverProperties, "InitDriverProperties");
        Bind(SendPaymentOrder, "SendPaymentOrder");
        Bind(ReceiveBankStatement, "ReceiveBankStatement");
        Bind(GetReceivedData, "GetReceivedData");
        Bind(SetExtraProperty, "SetExtraProperty");
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and holds the real folder name afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "driver-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::exit(1);
        Dir = pattern;
        ExportDir = Dir / "export";
        ImportDir = Dir / "import";
        fs::create_directories(ExportDir);
        fs::create_directories(ImportDir);
        // Both inputs have to exist before the trial runs at the end of the constructor: Export
        // sends Order, and Import reads the statement file from ImportDir.
        MakeOrder();
        MakeStatementFile();
        TQxParameters settings;
        settings.NewFromDataType(dtString, u"ExportPath")->SetAsString(FromUtf8(ExportDir.string()));
        settings.NewFromDataType(dtString, u"ImportPath")->SetAsString(FromUtf8(ImportDir.string()));
        // The settings cross the library boundary as one block of bytes with its length, not as an
        // object.
        const TBytes block = settings.SaveToBytes();
        InitDriverProperties(block.data(), static_cast<int32_t>(block.size()));
        SetExtraProperty(u"ImportFile", u"statement.txt");
        // The trial runs decide whether the benchmarks run or are skipped. The import also fills
        // Statement, which BM_LibxmlParseStatement parses and whose size BM_DriverImport uses for
        // its buffer.
        ExportWorks = Export();
        ImportWorks = Import(Statement);
    }
    ~TDriver() {
        // The error code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        fs::remove_all(Dir, ec);
    }

    void MakeOrder() {
        Order = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZELVOR-JW-PaymentOrder><SentDate>20261210</SentDate>"
                "<DueDate>20261211</DueDate><BankAccount><BankAccount>19-2000145399/7910</BankAccount>"
                "<CurrencyCode>EUR</CurrencyCode></BankAccount><Rows>\n";
        char row[1024];
        for (int i = 0; i < ROWS; ++i) {
            // Rows 3, 7, 11 and so on are foreign: payment type 2 and an IBAN as the target
            // account. The others have type 1 and a domestic account number.
            const bool foreign = i % 4 == 3;
            // For i = 1203 the row is foreign, with amount 1203.03, urgent 1, payment type 2,
            // foreign issue 1, street number 3, variable symbol 2027203 and specific symbol 203. A
            // row must stay below 1024 bytes, or snprintf cuts it and the XML is no longer well
            // formed.
            std::snprintf(row, sizeof row,
                          "<Row><Amount>%d.%02d</Amount><Urgent>%d</Urgent><PaymentType>%d</PaymentType>"
                          "<ForeignIssue>%d</ForeignIssue><TargetBankAccount>%s</TargetBankAccount>"
                          "<TargetCompany><Name>Firma č. %d, s.r.o.</Name><Street>Hlavná %d</Street>"
                          "<City>Žilina</City><PostCode>01001</PostCode><Country>SK</Country></TargetCompany>"
                          "<VarSymbol>%d</VarSymbol><ConstSymbolCode>0308</ConstSymbolCode>"
                          "<SpecSymbol>%d</SpecSymbol><Description>Faktúra %d</Description>"
                          "<CurrencyCode>EUR</CurrencyCode><SwiftCode>BKAUAT</SwiftCode>"
                          "<TargetBankCountryCode>AT</TargetBankCountryCode></Row>\n",
                          i % 100000, i % 100, i % 2, foreign ? 2 : 1, 1 + i % 3,
                          foreign ? "AT611904300234573201" : "000019-0123456789/0900", i, i % 200, 2026000 + i,
                          i % 1000, i);
            Order += row;
        }
        Order += "</Rows></ZELVOR-JW-PaymentOrder>\n";
    }

    void MakeStatementFile() {
        std::string text;
        char line[512];
        for (int i = 0; i < ROWS; ++i) {
            // 38 columns; whole amounts read alike under every decimal separator
            std::snprintf(line, sizeof line,
                          ";2000145399;;X-%d;0123456789;;;2026-12-%02d;;;;EUR;;;;;;;;;;;%d;VS:%010d;"
                          "Úhrada faktúry %d;;;;;SS:%d;KS:0308;Kelvara;Platba;Žilina;;;;TRANSFER\r\n",
                          i, 1 + i % 28, (i % 2 ? -1 : 1) * (i % 5000 + 1), i, i, i % 100);
            text += line;
        }
        // The literals are UTF-8 while the file is written in code page 1250, so the text goes
        // through String to be recoded. The caller owns the encoding object, hence the unique_ptr.
        std::unique_ptr<TEncoding> cp1250(TEncoding::GetEncoding(1250));
        const TBytes bytes = cp1250->GetBytes(FromUtf8(text));
        // Binary mode keeps the CRLF of each line as it is. The stream is a temporary that closes
        // at the end of the statement, so the file is complete on disk before Import asks for it.
        std::ofstream(ImportDir / "statement.txt", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // With the error code a folder that cannot be opened gives an empty loop, and a file that
    // cannot be removed is passed over.
    void ClearExports() {
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(ExportDir, ec)) fs::remove(e.path(), ec);
    }

    bool Export() {
        ClearExports(); // an existing file would be a question nobody answers
        return SendPaymentOrder(reinterpret_cast<const uint8_t*>(Order.data()),
                                static_cast<int32_t>(Order.size())) == 1;
    }

    // The import takes two calls: the first returns the size of the document in bytes, the second
    // fills a buffer of that size. A size of zero or less is a failure and leaves AOut as it was;
    // a count that differs from the size also fails.
    bool Import(TBytes& AOut) {
        const int32_t size = ReceiveBankStatement();
        if (size <= 0) return false;
        AOut.resize(static_cast<size_t>(size));
        return GetReceivedData(AOut.data(), size) == size;
    }
};

// Built on the first call, so the first benchmark that runs loads the library and makes the inputs
// before its timed loop. All four benchmarks share the one object.
TDriver& Driver() {
    static TDriver driver;
    return driver;
}

void BM_DriverExport(benchmark::State& state) {
    TDriver& d = Driver();
    if (!d.ExportWorks) {
        state.SkipWithError("SendPaymentOrder failed");
        return;
    }
    for (auto _ : state) {
        // Removing the previous export stays out of the time, but it has to happen before every
        // run.
        state.PauseTiming();
        d.ClearExports();
        state.ResumeTiming();
        if (d.SendPaymentOrder(reinterpret_cast<const uint8_t*>(d.Order.data()),
                               static_cast<int32_t>(d.Order.size())) != 1)
            state.SkipWithError("SendPaymentOrder failed");
    }
}

void BM_LibxmlParseOrder(benchmark::State& state) {
    TDriver& d = Driver();
    for (auto _ : state) {
        // XML_PARSE_HUGE lifts the parser's built-in size limits. Building the tree and freeing it
        // are both inside the measured time.
        xmlDocPtr doc = xmlReadMemory(d.Order.data(), static_cast<int>(d.Order.size()), "order.xml", nullptr,
                                      XML_PARSE_HUGE);
        if (!doc) state.SkipWithError("libxml2 could not parse the order");
        xmlFreeDoc(doc);
    }
}

void BM_DriverImport(benchmark::State& state) {
    TDriver& d = Driver();
    if (!d.ImportWorks) {
        state.SkipWithError("ReceiveBankStatement failed");
        return;
    }
    // the host's buffer is ready, as the first run sized it: the runs measure the driver, not its zero-fill
    TBytes out(d.Statement.size());
    // Import resizes the buffer to the size it already has as long as the document does not grow,
    // so no memory is allocated for it here.
    for (auto _ : state)
        if (!d.Import(out)) state.SkipWithError("ReceiveBankStatement failed");
}

void BM_LibxmlParseStatement(benchmark::State& state) {
    TDriver& d = Driver();
    if (!d.ImportWorks) {
        state.SkipWithError("no statement document to parse");
        return;
    }
    for (auto _ : state) {
        // The size is in bytes although the text is UTF-16. No encoding is passed, so libxml2
        // works it out from the start of the document.
        xmlDocPtr doc = xmlReadMemory(reinterpret_cast<const char*>(d.Statement.data()),
                                      static_cast<int>(d.Statement.size()), "statement.xml", nullptr,
                                      XML_PARSE_HUGE);
        if (!doc) state.SkipWithError("libxml2 could not parse the statement");
        xmlFreeDoc(doc);
    }
}

BENCHMARK(BM_DriverExport)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LibxmlParseOrder)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DriverImport)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_LibxmlParseStatement)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The console report plus the two ratios at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // Stores the time of every run that did not fail and is not an aggregate, then prints the
    // usual report. With repetitions the last one stays, as they share a name.
    void ReportRuns(const std::vector<Run>& reports) override {
        for (const Run& r : reports)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration) fTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(reports);
    }
    void Ratio(const char* ALabel, const std::string& ADriver, const std::string& ALibxml) {
        // names carry their options ("BM_DriverExport/min_time:2.000"): match the prefix
        auto find = [&](const std::string& AName) {
            // The slash is part of the prefix, so a benchmark whose name merely starts with the
            // same letters does not match.
            for (auto it = fTimes.begin(); it != fTimes.end(); ++it)
                if (it->first == AName || it->first.rfind(AName + "/", 0) == 0) return it;
            return fTimes.end();
        };
        auto d = find(ADriver), x = find(ALibxml);
        if (d == fTimes.end() || x == fTimes.end() || x->second <= 0) {
            std::printf("%s: not measured (the driver's operation failed or a run was filtered out)\n", ALabel);
            return;
        }
        // A driver time of 300 ms against a parse of 100 ms prints a ratio of 3.00. Both times
        // must be in the same unit, which holds because all four benchmarks are registered in
        // milliseconds.
        std::printf("%s: %.1f ms, libxml2 parse %.1f ms, ratio %.2f (bar: 3)\n", ALabel, d->second, x->second,
                    d->second / x->second);
    }

private:
    std::map<std::string, double> fTimes;
};

} // namespace

int main(int argc, char** argv) {
    // The process keeps the heap memory it freed, as a host that has handled one large document does: no
    // run, of the driver or of libxml2, pays again for the first touch of that memory (page faults cost
    // much on virtual machines and would decide the figures).
    if (!std::getenv("DRIVER_BENCH_TRIM")) {
        ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
        ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    }
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The ratios can be printed only after the run, when the reporter has collected the times.
    reporter.Ratio("export of 100,000 rows", "BM_DriverExport", "BM_LibxmlParseOrder");
    reporter.Ratio("import of 100,000 lines", "BM_DriverImport", "BM_LibxmlParseStatement");
    benchmark::Shutdown();
    return 0;
}
