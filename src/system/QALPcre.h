// The binding of the 16-bit PCRE library: its entry points, library variables, structures and constants,
// served by PCRE2 in its 16-bit form, which is loaded at run time (dlopen of "libpcre2-16.so.0"). Until
// the library is loaded, every entry point calls the not-loaded handler, which raises "PCRE library not
// loaded".
#pragma once

#include "platform/rtl/System.h"

namespace pcre {

using PCRE_SPTR16 = const char16_t*;
using PCRE_UCHAR16 = char16_t;

struct real_pcre16; // a compiled pattern
using pcre16 = real_pcre16;
struct real_pcre16_jit_stack;
using pcre16_jit_stack = real_pcre16_jit_stack;

// The library's published extra-data block.
struct pcre16_extra {
    unsigned long flags;
    void* study_data;
    unsigned long match_limit;
    void* callout_data;
    const unsigned char* tables;
    unsigned long match_limit_recursion;
    PCRE_UCHAR16** mark;
    void* executable_jit;
};

// The library's published callout block (version 2).
struct pcre16_callout_block {
    int version;
    int callout_number;
    int* offset_vector;
    PCRE_SPTR16 subject;
    int subject_length;
    int start_match;
    int current_position;
    int capture_top;
    int capture_last;
    void* callout_data;
    int pattern_position;
    int next_item_length;
    PCRE_SPTR16 mark;
};

using pcre16_jit_callback = pcre16_jit_stack* (*)(void*);

// Options (the library's published bits).
constexpr int PCRE_CASELESS = 0x00000001;
constexpr int PCRE_MULTILINE = 0x00000002;
constexpr int PCRE_DOTALL = 0x00000004;
constexpr int PCRE_EXTENDED = 0x00000008;
constexpr int PCRE_ANCHORED = 0x00000010;
constexpr int PCRE_DOLLAR_ENDONLY = 0x00000020;
constexpr int PCRE_EXTRA = 0x00000040;
constexpr int PCRE_NOTBOL = 0x00000080;
constexpr int PCRE_NOTEOL = 0x00000100;
constexpr int PCRE_UNGREEDY = 0x00000200;
constexpr int PCRE_NOTEMPTY = 0x00000400;
constexpr int PCRE_UTF16 = 0x00000800;
constexpr int PCRE_NO_AUTO_CAPTURE = 0x00001000;
constexpr int PCRE_NO_UTF16_CHECK = 0x00002000;
constexpr int PCRE_AUTO_CALLOUT = 0x00004000;
constexpr int PCRE_PARTIAL_SOFT = 0x00008000;
constexpr int PCRE_DFA_SHORTEST = 0x00010000;
constexpr int PCRE_DFA_RESTART = 0x00020000;
constexpr int PCRE_FIRSTLINE = 0x00040000;
constexpr int PCRE_DUPNAMES = 0x00080000;
constexpr int PCRE_NEWLINE_CR = 0x00100000;
constexpr int PCRE_NEWLINE_LF = 0x00200000;
constexpr int PCRE_NEWLINE_CRLF = 0x00300000;
constexpr int PCRE_NEWLINE_ANY = 0x00400000;
constexpr int PCRE_NEWLINE_ANYCRLF = 0x00500000;
constexpr int PCRE_BSR_ANYCRLF = 0x00800000;
constexpr int PCRE_BSR_UNICODE = 0x01000000;
constexpr int PCRE_JAVASCRIPT_COMPAT = 0x02000000;
constexpr int PCRE_NO_START_OPTIMIZE = 0x04000000;
constexpr int PCRE_PARTIAL_HARD = 0x08000000;
constexpr int PCRE_NOTEMPTY_ATSTART = 0x10000000;
constexpr int PCRE_UCP = 0x20000000;

// Extra-data flags.
constexpr unsigned long PCRE_EXTRA_STUDY_DATA = 0x0001;
constexpr unsigned long PCRE_EXTRA_MATCH_LIMIT = 0x0002;
constexpr unsigned long PCRE_EXTRA_CALLOUT_DATA = 0x0004;
constexpr unsigned long PCRE_EXTRA_TABLES = 0x0008;
constexpr unsigned long PCRE_EXTRA_MATCH_LIMIT_RECURSION = 0x0010;
constexpr unsigned long PCRE_EXTRA_MARK = 0x0020;
constexpr unsigned long PCRE_EXTRA_EXECUTABLE_JIT = 0x0040;

constexpr int PCRE_STUDY_JIT_COMPILE = 0x0001;

// fullinfo items.
constexpr int PCRE_INFO_OPTIONS = 0;
constexpr int PCRE_INFO_SIZE = 1;
constexpr int PCRE_INFO_CAPTURECOUNT = 2;
constexpr int PCRE_INFO_BACKREFMAX = 3;
constexpr int PCRE_INFO_NAMEENTRYSIZE = 7;
constexpr int PCRE_INFO_NAMECOUNT = 8;
constexpr int PCRE_INFO_NAMETABLE = 9;

// config items.
constexpr int PCRE_CONFIG_UTF8 = 0;
constexpr int PCRE_CONFIG_NEWLINE = 1;
constexpr int PCRE_CONFIG_LINK_SIZE = 2;
constexpr int PCRE_CONFIG_POSIX_MALLOC_THRESHOLD = 3;
constexpr int PCRE_CONFIG_MATCH_LIMIT = 4;
constexpr int PCRE_CONFIG_STACKRECURSE = 5;
constexpr int PCRE_CONFIG_UNICODE_PROPERTIES = 6;
constexpr int PCRE_CONFIG_MATCH_LIMIT_RECURSION = 7;
constexpr int PCRE_CONFIG_BSR = 8;
constexpr int PCRE_CONFIG_JIT = 9;
constexpr int PCRE_CONFIG_UTF16 = 10;
constexpr int PCRE_CONFIG_JITTARGET = 11;
constexpr int PCRE_CONFIG_UTF32 = 12;
constexpr int PCRE_CONFIG_PARENS_LIMIT = 13;

// Result codes.
constexpr int PCRE_ERROR_NOMATCH = -1;
constexpr int PCRE_ERROR_NULL = -2;
constexpr int PCRE_ERROR_BADOPTION = -3;
constexpr int PCRE_ERROR_BADMAGIC = -4;
constexpr int PCRE_ERROR_NOMEMORY = -6;
constexpr int PCRE_ERROR_NOSUBSTRING = -7;
constexpr int PCRE_ERROR_MATCHLIMIT = -8;
constexpr int PCRE_ERROR_CALLOUT = -9;
constexpr int PCRE_ERROR_BADUTF16 = -10;
constexpr int PCRE_ERROR_BADUTF16_OFFSET = -11;
constexpr int PCRE_ERROR_PARTIAL = -12;
constexpr int PCRE_ERROR_INTERNAL = -14;
constexpr int PCRE_ERROR_BADCOUNT = -15;
constexpr int PCRE_ERROR_DFA_UITEM = -16;
constexpr int PCRE_ERROR_DFA_UCOND = -17;
constexpr int PCRE_ERROR_DFA_UMLIMIT = -18;
constexpr int PCRE_ERROR_DFA_WSSIZE = -19;
constexpr int PCRE_ERROR_DFA_RECURSE = -20;
constexpr int PCRE_ERROR_RECURSIONLIMIT = -21;
constexpr int PCRE_ERROR_BADNEWLINE = -23;
constexpr int PCRE_ERROR_BADOFFSET = -24;
constexpr int PCRE_ERROR_SHORTUTF16 = -25;
constexpr int PCRE_ERROR_RECURSELOOP = -26;
constexpr int PCRE_ERROR_JIT_STACKLIMIT = -27;
constexpr int PCRE_ERROR_BADMODE = -28;
constexpr int PCRE_ERROR_DFA_BADRESTART = -30;

// The 23 entry points.
pcre16* pcre16_compile(PCRE_SPTR16 pattern, int options, const char** errptr, int* erroffset,
                       const unsigned char* tableptr);
pcre16* pcre16_compile2(PCRE_SPTR16 pattern, int options, int* errorcodeptr, const char** errptr, int* erroffset,
                        const unsigned char* tableptr);
int pcre16_config(int what, void* where);
int pcre16_copy_named_substring(const pcre16* code, PCRE_SPTR16 subject, int* ovector, int stringcount,
                                PCRE_SPTR16 stringname, PCRE_UCHAR16* buffer, int buffersize);
int pcre16_copy_substring(PCRE_SPTR16 subject, int* ovector, int stringcount, int stringnumber, PCRE_UCHAR16* buffer,
                          int buffersize);
int pcre16_dfa_exec(const pcre16* code, const pcre16_extra* extra, PCRE_SPTR16 subject, int length, int startoffset,
                    int options, int* offsets, int offsetcount, int* workspace, int wscount);
int pcre16_exec(const pcre16* code, const pcre16_extra* extra, PCRE_SPTR16 subject, int length, int startoffset,
                int options, int* ovector, int ovecsize);
void pcre16_free_substring(PCRE_SPTR16 stringptr);
void pcre16_free_substring_list(PCRE_SPTR16* stringptr);
int pcre16_fullinfo(const pcre16* code, const pcre16_extra* extra, int what, void* where);
int pcre16_get_named_substring(const pcre16* code, PCRE_SPTR16 subject, int* ovector, int stringcount,
                               PCRE_SPTR16 stringname, PCRE_SPTR16* stringptr);
int pcre16_get_stringnumber(const pcre16* code, PCRE_SPTR16 name);
int pcre16_get_stringtable_entries(const pcre16* code, PCRE_SPTR16 name, PCRE_UCHAR16** first, PCRE_UCHAR16** last);
int pcre16_get_substring(PCRE_SPTR16 subject, int* ovector, int stringcount, int stringnumber,
                         PCRE_SPTR16* stringptr);
int pcre16_get_substring_list(PCRE_SPTR16 subject, int* ovector, int stringcount, PCRE_SPTR16** listptr);
const unsigned char* pcre16_maketables();
int pcre16_refcount(pcre16* code, int adjust);
pcre16_extra* pcre16_study(const pcre16* code, int options, const char** errptr);
void pcre16_free_study(pcre16_extra* extra);
const char* pcre16_version();
pcre16_jit_stack* pcre16_jit_stack_alloc(int startsize, int maxsize);
void pcre16_jit_stack_free(pcre16_jit_stack* stack);
void pcre16_assign_jit_stack(pcre16_extra* extra, pcre16_jit_callback callback, void* data);

// The 5 library variables: memory of the library (compiled patterns, tables, substrings) is released
// through pcre16_free; pcre16_callout is called when a pattern reaches a callout. Every match sets the
// callout hook first, so it is kept per thread: matches on other threads cannot take it away.
extern void* (*pcre16_malloc)(size_t);
extern void (*pcre16_free)(void*);
extern void* (*pcre16_stack_malloc)(size_t);
extern void (*pcre16_stack_free)(void*);
extern thread_local int (*pcre16_callout)(pcre16_callout_block*);

// Called by every entry point while the library is not loaded; by default raises EPCREError
// "PCRE library not loaded" with code 0.
extern void (*LibNotLoadedHandler)();

// Loads the library once (nothing when it is loaded already); true when it is usable.
bool LoadPCRE();
// The same from another file name (tests name a missing one).
bool LoadPCREFrom(const String& ALibFileName);
bool IsPCRELoaded();
// Stores the hook into the library's callout variable (loading the library first when needed).
void SetPCRECallback(int (*ACallback)(pcre16_callout_block*));
// Releases memory the library allocated.
void CallPCREFree(void* APointer);
// Releases the library (tests; the module keeps it loaded to the end).
void UnloadPCRE();

} // namespace pcre

// The unit's start-up: the not-loaded handler and the library.
void InitializePCRE();
// Releases the character tables; the library stays loaded.
void FinalizePCRE();
