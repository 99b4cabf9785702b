// XPath result values: node-sets, booleans, numbers and strings with their conversions.
#pragma once

#include <cfenv>
#include <vector>

#include "xmlengine/uRtlZideDocuments.h"

enum TDomXPathResultType : uint8_t { XPATH_BOOLEAN_TYPE, XPATH_NODE_SET_TYPE, XPATH_NUMBER_TYPE, XPATH_STRING_TYPE };
enum TDomXPathAxisType : uint8_t { XPATH_FORWARD_AXIS, XPATH_REVERSE_AXIS };

// Hints the processor to load the first cache lines of a node that is about to be read.
inline void XPathPrefetchNode(const void* node) {
    __builtin_prefetch(node);
    __builtin_prefetch(static_cast<const char*>(node) + 64);
}

// Per-thread recycled memory of results and of small node lists.
void* XPathAllocate(size_t size);
void XPathRelease(void* p, size_t size);

template <class T> struct TXPathAllocator {
    using value_type = T;
    TXPathAllocator() = default;
    template <class U> TXPathAllocator(const TXPathAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(XPathAllocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { XPathRelease(p, n * sizeof(T)); }
    template <class U> bool operator==(const TXPathAllocator<U>&) const { return true; }
};

using TDomXPathNodeList = std::vector<TDomNode*, TXPathAllocator<TDomNode*>>;

// Every value an evaluation computes. The holder of a result destroys it.
class TDomXPathCustomResult : public TCustomOwnedNode {
    QX_CLASS(TDomXPathCustomResult, TCustomOwnedNode)
public:
    TDomXPathCustomResult() = default;

    // An evaluation makes and frees a few results per node it visits: their memory is recycled per thread.
    static void* operator new(size_t size);
    static void operator delete(void* p, size_t size);

    virtual TDomXPathAxisType GetAxisType() const { return XPATH_FORWARD_AXIS; }
    virtual void SetAxisType(TDomXPathAxisType value) { (void)value; }
    virtual bool AsBoolean() const = 0;
    virtual double AsNumber() const = 0;
    virtual String AsWideString() const = 0;
    virtual TDomNode* Item(Integer index) const {
        (void)index;
        return nullptr;
    }
    virtual Integer Length() const { return 0; }
    virtual TDomXPathResultType ResultType() const = 0;

    TDomXPathAxisType AxisType() const { return GetAxisType(); }
};

// Ordered set of nodes (document order for a forward set, reverse document order for a reverse one).
// Nodes are referenced, except XPath namespace nodes: the set stores its own copies of them.
class TDomXPathNodeSetResult : public TDomXPathCustomResult {
    QX_CLASS(TDomXPathNodeSetResult, TDomXPathCustomResult)
public:
    TDomXPathNodeSetResult() = default;
    ~TDomXPathNodeSetResult() override;

    void Assign(TPersistent* source) override;
    TDomXPathAxisType GetAxisType() const override { return FAxisType; }
    void SetAxisType(TDomXPathAxisType value) override;
    bool AsBoolean() const override { return !FList.empty(); }
    double AsNumber() const override;
    String AsWideString() const override;
    TDomNode* Item(Integer index) const override {
        return index >= 0 && index < static_cast<Integer>(FList.size()) ? FList[index] : nullptr;
    }
    Integer Length() const override { return static_cast<Integer>(FList.size()); }
    TDomXPathResultType ResultType() const override { return XPATH_NODE_SET_TYPE; }

    virtual void AddXPathNamespace(TDomElement* aOwnerElement, const String& aNamespaceUri, const String& aPrefix);
    virtual void Insert(Integer index, TDomNode* node);
    virtual void Add(TDomNode* node);
    virtual void AddSubtree(TDomNode* node);
    void Clear() override;
    virtual void Delete(Integer index);
    virtual void Merge(TDomXPathNodeSetResult* nodeSet);
    virtual void Sort();

    TDomXPathNamespace* CreateXPathNamespace(TDomElement* aOwnerElement, const String& aNamespaceUri,
                                             const String& aPrefix);
    const TDomXPathNodeList& Nodes() const { return FList; }
    // Appends the nodes of Root's subtree whose type is in Show, in the set's order, entity references not
    // expanded; Root itself only when IncludeRoot.
    void AddSubtreeNodes(TDomNode* root, TDomWhatToShow show, bool includeRoot);
    // Pre-order walk of Root's subtree, entity references not entered, visiting the nodes whose type is in
    // Show: the order in which a node iterator yields them.
    template <class F> static void WalkSubtree(TDomNode* root, TDomWhatToShow show, F&& visit) {
        if (!root) return;
        if (InWhatToShow(show, root->NodeType())) visit(root);
        if (root->NodeType() == ntEntity_Reference_Node || !root->HasChildren()) return;
        // Through the child arrays: the walk reads no sibling or parent links of the nodes.
        struct TFrame {
            const std::vector<TCustomOwnedNode*>* Items;
            size_t Next;
        };
        std::vector<TFrame> stack;
        stack.reserve(16);
        stack.push_back({&root->Items(), 0});
        while (!stack.empty()) {
            TFrame& top = stack.back();
            if (top.Next == top.Items->size()) {
                stack.pop_back();
                continue;
            }
            auto* n = static_cast<TDomNode*>((*top.Items)[top.Next++]);
            // Nodes lie scattered on the heap: the siblings to come are fetched ahead in stages (the node,
            // then its child array, then its children), each stage reading what an earlier one fetched.
            const size_t count = top.Items->size();
            if (top.Next + 3 < count) XPathPrefetchNode((*top.Items)[top.Next + 3]);
            if (top.Next + 2 < count && (*top.Items)[top.Next + 2]->HasChildren())
                __builtin_prefetch((*top.Items)[top.Next + 2]->Items().data());
            if (top.Next + 1 < count && (*top.Items)[top.Next + 1]->HasChildren())
                for (TCustomOwnedNode* c : (*top.Items)[top.Next + 1]->Items()) XPathPrefetchNode(c);
            const TDomNodeType t = n->NodeType();
            if (InWhatToShow(show, t)) visit(n);
            if (t != ntEntity_Reference_Node && n->HasChildren()) stack.push_back({&n->Items(), 0});
        }
    }
    // Deletes every node for which Keep answers false; the kept ones stay in their order.
    template <class F> void KeepOnly(F&& keep) {
        size_t k = 0;
        const size_t count = FList.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + 8 < count) XPathPrefetchNode(FList[i + 8]);
            TDomNode* n = FList[i];
            if (keep(n))
                FList[k++] = n;
            else if (OwnedObjectCount() > 0)
                DestroyIfCopy(n);
        }
        FList.resize(k);
    }
    void Reserve(size_t n) { FList.reserve(n); }
    // Appends a node of a document tree (never an XPath namespace node) without the copy check.
    void AddTreeNode(TDomNode* node) { FList.push_back(node); }

private:
    TDomNode* CopyIfNamespace(TDomNode* node);
    void DestroyIfCopy(TDomNode* node);
    void MergeWithHoldBack(TDomXPathNodeSetResult* nodeSet, TDomNode::TSiblingOrder& order);

    TDomXPathAxisType FAxisType = XPATH_FORWARD_AXIS;
    TDomXPathNodeList FList;
};

