// The base of the factories that create a run-time dynamic SQL's datasets and hand them their SQL actions.
#pragma once

#include "backend/iDynamicSQL.h"
#include "platform/rtl/Events.h"
#include "platform/rtl/FormatSettings.h"

class TField;
class TQxCustomDataSet;
class TQxInputRowBuffer;

// function: IQxDynamicSQL of object; the handler sets its argument.
using TQxOnGetDynamicSQLEvent = TMethodEvent<IPtr<IQxDynamicSQL>&>;

class TQxDynamicSQLDataSetFactory : public TObject {
    QX_CLASS(TQxDynamicSQLDataSetFactory, TObject)
public:
    TQxDynamicSQLDataSetFactory();
    explicit TQxDynamicSQLDataSetFactory(const TQxOnGetDynamicSQLEvent& AOnGetDynamicSQL);

    // The dynamic SQL the factory serves; nil without a handler.
    IPtr<IQxDynamicSQL> DynSQL() const;
    IPtr<IQxDynamicSQL> GetDynSQL() const { return DynSQL(); }
    // The dynamic SQL's SQL action for the dataset's place among its datasets.
    IPtr<IQxPersistAction> GetAction(TQxCustomDataSet* ADataSet) const;
    virtual TQxCustomDataSet* CreateDataset() = 0;

    // A field's value into an input row buffer under AFldName: texts, 32- and 64-bit integers, floats and
    // dates (as the day-based number); any other type fails an assertion.
    static void FieldDataToPsaInputParams(TField* mField, const String& mFldName, TQxInputRowBuffer* AInputParams);

    TQxOnGetDynamicSQLEvent OnGetDynamicSQL;
    const TFormatSettings& FormatSettings() const { return fFormatSettings; }

private:
    TFormatSettings fFormatSettings;
};
