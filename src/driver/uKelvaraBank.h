// The bank driver of Kelvara Bank: payment orders become the bank's CSV payment files, the bank's
// statement files become statement documents.
#pragma once

#include "driver/uHBDriver.h"

class TQxKelvaraBankHBDriver : public TQxCustomHBDriver {
    QX_CLASS(TQxKelvaraBankHBDriver, TQxCustomHBDriver)
public:
    TQxKelvaraBankHBDriver();
    ~TQxKelvaraBankHBDriver() override;

    String GetDriverName() override;
    TGUID GetDriverID() override;
    Integer GetBankInfo() override;
    std::unique_ptr<TQxCustomHBPropertiesDialog> CreatePropertiesDialog() override;
    // The block as handed in, with the integer "SupportNonVisualExecution" = 11 added or overwritten.
    void InitDriverProperties(const void* ABuffer, Integer ASize) override;

    // ---- payment export
    bool SendPaymentOrder(const IPtr<IQxXMLDOMDocument>& ADocument) override;

    // ---- statement import
    bool ReceiveBankStatement(const IPtr<IQxXMLDOMDocument>& ADocument) override;

protected:
    // The driver's settings as loaded at the start of a run.
    TQxParameters* PropertiesParams() const;

private:
    std::unique_ptr<TQxParameters> fPropertiesParams;
};

// Creates the one driver object (HBDriver) and frees it.
void InitializeuKelvaraBank();
void FinalizeuKelvaraBank();
