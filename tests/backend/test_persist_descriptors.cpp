// Persistent-class descriptors through the repository on a temporary database: class, SQL class with its
// actions, module and extra-field descriptors, older streams, the table lookups and the class iterator.
#include <gtest/gtest.h>

#include "ReposTestSupport.h"
#include "backend/uPersistDescriptors.h"
#include "persist/uParams.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"
#include "system/iAppContext.h"
#include "system/uError.h"
#include "system/uQRLMemoryStream.h"

using namespace backend_test;

namespace {

const TGUID CClass = QxGuid("{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");
const TGUID COther = QxGuid("{1A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}");

class PersistDescriptorTest : public ::testing::Test {
protected:
    // A persistent-class stream of an older version, as its writer laid it out.
    Variant OldSQLClassStream(Integer AVersion) {
        // The fields are laid out by hand in reading order: five commands, class actions, object
        // actions and, from version 2, the name. Neither version holds a table name or constraint,
        // which OlderSQLClassStreams relies on.
        TQRLMemoryStream s;
        {
            TQxWriter w(&s, 4096);
            w.WriteInteger(77);
            w.WriteInteger(AVersion);
            for (const char16_t* cmd : {u"upd", u"sel", u"ins", u"del", u"all"}) w.WriteString(cmd);
            TQxParameters actions;
            // An action is a parameter whose name is its number and whose value is its SQL, so "1"
            // here is what GetCmdClassAction(1) finds.
            actions.NewFromDataType(dtString, u"1")->SetAsString(u"SELECT 1");
            w.WriteObject(&actions);
            TQxParameters none;
            w.WriteObject(&none);
            if (AVersion > 1) w.WriteString(u"Meno");
            w.FlushBuffer();
        }
        const TBytes bytes = s.ToBytes();
        // Array bounds are inclusive, so n bytes need 0 to n-1. The lock gives the raw memory for
        // one copy and must be paired with the unlock.
        Variant v = VarArrayCreate({0, static_cast<Integer>(bytes.size()) - 1}, varByte);
        std::memcpy(VarArrayLock(v), bytes.data(), bytes.size());
        VarArrayUnlock(v);
        return v;
    }
    // Puts raw bytes under a key in the local storage, past the descriptors, so a test can read a
    // stream that they would not write. A failed ASSERT_TRUE leaves just this helper; the calling
    // test goes on.
    void StoreData(const String& AKey, const Variant& AData) {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        ASSERT_TRUE(r.OpenKey(AKey, true));
        r.Storage()->WriteData(u"Data", AData);
    }
    void WriteClass(const TGUID& AID, const String& ATable, const String& AConstraint) {
        TQxPersistSQLClassDescriptor d(Host.Context);
        ASSERT_TRUE(d.Open(AID, toWriteOnly));
        d.SetTableName(ATable);
        d.SetTableConstraint(AConstraint);
        d.Flush();
    }

