/*
 * Converts strings to raw bytes and back, encodes and decodes Base64, and hands out character
 * buffers from the C heap. Conversions that depend on a code page go through UTF-16 text, while
 * AnsiBytesOf copies the stored bytes as they are. The stream form of EncodeBase64 only collects
 * the bytes and leaves the encoding to the array form. QRLMem's buffers come from malloc, calloc
 * or realloc, so they must go back through CharFreeMem or CharReallocMem, not delete.
 */
#include "runtime/iQRLStringsBytes.h"

#include <cstdlib>
#include <limits>

#include "platform/rtl/Classes.h"
#include "runtime/iQRLEncodings.h"

TBytes QRLString::BytesOf(const String& aString) { return TEncoding::Unicode()->GetBytes(aString); }

String QRLString::StringOf(const TBytes& aBytes) { return TEncoding::Unicode()->GetString(aBytes); }

AnsiString QRLString::AnsiStringOf(const TBytes& aBytes) {
    const TEncoding* ansi = TEncoding::ANSI();
    return AnsiString(UnicodeToCodePage(ansi->GetString(aBytes), DefaultSystemCodePage));
}

// Differs from AnsiStringOf in its target: the code page is fixed by the result type instead of
// taken from the process default.
TQxAnsiString QRLString::QxAnsiStringOf(const TBytes& aBytes) {
    return TQxAnsiString(
        UnicodeToCodePage(QRLEncoding::AnsiEncoding()->GetString(aBytes), TQxAnsiString::FixedCodePage));
}

TBytes QRLString::AnsiBytesOf(const TCodePageString& aString) {
    return TBytes(aString.Data.begin(), aString.Data.end());
}

TBytes QRLString::AnsiBytesOf(const RawByteString& aString) { return TBytes(aString.begin(), aString.end()); }

void QRLString::SetLength(String& s, Integer newLength) {
    // A negative length is caught before the cast, which would otherwise turn it into a huge
    // size_t.
    s.resize(newLength > 0 ? static_cast<size_t>(newLength) : 0, u'\0');
}

void QRLString::SetLength(TCodePageString& s, Integer newLength) {
    s.Data.resize(newLength > 0 ? static_cast<size_t>(newLength) : 0, '\0');
}

// QRLAnsiString

