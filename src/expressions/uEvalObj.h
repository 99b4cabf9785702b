// The evaluators that put data behind report-expression variables: one over a business object or a
// dataset row plus parameters, one over a list of named field variables whose object links load business
// objects. Both bind their data only for the duration of one call.
#pragma once

#include "expressions/uQxQREvaluator.h"
#include "persist/uDataTypes.h"
#include "platform/rtl/SysUtils.h"

class TQxParameter;
class TQxParameters;
class TQxSortedInterfaceList;
class IQxBusinessObject;
class IQxBusinessData;
class IQxObjectSpace;
class IQxDataSetToEvaluator;
struct TFieldToEvaluatorData;
class TStringList;
class TQxFieldList;

// The scope of the parameters provider; it has no instances.
class TQxParametersEvaluator {
public:
    TQxParametersEvaluator() = delete;

    class IQxParametersAdapter : public TQxQREvaluator::IQxAdapter {
    public:
        QX_INTERFACE_ID("{0DF27880-E282-4051-B835-02EAF330D80F}")
        virtual TQxParameters* GetVariables() = 0;
    };

    // Parameter names, dotted paths through parameters and the business objects they hold.
    class TQxParametersCalculateVariable : public TQxQREvaluator::TQxCalculateVariable {
        QX_CLASS(TQxParametersCalculateVariable, TQxQREvaluator::TQxCalculateVariable)
    public:
        using TQxCalculateVariable::TQxCalculateVariable;
        bool CalculateVariable(const String& AName, TQREvResult& AResult) override;
        // The parameter named AName, or the member or field that its dotted path reaches; AOwned tells
        // whether the caller must free it. Nil when nothing is found.
        TQxParameter* FindParameter(TQxParameters* AParams, const String& AName, bool& AOwned);
        // A new parameter with the field AFieldName of a business object (a TQxCOMObject answering
        // IQxBusinessData); nil when the object has no such field.
        virtual TQxParameter* ObjectFieldParameter(TObject* AInstance, const String& AFieldName, bool& AOwned);
    };
};

class TQxObjectEvaluator : public TQxQREvaluator {
    QX_CLASS(TQxObjectEvaluator, TQxQREvaluator)
public:
    class IQxObjectAdapter : public TQxQREvaluator::IQxAdapter {
    public:
        QX_INTERFACE_ID("{A99328C4-3910-4056-A99A-E42C997BE750}")
        virtual IPtr<IQxBusinessObject> GetBusinessObject() = 0;
        virtual IPtr<IQxDataSetToEvaluator> GetDataSet() = 0;
    };

    class TQxObjectAdapter;
    class TQxParametersAdapter;

    // Fields of the bound business object, else of the bound dataset's current row.
    class TQxObjectCalculateVariable : public TQxQREvaluator::TQxCalculateVariable {
        QX_CLASS(TQxObjectCalculateVariable, TQxQREvaluator::TQxCalculateVariable)
    public:
        using TQxCalculateVariable::TQxCalculateVariable;
        bool CalculateVariable(const String& AName, TQREvResult& AResult) override;
        TQREvResult FieldDataToResult(const TFieldToEvaluatorData& AData);
    };

    TQxObjectEvaluator();
    ~TQxObjectEvaluator() override;
    using TQREvaluator::EvalCondition;
    using TQREvaluator::EvalDisplay;
    using TQxQREvaluator::EvalAmount;
    using TQxQREvaluator::EvalQRAExecutive;
    using TQxQREvaluator::FieldsMultiChange;
    std::unique_ptr<TQREvaluator> NewInstance() const override;
    // The base part, then the three bindings as references.
    void Assign(const TQREvaluator& ASource) override;

    const IPtr<IQxBusinessObject>& BusinessObject() const { return fBusinessObject; }
    const IPtr<IQxDataSetToEvaluator>& DataSet() const { return fDataSet; }
    TQxParameters* Variables() const { return fVariables; }

    // Per-call operations: the data is bound for the call only.
    TQxEvalConditionResult EvalCondition(TQxParameters* AParams, const String& ACondition);
    TQxEvalConditionResult EvalCondition(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                         const String& ACondition);
    TQxEvalConditionResult EvalCondition(const IPtr<IQxDataSetToEvaluator>& ADataSet, TQxParameters* AParams,
                                         const String& ACondition);
    TQxEvalDisplayResult EvalDisplay(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                     const String& AExpression, const String& AFloatMask);
    TQxEvalDisplayResult EvalDisplay(const IPtr<IQxDataSetToEvaluator>& ADataSet, TQxParameters* AParams,
                                     const String& AExpression, const String& AFloatMask);
    TQxEvalDisplayResult EvalDisplayWithDateTimeOption(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                                       const String& AExpression, const String& AFloatMask);
    TQxEvalDisplayResult EvalDisplayWithDateTimeOption(const IPtr<IQxDataSetToEvaluator>& ADataSet,
                                                       TQxParameters* AParams, const String& AExpression,
                                                       const String& AFloatMask);
    TQxEvalQRAExecutiveResult EvalQRAExecutive(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                               const String& AExpression, TQxParameter* AOutParams);
    TQxEvalAmountResult EvalAmount(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams,
                                   const String& AExpression);
    void FieldsMultiChange(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams, const String& AExpression,
                           const TQxBusinessFieldDescRecord* AFieldDef, TQxParameter* APar, TStringList* AErrList);

