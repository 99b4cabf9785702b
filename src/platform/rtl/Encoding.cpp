/*
 * Converts text between UTF-16 strings and bytes in a code page chosen by number or by name.
 * TMBCSEncoding resolves its number to an ICU converter name once, when built; its conversions
 * hand that name to IcuEncode or IcuDecode, which try a cached byte table first and otherwise open
 * a fresh ICU converter. UTF-8 and UTF-16 have classes of their own that do their work without
 * those two functions. The static accessors such as UTF8() return shared objects that callers must
 * not delete, while GetEncoding returns a new object that the caller owns. Two pieces of shared
 * state change at run time, the table cache and the national-language values, and each has its own
 * mutex.
 */
#include "platform/rtl/Encoding.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

String IntText(Int64 v) { return AsciiToString(std::to_string(v)); }

[[noreturn]] void InvalidCodePage() { throw EEncodingError(u"Invalid code page"); }

// The ICU converter of a Windows code page, empty when there is none.
std::string ConverterNameOf(Integer codePage) {
    std::string candidate;
    switch (codePage) {
    case CP_UTF7: return "UTF-7";
    case CP_UTF8: return "UTF-8";
    case CP_USASCII: return "US-ASCII";
    case CP_UTF16LE: return "UTF-16LE";
    case CP_UTF16BE: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 54936: return "GB18030";
    case 51932: return "EUC-JP";
    case 50220: return "ISO-2022-JP";
    case 10000: return "macintosh";
    case 10029: return "x-mac-centraleurope";
    case 28603: return "ISO-8859-13";
    case 28605: return "ISO-8859-15";
    default: break;
    }
    // The part number is the distance from 28590, so 28592 gives "ISO-8859-2". 28603 and 28605 lie
    // outside this range and are handled in the switch.
    if (codePage >= 28591 && codePage <= 28599) return "ISO-8859-" + std::to_string(codePage - 28590);
    if (codePage <= 0) return std::string();
    // Windows code pages first, then the IBM (OEM) ones of the same number.
    for (const char* prefix : {"windows-", "ibm-"}) {
        candidate = prefix + std::to_string(codePage);
        UErrorCode err = U_ZERO_ERROR;
        UConverter* c = ucnv_open(candidate.c_str(), &err);
        if (c) {
            // The converter is opened just to prove that ICU knows the name; callers keep the
            // name, so the handle is released at once.
            ucnv_close(c);
            // U_SUCCESS also accepts ICU warnings, so a name that opens with a warning still
            // counts as found.
            if (U_SUCCESS(err)) return candidate;
        }
    }
    // The empty name is the failure signal: the TMBCSEncoding constructor turns it into "Invalid
    // code page".
    return std::string();
}

// Converters are opened per call: ICU converters keep state and are not shared between threads.
struct TConverter {
    UConverter* Handle = nullptr;
    explicit TConverter(const std::string& name) {
        UErrorCode err = U_ZERO_ERROR;
        Handle = ucnv_open(name.c_str(), &err);
        if (U_FAILURE(err) || !Handle) {
            // A destructor does not run for an object whose constructor throws, so the handle has
            // to be closed here before raising.
            if (Handle) ucnv_close(Handle);
            Handle = nullptr;
            InvalidCodePage();
        }
        // A status of its own keeps a refused substitute from counting as a failure to open; the
        // converter stays usable either way.
        UErrorCode subErr = U_ZERO_ERROR;
        ucnv_setSubstChars(Handle, "?", 1, &subErr); // may fail for stateful encodings: keep theirs
    }
    ~TConverter() {
        if (Handle) ucnv_close(Handle);
    }
    // A copy would hold the same handle and close it a second time.
    TConverter(const TConverter&) = delete;
    TConverter& operator=(const TConverter&) = delete;
};

// Single-byte code pages: ICU's own answer for each of the 256 bytes and for the unit each decodes to,
// made once per converter, so that the common text is converted by table. Text with a unit the table
// does not hold (unmappable, substituted or a fallback mapping) goes through ICU whole, as before.
struct TSingleByteTables {
    // Both markers lie one past the largest real value, a byte of 0xFF and a unit of 0xFFFF, so
    // they cannot be mistaken for data. That is why the tables use elements wider than a byte and
    // a UTF-16 unit.
    static constexpr uint16_t kNoByte = 0x100;
    static constexpr uint32_t kNoChar = 0x10000;
    // Indexed directly by UTF-16 unit. With 65536 entries each unit has a slot, so the lookup
    // needs no range check.
    std::vector<uint16_t> ToByte = std::vector<uint16_t>(0x10000, kNoByte);
    // Not initialised here; MakeSingleByteTables writes all 256 entries before the table is used.
    uint32_t ToChar[256];
};

