/*
 * Presents folders of certificate and key files as certificate stores, and signs, verifies,
 * encrypts and decrypts PKCS #7 messages with what they hold. Opening a store reads its files into
 * a counted TQxCertStore. Certificate objects hold one reference on their context and one on that
 * data, so they can outlive the store object. The signer and the encrypter are filled through
 * setters and then do the work in one call, with FromInput and ToOutput handling Base64 at the
 * edges. OpenSSL failures surface as ECryptoObjectsException, except in Verify, which answers
 * false.
 */
#include "system/iQALCryptObjects.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <vector>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysInfo.h"
#include "runtime/iDateTime.h"
#include "runtime/iQRLStrings.h"
#include "runtime/iQRLStringsBytes.h"
#include "system/iQRLBuffers.h"
#include "system/iQRLSystem.h"

// Parallel to QxCryptAlgorithmNames: the same index means the same algorithm, so both tables must
// change together. The order is not numeric; the identifier ending in 1.1.6 stands before the one
// ending in 1.1.5.
const char* const QxCryptAlgorithmOIDs[QxCryptAlgorithmCount] = {
    "1.2.840.113549.1.1.1",  "1.2.840.113549.1.1.2",  "1.2.840.113549.1.1.3", "1.2.840.113549.1.1.4",
    "1.2.840.113549.1.1.6",  "1.2.840.113549.1.1.5",  "1.2.840.113549.1.1.11", "1.2.840.113549.1.1.12",
    "1.2.840.113549.1.1.13", "1.2.840.113549.3.2",    "1.2.840.113549.3.4",   "1.2.840.113549.3.7",
    "1.2.840.113549.3.9"};

const char16_t* const QxCryptAlgorithmNames[QxCryptAlgorithmCount] = {
    u"RSA",        u"MD2 RSA",    u"MD4 RSA",    u"MD5 RSA", u"SETOAEP RSA",  u"SHA1 RSA",   u"SHA256 RSA",
    u"SHA384 RSA", u"SHA512 RSA", u"RC2 CBC",    u"RC4",     u"DES EDE3 CBC", u"RC5 CBC Pad"};

namespace {

// The platform's codes of the failures this layer reports itself.
constexpr Integer NTE_BAD_ALGID = static_cast<Integer>(0x80090008u);
constexpr Integer CRYPT_E_NO_KEY_PROPERTY = static_cast<Integer>(0x8009200Bu);
constexpr Integer CRYPT_E_NO_DECRYPT_CERT = static_cast<Integer>(0x8009200Cu);

// The code is printed as a signed number: CRYPT_E_NO_DECRYPT_CERT, 0x8009200C, appears in the
// message as -2146885620.
[[noreturn]] void RaiseCryptoError(Integer ACode, String AMessage) {
    // the platform's Czech text of one error names the keys in the wrong case
    AMessage = QRLString::SearchReplace(AMessage, u" ani soukromý klíče", u", ani soukromé klíče", {srCase, srAll});
    throw ECryptoObjectsException(Format(u"Chyba CryptoAPI: (%d) \r\n%s", {ACode, AMessage}));
}

} // namespace

// Never returns. The newest entry of OpenSSL's error queue is reported, and only with an empty
// queue the operating system's last error. Sign, Encrypt and Decrypt clear the queue before they
// start, so that an old entry is not blamed on them.
void RaiseCryptoAPIError() {
    const unsigned long err = ERR_peek_last_error();
    if (err != 0) {
        char buf[256];
        ERR_error_string_n(err, buf, sizeof buf);
        // Empties the whole queue, so that the next failure on this thread does not report this
        // one again.
        ERR_clear_error();
        RaiseCryptoError(static_cast<Integer>(err), FromUtf8(buf));
    }
    const Cardinal code = GetLastOSError();
    RaiseCryptoError(static_cast<Integer>(code), SysErrorMessage(code));
}

bool QxCryptAlgorithmFitForSigning(TQxCryptAlgorithm AAlgorithm) {
    // MD2, MD4 and MD5 signatures can be forged; RSA alone and the ciphers are no hash at all
    switch (AAlgorithm) {
    case algRSA_SHA1RSA:
    case algRSA_SHA256RSA:
    case algRSA_SHA384RSA:
    case algRSA_SHA512RSA: return true;
    default: return false;
    }
}

bool QxCryptAlgorithmFitForEncryption(TQxCryptAlgorithm AAlgorithm) {
    // RC4 is broken, RC2 (40-bit keys by default) and RC5 are weak or unavailable; hashes are no cipher
    return AAlgorithm == algRSA_DES_EDE3_CBC;
}

namespace {

// Must cover the algorithms that QxCryptAlgorithmFitForSigning accepts. Given a null digest,
// OpenSSL would sign with the key's default digest instead of reporting an error.
const EVP_MD* DigestOf(TQxCryptAlgorithm AAlgorithm) {
    switch (AAlgorithm) {
    case algRSA_SHA1RSA: return EVP_sha1();
    case algRSA_SHA256RSA: return EVP_sha256();
    case algRSA_SHA384RSA: return EVP_sha384();
    case algRSA_SHA512RSA: return EVP_sha512();
    default: return nullptr;
    }
}

// ---- stores and contexts ----

struct TBioDeleter {
    void operator()(BIO* b) const { BIO_free(b); }
};
using TBio = std::unique_ptr<BIO, TBioDeleter>;

// A read-only memory BIO over the bytes; empty bytes have no buffer, which OpenSSL refuses as a null parameter.
TBio ContentBio(const TBytes& ABytes) {
    // Static because the BIO reads from the given memory in place and copies nothing. For the same
    // reason ABytes must outlive the returned BIO.
    static const uint8_t cNothing = 0;
    return TBio(BIO_new_mem_buf(ABytes.empty() ? &cNothing : ABytes.data(), static_cast<int>(ABytes.size())));
}

} // namespace

// A certificate with its optional private key, shared by reference count. It starts with a count
// of 1, which belongs to its creator, and owns Cert and Key until the last reference goes.
struct TQxCertContext {
    std::atomic<int> RefCount{1};
    X509* Cert = nullptr;
    EVP_PKEY* Key = nullptr;
    // the key-provider property: present when the store holds the private key, or once set
    bool HasProvInfo = false;
    String ProvName;
    Cardinal ProvType = 0;
    // Nonzero when the store's folder was writable at the time it was opened.
    Cardinal AccessState = 0;
    ~TQxCertContext() {
        X509_free(Cert);
        EVP_PKEY_free(Key);
    }
};

