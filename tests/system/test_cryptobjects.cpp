// Certificate stores, certificates, signing and encryption, on stores in a temporary configuration folder
// with keys and certificates made here.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <filesystem>
#include <random>

#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysInfo.h"
#include "runtime/iQRLStringsBytes.h"
#include "system/iQALCryptObjects.h"

namespace fs = std::filesystem;

namespace {

// The caller owns the key and releases it with EVP_PKEY_free. Generating RSA keys is slow, so the
// suite makes three and shares them.
EVP_PKEY* NewKey() { return EVP_RSA_gen(2048); }

// A certificate for CN, signed by the issuer (itself when none), with the serial's bytes (most significant
// first) and the validity given as ASN.1 time texts.
X509* MakeCert(const char* ACN, EVP_PKEY* AKey, X509* AIssuer, EVP_PKEY* AIssuerKey, std::vector<unsigned char> ASerial,
               const char* ANotBefore = "20200101000000Z", const char* ANotAfter = "20991231235959Z", bool ACA = false,
               const EVP_MD* ADigest = EVP_sha256()) {
    X509* x = X509_new();
    // The field counts from zero, so 2 means X.509 version 3, the version that allows the
    // extension added below.
    X509_set_version(x, 2);
    // The bytes are read with the most significant first, so {0x03, 0x02, 0x01} becomes 0x030201.
    // The certificate receives a copy, which is why the number is freed two lines down.
    BIGNUM* bn = BN_bin2bn(ASerial.data(), static_cast<int>(ASerial.size()), nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(x));
    BN_free(bn);
    ASN1_TIME_set_string(X509_getm_notBefore(x), ANotBefore);
    ASN1_TIME_set_string(X509_getm_notAfter(x), ANotAfter);
    // This points into the certificate itself, so the entries added next change it directly and
    // the name must not be freed.
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Kelvara"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(ACN), -1, -1, 0);
    // The issuer name is copied at this moment. A self-signed certificate therefore needs its
    // subject entries complete before this line.
    X509_set_issuer_name(x, AIssuer ? X509_get_subject_name(AIssuer) : name);
    X509_set_pubkey(x, AKey);
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, AIssuer ? AIssuer : x, x, nullptr, nullptr, 0);
    // Only a certificate marked CA:TRUE may issue others, and chain checking depends on that mark
    // for the test authority.
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, NID_basic_constraints, ACA ? "critical,CA:TRUE" : "CA:FALSE");
    // The certificate takes a copy of the extension, so this one still has to be freed.
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
    // Signing comes last because the signature covers all the fields set above; a later change
    // needs a new signature. Without an issuer key the certificate signs itself with its own key.
    X509_sign(x, AIssuerKey ? AIssuerKey : AKey, ADigest);
    return x;
}