// Builds the tables by sending each byte through ICU and back. Returns null when the converter is
// not strictly one byte per character, which tells the callers to use ICU directly.
std::unique_ptr<TSingleByteTables> MakeSingleByteTables(const std::string& converter) {
    TConverter c(converter);
    if (ucnv_getMaxCharSize(c.Handle) != 1 || ucnv_getMinCharSize(c.Handle) != 1) return nullptr;
    auto t = std::make_unique<TSingleByteTables>();
    for (int b = 0; b < 256; ++b) {
        // Marked as missing first, so that leaving the loop body early keeps the byte out of the
        // table.
        t->ToChar[b] = TSingleByteTables::kNoChar;
        const char src = static_cast<char>(b);
        UChar u[4];
        UErrorCode err = U_ZERO_ERROR;
        const int32_t n = ucnv_toUChars(c.Handle, u, 4, &src, 1, &err);
        // A byte is taken when it yields exactly one unit that is not half of a surrogate pair.
        // Other bytes make DecodeByTable give up and leave the text to ICU.
        if ((U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) || n != 1 || U16_IS_SURROGATE(u[0])) continue;
        t->ToChar[b] = u[0];
        char back[8];
        err = U_ZERO_ERROR;
        const int32_t m = ucnv_fromUChars(c.Handle, back, 8, u, 1, &err);
        if ((U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING) || m != 1) continue;
        // The reverse entry is stored just for a true round trip. If two bytes decode to the same
        // unit, the one ICU encodes back to wins; a byte that decodes to U+FFFD encodes to the
        // substitute instead, so U+FFFD gets no entry.
        if (static_cast<Byte>(back[0]) == b) t->ToByte[u[0]] = static_cast<uint16_t>(b);
    }
    return t;
}

// Returns the cached tables of a converter, building them at the first request. The lock is held
// during the build, so a second thread asking at the same time waits instead of building its own.
const TSingleByteTables* SingleByteTables(const std::string& converter) {
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<TSingleByteTables>> tables;
    std::lock_guard<std::mutex> guard(lock);
    auto it = tables.find(converter);
    // A null result is stored too, so a multi-byte converter is probed once and later calls find
    // the null straight away. If the build throws, nothing is inserted and the next call tries
    // again.
    if (it == tables.end()) it = tables.emplace(converter, MakeSingleByteTables(converter)).first;
    // The pointer stays usable after the lock is released: entries are not erased or replaced,
    // each table lives on the heap, and its contents do not change once built.
    return it->second.get();
}

// Encodes one byte per unit and stops with False at the first unit without an entry. The output is
// then partly filled and must be discarded, as IcuEncode does by using a local string.
bool EncodeByTable(const TSingleByteTables& t, const Char* chars, Integer count, std::string& out) {
    out.resize(static_cast<size_t>(count));
    for (Integer i = 0; i < count; ++i) {
        const uint16_t b = t.ToByte[chars[i]];
        if (b == TSingleByteTables::kNoByte) return false;
        out[static_cast<size_t>(i)] = static_cast<char>(b);
    }
    return true;
}

// The mirror of EncodeByTable: one unit per byte, and False with a partly filled string at the
// first byte that has no entry.
bool DecodeByTable(const TSingleByteTables& t, const Byte* bytes, Integer count, String& out) {
    out.resize(static_cast<size_t>(count));
    for (Integer i = 0; i < count; ++i) {
        const uint32_t c = t.ToChar[bytes[i]];
        if (c == TSingleByteTables::kNoChar) return false;
        out[static_cast<size_t>(i)] = static_cast<Char>(c);
    }
    return true;
}

// Encodes through the table when it covers the whole text, otherwise through ICU from the
// beginning. Null or empty input gives an empty string before any converter is opened, so a bad
// converter name goes unnoticed in that case.
std::string IcuEncode(const std::string& converter, const Char* chars, Integer count) {
    if (!chars || count <= 0) return std::string();
    if (const TSingleByteTables* t = SingleByteTables(converter)) {
        std::string out;
        if (EncodeByTable(*t, chars, count, out)) return out;
    }
    TConverter c(converter);
    const int32_t maxChar = ucnv_getMaxCharSize(c.Handle);
    // The ICU macro reserves (count + 10) * maxChar bytes, the extra ten characters being room for
    // things like shift sequences. Three units at two bytes each reserve 26 bytes.
    std::string out(static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(count, maxChar)), '\0');
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(c.Handle, out.data(), static_cast<int32_t>(out.size()), chars, count, &err);
    // On overflow ICU still returns the full length needed, so n is the exact size for the second
    // attempt.
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.assign(static_cast<size_t>(n), '\0');
        err = U_ZERO_ERROR;
        n = ucnv_fromUChars(c.Handle, out.data(), static_cast<int32_t>(out.size()), chars, count, &err);
    }
    // A result that fills the buffer exactly leaves no room for a terminating zero. ICU reports
    // that as a warning, which is accepted because the length comes from n and not from a
    // terminator.
    if (U_FAILURE(err) && err != U_STRING_NOT_TERMINATED_WARNING)
        throw EEncodingError(u"No mapping for the Unicode character exists in the target multi-byte code page");
    // The buffer was sized for the worst case; this cuts it to the bytes really written.
    out.resize(static_cast<size_t>(n));
    return out;
}

