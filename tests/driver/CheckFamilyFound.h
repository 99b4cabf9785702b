// More families of the check that holds objects given themselves or their family: the statistics of a profile
// (a method's entry and the entries of the calls it made), and flat lists and copies given themselves or nil,
// judged by their text.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CheckFamilyLines.h"
#include "backend/uData.h"
#include "business/uBusinessObjectCache.h"
#include "business/uManagedCache.h"
#include "datasets/uObjectDataSet.h"
#include "expressions/qrexpr.h"
#include "expressions/uEvalObj.h"
#include "persist/uContain.h"
#include "persist/uKeyDescriptions.h"
#include "persist/uKeysDefinition.h"
#include "platform/xmlsupport/WideStrUtils.h"
#include "profiler/uProfilerMethodCallData.h"
#include "profiler/uProfilerStatistics.h"
#include "runtime/iDisposable.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideDtdModel.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideXPathResults.h"

namespace family_lines {

// An entry with its calls, as text: method{calls,time,time without its calls}(the calls' entries).
inline std::string StatisticsShape(const IPtr<IQxMethodStatistics>& AEntry, int ADepth) {
    // An entry that ended up among its own calls would send this recursion round for ever. The
    // proper tree is five entries deep (r to d, depths 0 to 4), so a depth over 20 can only mean a
    // ring, and the text says so instead of exhausting the stack.
    if (ADepth > 20) return "!runaway";
    std::string out = ToUtf8(AEntry->GetMethodCallData()->GetMethod()) + "{" +
                      std::to_string(AEntry->GetNumberOfCalls()) + "," + std::to_string(AEntry->GetSpendTime()) +
                      "," + std::to_string(AEntry->GetSpendTimeWithoutChildren()) + "}(";
    IPtr<IQxMethodsList> calls = AEntry->GetChildrenCalls();
    // Limits the width as the line above limits the depth, because a list that repeats its entries
    // at each level would multiply the text. The parenthesis stays open, so a cut text cannot
    // equal a complete one.
    if (calls->GetCount() > 20) return out + "!";
    for (Integer i = 0; i < calls->GetCount(); ++i) out += StatisticsShape(calls->GetItem(i), ADepth + 1);
    return out + ")";
}

// The entry of r, which called p, which called s, which called c, which called d (each kept by its caller's
// entry as the profile keeps them); s's entry given each one.
inline std::unique_ptr<TTextLine> StatisticsLine(int AMember) {
    // Text, Call and Free are closures that run after this function has returned, so each captures
    // its interface pointers by value and none refers to a local.
    auto l = std::make_unique<TTextLine>();
    IPtr<IQxProfilerOutput> out = CFxProfilerOutputStatistic::New(nullptr);
    out->Init(1000);
    // The same output object seen through a second interface; out itself is kept because Free
    // disposes of it.
    IPtr<IQxProfilerOutputExportStatistics> stats = Supports<IQxProfilerOutputExportStatistics>(out);
    // The entries differ only in the method name, the one part of the call data that
    // StatisticsShape prints.
    auto make = [&](const char16_t* AMethod) {
        return stats->CreateMethodStatistics(
            IPtr<IQxProfilerMathodCallData>(new TQxProfilerMathodCallData(u"A", u"C", AMethod, 1)), ogbAreaClassMethod);
    };
    IPtr<IQxMethodStatistics> r = make(u"r");
    // r has no caller here to record its call, so it is recorded directly with 16. The entries
    // below it get theirs through AddChildCall on their caller's entry.
    Supports<IQxMethodStatisticsInternals>(r)->RecordCall(16, nullptr, nullptr);
    std::vector<IPtr<IQxMethodStatistics>> chain{r};
    // Halved after each call: p is given 8, s 4, c 2 and d 1, next to the 16 of r. With distinct
    // powers of two, a sum that has changed tells which entries were added to it.
    Int64 ticks = 8;
    for (const char16_t* n : {u"p", u"s", u"c", u"d"}) {
        Supports<IQxMethodStatisticsInternals>(chain.back())->AddChildCall(make(n), ticks);
        // Takes the entry out of the caller's own list instead of keeping what make returned, so
        // the chain names the entries that the tree from r shows. Index 0 is right because each
        // caller has received just one call at this point.
        chain.push_back(chain.back()->GetChildrenCalls()->GetItem(0));
        ticks /= 2;
    }
    l->Text = [r] { return StatisticsShape(r, 0); };
    // Indexed by AWho: 0 is s itself, 1 its caller p, 2 the root r, 3 its call c, 4 the call below
    // that, d, and 5 nil. EntityLine uses the same order in its index table, so the two must
    // change together.
    const std::vector<IPtr<IQxMethodStatistics>> who{chain[2], chain[1], chain[0], chain[3], chain[4], nullptr};
    l->Call = [who, AMember](int AWho) {
        // The receiver is s whatever AWho is. Being in the middle of the chain, it has relatives
        // both above and below to be given.
        IPtr<IQxMethodStatisticsInternals> self = Supports<IQxMethodStatisticsInternals>(who[0]);
        const IPtr<IQxMethodStatistics>& arg = who[size_t(AWho)];
        // AMember picks the method: 0 is Merge, 1 is MergeChild, and any other value falls to
        // MergeChildren.
        if (AMember == 0) self->Merge(arg);
        else if (AMember == 1) self->MergeChild(arg, ogbAreaClassMethod);
        else self->MergeChildren(arg, ogbAreaClassMethod);
    };
    // Supports answers an empty pointer where the object lacks the interface, and then the Dispose
    // is skipped. Capturing out here also keeps a pointer to the output for as long as the line
    // exists.
    l->Free = [r, out] {
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(r)) d->Dispose();
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(out)) d->Dispose();
    };
    return l;
}

