/*
 * Evaluates location paths by handing one owned node-set along a chain of steps. In the syntax
 * tree a step holds its axis on the left and the next step on the right; an axis holds its node
 * test on the left and its first predicate on the right. For each context node the axis collects
 * candidates in its own direction, the node test thins them out, and the predicates filter by
 * position or truth. The sets of several context nodes are then merged into one. Functions that
 * take a set own it from their first line, so a raised error frees it.
 */
#include "xmlengine/uRtlZideXPathLocationPaths.h"

#include <map>
#include <memory>

#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideXPathExpressions.h"

namespace {
using TSetPtr = std::unique_ptr<TDomXPathNodeSetResult>;
using TResultPtr = std::unique_ptr<TDomXPathCustomResult>;

// Entity references count as text here, so text() keeps them and they take part in text runs.
bool IsTextLike(const TDomNode* n) {
    const TDomNodeType t = n->NodeType();
    return t == ntText_Node || t == ntCDATA_Section_Node || t == ntEntity_Reference_Node;
}

// The range relies on the DOM numbering of node types, where text is 3 and comment is 8.
// Attributes (2) and documents (9) fall outside it.
bool IsSiblingBearing(const TDomNode* n) {
    const TDomNodeType t = n->NodeType();
    return t == ntElement_Node || (t >= ntText_Node && t <= ntComment_Node);
}

// Parent on the XPath axes: attributes and namespace nodes belong to their element.
TDomNode* ParentOf(const TDomNode* n) {
    if (IsSiblingBearing(n)) return n->ParentNode();
    if (n->NodeType() == ntAttribute_Node) return static_cast<const TDomAttr*>(n)->OwnerElement();
    if (n->NodeType() == ntXPath_Namespace_Node) return static_cast<const TDomXPathNamespace*>(n)->OwnerElement();
    // A document ends here, so its ancestor and parent axes are empty.
    return nullptr;
}

// A run of adjacent text-like siblings counts once, represented by its first node.
bool HiddenInTextRun(const TDomNode* n) {
    if (!IsTextLike(n)) return false;
    // Looking one sibling back is enough. In text, CDATA, comment, text the second node is hidden,
    // while the fourth starts a new run and stays visible.
    const TDomNode* prev = n->PreviousSibling();
    return prev && IsTextLike(prev);
}

constexpr TDomWhatToShow DESCENDANT_TYPES = ShowOf(ntElement_Node, ntText_Node, ntCDATA_Section_Node,
                                                   ntEntity_Reference_Node, ntProcessing_Instruction_Node,
                                                   ntComment_Node);

// The direction is set while the set is still empty, because SetAxisType reverses whatever nodes a
// set already holds.
TDomXPathNodeSetResult* NewSet(TDomXPathAxisType axis) {
    auto* s = new TDomXPathNodeSetResult();
    s->SetAxisType(axis);
    return s;
}
} // namespace

// ---- steps ----

// Along the chain in a loop: a chain of thousands of steps comes from outside. A step that leads back to
// the chain's end would close a ring, which Evaluate would walk without end.
bool TDomXPathStep::AddStep(TDomXPathStep* step) { return AppendStep(step, true); }

bool TDomXPathStep::AppendStep(TDomXPathStep* step, bool refuseRing) {
    TDomXPathStep* last = this;
    while (last->FRight && last->FRight->Is<TDomXPathStep>()) last = static_cast<TDomXPathStep*>(last->FRight);
    // The chain ends in something other than a step: nothing is linked, and false tells the caller
    // that the step was not taken.
    if (last->FRight) return false;
    if (refuseRing) last->RefuseRing(step);
    last->FRight = step;
    return true;
}

