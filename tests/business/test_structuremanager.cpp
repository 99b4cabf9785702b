/*
 * Checks that a structure manager hands out one structure per class and that a managed structure
 * hands out one clone for equal filters. The tests of look-up and cloning work on a private
 * manager, filling a structure through its definition interface and reading it through its field
 * interface. A change to the fields ends the reuse of cached clones, while clones already handed
 * out keep their contents. The process-wide manager is shared state, so the test that finalizes it
 * has to put it back.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "business/uStructureManager.h"
#include "runtime/iQRLGuids.h"

namespace {

const TGUID kStructuremanagerFirm = QxGuid("{C8AE0624-B1B5-11D1-950D-0000E8D78F59}");
const TGUID kPerson = QxGuid("{5B0190E2-BCCA-11D1-950D-0000E8D78F59}");

IPtr<IQxStructureManager> NewManager() { return MakeIntf<IQxStructureManager, TQxStructureManager>(); }

TQxBusinessFieldDescRecord FieldInStructuremanager(Integer code, const String& name, TQxBusinessFieldKinds kinds = 0) {
    TQxBusinessFieldDescRecord f;
    f.Code = code;
    f.Name = name;
    f.DataType = dtInteger;
    f.Kind = kinds;
    return f;
}

// A filter whose hash equals that of {IncludedKinds 1}: the first byte's bits come back after 16 rotations.
TQxStructureCloneRecord Filter(TQxBusinessFieldKinds included, Integer from = 0, Integer to = 0) {
    TQxStructureCloneRecord f;
    f.IncludedKinds = included;
    f.FldCodes.FromCode = from;
    f.FldCodes.ToCode = to;
    return f;
}

} // namespace

TEST(StructureManager, OneStructurePerClass) {
    auto m = NewManager();
    IPtr<IQxBOFieldsStructure> byGuid = m->GetStructure<IQxBOFieldsStructure>(kStructuremanagerFirm);
    IPtr<IQxBOFieldsStructure> byText = m->GetStructure<IQxBOFieldsStructure>(QRLGuid::Pack(kStructuremanagerFirm));
    ASSERT_TRUE(byGuid);
    EXPECT_EQ(byGuid.get(), byText.get());
    EXPECT_EQ(byGuid->GetClsid(), QRLGuid::Pack(kStructuremanagerFirm));
    EXPECT_FALSE(byGuid->GetCloned());

    IPtr<IQxFieldsStructure> none;
    // kPerson has not been asked for yet: unlike GetStructure, TryGetStructure answers false
    // instead of creating a structure.
    EXPECT_FALSE(m->TryGetStructure(kPerson, none));
    EXPECT_FALSE(none);
    IPtr<IQxStructureManagerService> other;
    EXPECT_TRUE(m->TryGetStructure(kStructuremanagerFirm, other)); // found, but it does not answer that interface
    EXPECT_FALSE(other);
    EXPECT_THROW(m->GetStructure<IQxStructureManagerService>(kPerson), EAssertionFailed);

    // Both temporaries live until the comparison is done, so differing addresses do mean two
    // objects.
    EXPECT_NE(m->NewStructure<IQxStructure>().get(), m->NewStructure<IQxStructure>().get());
    auto null1 = m->GetNullStructure<IQxStructure>();
    EXPECT_EQ(null1.get(), m->GetNullStructure<IQxStructure>().get());
    EXPECT_NE(null1.get(), m->GetStructure<IQxStructure>(TGUID()).get());
}

TEST(StructureManager, ResetAndRemove) {
    auto m = NewManager();
    auto def = m->GetStructure<IQxStructureDefinition>(kStructuremanagerFirm);
    const auto f = FieldInStructuremanager(1, u"Name");
    def->RegisterField(&f);
    auto service = Supports<IQxStructureManagerService>(m);
    service->ResetStructure(kStructuremanagerFirm);
    auto fields = m->GetStructure<IQxFieldsStructure>(kStructuremanagerFirm);
    EXPECT_EQ(fields->GetCount(), 0);
    // Both sides are asked for the same interface, since pointers to different interfaces of one
    // object need not be equal. The match shows that the reset emptied the structure in place.
    EXPECT_EQ(Supports<IQxStructureDefinition>(fields).get(), def.get());
    service->ResetStructure(kPerson); // unknown: nothing
    service->RemoveStructure(kStructuremanagerFirm);
    // def still holds the removed structure, so the new one cannot come back at its address.
    EXPECT_NE(m->GetStructure<IQxStructureDefinition>(kStructuremanagerFirm).get(), def.get());
}

TEST(StructureManager, EqualFiltersShareOneClone) {
    auto m = NewManager();
    auto def = m->GetStructure<IQxStructureDefinition>(kStructuremanagerFirm);
    for (const auto& f : {FieldInStructuremanager(1, u"A", QxFieldKind(fkPersistent)), FieldInStructuremanager(2, u"B"), FieldInStructuremanager(3, u"C")})
        def->RegisterField(&f);
    auto fields = m->GetStructure<IQxFieldsStructure>(kStructuremanagerFirm);
    auto f1 = Filter(QxFieldKind(fkPersistent));
    auto f2 = f1;
    auto c1 = fields->Clone(&f1);
    EXPECT_EQ(c1.get(), fields->Clone(&f2).get());
    EXPECT_EQ(c1->GetClsid(), QRLGuid::Pack(kStructuremanagerFirm));
    EXPECT_TRUE(c1->GetCloned());

    // Two different filters with one hash: each gets the fields it asks for.
    auto a = Filter(0, 1, 3);
    auto b = Filter(0, 1, 3);
    b.FldCodes.FromCode = 2;
    b.FldCodes.ToCode = 3;
    b.IncludedKinds = 0;
    // Find a colliding partner for a by searching small code ranges.
    bool collided = false;
    // A byte is rotated 2 bits further than the byte after it, so 4 in the second byte of FromCode
    // lands where 1 in the first does: 1024 to 3 has the hash of 1 to 3.
    for (Integer from = 0; from < 4096 && !collided; ++from)
        for (Integer to = 0; to < 64 && !collided; ++to) {
            auto c = Filter(0, from, to);
            if (!(c == a) && HashCloneFilter(c) == HashCloneFilter(a)) {
                b = c;
                collided = true;
            }
        }
    ASSERT_TRUE(collided);
    auto ca = fields->Clone(&a);
    auto cb = fields->Clone(&b);
    EXPECT_NE(ca.get(), cb.get());
    EXPECT_EQ(ca->GetCount(), 2);
    // Counted from the filter the search found. For 1024 to 3 no code fits, so an empty clone is
    // expected; getting a's two fields would mean that the hash alone had decided.
    Integer expected = 0;
    for (Integer code = 1; code <= 3; ++code)
        if ((b.FldCodes.FromCode == 0 && b.FldCodes.ToCode == 0) ||
            (code >= b.FldCodes.FromCode && code < b.FldCodes.ToCode))
            ++expected;
    EXPECT_EQ(cb->GetCount(), expected);
    // Asking again after both are cached shows that neither replaced the other.
    EXPECT_EQ(ca.get(), fields->Clone(&a).get());
    EXPECT_EQ(cb.get(), fields->Clone(&b).get());

    // A plain new structure caches nothing.
    auto fresh = m->NewStructure<IQxFieldsStructure>();
    EXPECT_NE(fresh->Clone(&f1).get(), fresh->Clone(&f1).get());

    Supports<IQxManagerStructure>(fields)->ReleaseClones();
    EXPECT_NE(c1.get(), fields->Clone(&f1).get());
}

TEST(StructureManager, ClonesFollowTheFieldsAndOutliveTheirRemoval) {
    auto m = NewManager();
    auto def = m->GetStructure<IQxStructureDefinition>(kStructuremanagerFirm);
    auto fields = m->GetStructure<IQxFieldsStructure>(kStructuremanagerFirm);
    for (const auto& f : {FieldInStructuremanager(1, u"A"), FieldInStructuremanager(2, u"B")}) def->RegisterField(&f);
    auto names = [](const IPtr<IQxFieldsStructure>& c) {
        String r;
        for (Integer i = 0; i < c->GetCount(); ++i) r += c->GetDesc(i)->Name + u";";
        return r;
    };
    const TQxStructureCloneRecord all;
    auto before = fields->Clone(&all);
    // Removing a field must end the reuse of cached clones, while before goes on listing A.
    def->UnregisterField(1);
    // The cached clone listed the removed field's freed record.
    EXPECT_EQ(names(fields->Clone(&all)), u"B;");
    EXPECT_EQ(names(before), u"A;B;"); // a clone taken before keeps what it was given
    const auto c = FieldInStructuremanager(3, u"C");
    def->RegisterField(&c);
    EXPECT_EQ(names(fields->Clone(&all)), u"B;C;");
    // A reset clears the structure; a clone handed out before stays readable.
    auto kept = fields->Clone(&all);
    Supports<IQxStructureManagerService>(m)->ResetStructure(kStructuremanagerFirm);
    EXPECT_EQ(fields->GetCount(), 0);
    EXPECT_EQ(names(kept), u"B;C;");
    EXPECT_EQ(names(before), u"A;B;");
}

TEST(StructureManager, HashOfTheFilterBytes) {
    EXPECT_EQ(HashCloneFilter(TQxStructureCloneRecord()), 0u);
    // One byte 1 first, then fifteen rotations by 2 bits: 1 << 30.
    EXPECT_EQ(HashCloneFilter(Filter(1)), 1u << 30);
    // The lowest byte of ToCode is the 13th of 16, so three rotations by 2 bits follow it: 1 << 6.
    EXPECT_EQ(HashCloneFilter(Filter(0, 0, 1)), 1u << 6);
}

TEST(StructureManager, ProcessWideManager) {
    bool called = false;
    StructureManager::Read([&](const IPtr<IQxStructureManager>& m) {
        called = true;
        EXPECT_TRUE(m);
    });
    EXPECT_TRUE(called);
    FinalizeuStructureManager();
    // Without a manager Read skips its callback, but Write still calls it, with null.
    called = false;
    StructureManager::Read([&](const IPtr<IQxStructureManager>&) { called = true; });
    EXPECT_FALSE(called);
    StructureManager::Write([&](const IPtr<IQxStructureManager>& m) {
        called = true;
        EXPECT_FALSE(m);
    });
    EXPECT_TRUE(called);
    // Puts the shared manager back for whatever runs later in the process; the checks above use
    // EXPECT, which does not leave the test early.
    InitializeuStructureManager();
}

TEST(StructureManager, CreatesEachClassOnceAcrossThreads) {
    auto m = NewManager();
    std::vector<IQxStructure*> seen(8);
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the vector needs no lock, and the joins come before
    // the reads. The manager holds the structure, so the pointers outlast the temporaries they
    // came from.
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = m->GetStructure<IQxStructure>(kPerson).get(); });
    for (auto& t : threads) t.join();
    for (auto* s : seen) EXPECT_EQ(s, seen[0]);
}
