#include "driver/uKelvaraBank.h"

#include "driver/iHBD.h"
#include "driver/uKelvaraBankPropertiesDialog.h"
#include "persist/uParams.h"
#include "xmldoc/uXML.h"

TQxKelvaraBankHBDriver::TQxKelvaraBankHBDriver() : fPropertiesParams(std::make_unique<TQxParameters>()) {}

TQxKelvaraBankHBDriver::~TQxKelvaraBankHBDriver() { fPropertiesParams.reset(); }

TQxParameters* TQxKelvaraBankHBDriver::PropertiesParams() const {
    QX_ASSERT(fPropertiesParams != nullptr);
    return fPropertiesParams.get();
}

String TQxKelvaraBankHBDriver::GetDriverName() { return u"KelvaraBank"; }

TGUID TQxKelvaraBankHBDriver::GetDriverID() { return QxGuid("{AA4E306B-BA32-49C9-A5F0-AD53626A2511}"); }

Integer TQxKelvaraBankHBDriver::GetBankInfo() { return hbbKelv_CZ; }

std::unique_ptr<TQxCustomHBPropertiesDialog> TQxKelvaraBankHBDriver::CreatePropertiesDialog() {
    return std::make_unique<TQxKelvaraBankPropertiesDialog>(nullptr);
}

void TQxKelvaraBankHBDriver::InitDriverProperties(const void* ABuffer, Integer ASize) {
    TQxCustomHBDriver::InitDriverProperties(ABuffer, ASize);
    auto params = std::make_unique<TQxParameters>();
    LoadProperties(params.get());
    params->GetOrCreateParam(dtInteger, u"SupportNonVisualExecution")->SetAsInteger(11);
    SaveProperties(params.get());
}

// ---- payment export

bool TQxKelvaraBankHBDriver::SendPaymentOrder(const IPtr<IQxXMLDOMDocument>& /*ADocument*/) {
    throw ENotImplemented(u"TQxKelvaraBankHBDriver.SendPaymentOrder");
}

// ---- statement import

// (uKelvaraBankImport.cpp)

// ---- unit start-up

void InitializeuKelvaraBank() { SetHBDriver(TQxCustomHBDriver::Create<TQxKelvaraBankHBDriver>()); }

void FinalizeuKelvaraBank() { SetHBDriver(nullptr); }
