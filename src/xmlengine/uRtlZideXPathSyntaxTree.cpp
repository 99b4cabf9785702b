/*
 * Turns XPath text into a tree of syntax nodes and evaluates that tree. Prepare reads tokens one
 * at a time, makes a marker node of each, and lets ApplyRules either shift it onto a stack or
 * reduce it with the entries below into a larger node, until one complete expression is left as
 * the root. Binding strength comes from looking one token ahead: an operand waits on the stack
 * while a tighter or equal operator follows. Two walks over the finished tree measure its nesting,
 * and Prepare refuses a tree that is too deep before Evaluate can recurse into it. Prepare must
 * therefore have succeeded before Evaluate is called.
 */
#include "xmlengine/uRtlZideXPathSyntaxTree.h"

#include "xmlengine/uRtlZideXPathExpression.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool IsNodeType(const TDomXPathSyntaxNode* n) {
    return IsA<TDomXPathNodeTypeComment>(n) || IsA<TDomXPathNodeTypeText>(n) || IsA<TDomXPathNodeTypePI>(n) ||
           IsA<TDomXPathNodeTypeNode>(n);
}

// The slash is left out on purpose: ApplyRules shifts these markers unconditionally, while a slash
// may be a complete path by itself and has its own rule.
bool IsOperatorMarker(const TDomXPathSyntaxNode* n) {
    return IsA<TDomXPathShefferStrokeOperator>(n) || IsA<TDomXPathPlusOperator>(n) ||
           IsA<TDomXPathMinusOperator>(n) || IsA<TDomXPathMultiplyOperator>(n) || IsA<TDomXPathDivOperator>(n) ||
           IsA<TDomXPathModOperator>(n) || IsA<TDomXPathAndOperator>(n) || IsA<TDomXPathOrOperator>(n) ||
           IsA<TDomXPathIsEqualOperator>(n) || IsA<TDomXPathIsNotEqualOperator>(n) ||
           IsA<TDomXPathLessThanOperator>(n) || IsA<TDomXPathLessThanOrEqualOperator>(n) ||
           IsA<TDomXPathGreaterThanOperator>(n) || IsA<TDomXPathGreaterThanOrEqualOperator>(n);
}

bool IsMultiplicative(const TDomXPathSyntaxNode* n) { return IsA<TDomXPathMultiplicativeExpr>(n); }
bool IsAdditive(const TDomXPathSyntaxNode* n) { return IsA<TDomXPathAdditiveExpr>(n); }
bool IsRelational(const TDomXPathSyntaxNode* n) { return IsA<TDomXPathRelationalExpr>(n); }
bool IsEquality(const TDomXPathSyntaxNode* n) { return IsA<TDomXPathEqualityExpr>(n); }

// Operator levels of the look-ahead, each with the operators of the levels binding tighter.
enum class TLevel { M, A, R, E, N, O };

// Tells whether the next token is an operator of the given level or of one binding tighter. The
// tests run from tightest to loosest and stop at the level asked for, so their order has to match
// that of TLevel. With "+" next, level M answers false and level A answers true.
bool NextIn(TDomXPathTokenizer& t, TLevel level) {
    if (t.IsFollowing(XPATH_SHEFFER_STROKE_OPERATOR_TOKEN) || t.IsFollowing(XPATH_MULTIPLY_OPERATOR_TOKEN) ||
        t.IsFollowing(XPATH_DIV_OPERATOR_TOKEN) || t.IsFollowing(XPATH_MOD_OPERATOR_TOKEN))
        return true;
    if (level == TLevel::M) return false;
    if (t.IsFollowing(XPATH_PLUS_OPERATOR_TOKEN) || t.IsFollowing(XPATH_MINUS_OPERATOR_TOKEN)) return true;
    if (level == TLevel::A) return false;
    if (t.IsFollowing(XPATH_LESS_THAN_OPERATOR_TOKEN) || t.IsFollowing(XPATH_LESS_THAN_OR_EQUAL_OPERATOR_TOKEN) ||
        t.IsFollowing(XPATH_GREATER_THAN_OPERATOR_TOKEN) || t.IsFollowing(XPATH_GREATER_THAN_OR_EQUAL_OPERATOR_TOKEN))
        return true;
    if (level == TLevel::R) return false;
    if (t.IsFollowing(XPATH_IS_EQUAL_OPERATOR_TOKEN) || t.IsFollowing(XPATH_IS_NOT_EQUAL_OPERATOR_TOKEN)) return true;
    if (level == TLevel::E) return false;
    if (t.IsFollowing(XPATH_AND_OPERATOR_TOKEN)) return true;
    if (level == TLevel::N) return false;
    return t.IsFollowing(XPATH_OR_OPERATOR_TOKEN);
}

