/*
 * Compiles patterns with the 16-bit PCRE library, matches them against a kept subject and reads
 * captures, names and replaced text from the result. Compile has to come before Match, because it
 * makes the code and sizes the vector of offsets that Match fills. The capture methods read that
 * vector together with the subject and turn the library's zero-based offsets into 1-based
 * positions. Replacement texts are held beside the subject, which itself stays unchanged, until
 * the next match drops them. A plain failure to match is answered with false, while other negative
 * results of a match raise EPCREError.
 */
#include "system/QALJclPCRE.h"

#include <algorithm>
#include <mutex>

#include "system/QALPcre.h"

using namespace pcre;

namespace {

// The process-wide character tables of the user's locale, made on first use (under a lock, so that two
// threads compiling at once make them once).
const unsigned char* gTables = nullptr;
std::mutex gTablesLock;

// Room of a DFA match for its states; a handful of integers (as the library's minimum) fails on any
// pattern with more than a few alternatives open at once.
constexpr int cDfaWorkspace = 1000;

// One option's library bits and the calls that accept them. The library refuses a call that
// carries a bit it does not know there, so MapOptions filters by these flags.
struct TOptionMap {
    int bits;
    bool compile, match, dfa;
};
// Indexed by TJclRegExOption.
constexpr TOptionMap cOptionMap[31] = {
    {PCRE_CASELESS, true, false, false},
    {PCRE_MULTILINE, true, false, false},
    {PCRE_DOTALL, true, false, false},
    {PCRE_EXTENDED, true, false, false},
    {PCRE_ANCHORED, true, true, true},
    {PCRE_DOLLAR_ENDONLY, true, false, false},
    {PCRE_EXTRA, true, false, false},
    {PCRE_NOTBOL, false, true, true},
    {PCRE_NOTEOL, false, true, true},
    {PCRE_UNGREEDY, true, false, false},
    {PCRE_NOTEMPTY, false, true, true},
    {PCRE_UTF16, true, false, false},
    {PCRE_NO_AUTO_CAPTURE, true, false, false},
    {PCRE_NO_UTF16_CHECK, true, true, true},
    {PCRE_AUTO_CALLOUT, true, false, false},
    {PCRE_PARTIAL_SOFT, false, true, true},
    {PCRE_DFA_SHORTEST, false, false, true},
    {PCRE_DFA_RESTART, false, false, true},
    {PCRE_FIRSTLINE, true, false, false},
    {PCRE_DUPNAMES, true, false, false},
    {PCRE_NEWLINE_CR, true, true, true},
    {PCRE_NEWLINE_LF, true, true, true},
    {PCRE_NEWLINE_CRLF, true, true, true},
    {PCRE_NEWLINE_ANY, true, true, true},
    {PCRE_BSR_ANYCRLF, true, true, true},
    {PCRE_BSR_UNICODE, true, true, true},
    {PCRE_JAVASCRIPT_COMPAT, true, false, false},
    {PCRE_NO_START_OPTIMIZE, true, true, true},
    {PCRE_PARTIAL_HARD, false, true, true},
    {PCRE_NOTEMPTY_ATSTART, false, true, true},
    {PCRE_UCP, true, false, false},
};

// The text of [AFrom, ATo) (1-based), cut to the subject: after a failed match the vector still holds the
// positions of the previous subject, which a shorter new subject may not reach.
String SubjectPart(const String& ASubject, Integer AFrom, Integer ATo) {
    // ATo may lie beyond the end, because substr shortens the count: from "abcd" the range 3 to 9
    // gives "cd". A group that took no part arrives with position 0 and gives an empty text.
    const Integer size = static_cast<Integer>(ASubject.size());
    if (AFrom < 1 || AFrom > size || ATo <= AFrom) return String();
    return ASubject.substr(static_cast<size_t>(AFrom - 1), static_cast<size_t>(ATo - AFrom));
}

bool IsHighSurrogate(Char c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(Char c) { return c >= 0xDC00 && c <= 0xDFFF; }

} // namespace

// The library calls this when a pattern reaches a callout; the engine comes in the callout data.
int JclPcreCalloutHook(pcre16_callout_block* ABlock) {
    auto* engine = static_cast<TJclRegExBase*>(ABlock->callout_data);
    // Zero lets the match go on as if the pattern had no callout.
    if (!engine || !engine->OnCallout) return 0;
    engine->FCaptureCount = ABlock->capture_top;
    // the captures so far, so that the handler reads this match's groups, not the previous one's
    const size_t known = std::min(engine->FVector.size(), static_cast<size_t>(std::max(ABlock->capture_top, 0)) * 2);
    // Copies two offsets for each group known so far, cut to the vector's size: with capture_top 3
    // that is six integers, for the whole match and groups 1 and 2.
    std::copy(ABlock->offset_vector, ABlock->offset_vector + known, engine->FVector.begin());
    Integer errorCode = 0;
    try {
        // The library counts from zero, the handler from one, hence the added ones. The handler's
        // errorCode goes back to the library: zero continues, a positive value fails at this point
        // but lets other alternatives be tried, a negative one ends the match with that code.
        engine->OnCallout(engine, ABlock->callout_number, ABlock->start_match + 1, ABlock->current_position + 1,
                          ABlock->capture_last, ABlock->pattern_position + 1, ABlock->next_item_length, errorCode);
    } catch (const Exception& e) {
        engine->FErrorMessage = e.Message();
        // An exception must not pass through the library's C frames. This code ends the match
        // instead, and Match then raises EPCREError with it; the handler's own text stays in
        // FErrorMessage.
        return -998;
    }
    return errorCode;
}

// Code compiled with UserLocale keeps pointing to these tables, so call this only when no such
// code will be used again. A later Compile with UserLocale makes new tables, because the pointer
// is cleared here.
void ReleasePCRECharacterTables() {
    std::lock_guard<std::mutex> g(gTablesLock);
    if (gTables) CallPCREFree(const_cast<unsigned char*>(gTables));
    gTables = nullptr;
}

// ---- TJclRegExBase ----

TJclRegExBase::~TJclRegExBase() = default;

// AUtf16 changes only the wording of the encoding errors. The codes from -996 to -999 are this
// unit's own, kept far from the library's numbers.
String TJclRegExBase::ErrorMessageOf(Integer ACode, bool AUtf16) {
    switch (ACode) {
    case -1: return u"No match";
    case -2: return u"Required value is null";
    case -3: return u"Bad option";
    case -4: return u"Bad magic";
    case -5: return u"Unknown node";
    case -6: return u"Out of memory";
    case -7: return u"No substring";
    case -8: return u"Match limit";
    case -9: return u"Callout";
    case -10: return AUtf16 ? u"Bad UTF-16" : u"Bad UTF-8";
    case -11: return AUtf16 ? u"Bad UTF-16 offset" : u"Bad UTF-8 offset";
    case -12: return u"Partial";
    case -13: return u"Bad partial";
    case -14: return u"Internal";
    case -15: return u"Bad count";
    case -16: return u"DFA UItem";
    case -17: return u"DFA UCond";
    case -18: return u"DFA UMLimit";
    case -19: return u"DFA WSSize";
    case -20: return u"DFA Recurse";
    case -21: return u"Recursion limit";
    case -22: return u"Null WS limit";
    case -23: return u"Bad new line";
    case -24: return u"Bad offset";
    case -25: return AUtf16 ? u"Short UTF-16" : u"Short UTF-8";
    case -26: return u"Recurse loop";
    case -27: return u"JIT stack limit";
    case -28: return u"Bad Mode";
    case -29: return u"Bad endianness";
    case -30: return u"Bad Restart";
    case -996: return u"No JIT support in this version of PCRE";
    case -997:
        return AUtf16 ? u"No UTF-16 support in this version of PCRE" : u"No UTF-8 support in this version of PCRE";
    case -998: return u"Unhandled exception in callout";
    case -999: return u"Study failed";
    default: return u"Unknown error";
    }
}

void TJclRegExBase::RaiseError(Integer ACode) { throw EPCREError(ErrorMessageOf(ACode, UsesUtf16()), ACode); }

void TJclRegExBase::CheckError(Integer ACode) {
    if (ACode < 0) RaiseError(ACode);
}

// FCaptureCount is one more than the highest group that took part, with group 0 as the whole
// match. If a match sets only groups 0 and 1 of three, index 2 raises "No substring". The second
// test keeps both offsets of the pair inside the vector.
Integer TJclRegExBase::CheckedIndex(Integer Index) {
    if (Index < 0 || Index >= FCaptureCount || static_cast<size_t>(Index) * 2 + 1 >= FVector.size())
        RaiseError(PCRE_ERROR_NOSUBSTRING);
    return Index;
}

// Turns a library offset into a 1-based position, still counted in 16-bit units. Offset -1, of a
// group that took no part, becomes 0. With roUTF8 the text is walked from its start, so the cost
// grows with the position. For a text of "a", a surrogate pair and "b", offset 2 lies inside the
// pair: i goes 1, 2, 4 and the answer is 4, the place of "b".
Integer TJclRegExBase::PositionOf(Integer AOffset) {
    const Integer pos = AOffset + 1;
    if (!FOptions.Contains(roUTF8) || pos <= 0) return pos;
    // walk by characters: a position inside a pair moves behind it; a lone half is an error
    const String& subject = *FSubject;
    const Integer n = static_cast<Integer>(subject.size());
    Integer i = 1;
    while (i < pos && i <= n) {
        const Char c = subject[i - 1];
        if (IsHighSurrogate(c)) {
            // i is 1-based, so subject[i] is already the unit after the high half.
            if (i + 1 > n || !IsLowSurrogate(subject[i])) throw EJclUnexpectedEOSequenceError();
            i += 2;
        } else if (IsLowSurrogate(c)) {
            throw EJclUnexpectedEOSequenceError();
        } else {
            ++i;
        }
    }
    return std::min(i, n + 1);
}

// Translates the engine's options into the bits for one kind of call; DFA counts only when RunTime
// is true. The loop's limit, the enumeration and cOptionMap must keep the same order and length.
Integer TJclRegExBase::MapOptions(bool RunTime, bool DFA) {
    int r = 0;
    for (int i = 0; i < 31; ++i) {
        if (!FOptions.Contains(static_cast<TJclRegExOption>(i))) continue;
        const TOptionMap& m = cOptionMap[i];
        const bool take = !RunTime ? m.compile : (DFA ? m.dfa : m.match);
        if (take) r |= m.bits;
    }
    return r;
}

// Records a replacement without touching the subject; GetResult puts it in place. The first
// replacement after a match sizes the list of texts for that match's groups. Setting the same
// group again overwrites its text but keeps its place in the list of changes.
void TJclRegExBase::SetCapture(Integer Index, const String& Value) {
    CheckedIndex(Index);
    if (!FChangedCaptures) FChangedCaptures = std::make_unique<std::vector<Integer>>();
    if (FChangedCaptures->empty()) {
        FChangedCaptures->reserve(static_cast<size_t>(FCaptureCount));
        FResultValues.assign(static_cast<size_t>(FCaptureCount), String());
    }
    if (std::find(FChangedCaptures->begin(), FChangedCaptures->end(), Index) == FChangedCaptures->end())
        FChangedCaptures->push_back(Index);
    FResultValues[static_cast<size_t>(Index)] = Value;
}

// The kept subject matched again (Subject() passed back) is not copied: a scan that matches at many positions
// of one long text would otherwise copy the text at every position.
void TJclRegExBase::KeepSubject(const String& ASubject) {
    if (&ASubject == FSubject.get()) return;
    FSubject = std::make_shared<const String>(ASubject);
    ++FSubjectVersion;
}

// A null pointer is matched as an empty text. Sharing the caller's string avoids a copy, and the
// call below passes the kept string itself, so KeepSubject neither copies it nor raises the
// version a second time.
bool TJclRegExBase::Match(const std::shared_ptr<const String>& Subject, Cardinal StartOffset) {
    if (!Subject) return Match(String(), StartOffset);
    if (Subject != FSubject) {
        FSubject = Subject;
        ++FSubjectVersion;
    }
    return Match(*FSubject, StartOffset);
}

// Joins the untouched stretches and the new texts from left to right. With "key=val", group 1 at 1
// to 3 set to "k" and group 2 at 5 to 7 set to "v", pos goes 1, 4, 8 and the result is "k=v".
String TJclRegExBase::GetResult() {
    const String& subject = *FSubject;
    if (!FChangedCaptures || FChangedCaptures->empty()) return subject;
    // In subject order, whatever the order of replacement; a group that did not take part or lies inside
    // a group already replaced has no place of its own.
    struct TPiece {
        Integer first, last;
        size_t index;
    };
    std::vector<TPiece> pieces;
    for (Integer i : *FChangedCaptures) {
        const TJclCaptureRange r = GetCaptureRange(i);
        // A group that matched an empty text has a last position one below its first; it stays in
        // the list, and its new text is inserted without removing anything.
        if (r.FirstPos >= 1) pieces.push_back({r.FirstPos, r.LastPos, static_cast<size_t>(i)});
    }
    // The sort is stable, so of two non-empty groups with the same start the one replaced first
    // wins and the other is skipped below.
    std::stable_sort(pieces.begin(), pieces.end(), [](const TPiece& a, const TPiece& b) { return a.first < b.first; });
    String r;
    Integer pos = 1;
    for (const TPiece& p : pieces) {
        if (p.first < pos) continue;
        r += SubjectPart(subject, pos, p.first);
        r += FResultValues[p.index];
        pos = p.last + 1;
    }
    r += SubjectPart(subject, pos, static_cast<Integer>(subject.size()) + 1);
    return r;
}

// ---- TJclWideRegEx ----

TJclWideRegEx::~TJclWideRegEx() {
    try {
        ReleaseCode();
    } catch (...) {
        // the library is gone: nothing can be released through it
    }
}

// Each pointer is cleared once freed, so that a repeated call does nothing. The study data has a
// release function of its own, because it may hold JIT code as well.
void TJclWideRegEx::ReleaseCode() {
    if (FCode) CallPCREFree(FCode);
    FCode = nullptr;
    if (FExtra) pcre16_free_study(FExtra);
    FExtra = nullptr;
}

// Asks the library for UTF support before the bits are built, so roUTF8 raises -997 when the
// library lacks it.
Integer TJclWideRegEx::MapOptions(bool RunTime, bool DFA) {
    int supported = 0;
    CheckError(pcre16_config(PCRE_CONFIG_UTF16, &supported));
    if (FOptions.Contains(roUTF8) && supported == 0) RaiseError(-997);
    return TJclRegExBase::MapOptions(RunTime, DFA);
}

// Returns false for a pattern the library refuses, with the code, the 1-based place and the text
// of the error in the fields. A failed study also returns false, but the compiled code and the
// vector are then ready and Match can run without the study data.
bool TJclWideRegEx::Compile(const String& Pattern, bool Study, bool UserLocale, bool JITCompile) {
    const unsigned char* tables = nullptr;
    if (UserLocale) {
        // The lock covers making the tables and reading the pointer; the compile itself runs
        // outside it.
        std::lock_guard<std::mutex> g(gTablesLock);
        if (!gTables) gTables = pcre16_maketables();
        tables = gTables;
    }
    FPattern = Pattern;
    if (FPattern.empty()) RaiseError(PCRE_ERROR_NULL);
    // Worked out before the old code is released, so an empty pattern or missing UTF support
    // raises while the earlier code still exists.
    const int options = MapOptions(false, false);
    ReleaseCode();
    const char* errptr = nullptr;
    int erroffset = 0;
    int errorcode = 0;
    FCode = pcre16_compile2(FPattern.c_str(), options, &errorcode, &errptr, &erroffset, tables);
    FErrorCode = errorcode;
    FErrorOffset = erroffset + 1;
    FErrorMessage = errptr ? FromUtf8(errptr) : String();
    if (!FCode) return false;
    bool result = true;
    if (Study) {
        int studyOptions = 0;
        if (JITCompile) {
            int jit = 0;
            CheckError(pcre16_config(PCRE_CONFIG_JIT, &jit));
            if (jit == 0) throw EPCREError(ErrorMessageOf(-996, true), 0);
            studyOptions = PCRE_STUDY_JIT_COMPILE;
        }
        const char* studyError = nullptr;
        FExtra = pcre16_study(FCode, studyOptions, &studyError);
        // No study data without an error text only means that the study found nothing useful,
        // which is no failure.
        if (!FExtra && studyError) {
            FErrorCode = -999;
            FErrorMessage = FromUtf8(studyError);
            result = false;
        }
    }
    if (FDfaMode) {
        // two integers per alternative match; room for one at least
        FVectorSize = std::max(FCaptureCount, 2);
    } else {
        int groups = 0;
        CheckError(pcre16_fullinfo(FCode, nullptr, PCRE_INFO_CAPTURECOUNT, &groups));
        FCaptureCount = groups;
        // The library returns offsets in the first two thirds and uses the last third as its
        // working space. Two groups give 9 integers, of which 6 hold the pairs for the whole match
        // and both groups.
        FVectorSize = 3 * (groups + 1);
    }
    FVector.assign(static_cast<size_t>(FVectorSize), 0);
    return result;
}

// StartOffset is a 1-based position in 16-bit units. A success stores the number of usable
// captures in FCaptureCount.
bool TJclWideRegEx::Match(const String& Subject, Cardinal StartOffset) {
    pcre16_extra calloutExtra{};
    const pcre16_extra* extra = FExtra;
    if (OnCallout) {
        // Works on a copy, so that the callout flag and the pointer to this engine do not stay in
        // the study data. The copy has to live until the library call returns.
        if (FExtra) calloutExtra = *FExtra;
        calloutExtra.flags |= PCRE_EXTRA_CALLOUT_DATA;
        calloutExtra.callout_data = this;
        extra = &calloutExtra;
        SetPCRECallback(&JclPcreCalloutHook);
    } else {
        SetPCRECallback(nullptr);
    }
    KeepSubject(Subject);
    const String& subject = *FSubject;
    if (FChangedCaptures) FChangedCaptures->clear();
    const Integer length = static_cast<Integer>(subject.size());
    // unsigned: an offset above 2^31 is a position far beyond the text, not a negative one
    Int64 start = static_cast<Int64>(StartOffset);
    // With UTF the start is drawn into the text or just behind it: for 10 units, 0 becomes 1 and
    // 50 becomes 11, that is offset 10.
    if (FOptions.Contains(roUTF8)) start = std::clamp<Int64>(start, 1, length + 1);
    // without UTF the library answers "Bad offset" for a start before the text or beyond its end
    const int offset = static_cast<int>(std::min<Int64>(start - 1, INT32_MAX));
    if (!FCode) RaiseError(PCRE_ERROR_NULL);
    int rc;
    if (FDfaMode) {
        std::vector<int> workspace(cDfaWorkspace);
        rc = pcre16_dfa_exec(FCode, extra, subject.c_str(), length, offset, MapOptions(true, true), FVector.data(),
                             FVectorSize, workspace.data(), cDfaWorkspace);
        // Each DFA match takes two integers, so a full vector of 6 counts as 3 matches.
        if (rc == 0) rc = FVectorSize / 2; // more matches than room: the vector is full
    } else {
        rc = pcre16_exec(FCode, extra, subject.c_str(), length, offset, MapOptions(true, false), FVector.data(),
                         FVectorSize);
    }
    if (rc >= 0) {
        FCaptureCount = rc;
        FErrorCode = 0;
        return true;
    }
    FErrorCode = rc;
    if (rc == PCRE_ERROR_NOMATCH) return false;
    // Reached by a partial match as well, which therefore raises an error and does not count as a
    // result. RaiseError throws, so no return value is needed.
    RaiseError(rc);
}

// With FViewChanges set, a replaced group shows its new text; otherwise the text comes from the
// subject. A group below FCaptureCount that took no part gives an empty text.
String TJclWideRegEx::GetCapture(Integer Index) {
    CheckedIndex(Index);
    if (FViewChanges && FChangedCaptures &&
        std::find(FChangedCaptures->begin(), FChangedCaptures->end(), Index) != FChangedCaptures->end())
        return FResultValues[static_cast<size_t>(Index)];
    const Integer from = PositionOf(FVector[static_cast<size_t>(Index) * 2]);
    const Integer to = PositionOf(FVector[static_cast<size_t>(Index) * 2 + 1]);
    return SubjectPart(*FSubject, from, to);
}

// Both ends are 1-based and the last is inclusive. An empty group at offset 3 gives 4 and 3, and a
// group that took no part gives 0 and -1, so test FirstPos before using the range.
TJclCaptureRange TJclWideRegEx::GetCaptureRange(Integer Index) {
    CheckedIndex(Index);
    return {PositionOf(FVector[static_cast<size_t>(Index) * 2]),
            PositionOf(FVector[static_cast<size_t>(Index) * 2 + 1]) - 1};
}

// Reports a missing pattern or an unknown name by a negative code and does not raise. IsNameValid
// relies on this to answer false; the named capture methods pass the code to CheckError.
Integer TJclWideRegEx::IndexOfName(const String& Name) {
    if (!FCode) return PCRE_ERROR_NULL;
    return pcre16_get_stringnumber(FCode, Name.c_str());
}

bool TJclWideRegEx::IsNameValid(const String& Name) { return IndexOfName(Name) >= 0; }

String TJclWideRegEx::GetNamedCapture(const String& Name) {
    const Integer n = IndexOfName(Name);
    CheckError(n);
    return GetCapture(n);
}

void TJclWideRegEx::SetNamedCapture(const String& Name, const String& Value) {
    const Integer n = IndexOfName(Name);
    CheckError(n);
    SetCapture(n, Value);
}

Integer TJclWideRegEx::GetCaptureNameCount() {
    if (!FCode) RaiseError(PCRE_ERROR_NULL);
    int count = 0;
    CheckError(pcre16_fullinfo(FCode, nullptr, PCRE_INFO_NAMECOUNT, &count));
    return count;
}

// Index is the place in the library's name table, which is sorted by name, and not the group's
// number.
String TJclWideRegEx::GetCaptureName(Integer Index) {
    const Integer count = GetCaptureNameCount();
    if (Index < 0 || Index >= count) RaiseError(PCRE_ERROR_NOSUBSTRING);
    const char16_t* table = nullptr;
    int size = 0;
    CheckError(pcre16_fullinfo(FCode, nullptr, PCRE_INFO_NAMETABLE, &table));
    CheckError(pcre16_fullinfo(FCode, nullptr, PCRE_INFO_NAMEENTRYSIZE, &size));
    // The entries have a fixed size: one unit with the group's number, then the name up to its
    // zero. With entries of 6 units, index 2 begins at unit 12 and its name at 13.
    return String(table + static_cast<size_t>(Index) * size + 1);
}
