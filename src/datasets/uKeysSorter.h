// The sorter of the business-object datasets: a sort by field name becomes an order of the data collection by
// one business key of the class (its position in the dataset's keys definition), found by the key's
// expression, its name, the dataset's mapping list or the legacy field-name equivalences.
#pragma once

#include <vector>

#include "datasets/uQRLDataSetSorter.h"
#include "persist/uKeyDescriptions.h"

class TQxCustomObjectDataSet;

class TQxCustomDatasetKeysSorter : public TQRLCustomFieldListDataSetSorter {
    QX_CLASS(TQxCustomDatasetKeysSorter, TQRLCustomFieldListDataSetSorter)
public:
    explicit TQxCustomDatasetKeysSorter(TQxCustomObjectDataSet* ADataSet);
    ~TQxCustomDatasetKeysSorter() override;

    // The position in the class's key list of the key that sorts by AFieldName; -1 when none.
    Integer FindKeyIndex(const String& AFieldName);
    bool IsKeyField(const String& AFieldName) { return FindKeyIndex(AFieldName) != -1; }
    String KeyNameByIndex(Integer AKeyIndex);
    String KeyNameForField(const String& AFieldName);
    String MappedKeyName(const String& AFieldName);
    void ResyncAfterSort();
    TQxCustomObjectDataSet* DataSet() const { return fDataSet; }

protected:
    bool DoSortData(const IPtr<IQRLFieldsSortCrate>& ADataCrate) override;
    bool DoCanSortField(const String& AFieldName) override;
    void DoActualizeSortingInfo() override;
    TStrings* GetFieldList() override;
    virtual bool IsKeyUsable(const TQxBusinessKeyDescRecord& AKeyDesc) = 0;
    // Called when the dataset's keys definition lacks the key; answers whether it was added.
    virtual bool AddMissingKey(const String& AKeyName, bool ADescending, Integer& AKeyIndex);
    virtual IPtr<IQRLFieldsSortCrate> GetCurrentSortCrate();
    // The class's key list (from the class's template object).
    IPtr<IQxKeysStructure> ClassKeys();

private:
    struct TKeyEntry {
        String Text;
        Integer KeyIndex;
    };
    void BuildKeyLists();
    static Integer IndexOf(const std::vector<TKeyEntry>& AList, const String& AText);

    TQxCustomObjectDataSet* fDataSet;
    bool fBuilt = false;
    std::vector<TKeyEntry> fKeyNames;
    std::vector<TKeyEntry> fKeyExpressions;
};

// The sorter of the object, package and rows datasets: every key but the internal ones sorts, and the dataset's
// OnAfterSort hears of each sort.
class TQxObjectKeysSorter : public TQxCustomDatasetKeysSorter {
    QX_CLASS(TQxObjectKeysSorter, TQxCustomDatasetKeysSorter)
public:
    using TQxCustomDatasetKeysSorter::TQxCustomDatasetKeysSorter;

protected:
    bool IsKeyUsable(const TQxBusinessKeyDescRecord& AKeyDesc) override { return !AKeyDesc.HasFlag(kfInternal); }
    void DoAfterSort() override;
};
