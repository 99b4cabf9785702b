/*
 * These tests attach five stamp extensions to a host business object: creation and correction
 * time, creating and correcting user, and a hash of the data. Factories describe the fields,
 * register them in a process-wide structure manager and add the extensions to the object. After
 * that the host is connected, and New and Save drive the stamps: New sets the creator and clears
 * the rest, the first save stamps the creation, a later save the correction. The host passes reads
 * and writes by field code to the extensions and counts in Updates how often it was marked as
 * changed, which lets the tests tell stamping from editing.
 */
#include <gtest/gtest.h>

#include "HostObjects.h"
#include "backend/uActingUser.h"
#include "business/uStructureManager.h"
#include "runtime/iDisposable.h"
#include "runtime/iQRLGuids.h"

namespace {

// Field codes of the host used here. The tests take 999 as a code that no extension serves.
enum : Integer { cCreatedAt = 700, cCorrectedAt = 701, cCreatedBy = 702, cCorrectedBy = 703, cHash = 704 };

// A business object of a class that registered all five stamp fields, in a connected object space.
struct StampedObject {
    IPtr<HostSpace> Space{new HostSpace()};
    // A raw pointer for reaching the test members of the host. The reference held by Obj, declared
    // after it, keeps the object alive.
    THostObject* Host = new THostObject();
    IPtr<IQxBusinessObject> Obj{Host};

    StampedObject() {
        Host->Space = IPtr<IQxObjectSpace>(Space.get());
        // The order of the factories fixes the positions in Extensions that tests use: 0 is the
        // creation time, 2 the creating user, 4 the hash.
        for (const auto& factory : {CFxBOExt::CreatedAt(cCreatedAt), CFxBOExt::CorrectedAt(cCorrectedAt),
                                    CFxBOExt::CreatedBy(cCreatedBy), CFxBOExt::CorrectedBy(cCorrectedBy),
                                    CFxBOExt::HashSHA1(cHash)})
            factory->InitObject(Host);
        // Comes after the extensions are added, so that they take part in connecting; the user
        // links get their object space at that point.
        Host->Connect();
    }
    // Reads a user link as packed text; an empty link reads as ten zeros.
    String UserOf(Integer ACode) { return Host->Read(ACode, dtString); }
};

// The company holds the acting user as a GUID while the link fields hold the packed form, so
// expected values must be converted before comparing.
String Packed(const TGUID& AUser) { return QRLGuid::Pack(AUser); }

} // namespace

