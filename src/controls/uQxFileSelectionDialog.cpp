/*
 * Builds modal dialogs around a grid, a navigator and a memory dataset, and lets the user pick one
 * file of a folder. QxFileSelectionDialog drives the work: it sets folder, mask and description
 * routine on a new dialog, runs the iterator, whose events filter the files and append rows, then
 * sorts, shows the dialog and joins the chosen name to the folder. The dataset's cursor is the
 * selection throughout. The layout is read from fParamsEx when the form shows and written back
 * when the dialog is destroyed.
 */
#include "controls/uQxFileSelectionDialog.h"

#include <algorithm>

#include "controls/iQCLFunc.h"
#include "controls/iShowWindowsACe.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLPanel.h"
#include "controls/uQxWaitWin.h"
#include "frame/iTalmyr.h"
#include "gridbase/uVclDBGrids.h"
#include "persist/uParams.h"
#include "platform/db/DB.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/StdCtrls.h"
#include "runtime/uCoreFunc.h"
#include "runtime/uCoreUtils.h"

// The high word holds the date (seven bits of years since 1980, four of month, five of day), the
// low word the time (five bits of hours, six of minutes, five of two-second steps). So 0x5A21 and
// 0x644E give 1 January 2025, 12:34:28. An impossible date, such as month 0, gives 0 for the whole
// value.
TDateTime QxFileInfoDateTime(const TQCLFileInfo& AFileInfo) {
    const auto packed = static_cast<uint32_t>(AFileInfo.Time);
    const Word date = Word(packed >> 16), time = Word(packed & 0xFFFF);
    TDateTime d = 0, t = 0;
    if (!TryEncodeDate(Word(1980 + (date >> 9)), Word((date >> 5) & 15), Word(date & 31), d)) return 0;
    // An impossible time, such as a step count of 30 (60 seconds), falls back to midnight and
    // keeps the date.
    if (!TryEncodeTime(Word(time >> 11), Word((time >> 5) & 63), Word((time & 31) * 2), 0, t)) t = 0;
    return d + t;
}

// Entries keep their position, so a bad one yields 0 instead of being dropped: "120;;x;80" gives
// 120, 0, 0, 80. A closing ";" adds no entry, because the loop ends when start reaches the end of
// the text.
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

// ---- the parts that later libraries install -----------------------------------------------------------------------
namespace {
// Null until the sort procedure is set; SortOn raises in that case instead of leaving the rows
// unsorted.
TQxDataSetSortProc gSortProc = nullptr;

const char16_t* const SNoPart = u"Výberový dialóg nemá k dispozícii %s.";

// Makes a component from its registered class name, so this code needs no link to the class
// itself. An unknown name and an object that is no T both end in the exception; the unsuitable
// object is deleted first, so that it doesn't stay with its owner.
template <class T> T* NewRegistered(const char16_t* AClassName, TComponent* AOwner) {
    TClass cls = GetClass(AClassName);
    TComponent* made = cls ? CreateComponent(cls, AOwner) : nullptr;
    auto* result = dynamic_cast<T*>(made);
    if (!result) {
        delete made;
        throw EQxSelectionDialog(Format(SNoPart, {String(AClassName)}));
    }
    return result;
}

// Sets a published property by its name, as a form's resource would.
void SetProp(TObject* AInstance, const String& AName, const Variant& AValue) { SetPropValue(AInstance, AName, AValue); }
} // namespace

void SetMemoryDataSetSortProc(TQxDataSetSortProc AProc) { gSortProc = AProc; }

