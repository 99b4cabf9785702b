// Function elements of report expressions: the base through which every library function receives its
// argument values, the evaluator's own IF, IFCASE and data-protection catch, and the environment of named
// expressions that an evaluator consults for names that are neither functions nor fields.
#pragma once

#include <memory>

#include "expressions/QRExprElements.h"
#include "platform/rtl/StringList.h"

class TQREvaluator;

extern const Char* const SQREvBadParameters;
extern const Char* const SQREvUnknownFunction;
extern const Char* const SQREvRecursiveCall;

class TQREvElementFunction : public TQREvElement {
    QX_CLASS(TQREvElementFunction, TQREvElement)
public:
    TQREvElementFunction();
    ~TQREvElementFunction() override;
    TQREvElementFunction(const TQREvElementFunction&) = delete;
    TQREvElementFunction& operator=(const TQREvElementFunction&) = delete;

    // Collects the argument values, accumulates in aggregate mode, calculates; the values are dropped after.
    TQREvResult Value(TQRFiFo& FiFo) override;
    // Takes the argument elements up to the argument end from the queue and stores their values.
    virtual void CollectArguments(TQRFiFo& FiFo);
    // Called in every evaluation made in aggregate mode, after the arguments are collected.
    virtual void Accumulate() {}
    virtual TQREvResult Calculate();

    const IPtr<IQxList<TQREvResultClass*>>& AccessArgList() const { return ArgList; }
    void ClearArguments();

protected:
    IPtr<IQxList<TQREvResultClass*>> ArgList;
};

// A function whose arguments are kept as texts and parsed by a clone of the evaluator at each evaluation,
// so that only the branch it chooses is evaluated.
class TQREvUnparsedFunction : public TQREvElementFunction {
    QX_CLASS(TQREvUnparsedFunction, TQREvElementFunction)
public:
    TQREvUnparsedFunction();
    void CollectArguments(TQRFiFo&) override {}
    TStringList* Parameters() const { return fParameters.get(); }
    TQREvaluator* Evaluator() const { return fEvaluator; }
    void SetEvaluator(TQREvaluator* AValue) { fEvaluator = AValue; }

protected:
    // A clone of the parsing evaluator: its channel and datasets, no environment.
    std::unique_ptr<TQREvaluator> CloneEvaluator() const;

    std::unique_ptr<TStringList> fParameters;
    TQREvaluator* fEvaluator = nullptr; // not owned
};

// IF(condition, then, else)
class TQREvIfFunction : public TQREvUnparsedFunction {
    QX_CLASS(TQREvIfFunction, TQREvUnparsedFunction)
public:
    TQREvResult Calculate() override;
};

// IFCASE(selector, value1, result1, ..., default)
class TQREvIfCaseFunction : public TQREvUnparsedFunction {
    QX_CLASS(TQREvIfCaseFunction, TQREvUnparsedFunction)
public:
    TQREvResult Calculate() override;
};

// QXDATAPROTECTIONCATCH(expression, replacement): the replacement where data protection refuses a value.
class TQREvQxDataProtectionCatchFunction : public TQREvUnparsedFunction {
    QX_CLASS(TQREvQxDataProtectionCatchFunction, TQREvUnparsedFunction)
public:
    TQREvResult Calculate() override;
};

// One named expression with its own evaluator.
class TQREvEmbeddedFunction : public TQREvElement {
    QX_CLASS(TQREvEmbeddedFunction, TQREvElement)
public:
    explicit TQREvEmbeddedFunction(const String& AExpression);
    ~TQREvEmbeddedFunction() override;
    TQREvEmbeddedFunction(const TQREvEmbeddedFunction&) = delete;
    TQREvEmbeddedFunction& operator=(const TQREvEmbeddedFunction&) = delete;

    TQREvResult Value(TQRFiFo& FiFo) override;
    void Reset() override;
    const String& Expression() const { return FExpression; }
    // The element at AIndex of the prepared queue; nullptr when unprepared or past the end.
    TQREvElement* Peek(Integer AIndex) const;
    TQREvaluator* GetEvaluator() const { return Evaluator.get(); }
    // Holds this function until it is freed, then nullptr: the wrappers of prepared expressions follow it.
    const std::shared_ptr<TQREvElement*>& Life() const { return FLife; }

private:
    std::shared_ptr<TQREvElement*> FLife = std::make_shared<TQREvElement*>(this);
    std::unique_ptr<TQREvaluator> Evaluator;
    String FExpression;
    bool FInEvaluate = false;
};

// Named expressions: each line an upper-case name whose object is its TQREvEmbeddedFunction, owned: deleting
// a line or clearing the list frees the functions.
class TQREvEnvironment : public TStringList {
    QX_CLASS(TQREvEnvironment, TStringList)
public:
    TQREvEnvironment();
    ~TQREvEnvironment() override;

    void AddFunction(const String& AName, const String& AExpression);
    void DeleteFunction(const String& AName);
    TQREvResult Value(const String& AName);
    // A new wrapper around the named function, or an error element naming the unknown function.
    std::unique_ptr<TQREvElement> Element(const String& AName);
    TQREvEmbeddedFunction* Function(const String& AName) const;

    void Prepare();
    void Unprepare();
    bool Prepared() const { return PrepareCount > 0; }
    Integer GetPrepareCount() const { return PrepareCount; }
    // Holds this environment until it is freed, then nullptr: the evaluators given it follow it.
    const std::shared_ptr<TQREvEnvironment*>& Life() const { return fLife; }
    void Update() {}

    void SetDataSetsList(const IPtr<IQxList<TDataSet*>>& ADataSets);
    void FillDataSetsList(const IPtr<IQxList<TDataSet*>>& ADataSets);

    // The first element of the named function's prepared queue; nullptr when there is none.
    TQREvElement* GetConstant(const String& AName) const;
    void UpdateConstant(const String& AName, const TQREvResult& AValue);
    static void SetConstant(TQREvElement* AElement, const TQREvResult& AValue);
    static void SetStringConstant(TQREvElement* AElement, const String& AValue);
    static void SetIntegerConstant(TQREvElement* AElement, Int64 AValue);
    static void SetFloatConstant(TQREvElement* AElement, double AValue);
    static void SetBooleanConstant(TQREvElement* AElement, bool AValue);

    // Besides the names, the property "DATA" carries the expression of each line.
    void DefineProperties(TFiler* AFiler) override;

private:
    void PrepareFunction(TQREvEmbeddedFunction* AFunction);

    Integer PrepareCount = 0;
    std::shared_ptr<TQREvEnvironment*> fLife = std::make_shared<TQREvEnvironment*>(this);
    bool FUnpreparing = false; // this environment's Unprepare is running
    IPtr<IQxList<TDataSet*>> FDatasets;
};
