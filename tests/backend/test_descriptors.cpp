// The descriptor base: opening, reading and writing through the repository on a temporary database, the
// stored stream, updates, the foreign-language copies and the export of published properties.
#include <gtest/gtest.h>

#include <mutex>

#include "ReposTestSupport.h"
#include "backend/uDescriptors.h"
#include "frame/uNonNativeClient.h"
#include "frame/uObjects.h"
#include "persist/uParams.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "system/uError.h"
#include "system/uQRLMemoryStream.h"

using namespace backend_test;

namespace {

// The persistent class ID of the test descriptor. It is registered for the class and comes first
// in the stored stream, so the byte test can expect it as the first integer.
constexpr Integer CTestDescriptorID = 9101;

// Four fields of different types go through the stream and the public members let a test set them
// directly. Align, Lines and Extra are published only: the export sees them, a write and a read do
// not.
class TTestDescriptor : public TQxVersionStreamedDescriptor {
    QX_DESCRIPTOR_CLASS(TTestDescriptor, TQxVersionStreamedDescriptor)
    QX_PUBLISHED
public:
    // Both objects exist from construction on, so exporting a descriptor that was never opened
    // meets no nil object property here.
    explicit TTestDescriptor(const IPtr<IQxApplicationContext>& AAppContext)
        : TQxVersionStreamedDescriptor(AAppContext), fLines(new TStringList()), fExtra(new TQxParameters()) {}
    // The parent under which an ID is opened: the ID "A1" gives the key \TEST\ITEMS\A1.
    String DescriptorKey() override { return u"\\TEST\\ITEMS"; }
    // The version put into the stream comes from a field, so one class can write both the older
    // and the newer layout.
    Integer Version() override { return WriteVersion; }
    // With True, a read on a foreign-language client prefers the copy below \LANG and an opening
    // for writing is refused there. A descriptor of the base class gets neither.
    bool SupportsNonNativeClient() override { return true; }
    // Must take the fields in the order in which WriteData puts them. The inherited call goes
    // first, as the version precedes the fields in the stream and the test of ReadVersion below
    // depends on it.
    void ReadData(TQxReader* Reader) override {
        TQxVersionStreamedDescriptor::ReadData(Reader);
        Caption = Reader->ReadString();
        Count = Reader->ReadInteger();
        Flag = Reader->ReadBoolean();
        // A version 1 stream ends before Rate, so reading on would run past its end. The member is
        // not touched then and keeps its earlier value.
        if (ReadVersion() > 1) Rate = Reader->ReadFloat();
    }
    // The counterpart of ReadData. A field added here needs the same place there and, as older
    // streams lack it, a higher version.
    void WriteData(TQxWriter* Writer) override {
        TQxVersionStreamedDescriptor::WriteData(Writer);
        Writer->WriteString(Caption);
        Writer->WriteInteger(Count);
        Writer->WriteBoolean(Flag);
        // The bound must match the one in ReadData: writing Rate under version 1 would leave bytes
        // that no read takes.
        if (WriteVersion > 1) Writer->WriteFloat(Rate);
    }
    // Resets only the streamed fields. It runs when a key opens whose "Data" is no byte array, so
    // that values of an earlier item do not pass for those of the new one.
    void ClearData() override {
        TQxVersionStreamedDescriptor::ClearData();
        Caption.clear();
        Count = 0;
        Flag = false;
        Rate = 0;
    }

