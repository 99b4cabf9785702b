// Byte strings, Base64 text and raw blocks of wide characters (the byte functions of QRLString are
// declared with the class in iQRLStrings.h and defined in iQRLStringsBytes.cpp).
#pragma once

#include "runtime/iQRLStrings.h"

class TStream;

class QRLAnsiString {
public:
    // Only "A"-"Z" become "a"-"z"; other bytes and the code page stay.
    static AnsiString LowerCase(const AnsiString& s);
    static RawByteString LowerCase(const RawByteString& s);
};

class QRLBase64 {
public:
    // RFC 4648 alphabet, padded with "=", no line breaks.
    static String EncodeBase64(const TBytes& aData);
    // The whole stream from its start; the position is kept. A missing stream is an assertion failure.
    static String EncodeBase64(TStream* aStream);
    // Characters outside the alphabet (white space, "=", anything else) are skipped; never fails.
    static TBytes DecodeBase64(const String& aText);
};

// Raw blocks of UTF-16 characters, 2 bytes each. Out of memory raises EOutOfMemory.
class QRLMem {
public:
    static Char* CharAllocMem(NativeUInt aSize);
    static void CharGetMem(Char*& aP, NativeInt aLength);
    // Keeps the content up to the smaller size; a length of 0 frees the block and clears AP.
    static void CharReallocMem(Char*& aP, NativeInt aLength);
    // AP keeps its value.
    static void CharFreeMem(Char* aP);
    static void CharFreeMem(Char* aP, NativeInt aLength);
};