// Returns the same object with its count raised, not a copy, so a provider written through one
// holder is seen by the others. Null passes through.
PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT AContext) {
    if (AContext) ++AContext->RefCount;
    return AContext;
}

// Each call must match one creation or one duplication; the last one frees the certificate and its
// key.
void CertFreeCertificateContext(PCCERT_CONTEXT AContext) {
    if (AContext && --AContext->RefCount == 0) delete AContext;
}

namespace {
class TQxCryptCertStore;
}

// Counted: certificates and certificate lists keep the store's data alive, and learn through Owner whether
// the store object they came from still exists.
struct TQxCertStore {
    std::atomic<int> RefCount{1};
    std::vector<PCCERT_CONTEXT> Contexts;
    // Not counted. The store object sets it after opening and clears it in its destructor, so it
    // is either null or points to a living object.
    TQxCryptCertStore* Owner = nullptr;
    // Gives up just the store's own reference on each context; those that certificate objects
    // still hold live on.
    ~TQxCertStore() {
        for (PCCERT_CONTEXT c : Contexts) CertFreeCertificateContext(c);
    }
};

namespace {
// Accepts null, which stands for a store whose folder could not be opened.
HCERTSTORE StoreAddRef(HCERTSTORE AStore) {
    if (AStore) ++AStore->RefCount;
    return AStore;
}
void StoreRelease(HCERTSTORE AStore) {
    if (AStore && --AStore->RefCount == 0) delete AStore;
}
} // namespace

namespace {

// Holds a context for one scope, so that it is released even when an exception leaves the block.
// Copying is barred because two destructors would give back a single reference twice.
struct TContextRef {
    PCCERT_CONTEXT P;
    explicit TContextRef(PCCERT_CONTEXT AContext) : P(CertDuplicateCertificateContext(AContext)) {}
    ~TContextRef() { CertFreeCertificateContext(P); }
    TContextRef(const TContextRef&) = delete;
    TContextRef& operator=(const TContextRef&) = delete;
};

// A file that can't be opened gives an empty string. Reading stops at 16 MiB (4096 blocks of 4096
// bytes), so a larger file is cut there and not refused.
std::string ReadFileBytes(const std::filesystem::path& APath) {
    std::string data;
    if (FILE* f = std::fopen(APath.c_str(), "rb")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && data.size() < (16u << 20)) data.append(buf, n);
        std::fclose(f);
    }
    return data;
}

// Takes over ACert and AKey, whatever happens to them: they end in a context or are freed here.
// The caller must not touch either afterwards. AKey may be null.
void AddCertificate(TQxCertStore& AStore, X509* ACert, EVP_PKEY* AKey, const std::string& AFriendlyName) {
    // a certificate in two files is one certificate of the store, as the platform's stores keep it
    for (PCCERT_CONTEXT known : AStore.Contexts)
        if (X509_cmp(known->Cert, ACert) == 0) {
            // The duplicate may bring the key that the known certificate lacked, as when a plain
            // certificate file sorts before the .p12 file with the same certificate.
            if (!known->Key) known->Key = AKey;
            else EVP_PKEY_free(AKey);
            X509_free(ACert);
            return;
        }
    auto* c = new TQxCertContext();
    c->Cert = ACert;
    c->Key = AKey;
    if (!AFriendlyName.empty())
        X509_alias_set1(ACert, reinterpret_cast<const unsigned char*>(AFriendlyName.data()),
                        static_cast<int>(AFriendlyName.size()));
    AStore.Contexts.push_back(c);
}

// Every certificate and key a file holds; unreadable files give nothing.
void LoadStoreFile(const std::filesystem::path& APath, TQxCertStore& AStore, std::vector<EVP_PKEY*>& AKeys) {
    const std::string data = ReadFileBytes(APath);
    if (data.empty()) return;
    std::string ext = APath.extension().string();
    // Lower case makes .PFX count as .pfx. The unsigned parameter matters, because tolower is
    // undefined for negative char values.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char ch) { return std::tolower(ch); });
    TBio bio(BIO_new_mem_buf(data.data(), static_cast<int>(data.size())));
    // PKCS #12 is recognised by the extension, PEM by its BEGIN marker in the content, and
    // whatever is left is tried as a single DER certificate.
    if (ext == ".p12" || ext == ".pfx") {
        PKCS12* p12 = d2i_PKCS12_bio(bio.get(), nullptr);
        if (!p12) return;
        // The container's format encodes an empty password and an absent one differently, hence
        // the two attempts below.
        EVP_PKEY* key = nullptr;
        X509* cert = nullptr;
        STACK_OF(X509)* ca = nullptr;
        // store files carry no password, as the platform's stores keep their keys unprotected
        if (PKCS12_parse(p12, "", &key, &cert, &ca) || PKCS12_parse(p12, nullptr, &key, &cert, &ca)) {
            if (cert) AddCertificate(AStore, cert, key, std::string());
            else EVP_PKEY_free(key);
            // AddCertificate takes over each certificate of the list, so afterwards only the stack
            // itself is freed; freeing its elements too would release them twice.
            for (int i = 0; ca && i < sk_X509_num(ca); ++i) AddCertificate(AStore, sk_X509_value(ca, i), nullptr, {});
            sk_X509_free(ca);
        }
        PKCS12_free(p12);
        return;
    }
    if (data.find("-----BEGIN") != std::string::npos) {
        // The last argument is the passphrase for OpenSSL's default callback. With null there, an
        // encrypted key would make it prompt on the terminal.
        STACK_OF(X509_INFO)* infos = PEM_X509_INFO_read_bio(bio.get(), nullptr, nullptr, const_cast<char*>(""));
        for (int i = 0; infos && i < sk_X509_INFO_num(infos); ++i) {
            X509_INFO* info = sk_X509_INFO_value(infos, i);
            if (info->x509) {
                AddCertificate(AStore, info->x509, nullptr, {});
                // Ownership has moved to the store. The pointer must be cleared, or freeing infos
                // below would free the certificate as well.
                info->x509 = nullptr;
            }
            if (info->x_pkey && info->x_pkey->dec_pkey) {
                // A key can't be matched yet, since its certificate may be in a file still to be
                // read. It waits in AKeys until OpenStoreFolder has loaded them all.
                AKeys.push_back(info->x_pkey->dec_pkey);
                info->x_pkey->dec_pkey = nullptr;
            }
        }
        sk_X509_INFO_pop_free(infos, X509_INFO_free);
        ERR_clear_error();
        return;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data.data());
    if (X509* cert = d2i_X509(nullptr, &p, static_cast<long>(data.size()))) AddCertificate(AStore, cert, nullptr, {});
    ERR_clear_error();
}

