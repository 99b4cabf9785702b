/*
 * Checks the shared table that gives each operation GUID its caption, and how localization and
 * edition decide which rows it holds. The table is a string list of lines made of a packed GUID,
 * an equals sign and the caption. Initialize and Finalize calls are counted, so only the first
 * user fills the table and only the last one drops it. The tests rely on the environment holding
 * exactly one use, and each of them has to leave one behind for those that follow.
 */
#include <gtest/gtest.h>

#include <set>

#include "business/aOperationCaptions.h"
#include "platform/rtl/StringList.h"
#include "runtime/iQRLGuids.h"

namespace {

// The test environment fills the table for the build (Slovak, not Qz5); a test that needs another
// localization or edition finalises it and fills it again.
class CaptionsScope {
public:
    // The environment's use has to be given up first: otherwise the second call would only raise
    // the count, and the table would keep its old localization and edition.
    CaptionsScope(CFxLocalization::TKind AKind, bool AIsQz5) {
        FinalizeaOperationCaptions();
        InitializeaOperationCaptions(AKind, AIsQz5);
    }
    ~CaptionsScope() {
        FinalizeaOperationCaptions();
        InitializeaOperationCaptions();
    }
};

// These three rows come and go: the first is left out for Slovak, the other two for Qz5.
constexpr TGUID cStraightLine = QxGuid("{A7CA1C94-7D5D-4760-9BCC-A372EAB5F893}");
constexpr TGUID cTaxGroupChange = QxGuid("{8F9CE245-D2FF-43D7-A581-F3C60C3644C8}");
constexpr TGUID cTaxBreak = QxGuid("{8372C2DE-E4F1-47C2-AB6C-8313777D4D86}");

} // namespace

TEST(OperationCaptions, RowCountByLocalizationAndEdition) {
    struct Case {
        CFxLocalization::TKind Kind;
        bool Qz5;
        Integer Rows;
    };
    // The full table has 275 rows. Slovak drops one and Qz5 drops two, so both together leave 275
    // - 1 - 2 = 272.
    const Case cases[] = {
        {CFxLocalization::lkCzech, false, 275},
        {CFxLocalization::lkSwitzer, false, 275},
        {CFxLocalization::lkSlovak, false, 274},
        {CFxLocalization::lkCzech, true, 273},
        {CFxLocalization::lkSlovak, true, 272},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.Kind << " qz5 " << c.Qz5);
        CaptionsScope scope(c.Kind, c.Qz5);
        const TStrings* table = OperationCaptions();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->Count(), c.Rows);
        std::set<String> names;
        for (Integer i = 0; i < table->Count(); ++i) names.insert(table->Names(i));
        EXPECT_EQ(static_cast<Integer>(names.size()), c.Rows); // no GUID twice
        // Each line compares two truths: the caption must be undefined exactly when the row is
        // left out, so a row present by mistake fails just like a missing one.
        EXPECT_EQ(GetOperationCaption(cStraightLine) == UndefinedOperationCaption(), c.Kind == CFxLocalization::lkSlovak);
        EXPECT_EQ(GetOperationCaption(cTaxGroupChange) == UndefinedOperationCaption(), c.Qz5);
        EXPECT_EQ(GetOperationCaption(cTaxBreak) == UndefinedOperationCaption(), c.Qz5);
    }
}

