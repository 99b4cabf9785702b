// The bank table of the driver library: the banks its drivers serve, with their national bank codes,
// BICs and display names.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

enum TQxHBDBank : uint8_t {
    hbbNone, hbbABN_CZ, hbbUniCredit_CZ, hbbBNP_CZ, hbbCiti_CZ, hbbComm_CZ, hbbCredit_CZ, hbbCEB_CZ, hbbCS_CZ,
    hbbCSOB_CZ, hbbKelv_CZ, hbbEBanka_CZ, hbbGECB_CZ, hbbING_CZ, hbbInter_CZ, hbbKB_CZ, hbbKoB_CZ, hbbPB_CZ,
    hbbJT_CZ, hbbPMB_CZ, hbbRaiff_CZ, hbbSocie_CZ, hbbUnion_CZ, hbbSber_CZ, hbbZIBA_CZ, hbbOTP_SK, hbbCNB_CZ,
    hbbBNPParibas_CZ, hbbSlSp_SK, hbbUni_SK, hbbIstro_SK, hbbCSOB_SK, hbbING_SK, hbbKB_SK, hbbExpobank_CZ,
    hbbTatra_SK, hbbVUB_SK, hbbLUBA_SK, hbbOberbank_CZ, hbbCiti_SK, hbbHVB_SK, hbbUniCredit_SK, hbbFio_CZ,
    hbbDexia_SK, hbbWaldViertler_CZ, hbbVUB_CZ, hbbHSBC_CZ, hbbSber_SK, hbbmBank_CZ, hbbERBBank_CZ,
    hbbPPFBank_CZ, hbbCitfin_CZ, hbbPrimaBanka_SK, hbbEquaBank_CZ, hbbCreditSuisse_CH, hbbUBS_CH,
    hbbPostFinance_CH, hbbCantonalBank_CH, hbbBTV_AT, hbbFio_SK
};

constexpr Integer HBDBankCount = 60;

using TQxHBDBankArray = std::vector<TQxHBDBank>;

// The rows of the table; a bank outside the enumeration fails an assertion.
const String& HBDBankCode(TQxHBDBank ABank); // national bank code, four characters or empty
const String& HBDBankBIC(TQxHBDBank ABank);  // eight characters or empty
const String& HBDBankName(TQxHBDBank ABank);

class CFxHBDBankCommon : public TObject {
    QX_CLASS(CFxHBDBankCommon, TObject)
public:
    CFxHBDBankCommon() = delete;
    // The banks of "CZ", "SK" or "CH" (exact comparison); any other text leaves ABanks as it is.
    static void BanksForCountry(const String& ACountry, TQxHBDBankArray& ABanks);
    static bool IsBankForCountry(const String& ACountry, TQxHBDBank ABank);
};

// Applies the date rule of the Expobank BIC: before 7 June 2015 the bank still used its former BIC.
void InitializeiHBD();
void FinalizeiHBD();
