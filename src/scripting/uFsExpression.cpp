/*
 * Builds, types and evaluates one script expression. Operands and operator words arrive in source
 * order; AddOperator uses the priorities in cOperators to hang each new node at its place under a
 * placeholder root, with FCurNode marking where the next one joins. Finalize drops the
 * placeholder, limits the depth and lets CheckNode set result types bottom-up; short-circuit
 * evaluation and the set operations rely on those types, so it has to run before the first
 * evaluation. GetValue tries the plain integer path from the root and falls back to the Variant
 * operations. Nodes own their children, designators and sets.
 */
#include "scripting/uFsExpression.h"

#include <algorithm>

#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/rtl/StrUtils.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsClasses.h"
#include "scripting/uFsRegistration.h"
#include "scripting/uFsScript.h"

namespace {

using Op = TfsOperatorType;

// Ties an operator word to its kind, priority and node class. A smaller priority binds tighter;
// operands, at 0, bind tightest.
struct TOperatorWord {
    const char16_t* Word;
    Op Type;
    Integer Priority;
    // The word, not Type, picks the node class: "+" and "STRCAT" are both opPlus but build
    // different nodes.
    TfsOperatorNode* (*Make)(Op, TfsScript*);
};

template <class N> TfsOperatorNode* MakeNode(Op AOp, TfsScript* AScript) { return new N(AOp, AScript); }

// Words are in upper case because AddOperator upper-cases its input before comparing. "(" at 6
// ranks above the real operators so that a climb through the tree stops there, and the root at 7
// stops a climb that meets no bracket. Entries that share a Type must share the Priority too,
// since PriorityOf takes the first match.
const TOperatorWord cOperators[] = {
    {u" ", Op::opNone, 7, &MakeNode<TNoneNode>},           {u">", Op::opGreat, 4, &MakeNode<TGreatNode>},
    {u"<", Op::opLess, 4, &MakeNode<TLessNode>},           {u"<=", Op::opLessEq, 4, &MakeNode<TLessEqNode>},
    {u">=", Op::opGreatEq, 4, &MakeNode<TGreatEqNode>},    {u"<>", Op::opNonEq, 4, &MakeNode<TNonEqNode>},
    {u"=", Op::opEq, 4, &MakeNode<TEqNode>},               {u"+", Op::opPlus, 3, &MakeNode<TPlusNode>},
    {u"STRCAT", Op::opPlus, 3, &MakeNode<TStrCatNode>},    {u"-", Op::opMinus, 3, &MakeNode<TMinusNode>},
    {u"OR", Op::opOr, 3, &MakeNode<TOrNode>},              {u"XOR", Op::opXor, 3, &MakeNode<TXorNode>},
    {u"*", Op::opMul, 2, &MakeNode<TMulNode>},             {u"/", Op::opDivFloat, 2, &MakeNode<TDivFloatNode>},
    {u"DIV", Op::opDivInt, 2, &MakeNode<TDivIntNode>},     {u"MOD", Op::opMod, 2, &MakeNode<TModNode>},
    {u"AND", Op::opAnd, 2, &MakeNode<TAndNode>},           {u"SHL", Op::opShl, 2, &MakeNode<TShlNode>},
    {u"SHR", Op::opShr, 2, &MakeNode<TShrNode>},           {u"(", Op::opLeftBracket, 6, &MakeNode<TLeftBracketNode>},
    {u")", Op::opRightBracket, 5, &MakeNode<TRightBracketNode>}, {u"NOT", Op::opNot, 1, &MakeNode<TNotNode>},
    {u"UNMINUS", Op::opUnMinus, 1, &MakeNode<TUnMinusNode>}, {u"IN", Op::opIn, 4, &MakeNode<TInNode>},
    {u"IS", Op::opIs, 4, &MakeNode<TIsNode>},
};

Integer PriorityOf(Op AOp) {
    for (const TOperatorWord& w : cOperators)
        if (w.Type == AOp) return w.Priority;
    return 7;
}


bool IsComparison(Op AOp) {
    return AOp == Op::opGreat || AOp == Op::opLess || AOp == Op::opLessEq || AOp == Op::opGreatEq ||
           AOp == Op::opNonEq || AOp == Op::opEq;
}

// The script class that stands for a host class: its own alias, else the nearest aliased ancestor's.
TfsClassVariable* AliasOf(TfsScript* AScript, TClass AClass) {
    for (TClass c = AClass; c; c = c->Parent)
        if (TfsClassVariable* cls = AScript->FindAliasClass(String(c->Name))) return cls;
    return nullptr;
}

// Whether the script class or one of its Ancestor names is ATypeName.
bool ClassNamedOrDescends(TfsScript* AScript, TfsClassVariable* AClass, const String& ATypeName) {
    if (SameText(AClass->TypeName(), ATypeName)) return true;
    String name = AClass->Ancestor();
    // The count ends the walk when ancestor names form a ring. The name is compared before the
    // lookup, so an ancestor that FindClass does not know can still match by name; if it does not,
    // the walk ends there.
    for (int guard = 0; !name.empty() && guard < 1000; ++guard) {
        if (SameText(name, ATypeName)) return true;
        TfsClassVariable* a = AScript->FindClass(name);
        name = a ? a->Ancestor() : String();
    }
    return false;
}

// Whether class R can stand where L is asked for: R has to be L or descend from it, not the
// reverse. Without a script or a known R the answer is false.
bool ClassCompatible(TfsScript* AScript, const String& L, const String& R) {
    if (!AScript) return false;
    TfsClassVariable* cls = AScript->FindAliasClass(R);
    if (!cls) cls = AScript->FindClass(R);
    if (!cls) return false;
    // A class with a host class behind it is swapped for that host class's alias, so the ancestor
    // walk starts from the aliased entry; without an alias cls stays as it was.
    if (TfsClassVariable* alias = cls->ClassRef() ? AliasOf(AScript, cls->ClassRef()) : nullptr) cls = alias;
    return ClassNamedOrDescends(AScript, cls, L);
}

// A set type comes in two forms: a TfsEnumSetExVariable, which names its enum, or an fvtEnum entry
// whose type name is the enum's.
bool SetOfEnum(TfsScript* AScript, const String& ASetType, const String& AEnumType) {
    if (!AScript) return false;
    TfsCustomVariable* set = AScript->Find(ASetType);
    if (auto* over = fsAs<TfsEnumSetExVariable>(set)) return SameText(over->EnumName(), AEnumType);
    return set && set->Typ() == fvtEnum && SameText(set->TypeName(), AEnumType);
}

// Gets the object out of either form of value: one that VarIsARC accepts and that carries the
// instance, or an integer handle. Null, empty and handle 0 mean no object.
TObject* ObjectOf(const Variant& V) {
    if (V.IsNull() || V.IsEmpty()) return nullptr;
    if (VarIsARC(V)) return VarARCInstance(V);
    const Int64 h = V.AsInt64();
    return h == 0 ? nullptr : TObject::QxFromHandle(h);
}

} // namespace

