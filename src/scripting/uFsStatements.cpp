#include "scripting/uFsStatements.h"

#include <typeinfo>

#include "scripting/uFsExpression.h"
#include "scripting/uScriptingContext.h"

namespace {

// The frame of most statement kinds: the run-line step, nothing more when the script is terminated, and an
// exception leaving the statement's own work reported (innermost statement only) and passed on.
template <class F> void Framed(TfsStatement* AStmt, F AWork) {
    AStmt->RunLine();
    if (AStmt->Prog()->Terminated()) return;
    try {
        AWork();
    } catch (const Exception& e) {
        AStmt->ReportError(e.Message());
        throw;
    }
}

bool ReadBool(TfsCustomVariable* AExpr) { return AExpr->GetValue().AsBoolean(); }

// After a body ran: true leaves the loop (break or exit); a continue is handled here. A loop left this way
// still clears the break flag after it, or the statements after the loop would not run.
bool LeaveLoop(TfsScript* AProg) {
    CurrentScriptingContext()->Step();
    if (AProg->BreakCalled() || AProg->ExitCalled()) return true;
    AProg->SetContinueCalled(false);
    return false;
}

} // namespace

// ---- assignments

TfsAssignmentStmt::~TfsAssignmentStmt() {
    delete FDesignator;
    delete FExpression;
}

void TfsAssignmentStmt::Optimize() {
    FVar = FDesignator;
    if (FDesignator && FDesignator->Is<TfsVariableDesignator>() && FDesignator->RefItem())
        FVar = FDesignator->RefItem();
    FExpr = FExpression;
    if (auto* e = dynamic_cast<TfsExpression*>(FExpression))
        if (TfsCustomVariable* single = e->SingleItem()) FExpr = single;
    FPlain = typeid(*this) == typeid(TfsAssignmentStmt);
    FAppendTo = nullptr;
    FAppendParts.clear();
    auto* target = fsAs<TfsStringVariable>(FVar);
    if (!target || FVar == FDesignator || !FExpr) return;
    if (typeid(*this) == typeid(TfsAssignPlusStmt)) {
        FAppendParts.push_back({FExpr, false});
        FAppendReadAfter = true;
        FAppendTo = target;
    } else if (typeid(*this) == typeid(TfsAssignmentStmt)) {
        auto* e = dynamic_cast<TfsExpression*>(FExpression);
        if (e && e->AppendParts(target, FAppendParts)) FAppendTo = target;
    }
}

void TfsAssignmentStmt::Execute() {
    if (!FVar) Optimize(); // a tree built without the compiler's last step
    Framed(this, [this] {
        // a read hook may answer another value for s: then s is read as usual
        if (FAppendTo && !FAppendTo->OnGetVarValue()) {
            FAppendTo->Append(FAppendParts, FAppendReadAfter);
            return;
        }
        const Variant value = FExpr->GetValue();
        if (FPlain)
            FVar->SetValue(value);
        else
            FVar->SetValue(Combine(value));
    });
}

Variant TfsAssignPlusStmt::Combine(const Variant& AExpr) { return FVar->GetValue() + AExpr; }
Variant TfsAssignMinusStmt::Combine(const Variant& AExpr) { return FVar->GetValue() - AExpr; }
Variant TfsAssignMulStmt::Combine(const Variant& AExpr) { return FVar->GetValue() * AExpr; }
Variant TfsAssignDivStmt::Combine(const Variant& AExpr) { return FVar->GetValue() / AExpr; }

// ---- call

TfsCallStmt::~TfsCallStmt() { delete FDesignator; }

void TfsCallStmt::Execute() {
    Framed(this, [this] {
        if (FModificator.empty()) {
            FDesignator->SetNeedResult(false);
            FDesignator->GetValue();
        } else if (FModificator == u"+" || FModificator == u"-") {
            // the element is found once: its index is not evaluated again for the write
            TfsVarTarget target;
            const Variant value = FDesignator->ReadVarTarget(target);
            FDesignator->WriteVarTarget(target, FModificator == u"+" ? value + Variant(1) : value - Variant(1));
        }
    });
}

