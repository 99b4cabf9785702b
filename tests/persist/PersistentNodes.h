// Persistent test nodes: a node with a label, its members and a number written behind them, kinds of it, and
// a node that also reads a part of its own. Every test program that reads and writes trees takes them from here.
#pragma once

#include <vector>

#include "persist/uHierarchicalPersistent.h"

namespace persistent_nodes {

inline std::vector<String> gLoadedLog;
inline Integer gLiveNodes = 0;

// A node with a label, its members and a number written behind them.
class TTestNode : public TQxHierarchicalPersistent {
    QX_PERSISTENT_CLASS(TTestNode, TQxHierarchicalPersistent)
public:
    TTestNode() { ++gLiveNodes; }
    explicit TTestNode(const String& ALabel, Int64 ANum = 0) : Label(ALabel), Num(ANum) { ++gLiveNodes; }
    ~TTestNode() override { --gLiveNodes; }

    String Label;
    Int64 Num = 0;
    bool SawLoading = false;

    void ReadData(TQxReader* Reader) override {
        SawLoading = IsLoading();
        Label = Reader->ReadString();
        ReadMembers(Reader);
        Num = Reader->ReadInt64();
    }
    void WriteData(TQxWriter* Writer) override {
        Writer->WriteString(Label);
        WriteMembers(Writer);
        Writer->WriteInteger(Num);
    }
    void Loaded() override {
        gLoadedLog.push_back(Label);
        TQxHierarchicalPersistent::Loaded();
    }
    TTestNode* Add(TTestNode* AMember) {
        AddMember(AMember);
        return AMember;
    }
    void AddAny(TQxHierarchicalPersistent* AMember) { AddMember(AMember); }
    TTestNode* At(Integer i) const { return static_cast<TTestNode*>(MemberAt(i)); }
};

class TOtherNode : public TTestNode {
    QX_PERSISTENT_CLASS(TOtherNode, TTestNode)
};

class TUnregisteredNode : public TTestNode {
    QX_PERSISTENT_CLASS(TUnregisteredNode, TTestNode)
};

// Persistent, but no hierarchical member.
class TPlain : public TQxPersistent {
    QX_PERSISTENT_CLASS(TPlain, TQxPersistent)
public:
    TPlain() { ++gLiveNodes; }
    ~TPlain() override { --gLiveNodes; }
};

// A node that also reads a part of its own, an object it holds apart from its members, behind its label.
class TPartNode : public TTestNode {
    QX_PERSISTENT_CLASS(TPartNode, TTestNode)
public:
    TPlain Part;
    void ReadData(TQxReader* Reader) override {
        Label = Reader->ReadString();
        Reader->ReadObject(&Part);
        ReadMembers(Reader);
        Num = Reader->ReadInt64();
    }
    void WriteData(TQxWriter* Writer) override {
        Writer->WriteString(Label);
        Writer->WriteObject(&Part);
        WriteMembers(Writer);
        Writer->WriteInteger(Num);
    }
};

} // namespace persistent_nodes
