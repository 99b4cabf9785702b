// The data-protection descriptor of a business class through the repository on a temporary database:
// its stored form, the name round trip, later stream versions and the caller-given key patterns.
#include <gtest/gtest.h>

#include "ReposTestSupport.h"
#include "backend/uDataProtectionClassDescriptors.h"
#include "persist/uPersistent.h"
#include "platform/rtl/SysUtils.h"
#include "runtime/iQRLGuids.h"
#include "system/iAppContext.h"
#include "system/uQRLMemoryStream.h"

using namespace backend_test;

namespace {

const TGUID CClass = QxGuid("{5B1C2D3E-4F50-4162-8374-95A6B7C8D9EA}");
const String CPattern = u"\\CLASSES_ROOT\\DataProtection\\%s";

class TExposedDescriptor : public TQxDataProtectionClassDescriptor {
public:
    using TQxDataProtectionClassDescriptor::ClearData;
    using TQxDataProtectionClassDescriptor::TQxDataProtectionClassDescriptor;
};

class DataProtectionDescriptor : public ::testing::Test {
protected:
    String Key() const { return u"\\CLASSES_ROOT\\DataProtection\\" + QRLGuid::Pack(CClass); }
    TBytes StoredData(const String& AKey) {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        EXPECT_TRUE(r.OpenKey(AKey, false));
        Variant v;
        EXPECT_TRUE(r.ReadValuesEx(AKey, false, false, u"Data", v));
        Variant data = VarArrayGet(v, {0});
        const Integer n = VarArrayHighBound(data, 1) + 1;
        TBytes b(static_cast<size_t>(n));
        std::memcpy(b.data(), VarArrayLock(data), b.size());
        VarArrayUnlock(data);
        return b;
    }
    void StoreData(const String& AKey, const TBytes& ABytes) {
        Variant v = VarArrayCreate({0, static_cast<Integer>(ABytes.size()) - 1}, varByte);
        std::memcpy(VarArrayLock(v), ABytes.data(), ABytes.size());
        VarArrayUnlock(v);
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        ASSERT_TRUE(r.OpenKey(AKey, true));
        r.Storage()->WriteData(u"Data", v);
    }
    void Write(const String& AName) {
        TQxDataProtectionClassDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(CClass, toWriteOnly));
        w.SetName(AName);
        w.Flush();
    }

    ReposHost Host;
};

TEST_F(DataProtectionDescriptor, StoredFormIsClassIdVersionAndName) {
    Write(u"Ochrana údajov – 数据 ✓");
    const TBytes bytes = StoredData(Key());
    TQRLMemoryStream s;
    s.WriteBuffer(bytes);
    s.SetPosition(0);
    TQxReader r(&s, 4096);
    EXPECT_EQ(r.ReadInteger(), 199700);
    EXPECT_EQ(r.ReadInteger(), 1);
    EXPECT_EQ(r.ReadString(), u"Ochrana údajov – 数据 ✓");

    TQxDataProtectionClassDescriptor d(Host.Context);
    ASSERT_TRUE(d.Open(CClass, toReadOnly));
    EXPECT_EQ(d.Name(), u"Ochrana údajov – 数据 ✓");
    EXPECT_EQ(d.ReadVersion(), 1);
    EXPECT_EQ(d.ID(), CClass);
}

TEST_F(DataProtectionDescriptor, LaterVersionStillReadsTheName) {
    TQRLMemoryStream s;
    {
        TQxWriter w(&s, 4096);
        w.WriteInteger(199700);
        w.WriteInteger(2);
        w.WriteString(u"Verzia dva");
        w.FlushBuffer();
    }
    StoreData(Key(), s.ToBytes());
    TExposedDescriptor d(Host.Context);
    ASSERT_TRUE(d.Open(CClass, toReadOnly));
    EXPECT_EQ(d.ReadVersion(), 2);
    EXPECT_EQ(d.Name(), u"Verzia dva");
    d.ClearData();
    EXPECT_EQ(d.Name(), u"");
}