    // Set to 1 before a flush to produce a stream without Rate. It governs writing only; a read
    // goes by the version found in the stream.
    Integer WriteVersion = 2;
    String Caption;
    Integer Count = 0;
    bool Flag = false;
    Double Rate = 0;
    TAlignment Align = taCenter;
    std::unique_ptr<TStringList> fLines;
    std::unique_ptr<TQxParameters> fExtra;
    // The descriptor keeps ownership of what this and Extra return; callers may change the content
    // but must not free it.
    TStringList* Lines() const { return fLines.get(); }
    TQxParameters* Extra() const { return fExtra.get(); }
};

// The order here is the order of the exported parameters, and ExportProperties checks them by
// index: after a member already present and the ID, Caption is at 2 and Extra at 8.
const TPublishedInfo* TTestDescriptor::QxPublishedInfo() {
    return QxPublish<TTestDescriptor>([](TPublisher<TTestDescriptor>& p) {
        p.Property(u"Caption", &TTestDescriptor::Caption, &TTestDescriptor::Caption);
        p.Property(u"Count", &TTestDescriptor::Count, &TTestDescriptor::Count);
        p.Property(u"Flag", &TTestDescriptor::Flag, &TTestDescriptor::Flag);
        p.Property(u"Rate", &TTestDescriptor::Rate, &TTestDescriptor::Rate);
        p.Property(u"Align", &TTestDescriptor::Align, &TTestDescriptor::Align);
        // Object properties are published with a getter alone: the export reads their content, and
        // nothing replaces the object.
        p.Property(u"Lines", &TTestDescriptor::Lines);
        p.Property(u"Extra", &TTestDescriptor::Extra);
    });
}

// Published properties that the export refuses.
class TOddDescriptor : public TQxCustomDescriptor {
    QX_CLASS(TOddDescriptor, TQxCustomDescriptor)
    QX_PUBLISHED
public:
    using TQxCustomDescriptor::TQxCustomDescriptor;
    String Name = u"n";
    // Not owned. Nil brings one refusal from the export, and a plain TObject another, because only
    // certain classes can be turned into a parameter.
    TObject* Thing = nullptr;
};

const TPublishedInfo* TOddDescriptor::QxPublishedInfo() {
    return QxPublish<TOddDescriptor>([](TPublisher<TOddDescriptor>& p) {
        p.Property(u"Name", &TOddDescriptor::Name, &TOddDescriptor::Name);
        p.Property(u"Thing", &TOddDescriptor::Thing, &TOddDescriptor::Thing);
    });
}

// Has a 64-bit property, a type for which the export has no parameter, although it takes the
// Integer of the other class.
class TBigDescriptor : public TQxCustomDescriptor {
    QX_CLASS(TBigDescriptor, TQxCustomDescriptor)
    QX_PUBLISHED
public:
    using TQxCustomDescriptor::TQxCustomDescriptor;
    Int64 Big = 1;
};

const TPublishedInfo* TBigDescriptor::QxPublishedInfo() {
    return QxPublish<TBigDescriptor>([](TPublisher<TBigDescriptor>& p) { p.Property(u"Big", &TBigDescriptor::Big); });
}

// Raises what it is told to from its open.
class TFailingDescriptor : public TQxCustomDescriptor {
    QX_CLASS(TFailingDescriptor, TQxCustomDescriptor)
public:
    using TQxCustomDescriptor::TQxCustomDescriptor;
    // Must be set before the open: calling an empty std::function raises std::bad_function_call
    // instead of the error under test.
    std::function<void()> Raise;

protected:
    // Stands in for the real opening, so an exception can be started inside OpenParams without
    // preparing a damaged key. True is returned only if Raise comes back normally.
    bool DoOpen(TQxTypeOpen) override {
        Raise();
        return true;
    }
};

// Each test runs on a new fixture and so on its own host. The helpers use repositories of their
// own, so they see what is stored and not what a descriptor still holds in memory.
class DescriptorTest : public ::testing::Test {
protected:
    // The framework may run this again in the same process when tests are repeated; the flag keeps
    // the class from being registered a second time.
    static void SetUpTestSuite() {
        static std::once_flag once;
        std::call_once(once, [] { RegisterPersistentClass(CTestDescriptorID, TTestDescriptor::StaticPersistentClass()); });
    }
    // The pointer stays valid to the end of the test. When the vector grows it moves the
    // unique_ptrs, not the descriptors they own.
    TTestDescriptor* Fresh() {
        fOwned.emplace_back(new TTestDescriptor(Host.Context));
        return fOwned.back().get();
    }
    bool KeyExists(const String& AKey) {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        return r.KeyExists(AKey);
    }
    // Gives the raw value of "Data", or Unassigned when it cannot be read. ReadValuesEx answers an
    // array with an element for each requested name, hence the element 0.
    Variant StoredData(const String& AKey) {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        Variant v;
        if (!r.ReadValuesEx(AKey, false, false, u"Data", v)) return Unassigned();
        return VarArrayGet(v, {0});
    }
    // Puts a value under "Data" past the descriptor's streaming, which is how the tests plant text
    // or broken bytes. The key is made if it is missing.
    void Store(const String& AKey, const Variant& AValue) {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        ASSERT_TRUE(r.OpenKey(AKey, true));
        r.Storage()->WriteData(u"Data", AValue);
    }

