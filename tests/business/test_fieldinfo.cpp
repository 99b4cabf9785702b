/*
 * Checks the field infos that describe a row's unit quantity, and the extension that keeps such
 * infos by name and runs their validation. Each test builds an InfoRow and gets an info from one
 * of the two CFxBOExt factory functions. It then changes the row's values to see which answers
 * follow the row and which stay as first given. FixedInfo takes the place of a computed info where
 * a test has to dictate the validation result and count the calls. Infos go in through
 * AddFieldInfo, after which the row's first extension is asked directly for its lookup and
 * validation interfaces.
 */
#include <gtest/gtest.h>

#include "HostObjects.h"
#include "business/uBusObjFieldInfo.h"

namespace {

enum : Integer { cAmount = 20, cQuantity = 21, cUnitRate = 22 };

// A row with a quantity in store units ("Quantity", 6 decimals) and the same quantity in row units
// ("UnitQuantity", 3 decimals shown).
struct InfoRow {
    // Row gives access to the host object's own members, while Obj is the interface the tested
    // functions take. Members are initialised in declaration order, so Row has to stand before
    // Obj.
    THostRowAnswering* Row = new THostRowAnswering();
    IPtr<IQxBusinessObject> Obj{Row};
    InfoRow() {
        auto& amount = Row->Define(u"UnitQuantity", cAmount, 3);
        amount.Desc.Size = 15;
        amount.Desc.fDisplayLabel = u"Množstvo v MJ";
        Row->Define(u"Quantity", cQuantity, 6);
        Row->Define(u"UnitRate", cUnitRate, 6);
        // At rate 1 both units are equal, so the quantity's 6 decimals carry over unchanged until
        // a test sets another rate.
        Row->SetNumber(u"UnitRate", 1);
    }
};

// An info whose name, code and validation result are set by the test, so the extension can be
// checked without any rule of a real field.
class FixedInfo : public TInterfacedObject, public IQxFieldInfo {
    QX_CLASS(FixedInfo, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxFieldInfo)
public:
    FixedInfo(const String& AName, Integer ACode, bool AValid) : Name(AName), Code(ACode), Valid(AValid) {}
    String Name;
    Integer Code;
    bool Valid;
    // Lets a test tell an info that was never asked from one that was asked and passed.
    int Validations = 0;
    Integer GetCode() override { return Code; }
    String GetName() override { return Name; }
    String GetDisplayLabel() override { return Name; }
    Integer GetSize() override { return 0; }
    Integer GetPrecision() override { return 0; }
    Integer GetDisplayPrecision() override { return 0; }
    String GetDisplayFormat() override { return String(); }
    bool Validate() override {
        ++Validations;
        return Valid;
    }
};

// Gives the assertion's message, or a fixed text that matches no expected prefix, so a missing
// assertion fails the comparison. Other exceptions pass through to the test.
String AssertionText(const std::function<void()>& AProc) {
    try {
        AProc();
    } catch (const EAssertionFailed& e) {
        return e.Message();
    }
    return u"no assertion";
}

} // namespace

TEST(FieldInfo, PrecisionFollowsTheUnitRate) {
    InfoRow r;
    auto info = CFxBOExt::UnitQuantityField(r.Obj, u"UnitQuantity", u"UnitRate", u"Quantity");
    auto without = CFxBOExt::UnitQuantityWithOutQuantityField(r.Obj, u"UnitQuantity", u"UnitRate");
    struct Case {
        double Rate;
        Integer Precision;
    };
    // The precision is the quantity's 6 decimals less the decimals of the rate: 0.25 has two,
    // giving 4; 2.125 has three, giving 3; 0.000001 uses up all six, giving 0. Whole rates such as
    // 1000 take nothing away.
    const Case cases[] = {{1000, 6}, {1, 6}, {0.25, 4}, {2.125, 3}, {0.000001, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Rate);
        r.Row->SetNumber(u"UnitRate", c.Rate); // read anew on every call
        EXPECT_EQ(info->GetPrecision(), c.Precision);
        EXPECT_EQ(without->GetPrecision(), c.Precision); // always 6, whatever the field says (3)
    }
    // With 4 decimals on the quantity field, a rate of 0.25 leaves 4 - 2 = 2, so the starting
    // figure comes from that field and is not a constant 6.
    r.Row->Field(u"Quantity").Desc.Precision = 4;
    auto info4 = CFxBOExt::UnitQuantityField(r.Obj, u"UnitQuantity", u"UnitRate", u"Quantity");
    r.Row->SetNumber(u"UnitRate", 0.25);
    EXPECT_EQ(info4->GetPrecision(), 2);
}