// ---- flat lists and copies given themselves or nil

inline std::vector<TFlatRow> FoundFlatRows() {
    // a node set of two elements of a document
    struct TNodeSet {
        // Declared before Set and initialised with the member, so it is ready when the constructor
        // body creates the document from it.
        TDomImplementation* Impl = new TDomImplementation(nullptr);
        TDomXPathNodeSetResult Set;
        TNodeSet() {
            TDomDocument* doc = TDomDocument::Create(Impl);
            TDomNode* top = doc->AppendChild(TDomElement::Create(doc, u"a"));
            Set.Add(top);
            // AppendChild hands back the node it placed, so the set receives the document's top
            // element and then its child, and Text reads "a;b;".
            Set.Add(top->AppendChild(TDomElement::Create(doc, u"b")));
        }
        ~TNodeSet() {
            // Set is a member, so its own destructor runs only after this body. Clearing it first
            // means it lists no nodes by the time the implementation is deleted.
            Set.Clear();
            delete Impl;
        }
        String Text() {
            String out;
            for (Integer i = 0; i < Set.Length(); ++i) out += Set.Item(i)->NodeName() + u";";
            return out;
        }
    };
    // Gives "1;2;" for two buckets that belong to the collection. A bucket that is listed but
    // names another owner, or none, gets a "!" before its semicolon, so list and owner are checked
    // against each other. The lambda captures nothing, so the rows below can copy it and run after
    // this function is gone.
    auto buckets = [](TQxBasicCollection& c) {
        String out;
        for (Integer i = 0; i < c.Count(); ++i)
            out += c.Items(i)->AsString() + (c.Items(i)->Owner() == &c ? u";" : u"!;");
        return out;
    };
    // Each row builds its objects inside its own lambda, so nothing exists until the row is run
    // and no row sees what another one did.
    return {
        {"TDomXPathNodeSetResult.Merge(self)",
         [] {
             // Merging the set into itself must leave "a;b;". Nodes added a second time would show
             // as "a;b;a;b;", and a loop up to the set's own growing length would not end.
             TNodeSet s;
             return Lines([&] { return s.Text(); }, [&] { s.Set.Merge(&s.Set); }, Same);
         }},
        {"TDomXPathNodeSetResult.Merge(nil)",
         [] {
             TNodeSet s;
             return Lines([&] { return s.Text(); }, [&] { s.Set.Merge(nullptr); }, Same);
         }},
        {"TDomXPathNodeSetResult.Assign(self)",
         [] {
             // A copy that empties its target before reading the source would find the source
             // empty too, and the text would fall from "a;b;" to nothing.
             TNodeSet s;
             return Lines([&] { return s.Text(); }, [&] { s.Set.Assign(&s.Set); }, Same);
         }},
        {"TDtdObjectList.InsertBefore(self, self)",
         [] {
             TDtdModel m;
             // The objects live on the stack, between the model and the list. Destruction runs
             // backwards, so the list goes first, then the objects, then the model they were
             // given.
             TDtdObject a(&m, u"a"), b(&m, u"b");
             TDtdObjectList l;
             l.AppendNode(&a);
             l.AppendNode(&b);
             auto text = [&] {
                 String out;
                 // An empty place is written as "nil;" instead of being dereferenced, so a list
                 // that took a null still yields a text to compare.
                 for (Integer i = 0; i < l.Length(); ++i) out += (l.Item(i) ? l.Item(i)->Name() : String(u"nil")) + u";";
                 return out;
             };
             // b is both the node to insert and the place to insert it. An insert that first takes
             // b out can no longer find its reference, so the order "a;b;" is what is at stake.
             return Lines(text, [&] { l.InsertBefore(&b, &b); }, Same);
         }},
        {"TDtdObjectList.InsertBefore(nil)",
         [] {
             TDtdModel m;
             TDtdObject a(&m, u"a");
             TDtdObjectList l;
             l.AppendNode(&a);
             auto text = [&] {
                 String out;
                 for (Integer i = 0; i < l.Length(); ++i) out += (l.Item(i) ? l.Item(i)->Name() : String(u"nil")) + u";";
                 return out;
             };
             // Had the null been taken, the text would read "nil;a;" where "a;" is expected.
             return Lines(text, [&] { l.InsertBefore(nullptr, &a); }, Same);
         }},
        {"TQxBucket.SetOwner(own)",
         [=] {
             TQxBasicCollection c;
             c.Add(TQxBucket::New({QxArg::Int(1)}));
             // Add answers the index of the new bucket, and Items turns that into the pointer the
             // call needs.
             TQxBucket* b = c.Items(c.Add(TQxBucket::New({QxArg::Int(2)})));
             // The bucket is given the owner it already has. A second listing would read "1;2;2;",
             // and a lost one "1;".
             return Lines([&] { return buckets(c); }, [&] { b->SetOwner(&c); }, Same);
         }},
        {"TQxBucket.SetOwner(nil)",
         [=] {
             TQxBasicCollection c;
             c.Add(TQxBucket::New({QxArg::Int(1)}));
             // After SetOwner(nullptr) the bucket should belong to nobody, so this pointer stands
             // ready to free it. It is declared after the collection and is therefore destroyed
             // before it.
             std::unique_ptr<TQxBucket> b(c.Items(c.Add(TQxBucket::New({QxArg::Int(2)}))));
             // Here a change is expected: the last argument ignores the text it is passed and
             // answers "1;", the first bucket alone. The result is kept in a variable because the
             // bucket's ownership has to be settled before returning.
             std::string what = Lines([&] { return buckets(c); }, [&] { b->SetOwner(nullptr); },
                                      [](const String&) { return String(u"1;"); });
             // a bucket its collection still lists is the collection's to free
             if (b->Owner()) (void)b.release();
             return what;
         }},
    };
}

