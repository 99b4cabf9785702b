// A small object layer over one SQLite database file: the database component, prepared statements, the
// declared metadata of a table column and the error of every SQLite failure. SQLite is reached only
// through the run-time binding of libsqlite3Wrapper.
#pragma once

#include <vector>

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"

struct sqlite3;
struct sqlite3_stmt;
class TStrings;
class TStringList;

enum TSQLite3TransactionType { sqttDeferred, sqttImmediate, sqttExclusive };
enum TSQLite3TempStore { sqtsDefault, sqtsFile, sqtsMemory };
enum TSQLite3SyncMode { sqsmOff, sqsmNormal, sqsmFull };
enum TSQLite3Encoding { sqeUTF8, sqeUTF16 };
enum TSQLite3DataType { sqdtInteger, sqdtInt64, sqdtFloat, sqdtText, sqdtBlob, sqdtClob, sqdtNull };

QX_EXCEPTION(ESQLite3Error, Exception)

class TSQLite3Statement;

// The declared metadata of one table column; the caller owns it.
class TSQLite3ColumnMetadata : public TObject {
    QX_CLASS(TSQLite3ColumnMetadata, TObject)
public:
    TSQLite3ColumnMetadata(bool AAutoIncrement, bool ANotNull, bool APrimaryKey, const String& ADeclDataType,
                           const String& ACollation)
        : FAutoIncrement(AAutoIncrement), FNotNull(ANotNull), FPrimaryKey(APrimaryKey), FDeclDataType(ADeclDataType),
          FCollation(ACollation) {}
    const String& DeclDataType() const { return FDeclDataType; }
    const String& Collation() const { return FCollation; }
    bool NotNull() const { return FNotNull; }
    bool PrimaryKey() const { return FPrimaryKey; }
    bool AutoIncrement() const { return FAutoIncrement; }

private:
    bool FAutoIncrement;
    bool FNotNull;
    bool FPrimaryKey;
    String FDeclDataType;
    String FCollation;
};

// One connection. Opening registers the collations "ansi" and "ansi_ic" (locale-aware comparison of the
// user's locale, case-sensitive and not) for UTF-8 and UTF-16 text.
class TSQLite3Database : public TComponent {
    QX_CLASS(TSQLite3Database, TComponent)
    QX_PUBLISHED
public:
    explicit TSQLite3Database(TComponent* AOwner = nullptr);
    ~TSQLite3Database() override;

    void Open();
    // Raises (and stays open) while statements of the connection are still prepared.
    void Close();
    void ExecSQL(const String& ASQL);
    void ExecSQL(const String& ASQL, TVarRecs Args);
    // A prepared statement the caller owns.
    TSQLite3Statement* CreateStatement(const String& ASQL);
    TSQLite3Statement* CreateStatement(const String& ASQL, TVarRecs Args);

    void BeginTransaction(TSQLite3TransactionType AType);
    void CommitTransaction();
    void RollBackTransaction();
    // Only what this object began; SQL run directly is not tracked.
    bool TransactionIsActive() const { return FInTransaction; }

    bool TableExists(const String& AName, bool AWithTemp = false);
    bool ViewExists(const String& AName, bool AWithTemp = false);
    bool IndexExists(const String& AName, bool AWithTemp = false);
    // Appends the names, sorted; the list is not cleared first.
    void GetTables(TStrings* AList, bool AWithTemp = false);
    void GetViews(TStrings* AList, bool AWithTemp = false);

    Int64 LastInsertRowID();
    bool TableColumnMetadataSupported();
    TSQLite3ColumnMetadata* GetTableColumnMetadata(const String& ATableName, const String& AColumnName);

