/*
 * Wraps a SQLite connection and its prepared statements in two components that report failures by
 * ESQLite3Error or assertions. The database keeps a list of attached statements without owning
 * them, and component notifications let either side drop the other when it is freed. A statement
 * goes from SQL text through Prepare, binding and Step to the column readers; Reset lets it run
 * again with its bindings kept. Changing its text or database drops the handle, so Prepare must
 * follow. A connection closes once its statement handles are finalized, which the database's
 * destructor does first.
 */
#include "persist/SQLite3DB.h"

#include <cstring>

#include "persist/libsqlite3Wrapper.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "runtime/iQRLStrings.h"

using W = CFxSQLite3Wrapper;

namespace {

// Indexed directly by the enumeration value in BeginTransaction, so the words must stay in the
// order of TSQLite3TransactionType. The next table has the same bond with TSQLite3TempStore.
const char16_t* const cTransactionWords[] = {u"DEFERRED", u"IMMEDIATE", u"EXCLUSIVE"};
const char16_t* const cTempStoreWords[] = {u"DEFAULT", u"FILE", u"MEMORY"};

// Copies the text at once, because SQLite's pointer may die with the next call on the same handle.
// Null, as for a column without a declared type, becomes an empty string.
String Utf16Of(const void* AText) { return AText ? String(static_cast<const char16_t*>(AText)) : String(); }
String Utf8Of(const char* AText) { return AText ? FromUtf8(AText) : String(); }

// Reads the connection's latest error, so it has to be called before another SQLite call, such as
// a finalize, can replace it.
String MessageOf(sqlite3* ADb) { return Utf16Of(W::sqlite3_errmsg16(ADb)); }

// Collations: both byte ranges decoded, then the platform's locale comparison. Nothing may leave a
// callback of the library, so a failure compares as equal.
int CompareText(const String& A, const String& B, bool ACaseSensitive) {
    const Integer r = ACaseSensitive ? AnsiCompareStr(A, B) : AnsiCompareText(A, B);
    // Reduces the result to its sign, so -7 becomes -1 and 12 becomes 1.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}
String DecodeUtf16(int ALen, const void* AData) {
    // SQLite passes the length in bytes: 6 bytes give 3 characters. The text has no terminating
    // zero and is copied with memcpy, which does not ask for an aligned source.
    String s(static_cast<size_t>(ALen / 2), u'\0');
    if (!s.empty()) std::memcpy(s.data(), AData, s.size() * 2);
    return s;
}
String DecodeUtf8(int ALen, const void* AData) {
    return FromUtf8(std::string_view(static_cast<const char*>(AData), static_cast<size_t>(ALen)));
}
// Decoder and case rule are template arguments, so that each combination is a plain function that
// fits SQLite's C callback and needs no user data.
template <String (*Decode)(int, const void*), bool ACaseSensitive>
int Collate(void*, int n1, const void* z1, int n2, const void* z2) {
    try {
        return CompareText(Decode(n1, z1), Decode(n2, z2), ACaseSensitive);
    } catch (...) {
        return 0;
    }
}

// Gives the text for a FROM clause, which is why callers insert it with Format: a table name
// cannot be a bound parameter. Temporary objects are listed in a schema table of their own, hence
// the union.
String SchemaSource(bool AWithTemp) {
    return AWithTemp ? u"(SELECT * FROM sqlite_master UNION ALL SELECT * FROM sqlite_temp_master)" : u"sqlite_master";
}

} // namespace

// ---- TSQLite3Database ----

TSQLite3Database::TSQLite3Database(TComponent* AOwner) : TComponent(AOwner) {}

// Finalize does not touch FStatements, so the list can be walked here. The statements themselves
// live on with their owners and learn of the removal through Notification.
TSQLite3Database::~TSQLite3Database() {
    // the statements' handles go first: the connection closes only without them
    for (TSQLite3Statement* statement : FStatements) statement->Finalize();
    try {
        Close();
    } catch (...) {
        // a destructor cannot report; the connection stays with SQLite until its statements go
    }
}

// The gate for work on an open connection: callers get a valid handle or an exception, and need no
// null test of their own.
sqlite3* TSQLite3Database::Db() const {
    if (!FDb) throw ESQLite3Error(u"Database is not open");
    return FDb;
}

// Drops a freed component from the list, so that the destructor does not finalize an object that
// is gone. Only addresses are compared.
void TSQLite3Database::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove)
        std::erase_if(FStatements, [&](TSQLite3Statement* s) { return static_cast<TComponent*>(s) == AComponent; });
}

String TSQLite3Database::ErrorMessage() const { return MessageOf(FDb); }

// Opening twice does nothing. FDb is set after SQLite has accepted the file, and the steps after
// that rely on it, since ExecSQL and RegisterCollations use the member.
void TSQLite3Database::Open() {
    if (FDb) return;
    sqlite3* db = nullptr;
    int rc;
    if (FEncoding == sqeUTF8)
        rc = W::sqlite3_open(ToUtf8(FFileName).c_str(), &db);
    else
        rc = W::sqlite3_open16(FFileName.c_str(), &db);
    // SQLite usually hands back a connection even when opening fails. The message must be read
    // from it first, and then it still has to be closed.
    if (rc != SQLITE_OK) {
        const String msg = MessageOf(db);
        W::sqlite3_close(db);
        throw ESQLite3Error(msg);
    }
    FDb = db;
    // Sent before other statements because a page size takes effect while the database file is
    // still empty; an existing file keeps its own. Zero or less leaves SQLite's default.
    if (FPageSize > 0) ExecSQL(u"PRAGMA page_size = " + IntToStr(FPageSize));
    RegisterCollations();
}

