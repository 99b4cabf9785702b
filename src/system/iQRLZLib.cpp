#include "system/iQRLZLib.h"

QRLZLib::TQRLZCompressionLevel QRLZLib::ConvertZCompressionLevel(Integer ACompressionLevel) {
    if (ACompressionLevel < 0) return zcNone;
    // a value past the enumeration compresses fast, not strongest
    if (ACompressionLevel > 3) return zcFastest;
    return static_cast<TQRLZCompressionLevel>(ACompressionLevel);
}