// The test is not symmetric, so the order of the arguments matters: an integer on the left takes
// an enum, but a float on the left refuses one.
bool fsTypesCompatible(TfsScript* AScript, const TfsTypeRec& L, const TfsTypeRec& R, bool AIn) {
    const TfsVarType r = R.Typ;
    switch (L.Typ) {
    case fvtInt:
    case fvtInt64: return r == fvtInt || r == fvtFloat || r == fvtVariant || r == fvtEnum || r == fvtInt64;
    case fvtBool: return r == fvtBool || r == fvtVariant;
    case fvtFloat: return r == fvtInt || r == fvtFloat || r == fvtVariant || r == fvtInt64;
    case fvtChar:
    case fvtString: return r == fvtChar || r == fvtString || r == fvtVariant;
    case fvtClass: return r == fvtVariant || (r == fvtClass && ClassCompatible(AScript, L.TypeName, R.TypeName));
    case fvtArray: return r == fvtArray || r == fvtVariant;
    case fvtVariant: return true;
    case fvtEnum:
        // Two enums need equal type names, except that with AIn the right side may also be a set
        // of the left side's enum.
        return r == fvtInt || r == fvtVariant || r == fvtInt64 ||
               (r == fvtEnum && (SameText(L.TypeName, R.TypeName) || (AIn && SetOfEnum(AScript, R.TypeName, L.TypeName))));
    case fvtConstructor:
    case fvtUnknown: return false;
    }
    return false;
}

// ---- nodes

TfsExpressionNode::~TfsExpressionNode() {
    // a long chain of operators is a deep tree: free it without recursion
    std::vector<TfsExpressionNode*> pending;
    // Each node gives its children to the list and drops its links before it is deleted, so the
    // nested destructor call finds nothing to free. The parent's link to this node is not touched:
    // take a node out of its tree before deleting it alone, or the parent deletes it again.
    for (TfsExpressionNode* c : {FLeft, FRight})
        if (c) pending.push_back(c);
    FLeft = FRight = nullptr;
    while (!pending.empty()) {
        TfsExpressionNode* n = pending.back();
        pending.pop_back();
        for (TfsExpressionNode* c : {n->FLeft, n->FRight})
            if (c) pending.push_back(c);
        n->FLeft = n->FRight = nullptr;
        delete n;
    }
}

// A node that holds itself or its own ancestor makes the tree a ring: evaluating or freeing it would never end.
static void CheckNotAncestor(TfsExpressionNode* ANode, TfsExpressionNode* AParent) {
    for (TfsExpressionNode* p = AParent; p; p = p->Parent())
        if (p == ANode) throw Exception(u"An expression node cannot hold itself or its own ancestor");
}

// A node placed elsewhere leaves its old place first: two places would free it twice.
static void Detach(TfsExpressionNode* ANode) {
    if (TfsExpressionNode* old = ANode->Parent()) old->RemoveChild(ANode);
}