// Writes the certificate and, if a key is given, that key after it in the same file, unencrypted.
// A failed assertion leaves only this helper, not the calling test.
void WritePem(const fs::path& AFile, X509* ACert, EVP_PKEY* AKey = nullptr) {
    fs::create_directories(AFile.parent_path());
    FILE* f = std::fopen(AFile.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    PEM_write_X509(f, ACert);
    if (AKey) PEM_write_PrivateKey(f, AKey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(f);
}

void WriteP12(const fs::path& AFile, X509* ACert, EVP_PKEY* AKey, const std::string& AFriendlyName) {
    fs::create_directories(AFile.parent_path());
    // The zeros let OpenSSL choose its default algorithms and iteration counts. The null argument
    // means that no further certificates are packed.
    PKCS12* p12 = PKCS12_create("", AFriendlyName.c_str(), AKey, ACert, nullptr, 0, 0, 0, 0, 0);
    ASSERT_NE(p12, nullptr);
    FILE* f = std::fopen(AFile.c_str(), "wb");
    i2d_PKCS12_fp(f, p12);
    std::fclose(f);
    PKCS12_free(p12);
}

// Gives the exception as "Class: message", so a test can compare the whole text or search it for a
// part. Without an exception the answer is "(none)".
template <class F> String ErrorOfInCryptobjects(F f) {
    try {
        f();
    } catch (const Exception& e) {
        return e.ClassName() + u": " + e.Message();
    }
    return u"(none)";
}

// Copies the bytes up to the terminating zero and leaves that zero out, so B("md5") has three
// bytes.
TBytes B(const char* s) { return TBytes(s, s + std::strlen(s)); }

// Keys and certificates are made once for the suite, while the folder with the stores is built
// anew for each test. A test may therefore change files freely but must leave the shared
// certificates and keys as they are.
class CryptTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        caKey = NewKey();
        signerKey = NewKey();
        otherKey = NewKey();
        // The authority is self-signed and the only one of the three marked as a CA.
        ca = MakeCert("Kelvara Test CA", caKey, nullptr, nullptr, {0x10}, "20200101000000Z", "20991231235959Z", true);
        // The end of validity, 23:30 UTC, is close to midnight on purpose: at UTC+1 it is already
        // the next day, which would expose a conversion to local time.
        signer = MakeCert("Ján Novák", signerKey, ca, caKey, {0x03, 0x02, 0x01}, "20200101000000Z", "20300115233000Z");
        // Self-signed and never placed among the roots, so it can sign but is not trusted. Its
        // serial starts with a byte whose top bit is set, which the serial number test needs.
        stranger = MakeCert("Stranger", otherKey, nullptr, nullptr, {0x80, 0x01}, "20200101000000Z", "20991231235959Z");
    }
    static void TearDownTestSuite() {
        for (X509* x : {ca, signer, stranger}) X509_free(x);
        for (EVP_PKEY* k : {caKey, signerKey, otherKey}) EVP_PKEY_free(k);
    }
    void SetUp() override {
        std::mt19937_64 rnd(std::random_device{}());
        // A random folder name keeps test processes that run at the same time out of each other's
        // stores.
        root = fs::temp_directory_path() / ("kbcrypt_" + std::to_string(rnd()));
        const char* old = std::getenv("XDG_CONFIG_HOME");
        // An unset variable and an empty one are different states, so the flag is kept beside the
        // value. The value is copied because setenv may invalidate the pointer from getenv.
        hadOld = old != nullptr;
        if (old) oldConfig = old;
        // Has to come before the location folder is asked for, or the stores would be written to
        // the user's real configuration.
        setenv("XDG_CONFIG_HOME", root.c_str(), 1);
        user = fs::path(ToUtf8(CertSystemStoreLocationFolder(csslCurrentUser)));
        // the personal store holds the signer with its key (key in a file of its own) and the stranger's
        // certificate; the roots hold the authority
        WritePem(user / "MY" / "signer.pem", signer);
        // This file also contains the certificate, yet the personal store is expected to list two
        // certificates and not three, so the key file does not count as one more.
        WritePem(user / "MY" / "signer.key", signer, signerKey);
        WritePem(user / "MY" / "stranger.pem", stranger, otherKey);
        WritePem(user / "ROOT" / "ca.crt", ca);
    }
    // Restores the variable exactly, removing it if it was not set before. The error code overload
    // keeps a failed deletion from throwing.
    void TearDown() override {
        if (hadOld) setenv("XDG_CONFIG_HOME", oldConfig.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Makes a new list on each call, so files added or removed since the last call are taken into
    // account. The list is kept in a member because a store is not kept alive by its certificates;
    // the next call replaces it.
    IPtr<IQxCryptCertStore> Store(const String& AName) {
        stores = TQxCrypt::GetCertSystemStores(csslCurrentUser);
        return stores->Stores(AName);
    }
    // Returns the first certificate whose subject matches exactly, or null. The Store call inside
    // replaces the list held by the fixture, but certificates fetched earlier stay usable.
    IPtr<IQxCryptCertificate> Cert(const String& AStore, const String& ASubject) {
        IPtr<IQxCryptCertificates> certs = Store(AStore)->Certificates();
        for (Integer i = 0; i < certs->Count(); ++i)
            if (certs->Items(i)->SubjectName() == ASubject) return certs->Items(i);
        return nullptr;
    }

    static EVP_PKEY *caKey, *signerKey, *otherKey;
    static X509 *ca, *signer, *stranger;
    fs::path root, user;
    bool hadOld = false;
    std::string oldConfig;
    IPtr<IQxCryptCertStores> stores;
};
EVP_PKEY *CryptTest::caKey, *CryptTest::signerKey, *CryptTest::otherKey;
X509 *CryptTest::ca, *CryptTest::signer, *CryptTest::stranger;

} // namespace

TEST(CryptLocations, EveryLocationHasItsOwnFlagsAndFolder) {
    const std::pair<TQxCryptCertSystemStoreLocation, Cardinal> table[] = {
        {csslCurrentUser, 0x00010000},       {csslLocalMachine, 0x00020000},
        {csslCurrentService, 0x00040000},    {csslServices, 0x00050000},
        {csslUsers, 0x00060000},             {csslCurrentUserGroupPolicy, 0x00070000},
        {csslLocalMachineGroupPolicy, 0x00080000}, {csslLocalMachineEnterprise, 0x00090000}};
    std::set<String> folders;
    for (const auto& [location, flags] : table) {
        EXPECT_EQ(CertSystemStoreLocationFlags(location), flags) << location;
        folders.insert(CertSystemStoreLocationFolder(location));
    }
    // A set drops duplicates, so eight entries for eight locations prove that no two share a
    // folder.
    EXPECT_EQ(folders.size(), std::size(table));
    EXPECT_EQ(std::size(QxCryptAlgorithmOIDs), 13u);
    // The tables are indexed by the algorithm enumeration, so their order must follow it. The
    // checks sample several positions to catch a shifted entry.
    EXPECT_STREQ(QxCryptAlgorithmOIDs[algRSA_SHA256RSA], "1.2.840.113549.1.1.11");
    EXPECT_STREQ(QxCryptAlgorithmOIDs[algRSA_DES_EDE3_CBC], "1.2.840.113549.3.7");
    EXPECT_EQ(String(QxCryptAlgorithmNames[algRSA_RC5_CBCPad]), u"RC5 CBC Pad");
}

TEST_F(CryptTest, StoresAreListedByLocationAndFoundWithoutCase) {
    fs::create_directories(fs::path(ToUtf8(CertSystemStoreLocationFolder(csslLocalMachine))) / "Machine");
    IPtr<IQxCryptCertStores> list = TQxCrypt::GetCertSystemStores(csslCurrentUser);
    // The two stores are the folders made in SetUp, listed in order of name.
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(list->Names(0), u"MY");
    EXPECT_EQ(list->Names(1), u"ROOT");
    // The lookup ignores case and gives the same object as access by index, not a second store for
    // the same folder.
    EXPECT_EQ(list->Stores(u"my").get(), list->Items(0).get());
    EXPECT_EQ(list->Stores(u"nothing"), nullptr);
    // MY has a display name of its own, whereas the store Machine below simply shows its folder
    // name.
    EXPECT_EQ(list->Items(0)->DisplayName(), u"Personal");
    EXPECT_EQ(list->Items(1)->Name(), u"ROOT");
    EXPECT_NE(ErrorOfInCryptobjects([&] { list->Items(2); }).find(u"EAssertionFailed: Assertion failure"), String::npos);

    // another location lists and opens its own stores, not the current user's
    IPtr<IQxCryptCertStores> machine = TQxCrypt::GetCertSystemStores(csslLocalMachine);
    ASSERT_EQ(machine->Count(), 1);
    EXPECT_EQ(machine->Names(0), u"Machine");
    EXPECT_EQ(machine->Items(0)->DisplayName(), u"Machine");
    // An empty folder is still a store, with no certificates in it.
    EXPECT_EQ(machine->Items(0)->Certificates()->Count(), 0);
    // The folder of this location was never created. That gives an empty list and no error.
    EXPECT_EQ(TQxCrypt::GetCertSystemStores(csslUsers)->Count(), 0);
}

TEST_F(CryptTest, CertificatePropertiesAndLookups) {
    IPtr<IQxCryptCertificate> c = Cert(u"MY", u"Ján Novák");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Store()->Name(), u"MY");
    EXPECT_EQ(c->IssuerName(), u"Kelvara Test CA");
    EXPECT_EQ(c->DescriptionName(), u"Ján Novák");
    // The serial is printed in hexadecimal with the most significant byte first, in the order
    // given to MakeCert.
    EXPECT_EQ(c->SerialNumber(), u"030201");
    // The serial is 0x8001. A leading bit of 1 would make the encoded integer negative, so the
    // encoding puts a zero byte in front and the text becomes 008001.
    EXPECT_EQ(Cert(u"MY", u"Stranger")->SerialNumber(), u"008001"); // the sign byte stays
    EXPECT_EQ(c->ValidFrom(), EncodeDateTime(2020, 1, 1, 0, 0, 0, 0));
    EXPECT_EQ(c->ValidTo(), EncodeDateTime(2030, 1, 15, 23, 30, 0, 0)); // UTC, whatever the zone
    EXPECT_EQ(c->DisplayName(), u"Vystavené pre: Ján Novák, vystavil: Kelvara Test CA, platný do: 15.1.2030");

    unsigned char der[8192];
    // i2d_X509 moves the pointer it is given past the data, so a second pointer is used and der
    // keeps the start.
    unsigned char* p = der;
    const int n = i2d_X509(signer, &p);
    unsigned char md[20];
    EVP_Digest(der, static_cast<size_t>(n), md, nullptr, EVP_sha1(), nullptr);
    // The hash is the SHA-1 of the whole encoded certificate, 20 bytes, written as Base64.
    EXPECT_EQ(c->Hash(), QRLBase64::EncodeBase64(TBytes(md, md + 20)));

    IPtr<IQxCryptCertificates> certs = Store(u"MY")->Certificates();
    EXPECT_EQ(certs->Count(), 2);
    const Integer index = certs->IndexOf(c->Hash());
    ASSERT_GE(index, 0);
    EXPECT_EQ(certs->Items(index)->SubjectName(), u"Ján Novák");
    String lower = c->Hash();
    // Adding 32 turns an ASCII capital into its small letter. Case carries meaning in Base64, so
    // the changed text is another hash and must not be found.
    for (Char& ch : lower)
        if (ch >= u'A' && ch <= u'Z') ch = static_cast<Char>(ch + 32);
    EXPECT_EQ(certs->IndexOf(lower), -1);
    // the same certificate from another list object is found by issuer and serial
    IPtr<IQxCryptCertificates> again = TQxCrypt::GetCertSystemStores(csslCurrentUser)->Stores(u"MY")->Certificates();
    // The two objects come from different lists, so comparing pointers would fail here.
    EXPECT_EQ(certs->IndexOf(again->Items(index)), index);
    // The authority lies in another store, so the personal list answers -1.
    EXPECT_EQ(certs->IndexOf(Cert(u"ROOT", u"Kelvara Test CA")), -1);
}

