// Roll descriptors through the repository on a temporary database: the roll and the dynamic SQL, program
// point and relation its flush makes, flushing twice, older streams, deleting, and a failed write.
#include <gtest/gtest.h>

#include <mutex>

#include "DynSqlTestSupport.h"
#include "backend/uRollDescriptors.h"
#include "persist/uParams.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"
#include "system/QALPcre.h"
#include "system/uError.h"

using namespace backend_test;

namespace {

// Five ids that all differ, so a GUID read back into the wrong field or stored under the wrong key
// makes a comparison fail.
const TGUID CRoll = QxGuid("{8D0A2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
const TGUID CBO = QxGuid("{9E0A2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
const TGUID CSql = QxGuid("{AF0A2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
const TGUID CPoint = QxGuid("{B00A2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
const TGUID CSite = QxGuid("{C10A2C3D-4E5F-4061-8273-94A5B6C7D8E9}");

// GoogleTest builds a new fixture for each test, and with it a new Host. Checks that a key is
// absent, such as that of \DYNSQL, count on no earlier test having written to the same storage.
class RollDescriptors : public ::testing::Test {
protected:
    void SetUp() override {
        InitializePCRE();
        RegisterDynSqlClasses();
        // SetUp runs before each test, but this initialization must happen once per process. The
        // two calls above it are simply repeated.
        static std::once_flag once;
        std::call_once(once, [] { InitializeuRollDescriptors(); });
    }

    // Sets the descriptor's fields in memory only; nothing is stored until Flush. BitmapID is left
    // out on purpose of the null check in the first test. A null ASql or APoint stands for a roll
    // without that object, so callers choose through them what Flush makes.
    void Fill(TQxDefRollDescriptor& r, const TGUID& ASql, const TGUID& APoint) {
        r.RollName = u"Roll";
        r.RollUserName = u"Zoznam kníh";
        r.BOName = u"Book";
        r.BOUserName = u"Kniha";
        r.BOCLSID = CBO;
        r.SiteName = u"Site";
        r.SiteUserName = u"Knižnica";
        r.SiteUserDescription = u"Popis";
        r.SiteDefaultPage = u"Page";
        r.SiteDefaultPosition = 3;
        r.SiteCLSID = CSite;
        r.DynSQLName = u"Knihy";
        r.DynSQLID = ASql;
        r.ProgPointName = u"Bod kníh";
        r.ProgPointID = APoint;
        r.System = true;
        r.HideSystemFields = true;
        r.SiteDefaultPath = u"\\Moduly\\Knihy";
        r.BOWebAPICollectionName = u"books";
    }
    // Asks through a repository of its own, so the answer comes from what was stored and not from
    // the state of the descriptor under test. The root must be set before the path is looked up.
    bool KeyExists(const String& AKey) {
        TQxRepository repo(Host.Context, true);
        repo.SetRootKey(ROOT);
        return repo.KeyExists(AKey);
    }

    ReposHost Host;
};

// The writing descriptor lives in an inner scope and is gone before the reading starts, so every
// value checked below has been through the storage.
TEST_F(RollDescriptors, FlushWritesTheRollAndMakesItsDynamicSql) {
    {
        TQxDefRollDescriptor r(Host.Context);
        ASSERT_TRUE(r.Open(CRoll, toWriteOnly));
        Fill(r, CSql, CPoint);
        r.Flush();
    }
    TQxDefRollDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(CRoll, toReadOnly));
    // Version 4 is the layout that ends with BOWebAPICollectionName; OlderStreams builds the
    // shorter ones by hand.
    EXPECT_EQ(r.ReadVersion(), 4);
    EXPECT_EQ(r.RollUserName, u"Zoznam kníh");
    EXPECT_EQ(r.BOCLSID, CBO);
    EXPECT_EQ(r.SiteCLSID, CSite);
    EXPECT_EQ(r.SiteDefaultPosition, 3);
    EXPECT_EQ(r.DynSQLID, CSql);
    EXPECT_EQ(r.ProgPointID, CPoint);
    // Fill never sets this id, so it has to come back null and not pick up a neighbouring field's
    // value.
    EXPECT_TRUE(QRLGuid::IsNull(r.BitmapID));
    EXPECT_TRUE(r.System);
    EXPECT_TRUE(r.HideSystemFields);
    EXPECT_EQ(r.SiteDefaultPath, u"\\Moduly\\Knihy");
    EXPECT_EQ(r.BOWebAPICollectionName, u"books");

    TQxDynamicSQLDescriptor d(Host.Context);
    ASSERT_TRUE(d.Open(CSql, toReadOnly));
    EXPECT_EQ(d.Name, u"Knihy");
    EXPECT_TRUE(d.System);
    ASSERT_EQ(d.DataSetCount(), 1);
    auto* main = d.GetDataSets(0);
    EXPECT_EQ(main->Name, u"MAIN");
    EXPECT_EQ(main->SQL, u"SELECT {LIMIT} {FIELDS} FROM DefRollData A\r\n{JOIN}\r\n{WHERE}\r\n{ORDERBY}");
    EXPECT_EQ(main->DisplayLabel, u"Zoznam kníh");
    ASSERT_EQ(main->AliasCount(), 1);
    EXPECT_EQ(main->GetAliases(0)->CLSID, QRLGuid::Pack(CBO));
    ASSERT_EQ(d.ConditionCount(), 5);
    // The roll's BOCLSID reaches the conditions in packed form: here as a CLASSID parameter, and
    // in the CLSID condition below as a quoted value.
    EXPECT_EQ(d.GetCondition(u"ID")->Params()->Strings(0), u"CLASSID=" + QRLGuid::Pack(CBO));
    EXPECT_EQ(d.GetCondition(u"Hidden")->Template, u"W25BBPY1QCA4X3HAZSGTA1YEDW");
    auto* cls = d.GetCondition(u"CLSID");
    EXPECT_EQ(cls->Caption, u"Třída objektu");
    EXPECT_EQ(cls->DataType, ctSpecial);
    EXPECT_EQ(cls->Params()->Values(u"Values"), u"'" + QRLGuid::Pack(CBO) + u"'");
    EXPECT_EQ(cls->GetKindParams(ckSingle)->SQL()->Text(), u"{ALIAS}.CLSID = {:VALUE}\r\n");
    ASSERT_EQ(d.KeyCount(), 2);
    EXPECT_EQ(d.GetKey(u"Name", 0)->DisplayLabel, u"Názov");

    TQxProgPointDescriptor p(Host.Context);
    ASSERT_TRUE(p.Open(CPoint, toReadOnly));
    EXPECT_EQ(p.Name, u"Bod kníh");
    EXPECT_TRUE(p.System);
    TQxProgPointRelationDescriptor rel(Host.Context);
    // A relation is identified by the pair of ids, program point first; it is stored as a key
    // named after the dynamic SQL below the program point's key.
    ASSERT_TRUE(rel.Open(CPoint, CSql, toReadOnly));
    EXPECT_TRUE(rel.System);
    EXPECT_EQ(CFxDynSql::GetDynSourceName(Host.Context, CSql), u"Knihy");

    // the published properties, in their order and kinds
    TQxParameters crate;
    // GUIDs are exported as packed strings under a name of their own, while Boolean and integer
    // properties keep their data types.
    r.ExportProperties(&crate);
    EXPECT_EQ(crate.ParamAsString(u"BOCLSIDPacked", u""), QRLGuid::Pack(CBO));
    EXPECT_EQ(crate.ParamByName(u"System")->GetDataType(), dtBoolean);
    EXPECT_EQ(crate.ParamByName(u"SiteDefaultPosition")->GetDataType(), dtInteger);
}

TEST_F(RollDescriptors, SecondFlushKeepsEditsAndDuplicatesNothing) {
    TQxDefRollDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(CRoll, toWriteOnly));
    Fill(r, CSql, CPoint);
    r.Flush();
    {
        TQxDynamicSQLDescriptor d(Host.Context);
        ASSERT_TRUE(d.Open(CSql, toReadOnly));
        // The first open reads the stored content and this one switches the same descriptor to
        // writing. The edits below rely on the data set, conditions and keys read before still
        // being there.
        d.Open(CSql, toWriteOnly);
        d.GetDataSets(0)->SQL = u"SELECT edited";
        // Leaves four of the five conditions. The next flush must bring the count back to 5:
        // adding nothing would leave 4, and adding all five again would give 9.
        d.DeleteCondition(d.GetCondition(u"Hidden"));
        d.GetKey(u"Code", 0)->SQL = u"A.Kod";
        d.Flush();
    }
    // The descriptor is still open after its first flush, so it can be flushed again directly. The
    // new name must reach the dynamic SQL although the SQL texts edited there stay.
    r.DynSQLName = u"Premenované";
    r.Flush();
    TQxDynamicSQLDescriptor d(Host.Context);
    ASSERT_TRUE(d.Open(CSql, toReadOnly));
    EXPECT_EQ(d.Name, u"Premenované");
    ASSERT_EQ(d.DataSetCount(), 1);
    EXPECT_EQ(d.GetDataSets(0)->SQL, u"SELECT edited");
    EXPECT_EQ(d.ConditionCount(), 5); // the deleted one is made again, the others once
    EXPECT_EQ(d.KeyCount(), 2);
    EXPECT_EQ(d.GetKey(u"Code", 0)->SQL, u"A.Kod");
}

TEST_F(RollDescriptors, WithoutDynamicSqlOrProgramPoint) {
    {
        TQxDefRollDescriptor r(Host.Context);
        ASSERT_TRUE(r.Open(CRoll, toWriteOnly));
        // With both ids null only the roll itself is written; not even the parent key \DYNSQL may
        // appear.
        Fill(r, TGUID(), TGUID());
        r.Flush();
    }
    EXPECT_TRUE(KeyExists(u"\\DEFROLLS\\" + QRLGuid::Pack(CRoll)));
    EXPECT_FALSE(KeyExists(u"\\DYNSQL"));
    // a dynamic SQL without program point is related to the null program point
    TQxDefRollDescriptor r(Host.Context);
    // Writes over the roll stored above under the same id, this time with a dynamic SQL but still
    // no program point.
    ASSERT_TRUE(r.Open(CRoll, toWriteOnly));
    Fill(r, CSql, TGUID());
    r.Flush();
    EXPECT_TRUE(KeyExists(u"\\DYNSQL\\PROGPOINTS\\" + QRLGuid::NullPacked() + u"\\" + QRLGuid::Pack(CSql)));
    EXPECT_TRUE(KeyExists(u"\\DYNSQL\\DYNSQLS\\" + QRLGuid::Pack(CSql)));
    // Delete must also find the relation under the null program point, or that key would be left
    // behind.
    EXPECT_TRUE(r.Delete());
    EXPECT_FALSE(KeyExists(u"\\DYNSQL\\DYNSQLS\\" + QRLGuid::Pack(CSql)));
    EXPECT_FALSE(KeyExists(u"\\DYNSQL\\PROGPOINTS\\" + QRLGuid::NullPacked() + u"\\" + QRLGuid::Pack(CSql)));
    EXPECT_FALSE(KeyExists(u"\\DEFROLLS\\" + QRLGuid::Pack(CRoll)));
}

TEST_F(RollDescriptors, DeleteRemovesWhatTheRollMade) {
    TQxDefRollDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(CRoll, toWriteOnly));
    Fill(r, CSql, CPoint);
    r.Flush();
    EXPECT_TRUE(r.Delete());
    for (const String& key : {u"\\DEFROLLS\\" + QRLGuid::Pack(CRoll), u"\\DYNSQL\\DYNSQLS\\" + QRLGuid::Pack(CSql),
                              u"\\DYNSQL\\PROGPOINTS\\" + QRLGuid::Pack(CPoint)})
        EXPECT_FALSE(KeyExists(key)) << ToUtf8(key);
    // Nothing is left to delete, so the answer is false. The descriptor still accepts the flush
    // below without being opened again.
    EXPECT_FALSE(r.Delete());

    // a program point that is gone already does not stop the rest
    r.Flush();
    // Removes the program point behind the descriptor's back, so its Delete meets an object that
    // no longer exists.
    TQxProgPointIterator(Host.Context).DeleteProgPoint(CPoint);
    EXPECT_TRUE(r.Delete());
    EXPECT_FALSE(KeyExists(u"\\DYNSQL\\DYNSQLS\\" + QRLGuid::Pack(CSql)));
    EXPECT_FALSE(KeyExists(u"\\DEFROLLS\\" + QRLGuid::Pack(CRoll)));
}

TEST_F(RollDescriptors, OlderStreams) {
    // Writes the stream by hand, field after field. Values are told apart by position alone, so
    // the order here must match the order in which the descriptor reads them.
    auto stream = [](Integer AVersion) {
        return StreamOf([&](TQxWriter& w) {
            w.WriteInteger(82);
            w.WriteInteger(AVersion);
            for (const char16_t* s : {u"R", u"RU", u"B", u"BU"}) w.WriteString(s);
            w.WriteString(QRLGuid::Pack(CBO));
            for (const char16_t* s : {u"S", u"SU", u"SD", u"SP"}) w.WriteString(s);
            w.WriteInteger(7);
            w.WriteString(u"not packed"); // reads as the null GUID
            w.WriteString(u"D");
            w.WriteString(QRLGuid::Pack(CSql));
            w.WriteString(u"P");
            w.WriteString(QRLGuid::Pack(CPoint));
            w.WriteBoolean(true);
            w.WriteString(u"");
            // Each later version appends one field: version 1 stops before this flag, version 3
            // has the flag and the path, and version 4 also has the collection name.
            if (AVersion > 1) w.WriteBoolean(true);
            if (AVersion > 2) w.WriteString(u"\\Path");
            if (AVersion > 3) w.WriteString(u"api");
        });
    };
    for (Integer v : {1, 3, 4}) {
        // Stores the bytes directly, since a descriptor's own Flush would write the current
        // layout. Each pass replaces the stream of the pass before.
        StoreData(Host, u"\\DEFROLLS\\" + QRLGuid::Pack(CRoll), stream(v));
        TQxDefRollDescriptor r(Host.Context);
        // Preset values show whether a field missing from the stream is left alone. For version 3
        // the path becomes "\Path" while the collection name stays "kept"; for version 1 both
        // stay.
        r.SiteDefaultPath = u"kept";
        r.BOWebAPICollectionName = u"kept";
        ASSERT_TRUE(r.Open(CRoll, toReadOnly)) << v;
        EXPECT_EQ(r.ReadVersion(), v);
        EXPECT_EQ(r.SiteDefaultPosition, 7);
        EXPECT_TRUE(QRLGuid::IsNull(r.SiteCLSID));
        EXPECT_EQ(r.DynSQLID, CSql);
        EXPECT_EQ(r.HideSystemFields, v > 1);
        EXPECT_EQ(r.SiteDefaultPath, v > 2 ? u"\\Path" : u"kept");
        EXPECT_EQ(r.BOWebAPICollectionName, v > 3 ? u"api" : u"kept");
    }
}

TEST_F(RollDescriptors, AFailedWriteOfTheRollRaises) {
    TQxDefRollDescriptor r(Host.Context);
    // the storage refuses a key name longer than it holds
    ASSERT_TRUE(r.OpenParams(toWriteOnly, ROOT, u"\\DEFROLLS\\" + String(300, u'x')));
    // The open for writing has accepted the 300-character name, so the refusal only comes when
    // Flush writes the roll.
    Fill(r, CSql, CPoint);
    try {
        r.Flush();
        ADD_FAILURE() << "a refused write reported success";
    } catch (const QxError& E) {
        EXPECT_EQ(E.ErrorCode(), 1806);
    }
    // The failed write leaves the descriptor closed, so another Flush needs a new open first;
    // without one it raises the same error, as the next test shows.
    EXPECT_FALSE(r.IsOpen());
    // the dependent objects were still made
    EXPECT_TRUE(KeyExists(u"\\DYNSQL\\DYNSQLS\\" + QRLGuid::Pack(CSql)));
    // Flush does not take the dependent objects back when the roll's own write fails, so a caller
    // that catches the error has to expect them in the storage.
    EXPECT_TRUE(KeyExists(u"\\DYNSQL\\PROGPOINTS\\" + QRLGuid::Pack(CPoint) + u"\\" + QRLGuid::Pack(CSql)));
}

// A roll that is not open has no key to write: it is refused before any of its dependent objects is made.
TEST_F(RollDescriptors, ARollThatIsNotOpenWritesNothing) {
    TQxDefRollDescriptor r(Host.Context);
    Fill(r, CSql, CPoint);
    try {
        r.Flush();
        ADD_FAILURE() << "a roll that is not open reported a write";
    } catch (const QxError& E) {
        // The code is the same as for a refused write. What tells the two cases apart is the
        // storage, where this time no dependent object may exist.
        EXPECT_EQ(E.ErrorCode(), 1806);
    }
    EXPECT_FALSE(KeyExists(u"\\DYNSQL\\DYNSQLS\\" + QRLGuid::Pack(CSql)));
    // The relation would lie below this key, so its absence rules out both the program point and
    // the relation.
    EXPECT_FALSE(KeyExists(u"\\DYNSQL\\PROGPOINTS\\" + QRLGuid::Pack(CPoint)));
}

} // namespace
