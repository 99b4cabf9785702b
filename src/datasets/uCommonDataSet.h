// The root of the framework's own datasets (a business-object load cache, the last error met while a
// record was filled, the evaluator's view of the fields) and the protected field texts.
#pragma once

#include <memory>

#include "datasets/iDataSet.h"
#include "platform/db/DB.h"
#include "system/uInterfacedObjects.h"

class IQxBusinessObjectLoadCache;

class TQxCommonDataSet : public TDataSet,
                         public TQxInterfaceTable,
                         public IQxDataSetToEvaluator,
                         public IQxHeldObject,
                         public IQxInstance {
    QX_CLASS(TQxCommonDataSet, TDataSet)
    QX_PUBLISHED
public:
    explicit TQxCommonDataSet(TComponent* AOwner = nullptr);
    ~TQxCommonDataSet() override;

    // a component: answers interfaces without counting references
    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        return TQxNoRefCountImplementation::QueryInterface(this, iid, obj);
    }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    void SetActive(bool AValue) override;
    void Resync(TResyncMode AMode) override;

    bool GetLoadCache() const { return fLoadCache; }
    void SetLoadCache(bool AValue) { fLoadCache = AValue; }
    // Created on first read.
    IPtr<IQxBusinessObjectLoadCache> ExternalLoadCache();
    // Sets Modified without any event.
    void SetModifiedFlag(bool AValue) { SetModified(AValue); }
    // BOF and EOF as the descendants answer them (EOF is a macro of the C library)
    virtual bool GetBOF() const { return Bof(); }
    virtual bool GetEOF() const { return Eof(); }

    // IQxDataSetToEvaluator
    TFieldToEvaluatorData GetFieldToEvaluatorData(const String& AFieldName) override;
    String GetFieldDisplayText(const String& AFieldName) override;
    // IQxHeldObject: holding keeps a reference for those who ask; a component is freed by its owner.
    void Hold() override;
    void Unhold() override;
    void HoldSelf() { Hold(); }
    void ReleaseSelf() { Unhold(); }
    // IQxInstance
    TObject* GetInstance() override { return this; }

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
    void InternalClose() override;
    // Runs when BeforeClose let a close go on, while the dataset is still open; raising keeps it open.
    virtual void CloseAccepted() {}
    // Called right after the load cache is created.
    virtual void ExternalLoadCacheCreated() {}

    String fFieldValueFromBusinessObjectToDatasetLastErrorText;

private:
    std::unique_ptr<TQxInterfaceHolder> fHolder;
    bool fLoadCache = false;
    IPtr<IQxBusinessObjectLoadCache> fExternalLoadCache;
};

// Field texts that read "*****" where the data protection of the field's dataset denies the field.
class TFieldHelper {
public:
    TFieldHelper() = delete;
    static inline const Char* ProtectedText = u"*****";
    static bool Accessible(TField* AField);
    static String AsStringProtected(TField* AField);
    static String DisplayTextProtected(TField* AField);
    static String TextProtected(TField* AField);
    // Dropped silently where the protection denies the field.
    static void SetTextProtected(TField* AField, const String& AText);
};
