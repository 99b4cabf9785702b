// Byte strings, Base64 text and raw blocks of wide characters. The byte functions of QRLString live in
// QRLStringBytes here and are reached as QRLString members once folded in.
#pragma once

#include "platform/rtl/Encoding.h"

class TStream;

struct QRLStringBytes {
    // UTF-16 little-endian, 2 bytes a character, no byte-order mark.
    static TBytes BytesOf(const String& aString);
    // UTF-16 little-endian bytes as text; an odd last byte is no character.
    static String StringOf(const TBytes& aBytes);
    static String UnicodeStringOf(const TBytes& aBytes) { return StringOf(aBytes); }
    // The bytes passed through the code page and back (default ANSI / 1250).
    static AnsiString AnsiStringOf(const TBytes& aBytes);
    static TQxAnsiString QxAnsiStringOf(const TBytes& aBytes);
    // The bytes unchanged.
    static TBytes AnsiBytesOf(const TCodePageString& aString);
    static TBytes AnsiBytesOf(const RawByteString& aString);
    static Integer ByteLength(const RawByteString& aText) { return static_cast<Integer>(aText.size()); }
    static Integer ByteLength(const TCodePageString& aText) { return aText.Length(); }
    static Integer ByteLength(const String& aText) { return static_cast<Integer>(aText.size()) * 2; }
    // New characters are zero; a negative length empties.
    static void SetLength(String& s, Integer newLength);
    static void SetLength(TCodePageString& s, Integer newLength);
};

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
