/*
 * Checks how a business structure accepts, prepares, indexes, copies and drops its field and key
 * descriptions. The Structure helper asks one object for three interfaces, so what a test
 * registers through the definition is read back through the fields and keys. Registration checks
 * names, codes and SQL fragments, and fills in sizes, alignment and valid characters by data type.
 * Filtered clones share the source's field records, while the clone services copy fields but take
 * keys by reference. The last test lets a manager's structure drop keys that a second structure
 * still holds.
 */
#include <gtest/gtest.h>

#include "business/uStructureManager.h"
#include "platform/rtl/StringList.h"
#include "runtime/EnvPins.h"
#include "runtime/iQRLGuids.h"
#include "system/uError.h"

namespace {

TQxBusinessFieldDescRecord Field(Integer code, const String& name, TQxDataType type = dtInteger,
                                 TQxBusinessFieldKinds kinds = 0) {
    TQxBusinessFieldDescRecord f;
    f.Code = code;
    f.Name = name;
    f.DataType = type;
    f.Kind = kinds;
    return f;
}

TQxBusinessKeyDescRecord Key(const String& name, const String& sql = String(), TQxBusinessKeyFlags flags = 0) {
    TQxBusinessKeyDescRecord k;
    k.SetName(name);
    k.SetSQL(sql);
    k.Flags = flags;
    return k;
}

struct Structure {
    IPtr<IQxStructureDefinition> def;
    IPtr<IQxBOFieldsStructure> fields;
    IPtr<IQxKeysStructure> keys;
    // The three pointers are interfaces of one object and keep it alive; a raw pointer kept beside
    // them is usable just as long as some holder remains.
    explicit Structure(TQxStructure* s)
        : def(Supports<IQxStructureDefinition>(s->AsStructure())),
          fields(Supports<IQxBOFieldsStructure>(s->AsStructure())),
          keys(Supports<IQxKeysStructure>(s->AsStructure())) {}
    // Callers pass temporaries that die at the end of their statement, so the structure has to
    // keep a copy of the record, never this address.
    void Register(const TQxBusinessFieldDescRecord& f) { def->RegisterField(&f); }
};

// The error code of a QxError raised by the call, 0 when none was raised.
template <class F> Integer ErrorCode(F f, String* message = nullptr) {
    // Anything other than a QxError passes through to the test. The message is written just when
    // an error was caught, so a reused string keeps its old text after a call that succeeds.
    try {
        f();
    } catch (const QxError& e) {
        if (message) *message = e.Message();
        return e.ErrorCode();
    }
    return 0;
}

} // namespace

TEST(BusinessStructure, RegistrationErrors) {
    Structure s(QxNew<TQxStructure>());
    s.Register(Field(5, u"Price", dtFloat));
    String msg;
    // Code 6 is free and the name differs from Price in case alone, so it is the case-insensitive
    // name check that refuses the field.
    EXPECT_EQ(ErrorCode([&] { s.Register(Field(6, u"PRICE")); }, &msg), 1545);
    EXPECT_EQ(msg, u"Duplicitný názov položky Name=PRICE");
    EXPECT_EQ(ErrorCode([&] { s.Register(Field(5, u"Other")); }, &msg), 1526);
    EXPECT_EQ(msg, u"Duplicitný kód položky Code=5");
    // Code 12 makes this a fixed field, and fixed fields may not use the user prefix U_; the same
    // name is accepted below under 800001, which counts as an extra field.
    EXPECT_EQ(ErrorCode([&] { s.Register(Field(12, u"U_Extra")); }, &msg), 1544);
    EXPECT_EQ(msg, u"Názov fixnej položky nesmie začínať užívateľským prefixom. Chyba nastala pri položke Name=U_Extra.");
    EXPECT_EQ(ErrorCode([&] { s.Register(Field(13, u"Link", dtInteger, QxFieldKind(fkObjectLink))); }, &msg), 1532);
    EXPECT_EQ(msg, u"Pre položku typu odkaz chýba identifikácia triedy Code=13");
    EXPECT_EQ(s.fields->GetCount(), 1); // refused registrations leave nothing behind

    s.Register(Field(800001, u"U_Extra"));
    s.Register(Field(14, u"u_lower")); // the prefix test is case-sensitive
    EXPECT_EQ(s.fields->GetExtraFldCount(), 1);

    // TQxNewStructure takes the same code and name that TQxStructure refuses with 1544.
    Structure n(QxNew<TQxNewStructure>());
    n.Register(Field(12, u"U_Extra"));
    EXPECT_EQ(n.fields->GetCount(), 1);

    const auto codeKey = Key(u"Code", u"A.Code");
    s.def->RegisterKey(&codeKey);
    // Caught by hand instead of through ErrorCode, which pins the raised type to QxHiddenError.
    // The clash is again found regardless of case: CODE against Code.
    try {
        const auto dup = Key(u"CODE", u"A.Code");
        s.def->RegisterKey(&dup);
        FAIL() << "a duplicate key was registered";
    } catch (const QxHiddenError& e) {
        EXPECT_EQ(e.ErrorCode(), 1525);
        EXPECT_EQ(e.Message(), u"Duplicitný kľúč Name=CODE");
    }
}

