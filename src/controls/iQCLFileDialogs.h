// The system file dialogs of the framework and their named file-type filters. The dialogs are forms of
// this library: a folder tree to walk the folders, the files of the folder that fit the chosen filter, a
// name edit; answered by a person, a form script, or (as one text question) the interaction script.
#pragma once

#include <set>

#include "platform/rtl/Interfaces.h"
#include "platform/vcl/Forms.h"

class TCustomListBox;
class TQCLButton;
class TQCLComboBox;
class TQCLEdit;
class TQCLLabel;
class TQCLPanel;
class TQCLTreeView;
class TTreeNode;

enum TQCLFileDialogFilterKind : uint8_t {
    fdfExecutable, fdfZRD, fdfZWD, fdfRTFEditor, fdfXLS, fdfExportEditor, fdfDataImport, fdfReportEditor, fdfQXB,
    fdfZEF, fdfSaveReportToFile, fdfXML, fdfCFG, fdfCFGandTXT, fdfDBF, fdfOpenOffice, fdfQXD, fdfQXP, fdfQXA, fdfZBF,
    fdfFDB, fdfDBO, fdfDEM, fdfDBE, fdfTST, fdfXLSg, fdfPDF, fdfPDFs, fdfZRS, fdfAll, fdfXLSX, fdfXLS_XLSM, fdfCSV
};

// "description (extensions)|mask" entries joined by "|".
String GetFileDialogFilter(TQCLFileDialogFilterKind AKind);

enum TOpenOption : uint8_t { ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
                             ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist,
                             ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton,
                             ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks, ofEnableIncludeNotify,
                             ofEnableSizing, ofDontAddToRecent, ofForceShowHidden };
using TOpenOptions = TSet<TOpenOption>;

// The form of the file and folder dialogs.
class TQCLFileDialogForm : public TForm {
    QX_CLASS(TQCLFileDialogForm, TForm)
public:
    TQCLFileDialogForm(TComponent* AOwner, bool AFolderOnly);

    TQCLLabel* lblFolder;
    TQCLEdit* edFolder;
    // The folders from the root down to the shown one and its subfolders; a folder's subfolders are read
    // when it is picked.
    TQCLTreeView* tvFolders;
    TCustomListBox* lbFiles;
    TQCLLabel* lblName;
    TQCLEdit* edName;
    TQCLComboBox* cbFilter;
    TQCLPanel* pnBottom;
    TQCLButton* btnOK;
    TQCLButton* btnCancel;

    // Filter entries: "description|mask" pairs.
    void SetFilter(const String& AFilter, Integer AFilterIndex);
    Integer FilterIndex() const; // 1-based
    void SetFolder(const String& AFolder);
    String Folder() const;
    // The chosen file: the name in the folder, the default extension added when it has none.
    String FileName() const;
    String DefaultExt;
    TOpenOptions Options;

protected:
    void DescribeQuestion(TInteractionQuestion& question) override;
    TModalResult TakeAnswer(const TInteractionQuestion& question, Integer answer, const String& text) override;
    TModalResult ShowOnTerminal(std::FILE* in, std::FILE* out) override;

private:
    void FolderPicked(TObject* Sender);
    void FilePicked(TObject* Sender);
    void FilterChanged(TObject* Sender);
    void OKClick(TObject* Sender);
    void FolderEdited(TObject* Sender);
    void Refill();
    void BuildTree();
    void LoadSubfolders(TTreeNode* ANode);
    static String NodePath(const TTreeNode* ANode);
    bool fFolderOnly;
    bool fBuildingTree = false;
    std::set<const TTreeNode*> fLoaded;
    String fFolder;
    std::vector<String> fMasks;
};

class IQxProfiler;

// What the platform's dialog is given: the window that owns it.
struct TQCLDialogData {
    HWND hwndOwner = 0;
};

class QCLSystemDialogs {
public:
    // A given window becomes the dialog's owner; 0 leaves the data alone.
    static void SetDialogDataParentWnd(HWND AParentWnd, TQCLDialogData& ADialogData);
};

// The save dialog: runs on the main thread, owned by the form that asks for it.
class TQCLSaveDialog : public TComponent {
    QX_CLASS(TQCLSaveDialog, TComponent)
public:
    using TComponent::TComponent;

    String DefaultExt, Filter, InitialDir, Title, FileName;
    Integer FilterIndex = 1;
    TOpenOptions Options;
    // Nil once the form has gone: the dialog is executed again and again, the form may go between.
    TCustomForm* ModalParentForm() const { return fModalParentForm; }
    void SetModalParentForm(TCustomForm* AValue);

    virtual bool Execute();
    // Owned by the window AParentWnd (0: none), whichever form would otherwise be taken.
    virtual bool Execute(HWND AParentWnd);
    bool Execute(TCustomForm* AParentForm);
    HWND ParentWnd() const { return fParentWnd; }

    static bool ExecuteDialog(const String& AFilter, const String& ADefaultExt, const String& AInitialDir,
                              const String& ATitle, const TOpenOptions& AOptions, Integer& AFilterIndex,
                              String& AFileName, TCustomForm* AParentForm);
    static bool ExecuteSimpleDialog(const String& AFilter, const String& ADefaultExt, const String& AInitialDir,
                                    const String& ATitle, Integer& AFilterIndex, String& AFileName,
                                    TCustomForm* AParentForm);
    static bool ExecuteSimpleDialog(TQCLFileDialogFilterKind AFilter, const String& AInitialDir,
                                    const String& ADefaultExt, const String& ATitle, Integer& AFilterIndex,
                                    String& AFileName, TCustomForm* AParentForm);
    static bool ExecuteSimpleDialog(TQCLFileDialogFilterKind AFilter, const String& AInitialDir,
                                    const String& ADefaultExt, const String& ATitle, String& AFileName,
                                    TCustomForm* AParentForm);

protected:
    // Shows the dialog's form owned by the window of the dialog data.
    virtual bool TaskModalDialog(TQCLDialogData& ADialogData);
    void Notification(TComponent* AComponent, TOperation AOperation) override;

private:
    TCustomForm* fModalParentForm = nullptr;
    HWND fParentWnd = 0;
    IPtr<IQxProfiler> fProfiler;
    bool fProfilerTaken = false;
};

// The folder browser; True with ADirectory the chosen folder, False (ADirectory unchanged) on Cancel.
bool SelectFolderDialog(const String& ACaption, String& ADirectory, TCustomForm* AParentForm);
