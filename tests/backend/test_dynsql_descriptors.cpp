// Dynamic-SQL descriptors through the repository on a temporary database: the dynamic SQL with all its
// parts, older and damaged streams, program points, reporting groups, relations, templates and
// business-field info, their iterators, and the process-wide program-point maps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>
#include <thread>

#include "DynSqlTestSupport.h"
#include "persist/uParams.h"
#include "platform/rtl/StringList.h"
#include "runtime/iGenericsCollectionsFactory.h"
#include "runtime/iQRLGuids.h"
#include "system/QALPcre.h"
#include "system/uAppContext.h"
#include "system/uError.h"

using namespace backend_test;

namespace {

// The two SQL ids differ in their last byte alone, and so do the two point ids, so a lookup that
// ignored the end of an id would mix them up.
const TGUID CSql = QxGuid("{6B0A2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
const TGUID CSql2 = QxGuid("{6B0A2C3D-4E5F-4061-8273-94A5B6C7D8EA}");
const TGUID CPoint = QxGuid("{7C0A2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
const TGUID CPoint2 = QxGuid("{7C0A2C3D-4E5F-4061-8273-94A5B6C7D8EA}");
// Serves as a controller id in one test and as a site id in another; the tests need it to come
// back unchanged, nothing more.
const TGUID CCtrl = QxGuid("{01020304-0506-0708-090A-0B0C0D0E0F10}");

// Every case on both engines: the descriptors' repository in an SQLite file and in a Firebird database.
class DynSqlDescriptors : public ::testing::TestWithParam<backend_test::Engine> {
protected:
    // The engine check comes first, so a test that cannot run stops before any registration. The
    // program-point maps are process-wide, hence they are emptied here as well as in TearDown.
    void SetUp() override {
        KB_SKIP_WITHOUT_ENGINE(GetParam());
        InitializePCRE();
        RegisterDynSqlClasses();
        CFxDynSql::FreeProgPoints();
    }
    // Takes away a loader installed by the test and then drops the maps it filled; otherwise the
    // next test would be answered from this one's entries.
    void TearDown() override {
        CFxDynSql::SetFillProgPoints(nullptr);
        CFxDynSql::FreeProgPoints();
    }

    // A dynamic SQL with two datasets, two conditions and two keys.
    void WriteSample(const TGUID& AID) {
        TQxDynamicSQLDescriptor d(Host.Context);
        // A failed ASSERT returns from this helper and not from the calling test, which goes on
        // and has to notice the missing data by its own checks.
        ASSERT_TRUE(d.Open(AID, toWriteOnly));
        d.Name = u"Zákazníci";
        d.System = true;
        d.NationalLocalization = u"SK";
        d.ControllerCLSID = CCtrl;
        d.SingleKeys = true;
        auto* main = d.NewDataSet();
        main->Name = u"MAIN";
        main->SQL = u"SELECT {FIELDS} FROM T A {JOIN} {WHERE}";
        main->DisplayLabel = u"Hlavný";
        // Read back as none(), which must stay distinct from the all() that a key from a version 1
        // stream gets.
        main->SetLegislatives(TQxLegislatives()); // no legislative at all
        auto* alias = main->NewAlias();
        alias->Alias = u"B";
        alias->CLSID = u"CLS";
        alias->Prefix = u"P_";
        alias->Description = u"Adresa";
        alias->JoinSQL = u"LEFT JOIN ADDR B ON B.PARENT_ID = A.ID";
        auto* f = main->NewField();
        f->Expression = u"A.NAME";
        f->FieldName = u"NAME";
        f->DisplayLabel = u"Meno";
        f->PackedCLSID = u"X";
        f->FieldSize = 40;
        f->DataType = dtString;
        f->NationalLocalization = u"CZ, CH";
        auto* detail = d.NewDataSet();
        detail->Name = u"DETAIL";
        detail->Master = u"MAIN";
        detail->SQL = u"SELECT * FROM D WHERE D.ID = :ID";
        auto* c = d.NewCondition();
        c->ID = u"Name";
        // DataSet is the position of a dataset in the descriptor, not an id: 0 is MAIN and 1 is
        // DETAIL, in the order they were created.
        c->DataSet = 0;
        c->ParentID = u"P";
        c->DataType = ctSpecial;
        c->SpecialSubtype = 17;
        c->Caption = u"Názov";
        c->Params()->Add(u"Hidden=True");
        c->Params()->Add(u"Values='a;b'");
        c->Template = u"T";
        c->Alias = u"A";
        // The range is added before the single value on purpose of order: the reader finds
        // ckSingle at index 0, because the stored order follows the kind and not the calls.
        c->NewKindParams(ckRange)->SQL()->Add(u"A.X BETWEEN {:VALUE} AND {:HIGH}");
        c->NewKindParams(ckSingle)->SQL()->Add(u"A.X = {:VALUE}");
        auto* c2 = d.NewCondition();
        c2->ID = u"Other";
        c2->DataSet = 1;
        // No dataset is given for this key; the reading test finds it under dataset 0.
        auto* k = d.NewKey();
        k->ID = u"Code";
        k->SQL = u"A.Code";
        k->DisplayLabel = u"Kód";
        k->Hidden = true;
        auto* k2 = d.NewKey();
        k2->ID = u"K1";
        k2->DataSet = 1;
        d.Flush();
    }

    // The fixture's members are built before SetUp can skip the test, so the host is created on
    // the engine UsableEngine returns and not directly on the parameter.
    ReposHost Host{backend_test::UsableEngine(GetParam())};
};

TEST_P(DynSqlDescriptors, DynamicSqlWrittenAndReadBack) {
    WriteSample(CSql);
    TQxDynamicSQLDescriptor d(Host.Context);
    ASSERT_TRUE(d.Open(CSql, toReadOnly));
    // WriteSample goes through the current writer, so this is the version it produces. A change of
    // the stream format moves this number, while the version 1 stream further down must still be
    // readable.
    EXPECT_EQ(d.ReadVersion(), 6);
    EXPECT_EQ(d.SQLID(), CSql);
    EXPECT_EQ(d.Name, u"Zákazníci");
    EXPECT_TRUE(d.System);
    EXPECT_EQ(d.NationalLocalization, u"SK");
    EXPECT_EQ(d.ControllerCLSID, CCtrl);
    EXPECT_TRUE(d.SingleKeys);
    ASSERT_EQ(d.DataSetCount(), 2);
    // Datasets, fields and conditions are found without regard to letter case: main finds MAIN,
    // name finds NAME and NAME finds Name.
    auto* main = d.DataSetByName(u"main");
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->SQL, u"SELECT {FIELDS} FROM T A {JOIN} {WHERE}");
    EXPECT_EQ(main->DisplayLabel, u"Hlavný");
    EXPECT_TRUE(main->Legislatives().none());
    ASSERT_EQ(main->AliasCount(), 1);
    EXPECT_EQ(main->GetAliases(0)->Description, u"Adresa");
    // The binding is derived from the join text: in B.PARENT_ID = A.ID it yields ID, the column on
    // the side of A, and not PARENT_ID of the joined table.
    EXPECT_EQ(main->GetAliases(0)->SQLJoinBinding().FieldName, u"ID");
    ASSERT_EQ(main->FieldCount(), 1);
    auto* f = main->FieldByName(u"name");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Expression, u"A.NAME");
    EXPECT_EQ(f->FieldSize, 40);
    EXPECT_EQ(f->DataType, dtString);
    EXPECT_EQ(f->NationalLocalization, u"CZ, CH");
    EXPECT_EQ(d.GetDataSets(1)->Master, u"MAIN");
    // Derived from the detail's SQL, where :ID is the sole parameter; WriteSample never sets it.
    EXPECT_EQ(d.GetDataSets(1)->MasterFields(), u"ID");
    ASSERT_EQ(d.ConditionCount(), 2);
    auto* c = d.GetCondition(u"NAME");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->DataType, ctSpecial);
    EXPECT_EQ(c->SpecialSubtype, 17);
    EXPECT_EQ(c->Caption, u"Názov");
    EXPECT_EQ(c->Params()->Count(), 2);
    // The value is the raw text after the equals sign: its apostrophes stay and the semicolon does
    // not split it.
    EXPECT_EQ(c->Params()->Values(u"Values"), u"'a;b'");
    ASSERT_EQ(c->KindParamsCount(), 2);
    // stored in ascending kind order
    EXPECT_EQ(c->KindParams(0)->Kind(), ckSingle);
    EXPECT_EQ(c->GetKindParams(ckRange)->SQL()->Strings(0), u"A.X BETWEEN {:VALUE} AND {:HIGH}");
    ASSERT_EQ(d.KeyCount(), 2);
    EXPECT_TRUE(d.GetKey(u"Code", 0)->Hidden);
    EXPECT_EQ(d.GetKey(u"Code", 0)->DisplayLabel, u"Kód");
    // Key lookup, unlike the lookups above, minds letter case, and it also needs the right
    // dataset: K1 is found in dataset 1 but neither as k1 nor in dataset 0.
    EXPECT_EQ(d.GetKey(u"k1", 1), nullptr);
    EXPECT_NE(d.GetKey(u"K1", 1), nullptr);
    EXPECT_EQ(d.GetKey(u"K1", 0), nullptr);