    const String& FileName() const { return FFileName; }
    // Closes the database first.
    void SetFileName(const String& AValue);
    bool Active() const { return FDb != nullptr; }
    void SetActive(bool AValue);
    Integer BusyTimeOut() const { return FBusyTimeOut; }
    void SetBusyTimeOut(Integer AValue);
    // While open the database's page size; a new value takes effect at the next open.
    Integer PageSize();
    void SetPageSize(Integer AValue) { FPageSize = AValue; }
    TSQLite3TempStore TempStore();
    void SetTempStore(TSQLite3TempStore AValue);
    TSQLite3SyncMode Synchronous();
    void SetSynchronous(TSQLite3SyncMode AValue);
    Integer CacheSize();
    void SetCacheSize(Integer AValue);
    Integer DefaultCacheSize();
    void SetDefaultCacheSize(Integer AValue);
    TSQLite3Encoding Encoding() const { return FEncoding; }
    void SetEncoding(TSQLite3Encoding AValue);

    // The connection; raises ESQLite3Error "Database is not open" while closed.
    sqlite3* Db() const;
    // sqlite3_errmsg16 of the connection.
    String ErrorMessage() const;

private:
    bool SchemaObjectExists(const String& AKind, const String& AName, bool AWithTemp);
    void GetSchemaNames(const String& AKind, TStrings* AList, bool AWithTemp);
    Integer PragmaValue(const String& APragma, const char16_t* AFailure);
    void RegisterCollations();

    sqlite3* FDb = nullptr;
    String FFileName;
    Integer FBusyTimeOut = 0;
    Integer FPageSize = 0;
    Integer FTableColumnMetadataSupported = -1;
    bool FInTransaction = false;
    TSQLite3Encoding FEncoding = sqeUTF8;
    // the statements set on this database: a connection with a prepared one cannot close
    std::vector<TSQLite3Statement*> FStatements;
    friend class TSQLite3Statement;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
};

// One prepared statement; indexes of parameters are 1-based, of columns 0-based, as in SQLite. By-name
// binds take the name without its colon. Statements must be finalized before their database closes.
class TSQLite3Statement : public TComponent {
    QX_CLASS(TSQLite3Statement, TComponent)
    QX_PUBLISHED
public:
    explicit TSQLite3Statement(TComponent* AOwner = nullptr);
    ~TSQLite3Statement() override;

    TSQLite3Database* Database() const { return FDatabase; }
    void SetDatabase(TSQLite3Database* AValue);
    void Notification(TComponent* AComponent, TOperation Operation) override;
    TStrings* SQL() const;
    void SetSQL(TStrings* AValue);
    bool Prepared() const { return FStmt != nullptr; }

    void Prepare();
    void Finalize();
    // True for a row, False when done.
    bool Step();
    void Reset();
    void ClearBindings();

    Integer ParamCount();
    String ParamName(Integer AIndex);
    // Raises ESQLite3Error "Unknown parameter name: %s" (the name with its colon) when absent.
    Integer ParamIndex(const String& AName);

    void BindInteger(Integer AIndex, Integer AValue);
    void BindInteger(const String& AName, Integer AValue);
    void BindInt64(Integer AIndex, Int64 AValue);
    void BindInt64(const String& AName, Int64 AValue);
    void BindDouble(Integer AIndex, Double AValue);
    void BindDouble(const String& AName, Double AValue);
    void BindNull(Integer AIndex);
    void BindNull(const String& AName);
    // An empty text binds an empty text, not NULL.
    void BindText(Integer AIndex, const String& AValue);
    void BindText(const String& AName, const String& AValue);
    // The whole stream from its start; its position is restored.
    void BindBlob(Integer AIndex, TStream* AStream);
    void BindBlob(const String& AName, TStream* AStream);
    // The text in the default ANSI code page.
    void BindBlob(Integer AIndex, const String& AValue);
    void BindBlob(const String& AName, const String& AValue);
    void BindBlobAsWideString(Integer AIndex, const String& AValue);
    void BindBlobAsWideString(const String& AName, const String& AValue);
    void BindBlobAsAnsiString(Integer AIndex, const AnsiString& AValue);
    void BindBlobAsAnsiString(const String& AName, const AnsiString& AValue);
    void BindBlobAsBytes(Integer AIndex, const TBytes& AValue);
    void BindBlobAsBytes(const String& AName, const TBytes& AValue);
    // A CLOB is a blob of the text's UTF-16 bytes.
    void BindClob(Integer AIndex, const String& AValue);
    void BindClob(const String& AName, const String& AValue);
    void BindClobAsWideString(Integer AIndex, const String& AValue);
    void BindClobAsWideString(const String& AName, const String& AValue);
    void BindClobAsAnsiString(Integer AIndex, const AnsiString& AValue);
    void BindClobAsAnsiString(const String& AName, const AnsiString& AValue);
    void BindClobAsBytes(Integer AIndex, const TBytes& AValue);
    void BindClobAsBytes(const String& AName, const TBytes& AValue);
    // Binds each parameter from the column of AStmt's current row named as the parameter.
    void BindSelectStatement(TSQLite3Statement* AStmt);

