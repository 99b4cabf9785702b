#include "xmlengine/uRtlZideXPathExpressions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "xmlengine/uRtlZideImplementation.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtlZideXPathFunctions.h"
#include "xmlengine/uRtlZideXPathLocationPaths.h"
#include "xmlengine/uRtlZideXPathSyntaxTree.h"

namespace {
using TResultPtr = std::unique_ptr<TDomXPathCustomResult>;


TDomXPathNodeSetResult* AsSet(TDomXPathCustomResult* r) {
    return r && r->ResultType() == XPATH_NODE_SET_TYPE ? static_cast<TDomXPathNodeSetResult*>(r) : nullptr;
}

// Two-operand form (Left of class L, Right of class R) or pass-through form (Left of class P, no Right).
template <class L, class R, class P> bool TwoOperands(const TDomXPathSyntaxNode* node) {
    if (node->Right()) {
        if (!IsA<L>(node->Left()) || !IsA<R>(node->Right())) XPathRaiseTypeError();
        return true;
    }
    if (!IsA<P>(node->Left())) XPathRaiseTypeError();
    return false;
}

// ---- comparisons ----

enum class TRelOp { Less, LessOrEqual, Greater, GreaterOrEqual };

bool Holds(TRelOp op, const String& a, const String& b) {
    switch (op) {
    case TRelOp::Less: return a < b;
    case TRelOp::LessOrEqual: return a <= b;
    case TRelOp::Greater: return a > b;
    default: return a >= b;
    }
}

bool Holds(TRelOp op, double a, double b) {
    switch (op) {
    case TRelOp::Less: return a < b;
    case TRelOp::LessOrEqual: return a <= b;
    case TRelOp::Greater: return a > b;
    default: return a >= b;
    }
}

// The string of a number, boolean or string: what XPathResultToStringResult would hold.
String ScalarString(const TResultPtr& v) { return v->AsWideString(); }

bool CompareEquality(TResultPtr l, TResultPtr r, bool equal) {
    if (AsSet(r.get())) std::swap(l, r);
    if (TDomXPathNodeSetResult* ls = AsSet(l.get())) {
        if (TDomXPathNodeSetResult* rs = AsSet(r.get())) {
            if (ls->Length() == 0 || rs->Length() == 0) return false;
            std::vector<String> rv;
            rv.reserve(rs->Length());
            for (TDomNode* b : rs->Nodes()) rv.push_back(b->XPathStringValue());
            for (TDomNode* a : ls->Nodes()) {
                const String sa = a->XPathStringValue();
                for (const String& sb : rv)
                    if ((sa == sb) == equal) return true;
            }
            return false;
        }
        const String v = ScalarString(r);
        for (TDomNode* n : ls->Nodes())
            if ((n->XPathStringValue() == v) == equal) return true;
        return false;
    }
    if (l->ResultType() == XPATH_BOOLEAN_TYPE || r->ResultType() == XPATH_BOOLEAN_TYPE)
        return (l->AsBoolean() == r->AsBoolean()) == equal;
    if (l->ResultType() == XPATH_NUMBER_TYPE || r->ResultType() == XPATH_NUMBER_TYPE) {
        TXPathFloatGuard guard;
        const double a = l->AsNumber(), b = r->AsNumber();
        return equal ? a == b : a != b;
    }
    return (l->AsWideString() == r->AsWideString()) == equal;
}

bool CompareRelational(TResultPtr l, TResultPtr r, TRelOp op) {
    TDomXPathNodeSetResult* ls = AsSet(l.get());
    TDomXPathNodeSetResult* rs = AsSet(r.get());
    if (ls && rs) {
        if (ls->Length() == 0 || rs->Length() == 0) return false;
        std::vector<String> rv;
        rv.reserve(rs->Length());
        for (TDomNode* b : rs->Nodes()) rv.push_back(b->XPathStringValue());
        for (TDomNode* a : ls->Nodes()) {
            const String sa = a->XPathStringValue();
            for (const String& sb : rv)
                if (Holds(op, sa, sb)) return true;
        }
        return false;
    }
    if (ls) {
        const String v = ScalarString(r);
        for (TDomNode* n : ls->Nodes())
            if (Holds(op, n->XPathStringValue(), v)) return true;
        return false;
    }
    if (rs) {
        const String v = ScalarString(l);
        for (TDomNode* n : rs->Nodes())
            if (Holds(op, v, n->XPathStringValue())) return true;
        return false;
    }
    TXPathFloatGuard guard;
    return Holds(op, l->AsNumber(), r->AsNumber());
}

// ---- arithmetic ----

enum class TArithOp { Plus, Minus, Multiply, Div, Mod };

double XPathMod(double a, double b) {
    const double q = a / b;
    int64_t t = INT64_MIN;
    if (!std::isnan(q) && q >= -9223372036854775808.0 && q < 9223372036854775808.0) t = static_cast<int64_t>(q);
    return a - static_cast<double>(t) * b;
}

TDomXPathCustomResult* Arithmetic(TResultPtr left, TResultPtr right, TArithOp op) {
    TResultPtr a(XPathResultToNumberResult(left.release()));
    TResultPtr b(XPathResultToNumberResult(right.release()));
    double v;
    {
        TXPathFloatGuard guard;
        const double x = a->AsNumber(), y = b->AsNumber();
        switch (op) {
        case TArithOp::Plus: v = x + y; break;
        case TArithOp::Minus: v = x - y; break;
        case TArithOp::Multiply: v = x * y; break;
        case TArithOp::Div: v = x / y; break;
        default: v = XPathMod(x, y); break;
        }
    }
    return new TDomXPathNumberResult(v);
}

TDomXPathNodeSetResult* SetWith(TDomNode* node) {
    auto* s = new TDomXPathNodeSetResult();
    s->Add(node);
    return s;
}

// ---- operator chains ----
// "a or b or c", "1+2-3+...", "a|b|c": each operator's node holds the chain before it as its Left. Such a
// chain is evaluated in a loop from its first operand up, not by each node evaluating its Left: its length
// is the input's. XPathSyntaxDepth counts it the same way.

// Whether node, with two operands, continues a chain through its Left; raises the type error of a node
// whose operands are of the wrong kinds, as its own evaluation would.
bool ContinuesChain(const TDomXPathSyntaxNode* node) {
    if (!node->Right()) return false;
    if (IsA<TDomXPathOrExpr>(node)) return TwoOperands<TDomXPathOrExpr, TDomXPathAndExpr, TDomXPathAndExpr>(node);
    if (IsA<TDomXPathAndExpr>(node))
        return TwoOperands<TDomXPathAndExpr, TDomXPathEqualityExpr, TDomXPathEqualityExpr>(node);
    if (IsA<TDomXPathEqualityExpr>(node))
        return TwoOperands<TDomXPathEqualityExpr, TDomXPathRelationalExpr, TDomXPathRelationalExpr>(node);
    if (IsA<TDomXPathRelationalExpr>(node))
        return TwoOperands<TDomXPathRelationalExpr, TDomXPathAdditiveExpr, TDomXPathAdditiveExpr>(node);
    if (IsA<TDomXPathAdditiveExpr>(node))
        return TwoOperands<TDomXPathAdditiveExpr, TDomXPathMultiplicativeExpr, TDomXPathMultiplicativeExpr>(node);
    if (IsA<TDomXPathMultiplicativeExpr>(node))
        return TwoOperands<TDomXPathMultiplicativeExpr, TDomXPathUnaryExpr, TDomXPathUnaryExpr>(node);
    if (IsA<TDomXPathUnionExpr>(node)) return TwoOperands<TDomXPathUnionExpr, TDomXPathPathExpr, TDomXPathPathExpr>(node);
    return false;
}

// One operator of a chain: its left operand evaluated, its right one evaluated here.
TDomXPathCustomResult* ApplyOperator(TDomXPathSyntaxNode* node, TResultPtr left, TDomNode* ctx, Integer pos,
                                     Integer size) {
    TDomXPathSyntaxNode* right = node->Right();
    if (IsA<TDomXPathOrExpr>(node) || IsA<TDomXPathAndExpr>(node)) {
        TResultPtr l(XPathResultToBooleanResult(left.release()));
        // "or" stops at true, "and" at false
        if (l->AsBoolean() == IsA<TDomXPathOrExpr>(node)) return l.release();
        l.reset();
        return XPathResultToBooleanResult(right->Evaluate(ctx, pos, size));
    }
    if (IsA<TDomXPathUnionExpr>(node)) {
        left->SetAxisType(XPATH_FORWARD_AXIS);
        TResultPtr r(right->Evaluate(ctx, pos, size));
        TDomXPathNodeSetResult* rs = AsSet(r.get());
        if (!rs) XPathRaiseTypeError();
        rs->SetAxisType(XPATH_FORWARD_AXIS);
        // A left operand that is no node-set adds nothing.
        if (TDomXPathNodeSetResult* ls = AsSet(left.get())) rs->Merge(ls);
        return r.release();
    }
    TResultPtr r(right->Evaluate(ctx, pos, size));
    if (IsA<TDomXPathIsEqualExpr>(node)) return new TDomXPathBooleanResult(CompareEquality(std::move(left), std::move(r), true));
    if (IsA<TDomXPathIsNotEqualExpr>(node))
        return new TDomXPathBooleanResult(CompareEquality(std::move(left), std::move(r), false));
    if (IsA<TDomXPathLessThanExpr>(node))
        return new TDomXPathBooleanResult(CompareRelational(std::move(left), std::move(r), TRelOp::Less));
    if (IsA<TDomXPathLessThanOrEqualExpr>(node))
        return new TDomXPathBooleanResult(CompareRelational(std::move(left), std::move(r), TRelOp::LessOrEqual));
    if (IsA<TDomXPathGreaterThanExpr>(node))
        return new TDomXPathBooleanResult(CompareRelational(std::move(left), std::move(r), TRelOp::Greater));
    if (IsA<TDomXPathGreaterThanOrEqualExpr>(node))
        return new TDomXPathBooleanResult(CompareRelational(std::move(left), std::move(r), TRelOp::GreaterOrEqual));
    if (IsA<TDomXPathPlusExpr>(node)) return Arithmetic(std::move(left), std::move(r), TArithOp::Plus);
    if (IsA<TDomXPathMinusExpr>(node)) return Arithmetic(std::move(left), std::move(r), TArithOp::Minus);
    if (IsA<TDomXPathMultiplyExpr>(node)) return Arithmetic(std::move(left), std::move(r), TArithOp::Multiply);
    if (IsA<TDomXPathDivExpr>(node)) return Arithmetic(std::move(left), std::move(r), TArithOp::Div);
    if (IsA<TDomXPathModExpr>(node)) return Arithmetic(std::move(left), std::move(r), TArithOp::Mod);
    XPathRaiseTypeError();
}

// Top has two operands. Every node of the chain is checked before anything is evaluated.
TDomXPathCustomResult* EvaluateChain(TDomXPathSyntaxNode* top, TDomNode* ctx, Integer pos, Integer size) {
    std::vector<TDomXPathSyntaxNode*> chain;
    TDomXPathSyntaxNode* n = top;
    while (ContinuesChain(n)) {
        chain.push_back(n);
        n = n->Left();
    }
    TResultPtr value(n->Evaluate(ctx, pos, size));
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) value.reset(ApplyOperator(*it, std::move(value), ctx, pos, size));
    return value.release();
}
} // namespace