    ReposHost Host;
};

// Runs one script over the class actions and the object actions, which behave alike and differ in
// error code and text. The descriptor is never opened; it gets an ID because the error message
// quotes it.
TEST_F(PersistDescriptorTest, ActionsOfClassesAndObjects) {
    TQxPersistSQLClassDescriptor d(Host.Context);
    d.SetID(QRLGuid::Pack(CClass));
    struct Side {
        Integer Code;
        const char16_t* Text;
        std::function<String(Integer)> Get;
        std::function<void(Integer, const String&)> Set;
        std::function<String(Integer)> GetName;
        std::function<void(Integer, const String&)> SetName;
        TQxParameters* List;
    };
    // The lambdas capture d by reference and the last field points to a list reached through d, so
    // this table must not outlive d. The lists are fetched once, so later changes have to land in
    // the same objects.
    const Side sides[] = {
        {2801, u"Neexistujúca akcia triedy %s (%d)", [&](Integer i) { return d.GetCmdClassAction(i); },
         [&](Integer i, const String& v) { d.SetCmdClassAction(i, v); }, [&](Integer i) { return d.GetCmdClassActionName(i); },
         [&](Integer i, const String& v) { d.SetCmdClassActionName(i, v); }, d.ClassActions()},
        {2802, u"Neexistujúca akcia objektu %s (%d)", [&](Integer i) { return d.GetCmdObjectAction(i); },
         [&](Integer i, const String& v) { d.SetCmdObjectAction(i, v); }, [&](Integer i) { return d.GetCmdObjectActionName(i); },
         [&](Integer i, const String& v) { d.SetCmdObjectActionName(i, v); }, d.ObjectActions()},
    };
    for (const Side& s : sides) {
        // A try block instead of EXPECT_THROW, because code, severity and text are checked too;
        // ADD_FAILURE reports a call that returned.
        try {
            s.Get(5);
            ADD_FAILURE() << s.Code;
        } catch (const QxError& e) {
            EXPECT_EQ(e.ErrorCode(), s.Code);
            EXPECT_EQ(e.Severity(), esFatal);
            EXPECT_EQ(e.Message(), Format(s.Text, {QRLGuid::Pack(CClass), 5}));
        }
        s.Set(5, u"SELECT * FROM T");
        EXPECT_EQ(s.Get(5), u"SELECT * FROM T");
        EXPECT_EQ(s.GetName(5), u"");
        s.SetName(5, u"Všetko");
        s.Set(5, u"SELECT A FROM T"); // replaced SQL keeps its name
        EXPECT_EQ(s.GetName(5), u"Všetko");
        EXPECT_EQ(s.Get(5), u"SELECT A FROM T");
        s.SetName(7, u"Nová"); // a name for a missing action adds it with empty SQL
        EXPECT_EQ(s.Get(7), u"");
        EXPECT_EQ(s.GetName(7), u"Nová");
        // Clearing the name keeps action 7 with its empty SQL, so Get still answers instead of
        // raising. Clearing the SQL, as done with action 5 below, takes the action away.
        s.SetName(7, u"");
        EXPECT_EQ(s.GetName(7), u"");
        EXPECT_EQ(s.Get(7), u"");
        s.Set(5, u""); // removes the action with its name
        EXPECT_THROW(s.Get(5), QxError);
        EXPECT_EQ(s.GetName(5), u"");
        s.Set(9, u""); // removing a missing one does nothing
        // Actions 5 and 7 were added, 5 was removed and 9 never came in, so one is left.
        EXPECT_EQ(s.List->Count(), 1);
    }
}

TEST_F(PersistDescriptorTest, SQLClassWrittenAndReadBack) {
    {
        // The writer lives in its own block and the reader is a new object, so the values below
        // can come only from the repository.
        TQxPersistSQLClassDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(CClass, toWriteOnly));
        EXPECT_EQ(w.DefaultKey(), u"\\PERSISTENCE\\CLASSES\\" + QRLGuid::Pack(CClass));
        w.SetCmdUpdate(u"UPDATE T SET A=:A");
        w.SetCmdSelect(u"SELECT * FROM T");
        w.SetCmdInsert(u"INSERT INTO T");
        w.SetCmdDelete(u"DELETE FROM T");
        w.SetCmdAllIDs(u"SELECT OBJID FROM T");
        w.SetCmdClassAction(3, u"SELECT COUNT(*) FROM T");
        w.SetCmdClassActionName(3, u"Počet");
        w.SetCmdObjectAction(1, u"UPDATE T SET B=1");
        w.SetName(u"Účty");
        w.SetTableName(u"UCTY");
        w.SetTableConstraint(u"TYP = 1");
        w.Flush();
    }
    TQxPersistSQLClassDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(CClass, toReadOnly));
    EXPECT_EQ(r.ID(), CClass);
    // Version 3 is what a flush writes. It carries the table name and the constraint, which the
    // streams of versions 1 and 2 do not have.
    EXPECT_EQ(r.ReadVersion(), 3);
    EXPECT_EQ(r.CmdUpdate(), u"UPDATE T SET A=:A");
    EXPECT_EQ(r.CmdSelect(), u"SELECT * FROM T");
    EXPECT_EQ(r.CmdInsert(), u"INSERT INTO T");
    EXPECT_EQ(r.CmdDelete(), u"DELETE FROM T");
    EXPECT_EQ(r.CmdAllIDs(), u"SELECT OBJID FROM T");
    EXPECT_EQ(r.GetCmdClassAction(3), u"SELECT COUNT(*) FROM T");
    EXPECT_EQ(r.GetCmdClassActionName(3), u"Počet");
    EXPECT_EQ(r.GetCmdObjectAction(1), u"UPDATE T SET B=1");
    EXPECT_EQ(r.Name(), u"Účty");
    EXPECT_EQ(r.TableName(), u"UCTY");
    EXPECT_EQ(r.TableConstraint(), u"TYP = 1");

    String table, constraint;
    EXPECT_TRUE(TQxPersistSQLClassIterator::GetPersistTableAndConstraint(Host.Context, CClass, table, constraint));
    EXPECT_EQ(table, u"UCTY");
    EXPECT_EQ(constraint, u"TYP = 1");
    EXPECT_TRUE(TQxPersistSQLClassIterator::GetPersistTable(Host.Context, QRLGuid::Pack(CClass), table));
    EXPECT_EQ(table, u"UCTY");
    EXPECT_EQ(TQxPersistSQLClassIterator::GetTableNameForPersistCLSID(Host.Context, CClass), u"UCTY");
}

