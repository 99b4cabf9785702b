// The component library's group box and its style hook (the caption over a gap in the styled frame, in the
// style manager's font colour); the bevel drawn in one named colour; the progress bar 17 pixels high.
#pragma once

#include "controls/uDataSetLinks.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/GroupCtrls.h"

class TQCLCustGroupBox : public TCustomGroupBox {
    QX_CLASS(TQCLCustGroupBox, TCustomGroupBox)
    QX_PUBLISHED
public:
    using TCustomGroupBox::TCustomGroupBox;
    bool IsCaptionStored() const;
    void SetName(const String& Value) override;
};

class TQCLGroupBox : public TQCLCustGroupBox {
    QX_CLASS(TQCLGroupBox, TQCLCustGroupBox)
public:
    using TQCLCustGroupBox::TQCLCustGroupBox;
};

class TQCLGroupBoxStyleHook : public TGroupBoxStyleHook {
    QX_CLASS(TQCLGroupBoxStyleHook, TGroupBoxStyleHook)
public:
    using TGroupBoxStyleHook::TGroupBoxStyleHook;
    TRect GetCaptionRect(TCanvas* canvas) override;
    TRect GetBoxRect(TCanvas* canvas) override;

protected:
    void Paint(TCanvas* canvas) override;
};

enum TQxBevelVisualStyle : uint8_t { bvsDefault, bvsVisibleInAllStyles };
QX_DECLARE_ENUM_TYPEINFO(TQxBevelVisualStyle)

class TQCLBevel : public TBevel {
    QX_CLASS(TQCLBevel, TBevel)
    QX_PUBLISHED
public:
    using TBevel::TBevel;
    TQxBevelVisualStyle VisualStyle() const { return FVisualStyle; }
    void SetVisualStyle(TQxBevelVisualStyle Value);
    // The one colour of every line.
    TColor LineColor() const;

protected:
    void Paint() override;

private:
    TQxBevelVisualStyle FVisualStyle = bvsDefault;
};

class TQCLCustProgressBar : public TProgressBar {
    QX_CLASS(TQCLCustProgressBar, TProgressBar)
    QX_PUBLISHED
public:
    explicit TQCLCustProgressBar(TComponent* AOwner = nullptr) : TProgressBar(AOwner) { SetHeight(17); }
};

class TQCLProgressBar : public TQCLCustProgressBar {
    QX_CLASS(TQCLProgressBar, TQCLCustProgressBar)
public:
    using TQCLCustProgressBar::TQCLCustProgressBar;
};

void InitializeQCLGroupBox();
void FinalizeQCLGroupBox();
