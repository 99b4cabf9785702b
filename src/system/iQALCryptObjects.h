// Certificate stores, certificates, and PKCS #7 signing and encryption of messages over OpenSSL.
//
// A system store is a folder of certificate files (PEM, DER, PKCS #12 without password) below the user's
// configuration folder: <config>/Zelvor Software/SystemCertificates/<location>/<store name>/. Private keys
// travel in the same files (a PEM key, or the key of a PKCS #12 file) or in a key file of the same folder;
// a certificate whose key the store holds can sign and decrypt.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

QX_EXCEPTION(ECryptoObjectsException, Exception)

enum TQxCryptCertSystemStoreLocation {
    csslCurrentUser,
    csslLocalMachine,
    csslCurrentService,
    csslServices,
    csslUsers,
    csslCurrentUserGroupPolicy,
    csslLocalMachineGroupPolicy,
    csslLocalMachineEnterprise
};

// The platform's location flags of each location.
Cardinal CertSystemStoreLocationFlags(TQxCryptCertSystemStoreLocation ALocation);
// The folder that holds the stores of a location (no trailing delimiter).
String CertSystemStoreLocationFolder(TQxCryptCertSystemStoreLocation ALocation);

// Hash algorithms for signing, content-encryption algorithms for encrypting.
enum TQxCryptAlgorithm {
    algRSA_RSA,
    algRSA_MD2RSA,
    algRSA_MD4RSA,
    algRSA_MD5RSA,
    algRSA_SETOAEP_RSA,
    algRSA_SHA1RSA,
    algRSA_SHA256RSA,
    algRSA_SHA384RSA,
    algRSA_SHA512RSA,
    algRSA_RC2CBC,
    algRSA_RC4,
    algRSA_DES_EDE3_CBC,
    algRSA_RC5_CBCPad
};
constexpr int QxCryptAlgorithmCount = 13;
// The object identifier ("1.2.840.113549.1.1.1"...) and the display name of each algorithm.
extern const char* const QxCryptAlgorithmOIDs[QxCryptAlgorithmCount];
extern const char16_t* const QxCryptAlgorithmNames[QxCryptAlgorithmCount];
// Whether an algorithm suits signing (a sound hash with RSA) or content encryption (a sound cipher).
bool QxCryptAlgorithmFitForSigning(TQxCryptAlgorithm AAlgorithm);
bool QxCryptAlgorithmFitForEncryption(TQxCryptAlgorithm AAlgorithm);

// A certificate with the properties a store keeps beside it; shared by counted duplicates.
struct TQxCertContext;
using PCCERT_CONTEXT = TQxCertContext*;
// A store's certificates, loaded when it opens.
struct TQxCertStore;
using HCERTSTORE = TQxCertStore*;

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT AContext);
void CertFreeCertificateContext(PCCERT_CONTEXT AContext);

class IQxCryptCertStore;
class IQxCryptCertificates;

class IQxCryptCertStores : public IInterface {
public:
    QX_INTERFACE_ID("{8C0A7424-CE85-424B-836A-DE9E206F57FA}")
    virtual Integer Count() = 0;
    virtual String Names(Integer Index) = 0;
    // Without regard to case; nil when no store has the name.
    virtual IPtr<IQxCryptCertStore> Stores(const String& Name) = 0;
    virtual IPtr<IQxCryptCertStore> Items(Integer Index) = 0;
};

class IQxCryptCertStore : public IInterface {
public:
    QX_INTERFACE_ID("{44515486-9990-4E0D-ACFF-74251B01BBA4}")
    virtual String Name() = 0;
    virtual String DisplayName() = 0;
    virtual IPtr<IQxCryptCertificates> Certificates() = 0;
};

class IQxCryptCertStoreInternals : public IInterface {
public:
    QX_INTERFACE_ID("{7052C127-0696-4B80-8D66-2F7508324C11}")
    virtual HCERTSTORE Store() = 0;
};

class IQxCryptCertificate : public IInterface {
public:
    QX_INTERFACE_ID("{D4720F33-217D-4317-8F17-D1898A82ED87}")
    virtual String SubjectName() = 0;
    virtual String IssuerName() = 0;
    // UTC.
    virtual TDateTime ValidFrom() = 0;
    virtual TDateTime ValidTo() = 0;
    virtual String DisplayName() = 0;
    // The SHA-1 thumbprint as Base64 text.
    virtual String Hash() = 0;
    virtual IPtr<IQxCryptCertStore> Store() = 0;
    // Upper-case hexadecimal, most significant byte first.
    virtual String SerialNumber() = 0;
    virtual String DescriptionName() = 0;
    virtual String ProviderName() = 0;
    virtual Cardinal ProviderType() = 0;
};

