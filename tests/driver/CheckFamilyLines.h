// The families of the check that holds objects given themselves or their family: a master/detail chain of
// datasets, the nodes of a script expression, and families whose members are no objects of the class registry
// (the nodes of a virtual tree, of an XML document, of a data tree; a menu; flat lists given themselves),
// which are judged by their text.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "datasets/uMasterDataLink.h"
#include "datasets/uMonikerDataSet.h"
#include "persist/uContainers.h"
#include "persist/uDataTree.h"
#include "platform/db/DB.h"
#include "platform/vcl/Menus.h"
#include "platform/xml/XMLDoc.h"
#include "runtime/uGenericsCollections.h"
#include "scripting/uFsExpression.h"
#include "scripting/uFsScript.h"
#include "CheckFamilyText.h"
#include "business/uValue.h"
#include "composite/uMenuMerger.h"

namespace family_lines {

// An XML document <r><p><s><c><d/></c></s></p></r>, s given each one through its child list.
inline std::unique_ptr<TTextLine> XmlLine(bool AInsert) {
    auto l = std::make_unique<TTextLine>();
    IPtr<IXMLDocument> doc = LoadXMLData(u"<r><p><s><c><d/></c></s></p></r>");
    std::vector<IPtr<IXMLNode>> nodes; // s p r c d
    IPtr<IXMLNode> r = doc->DocumentElement();
    IPtr<IXMLNode> p = r->ChildNodes()->First();
    IPtr<IXMLNode> s = p->ChildNodes()->First();
    IPtr<IXMLNode> c = s->ChildNodes()->First();
    IPtr<IXMLNode> d = c->ChildNodes()->First();
    nodes = {s, p, r, c, d, nullptr};
    l->Text = [doc] {
        // the opening tags: each of the five once
        std::string out;
        const std::string xml = ToUtf8(doc->DocumentElement()->XML());
        for (size_t i = 0; i < xml.size(); ++i)
            if (xml[i] == '<' && i + 1 < xml.size() && xml[i + 1] != '/') out += xml.substr(i, 2);
        return out;
    };
    l->Call = [nodes, AInsert](int AWho) {
        if (AInsert)
            nodes[0]->ChildNodes()->Insert(0, nodes[size_t(AWho)]);
        else
            nodes[0]->ChildNodes()->Add(nodes[size_t(AWho)]);
    };
    return l;
}

inline std::string TreeShape(const IPtr<IQxDataTreeNode>& ANode, int ADepth) {
    if (ADepth > 20) return "!runaway";
    std::string out = ToUtf8(ANode->GetName()) + "(";
    int count = 0;
    for (IPtr<IQxDataTreeNode> k = ANode->GetFirstChild(); k; k = k->GetNext()) {
        if (++count > 20) return out + "!";
        out += TreeShape(k, ADepth + 1);
    }
    return out + ")";
}

// A data tree r > p > s > c > d (one child each), s assigned from each one.
inline std::unique_ptr<TTextLine> DataTreeLine() {
    auto l = std::make_unique<TTextLine>();
    IPtr<IQxDataTreeNode> r(NewBinaryDataTreeNode());
    r->SetName(u"r");
    std::vector<IPtr<IQxDataTreeNode>> chain{r};
    for (const char16_t* n : {u"p", u"s", u"c", u"d"}) chain.push_back(chain.back()->AddChild(n));
    l->Text = [r] { return TreeShape(r, 0); };
    const std::vector<IPtr<IQxDataTreeNode>> who{chain[2], chain[1], chain[0], chain[3], chain[4], nullptr};
    l->Call = [who](int AWho) { who[0]->Assign(who[size_t(AWho)]); };
    return l;
}

inline std::string MenuShape(TMenuItem* AItem, int ADepth) {
    if (ADepth > 20 || AItem->Count() > 20) return "!runaway";
    std::string out = (AItem->Name().empty() ? std::string("r") : ToUtf8(AItem->Name())) + "[" +
                      ToUtf8(AItem->Caption()) + "](";
    for (Integer i = 0; i < AItem->Count(); ++i) {
        if (AItem->Items(i)->Parent() != AItem) out += "!";
        out += MenuShape(AItem->Items(i), ADepth + 1);
    }
    return out + ")";
}

// Value lists r > p > s > c > d, each holding its letter and then a list value of the next; s given each one.
inline std::string ValueListShape(const IPtr<IQxValueList>& AList, int ADepth) {
    if (ADepth > 20 || AList->GetCount() > 20) return "!runaway";
    std::string out;
    for (Integer i = 0; i < AList->GetCount(); ++i) {
        IPtr<IQxValue> v = AList->GetItem(i);
        out += v->GetDataType() == valList ? "(" + ValueListShape(v->GetAsList(), ADepth + 1) + ")"
                                           : ToUtf8(v->GetAsString());
    }
    return out;
}

inline std::unique_ptr<TTextLine> ValueListLine(bool AAssign) {
    auto l = std::make_unique<TTextLine>();
    std::vector<IPtr<IQxValueList>> chain;
    for (const char16_t* n : {u"r", u"p", u"s", u"c", u"d"}) {
        IPtr<IQxValueList> list = NewValueList();
        list->Add(String(n));
        if (!chain.empty()) chain.back()->Add(list);
        chain.push_back(list);
    }
    l->Text = [r = chain[0]] { return ValueListShape(r, 0); };
    const std::vector<IPtr<IQxValueList>> who{chain[2], chain[1], chain[0], chain[3], chain[4], nullptr};
    l->Call = [who, AAssign](int AWho) {
        if (AAssign)
            who[0]->Assign(who[size_t(AWho)]);
        else
            who[0]->Add(who[size_t(AWho)]);
    };
    // the lists hold each other by counted references: the chain is let go from the root down
    l->Free = [chain] {
        for (const auto& list : chain) list->Clear();
    };
    return l;
}

// A menu r > p > s > c > d merged into itself (AWho: 0 the whole menu; every other argument is refused by the
// member's types, so the line gives only self). A second run undoes the merge: nothing has changed.
inline std::unique_ptr<TTextLine> MenuMergeLine() {
    auto l = std::make_unique<TTextLine>();
    auto* owner = new TComponent(nullptr);
    auto* menu = new TMainMenu(owner);
    TMenuItem* last = menu->Items();
    for (const char16_t* n : {u"p", u"s", u"c", u"d"}) {
        auto* item = new TMenuItem(owner);
        item->SetName(n);
        item->SetCaption(String(n) + u" item");
        last->Add(item);
        last = item;
    }
    auto* merger = new TQxMenuMerger();
    l->Text = [menu] { return MenuShape(menu->Items(), 0); };
    l->Call = [owner, menu, merger](int) {
        merger->Merge(owner, menu, menu);
        merger->UnMerge(menu->Items());
    };
    l->Free = [owner, merger] {
        delete merger;
        delete owner;
    };
    return l;
}

// ---- flat lists given themselves and nil: the text they hold after the call

struct TFlatRow {
    const char* Name;
    // answers "" when sound, else what went wrong
    std::function<std::string()> Run;
};

// The lines a call leaves, against what it is to leave; a refusal must leave them as they were.
inline std::string Lines(const std::function<String()>& AText, const std::function<void()>& ACall,
                         const std::function<String(const String&)>& AWant) {
    const String before = AText();
    try {
        ACall();
    } catch (const Exception&) {
        return AText() == before ? std::string() : "refused, yet changed to '" + ToUtf8(AText()) + "'";
    }
    const String want = AWant(before);
    return AText() == want ? std::string() : "gave '" + ToUtf8(AText()) + "', not '" + ToUtf8(want) + "'";
}

inline String Same(const String& ABefore) { return ABefore; }
inline String Twice(const String& ABefore) { return ABefore + ABefore; }

// A collection with an item, the item's collection set as named; "n" items follow.
class TFlatItem : public TCollectionItem {
    QX_CLASS(TFlatItem, TCollectionItem)
public:
    using TCollectionItem::TCollectionItem;
};

inline std::vector<TFlatRow> FlatRows() {
    auto qxList = [] {
        IPtr<IQxStringList> l = TQxStringList::New({u"a", u"b"});
        return l;
    };
    auto qxStrings = [] {
        IPtr<IQxStrings<Integer>> s = MakeIntf<IQxStrings<Integer>, TQxStrings<Integer>>();
        s->AddData(u"a", 1);
        s->AddData(u"b", 2);
        return s;
    };
    auto stringsText = [](const IPtr<IQxStrings<Integer>>& s) {
        String out;
        for (Integer i = 0; i < s->GetCount(); ++i) out += s->GetString(i) + IntToStr(s->GetDataValue(i)) + u";";
        return out;
    };
    auto collection = [](TCollection& c) {
        String out;
        for (Integer i = 0; i < c.Count(); ++i) out += IntToStr(c.Items(i)->Index()) + u";";
        return out;
    };
    return {
        {"IQxStringList.CopyFrom(self)",
         [qxList] {
             auto l = qxList();
             return Lines([&] { return l->GetTextStr(); }, [&] { l->CopyFrom(l); },
                          [](const String& b) { return b + sLineBreak + b; });
         }},
        {"IQxStringList.CopyFrom(nil)",
         [qxList] {
             auto l = qxList();
             return Lines([&] { return l->GetTextStr(); }, [&] { l->CopyFrom(nullptr); }, Same);
         }},
        {"IQxStringList.MergeWith(self)",
         [qxList] {
             auto l = qxList();
             return Lines([&] { return l->GetTextStr(); }, [&] { l->MergeWith(l); }, Same);
         }},
        {"IQxStrings.Assign(self)",
         [=] {
             auto s = qxStrings();
             return Lines([&] { return stringsText(s); }, [&] { s->Assign(s); }, Same);
         }},
        {"IQxStrings.Assign(nil)",
         [=] {
             auto s = qxStrings();
             return Lines([&] { return stringsText(s); }, [&] { s->Assign(nullptr); }, Same);
         }},
        {"IQxStrings.AddGenericStrings(self)",
         [=] {
             auto s = qxStrings();
             return Lines([&] { return stringsText(s); }, [&] { s->AddGenericStrings(s); }, Twice);
         }},
        {"TCollectionItem.SetCollection(own)",
         [=] {
             TCollection c;
             auto* a = new TFlatItem(&c);
             new TFlatItem(&c);
             return Lines([&] { return collection(c); }, [&] { a->SetCollection(&c); }, Same);
         }},
        {"TCollection.Assign(self)",
         [=] {
             TCollection c;
             new TFlatItem(&c);
             return Lines([&] { return collection(c); }, [&] { c.Assign(&c); }, Same);
         }},
    };
}

} // namespace family_lines
