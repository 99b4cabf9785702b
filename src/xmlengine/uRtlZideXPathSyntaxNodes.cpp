/*
 * Links XPath syntax nodes into expression trees and stacks them for the parser. A node given an
 * owner joins that tree on construction, so links and stack entries are plain pointers. The
 * setters check for rings before linking, and prefix lookups are passed to the tree.
 */
#include "xmlengine/uRtlZideXPathSyntaxNodes.h"

#include <unordered_set>
#include <vector>

#include "platform/rtl/Generics.h"
#include "xmlengine/uRtlZideXPathSyntaxTree.h"

void XPathRaiseTypeError() { throw EXPath_Type_Err(u"XPath type error."); }

TDomXPathSyntaxNode::TDomXPathSyntaxNode(TDomXPathSyntaxTree* aOwner, const String& value) : FValue(value) {
    // the tree frees the node; should a descendant's constructor fail, the node leaves the tree as it goes
    if (aOwner) aOwner->TakeOver(this);
}

void TDomXPathSyntaxNode::RefuseRing(const TDomXPathSyntaxNode* v) const {
    // the nodes under v, each once (a node may be linked from two places), without recursion
    std::vector<const TDomXPathSyntaxNode*> open;
    std::unordered_set<const TDomXPathSyntaxNode*> seen;
    if (v) open.push_back(v);
    while (!open.empty()) {
        const TDomXPathSyntaxNode* n = open.back();
        open.pop_back();
        // With B already left of A, B.SetRight(A) walks from A to B and raises here.
        if (n == this) throw EHierarchy_Request_Err(u"Hierarchy request error.");
        // Skipping seen nodes also ends the walk on a ring that does not include this node.
        if (!seen.insert(n).second) continue;
        for (const TDomXPathSyntaxNode* k : {n->FLeft, n->FRight})
            if (k) open.push_back(k);
    }
}

void TDomXPathSyntaxNode::SetLeft(TDomXPathSyntaxNode* v) {
    // Checked before the assignment, so a refused link leaves the old one in place; null passes
    // and unlinks.
    RefuseRing(v);
    FLeft = v;
}

void TDomXPathSyntaxNode::SetRight(TDomXPathSyntaxNode* v) {
    RefuseRing(v);
    FRight = v;
}

TDomXPathSyntaxTree* TDomXPathSyntaxNode::GetOwnerSyntaxTree() const {
    TCustomOwnedObject* owner = Owner();
    if (!owner) return nullptr;
    if (!owner->Is<TDomXPathSyntaxTree>()) throw EInvalidCast(u"Invalid class typecast");
    return static_cast<TDomXPathSyntaxTree*>(owner);
}

TDomXPathCustomResult* TDomXPathSyntaxNode::Evaluate(TDomNode*, Integer, Integer) { XPathRaiseTypeError(); }

String TDomXPathSyntaxNode::LookupNamespaceURI(const String& aPrefix) const {
    TDomXPathSyntaxTree* tree = GetOwnerSyntaxTree();
    // A node without a tree resolves every prefix to an empty string.
    return tree ? tree->LookupNamespaceURI(aPrefix) : String();
}

// ---- stack ----

TDomXPathSyntaxNodeStack::~TDomXPathSyntaxNodeStack() { TDomXPathSyntaxNodeStack::Clear(); }

void TDomXPathSyntaxNodeStack::Clear() {
    // Each node leaves its tree's ownership as it is destroyed.
    for (TDomXPathSyntaxNode* n : FNodeList) delete n;
    // Drops the dangling pointers, so a later Clear, such as the destructor's, deletes nothing
    // twice.
    FNodeList.clear();
}

TDomXPathSyntaxNode* TDomXPathSyntaxNodeStack::Peek(Integer offset) const {
    if (offset < 0 || offset >= GetLength()) return nullptr;
    // Offset 0 is the top: with three nodes it reads index 2, and offset 2 reads index 0.
    return FNodeList[FNodeList.size() - 1 - offset];
}

TDomXPathSyntaxNode* TDomXPathSyntaxNodeStack::Pop() {
    if (FNodeList.empty()) QxRaiseArgumentOutOfRange();
    TDomXPathSyntaxNode* n = FNodeList.back();
    // Only the entry goes; the node stays alive and keeps its owner.
    FNodeList.pop_back();
    return n;
}

void TDomXPathSyntaxNodeStack::Push(TDomXPathSyntaxNode* node) { FNodeList.push_back(node); }
