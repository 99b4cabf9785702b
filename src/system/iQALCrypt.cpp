/*
 * Computes digests, CRC-32 values and scrambled passwords over byte blocks. Digests go through one
 * object per calculation, which wraps an OpenSSL context: CreateHashObject picks the class,
 * Initialize starts it, Hash feeds it and Finalize reads the result. The CRC functions share one
 * table and one update loop and differ in start value and final inversion. Password scrambling
 * puts the byte cipher between a code page 1250 conversion and hexadecimal text.
 */
#include "system/iQALCrypt.h"

#include <array>

#include <openssl/evp.h>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Encoding.h"
#include "runtime/iQRLStrings.h"
#include "system/iQRLBuffers.h"

namespace {

// The cipher's key material: start key, multiplier and increment (all modulo 65536).
constexpr uint16_t cStartKey = 0x6B3D;
constexpr uint16_t cMultiplier = 0xC6A5;
constexpr uint16_t cIncrement = 0x58BF;

// Built once, on first use; C++ makes other threads wait for the initialisation. Entry n is byte n
// after eight shift steps: 0x80 is shifted down to 1 in seven steps, and the eighth gives
// 0xEDB88320.
const std::array<uint32_t, 256>& CrcTable() {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

// Neither inverts r at the start nor at the end; that is left to the callers. With size 0 the data
// pointer is not read and r comes back unchanged.
uint32_t CrcUpdate(uint32_t r, const void* data, size_t size) {
    const auto& t = CrcTable();
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) r = (r >> 8) ^ t[(r ^ p[i]) & 0xFF];
    return r;
}

// The default ANSI encoding, code page 1250.
TBytes Ansi1250(const String& s) { return TEncoding::Default()->GetBytes(s); }

} // namespace

void EQALShaHash::UnsupportedHashAlgorithm(TShaHashAlgoritm AAlgorithm) {
    throw EQALShaHash(Format(u"Nepodporovaný algoritmus(%d)", {static_cast<int>(AAlgorithm)}));
}

// ---- QALCrypt ----

TBytes QALCrypt::Encrypt(const TBytes& AData) {
    TBytes work;
    work.reserve(AData.size() + 1);
    // Every output byte feeds the running key, so this leading byte changes all that follows and
    // equal data seldom gives equal output.
    work.push_back(static_cast<Byte>(QRLString::Random(1)[0]));
    work.insert(work.end(), AData.begin(), AData.end());
    TBytes out(work.size());
    uint16_t k = cStartKey;
    for (size_t i = 0; i < work.size(); ++i) {
        out[i] = static_cast<Byte>(work[i] ^ (k >> 8));
        // The key advances by the output byte. A leading byte 0x41 becomes 0x41 ^ 0x6B = 0x2A, and
        // (0x2A + 0x6B3D) * 0xC6A5 + 0x58BF leaves 0x3C22 modulo 65536, so the next byte is mixed
        // with 0x3C.
        k = static_cast<uint16_t>((uint32_t(out[i]) + k) * cMultiplier + cIncrement);
    }
    return out;
}

TBytes QALCrypt::Decrypt(const TBytes& AData) {
    // Without this return, begin() + 1 below would step past the end of an empty array. A single
    // byte is just the random one and gives an empty result.
    if (AData.empty()) return {};
    TBytes plain(AData.size());
    uint16_t k = cStartKey;
    for (size_t i = 0; i < AData.size(); ++i) {
        plain[i] = static_cast<Byte>(AData[i] ^ (k >> 8));
        // Must use the enciphered byte, as Encrypt does, or the two key sequences part after the
        // first byte.
        k = static_cast<uint16_t>((uint32_t(AData[i]) + k) * cMultiplier + cIncrement);
    }
    return TBytes(plain.begin() + 1, plain.end());
}

// ---- QALPassword ----

String QALPassword::Scramble(const String& APassword) {
    // A password of three characters gives 1 + 3 + 4 = 8 bytes, thus 16 hexadecimal digits.
    const TBytes c = QALCrypt::Encrypt(Ansi1250(APassword));
    const TBytes tail = Ansi1250(QRLString::Random(4));
    return QRLBuffer::BinToHex(QRLBytes::Add(c, tail));
}

