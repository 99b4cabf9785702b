// The data grid's rows as text: the marked rows (or the current row) with a header line to the clipboard or a
// string list, by IDs on a data dataset or by bookmarks on any dataset, and the text of the current cell.
#include <memory>

#include "controls/uDataSetLinks.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQxWaitWin.h"
#include "datasets/uDataDataSet.h"
#include "grids/uQxDBGrid.h"
#include "grids/uQxDBGridRows.h"
#include "platform/db/DB.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/Interaction.h"
#include "runtime/iQRLFloats.h"
#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"
#include "runtime/uQRLStringList.h"

namespace {

const String kCopyText = u"Doplňujem dáta do clipboardu";

struct TProgress {
    TProgress(const String& AText, Integer AMax) { StartWaitWinProgress(String(), AText, AMax, 0); }
    ~TProgress() { StopWaitWin(100); }
};

}  // namespace

bool TQxDBGrid::ConfirmLargeSelection(bool AWithQuestion, Integer ALimit) {
    const Integer marked = SelectedRows()->Count();
    if (!AWithQuestion || ALimit >= marked) return true;
    const String text = Format(u"Je označených %d záznamov. Operácia kopírovania môže trvať i dlhšiu dobu.\r\n"
                               u"Naozaj si želáte pokračovať?",
                               {marked});
    return ShowMsgBox(u"Kopírovanie", text, QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 0, 0,
                      QCLDialog::GetParentForm(this), false, 0) != mrNo;
}

void TQxDBGrid::SaveDataToClipboard(bool AWithQuestion, Integer ALimit) {
    TQxGridProfilerSection section(this, u"SaveDataToClipboard");
    if (!GridDataSet() || !DataDataSet()) return;
    TQRLStringList ids;
    SaveDataToClipboardRows(&ids, AWithQuestion, ALimit, IsDataSetSequenced());
}

void TQxDBGrid::SaveDataToClipboardRows(TStrings* AList, bool AWithQuestion, Integer ALimit, bool ASequenced) {
    if (!ConfirmLargeSelection(AWithQuestion, ALimit)) return;
    TDataSet* ds = GridDataSet();
    TQxDataDataSet* dds = DataDataSet();
    const bool anyMarked = SelectedRows()->Count() > 0;
    // the marks' and the moves' handlers may free the dataset, or the grid with its form: nothing is copied then
    const TSurvival self(this), data(ds);
    FillSortedStringsFromSelectedRows(AList);
    if (!self || !data) return;
    TQxGridRowsWalk walk(this, ds, ASequenced, false);
    if (!walk.Detach()) return;
    if (anyMarked) {
        std::vector<String> keep;
        for (Integer i = 0; i < AList->Count(); ++i) keep.push_back(AList->Strings(i));
        walk.RemarkIDs(std::move(keep));
    }
    TQRLStringList fieldNames;
    String line;
    BuildHeaderLine(line, &fieldNames, ds);
    String text = line + u"\r\n";
    {
        TProgress progress(kCopyText, AList->Count());
        for (Integer i = 0; i < AList->Count(); ++i) {
            const bool found = dds->SeekID(AList->Strings(i));
            if (!self || !data) return;
            if (found) {
                BuildRowText(line, &fieldNames, ds);
                if (!self || !data) return;
                text += line + u"\r\n";
            }
            StepWaitWin();
        }
    }
    Clipboard()->SetAsText(text);
}

void TQxDBGrid::SaveDataToClipboard2(bool AWithQuestion, Integer ALimit) {
    TQxGridProfilerSection section(this, u"SaveDataToClipboard2");
    if (!GridDataSet()) return;
    SaveDataToClipboard2Rows(AWithQuestion, ALimit, IsDataSetSequenced());
}

