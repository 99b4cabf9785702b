// //Row[Amount > 100] over a document of 100,000 rows built in memory: this engine against libxml2.
//
// The engine compares a node-set with a number through their strings (its documented rule), libxml2
// through numbers. The amounts are written with three integer digits and never end in ".00", so both
// orders agree and both engines select the same rows; the row counts are checked before timing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <libxml/tree.h>
#include <libxml/xpath.h>

#include "xmlengine/uRtlZideXPathExpression.h"

namespace {

constexpr int ROWS = 100000;

// Worked through: i = 27 gives 27 * 37 = 999 and 1 + 27, so "999.28"; i = 327 gives "099.31", and
// i = 300 gives "100.04". The zero padding is what puts "099.31" below "100" as text; "99.31"
// would sort above it. "100.04" is greater than "100" both as text and as a number, so the border
// case agrees as well.
std::string AmountText(int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%03d.%02d", (i * 37) % 1000, 1 + i % 99);
    return buf;
}

// impl must stay declared before doc: members are initialised in declaration order, and doc is
// created from impl.
struct TEngineDoc {
    TDomImplementation* impl = new TDomImplementation(nullptr);
    TDomDocumentXPath* doc = TDomDocumentXPath::Create(impl);
    TEngineDoc() {
        TDomElement* table = TDomElement::CreateNS(doc, u"", u"Table");
        doc->AppendChild(table);
        for (int i = 0; i < ROWS; ++i) {
            TDomElement* row = TDomElement::CreateNS(doc, u"", u"Row");
            table->AppendChild(row);
            // Builds an element under the current row and puts the value in a text node below it,
            // the shape xmlNewChild gives the libxml2 tree when it is passed content.
            auto child = [&](const char16_t* name, const std::string& value) {
                TDomElement* e = TDomElement::CreateNS(doc, u"", name);
                row->AppendChild(e);
                TDomText* t = TDomText::Create(doc);
                t->SetData(FromUtf8(value));
                e->AppendChild(t);
            };
            child(u"Id", std::to_string(i));
            child(u"Amount", AmountText(i));
        }
    }
    ~TEngineDoc() { delete impl; }
};

// Must build the same tree from the same AmountText values as TEngineDoc, or the row counts stop
// matching. The temporary strings may die after each call because xmlNewChild copies the content.
struct TLibxmlDoc {
    xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
    TLibxmlDoc() {
        xmlNodePtr table = xmlNewNode(nullptr, BAD_CAST "Table");
        xmlDocSetRootElement(doc, table);
        for (int i = 0; i < ROWS; ++i) {
            xmlNodePtr row = xmlNewChild(table, nullptr, BAD_CAST "Row", nullptr);
            xmlNewChild(row, nullptr, BAD_CAST "Id", BAD_CAST std::to_string(i).c_str());
            xmlNewChild(row, nullptr, BAD_CAST "Amount", BAD_CAST AmountText(i).c_str());
        }
    }
    ~TLibxmlDoc() { xmlFreeDoc(doc); }
};

// Built on the first call and kept until exit. Both benchmarks reach it through CheckSameRows
// before their loops, so building the rows is never timed.
TEngineDoc& EngineDoc() {
    static TEngineDoc d;
    return d;
}
TLibxmlDoc& LibxmlDoc() {
    static TLibxmlDoc d;
    return d;
}

// Gives -1 when the evaluation fails, which CheckSameRows tells apart from a real count.
int EngineCount(const String& query) {
    TXPathExpression x(nullptr);
    x.SetExpression(query);
    x.SetContextNode(EngineDoc().doc);
    if (!x.Evaluate()) return -1;
    return x.ResultLength();
}

int LibxmlCount(const char* query) {
    xmlXPathContextPtr ctx = xmlXPathNewContext(LibxmlDoc().doc);
    xmlXPathObjectPtr r = xmlXPathEvalExpression(BAD_CAST query, ctx);
    // The count is read before the result is freed, since the node set belongs to it; -1 stands
    // for no result or no node set.
    const int n = r && r->nodesetval ? r->nodesetval->nodeNr : -1;
    xmlXPathFreeObject(r);
    xmlXPathFreeContext(ctx);
    return n;
}

// The multiplier 37 shares no factor with 1000, so each 1000 consecutive rows take every integer
// part from 0 to 999 once; 900 of them are 100 or more, which makes 90,000 rows expected. Asking
// for more than 0 keeps two failures, both -1, from passing as agreement.
void CheckSameRows() {
    const int ours = EngineCount(u"//Row[Amount > 100]");
    const int theirs = LibxmlCount("//Row[Amount > 100]");
    const int numeric = EngineCount(u"//Row[number(Amount) > 100]");
    if (ours != theirs || ours != numeric || ours <= 0) {
        std::fprintf(stderr, "row counts differ: engine %d, engine with number() %d, libxml2 %d\n", ours, numeric,
                     theirs);
        std::exit(1);
    }
}

// The expression and the context node are set once before the loop; the timed part is Evaluate and
// reading the length.
void BM_Engine(benchmark::State& state, const String& query) {
    CheckSameRows();
    TXPathExpression x(nullptr);
    x.SetExpression(query);
    x.SetContextNode(EngineDoc().doc);
    int rows = 0;
    for (auto _ : state) {
        if (!x.Evaluate()) state.SkipWithError("evaluation failed");
        rows = x.ResultLength();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
}

void BM_Libxml2(benchmark::State& state) {
    CheckSameRows();
    xmlXPathContextPtr ctx = xmlXPathNewContext(LibxmlDoc().doc);
    // Compiled once outside the loop, so parsing the query is not timed; freeing each result is.
    xmlXPathCompExprPtr comp = xmlXPathCompile(BAD_CAST "//Row[Amount > 100]");
    int rows = 0;
    for (auto _ : state) {
        xmlXPathObjectPtr r = xmlXPathCompiledEval(comp, ctx);
        rows = r && r->nodesetval ? r->nodesetval->nodeNr : -1;
        xmlXPathFreeObject(r);
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = rows;
    xmlXPathFreeCompExpr(comp);
    xmlXPathFreeContext(ctx);
}

void BM_Engine_RowAmountGreater(benchmark::State& state) { BM_Engine(state, u"//Row[Amount > 100]"); }
// number() turns the amount into a number first, so here the engine compares numerically, as
// libxml2 does.
void BM_Engine_RowNumberAmountGreater(benchmark::State& state) { BM_Engine(state, u"//Row[number(Amount) > 100]"); }
void BM_Libxml2_RowAmountGreater(benchmark::State& state) { BM_Libxml2(state); }

} // namespace

BENCHMARK(BM_Engine_RowAmountGreater)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Engine_RowNumberAmountGreater)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Libxml2_RowAmountGreater)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
