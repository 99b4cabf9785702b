// An object space double (after TestObject): Load makes a test object (nil for "missing", EAbort for
// "fail"); GetDummyObject answers what the test put into Dummy.
#pragma once

#include "BusinessStubs.h"
#include "business/iBusinessObjects.h"
#include "business/uManagedCache.h"

class TestObjectSpace : public StubObjectSpace {
    QX_CLASS(TestObjectSpace, StubObjectSpace)
public:
    int Loads = 0;
    IPtr<IQxBusinessObject> Dummy; // what GetDummyObject answers

    IPtr<IQxBusinessObject> Load(const TGUID&, const String& AOID, bool, TQxSupportsBOCaching ACaching) override {
        ++Loads;
        EXPECT_EQ(ACaching, sbocEnable);
        if (AOID == u"missing") return {};
        if (AOID == u"fail") throw EAbort(u"load failed");
        return MakeIntf<IQxBusinessObject, TestObject>(AOID);
    }
    IPtr<IQxBusinessObject> GetDummyObject(const TGUID&) override { return Dummy; }
};