// Decoded in slices through a small buffer: the text is allocated once, without zero-filling a guess.
String IcuDecode(const std::string& converter, const Byte* bytes, Integer count) {
    if (!bytes || count <= 0) return String();
    if (const TSingleByteTables* t = SingleByteTables(converter)) {
        String out;
        if (DecodeByTable(*t, bytes, count, out)) return out;
    }
    TConverter c(converter);
    String out;
    // One unit per byte is a starting estimate that suits most code pages; append still grows the
    // string if more is needed.
    out.reserve(static_cast<size_t>(count));
    UChar slice[8192];
    const char* source = reinterpret_cast<const char*>(bytes);
    const char* const sourceEnd = source + count;
    for (;;) {
        UChar* target = slice;
        UErrorCode err = U_ZERO_ERROR;
        // ICU advances source itself, so each round goes on where the last one stopped, while
        // target starts again at the head of the slice. The flush argument is true because the
        // whole input is present, so a sequence cut off at the end is dealt with now instead of
        // being held back for more bytes.
        ucnv_toUnicode(c.Handle, &target, slice + std::size(slice), &source, sourceEnd, nullptr, true, &err);
        // Appended before the status is looked at, because a full slice is reported as an overflow
        // although its units are good.
        out.append(reinterpret_cast<const Char*>(slice), static_cast<size_t>(target - slice));
        // Overflow here just means that the slice is full. In a multi-byte code page, 20000 ASCII
        // bytes take three rounds of 8192, 8192 and 3616 units.
        if (err == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(err))
            throw EEncodingError(u"No mapping for the Unicode character exists in the target code page");
        return out;
    }
}

// Copies as much as fits and returns the number of bytes copied, not the number needed: 10 bytes
// into a buffer of 4 copies 4 and returns 4. A negative size counts as 0, and a null buffer gives
// 0. The cut is made at a byte, so it can split a multi-byte character.
Integer CopyOut(const std::string& src, Byte* bytes, Integer byteCount) {
    const Integer n = std::min<Integer>(static_cast<Integer>(src.size()), std::max<Integer>(byteCount, 0));
    if (n > 0 && bytes) std::copy(src.begin(), src.begin() + n, bytes);
    return bytes ? n : 0;
}

// The same clamping in UTF-16 units; a short buffer can separate the halves of a surrogate pair.
Integer CopyOut(const String& src, Char* chars, Integer charCount) {
    const Integer n = std::min<Integer>(static_cast<Integer>(src.size()), std::max<Integer>(charCount, 0));
    if (n > 0 && chars) std::copy(src.begin(), src.begin() + n, chars);
    return chars ? n : 0;
}

// Supplies display and MIME names. Being listed does not decide whether a code page can be used,
// which is up to ConverterNameOf; unlisted pages such as 12000 get their names from the converter.
struct TCodePageInfo {
    Integer CodePage;
    const char16_t* Name; // the platform's display name, without the number
    const char16_t* Mime;
};