// Pops the top entry and destroys it.
void Discard(TDomXPathSyntaxNodeStack& stack) { delete stack.Pop(); }
} // namespace

namespace {
// The operator level of a node that can chain through its Left (0 for others).
int ChainLevel(const TDomXPathSyntaxNode* n) {
    // The numbers are compared for equality only. In "1+2-3" the minus node and the plus node on
    // its left both give 5 and form one chain; in "1*2+3" the plus node gives 5 and its left
    // operand's multiply node 6, so no chain continues there.
    if (IsA<TDomXPathOrExpr>(n)) return 1;
    if (IsA<TDomXPathAndExpr>(n)) return 2;
    if (IsEquality(n)) return 3;
    if (IsRelational(n)) return 4;
    if (IsAdditive(n)) return 5;
    if (IsMultiplicative(n)) return 6;
    if (IsA<TDomXPathUnionExpr>(n)) return 7;
    return 0;
}

// Whether the evaluation goes from Parent to Child in a loop rather than by a call.
bool IsLoopLink(const TDomXPathSyntaxNode* parent, const TDomXPathSyntaxNode* child) {
    // A node without Right is a mere wrapper around one operand, as the parser makes at every
    // operator level, and entering its operand counts as a call.
    if (!parent->Right()) return false;
    // Predicates on a filter expression nest to the left, one filter node per predicate, so this
    // chain runs through Left.
    if (IsA<TDomXPathFilterExpr>(parent) && child == parent->Left()) return IsA<TDomXPathFilterExpr>(child);
    if (child == parent->Left()) return ChainLevel(parent) != 0 && ChainLevel(child) == ChainLevel(parent);
    if (child != parent->Right()) return false;
    // Signs, steps and predicate lists chain through Right instead, and only while the child is of
    // the same kind.
    if (IsA<TDomXPathUnaryExpr>(parent)) return IsA<TDomXPathUnaryExpr>(child);
    if (IsA<TDomXPathStep>(parent)) return IsA<TDomXPathStep>(child);
    if (IsA<TDomXPathPredicate>(parent)) return IsA<TDomXPathPredicate>(child);
    return false;
}
} // namespace

// A child reached through a loop link keeps its parent's depth, any other gets one more; a null
// Root gives 0. For "1" the result is 13, the wrappers from Expr down to Primary plus the number
// itself; "(1)" gives 25, since the parenthesis repeats the 12 wrappers.
Integer XPathSyntaxDepth(TDomXPathSyntaxNode* Root) {
    // walked with a list of its own: the tree is as deep as the text makes it
    std::vector<std::pair<TDomXPathSyntaxNode*, Integer>> pending;
    if (Root) pending.emplace_back(Root, 1);
    Integer deepest = 0;
    while (!pending.empty()) {
        // The pair is copied out before pop_back, because the visits below append to the same
        // vector and may reallocate it.
        auto [node, depth] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, depth);
        // The init-captures are there because a lambda cannot capture structured bindings directly
        // before C++20.
        auto visit = [&, node = node, depth = depth](TDomXPathSyntaxNode* child) {
            if (child) pending.emplace_back(child, IsLoopLink(node, child) ? depth : depth + 1);
        };
        visit(node->Left());
        visit(node->Right());
        // Arguments are kept in a list of the call and not in Left or Right, so the two visits
        // above would miss them.
        if (IsA<TDomXPathFunctionCall>(node))
            for (TDomXPathSyntaxNode* a : static_cast<TDomXPathFunctionCall*>(node)->Arguments()) visit(a);
    }
    return deepest;
}

namespace {
// Whether Child stands one source level below Parent: inside a parenthesis, a function call's arguments or a
// predicate.
bool OpensLevel(const TDomXPathSyntaxNode* parent, const TDomXPathSyntaxNode* child) {
    if (IsA<TDomXPathFunctionCall>(parent)) return true;
    // Left is the expression inside the brackets. Right is the next predicate of the same list,
    // which stands beside this one and not inside it.
    if (IsA<TDomXPathPredicate>(parent)) return child == parent->Left();
    // A primary expression also wraps numbers, literals, variables and calls; an Expr below it is
    // what a parenthesis leaves behind.
    if (IsA<TDomXPathPrimaryExpr>(parent)) return IsA<TDomXPathExpr>(child);
    return false;
}
} // namespace

