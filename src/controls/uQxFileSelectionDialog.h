// The file-selection dialog: the files of one folder that match a mask, with an extra column, one of them
// chosen. Without a window system the list is prepared as the dialog would show it, its current item is
// the default file (else the first one), and whoever drives the process chooses a line or cancels.
#pragma once

#include <functional>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/FileUtils.h"
#include "runtime/iQRLMessageBox.h"

class TQxParameters;

// The extra column's text of one file entry.
using TQxFileSelectionExtraColumn = std::function<String(const TSearchRec&)>;

class TQxFileSelectionDialog : public TComponent {
    QX_CLASS(TQxFileSelectionDialog, TComponent)
public:
    struct TItem {
        String FileName; // without the folder
        String Extra;
    };
    explicit TQxFileSelectionDialog(TComponent* AOwner);

    String Caption;
    String RootFolder; // with a trailing delimiter
    std::vector<TItem> Items;
    Integer ItemIndex = -1;

    // Lists the files of RootFolder that match AMask, sorted by name.
    void Fill(const String& AMask, const TQxFileSelectionExtraColumn& AExtraColumnFunc);
};

// The full name of the chosen file, empty when the dialog is cancelled or the folder holds no matching
// file. The dialog is one list question: its lines are the files with their extra column, its answer the
// index of the chosen line (-1: cancelled), the current line offered first. AParams (may be nil) is not read here: it carries the caller's settings for the dialog's layout.
String QxFileSelectionDialog(TQxForm* AParentForm, const String& ACaption, const String& ARootFolder,
                             const String& AMask, const TQxFileSelectionExtraColumn& AExtraColumnFunc,
                             const String& ADefaultFileName, TQxParameters* AParams);