void TfsExpressionNode::AddChild(TfsExpressionNode* Node) {
    if (!Node) throw Exception(u"No expression node to add");
    // A child that already sits here keeps its place, even when both places are taken.
    if (Node->FParent == this && (FLeft == Node || FRight == Node)) return;
    // Both refusals come before Detach, so a node that cannot be added keeps its old place.
    CheckNotAncestor(Node, this);
    if (FLeft && FRight) throw Exception(u"Expression node has no free place");
    Detach(Node);
    // Left fills first: a binary operator must get its left operand before its right one, and a
    // prefix operator finds its operand on the left.
    if (!FLeft)
        FLeft = Node;
    else
        FRight = Node;
    Node->FParent = this;
}

void TfsExpressionNode::RemoveChild(TfsExpressionNode* Node) {
    if (!Node || (FLeft != Node && FRight != Node)) return;
    if (FLeft == Node) FLeft = nullptr;
    if (FRight == Node) FRight = nullptr;
    if (Node->FParent == this) Node->FParent = nullptr;
}

// A null ANew empties the place, as happens for "()". AOld ends up without a parent, so the caller
// can add it elsewhere or delete it.
void TfsExpressionNode::ReplaceChild(TfsExpressionNode* AOld, TfsExpressionNode* ANew) {
    if (AOld == ANew) return;
    if (FLeft != AOld && FRight != AOld) return; // no such place: nothing changes
    if (ANew) {
        CheckNotAncestor(ANew, this);
        Detach(ANew);
    }
    if (FLeft == AOld)
        FLeft = ANew;
    else
        FRight = ANew;
    if (AOld && AOld->FParent == this) AOld->FParent = nullptr;
    if (ANew) ANew->FParent = this;
}

// Value types without a case of their own, Null among them, count as integers. Designator and set
// nodes pass Null here and then set their own kind.
TfsOperandNode::TfsOperandNode(const Variant& AValue, TfsScript* AScript) : TfsExpressionNode(fvtInt, AScript) {
    switch (AValue.VType()) {
    case varBoolean: FTyp = fvtBool; break;
    case varSingle:
    case varDouble:
    case varCurrency: FTyp = fvtFloat; break;
    case varInt64: FTyp = fvtInt64; break;
    case varOleStr:
    case varString:
    case varUString: FTyp = fvtString; break;
    default: FTyp = fvtInt; break;
    }
    SetValue(AValue);
}

// For a variable designator FVar is the variable itself, which spares the detour through the
// designator on each read; otherwise FVar is the designator.
TfsDesignatorNode::TfsDesignatorNode(TfsDesignator* ADesignator, TfsScript* AScript)
    : TfsOperandNode(Null(), AScript), FDesignator(ADesignator),
      FVar(ADesignator->Is<TfsVariableDesignator>() ? ADesignator->RefItem() : ADesignator) {
    FTyp = ADesignator->Typ();
    FTypeName = ADesignator->TypeName();
    // exact classes only: a derived variable may answer its reads itself
    if (FVar != ADesignator && FVar) {
        if (typeid(*FVar) == typeid(TfsVariable))
            FSlot = 1;
        else if (typeid(*FVar) == typeid(TfsParamItem))
            FSlot = 2;
    }
}

// FVar is not freed here: it is either the designator itself or a variable that this node merely
// refers to.
TfsDesignatorNode::~TfsDesignatorNode() { delete FDesignator; }

Variant TfsDesignatorNode::GetValue() { return FVar->GetValue(); }

bool TfsDesignatorNode::EvalInt(Integer& AOut) {
    if (FSlot == 0) return false;
    // A read hook can run code, so such a variable is left to GetValue, which then runs the hook
    // once. The test is made on each read, so a hook set later still counts.
    if (FSlot == 1 && static_cast<TfsVariable*>(FVar)->OnGetVarValue()) return false;
    const Variant& v = *FVar->PValue();
    // The value's current type decides, not the declared one: a variable that now holds a 64-bit
    // integer, float or string goes to GetValue.
    if (v.VType() != varInteger) return false;
    AOut = v.Data().VInteger;
    return true;
}

TfsSetNode::TfsSetNode(TfsSetExpression* ASet, TfsScript* AScript)
    : TfsOperandNode(Null(), AScript), FSetExpression(ASet) {
    // As a variant the set passes the operand type check; the set operations recognise it by its
    // node class instead.
    FTyp = fvtVariant;
}

TfsSetNode::~TfsSetNode() { delete FSetExpression; }

Variant TfsSetNode::GetValue() { return FSetExpression->GetValue(); }

Integer TfsOperatorNode::Priority() { return PriorityOf(FOp); }

// ---- operator values

#define LEFT FLeft->GetValue()
// Each use evaluates the operand anew, script calls included, so use it at most once per
// evaluation. The left value goes into a local first because C++ does not fix which side of an
// expression such as a + b runs first.
#define RIGHT FRight->GetValue()

bool TfsOperatorNode::CanProcessSets() { return CFxSetOperations::CanProcess(FLeft, FRight); }