    // reading again holds the stored parts once
    d.Refresh();
    EXPECT_EQ(d.DataSetCount(), 2);
    EXPECT_EQ(d.ConditionCount(), 2);
    EXPECT_EQ(d.KeyCount(), 2);
}

TEST_P(DynSqlDescriptors, DeletingADatasetMovesConditionsAndKeys) {
    // The descriptor is never opened: parts can be added, moved and deleted in memory alone.
    TQxDynamicSQLDescriptor d(Host.Context);
    auto* d0 = d.NewDataSet();
    auto* d1 = d.NewDataSet();
    auto* d2 = d.NewDataSet();
    // A new dataset gets a generated name of eight characters, different for each of the two
    // compared here, before the caller sets one.
    EXPECT_EQ(d0->Name.size(), 8u);
    EXPECT_NE(d0->Name, d1->Name);
    std::vector<TQxDynamicSQLConditionDesc*> cs;
    for (Integer i : {0, 1, 2}) {
        cs.push_back(d.NewCondition());
        cs.back()->DataSet = i;
    }
    auto* k = d.NewKey();
    k->DataSet = 2;
    // Removing position 1 shifts what pointed behind it and sends what pointed at it to the first
    // dataset: conditions at 0, 1, 2 become 0, 0, 1, and the key at 2 becomes 1. Without the shift
    // they would refer to a position that no longer exists.
    d.DeleteDataSet(d1);
    EXPECT_EQ(d.DataSetCount(), 2);
    EXPECT_EQ(d.GetDataSets(1), d2);
    EXPECT_EQ(cs[0]->DataSet, 0);
    EXPECT_EQ(cs[1]->DataSet, 0);
    EXPECT_EQ(cs[2]->DataSet, 1);
    EXPECT_EQ(k->DataSet, 1);
    d.DeleteCondition(cs[1]);
    d.DeleteKey(k);
    EXPECT_EQ(d.ConditionCount(), 2);
    EXPECT_EQ(d.KeyCount(), 0);
}