// ---- TQxCustomSelectionDialog ---------------------------------------------------------------------------------------
TQxCustomSelectionDialog::TQxCustomSelectionDialog(TComponent* AOwner) : TModalDialog(AOwner) {
    SetName(u"QxCustomSelectionDialog");
    SetCaption(u"QxCustomSelectionDialog");
    SetClientSize(440, 255);
    pnButtons->SetLeft(192);

    dsMain = new TDataSource(this);
    dsMain->SetName(u"dsMain");

    grdList = NewRegistered<TQVclCustomDBGrid>(u"TQxDBGrid", this);
    grdList->SetName(u"grdList");
    grdList->SetParent(pnClient);
    grdList->SetBounds(5, 5, 430, 187);
    grdList->SetAlign(alClient);
    grdList->SetDataSource(dsMain);
    grdList->SetOptions(TDBGridOptions{dgTitles, dgIndicator, dgColumnResize, dgColLines, dgRowLines, dgRowSelect,
                                       dgAlwaysShowSelection, dgConfirmDelete, dgCancelOnExit});
    grdList->TitleFont()->SetName(u"MS Shell Dlg 2");
    grdList->TitleFont()->SetHeight(-11);
    grdList->SetTabOrder(0);
    grdList->OnDblClick = TNotifyEvent(this, &TQxCustomSelectionDialog::grdListDblClick);

    // Held as a plain TWinControl, so the navigator's own properties are set by name below.
    dbNavigator = NewRegistered<TWinControl>(u"TQxDBNavigator", this);
    dbNavigator->SetName(u"dbNavigator");
    dbNavigator->SetParent(pnClient);
    dbNavigator->SetBounds(5, 192, 120, 28);
    dbNavigator->SetAlign(alBottom);
    SetObjectProp(dbNavigator, GetPropInfo(dbNavigator, u"DataSource"), dsMain);
    // qxnbFirst, qxnbPrior, qxnbNext, qxnbLast and qxnbFind: the navigator keeps its buttons as bits 0-3 and 6
    SetProp(dbNavigator, u"VisibleButtons", Variant(Integer(0x4F)));
    SetObjectProp(dbNavigator, GetPropInfo(dbNavigator, u"QxDBGrid"), grdList);
    SetProp(dbNavigator, u"BtnCaptionType", Variant(String(u"qxnbtText")));
    SetProp(dbNavigator, u"BtnMoveCaptionType", Variant(String(u"qxnbtGlypth")));
    SetProp(dbNavigator, u"BtnWidth", Variant(Integer(50)));
    SetProp(dbNavigator, u"BtnMoveWidth", Variant(Integer(24)));
    SetProp(dbNavigator, u"ReadOnly", Variant(false));
    dbNavigator->SetShowHint(true);
    dbNavigator->SetTabOrder(1);
    ActualizeButtonsPanel();
}

void TQxCustomSelectionDialog::grdListDblClick(TObject*) {
    // Goes through the button, so a double click does what OK does, and nothing while OK is
    // disabled.
    if (btnOK->Enabled()) btnOK->Click();
}

// ---- TQxMemorySelectionDialog ---------------------------------------------------------------------------------------
TQxMemorySelectionDialog::TQxMemorySelectionDialog(TComponent* AOwner) : TQxCustomSelectionDialog(AOwner) {
    SetName(u"QxMemorySelectionDialog");
    SetCaption(u"QxMemorySelectionDialog");
    grdList->SetReadOnly(true);
    dtMain = NewRegistered<TDataSet>(u"TQxMemoryDataset", this);
    dtMain->SetName(u"dtMain");
    dsMain->SetDataSet(dtMain);
}

void TQxMemorySelectionDialog::SortOn(const String& AFieldNames) {
    if (!gSortProc) throw EQxSelectionDialog(Format(SNoPart, {String(u"TQxMemoryDataset")}));
    gSortProc(dtMain, AFieldNames, true);
}

// Joins the texts of the visible fields with four spaces. The separator is added once there is
// text, so empty leading fields don't indent the line.
String TQxMemorySelectionDialog::RowText() const {
    String text;
    for (TField* f : *dtMain->Fields())
        if (f->Visible()) text += (text.empty() ? String() : u"    ") + f->DisplayText();
    return text;
}

// Offers the rows as a list, one item for each row in dataset order. An item's number is therefore
// the row's distance from the first one, which is what TakeAnswer counts on.
void TQxMemorySelectionDialog::DescribeQuestion(TInteractionQuestion& q) {
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = Caption();
    q.Text = QuestionText();
    q.Input = TInteractionInput::iiList;
    q.Items.clear();
    q.DefaultButton = -1;
    // Without rows the question goes out with an empty list and no default.
    if (!dtMain->Active() || dtMain->IsEmpty()) return;
    // The walk below moves the cursor, so the current row is remembered to become the default item
    // and to be returned to. The controls are disabled meanwhile, so that the grid doesn't follow
    // the walk.
    const TBookmark current = dtMain->GetBookmark();
    dtMain->DisableControls();
    try {
        for (dtMain->First(); !dtMain->Eof(); dtMain->Next()) {
            if (dtMain->CompareBookmarks(dtMain->GetBookmark(), current) == 0) q.DefaultButton = Integer(q.Items.size());
            q.Items.push_back(RowText());
        }
        dtMain->GotoBookmark(current);
    } catch (...) {
        // The disabling is counted by the dataset, so it has to be undone on failure too, or the
        // grid would stay frozen.
        dtMain->EnableControls();
        throw;
    }
    dtMain->EnableControls();
}