// Returns null when the folder does not exist, but an empty store when it merely holds no
// certificates. The returned store has a count of 1 that belongs to the caller.
HCERTSTORE OpenStoreFolder(const String& AFolder) {
    namespace fs = std::filesystem;
    const fs::path folder(ToUtf8(AFolder));
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return nullptr;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec)) files.push_back(entry.path());
    // Directory order is arbitrary. Sorting fixes the order of the certificates and decides which
    // of two equal ones is kept: the one from the first file by name.
    std::sort(files.begin(), files.end());
    auto* store = new TQxCertStore();
    std::vector<EVP_PKEY*> keys;
    for (const auto& f : files) LoadStoreFile(f, *store, keys);
    const bool writable = ::access(folder.c_str(), W_OK) == 0;
    // keys of the files join the certificates they belong to
    for (PCCERT_CONTEXT c : store->Contexts) {
        // A loose key goes to the first certificate without a key that it fits. Its pointer is
        // then nulled, so the clean-up after the loop frees just the keys that found no
        // certificate.
        if (!c->Key)
            for (EVP_PKEY*& k : keys)
                if (k && X509_check_private_key(c->Cert, k) == 1) {
                    c->Key = k;
                    k = nullptr;
                    break;
                }
        // Covers keys from PKCS #12 files as well as those joined just above. Certificates without
        // a key keep HasProvInfo false, which makes their provider name empty and their type 0.
        if (c->Key) {
            c->HasProvInfo = true;
            c->ProvName = u"OpenSSL";
            c->ProvType = EVP_PKEY_get_base_id(c->Key) == EVP_PKEY_RSA ? 1 : 0; // PROV_RSA_FULL
        }
        c->AccessState = writable ? 1 : 0; // CERT_ACCESS_STATE_WRITE_PERSIST_FLAG
    }
    for (EVP_PKEY* k : keys) EVP_PKEY_free(k);
    ERR_clear_error();
    return store;
}

// Goes through the flags, so a value outside the enumeration becomes CurrentUser there. The
// default branch is left for 0x00090000, the one flag value without a case of its own.
const char16_t* LocationFolderName(TQxCryptCertSystemStoreLocation ALocation) {
    switch (CertSystemStoreLocationFlags(ALocation)) {
    case 0x00010000: return u"CurrentUser";
    case 0x00020000: return u"LocalMachine";
    case 0x00040000: return u"CurrentService";
    case 0x00050000: return u"Services";
    case 0x00060000: return u"Users";
    case 0x00070000: return u"CurrentUserGroupPolicy";
    case 0x00080000: return u"LocalMachineGroupPolicy";
    default: return u"LocalMachineEnterprise";
    }
}

// The platform's names of its well-known stores.
String LocalizedStoreName(const String& AName) {
    static const std::pair<const char16_t*, const char16_t*> names[] = {
        {u"MY", u"Personal"},
        {u"ROOT", u"Trusted Root Certification Authorities"},
        {u"CA", u"Intermediate Certification Authorities"},
        {u"TRUST", u"Enterprise Trust"},
        {u"ADDRESSBOOK", u"Other People"},
        {u"TRUSTEDPEOPLE", u"Trusted People"},
        {u"TRUSTEDPUBLISHER", u"Trusted Publishers"},
        {u"DISALLOWED", u"Untrusted Certificates"},
        {u"AUTHROOT", u"Third-Party Root Certification Authorities"}};
    for (const auto& n : names)
        if (QRLString::Same(AName, n.first, false)) return n.second;
    // Empty tells DisplayName to show the store's plain name.
    return String();
}

// ---- names, times and numbers of a certificate ----

String EntryText(const X509_NAME_ENTRY* AEntry) {
    // OpenSSL converts whichever string type the certificate uses to UTF-8 in a buffer it
    // allocates, which must go back through OPENSSL_free. A failed conversion gives an empty text.
    unsigned char* utf8 = nullptr;
    const int n = ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(AEntry));
    if (n < 0) return String();
    String s = FromUtf8(std::string_view(reinterpret_cast<const char*>(utf8), static_cast<size_t>(n)));
    OPENSSL_free(utf8);
    return s;
}

// The simple display name: common name, else unit, organisation, e-mail, else the first part; at most
// 127 characters, as the platform's buffer of 128 holds.
String SimpleDisplayName(const X509_NAME* AName) {
    String result;
    if (AName) {
        // The order of this list decides, not the order within the name: "O=Firm, OU=Sales" gives
        // "Sales". The search stops at the first attribute present, even if its text is empty; the
        // first entry is then the fallback.
        for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName, NID_pkcs9_emailAddress}) {
            const int i = X509_NAME_get_index_by_NID(AName, nid, -1);
            if (i >= 0) {
                result = EntryText(X509_NAME_get_entry(AName, i));
                break;
            }
        }
        if (result.empty() && X509_NAME_entry_count(AName) > 0) result = EntryText(X509_NAME_get_entry(AName, 0));
    }
    if (result.size() > 127) result.resize(127);
    return result;
}

// Gives the time in UTC, as OpenSSL returns it, with no shift to local time. Null or an unreadable
// time gives 0. A tm_year of 124 and a tm_mon of 0 become year 2024, month 1.
TDateTime AsnTimeToDateTime(const ASN1_TIME* ATime) {
    struct tm t{};
    if (!ATime || !ASN1_TIME_to_tm(ATime, &t)) return 0;
    return EncodeDateTime(static_cast<Word>(t.tm_year + 1900), static_cast<Word>(t.tm_mon + 1),
                          static_cast<Word>(t.tm_mday), static_cast<Word>(t.tm_hour), static_cast<Word>(t.tm_min),
                          static_cast<Word>(std::min(t.tm_sec, 59)), 0);
}

// ---- classes ----

