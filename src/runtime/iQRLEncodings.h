// Encodings by code page or name, conversions between code pages, byte-order marks, diacritics.
#pragma once

#include "platform/rtl/Encoding.h"

class TStream;

QX_EXCEPTION(EQRLEncoding, Exception)

class QRLEncoding {
public:
    // A new encoding the caller frees: 895 gives TQxEncodingCP895, the others the platform's encodings.
    // Raises EQRLEncoding "Nie je možné vytvoriť triedu pre kódovú stránku %d. [%s]" when none exists.
    static TEncoding* NewEncoding(Integer codePage);
    // "895   (Kamenicky)" exactly gives code page 895; other names go to the platform's lookup by name.
    static TEncoding* NewEncoding(const String& encodingName);

    // A byte-order mark is neither removed nor added.
    static TBytes Convert(const TBytes& bytes, const TEncoding* sourceEncoding, const TEncoding* destinationEncoding);
    static TBytes Convert(const TBytes& bytes, Integer sourceCodePage, Integer destinationCodePage);
    // The bytes of the text in the destination code page (1200: its UTF-16 little-endian bytes).
    static TBytes Convert(const String& text, Integer destinationCodePage);
    static TBytes Convert(const String& text, const TEncoding* encoding);

    // Writes the code page's byte-order mark (if it has one) at the start of Stream, which must be at 0.
    static void WritePreamble(TStream* stream, Integer codePage);
    // The machine's console (OEM) code page, -1 when it cannot be read.
    static Integer ConsoleCodePage();
    // Composed to form C and forced through the default ANSI code page.
    static String CorrectToAnsiCharacters(const String& text);
    // Base letters without their combining marks.
    static String RemoveDiacritics(const String& text);
    // The shared default ANSI encoding (code page 1250); callers never free it.
    static const TEncoding* AnsiEncoding();
};

// Creates and frees the default ANSI encoding.
void InitializeQRLEncodings();
void FinalizeQRLEncodings();