void TQxDBGrid::SaveDataToClipboard2Rows(bool AWithQuestion, Integer ALimit, bool ASequenced) {
    if (!ConfirmLargeSelection(AWithQuestion, ALimit)) return;
    TDataSet* ds = GridDataSet();
    TQxGridRowsWalk walk(this, ds, ASequenced, false);
    // the moves' handlers may free the dataset, or the grid with its form: nothing is copied then
    const TSurvival self(this), data(ds);
    // The marked rows in dataset order (the current row only when none is marked).
    std::vector<TBytes> bookmarks;
    FillSortedListFromSelectedRows(bookmarks);
    if (!self || !data) return;
    const bool anyMarked = SelectedRows()->Count() > 0;
    // The marks come back also when reading a row fails; marks whose rows are gone are dropped then.
    if (anyMarked) walk.RemarkBookmarks(bookmarks);
    if (!walk.Detach()) return;
    TQRLStringList fieldNames;
    String line;
    BuildHeaderLine(line, &fieldNames, ds);
    String text = line + u"\r\n";
    {
        TProgress progress(kCopyText, Integer(bookmarks.size()));
        for (size_t i = 0; i < bookmarks.size();) {
            StepWaitWin();
            if (!ds->BookmarkValid(bookmarks[i])) {
                bookmarks.erase(bookmarks.begin() + static_cast<std::ptrdiff_t>(i));
                continue;
            }
            ds->GotoBookmark(bookmarks[i]);
            if (!self || !data) return;
            BuildRowText(line, &fieldNames, ds);
            if (!self || !data) return;
            text += line + u"\r\n";
            ++i;
        }
    }
    Clipboard()->SetAsText(text);
}

void TQxDBGrid::SaveDataToStrings(bool AWithQuestion, Integer AWithColumnHeading, bool ASelectRowsAgain,
                                  bool AShowWaitWin, Integer ALimit, TStrings* AList) {
    TQxGridProfilerSection section(this, u"SaveDataToStrings");
    if (!AList) return;
    AList->Clear();
    TDataSet* ds = GridDataSet();
    TQxDataDataSet* dds = DataDataSet();
    if (!ds || !dds) return;
    if (!ConfirmLargeSelection(AWithQuestion, ALimit)) return;
    TQRLStringList ids;
    // the marks' and the moves' handlers may free the dataset, or the grid with its form: nothing is listed then
    const TSurvival self(this), data(ds);
    FillSortedStringsFromSelectedRows(&ids);
    if (!self || !data) return;
    TQxGridRowsWalk walk(this, ds, IsDataSetSequenced(), false);
    if (!walk.Detach()) return;
    if (ASelectRowsAgain) {
        std::vector<String> keep;
        for (Integer i = 0; i < ids.Count(); ++i) keep.push_back(ids.Strings(i));
        walk.RemarkIDs(std::move(keep));
    }
    TQRLStringList fieldNames;
    String line;
    BuildHeaderLine(line, &fieldNames, ds);
    if (AWithColumnHeading == 2) {
        AList->AddStrings(fieldNames);
        return;
    }
    String text = AWithColumnHeading != 0 ? line + u"\r\n" : String();
    std::unique_ptr<TProgress> progress;
    if (AShowWaitWin) progress = std::make_unique<TProgress>(kCopyText, ids.Count());
    for (Integer i = 0; i < ids.Count(); ++i) {
        const bool found = dds->SeekID(ids.Strings(i));
        if (!self || !data) return;
        if (found) {
            BuildRowText(line, &fieldNames, ds);
            if (!self || !data) return;
            text += line + u"\r\n";
        }
        if (progress) StepWaitWin();
    }
    AList->Add(text);
}

void TQxDBGrid::CopyCellContentToClipboard() {
    TDataSet* ds = GridDataSet();
    if (!ds) return;
    TQxColumn* col = nullptr;
    // The column last pressed counts only while the grid still has it: one deleted since is gone.
    for (Integer i = 0; PressedCol() && i < Columns()->Count(); ++i)
        if (Columns()->Items(i) == PressedCol()) col = Columns()->GetColumn(i);
    if (!col && SelectedIndex() >= 0 && SelectedIndex() < Columns()->Count()) col = Columns()->GetColumn(SelectedIndex());
    if (!col) return;
    String name = col->FieldName();
    if (!name.empty() && name[0] == u'$') {
        String rest = StrRest(name, 2);
        name = StrGetToken(rest, u"$");
    }
    if (name.empty() && col->ColExtender()->Active()) name = col->GetIdentificator();
    if (name.empty()) return;
    String text;
    if (TField* f = ds->FindField(name)) {
        // What data protection hides leaves the grid only as the grid shows it.
        if (!TComponentHelper::DataProtectionAccessibleByField(this, ds, f))
            text = u"*****";
        else if (auto* n = dynamic_cast<TNumericField*>(f))
            text = QxNumericExportText(n);
        else
            text = f->Text();
    } else if (col->ColExtender()->Active()) {
        text = ExtenderCellText(col, ds);
    } else {
        return;
    }
    Clipboard()->SetAsText(text);
}
