// The component library's list box: the named colours of the style manager for its lines, and the row under
// the mouse highlighted when asked.
#pragma once

#include "platform/vcl/StdCtrls.h"

class TQCLCustListBox : public TCustomListBox {
    QX_CLASS(TQCLCustListBox, TCustomListBox)
    QX_PUBLISHED
public:
    explicit TQCLCustListBox(TComponent* AOwner = nullptr);
    bool IsItemHeightStored() const { return Style() != lbStandard && ItemHeight() != 16; }
    bool HighLightRow() const { return fHighLightRow; }
    void SetHighLightRow(bool Value) { fHighLightRow = Value; }
    Integer HighLightIndex() const { return fHighLightIndex; }
    // The canvas's colours for a line (also used by descendants that draw lines themselves).
    void SetItemColors(Integer Index, TOwnerDrawState State, bool AForceFocused);
    void Dispatch(TMessage& message) override;

protected:
    void CreateParams(TCreateParams& Params) override;
    void DrawItem(Integer Index, TRect Rect, TOwnerDrawState State) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    bool fHighLightRow = false;
    Integer fHighLightIndex = -1;
};

class TQCLListBox : public TQCLCustListBox {
    QX_CLASS(TQCLListBox, TQCLCustListBox)
public:
    using TQCLCustListBox::TQCLCustListBox;
};

void InitializeQCLListBox();
void FinalizeQCLListBox();
