#include "controls/uQxFileSelectionDialog.h"

#include <algorithm>

#include "controls/uQCLButton.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLPanel.h"
#include "controls/uQxWaitWin.h"
#include "frame/iTalmyr.h"
#include "gridbase/uVclStringGrid.h"
#include "persist/uParams.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"

TDateTime QxFileInfoDateTime(const TQCLFileInfo& AFileInfo) {
    const auto packed = static_cast<uint32_t>(AFileInfo.Time);
    const Word date = Word(packed >> 16), time = Word(packed & 0xFFFF);
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(Word(1980 + (date >> 9)), Word((date >> 5) & 15), Word(date & 31), d)) return 0;
    if (!TryEncodeTime(Word(time >> 11), Word((time >> 5) & 63), Word((time & 31) * 2), 0, t)) t = 0;
    return d + t;
}

std::vector<Integer> ParseGridColumnWidths(const String& AText, Integer AMaxCount) {
    std::vector<Integer> widths;
    size_t start = 0;
    while (start < AText.size() && Integer(widths.size()) < AMaxCount) {
        size_t end = AText.find(u';', start);
        if (end == String::npos) end = AText.size();
        Integer width = 0;
        if (!TryStrToInt(Trim(AText.substr(start, end - start)), width) || width < 1 || width > 9999) width = 0;
        widths.push_back(width);
        start = end + 1;
    }
    return widths;
}

// ---- TQxCustomSelectionDialog ---------------------------------------------------------------------------------------
TQxCustomSelectionDialog::TQxCustomSelectionDialog(TComponent* AOwner) : TModalDialog(AOwner) {
    SetName(u"QxCustomSelectionDialog");
    SetCaption(u"QxCustomSelectionDialog");
    SetClientSize(440, 255);
    grdList = new TQVclStringGrid(pnClient);
    grdList->SetName(u"grdList");
    grdList->SetParent(pnClient);
    grdList->SetBounds(5, 5, 430, 215);
    grdList->SetAlign(alClient);
    grdList->SetTabOrder(0);
    grdList->SetFixedCols(1);
    grdList->SetFixedRows(1);
    grdList->SetColCount(1);
    grdList->SetRowCount(2);
    grdList->SetColWidths(0, 11);
    grdList->SetOptions(TGridOptions{goFixedVertLine, goFixedHorzLine, goVertLine, goHorzLine, goColSizing,
                                     goRowSelect, goFixedColClick});
    grdList->OnDblClick = TNotifyEvent(this, &TQxCustomSelectionDialog::grdListDblClick);
    ActualizeButtonsPanel();
}

void TQxCustomSelectionDialog::grdListDblClick(TObject*) {
    if (btnOK->Enabled()) btnOK->Click();
}

// ---- TQxMemorySelectionDialog ---------------------------------------------------------------------------------------
TQxMemorySelectionDialog::TQxMemorySelectionDialog(TComponent* AOwner) : TQxCustomSelectionDialog(AOwner) {
    SetName(u"QxMemorySelectionDialog");
    SetCaption(u"QxMemorySelectionDialog");
    grdList->OnFixedCellClick = TFixedCellClickEvent(this, &TQxMemorySelectionDialog::TitleClick);
}

void TQxMemorySelectionDialog::SetFields(const std::vector<String>& ANames, const std::vector<String>& ALabels) {
    fFields = ANames;
    fRows.clear();
    grdList->SetColCount(Integer(ANames.size()) + 1);
    for (size_t i = 0; i < ALabels.size(); ++i) grdList->SetCells(Integer(i) + 1, 0, ALabels[i]);
    Resync();
}

Integer TQxMemorySelectionDialog::FieldIndex(const String& AName) const {
    for (size_t i = 0; i < fFields.size(); ++i)
        if (SameText(fFields[i], AName)) return Integer(i);
    return -1;
}

void TQxMemorySelectionDialog::EmptyRows() {
    fRows.clear();
    Resync();
}

void TQxMemorySelectionDialog::AppendRow(const std::vector<String>& AValues) {
    std::vector<String> row(AValues);
    row.resize(fFields.size());
    fRows.push_back(std::move(row));
}

String TQxMemorySelectionDialog::FieldValue(Integer ARow, const String& AName) const {
    const Integer f = FieldIndex(AName);
    if (ARow < 0 || ARow >= RecordCount() || f < 0) return String();
    return fRows[size_t(ARow)][size_t(f)];
}

Integer TQxMemorySelectionDialog::RecNo() const { return fRows.empty() ? -1 : grdList->Row() - 1; }

void TQxMemorySelectionDialog::SetRecNo(Integer ARow) {
    if (ARow >= 0 && ARow < RecordCount()) grdList->SetRow(ARow + 1);
}

void TQxMemorySelectionDialog::SortOn(const String& AField) {
    const Integer f = FieldIndex(AField);
    if (f < 0) return;
    std::stable_sort(fRows.begin(), fRows.end(), [f](const std::vector<String>& A, const std::vector<String>& B) {
        return AnsiCompareText(A[size_t(f)], B[size_t(f)]) < 0;
    });
}