namespace {

// Two 32-bit integers: the arithmetic is done here, without the variant operations, with the same results
// (a 64-bit integer when the value leaves 32 bits).
inline bool BothInt(const Variant& L, const Variant& R) {
    return L.VType() == varInteger && R.VType() == varInteger;
}
inline Integer IntOf(const Variant& V) { return V.Data().VInteger; }
// The callers compute in 64 bits, where no sum, difference or product of two 32-bit values
// overflows: 2147483647 + 1 gives 2147483648, which no longer fits and comes back as a 64-bit
// Variant.
inline Variant IntValue(Int64 V) {
    if (V >= INT32_MIN && V <= INT32_MAX) return Variant(static_cast<Integer>(V));
    return Variant(static_cast<Int64>(V));
}

} // namespace

Variant TNoneNode::GetValue() { return FLeft ? LEFT : Null(); }
Variant TGreatNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    if (BothInt(l, r)) return Variant(IntOf(l) > IntOf(r));
    return Variant(l > r);
}
Variant TLessNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    if (BothInt(l, r)) return Variant(IntOf(l) < IntOf(r));
    return Variant(l < r);
}
Variant TLessEqNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    if (BothInt(l, r)) return Variant(IntOf(l) <= IntOf(r));
    return Variant(l <= r);
}
Variant TGreatEqNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    if (BothInt(l, r)) return Variant(IntOf(l) >= IntOf(r));
    return Variant(l >= r);
}
Variant TNonEqNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    // The set test has to come before the integer path, here and in the nodes below: operands of
    // one enum type mean sets, and even if both values are plain integers they must not be treated
    // as numbers.
    if (SetOperands()) return Variant(!CFxSetOperations::Same(l, r).AsBoolean());
    if (BothInt(l, r)) return Variant(IntOf(l) != IntOf(r));
    return Variant(VarCompareOp(l, r, opCmpNE));
}
Variant TEqNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    if (SetOperands()) return CFxSetOperations::Same(l, r);
    if (BothInt(l, r)) return Variant(IntOf(l) == IntOf(r));
    return Variant(l == r);
}
Variant TPlusNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    if (SetOperands()) return CFxSetOperations::Union(l, r);
    if (BothInt(l, r)) return IntValue(Int64(IntOf(l)) + IntOf(r));
    return l + r;
}
Variant TStrCatNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    // A string on the left turns the right value into text, so "n=" joined with 5 gives "n=5".
    // Otherwise the Variant addition decides.
    if (fsIsStringVariant(l)) return Variant(l.AsString() + VarToStr(r));
    return l + r;
}
Variant TMinusNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    if (SetOperands()) return CFxSetOperations::Difference(l, r);
    if (BothInt(l, r)) return IntValue(Int64(IntOf(l)) - IntOf(r));
    return l - r;
}
Variant TOrNode::GetValue() {
    const Variant l = LEFT;
    // With two boolean operands a true left side is the answer and the right side does not run, so
    // its calls do not happen. Without the flag both sides run and are combined by the Variant
    // operator.
    if (FOptimizeBool) return l.AsBoolean() ? l : RIGHT;
    return l | RIGHT;
}
Variant TXorNode::GetValue() {
    const Variant l = LEFT;
    return l ^ RIGHT;
}
Variant TMulNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    if (SetOperands()) return CFxSetOperations::Intersection(l, r);
    if (BothInt(l, r)) return IntValue(Int64(IntOf(l)) * IntOf(r));
    return l * r;
}
Variant TDivFloatNode::GetValue() {
    const Variant l = LEFT;
    return l / RIGHT;
}
Variant TDivIntNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    // The 64-bit division keeps -2147483648 DIV -1 from overflowing; it gives 2147483648. The
    // quotient is cut toward zero, so -7 DIV 2 is -3. A zero divisor goes to VarIntDiv.
    if (BothInt(l, r) && IntOf(r) != 0) return IntValue(Int64(IntOf(l)) / IntOf(r));
    return VarIntDiv(l, r);
}
Variant TModNode::GetValue() {
    const Variant l = LEFT;
    const Variant r = RIGHT;
    // The remainder takes the sign of the left operand: -7 MOD 2 is -1.
    if (BothInt(l, r) && IntOf(r) != 0) return IntValue(Int64(IntOf(l)) % IntOf(r));
    return l % r;
}
// The native paths: the same results as GetValue, or false where GetValue would leave 32 bits, divide by
// zero or work on sets (it then gives the result or the error).
namespace {
inline bool FitInt(Int64 V, Integer& AOut) {
    if (V < INT32_MIN || V > INT32_MAX) return false;
    AOut = static_cast<Integer>(V);
    return true;
}
} // namespace

