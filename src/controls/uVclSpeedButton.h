// The framework's own speed button, the least the component library's speed button stands on: a graphic
// control with a glyph strip (up to four states side by side), a caption, a flat look, and a press that
// clicks when the mouse is released over it.
#pragma once

#include <memory>

#include "platform/vcl/Controls.h"

enum TButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };

class TVCLCustomSpeedButton : public TGraphicControl {
    QX_CLASS(TVCLCustomSpeedButton, TGraphicControl)
public:
    explicit TVCLCustomSpeedButton(TComponent* AOwner = nullptr);
    ~TVCLCustomSpeedButton() override;
    // The glyph strip; descendants fill it in place.
    TBitmap* Glyph() const { return fGlyph.get(); }
    void SetGlyph(TBitmap* Value);
    Integer NumGlyphs() const { return fNumGlyphs; }
    // Kept between 1 and 4.
    void SetNumGlyphs(Integer Value);
    bool Flat() const { return fFlat; }
    void SetFlat(bool Value);
    TButtonState State() const { return fState; }
    virtual bool IsGlyphStored() const { return true; }

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    // The rectangle in which glyph and caption are drawn (the base: ARect unchanged).
    virtual TRect AdjustDrawRect(const TRect& ARect);
    // The part of the glyph strip for a state (the first one when the strip has fewer).
    TRect GlyphPart(TButtonState AState) const;
    TButtonState fState = bsUp;

private:
    void GlyphChanged(TObject*);
    std::unique_ptr<TBitmap> fGlyph;
    Integer fNumGlyphs = 1;
    bool fFlat = false;
};

// Published: Flat, Glyph (stored while IsGlyphStored), NumGlyphs and TControl's.
class TVCLSpeedButton : public TVCLCustomSpeedButton {
    QX_CLASS(TVCLSpeedButton, TVCLCustomSpeedButton)
    QX_PUBLISHED
public:
    using TVCLCustomSpeedButton::TVCLCustomSpeedButton;
};
