// Deleting the current record or all marked records of the data grid, and the grid's find dialog. A record
// whose business object refuses its delete outright stays: its refusal is reported, never overridden.
#include "grids/uQxDBGridDelete.h"

#include "backend/uGridFindDialogs.h"
#include "business/iBusinessObjects.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQxAutoConfirmation.h"
#include "controls/uQxWaitWin.h"
#include "datasets/uDataDataSet.h"
#include "datasets/uObjectDataSet.h"
#include "frame/iTalmyr.h"
#include "platform/rtl/Survival.h"
#include "grids/uQxDBGrid.h"
#include "platform/db/DB.h"
#include "platform/rtl/Interaction.h"
#include "runtime/uCoreUtils.h"

String DeletedRecordsText(Integer ACount) {
    if (ACount == 0) return u"Neboli vymazané žiadne záznamy.";
    if (ACount == 1) return u"Bol vymazaný 1 záznam.";
    if (ACount >= 2 && ACount <= 4) return Format(u"Boli vymazané %d záznamy.", {ACount});
    return Format(u"Bolo vymazaných %d záznamov.", {ACount});
}

String DeleteRecordsQuestion(Integer ACount) {
    if (ACount == 1) return u"Naozaj chcete vymazať 1 označený záznam?";
    if (ACount >= 2 && ACount <= 4) return Format(u"Naozaj chcete vymazať %d označené záznamy?", {ACount});
    return Format(u"Naozaj chcete vymazať %d označených záznamov?", {ACount});
}

void ShowDeletedRecordsInfo(Integer ACount, TComponent* AParentForm) {
    ShowMsg(u"Informačný oznam", DeletedRecordsText(ACount), QRLMessageBox::mdInformation, AParentForm, false, 0);
}

TQxAutoConfirmationMaster* TQxDBGrid::DeleteAutoConfirmation() {
    if (!fDeleteAutoConfirmation) fDeleteAutoConfirmation = std::make_unique<TQxAutoConfirmationMaster>(true);
    return fDeleteAutoConfirmation.get();
}

void TQxDBGrid::DoDelete() {
    if (ReadOnly() || !fQxOptions.Contains(qgoAllowDelete)) return;
    TDataSet* ds = GridDataSet();
    if (!ds) return;
    TCustomForm* parent = QCLDialog::GetParentForm(this);
    if (MultiSelect() && SelectedRows()->Count() > 0) {
        if (ShowMsgBox(ApplicationTitle(), DeleteRecordsQuestion(SelectedRows()->Count()), QRLMessageBox::mdWarning,
                       QRLMessageBox::mdbYesNo, 2, 0, parent, false, 0) != mrYes)
            return;
        // In the grid's order, so that the questions come as the rows stand.
        std::vector<TBytes> bookmarks;
        // the ordering walk's scroll handlers may free the grid with its form, or the dataset: nothing is deleted
        const TSurvival self(this), data(ds);
        FillSortedListFromSelectedRows(bookmarks);
        if (!self || !data) return;
        auto* dds = dynamic_cast<TQxDataDataSet*>(ds);
        // The application's own check is put back afterwards: dropping it would leave every later delete
        // without it.
        // the moves' and the deletes' handlers may free them too: the delete ends there, and what is left of the
        // two is put back
        const auto gone = [&] { return !self || !data; };
        struct TResetHandler {
            TQxDataDataSet* DS;
            TQxDataDataSetValidateEvent Previous;
            const TSurvival& Alive;
            ~TResetHandler() {
                if (DS && Alive) DS->OnValidateDelete = Previous;
            }
        } reset{dds, dds ? dds->OnValidateDelete : TQxDataDataSetValidateEvent(), data};
        if (dds) dds->OnValidateDelete = TQxDataDataSetValidateEvent(this, &TQxDBGrid::ValidateDeleteForSelected);
        TQxAutoConfirmationMaster* conf = DeleteAutoConfirmation();
        conf->Start(u"Mazanie", u"Okamih, prosím");
        struct TStopConf {
            TQxAutoConfirmationMaster* C;
            const TSurvival& Alive;
            ~TStopConf() {
                if (Alive) C->Stop();
            }
        } stop{conf, self};
        fCancelDeleteSelected = false;
        Integer deleted = 0;
        for (const TBytes& b : bookmarks) {
            conf->Update();
            try {
                ds->GotoBookmark(b);
                if (gone()) break;
                fActualConfirmationObjectName.clear();
                if (auto* ods = dynamic_cast<TQxCustomObjectDataSet*>(ds))
                    if (IPtr<IQxBusinessObject> bo = ods->CurrentObject()) fActualConfirmationObjectName = bo->GetDisplayName();
                ds->Delete();
                if (!self) break;
                ++deleted;
            } catch (const EAbort&) {
                // A "No" to the question, or a refusal already reported by the handler.
            } catch (const Exception& E) {
                if (!self) break;
                conf->AddConvertedError(E, fActualConfirmationObjectName);
            }
            if (gone() || fCancelDeleteSelected) break;
        }
        if (!self) return;
        if (!conf->ErrorMessages().empty())
            conf->ShowResultDialog(parent, u"Hromadné mazanie - výsledok",
                                   Format(u"Počet zmazaných záznamov: %0:s", {IntToStr(deleted)}));
        return;
    }
    if ((ds->Bof() && ds->Eof()) && !(ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey))
        return;
    if (ShowMsgBox(ApplicationTitle(), u"Naozaj chcete vymazať aktuálny záznam?", QRLMessageBox::mdWarning,
                   QRLMessageBox::mdbYesNo, 2, 0, parent, false, 0) != mrYes)
        return;
    StartWaitWin(u"Mazanie", u"Okamih, prosím", 0);
    struct TStop {
        ~TStop() { StopWaitWin(100); }
    } stop;
    try {
        DataLink()->DataSet()->Delete();
    } catch (const EAbort&) {
    }
}

void TQxDBGrid::ValidateDeleteForSelected(TQxDataDataSet*, const String& AMsg, bool& APerform) {
    // The dataset hands a hard refusal in with APerform False: nobody may delete that record, so nothing is
    // asked; the refusal goes to the result report and the next record follows.
    if (!APerform) {
        DeleteAutoConfirmation()->AddErrorMsg(
            fActualConfirmationObjectName.empty() ? AMsg : fActualConfirmationObjectName + u": " + AMsg);
        return;
    }
    const String caption = ApplicationTitle() + u" " + fActualConfirmationObjectName;
    const String description = AMsg + u"\r\nChcete záznam napriek tomu zmazať?";
    const Integer r = DeleteAutoConfirmation()->ShowDialog(QCLDialog::GetParentForm(this), caption, description, 2,
                                                           TNotifyEvent());
    if (r == mrCancel) {
        APerform = false;
        fCancelDeleteSelected = true;
    } else if (r == mrYes) {
        APerform = true;
    } else if (r == mrNo) {
        APerform = false;
    }
}

void TQxDBGrid::FindValueInGrid() {
    String fields;
    // the handler may free the grid: no dialog is shown then
    const TSurvival self(this);
    if (OnGetAdditionalFieldsForFindDialog) OnGetAdditionalFieldsForFindDialog(this, fields);
    if (!self) return;
    IPtr<IQxObjectSpace> os = GetObjectSpace();
    IPtr<IQxContext> context = os ? CreateContextFromCache(IPtr<IInterface>(os)) : IPtr<IQxContext>();
    CFxGridFindDialog::ExecuteDBGridFindDialog(context.get(), this, fields);
}
