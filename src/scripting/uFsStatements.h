// The statement kinds of a compiled program. Each knows its script, unit and source position, tells the host
// before it runs, honours termination and the break, continue and exit flags of the script, and reports an
// exception that passes through it once per thread.
#pragma once

#include "scripting/uFsDesignator.h"
#include "scripting/uFsScript.h"

// Target := value; Optimize picks the items actually read and written.
class TfsAssignmentStmt : public TfsStatement {
    QX_CLASS(TfsAssignmentStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    ~TfsAssignmentStmt() override;
    void Execute() override;
    void Optimize();
    TfsDesignator* Designator() const { return FDesignator; }
    void SetDesignator(TfsDesignator* Value) { FDesignator = Value; }
    TfsCustomExpression* Expression() const { return FExpression; }
    void SetExpression(TfsCustomExpression* Value) { FExpression = Value; }

protected:
    // The value the statement writes.
    virtual Variant Combine(const Variant& AExpr) { return AExpr; }

    TfsDesignator* FDesignator = nullptr;       // owned
    TfsCustomExpression* FExpression = nullptr; // owned
    TfsCustomVariable* FVar = nullptr;
    TfsCustomVariable* FExpr = nullptr;
    // "s := s + a + b" and "s := s + x" on a string variable: appended in place
    TfsStringVariable* FAppendTo = nullptr;
    std::vector<TfsAppendPart> FAppendParts;
    bool FAppendReadAfter = false;
    bool FPlain = false; // the plain assignment: the value is written as it is
};

// Target += value and the other compound assignments.
#define QX_ASSIGN_STMT(Name)                                                                                \
    class Name : public TfsAssignmentStmt {                                                                 \
        QX_CLASS(Name, TfsAssignmentStmt)                                                                   \
    public:                                                                                                 \
        using TfsAssignmentStmt::TfsAssignmentStmt;                                                         \
                                                                                                            \
    protected:                                                                                              \
        Variant Combine(const Variant& AExpr) override;                                                     \
    };
QX_ASSIGN_STMT(TfsAssignPlusStmt)
QX_ASSIGN_STMT(TfsAssignMinusStmt)
QX_ASSIGN_STMT(TfsAssignMulStmt)
QX_ASSIGN_STMT(TfsAssignDivStmt)
#undef QX_ASSIGN_STMT

// A call (the value is dropped), or an increment ("+") or decrement ("-").
class TfsCallStmt : public TfsStatement {
    QX_CLASS(TfsCallStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    ~TfsCallStmt() override;
    void Execute() override;
    TfsDesignator* Designator() const { return FDesignator; }
    void SetDesignator(TfsDesignator* Value) { FDesignator = Value; }
    const String& Modificator() const { return FModificator; }
    void SetModificator(const String& Value) { FModificator = Value; }

protected:
    TfsDesignator* FDesignator = nullptr; // owned
    String FModificator;
};

// Children: the then part.
class TfsIfStmt : public TfsStatement {
    QX_CLASS(TfsIfStmt, TfsStatement)
public:
    TfsIfStmt(TfsScript* AProgram, const String& UnitName, const String& ASourcePos);
    ~TfsIfStmt() override;
    void Execute() override;
    TfsCustomExpression* Condition() const { return FCondition; }
    void SetCondition(TfsCustomExpression* Value) { FCondition = Value; }
    TfsStatement* ElseStmt() const { return FElseStmt; }

protected:
    TfsCustomExpression* FCondition = nullptr; // owned
    TfsStatement* FElseStmt;                   // owned
};

// One branch of a case; children: its statements.
class TfsCaseSelector : public TfsStatement {
    QX_CLASS(TfsCaseSelector, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    ~TfsCaseSelector() override;
    bool Check(const Variant& Value);
    TfsSetExpression* SetExpression() const { return FSetExpression; }
    void SetSetExpression(TfsSetExpression* Value) { FSetExpression = Value; }

protected:
    TfsSetExpression* FSetExpression = nullptr; // owned
};

// Children: the selectors.
class TfsCaseStmt : public TfsStatement {
    QX_CLASS(TfsCaseStmt, TfsStatement)
public:
    TfsCaseStmt(TfsScript* AProgram, const String& UnitName, const String& ASourcePos);
    ~TfsCaseStmt() override;
    void Execute() override;
    TfsCustomExpression* Condition() const { return FCondition; }
    void SetCondition(TfsCustomExpression* Value) { FCondition = Value; }
    TfsStatement* ElseStmt() const { return FElseStmt; }

protected:
    TfsCustomExpression* FCondition = nullptr; // owned
    TfsStatement* FElseStmt;                   // owned
};

// repeat..until, or do..while with InverseCondition; children: the body.
class TfsRepeatStmt : public TfsStatement {
    QX_CLASS(TfsRepeatStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    ~TfsRepeatStmt() override;
    void Execute() override;
    void SetCondition(TfsCustomExpression* Value) { FCondition = Value; }
    bool InverseCondition() const { return FInverseCondition; }
    void SetInverseCondition(bool Value) { FInverseCondition = Value; }

protected:
    TfsCustomExpression* FCondition = nullptr; // owned
    bool FInverseCondition = false;
};

class TfsWhileStmt : public TfsStatement {
    QX_CLASS(TfsWhileStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    ~TfsWhileStmt() override;
    void Execute() override;
    void SetCondition(TfsCustomExpression* Value) { FCondition = Value; }

protected:
    TfsCustomExpression* FCondition = nullptr; // owned
};

// for v := a to/downto b.
class TfsForStmt : public TfsStatement {
    QX_CLASS(TfsForStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    ~TfsForStmt() override;
    void Execute() override;
    void SetBeginValue(TfsCustomExpression* Value) { FBeginValue = Value; }
    void SetDown(bool Value) { FDown = Value; }
    void SetEndValue(TfsCustomExpression* Value) { FEndValue = Value; }
    void SetVariable(TfsCustomVariable* Value) { FVariable = Value; }

protected:
    TfsCustomExpression* FBeginValue = nullptr; // owned
    bool FDown = false;
    TfsCustomExpression* FEndValue = nullptr; // owned
    TfsCustomVariable* FVariable = nullptr;
};

// for v = a to b step s; a step of 0 is an error.
class TfsVbForStmt : public TfsStatement {
    QX_CLASS(TfsVbForStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    ~TfsVbForStmt() override;
    void Execute() override;
    void SetBeginValue(TfsCustomExpression* Value) { FBeginValue = Value; }
    void SetEndValue(TfsCustomExpression* Value) { FEndValue = Value; }
    void SetStep(TfsCustomExpression* Value) { FStep = Value; }
    void SetVariable(TfsCustomVariable* Value) { FVariable = Value; }

protected:
    TfsCustomExpression* FBeginValue = nullptr; // owned
    TfsCustomExpression* FEndValue = nullptr;   // owned
    TfsCustomExpression* FStep = nullptr;       // owned, nil: 1
    TfsCustomVariable* FVariable = nullptr;
};

// for (first; condition; second) body.
class TfsCppForStmt : public TfsStatement {
    QX_CLASS(TfsCppForStmt, TfsStatement)
public:
    TfsCppForStmt(TfsScript* AProgram, const String& UnitName, const String& ASourcePos);
    ~TfsCppForStmt() override;
    void Execute() override;
    TfsStatement* FirstStmt() const { return FFirstStmt; }
    TfsStatement* SecondStmt() const { return FSecondStmt; }
    void SetExpression(TfsCustomExpression* Value) { FExpression = Value; }

protected:
    TfsStatement* FFirstStmt;                   // owned
    TfsCustomExpression* FExpression = nullptr; // owned
    TfsStatement* FSecondStmt;                  // owned
};

// Children: the protected part; ExceptStmt: the except or finally part.
class TfsTryStmt : public TfsStatement {
    QX_CLASS(TfsTryStmt, TfsStatement)
public:
    TfsTryStmt(TfsScript* AProgram, const String& UnitName, const String& ASourcePos);
    ~TfsTryStmt() override;
    void Execute() override;
    bool IsExcept() const { return FIsExcept; }
    void SetIsExcept(bool Value) { FIsExcept = Value; }
    TfsStatement* ExceptStmt() const { return FExceptStmt; }

protected:
    bool FIsExcept = false;
    TfsStatement* FExceptStmt; // owned
};

class TfsBreakStmt : public TfsStatement {
    QX_CLASS(TfsBreakStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};

class TfsContinueStmt : public TfsStatement {
    QX_CLASS(TfsContinueStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};

class TfsExitStmt : public TfsStatement {
    QX_CLASS(TfsExitStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    void Execute() override;
};

// Binds the with-object to the hidden variable through which the body reaches it.
class TfsWithStmt : public TfsStatement {
    QX_CLASS(TfsWithStmt, TfsStatement)
public:
    using TfsStatement::TfsStatement;
    ~TfsWithStmt() override;
    void Execute() override;
    void SetDesignator(TfsDesignator* Value) { FDesignator = Value; }
    void SetVariable(TfsCustomVariable* Value) { FVariable = Value; }

protected:
    TfsDesignator* FDesignator = nullptr; // owned
    TfsCustomVariable* FVariable = nullptr;
};
