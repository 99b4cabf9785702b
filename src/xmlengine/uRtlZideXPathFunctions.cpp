/*
 * Implements the XPath core functions over evaluated argument expressions. Each function receives
 * the context node, position and size with its arguments still unevaluated, and hands back a newly
 * allocated result. The usual path is to check the argument count, evaluate the arguments in the
 * caller's context, check their result types, then compute; a wrong count or type raises
 * EXPath_Invalid_Function_Call_Err. The checks come before the unchecked casts that read strings
 * and node-sets, so their order matters. A constant table at the end maps names to functions for
 * the lookup.
 */
#include "xmlengine/uRtlZideXPathFunctions.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideUtils.h"

namespace {
using TResultPtr = std::unique_ptr<TDomXPathCustomResult>;
using TArgs = TDomXPathSyntaxNodeList;

// Never returns, so code after a failed check can rely on the condition, for instance
// dereferencing the context node.
[[noreturn]] void CallError(const String& message) { throw EXPath_Invalid_Function_Call_Err(message); }

// Both bounds are inclusive. It must run before args is indexed, because the functions read
// args[0] and onwards without testing the size again.
void CheckArity(const char16_t* name, const TArgs& args, size_t min, size_t max) {
    if (args.size() < min || args.size() > max) CallError(String(u"Arguments mismatch error in ") + name + u"().");
}

void RequireContext(const char16_t* name, TDomNode* ctx) {
    if (!ctx) CallError(String(u"Context node not specified for ") + name + u"().");
}

// Number and ANumber demand the same result type and differ only in the wording of the error
// message.
enum class TArgType { NodeSet, String, Number, ANumber, Boolean };

// Converts nothing: contains(12, '1') raises an error because its first argument is a number. A
// null result is refused as well. Passing this check is what makes the casts in Set and Str valid.
void RequireType(const char16_t* name, const TResultPtr& r, TArgType type) {
    const char16_t* what = u"";
    TDomXPathResultType wanted = XPATH_NODE_SET_TYPE;
    switch (type) {
    case TArgType::NodeSet: what = u"node-set"; wanted = XPATH_NODE_SET_TYPE; break;
    case TArgType::String: what = u"string"; wanted = XPATH_STRING_TYPE; break;
    case TArgType::Number: what = u"number"; wanted = XPATH_NUMBER_TYPE; break;
    case TArgType::ANumber: what = u"a number"; wanted = XPATH_NUMBER_TYPE; break;
    case TArgType::Boolean: what = u"boolean"; wanted = XPATH_BOOLEAN_TYPE; break;
    }
    if (!r || r->ResultType() != wanted)
        CallError(String(u"Argument mismatch error in ") + name + u"(): Expression does not evaluate to " + what + u".");
}

// Takes ownership at once, so an argument's result is freed even when a later evaluation or check
// throws.
TResultPtr Eval(TDomXPathSyntaxNode* arg, TDomNode* ctx, Integer pos, Integer size) {
    return TResultPtr(arg->Evaluate(ctx, pos, size));
}

// Unchecked downcast; the caller must already know that the result is a node-set.
const TDomXPathNodeSetResult& Set(const TResultPtr& r) { return static_cast<const TDomXPathNodeSetResult&>(*r); }

// The only argument as a node-set, or a new set holding the context node without argument.
TResultPtr NodeSetArgOrContext(const char16_t* name, TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(name, args, 0, 1);
    if (args.empty()) {
        RequireContext(name, ctx);
        auto* s = new TDomXPathNodeSetResult();
        // Owned before Add runs, so the set is not leaked if Add throws.
        TResultPtr r(s);
        s->Add(ctx);
        return r;
    }
    TResultPtr r = Eval(args[0], ctx, pos, size);
    RequireType(name, r, TArgType::NodeSet);
    return r;
}

// The first node in document order of a node-set argument (or the context), nil for an empty set.
TDomNode* FirstInDocumentOrder(TResultPtr& r) {
    // Item(0) depends on the axis direction, so the forward axis is set first. This changes the
    // result object itself.
    r->SetAxisType(XPATH_FORWARD_AXIS);
    return r->Item(0);
}

// Evaluates every argument first, then checks them all against the types.
std::vector<TResultPtr> EvalStrings(const char16_t* name, TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    std::vector<TResultPtr> values;
    values.reserve(args.size());
    // An error raised while evaluating a later argument therefore appears before a type mismatch
    // in an earlier one.
    for (TDomXPathSyntaxNode* a : args) values.push_back(Eval(a, ctx, pos, size));
    for (const TResultPtr& v : values) RequireType(name, v, TArgType::String);
    return values;
}

// Unchecked downcast that needs a string result. The reference points into that result, so callers
// keep the owning pointer or vector alive while they use it.
const String& Str(const TResultPtr& r) { return static_cast<const TDomXPathStringResult&>(*r).Value(); }

// The single string argument, or the context node's string value without argument.
String StringArgOrContext(const char16_t* name, TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(name, args, 0, 1);
    if (args.empty()) {
        RequireContext(name, ctx);
        return ctx->XPathStringValue();
    }
    std::vector<TResultPtr> v = EvalStrings(name, ctx, pos, size, args);
    // Returned as a copy, since v and the string inside it are destroyed on return.
    return Str(v[0]);
}

// Shared by floor, ceiling and round. The argument must already be a number, so floor('2.5')
// raises an error.
double NumberArg(const char16_t* name, TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(name, args, 1, 1);
    TResultPtr r = Eval(args[0], ctx, pos, size);
    RequireType(name, r, TArgType::ANumber);
    return r->AsNumber();
}

// Maps only A to Z, for example 65 to 97; other characters pass unchanged.
Char AsciiLower(Char c) { return c >= u'A' && c <= u'Z' ? static_cast<Char>(c + 32) : c; }

// Compares just the first count characters. Both strings must have at least that many, which the
// caller ensures.
bool SameIgnoringAsciiCase(const String& a, size_t count, const String& b) {
    for (size_t k = 0; k < count; ++k)
        if (AsciiLower(a[k]) != AsciiLower(b[k])) return false;
    return true;
}
} // namespace

