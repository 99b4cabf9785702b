// The database engines under the host session: an SQLite file in process, or a Firebird database through
// its client library (loaded when first used). The session, its statements and its object IDs are written
// once over this layer; each engine answers only what differs (connecting, transactions, statements,
// value types, the object-ID source).
#pragma once

#include <memory>

#include "backend/uData.h"

class TSQLite3Database;

enum class THostEngineKind : uint8_t { SQLite, Firebird };

// A location that names no database this build can open.
QX_EXCEPTION(EHostDatabase, Exception)

// Where a backend's database is: "sqlite:PATH" or a plain path for SQLite, and for Firebird
// "firebird://[USER[:PASSWORD]@]HOST[:PORT]/PATH" (PATH as the server sees it; without a user the client
// library's ISC_USER and ISC_PASSWORD apply).
struct THostDatabase {
    THostEngineKind Engine = THostEngineKind::SQLite;
    String Path;
    String Host;
    Integer Port = 3050;
    String User;
    String Password;
    // The location without the password, for messages and logs.
    String Display() const;
    // Reads a location; a text that names no engine this build knows raises.
    static THostDatabase Parse(const String& AText);
};

// One prepared statement. Parameters are written ":NAME" in every engine; their numbers start at 1, the
// columns' at 0. Step runs the statement the first time and then moves to the next row.
class THostStatement {
public:
    virtual ~THostStatement() = default;
    virtual Integer ParamCount() = 0;
    // The parameter's name as written, with its colon.
    virtual String ParamName(Integer AIndex) = 0;
    virtual void BindNull(Integer AIndex) = 0;
    virtual void BindText(Integer AIndex, const String& AValue) = 0;
    virtual void BindInt64(Integer AIndex, Int64 AValue) = 0;
    // A floating value; where the column is a date, a time or a timestamp it is a day number.
    virtual void BindDouble(Integer AIndex, Double AValue) = 0;
    virtual void BindBytes(Integer AIndex, const TBytes& AValue) = 0;
    virtual bool Step() = 0;
    // Closes the result; the bindings stay until ClearBindings.
    virtual void Reset() = 0;
    virtual void ClearBindings() = 0;
    virtual Integer ColumnCount() = 0;
    virtual String ColumnName(Integer AIndex) = 0;
    // The column's type in the row buffers (and, for texts, its length in characters).
    virtual TQxDataType ColumnKind(Integer AIndex, Integer& ALength) = 0;
    virtual bool ColumnIsNull(Integer AIndex) = 0;
    virtual String ColumnText(Integer AIndex) = 0;
    virtual Int64 ColumnInt64(Integer AIndex) = 0;
    virtual Double ColumnDouble(Integer AIndex) = 0;
    virtual TBytes ColumnBytes(Integer AIndex) = 0;
    // Rows the last run wrote.
    virtual Integer Changes() = 0;
};

// While it lives, the connection holds its engine's turn to write (SQLite's writers of one file take turns).
class THostWriteTurn {
public:
    virtual ~THostWriteTurn() = default;
};

// One connection to the database.
class THostEngineConnection {
public:
    virtual ~THostEngineConnection() = default;
    virtual THostEngineKind Kind() const = 0;
    virtual std::unique_ptr<THostStatement> Prepare(const String& ASQL) = 0;
    // A statement without parameters or result, run at once.
    void Exec(const String& ASQL);
    virtual void StartTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;
    virtual bool InTransaction() = 0;
    // Rolls back what is open, whoever began it.
    virtual void Abandon() = 0;
    virtual String Version() = 0;
    // Held around a write (nil where the engine needs none).
    virtual std::unique_ptr<THostWriteTurn> WriteTurn() = 0;
    // The next number of the object-ID sequence (made on first use).
    virtual Int64 NextObjectNumber(const String& AClassId) = 0;
    // The SQLite database under the connection; nil for other engines.
    virtual TSQLite3Database* SQLiteDb() { return nullptr; }
};

// Opens a connection (a Firebird database that does not exist yet is created, in UTF8).
std::unique_ptr<THostEngineConnection> OpenHostEngine(const THostDatabase& ADatabase, Integer ABusyTimeOut);

// Removes the database; no connection to it may be left in this process.
void DropHostDatabase(const THostDatabase& ADatabase);

// The SQLite engine (uHostEngineSQLite.cpp) and the Firebird one (uHostEngineFirebird.cpp).
std::unique_ptr<THostEngineConnection> OpenSQLiteEngine(const String& AFile, Integer ABusyTimeOut);
std::unique_ptr<THostEngineConnection> OpenFirebirdEngine(const THostDatabase& ADatabase, Integer ABusyTimeOut);
void DropFirebirdDatabase(const THostDatabase& ADatabase);
// Whether the Firebird client library can be loaded here; the reason in AWhy when not.
bool FirebirdClientAvailable(String* AWhy = nullptr);
// Ends the Firebird client's threads, when the client was loaded: a process calls it before it exits, so that
// nothing of the client runs while the process ends.
void ShutdownFirebirdClient();
