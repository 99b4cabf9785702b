// Designators (a chain of names with arguments and indices: a variable, an object's property, a method call,
// an indexed property, a string character, an array element) and set constructors. A designator is the one
// place where the interpreter calls symbols; it also keeps the scripting call stack that error messages show.
#pragma once

class TfsLentParent;

#include <vector>

#include "scripting/uFsDesignatorCalc.h"
#include "scripting/uScriptingContext.h"

class TfsClassVariable;

// The base under which statements, designators and parameters hold expressions.
class TfsCustomExpression : public TfsCustomVariable {
    QX_CLASS(TfsCustomExpression, TfsCustomVariable)
public:
    using TfsCustomVariable::TfsCustomVariable;
    // The expression's source text (a macro receives its arguments as text).
    virtual String GetSource() const { return String(); }
};

enum TfsDesignatorKind : uint8_t { dkOther, dkVariable, dkStringArray, dkArray };

// What the symbol of a designator node is, decided once: the walk then needs no class tests per call.
enum class TfsNodeKind : uint8_t { Unknown, Designator, Proc, Helper, Class, Other };
// Of those, the symbols of "v.Member(...)" that the walk serves on a shorter way: a declared variable, a
// registered host method or property (each of exactly that class).
enum class TfsHostKind : uint8_t { None, Variable, Method, Property };

// One name of a designator; its items are its argument or index expressions in source order (owned).
class TfsDesignatorItem : public TfsItemList {
    QX_CLASS(TfsDesignatorItem, TfsItemList)
public:
    TfsCustomExpression* GetItem(Integer Index) const { return static_cast<TfsCustomExpression*>(RawItem(Index)); }
    bool Flag() const { return FFlag; }
    void SetFlag(bool Value) { FFlag = Value; }
    TfsCustomVariable* Ref() const { return FRef; }
    void SetRef(TfsCustomVariable* Value) {
        FRef = Value;
        FNodeKind = TfsNodeKind::Unknown;
        FVarArgs = -1;
    }
    TfsNodeKind NodeKind() {
        if (FNodeKind == TfsNodeKind::Unknown) Classify();
        return FNodeKind;
    }
    TfsHostKind HostKind() {
        if (FNodeKind == TfsNodeKind::Unknown) Classify();
        return FHostKind;
    }
    // The argument expression AIndex; one that is missing raises the list's index error.
    TfsCustomExpression* Arg(Integer AIndex) const {
        return static_cast<size_t>(AIndex) < FItems.size() ? static_cast<TfsCustomExpression*>(FItems[static_cast<size_t>(AIndex)])
                                                           : GetItem(AIndex);
    }
    const String& SourcePos() const { return FSourcePos; }
    void SetSourcePos(const String& Value) { FSourcePos = Value; }
    // Whether a parameter of the symbol is a var parameter: asked once, not on every call.
    bool VarArgs() {
        if (FVarArgs < 0) FVarArgs = AnyVarParam() ? 1 : 0;
        return FVarArgs != 0;
    }

private:
    static TfsNodeKind KindOf(TfsCustomVariable* ARef);
    void Classify();
    bool AnyVarParam() const;
    bool FFlag = false;
    int8_t FVarArgs = -1;
    TfsNodeKind FNodeKind = TfsNodeKind::Unknown;
    TfsHostKind FHostKind = TfsHostKind::None;
    TfsCustomVariable* FRef = nullptr;
    String FSourcePos;
};

class TfsDesignator;

// The arguments of a var argument's last node: kept as they were read (Out), or handed in again for the
// write-back (In).
struct TfsNodeArgs {
    std::vector<Variant>* Out = nullptr;
    const std::vector<Variant>* In = nullptr;
};

// Where the designator of a var argument pointed when the call read the argument: the value before its last
// node and that node's arguments (a short designator: its indices). The write-back after the call goes to the
// same place: nothing of the designator is evaluated a second time.
struct TfsVarTarget {
    TfsDesignator* Designator = nullptr; // nil: nothing to remember (a plain variable)
    Variant Parent;
    TfsCustomVariable* Prev = nullptr;
    std::vector<Variant> Args;
};

class TfsDesignator : public TfsCustomVariable, public TfsDesignatorNodes, public IScriptingCallstackSource {
    QX_CLASS(TfsDesignator, TfsCustomVariable)
public:
    explicit TfsDesignator(TfsScript* AProgram);
    ~TfsDesignator() override;

    // Decides type, read-only flag and kind once every item is added.
    void Finalize();
    // Takes ADesignator's items (ADesignator gets ours) and what Finalize decided for it.
    void Borrow(TfsDesignator* ADesignator);
    TfsDesignatorItem* GetItem(Integer Index) const { return static_cast<TfsDesignatorItem*>(RawItem(Index)); }
    void SetDoNewInstance(TfsClassVariable* Item) override;
    Variant GetValue() override;
    void SetValue(const Variant& Value) override;
    // The walk over the items; AFlag true writes AValue into the last item. ABinding: reads, and remembers in
    // ABind where; an instance of its own, so that its checks stay out of every other evaluation.
    template <bool ABinding>
    Variant DoCalcOf(const Variant& AValue, bool AFlag, TfsVarTarget* ABind);
    // The value, read as a var argument: ATarget remembers where, for WriteVarTarget.
    virtual Variant ReadVarTarget(TfsVarTarget& ATarget);
    virtual void WriteVarTarget(const TfsVarTarget& ATarget, const Variant& Value);
    // The call-stack text of node AIndex, its object named by the node before it.
    String CallstackEntryText(Integer AIndex) override;
    // Compiles the kept intermediate source at the first use (once; the source is dropped even on an error).
    void ResolveLateBinding() {
        if (!FLateBindingXmlSource.empty()) CompileLateBinding();
    }

