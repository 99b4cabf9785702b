// The host session's SQLite engine: one file in write-ahead-log mode, the collations over ICU, and the
// writers of the file taking turns (uHostWriteGate).
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <unistd.h>

#include "backend/uHostBackend.h"
#include "backend/uHostEngine.h"
#include "backend/uHostWriteGate.h"
#include "persist/SQLite3DB.h"
#include "persist/libsqlite3Wrapper.h"
#include "platform/rtl/StrUtils.h"
#include "backend/Backend.Types.h"
#include "platform/rtl/NumText.h"

using W = CFxSQLite3Wrapper;

namespace {

class TSQLiteStatement : public THostStatement {
public:
    TSQLiteStatement(TSQLite3Database& ADb, const String& ASQL) : fDb(ADb), fStmt(ADb.CreateStatement(ASQL)) {}
    Integer ParamCount() override { return fStmt->ParamCount(); }
    String ParamName(Integer AIndex) override { return fStmt->ParamName(AIndex); }
    void BindNull(Integer AIndex) override { fStmt->BindNull(AIndex); }
    void BindText(Integer AIndex, const String& AValue) override { fStmt->BindText(AIndex, AValue); }
    void BindInt64(Integer AIndex, Int64 AValue) override { fStmt->BindInt64(AIndex, AValue); }
    void BindDouble(Integer AIndex, Double AValue) override { fStmt->BindDouble(AIndex, AValue); }
    void BindBytes(Integer AIndex, const TBytes& AValue) override {
        // an empty value stays an empty blob: the statement's blob binds store NULL for it
        if (AValue.empty()) fStmt->BindZeroBlob(AIndex, 0);
        else fStmt->BindBlobAsBytes(AIndex, AValue);
    }
    bool Step() override { return fStmt->Step(); }
    void Reset() override { fStmt->Reset(); }
    void ClearBindings() override { fStmt->ClearBindings(); }
    Integer ColumnCount() override { return fStmt->ColumnCount(); }
    String ColumnName(Integer AIndex) override { return fStmt->ColumnName(AIndex); }
    // From the declared type (or, without one, from the value the column holds).
    TQxDataType ColumnKind(Integer AIndex, Integer& ALength) override {
        ALength = 0;
        const String decl = UpperCase(fStmt->ColumnDeclType(AIndex));
        auto has = [&](const char16_t* w) { return decl.find(w) != String::npos; };
        if (!decl.empty()) {
            if (has(u"BIGINT") || has(u"INT64")) return dtInt64;
            if (has(u"INT")) return dtInteger;
            if (has(u"CHAR")) {
                const size_t open = decl.find(u'(');
                const size_t close = decl.find(u')');
                if (open != String::npos && close != String::npos && close > open + 1) {
                    ALength = StrToIntDef(decl.substr(open + 1, close - open - 1), 0);
                    if (ALength > 0) return dtString;
                }
                return dtMemo;
            }
            if (has(u"TIMESTAMP") || has(u"DATETIME")) return dtDateTime;
            if (has(u"DATE")) return dtDate;
            if (has(u"TIME")) return dtTime;
            if (has(u"REAL") || has(u"FLOA") || has(u"DOUB") || has(u"NUMERIC") || has(u"DECIMAL")) return dtFloat;
            if (has(u"BLOB")) return dtVarBytes;
            return dtMemo;
        }
        if (!fStmt->Prepared()) return dtMemo;
        switch (fStmt->ColumnType(AIndex)) {
            case sqdtInteger:
            case sqdtInt64: return dtInt64;
            case sqdtFloat: return dtFloat;
            case sqdtBlob: return dtVarBytes;
            default: return dtMemo;
        }
    }
    bool ColumnIsNull(Integer AIndex) override { return fStmt->ColumnType(AIndex) == sqdtNull; }
    String ColumnText(Integer AIndex) override { return fStmt->ColumnAsText(AIndex); }
    Int64 ColumnInt64(Integer AIndex) override { return fStmt->ColumnAsInt64(AIndex); }
    Double ColumnDouble(Integer AIndex) override { return fStmt->ColumnAsDouble(AIndex); }
    TBytes ColumnBytes(Integer AIndex) override { return fStmt->ColumnAsBlobBytes(AIndex); }
    Integer Changes() override { return W::sqlite3_changes(fDb.Db()); }

private:
    TSQLite3Database& fDb;
    std::unique_ptr<TSQLite3Statement> fStmt;
};

class TSQLiteTurn : public THostWriteTurn {
public:
    explicit TSQLiteTurn(TSQLite3Database& ADb) : fScope(ADb) {}

private:
    THostWriteScope fScope;
};

// Puts the file in write-ahead-log mode. A file not yet in it (a new one) is switched under a lock of its
// own, and SQLite gives up at once, without its busy wait, when another connection reads or writes the file
// meanwhile (as the first connections of a new file do together): the switch is tried again until the busy
// time-out, as any other wait for the file.
void UseWriteAheadLog(TSQLite3Database& ADb, Integer ABusyTimeOut) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<Integer>(ABusyTimeOut, 0));
    for (Integer pause = 1;; pause = std::min<Integer>(pause * 2, 50)) {
        const int rc = W::sqlite3_exec(ADb.Db(), "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK) return;
        if ((rc & 0xFF) != SQLITE_BUSY || std::chrono::steady_clock::now() >= deadline)
            throw ESQLite3Error(ADb.ErrorMessage());
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}

// The highest object number the process handed out per database file. A number is drawn inside the
// session's transaction (SQLite has one writer, so it cannot be drawn beside it); a rollback takes the
// sequence back, and the number already in the client's hands would be drawn again.
Int64 HighestObjectNumber(const String& AFile, Int64 ADrawn) {
    static std::mutex lock;
    static std::map<String, Int64> highest;
    std::lock_guard<std::mutex> g(lock);
    Int64& h = highest[AFile];
    h = std::max(h, ADrawn);
    return h;
}

class TSQLiteConnection : public THostEngineConnection {
public:
    TSQLiteConnection(const String& AFileName, Integer ABusyTimeOut) : fGate(THostWriteGate::Of(AFileName)) {
        fDb.SetFileName(AFileName);
        fDb.Open();
        fDb.SetBusyTimeOut(ABusyTimeOut);
        // readers never wait for the writer nor it for them, and a commit writes the log only once
        UseWriteAheadLog(fDb, ABusyTimeOut);
        RegisterDBCollations(fDb.Db());
    }
    ~TSQLiteConnection() override {
        // a transaction nobody ended goes back, and with it the turn to write
        try {
            if (!W::sqlite3_get_autocommit(fDb.Db())) fDb.ExecSQL(u"ROLLBACK");
        } catch (...) {
        }
        fGate->Leave(&fDb);
    }
    THostEngineKind Kind() const override { return THostEngineKind::SQLite; }
    std::unique_ptr<THostStatement> Prepare(const String& ASQL) override {
        return std::make_unique<TSQLiteStatement>(fDb, ASQL);
    }
    // A transaction holds the turn to write from its start to its end.
    void StartTransaction() override {
        if (!fGate->Enter(&fDb, fDb.BusyTimeOut())) throw ESQLite3Error(u"database is locked");
        try {
            fDb.BeginTransaction(sqttImmediate);
        } catch (...) {
            fGate->Leave(&fDb);
            throw;
        }
    }
    void Commit() override {
        try {
            fDb.CommitTransaction();
        } catch (...) {
            LeaveWhenEnded();
            throw;
        }
        LeaveWhenEnded();
    }
    void Rollback() override {
        try {
            fDb.RollBackTransaction();
        } catch (...) {
            LeaveWhenEnded();
            throw;
        }
        LeaveWhenEnded();
    }
    bool InTransaction() override { return fDb.TransactionIsActive(); }
    void Abandon() override {
        if (!W::sqlite3_get_autocommit(fDb.Db())) {
            if (fDb.TransactionIsActive())
                fDb.RollBackTransaction();
            else
                fDb.ExecSQL(u"ROLLBACK");
        }
        LeaveWhenEnded();
    }
    String Version() override { return u"SQLite " + FromUtf8(W::sqlite3_libversion()); }
    std::unique_ptr<THostWriteTurn> WriteTurn() override { return std::make_unique<TSQLiteTurn>(fDb); }
    Int64 NextObjectNumber(const String& AClassId) override {
        TSQLiteTurn turn(fDb);
        if (!fSequenceReady) {
            fDb.ExecSQL(u"CREATE TABLE IF NOT EXISTS OID_SEQ (ID INTEGER PRIMARY KEY AUTOINCREMENT, CLASS_ID VARCHAR(26))");
            // made inside a transaction, the table goes back with a rollback
            fSequenceReady = W::sqlite3_get_autocommit(fDb.Db()) != 0;
        }
        std::unique_ptr<TSQLite3Statement> st(fDb.CreateStatement(u"INSERT INTO OID_SEQ (CLASS_ID) VALUES (:C)"));
        st->BindText(u"C", AClassId);
        st->Step();
        Int64 n = fDb.LastInsertRowID();
        const Int64 highest = HighestObjectNumber(fDb.FileName(), 0);
        if (n <= highest) {
            // a number handed out before went back with its transaction: draw past it
            fDb.ExecSQL(u"DELETE FROM OID_SEQ WHERE ID = " + IntToStr(n));
            n = highest + 1;
            fDb.ExecSQL(u"INSERT INTO OID_SEQ (ID, CLASS_ID) VALUES (" + IntToStr(n) + u", NULL)");
        }
        HighestObjectNumber(fDb.FileName(), n);
        // only the highest number matters
        fDb.ExecSQL(u"DELETE FROM OID_SEQ WHERE ID < " + IntToStr(n));
        return n;
    }
    TSQLite3Database* SQLiteDb() override { return &fDb; }

private:
    void LeaveWhenEnded() {
        if (W::sqlite3_get_autocommit(fDb.Db()) && fGate->HeldBy(&fDb)) fGate->Leave(&fDb);
    }

    TSQLite3Database fDb;
    std::shared_ptr<THostWriteGate> fGate;
    bool fSequenceReady = false;
};

} // namespace

std::unique_ptr<THostEngineConnection> OpenSQLiteEngine(const String& AFile, Integer ABusyTimeOut) {
    return std::make_unique<TSQLiteConnection>(AFile, ABusyTimeOut);
}