    // Declared before fOwned on purpose: members are destroyed in reverse order, so the
    // descriptors go while the host and its context still exist.
    ReposHost Host;
    std::vector<std::unique_ptr<TTestDescriptor>> fOwned;
};

TEST_F(DescriptorTest, WrittenReadBackAndStoredByteForByte) {
    TTestDescriptor* w = Fresh();
    ASSERT_TRUE(w->Open(u"A1", toWriteOnly));
    EXPECT_EQ(w->DefaultKey(), u"\\TEST\\ITEMS\\A1");
    EXPECT_FALSE(KeyExists(u"\\TEST\\ITEMS\\A1")); // opening for writing reads and writes nothing
    w->Caption = u"Účty";
    // 300000 does not fit into 16 bits, so an integer cut short on its way through the stream
    // would show.
    w->Count = 300000;
    w->Flag = true;
    w->Rate = 1.5;
    w->Flush();
    EXPECT_EQ(w->RepositoryCount(), 0); // the repository went with the flush

    // A second instance, so the values compared can only have come from the storage.
    TTestDescriptor* r = Fresh();
    ASSERT_TRUE(r->Open(u"A1", toReadOnly));
    EXPECT_TRUE(r->IsOpen());
    EXPECT_EQ(r->ID(), u"A1");
    EXPECT_EQ(r->Caption, u"Účty");
    EXPECT_EQ(r->Count, 300000);
    EXPECT_TRUE(r->Flag);
    EXPECT_EQ(r->Rate, 1.5);
    EXPECT_EQ(r->ReadVersion(), 2);

    // "Data" holds the persistent stream: class ID, version, then the fields
    const Variant data = StoredData(u"\\TEST\\ITEMS\\A1");
    ASSERT_TRUE(VarIsArray(data));
    // The writer keeps its values after the flush, so streaming it again has to give the stored
    // bytes.
    const Variant again = w->SaveToVariant();
    // The lengths are compared first; otherwise the loop could index past the end of the shorter
    // array.
    ASSERT_EQ(VarArrayHighBound(data, 1), VarArrayHighBound(again, 1));
    for (Integer i = 0; i <= VarArrayHighBound(data, 1); ++i)
        ASSERT_EQ(VarArrayGet(data, {i}).AsInteger(), VarArrayGet(again, {i}).AsInteger()) << i;
    // Reads the stream by hand, without the descriptor's own ReadData: an error made alike in
    // writing and reading would pass the round trip above but not this.
    TQRLMemoryStream stream(w->SaveToBytes());
    TQxReader reader(&stream, 4096);
    EXPECT_EQ(reader.ReadInteger(), CTestDescriptorID);
    EXPECT_EQ(reader.ReadInteger(), 2);
    EXPECT_EQ(reader.ReadString(), u"Účty");
}

TEST_F(DescriptorTest, OlderStreamLeavesLaterFields) {
    TTestDescriptor* w = Fresh();
    // Changes both the version written and the test in WriteData, so the 7 set below never reaches
    // the storage.
    w->WriteVersion = 1;
    ASSERT_TRUE(w->Open(u"Old", toWriteOnly));
    w->Caption = u"v1";
    w->Rate = 7;
    w->Flush();
    TTestDescriptor* r = Fresh();
    // 9 is neither the 7 of the writer nor the 0 of a clear, so finding it afterwards shows that
    // Rate was neither read nor reset.
    r->Rate = 9;
    ASSERT_TRUE(r->Open(u"Old", toReadOnly));
    EXPECT_EQ(r->ReadVersion(), 1);
    EXPECT_EQ(r->Caption, u"v1");
    EXPECT_EQ(r->Rate, 9);
}

TEST_F(DescriptorTest, OpeningWhatIsNotThere) {
    TTestDescriptor* d = Fresh();
    // an empty key opens nothing and makes no repository
    EXPECT_FALSE(d->OpenParams(toReadOnly, ROOT, u""));
    EXPECT_FALSE(d->IsOpen());
    EXPECT_EQ(d->RepositoryCount(), 0);
    // a missing key closes the descriptor and forgets the ID
    EXPECT_FALSE(d->Open(u"Missing", toReadOnly));
    EXPECT_FALSE(d->IsOpen());
    EXPECT_EQ(d->ID(), u"");
    EXPECT_EQ(d->DefaultKey(), u"");
    // a key whose "Data" is no byte array opens with cleared data
    Store(u"\\TEST\\ITEMS\\Text", Variant(u"not a stream"));
    // Values left from before make the clearing visible; on a new descriptor an empty Caption and
    // a zero Count would prove nothing.
    d->Caption = u"stale";
    d->Count = 4;
    EXPECT_TRUE(d->Open(u"Text", toReadOnly));
    EXPECT_TRUE(d->IsOpen());
    EXPECT_EQ(d->Caption, u"");
    EXPECT_EQ(d->Count, 0);
    // a key without "Data" is read as missing
    {
        // The block ends this repository before the descriptor opens the key. OpenKey with True
        // makes the key and writes no value into it.
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        ASSERT_TRUE(r.OpenKey(u"\\TEST\\ITEMS\\Empty", true));
    }
    EXPECT_FALSE(d->Open(u"Empty", toReadOnly));
    // a damaged stream fails the open as QxError 1805 with the key
    const uint8_t junk[] = {0x05, 0x77};
    // The bounds are inclusive, so 0 to 1 is an array of two bytes.
    Variant bytes = VarArrayCreate({0, 1}, varByte);
    VarArrayPut(bytes, junk[0], {0});
    VarArrayPut(bytes, junk[1], {1});
    Store(u"\\TEST\\ITEMS\\Bad", bytes);
    try {
        d->Open(u"Bad", toReadOnly);
        ADD_FAILURE() << "no error";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 1805);
        EXPECT_EQ(e.Severity(), esFatal);
        // Searching with rfind from position 0 can match only at the start, so this tests a
        // prefix. The text of the inner error follows the line break and is left open.
        EXPECT_EQ(e.Message().rfind(u"Nie je možné otvoriť kľúč \\TEST\\ITEMS\\Bad.\r\n", 0), 0u) << ToUtf8(e.Message());
    }
    EXPECT_FALSE(d->IsOpen()); // nothing half-read stays open
    EXPECT_EQ(d->DefaultKey(), u"");
}