void TQxMemorySelectionDialog::Resync() {
    const Integer current = RecNo();
    grdList->SetRowCount(std::max<Integer>(2, RecordCount() + 1));
    for (Integer r = 0; r < std::max<Integer>(1, RecordCount()); ++r)
        for (size_t c = 0; c < fFields.size(); ++c)
            grdList->SetCells(Integer(c) + 1, r + 1, r < RecordCount() ? fRows[size_t(r)][c] : String());
    if (current >= 0 && current < RecordCount()) SetRecNo(current);
    else if (RecordCount() > 0) SetRecNo(0);
}

void TQxMemorySelectionDialog::TitleClick(TObject*, Integer ACol, Integer ARow) {
    if (ARow != 0 || ACol < 1 || ACol > Integer(fFields.size())) return;
    SortOn(fFields[size_t(ACol - 1)]);
    Resync();
}

String TQxMemorySelectionDialog::RowText(Integer ARow) const {
    String text;
    for (const String& v : fRows[size_t(ARow)]) text += (text.empty() ? String() : u"    ") + v;
    return text;
}

void TQxMemorySelectionDialog::DescribeQuestion(TInteractionQuestion& q) {
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = Caption();
    q.Text = QuestionText();
    q.Input = TInteractionInput::iiList;
    q.Items.clear();
    for (Integer r = 0; r < RecordCount(); ++r) q.Items.push_back(RowText(r));
    q.DefaultButton = RecNo();
}

TModalResult TQxMemorySelectionDialog::TakeAnswer(const TInteractionQuestion&, Integer answer, const String&) {
    if (answer < 0 || answer >= RecordCount()) return mrCancel;
    SetRecNo(answer);
    return mrOk;
}

TModalResult TQxMemorySelectionDialog::ShowOnTerminal(std::FILE*, std::FILE*) {
    TInteractionQuestion q;
    DescribeQuestion(q);
    return TakeAnswer(q, AskInteraction(q), String());
}

// ---- TQxFileSelectionDialog -----------------------------------------------------------------------------------------
TQxFileSelectionDialog::TQxFileSelectionDialog(TComponent* AOwner) : TQxMemorySelectionDialog(AOwner) {
    SetName(u"QxFileSelectionDialog");
    SetCaption(u"QxFileSelectionDialog");
    FileIterator = new TQCLFileIterator(this);
    FileIterator->SetName(u"FileIterator");
    FileIterator->SetOptions(TQCLFileIteratorOptions{fiPath, fiDetails});
    FileIterator->OnActivate = TNotifyEvent(this, &TQxFileSelectionDialog::FileIteratorActivate);
    FileIterator->OnAddFileQuery = TQCLAddFileQueryEvent(this, &TQxFileSelectionDialog::FileIteratorAddFileQuery);
    FileIterator->OnAddFile = TQCLAddFileEvent(this, &TQxFileSelectionDialog::FileIteratorAddFile);
    SetFields({u"FileName", u"Description"}, {u"Názov súboru", u"Popis"});
    grdList->SetColWidths(1, 30 * 7 + 4);
    grdList->SetColWidths(2, 190);
    OnShow = TNotifyEvent(this, &TQxFileSelectionDialog::FormShow);
}

TQxFileSelectionDialog::~TQxFileSelectionDialog() {
    if (fParamsEx) {
        try {
            SaveLayout();
        } catch (const Exception&) {
            // the layout is a convenience; losing it must not break the dialog's end
        }
    }
}

bool TQxFileSelectionDialog::MatchesFileMask(const String& AFileName, const String& AMasks) {
    // only the name decides: a dot in a folder's name must not hide the files without an extension
    String name = AnsiUpperCase(ExtractFileName(AFileName));
    if (name.find(u'.') == String::npos) name += u'.';
    size_t start = 0;
    while (start <= AMasks.size()) {
        size_t end = AMasks.find(u';', start);
        if (end == String::npos) end = AMasks.size();
        const String mask = AnsiUpperCase(Trim(AMasks.substr(start, end - start)));
        if (!mask.empty() && MatchesMask(name, mask)) return true;
        start = end + 1;
        if (Trim(AMasks.substr(std::min(start, AMasks.size()))).empty()) break;
    }
    return false;
}

void TQxFileSelectionDialog::FileIteratorActivate(TObject*) { EmptyRows(); }

void TQxFileSelectionDialog::FileIteratorAddFileQuery(TObject*, const String& FileName, const TQCLFileInfo&,
                                                      bool& CanAdd) {
    CanAdd = MatchesFileMask(FileName, fFileMask);
    ::ProcessMessages();
}

void TQxFileSelectionDialog::FileIteratorAddFile(TObject*, const String& FileName, const TQCLFileInfo& FileInfo) {
    String description;
    if (fGetDescriptionRountine) description = fGetDescriptionRountine(FileName, FileInfo);
    else if (fGetDescriptionWithContextRountine)
        description = fGetDescriptionWithContextRountine(FileName, FileInfo, Context());
    AppendRow({ExtractFileName(FileName), description});
}

