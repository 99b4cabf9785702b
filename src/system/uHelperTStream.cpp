#include "system/uHelperTStream.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "runtime/iQRLTypeCasts.h"

// The record layouts are little-endian, as the code units are held in memory here.
static_assert(std::endian::native == std::endian::little);

namespace {

// Text stored with a prefix must fit its signed 32-bit length.
Integer CheckedLength(size_t length) {
    if (length > static_cast<size_t>(std::numeric_limits<Integer>::max()))
        throw EStreamError(u"String too long for the stream");
    return static_cast<Integer>(length);
}

// Reads Count items of T in pieces, so that a damaged length cannot make us reserve gigabytes before the
// stream turns out to be short.
template <class TText> TText ReadItems(TStream* stream, Integer count) {
    constexpr Integer cPiece = 1 << 16;
    TText result;
    while (count > 0) {
        const Integer n = std::min(count, cPiece);
        const size_t old = result.size();
        result.resize(old + static_cast<size_t>(n));
        stream->ReadBuffer(result.data() + old, static_cast<Int64>(n) * sizeof(typename TText::value_type));
        count -= n;
    }
    return result;
}

// Runs a read; when it is refused, the stream goes back to where the record began (a stream that cannot
// tell or set its position stays where the failure left it).
template <class TRead> String ReadRecord(TStream* stream, TRead read) {
    Int64 start = -1;
    try {
        start = stream->Position();
    } catch (const Exception&) {
    }
    try {
        return read();
    } catch (const EReadError&) {
        if (start >= 0) {
            try {
                stream->SetPosition(start);
            } catch (const Exception&) {
            }
        }
        throw;
    }
}

} // namespace

void TStreamHelper::WriteString(TStream* AStream, const String& AText) {
    QX_ASSERT(AStream != nullptr);
    const Integer n = CheckedLength(AText.size());
    AStream->WriteBuffer(&n, 4);
    if (n > 0) AStream->WriteBuffer(AText.data(), static_cast<Int64>(n) * 2);
}

String TStreamHelper::ReadString(TStream* AStream) {
    QX_ASSERT(AStream != nullptr);
    return ReadRecord(AStream, [&] {
        Integer n = 0;
        AStream->ReadBuffer(&n, 4);
        return n <= 0 ? String() : ReadItems<String>(AStream, n);
    });
}

void TStreamHelper::WriteUTF8String(TStream* AStream, const String& AText) {
    QX_ASSERT(AStream != nullptr);
    const UTF8String utf8 = QRLTypeCast::StringToUTF8String(AText);
    const Integer m = CheckedLength(utf8.Data.size());
    AStream->WriteBuffer(&m, 4);
    if (m > 0) AStream->WriteBuffer(utf8.Data.data(), m);
}

String TStreamHelper::ReadUTF8String(TStream* AStream) {
    QX_ASSERT(AStream != nullptr);
    return ReadRecord(AStream, [&] {
        Integer m = 0;
        AStream->ReadBuffer(&m, 4);
        return m <= 0 ? String() : QRLTypeCast::UTF8StringToString(UTF8String(ReadItems<std::string>(AStream, m)));
    });
}
