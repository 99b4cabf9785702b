/*
 * Adds the bank's own export and import settings to the inherited driver dialog and carries them
 * between the controls and a parameter set. The constructor shifts inherited controls to make room
 * and creates the new ones on the two inherited panels. LoadControls fills the controls from
 * TQxParameters, and SavingProperties writes them back under the same keys, both after their
 * inherited versions have run. A key or type changed in one of the two must be changed in the
 * other, or the setting no longer survives a save and reload.
 */
#include "driver/uKelvaraBankPropertiesDialog.h"

#include <algorithm>

#include "controls/uQCLCheckBox.h"
#include "controls/uQxComboBox.h"
#include "controls/uQxEdit.h"
#include "controls/uQxDirectoryEdit.h"
#include "controls/uQCLLabel.h"
#include "driver/uDialogControls.h"
#include "controls/uQCLPageControl.h"
#include "controls/uQxPanel.h"
#include "controls/uQxRadioGroup.h"
#include "persist/uParams.h"
#include "platform/rtl/SysUtils.h"


TQxKelvaraBankPropertiesDialog::TQxKelvaraBankPropertiesDialog(TComponent* AOwner)
    : TQxCustomHBPropertiesDialog(AOwner) {
    SetName(u"KelvaraBankPropertiesDialog");
    SetClientSize(389, 422);
    // Follows the three new export controls, which take tab orders 0 to 2.
    cbExportEncoding->SetTabOrder(3);
    // The inherited import controls move below the last new one, which starts at 185 and is 17
    // high, so it ends at 202; the encoding box starts at 208. Their tab orders 6 to 9 continue
    // after 0 to 5 of the new import controls.
    lblImportEncoding->SetTop(212);
    lblDefaultImportFileName->SetBounds(8, 238, lblDefaultImportFileName->Width(), 13);
    lblFileAfterProcess->SetBounds(8, 262, lblFileAfterProcess->Width(), 13);
    lblStatementFileMoveToDirectory->SetBounds(8, 281, lblStatementFileMoveToDirectory->Width(), 13);
    cbImportEncoding->SetTop(208);
    cbImportEncoding->SetTabOrder(6);
    edDefaultImportFileName->SetTop(233);
    edDefaultImportFileName->SetTabOrder(7);
    cbStatementFileAfterProcess->SetTop(258);
    cbStatementFileAfterProcess->SetTabOrder(8);
    edStatementFileMoveToDirectory->SetBounds(7, 295, 352, 21);
    edStatementFileMoveToDirectory->SetTabOrder(9);

    lblExportPath = NewLabel(pnExport, u"lblExportPath", 8, 8, u"Cesta na ukladanie vygenerovaného platobného príkazu:");
    edExportPath = NewControl<TQxDirectoryEdit>(pnExport, u"edExportPath", 8, 24, 353, 21, 0);
    lblRunAfterExport = NewLabel(pnExport, u"lblRunAfterExport", 8, 48, u"Po exporte spustiť:");
    edRunAfterExport = NewControl<TQxEdit>(pnExport, u"edRunAfterExport", 8, 64, 353, 21, 1);
    // With the label at 8, a label width of up to 90 leaves the edit at 104, and a width of 120
    // moves it to 134.
    lblFileNaming = NewLabel(pnExport, u"lblFileNaming", 8, 96, u"Označenie súboru:");
    // the edit stays clear of its label whatever the font makes of the label's width
    edFileNaming = NewControl<TQxEdit>(pnExport, u"edFileNaming",
                                        std::max(104, lblFileNaming->Left() + lblFileNaming->Width() + 6), 92, 41, 21, 2);
    // Four characters, the length of the "0000" that LoadControls falls back to.
    edFileNaming->SetMaxLength(4);
    lblImportPath = NewLabel(pnImport, u"lblImportPath", 8, 8, u"Cesta k dátam bankového výpisu:");
    edImportPath = NewControl<TQxDirectoryEdit>(pnImport, u"edImportPath", 8, 24, 353, 21, 0);
    lblRunBeforeImport = NewLabel(pnImport, u"lblRunBeforeImport", 8, 48, u"Pred importom spustiť:");
    edRunBeforeImport = NewControl<TQxEdit>(pnImport, u"edRunBeforeImport", 8, 64, 353, 21, 1);
    lblStatementFileExt = NewLabel(pnImport, u"lblStatementFileExt", 8, 95, u"Prípona súboru výpisu:");
    edStatementFileExt = NewControl<TQxEdit>(pnImport, u"edStatementFileExt", 227, 91, 134, 21, 2);
    // Anchored on both sides, the edit keeps its margins and widens with the panel.
    edStatementFileExt->SetAnchors(TAnchors{akLeft, akTop, akRight});
    rgCSVType = NewControl<TQxRadioGroup>(pnImport, u"rgCSVType", 8, 119, 353, 41, 3);
    rgCSVType->SetCaption(u"Typ CSV súboru:");
    rgCSVType->SetHint(u"Či sú jednotlivé hodnoty o platbe uzavreté v súbore s bank.výpisom do úvodzoviek.");
    rgCSVType->SetColumns(2);
    // The order of the items is the stored format: CSVType 0 means values without quotes and 1
    // values in quotes, so a new item belongs at the end.
    rgCSVType->Items()->Add(u"Hodnoty bez úvodzoviek");
    rgCSVType->Items()->Add(u"Hodnoty v úvodzovkách");
    chkTrimZeros = NewControl<TQxCheckBox>(pnImport, u"chkTrimZeros", 8, 166, 353, 17, 4);
    chkTrimZeros->SetCaption(u"Vo variabilnom symbole orezávať nuly zľava");
    chkRecogniseBankAccount = NewControl<TQxCheckBox>(pnImport, u"chkRecogniseBankAccount", 8, 185, 353, 17, 5);
    chkRecogniseBankAccount->SetCaption(u"Rozpoznávať číslo vlastného bankového účtu");
    chkRecogniseBankAccount->SetAnchors(TAnchors{akLeft, akTop, akRight});
}