// Turns an item number back into a cursor position, where the caller reads the chosen row. A
// negative number means cancel.
TModalResult TQxMemorySelectionDialog::TakeAnswer(const TInteractionQuestion&, Integer answer, const String&) {
    if (answer < 0 || !dtMain->Active()) return mrCancel;
    dtMain->First();
    // MoveBy tells how far it got: answer 5 with three rows falls short and cancels. On an empty
    // dataset answer 0 moves the full distance of 0, so Eof has to catch that case.
    if (dtMain->MoveBy(answer) != answer || dtMain->Eof()) return mrCancel;
    return mrOk;
}

// Builds the same question as the other drivers get and leaves the asking to AskInteraction; the
// two streams are not used.
TModalResult TQxMemorySelectionDialog::ShowOnTerminal(std::FILE*, std::FILE*) {
    TInteractionQuestion q;
    DescribeQuestion(q);
    return TakeAnswer(q, AskInteraction(q), String());
}

// ---- TQxFileSelectionDialog -----------------------------------------------------------------------------------------
namespace {
TWideStringField* NewField(TComponent* AOwner, TDataSet* ADataSet, const String& AName, const String& ALabel) {
    auto* f = new TWideStringField(AOwner);
    // Prefixed with the dataset's name, which gives component names such as "dtMainFileName".
    f->SetName(ADataSet->Name() + AName);
    f->SetFieldName(AName);
    f->SetDisplayLabel(ALabel);
    f->SetSize(100);
    f->SetDataSet(ADataSet);
    return f;
}
} // namespace

TQxFileSelectionDialog::TQxFileSelectionDialog(TComponent* AOwner) : TQxMemorySelectionDialog(AOwner) {
    SetName(u"QxFileSelectionDialog");
    SetCaption(u"QxFileSelectionDialog");
    dtMainFileName = NewField(this, dtMain, u"FileName", u"Názov súboru");
    dtMainFileName->SetDisplayWidth(30);
    dtMainDescription = NewField(this, dtMain, u"Description", u"Popis");
    // The order matters: QxFileSelectionDialog hides the description column by its index 1.
    for (const char16_t* name : {u"FileName", u"Description"}) grdList->Columns()->Add()->SetFieldName(name);
    SetProp(grdList, u"TitleButtons", Variant(true));
    FileIterator = new TQCLFileIterator(this);
    FileIterator->SetName(u"FileIterator");
    FileIterator->SetOptions(TQCLFileIteratorOptions{fiPath, fiDetails});
    FileIterator->OnActivate = TNotifyEvent(this, &TQxFileSelectionDialog::FileIteratorActivate);
    FileIterator->OnAddFileQuery = TQCLAddFileQueryEvent(this, &TQxFileSelectionDialog::FileIteratorAddFileQuery);
    FileIterator->OnAddFile = TQCLAddFileEvent(this, &TQxFileSelectionDialog::FileIteratorAddFile);
    OnShow = TNotifyEvent(this, &TQxFileSelectionDialog::FormShow);
    // Runs last, because it opens the dataset, and both fields must be attached by then.
    FormCreate(this);
}

// The layout is saved from here, while the grid and its columns still exist; the base destructors
// come afterwards.
TQxFileSelectionDialog::~TQxFileSelectionDialog() { FormDestroy(this); }

void TQxFileSelectionDialog::FormCreate(TObject*) {
    fParamsEx = nullptr;
    dtMain->Open();
}

void TQxFileSelectionDialog::FormDestroy(TObject*) {
    // Not tied to the dialog's result, so a cancelled dialog saves its layout as well. The
    // parameter list must outlive the dialog.
    if (fParamsEx) {
        try {
            SaveLayout();
        } catch (const Exception&) {
            // the layout is a convenience; losing it must not break the dialog's end
        }
        fParamsEx = nullptr;
    }
    // The grid is cut off from the dataset before it closes, so that it doesn't react to the
    // closing.
    dsMain->SetDataSet(nullptr);
    dtMain->Close();
}