// The steps of a path are taken in a loop, not by each step calling the next: a path of thousands of
// steps comes from outside.
TDomXPathNodeSetResult* TDomXPathStep::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult) {
    TSetPtr input(oldSnapshotResult);
    TDomXPathStep* step = this;
    while (step) {
        if (!input || !step->FLeft || !step->FLeft->Is<TDomXPathCustomAxisName>()) XPathRaiseTypeError();
        // An empty set ends the path. The remaining steps are neither run nor checked, so an
        // unbound prefix in one of them raises nothing.
        if (input->Length() == 0) return input.release();
        auto* axis = static_cast<TDomXPathCustomAxisName*>(step->FLeft);
        auto* next = step->FRight && step->FRight->Is<TDomXPathStep>() ? static_cast<TDomXPathStep*>(step->FRight)
                                                                         : nullptr;
        // "//x" from one node: the nodes of descendant-or-self::node() go straight into the next step, in
        // the order the set would hold them, instead of being collected first; the result is the same.
        if (next && input->Length() == 1 && input->Item(0) && axis->IsPlainDescendantOrSelf() &&
            next->Left() && next->Left()->Is<TDomXPathCustomAxisName>()) {
            auto* nextAxis = static_cast<TDomXPathCustomAxisName*>(next->Left());
            TDomNode* start = input->Item(0); // the input stays alive: it may own the start node
            // Two steps are consumed in this pass. The next axis still runs once per walked node,
            // so in "//b[1]" the position counts within each parent: with two parents holding two
            // b children each, the result has two nodes, not one.
            TSetPtr r(NewSet(nextAxis->AxisType()));
            TSetPtr scratch;
            TDomXPathNodeSetResult::WalkSubtree(start, DESCENDANT_TYPES | ShowOf(ntDocument_Node),
                                                [&](TDomNode* n) { nextAxis->EvaluateOne(n, *r, scratch); });
            input = std::move(r);
            step = next->Right() && next->Right()->Is<TDomXPathStep>() ? static_cast<TDomXPathStep*>(next->Right())
                                                                       : nullptr;
            continue;
        }
        // Ownership leaves input before the axis runs, so if the axis raises, the set is freed
        // once, by the callee.
        input.reset(axis->Evaluate(input.release()));
        step = next;
    }
    return input.release();
}

TDomXPathNodeSetResult* TDomXPathStep::EvaluateFrom(TDomNode* contextNode) {
    if (!FLeft || !FLeft->Is<TDomXPathCustomAxisName>()) XPathRaiseTypeError();
    auto* axis = static_cast<TDomXPathCustomAxisName*>(FLeft);
    // A leading "//" goes through Evaluate as a one-node set, so that its shortcut for this pair
    // of steps applies.
    if (FRight && FRight->Is<TDomXPathStep>() && axis->IsPlainDescendantOrSelf()) {
        TSetPtr s(NewSet(XPATH_FORWARD_AXIS));
        s->Add(contextNode);
        return Evaluate(s.release());
    }
    TSetPtr scratch;
    // Filter alone gives what Evaluate would give for a single context node; the rest of the chain
    // then takes over the set.
    TDomXPathNodeSetResult* a = axis->Filter(contextNode, scratch);
    if (FRight && FRight->Is<TDomXPathStep>()) return static_cast<TDomXPathStep*>(FRight)->Evaluate(a);
    return a;
}

// ---- axes ----

bool TDomXPathCustomAxisName::IsPlainDescendantOrSelf() const {
    // A predicate on the right rules the shortcut out, since its positions count over the whole
    // collected set, which the shortcut never builds.
    return Is<TDomXPathAxisNameDescendantOrSelf>() && !FRight && FLeft && FLeft->Is<TDomXPathNodeTest>() &&
           FLeft->Left() && FLeft->Left()->Is<TDomXPathNodeTypeNode>();
}