TEST_F(CryptTest, KeyProviderInformation) {
    IPtr<IQxCryptCertificate> withKey = Cert(u"MY", u"Ján Novák");
    EXPECT_EQ(withKey->ProviderName(), u"OpenSSL");
    EXPECT_EQ(withKey->ProviderType(), 1u);
    IPtr<IQxCryptCertificate> noKey = Cert(u"ROOT", u"Kelvara Test CA");
    // Without a private key there is no provider, which reads as an empty name and type 0.
    EXPECT_EQ(noKey->ProviderName(), u"");
    EXPECT_EQ(noKey->ProviderType(), 0u);
    // A second interface of the same object, so what is set through it shows in withKey.
    IPtr<IQxCryptCertificateInternals> internals = Supports<IQxCryptCertificateInternals>(withKey);
    EXPECT_TRUE(internals->AccessStateFlag());
    internals->SetKeyProvider(u"Iný poskytovateľ", 24);
    EXPECT_EQ(withKey->ProviderName(), u"Iný poskytovateľ");
    EXPECT_EQ(withKey->ProviderType(), 24u);
    // a certificate without provider information cannot have it set
    EXPECT_NE(ErrorOfInCryptobjects([&] { Supports<IQxCryptCertificateInternals>(noKey)->SetKeyProvider(u"x", 1); })
                  .find(u"EAssertionFailed"),
              String::npos);
}

