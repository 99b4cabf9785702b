#include "xmlengine/uRtlZideXPathExpression.h"

#include <cmath>
#include <limits>

#include "xmlengine/uRtlZideXPathSyntaxTree.h"

TXPathExpression::TXPathExpression(TComponent* aOwner)
    : TDomBaseComponent(aOwner), FSyntaxTree(std::make_unique<TDomXPathSyntaxTree>(this)) {}

TXPathExpression::~TXPathExpression() {
    FXPathResult.reset();
    FSyntaxTree.reset();
}

void TXPathExpression::SetContextNode(TDomNode* value) {
    if (value) {
        TDomCustomDocument* root = value->RootDocument();
        if (!root || !root->Is<TDomDocumentXPath>()) throw ENot_Supported_Err(u"Not supported error.");
    }
    FContextNode = value;
}

void TXPathExpression::SetExpression(const String& value) {
    if (value == FExpression) return;
    FExpression = value;
    FSyntaxTree->Clear();
    FIsValid = T_UNKNOWN;
}

bool TXPathExpression::Prepare() {
    if (FIsValid != T_UNKNOWN) return FIsValid == T_TRUE;
    const bool ok = FSyntaxTree->Prepare(FExpression);
    FIsValid = ok ? T_TRUE : T_FALSE;
    return ok;
}

bool TXPathExpression::Evaluate() {
    FXPathResult.reset();
    try {
        const bool ok = Prepare();
        if (ok) FXPathResult.reset(FSyntaxTree->Evaluate());
        return ok;
    } catch (...) {
        // The caller learns only that it failed; Prepare tells compile errors to those who ask.
        FXPathResult.reset();
        return false;
    }
}

bool TXPathExpression::HasNodeSetResult() const { return FXPathResult && FXPathResult->Length() > 0; }

TDomXPathAxisType TXPathExpression::ResultAxisType() const {
    return FXPathResult ? FXPathResult->AxisType() : XPATH_FORWARD_AXIS;
}

bool TXPathExpression::ResultAsBoolean() const { return FXPathResult && FXPathResult->AsBoolean(); }

double TXPathExpression::ResultAsNumber() const {
    return FXPathResult ? FXPathResult->AsNumber() : std::numeric_limits<double>::quiet_NaN();
}

String TXPathExpression::ResultAsWideString() const { return FXPathResult ? FXPathResult->AsWideString() : String(); }

TDomNode* TXPathExpression::ResultNode(Integer index) const {
    return FXPathResult ? FXPathResult->Item(index) : nullptr;
}

Integer TXPathExpression::ResultLength() const { return FXPathResult ? FXPathResult->Length() : 0; }

String TXPathExpression::LookupNamespaceURI(const String& aPrefix) {
    String uri = FContextNode ? FContextNode->LookupNamespaceURI(aPrefix) : String();
    if (OnLookupNamespaceURI) OnLookupNamespaceURI(this, aPrefix, uri);
    return uri;
}

// ---- evaluation shortcuts of the node base ----

namespace {
template <class F> auto WithExpression(TDomNode* context, const String& expression, F&& read) {
    TXPathExpression x(nullptr);
    x.SetExpression(expression);
    x.SetContextNode(context);
    x.Evaluate();
    return read(x);
}

bool ToBoolean(TDomNode* n, const String& e) {
    return WithExpression(n, e, [](const TXPathExpression& x) { return x.ResultAsBoolean(); });
}
double ToNumber(TDomNode* n, const String& e) {
    return WithExpression(n, e, [](const TXPathExpression& x) { return x.ResultAsNumber(); });
}
TDomNode* ToNode(TDomNode* n, const String& e) {
    // A namespace node of a result is the result's own copy and dies with the component: none is handed out.
    return WithExpression(n, e, [](const TXPathExpression& x) {
        TDomNode* r = x.ResultNode(0);
        return r && r->NodeType() == ntXPath_Namespace_Node ? nullptr : r;
    });
}
String ToWideString(TDomNode* n, const String& e) {
    return WithExpression(n, e, [](const TXPathExpression& x) { return x.ResultAsWideString(); });
}
} // namespace

void InitializeRtlZideXPath() {
    TDomNode::TXPathEvaluation ev;
    ev.ToBoolean = ToBoolean;
    ev.ToNumber = ToNumber;
    ev.ToNode = ToNode;
    ev.ToWideString = ToWideString;
    TDomNode::RegisterXPathEvaluation(ev);
}

void FinalizeRtlZideXPath() { TDomNode::RegisterXPathEvaluation(TDomNode::TXPathEvaluation()); }
