/*
 * Forwards calls of the SQLite C interface to a shared library that is opened on first use, so the
 * program starts without it and needs no link to it. A wrapper method gives Proc its index and
 * name; Proc has BindSQLite3Procedure open the library if needed and store the address in a cell,
 * then the method calls through that cell. The library handle, the cells and the file name are
 * shared by the whole process. Unloading clears handle and cells, after which the next call loads
 * and binds again. A missing library or entry point surfaces as an exception from the first method
 * that needs it.
 */
#include "persist/libsqlite3Wrapper.h"
#include "persist/libsqlite3WrapperTesting.h"

#include <atomic>

#include "system/iQRLDllFunc.h"

const char16_t* const SQLite3LibraryFileName = u"libsqlite3.so.0";

// Answers without opening or probing the library. The entry point is looked up when the metadata
// method is first called, and a library that does not export it raises
// ESQLite3WrapperLoadProcedure there.
bool SQLite3TableColumnMetadataSupported() { return true; }

// The position of a name here equals the index its wrapper method passes to Proc:
// sqlite3_aggregate_context is 0, sqlite3_close is 23, sqlite3_vmprintf is 153. Proc does not read
// this table, it gets the name as a literal, so a name inserted in the middle means renumbering
// the methods after it as well.
const char* const SQLite3ProcedureNames[SQLite3ProcedureCount] = {
    "sqlite3_aggregate_context", "sqlite3_auto_extension", "sqlite3_bind_blob", "sqlite3_bind_double",
    "sqlite3_bind_int", "sqlite3_bind_int64", "sqlite3_bind_null", "sqlite3_bind_parameter_count",
    "sqlite3_bind_parameter_index", "sqlite3_bind_parameter_name", "sqlite3_bind_text", "sqlite3_bind_text16",
    "sqlite3_bind_value", "sqlite3_bind_zeroblob", "sqlite3_blob_bytes", "sqlite3_blob_close", "sqlite3_blob_open",
    "sqlite3_blob_read", "sqlite3_blob_write", "sqlite3_busy_handler", "sqlite3_busy_timeout", "sqlite3_changes",
    "sqlite3_clear_bindings", "sqlite3_close", "sqlite3_collation_needed", "sqlite3_collation_needed16",
    "sqlite3_column_blob", "sqlite3_column_bytes", "sqlite3_column_bytes16", "sqlite3_column_count",
    "sqlite3_column_database_name", "sqlite3_column_database_name16", "sqlite3_column_decltype",
    "sqlite3_column_decltype16", "sqlite3_column_double", "sqlite3_column_int", "sqlite3_column_int64",
    "sqlite3_column_name", "sqlite3_column_name16", "sqlite3_column_origin_name", "sqlite3_column_origin_name16",
    "sqlite3_column_table_name", "sqlite3_column_table_name16", "sqlite3_column_text", "sqlite3_column_text16",
    "sqlite3_column_type", "sqlite3_column_value", "sqlite3_commit_hook", "sqlite3_complete", "sqlite3_complete16",
    "sqlite3_context_db_handle", "sqlite3_create_collation", "sqlite3_create_collation16",
    "sqlite3_create_collation_v2", "sqlite3_create_function", "sqlite3_create_function16", "sqlite3_data_count",
    "sqlite3_db_handle", "sqlite3_db_mutex", "sqlite3_enable_load_extension", "sqlite3_enable_shared_cache",
    "sqlite3_errcode", "sqlite3_errmsg", "sqlite3_errmsg16", "sqlite3_exec", "sqlite3_extended_errcode",
    "sqlite3_extended_result_codes", "sqlite3_file_control", "sqlite3_finalize", "sqlite3_free",
    "sqlite3_free_table", "sqlite3_get_autocommit", "sqlite3_get_auxdata", "sqlite3_get_table",
    "sqlite3_initialize", "sqlite3_interrupt", "sqlite3_last_insert_rowid", "sqlite3_libversion",
    "sqlite3_libversion_number", "sqlite3_limit", "sqlite3_load_extension", "sqlite3_malloc",
    "sqlite3_memory_highwater", "sqlite3_memory_used", "sqlite3_mprintf", "sqlite3_mutex_alloc",
    "sqlite3_mutex_enter", "sqlite3_mutex_free", "sqlite3_mutex_leave", "sqlite3_mutex_try", "sqlite3_next_stmt",
    "sqlite3_open", "sqlite3_open16", "sqlite3_open_v2", "sqlite3_os_end", "sqlite3_os_init", "sqlite3_prepare",
    "sqlite3_prepare16", "sqlite3_prepare16_v2", "sqlite3_prepare_v2", "sqlite3_progress_handler",
    "sqlite3_randomness", "sqlite3_realloc", "sqlite3_release_memory", "sqlite3_reset",
    "sqlite3_reset_auto_extension", "sqlite3_result_blob", "sqlite3_result_double", "sqlite3_result_error",
    "sqlite3_result_error16", "sqlite3_result_error_code", "sqlite3_result_error_nomem",
    "sqlite3_result_error_toobig", "sqlite3_result_int", "sqlite3_result_int64", "sqlite3_result_null",
    "sqlite3_result_text", "sqlite3_result_text16", "sqlite3_result_text16be", "sqlite3_result_text16le",
    "sqlite3_result_value", "sqlite3_result_zeroblob", "sqlite3_rollback_hook", "sqlite3_set_authorizer",
    "sqlite3_set_auxdata", "sqlite3_shutdown", "sqlite3_sleep", "sqlite3_snprintf", "sqlite3_soft_heap_limit",
    "sqlite3_sourceid", "sqlite3_sql", "sqlite3_step", "sqlite3_table_column_metadata", "sqlite3_test_control",
    "sqlite3_threadsafe", "sqlite3_total_changes", "sqlite3_update_hook", "sqlite3_user_data", "sqlite3_value_blob",
    "sqlite3_value_bytes", "sqlite3_value_bytes16", "sqlite3_value_double", "sqlite3_value_int",
    "sqlite3_value_int64", "sqlite3_value_numeric_type", "sqlite3_value_text", "sqlite3_value_text16",
    "sqlite3_value_text16be", "sqlite3_value_text16le", "sqlite3_value_type", "sqlite3_vfs_find",
    "sqlite3_vfs_register", "sqlite3_vfs_unregister", "sqlite3_vmprintf",
};

