// The data-aware controls' fixture: a memory dataset whose data protection hides named fields, a data source
// over it, and a shown form to place controls on (unstyled, or under the block style).
#pragma once

#include <set>

#include "ControlsFixture.h"
#include "controls/uDataSetLinks.h"
#include "db/TestDataSet.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Variants.h"

// A dataset whose data protection hides the fields named in Hidden.
class TProtectedDataSet : public TTestDataSet, public IQxDatasetDataProtection {
public:
    using TTestDataSet::TTestDataSet;
    std::set<String> Hidden{u"Amount"};
    bool Accessible(const String& AFieldName, const String& AObjectLinkField) override {
        return AccessibleByField(FindField(AObjectLinkField.empty() ? AFieldName : AObjectLinkField));
    }
    bool AccessibleByField(TField* AField) override { return !AField || !Hidden.count(AField->FieldName()); }
    HRESULT QueryInterface(const TGUID&, void**) override { return E_NOINTERFACE; }
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }
};

template <class Base> class DataControlsFixtureOf : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        fSavedSettings = FormatSettings;
        FormatSettings = TFormatSettings::Invariant();
        ds.Columns = {{u"ID", ftInteger},   {u"Name", ftString, 20},  {u"Amount", ftFloat},
                      {u"Active", ftBoolean}, {u"Flag", ftInteger},    {u"Answer", ftString, 10},
                      {u"Born", ftDateTime}};
        ds.Open();
        ds.AppendRecord({1, u"Ada", 10.5, true, 0, u"yes", VarFromDateTime(0)});
        ds.AppendRecord({2, u"Bob", 20.0, Null(), 5, u"N", VarFromDateTime(1.5)});
        ds.First();
        source.SetDataSet(&ds);
        Form = new TForm();
        Form->SetBounds(0, 0, 400, 300);
        Form->SetColor(clWhite);
        Form->Show();
    }
    void TearDown() override {
        delete Form;
        source.SetDataSet(nullptr);
        ds.Close();
        FormatSettings = fSavedSettings;
        Base::TearDown();
    }
    template <class C> C* Place(Integer left, Integer top, Integer width, Integer height) {
        auto* c = new C(Form);
        c->SetParent(Form);
        c->SetBounds(left, top, width, height);
        return c;
    }
    // Types the text into the focused control as the keyboard would (one WM_CHAR each).
    static void Type(const String& text) {
        for (Char ch : text) SendMessage(GetFocus(), WM_CHAR, ch, 0);
    }
    TFormatSettings fSavedSettings;
    TProtectedDataSet ds;
    TDataSource source;
    TForm* Form = nullptr;
};