// Uses the same explicit list as XPathSyntaxDepth, so measuring a very deep tree cannot itself
// exhaust the call stack. Counting starts at 0: "1" gives 0, "((1))" gives 2, "a[b[1]]" gives 2,
// but "a[1][2]" gives 1.
Integer XPathNestingLevels(TDomXPathSyntaxNode* Root) {
    std::vector<std::pair<TDomXPathSyntaxNode*, Integer>> pending;
    if (Root) pending.emplace_back(Root, 0);
    Integer deepest = 0;
    while (!pending.empty()) {
        auto [node, level] = pending.back();
        pending.pop_back();
        deepest = std::max(deepest, level);
        auto visit = [&, node = node, level = level](TDomXPathSyntaxNode* child) {
            if (child) pending.emplace_back(child, OpensLevel(node, child) ? level + 1 : level);
        };
        visit(node->Left());
        visit(node->Right());
        if (IsA<TDomXPathFunctionCall>(node))
            for (TDomXPathSyntaxNode* a : static_cast<TDomXPathFunctionCall*>(node)->Arguments()) visit(a);
    }
    return deepest;
}

// Makes an inner node with an empty value. Since the template is defined here and not in the
// header, it can be instantiated in this source file only.
template <class T> T* TDomXPathSyntaxTree::New(TDomXPathSyntaxNode* left, TDomXPathSyntaxNode* right) {
    T* n = XPathNewSyntaxNode<T>(this, String());
    // a node just made is linked from nowhere, so its links close no ring: they are set without the walk
    // SetLeft and SetRight make, which would cost the parser the whole subtree at every node. The reductions
    // below link the same way: each joins separate entries of the stack, which nothing else links to.
    n->FLeft = left;
    n->FRight = right;
    return n;
}

void TDomXPathSyntaxTree::Clear() {
    // The root is one of the nodes about to be destroyed, so the pointer is reset first and
    // IsPrepared turns false.
    FRootExpr = nullptr;
    TCustomOwnedObject::Clear();
}

TDomNode* TDomXPathSyntaxTree::GetContextNode() const {
    return FOwnerXPathExpression ? FOwnerXPathExpression->ContextNode() : nullptr;
}

String TDomXPathSyntaxTree::LookupNamespaceURI(const String& aPrefix) const {
    // A tree without an owning expression resolves no prefix and answers with an empty string.
    return FOwnerXPathExpression ? FOwnerXPathExpression->LookupNamespaceURI(aPrefix) : String();
}