const TCodePageInfo kCodePages[] = {
    {437, u"OEM - United States", u"IBM437"},
    {737, u"OEM - Greek 437G", u"ibm737"},
    {775, u"OEM - Baltic", u"ibm775"},
    {850, u"OEM - Multilingual Latin I", u"ibm850"},
    {852, u"OEM - Latin II", u"ibm852"},
    {855, u"OEM - Cyrillic", u"IBM855"},
    {857, u"OEM - Turkish", u"ibm857"},
    {866, u"OEM - Russian", u"cp866"},
    {874, u"ANSI/OEM - Thai", u"windows-874"},
    {932, u"ANSI/OEM - Japanese Shift-JIS", u"shift_jis"},
    {936, u"ANSI/OEM - Simplified Chinese GBK", u"gb2312"},
    {949, u"ANSI/OEM - Korean", u"ks_c_5601-1987"},
    {950, u"ANSI/OEM - Traditional Chinese Big5", u"big5"},
    {1250, u"ANSI - Central Europe", u"windows-1250"},
    {1251, u"ANSI - Cyrillic", u"windows-1251"},
    {1252, u"ANSI - Latin I", u"windows-1252"},
    {1253, u"ANSI - Greek", u"windows-1253"},
    {1254, u"ANSI - Turkish", u"windows-1254"},
    {1255, u"ANSI - Hebrew", u"windows-1255"},
    {1256, u"ANSI - Arabic", u"windows-1256"},
    {1257, u"ANSI - Baltic", u"windows-1257"},
    {1258, u"ANSI/OEM - Viet Nam", u"windows-1258"},
    {10000, u"MAC - Roman", u"macintosh"},
    {10029, u"MAC - Latin II", u"x-mac-ce"},
    {20127, u"US-ASCII", u"us-ascii"},
    {20866, u"Russian - KOI8", u"koi8-r"},
    {21866, u"Ukrainian - KOI8-U", u"koi8-u"},
    {28591, u"ISO 8859-1 Latin I", u"iso-8859-1"},
    {28592, u"ISO 8859-2 Central Europe", u"iso-8859-2"},
    {28593, u"ISO 8859-3 Latin 3", u"iso-8859-3"},
    {28594, u"ISO 8859-4 Baltic", u"iso-8859-4"},
    {28595, u"ISO 8859-5 Cyrillic", u"iso-8859-5"},
    {28596, u"ISO 8859-6 Arabic", u"iso-8859-6"},
    {28597, u"ISO 8859-7 Greek", u"iso-8859-7"},
    {28598, u"ISO 8859-8 Hebrew: Visual Ordering", u"iso-8859-8"},
    {28599, u"ISO 8859-9 Latin 5", u"iso-8859-9"},
    {28603, u"ISO 8859-13 Latin 7", u"iso-8859-13"},
    {28605, u"ISO 8859-15 Latin 9", u"iso-8859-15"},
    {50220, u"ISO-2022 Japanese with no halfwidth Katakana", u"iso-2022-jp"},
    {51932, u"EUC-Japanese", u"euc-jp"},
    {54936, u"GB18030 Simplified Chinese", u"GB18030"},
    {65000, u"UTF-7", u"utf-7"},
    {65001, u"UTF-8", u"utf-8"},
};

// Null means that the page is not listed, and callers then fall back to ICU names.
const TCodePageInfo* InfoOf(Integer codePage) {
    for (const auto& i : kCodePages)
        if (i.CodePage == codePage) return &i;
    return nullptr;
}

// "1250  (ANSI - Central Europe)": the number left-justified in six places, then the name in parentheses.
String DisplayName(Integer codePage, const String& name) {
    String num = IntText(codePage);
    while (num.size() < 6) num += u' ';
    // Padding leaves no space after a number of six or more digits, so one is added to keep it
    // apart from the parenthesis.
    if (num.back() != u' ') num += u' ';
    return num + u"(" + name + u")";
}

struct TNameEntry {
    // Compared exactly with the lower-cased key in CodePageOfName, so an entry containing a
    // capital letter would not be found.
    const char* Name;
    Integer CodePage;
};

