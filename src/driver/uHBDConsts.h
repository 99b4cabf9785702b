// Country and payment-type rules of the driver library.
#pragma once

#include <array>

#include "driver/aClasses.h"
#include "driver/iHBD.h"
#include "platform/rtl/Interfaces.h"

class IQxXMLDOMDocument;

enum TQxHBDCountry : uint8_t { hcCzech, hcSlovak, hcSwitzer };

// "CZ", "SK", "CH".
String HBDCountryCode(TQxHBDCountry ACountry);

class CFxHBDriverCommon : public TObject {
    QX_CLASS(CFxHBDriverCommon, TObject)
public:
    CFxHBDriverCommon() = delete;
    // The home country of the driver library.
    static TQxHBDCountry HBDCountry();
    // The build's national localisation matches the home country.
    static bool IsDriverUsedInHomeLand();
    // True when the type leaves the choice to the driver (AIsLocalPayment untouched); otherwise False with
    // AIsLocalPayment telling domestic from foreign. Any ordinal but 0 and 1 counts as foreign.
    static bool LocalPaymentAccordingDriver(TQxPaymentOrderType APaymentType, bool& AIsLocalPayment);
    // The type a row's "PaymentType" text names: absent, 0 or no integer leave it to the driver, 1 is
    // domestic, every other integer foreign. The whole number counts (256 is foreign, not 0), and white
    // space around it is no part of it.
    static TQxPaymentOrderType PaymentTypeOf(const String& AText);
    // Some row of the payment order has "PaymentType" 0, absent or not an integer.
    static bool IsThereAutomaticPaymentType(const IPtr<IQxXMLDOMDocument>& AXMLDoc);
};

// Options offered by the settings dialogs; filled at initialisation.
const std::array<String, 4>& SEPAExportOptions();
const std::array<String, 3>& SEPAStatementOptions();
const std::array<String, 3>& SEPAMessageVersions();
// The banks of the home country, set at initialisation.
const TQxHBDBankArray& HomeCountryBanks();

void InitializeuHBDConsts();
void FinalizeuHBDConsts();
