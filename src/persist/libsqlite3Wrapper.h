// The SQLite library, loaded at run time on the first call: one class function per C entry point, each
// named, typed and behaving as that entry point. Results pass through unchanged; nothing here raises on
// an SQLite result code.
#pragma once

#include <cstdarg>

#include "persist/libsqlite3.h"
#include "platform/rtl/SysUtils.h"

// The file the loader is given, without a folder, so that the loader's search order finds it.
extern const char16_t* const SQLite3LibraryFileName;

// The functions are static and the class keeps no data, so callers share one loaded library and
// one set of cells. A failing call hands back its SQLite code and the caller has to test it.
// Pointers, callbacks and their lifetimes follow SQLite's rules; the ones that are easy to break
// are noted below.
class CFxSQLite3Wrapper {
public:
    // There is no state to construct; the class serves as a named scope for the functions.
    CFxSQLite3Wrapper() = delete;

    // Two types let a caller tell a missing library from one that lacks an entry point. Since
    // cells are bound lazily, a library without some function still loads, and the second
    // exception appears at the first call of that function.
    QX_EXCEPTION(ESQLite3WrapperLoadLibrary, Exception)
    QX_EXCEPTION(ESQLite3WrapperLoadProcedure, Exception)

    // Formatting functions forward only their fixed parameters.
    static void* sqlite3_aggregate_context(sqlite3_context* a1, int a2);
    // Registration is process-wide and affects connections opened afterwards, until
    // sqlite3_reset_auto_extension clears the list.
    static int sqlite3_auto_extension(void(*a1)(void));
    // Parameters count from 1, whereas columns count from 0. The last argument settles the
    // lifetime of a3: with SQLITE_TRANSIENT the bytes are copied before the call returns, with
    // SQLITE_STATIC the caller must keep them unchanged while they stay bound.
    static int sqlite3_bind_blob(sqlite3_stmt* a1, int a2, const void* a3, int a4, void(*a5)(void*));
    static int sqlite3_bind_double(sqlite3_stmt* a1, int a2, double a3);
    static int sqlite3_bind_int(sqlite3_stmt* a1, int a2, int a3);
    static int sqlite3_bind_int64(sqlite3_stmt* a1, int a2, sqlite3_int64 a3);
    static int sqlite3_bind_null(sqlite3_stmt* a1, int a2);
    static int sqlite3_bind_parameter_count(sqlite3_stmt* a1);
    // The name includes its prefix as written in the SQL, such as ":id". An unknown name gives 0,
    // which is no valid parameter number, so test for it before binding.
    static int sqlite3_bind_parameter_index(sqlite3_stmt* a1, const char* a2);
    static const char* sqlite3_bind_parameter_name(sqlite3_stmt* a1, int a2);
    static int sqlite3_bind_text(sqlite3_stmt* a1, int a2, const char* a3, int a4, void(*a5)(void*));
    // The length a4 is in bytes, not characters: "abc" in UTF-16 is 6. A negative length means up
    // to the terminating zero.
    static int sqlite3_bind_text16(sqlite3_stmt* a1, int a2, const void* a3, int a4, void(*a5)(void*));
    static int sqlite3_bind_value(sqlite3_stmt* a1, int a2, const sqlite3_value* a3);
    // Reserves a3 zero bytes that sqlite3_blob_write can fill later, so a large value need not be
    // in memory at once.
    static int sqlite3_bind_zeroblob(sqlite3_stmt* a1, int a2, int a3);
    static int sqlite3_blob_bytes(sqlite3_blob* a1);
    static int sqlite3_blob_close(sqlite3_blob* a1);
    static int sqlite3_blob_open(sqlite3* a1, const char* a2, const char* a3, const char* a4, sqlite3_int64 a5, int a6, sqlite3_blob** a7);
    static int sqlite3_blob_read(sqlite3_blob* a1, void* a2, int a3, int a4);
    // Takes a3 bytes to write at offset a4 and cannot resize the blob. With 10 bytes, writing 4 at
    // offset 6 fits, while offset 7 fails.
    static int sqlite3_blob_write(sqlite3_blob* a1, const void* a2, int a3, int a4);
    static int sqlite3_busy_handler(sqlite3* a1, int(*a2)(void*,int), void* a3);
    // A connection has one busy handler, so this call replaces a handler set by
    // sqlite3_busy_handler, and the reverse.
    static int sqlite3_busy_timeout(sqlite3* a1, int a2);
    static int sqlite3_changes(sqlite3* a1);
    // Needed when old values must not carry over, because sqlite3_reset leaves the bindings in
    // place.
    static int sqlite3_clear_bindings(sqlite3_stmt* a1);
    // Gives SQLITE_BUSY and leaves the connection open while it still has unfinalized statements;
    // sqlite3_next_stmt can find them.
    static int sqlite3_close(sqlite3* a1);
    static int sqlite3_collation_needed(sqlite3* a1, void* a2, void(*a3)(void*,sqlite3*,int eTextRep,const char*));
    static int sqlite3_collation_needed16(sqlite3* a1, void* a2, void(*a3)(void*,sqlite3*,int eTextRep,const void*));
    // The pointer belongs to the statement and ends with the next step, reset or finalize, or with
    // a type conversion of the same column. Copy the bytes if they must last longer. A zero-length
    // blob gives null.
    static const void* sqlite3_column_blob(sqlite3_stmt* a1, int a2);
    // Call it after sqlite3_column_blob or sqlite3_column_text, so that the size matches the form
    // that was fetched; asking for the UTF-16 form in between can convert the value and invalidate
    // the pointer.
    static int sqlite3_column_bytes(sqlite3_stmt* a1, int a2);
    static int sqlite3_column_bytes16(sqlite3_stmt* a1, int a2);
    static int sqlite3_column_count(sqlite3_stmt* a1);
    static const char* sqlite3_column_database_name(sqlite3_stmt* a1, int a2);
    static const void* sqlite3_column_database_name16(sqlite3_stmt* a1, int a2);
    static const char* sqlite3_column_decltype(sqlite3_stmt* a1, int a2);
    static const void* sqlite3_column_decltype16(sqlite3_stmt* a1, int a2);
    static double sqlite3_column_double(sqlite3_stmt* a1, int a2);
    // Keeps the low 32 bits of a larger integer: 4294967297 comes back as 1. Use
    // sqlite3_column_int64 for row ids.
    static int sqlite3_column_int(sqlite3_stmt* a1, int a2);
    static sqlite3_int64 sqlite3_column_int64(sqlite3_stmt* a1, int a2);
    static const char* sqlite3_column_name(sqlite3_stmt* a1, int a2);
    static const void* sqlite3_column_name16(sqlite3_stmt* a1, int a2);
    static const char* sqlite3_column_origin_name(sqlite3_stmt* a1, int a2);
    static const void* sqlite3_column_origin_name16(sqlite3_stmt* a1, int a2);
    static const char* sqlite3_column_table_name(sqlite3_stmt* a1, int a2);
    static const void* sqlite3_column_table_name16(sqlite3_stmt* a1, int a2);
    static const unsigned char* sqlite3_column_text(sqlite3_stmt* a1, int a2);
    static const void* sqlite3_column_text16(sqlite3_stmt* a1, int a2);
    // Read the type before fetching the value in another form, since a conversion leaves the type
    // undefined.
    static int sqlite3_column_type(sqlite3_stmt* a1, int a2);
    static sqlite3_value* sqlite3_column_value(sqlite3_stmt* a1, int a2);
    static void* sqlite3_commit_hook(sqlite3* a1, int(*a2)(void*), void* a3);
    static int sqlite3_complete(const char* a1);
    static int sqlite3_complete16(const void* a1);
    static sqlite3* sqlite3_context_db_handle(sqlite3_context* a1);
    // The comparison callback gets lengths in bytes and must not expect terminated strings.
    static int sqlite3_create_collation(sqlite3* a1, const char* a2, int a3, void* a4, int(*a5)(void*,int,const void*,int,const void*));
    static int sqlite3_create_collation16(sqlite3* a1, const void* a2, int a3, void* a4, int(*a5)(void*,int,const void*,int,const void*));
    static int sqlite3_create_collation_v2(sqlite3* a1, const char* a2, int a3, void* a4, int(*a5)(void*,int,const void*,int,const void*), void(*a6)(void*));
    // A scalar function passes a6 and leaves a7 and a8 null; an aggregate passes null for a6 and
    // supplies both others. With -1 in a3 the function takes a varying number of arguments.
    static int sqlite3_create_function(sqlite3* a1, const char* a2, int a3, int a4, void* a5, void (*a6)(sqlite3_context*,int,sqlite3_value**), void (*a7)(sqlite3_context*,int,sqlite3_value**), void (*a8)(sqlite3_context*));
    static int sqlite3_create_function16(sqlite3* a1, const void* a2, int a3, int a4, void* a5, void (*a6)(sqlite3_context*,int,sqlite3_value**), void (*a7)(sqlite3_context*,int,sqlite3_value**), void (*a8)(sqlite3_context*));
    static int sqlite3_data_count(sqlite3_stmt* a1);
    static sqlite3* sqlite3_db_handle(sqlite3_stmt* a1);
    static sqlite3_mutex* sqlite3_db_mutex(sqlite3* a1);
    static int sqlite3_enable_load_extension(sqlite3* a1, int a2);
    static int sqlite3_enable_shared_cache(int a1);
    static int sqlite3_errcode(sqlite3* a1);
    // SQLite owns the text, and a later call on the connection may overwrite it, so copy it at
    // once and do not free it.
    static const char* sqlite3_errmsg(sqlite3* a1);
    static const void* sqlite3_errmsg16(sqlite3* a1);
    // A message returned through a5 must be released with sqlite3_free. A callback that returns
    // non-zero stops the run with SQLITE_ABORT.
    static int sqlite3_exec(sqlite3* a1, const char* a2, int (*a3)(void*,int,char**,char**), void* a4, char** a5);
    static int sqlite3_extended_errcode(sqlite3* a1);
    static int sqlite3_extended_result_codes(sqlite3* a1, int a2);
    static int sqlite3_file_control(sqlite3* a1, const char* a2, int a3, void* a4);
    // A null statement does nothing. The result repeats the error of the last evaluation; the
    // statement is gone either way.
    static int sqlite3_finalize(sqlite3_stmt* a1);
    static void sqlite3_free(void* a1);
    static void sqlite3_free_table(char** a1);
    static int sqlite3_get_autocommit(sqlite3* a1);
    static void* sqlite3_get_auxdata(sqlite3_context* a1, int a2);
    // The array starts with the column names: 2 rows of 3 columns give 9 cells. Release it with
    // sqlite3_free_table, not sqlite3_free.
    static int sqlite3_get_table(sqlite3* a1, const char* a2, char*** a3, int* a4, int* a5, char** a6);
    static int sqlite3_initialize();
    static void sqlite3_interrupt(sqlite3* a1);
    static sqlite3_int64 sqlite3_last_insert_rowid(sqlite3* a1);
    static const char* sqlite3_libversion();
    static int sqlite3_libversion_number();
    static int sqlite3_limit(sqlite3* a1, int a2, int a3);
    static int sqlite3_load_extension(sqlite3* a1, const char* a2, const char* a3, char** a4);
    static void* sqlite3_malloc(int a1);
    static sqlite3_int64 sqlite3_memory_highwater(int a1);
    static sqlite3_int64 sqlite3_memory_used();
    // No arguments follow the format, so it must hold no conversion that needs one;
    // sqlite3_vmprintf carries them in a va_list. The result is released with sqlite3_free.
    static char* sqlite3_mprintf(const char* a1);
    static sqlite3_mutex* sqlite3_mutex_alloc(int a1);
    static void sqlite3_mutex_enter(sqlite3_mutex* a1);
    static void sqlite3_mutex_free(sqlite3_mutex* a1);
    static void sqlite3_mutex_leave(sqlite3_mutex* a1);
    static int sqlite3_mutex_try(sqlite3_mutex* a1);
    static sqlite3_stmt* sqlite3_next_stmt(sqlite3* a1, sqlite3_stmt* a2);
    // A failed open normally still sets the handle, which carries the error text and has to be
    // closed.
    static int sqlite3_open(const char* a1, sqlite3** a2);
    static int sqlite3_open16(const void* a1, sqlite3** a2);
    static int sqlite3_open_v2(const char* a1, sqlite3** a2, int a3, const char* a4);
    static int sqlite3_os_end();
    static int sqlite3_os_init();
    static int sqlite3_prepare(sqlite3* a1, const char* a2, int a3, sqlite3_stmt** a4, const char** a5);
    static int sqlite3_prepare16(sqlite3* a1, const void* a2, int a3, sqlite3_stmt** a4, const void** a5);
    static int sqlite3_prepare16_v2(sqlite3* a1, const void* a2, int a3, sqlite3_stmt** a4, const void** a5);
    // Compiles the first statement of the text and points a5 at the rest. Text with only blanks or
    // a comment succeeds with a null statement.
    static int sqlite3_prepare_v2(sqlite3* a1, const char* a2, int a3, sqlite3_stmt** a4, const char** a5);
    static void sqlite3_progress_handler(sqlite3* a1, int a2, int(*a3)(void*), void* a4);
    static void sqlite3_randomness(int a1, void* a2);
    static void* sqlite3_realloc(void* a1, int a2);
    static int sqlite3_release_memory(int a1);
    static int sqlite3_reset(sqlite3_stmt* a1);
    static void sqlite3_reset_auto_extension();
    static void sqlite3_result_blob(sqlite3_context* a1, const void* a2, int a3, void(*a4)(void*));
    static void sqlite3_result_double(sqlite3_context* a1, double a2);
    static void sqlite3_result_error(sqlite3_context* a1, const char* a2, int a3);
    static void sqlite3_result_error16(sqlite3_context* a1, const void* a2, int a3);
    static void sqlite3_result_error_code(sqlite3_context* a1, int a2);
    static void sqlite3_result_error_nomem(sqlite3_context* a1);
    static void sqlite3_result_error_toobig(sqlite3_context* a1);
    static void sqlite3_result_int(sqlite3_context* a1, int a2);
    static void sqlite3_result_int64(sqlite3_context* a1, sqlite3_int64 a2);
    static void sqlite3_result_null(sqlite3_context* a1);
    static void sqlite3_result_text(sqlite3_context* a1, const char* a2, int a3, void(*a4)(void*));
    static void sqlite3_result_text16(sqlite3_context* a1, const void* a2, int a3, void(*a4)(void*));
    static void sqlite3_result_text16be(sqlite3_context* a1, const void* a2, int a3, void(*a4)(void*));
    static void sqlite3_result_text16le(sqlite3_context* a1, const void* a2, int a3, void(*a4)(void*));
    static void sqlite3_result_value(sqlite3_context* a1, sqlite3_value* a2);
    static void sqlite3_result_zeroblob(sqlite3_context* a1, int a2);
    static void* sqlite3_rollback_hook(sqlite3* a1, void(*a2)(void *), void* a3);
    static int sqlite3_set_authorizer(sqlite3* a1, int (*a2)(void*,int,const char*,const char*,const char*,const char*), void* a3);
    static void sqlite3_set_auxdata(sqlite3_context* a1, int a2, void* a3, void (*a4)(void*));
    static int sqlite3_shutdown();
    static int sqlite3_sleep(int a1);
    // The buffer size comes before the buffer, unlike C's snprintf.
    static char* sqlite3_snprintf(int a1, char* a2, const char* a3);
    static void sqlite3_soft_heap_limit(int a1);
    static const char* sqlite3_sourceid();
    static const char* sqlite3_sql(sqlite3_stmt* a1);
    // Repeat while it gives SQLITE_ROW; SQLITE_DONE ends the run, after which sqlite3_reset allows
    // another.
    static int sqlite3_step(sqlite3_stmt* a1);
    static int sqlite3_table_column_metadata(sqlite3* a1, const char* a2, const char* a3, const char* a4, char const** a5, char const** a6, int* a7, int* a8, int* a9);
    static int sqlite3_test_control(int a1);
    static int sqlite3_threadsafe();
    static int sqlite3_total_changes(sqlite3* a1);
    // The callback must not modify the connection that called it.
    static void* sqlite3_update_hook(sqlite3* a1, void(*a2)(void *,int ,char const *,char const *,sqlite3_int64), void* a3);
    static void* sqlite3_user_data(sqlite3_context* a1);
    static const void* sqlite3_value_blob(sqlite3_value* a1);
    static int sqlite3_value_bytes(sqlite3_value* a1);
    static int sqlite3_value_bytes16(sqlite3_value* a1);
    static double sqlite3_value_double(sqlite3_value* a1);
    static int sqlite3_value_int(sqlite3_value* a1);
    static sqlite3_int64 sqlite3_value_int64(sqlite3_value* a1);
    static int sqlite3_value_numeric_type(sqlite3_value* a1);
    static const unsigned char* sqlite3_value_text(sqlite3_value* a1);
    static const void* sqlite3_value_text16(sqlite3_value* a1);
    static const void* sqlite3_value_text16be(sqlite3_value* a1);
    static const void* sqlite3_value_text16le(sqlite3_value* a1);
    static int sqlite3_value_type(sqlite3_value* a1);
    static sqlite3_vfs* sqlite3_vfs_find(const char* a1);
    static int sqlite3_vfs_register(sqlite3_vfs* a1, int a2);
    static int sqlite3_vfs_unregister(sqlite3_vfs* a1);
    static char* sqlite3_vmprintf(const char* a1, va_list a2);
};

// The number of wrapped entry points, one cell each, and their names in cell order.
constexpr int SQLite3ProcedureCount = 154;
// Position links a name to its cell, so adding a function means adding its name at the same
// position and raising the count above.
extern const char* const SQLite3ProcedureNames[SQLite3ProcedureCount];

bool SQLite3LibraryLoaded();
// Raises ESQLite3WrapperLoadLibrary "Knižnicu %s sa nepodarilo nahrať." when the library cannot be loaded.
void LoadSQLite3Library();
void EnsureSQLite3Library();
// Binds ACell under AName when it is still nil; raises ESQLite3WrapperLoadProcedure
// "Procedúru %s sa nepodarilo dohľadať v knižnici %s." when the library has no such entry point.
void BindSQLite3Procedure(void*& ACell, const char* AName);
// Frees the library and clears every cell; runs when the module unloads.
bool UnloadSQLite3Library();
// The unit's finalisation: unloads the library.
void FinalizelibSQLite3Wrapper();