void TSQLite3Database::RegisterCollations() {
    struct TEntry {
        const char16_t* Name;
        int TextRep;
        int (*Compare)(void*, int, const void*, int, const void*);
    };
    // Both names are registered for UTF-16 and for UTF-8, so SQLite can choose the callback that
    // matches the database's text without converting it first.
    static const TEntry entries[] = {{u"ansi", SQLITE_UTF16, &Collate<DecodeUtf16, true>},
                                     {u"ansi_ic", SQLITE_UTF16, &Collate<DecodeUtf16, false>},
                                     {u"ansi", SQLITE_UTF8, &Collate<DecodeUtf8, true>},
                                     {u"ansi_ic", SQLITE_UTF8, &Collate<DecodeUtf8, false>}};
    for (const TEntry& e : entries)
        if (W::sqlite3_create_collation16(FDb, e.Name, e.TextRep, nullptr, e.Compare) != SQLITE_OK)
            throw ESQLite3Error(ErrorMessage());
}

// Does not finalize statements itself. While one of them still holds a handle SQLite refuses to
// close, and FDb stays set so that closing can be tried again later.
void TSQLite3Database::Close() {
    if (!FDb) return;
    if (W::sqlite3_close(FDb) != SQLITE_OK) throw ESQLite3Error(ErrorMessage());
    FDb = nullptr;
}

// Closes first, even if the name is the same; if closing fails, the exception leaves the old name
// in place. The new file is not opened until Open or SetActive is called.
void TSQLite3Database::SetFileName(const String& AValue) {
    Close();
    FFileName = AValue;
}

void TSQLite3Database::SetActive(bool AValue) {
    if (AValue)
        Open();
    else
        Close();
}

void TSQLite3Database::ExecSQL(const String& ASQL) {
    sqlite3* db = Db();
    sqlite3_stmt* stmt = nullptr;
    // The length is in bytes, two for a UTF-16 unit. The null last argument discards the rest of
    // the text, so just the first of several statements separated by semicolons is run.
    int rc = W::sqlite3_prepare16_v2(db, ASQL.data(), static_cast<int>(ASQL.size() * 2), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        const String msg = MessageOf(db);
        W::sqlite3_finalize(stmt);
        throw ESQLite3Error(msg + sLineBreak + ASQL);
    }
    rc = W::sqlite3_step(stmt);
    if (rc != SQLITE_DONE) {
        // The message is copied before the finalize, which could replace it, and the SQL is
        // appended to show what failed.
        const String msg = MessageOf(db);
        W::sqlite3_finalize(stmt);
        throw ESQLite3Error(msg + sLineBreak + ASQL);
    }
    W::sqlite3_finalize(stmt);
}

// The arguments become part of the SQL text before it is compiled; they are not bound as
// parameters.
void TSQLite3Database::ExecSQL(const String& ASQL, TVarRecs Args) { ExecSQL(Format(ASQL, Args)); }

// The caller owns the returned statement. If Prepare raises, the unique_ptr frees it and its
// destructor takes it off the database's list.
TSQLite3Statement* TSQLite3Database::CreateStatement(const String& ASQL) {
    auto stmt = std::make_unique<TSQLite3Statement>(nullptr);
    stmt->SetDatabase(this);
    stmt->SQL()->SetText(ASQL);
    stmt->Prepare();
    return stmt.release();
}

TSQLite3Statement* TSQLite3Database::CreateStatement(const String& ASQL, TVarRecs Args) {
    return CreateStatement(Format(ASQL, Args));
}

// The flag follows the SQL in this method and the next two, so a refused command raises and leaves
// FInTransaction unchanged. SQLite refuses a second BEGIN inside a transaction.
void TSQLite3Database::BeginTransaction(TSQLite3TransactionType AType) {
    ExecSQL(String(u"BEGIN ") + cTransactionWords[AType] + u" TRANSACTION");
    FInTransaction = true;
}

void TSQLite3Database::CommitTransaction() {
    ExecSQL(u"COMMIT TRANSACTION");
    FInTransaction = false;
}

void TSQLite3Database::RollBackTransaction() {
    ExecSQL(u"ROLLBACK TRANSACTION");
    FInTransaction = false;
}

// Kind and name are compared through UPPER on both sides, so Orders finds ORDERS; SQLite's
// built-in UPPER folds ASCII letters only. A count gives one row even without a match, so 0 means
// that the object is missing.
bool TSQLite3Database::SchemaObjectExists(const String& AKind, const String& AName, bool AWithTemp) {
    std::unique_ptr<TSQLite3Statement> stmt(CreateStatement(
        u"SELECT count(*) FROM %s WHERE UPPER(type) = UPPER(:type) AND UPPER(name) = UPPER(:name)",
        {SchemaSource(AWithTemp)}));
    stmt->BindText(u"type", AKind);
    stmt->BindText(u"name", AName);
    QX_ASSERT(stmt->Step());
    return stmt->ColumnAsInteger(0) != 0;
}