// One node class per token kind, each carrying the token's text. The new node is linked to nothing
// yet; ApplyRules decides where it goes. Prepare stops at the end of text and at invalid tokens
// before calling this.
TDomXPathSyntaxNode* TDomXPathSyntaxTree::CreateSyntaxNode(TDomXPathTokenType symbol, const String& value) {
    switch (symbol) {
    case XPATH_LEFT_PARENTHESIS_TOKEN: return XPathNewSyntaxNode<TDomXPathLeftParenthesis>(this, value);
    case XPATH_RIGHT_PARENTHESIS_TOKEN: return XPathNewSyntaxNode<TDomXPathRightParenthesis>(this, value);
    case XPATH_LEFT_SQUARE_BRACKET_TOKEN: return XPathNewSyntaxNode<TDomXPathLeftSquareBracket>(this, value);
    case XPATH_RIGHT_SQUARE_BRACKET_TOKEN: return XPathNewSyntaxNode<TDomXPathRightSquareBracket>(this, value);
    case XPATH_SINGLE_DOT_TOKEN: return XPathNewSyntaxNode<TDomXPathSingleDot>(this, value);
    case XPATH_DOUBLE_DOT_TOKEN: return XPathNewSyntaxNode<TDomXPathDoubleDot>(this, value);
    case XPATH_COMMERCIAL_AT_TOKEN: return XPathNewSyntaxNode<TDomXPathCommercialAt>(this, value);
    case XPATH_COMMA_TOKEN: return XPathNewSyntaxNode<TDomXPathComma>(this, value);
    case XPATH_DOUBLE_COLON_TOKEN: return XPathNewSyntaxNode<TDomXPathDoubleColon>(this, value);
    case XPATH_NAME_TEST_TOKEN: return XPathNewSyntaxNode<TDomXPathNameTest>(this, value);
    case XPATH_NODE_TYPE_COMMENT_TOKEN: return XPathNewSyntaxNode<TDomXPathNodeTypeComment>(this, value);
    case XPATH_NODE_TYPE_TEXT_TOKEN: return XPathNewSyntaxNode<TDomXPathNodeTypeText>(this, value);
    case XPATH_NODE_TYPE_PI_TOKEN: return XPathNewSyntaxNode<TDomXPathNodeTypePI>(this, value);
    case XPATH_NODE_TYPE_NODE_TOKEN: return XPathNewSyntaxNode<TDomXPathNodeTypeNode>(this, value);
    case XPATH_AND_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathAndOperator>(this, value);
    case XPATH_OR_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathOrOperator>(this, value);
    case XPATH_MOD_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathModOperator>(this, value);
    case XPATH_DIV_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathDivOperator>(this, value);
    case XPATH_MULTIPLY_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathMultiplyOperator>(this, value);
    case XPATH_SLASH_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathSlashOperator>(this, value);
    case XPATH_SHEFFER_STROKE_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathShefferStrokeOperator>(this, value);
    case XPATH_PLUS_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathPlusOperator>(this, value);
    case XPATH_MINUS_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathMinusOperator>(this, value);
    case XPATH_IS_EQUAL_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathIsEqualOperator>(this, value);
    case XPATH_IS_NOT_EQUAL_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathIsNotEqualOperator>(this, value);
    case XPATH_LESS_THAN_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathLessThanOperator>(this, value);
    case XPATH_LESS_THAN_OR_EQUAL_OPERATOR_TOKEN:
        return XPathNewSyntaxNode<TDomXPathLessThanOrEqualOperator>(this, value);
    case XPATH_GREATER_THAN_OPERATOR_TOKEN: return XPathNewSyntaxNode<TDomXPathGreaterThanOperator>(this, value);
    case XPATH_GREATER_THAN_OR_EQUAL_OPERATOR_TOKEN:
        return XPathNewSyntaxNode<TDomXPathGreaterThanOrEqualOperator>(this, value);
    case XPATH_FUNCTION_NAME_TOKEN: return XPathNewSyntaxNode<TDomXPathFunctionName>(this, value);
    case XPATH_AXIS_NAME_ANCESTOR_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNameAncestor>(this, value);
    case XPATH_AXIS_NAME_ANCESTOR_OR_SELF_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNameAncestorOrSelf>(this, value);
    case XPATH_AXIS_NAME_ATTRIBUTE_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNameAttribute>(this, value);
    case XPATH_AXIS_NAME_CHILD_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNameChild>(this, value);
    case XPATH_AXIS_NAME_DESCENDANT_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNameDescendant>(this, value);
    case XPATH_AXIS_NAME_DESCENDANT_OR_SELF_TOKEN:
        return XPathNewSyntaxNode<TDomXPathAxisNameDescendantOrSelf>(this, value);
    case XPATH_AXIS_NAME_FOLLOWING_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNameFollowing>(this, value);
    case XPATH_AXIS_NAME_FOLLOWING_SIBLING_TOKEN:
        return XPathNewSyntaxNode<TDomXPathAxisNameFollowingSibling>(this, value);
    case XPATH_AXIS_NAME_NAMESPACE_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNameNamespace>(this, value);
    case XPATH_AXIS_NAME_PARENT_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNameParent>(this, value);
    case XPATH_AXIS_NAME_PRECEDING_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNamePreceding>(this, value);
    case XPATH_AXIS_NAME_PRECEDING_SIBLING_TOKEN:
        return XPathNewSyntaxNode<TDomXPathAxisNamePrecedingSibling>(this, value);
    case XPATH_AXIS_NAME_SELF_TOKEN: return XPathNewSyntaxNode<TDomXPathAxisNameSelf>(this, value);
    case XPATH_LITERAL_TOKEN: return XPathNewSyntaxNode<TDomXPathLiteral>(this, value);
    case XPATH_NUMBER_TOKEN: return XPathNewSyntaxNode<TDomXPathNumber>(this, value);
    case XPATH_VARIABLE_REFERENCE_TOKEN: return XPathNewSyntaxNode<TDomXPathVariableReference>(this, value);
    default: return nullptr;
    }
}

bool TDomXPathSyntaxTree::Prepare(const String& expression) {
    // The former tree goes before the new text is looked at, so a failed Prepare leaves the object
    // unprepared rather than with its old expression.
    Clear();
    TDomXPathTokenizer tokenizer(expression, u"1.0");
    TDomXPathSyntaxNodeStack stack;
    TDomXPathTokenType symbol = XPATH_INVALID_TOKEN;
    String value;
    Integer position = 0;
    for (;;) {
        tokenizer.Read(symbol, value, position);
        if (symbol == XPATH_END_OF_TEXT_TOKEN || symbol == XPATH_INVALID_TOKEN) break;
        TDomXPathSyntaxNode* head = CreateSyntaxNode(symbol, value);
        // One token can set off many reductions. Each false means that head is now a bigger node
        // to try again, and true means that it went onto the stack and the next token is due.
        while (!ApplyRules(head, stack, tokenizer)) {
        }
    }
    // Success takes the whole text read and exactly one Expr left. "1 +" ends with the operand and
    // the operator still on the stack and gives false, as does a text cut short by an invalid
    // token.
    if (symbol == XPATH_END_OF_TEXT_TOKEN && stack.Length() == 1 && IsA<TDomXPathExpr>(stack.Peek(0))) {
        TDomXPathSyntaxNode* root = stack.Pop();
        // Checked before FRootExpr is set, so a refused tree is never open to Evaluate. 1000
        // levels pass, 1001 throw. Clear destroys the nodes, root included, so root must not be
        // used after it.
        if (XPathNestingLevels(root) > cXPathMaxNesting) {
            Clear();
            throw EXPath_Invalid_Expression_Err(u"XPath expression nested too deeply (more than " +
                                                IntToStr(cXPathMaxNesting) + u" levels).");
        }
        FRootExpr = static_cast<TDomXPathExpr*>(root);
        return true;
    }
    return false;
}