// ---- copies of themselves: each maker gives the text of a live instance that holds data, and its Assign
// from itself; a copy of itself is what it was.

struct TAssignMaker {
    // The class and the method, with what it is given in parentheses, as in the rows of
    // FoundFlatRows.
    const char* Name;
    // the text of the instance and the call; what the maker made goes with the returned holder
    std::function<std::string()> Run;
};

inline std::string AssignSelf(const std::function<String()>& AText, const std::function<void()>& ACall) {
    return Lines(AText, ACall, Same);
}

// A buffer of rows laid out as one integer "n", holding two rows, and the text of what it holds.
template <class TBuffer> void FillTwoRows(TBuffer& ABuffer) {
    // The layout is made in a throwaway buffer and its structure assigned to ABuffer. That has to
    // come before the first NewRow, since SetIntData(0, v) addresses the field "n" by its index.
    TQxInputRowBuffer layout;
    layout.NewIntData(u"n", 0);
    ABuffer.Structure()->AssignFrom(layout.Structure());
    for (Integer v : {7, 8}) {
        ABuffer.NewRow();
        ABuffer.SetIntData(0, v);
    }
}
template <class TBuffer> String RowsText(TBuffer& ABuffer) {
    String out = IntToStr(ABuffer.RowCount()) + u":";
    // Reading the text moves the buffer's current row, so it rewinds first and gives the same
    // answer each time it is taken. The count of rows ends the loop, not the answer of NextRow.
    // Two rows filled by FillTwoRows read "2:7;8;".
    ABuffer.FirstRow();
    for (Integer r = 0; r < ABuffer.RowCount(); ++r, ABuffer.NextRow()) out += ABuffer.GetDataAsString(0) + u";";
    return out;
}

