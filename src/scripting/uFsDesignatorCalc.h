// The steps of one node of a designator (an object followed by members, indices and calls): computing the
// node's arguments into its parameters, handing the previous node's value to a member, calling or writing
// the node, copying var parameters back and cleaning the values afterwards. The walk over the nodes, the
// call-stack entries and the error text are the designator's; it offers its nodes through
// TfsDesignatorNodes. Besides: the pointer variable and the conversions between set values and masks.
#pragma once

#include "platform/rtl/Variants.h"
#include "scripting/uFsVariables.h"

class TfsClassVariable;
class TfsCustomHelper;
class TfsProcVariable;
class TQxTempVariables;

// The values of a node's arguments or indices while they are computed: a few in place, so that a call
// makes no heap allocation for them, more on the heap.
class TfsValueBuffer {
public:
    // inlined: every call with arguments makes one
    [[gnu::always_inline]] explicit TfsValueBuffer(Integer ACount) : fMore(ACount > cInPlace ? static_cast<size_t>(ACount) : 0) {}
    Variant& operator[](Integer AIndex) { return fMore.empty() ? fInPlace[AIndex] : fMore[static_cast<size_t>(AIndex)]; }
    const Variant& operator[](Integer AIndex) const {
        return fMore.empty() ? fInPlace[AIndex] : fMore[static_cast<size_t>(AIndex)];
    }

private:
    static constexpr Integer cInPlace = 4;
    Variant fInPlace[cInPlace];
    std::vector<Variant> fMore;
};

// What the node steps need of a designator.
class TfsDesignatorNodes {
public:
    virtual ~TfsDesignatorNodes() = default;
    virtual Integer NodeCount() const = 0;
    // The symbol that node ANode calls or reads.
    virtual TfsCustomVariable* NodeRef(Integer ANode) const = 0;
    // The AArg-th argument expression of node ANode and its source text.
    virtual TfsCustomVariable* NodeArgument(Integer ANode, Integer AArg) const = 0;
    virtual String NodeArgumentSource(Integer ANode, Integer AArg) const = 0;
    // A constructor follows AItem: its instance is to be made before the constructor runs, when the class
    // wants that.
    virtual void SetDoNewInstance(TfsClassVariable* AItem);
};

class TfsDesignatorCalc {
public:
    TfsDesignatorCalc() = delete;
    // All arguments of node i are computed before any parameter of Item is written.
    static void CalculateItemParams(TfsCustomVariable* Item, TfsDesignatorNodes* ADesignator, Integer i,
                                    TfsScript* FProgram);
    // Slot k: the value of the k-th argument, or its source text for a macro.
    static void CalculateParams(TfsCustomVariable* Item, TfsValueBuffer& Temp1, TfsDesignatorNodes* ADesignator,
                                Integer Index);
    // Writes the slots into Item's parameters; an object that does not fit a class item's type cast raises
    // "Invalid scripting classes type cast %s to %s.".
    static void CopyCalculated(TfsCustomVariable* Item, TfsDesignatorNodes* ADesignator, Integer i,
                               const TfsValueBuffer& Temp1, TfsScript* FProgram);
    static void CopyValueAndVarRefence(TfsCustomVariable* Item, const Variant& Val, TfsCustomVariable* Ref,
                                       TfsScript* FProgram);
    static void AssignValueToLastDesignatorNode(bool Flag, Integer i, Integer Count, TfsCustomVariable* Item,
                                                const Variant& AValue, bool NeedResult,
                                                TfsDesignatorNodes* ADesignator, Variant& Val);
    static void CopyBackVarParams(TfsCustomVariable* Item, TfsDesignatorNodes* ADesignator, Integer i);
    // Clean-ups after a call: dispatch interfaces become Null, object variants Unassigned; what releasing
    // raises is swallowed.
    static void CleanDispatchParams(TfsCustomVariable* Item);
    static void CleanDispatchVariables(TfsCustomVariable* Item);
    // The same steps for a symbol whose class is known.
    static void CleanProcValues(TfsProcVariable* AProc);
    static void CleanHelperParent(TfsCustomHelper* AHelper);
    static void HandParent(TfsCustomHelper* AHelper, const Variant& Val, TfsCustomVariable* Ref, TfsScript* FProgram);
    // The same with the value taken over (Val is empty afterwards unless the member is an array element).
    static void HandParent(TfsCustomHelper* AHelper, Variant&& Val, TfsCustomVariable* Ref, TfsScript* FProgram);
    static void SaveLocalVariables(TfsCustomVariable* Item, TfsScript* FProgram, TQxTempVariables* mTempVars);
};

// Its stored value names an item of its script; reading answers that item's value pointer (Null when the
// name is unknown or no script is set).
class TfsPointerVariable : public TfsCustomVariable {
    QX_CLASS(TfsPointerVariable, TfsCustomVariable)
public:
    TfsPointerVariable(const String& AName, TfsVarType ATyp, const String& ATypeName, TfsScript* AProg = nullptr)
        : TfsCustomVariable(AName, ATyp, ATypeName), fProg(AProg) {}
    Variant GetValue() override;
    TfsScript* Prog() const { return fProg; }
    void SetProg(TfsScript* Value) { fProg = Value; }

private:
    TfsScript* fProg;
};

// A set value (an array of element numbers) as a mask whose bit n stands for element n; elements outside
// 0..31 have no bit. A number is taken as a mask already (its low 32 bits); anything else is 0.
Integer SetVariantToMask(const Variant& V);
// The element numbers of the bits set in Mask, ascending, as an array from 0.
Variant MaskToSetVariant(Integer Mask);
