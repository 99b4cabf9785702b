// The framework's list box: a multi-select list keeps its selected lines when its window is re-created.
#pragma once

#include "controls/uQCLListBox.h"
#include "runtime/iGenericsCollections.h"

class TQxListBox : public TQCLListBox {
    QX_CLASS(TQxListBox, TQCLListBox)
public:
    using TQCLListBox::TQCLListBox;
    // The lines to select again when the window is made, ascending (nil: nothing to restore).
    IPtr<IQxList<Integer>> RestoreSelectedList() const { return fRestoreSelectedList; }

protected:
    void CreateWnd() override;
    void DestroyWnd() override;

private:
    IPtr<IQxList<Integer>> fRestoreSelectedList;
};

// Registers the list box's style hook and makes the class known to streams (counted).
void InitializeQxListBox();
void FinalizeQxListBox();
