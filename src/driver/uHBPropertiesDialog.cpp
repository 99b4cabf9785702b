/*
 * Builds the settings dialog for payment orders, bank statements and signing, and carries its
 * values between the controls and a TQxParameters list. The constructor creates, places and wires
 * the controls; FormCreate fills the combo lists and hides what is not supported. Values can be
 * loaded only after that, so DoShow, LoadingProperties and SavingProperties each call FormCreate
 * if it has not run yet. The chosen after-process action decides whether the folder edit can be
 * changed, and Validate insists on a folder when the statement file is to be moved.
 */
#include "driver/uHBPropertiesDialog.h"

#include "controls/uQxButton.h"
#include "controls/uQxComboBox.h"
#include "controls/uQxEdit.h"
#include "controls/uQxDirectoryEdit.h"
#include "controls/uQCLLabel.h"
#include "driver/uDialogControls.h"
#include "controls/uQCLPageControl.h"
#include "controls/uQxPanel.h"
#include "driver/uMixFunc.h"
#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"

// These texts are more than labels: UpdateMoveDirectoryState and Validate recognise the move
// action by comparing the selected item with SAfterProcessMove, so the combo has to be filled from
// the same constants.
const char16_t* const SAfterProcessKeep = u"Ponechať v pôvodnej zložke";
const char16_t* const SAfterProcessMove = u"Presunúť do vybranej zložky";
const char16_t* const SAfterProcessDelete = u"Zmazať";

namespace {

// The caption is cleared after SetName, because a VCL control takes over its name as caption and
// the panel would show it.
TQxPanel* NewSheetPanel(TWinControl* AParent, const String& AName) {
    auto* p = new TQxPanel(AParent);
    p->SetName(AName);
    p->SetParent(AParent);
    p->SetAlign(alClient);
    p->SetBevelOuter(bvNone);
    p->SetCaption(String());
    return p;
}

TQCLTabSheet* NewSheet(TQCLPageControl* APages, const String& AName, const String& ACaption) {
    auto* s = new TQCLTabSheet(APages);
    s->SetName(AName);
    s->SetPageControl(APages);
    s->SetCaption(ACaption);
    return s;
}

// The sheet comes to the front first, since a control on a hidden sheet cannot take the focus.
// CanFocus is asked because SetFocus on a hidden or disabled VCL control raises an exception.
void ShowAndFocus(TQCLPageControl* APages, TQCLTabSheet* ASheet, TWinControl* AControl) {
    APages->TQVclPageControl::SetActivePage(ASheet);
    if (AControl->CanFocus()) AControl->SetFocus();
}
} // namespace

