// An object space double (after TestObject): Load makes a test object (nil for "missing", EAbort for
// "fail"); GetDummyObject answers what the test put into Dummy.
#pragma once

#include "business/iBusinessObjects.h"
#include "business/uManagedCache.h"

class TestObjectSpace : public TInterfacedObject, public IQxObjectSpace {
    QX_CLASS(TestObjectSpace, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxObjectSpace, IQxObjectSpaceCommonServices)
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

#define NOT_USED(...) { throw ENotImplemented(u"not used by the tests"); }
    bool GetInTransaction() override NOT_USED()
    IPtr<IQxBusinessObject> CreateObject(const TGUID&) override NOT_USED()
    IPtr<IQxBusinessObject> CreateObject(const String&) override NOT_USED()
    IPtr<IQxBusinessClass> CreateClassObject(const TGUID&) override NOT_USED()
    IPtr<IConnectionItem> GetConnection() override NOT_USED()
    String GetConnectionName() override NOT_USED()
    IPtr<IQxBusinessClass> GetBusinessClass(const TGUID&) override NOT_USED()
    void StartTransaction(TQxTransactionType) override NOT_USED()
    void Commit() override NOT_USED()
    void RollBack() override NOT_USED()
    void Open(const TGUID&, const String&, bool) override NOT_USED()
    void OpenInServiceMode(const TGUID&) override NOT_USED()
    void UseCache(TQxObjecSpaceCachingTypes, const Core::Types::TProcRef<>&) override NOT_USED()
    bool UseCache(TQxObjecSpaceCachingTypes, const Core::Types::TFuncRef0<bool>&) override NOT_USED()
    IPtr<IQxObjectSpaceCache> GetCache() override NOT_USED()
    void DeprecatedStartBussinesObjectLoadDataCaching() override NOT_USED()
    void DeprecatedStopBussinesObjectLoadDataCaching() override NOT_USED()
    void SuspendQueryCaching() override NOT_USED()
    void ResumeQueryCaching() override NOT_USED()
    bool GetQueryCaching() override NOT_USED()
    bool GetQueryCachingSuspended() override NOT_USED()
    IPtr<IQxManagedCache<String, TActionResult>> GetQueryCache() override NOT_USED()
    bool GetBussinesObjectLoadDataCaching() override NOT_USED()
    bool GetBussinesObjectCaching() override NOT_USED()
    bool TableExists(const String&) override NOT_USED()
    bool TableColumnExists(const String&, const String&) override NOT_USED()
    bool ProcedureExists(const String&) override NOT_USED()
    bool TriggerExists(const String&) override NOT_USED()
    void GetTables(TStrings*) override NOT_USED()
    void GetProcedures(TStrings*) override NOT_USED()
    void GetTriggers(TStrings*) override NOT_USED()
    String GetPrimaryKey(const String&) override NOT_USED()
    void ClearDummyBusinessObject(const TGUID&) override NOT_USED()
    void ClearDummyBusinessObject(const String&) override NOT_USED()
    IPtr<IQxBusinessObject> GetDummyObject(const String&) override NOT_USED()
    IPtr<IInterface> GetHasScriptCache(const TGUID&) override NOT_USED()
    void ClearHasScriptCache() override NOT_USED()
    IPtr<IQxApplicationContext> GetAppContext() override NOT_USED()
    IPtr<IQxBusinessObject> LoadWhenExists(const TGUID&, const String&) override NOT_USED()
    bool LoadWhenExists(const TGUID&, const String&, IPtr<IQxBusinessObject>&) override NOT_USED()
    bool LoadWhenExists(const TGUID&, const String&, IPtr<IQxBusinessObject>&, String&) override NOT_USED()
    IPtr<IQxBusinessMoniker> GetBusinessMoniker(const TGUID&, const String&, bool) override NOT_USED()
#undef NOT_USED
};
