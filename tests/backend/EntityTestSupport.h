// A company database for the entity commands: a host backend over a temporary SQLite file whose
// persistent-class descriptors live in the repository of a temporary application context, an account
// table with an optimistic version, and a profiler that records what it is told.
#pragma once

#include <memory>
#include <vector>

#include "HostTestSupport.h"
#include "ReposTestSupport.h"
#include "backend/Backend.Db.h"
#include "backend/uPersistDescriptors.h"
#include "persist/uParams.h"
#include "profiler/iProfiler.h"
#include "runtime/iQRLGuids.h"
#include "system/uError.h"

namespace backend_test {

// Two classes for the one ACCOUNTS table. The EntityHost constructor describes only CAccounts; a
// test that wants CAccountsBlind calls WriteAccounts for it with its own update and delete.
inline const TGUID CAccounts = QxGuid("{5B0E6A31-2C4D-4E8F-9A17-3B6C8D2E4F01}");
inline const TGUID CAccountsBlind = QxGuid("{5B0E6A31-2C4D-4E8F-9A17-3B6C8D2E4F02}");

// Calls keeps one entry per call in order, "+" for entering and "-" for leaving, so nesting can be
// read from the sequence. The method data is ignored, and NewMethodData hands out none.
class TRecordingProfiler : public TInterfacedObject, public IQxProfiler {
    QX_CLASS(TRecordingProfiler, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxProfiler)
public:
    void EnterProc(const String& AClass, const String& AMethod, const IPtr<IQxMethodData>&) override {
        Calls.push_back(u"+" + AMethod + u"@" + AClass);
    }
    // Numbered methods go through the text overload and look the same in the list: method 7 of
    // class A becomes "+7@A".
    void EnterProc(const String& AClass, Integer AMethod, const IPtr<IQxMethodData>& AMD) override {
        EnterProc(AClass, IntToStr(AMethod), AMD);
    }
    void ExitProc(const String& AClass, const String& AMethod, const IPtr<IQxMethodData>&) override {
        Calls.push_back(u"-" + AMethod + u"@" + AClass);
    }
    void ExitProc(const String& AClass, Integer AMethod, const IPtr<IQxMethodData>& AMD) override {
        ExitProc(AClass, IntToStr(AMethod), AMD);
    }
    // Enabled is only reported here. EnterProc and ExitProc record whatever its value, so a call
    // made while it is false still shows up in Calls.
    bool GetEnabled() override { return Enabled; }
    String GetArea() override { return u"BE"; }
    IPtr<IQxMethodData> NewMethodData(const std::vector<String>&, TVarRecs) override { return nullptr; }
    IPtr<IQxProfilerOwner> GetOwner() override { return nullptr; }

    std::vector<String> Calls;
    bool Enabled = true;
};

// Repos is declared first because the rest builds on it: its folder holds company.db and its
// context holds the class descriptors. It is also destroyed last.
struct EntityHost {
    ReposHost Repos;
    IPtr<TQxHostBackendService> Service;
    IPtr<IContext> Context;

    explicit EntityHost(const Core::Types::TMaybe<TSessionConnectionItem>& AConnection = Core::Types::Maybe::Nothing<TSessionConnectionItem>(),
                        Engine AEngine = Engine::SQLite)
        : Connection(AConnection) {
        InitializeBackendDb();
        Service = IPtr<TQxHostBackendService>(new TQxHostBackendService(DatabaseOf(AEngine, Repos.Dir, "company.db")));
        // WriteAccounts writes its descriptors into this same context, which is how the service
        // comes to know the account class.
        Service->SetDescriptorContext(Repos.Context);
        Context = Service->ContextOf(Connection);
        Sql(u"CREATE TABLE ACCOUNTS (ID VARCHAR(10) PRIMARY KEY, VER INTEGER NOT NULL, NAME VARCHAR(40), "
            u"AMOUNT DOUBLE PRECISION, PARENT VARCHAR(10), NOTE VARCHAR(20))");
        // The version check sits in the WHERE clause: a row at VER 1 updated with VER 1 moves to
        // 2, and a second update still carrying 1 matches no row. The delete names its version
        // parameter :VERSION, not :VER.
        WriteAccounts(CAccounts, u"UPDATE ACCOUNTS SET VER = VER + 1, NAME = :NAME, AMOUNT = :AMOUNT{FieldsAssignment} "
                                 u"WHERE ID = :ID AND VER = :VER",
                      u"DELETE FROM ACCOUNTS WHERE ID = :ID AND VER = :VERSION");
    }
    // The session context goes before the service it came from, and both go before Repos disposes
    // the descriptor context and its folder is removed.
    ~EntityHost() {
        Context = nullptr;
        Service = nullptr;
    }

