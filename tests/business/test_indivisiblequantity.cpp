#include <gtest/gtest.h>

#include "HostObjects.h"
#include "business/uIndivisibleQuantity.h"
#include "runtime/iQRLGuids.h"

TEST(IndivisibleQuantity, TestInMillionths) {
    struct Case {
        double Quantity, Indivisible, Rate;
        bool Allowed;
    };
    const Case cases[] = {
        {12, 6, 1, true},
        {13, 6, 1, false},
        {1.5, 0.25, 2, true}, // step 0.5
        {1.2, 0.25, 2, false},
        {0.3, 0.1, 1, true},           // 0.3 * 1e6 is not exactly 300000 in binary: rounded first
        {1.0005, 0.001, 1.5, true},    // step 0.0015 counted in millionths
        {1.0006, 0.001, 1.5, false},
        {1.00050049, 0.001, 1.5, true}, // beyond six decimals rounds to a multiple
        {7, 0.0004, 1, true},          // zero at three decimals: everything passes
        {7, 6, 0.0004, true},
        {-13, 6, 1, false},
        {-12, 6, 1, true},
        {0, 6, 1, true},
        // a step that rounds to no millionths: nothing but 0 is allowed, and nothing divides by zero
        {1, 0.0006, 0.0006, false},
        {0, 0.0006, 0.0006, true},
        {1e300, 6, 1, false}, // beyond what millionths can count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Quantity << " / " << c.Indivisible << " * " << c.Rate);
        EXPECT_EQ(CFxIndivisibleQuantity::TestForIndivisibleQuantity(c.Quantity, c.Indivisible, c.Rate), c.Allowed);
    }
}

TEST(IndivisibleQuantity, RoundingInMillionths) {
    struct Case {
        double Quantity, Indivisible, Rate;
        TQxRoundTypes Type;
        double Expected;
    };
    const Case cases[] = {
        {13, 6, 1, ctArithmetic, 12},
        {13, 6, 1, ctUp, 18},
        {13, 6, 1, ctDown, 12},
        {15, 6, 1, ctArithmetic, 18}, // the remainder equals half the step
        {14.9, 6, 1, ctArithmetic, 12},
        {13, 6, 1, ctNone, 13},
        {12, 6, 1, ctUp, 12}, // an exact multiple stays
        {1.2, 0.25, 2, ctArithmetic, 1.0},
        {1.2, 0.25, 2, ctUp, 1.5},
        {1.3, 0.25, 2, ctArithmetic, 1.5},
        {1.0001, 0.001, 1.5, ctArithmetic, 1.0005}, // step 1500 millionths, remainder 100
        {1.0001, 0.001, 1.5, ctUp, 1.0005},
        {1.0001, 0.001, 1.5, ctDown, 0.999},
        {1.00010049, 0.001, 1.5, ctUp, 1.0005}, // the result is rounded to six decimals
        {1.0004, 0.001, 1.0000004, ctUp, 1.001}, // the step keeps six decimals: 1000 millionths
        {5.3, 0.0004, 1, ctUp, 5.3},              // no step
        {-13, 6, 1, ctUp, -13},                   // a negative quantity stays
        {1, 0.0006, 0.0006, ctUp, 1},             // a step of no millionths: nothing to round to
        {1e300, 6, 1, ctDown, 1e300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Quantity << " / " << c.Indivisible << " * " << c.Rate << " kind "
                                        << int(c.Type));
        EXPECT_DOUBLE_EQ(CFxIndivisibleQuantity::RoundForIndivisibleQuantity(c.Quantity, c.Indivisible, c.Rate, c.Type),
                         c.Expected);
    }
    EXPECT_THROW(CFxIndivisibleQuantity::RoundForIndivisibleQuantity(13, 6, 1, ctArithmeticSK), EAssertionFailed);
    // the unsupported kind is refused only where a quantity needs rounding
    EXPECT_EQ(CFxIndivisibleQuantity::RoundForIndivisibleQuantity(12, 6, 1, ctArithmeticSK), 12);
    EXPECT_EQ(CFxIndivisibleQuantity::RoundForIndivisibleQuantity(-13, 6, 1, ctArithmeticSK), -13);
    EXPECT_EQ(CFxIndivisibleQuantity::RoundForIndivisibleQuantity(13, 0.0004, 1, ctArithmeticSK), 13);
}