TEST(FieldInfo, AnswersOfTheUnitQuantity) {
    InfoRow r;
    auto info = CFxBOExt::UnitQuantityField(r.Obj, u"UnitQuantity", u"UnitRate", u"Quantity");
    EXPECT_EQ(info->GetCode(), cAmount);
    EXPECT_EQ(info->GetName(), u"UnitQuantity");
    EXPECT_EQ(info->GetSize(), 15);
    EXPECT_EQ(info->GetDisplayPrecision(), 3);
    EXPECT_TRUE(info->Validate());
    // Size 15 and the 3 shown decimals come from the field, while 6 is the precision worked out at
    // rate 1.
    EXPECT_EQ(info->GetDisplayFormat(), MakeNumericDisplayFormatEx(15, 6, 3, true));
    EXPECT_EQ(info->GetDisplayLabel(), u"Množstvo v MJ");
    r.Row->Field(u"UnitQuantity").Desc.fDisplayLabel = u"Iné"; // the first answer is kept
    EXPECT_EQ(info->GetDisplayLabel(), u"Množstvo v MJ");

    // the indivisible-quantity test with the row's quantity and unit rate
    auto unit = Supports<IQxUnitQuantityFieldInfo>(info);
    ASSERT_TRUE(unit);
    // The step is 0.25 * 2 = 0.5: 1.5 is three whole steps, but 1.2 leaves 0.2 over.
    r.Row->SetNumber(u"Quantity", 1.5);
    r.Row->SetNumber(u"UnitRate", 2);
    EXPECT_TRUE(unit->TestForIndivisibleQuantity(0.25));
    r.Row->SetNumber(u"Quantity", 1.2);
    EXPECT_FALSE(unit->TestForIndivisibleQuantity(0.25));
    EXPECT_TRUE(unit->TestForIndivisibleQuantity(0)); // no indivisible quantity

    // the quantity of the field itself
    auto self = Supports<IQxUnitQuantityFieldInfo>(CFxBOExt::UnitQuantityWithOutQuantityField(r.Obj, u"UnitQuantity", u"UnitRate"));
    r.Row->SetNumber(u"UnitQuantity", 12);
    r.Row->SetNumber(u"UnitRate", 1);
    // At rate 1 the step equals the argument: 12 is two steps of 6, while steps of 5 leave 2 over.
    EXPECT_TRUE(self->TestForIndivisibleQuantity(6));
    EXPECT_FALSE(self->TestForIndivisibleQuantity(5));
    EXPECT_EQ(CFxBOExt::UnitQuantityWithOutQuantityField(r.Obj, u"UnitQuantity", u"UnitRate")->GetDisplayFormat(),
              MakeNumericDisplayFormatEx(15, 6, 3, true));
}