TEST_P(DynSqlDescriptors, OlderAndDamagedStreams) {
    // Builds a version 1 stream value by value. Nothing in it names a field, so the order and type
    // of these writes are the format; changing one shifts the reading of what follows.
    auto v1 = [](bool AWithListEnd) {
        return StreamOf([&](TQxWriter& w) {
            w.WriteInteger(72);
            // The version, which ReadVersion returns and which decides what the reader expects
            // next.
            w.WriteInteger(1);
            w.WriteBoolean(true);
            w.WriteString(u"Stará");
            WriteGuidBytes(w, CCtrl);
            w.WriteInteger(1); // no SingleKeys: the condition count follows
            for (const char16_t* s : {u"C1"}) w.WriteString(s);
            w.WriteInteger(0);
            w.WriteString(u"");
            w.WriteInteger(ctInteger);
            // A value with no counterpart among the checks, yet the reader has to consume it: the
            // 3 that follows must arrive as SpecialSubtype.
            w.WriteString(u"obsolete");
            w.WriteInteger(3);
            w.WriteString(u"Cap");
            w.WriteString(u"A=1\r\n");
            w.WriteString(u"Tpl");
            w.WriteString(u"A");
            // The kinds are written as pairs of number and text without a count, so the list end
            // is the sole sign that they are over.
            w.WriteListBegin();
            w.WriteInteger(ckSingle);
            w.WriteString(u"A.X = {:VALUE}\r\n");
            w.WriteInteger(ckSingle); // twice: the last text stays
            w.WriteString(u"A.Y = {:VALUE}\r\n");
            // Without the list end, the dataset count 1 stands where the reader expects another
            // kind or the end, and the strings after it no longer fit.
            if (AWithListEnd) w.WriteListEnd();
            w.WriteInteger(1);
            for (const char16_t* s : {u"MAIN", u"SELECT 1", u"", u"Hlavný"}) w.WriteString(s);
            w.WriteInteger(1);
            for (const char16_t* s : {u"A", u"CLS", u"", u"Popis"}) w.WriteString(s);
            w.WriteInteger(1);
            for (const char16_t* s : {u"A.N", u"N", u"Meno", u""}) w.WriteString(s);
            w.WriteInteger(10);
            w.WriteInteger(dtInteger);
            w.WriteInteger(1);
            for (const char16_t* s : {u"K", u"A.K"}) w.WriteString(s);
            w.WriteInteger(0);
            w.WriteString(u"Kľúč");
        });
    };
    // Puts the raw bytes under the path where the descriptor looks for this id, which bypasses the
    // current writer.
    StoreData(Host, u"\\DYNSQL\\DYNSQLS\\" + QRLGuid::Pack(CSql), v1(true));
    TQxDynamicSQLDescriptor d(Host.Context);
    ASSERT_TRUE(d.Open(CSql, toReadOnly));
    EXPECT_EQ(d.ReadVersion(), 1);
    EXPECT_EQ(d.Name, u"Stará");
    EXPECT_FALSE(d.SingleKeys);
    EXPECT_TRUE(d.NationalLocalization.empty());
    ASSERT_EQ(d.ConditionCount(), 1);
    EXPECT_EQ(d.GetConditions(0)->DataType, ctInteger);
    EXPECT_EQ(d.GetConditions(0)->SpecialSubtype, 3);
    // The stream holds ckSingle twice, but a kind occurs once in a condition, so the second entry
    // overwrites the first instead of adding to it.
    EXPECT_EQ(d.GetConditions(0)->KindParamsCount(), 1);
    EXPECT_EQ(d.GetConditions(0)->GetKindParams(ckSingle)->SQL()->Strings(0), u"A.Y = {:VALUE}");
    ASSERT_EQ(d.DataSetCount(), 1);
    // A version 1 alias ends after four strings, so the join text is missing from the stream and
    // has to come out empty.
    EXPECT_TRUE(d.GetDataSets(0)->GetAliases(0)->JoinSQL.empty());
    EXPECT_EQ(d.GetDataSets(0)->GetFields(0)->DataType, dtInteger);
    ASSERT_EQ(d.KeyCount(), 1);
    // The version 1 key ends with its label. The absent values get defaults that leave it visible
    // and valid for every legislative.
    EXPECT_FALSE(d.GetKeys(0)->Hidden);
    EXPECT_TRUE(d.GetKeys(0)->Legislatives().all());

    // a missing list end is a damaged stream, reported as the open's error
    StoreData(Host, u"\\DYNSQL\\DYNSQLS\\" + QRLGuid::Pack(CSql2), v1(false));
    TQxDynamicSQLDescriptor bad(Host.Context);
    try {
        // A try block is used instead of EXPECT_THROW because the error code is checked as well;
        // the failure line is reached when Open returns, whatever its result.
        bad.Open(CSql2, toReadOnly);
        ADD_FAILURE() << "a damaged stream was read";
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 1805);
    }
}