// A stream that breaks off half-way is refused as a whole: the values read before the break do not stay.
TEST_F(DescriptorTest, ARefusedReadLeavesTheValuesAsTheyWere) {
    TTestDescriptor* w = Fresh();
    ASSERT_TRUE(w->Open(u"Cut", toWriteOnly));
    w->Caption = u"new";
    w->Count = 7;
    w->Flag = true;
    w->Rate = 2.5;
    w->Flush();
    const Variant whole = StoredData(u"\\TEST\\ITEMS\\Cut");
    ASSERT_TRUE(VarIsArray(whole));
    // without the float at its end
    const Integer high = VarArrayHighBound(whole, 1) - 4;
    // Four bytes fewer than the whole. Rate is written last, so Caption, Count and Flag are still
    // complete and the read breaks only after it has taken them.
    Variant cut = VarArrayCreate({0, high}, varByte);
    for (Integer i = 0; i <= high; ++i) VarArrayPut(cut, VarArrayGet(whole, {i}), {i});
    Store(u"\\TEST\\ITEMS\\Cut", cut);

    TTestDescriptor* r = Fresh();
    // Gives the descriptor values that differ from the cut stream in each field, True against
    // False for Flag too, so any value that leaked through would be noticed.
    ASSERT_TRUE(r->Open(u"Old", toWriteOnly));
    r->Caption = u"old";
    r->Count = 1;
    r->Rate = 0.5;
    r->Flush();
    // Opened for reading before the failing call, so the test also shows that a refused read
    // closes what was open.
    ASSERT_TRUE(r->Open(u"Old", toReadOnly));
    EXPECT_THROW(r->Open(u"Cut", toReadOnly), QxError);
    EXPECT_FALSE(r->IsOpen());
    EXPECT_EQ(r->Caption, u"old");
    EXPECT_EQ(r->Count, 1);
    EXPECT_FALSE(r->Flag);
    EXPECT_EQ(r->Rate, 0.5);
    EXPECT_EQ(r->ReadVersion(), 2);
}

// An open that raises (a damaged or cut stream) leaves the ID and the kind of opening as they were before it;
// the descriptor is closed, as after any refused read.
TEST_F(DescriptorTest, AnOpenThatRaisesKeepsTheIDItHadBefore) {
    const uint8_t junk[] = {0x05, 0x77};
    Variant bytes = VarArrayCreate({0, 1}, varByte);
    VarArrayPut(bytes, junk[0], {0});
    VarArrayPut(bytes, junk[1], {1});
    Store(u"\\TEST\\ITEMS\\Bad", bytes);
    TTestDescriptor* w = Fresh();
    ASSERT_TRUE(w->Open(u"Old", toWriteOnly));
    w->Caption = u"old";
    w->Flush();
    struct Case {
        const char* Name;
        const char16_t* OpenedID; // nullptr: never opened
        TQxTypeOpen OpenedAs;
    };
    // The first case also fixes the state of a new descriptor: its kind of opening is toReadOnly
    // before any open.
    for (const Case& c : {Case{"never opened", nullptr, toReadOnly}, Case{"open for writing", u"Old", toWriteOnly},
                          Case{"open for reading", u"Old", toReadOnly}}) {
        SCOPED_TRACE(c.Name);
        TTestDescriptor* d = Fresh();
        if (c.OpenedID) ASSERT_TRUE(d->Open(c.OpenedID, c.OpenedAs));
        // Taken before the failing open, as the ID has to be compared with whatever the case left,
        // including that of a descriptor never opened.
        const String id = d->ID();
        EXPECT_THROW(d->Open(u"Bad", toReadOnly), QxError);
        EXPECT_EQ(d->ID(), id);
        EXPECT_EQ(d->TypeOpen(), c.OpenedAs);
        EXPECT_FALSE(d->IsOpen());
        EXPECT_EQ(d->DefaultKey(), u"");
        // the descriptor opens again by the ID it kept
        if (c.OpenedID) {
            // Reading "old" here shows that the kept ID still leads to the right key after the
            // failure.
            ASSERT_TRUE(d->Open(d->ID(), toReadOnly));
            EXPECT_EQ(d->Caption, u"old");
        }
    }
}

TEST_F(DescriptorTest, OpenFailuresAreReported) {
    TFailingDescriptor d(Host.Context);
    // An error with code 1711 passes through the open unchanged, with its own code and text.
    d.Raise = [] { throw QxError(1711, u"own", esSerious); };
    try {
        d.OpenParams(toReadOnly, ROOT, u"\\K");
        ADD_FAILURE() << "no error";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 1711);
        EXPECT_EQ(e.Message(), u"own");
    }
    struct Case {
        std::function<void()> Raise;
        const char16_t* Inner;
    };
    // Another QxError and an exception of a different class end alike: code 1805, fatal, the key
    // in the first line and the original text in the second. For the key \K and "inner" the code
    // 42 is lost, but its message remains.
    for (const Case& c : {Case{[] { throw QxError(42, u"inner", esSerious); }, u"inner"},
                          Case{[] { throw EConvertError(u"bad number"); }, u"bad number"}}) {
        d.Raise = c.Raise;
        try {
            d.OpenParams(toReadOnly, ROOT, u"\\K");
            ADD_FAILURE() << "no error";
        } catch (const QxError& e) {
            EXPECT_EQ(e.ErrorCode(), 1805);
            EXPECT_EQ(e.Severity(), esFatal);
            EXPECT_EQ(e.Message(), u"Nie je možné otvoriť kľúč \\K.\r\n" + String(c.Inner));
        }
    }
}