TDomXPathCustomResult* XPathFunctionLast(TDomNode*, Integer, Integer size, const TArgs& args) {
    CheckArity(u"last", args, 0, 0);
    // A context size of zero or less means there is no usable context list, and is an error
    // instead of a result.
    if (size <= 0) CallError(u"Invalid context size.");
    return new TDomXPathNumberResult(size);
}

TDomXPathCustomResult* XPathFunctionPosition(TDomNode*, Integer pos, Integer, const TArgs& args) {
    CheckArity(u"position", args, 0, 0);
    // Positions count from 1, so zero and negative values are refused.
    if (pos <= 0) CallError(u"Invalid context position.");
    return new TDomXPathNumberResult(pos);
}

TDomXPathCustomResult* XPathFunctionCount(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"count", args, 1, 1);
    TResultPtr r = Eval(args[0], ctx, pos, size);
    RequireType(u"count", r, TArgType::NodeSet);
    return new TDomXPathNumberResult(r->Length());
}

// Splits the argument into tokens at XML white space and looks each one up as an element ID. A
// node-set contributes the string value of each node, split separately so tokens never join across
// nodes; another type is converted to one string first. IDs that match no element are skipped.
TDomXPathCustomResult* XPathFunctionId(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"id", args, 1, 1);
    RequireContext(u"id", ctx);
    TDomCustomDocument* doc = ctx->OwnerDocument();
    if (!doc) CallError(u"Context node with no owner document specified for id().");
    TResultPtr arg = Eval(args[0], ctx, pos, size);
    std::vector<String> tokens;
    // Filters repeated tokens while the vector keeps the order of first appearance: 'a b a' leads
    // to two lookups, a and b.
    std::set<String> seen;
    auto split = [&](const String& s) {
        size_t k = 0;
        while (k < s.size()) {
            while (k < s.size() && XmlRules::IsXmlWhiteSpace(s[k])) ++k;
            const size_t start = k;
            while (k < s.size() && !XmlRules::IsXmlWhiteSpace(s[k])) ++k;
            // After trailing white space start equals the string's size and k has not moved, so no
            // empty token is stored.
            if (k > start) {
                String t = s.substr(start, k - start);
                if (seen.insert(t).second) tokens.push_back(std::move(t));
            }
        }
    };
    if (arg->ResultType() == XPATH_NODE_SET_TYPE) {
        for (TDomNode* n : Set(arg).Nodes()) split(n->XPathStringValue());
    } else {
        split(arg->AsWideString());
    }
    // Held by a smart pointer because the cast check in the loop can throw; release passes
    // ownership to the caller at the end.
    auto result = std::make_unique<TDomXPathNodeSetResult>();
    for (const String& t : tokens) {
        // The lookup needs a TDomDocumentNS. The test sits inside the loop, so an argument without
        // tokens gives an empty set whatever the document class.
        auto* nsDoc = dynamic_cast<TDomDocumentNS*>(doc);
        if (!nsDoc) throw EInvalidCast(u"Invalid class typecast");
        if (TDomElement* e = nsDoc->GetElementById(t)) result->Add(e);
    }
    // Elements were added in token order, which follows the argument text and not the document.
    result->Sort();
    return result.release();
}