namespace {
// The library handle and one cell per entry point; each a single pointer-sized value, so two threads
// making a first call at once store the same values.
std::atomic<NativeUInt> gLibrary{0};
// Null means not looked up yet. The elements are plain pointers, so code that touches them goes
// through std::atomic_ref; a direct read beside a concurrent bind would be a data race.
void* gCells[SQLite3ProcedureCount] = {};
String gLibraryFileName; // empty: SQLite3LibraryFileName

// Worked out afresh for each load and each error message, so a name set later also shows up in
// later messages.
String LibraryFileName() { return gLibraryFileName.empty() ? String(SQLite3LibraryFileName) : gLibraryFileName; }

// TProc comes from decltype of the header's declaration, which is not evaluated, so the types are
// checked by the compiler while no reference to the library's symbol is emitted.
// BindSQLite3Procedure either leaves the cell filled or throws, therefore the pointer loaded after
// it is not null. AIndex and AName must belong to the same function, because the cast cannot
// detect a mismatch.
template <class TProc> TProc Proc(int AIndex, const char* AName) {
    BindSQLite3Procedure(gCells[AIndex], AName);
    return reinterpret_cast<TProc>(std::atomic_ref<void*>(gCells[AIndex]).load(std::memory_order_acquire));
}
} // namespace

bool SQLite3LibraryLoaded() { return gLibrary.load() != 0; }

// Opens the library without looking whether a handle is already held; EnsureSQLite3Library makes
// that check. On failure the handle stays 0, so the next wrapper call tries again, for example
// after another file name has been set.
void LoadSQLite3Library() {
    const String name = LibraryFileName();
    gLibrary.store(QRLDllFunc::LoadLibrary(name));
    if (gLibrary.load() == 0)
        throw CFxSQLite3Wrapper::ESQLite3WrapperLoadLibrary(Format(u"Knižnicu %s sa nepodarilo nahrať.", {name}));
}

void EnsureSQLite3Library() {
    if (!SQLite3LibraryLoaded()) LoadSQLite3Library();
}

// Fills ACell on its first use and does nothing more than two checks afterwards. If the lookup
// finds nothing, the cell stays null and the exception is raised; the library remains loaded, so
// other entry points still work and a repeated call searches again.
void BindSQLite3Procedure(void*& ACell, const char* AName) {
    // Must precede the lookup, which needs a handle other than 0.
    EnsureSQLite3Library();
    std::atomic_ref<void*> cell(ACell);
    if (cell.load(std::memory_order_acquire)) return;
    // The release store pairs with the acquire loads here and in Proc. A second thread that also
    // saw null stores the same address, so it does not matter which store comes last.
    cell.store(QRLDllFunc::GetProcAddress(gLibrary.load(), AsciiToString(AName)), std::memory_order_release);
    if (!cell.load(std::memory_order_acquire))
        throw CFxSQLite3Wrapper::ESQLite3WrapperLoadProcedure(
            Format(u"Procedúru %s sa nepodarilo dohľadať v knižnici %s.", {AsciiToString(AName), LibraryFileName()}));
}

// Returns false when nothing was loaded or when the system refused to free the library.
// Connections, statements and memory obtained from SQLite must be given up before this call, since
// the code that would release them goes away with the library.
bool UnloadSQLite3Library() {
    // Taking the handle and zeroing it in one step means that of two simultaneous callers only one
    // receives it, so the same handle is not freed twice.
    const NativeUInt lib = gLibrary.exchange(0);
    // cells first, so that no caller finds one pointing into the freed library
    for (void*& cell : gCells) std::atomic_ref<void*>(cell).store(nullptr);
    return lib != 0 && QRLDllFunc::FreeLibrary(lib);
}

// Counts the entry points bound since the last load, not the ones the library offers: after a
// first call of sqlite3_libversion alone the result is 1, after unloading it is 0. A failed lookup
// adds nothing.
int SQLite3BoundProcedureCount() {
    int n = 0;
    for (void*& cell : gCells)
        if (std::atomic_ref<void*>(cell).load()) ++n;
    return n;
}

// Takes effect at the next load; a library already open stays in use until it is unloaded. An
// empty name brings back the default. The string has no lock or atomic access, so set it while no
// other thread may be loading or binding.
void SetSQLite3LibraryFileName(const String& AFileName) { gLibraryFileName = AFileName; }

// On the very first call the handle is 0 and cell 0 is null, so the library is opened, the name
// looked up and the address stored; a second call finds both and goes straight to the function.
// The memory returned belongs to SQLite and is freed by it after the aggregate's final step.
void* CFxSQLite3Wrapper::sqlite3_aggregate_context(sqlite3_context* a1, int a2) {
    return Proc<decltype(&::sqlite3_aggregate_context)>(0, "sqlite3_aggregate_context")(a1, a2);
}

// The registration is kept inside the library for the whole process, not in a connection, so it
// does not survive unloading and has to be made again after a reload.
int CFxSQLite3Wrapper::sqlite3_auto_extension(void(*a1)(void)) {
    return Proc<decltype(&::sqlite3_auto_extension)>(1, "sqlite3_auto_extension")(a1);
}

// Parameter numbers in a2 start at 1, unlike column numbers, which start at 0. a5 decides who owns
// the buffer: with SQLITE_STATIC it must stay unchanged while bound, with SQLITE_TRANSIENT SQLite
// takes its own copy, and another function is called to release it.
int CFxSQLite3Wrapper::sqlite3_bind_blob(sqlite3_stmt* a1, int a2, const void* a3, int a4, void(*a5)(void*)) {
    return Proc<decltype(&::sqlite3_bind_blob)>(2, "sqlite3_bind_blob")(a1, a2, a3, a4, a5);
}

// SQLite stores a NaN as NULL, so such a value does not come back as a number.
int CFxSQLite3Wrapper::sqlite3_bind_double(sqlite3_stmt* a1, int a2, double a3) {
    return Proc<decltype(&::sqlite3_bind_double)>(3, "sqlite3_bind_double")(a1, a2, a3);
}

int CFxSQLite3Wrapper::sqlite3_bind_int(sqlite3_stmt* a1, int a2, int a3) {
    return Proc<decltype(&::sqlite3_bind_int)>(4, "sqlite3_bind_int")(a1, a2, a3);
}

// Needed for values beyond 32 bits: 3000000000 does not fit the int of sqlite3_bind_int, whose
// limit is 2147483647.
int CFxSQLite3Wrapper::sqlite3_bind_int64(sqlite3_stmt* a1, int a2, sqlite3_int64 a3) {
    return Proc<decltype(&::sqlite3_bind_int64)>(5, "sqlite3_bind_int64")(a1, a2, a3);
}

// Parameters start out as NULL, so this matters when a statement is reused: a reset keeps the
// earlier bindings.
int CFxSQLite3Wrapper::sqlite3_bind_null(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_bind_null)>(6, "sqlite3_bind_null")(a1, a2);
}

// Gives the highest parameter number rather than how many parameters are written: a statement
// whose sole parameter is ?5 yields 5.
int CFxSQLite3Wrapper::sqlite3_bind_parameter_count(sqlite3_stmt* a1) {
    return Proc<decltype(&::sqlite3_bind_parameter_count)>(7, "sqlite3_bind_parameter_count")(a1);
}