// Encoding names (lower case) and their code pages.
const TNameEntry kNames[] = {
    {"utf-8", 65001},        {"utf8", 65001},         {"unicode-1-1-utf-8", 65001},
    {"utf-7", 65000},        {"unicode-1-1-utf-7", 65000},
    {"utf-16", 1200},        {"utf-16le", 1200},      {"unicode", 1200},        {"ucs-2", 1200},
    {"iso-10646-ucs-2", 1200},
    {"utf-16be", 1201},      {"unicodefffe", 1201},
    {"utf-32", 12000},       {"utf-32le", 12000},     {"utf-32be", 12001},
    {"us-ascii", 20127},     {"ascii", 20127},        {"us", 20127},            {"ansi_x3.4-1968", 20127},
    {"ansi_x3.4-1986", 20127}, {"iso646-us", 20127},  {"cp367", 20127},         {"ibm367", 20127},
    {"windows-1250", 1250},  {"x-cp1250", 1250},      {"cp1250", 1250},
    {"windows-1251", 1251},  {"x-cp1251", 1251},      {"cp1251", 1251},
    {"windows-1252", 1252},  {"x-ansi", 1252},        {"cp1252", 1252},
    {"windows-1253", 1253},  {"cp1253", 1253},        {"windows-1254", 1254},   {"cp1254", 1254},
    {"windows-1255", 1255},  {"cp1255", 1255},        {"windows-1256", 1256},   {"cp1256", 1256},
    {"windows-1257", 1257},  {"cp1257", 1257},        {"windows-1258", 1258},   {"cp1258", 1258},
    {"windows-874", 874},    {"tis-620", 874},
    {"iso-8859-1", 28591},   {"iso8859-1", 28591},    {"iso_8859-1", 28591},    {"latin1", 28591},
    {"l1", 28591},           {"cp819", 28591},        {"ibm819", 28591},
    {"iso-8859-2", 28592},   {"iso8859-2", 28592},    {"iso_8859-2", 28592},    {"latin2", 28592},
    {"l2", 28592},
    {"iso-8859-3", 28593},   {"iso-8859-4", 28594},   {"iso-8859-5", 28595},    {"iso-8859-6", 28596},
    {"iso-8859-7", 28597},   {"iso-8859-8", 28598},   {"iso-8859-9", 28599},    {"latin5", 28599},
    {"iso-8859-13", 28603},  {"iso-8859-15", 28605},  {"latin-9", 28605},       {"latin9", 28605},
    {"ibm437", 437},         {"cp437", 437},          {"437", 437},
    {"ibm737", 737},         {"ibm775", 775},         {"ibm850", 850},          {"cp850", 850},
    {"ibm852", 852},         {"cp852", 852},          {"ibm855", 855},          {"cp855", 855},
    {"ibm857", 857},         {"cp857", 857},          {"cp866", 866},           {"ibm866", 866},
    {"koi8-r", 20866},       {"koi8r", 20866},        {"koi", 20866},           {"koi8-u", 21866},
    {"shift_jis", 932},      {"shift-jis", 932},      {"sjis", 932},            {"x-sjis", 932},
    {"gb2312", 936},         {"gbk", 936},            {"cp936", 936},
    {"ks_c_5601-1987", 949}, {"korean", 949},         {"big5", 950},            {"cp950", 950},
    {"euc-jp", 51932},       {"iso-2022-jp", 50220},  {"gb18030", 54936},
    {"macintosh", 10000},    {"x-mac-ce", 10029},
};

// Guards the map behind NlsValues(). That function hands out a reference, so the lock must be held
// for as long as the reference or an iterator from it is in use.
std::mutex gNlsLock;
std::map<String, String>& NlsValues() {
    // Starting values that SetNlsCodePageValue can replace or remove. The conversions here take
    // their default from DefaultSystemCodePage and not from this map.
    static std::map<String, String> values{{u"ACP", u"1250"}, {u"OEMCP", u"852"}};
    return values;
}

} // namespace

// TEncoding