void TQxFileSelectionDialog::FormShow(TObject* Sender) {
    TQxCustomModalDialog::FormShow(Sender);
    if (fParamsEx) LoadLayout();
    else {
        // the last column fills the grid
        Integer others = 0;
        for (Integer c = 0; c + 1 < grdList->ColCount(); ++c) others += grdList->GetColWidths(c) + 1;
        grdList->SetColWidths(grdList->ColCount() - 1, std::max(100, grdList->ClientWidth() - others - 1));
    }
}

namespace {
TQxParameters* SubList(TQxParameters* AParams) {
    return AParams->GetOrCreateParam(dtList, u"FileSelDialogForm")->AsList();
}
} // namespace

void TQxFileSelectionDialog::LoadLayout() {
    SetBorderStyle(bsSizeable);
    TQxParameters* sub = SubList(fParamsEx);
    if (sub->ParamByName(u"Width") && sub->ParamByName(u"Height")) {
        const TRect work = Screen()->MonitorFromPoint(TPoint{Left(), Top()}).WorkareaRect;
        const Integer w = std::clamp(sub->ParamAsInteger(u"Width", Width()), 100, std::max(100, work.Width()));
        const Integer h = std::clamp(sub->ParamAsInteger(u"Height", Height()), 100, std::max(100, work.Height()));
        // a stored place off every screen comes back onto the work area
        const Integer l = std::clamp(sub->ParamAsInteger(u"Left", Left()), work.Left, std::max(work.Left, work.Right - w));
        const Integer t = std::clamp(sub->ParamAsInteger(u"Top", Top()), work.Top, std::max(work.Top, work.Bottom - h));
        SetBounds(l, t, w, h);
    }
    const std::vector<Integer> widths = ParseGridColumnWidths(sub->ParamAsString(u"GridColumns", String()),
                                                              grdList->ColCount() - 1);
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0) grdList->SetColWidths(Integer(i) + 1, widths[i]);
}

void TQxFileSelectionDialog::SaveLayout() {
    TQxParameters* sub = SubList(fParamsEx);
    sub->GetOrCreateParam(dtInteger, u"Top")->SetAsInteger(Top());
    sub->GetOrCreateParam(dtInteger, u"Left")->SetAsInteger(Left());
    sub->GetOrCreateParam(dtInteger, u"Width")->SetAsInteger(Width());
    sub->GetOrCreateParam(dtInteger, u"Height")->SetAsInteger(Height());
    sub->GetOrCreateParam(dtInteger, u"State")->SetAsInteger(Integer(WindowState()));
    String columns;
    for (Integer c = 1; c < grdList->ColCount(); ++c) columns += IntToStr(grdList->GetColWidths(c)) + u";";
    sub->GetOrCreateParam(dtString, u"GridColumns")->SetAsString(columns);
}

String TQxFileSelectionDialog::RowText(Integer ARow) const {
    const String& name = fRows[size_t(ARow)][0];
    const String& description = fRows[size_t(ARow)][1];
    return description.empty() ? name : name + u"    " + description;
}

String TQxFileSelectionDialog::QuestionText() const {
    return IncludeTrailingPathDelimiter(FileIterator->RootFolder()) + fFileMask;
}

String QxFileSelectionDialog(TCustomForm* AParentForm, const String& ACaption, const String& ARootFolder,
                             const String& AFileMask, const TQxGetFileDescriptionRoutine& AGetDescription,
                             const String& ADefaultFileName, TQxParameters* AParamsEx) {
    std::unique_ptr<TQxFileSelectionDialog> dialog(new TQxFileSelectionDialog(nullptr));
    dialog->SetCaption(ACaption);
    dialog->FileIterator->SetRootFolder(ARootFolder);
    dialog->fFileMask = AFileMask;
    dialog->fGetDescriptionRountine = AGetDescription;
    if (!AGetDescription) dialog->grdList->SetColCount(2);
    dialog->fParamsEx = AParamsEx;
    StartWaitWin(u"Načítanie dát", u"Prebieha načítanie dát.", 0);
    try {
        if (DirectoryExists(ARootFolder)) dialog->FileIterator->Iterate();
    } catch (...) {
        // the wait window goes whatever happened to the listing
        StopWaitWin(100);
        throw;
    }
    StopWaitWin(100);
    dialog->SortOn(u"FileName");
    Integer current = 0;
    if (!ADefaultFileName.empty())
        for (Integer r = 0; r < dialog->RecordCount(); ++r)
            if (dialog->FieldValue(r, u"FileName") == ADefaultFileName) {
                current = r;
                break;
            }
    dialog->Resync();
    dialog->SetRecNo(current);
    if (QCLDialog::ShowModal(dialog.get(), AParentForm) != mrOk) return String();
    if (dialog->IsEmpty()) return String();
    return TrimAddBackslash(ARootFolder) + dialog->FieldValue(dialog->RecNo(), u"FileName");
}
