#include "xmlengine/uRtlZideXPathSyntaxNodes.h"

#include "platform/rtl/Generics.h"
#include "xmlengine/uRtlZideXPathSyntaxTree.h"

void XPathRaiseTypeError() { throw EXPath_Type_Err(u"XPath type error."); }

TDomXPathSyntaxNode::TDomXPathSyntaxNode(TDomXPathSyntaxTree* aOwner, const String& value) : FValue(value) {
    // the tree frees the node; should a descendant's constructor fail, the node leaves the tree as it goes
    if (aOwner) aOwner->TakeOver(this);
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
    return tree ? tree->LookupNamespaceURI(aPrefix) : String();
}

// ---- stack ----

TDomXPathSyntaxNodeStack::~TDomXPathSyntaxNodeStack() { TDomXPathSyntaxNodeStack::Clear(); }

void TDomXPathSyntaxNodeStack::Clear() {
    // Each node leaves its tree's ownership as it is destroyed.
    for (TDomXPathSyntaxNode* n : FNodeList) delete n;
    FNodeList.clear();
}

TDomXPathSyntaxNode* TDomXPathSyntaxNodeStack::Peek(Integer offset) const {
    if (offset < 0 || offset >= GetLength()) return nullptr;
    return FNodeList[FNodeList.size() - 1 - offset];
}

TDomXPathSyntaxNode* TDomXPathSyntaxNodeStack::Pop() {
    if (FNodeList.empty()) QxRaiseArgumentOutOfRange();
    TDomXPathSyntaxNode* n = FNodeList.back();
    FNodeList.pop_back();
    return n;
}

void TDomXPathSyntaxNodeStack::Push(TDomXPathSyntaxNode* node) { FNodeList.push_back(node); }