// Runs axis, node test and predicates in that order, so positions count only nodes that passed the
// test. For child::b[2] over the children a, b, a, b the test leaves two nodes, and the predicate
// picks the fourth child. Scratch is moved out and left nil; the caller owns the result.
TDomXPathNodeSetResult* TDomXPathCustomAxisName::Filter(TDomNode* n, TSetPtr& scratch) {
    TSetPtr s = std::move(scratch);
    if (!s) s.reset(NewSet(FAxisType));
    CollectAxisNodesInto(*s, n);
    if (!FLeft || !FLeft->Is<TDomXPathNodeTest>()) XPathRaiseTypeError();
    // An empty set skips the test, so a prefix without a namespace raises only once the axis has
    // found a node.
    if (s->Length() > 0) s.reset(static_cast<TDomXPathNodeTest*>(FLeft)->Evaluate(s.release(), FPrincipalNodeType));
    if (FRight) {
        if (!FRight->Is<TDomXPathPredicate>()) XPathRaiseTypeError();
        if (s->Length() > 0) s.reset(static_cast<TDomXPathPredicate*>(FRight)->Evaluate(s.release()));
    }
    return s.release();
}

void TDomXPathCustomAxisName::EvaluateOne(TDomNode* n, TDomXPathNodeSetResult& r, TSetPtr& scratch) {
    TSetPtr s(Filter(n, scratch));
    // Merge gives r its own copies of namespace nodes, so clearing s below cannot leave r pointing
    // at destroyed ones.
    r.Merge(s.get());
    // The set that came back is emptied and kept for the next context node.
    s->Clear();
    // This must follow Clear: on a filled set it would reverse the nodes. The axis that fills the
    // set next relies on finding its own direction.
    s->SetAxisType(FAxisType);
    scratch = std::move(s);
}

TDomXPathNodeSetResult* TDomXPathCustomAxisName::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult) {
    TSetPtr input(oldSnapshotResult);
    if (!input) XPathRaiseTypeError();
    TSetPtr scratch;
    // One context node: merging its set into an empty result would copy it unchanged.
    if (input->Length() == 1 && input->Item(0)) return Filter(input->Item(0), scratch);
    // Different context nodes can reach the same node. For parent::node() from two siblings both
    // sets hold the one parent, and Merge drops the second.
    TSetPtr r(NewSet(FAxisType));
    const Integer count = input->Length();
    for (Integer i = 0; i < count; ++i)
        if (TDomNode* n = input->Item(i)) EvaluateOne(n, *r, scratch);
    return r.release();
}

// Gives each axis the same CollectAxisNodes: a new set in the axis's direction, filled by that
// axis's CollectAxisNodesInto. The smart pointer frees the set if collecting raises.
#define QX_XPATH_COLLECT(Name)                                                                              \
    TDomXPathNodeSetResult* Name::CollectAxisNodes(TDomNode* contextNode) {                                 \
        TSetPtr s(NewSet(FAxisType));                                                                       \
        CollectAxisNodesInto(*s, contextNode);                                                              \
        return s.release();                                                                                 \
    }

QX_XPATH_COLLECT(TDomXPathAxisNameAncestor)
QX_XPATH_COLLECT(TDomXPathAxisNameAncestorOrSelf)
QX_XPATH_COLLECT(TDomXPathAxisNameAttribute)
QX_XPATH_COLLECT(TDomXPathAxisNameChild)
QX_XPATH_COLLECT(TDomXPathAxisNameDescendant)
QX_XPATH_COLLECT(TDomXPathAxisNameDescendantOrSelf)
QX_XPATH_COLLECT(TDomXPathAxisNameFollowing)
QX_XPATH_COLLECT(TDomXPathAxisNameFollowingSibling)
QX_XPATH_COLLECT(TDomXPathAxisNameNamespace)
QX_XPATH_COLLECT(TDomXPathAxisNameParent)
QX_XPATH_COLLECT(TDomXPathAxisNamePreceding)
QX_XPATH_COLLECT(TDomXPathAxisNamePrecedingSibling)
QX_XPATH_COLLECT(TDomXPathAxisNameSelf)

#undef QX_XPATH_COLLECT

