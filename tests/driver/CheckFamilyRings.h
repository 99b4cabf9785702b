// The serialisable containers given themselves: each that can hold an object holds itself, or another that
// holds it back, and is saved, copied through the marshaller and read back; each one is read from a tree that
// nests its own kind without end, as a ring written out would. Each call ends, refused or done, and a refused
// save leaves nothing of itself in the tree.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "CheckFamilyLines.h"
#include "CheckGuard.h"
#include "persist/uContainers.h"

namespace family_lines {

// The containers the marshaller makes, by their identifiers (every class the containers' unit registers).
inline const std::vector<String>& ContainerIds() {
    static const std::vector<String> ids = {u"StringList", u"GUIDList",        u"PointerList", u"IntegerList",
                                            u"InterfaceList", u"PointerMap",    u"ClassMap",    u"InterfaceMap",
                                            u"SerializableMap", u"Integer",     u"Int64",       u"Boolean",
                                            u"String"};
    return ids;
}

// AHeld put into AHolder as the holder's kind takes an object: a reference to it (the serialisable and interface
// maps and the interface list) or its address (the pointer map and list); false for a container of texts,
// numbers or classes, which holds no object.
inline bool Hold(const IPtr<IQxSerializable>& AHolder, const IPtr<IQxSerializable>& AHeld) {
    if (IPtr<IQxSerializableMap> m = Supports<IQxSerializableMap>(AHolder)) {
        m->Add(u"k" + IntToStr(m->GetCount()), AHeld);
    } else if (IPtr<IQxInterfaceMap> m = Supports<IQxInterfaceMap>(AHolder)) {
        m->Add(u"k" + IntToStr(m->GetCount()), IPtr<IInterface>(AHeld));
    } else if (IPtr<IQxInterfaceList> l = Supports<IQxInterfaceList>(AHolder)) {
        l->Add(IPtr<IInterface>(AHeld));
    } else if (IPtr<IQxPointerMap> m = Supports<IQxPointerMap>(AHolder)) {
        m->Add(u"k" + IntToStr(m->GetCount()), AHeld.get());
    } else if (IPtr<IQxPointerList> l = Supports<IQxPointerList>(AHolder)) {
        l->Add(AHeld.get());
    } else {
        return false;
    }
    return true;
}

inline bool Holds(const String& AId) {
    IPtr<IQxSerializable> probe = GlobalMarshal->CreateObject(AId);
    return Hold(probe, GlobalMarshal->CreateObject(u"Integer"));
}

// AId holds itself (AOther empty) or an AOther that holds it back: saving it, and copying it, end; refused,
// the tree keeps only what it had; with the ring broken the container saves and reads back.
inline std::string SaveRing(const String& AId, const String& AOther) {
    IPtr<IQxSerializable> a = GlobalMarshal->CreateObject(AId);
    IPtr<IQxSerializable> b = AOther.empty() ? a : GlobalMarshal->CreateObject(AOther);
    Hold(a, b);
    if (b != a) Hold(b, a);
    std::string what;
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    tree->AddChild(u"Before");
    try {
        GlobalMarshal->Save(tree, u"M", a);
        GlobalMarshal->Load(tree, u"M");
    } catch (const Exception&) {
        IPtr<IQxDataTreeNode> first = tree->GetFirstChild();
        if (!first || first->GetName() != u"Before" || first->GetNext())
            what = "the save was refused, yet left a part of it in the tree";
    }
    try {
        GlobalMarshal->CloneObject(a);
    } catch (const Exception&) {
    }
    // the ring broken: each saves (what it holds no longer leads back) and reads back
    a->Clear();
    b->Clear();
    try {
        IPtr<IQxDataTreeNode> again(NewBinaryDataTreeNode());
        GlobalMarshal->Save(again, u"M", a);
        if (!GlobalMarshal->Load(again, u"M")) what += std::string(what.empty() ? "" : "; ") + "emptied, read back as nothing";
    } catch (const Exception& e) {
        what += std::string(what.empty() ? "" : "; ") + "emptied, it is not saved: " + ToUtf8(e.Message());
    }
    return what;
}

// A tree that nests AId's own kind ten thousand deep, in every child a container reads (an item, a value's
// object): reading it ends, refused or done.
inline std::string LoadEndlessNesting(const String& AId) {
    IPtr<IQxDataTreeNode> tree(NewBinaryDataTreeNode());
    IPtr<IQxDataTreeNode> n = tree->AddChild(u"M");
    for (int i = 0; i < 10000; ++i) {
        n->WriteStringAttribute(u"ClassID", AId, String());
        n->AddChild(u"Item")->SetAsInteger(i);
        n->AddChild(u"Key")->SetAsString(u"k");
        n = n->AddChild(u"Value")->AddChild(u"Object");
    }
    try {
        GlobalMarshal->Load(tree, u"M");
    } catch (const Exception&) {
    }
    return {};
}

// The cases: every container that holds objects holding itself, and each such pair holding each other; every
// container read from its endless nesting. AHoldsNothing names the containers of texts, numbers or classes.
inline std::vector<guarded::TCase> ContainerRingCases(std::string& AHoldsNothing) {
    std::vector<guarded::TCase> rows;
    std::vector<String> holders;
    for (const String& id : ContainerIds()) {
        if (Holds(id)) holders.push_back(id);
        else AHoldsNothing += " " + ToUtf8(id);
        rows.push_back({"TQx" + ToUtf8(id) + " read from its own kind nested without end", [id] { return LoadEndlessNesting(id); }});
    }
    for (const String& a : holders) {
        rows.push_back({"TQx" + ToUtf8(a) + " holding itself, saved", [a] { return SaveRing(a, String()); }});
        for (const String& b : holders)
            rows.push_back({"TQx" + ToUtf8(a) + " holding TQx" + ToUtf8(b) + " holding it, saved",
                            [a, b] { return SaveRing(a, b); }});
    }
    return rows;
}

} // namespace family_lines
