// The value of every report-expression evaluation and the elements a prepared expression is made of: a
// queue of elements in prefix order, walked by asking each element for its value. Errors travel as values.
#pragma once

#include <memory>
#include <vector>

#include "platform/rtl/Generics.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iGenericsCollections.h"

class TDataSet;
class TField;

enum TQREvResultType : uint8_t { resInt, resDouble, resString, resBool, resError };

struct TQREvResult {
    TQREvResultType Kind = resError;
    Int64 intResult = 0;
    double dblResult = 0;
    String strResult; // also the message of resError
    bool booResult = false;

    static TQREvResult Int(Int64 AValue);
    static TQREvResult Double(double AValue);
    static TQREvResult Str(const String& AValue);
    static TQREvResult Bool(bool AValue);
    static TQREvResult Error(const String& AMessage);
};

class TQREvResultClass : public TObject {
    QX_CLASS(TQREvResultClass, TObject)
public:
    TQREvResult EvResult;
};

class TQREvArgList {
public:
    TQREvArgList() = delete;
    static IPtr<IQxList<TQREvResultClass*>> New();
};

// Scoped: the platform's variant operators already use the bare names opAnd and opOr.
enum class TQREvOperator : uint8_t {
    opLess, opLessOrEqual, opGreater, opGreaterOrEqual, opEqual, opUnequal,
    opPlus, opMinus, opOr, opMul, opDiv, opAnd, opErr
};

// The element queue; it owns its elements, and refuses one that is the queue itself or holds it.
class TQRFiFo : public TObject, public TQxObjectHolder {
    QX_CLASS(TQRFiFo, TObject)
public:
    TQRFiFo();
    ~TQRFiFo() override;
    TQRFiFo(const TQRFiFo&) = delete;
    TQRFiFo& operator=(const TQRFiFo&) = delete;

    bool Aggreg() const { return FAggreg; }
    void SetAggreg(bool AValue) { FAggreg = AValue; }
    void Start() { FNextItem = 0; }
    void Put(TObject* AElement);
    // The element at the read position, advancing it; nullptr at the end.
    TObject* Get();
    // Removes the first element and hands it to the caller; nullptr when empty.
    TObject* GetAndFree();
    Integer Count() const { return static_cast<Integer>(FiFo.size()); }
    // The element at AIndex, nullptr outside the queue; the read position stays.
    TObject* Item(Integer AIndex) const {
        return AIndex >= 0 && AIndex < Count() ? FiFo[static_cast<size_t>(AIndex)] : nullptr;
    }
    void EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const override;

private:
    bool FAggreg = false;
    std::vector<TObject*> FiFo;
    Integer FNextItem = 0;
};

class TQREvElement : public TObject {
    QX_CLASS(TQREvElement, TObject)
public:
    TQREvElement() = default;
    virtual TQREvResult Value(TQRFiFo& FiFo);
    virtual void Reset() {}

    const String& ReportChannel() const { return fReportChannel; }
    void SetReportChannel(const String& AValue) { fReportChannel = AValue; }
    bool IsAggreg() const { return FIsAggreg; }
    void SetIsAggreg(bool AValue) { FIsAggreg = AValue; }

protected:
    String fReportChannel;
    bool FIsAggreg = false;
};

class TQREvElementConstant : public TQREvElement {
    QX_CLASS(TQREvElementConstant, TQREvElement)
public:
    explicit TQREvElementConstant(const TQREvResult& AValue) : FValue(AValue) {}
    TQREvResult Value(TQRFiFo& FiFo) override;
    void SetValue(const TQREvResult& AValue) { FValue = AValue; }

private:
    TQREvResult FValue;
};

class TQREvElementString : public TQREvElement {
    QX_CLASS(TQREvElementString, TQREvElement)
public:
    explicit TQREvElementString(const String& AValue) : FValue(AValue) {}
    TQREvResult Value(TQRFiFo& FiFo) override;
    void SetValue(const String& AValue) { FValue = AValue; }

private:
    String FValue;
};

