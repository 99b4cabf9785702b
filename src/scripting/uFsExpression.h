// Script expressions: a tree of operand and operator nodes that the compiler feeds operands and operator
// words in source order; Finalize types the tree and finds the first operator its operands do not allow.
// Values are Variants and the operations those of Variant. Also the set operations and the "is" test.
#pragma once

#include "scripting/uFsDesignator.h"

// Scoped: the Variant operations own the plain names opAnd, opOr, opXor and opNot.
enum class TfsOperatorType : uint8_t {
    opNone, opGreat, opLess, opLessEq, opGreatEq, opNonEq, opEq, opPlus, opMinus, opOr, opXor, opMul,
    opDivFloat, opDivInt, opMod, opAnd, opShl, opShr, opLeftBracket, opRightBracket, opNot, opUnMinus, opIn, opIs
};

class TfsExpressionNode : public TfsCustomVariable {
    QX_CLASS(TfsExpressionNode, TfsCustomVariable)
public:
    TfsExpressionNode(TfsVarType ATyp, TfsScript* AScript)
        : TfsCustomVariable(String(), ATyp, String()), FScript(AScript) {}
    ~TfsExpressionNode() override;
    virtual Integer Priority() = 0;
    // The node's value as a 32-bit integer without a Variant: true with AOut when the whole subtree is
    // integer reads and integer arithmetic, false otherwise. A false answer has run nothing that could be
    // seen (no call, no read hook, no error), so the caller then asks GetValue as usual.
    virtual bool EvalInt(Integer& AOut) {
        (void)AOut;
        return false;
    }
    // The left place when it is empty, else the right one.
    void AddChild(TfsExpressionNode* Node);
    // Empties the place that holds Node (Node is not freed).
    void RemoveChild(TfsExpressionNode* Node);
    // Puts ANew into the place of AOld (AOld is not freed).
    void ReplaceChild(TfsExpressionNode* AOld, TfsExpressionNode* ANew);

    TfsExpressionNode* Left() const { return FLeft; }
    TfsExpressionNode* Right() const { return FRight; }
    TfsExpressionNode* Parent() const { return FParent; }

protected:
    friend class TfsExpression;
    TfsExpressionNode* FLeft = nullptr;
    TfsExpressionNode* FRight = nullptr;
    TfsExpressionNode* FParent = nullptr;
    TfsScript* FScript;
};

// A constant; its kind follows the value's type.
class TfsOperandNode : public TfsExpressionNode {
    QX_CLASS(TfsOperandNode, TfsExpressionNode)
public:
    TfsOperandNode(const Variant& AValue, TfsScript* AScript = nullptr);
    Integer Priority() override { return 0; }
    bool EvalInt(Integer& AOut) override {
        if (FValue.VType() != varInteger) return false;
        AOut = FValue.Data().VInteger;
        return true;
    }
};

class TfsDesignatorNode : public TfsOperandNode {
    QX_CLASS(TfsDesignatorNode, TfsOperandNode)
public:
    // Takes ADesignator over.
    TfsDesignatorNode(TfsDesignator* ADesignator, TfsScript* AScript = nullptr);
    ~TfsDesignatorNode() override;
    Variant GetValue() override;
    bool EvalInt(Integer& AOut) override;
    TfsDesignator* Designator() const { return FDesignator; }

private:
    TfsDesignator* FDesignator;
    TfsCustomVariable* FVar;
    // FVar is a plain slot whose value may be read directly: 1 a variable (unless a read hook is set),
    // 2 a parameter, 0 anything else.
    uint8_t FSlot = 0;
};

class TfsSetNode : public TfsOperandNode {
    QX_CLASS(TfsSetNode, TfsOperandNode)
public:
    // Takes ASet over.
    TfsSetNode(TfsSetExpression* ASet, TfsScript* AScript = nullptr);
    ~TfsSetNode() override;
    Variant GetValue() override;
    bool EvalInt(Integer&) override { return false; }
    TfsSetExpression* SetExpression() const { return FSetExpression; }

private:
    TfsSetExpression* FSetExpression;
};

class TfsOperatorNode : public TfsExpressionNode {
    QX_CLASS(TfsOperatorNode, TfsExpressionNode)
public:
    TfsOperatorNode(TfsOperatorType AOp, TfsScript* AScript) : TfsExpressionNode(fvtInt64, AScript), FOp(AOp) {}
    Integer Priority() override;
    TfsOperatorType Op() const { return FOp; }
    bool OptimizeBool() const { return FOptimizeBool; }

protected:
    friend class TfsExpression;
    // Whether the operands are sets (the set operations apply); decided at the first evaluation, when the
    // tree is typed, and kept.
    bool SetOperands() {
        if (FSetOperands < 0) FSetOperands = CanProcessSets() ? 1 : 0;
        return FSetOperands != 0;
    }
    bool CanProcessSets();

    TfsOperatorType FOp;
    bool FOptimizeBool = false;
    int8_t FSetOperands = -1;
};

