/*
 * Answers the code, BIC and name of a bank from one table and lists the banks offered for a
 * country. The constant rows are copied once into a changeable table, because InitializeiHBD sets
 * one BIC by today's date and FinalizeiHBD puts the lasting value back. The country lists are
 * separate from that table and refer to it only through the enumeration.
 */
#include "driver/iHBD.h"

#include <algorithm>
#include <array>

#include "platform/rtl/DateUtils.h"

namespace {

struct TBankRow {
    const char16_t* Code;
    const char16_t* BIC;
    const char16_t* Name;
};

// Indexed by TQxHBDBank.
const std::array<TBankRow, HBDBankCount> cBankRows{{
    {u"", u"", u"<Žiadna>"},
    {u"5400", u"ABNACZPP", u"ABN AMRO Bank"},
    {u"2700", u"BACXCZPP", u"UniCredit Bank (CZ)"},
    {u"XXXX", u"BNDBCZPX", u"BNP-Dresdner Bank"},
    {u"2600", u"CITICZPX", u"Citibank (CZ)"},
    {u"6200", u"COBACZPX", u"Commerzbank"},
    {u"5000", u"CRLYCZPP", u"Crédit Lyonnais Bank"},
    {u"8090", u"CZEECZPP", u"Česká exportní banka"},
    {u"0800", u"GIBACZPX", u"Česká spořitelna"},
    {u"0300", u"CEKOCZPP", u"ČSOB (CZ)"},
    {u"7910", u"KELVCZPX", u"Kelvara Bank"},
    {u"2400", u"EBNKCZPP", u"eBanka"},
    {u"0600", u"AGBACZPP", u"GE Money Bank"},
    {u"3500", u"INGBCZPP", u"ING Bank (CZ)"},
    {u"2500", u"ITBKCZPP", u"Interbanka"},
    {u"0100", u"KOMBCZPP", u"Komerční banka (CZ)"},
    {u"0720", u"KONSCZPP", u"Konsolidační banka"},
    {u"6300", u"PLZBCZPP", u"Plzeňská banka"},
    {u"5800", u"JTBPCZPP", u"J&T Banka"},
    {u"6000", u"PMBPCZPP", u"První městská banka"},
    {u"5500", u"RZBCCZPP", u"Raiffeisenbank (CZ)"},
    {u"6400", u"SOGECZPP", u"Société Générale (CZ)"},
    {u"2300", u"UNIBCZPP", u"Union banka"},
    {u"6800", u"VBOECZ2X", u"Sberbank (CZ)"},
    {u"0400", u"ZIBACZPP", u"Živnostenská banka"},
    {u"5200", u"OTPVSKBX", u"OTP Banka Slovensko"},
    {u"0710", u"CNBACZPP", u"Česká národní banka"},
    {u"6300", u"GEBACZPP", u"BNP Paribas (CZ)"},
    {u"0900", u"GIBASKBX", u"Slovenská sporiteľňa"},
    {u"1111", u"UNCRSKBX", u"UniBanka"},
    {u"8320", u"BSLOSKBA", u"Istrobanka"},
    {u"7500", u"CEKOSKBX", u"ČSOB (SK)"},
    {u"7300", u"INGBSKBX", u"ING Bank (SK)"},
    {u"8100", u"KOMBSKBA", u"Komerční banka (SK)"},
    {u"4000", u"EXPNCZPP", u"Expobank"},
    {u"1100", u"TATRSKBX", u"Tatra banka"},
    {u"0200", u"SUBASKBX", u"Všeobecná úverová banka (SK)"},
    {u"3100", u"LUBASKBX", u"Ľudová banka"},
    {u"8040", u"OBKLCZ2X", u"Oberbank"},
    {u"8130", u"CITISKBA", u"Citibank (SK)"},
    {u"1111", u"HVBASKBX", u"HVB Bank Slovakia"},
    {u"1111", u"UNCRSKBX", u"UniCredit Bank (SK)"},
    {u"2010", u"", u"Fio (CZ)"},
    {u"5600", u"DXIASKBX", u"Dexia banka Slovensko"},
    {u"7940", u"SPWTCZ21", u"Waldviertler Sparkasse"},
    {u"6700", u"SUBACZPP", u"Všeobecná úverová banka (CZ)"},
    {u"8150", u"MIDLCZPP", u"HSBC Bank (CZ)"},
    {u"3100", u"LUBASKBX", u"Sberbank (SK)"},
    {u"6210", u"", u"mBank"},
    {u"6100", u"ERBKCZPP", u"Evropsko-ruská banka"},
    {u"6000", u"PMBPCZPP", u"PPF banka"},
    {u"2060", u"CITFCZPP", u"Citfin"},
    {u"5600", u"KOMASK2X", u"Prima banka"},
    {u"6100", u"EQBKCZPP", u"Equa bank"},
    {u"", u"CRESCHXX", u"Credit Suisse (CH)"},
    {u"", u"UBSWCHXX", u"UBS (CH)"},
    {u"", u"POFICHXX", u"Postfinance (CH)"},
    {u"", u"KBXXCHXX", u"Kantonal Bank (CH)"},
    {u"", u"BTVAATXX", u"BTV (AT)"},
    {u"8330", u"FIOZSKBA", u"Fio (SK)"},
}};

// Day 42162 of the platform's date count: 7 June 2015, when Expobank changed its BIC.
constexpr TDateTime cExpobankBICChange = 42162;
const String cExpobankBIC = u"EXPNCZPP";
const String cExpobankFormerBIC = u"SOLACZPP";

// Splits the rows into strings that can be returned by reference. Codes are not unique, so a code
// cannot identify a bank: 6300 belongs to both hbbPB_CZ and hbbBNPParibas_CZ.
struct TBankTable {
    std::array<String, HBDBankCount> Codes, BICs, Names;
    TBankTable() {
        for (size_t i = 0; i < cBankRows.size(); ++i) {
            Codes[i] = cBankRows[i].Code;
            BICs[i] = cBankRows[i].BIC;
            Names[i] = cBankRows[i].Name;
        }
    }
};

TBankTable& BankTable() {
    // Built on the first call, so it is filled even if another unit asks during its own
    // initialization.
    static TBankTable table;
    return table;
}

size_t Row(TQxHBDBank ABank) {
    // The enumeration is unsigned, so the upper bound is the only check needed. The last member,
    // hbbFio_SK, is 59 and passes; 60 fails.
    QX_ASSERT(static_cast<Integer>(ABank) < HBDBankCount);
    return static_cast<size_t>(ABank);
}

// A bank in the table is not offered until it is listed here too: hbbPPFBank_CZ has a row but is
// in no list. Adding one means raising the array size.
const std::array<TQxHBDBank, 34> cCzechBanks{
    hbbABN_CZ,      hbbUniCredit_CZ, hbbBNP_CZ,       hbbCiti_CZ,         hbbComm_CZ,  hbbCredit_CZ, hbbCEB_CZ,
    hbbCS_CZ,       hbbCSOB_CZ,      hbbKelv_CZ,      hbbEBanka_CZ,       hbbGECB_CZ,  hbbING_CZ,    hbbInter_CZ,
    hbbKB_CZ,       hbbKoB_CZ,       hbbPB_CZ,        hbbJT_CZ,           hbbPMB_CZ,   hbbRaiff_CZ,  hbbSocie_CZ,
    hbbUnion_CZ,    hbbSber_CZ,      hbbZIBA_CZ,      hbbCNB_CZ,          hbbBNPParibas_CZ, hbbExpobank_CZ,
    hbbOberbank_CZ, hbbFio_CZ,       hbbWaldViertler_CZ, hbbVUB_CZ,       hbbHSBC_CZ,  hbbmBank_CZ,  hbbEquaBank_CZ};

const std::array<TQxHBDBank, 15> cSlovakBanks{hbbOTP_SK,  hbbSlSp_SK, hbbUni_SK,   hbbIstro_SK,     hbbCSOB_SK,
                                              hbbING_SK,  hbbKB_SK,   hbbTatra_SK, hbbVUB_SK,       hbbLUBA_SK,
                                              hbbCiti_SK, hbbHVB_SK,  hbbUniCredit_SK, hbbPrimaBanka_SK, hbbSber_SK};

// The Austrian hbbBTV_AT belongs to this list, so it is answered for "CH".
const std::array<TQxHBDBank, 5> cSwissBanks{hbbCreditSuisse_CH, hbbUBS_CH, hbbPostFinance_CH, hbbCantonalBank_CH,
                                            hbbBTV_AT};

} // namespace