TEST_F(DescriptorTest, UpdatesFlushOnceAtTheOutermostEnd) {
    TTestDescriptor* d = Fresh();
    ASSERT_TRUE(d->Open(u"U", toWriteOnly));
    d->EndUpdate(); // without a BeginUpdate: nothing
    EXPECT_FALSE(KeyExists(u"\\TEST\\ITEMS\\U"));
    // The nesting count goes 1, 2, 1, 0 over these calls, and only the step to 0 writes. The check
    // between the two EndUpdate calls would find the key if the inner one flushed.
    d->BeginUpdate();
    d->BeginUpdate();
    d->Caption = u"nested";
    d->EndUpdate();
    EXPECT_FALSE(KeyExists(u"\\TEST\\ITEMS\\U"));
    d->EndUpdate();
    EXPECT_TRUE(KeyExists(u"\\TEST\\ITEMS\\U"));
    EXPECT_EQ(d->UpdateCount(), 0);

    TTestDescriptor* r = Fresh();
    ASSERT_TRUE(r->Open(u"U", toReadOnly));
    EXPECT_EQ(r->Caption, u"nested");
    struct Case {
        std::function<void()> Call;
        Integer Code;
        const char16_t* Message;
    };
    // On a descriptor open for reading both calls raise. EndUpdate does so without a BeginUpdate
    // that succeeded, while the same call on the writing descriptor above did nothing.
    for (const Case& c : {Case{[r] { r->BeginUpdate(); }, 1801, u"TypeOpenInBeginUpdate"},
                          Case{[r] { r->EndUpdate(); }, 1802, u"TypeOpenInEndUpdate"}}) {
        try {
            c.Call();
            ADD_FAILURE() << c.Code;
        } catch (const QxError& e) {
            EXPECT_EQ(e.ErrorCode(), c.Code);
            EXPECT_EQ(e.Message(), c.Message);
            EXPECT_EQ(e.Severity(), esFatal);
        }
    }
}

TEST_F(DescriptorTest, DeleteAndClose) {
    TTestDescriptor* w = Fresh();
    ASSERT_TRUE(w->Open(u"D", toWriteOnly));
    w->Flush();
    // Delete needs only the ID and the class's parent key; the instance that calls it was never
    // opened.
    TTestDescriptor* other = Fresh();
    EXPECT_FALSE(other->Delete(u"Nothing"));
    EXPECT_TRUE(other->Delete(u"D"));
    EXPECT_FALSE(KeyExists(u"\\TEST\\ITEMS\\D"));
    EXPECT_FALSE(other->IsOpen());
    EXPECT_TRUE(w->IsOpen()); // the instance itself is left as it is
    // Gives Close something to clear, as an empty list would look the same before and after.
    w->Params()->NewFromDataType(dtString, u"P");
    w->Close();
    EXPECT_FALSE(w->IsOpen());
    EXPECT_EQ(w->DefaultKey(), u"");
    EXPECT_EQ(w->Params()->Count(), 0);
    EXPECT_EQ(w->ID(), u"D"); // kept by Close
    EXPECT_EQ(w->TypeOpen(), toWriteOnly);
}

// An ID names one key below the class's parent: an empty one named the parent and one holding "\" a path, and
// the storage deleted what they named with its whole tree.
TEST_F(DescriptorTest, DeleteTakesOnlyTheNameOfOneItem) {
    // A is the item with a subkey and B its neighbour: a delete that reached the parent would take
    // both.
    for (const char16_t* id : {u"A", u"B"}) {
        TTestDescriptor* w = Fresh();
        ASSERT_TRUE(w->Open(id, toWriteOnly));
        w->Flush();
    }
    {
        TQxRepository r(Host.Context, true);
        r.SetRootKey(ROOT);
        ASSERT_TRUE(r.OpenKey(u"\\TEST\\ITEMS\\A\\Sub", true));
        r.WriteString(u"V", u"x");
    }
    TTestDescriptor* other = Fresh();
    // The paths cover a bare separator, one from the root, one below an item and an existing name
    // behind a separator. Each must be refused before the storage sees it, since a delete there
    // takes the subtree.
    for (const char16_t* id : {u"", u"\\", u"\\TEST", u"A\\Sub", u"\\A"}) {
        SCOPED_TRACE(ToUtf8(id));
        EXPECT_FALSE(other->Delete(id));
    }
    EXPECT_TRUE(KeyExists(u"\\TEST\\ITEMS\\A\\Sub"));
    EXPECT_TRUE(KeyExists(u"\\TEST\\ITEMS\\B"));
    // The plain name works on the same instance, so the refusals came from the form of the IDs.
    EXPECT_TRUE(other->Delete(u"A"));
    EXPECT_FALSE(KeyExists(u"\\TEST\\ITEMS\\A"));
    EXPECT_TRUE(KeyExists(u"\\TEST\\ITEMS\\B"));
}