// The name includes its prefix, as in ":id". A result of 0 means there is no such parameter, and 0
// is not a valid number for the bind methods.
int CFxSQLite3Wrapper::sqlite3_bind_parameter_index(sqlite3_stmt* a1, const char* a2) {
    return Proc<decltype(&::sqlite3_bind_parameter_index)>(8, "sqlite3_bind_parameter_index")(a1, a2);
}

const char* CFxSQLite3Wrapper::sqlite3_bind_parameter_name(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_bind_parameter_name)>(9, "sqlite3_bind_parameter_name")(a1, a2);
}

// a4 counts bytes, not characters, and excludes the terminator: "né" in UTF-8 is 3. A negative a4
// makes SQLite read up to the first zero. Ownership through a5 works as for blobs.
int CFxSQLite3Wrapper::sqlite3_bind_text(sqlite3_stmt* a1, int a2, const char* a3, int a4, void(*a5)(void*)) {
    return Proc<decltype(&::sqlite3_bind_text)>(10, "sqlite3_bind_text")(a1, a2, a3, a4, a5);
}

// The length is in bytes here too, so u"abc" is 6 and not 3; passing the character count would cut
// the text in half.
int CFxSQLite3Wrapper::sqlite3_bind_text16(sqlite3_stmt* a1, int a2, const void* a3, int a4, void(*a5)(void*)) {
    return Proc<decltype(&::sqlite3_bind_text16)>(11, "sqlite3_bind_text16")(a1, a2, a3, a4, a5);
}

int CFxSQLite3Wrapper::sqlite3_bind_value(sqlite3_stmt* a1, int a2, const sqlite3_value* a3) {
    return Proc<decltype(&::sqlite3_bind_value)>(12, "sqlite3_bind_value")(a1, a2, a3);
}

// Reserves a3 zero bytes without a buffer in memory; the content can then be written piece by
// piece through sqlite3_blob_open and sqlite3_blob_write.
int CFxSQLite3Wrapper::sqlite3_bind_zeroblob(sqlite3_stmt* a1, int a2, int a3) {
    return Proc<decltype(&::sqlite3_bind_zeroblob)>(13, "sqlite3_bind_zeroblob")(a1, a2, a3);
}

int CFxSQLite3Wrapper::sqlite3_blob_bytes(sqlite3_blob* a1) {
    return Proc<decltype(&::sqlite3_blob_bytes)>(14, "sqlite3_blob_bytes")(a1);
}

int CFxSQLite3Wrapper::sqlite3_blob_close(sqlite3_blob* a1) {
    return Proc<decltype(&::sqlite3_blob_close)>(15, "sqlite3_blob_close")(a1);
}

// a2, a3 and a4 name the database, table and column, a5 is the rowid, and a nonzero a6 opens the
// blob for writing. A handle delivered through a7 has to be given back with sqlite3_blob_close.
int CFxSQLite3Wrapper::sqlite3_blob_open(sqlite3* a1, const char* a2, const char* a3, const char* a4, sqlite3_int64 a5, int a6, sqlite3_blob** a7) {
    return Proc<decltype(&::sqlite3_blob_open)>(16, "sqlite3_blob_open")(a1, a2, a3, a4, a5, a6, a7);
}

// a3 is the number of bytes and a4 the offset, and their sum may not pass the blob's size: with 10
// bytes, reading 4 from offset 6 works, from offset 7 it fails and reads nothing.
int CFxSQLite3Wrapper::sqlite3_blob_read(sqlite3_blob* a1, void* a2, int a3, int a4) {
    return Proc<decltype(&::sqlite3_blob_read)>(17, "sqlite3_blob_read")(a1, a2, a3, a4);
}

// Overwrites bytes in place and cannot make the blob longer; its size is fixed beforehand, for
// instance by sqlite3_bind_zeroblob.
int CFxSQLite3Wrapper::sqlite3_blob_write(sqlite3_blob* a1, const void* a2, int a3, int a4) {
    return Proc<decltype(&::sqlite3_blob_write)>(18, "sqlite3_blob_write")(a1, a2, a3, a4);
}

// A connection has one busy handler, and sqlite3_busy_timeout installs its own in the same place,
// so whichever of the two is called last wins.
int CFxSQLite3Wrapper::sqlite3_busy_handler(sqlite3* a1, int(*a2)(void*,int), void* a3) {
    return Proc<decltype(&::sqlite3_busy_handler)>(19, "sqlite3_busy_handler")(a1, a2, a3);
}

int CFxSQLite3Wrapper::sqlite3_busy_timeout(sqlite3* a1, int a2) {
    return Proc<decltype(&::sqlite3_busy_timeout)>(20, "sqlite3_busy_timeout")(a1, a2);
}

int CFxSQLite3Wrapper::sqlite3_changes(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_changes)>(21, "sqlite3_changes")(a1);
}

// Sets the parameters back to NULL, which sqlite3_reset does not do; reusing a statement with
// fewer values needs both calls.
int CFxSQLite3Wrapper::sqlite3_clear_bindings(sqlite3_stmt* a1) {
    return Proc<decltype(&::sqlite3_clear_bindings)>(22, "sqlite3_clear_bindings")(a1);
}

// Refuses with SQLITE_BUSY while statements of the connection are not finalized, and the
// connection then stays open. sqlite3_next_stmt finds the ones left over.
int CFxSQLite3Wrapper::sqlite3_close(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_close)>(23, "sqlite3_close")(a1);
}

// Shares its single slot per connection with the UTF-16 form below: registering one replaces the
// other.
int CFxSQLite3Wrapper::sqlite3_collation_needed(sqlite3* a1, void* a2, void(*a3)(void*,sqlite3*,int eTextRep,const char*)) {
    return Proc<decltype(&::sqlite3_collation_needed)>(24, "sqlite3_collation_needed")(a1, a2, a3);
}

int CFxSQLite3Wrapper::sqlite3_collation_needed16(sqlite3* a1, void* a2, void(*a3)(void*,sqlite3*,int eTextRep,const void*)) {
    return Proc<decltype(&::sqlite3_collation_needed16)>(25, "sqlite3_collation_needed16")(a1, a2, a3);
}

// The pointer belongs to the statement and holds until the next step, reset or finalize, or until
// the column is converted to another type. A blob of length zero comes back as null, so null alone
// does not prove an SQL NULL.
const void* CFxSQLite3Wrapper::sqlite3_column_blob(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_blob)>(26, "sqlite3_column_blob")(a1, a2);
}