TEST_P(DynSqlDescriptors, ProgramPointsGroupsTemplatesAndFieldInfo) {
    {
        // The group, the template and the field info share one id without clashing, and each reads
        // back its own content. The inner block destroys the writers before the readers open.
        TQxRepGroupDescriptor g(Host.Context);
        ASSERT_TRUE(g.Open(CPoint, toWriteOnly));
        g.Name = u"Skupina";
        g.SiteID = CCtrl;
        g.Flush();
        TQxTemplateDescriptor t(Host.Context);
        ASSERT_TRUE(t.Open(CPoint, toWriteOnly));
        t.Name = u"Šablóna";
        t.DataType = ctDateTime;
        t.SpecialSubType = 4;
        t.Caption = u"Dátum";
        t.DefaultAlias = u"A";
        t.Params()->Add(u"X=1");
        t.Description()->Add(u"riadok");
        // The name 2 given here is the key under which ParamAsString finds the text after reading.
        t.ConditionKinds()->NewFromDataType(dtString, u"2")->SetAsString(u"A.D BETWEEN {:VALUE} AND {:HIGH}");
        t.Flush();
        TQxBOFieldInfoDescriptor fi(Host.Context);
        ASSERT_TRUE(fi.Open(CPoint, toWriteOnly));
        fi.NewFieldInfo(1, 7, true);
        fi.NewFieldInfo(2, 3, false);
        fi.NewFieldInfo(1, 9, false); // replaces code 1, which moves to the end
        EXPECT_EQ(fi.BOFieldInfoCount(), 2);
        fi.Flush();
    }
    TQxRepGroupDescriptor g(Host.Context);
    ASSERT_TRUE(g.Open(CPoint, toReadOnly));
    EXPECT_EQ(g.Name, u"Skupina");
    EXPECT_EQ(g.SiteID, CCtrl);
    TQxTemplateDescriptor t(Host.Context);
    ASSERT_TRUE(t.Open(CPoint, toReadOnly));
    EXPECT_EQ(t.Name, u"Šablóna");
    EXPECT_EQ(t.DataType, ctDateTime);
    EXPECT_EQ(t.SpecialSubType, 4);
    EXPECT_EQ(t.Params()->Strings(0), u"X=1");
    EXPECT_EQ(t.Description()->Strings(0), u"riadok");
    EXPECT_EQ(t.ConditionKinds()->ParamAsString(u"2", u""), u"A.D BETWEEN {:VALUE} AND {:HIGH}");
    TQxBOFieldInfoDescriptor fi(Host.Context);
    ASSERT_TRUE(fi.Open(CPoint, toReadOnly));
    ASSERT_EQ(fi.BOFieldInfoCount(), 2);
    // The codes were added as 1, 2 and then 1 again, so the stored order is 2, 1, and code 1
    // carries the mask 9 and the null flag of the last call.
    EXPECT_EQ(fi.GetFieldInfo(0)->FieldCode(), 2);
    EXPECT_EQ(fi.GetFieldInfo(1)->FieldCode(), 1);
    EXPECT_EQ(fi.GetFieldInfo(1)->SecurityMask(), 9);
    EXPECT_FALSE(fi.GetFieldInfo(1)->WithNull());
    // A refresh that added to the list without clearing it would leave four entries.
    fi.Refresh();
    EXPECT_EQ(fi.BOFieldInfoCount(), 2);

    // a reporting group of version 3 has no site
    StoreData(Host, u"\\DYNSQL\\REPORTING_GROUPS\\" + QRLGuid::Pack(CPoint2), StreamOf([](TQxWriter& w) {
                  w.WriteInteger(74);
                  // The version number: the values below end with the name, and a reader that went
                  // on to ask for a site would run past the end of the stream.
                  w.WriteInteger(3);
                  w.WriteBoolean(false);
                  w.WriteString(u"CZ");
                  w.WriteString(u"Stará skupina");
              }));
    TQxRepGroupDescriptor old(Host.Context);
    ASSERT_TRUE(old.Open(CPoint2, toReadOnly));
    EXPECT_EQ(old.Name, u"Stará skupina");
    EXPECT_TRUE(QRLGuid::IsNull(old.SiteID));
    // The set has its lowest bit alone; the one localization text in the stream is CZ.
    EXPECT_EQ(old.Legislatives(), TQxLegislatives(1));
}