TEST_F(CryptTest, Pkcs12FilesBringTheirKeyAndFriendlyName) {
    const std::string longName(200, 'x');
    // Has to be written before the lookup below, which builds the list that will contain the new
    // store P12.
    WriteP12(user / "P12" / "signer.p12", signer, signerKey, longName);
    IPtr<IQxCryptCertificate> c = Cert(u"P12", u"Ján Novák");
    ASSERT_TRUE(c);
    // The friendly name of 200 characters is cut to 127.
    EXPECT_EQ(c->DescriptionName(), String(127, u'x'));
    EXPECT_EQ(c->ProviderName(), u"OpenSSL");
    // No key file lies beside the container, so a successful signature shows that the key came out
    // of the container itself.
    const TBytes signature = TQxCrypt::SignMessage(B("p12"), c, algRSA_SHA256RSA, false, false);
    IPtr<IQxCryptSimpleSigner> v = TQxCrypt::CreateSimpleSigner();
    EXPECT_TRUE(v->Verify(signature));
    EXPECT_EQ(v->DecodedMessage(), B("p12"));
}

TEST_F(CryptTest, SignAndVerifyWithEveryFitAlgorithm) {
    IPtr<IQxCryptCertificate> c = Cert(u"MY", u"Ján Novák");
    const TBytes content = B("Platobný príkaz 1250,00 EUR");
    for (TQxCryptAlgorithm alg : {algRSA_SHA1RSA, algRSA_SHA256RSA, algRSA_SHA384RSA, algRSA_SHA512RSA}) {
        SCOPED_TRACE(alg);
        // attached: a fresh signer finds the content in the message
        const TBytes attached = TQxCrypt::SignMessage(content, c, alg, false, false);
        IPtr<IQxCryptSimpleSigner> fresh = TQxCrypt::CreateSimpleSigner();
        // Before a message is verified there is no decoded content, so the content found
        // afterwards must come from the message.
        EXPECT_TRUE(fresh->DecodedMessage().empty());
        EXPECT_TRUE(fresh->Verify(attached));
        EXPECT_EQ(fresh->DecodedMessage(), content);
        // detached: only with the same content
        const TBytes detached = TQxCrypt::SignMessage(content, c, alg, true, false);
        // A detached signature leaves the content out, which makes it the shorter of the two.
        EXPECT_LT(detached.size(), attached.size());
        IPtr<IQxCryptSimpleSigner> d = TQxCrypt::CreateSimpleSigner();
        // The mode and the content have to be set before Verify, since a detached message brings
        // no content to check against.
        d->SetDetached(true);
        d->SetContent(content);
        EXPECT_TRUE(d->Verify(detached));
        TBytes changed = content;
        // Flipping one bit in the fourth byte is enough to change the digest.
        changed[3] ^= 1;
        d->SetContent(changed);
        EXPECT_FALSE(d->Verify(detached));
        d->SetDetached(false);
        // The signer still holds the changed content, and switching the mode does not make the
        // signature acceptable.
        EXPECT_FALSE(d->Verify(detached));
    }
}

