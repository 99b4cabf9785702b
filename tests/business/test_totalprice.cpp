/*
 * Checks the validation extension that compares a document row's total price with its unit price,
 * quantity and unit rate. A stub row serves the figures, precisions, state and changed fields a
 * test gives it, and records the errors it receives. The fixture links the row to a header whose
 * rounding kind decides how the expected total is rounded, and Make builds the extension over that
 * row. Tests then call FieldValidate and look at its result, the recorded errors and the call
 * counters. An extension remembers its header look-up, so tests of that reuse one extension.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "DataRowStubs.h"
#include "HostObjects.h"
#include "business/uBusObjExtTotalPrice.h"
#include "persist/uParams.h"
#include "persist/uParamsScalar.h"
#include "runtime/EnvPins.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

namespace {

enum : Integer { cTotalPrice = 11, cUnitPrice = 12, cQuantity = 13, cUnitRate = 14, cQUnit = 15, cPricePrecision = 70 };

constexpr TGUID cHeaderClass = QxGuid("{7A1C3E52-9B04-4D6F-8E21-5C3B9A0D7F11}");

using RowBase = StubBusinessObjectOn<TQxCOMObject, IQxDataRow>;
using HeaderBase = StubBusinessObjectOn<TQxCOMObject, IQxNestedHeader>;

class StubRow : public RowBase, public IQxBusinessData {
    QX_CLASS(StubRow, TQxCOMObject)
    QX_INTERFACES(RowBase, IQxDataRow, IQxNotPositionedDataRow, IQxBusinessData)
public:
    KB_STUB_BUSINESS_DATA
    KB_STUB_DATA_ROW
};

// Answers IQxNestedHeader only in TestNestedHeader.
class StubHeader : public HeaderBase, public IQxBusinessData {
    QX_CLASS(StubHeader, TQxCOMObject)
    QX_INTERFACES(HeaderBase, IQxBusinessData)
public:
    KB_STUB_BUSINESS_DATA
    IPtr<IQxBusinessMoniker> GetParentHeader() override KB_NOT_USED()
};

// A link to a header; null without an object.
IPtr<IQxBusinessMoniker> LinkTo(const IPtr<IQxBusinessObject>& AObject) {
    IPtr<HostMoniker> link(new HostMoniker(cHeaderClass, AObject ? String(u"0000000007") : String(u"0000000000")));
    link->Object = AObject;
    return IPtr<IQxBusinessMoniker>(link.get());
}

// A document header: "PricePrecision" holds the rounding kind when the class has that field.
class TestHeader : public StubHeader, public IQxBOFieldValueByCode {
    QX_CLASS(TestHeader, StubHeader)
    QX_INTERFACES(StubHeader, IQxBOFieldValueByCode)
public:
    bool HasPricePrecision = true;
    Integer Kind = -1;
    int CodeLookups = 0;
    Integer GetFieldCode(const String& AName) override {
        ++CodeLookups;
        // Code 0 stands for a field the class does not have.
        return AName == u"PricePrecision" && HasPricePrecision ? cPricePrecision : 0;
    }
    void GetFieldValueByCode(Integer ACode, TQxParameter* AValue, bool) override {
        EXPECT_EQ(ACode, cPricePrecision);
        EXPECT_TRUE(dynamic_cast<TQxIntegerParameter*>(AValue) != nullptr);
        AValue->SetAsInteger(Kind);
    }
};

// A header under another one: the rounding is the upper header's.
class TestNestedHeader : public TestHeader {
    QX_CLASS(TestNestedHeader, TestHeader)
    QX_INTERFACES(TestHeader, IQxNestedHeader)
public:
    IPtr<IQxBusinessMoniker> Parent;
    IPtr<IQxBusinessMoniker> GetParentHeader() override { return Parent; }
};

struct FieldError {
    Integer Code;
    String Text;
};

// A document row with the four figures, their precisions, the changed fields and the recorded errors.
class TestRow : public StubRow, public IQxBOFieldValueByCode, public IQxBOValidationErrors {
    QX_CLASS(TestRow, StubRow)
    QX_INTERFACES(StubRow, IQxBOFieldValueByCode, IQxBOValidationErrors)
public:
    // The precisions matter to the results: a unit price of 0.004 is nothing at two decimals, and
    // messages print the quantity with six.
    TestRow() {
        AddField(u"TotalPrice", cTotalPrice, 2);
        AddField(u"UnitPrice", cUnitPrice, 2);
        AddField(u"Quantity", cQuantity, 6);
        AddField(u"UnitRate", cUnitRate, 6);
        AddField(u"QUnit", cQUnit, 0);
    }
    std::map<Integer, TQxBusinessFieldDescRecord> Descs;
    std::map<Integer, double> Values;
    // A changed total on an updated row is enough for the check to run, so tests that set neither
    // still get it.
    std::set<Integer> Changed{cTotalPrice};
    TQxBusinessObjectStates State = QxState(osUpdated);
    IPtr<IQxBusinessMoniker> Header;
    std::vector<FieldError> Errors;
    int Reads = 0;

    void AddField(const String& AName, Integer ACode, Integer APrecision) {
        TQxBusinessFieldDescRecord d;
        d.Name = AName;
        d.Code = ACode;
        d.Precision = APrecision;
        // Adding a code again replaces its description; tests use this to raise a precision from 2
        // to 5.
        Descs[ACode] = d;
    }
    void Set(double Q, double R, double U, double T) {
        Values[cQuantity] = Q;
        Values[cUnitRate] = R;
        Values[cUnitPrice] = U;
        Values[cTotalPrice] = T;
    }
    Integer GetFieldCode(const String& AName) override {
        for (auto& [code, d] : Descs)
            if (d.Name == AName) return code;
        return 0;
    }
    bool FindFieldDesc(Integer ACode, PQxBusinessFieldDescRecord& ADesc) override {
        auto it = Descs.find(ACode);
        // The pointer leads into the map, whose nodes stay put until erased, so it is good as long
        // as the row and this entry live.
        ADesc = it == Descs.end() ? nullptr : &it->second;
        return ADesc != nullptr;
    }
    void GetFieldValueByCode(Integer ACode, TQxParameter* AValue, bool) override {
        // Lets a test tell a check that was skipped from one that ran and passed.
        ++Reads;
        EXPECT_TRUE(dynamic_cast<TQxFloatParameter*>(AValue) != nullptr);
        // at raises when a test has not set the value, so a forgotten Set does not pass as 0.
        AValue->SetAsFloat(Values.at(ACode));
    }
    TQxBusinessObjectStates GetState() override { return State; }
    bool IsFieldChange(Integer ACode) override { return Changed.count(ACode) != 0; }
    bool QUnitUnreadable = false;
    String GetFieldValueAsString(const String& AName) override {
        EXPECT_EQ(AName, u"QUnit");
        if (QUnitUnreadable) throw Exception(u"QUnit unreadable");
        return u"ks";
    }
    IPtr<IQxBusinessMoniker> GetHeader() override { return Header; }
    void AddFieldError(Integer ACode, const String& AFormat, TVarRecs AArgs) override {
        Errors.push_back({ACode, Format(AFormat, AArgs)});
    }
};

// A row with a total-price figure of its own.
class TestOwnTotalRow : public TestRow, public IQxRowTotalPriceMarker, public IQxRowTotalPrice {
    QX_CLASS(TestOwnTotalRow, TestRow)
    QX_INTERFACES(TestRow, IQxRowTotalPriceMarker, IQxRowTotalPrice)
public:
    double OwnTotal = 0;
    double GetTotalPrice() override { return OwnTotal; }
};

template <class TRow = TestRow> struct Fixture {
    TRow* row = new TRow();
    // obj holds the reference that keeps row valid; headerObj does the same for header.
    IPtr<IQxBusinessObject> obj{static_cast<IQxDataRow*>(row)};
    TestHeader* header = nullptr;
    IPtr<IQxBusinessObject> headerObj;

    // Rows hang under a header that leaves the total unrounded unless a test says otherwise.
    Fixture() { WithHeader(-1); }

    // A header with the rounding kind (-1: a header that leaves the total unrounded).
    void WithHeader(Integer AKind) {
        // Calling this again swaps in a new header, so changes to header belong after the last
        // call.
        header = new TestHeader();
        header->Kind = AKind;
        headerObj = IPtr<IQxBusinessObject>(static_cast<IQxNestedHeader*>(header));
        row->Header = LinkTo(headerObj);
    }
    // Makes a new extension on each call. What an extension has looked up is not carried over, so
    // tests of remembered look-ups call this once.
    IPtr<IQxBOValidationExtension> Make() { return CFxBOExt::TotalPriceValidation(obj); }
};

class TotalPrice : public ::testing::Test {
protected:
    // Messages print numbers such as 3,125.50, whose separators follow the locale.
    UserLocalePin pin{kInvariantLocale};
};

TEST_F(TotalPrice, ChecksTheTotalAgainstUnitPriceAndQuantity) {
    struct Case {
        const char* what;
        // Q / R is the priced quantity, and U times that must meet T at the total's two decimals:
        // 12 / 12 x 30 = 30, 5000 / 1000 x 2 = 10, 3 / 0.25 x 1.5 = 18. A unit price that rounds
        // to 0 leaves nothing to compare, so the total passes.
        double Q, R, U, T;
        bool ok;
    } cases[] = {
        {"ten at 2.50", 10, 1, 2.5, 25, true},
        {"one cent too much", 10, 1, 2.5, 25.01, false},
        {"a dozen priced per dozen", 12, 12, 30, 30, true},
        {"a dozen priced per single item", 12, 12, 30, 360, false},
        {"no unit price passes any total", 10, 1, 0, 99, true},
        {"a unit price below its precision is none", 10, 1, 0.004, 99, true},
        {"unit rate of a thousand", 5000, 1000, 2, 10, true},
        {"quarter units", 3, 0.25, 1.5, 18, true},
        {"priced quantity rounded to the quantity's decimals", 1, 3, 3, 1, true},
        {"negative quantity", -4, 1, 2.5, -10, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.row->Set(c.Q, c.R, c.U, c.T);
        auto ext = f.Make();
        EXPECT_EQ(ext->FieldValidate(cTotalPrice), c.ok) << c.what;
        EXPECT_EQ(f.row->Errors.size(), c.ok ? 0u : 1u) << c.what;
        // Validate passes even after a refused field: the mismatch is reported through
        // FieldValidate.
        EXPECT_TRUE(ext->Validate()) << c.what;
    }
}

TEST_F(TotalPrice, RoundsTheExpectedTotalByTheHeadersKind) {
    // U x Q = 1.23456; the total field keeps five decimals, so every rounding shows.
    struct Case {
        // Kinds 0, 1 and 2 round to two, three and four decimals (1.23, 1.235, 1.2346); 3 and -1
        // leave the five decimals of this value as they are.
        Integer kind;
        double T;
        bool ok;
    } cases[] = {
        {-1, 1.23456, true}, {-1, 1.23, false},   {0, 1.23, true},      {0, 1.23456, false},
        {1, 1.235, true},    {1, 1.23456, false}, {2, 1.2346, true},    {2, 1.23456, false},
        {3, 1.23456, true},  {3, 1.2346, false},  {3, 1.23457, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.row->AddField(u"TotalPrice", cTotalPrice, 5);
        // At two decimals the unit price itself would become 1.23 and hide the header's rounding.
        f.row->AddField(u"UnitPrice", cUnitPrice, 5);
        f.row->Set(1, 1, 1.23456, c.T);
        f.WithHeader(c.kind);
        EXPECT_EQ(f.Make()->FieldValidate(cTotalPrice), c.ok) << "kind " << c.kind << " total " << c.T;
    }
}

TEST_F(TotalPrice, AHeaderWithoutPricePrecisionLeavesTheTotalUnroundedAndIsAskedOnce) {
    Fixture f;
    f.row->AddField(u"TotalPrice", cTotalPrice, 5);
    f.row->AddField(u"UnitPrice", cUnitPrice, 5);
    f.row->Set(1, 1, 1.23456, 1.23456);
    // Kind 0 would round to 1.23 and refuse this total, so a pass shows that the kind was not
    // used.
    f.WithHeader(0);
    f.header->HasPricePrecision = false;
    auto ext = f.Make();
    EXPECT_TRUE(ext->FieldValidate(cTotalPrice));
    EXPECT_TRUE(ext->FieldValidate(cTotalPrice));
    EXPECT_EQ(f.header->CodeLookups, 1);
    // Once found absent, a row that lost its header needs none.
    f.row->Header = LinkTo(nullptr);
    EXPECT_TRUE(ext->FieldValidate(cTotalPrice));
}

TEST_F(TotalPrice, ANestedHeaderTakesTheRoundingOfTheHeaderAbove) {
    Fixture f;
    f.row->AddField(u"TotalPrice", cTotalPrice, 5);
    f.row->AddField(u"UnitPrice", cUnitPrice, 5);
    f.row->Set(1, 1, 1.23456, 1.23);
    auto* nested = new TestNestedHeader();
    nested->Kind = 3; // would keep 1.23456
    IPtr<IQxBusinessObject> nestedObj(static_cast<IQxNestedHeader*>(nested));
    auto* upper = new TestHeader();
    // Kind 0 turns 1.23456 into the entered 1.23, which the nested header's kind 3 would refuse.
    upper->Kind = 0;
    IPtr<IQxBusinessObject> upperObj(static_cast<IQxNestedHeader*>(upper));
    nested->Parent = LinkTo(upperObj);
    f.row->Header = LinkTo(nestedObj);
    auto ext = f.Make();
    EXPECT_TRUE(ext->FieldValidate(cTotalPrice));
    EXPECT_TRUE(ext->FieldValidate(cTotalPrice));
    EXPECT_EQ(upper->CodeLookups, 1);
    // The nested header is passed over before its own field is looked up.
    EXPECT_EQ(nested->CodeLookups, 0);
}

// The unit is read only for the mismatch's message: a matching total never needs it.
TEST_F(TotalPrice, AnUnreadableUnitFailsOnlyAMismatch) {
    struct Case {
        const char* what;
        double Q, R, U, T;
        bool matches;
    } cases[] = {
        {"matching total", 10, 1, 2.5, 25, true},
        {"no unit price", 10, 1, 0, 99, true},
        {"mismatch", 10, 1, 2.5, 25.01, false},
        {"unit rate of zero", 10, 0, 2.5, 25, false},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.row->Set(c.Q, c.R, c.U, c.T);
        f.row->QUnitUnreadable = true;
        auto ext = f.Make();
        // A unit rate of zero takes the mismatch path as well, so it also reads the unit and
        // raises.
        if (c.matches)
            EXPECT_TRUE(ext->FieldValidate(cTotalPrice)) << c.what;
        else
            EXPECT_THROW(ext->FieldValidate(cTotalPrice), Exception) << c.what;
        // The exception comes while the message is being put together, so no field error is
        // recorded in that case.
        EXPECT_TRUE(f.row->Errors.empty()) << c.what;
    }
}

TEST_F(TotalPrice, TheMismatchIsAFieldErrorOnTheTotalPrice) {
    Fixture f;
    // 15000 / 12 = 1250 priced units at 2.50 make 3125.00, which is 0.50 less than the entered
    // total. The message names the priced quantity, not the 15000.
    f.row->Set(15000, 12, 2.5, 3125.5);
    EXPECT_FALSE(f.Make()->FieldValidate(cTotalPrice));
    ASSERT_EQ(f.row->Errors.size(), 1u);
    EXPECT_EQ(f.row->Errors[0].Code, cTotalPrice);
    EXPECT_EQ(f.row->Errors[0].Text,
              u"Nesúhlasí celková cena 3,125.50 voči jednotkovej cene 2.50 a množstvu 1,250.000000 ks");
}

TEST_F(TotalPrice, AUnitRateOfZeroFailsWithTheValidationsError) {
    // 0.0000001 is 0 at the unit rate's six decimals, and -0.0 equals 0.0, so these count as zero
    // rates too. The message then shows the undivided quantity of 10.
    for (double rate : {0.0, 0.0000001, -0.0}) {
        Fixture f;
        f.row->Set(10, rate, 2.5, 25);
        bool ok = true;
        EXPECT_NO_THROW(ok = f.Make()->FieldValidate(cTotalPrice)) << rate;
        EXPECT_FALSE(ok) << rate;
        ASSERT_EQ(f.row->Errors.size(), 1u) << rate;
        EXPECT_EQ(f.row->Errors[0].Code, cTotalPrice);
        EXPECT_EQ(f.row->Errors[0].Text,
                  u"Nesúhlasí celková cena 25.00 voči jednotkovej cene 2.50 a množstvu 10.000000 ks");
    }
}

TEST_F(TotalPrice, ARowWithoutHeaderGetsAClearErrorNotAnAssertion) {
    Fixture f;
    // 10 x 2.50 = 25 would match, so the refusal comes from the missing header alone.
    f.row->Set(10, 1, 2.5, 25);
    f.row->Header = LinkTo(nullptr);
    bool ok = true;
    EXPECT_NO_THROW(ok = f.Make()->FieldValidate(cTotalPrice));
    EXPECT_FALSE(ok);
    ASSERT_EQ(f.row->Errors.size(), 1u);
    EXPECT_EQ(f.row->Errors[0].Code, cTotalPrice);
    EXPECT_EQ(f.row->Errors[0].Text, u"Riadok nemá hlavičku dokladu, celkovú cenu 25.00 nemožno overiť");
}

TEST_F(TotalPrice, ChecksOnlyAChangedTotalOfANewOrUpdatedRow) {
    struct Case {
        const char* what;
        Integer code;
        TQxBusinessObjectStates state;
        std::set<Integer> changed;
        bool checked;
    } cases[] = {
        {"another field", cUnitPrice, QxState(osUpdated), {cTotalPrice}, false},
        {"nothing changed", cTotalPrice, QxState(osUpdated), {}, false},
        {"only the unit changed", cTotalPrice, QxState(osNew), {cQUnit}, false},
        {"a saved row", cTotalPrice, 0, {cTotalPrice}, false},
        {"a deleted row", cTotalPrice, QxState(osDeleted), {cTotalPrice}, false},
        {"new row, quantity changed", cTotalPrice, QxState(osNew), {cQuantity}, true},
        {"unit rate changed", cTotalPrice, QxState(osUpdated), {cUnitRate}, true},
        {"unit price changed", cTotalPrice, QxState(osUpdated) | QxState(osNew), {cUnitPrice}, true},
    };
    for (const auto& c : cases) {
        Fixture f;
        // 10 x 2.50 is 25, so 99 fails whenever the check runs and passes when it is skipped.
        f.row->Set(10, 1, 2.5, 99);
        f.row->State = c.state;
        f.row->Changed = c.changed;
        auto ext = f.Make();
        EXPECT_EQ(ext->FieldValidate(c.code), !c.checked) << c.what;
        EXPECT_EQ(f.row->Reads > 0, c.checked) << c.what;
    }
}

TEST_F(TotalPrice, ARowsOwnTotalFigurePassesAtTwoDecimals) {
    struct Case {
        // The unit price would give 25, so 99 can pass just through the row's own figure: 99.004
        // rounds to 99.00, 99.01 does not, and an own total of 0 excuses nothing.
        double own, U;
        bool ok;
    } cases[] = {{99.004, 2.5, true}, {99.01, 2.5, false}, {0, 2.5, false}};
    for (const auto& c : cases) {
        Fixture<TestOwnTotalRow> f;
        f.row->Set(10, 1, c.U, 99);
        f.row->OwnTotal = c.own;
        EXPECT_EQ(f.Make()->FieldValidate(cTotalPrice), c.ok) << c.own;
    }
}

TEST_F(TotalPrice, TheRowMustHaveTheFiveFields) {
    for (const char16_t* name : {u"TotalPrice", u"UnitPrice", u"Quantity", u"UnitRate", u"QUnit"}) {
        Fixture f;
        for (auto it = f.row->Descs.begin(); it != f.row->Descs.end(); ++it)
            if (it->second.Name == name) {
                // Erasing invalidates the iterator, so the loop must stop here.
                f.row->Descs.erase(it);
                break;
            }
        // The fields are looked up when the extension is made, so a missing one shows before a
        // validation starts.
        EXPECT_THROW(f.Make(), EAssertionFailed);
    }
}

} // namespace

#pragma GCC diagnostic pop

// A header look-up that raised is not taken as done: the next check asks again, and never reads the header
// field of the code -1 that stood for "not looked up".
TEST_F(TotalPrice, ARefusedHeaderLookUpIsAskedAgain) {
    class BusyOnceHeader : public TestHeader {
    public:
        int Calls = 0;
        Integer GetFieldCode(const String& AName) override {
            // Raises on the first call and then answers like its base.
            if (++Calls == 1) throw Exception(u"busy");
            return TestHeader::GetFieldCode(AName);
        }
    };
    Fixture f;
    f.row->AddField(u"TotalPrice", cTotalPrice, 5);
    f.row->AddField(u"UnitPrice", cUnitPrice, 5);
    f.row->Set(1, 1, 1.23456, 1.23456);
    auto* busy = new BusyOnceHeader();
    busy->Kind = 0; // rounds to 1.23
    f.headerObj = IPtr<IQxBusinessObject>(static_cast<IQxNestedHeader*>(busy));
    f.row->Header = LinkTo(f.headerObj);
    auto ext = f.Make();
    EXPECT_THROW(ext->FieldValidate(cTotalPrice), Exception);
    EXPECT_FALSE(ext->FieldValidate(cTotalPrice)); // 1.23456 against the rounded 1.23
    // One call raised and one succeeded; a remembered failure would have left this at 1.
    EXPECT_EQ(busy->Calls, 2);
    // The check that raised recorded nothing, so this error is the second check's.
    ASSERT_EQ(f.row->Errors.size(), 1u);
}
