#include "system/iQRLZLib.h"

QRLZLib::TQRLZCompressionLevel QRLZLib::ConvertZCompressionLevel(Integer ACompressionLevel) {
    if (ACompressionLevel < 0) return zcNone;
    // more than the strongest asks for the strongest
    if (ACompressionLevel > 3) return zcMax;
    return static_cast<TQRLZCompressionLevel>(ACompressionLevel);
}
