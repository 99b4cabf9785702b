// Module, site, bitmap and about descriptors through the repository on a temporary database: their
// stored streams, older about streams, bitmap lists, the icons handed out and the foreign-language copies.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "ReposTestSupport.h"
#include "backend/uRepObj.h"
#include "frame/uNonNativeClient.h"
#include "frame/uObjects.h"
#include "platform/vcl/Graphics.h"
#include "runtime/iQRLGuids.h"
#include "system/uError.h"
#include "system/uQRLMemoryStream.h"

using namespace backend_test;

namespace {

// The digits run in sequence, so a change of byte order is visible in the raw form that the module
// test compares.
const TGUID CRepobjClass = QxGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
const TGUID CLarge = QxGuid("{11111111-2222-3333-4444-555555555555}");
const TGUID CSmall = QxGuid("{66666666-7777-8888-9999-AAAAAAAAAAAA}");

Variant VariantOf(TQRLMemoryStream& AStream) {
    const TBytes bytes = AStream.ToBytes();
    // An empty stream gives the bounds 0 to -1, an array without elements; the copy is then
    // skipped, as there is nothing to lock.
    Variant v = VarArrayCreate({0, static_cast<Integer>(bytes.size()) - 1}, varByte);
    if (!bytes.empty()) {
        std::memcpy(VarArrayLock(v), bytes.data(), bytes.size());
        VarArrayUnlock(v);
    }
    return v;
}

// Reads from the start whatever the current position is and leaves the stream at its end, so a
// caller who reads on has to rewind first.
TBytes BytesOfStream(TStream* AStream) {
    TBytes b(static_cast<size_t>(AStream->Size()));
    AStream->SetPosition(0);
    if (!b.empty()) AStream->ReadBuffer(b.data(), Int64(b.size()));
    return b;
}

// A small picture: red at the top-left, the rest blue.
void Paint(TBitmap* ABitmap) {
    // Pixels are 32 bits with alpha on top, so 0xFFFF0000 is opaque red. Unequal sides and one odd
    // corner make swapped dimensions or a flipped picture visible.
    ABitmap->SetSize(4, 3);
    for (Integer y = 0; y < 3; ++y)
        for (Integer x = 0; x < 4; ++x) ABitmap->ScanLine(y)[x] = (x == 0 && y == 0) ? 0xFFFF0000u : 0xFF0000FFu;
}

class RepObjTest : public ::testing::Test {
protected:
    void StoreData(const String& AKey, const Variant& AData) {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        ASSERT_TRUE(r.OpenKey(AKey, true));
        r.Storage()->WriteData(u"Data", AData);
    }
    Variant StoredData(const String& AKey) {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        Variant v;
        // ReadValuesEx hands the values back in an array, so the bytes of "Data" are its element
        // 0. A failed read gives Unassigned instead.
        if (!r.ReadValuesEx(AKey, false, false, u"Data", v)) return Unassigned();
        return VarArrayGet(v, {0});
    }
    // A bitmap descriptor stream of a version with AData as its contents.
    Variant BitmapStream(Integer AVersion, const TBytes& AData) {
        TQRLMemoryStream s;
        {
            TQxWriter w(&s, 4096);
            w.WriteInteger(83);
            w.WriteInteger(AVersion);
            // The byte count comes in front of the data, so contents of length zero are written as
            // a bare 0.
            w.WriteInteger(static_cast<Integer>(AData.size()));
            if (!AData.empty()) w.Write(AData.data(), Int64(AData.size()));
            w.FlushBuffer();
        }
        return VariantOf(s);
    }