bool TPlusNode::EvalInt(Integer& AOut) {
    Integer l, r;
    // The set test comes first, as in GetValue, or two enum operands could be added as numbers
    // here. AOut is written only once the result is known to fit.
    if (SetOperands() || !FLeft->EvalInt(l) || !FRight->EvalInt(r)) return false;
    return FitInt(Int64(l) + r, AOut);
}
bool TMinusNode::EvalInt(Integer& AOut) {
    Integer l, r;
    if (SetOperands() || !FLeft->EvalInt(l) || !FRight->EvalInt(r)) return false;
    return FitInt(Int64(l) - r, AOut);
}
bool TMulNode::EvalInt(Integer& AOut) {
    Integer l, r;
    if (SetOperands() || !FLeft->EvalInt(l) || !FRight->EvalInt(r)) return false;
    return FitInt(Int64(l) * r, AOut);
}
bool TDivIntNode::EvalInt(Integer& AOut) {
    Integer l, r;
    if (!FLeft->EvalInt(l) || !FRight->EvalInt(r) || r == 0) return false;
    return FitInt(Int64(l) / r, AOut);
}
bool TModNode::EvalInt(Integer& AOut) {
    Integer l, r;
    if (!FLeft->EvalInt(l) || !FRight->EvalInt(r) || r == 0) return false;
    return FitInt(Int64(l) % r, AOut);
}
bool TLeftBracketNode::EvalInt(Integer& AOut) { return FLeft && FLeft->EvalInt(AOut); }
bool TUnMinusNode::EvalInt(Integer& AOut) {
    Integer l;
    if (!FLeft || !FLeft->EvalInt(l)) return false;
    // Negated in 64 bits because -(-2147483648) does not fit in 32; that case returns false and is
    // left to GetValue.
    return FitInt(-Int64(l), AOut);
}

Variant TAndNode::GetValue() {
    const Variant l = LEFT;
    // The mirror of OR: with two boolean operands a false left side is the answer and the right
    // side does not run.
    if (FOptimizeBool) return l.AsBoolean() ? RIGHT : l;
    return l & RIGHT;
}
Variant TShlNode::GetValue() {
    const Variant l = LEFT;
    return l << RIGHT;
}
Variant TShrNode::GetValue() {
    const Variant l = LEFT;
    return l >> RIGHT;
}
Variant TLeftBracketNode::GetValue() { return FLeft ? LEFT : Null(); }
// AddOperator deletes this node instead of placing it in the tree; the class is there for the
// table entry.
Variant TRightBracketNode::GetValue() { return Null(); }
Variant TNotNode::GetValue() { return !LEFT; }
Variant TUnMinusNode::GetValue() { return -LEFT; }

// Tests the left value against a set or an array. A set node does its own check; for an array the
// right side is evaluated before the left, unlike in the other operators.
Variant TInNode::GetValue() {
    if (auto* set = dynamic_cast<TfsSetNode*>(FRight)) return Variant(set->SetExpression()->Check(LEFT));
    const Variant a = RIGHT;
    const Variant l = LEFT;
    if (!VarIsArray(a)) throw EVariantInvalidOpError(u"Invalid variant operation");
    // Indexes are taken to start at 0. An empty array has a high bound of -1, so the loop does not
    // run and the answer is false.
    const Integer h = VarArrayHighBound(a, 1);
    bool result = false;
    for (Integer i = 0; i <= h;) {
        const Variant e = VarArrayGet(a, {i});
        result = l == e;
        // A Null after an element marks a range whose upper end follows it. In [1, Null, 5, 9] the
        // value 3 differs from 1 but lies within 1 to 5, so it is found. The bound h - 1 makes
        // sure that element i + 2 exists.
        if (!result && i < h - 1 && VarIsNull(VarArrayGet(a, {i + 1}))) {
            result = l >= e && l <= VarArrayGet(a, {i + 2});
            // Moves to the upper end; the ++i below then steps past it. In the array above i goes
            // from 0 to 3, where 9 is compared next.
            i += 2;
        }
        if (result) break;
        ++i;
    }
    return Variant(result);
}

// Raises when the left operand is not of a class type, naming the variable where there is one.
// Otherwise the class of the actual object decides, not the declared type: its nearest alias must
// carry the right side's name or descend from it.
Variant TIsNode::GetValue() {
    if (FLeft->Typ() != fvtClass) {
        String name;
        auto* d = dynamic_cast<TfsDesignatorNode*>(FLeft);
        if (d && d->Designator()->Count() > 0 && d->Designator()->GetItem(0)->Ref())
            name = d->Designator()->GetItem(0)->Ref()->Name();
        else
            name = VarToStr(FLeft->GetValue()); // a constant or set: its value names it
        throw Exception(u"Cannot use the \"is\" operator for variable named \"" + name + u"\", which is not a class-type.");
    }
    TObject* object = ObjectOf(LEFT);
    // A right side of variant type matches anything, a missing object included, so this precedes
    // the null test.
    if (FRight->Typ() == fvtVariant) return Variant(true);
    if (FRight->Typ() != fvtClass || !object || !FScript) return Variant(false);
    TfsClassVariable* cls = AliasOf(FScript, object->ClassType());
    return Variant(cls && ClassNamedOrDescends(FScript, cls, FRight->TypeName()));
}

#undef LEFT
#undef RIGHT

// ---- TfsExpression

TfsExpression::TfsExpression(TfsScript* Script)
    : TfsCustomExpression(String(), fvtVariant, String()), FScript(Script) {
    // The placeholder has priority 7, above each operator, so climbs in AddOperator end here and
    // do not run off the top. Its left place holds the real tree until Finalize.
    FNode = new TNoneNode(Op::opNone, Script);
    FCurNode = FNode;
}