class TQxCryptCertStore : public TInterfacedObject, public IQxCryptCertStoreInternals, public IQxCryptCertStore {
    // Leaves the methods of both interfaces to the subclass. The Owner pointer of the store data
    // has this type, so the data need not know the concrete store class.
    QX_CLASS(TQxCryptCertStore, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxCryptCertStoreInternals, IQxCryptCertStore)
};

// The provider name and type of one certificate, copied from its context when it is attached. The
// context pointer is not counted; the certificate object that owns this one holds the reference.
class TQxCryptCertificateProviderInfo : public TObject {
    QX_CLASS(TQxCryptCertificateProviderInfo, TObject)
public:
    // Must be called before the other methods. Without provider information in the context the
    // object stays unloaded and its getters answer an empty name and 0.
    void SetCertContext(PCCERT_CONTEXT ACertContext) {
        fCertContext = ACertContext;
        if (!fCertContext) throw ECryptoObjectsException(u"Nie je nastavený certifikačný kontext");
        fLoaded = fCertContext->HasProvInfo;
        if (fLoaded) {
            fProvName = fCertContext->ProvName;
            fProvType = fCertContext->ProvType;
        }
    }
    bool Loaded() const { return fLoaded; }
    String ProvName() const { return fLoaded ? fProvName : String(); }
    Cardinal ProvType() const { return fLoaded ? fProvType : 0; }
    void Write(const String& AProvName, Cardinal AProvType) {
        // Needs a context that had provider information when it was attached.
        QX_ASSERT(fLoaded);
        fProvName = AProvName;
        fProvType = AProvType;
        // Writing through to the shared context lets other certificate objects over it see the new
        // values, provided they have not cached their own copy yet.
        fCertContext->HasProvInfo = true;
        fCertContext->ProvName = AProvName;
        fCertContext->ProvType = AProvType;
    }

private:
    PCCERT_CONTEXT fCertContext = nullptr;
    bool fLoaded = false;
    String fProvName;
    Cardinal fProvType = 0;
};

// A view of one context. Names, dates and numbers are read from the X509 structure at each call;
// only the provider information is cached.
class TQxCryptCertificate : public TInterfacedObject, public IQxCryptCertificateInternals, public IQxCryptCertificate {
    QX_CLASS(TQxCryptCertificate, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxCryptCertificateInternals, IQxCryptCertificate)
public:
    // Takes its own references on both arguments, and the caller keeps its own. AStore may be
    // null, AContext may not.
    TQxCryptCertificate(PCCERT_CONTEXT AContext, HCERTSTORE AStore)
        : fContext(CertDuplicateCertificateContext(AContext)), fStore(StoreAddRef(AStore)) {
        QX_ASSERT(fContext != nullptr);
    }
    ~TQxCryptCertificate() override {
        CertFreeCertificateContext(fContext);
        StoreRelease(fStore);
    }

    String SubjectName() override { return SimpleDisplayName(X509_get_subject_name(fContext->Cert)); }
    String IssuerName() override { return SimpleDisplayName(X509_get_issuer_name(fContext->Cert)); }
    TDateTime ValidFrom() override { return AsnTimeToDateTime(X509_get0_notBefore(fContext->Cert)); }
    TDateTime ValidTo() override { return AsnTimeToDateTime(X509_get0_notAfter(fContext->Cert)); }
    String DisplayName() override {
        return Format(u"Vystavené pre: %s, vystavil: %s, platný do: %s",
                      {SubjectName(), IssuerName(), CFxDateTime::FormatDateTime(u"d.m.yyyy", ValidTo())});
    }
    // The SHA-1 digest of the certificate's DER form as Base64: 20 bytes become 28 characters. The
    // list's IndexOf by text compares against this value.
    String Hash() override {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (!X509_digest(fContext->Cert, EVP_sha1(), md, &n)) RaiseCryptoAPIError();
        return QRLBase64::EncodeBase64(TBytes(md, md + n));
    }
    // nil once the store object is gone
    IPtr<IQxCryptCertStore> Store() override;
    String SerialNumber() override {
        // the content octets of the DER integer, as the platform keeps them (a leading zero included)
        const ASN1_INTEGER* serial = X509_get0_serialNumber(fContext->Cert);
        unsigned char* der = nullptr;
        const int n = i2d_ASN1_INTEGER(const_cast<ASN1_INTEGER*>(serial), &der);
        if (n <= 0) return String();
        long len = 0;
        int tag = 0, cls = 0;
        // ASN1_get_object moves p past the tag and length bytes, while der must keep the start for
        // OPENSSL_free. Serial 128 is encoded as 02 02 00 80 and gives "0080".
        const unsigned char* p = der;
        String result;
        // Bit 0x80 of the result reports a malformed header; the serial number is then empty.
        if (!(ASN1_get_object(&p, &len, &tag, &cls, n) & 0x80)) result = QRLBuffer::BinToHex(p, static_cast<Integer>(len));
        OPENSSL_free(der);
        return result;
    }
    String DescriptionName() override {
        int len = 0;
        // The alias belongs to the certificate and is not freed here. PKCS12_parse sets it from
        // the friendly name in the container; certificates without one show their subject.
        const unsigned char* alias = X509_alias_get0(fContext->Cert, &len);
        if (alias && len > 0) {
            String s = FromUtf8(std::string_view(reinterpret_cast<const char*>(alias), static_cast<size_t>(len)));
            if (s.size() > 127) s.resize(127);
            return s;
        }
        return SubjectName();
    }
    String ProviderName() override { return ProviderInfo().ProvName(); }
    Cardinal ProviderType() override { return ProviderInfo().ProvType(); }

    PCCERT_CONTEXT Context() override { return fContext; }
    bool AccessStateFlag() override { return fContext->AccessState != 0; }
    void SetKeyProvider(const String& AProvName, Cardinal AProvType) override {
        ProviderInfo().Write(AProvName, AProvType);
    }

private:
    TQxCryptCertificateProviderInfo& ProviderInfo() {
        if (!fCryptKeyProviderInfo) {
            // Kept in a local pointer until the context is attached, so an exception leaves the
            // field null and the next call tries again.
            auto info = std::make_unique<TQxCryptCertificateProviderInfo>();
            info->SetCertContext(fContext);
            fCryptKeyProviderInfo = std::move(info);
        }
        return *fCryptKeyProviderInfo;
    }
    PCCERT_CONTEXT fContext;
    HCERTSTORE fStore; // the store's data, not the store object, so that nothing dangles and no cycle holds
    std::unique_ptr<TQxCryptCertificateProviderInfo> fCryptKeyProviderInfo;
};