const String& HBDBankCode(TQxHBDBank ABank) { return BankTable().Codes[Row(ABank)]; }
// The reference points into the shared table, so one held for hbbExpobank_CZ shows the new text
// after InitializeiHBD or FinalizeiHBD.
const String& HBDBankBIC(TQxHBDBank ABank) { return BankTable().BICs[Row(ABank)]; }
const String& HBDBankName(TQxHBDBank ABank) { return BankTable().Names[Row(ABank)]; }

// A known country replaces the whole content of ABanks; nothing is appended.
void CFxHBDBankCommon::BanksForCountry(const String& ACountry, TQxHBDBankArray& ABanks) {
    if (ACountry == u"CZ")
        ABanks.assign(cCzechBanks.begin(), cCzechBanks.end());
    else if (ACountry == u"SK")
        ABanks.assign(cSlovakBanks.begin(), cSlovakBanks.end());
    else if (ACountry == u"CH")
        ABanks.assign(cSwissBanks.begin(), cSwissBanks.end());
}

bool CFxHBDBankCommon::IsBankForCountry(const String& ACountry, TQxHBDBank ABank) {
    // Starts empty, so an unknown country answers false for every bank. hbbNone is in no list and
    // is false as well.
    TQxHBDBankArray banks;
    BanksForCountry(ACountry, banks);
    return std::find(banks.begin(), banks.end(), ABank) != banks.end();
}

void InitializeiHBD() {
    // The date is read once per call: day 42161 gives SOLACZPP and day 42162 gives EXPNCZPP. A
    // process that runs past the change keeps the former BIC until this is called again. Before
    // the first call the table holds EXPNCZPP from its row.
    BankTable().BICs[hbbExpobank_CZ] = Date() < cExpobankBICChange ? cExpobankFormerBIC : cExpobankBIC;
}

void FinalizeiHBD() { BankTable().BICs[hbbExpobank_CZ] = cExpobankBIC; }