TEST_F(DescriptorTest, ParameterListWrittenAsTypedValues) {
    TQxCustomDescriptor d(Host.Context);
    // Passes although nothing is open, because there is nothing to write. With a parameter in the
    // list the same call raises, as FlushOfADescriptorThatIsNotOpenIsRefused shows.
    d.Flush(); // an empty list writes nothing
    ASSERT_TRUE(d.OpenParams(toWriteOnly, CURRENT_USER, u"\\Settings\\Grid"));
    d.Flush();
    EXPECT_FALSE(d.Repository()->KeyExists(u"\\Settings"));
    d.EndRepository();
    // The base class has no stream: it writes each parameter as a value of its own under the
    // parameter's name, and the parameter's type decides the type stored.
    d.Params()->NewFromDataType(dtString, u"S")->SetAsString(u"text");
    d.Params()->NewFromDataType(dtInteger, u"I")->SetAsInteger(12);
    d.Params()->NewFromDataType(dtBoolean, u"B")->SetAsBoolean(true);
    d.Params()->NewFromDataType(dtFloat, u"F")->SetAsFloat(0.25);
    d.Params()->NewFromDataType(dtCurrency, u"C")->SetAsCurrency(25000);
    d.Params()->NewFromDataType(dtDateTime, u"D")->SetAsDateTime(45000.5);
    d.Flush();
    TQxRepository r(Host.Context, true);
    r.SetRootKey(CURRENT_USER);
    // False does not create the key, so this fails if the flush wrote nothing.
    ASSERT_TRUE(r.OpenKey(u"\\Settings\\Grid", false));
    struct Case {
        const char16_t* Name;
        TQxStorageDataType Type;
    };
    for (const Case& c : {Case{u"S", qxString}, Case{u"I", qxInteger}, Case{u"B", qxBoolean}, Case{u"F", qxFloat},
                          Case{u"C", qxCurrency}, Case{u"D", qxDateTime}})
        EXPECT_EQ(r.GetDataType(c.Name), c.Type) << ToUtf8(c.Name);
    EXPECT_EQ(r.ReadString(u"S"), u"text");
    EXPECT_EQ(r.ReadCurrency(u"C"), 25000);
    TStringList names;
    r.GetValueNames(&names);
    EXPECT_EQ(names.Count(), 6); // the empty last element is no value
}

TEST_F(DescriptorTest, RefusedWritesRaise) {
    // the storage refuses a key name longer than its column holds
    const String longName(300, u'x');
    TTestDescriptor* d = Fresh();
    // Opening for writing does not touch the storage, so even a name of 300 characters opens; the
    // refusal comes with the flush.
    ASSERT_TRUE(d->Open(longName, toWriteOnly));
    try {
        d->Flush();
        ADD_FAILURE() << "a refused write reported success";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 1806);
        EXPECT_EQ(e.Severity(), esFatal);
    }
    EXPECT_FALSE(d->IsOpen()); // and closes the descriptor
    EXPECT_EQ(d->RepositoryCount(), 0);

    TQxCustomDescriptor base(Host.Context);
    ASSERT_TRUE(base.OpenParams(toWriteOnly, ROOT, u"\\Params\\" + longName));
    base.Params()->NewFromDataType(dtString, u"A")->SetAsString(u"a");
    // Here the write starts from EndUpdate. Its error must reach the caller just as one from Flush
    // does, and the repository must be released on that way out as well.
    base.BeginUpdate();
    EXPECT_THROW(base.EndUpdate(), QxError);
    EXPECT_EQ(base.RepositoryCount(), 0);
}