TDomXPathCustomResult* XPathFunctionLocalName(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    TResultPtr r = NodeSetArgOrContext(u"local-name", ctx, pos, size, args);
    TDomNode* n = FirstInDocumentOrder(r);
    if (!n) return new TDomXPathStringResult(String());
    // A processing instruction is named by its target. The node type test is what permits the
    // static cast.
    if (n->NodeType() == ntProcessing_Instruction_Node)
        return new TDomXPathStringResult(static_cast<TDomProcessingInstruction*>(n)->Target());
    return new TDomXPathStringResult(n->LocalName());
}

TDomXPathCustomResult* XPathFunctionNamespaceUri(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    TResultPtr r = NodeSetArgOrContext(u"namespace-uri", ctx, pos, size, args);
    TDomNode* n = FirstInDocumentOrder(r);
    return new TDomXPathStringResult(n ? n->NamespaceURI() : String());
}

TDomXPathCustomResult* XPathFunctionName(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    TResultPtr r = NodeSetArgOrContext(u"name", ctx, pos, size, args);
    TDomNode* n = FirstInDocumentOrder(r);
    // The node is null only for an empty node-set argument, since a call without arguments has
    // already required a context node.
    return new TDomXPathStringResult(n ? n->ExpandedName() : String());
}

// Accepts an argument of whatever type and leaves the conversion to XPathResultToStringResult.
// Without an argument the context node is wrapped in a node-set, so both cases go through the same
// conversion.
TDomXPathCustomResult* XPathFunctionString(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"string", args, 0, 1);
    if (args.empty()) {
        RequireContext(u"string", ctx);
        auto* s = new TDomXPathNodeSetResult();
        s->Add(ctx);
        return XPathResultToStringResult(s);
    }
    return XPathResultToStringResult(args[0]->Evaluate(ctx, pos, size));
}

TDomXPathCustomResult* XPathFunctionConcat(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    // The largest size_t value stands for no upper limit.
    CheckArity(u"concat", args, 2, static_cast<size_t>(-1));
    String out;
    for (TDomXPathSyntaxNode* a : args) {
        TResultPtr r = Eval(a, ctx, pos, size);
        // Checked one by one, unlike EvalStrings: a wrong type stops the call before the later
        // arguments are evaluated.
        RequireType(u"concat", r, TArgType::String);
        out += Str(r);
    }
    return new TDomXPathStringResult(out);
}

TDomXPathCustomResult* XPathFunctionStartsWith(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"starts-with", args, 2, 2);
    std::vector<TResultPtr> v = EvalStrings(u"starts-with", ctx, pos, size, args);
    const String &a = Str(v[0]), &b = Str(v[1]);
    // An empty prefix compares zero characters, so the answer is true.
    return new TDomXPathBooleanResult(a.size() >= b.size() && a.compare(0, b.size(), b) == 0);
}

TDomXPathCustomResult* XPathFunctionContains(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"contains", args, 2, 2);
    std::vector<TResultPtr> v = EvalStrings(u"contains", ctx, pos, size, args);
    // An empty search string counts as contained in every string, including an empty one.
    return new TDomXPathBooleanResult(Str(v[1]).empty() || Str(v[0]).find(Str(v[1])) != String::npos);
}

TDomXPathCustomResult* XPathFunctionSubstringBefore(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"substring-before", args, 2, 2);
    std::vector<TResultPtr> v = EvalStrings(u"substring-before", ctx, pos, size, args);
    const String &a = Str(v[0]), &b = Str(v[1]);
    // Finds the first occurrence: 'key=val=2' with '=' gives 'key'. No match gives an empty
    // string, as does a match at the very start.
    const size_t k = b.empty() ? String::npos : a.find(b);
    return new TDomXPathStringResult(k == String::npos ? String() : a.substr(0, k));
}

TDomXPathCustomResult* XPathFunctionSubstringAfter(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"substring-after", args, 2, 2);
    std::vector<TResultPtr> v = EvalStrings(u"substring-after", ctx, pos, size, args);
    const String &a = Str(v[0]), &b = Str(v[1]);
    // An empty separator matches before the first character, so the whole text follows it.
    if (b.empty()) return new TDomXPathStringResult(a);
    const size_t k = a.find(b);
    // Skips the separator itself: 'key=val=2' with '=' gives 'val=2'.
    return new TDomXPathStringResult(k == String::npos ? String() : a.substr(k + b.size()));
}