// The size is that of the UTF-8 or blob form. Fetch the pointer first and the size after it,
// because fetching the pointer may convert the value and change its length.
int CFxSQLite3Wrapper::sqlite3_column_bytes(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_bytes)>(27, "sqlite3_column_bytes")(a1, a2);
}

int CFxSQLite3Wrapper::sqlite3_column_bytes16(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_bytes16)>(28, "sqlite3_column_bytes16")(a1, a2);
}

// Known as soon as the statement is prepared and 0 for one that returns no rows;
// sqlite3_data_count is instead 0 whenever no row is at hand.
int CFxSQLite3Wrapper::sqlite3_column_count(sqlite3_stmt* a1) {
    return Proc<decltype(&::sqlite3_column_count)>(29, "sqlite3_column_count")(a1);
}

// The database, table and origin name functions exist only in libraries built with column
// metadata. With another build, the first call raises ESQLite3WrapperLoadProcedure although the
// header declares them.
const char* CFxSQLite3Wrapper::sqlite3_column_database_name(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_database_name)>(30, "sqlite3_column_database_name")(a1, a2);
}

const void* CFxSQLite3Wrapper::sqlite3_column_database_name16(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_database_name16)>(31, "sqlite3_column_database_name16")(a1, a2);
}

// Null for a result column that is an expression, since only a real table column carries a
// declared type.
const char* CFxSQLite3Wrapper::sqlite3_column_decltype(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_decltype)>(32, "sqlite3_column_decltype")(a1, a2);
}

const void* CFxSQLite3Wrapper::sqlite3_column_decltype16(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_decltype16)>(33, "sqlite3_column_decltype16")(a1, a2);
}

double CFxSQLite3Wrapper::sqlite3_column_double(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_double)>(34, "sqlite3_column_double")(a1, a2);
}

// Keeps only the low 32 bits of a larger integer: a stored 4294967297 comes back as 1.
// sqlite3_column_int64 returns it whole.
int CFxSQLite3Wrapper::sqlite3_column_int(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_int)>(35, "sqlite3_column_int")(a1, a2);
}

sqlite3_int64 CFxSQLite3Wrapper::sqlite3_column_int64(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_int64)>(36, "sqlite3_column_int64")(a1, a2);
}

const char* CFxSQLite3Wrapper::sqlite3_column_name(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_name)>(37, "sqlite3_column_name")(a1, a2);
}

const void* CFxSQLite3Wrapper::sqlite3_column_name16(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_name16)>(38, "sqlite3_column_name16")(a1, a2);
}

const char* CFxSQLite3Wrapper::sqlite3_column_origin_name(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_origin_name)>(39, "sqlite3_column_origin_name")(a1, a2);
}

const void* CFxSQLite3Wrapper::sqlite3_column_origin_name16(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_origin_name16)>(40, "sqlite3_column_origin_name16")(a1, a2);
}

const char* CFxSQLite3Wrapper::sqlite3_column_table_name(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_table_name)>(41, "sqlite3_column_table_name")(a1, a2);
}

const void* CFxSQLite3Wrapper::sqlite3_column_table_name16(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_table_name16)>(42, "sqlite3_column_table_name16")(a1, a2);
}

// An SQL NULL gives a null pointer, so test it before building a string. The text lives as long as
// a blob pointer does.
const unsigned char* CFxSQLite3Wrapper::sqlite3_column_text(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_text)>(43, "sqlite3_column_text")(a1, a2);
}

const void* CFxSQLite3Wrapper::sqlite3_column_text16(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_text16)>(44, "sqlite3_column_text16")(a1, a2);
}

// Ask for the type before reading the value: a read that converts the column leaves the reported
// type undefined.
int CFxSQLite3Wrapper::sqlite3_column_type(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_type)>(45, "sqlite3_column_type")(a1, a2);
}

// The value returned is unprotected, fit to be passed on to sqlite3_bind_value or
// sqlite3_result_value; the sqlite3_value methods expect the protected values a function callback
// receives.
sqlite3_value* CFxSQLite3Wrapper::sqlite3_column_value(sqlite3_stmt* a1, int a2) {
    return Proc<decltype(&::sqlite3_column_value)>(46, "sqlite3_column_value")(a1, a2);
}

// There is one hook per connection, and the result is the a3 of the hook it replaces. A callback
// that returns nonzero turns the commit into a rollback.
void* CFxSQLite3Wrapper::sqlite3_commit_hook(sqlite3* a1, int(*a2)(void*), void* a3) {
    return Proc<decltype(&::sqlite3_commit_hook)>(47, "sqlite3_commit_hook")(a1, a2, a3);
}

// Tells whether the text ends in a finished statement, as an input prompt needs to know; it does
// not check the syntax, so nonsense ending in a semicolon also passes.
int CFxSQLite3Wrapper::sqlite3_complete(const char* a1) {
    return Proc<decltype(&::sqlite3_complete)>(48, "sqlite3_complete")(a1);
}

int CFxSQLite3Wrapper::sqlite3_complete16(const void* a1) {
    return Proc<decltype(&::sqlite3_complete16)>(49, "sqlite3_complete16")(a1);
}

sqlite3* CFxSQLite3Wrapper::sqlite3_context_db_handle(sqlite3_context* a1) {
    return Proc<decltype(&::sqlite3_context_db_handle)>(50, "sqlite3_context_db_handle")(a1);
}

// a3 selects the text encoding handed to a5, whose two lengths are in bytes and whose strings need
// not end in zero.
int CFxSQLite3Wrapper::sqlite3_create_collation(sqlite3* a1, const char* a2, int a3, void* a4, int(*a5)(void*,int,const void*,int,const void*)) {
    return Proc<decltype(&::sqlite3_create_collation)>(51, "sqlite3_create_collation")(a1, a2, a3, a4, a5);
}

int CFxSQLite3Wrapper::sqlite3_create_collation16(sqlite3* a1, const void* a2, int a3, void* a4, int(*a5)(void*,int,const void*,int,const void*)) {
    return Proc<decltype(&::sqlite3_create_collation16)>(52, "sqlite3_create_collation16")(a1, a2, a3, a4, a5);
}

// Adds a6, which releases a4 when the collation is replaced or the connection closes. If the
// registration itself fails, a6 is not called and the caller still has to release a4.
int CFxSQLite3Wrapper::sqlite3_create_collation_v2(sqlite3* a1, const char* a2, int a3, void* a4, int(*a5)(void*,int,const void*,int,const void*), void(*a6)(void*)) {
    return Proc<decltype(&::sqlite3_create_collation_v2)>(53, "sqlite3_create_collation_v2")(a1, a2, a3, a4, a5, a6);
}