    ReposHost Host;
};

TEST_F(RepObjTest, ModuleWrittenReadBackInItsLayout) {
    {
        TQxAppModulDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(u"Platby", toWriteOnly));
        EXPECT_EQ(w.DefaultKey(), u"\\APP_MODULES\\Platby");
        w.SetBitmap(bkLarge, CLarge);
        w.SetBitmap(bkSmall, CSmall);
        w.SetCaption(u"Platobné príkazy");
        w.SetDescription(u"Popis");
        w.SetHint(u"Tip");
        w.SetClassID(CRepobjClass);
        w.SetAutor(u"Zelvor");
        w.SetServiceType(stUnloadAfterExecute);
        w.SetVisibleModule(true);
        w.SetPreRequisite(u"Banka");
        w.SetHasSetup(true);
        w.SetDefaultPage(u"Financie");
        w.SetDefaultPosition(-3);
        w.SetDefaultPath(u"Banka\\Platby");
        w.Flush();
    }
    TQxAppModulDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(u"Platby", toReadOnly));
    EXPECT_EQ(r.Name(), u"Platby");
    EXPECT_EQ(r.GetBitmap(bkLarge), CLarge);
    EXPECT_EQ(r.GetBitmap(bkSmall), CSmall);
    EXPECT_EQ(r.Caption(), u"Platobné príkazy");
    EXPECT_EQ(r.Description(), u"Popis");
    EXPECT_EQ(r.Hint(), u"Tip");
    EXPECT_EQ(r.ClassID(), CRepobjClass);
    EXPECT_EQ(r.Autor(), u"Zelvor");
    EXPECT_EQ(r.ServiceType(), stUnloadAfterExecute);
    EXPECT_TRUE(r.VisibleModule());
    EXPECT_EQ(r.PreRequisite(), u"Banka");
    EXPECT_TRUE(r.HasSetup());
    EXPECT_EQ(r.DefaultPage(), u"Financie");
    EXPECT_EQ(r.DefaultPosition(), -3);
    EXPECT_EQ(r.DefaultPath(), u"Banka\\Platby");

    // the stream: class ID, version, the bitmap list, the texts, then the class ID as 16 raw bytes
    const TBytes bytes = r.SaveToBytes();
    TQRLMemoryStream s(bytes);
    TQxReader reader(&s, 4096);
    EXPECT_EQ(reader.ReadInteger(), 24);
    EXPECT_EQ(reader.ReadInteger(), 1);
    reader.ReadListBegin();
    EXPECT_EQ(reader.ReadString(), QRLGuid::Pack(CLarge));
    EXPECT_EQ(reader.ReadString(), QRLGuid::Pack(CSmall));
    reader.ReadListEnd();
    for (const char16_t* text : {u"Platobné príkazy", u"Popis", u"Tip"}) EXPECT_EQ(reader.ReadString(), text);
    uint8_t raw[17];
    // The first three GUID parts are stored low byte first and the last eight bytes as written:
    // 01234567 becomes 67 45 23 01, and 89AB becomes AB 89. The bitmap IDs above are packed text
    // instead.
    reader.Read(raw, 16);
    const uint8_t expected[16] = {0x67, 0x45, 0x23, 0x01, 0xAB, 0x89, 0xEF, 0xCD, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(std::memcmp(raw, expected, 16), 0);
    EXPECT_EQ(reader.ReadString(), u"Zelvor");
    EXPECT_TRUE(reader.ReadBoolean());
    reader.Read(raw, 1);
    EXPECT_EQ(raw[0], 2); // the service type's ordinal, raw
    // and it is what the repository holds, byte for byte
    const Variant stored = StoredData(u"\\APP_MODULES\\Platby");
    ASSERT_EQ(VarArrayHighBound(stored, 1) + 1, static_cast<Integer>(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) ASSERT_EQ(VarArrayGet(stored, {Integer(i)}).AsInteger(), bytes[i]);

    // a key without "Data" leaves the descriptor closed
    {
        TQxRepository repo(Host.Context, true);
        repo.SetRootKey(ROOT);
        ASSERT_TRUE(repo.OpenKey(u"\\APP_MODULES\\Empty", true));
    }
    // The key exists but holds no value; the open answers False, it does not raise as a damaged
    // stream does.
    TQxAppModulDescriptor empty(Host.Context);
    EXPECT_FALSE(empty.Open(u"Empty", toReadOnly));
    EXPECT_FALSE(empty.IsOpen());
}

// A service type or remote mode beyond the kinds there are, or a negative bitmap size, is a damaged stream: the open fails
// instead of holding a value no code expects, or reading a size the stream does not have.
TEST_F(RepObjTest, OutOfRangeValuesInStreamsAreRefused) {
    struct Case {
        String Key;
        std::function<void(TQxWriter&)> Write;
        std::function<bool()> Open;
    };
    const Case cases[] = {
        {u"\\APP_MODULES\\Bad",
         [](TQxWriter& w) {
             // Fields follow the layout that ModuleWrittenReadBackInItsLayout reads, and those
             // before the service type are acceptable, so the refusal comes from the byte 7. The
             // rest is written as well, so that the stream is not refused for being short.
             w.WriteInteger(24);
             w.WriteInteger(1);
             w.WriteListBegin();
             w.WriteListEnd();
             for (int i = 0; i < 3; ++i) w.WriteString(u"");
             const uint8_t classID[16] = {};
             w.Write(classID, 16);
             w.WriteString(u"");
             w.WriteBoolean(false);
             const uint8_t serviceType = 7;
             w.Write(&serviceType, 1);
             w.WriteString(u"");
             w.WriteBoolean(false);
             w.WriteString(u"");
             w.WriteInteger(0);
             w.WriteString(u"");
         },
         [this] { return TQxAppModulDescriptor(Host.Context).Open(u"Bad", toReadOnly); }},
        {u"\\BITMAPS\\" + QRLGuid::Pack(CLarge),
         [](TQxWriter& w) {
             w.WriteInteger(83);
             w.WriteInteger(2);
             w.WriteInteger(-1);
         },
         [this] { return TQxBitmapDescriptor(Host.Context).Open(CLarge, toReadOnly); }},
        {u"\\CLASSES_ROOT\\" + QRLGuid::Pack(CRepobjClass),
         [](TQxWriter& w) {
             w.WriteInteger(80);
             w.WriteInteger(1);
             w.WriteInteger(5); // no such remote mode
             for (int i = 0; i < 3; ++i) w.WriteString(u"");
         },
         [this] { return TQxClassDescriptor(Host.Context).Open(CRepobjClass, toReadOnly); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Key));
        TQRLMemoryStream s;
        {
            TQxWriter w(&s, 4096);
            c.Write(w);
            w.FlushBuffer();
        }
        StoreData(c.Key, VariantOf(s));
        // The error code is checked besides the type: all three kinds of damage must give 1805,
        // and an open that returns is reported as a failure, be it True or False.
        try {
            c.Open();
            ADD_FAILURE() << "opened";
        } catch (const QxError& e) {
            EXPECT_EQ(e.ErrorCode(), 1805);
        }
    }
}

TEST_F(RepObjTest, SiteWrittenAndReadBack) {
    {
        TQxSiteDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(CRepobjClass, toWriteOnly));
        EXPECT_EQ(w.DefaultKey(), u"\\SITES\\" + QRLGuid::Pack(CRepobjClass));
        w.SetCaption(u"Výpisy");
        w.SetVisible(true);
        w.SetDefaultPage(u"Banka");
        w.SetPrivileges(u"READ;WRITE");
        w.SetDefaultPosition(7);
        w.SetDefaultPath(u"Banka\\Výpisy");
        w.Flush();
    }
    TQxSiteDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(CRepobjClass, toReadOnly));
    EXPECT_EQ(r.ClassID(), CRepobjClass);
    EXPECT_EQ(r.Caption(), u"Výpisy");
    EXPECT_TRUE(r.Visible());
    EXPECT_EQ(r.DefaultPage(), u"Banka");
    EXPECT_EQ(r.Privileges(), u"READ;WRITE");
    EXPECT_EQ(r.DefaultPosition(), 7);
    EXPECT_EQ(r.DefaultPath(), u"Banka\\Výpisy");
    // No bitmap was set on the writer, so the null ID comes back rather than an error.
    EXPECT_EQ(r.GetBitmap(bkLarge), TGUID{});
}