bool TSQLite3Database::TableExists(const String& AName, bool AWithTemp) {
    return SchemaObjectExists(u"table", AName, AWithTemp);
}
bool TSQLite3Database::ViewExists(const String& AName, bool AWithTemp) {
    return SchemaObjectExists(u"view", AName, AWithTemp);
}
bool TSQLite3Database::IndexExists(const String& AName, bool AWithTemp) {
    return SchemaObjectExists(u"index", AName, AWithTemp);
}

// Appends to AList without clearing it. The kind is compared exactly here, so it must be given in
// the lower case that SQLite stores, as GetTables and GetViews do.
void TSQLite3Database::GetSchemaNames(const String& AKind, TStrings* AList, bool AWithTemp) {
    QX_ASSERT_MSG(AList != nullptr, u"AList must be assigned");
    std::unique_ptr<TSQLite3Statement> stmt(
        CreateStatement(u"SELECT name FROM %s WHERE type = :type ORDER BY name", {SchemaSource(AWithTemp)}));
    stmt->BindText(u"type", AKind);
    while (stmt->Step()) AList->Add(stmt->ColumnAsText(0));
}

void TSQLite3Database::GetTables(TStrings* AList, bool AWithTemp) { GetSchemaNames(u"table", AList, AWithTemp); }
void TSQLite3Database::GetViews(TStrings* AList, bool AWithTemp) { GetSchemaNames(u"view", AList, AWithTemp); }

// Belongs to the connection, not to a statement: an insert through another statement of this
// database changes the answer.
Int64 TSQLite3Database::LastInsertRowID() { return W::sqlite3_last_insert_rowid(Db()); }

bool TSQLite3Database::TableColumnMetadataSupported() {
    // Negative means not asked yet; the library is asked once and the answer is then kept as 0 or
    // 1.
    if (FTableColumnMetadataSupported < 0) FTableColumnMetadataSupported = SQLite3TableColumnMetadataSupported() ? 1 : 0;
    return FTableColumnMetadataSupported == 1;
}

// Returns a new object that the caller must free. Its texts are copied from SQLite's buffers, and
// a null one arrives as an empty string.
TSQLite3ColumnMetadata* TSQLite3Database::GetTableColumnMetadata(const String& ATableName, const String& AColumnName) {
    if (!TableColumnMetadataSupported()) throw ESQLite3Error(u"Table column metadata are not supported");
    sqlite3* db = Db();
    const char* declType = nullptr;
    const char* collation = nullptr;
    int notNull = 0, primaryKey = 0, autoInc = 0;
    // The null database name makes SQLite look for the table in the attached databases as well.
    // The converted names are temporaries that last until the call returns.
    if (W::sqlite3_table_column_metadata(db, nullptr, ToUtf8(ATableName).c_str(), ToUtf8(AColumnName).c_str(),
                                         &declType, &collation, &notNull, &primaryKey, &autoInc) != SQLITE_OK)
        throw ESQLite3Error(MessageOf(db));
    return new TSQLite3ColumnMetadata(autoInc != 0, notNull != 0, primaryKey != 0, Utf8Of(declType), Utf8Of(collation));
}

// The value is remembered after SQLite has accepted it, so FBusyTimeOut keeps its former value on
// failure. Zero or less turns waiting off.
void TSQLite3Database::SetBusyTimeOut(Integer AValue) {
    sqlite3* db = Db();
    if (W::sqlite3_busy_timeout(db, AValue) != SQLITE_OK) throw ESQLite3Error(MessageOf(db));
    FBusyTimeOut = AValue;
}

// Reads the first column of the first row. The statement is local, so its handle is finalized on
// return and does not keep the connection from closing.
Integer TSQLite3Database::PragmaValue(const String& APragma, const char16_t* AFailure) {
    std::unique_ptr<TSQLite3Statement> stmt(new TSQLite3Statement(nullptr));
    stmt->SetDatabase(this);
    stmt->SQL()->SetText(APragma);
    stmt->Prepare();
    if (!stmt->Step()) {
        if (AFailure) QX_ASSERT_MSG(false, AFailure);
        QX_ASSERT(false);
    }
    return stmt->ColumnAsInteger(0);
}

// While closed this is the size wanted for the next Open; once open, the database is asked, as an
// existing file may use another size.
Integer TSQLite3Database::PageSize() {
    if (!FDb) return FPageSize;
    return PragmaValue(u"PRAGMA page_size", nullptr);
}

// The number from SQLite is cast straight to the enumeration, so the enumerators must keep
// SQLite's numbering: 0 default, 1 file, 2 memory.
TSQLite3TempStore TSQLite3Database::TempStore() {
    return static_cast<TSQLite3TempStore>(PragmaValue(u"PRAGMA temp_store", u"PRAGMA execution failed"));
}

void TSQLite3Database::SetTempStore(TSQLite3TempStore AValue) {
    if (!FDb) throw ESQLite3Error(u"Cannot set temp store on closed database");
    ExecSQL(String(u"PRAGMA temp_store = ") + cTempStoreWords[AValue]);
}

TSQLite3SyncMode TSQLite3Database::Synchronous() {
    return static_cast<TSQLite3SyncMode>(PragmaValue(u"PRAGMA synchronous", nullptr));
}