    Integer ColumnCount();
    String ColumnName(Integer AIndex);
    String ColumnDeclType(Integer AIndex);
    String ColumnDeclType(const String& AName);
    // The first column of that name without regard to case; -1 when none.
    Integer ColumnIndex(const String& AName);
    TSQLite3DataType ColumnType(Integer AIndex);
    TSQLite3DataType ColumnType(const String& AName);
    TSQLite3DataType ColumnTypeFromDeclType(Integer AIndex);
    TSQLite3DataType ColumnTypeFromDeclType(const String& AName);

    Integer ColumnAsInteger(Integer AIndex);
    Integer ColumnAsInteger(const String& AName);
    Int64 ColumnAsInt64(Integer AIndex);
    Int64 ColumnAsInt64(const String& AName);
    Double ColumnAsDouble(Integer AIndex);
    Double ColumnAsDouble(const String& AName);
    String ColumnAsText(Integer AIndex);
    String ColumnAsText(const String& AName);
    // Blob readers: an empty blob reads as empty; a NULL value raises ESQLite3Error.
    void ColumnAsBlob(Integer AIndex, TStream* AStream);
    void ColumnAsBlob(const String& AName, TStream* AStream);
    String ColumnAsBlob(Integer AIndex);
    String ColumnAsBlob(const String& AName);
    AnsiString ColumnAsBlobAnsiString(Integer AIndex);
    AnsiString ColumnAsBlobAnsiString(const String& AName);
    TBytes ColumnAsBlobBytes(Integer AIndex);
    TBytes ColumnAsBlobBytes(const String& AName);
    String ColumnAsBlobWideString(Integer AIndex);
    String ColumnAsBlobWideString(const String& AName);
    String ColumnAsClob(Integer AIndex);
    String ColumnAsClob(const String& AName);
    String ColumnAsClobWideString(Integer AIndex);
    String ColumnAsClobWideString(const String& AName);
    AnsiString ColumnAsClobAnsiString(Integer AIndex);
    AnsiString ColumnAsClobAnsiString(const String& AName);
    TBytes ColumnAsClobBytes(Integer AIndex);
    TBytes ColumnAsClobBytes(const String& AName);
    // sqlite3_bind_zeroblob: ASize zero bytes; with 0 an empty blob, which the blob binds store as NULL.
    void BindZeroBlob(Integer AIndex, Integer ASize);

private:
    sqlite3_stmt* Stmt() const;
    sqlite3* Db() const;
    void Check(int AResult);
    void BindBytes(Integer AIndex, const void* AData, Integer ASize);
    // The blob's bytes; empty for an empty blob, ESQLite3Error for NULL.
    std::pair<const void*, Integer> Blob(Integer AIndex);
    // Raises ESQLite3Error "Unknown column name: %s" when no column has that name.
    Integer NamedColumn(const String& AName);
    void SQLChanged(TObject* Sender);

    sqlite3_stmt* FStmt = nullptr;
    TSQLite3Database* FDatabase = nullptr;
    std::unique_ptr<TStringList> FSQL;
};

// Makes the database and the statement known by class name (forms and scripts create them).
void RegisterSQLite3Classes();