TEST_F(RepObjTest, BitmapListsOfOtherLengths) {
    struct Case {
        std::vector<String> Items;
        TGUID Large;
        TGUID Small;
    };
    // An ID unlike the others marks a bitmap that the stream did not touch.
    const TGUID kept = QxGuid("{AAAAAAAA-0000-0000-0000-000000000001}");
    // The first item goes to the large bitmap, the second to the small, a third is passed over. An
    // item that is no packed GUID sets the null ID, whereas an absent item leaves what was there:
    // one item gives CLarge and kept, none gives kept twice.
    for (const Case& c : {Case{{QRLGuid::Pack(CLarge)}, CLarge, kept},
                          Case{{QRLGuid::Pack(CLarge), QRLGuid::Pack(CSmall), QRLGuid::Pack(CRepobjClass)}, CLarge, CSmall},
                          Case{{u"short", u"not-a-packed-guid-at-all!!"}, TGUID{}, TGUID{}},
                          Case{{}, kept, kept}}) {
        TQRLMemoryStream s;
        {
            TQxWriter w(&s, 4096);
            w.WriteInteger(61);
            w.WriteInteger(1);
            w.WriteListBegin();
            for (const String& item : c.Items) w.WriteString(item);
            w.WriteListEnd();
            // The fields after the list have to be read from the right place, which works only if
            // surplus items are consumed up to the list's end.
            for (int i = 0; i < 3; ++i) w.WriteString(u"");
            w.WriteBoolean(false);
            for (int i = 0; i < 2; ++i) w.WriteString(u"");
            w.WriteInteger(0);
            w.WriteString(u"");
            w.FlushBuffer();
        }
        StoreData(u"\\SITES\\" + QRLGuid::Pack(CRepobjClass), VariantOf(s));
        TQxSiteDescriptor r(Host.Context);
        r.SetBitmap(bkLarge, kept);
        r.SetBitmap(bkSmall, kept);
        ASSERT_TRUE(r.Open(CRepobjClass, toReadOnly));
        EXPECT_EQ(r.GetBitmap(bkLarge), c.Large) << c.Items.size();
        EXPECT_EQ(r.GetBitmap(bkSmall), c.Small) << c.Items.size();
    }
}

