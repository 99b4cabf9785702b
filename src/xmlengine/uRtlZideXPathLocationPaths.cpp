#include "xmlengine/uRtlZideXPathLocationPaths.h"

#include <map>
#include <memory>

#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideXPathExpressions.h"

namespace {
using TSetPtr = std::unique_ptr<TDomXPathNodeSetResult>;
using TResultPtr = std::unique_ptr<TDomXPathCustomResult>;

bool IsTextLike(const TDomNode* n) {
    const TDomNodeType t = n->NodeType();
    return t == ntText_Node || t == ntCDATA_Section_Node || t == ntEntity_Reference_Node;
}

bool IsSiblingBearing(const TDomNode* n) {
    const TDomNodeType t = n->NodeType();
    return t == ntElement_Node || (t >= ntText_Node && t <= ntComment_Node);
}

// Parent on the XPath axes: attributes and namespace nodes belong to their element.
TDomNode* ParentOf(const TDomNode* n) {
    if (IsSiblingBearing(n)) return n->ParentNode();
    if (n->NodeType() == ntAttribute_Node) return static_cast<const TDomAttr*>(n)->OwnerElement();
    if (n->NodeType() == ntXPath_Namespace_Node) return static_cast<const TDomXPathNamespace*>(n)->OwnerElement();
    return nullptr;
}

// A run of adjacent text-like siblings counts once, represented by its first node.
bool HiddenInTextRun(const TDomNode* n) {
    if (!IsTextLike(n)) return false;
    const TDomNode* prev = n->PreviousSibling();
    return prev && IsTextLike(prev);
}

constexpr TDomWhatToShow DESCENDANT_TYPES = ShowOf(ntElement_Node, ntText_Node, ntCDATA_Section_Node,
                                                   ntEntity_Reference_Node, ntProcessing_Instruction_Node,
                                                   ntComment_Node);

TDomXPathNodeSetResult* NewSet(TDomXPathAxisType axis) {
    auto* s = new TDomXPathNodeSetResult();
    s->SetAxisType(axis);
    return s;
}
} // namespace

// ---- steps ----

bool TDomXPathStep::AddStep(TDomXPathStep* step) {
    if (!FRight) {
        FRight = step;
        return true;
    }
    if (FRight->Is<TDomXPathStep>()) return static_cast<TDomXPathStep*>(FRight)->AddStep(step);
    return false;
}

TDomXPathNodeSetResult* TDomXPathStep::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult) {
    TSetPtr input(oldSnapshotResult);
    if (!input || !FLeft || !FLeft->Is<TDomXPathCustomAxisName>()) XPathRaiseTypeError();
    if (input->Length() == 0) return input.release();
    TDomXPathNodeSetResult* a = static_cast<TDomXPathCustomAxisName*>(FLeft)->Evaluate(input.release());
    if (FRight && FRight->Is<TDomXPathStep>()) return static_cast<TDomXPathStep*>(FRight)->Evaluate(a);
    return a;
}

// ---- axes ----