class IQxCryptCertificates : public IInterface {
public:
    QX_INTERFACE_ID("{C74997A0-37BB-4DBF-8324-52FF48368896}")
    virtual IPtr<IQxCryptCertificate> Items(Integer Index) = 0;
    virtual Integer Count() = 0;
    // By issuer and serial number; -1 when absent.
    virtual Integer IndexOf(const IPtr<IQxCryptCertificate>& ACertificate) = 0;
    // By Hash, case-sensitive; -1 when absent.
    virtual Integer IndexOf(const String& AHash) = 0;
};

class IQxCryptCertificateInternals : public IInterface {
public:
    QX_INTERFACE_ID("{293819C3-A5AF-468E-A603-1A582F26D731}")
    virtual PCCERT_CONTEXT Context() = 0;
    virtual bool AccessStateFlag() = 0;
    virtual void SetKeyProvider(const String& AProvName, Cardinal AProvType) = 0;
};

class IQxCryptSimpleSigner : public IInterface {
public:
    QX_INTERFACE_ID("{BA285013-4D0F-42EA-BF74-30935BA05038}")
    virtual TBytes Content() = 0;
    virtual IPtr<IQxCryptCertificate> Certificate() = 0;
    virtual bool Detached() = 0;
    virtual TQxCryptAlgorithm HashAlgorithm() = 0;
    virtual bool EncodeBase64() = 0;
    virtual void SetContent(const TBytes& AValue) = 0;
    virtual void SetCertificate(const IPtr<IQxCryptCertificate>& AValue) = 0;
    virtual void SetDetached(bool AValue) = 0;
    virtual void SetHashAlgorithm(TQxCryptAlgorithm AValue) = 0;
    virtual void SetEncodeBase64(bool AValue) = 0;
    virtual TBytes Sign() = 0;
    // False for any signature that does not hold, never an exception for it.
    virtual bool Verify(const TBytes& ASign) = 0;
    virtual TBytes DecodedMessage() = 0;
};

class IQxCryptSimpleEncrypter : public IInterface {
public:
    QX_INTERFACE_ID("{AF985BF4-ECDA-403C-9342-0A7D9577AE73}")
    virtual TBytes Content() = 0;
    virtual IPtr<IQxCryptCertificate> Certificate() = 0;
    virtual TQxCryptAlgorithm EncryptAlgorithm() = 0;
    virtual bool EncodeBase64() = 0;
    virtual void SetContent(const TBytes& AValue) = 0;
    virtual void SetCertificate(const IPtr<IQxCryptCertificate>& AValue) = 0;
    virtual void SetEncryptAlgorithm(TQxCryptAlgorithm AValue) = 0;
    virtual void SetEncodeBase64(bool AValue) = 0;
    virtual TBytes Encrypt() = 0;
    virtual TBytes Decrypt(const IPtr<IQxCryptCertStore>& AStore) = 0;
};

class TQxCrypt {
public:
    TQxCrypt() = delete;
    static IPtr<IQxCryptCertStores> GetCertSystemStores(TQxCryptCertSystemStoreLocation ALocation);
    static IPtr<IQxCryptSimpleSigner> CreateSimpleSigner();
    static IPtr<IQxCryptSimpleEncrypter> CreateSimpleEncrypter();
    static TBytes SignMessage(const TBytes& AMessage, const IPtr<IQxCryptCertificate>& ACert,
                              TQxCryptAlgorithm AHashAlgorithm, bool ADetached, bool AEncodeBase64);
    static TBytes EncryptMessage(const TBytes& AMessage, const IPtr<IQxCryptCertificate>& ACert,
                                 TQxCryptAlgorithm AEncryptAlgorithm, bool AEncodeBase64);
};

// Raises ECryptoObjectsException "Chyba CryptoAPI: (%d) \r\n%s" for the last failure of the crypto library
// (or of the system when the library reported none).
[[noreturn]] void RaiseCryptoAPIError();