// A scalar function passes a6 and leaves a7 and a8 null; an aggregate does the reverse, with a7
// run per row and a8 at the end. An a3 of -1 accepts varying argument counts. The a5 pointer is
// what sqlite3_user_data returns inside the callbacks.
int CFxSQLite3Wrapper::sqlite3_create_function(sqlite3* a1, const char* a2, int a3, int a4, void* a5, void (*a6)(sqlite3_context*,int,sqlite3_value**), void (*a7)(sqlite3_context*,int,sqlite3_value**), void (*a8)(sqlite3_context*)) {
    return Proc<decltype(&::sqlite3_create_function)>(54, "sqlite3_create_function")(a1, a2, a3, a4, a5, a6, a7, a8);
}

int CFxSQLite3Wrapper::sqlite3_create_function16(sqlite3* a1, const void* a2, int a3, int a4, void* a5, void (*a6)(sqlite3_context*,int,sqlite3_value**), void (*a7)(sqlite3_context*,int,sqlite3_value**), void (*a8)(sqlite3_context*)) {
    return Proc<decltype(&::sqlite3_create_function16)>(55, "sqlite3_create_function16")(a1, a2, a3, a4, a5, a6, a7, a8);
}

int CFxSQLite3Wrapper::sqlite3_data_count(sqlite3_stmt* a1) {
    return Proc<decltype(&::sqlite3_data_count)>(56, "sqlite3_data_count")(a1);
}

sqlite3* CFxSQLite3Wrapper::sqlite3_db_handle(sqlite3_stmt* a1) {
    return Proc<decltype(&::sqlite3_db_handle)>(57, "sqlite3_db_handle")(a1);
}

sqlite3_mutex* CFxSQLite3Wrapper::sqlite3_db_mutex(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_db_mutex)>(58, "sqlite3_db_mutex")(a1);
}

// A library built without extension loading lacks this entry point, so the call then raises an
// exception instead of returning an error code.
int CFxSQLite3Wrapper::sqlite3_enable_load_extension(sqlite3* a1, int a2) {
    return Proc<decltype(&::sqlite3_enable_load_extension)>(59, "sqlite3_enable_load_extension")(a1, a2);
}

int CFxSQLite3Wrapper::sqlite3_enable_shared_cache(int a1) {
    return Proc<decltype(&::sqlite3_enable_shared_cache)>(60, "sqlite3_enable_shared_cache")(a1);
}

// Describes the latest call on the connection, so read it straight after the failure, before
// another call such as a finalize replaces it.
int CFxSQLite3Wrapper::sqlite3_errcode(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_errcode)>(61, "sqlite3_errcode")(a1);
}

// The text belongs to SQLite and may be overwritten by the next call on the connection; copy it if
// it must last, and do not free it.
const char* CFxSQLite3Wrapper::sqlite3_errmsg(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_errmsg)>(62, "sqlite3_errmsg")(a1);
}

const void* CFxSQLite3Wrapper::sqlite3_errmsg16(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_errmsg16)>(63, "sqlite3_errmsg16")(a1);
}

// Runs the statements of a2 one after another. A nonzero result from the callback stops the run
// with SQLITE_ABORT. A message delivered through a5 is the caller's to release with sqlite3_free.
int CFxSQLite3Wrapper::sqlite3_exec(sqlite3* a1, const char* a2, int (*a3)(void*,int,char**,char**), void* a4, char** a5) {
    return Proc<decltype(&::sqlite3_exec)>(64, "sqlite3_exec")(a1, a2, a3, a4, a5);
}

int CFxSQLite3Wrapper::sqlite3_extended_errcode(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_extended_errcode)>(65, "sqlite3_extended_errcode")(a1);
}

int CFxSQLite3Wrapper::sqlite3_extended_result_codes(sqlite3* a1, int a2) {
    return Proc<decltype(&::sqlite3_extended_result_codes)>(66, "sqlite3_extended_result_codes")(a1, a2);
}

int CFxSQLite3Wrapper::sqlite3_file_control(sqlite3* a1, const char* a2, int a3, void* a4) {
    return Proc<decltype(&::sqlite3_file_control)>(67, "sqlite3_file_control")(a1, a2, a3, a4);
}

// Accepts null as a harmless no-op. The result repeats the error of the last step, so a nonzero
// code does not mean that the statement is still alive.
int CFxSQLite3Wrapper::sqlite3_finalize(sqlite3_stmt* a1) {
    return Proc<decltype(&::sqlite3_finalize)>(68, "sqlite3_finalize")(a1);
}

// The method returns void, and returning the void call is legal C++. It takes memory from SQLite's
// own allocator, such as messages from sqlite3_exec, and not from new or malloc; null is ignored.
void CFxSQLite3Wrapper::sqlite3_free(void* a1) {
    return Proc<decltype(&::sqlite3_free)>(69, "sqlite3_free")(a1);
}

void CFxSQLite3Wrapper::sqlite3_free_table(char** a1) {
    return Proc<decltype(&::sqlite3_free_table)>(70, "sqlite3_free_table")(a1);
}

int CFxSQLite3Wrapper::sqlite3_get_autocommit(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_get_autocommit)>(71, "sqlite3_get_autocommit")(a1);
}

void* CFxSQLite3Wrapper::sqlite3_get_auxdata(sqlite3_context* a1, int a2) {
    return Proc<decltype(&::sqlite3_get_auxdata)>(72, "sqlite3_get_auxdata")(a1, a2);
}

// a4 receives the rows and a5 the columns, but the array starts with the column names: 3 rows of 2
// columns make (3 + 1) * 2 = 8 entries, with the first data value at index 2. Release it with
// sqlite3_free_table, since sqlite3_free alone would not free the strings.
int CFxSQLite3Wrapper::sqlite3_get_table(sqlite3* a1, const char* a2, char*** a3, int* a4, int* a5, char** a6) {
    return Proc<decltype(&::sqlite3_get_table)>(73, "sqlite3_get_table")(a1, a2, a3, a4, a5, a6);
}

int CFxSQLite3Wrapper::sqlite3_initialize() {
    return Proc<decltype(&::sqlite3_initialize)>(74, "sqlite3_initialize")();
}

// May be called from a thread other than the one running the query, provided the connection stays
// open until this returns. The running step then ends with SQLITE_INTERRUPT.
void CFxSQLite3Wrapper::sqlite3_interrupt(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_interrupt)>(75, "sqlite3_interrupt")(a1);
}

sqlite3_int64 CFxSQLite3Wrapper::sqlite3_last_insert_rowid(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_last_insert_rowid)>(76, "sqlite3_last_insert_rowid")(a1);
}

// Needs no connection, so it is a cheap way to learn which library was really loaded.
const char* CFxSQLite3Wrapper::sqlite3_libversion() {
    return Proc<decltype(&::sqlite3_libversion)>(77, "sqlite3_libversion")();
}

