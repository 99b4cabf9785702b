// The framework's zlib stream classes over the platform's: plain zlib data, nothing of the framework around it.
#pragma once

#include "platform/rtl/ZLib.h"
#include "system/iQRLZLib.h"

class TQRLCustomZCompressionStream : public TZCompressionStream {
    QX_CLASS(TQRLCustomZCompressionStream, TZCompressionStream)
public:
    TQRLCustomZCompressionStream(TStream* ADest, QRLZLib::TQRLZCompressionLevel ACompressionLevel, Integer AWindowBits);
};

class TQRLZCompressionStream : public TQRLCustomZCompressionStream {
    QX_CLASS(TQRLZCompressionStream, TQRLCustomZCompressionStream)
public:
    using TQRLCustomZCompressionStream::TQRLCustomZCompressionStream;
};

class TQRLCustomZDecompressionStream : public TZDecompressionStream {
    QX_CLASS(TQRLCustomZDecompressionStream, TZDecompressionStream)
public:
    using TZDecompressionStream::TZDecompressionStream;
};

class TQRLZDecompressionStream : public TQRLCustomZDecompressionStream {
    QX_CLASS(TQRLZDecompressionStream, TQRLCustomZDecompressionStream)
public:
    using TQRLCustomZDecompressionStream::TQRLCustomZDecompressionStream;
    // A step of one byte back answers 0 and does nothing; every other seek is the platform's.
    Int64 Seek(Int64 offset, TSeekOrigin origin) override;
    using TStream::Seek;
};