namespace {

enum : Integer { cIqQuantity = 10, cStoreCard = 11, cQUnit = 12, cIqUnitRate = 13, cRowType = 14 };
const TGUID cStoreCardClass = QxGuid("{275BF643-297F-11D3-9052-005004746B42}");

// A document row with a store card that declares 6 per "ks" and 0.25 per "bal".
struct RowFixture {
    IPtr<HostSpace> Space{new HostSpace()};
    HostStoreCard* Card = new HostStoreCard();
    IPtr<IQxBusinessObject> CardObj{Card};
    IPtr<HostMoniker> CardLink{new HostMoniker(cStoreCardClass, u"0100000001")};
    THostRow* Row;
    IPtr<IQxBusinessObject> RowObj;

    explicit RowFixture(THostRow* ARow, bool AWithRowType = true) : Row(ARow), RowObj(ARow) {
        Row->Space = IPtr<IQxObjectSpace>(Space.get());
        Row->Define(u"Quantity", cIqQuantity);
        Row->Define(u"StoreCard_ID", cStoreCard);
        Row->Define(u"QUnit", cQUnit);
        Row->Define(u"UnitRate", cIqUnitRate);
        if (AWithRowType) {
            Row->Define(u"RowType", cRowType);
            Row->SetNumber(u"RowType", 3);
        }
        Row->SetText(u"StoreCard_ID", u"0100000001");
        Row->SetText(u"QUnit", u"ks");
        Row->SetNumber(u"UnitRate", 1);
        Row->Links[cStoreCard] = IPtr<IQxBusinessMoniker>(CardLink.get());
        Card->Quantities = {{u"ks", 6}, {u"bal", 0.25}};
        CardLink->Object = CardObj;
        CardLink->DisplayName = u"Skrutka M6";
    }
    RowFixture() : RowFixture(new THostRow()) {}

    IPtr<IQxBOValidationExtension> Extension(const String& AMessage = String(), bool ARowType = true) {
        return CFxBOExt::IndivisibleQuantityValidation(RowObj, u"Quantity", u"StoreCard_ID", u"QUnit", u"UnitRate",
                                                       ARowType ? u"RowType" : u"", AMessage);
    }
    bool Check(const IPtr<IQxBOValidationExtension>& AExt, double AQuantity) {
        Row->SetNumber(u"Quantity", AQuantity);
        return AExt->FieldValidate(cIqQuantity);
    }
};

} // namespace

TEST(IndivisibleQuantity, ValidationReportsTheFieldError) {
    RowFixture f;
    auto ext = f.Extension();
    EXPECT_TRUE(ext->Validate());
    EXPECT_TRUE(f.Check(ext, 12));
    EXPECT_TRUE(f.Row->Errors.empty());
    EXPECT_FALSE(f.Check(ext, 13));
    ASSERT_EQ(f.Row->Errors.size(), 1u);
    EXPECT_EQ(f.Row->Errors[0].first, cIqQuantity);
    EXPECT_EQ(f.Row->Errors[0].second,
              u"Zadané množstvo musí rešpektovať nedeliteľné množstvo 6,00 pre jednotku ks na skladovej karte "
              u"Skrutka M6.");
    // other fields are not checked
    EXPECT_TRUE(ext->FieldValidate(cIqUnitRate));

    // the unit rate converts the step: 0.25 per "bal" at rate 2 is 0.5
    f.Row->SetText(u"QUnit", u"bal");
    f.Row->SetNumber(u"UnitRate", 2);
    EXPECT_TRUE(f.Check(ext, 1.5));
    EXPECT_FALSE(f.Check(ext, 1.2));
    EXPECT_EQ(f.Row->Errors.back().second,
              u"Zadané množstvo musí rešpektovať nedeliteľné množstvo 0,25 pre jednotku bal na skladovej karte "
              u"Skrutka M6.");

    // an own message format
    RowFixture g;
    auto own = g.Extension(u"%2:s/%1:s/%0:s");
    EXPECT_FALSE(g.Check(own, 1));
    EXPECT_EQ(g.Row->Errors.back().second, u"Skrutka M6/ks/6,00");
}