int CFxSQLite3Wrapper::sqlite3_libversion_number() {
    return Proc<decltype(&::sqlite3_libversion_number)>(78, "sqlite3_libversion_number")();
}

// Returns the previous limit; a negative a3 leaves it unchanged and so only reads it.
int CFxSQLite3Wrapper::sqlite3_limit(sqlite3* a1, int a2, int a3) {
    return Proc<decltype(&::sqlite3_limit)>(79, "sqlite3_limit")(a1, a2, a3);
}

int CFxSQLite3Wrapper::sqlite3_load_extension(sqlite3* a1, const char* a2, const char* a3, char** a4) {
    return Proc<decltype(&::sqlite3_load_extension)>(80, "sqlite3_load_extension")(a1, a2, a3, a4);
}

void* CFxSQLite3Wrapper::sqlite3_malloc(int a1) {
    return Proc<decltype(&::sqlite3_malloc)>(81, "sqlite3_malloc")(a1);
}

sqlite3_int64 CFxSQLite3Wrapper::sqlite3_memory_highwater(int a1) {
    return Proc<decltype(&::sqlite3_memory_highwater)>(82, "sqlite3_memory_highwater")(a1);
}

sqlite3_int64 CFxSQLite3Wrapper::sqlite3_memory_used() {
    return Proc<decltype(&::sqlite3_memory_used)>(83, "sqlite3_memory_used")();
}

// Forwards the format alone, with no further arguments, so it must hold no conversion that expects
// one: "100%%" gives 100%, while "%d" would read an argument that was not passed. sqlite3_vmprintf
// takes arguments. Release the result with sqlite3_free.
char* CFxSQLite3Wrapper::sqlite3_mprintf(const char* a1) {
    return Proc<decltype(&::sqlite3_mprintf)>(84, "sqlite3_mprintf")(a1);
}

sqlite3_mutex* CFxSQLite3Wrapper::sqlite3_mutex_alloc(int a1) {
    return Proc<decltype(&::sqlite3_mutex_alloc)>(85, "sqlite3_mutex_alloc")(a1);
}

void CFxSQLite3Wrapper::sqlite3_mutex_enter(sqlite3_mutex* a1) {
    return Proc<decltype(&::sqlite3_mutex_enter)>(86, "sqlite3_mutex_enter")(a1);
}

void CFxSQLite3Wrapper::sqlite3_mutex_free(sqlite3_mutex* a1) {
    return Proc<decltype(&::sqlite3_mutex_free)>(87, "sqlite3_mutex_free")(a1);
}

void CFxSQLite3Wrapper::sqlite3_mutex_leave(sqlite3_mutex* a1) {
    return Proc<decltype(&::sqlite3_mutex_leave)>(88, "sqlite3_mutex_leave")(a1);
}

// Does not wait: SQLITE_OK means the mutex is now held and must be left again, SQLITE_BUSY that it
// was not entered.
int CFxSQLite3Wrapper::sqlite3_mutex_try(sqlite3_mutex* a1) {
    return Proc<decltype(&::sqlite3_mutex_try)>(89, "sqlite3_mutex_try")(a1);
}

// A null a2 asks for the first statement of the connection and a null result ends the walk. When
// finalizing along the way, fetch the successor first or start again from null.
sqlite3_stmt* CFxSQLite3Wrapper::sqlite3_next_stmt(sqlite3* a1, sqlite3_stmt* a2) {
    return Proc<decltype(&::sqlite3_next_stmt)>(90, "sqlite3_next_stmt")(a1, a2);
}

// A handle is usually delivered through a2 even when opening fails, so that its error text can be
// read; it still has to be closed.
int CFxSQLite3Wrapper::sqlite3_open(const char* a1, sqlite3** a2) {
    return Proc<decltype(&::sqlite3_open)>(91, "sqlite3_open")(a1, a2);
}

int CFxSQLite3Wrapper::sqlite3_open16(const void* a1, sqlite3** a2) {
    return Proc<decltype(&::sqlite3_open16)>(92, "sqlite3_open16")(a1, a2);
}

int CFxSQLite3Wrapper::sqlite3_open_v2(const char* a1, sqlite3** a2, int a3, const char* a4) {
    return Proc<decltype(&::sqlite3_open_v2)>(93, "sqlite3_open_v2")(a1, a2, a3, a4);
}

int CFxSQLite3Wrapper::sqlite3_os_end() {
    return Proc<decltype(&::sqlite3_os_end)>(94, "sqlite3_os_end")();
}

int CFxSQLite3Wrapper::sqlite3_os_init() {
    return Proc<decltype(&::sqlite3_os_init)>(95, "sqlite3_os_init")();
}

// Compiles only the first statement of a2 and points a5 at the rest: for "SELECT 1;SELECT 2" that
// is "SELECT 2". A negative a3 reads up to the terminating zero. Text with nothing but blanks or
// comments succeeds and leaves a null statement.
int CFxSQLite3Wrapper::sqlite3_prepare(sqlite3* a1, const char* a2, int a3, sqlite3_stmt** a4, const char** a5) {
    return Proc<decltype(&::sqlite3_prepare)>(96, "sqlite3_prepare")(a1, a2, a3, a4, a5);
}

int CFxSQLite3Wrapper::sqlite3_prepare16(sqlite3* a1, const void* a2, int a3, sqlite3_stmt** a4, const void** a5) {
    return Proc<decltype(&::sqlite3_prepare16)>(97, "sqlite3_prepare16")(a1, a2, a3, a4, a5);
}

int CFxSQLite3Wrapper::sqlite3_prepare16_v2(sqlite3* a1, const void* a2, int a3, sqlite3_stmt** a4, const void** a5) {
    return Proc<decltype(&::sqlite3_prepare16_v2)>(98, "sqlite3_prepare16_v2")(a1, a2, a3, a4, a5);
}

// Unlike the older form, the statement keeps its SQL text, so SQLite can compile it again after a
// schema change, and sqlite3_step returns the specific error code directly instead of a general
// one until reset.
int CFxSQLite3Wrapper::sqlite3_prepare_v2(sqlite3* a1, const char* a2, int a3, sqlite3_stmt** a4, const char** a5) {
    return Proc<decltype(&::sqlite3_prepare_v2)>(99, "sqlite3_prepare_v2")(a1, a2, a3, a4, a5);
}

void CFxSQLite3Wrapper::sqlite3_progress_handler(sqlite3* a1, int a2, int(*a3)(void*), void* a4) {
    return Proc<decltype(&::sqlite3_progress_handler)>(100, "sqlite3_progress_handler")(a1, a2, a3, a4);
}

void CFxSQLite3Wrapper::sqlite3_randomness(int a1, void* a2) {
    return Proc<decltype(&::sqlite3_randomness)>(101, "sqlite3_randomness")(a1, a2);
}