TEST(FieldExtensions, StampFieldDescriptions) {
    // One factory with the description its field must have.
    struct Row {
        IPtr<IQxBOFactoryExtension> Factory;
        const char16_t* Name;
        TQxDataType DataType;
        Integer Size;
        TQxBusinessFieldKinds Kind;
        TGUID CLSID;
        bool ShowTime;
        const char16_t* Label;
        const char16_t* Hint;
    };
    const auto stamp = QxFieldKind(fkPersistent) | QxFieldKind(fkDataProtectionUnable);
    // User links add to the stamp kinds that they point to another object and are not edited by
    // the user.
    const auto user = stamp | QxFieldKind(fkObjectLink) | QxFieldKind(fkNotUserEdit);
    // A fresh record supplies the defaults. Where a row uses its values, the factory is expected
    // to leave that property alone.
    const TQxBusinessFieldDescRecord cleared;
    const Row rows[] = {
        {CFxBOExt::CreatedAt(11), u"CreatedAt$DATE", dtDateTime, cleared.Size, stamp, TGUID(), true, u"Vytvorené",
         u"Dátum a čas vytvorenia"},
        {CFxBOExt::CorrectedAt(12), u"CorrectedAt$DATE", dtDateTime, cleared.Size, stamp, TGUID(), true, u"Opravené",
         u"Dátum a čas poslednej opravy"},
        {CFxBOExt::CreatedBy(13), u"CreatedBy_ID", cleared.DataType, cleared.Size, user, UsersClassID, false,
         u"Vytvoril", u"Užívateľ, ktorý záznam vytvoril"},
        {CFxBOExt::CorrectedBy(14), u"CorrectedBy_ID", cleared.DataType, cleared.Size, user, UsersClassID, false,
         u"Opravil", u"Užívateľ, ktorý záznam naposledy opravil"},
        {CFxBOExt::HashSHA1(15), u"Hash", dtString, 28,
         QxFieldKind(fkPersistent) | QxFieldKind(fkNotUserEdit) | QxFieldKind(fkAnsiCaseSensitive), TGUID(), false,
         u"Hash", u"Hash (odtlačok) vypočítaný z dát objektu"},
    };
    const TGUID cls = QxGuid("{2A7C0E4B-61D3-4F5A-9B8C-7D6E5F4A3B21}");
    // Runs from 11 to 15 in step with the codes given to the factories above, so rows must stay in
    // that order.
    Integer code = 11;
    for (const Row& r : rows) {
        SCOPED_TRACE(String(r.Name).size());
        // The description is reached through the concrete factory class, hence the cast.
        const auto* factory = dynamic_cast<TQxFieldFactoryExtension*>(r.Factory.get());
        ASSERT_NE(factory, nullptr);
        const TQxBusinessFieldDescRecord& f = factory->Field();
        EXPECT_EQ(f.Name, r.Name);
        EXPECT_EQ(f.Code, code);
        EXPECT_EQ(f.DataType, r.DataType);
        EXPECT_EQ(f.Size, r.Size);
        EXPECT_EQ(f.Kind, r.Kind);
        EXPECT_EQ(f.CLSID, r.CLSID);
        EXPECT_EQ(f.ShowTime, r.ShowTime);
        EXPECT_EQ(f.fDisplayLabel, r.Label);
        EXPECT_EQ(f.fDisplayHint, r.Hint);
        EXPECT_EQ(f.Precision, cleared.Precision);
        // Writes into the process-wide structure of this class, which is removed again at the end
        // of the test.
        r.Factory->RegisterStructure(cls);
        ++code;
    }
    // every field went into the class's structure in the process-wide manager
    StructureManager::Read([&](const IPtr<IQxStructureManager>& m) {
        auto fields = m->GetStructure<IQxBOFieldsStructure>(cls);
        PQxBusinessFieldDescRecord d = nullptr;
        for (const Row& r : rows) {
            ASSERT_TRUE(fields->FindDescByName(r.Name, d));
            EXPECT_EQ(d->Kind, r.Kind);
        }
        // The same description must be found by code as well as by name.
        ASSERT_TRUE(fields->FindDesc(15, d));
        EXPECT_EQ(d->Name, u"Hash");
        // The manager outlives this test, so the made-up class must not stay registered.
        Supports<IQxStructureManagerService>(m)->RemoveStructure(cls);
    });
    // each call makes a new factory
    EXPECT_NE(CFxBOExt::HashSHA1(1).get(), CFxBOExt::HashSHA1(1).get());
}

TEST(FieldExtensions, InitObjectAddsAndInitialisesOneExtension) {
    StampedObject o;
    ASSERT_EQ(o.Host->Extensions.size(), 5u);
    // the two user links asked the object for their owned monikers of the users' class at Initialize
    ASSERT_EQ(o.Host->OwnedMonikers.size(), 2u);
    for (const auto& m : o.Host->OwnedMonikers) {
        EXPECT_EQ(m->CLSID, UsersClassID);
        // The cast goes through IQxObjectSpace because an object with several interface bases can
        // have several IInterface addresses, and the pointers must come from the same base to be
        // equal.
        EXPECT_EQ(m->Space.get(), static_cast<IInterface*>(static_cast<IQxObjectSpace*>(o.Space.get()))); // AfterConnect
    }
    IPtr<IInterface> found;
    // An extension can also be found by the interface it offers, not just by field code.
    ASSERT_TRUE(Supports<IQxBOExtensionList>(o.Obj)->FindExtension(IQxCreatedAt::IID, found));
    EXPECT_TRUE(Supports<IQxBOValidationExtension>(o.Host->Extensions[2]));
    // Adding, initialising and connecting the extensions does not mark the object as changed.
    EXPECT_EQ(o.Host->Updates, 0);
}