// Lists the certificates of a store, creating the certificate objects on first access. It holds
// the store's data and not the store object, so it stays usable after that object is gone.
class TQxCryptCertificates : public TInterfacedObject, public IQxCryptCertificates {
    QX_CLASS(TQxCryptCertificates, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxCryptCertificates)
public:
    explicit TQxCryptCertificates(HCERTSTORE AStore) : fStore(StoreAddRef(AStore)) {}
    ~TQxCryptCertificates() override { StoreRelease(fStore); }

    IPtr<IQxCryptCertificate> Items(Integer Index) override {
        Fill();
        QX_ASSERT(Index >= 0 && Index < static_cast<Integer>(fCertificates.size()));
        return fCertificates[static_cast<size_t>(Index)];
    }
    Integer Count() override {
        Fill();
        return static_cast<Integer>(fCertificates.size());
    }
    // Compares issuer and serial number, not object identity, so a certificate taken from another
    // store is found too. An object that lacks the internal interface gives -1.
    Integer IndexOf(const IPtr<IQxCryptCertificate>& ACertificate) override {
        Fill();
        IPtr<IQxCryptCertificateInternals> other = Supports<IQxCryptCertificateInternals>(ACertificate);
        if (!other) return -1;
        X509* x = other->Context()->Cert;
        for (size_t i = 0; i < fCertificates.size(); ++i) {
            X509* c = Supports<IQxCryptCertificateInternals>(fCertificates[i])->Context()->Cert;
            if (X509_issuer_and_serial_cmp(c, x) == 0) return static_cast<Integer>(i);
        }
        return -1;
    }
    Integer IndexOf(const String& AHash) override {
        Fill();
        for (size_t i = 0; i < fCertificates.size(); ++i)
            if (fCertificates[i]->Hash() == AHash) return static_cast<Integer>(i);
        return -1;
    }

private:
    void Fill() {
        // Runs once, which keeps indexes and certificate objects the same for the life of the
        // list. Without store data the list stays empty.
        if (fFilled) return;
        fFilled = true;
        if (!fStore) return;
        for (PCCERT_CONTEXT c : fStore->Contexts)
            fCertificates.push_back(MakeIntf<IQxCryptCertificate, TQxCryptCertificate>(c, fStore));
    }
    std::vector<IPtr<IQxCryptCertificate>> fCertificates;
    bool fFilled = false;
    HCERTSTORE fStore;
};

// A store backed by one folder below its location. It owns a reference on the loaded data and
// shares that data with the certificates and the list it hands out.
class TQxCryptCertSystemStore : public TQxCryptCertStore {
    QX_CLASS(TQxCryptCertSystemStore, TQxCryptCertStore)
public:
    TQxCryptCertSystemStore(const String& AName, TQxCryptCertSystemStoreLocation ALocation)
        : fName(AName), fLocation(ALocation) {
        QX_ASSERT(!AName.empty());
        // A missing folder is no error here: the object still exists, Store answers null and the
        // certificate list is empty.
        Open();
    }
    ~TQxCryptCertSystemStore() override {
        // Certificates may keep the data alive after this object. Clearing Owner before the
        // release makes their Store method return nil instead of following a dangling pointer.
        if (fStore) fStore->Owner = nullptr;
        StoreRelease(fStore);
    }

    // Tries again when an earlier attempt found no folder. Once open, the store is not read again,
    // so files added later do not appear in it.
    bool Open() {
        if (!fStore) {
            fStore = OpenStoreFolder(CertSystemStoreLocationFolder(fLocation) + PathDelim + fName);
            if (fStore) fStore->Owner = this;
        }
        return fStore != nullptr;
    }
    String Name() override { return fName; }
    String DisplayName() override {
        const String n = LocalizedStoreName(fName);
        return n.empty() ? fName : n;
    }
    IPtr<IQxCryptCertificates> Certificates() override {
        // Created once and kept. The list refers to the data and not to this object, so the two do
        // not hold each other in a cycle.
        if (!fCertificates) fCertificates = MakeIntf<IQxCryptCertificates, TQxCryptCertificates>(fStore);
        return fCertificates;
    }
    HCERTSTORE Store() override { return fStore; }

private:
    String fName;
    TQxCryptCertSystemStoreLocation fLocation;
    HCERTSTORE fStore = nullptr;
    IPtr<IQxCryptCertificates> fCertificates;
};

IPtr<IQxCryptCertStore> TQxCryptCertificate::Store() {
    // The store object is reached through the shared data, because the certificate itself holds no
    // reference to it.
    if (!fStore || !fStore->Owner) return nullptr;
    return IPtr<IQxCryptCertStore>(static_cast<IQxCryptCertStore*>(fStore->Owner));
}