TEST_F(RepObjTest, BitmapsHandedOutAsIcons) {
    TBitmap picture;
    Paint(&picture);
    TQRLMemoryStream bmp;
    picture.SaveToStream(&bmp);
    TIcon source;
    source.Assign(&picture);
    // Row 2, column 3 is the bottom-right pixel. The bitmap has opaque blue there and not zero, so
    // this corner tells which data an icon was made from.
    source.Image()->ScanLine(2)[3] = 0; // one transparent pixel
    TQRLMemoryStream ico;
    source.SaveToStream(&ico);

    // written as version 2 and read back byte for byte
    {
        TQxBitmapDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(CLarge, toWriteOnly));
        EXPECT_EQ(w.DefaultKey(), u"\\BITMAPS\\" + QRLGuid::Pack(CLarge));
        // The temporary bytes live until the end of this statement, long enough for the write.
        // BytesOfStream moves the position of ico, which its Size does not depend on.
        w.Data()->WriteBuffer(BytesOfStream(&ico).data(), ico.Size());
        w.Flush();
    }
    struct Case {
        Integer Version;
        TQRLMemoryStream* Data;
        uint32_t Corner; // the bottom-right pixel
    };
    // The four cases cross both versions with both formats: the picture must be recognised by its
    // contents, as the version does not tell an icon from a bitmap. The corner is 0 for icon data
    // and blue for bitmap data.
    for (const Case& c : {Case{2, &ico, 0u}, Case{2, &bmp, 0xFF0000FFu}, Case{1, &bmp, 0xFF0000FFu}, Case{1, &ico, 0u}}) {
        StoreData(u"\\BITMAPS\\" + QRLGuid::Pack(CSmall), BitmapStream(c.Version, BytesOfStream(c.Data)));
        TQxBitmapDescriptor r(Host.Context);
        ASSERT_TRUE(r.Open(CSmall, toReadOnly));
        EXPECT_EQ(r.ReadVersion(), c.Version);
        EXPECT_EQ(BytesOfStream(r.Data()), BytesOfStream(c.Data));
        TIcon icon;
        r.GetDataAsIcon(&icon);
        ASSERT_EQ(icon.Width(), 4);
        ASSERT_EQ(icon.Height(), 3);
        EXPECT_EQ(icon.Image()->ScanLine(0)[0], 0xFFFF0000u);
        EXPECT_EQ(icon.Image()->ScanLine(2)[3], c.Corner) << c.Version;
    }
    TQxBitmapDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(CLarge, toReadOnly));
    EXPECT_EQ(BytesOfStream(r.Data()), BytesOfStream(&ico));
    EXPECT_THROW(r.GetDataAsIcon(nullptr), EAssertionFailed);
}