class TQREvElementError : public TQREvElement {
    QX_CLASS(TQREvElementError, TQREvElement)
public:
    explicit TQREvElementError(const String& AMessage) : FErrorMessage(AMessage) {}
    TQREvResult Value(TQRFiFo& FiFo) override;

private:
    String FErrorMessage;
};

// Marks the end of a function's arguments; taken as an operand it has the base value.
class TQREvElementArgumentEnd : public TQREvElement {
    QX_CLASS(TQREvElementArgumentEnd, TQREvElement)
};

class TQREvElementOperator : public TQREvElement {
    QX_CLASS(TQREvElementOperator, TQREvElement)
public:
    explicit TQREvElementOperator(TQREvOperator AOpCode) : FOpCode(AOpCode) {}
    TQREvResult Value(TQRFiFo& FiFo) override;
    TQREvOperator OpCode() const { return FOpCode; }

private:
    TQREvOperator FOpCode;
};

class TQREvElementNegate : public TQREvElement {
    QX_CLASS(TQREvElementNegate, TQREvElement)
public:
    TQREvResult Value(TQRFiFo& FiFo) override;
};

class TQREvElementDataField : public TQREvElement {
    QX_CLASS(TQREvElementDataField, TQREvElement)
public:
    explicit TQREvElementDataField(TField* AField);
    TQREvResult Value(TQRFiFo& FiFo) override;

private:
    TDataSet* FDataSet = nullptr;
    Integer FFieldNo = 0;
    TField* FField = nullptr;
};

// A reference DATASET.FIELD.PATH: the dataset row holds in FIELD the OID of a business object and PATH
// names a field of that object; the report channel's class map tells the object's class.
class TQREvElementMultiPointField : public TQREvElement {
    QX_CLASS(TQREvElementMultiPointField, TQREvElement)
public:
    TQREvElementMultiPointField(const String& AExpression, const String& ADataSetName, const String& AFieldName,
                                const IPtr<IQxList<TDataSet*>>& ADataSets, const String& AReportChannel);
    TQREvResult Value(TQRFiFo& FiFo) override;
    const String& Expression() const { return fExpression; }
    const String& FieldName() const { return FFieldName; }

private:
    IPtr<IQxList<TDataSet*>> fDataSets;
    String fDataSetName;
    String FFieldName;
    String fExpression;
};

class IQxReportChannel;

// The value of the object path AExpression (PREFIX.PATH) for the object AOID, the class found through the
// channel's class map; an empty text when the object cannot be reached.
TQREvResult EvaluateObjectPath(const IPtr<IQxReportChannel>& AChannel, const String& ADateFormat,
                               const String& AExpression, const String& AOID);

// Evaluates an element it does not own with the same queue.
class TQREvElementWrapper : public TQREvElement {
    QX_CLASS(TQREvElementWrapper, TQREvElement)
public:
    explicit TQREvElementWrapper(TQREvElement* AEmbeddedFunction) : FEmbeddedFunction(AEmbeddedFunction) {}
    // Follows an element that may be freed before the wrapper: ALife holds nullptr once the element is gone,
    // and the wrapper then answers the error AGoneError.
    TQREvElementWrapper(std::shared_ptr<TQREvElement* const> ALife, const String& AGoneError)
        : FLife(std::move(ALife)), FGoneError(AGoneError) {}
    TQREvResult Value(TQRFiFo& FiFo) override;
    TQREvElement* EmbeddedFunction() const { return FLife ? *FLife : FEmbeddedFunction; }

private:
    TQREvElement* FEmbeddedFunction = nullptr;
    std::shared_ptr<TQREvElement* const> FLife;
    String FGoneError;
};

// The value of the next element of the queue; the incomplete-expression error when the queue is exhausted.
TQREvResult NextOperandValue(TQRFiFo& FiFo);

// Texts of the errors an expression can yield.
extern const Char* const SQREvIncomplete;
extern const Char* const SQREvIntegerOverflow;