TfsExpression::~TfsExpression() { delete FNode; }

// Takes Node over at once: if it cannot be placed it is freed, along with the designator or set it
// owns, and the exception goes on. FCurNode moves only after success.
void TfsExpression::AttachNode(TfsExpressionNode* Node) {
    try {
        FCurNode->AddChild(Node);
    } catch (...) {
        delete Node;
        throw;
    }
    FCurNode = Node;
}

void TfsExpression::AddConst(const Variant& AValue) {
    auto* node = new TfsOperandNode(AValue, FScript);
    node->SetSourcePos(FSourcePos);
    AttachNode(node);
}

void TfsExpression::AddDesignator(TfsDesignator* ADesignator) {
    auto* node = new TfsDesignatorNode(ADesignator, FScript);
    node->SetSourcePos(FSourcePos);
    AttachNode(node);
}

void TfsExpression::AddSet(TfsSetExpression* ASet) {
    auto* node = new TfsSetNode(ASet, FScript);
    node->SetSourcePos(FSourcePos);
    AttachNode(node);
}

// Places a binary operator by climbing from the last node past those that bind as tight or
// tighter, then takes the subtree reached as its left operand. For a + b * c, "*" (2) stops below
// "+" (3) and takes b alone; for a * b + c, "+" passes "*" and takes the whole product.
void TfsExpression::AddOperator(const String& AOp) {
    const String word = AnsiUpperCase(AOp);
    const TOperatorWord* w = nullptr;
    for (const TOperatorWord& candidate : cOperators)
        if (word == candidate.Word && candidate.Type != Op::opNone) {
            w = &candidate;
            break;
        }
    if (!w) throw Exception(u"Unknown operator: " + AOp);
    TfsOperatorNode* node = w->Make(w->Type, FScript);
    node->SetSourcePos(FSourcePos);
    // These come before their operand, so there is nothing to climb over: they go under the
    // current node and wait for it. Later operators with a larger priority number climb past a
    // sign or NOT, so -a * b is (-a) * b.
    if (w->Type == Op::opLeftBracket || w->Type == Op::opUnMinus || w->Type == Op::opNot) {
        AttachNode(node);
        return;
    }
    if (w->Type == Op::opRightBracket) {
        delete node;
        // Climbs over operands and operators (0 to 4) to the nearest open bracket at 6. Reaching
        // the root at 7 instead means that no bracket is open.
        TfsExpressionNode* n = FCurNode;
        while (n->Priority() <= 5) n = n->FParent;
        if (n->Priority() != 6) throw Exception(u"')' without '('");
        TfsExpressionNode* parent = n->FParent;
        TfsExpressionNode* sub = n->FLeft;
        // Unlinked first, or deleting the bracket node would free the subtree that takes its
        // place.
        n->FLeft = nullptr;
        parent->ReplaceChild(n, sub);
        delete n;
        if (!sub) {
            // The bracket node is gone, so FCurNode must leave it before the exception.
            FCurNode = parent;
            throw Exception(u"Empty brackets");
        }
        // The group needs no bracket node any more: the next operator climbs from this node's
        // parent, not from the node itself, so it takes the group whole. In (a + b) * c, "*" takes
        // the entire sum even though "+" binds looser.
        FCurNode = sub;
        return;
    }
    if (FCurNode == FNode) {
        AttachNode(node);
        return;
    }
    TfsExpressionNode* candidate = FCurNode;
    TfsExpressionNode* n = FCurNode->FParent;
    // Straight after "(" there is no left operand to take, and the climb must not start above the
    // bracket.
    if (FCurNode->Priority() == 6) {
        candidate = nullptr;
        n = FCurNode;
    }
    const Integer p = node->Priority();
    // Equal priorities are passed as well, which groups to the left: a - b - c becomes (a - b) -
    // c.
    while (n->Priority() <= p) {
        candidate = n;
        n = n->FParent;
    }
    if (candidate) {
        // The new node must take the place before it adopts candidate: AddChild first would detach
        // candidate, and ReplaceChild would no longer find its place.
        n->ReplaceChild(candidate, node);
        node->AddChild(candidate);
    } else {
        n->AddChild(node);
    }
    FCurNode = node;
}