TEST_F(CryptTest, EmptyContentSignsAndVerifies) {
    IPtr<IQxCryptCertificate> c = Cert(u"MY", u"Ján Novák");
    const TBytes attached = TQxCrypt::SignMessage(TBytes(), c, algRSA_SHA256RSA, false, false);
    IPtr<IQxCryptSimpleSigner> v = TQxCrypt::CreateSimpleSigner();
    // The decoded content would be empty without a verification as well, so this result is the one
    // that proves the signature was accepted.
    EXPECT_TRUE(v->Verify(attached));
    EXPECT_TRUE(v->DecodedMessage().empty());

    const TBytes detached = TQxCrypt::SignMessage(TBytes(), c, algRSA_SHA256RSA, true, false);
    IPtr<IQxCryptSimpleSigner> d = TQxCrypt::CreateSimpleSigner();
    d->SetDetached(true);
    // No content was set: a new signer starts with empty content, and that is what was signed.
    EXPECT_TRUE(d->Verify(detached));
    d->SetContent(B("x")); // the signature stands for no content, not for this
    EXPECT_FALSE(d->Verify(detached));
    // a detached signature of content checked against empty content
    d->SetContent(TBytes());
    // Empty content is compared like any other and does not switch the check off.
    EXPECT_FALSE(d->Verify(TQxCrypt::SignMessage(B("x"), c, algRSA_SHA256RSA, true, false)));
}

TEST_F(CryptTest, VerifyRefusesTamperedMismatchedAndUntrustedMessages) {
    IPtr<IQxCryptCertificate> c = Cert(u"MY", u"Ján Novák");
    const TBytes content = B("IBAN SK3112000000198742637541");
    const TBytes signature = TQxCrypt::SignMessage(content, c, algRSA_SHA256RSA, false, false);

    // a changed byte of the content inside the message
    TBytes tampered = signature;
    // An attached message carries its content unencrypted, so the text can be found byte for byte.
    // The assertion below guards the iterator before it is dereferenced.
    auto at = std::search(tampered.begin(), tampered.end(), content.begin(), content.end());
    ASSERT_NE(at, tampered.end());
    *(at + 5) ^= 0x20;
    IPtr<IQxCryptSimpleSigner> v = TQxCrypt::CreateSimpleSigner();
    EXPECT_FALSE(v->Verify(tampered));
    // Input that is no message at all, or is empty, gives false and no exception.
    EXPECT_FALSE(v->Verify(B("not a message")));
    EXPECT_FALSE(v->Verify(TBytes()));

    // a signer that stands for other content does not accept the message
    v->SetContent(B("IBAN SK0000000000000000000000"));
    EXPECT_FALSE(v->Verify(signature));
    v->SetContent(content);
    // Content set beforehand acts as the expected content. The same bytes refused a moment ago
    // pass once it matches, while a signer without content takes what the message brings.
    EXPECT_TRUE(v->Verify(signature));

    // a signer whose certificate no trusted root vouches for
    const TBytes strangers = TQxCrypt::SignMessage(content, Cert(u"MY", u"Stranger"), algRSA_SHA256RSA, false, false);
    // The stranger's certificate lies in the personal store, but only the roots give trust.
    EXPECT_FALSE(TQxCrypt::CreateSimpleSigner()->Verify(strangers));
    // ... and the good signer once its authority is no longer trusted
    fs::remove(user / "ROOT" / "ca.crt");
    // These are the bytes accepted above; only the root file has gone. The chain is judged when
    // Verify runs and is not recorded in the signature.
    EXPECT_FALSE(TQxCrypt::CreateSimpleSigner()->Verify(signature));
}