// ---- root, or, and ----

TDomXPathCustomResult* TDomXPathExpr::Evaluate(TDomNode* ctx, Integer pos, Integer size) {
    if (!IsA<TDomXPathOrExpr>(FLeft)) XPathRaiseTypeError();
    return FLeft->Evaluate(ctx, pos, size);
}

TDomXPathCustomResult* TDomXPathOrExpr::Evaluate(TDomNode* ctx, Integer pos, Integer size) {
    if (!TwoOperands<TDomXPathOrExpr, TDomXPathAndExpr, TDomXPathAndExpr>(this)) return FLeft->Evaluate(ctx, pos, size);
    return EvaluateChain(this, ctx, pos, size);
}

TDomXPathCustomResult* TDomXPathAndExpr::Evaluate(TDomNode* ctx, Integer pos, Integer size) {
    if (!TwoOperands<TDomXPathAndExpr, TDomXPathEqualityExpr, TDomXPathEqualityExpr>(this))
        return FLeft->Evaluate(ctx, pos, size);
    return EvaluateChain(this, ctx, pos, size);
}

// ---- comparisons and arithmetic ----

#define QX_XPATH_OPERATOR(Name, Level, Lower)                                                               \
    TDomXPathCustomResult* Name::Evaluate(TDomNode* ctx, Integer pos, Integer size) {                       \
        if (!TwoOperands<Level, Lower, Lower>(this)) return FLeft->Evaluate(ctx, pos, size);                \
        return EvaluateChain(this, ctx, pos, size);                                                         \
    }

