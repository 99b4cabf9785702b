#include <gtest/gtest.h>

#include <memory>

#include "persist/uParams.h"
#include "persist/uVariantHelpers.h"
#include "scripting/uARCVariants.h"

namespace {

// The classes that expose the object conversions for scripts, each checked the same way.
template <class T> class ObjectConversions : public ::testing::Test {
protected:
    void SetUp() override { InitializeARCVariants(); }
    void TearDown() override { FinalizeARCVariants(); }
    std::unique_ptr<T> Make();
    TQxParameters fList;
};

template <> std::unique_ptr<CFxVariant> ObjectConversions<CFxVariant>::Make() { return std::make_unique<CFxVariant>(); }
template <> std::unique_ptr<TQxParametersEnumerator> ObjectConversions<TQxParametersEnumerator>::Make() {
    return fList.GetEnumerator();
}

using Classes = ::testing::Types<CFxVariant, TQxParametersEnumerator>;
TYPED_TEST_SUITE(ObjectConversions, Classes);

TYPED_TEST(ObjectConversions, IntegerAndPointerFormsAreTheHelpers) {
    auto obj = this->Make();
    TObject* asObject = obj.get();
    EXPECT_EQ(obj->QxToNativeInt(), TObjectHelper::QxToNativeInt(asObject));
    EXPECT_EQ(obj->ToScriptingInstance(), obj->QxHandle());
    EXPECT_EQ(TObject::QxFromHandle(obj->ToScriptingInstance()), asObject);
    EXPECT_EQ(reinterpret_cast<TObject*>(obj->QxToNativeInt()), asObject);
    EXPECT_EQ(static_cast<TObject*>(obj->ToPointer()), asObject);
}

TYPED_TEST(ObjectConversions, ARCFormHandsTheObjectToScripts) {
    auto obj = this->Make();
    {
        Variant v = obj->ToARCScriptingInstance();
        ASSERT_EQ(v.VType(), VarARCType());
        EXPECT_EQ(QRLScriptingVariants::ToObject(v), obj.get());
        EXPECT_EQ(VarARCRefCount(v), 1);
        // the caller keeps the object here, so the script must not free it
        VarARCExpropriate(v);
    }
    // the scripts own it: the last reference frees it
    TypeParam* raw = obj.release();
    { Variant v = raw->ToARCScriptingInstance(); }
}

TYPED_TEST(ObjectConversions, ARCFormWithReleaseCallsTheCallersProcedure) {
    auto obj = this->Make();
    int calls = 0;
    TObject* released = nullptr;
    {
        Variant v = obj->ToARCScriptingInstance([&](TObject* o) {
            ++calls;
            released = o;
        });
        ASSERT_EQ(v.VType(), VarARCType());
        Variant copy = v;
        EXPECT_EQ(VarARCRefCount(v), 2);
        v.Clear();
        EXPECT_EQ(calls, 0);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(released, static_cast<TObject*>(obj.get()));
}

// Without the scripting layer the object travels as its handle: never its address, and a number that
// names no live object gives no object.
TEST(ObjectConversionsWithoutScripting, ARCFormsCarryTheHandle) {
    Int64 handle = 0;
    {
        CFxVariant helper;
        const Variant v = helper.ToARCScriptingInstance();
        EXPECT_EQ(v.VType(), varInt64);
        handle = v.AsInt64();
        EXPECT_EQ(handle, helper.QxHandle());
        EXPECT_NE(handle, helper.QxToNativeInt());
        EXPECT_EQ(helper.ToARCScriptingInstance([](TObject*) {}).AsInt64(), handle);
        EXPECT_EQ(QRLScriptingVariants::ToObject(v), &helper);
        EXPECT_EQ(QRLScriptingVariants::ToObject(Variant(static_cast<Int64>(helper.QxToNativeInt()))), nullptr);
        EXPECT_EQ(helper.ClassName(), u"CFxVariant");
    }
    EXPECT_EQ(QRLScriptingVariants::ToObject(Variant(handle)), nullptr);
}

} // namespace