    TfsDesignatorKind Kind() const { return FKind; }
    // The designator's source in the compiler's intermediate form, compiled at its first use; empty: none.
    const String& LateBindingXmlSource() const { return FLateBindingXmlSource; }
    void SetLateBindingXmlSource(const String& Value) { FLateBindingXmlSource = Value; }
    TfsScript* Program() const { return FProgram; }
    TfsScript* MainProg() const { return FMainProg; }

    // TfsDesignatorNodes
    Integer NodeCount() const override { return Count(); }
    TfsCustomVariable* NodeRef(Integer ANode) const override { return GetItem(ANode)->Ref(); }
    TfsCustomVariable* NodeArgument(Integer ANode, Integer AArg) const override {
        return GetItem(ANode)->GetItem(AArg);
    }
    String NodeArgumentSource(Integer ANode, Integer AArg) const override {
        return GetItem(ANode)->GetItem(AArg)->GetSource();
    }

protected:
    void CompileLateBinding();
    // AArgsOut set: the node's argument values are kept in it; AArgsIn set: they are taken from it, not
    // computed.
    void CalcNode(TScriptingContext* ACtx, Integer i, Integer n, TfsDesignatorItem* di, TfsNodeKind kind,
                  const Variant& AValue, bool AFlag, Variant& val, TfsCustomVariable*& prev,
                  TfsLentParent* ALent = nullptr, const TfsNodeArgs* AArgs = nullptr);
    // CalcNode's steps for a registered host method or property (AMethod) on an object lent from a variable.
    void CallHostMember(TScriptingContext* ACtx, Integer i, Integer n, TfsDesignatorItem* di, TfsCustomHelper* helper,
                        bool AMethod, Variant& val, TfsCustomVariable*& prev, TfsLentParent& ALent);

    TfsDesignatorKind FKind = dkOther;
    TfsScript* FMainProg;
    TfsScript* FProgram;
    TfsCustomVariable* FRef1 = nullptr;
    TfsDesignatorItem* FRef2 = nullptr;
    String FLateBindingXmlSource;
};

// One variable: reads and writes go straight to it.
class TfsVariableDesignator : public TfsDesignator {
    QX_CLASS(TfsVariableDesignator, TfsDesignator)
public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override;
    void SetValue(const Variant& Value) override;
    Variant ReadVarTarget(TfsVarTarget&) override { return GetValue(); }
    void WriteVarTarget(const TfsVarTarget&, const Variant& Value) override { SetValue(Value); }
};

// One character of a string variable (the first is 1); an index outside the string raises ERangeError.
class TfsStringDesignator : public TfsDesignator {
    QX_CLASS(TfsStringDesignator, TfsDesignator)
public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override;
    void SetValue(const Variant& Value) override;
    Variant ReadVarTarget(TfsVarTarget& ATarget) override;
    void WriteVarTarget(const TfsVarTarget& ATarget, const Variant& Value) override;

private:
    // AIndex (the index's value) checked against AStr.
    static Integer Index(const Variant& AIndex, const String& AStr);
    void Write(const Variant& AIndex, const Variant& Value);
};

// An element of an array variable through its element helper; an index outside the array raises
// EVariantRangeCheckError.
class TfsArrayDesignator : public TfsDesignator {
    QX_CLASS(TfsArrayDesignator, TfsDesignator)
public:
    using TfsDesignator::TfsDesignator;
    Variant GetValue() override;
    void SetValue(const Variant& Value) override;
    Variant ReadVarTarget(TfsVarTarget& ATarget) override;
    void WriteVarTarget(const TfsVarTarget& ATarget, const Variant& Value) override;

private:
    // AIndices set: the indices' values, else they are computed (and kept in AKeep when that is set).
    void PrepareHelper(const std::vector<Variant>* AIndices = nullptr, std::vector<Variant>* AKeep = nullptr);
};

// The short form of a finalized designator: a new designator of its kind's subclass that takes the items over
// with Borrow (ADesignator is freed), or ADesignator itself when its kind has no short form.
TfsDesignator* fsShortDesignator(TfsDesignator* ADesignator);

// A set constructor: its items are the element expressions; a range a..b is a, a nil item, b.
class TfsSetExpression : public TfsCustomVariable {
    QX_CLASS(TfsSetExpression, TfsCustomVariable)
public:
    TfsSetExpression() : TfsCustomVariable(String(), fvtVariant, String()) {}
    // Whether Value is one of the elements or inside one of the ranges.
    bool Check(const Variant& Value);
    Variant GetValue() override;
    // Nil for a range separator.
    TfsCustomExpression* GetItem(Integer Index) const { return static_cast<TfsCustomExpression*>(RawItem(Index)); }
};
