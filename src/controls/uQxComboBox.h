// The framework's combo box: a list-style combo box keeps its selected item when its window is re-created.
#pragma once

#include "controls/uQCLComboBox.h"

class TQxComboBox : public TQCLComboBox {
    QX_CLASS(TQxComboBox, TQCLComboBox)
    QX_PUBLISHED
public:
    explicit TQxComboBox(TComponent* AOwner = nullptr);
    // The item to select again when the window is made (-1: nothing to restore).
    Integer RestoreItemIndex() const { return fRestoreItemIndex; }
    void SetRestoreItemIndex(Integer AValue) { fRestoreItemIndex = AValue; }

protected:
    void CreateWnd() override;
    void DestroyWnd() override;

private:
    Integer fRestoreItemIndex = -1;
};

// Registers the combo box's style hook and makes the class known to streams (counted).
void InitializeQxComboBox();
void FinalizeQxComboBox();
