// The published properties of fields, datasets and data sources: by name and through component streams.
#include "db/DbFixture.h"

#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"

TEST(DbPublished, FieldsTravelThroughAComponentStream) {
    // Reading with a nullptr instance has to create the component from the class name in the
    // stream, so the field classes are registered before anything is read.
    RegisterDBClasses();
    TComponent owner;
    auto* f = new TFloatField(&owner);
    f->SetName(u"PeopleAmount");
    f->SetFieldName(u"Amount");
    f->SetDisplayLabel(u"Suma");
    f->SetDisplayFormat(u"#,##0.00");
    f->SetVisible(false);
    f->SetCurrency(true);
    f->SetPrecision(10);
    TMemoryStream stream;
    WriteComponentToStream(&stream, f);
    // Writing leaves the position at the end of the stream; without the rewind the reader would
    // find no data.
    stream.SetPosition(0);
    // into an owner of its own: the name is taken in the first one
    TComponent other;
    TComponent* read = ReadComponentFromStream(&stream, nullptr, &other);
    ASSERT_NE(read, nullptr);
    auto* g = dynamic_cast<TFloatField*>(read);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->FieldName(), u"Amount");
    EXPECT_EQ(g->DisplayLabel(), u"Suma");
    EXPECT_EQ(g->DisplayFormat(), u"#,##0.00");
    EXPECT_FALSE(g->Visible());
    EXPECT_TRUE(g->Currency());
    EXPECT_EQ(g->Precision(), 10);
    // The test never set an alignment, so this is the one a float field has by itself.
    EXPECT_EQ(g->Alignment(), taRightJustify);
    // what was never set is not written: the label follows the field name
    auto* h = new TStringField(&owner);
    h->SetFieldName(u"Name");
    EXPECT_EQ(GetPropValue(h, u"DisplayLabel").AsString(), u"Name");
    EXPECT_FALSE(h->IsDisplayLabelStored());
    // An enumerated property accepts the name of its value as text, here turned into fkCalculated.
    SetPropValue(h, u"FieldKind", u"fkCalculated");
    EXPECT_EQ(h->FieldKind(), fkCalculated);
    SetPropValue(h, u"Size", 40);
    EXPECT_EQ(h->Size(), 40);
}

TEST_F(DbTest, ActiveReadFromAStreamWaitsForLoaded) {
    TDataSource src;
    SetPropValue(&src, u"AutoEdit", false);
    EXPECT_FALSE(src.AutoEdit());
    // The csReading flag is set by hand to imitate loading. While it is on, setting Active is only
    // remembered; Loaded, called once the flag is off, does the postponed opening.
    ds.SetComponentState(csReading, true);
    SetPropValue(&ds, u"Active", true);
    EXPECT_FALSE(ds.Active());
    ds.SetComponentState(csReading, false);
    ds.Loaded();
    EXPECT_TRUE(ds.Active());
    EXPECT_TRUE(GetPropValue(&ds, u"Active").AsBoolean());
    SetPropValue(&ds, u"Active", false);
    EXPECT_FALSE(ds.Active());
}

TEST_F(DbTest, PersistentFieldsAreStreamedAsTheDatasetsChildren) {
    RegisterDBClasses();
    // The dataset is given twice, for two different ties: as the constructor's owner, which frees
    // the field, and through SetDataSet, which puts it among the dataset's fields.
    auto* id = new TIntegerField(&ds);
    id->SetName(u"dsID");
    id->SetFieldName(u"ID");
    id->SetDataSet(&ds);
    auto* name = new TStringField(&ds);
    name->SetName(u"dsName");
    name->SetFieldName(u"Name");
    name->SetSize(30);
    name->SetRequired(true);
    name->SetDataSet(&ds);
    ds.SetAutoCalcFields(false);
    TMemoryStream stream;
    WriteComponentToStream(&stream, &ds);
    stream.SetPosition(0);

    TTestDataSet copy;
    // The columns match the streamed fields by name, type and size, so that the fields can bind to
    // them when the copy opens.
    copy.Columns = {{u"ID", ftInteger}, {u"Name", ftString, 30}};
    // Passing the copy makes the reader fill this existing dataset instead of creating another
    // one.
    ReadComponentFromStream(&stream, &copy);
    ASSERT_EQ(copy.FieldCount(), 2);
    EXPECT_EQ(copy.Fields()->Fields(0)->FieldName(), u"ID");
    EXPECT_EQ(copy.Fields()->Fields(0)->Owner(), &copy);
    EXPECT_EQ(copy.Fields()->Fields(1)->ClassName(), u"TStringField");
    EXPECT_EQ(copy.Fields()->Fields(1)->Size(), 30);
    EXPECT_TRUE(copy.Fields()->Fields(1)->Required());
    EXPECT_FALSE(copy.AutoCalcFields());
    copy.Open();
    // The appended values follow the field order, so reading A back through Name shows that the
    // streamed fields are bound to working storage.
    copy.AppendRecord({1, u"A"});
    EXPECT_EQ(copy.FieldByName(u"Name")->AsString(), u"A");
    copy.Close();
}
