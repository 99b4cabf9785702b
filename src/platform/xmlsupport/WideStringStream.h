// A memory stream over the UTF-16 code units of a string, as little-endian bytes.
#pragma once

#include "platform/rtl/Classes.h"

class TUtilsWideStringStream : public TMemoryStream {
    QX_CLASS(TUtilsWideStringStream, TMemoryStream)
public:
    // The stream holds S and stands at its start.
    explicit TUtilsWideStringStream(const String& S = String());
    // The content read back as UTF-16 code units (an odd last byte is dropped).
    String DataString();
};