TEST_P(DynSqlDescriptors, IteratorsCreateListAndDelete) {
    {
        TQxDynamicSQLIterator it(Host.Context);
        EXPECT_EQ(it.GetCount(), 0);
        // The iterator hands back a descriptor that is already open for the given id; the caller
        // fills it in and flushes it to store it.
        auto* d = it.NewSQL(CSql);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(d->IsOpen());
        d->Name = u"Prvý";
        d->Flush();
        it.NewSQL(CSql2)->Flush();
    }
    {
        // A new iterator is used so that the count and the name come from the repository and not
        // from the objects created above.
        TQxDynamicSQLIterator it(Host.Context);
        ASSERT_EQ(it.GetCount(), 2);
        // Items are named by the packed id, not by the Name property, and come back as a base
        // type, hence the cast and the null check.
        auto* d = dynamic_cast<TQxDynamicSQLDescriptor*>(it.ItemByName(QRLGuid::Pack(CSql)));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Name, u"Prvý");
        EXPECT_TRUE(it.DeleteSQL(CSql));
        // Deleting an id that is already gone is answered with false and raises nothing.
        EXPECT_FALSE(it.DeleteSQL(CSql));
        EXPECT_EQ(it.GetCount(), 1);
    }
    // Yet another iterator shows that the deletion reached the repository and not just the list of
    // the one that made it.
    EXPECT_EQ(TQxDynamicSQLIterator(Host.Context).GetCount(), 1);
    EXPECT_EQ(CFxDynSql::GetDynSourceName(Host.Context, CSql), u"");

    {
        TQxProgPointIterator points(Host.Context);
        auto* p = points.NewProgPoint(CPoint);
        p->Name = u"Bod";
        p->Flush();
        // The iterator is bound to one program point, and a relation it creates takes that point
        // as its Master.
        TQxProgPointRelationsIterator rel(Host.Context, CPoint);
        auto* r = rel.NewRelation(CSql2);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->Master, CPoint);
        r->System = true;
        r->Flush();
    }
    TQxProgPointRelationsIterator rel(Host.Context, CPoint);
    ASSERT_EQ(rel.GetCount(), 1);
    auto* r = dynamic_cast<TQxProgPointRelationDescriptor*>(rel.GetItems(0));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->IsOpen());
    EXPECT_TRUE(r->System);
    EXPECT_EQ(r->ID(), CSql2);
    // relations live in the key of their program point
    TQxRepository repo(Host.Context, true);
    // A plain repository looks at the keys directly, so the nesting of the relation under its
    // point is checked without the descriptors.
    repo.SetRootKey(ROOT);
    EXPECT_TRUE(repo.KeyExists(u"\\DYNSQL\\PROGPOINTS\\" + QRLGuid::Pack(CPoint) + u"\\" + QRLGuid::Pack(CSql2)));
    // CSql has no relation to this point, so there is nothing to delete and the count stays at one
    // until the next call.
    EXPECT_FALSE(rel.DeleteRelation(CSql));
    EXPECT_TRUE(rel.DeleteRelation(CSql2));
    EXPECT_EQ(rel.GetCount(), 0);
    TQxProgPointIterator points(Host.Context);
    EXPECT_TRUE(points.DeleteProgPoint(CPoint));
    EXPECT_FALSE(repo.KeyExists(u"\\DYNSQL\\PROGPOINTS\\" + QRLGuid::Pack(CPoint)));
}