    TQREvResult EvalObject(const IPtr<IQxBusinessObject>& AObject, const String& AExpr);
    TQREvResult EvalObjectExcept(const IPtr<IQxBusinessObject>& AObject, const String& AExpr);
    String EvalObjectAsString(const IPtr<IQxBusinessObject>& AObject, const String& AExpr,
                              const String& AFloatMask = String());
    String EvalObjectAsString(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams, const String& AExpr,
                              const String& AFloatMask = String());
    String EvalObjectAsStringDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, const String& ADefault,
                                 const String& AFloatMask = String());
    Int64 EvalObjectAsInteger(const IPtr<IQxBusinessObject>& AObject, const String& AExpr);
    Extended EvalObjectAsFloat(const IPtr<IQxBusinessObject>& AObject, const String& AExpr);
    bool EvalObjectAsBoolean(const IPtr<IQxBusinessObject>& AObject, const String& AExpr);
    bool EvalObjectAsBoolean(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams, const String& AExpr);
    TDateTime EvalObjectAsDateTime(const IPtr<IQxBusinessObject>& AObject, const String& AExpr);
    Int64 EvalObjectAsIntegerDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, Int64 ADefault);
    Extended EvalObjectAsFloatDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, Extended ADefault);
    bool EvalObjectAsBooleanDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, bool ADefault);
    TDateTime EvalObjectAsDateTimeDef(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, TDateTime ADefault);
    bool TryEvalObjectAsBoolean(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, bool& AResult,
                                String& AError);
    bool TryEvalObjectAsBoolean(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams, const String& AExpr,
                                bool& AResult, String& AError);
    bool TryEvalObjectAsInteger(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, Int64& AResult,
                                String& AError);
    bool TryEvalObjectAsFloat(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, Extended& AResult,
                              String& AError);
    bool TryEvalObjectAsFloat(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams, const String& AExpr,
                              Extended& AResult, String& AError);
    bool TryEvalObjectAsDateTime(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, TDateTime& AResult,
                                 String& AError);
    bool TryEvalObjectAsString(const IPtr<IQxBusinessObject>& AObject, const String& AExpr, String& AResult,
                               String& AError, const String& AFloatMask = String());
    bool TryEvalObjectAsString(const IPtr<IQxBusinessObject>& AObject, TQxParameters* AParams, const String& AExpr,
                               String& AResult, String& AError, const String& AFloatMask = String());

private:
    class TBinding;

    IPtr<IQxBusinessObject> fBusinessObject;
    IPtr<IQxDataSetToEvaluator> fDataSet;
    TQxParameters* fVariables = nullptr; // not owned
};

// One variable of a field list: plain, or an object link that holds a business object's identifier.
class TQxFieldListItem : public TObject {
    QX_CLASS(TQxFieldListItem, TObject)
public:
    TQxFieldListItem(const String& AName, const String& ADescription, TQxDataType ADataType, bool AObjectLink,
                     const TGUID& AClassID);
    ~TQxFieldListItem() override;
    TQxFieldListItem(const TQxFieldListItem&) = delete;
    TQxFieldListItem& operator=(const TQxFieldListItem&) = delete;

    TQxDataType DataType() const { return fDataType; }
    bool ObjectLink() const { return fObjectLink; }
    const TGUID& ClassID() const { return fClassID; }
    const String& Description() const { return fDescription; }
    const String& Name() const { return fName; }
    TQxParameter* Value() const { return fValue; }

private:
    TQxDataType fDataType;
    bool fObjectLink;
    TGUID fClassID;
    String fDescription;
    String fName;
    TQxParameter* fValue; // owned
};

// Named field variables, kept sorted by name; the list owns its items and refuses a name twice.
class TQxFieldList : public TObject {
    QX_CLASS(TQxFieldList, TObject)
public:
    TQxFieldList();
    ~TQxFieldList() override;
    TQxFieldList(const TQxFieldList&) = delete;
    TQxFieldList& operator=(const TQxFieldList&) = delete;

    // A plain variable; answers its value parameter.
    TQxParameter* Add(const String& AName, const String& ADescription, TQxDataType ADataType);
    // An object link of class AClassID (its value is the identifier, as text).
    TQxParameter* AddObjectLink(const String& AName, const String& ADescription, const TGUID& AClassID);
    void Clear();
    // The sorted position of the name; -1 when absent.
    Integer IndexOfName(const String& AName);
    TQxFieldListItem* GetItems(Integer AIndex);
    Integer Count();
    // The same items with equal values; nil empties the list.
    void Assign(TQxFieldList* AList);

private:
    TQxParameter* Insert(TQxFieldListItem* AItem);
    struct TItems;
    std::unique_ptr<TItems> fItems;
};

