#include "xmlengine/uRtlZideXPathResults.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "platform/rtl/Generics.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideXPathExpression.h"

// ---- recycled result memory ----

namespace {
// Free blocks by size (results are a few hundred bytes at most); a bounded number is kept per size.
class TResultMemory {
public:
    ~TResultMemory() {
        for (auto& list : FFree)
            for (void* p : list) ::operator delete(p);
    }
    void* Get(size_t size) {
        const size_t slot = Slot(size);
        if (slot < SLOTS && !FFree[slot].empty()) {
            void* p = FFree[slot].back();
            FFree[slot].pop_back();
            return p;
        }
        return ::operator new(slot < SLOTS ? (slot + 1) * GRAIN : size);
    }
    void Put(void* p, size_t size) {
        const size_t slot = Slot(size);
        if (slot < SLOTS && FFree[slot].size() < KEEP) {
            FFree[slot].push_back(p);
            return;
        }
        ::operator delete(p);
    }

private:
    static constexpr size_t GRAIN = 16, SLOTS = 32, KEEP = 256;
    static size_t Slot(size_t size) { return (size + GRAIN - 1) / GRAIN - 1; }
    std::vector<void*> FFree[SLOTS];
};

// unused when the sanitizer build keeps no memory for reuse
[[maybe_unused]] TResultMemory& ResultMemory() {
    thread_local TResultMemory memory;
    return memory;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
#define QX_XPATH_RECYCLE 0 // the sanitizer must see every result die
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_XPATH_RECYCLE 0
#endif
#endif
#ifndef QX_XPATH_RECYCLE
#define QX_XPATH_RECYCLE 1
#endif

void* XPathAllocate(size_t size) {
    if constexpr (QX_XPATH_RECYCLE) return ResultMemory().Get(size);
    return ::operator new(size);
}

void XPathRelease(void* p, size_t size) {
    if (!p) return;
    if constexpr (QX_XPATH_RECYCLE)
        ResultMemory().Put(p, size);
    else
        ::operator delete(p);
}

void* TDomXPathCustomResult::operator new(size_t size) { return XPathAllocate(size); }

void TDomXPathCustomResult::operator delete(void* p, size_t size) { XPathRelease(p, size); }

// ---- floating-point guard ----

TXPathFloatGuard::TXPathFloatGuard() { std::feholdexcept(&FEnv); }
TXPathFloatGuard::~TXPathFloatGuard() { std::fesetenv(&FEnv); }

// ---- conversions ----

String XPathNumberToString(double value) {
    if (std::isnan(value)) return u"NaN";
    if (std::isinf(value)) return value > 0 ? u"Infinity" : u"-Infinity";
    if (value == 0.0) return u"0";
    String out;
    if (value < 0) out.push_back(u'-');
    const double mag = std::fabs(value);
    // Integral values below 10^15 are written as they are (the common case, and exact).
    if (mag < 1e15 && mag == std::floor(mag)) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(mag));
        out.append(buf, r.ptr);
        return out;
    }
    // 15 significant digits, a sixteenth digit of 5 or more rounding up (an exact half too, which the
    // library would round to even); the locale never decides the separator of XPath results.
    std::string digits;
    int exp10 = 0;
    {
        // Enough digits to see the exact value behind the sixteenth; all of them (a double's exact expansion
        // has at most 767) only where the first 40 cannot tell a half from a value beside it.
        auto expand = [&](int precision) {
            std::string text(static_cast<size_t>(precision) + 16, '\0');
            auto r = std::to_chars(text.data(), text.data() + text.size(), mag, std::chars_format::scientific,
                                   precision);
            const char* e = std::find(text.data(), r.ptr, 'e');
            digits.assign(1, text[0]);
            digits.append(text.data() + 2, static_cast<size_t>(e - (text.data() + 2)));
            std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp10);
        };
        expand(40);
        const std::string rest = digits.substr(16);
        if ((digits[15] == '5' && rest.find_first_not_of('0') == std::string::npos) ||
            (digits[15] == '4' && rest.find_first_not_of('9') == std::string::npos))
            expand(800);
        const bool up = digits[15] >= '5';
        digits.resize(15);
        if (up) {
            int k = 14;
            while (k >= 0 && digits[k] == '9') digits[k--] = '0';
            if (k >= 0) {
                ++digits[k];
            } else {
                digits.insert(digits.begin(), '1');
                digits.pop_back();
                ++exp10;
            }
        }
    }
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int E = exp10 + 1;
    if (E >= -3 && E <= 15) {
        if (E > 0) {
            for (int k = 0; k < E; ++k) out.push_back(k < static_cast<int>(digits.size()) ? digits[k] : u'0');
            if (static_cast<int>(digits.size()) > E) {
                out.push_back(u'.');
                for (size_t k = E; k < digits.size(); ++k) out.push_back(digits[k]);
            }
        } else {
            out += u"0.";
            out.append(static_cast<size_t>(-E), u'0');
            for (char c : digits) out.push_back(c);
        }
    } else {
        out.push_back(digits[0]);
        if (digits.size() > 1) {
            out.push_back(u'.');
            for (size_t k = 1; k < digits.size(); ++k) out.push_back(digits[k]);
        }
        out.push_back(u'E');
        const int x = E - 1;
        if (x < 0) out.push_back(u'-');
        char eb[8];
        auto er = std::to_chars(eb, eb + sizeof eb, x < 0 ? -x : x);
        out.append(eb, er.ptr);
    }
    return out;
}

