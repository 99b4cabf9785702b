// Buttoned edits whose button opens a dialog for a file or folder name: the base takes care of the start
// value, the before/after events and the data link; the directory edit shows the folder browser.
#pragma once

#include "controls/uQCLEdit.h"
#include "platform/rtl/Sets.h"

using TQCLFileEditDialogEvent = TMethodEvent<TObject*, String&, bool&>;

// The folder browser's options as the platform names them.
enum TSelectDirOpt : uint8_t { sdAllowCreate, sdPerformCreate, sdPrompt };
struct TTypeInfo;
const TTypeInfo* QxTypeInfo(TSelectDirOpt*);
using TSelectDirOpts = TSet<TSelectDirOpt>;

class TQCLCustFileNameEdit : public TQCLCustButtonedEdit {
    QX_CLASS(TQCLCustFileNameEdit, TQCLCustButtonedEdit)
public:
    explicit TQCLCustFileNameEdit(TComponent* AOwner = nullptr);

    const String& InitialDir() const { return fInitialDir; }
    void SetInitialDir(const String& AValue) { fInitialDir = AValue; }
    TQCLFileEditDialogEvent OnBeforeDialog;
    TQCLFileEditDialogEvent OnAfterDialog;

    // Accepts AName as it is; descendants show their dialog.
    virtual bool ExecuteDialog(String& AName);
    void DropDown(bool ADisableEdit) override;

protected:
    void SetDefaultButtonImages() override;
    void SetDefaultButtonColors() override;
    // Without the style's component images the button shows a glyph of its own, so that it can be seen.
    void CreateWnd() override;

private:
    String fInitialDir;
};

class TQCLDirectoryEdit : public TQCLCustFileNameEdit {
    QX_CLASS(TQCLDirectoryEdit, TQCLCustFileNameEdit)
    QX_PUBLISHED
public:
    using TQCLCustFileNameEdit::TQCLCustFileNameEdit;
    // Kept with the form; the folder browser takes its own options.
    TSelectDirOpts DialogOptions() const { return fDialogOptions; }
    void SetDialogOptions(TSelectDirOpts AValue) { fDialogOptions = AValue; }
    bool ExecuteDialog(String& AName) override;

private:
    TSelectDirOpts fDialogOptions;
};

// The unit's start-up: the library's edit style hook paints the directory edits (counted).
void InitializeQCLFileNameEdit();
void FinalizeQCLFileNameEdit();
