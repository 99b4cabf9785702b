// Work whose cost must grow in step with its size, at three sizes each: typing into a wrapping memo key by key,
// emptying a hashed list from its end, putting a selection of bookmarks into dataset order, cutting a long text
// into tokens, loading an XML text that comes in many pieces, running commands for contexts opened in turn, and
// filling a string grid; one cell written far out in a string grid costs the same wherever it lies.
// Each doubled size should take about twice the time; work that redoes everything for each step takes four times.
#include <benchmark/benchmark.h>

#include "DatasetUnits.h"

#include <memory>
#include <string>
#include <type_traits>

#include "../tests/datasets/DataDataSetFixture.h"
#include "backend/Backend.Svc.h"
#include "backend/uSql.h"
#include "datasets/RxMemDS.h"
#include "datasets/uDataset.h"
#include "gridbase/uVclStringGrid.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLEncodings.h"
#include "system/QALPcre.h"
#include "system/uLogs.h"
#include "persist/uDataTree.h"
#include "persist/uMarshal.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SynEdit.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uQRLHashes.h"
#include "runtime/uQRLStringList.h"
#include "system/uAppContext.h"
#include "system/uQRLMemoryStream.h"
#include "xmldoc/uXMLTree.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideDtdModel.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideXPathResults.h"

