/*
 * These tests pin the texts, sizes and order of the caption tables and the way the tables are
 * filled and emptied. Initialise and finalise calls come in pairs, and the test environment has
 * already initialised the tables before a test starts. A test that finalises them must therefore
 * initialise them again, or the tests after it find empty captions. Some tables change both text
 * and length with the national localization, which is why those tests refill them through a scope
 * object.
 */
#include <gtest/gtest.h>

#include "business/aClassesCaptions.h"
#include "business/aFieldKindCaptions.h"
#include "business/aScriptingDataTypes.h"
#include "driver/aClasses.h"
#include "platform/rtl/SysUtils.h"

namespace {

// The tables of the build's own (Slovak) localization are filled by the test environment; a test that needs
// another localization finalises them and starts again with it.
class LocalizationScope {
public:
    // The tables must be finalised before they can be filled for another localization, so the
    // constructor first undoes the environment's initialisation.
    explicit LocalizationScope(CFxLocalization::TKind AKind) {
        FinalizeaClassesCaptions();
        InitializeaClassesCaptions(AKind);
    }
    ~LocalizationScope() {
        FinalizeaClassesCaptions();
        // Without an argument the build's own localization returns. Being in the destructor, this
        // also happens when an ASSERT leaves the test early.
        InitializeaClassesCaptions();
    }
};

} // namespace

TEST(CaptionTables, ScriptingDataTypesAndFieldKinds) {
    const auto& names = ScriptingDataTypeNames();
    // The first index picks single values (0) or arrays (1), the second the data type.
    EXPECT_EQ(names[0][0], u"Byte");
    EXPECT_EQ(names[1][4], u"TDoubleDynArray"); // the large decimal shares the double's array name
    EXPECT_EQ(names[1][6], u"TQxSOAPBusinessObjects");
    EXPECT_EQ(ScriptingDataTypeCaptions[0][3], u"Desatinné číslo s dvojitou presnosťou");
    EXPECT_EQ(ScriptingDataTypeCaptions[1][5], u"Pole (Reťazec)");
    EXPECT_EQ(ScriptingNamespace, u"ZELVOR_Scripting");
    EXPECT_EQ(FieldKindCaptions.size(), 6u);
    EXPECT_EQ(FieldKindCaptions[0], u"Číslo");
    EXPECT_EQ(FieldKindCaptions[5], u"Logická hodnota");
    EXPECT_EQ(ParamValueEntryCaptions[1], u"Zadaním výrazu");
}

TEST(CaptionTables, FinalisationEmptiesOnlyAfterTheLastUser) {
    // The environment is the first user, so the count is now 2. The first finalisation leaves 1
    // and the texts stay; the second leaves 0 and the texts are emptied.
    InitializeaFieldKindCaptions(); // a second user
    FinalizeaFieldKindCaptions();
    EXPECT_EQ(FieldKindCaptions[3], u"Binárne dáta");
    FinalizeaFieldKindCaptions();
    EXPECT_TRUE(FieldKindCaptions[3].empty());
    // Gives the environment's initialisation back for the tests that follow.
    InitializeaFieldKindCaptions();
    EXPECT_EQ(FieldKindCaptions[3], u"Binárne dáta");
}

TEST(CaptionTables, ExampleArraysInOrder) {
    EXPECT_EQ(MonthCaptions[0], u"január");
    EXPECT_EQ(MonthCaptions[11], u"december");
    EXPECT_EQ(PaymentKindCaptions.size(), 11u);
    EXPECT_EQ(PaymentKindCaptions[4], u"Vzájomný zápočet");
    EXPECT_EQ(PaymentKindCaptions[10], u"Zálohový list vydaný");
    EXPECT_EQ(VATRateKindCaptions[3], u"Druhá znížená");
    EXPECT_EQ(ElectronicSubmissionStateCaptions[5], u"Odmietnuté");
    EXPECT_EQ(YesNoTestCaptions[2], u"Áno, testovací mód");
    EXPECT_EQ(BankChargeCodes[2], u"SHA");
    EXPECT_EQ(PaymentPriorityCodes[1], u"URG");
}

TEST(CaptionTables, GridIdentificationTable) {
    // Stops the test on a wrong size, since the indexes below reach up to 123.
    ASSERT_EQ(aClassesGridGuids.size(), 124u);
    // Rows are looked up with the enumerator as index, so each row must stand at the position of
    // its own identifier. A row inserted in the wrong place would return another grid's data.
    for (size_t i = 0; i < aClassesGridGuids.size(); ++i)
        ASSERT_EQ(static_cast<size_t>(aClassesGridGuids[i].GridIdentificator), i) << "Invalid order in aClassesGridGuids";
    const auto& firms = aClassesGridGuids[gifFirms];
    EXPECT_EQ(static_cast<int>(gifFirms), 11);
    EXPECT_EQ(GUIDToString(firms.GridID), u"{28F12B53-411B-4839-BD72-7501C3484118}");
    EXPECT_EQ(GUIDToString(firms.BOCLSID), u"{C8AE0624-B1B5-11D1-950D-0000E8D78F59}");
    EXPECT_EQ(firms.Name, u"Firmy");
    // A grid may have no business object class; its id is then the empty GUID.
    EXPECT_TRUE(aClassesGridGuids[gifLogStorePreparationEdit2].BOCLSID.IsEmpty());
    EXPECT_EQ(aClassesGridGuids[3].Name, u"Skladové karty skl. pozícií");
    EXPECT_EQ(aClassesGridGuids[32].Name, u"Faktúry vydané");
    EXPECT_EQ(aClassesGridGuids[123].GridIdentificator, gifUserParamGroups_grdParameters);
    EXPECT_EQ(aClassesGridGuids[123].Name, u"Skupiny parametrov - parametre");
    EXPECT_EQ(GUIDToString(CreatedByRollClassID), u"{09237860-9C07-11D3-A7E4-00E0ED0111A9}");
    EXPECT_EQ(GUIDToString(IQxCreatedAt::IID), u"{7CEB91D9-80B6-4D9B-8CEC-B9D443F432BE}");
}