TEST(BusinessStructure, PreparesFieldsByDataType) {
    UserLocalePin pin(kInvariantLocale);
    Structure s(QxNew<TQxStructure>());
    auto link = Field(1, u"Firm", dtInteger, QxFieldKind(fkObjectLink));
    link.CLSID = QxGuid("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}");
    s.Register(link);
    // The size sets the digit places of the display format: 6 gives five # and a 0, then the
    // comma.
    auto amount = Field(2, u"Amount", dtInteger);
    amount.Size = 6;
    amount.CLSID = link.CLSID; // dropped: only links keep a class
    s.Register(amount);
    s.Register(Field(3, u"Paid", dtBoolean));
    s.Register(Field(4, u"Note", dtMemo));
    s.Register(Field(5, u"Name", dtString));
    s.Register(Field(6, u"Rate", dtFloat));

    // FindDesc takes a field code, GetDesc a zero-based position in registration order: GetDesc(2)
    // is Paid, whose code is 3.
    PQxBusinessFieldDescRecord d = nullptr;
    ASSERT_TRUE(s.fields->FindDesc(1, d));
    EXPECT_EQ(d->DataType, dtString);
    EXPECT_EQ(d->Size, 10);
    EXPECT_EQ(d->DisplayWidth, 10);
    EXPECT_FALSE(d->CLSID.IsEmpty());
    ASSERT_TRUE(s.fields->FindDescByName(u"amount", d));
    EXPECT_EQ(d->fDisplayFormat, u"#####0,");
    EXPECT_EQ(d->Alignment, faRightJustify);
    EXPECT_EQ(d->ValidChars, u"[0-9+-]");
    EXPECT_TRUE(d->CLSID.IsEmpty());
    d = s.fields->GetDesc(2);
    EXPECT_EQ(d->Size, 1);
    EXPECT_EQ(d->ValidChars, u".");
    EXPECT_EQ(s.fields->GetDesc(3)->Size, 0);
    EXPECT_EQ(s.fields->GetDesc(3)->ValidChars, u"[\\w\\W]");
    EXPECT_EQ(s.fields->GetDesc(4)->Size, -1); // strings keep an unset size
    EXPECT_EQ(s.fields->GetDesc(4)->Alignment, faLeftJustify);
    EXPECT_EQ(s.fields->GetDesc(5)->ValidChars, u"[0-9+-.,]");
    Integer code = 0;
    EXPECT_TRUE(s.fields->FindCode(u"RATE", code));
    EXPECT_EQ(code, 6);
    // Six fields fill positions 0 to 5, so 6 is the first one out of range, although 6 is a valid
    // code.
    EXPECT_THROW(s.fields->GetDesc(6), EListError);
}