TEST_F(PersistDescriptorTest, TableLookupsOfMissingAndMalformedClasses) {
    // The marks "x" and "y" show that a failed lookup clears both arguments rather than leaving
    // the caller's old values.
    String table = u"x", constraint = u"y";
    EXPECT_FALSE(TQxPersistSQLClassIterator::GetPersistTableAndConstraint(Host.Context, COther, table, constraint));
    EXPECT_EQ(table, u"");
    EXPECT_EQ(constraint, u"");
    EXPECT_EQ(TQxPersistSQLClassIterator::GetTableNameForPersistCLSID(Host.Context, COther), u"");
    // the null class reads nothing and opens: True with an empty table
    table = u"x";
    EXPECT_TRUE(TQxPersistSQLClassIterator::GetPersistTable(Host.Context, TGUID{}, table));
    EXPECT_EQ(table, u"");
    // a malformed packed class ID names no class at all
    for (const char16_t* text : {u"", u"ABC", u"0000000000000000000000000a", u"{0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9}"}) {
        table = u"x";
        EXPECT_FALSE(TQxPersistSQLClassIterator::GetPersistTable(Host.Context, String(text), table)) << ToUtf8(text);
        EXPECT_EQ(table, u"");
    }
    TQxPersistSQLClassDescriptor d(Host.Context);
    d.SetID(u"not packed");
    EXPECT_TRUE(QRLGuid::IsNull(d.ID()));
}

TEST_F(PersistDescriptorTest, OlderSQLClassStreams) {
    struct Case {
        Integer Version;
        const char16_t* Name;
    };
    for (const Case& c : {Case{1, u"kept"}, Case{2, u"Meno"}}) {
        StoreData(u"\\PERSISTENCE\\CLASSES\\" + QRLGuid::Pack(CClass), OldSQLClassStream(c.Version));
        TQxPersistSQLClassDescriptor r(Host.Context);
        // Values set before the open stay where the stream has no field for them: T0 and C0 come
        // through both versions, while the name "kept" survives version 1 and gives way to "Meno"
        // in version 2.
        r.SetName(u"kept");
        r.SetTableName(u"T0");
        r.SetTableConstraint(u"C0");
        ASSERT_TRUE(r.Open(CClass, toReadOnly));
        EXPECT_EQ(r.ReadVersion(), c.Version);
        EXPECT_EQ(r.CmdAllIDs(), u"all");
        EXPECT_EQ(r.GetCmdClassAction(1), u"SELECT 1");
        EXPECT_EQ(r.Name(), c.Name);
        EXPECT_EQ(r.TableName(), u"T0");
        EXPECT_EQ(r.TableConstraint(), u"C0");
    }
}

