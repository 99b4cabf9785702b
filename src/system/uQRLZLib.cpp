/*
 * Translates the framework's compression levels to the platform's when a compression stream is
 * made, and intercepts one particular seek on decompression streams.
 */
#include "system/uQRLZLib.h"

namespace {

TZCompressionLevel PlatformLevel(QRLZLib::TQRLZCompressionLevel l) {
    switch (l) {
    case QRLZLib::zcNone: return TZCompressionLevel::zcNone;
    case QRLZLib::zcFastest: return TZCompressionLevel::zcFastest;
    case QRLZLib::zcDefault: return TZCompressionLevel::zcDefault;
    case QRLZLib::zcMax: return TZCompressionLevel::zcMax;
    }
    // A value outside the four levels ends up uncompressed.
    return TZCompressionLevel::zcNone;
}

} // namespace

TQRLCustomZCompressionStream::TQRLCustomZCompressionStream(TStream* ADest,
                                                           QRLZLib::TQRLZCompressionLevel ACompressionLevel,
                                                           Integer AWindowBits)
    : TZCompressionStream(ADest, PlatformLevel(ACompressionLevel), AWindowBits) {}

Int64 TQRLZDecompressionStream::Seek(Int64 offset, TSeekOrigin origin) {
    // Both conditions must hold: an offset of -1 from the beginning or the end still goes to the
    // inherited seek.
    if (offset == -1 && origin == soCurrent) return 0;
    return TQRLCustomZDecompressionStream::Seek(offset, origin);
}
