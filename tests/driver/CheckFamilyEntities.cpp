// The entities of a script for the check of objects given themselves or their family.
#include "CheckFamilyText.h"
#include "pascal/uISParser.h"

namespace family_lines {

std::string EntityShape(const TSpParEntity* AEntity, const std::vector<TSpParEntity*>& ANodes, int ADepth) {
    if (ADepth > 20 || AEntity->KindPars().size() > 20) return "!runaway";
    std::string out(1, "rpscd"[std::find(ANodes.begin(), ANodes.end(), AEntity) - ANodes.begin()]);
    out += "(";
    for (TSpParEntity* k : AEntity->KindPars()) {
        if (k->Parent() != AEntity) out += "!";
        out += EntityShape(k, ANodes, ADepth + 1);
    }
    return out + ")";
}

std::unique_ptr<TTextLine> EntityLine() {
    auto l = std::make_unique<TTextLine>();
    std::vector<TSpParEntity*> nodes; // r p s c d
    for (int i = 0; i < 5; ++i) nodes.push_back(new TSpParEntity(nodes.empty() ? nullptr : nodes.back()));
    // the tree from r, and s's subtree where it left r
    l->Text = [nodes] {
        std::string out = EntityShape(nodes[0], nodes, 0);
        if (!nodes[2]->Parent()) out += " " + EntityShape(nodes[2], nodes, 0);
        return out;
    };
    l->Call = [nodes](int AWho) {
        static const int kIndex[] = {2, 1, 0, 3, 4, -1};
        nodes[2]->SetParent(kIndex[AWho] < 0 ? nullptr : nodes[size_t(kIndex[AWho])]);
    };
    // an entity frees its children
    l->Free = [nodes] {
        TSpParEntity* s = nodes[2];
        const bool apart = !s->Parent();
        delete nodes[0];
        if (apart) delete s;
    };
    return l;
}

} // namespace family_lines