TEST_F(PersistDescriptorTest, IteratorOverTheClasses) {
    WriteClass(CClass, u"A", u"");
    WriteClass(COther, u"B", u"");
    TQxPersistSQLClassIterator it(Host.Context);
    ASSERT_EQ(it.GetCount(), 2);
    EXPECT_EQ(it.Names()->Strings(0), QRLGuid::Pack(CClass));
    auto* first = static_cast<TQxPersistSQLClassDescriptor*>(it.GetItems(0));
    EXPECT_EQ(first->TableName(), u"A");
    // The same pointer comes back while the index does not change. With just the last item cached,
    // first is not to be used once item 1 has been asked for.
    EXPECT_EQ(it.GetItems(0), first); // the last one is cached
    EXPECT_EQ(static_cast<TQxPersistSQLClassDescriptor*>(it.GetItems(1))->TableName(), u"B");
    EXPECT_EQ(it.ItemByName(QRLGuid::CreateNewPacked()), nullptr);
    ASSERT_NE(it.ItemByName(QRLGuid::Pack(COther)), nullptr);
    // The iterator already works through a repository, and a second one is refused instead of
    // replacing it.
    EXPECT_THROW(it.CreateRepository(), ERepositoryAlreadyAssigned);

    const String added = QRLGuid::CreateNewPacked();
    ASSERT_NE(it.NewItem(added), nullptr);
    EXPECT_EQ(it.GetCount(), 3);
    EXPECT_TRUE(it.DeleteItem(QRLGuid::Pack(CClass)));
    EXPECT_FALSE(it.DeleteItem(u"none"));
    // Two classes, one added and one deleted give 2 again, so the count alone would not show which
    // are left; the two names are looked up as well.
    it.Refresh();
    ASSERT_EQ(it.GetCount(), 2);
    EXPECT_EQ(it.Names()->IndexOf(QRLGuid::Pack(CClass)), -1);
    EXPECT_NE(it.Names()->IndexOf(added), -1);
}

TEST_F(PersistDescriptorTest, ClassAndModuleDescriptors) {
    {
        TQxClassDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(CClass, toWriteOnly));
        EXPECT_EQ(w.DefaultKey(), u"\\CLASSES_ROOT\\" + QRLGuid::Pack(CClass));
        w.SetRemote(corRemoteSingle);
        w.SetDescription(u"Bankové účty");
        w.SetName(u"TUcet");
        // Both arguments are full paths, and the stored one is relative to the directory of the
        // first: from /opt/kb/bin one step up, then down to lib/classes, giving
        // ../lib/classes/ucet.bpl.
        w.SetRelativePath(u"/opt/kb/bin/app.hbd", u"/opt/kb/lib/classes/ucet.bpl");
        w.Flush();
        TQxPersistModuleDescriptor m(Host.Context);
        ASSERT_TRUE(m.Open(COther, toWriteOnly));
        m.SetCode(12);
        m.SetName(u"Platby");
        m.Flush();
    }
    TQxClassDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(CClass, toReadOnly));
    EXPECT_EQ(r.Remote(), corRemoteSingle);
    EXPECT_EQ(r.Description(), u"Bankové účty");
    EXPECT_EQ(r.Name(), u"TUcet");
    EXPECT_EQ(r.RelativePath(), u"../lib/classes/ucet.bpl");
    TQxParameters crate;
    r.ExportProperties(&crate);
    // The export order is fixed and checked by position; the remote mode goes out as the name of
    // its enum value, not as a number.
    ASSERT_EQ(crate.Count(), 5);
    const char16_t* const order[] = {u"ID", u"Remote", u"RelativePath", u"Description", u"Name"};
    for (Integer i = 0; i < 5; ++i) EXPECT_EQ(crate.GetParam(i)->Name(), order[i]);
    EXPECT_EQ(crate.GetParam(1)->GetAsString(), u"corRemoteSingle");

    TQxPersistModuleDescriptor m(Host.Context);
    ASSERT_TRUE(m.Open(COther, toReadOnly));
    EXPECT_EQ(m.DefaultKey(), u"\\PERSISTENCE\\MODULES\\" + QRLGuid::Pack(COther));
    EXPECT_EQ(m.Code(), 12);
    EXPECT_EQ(m.Name(), u"Platby");

    struct Case {
        const char16_t* Base;
        const char16_t* Full;
        const char16_t* Relative;
    };
    // Same directory gives the bare file name, a sibling directory one "..", a directory below no
    // "..", and a path that is not absolute is kept as given. The setter works here on a
    // descriptor opened for reading.
    for (const Case& c : {Case{u"/a/b/x.cfg", u"/a/b/y.dll", u"y.dll"}, Case{u"/a/b/x.cfg", u"/a/c/y.dll", u"../c/y.dll"},
                          Case{u"/a/x.cfg", u"/a/b/c/y.dll", u"b/c/y.dll"}, Case{u"/a/x.cfg", u"rel/y.dll", u"rel/y.dll"}}) {
        r.SetRelativePath(c.Base, c.Full);
        EXPECT_EQ(r.RelativePath(), c.Relative) << ToUtf8(c.Full);
    }
}

