// XPath result values: node-sets, booleans, numbers and strings with their conversions.
#pragma once

#include <cfenv>
#include <vector>

#include "xmlengine/uRtlZideDocuments.h"

enum TDomXPathResultType : uint8_t { XPATH_BOOLEAN_TYPE, XPATH_NODE_SET_TYPE, XPATH_NUMBER_TYPE, XPATH_STRING_TYPE };
enum TDomXPathAxisType : uint8_t { XPATH_FORWARD_AXIS, XPATH_REVERSE_AXIS };

// Every value an evaluation computes. The holder of a result destroys it.
class TDomXPathCustomResult : public TCustomOwnedNode {
    QX_CLASS(TDomXPathCustomResult, TCustomOwnedNode)
public:
    TDomXPathCustomResult() = default;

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
    const std::vector<TDomNode*>& Nodes() const { return FList; }
    // Appends the nodes of Root's subtree whose type is in Show, in the set's order, entity references not
    // expanded; Root itself only when IncludeRoot.
    void AddSubtreeNodes(TDomNode* root, TDomWhatToShow show, bool includeRoot);
    // Deletes every node for which Keep answers false; the kept ones stay in their order.
    template <class F> void KeepOnly(F&& keep) {
        size_t k = 0;
        for (TDomNode* n : FList) {
            if (keep(n))
                FList[k++] = n;
            else
                DestroyIfCopy(n);
        }
        FList.resize(k);
    }
    void Reserve(size_t n) { FList.reserve(n); }

private:
    TDomNode* CopyIfNamespace(TDomNode* node);
    void DestroyIfCopy(TDomNode* node);
    void MergeWithHoldBack(TDomXPathNodeSetResult* nodeSet);

    TDomXPathAxisType FAxisType = XPATH_FORWARD_AXIS;
    std::vector<TDomNode*> FList;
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