// The combo lists are still empty when this ends, and the optional controls are not yet hidden;
// FormCreate does both.
TQxCustomHBPropertiesDialog::TQxCustomHBPropertiesDialog(TComponent* AOwner) : TModalDialog(AOwner) {
    SetName(u"QxCustomHBPropertiesDialog");
    SetCaption(String());
    SetClientSize(385, 388);
    SetShowHint(true);
    pgcMain = NewControl<TQCLPageControl>(pnClient, u"pgcMain", 5, 5, 375, 345, 0);
    pgcMain->SetAlign(alClient);
    tabExport = NewSheet(pgcMain, u"tabExport", u"&Platobné príkazy");
    tabImport = NewSheet(pgcMain, u"tabImport", u"&Bankové výpisy");
    tabSignature = NewSheet(pgcMain, u"tabSignature", u"&Podpis");
    pnExport = NewSheetPanel(tabExport, u"pnExport");
    pnImport = NewSheetPanel(tabImport, u"pnImport");
    lblExportEncoding =
        NewLabel(pnExport, u"lblExportEncoding", 8, 181, u"Kódovanie výst.súboru:", u"Kódovanie výstupného súboru:");
    cbExportEncoding = NewControl<TQxComboBox>(pnExport, u"cbExportEncoding", 165, 177, 145, 21, 0);
    cbExportEncoding->SetStyle(csDropDownList);
    lblImportEncoding =
        NewLabel(pnImport, u"lblImportEncoding", 8, 181, u"Kódovanie vst.súboru:", u"Kódovanie vstupného súboru:");
    lblDefaultImportFileName =
        NewLabel(pnImport, u"lblDefaultImportFileName", 9, 207, u"Meno defaultného súboru:",
                 u"Meno súboru vrátane prípony, z ktorého sa prednostne vykoná import bankových výpisov.");
    lblFileAfterProcess = NewLabel(pnImport, u"lblFileAfterProcess", 9, 231, u"Súbor výpisu po spracovaní:",
                                   u"Akcia po spracovaní súboru výpisu");
    lblStatementFileMoveToDirectory = NewLabel(pnImport, u"lblStatementFileMoveToDirectory", 9, 250,
                                               u"výpisu presunúť do zložky:", u"Do akej zložky súbor výpisu presunúť");
    cbImportEncoding = NewControl<TQxComboBox>(pnImport, u"cbImportEncoding", 165, 177, 198, 21, 0);
    cbImportEncoding->SetStyle(csDropDownList);
    edDefaultImportFileName = NewControl<TQxEdit>(pnImport, u"edDefaultImportFileName", 165, 202, 197, 21, 1);
    edDefaultImportFileName->SetShowHint(true);
    cbStatementFileAfterProcess = NewControl<TQxComboBox>(pnImport, u"cbStatementFileAfterProcess", 165, 227, 197, 21, 2);
    cbStatementFileAfterProcess->SetStyle(csDropDownList);
    // Keeps the folder edit in step while the user changes the action; loading calls
    // UpdateMoveDirectoryState itself.
    cbStatementFileAfterProcess->OnChange =
        TNotifyEvent(this, &TQxCustomHBPropertiesDialog::cbStatementFileAfterProcessChange);
    edStatementFileMoveToDirectory =
        NewControl<TQxDirectoryEdit>(pnImport, u"edStatementFileMoveToDirectory", 9, 264, 352, 21, 3);
    pgcSignature = NewControl<TQCLPageControl>(tabSignature, u"pgcSignature", 0, 0, 367, 317, 0);
    pgcSignature->SetAlign(alClient);
    tabExportSignature = NewSheet(pgcSignature, u"tabExportSignature", u"Platobné príkazy");
    pnExportSignature = NewSheetPanel(tabExportSignature, u"pnExportSignature");
    pnButtonsLeft = new TQxPanel(pnBottom);
    pnButtonsLeft->SetName(u"pnButtonsLeft");
    pnButtonsLeft->SetParent(pnBottom);
    pnButtonsLeft->SetBounds(0, 0, 89, 33);
    pnButtonsLeft->SetAlign(alLeft);
    pnButtonsLeft->SetBevelOuter(bvNone);
    pnButtonsLeft->SetCaption(String());
    pnButtonsLeft->SetTabOrder(1);
    btnDefault = NewControl<TQxButton>(pnButtonsLeft, u"btnDefault", 6, 3, 75, 23, 0);
    btnDefault->SetCaption(u"&Východiskové");
    btnDefault->OnClick = TNotifyEvent(this, &TQxCustomHBPropertiesDialog::btnDefaultClick);
    pgcMain->TQVclPageControl::SetActivePage(tabImport);
    pgcSignature->TQVclPageControl::SetActivePage(tabExportSignature);
}

// Runs once per dialog, guarded by fCreated in its callers. With EditProperties that happens in
// LoadingProperties, before the dialog is shown.
void TQxCustomHBPropertiesDialog::FormCreate(TObject*) {
    fCreated = true;
    // Both lists must be full before LoadControls runs: it checks a stored index against the item
    // count, and an empty list would turn every index into -1.
    CFxHBDEncoding::FillList(cbImportEncoding->Items());
    CFxHBDEncoding::FillList(cbExportEncoding->Items());
    // Hiding affects only the display: the values of hidden controls are still loaded and saved.
    const bool encoding = SupportsEncoding();
    for (TControl* c : std::initializer_list<TControl*>{lblExportEncoding, cbExportEncoding, lblImportEncoding,
                                                         cbImportEncoding})
        c->SetVisible(encoding);
    lblDefaultImportFileName->SetVisible(SupportsDefaultImportFileName());
    edDefaultImportFileName->SetVisible(SupportsDefaultImportFileName());
    edDefaultImportFileName->SetHint(lblDefaultImportFileName->Hint());
    tabSignature->SetTabVisible(SupportsExportSignature());
    tabExportSignature->SetTabVisible(SupportsExportSignature());
    // Null when signing is not supported, so code using the stores has to allow for that.
    fCertSystemStores = SupportsExportSignature() ? TQxCrypt::GetCertSystemStores(csslCurrentUser) : nullptr;
    FillAfterProcessCombo(cbStatementFileAfterProcess);
}

