/*
 * Exercises TQxBOFieldRollParams, which gathers typed parameters together with two filter flags
 * and a set of dependency codes. Overloads of Add settle the flags from a kind, a list of codes, a
 * moniker or a function, and the tests then compare the flags, the parameter list and
 * InternalDependsOn. A stub moniker over a stub object drives the choice between pkRelated and
 * pkUnrelated. The later tests fix who owns the parameter list, and that plain copies share their
 * state while Clone separates it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "BusinessStubs.h"
#include "business/uBusinessValidations.h"
#include "persist/uParams.h"
#include "runtime/iGenericsCollectionsFactory.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

// A loaded object that reports a change of the fields it was given.
class ChangedObject : public StubBusinessObject {
public:
    explicit ChangedObject(std::vector<String> AChanged, std::vector<Integer> AChangedCodes = {})
        : fChanged(std::move(AChanged)), fChangedCodes(std::move(AChangedCodes)) {}
    // One shared name is enough for true; an empty list on either side gives false.
    bool IsFieldChange(const std::vector<String>& ANames) override {
        for (const String& n : ANames)
            for (const String& c : fChanged)
                if (n == c) return true;
        return false;
    }
    bool IsFieldChange(const std::vector<Integer>& ACodes) override {
        for (Integer n : ACodes)
            for (Integer c : fChangedCodes)
                if (n == c) return true;
        return false;
    }

private:
    std::vector<String> fChanged;
    std::vector<Integer> fChangedCodes;
};

// Stands in for a whole function body, so an override the tests do not expect to be reached throws
// instead of returning a made-up value.
#define NOT_USED(...) { throw ENotImplemented(u"not used by the tests"); }
class TestMoniker : public TInterfacedObject, public IQxBusinessMoniker {
    QX_INTERFACES(TInterfacedObject, IQxBusinessMoniker)
public:
    TestMoniker(bool AIsNull, bool ABinded, IPtr<IQxBusinessObject> AObject)
        : fIsNull(AIsNull), fBinded(ABinded), fObject(std::move(AObject)) {}
    bool GetBinded() override { return fBinded; }
    bool GetIsNull() override { return fIsNull; }
    IPtr<IQxBusinessObject> GetBusinessObject() override { return fObject; }
    bool GetConnected() override NOT_USED()
    void ConnectToObjectSpace(const IPtr<IInterface>&) override NOT_USED()
    String GetOID() override NOT_USED()
    TGUID GetCLSID() override NOT_USED()
    String GetDisplayName() override NOT_USED()
    TQxBusinessObjectStates GetState() override NOT_USED()
    String GetName() override NOT_USED()
    void SetName(const String&) override NOT_USED()
    void Unbind() override NOT_USED()
    void Save() override NOT_USED()
    IPtr<IEntityValues> GetEntityValues() override NOT_USED()
    void SetEntityValues(const IPtr<IEntityValues>&) override NOT_USED()
    bool IsLoaded() override NOT_USED()

private:
    // Independent of each other and of fObject, so a null or unbound moniker can still hold an
    // object that reports changes.
    bool fIsNull, fBinded;
    IPtr<IQxBusinessObject> fObject;
};
#undef NOT_USED

// By default the object reports the name Name and the code 12 as changed, even when the moniker is
// null or unbound. An unrelated result in those cases therefore comes from the moniker's state and
// not from a missing change.
IPtr<IQxBusinessMoniker> Moniker(bool AIsNull, bool ABinded, std::vector<String> AChanged = {u"Name"},
                                 std::vector<Integer> ACodes = {12}) {
    return MakeIntf<IQxBusinessMoniker, TestMoniker>(
        AIsNull, ABinded, MakeIntf<IQxBusinessObject, ChangedObject>(std::move(AChanged), std::move(ACodes)));
}

struct Flags {
    bool Related, Exist;
};
Flags FlagsOf(const TQxBOFieldRollParams& R) { return {R.IsRelatedFilter(), R.IsExistFilter()}; }

} // namespace

TEST(RollParams, KindsSetTheFlags) {
    struct Case {
        TQxBOFieldRollParamKind Kind;
        Flags Expected;
    };
    // The kinds build on each other: pkNonFilter sets no flag, pkUnrelated only the exist flag,
    // pkRelated both.
    const Case cases[] = {{pkNonFilter, {false, false}}, {pkUnrelated, {false, true}}, {pkRelated, {true, true}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Kind));
        // Each case needs a new record because flags accumulate; one left from the previous kind
        // would hide a missing one.
        TQxBOFieldRollParams r = QxBOFieldRollParams::New();
        r.Add(u"Firma", u"ZELVOR a.s.", c.Kind);
        EXPECT_EQ(FlagsOf(r).Related, c.Expected.Related);
        EXPECT_EQ(FlagsOf(r).Exist, c.Expected.Exist);
        EXPECT_EQ(r.Params()->ParamAsString(u"Firma", String()), u"ZELVOR a.s.");
        // flags are only ever set: a later non-filter parameter leaves them
        r.Add(u"Iný", 1.5, pkNonFilter);
        EXPECT_EQ(FlagsOf(r).Exist, c.Expected.Exist);
    }
}

TEST(RollParams, TypedParametersAndReplacement) {
    TQxBOFieldRollParams r;
    TObject obj;
    const TGUID g = QxGuid("{11111111-2222-3333-4444-555555555555}");
    r.Add(u"S", u"a", pkNonFilter);
    r.Add(u"I", 7, pkNonFilter, dtInteger);
    // A date-time is a floating number too, so it has its own method; the plain Add of 2.25 below
    // yields dtFloat.
    r.AddDateTime(u"D", 46000.5, pkNonFilter);
    r.Add(u"F", 2.25, pkNonFilter);
    r.Add(u"B", true, pkNonFilter, dtBoolean);
    r.Add(u"O", &obj, pkNonFilter);
    r.Add(u"G", g, pkNonFilter);
    // This overload takes the type first and returns the stored parameter, so the value is set
    // afterwards. 1 << 40 needs more than 32 bits and would expose a narrowing to Integer.
    TQxParameter* own = r.Add(dtInt64, u"L", pkNonFilter);
    own->SetAsInt64(Int64(1) << 40);
    TQxParameters* p = r.Params();
    const std::pair<const char16_t*, TQxDataType> types[] = {{u"S", dtString}, {u"I", dtInteger},
                                                             {u"D", dtDateTime}, {u"F", dtFloat},
                                                             {u"B", dtBoolean}, {u"O", dtObject},
                                                             {u"G", dtGuid}, {u"L", dtInt64}};
    for (const auto& [name, type] : types) {
        SCOPED_TRACE(ToUtf8(name));
        ASSERT_NE(p->ParamByName(name), nullptr);
        EXPECT_EQ(p->ParamByName(name)->DataType(), type);
    }
    EXPECT_EQ(p->ParamByName(u"I")->AsInteger(), 7);
    EXPECT_DOUBLE_EQ(p->ParamByName(u"D")->AsDateTime(), 46000.5);
    EXPECT_TRUE(p->ParamByName(u"B")->AsBoolean());
    EXPECT_EQ(p->ParamByName(u"O")->AsObject(), &obj);
    EXPECT_EQ(p->ParamByName(u"G")->AsGuid(), g);
    EXPECT_EQ(p->ParamByName(u"L")->AsInt64(), Int64(1) << 40);

    r.Add(u"S", u"b", pkNonFilter); // the same name keeps one parameter with the last value
    // Eight names were added above; the second S replaces a value and does not make a ninth
    // parameter.
    EXPECT_EQ(p->Count(), 8);
    EXPECT_EQ(p->ParamByName(u"S")->AsString(), u"b");
}

TEST(RollParams, DependenciesCountOnceAndSetOnlyTheExistFlag) {
    TQxBOFieldRollParams r;
    r.Add(u"Firma", u"x", std::vector<Integer>{5, 5, 7});
    // The codes form a set: {5, 5, 7} leaves two entries.
    EXPECT_EQ(r.InternalDependsOn->GetCount(), 2);
    EXPECT_TRUE(r.InternalDependsOn->Contains(5));
    EXPECT_TRUE(r.InternalDependsOn->Contains(7));
    EXPECT_FALSE(r.IsRelatedFilter());
    EXPECT_TRUE(r.IsExistFilter());
    r.Add(u"N", 3, std::vector<Integer>{7, 9});
    EXPECT_EQ(r.Params()->ParamByName(u"N")->DataType(), dtInteger);
    // 7 is already present and only 9 is new, so {5, 7} grows to {5, 7, 9}.
    EXPECT_EQ(r.InternalDependsOn->GetCount(), 3);

    // a procedure with dependencies adds the codes and sets no flag
    TQxBOFieldRollParams q;
    bool called = false;
    // The procedure gets the record and adds P as a non-filter. Unlike a value given with codes,
    // the codes here only land in InternalDependsOn.
    q.Add([&](TQxBOFieldRollParams& AR) { called = true; AR.Add(u"P", u"v", pkNonFilter); }, std::vector<Integer>{1});
    EXPECT_TRUE(called);
    EXPECT_EQ(q.InternalDependsOn->GetCount(), 1);
    EXPECT_FALSE(q.IsExistFilter());
    EXPECT_EQ(q.Params()->ParamByName(u"P")->AsString(), u"v");
}

// A parameter type the list refuses leaves the record as it was: no flag, no dependency, no parameter.
TEST(RollParams, ARefusedParameterChangesNothing) {
    const std::function<void(TQxBOFieldRollParams&)> refused[] = {
        [](TQxBOFieldRollParams& r) { r.Add(dtBCD, u"X", pkRelated); },
        [](TQxBOFieldRollParams& r) { r.Add(u"X", 5, pkUnrelated, dtUnknown); },
        [](TQxBOFieldRollParams& r) { r.Add(u"X", true, pkRelated, dtAutoInc); },
        [](TQxBOFieldRollParams& r) { r.Add(u"X", true, std::vector<Integer>{4}, dtBCD); },
    };
    for (size_t i = 0; i < std::size(refused); ++i) {
        SCOPED_TRACE(i);
        // The refused calls ask for filter kinds or a dependency code, so a flag or code stored
        // ahead of the type check would show up below.
        TQxBOFieldRollParams r;
        EXPECT_THROW(refused[i](r), Exception);
        EXPECT_FALSE(r.IsRelatedFilter());
        EXPECT_FALSE(r.IsExistFilter());
        EXPECT_EQ(r.InternalDependsOn->GetCount(), 0);
        EXPECT_EQ(r.Params()->Count(), 0);
    }
}

TEST(RollParams, KindFromMoniker) {
    struct Case {
        const char* Name;
        IPtr<IQxBusinessMoniker> Moniker;
        std::vector<String> Fields;
        TQxBOFieldRollParamKind Expected;
    };
    // pkRelated needs the whole chain: a moniker that is there, not null and bound, and an object
    // that reports a change in at least one asked field. The fourth row asks for Code and Name
    // while only Name changed, so one match suffices.
    const Case cases[] = {
        {"nil moniker", nullptr, {u"Name"}, pkUnrelated},
        {"refers to nothing", Moniker(true, true), {u"Name"}, pkUnrelated},
        {"not loaded", Moniker(false, false), {u"Name"}, pkUnrelated},
        {"loaded, field changed", Moniker(false, true), {u"Code", u"Name"}, pkRelated},
        {"loaded, other field", Moniker(false, true), {u"Code"}, pkUnrelated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TQxBOFieldRollParams::KindFromMoniker(c.Moniker, c.Fields), c.Expected);
        TQxBOFieldRollParams r;
        // Add has to reach the same kind by itself. Both possible results are filters, so the
        // exist flag is set in every row.
        r.Add(u"Firma", u"x", c.Moniker, c.Fields);
        EXPECT_EQ(r.IsRelatedFilter(), c.Expected == pkRelated);
        EXPECT_TRUE(r.IsExistFilter());
    }
    // The overload for codes consults the other change list: the default object has 12 changed, so
    // 13 stays unrelated.
    EXPECT_EQ(TQxBOFieldRollParams::KindFromMoniker(Moniker(false, true), std::vector<Integer>{12}), pkRelated);
    EXPECT_EQ(TQxBOFieldRollParams::KindFromMoniker(Moniker(false, true), std::vector<Integer>{13}), pkUnrelated);

    TQxBOFieldRollParams r;
    // The procedure adds only a non-filter, so the related flag can come only from the moniker.
    r.Add([](TQxBOFieldRollParams& AR) { AR.Add(u"B", true, pkNonFilter, dtBoolean); }, Moniker(false, true),
          std::vector<String>{u"Name"});
    EXPECT_TRUE(r.IsRelatedFilter());
    TQxBOFieldRollParams k;
    k.Add([](TQxBOFieldRollParams&) {}, [] { return pkUnrelated; });
    EXPECT_FALSE(k.IsRelatedFilter());
    EXPECT_TRUE(k.IsExistFilter());
}

TEST(RollParams, ForeignAndOwnLists) {
    auto foreign = std::make_unique<TQxParameters>();
    {
        // The record uses the given list without owning it, so the record may end first; the
        // unique_ptr stays responsible for freeing the list.
        TQxBOFieldRollParams r = QxBOFieldRollParams::New(foreign.get());
        r.Add(u"Firma", u"x", pkNonFilter);
        EXPECT_EQ(r.Params(), foreign.get());
    }
    // the record is gone, the caller's list is alive and holds what was added
    EXPECT_EQ(foreign->ParamAsString(u"Firma", String()), u"x");
    // an own list goes with the last reference (the leak checker of the test build watches it)
    TQxBOFieldRollParams own = QxBOFieldRollParams::New();
    own.Add(u"A", u"1", pkNonFilter);
}

TEST(RollParams, CopiesShareClonesDoNot) {
    TQxBOFieldRollParams r;
    r.Add(u"Firma", u"x", std::vector<Integer>{3});
    TQxBOFieldRollParams copy = r;
    TQxBOFieldRollParams clone = r.Clone();
    EXPECT_TRUE(clone.IsExistFilter()); // values copied
    // The flags live in state the copies share, so setting one through copy shows in r; the clone
    // keeps its own.
    copy.SetRelatedFilter();
    EXPECT_TRUE(r.IsRelatedFilter());
    EXPECT_FALSE(clone.IsRelatedFilter());
    copy.Add(u"Iný", u"y", pkNonFilter);
    EXPECT_NE(r.Params()->ParamByName(u"Iný"), nullptr);
    EXPECT_EQ(clone.Params()->ParamByName(u"Iný"), nullptr);
    EXPECT_EQ(clone.InternalDependsOn->GetCount(), 1);

    const auto ec = TQxBOFieldRollParams::EqualityComparer();
    EXPECT_TRUE(ec->Equals(r, copy));
    EXPECT_EQ(ec->GetHashCode(r), ec->GetHashCode(copy));
    TQxBOFieldRollParams fresh = r.Clone();
    EXPECT_FALSE(ec->Equals(r, fresh)); // same content, other holders
    // the same holders with other content are not equal either
    TQxBOFieldRollParams other = r;
    // Replacing the set affects only this copy's reference; r keeps its own set, and the comparer
    // sees two different holders.
    other.InternalDependsOn = CFxHashSetFactory<Integer>::New();
    EXPECT_FALSE(ec->Equals(r, other));
    // Declared before the record that refers to it, so the list is destroyed after that record.
    TQxParameters list;
    TQxBOFieldRollParams foreign = r;
    foreign.SetForeignInternalParams(&list);
    EXPECT_FALSE(ec->Equals(r, foreign));
}

#pragma GCC diagnostic pop