// An open that raises (a damaged stream) keeps the program point and the ID the relation had, so it opens
// again by them; the descriptor is closed, as after any refused read.
TEST_P(DynSqlDescriptors, ARelationOpenThatRaisesKeepsItsProgramPoint) {
    {
        TQxProgPointRelationDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(CPoint, CSql, toWriteOnly));
        w.System = true;
        w.Flush();
    }
    // The stream holds a single integer and ends there, so the open starts to read and then
    // raises.
    StoreData(Host, u"\\DYNSQL\\PROGPOINTS\\" + QRLGuid::Pack(CPoint2) + u"\\" + QRLGuid::Pack(CSql2),
              StreamOf([](TQxWriter& w) { w.WriteInteger(5); }));
    // The cases differ in whether the descriptor was open before the failing call, and in which
    // mode.
    for (const OpenedBefore& c : OpenedBeforeCases) {
        SCOPED_TRACE(c.Name);
        TQxProgPointRelationDescriptor d(Host.Context);
        if (c.Opened) ASSERT_TRUE(d.Open(CPoint, CSql, c.OpenedAs));
        // Taken before the failing open, since the point and the id that call asks for must not
        // replace them.
        const TGUID master = d.Master;
        const TGUID id = d.ID();
        EXPECT_THROW(d.Open(CPoint2, CSql2, toReadOnly), QxError);
        EXPECT_EQ(d.Master, master);
        EXPECT_EQ(d.ID(), id);
        // This also holds for the case that opened nothing, so its OpenedAs has to match the mode
        // of a fresh descriptor.
        EXPECT_EQ(d.TypeOpen(), c.OpenedAs);
        EXPECT_FALSE(d.IsOpen());
        if (c.Opened) {
            // Opens by the descriptor's own values: a half-replaced pair, such as the new point
            // with the old id, would find no such relation. System being true shows that the first
            // relation was read.
            ASSERT_TRUE(d.Open(d.Master, d.ID(), toReadOnly));
            EXPECT_TRUE(d.System);
        }
    }
}

TEST_P(DynSqlDescriptors, ProgramPointMaps) {
    {
        TQxProgPointIterator points(Host.Context);
        points.NewProgPoint(CPoint)->Name = u"Faktúry";
        // The point just created is the only item, so position 0 is the one named in the line
        // before.
        points.GetItems(0)->Flush();
        TQxProgPointRelationsIterator rel(Host.Context, CPoint);
        rel.NewRelation(CSql)->Flush();
    }
    WriteSample(CSql);
    // The first request loads both maps; the lookups by source below are answered from the same
    // load.
    EXPECT_EQ(CFxDynSql::GetProgPointName(Host.Context, CPoint), u"Faktúry");
    EXPECT_EQ(CFxDynSql::GetProgPointName(Host.Context, CPoint2), u"");
    EXPECT_EQ(CFxDynSql::GetProgPointForDynSource(Host.Context, CSql), QRLGuid::Pack(CPoint));
    // The two lookups report a miss differently: a point without a name gives an empty string, a
    // source without a point gives the packed null id. Callers have to test for the right one.
    EXPECT_EQ(CFxDynSql::GetProgPointForDynSource(Host.Context, CSql2), QRLGuid::NullPacked());
    auto guids = CFxCollectionsFactory<String>::NewStrings();
    // The list is replaced and not extended: the stale entry is gone and the count is 1.
    guids->Add(u"stale");
    CFxDynSql::FillProgPointGuids(Host.Context, guids);
    ASSERT_EQ(guids->GetCount(), 1);
    EXPECT_EQ(guids->GetString(0), QRLGuid::Pack(CPoint));
    EXPECT_EQ(guids->GetDataValue(0), u"Faktúry");
    EXPECT_EQ(CFxDynSql::GetDynSourceName(Host.Context, CSql), u"Zákazníci");

    // kept until freed
    {
        TQxProgPointIterator points(Host.Context);
        points.NewProgPoint(CPoint2)->Name = u"Nový";
        points.ItemByName(QRLGuid::Pack(CPoint2))->Flush();
    }
    // The point is stored by now, but the maps were loaded earlier and do not notice. Code that
    // adds points has to call FreeProgPoints before the new names can be seen.
    EXPECT_EQ(CFxDynSql::GetProgPointName(Host.Context, CPoint2), u"");
    CFxDynSql::FreeProgPoints();
    EXPECT_EQ(CFxDynSql::GetProgPointName(Host.Context, CPoint2), u"Nový");

    // the top application context answers the condition question
    EXPECT_FALSE(CFxDynSql::ExistConditionByName(u"Name", CSql));
    CreateTopAppContext();
    // Gives the top context the same files as the host, so it sees the sample written above.
    RegisterHostStorageServices(GetTopAppContext(), Host.LocalFile, Host.ServerFile);
    EXPECT_TRUE(CFxDynSql::ExistConditionByName(u"name", CSql));
    EXPECT_FALSE(CFxDynSql::ExistConditionByName(u"Missing", CSql));
    EXPECT_FALSE(CFxDynSql::ExistConditionByName(u"Name", CSql2));
    // The context is global, so it is taken down here and does not reach the following tests.
    DisposeTopAppContext();
}