TBytes TEncoding::GetBytes(StringView s) const {
    const Integer n = static_cast<Integer>(s.size());
    if (n == 0) return TBytes();
    // Measures first, then converts into a buffer of that size. For TMBCSEncoding and
    // TUTF8Encoding measuring is itself a full conversion, so the work is done twice.
    TBytes out(static_cast<size_t>(GetByteCount(s.data(), n)));
    const Integer written = GetBytes(s.data(), n, out.data(), static_cast<Integer>(out.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

// Filters out null and empty input, then leaves the work to DecodeString.
String TEncoding::GetString(const Byte* bytes, Integer count) const {
    if (!bytes || count <= 0) return String();
    return DecodeString(bytes, count);
}

// The general way: count, allocate, convert, trim. TMBCSEncoding has its own version that decodes
// once.
String TEncoding::DecodeString(const Byte* bytes, Integer count) const {
    String out(static_cast<size_t>(GetCharCount(bytes, count)), u'\0');
    const Integer written = GetChars(bytes, count, out.data(), static_cast<Integer>(out.size()));
    out.resize(static_cast<size_t>(written));
    return out;
}

String TEncoding::GetString(const TBytes& bytes) const {
    return GetString(bytes.data(), static_cast<Integer>(bytes.size()));
}

String TEncoding::GetString(const TBytes& bytes, Integer index, Integer count) const {
    // Widening to size_t before the addition keeps two large Integers from overflowing. With 10
    // bytes, index 8 and count 3 make 11 and raise, while index 10 and count 0 are allowed and
    // give an empty string.
    if (index < 0 || count < 0 || static_cast<size_t>(index) + static_cast<size_t>(count) > bytes.size())
        throw EArgumentOutOfRangeException(u"Argument out of range");
    return GetString(bytes.data() + index, count);
}

TBytes TEncoding::Convert(const TEncoding* source, const TEncoding* destination, const TBytes& bytes) {
    return Convert(source, destination, bytes, 0, static_cast<Integer>(bytes.size()));
}

TBytes TEncoding::Convert(const TEncoding* source, const TEncoding* destination, const TBytes& bytes,
                          Integer index, Integer count) {
    if (!source || !destination) throw EArgumentException(u"Encoding missing");
    // The text passes through UTF-16, so characters that the destination lacks are handled by the
    // destination's encoder. A bad range is reported by GetString.
    return destination->GetBytes(source->GetString(bytes, index, count));
}

// Each call creates an object that the caller must delete, even for UTF-8 and UTF-16, which also
// have shared instances. A number without its own class goes to TMBCSEncoding, whose constructor
// raises EEncodingError when no converter exists.
TEncoding* TEncoding::GetEncoding(Integer codePage) {
    switch (codePage) {
    case CP_UTF16LE: return new TUnicodeEncoding();
    case CP_UTF16BE: return new TBigEndianUnicodeEncoding();
    case CP_UTF7: return new TUTF7Encoding();
    case CP_UTF8: return new TUTF8Encoding();
    default: return new TMBCSEncoding(codePage);
    }
}

// Looks a name up regardless of ASCII case and surrounding spaces; 0 means unknown.
Integer TEncoding::CodePageOfName(const String& encodingName) {
    std::string key;
    for (Char c : encodingName) {
        // The names in the table are plain ASCII, so a character beyond it rules out a match. It
        // also makes the narrowing to char below lossless.
        if (c >= 0x80) return 0;
        key += static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c);
    }
    const size_t b = key.find_first_not_of(' ');
    // A blank name stops here; substr would throw on the npos position.
    if (b == std::string::npos) return 0;
    // " UTF-8 " has become " utf-8 " by now; the first non-space is at 1 and the last at 5, so
    // five characters from 1 are kept.
    key = key.substr(b, key.find_last_not_of(' ') - b + 1);
    for (const auto& e : kNames)
        if (key == e.Name) return e.CodePage;
    return 0;
}

TEncoding* TEncoding::GetEncoding(const String& encodingName) {
    const Integer cp = CodePageOfName(encodingName);
    // 0 has to be caught here: it is also the value of CP_ACP on Windows, and passing it on would
    // quietly choose the system default instead of reporting the bad name.
    if (cp == 0) throw EEncodingError(encodingName + u" is not a valid code page name");
    return GetEncoding(cp);
}

namespace {
bool StartsWith(const TBytes& buffer, const TBytes& preamble) {
    // An empty preamble must not match, or it would fit each buffer. The size test comes before
    // the comparison so that a short buffer is not read past its end.
    return !preamble.empty() && buffer.size() >= preamble.size() &&
           std::equal(preamble.begin(), preamble.end(), buffer.begin());
}
} // namespace

Integer TEncoding::GetBufferEncoding(const TBytes& buffer, const TEncoding*& encoding,
                                     const TEncoding* defaultEncoding) {
    // A null encoding asks for detection by preamble, and the match is stored in the reference
    // parameter. The return value is the number of leading bytes to skip, 3 for a UTF-8 mark of EF
    // BB BF.
    if (!encoding) {
        for (const TEncoding* e : {UTF8(), Unicode(), BigEndianUnicode()}) {
            const TBytes p = e->GetPreamble();
            if (StartsWith(buffer, p)) {
                encoding = e;
                return static_cast<Integer>(p.size());
            }
        }
        // Without a recognised preamble there is nothing to skip, and the caller's default, or
        // else the system one, is stored.
        encoding = defaultEncoding ? defaultEncoding : Default();
        return 0;
    }
    // An encoding chosen by the caller is kept even if the buffer starts with the preamble of
    // another; just its own preamble is skipped.
    const TBytes p = encoding->GetPreamble();
    return StartsWith(buffer, p) ? static_cast<Integer>(p.size()) : 0;
}

const TEncoding* TEncoding::Default() { return ANSI(); }

const TEncoding* TEncoding::ANSI() {
    // Built at the first call, which C++ makes thread-safe for local statics, and shared from then
    // on. The other accessors below work the same way.
    static const TMBCSEncoding e(DefaultSystemCodePage);
    return &e;
}

const TEncoding* TEncoding::ASCII() {
    static const TMBCSEncoding e(CP_USASCII);
    return &e;
}

const TEncoding* TEncoding::UTF7() {
    static const TUTF7Encoding e;
    return &e;
}

const TEncoding* TEncoding::UTF8() {
    static const TUTF8Encoding e;
    return &e;
}

const TEncoding* TEncoding::Unicode() {
    static const TUnicodeEncoding e;
    return &e;
}

const TEncoding* TEncoding::BigEndianUnicode() {
    static const TBigEndianUnicodeEncoding e;
    return &e;
}

// Compares addresses, not kinds: a UTF-8 object made by GetEncoding is not standard. This tells
// shared objects, which must not be deleted, from owned ones.
bool TEncoding::IsStandardEncoding(const TEncoding* encoding) {
    return encoding && (encoding == ANSI() || encoding == ASCII() || encoding == UTF7() || encoding == UTF8() ||
                        encoding == Unicode() || encoding == BigEndianUnicode());
}

// TMBCSEncoding

TMBCSEncoding::TMBCSEncoding(Integer codePage, Cardinal mbToWcharFlags, Cardinal wcharToMbFlags)
    : fCodePage(codePage == CP_ACP ? DefaultSystemCodePage : codePage), fMBToWCharFlags(mbToWcharFlags),
      fWCharToMBFlags(wcharToMbFlags) {
    // CP_ACP has already been replaced by the system default in the initialiser list, so the range
    // test sees the real number.
    if (fCodePage <= 0 || fCodePage > 0xFFFF) InvalidCodePage();
    // Resolved once here, because ConverterNameOf may have to open trial converters; the
    // conversions reuse the stored name.
    fConverterName = ConverterNameOf(fCodePage);
    if (fConverterName.empty()) InvalidCodePage();
    // Opened for its size information and closed when the constructor ends; the encoding object
    // keeps no ICU handle.
    TConverter c(fConverterName);
    fMaxCharSize = ucnv_getMaxCharSize(c.Handle);
    fIsSingleByte = fMaxCharSize == 1;
}

Integer TMBCSEncoding::GetByteCount(const Char* chars, Integer charCount) const {
    // Encodes the whole text just to count it, so this costs as much as GetBytes.
    return static_cast<Integer>(IcuEncode(fConverterName, chars, charCount).size());
}

Integer TMBCSEncoding::GetBytes(const Char* chars, Integer charCount, Byte* bytes, Integer byteCount) const {
    return CopyOut(IcuEncode(fConverterName, chars, charCount), bytes, byteCount);
}

Integer TMBCSEncoding::GetCharCount(const Byte* bytes, Integer byteCount) const {
    return static_cast<Integer>(IcuDecode(fConverterName, bytes, byteCount).size());
}

Integer TMBCSEncoding::GetChars(const Byte* bytes, Integer byteCount, Char* chars, Integer charCount) const {
    return CopyOut(IcuDecode(fConverterName, bytes, byteCount), chars, charCount);
}

String TMBCSEncoding::DecodeString(const Byte* bytes, Integer count) const {
    // One pass in place of the base version's count and convert, which would decode the same bytes
    // twice.
    return IcuDecode(fConverterName, bytes, count);
}

String TMBCSEncoding::GetEncodingName() const {
    if (const TCodePageInfo* i = InfoOf(fCodePage)) return DisplayName(fCodePage, i->Name);
    // An unlisted page shows its converter name: 12000 gives "12000 (UTF-32LE)".
    return DisplayName(fCodePage, AsciiToString(fConverterName));
}

String TMBCSEncoding::GetMIMEName() const {
    if (const TCodePageInfo* i = InfoOf(fCodePage)) return i->Mime;
    UErrorCode err = U_ZERO_ERROR;
    const char* mime = ucnv_getStandardName(fConverterName.c_str(), "MIME", &err);
    if (!mime || U_FAILURE(err)) {
        // ICU functions return at once when handed a failed status, so it must be cleared before
        // the IANA name is tried. If that is missing too, the result is an empty string.
        err = U_ZERO_ERROR;
        mime = ucnv_getStandardName(fConverterName.c_str(), "IANA", &err);
    }
    return mime && U_SUCCESS(err) ? AsciiToString(mime) : String();
}

// Counts one character more than asked: 10 units in a code page of at most two bytes give 22.
Integer TMBCSEncoding::GetMaxByteCount(Integer charCount) const { return (charCount + 1) * fMaxCharSize; }

Integer TMBCSEncoding::GetMaxCharCount(Integer byteCount) const { return byteCount; }

// TUTF8Encoding

Integer TUTF8Encoding::GetByteCount(const Char* chars, Integer charCount) const {
    if (!chars || charCount <= 0) return 0;
    return static_cast<Integer>(ToUtf8(StringView(chars, charCount)).size());
}

Integer TUTF8Encoding::GetBytes(const Char* chars, Integer charCount, Byte* bytes, Integer byteCount) const {
    if (!chars || charCount <= 0) return 0;
    // A short buffer can end inside a sequence: the euro sign takes three bytes, and a buffer of
    // two receives the first two.
    return CopyOut(ToUtf8(StringView(chars, charCount)), bytes, byteCount);
}

Integer TUTF8Encoding::GetCharCount(const Byte* bytes, Integer byteCount) const {
    if (!bytes || byteCount <= 0) return 0;
    return static_cast<Integer>(
        FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(byteCount))).size());
}

