// The home-banking driver's properties dialog: a page control with the payment-order, statement and
// signature tabs, the code pages, the default statement file and what happens to a statement file after
// it is processed, the defaults button and the validation on OK. The driver loads it from its properties
// block, shows it, and after OK saves it into a cleared list.
#pragma once

#include "controls/uModalDialog.h"
#include "system/iQALCryptObjects.h"

class TQxButton;
class TQxComboBox;
class TQxEdit;
class TQCLLabel;
class TQCLPageControl;
class TQCLTabSheet;
class TQxPanel;
class TQxDirectoryEdit;

extern const char16_t* const SAfterProcessKeep;   // "Ponechať v pôvodnej zložke"
extern const char16_t* const SAfterProcessMove;   // "Presunúť do vybranej zložky"
extern const char16_t* const SAfterProcessDelete; // "Zmazať"

class TQxCustomHBPropertiesDialog : public TModalDialog {
    QX_CLASS(TQxCustomHBPropertiesDialog, TModalDialog)
public:
    explicit TQxCustomHBPropertiesDialog(TComponent* AOwner);

    TQCLPageControl* pgcMain;
    TQCLPageControl* pgcSignature;
    TQCLTabSheet* tabExport;
    TQCLTabSheet* tabImport;
    TQCLTabSheet* tabSignature;
    TQCLTabSheet* tabExportSignature;
    TQxPanel* pnExport;
    TQxPanel* pnImport;
    TQxPanel* pnExportSignature;
    TQxPanel* pnButtonsLeft;
    TQCLLabel* lblExportEncoding;
    TQCLLabel* lblImportEncoding;
    TQCLLabel* lblDefaultImportFileName;
    TQCLLabel* lblFileAfterProcess;
    TQCLLabel* lblStatementFileMoveToDirectory;
    TQxComboBox* cbImportEncoding;
    TQxComboBox* cbExportEncoding;
    TQxComboBox* cbStatementFileAfterProcess;
    TQxEdit* edDefaultImportFileName;
    TQxDirectoryEdit* edStatementFileMoveToDirectory;
    TQxButton* btnDefault;

    virtual bool SupportsEncoding() { return false; }
    virtual bool SupportsDefaultImportFileName() { return false; }
    virtual bool SupportsExportSignature() { return false; }
    bool UsesStoredProperties() override { return false; }
    void PropertiesLoaded() override;
    // Fills the controls from AParams; the after-process values missing there are added with their defaults.
    void LoadingProperties(TQxParameters* AParams) override;
    void SavingProperties(TQxParameters* AParams) override;
    bool Validate() override;

    void UpdateMoveDirectoryState();
    void FillAfterProcessCombo(TQxComboBox* ACombo);
    // The unit's form creation; descendants call it first from theirs.
    virtual void FormCreate(TObject* Sender);
    void btnDefaultClick(TObject* Sender);
    void cbStatementFileAfterProcessChange(TObject* Sender);
    // The current user's certificate stores, for dialogs with a signature tab (nil without one).
    const IPtr<IQxCryptCertStores>& CertSystemStores() const { return fCertSystemStores; }

protected:
    // The controls of the base from a list that the dialog owns.
    virtual void LoadControls(TQxParameters* AParams);
    void DoShow() override;

private:
    bool fCreated = false;
    IPtr<IQxCryptCertStores> fCertSystemStores;
};