// Counts the loads. It is atomic because loaders run on whichever thread asks first, and each test
// that uses it sets it to zero.
std::atomic<int> gFills{0};

void SlowFill(const IPtr<IQxApplicationContext>&, const IPtr<IQxStrings<String>>& AProgPoints,
              const IPtr<IQxStrings<String>>& ADynSources) {
    ++gFills;
    // Keeps the load running long enough for the other threads to arrive in the middle of it; an
    // instant load could hide a second one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    AProgPoints->AddData(QRLGuid::Pack(CPoint), u"Bod");
    // The second map leads from a source to the packed id of its point, the first from a point to
    // its name.
    ADynSources->AddData(QRLGuid::Pack(CSql), QRLGuid::Pack(CPoint));
    AProgPoints->SetSorted(true);
    ADynSources->SetSorted(true);
}

TEST_P(DynSqlDescriptors, MapsAreLoadedOnceByConcurrentRequests) {
    gFills = 0;
    CFxDynSql::SetFillProgPoints(&SlowFill);
    std::atomic<int> right{0};
    // Even threads ask for the point of a source and odd ones for the name of a point, so both
    // kinds of request compete for one load. The number is captured by value, as the loop goes on
    // changing it.
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            if (i % 2 ? CFxDynSql::GetProgPointName(Host.Context, CPoint) == u"Bod"
                      : CFxDynSql::GetProgPointForDynSource(Host.Context, CSql) == QRLGuid::Pack(CPoint))
                ++right;
        });
    // The threads hold references to locals of this test, so they must end before the counters are
    // read and the locals go.
    for (auto& t : threads) t.join();
    EXPECT_EQ(gFills.load(), 1);
    EXPECT_EQ(right.load(), 8);
}

// A load that fails half-way publishes nothing: the request fails, and the next one loads the maps again
// instead of reading what the failed load had put in so far.
void FailingFill(const IPtr<IQxApplicationContext>& AContext, const IPtr<IQxStrings<String>>& AProgPoints,
                 const IPtr<IQxStrings<String>>& ADynSources) {
    // The counter doubles as the switch: the first call finds 0, raises it to 1 and throws; the
    // next finds 1 and goes on to SlowFill, which makes it 2.
    if (gFills == 0) {
        ++gFills;
        // This half-loaded name is what the second request would return if the entries of the
        // failed load were kept.
        AProgPoints->AddData(QRLGuid::Pack(CPoint), u"Polovica");
        throw Exception(u"repository gone");
    }
    SlowFill(AContext, AProgPoints, ADynSources);
}

TEST_P(DynSqlDescriptors, AFailedLoadOfTheMapsIsLoadedAgain) {
    gFills = 0;
    CFxDynSql::SetFillProgPoints(&FailingFill);
    EXPECT_THROW(CFxDynSql::GetProgPointName(Host.Context, CPoint), Exception);
    EXPECT_EQ(CFxDynSql::GetProgPointName(Host.Context, CPoint), u"Bod");
    EXPECT_EQ(CFxDynSql::GetProgPointForDynSource(Host.Context, CSql), QRLGuid::Pack(CPoint));
    EXPECT_EQ(gFills.load(), 2); // the failed load and the one that stays
}

