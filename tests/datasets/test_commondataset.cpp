// The common dataset root: the load cache, the evaluator's view, holding, and the protected field texts.
#include <gtest/gtest.h>

#include "business/iBusinessObjects.h"
#include "datasets/iDatasetDataProtection.h"
#include "datasets/uCommonDataSet.h"
#include "db/RefusingLink.h"

namespace {

// A dataset without records whose data protection denies the fields named in Denied.
class TEmptyCommonDataSet : public TQxCommonDataSet, public IQxDatasetDataProtection {
    QX_CLASS(TEmptyCommonDataSet, TQxCommonDataSet)
public:
    using TQxCommonDataSet::TQxCommonDataSet;
    ~TEmptyCommonDataSet() override { CloseOnDestroy(); }
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TQxCommonDataSet::QueryInterface(iid, obj); }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
    bool Accessible(const String& AFieldName, const String&) override { return AFieldName != Denied; }
    bool AccessibleByField(TField* AField) override { return AField->FieldName() != Denied; }
    String Denied;
    int CacheHooks = 0;
    bool Extra = false; // the next opening reads a third definition
    bool CursorOpen() const { return IsCursorOpen(); }

protected:
    TRecordBuffer AllocRecordBuffer() override { return new Byte[8](); }
    void FreeRecordBuffer(TRecordBuffer& b) override {
        delete[] b;
        b = nullptr;
    }
    TGetResult GetRecord(TRecordBuffer, TGetMode, bool) override { return grEOF; }
    void InternalOpen() override {
        InternalInitFieldDefs();
        if (DefaultFields()) CreateFields();
        BindFields(true);
        fOpen = true;
    }
    void InternalClose() override {
        TQxCommonDataSet::InternalClose();
        BindFields(false);
        if (DefaultFields()) DestroyFields();
        fOpen = false;
    }
    bool IsCursorOpen() const override { return fOpen; }
    void InternalInitFieldDefs() override {
        FieldDefs()->Clear();
        FieldDefs()->Add(u"Name", ftWideString, 10);
        FieldDefs()->Add(u"Secret", ftWideString, 10);
        if (Extra) FieldDefs()->Add(u"Extra", ftInteger);
    }
    void InternalFirst() override {}
    void InternalLast() override {}
    void ExternalLoadCacheCreated() override { ++CacheHooks; }

private:
    bool fOpen = false;
};

} // namespace

TEST(CommonDataSet, LoadCacheIsMadeOnceOnFirstRead) {
    TEmptyCommonDataSet ds;
    IPtr<IQxBusinessObjectLoadCache> a = ds.ExternalLoadCache();
    IPtr<IQxBusinessObjectLoadCache> b = ds.ExternalLoadCache();
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(ds.CacheHooks, 1);
    ds.SetLoadCache(true);
    ds.Open();
    ds.Close(); // clears the cache without failing
    EXPECT_FALSE(ds.Active());
}

TEST(CommonDataSet, EvaluatorViewAndHolding) {
    TEmptyCommonDataSet ds;
    ds.Open();
    EXPECT_EQ(ds.GetFieldDisplayText(u"NoSuchField"), u"");
    EXPECT_EQ(ds.GetFieldToEvaluatorData(u"NoSuchField").DataType, ftUnknown);
    EXPECT_EQ(ds.GetFieldToEvaluatorData(u"Name").DataType, ftWideString);
    void* p = nullptr;
    ASSERT_EQ(ds.QueryInterface(IQxInstance::IID, &p), S_OK);
    EXPECT_EQ(static_cast<IQxInstance*>(p)->GetInstance(), &ds);
    ASSERT_EQ(ds.QueryInterface(IQxDataSetToEvaluator::IID, &p), S_OK);
    ds.HoldSelf();
    ds.HoldSelf();
    ds.ReleaseSelf();
    EXPECT_TRUE(ds.GetBOF());
    EXPECT_TRUE(ds.GetEOF());
}

TEST(CommonDataSet, ProtectedFieldTexts) {
    TEmptyCommonDataSet ds;
    ds.Denied = u"Secret";
    ds.Open();
    TField* name = ds.FieldByName(u"Name");
    TField* secret = ds.FieldByName(u"Secret");
    EXPECT_EQ(TFieldHelper::AsStringProtected(secret), u"*****");
    EXPECT_EQ(TFieldHelper::DisplayTextProtected(secret), u"*****");
    EXPECT_EQ(TFieldHelper::TextProtected(secret), u"*****");
    EXPECT_EQ(TFieldHelper::DisplayTextProtected(name), u"");
    // the events replace the field's own texts; a denied write is dropped
    struct H {
        void GetText(TField*, String& t, bool d) { t = d ? u"disp" : u"edit"; }
        void SetText(TField* f, const String& t) { Written += f->FieldName() + u"=" + t + u";"; }
        String Written;
    } h;
    name->OnSetText = TFieldSetTextEvent(&h, &H::SetText);
    secret->OnSetText = TFieldSetTextEvent(&h, &H::SetText);
    TFieldHelper::SetTextProtected(secret, u"x");
    TFieldHelper::SetTextProtected(name, u"y");
    EXPECT_EQ(h.Written, u"Name=y;");
    name->OnGetText = TFieldGetTextEvent(&h, &H::GetText);
    EXPECT_EQ(TFieldHelper::DisplayTextProtected(name), u"disp");
    EXPECT_EQ(TFieldHelper::TextProtected(name), u"edit");
    // a dataset without protection shows everything
    EXPECT_TRUE(DataProtectionAccessible(nullptr, u"Secret", u""));
}

// A close that a link refuses (its handler raises) closes the dataset all the same: the cursor and the fields made
// for it go, and the next opening makes them for the definitions it reads then.
TEST(CommonDataSet, AClosingThatALinkRefusesClosesTheDatasetAllTheSame) {
    TEmptyCommonDataSet ds;
    ds.Open();
    ExpectARefusedClosingToClose(ds);
    EXPECT_FALSE(ds.CursorOpen());
    ds.Extra = true;
    ds.Open();
    EXPECT_NE(ds.FindField(u"Extra"), nullptr);
    EXPECT_EQ(ds.FieldCount(), 3);
}