void TDomXPathAxisNameAncestor::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    // Nearest ancestor first, as a reverse axis needs: from b in /doc/a/b the order is a, doc,
    // document, so position 1 is a. ParentOf is needed only for the first move, because c may be
    // an attribute or namespace node.
    if (c)
        for (TDomNode* n = ParentOf(c); n; n = n->ParentNode()) s.AddTreeNode(n);
}

void TDomXPathAxisNameAncestorOrSelf::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    if (c) {
        // Add and not AddTreeNode, since c may be a namespace node, which a set must hold as its
        // own copy.
        s.Add(c);
        for (TDomNode* n = ParentOf(c); n; n = n->ParentNode()) s.AddTreeNode(n);
    }
}

void TDomXPathAxisNameAttribute::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    if (c && c->NodeType() == ntElement_Node)
        if (TDomNamedNodeMap* attrs = c->HasAttributes() ? c->Attributes() : nullptr)
            for (Integer k = 0; k < attrs->Length(); ++k) {
                TDomNode* a = attrs->Item(k);
                // Namespace declarations are not attributes in XPath; they show up on the
                // namespace axis instead. The type check comes first because the cast depends on
                // it.
                if (a->NodeType() == ntAttribute_Node && static_cast<TDomAttr*>(a)->IsXmlnsDecl() != NSDT_NONE)
                    continue;
                s.AddTreeNode(a);
            }
}

void TDomXPathAxisNameChild::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    if (c) {
        // The child array holds the children in order; the children themselves are not read here.
        s.Reserve(c->Items().size());
        for (TCustomOwnedNode* n : c->Items()) s.AddTreeNode(static_cast<TDomNode*>(n));
    }
}

void TDomXPathAxisNameDescendant::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    s.AddSubtreeNodes(c, DESCENDANT_TYPES, false);
}

void TDomXPathAxisNameDescendantOrSelf::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    s.AddSubtreeNodes(c, DESCENDANT_TYPES | ShowOf(ntDocument_Node), true);
}

void TDomXPathAxisNameFollowing::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    // Climbs from c to the root and takes the subtrees of later siblings at each level. Inner
    // levels come first, which gives document order: with a(b, c) followed by d, starting at b
    // yields c, then d. Ancestors themselves are never added.
    for (TDomNode* x = c; x; x = (x == c ? ParentOf(x) : x->ParentNode())) {
        if (!IsSiblingBearing(x)) continue;
        for (TDomNode* f = x->NextSibling(); f; f = f->NextSibling())
            if (!HiddenInTextRun(f)) s.AddSubtree(f);
    }
}

void TDomXPathAxisNameFollowingSibling::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    if (c && IsSiblingBearing(c))
        for (TDomNode* f = c->NextSibling(); f; f = f->NextSibling())
            if (!HiddenInTextRun(f)) s.AddTreeNode(f);
}

void TDomXPathAxisNameNamespace::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    if (!c || c->NodeType() != ntElement_Node) return;
    // Earlier bindings win: the nearest declaration of a prefix is in scope and "xml" stays fixed.
    std::map<String, String> bindings;
    bindings.emplace(u"xml", XML_NAMESPACE_URI);
    // Walking outwards with emplace keeps the innermost binding: if c binds p to u2 and its parent
    // binds p to u1, the second emplace changes nothing.
    for (TDomNode* e = c; e && e->NodeType() == ntElement_Node; e = e->ParentNode()) {
        TDomNamedNodeMap* attrs = e->HasAttributes() ? e->Attributes() : nullptr;
        if (!attrs) continue;
        for (Integer k = 0; k < attrs->Length(); ++k) {
            TDomNode* a = attrs->Item(k);
            if (a->NodeType() != ntAttribute_Node) continue;
            switch (static_cast<TDomAttr*>(a)->IsXmlnsDecl()) {
            case NSDT_DEFAULT: bindings.emplace(String(), a->NodeValue()); break;
            case NSDT_PREFIXED: bindings.emplace(a->LocalName(), a->NodeValue()); break;
            default: break;
            }
        }
    }
    auto* element = static_cast<TDomElement*>(c);
    // The map yields the bindings sorted by prefix, so positions on this axis do not depend on
    // where the declarations stand. The set owns the nodes created here.
    for (const auto& [prefix, uri] : bindings) s.AddXPathNamespace(element, uri, prefix);
}