double XPathStringToNumber(const String& s) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Read from the end: the accepted form is [ws] ['-'] digits ['.' digits] [ws], with a final point refused.
    Integer last = static_cast<Integer>(s.size()) - 1;
    while (last >= 0 && XmlRules::IsXmlWhiteSpace(s[last])) --last;
    if (last < 0) return nan;
    if (s[last] == u'.') return nan;
    Integer i = last;
    bool pointSeen = false, negative = false;
    while (i >= 0) {
        const Char c = s[i];
        if (c >= u'0' && c <= u'9') {
            --i;
        } else if (c == u'.') {
            if (pointSeen) return nan;
            pointSeen = true;
            --i;
        } else if (c == u'-') {
            negative = true;
            --i;
            break;
        } else {
            break;
        }
    }
    const Integer firstNumberChar = i + 1 + (negative ? 1 : 0);
    while (i >= 0 && XmlRules::IsXmlWhiteSpace(s[i])) --i;
    if (i >= 0) return nan;
    // The value itself is read in double precision, correctly rounded.
    std::string text;
    text.reserve(last - firstNumberChar + 2);
    for (Integer k = firstNumberChar; k <= last; ++k) text.push_back(static_cast<char>(s[k]));
    double value = 0.0;
    if (!text.empty() && text != ".") {
        if (text[0] == '.') text.insert(text.begin(), '0');
        if (std::from_chars(text.data(), text.data() + text.size(), value).ec == std::errc::result_out_of_range) {
            // beyond the doubles: too large is an infinity, too small is zero
            const size_t significant = text.find_first_not_of('0');
            value = significant != std::string::npos && text[significant] != '.'
                        ? std::numeric_limits<double>::infinity()
                        : 0.0;
        }
    }
    return negative ? -value : value;
}

bool TDomXPathNumberResult::AsBoolean() const { return !(FNumberValue == 0.0 || std::isnan(FNumberValue)); }

String TDomXPathNumberResult::AsWideString() const { return XPathNumberToString(FNumberValue); }

double TDomXPathStringResult::AsNumber() const { return XPathStringToNumber(FStringValue); }

namespace {
template <class T, class Make> TDomXPathCustomResult* Coerce(TDomXPathCustomResult* r, TDomXPathResultType t, Make make) {
    if (!r) throw ENot_Supported_Err(u"Not supported error.");
    if (r->ResultType() == t) return r;
    std::unique_ptr<TDomXPathCustomResult> old(r);
    return new T(make(*old));
}
} // namespace

TDomXPathCustomResult* XPathResultToBooleanResult(TDomXPathCustomResult* r) {
    return Coerce<TDomXPathBooleanResult>(r, XPATH_BOOLEAN_TYPE, [](const TDomXPathCustomResult& x) {
        return x.AsBoolean();
    });
}

