/*
 * Keeps lines of text, each with an optional object, in two layers. TStrings builds text,
 * delimited, name/value and stream operations on a few overridable primitives such as Get, Insert
 * and Delete, and TStringList supplies those over a packed array of words. Its edits run between
 * Changing and Changed, which stay silent while an update is open, so a bulk operation notifies at
 * its start and end instead of per line. A sorted list places and finds lines by binary search and
 * refuses a position chosen by the caller. Loading decodes a stream and splits the text; saving
 * joins the lines and encodes them.
 */
#include "platform/rtl/StringList.h"

#include "platform/rtl/Encoding.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <sys/mman.h>
#include <unistd.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include "platform/rtl/Filer.h"
#include "platform/rtl/StrUtils.h"

const char16_t* const SListIndexError = u"List index out of bounds (%d)";
const char16_t* const SSortedListError = u"Operation not allowed on sorted list";
const char16_t* const SDuplicateString = u"String list does not allow duplicates";
const char16_t* const SListHoldsItself = u"A list cannot hold itself";
const char16_t* const SListCapacityError = u"List capacity out of bounds (%d)";

// ---- Locale-aware comparison ----------------------------------------------------------------------------

namespace {

Integer SignInStringList(Integer v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// The collation of StrUtils with every character counting as itself; an ICU failure counts as equal.
Integer Collate(const String& a, const String& b, bool ignoreCase) {
    const int r = CollateCompare(a, b, ignoreCase, true);
    return r == -2 ? 0 : r;
}

} // namespace

// Collation ignores some characters (controls, for instance); texts that differ only in them must not be
// taken for equal lines, so equal collation falls back to a code-unit comparison (folded for case).
Integer QxListCompareStr(const String& s1, const String& s2) {
    const Integer r = Collate(s1, s2, false);
    if (r != 0) return r;
    return s1 < s2 ? -1 : s2 < s1 ? 1 : 0;
}

// The tie-break folds case as well, so "ABC" and "abc" stay equal while a text with an extra
// control character does not. A failed fold counts as equal.
Integer QxListCompareText(const String& s1, const String& s2) {
    const Integer r = Collate(s1, s2, true);
    if (r != 0) return r;
    UErrorCode err = U_ZERO_ERROR;
    const int32_t f = u_strCaseCompare(s1.data(), static_cast<int32_t>(s1.size()), s2.data(),
                                       static_cast<int32_t>(s2.size()), U_FOLD_CASE_DEFAULT, &err);
    return U_FAILURE(err) ? 0 : SignInStringList(f);
}

// ---- TStrings -------------------------------------------------------------------------------------------

void TStrings::Error(const char16_t* msg, Integer data) const { throw EStringListError(Format(msg, {data})); }

// The count is read before the insertion and so is the index of the appended line. A list that
// chooses the position itself has to override this, as TStringList does.
Integer TStrings::Add(const String& s) {
    const Integer r = GetCount();
    Insert(r, s);
    return r;
}

// The object goes to the index Add returned, not to the end: an override of Add may put the line
// elsewhere.
Integer TStrings::AddObject(const String& s, TObject* obj) {
    const Integer r = Add(s);
    PutObject(r, obj);
    return r;
}

// When a line cannot be added, the ones before it stay; the handler only closes the update so that
// the count remains balanced.
void TStrings::AddStrings(const TStrings& strings) {
    BeginUpdate();
    try {
        // Counted first: adding a list to itself copies it once.
        const Integer n = strings.GetCount();
        for (Integer i = 0; i < n; ++i) AddObject(strings.Get(i), strings.GetObject(i));
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Assign(TPersistent* source) {
    auto* src = dynamic_cast<TStrings*>(source);
    if (!src) {
        TPersistent::Assign(source);
        return;
    }
    // Clear would empty the source too if a list were assigned to itself.
    if (src == this) return;
    BeginUpdate();
    try {
        Clear();
        fDelimiter = src->fDelimiter;
        fQuoteChar = src->fQuoteChar;
        fNameValueSeparator = src->fNameValueSeparator;
        fStrictDelimiter = src->fStrictDelimiter;
        fLineBreak = src->fLineBreak;
        // The encodings go through their setters because a list may own them: a plain pointer copy
        // would leave two lists deleting the same encoding.
        SetDefaultEncoding(src->fDefaultEncoding);
        SetEncoding(src->fEncoding);
        AddStrings(*src);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::InsertObject(Integer index, const String& s, TObject* obj) {
    Insert(index, s);
    PutObject(index, obj);
}

// The base keeps no objects: reading gives null and PutObject drops its argument. AddObject, Move
// and the like therefore also work on lists that hold text alone.
TObject* TStrings::GetObject(Integer) const { return nullptr; }

void TStrings::PutObject(Integer, TObject*) {}

// Replaces a line by deleting and reinserting it, for lists with no way to write in place. The
// object is fetched first because Delete takes it away with the line.
void TStrings::Put(Integer index, const String& s) {
    BeginUpdate();
    try {
        TObject* obj = GetObject(index);
        Delete(index);
        InsertObject(index, s, obj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::Exchange(Integer index1, Integer index2) {
    BeginUpdate();
    try {
        // Line and object of index1 are saved because the first Put overwrites them. Put leaves
        // the count as it was, so index2 still names the same line afterwards.
        const String s = Get(index1);
        TObject* o = GetObject(index1);
        Put(index1, Get(index2));
        PutObject(index1, GetObject(index2));
        Put(index2, s);
        PutObject(index2, o);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// newIndex is the position after the line has been taken out: with A B C D, Move(0, 2) first
// leaves B C D and then inserts at 2, giving B C A D. Both indexes are checked before anything
// changes.
void TStrings::Move(Integer curIndex, Integer newIndex) {
    if (curIndex == newIndex) return;
    const Integer n = GetCount();
    if (curIndex < 0 || curIndex >= n) Error(SListIndexError, curIndex);
    if (newIndex < 0 || newIndex >= n) Error(SListIndexError, newIndex);
    BeginUpdate();
    try {
        TObject* obj = GetObject(curIndex);
        const String s = Get(curIndex);
        PutObject(curIndex, nullptr); // an owning list must not free the object on the way
        Delete(curIndex);
        InsertObject(newIndex, s, obj);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// The comparison behind IndexOf and IndexOfName; ignoring case is the default, and TStringList
// overrides it to honour its own setting.
Integer TStrings::CompareStrings(const String& s1, const String& s2) const { return QxListCompareText(s1, s2); }

Integer TStrings::IndexOf(const String& s) const {
    const Integer n = GetCount();
    for (Integer i = 0; i < n; ++i)
        if (CompareStrings(Get(i), s) == 0) return i;
    return -1;
}

// The name is what stands before the first separator, so with '=' the line "a=b=c" has the name
// "a". A line without a separator has no name and is passed over, even if its whole text equals
// the one sought.
Integer TStrings::IndexOfName(const String& name) const {
    const Integer n = GetCount();
    for (Integer i = 0; i < n; ++i) {
        const String s = Get(i);
        const size_t p = s.find(fNameValueSeparator);
        if (p != String::npos && CompareStrings(s.substr(0, p), name) == 0) return i;
    }
    return -1;
}

Integer TStrings::IndexOfObject(const TObject* obj) const {
    const Integer n = GetCount();
    for (Integer i = 0; i < n; ++i)
        if (GetObject(i) == obj) return i;
    return -1;
}

// Compares the texts exactly and in order, not through CompareStrings, so lines that differ in
// case are unequal here. Objects and settings play no part.
bool TStrings::Equals(const TStrings& other) const {
    const Integer n = GetCount();
    if (n != other.GetCount()) return false;
    for (Integer i = 0; i < n; ++i)
        if (Get(i) != other.Get(i)) return false;
    return true;
}

std::vector<String> TStrings::ToStringArray() const {
    std::vector<String> r;
    const Integer n = GetCount();
    r.reserve(n);
    for (Integer i = 0; i < n; ++i) r.push_back(Get(i));
    return r;
}

std::vector<TObject*> TStrings::ToObjectArray() const {
    std::vector<TObject*> r;
    const Integer n = GetCount();
    r.reserve(n);
    for (Integer i = 0; i < n; ++i) r.push_back(GetObject(i));
    return r;
}

// The state changes while the count is still 0, since Changing stays silent at any higher count.
// Nested calls only count up.
void TStrings::BeginUpdate() {
    if (fUpdateCount == 0) SetUpdateState(true);
    ++fUpdateCount;
}

// The count drops first, so that Changed sees 0 and fires for the outermost call. A surplus call
// is ignored rather than driving the count below zero.
void TStrings::EndUpdate() {
    if (fUpdateCount <= 0) return;
    if (--fUpdateCount == 0) SetUpdateState(false);
}

String TStrings::Names(Integer index) const {
    const String s = Get(index);
    const size_t p = s.find(fNameValueSeparator);
    return p == String::npos ? String() : s.substr(0, p);
}

// An absent name and an empty value both give an empty string.
String TStrings::Values(const String& name) const {
    const Integer i = IndexOfName(name);
    if (i < 0) return String();
    const String s = Get(i);
    // IndexOfName returns only lines that contain the separator, so find succeeds here; npos + 1
    // would wrap to 0 and give the whole line.
    return s.substr(s.find(fNameValueSeparator) + 1);
}

// A line added for the pair is taken out again when it cannot be written (a sorted list refuses Put).
void TStrings::PutNewOrExisting(Integer index, const String& line) {
    if (index >= 0) {
        Put(index, line);
        return;
    }
    index = Add(String());
    try {
        Put(index, line);
    } catch (...) {
        Delete(index);
        throw;
    }
}

// An empty value means removal: the line of that name is deleted, and nothing happens if there is
// none.
void TStrings::SetValues(const String& name, const String& value) {
    const Integer i = IndexOfName(name);
    if (!value.empty()) PutNewOrExisting(i, name + fNameValueSeparator + value);
    else if (i >= 0) Delete(i);
}

// A negative index, such as a failed search returns, gives an empty string; one past the end is
// left to Get to judge.
String TStrings::ValueFromIndex(Integer index) const {
    if (index < 0) return String();
    const String s = Get(index);
    const size_t p = s.find(fNameValueSeparator);
    return p == String::npos ? String() : s.substr(p + 1);
}

// A negative index adds a new line with an empty name, "=v" for the value v and the separator '='.
// An empty value deletes the line, or does nothing for a negative index.
void TStrings::SetValueFromIndex(Integer index, const String& value) {
    if (!value.empty()) PutNewOrExisting(index, (index >= 0 ? Names(index) : String()) + fNameValueSeparator + value);
    else if (index >= 0) Delete(index);
}

// The last line gets a break as well. SetTextStr makes no extra line of a final break, so the text
// reads back as the same lines unless a line itself contains a break.
String TStrings::GetTextStr() const {
    String r;
    const Integer n = GetCount();
    for (Integer i = 0; i < n; ++i) {
        r += Get(i);
        r += fLineBreak;
    }
    return r;
}

void TStrings::SetTextStr(const String& value) {
    BeginUpdate();
    try {
        Clear();
        const size_t n = value.size();
        size_t p = 0;
        // With the default or an empty break, CR, LF and CR LF all end a line. A custom break is
        // matched exactly, and CR or LF then remain part of the lines.
        if (fLineBreak == sLineBreak || fLineBreak.empty()) {
            StringView line;
            while (NextTextLine(value, p, line)) Add(String(line));
        } else {
            while (p < n) {
                const size_t q = value.find(fLineBreak, p);
                if (q == String::npos) {
                    Add(value.substr(p));
                    break;
                }
                Add(value.substr(p, q - p));
                // Stepping over the break ends the loop when the text ends in one: "a|b|" with the
                // break "|" gives a, then b, and p reaches 4, the size, without a third line.
                p = q + fLineBreak.size();
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

String TStrings::DelimitedText() const {
    const Integer n = GetCount();
    // A single empty line is written as two quotes; an empty result would read back as a list
    // without lines.
    if (n == 1 && Get(0).empty()) return String(2, fQuoteChar);
    String r;
    for (Integer i = 0; i < n; ++i) {
        String s = Get(i);
        bool quote = false;
        for (Char c : s) {
            // Quotes are needed where SetDelimitedText would otherwise split or misread the line.
            // Blanks and control characters count only when the delimiter is not strict, as only
            // then do they separate items: "a b" and "c" become "a b",c with comma and double
            // quote.
            if (c == fQuoteChar || c == fDelimiter || (!fStrictDelimiter && c <= u' ')) {
                quote = true;
                break;
            }
        }
        if (quote) s = AnsiQuotedStr(s, fQuoteChar);
        if (i > 0) r += fDelimiter;
        r += s;
    }
    return r;
}

// Unless the delimiter is strict, blanks separate items just as the delimiter does. With comma and
// double quote, the text a, "b ""c"" d", gives three lines: a, then b "c" d, then an empty one for
// the closing comma.
void TStrings::SetDelimitedText(const String& value) {
    BeginUpdate();
    try {
        Clear();
        const size_t n = value.size();
        size_t p = 0;
        // NUL is left out although it ends an unquoted item like a blank. The last branch of the
        // loop steps over it; without that step p would stand still.
        auto isBlank = [&](size_t i) { return i < n && value[i] >= u'\x01' && value[i] <= u' '; };
        if (!fStrictDelimiter)
            while (isBlank(p)) ++p;
        while (p < n) {
            String s;
            if (value[p] == fQuoteChar) {
                // A quoted item: doubled quotes stand for one; an unclosed quote runs to the end.
                ++p;
                while (p < n) {
                    if (value[p] == fQuoteChar) {
                        if (p + 1 < n && value[p + 1] == fQuoteChar) {
                            s += fQuoteChar;
                            p += 2;
                            continue;
                        }
                        // Nothing has to separate a closing quote from what follows: "a"b yields
                        // the two lines a and b.
                        ++p;
                        break;
                    }
                    s += value[p++];
                }
            } else {
                const size_t start = p;
                while (p < n && (fStrictDelimiter || value[p] > u' ') && value[p] != fDelimiter) ++p;
                s = value.substr(start, p - start);
            }
            Add(s);
            if (!fStrictDelimiter)
                while (isBlank(p)) ++p;
            if (p < n && value[p] == fDelimiter) {
                // A delimiter at the very end announces one more, empty item, which the outer loop
                // would miss because p reaches n.
                if (p + 1 == n) Add(String());
                do {
                    ++p;
                } while (!fStrictDelimiter && isBlank(p));
            } else if (p < n && !fStrictDelimiter && value[p] == u'\0') {
                ++p; // a NUL between items separates like a blank
            }
        }
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

String TStrings::CommaText() const {
    // Computed on a copy of the settings: the list's own delimiter and quote stay untouched.
    struct Saver {
        TStrings* s;
        Char d, q;
        ~Saver() {
            s->fDelimiter = d;
            s->fQuoteChar = q;
        }
    } saver{const_cast<TStrings*>(this), fDelimiter, fQuoteChar};
    // The list's own fields hold comma and double quote for the length of this call. The
    // destructor puts the former ones back once the result is built, and also when DelimitedText
    // throws.
    saver.s->fDelimiter = u',';
    saver.s->fQuoteChar = u'"';
    return DelimitedText();
}

void TStrings::SetCommaText(const String& value) {
    struct Saver {
        TStrings* s;
        Char d, q;
        ~Saver() {
            s->fDelimiter = d;
            s->fQuoteChar = q;
        }
    } saver{this, fDelimiter, fQuoteChar};
    // Only these two settings are replaced; fStrictDelimiter still decides whether blanks split
    // the items.
    fDelimiter = u',';
    fQuoteChar = u'"';
    SetDelimitedText(value);
}

// ---- TStringList::TItems ---------------------------------------------------------------------------------

namespace {

static_assert(sizeof(uintptr_t) == 8, "a line's word holds three characters and their count");

// A word of the list: bit 0 set for a text in place (bits 1-2 its length, the characters from bit 16 on),
// else the address of an owned String.
constexpr size_t cStringListWordChars = 3;

// Packs up to three characters into the word and puts a longer text on the heap, owned by whoever
// keeps the word. "ab" gives 1 | 2 << 1 = 5, then 0x61 from bit 16 and 0x62 from bit 32:
// 0x6200610005. The empty text is the word 1.
uintptr_t StringListWordOf(const String& s) {
    if (s.size() > cStringListWordChars) return reinterpret_cast<uintptr_t>(new String(s));
    uintptr_t w = 1 | (static_cast<uintptr_t>(s.size()) << 1);
    for (size_t k = 0; k < s.size(); ++k) w |= static_cast<uintptr_t>(static_cast<uint16_t>(s[k])) << (16 * (k + 1));
    return w;
}

// A String from new lies at an even address, so a clear bit 0 reliably marks a word that owns
// memory.
void StringListFreeWord(uintptr_t w) {
    if (!(w & 1)) delete reinterpret_cast<String*>(w);
}

void StringListTextInPlace(uintptr_t w, String& AText) {
    const size_t n = (w >> 1) & 3;
    Char chars[cStringListWordChars];
    for (size_t k = 0; k < n; ++k) chars[k] = static_cast<Char>(static_cast<uint16_t>(w >> (16 * (k + 1))));
    AText.assign(chars, n);
}

// A large array's new part is made present in one call rather than a page fault at a time as lines arrive:
// the faults of a list of a million lines cost more than adding them. Kernels without it refuse; nothing
// else changes.
constexpr size_t cStringListPrefaultBytes = size_t(256) << 10;
constexpr int cStringListPopulateWrite = 23; // MADV_POPULATE_WRITE, Linux 5.14

// Only whole pages of the new part are touched: the start is rounded up and the end down. With
// pages of 4096 bytes, 0x10010 to 0x90020 becomes 0x11000 to 0x90000. Blocks under 256 KiB, which
// is 32768 entries of 8 bytes, are left to ordinary page faults.
template <class T> void StringListPrefault(T* ABlock, size_t AOldCount, size_t ANewCount) {
    if (ANewCount <= AOldCount || ANewCount * sizeof(T) < cStringListPrefaultBytes) return;
    static const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = (reinterpret_cast<uintptr_t>(ABlock + AOldCount) + page - 1) & ~(page - 1);
    const uintptr_t end = reinterpret_cast<uintptr_t>(ABlock + ANewCount) & ~(page - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, cStringListPopulateWrite);
}

// On failure the old block stays valid and, because this throws, the caller's pointer is not
// overwritten. Moving the entries as raw bytes is allowed since they are plain words and pointers.
template <class T> T* StringListRealloc(T* AOld, size_t ACount) {
    void* p = std::realloc(AOld, ACount * sizeof(T));
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
}

} // namespace

// Long texts are duplicated while the object pointers are merely copied. A constructor that throws
// gets no destructor call, so the entries made so far are released here.
TStringList::TItems::TItems(const TItems& other) {
    try {
        SetCapacity(other.fCount);
        for (size_t i = 0; i < other.fCount; ++i) {
            String temp;
            Insert(i, other.StrRef(i, temp), other.Obj(i));
        }
    } catch (...) {
        Release();
        throw;
    }
}

TStringList::TItems& TStringList::TItems::operator=(const TItems& other) {
    // The copy is finished before the swap, so a failed allocation leaves this list as it was; the
    // old entries go with the temporary.
    if (this != &other) TItems(other).swap(*this);
    return *this;
}

TStringList::TItems::~TItems() { Release(); }

// Frees the texts and both arrays but not the objects: whether those are owned is known only to
// TStringList, which deletes them itself.
void TStringList::TItems::Release() noexcept {
    for (size_t i = 0; i < fCount; ++i) StringListFreeWord(fWords[i]);
    std::free(fWords);
    std::free(fObjects);
    fWords = nullptr;
    fObjects = nullptr;
    fCount = fCapacity = 0;
}

void TStringList::TItems::swap(TItems& other) noexcept {
    std::swap(fWords, other.fWords);
    std::swap(fObjects, other.fObjects);
    std::swap(fCount, other.fCount);
    std::swap(fCapacity, other.fCapacity);
}

String TStringList::TItems::Str(size_t i) const {
    const uintptr_t w = fWords[i];
    if (!(w & 1)) return *reinterpret_cast<const String*>(w);
    String result;
    StringListTextInPlace(w, result);
    return result;
}

// Spares the copy that Str makes: a long text is returned where it lies, a short one is unpacked
// into ATemp. The reference lasts until the entry changes or ATemp is used again, so two texts
// compared at once need two temporaries.
const String& TStringList::TItems::StrRef(size_t i, String& ATemp) const {
    const uintptr_t w = fWords[i];
    if (!(w & 1)) return *reinterpret_cast<const String*>(w);
    StringListTextInPlace(w, ATemp);
    return ATemp;
}

void TStringList::TItems::SetStr(size_t i, const String& s) {
    // The new word is made before the old one is freed: a failed allocation keeps the old text,
    // and s may even refer to that text.
    const uintptr_t w = StringListWordOf(s);
    StringListFreeWord(std::exchange(fWords[i], w));
}

// The object array appears only with the first non-null object, so lists of plain text do without
// it. It has the size of the capacity, which must not be zero, and starts as zeros so that lines
// already present have no object.
void TStringList::TItems::MakeObjects() {
    void* p = std::calloc(fCapacity, sizeof(TObject*));
    if (!p) throw std::bad_alloc();
    fObjects = static_cast<TObject**>(p);
}

void TStringList::TItems::SetObj(size_t i, TObject* obj) {
    if (!fObjects) {
        if (!obj) return;
        MakeObjects();
    }
    fObjects[i] = obj;
}

// Capacity runs 0, 8, 16, 32 and so on; doubling keeps the cost of an append constant on average.
void TStringList::TItems::Grow() { SetCapacity(fCapacity < 8 ? 8 : fCapacity * 2); }

// A request below the count is raised to the count, so no line is lost. Zero remains only for an
// empty list and gives both arrays back.
void TStringList::TItems::SetCapacity(size_t n) {
    if (n < fCount) n = fCount;
    if (n == fCapacity) return;
    if (n == 0) {
        Release();
        return;
    }
    fWords = StringListRealloc(fWords, n);
    // fCapacity still has its old value here and marks where the new part begins; it is updated
    // only after both arrays have their new size.
    StringListPrefault(fWords, fCapacity, n);
    if (fObjects) {
        try {
            fObjects = StringListRealloc(fObjects, n);
        } catch (...) {
            // the words' block is already of the new size: the list keeps the smaller of the two
            fCapacity = std::min(fCapacity, n);
            throw;
        }
        // realloc leaves the added slots undefined, while the object array must read as null
        // wherever nothing was stored.
        if (n > fCapacity) std::fill(fObjects + fCapacity, fObjects + n, nullptr);
    }
    fCapacity = n;
}

// All allocation happens before the first entry moves, so a failure leaves the lines as they were
// and only the new word has to be freed. i may equal the count, which appends; the range is the
// caller's duty.
void TStringList::TItems::Insert(size_t i, const String& s, TObject* obj) {
    const uintptr_t w = StringListWordOf(s);
    try {
        if (fCount == fCapacity) Grow();
        // Must follow Grow: MakeObjects sizes its array by the capacity, which is still zero for
        // the first line of a new list.
        if (obj && !fObjects) MakeObjects();
    } catch (...) {
        StringListFreeWord(w);
        throw;
    }
    std::memmove(fWords + i + 1, fWords + i, (fCount - i) * sizeof(uintptr_t));
    fWords[i] = w;
    if (fObjects) {
        std::memmove(fObjects + i + 1, fObjects + i, (fCount - i) * sizeof(TObject*));
        fObjects[i] = obj;
    }
    ++fCount;
}

// The object is dropped, not deleted, and the capacity stays. Erasing index 1 of 4 moves the two
// entries behind it down by one.
void TStringList::TItems::Erase(size_t i) {
    StringListFreeWord(fWords[i]);
    std::memmove(fWords + i, fWords + i + 1, (fCount - i - 1) * sizeof(uintptr_t));
    if (fObjects) std::memmove(fObjects + i, fObjects + i + 1, (fCount - i - 1) * sizeof(TObject*));
    --fCount;
}

// Swaps words and pointers without copying any text, which keeps sorting cheap even for long
// lines.
void TStringList::TItems::Exchange(size_t i, size_t j) {
    std::swap(fWords[i], fWords[j]);
    if (fObjects) std::swap(fObjects[i], fObjects[j]);
}

// ---- TStringList ----------------------------------------------------------------------------------------

TStringList::~TStringList() {
    // The handlers are cleared first so that an object's destructor that touches the list cannot
    // call them on a list being destroyed.
    OnChange = nullptr;
    OnChanging = nullptr;
    if (fOwnsObjects)
        for (size_t i = 0; i < fList.size(); ++i) {
            TObject* obj = fList.Obj(i);
            // The slot is emptied before the delete, so a destructor that looks through the list
            // finds null and not the address of an object half gone.
            fList.SetObj(i, nullptr);
            delete obj;
        }
}

void TStringList::CheckIndex(Integer index) const {
    if (index < 0 || index >= GetCount()) Error(SListIndexError, index);
}

void TStringList::Changed() {
    if (UpdateCount() == 0 && OnChange) OnChange(this);
}

void TStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging) OnChanging(this);
}

// Turns the outermost BeginUpdate into OnChanging and the matching EndUpdate into OnChanged's
// counterpart OnChange.
void TStringList::SetUpdateState(bool updating) {
    if (updating) Changing();
    else Changed();
}

Integer TStringList::Add(const String& s) { return AddObject(s, nullptr); }

// Called before the list is altered, so a refused object leaves lines and objects as they were.
void TStringList::CheckHolds(const TObject* obj) const {
    if (QxHoldsItselfBy(this, obj)) throw EStringListError(SListHoldsItself);
}

// The OnChanging handler may have put this list into Obj meanwhile.
void TStringList::CheckHoldsAfterChanging(const TObject* obj) const {
    if (OnChanging) CheckHolds(obj);
}

void TStringList::EachHeldHolder(const std::function<void(const TQxObjectHolder*)>& AVisit) const {
    if (!FreesHeld()) return;
    for (size_t i = 0; i < fList.size(); ++i)
        if (const TQxObjectHolder* h = QxHolderOf(fList.Obj(i))) AVisit(h);
}

// Every object is checked again when ownership is switched on, and the flag is set only after all
// have passed. Switching it off needs no check.
void TStringList::SetOwnsObjects(bool value) {
    if (value && !fOwnsObjects)
        for (size_t i = 0; i < fList.size(); ++i)
            if (const TQxObjectHolder* h = QxHolderOf(fList.Obj(i)); h && QxHolderReaches(h, this))
                throw EStringListError(SListHoldsItself);
    fOwnsObjects = value;
}

void TStringList::AddStrings(const TStrings& strings) {
    // its own objects once more would each be freed twice; its lines alone are copied as before
    if (&strings == this && FreesHeld())
        for (size_t i = 0; i < fList.size(); ++i)
            if (fList.Obj(i)) throw EStringListError(SListHoldsItself);
    // All objects are checked before the first line is added; a refusal halfway through would
    // leave part of the source behind.
    for (Integer i = 0; i < strings.GetCount(); ++i) CheckHolds(strings.GetObject(i));
    TStrings::AddStrings(strings);
}

void TStringList::Assign(TPersistent* source) {
    // Checked ahead of the inherited Assign, which clears the list first: a refusal then comes
    // while the old lines are still there.
    if (auto* src = dynamic_cast<TStrings*>(source); src && src != this)
        for (Integer i = 0; i < src->GetCount(); ++i) CheckHolds(src->GetObject(i));
    TStrings::Assign(source);
}

Integer TStringList::AddObject(const String& s, TObject* obj) {
    CheckHolds(obj);
    // The count is the place for an unsorted list. In a sorted one Find replaces it by the index
    // of an equal line or the place where the text belongs.
    Integer r = GetCount();
    if (fSorted && Find(s, r)) {
        switch (fDuplicates) {
        // The index of the existing line is returned and obj is not stored, so it remains with the
        // caller.
        case dupIgnore: return r;
        // Error throws, so this case does not run on into the next.
        case dupError: Error(SDuplicateString, 0);
        case dupAccept: break;
        }
    }
    InsertItem(r, s, obj);
    return r;
}

void TStringList::Clear() {
    // An empty list raises no events.
    if (fList.empty()) return;
    Changing();
    TItems old;
    old.swap(fList);
    // Freed after the list is empty, so a destructor that looks at the list sees a consistent one.
    if (fOwnsObjects)
        for (size_t i = 0; i < old.size(); ++i) delete old.Obj(i);
    Changed();
}

void TStringList::Delete(Integer index) {
    CheckIndex(index);
    Changing();
    // The pointer is taken before Erase and deleted after it, so the object's destructor sees a
    // list already without this line. If the list owns nothing, it is null and the delete has no
    // effect.
    TObject* obj = fOwnsObjects ? fList.Obj(index) : nullptr;
    fList.Erase(index);
    delete obj;
    Changed();
}

void TStringList::Exchange(Integer index1, Integer index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    ExchangeItems(index1, index2);
    Changed();
}

void TStringList::Move(Integer curIndex, Integer newIndex) {
    // Checked here, before the line is taken out: a sorted list refuses the insertion.
    if (curIndex != newIndex && fSorted) Error(SSortedListError, 0);
    TStrings::Move(curIndex, newIndex);
}

// Raises no events, so that CustomSort can call it for each swap inside a single pair of them.
void TStringList::ExchangeItems(Integer index1, Integer index2) { fList.Exchange(index1, index2); }

bool TStringList::Find(const String& s, Integer& index) const {
    return FindWith(s, index, [this](const String& s1, const String& s2) { return CompareStrings(s1, s2); });
}

// Needs lines ordered by compare. index receives the match or, failing that, the place to insert.
// With a b b c, dupAccept and the text b, mid 1 matches and hi becomes 0, then a at 0 is smaller
// and lo becomes 1: the first of the equal lines.
bool TStringList::FindWith(const String& s, Integer& index,
                           const std::function<Integer(const String&, const String&)>& compare) const {
    bool result = false;
    Integer lo = 0, hi = GetCount() - 1;
    String temp;
    while (lo <= hi) {
        // The sum is formed unsigned because two large indexes could overflow a signed one.
        const Integer mid = static_cast<Integer>((static_cast<uint32_t>(lo) + static_cast<uint32_t>(hi)) >> 1);
        const Integer c = compare(fList.StrRef(mid, temp), s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                result = true;
                // Without accepted duplicates the first match will do: hi is already mid - 1, so
                // this ends the loop with index at the match.
                if (fDuplicates != dupAccept) lo = mid;
            }
        }
    }
    index = lo;
    return result;
}

Integer TStringList::IndexOf(const String& s) const {
    if (!fSorted) return TStrings::IndexOf(s);
    Integer r;
    return Find(s, r) ? r : -1;
}

void TStringList::Insert(Integer index, const String& s) { InsertObject(index, s, nullptr); }

void TStringList::InsertObject(Integer index, const String& s, TObject* obj) {
    // A free choice of position could break the order that Find relies on.
    if (fSorted) Error(SSortedListError, 0);
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > GetCount()) Error(SListIndexError, index);
    CheckHolds(obj);
    InsertItem(index, s, obj);
}

// The common end of AddObject and InsertObject. It checks neither index nor sorting, as both
// callers have settled that.
void TStringList::InsertItem(Integer index, const String& s, TObject* obj) {
    Changing();
    CheckHoldsAfterChanging(obj);
    fList.Insert(index, s, obj);
    Changed();
}

String TStringList::Get(Integer index) const {
    CheckIndex(index);
    return fList.Str(index);
}

TObject* TStringList::GetObject(Integer index) const {
    CheckIndex(index);
    return fList.Obj(index);
}

// Writes in place, so unlike the inherited version it keeps the object where it is. A sorted list
// refuses, since the new text might belong elsewhere.
void TStringList::Put(Integer index, const String& s) {
    if (fSorted) Error(SSortedListError, 0);
    CheckIndex(index);
    Changing();
    fList.SetStr(index, s);
    Changed();
}

// Allowed on a sorted list, as objects do not affect the order. The object replaced is not
// deleted, even by an owning list; TStrings::Move depends on this when it puts null before
// deleting the line.
void TStringList::PutObject(Integer index, TObject* obj) {
    CheckIndex(index);
    CheckHolds(obj);
    Changing();
    CheckHoldsAfterChanging(obj);
    fList.SetObj(index, obj);
    Changed();
}

void TStringList::DoSetCapacity(Integer value) {
    // The count is never negative, so this also turns away negative values before the cast to an
    // unsigned type.
    if (value < GetCount()) Error(SListCapacityError, value);
    fList.SetCapacity(static_cast<size_t>(value));
}

Integer TStringList::CompareStrings(const String& s1, const String& s2) const {
    return fCaseSensitive ? QxListCompareStr(s1, s2) : QxListCompareText(s1, s2);
}

void TStringList::Sort() {
    CustomSort([](TStringList& list, Integer i, Integer j) {
        // Two temporaries, because each short text is unpacked into its own; with one, the second
        // would overwrite the first.
        String temp1, temp2;
        return list.CompareStrings(list.fList.StrRef(i, temp1), list.fList.StrRef(j, temp2));
    });
}

void TStringList::CustomSort(const TStringListSortCompare& compare) {
    // A sorted list is left alone, since another order would mislead Find. Callers that must sort
    // again therefore clear fSorted first.
    if (fSorted || GetCount() <= 1) return;
    Changing();
    QxQuickSort(
        0, GetCount() - 1, [&](Integer i, Integer j) { return compare(*this, i, j); },
        [&](Integer i, Integer j) { ExchangeItems(i, j); });
    Changed();
}

void TStringList::SetSorted(bool value) {
    if (fSorted == value) return;
    // Sorting comes before the flag is set because CustomSort does nothing on a list marked as
    // sorted. Equal lines already present are kept, whatever fDuplicates says.
    if (value) Sort();
    fSorted = value;
}

void TStringList::SetCaseSensitive(bool value) {
    if (fCaseSensitive == value) return;
    fCaseSensitive = value;
    // The order depends on the comparison, so a sorted list has to be sorted anew; the flag is
    // lowered meanwhile to let CustomSort run.
    if (fSorted) {
        fSorted = false;
        Sort();
        fSorted = true;
    }
}

// ---- TStrings: streams, files and encodings --------------------------------------------------------------

bool NextTextLine(StringView AText, size_t& APos, StringView& ALine) {
    const size_t n = AText.size();
    // A break at the end of the text leaves nothing to read and so gives no further empty line.
    if (APos >= n) return false;
    const size_t start = APos;
    while (APos < n && AText[APos] != u'\r' && AText[APos] != u'\n') ++APos;
    ALine = AText.substr(start, APos - start);
    // CR followed by LF counts as one break, either alone also as one: "a\r\n\nb" gives a, an
    // empty line and b.
    if (APos < n && AText[APos] == u'\r') ++APos;
    if (APos < n && AText[APos] == u'\n') ++APos;
    return true;
}

// Reads from the current position to the end. AEncoding goes in as the caller's wish and comes
// back as the encoding used for decoding; APreamble is the number of leading bytes left out of the
// text.
String ReadStreamText(TStream* AStream, const TEncoding*& AEncoding, const TEncoding* ADefault, Integer& APreamble) {
    const Int64 size = AStream->Size() - AStream->Position();
    if (size > 0x7FFFFFFF) throw EStreamError(u"Stream too large to load as text");
    TBytes buffer(static_cast<size_t>(std::max<Int64>(size, 0)));
    const Int64 got = buffer.empty() ? 0 : AStream->Read(buffer.data(), static_cast<Int64>(buffer.size()));
    // A read may deliver less than was asked for; cutting the buffer keeps the unread rest from
    // being decoded as characters.
    buffer.resize(static_cast<size_t>(std::max<Int64>(got, 0)));
    APreamble = TEncoding::GetBufferEncoding(buffer, AEncoding, ADefault);
    return AEncoding->GetString(buffer, APreamble, static_cast<Integer>(buffer.size()) - APreamble);
}

namespace {

// A shared encoding is kept as it is; any other is copied, so the list owns what it holds.
const TEncoding* OwnedEncoding(const TEncoding* value) {
    if (!value || TEncoding::IsStandardEncoding(value)) return value;
    return value->Clone();
}

// The counterpart of OwnedEncoding: standard encodings are shared and must not be deleted, the
// clones belong to the list.
void ReleaseEncoding(const TEncoding* value) {
    if (value && !TEncoding::IsStandardEncoding(value)) delete value;
}

} // namespace

TStrings::~TStrings() {
    ReleaseEncoding(fEncoding);
    ReleaseEncoding(fDefaultEncoding);
}

const TEncoding* TStrings::DefaultEncoding() const {
    return fDefaultEncoding ? fDefaultEncoding : TEncoding::Default();
}

void TStrings::SetDefaultEncoding(const TEncoding* value) {
    if (value == fDefaultEncoding) return;
    // The copy is made before the old encoding is released, so the list keeps a usable one if
    // cloning fails.
    const TEncoding* copy = OwnedEncoding(value);
    ReleaseEncoding(fDefaultEncoding);
    fDefaultEncoding = copy;
}

void TStrings::SetEncoding(const TEncoding* value) {
    if (value == fEncoding) return;
    const TEncoding* copy = OwnedEncoding(value);
    ReleaseEncoding(fEncoding);
    fEncoding = copy;
}

void TStrings::LoadFromStream(TStream* stream) { LoadFromStream(stream, nullptr); }

void TStrings::LoadFromStream(TStream* stream, const TEncoding* encoding) {
    QX_ASSERT(stream != nullptr);
    BeginUpdate();
    try {
        Integer preamble = 0;
        // The text is read and decoded before the lines are touched, so a failing read leaves them
        // in place. The call also updates encoding, which is then stored for later saves.
        const String text = ReadStreamText(stream, encoding, DefaultEncoding(), preamble);
        // Remembers whether the stream began with a preamble, so that saving writes one again only
        // in that case.
        fWriteBOM = preamble > 0;
        SetEncoding(encoding);
        SetTextStr(text);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

void TStrings::LoadFromFile(const String& fileName) { LoadFromFile(fileName, nullptr); }

void TStrings::LoadFromFile(const String& fileName, const TEncoding* encoding) {
    // Others may read the file meanwhile but not write to it.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream, encoding);
}

// Saves in the encoding kept from the last load or set since; if there is none, the overload falls
// back to the default.
void TStrings::SaveToStream(TStream* stream) { SaveToStream(stream, fEncoding); }

void TStrings::SaveToStream(TStream* stream, const TEncoding* encoding) {
    QX_ASSERT(stream != nullptr);
    if (!encoding) encoding = DefaultEncoding();
    // The whole text is encoded before the first write, so an encoding failure puts nothing into
    // the stream.
    const TBytes buffer = encoding->GetBytes(GetTextStr());
    if (fWriteBOM) {
        const TBytes preamble = encoding->GetPreamble();
        if (!preamble.empty()) stream->WriteBuffer(preamble);
    }
    stream->WriteBuffer(buffer);
}

void TStrings::SaveToFile(const String& fileName) { SaveToFile(fileName, fEncoding); }

void TStrings::SaveToFile(const String& fileName, const TEncoding* encoding) {
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream, encoding);
}

void TStrings::DefineProperties(TFiler* filer) {
    filer->DefineProperty(
        u"Strings",
        [this](TReader& r) {
            BeginUpdate();
            // Closes the update on leaving the function, also when reading throws, so one load
            // raises one pair of events.
            struct End {
                TStrings* s;
                ~End() { s->EndUpdate(); }
            } end{this};
            Clear();
            r.ReadListBegin();
            while (!r.EndOfList()) Add(r.ReadString());
            r.ReadListEnd();
        },
        [this](TWriter& w) {
            w.WriteListBegin();
            for (Integer i = 0; i < Count(); ++i) w.WriteString(Strings(i));
            w.WriteListEnd();
        },
        Count() > 0);
}
