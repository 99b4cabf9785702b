// The stored version of an object read through the dynamic-SQL class's version statement, run by a host
// class object on a temporary SQLite database.
#include <gtest/gtest.h>

#include "../business/BusinessStubs.h"
#include "HostTestSupport.h"
#include "ReposTestSupport.h"
#include "backend/uPersistDescriptors.h"
#include "business/iBusinessClassDynamicSQL.h"
#include "runtime/iDisposable.h"
#include "system/iAppContext.h"

using namespace backend_test;

namespace {

const TGUID CPersist = QxGuid("{6C1D2E3F-5061-4273-8485-A6B7C8D9EAFB}");
const TGUID CNoDescriptor = QxGuid("{7C1D2E3F-5061-4273-8485-A6B7C8D9EAFB}");

// Log shared by reference between the object space, the class object and the commands. The fixture
// owns it, so what a command recorded can still be read after that command has been released.
struct TCalls {
    std::vector<TGUID> Classes;
    std::vector<Integer> Statements;
    std::vector<String> InputNames;
    std::vector<String> Tables;
};

// The host's version statement: the table-name macro becomes a quoted name, the OID a bound parameter.
class TVersionCommand : public TInterfacedObject, public IQxDynamicSQLCommand {
    QX_CLASS(TVersionCommand, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDynamicSQLCommand)
public:
    TVersionCommand(Host& AHost, TCalls& ACalls) : fHost(AHost), fCalls(ACalls) {}
    TQxInputRowBuffer* GetInput() override { return &fInput; }
    bool HasData() override { return fHasData; }
    TQxCustomRowBuffer* GetOutput() override { return &fOutput; }
    void Execute(bool) override {
        TQxRowBufferStructure* s = fInput.Structure();
        for (Integer i = 0; i < s->FieldCount(); ++i) fCalls.InputNames.push_back(s->Field(i).fFieldName);
        const String table = fInput.GetStrData(s->FindField(u"@{TableName}"));
        fCalls.Tables.push_back(table);
        fHasData = false;
        // An empty name ends here, after it was logged and with fHasData already false, so the
        // caller sees no row and no SQL is run.
        if (table.empty()) return;
        String quoted;
        // Doubling a quote inside the name keeps it one quoted identifier: a"b goes out as "a""b".
        // A table name cannot be a bound parameter, so it has to be quoted into the text.
        for (Char c : table) quoted += c == u'"' ? String(u"\"\"") : String(1, c);
        auto cmd = fHost.Sql(u"SELECT VERSION FROM \"" + quoted + u"\" WHERE ID = :ID");
        cmd->Execute(&fInput, &fOutput);
        // The flag turns true only after a row was fetched, so HasData tells a found object from
        // an unknown ID.
        if (!cmd->GetEOF()) {
            fOutput.NewRow();
            cmd->Fetch(&fOutput);
            fHasData = true;
        }
        cmd->Close();
    }

private:
    Host& fHost;
    TCalls& fCalls;
    TQxInputRowBuffer fInput;
    TQxMultiRowsBuffer fOutput;
    bool fHasData = false;
};

class TDynSqlClass : public TInterfacedObject, public IQxDynamicSQLClassObject {
    QX_CLASS(TDynSqlClass, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxDynamicSQLClassObject)
public:
    TDynSqlClass(Host& AHost, TCalls& ACalls) : fHost(AHost), fCalls(ACalls) {}
    void NewCommand(IPtr<IQxDynamicSQLCommand>& ACommand, Integer ANumber, bool AOpen) override {
        // The sign carries the open flag: statement 13 is logged as 13 when opened and as -13 when
        // not, so one expected value checks both arguments.
        fCalls.Statements.push_back(AOpen ? ANumber : -ANumber);
        ACommand = MakeIntf<IQxDynamicSQLCommand, TVersionCommand>(fHost, fCalls);
    }

private:
    Host& fHost;
    TCalls& fCalls;
};

class TClassesSpace : public StubObjectSpace, public IQxObjectSpaceClasses {
    QX_CLASS(TClassesSpace, StubObjectSpace)
    QX_INTERFACES(StubObjectSpace, IQxObjectSpaceClasses)
public:
    TClassesSpace(Host& AHost, TCalls& ACalls) : fHost(AHost), fCalls(ACalls) {}
    // The requested class ID is logged but does not choose anything: the same kind of class object
    // is made for whatever ID comes in.
    void GetClassObject(IPtr<IInterface>& AClassObject, const TGUID& AClassID) override {
        fCalls.Classes.push_back(AClassID);
        AClassObject = MakeIntf<IQxDynamicSQLClassObject, TDynSqlClass>(fHost, fCalls);
    }

private:
    Host& fHost;
    TCalls& fCalls;
};

class ObjectVersion : public ::testing::Test {
protected:
    void SetUp() override {
        H.Exec(u"CREATE TABLE \"Účty\" (ID VARCHAR(10) PRIMARY KEY, VERSION INTEGER)");
        H.Exec(u"INSERT INTO \"Účty\" VALUES ('0000000001', 7), ('0000000002', 12)");
        Space = MakeIntf<IQxObjectSpace, TClassesSpace>(H, Calls);
    }

