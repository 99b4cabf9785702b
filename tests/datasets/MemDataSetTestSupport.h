// Shared helpers of the memory dataset tests: pinned settings, a small people table and event handlers.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "datasets/RxMemDS.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/StrUtils.h"

// Gives the memory dataset tests a fixture that pins shared state, and handler objects to hang on
// dataset events. SetUp saves the global format settings and the collation locale before replacing
// them, and TearDown puts both back, so a test may change either. The static helpers build an open
// dataset with predictable rows and read its IDs back in visiting order.
class MemTestBase : public ::testing::Test {
protected:
    void SetUp() override {
        fSavedSettings = FormatSettings;
        fSavedLocale = GetCollationLocale();
        FormatSettings = TFormatSettings::Invariant();
        SetCollationLocale("");
    }
    void TearDown() override {
        FormatSettings = fSavedSettings;
        SetCollationLocale(fSavedLocale);
        // SetUp installs no handler, but a test may, and that one must not outlive it.
        SetDBExceptionHandler(nullptr);
    }
    static void SetSlovakLocale() { SetCollationLocale("sk_SK"); }

    // Open, with Count records: ID i, Name "Name<i>", Amount i * 10.
    static std::unique_ptr<TRxMemoryData> People(Integer count) {
        auto ds = std::make_unique<TRxMemoryData>();
        ds->FieldDefs()->Add(u"ID", ftInteger);
        ds->FieldDefs()->Add(u"Name", ftString, 20);
        ds->FieldDefs()->Add(u"Amount", ftFloat);
        ds->Open();
        // Record 3 is {3, "Name3", 30.0}. With a count of 0 the loop is skipped and the dataset is
        // open but empty.
        for (Integer i = 1; i <= count; ++i) ds->AppendRecord({i, String(u"Name") + IntToStr(i), i * 10.0});
        ds->First();
        return ds;
    }
    static Integer Id(TDataSet& ds) { return ds.FieldByName(u"ID")->AsInteger(); }
    // The IDs in order from the first record; the dataset ends at its end.
    static std::vector<Integer> Ids(TDataSet& ds) {
        std::vector<Integer> out;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(Id(ds));
        return out;
    }
    template <class T> static T* MakeField(TDataSet& ds, const String& name, TFieldKind kind, Integer size = 0) {
        auto* f = new T(&ds);
        f->SetFieldName(name);
        f->SetFieldKind(kind);
        // Size 0 means no size is given, so the field keeps the one it starts with.
        if (size) f->SetSize(size);
        f->SetDataSet(&ds);
        return f;
    }

private:
    TFormatSettings fSavedSettings;
    std::string fSavedLocale;
};

// the memory dataset's own tests, in several files
class MemDataSetTest : public MemTestBase {};

// While this is null, ReportException drops the message. The vector belongs to the test and must
// live as long as the pointer is set.
inline std::vector<std::string>* gReported = nullptr;
inline void ReportException(TObject*, const Exception& e) {
    if (gReported) gReported->push_back(ToUtf8(e.Message()));
}

struct TFilter : TObject {
    bool Throw = false;
    void Even(TDataSet* ds, bool& accept) {
        accept = ds->FieldByName(u"ID")->AsInteger() % 2 == 0;
        // The verdict is written before the exception leaves, so accept is already set when the
        // caller sees the failure.
        if (Throw) throw Exception(u"filter failed");
    }
};

struct TPlaces : TObject {
    void Get(TObject*, TField* f, Byte& places, Byte& mandatory, bool& result) {
        if (f->FieldName() == u"A") {
            places = 2;
            mandatory = 2;
        } else if (f->FieldName() == u"C") {
            places = 12;
            mandatory = 0;
        } else {
            places = 4;
            mandatory = 1;
        }
        result = true;
    }
};

struct TCalc : TObject {
    // The dataset needs both fields. ID 7 gives Twice 14.
    void Calc(TDataSet* ds) { ds->FieldByName(u"Twice")->SetAsInteger(ds->FieldByName(u"ID")->AsInteger() * 2); }
};