TEST_F(RepObjTest, DamagedIconsAreRefused) {
    TIcon good;
    TBitmap picture;
    Paint(&picture);
    good.Assign(&picture);
    TQRLMemoryStream s;
    good.SaveToStream(&s);
    const TBytes valid = BytesOfStream(&s);
    struct Case {
        const char* What;
        std::function<void(TBytes&)> Damage;
    };
    // The offsets follow the icon file format: a 6-byte header and one 16-byte entry, with the
    // image size at 14 and its offset at 18, then the image header at 22. There the width is at
    // +4, the height at +8 and the compression at +16. The height counts picture and mask
    // together, 3 rows as 6, so an odd 5 cannot be halved.
    const Case cases[] = {
        {"truncated directory", [](TBytes& b) { b.resize(10); }},
        {"offset past the end", [](TBytes& b) { b[18] = 0xFF; b[19] = 0xFF; }},
        {"size past the end", [](TBytes& b) { b[14] = 0xFF; b[15] = 0xFF; b[16] = 0xFF; b[17] = 0x7F; }},
        {"huge width", [](TBytes& b) { b[22 + 4] = 0xFF; b[22 + 5] = 0xFF; }},
        {"odd height", [](TBytes& b) { b[22 + 8] = 5; }},
        {"compressed", [](TBytes& b) { b[22 + 16] = 1; }},
        {"truncated pixels", [](TBytes& b) { b.resize(b.size() - 40); }},
        {"PNG only", [](TBytes& b) { b[22] = 0x89; b[23] = 'P'; }},
    };
    for (const Case& c : cases) {
        TBytes bytes = valid;
        c.Damage(bytes);
        StoreData(u"\\BITMAPS\\" + QRLGuid::Pack(CSmall), BitmapStream(2, bytes));
        TQxBitmapDescriptor r(Host.Context);
        // Opening succeeds because the descriptor takes the data as plain bytes; the damage comes
        // out when an icon is made from them.
        ASSERT_TRUE(r.Open(CSmall, toReadOnly));
        TIcon icon;
        // The size 2 by 2 differs from the stored 4 by 3, so a target changed before the error is
        // noticed.
        icon.SetSize(2, 2);
        EXPECT_THROW(r.GetDataAsIcon(&icon), EInvalidGraphic) << c.What;
        EXPECT_EQ(icon.Width(), 2) << c.What; // left as it was
    }
    // a bitmap stream whose size runs past its data fails the open
    TQRLMemoryStream cut;
    {
        TQxWriter w(&cut, 4096);
        w.WriteInteger(83);
        w.WriteInteger(2);
        // The stream claims almost 2 GB and holds three bytes, so the error comes from the stored
        // size already in Open, unlike the icons above.
        w.WriteInteger(0x7FFFFFF0);
        w.Write("abc", 3);
        w.FlushBuffer();
    }
    StoreData(u"\\BITMAPS\\" + QRLGuid::Pack(CRepobjClass), VariantOf(cut));
    TQxBitmapDescriptor r(Host.Context);
    EXPECT_THROW(r.Open(CRepobjClass, toReadOnly), QxError);
}

