// The component library's splitter: a flat band with a thin centred line in the style manager's colours,
// and a thicker line in the hot colour while the mouse is over it.
#pragma once

#include "platform/vcl/Splitter.h"

class TQCLCustSplitter : public TSplitter {
    QX_CLASS(TQCLCustSplitter, TSplitter)
    QX_PUBLISHED
public:
    enum TQCLSplitterColor : uint8_t { scDivider, scPaper, scColor, scInvisible };
    explicit TQCLCustSplitter(TComponent* AOwner = nullptr);
    TQCLSplitterColor SplitterColor() const { return fSplitterColor; }
    void SetSplitterColor(TQCLSplitterColor Value);
    bool MouseOn() const { return FMouseOn; }
    TColor BackColor();
    virtual TColor LineColor();
    virtual TColor HotLineColor();
    void Dispatch(TMessage& message) override;

protected:
    void Paint() override;

private:
    bool FMouseOn = false;
    TQCLSplitterColor fSplitterColor = scPaper;
};
QX_DECLARE_ENUM_TYPEINFO(TQCLCustSplitter::TQCLSplitterColor)

// Made at run time it is 5 x 5 pixels.
class TQCLSplitter : public TQCLCustSplitter {
    QX_CLASS(TQCLSplitter, TQCLCustSplitter)
    QX_PUBLISHED
public:
    explicit TQCLSplitter(TComponent* AOwner = nullptr);
    bool IsSizeStored() const;
    // Each side is stored only when it differs from the run-time size of 5.
    bool IsWidthStored() const { return Width() != 5; }
    bool IsHeightStored() const { return Height() != 5; }
};