void TQxCustomHBPropertiesDialog::DoShow() {
    if (!fCreated) FormCreate(this);
    TModalDialog::DoShow();
}

// The position in this list is the number stored as StatementFileAfterProcess: 0 keep, 1 move, 2
// delete. Reordering the texts would change the meaning of settings already saved, and another
// entry also needs the count of 3 raised here and in LoadControls.
void TQxCustomHBPropertiesDialog::FillAfterProcessCombo(TQxComboBox* ACombo) {
    ACombo->Items()->Clear();
    ACombo->Values()->Clear();
    const char16_t* const texts[] = {SAfterProcessKeep, SAfterProcessMove, SAfterProcessDelete};
    for (Integer i = 0; i < 3; ++i) {
        ACombo->Items()->Add(texts[i]);
        ACombo->Values()->Add(IntToStr(i));
    }
}

void TQxCustomHBPropertiesDialog::PropertiesLoaded() {
    TModalDialog::PropertiesLoaded();
    UpdateMoveDirectoryState();
}

namespace {
// An index the combo or group does not hold selects nothing rather than something else.
Integer ItemIndexOf(Integer AStored, Integer ACount) { return AStored >= 0 && AStored < ACount ? AStored : -1; }
} // namespace

// Called with the stored settings by EditProperties and with an empty list by btnDefaultClick.
void TQxCustomHBPropertiesDialog::LoadingProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    if (!fCreated) FormCreate(this);
    TModalDialog::LoadingProperties(AParams);
    // the missing after-process values are added to the caller's list, so that it holds what the dialog shows
    LoadControls(AParams);
}

void TQxCustomHBPropertiesDialog::LoadControls(TQxParameters* AParams) {
    // A missing value reads as 0 and selects the first encoding; a stored index beyond the list,
    // or a negative one, leaves the combo without a selection.
    cbImportEncoding->SetItemIndex(ItemIndexOf(AParams->ParamAsInteger(u"ImportEncoding", 0), cbImportEncoding->Items()->Count()));
    cbExportEncoding->SetItemIndex(ItemIndexOf(AParams->ParamAsInteger(u"ExportEncoding", 0), cbExportEncoding->Items()->Count()));
    edDefaultImportFileName->SetText(AParams->ParamAsString(u"DefaultImportFileName", String()));
    // Read as the import reads it: the value under the name, whatever type it was stored with.
    if (AParams->IndexOfName(u"StatementFileAfterProcess") < 0)
        AParams->GetOrCreateParam(dtInteger, u"StatementFileAfterProcess");
    // With three actions, a stored 2 selects delete, while 3 or -1 selects nothing.
    cbStatementFileAfterProcess->SetItemIndex(ItemIndexOf(AParams->ParamAsInteger(u"StatementFileAfterProcess", 0), 3));
    TQxParameter* move = AParams->GetOrCreateParam(dtString, u"StatementFileMoveToDirectory");
    edStatementFileMoveToDirectory->SetText(Trim(move->GetAsString()));
    // Called directly, so the folder edit is right whether or not SetItemIndex raises OnChange.
    UpdateMoveDirectoryState();
}