TEST_F(RepObjTest, AboutStreamsOfEveryVersion) {
    {
        TQxAboutJwDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(toWriteOnly));
        EXPECT_EQ(w.DefaultKey(), u"ABOUTJW\\");
        w.SetVersion(u"5.12");
        w.SetSystem(u"KB");
        w.SetLocalization(u"SK");
        w.SetUserLang(u"sk");
        w.SetDB(u"SQLite");
        w.SetSystemID(4);
        w.SetLine(2);
        // Half a day is an exact binary fraction, so the date can be compared for equality after
        // the round trip.
        w.SetDateOfRelease(46000.5);
        w.Flush();
    }
    {
        TQxRepository repo(Host.Context, true);
        repo.SetRootKey(ROOT);
        EXPECT_TRUE(repo.KeyExists(u"\\ABOUTJW")); // relative to the root
    }
    TQxAboutJwDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(toReadOnly));
    EXPECT_EQ(r.ReadVersion(), 6);
    EXPECT_EQ(r.GetVersion(), u"5.12");
    EXPECT_EQ(r.System(), u"KB");
    EXPECT_EQ(r.Localization(), u"SK");
    EXPECT_EQ(r.UserLang(), u"sk");
    EXPECT_EQ(r.DB(), u"SQLite");
    EXPECT_EQ(r.SystemID(), 4);
    EXPECT_EQ(r.Line(), 2);
    EXPECT_EQ(r.DateOfRelease(), 46000.5);

    struct Case {
        Integer Version;
        const char16_t* DB;
        Integer SystemID;
        Integer Line;
        TDateTime Date;
    };
    for (const Case& c : {Case{1, u"", -1, 0, 9}, Case{2, u"db2", -1, 0, 9}, Case{3, u"", 33, 0, 9},
                          Case{4, u"db4", 44, 0, 9}, Case{5, u"db5", 55, 5, 9}}) {
        TQRLMemoryStream s;
        {
            TQxWriter w(&s, 4096);
            w.WriteInteger(86);
            w.WriteInteger(c.Version);
            for (const char16_t* text : {u"v", u"s", u"l", u"u"}) w.WriteString(text);
            // Version 2 holds the database name, version 3 the system ID in its place, version 4
            // both, and version 5 the line as well. The date is in none of these; a version 6
            // stream carries it.
            if (c.Version == 2 || c.Version > 3) w.WriteString(c.DB);
            if (c.Version >= 3) w.WriteInteger(c.SystemID);
            if (c.Version >= 5) w.WriteInteger(c.Line);
            w.FlushBuffer();
        }
        StoreData(u"\\ABOUTJW", VariantOf(s));
        TQxAboutJwDescriptor old(Host.Context);
        old.SetSystemID(77);
        old.SetLine(88);
        old.SetDateOfRelease(9);
        ASSERT_TRUE(old.Open(toReadOnly)) << c.Version;
        EXPECT_EQ(old.GetVersion(), u"v");
        EXPECT_EQ(old.UserLang(), u"u");
        EXPECT_EQ(old.DB(), c.DB) << c.Version;
        EXPECT_EQ(old.SystemID(), c.SystemID) << c.Version;
        EXPECT_EQ(old.Line(), c.Line) << c.Version;
        EXPECT_EQ(old.DateOfRelease(), c.Date) << c.Version;
    }
    // r was read before the older streams replaced the entry, yet Delete works on the same key;
    // the second call finds nothing and answers False.
    EXPECT_TRUE(r.Delete());
    EXPECT_FALSE(r.Delete());
    TQxAboutJwDescriptor gone(Host.Context);
    EXPECT_FALSE(gone.Open(toReadOnly));
}