    // Space holds references to H and Calls, so it is declared after them: members are destroyed
    // in reverse order, and the space is let go first.
    Host H;
    TCalls Calls;
    IPtr<IQxObjectSpace> Space;
};

TEST_F(ObjectVersion, ByTableName) {
    // 42 matches neither stored version (7 and 12), so the 12 below must come from the row, and
    // the failed lookups further down show that the argument stays untouched.
    Integer version = 42;
    EXPECT_TRUE(CFxDynammicSqlClass::GetObjectVersion(Space, u"Účty", u"0000000002", version));
    EXPECT_EQ(version, 12);
    ASSERT_EQ(Calls.Classes.size(), 1u);
    EXPECT_EQ(Calls.Classes[0], QxGuid("{C5819FA0-EE61-11D1-950D-0000E8D78F59}"));
    EXPECT_EQ(Calls.Statements, std::vector<Integer>{13});
    EXPECT_EQ(Calls.InputNames, (std::vector<String>{u"@{TableName}", u"ID"}));

    version = 42;
    EXPECT_FALSE(CFxDynammicSqlClass::GetObjectVersion(Space, u"Účty", u"0000000009", version));
    EXPECT_EQ(version, 42);
    // an OID that tries to widen the statement is only a value
    EXPECT_FALSE(CFxDynammicSqlClass::GetObjectVersion(Space, u"Účty", u"x' OR '1'='1", version));
    EXPECT_EQ(version, 42);
}

TEST_F(ObjectVersion, ByPersistClass) {
    ReposHost repos;
    CreateTopAppContext();
    // The lookup by class ID is handed no context, so the descriptor is written through the top
    // one, after both storages have been registered in it.
    RegisterHostStorageServices(GetTopAppContext(), repos.LocalFile, repos.ServerFile);
    {
        TQxPersistSQLClassDescriptor d(GetTopAppContext());
        ASSERT_TRUE(d.Open(CPersist, toWriteOnly));
        d.SetTableName(u"Účty");
        d.Flush();
    }
    Integer version = 0;
    EXPECT_TRUE(CFxDynammicSqlClass::GetObjectVersion(Space, CPersist, u"0000000001", version));
    EXPECT_EQ(version, 7);
    // a class without descriptor sends an empty table name, which matches nothing
    version = 5;
    EXPECT_FALSE(CFxDynammicSqlClass::GetObjectVersion(Space, CNoDescriptor, u"0000000001", version));
    EXPECT_EQ(version, 5);
    // Two entries show that the class without descriptor still ran the statement instead of
    // stopping before it.
    EXPECT_EQ(Calls.Tables, (std::vector<String>{u"Účty", u""}));
    DisposeTopAppContext();
}

TEST_F(ObjectVersion, ObjectSpaceWithoutClassesIsRefused) {
    IPtr<IQxObjectSpace> plain = MakeIntf<IQxObjectSpace, StubObjectSpace>();
    Integer version = 3;
    // StubObjectSpace lacks the IQxObjectSpaceClasses that TClassesSpace adds, so the call raises
    // a cast error before it writes the version.
    EXPECT_THROW(CFxDynammicSqlClass::GetObjectVersion(plain, u"Účty", u"0000000001", version), EIntfCastError);
    EXPECT_EQ(version, 3);
}

} // namespace