#define QX_FS_OPERATOR_NODE(Name)                                                                             \
    class Name : public TfsOperatorNode {                                                                     \
        QX_CLASS(Name, TfsOperatorNode)                                                                        \
    public:                                                                                                   \
        using TfsOperatorNode::TfsOperatorNode;                                                               \
        Variant GetValue() override;                                                                          \
    };
QX_FS_OPERATOR_NODE(TNoneNode)
QX_FS_OPERATOR_NODE(TGreatNode)
QX_FS_OPERATOR_NODE(TLessNode)
QX_FS_OPERATOR_NODE(TLessEqNode)
QX_FS_OPERATOR_NODE(TGreatEqNode)
QX_FS_OPERATOR_NODE(TNonEqNode)
QX_FS_OPERATOR_NODE(TEqNode)
QX_FS_OPERATOR_NODE(TStrCatNode)
QX_FS_OPERATOR_NODE(TOrNode)
QX_FS_OPERATOR_NODE(TXorNode)
QX_FS_OPERATOR_NODE(TDivFloatNode)
QX_FS_OPERATOR_NODE(TAndNode)
QX_FS_OPERATOR_NODE(TShlNode)
QX_FS_OPERATOR_NODE(TShrNode)
QX_FS_OPERATOR_NODE(TRightBracketNode)
QX_FS_OPERATOR_NODE(TNotNode)
QX_FS_OPERATOR_NODE(TInNode)
QX_FS_OPERATOR_NODE(TIsNode)
#undef QX_FS_OPERATOR_NODE
// Operators with an integer result, which have the native path too.
#define QX_FS_INT_OPERATOR_NODE(Name)                                                                         \
    class Name : public TfsOperatorNode {                                                                     \
        QX_CLASS(Name, TfsOperatorNode)                                                                        \
    public:                                                                                                   \
        using TfsOperatorNode::TfsOperatorNode;                                                               \
        Variant GetValue() override;                                                                          \
        bool EvalInt(Integer& AOut) override;                                                                 \
    };
QX_FS_INT_OPERATOR_NODE(TPlusNode)
QX_FS_INT_OPERATOR_NODE(TMinusNode)
QX_FS_INT_OPERATOR_NODE(TMulNode)
QX_FS_INT_OPERATOR_NODE(TDivIntNode)
QX_FS_INT_OPERATOR_NODE(TModNode)
QX_FS_INT_OPERATOR_NODE(TLeftBracketNode)
QX_FS_INT_OPERATOR_NODE(TUnMinusNode)
#undef QX_FS_INT_OPERATOR_NODE

// The deepest operator tree that Finalize accepts (typing and evaluation recurse over it).
constexpr Integer cFsMaxExpressionDepth = 2000;

class TfsExpression : public TfsCustomExpression {
    QX_CLASS(TfsExpression, TfsCustomExpression)
public:
    explicit TfsExpression(TfsScript* Script);
    ~TfsExpression() override;

    void AddConst(const Variant& AValue);
    // Takes the designator or set over.
    void AddDesignator(TfsDesignator* ADesignator);
    void AddSet(TfsSetExpression* ASet);
    // An operator word of the table (letter case ignored); any other word raises.
    void AddOperator(const String& Op);
    // Types the tree; the source position of the first operator its operands do not allow, empty when none.
    // A tree deeper than cFsMaxExpressionDepth raises "Expression too complex".
    String Finalize();
    // " " or the compound operator ("+", "-", "*", "/") when the tree could be reduced for Designator.
    String Optimize(TfsDesignator* Designator);
    TfsCustomVariable* SingleItem();
    // "s := s + a + b": the pieces after ATarget, in order, when the tree is a chain of plus or string
    // concatenation operators that starts with a read of the variable ATarget; false otherwise.
    bool AppendParts(TfsCustomVariable* ATarget, std::vector<TfsAppendPart>& AParts) const;
    Variant GetValue() override;
    void SetValue(const Variant& Value) override;

    String GetSource() const override { return FSource; }
    const String& Source() const { return FSource; }
    void SetSource(const String& Value) { FSource = Value; }
    TfsExpressionNode* Root() const { return FNode; }

private:
    void AttachNode(TfsExpressionNode* Node);
    TfsTypeRec CheckNode(TfsExpressionNode* Node, String& AErrorPos);

    TfsExpressionNode* FCurNode;
    TfsExpressionNode* FNode;
    TfsScript* FScript;
    String FSource;
};

// Whether a value of type R may meet one of type L (assignments, arguments and operators); AIn for the
// right side of IN.
bool fsTypesCompatible(TfsScript* AScript, const TfsTypeRec& L, const TfsTypeRec& R, bool AIn = false);

class CFxSetOperations {
public:
    CFxSetOperations() = delete;
    static bool CanProcess(TfsExpressionNode* ALeft, TfsExpressionNode* ARight);
    static Variant Union(const Variant& ALeft, const Variant& ARight);
    static Variant Intersection(const Variant& ALeft, const Variant& ARight);
    static Variant Difference(const Variant& ALeft, const Variant& ARight);
    static Variant Same(const Variant& ALeft, const Variant& ARight);
};