Integer TUTF8Encoding::GetChars(const Byte* bytes, Integer byteCount, Char* chars, Integer charCount) const {
    if (!bytes || byteCount <= 0) return 0;
    return CopyOut(FromUtf8(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(byteCount))),
                   chars, charCount);
}

String TUTF8Encoding::GetEncodingName() const { return DisplayName(CP_UTF8, u"UTF-8"); }

// TUnicodeEncoding

Integer TUnicodeEncoding::GetBytes(const Char* chars, Integer charCount, Byte* bytes, Integer byteCount) const {
    if (!chars || !bytes || charCount <= 0) return 0;
    // Halving the buffer size rounds down, so whole units are written: 4 units into 5 bytes write
    // 2 units, and the fifth byte stays untouched.
    const Integer n = std::min(charCount, std::max<Integer>(byteCount, 0) / 2);
    const bool be = BigEndian();
    for (Integer i = 0; i < n; ++i) {
        // U+0104 splits into lo 04 and hi 01, stored as 04 01 in little-endian order and 01 04 in
        // big-endian. Surrogates are copied like other units, without checking that they form
        // pairs.
        const Byte lo = static_cast<Byte>(chars[i] & 0xFF), hi = static_cast<Byte>(chars[i] >> 8);
        bytes[2 * i] = be ? hi : lo;
        bytes[2 * i + 1] = be ? lo : hi;
    }
    // The result counts bytes, while GetChars below counts units.
    return n * 2;
}

