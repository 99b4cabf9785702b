// Typed values and value lists given themselves, their holder and an ancestor: every member that puts a value or
// a list into a list or a value, on a family of lists r > p > s > c > d (each holding its letter and a list value
// of the next) whose s also holds a value of each type. The call takes effect or refuses unchanged; then what it
// made is walked: copied, assigned into a new list, saved as XML and as a data tree, written as text, and let go.
// A ring that a member let through runs that walk past the stack, which the watchdog reports.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "CheckFamilyLines.h"
#include "CheckGuard.h"
#include "business/uValue.h"
#include "persist/uDataTree.h"
#include "xmldoc/uXMLTree.h"

namespace family_lines {

struct TValueFamily {
    std::vector<IPtr<IQxValueList>> Lists; // r p s c d
    IPtr<IQxValue> Held;                   // the value of s given a list, of the type asked for
    explicit TValueFamily(TQxValueType AHeld) {
        for (const char16_t* n : {u"r", u"p", u"s", u"c", u"d"}) {
            IPtr<IQxValueList> list = NewValueList();
            list->Add(String(n));
            if (!Lists.empty()) Lists.back()->Add(list);
            Lists.push_back(list);
        }
        Held = Lists[2]->Add(AHeld);
    }
    // the lists hold each other by counted references: let go from the root down, a ring broken on the way
    ~TValueFamily() {
        for (const auto& list : Lists) list->Clear();
        if (Held) Held->SetAsList(nullptr);
    }
    std::string Text() const { return ValueListShape(Lists[0], 0); }
};

// The members, each given the list of the argument (0 r, 1 p, 2 s) and the family.
struct TValuePut {
    const char* Class;
    const char* Member;
    TQxValueType Held;
    std::function<void(TValueFamily&, const IPtr<IQxValueList>&)> Put;
};

inline std::vector<TValuePut> ValuePuts() {
    std::vector<TValuePut> puts = {
        {"TQxValueList", "SetItem", valString,
         [](TValueFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->SetItem(0, NewListValue(a)); }},
        {"TQxValueList", "Add", valString,
         [](TValueFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->Add(NewListValue(a)); }},
        {"TQxValueList", "Add(list)", valString, [](TValueFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->Add(a); }},
        {"TQxValueList", "Insert", valString,
         [](TValueFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->Insert(NewListValue(a), 0); }},
        {"TQxValueList", "Insert(list)", valString,
         [](TValueFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->Insert(a, 1); }},
        {"TQxValueList", "Assign", valString, [](TValueFamily& f, const IPtr<IQxValueList>& a) { f.Lists[2]->Assign(a); }},
    };
    // every type's SetAsList: only a list value holds the list it is given
    const std::pair<const char*, TQxValueType> types[] = {
        {"TQxIntegerValue", valInteger}, {"TQxFloatValue", valFloat},   {"TQxBooleanValue", valBoolean},
        {"TQxStringValue", valString},   {"TQxGUIDValue", valGUID},     {"TQxBinaryValue", valBinaryData},
        {"TQxListValue", valList}};
    for (const auto& [cls, type] : types)
        puts.push_back({cls, "SetAsList", type, [](TValueFamily& f, const IPtr<IQxValueList>& a) { f.Held->SetAsList(a); }});
    return puts;
}

// What was made, walked: each step ends (a ring would not) and the copies read as the original.
inline std::string WalkValues(const TValueFamily& AFamily) {
    const IPtr<IQxValueList>& root = AFamily.Lists[0];
    const std::string text = AFamily.Text();
    if (ValueListShape(root->Clone(), 0) != text) return "its copy differs: " + ValueListShape(root->Clone(), 0);
    IPtr<IQxValueList> assigned = NewValueList();
    assigned->Assign(root);
    if (ValueListShape(assigned, 0) != text) return "assigned, it differs: " + ValueListShape(assigned, 0);
    TQxXMLTree xml;
    xml.NewRootElement(u"Values");
    root->SaveToXML(&xml);
    xml.GoToRootElement();
    IPtr<IQxValueList> read = NewValueList();
    read->LoadFromXML(&xml);
    if (ValueListShape(read, 0) != text) return "read back from its XML, it differs: " + ValueListShape(read, 0);
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    root->SaveToTree(tree);
    IPtr<IQxValueList> loaded = NewValueList();
    loaded->LoadFromTree(tree);
    if (ValueListShape(loaded, 0) != text) return "read back from its tree, it differs: " + ValueListShape(loaded, 0);
    (void)root->AsString(u";");
    return {};
}

// One case per member and argument: the call takes effect soundly or refuses unchanged, then the walk.
inline std::vector<guarded::TCase> ValuePutCases() {
    std::vector<guarded::TCase> cases;
    const std::pair<const char*, size_t> args[] = {{"self", 2}, {"owner", 1}, {"ancestor", 0}};
    for (const TValuePut& put : ValuePuts())
        for (const auto& [arg, index] : args)
            cases.push_back({std::string(put.Class) + "." + put.Member + "(" + arg + ")", [put, at = index] {
                                 TValueFamily f(put.Held);
                                 const std::string before = f.Text();
                                 bool raised = false;
                                 try {
                                     put.Put(f, f.Lists[at]);
                                 } catch (const Exception&) {
                                     raised = true;
                                 }
                                 const std::string after = f.Text();
                                 if (after.find('!') != std::string::npos) return "a ring: " + after;
                                 if (raised && after != before) return "refused, yet changed: " + before + " -> " + after;
                                 return WalkValues(f);
                             }});
    return cases;
}

} // namespace family_lines
