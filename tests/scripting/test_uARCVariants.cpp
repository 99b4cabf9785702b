/*
 * Checks variants that carry a host object through a shared, reference-counted record, from
 * wrapping to the last release. The tests wrap an object, copy or clear the variant, then compare
 * a live counter with the number of releases. Objects on the stack are expropriated or given a
 * release procedure that does not delete, since ARC must not free them. The last test uses no
 * fixture: a child process starts the unit and exits without finalising it.
 */
#include <gtest/gtest.h>
#include <cstdlib>

#include "ScriptingFixture.h"

namespace {

// The counter belongs to the caller and must outlive the object, because the destructor still
// writes to it.
class Counted : public TObject {
    QX_CLASS(Counted, TObject)
public:
    explicit Counted(int* ALive) : fLive(ALive) { ++*fLive; }
    ~Counted() override { --*fLive; }

private:
    int* fLive;
};

class ARCVariants : public ScriptingFixture {
protected:
    int fLive = 0;
};

TEST_F(ARCVariants, LastCopyReleasesOnce) {
    auto* obj = new Counted(&fLive);
    int released = 0;
    {
        Variant a = VarARCFromObjectWithRelease(obj, [&](TObject* o) {
            ++released;
            delete o;
        });
        EXPECT_EQ(VarARCRefCount(a), 1);
        Variant b = a;
        Variant c(b);
        // a, b and c share one record, so the count is 3. Clearing b and c leaves 1, and the
        // release waits until a leaves its scope.
        EXPECT_EQ(VarARCRefCount(a), 3);
        b.Clear();
        c.Clear();
        EXPECT_EQ(released, 0);
        EXPECT_EQ(fLive, 1);
    }
    EXPECT_EQ(released, 1);
    EXPECT_EQ(fLive, 0);
}

TEST_F(ARCVariants, DefaultReleaseFreesUnlessExpropriated) {
    { Variant v = VarARCFromObject(new Counted(&fLive)); }
    EXPECT_EQ(fLive, 0);
    auto* kept = new Counted(&fLive);
    {
        Variant v = VarARCFromObject(kept);
        Variant copy = v;
        VarARCExpropriate(copy); // the record is shared: every copy is expropriated
    }
    EXPECT_EQ(fLive, 1);
    delete kept;
}

TEST_F(ARCVariants, DefaultReleaseLeavesHeldInterfacedObjects) {
    auto* obj = new TInterfacedObject();
    IPtr<IInterface> held(obj);
    { Variant v = VarARCFromObject(obj); }
    // The default release left the object to its remaining interface reference, so the count is 1
    // and held frees it later.
    EXPECT_EQ(obj->RefCount(), 1);
}

TEST_F(ARCVariants, CastsAndComparisons) {
    Counted obj(&fLive);
    Variant a = VarARCFromObject(&obj);
    VarARCExpropriate(a);
    EXPECT_EQ(a.AsInt64(), obj.QxHandle()); // the handle, never the address
    try {
        (void)a.AsString();
        ADD_FAILURE();
    } catch (const EVariantARCUnsupportedCastTo& e) {
        EXPECT_EQ(e.Message(), u"Konverzia z variantov ARC typu do variantov typu 258 nie je podporovaná");
    }
    Variant b = VarARCFromObject(&obj);
    VarARCExpropriate(b);
    EXPECT_TRUE(a == b);
    Variant nil = VarARCFromObject(nullptr);
    EXPECT_TRUE(nil == Variant(static_cast<unsigned char>(0)));
    EXPECT_FALSE(a == Variant(static_cast<unsigned char>(0)));
    EXPECT_FALSE(a == nil);
    EXPECT_THROW((void)(a < b), EVariantError);
}

TEST_F(ARCVariants, ReleaseProcFailureIsSwallowed) {
    Counted obj(&fLive);
    Variant v = VarARCFromObjectWithRelease(&obj, [](TObject*) { throw Exception(u"boom"); });
    EXPECT_NO_THROW(v.Clear());
}

TEST_F(ARCVariants, HookForLowerLayers) {
    ASSERT_TRUE(QRLScriptingVariants::Registered());
    Counted obj(&fLive);
    Variant v = QRLScriptingVariants::FromObject(&obj);
    QRLScriptingVariants::Expropriate(v);
    EXPECT_EQ(v.VType(), VarARCType());
    EXPECT_EQ(QRLScriptingVariants::ToObject(v), &obj);
    v.Clear();
    EXPECT_EQ(fLive, 1);
    // Without the registered type the hook falls back to a plain Int64 that still resolves to the
    // object. TearDown finalises once more, so a repeated finalise has to be harmless.
    FinalizeARCVariants();
    const Variant raw = QRLScriptingVariants::FromObject(&obj);
    EXPECT_EQ(raw.VType(), varInt64);
    EXPECT_EQ(QRLScriptingVariants::ToObject(raw), &obj);
    EXPECT_EQ(QRLScriptingVariants::ToObject(Variant()), nullptr);
}

} // namespace

// A process that starts the unit and ends without finalising it: the type, destroyed at exit, still finds
// the variant registry (freed before it, it was a use after free that the sanitizer ends with an error).
TEST(ARCVariantsAtExit, TypeLeftStartedEndsCleanly) {
    // The threadsafe style starts the test binary afresh for the child, so state left by earlier
    // tests does not reach it.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InitializeARCVariants();
            Variant v = VarARCFromObject(new TObject());
            v.Clear();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
