// Types of the SQLite C interface under the names the framework uses. Declarations only: nothing here
// links the library, which the wrapper (libsqlite3Wrapper.h) loads at run time.
#pragma once

#include <sqlite3.h>

using PSQLite3 = sqlite3*;
using PSQLite3Stmt = sqlite3_stmt*;
using PSQLite3Value = sqlite3_value*;
using PSQLite3Context = sqlite3_context*;
using PSQLite3Mutex = sqlite3_mutex*;
using PSQLite3VFS = sqlite3_vfs*;
using PSQLite3Blob = sqlite3_blob*;

using TPAnsiCharArray = char*[];
using PPAnsiCharArray = char**;
using TPSQLite3ValueArray = sqlite3_value*[];
using PPSQLite3ValueArray = sqlite3_value**;

extern "C" {
using TSQLite3Callback = int (*)(void* pArg, int nCol, char** argv, char** colv);
using TSQLite3BusyCallback = int (*)(void* ptr, int count);
using TSQLite3AuthorizerCallback = int (*)(void* pUserData, int code, const char* zTab, const char* zCol,
                                           const char* zDb, const char* zAuthContext);
using TSQLite3ProgressCallback = int (*)(void* pArg);
using TSQLite3DestructorType = void (*)(void* p);
using TSQLite3RegularFunction = void (*)(sqlite3_context* ctx, int n, sqlite3_value** apVal);
using TSQLite3AggregateStep = void (*)(sqlite3_context* ctx, int n, sqlite3_value** apVal);
using TSQLite3AggregateFinalize = void (*)(sqlite3_context* ctx);
using TSQLite3AuxDataDestructor = void (*)(void* p);
using TSQLite3CollationCompare = int (*)(void* pUser, int n1, const void* z1, int n2, const void* z2);
using TSQLite3CollationDestructor = void (*)(void* p);
using TSQLite3CollationNeededCallback = void (*)(void* pCollNeededArg, sqlite3* db, int eTextRep, const char* zName);
using TSQLite3CollationNeededCallback16 = void (*)(void* pCollNeededArg, sqlite3* db, int eTextRep,
                                                   const void* zName);
using TSQLite3CommitCallback = int (*)(void* pArg);
using TSQLite3RollbackCallback = void (*)(void* pArg);
using TSQLite3UpdateCallback = void (*)(void* pUpdateArg, int op, const char* zDb, const char* zTbl,
                                        sqlite3_int64 iKey);
using TSQLiteAutoExtensionEntryPoint = void (*)();
}

// The wrapper always offers sqlite3_table_column_metadata.
bool SQLite3TableColumnMetadataSupported();