// A row buffer of two fields given itself by the call.
inline std::string InputRowBufferSelf(const std::function<void(TQxInputRowBuffer&)>& ACall) {
    TQxInputRowBuffer b;
    b.NewStrData(u"a", u"x");
    b.NewIntData(u"n", 7);
    auto text = [&] {
        // The fields are read only when there are exactly two, so a buffer that lost its layout
        // gives "0:" and no access to a missing field. The untouched buffer gives "2:x7", and a
        // doubled layout "4:".
        return IntToStr(b.Structure()->FieldCount()) + u":" +
               (b.Structure()->FieldCount() == 2 ? b.GetStrData(0) + IntToStr(b.GetIntData(1)) : String());
    };
    return AssignSelf(text, [&] { ACall(b); });
}

inline std::vector<TAssignMaker> AssignMakers() {
    return {
        {"TQxKeyDescriptions.Assign(self)",
         [] {
             TQxKeyDescriptions d;
             TQxBusinessKeyDescRecord k;
             k.fName = u"k1";
             d.Add(k);
             // The count is enough to tell the outcomes apart: 1 if the key survived, 0 if it was
             // cleared before the copy, 2 if it was added to itself.
             auto text = [&] { return IntToStr(d.GetCount()); };
             return AssignSelf(text, [&] { d.Assign(&d); });
         }},
        {"IQxKeysDefinition.Assign(self)",
         [] {
             IPtr<IQxKeysDefinition> d = MakeIntf<IQxKeysDefinition, TQxKeysDefinition>();
             TQxBusinessKeyDescRecord k;
             k.fName = u"k1";
             d->GetKeyDescriptions()->Add(k);
             auto text = [&] { return IntToStr(d->GetKeyDescriptions()->GetCount()); };
             return AssignSelf(text, [&] { d->Assign(d); });
         }},
        {"TQxBusinessObjectCache.Assign(self)",
         [] {
             TQxBusinessObjectCache c;
             auto text = [&] { return IntToStr(c.GetCache()->GetCount()); };
             return AssignSelf(text, [&] { c.Assign(&c); });
         }},
        {"TQxFieldList.Assign(self)",
         [] {
             TQxFieldList f;
             f.Add(u"a", u"A", dtString);
             f.Add(u"b", u"B", dtInteger);
             auto text = [&] {
                 String out;
                 // The order of the names is part of the text, so "a;b;" also catches fields that
                 // were kept but rearranged.
                 for (Integer i = 0; i < f.Count(); ++i) out += f.GetItems(i)->Name() + u";";
                 return out;
             };
             return AssignSelf(text, [&] { f.Assign(&f); });
         }},
        {"TQREvaluator.Assign(self)",
         [] {
             TQREvaluator e;
             TQxObjectDataSet one(nullptr);
             IPtr<IQxList<TDataSet*>> list = CFxCollectionsFactory<TDataSet*>::NewList();
             list->Add(&one);
             e.SetDataSetsList(list);
             // An evaluator left without a list counts as 0 instead of being called through a null
             // pointer; with its one data set it reads 1.
             auto text = [&] { return IntToStr(e.DataSets() ? e.DataSets()->GetCount() : 0); };
             // This Assign takes the object itself and not a pointer, as the one of
             // TUtilsWideStringList below does.
             return AssignSelf(text, [&] { e.Assign(e); });
         }},
        {"TUtilsWideStringList.Assign(self)",
         [] {
             TUtilsWideStringList l;
             l.Add(u"a");
             l.Add(u"b");
             auto text = [&] {
                 String out;
                 for (Integer i = 0; i < l.Count(); ++i) out += l.Strings(i) + u";";
                 return out;
             };
             return AssignSelf(text, [&] { l.Assign(l); });
         }},
        {"TQxInputRowBuffer.Assign(self)", [] { return InputRowBufferSelf([](TQxInputRowBuffer& b) { b.Assign(&b); }); }},
        {"TQxInputRowBuffer.AssignFrom(self)", [] { return InputRowBufferSelf([](TQxInputRowBuffer& b) { b.AssignFrom(&b); }); }},
        {"TQxMultiRowsBuffer.AssignFrom(self)",
         [] {
             TQxMultiRowsBuffer b;
             FillTwoRows(b);
             auto text = [&] { return RowsText(b); };
             // Goes through both the layout and the rows: a lost row changes the count in front,
             // and a lost value changes the list after it.
             return AssignSelf(text, [&] { b.AssignFrom(&b); });
         }},
    };
}

} // namespace family_lines
