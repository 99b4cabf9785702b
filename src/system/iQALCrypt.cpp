#include "system/iQALCrypt.h"

#include "platform/rtl/Encoding.h"
#include "runtime/iQRLStrings.h"
#include "system/iQRLBuffers.h"

namespace {
// The cipher's key material: start key, multiplier and increment.
constexpr uint16_t cStartKey = 0x5A3C;
constexpr uint16_t cMultiplier = 0x7E15;
constexpr uint16_t cIncrement = 0x2B67;

TBytes AnsiBytes(const String& AText) { return TEncoding::Default()->GetBytes(AText); }
} // namespace

TBytes QALCrypt::Encrypt(const TBytes& AData) {
    TBytes work = AnsiBytes(QRLString::Random(1));
    work.resize(1);
    work.insert(work.end(), AData.begin(), AData.end());
    TBytes out(work.size());
    uint16_t key = cStartKey;
    for (size_t i = 0; i < work.size(); ++i) {
        out[i] = static_cast<Byte>(work[i] ^ (key >> 8));
        key = static_cast<uint16_t>((out[i] + key) * cMultiplier + cIncrement);
    }
    return out;
}

TBytes QALCrypt::Decrypt(const TBytes& AData) {
    if (AData.empty()) return {};
    TBytes plain(AData.size());
    uint16_t key = cStartKey;
    for (size_t i = 0; i < AData.size(); ++i) {
        plain[i] = static_cast<Byte>(AData[i] ^ (key >> 8));
        key = static_cast<uint16_t>((AData[i] + key) * cMultiplier + cIncrement);
    }
    return TBytes(plain.begin() + 1, plain.end());
}

String QALPassword::Scramble(const String& APassword) {
    TBytes c = QALCrypt::Encrypt(AnsiBytes(APassword));
    const TBytes tail = AnsiBytes(QRLString::Random(4));
    c.insert(c.end(), tail.begin(), tail.end());
    return QRLBuffer::BinToHex(c);
}

String QALPassword::Unscramble(const String& AHexPassword) {
    TBytes bytes;
    QRLBuffer::HexToBin(AHexPassword, bytes);
    bytes.resize(bytes.size() > 4 ? bytes.size() - 4 : 0);
    return TEncoding::Default()->GetString(QALCrypt::Decrypt(bytes));
}

bool QALPassword::Verify(const String& AScrambledPwd1, const String& AScrambledPwd2) {
    return Unscramble(AScrambledPwd1) == Unscramble(AScrambledPwd2);
}
