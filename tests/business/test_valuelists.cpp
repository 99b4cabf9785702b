#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>
#include <limits>

#include "business/uValue.h"
#include "persist/uDataTree.h"
#include "platform/rtl/StringList.h"
#include "xmldoc/uXMLTree.h"

namespace {

String Items(const IPtr<IQxValueList>& l) { return l->AsString(u","); }

IPtr<IQxValueList> Sorted(TDuplicates dup) {
    auto l = NewValueList();
    l->SetDuplicates(dup);
    l->SetSorted(true);
    return l;
}

} // namespace

TEST(ValueLists, SortedInsertionAndDuplicates) {
    auto l = Sorted(dupIgnore);
    for (Integer i : {5, 3, 4}) l->Add(i);
    EXPECT_EQ(Items(l), u"3,4,5");
    EXPECT_EQ(l->IndexOf(NewIntegerValue(4)), 1);
    EXPECT_EQ(l->IndexOf(NewIntegerValue(9)), -1);
    EXPECT_EQ(l->IndexOf(nullptr), -1);
    l->Add(Integer(4));
    EXPECT_EQ(l->GetCount(), 3);

    auto item = l->Add(valInteger); // 0 first, then moved where 7 belongs
    item->SetAsInteger(7);
    EXPECT_EQ(Items(l), u"3,4,5,7");

    auto accept = Sorted(dupAccept);
    auto older = NewIntegerValue(2);
    accept->Add(older);
    auto newer = NewIntegerValue(2);
    accept->Add(newer);
    EXPECT_EQ(accept->GetItem(0).get(), newer.get()); // before the equal one
    bool found = false;
    EXPECT_EQ(accept->BinarySearch(NewIntegerValue(2), found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(accept->BinarySearch(NewIntegerValue(3), found), 2);
    EXPECT_FALSE(found);

    auto error = Sorted(dupError);
    error->Add(Integer(2));
    try {
        error->Add(Integer(2));
        FAIL() << "a duplicate was accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), u"Duplicitná hodnota \"2\" v zozname");
    }
    EXPECT_EQ(error->GetCount(), 1);

    EXPECT_THROW(l->Insert(Integer(1), 0), EAssertionFailed);
    EXPECT_THROW(l->Exchange(0, 1), EAssertionFailed);
    l->SetSorted(false);
    l->Insert(Integer(1), 0);
    l->Exchange(0, 1);
    EXPECT_EQ(Items(l), u"3,1,4,5,7");
    l->SetSorted(true);
    EXPECT_EQ(Items(l), u"1,3,4,5,7");
    EXPECT_THROW(l->GetItem(5), EArgumentOutOfRangeException);
    EXPECT_THROW(l->Add(IPtr<IQxValue>()), EAssertionFailed);
}

TEST(ValueLists, LoadingASortedListLosesNothing) {
    TStringList lines;
    for (const char16_t* s : {u"b", u"", u"a", u"c"}) lines.Add(s);
    auto error = Sorted(dupError);
    error->LoadFromStrings(&lines); // each line is set before it is filed
    EXPECT_EQ(Items(error), u",a,b,c");
    auto ignore = Sorted(dupIgnore);
    ignore->LoadFromStrings(&lines);
    EXPECT_EQ(ignore->GetCount(), 4);
    ignore->LoadFromStrings(nullptr);
    EXPECT_EQ(ignore->GetCount(), 0);

    // The XML and tree forms file each item with its loaded value too.
    auto source = NewValueList();
    for (const char16_t* s : {u"b", u"", u"a"}) source->Add(s);
    TQxXMLTree xml;
    xml.NewRootElement(u"Values");
    source->SaveToXML(&xml);
    auto node = NewBinaryDataTreeNode();
    source->SaveToTree(node);
    auto fromXml = Sorted(dupError);
    fromXml->LoadFromXML(&xml);
    EXPECT_EQ(Items(fromXml), u",a,b");
    auto fromTree = Sorted(dupError);
    fromTree->LoadFromTree(node);
    EXPECT_EQ(Items(fromTree), u",a,b");

    TStringList out;
    out.Add(u"kept");
    error->SaveToStrings(&out);
    EXPECT_EQ(out.Count(), 5);
    error->SaveToStrings(nullptr);
}

TEST(ValueLists, ChangedItemsKeepTheirPlace) {
    auto l = Sorted(dupAccept);
    for (Integer i : {1, 2, 3}) l->Add(i);
    auto first = l->GetItem(0);
    first->SetAsInteger(10);
    EXPECT_EQ(Items(l), u"2,3,10");
    auto removed = l->Remove(0);
    removed->SetAsInteger(99); // no longer listened to
    EXPECT_EQ(Items(l), u"3,10");
    l->SetItem(0, NewIntegerValue(50)); // replaced items are not listened to, and not sorted
    EXPECT_EQ(Items(l), u"50,10");
    l->Clear();
    EXPECT_EQ(l->GetCount(), 0);

    // A value that outlives its list never calls it.
    auto survivor = NewIntegerValue(1);
    {
        auto gone = Sorted(dupIgnore);
        gone->Add(survivor);
    }
    survivor->SetAsInteger(2);
}

TEST(ValueLists, XmlForm) {
    auto l = NewValueList();
    l->Add(Integer(1));
    auto inner = NewValueList();
    inner->Add(u"x");
    l->Add(inner);

    TQxXMLTree xml;
    xml.NewRootElement(u"Values");
    l->SaveToXML(&xml);
    ASSERT_TRUE(xml.GoToFirstChildElement());
    EXPECT_EQ(xml.GetAttribute(u"type"), u"Integer");
    EXPECT_EQ(xml.GetElementText(), u"1");
    ASSERT_TRUE(xml.GoToNextSiblingElement());
    EXPECT_EQ(xml.GetAttribute(u"type"), u"List");
    ASSERT_TRUE(xml.GoToFirstChildElement());
    EXPECT_EQ(xml.GetAttribute(u"type"), u"String");
    EXPECT_EQ(xml.GetElementText(), u"x");
    xml.GoToRootElement();

    auto back = NewValueList();
    back->Add(u"replaced");
    back->LoadFromXML(&xml);
    ASSERT_EQ(back->GetCount(), 2);
    EXPECT_EQ(back->GetItem(0)->GetDataType(), valInteger);
    EXPECT_EQ(back->GetItem(1)->GetAsList()->GetItem(0)->GetAsString(), u"x");
    EXPECT_TRUE(xml.GoToFirstChildElement()); // the cursor came back to the root

    TQxXMLTree bad;
    bad.NewRootElement(u"Values");
    bad.NewChildElement(u"Item");
    bad.SetAttribute(u"type", u"Integer");
    bad.GoToRootElement();
    bad.NewChildElement(u"Item");
    bad.SetAttribute(u"type", u"Nonsense");
    bad.GoToRootElement();
    EXPECT_THROW(back->LoadFromXML(&bad), EAssertionFailed);
    EXPECT_EQ(back->GetCount(), 1); // the items before the bad one stay
    EXPECT_TRUE(bad.GoToFirstChildElement());
}

TEST(ValueLists, TreeForm) {
    auto l = NewValueList();
    l->Add(2.5);
    l->Add(true);
    auto inner = NewValueList();
    inner->Add(Integer(7));
    l->Add(inner);
    auto node = NewBinaryDataTreeNode();
    node->AddChild(u"stale");
    l->SaveToTree(node);
    IPtr<IQxDataTreeNode> child = node->GetFirstChild();
    ASSERT_TRUE(child);
    EXPECT_EQ(child->GetName(), u"Value");
    EXPECT_EQ(child->ReadStringAttribute(u"type", String()), u"Float");

    auto back = NewValueList();
    back->Add(u"kept");
    back->LoadFromTree(node); // appends
    EXPECT_EQ(Items(back), u"kept,2.5,True,7");
    EXPECT_EQ(back->GetItem(3)->GetAsList()->GetItem(0)->GetDataType(), valInteger);
    back->LoadFromTree(nullptr);
    EXPECT_EQ(back->GetCount(), 0);
    EXPECT_THROW(back->SaveToTree(nullptr), EAssertionFailed);
}

TEST(ValueLists, CloneAssignAndText) {
    auto l = Sorted(dupIgnore);
    for (const char16_t* s : {u"c", u"a", u"b"}) l->Add(s);
    auto clone = l->Clone();
    EXPECT_FALSE(clone->GetSorted());
    EXPECT_EQ(Items(clone), u"a,b,c");
    clone->GetItem(0)->SetAsString(u"z");
    EXPECT_EQ(Items(l), u"a,b,c");

    auto unsorted = NewValueList();
    for (const char16_t* s : {u"c", u"a", u"c"}) unsorted->Add(s);
    l->Assign(unsorted); // the target's own sorting and duplicates rules
    EXPECT_EQ(Items(l), u"a,c");
    l->Assign(l);
    EXPECT_EQ(Items(l), u"a,c");
    l->Assign(nullptr);
    EXPECT_EQ(l->GetCount(), 0);
    EXPECT_EQ(Items(unsorted), u"c,a,c");
    EXPECT_EQ(unsorted->AsString(u";"), u"c;a;c");
    EXPECT_EQ(NewValueList()->AsString(u";"), u"");
}

TEST(ValueLists, ASortedListOrdersAndFindsBinaryValues) {
    auto bytes = [](TBytes b) { auto v = NewValue(valBinaryData); v->SetAsBytes(b); return v; };
    auto l = Sorted(dupIgnore);
    for (uint8_t x : {3, 1, 2}) l->Add(bytes({x}));
    l->Add(bytes({2})); // a duplicate is found, so ignored
    ASSERT_EQ(l->GetCount(), 3);
    for (Integer i = 0; i < 3; ++i) EXPECT_EQ(l->GetItem(i)->GetAsBytes(), TBytes{uint8_t(i + 1)});
    EXPECT_EQ(l->IndexOf(bytes({2})), 1);
    EXPECT_EQ(l->IndexOf(bytes({4})), -1);
}

// A comparison that raises (a float that is no number, or infinite) refuses the change it was asked for and
// leaves the list as it was: no item dropped, no order or flag half changed, no copy half made.
TEST(ValueLists, RefusedChangesLeaveTheListAsItWas) {
    const double inf = std::numeric_limits<double>::infinity();
    auto sorted = Sorted(dupAccept);
    for (double d : {1.0, 2.0, 3.0}) sorted->Add(d);
    auto item = sorted->GetItem(1);
    EXPECT_THROW(item->SetAsFloat(inf), EInvalidOp); // the value itself holds it (the listener raised)
    EXPECT_EQ(sorted->GetCount(), 3);
    EXPECT_EQ(sorted->GetItem(1).get(), item.get());
    item->SetAsFloat(0.5); // still listened to
    EXPECT_EQ(Items(sorted), u"0.5,1,3");

    auto unsorted = NewValueList();
    for (double d : {3.0, 1.0, 2.0}) unsorted->Add(d);
    unsorted->GetItem(1)->SetAsFloat(inf);
    EXPECT_THROW(unsorted->SetSorted(true), EInvalidOp);
    EXPECT_FALSE(unsorted->GetSorted());
    EXPECT_EQ(Items(unsorted), u"3,INF,2");
    EXPECT_THROW(unsorted->Sort(), EInvalidOp);
    EXPECT_EQ(Items(unsorted), u"3,INF,2");

    auto target = Sorted(dupError);
    for (Integer i : {1, 2}) target->Add(i);
    auto twice = NewValueList();
    for (Integer i : {7, 7}) twice->Add(i);
    EXPECT_THROW(target->Assign(twice), Exception);
    EXPECT_EQ(Items(target), u"1,2");
    target->GetItem(0)->SetAsInteger(5); // the items kept are listened to again
    EXPECT_EQ(Items(target), u"2,5");
}

// The same value held twice by a sorted list moves as one: both places were its own, and the first alone
// was searched for among the second, which left the list out of order.
TEST(ValueLists, AValueHeldTwiceKeepsTheOrder) {
    auto l = Sorted(dupAccept);
    auto v = NewIntegerValue(5);
    l->Add(Integer(1));
    l->Add(v);
    l->Add(v);
    l->Add(Integer(9));
    v->SetAsInteger(10);
    EXPECT_EQ(Items(l), u"1,9,10,10");
    v->SetAsInteger(0);
    EXPECT_EQ(Items(l), u"0,0,1,9");
    EXPECT_EQ(l->IndexOf(NewIntegerValue(9)), 3);
    // taking out one place leaves the other listened to
    EXPECT_EQ(l->Remove(0).get(), v.get());
    v->SetAsInteger(20);
    EXPECT_EQ(Items(l), u"1,9,20");
    l->Add(v);
    l->SetItem(2, NewIntegerValue(30));
    v->SetAsInteger(5);
    EXPECT_EQ(Items(l), u"1,5,9,30");
    l->Remove(1);
    v->SetAsInteger(40); // no place left: no longer listened to
    EXPECT_EQ(Items(l), u"1,9,30");
}

// Clearing deletes the items in one go; one at a time from the front cost the square of the count.
TEST(ValueLists, ClearingALongListTakesLinearTime) {
    auto l = NewValueList();
    for (Integer i = 0; i < 50000; ++i) l->Add(i);
    auto kept = l->GetItem(7);
    const auto start = std::chrono::steady_clock::now();
    l->Clear();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(l->GetCount(), 0);
    l->SetSorted(true);
    kept->SetAsInteger(8); // no longer listened to
    EXPECT_EQ(l->GetCount(), 0);
}

// No member makes a list hold itself, directly or through nested list values: each that puts a list into a
// list or a value refuses a ring as Add does, and the family stays as it was, so that its copy, its forms and
// its comparisons end. SetItem and a list value's SetAsList made the ring, and Clone ran past the stack.
TEST(ValueLists, NoMemberMakesAListHoldItself) {
    // r holds a letter and a list value of p, p of s, s an empty list value: r > p > s; the members are given
    // s's own list, its holder p and the root r
    struct TFamily {
        std::vector<IPtr<IQxValueList>> Lists; // r p s
        TFamily() {
            for (const char16_t* n : {u"r", u"p", u"s"}) {
                IPtr<IQxValueList> l = NewValueList();
                l->Add(String(n));
                if (!Lists.empty()) Lists.back()->Add(l);
                Lists.push_back(l);
            }
            Lists.back()->Add(valList);
        }
        // the family as text; "!" for a runaway
        static std::string Text(const IPtr<IQxValueList>& AList, int ADepth) {
            if (ADepth > 10) return "!";
            std::string out;
            for (Integer i = 0; i < AList->GetCount(); ++i) {
                IPtr<IQxValue> v = AList->GetItem(i);
                out += v->GetDataType() == valList ? "(" + Text(v->GetAsList(), ADepth + 1) + ")" : ToUtf8(v->GetAsString());
            }
            return out;
        }
        ~TFamily() {
            for (auto& l : Lists) l->Clear(); // a ring made by a fault is broken before it goes
        }
    };
    using TPut = std::function<void(TFamily&, const IPtr<IQxValueList>&)>;
    const std::pair<const char*, TPut> members[] = {
        {"SetItem", [](TFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->SetItem(0, NewListValue(a)); }},
        {"Add", [](TFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->Add(a); }},
        {"Insert", [](TFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->Insert(a, 0); }},
        // the list value of p that holds s is given s's holder or the root
        {"SetAsList of its holder's item", [](TFamily& f, const IPtr<IQxValueList>& a) { f.Lists[1]->GetItem(1)->SetAsList(a); }},
        // s's own empty list value, given s, its holder or the root
        {"SetAsList of its own item", [](TFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->GetItem(1)->SetAsList(a); }},
    };
    const std::pair<const char*, size_t> args[] = {{"itself", 2}, {"its holder", 1}, {"the root", 0}};
    for (const auto& [member, put] : members)
        for (const auto& [arg, at] : args) {
            if (std::string(member) == "SetAsList of its holder's item" && at == 2) continue; // p holds s already
            SCOPED_TRACE(std::string(member) + " given " + arg);
            TFamily f;
            const std::string before = TFamily::Text(f.Lists[0], 0);
            bool raised = false;
            try {
                put(f, f.Lists[at]);
            } catch (const Exception& e) {
                raised = true;
                EXPECT_EQ(e.Message(), u"A value list cannot hold itself");
            }
            const std::string after = TFamily::Text(f.Lists[0], 0);
            EXPECT_TRUE(raised) << after;
            if (after.find('!') != std::string::npos) continue; // a ring: copying it would not end
            EXPECT_EQ(after, before);
            EXPECT_EQ(TFamily::Text(f.Lists[0]->Clone(), 0), after);
        }
}
