/*
 * Checks a document row's total price against its unit price, quantity and unit rate when the
 * total price field is validated. The constructor resolves field codes and precisions once;
 * FieldValidate then reads the current values, provided Changed sees an edit. HeaderRoundingKind
 * asks the header found by PriceHeader how the expected total is rounded, and remembers the
 * header's field code between calls. A mismatch is recorded through AddError and answered with
 * False.
 */
#include "business/uBusObjExtTotalPrice.h"

#include <algorithm>

#include "business/uBusinessDescriptions.h"
#include "persist/uParamsScalar.h"
#include "runtime/iDisposable.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "system/uQxCOMObjects.h"

namespace {

// FieldValidate passes the arguments in this order: total, unit price, quantity, unit.
const String sTotalPriceMismatch = u"Nesúhlasí celková cena %0:s voči jednotkovej cene %1:s a množstvu %2:s %3:s";
// A row that lost its header cannot say how its total is rounded.
const String sTotalPriceNoHeader = u"Riadok nemá hlavičku dokladu, celkovú cenu %0:s nemožno overiť";

template <class I, class T> IPtr<I> HardCast(const IPtr<T>& AIntf) {
    IPtr<I> result = Supports<I>(AIntf);
    if (!result) throw EIntfCastError(u"Interface not supported");
    return result;
}

template <class I> IPtr<I> HardCast(TQxCOMObject* AObj) {
    return HardCast<I>(IPtr<IInterface>(static_cast<IQxCOMObject*>(AObj)));
}

} // namespace

// Asserts that the row has the needed fields, QUnit included. The precisions taken here later
// steer both the comparisons and the message texts.
TQxTotalPriceValidationExtension::TQxTotalPriceValidationExtension(const IPtr<IQxBusinessObject>& AObj) {
    fObj = CFxCOMObjects::Interface2Instance(AObj);
    QX_ASSERT(fObj != nullptr);
    IPtr<IQxBusinessData> data = HardCast<IQxBusinessData>(fObj);
    const auto take = [&](const char16_t* AName, Integer& ACode, Integer& APrecision) {
        ACode = data->GetFieldCode(AName);
        QX_ASSERT(ACode != 0);
        PQxBusinessFieldDescRecord desc = nullptr;
        QX_ASSERT(data->FindFieldDesc(ACode, desc) && desc != nullptr);
        APrecision = desc->Precision;
    };
    take(u"TotalPrice", fFldTotalPrice, fFldTotalPricePrecision);
    take(u"UnitPrice", fFldUnitPrice, fFldUnitPricePrecision);
    take(u"Quantity", fFldQuantity, fFldQuantityPrecision);
    take(u"UnitRate", fFldUnitRate, fFldUnitRatePrecision);
    QX_ASSERT(data->GetFieldCode(u"QUnit") != 0);
    // -1 stands for not looked up yet; after the look-up, 0 means that the header has no
    // PricePrecision field.
    fFldHeaderPricePrecision = -1;
}

bool TQxTotalPriceValidationExtension::Validate() { return true; }

// Only a new or updated row with one of these four fields edited is checked, so an old row with a
// differing total passes until one of them changes. A change of QUnit alone does not count.
bool TQxTotalPriceValidationExtension::Changed() {
    IPtr<IQxBusinessObject> bo = HardCast<IQxBusinessObject>(fObj);
    const TQxBusinessObjectStates state = bo->GetState();
    if ((state & (QxState(osNew) | QxState(osUpdated))) == 0) return false;
    for (Integer code : {fFldTotalPrice, fFldUnitPrice, fFldUnitRate, fFldQuantity})
        if (bo->IsFieldChange(code)) return true;
    return false;
}

// Nil when the row has no header. A nested header gives way to its parent, one level up only;
// without a parent it is used itself.
IPtr<IQxBusinessObject> TQxTotalPriceValidationExtension::PriceHeader() {
    IPtr<IQxDataRow> row = Supports<IQxDataRow>(IPtr<IInterface>(static_cast<IQxCOMObject*>(fObj)));
    QX_ASSERT(row != nullptr);
    IPtr<IQxBusinessMoniker> header = row->GetHeader();
    if (!header || header->GetIsNull()) return nullptr;
    IPtr<IQxBusinessObject> result = header->GetBusinessObject();
    if (IPtr<IQxNestedHeader> nested = Supports<IQxNestedHeader>(result)) {
        IPtr<IQxBusinessMoniker> parent = nested->GetParentHeader();
        if (parent && !parent->GetIsNull()) result = parent->GetBusinessObject();
    }
    return result;
}