// The stores of one location, one for each subfolder. fNames and fStores are parallel and are
// filled just in the constructor, so an index stays valid for the object's life.
class TQxCryptCertSystemStores : public TInterfacedObject, public IQxCryptCertStores {
    QX_CLASS(TQxCryptCertSystemStores, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxCryptCertStores)
public:
    explicit TQxCryptCertSystemStores(TQxCryptCertSystemStoreLocation ALocation) {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::vector<std::string> names;
        // With a missing location folder the error goes to ec and the iterator is empty, which
        // leaves Count at 0 without an exception.
        for (const auto& entry : fs::directory_iterator(ToUtf8(CertSystemStoreLocationFolder(ALocation)), ec))
            if (entry.is_directory(ec)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        for (const auto& n : names) {
            fNames.push_back(FromUtf8(n));
            // Creating a store opens it at once, so building this list reads the certificate files
            // of the whole location.
            fStores.push_back(MakeIntf<IQxCryptCertStore, TQxCryptCertSystemStore>(fNames.back(), ALocation));
        }
    }
    Integer Count() override { return static_cast<Integer>(fNames.size()); }
    String Names(Integer Index) override {
        QX_ASSERT(Index >= 0 && Index < Count());
        return fNames[static_cast<size_t>(Index)];
    }
    IPtr<IQxCryptCertStore> Stores(const String& Name) override {
        for (size_t i = 0; i < fNames.size(); ++i)
            if (QRLString::Same(fNames[i], Name, false)) return fStores[i];
        return nullptr;
    }
    IPtr<IQxCryptCertStore> Items(Integer Index) override {
        QX_ASSERT(Index >= 0 && Index < Count());
        return fStores[static_cast<size_t>(Index)];
    }

private:
    std::vector<String> fNames;
    std::vector<IPtr<IQxCryptCertStore>> fStores;
};

// ---- messages ----

TBytes BioBytes(BIO* ABio) {
    char* data = nullptr;
    const long n = BIO_get_mem_data(ABio, &data);
    return n > 0 ? TBytes(data, data + n) : TBytes();
}

// Base64 text goes out as ASCII bytes, because both forms share one return type. FromInput is the
// inverse and needs the same flag value.
TBytes ToOutput(const TBytes& ARaw, bool AEncodeBase64) {
    if (!AEncodeBase64) return ARaw;
    const std::string ascii = UnicodeToCodePage(QRLBase64::EncodeBase64(ARaw), 0);
    return TBytes(ascii.begin(), ascii.end());
}

TBytes FromInput(const TBytes& AInput, bool AEncodeBase64) {
    if (!AEncodeBase64) return AInput;
    return QRLBase64::DecodeBase64(
        CodePageToUnicode(std::string_view(reinterpret_cast<const char*>(AInput.data()), AInput.size()), CP_USASCII));
}

// The returned context is not counted. Sign and Encrypt wrap it in a TContextRef to hold it while
// they work. A certificate object of another implementation, without the internal interface, fails
// the assertion.
PCCERT_CONTEXT ContextOf(const IPtr<IQxCryptCertificate>& ACert) {
    IPtr<IQxCryptCertificateInternals> internals = Supports<IQxCryptCertificateInternals>(ACert);
    QX_ASSERT(internals && internals->Context());
    return internals->Context();
}

struct TPkcs7Deleter {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
using TPkcs7 = std::unique_ptr<PKCS7, TPkcs7Deleter>;

// Returns null for empty or unreadable input: DoVerify answers false to it and Decrypt raises an
// error. d2i_PKCS7 advances the pointer it is given, hence the local p.
TPkcs7 ParsePkcs7(const TBytes& ADer) {
    const unsigned char* p = ADer.data();
    return TPkcs7(ADer.empty() ? nullptr : d2i_PKCS7(nullptr, &p, static_cast<long>(ADer.size())));
}

// The trusted certificates of the current user: the roots, with the intermediate authorities to build
// chains from.
X509_STORE* TrustedStore() {
    X509_STORE* store = X509_STORE_new();
    // The question is whom the signer's chain leads to. The message carries no signing time, so validity is
    // not judged against today (a stored signature would fail once its certificate expired), and the
    // certificate's intended uses are not narrowed to e-mail.
    X509_STORE_set_flags(store, X509_V_FLAG_NO_CHECK_TIME);
    X509_STORE_set_purpose(store, X509_PURPOSE_ANY);
    // Without the partial-chain flag OpenSSL wants the chain to end in a self-signed certificate.
    // An intermediate authority from the second folder can thus complete a chain, but the chain
    // must still reach a root.
    for (const char16_t* name : {u"ROOT", u"CA"}) {
        // Deleted directly and not through StoreRelease, which is right only because this store is
        // never shared and its count is still 1.
        std::unique_ptr<TQxCertStore> s(
            OpenStoreFolder(CertSystemStoreLocationFolder(csslCurrentUser) + PathDelim + name));
        if (!s) continue;
        // The X509_STORE takes its own reference on the certificate, so the opened folder may go
        // at the end of the loop body.
        for (PCCERT_CONTEXT c : s->Contexts) X509_STORE_add_cert(store, c->Cert);
    }
    ERR_clear_error();
    return store;
}

// Signs and verifies with one set of properties. Content, Detached and EncodeBase64 must have the
// same values for Verify as they had for Sign; the certificate and the hash algorithm are needed
// for signing alone.
class TQxCryptSimpleSigner : public TInterfacedObject, public IQxCryptSimpleSigner {
    QX_CLASS(TQxCryptSimpleSigner, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxCryptSimpleSigner)
public:
    TBytes Content() override { return fContent; }
    IPtr<IQxCryptCertificate> Certificate() override { return fCertificate; }
    bool Detached() override { return fDetached; }
    TQxCryptAlgorithm HashAlgorithm() override { return fHashAlgorithm; }
    bool EncodeBase64() override { return fEncodeBase64; }
    void SetContent(const TBytes& AValue) override { fContent = AValue; }
    void SetCertificate(const IPtr<IQxCryptCertificate>& AValue) override {
        QX_ASSERT(AValue);
        fCertificate = AValue;
    }
    void SetDetached(bool AValue) override { fDetached = AValue; }
    void SetHashAlgorithm(TQxCryptAlgorithm AValue) override { fHashAlgorithm = AValue; }
    void SetEncodeBase64(bool AValue) override { fEncodeBase64 = AValue; }
    TBytes DecodedMessage() override { return fDecodedMessage; }

    TBytes Sign() override {
        QX_ASSERT(fCertificate);
        // Keeps the context alive until the method ends, including an exit through one of the
        // exceptions below.
        TContextRef cert(ContextOf(fCertificate));
        // Checked before the key, so an unfit algorithm is reported first even when the
        // certificate has no private key.
        if (!QxCryptAlgorithmFitForSigning(fHashAlgorithm))
            RaiseCryptoError(NTE_BAD_ALGID, u"Invalid algorithm specified.");
        if (!cert.P->Key)
            RaiseCryptoError(CRYPT_E_NO_KEY_PROPERTY, u"Cannot find the certificate and private key for signing.");
        ERR_clear_error();
        // Binary keeps line ends as they are, and without attributes the signature covers the
        // content directly and carries no signing time. Partial delays the calculation, so that a
        // signer with the chosen digest can still be added.
        int flags = PKCS7_BINARY | PKCS7_NOATTR | PKCS7_PARTIAL;
        if (fDetached) flags |= PKCS7_DETACHED;
        // With the partial flag and no signer this gives an empty signed message. Signing here
        // directly would use the default digest and ignore fHashAlgorithm.
        TPkcs7 p7(PKCS7_sign(nullptr, nullptr, nullptr, nullptr, flags));
        if (!p7 || !PKCS7_sign_add_signer(p7.get(), cert.P->Cert, cert.P->Key, DigestOf(fHashAlgorithm), flags))
            RaiseCryptoAPIError();
        TBio in(ContentBio(fContent));
        // Only now is the content read and the signature calculated. The in BIO points into
        // fContent, which must not change before this call returns.
        if (!PKCS7_final(p7.get(), in.get(), flags)) RaiseCryptoAPIError();
        TBio out(BIO_new(BIO_s_mem()));
        if (!i2d_PKCS7_bio(out.get(), p7.get())) RaiseCryptoAPIError();
        return ToOutput(BioBytes(out.get()), fEncodeBase64);
    }