TEST_F(PersistDescriptorTest, ExtraFieldsOfAConnection) {
    const TGUID connection = CClass;
    {
        TQxBOExtraFieldsDescriptor w(Host.Context);
        // The table name is turned to upper case on opening, for the property and for the key
        // alike, so "ucty" here and "Ucty" in the later read reach the same entry.
        ASSERT_TRUE(w.Open(connection, u"ucty", toWriteOnly));
        EXPECT_EQ(w.TableName(), u"UCTY");
        EXPECT_EQ(w.DefaultKey(), u"\\PERSISTENCE\\CONNECTIONS\\" + QRLGuid::Pack(connection) + u"\\EXTRAFIELDS\\UCTY");
        EXPECT_EQ(w.FieldsAssociatedBy(u","), u"");
        EXPECT_EQ(w.FieldsForUpdate(), u"");
        w.BOExtraFields()->NewFromDataType(dtString, u"A");
        w.BOExtraFields()->NewFromDataType(dtInteger, u"B");
        w.Flush();
    }
    // kept in the server storage
    TQxRepository server(Host.Context, false);
    server.SetRootKey(ROOT);
    EXPECT_TRUE(server.KeyExists(u"\\PERSISTENCE\\CONNECTIONS\\" + QRLGuid::Pack(connection) + u"\\EXTRAFIELDS\\UCTY"));
    TQxRepository local(Host.Context, true);
    local.SetRootKey(ROOT);
    EXPECT_FALSE(local.KeyExists(u"\\PERSISTENCE\\CONNECTIONS"));

    TQxBOExtraFieldsDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(connection, u"Ucty", toReadOnly));
    // The separator stands in front of each field, the first included, so the result can be
    // appended to a list that already has columns: ",A,B", and ",A=:A,B=:B" for an update.
    EXPECT_EQ(r.FieldsAssociatedBy(u","), u",A,B");
    EXPECT_EQ(r.FieldsForUpdate(), u",A=:A,B=:B");
    // a null connection or a blank table is never read: the open answers True with what it had
    EXPECT_TRUE(r.Open(TGUID{}, u"UCTY", toReadOnly));
    EXPECT_EQ(r.BOExtraFields()->Count(), 2);
    EXPECT_TRUE(r.Open(connection, u"  ", toReadOnly));
    EXPECT_EQ(r.BOExtraFields()->Count(), 2);
    // a blank table or one holding "\" names no table's key: the first named the connection's whole EXTRAFIELDS
    for (const char16_t* table : {u"", u"  ", u"\\", u"ucty\\A"}) EXPECT_FALSE(r.Delete(connection, table));
    EXPECT_TRUE(server.KeyExists(u"\\PERSISTENCE\\CONNECTIONS\\" + QRLGuid::Pack(connection) + u"\\EXTRAFIELDS\\UCTY"));
    // The first delete takes the key away, so a second one answers False and so does a read;
    // neither raises.
    EXPECT_TRUE(r.Delete(connection, u"ucty"));
    EXPECT_FALSE(r.Delete(connection, u"ucty"));
    EXPECT_FALSE(r.Open(connection, u"ucty", toReadOnly));
}