String QALPassword::Unscramble(const String& AHexPassword) {
    TBytes bytes;
    QRLBuffer::HexToBin(AHexPassword, bytes);
    // Signed, because three bytes minus four must give -1 and not a huge unsigned count. Input of
    // four bytes or fewer ends as an empty password.
    const Int64 keep = static_cast<Int64>(bytes.size()) - 4;
    bytes = keep > 0 ? QRLBytes::Copy(bytes, 0, keep) : TBytes();
    const TBytes plain = QALCrypt::Decrypt(bytes);
    return TEncoding::Default()->GetString(plain);
}

// The scrambled texts can't be compared directly, since their random bytes differ from call to
// call.
bool QALPassword::Verify(const String& AScrambledPwd1, const String& AScrambledPwd2) {
    return Unscramble(AScrambledPwd1) == Unscramble(AScrambledPwd2);
}

// ---- QALCRC32 ----

Cardinal QALCRC32::Calc(const void* ABuffer, Integer ABufSize) {
    // A negative size counts as zero, and an empty block gives 0.
    return CrcUpdate(0xFFFFFFFFu, ABuffer, ABufSize > 0 ? static_cast<size_t>(ABufSize) : 0) ^ 0xFFFFFFFFu;
}

Cardinal QALCRC32::Calc(const TBytes& ABuffer) {
    if (ABuffer.size() > static_cast<size_t>(INT32_MAX)) throw ERangeError(u"Range check error");
    return Calc(ABuffer.data(), static_cast<Integer>(ABuffer.size()));
}

Cardinal QALCRC32::Calc(const String& ABuffer) {
    TBytes b;
    b.reserve(ABuffer.size() * 2);
    for (Char c : ABuffer) {
        b.push_back(static_cast<Byte>(c & 0xFF));
        b.push_back(static_cast<Byte>(c >> 8));
    }
    return Calc(b);
}

// Starting at 0xFFFFFFFF, passing each result on as the next AStart and inverting the last one
// gives the value of Calc over all blocks together.
Cardinal QALCRC32::CalcEx(const void* ABuffer, Integer ABufSize, Cardinal AStart) {
    return CrcUpdate(AStart, ABuffer, ABufSize > 0 ? static_cast<size_t>(ABufSize) : 0);
}

Cardinal QALCRC32::CalcSameAsPHP(const void* ABuffer, Integer ABufSize, Cardinal AStart) {
    // the block is an array of 32,768 bytes at most; callers rely on the refusal beyond it
    if (ABufSize > 32768) throw ERangeError(u"Range check error");
    return CrcUpdate(AStart, ABuffer, ABufSize > 0 ? static_cast<size_t>(ABufSize) : 0) ^ 0xFFFFFFFFu;
}

// ---- QALShaHash ----

QALShaHash::TSHAHash::~TSHAHash() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(fContext)); }

void QALShaHash::TSHAHash::Start(const void* AMessageDigest) {
    // A second Start reuses the context and begins a new digest in it.
    if (!fContext) fContext = EVP_MD_CTX_new();
    if (!fContext || !EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(fContext), static_cast<const EVP_MD*>(AMessageDigest),
                                        nullptr))
        throw EQALShaHash(u"Digest initialisation failed");
}

void QALShaHash::TSHAHash::Update(const void* ABuffer, Integer ACount) {
    QX_ASSERT(fContext);
    // HashOfStream relies on this when its last read returns nothing.
    if (ACount <= 0) return;
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(fContext), ABuffer, static_cast<size_t>(ACount));
}

TBytes QALShaHash::TSHAHash::Finish() {
    QX_ASSERT(fContext);
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // OpenSSL sets len to the digest's own size, 20 bytes for SHA-1 and 16 for MD5. The context
    // needs a new Start before it takes more data.
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(fContext), md, &len);
    return TBytes(md, md + len);
}