    // Malformed input, bad Base64 and raised errors all count as a failed check. DecodedMessage
    // changes only when an attached message with non-empty content passes; otherwise it keeps its
    // earlier value.
    bool Verify(const TBytes& ASign) override {
        try {
            const bool ok = DoVerify(ASign);
            // Both exits empty the error queue, so a failed check leaves nothing behind for a
            // later RaiseCryptoAPIError to report.
            ERR_clear_error();
            return ok;
        } catch (...) {
            ERR_clear_error();
            return false;
        }
    }

private:
    bool DoVerify(const TBytes& ASign) {
        TPkcs7 p7 = ParsePkcs7(FromInput(ASign, fEncodeBase64));
        if (!p7 || !PKCS7_type_is_signed(p7.get())) return false;
        // the digest each signer used must be fit for signing
        STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(p7.get());
        if (!signers || sk_PKCS7_SIGNER_INFO_num(signers) == 0) return false;
        // One signer with another digest, such as MD5, rejects the whole message. The four
        // accepted digests are those that Sign can produce.
        for (int i = 0; i < sk_PKCS7_SIGNER_INFO_num(signers); ++i) {
            X509_ALGOR* digest = nullptr;
            PKCS7_SIGNER_INFO_get0_algs(sk_PKCS7_SIGNER_INFO_value(signers, i), nullptr, &digest, nullptr);
            const ASN1_OBJECT* oid = nullptr;
            if (digest) X509_ALGOR_get0(&oid, nullptr, nullptr, digest);
            const int nid = oid ? OBJ_obj2nid(oid) : NID_undef;
            if (nid != NID_sha1 && nid != NID_sha256 && nid != NID_sha384 && nid != NID_sha512) return false;
        }
        const bool detachedMessage = PKCS7_get_detached(p7.get()) != 0;
        // The form must agree with the setting: a detached message carries no content to decode,
        // and an attached one would leave the given content unused.
        if (detachedMessage != fDetached) return false;
        std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> trusted(TrustedStore(), &X509_STORE_free);
        TBio out(BIO_new(BIO_s_mem()));
        // For an attached message the BIO is null, and OpenSSL checks the content inside the
        // message.
        TBio content(fDetached ? ContentBio(fContent) : nullptr);
        // No certificates are passed in, so the signer's own must be in the message; the trusted
        // store then has to complete its chain. The checked content is written to out.
        if (PKCS7_verify(p7.get(), nullptr, trusted.get(), content.get(), out.get(), PKCS7_BINARY) != 1) return false;
        if (!fDetached) {
            const TBytes decoded = BioBytes(out.get());
            // the message must hold the content this signer stands for, when it was given
            if (!fContent.empty() && decoded != fContent) return false;
            if (!decoded.empty()) fDecodedMessage = decoded;
        }
        return true;
    }

    TBytes fContent;
    IPtr<IQxCryptCertificate> fCertificate;
    bool fDetached = false;
    // This default is not fit for signing, so SetHashAlgorithm must be called before Sign.
    TQxCryptAlgorithm fHashAlgorithm = algRSA_RSA;
    bool fEncodeBase64 = false;
    TBytes fDecodedMessage;
};

// Works in both directions with one Content property: the plain data for Encrypt, the enciphered
// message for Decrypt. Decrypt ignores the certificate and the algorithm set here and takes both
// from the store and the message.
class TQxCryptSimpleEncrypter : public TInterfacedObject, public IQxCryptSimpleEncrypter {
    QX_CLASS(TQxCryptSimpleEncrypter, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxCryptSimpleEncrypter)
public:
    TBytes Content() override { return fContent; }
    IPtr<IQxCryptCertificate> Certificate() override { return fCertificate; }
    TQxCryptAlgorithm EncryptAlgorithm() override { return fEncryptAlgorithm; }
    bool EncodeBase64() override { return fEncodeBase64; }
    void SetContent(const TBytes& AValue) override {
        // Unlike the signer, this object refuses empty content.
        QX_ASSERT(!AValue.empty());
        fContent = AValue;
    }
    void SetCertificate(const IPtr<IQxCryptCertificate>& AValue) override {
        QX_ASSERT(AValue);
        fCertificate = AValue;
    }
    void SetEncryptAlgorithm(TQxCryptAlgorithm AValue) override { fEncryptAlgorithm = AValue; }
    void SetEncodeBase64(bool AValue) override { fEncodeBase64 = AValue; }

    TBytes Encrypt() override {
        QX_ASSERT(fCertificate);
        TContextRef cert(ContextOf(fCertificate));
        // One algorithm passes this test, which is why the cipher below can be written out. If
        // another becomes fit, it must be mapped to its own cipher there.
        if (!QxCryptAlgorithmFitForEncryption(fEncryptAlgorithm))
            RaiseCryptoError(NTE_BAD_ALGID, u"Invalid algorithm specified.");
        ERR_clear_error();
        // The stack only borrows the certificate, since pushing adds no reference. Its deleter
        // therefore frees the stack and leaves the certificate to cert.
        std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> recipients(sk_X509_new_null(),
                                                                             [](STACK_OF(X509)* s) { sk_X509_free(s); });
        if (!recipients || !sk_X509_push(recipients.get(), cert.P->Cert)) RaiseCryptoAPIError();
        TBio in(ContentBio(fContent));
        // Needs the recipient's public key alone, so a certificate without a private key will do.
        TPkcs7 p7(PKCS7_encrypt(recipients.get(), in.get(), EVP_des_ede3_cbc(), PKCS7_BINARY));
        if (!p7) RaiseCryptoAPIError();
        TBio out(BIO_new(BIO_s_mem()));
        if (!i2d_PKCS7_bio(out.get(), p7.get())) RaiseCryptoAPIError();
        return ToOutput(BioBytes(out.get()), fEncodeBase64);
    }

