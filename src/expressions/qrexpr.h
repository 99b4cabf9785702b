// The report-expression evaluator: parses a one-line expression once into a queue of elements and
// evaluates it against the current rows of its datasets and the functions of its report channel.
// A faulty expression never raises while it is parsed: an error element takes the place of the faulty text.
#pragma once

#include <memory>

#include "expressions/QRExprElements.h"
#include "expressions/uEvalObjResultTypes.h"

class TQREvEnvironment;
class Variant;

// Expressions nested deeper than this (parentheses, prefix signs, operator chains, IF within IF) are
// refused with SQREvTooDeep instead of exhausting the stack.
constexpr Integer cQREvMaxNesting = 400;
extern const Char* const SQREvTooDeep;
extern const Char* const SQREvNotPrepared;

class TQREvaluator : public TObject {
    QX_CLASS(TQREvaluator, TObject)
public:
    TQREvaluator();
    ~TQREvaluator() override;
    TQREvaluator(const TQREvaluator&) = delete;
    TQREvaluator& operator=(const TQREvaluator&) = delete;

    // The virtual constructor: a new, unprepared evaluator of the same class.
    virtual std::unique_ptr<TQREvaluator> NewInstance() const;
    std::unique_ptr<TQREvaluator> Clone() const;
    // Copies the report channel and appends the source's datasets; the environment is not copied.
    virtual void Assign(const TQREvaluator& ASource);

    void Prepare(const String& AStrExpr);
    void UnPrepare();
    TQREvResult Value();
    TQREvResult Calculate(const String& AStrExpr);
    void Reset();
    void DoAggregate();

    String AsString();
    Integer AsInteger();
    double AsFloat();
    bool AsBoolean();
    Variant AsVariant();

    TQxEvalConditionResult EvalCondition(const String& ACondition);
    TQxEvalDisplayResult EvalDisplay(const String& AExpression, const String& AFormat);

    // nil clears the list; otherwise the datasets are appended to it.
    void SetDataSetsList(const IPtr<IQxList<TDataSet*>>& ADataSets);
    // Appends this evaluator's datasets to ADataSets (which must be assigned).
    void FillDataSetsList(const IPtr<IQxList<TDataSet*>>& ADataSets) const;
    const IPtr<IQxList<TDataSet*>>& DataSets() const { return FDataSets; }

    const String& ReportChannel() const { return fReportChannel; }
    void SetReportChannel(const String& AValue) { fReportChannel = AValue; }
    // The environment, or nullptr once it is freed: the evaluator does not own it.
    TQREvEnvironment* Environment() const { return FEnvironment ? *FEnvironment : nullptr; }
    void SetEnvironment(TQREvEnvironment* AValue);
    bool Prepared() const { return FPrepared; }
    TQRFiFo* GetFifo() const { return FiFo.get(); }
    bool IsAggreg() const;
    bool Aggregate() const;
    void SetAggregate(bool AValue);

protected:
    // A call (AArguments the text between the parentheses) or a bare name (no arguments).
    virtual void ResolveFunctionCall(const String& AName, const String& AArguments);
    // A field reference, else a named expression of the environment.
    virtual TQREvResult ResolveIdentifier(const String& AText);
    virtual void DoBeforeValue(TQREvResult& /*AResult*/) {}
    virtual void DoBeforePrepare(const String& /*AStrExpr*/) {}

    TQREvResult ParseComparison(const String& AText);
    // Appends an element to the queue of the expression being prepared.
    void Put(TQREvElement* AElement);

private:
    TQREvResult ParseAdditive(String AText);
    TQREvResult ParseMultiplicative(String AText);
    TQREvResult ParseFactor(const String& AText);
    TQREvResult ParseNumber(const String& AText);
    TQREvResult ParseCallOrName(const String& AText);
    TQREvResult PutError(const String& AMessage);
    TQRFiFo& RequireFifo() const;

    String fReportChannel;
    IPtr<IQxList<TDataSet*>> FDataSets;
    std::unique_ptr<TQRFiFo> FiFo;
    bool FPrepared = false;
    std::shared_ptr<TQREvEnvironment* const> FEnvironment;
    Integer FDepth = 0;     // the deepest nesting of the prepared expression
    Integer FParseBase = 0; // the thread's nesting when the parse began
};
