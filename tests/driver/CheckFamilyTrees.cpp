// The nodes of a virtual tree for the check of objects given themselves or their family.
#include "CheckFamilyText.h"
#include "platform/vcl/VirtualTrees.h"

namespace family_lines {

std::string VirtualShape(PVirtualNode ANode, int ADepth) {
    if (ADepth > 20) return "!runaway";
    std::string out(1, ANode->Data.empty() ? '?' : static_cast<char>(ANode->Data[0]));
    out += "(";
    PVirtualNode prev = nullptr;
    int count = 0;
    for (PVirtualNode k = ANode->FirstChild; k; k = k->NextSibling) {
        if (k->Parent != ANode || k->PrevSibling != prev || ++count > 20) return out + "!";
        out += VirtualShape(k, ADepth + 1);
        prev = k;
    }
    if (ANode->LastChild != prev || ANode->ChildCount != Cardinal(count)) out += "!";
    return out + ")";
}

// On no form: the structure needs no window. Each node's letter is its data.
std::unique_ptr<TTextLine> VirtualTreeLine(bool AInsertBefore) {
    const TVTNodeAttachMode mode = AInsertBefore ? amInsertBefore : amAddChildLast;
    auto l = std::make_unique<TTextLine>();
    auto* tree = new TVirtualStringTree(nullptr);
    tree->SetNodeDataSize(sizeof(char));
    std::vector<PVirtualNode> nodes{tree->RootNode()};
    for (char c : std::string("pscd")) {
        PVirtualNode n = tree->AddChild(nodes.back());
        n->Data.assign(1, static_cast<uint8_t>(c));
        nodes.push_back(n);
    }
    tree->RootNode()->Data.assign(1, static_cast<uint8_t>('r'));
    l->Text = [tree] { return VirtualShape(tree->RootNode(), 0); };
    // the nodes of the line are the order r p s c d
    l->Call = [tree, nodes, mode](int AWho) {
        static const int kIndex[] = {2, 1, 0, 3, 4, -1};
        const int i = kIndex[AWho];
        tree->MoveTo(nodes[2], i < 0 ? nullptr : nodes[size_t(i)], mode);
    };
    l->Free = [tree] { delete tree; };
    return l;
}

} // namespace family_lines