TDomXPathCustomResult* XPathResultToNumberResult(TDomXPathCustomResult* r) {
    return Coerce<TDomXPathNumberResult>(r, XPATH_NUMBER_TYPE, [](const TDomXPathCustomResult& x) {
        return x.AsNumber();
    });
}

TDomXPathCustomResult* XPathResultToStringResult(TDomXPathCustomResult* r) {
    return Coerce<TDomXPathStringResult>(r, XPATH_STRING_TYPE, [](const TDomXPathCustomResult& x) {
        return x.AsWideString();
    });
}

// ---- document order ----

Integer CompareInDocumentOrder(TDomNode* left, TDomNode* right) {
    const TDomDocumentPosition p = left->CompareDocumentPosition(right);
    if (p & Document_Position_Following) return -1;
    if (p & Document_Position_Preceding) return 1;
    return 0;
}

Integer CompareInReverseDocumentOrder(TDomNode* left, TDomNode* right) { return -CompareInDocumentOrder(left, right); }

// ---- node-set ----

namespace {
constexpr TDomWhatToShow SUBTREE_TYPES =
    ShowOf(ntElement_Node, ntText_Node, ntCDATA_Section_Node, ntEntity_Reference_Node, ntProcessing_Instruction_Node,
           ntComment_Node, ntDocument_Node);

// Whether two nodes of sets are one XPath node. A namespace node is made anew by every evaluation of the
// axis and copied into every set: it is the same node as another of the same element and prefix.
bool SameXPathNode(TDomNode* a, TDomNode* b) {
    if (a == b) return true;
    if (!a || !b || a->NodeType() != ntXPath_Namespace_Node || b->NodeType() != ntXPath_Namespace_Node)
        return false;
    auto* x = static_cast<TDomXPathNamespace*>(a);
    auto* y = static_cast<TDomXPathNamespace*>(b);
    return x->OwnerElement() == y->OwnerElement() && x->Prefix() == y->Prefix();
}

// The document position of b seen from a, with namespace nodes that are one XPath node taken as the same.
TDomDocumentPosition PositionOf(TDomNode* a, TDomNode* b, TDomNode::TSiblingOrder& order) {
    TDomDocumentPosition p = a->ComparePosition(b, &order);
    if ((p & Document_Position_Equivalent) && !(p & Document_Position_Same_Node) && SameXPathNode(a, b))
        p |= Document_Position_Same_Node;
    return p;
}

// Sibling order for the many comparisons of one merge or sort: near siblings by a short walk, far ones by
// their positions under their parent, counted once per parent (a walk between far siblings for each
// comparison made the cost grow with the square of the set).
class TSiblingPositions final : public TDomNode::TSiblingOrder {
public:
    bool Precedes(const TDomNode* a, const TDomNode* b) override {
        if (const int near = TDomNode::SiblingOrder(a, b, 8)) return near < 0;
        const TDomNode* parent = a->ParentNode();
        if (FCounted.insert(parent).second) {
            size_t i = 0;
            for (const TDomNode* c = parent->FirstChild(); c; c = c->NextSibling()) FPositions[c] = i++;
        }
        return FPositions.at(a) < FPositions.at(b);
    }

private:
    std::unordered_set<const TDomNode*> FCounted;
    std::unordered_map<const TDomNode*, size_t> FPositions;
};

} // namespace

TDomXPathNodeSetResult::~TDomXPathNodeSetResult() { TDomXPathNodeSetResult::Clear(); }

TDomXPathNamespace* TDomXPathNodeSetResult::CreateXPathNamespace(TDomElement* aOwnerElement,
                                                                 const String& aNamespaceUri, const String& aPrefix) {
    return TDomXPathNamespace::Create(this, aOwnerElement, aNamespaceUri, aPrefix);
}

TDomNode* TDomXPathNodeSetResult::CopyIfNamespace(TDomNode* node) {
    if (node && node->NodeType() == ntXPath_Namespace_Node) {
        auto* ns = static_cast<TDomXPathNamespace*>(node);
        return CreateXPathNamespace(ns->OwnerElement(), ns->NamespaceURI(), ns->Prefix());
    }
    return node;
}