// The chain decides, not today's date or the certificate's intended uses: a signature stays valid after its
// certificate has expired, and a certificate meant for client authentication signs as well.
TEST_F(CryptTest, ExpiredAndClientCertificatesOfATrustedChainVerify) {
    // Both certificates reuse the suite's signer key, which TearDownTestSuite frees, so it must
    // not be freed here.
    EVP_PKEY* key = signerKey;
    X509* expired = MakeCert("Expired", key, ca, caKey, {0x21}, "20100101000000Z", "20150101000000Z");
    X509* client = MakeCert("Client", key, ca, caKey, {0x22});
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, ca, client, nullptr, nullptr, 0);
    X509_EXTENSION* eku = X509V3_EXT_conf_nid(nullptr, &ctx, NID_ext_key_usage, "clientAuth");
    X509_add_ext(client, eku, -1);
    X509_EXTENSION_free(eku);
    // MakeCert had already signed this certificate, and the added extension changed the signed
    // data. Without a new signature the chain to the authority would fail for that reason.
    X509_sign(client, caKey, EVP_sha256());
    WritePem(user / "OLD" / "expired.pem", expired, key);
    WritePem(user / "OLD" / "client.pem", client, key);
    // The files now hold all that the test needs, so the certificates in memory can go.
    X509_free(expired);
    X509_free(client);
    for (const char16_t* who : {u"Expired", u"Client"}) {
        const TBytes signature = TQxCrypt::SignMessage(B("old"), Cert(u"OLD", who), algRSA_SHA256RSA, false, false);
        EXPECT_TRUE(TQxCrypt::CreateSimpleSigner()->Verify(signature)) << ToUtf8(who);
    }
}

TEST_F(CryptTest, UnfitAlgorithmsAreRefused) {
    IPtr<IQxCryptCertificate> c = Cert(u"MY", u"Ján Novák");
    // Fitness depends on the task: algRSA_DES_EDE3_CBC is refused for signing but is the one that
    // the encryption tests use. The number in the message is 0x80090008 read as a signed 32-bit
    // value.
    for (TQxCryptAlgorithm alg : {algRSA_RSA, algRSA_MD2RSA, algRSA_MD4RSA, algRSA_MD5RSA, algRSA_SETOAEP_RSA,
                                  algRSA_RC2CBC, algRSA_RC4, algRSA_DES_EDE3_CBC, algRSA_RC5_CBCPad})
        EXPECT_EQ(ErrorOfInCryptobjects([&] { TQxCrypt::SignMessage(B("x"), c, alg, false, false); }),
                  u"ECryptoObjectsException: Chyba CryptoAPI: (-2146893816) \r\nInvalid algorithm specified.")
            << alg;
    // Here algRSA_SHA256RSA is refused, although it is valid for signing, because it does not name
    // a cipher for the content.
    for (TQxCryptAlgorithm alg : {algRSA_RC2CBC, algRSA_RC4, algRSA_RC5_CBCPad, algRSA_SHA256RSA, algRSA_RSA})
        EXPECT_EQ(ErrorOfInCryptobjects([&] { TQxCrypt::EncryptMessage(B("x"), c, alg, false); }),
                  u"ECryptoObjectsException: Chyba CryptoAPI: (-2146893816) \r\nInvalid algorithm specified.")
            << alg;

    // a message signed with MD5 elsewhere does not verify
    PKCS7* p7 = PKCS7_sign(nullptr, nullptr, nullptr, nullptr, PKCS7_BINARY | PKCS7_PARTIAL);
    // SignMessage refuses MD5, so the message is built with OpenSSL directly. The partial flag
    // above leaves the structure open, which lets this call choose the digest before PKCS7_final
    // completes it.
    ASSERT_TRUE(PKCS7_sign_add_signer(p7, signer, signerKey, EVP_md5(), PKCS7_BINARY));
    BIO* in = BIO_new_mem_buf("md5", 3);
    ASSERT_TRUE(PKCS7_final(p7, in, PKCS7_BINARY));
    unsigned char* der = nullptr;
    // Given a null pointer, i2d_PKCS7 allocates the buffer itself. The bytes are copied before it
    // is freed with OPENSSL_free.
    const int n = i2d_PKCS7(p7, &der);
    const TBytes md5Message(der, der + n);
    OPENSSL_free(der);
    BIO_free(in);
    PKCS7_free(p7);
    // The signer's chain is trusted and the message is whole, so the digest is what gets it
    // refused.
    EXPECT_FALSE(TQxCrypt::CreateSimpleSigner()->Verify(md5Message));
}