Integer TUnicodeEncoding::GetChars(const Byte* bytes, Integer byteCount, Char* chars, Integer charCount) const {
    if (!chars || !bytes || byteCount <= 1) return 0;
    // An odd last byte is ignored: 7 bytes give 3 units.
    const Integer n = std::min(byteCount / 2, std::max<Integer>(charCount, 0));
    const bool be = BigEndian();
    for (Integer i = 0; i < n; ++i) {
        const Byte a = bytes[2 * i], b = bytes[2 * i + 1];
        chars[i] = be ? static_cast<Char>((a << 8) | b) : static_cast<Char>((b << 8) | a);
    }
    return n;
}

String TUnicodeEncoding::GetEncodingName() const { return u"Unicode (UTF-16LE)"; }

String TBigEndianUnicodeEncoding::GetEncodingName() const { return u"Big Endian Unicode (UTF-16BE)"; }

// Byte strings

RawByteString UnicodeToCodePage(StringView s, Integer codePage) {
    // Empty text returns before the code page is looked at, so an invalid number raises nothing
    // here.
    if (s.empty()) return RawByteString();
    // Replaced before the comparison below, so that CP_ACP finds the shared ANSI object.
    if (codePage == CP_ACP) codePage = DefaultSystemCodePage;
    const TEncoding* shared = codePage == DefaultSystemCodePage ? TEncoding::ANSI()
                              : codePage == CP_UTF8             ? TEncoding::UTF8()
                                                                : nullptr;
    // Owns an encoding created for this call. It is declared outside the block because shared
    // points into it until the conversion is done.
    std::unique_ptr<TEncoding> own;
    if (!shared) {
        own.reset(TEncoding::GetEncoding(codePage));
        shared = own.get();
    }
    const TBytes b = shared->GetBytes(s);
    return RawByteString(b.begin(), b.end());
}

// The reverse of UnicodeToCodePage, with the same choice between a shared encoding and a temporary
// one, and the same early return for empty input.
String CodePageToUnicode(std::string_view bytes, Integer codePage) {
    if (bytes.empty()) return String();
    if (codePage == CP_ACP) codePage = DefaultSystemCodePage;
    const TEncoding* shared = codePage == DefaultSystemCodePage ? TEncoding::ANSI()
                              : codePage == CP_UTF8             ? TEncoding::UTF8()
                                                                : nullptr;
    std::unique_ptr<TEncoding> own;
    if (!shared) {
        own.reset(TEncoding::GetEncoding(codePage));
        shared = own.get();
    }
    return shared->GetString(reinterpret_cast<const Byte*>(bytes.data()), static_cast<Integer>(bytes.size()));
}

// National-language settings

bool GetNlsCodePageValue(const String& name, String& value) {
    std::lock_guard<std::mutex> lock(gNlsLock);
    const auto it = NlsValues().find(name);
    // An unknown name leaves the caller's value unchanged.
    if (it == NlsValues().end()) return false;
    // Copied while the lock is held, so a later change to the map does not affect the caller.
    value = it->second;
    return true;
}

void SetNlsCodePageValue(const String& name, const String& value) {
    if (name.empty()) return;
    std::lock_guard<std::mutex> lock(gNlsLock);
    // An empty value removes the entry, and GetNlsCodePageValue then returns False for that name.
    // The map therefore holds no empty values.
    if (value.empty()) NlsValues().erase(name);
    else NlsValues()[name] = value;
}