TEST(FieldExtensions, StampsOnCreateAndCorrect) {
    StampedObject o;
    // Taken before New, because the acting user is replaced later in the test.
    const String creator = Packed(o.Space->Company->User);
    o.Obj->New();
    EXPECT_EQ(o.UserOf(cCreatedBy), creator);            // the creator with the identity
    EXPECT_EQ(o.UserOf(cCorrectedBy), u"0000000000");    // the empty link
    EXPECT_EQ(o.Host->ReadDate(cCreatedAt), 0);
    EXPECT_EQ(o.Host->ReadDate(cCorrectedAt), 0);

    o.Host->Now = 45000.25;
    // The host's clock and data are set before saving: the stamps take the time from Now and the
    // hash is computed over Data.
    o.Host->Data = "abc";
    o.Obj->Save(); // first save: the object is new
    EXPECT_EQ(o.Host->ReadDate(cCreatedAt), 45000.25);
    EXPECT_EQ(o.Host->ReadDate(cCorrectedAt), 0);
    EXPECT_EQ(o.UserOf(cCorrectedBy), u"0000000000");
    EXPECT_EQ(o.Host->Read(cHash, dtString), u"qZk+NkcGgWq6PiVxeFDCbJzQ2J0="); // Base64 of SHA-1("abc")

    const TGUID corrector = QxGuid("{11111111-2222-3333-4444-555555555555}");
    // Another user acts from here on, so a creator that was overwritten or a corrector that was
    // missed would show.
    o.Space->Company->User = corrector;
    o.Host->Now = 45001.5;
    o.Host->Data = "abcd";
    o.Obj->Save(); // second save: a correction
    EXPECT_EQ(o.Host->ReadDate(cCreatedAt), 45000.25);
    EXPECT_EQ(o.Host->ReadDate(cCorrectedAt), 45001.5);
    EXPECT_EQ(o.UserOf(cCreatedBy), creator);
    EXPECT_EQ(o.UserOf(cCorrectedBy), Packed(corrector));
    const String hash = o.Host->Read(cHash, dtString);
    // SHA-1 gives 20 bytes, and Base64 turns them into 28 characters ending in one "=". This
    // matches the field size of 28.
    EXPECT_EQ(hash.size(), 28u);
    EXPECT_EQ(hash.back(), u'=');
    EXPECT_NE(hash, u"qZk+NkcGgWq6PiVxeFDCbJzQ2J0=");

    // stamping never makes the object dirty by itself
    EXPECT_EQ(o.Host->Updates, 0);

    // a new identity clears the dates and the hash (the hash through SetValue, which marks the object)
    o.Obj->New();
    EXPECT_EQ(o.Host->ReadDate(cCreatedAt), 0);
    EXPECT_EQ(o.Host->ReadDate(cCorrectedAt), 0);
    EXPECT_EQ(o.Host->Read(cHash, dtString), u"");
    EXPECT_EQ(o.Host->Updates, 1);
    // The new identity gets the user acting now as its creator, not the earlier one.
    EXPECT_EQ(o.UserOf(cCreatedBy), Packed(corrector));
}

TEST(FieldExtensions, SameDataSameHash) {
    StampedObject a, b;
    // The hash has to be built up over several reads, and the result must not depend on which
    // object is read.
    a.Host->Data = b.Host->Data = std::string(100000, 'x'); // longer than one read buffer
    a.Obj->Save();
    b.Obj->Save();
    EXPECT_EQ(a.Host->Read(cHash, dtString), b.Host->Read(cHash, dtString));
    EXPECT_EQ(a.Host->Read(cHash, dtString).size(), 28u);
}

