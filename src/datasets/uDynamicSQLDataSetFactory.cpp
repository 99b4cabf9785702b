/*
 * Asks an event handler for the dynamic SQL whenever it is needed, finds a dataset's SQL action in
 * it and copies field values into input row buffers. The dynamic SQL is not cached, so a handler
 * may answer with a different one next time.
 */
#include "datasets/uDynamicSQLDataSetFactory.h"

#include "backend/uData.h"
#include "datasets/uDataset.h"
#include "platform/db/DB.h"
#include "runtime/iFormatSettings.h"

TQxDynamicSQLDataSetFactory::TQxDynamicSQLDataSetFactory() : fFormatSettings(QRLFormatSettings::New()) {}

TQxDynamicSQLDataSetFactory::TQxDynamicSQLDataSetFactory(const TQxOnGetDynamicSQLEvent& AOnGetDynamicSQL)
    : OnGetDynamicSQL(AOnGetDynamicSQL), fFormatSettings(QRLFormatSettings::New()) {}

IPtr<IQxDynamicSQL> TQxDynamicSQLDataSetFactory::DynSQL() const {
    IPtr<IQxDynamicSQL> r;
    // A handler that sets nothing leaves the result nil, just like a missing handler.
    if (OnGetDynamicSQL) OnGetDynamicSQL(r);
    return r;
}

IPtr<IQxPersistAction> TQxDynamicSQLDataSetFactory::GetAction(TQxCustomDataSet* ADataSet) const {
    IPtr<IQxDynamicSQL> dyn = DynSQL();
    // Unlike DynSQL, which may answer nil, this needs a handler that supplies a dynamic SQL.
    QX_ASSERT(dyn);
    return dyn->GetSQLAction(dyn->IndexOfDataSet(ADataSet));
}

void TQxDynamicSQLDataSetFactory::FieldDataToPsaInputParams(TField* mField, const String& mFldName,
                                                            TQxInputRowBuffer* AInputParams) {
    QX_ASSERT(mField && AInputParams);
    switch (mField->DataType()) {
    case ftString:
    case ftWideString: AInputParams->NewStrData(mFldName, mField->AsString()); break;
    case ftInteger: AInputParams->NewIntData(mFldName, mField->AsInteger()); break;
    // Dates and times travel as floats: noon adds 0.5 to the day number.
    case ftFloat:
    case ftDate:
    case ftTime:
    case ftDateTime: AInputParams->NewFloatData(mFldName, mField->AsFloat(), dtFloat); break;
    case ftLargeint: AInputParams->NewInt64Data(mFldName, mField->AsLargeInt()); break;
    default: QX_ASSERT(false);
    }
}