void TDomXPathNodeSetResult::AddXPathNamespace(TDomElement* aOwnerElement, const String& aNamespaceUri,
                                               const String& aPrefix) {
    TDomXPathNamespace* n = CreateXPathNamespace(aOwnerElement, aNamespaceUri, aPrefix);
    FList.push_back(n);
}

void TDomXPathNodeSetResult::Add(TDomNode* node) { FList.push_back(CopyIfNamespace(node)); }

void TDomXPathNodeSetResult::Insert(Integer index, TDomNode* node) {
    if (index < 0 || index > Length()) QxRaiseArgumentOutOfRange();
    TDomNode* n = CopyIfNamespace(node);
    FList.insert(FList.begin() + index, n);
}

void TDomXPathNodeSetResult::AddSubtreeNodes(TDomNode* root, TDomWhatToShow show, bool includeRoot) {
    if (!root) return;
    const size_t start = FList.size();
    TDomXPathNodeSetResult::WalkSubtree(root, show, [&](TDomNode* n) {
        if (includeRoot || n != root) FList.push_back(n);
    });
    if (FAxisType == XPATH_REVERSE_AXIS) std::reverse(FList.begin() + start, FList.end());
}

void TDomXPathNodeSetResult::AddSubtree(TDomNode* node) { AddSubtreeNodes(node, SUBTREE_TYPES, true); }

void TDomXPathNodeSetResult::DestroyIfCopy(TDomNode* node) {
    if (node && node->NodeType() == ntXPath_Namespace_Node && node->Owner() == this) delete node;
}

void TDomXPathNodeSetResult::Clear() {
    // Only namespace copies are owned: without any, there is nothing to destroy.
    if (OwnedObjectCount() > 0)
        for (TDomNode* n : FList) DestroyIfCopy(n);
    FList.clear();
}

void TDomXPathNodeSetResult::Delete(Integer index) {
    if (index < 0 || index >= Length()) QxRaiseArgumentOutOfRange();
    TDomNode* n = FList[index];
    FList.erase(FList.begin() + index);
    DestroyIfCopy(n);
}

void TDomXPathNodeSetResult::SetAxisType(TDomXPathAxisType value) {
    if (value == FAxisType) return;
    FAxisType = value;
    std::reverse(FList.begin(), FList.end());
}

String TDomXPathNodeSetResult::AsWideString() const {
    if (FList.empty()) return String();
    TDomNode* first = FAxisType == XPATH_FORWARD_AXIS ? FList.front() : FList.back();
    return first ? first->XPathStringValue() : String();
}

double TDomXPathNodeSetResult::AsNumber() const { return XPathStringToNumber(AsWideString()); }

void TDomXPathNodeSetResult::Sort() {
    // A merge sort never leaves the range, even where unordered nodes make the order inconsistent.
    TSiblingPositions order;
    const Integer sign = FAxisType == XPATH_FORWARD_AXIS ? 1 : -1;
    std::stable_sort(FList.begin(), FList.end(), [&](TDomNode* a, TDomNode* b) {
        const TDomDocumentPosition p = a->ComparePosition(b, &order);
        const Integer inDocumentOrder = (p & Document_Position_Following) ? -1 : (p & Document_Position_Preceding) ? 1 : 0;
        return sign * inDocumentOrder < 0;
    });
}