void TDomXPathAxisNameParent::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    if (c)
        if (TDomNode* p = ParentOf(c)) s.AddTreeNode(p);
}

void TDomXPathAxisNamePreceding::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    // The mirror of the following axis, nearest nodes first. AddSubtree reverses each subtree in a
    // reverse set, so a preceding sibling b with child x is added as x, b. Filling a forward set
    // here would break that order.
    for (TDomNode* x = c; x; x = (x == c ? ParentOf(x) : x->ParentNode())) {
        if (!IsSiblingBearing(x)) continue;
        for (TDomNode* p = x->PreviousSibling(); p; p = p->PreviousSibling())
            if (!HiddenInTextRun(p)) s.AddSubtree(p);
    }
}

void TDomXPathAxisNamePrecedingSibling::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    if (c && IsSiblingBearing(c))
        for (TDomNode* p = c->PreviousSibling(); p; p = p->PreviousSibling())
            if (!HiddenInTextRun(p)) s.AddTreeNode(p);
}

void TDomXPathAxisNameSelf::CollectAxisNodesInto(TDomXPathNodeSetResult& s, TDomNode* c) {
    if (c) s.Add(c);
}

// ---- node tests ----

TDomXPathNodeSetResult* TDomXPathNodeTest::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult,
                                                    TDomNodeType principalNodeType) {
    TSetPtr set(oldSnapshotResult);
    if (!set || !FLeft) XPathRaiseTypeError();
    // Only the name test needs the principal node type: "*" means attributes on the attribute axis
    // and elements on the child axis. The other tests look at the node's own type alone.
    if (FLeft->Is<TDomXPathNameTest>())
        return static_cast<TDomXPathNameTest*>(FLeft)->Evaluate(set.release(), principalNodeType);
    if (FLeft->Is<TDomXPathNodeTypeComment>())
        return static_cast<TDomXPathNodeTypeComment*>(FLeft)->Evaluate(set.release());
    if (FLeft->Is<TDomXPathNodeTypeText>()) return static_cast<TDomXPathNodeTypeText*>(FLeft)->Evaluate(set.release());
    if (FLeft->Is<TDomXPathNodeTypePI>()) return static_cast<TDomXPathNodeTypePI*>(FLeft)->Evaluate(set.release());
    if (FLeft->Is<TDomXPathNodeTypeNode>()) return set.release();
    XPathRaiseTypeError();
}

TDomXPathNameTest::TDomXPathNameTest(TDomXPathSyntaxTree* aOwner, const String& value)
    : TDomXPathSyntaxNode(aOwner, value) {
    if (value == u"*") {
        FLocalName = u"*";
    } else if (!value.empty() && value.back() == u'*') {
        // Cuts the colon and the star: "p:*" has three characters, and the first one remains as
        // the prefix.
        FPrefix = value.substr(0, value.size() >= 2 ? value.size() - 2 : 0);
        FLocalName = u"*";
    } else {
        FPrefix = XmlExtractPrefix(value);
        FLocalName = XmlExtractLocalName(value);
    }
}

