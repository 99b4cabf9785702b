// The selection dialogs: a modal dialog with a grid of rows to pick one from, and the file-selection
// dialog that fills the rows with the files of one folder that match a mask, with a description column.
#pragma once

#include <functional>
#include <vector>

#include "controls/uModalDialog.h"
#include "controls/uQCLFileIterator.h"

class TQVclStringGrid;
class TQxParameters;

// The description of one file: its full path and what the folder search tells of it.
using TQxGetFileDescriptionRoutine = std::function<String(const String& AFileName, const TQCLFileInfo& AFileInfo)>;
using TQxGetFileDescriptionWithContextRoutine =
    std::function<String(const String& AFileName, const TQCLFileInfo& AFileInfo, const IPtr<IQxContext>& AContext)>;

// The column widths of a stored "GridColumns" text ("w;w;..."), at most AMaxCount of them; an entry that is
// no whole number between 1 and 9999 gives 0 (the column keeps its width).
std::vector<Integer> ParseGridColumnWidths(const String& AText, Integer AMaxCount);

// The local date and time of a file as the folder search packs it.
TDateTime QxFileInfoDateTime(const TQCLFileInfo& AFileInfo);

// A modal dialog with a read-only grid, one row selected; a double click on a row is OK.
class TQxCustomSelectionDialog : public TModalDialog {
    QX_CLASS(TQxCustomSelectionDialog, TModalDialog)
public:
    explicit TQxCustomSelectionDialog(TComponent* AOwner);

    TQVclStringGrid* grdList = nullptr;

    void grdListDblClick(TObject* Sender);
};

// The rows kept in memory: fields by name, one current row.
class TQxMemorySelectionDialog : public TQxCustomSelectionDialog {
    QX_CLASS(TQxMemorySelectionDialog, TQxCustomSelectionDialog)
public:
    explicit TQxMemorySelectionDialog(TComponent* AOwner);

    // The columns: field names and their titles.
    void SetFields(const std::vector<String>& ANames, const std::vector<String>& ALabels);
    Integer FieldIndex(const String& AName) const;
    Integer RecordCount() const { return Integer(fRows.size()); }
    bool IsEmpty() const { return fRows.empty(); }
    void EmptyRows();
    void AppendRow(const std::vector<String>& AValues);
    String FieldValue(Integer ARow, const String& AName) const;
    // The current row (-1: none).
    Integer RecNo() const;
    void SetRecNo(Integer ARow);
    // Sorts the rows on one field, ignoring case, ascending.
    void SortOn(const String& AField);
    // Shows the rows in the grid again, the current row kept.
    void Resync();

protected:
    void DescribeQuestion(TInteractionQuestion& question) override;
    TModalResult TakeAnswer(const TInteractionQuestion& question, Integer answer, const String& text) override;
    TModalResult ShowOnTerminal(std::FILE* in, std::FILE* out) override;
    // The line a scripted driver or the terminal is shown for a row.
    virtual String RowText(Integer ARow) const;
    virtual String QuestionText() const { return Caption(); }

    std::vector<String> fFields;
    std::vector<std::vector<String>> fRows;

private:
    void TitleClick(TObject* Sender, Integer ACol, Integer ARow);
};

class TQxFileSelectionDialog : public TQxMemorySelectionDialog {
    QX_CLASS(TQxFileSelectionDialog, TQxMemorySelectionDialog)
public:
    explicit TQxFileSelectionDialog(TComponent* AOwner);
    ~TQxFileSelectionDialog() override;

    TQCLFileIterator* FileIterator = nullptr;
    String fFileMask;
    TQxGetFileDescriptionRoutine fGetDescriptionRountine;
    TQxGetFileDescriptionWithContextRoutine fGetDescriptionWithContextRountine;
    TQxParameters* fParamsEx = nullptr;

    bool UsesStoredProperties() override { return false; }

    void FileIteratorActivate(TObject* Sender);
    void FileIteratorAddFileQuery(TObject* Sender, const String& FileName, const TQCLFileInfo& FileInfo, bool& CanAdd);
    void FileIteratorAddFile(TObject* Sender, const String& FileName, const TQCLFileInfo& FileInfo);
    void FormShow(TObject* Sender);

    // Whether the name part of a path matches one of the ";"-separated masks (no extension: "name.").
    static bool MatchesFileMask(const String& AFileName, const String& AMasks);

protected:
    String RowText(Integer ARow) const override;
    String QuestionText() const override;

private:
    void LoadLayout();
    void SaveLayout();
};

// Lets the user pick a file of ARootFolder that matches AFileMask; its full path, or empty when cancelled
// or when the folder holds no matching file.
String QxFileSelectionDialog(TCustomForm* AParentForm, const String& ACaption, const String& ARootFolder,
                             const String& AFileMask, const TQxGetFileDescriptionRoutine& AGetDescription,
                             const String& ADefaultFileName, TQxParameters* AParamsEx);
