// The bank driver of Kelvara Bank: payment orders become the bank's CSV payment files, the bank's
// statement files become statement documents.
#pragma once

#include "driver/uHBDriver.h"
#include "platform/rtl/FormatSettings.h"
#include "runtime/iQRLMessageBox.h"

// The format settings of the bank's files: Slovak whatever the locale of the process (a person's desktop,
// or a job that has none), so that the files exchanged with the bank never change with it.
const TFormatSettings& BankFormatSettings();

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
    // Writes the domestic ("T") and the foreign ("Z") payment file of the order, every file that has
    // payments or none; True when they were written.
    bool SendPaymentOrder(const IPtr<IQxXMLDOMDocument>& ADocument) override;
    // The messages ("ErrorMessage_NV") of the last non-visual payment export; empty after a visual one.
    String LastErrorMessageNV() const { return fLastErrorMessageNV; }

    // ---- statement import
    // Reads the statement file into the document; the file is kept, moved or deleted as the settings say
    // once the document is stored for the host (StatementStored).
    bool ReceiveBankStatement(const IPtr<IQxXMLDOMDocument>& ADocument) override;
    void StatementStored() override;

protected:
    // The driver's settings as loaded at the start of a run.
    TQxParameters* PropertiesParams() const;
    // A failure of a run: shown to a person (ANonVisualMessages nil), or appended to the non-visual
    // messages with "Result_State" = "N" and logged.
    void Refuse(TQxParameters* ANonVisualMessages, const String& AText, const String& ACaption = String(),
                QRLMessageBox::TMsgDlgType AType = QRLMessageBox::mdWarning);
    // A configured command that failed (AProblem not empty): shown, or appended to the messages.
    void ReportCommand(TQxParameters* ANonVisualMessages, const String& AProblem);

private:
    // The export itself: every payment file of the order, or none.
    bool ExportPayments(const IPtr<IQxXMLDOMDocument>& ADocument, TQxParameters* ASettings, bool AVisual);
    std::unique_ptr<TQxParameters> fPropertiesParams;
    String fLastErrorMessageNV;
    // What becomes of the statement file of the last import, carried out once its document is stored.
    struct TPendingStatementFile {
        bool Pending = false;
        bool Visual = false;
        String FileName;
        String MoveFolder;
        Integer Action = 0;
    } fPendingStatementFile;
};

// Creates the one driver object (HBDriver) and frees it.
void InitializeuKelvaraBank();
void FinalizeuKelvaraBank();