class TDomXPathBooleanResult : public TDomXPathCustomResult {
    QX_CLASS(TDomXPathBooleanResult, TDomXPathCustomResult)
public:
    explicit TDomXPathBooleanResult(bool aBooleanValue) : FBooleanValue(aBooleanValue) {}
    bool AsBoolean() const override { return FBooleanValue; }
    double AsNumber() const override { return FBooleanValue ? 1.0 : 0.0; }
    String AsWideString() const override { return FBooleanValue ? u"true" : u"false"; }
    TDomXPathResultType ResultType() const override { return XPATH_BOOLEAN_TYPE; }

private:
    bool FBooleanValue;
};

class TDomXPathNumberResult : public TDomXPathCustomResult {
    QX_CLASS(TDomXPathNumberResult, TDomXPathCustomResult)
public:
    explicit TDomXPathNumberResult(double aNumberValue) : FNumberValue(aNumberValue) {}
    bool AsBoolean() const override;
    double AsNumber() const override { return FNumberValue; }
    String AsWideString() const override;
    TDomXPathResultType ResultType() const override { return XPATH_NUMBER_TYPE; }

private:
    double FNumberValue;
};

class TDomXPathStringResult : public TDomXPathCustomResult {
    QX_CLASS(TDomXPathStringResult, TDomXPathCustomResult)
public:
    explicit TDomXPathStringResult(const String& aStringValue) : FStringValue(aStringValue) {}
    bool AsBoolean() const override { return !FStringValue.empty(); }
    double AsNumber() const override;
    String AsWideString() const override { return FStringValue; }
    TDomXPathResultType ResultType() const override { return XPATH_STRING_TYPE; }
    const String& Value() const { return FStringValue; }

private:
    String FStringValue;
};

// Coercions: R itself when it already has the type, otherwise a new result (R destroyed).
// Nil raises ENot_Supported_Err.
TDomXPathCustomResult* XPathResultToBooleanResult(TDomXPathCustomResult* r);
TDomXPathCustomResult* XPathResultToNumberResult(TDomXPathCustomResult* r);
TDomXPathCustomResult* XPathResultToStringResult(TDomXPathCustomResult* r);

// Text to number as XPath reads it (NaN for text that is no number).
double XPathStringToNumber(const String& s);
// Number to text: at most 15 significant digits, always with a point as decimal separator.
String XPathNumberToString(double value);

// -1, 0, 1 by the document order of the two nodes (0 for the same, unordered or disconnected nodes).
Integer CompareInDocumentOrder(TDomNode* left, TDomNode* right);
Integer CompareInReverseDocumentOrder(TDomNode* left, TDomNode* right);

// Runs XPath arithmetic without floating-point traps and gives the caller's state back afterwards.
class TXPathFloatGuard {
public:
    TXPathFloatGuard();
    ~TXPathFloatGuard();
    TXPathFloatGuard(const TXPathFloatGuard&) = delete;
    TXPathFloatGuard& operator=(const TXPathFloatGuard&) = delete;

private:
    std::fenv_t FEnv;
};