QX_XPATH_OPERATOR(TDomXPathIsEqualExpr, TDomXPathEqualityExpr, TDomXPathRelationalExpr)
QX_XPATH_OPERATOR(TDomXPathIsNotEqualExpr, TDomXPathEqualityExpr, TDomXPathRelationalExpr)
QX_XPATH_OPERATOR(TDomXPathLessThanExpr, TDomXPathRelationalExpr, TDomXPathAdditiveExpr)
QX_XPATH_OPERATOR(TDomXPathLessThanOrEqualExpr, TDomXPathRelationalExpr, TDomXPathAdditiveExpr)
QX_XPATH_OPERATOR(TDomXPathGreaterThanExpr, TDomXPathRelationalExpr, TDomXPathAdditiveExpr)
QX_XPATH_OPERATOR(TDomXPathGreaterThanOrEqualExpr, TDomXPathRelationalExpr, TDomXPathAdditiveExpr)
QX_XPATH_OPERATOR(TDomXPathPlusExpr, TDomXPathAdditiveExpr, TDomXPathMultiplicativeExpr)
QX_XPATH_OPERATOR(TDomXPathMinusExpr, TDomXPathAdditiveExpr, TDomXPathMultiplicativeExpr)
QX_XPATH_OPERATOR(TDomXPathMultiplyExpr, TDomXPathMultiplicativeExpr, TDomXPathUnaryExpr)
QX_XPATH_OPERATOR(TDomXPathDivExpr, TDomXPathMultiplicativeExpr, TDomXPathUnaryExpr)
QX_XPATH_OPERATOR(TDomXPathModExpr, TDomXPathMultiplicativeExpr, TDomXPathUnaryExpr)