namespace {

void Start() { StartDatasetUnits(); }

// Typing a note of N characters into a word-wrapping memo, key by key; after each key the memo finds the
// caret's line, as painting does.
void BM_MemoTyping(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    for (auto _ : state) {
        TForm form;
        form.SetBounds(0, 0, 400, 300);
        auto* memo = new TMemo(&form);
        memo->SetParent(&form);
        memo->SetBounds(0, 0, 300, 200);
        memo->SetWordWrap(true);
        const HWND h = memo->Handle();
        for (Integer i = 0; i < n; ++i) {
            SendMessage(h, WM_CHAR, i % 6 == 5 ? u' ' : Char(u'a' + i % 26), 0);
            benchmark::DoNotOptimize(memo->CaretPosition());
        }
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_MemoTyping)->Arg(2000)->Arg(4000)->Arg(8000)->Unit(benchmark::kMillisecond)->Complexity();

// Emptying a hashed list of N lines from the end (filled outside the measured time).
void BM_HashedListEmptiedFromTheEnd(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto l = std::make_unique<TQRLHashedStringList>();
        for (Integer i = 0; i < n; ++i) l->Add(u"riadok " + IntToStr(i));
        state.ResumeTiming();
        while (l->GetCount() > 0) l->Delete(l->GetCount() - 1);
        state.PauseTiming();
        l.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_HashedListEmptiedFromTheEnd)->Arg(10000)->Arg(20000)->Arg(40000)->Unit(benchmark::kMillisecond)->Complexity();

// Putting N selected records (every record) into the dataset's order.
void BM_SortBookmarkList(benchmark::State& state) {
    Start();
    const Integer n = Integer(state.range(0));
    TTestDataDataSet ds;
    for (Integer i = 0; i < n; ++i) ds.Add(u"k" + IntToStr(i), IntToStr(1000000 + i), u"Meno", i);
    ds.Open();
    std::vector<TBytes> selected;
    for (Integer i = n - 1; i >= 0; --i) selected.push_back(ds.Item(i)->AsDataBookmark());
    for (auto _ : state) benchmark::DoNotOptimize(ds.SortBookmarkList(selected));
    ds.Close();
    state.SetComplexityN(n);
}
BENCHMARK(BM_SortBookmarkList)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond)->Complexity();

// Cutting a list of N ten-digit identifiers separated by ";" into tokens, as a grid's selection is read.
void BM_TokensOfALongText(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    String text;
    for (Integer i = 0; i < n; ++i) text += IntToStr(1000000000 + i) + u";";
    for (auto _ : state) {
        TQRLStringList l;
        CFxString::TokensToList(text, u";", &l, true);
        benchmark::DoNotOptimize(l.GetCount());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_TokensOfALongText)->Arg(40000)->Arg(80000)->Arg(160000)->Unit(benchmark::kMillisecond)->Complexity();

// Loading an element whose text comes in N pieces: "ab&amp;" repeated (a piece at each reference), and short
// lines (a piece at each line feed).
void LoadPieces(benchmark::State& state, const std::string& APiece) {
    const Integer n = Integer(state.range(0));
    std::string xml = "<r>";
    for (Integer i = 0; i < n; ++i) xml += APiece;
    xml += "</r>";
    const TBytes bytes(xml.begin(), xml.end());
    for (auto _ : state) {
        TQRLMemoryStream s(bytes);
        TQxXMLTree t;
        t.LoadFromStream(&s);
        benchmark::DoNotOptimize(t.GetElementText().size());
    }
    state.SetComplexityN(n);
}
void BM_XMLTreeTextOfReferences(benchmark::State& state) { LoadPieces(state, "ab&amp;"); }
void BM_XMLTreeTextOfLines(benchmark::State& state) { LoadPieces(state, "riadok\n"); }
BENCHMARK(BM_XMLTreeTextOfReferences)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_XMLTreeTextOfLines)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

// Loading 2,000 rows of N text fields stored without a size, each of which takes the longest text of its column.
void BM_MarshalTextFieldsWithoutASize(benchmark::State& state) {
    Start();
    const Integer n = Integer(state.range(0));
    TRxMemoryData ds;
    for (Integer f = 0; f < n; ++f) ds.FieldDefs()->Add(u"F" + IntToStr(f), ftString, 20);
    ds.Open();
    for (Integer r = 0; r < 2000; ++r) {
        ds.Append();
        for (Integer f = 0; f < n; ++f) ds.Fields()->Fields(f)->SetAsString(IntToStr(r * f));
        ds.Post();
    }
    TQxMarshal marshal;
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    marshal.SaveDataSet(tree, u"T", &ds);
    IPtr<IQxDataTreeNode> defs = tree->GetChildren(u"T")->GetChildren(u"FieldDefs");
    for (IPtr<IQxDataTreeNode> def = defs->GetFirstChild(); def; def = def->GetNext()) def->WriteInteger(u"Size", 0, -1);
    for (auto _ : state) {
        TRxMemoryData back;
        marshal.LoadDataSet(tree, u"T", &back);
        benchmark::DoNotOptimize(back.RecordCount());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_MarshalTextFieldsWithoutASize)->Arg(50)->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

namespace {

// A data dataset of N records, open, its updates cached.
std::unique_ptr<TTestDataDataSet> OpenWithCachedUpdates(Integer n) {
    auto ds = std::make_unique<TTestDataDataSet>();
    for (Integer i = 0; i < n; ++i) ds->Add(u"k" + IntToStr(i), IntToStr(1000000 + i), u"Meno", i);
    ds->SetCachedUpdates(true);
    ds->Open();
    return ds;
}

// Editing and posting every one of N records with cached updates: each post looks for the record's pending update.
void BM_CachedPostsOfEveryRecord(benchmark::State& state) {
    Start();
    const Integer n = Integer(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto ds = OpenWithCachedUpdates(n);
        state.ResumeTiming();
        for (ds->First(); !ds->Eof(); ds->Next()) {
            ds->Edit();
            ds->FieldByName(u"Amount")->SetAsInteger(7);
            ds->Post();
        }
        state.PauseTiming();
        ds.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_CachedPostsOfEveryRecord)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond)->Complexity();

// Walking the SQL tokens of "a " repeated N times and reading the position at each token.
void BM_SqlTokenPositionsOfAWalk(benchmark::State& state) {
    Start();
    const Integer n = Integer(state.range(0));
    String sql;
    for (Integer i = 0; i < n; ++i) sql += u"a ";
    for (auto _ : state) {
        IPtr<IQxSqlTokenizer> t = TQxSqlTokenizer::New(sql);
        for (; !t->GetEOF(); t->Next()) benchmark::DoNotOptimize(t->GetPosition());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_SqlTokenPositionsOfAWalk)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond)->Complexity();
// Reads an internal subset into a new model, as a document's parser does, and looks one element type up.
void ReadIntSubset(const String& ASubset, const String& AElement) {
    TDomImplementation impl(nullptr);
    TDtdModel model;
    TDtdToDtdModelParser parser(nullptr);
    parser.SetDOMImpl(&impl);
    parser.SetTargetDtdModel(&model);
    parser.Prepare();
    TXmlSimpleInputSource source(ASubset, String(), u"file:///doc.xml", 4096, 0, 0, 0, 0, 1);
    parser.ParseIntSubset(&source, STANDALONE_UNSPECIFIED, false);
    benchmark::DoNotOptimize(model.FindElementDecl(AElement));
}

// Reading an internal subset of N attribute-list declarations, each for an element type of its own.
void BM_DtdAttListsOfDistinctElements(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    String subset;
    for (Integer i = 0; i < n; ++i) subset += u"<!ATTLIST e" + IntToStr(i) + u" a CDATA #IMPLIED>";
    for (auto _ : state) ReadIntSubset(subset, u"e0");
    state.SetComplexityN(n);
}
BENCHMARK(BM_DtdAttListsOfDistinctElements)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

// Reading an element type declaration whose content model is nested N groups deep: <!ELEMENT a ((((b))))>.
void BM_DtdNestedContentModel(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    const String subset = u"<!ELEMENT a " + String(size_t(n), u'(') + u"b" + String(size_t(n), u')') + u">";
    for (auto _ : state) ReadIntSubset(subset, u"a");
    state.SetComplexityN(n);
}
BENCHMARK(BM_DtdNestedContentModel)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

// Uniting the N a-children and the N b-children of one element whose children alternate a, b; and sorting the
// 2N children from reverse order into document order.
struct TAlternatingChildren {
    TDomImplementation Impl{nullptr};
    TDomDocument* Doc = TDomDocument::Create(&Impl);
    std::vector<TDomNode*> A, B, All;
    explicit TAlternatingChildren(Integer n) {
        TDomElement* r = TDomElement::Create(Doc, u"r");
        Doc->AppendChild(r);
        for (Integer i = 0; i < n; ++i)
            for (std::vector<TDomNode*>* list : {&A, &B}) {
                TDomElement* e = TDomElement::Create(Doc, list == &A ? u"a" : u"b");
                r->AppendChild(e);
                list->push_back(e);
                All.push_back(e);
            }
    }
};
void BM_XPathMergeOfAlternatingChildren(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    TAlternatingChildren tree(n);
    for (auto _ : state) {
        TDomXPathNodeSetResult a, b;
        for (TDomNode* e : tree.A) a.Add(e);
        for (TDomNode* e : tree.B) b.Add(e);
        a.Merge(&b);
        benchmark::DoNotOptimize(a.Length());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_XPathMergeOfAlternatingChildren)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();
void BM_XPathSortOfSiblings(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    TAlternatingChildren tree(n / 2);
    for (auto _ : state) {
        TDomXPathNodeSetResult set;
        for (auto it = tree.All.rbegin(); it != tree.All.rend(); ++it) set.Add(*it);
        set.Sort();
        benchmark::DoNotOptimize(set.Item(0));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_XPathSortOfSiblings)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();
// Turning N distinct "name=value" lines into string parameters; each line takes the value of the first line
// of its name.
void BM_StringsToParams(benchmark::State& state) {
    Start();
    const Integer n = Integer(state.range(0));
    TStringList lines;
    for (Integer i = 0; i < n; ++i) lines.Add(u"name" + IntToStr(i) + u"=v" + IntToStr(i));
    for (auto _ : state) {
        TQxParameters params;
        StringsToParams(&lines, &params);
        benchmark::DoNotOptimize(params.Count());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_StringsToParams)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace
// Typing N characters into a focused memo and a focused edit, key by key: the caret follows every key.
template <class TControlClass> void TypeIntoFocused(benchmark::State& state, bool AWrap) {
    const Integer n = Integer(state.range(0));
    for (auto _ : state) {
        TForm form;
        form.SetBounds(0, 0, 400, 300);
        auto* control = new TControlClass(&form);
        control->SetParent(&form);
        control->SetBounds(0, 0, 300, 200);
        if constexpr (std::is_base_of_v<TCustomMemo, TControlClass>) control->SetWordWrap(AWrap);
        form.Show();
        control->SetFocus();
        const HWND h = control->Handle();
        for (Integer i = 0; i < n; ++i) SendMessage(h, WM_CHAR, i % 6 == 5 ? u' ' : Char(u'a' + i % 26), 0);
        benchmark::DoNotOptimize(control->SelStart());
    }
    state.SetComplexityN(n);
}
void BM_FocusedMemoTyping(benchmark::State& state) { TypeIntoFocused<TMemo>(state, true); }
BENCHMARK(BM_FocusedMemoTyping)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(32000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity();
void BM_FocusedEditTyping(benchmark::State& state) { TypeIntoFocused<TEdit>(state, false); }
BENCHMARK(BM_FocusedEditTyping)->Arg(4000)->Arg(8000)->Arg(16000)->Arg(32000)->Arg(64000)->Unit(benchmark::kMillisecond)->Complexity();
// Setting one line of N characters, words of five, into a code editor with word wrap on, and counting its rows.
void BM_SynEditLongWrappedLine(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    String line;
    line.reserve(size_t(n));
    for (Integer i = 0; i < n; ++i) line += i % 6 == 5 ? u' ' : Char(u'a' + i % 26);
    TForm form;
    form.SetBounds(0, 0, 420, 260);
    auto* ed = new TSynEdit(&form);
    ed->SetParent(&form);
    ed->SetBounds(4, 4, 400, 200);
    ed->SetWordWrap(true);
    form.Show();
    for (auto _ : state) {
        ed->SetText(u"x");
        ed->SetText(line);
        benchmark::DoNotOptimize(ed->RowCount());
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_SynEditLongWrappedLine)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

// Applying the cached updates of N edited records: each applied update leaves the front of the update list.
void BM_ApplyCachedUpdatesOfEveryRecord(benchmark::State& state) {
    Start();
    const Integer n = Integer(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto ds = OpenWithCachedUpdates(n);
        for (ds->First(); !ds->Eof(); ds->Next()) {
            ds->Edit();
            ds->FieldByName(u"Amount")->SetAsInteger(7);
            ds->Post();
        }
        state.ResumeTiming();
        ds->ApplyUpdates();
        state.PauseTiming();
        ds.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_ApplyCachedUpdatesOfEveryRecord)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond)->Complexity();

// Running one command for each of N application contexts in turn, each disposed after its command, as a client
// that opens and closes company after company does: the thread lets go of the contexts it is done with, so
// that a command looks through no more of them than are in use.
class TNopeService : public TInterfacedObject, public IService {
    QX_CLASS(TNopeService, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IService)
public:
    IPtr<IMsg> Execute(const IPtr<ICmd>&, const Core::Types::TMaybe<TSessionConnectionItem>&) override { return nullptr; }
};
void BM_CommandsOfContextsDisposedInTurn(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    const IPtr<IService> service(new TNopeService());
    const IPtr<ICmd> cmd(TNopeCmd::New());
    for (auto _ : state) {
        for (Integer i = 0; i < n; ++i) {
            IPtr<IQxApplicationContext> context(new TQxApplicationContext());
            RegisterBackendServices(context, service);
            benchmark::DoNotOptimize(Run::Cmd(context, Core::Types::Maybe::Nothing<TSessionConnectionItem>(), cmd));
            Supports<IQxDisposable>(context)->Dispose();
        }
        state.PauseTiming();
        BackendSvcThreadFinalize();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_CommandsOfContextsDisposedInTurn)->Arg(20000)->Arg(40000)->Arg(80000)->Unit(benchmark::kMillisecond)->Complexity();

// One cell written at row N of an empty string grid, then one at column N: only the written cells cost, so
// the time stays flat however far out they lie.
void BM_StringGridOneCellFarOut(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    for (auto _ : state) {
        TQVclStringGrid grid(nullptr);
        grid.SetCells(0, n, u"x");
        grid.SetCells(n, 0, u"y");
        benchmark::DoNotOptimize(grid.GetCells(n, 0));
    }
    state.SetComplexityN(n);
}
BENCHMARK(BM_StringGridOneCellFarOut)->Arg(1000000)->Arg(100000000)->Arg(2147483646)->Unit(benchmark::kMicrosecond)->Complexity();

// Filling an N x N string grid cell by cell and reading every cell back, as a grid that shows a whole table does.
void BM_StringGridDenseCells(benchmark::State& state) {
    const Integer n = Integer(state.range(0));
    const String text = u"cell";
    for (auto _ : state) {
        TQVclStringGrid grid(nullptr);
        grid.SetColCount(n);
        grid.SetRowCount(n);
        for (Integer r = 0; r < n; ++r)
            for (Integer c = 0; c < n; ++c) grid.SetCells(c, r, text);
        size_t total = 0;
        for (Integer r = 0; r < n; ++r)
            for (Integer c = 0; c < n; ++c) total += grid.GetCells(c, r).size();
        benchmark::DoNotOptimize(total);
    }
    state.SetComplexityN(Int64(n) * n);
}
BENCHMARK(BM_StringGridDenseCells)->Arg(100)->Arg(200)->Arg(400)->Arg(800)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
