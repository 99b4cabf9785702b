// The bank driver's properties dialog: the folders, the commands to run, the file label, the statement
// file's extension, the CSV variant and two statement options on top of the driver dialog.
#pragma once

#include "driver/uHBPropertiesDialog.h"

class TQxRadioGroup;
class TQxCheckBox;

class TQxKelvaraBankPropertiesDialog : public TQxCustomHBPropertiesDialog {
    QX_CLASS(TQxKelvaraBankPropertiesDialog, TQxCustomHBPropertiesDialog)
public:
    explicit TQxKelvaraBankPropertiesDialog(TComponent* AOwner);

    TQCLLabel* lblExportPath;
    TQCLLabel* lblRunAfterExport;
    TQCLLabel* lblFileNaming;
    TQCLLabel* lblImportPath;
    TQCLLabel* lblRunBeforeImport;
    TQCLLabel* lblStatementFileExt;
    TQxEdit* edRunAfterExport;
    TQxEdit* edFileNaming;
    TQxEdit* edRunBeforeImport;
    TQxEdit* edStatementFileExt;
    TQxDirectoryEdit* edExportPath;
    TQxDirectoryEdit* edImportPath;
    TQxCheckBox* chkTrimZeros;
    TQxCheckBox* chkRecogniseBankAccount;
    TQxRadioGroup* rgCSVType;

    void SavingProperties(TQxParameters* AParams) override;
    void FormCreate(TObject* Sender) override;

protected:
    void LoadControls(TQxParameters* AParams) override;
};