#undef QX_XPATH_OPERATOR

// "----1": the minus signs are counted, not nested.
TDomXPathCustomResult* TDomXPathUnaryExpr::Evaluate(TDomNode* ctx, Integer pos, Integer size) {
    size_t minuses = 0;
    TDomXPathSyntaxNode* n = this;
    while (TwoOperands<TDomXPathMinusOperator, TDomXPathUnaryExpr, TDomXPathUnionExpr>(n)) {
        ++minuses;
        n = n->Right();
    }
    if (minuses == 0) return FLeft->Evaluate(ctx, pos, size);
    TResultPtr operand(XPathResultToNumberResult(n->Left()->Evaluate(ctx, pos, size)));
    double v = operand->AsNumber();
    {
        TXPathFloatGuard guard;
        for (size_t i = 0; i < minuses; ++i) v = -v;
    }
    return new TDomXPathNumberResult(v);
}

// ---- union, paths, filters ----

TDomXPathCustomResult* TDomXPathUnionExpr::Evaluate(TDomNode* ctx, Integer pos, Integer size) {
    if (!FRight) {
        if (!IsA<TDomXPathPathExpr>(FLeft)) XPathRaiseTypeError();
        TDomXPathCustomResult* v = FLeft->Evaluate(ctx, pos, size);
        if (v && v->ResultType() == XPATH_NODE_SET_TYPE) v->SetAxisType(XPATH_FORWARD_AXIS);
        return v;
    }
    return EvaluateChain(this, ctx, pos, size);
}

