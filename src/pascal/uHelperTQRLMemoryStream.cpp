/*
 * Brings text into a memory stream as UTF-16 little-endian, whatever encoding its bytes came in.
 * The loaders share two steps: ReadRest takes the remaining bytes of a source stream, and
 * AppendUtf16 converts them and writes at the target's position. LoadScriptFile puts a choice of
 * encoding between the two, so it needs the whole content in memory first.
 */
#include "pascal/uHelperTQRLMemoryStream.h"

#include <memory>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "runtime/iQRLEncodings.h"

namespace {

constexpr Integer kUtf16LE = 1200;

// A position at or past the end gives an empty array, and nothing is read then.
TBytes ReadRest(TStream* AStream) {
    const Int64 rest = AStream->Size() - AStream->Position();
    TBytes bytes(rest > 0 ? size_t(rest) : 0);
    if (!bytes.empty()) AStream->ReadBuffer(bytes.data(), Int64(bytes.size()));
    return bytes;
}

void AppendUtf16(TQRLMemoryStream& AThis, const TBytes& ABytes, const TEncoding* ASource) {
    std::unique_ptr<TEncoding> unicode(QRLEncoding::NewEncoding(kUtf16LE));
    const TBytes converted = QRLEncoding::Convert(ABytes, ASource, unicode.get());
    if (!converted.empty()) AThis.WriteBuffer(converted.data(), Int64(converted.size()));
}

} // namespace

void TQRLMemoryStreamHelper::LoadFromFileAsUnicode(TQRLMemoryStream& AThis, const String& AFileName,
                                                   const TEncoding* ASourceEncoding) {
    TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStreamAsUnicode(AThis, &file, ASourceEncoding);
}

void TQRLMemoryStreamHelper::LoadFromStreamAsUnicode(TQRLMemoryStream& AThis, TStream* AStream,
                                                     const TEncoding* ASourceEncoding) {
    AppendUtf16(AThis, ReadRest(AStream), ASourceEncoding);
}

void TQRLMemoryStreamHelper::LoadScriptFile(TQRLMemoryStream& AThis, const String& AFileName,
                                            const TEncoding* AFallbackEncoding) {
    TBytes bytes;
    {
        // The inner block closes the file before detection and conversion begin.
        TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
        bytes = ReadRest(&file);
    }
    const TEncoding* byMark = nullptr;
    const Integer markLen = TEncoding::GetBufferEncoding(bytes, byMark, AFallbackEncoding);
    // A byte-order mark wins over the content. Without one, the strict UTF-8 test decides; plain
    // ASCII and an empty file pass it, so AFallbackEncoding is left for bytes that cannot be
    // UTF-8.
    if (markLen > 0) {
        bytes.erase(bytes.begin(), bytes.begin() + markLen);
        AppendUtf16(AThis, bytes, byMark);
    } else if (IsValidUtf8(bytes)) {
        AppendUtf16(AThis, bytes, TEncoding::UTF8());
    } else {
        AppendUtf16(AThis, bytes, AFallbackEncoding);
    }
}

bool IsValidUtf8(const TBytes& ABytes) {
    const size_t n = ABytes.size();
    size_t i = 0;
    while (i < n) {
        const Byte b = ABytes[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        // The lead byte gives the length and the top bits. C3 A9 has length 2: 0xC3 & 0x1F is 3,
        // and (3 << 6) | 0x29 is 0xE9.
        if ((b & 0xE0) == 0xC0) {
            len = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((ABytes[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (ABytes[i + k] & 0x3F);
        }
        // Indexed by sequence length, the smallest code point that needs that many bytes. C0 80
        // decodes to 0, below 0x80, and is refused.
        static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}
