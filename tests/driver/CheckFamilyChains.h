// Links, chains and copies given themselves or their family: a tokenizer's chain, a script's custom events, the
// XML reader's handlers, buffered streams and the nodes of a compiled XPath expression (lines r > p > s > c > d
// whose s is given each one), fields and their datasets, structures, datasets' settings and links, documents,
// pin lists, caches, row buffers and data collections. After each call what it made is walked as its users walk
// it (read along the links, written through, copied, freed): a ring let through never ends.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "CheckFamilyFound.h"
#include "CheckFamilyLines.h"
#include "CheckFamilyText.h"
#include "backend/uData.h"
#include "backend/uTokenizer.h"
#include "business/uBusinessStructure.h"
#include "business/uManagedCache.h"
#include "composite/uQxContainers.h"
#include "controls/uModalDialog.h"
#include "datasets/uDataCol.h"
#include "datasets/uObjectDataSet.h"
#include "datasets/uRowsDataSet.h"
#include "platform/db/DB.h"
#include "platform/rtl/Survival.h"
#include "scripting/uFsEvents.h"
#include "system/uQRLWriteBufferedStream.h"
#include "xmldoc/uXML.h"
#include "xmlengine/uRtlZideHandlers.h"
#include "xmlengine/uRtlZideXPathLocationPaths.h"
#include "xmlengine/uRtlZideXPathSyntaxTree.h"

