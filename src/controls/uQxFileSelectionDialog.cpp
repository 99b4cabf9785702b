#include "controls/uQxFileSelectionDialog.h"

#include <algorithm>

#include "controls/uQCLDialogs.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/SysUtils.h"

TQxFileSelectionDialog::TQxFileSelectionDialog(TComponent* AOwner) : TComponent(AOwner) {
    SetName(u"QxFileSelectionDialog");
}

void TQxFileSelectionDialog::Fill(const String& AMask, const TQxFileSelectionExtraColumn& AExtraColumnFunc) {
    Items.clear();
    ItemIndex = -1;
    TSearchRec rec;
    if (FindFirst(RootFolder + AMask, faAnyFile & ~faDirectory, rec) == 0) {
        do {
            if ((rec.Attr & faDirectory) != 0) continue;
            Items.push_back({rec.Name, AExtraColumnFunc ? AExtraColumnFunc(rec) : String()});
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    std::sort(Items.begin(), Items.end(), [](const TItem& A, const TItem& B) { return A.FileName < B.FileName; });
    if (!Items.empty()) ItemIndex = 0;
}

String QxFileSelectionDialog(TQxForm* /*AParentForm*/, const String& ACaption, const String& ARootFolder,
                             const String& AMask, const TQxFileSelectionExtraColumn& AExtraColumnFunc,
                             const String& ADefaultFileName, TQxParameters* /*AParams*/) {
    TQxFileSelectionDialog dialog(nullptr);
    dialog.Caption = ACaption;
    dialog.RootFolder = ARootFolder.empty() ? String() : IncludeTrailingPathDelimiter(ARootFolder);
    dialog.Fill(AMask, AExtraColumnFunc);
    if (!ADefaultFileName.empty()) {
        const String name = ExtractFileName(ADefaultFileName);
        for (size_t i = 0; i < dialog.Items.size(); ++i)
            if (dialog.Items[i].FileName == name) dialog.ItemIndex = static_cast<Integer>(i);
    }
    // the list as the dialog shows it, the extra column beside each file; the answer is the chosen line
    TInteractionQuestion q;
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = ACaption;
    q.Text = dialog.RootFolder + AMask;
    q.Input = TInteractionInput::iiList;
    q.DefaultButton = dialog.ItemIndex;
    for (const TQxFileSelectionDialog::TItem& item : dialog.Items)
        q.Items.push_back(item.Extra.empty() ? item.FileName : item.FileName + u"    " + item.Extra);
    const Integer chosen = QCLDialog::Ask(q, u"TQxFileSelectionDialog");
    if (chosen < 0 || chosen >= static_cast<Integer>(dialog.Items.size())) return String();
    dialog.ItemIndex = chosen;
    return dialog.RootFolder + dialog.Items[static_cast<size_t>(dialog.ItemIndex)].FileName;
}
