/*
 * Converts between encoded bytes and Unicode code points, with codec classes for the encoding
 * families and a lookup that creates them by name. Reading runs from ReadUCS4Char into a codec's
 * DecodeChar, which pulls bytes with ReadByte and may return some with GiveBack. Writing runs
 * through EncodeChar into the reused buffer fOut and on to OnWrite. The base class folds line ends
 * on reading and expands them on writing, though the UTF-16 run encoder expands its own. A
 * character read ahead stays in the codec between calls, so reads depend on earlier ones.
 * Single-byte tables come from ICU and are shared between instances.
 */
#include "platform/xmlsupport/Codecs.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

namespace {

// Skips leading zero digits but forces the last four, so 0x41 gives U+0041 and 0x1F600 gives
// U+1F600.
String HexCodePoint(UCS4Char c) {
    static const char16_t digits[] = u"0123456789ABCDEF";
    String s;
    for (int shift = 28; shift >= 0; shift -= 4) {
        const UCS4Char d = (c >> shift) & 0xF;
        if (d || !s.empty() || shift < 16) s += digits[d];
    }
    return u"U+" + s;
}

bool IsSurrogate(UCS4Char c) { return c >= 0xD800 && c <= 0xDFFF; }

// Folds ASCII letters only, independent of locale, so encoding names compare the same on every
// system.
Char AsciiUpper(Char c) { return c >= u'a' && c <= u'z' ? static_cast<Char>(c - 32) : c; }

bool SameAsciiText(StringView a, StringView b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TUnicodeCodec

UCS4Char TUnicodeCodec::InvalidInput() {
    if (ErrorAction == eaReplace) return ReplacementChar;
    throw EConvertError(u"Invalid " + Alias() + u" encoding");
}

// Returns one character with line ends folded to 0x0A: CR LF becomes one line feed and so does a
// CR alone. ByteCount covers the source bytes of what is returned, so CR LF in UTF-8 reports 2. At
// the end of input it is 0 and the result is UCS4_END_OF_INPUT.
UCS4Char TUnicodeCodec::ReadUCS4Char(Integer& ByteCount) {
    UCS4Char c = 0;
    Integer n = 0;
    // The character held back after a CR goes first. It still passes through the CR test below, so
    // CR CR LF gives two line feeds: the second CR was pending and is then joined with the LF.
    if (fHasPending) {
        fHasPending = false;
        // The bad bytes were already consumed when the error was caught, so it is raised again
        // here rather than by decoding them a second time.
        if (fPendingError) {
            fPendingError = false;
            throw EConvertError(u"Invalid " + Alias() + u" encoding");
        }
        c = fPending;
        n = fPendingSize;
    } else if (!DecodeChar(c, n)) {
        ByteCount = 0;
        return UCS4_END_OF_INPUT;
    }
    if (c == 0x0D) {
        // A carriage return needs the next character to decide; whatever it is, it is kept.
        UCS4Char c2 = 0;
        Integer n2 = 0;
        bool more = false;
        try {
            more = DecodeChar(c2, n2);
        } catch (const EConvertError&) {
            // the line end itself is fine: deliver it and fail on the next read
            fHasPending = true;
            fPendingError = true;
            ByteCount = n;
            return 0x0A;
        }
        if (more) {
            if (c2 == 0x0A) {
                ByteCount = n + n2;
                return 0x0A;
            }
            // The size is kept with the character so that its bytes are counted on the read that
            // delivers it, not with the line feed returned now.
            fHasPending = true;
            fPending = c2;
            fPendingSize = n2;
        }
        ByteCount = n;
        return 0x0A;
    }
    ByteCount = n;
    return c;
}

// Encodes into fOut first and calls OnWrite once with the complete result, so a character that
// fails halfway sends nothing. A 0x0A becomes CR, LF or CR LF as WriteLFOption says; a 0x0D passed
// in directly is encoded unchanged.
void TUnicodeCodec::WriteUCS4Char(UCS4Char C, Integer& ByteCount) {
    fOut.clear();
    bool ok = true;
    if (C == 0x0A) {
        if (WriteLFOption != lwLF) ok = EncodeChar(0x0D, fOut);
        if (ok && WriteLFOption != lwCR) ok = EncodeChar(0x0A, fOut);
    } else {
        ok = EncodeChar(C, fOut);
    }
    if (!ok) {
        // Drops what a failed line end may have left, so the replacement stands alone. If the
        // replacement cannot be encoded either, the exception names the original character.
        fOut.clear();
        if (ErrorAction != eaReplace || !EncodeChar(ReplacementChar, fOut))
            throw EConvertError(u"Character " + HexCodePoint(C) + u" cannot be encoded in " + Alias());
    }
    ByteCount = static_cast<Integer>(fOut.size());
    if (OnWrite && ByteCount > 0) OnWrite(this, fOut.data(), ByteCount);
}

// General version: one virtual EncodeChar call per unit. On false, Out may already hold the units
// before the one that failed, so the caller has to discard it. A surrogate unit fails in codecs
// whose EncodeChar refuses surrogates, because units are not paired here.
bool TUnicodeCodec::EncodeBMPRun(const Char* S, size_t N, std::vector<Byte>& Out) {
    for (size_t i = 0; i < N; ++i) {
        const UCS4Char c = S[i];
        if (c == 0x0A) {
            if (WriteLFOption != lwLF && !EncodeChar(0x0D, Out)) return false;
            if (WriteLFOption != lwCR && !EncodeChar(0x0A, Out)) return false;
        } else if (!EncodeChar(c, Out)) {
            return false;
        }
    }
    return true;
}

// Default answer for codecs whose bytes differ from the memory layout of Char. True promises that
// the run, line feeds included, can be passed on as raw memory.
bool TUnicodeCodec::WritesBMPRunAsItIs(const Char*, size_t) const {
    return false;
}

// Writes a run in one OnWrite call, or nothing if a unit cannot be encoded. On false, ByteCount is
// 0 and no replacement is made, unlike WriteUCS4Char, so the caller can deal with the characters
// one by one.
bool TUnicodeCodec::WriteBMPRun(const Char* S, size_t N, Integer& ByteCount) {
    if (WritesBMPRunAsItIs(S, N)) {
        ByteCount = static_cast<Integer>(N * sizeof(Char));
        // The handler gets the caller's own memory here, not fOut, which saves both the encoding
        // and the copy.
        if (OnWrite && ByteCount > 0) OnWrite(this, reinterpret_cast<const Byte*>(S), ByteCount);
        return true;
    }
    fOut.clear();
    ByteCount = 0;
    if (!EncodeBMPRun(S, N, fOut)) {
        fOut.clear();
        return false;
    }
    ByteCount = static_cast<Integer>(fOut.size());
    if (OnWrite && ByteCount > 0) OnWrite(this, fOut.data(), ByteCount);
    return true;
}

// Runs the real encoder and keeps only the length, so the figure matches what WriteBMPRun would
// write under the same settings. OnWrite is not called, and fOut is left empty.
bool TUnicodeCodec::MeasureBMPRun(const Char* S, size_t N, Integer& ByteCount) {
    fOut.clear();
    const bool ok = EncodeBMPRun(S, N, fOut);
    ByteCount = ok ? static_cast<Integer>(fOut.size()) : 0;
    fOut.clear();
    return ok;
}

// Copies configuration only. A character or error that Source has read ahead is not carried over,
// and neither is this codec's own pending state cleared.
void TUnicodeCodec::AssignSettings(const TUnicodeCodec& Source) {
    ErrorAction = Source.ErrorAction;
    ReplacementChar = Source.ReplacementChar;
    WriteLFOption = Source.WriteLFOption;
    ByteSupply = Source.ByteSupply;
    InputWindow = Source.InputWindow;
    OnWrite = Source.OnWrite;
}

// ---------------------------------------------------------------------------------------------
// UTF-8

bool TUTF8Codec::DecodeChar(UCS4Char& C, Integer& Size) {
    Byte b = 0;
    if (!ReadByte(b)) return false;
    Size = 1;
    if (b < 0x80) {
        C = b;
        return true;
    }
    int need = 0;
    UCS4Char v = 0, minimum = 0;
    if ((b & 0xE0) == 0xC0) {
        need = 1, v = b & 0x1F, minimum = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        need = 2, v = b & 0x0F, minimum = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        need = 3, v = b & 0x07, minimum = 0x10000;
    } else {
        // A stray continuation byte, or a lead byte of F8 and above, is one bad character of one
        // byte.
        C = InvalidInput();
        return true;
    }
    for (int i = 0; i < need; ++i) {
        Byte cb = 0;
        if (!ReadByte(cb)) {
            C = InvalidInput();
            return true;
        }
        if ((cb & 0xC0) != 0x80) {
            // the broken sequence alone is the bad character; the byte that broke it starts the next one
            GiveBack(&cb, 1);
            // Comes after GiveBack because it may throw, and the returned byte would then be lost
            // to the next read.
            C = InvalidInput();
            return true;
        }
        ++Size;
        v = (v << 6) | (cb & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates and values
    // past 0x10FFFF can be spelled in these bit patterns too, so they are tested after assembly.
    if (v < minimum || v > 0x10FFFF || IsSurrogate(v)) v = InvalidInput();
    C = v;
    return true;
}

// Each branch puts the top bits in the lead byte and six bits in each following byte, so 0x20AC
// becomes E2 82 AC. Nothing is appended when the value is refused.
bool TUTF8Codec::EncodeChar(UCS4Char c, std::vector<Byte>& out) {
    if (c > 0x10FFFF || IsSurrogate(c)) return false;
    if (c < 0x80) {
        out.push_back(static_cast<Byte>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<Byte>(0xC0 | (c >> 6)));
        out.push_back(static_cast<Byte>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<Byte>(0xE0 | (c >> 12)));
        out.push_back(static_cast<Byte>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<Byte>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<Byte>(0xF0 | (c >> 18)));
        out.push_back(static_cast<Byte>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<Byte>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<Byte>(0x80 | (c & 0x3F)));
    }
    return true;
}

// Shortcut for ASCII, which needs no virtual call. Line feeds and other units go to the base
// version one at a time, so the line-end rules stay in one place.
bool TUTF8Codec::EncodeBMPRun(const Char* S, size_t N, std::vector<Byte>& Out) {
    for (size_t i = 0; i < N; ++i) {
        const Char c = S[i];
        if (c < 0x80 && c != 0x0A) {
            Out.push_back(static_cast<Byte>(c));
        } else if (!TUnicodeCodec::EncodeBMPRun(S + i, 1, Out)) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// UTF-16 and UCS-2

bool TUTF16Codec::ReadUnit(Word& U, Integer& Got) {
    Byte b1 = 0, b2 = 0;
    Got = 0;
    if (!ReadByte(b1)) return false;
    Got = 1;
    if (!ReadByte(b2)) {
        U = b1; // the odd byte, for a decoder that gives it back
        return false;
    }
    Got = 2;
    U = BigEndian() ? static_cast<Word>((b1 << 8) | b2) : static_cast<Word>((b2 << 8) | b1);
    return true;
}

// Joins a surrogate pair into one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
// 0x1F600 with Size 4. A low surrogate with no high one before it is bad input of two bytes.
bool TUTF16Codec::DecodeChar(UCS4Char& C, Integer& Size) {
    Word u = 0;
    Integer got = 0;
    if (!ReadUnit(u, got)) {
        if (got == 0) return false;
        Size = got; // an odd byte at the end
        C = InvalidInput();
        return true;
    }
    Size = 2;
    if (u >= 0xDC00 && u <= 0xDFFF) {
        C = InvalidInput();
        return true;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
        Word low = 0;
        const bool ok = ReadUnit(low, got);
        if (!ok || low < 0xDC00 || low > 0xDFFF) {
            // the lone high surrogate alone is the bad character; what follows it is read again
            if (ok) {
                const Byte hi = static_cast<Byte>(low >> 8), lo = static_cast<Byte>(low & 0xFF);
                // Rebuilds the two bytes in stream order, since ReadUnit has already swapped them
                // into a number. In little-endian input the unit 0x0041 goes back as 41 00.
                const Byte back[2] = {BigEndian() ? hi : lo, BigEndian() ? lo : hi};
                GiveBack(back, 2);
            } else if (got == 1) {
                const Byte odd = static_cast<Byte>(low);
                GiveBack(&odd, 1);
            }
            C = InvalidInput();
            return true;
        }
        Size += got;
        C = 0x10000 + ((static_cast<UCS4Char>(u) - 0xD800) << 10) + (low - 0xDC00);
        return true;
    }
    C = u;
    return true;
}

namespace {
void PutUnit(std::vector<Byte>& out, UCS4Char u, bool bigEndian) {
    const Byte hi = static_cast<Byte>(u >> 8), lo = static_cast<Byte>(u & 0xFF);
    if (bigEndian) {
        out.push_back(hi);
        out.push_back(lo);
    } else {
        out.push_back(lo);
        out.push_back(hi);
    }
}
} // namespace

// Reverses the pair arithmetic: 0x1F600 less 0x10000 is 0xF600, whose upper bits give D83D and
// lower ten bits DE00.
bool TUTF16Codec::EncodeChar(UCS4Char c, std::vector<Byte>& out) {
    if (c > 0x10FFFF || IsSurrogate(c)) return false;
    if (c >= 0x10000) {
        c -= 0x10000;
        PutUnit(out, 0xD800 + (c >> 10), BigEndian());
        PutUnit(out, 0xDC00 + (c & 0x3FF), BigEndian());
    } else {
        PutUnit(out, c, BigEndian());
    }
    return true;
}

// Does not look for surrogates, so it relies on the run holding none; the result is always true.
bool TUTF16Codec::EncodeBMPRun(const Char* S, size_t N, std::vector<Byte>& Out) {
    // every unit outside the surrogate range is one unit here (UCS-2 alike); the stretches between line
    // ends are copied whole where the byte order is the machine's own
    const bool big = BigEndian();
    const bool same = big == (std::endian::native == std::endian::big);
    const size_t unitsPerLF = (WriteLFOption != lwLF ? 1 : 0) + (WriteLFOption != lwCR ? 1 : 0);
    const size_t lfs = static_cast<size_t>(std::count(S, S + N, Char(0x0A)));
    const size_t at = Out.size();
    // The exact final size is set first because the code below writes through a raw pointer. Five
    // units with one line feed, written as CR LF, take 2 * (5 - 1 + 2) = 12 bytes. A change to the
    // line-end output must change this sum as well.
    Out.resize(at + 2 * (N - lfs + lfs * unitsPerLF));
    Byte* o = Out.data() + at;
    auto put = [&](Char u) {
        o[big ? 0 : 1] = static_cast<Byte>(u >> 8);
        o[big ? 1 : 0] = static_cast<Byte>(u & 0xFF);
        o += 2;
    };
    size_t i = 0;
    while (i < N) {
        const size_t end = static_cast<size_t>(std::find(S + i, S + N, Char(0x0A)) - S);
        if (same) {
            std::memcpy(o, S + i, 2 * (end - i));
            o += 2 * (end - i);
        } else {
            for (size_t k = i; k < end; ++k) put(S[k]);
        }
        i = end;
        if (i == N) break;
        if (WriteLFOption != lwLF) put(0x0D);
        if (WriteLFOption != lwCR) put(0x0A);
        ++i;
    }
    return true;
}

// Raw memory is right only if the byte order matches the machine's and no line feed would have to
// be rewritten.
bool TUTF16Codec::WritesBMPRunAsItIs(const Char* S, size_t N) const {
    if (BigEndian() != (std::endian::native == std::endian::big)) return false;
    if (WriteLFOption == lwLF) return true;
    // without an early exit, in 16-bit blocks: the loop is vectorised (line feeds are rare)
    for (size_t at = 0; at < N; at += 32768) {
        const size_t end = std::min<size_t>(N, at + 32768);
        // A block holds at most 32768 line feeds, which fits in 16 bits, so the counter cannot
        // wrap round to 0 and hide them.
        uint16_t lfs = 0;
        for (size_t i = at; i < end; ++i) lfs += S[i] == 0x0A;
        if (lfs != 0) return false;
    }
    return true;
}

// Units are never paired here: each surrogate half is a bad character of its own, so a UTF-16 pair
// counts as two.
bool TUCS2Codec::DecodeChar(UCS4Char& C, Integer& Size) {
    Word u = 0;
    Integer got = 0;
    if (!ReadUnit(u, got)) {
        if (got == 0) return false;
        Size = got;
        C = InvalidInput();
        return true;
    }
    Size = 2;
    C = IsSurrogate(u) ? InvalidInput() : u;
    return true;
}

bool TUCS2Codec::EncodeChar(UCS4Char c, std::vector<Byte>& out) {
    if (c > 0xFFFF || IsSurrogate(c)) return false;
    PutUnit(out, c, BigEndian());
    return true;
}

// ---------------------------------------------------------------------------------------------
// UCS-4

namespace {
// Entry i is the rank of the i-th byte in the stream, with 0 as the most significant. The same
// table therefore serves both decoding and encoding.
const int kOrder1234[4] = {0, 1, 2, 3};
const int kOrder4321[4] = {3, 2, 1, 0};
const int kOrder2143[4] = {1, 0, 3, 2};
const int kOrder3412[4] = {2, 3, 0, 1};
} // namespace

const int* TUCS4BECodec::OctetOrder() const { return kOrder1234; }
const int* TUCS4LECodec::OctetOrder() const { return kOrder4321; }
const int* TUCS4_2143Codec::OctetOrder() const { return kOrder2143; }
const int* TUCS4_3412Codec::OctetOrder() const { return kOrder3412; }

// Bytes are placed by rank. With kOrder2143, the stream 01 00 00 F6 puts 01 at bit 16 and F6 at
// bit 8, which gives 0x1F600. One to three bytes left at the end form one bad character of that
// size.
bool TUCS4Codec::DecodeChar(UCS4Char& C, Integer& Size) {
    Byte bytes[4] = {0, 0, 0, 0};
    Integer got = 0;
    while (got < 4 && ReadByte(bytes[got])) ++got;
    if (got == 0) return false;
    Size = got;
    if (got < 4) {
        C = InvalidInput();
        return true;
    }
    const int* order = OctetOrder();
    UCS4Char v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<UCS4Char>(bytes[i]) << (8 * (3 - order[i]));
    C = (v > 0x10FFFF || IsSurrogate(v)) ? InvalidInput() : v;
    return true;
}

bool TUCS4Codec::EncodeChar(UCS4Char c, std::vector<Byte>& out) {
    if (c > 0x10FFFF || IsSurrogate(c)) return false;
    const int* order = OctetOrder();
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<Byte>(c >> (8 * (3 - order[i]))));
    return true;
}

// ---------------------------------------------------------------------------------------------
// US-ASCII and single-byte code pages

bool TUSASCIICodec::DecodeChar(UCS4Char& C, Integer& Size) {
    Byte b = 0;
    if (!ReadByte(b)) return false;
    Size = 1;
    C = b < 0x80 ? b : InvalidInput();
    return true;
}

bool TUSASCIICodec::EncodeChar(UCS4Char c, std::vector<Byte>& out) {
    if (c >= 0x80) return false;
    out.push_back(static_cast<Byte>(c));
    return true;
}

// Lies beyond 0x10FFFF, so it cannot collide with a real character.
constexpr UCS4Char kUnmapped = 0xFFFFFFFF;

// Both directions of one code page. It is const once built, so codec instances can share it
// without locking.
struct TSingleByteCodec::Table {
    UCS4Char ToUnicode[256];
    std::unordered_map<UCS4Char, Byte> FromUnicode;
};

// Builds the table for an ICU converter on first use and takes it from the cache afterwards. The
// lock is held while building, so two threads cannot build the same page. If ICU cannot open the
// converter, the entry stays empty and a later attempt tries again.
TSingleByteCodec::TSingleByteCodec(const String& Name, const char* IcuName) : fName(Name) {
    static std::mutex lock;
    static std::map<std::string, std::shared_ptr<const Table>> cache;
    std::lock_guard<std::mutex> guard(lock);
    auto& entry = cache[IcuName];
    if (!entry) {
        UErrorCode err = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open(IcuName, &err);
        if (U_FAILURE(err) || !cnv) throw EConvertError(u"Character encoding scheme not supported.");
        // By default ICU substitutes a character for an unassigned byte. Stopping turns that into
        // an error, which the loop records as unmapped.
        ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        auto table = std::make_shared<Table>();
        for (int b = 0; b < 256; ++b) {
            const char in = static_cast<char>(b);
            UChar outBuf[4];
            // ICU functions do nothing when handed a failed status, so one unassigned byte would
            // otherwise spoil the rest of the table.
            err = U_ZERO_ERROR;
            ucnv_reset(cnv);
            const int32_t len = ucnv_toUChars(cnv, outBuf, 4, &in, 1, &err);
            UCS4Char c = kUnmapped;
            // Only bytes that give exactly one non-surrogate unit are mapped, so a lead byte or a
            // multi-unit result counts as unmapped.
            if (U_SUCCESS(err) && len == 1 && !IsSurrogate(outBuf[0])) c = outBuf[0];
            table->ToUnicode[b] = c;
            // emplace keeps the first entry, so if two bytes decode to the same character, the
            // lower one is used for encoding.
            if (c != kUnmapped) table->FromUnicode.emplace(c, static_cast<Byte>(b));
        }
        ucnv_close(cnv);
        entry = table;
    }
    fTable = entry;
}

bool TSingleByteCodec::DecodeChar(UCS4Char& C, Integer& Size) {
    Byte b = 0;
    if (!ReadByte(b)) return false;
    Size = 1;
    const UCS4Char c = fTable->ToUnicode[b];
    C = c == kUnmapped ? InvalidInput() : c;
    return true;
}

bool TSingleByteCodec::EncodeChar(UCS4Char c, std::vector<Byte>& out) {
    const auto it = fTable->FromUnicode.find(c);
    if (it == fTable->FromUnicode.end()) return false;
    out.push_back(it->second);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Repository

namespace {

// The names are bare pointers and are not copied, so they must be string literals or live as long
// as the table.
struct CodecEntry {
    const char16_t* Name;                     // canonical name, as the codec reports it
    std::vector<const char16_t*> Aliases;     // further names it answers to
    std::function<TUnicodeCodec*()> Create;
};

// The factory returns a new heap object that belongs to the caller.
template <class T> std::function<TUnicodeCodec*()> Make() {
    return [] { return static_cast<TUnicodeCodec*>(new T()); };
}

// ICU is not touched until the factory runs, so listing a code page costs nothing and its absence
// shows only when the codec is requested.
std::function<TUnicodeCodec*()> MakeSingle(const char16_t* name, const char* icuName) {
    return [name, icuName] { return static_cast<TUnicodeCodec*>(new TSingleByteCodec(name, icuName)); };
}

// Built once, on first use, and unchanged afterwards, so pointers to its entries stay valid. The
// generic names UTF-16, UCS-2 and UCS-4 select the little-endian codecs. A name must appear under
// one entry only, because the search stops at the first match.
const std::vector<CodecEntry>& Codecs() {
    static const std::vector<CodecEntry> codecs = [] {
        std::vector<CodecEntry> v = {
            {u"UTF-8", {u"csUTF8"}, Make<TUTF8Codec>()},
            {u"UTF-16LE", {u"UTF-16", u"csUTF16LE"}, Make<TUTF16LECodec>()},
            {u"UTF-16BE", {u"csUTF16BE"}, Make<TUTF16BECodec>()},
            {u"UCS-2LE", {u"UCS-2", u"ISO-10646-UCS-2", u"csUnicode"}, Make<TUCS2LECodec>()},
            {u"UCS-2BE", {}, Make<TUCS2BECodec>()},
            {u"UCS-4LE", {u"UCS-4", u"ISO-10646-UCS-4", u"csUCS4"}, Make<TUCS4LECodec>()},
            {u"UCS-4BE", {}, Make<TUCS4BECodec>()},
            {u"UCS-4-2143", {}, Make<TUCS4_2143Codec>()},
            {u"UCS-4-3412", {}, Make<TUCS4_3412Codec>()},
            {u"US-ASCII",
             {u"ASCII", u"ANSI_X3.4-1968", u"ANSI_X3.4-1986", u"iso-ir-6", u"ISO_646.irv:1991", u"ISO646-US",
              u"us", u"IBM367", u"cp367", u"csASCII"},
             Make<TUSASCIICodec>()},
            {u"ISO-8859-1",
             {u"ISO_8859-1:1987", u"ISO_8859-1", u"iso-ir-100", u"latin1", u"l1", u"IBM819", u"CP819",
              u"csISOLatin1"},
             MakeSingle(u"ISO-8859-1", "ISO-8859-1")},
            {u"ISO-8859-2", {u"ISO_8859-2:1987", u"ISO_8859-2", u"iso-ir-101", u"latin2", u"l2", u"csISOLatin2"},
             MakeSingle(u"ISO-8859-2", "ISO-8859-2")},
            {u"ISO-8859-3", {u"ISO_8859-3:1988", u"ISO_8859-3", u"iso-ir-109", u"latin3", u"l3", u"csISOLatin3"},
             MakeSingle(u"ISO-8859-3", "ISO-8859-3")},
            {u"ISO-8859-4", {u"ISO_8859-4:1988", u"ISO_8859-4", u"iso-ir-110", u"latin4", u"l4", u"csISOLatin4"},
             MakeSingle(u"ISO-8859-4", "ISO-8859-4")},
            {u"ISO-8859-5", {u"ISO_8859-5:1988", u"ISO_8859-5", u"iso-ir-144", u"cyrillic", u"csISOLatinCyrillic"},
             MakeSingle(u"ISO-8859-5", "ISO-8859-5")},
            {u"ISO-8859-6",
             {u"ISO_8859-6:1987", u"ISO_8859-6", u"iso-ir-127", u"ECMA-114", u"ASMO-708", u"arabic",
              u"csISOLatinArabic"},
             MakeSingle(u"ISO-8859-6", "ISO-8859-6")},
            {u"ISO-8859-7",
             {u"ISO_8859-7:1987", u"ISO_8859-7", u"iso-ir-126", u"ELOT_928", u"ECMA-118", u"greek", u"greek8",
              u"csISOLatinGreek"},
             MakeSingle(u"ISO-8859-7", "ISO-8859-7")},
            {u"ISO-8859-8", {u"ISO_8859-8:1988", u"ISO_8859-8", u"iso-ir-138", u"hebrew", u"csISOLatinHebrew"},
             MakeSingle(u"ISO-8859-8", "ISO-8859-8")},
            {u"ISO-8859-9", {u"ISO_8859-9:1989", u"ISO_8859-9", u"iso-ir-148", u"latin5", u"l5", u"csISOLatin5"},
             MakeSingle(u"ISO-8859-9", "ISO-8859-9")},
            {u"ISO-8859-10", {u"ISO_8859-10:1992", u"iso-ir-157", u"latin6", u"l6", u"csISOLatin6"},
             MakeSingle(u"ISO-8859-10", "ISO-8859-10")},
            {u"ISO-8859-11", {u"ISO_8859-11"}, MakeSingle(u"ISO-8859-11", "ISO-8859-11")},
            {u"ISO-8859-13", {u"csISO885913"}, MakeSingle(u"ISO-8859-13", "ISO-8859-13")},
            {u"ISO-8859-14",
             {u"ISO_8859-14:1998", u"ISO_8859-14", u"iso-ir-199", u"latin8", u"l8", u"iso-celtic", u"csISO885914"},
             MakeSingle(u"ISO-8859-14", "ISO-8859-14")},
            {u"ISO-8859-15", {u"ISO_8859-15", u"Latin-9", u"csISO885915"}, MakeSingle(u"ISO-8859-15", "ISO-8859-15")},
            {u"windows-874", {u"cp874", u"cswindows874"}, MakeSingle(u"windows-874", "windows-874-2000")},
            {u"windows-1250", {u"cp1250", u"cswindows1250"}, MakeSingle(u"windows-1250", "windows-1250")},
            {u"windows-1251", {u"cp1251", u"cswindows1251"}, MakeSingle(u"windows-1251", "windows-1251")},
            {u"windows-1252", {u"cp1252", u"cswindows1252"}, MakeSingle(u"windows-1252", "windows-1252")},
            {u"windows-1253", {u"cp1253", u"cswindows1253"}, MakeSingle(u"windows-1253", "windows-1253")},
            {u"windows-1254", {u"cp1254", u"cswindows1254"}, MakeSingle(u"windows-1254", "windows-1254")},
            {u"windows-1255", {u"cp1255", u"cswindows1255"}, MakeSingle(u"windows-1255", "windows-1255")},
            {u"windows-1256", {u"cp1256", u"cswindows1256"}, MakeSingle(u"windows-1256", "windows-1256")},
            {u"windows-1257", {u"cp1257", u"cswindows1257"}, MakeSingle(u"windows-1257", "windows-1257")},
            {u"windows-1258", {u"cp1258", u"cswindows1258"}, MakeSingle(u"windows-1258", "windows-1258")},
        };
        return v;
    }();
    return codecs;
}

// Linear search, ignoring ASCII case, through canonical names and aliases. An unknown name gives
// null.
const CodecEntry* FindEntry(const String& alias) {
    for (const CodecEntry& e : Codecs()) {
        if (SameAsciiText(alias, e.Name)) return &e;
        for (const char16_t* a : e.Aliases)
            if (SameAsciiText(alias, a)) return &e;
    }
    return nullptr;
}

} // namespace

// Returns null both for an unknown name and for a code page ICU cannot open. Otherwise the caller
// owns the new codec, as IsSupported does through its unique_ptr.
TUnicodeCodec* TEncodingRepository::CreateCodecByAlias(const String& Alias) {
    const CodecEntry* e = FindEntry(Alias);
    if (!e) return nullptr;
    try {
        return e->Create();
    } catch (const EConvertError&) {
        return nullptr; // the code page is missing from this ICU build
    }
}

// Creates a codec and discards it, since a listed name alone does not prove that ICU has the page.
// For single-byte pages this also fills the table cache.
bool TEncodingRepository::IsSupported(const String& Alias) {
    std::unique_ptr<TUnicodeCodec> c(CreateCodecByAlias(Alias));
    return c != nullptr;
}

// Resolves the alias to its canonical name before comparing, so an ISO-8859-1 codec answers to
// latin1. This depends on Alias() returning the name used in the table.
bool TEncodingRepository::CodecAnswersTo(const TUnicodeCodec& Codec, const String& Alias) {
    const CodecEntry* e = FindEntry(Alias);
    return e && SameAsciiText(Codec.Alias(), e->Name);
}
