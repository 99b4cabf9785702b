/*
 * Holds the payment-type and home-country rules of the driver and the option texts offered to the
 * user. PaymentTypeOf turns a row's text into a payment type, and IsThereAutomaticPaymentType
 * applies it to the rows of an order. The option and bank lists are file-level variables: empty
 * until InitializeuHBDConsts fills them and emptied again by FinalizeuHBDConsts, so their
 * accessors give content only between those two calls.
 */
#include "driver/uHBDConsts.h"

#include "driver/uMixFunc.h"
#include "platform/rtl/NumText.h"
#include "runtime/iLocalization.h"
#include "xmldoc/uXML.h"

namespace {

std::array<String, 4> gSEPAExportOptions;
std::array<String, 3> gSEPAStatementOptions;
std::array<String, 3> gSEPAMessageVersions;
TQxHBDBankArray gHomeCountryBanks;

} // namespace

String HBDCountryCode(TQxHBDCountry ACountry) {
    switch (ACountry) {
    case hcCzech: return u"CZ";
    case hcSlovak: return u"SK";
    case hcSwitzer: return u"CH";
    }
    // Reached only by a value without a case: a country added to the enum needs its code above.
    QX_ASSERT_MSG(false, u"Neošetřena vidlička po rozšířeni typu TQxHBDCountry");
}

TQxHBDCountry CFxHBDriverCommon::HBDCountry() { return hcCzech; }

bool CFxHBDriverCommon::IsDriverUsedInHomeLand() {
    switch (CFxLocalization::Kind()) {
    case CFxLocalization::lkCzech: return HBDCountry() == hcCzech;
    case CFxLocalization::lkSlovak: return HBDCountry() == hcSlovak;
    case CFxLocalization::lkSwitzer: return HBDCountry() == hcSwitzer;
    }
    QX_ASSERT_MSG(false, CFxLocalization::UnknownKindMessage());
}

bool CFxHBDriverCommon::LocalPaymentAccordingDriver(TQxPaymentOrderType APaymentType, bool& AIsLocalPayment) {
    if (APaymentType == potAutomatic) return true;
    AIsLocalPayment = APaymentType == potLocal;
    return false;
}

TQxPaymentOrderType CFxHBDriverCommon::PaymentTypeOf(const String& AText) {
    const String text = TrimWhiteSpace(AText);
    Int64 value = 0;
    // The decision is made on the full 64-bit value, before any narrowing to the enum: " 1 " gives
    // potLocal, "-1" and "2" give potForeign.
    if (TryStrToInt64(text, value)) return value == 0 ? potAutomatic : value == 1 ? potLocal : potForeign;
    // digits too many for any integer type are still a number, and not 0 or 1
    size_t i = !text.empty() && (text[0] == u'+' || text[0] == u'-') ? 1 : 0;
    // Empty text or a lone sign has no digits, so it is no integer.
    if (i == text.size()) return potAutomatic;
    // "99999999999999999999" passes this loop and ends as foreign, while "12a" stops at the "a"
    // and is automatic.
    for (; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9') return potAutomatic;
    return potForeign;
}

bool CFxHBDriverCommon::IsThereAutomaticPaymentType(const IPtr<IQxXMLDOMDocument>& AXMLDoc) {
    QX_ASSERT(AXMLDoc);
    // The search moves the document's current element, so it walks a clone and leaves the caller's
    // position alone.
    IPtr<IQxXMLDOMDocument> doc = AXMLDoc->Clone();
    if (!doc->FindElement(u"Rows", false, 1) || !doc->HasSubElements()) return false;
    doc->OpenFirstChild();
    do {
        // only elements are payment rows: a comment between the rows is not one without a payment type
        if (doc->GetElementType() == xeSubElement && PaymentTypeOf(doc->ReadAsString(u"PaymentType", u"")) == potAutomatic)
            return true;
    } while (doc->NextElement());
    return false;
}

const std::array<String, 4>& SEPAExportOptions() { return gSEPAExportOptions; }
const std::array<String, 3>& SEPAStatementOptions() { return gSEPAStatementOptions; }
const std::array<String, 3>& SEPAMessageVersions() { return gSEPAMessageVersions; }
const TQxHBDBankArray& HomeCountryBanks() { return gHomeCountryBanks; }

void InitializeuHBDConsts() {
    gSEPAExportOptions = {u"Nepoužívať SEPA ISO XML", u"Používať len SEPA ISO XML",
                          u"SEPA ISO XML len pre príkazy do oblasti SEPA", u"SEPA ISO XML pre všetky zahraničné príkazy"};
    gSEPAStatementOptions = {u"Nepoužívať výpis SEPA ISO XML", u"Používať len výpis SEPA ISO XML",
                             u"Používať oba formáty naraz"};
    gSEPAMessageVersions = {u"pain.001.001.02", u"pain.001.001.03", u"pain.001.001.09"};
    // Emptied first, so that a repeated initialisation keeps no banks of the earlier one.
    gHomeCountryBanks.clear();
    CFxHBDBankCommon::BanksForCountry(HBDCountryCode(CFxHBDriverCommon::HBDCountry()), gHomeCountryBanks);
}

void FinalizeuHBDConsts() {
    gHomeCountryBanks.clear();
    gSEPAExportOptions = {};
    gSEPAStatementOptions = {};
    gSEPAMessageVersions = {};
}