TEST(OperationCaptions, SampleRows) {
    CaptionsScope scope(CFxLocalization::lkCzech, false); // every row present
    // Several GUIDs share a caption, such as the two for "Schváliť", so a caption cannot be used
    // to find its operation.
    const std::pair<const char*, const char16_t*> rows[] = {
        {"{AB5BCECE-839D-492D-B3F8-F4FB32518A85}", u"Zobraziť"},
        {"{25F710B8-6046-4D09-8D4F-0925F4C9E434}", u"Spracovať"},
        {"{2141A86D-8185-4330-8C49-FE0406B41996}", u"Spustiť"},
        {"{34CBAFD9-66A9-46C4-8DE4-18F24B111AF6}", u"Vytvorenie platobného príkazu"},
        {"{29898A62-9B0B-44D7-A58C-B6567F67C244}", u"Schváliť"},
        {"{AD80FC3D-DB52-483B-9A9B-F8966BA4928D}", u"Schváliť"},
        {"{193056C0-38F8-4DFF-BBB1-67947065849B}", u"ZELVOR dokumentácia"},
        {"{992E4F0E-721A-4585-B7D6-9FB0A535AB2D}", u"Získať"},
        {"{818B18D5-EE8A-41D1-9F8E-25F987BAD54B}", u"Odoslať plat.príkaz e-bankingom"},
        {"{DAC108DF-0247-4B07-A4F8-F5A50D9D0CC4}", u"Doplnenie párovacích znakov pre saldokontný denník"},
        {"{98202207-A100-4204-852F-2DB36B27CDA3}", u"Doplnenie párovacích znakov pre saldokontný denník"},
        {"{A661E96B-8B6C-4185-B9AC-71D583D41B85}", u"Vyhradzovať užívateľa na nepoužitom čísle"},
        {"{CE4BE422-76B0-4E04-937B-6BA56DA6BC9A}", u"Umožniť hromadné zmeny \"Zamestnanec/Pracovník\""},
        {"{197DF60F-6A31-4422-B000-F977DED23C4A}",
         u"Automatické vyrovnanie platieb dokladu a použitie funkcie \"Doplatiť\""},
        {"{A7CA1C94-7D5D-4760-9BCC-A372EAB5F893}", u"Oprava spôsobu rovnomerného odpisovania DNM"},
        {"{8372C2DE-E4F1-47C2-AB6C-8313777D4D86}",
         u"Povolenie prerušiť / zrušiť prerušenie daňových odpisov v prípade zaúčtovaných odpisov"},
        {"{1CC03778-CDD1-4CBE-B6B4-E78869AB9F2C}", u"Spustiť pokladňu"},
        {"{84888212-2149-43CC-AD4F-E49188BF5148}", u"Otvorenie agendy plat.príkazov"},
        {"{FA87D938-4AF2-4096-9476-2C71BF08C7D4}", u"Preniesť ročné zúčtovanie do ML"},
        {"{FE8D5972-4D95-43FD-9817-F1E7E589D62F}", u"Prijať na sklad"},
        {"{318FC060-8B8D-43AF-ACC0-B55B13ADB37E}", u"Prijať na sklad"},
        {"{B621A45B-6659-4ED8-A0D7-A20EE2FDE2A9}", u"Synchronizovať pracovníkov"},
    };
    for (const auto& [guid, caption] : rows) {
        SCOPED_TRACE(guid);
        EXPECT_EQ(GetOperationCaption(QxGuid(guid)), caption);
    }
    // registration order: group 1 first, group 19 last
    const TStrings* table = OperationCaptions();
    // Strings gives the whole line, while Names gives only the part before the equals sign.
    EXPECT_EQ(table->Strings(0), QRLGuid::Pack(QxGuid("{AB5BCECE-839D-492D-B3F8-F4FB32518A85}")) + u"=Zobraziť");
    EXPECT_EQ(table->Names(table->Count() - 1), QRLGuid::Pack(QxGuid("{B621A45B-6659-4ED8-A0D7-A20EE2FDE2A9}")));
    // Index 4 is the fifth line, although this GUID is second in the samples: the samples skip
    // rows but keep the order of the first and last.
    EXPECT_EQ(table->Names(4), QRLGuid::Pack(QxGuid("{25F710B8-6046-4D09-8D4F-0925F4C9E434}")));
    for (Integer i = 0; i < table->Count(); ++i) {
        EXPECT_FALSE(table->ValueFromIndex(i).empty());
        EXPECT_LE(table->ValueFromIndex(i).size(), 170u);
    }
}

TEST(OperationCaptions, UnknownGuidsAndChanges) {
    // The null GUID and an unregistered one both get the default text, not an error.
    EXPECT_EQ(GetOperationCaption(TGUID{}), u"Nedefinované");
    EXPECT_EQ(GetOperationCaption(QxGuid("{00000000-0000-0000-0000-000000000001}")), u"Nedefinované");

    // The scope throws its table away at the end, so the rows added here do not reach other tests.
    CaptionsScope scope(CFxLocalization::lkSlovak, false);
    const TGUID own = QxGuid("{5F1B2C3D-0000-4000-8000-0000000000AA}");
    AddOperationCaption(own, u"Prvý");
    AddOperationCaption(own, u"Druhý"); // replaces the line
    EXPECT_EQ(GetOperationCaption(own), u"Druhý");
    // The 274 Slovak rows and one new one: the second call for the same GUID added no line.
    EXPECT_EQ(OperationCaptions()->Count(), 275);
    AddOperationCaption(own, String()); // an empty caption removes it
    EXPECT_EQ(GetOperationCaption(own), u"Nedefinované");
    EXPECT_EQ(OperationCaptions()->Count(), 274);
}

TEST(OperationCaptions, WithoutTheTable) {
    // Gives up the environment's use, the only one, so the table itself is gone and not just one
    // count lower.
    FinalizeaOperationCaptions();
    EXPECT_EQ(OperationCaptions(), nullptr);
    AddOperationCaption(QxGuid("{AB5BCECE-839D-492D-B3F8-F4FB32518A85}"), u"Iné"); // does nothing
    // Filling does not create a table either, so the lookup below still answers with the default
    // text.
    FillOperationCaptions();
    EXPECT_EQ(GetOperationCaption(QxGuid("{AB5BCECE-839D-492D-B3F8-F4FB32518A85}")), u"Nedefinované");
    InitializeaOperationCaptions();
    InitializeaOperationCaptions(); // a second user only counts
    // Two uses less one leave the single use that the environment had, and the caption below shows
    // that the table has survived.
    FinalizeaOperationCaptions();
    EXPECT_EQ(GetOperationCaption(QxGuid("{AB5BCECE-839D-492D-B3F8-F4FB32518A85}")), u"Zobraziť");
}

TEST(OperationCaptions, UnknownLocalizationIsAnAssertion) {
    // With the table still in use, the call below would only count and never look at the
    // localization.
    FinalizeaOperationCaptions();
    try {
        InitializeaOperationCaptions(static_cast<CFxLocalization::TKind>(3), false);
        ADD_FAILURE() << "no assertion";
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(e.Message().find(u"Unknown national localization 3"), String::npos);
    }
    EXPECT_EQ(OperationCaptions(), nullptr); // nothing half-filled is left
    // The failed call must not have left a use counted, or this one would find no table to fill.
    // It also restores the environment's table for later tests.
    InitializeaOperationCaptions();
    EXPECT_EQ(OperationCaptions()->Count(), 274);
}