TDomXPathNodeSetResult* TDomXPathCustomAxisName::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult) {
    TSetPtr input(oldSnapshotResult);
    if (!input) XPathRaiseTypeError();
    TSetPtr r(NewSet(FAxisType));
    const Integer count = input->Length();
    for (Integer i = 0; i < count; ++i) {
        TDomNode* n = input->Item(i);
        if (!n) continue;
        TSetPtr s(CollectAxisNodes(n));
        if (!FLeft || !FLeft->Is<TDomXPathNodeTest>()) XPathRaiseTypeError();
        if (s->Length() > 0) s.reset(static_cast<TDomXPathNodeTest*>(FLeft)->Evaluate(s.release(), FPrincipalNodeType));
        if (FRight) {
            if (!FRight->Is<TDomXPathPredicate>()) XPathRaiseTypeError();
            if (s->Length() > 0) s.reset(static_cast<TDomXPathPredicate*>(FRight)->Evaluate(s.release()));
        }
        r->Merge(s.get());
    }
    return r.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameAncestor::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    if (c)
        for (TDomNode* n = ParentOf(c); n; n = n->ParentNode()) s->Add(n);
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameAncestorOrSelf::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    if (c) {
        s->Add(c);
        for (TDomNode* n = ParentOf(c); n; n = n->ParentNode()) s->Add(n);
    }
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameAttribute::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    if (c && c->NodeType() == ntElement_Node)
        if (TDomNamedNodeMap* attrs = c->Attributes())
            for (Integer k = 0; k < attrs->Length(); ++k) {
                TDomNode* a = attrs->Item(k);
                if (a->NodeType() == ntAttribute_Node && static_cast<TDomAttr*>(a)->IsXmlnsDecl() != NSDT_NONE)
                    continue;
                s->Add(a);
            }
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameChild::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    if (c)
        for (TDomNode* n = c->FirstChild(); n; n = n->NextSibling()) s->Add(n);
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameDescendant::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    s->AddSubtreeNodes(c, DESCENDANT_TYPES, false);
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameDescendantOrSelf::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    s->AddSubtreeNodes(c, DESCENDANT_TYPES | ShowOf(ntDocument_Node), true);
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameFollowing::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    for (TDomNode* x = c; x; x = (x == c ? ParentOf(x) : x->ParentNode())) {
        if (!IsSiblingBearing(x)) continue;
        for (TDomNode* f = x->NextSibling(); f; f = f->NextSibling())
            if (!HiddenInTextRun(f)) s->AddSubtree(f);
    }
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameFollowingSibling::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    if (c && IsSiblingBearing(c))
        for (TDomNode* f = c->NextSibling(); f; f = f->NextSibling())
            if (!HiddenInTextRun(f)) s->Add(f);
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameNamespace::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    if (!c || c->NodeType() != ntElement_Node) return s.release();
    // Earlier bindings win: the nearest declaration of a prefix is in scope and "xml" stays fixed.
    std::map<String, String> bindings;
    bindings.emplace(u"xml", XML_NAMESPACE_URI);
    for (TDomNode* e = c; e && e->NodeType() == ntElement_Node; e = e->ParentNode()) {
        TDomNamedNodeMap* attrs = e->Attributes();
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
    for (const auto& [prefix, uri] : bindings) s->AddXPathNamespace(element, uri, prefix);
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameParent::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    if (c)
        if (TDomNode* p = ParentOf(c)) s->Add(p);
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNamePreceding::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    for (TDomNode* x = c; x; x = (x == c ? ParentOf(x) : x->ParentNode())) {
        if (!IsSiblingBearing(x)) continue;
        for (TDomNode* p = x->PreviousSibling(); p; p = p->PreviousSibling())
            if (!HiddenInTextRun(p)) s->AddSubtree(p);
    }
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNamePrecedingSibling::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    if (c && IsSiblingBearing(c))
        for (TDomNode* p = c->PreviousSibling(); p; p = p->PreviousSibling())
            if (!HiddenInTextRun(p)) s->Add(p);
    return s.release();
}

TDomXPathNodeSetResult* TDomXPathAxisNameSelf::CollectAxisNodes(TDomNode* c) {
    TSetPtr s(NewSet(FAxisType));
    if (c) s->Add(c);
    return s.release();
}

// ---- node tests ----

TDomXPathNodeSetResult* TDomXPathNodeTest::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult,
                                                    TDomNodeType principalNodeType) {
    TSetPtr set(oldSnapshotResult);
    if (!set || !FLeft) XPathRaiseTypeError();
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
    if (FValue == u"*") {
        set->KeepOnly([&](TDomNode* n) { return n->NodeType() == principalNodeType; });
        return set.release();
    }
    String uri;
    if (!FPrefix.empty()) {
        uri = LookupNamespaceURI(FPrefix);
        if (uri.empty()) throw ENamespace_Err(u"Namespace URI of prefix '" + FPrefix + u"' not found.");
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

TDomXPathNodeSetResult* TDomXPathPredicate::Evaluate(TDomXPathNodeSetResult* oldSnapshotResult) {
    TSetPtr input(oldSnapshotResult);
    if (!input || !FLeft || !FLeft->Is<TDomXPathExpr>()) XPathRaiseTypeError();
    TSetPtr r(NewSet(input->GetAxisType()));
    const Integer n = input->Length();
    for (Integer p = 1; p <= n; ++p) {
        TDomNode* node = input->Item(p - 1);
        TResultPtr v(FLeft->Evaluate(node, p, n));
        bool keep;
        if (v && v->ResultType() == XPATH_NUMBER_TYPE) {
            keep = v->AsNumber() == static_cast<double>(p);
        } else {
            v.reset(XPathResultToBooleanResult(v.release()));
            keep = v->AsBoolean();
        }
        if (keep) r->Add(node);
    }
    if (!FRight) return r.release();
    if (!FRight->Is<TDomXPathPredicate>()) XPathRaiseTypeError();
    return static_cast<TDomXPathPredicate*>(FRight)->Evaluate(r.release());
}
