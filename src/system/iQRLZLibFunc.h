// One-call compression and decompression between streams, readers and writers (plain zlib data, window
// bits 15). Each answers the number of uncompressed bytes that passed.
#pragma once

#include "platform/rtl/System.h"

class TStream;
class TReader;
class TWriter;

class QRLZLibFunc {
public:
    QRLZLibFunc() = delete;
    // ACount bytes of the source (all when ACount <= 0) compressed into the destination.
    static Int64 Compress(TStream* ASource, TStream* ADestination, Int64 ACount, Integer ACompressionLevel);
    // ACount bytes of the reader (ACount <= 0 copies nothing).
    static Int64 CompressFromReader(TReader* ASource, TStream* ADestination, Int64 ACount, Integer ACompressionLevel);
    // ACount uncompressed bytes (all when ACount <= 0) into the destination.
    static Int64 Decompress(TStream* ASource, TStream* ADestination, Int64 ACount);
    static Int64 DecompressToWriter(TStream* ASource, TWriter* ADestination, Int64 ACount);
};
