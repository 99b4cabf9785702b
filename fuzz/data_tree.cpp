// The binary data tree's stream: bytes loaded into a tree, saved, loaded and saved again (the two saves must
// agree), and the tree handed to the marshaller, which recreates whatever serialisable container it names.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "persist/uContainers.h"
#include "persist/uDataTree.h"

namespace {

TBytes Save(const IPtr<IQxBinaryDataTreeNode>& ATree) {
    TBytesStream out;
    ATree->SaveToStream(&out);
    return out.Bytes();
}

IPtr<IQxBinaryDataTreeNode> Load(const TBytes& ABytes) {
    IPtr<IQxBinaryDataTreeNode> tree = NewBinaryDataTreeNode();
    TBytesStream in(ABytes);
    tree->LoadFromStream(&in);
    return tree;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool started = [] {
        InitializeMarshal();
        InitializeContainers();
        return true;
    }();
    (void)started;
    if (ASize > 256 * 1024) return 0;
    IPtr<IQxBinaryDataTreeNode> tree;
    try {
        tree = Load(TBytes(AData, AData + ASize));
    } catch (const Exception&) {
        return 0; // malformed: refused with the reader's error
    }
    const TBytes first = Save(tree);
    IPtr<IQxBinaryDataTreeNode> again;
    try {
        again = Load(first);
    } catch (const Exception& e) {
        FuzzFault("a saved tree does not load", ToUtf8(e.Message()));
    }
    if (Save(again) != first) FuzzFault("saving a loaded tree again gives other bytes");
    try {
        IPtr<IQxSerializable> obj = GlobalMarshal->Load(IPtr<IQxDataTreeNode>(tree));
        if (obj) (void)GlobalMarshal->CloneObject(obj);
    } catch (const Exception&) {
        // no registered class of that identifier, a value that does not convert, an interface container
    }
    return 0;
}