// An open that raises (a damaged stream) keeps the connection and the table the descriptor had, so it opens
// again by them; the descriptor is closed, as after any refused read.
TEST_F(PersistDescriptorTest, AnExtraFieldsOpenThatRaisesKeepsItsTable) {
    {
        TQxBOExtraFieldsDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(CClass, u"UCTY", toWriteOnly));
        w.BOExtraFields()->NewFromDataType(dtString, u"A");
        w.Flush();
    }
    // Two bytes do not make a whole descriptor stream, so the read below raises rather than
    // answering False as it does for a key that is not there.
    Variant junk = VarArrayCreate({0, 1}, varByte);
    VarArrayPut(junk, Byte(0x05), {0});
    VarArrayPut(junk, Byte(0x77), {1});
    {
        // extra fields live in the server storage
        TQxRepository server(Host.Context, false);
        server.SetRootKey(ROOT);
        const String key = u"\\PERSISTENCE\\CONNECTIONS\\" + QRLGuid::Pack(COther) + u"\\EXTRAFIELDS\\BAD";
        ASSERT_TRUE(server.OpenKey(key, true));
        server.Storage()->WriteData(u"Data", junk);
    }
    for (const OpenedBefore& c : OpenedBeforeCases) {
        SCOPED_TRACE(c.Name);
        TQxBOExtraFieldsDescriptor d(Host.Context);
        // Cases that were never opened keep the ID and table of a new descriptor, so the values to
        // compare are taken from d itself, before the failing open.
        if (c.Opened) ASSERT_TRUE(d.Open(CClass, u"ucty", c.OpenedAs));
        const TGUID connection = d.ConnectionID();
        const String table = d.TableName();
        EXPECT_THROW(d.Open(COther, u"bad", toReadOnly), QxError);
        EXPECT_EQ(d.ConnectionID(), connection);
        EXPECT_EQ(d.TableName(), table);
        EXPECT_EQ(d.TypeOpen(), c.OpenedAs);
        EXPECT_FALSE(d.IsOpen());
        if (c.Opened) {
            ASSERT_TRUE(d.Open(d.ConnectionID(), d.TableName(), toReadOnly));
            EXPECT_EQ(d.FieldsAssociatedBy(u","), u",A");
        }
    }
}

} // namespace

// A stream that names a descriptor where there is no application context to make it in is damaged input for
// that place: it raises, and is no broken promise of the code.
TEST(DescriptorStreams, ADescriptorNamedByAStreamNeedsAnApplicationContext) {
    // The test needs a process without a top context, so tests that create one have to dispose of
    // it.
    ASSERT_FALSE(GetTopAppContext());
    EXPECT_THROW(delete TQxClassDescriptor::StaticPersistentClass()->Create(), EDescriptor);
    CreateTopAppContext();
    std::unique_ptr<TQxPersistent> made(TQxClassDescriptor::StaticPersistentClass()->Create());
    EXPECT_NE(dynamic_cast<TQxClassDescriptor*>(made.get()), nullptr);
    // The descriptor was made in the top context, so it is destroyed before that context is
    // disposed of.
    made.reset();
    DisposeTopAppContext();
}