bool TQxFileSelectionDialog::MatchesFileMask(const String& AFileName, const String& AMasks) {
    // only the name decides: a dot in a folder's name must not hide the files without an extension
    String name = AnsiUpperCase(ExtractFileName(AFileName));
    // A name without an extension gets a closing dot, so "README" is compared as "README." and
    // fits "*." as well as "*.*".
    if (name.find(u'.') == String::npos) name += u'.';
    size_t start = 0;
    // Takes the masks one by one, trimmed and in upper case like the name. Blank entries are
    // skipped, so an empty mask text matches no file.
    while (start <= AMasks.size()) {
        size_t end = AMasks.find(u';', start);
        if (end == String::npos) end = AMasks.size();
        const String mask = AnsiUpperCase(Trim(AMasks.substr(start, end - start)));
        if (!mask.empty() && MatchesMask(name, mask)) return true;
        start = end + 1;
        // Stops when just blanks are left. After the last mask start is one past the end of the
        // text, where substr would throw, hence the min.
        if (Trim(AMasks.substr(std::min(start, AMasks.size()))).empty()) break;
    }
    return false;
}

void TQxFileSelectionDialog::FileIteratorActivate(TObject*) {
    // closing the memory dataset drops its records
    dtMain->Close();
    dtMain->Open();
}

void TQxFileSelectionDialog::FileIteratorAddFileQuery(TObject*, const String& FileName, const TQCLFileInfo&,
                                                      bool& CanAdd) {
    // Messages are processed after each file, so windows stay alive during a long listing. Other
    // handlers may therefore run in the middle of it.
    CanAdd = MatchesFileMask(FileName, fFileMask);
    ::ProcessMessages();
}

// The row is posted with its name before the description is asked for, so a failing routine still
// leaves the file listed. When both routines are set, the one without context wins.
void TQxFileSelectionDialog::FileIteratorAddFile(TObject*, const String& FileName, const TQCLFileInfo& FileInfo) {
    dtMain->Append();
    dtMainFileName->SetAsString(ExtractFileName(FileName));
    dtMain->Post();
    if (!fGetDescriptionRountine && !fGetDescriptionWithContextRountine) return;
    // asked before the row is edited: a failing routine leaves no row in edit state
    const String description = fGetDescriptionRountine
                                   ? fGetDescriptionRountine(FileName, FileInfo)
                                   : fGetDescriptionWithContextRountine(FileName, FileInfo, Context());
    dtMain->Edit();
    dtMainDescription->SetAsString(description);
    dtMain->Post();
}

void TQxFileSelectionDialog::FormShow(TObject* Sender) {
    TQxCustomModalDialog::FormShow(Sender);
    // Depends on fParamsEx being set between construction and showing. With parameters the stored
    // column widths apply, and the last column is not stretched over them.
    if (fParamsEx) LoadLayout();
    else StretchLastColumn();
}

namespace {
// Creates the list on first use, so LoadLayout finds an empty list there and keeps the dialog's
// own placement.
TQxParameters* SubList(TQxParameters* AParams) {
    return AParams->GetOrCreateParam(dtList, u"FileSelDialogForm")->AsList();
}
} // namespace

