// Steps and unreached events of the datasets and their fields.
#include "FreeingSteps.h"

namespace freeing {

void AddDataSteps(TSteps&) {}

void AddDataNotReached(TLeftOuts& AList) {
    AList.insert(AList.end(), {
        {u"TQxDataDataSet", u"", "the dataset is staged empty: its records come from business objects or a package the check does not make"},
        {u"TDataSet", u"OnCalcFields", "the staged dataset has no calculated or lookup field"},
        {u"TDataSet", u"OnFilterRecord", "the staged dataset is not filtered"},
        {u"TDataSet", u"OnEditError", "the memory store refuses no edit, post or delete"},
        {u"TDataSet", u"OnPostError", "the memory store refuses no edit, post or delete"},
        {u"TDataSet", u"OnDeleteError", "the memory store refuses no edit, post or delete"},
        {u"TRxMemoryData", u"OnGetFieldFormatDecimalPlaces", "asked while a numeric field's display format is worked out, which no step asks"},
        {u"TRxMemoryData", u"OnGetFieldPrecision", "asked by a grid's numeric cell editor"},
        {u"TQALMemoryDataset", u"OnBeforeSort", "runs when the records are sorted, which no step asks"},
        {u"TQALMemoryDataset", u"OnAfterSort", "runs when the records are sorted, which no step asks"},
        {u"TQALMemoryDataset", u"OnDatasetSorted", "runs when the records are sorted, which no step asks"},
        {u"TQALMemoryDataset", u"OnGetHasUnicodeData", "asked by the expression evaluator, which no step runs"},
        {u"TQxMemoryDataset", u"OnGetCLSIDForField", "asked by the expression evaluator, which no step runs"},
    });
}

} // namespace freeing