    TBytes Decrypt(const IPtr<IQxCryptCertStore>& AStore) override {
        // Asks for the internal interface, because the private keys are reachable through the
        // store's data and not through the public methods.
        IPtr<IQxCryptCertStoreInternals> internals = Supports<IQxCryptCertStoreInternals>(AStore);
        QX_ASSERT(internals);
        ERR_clear_error();
        TPkcs7 p7 = ParsePkcs7(FromInput(fContent, fEncodeBase64));
        if (!p7) RaiseCryptoAPIError();
        if (!PKCS7_type_is_enveloped(p7.get()))
            RaiseCryptoError(static_cast<Integer>(0x8009200Du), u"Invalid cryptographic message type.");
        // the content of a message info is optional in its encoding: an envelope may name its type and end there
        if (!p7->d.enveloped) RaiseCryptoError(static_cast<Integer>(0x80093102u), u"ASN1 unexpected end of data.");
        // a certificate of the store with its key that the message names as a recipient
        HCERTSTORE store = internals->Store();
        STACK_OF(PKCS7_RECIP_INFO)* recipients = p7->d.enveloped->recipientinfo;
        // Takes the first certificate in store order that has a key and is named in the message. A
        // null store skips the loop and ends in the exception for a missing certificate.
        for (size_t i = 0; store && i < store->Contexts.size(); ++i) {
            PCCERT_CONTEXT c = store->Contexts[i];
            if (!c->Key) continue;
            bool named = false;
            for (int r = 0; r < sk_PKCS7_RECIP_INFO_num(recipients) && !named; ++r) {
                PKCS7_ISSUER_AND_SERIAL* ias = sk_PKCS7_RECIP_INFO_value(recipients, r)->issuer_and_serial;
                // A recipient is named by issuer and serial number, and both must match: serial
                // numbers are unique within one issuer only.
                named = X509_NAME_cmp(ias->issuer, X509_get_issuer_name(c->Cert)) == 0 &&
                        ASN1_INTEGER_cmp(ias->serial, X509_get0_serialNumber(c->Cert)) == 0;
            }
            if (!named) continue;
            TBio out(BIO_new(BIO_s_mem()));
            // A failure with the matching key raises at once; later certificates are not tried.
            if (PKCS7_decrypt(p7.get(), c->Key, c->Cert, out.get(), PKCS7_BINARY) != 1) RaiseCryptoAPIError();
            return BioBytes(out.get());
        }
        // Reached when the folder could not be opened, or when no certificate with a key is among
        // the recipients.
        RaiseCryptoError(CRYPT_E_NO_DECRYPT_CERT, u"Cannot find the certificate and private key to use for decryption.");
    }

private:
    TBytes fContent;
    IPtr<IQxCryptCertificate> fCertificate;
    // This default is not fit for encryption, so SetEncryptAlgorithm must be called before
    // Encrypt.
    TQxCryptAlgorithm fEncryptAlgorithm = algRSA_RSA;
    bool fEncodeBase64 = false;
};

} // namespace

// LocationFolderName depends on these values, so a new location needs an entry in both functions.
Cardinal CertSystemStoreLocationFlags(TQxCryptCertSystemStoreLocation ALocation) {
    switch (ALocation) {
    case csslCurrentUser: return 0x00010000;
    case csslLocalMachine: return 0x00020000;
    case csslCurrentService: return 0x00040000;
    case csslServices: return 0x00050000;
    case csslUsers: return 0x00060000;
    case csslCurrentUserGroupPolicy: return 0x00070000;
    case csslLocalMachineGroupPolicy: return 0x00080000;
    case csslLocalMachineEnterprise: return 0x00090000;
    }
    // A value outside the enumeration is treated as the current user.
    return 0x00010000;
}

// The stores are subfolders of this path: MY of csslCurrentUser is
// SystemCertificates/CurrentUser/MY below the data path. The folder need not exist; the callers
// treat a missing one as having no stores or certificates.
String CertSystemStoreLocationFolder(TQxCryptCertSystemStoreLocation ALocation) {
    return QRLSystem::GetUserZelvorAppDataPath() + PathDelim + u"SystemCertificates" + PathDelim +
           LocationFolderName(ALocation);
}

// Each call builds a new list and reads the files again, so changes on disk show up in the next
// list and not in those already handed out.
IPtr<IQxCryptCertStores> TQxCrypt::GetCertSystemStores(TQxCryptCertSystemStoreLocation ALocation) {
    return MakeIntf<IQxCryptCertStores, TQxCryptCertSystemStores>(ALocation);
}

IPtr<IQxCryptSimpleSigner> TQxCrypt::CreateSimpleSigner() {
    return MakeIntf<IQxCryptSimpleSigner, TQxCryptSimpleSigner>();
}

IPtr<IQxCryptSimpleEncrypter> TQxCrypt::CreateSimpleEncrypter() {
    return MakeIntf<IQxCryptSimpleEncrypter, TQxCryptSimpleEncrypter>();
}

// Uses a fresh signer, so no setting carries over from an earlier call. With ADetached the result
// does not contain the message, and a later Verify must be given the same bytes as content.
TBytes TQxCrypt::SignMessage(const TBytes& AMessage, const IPtr<IQxCryptCertificate>& ACert,
                             TQxCryptAlgorithm AHashAlgorithm, bool ADetached, bool AEncodeBase64) {
    QX_ASSERT(ACert);
    IPtr<IQxCryptSimpleSigner> signer = CreateSimpleSigner();
    signer->SetContent(AMessage);
    signer->SetCertificate(ACert);
    signer->SetHashAlgorithm(AHashAlgorithm);
    signer->SetDetached(ADetached);
    signer->SetEncodeBase64(AEncodeBase64);
    return signer->Sign();
}

// AMessage must not be empty, since SetContent asserts that, and algRSA_DES_EDE3_CBC is the one
// algorithm Encrypt accepts. Any other value raises an exception before work starts.
TBytes TQxCrypt::EncryptMessage(const TBytes& AMessage, const IPtr<IQxCryptCertificate>& ACert,
                                TQxCryptAlgorithm AEncryptAlgorithm, bool AEncodeBase64) {
    QX_ASSERT(ACert);
    IPtr<IQxCryptSimpleEncrypter> encrypter = CreateSimpleEncrypter();
    encrypter->SetContent(AMessage);
    encrypter->SetCertificate(ACert);
    encrypter->SetEncryptAlgorithm(AEncryptAlgorithm);
    encrypter->SetEncodeBase64(AEncodeBase64);
    return encrypter->Encrypt();
}
