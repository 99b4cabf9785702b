// QRLPCharStringBuff: text across a C-style boundary in caller-owned UTF-16 buffers.
// Capacities are in characters; a copied text is never terminated nor cut short.
#pragma once

#include "platform/rtl/SysUtils.h"

class QRLPCharStringBuff {
public:
    QRLPCharStringBuff() = delete;

    QX_EXCEPTION(EQRLTooSmallBuffer, Exception)

    // A zero-filled block for ACharSize characters and a terminating U+0000; free it with FreeBuffer.
    static Char* MakeBuffer(Integer ACharSize);
    // Releases a block from MakeBuffer; the reference keeps its value.
    static void FreeBuffer(Char*& ABuffer);
    // The text up to the first U+0000; a null pointer gives an empty text.
    static String GetStringFormBuffer(const Char* ABufferDest);
    // Copies the text to the start of the buffer and returns its length; raises EQRLTooSmallBuffer
    // (the buffer untouched) when the text is longer than ABufferCharSize.
    static Integer CopyStringToBuffer(const String& AStringSrc, Char* ABufferDest, Integer ABufferCharSize);
};