TDomXPathNodeSetResult* TDomXPathNameTest::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult,
                                                    TDomNodeType principalNodeType) {
    TSetPtr set(oldSnapshotResult);
    if (!set) XPathRaiseTypeError();
    // Tests the whole value, because FLocalName is "*" for "p:*" too. A bare star accepts any
    // namespace.
    if (FValue == u"*") {
        set->KeepOnly([&](TDomNode* n) { return n->NodeType() == principalNodeType; });
        return set.release();
    }
    // Without a prefix uri stays empty, so an unprefixed name matches only nodes in no namespace;
    // a default namespace in the document is not applied to it.
    String uri;
    if (!FPrefix.empty()) {
        uri = LookupNamespaceURI(FPrefix);
        // Going on with an empty uri would make "p:a" match an a in no namespace.
        if (uri.empty()) throw ENamespace_Err(String(u"Namespace URI of prefix '").append(FPrefix).append(u"' not found."));
    }
    if (FLocalName == u"*") {
        set->KeepOnly([&](TDomNode* n) { return n->NodeType() == principalNodeType && n->NamespaceURI() == uri; });
    } else {
        set->KeepOnly([&](TDomNode* n) {
            return n->NodeType() == principalNodeType && n->LocalName() == FLocalName && n->NamespaceURI() == uri;
        });
    }
    return set.release();
}

TDomXPathNodeSetResult* TDomXPathNodeTypeComment::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult) {
    TSetPtr set(oldSnapshotResult);
    if (!set) XPathRaiseTypeError();
    set->KeepOnly([](TDomNode* n) { return n->NodeType() == ntComment_Node; });
    return set.release();
}

TDomXPathNodeSetResult* TDomXPathNodeTypeText::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult) {
    TSetPtr set(oldSnapshotResult);
    if (!set) XPathRaiseTypeError();
    set->KeepOnly([](TDomNode* n) { return IsTextLike(n); });
    return set.release();
}

TDomXPathNodeSetResult* TDomXPathNodeTypePI::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult) {
    TSetPtr set(oldSnapshotResult);
    if (!set) XPathRaiseTypeError();
    // The target in processing-instruction('x') is a literal on the left; without one,
    // instructions of any target are kept.
    if (!FLeft) {
        set->KeepOnly([](TDomNode* n) { return n->NodeType() == ntProcessing_Instruction_Node; });
        return set.release();
    }
    if (!FLeft->Is<TDomXPathLiteral>()) XPathRaiseTypeError();
    const String& target = FLeft->Value();
    set->KeepOnly(
        [&](TDomNode* n) { return n->NodeType() == ntProcessing_Instruction_Node && n->NodeName() == target; });
    return set.release();
}

// ---- predicates ----

// The predicates of one step are applied in a loop, as the steps are.
TDomXPathNodeSetResult* TDomXPathPredicate::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult) {
    TSetPtr input(oldSnapshotResult);
    for (TDomXPathPredicate* predicate = this;;) {
        TDomXPathSyntaxNode* test = predicate->FLeft;
        if (!input || !test || !test->Is<TDomXPathExpr>()) XPathRaiseTypeError();
        // Each predicate builds a new set in the same direction, so the next one counts afresh
        // over what was kept. For [position()>1][1] over a, b, c the first leaves b, c and the
        // second keeps b.
        TSetPtr r(NewSet(input->GetAxisType()));
        const Integer n = input->Length();
        for (Integer p = 1; p <= n; ++p) {
            TDomNode* node = input->Item(p - 1);
            TResultPtr v(test->Evaluate(node, p, n));
            bool keep;
            // A number is compared with the position and not taken as a truth value: [2] keeps the
            // second node, [last()] the one where p equals n, and [1.5] or NaN none.
            if (v && v->ResultType() == XPATH_NUMBER_TYPE) {
                keep = v->AsNumber() == static_cast<double>(p);
            } else {
                // The conversion takes over the old result and raises if there is none, so v is
                // set when it is read below.
                v.reset(XPathResultToBooleanResult(v.release()));
                keep = v->AsBoolean();
            }
            if (keep) {
                if (input->OwnedObjectCount() == 0)
                    r->AddTreeNode(node); // no namespace node to copy
                else
                    r->Add(node);
            }
        }
        TDomXPathSyntaxNode* next = predicate->FRight;
        if (!next) return r.release();
        if (!next->Is<TDomXPathPredicate>()) XPathRaiseTypeError();
        // the input goes only now: a kept namespace node may belong to it
        input = std::move(r);
        predicate = static_cast<TDomXPathPredicate*>(next);
    }
}
