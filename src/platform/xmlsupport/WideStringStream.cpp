/*
 * Turns a string into stream bytes and back, low byte first whatever the machine's byte order, so
 * "A" is stored as 41 00.
 */
#include "platform/xmlsupport/WideStringStream.h"

#include <vector>

TUtilsWideStringStream::TUtilsWideStringStream(const String& S) {
    std::vector<Byte> bytes;
    bytes.reserve(S.size() * 2);
    for (Char c : S) {
        bytes.push_back(static_cast<Byte>(c & 0xFF));
        bytes.push_back(static_cast<Byte>(c >> 8));
    }
    if (!bytes.empty()) WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    SetPosition(0);
}

String TUtilsWideStringStream::DataString() {
    // Reading moves the stream's position, so it is saved here and put back for callers that are
    // in the middle of reading.
    const Int64 keep = Position();
    SetPosition(0);
    std::vector<Byte> bytes(static_cast<size_t>(Size()));
    if (!bytes.empty()) ReadBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    SetPosition(keep);
    String s;
    s.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) s += static_cast<Char>(bytes[i] | (bytes[i + 1] << 8));
    return s;
}
