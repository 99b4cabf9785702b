// Work whose cost must grow in step with its size, at three sizes each: typing into a wrapping memo key by key,
// emptying a hashed list from its end, putting a selection of bookmarks into dataset order, cutting a long text
// into tokens, and loading an XML text that comes in many pieces. Each doubled size should take about twice the
// time; work that redoes everything for each step takes four times.
#include <benchmark/benchmark.h>

#include "DatasetUnits.h"

#include <memory>
#include <string>
#include <type_traits>

#include "../tests/datasets/DataDataSetFixture.h"
#include "datasets/RxMemDS.h"
#include "datasets/uDataset.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLEncodings.h"
#include "system/QALPcre.h"
#include "system/uLogs.h"
#include "persist/uDataTree.h"
#include "persist/uMarshal.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uQRLHashes.h"
#include "runtime/uQRLStringList.h"
#include "system/uQRLMemoryStream.h"
#include "xmldoc/uXMLTree.h"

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
BENCHMARK(BM_FocusedMemoTyping)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();
void BM_FocusedEditTyping(benchmark::State& state) { TypeIntoFocused<TEdit>(state, false); }
BENCHMARK(BM_FocusedEditTyping)->Arg(4000)->Arg(8000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