// One rule for Head: true when it shifted Head onto the stack, false when Head was replaced.
bool TDomXPathSyntaxTree::ApplyRules(TDomXPathSyntaxNode*& head, TDomXPathSyntaxNodeStack& stack,
                                     TDomXPathTokenizer& tokenizer) {
    // The three entries below head, s0 being the top; the rules take a null as no entry there.
    // They are read once, so after a Pop or Discard they no longer match the stack positions.
    TDomXPathSyntaxNode* s0 = stack.Peek(0);
    TDomXPathSyntaxNode* s1 = stack.Peek(1);
    TDomXPathSyntaxNode* s2 = stack.Peek(2);
    auto shift = [&] {
        stack.Push(head);
        head = nullptr;
        return true;
    };
    auto replace = [&](TDomXPathSyntaxNode* n) {
        head = n;
        return false;
    };

    // Markers wait here until a later node or closing bracket consumes them. Expr waits too: it is
    // the end of the reductions, and only "]", ")" or the end of the text can use it.
    if (IsA<TDomXPathCommercialAt>(head) || IsA<TDomXPathComma>(head) || IsA<TDomXPathDoubleColon>(head) ||
        IsA<TDomXPathCustomAxisName>(head) || IsA<TDomXPathFunctionName>(head) || IsOperatorMarker(head) ||
        IsA<TDomXPathLeftParenthesis>(head) || IsA<TDomXPathLeftSquareBracket>(head) || IsNodeType(head) ||
        IsA<TDomXPathExpr>(head))
        return shift();

    // "." becomes self::node() and ".." becomes parent::node(). Going straight to a Step skips the
    // node test stage, where predicates are attached, so ".[1]" leaves an Expr and a Predicate on
    // the stack and Prepare returns false.
    if (IsA<TDomXPathSingleDot>(head) || IsA<TDomXPathDoubleDot>(head)) {
        const bool self = IsA<TDomXPathSingleDot>(head);
        delete head;
        TDomXPathNodeTest* test = New<TDomXPathNodeTest>(New<TDomXPathNodeTypeNode>());
        TDomXPathSyntaxNode* axis = self ? static_cast<TDomXPathSyntaxNode*>(New<TDomXPathAxisNameSelf>(test))
                                         : New<TDomXPathAxisNameParent>(test);
        return replace(New<TDomXPathStep>(axis));
    }
    if (IsA<TDomXPathNameTest>(head)) return replace(New<TDomXPathNodeTest>(head));
    if (IsA<TDomXPathNumber>(head) || IsA<TDomXPathVariableReference>(head))
        return replace(New<TDomXPathPrimaryExpr>(head));
    if (IsA<TDomXPathLiteral>(head)) {
        // The literal stays bare only as the target in processing-instruction('x'), where the rule
        // for ")" looks for it. Everywhere else it is a string operand.
        if (IsA<TDomXPathLeftParenthesis>(s0) && IsA<TDomXPathNodeTypePI>(s1) &&
            tokenizer.IsFollowing(XPATH_RIGHT_PARENTHESIS_TOKEN))
            return shift();
        return replace(New<TDomXPathPrimaryExpr>(head));
    }
    if (IsA<TDomXPathPrimaryExpr>(head)) return replace(New<TDomXPathFilterExpr>(head));
    if (IsA<TDomXPathFilterExpr>(head)) {
        // A following slash or bracket still belongs to this filter, as in "$a[1]/b", so it must
        // not become a finished path yet.
        if (tokenizer.IsFollowing(XPATH_SLASH_OPERATOR_TOKEN) || tokenizer.IsFollowing(XPATH_LEFT_SQUARE_BRACKET_TOKEN))
            return shift();
        return replace(New<TDomXPathPathExpr>(head));
    }
    if (IsA<TDomXPathNodeTest>(head)) {
        // Predicates have to be read before the step is built, because the axis node takes both
        // the test and the first predicate.
        if (tokenizer.IsFollowing(XPATH_LEFT_SQUARE_BRACKET_TOKEN)) return shift();
        if (IsA<TDomXPathDoubleColon>(s0)) {
            // Shifting is how a syntax error is recorded here: the entries left behind keep the
            // stack from shrinking to a single Expr, and Prepare returns false.
            if (!IsA<TDomXPathCustomAxisName>(s1)) return shift();
            Discard(stack);
            TDomXPathSyntaxNode* axis = stack.Pop();
            axis->FLeft = head;
            return replace(New<TDomXPathStep>(axis));
        }
        if (IsA<TDomXPathCommercialAt>(s0)) {
            Discard(stack);
            return replace(New<TDomXPathStep>(New<TDomXPathAxisNameAttribute>(head)));
        }
        // A test with neither an axis nor "@" in front is on the child axis, so "a" means
        // child::a.
        return replace(New<TDomXPathStep>(New<TDomXPathAxisNameChild>(head)));
    }
    if (IsA<TDomXPathPredicate>(head)) {
        // Must come before the look-ahead below: a filter takes its predicates one by one, so
        // "$a[1][2]" becomes a filter with [2] around a filter with [1].
        if (IsA<TDomXPathFilterExpr>(s0)) return replace(New<TDomXPathFilterExpr>(stack.Pop(), head));
        // The predicates of a step are stacked up first and linked from the last one back. For
        // "a[1][2][3]", [3] goes to the Right of [2], then [2] to the Right of [1], and [1] heads
        // the list in text order.
        if (tokenizer.IsFollowing(XPATH_LEFT_SQUARE_BRACKET_TOKEN)) return shift();
        if (IsA<TDomXPathPredicate>(s0)) {
            TDomXPathSyntaxNode* p = stack.Pop();
            p->FRight = head;
            return replace(p);
        }
        // Here head is the first predicate of its list, so the step is complete. The axis gets the
        // test as Left and the predicates as Right, with the same three axis forms as for a test
        // without predicates.
        if (IsA<TDomXPathNodeTest>(s0)) {
            if (IsA<TDomXPathDoubleColon>(s1)) {
                if (!IsA<TDomXPathCustomAxisName>(s2)) return shift();
                TDomXPathSyntaxNode* test = stack.Pop();
                Discard(stack);
                TDomXPathSyntaxNode* axis = stack.Pop();
                axis->FLeft = test;
                axis->FRight = head;
                return replace(New<TDomXPathStep>(axis));
            }
            if (IsA<TDomXPathCommercialAt>(s1)) {
                TDomXPathSyntaxNode* test = stack.Pop();
                Discard(stack);
                return replace(New<TDomXPathStep>(New<TDomXPathAxisNameAttribute>(test, head)));
            }
            TDomXPathSyntaxNode* test = stack.Pop();
            return replace(New<TDomXPathStep>(New<TDomXPathAxisNameChild>(test, head)));
        }
        return shift();
    }
    if (IsA<TDomXPathRightSquareBracket>(head)) {
        // Both brackets are dropped and the expression is kept. With "[]" there is no Expr on top,
        // so the bracket is shifted and stays, as no rule pops a "]".
        if (IsA<TDomXPathExpr>(s0) && IsA<TDomXPathLeftSquareBracket>(s1)) {
            delete head;
            TDomXPathSyntaxNode* e = stack.Pop();
            Discard(stack);
            return replace(New<TDomXPathPredicate>(e));
        }
        return shift();
    }
    if (IsA<TDomXPathRightParenthesis>(head)) {
        // The cases run from the most specific to the general one: "text()", then a processing
        // instruction with a literal, then a parenthesised expression, and a function call last.
        // The test for a function name at s2 is what tells "f(1)" from "(1)".
        if (IsA<TDomXPathLeftParenthesis>(s0) && IsNodeType(s1)) {
            delete head;
            Discard(stack);
            return replace(New<TDomXPathNodeTest>(stack.Pop()));
        }
        if (IsA<TDomXPathLiteral>(s0) && IsA<TDomXPathLeftParenthesis>(s1) && IsA<TDomXPathNodeTypePI>(s2)) {
            delete head;
            TDomXPathSyntaxNode* literal = stack.Pop();
            Discard(stack);
            TDomXPathSyntaxNode* pi = stack.Pop();
            pi->FLeft = literal;
            return replace(New<TDomXPathNodeTest>(pi));
        }
        if (IsA<TDomXPathExpr>(s0) && IsA<TDomXPathLeftParenthesis>(s1) && !IsA<TDomXPathFunctionName>(s2)) {
            delete head;
            TDomXPathSyntaxNode* e = stack.Pop();
            Discard(stack);
            return replace(New<TDomXPathPrimaryExpr>(e));
        }
        // A function call: collect the arguments down to "(" and the function name.
        TDomXPathFunctionCall* call = New<TDomXPathFunctionCall>();
        bool malformed = false;
        while (IsA<TDomXPathExpr>(stack.Peek(0))) {
            // The last argument is on top, so each one goes in at the front: "f(a,b)" pops b, then
            // a, and ends as a, b. With "f()" the loop does not run and the list stays empty.
            call->Arguments().insert(call->Arguments().begin(), stack.Pop());
            if (!IsA<TDomXPathComma>(stack.Peek(0))) break;
            Discard(stack);
            // A comma must have an argument before it as well; "f(,a)" is caught here. "f(a,)" has
            // a comma on top, skips the loop and fails the test for "(" below.
            if (!IsA<TDomXPathExpr>(stack.Peek(0))) {
                malformed = true;
                break;
            }
        }
        if (!malformed && IsA<TDomXPathLeftParenthesis>(stack.Peek(0)) && IsA<TDomXPathFunctionName>(stack.Peek(1))) {
            delete head;
            Discard(stack);
            TDomXPathSyntaxNode* name = stack.Pop();
            const String functionName = name->Value();
            delete name;
            call->SetFunctionName(functionName);
            return replace(New<TDomXPathPrimaryExpr>(call));
        }
        // The call already holds the popped arguments, so it goes on the stack in their place. The
        // ")" above it is never popped by a rule, which makes Prepare fail.
        stack.Push(call);
        return shift();
    }
    if (IsA<TDomXPathSlashOperator>(head)) {
        // A slash with no step after it is the whole path, the document root, as in "/" or "/ |
        // a". In other places it waits for its step.
        if ((!s0 || IsA<TDomXPathShefferStrokeOperator>(s0)) &&
            (tokenizer.IsFollowing(XPATH_END_OF_TEXT_TOKEN) || tokenizer.IsFollowing(XPATH_SHEFFER_STROKE_OPERATOR_TOKEN))) {
            delete head;
            return replace(New<TDomXPathPathExpr>(New<TDomXPathAbsoluteLocationPath>()));
        }
        return shift();
    }
    if (IsA<TDomXPathStep>(head)) {
        if (IsA<TDomXPathSlashOperator>(s0)) {
            if (IsA<TDomXPathFilterExpr>(s1)) {
                Discard(stack);
                return replace(New<TDomXPathPathExpr>(stack.Pop(), head));
            }
            if (IsA<TDomXPathPathExpr>(s1)) {
                // Grows the path in place: for "a/b/c" the path made from a takes b and then c,
                // and returns as head each time. If the step is not accepted it is shifted above
                // the slash and the text does not reduce to one Expr.
                if (!static_cast<TDomXPathPathExpr*>(s1)->AppendStep(static_cast<TDomXPathStep*>(head), false))
                    return shift();
                Discard(stack);
                return replace(stack.Pop());
            }
            // With nothing, "|" or "(" before the slash, the slash starts the path, so "/a" gets
            // an absolute location path as its Left. A relative path has a null Left.
            if (!s1 || IsA<TDomXPathShefferStrokeOperator>(s1) || IsA<TDomXPathLeftParenthesis>(s1)) {
                Discard(stack);
                return replace(New<TDomXPathPathExpr>(New<TDomXPathAbsoluteLocationPath>(), head));
            }
            return shift();
        }
        return replace(New<TDomXPathPathExpr>(nullptr, head));
    }
    if (IsA<TDomXPathPathExpr>(head)) {
        // The path must stay on the stack for the slash rule above to append the next step to it.
        if (tokenizer.IsFollowing(XPATH_SLASH_OPERATOR_TOKEN)) return shift();
        // Unions nest to the left: "a|b" gives a union whose Left is the union wrapper of a and
        // whose Right is the path b.
        if (IsA<TDomXPathShefferStrokeOperator>(s0) && IsA<TDomXPathUnionExpr>(s1)) {
            Discard(stack);
            return replace(New<TDomXPathUnionExpr>(stack.Pop(), head));
        }
        return replace(New<TDomXPathUnionExpr>(head));
    }
    if (IsA<TDomXPathUnionExpr>(head)) {
        if (tokenizer.IsFollowing(XPATH_SHEFFER_STROKE_OPERATOR_TOKEN)) return shift();
        return replace(New<TDomXPathUnaryExpr>(head));
    }
    if (IsA<TDomXPathUnaryExpr>(head)) {
        // Decides between a sign and a subtraction by what stands before the minus. In "1-2" an
        // additive operand does, so the minus is left for the additive rule; in "-1" or "2*-3"
        // none does and the sign is taken. In "--1" the rule applies twice, innermost sign first.
        if (IsA<TDomXPathMinusOperator>(s0) &&
            !(IsA<TDomXPathPlusExpr>(s1) || IsA<TDomXPathMinusExpr>(s1) || IsA<TDomXPathMultiplyExpr>(s1) ||
              IsA<TDomXPathDivExpr>(s1) || IsA<TDomXPathModExpr>(s1) || IsA<TDomXPathUnaryExpr>(s1) ||
              IsA<TDomXPathUnionExpr>(s1)))
            return replace(New<TDomXPathUnaryExpr>(stack.Pop(), head));
        // Taking the stacked node as Left makes equal operators group from the left: "8 div 4 div
        // 2" becomes (8 div 4) div 2, which is 1.
        if (IsMultiplicative(s1)) {
            if (IsA<TDomXPathMultiplyOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathMultiplyExpr>(stack.Pop(), head));
            }
            if (IsA<TDomXPathDivOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathDivExpr>(stack.Pop(), head));
            }
            if (IsA<TDomXPathModOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathModExpr>(stack.Pop(), head));
            }
        }
        // A single operand is wrapped in a node of this level with no Right. The operator class
        // has no meaning then; it lets the next level's tests recognise the operand. The levels
        // below do the same.
        return replace(New<TDomXPathMultiplyExpr>(head));
    }
    if (IsMultiplicative(head)) {
        // In "1+2*3" the 2 waits here because "*" follows, so 2*3 is built first and then becomes
        // the Right of the plus. In "10-4-3" the 4 does not wait, and the result is (10-4)-3,
        // which is 3.
        if (NextIn(tokenizer, TLevel::M)) return shift();
        if (IsAdditive(s1)) {
            if (IsA<TDomXPathPlusOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathPlusExpr>(stack.Pop(), head));
            }
            if (IsA<TDomXPathMinusOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathMinusExpr>(stack.Pop(), head));
            }
        }
        return replace(New<TDomXPathPlusExpr>(head));
    }
    if (IsAdditive(head)) {
        if (NextIn(tokenizer, TLevel::A)) return shift();
        if (IsRelational(s1)) {
            if (IsA<TDomXPathLessThanOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathLessThanExpr>(stack.Pop(), head));
            }
            if (IsA<TDomXPathLessThanOrEqualOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathLessThanOrEqualExpr>(stack.Pop(), head));
            }
            if (IsA<TDomXPathGreaterThanOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathGreaterThanExpr>(stack.Pop(), head));
            }
            if (IsA<TDomXPathGreaterThanOrEqualOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathGreaterThanOrEqualExpr>(stack.Pop(), head));
            }
        }
        return replace(New<TDomXPathLessThanExpr>(head));
    }
    if (IsRelational(head)) {
        if (NextIn(tokenizer, TLevel::R)) return shift();
        // Comparisons by size bind tighter than equality: "a = b < c" compares a with the outcome
        // of b < c.
        if (IsEquality(s1)) {
            if (IsA<TDomXPathIsEqualOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathIsEqualExpr>(stack.Pop(), head));
            }
            if (IsA<TDomXPathIsNotEqualOperator>(s0)) {
                Discard(stack);
                return replace(New<TDomXPathIsNotEqualExpr>(stack.Pop(), head));
            }
        }
        return replace(New<TDomXPathIsEqualExpr>(head));
    }
    if (IsEquality(head)) {
        if (NextIn(tokenizer, TLevel::E)) return shift();
        // The operator and the left operand must both be on the stack; otherwise this is the first
        // operand of a possible "and" chain and gets the wrapper.
        if (IsA<TDomXPathAndOperator>(s0) && IsA<TDomXPathAndExpr>(s1)) {
            Discard(stack);
            return replace(New<TDomXPathAndExpr>(stack.Pop(), head));
        }
        return replace(New<TDomXPathAndExpr>(head));
    }
    if (IsA<TDomXPathAndExpr>(head)) {
        if (NextIn(tokenizer, TLevel::N)) return shift();
        // By now any "and" chain is complete, so "a or b and c" takes all of "b and c" as the
        // right operand.
        if (IsA<TDomXPathOrOperator>(s0) && IsA<TDomXPathOrExpr>(s1)) {
            Discard(stack);
            return replace(New<TDomXPathOrExpr>(stack.Pop(), head));
        }
        return replace(New<TDomXPathOrExpr>(head));
    }
    if (IsA<TDomXPathOrExpr>(head)) {
        // Once no operator follows, the operand is closed as an Expr, the one form that brackets,
        // arguments and Prepare accept.
        if (NextIn(tokenizer, TLevel::O)) return shift();
        return replace(New<TDomXPathExpr>(head));
    }
    // Anything else (a lone marker the grammar never reduces) waits on the stack.
    return shift();
}

TDomXPathCustomResult* TDomXPathSyntaxTree::Evaluate() {
    TDomNode* ctx = GetContextNode();
    // A null context node skips this check and is handed to the root as it is. The check comes
    // before the one for a root, so an unsupported node type is reported even when nothing is
    // prepared.
    if (ctx) {
        switch (ctx->NodeType()) {
        case ntElement_Node:
        case ntAttribute_Node:
        case ntText_Node:
        case ntProcessing_Instruction_Node:
        case ntComment_Node:
        case ntDocument_Node:
        case ntXPath_Namespace_Node: break;
        default: throw ENot_Supported_Err(u"Not supported error.");
        }
    }
    if (!FRootExpr) throw EXPath_Invalid_Expression_Err(u"No valid XPath expression prepared.");
    return FRootExpr->Evaluate(ctx, 1, 1);
}