bool TDomXPathPathExpr::AddStep(TDomXPathStep* step) { return AppendStep(step, true); }

bool TDomXPathPathExpr::AppendStep(TDomXPathStep* step, bool refuseRing) {
    if (!FRight) {
        if (refuseRing) RefuseRing(step);
        FRight = step;
        FLastStep = step;
        return true;
    }
    if (!FRight->Is<TDomXPathStep>()) return false;
    // from the last step appended, which ends the chain unless someone linked steps past it
    TDomXPathStep* from = FLastStep ? FLastStep : static_cast<TDomXPathStep*>(FRight);
    if (!from->AppendStep(step, refuseRing)) return false;
    FLastStep = step;
    return true;
}

TDomXPathCustomResult* TDomXPathPathExpr::Evaluate(TDomNode* ctx, Integer pos, Integer size) {
    TDomXPathStep* step = IsA<TDomXPathStep>(FRight) ? static_cast<TDomXPathStep*>(FRight) : nullptr;
    if (IsA<TDomXPathFilterExpr>(FLeft)) {
        TResultPtr v(FLeft->Evaluate(ctx, pos, size));
        if (!step) return v.release();
        if (!AsSet(v.get())) XPathRaiseTypeError();
        return step->Evaluate(static_cast<TDomXPathNodeSetResult*>(v.release()));
    }
    if (IsA<TDomXPathAbsoluteLocationPath>(FLeft)) {
        TDomCustomDocument* root = ctx ? ctx->RootDocument() : nullptr;
        if (!root) XPathRaiseTypeError();
        TDomXPathNodeSetResult* s = SetWith(root);
        return step ? step->Evaluate(s) : s;
    }
    if (!step || !ctx) XPathRaiseTypeError();
    return step->EvaluateFrom(ctx);
}

TDomXPathCustomResult* TDomXPathFilterExpr::Evaluate(TDomNode* ctx, Integer pos, Integer size) {
    if (!TwoOperands<TDomXPathFilterExpr, TDomXPathPredicate, TDomXPathPrimaryExpr>(this))
        return FLeft->Evaluate(ctx, pos, size);
    auto apply = [](TResultPtr v, TDomXPathSyntaxNode* predicate) {
        if (!AsSet(v.get())) XPathRaiseTypeError();
        v->SetAxisType(XPATH_FORWARD_AXIS);
        return TResultPtr(static_cast<TDomXPathPredicate*>(predicate)->Evaluate(
            static_cast<TDomXPathNodeSetResult*>(v.release())));
    };
    if (!FLeft->Right()) return apply(TResultPtr(FLeft->Evaluate(ctx, pos, size)), FRight).release();
    // "e[a][b]..." nests its filters to the left, one per predicate: they are taken in a loop, innermost
    // first, so that a long list of predicates costs no stack
    std::vector<TDomXPathSyntaxNode*> predicates;
    TDomXPathSyntaxNode* inner = this;
    while (inner->Right()) {
        TwoOperands<TDomXPathFilterExpr, TDomXPathPredicate, TDomXPathPrimaryExpr>(inner);
        predicates.push_back(inner->Right());
        inner = inner->Left();
    }
    TResultPtr v(inner->Evaluate(ctx, pos, size));
    for (auto p = predicates.rbegin(); p != predicates.rend(); ++p) v = apply(std::move(v), *p);
    return v.release();
}