void TQxFileSelectionDialog::LoadLayout() {
    SetBorderStyle(bsSizeable);
    TQxParameters* sub = SubList(fParamsEx);
    // A placement counts when both sizes are stored; otherwise position, size and state stay as
    // they are, while the column widths below are still read.
    if (sub->ParamByName(u"Width") && sub->ParamByName(u"Height")) {
        // the placement is kept relative to the primary monitor's work area, as every form's placement
        const TPoint zero = QCLRect::GetPrimaryMonitorZeroPoint();
        const TRect work = Screen()->MonitorFromPoint(TPoint{Left(), Top()}).WorkareaRect;
        // The inner max keeps the upper limit from falling below 100, since std::clamp needs its
        // limits in order.
        const Integer w = std::clamp(sub->ParamAsInteger(u"Width", Width()), 100, std::max(100, work.Width()));
        const Integer h = std::clamp(sub->ParamAsInteger(u"Height", Height()), 100, std::max(100, work.Height()));
        // a stored place off every screen comes back onto the work area
        const Int64 storedLeft = Int64(sub->ParamAsInteger(u"Left", Left() - zero.X)) + zero.X;
        const Int64 storedTop = Int64(sub->ParamAsInteger(u"Top", Top() - zero.Y)) + zero.Y;
        // The sums above are made in Int64, so an extreme stored number can't overflow. With a
        // work area from 0 to 1920 and a width of 600 the left edge stays within 0 to 1320: 5000
        // becomes 1320 and -300 becomes 0.
        const Integer l = Integer(std::clamp<Int64>(storedLeft, work.Left, std::max(work.Left, work.Right - w)));
        const Integer t = Integer(std::clamp<Int64>(storedTop, work.Top, std::max(work.Top, work.Bottom - h)));
        SetBounds(l, t, w, h);
        // the state is a show command: a dialog left maximised comes back maximised
        if (sub->ParamAsInteger(u"State", SW_SHOWNORMAL) == SW_SHOWMAXIMIZED) SetWindowState(wsMaximized);
    }
    TDBGridColumns* columns = grdList->Columns();
    const std::vector<Integer> widths =
        ParseGridColumnWidths(sub->ParamAsString(u"GridColumns", String()), columns->Count());
    // The column count passed to the parser keeps the index in range; a 0 leaves that column's
    // width alone.
    for (size_t i = 0; i < widths.size(); ++i)
        if (widths[i] > 0) columns->Items(Integer(i))->ApplyWidth(widths[i]);
}

void TQxFileSelectionDialog::SaveLayout() {
    TQxParameters* sub = SubList(fParamsEx);
    // the restored rectangle (a maximised dialog keeps the size it returns to) and the state as a show command
    TRect restored = BoundsRect();
    WINDOWPLACEMENT placement;
    // HandleAllocated is asked first, because reading Handle would create a window just to measure
    // it. Without a window the plain bounds are saved.
    if (HandleAllocated() && GetWindowPlacement(Handle(), placement)) restored = placement.rcNormalPosition;
    const TPoint zero = QCLRect::GetPrimaryMonitorZeroPoint();
    // Stored relative to the zero point that LoadLayout adds again: with a zero point of 40, a
    // left edge of 340 is kept as 300.
    sub->GetOrCreateParam(dtInteger, u"Top")->SetAsInteger(restored.Top - zero.Y);
    sub->GetOrCreateParam(dtInteger, u"Left")->SetAsInteger(restored.Left - zero.X);
    sub->GetOrCreateParam(dtInteger, u"Width")->SetAsInteger(restored.Width());
    sub->GetOrCreateParam(dtInteger, u"Height")->SetAsInteger(restored.Height());
    // LoadLayout acts on the maximised state alone, so a dialog saved as minimised opens in its
    // normal state.
    const Integer state = WindowState() == wsMaximized   ? SW_SHOWMAXIMIZED
                          : WindowState() == wsMinimized ? SW_SHOWMINIMIZED
                                                         : SW_SHOWNORMAL;
    sub->GetOrCreateParam(dtInteger, u"State")->SetAsInteger(state);
    String columns;
    // Hidden columns are written too, so that each width stays at its column's index. Widths of
    // 200 and 150 give "200;150;".
    for (Integer c = 0; c < grdList->Columns()->Count(); ++c)
        columns += IntToStr(grdList->Columns()->Items(c)->Width()) + u";";
    sub->GetOrCreateParam(dtString, u"GridColumns")->SetAsString(columns);
}

// Reads the two fields directly; a file without a description shows its bare name, with no
// trailing blanks.
String TQxFileSelectionDialog::RowText() const {
    const String name = dtMainFileName->AsString();
    const String description = dtMainDescription->AsString();
    return description.empty() ? name : name + u"    " + description;
}

void TQxFileSelectionDialog::StretchLastColumn() {
    // the last shown column takes what the others leave of the grid, at least 100
    TDBGridColumns* columns = grdList->Columns();
    TColumn* last = nullptr;
    // The extra 1 here and for each column is the dividing line. With a 430-pixel grid, an
    // 11-pixel indicator and a first column of 200, others reaches 12 + 201 = 213 and the last
    // column gets 430 - 213 - 1 = 216.
    Integer others = (grdList->Options().Contains(dgIndicator) ? grdList->IndicatorWidth() + 1 : 0);
    for (Integer c = 0; c < columns->Count(); ++c) {
        TColumn* column = columns->Items(c);
        if (!column->Visible()) continue;
        // A column's width is added once a later visible one turns up, so the last visible column
        // is left out of the sum. With the description hidden, the name column is the one
        // stretched.
        if (last) others += last->Width() + 1;
        last = column;
    }
    if (last) last->ApplyWidth(std::max(100, grdList->ClientWidth() - others - 1));
}