// EditProperties passes a list it has just cleared and afterwards copies back the old parameters
// whose names are absent from it. A name written here therefore replaces the old value, and a name
// left out keeps it.
void TQxCustomHBPropertiesDialog::SavingProperties(TQxParameters* AParams) {
    QX_ASSERT(AParams != nullptr);
    if (!fCreated) FormCreate(this);
    TModalDialog::SavingProperties(AParams);
    // The Support values record what this dialog offers, not a choice of the user; LoadControls
    // does not read them back.
    AParams->GetOrCreateParam(dtBoolean, u"SupportEncoding")->SetAsBoolean(SupportsEncoding());
    // A combo without a selection is stored as -1, which loads again as no selection.
    AParams->GetOrCreateParam(dtInteger, u"ImportEncoding")->SetAsInteger(cbImportEncoding->ItemIndex());
    AParams->GetOrCreateParam(dtInteger, u"ExportEncoding")->SetAsInteger(cbExportEncoding->ItemIndex());
    AParams->GetOrCreateParam(dtBoolean, u"SupportDefaultImportFileName")->SetAsBoolean(SupportsDefaultImportFileName());
    AParams->GetOrCreateParam(dtString, u"DefaultImportFileName")->SetAsString(Trim(edDefaultImportFileName->Text()));
    AParams->GetOrCreateParam(dtBoolean, u"SupportExportSignature")->SetAsBoolean(SupportsExportSignature());
    // One value under the name, an integer: one stored with another type gives way instead of shadowing it.
    for (TQxParameter* p = AParams->ParamByName(u"StatementFileAfterProcess"); p && p->GetDataType() != dtInteger;
         p = AParams->ParamByName(u"StatementFileAfterProcess"))
        AParams->DeleteByName(u"StatementFileAfterProcess");
    // After the loop the name is either absent or found first as an integer.
    AParams->GetOrCreateParam(dtInteger, u"StatementFileAfterProcess")->SetAsInteger(cbStatementFileAfterProcess->ItemIndex());
    AParams->GetOrCreateParam(dtString, u"StatementFileMoveToDirectory")
        ->SetAsString(Trim(edStatementFileMoveToDirectory->Text()));
}

// Without a selection the index is -1, which is ruled out before the item text is read. For
// actions other than move the folder becomes read-only but keeps its text, which is still saved.
void TQxCustomHBPropertiesDialog::UpdateMoveDirectoryState() {
    const Integer i = cbStatementFileAfterProcess->ItemIndex();
    const bool move = i >= 0 && cbStatementFileAfterProcess->Items()->Strings(i) == SAfterProcessMove;
    edStatementFileMoveToDirectory->SetReadOnly(!move);
}

void TQxCustomHBPropertiesDialog::cbStatementFileAfterProcessChange(TObject*) { UpdateMoveDirectoryState(); }

// Loading an empty list gives each control its default: index 0 in the combos, so the file stays
// where it is, and empty file name and folder. The properties block does not change until the
// dialog is confirmed, and the parameters LoadControls adds go away with the local list.
void TQxCustomHBPropertiesDialog::btnDefaultClick(TObject*) {
    TQxParameters empty;
    LoadingProperties(&empty);
}

bool TQxCustomHBPropertiesDialog::Validate() {
    bool result = TModalDialog::Validate();
    if (SupportsDefaultImportFileName()) {
        const String name = Trim(edDefaultImportFileName->Text());
        // "vypis" leads to the question, "vypis.xml" does not; an empty name is accepted as no
        // default file.
        if (!name.empty() && name.find(u'.') == String::npos) {
            result = DialogMessageBox(u"Upozornenie",
                                      u"Meno defaultného importného súboru neobsahuje príponu. Želáte si napriek "
                                      u"tomu parametre uložiť?",
                                      QRLMessageBox::mdWarning, QRLMessageBox::mdbYesNo, 0, 0, false) == 6;
            // The user chose to correct the name, so the dialog leads back to it.
            if (!result) ShowAndFocus(pgcMain, tabImport, edDefaultImportFileName);
        }
    }
    const Integer i = cbStatementFileAfterProcess->ItemIndex();
    // Testing result first avoids a second message after a refused file name. A folder of blanks
    // counts as empty, in line with SavingProperties, which stores the trimmed text.
    if (result && i >= 0 && cbStatementFileAfterProcess->Items()->Strings(i) == SAfterProcessMove &&
        Trim(edStatementFileMoveToDirectory->Text()).empty()) {
        result = false;
        DialogMessageBox(u"Upozornenie", u"Nie je vyplnená zložka na presunutie súboru výpisu po spracovaní. ",
                         QRLMessageBox::mdWarning, QRLMessageBox::mdbOk, 0, 0, false);
        ShowAndFocus(pgcMain, tabImport, edStatementFileMoveToDirectory);
    }
    return result;
}