// False means that no header could be reached. True with AKind left at -1 means that the header
// has no PricePrecision field.
bool TQxTotalPriceValidationExtension::HeaderRoundingKind(Integer& AKind) {
    AKind = -1;
    QX_ASSERT(Supports<IQxDataRow>(IPtr<IInterface>(static_cast<IQxCOMObject*>(fObj))) != nullptr);
    // Once the field is known to be absent, the header is not fetched again.
    if (fLoadedHeaderFieldCodePricePrecision && fFldHeaderPricePrecision == 0) return true;
    IPtr<IQxBusinessObject> header = PriceHeader();
    if (!header) return false;
    if (!fLoadedHeaderFieldCodePricePrecision) {
        // done only once answered: a look-up that raised would leave the code -1 to be read as a field
        fFldHeaderPricePrecision = HardCast<IQxBusinessData>(header)->GetFieldCode(u"PricePrecision");
        fLoadedHeaderFieldCodePricePrecision = true;
    }
    if (fFldHeaderPricePrecision != 0) {
        TQxIntegerParameter value;
        HardCast<IQxBOFieldValueByCode>(HardCast<IQxBusinessData>(header))
            ->GetFieldValueByCode(fFldHeaderPricePrecision, &value, false);
        AKind = value.GetAsInteger();
    }
    return true;
}

double TQxTotalPriceValidationExtension::ReadFloat(Integer ACode) {
    TQxFloatParameter value;
    HardCast<IQxBOFieldValueByCode>(HardCast<IQxBusinessData>(fObj))->GetFieldValueByCode(ACode, &value, false);
    return value.GetAsFloat();
}

// Failures land on the total price field, whichever value caused them.
void TQxTotalPriceValidationExtension::AddError(const String& AFormat, TVarRecs AArgs) {
    HardCast<IQxBOValidationErrors>(fObj)->AddFieldError(fFldTotalPrice, AFormat, AArgs);
}

bool TQxTotalPriceValidationExtension::FieldValidate(Integer ACode) {
    if (ACode != fFldTotalPrice || !Changed()) return true;
    const double total = ReadFloat(fFldTotalPrice);
    const double unitPrice = ReadFloat(fFldUnitPrice);
    const double quantity = ReadFloat(fFldQuantity);
    const double unitRate = ReadFloat(fFldUnitRate);

    const bool noUnitPrice = CFxFloat::IsZero(unitPrice, fFldUnitPricePrecision);
    IPtr<IQxBusinessData> data = HardCast<IQxBusinessData>(fObj);
    // A marked row supplies its own total; when that matches, neither header nor recalculation is
    // needed. When it differs, the full check below still decides.
    if (!noUnitPrice && Supports<IQxRowTotalPriceMarker>(data) &&
        CFxFloat::Equal2(HardCast<IQxRowTotalPrice>(data)->GetTotalPrice(), total))
        return true;
    if (noUnitPrice) return true;

    const String totalText = FormatFloatGrouped(total, 15, fFldTotalPricePrecision);
    Integer kind = -1;
    if (!HeaderRoundingKind(kind)) {
        AddError(sTotalPriceNoHeader, {totalText});
        return false;
    }
    const String unitPriceText = FormatFloatGrouped(unitPrice, 15, fFldUnitPricePrecision);
    // The unit is read only for the message: a total that matches passes even when it cannot be read.
    auto qunit = [this] { return HardCast<IQxBusinessObject>(fObj)->GetFieldValueAsString(u"QUnit"); };
    // A unit rate of zero prices no quantity at all: the total cannot be right, whatever it is.
    if (CFxFloat::IsZero(unitRate, std::max(fFldUnitRatePrecision, 0))) {
        AddError(sTotalPriceMismatch, {totalText, unitPriceText,
                                       FormatFloatGrouped(quantity, 15, std::max(fFldQuantityPrecision, 0)), qunit()});
        return false;
    }
    // The more decimals the rate has, the fewer the converted quantity keeps. With quantity
    // precision 4, quantity 10 and rate 3 it is 3.3333, so a unit price of 6 expects 19.9998
    // before any header rounding. Precision 0 with rate 2.5 gives -1 decimals, hence the clamp to
    // 0 in the message.
    const Integer decimals = fFldQuantityPrecision - CFxFloat::DecimalPlacesCount(unitRate);
    const double pricedQuantity = CFxFloat::RoundArithmetic(quantity / unitRate, decimals);
    double expected = unitPrice * pricedQuantity;
    if (kind != -1) expected = RoundByKind(expected, kind);
    if (CFxFloat::Equal(expected, total, fFldTotalPricePrecision)) return true;
    AddError(sTotalPriceMismatch, {totalText, unitPriceText,
                                   FormatFloatGrouped(quantity / unitRate, 15, std::max(decimals, 0)), qunit()});
    return false;
}

// Only builds the extension; attaching it to the row is left to the caller.
IPtr<IQxBOValidationExtension> CFxBOExt::TotalPriceValidation(const IPtr<IQxBusinessObject>& AObj) {
    return MakeIntf<IQxBOValidationExtension, TQxTotalPriceValidationExtension>(AObj);
}