// ---- if, case

TfsIfStmt::TfsIfStmt(TfsScript* AProgram, const String& UnitName, const String& ASourcePos)
    : TfsStatement(AProgram, UnitName, ASourcePos), FElseStmt(new TfsStatement(AProgram, UnitName, ASourcePos)) {}

TfsIfStmt::~TfsIfStmt() {
    delete FCondition;
    delete FElseStmt;
}

void TfsIfStmt::Execute() {
    Framed(this, [this] {
        if (ReadBool(FCondition))
            TfsStatement::Execute();
        else
            FElseStmt->Execute();
    });
}

TfsCaseSelector::~TfsCaseSelector() { delete FSetExpression; }

bool TfsCaseSelector::Check(const Variant& Value) { return FSetExpression->Check(Value); }

TfsCaseStmt::TfsCaseStmt(TfsScript* AProgram, const String& UnitName, const String& ASourcePos)
    : TfsStatement(AProgram, UnitName, ASourcePos), FElseStmt(new TfsStatement(AProgram, UnitName, ASourcePos)) {}

TfsCaseStmt::~TfsCaseStmt() {
    delete FCondition;
    delete FElseStmt;
}

void TfsCaseStmt::Execute() {
    const Variant value = FCondition->GetValue();
    Framed(this, [this, &value] {
        for (Integer i = 0; i < Count(); ++i) {
            auto* selector = static_cast<TfsCaseSelector*>(GetItem(i));
            if (selector->Check(value)) {
                selector->Execute();
                return;
            }
        }
        FElseStmt->Execute();
    });
}

// ---- loops

TfsRepeatStmt::~TfsRepeatStmt() { delete FCondition; }

void TfsRepeatStmt::Execute() {
    Framed(this, [this] {
        for (;;) {
            TfsStatement::Execute();
            if (LeaveLoop(FProgram)) break;
            if (ReadBool(FCondition) != FInverseCondition) break;
        }
        FProgram->SetBreakCalled(false);
    });
}

TfsWhileStmt::~TfsWhileStmt() { delete FCondition; }

void TfsWhileStmt::Execute() {
    Framed(this, [this] {
        while (ReadBool(FCondition)) {
            TfsStatement::Execute();
            if (LeaveLoop(FProgram)) break;
        }
        FProgram->SetBreakCalled(false);
    });
}

TfsForStmt::~TfsForStmt() {
    delete FBeginValue;
    delete FEndValue;
}

void TfsForStmt::Execute() {
    Integer first, last;
    try {
        first = FBeginValue->GetValue().AsInteger();
        last = FEndValue->GetValue().AsInteger();
    } catch (...) {
        RunLine();
        throw;
    }
    Framed(this, [this, first, last] {
        // the count is fixed before the first iteration; 64 bits hold the full 32-bit range
        const Int64 count = FDown ? Int64(first) - last + 1 : Int64(last) - first + 1;
        const Integer step = FDown ? -1 : 1;
        for (Int64 i = 0; i < count; ++i) {
            *FVariable->PValue() = Variant(static_cast<Integer>(first + step * i));
            TfsStatement::Execute();
            if (LeaveLoop(FProgram)) break;
        }
        FProgram->SetBreakCalled(false);
    });
}

TfsVbForStmt::~TfsVbForStmt() {
    delete FBeginValue;
    delete FEndValue;
    delete FStep;
}

void TfsVbForStmt::Execute() {
    const Variant first = FBeginValue->GetValue();
    const Variant last = FEndValue->GetValue();
    const Variant step = FStep ? FStep->GetValue() : Variant(1);
    Framed(this, [this, &first, &last, &step] {
        // a step of 0 runs until a break, an exit or termination (and the step budget counts each pass)
        const bool down = step < Variant(0);
        Variant counter = first;
        while (down ? counter >= last : counter <= last) {
            *FVariable->PValue() = counter;
            TfsStatement::Execute();
            if (LeaveLoop(FProgram)) break;
            counter = counter + step;
        }
        FProgram->SetBreakCalled(false);
    });
}

