// Digests (SHA-1, SHA-2, MD5, SHA-3), CRC-32, a small byte cipher and the framework's password scrambling.
// The scrambling hides a stored password from a casual reader; it is obfuscation, not encryption.
#pragma once

#include <memory>

#include "platform/rtl/SysUtils.h"

class TStream;

enum TShaHashAlgoritm {
    aSHA1,
    aSHA256,
    aSHA384,
    aSHA512,
    aMD5,
    aSHA3_224,
    aSHA3_256,
    aSHA3_384,
    aSHA3_512,
    aHMAC_SHA256,
    aHMAC_SHA512
};

class EQALShaHash : public Exception {
    QX_EXCEPTION_BODY(EQALShaHash, Exception)
public:
    // "Nepodporovaný algoritmus(%d)" with the algorithm's ordinal.
    [[noreturn]] static void UnsupportedHashAlgorithm(TShaHashAlgoritm AAlgorithm);
};

class QALCrypt {
public:
    QALCrypt() = delete;
    // One random byte in front, then the data, each byte mixed with a running 16-bit key.
    static TBytes Encrypt(const TBytes& AData);
    static TBytes Decrypt(const TBytes& AData);
};

class QALPassword {
public:
    QALPassword() = delete;
    // Upper-case hexadecimal text: the enciphered password (code page 1250) and four random bytes.
    static String Scramble(const String& APassword);
    static String Unscramble(const String& AHexPassword);
    // Both scrambles stand for the same password (case-sensitive).
    static bool Verify(const String& AScrambledPwd1, const String& AScrambledPwd2);
};

class QALCRC32 {
public:
    QALCRC32() = delete;
    // The standard CRC-32 (reflected, polynomial 0xEDB88320).
    static Cardinal Calc(const void* ABuffer, Integer ABufSize);
    static Cardinal Calc(const TBytes& ABuffer);
    // Over the UTF-16 bytes, low byte first.
    static Cardinal Calc(const String& ABuffer);
    // The register from AStart, not inverted at either end, so that blocks can be chained.
    static Cardinal CalcEx(const void* ABuffer, Integer ABufSize, Cardinal AStart);
    // The register from AStart, inverted at the end.
    static Cardinal CalcSameAsPHP(const void* ABuffer, Integer ABufSize, Cardinal AStart);
};

class QALShaHash {
public:
    QALShaHash() = delete;

    // One digest: Initialize once, Hash any number of times, Finalize once (the raw digest).
    class TSHAHash : public TObject {
        QX_CLASS(TSHAHash, TObject)
    public:
        ~TSHAHash() override;
        virtual void Initialize() = 0;
        virtual void Hash(const void* ABuffer, Integer ACount) = 0;
        virtual TBytes Finalize() = 0;

    protected:
        // The digest context of the cryptographic library, made by Initialize.
        void Start(const void* AMessageDigest);
        void Update(const void* ABuffer, Integer ACount);
        TBytes Finish();

    private:
        void* fContext = nullptr;
    };
    class TSHA1Hash : public TSHAHash {
        QX_CLASS(TSHA1Hash, TSHAHash)
    public:
        void Initialize() override;
        void Hash(const void* ABuffer, Integer ACount) override { Update(ABuffer, ACount); }
        TBytes Finalize() override { return Finish(); }
    };
    enum TSHA2Version { SHA256, SHA384, SHA512 };
    class TSHA2Hash : public TSHAHash {
        QX_CLASS(TSHA2Hash, TSHAHash)
    public:
        explicit TSHA2Hash(TSHA2Version AHashVersion) : fHashVersion(AHashVersion) {}
        void Initialize() override;
        void Hash(const void* ABuffer, Integer ACount) override { Update(ABuffer, ACount); }
        TBytes Finalize() override { return Finish(); }

    private:
        TSHA2Version fHashVersion;
    };
    class TMD5Hash : public TSHAHash {
        QX_CLASS(TMD5Hash, TSHAHash)
    public:
        void Initialize() override;
        void Hash(const void* ABuffer, Integer ACount) override { Update(ABuffer, ACount); }
        TBytes Finalize() override { return Finish(); }
    };
    class TSHA3Hash : public TSHAHash {
        QX_CLASS(TSHA3Hash, TSHAHash)
    public:
        // 28, 32, 48 or 64 bytes.
        explicit TSHA3Hash(Integer AHashLength) : fHashLength(AHashLength) {}
        void Initialize() override;
        void Hash(const void* ABuffer, Integer ACount) override { Update(ABuffer, ACount); }
        TBytes Finalize() override { return Finish(); }

    private:
        Integer fHashLength;
    };

    static TBytes HashOfBytes(const TBytes& ABytes, TShaHashAlgoritm AAlgorithm);
    // Over the text's UTF-16 bytes (low byte first), so that distinct texts never meet through a code page.
    static TBytes HashOfString(const String& AString, TShaHashAlgoritm AAlgorithm);
    // The whole stream from its start; the stream is left at its end.
    static TBytes HashOfStream(TStream* AStream, TShaHashAlgoritm AAlgorithm);
    // The read buffer of HashOfStream.
    static Integer StreamBufferSize() { return 65536; }

    // The caller frees the object.
    static std::unique_ptr<TSHAHash> CreateHashObject(TShaHashAlgoritm AAlgorithm);
    static TBytes HashOfBuffer(const void* ABuffer, Cardinal ACount, TShaHashAlgoritm AAlgorithm);
};