// Works from the operands up and returns the node's type. AErrorPos keeps the first refusal in
// that order, so an error inside an operand wins over one that it causes further up.
TfsTypeRec TfsExpression::CheckNode(TfsExpressionNode* Node, String& AErrorPos) {
    // A missing operand counts as a variant, which lets prefix operators, whose right place is
    // empty, pass the compatibility test.
    if (!Node) return TfsTypeRec{fvtVariant, String()};
    auto* op = dynamic_cast<TfsOperatorNode*>(Node);
    if (!op) return TfsTypeRec{Node->Typ(), Node->TypeName()};
    const TfsTypeRec l = CheckNode(Node->FLeft, AErrorPos);
    const TfsTypeRec r = CheckNode(Node->FRight, AErrorPos);
    // Requires real booleans on both sides: a variant may hold an integer, for which AND and OR
    // must combine both values.
    if (l.Typ == fvtBool && r.Typ == fvtBool) op->FOptimizeBool = true;
    const Op o = op->FOp;
    bool accepted;
    // Two classes may meet here in either direction. fsTypesCompatible would refuse a value
    // declared as a descendant when tested against its ancestor.
    if (o == Op::opIs && l.Typ == fvtClass && r.Typ == fvtClass) {
        accepted = true;
    } else if (!fsTypesCompatible(FScript, l, r, o == Op::opIn)) {
        accepted = false;
    } else {
        switch (l.Typ) {
        case fvtBool:
            accepted = o == Op::opNonEq || o == Op::opEq || o == Op::opOr || o == Op::opXor || o == Op::opAnd ||
                       o == Op::opNot;
            break;
        case fvtChar:
        case fvtString:
            accepted = o == Op::opGreat || o == Op::opLess || o == Op::opLessEq || o == Op::opGreatEq ||
                       o == Op::opNonEq || o == Op::opEq || o == Op::opPlus || o == Op::opIn;
            break;
        case fvtClass:
        case fvtArray: accepted = o == Op::opNonEq || o == Op::opEq; break;
        default: accepted = true; break;
        }
    }
    TfsTypeRec result = l;
    if (!accepted) {
        if (AErrorPos.empty()) AErrorPos = Node->SourcePos();
        return result;
    }
    const auto intLike = [](TfsVarType t) { return t == fvtInt || t == fvtInt64; };
    // Mixing an integer with a float gives a float, and "/" gives one even for two integers: 7 / 2
    // is typed float, while 7 DIV 2 keeps the integer type.
    if ((l.Typ == fvtInt && r.Typ == fvtFloat) || (l.Typ == fvtFloat && r.Typ == fvtInt) ||
        (l.Typ == fvtFloat && r.Typ == fvtInt64) || (l.Typ == fvtInt64 && r.Typ == fvtFloat) ||
        (o == Op::opDivFloat && intLike(l.Typ) && intLike(r.Typ)))
        result.Typ = fvtFloat;
    if (IsComparison(o) || o == Op::opIn || o == Op::opIs) result.Typ = fvtBool;
    Node->SetTyp(result.Typ);
    return result;
}

String TfsExpression::Finalize() {
    // the placeholder root goes
    if (!FNode->Is<TNoneNode>() || !FNode->FLeft) return String(); // finalized already, or empty (reads Null)
    TfsExpressionNode* root = FNode->FLeft;
    // Cut loose first, since deleting the placeholder would otherwise free the whole tree.
    FNode->FLeft = nullptr;
    delete FNode;
    FNode = root;
    FCurNode = root;
    FNode->FParent = nullptr;
    // typing and evaluation recurse over the tree: refuse one deeper than they can safely go
    std::vector<std::pair<TfsExpressionNode*, Integer>> pending{{FNode, 1}};
    // Walks with its own list, so that measuring the depth cannot itself overflow the stack. The
    // root counts as depth 1: a tree of depth 2000 passes, 2001 raises.
    while (!pending.empty()) {
        auto [n, depth] = pending.back();
        pending.pop_back();
        if (depth > cFsMaxExpressionDepth) throw Exception(u"Expression too complex");
        for (TfsExpressionNode* c : {n->FLeft, n->FRight})
            if (c) pending.emplace_back(c, depth + 1);
    }
    String errorPos;
    const TfsTypeRec t = CheckNode(FNode, errorPos);
    FTyp = t.Typ;
    FTypeName = t.TypeName;
    auto* d = dynamic_cast<TfsDesignatorNode*>(FNode);
    // Writable only when the whole expression is a single designator that is itself writable; a
    // constant, set or operator result has nowhere to store a value.
    FIsReadOnly = !(d && !d->Designator()->IsReadOnly());
    return errorPos;
}

// Reduces x := x + e to the operator "+" and the tree e, for the caller to apply to x. Just the
// top operator is looked at: x + a * b reduces, while x + a + b does not, because its left operand
// is x + a. A result of " " leaves the tree as it was.
String TfsExpression::Optimize(TfsDesignator* Designator) {
    auto* op = dynamic_cast<TfsOperatorNode*>(FNode);
    if (!Designator || !Designator->Is<TfsVariableDesignator>() || !op) return u" ";
    String result;
    switch (op->FOp) {
    case Op::opPlus: result = u"+"; break;
    case Op::opMinus: result = u"-"; break;
    case Op::opMul: result = u"*"; break;
    case Op::opDivFloat: result = u"/"; break;
    default: return u" ";
    }
    // a set's union, difference or intersection is no Variant arithmetic: the full expression keeps its meaning
    if (CFxSetOperations::CanProcess(op->FLeft, op->FRight)) return u" ";
    const auto sameVariable = [Designator](TfsExpressionNode* ANode) {
        auto* d = dynamic_cast<TfsDesignatorNode*>(ANode);
        return d && d->Designator()->Is<TfsVariableDesignator>() &&
               d->Designator()->RefItem() == Designator->RefItem();
    };
    TfsExpressionNode* keep = nullptr;
    // With the variable on the left any of the four operators may be reduced. On the right the
    // operands would swap sides, so that is limited to plus and times, and excludes strings and
    // variants, where "a" + s differs from s + "a".
    if (sameVariable(op->FLeft)) {
        keep = op->FRight;
        op->FRight = nullptr;
    } else if (sameVariable(op->FRight) && (op->FOp == Op::opPlus || op->FOp == Op::opMul) &&
               Designator->RefItem()->Typ() != fvtString && Designator->RefItem()->Typ() != fvtVariant) {
        keep = op->FLeft;
        op->FLeft = nullptr;
    } else {
        return u" ";
    }
    if (!keep) return u" ";
    // The kept operand was unlinked above, so this frees the operator and the read of the variable
    // but not the operand.
    delete FNode;
    FNode = keep;
    FNode->FParent = nullptr;
    FCurNode = FNode;
    return result;
}