String TQxFileSelectionDialog::QuestionText() const {
    return IncludeTrailingPathDelimiter(FileIterator->RootFolder()) + fFileMask;
}

String QxFileSelectionDialog(TCustomForm* AParentForm, const String& ACaption, const String& ARootFolder,
                             const String& AFileMask, const TQxGetFileDescriptionRoutine& AGetDescription,
                             const String& ADefaultFileName, TQxParameters* AParamsEx) {
    // the listing's wait window runs the parent's handlers, which may free it: a freed parent is no parent to
    // show over
    const bool sentinel = IsParentFormSentinel(AParentForm);
    const TSurvival parentAlive(sentinel ? nullptr : AParentForm);
    std::unique_ptr<TQxFileSelectionDialog> dialog(new TQxFileSelectionDialog(nullptr));
    dialog->SetCaption(ACaption);
    dialog->FileIterator->SetRootFolder(ARootFolder);
    dialog->fFileMask = AFileMask;
    dialog->fGetDescriptionRountine = AGetDescription;
    // Without a routine the description column would be blank in all rows.
    if (!AGetDescription) dialog->grdList->Columns()->Items(1)->SetVisible(false);
    // Must come after construction, because FormCreate clears the field. From here on the
    // destructor writes the layout into AParamsEx.
    dialog->fParamsEx = AParamsEx;
    StartWaitWin(u"Načítanie dát", u"Prebieha načítanie dát.", 0);
    try {
        // A missing folder is no error: the rows stay empty and the user gets the same note as for
        // a folder without matching files.
        if (DirectoryExists(ARootFolder)) dialog->FileIterator->Iterate();
    } catch (...) {
        // the wait window goes whatever happened to the listing
        StopWaitWin(100);
        throw;
    }
    StopWaitWin(100);
    TDataSet* rows = dialog->dtMain;
    dialog->SortOn(u"FileName");
    // Sorted before this, so the default file is sought in the final order. If it isn't listed,
    // the first row is selected.
    if (ADefaultFileName.empty() || !rows->Locate(u"FileName", Variant(ADefaultFileName), 0)) rows->First();
    rows->Resync(0);
    // an empty grid shows one blank row, as if there were a file to take: the person is told instead
    const String nothing = Format(u"V zložke %s nie je žiadny súbor %s.", {ARootFolder, AFileMask});
    if (rows->IsEmpty()) {
        dialog->grdList->SetVisible(false);
        dialog->dbNavigator->SetVisible(false);
        // Owned by the dialog and freed with it; it fills the client area in place of the hidden
        // grid and navigator.
        auto* note = new TLabel(dialog.get());
        note->SetName(u"lblNothing");
        note->SetParent(dialog->pnClient);
        note->SetAlign(alClient);
        note->SetAlignment(taCenter);
        note->SetLayout(tlCenter);
        note->SetWordWrap(true);
        // An "&" in a folder or mask is shown as it stands instead of underlining the next letter.
        note->SetShowAccelChar(false);
        note->SetCaption(nothing);
    }
    if (QCLDialog::ShowModal(dialog.get(), sentinel || parentAlive ? AParentForm : nullptr) != mrOk) return String();
    // OK can still be the result with no rows. Without this check the bare folder would be
    // returned as if it were a file.
    if (rows->IsEmpty()) {
        ShowMsg(ACaption, nothing + u"\r\nNebol vybraný žiadny súbor.", QRLMessageBox::mdInformation, nullptr,
                false, 0);
        return String();
    }
    // the rows come from the folder as given, which may end in a blank: the path is joined to that folder
    const String folder =
        DirectoryExists(ARootFolder) ? IncludeTrailingPathDelimiter(ARootFolder) : TrimAddBackslash(ARootFolder);
    // The cursor still stands on the row the user left it on. It is read here, before the dialog
    // goes out of scope and takes the dataset with it.
    return folder + dialog->dtMainFileName->AsString();
}
