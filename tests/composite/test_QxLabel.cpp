// The expression label: a report expression evaluated over the current business object of an object dataset,
// swapping its link with the data field.
#include <gtest/gtest.h>

#include "business/BusinessStubs.h"
#include "composite/uQxLabel.h"
#include "expressions/FieldObjects.h"
#include "expressions/iQRReportChannels.h"
#include "datasets/iDataSet.h"
#include "expressions/uEvalObj.h"
#include "persist/uParams.h"
#include "datasets/uQALMemoryData.h"
#include "expressions/uQRReportLibrary.h"
#include "system/uAppContext.h"
#include "platform/db/DB.h"
#include "platform/rtl/FormatSettings.h"

namespace {

// The object space of the label's report channel, in the top context.
class TLabelSpace : public StubObjectSpace {
    QX_CLASS(TLabelSpace, StubObjectSpace)
public:
    IPtr<IQxApplicationContext> GetAppContext() override { return GetTopAppContext(); }
};

class QxLabel : public ::testing::Test {
protected:
    void SetUp() override {
        fSaved = FormatSettings;
        FormatSettings = TFormatSettings::Invariant();
        // the report services the evaluator prepares names with
        CreateTopAppContext();
        RegisterReportServices(GetTopAppContext());
        Data = std::make_unique<TQxMemoryDataset>();
        Data->FieldDefs()->Add(u"Name", ftString, 20);
        Data->FieldDefs()->Add(u"Amount", ftInteger);
        Data->Open();
        Data->AppendRecord({u"Nájom", 120});
        Data->AppendRecord({u"Energie", 45});
        Data->First();
        Source = std::make_unique<TDataSource>();
        Source->SetDataSet(Data.get());
        Space = MakeIntf<IQxObjectSpace, TLabelSpace>();
        Label = std::make_unique<TQxLabel>();
        Label->SetCaption(u"before");
        Label->OnGetObjectSpace = TQxOnGetObjectSpaceEvent(this, &QxLabel::GiveSpace);
    }
    void GiveSpace(TObject*, IPtr<IQxObjectSpace>& ASpace) {
        ++SpaceAsked;
        ASpace = Space;
    }
    void TearDown() override {
        Label.reset();
        Space = nullptr;
        Source.reset();
        Data.reset();
        DisposeTopAppContext();
        FormatSettings = fSaved;
    }
    TFormatSettings fSaved;
    std::unique_ptr<TQxMemoryDataset> Data;
    std::unique_ptr<TDataSource> Source;
    std::unique_ptr<TQxLabel> Label;
    IPtr<IQxObjectSpace> Space;
    int SpaceAsked = 0;
};

} // namespace

// Only an object dataset has something to evaluate over: another dataset's rows give an empty caption.
TEST_F(QxLabel, ADatasetThatIsNoObjectDatasetGivesAnEmptyCaption) {
    Label->SetDataSource(Source.get());
    Label->SetExpression(u"Amount * 2");
    EXPECT_EQ(Label->Caption(), u"");
    EXPECT_TRUE(dynamic_cast<TQxDBExpressionLink*>(Label->DataLink()));
    Label->SetCaption(u"before");
    Data->Next();
    EXPECT_EQ(Label->Caption(), u"");
    EXPECT_EQ(SpaceAsked, 0); // nothing evaluated, so no evaluator and no channel
}

TEST_F(QxLabel, ADataFieldReplacesTheExpressionAndTheLinkOnTheSameSource) {
    Label->SetExpression(u"Amount + 1");
    EXPECT_EQ(Label->Caption(), u"before"); // no data source: nothing evaluated
    Label->SetDataSource(Source.get());
    Label->SetCaption(u"before");
    Label->Evaluate();
    EXPECT_EQ(Label->Caption(), u"");
    Label->SetDataField(u"Name");
    EXPECT_EQ(Label->Expression(), u"");
    EXPECT_TRUE(dynamic_cast<TQxFieldDataLink*>(Label->DataLink()));
    EXPECT_EQ(Label->DataSource(), Source.get());
    EXPECT_EQ(Label->Caption(), u"Nájom");
}

// A data field label's link is kept when its source or field is set again: setting the field of a label with a
// source asked for a link without end (the stack ran out).
TEST_F(QxLabel, TheSourceAndTheFieldSetAgainKeepTheFieldLink) {
    Label->SetDataSource(Source.get());
    TDataLink* link = Label->DataLink();
    Label->SetDataField(u"Name");
    Label->SetDataSource(Source.get());
    EXPECT_EQ(Label->DataLink(), link);
    EXPECT_EQ(Label->DataSource(), Source.get());
    EXPECT_EQ(Label->Caption(), u"Nájom");
}

TEST_F(QxLabel, BlankExpressionsAndEmptyDatasetsLeaveOrClearTheCaption) {
    Label->SetDataSource(Source.get());
    Label->SetExpression(u"   ");
    EXPECT_EQ(Label->Caption(), u"before");
    TQxMemoryDataset empty;
    empty.FieldDefs()->Add(u"Amount", ftInteger);
    empty.Open();
    Source->SetDataSet(&empty);
    Label->SetExpression(u"Amount");
    EXPECT_EQ(Label->Caption(), u"");
    Source->SetDataSet(nullptr);
}

namespace {

// An object dataset: one business object per row.
class TObjectRows : public TQxMemoryDataset, public IQxObjectDataSetCurrent {
public:
    std::vector<IPtr<IQxBusinessObject>> Objects;
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxMemoryDataset::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    IPtr<IQxBusinessObject> GetCurrentObject() override {
        const Integer i = RecNo() - 1;
        return IsEmpty() || i < 0 || i >= Integer(Objects.size()) ? nullptr : Objects[size_t(i)];
    }
};

IPtr<IQxBusinessObject> NewInvoice(const String& ATitle) {
    auto* o = new FieldsObject();
    o->Fields.Add(u"Title", dtString, [ATitle](TQxParameter* p) { p->SetAsString(ATitle); });
    o->Fields.Add(u"Secret", dtString, [](TQxParameter*) {});
    return IPtr<IQxBusinessObject>(static_cast<IQxBusinessObject*>(o));
}

} // namespace

TEST_F(QxLabel, AnObjectDatasetGivesItsCurrentBusinessObjectAndProtectedValuesAreMasked) {
    TObjectRows rows;
    rows.FieldDefs()->Add(u"ID", ftInteger);
    rows.Open();
    rows.AppendRecord({1});
    rows.AppendRecord({2});
    rows.First();
    rows.Objects = {NewInvoice(u"Faktúra 1"), NewInvoice(u"Faktúra 2")};
    Source->SetDataSet(&rows);
    Label->SetDataSource(Source.get());
    Label->SetExpression(u"Title");
    EXPECT_EQ(Label->Caption(), u"Faktúra 1");
    rows.Next();
    EXPECT_EQ(Label->Caption(), u"Faktúra 2");
    Label->SetExpression(u"Secret");
    EXPECT_EQ(Label->Caption(), u"*****");
    // errors do not raise: their text is the caption
    Label->SetExpression(u"Nope + 1");
    EXPECT_NE(Label->Caption(), u"*****");
    EXPECT_FALSE(Label->Caption().empty());
    // one channel for the label's evaluator, opened once and dropped with the label
    EXPECT_EQ(SpaceAsked, 1);
    Label.reset();
    Source->SetDataSet(nullptr);
}