void TDomXPathNodeSetResult::Merge(TDomXPathNodeSetResult* nodeSet) {
    if (!nodeSet || nodeSet == this) return;
    nodeSet->SetAxisType(FAxisType);
    if (nodeSet->FList.empty()) return;
    TSiblingPositions order;
    // The usual case of a location step: the other set lies wholly behind this one. The general pass
    // below gives the same result after walking this set to its end.
    bool behind = FList.empty();
    if (!behind) {
        const TDomDocumentPosition later =
            FAxisType == XPATH_FORWARD_AXIS ? Document_Position_Following : Document_Position_Preceding;
        const TDomDocumentPosition p = FList.back()->ComparePosition(nodeSet->FList.front(), &order);
        behind = (p & later) && !(p & (Document_Position_Same_Node | Document_Position_Equivalent));
    }
    if (behind) {
        // Namespace nodes in a set are always its own copies: a set that owns none holds none.
        if (nodeSet->OwnedObjectCount() == 0) {
            FList.insert(FList.end(), nodeSet->FList.begin(), nodeSet->FList.end());
        } else {
            FList.reserve(FList.size() + nodeSet->FList.size());
            for (TDomNode* n : nodeSet->FList) Add(n);
        }
        return;
    }
    MergeWithHoldBack(nodeSet, order);
}

// The receiving list is rewritten in one pass: what the pass inserts before the current node of this set
// is appended to the new list, and the current node follows it once passed.
void TDomXPathNodeSetResult::MergeWithHoldBack(TDomXPathNodeSetResult* nodeSet, TDomNode::TSiblingOrder& order) {
    const TDomDocumentPosition later =
        FAxisType == XPATH_FORWARD_AXIS ? Document_Position_Following : Document_Position_Preceding;
    const TDomXPathNodeList mine = std::move(FList);
    const TDomXPathNodeList& theirs = nodeSet->FList;
    FList.clear();
    FList.reserve(mine.size() + theirs.size());
    size_t i = 0, j = 0;
    std::vector<TDomNode*> held;
    auto insertHeld = [&] {
        for (TDomNode* h : held) FList.push_back(CopyIfNamespace(h));
        held.clear();
    };
    auto dropSame = [&](TDomNode* n) {
        held.erase(std::remove_if(held.begin(), held.end(), [n](TDomNode* h) { return SameXPathNode(h, n); }),
                   held.end());
    };
    auto equivalentToHeld = [&](TDomNode* n) {
        return (n->ComparePosition(held[0], &order) & Document_Position_Equivalent) != 0;
    };
    while (i < mine.size() && j < theirs.size()) {
        const TDomDocumentPosition p = PositionOf(mine[i], theirs[j], order);
        if (p & Document_Position_Same_Node) {
            ++j;
        } else if (p & Document_Position_Equivalent) {
            held.push_back(theirs[j]);
            ++j;
        } else if (p & later) {
            FList.push_back(mine[i++]);
            if (i < mine.size() && !held.empty()) {
                if (!equivalentToHeld(mine[i]))
                    insertHeld();
                else
                    dropSame(mine[i]);
            }
        } else if (p & Document_Position_Disconnected) {
            insertHeld();
            FList.push_back(mine[i++]);
        } else {
            insertHeld();
            FList.push_back(CopyIfNamespace(theirs[j]));
            ++j;
        }
    }
    // the current node of this set is passed without a comparison
    if (i < mine.size()) FList.push_back(mine[i++]);
    while (!held.empty() && i < mine.size()) {
        if (!equivalentToHeld(mine[i])) {
            // each inserted at the same place: they stand in the reverse of their held-back order
            for (auto h = held.rbegin(); h != held.rend(); ++h) FList.push_back(CopyIfNamespace(*h));
            held.clear();
        }
        dropSame(mine[i]);
        FList.push_back(mine[i++]);
    }
    FList.insert(FList.end(), mine.begin() + i, mine.end());
    for (TDomNode* h : held) Add(h);
    for (; j < theirs.size(); ++j) Add(theirs[j]);
}

void TDomXPathNodeSetResult::Assign(TPersistent* source) {
    if (auto* set = dynamic_cast<TDomXPathNodeSetResult*>(source)) {
        if (set == this) return;
        Clear();
        SetAxisType(set->GetAxisType());
        for (TDomNode* n : set->FList) Add(n);
        return;
    }
    if (auto* expr = dynamic_cast<TXPathExpression*>(source)) {
        if (expr->XPathResult() == this) return;
        Clear();
        SetAxisType(expr->ResultAxisType());
        for (Integer k = 0; k < expr->ResultLength(); ++k) Add(expr->ResultNode(k));
        return;
    }
    TDomXPathCustomResult::Assign(source);
}