TEST_F(DataProtectionDescriptor, KeyPatterns) {
    Write(u"Vzor");
    // the pattern of the class's own key addresses the key of the GUID-based open
    {
        TQxDataProtectionClassDescriptor d(Host.Context);
        ASSERT_TRUE(d.Open(CClass, toReadOnly, CPattern));
        EXPECT_EQ(d.DefaultKey(), Key());
        EXPECT_EQ(d.Name(), u"Vzor");
        EXPECT_EQ(d.ID(), CClass);
    }
    // another pattern, written and read through it
    const String other = u"\\TEST\\DP\\%s\\Settings";
    {
        TQxDataProtectionClassDescriptor w(Host.Context);
        ASSERT_TRUE(w.Open(CClass, toWriteOnly, other));
        w.SetName(u"Iný");
        w.Flush();
    }
    TQxDataProtectionClassDescriptor r(Host.Context);
    ASSERT_TRUE(r.Open(CClass, toReadOnly, other));
    EXPECT_EQ(r.DefaultKey(), u"\\TEST\\DP\\" + QRLGuid::Pack(CClass) + u"\\Settings");
    EXPECT_EQ(r.Name(), u"Iný");
    // a pattern without a placeholder is the key itself; a second placeholder is a format error
    EXPECT_TRUE(r.Open(CClass, toWriteOnly, u"\\TEST\\PLAIN"));
    EXPECT_EQ(r.DefaultKey(), u"\\TEST\\PLAIN");
    EXPECT_THROW(r.Open(CClass, toReadOnly, u"\\TEST\\%s\\%s"), EConvertError);
    EXPECT_THROW(r.Delete(CClass, u"\\TEST\\%s\\%s"), EConvertError);

    TQxDataProtectionClassDescriptor del(Host.Context);
    EXPECT_TRUE(del.Delete(CClass, u"\\TEST\\DP\\%s"));
    EXPECT_FALSE(del.Open(CClass, toReadOnly, other));
    EXPECT_EQ(del.RepositoryCount(), 0);
    EXPECT_TRUE(del.Delete(CClass));
    EXPECT_FALSE(del.Open(CClass, toReadOnly));
}

// An open that raises (a damaged stream of another class) keeps the class the descriptor had as its ID, as any
// descriptor's refused open keeps its ID; the refused read closes it.
TEST_F(DataProtectionDescriptor, AnOpenThatRaisesKeepsTheClassItHadBefore) {
    Write(u"Vzor");
    const TGUID damaged = QxGuid("{6C2D3E4F-5061-4273-8495-A6B7C8D9EAFB}");
    StoreData(u"\\CLASSES_ROOT\\DataProtection\\" + QRLGuid::Pack(damaged), TBytes{0x05, 0x77});
    TQxDataProtectionClassDescriptor d(Host.Context);
    ASSERT_TRUE(d.Open(CClass, toReadOnly, CPattern));
    EXPECT_ANY_THROW(d.Open(damaged, toReadOnly, CPattern));
    EXPECT_EQ(d.ID(), CClass);
    EXPECT_FALSE(d.IsOpen());
    ASSERT_TRUE(d.Open(d.ID(), toReadOnly, CPattern));
    EXPECT_EQ(d.Name(), u"Vzor");
}

TEST_F(DataProtectionDescriptor, ReadBackThroughThePersistentRegistry) {
    Write(u"Registrovaný");
    const TBytes bytes = StoredData(Key());
    TQRLMemoryStream s;
    s.WriteBuffer(bytes);
    s.SetPosition(0);
    // the stream's class ID makes the right class (the registry creates it in the top context)
    CreateTopAppContext();
    {
        TQxReader r(&s, 4096);
        std::unique_ptr<TQxPersistent> obj(r.ReadRootObject(nullptr));
        auto* d = dynamic_cast<TQxDataProtectionClassDescriptor*>(obj.get());
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->Name(), u"Registrovaný");
    }
    DisposeTopAppContext();
}

} // namespace