// A descriptor that is not open has no key: its write went to the repository's root and was reported as done.
TEST_F(DescriptorTest, FlushOfADescriptorThatIsNotOpenIsRefused) {
    const String longName(300, u'x');
    struct Case {
        const char* Name;
        std::function<void(TTestDescriptor*)> Prepare;
    };
    // Three ways to a descriptor that is not open. The last one matters for a caller that tries
    // again after an error: the second flush has no key any more.
    for (const Case& c : {Case{"never opened", [](TTestDescriptor*) {}},
                          Case{"open answered False", [](TTestDescriptor* d) { EXPECT_FALSE(d->Open(u"Missing", toReadOnly)); }},
                          Case{"closed by its own failed write", [&longName](TTestDescriptor* d) {
                                   ASSERT_TRUE(d->Open(longName, toWriteOnly));
                                   EXPECT_THROW(d->Flush(), QxError);
                               }}}) {
        SCOPED_TRACE(c.Name);
        TTestDescriptor* d = Fresh();
        c.Prepare(d);
        // An assertion that fails inside Prepare leaves only the lambda, so the starting state is
        // checked again here.
        ASSERT_FALSE(d->IsOpen());
        d->Caption = u"nowhere";
        try {
            d->Flush();
            ADD_FAILURE() << "a descriptor that is not open reported a write";
        } catch (const QxError& e) {
            EXPECT_EQ(e.ErrorCode(), 1806);
            EXPECT_EQ(e.Severity(), esFatal);
            EXPECT_EQ(e.Message(), u"Deskriptor TTestDescriptor nie je otvorený.");
        }
        // Looks in the root, where a write without a key would end up.
        EXPECT_TRUE(VarIsEmpty(StoredData(u"")));
        EXPECT_EQ(d->RepositoryCount(), 0);
    }

    // the parameter list of a base descriptor likewise
    TQxCustomDescriptor base(Host.Context);
    base.Params()->NewFromDataType(dtString, u"P")->SetAsString(u"p");
    EXPECT_THROW(base.Flush(), QxError);
    TQxRepository r(Host.Context, true);
    r.SetRootKey(ROOT);
    Variant v;
    // The read may answer True with an empty element, so only a value that is there counts as
    // written. The order matters too: v is indexed only after a successful read.
    EXPECT_FALSE(r.ReadValuesEx(u"", false, false, u"P", v) && !VarIsEmpty(VarArrayGet(v, {0})));
}

TEST_F(DescriptorTest, ForeignLanguageClientReadsItsCopy) {
    InitializeNonNativeClient();
    TTestDescriptor* own = Fresh();
    ASSERT_TRUE(own->Open(u"L", toWriteOnly));
    own->Caption = u"slovensky";
    own->Flush();
    TTestDescriptor* copy = Fresh();
    ASSERT_TRUE(copy->OpenParams(toWriteOnly, ROOT, u"\\LANG\\en\\TEST\\ITEMS\\L"));
    copy->Caption = u"english";
    copy->Flush();
    // This item gets no copy, to show the fallback to the ordinary key.
    TTestDescriptor* plain = Fresh();
    ASSERT_TRUE(plain->Open(u"P", toWriteOnly));
    plain->Caption = u"only here";
    plain->Flush();

    // The settings are global to the process. They are copied before the change and put back at
    // the end, so that later tests run on a native client.
    const TQxTalmyrSettings saved = TalmyrSettings();
    TalmyrSettings().UseClientLanguage = true;
    CFxNonNativeClient::SetClientLanguage(u"en");
    TTestDescriptor* r = Fresh();
    // The read tries the copy first: L is found below \LANG\en, while P has none there and is read
    // from its own key. DefaultKey tells which of the two was taken.
    ASSERT_TRUE(r->Open(u"L", toReadOnly));
    EXPECT_EQ(r->Caption, u"english");
    EXPECT_EQ(r->DefaultKey(), u"\\LANG\\en\\TEST\\ITEMS\\L");
    ASSERT_TRUE(r->Open(u"P", toReadOnly));
    EXPECT_EQ(r->Caption, u"only here");
    EXPECT_EQ(r->DefaultKey(), u"\\TEST\\ITEMS\\P");
    try {
        r->Open(u"L", toWriteOnly);
        ADD_FAILURE() << "written on a foreign-language client";
    } catch (const QxError& e) {
        EXPECT_EQ(e.ErrorCode(), 1805);
        // The refusal is raised inside the open and wrapped into 1805, so its text is searched for
        // behind the line that names the key.
        EXPECT_NE(e.Message().find(u"Descriptor TTestDescriptor nepodporuje zápis v režime cudzojazyčného klienta"),
                  String::npos);
    }
    // the refused open left the descriptor on what it had open: it would have flushed P's values into L
    EXPECT_TRUE(r->IsOpen());
    EXPECT_EQ(r->ID(), u"P");
    EXPECT_EQ(r->DefaultKey(), u"\\TEST\\ITEMS\\P");
    EXPECT_EQ(r->TypeOpen(), toReadOnly);
    // a class without language copies is read and written in its place
    TQxCustomDescriptor base(Host.Context);
    EXPECT_TRUE(base.OpenParams(toWriteOnly, ROOT, u"\\TEST\\ITEMS\\L"));
    // Undone in the reverse order of the setup: the client's language, the settings, then the
    // module.
    CFxNonNativeClient::DeleteClient();
    TalmyrSettings() = saved;
    FinalizeNonNativeClient();
}

