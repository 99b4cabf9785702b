// The dataset helpers of grids and forms: append, post in the edit states, and field definitions made from
// a row of the backend.
#include <gtest/gtest.h>

#include "DataDataSetFixture.h"
#include "MemDataSetTestSupport.h"
#include "backend/uData.h"
#include "datasets/uDataset.h"

namespace {

// Exercises the CFxDataset helpers on an in-memory people dataset and on a test dataset that only
// receives field definitions. The first test drives one dataset through insert, post and append,
// so each step depends on the state and rows left by the step before. The second builds a backend
// row and compares the definitions made from its structure with a table of expected ones, by
// position.
class DatasetHelpers : public MemTestBase {};

TEST_F(DatasetHelpers, AppendInsertsIntoAnEmptyDatasetAndPostsOnlyWhenEditing) {
    auto ds = People(0);
    EXPECT_FALSE(CFxDataset::CanChangeDataset(ds.get()));
    EXPECT_FALSE(CFxDataset::CanChangeDataset(nullptr));
    CFxDataset::PostIfInEditModes(ds.get()); // browsing: nothing
    CFxDataset::Append(ds.get());
    EXPECT_EQ(ds->State(), dsInsert);
    EXPECT_TRUE(CFxDataset::CanChangeDataset(ds.get()));
    // already inserting into the empty dataset: appended
    ds->FieldByName(u"ID")->SetAsInteger(1);
    // This call finds an insert still pending and has to store it before starting the next one; if
    // it dropped the row, the list below would be 2 alone.
    CFxDataset::Append(ds.get());
    EXPECT_EQ(ds->State(), dsInsert);
    ds->FieldByName(u"ID")->SetAsInteger(2);
    CFxDataset::PostIfInEditModes(ds.get());
    EXPECT_EQ(ds->State(), dsBrowse);
    EXPECT_EQ(Ids(*ds), (std::vector<Integer>{1, 2}));
    ds->First();
    // The cursor stands on the first record, where a plain insert would give 3, 1, 2.
    CFxDataset::Append(ds.get());
    ds->FieldByName(u"ID")->SetAsInteger(3);
    CFxDataset::PostIfInEditModes(ds.get());
    EXPECT_EQ(Ids(*ds), (std::vector<Integer>{1, 2, 3})) << "with records it appends at the end";
    EXPECT_THROW(CFxDataset::Append(nullptr), EAssertionFailed);
}

TEST_F(DatasetHelpers, FieldDefinitionsFromARowOfTheBackend) {
    TQxInputRowBuffer row;
    row.NewStrData(u"NAZOV", u"Účet");
    row.NewIntData(u"POCET", 3);
    row.NewFloatData(u"SUMA", 1.5, dtFloat);
    // Made as text just like NAZOV, yet a date-time definition is expected for it.
    row.NewStrData(u"Platba$Date", u"2026-12-13");
    row.NewBlobData(u"OBRAZOK", TBytes{1, 2, 3});
    row.NewMemoData(u"POZNAMKA", u"text");
    TTestDataDataSet ds;
    // A leftover definition: if the fill added to the list instead of replacing it, the count
    // would be seven, not six.
    ds.FieldDefs()->Add(u"Stare", ftInteger);
    CFxDataset::FillDatasetDefs(row.Structure(), &ds);
    struct TExpected {
        const char16_t* Name;
        TFieldType Type;
        bool Sized;
    };
    const TExpected expected[] = {{u"NAZOV", ftWideString, true}, {u"POCET", ftInteger, false},
                                  {u"SUMA", ftFloat, false},   {u"Platba$Date", ftDateTime, false},
                                  {u"OBRAZOK", ftBlob, true},     {u"POZNAMKA", ftWideMemo, true}};
    ASSERT_EQ(ds.FieldDefs()->Count(), static_cast<Integer>(std::size(expected)));
    for (Integer i = 0; i < ds.FieldDefs()->Count(); ++i) {
        TFieldDef* d = ds.FieldDefs()->Items(i);
        SCOPED_TRACE(ToUtf8(d->Name()));
        EXPECT_EQ(d->Name(), expected[i].Name);
        EXPECT_EQ(d->DataType(), expected[i].Type);
        EXPECT_TRUE(d->Required());
        if (!expected[i].Sized) {
            EXPECT_EQ(d->Size(), 0);
        }
    }
    EXPECT_EQ(ds.FieldDefs()->Items(0)->Size(), row.Structure()->Field(0).GetCharLength());
}

} // namespace