RawByteString QRLAnsiString::LowerCase(const RawByteString& s) {
    RawByteString out = s;
    // Folds ASCII letters only; bytes from 0x80 up fail the range test and stay unchanged in any
    // code page.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

AnsiString QRLAnsiString::LowerCase(const AnsiString& s) { return AnsiString(LowerCase(s.Data), s.CodePage); }

// QRLBase64

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverse of kAlphabet: 'a' gives 26, '0' gives 52, and -1 marks a character outside the alphabet,
// including '='.
int Base64Value(unsigned c) {
    if (c >= 'A' && c <= 'Z') return static_cast<int>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<int>(c - 'a') + 26;
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0') + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

// The output is pure ASCII, so the characters are the bytes themselves (as the US-ASCII encoding gives).
String QRLBase64::EncodeBase64(const TBytes& aData) {
    const size_t n = aData.size();
    String out;
    out.reserve((n + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        // Three bytes form one 24-bit group, cut into four 6-bit indexes: "Man" is 0x4D616E,
        // giving 19, 22, 5, 46 and so "TWFu".
        const uint32_t v = (uint32_t(aData[i]) << 16) | (uint32_t(aData[i + 1]) << 8) | aData[i + 2];
        out += Char(kAlphabet[(v >> 18) & 63]);
        out += Char(kAlphabet[(v >> 12) & 63]);
        out += Char(kAlphabet[(v >> 6) & 63]);
        out += Char(kAlphabet[v & 63]);
    }
    // A short last group is filled with zero bits and padded to four characters: "Ma" gives
    // "TWE=", "M" gives "TQ==".
    if (n - i == 2) {
        const uint32_t v = (uint32_t(aData[i]) << 16) | (uint32_t(aData[i + 1]) << 8);
        out += Char(kAlphabet[(v >> 18) & 63]);
        out += Char(kAlphabet[(v >> 12) & 63]);
        out += Char(kAlphabet[(v >> 6) & 63]);
        out += u'=';
    } else if (n - i == 1) {
        const uint32_t v = uint32_t(aData[i]) << 16;
        out += Char(kAlphabet[(v >> 18) & 63]);
        out += Char(kAlphabet[(v >> 12) & 63]);
        out += u"==";
    }
    return out;
}

// Encodes the whole stream from its start, wherever it stands, and restores the caller's position
// on success and on an exception alike.
String QRLBase64::EncodeBase64(TStream* aStream) {
    QX_ASSERT(aStream != nullptr);
    const Int64 saved = aStream->Position();
    TBytes data;
    try {
        const Int64 size = aStream->Size();
        aStream->SetPosition(0);
        data.resize(static_cast<size_t>(size));
        if (size > 0) aStream->ReadBuffer(data.data(), size);
    } catch (...) {
        aStream->SetPosition(saved);
        throw;
    }
    aStream->SetPosition(saved);
    return EncodeBase64(data);
}

// Characters outside the alphabet, line breaks and '=' among them, are skipped, so padding is
// optional and the count of leftover characters alone decides the tail.
TBytes QRLBase64::DecodeBase64(const String& aText) {
    TBytes out;
    out.reserve(aText.size() / 4 * 3 + 2);
    uint32_t acc = 0;
    int pending = 0;
    for (Char c : aText) {
        // Outside ASCII the US-ASCII substitute is no Base64 character either: skipped.
        if (c < 0x21 || c > 0x7F) continue;
        const int v = Base64Value(c);
        if (v < 0) continue;
        acc = (acc << 6) | static_cast<uint32_t>(v);
        if (++pending == 4) {
            out.push_back(static_cast<Byte>(acc >> 16));
            out.push_back(static_cast<Byte>(acc >> 8));
            out.push_back(static_cast<Byte>(acc));
            acc = 0;
            pending = 0;
        }
    }
    // Three characters hold 18 bits, of which the low two are filler: "TWE" gives 0x4D, 0x61. A
    // single leftover character has only 6 bits and yields no byte.
    if (pending == 3) {
        out.push_back(static_cast<Byte>(acc >> 10));
        out.push_back(static_cast<Byte>(acc >> 2));
    } else if (pending == 2) {
        out.push_back(static_cast<Byte>(acc >> 4));
    }
    return out;
}

// QRLMem

namespace {
// Checks before doubling, since a wrapped product would allocate a block far smaller than
// requested.
size_t CharBytes(NativeUInt count) {
    if (count > std::numeric_limits<size_t>::max() / 2) throw EOutOfMemory(u"Out of memory");
    return static_cast<size_t>(count) * 2;
}
} // namespace

Char* QRLMem::CharAllocMem(NativeUInt aSize) {
    if (aSize == 0) return nullptr;
    // Halving CharBytes gives aSize again; the call is there for its range check. Unlike
    // CharGetMem, the block comes zeroed.
    void* p = std::calloc(CharBytes(aSize) / 2, 2);
    if (!p) throw EOutOfMemory(u"Out of memory");
    return static_cast<Char*>(p);
}

void QRLMem::CharGetMem(Char*& aP, NativeInt aLength) {
    if (aLength <= 0) {
        aP = nullptr;
        return;
    }
    void* p = std::malloc(CharBytes(static_cast<NativeUInt>(aLength)));
    if (!p) throw EOutOfMemory(u"Out of memory");
    aP = static_cast<Char*>(p);
}

// A null aP makes this a fresh allocation, and a length of zero or less frees the block.
// Characters gained by growing are uninitialised.
void QRLMem::CharReallocMem(Char*& aP, NativeInt aLength) {
    if (aLength <= 0) {
        std::free(aP);
        aP = nullptr;
        return;
    }
    void* p = std::realloc(aP, CharBytes(static_cast<NativeUInt>(aLength)));
    if (!p) throw EOutOfMemory(u"Out of memory"); // the old block stays valid
    aP = static_cast<Char*>(p);
}

void QRLMem::CharFreeMem(Char* aP) { std::free(aP); }

void QRLMem::CharFreeMem(Char* aP, NativeInt) { std::free(aP); }