namespace family_lines {

const char16_t* const kChainNames[] = {u"r", u"p", u"s", u"c", u"d"};
// the five in the order of the argument: self, parent, root, child, deepest (then nil)
constexpr size_t kChainWho[] = {2, 1, 0, 3, 4};

template <class N> N* ChainArg(const std::vector<N*>& ALine, int AWho) {
    return AWho < 5 ? ALine[kChainWho[AWho]] : nullptr;
}

// Walks a chain from its first link as its users do, the letters of the links in the order reached; a chain
// longer than the line is a ring.
template <class N, class F, class G> std::string ChainText(N* AFirst, F ANext, G AName) {
    std::string out;
    for (N* n = AFirst; n; n = ANext(n)) {
        if (out.size() > 10) return out + "!ring";
        out += ToUtf8(AName(n));
    }
    return out;
}

inline std::unique_ptr<TTextLine> TokenizerChainLine() {
    using TChain = IQxTokenizerChain<Integer>;
    auto l = std::make_unique<TTextLine>();
    std::vector<IPtr<TChain>> line;
    for (const char16_t* n : kChainNames) {
        IPtr<TChain> link(QxNew<TQxTokenizerChain<Integer>>(
            IPtr<IQxTokenizerToken<Integer>>(QxNew<TQxTokenizerToken<Integer>>(1, n))));
        if (!line.empty()) line.back()->SetNext(link);
        line.push_back(link);
    }
    l->Text = [line] {
        std::string out;
        for (IPtr<TChain> n = line[0]; n; n = n->GetNext()) {
            if (out.size() > 10) return out + "!ring";
            out += ToUtf8(n->GetToken()->GetValue());
        }
        return out;
    };
    l->Call = [line](int AWho) { line[2]->SetNext(AWho < 5 ? line[kChainWho[AWho]] : nullptr); };
    // the links hold each other by counted references: a ring is broken to let them go
    l->Free = [line] {
        for (const auto& n : line) n->SetNext(nullptr);
    };
    return l;
}

class TFamilyEvent : public TfsCustomEvent {
    QX_CLASS(TFamilyEvent, TfsCustomEvent)
public:
    TFamilyEvent(const char16_t* AName) : TfsCustomEvent(nullptr, nullptr), Name(AName) {}
    TMethod GetMethod() override { return {}; }
    String Name;
};

inline std::unique_ptr<TTextLine> CustomEventLine() {
    auto l = std::make_unique<TTextLine>();
    std::vector<TfsCustomEvent*> line;
    for (const char16_t* n : kChainNames) {
        auto* e = new TFamilyEvent(n);
        if (!line.empty()) line.back()->SetNext(e);
        line.push_back(e);
    }
    l->Text = [line] {
        return ChainText(line[0], [](TfsCustomEvent* e) { return e->Next(); },
                         [](TfsCustomEvent* e) { return static_cast<TFamilyEvent*>(e)->Name; });
    };
    l->Call = [line](int AWho) { line[2]->SetNext(ChainArg(line, AWho)); };
    l->Free = [line] {
        for (TfsCustomEvent* e : line) delete e;
    };
    return l;
}

// s of the class H, the others of the other kind that passes signals on: a ring may run through both.
template <class H> std::unique_ptr<TTextLine> HandlerLine() {
    auto l = std::make_unique<TTextLine>();
    std::vector<TXmlCustomHandler*> line;
    for (const char16_t* n : kChainNames) {
        TXmlCustomHandler* h = std::u16string_view(n) == u"s" ? static_cast<TXmlCustomHandler*>(new H(nullptr))
                               : std::is_same_v<H, TXmlWFTestHandler>
                                   ? static_cast<TXmlCustomHandler*>(new TXmlNamespaceSignalGenerator(nullptr))
                                   : static_cast<TXmlCustomHandler*>(new TXmlWFTestHandler(nullptr));
        h->SetName(n);
        line.push_back(h);
    }
    auto setNext = [](TXmlCustomHandler* AHandler, TXmlCustomHandler* ANext) {
        if (auto* w = dynamic_cast<TXmlWFTestHandler*>(AHandler)) w->SetNextHandler(ANext);
        else static_cast<TXmlNamespaceSignalGenerator*>(AHandler)->SetNextHandler(ANext);
    };
    for (size_t i = 0; i + 1 < line.size(); ++i) setNext(line[i], line[i + 1]);
    l->Text = [line] {
        return ChainText(
            line[0],
            [](TXmlCustomHandler* h) -> TXmlCustomHandler* {
                if (auto* w = dynamic_cast<TXmlWFTestHandler*>(h)) return w->NextHandler();
                return static_cast<TXmlNamespaceSignalGenerator*>(h)->NextHandler();
            },
            [](TXmlCustomHandler* h) { return h->Name(); });
    };
    l->Call = [line](int AWho) { static_cast<H*>(line[2])->SetNextHandler(ChainArg(line, AWho)); };
    l->Free = [line] {
        for (TXmlCustomHandler* h : line) delete h;
    };
    return l;
}

// Buffered streams r > p > s > c > d, each writing into the next and d into a memory stream; after the call a
// write larger than the buffers goes through r, as a writer's would.
inline std::unique_ptr<TTextLine> BufferedStreamLine() {
    auto l = std::make_unique<TTextLine>();
    auto* memory = new TMemoryStream();
    std::vector<TQRLWriteBufferedStream*> line;
    for (size_t i = 0; i < 5; ++i) line.push_back(new TQRLWriteBufferedStream(4, nullptr));
    for (size_t i = 0; i < 5; ++i) {
        line[i]->SetIAmStreamOwner(false);
        line[i]->SetStream(i + 1 < 5 ? static_cast<TStream*>(line[i + 1]) : memory);
    }
    l->Text = [line, memory] {
        std::string out;
        for (TStream* s = line[0]; s;) {
            if (out.size() > 10) return out + "!ring";
            auto it = std::find(line.begin(), line.end(), s);
            if (it == line.end()) break;
            out += ToUtf8(kChainNames[it - line.begin()]);
            s = (*it)->Stream();
        }
        return out + ":" + std::to_string(memory->Size());
    };
    l->Call = [line](int AWho) {
        line[2]->SetStream(ChainArg(line, AWho));
        const char bytes[] = "0123456789";
        line[0]->WriteBuffer(bytes, 10);
        for (TQRLWriteBufferedStream* s : line) s->Flush();
    };
    l->Free = [line, memory] {
        for (TQRLWriteBufferedStream* s : line) delete s;
        delete memory;
    };
    return l;
}

// XPath syntax nodes of one tree linked r > p > s > c > d through their left links (ALink 0), their right
// links (1), or as a chain of steps made by AddStep (2); s given each one by the same member.
inline std::unique_ptr<TTextLine> XPathLine(int ALink) {
    auto l = std::make_unique<TTextLine>();
    auto* tree = new TDomXPathSyntaxTree(nullptr);
    std::vector<TDomXPathStep*> line;
    for (const char16_t* n : kChainNames) line.push_back(XPathNewSyntaxNode<TDomXPathStep>(tree, n));
    for (size_t i = 0; i + 1 < line.size(); ++i) {
        if (ALink == 0) line[i]->SetLeft(line[i + 1]);
        else if (ALink == 1) line[i]->SetRight(line[i + 1]);
        else line[0]->AddStep(line[i + 1]);
    }
    l->Text = [line] {
        // both links of every node, as an evaluation follows them
        std::string out;
        std::vector<const TDomXPathSyntaxNode*> open{line[0]};
        while (!open.empty()) {
            const TDomXPathSyntaxNode* n = open.back();
            open.pop_back();
            if (out.size() > 10) return out + "!ring";
            out += ToUtf8(n->Value());
            for (const TDomXPathSyntaxNode* k : {n->Right(), n->Left()})
                if (k) open.push_back(k);
        }
        return out;
    };
    l->Call = [line, ALink](int AWho) {
        TDomXPathStep* arg = ChainArg(line, AWho);
        if (ALink == 0) line[2]->SetLeft(arg);
        else if (ALink == 1) line[2]->SetRight(arg);
        else line[2]->AddStep(arg);
    };
    l->Free = [tree] { delete tree; };
    return l;
}

// What each call is to do, in the order self, parent, root, child, deepest, nil: a link back into the line
// is refused, a link down it drops what lay between.
inline std::vector<TTextRow> ChainRows() {
    const TTextDoes link[] = {tNothing, tNothing, tNothing, tNothing, tEndsSound, tEndsSound};
    auto row = [&](const char* AClass, const char* AMember, std::function<std::unique_ptr<TTextLine>()> AMake) {
        return TTextRow{AClass, AMember, std::move(AMake), {link[0], link[1], link[2], link[3], link[4], link[5]}};
    };
    std::vector<TTextRow> rows = {
        row("TQxTokenizerChain", "SetNext", TokenizerChainLine),
        row("TfsCustomEvent", "SetNext", CustomEventLine),
        row("TXmlWFTestHandler", "SetNextHandler", HandlerLine<TXmlWFTestHandler>),
        row("TXmlNamespaceSignalGenerator", "SetNextHandler", HandlerLine<TXmlNamespaceSignalGenerator>),
        row("TDomXPathSyntaxNode", "SetLeft", [] { return XPathLine(0); }),
        row("TDomXPathSyntaxNode", "SetRight", [] { return XPathLine(1); }),
    };
    // the bytes written after the call reach the memory whatever the (accepted) target
    rows.push_back({"TQRLWriteBufferedStream", "SetStream", BufferedStreamLine,
                    {tNothing, tNothing, tNothing, tEndsSound, tEndsSound, tEndsSound}});
    // a step goes to the chain's end: whatever is in the line leads back to it, nil changes nothing
    rows.push_back({"TDomXPathStep", "AddStep", [] { return XPathLine(2); },
                    {tNothing, tNothing, tNothing, tNothing, tNothing, tNothing}});
    return rows;
}

// ---- a field and its datasets: p > s > c > d as parent fields of one dataset (own), s a dataset field; another
// dataset (other) beside it. s is given each one; then the datasets go, other first, as a form frees them.
struct TFieldFamily {
    TComponent* Holder = new TComponent(nullptr);
    TDataSet* Own = nullptr;
    TDataSet* Other = nullptr;
    TField* P = nullptr;
    TDataSetField* S = nullptr;
    TField* C = nullptr;
    TField* D = nullptr;
    std::vector<std::pair<TField*, TSurvival>> Made;
    TFieldFamily() {
        Own = new TQxObjectDataSet(Holder);
        Own->SetName(u"own");
        Other = new TQxObjectDataSet(Holder);
        Other->SetName(u"other");
        P = new TStringField(Holder);
        S = new TDataSetField(Holder);
        C = new TStringField(Holder);
        D = new TStringField(Holder);
        TField* last = nullptr;
        for (const auto& [f, name] : {std::pair<TField*, const char16_t*>{P, u"p"}, {S, u"s"}, {C, u"c"}, {D, u"d"}}) {
            f->SetName(name);
            f->SetFieldName(name);
            f->SetDataSet(Own);
            f->SetParentField(last);
            last = f;
            Made.emplace_back(f, TSurvival(f));
        }
    }
    ~TFieldFamily() {
        delete Other;
        delete Holder;
    }
    // each live field: its parents up to the top, its dataset, lookup and nested datasets
    std::string Text() const {
        std::string out;
        for (const auto& [f, alive] : Made) {
            if (!alive) continue;
            out += ToUtf8(f->Name()) + "^";
            int steps = 0;
            for (TField* u = f->ParentField(); u; u = u->ParentField())
                if (++steps > 10) return out + "!ring";
                else out += ToUtf8(u->Name());
            auto name = [](TDataSet* ds) { return ds ? ToUtf8(ds->Name()) : std::string("-"); };
            out += "@" + name(f->DataSet()) + "~" + name(f->LookupDataSet()) + ";";
        }
        return out + "nested " + (S->NestedDataSet() ? ToUtf8(S->NestedDataSet()->Name()) : "-");
    }
};

inline std::vector<TFlatRow> FieldLinkRows() {
    struct TFieldCall {
        const char* Name;
        bool Keeps; // a ring or a copy of what it is: refused or no change
        std::function<void(TFieldFamily&)> Call;
    };
    const TFieldCall calls[] = {
        {"TField.SetParentField(self)", true, [](TFieldFamily& f) { f.S->SetParentField(f.S); }},
        {"TField.SetParentField(parent)", true, [](TFieldFamily& f) { f.S->SetParentField(f.P); }},
        {"TField.SetParentField(child)", true, [](TFieldFamily& f) { f.S->SetParentField(f.C); }},
        {"TField.SetParentField(deepest)", true, [](TFieldFamily& f) { f.S->SetParentField(f.D); }},
        {"TField.SetParentField(nil)", false, [](TFieldFamily& f) { f.S->SetParentField(nullptr); }},
        {"TField.SetParentField(under a freed parent)", false,
         [](TFieldFamily& f) {
             delete f.P;
             f.D->SetParentField(f.S);
         }},
        {"TField.SetDataSet(own)", true, [](TFieldFamily& f) { f.S->SetDataSet(f.Own); }},
        {"TField.SetDataSet(other)", false, [](TFieldFamily& f) { f.S->SetDataSet(f.Other); }},
        {"TField.SetDataSet(nil)", false, [](TFieldFamily& f) { f.S->SetDataSet(nullptr); }},
        {"TField.SetLookupDataSet(own)", true, [](TFieldFamily& f) { f.S->SetLookupDataSet(f.Own); }},
        {"TField.SetLookupDataSet(other)", false, [](TFieldFamily& f) { f.S->SetLookupDataSet(f.Other); }},
        {"TDataSetField.SetNestedDataSet(own)", false, [](TFieldFamily& f) { f.S->SetNestedDataSet(f.Own); }},
        {"TDataSetField.SetNestedDataSet(other)", false, [](TFieldFamily& f) { f.S->SetNestedDataSet(f.Other); }},
    };
    std::vector<TFlatRow> rows;
    for (const TFieldCall& c : calls)
        rows.push_back({c.Name, [c] {
                            TFieldFamily f;
                            const std::string before = f.Text();
                            bool raised = false;
                            try {
                                c.Call(f);
                            } catch (const Exception&) {
                                raised = true;
                            }
                            const std::string after = f.Text();
                            if (after.find('!') != std::string::npos) return "a ring: " + after;
                            if ((raised || c.Keeps) && after != before)
                                return std::string(raised ? "refused, yet changed: " : "changed: ") + before +
                                       " -> " + after;
                            return std::string(); // the family then goes: a link left to a freed one is found
                        }});
    return rows;
}

// ---- a structure given itself, its copy or another of the same names: each name given is taken; what a call
// leaves is copied and read back.
inline String StructureText(const IPtr<IQxFieldsStructure>& AFields, const IPtr<IQxKeysStructure>& AKeys) {
    String out;
    for (Integer i = 0; i < AFields->GetCount(); ++i) out += AFields->GetDesc(i)->Name + u";";
    out += u"|";
    for (Integer i = 0; i < AKeys->GetCount(); ++i) out += AKeys->GetDesc(i)->fName + u";";
    return out;
}

inline std::vector<TFlatRow> StructureRows() {
    // a structure of fields A, B and key ID
    struct TOne {
        TQxStructure* Object = QxNew<TQxStructure>();
        IPtr<IQxStructure> Keep = Object->AsStructure();
        IPtr<IQxFieldsStructure> Fields = Supports<IQxFieldsStructure>(Keep);
        IPtr<IQxKeysStructure> Keys = Supports<IQxKeysStructure>(Keep);
        TOne() {
            IPtr<IQxStructureDefinition> def = Supports<IQxStructureDefinition>(Keep);
            for (const auto& [code, name] : {std::pair<Integer, const char16_t*>{1, u"A"}, {2, u"B"}}) {
                TQxBusinessFieldDescRecord f;
                f.Code = code;
                f.Name = name;
                f.DataType = dtInteger;
                def->RegisterField(&f);
            }
            TQxBusinessKeyDescRecord k;
            k.SetName(u"ID");
            k.SetSQL(u"A.ID");
            def->RegisterKey(&k);
        }
    };
    // the structure and another of the same names, whose fields are its copy
    struct TStructure : TOne {
        TOne Twin;
        IPtr<IQxFieldsStructure> FieldsClone;
        TStructure() {
            const TQxStructureCloneRecord all = Fields->EmptyFilter();
            FieldsClone = Fields->Clone(&all);
        }
        String Text() const { return StructureText(Fields, Keys); }
        // what was made, walked: its copy has its fields
        std::string Walk() const {
            const TQxStructureCloneRecord all = Fields->EmptyFilter();
            const String copy = StructureText(Fields->Clone(&all), Keys);
            return copy == Text() ? std::string() : "its copy differs: " + ToUtf8(copy);
        }
    };
    using TCall = std::function<void(TStructure&)>;
    const std::pair<const char*, TCall> calls[] = {
        {"TQxStructure.AddAllFields(self)", [](TStructure& s) { s.Object->AddAllFields(s.Fields); }},
        {"TQxStructure.AddAllFields(its copy)", [](TStructure& s) { s.Object->AddAllFields(s.FieldsClone); }},
        {"TQxStructure.AddField(self)", [](TStructure& s) { s.Object->AddField(s.Fields, u"A", String()); }},
        {"TQxStructure.AddField(its copy)", [](TStructure& s) { s.Object->AddField(s.FieldsClone, u"B", String()); }},
        {"TQxStructure.AddAllKeys(self)", [](TStructure& s) { s.Object->AddAllKeys(s.Keys); }},
        {"TQxStructure.AddAllKeys(its twin)", [](TStructure& s) { s.Object->AddAllKeys(s.Twin.Keys); }},
        {"TQxStructure.AddKey(self)", [](TStructure& s) { s.Object->AddKey(s.Keys, u"ID"); }},
        {"TQxStructure.AddKey(its twin)", [](TStructure& s) { s.Object->AddKey(s.Twin.Keys, u"ID"); }},
    };
    std::vector<TFlatRow> rows;
    for (const auto& entry : calls)
        rows.push_back({entry.first, [call = entry.second] {
                            TStructure s;
                            // every name it is given is taken: refused, nothing changed
                            std::string what = Lines([&] { return s.Text(); }, [&] { call(s); }, Same);
                            return what.empty() ? s.Walk() : what;
                        }});
    return rows;
}

// ---- a header dataset h and its rows dataset r given each other's settings and links. Each dataset, told of a
// change, says so (r<h: r was told by h); one told by itself would tell itself again without end.
struct TLinkedDataSets {
    struct TTold : TObject {
        std::string* Out = nullptr;
        std::string Name;
        void Told(TQxDataDataSet* ASender, Integer) { *Out += Name + "<" + ToUtf8(ASender->Name()) + " "; }
    };
    std::string Heard;
    TTold HTold, RTold;
    TComponent Holder{nullptr};
    TQxNotPositionedRowsObjectDataSet* H = new TQxNotPositionedRowsObjectDataSet(&Holder);
    TQxNotPositionedRowsObjectDataSet* R = new TQxNotPositionedRowsObjectDataSet(&Holder);
    TLinkedDataSets() {
        H->SetName(u"h");
        R->SetName(u"r");
        for (auto [ds, told] : {std::pair{H, &HTold}, std::pair{R, &RTold}}) {
            told->Out = &Heard;
            told->Name = ToUtf8(ds->Name());
            ds->OnLinkedDatasetNotificationEvent = TQxLinkedDatasetNotificationEvent(told, &TTold::Told);
        }
        R->SetHeaderDataSet(H);
        R->Collection()->SetDescendingOrder(true);
        R->Collection()->SetSorted(true);
        R->SetKeyTitle(u"k");
        R->SetGroupFieldName(u"g");
    }
    ~TLinkedDataSets() {
        for (auto* ds : {H, R}) ds->OnLinkedDatasetNotificationEvent = TQxLinkedDatasetNotificationEvent();
    }
    String Text() {
        Heard.clear();
        H->NotifyLinkedDatasets(2);
        if (Heard.size() > 40) return u"!runaway";
        R->NotifyLinkedDatasets(2);
        std::string out = Heard;
        for (auto* ds : {H, R})
            out += ToUtf8(ds->Name()) + (ds->Collection()->GetSorted() ? " sorted" : "") +
                   (ds->Collection()->GetDescendingOrder() ? " desc " : " asc ") +
                   ToUtf8(ds->KeyTitle()) + " " + ToUtf8(ds->GroupFieldName()) + ";";
        for (const char* self : {"h<h", "r<r"})
            if (out.find(self) != std::string::npos) out += "!told by itself";
        return StringOf(out);
    }
    static String StringOf(const std::string& AText) { return FromUtf8(AText); }
};

inline std::vector<TFlatRow> DataSetAssignRows() {
    using TCall = std::function<void(TLinkedDataSets&)>;
    const std::pair<const char*, TCall> calls[] = {
        {"TQxDataDataSet.AssignLinks(self)", [](TLinkedDataSets& d) { d.H->AssignLinks(d.H); }},
        {"TQxDataDataSet.AssignLinks(its header)", [](TLinkedDataSets& d) { d.R->AssignLinks(d.H); }},
        {"TQxDataDataSet.AssignLinks(nil)", [](TLinkedDataSets& d) { d.H->AssignLinks(nullptr); }},
        {"TQxCustomObjectDataSet.AssignSorting(self)", [](TLinkedDataSets& d) { d.R->AssignSorting(d.R); }},
        {"TQxCustomObjectDataSet.AssignGrouping(self)", [](TLinkedDataSets& d) { d.R->AssignGrouping(d.R); }},
    };
    std::vector<TFlatRow> rows;
    for (const auto& entry : calls)
        rows.push_back({entry.first, [call = entry.second] {
                            TLinkedDataSets d;
                            std::string what = Lines([&] { return d.Text(); }, [&] { call(d); }, Same);
                            if (what.empty() && d.Text().find(u"!") != String::npos) what = "unsound: " + ToUtf8(d.Text());
                            return what;
                        }});
    // the rows dataset given its header's settings takes them
    rows.push_back({"TQxCustomObjectDataSet.AssignSorting(its header)", [] {
                        TLinkedDataSets d;
                        d.R->AssignSorting(d.H);
                        const bool took = !d.R->Collection()->GetSorted() && !d.R->Collection()->GetDescendingOrder() &&
                                          d.R->KeyTitle().empty();
                        return took ? std::string() : "did not take its header's sorting: " + ToUtf8(d.Text());
                    }});
    return rows;
}

// ---- a document <r><p><s/></p></r>, its cursor on s, given itself or its clone: the root as it stood is copied
// under s once; the result saves, clones and goes.
inline std::vector<TFlatRow> DocumentRows() {
    auto run = [](bool AClone) {
        IPtr<IQxXMLDOMDocument> d = NewXMLDOMDocument();
        const std::string xml = "<r><p><s/></p></r>";
        if (!d->LoadFromBytes(TBytes(xml.begin(), xml.end()), true) || !d->OpenElement(u"p") || !d->OpenElement(u"s"))
            return std::string("the document was not made");
        IPtr<IQxXMLDOMDocument> source = AClone ? d->Clone() : d;
        try {
            d->AppendDocument(source);
        } catch (const Exception& e) {
            return "refused: " + ToUtf8(e.Message());
        }
        d->OpenRoot();
        TBytes bytes;
        d->Clone()->SaveToBytes(bytes, 65001);
        const std::string saved(bytes.begin(), bytes.end());
        const std::string want = "<r><p><s><r><p><s/></p></r></s></p></r>";
        return saved.find(want) != std::string::npos ? std::string() : "saved as " + saved;
    };
    return {
        {"IQxXMLDOMDocument.AppendDocument(self)", [run] { return run(false); }},
        {"IQxXMLDOMDocument.AppendDocument(its clone)", [run] { return run(true); }},
    };
}

// ---- pin lists: an outer list holds the list s, which frees its pins and holds the pins c and d (lists too);
// s (or c) given each one. Then the pins are activated, asked, reset and freed, as a site's container does.
inline std::vector<TFlatRow> PinListRows() {
    struct TPins {
        TQxContainerPinList* Outer = new TQxContainerPinList(false);
        TQxContainerPinList* S = new TQxContainerPinList(true);
        TQxContainerPinList* C = new TQxContainerPinList(true);
        TQxContainerPinList* D = new TQxContainerPinList(true);
        TPins() {
            Outer->Add(S);
            S->Add(C);
            S->Add(D);
        }
        String Text() const {
            return IntToStr(Outer->GetCount()) + u"," + IntToStr(S->GetCount()) + u"," + IntToStr(C->GetCount());
        }
        ~TPins() {
            Outer->SetActive(true);
            (void)Outer->ContainsObject(nullptr);
            Outer->Reset();
            delete S; // its own pins go with it
            delete Outer;
        }
    };
    using TCall = std::function<void(TPins&)>;
    const std::pair<const char*, TCall> calls[] = {
        {"TQxContainerPinList.Add(self)", [](TPins& p) { p.S->Add(p.S); }},
        {"TQxContainerPinList.Add(a pin it holds)", [](TPins& p) { p.S->Add(p.D); }},
        {"TQxContainerPinList.Add(a pin its sibling holds)", [](TPins& p) { p.C->Add(p.D); }},
        {"TQxContainerPinList.Add(its holder)", [](TPins& p) { p.S->Add(p.Outer); }},
        {"TQxContainerPinList.Add(nil)", [](TPins& p) { p.S->Add(nullptr); }},
    };
    std::vector<TFlatRow> rows;
    for (const auto& entry : calls)
        rows.push_back({entry.first, [call = entry.second] {
                            TPins p;
                            return Lines([&] { return p.Text(); }, [&] { call(p); }, Same);
                        }});
    return rows;
}

// ---- a managed cache and its policy given themselves: the entries, oldest first, and the limits stay.
inline std::vector<TFlatRow> ManagedCacheRows() {
    using TCache = IQxManagedCache<Integer, String>;
    auto make = [] {
        IPtr<TCache> c(new TQxManagedCache<Integer, String>(0, 10));
        for (Integer i : {3, 1, 2}) c->Add(i, IntToStr(i * 10));
        return c;
    };
    auto text = [](const IPtr<TCache>& c) {
        String out = IntToStr(c->GetForgetWhen()->AgeGreater) + u"/" + IntToStr(c->GetForgetWhen()->MaxItems) + u":";
        for (const auto& p : Supports<IQxManagedCacheInternal<Integer, String>>(c)->GetAllItems())
            out += IntToStr(p.Key) + u"=" + p.Value + u";";
        return out;
    };
    return {
        {"TQxManagedCache.Assign(self)",
         [=] {
             IPtr<TCache> c = make();
             return Lines([&] { return text(c); }, [&] { c->Assign(c); }, Same);
         }},
        {"TQxManagedCacheForgetWhen.Assign(self)",
         [=] {
             IPtr<TCache> c = make();
             return Lines([&] { return text(c); }, [&] { c->GetForgetWhen()->Assign(c->GetForgetWhen()); }, Same);
         }},
    };
}

// ---- row buffers given themselves: a structure copied from itself, and a batch of rows, which copies from
// nothing, refusing itself; each keeps its fields and rows.
inline std::vector<TFlatRow> RowBufferRows() {
    return {
        {"TQxRowBufferStructure.AssignFrom(self)",
         [] {
             TQxInputRowBuffer b;
             b.NewStrData(u"a", u"x");
             b.NewIntData(u"n", 7);
             auto text = [&] { return IntToStr(b.Structure()->FieldCount()) + u":" + b.GetStrData(0); };
             return Lines(text, [&] { b.Structure()->AssignFrom(b.Structure()); }, Same);
         }},
        {"TQxBatchRowsBuffer.AssignFrom(self)",
         [] {
             TQxBatchRowsBuffer b;
             FillTwoRows(b);
             auto text = [&] { return RowsText(b); };
             return Lines(text, [&] { b.AssignFrom(&b); }, Same);
         }},
    };
}

// ---- a data collection given an item it holds (an item given twice) and an item given its own collection: the
// item is there once, and the collection frees each item once.
class TFamilyItem : public TQxDataItem {
    QX_CLASS(TFamilyItem, TQxDataItem)
public:
    explicit TFamilyItem(const String& AKey) : fKey(AKey) {}
    String GetKey() override { return fKey; }
    void GetFieldValues(TQxParameters*) override {}
    void SetFieldValues(TQxParameters*) override {}
    void Refresh() override {}
    void Save() override {}
    void Delete() override {}

private:
    String fKey;
};

inline std::vector<TFlatRow> DataCollectionRows() {
    struct TItems {
        IPtr<IQxDataCollection> C = MakeIntf<IQxDataCollection, TQxDataCollection>(nullptr);
        TQxDataItem* A = new TFamilyItem(u"a");
        TQxDataItem* B = new TFamilyItem(u"b");
        TItems() {
            C->AddItem(A);
            C->AddItem(B);
        }
        String Text() const {
            String out;
            for (Integer i = 0; i < C->GetCount(); ++i) out += C->GetItem(i)->GetKey() + u";";
            return out;
        }
    };
    using TCall = std::function<void(TItems&)>;
    // what each leaves: the item given moves (to the end, or to the place asked), or nothing changes
    const std::tuple<const char*, TCall, const char16_t*> calls[] = {
        {"TQxDataCollection.AddItem(an item it holds)", [](TItems& t) { t.C->AddItem(t.A); }, u"b;a;"},
        {"TQxDataCollection.InsertItem(an item it holds)", [](TItems& t) { t.C->InsertItem(0, t.B); }, u"b;a;"},
        {"TQxDataItem.SetCollection(own)", [](TItems& t) { t.A->SetCollection(t.C.get()); }, u"a;b;"},
    };
    std::vector<TFlatRow> rows;
    for (const auto& entry : calls)
        rows.push_back({std::get<0>(entry), [call = std::get<1>(entry), want = std::get<2>(entry)] {
                            TItems t;
                            return Lines([&] { return t.Text(); }, [&] { call(t); },
                                         [want](const String&) { return String(want); });
                        }});
    return rows;
}

// ---- a form above another: a form given itself, a form it owns or its owner as the form it shows over; the
// one given is freed first, then the rest. A form freed first is no longer named (showing would reach it).
inline std::vector<TFlatRow> FormAboveRows() {
    enum TGiven { gSelf, gOwned, gOwner };
    auto run = [](bool ADialog, TGiven AGiven) {
        TForm* owner = ADialog ? new TQxCustomModalDialog(nullptr) : new TForm(nullptr);
        TForm* owned = ADialog ? new TQxCustomModalDialog(owner) : new TForm(owner);
        auto set = [ADialog](TForm* AForm, TForm* AAbove) {
            if (ADialog) static_cast<TQxCustomModalDialog*>(AForm)->SetParentForm(AAbove);
            else AForm->SetPopupParent(AAbove);
        };
        auto above = [ADialog](TForm* AForm) {
            return ADialog ? static_cast<TQxCustomModalDialog*>(AForm)->ParentForm() : AForm->PopupParent();
        };
        std::string what;
        if (AGiven == gSelf) set(owner, owner);
        if (AGiven == gOwned) {
            set(owner, owned);
            delete owned;
            if (above(owner)) what = "names the form freed before it";
        }
        if (AGiven == gOwner) set(owned, owner);
        delete owner;
        return what;
    };
    const std::tuple<const char*, bool, TGiven> cases[] = {
        {"TCustomForm.SetPopupParent(self)", false, gSelf},
        {"TCustomForm.SetPopupParent(a form it owns)", false, gOwned},
        {"TCustomForm.SetPopupParent(its owner)", false, gOwner},
        {"TQxCustomModalDialog.SetParentForm(self)", true, gSelf},
        {"TQxCustomModalDialog.SetParentForm(a form it owns)", true, gOwned},
        {"TQxCustomModalDialog.SetParentForm(its owner)", true, gOwner},
    };
    std::vector<TFlatRow> rows;
    for (const auto& c : cases)
        rows.push_back({std::get<0>(c), [run, dialog = std::get<1>(c), given = std::get<2>(c)] { return run(dialog, given); }});
    return rows;
}

} // namespace family_lines