void TQxKelvaraBankPropertiesDialog::FormCreate(TObject* Sender) {
    TQxCustomHBPropertiesDialog::FormCreate(Sender);
    // Set after the inherited FormCreate, so a caption given there does not replace this one.
    SetCaption(Format(u"%s - nastavenie parametrov", {String(u"KelvaraBank")}));
}

void TQxKelvaraBankPropertiesDialog::LoadControls(TQxParameters* AParams) {
    TQxCustomHBPropertiesDialog::LoadControls(AParams);
    // The second argument of these calls is the value shown when the parameter is not stored: the
    // label "0000", the extension "TXT" and both options ticked.
    edExportPath->SetText(AParams->ParamAsString(u"ExportPath", String()));
    edRunAfterExport->SetText(AParams->ParamAsString(u"RunAfterExport", String()));
    edFileNaming->SetText(AParams->ParamAsString(u"FileNaming", u"0000"));
    edImportPath->SetText(AParams->ParamAsString(u"ImportPath", String()));
    edRunBeforeImport->SetText(AParams->ParamAsString(u"RunBeforeImport", String()));
    chkTrimZeros->SetChecked(AParams->ParamAsBoolean(u"TrimZeros", true));
    // The key differs from the control's name, as does ImportFileExt below.
    chkRecogniseBankAccount->SetChecked(AParams->ParamAsBoolean(u"RecogniseOwnBankAccount", true));
    edStatementFileExt->SetText(AParams->ParamAsString(u"ImportFileExt", u"TXT"));
    const Integer csv = AParams->ParamAsInteger(u"CSVType", 0);
    // A stored index outside the list selects nothing: with two items, 0 and 1 pass, while 2
    // becomes -1.
    rgCSVType->SetItemIndex(csv >= 0 && csv < rgCSVType->Items()->Count() ? csv : -1);
}

void TQxKelvaraBankPropertiesDialog::SavingProperties(TQxParameters* AParams) {
    TQxCustomHBPropertiesDialog::SavingProperties(AParams);
    AParams->GetOrCreateParam(dtString, u"ExportPath")->SetAsString(edExportPath->Text());
    AParams->GetOrCreateParam(dtString, u"RunAfterExport")->SetAsString(edRunAfterExport->Text());
    AParams->GetOrCreateParam(dtString, u"FileNaming")->SetAsString(edFileNaming->Text());
    AParams->GetOrCreateParam(dtString, u"ImportPath")->SetAsString(edImportPath->Text());
    AParams->GetOrCreateParam(dtString, u"RunBeforeImport")->SetAsString(edRunBeforeImport->Text());
    AParams->GetOrCreateParam(dtBoolean, u"TrimZeros")->SetAsBoolean(chkTrimZeros->Checked());
    AParams->GetOrCreateParam(dtBoolean, u"RecogniseOwnBankAccount")->SetAsBoolean(chkRecogniseBankAccount->Checked());
    AParams->GetOrCreateParam(dtString, u"ImportFileExt")->SetAsString(edStatementFileExt->Text());
    // With no item selected this stores -1, which LoadControls shows as no selection again and not
    // as the fallback 0.
    AParams->GetOrCreateParam(dtInteger, u"CSVType")->SetAsInteger(rgCSVType->ItemIndex());
}