TEST_F(RepObjTest, ForeignLanguageCopies) {
    // The client set up here, its language and the settings reach beyond this test, so its end
    // undoes them in turn: the client first, then the settings, then the set-up itself.
    InitializeNonNativeClient();
    {
        TQxAppModulDescriptor m(Host.Context);
        ASSERT_TRUE(m.Open(u"Mod", toWriteOnly));
        m.SetCaption(u"Modul");
        m.Flush();
        // The English copy is written by its full key while the client language is not yet on;
        // once it is, opening the module for writing is refused.
        ASSERT_TRUE(m.OpenParams(toWriteOnly, ROOT, u"\\LANG\\en\\APP_MODULES\\Mod"));
        m.SetCaption(u"Module");
        m.Flush();
        TQxSiteDescriptor s(Host.Context);
        ASSERT_TRUE(s.Open(CRepobjClass, toWriteOnly));
        s.SetCaption(u"Miesto");
        s.Flush();
        TQxAboutJwDescriptor a(Host.Context);
        ASSERT_TRUE(a.Open(toWriteOnly));
        a.SetSystem(u"KB");
        a.Flush();
    }
    const TQxTalmyrSettings saved = TalmyrSettings();
    TalmyrSettings().UseClientLanguage = true;
    CFxNonNativeClient::SetClientLanguage(u"en");
    TQxAppModulDescriptor m(Host.Context);
    ASSERT_TRUE(m.Open(u"Mod", toReadOnly));
    EXPECT_EQ(m.Caption(), u"Module");
    TQxSiteDescriptor s(Host.Context);
    ASSERT_TRUE(s.Open(CRepobjClass, toReadOnly)); // no copy: its own place
    EXPECT_EQ(s.Caption(), u"Miesto");
    TQxBitmapDescriptor b(Host.Context);
    // Under a foreign client language an open for writing is refused whether the descriptor has a
    // copy, like the module, or none, like the site.
    for (const std::function<void()>& open : std::vector<std::function<void()>>{
             [&] { m.Open(u"Mod", toWriteOnly); }, [&] { s.Open(CRepobjClass, toWriteOnly); }, [&] { b.Open(CLarge, toWriteOnly); }})
        EXPECT_THROW(open(), QxError);
    // a write refused to another module or site leaves each on what it had open for reading
    EXPECT_THROW(m.Open(u"Other", toWriteOnly), QxError);
    EXPECT_EQ(m.Name(), u"Mod");
    // The module stays on the key of its English copy, while the site, which has no copy, stays on
    // its own key. A refused open must not replace the name, the key or the open state.
    EXPECT_EQ(m.DefaultKey(), u"\\LANG\\en\\APP_MODULES\\Mod");
    EXPECT_TRUE(m.IsOpen());
    EXPECT_THROW(s.Open(CLarge, toWriteOnly), QxError);
    EXPECT_EQ(s.ClassID(), CRepobjClass);
    EXPECT_EQ(s.DefaultKey(), u"\\SITES\\" + QRLGuid::Pack(CRepobjClass));
    EXPECT_TRUE(s.IsOpen());
    // the about descriptor is neither redirected nor refused
    TQxAboutJwDescriptor a(Host.Context);
    ASSERT_TRUE(a.Open(toReadOnly));
    EXPECT_EQ(a.System(), u"KB");
    EXPECT_TRUE(a.Open(toWriteOnly));
    CFxNonNativeClient::DeleteClient();
    TalmyrSettings() = saved;
    FinalizeNonNativeClient();
}

} // namespace