TEST(IndivisibleQuantity, RowTypeAndSwitch) {
    {
        RowFixture f;
        auto ext = f.Extension();
        f.Row->SetNumber(u"RowType", 1); // not a store row: never checked
        EXPECT_TRUE(f.Check(ext, 13));
        f.Row->SetNumber(u"RowType", 3);
        EXPECT_FALSE(f.Check(ext, 13));
    }
    {
        RowFixture f(new THostRow(), false); // a row class without a row type: always checked
        auto ext = f.Extension(String(), false);
        EXPECT_FALSE(f.Check(ext, 13));
    }
    {
        // the company parameter (named by its packed GUID) switches the check off unless it is 0
        RowFixture f;
        auto ext = f.Extension();
        auto& params = f.Space->Company->Parameters;
        const String name = QRLGuid::Pack(IndivisibleQuantityCheckOffParameter);
        params[name] = u"1";
        EXPECT_TRUE(f.Check(ext, 13));
        params[name] = u"0";
        EXPECT_FALSE(f.Check(ext, 13));
        params[name] = u"x"; // not a number: the check stays on
        EXPECT_FALSE(f.Check(ext, 13));
    }
    {
        // the row's own switch wins over the company's
        auto* row = new THostRowWithCheck();
        RowFixture f(row);
        auto ext = f.Extension();
        f.Space->Company->Parameters[QRLGuid::Pack(IndivisibleQuantityCheckOffParameter)] = u"1";
        EXPECT_FALSE(f.Check(ext, 13));
        row->CheckEnabled = false;
        EXPECT_TRUE(f.Check(ext, 13));
    }
}

TEST(IndivisibleQuantity, LookUpIsCachedByCardUnitAndRate) {
    RowFixture f;
    auto ext = f.Extension();
    EXPECT_TRUE(f.Check(ext, 12));
    EXPECT_EQ(f.Card->Asked, 1);
    EXPECT_TRUE(f.Check(ext, 18));
    EXPECT_EQ(f.Card->Asked, 1);
    f.Row->SetNumber(u"UnitRate", 1.0004); // equal at three decimals: the cached quantity stays
    f.Check(ext, 12);
    EXPECT_EQ(f.Card->Asked, 1);
    f.Row->SetNumber(u"UnitRate", 1.001);
    f.Check(ext, 12);
    EXPECT_EQ(f.Card->Asked, 2);
    f.Row->SetText(u"QUnit", u"bal");
    f.Check(ext, 12);
    EXPECT_EQ(f.Card->Asked, 3);
}

TEST(IndivisibleQuantity, ClearedStoreCardHasNoIndivisibleQuantity) {
    RowFixture f;
    auto ext = f.Extension();
    EXPECT_FALSE(f.Check(ext, 13)); // the card's 6 is cached
    // the card is cleared: the earlier card's quantity must not be used, and nothing asserts
    f.CardLink->OID = u"0000000000";
    f.Row->SetText(u"StoreCard_ID", u"0000000000");
    EXPECT_TRUE(f.Check(ext, 13));
    EXPECT_EQ(f.Row->Errors.size(), 1u);
}

TEST(IndivisibleQuantity, StepOfNoMillionthsAnswersWithTheValidationError) {
    RowFixture f;
    f.Card->Quantities[u"g"] = 0.0006;
    f.Row->SetText(u"QUnit", u"g");
    f.Row->SetNumber(u"UnitRate", 0.0006);
    auto ext = f.Extension();
    EXPECT_FALSE(f.Check(ext, 1));
    ASSERT_EQ(f.Row->Errors.size(), 1u);
    EXPECT_EQ(f.Row->Errors[0].second,
              u"Zadané množstvo musí rešpektovať nedeliteľné množstvo 0,00 pre jednotku g na skladovej karte "
              u"Skrutka M6.");
}

TEST(IndivisibleQuantity, Failures) {
    {
        // the store-card field resolves to no moniker: a clear error
        RowFixture f;
        f.Row->Links.clear();
        auto ext = f.Extension();
        f.Row->SetNumber(u"Quantity", 13);
        try {
            ext->FieldValidate(cIqQuantity);
            FAIL() << "no error";
        } catch (const EBOExtensionError& e) {
            EXPECT_EQ(e.Message(), u"Pole \"StoreCard_ID\" riadku neodkazuje na skladovú kartu.");
        }
    }
    {
        // a store card object that is no store card
        RowFixture f;
        f.CardLink->Object = IPtr<IQxBusinessObject>(new StubBusinessObject());
        auto ext = f.Extension();
        f.Row->SetNumber(u"Quantity", 13);
        EXPECT_THROW(ext->FieldValidate(cIqQuantity), EIntfCastError);
    }
    {
        // an object space that is no company cache
        RowFixture f;
        f.Space->Company = nullptr;
        auto ext = f.Extension();
        f.Row->SetNumber(u"Quantity", 13);
        EXPECT_THROW(ext->FieldValidate(cIqQuantity), EIntfCastError);
    }
    EXPECT_THROW(CFxBOExt::IndivisibleQuantityValidation(nullptr, u"Q", u"S", u"U", u"R", u"", u""), EAssertionFailed);
}
