// The report-expression evaluator whose unknown names are variables: each is resolved when the expression
// is evaluated, by the variable providers registered in order, and the one-call entry points that
// evaluate a text and convert or check its result.
#pragma once

#include <vector>

#include "expressions/qrexpr.h"
#include "persist/uDataTypes.h"
#include "system/uInterfacedObjects.h"

class TQxParameter;
class TStringList;
struct TQxBusinessFieldDescRecord;

extern const Char* const SQxEvalUnknownVariable;  // "Neznáma premenná: %s"
extern const Char* const SQxEvalUnknownDataType;  // "Neznámy dátový typ: %s"
extern const Char* const SQxEvalErrorInExpression; // the message of QxError 15600

class TQxQREvaluator : public TQREvaluator {
    QX_CLASS(TQxQREvaluator, TQREvaluator)
public:
    class IQxAdapter : public IInterface {
    public:
        QX_INTERFACE_ID("{49C7FDAE-55B8-4E6F-83F5-96A81AFBCA3D}")
        virtual bool GetDateAsString() = 0;
    };

    class IQxCalculateVariable : public IInterface {
    public:
        QX_INTERFACE_ID("{CD14C44F-6B34-415C-B372-A99C6A0044A7}")
        // True when the name is the provider's and AResult is filled (an error result too); False leaves
        // AResult untouched.
        virtual bool CalculateVariable(const String& AName, TQREvResult& AResult) = 0;
    };

    // The base of the variable providers; it reaches its evaluator through the adapter it holds.
    class TQxCalculateVariable : public TQxInterfacedObject, public IQxCalculateVariable {
        QX_CLASS(TQxCalculateVariable, TQxInterfacedObject)
        QX_INTERFACES(TQxInterfacedObject, IQxCalculateVariable)
    public:
        explicit TQxCalculateVariable(const IPtr<IQxAdapter>& AAdapter) : fAdapter(AAdapter) {}
        // A parameter's value as a result, by the parameter's data type.
        TQREvResult ParameterToResult(TQxParameter* AParam);

    protected:
        IPtr<IQxAdapter> fAdapter;
    };

    TQxQREvaluator();
    ~TQxQREvaluator() override;

    std::unique_ptr<TQREvaluator> NewInstance() const override;
    // The base part, then DateAsString; providers are not copied. Raises EInvalidCast for a source that
    // is no TQxQREvaluator (after the base part).
    void Assign(const TQREvaluator& ASource) override;

    bool DateAsString() const { return fDateAsString; }
    void SetDateAsString(bool AValue) { fDateAsString = AValue; }

    // Asks the providers in registration order; the first that knows the name decides.
    virtual TQREvResult ResolveVariable(const String& AName);

    TQREvResult Eval(const String& AExpr);
    // As Eval, but data-protection errors are raised.
    TQREvResult EvalExcept(const String& AExpr);

    bool TryEvalAsBoolean(const String& AExpr, bool& AResult, String& AError);
    bool TryEvalAsInteger(const String& AExpr, Int64& AResult, String& AError);
    bool TryEvalAsFloat(const String& AExpr, Extended& AResult, String& AError);
    bool TryEvalAsDateTime(const String& AExpr, TDateTime& AResult, String& AError);
    bool TryEvalAsString(const String& AExpr, String& AResult, String& AError, const String& AFloatMask = String());

    bool EvalAsBoolean(const String& AExpr);
    Int64 EvalAsInteger(const String& AExpr);
    Extended EvalAsFloat(const String& AExpr);
    TDateTime EvalAsDateTime(const String& AExpr);
    String EvalAsString(const String& AExpr, const String& AFloatMask = String());

    bool EvalAsBooleanDef(const String& AExpr, bool ADefault);
    Int64 EvalAsIntegerDef(const String& AExpr, Int64 ADefault);
    Extended EvalAsFloatDef(const String& AExpr, Extended ADefault);
    TDateTime EvalAsDateTimeDef(const String& AExpr, TDateTime ADefault);
    String EvalAsStringDef(const String& AExpr, const String& ADefault, const String& AFloatMask = String());

    TQxEvalQRAExecutiveResult EvalQRAExecutive(const String& AExpression, TQxParameter* AOutParams);
    TQxEvalAmountResult EvalAmount(const String& AExpression);
    // The value of one business field for a change of many records; problems become lines of AErrList.
    void FieldsMultiChange(const String& AExpression, const TQxBusinessFieldDescRecord* AFieldDef, TQxParameter* APar,
                           TStringList* AErrList);

    // QxError 15600 naming the error and the expression.
    [[noreturn]] static void RaiseEvalError(const String& AExpr, const String& AError);

protected:
    // Every identifier becomes a variable resolved at evaluation.
    TQREvResult ResolveIdentifier(const String& AText) override;
    // Providers are registered by the constructors of the descendants, in the order they are asked.
    void RegisterVariableEvaluator(const IPtr<IQxCalculateVariable>& AProvider);
    // Comments and everything after the first statement removed, then prepared and calculated.
    TQREvResult CalculateText(const String& AExpr);

private:
    // Eval and EvalExcept: ordinary errors become the error result.
    TQREvResult EvalCatching(const String& AExpr, bool ARaiseDataProtection);
    std::vector<IPtr<IQxCalculateVariable>> fVariableEvaluators;
    bool fDateAsString = false;
};

// The queue element of one variable: it asks its evaluator each time it is evaluated.
class TQxQREvaluatorVariable : public TQREvElement {
    QX_CLASS(TQxQREvaluatorVariable, TQREvElement)
public:
    TQxQREvaluatorVariable(TQxQREvaluator* AEvaluator, const String& AName) : fEvaluator(AEvaluator), fName(AName) {}
    TQREvResult Value(TQRFiFo& FiFo) override;
    const String& Name() const { return fName; }

private:
    TQxQREvaluator* fEvaluator; // not owned
    String fName;
};

