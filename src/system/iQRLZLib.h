// The framework's compression levels.
#pragma once

#include "platform/rtl/System.h"

class QRLZLib {
public:
    QRLZLib() = delete;
    enum TQRLZCompressionLevel { zcNone, zcFastest, zcDefault, zcMax };
    // Below 0: zcNone; 0 to 3: that ordinal; above 3: zcFastest.
    static TQRLZCompressionLevel ConvertZCompressionLevel(Integer ACompressionLevel);
};