// Start is a 1-based position, and start and count may be fractional, infinite or NaN. The special
// values are settled before slice, which casts its bounds to size_t and so needs finite ones.
TDomXPathCustomResult* XPathFunctionSubstring(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"substring", args, 2, 3);
    TResultPtr s = Eval(args[0], ctx, pos, size);
    TResultPtr start = Eval(args[1], ctx, pos, size);
    RequireType(u"substring", s, TArgType::String);
    RequireType(u"substring", start, TArgType::Number);
    const String& text = Str(s);
    const double st = start->AsNumber();
    const double len = static_cast<double>(text.size());
    // Characters at the 1-based positions First .. Last (inclusive) within the text.
    auto slice = [&](double first, double last) -> TDomXPathCustomResult* {
        // Clamping comes after the caller has computed last, so a start before the text uses up
        // part of the count.
        first = std::max(1.0, first);
        last = std::min(len, last);
        // Also covers empty text, where first is 1 and last is 0, and keeps negative values away
        // from the size_t casts.
        if (!(first <= last)) return new TDomXPathStringResult(String());
        // Turns inclusive 1-based bounds into an offset and a length: positions 2 to 4 become
        // offset 1 and length 3.
        return new TDomXPathStringResult(
            text.substr(static_cast<size_t>(first) - 1, static_cast<size_t>(last - first) + 1));
    };
    if (args.size() == 2) {
        if (std::isnan(st) || st == INFINITY) return new TDomXPathStringResult(String());
        // A start at minus infinity lies before every character, so the whole text remains.
        if (st == -INFINITY) return new TDomXPathStringResult(text);
        return slice(XPathRound(st), len);
    }
    // Evaluated only after the first two arguments have passed their type checks.
    TResultPtr count = Eval(args[2], ctx, pos, size);
    RequireType(u"substring", count, TArgType::Number);
    const double n = count->AsNumber();
    // An infinite start gives an empty string here, even minus infinity: adding a finite count
    // leaves minus infinity, and adding plus infinity gives NaN, so no position lies below the
    // end.
    if (std::isnan(st) || std::isinf(st) || std::isnan(n)) return new TDomXPathStringResult(String());
    if (n == INFINITY) return slice(XPathRound(st), len);
    if (n == -INFINITY) return new TDomXPathStringResult(String());
    // Start and count are rounded separately. For 'abcdef', start 1.6 and count 2.7 become 2 and
    // 3, so last is 4 and the result is 'bcd'. With start 0 and count 3, last is 2 and the result
    // is 'ab'.
    return slice(XPathRound(st), XPathRound(st) + XPathRound(n) - 1);
}

// The length is counted in Char units of the String.
TDomXPathCustomResult* XPathFunctionStringLength(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    return new TDomXPathNumberResult(
        static_cast<double>(StringArgOrContext(u"string-length", ctx, pos, size, args).size()));
}

TDomXPathCustomResult* XPathFunctionNormalizeSpace(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    return new TDomXPathStringResult(XmlCollapseWhiteSpace(StringArgOrContext(u"normalize-space", ctx, pos, size, args)));
}

TDomXPathCustomResult* XPathFunctionTranslate(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"translate", args, 3, 3);
    std::vector<TResultPtr> v = EvalStrings(u"translate", ctx, pos, size, args);
    const String &s = Str(v[0]), &from = Str(v[1]), &to = Str(v[2]);
    String out;
    out.reserve(s.size());
    for (Char c : s) {
        // The first occurrence in from decides, so repeated characters there have no effect. A
        // character whose index lies beyond the end of to is dropped: translate('banana', 'an',
        // 'o') turns each a into o and removes each n, giving 'booo'.
        const size_t k = from.find(c);
        if (k == String::npos)
            out.push_back(c);
        else if (k < to.size())
            out.push_back(to[k]);
    }
    return new TDomXPathStringResult(out);
}

TDomXPathCustomResult* XPathFunctionBoolean(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"boolean", args, 1, 1);
    return XPathResultToBooleanResult(args[0]->Evaluate(ctx, pos, size));
}

TDomXPathCustomResult* XPathFunctionNot(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"not", args, 1, 1);
    TResultPtr r = Eval(args[0], ctx, pos, size);
    // Unlike boolean(), this does not convert: a number, string or node-set has to be wrapped in
    // boolean() first.
    RequireType(u"not", r, TArgType::Boolean);
    return new TDomXPathBooleanResult(!r->AsBoolean());
}

TDomXPathCustomResult* XPathFunctionTrue(TDomNode*, Integer, Integer, const TArgs& args) {
    CheckArity(u"true", args, 0, 0);
    return new TDomXPathBooleanResult(true);
}