// A loader that asks for the maps while it loads them: each request is refused at once (waiting for the
// load would wait for ever); the loader that takes the refusal goes on, one that lets it out fails the load.
std::vector<String> gReentries;
// Chooses between the two loaders described above: true lets the first refusal leave the loader,
// false swallows each one and loads normally.
bool gLetReentryOut = false;

void AskingFill(const IPtr<IQxApplicationContext>& AContext, const IPtr<IQxStrings<String>>& AProgPoints,
                const IPtr<IQxStrings<String>>& ADynSources) {
    // Reading, filling, freeing and replacing the loader all touch the maps being loaded, so each
    // is tried from inside the load.
    const std::function<void()> requests[] = {
        [&] { CFxDynSql::GetProgPointName(AContext, CPoint); },
        [&] { CFxDynSql::GetProgPointForDynSource(AContext, CSql); },
        [&] { CFxDynSql::FillProgPointGuids(AContext, CFxCollectionsFactory<String>::NewStrings()); },
        [&] { CFxDynSql::FreeProgPoints(); },
        [&] { CFxDynSql::SetFillProgPoints(nullptr); },
    };
    for (const auto& request : requests) {
        try {
            request();
            // Recorded when a request gets through, so the comparison with the expected refusals
            // fails and shows which request it was.
            gReentries.push_back(u"answered");
        } catch (const EInvalidOperation& E) {
            gReentries.push_back(E.Message());
            // Rethrows the same exception, so the outer request fails with the original message
            // and the remaining requests are not tried.
            if (gLetReentryOut) throw;
        }
    }
    SlowFill(AContext, AProgPoints, ADynSources);
}

// Runs AWork on a thread of its own; one that has not ended in time hangs, and a hang ends the program (a
// thread waiting for ever cannot be stopped) rather than leave the run waiting.
void WithinAMinute(const std::function<void()>& AWork) {
    // The promise is fulfilled after the work returns. Work passed in must catch its own
    // exceptions, since one that leaves a thread function ends the program.
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread worker([&] {
        AWork();
        done.set_value();
    });
    // Waits on the future and not on the thread, because join has no time limit.
    if (ended.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
        std::fprintf(stderr, "the work hung\n");
        std::abort();
    }
    // Joining before the locals are destroyed is required, as the worker uses them by reference;
    // it also makes what the worker wrote to the globals visible to the caller.
    worker.join();
}

TEST_P(DynSqlDescriptors, ALoaderThatAsksForTheMapsIsRefusedInsteadOfWaitingForItself) {
    const String refusal = u"The program-point maps are being loaded: their loader cannot ask for them";
    CFxDynSql::SetFillProgPoints(&AskingFill);
    gFills = 0;
    gReentries.clear();
    gLetReentryOut = true;
    // The request runs the loader on its own thread, so a request made by the loader would wait
    // for the very load it is part of.
    WithinAMinute([&] {
        try {
            CFxDynSql::GetProgPointName(Host.Context, CPoint);
            ADD_FAILURE() << "answered";
        } catch (const EInvalidOperation& E) {
            EXPECT_EQ(E.Message(), refusal);
        }
    });
    // One entry, because the rethrow ended the loop at the first request; the loader never got as
    // far as SlowFill, so no fill is counted.
    EXPECT_EQ(gReentries, std::vector<String>{refusal});
    EXPECT_EQ(gFills.load(), 0);

    gReentries.clear();
    gLetReentryOut = false;
    // The same loader is still installed. The failed load left nothing behind that blocks this
    // request, so it runs the loader afresh and gets the loaded name.
    WithinAMinute([&] { EXPECT_EQ(CFxDynSql::GetProgPointName(Host.Context, CPoint), u"Bod"); });
    // One refusal for each of the five requests, in which the attempts to free the maps and to
    // remove the loader count too: had either worked, the load would have been disturbed.
    EXPECT_EQ(gReentries, std::vector<String>(5, refusal));
    EXPECT_EQ(gFills.load(), 1);
    // loaded, the maps answer without the loader
    EXPECT_EQ(CFxDynSql::GetProgPointForDynSource(Host.Context, CSql), QRLGuid::Pack(CPoint));
    EXPECT_EQ(gReentries.size(), 5u);
}

} // namespace

// Runs every test of the fixture once per engine, with the engine's name in the test name, so a
// failure tells which storage it came from.
INSTANTIATE_TEST_SUITE_P(Engines, DynSqlDescriptors, testing::Values(backend_test::Engine::SQLite, backend_test::Engine::Firebird),
                         backend_test::EngineName);