TEST(BusinessStructure, DateFieldsTakeTheShortDateFormatsLength) {
    UserLocalePin pin("sk_SK.UTF-8");
    Structure s(QxNew<TQxStructure>());
    s.Register(Field(1, u"Date", dtDate));
    const auto* d = s.fields->GetDesc(0);
    // Read while the pin is alive, so the expected length is that of the pinned locale's format.
    const Integer len = static_cast<Integer>(QRLFormatSettings::Current().ShortDateFormat.size());
    EXPECT_EQ(d->Size, len);
    EXPECT_EQ(d->DisplayWidth, len);
    EXPECT_EQ(d->fDisplayFormat, QRLFormatSettings::Current().ShortDateFormat);
    EXPECT_EQ(d->ValidChars, u"[0-9/.]");
}

TEST(BusinessStructure, UnregisterRebuildsIndexesAndTheHistoryFlag) {
    Structure s(QxNew<TQxStructure>());
    s.Register(Field(1, u"A"));
    s.Register(Field(2, u"B", dtInteger, QxFieldKind(fkHistory)));
    s.Register(Field(800003, u"C"));
    EXPECT_TRUE(s.fields->GetHasHistoryField());
    // Taking out the middle field moves C from position 2 to 1. Its look-up by code has to follow,
    // or it would point past the end.
    s.def->UnregisterField(2);
    EXPECT_EQ(s.fields->GetCount(), 2);
    EXPECT_EQ(s.fields->GetDesc(1)->Name, u"C");
    PQxBusinessFieldDescRecord d = nullptr;
    EXPECT_TRUE(s.fields->FindDesc(800003, d));
    EXPECT_FALSE(s.fields->HasField(2));
    EXPECT_FALSE(s.fields->GetHasHistoryField()); // the only history field is gone
    s.def->UnregisterField(99);
    s.def->UnregisterField(800003);
    EXPECT_EQ(s.fields->GetExtraFldCount(), 0);
    TStringList names;
    names.Add(u"x");
    // True appends, so x and A make 2; false clears the list first and leaves A alone.
    s.fields->FillNames(&names, true);
    EXPECT_EQ(names.Count(), 2);
    s.fields->FillNames(&names, false);
    EXPECT_EQ(names.Count(), 1);
}

