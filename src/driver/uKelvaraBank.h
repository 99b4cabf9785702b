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
    // Writes the domestic ("T") and the foreign ("Z") payment file of the order; True when at least one
    // was written.
    bool SendPaymentOrder(const IPtr<IQxXMLDOMDocument>& ADocument) override;
    // The messages ("ErrorMessage_NV") of the last non-visual payment export; empty after a visual one.
    String LastErrorMessageNV() const { return fLastErrorMessageNV; }

    // ---- statement import
    bool ReceiveBankStatement(const IPtr<IQxXMLDOMDocument>& ADocument) override;

protected:
    // The driver's settings as loaded at the start of a run.
    TQxParameters* PropertiesParams() const;
    // Writes one payment file named from APrefix and ALabel into APath; AFileName is the name written.
    // ANonVisualMessages: the settings copy that collects the messages of a non-visual run (nil: visual).
    bool WritePaymentFile(String& AData, const String& APath, const String& ALabel, const String& APrefix,
                          String& AFileName, TQxParameters* ANonVisualMessages);

private:
    std::unique_ptr<TQxParameters> fPropertiesParams;
    String fLastErrorMessageNV;
};

// Creates the one driver object (HBDriver) and frees it.
void InitializeuKelvaraBank();
void FinalizeuKelvaraBank();