TEST(FieldExtensions, WritesMarkTheObjectOnlyWhenTheValueChanges) {
    StampedObject o;
    o.Obj->New();
    // The first save stamps 44000 as the creation time, the value that the writes below start
    // from.
    o.Host->Now = 44000;
    o.Obj->Save();

    // True means that an extension took the write, not that something changed; the change shows in
    // Updates.
    EXPECT_TRUE(o.Host->WriteDate(cCreatedAt, 44000)); // the value it already has
    EXPECT_EQ(o.Host->Updates, 0);
    EXPECT_TRUE(o.Host->WriteDate(cCreatedAt, 44001));
    EXPECT_EQ(o.Host->Updates, 1);
    EXPECT_EQ(o.Host->ReadDate(cCreatedAt), 44001);

    // IQxCreatedAt is the same value
    IPtr<IInterface> found;
    ASSERT_TRUE(o.Host->FindExtension(IQxCreatedAt::IID, found));
    auto createdAt = Supports<IQxCreatedAt>(found);
    EXPECT_EQ(createdAt->GetValue(), 44001);
    // Writing through the interface compares with the current value too, so the counter stays at
    // 1.
    createdAt->SetValue(44001);
    EXPECT_EQ(o.Host->Updates, 1);

    const String creator = o.UserOf(cCreatedBy);
    EXPECT_TRUE(o.Host->WriteText(cCreatedBy, creator)); // the OID the link already holds
    EXPECT_EQ(o.Host->Updates, 1);
    EXPECT_TRUE(o.Host->WriteText(cCreatedBy, u"0100000042"));
    EXPECT_EQ(o.Host->Updates, 2);
    EXPECT_EQ(o.UserOf(cCreatedBy), u"0100000042");

    // The save left a computed hash, so "x" changes it and the count goes from 2 to 3. The second
    // write finds "x" already there.
    EXPECT_TRUE(o.Host->WriteText(cHash, u"x"));
    EXPECT_TRUE(o.Host->WriteText(cHash, u"x"));
    EXPECT_EQ(o.Host->Updates, 3);
    EXPECT_FALSE(o.Host->WriteText(999, u"x")); // nobody serves it
    EXPECT_EQ(o.Host->Updates, 3);
}

TEST(FieldExtensions, OtherCodesAreNotServed) {
    StampedObject o;
    o.Obj->New();
    o.Obj->Save();
    const Integer foreign = 999;
    std::unique_ptr<TQxParameter> p(TQxParameter::CreateFromDataType(dtString, u"v"));
    // A known text in the parameter shows whether an extension wrote to it although the code was
    // not its own.
    p->SetAsString(u"untouched");
    for (const auto& e : o.Host->Extensions) {
        auto s = Supports<IQxBOStructureExtension>(e);
        // The output arguments start with values an extension would not leave by accident, so the
        // checks below prove that a refusal leaves them alone.
        bool allow = true;
        TGUID roll = CreatedByRollClassID;
        Integer mask = 7;
        EXPECT_FALSE(s->AllowDateValidate(foreign, allow));
        EXPECT_TRUE(allow);
        EXPECT_FALSE(s->GetFieldValue(foreign, p.get()));
        EXPECT_FALSE(s->SetFieldValue(foreign, p.get()));
        EXPECT_EQ(p->AsString(), u"untouched");
        EXPECT_FALSE(s->HasField(foreign));
        EXPECT_FALSE(s->ResolveReference(foreign));
        EXPECT_FALSE(s->GetFieldRollInfo(foreign, roll, mask));
        EXPECT_EQ(roll, CreatedByRollClassID);
        EXPECT_EQ(mask, 7);
        if (auto v = Supports<IQxBOValidationExtension>(e)) {
            // For a field it does not own, a validation has no objection and answers true; false
            // would block the field.
            EXPECT_TRUE(v->FieldValidate(foreign));
            EXPECT_TRUE(v->Validate());
        }
    }
    // The foreign code was not passed on to the host for link validation either.
    EXPECT_TRUE(o.Host->LinkValidations.empty());
    EXPECT_EQ(o.Host->Updates, 0);
}

