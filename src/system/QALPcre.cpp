/*
 * Offers the calling interface of the older 16-bit PCRE library on top of PCRE2, which is loaded
 * at run time. LoadPCREFrom fills the table P with the library's functions, and Ready guards the
 * entry points that need them. A pattern goes through pcre16_compile2 to a wrapped code,
 * optionally through pcre16_study for JIT, and then through Exec, which translates options on the
 * way in and offsets and error codes on the way out. Objects given to callers carry a hidden block
 * header, from which DefaultFree learns what else to release. The table is process-wide, while the
 * callout hook and the error text belong to a thread.
 */
#include "system/QALPcre.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// pcre2.h needs the code unit width defined before it is included.
#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include "system/QALJclPCRE.h"
#include "system/iQRLDllFunc.h"

namespace pcre {

// The handle that callers hold as pcre16. The count is bookkeeping for callers through
// pcre16_refcount; DefaultFree releases the code whatever the count says.
struct real_pcre16 {
    pcre2_code_16* code;
    int refcount;
};
struct real_pcre16_jit_stack {
    pcre2_jit_stack_16* stack;
};

namespace {

// ---- the PCRE2 entries ----

struct TPcre2 {
    // The types are taken from the header's declarations, so the compiler checks a call through
    // the table like a direct one, without linking to the library.
    decltype(&pcre2_compile_16) compile = nullptr;
    decltype(&pcre2_code_free_16) code_free = nullptr;
    decltype(&pcre2_get_error_message_16) get_error_message = nullptr;
    decltype(&pcre2_pattern_info_16) pattern_info = nullptr;
    decltype(&pcre2_match_data_create_16) match_data_create = nullptr;
    decltype(&pcre2_match_data_free_16) match_data_free = nullptr;
    decltype(&pcre2_get_ovector_pointer_16) get_ovector_pointer = nullptr;
    decltype(&pcre2_match_16) match = nullptr;
    decltype(&pcre2_dfa_match_16) dfa_match = nullptr;
    decltype(&pcre2_match_context_create_16) match_context_create = nullptr;
    decltype(&pcre2_match_context_free_16) match_context_free = nullptr;
    decltype(&pcre2_set_callout_16) set_callout = nullptr;
    decltype(&pcre2_set_match_limit_16) set_match_limit = nullptr;
    decltype(&pcre2_set_depth_limit_16) set_depth_limit = nullptr;
    decltype(&pcre2_compile_context_create_16) compile_context_create = nullptr;
    decltype(&pcre2_compile_context_free_16) compile_context_free = nullptr;
    decltype(&pcre2_set_newline_16) set_newline = nullptr;
    decltype(&pcre2_set_bsr_16) set_bsr = nullptr;
    decltype(&pcre2_set_compile_extra_options_16) set_compile_extra_options = nullptr;
    decltype(&pcre2_set_character_tables_16) set_character_tables = nullptr;
    decltype(&pcre2_maketables_16) maketables = nullptr;
    decltype(&pcre2_maketables_free_16) maketables_free = nullptr;
    decltype(&pcre2_config_16) config = nullptr;
    decltype(&pcre2_jit_compile_16) jit_compile = nullptr;
    decltype(&pcre2_jit_stack_create_16) jit_stack_create = nullptr;
    decltype(&pcre2_jit_stack_free_16) jit_stack_free = nullptr;
    decltype(&pcre2_jit_stack_assign_16) jit_stack_assign = nullptr;
};

TPcre2 P;
NativeUInt gHandle = 0;
// True once the whole table is bound. Ready and DefaultFree go by this and not by the handle,
// which is also kept when an entry was missing.
bool gLoaded = false;
std::mutex gLoadLock;

// Looks up the entries by name and goes on after a miss, so the result is false if even one is
// absent. A partly filled P is then not used, because gLoaded stays false.
bool Bind(NativeUInt h) {
    bool all = true;
    auto bind = [&](auto& entry, const char16_t* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(QRLDllFunc::GetProcAddress(h, name));
        if (!entry) all = false;
    };
    bind(P.compile, u"pcre2_compile_16");
    bind(P.code_free, u"pcre2_code_free_16");
    bind(P.get_error_message, u"pcre2_get_error_message_16");
    bind(P.pattern_info, u"pcre2_pattern_info_16");
    bind(P.match_data_create, u"pcre2_match_data_create_16");
    bind(P.match_data_free, u"pcre2_match_data_free_16");
    bind(P.get_ovector_pointer, u"pcre2_get_ovector_pointer_16");
    bind(P.match, u"pcre2_match_16");
    bind(P.dfa_match, u"pcre2_dfa_match_16");
    bind(P.match_context_create, u"pcre2_match_context_create_16");
    bind(P.match_context_free, u"pcre2_match_context_free_16");
    bind(P.set_callout, u"pcre2_set_callout_16");
    bind(P.set_match_limit, u"pcre2_set_match_limit_16");
    bind(P.set_depth_limit, u"pcre2_set_depth_limit_16");
    bind(P.compile_context_create, u"pcre2_compile_context_create_16");
    bind(P.compile_context_free, u"pcre2_compile_context_free_16");
    bind(P.set_newline, u"pcre2_set_newline_16");
    bind(P.set_bsr, u"pcre2_set_bsr_16");
    bind(P.set_compile_extra_options, u"pcre2_set_compile_extra_options_16");
    bind(P.set_character_tables, u"pcre2_set_character_tables_16");
    bind(P.maketables, u"pcre2_maketables_16");
    bind(P.maketables_free, u"pcre2_maketables_free_16");
    bind(P.config, u"pcre2_config_16");
    bind(P.jit_compile, u"pcre2_jit_compile_16");
    bind(P.jit_stack_create, u"pcre2_jit_stack_create_16");
    bind(P.jit_stack_free, u"pcre2_jit_stack_free_16");
    bind(P.jit_stack_assign, u"pcre2_jit_stack_assign_16");
    return all;
}

// Every entry point starts here: without the library the handler raises.
bool Ready() {
    if (gLoaded) return true;
    // The default handler throws. With a replacement that returns, the entry points see false here
    // and answer with null or an error code, or simply return.
    if (LibNotLoadedHandler) LibNotLoadedHandler();
    return false;
}

void RaiseNotLoaded() { throw EPCREError(u"PCRE library not loaded", 0); }

// ---- memory handed out to callers, released through pcre16_free ----

enum class TBlockKind : uint32_t { Raw, Code, Tables, Extra, JitStack };
constexpr uint32_t cMagic = 0x51585043; // "QXPC"
// The 16-byte alignment also makes the header 16 bytes long, so the memory behind it keeps
// malloc's alignment. A 24-byte request allocates 40 bytes and returns the address 16 bytes in.
struct alignas(16) TBlockHeader {
    uint32_t magic;
    TBlockKind kind;
};

// The result points past the header, so it has to come back through DefaultFree: plain free would
// be given an address that malloc did not return.
void* AllocBlock(TBlockKind kind, size_t size) {
    auto* h = static_cast<TBlockHeader*>(std::malloc(sizeof(TBlockHeader) + size));
    if (!h) return nullptr;
    h->magic = cMagic;
    h->kind = kind;
    return h + 1;
}

// PCRE2 allocates the tables itself; this wrapper gives them a block header, so they can be
// released like the other objects.
struct TTables {
    const uint8_t* tables;
};
// What the study leaves in the extra block: the JIT stack to use, directly or through a callback.
struct TStudyData {
    pcre16_jit_stack* stack;
    pcre16_jit_callback callback;
    void* data;
};

void* DefaultMalloc(size_t size) { return AllocBlock(TBlockKind::Raw, size); }

// Steps back one header to find the kind, releases what the block owns inside the library, then
// frees the block. After UnloadPCRE the function pointers are null, so the library part is skipped
// and just the block goes.
void DefaultFree(void* p) {
    if (!p) return;
    auto* h = static_cast<TBlockHeader*>(p) - 1;
    if (h->magic != cMagic) return; // not ours: never free what we did not hand out
    switch (h->kind) {
    case TBlockKind::Code:
        if (gLoaded && static_cast<real_pcre16*>(p)->code) P.code_free(static_cast<real_pcre16*>(p)->code);
        break;
    case TBlockKind::Tables:
        // The null context selects PCRE2's default memory functions, matching the null given to
        // maketables.
        if (gLoaded && static_cast<TTables*>(p)->tables) P.maketables_free(nullptr, static_cast<TTables*>(p)->tables);
        break;
    // The study data is a block of its own and has to go while the extra block still points to it.
    // A JIT stack named in it is borrowed and stays with its owner.
    case TBlockKind::Extra: DefaultFree(static_cast<pcre16_extra*>(p)->study_data); break;
    case TBlockKind::JitStack:
        if (gLoaded && static_cast<real_pcre16_jit_stack*>(p)->stack)
            P.jit_stack_free(static_cast<real_pcre16_jit_stack*>(p)->stack);
        break;
    case TBlockKind::Raw: break;
    }
    h->magic = 0;
    std::free(h);
}

// ---- codes and options ----

// PCRE2's match-time codes in the library's numbering; the callout's own codes pass unchanged.
int MapErrorCode(int rc) {
    if (rc >= 0) return rc;
    // The two libraries number their errors differently: PCRE2's partial match is -2, which a
    // caller of the older interface would read as PCRE_ERROR_NULL. Several PCRE2 codes share one
    // answer, so the mapping cannot be reversed.
    switch (rc) {
    case PCRE2_ERROR_PARTIAL: return PCRE_ERROR_PARTIAL;
    case PCRE2_ERROR_UTF16_ERR1:
    case PCRE2_ERROR_UTF16_ERR2:
    case PCRE2_ERROR_UTF16_ERR3: return PCRE_ERROR_BADUTF16;
    case PCRE2_ERROR_BADDATA: return PCRE_ERROR_BADOPTION;
    case PCRE2_ERROR_MIXEDTABLES:
    case PCRE2_ERROR_BADMAGIC: return PCRE_ERROR_BADMAGIC;
    case PCRE2_ERROR_BADMODE: return PCRE_ERROR_BADMODE;
    case PCRE2_ERROR_BADOFFSET: return PCRE_ERROR_BADOFFSET;
    case PCRE2_ERROR_BADOPTION: return PCRE_ERROR_BADOPTION;
    case PCRE2_ERROR_BADUTFOFFSET: return PCRE_ERROR_BADUTF16_OFFSET;
    case PCRE2_ERROR_CALLOUT: return PCRE_ERROR_CALLOUT;
    case PCRE2_ERROR_DFA_BADRESTART: return PCRE_ERROR_DFA_BADRESTART;
    case PCRE2_ERROR_DFA_RECURSE: return PCRE_ERROR_DFA_RECURSE;
    case PCRE2_ERROR_DFA_UCOND: return PCRE_ERROR_DFA_UCOND;
    case PCRE2_ERROR_DFA_UFUNC:
    case PCRE2_ERROR_DFA_UITEM:
    case PCRE2_ERROR_DFA_UINVALID_UTF: return PCRE_ERROR_DFA_UITEM;
    case PCRE2_ERROR_DFA_WSSIZE: return PCRE_ERROR_DFA_WSSIZE;
    case PCRE2_ERROR_INTERNAL:
    case PCRE2_ERROR_INTERNAL_DUPMATCH: return PCRE_ERROR_INTERNAL;
    case PCRE2_ERROR_JIT_STACKLIMIT: return PCRE_ERROR_JIT_STACKLIMIT;
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT: return PCRE_ERROR_MATCHLIMIT;
    case PCRE2_ERROR_NOMEMORY: return PCRE_ERROR_NOMEMORY;
    case PCRE2_ERROR_NOSUBSTRING:
    case PCRE2_ERROR_UNSET: return PCRE_ERROR_NOSUBSTRING;
    case PCRE2_ERROR_NULL: return PCRE_ERROR_NULL;
    case PCRE2_ERROR_RECURSELOOP: return PCRE_ERROR_RECURSELOOP;
    case PCRE2_ERROR_DEPTHLIMIT: return PCRE_ERROR_RECURSIONLIMIT;
    // No match is -1 in both numberings and passes here unchanged, as does any code not listed
    // above.
    default: return rc;
    }
}

// An entry whose target is 0 marks its bits as known although they add nothing to the PCRE2
// options.
struct TBitMap {
    int from;
    uint32_t to;
};
constexpr TBitMap cCompileBits[] = {
    {PCRE_CASELESS, PCRE2_CASELESS},
    {PCRE_MULTILINE, PCRE2_MULTILINE},
    {PCRE_DOTALL, PCRE2_DOTALL},
    {PCRE_EXTENDED, PCRE2_EXTENDED},
    {PCRE_ANCHORED, PCRE2_ANCHORED},
    {PCRE_DOLLAR_ENDONLY, PCRE2_DOLLAR_ENDONLY},
    {PCRE_EXTRA, 0}, // its absence is passed as an extra option: unknown escapes become literals
    {PCRE_UNGREEDY, PCRE2_UNGREEDY},
    {PCRE_UTF16, PCRE2_UTF},
    {PCRE_NO_AUTO_CAPTURE, PCRE2_NO_AUTO_CAPTURE},
    {PCRE_NO_UTF16_CHECK, PCRE2_NO_UTF_CHECK},
    {PCRE_AUTO_CALLOUT, PCRE2_AUTO_CALLOUT},
    {PCRE_FIRSTLINE, PCRE2_FIRSTLINE},
    {PCRE_DUPNAMES, PCRE2_DUPNAMES},
    {PCRE_JAVASCRIPT_COMPAT, PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF | PCRE2_ALLOW_EMPTY_CLASS},
    {PCRE_NO_START_OPTIMIZE, PCRE2_NO_START_OPTIMIZE},
    {PCRE_UCP, PCRE2_UCP},
};
// The newline choices are values of a three-bit field, not separate flags, so they have to be
// compared under this mask. Of its eight values pcre16_compile2 accepts zero and the five named
// ones.
constexpr int cNewlineMask = 0x00700000;
// These two are separate bits, and pcre16_compile2 refuses them when both are set.
constexpr int cBsrMask = PCRE_BSR_ANYCRLF | PCRE_BSR_UNICODE;

constexpr TBitMap cMatchBits[] = {
    {PCRE_ANCHORED, PCRE2_ANCHORED},
    {PCRE_NOTBOL, PCRE2_NOTBOL},
    {PCRE_NOTEOL, PCRE2_NOTEOL},
    {PCRE_NOTEMPTY, PCRE2_NOTEMPTY},
    {PCRE_NOTEMPTY_ATSTART, PCRE2_NOTEMPTY_ATSTART},
    {PCRE_NO_UTF16_CHECK, PCRE2_NO_UTF_CHECK},
    {PCRE_PARTIAL_SOFT, PCRE2_PARTIAL_SOFT},
    {PCRE_PARTIAL_HARD, PCRE2_PARTIAL_HARD},
    {PCRE_DFA_SHORTEST, PCRE2_DFA_SHORTEST},
    {PCRE_DFA_RESTART, PCRE2_DFA_RESTART},
    // PCRE2 takes these at compile time only
    {cNewlineMask, 0},
    {cBsrMask, 0},
    {PCRE_NO_START_OPTIMIZE, 0},
};

// False when a bit is set that the phase does not know.
template <size_t N> bool MapBits(int options, const TBitMap (&table)[N], uint32_t& out) {
    // One pass collects both the known bits and the translation. For PCRE_NOTBOL |
    // PCRE_NO_START_OPTIMIZE against cMatchBits both bits are known, out becomes PCRE2_NOTBOL
    // alone and the result is true. On false, out holds a partial translation that the callers
    // discard.
    int known = 0;
    out = 0;
    for (const TBitMap& m : table) {
        known |= m.from;
        if ((options & m.from) == m.from && m.to) out |= m.to;
    }
    return (options & ~known) == 0;
}

// Kept per thread, so a message pointer given out through errptr lasts until the next compile
// failure on the same thread, and other threads cannot change it.
thread_local std::string tErrorText;

const char* KeepErrorText(int pcre2Code) {
    PCRE2_UCHAR16 buf[256];
    // PCRE2 writes 16-bit text while the older interface returns char text, so units of 128 and
    // above become a question mark. A result of zero or below gives a fixed text instead of an
    // empty one.
    const int n = P.get_error_message(pcre2Code, buf, 256);
    tErrorText.clear();
    for (int i = 0; i < n; ++i) tErrorText += static_cast<char>(buf[i] < 128 ? buf[i] : '?');
    if (n <= 0) tErrorText = "unknown error";
    return tErrorText.c_str();
}

// ---- matching ----

struct TCalloutContext {
    void* callout_data;
    int* offsets;
    // Backs the offset_vector shown to the hook. It is refilled at each callout, so the hook must
    // not keep the pointer.
    std::vector<int> vector;
    // The handler's negative answer, carried past the library: it would answer some codes in its own
    // numbering (or treat them as its own), and they would be mapped as if they were its.
    bool abandoned;
    int answer;
};

// Called by PCRE2 in the middle of a match. It copies the callout block into the older layout,
// asks the thread's hook, and turns a negative answer into PCRE2_ERROR_CALLOUT while the real
// answer waits in the context for Exec.
int CalloutTrampoline(pcre2_callout_block_16* cb, void* data) {
    auto* ctx = static_cast<TCalloutContext*>(data);
    auto hook = pcre16_callout;
    if (!hook) return 0;
    const size_t pairs = cb->capture_top;
    // A group takes two integers, so a capture_top of 3 gives six. PCRE2 marks an unset offset
    // with the largest size value, which does not fit an int; such places keep the -1 written
    // here.
    ctx->vector.assign(pairs * 2, -1);
    for (size_t i = 0; i < pairs * 2; ++i)
        if (cb->offset_vector[i] != PCRE2_UNSET) ctx->vector[i] = static_cast<int>(cb->offset_vector[i]);
    pcre16_callout_block b{};
    b.version = 2;
    b.callout_number = static_cast<int>(cb->callout_number);
    b.offset_vector = ctx->vector.data();
    b.subject = reinterpret_cast<PCRE_SPTR16>(cb->subject);
    b.subject_length = static_cast<int>(cb->subject_length);
    b.start_match = static_cast<int>(cb->start_match);
    b.current_position = static_cast<int>(cb->current_position);
    b.capture_top = static_cast<int>(cb->capture_top);
    b.capture_last = static_cast<int>(cb->capture_last);
    b.callout_data = ctx->callout_data;
    b.pattern_position = static_cast<int>(cb->pattern_position);
    b.next_item_length = static_cast<int>(cb->next_item_length);
    b.mark = reinterpret_cast<PCRE_SPTR16>(cb->mark);
    int answer;
    try {
        answer = hook(&b);
    } catch (...) {
        // nothing may unwind through the library's frames
        answer = -998;
    }
    // Zero continues the match, and a positive answer fails at this point but lets other
    // alternatives be tried. Both libraries agree on this, so no translation is needed.
    if (answer >= 0) return answer;
    ctx->abandoned = true;
    ctx->answer = answer;
    return PCRE2_ERROR_CALLOUT;
}

// The match context of an extra block: limits, callouts, the JIT stack. Null when none is needed.
pcre2_match_context_16* MakeMatchContext(const pcre16_extra* extra, TCalloutContext& callout) {
    if (!extra) return nullptr;
    pcre2_match_context_16* mc = P.match_context_create(nullptr);
    if (!mc) return nullptr;
    if (extra->flags & PCRE_EXTRA_MATCH_LIMIT) P.set_match_limit(mc, static_cast<uint32_t>(extra->match_limit));
    if (extra->flags & PCRE_EXTRA_MATCH_LIMIT_RECURSION)
        P.set_depth_limit(mc, static_cast<uint32_t>(extra->match_limit_recursion));
    // Two conditions must hold for callouts: the extra block is flagged as carrying callout data,
    // and this thread has a hook. If either is missing, the callout points in the pattern are
    // passed over.
    if ((extra->flags & PCRE_EXTRA_CALLOUT_DATA) && pcre16_callout) {
        callout.callout_data = extra->callout_data;
        P.set_callout(mc, &CalloutTrampoline, &callout);
    }
    if ((extra->flags & PCRE_EXTRA_STUDY_DATA) && extra->study_data) {
        const auto* sd = static_cast<const TStudyData*>(extra->study_data);
        // A callback, when set, picks the stack for this one match. If the result is null, nothing
        // is assigned and PCRE2's JIT code uses its default space on the machine stack.
        pcre16_jit_stack* st = sd->callback ? sd->callback(sd->data) : sd->stack;
        // With a null callback PCRE2 takes the third argument as the stack itself.
        if (st) P.jit_stack_assign(mc, nullptr, st->stack);
    }
    return mc;
}

// The common path of pcre16_exec and pcre16_dfa_exec. It checks the arguments in the older
// library's terms, builds temporary match data and context, runs the match, and copies the offsets
// out as int pairs before both temporaries are freed. The result is PCRE2's count, 0 when ovector
// was too small for all pairs, or a negative code.
int Exec(bool dfa, const pcre16* code, const pcre16_extra* extra, PCRE_SPTR16 subject, int length, int startoffset,
         int options, int* ovector, int ovecsize, int* workspace, int wscount) {
    if (!code || !code->code || (!subject && length > 0) || (!ovector && ovecsize > 0)) return PCRE_ERROR_NULL;
    if (ovecsize < 0 || length < 0) return PCRE_ERROR_BADCOUNT;
    // A start equal to length is allowed, since an empty match at the very end of the subject is
    // possible.
    if (startoffset < 0 || startoffset > length) return PCRE_ERROR_BADOFFSET;
    uint32_t opts;
    if (!MapBits(options, cMatchBits, opts)) return PCRE_ERROR_BADOPTION;
    // The option table is shared, so it lets the DFA bits through, but pcre2_match would refuse
    // them as bad options.
    if (!dfa) opts &= ~(PCRE2_DFA_SHORTEST | PCRE2_DFA_RESTART);
    // The older interface reserves the last third of ovector as working space in a normal match,
    // while a DFA match uses all of it. An ovecsize of 30 gives 10 pairs (20 integers written), or
    // 15 pairs for DFA.
    const int pairs = dfa ? ovecsize / 2 : ovecsize / 3;
    // At least one pair is requested, so a caller without room for offsets can still ask whether
    // there is a match.
    pcre2_match_data_16* md = P.match_data_create(static_cast<uint32_t>(pairs > 0 ? pairs : 1), nullptr);
    if (!md) return PCRE_ERROR_NOMEMORY;
    TCalloutContext callout{};
    pcre2_match_context_16* mc = MakeMatchContext(extra, callout);
    // Takes the place of a null subject of length zero, which passes the checks above, so PCRE2
    // gets a valid pointer.
    static const char16_t cEmpty[1] = {0};
    const auto* s = reinterpret_cast<PCRE2_SPTR16>(subject ? subject : cEmpty);
    int rc = dfa ? P.dfa_match(code->code, s, static_cast<PCRE2_SIZE>(length), static_cast<PCRE2_SIZE>(startoffset),
                               opts, md, mc, workspace, static_cast<PCRE2_SIZE>(wscount < 0 ? 0 : wscount))
                 : P.match(code->code, s, static_cast<PCRE2_SIZE>(length), static_cast<PCRE2_SIZE>(startoffset), opts,
                           md, mc);
    if (rc >= 0) {
        const PCRE2_SIZE* ov = P.get_ovector_pointer(md);
        for (int i = 0; i < pairs * 2; ++i) ovector[i] = ov[i] == PCRE2_UNSET ? -1 : static_cast<int>(ov[i]);
        // Because of the spare pair PCRE2 can report 1 here although the caller received no
        // offsets; this interface expresses that as 0.
        if (pairs == 0) rc = 0; // no room for any offset
    }
    if (mc) P.match_context_free(mc);
    P.match_data_free(md);
    if (rc < 0 && callout.abandoned) return callout.answer;
    return MapErrorCode(rc);
}

// The name table: entries of one code unit group number, the name, a zero, padding to the entry size.
bool NameTable(const pcre16* code, const PCRE_UCHAR16*& table, int& count, int& size) {
    uint32_t c = 0, s = 0;
    PCRE2_SPTR16 t = nullptr;
    // The entry size counts 16-bit units, not bytes, which suits pointer arithmetic on the table.
    // The table lies inside the compiled code and must not be used after that is released.
    if (P.pattern_info(code->code, PCRE2_INFO_NAMECOUNT, &c) < 0 ||
        P.pattern_info(code->code, PCRE2_INFO_NAMEENTRYSIZE, &s) < 0 ||
        P.pattern_info(code->code, PCRE2_INFO_NAMETABLE, &t) < 0)
        return false;
    table = reinterpret_cast<const PCRE_UCHAR16*>(t);
    count = static_cast<int>(c);
    size = static_cast<int>(s);
    return true;
}

// The loop stops at the first zero in either name, so the last comparison is true only if both end
// together: for ab against abc it compares 0 with c.
bool NameEquals(const PCRE_UCHAR16* entryName, PCRE_SPTR16 name) {
    size_t i = 0;
    for (; entryName[i] && name[i]; ++i)
        if (entryName[i] != name[i]) return false;
    return entryName[i] == name[i];
}

} // namespace

// To be replaced together with pcre16_free: pcre16_get_substring allocates through the one and
// pcre16_free_substring releases through the other. Codes, tables and study blocks come from
// AllocBlock directly and need DefaultFree, whichever allocator is set.
void* (*pcre16_malloc)(size_t) = &DefaultMalloc;
void (*pcre16_free)(void*) = &DefaultFree;
void* (*pcre16_stack_malloc)(size_t) = &DefaultMalloc;
void (*pcre16_stack_free)(void*) = &DefaultFree;
// A hook set on one thread is not seen by matches on another.
thread_local int (*pcre16_callout)(pcre16_callout_block*) = nullptr;
void (*LibNotLoadedHandler)() = &RaiseNotLoaded;

// ---- entry points ----

pcre16* pcre16_compile(PCRE_SPTR16 pattern, int options, const char** errptr, int* erroffset,
                       const unsigned char* tableptr) {
    return pcre16_compile2(pattern, options, nullptr, errptr, erroffset, tableptr);
}

// Checks the options, collects in a compile context the settings that PCRE2 keeps outside its
// option word, compiles, and wraps the result in a block. Failures after the library check go
// through fail, which fills the outputs the caller asked for and returns null.
pcre16* pcre16_compile2(PCRE_SPTR16 pattern, int options, int* errorcodeptr, const char** errptr, int* erroffset,
                        const unsigned char* tableptr) {
    if (!Ready()) return nullptr;
    auto fail = [&](int code, const char* text, int offset) -> pcre16* {
        if (errorcodeptr) *errorcodeptr = code;
        if (errptr) *errptr = text;
        if (erroffset) *erroffset = offset;
        return nullptr;
    };
    if (!pattern) return fail(16, "NULL regex", 0);
    uint32_t opts;
    // The newline and \R settings are taken out first because PCRE2 receives them through the
    // context; left in, MapBits would report them as unknown.
    if (!MapBits(options & ~(cNewlineMask | cBsrMask), cCompileBits, opts))
        return fail(17, "unknown option bit(s) set", 0);
    pcre2_compile_context_16* cc = P.compile_context_create(nullptr);
    if (!cc) return fail(21, "failed to get memory", 0);
    switch (options & cNewlineMask) {
    case 0: break;
    case PCRE_NEWLINE_CR: P.set_newline(cc, PCRE2_NEWLINE_CR); break;
    case PCRE_NEWLINE_LF: P.set_newline(cc, PCRE2_NEWLINE_LF); break;
    case PCRE_NEWLINE_CRLF: P.set_newline(cc, PCRE2_NEWLINE_CRLF); break;
    case PCRE_NEWLINE_ANY: P.set_newline(cc, PCRE2_NEWLINE_ANY); break;
    case PCRE_NEWLINE_ANYCRLF: P.set_newline(cc, PCRE2_NEWLINE_ANYCRLF); break;
    // The context already exists here, so an early exit has to free it before it reports the
    // failure.
    default: P.compile_context_free(cc); return fail(56, "inconsistent NEWLINE options", 0);
    }
    // The two \R choices contradict each other; the answer reuses the newline error.
    if ((options & cBsrMask) == cBsrMask) {
        P.compile_context_free(cc);
        return fail(56, "inconsistent NEWLINE options", 0);
    }
    if (options & PCRE_BSR_ANYCRLF) P.set_bsr(cc, PCRE2_BSR_ANYCRLF);
    if (options & PCRE_BSR_UNICODE) P.set_bsr(cc, PCRE2_BSR_UNICODE);
    // tableptr is the block from pcre16_maketables, so the real table pointer has to be unwrapped.
    // PCRE2 keeps that pointer without copying the tables, so they must outlive the compiled code.
    if (tableptr) P.set_character_tables(cc, reinterpret_cast<const TTables*>(tableptr)->tables);
    // without PCRE_EXTRA an unknown letter after a backslash stands for itself
    if (!(options & PCRE_EXTRA)) P.set_compile_extra_options(cc, PCRE2_EXTRA_BAD_ESCAPE_IS_LITERAL);
    int code = 0;
    PCRE2_SIZE offset = 0;
    // The pattern ends at its first zero unit, so a zero cannot be embedded in it.
    pcre2_code_16* c = P.compile(reinterpret_cast<PCRE2_SPTR16>(pattern), PCRE2_ZERO_TERMINATED, opts, &code, &offset, cc);
    P.compile_context_free(cc);
    // The offset counts 16-bit units from the start of the pattern.
    if (!c) return fail(code, KeepErrorText(code), static_cast<int>(offset));
    auto* r = static_cast<real_pcre16*>(AllocBlock(TBlockKind::Code, sizeof(real_pcre16)));
    if (!r) {
        P.code_free(c);
        return fail(21, "failed to get memory", 0);
    }
    r->code = c;
    r->refcount = 0;
    if (errorcodeptr) *errorcodeptr = 0;
    return r;
}

// The type behind where depends on the item: unsigned long for the three limits, const char* for
// the JIT target, int otherwise. PCRE2 answers in 32 bits, so the value goes through v; written
// directly, it would not fill a 64-bit unsigned long.
int pcre16_config(int what, void* where) {
    if (!Ready()) return PCRE_ERROR_NULL;
    if (!where) return PCRE_ERROR_NULL;
    uint32_t v = 0;
    switch (what) {
    case PCRE_CONFIG_UTF16:
    case PCRE_CONFIG_UNICODE_PROPERTIES:
        P.config(PCRE2_CONFIG_UNICODE, &v);
        *static_cast<int*>(where) = static_cast<int>(v);
        return 0;
    case PCRE_CONFIG_JIT:
        P.config(PCRE2_CONFIG_JIT, &v);
        *static_cast<int*>(where) = static_cast<int>(v);
        return 0;
    case PCRE_CONFIG_NEWLINE: {
        P.config(PCRE2_CONFIG_NEWLINE, &v);
        // Indexed by PCRE2's newline number. The older form packs the character codes, so CR LF is
        // 13 * 256 + 10 = 3338, and -1 and -2 stand for any newline and any of CR, LF and CRLF. A
        // number past the table falls back to 10.
        static const int cValues[] = {10, 13, 10, 3338, -1, -2, 0};
        *static_cast<int*>(where) = v < 7 ? cValues[v] : 10;
        return 0;
    }
    case PCRE_CONFIG_BSR:
        P.config(PCRE2_CONFIG_BSR, &v);
        *static_cast<int*>(where) = v == PCRE2_BSR_ANYCRLF ? 1 : 0;
        return 0;
    case PCRE_CONFIG_LINK_SIZE:
        P.config(PCRE2_CONFIG_LINKSIZE, &v);
        *static_cast<int*>(where) = static_cast<int>(v);
        return 0;
    case PCRE_CONFIG_POSIX_MALLOC_THRESHOLD: *static_cast<int*>(where) = 10; return 0;
    case PCRE_CONFIG_STACKRECURSE: *static_cast<int*>(where) = 0; return 0;
    case PCRE_CONFIG_MATCH_LIMIT:
        P.config(PCRE2_CONFIG_MATCHLIMIT, &v);
        *static_cast<unsigned long*>(where) = v;
        return 0;
    case PCRE_CONFIG_MATCH_LIMIT_RECURSION:
        P.config(PCRE2_CONFIG_DEPTHLIMIT, &v);
        *static_cast<unsigned long*>(where) = v;
        return 0;
    case PCRE_CONFIG_PARENS_LIMIT:
        P.config(PCRE2_CONFIG_PARENSLIMIT, &v);
        *static_cast<unsigned long*>(where) = v;
        return 0;
    case PCRE_CONFIG_JITTARGET: {
        // The caller receives a bare pointer into this text, which stays valid until the next such
        // query on the same thread.
        static thread_local std::string target;
        PCRE2_UCHAR16 buf[64];
        const int n = P.config(PCRE2_CONFIG_JITTARGET, buf);
        target.clear();
        // n counts the closing zero too, so the text has n - 1 units. Without JIT support n is
        // negative, the loop does not run and the caller gets null.
        for (int i = 0; i + 1 < n && buf[i]; ++i) target += static_cast<char>(buf[i] < 128 ? buf[i] : '?');
        *static_cast<const char**>(where) = n > 0 ? target.c_str() : nullptr;
        return 0;
    }
    default: return PCRE_ERROR_BADOPTION;
    }
}

int pcre16_exec(const pcre16* code, const pcre16_extra* extra, PCRE_SPTR16 subject, int length, int startoffset,
                int options, int* ovector, int ovecsize) {
    if (!Ready()) return PCRE_ERROR_NULL;
    return Exec(false, code, extra, subject, length, startoffset, options, ovector, ovecsize, nullptr, 0);
}

int pcre16_dfa_exec(const pcre16* code, const pcre16_extra* extra, PCRE_SPTR16 subject, int length, int startoffset,
                    int options, int* offsets, int offsetcount, int* workspace, int wscount) {
    if (!Ready()) return PCRE_ERROR_NULL;
    // The DFA matcher keeps its state in memory supplied by the caller. A call with
    // PCRE_DFA_RESTART has to bring the same workspace, unchanged since the partial match it
    // continues.
    if (!workspace) return PCRE_ERROR_NULL;
    return Exec(true, code, extra, subject, length, startoffset, options, offsets, offsetcount, workspace, wscount);
}

// As in pcre16_config, the item decides the type behind where. The value is written even when the
// query fails, so the caller has to look at the return code before using it.
int pcre16_fullinfo(const pcre16* code, const pcre16_extra*, int what, void* where) {
    if (!Ready()) return PCRE_ERROR_NULL;
    if (!code || !code->code || !where) return PCRE_ERROR_NULL;
    uint32_t v = 0;
    int rc;
    switch (what) {
    case PCRE_INFO_OPTIONS:
        rc = P.pattern_info(code->code, PCRE2_INFO_ARGOPTIONS, &v);
        *static_cast<unsigned long*>(where) = v;
        break;
    case PCRE_INFO_SIZE: {
        size_t size = 0;
        rc = P.pattern_info(code->code, PCRE2_INFO_SIZE, &size);
        *static_cast<size_t*>(where) = size;
        break;
    }
    case PCRE_INFO_CAPTURECOUNT:
        rc = P.pattern_info(code->code, PCRE2_INFO_CAPTURECOUNT, &v);
        *static_cast<int*>(where) = static_cast<int>(v);
        break;
    case PCRE_INFO_BACKREFMAX:
        rc = P.pattern_info(code->code, PCRE2_INFO_BACKREFMAX, &v);
        *static_cast<int*>(where) = static_cast<int>(v);
        break;
    case PCRE_INFO_NAMEENTRYSIZE:
        rc = P.pattern_info(code->code, PCRE2_INFO_NAMEENTRYSIZE, &v);
        *static_cast<int*>(where) = static_cast<int>(v);
        break;
    case PCRE_INFO_NAMECOUNT:
        rc = P.pattern_info(code->code, PCRE2_INFO_NAMECOUNT, &v);
        *static_cast<int*>(where) = static_cast<int>(v);
        break;
    case PCRE_INFO_NAMETABLE: {
        PCRE2_SPTR16 t = nullptr;
        rc = P.pattern_info(code->code, PCRE2_INFO_NAMETABLE, &t);
        *static_cast<const PCRE_UCHAR16**>(where) = reinterpret_cast<const PCRE_UCHAR16*>(t);
        break;
    }
    default: return PCRE_ERROR_BADOPTION;
    }
    return rc < 0 ? MapErrorCode(rc) : 0;
}

// Compares the name with the table entries and returns the size of an entry in 16-bit units. PCRE2
// sorts the table by name, so duplicates are neighbours: matches at entries 2 and 3 give first =
// table + 2 * size and last = table + 3 * size, and a caller walks between them in steps of size.
int pcre16_get_stringtable_entries(const pcre16* code, PCRE_SPTR16 name, PCRE_UCHAR16** first, PCRE_UCHAR16** last) {
    if (!Ready()) return PCRE_ERROR_NULL;
    if (!code || !code->code || !name) return PCRE_ERROR_NULL;
    const PCRE_UCHAR16* table;
    int count, size;
    if (!NameTable(code, table, count, size)) return PCRE_ERROR_NOSUBSTRING;
    int lo = -1, hi = -1;
    for (int i = 0; i < count; ++i) {
        // The name starts one unit into the entry, behind the group number.
        if (NameEquals(table + static_cast<size_t>(i) * size + 1, name)) {
            if (lo < 0) lo = i;
            hi = i;
        }
    }
    if (lo < 0) return PCRE_ERROR_NOSUBSTRING;
    if (first) *first = const_cast<PCRE_UCHAR16*>(table + static_cast<size_t>(lo) * size);
    if (last) *last = const_cast<PCRE_UCHAR16*>(table + static_cast<size_t>(hi) * size);
    return size;
}

int pcre16_get_stringnumber(const pcre16* code, PCRE_SPTR16 name) {
    PCRE_UCHAR16* first = nullptr;
    const int rc = pcre16_get_stringtable_entries(code, name, &first, nullptr);
    // The first unit of an entry is its group number. For a duplicate name this is the number in
    // the first matching entry, whether or not that group took part in a match.
    return rc < 0 ? rc : static_cast<int>(first[0]);
}

int pcre16_copy_substring(PCRE_SPTR16 subject, int* ovector, int stringcount, int stringnumber, PCRE_UCHAR16* buffer,
                          int buffersize) {
    if (!Ready()) return PCRE_ERROR_NULL;
    if (!subject || !ovector || !buffer) return PCRE_ERROR_NULL;
    if (stringnumber < 0 || stringnumber >= stringcount) return PCRE_ERROR_NOSUBSTRING;
    const int s = ovector[stringnumber * 2], e = ovector[stringnumber * 2 + 1];
    // An unset group has offsets of -1 and is copied as empty text, so a result of 0 does not tell
    // it from a group that matched nothing.
    const int len = s < 0 || e < s ? 0 : e - s;
    // The closing zero needs a place too: three units of text take a buffersize of at least 4.
    if (buffersize < len + 1) return PCRE_ERROR_NOMEMORY;
    if (len > 0) std::memcpy(buffer, subject + s, static_cast<size_t>(len) * sizeof(PCRE_UCHAR16));
    buffer[len] = 0;
    return len;
}

// Works like pcre16_copy_substring, but into a new block that the caller gives back through
// pcre16_free_substring. On an error stringptr is not written.
int pcre16_get_substring(PCRE_SPTR16 subject, int* ovector, int stringcount, int stringnumber, PCRE_SPTR16* stringptr) {
    if (!Ready()) return PCRE_ERROR_NULL;
    if (!subject || !ovector || !stringptr) return PCRE_ERROR_NULL;
    if (stringnumber < 0 || stringnumber >= stringcount) return PCRE_ERROR_NOSUBSTRING;
    const int s = ovector[stringnumber * 2], e = ovector[stringnumber * 2 + 1];
    const int len = s < 0 || e < s ? 0 : e - s;
    auto* p = static_cast<PCRE_UCHAR16*>(pcre16_malloc((static_cast<size_t>(len) + 1) * sizeof(PCRE_UCHAR16)));
    if (!p) return PCRE_ERROR_NOMEMORY;
    if (len > 0) std::memcpy(p, subject + s, static_cast<size_t>(len) * sizeof(PCRE_UCHAR16));
    p[len] = 0;
    *stringptr = p;
    return len;
}

void pcre16_free_substring(PCRE_SPTR16 stringptr) {
    if (!Ready()) return;
    pcre16_free(const_cast<PCRE_UCHAR16*>(stringptr));
}

int pcre16_get_substring_list(PCRE_SPTR16 subject, int* ovector, int stringcount, PCRE_SPTR16** listptr) {
    if (!Ready()) return PCRE_ERROR_NULL;
    if (!subject || !ovector || !listptr || stringcount < 0) return PCRE_ERROR_NULL;
    // one block: the pointers (and a closing null), then the texts
    size_t units = 0;
    for (int i = 0; i < stringcount; ++i) {
        const int s = ovector[i * 2], e = ovector[i * 2 + 1];
        // The extra unit is the closing zero. The text ab and an unset group need 3 + 1 = 4 units,
        // or 8 bytes, behind 24 bytes of pointers on a 64-bit system.
        units += (s < 0 || e < s ? 0 : static_cast<size_t>(e - s)) + 1;
    }
    const size_t head = (static_cast<size_t>(stringcount) + 1) * sizeof(PCRE_SPTR16);
    auto* block = static_cast<uint8_t*>(pcre16_malloc(head + units * sizeof(PCRE_UCHAR16)));
    if (!block) return PCRE_ERROR_NOMEMORY;
    // The pointers come first because they have the stricter alignment; 16-bit text can start
    // directly behind them.
    auto* list = reinterpret_cast<PCRE_SPTR16*>(block);
    auto* text = reinterpret_cast<PCRE_UCHAR16*>(block + head);
    for (int i = 0; i < stringcount; ++i) {
        const int s = ovector[i * 2], e = ovector[i * 2 + 1];
        const int len = s < 0 || e < s ? 0 : e - s;
        list[i] = text;
        if (len > 0) std::memcpy(text, subject + s, static_cast<size_t>(len) * sizeof(PCRE_UCHAR16));
        text[len] = 0;
        text += len + 1;
    }
    list[stringcount] = nullptr;
    *listptr = list;
    return 0;
}

void pcre16_free_substring_list(PCRE_SPTR16* stringptr) {
    if (!Ready()) return;
    pcre16_free(stringptr);
}

int pcre16_copy_named_substring(const pcre16* code, PCRE_SPTR16 subject, int* ovector, int stringcount,
                                PCRE_SPTR16 stringname, PCRE_UCHAR16* buffer, int buffersize) {
    // The name is resolved in the compiled code and the text is cut by ovector, so both must
    // belong to the same match.
    const int n = pcre16_get_stringnumber(code, stringname);
    if (n < 0) return n;
    return pcre16_copy_substring(subject, ovector, stringcount, n, buffer, buffersize);
}

int pcre16_get_named_substring(const pcre16* code, PCRE_SPTR16 subject, int* ovector, int stringcount,
                               PCRE_SPTR16 stringname, PCRE_SPTR16* stringptr) {
    const int n = pcre16_get_stringnumber(code, stringname);
    if (n < 0) return n;
    return pcre16_get_substring(subject, ovector, stringcount, n, stringptr);
}

// Builds character tables for the C locale in force at the time of the call. The result is a
// handle and not the table bytes: it is meant for the tableptr of a compile call and is released
// as a block.
const unsigned char* pcre16_maketables() {
    if (!Ready()) return nullptr;
    auto* t = static_cast<TTables*>(AllocBlock(TBlockKind::Tables, sizeof(TTables)));
    if (!t) return nullptr;
    t->tables = P.maketables(nullptr);
    if (!t->tables) {
        // The inner pointer is null here, so the block is freed without a call into the library.
        DefaultFree(t);
        return nullptr;
    }
    return reinterpret_cast<const unsigned char*>(t);
}

int pcre16_refcount(pcre16* code, int adjust) {
    if (!Ready()) return PCRE_ERROR_NULL;
    if (!code) return PCRE_ERROR_NULL;
    // The count is held between 0 and 65535: a count of 3 with an adjust of -5 becomes 0. An
    // adjust of 0 reads it without a change.
    const int v = code->refcount + adjust;
    code->refcount = v < 0 ? 0 : v > 65535 ? 65535 : v;
    return code->refcount;
}

// Returns a block even without JIT, so the caller has a place for limits, callout data or a JIT
// stack. The result of the JIT compilation is not checked: a pattern that JIT cannot handle still
// runs in PCRE2's interpreter.
pcre16_extra* pcre16_study(const pcre16* code, int options, const char** errptr) {
    if (errptr) *errptr = nullptr;
    if (!Ready()) return nullptr;
    if (!code || !code->code) {
        if (errptr) *errptr = "argument is not a compiled regular expression";
        return nullptr;
    }
    if (options & ~PCRE_STUDY_JIT_COMPILE) {
        if (errptr) *errptr = "unknown or incorrect option bit(s) set";
        return nullptr;
    }
    // PCRE2 optimises at compile time; what remains of a study is the JIT compilation.
    if (options & PCRE_STUDY_JIT_COMPILE) P.jit_compile(code->code, PCRE2_JIT_COMPLETE);
    auto* x = static_cast<pcre16_extra*>(AllocBlock(TBlockKind::Extra, sizeof(pcre16_extra)));
    auto* sd = static_cast<TStudyData*>(AllocBlock(TBlockKind::Raw, sizeof(TStudyData)));
    if (!x || !sd) {
        DefaultFree(x);
        DefaultFree(sd);
        if (errptr) *errptr = "failed to get memory";
        return nullptr;
    }
    *sd = TStudyData{};
    *x = pcre16_extra{};
    // This flag tells MakeMatchContext and pcre16_assign_jit_stack that study_data is present and
    // may be read as TStudyData.
    x->flags = PCRE_EXTRA_STUDY_DATA;
    x->study_data = sd;
    return x;
}

void pcre16_free_study(pcre16_extra* extra) {
    if (!Ready()) return;
    // The study data goes with the extra block. JIT code belongs to the compiled pattern and stays
    // in place until that is released.
    DefaultFree(extra);
}

const char* pcre16_version() {
    if (!Ready()) return nullptr;
    static std::string version;
    static std::once_flag once;
    // Filled once, so the returned pointer stays valid between calls, and two threads asking first
    // at the same time cannot both append to the text.
    std::call_once(once, [] {
        PCRE2_UCHAR16 buf[64];
        const int n = P.config(PCRE2_CONFIG_VERSION, buf);
        for (int i = 0; i + 1 < n && buf[i]; ++i) version += static_cast<char>(buf[i]);
    });
    return version.c_str();
}

// Sizes are in bytes: the stack begins at startsize and can grow to maxsize. It must outlive the
// matches that use it, and one stack must not serve two matches at the same time.
pcre16_jit_stack* pcre16_jit_stack_alloc(int startsize, int maxsize) {
    if (!Ready()) return nullptr;
    if (startsize <= 0 || maxsize <= 0) return nullptr;
    auto* s = static_cast<real_pcre16_jit_stack*>(AllocBlock(TBlockKind::JitStack, sizeof(real_pcre16_jit_stack)));
    if (!s) return nullptr;
    s->stack = P.jit_stack_create(static_cast<PCRE2_SIZE>(startsize), static_cast<PCRE2_SIZE>(maxsize), nullptr);
    if (!s->stack) {
        DefaultFree(s);
        return nullptr;
    }
    return s;
}

void pcre16_jit_stack_free(pcre16_jit_stack* stack) {
    if (!Ready()) return;
    DefaultFree(stack);
}

// data has two meanings: with a callback it is the callback's argument, without one it is the
// stack itself. Passing null for both clears an earlier assignment.
void pcre16_assign_jit_stack(pcre16_extra* extra, pcre16_jit_callback callback, void* data) {
    if (!Ready()) return;
    if (!extra || !(extra->flags & PCRE_EXTRA_STUDY_DATA) || !extra->study_data) return;
    auto* sd = static_cast<TStudyData*>(extra->study_data);
    sd->callback = callback;
    sd->stack = callback ? nullptr : static_cast<pcre16_jit_stack*>(data);
    sd->data = data;
}

// ---- loading ----

bool LoadPCREFrom(const String& ALibFileName) {
    std::lock_guard<std::mutex> g(gLoadLock);
    // A later call repeats the first result, whatever file name it brings. This includes a library
    // that lacked an entry: its handle is kept, so another file can be tried only after
    // UnloadPCRE.
    if (gHandle) return gLoaded;
    const NativeUInt h = QRLDllFunc::LoadLibrary(ALibFileName);
    if (!h) return false;
    gHandle = h;
    gLoaded = Bind(h);
    return gLoaded;
}

bool LoadPCRE() { return LoadPCREFrom(u"libpcre2-16.so.0"); }

bool IsPCRELoaded() { return gLoaded; }

// Tries to load the library first, so a hook is not installed with nothing to call it. The hook
// applies to the calling thread, so a thread that wants callouts sets its own; null removes it.
void SetPCRECallback(int (*ACallback)(pcre16_callout_block*)) {
    if (!gLoaded) LoadPCRE();
    if (gLoaded) pcre16_callout = ACallback;
    else if (LibNotLoadedHandler) LibNotLoadedHandler();
}

void CallPCREFree(void* APointer) { pcre16_free(APointer); }

// Matching must have ended on all threads before this, because the pointers in P lead into the
// library's code. Clearing the table and the handle also lets a later LoadPCREFrom start afresh.
void UnloadPCRE() {
    std::lock_guard<std::mutex> g(gLoadLock);
    if (gHandle) QRLDllFunc::FreeLibrary(gHandle);
    gHandle = 0;
    gLoaded = false;
    P = TPcre2{};
}

} // namespace pcre

void InitializePCRE() {
    // A failed load does not stop the start. It shows at the first entry point that needs the
    // library, where Ready calls the handler set here.
    pcre::LibNotLoadedHandler = &pcre::RaiseNotLoaded;
    pcre::LoadPCRE();
}

void FinalizePCRE() {
    // the library stays: unloading it while the module itself is being unloaded would re-enter the loader
    ReleasePCRECharacterTables();
}