void QALShaHash::TSHA1Hash::Initialize() { Start(EVP_sha1()); }
void QALShaHash::TMD5Hash::Initialize() { Start(EVP_md5()); }

void QALShaHash::TSHA2Hash::Initialize() {
    switch (fHashVersion) {
    case SHA256: Start(EVP_sha256()); break;
    case SHA384: Start(EVP_sha384()); break;
    case SHA512: Start(EVP_sha512()); break;
    }
}

void QALShaHash::TSHA3Hash::Initialize() {
    switch (fHashLength) {
    case 28: Start(EVP_sha3_224()); break;
    case 32: Start(EVP_sha3_256()); break;
    case 48: Start(EVP_sha3_384()); break;
    case 64: Start(EVP_sha3_512()); break;
    default: throw EQALShaHash(Format(u"Nepodporovaný algoritmus(%d)", {fHashLength}));
    }
}

std::unique_ptr<QALShaHash::TSHAHash> QALShaHash::CreateHashObject(TShaHashAlgoritm AAlgorithm) {
    switch (AAlgorithm) {
    case aSHA1: return std::make_unique<TSHA1Hash>();
    case aSHA256: return std::make_unique<TSHA2Hash>(SHA256);
    case aSHA384: return std::make_unique<TSHA2Hash>(SHA384);
    case aSHA512: return std::make_unique<TSHA2Hash>(SHA512);
    case aMD5: return std::make_unique<TMD5Hash>();
    case aSHA3_224: return std::make_unique<TSHA3Hash>(28);
    case aSHA3_256: return std::make_unique<TSHA3Hash>(32);
    case aSHA3_384: return std::make_unique<TSHA3Hash>(48);
    case aSHA3_512: return std::make_unique<TSHA3Hash>(64);
    // The two HMAC values of the enumeration have no class here and end in this exception.
    default: EQALShaHash::UnsupportedHashAlgorithm(AAlgorithm);
    }
}

TBytes QALShaHash::HashOfBuffer(const void* ABuffer, Cardinal ACount, TShaHashAlgoritm AAlgorithm) {
    auto h = CreateHashObject(AAlgorithm);
    h->Initialize();
    // Hash takes a signed count: feed large blocks in pieces.
    const auto* p = static_cast<const uint8_t*>(ABuffer);
    uint64_t left = ACount;
    while (left > 0) {
        // A count of 0x90000000 doesn't fit a signed Integer and goes in as 0x40000000, 0x40000000
        // and 0x10000000. A count of 0 skips the loop and gives the digest of the empty message.
        const Integer n = static_cast<Integer>(std::min<uint64_t>(left, 0x40000000u));
        h->Hash(p, n);
        p += n;
        left -= static_cast<uint64_t>(n);
    }
    return h->Finalize();
}

TBytes QALShaHash::HashOfBytes(const TBytes& ABytes, TShaHashAlgoritm AAlgorithm) {
    if (ABytes.size() > UINT32_MAX) throw ERangeError(u"Range check error");
    return HashOfBuffer(ABytes.data(), static_cast<Cardinal>(ABytes.size()), AAlgorithm);
}

TBytes QALShaHash::HashOfString(const String& AString, TShaHashAlgoritm AAlgorithm) {
    // the digest of the text's code page 1250 bytes, so that it matches the published one for plain text
    return HashOfBytes(Ansi1250(AString), AAlgorithm);
}

TBytes QALShaHash::HashOfStream(TStream* AStream, TShaHashAlgoritm AAlgorithm) {
    QX_ASSERT(AStream);
    auto h = CreateHashObject(AAlgorithm);
    h->Initialize();
    AStream->SetPosition(0);
    const Integer size = StreamBufferSize();
    TBytes buffer(static_cast<size_t>(size), 0);
    Int64 n;
    // A read shorter than the buffer is taken as the end. A stream of 65,546 bytes takes two
    // reads, 65,536 and 10; one of exactly 65,536 bytes takes a second read that returns 0.
    do {
        n = AStream->Read(buffer.data(), size);
        h->Hash(buffer.data(), static_cast<Integer>(n));
    } while (n >= size);
    return h->Finalize();
}