// A null a1 allocates anew, and an a2 of zero or less frees the block. When memory runs out the
// result is null and the old block is still valid, so do not overwrite the only pointer to it.
void* CFxSQLite3Wrapper::sqlite3_realloc(void* a1, int a2) {
    return Proc<decltype(&::sqlite3_realloc)>(102, "sqlite3_realloc")(a1, a2);
}

int CFxSQLite3Wrapper::sqlite3_release_memory(int a1) {
    return Proc<decltype(&::sqlite3_release_memory)>(103, "sqlite3_release_memory")(a1);
}

// Makes the statement ready to run again with its bindings kept. The result repeats the error of
// the previous step and does not mean that the reset failed.
int CFxSQLite3Wrapper::sqlite3_reset(sqlite3_stmt* a1) {
    return Proc<decltype(&::sqlite3_reset)>(104, "sqlite3_reset")(a1);
}

void CFxSQLite3Wrapper::sqlite3_reset_auto_extension() {
    return Proc<decltype(&::sqlite3_reset_auto_extension)>(105, "sqlite3_reset_auto_extension")();
}

// a4 settles ownership just as in the bind methods: a buffer local to the callback needs
// SQLITE_TRANSIENT, because SQLite reads the result after the callback has returned.
void CFxSQLite3Wrapper::sqlite3_result_blob(sqlite3_context* a1, const void* a2, int a3, void(*a4)(void*)) {
    return Proc<decltype(&::sqlite3_result_blob)>(106, "sqlite3_result_blob")(a1, a2, a3, a4);
}

void CFxSQLite3Wrapper::sqlite3_result_double(sqlite3_context* a1, double a2) {
    return Proc<decltype(&::sqlite3_result_double)>(107, "sqlite3_result_double")(a1, a2);
}

void CFxSQLite3Wrapper::sqlite3_result_error(sqlite3_context* a1, const char* a2, int a3) {
    return Proc<decltype(&::sqlite3_result_error)>(108, "sqlite3_result_error")(a1, a2, a3);
}

void CFxSQLite3Wrapper::sqlite3_result_error16(sqlite3_context* a1, const void* a2, int a3) {
    return Proc<decltype(&::sqlite3_result_error16)>(109, "sqlite3_result_error16")(a1, a2, a3);
}

// Call it after sqlite3_result_error, which would otherwise set the code back to SQLITE_ERROR.
void CFxSQLite3Wrapper::sqlite3_result_error_code(sqlite3_context* a1, int a2) {
    return Proc<decltype(&::sqlite3_result_error_code)>(110, "sqlite3_result_error_code")(a1, a2);
}

void CFxSQLite3Wrapper::sqlite3_result_error_nomem(sqlite3_context* a1) {
    return Proc<decltype(&::sqlite3_result_error_nomem)>(111, "sqlite3_result_error_nomem")(a1);
}

void CFxSQLite3Wrapper::sqlite3_result_error_toobig(sqlite3_context* a1) {
    return Proc<decltype(&::sqlite3_result_error_toobig)>(112, "sqlite3_result_error_toobig")(a1);
}

void CFxSQLite3Wrapper::sqlite3_result_int(sqlite3_context* a1, int a2) {
    return Proc<decltype(&::sqlite3_result_int)>(113, "sqlite3_result_int")(a1, a2);
}

void CFxSQLite3Wrapper::sqlite3_result_int64(sqlite3_context* a1, sqlite3_int64 a2) {
    return Proc<decltype(&::sqlite3_result_int64)>(114, "sqlite3_result_int64")(a1, a2);
}

void CFxSQLite3Wrapper::sqlite3_result_null(sqlite3_context* a1) {
    return Proc<decltype(&::sqlite3_result_null)>(115, "sqlite3_result_null")(a1);
}

void CFxSQLite3Wrapper::sqlite3_result_text(sqlite3_context* a1, const char* a2, int a3, void(*a4)(void*)) {
    return Proc<decltype(&::sqlite3_result_text)>(116, "sqlite3_result_text")(a1, a2, a3, a4);
}

void CFxSQLite3Wrapper::sqlite3_result_text16(sqlite3_context* a1, const void* a2, int a3, void(*a4)(void*)) {
    return Proc<decltype(&::sqlite3_result_text16)>(117, "sqlite3_result_text16")(a1, a2, a3, a4);
}

void CFxSQLite3Wrapper::sqlite3_result_text16be(sqlite3_context* a1, const void* a2, int a3, void(*a4)(void*)) {
    return Proc<decltype(&::sqlite3_result_text16be)>(118, "sqlite3_result_text16be")(a1, a2, a3, a4);
}

void CFxSQLite3Wrapper::sqlite3_result_text16le(sqlite3_context* a1, const void* a2, int a3, void(*a4)(void*)) {
    return Proc<decltype(&::sqlite3_result_text16le)>(119, "sqlite3_result_text16le")(a1, a2, a3, a4);
}

void CFxSQLite3Wrapper::sqlite3_result_value(sqlite3_context* a1, sqlite3_value* a2) {
    return Proc<decltype(&::sqlite3_result_value)>(120, "sqlite3_result_value")(a1, a2);
}

void CFxSQLite3Wrapper::sqlite3_result_zeroblob(sqlite3_context* a1, int a2) {
    return Proc<decltype(&::sqlite3_result_zeroblob)>(121, "sqlite3_result_zeroblob")(a1, a2);
}

void* CFxSQLite3Wrapper::sqlite3_rollback_hook(sqlite3* a1, void(*a2)(void *), void* a3) {
    return Proc<decltype(&::sqlite3_rollback_hook)>(122, "sqlite3_rollback_hook")(a1, a2, a3);
}

// The callback runs while a statement is being compiled, so a refusal shows up as an error of the
// prepare call. A null a2 removes it.
int CFxSQLite3Wrapper::sqlite3_set_authorizer(sqlite3* a1, int (*a2)(void*,int,const char*,const char*,const char*,const char*), void* a3) {
    return Proc<decltype(&::sqlite3_set_authorizer)>(123, "sqlite3_set_authorizer")(a1, a2, a3);
}

// Attaches a3 to argument a2 of the running function, counted from 0, for sqlite3_get_auxdata to
// find in a later call. SQLite may drop it at its own time, so the callback must be able to
// compute it again.
void CFxSQLite3Wrapper::sqlite3_set_auxdata(sqlite3_context* a1, int a2, void* a3, void (*a4)(void*)) {
    return Proc<decltype(&::sqlite3_set_auxdata)>(124, "sqlite3_set_auxdata")(a1, a2, a3, a4);
}

int CFxSQLite3Wrapper::sqlite3_shutdown() {
    return Proc<decltype(&::sqlite3_shutdown)>(125, "sqlite3_shutdown")();
}