TEST(CaptionTables, SlovakLocalization) {
    EXPECT_EQ(EmploymentKindCaptions[0], u"0 - hlavný pracovný pomer");
    EXPECT_EQ(EmploymentKindCaptions[9], u"9 - rezerva");
    // The size is asserted first because the next line reads index 3.
    ASSERT_EQ(ContractDurationCaptions.size(), 4u);
    EXPECT_EQ(ContractDurationCaptions[3], u"so žiakom učilišťa");
    // The count says how many names are in use. The array is longer than that, and the element
    // just past the count is empty.
    EXPECT_EQ(VATRateNameCount, 2);
    EXPECT_EQ(VATRateNames[1], u"Normálna sadzba");
    EXPECT_TRUE(VATRateNames[2].empty());
    ASSERT_EQ(IncomeCategoryCaptions.size(), 7u);
    EXPECT_EQ(IncomeCategoryCodes.back(), u"101");
    EXPECT_EQ(IncomeCategoryCaptions[5], u"Príjmy za tovar");
    ASSERT_EQ(ExpenseCategoryCaptions.size(), 11u);
    EXPECT_EQ(ExpenseCategoryCaptions[3], u"Ostatné výdaje");
    // The static captions are a separate table that must agree with the dynamic one, here and
    // under the other localizations.
    EXPECT_EQ(ExpenseCategoryStaticCaptions[3], u"Ostatné výdaje");
    EXPECT_EQ(ExpenseCategoryCodes[10], u"111");
    EXPECT_EQ(ExpenseCategoryCaptions[10], u"Tvorba sociálneho fondu");
}

TEST(CaptionTables, CzechAndSwissLocalizations) {
    // Both localizations are expected to give the same texts and sizes.
    for (auto kind : {CFxLocalization::lkCzech, CFxLocalization::lkSwitzer}) {
        // Constructed anew in each round, so the build's own tables are restored before the next
        // localization is tried.
        LocalizationScope scope(kind);
        EXPECT_EQ(EmploymentKindCaptions[0], u"0 - prvý pracovný pomer");
        // The lengths differ from the Slovak ones: 3 contract durations against 4, 5 income
        // categories against 7, 8 expense categories against 11. A change of localization must
        // therefore resize these tables as well as refill them.
        EXPECT_EQ(ContractDurationCaptions.size(), 3u);
        EXPECT_EQ(VATRateNameCount, 6);
        EXPECT_EQ(VATRateNames[5], u"Sadzba 4.pásmo");
        EXPECT_EQ(IncomeCategoryCaptions.size(), 5u);
        ASSERT_EQ(ExpenseCategoryCaptions.size(), 8u);
        EXPECT_EQ(ExpenseCategoryCaptions[3], u"Prevádzková réžia");
        EXPECT_EQ(ExpenseCategoryStaticCaptions[3], u"Prevádzková réžia");
        EXPECT_EQ(ExpenseCategoryCodes[7], u"7");
    }
}

TEST(CaptionTables, UnknownLocalizationIsRefused) {
    // Empties the tables first, so that the refused call really has to choose a localization.
    FinalizeaClassesCaptions();
    try {
        InitializeaClassesCaptions(static_cast<CFxLocalization::TKind>(3));
        FAIL() << "an unknown localization was accepted";
    } catch (const EAssertionFailed& e) {
        // The message carries the refused number, 3.
        EXPECT_NE(e.Message().find(u"Unknown national localization 3"), String::npos);
    }
    EXPECT_TRUE(MonthCaptions[0].empty()); // nothing half-filled stays behind
    // This call fills the tables again, so the refused attempt must not have left them marked as
    // initialised.
    InitializeaClassesCaptions();
    EXPECT_EQ(MonthCaptions[0], u"január");
}

TEST(CaptionTables, DriverRecordTypes) {
    TQxStatementFileAction a, b;
    a.StatementFileName = b.StatementFileName = u"výpis.txt";
    EXPECT_TRUE(a == b);
    // Differs from the other name in letter case alone, which is enough to make the two records
    // unequal.
    b.StatementFileName = u"VÝPIS.txt";
    EXPECT_FALSE(a == b);
    EXPECT_EQ(static_cast<int>(potForeign), 2);
}
