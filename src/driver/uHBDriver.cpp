#include "driver/uHBDriver.h"

#include "driver/uHBPropertiesDialog.h"
#include "persist/uParams.h"
#include "platform/rtl/Classes.h"
#include "runtime/iQRLPCharBuffers.h"
#include "runtime/uClasses.h"
#include "runtime/uCoreUtils.h"
#include "runtime/uQRLStringList.h"
#include "xmldoc/uXML.h"

namespace {

std::unique_ptr<TQxCustomHBDriver> gHBDriver;

TQxCustomHBDriver& Driver() {
    QX_ASSERT_MSG(gHBDriver != nullptr, u"The driver object does not exist");
    return *gHBDriver;
}

// A caller's buffer of ASize bytes: a negative size, or no buffer where bytes are to be read or written,
// is a fault of the caller and refused before anything changes.
void CheckBuffer(const void* ABuffer, Integer ASize) {
    QX_ASSERT(ASize >= 0);
    QX_ASSERT(ABuffer != nullptr || ASize == 0);
}

// Up to ASize bytes of AStream from its start into ABuffer; the number copied.
Integer ReadStreamInto(TMemoryStream* AStream, Byte* ABuffer, Integer ASize) {
    CheckBuffer(ABuffer, ASize);
    AStream->SetPosition(0);
    if (ASize == 0) return 0;
    return static_cast<Integer>(AStream->Read(ABuffer, ASize));
}

} // namespace

// ---- TQxCustomHBDriver

TQxCustomHBDriver::TQxCustomHBDriver()
    : fProperties(std::make_unique<TMemoryStream>()),
      fReceivedData(std::make_unique<TMemoryStream>()),
      fPaymentOrderSupportedUFs(CreateStringList()),
      fExtraParameters(std::make_unique<TQxParameters>()) {}

TQxCustomHBDriver::~TQxCustomHBDriver() {
    fPaymentOrderSupportedUFs.reset();
    fReceivedData.reset();
    fProperties.reset();
    fExtraParameters.reset();
}

void TQxCustomHBDriver::AfterConstruction() { FillPaymentOrderSupportedUFs(fPaymentOrderSupportedUFs.get()); }

Integer TQxCustomHBDriver::GetSupportedStructureID() { return 1; }

Integer TQxCustomHBDriver::GetWhoIsWho() { return 37004; }

void TQxCustomHBDriver::InitDriverProperties(const void* ABuffer, Integer ASize) {
    CheckBuffer(ABuffer, ASize);
    fProperties->Clear();
    if (ASize > 0) fProperties->WriteBuffer(ABuffer, ASize);
}

void TQxCustomHBDriver::SetExtraProperty(const String& AName, const String& AValue) {
    if (!fExtraParameters) return;
    // Lookups find the first parameter of a name, so a second one appended would never be seen.
    fExtraParameters->GetOrCreateParam(dtString, AName)->SetAsString(AValue);
}

void TQxCustomHBDriver::FillPaymentOrderSupportedUFs(TStrings* /*AList*/) {}

void TQxCustomHBDriver::LoadProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    if (fProperties->Size() > 0) {
        fProperties->SetPosition(0);
        AParams->LoadFromStream(fProperties.get());
    } else {
        AParams->Clear();
    }
}

void TQxCustomHBDriver::SaveProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    fProperties->Clear();
    AParams->SaveToStream(fProperties.get());
}

bool TQxCustomHBDriver::IsRunVisual() { return fExtraParameters->ParamAsString(u"RunVisual", u"") == u"A"; }

void TQxCustomHBDriver::EditProperties() {
    std::unique_ptr<TQxCustomHBPropertiesDialog> dialog = CreatePropertiesDialog();
    QX_ASSERT(dialog != nullptr);
    auto params = std::make_unique<TQxParameters>();
    LoadProperties(params.get());
    dialog->LoadingProperties(params.get());
    if (ShowModalForm(dialog.get(), nullptr) == 1) {
        params->Clear();
        dialog->SavingProperties(params.get());
        SaveProperties(params.get());
    }
}

// ---- the driver object

TQxCustomHBDriver* HBDriver() { return gHBDriver.get(); }

void SetHBDriver(std::unique_ptr<TQxCustomHBDriver> ADriver) { gHBDriver = std::move(ADriver); }

// ---- the exports' bodies

namespace HBDExport {

Integer GetDriverName(Char* ABuffer, Integer ASize) {
    QX_ASSERT_MSG(ASize % 2 == 0, u"Nesprávna veľkosť bufferu.");
    CheckBuffer(ABuffer, ASize);
    return QRLPCharStringBuff::CopyStringToBuffer(Driver().GetDriverName(), ABuffer, ASize / 2);
}

TGUID GetDriverID() { return Driver().GetDriverID(); }

Integer GetBankInfo() { return Driver().GetBankInfo(); }

Integer GetSupportedStructureID() { return Driver().GetSupportedStructureID(); }

Integer InitDriverProperties(const Byte* AData, Integer ASize) {
    Driver().InitDriverProperties(AData, ASize);
    return 1;
}

Integer EditProperties(Integer /*AParam*/) {
    Driver().EditProperties();
    return 1;
}

Integer GetPropertiesSize() { return static_cast<Integer>(Driver().Properties()->Size()); }

Integer GetPropertiesData(Byte* ABuffer, Integer ASize) {
    return ReadStreamInto(Driver().Properties(), ABuffer, ASize);
}

Integer SendPaymentOrder(const Byte* AData, Integer ASize) {
    CheckBuffer(AData, ASize);
    TQxCustomHBDriver& driver = Driver();
    const TBytes bytes(AData, AData + ASize);
    IPtr<IQxXMLDOMDocument> document = NewXMLDOMDocument();
    if (!document->LoadFromBytes(bytes, true)) return 0;
    return driver.SendPaymentOrder(document) ? 1 : 0;
}

Integer ReceiveBankStatement() {
    TQxCustomHBDriver& driver = Driver();
    IPtr<IQxXMLDOMDocument> document = NewXMLDOMDocument();
    document->CreateEmpty(u"ZELVOR-JW-BankStatement", u"");
    if (!driver.ReceiveBankStatement(document)) return 0;
    TBytes bytes;
    document->SaveToBytes(bytes, 1200);
    TMemoryStream* received = driver.ReceivedData();
    received->Clear();
    if (!bytes.empty()) received->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    return static_cast<Integer>(received->Size());
}

Integer GetReceivedData(Byte* ABuffer, Integer ASize) {
    return ReadStreamInto(Driver().ReceivedData(), ABuffer, ASize);
}

Integer GetWhoIsWho() { return Driver().GetWhoIsWho(); }

Integer SetExtraProperty(const Char* AName, const Char* AValue) {
    QX_ASSERT(AName != nullptr);
    Driver().SetExtraProperty(QRLPCharStringBuff::GetStringFormBuffer(AName),
                              QRLPCharStringBuff::GetStringFormBuffer(AValue));
    return 1;
}

} // namespace HBDExport
