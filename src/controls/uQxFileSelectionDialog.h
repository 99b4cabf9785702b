// The selection dialogs: a modal dialog with a grid of rows to pick one from, and the file-selection
// dialog that fills the rows with the files of one folder that match a mask, with a description column.
#pragma once

#include <functional>
#include <vector>

#include "controls/uModalDialog.h"
#include "controls/uQCLFileIterator.h"

class TDataSet;
class TDataSource;
class TQVclCustomDBGrid;
class TQxParameters;
class TWideStringField;

// The description of one file: its full path and what the folder search tells of it.
using TQxGetFileDescriptionRoutine = std::function<String(const String& AFileName, const TQCLFileInfo& AFileInfo)>;
using TQxGetFileDescriptionWithContextRoutine =
    std::function<String(const String& AFileName, const TQCLFileInfo& AFileInfo, const IPtr<IQxContext>& AContext)>;

// The column widths of a stored "GridColumns" text ("w;w;..."), at most AMaxCount of them; an entry that is
// no whole number between 1 and 9999 gives 0 (the column keeps its width).
std::vector<Integer> ParseGridColumnWidths(const String& AText, Integer AMaxCount);

// The local date and time of a file as the folder search packs it.
TDateTime QxFileInfoDateTime(const TQCLFileInfo& AFileInfo);

// The selection dialogs place parts that later libraries build: the data grid ("TQxDBGrid"), the memory
// dataset ("TQxMemoryDataset") and the navigator ("TQxDBNavigator") are made by class name through the class
// registry, where those libraries' start-ups register them, and the datasets library installs how the memory
// dataset sorts. A dialog made before these are there raises EQxSelectionDialog.
QX_EXCEPTION(EQxSelectionDialog, Exception)
// Sorts a dataset on fields (";"-separated), ignoring case when asked, ascending.
using TQxDataSetSortProc = void (*)(TDataSet* ADataSet, const String& AFieldNames, bool ACaseInsensitive);
void SetMemoryDataSetSortProc(TQxDataSetSortProc AProc);

// A modal dialog with a read-only data grid and a navigator over dsMain; a double click on a row is OK.
class TQxCustomSelectionDialog : public TModalDialog {
    QX_CLASS(TQxCustomSelectionDialog, TModalDialog)
public:
    explicit TQxCustomSelectionDialog(TComponent* AOwner);

    TQVclCustomDBGrid* grdList = nullptr;
    TDataSource* dsMain = nullptr;
    TWinControl* dbNavigator = nullptr;

    void grdListDblClick(TObject* Sender);
};

// The rows kept in a memory dataset.
class TQxMemorySelectionDialog : public TQxCustomSelectionDialog {
    QX_CLASS(TQxMemorySelectionDialog, TQxCustomSelectionDialog)
public:
    explicit TQxMemorySelectionDialog(TComponent* AOwner);

    TDataSet* dtMain = nullptr;

    // Sorts the rows on fields (";"-separated), ignoring case, ascending.
    void SortOn(const String& AFieldNames);

protected:
    void DescribeQuestion(TInteractionQuestion& question) override;
    TModalResult TakeAnswer(const TInteractionQuestion& question, Integer answer, const String& text) override;
    TModalResult ShowOnTerminal(std::FILE* in, std::FILE* out) override;
    // The line a scripted driver or the terminal is shown for the current row.
    virtual String RowText() const;
    virtual String QuestionText() const { return Caption(); }
};

class TQxFileSelectionDialog : public TQxMemorySelectionDialog {
    QX_CLASS(TQxFileSelectionDialog, TQxMemorySelectionDialog)
public:
    explicit TQxFileSelectionDialog(TComponent* AOwner);
    ~TQxFileSelectionDialog() override;

    TWideStringField* dtMainFileName = nullptr;
    TWideStringField* dtMainDescription = nullptr;
    TQCLFileIterator* FileIterator = nullptr;
    String fFileMask;
    TQxGetFileDescriptionRoutine fGetDescriptionRountine;
    TQxGetFileDescriptionWithContextRoutine fGetDescriptionWithContextRountine;
    TQxParameters* fParamsEx = nullptr;

    bool UsesStoredProperties() override { return false; }

    void FileIteratorActivate(TObject* Sender);
    void FileIteratorAddFileQuery(TObject* Sender, const String& FileName, const TQCLFileInfo& FileInfo, bool& CanAdd);
    void FileIteratorAddFile(TObject* Sender, const String& FileName, const TQCLFileInfo& FileInfo);
    void FormCreate(TObject* Sender);
    void FormShow(TObject* Sender);
    void FormDestroy(TObject* Sender);

    // Whether the name part of a path matches one of the ";"-separated masks (no extension: "name.").
    static bool MatchesFileMask(const String& AFileName, const String& AMasks);

protected:
    String RowText() const override;
    String QuestionText() const override;

private:
    void LoadLayout();
    void SaveLayout();
    void StretchLastColumn();
};

// Lets the user pick a file of ARootFolder that matches AFileMask; its full path, or empty when cancelled
// or when the folder holds no matching file.
String QxFileSelectionDialog(TCustomForm* AParentForm, const String& ACaption, const String& ARootFolder,
                             const String& AFileMask, const TQxGetFileDescriptionRoutine& AGetDescription,
                             const String& ADefaultFileName, TQxParameters* AParamsEx);
