/*
 * Checks how a TObject pointer is turned into an integer, a raw pointer, a handle and a Variant.
 * The direct forms are tried on a plain object, on null and on a class whose TObject part does not
 * lie at its start. The Variant forms run both without registered hooks, where the handle comes
 * back as an Int64, and under a fixture that registers fake hooks. The fakes record their calls in
 * static members that outlive a test, so the fixture resets them before it registers its hook
 * table.
 */
#include <gtest/gtest.h>

#include "system/uHelperTObject.h"

namespace {

class Plain : public TObject {
    QX_CLASS(Plain, TObject)
};

// A second base before TObject's subobject would move the address; the conversions are of the TObject.
struct Padding {
    virtual ~Padding() = default;
    int fPad = 0;
};
class Shifted : public Padding, public TObject {
    QX_CLASS(Shifted, TObject)
};

TEST(TObjectHelper, IntegerAndPointerForms) {
    Plain obj;
    const NativeInt n = TObjectHelper::QxToNativeInt(&obj);
    EXPECT_NE(n, 0);
    EXPECT_EQ(TObjectHelper::ToScriptingInstance(&obj), obj.QxHandle()); // a handle, not the address
    EXPECT_NE(TObjectHelper::ToScriptingInstance(&obj), n);
    EXPECT_EQ(reinterpret_cast<TObject*>(n), &obj);
    EXPECT_EQ(static_cast<TObject*>(TObjectHelper::ToPointer(&obj)), &obj);

    EXPECT_EQ(TObjectHelper::QxToNativeInt(nullptr), 0);
    EXPECT_EQ(TObjectHelper::ToScriptingInstance(nullptr), 0);
    EXPECT_EQ(TObjectHelper::ToPointer(nullptr), nullptr);

    Shifted s;
    // The upcast moves the address past the Padding part. The conversions must agree with this
    // address, not with the start of the whole object.
    TObject* asObject = &s;
    EXPECT_EQ(static_cast<TObject*>(TObjectHelper::ToPointer(&s)), asObject);
    EXPECT_EQ(TObject::QxFromHandle(TObjectHelper::ToScriptingInstance(&s)), asObject);
}

TEST(TObjectHelper, ARCFormsWithoutScriptingCarryTheHandle) {
    // Hooks are registered for the whole process. If some were left behind, the calls below would
    // take the other path, so the test stops here.
    ASSERT_FALSE(QRLScriptingVariants::Registered());
    Plain obj;
    const Variant v = TObjectHelper::ToARCScriptingInstance(&obj);
    EXPECT_EQ(v.VType(), varInt64);
    EXPECT_EQ(QRLScriptingVariants::ToObject(v), &obj);

    bool called = false;
    // With no hook to take the procedure the result is the same handle as before, and the
    // conversion must not call the procedure itself.
    const Variant w = TObjectHelper::ToARCScriptingInstance(&obj, [&](TObject*) { called = true; });
    EXPECT_EQ(w.VType(), varInt64);
    EXPECT_EQ(QRLScriptingVariants::ToObject(w), &obj);
    EXPECT_FALSE(called);
    EXPECT_EQ(TObjectHelper::ToARCScriptingInstance(nullptr).AsInt64(), 0);
}

// Stands in for the scripting layer: records which hook was used and with what.
struct FakeHooks {
    // The hooks are static functions without an object to write to, so what they see is kept in
    // statics.
    static inline TObject* sObject = nullptr;
    static inline int sPlain = 0;
    static inline int sWithRelease = 0;
    static inline TARCFreeProc sRelease;
    static Variant FromObject(TObject* AObject) {
        ++sPlain;
        sObject = AObject;
        return Variant(u"plain");
    }
    static Variant FromObjectWithRelease(TObject* AObject, const TARCFreeProc& ARelease) {
        ++sWithRelease;
        sObject = AObject;
        sRelease = ARelease;
        return Variant(u"release");
    }
    static void Expropriate(Variant&) {}
};

class TObjectHelperHooked : public ::testing::Test {
protected:
    void SetUp() override {
        FakeHooks::sObject = nullptr;
        FakeHooks::sPlain = FakeHooks::sWithRelease = 0;
        FakeHooks::sRelease = nullptr;
        // Hands over the address of a member, so the registration has to be undone before the
        // fixture is destroyed.
        QRLScriptingVariants::Register(&fHooks);
    }
    void TearDown() override {
        QRLScriptingVariants::Register(nullptr);
        // The stored procedure can hold references to locals of the test body, which are gone by
        // now.
        FakeHooks::sRelease = nullptr;
    }
    TQxARCVariantHooks fHooks{&FakeHooks::FromObject, &FakeHooks::FromObjectWithRelease, &FakeHooks::Expropriate};
};

TEST_F(TObjectHelperHooked, ARCFormsGoThroughTheScriptingHook) {
    Plain obj;
    EXPECT_EQ(TObjectHelper::ToARCScriptingInstance(&obj).AsString(), u"plain");
    EXPECT_EQ(FakeHooks::sPlain, 1);
    EXPECT_EQ(FakeHooks::sWithRelease, 0);
    EXPECT_EQ(FakeHooks::sObject, &obj);

    TObject* released = nullptr;
    EXPECT_EQ(TObjectHelper::ToARCScriptingInstance(&obj, [&](TObject* o) { released = o; }).AsString(), u"release");
    // Still 1: the form with a release procedure calls its own hook and not the plain one as well.
    EXPECT_EQ(FakeHooks::sPlain, 1);
    EXPECT_EQ(FakeHooks::sWithRelease, 1);
    // the release procedure handed on is the caller's own
    ASSERT_TRUE(FakeHooks::sRelease);
    FakeHooks::sRelease(&obj);
    EXPECT_EQ(released, &obj);
}

} // namespace