// A write refused on a foreign-language client leaves a closed descriptor closed on no key: never opened, or
// closed after it was open.
TEST_F(DescriptorTest, ARefusedWriteLeavesAClosedDescriptorAsItWas) {
    InitializeNonNativeClient();
    // Stored before the language is switched on; later this class could not write it.
    TTestDescriptor* own = Fresh();
    ASSERT_TRUE(own->Open(u"L", toWriteOnly));
    own->Flush();
    const TQxTalmyrSettings saved = TalmyrSettings();
    TalmyrSettings().UseClientLanguage = true;
    CFxNonNativeClient::SetClientLanguage(u"en");
    for (bool openedBefore : {false, true}) {
        SCOPED_TRACE(openedBefore);
        TTestDescriptor* d = Fresh();
        if (openedBefore) {
            // L has no copy in this test, so the read falls back to the ordinary key and succeeds.
            ASSERT_TRUE(d->Open(u"L", toReadOnly));
            d->Close();
        }
        // After Close the ID is still L and the kind of opening still that of the read, so the two
        // cases start from different values and each is compared with its own.
        const String id = d->ID();
        const TQxTypeOpen typeOpen = d->TypeOpen();
        EXPECT_THROW(d->Open(u"L", toWriteOnly), QxError);
        EXPECT_FALSE(d->IsOpen());
        EXPECT_EQ(d->ID(), id);
        EXPECT_EQ(d->DefaultKey(), u"");
        EXPECT_EQ(d->DefaultRoot(), ROOT);
        EXPECT_EQ(d->TypeOpen(), typeOpen);
    }
    CFxNonNativeClient::DeleteClient();
    TalmyrSettings() = saved;
    FinalizeNonNativeClient();
}

TEST_F(DescriptorTest, ExportProperties) {
    TTestDescriptor* d = Fresh();
    // The ID is set without an open: the export works on the members in memory and needs no stored
    // key.
    d->SetID(u"E1");
    d->Caption = u"cap";
    d->Count = 3;
    d->Flag = true;
    d->Rate = 0.5;
    d->Align = taRightJustify;
    d->Lines()->Add(u"a");
    d->Lines()->Add(u"b");
    d->Extra()->NewFromDataType(dtInteger, u"X")->SetAsInteger(1);
    EXPECT_THROW(d->ExportProperties(nullptr), EDescriptorParamIsNil);
    TQxParameters crate;
    crate.NewFromDataType(dtString, u"ID"); // an existing member is not reused
    d->ExportProperties(&crate);
    struct Case {
        Integer Index;
        const char16_t* Name;
        TQxDataType Type;
        const char16_t* Text;
    };
    // One member that was there, the ID, and seven published properties make 9.
    ASSERT_EQ(crate.Count(), 9);
    // An enumeration is exported as the name of its value. A null Text marks the values compared
    // below through their typed getters or against the object's own content.
    for (const Case& c : {Case{1, u"ID", dtString, u"E1"}, Case{2, u"Caption", dtString, u"cap"},
                          Case{3, u"Count", dtInteger, u"3"}, Case{4, u"Flag", dtBoolean, nullptr},
                          Case{5, u"Rate", dtFloat, nullptr}, Case{6, u"Align", dtString, u"taRightJustify"},
                          Case{7, u"Lines", dtString, nullptr}, Case{8, u"Extra", dtVarBytes, nullptr}}) {
        TQxParameter* p = crate.GetParam(c.Index);
        EXPECT_EQ(p->Name(), c.Name);
        EXPECT_EQ(p->GetDataType(), c.Type) << ToUtf8(c.Name);
        if (c.Text) {
            EXPECT_EQ(p->GetAsString(), c.Text);
        }
    }
    EXPECT_TRUE(crate.GetParam(4)->GetAsBoolean());
    EXPECT_EQ(crate.GetParam(5)->GetAsFloat(), 0.5);
    // A string list is exported as its whole text and a parameter list as its saved bytes, so both
    // can be compared with what the objects give themselves.
    EXPECT_EQ(crate.GetParam(7)->GetAsString(), d->Lines()->Text());
    EXPECT_EQ(crate.GetParam(8)->GetAsBytes(), d->Extra()->SaveToBytes());

    TOddDescriptor odd(Host.Context);
    TQxParameters out;
    try {
        odd.ExportProperties(&out);
        ADD_FAILURE();
    } catch (const EDescriptorObjectDataTypeIsNil& e) {
        EXPECT_EQ(e.Message(), u"Objektová vlastnosť Thing je nil!");
    }
    EXPECT_EQ(out.Count(), 1); // what was added stays
    // The property is no longer nil, so the export gets as far as the class of the object and
    // refuses that instead.
    TObject thing;
    odd.Thing = &thing;
    try {
        odd.ExportProperties(&out);
        ADD_FAILURE();
    } catch (const EDescriptorUnsupportedObjectDataType& e) {
        EXPECT_EQ(e.Message(), u"Typ TObject objektové vlastnosti Thing nie je podporovaný!");
    }
    // A simple property of an unknown type has an exception class of its own, apart from the two
    // for object properties.
    TBigDescriptor big(Host.Context);
    try {
        big.ExportProperties(&out);
        ADD_FAILURE();
    } catch (const EDescriptorUnsuportedDataType& e) {
        EXPECT_EQ(e.Message(), u"Properta Big je nepodporovaného typu!");
    }
}

} // namespace
