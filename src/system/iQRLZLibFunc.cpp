/*
 * Moves data by plain stream copies with a zlib stream laid over one end: over the destination to
 * compress, over the source to decompress, so the copy counts uncompressed bytes either way.
 */
#include "system/iQRLZLibFunc.h"

#include "system/iQRLStreams.h"
#include "system/uQRLZLib.h"

namespace {
// The base-two logarithm of zlib's window: 15 gives 32768 bytes, the largest window; both
// directions use it, as a reader's window must not be smaller than the writer's.
constexpr Integer cWindowBits = 15;
}

Int64 QRLZLibFunc::Compress(TStream* ASource, TStream* ADestination, Int64 ACount, Integer ACompressionLevel) {
    TQRLZCompressionStream z(ADestination, QRLZLib::ConvertZCompressionLevel(ACompressionLevel), cWindowBits);
    const Int64 n = QRLStream::Copy(ASource, &z, ACount);
    z.Finish(); // here, so that a failing destination is reported
    return n;
}

Int64 QRLZLibFunc::CompressFromReader(TReader* ASource, TStream* ADestination, Int64 ACount,
                                      Integer ACompressionLevel) {
    TQRLZCompressionStream z(ADestination, QRLZLib::ConvertZCompressionLevel(ACompressionLevel), cWindowBits);
    const Int64 n = QRLStream::CopyFromReader(ASource, &z, ACount);
    z.Finish();
    return n;
}

Int64 QRLZLibFunc::Decompress(TStream* ASource, TStream* ADestination, Int64 ACount) {
    TQRLZDecompressionStream z(ASource, cWindowBits);
    return QRLStream::Copy(&z, ADestination, ACount);
}

Int64 QRLZLibFunc::DecompressToWriter(TStream* ASource, TWriter* ADestination, Int64 ACount) {
    TQRLZDecompressionStream z(ASource, cWindowBits);
    return QRLStream::CopyToWriter(&z, ADestination, ACount);
}