TEST(FieldExtensions, OwnFieldAnswers) {
    StampedObject o;
    o.Obj->New();
    // Positions follow the order of the factories in StampedObject.
    auto at = Supports<IQxBOStructureExtension>(o.Host->Extensions[0]);
    auto by = Supports<IQxBOStructureExtension>(o.Host->Extensions[2]);
    bool allow = true;
    EXPECT_TRUE(at->AllowDateValidate(cCreatedAt, allow));
    EXPECT_FALSE(allow); // the host does not validate a stamp's date
    EXPECT_TRUE(at->HasField(cCreatedAt));
    // A date has no object behind it, so there is no reference to resolve.
    EXPECT_FALSE(at->ResolveReference(cCreatedAt));

    TGUID roll;
    // Starts at 5 so that the 0 expected below must have been written by the extension.
    Integer mask = 5;
    EXPECT_TRUE(by->GetFieldRollInfo(cCreatedBy, roll, mask));
    EXPECT_EQ(roll, CreatedByRollClassID);
    EXPECT_EQ(mask, 0);
    auto link = by->ResolveReference(cCreatedBy);
    ASSERT_TRUE(link);
    // The link is the very moniker the host made for it, not a copy. The creating user was added
    // before the correcting one, so its moniker comes first.
    EXPECT_EQ(link.get(), static_cast<IQxBusinessMoniker*>(o.Host->OwnedMonikers[0].get()));

    auto validation = Supports<IQxBOValidationExtension>(o.Host->Extensions[2]);
    EXPECT_TRUE(validation->FieldValidate(cCreatedBy));
    // The extension leaves the verdict to the host. Changing the host's answer changes the result,
    // and the host has recorded the field code once for each of the two calls.
    o.Host->LinkValid = false;
    EXPECT_FALSE(validation->FieldValidate(cCreatedBy));
    EXPECT_EQ(o.Host->LinkValidations, (std::vector<Integer>{cCreatedBy, cCreatedBy}));
}

namespace {
// A business object that offers nothing but itself.
class BareObject : public StubBusinessObjectOn<TQxCOMObject> {
    QX_CLASS(BareObject, TQxCOMObject)
};
} // namespace

TEST(FieldExtensions, Failures) {
    // no object
    EXPECT_THROW(TQxDateTimeExtension(nullptr, 1), EAssertionFailed);
    // A factory refuses a null object with the same assertion as the extension itself.
    EXPECT_THROW(CFxBOExt::CreatedAt(1)->InitObject(nullptr), EAssertionFailed);

    // an object without the host's interfaces: the cast error at the first cast
    IPtr<IQxBusinessObject> bare(new BareObject());
    auto* bareInstance = CFxCOMObjects::Interface2Instance(bare);
    EXPECT_THROW(CFxBOExt::CreatedAt(1)->InitObject(bareInstance), EIntfCastError);
    // The hash extension can be created on an object that lacks the host's interfaces; the cast
    // fails later, when the save asks for the data.
    IPtr<IQxBOStructureExtension> hash(new TQxHashSHA1Extension(bareInstance, 1));
    EXPECT_THROW(hash->BeforeSaveBlock(), EIntfCastError);

    // a link extension without a linked class
    StampedObject o;
    // The base link extension does not say which class it links to. Initialize needs that class to
    // ask for a moniker, so it ends in the abstract error.
    IPtr<IQxBOStructureExtension> link(new TQxBusinessMonikerExtension(o.Host, 1));
    EXPECT_THROW(link->Initialize(), EAbstractError);
    // used before Initialize gave it a moniker: a clear error, not a crash
    std::unique_ptr<TQxParameter> p(TQxParameter::CreateFromDataType(dtString, u"v"));
    EXPECT_THROW(link->GetFieldValue(1, p.get()), EAssertionFailed);
    EXPECT_THROW(link->InitNewIdentity(), EAssertionFailed);

    // nobody acting: a creator is never invented
    o.Space->Company->User = TGUID();
    // The company is there but its user is the empty GUID. Below, the company itself is missing,
    // and New must fail in the same way.
    EXPECT_THROW(o.Obj->New(), ENoActingUser);
    o.Space->Company = nullptr;
    EXPECT_THROW(o.Obj->New(), ENoActingUser);

    // the structure manager is gone
    FinalizeuStructureManager();
    // Registration needs the process-wide manager and asserts that it exists.
    EXPECT_THROW(CFxBOExt::HashSHA1(1)->RegisterStructure(QxGuid("{2A7C0E4B-61D3-4F5A-9B8C-7D6E5F4A3B22}")),
                 EAssertionFailed);
    // Brings the manager back for the tests that run after this one.
    InitializeuStructureManager();
}
