// Byte arrays without hand-written loops, and binary data as hexadecimal text.
#pragma once

#include <initializer_list>
#include <span>
#include <vector>

#include "platform/rtl/Encoding.h"

class Variant;

class QRLBytes {
public:
    QRLBytes() = delete;
    QX_EXCEPTION(EQRLBytes, Exception)

    // An open array of bytes (a byte array, a fixed array or a braced list).
    using TByteSpan = std::span<const Byte>;

    static Integer Length(const TBytes& ABytes) { return static_cast<Integer>(ABytes.size()); }
    static Integer Length(TByteSpan ABytes) { return static_cast<Integer>(ABytes.size()); }
    // Keeps the leading bytes; new bytes are zero, a negative length empties.
    static void SetLength(TBytes& ABytes, Integer NewLength);
    static TBytes Add(const TBytes& ASourceBytes, const TBytes& ABytes);
    static TBytes AdRange(std::span<const TBytes> ABytesArray);
    static TBytes AdRange(std::initializer_list<TBytes> ABytesArray) {
        return AdRange(std::span<const TBytes>(ABytesArray.begin(), ABytesArray.size()));
    }
    static bool Compare(const TBytes& ABuffer1, const TBytes& ABuffer2);
    static bool Compare(const TBytes& ABuffer1, TByteSpan ABuffer2);
    static TBytes Copy(const TBytes& ABytes) { return ABytes; }
    // The slice from the 0-based AStart of ALength bytes, both clamped to the array.
    static TBytes Copy(const TBytes& ABytes, Int64 AStart, Int64 ALength);
    // ASize bytes from memory (negative counts as 0); nil with a positive size raises EQRLBytes.
    static TBytes Copy(const void* AData, Int64 ASize);
    static TBytes Left(const TBytes& ABytes, Int64 ALength);
    static TBytes Right(const TBytes& ABytes, Int64 ALength);
    // ACount copies one after the other; empty for an empty array or a count below 1.
    static TBytes Dupe(const TBytes& ABytes, Integer ACount);
    // 0-based index of the first occurrence, -1 when none (also for an empty pattern).
    static Integer Pos(const TBytes& ASubBytes, const TBytes& ABytes);
    // Every non-overlapping occurrence, left to right; an empty pattern replaces nothing.
    static TBytes ReplaceBytes(const TBytes& ASourceBytes, const TBytes& AFromBytes, const TBytes& AToBytes);
    // The 8 bytes of the pointer value, least significant first; empty for nil.
    static TBytes PointerToBytes(const void* APointer);
    // Bytes 0..254 from the run-time library's generator; empty for a count below 1.
    static TBytes Random(Integer ACount);
    // A variant array of bytes with bounds 0..length-1 (an empty array for no bytes).
    static Variant ToVariant(const TBytes& AData);
};

class QRLBuffer {
public:
    QRLBuffer() = delete;
    QX_EXCEPTION(EHexadecimalConversion, Exception)

    // Two upper-case digits per byte, high nibble first, bytes in memory order.
    static String BinToHex(const void* AData, Integer ASize);
    static String BinToHex(const TBytes& AData);
    // The text's UTF-16 bytes: 4 digits per character.
    static String BinToHex(const String& AData);
    static String BinToHex(const TCodePageString& AData);
    static String BinToHex(const RawByteString& AData);

    // ASize must be the text's length div 2; digits of either case; an odd last character is ignored.
    static void HexToBin(const String& AHexStr, void* ADestData, Integer ASize);
    static void HexToBin(const TCodePageString& AHexStr, void* ADestData, Integer ASize);
    static void HexToBin(const RawByteString& AHexStr, void* ADestData, Integer ASize);
    // The destination is sized to the text's length div 2 bytes first.
    static void HexToBin(const String& AHexStr, TBytes& AData);
    static void HexToBin(const TCodePageString& AHexStr, TCodePageString& ADestData);
    static void HexToBin(const RawByteString& AHexStr, RawByteString& ADestData);
    // The bytes read back as UTF-16 text (an odd last byte is no character): the inverse of BinToHex of
    // a text.
    static void HexToBin(const String& AHexStr, String& AData);
    // Up to 4 bytes read as a little-endian number; more raise EHexadecimalConversion.
    static void HexToBin(const String& AHexStr, Cardinal& ADestData);
};