TDomXPathCustomResult* XPathFunctionFalse(TDomNode*, Integer, Integer, const TArgs& args) {
    CheckArity(u"false", args, 0, 0);
    return new TDomXPathBooleanResult(false);
}

// Tests whether the context node's language equals the argument or is a subtag extension of it,
// ignoring ASCII case. A language shorter than the argument never matches.
TDomXPathCustomResult* XPathFunctionLang(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"lang", args, 1, 1);
    RequireContext(u"lang", ctx);
    std::vector<TResultPtr> v = EvalStrings(u"lang", ctx, pos, size, args);
    const String& s = Str(v[0]);
    const String language = ctx->Language();
    bool match = false;
    if (language.size() == s.size())
        match = SameIgnoringAsciiCase(language, s.size(), s);
    else if (language.size() > s.size())
        match = language[s.size()] == u'-' && SameIgnoringAsciiCase(language, s.size(), s);
    return new TDomXPathBooleanResult(match);
}

// Converts an argument of whatever type; without one, the context node goes through the same
// conversion as a one-node set.
TDomXPathCustomResult* XPathFunctionNumber(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"number", args, 0, 1);
    if (args.empty()) {
        RequireContext(u"number", ctx);
        auto* s = new TDomXPathNodeSetResult();
        s->Add(ctx);
        return XPathResultToNumberResult(s);
    }
    return XPathResultToNumberResult(args[0]->Evaluate(ctx, pos, size));
}

TDomXPathCustomResult* XPathFunctionSum(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    CheckArity(u"sum", args, 1, 1);
    TResultPtr r = Eval(args[0], ctx, pos, size);
    RequireType(u"sum", r, TArgType::NodeSet);
    double total = 0.0;
    {
        // The inner block limits the guard's lifetime to the summation.
        TXPathFloatGuard guard;
        // An empty set leaves the total at 0. One node whose text converts to NaN makes the whole
        // sum NaN.
        for (TDomNode* n : Set(r).Nodes()) total += XPathStringToNumber(n->XPathStringValue());
    }
    return new TDomXPathNumberResult(total);
}

TDomXPathCustomResult* XPathFunctionFloor(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    return new TDomXPathNumberResult(std::floor(NumberArg(u"floor", ctx, pos, size, args)));
}

TDomXPathCustomResult* XPathFunctionCeiling(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    return new TDomXPathNumberResult(std::ceil(NumberArg(u"ceiling", ctx, pos, size, args)));
}

TDomXPathCustomResult* XPathFunctionRound(TDomNode* ctx, Integer pos, Integer size, const TArgs& args) {
    // Uses the same rounding helper as substring, so the two functions agree on every value.
    return new TDomXPathNumberResult(XPathRound(NumberArg(u"round", ctx, pos, size, args)));
}

namespace {
struct TCoreFunction {
    const char16_t* Name;
    TDomXPathFunction Function;
};
// A function can be found by name only if it has an entry here. Names carry no prefix, and their
// order does not affect the result because they are distinct.
const TCoreFunction CORE_FUNCTIONS[] = {
    {u"last", XPathFunctionLast},
    {u"position", XPathFunctionPosition},
    {u"count", XPathFunctionCount},
    {u"id", XPathFunctionId},
    {u"local-name", XPathFunctionLocalName},
    {u"namespace-uri", XPathFunctionNamespaceUri},
    {u"name", XPathFunctionName},
    {u"string", XPathFunctionString},
    {u"concat", XPathFunctionConcat},
    {u"starts-with", XPathFunctionStartsWith},
    {u"contains", XPathFunctionContains},
    {u"substring-before", XPathFunctionSubstringBefore},
    {u"substring-after", XPathFunctionSubstringAfter},
    {u"substring", XPathFunctionSubstring},
    {u"string-length", XPathFunctionStringLength},
    {u"normalize-space", XPathFunctionNormalizeSpace},
    {u"translate", XPathFunctionTranslate},
    {u"boolean", XPathFunctionBoolean},
    {u"not", XPathFunctionNot},
    {u"true", XPathFunctionTrue},
    {u"false", XPathFunctionFalse},
    {u"lang", XPathFunctionLang},
    {u"number", XPathFunctionNumber},
    {u"sum", XPathFunctionSum},
    {u"floor", XPathFunctionFloor},
    {u"ceiling", XPathFunctionCeiling},
    {u"round", XPathFunctionRound},
};
} // namespace

// The match is exact and case-sensitive. An unknown name gives a null pointer, so the caller must
// test the result before calling it.
TDomXPathFunction XPathCoreFunction(const String& name) {
    for (const TCoreFunction& f : CORE_FUNCTIONS)
        if (name == f.Name) return f.Function;
    return nullptr;
}
