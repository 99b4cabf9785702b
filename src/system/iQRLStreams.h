// Stream chores: copying in growing chunks, comparing, byte arrays, code-page text, UTF-16 byte-order marks.
#pragma once

#include "platform/rtl/Classes.h"

class TReader;
class TWriter;

// Puts the stream back where it was when it leaves scope, also when what happens in between raises (that
// error is the one reported).
class TPositionKeeper {
public:
    explicit TPositionKeeper(TStream* AStream) : fStream(AStream), fPosition(AStream->Position()) {}
    ~TPositionKeeper() {
        try {
            fStream->SetPosition(fPosition);
        } catch (...) {
        }
    }
    TPositionKeeper(const TPositionKeeper&) = delete;
    TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
    TStream* fStream;
    Int64 fPosition;
};

class QRLStream {
public:
    QRLStream() = delete;

    // Copies from the source's position to the destination's; ACount <= 0 copies until the source ends.
    // Answers the bytes copied. The chunk grows 256, 1,024 ... 65,536 bytes.
    static Int64 Copy(TStream* ASource, TStream* ADestination, Int64 ACount);
    // Exactly ACount bytes (a short source raises EReadError); ACount <= 0 copies nothing.
    static Int64 CopyFromReader(TReader* ASource, TStream* ADestination, Int64 ACount);
    static Int64 CopyToWriter(TStream* ASource, TWriter* ADestination, Int64 ACount);
    // Same size and the same bytes, compared from position 0 in blocks of ABlockSize bytes.
    static bool Equal(TStream* AStream1, TStream* AStream2, Integer ABlockSize);
    // ACount bytes from APosition, the stream's position kept. AReadBuffer: all of them or EReadError;
    // otherwise what can be read.
    static TBytes ReadBytes(TStream* AStream, Integer APosition, Integer ACount, bool AReadBuffer);
    // The whole stream, position kept.
    static TBytes ReadBytes(TStream* AStream);
    static void WriteBytes(TStream* AStream, const TBytes& ABuffer);
    // The whole stream decoded from the code page (a byte-order mark is not skipped).
    static String ReadString(TStream* AStream, Integer ACodePage);
    // The text in the code page at the stream's position, without a byte-order mark or a length.
    static void WriteString(TStream* AStream, const String& AString, Integer ACodePage);
    // True when the stream starts with FF FE (ALittleEndian True) or FE FF (False); position kept.
    static bool ContainsUTF16(TStream* AStream, bool& ALittleEndian);
    static bool ContainsUTF16(TStream* AStream);
    // Re-encodes the whole stream in place; the position ends after the new bytes.
    static void ConvertEncoding(TStream* AStream, Integer ASourceCP, Integer ADestinationCP);
};