int CFxSQLite3Wrapper::sqlite3_sleep(int a1) {
    return Proc<decltype(&::sqlite3_sleep)>(126, "sqlite3_sleep")(a1);
}

// The size comes first and the buffer second, unlike C's snprintf. As in sqlite3_mprintf, only the
// format is forwarded, so it may not ask for arguments.
char* CFxSQLite3Wrapper::sqlite3_snprintf(int a1, char* a2, const char* a3) {
    return Proc<decltype(&::sqlite3_snprintf)>(127, "sqlite3_snprintf")(a1, a2, a3);
}

void CFxSQLite3Wrapper::sqlite3_soft_heap_limit(int a1) {
    return Proc<decltype(&::sqlite3_soft_heap_limit)>(128, "sqlite3_soft_heap_limit")(a1);
}

const char* CFxSQLite3Wrapper::sqlite3_sourceid() {
    return Proc<decltype(&::sqlite3_sourceid)>(129, "sqlite3_sourceid")();
}

const char* CFxSQLite3Wrapper::sqlite3_sql(sqlite3_stmt* a1) {
    return Proc<decltype(&::sqlite3_sql)>(130, "sqlite3_sql")(a1);
}

// SQLITE_ROW means a row can be read with the column methods, SQLITE_DONE that the statement has
// finished; other results are errors or, for SQLITE_BUSY, a lock.
int CFxSQLite3Wrapper::sqlite3_step(sqlite3_stmt* a1) {
    return Proc<decltype(&::sqlite3_step)>(131, "sqlite3_step")(a1);
}

// The results go to a5 to a9: declared type, collation, not null, primary key and autoincrement. A
// null a2 searches the attached databases. The two strings belong to SQLite and hold only until
// its next call on the connection.
int CFxSQLite3Wrapper::sqlite3_table_column_metadata(sqlite3* a1, const char* a2, const char* a3, const char* a4, char const** a5, char const** a6, int* a7, int* a8, int* a9) {
    return Proc<decltype(&::sqlite3_table_column_metadata)>(132, "sqlite3_table_column_metadata")(a1, a2, a3, a4, a5, a6, a7, a8, a9);
}

// Passes the operation code alone, so only operations without further arguments can be used
// through it.
int CFxSQLite3Wrapper::sqlite3_test_control(int a1) {
    return Proc<decltype(&::sqlite3_test_control)>(133, "sqlite3_test_control")(a1);
}

// Reports how the library was built, 0 meaning without mutexes; it does not reflect settings made
// at run time.
int CFxSQLite3Wrapper::sqlite3_threadsafe() {
    return Proc<decltype(&::sqlite3_threadsafe)>(134, "sqlite3_threadsafe")();
}

int CFxSQLite3Wrapper::sqlite3_total_changes(sqlite3* a1) {
    return Proc<decltype(&::sqlite3_total_changes)>(135, "sqlite3_total_changes")(a1);
}

void* CFxSQLite3Wrapper::sqlite3_update_hook(sqlite3* a1, void(*a2)(void *,int ,char const *,char const *,sqlite3_int64), void* a3) {
    return Proc<decltype(&::sqlite3_update_hook)>(136, "sqlite3_update_hook")(a1, a2, a3);
}

void* CFxSQLite3Wrapper::sqlite3_user_data(sqlite3_context* a1) {
    return Proc<decltype(&::sqlite3_user_data)>(137, "sqlite3_user_data")(a1);
}

const void* CFxSQLite3Wrapper::sqlite3_value_blob(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_blob)>(138, "sqlite3_value_blob")(a1);
}

int CFxSQLite3Wrapper::sqlite3_value_bytes(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_bytes)>(139, "sqlite3_value_bytes")(a1);
}

int CFxSQLite3Wrapper::sqlite3_value_bytes16(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_bytes16)>(140, "sqlite3_value_bytes16")(a1);
}

double CFxSQLite3Wrapper::sqlite3_value_double(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_double)>(141, "sqlite3_value_double")(a1);
}

int CFxSQLite3Wrapper::sqlite3_value_int(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_int)>(142, "sqlite3_value_int")(a1);
}

sqlite3_int64 CFxSQLite3Wrapper::sqlite3_value_int64(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_int64)>(143, "sqlite3_value_int64")(a1);
}

// Tries to turn text into a number first: "12" reports an integer, "abc" stays text.
int CFxSQLite3Wrapper::sqlite3_value_numeric_type(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_numeric_type)>(144, "sqlite3_value_numeric_type")(a1);
}

const unsigned char* CFxSQLite3Wrapper::sqlite3_value_text(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_text)>(145, "sqlite3_value_text")(a1);
}

const void* CFxSQLite3Wrapper::sqlite3_value_text16(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_text16)>(146, "sqlite3_value_text16")(a1);
}

const void* CFxSQLite3Wrapper::sqlite3_value_text16be(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_text16be)>(147, "sqlite3_value_text16be")(a1);
}

const void* CFxSQLite3Wrapper::sqlite3_value_text16le(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_text16le)>(148, "sqlite3_value_text16le")(a1);
}

int CFxSQLite3Wrapper::sqlite3_value_type(sqlite3_value* a1) {
    return Proc<decltype(&::sqlite3_value_type)>(149, "sqlite3_value_type")(a1);
}

sqlite3_vfs* CFxSQLite3Wrapper::sqlite3_vfs_find(const char* a1) {
    return Proc<decltype(&::sqlite3_vfs_find)>(150, "sqlite3_vfs_find")(a1);
}

// SQLite keeps the pointer rather than a copy, so the structure must live until it is
// unregistered. A nonzero a2 makes it the default.
int CFxSQLite3Wrapper::sqlite3_vfs_register(sqlite3_vfs* a1, int a2) {
    return Proc<decltype(&::sqlite3_vfs_register)>(151, "sqlite3_vfs_register")(a1, a2);
}

int CFxSQLite3Wrapper::sqlite3_vfs_unregister(sqlite3_vfs* a1) {
    return Proc<decltype(&::sqlite3_vfs_unregister)>(152, "sqlite3_vfs_unregister")(a1);
}

// The one formatting method here that accepts arguments. After the call a2 is used up and the
// caller still has to end it with va_end; the string returned is released with sqlite3_free.
char* CFxSQLite3Wrapper::sqlite3_vmprintf(const char* a1, va_list a2) {
    return Proc<decltype(&::sqlite3_vmprintf)>(153, "sqlite3_vmprintf")(a1, a2);
}

// Drops the result, so calling it with no library loaded does no harm. It does not bar later use:
// another wrapper call would open the library again.
void FinalizelibSQLite3Wrapper() { UnloadSQLite3Library(); }