// Passes the enumeration as a number, the same one that Synchronous casts back. A closed database
// raises in ExecSQL.
void TSQLite3Database::SetSynchronous(TSQLite3SyncMode AValue) {
    ExecSQL(u"PRAGMA synchronous = " + IntToStr(static_cast<Integer>(AValue)));
}

Integer TSQLite3Database::CacheSize() { return PragmaValue(u"PRAGMA cache_size", u"PRAGMA execution failed"); }

// Lasts for this connection only, whereas SetDefaultCacheSize has the size stored in the database
// file.
void TSQLite3Database::SetCacheSize(Integer AValue) {
    if (!FDb) throw ESQLite3Error(u"Cannot set cache size on closed database");
    ExecSQL(u"PRAGMA cache_size = " + IntToStr(AValue));
}

Integer TSQLite3Database::DefaultCacheSize() {
    return PragmaValue(u"PRAGMA default_cache_size", u"PRAGMA execution failed");
}

void TSQLite3Database::SetDefaultCacheSize(Integer AValue) {
    if (!FDb) throw ESQLite3Error(u"Cannot set default cache size on closed database");
    ExecSQL(u"PRAGMA default_cache_size = " + IntToStr(AValue));
}

// The encoding chooses the open call and later the prepare call, so it is fixed while the
// connection is open.
void TSQLite3Database::SetEncoding(TSQLite3Encoding AValue) {
    if (FDb) throw ESQLite3Error(u"Cannot set encoding for active database");
    FEncoding = AValue;
}

// ---- TSQLite3Statement ----

TSQLite3Statement::TSQLite3Statement(TComponent* AOwner) : TComponent(AOwner), FSQL(std::make_unique<TStringList>()) {
    // Edits made through the pointer that SQL returns also reach SQLChanged, so a handle cannot
    // outlive the text it was compiled from.
    FSQL->OnChange = TNotifyEvent(this, &TSQLite3Statement::SQLChanged);
}

// The handle goes first, while the database is still known. Taking the statement off the list
// keeps the database from finalizing a freed object, and the change handler is cleared before the
// list is destroyed.
TSQLite3Statement::~TSQLite3Statement() {
    Finalize();
    if (FDatabase) std::erase(FDatabase->FStatements, this);
    FSQL->OnChange = nullptr;
}

void TSQLite3Statement::SQLChanged(TObject*) { Finalize(); }

TStrings* TSQLite3Statement::SQL() const { return FSQL.get(); }

// Copies the lines into the statement's own list; the caller keeps AValue. The change event then
// drops the old handle.
void TSQLite3Statement::SetSQL(TStrings* AValue) { FSQL->Assign(AValue); }

// Finalizes even when the database stays the same. Otherwise the list entry and the free
// notification move together from the old database to the new one; both are needed for either side
// to be freed first.
void TSQLite3Statement::SetDatabase(TSQLite3Database* AValue) {
    Finalize();
    if (AValue == FDatabase) return;
    // a database freed elsewhere leaves nil behind
    if (FDatabase) {
        FDatabase->RemoveFreeNotification(this);
        std::erase(FDatabase->FStatements, this);
    }
    FDatabase = AValue;
    if (FDatabase) {
        FDatabase->FreeNotification(this);
        FDatabase->FStatements.push_back(this);
    }
}

void TSQLite3Statement::Notification(TComponent* AComponent, TOperation Operation) {
    TComponent::Notification(AComponent, Operation);
    if (Operation != opRemove || !AComponent || AComponent != static_cast<TComponent*>(FDatabase)) return;
    // the statement's handle belongs to the database's connection, which is closing
    Finalize();
    FDatabase = nullptr;
}

// Guards the calls that need a compiled statement; using them before Prepare, or after a change of
// the text, fails here.
sqlite3_stmt* TSQLite3Statement::Stmt() const {
    QX_ASSERT_MSG(FStmt != nullptr, u"Statement is not prepared");
    return FStmt;
}

sqlite3* TSQLite3Statement::Db() const {
    QX_ASSERT_MSG(FDatabase != nullptr, u"Database must be assigned");
    return FDatabase->Db();
}

// For calls that answer SQLITE_OK on success. Step cannot use it, as its good results are
// SQLITE_ROW and SQLITE_DONE.
void TSQLite3Statement::Check(int AResult) {
    if (AResult != SQLITE_OK) throw ESQLite3Error(MessageOf(Db()));
}

// Compiles the text again from scratch, so earlier bindings are lost with the old handle. FStmt is
// set on success only; after a failure the statement counts as unprepared.
void TSQLite3Statement::Prepare() {
    Finalize();
    sqlite3* db = Db();
    const String sql = FSQL->Text();
    sqlite3_stmt* stmt = nullptr;
    int rc;
    // Follows the connection's encoding. Lengths are in bytes: a text of 10 UTF-16 units is passed
    // as 20, while the UTF-8 form uses its own size.
    if (FDatabase->Encoding() == sqeUTF8) {
        const std::string utf8 = ToUtf8(sql);
        rc = W::sqlite3_prepare_v2(db, utf8.data(), static_cast<int>(utf8.size()), &stmt, nullptr);
    } else {
        rc = W::sqlite3_prepare16_v2(db, sql.data(), static_cast<int>(sql.size() * 2), &stmt, nullptr);
    }
    if (rc != SQLITE_OK) {
        const String msg = MessageOf(db);
        W::sqlite3_finalize(stmt);
        throw ESQLite3Error(msg + sLineBreak + sLineBreak + sql);
    }
    FStmt = stmt;
}