TEST(BusinessStructure, KeysAreCheckedAndLookedUp) {
    Structure s(QxNew<TQxStructure>());
    EXPECT_TRUE(s.keys->IsEmpty()); // no key: empty
    EXPECT_TRUE(s.fields->IsEmpty());
    TQxBusinessKeyDescRecord id;
    id.InitializeIDKey();
    s.def->RegisterKey(&id);
    EXPECT_FALSE(s.keys->IsEmpty());
    EXPECT_FALSE(s.fields->IsEmpty()); // a key is content too

    // A key with an SQL fragment needs a name SQL accepts, and that rules out a leading digit.
    const auto digit = Key(u"1Code", u"A.Code");
    EXPECT_THROW(s.def->RegisterKey(&digit), EQxInvalidKeyName);
    // kfNoSQLFragment contradicts both a fragment and a map, so either one beside it is refused.
    const auto noSql = Key(u"Free", u"A.X", QxKeyFlag(kfNoSQLFragment));
    EXPECT_THROW(s.def->RegisterKey(&noSql), EQxInvalidKeyStructure);
    auto mapped = Key(u"Mapped", String(), QxKeyFlag(kfNoSQLFragment));
    mapped.Map = 1;
    EXPECT_THROW(s.def->RegisterKey(&mapped), EQxInvalidKeyStructure);
    const auto free = Key(u"1 free text", String(), QxKeyFlag(kfNoSQLFragment));
    s.def->RegisterKey(&free); // no SQL fragment: the name is not an SQL name
    // TryRegisterKey reports a duplicate as false where RegisterKey raises. The refused key leaves
    // the count at 2, so Code lands at position 2.
    const auto again = Key(u"id", u"A.ID");
    EXPECT_FALSE(s.def->TryRegisterKey(&again));
    EXPECT_EQ(s.keys->GetCount(), 2);
    const auto code = Key(u"Code", u"A.Code");
    EXPECT_TRUE(s.def->TryRegisterKey(&code));

    PQxBusinessKeyDescRecord d = nullptr;
    ASSERT_TRUE(s.keys->FindDesc(u"CODE", d));
    EXPECT_EQ(d->fSQL, u"A.Code");
    Integer index = -1;
    EXPECT_TRUE(s.keys->IndexOfName(u"code", index));
    EXPECT_EQ(index, 2);
    s.def->UnregisterKey(u"1 FREE TEXT");
    EXPECT_TRUE(s.keys->IndexOfName(u"Code", index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(s.keys->GetDesc(1)->fName, u"Code");
    EXPECT_THROW(s.keys->Clone(), EAssertionFailed);
    EXPECT_THROW(s.keys->GetDesc(2), EListError);
}

TEST(BusinessStructure, ClonesFilterAndShareRecords) {
    auto* src = QxNew<TQxStructure>();
    Structure s(src);
    s.Register(Field(100, u"PH", dtInteger, QxFieldKind(fkPersistent) | QxFieldKind(fkHistory)));
    s.Register(Field(150, u"P", dtInteger, QxFieldKind(fkPersistent)));
    s.Register(Field(200, u"OH", dtInteger, QxFieldKind(fkOwned) | QxFieldKind(fkHistory)));
    s.Register(Field(250, u"O", dtInteger, QxFieldKind(fkOwned)));

    auto names = [](const IPtr<IQxFieldsStructure>& c) {
        String r;
        for (Integer i = 0; i < c->GetCount(); ++i) r += c->GetDesc(i)->Name + u";";
        return r;
    };
    TQxStructureCloneRecord f = s.fields->EmptyFilter();
    EXPECT_EQ(names(s.fields->Clone(&f)), u"PH;P;OH;O;");
    // A field must have both included kinds: P lacks fkHistory and OH lacks fkPersistent, so PH
    // alone is left.
    f.IncludedKinds = QxFieldKind(fkPersistent) | QxFieldKind(fkHistory);
    EXPECT_EQ(names(s.fields->Clone(&f)), u"PH;");
    f.Clear();
    // Exclusion also asks for both kinds at once. PH has just fkHistory and O just fkOwned, so
    // they stay and OH is dropped.
    f.ExcludedKinds = QxFieldKind(fkOwned) | QxFieldKind(fkHistory);
    EXPECT_EQ(names(s.fields->Clone(&f)), u"PH;P;O;");
    f.Clear();
    // The range includes its start and not its end: 100 and 150 pass, 200 does not.
    f.FldCodes.FromCode = 100;
    f.FldCodes.ToCode = 200;
    IPtr<IQxFieldsStructure> clone = s.fields->Clone(&f);
    EXPECT_EQ(names(clone), u"PH;P;");
    EXPECT_EQ(clone->GetDesc(0), s.fields->GetDesc(0)); // the source's record itself
    EXPECT_TRUE(clone->GetCloned());
    EXPECT_FALSE(s.fields->GetCloned());
    IPtr<IQxKeysStructure> cloneKeys = Supports<IQxKeysStructure>(clone);
    EXPECT_EQ(cloneKeys->GetCount(), 0);
    EXPECT_NE(s.fields->Clone(&f).get(), clone.get()); // a plain structure caches nothing

    // The clone keeps its source alive.
    s = Structure(QxNew<TQxStructure>());
    // Assigning over s released the test's own pointers to the source, whose record the clone
    // lists.
    EXPECT_EQ(clone->GetDesc(1)->Name, u"P");
}

TEST(BusinessStructure, CloneServicesCopyAndRename) {
    Structure src(QxNew<TQxStructure>());
    src.Register(Field(1, u"A"));
    src.Register(Field(2, u"B"));
    TQxBusinessKeyDescRecord id;
    id.InitializeIDKey();
    src.def->RegisterKey(&id);

    auto* target = QxNew<TQxStructure>();
    Structure t(target);
    IPtr<IQxFieldsStructureCloneServices> fs = Supports<IQxFieldsStructureCloneServices>(target->AsStructure());
    IPtr<IQxKeysStructureCloneServices> ks = Supports<IQxKeysStructureCloneServices>(target->AsStructure());
    t.Register(Field(7, u"Own"));
    // The source name is matched regardless of case, and the copy is stored under the name in the
    // third argument.
    EXPECT_TRUE(fs->AddField(src.fields, u"b", u"Renamed"));
    EXPECT_FALSE(fs->AddField(src.fields, u"none", String()));
    EXPECT_FALSE(t.fields->GetHasUniqueCodes());
    EXPECT_TRUE(t.fields->GetCloned());
    PQxBusinessFieldDescRecord d = nullptr;
    EXPECT_FALSE(t.fields->FindDesc(2, d)); // added after the codes stopped being unique
    EXPECT_TRUE(t.fields->FindDescByName(u"RENAMED", d));
    EXPECT_NE(d, src.fields->GetDesc(1)); // a copy
    // Own, Renamed, A and B make 4. Codes may now repeat, but names may not: a second run fails
    // with 1545 on a name.
    fs->AddAllFields(src.fields);
    EXPECT_EQ(t.fields->GetCount(), 4);
    EXPECT_EQ(ErrorCode([&] { fs->AddAllFields(src.fields); }), 1545);
    fs->AddFields(TQxBusinessFieldDescArray{Field(9, u"Z")});
    EXPECT_EQ(t.fields->CreateArray().back().Name, u"Z");

    ks->AddAllKeys(src.keys);
    PQxBusinessKeyDescRecord k = nullptr;
    ASSERT_TRUE(t.keys->FindDesc(u"ID", k));
    EXPECT_EQ(k, src.keys->GetDesc(0)); // by reference
    EXPECT_FALSE(ks->AddKey(src.keys, u"none"));
    try {
        ks->AddKeyDesc(src.keys->GetDesc(0));
        FAIL();
    } catch (const QxHiddenError& e) {
        EXPECT_EQ(e.ErrorCode(), 1525);
    }
    EXPECT_EQ(t.keys->GetCount(), 1);
}

// Keys taken over by reference stay valid when the source removes them while both structures live.
TEST(BusinessStructure, KeysTakenByReferenceOutliveTheirRemovalFromTheSource) {
    auto manager = MakeIntf<IQxStructureManager, TQxStructureManager>();
    const TGUID cls = QxGuid("{5B0190E2-BCCA-11D1-950D-0000E8D78F5A}");
    auto source = manager->GetStructure<IQxStructureDefinition>(cls);
    for (const char16_t* name : {u"K1", u"K2"}) {
        const TQxBusinessKeyDescRecord k = Key(name, u"A.X");
        source->RegisterKey(&k);
    }
    auto* target = QxNew<TQxStructure>();
    Structure t(target);
    Supports<IQxKeysStructureCloneServices>(target->AsStructure())
        ->AddAllKeys(manager->GetStructure<IQxKeysStructure>(cls));

    // t took K1 and K2 by reference. UnregisterKey and the reset each take one from the source,
    // and t still has to read both.
    source->UnregisterKey(u"K1");
    Supports<IQxStructureManagerService>(manager)->ResetStructure(cls); // clears K2 in the source
    ASSERT_EQ(t.keys->GetCount(), 2);
    EXPECT_EQ(t.keys->GetDesc(0)->fName, u"K1");
    EXPECT_EQ(t.keys->GetDesc(1)->fSQL, u"A.X");
    t.def->UnregisterKey(u"k2");
    EXPECT_EQ(t.keys->GetCount(), 1);
    // The test gives up its own hold on the source before the last look-up, so reading K1 must not
    // depend on it.
    manager = nullptr;
    source = nullptr;
    PQxBusinessKeyDescRecord k = nullptr;
    ASSERT_TRUE(t.keys->FindDesc(u"k1", k));
    EXPECT_EQ(k->fName, u"K1");
}