TfsCppForStmt::TfsCppForStmt(TfsScript* AProgram, const String& UnitName, const String& ASourcePos)
    : TfsStatement(AProgram, UnitName, ASourcePos), FFirstStmt(new TfsStatement(AProgram, UnitName, ASourcePos)),
      FSecondStmt(new TfsStatement(AProgram, UnitName, ASourcePos)) {}

TfsCppForStmt::~TfsCppForStmt() {
    delete FFirstStmt;
    delete FExpression;
    delete FSecondStmt;
}

void TfsCppForStmt::Execute() {
    Framed(this, [this] {
        FFirstStmt->Execute();
        if (FProgram->Terminated()) return;
        while (ReadBool(FExpression)) {
            TfsStatement::Execute();
            if (LeaveLoop(FProgram)) break;
            FSecondStmt->Execute();
        }
        FProgram->SetBreakCalled(false);
    });
}

// ---- try

TfsTryStmt::TfsTryStmt(TfsScript* AProgram, const String& UnitName, const String& ASourcePos)
    : TfsStatement(AProgram, UnitName, ASourcePos), FExceptStmt(new TfsStatement(AProgram, UnitName, ASourcePos)) {}

TfsTryStmt::~TfsTryStmt() { delete FExceptStmt; }

void TfsTryStmt::Execute() {
    Framed(this, [this] {
        if (FIsExcept) {
            try {
                TfsStatement::Execute();
            } catch (const Exception& e) {
                CurrentScriptingContext()->SetErrorReported(false);
                // they keep the exception after the handler: a script reads them later too
                FProgram->SetVariable(u"ExceptionClassName", Variant(String(e.ClassName())));
                FProgram->SetVariable(u"ExceptionMessage", Variant(e.Message()));
                FExceptStmt->Execute();
            }
            return;
        }
        // A pending exit, break or continue would stop the finally part after its first statement: it runs
        // whole, and what was pending holds again afterwards (a break or continue of its own holds too).
        auto runFinally = [this] {
            const bool exitCalled = FProgram->ExitCalled();
            const bool breakCalled = FProgram->BreakCalled();
            const bool continueCalled = FProgram->ContinueCalled();
            FProgram->SetExitCalled(false);
            FProgram->SetBreakCalled(false);
            FProgram->SetContinueCalled(false);
            FExceptStmt->Execute();
            FProgram->SetExitCalled(exitCalled);
            if (breakCalled) FProgram->SetBreakCalled(true);
            if (continueCalled) FProgram->SetContinueCalled(true);
        };
        try {
            TfsStatement::Execute();
        } catch (...) {
            // the finally part clears the reported flag; the exception in flight was reported already and is
            // not reported a second time on its way out
            TScriptingContext* ctx = CurrentScriptingContext();
            const bool reported = ctx->ErrorReported();
            runFinally();
            if (reported) ctx->SetErrorReported(true);
            throw;
        }
        runFinally();
    });
}

// ---- flags, with

void TfsBreakStmt::Execute() { FProgram->SetBreakCalled(true); }

void TfsContinueStmt::Execute() { FProgram->SetContinueCalled(true); }

void TfsExitStmt::Execute() {
    try {
        RunLine();
        if (!FProgram->Terminated()) FProgram->SetExitCalled(true);
    } catch (const Exception& e) {
        ReportError(e.Message());
        throw;
    }
}

TfsWithStmt::~TfsWithStmt() { delete FDesignator; }

void TfsWithStmt::Execute() {
    TfsStatement::Execute();
    FVariable->SetValue(FDesignator->GetValue());
}
