/*
 * Allocates zero-filled character buffers and moves text in and out of them.
 */
#include "runtime/iQRLPCharBuffers.h"

#include <cstring>

Char* QRLPCharStringBuff::MakeBuffer(Integer ACharSize) {
    QX_ASSERT(ACharSize >= 0);
    // The extra zeroed character ends a text that fills the whole capacity, since
    // CopyStringToBuffer writes no terminator.
    return new Char[static_cast<size_t>(ACharSize) + 1]();
}

void QRLPCharStringBuff::FreeBuffer(Char*& ABuffer) { delete[] ABuffer; }

String QRLPCharStringBuff::GetStringFormBuffer(const Char* ABufferDest) {
    if (!ABufferDest) return String();
    return String(ABufferDest);
}

Integer QRLPCharStringBuff::CopyStringToBuffer(const String& AStringSrc, Char* ABufferDest, Integer ABufferCharSize) {
    const Integer len = Length(AStringSrc);
    // Checked before anything is written; a text exactly as long as the capacity fits.
    if (ABufferCharSize < len)
        throw EQRLTooSmallBuffer(Format(u"Buffer pre zápis reťazca je príliš malý. Veľkosť buffera je %d znakov. "
                                        u"Pokus o zápis %d znakov",
                                        {ABufferCharSize, len}));
    // An empty text needs no buffer, so this comes before the null test.
    if (len == 0) return 0;
    // a missing buffer would be written through; refuse it instead
    if (!ABufferDest) throw EArgumentException(u"No buffer to write a text of " + IntToStr(len) + u" characters to");
    std::memcpy(ABufferDest, AStringSrc.data(), static_cast<size_t>(len) * sizeof(Char));
    return len;
}