TDomXPathCustomResult* TDomXPathPrimaryExpr::Evaluate(TDomNode* ctx, Integer pos, Integer size) {
    if (IsA<TDomXPathLiteral>(FLeft)) return static_cast<TDomXPathLiteral*>(FLeft)->Evaluate();
    if (IsA<TDomXPathNumber>(FLeft)) return static_cast<TDomXPathNumber*>(FLeft)->Evaluate();
    if (IsA<TDomXPathVariableReference>(FLeft)) return static_cast<TDomXPathVariableReference*>(FLeft)->Evaluate();
    if (IsA<TDomXPathExpr>(FLeft) || IsA<TDomXPathFunctionCall>(FLeft)) return FLeft->Evaluate(ctx, pos, size);
    XPathRaiseTypeError();
}

TDomXPathCustomResult* TDomXPathLiteral::Evaluate() { return new TDomXPathStringResult(FValue); }

TDomXPathNumber::TDomXPathNumber(TDomXPathSyntaxTree* aOwner, const String& value)
    : TDomXPathSyntaxNode(aOwner, value), FNumber(XPathStringToNumber(value)) {}

TDomXPathCustomResult* TDomXPathNumber::Evaluate() { return new TDomXPathNumberResult(FNumber); }

// ---- function calls and variables ----

namespace {
// The DOM implementation behind the expression component's context node, if any.
TDomImplementation* RequestTarget(const TDomXPathSyntaxNode* node, TXPathExpression*& expression) {
    expression = nullptr;
    TDomXPathSyntaxTree* tree = node->OwnerSyntaxTree();
    if (!tree || !tree->OwnerXPathExpression()) return nullptr;
    expression = tree->OwnerXPathExpression();
    TDomNode* ctx = expression->ContextNode();
    if (!ctx) return nullptr;
    TDomCustomDocument* doc = ctx->OwnerDocument();
    return doc ? doc->DomImplementation() : nullptr;
}

String ResolvePrefix(const TDomXPathSyntaxNode* node, const String& prefix) {
    String uri = node->LookupNamespaceURI(prefix);
    if (uri.empty() && !prefix.empty()) throw ENamespace_Err(u"Namespace URI of prefix '" + prefix + u"' not found.");
    return uri;
}
} // namespace

void TDomXPathFunctionCall::SetFunctionName(const String& value) {
    if (value == FValue) return;
    FValue = value;
    FPrefix = XmlExtractPrefix(value);
    FLocalName = XmlExtractLocalName(value);
    FXPathFunction = FPrefix.empty() ? XPathCoreFunction(FLocalName) : nullptr;
}

TDomXPathCustomResult* TDomXPathFunctionCall::Evaluate(TDomNode* ctx, Integer pos, Integer size) {
    if (FXPathFunction) return FXPathFunction(ctx, pos, size, FArguments);
    const String uri = ResolvePrefix(this, FPrefix);
    TDomXPathCustomResult* value = nullptr;
    TXPathExpression* expression = nullptr;
    if (TDomImplementation* impl = RequestTarget(this, expression))
        impl->DoRequestXPathFunctionResult(uri, FLocalName, ctx, pos, size, &FArguments, value);
    if (!value) throw EXPath_Exception(u"Unknown function name.");
    return value;
}

TDomXPathVariableReference::TDomXPathVariableReference(TDomXPathSyntaxTree* aOwner, const String& value)
    : TDomXPathSyntaxNode(aOwner, value), FPrefix(XmlExtractPrefix(value)), FLocalName(XmlExtractLocalName(value)) {}

TDomXPathCustomResult* TDomXPathVariableReference::Evaluate() {
    const String uri = ResolvePrefix(this, FPrefix);
    TDomXPathCustomResult* value = nullptr;
    TXPathExpression* expression = nullptr;
    if (TDomImplementation* impl = RequestTarget(this, expression))
        impl->DoRequestXPathVariable(expression, uri, FLocalName, value);
    if (!value) throw EXPath_Exception(u"No binding for variable $" + FValue + u" provided.");
    return value;
}