TEST_F(CryptTest, Base64FormOfSignaturesAndEnvelopes) {
    IPtr<IQxCryptCertificate> c = Cert(u"MY", u"Ján Novák");
    const TBytes content = B("Base64");
    const TBytes text = TQxCrypt::SignMessage(content, c, algRSA_SHA512RSA, false, true);
    // The allowed set has no line breaks, so this also shows that the text is one unbroken line.
    for (uint8_t b : text) EXPECT_TRUE(std::isalnum(b) || b == '+' || b == '/' || b == '=') << int(b);
    IPtr<IQxCryptSimpleSigner> v = TQxCrypt::CreateSimpleSigner();
    v->SetEncodeBase64(true);
    EXPECT_TRUE(v->Verify(text));
    EXPECT_EQ(v->DecodedMessage(), content);
    v->SetEncodeBase64(false);
    // The form is not detected from the input. With the flag off, the same text is taken as a
    // binary message and refused.
    EXPECT_FALSE(v->Verify(text));

    const TBytes envelope = TQxCrypt::EncryptMessage(content, c, algRSA_DES_EDE3_CBC, true);
    for (uint8_t b : envelope) EXPECT_TRUE(std::isalnum(b) || b == '+' || b == '/' || b == '=');
    IPtr<IQxCryptSimpleEncrypter> e = TQxCrypt::CreateSimpleEncrypter();
    // The flag describes the content to decrypt and has to be set before Decrypt, as for the
    // signer above.
    e->SetEncodeBase64(true);
    e->SetContent(envelope);
    EXPECT_EQ(e->Decrypt(Store(u"MY")), content);
}

TEST_F(CryptTest, EncryptAndDecrypt) {
    IPtr<IQxCryptCertificate> c = Cert(u"MY", u"Ján Novák");
    // At 70000 bytes the content needs a length of more than 16 bits. The fill runs through all
    // 256 byte values before it repeats, so lost or shifted bytes would show in most positions.
    TBytes content(70000);
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7);
    const TBytes envelope = TQxCrypt::EncryptMessage(content, c, algRSA_DES_EDE3_CBC, false);
    // The first 64 bytes of the content must not appear anywhere in the envelope, which would mean
    // that it was not encrypted.
    EXPECT_EQ(std::search(envelope.begin(), envelope.end(), content.begin(), content.begin() + 64), envelope.end());

    IPtr<IQxCryptSimpleEncrypter> e = TQxCrypt::CreateSimpleEncrypter();
    e->SetContent(envelope);
    // The encrypter is not told which certificate to use; it searches the given store for one that
    // fits the envelope and has a key.
    EXPECT_EQ(e->Decrypt(Store(u"MY")), content);
    // a store without the recipient's key cannot open it
    EXPECT_EQ(ErrorOfInCryptobjects([&] { e->Decrypt(Store(u"ROOT")); }),
              u"ECryptoObjectsException: Chyba CryptoAPI: (-2146885620) \r\nCannot find the certificate and private "
              u"key to use for decryption.");
    // an envelope for the stranger cannot be opened with the signer's key
    const TBytes other = TQxCrypt::EncryptMessage(B("x"), Cert(u"MY", u"Stranger"), algRSA_DES_EDE3_CBC, false);
    // Comes after the encryption, which still needed this file. The personal store then holds only
    // the signer's key, which does not fit the envelope.
    fs::remove(user / "MY" / "stranger.pem");
    e->SetContent(other);
    EXPECT_NE(ErrorOfInCryptobjects([&] { e->Decrypt(Store(u"MY")); }).find(u"(-2146885620)"), String::npos);
    e->SetContent(B("garbage"));
    // Only the start of the text is checked, because the code depends on how the parsing fails.
    EXPECT_NE(ErrorOfInCryptobjects([&] { e->Decrypt(Store(u"MY")); }).find(u"ECryptoObjectsException: Chyba CryptoAPI: ("),
              String::npos);
}