TEST(FieldInfo, ExtensionKeepsInfosByName) {
    InfoRow r;
    EXPECT_FALSE(CFxBOExt::FindFieldInfo(r.Obj, u"UnitQuantity")); // no extension yet: nil, no error

    auto quantity = CFxBOExt::UnitQuantityField(r.Obj, u"UnitQuantity", u"UnitRate", u"Quantity");
    CFxBOExt::AddFieldInfo(r.Obj, quantity);
    // Shares its field code with the infos added further down: names have to be unique within the
    // extension, codes do not.
    IPtr<FixedInfo> other(new FixedInfo(u"Other", cQuantity, true));
    CFxBOExt::AddFieldInfo(r.Obj, IPtr<IQxFieldInfo>(other.get()));
    ASSERT_EQ(r.Row->Extensions.size(), 1u); // one extension for all infos

    EXPECT_EQ(CFxBOExt::FindFieldInfo(r.Obj, u"UnitQuantity").get(), quantity.get());
    EXPECT_EQ(CFxBOExt::GetFieldInfo(r.Obj, u"Other").get(), static_cast<IQxFieldInfo*>(other.get()));
    EXPECT_FALSE(CFxBOExt::FindFieldInfo(r.Obj, u"Missing"));
    // rfind with position 0 tests only the start of the message, so whatever follows the prefix is
    // left open.
    EXPECT_EQ(AssertionText([&] { CFxBOExt::GetFieldInfo(r.Obj, u"Missing"); }).rfind(u"Field info \"Missing\" not found", 0),
              0u);
    // The refused info has another code than the stored one, so the name alone makes it a
    // duplicate.
    EXPECT_EQ(AssertionText([&] { CFxBOExt::AddFieldInfo(r.Obj, IPtr<IQxFieldInfo>(new FixedInfo(u"Other", 1, true))); })
                  .rfind(u"Field info \"Other\" already registered", 0),
              0u);

    auto extension = Supports<IQxFieldInfoExtension>(r.Row->Extensions[0]);
    EXPECT_THROW(extension->GetField(u"Missing"), EAssertionFailed);
    EXPECT_THROW(extension->AddField(nullptr), EAssertionFailed);

    // validation: every info of the code, False at the first that fails; an unknown code passes
    auto validation = Supports<IQxBOValidationExtension>(r.Row->Extensions[0]);
    EXPECT_TRUE(validation->Validate());
    EXPECT_TRUE(validation->FieldValidate(999));
    EXPECT_TRUE(validation->FieldValidate(cQuantity));
    IPtr<FixedInfo> failing(new FixedInfo(u"Failing", cQuantity, false));
    IPtr<FixedInfo> after(new FixedInfo(u"After", cQuantity, false));
    CFxBOExt::AddFieldInfo(r.Obj, IPtr<IQxFieldInfo>(failing.get()));
    CFxBOExt::AddFieldInfo(r.Obj, IPtr<IQxFieldInfo>(after.get()));
    // Infos of one code are asked in the order they were added: "Other" passes, "Failing" stops
    // the run, and "After" is never reached.
    EXPECT_FALSE(validation->FieldValidate(cQuantity));
    EXPECT_EQ(failing->Validations, 1);
    EXPECT_EQ(after->Validations, 0);
    // Only the unit quantity has this code, so the failing infos of the other code do not affect
    // it.
    EXPECT_TRUE(validation->FieldValidate(cAmount));
}

TEST(FieldInfo, Failures) {
    IPtr<IQxBusinessObject> plain(new StubBusinessObject());
    InfoRow r;
    auto info = CFxBOExt::UnitQuantityField(r.Obj, u"UnitQuantity", u"UnitRate", u"Quantity");
    EXPECT_THROW(CFxBOExt::AddFieldInfo(plain, info), EIntfCastError);
    EXPECT_THROW(CFxBOExt::AddFieldInfo(nullptr, info), EAssertionFailed);
    EXPECT_THROW(CFxBOExt::AddFieldInfo(r.Obj, nullptr), EAssertionFailed);
    // Looking up is lenient where adding is not: the same object that makes AddFieldInfo throw
    // simply has no info to find.
    EXPECT_FALSE(CFxBOExt::FindFieldInfo(plain, u"UnitQuantity"));
    EXPECT_THROW(CFxBOExt::UnitQuantityField(nullptr, u"UnitQuantity", u"UnitRate", u"Quantity"), EAssertionFailed);
}

// A field that always shows more decimals than the quantity allows (8 against the 6 of the kind without a
// quantity field) shows them all: the format asked for fewer decimals than required, an assertion that
// failed the opening of every dataset of the class.
TEST(FieldInfo, MoreRequiredDecimalsThanTheQuantityAllowsShowThemAll) {
    InfoRow r;
    r.Row->Define(u"FineQuantity", 30, 8).Desc.Size = 15;
    // At rate 1 the quantity allows 6 decimals, fewer than the 8 shown, so 8 stands for both
    // figures in the format.
    EXPECT_EQ(CFxBOExt::UnitQuantityWithOutQuantityField(r.Obj, u"FineQuantity", u"UnitRate")->GetDisplayFormat(),
              MakeNumericDisplayFormatEx(15, 8, 8, true));
    EXPECT_EQ(CFxBOExt::UnitQuantityField(r.Obj, u"FineQuantity", u"UnitRate", u"Quantity")->GetDisplayFormat(),
              MakeNumericDisplayFormatEx(15, 8, 8, true));
}