class TQxFieldListEvaluator : public TQxQREvaluator {
    QX_CLASS(TQxFieldListEvaluator, TQxQREvaluator)
public:
    class IQxFieldListAdapter : public TQxQREvaluator::IQxAdapter {
    public:
        QX_INTERFACE_ID("{1C157821-3AEE-4D3F-94E4-1EB030B47F29}")
        virtual TQxFieldList* GetVariables() = 0;
        virtual TQxSortedInterfaceList* GetObjects() = 0;
        virtual IPtr<IQxObjectSpace> ObjectSpace() = 0;
        virtual bool LoadCaching() = 0;
    };

    class TQxFieldListAdapter;

    // Members of the field list; "Link.Field" reads a field of the business object the link names.
    class TQxFieldListCalculateVariable : public TQxQREvaluator::TQxCalculateVariable {
        QX_CLASS(TQxFieldListCalculateVariable, TQxQREvaluator::TQxCalculateVariable)
    public:
        using TQxCalculateVariable::TQxCalculateVariable;
        bool CalculateVariable(const String& AName, TQREvResult& AResult) override;
        // The business object of class AClassID loaded with AOID, from the evaluator's cache.
        IPtr<IQxBusinessData> GetLinkedObject(const TGUID& AClassID, const String& AOID);
    };

    TQxFieldListEvaluator();
    ~TQxFieldListEvaluator() override;
    using TQREvaluator::EvalCondition;
    using TQREvaluator::EvalDisplay;
    std::unique_ptr<TQREvaluator> NewInstance() const override;
    void Assign(const TQREvaluator& ASource) override;

    TQxFieldList* Variables() const { return fVariables; }
    void SetVariables(TQxFieldList* Value);
    bool OwnsVariables() const { return fOwnsVariables; }
    void SetOwnsVariables(bool Value) { fOwnsVariables = Value; }
    TQxSortedInterfaceList* Objects() const { return fObjects; }
    bool LoadCaching() const { return fLoadCaching; }
    void SetLoadCaching(bool Value) { fLoadCaching = Value; }
    // The object space of the report channel; an unknown channel or one without an object space is an
    // assertion failure.
    IPtr<IQxObjectSpace> GetObjectSpace();

    // Per-call operations: AFields is used for the call only and never freed here.
    TQxEvalConditionResult EvalCondition(TQxFieldList* AFields, const String& ACondition);
    TQxEvalDisplayResult EvalDisplay(TQxFieldList* AFields, const String& AExpression, const String& AFloatMask);
    TQxEvalDisplayResult EvalDisplayWithDateTimeOption(TQxFieldList* AFields, const String& AExpression,
                                                       const String& AFloatMask);
    TQREvResult EvalFields(TQxFieldList* AFields, const String& AExpr);
    TQREvResult EvalFieldsExcept(TQxFieldList* AFields, const String& AExpr);
    String EvalFieldsAsString(TQxFieldList* AFields, const String& AExpr, const String& AFloatMask = String());
    String EvalFieldsAsStringDef(TQxFieldList* AFields, const String& AExpr, const String& ADefault,
                                 const String& AFloatMask = String());
    Int64 EvalFieldsAsInteger(TQxFieldList* AFields, const String& AExpr);
    Extended EvalFieldsAsFloat(TQxFieldList* AFields, const String& AExpr);
    bool EvalFieldsAsBoolean(TQxFieldList* AFields, const String& AExpr);
    TDateTime EvalFieldsAsDateTime(TQxFieldList* AFields, const String& AExpr);
    Int64 EvalFieldsAsIntegerDef(TQxFieldList* AFields, const String& AExpr, Int64 ADefault);
    Extended EvalFieldsAsFloatDef(TQxFieldList* AFields, const String& AExpr, Extended ADefault);
    bool EvalFieldsAsBooleanDef(TQxFieldList* AFields, const String& AExpr, bool ADefault);
    TDateTime EvalFieldsAsDateTimeDef(TQxFieldList* AFields, const String& AExpr, TDateTime ADefault);
    bool TryEvalFieldsAsBoolean(TQxFieldList* AFields, const String& AExpr, bool& AResult, String& AError);
    bool TryEvalFieldsAsInteger(TQxFieldList* AFields, const String& AExpr, Int64& AResult, String& AError);
    bool TryEvalFieldsAsFloat(TQxFieldList* AFields, const String& AExpr, Extended& AResult, String& AError);
    bool TryEvalFieldsAsDateTime(TQxFieldList* AFields, const String& AExpr, TDateTime& AResult, String& AError);
    bool TryEvalFieldsAsString(TQxFieldList* AFields, const String& AExpr, String& AResult, String& AError,
                               const String& AFloatMask = String());

private:
    class TBinding;

    TQxFieldList* fVariables = nullptr;
    bool fOwnsVariables = false;
    TQxSortedInterfaceList* fObjects; // owned
    bool fLoadCaching = false;
};