TEST_F(CryptTest, PreconditionsAreAssertions) {
    IPtr<IQxCryptCertificate> c = Cert(u"MY", u"Ján Novák");
    // Encryption insists on content, whereas signing accepts none, as the signer shows further
    // down.
    EXPECT_NE(ErrorOfInCryptobjects([&] { TQxCrypt::EncryptMessage(TBytes(), c, algRSA_DES_EDE3_CBC, false); }).find(u"EAssertionFailed"),
              String::npos);
    EXPECT_NE(ErrorOfInCryptobjects([&] { TQxCrypt::SignMessage(B("x"), nullptr, algRSA_SHA256RSA, false, false); })
                  .find(u"EAssertionFailed"),
              String::npos);
    IPtr<IQxCryptSimpleSigner> s = TQxCrypt::CreateSimpleSigner();
    EXPECT_NE(ErrorOfInCryptobjects([&] { s->SetCertificate(nullptr); }).find(u"EAssertionFailed"), String::npos);
    s->SetContent(TBytes()); // the signer accepts empty content
    // The default is one of the algorithms that SignMessage refuses, so a signer used directly
    // needs its algorithm set first.
    EXPECT_EQ(s->HashAlgorithm(), algRSA_RSA);
    // a certificate without private key cannot sign
    EXPECT_EQ(ErrorOfInCryptobjects([&] { TQxCrypt::SignMessage(B("x"), Cert(u"ROOT", u"Kelvara Test CA"), algRSA_SHA256RSA, false,
                                                  false); }),
              u"ECryptoObjectsException: Chyba CryptoAPI: (-2146885621) \r\nCannot find the certificate and private "
              u"key for signing.");
}

// A certificate or a certificate list kept after its store list has gone still answers, and its store is
// then nil instead of a freed object.
TEST_F(CryptTest, CertificatesOutliveTheirStoreList) {
    // The store list is a temporary and is gone at the end of this statement; only the certificate
    // list is kept.
    IPtr<IQxCryptCertificates> certs = TQxCrypt::GetCertSystemStores(csslCurrentUser)->Stores(u"MY")->Certificates();
    ASSERT_EQ(certs->Count(), 2);
    IPtr<IQxCryptCertificate> c = certs->Items(0);
    stores = nullptr;
    EXPECT_EQ(c->Store(), nullptr);
    // The signer comes first because its file name sorts before the stranger's.
    EXPECT_EQ(c->SerialNumber(), u"030201");
    EXPECT_EQ(certs->IndexOf(c->Hash()), 0);
    // Signing needs the private key, so the certificate must still reach it without its store.
    const TBytes signature = TQxCrypt::SignMessage(B("kept"), c, algRSA_SHA256RSA, false, false);
    EXPECT_TRUE(TQxCrypt::CreateSimpleSigner()->Verify(signature));
    // while the list lives, its certificates name it
    IPtr<IQxCryptCertStores> list = TQxCrypt::GetCertSystemStores(csslCurrentUser);
    // The variable list keeps the stores alive during the comparison, so the certificate can name
    // its store, and it is the very object the list returns.
    EXPECT_EQ(list->Stores(u"MY")->Certificates()->Items(0)->Store().get(), list->Stores(u"MY").get());
}

// Messages that name their type and end there (the content of a message info is optional in its encoding)
// are refused as malformed: decrypting raises the CryptoAPI error, verifying answers False.
TEST_F(CryptTest, MessagesWithoutContentAreMalformed) {
    // The two arrays differ only in their last byte. The first is given to the encrypter and the
    // second to the signer.
    const TBytes enveloped = {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};
    const TBytes signedOnly = {0x30, 0x0B, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
    IPtr<IQxCryptSimpleEncrypter> e = TQxCrypt::CreateSimpleEncrypter();
    e->SetContent(enveloped);
    // The number is 0x80093102 read as a signed 32-bit value. The message ends too early, so the
    // fault is found before any key is looked for.
    EXPECT_EQ(ErrorOfInCryptobjects([&] { e->Decrypt(Store(u"MY")); }),
              u"ECryptoObjectsException: Chyba CryptoAPI: (-2146881278) \r\nASN1 unexpected end of data.");
    // A proper detached signature lacks the content but still has the signature data. Here that is
    // absent too, so detached mode must not take the message for a valid one.
    for (bool detached : {false, true}) {
        IPtr<IQxCryptSimpleSigner> s = TQxCrypt::CreateSimpleSigner();
        s->SetDetached(detached);
        EXPECT_FALSE(s->Verify(signedOnly));
    }
}