// Follows the left operands down from the top operator. The parts point into this tree and stay
// owned by it, so they must not outlive the expression. On false AParts is empty.
bool TfsExpression::AppendParts(TfsCustomVariable* ATarget, std::vector<TfsAppendPart>& AParts) const {
    AParts.clear();
    TfsExpressionNode* node = FNode;
    while (auto* op = dynamic_cast<TfsOperatorNode*>(node)) {
        const bool strCat = op->Is<TStrCatNode>();
        if ((!strCat && !op->Is<TPlusNode>()) || !op->Left() || !op->Right() ||
            CFxSetOperations::CanProcess(op->Left(), op->Right())) {
            AParts.clear();
            return false;
        }
        // Each right operand is one part whatever it contains: s + (a + b) yields the single part
        // a + b.
        AParts.push_back({op->Right(), strCat});
        node = op->Left();
    }
    auto* d = dynamic_cast<TfsDesignatorNode*>(node);
    if (AParts.empty() || !d || !d->Designator()->Is<TfsVariableDesignator>() ||
        d->Designator()->RefItem() != ATarget) {
        AParts.clear();
        return false;
    }
    // The walk meets the last piece first: for s + a + b it collects b, then a.
    std::reverse(AParts.begin(), AParts.end());
    return true;
}

// Returns the variable or designator behind a single read, or the node itself for a constant or
// set; an operator gives nullptr. Designator nodes are also operand nodes, so they must be tested
// first. The result is not handed over to the caller.
TfsCustomVariable* TfsExpression::SingleItem() {
    if (auto* d = dynamic_cast<TfsDesignatorNode*>(FNode))
        return d->Designator()->Is<TfsVariableDesignator>() ? d->Designator()->RefItem() : d->Designator();
    if (dynamic_cast<TfsOperandNode*>(FNode)) return FNode;
    return nullptr;
}

Variant TfsExpression::GetValue() {
    Integer v;
    // The integer path is tried once, from the root. If it gives up, GetValue evaluates the whole
    // tree again through Variants, which is why EvalInt must not run anything with an effect.
    if (FNode->EvalInt(v)) return Variant(v);
    return FNode->GetValue();
}

void TfsExpression::SetValue(const Variant& Value) {
    // Assigning to a read-only expression does nothing and raises nothing.
    if (FIsReadOnly) return;
    if (auto* d = dynamic_cast<TfsDesignatorNode*>(FNode)) d->Designator()->SetValue(Value);
}

// ---- CFxSetOperations

bool CFxSetOperations::CanProcess(TfsExpressionNode* ALeft, TfsExpressionNode* ARight) {
    // Relies on the types that CheckNode has set on operator nodes, so an answer taken before
    // Finalize may differ.
    if (!ALeft || !ARight) return false;
    const bool ls = ALeft->Is<TfsSetNode>(), rs = ARight->Is<TfsSetNode>();
    if (ls && rs) return true;
    if ((ls && ARight->Typ() == fvtEnum) || (rs && ALeft->Typ() == fvtEnum)) return true;
    // Two enum operands count as sets when their type names are equal, letter case included.
    return ALeft->Typ() == fvtEnum && ARight->Typ() == fvtEnum && ALeft->TypeName() == ARight->TypeName();
}

// The set operations are bit operations on masks: for masks 5 and 3 the union is 7, the
// intersection 1 and the difference 4.
Variant CFxSetOperations::Union(const Variant& ALeft, const Variant& ARight) {
    return MaskToSetVariant(SetVariantToMask(ALeft) | SetVariantToMask(ARight));
}

Variant CFxSetOperations::Intersection(const Variant& ALeft, const Variant& ARight) {
    return MaskToSetVariant(SetVariantToMask(ALeft) & SetVariantToMask(ARight));
}

Variant CFxSetOperations::Difference(const Variant& ALeft, const Variant& ARight) {
    return MaskToSetVariant(SetVariantToMask(ALeft) & ~SetVariantToMask(ARight));
}

// Compares the masks rather than the Variants, so the form in which each side holds its elements
// does not decide the answer.
Variant CFxSetOperations::Same(const Variant& ALeft, const Variant& ARight) {
    return Variant(SetVariantToMask(ALeft) == SetVariantToMask(ARight));
}