    // The account class with its statements and actions; the write statements given.
    void WriteAccounts(const TGUID& AClass, const String& AUpdate, const String& ADelete) {
        TQxPersistSQLClassDescriptor d(Repos.Context);
        // ASSERT_TRUE leaves the enclosing function with a plain return, so it needs a void
        // function and could not stand in the constructor itself.
        ASSERT_TRUE(d.Open(AClass, toWriteOnly));
        d.SetTableName(u"ACCOUNTS");
        d.SetCmdSelect(u"SELECT ID, VER, NAME, AMOUNT, PARENT{FieldNames} FROM ACCOUNTS WHERE ID = :ID");
        d.SetCmdInsert(u"INSERT INTO ACCOUNTS (ID, VER, NAME, AMOUNT, PARENT{FieldNames}) "
                       u"VALUES (:ID, 1, :NAME, :AMOUNT, :PARENT{FieldValues})");
        d.SetCmdUpdate(AUpdate);
        d.SetCmdDelete(ADelete);
        d.SetCmdAllIDs(u"SELECT COUNT(*) FROM ACCOUNTS");
        // The numbers are the action codes tests pass. Code 2 is the one object action and finds
        // its row by :OBJID; the others are class actions.
        d.SetCmdClassAction(1, u"SELECT ID, NAME, AMOUNT FROM ACCOUNTS ORDER BY ID");
        d.SetCmdObjectAction(2, u"UPDATE ACCOUNTS SET AMOUNT = AMOUNT + :DELTA WHERE ID = :OBJID");
        // Names in braces are placeholders in the statement text, unlike the :NAME parameters of
        // the other actions.
        d.SetCmdClassAction(3, u"SELECT ID FROM ACCOUNTS WHERE NAME = {NAME} ORDER BY ID");
        d.SetCmdClassAction(4, u"SELECT COUNT(*) AS N FROM ACCOUNTS WHERE NAME = {SQL}");
        d.SetCmdClassAction(5, u"INSERT INTO ACCOUNTS (ID, VER, NAME, AMOUNT) VALUES (:ID, 1, :NAME, :AMOUNT)");
        d.SetCmdClassAction(6, u"UPDATE ACCOUNTS SET AMOUNT = :AMOUNT WHERE ID = :ID");
        d.SetCmdClassAction(7, u"UPDATE ACCOUNTS SET AMOUNT = AMOUNT + :DELTA WHERE NAME = :NAME");
        // One placeholder name begins with the other, so a replacement that ignored the closing
        // brace would confuse {A} with {AB}.
        d.SetCmdClassAction(8, u"SELECT ID FROM ACCOUNTS WHERE NAME IN ({A}, {AB}) ORDER BY ID");
        d.Flush();
    }

    IPtr<IMsg> Run(const IPtr<ICmd>& ACmd) { return Service->Run(ACmd, Connection); }

    // Runs a statement without parameters, table creation included, by inserting an empty row
    // buffer. The callback marks the text as special and returns it unchanged. Context must still
    // be set.
    void Sql(const String& AText) {
        auto cmd = Context->GetSession()->GetSQLCommand(AText, [&](bool& ASpecial) {
            ASpecial = true;
            return AText;
        }).fSecond;
        TQxInputRowBuffer none;
        cmd->Insert(&none);
    }

    // The field names match the statement parameters. AVer is the version an update expects to
    // find: Account(id, u"U", 2, 1) sets the amount to 2 on a row at version 1. An insert ignores
    // it, since its statement writes 1.
    static IPtr<IRc<TQxInputRowBuffer>> Account(const String& AID, const String& AName, double AAmount, Integer AVer = 1,
                                                const String& AParent = String()) {
        IPtr<IRc<TQxInputRowBuffer>> p = TRc<TQxInputRowBuffer>::New(new TQxInputRowBuffer());
        p->Get()->NewStrData(u"ID", AID);
        p->Get()->NewIntData(u"VER", AVer);
        p->Get()->NewStrData(u"NAME", AName);
        p->Get()->NewFloatData(u"AMOUNT", AAmount, dtFloat);
        p->Get()->NewStrData(u"PARENT", AParent);
        return p;
    }
    void Insert(const String& AID, const String& AName, double AAmount, const String& AParent = String()) {
        Run(TInsertEntityCmd::New(CAccounts, Account(AID, AName, AAmount, 1, AParent)));
    }
    Integer Count() { return Supports<IValueMsg>(Run(TEntityCountCmd::New(CAccounts)))->Value().AsInteger(); }
    // The loaded row, nil when the answer is no row.
    IPtr<IRc<TQxRowBuffer>> Load(const String& AID) {
        // Supports gives null when the answer is another kind of message, and that becomes the
        // null row.
        IPtr<ILoadEntityMsg> m = Supports<ILoadEntityMsg>(Run(TLoadEntityCmd::New(CAccounts, AID, false)));
        return m ? m->Row() : nullptr;
    }
    // Answers the value as text, so a version is compared with u"2", not 2. The row must not be
    // null, and the column must be among those the class selects; NOTE is not in its fixed list.
    static String Field(const IPtr<IRc<TQxRowBuffer>>& ARow, const String& AName) {
        return ARow->Get()->GetDataAsString(ARow->Get()->Structure()->FindField(AName));
    }

    // Set in the initializer list, so it is ready when the constructor body asks for the context.
    // Run uses it too, which puts commands and Sql on the same connection.
    Core::Types::TMaybe<TSessionConnectionItem> Connection;
};

} // namespace backend_test