// Can be called repeatedly: the pointer is cleared, so a second call does nothing. The setters,
// the destructor and the notification rely on that.
void TSQLite3Statement::Finalize() {
    if (!FStmt) return;
    W::sqlite3_finalize(FStmt);
    FStmt = nullptr;
}

// True means that a row is ready for the column readers, false that the statement has finished.
// Other results, such as a busy database, raise.
bool TSQLite3Statement::Step() {
    sqlite3_stmt* stmt = Stmt();
    sqlite3* db = Db();
    const int rc = W::sqlite3_step(stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw ESQLite3Error(MessageOf(db));
}

// Needed before new values are bound to a statement that has been stepped. SQLite returns the
// error of a failed Step again here, so Reset can raise for that earlier failure. Without a handle
// it does nothing.
void TSQLite3Statement::Reset() {
    if (!FStmt) return;
    Check(W::sqlite3_reset(FStmt));
}

void TSQLite3Statement::ClearBindings() { Check(W::sqlite3_clear_bindings(Stmt())); }

Integer TSQLite3Statement::ParamCount() { return W::sqlite3_bind_parameter_count(Stmt()); }

// Counts from 1 and returns the name with its prefix, such as :name. A nameless parameter gives an
// empty string.
String TSQLite3Statement::ParamName(Integer AIndex) { return Utf8Of(W::sqlite3_bind_parameter_name(Stmt(), AIndex)); }

// Expects the name with its prefix. SQLite counts parameters from 1 and uses 0 for not found,
// which becomes an exception.
Integer TSQLite3Statement::ParamIndex(const String& AName) {
    const Integer i = W::sqlite3_bind_parameter_index(Stmt(), ToUtf8(AName).c_str());
    if (i == 0) throw ESQLite3Error(Format(u"Unknown parameter name: %s", {AName}));
    return i;
}


void TSQLite3Statement::BindInteger(Integer AIndex, Integer AValue) {
    Check(W::sqlite3_bind_int(Stmt(), AIndex, AValue));
}
// The overloads by name add the colon themselves: pass id for :id. Parameters written with @ or $
// are therefore reached by index.
void TSQLite3Statement::BindInteger(const String& AName, Integer AValue) { BindInteger(ParamIndex(u":" + AName), AValue); }
void TSQLite3Statement::BindInt64(Integer AIndex, Int64 AValue) { Check(W::sqlite3_bind_int64(Stmt(), AIndex, AValue)); }
void TSQLite3Statement::BindInt64(const String& AName, Int64 AValue) { BindInt64(ParamIndex(u":" + AName), AValue); }
void TSQLite3Statement::BindDouble(Integer AIndex, Double AValue) {
    Check(W::sqlite3_bind_double(Stmt(), AIndex, AValue));
}
void TSQLite3Statement::BindDouble(const String& AName, Double AValue) { BindDouble(ParamIndex(u":" + AName), AValue); }
void TSQLite3Statement::BindNull(Integer AIndex) { Check(W::sqlite3_bind_null(Stmt(), AIndex)); }
void TSQLite3Statement::BindNull(const String& AName) { BindNull(ParamIndex(u":" + AName)); }

// SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's string may go away
// before Step. The size is in bytes, 6 for a text of 3 characters.
void TSQLite3Statement::BindText(Integer AIndex, const String& AValue) {
    // c_str() is never nil, so an empty text stays a text
    Check(W::sqlite3_bind_text16(Stmt(), AIndex, AValue.c_str(), static_cast<int>(AValue.size() * 2),
                                 SQLITE_TRANSIENT));
}
void TSQLite3Statement::BindText(const String& AName, const String& AValue) { BindText(ParamIndex(u":" + AName), AValue); }

void TSQLite3Statement::BindBytes(Integer AIndex, const void* AData, Integer ASize) {
    // no data pointer for an empty value, so SQLite stores NULL
    Check(W::sqlite3_bind_blob(Stmt(), AIndex, ASize > 0 ? AData : nullptr, ASize, SQLITE_TRANSIENT));
}

// Reserves ASize zero bytes without a buffer on this side.
void TSQLite3Statement::BindZeroBlob(Integer AIndex, Integer ASize) {
    Check(W::sqlite3_bind_zeroblob(Stmt(), AIndex, ASize));
}

// Binds the whole stream from its start, wherever it stood, and puts the position back on success
// and on a read error alike.
void TSQLite3Statement::BindBlob(Integer AIndex, TStream* AStream) {
    QX_ASSERT_MSG(AStream != nullptr, u"AStream must be assigned");
    const Int64 pos = AStream->Position();
    const Int64 size = AStream->Size();
    // Checked before the buffer is allocated and before the size is narrowed to Integer, whose
    // largest value is 2147483647.
    if (size > 0x7FFFFFFF) throw ESQLite3Error(u"string or blob too big");
    TBytes buffer(static_cast<size_t>(size));
    AStream->SetPosition(0);
    try {
        if (size > 0) AStream->ReadBuffer(buffer.data(), size);
    } catch (...) {
        AStream->SetPosition(pos);
        throw;
    }
    AStream->SetPosition(pos);
    BindBytes(AIndex, buffer.data(), static_cast<Integer>(buffer.size()));
}
void TSQLite3Statement::BindBlob(const String& AName, TStream* AStream) { BindBlob(ParamIndex(u":" + AName), AStream); }

// Stores the text as code page bytes, which ColumnAsBlob reads back. BindBlobAsWideString stores
// the UTF-16 units instead, so writer and reader must be chosen as a pair.
void TSQLite3Statement::BindBlob(Integer AIndex, const String& AValue) {
    BindBlobAsAnsiString(AIndex, AnsiString(UnicodeToCodePage(AValue, 0)));
}
void TSQLite3Statement::BindBlob(const String& AName, const String& AValue) { BindBlob(ParamIndex(u":" + AName), AValue); }

// Stores two bytes per character: a text of 4 characters becomes a blob of 8 bytes.
void TSQLite3Statement::BindBlobAsWideString(Integer AIndex, const String& AValue) {
    BindBytes(AIndex, AValue.data(), static_cast<Integer>(AValue.size() * 2));
}
void TSQLite3Statement::BindBlobAsWideString(const String& AName, const String& AValue) {
    BindBlobAsWideString(ParamIndex(u":" + AName), AValue);
}
void TSQLite3Statement::BindBlobAsAnsiString(Integer AIndex, const AnsiString& AValue) {
    BindBytes(AIndex, AValue.Data.data(), AValue.Length());
}
void TSQLite3Statement::BindBlobAsAnsiString(const String& AName, const AnsiString& AValue) {
    BindBlobAsAnsiString(ParamIndex(u":" + AName), AValue);
}
void TSQLite3Statement::BindBlobAsBytes(Integer AIndex, const TBytes& AValue) {
    BindBytes(AIndex, AValue.data(), static_cast<Integer>(AValue.size()));
}
void TSQLite3Statement::BindBlobAsBytes(const String& AName, const TBytes& AValue) {
    BindBlobAsBytes(ParamIndex(u":" + AName), AValue);
}

// SQLite has no storage class for clobs. They are written as UTF-16 blobs, and only the declared
// column type CLOB tells them apart when ColumnType reads them.
void TSQLite3Statement::BindClob(Integer AIndex, const String& AValue) { BindBlobAsWideString(AIndex, AValue); }
void TSQLite3Statement::BindClob(const String& AName, const String& AValue) { BindClob(ParamIndex(u":" + AName), AValue); }
void TSQLite3Statement::BindClobAsWideString(Integer AIndex, const String& AValue) { BindBlobAsWideString(AIndex, AValue); }
void TSQLite3Statement::BindClobAsWideString(const String& AName, const String& AValue) {
    BindBlobAsWideString(ParamIndex(u":" + AName), AValue);
}
void TSQLite3Statement::BindClobAsAnsiString(Integer AIndex, const AnsiString& AValue) {
    BindBlobAsAnsiString(AIndex, AValue);
}
void TSQLite3Statement::BindClobAsAnsiString(const String& AName, const AnsiString& AValue) {
    BindBlobAsAnsiString(ParamIndex(u":" + AName), AValue);
}
void TSQLite3Statement::BindClobAsBytes(Integer AIndex, const TBytes& AValue) { BindBlobAsBytes(AIndex, AValue); }
void TSQLite3Statement::BindClobAsBytes(const String& AName, const TBytes& AValue) {
    BindBlobAsBytes(ParamIndex(u":" + AName), AValue);
}

// Fills the parameters from the current row of AStmt, matched by name, so AStmt must stand on a
// row after a successful Step. This statement must be prepared and not in the middle of a run.
void TSQLite3Statement::BindSelectStatement(TSQLite3Statement* AStmt) {
    QX_ASSERT(AStmt != nullptr);
    const Integer count = ParamCount();
    for (Integer i = 1; i <= count; ++i) {
        // a parameter without a name (?) or without a column of its name reads column -1, which is NULL
        const String param = ParamName(i);
        // Drops the one-character prefix: :id looks for the column id. Parameters count from 1,
        // columns from 0.
        const Integer c = AStmt->ColumnIndex(param.empty() ? param : param.substr(1));
        switch (AStmt->ColumnType(c)) {
        case sqdtInteger: BindInteger(i, AStmt->ColumnAsInteger(c)); break;
        case sqdtInt64: BindInt64(i, AStmt->ColumnAsInt64(c)); break;
        case sqdtFloat: BindDouble(i, AStmt->ColumnAsDouble(c)); break;
        case sqdtText: BindText(i, AStmt->ColumnAsText(c)); break;
        case sqdtBlob: BindBlob(i, AStmt->ColumnAsBlob(c)); break;
        case sqdtClob: BindClob(i, AStmt->ColumnAsClob(c)); break;
        case sqdtNull: BindNull(i); break;
        }
    }
}

Integer TSQLite3Statement::ColumnCount() { return W::sqlite3_column_count(Stmt()); }

String TSQLite3Statement::ColumnName(Integer AIndex) { return Utf16Of(W::sqlite3_column_name16(Stmt(), AIndex)); }

String TSQLite3Statement::ColumnDeclType(Integer AIndex) { return Utf16Of(W::sqlite3_column_decltype16(Stmt(), AIndex)); }
String TSQLite3Statement::ColumnDeclType(const String& AName) { return ColumnDeclType(NamedColumn(AName)); }

// Returns the first match, counting from 0, or -1. NamedColumn turns the -1 into an exception for
// the overloads by name.
Integer TSQLite3Statement::ColumnIndex(const String& AName) {
    const Integer count = ColumnCount();
    for (Integer i = 0; i < count; ++i)
        if (QRLString::Same(ColumnName(i), AName, false)) return i;
    return -1;
}

Integer TSQLite3Statement::NamedColumn(const String& AName) {
    const Integer i = ColumnIndex(AName);
    if (i < 0) throw ESQLite3Error(Format(u"Unknown column name: %s", {AName}));
    return i;
}

// Tells the storage class of the value in the current row, which can differ from row to row. Ask
// before reading the value in another form, as SQLite leaves the type undefined after a
// conversion.
TSQLite3DataType TSQLite3Statement::ColumnType(Integer AIndex) {
    switch (W::sqlite3_column_type(Stmt(), AIndex)) {
    case SQLITE_INTEGER: return sqdtInteger;
    case SQLITE_FLOAT: return sqdtFloat;
    case SQLITE_TEXT: return sqdtText;
    case SQLITE_BLOB: return SameText(ColumnDeclType(AIndex), u"CLOB") ? sqdtClob : sqdtBlob;
    case SQLITE_NULL: return sqdtNull;
    default: QX_ASSERT_MSG(false, u"Unknown column type");
    }
    return sqdtNull;
}
TSQLite3DataType TSQLite3Statement::ColumnType(const String& AName) { return ColumnType(NamedColumn(AName)); }

// Judges by the declaration, not by the value, so it can be asked before the first Step. An
// expression such as count(*) has no declared type and gives sqdtNull.
TSQLite3DataType TSQLite3Statement::ColumnTypeFromDeclType(Integer AIndex) {
    const String t = AnsiUpperCase(ColumnDeclType(AIndex));
    if (t == u"INTEGER" || t == u"INT") return sqdtInteger;
    if (t == u"INT64") return sqdtInt64;
    if (t == u"DOUBLE PRECISION" || t == u"DOUBLE" || t == u"FLOAT") return sqdtFloat;
    // CHAR may stand anywhere in the type, so VARCHAR(20) counts as text. The other names must
    // match in full; a type such as DECIMAL reaches the assertion below.
    if (t == u"TEXT" || t.find(u"CHAR") != String::npos) return sqdtText;
    if (t == u"BLOB") return sqdtBlob;
    if (t == u"CLOB") return sqdtClob;
    if (t.empty() || t == u"NULL") return sqdtNull;
    QX_ASSERT_MSG(false, Format(u"Unknown declared type: %s", {t}));
    return sqdtNull;
}
TSQLite3DataType TSQLite3Statement::ColumnTypeFromDeclType(const String& AName) {
    return ColumnTypeFromDeclType(NamedColumn(AName));
}

// SQLite converts while reading: NULL becomes 0. Values beyond 32 bits need ColumnAsInt64.
Integer TSQLite3Statement::ColumnAsInteger(Integer AIndex) { return W::sqlite3_column_int(Stmt(), AIndex); }
Integer TSQLite3Statement::ColumnAsInteger(const String& AName) { return ColumnAsInteger(NamedColumn(AName)); }
Int64 TSQLite3Statement::ColumnAsInt64(Integer AIndex) { return W::sqlite3_column_int64(Stmt(), AIndex); }
Int64 TSQLite3Statement::ColumnAsInt64(const String& AName) { return ColumnAsInt64(NamedColumn(AName)); }
Double TSQLite3Statement::ColumnAsDouble(Integer AIndex) { return W::sqlite3_column_double(Stmt(), AIndex); }
Double TSQLite3Statement::ColumnAsDouble(const String& AName) { return ColumnAsDouble(NamedColumn(AName)); }

// A clob holds raw UTF-16 bytes and is read as a blob, without SQLite's text conversion. NULL
// gives an empty string.
String TSQLite3Statement::ColumnAsText(Integer AIndex) {
    if (ColumnType(AIndex) == sqdtClob) return ColumnAsClob(AIndex);
    sqlite3_stmt* stmt = Stmt();
    // The text is fetched before its length, because this call may convert the value to UTF-16,
    // and the length must be that of the converted form. 10 bytes then give 5 characters.
    const void* text = W::sqlite3_column_text16(stmt, AIndex);
    // the length, as the text may hold zero characters
    const int bytes = W::sqlite3_column_bytes16(stmt, AIndex);
    if (!text) return String();
    return String(static_cast<const char16_t*>(text), static_cast<size_t>(bytes / 2));
}
String TSQLite3Statement::ColumnAsText(const String& AName) { return ColumnAsText(NamedColumn(AName)); }

// The pointer belongs to SQLite and lasts until the next Step, Reset or Finalize, or a conversion
// of the column, so the callers copy the bytes at once. NULL raises; test ColumnType first where a
// column may hold it.
std::pair<const void*, Integer> TSQLite3Statement::Blob(Integer AIndex) {
    sqlite3_stmt* stmt = Stmt();
    const void* data = W::sqlite3_column_blob(stmt, AIndex);
    const Integer size = W::sqlite3_column_bytes(stmt, AIndex);
    if (!data) {
        // SQLite gives nil for NULL and for an empty blob alike; only NULL is no value
        if (W::sqlite3_column_type(stmt, AIndex) != SQLITE_NULL && size == 0) return {nullptr, 0};
        throw ESQLite3Error(MessageOf(Db()));
    }
    return {data, size};
}

// Writes at the stream's current position and leaves it after the data; an empty blob writes
// nothing.
void TSQLite3Statement::ColumnAsBlob(Integer AIndex, TStream* AStream) {
    QX_ASSERT_MSG(AStream != nullptr, u"AStream must be assigned");
    const auto blob = Blob(AIndex);
    if (blob.second > 0) AStream->WriteBuffer(blob.first, blob.second);
}
void TSQLite3Statement::ColumnAsBlob(const String& AName, TStream* AStream) { ColumnAsBlob(NamedColumn(AName), AStream); }

String TSQLite3Statement::ColumnAsBlob(Integer AIndex) { return CodePageToUnicode(ColumnAsBlobAnsiString(AIndex)); }
String TSQLite3Statement::ColumnAsBlob(const String& AName) { return ColumnAsBlob(NamedColumn(AName)); }

AnsiString TSQLite3Statement::ColumnAsBlobAnsiString(Integer AIndex) {
    const auto blob = Blob(AIndex);
    return AnsiString(std::string(static_cast<const char*>(blob.first), static_cast<size_t>(blob.second)));
}
AnsiString TSQLite3Statement::ColumnAsBlobAnsiString(const String& AName) {
    return ColumnAsBlobAnsiString(NamedColumn(AName));
}

// For an empty blob both pointers are null, which makes an empty array.
TBytes TSQLite3Statement::ColumnAsBlobBytes(Integer AIndex) {
    const auto blob = Blob(AIndex);
    const uint8_t* p = static_cast<const uint8_t*>(blob.first);
    return TBytes(p, p + blob.second);
}
TBytes TSQLite3Statement::ColumnAsBlobBytes(const String& AName) { return ColumnAsBlobBytes(NamedColumn(AName)); }

// Takes the bytes as UTF-16 units: 4 bytes give (4 + 1) / 2 = 2 characters, and 5 bytes give 3.
// The string is filled with zeros first, so the missing high byte of an odd blob is defined.
String TSQLite3Statement::ColumnAsBlobWideString(Integer AIndex) {
    const auto blob = Blob(AIndex);
    // (n + 1) div 2 characters; an odd last byte becomes the low byte of the last character
    String s(static_cast<size_t>((blob.second + 1) / 2), u'\0');
    if (blob.second > 0) std::memcpy(s.data(), blob.first, static_cast<size_t>(blob.second));
    return s;
}
String TSQLite3Statement::ColumnAsBlobWideString(const String& AName) { return ColumnAsBlobWideString(NamedColumn(AName)); }

// The clob readers pass on to the blob readers, as the clob binders do on the writing side, so
// NULL raises here too.
String TSQLite3Statement::ColumnAsClob(Integer AIndex) { return ColumnAsBlobWideString(AIndex); }
String TSQLite3Statement::ColumnAsClob(const String& AName) { return ColumnAsClob(NamedColumn(AName)); }
String TSQLite3Statement::ColumnAsClobWideString(Integer AIndex) { return ColumnAsBlobWideString(AIndex); }
String TSQLite3Statement::ColumnAsClobWideString(const String& AName) { return ColumnAsClobWideString(NamedColumn(AName)); }
AnsiString TSQLite3Statement::ColumnAsClobAnsiString(Integer AIndex) { return ColumnAsBlobAnsiString(AIndex); }
AnsiString TSQLite3Statement::ColumnAsClobAnsiString(const String& AName) {
    return ColumnAsClobAnsiString(NamedColumn(AName));
}
TBytes TSQLite3Statement::ColumnAsClobBytes(Integer AIndex) { return ColumnAsBlobBytes(AIndex); }
TBytes TSQLite3Statement::ColumnAsClobBytes(const String& AName) { return ColumnAsClobBytes(NamedColumn(AName)); }

const TPublishedInfo* TSQLite3Database::QxPublishedInfo() {
    return QxPublish<TSQLite3Database>([](TPublisher<TSQLite3Database>& p) {
        // FileName stands before Active. Setting the name closes the connection, so a name applied
        // after Active would leave the database closed again.
        p.Property(u"FileName", &TSQLite3Database::FileName, &TSQLite3Database::SetFileName);
        p.Property(u"Active", &TSQLite3Database::Active, &TSQLite3Database::SetActive).Default(false);
    });
}

// Setting either property drops the handle, so a statement set up through them still needs
// Prepare.
const TPublishedInfo* TSQLite3Statement::QxPublishedInfo() {
    return QxPublish<TSQLite3Statement>([](TPublisher<TSQLite3Statement>& p) {
        p.Property(u"Database", &TSQLite3Statement::Database, &TSQLite3Statement::SetDatabase);
        p.Property(u"SQL", &TSQLite3Statement::SQL, &TSQLite3Statement::SetSQL);
    });
}

// Makes both classes known to the class registry, so it has to run before they are looked up there
// by name.
void RegisterSQLite3Classes() {
    RegisterClass<TSQLite3Database>();
    RegisterClass<TSQLite3Statement>();
}
