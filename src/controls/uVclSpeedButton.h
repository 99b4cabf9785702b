// The framework's own speed button: a graphic control with a picture and a caption that can stay pressed,
// belong to a group of exclusive buttons on one parent, look flat or be drawn as a link. Everything about
// its picture and caption is the glyph's: it cuts the state pictures out of the button's bitmap strip (or
// takes them from an image list), shares the cut pictures of all buttons in one cache of image lists by
// size, and lays picture and caption out inside the button.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "platform/vcl/ActnList.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Themes.h"

enum TButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive };
enum TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
QX_DECLARE_ENUM_TYPEINFO(TButtonLayout)

// The cut pictures of one size. A freed slot keeps its picture until the next picture takes it.
class TVCLGlyphList : public TImageList {
    QX_CLASS(TVCLGlyphList, TImageList)
public:
    TVCLGlyphList(Integer AWidth, Integer AHeight);
    // The slot the picture (masked by MaskColor) went into.
    Integer AddMasked(TBitmap* Image, TColor MaskColor);
    void Delete(Integer Index);
    // The live pictures (the image list may hold more entries).
    Integer Count() const { return fCount; }

private:
    Integer AllocateSlot();
    std::vector<bool> fUsed;
    Integer fCount = 0;
};

// One list per picture size, shared by all glyphs of the process.
class TVCLGlyphCache : public TObject {
    QX_CLASS(TVCLGlyphCache, TObject)
public:
    TVCLGlyphList* GetList(Integer AWidth, Integer AHeight);
    // Frees the list once it holds no picture.
    void ReturnList(TVCLGlyphList* List);
    bool Empty() const { return fGlyphLists.empty(); }
    Integer ListCount() const { return static_cast<Integer>(fGlyphLists.size()); }

private:
    std::vector<std::unique_ptr<TVCLGlyphList>> fGlyphLists;
};

// The process-wide cache; nullptr while there is none.
TVCLGlyphCache* VCLGlyphCache();

class TVCLButtonGlyph : public TObject {
    QX_CLASS(TVCLButtonGlyph, TObject)
public:
    explicit TVCLButtonGlyph(TControl* AControl);
    ~TVCLButtonGlyph() override;

    // Draws picture and caption; answers the caption's rectangle.
    TRect Draw(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const String& Caption, TButtonLayout Layout,
               Integer Margin, Integer Spacing, TButtonState State, bool Transparent, Cardinal BiDiFlags, bool Hot);
    void LayoutParts(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const String& Caption,
                     TButtonLayout Layout, Integer Margin, Integer Spacing, TPoint& GlyphPos, TRect& TextBounds,
                     Cardinal BiDiFlags);

    TBitmap* Glyph() const { return fOriginal.get(); }
    void AssignGlyph(TBitmap* Value);
    Integer NumGlyphs() const { return fNumGlyphs; }
    void ApplyNumGlyphs(Integer Value);
    TCustomImageList* Images() const { return fImages; }
    void SetImages(TCustomImageList* Value);
    Integer ImageIndex() const { return fImageIndex; }
    void SetImageIndex(Integer Value) { fImageIndex = Value; }
    Integer DisabledImageIndex() const { return fDisabledImageIndex; }
    void SetDisabledImageIndex(Integer Value) { fDisabledImageIndex = Value; }
    Integer HotImageIndex() const { return fHotImageIndex; }
    void SetHotImageIndex(Integer Value) { fHotImageIndex = Value; }
    Integer PressedImageIndex() const { return fPressedImageIndex; }
    void SetPressedImageIndex(Integer Value) { fPressedImageIndex = Value; }
    Integer SelectedImageIndex() const { return fSelectedImageIndex; }
    void SetSelectedImageIndex(Integer Value) { fSelectedImageIndex = Value; }
    bool DrawAsLink() const { return fDrawAsLink; }
    void SetDrawAsLink(bool Value) { fDrawAsLink = Value; }
    void SetLinkColors(TColor AEnabled, TColor ADisabled) {
        fLinkEnabledColor = AEnabled;
        fLinkDisabledColor = ADisabled;
    }
    void SetThemesEnabled(bool Value) { fThemesEnabled = Value; }
    void SetPaintOnGlass(bool Value) { fPaintOnGlass = Value; }
    void SetThemeDetails(const TThemedElementDetails& Value) { fThemeDetails = Value; }
    void SetThemeTextColor(bool Value) { fThemeTextColor = Value; }

    // The glyph-list index of the state's picture, cut on first use; -1 without a bitmap.
    Integer StateImageIndex(TButtonState State);
    void ReleaseStateImages();
    TVCLGlyphList* GlyphList() const { return fGlyphList; }
    // The caption's colour under themes and the style's flags, as DrawCaptionText takes them.
    TColor CaptionColor(TCanvas* Canvas, TButtonState State);
    static Cardinal NormalizeTextFlags(Cardinal Flags);

    TNotifyEvent OnChange;

private:
    void SourceBitmapChanged(TObject* Sender);
    void PaintImage(TCanvas* Canvas, const TPoint& GlyphPos, TButtonState State, bool Transparent, bool Hot);
    void PaintCaption(TCanvas* Canvas, const String& Caption, const TRect& TextBounds, TButtonState State,
                      Cardinal BiDiFlags);
    void DrawCaptionText(TCanvas* Canvas, const String& Caption, TRect Rect, Cardinal Flags, TButtonState State);

    std::unique_ptr<TBitmap> fOriginal;
    TVCLGlyphList* fGlyphList = nullptr;
    std::array<Integer, 4> fIndexs{-1, -1, -1, -1};
    TColor fTransparentColor = clOlive;
    Integer fNumGlyphs = 1;
    bool fThemesEnabled = false;
    bool fPaintOnGlass = false;
    TThemedElementDetails fThemeDetails;
    bool fThemeTextColor = true;
    [[maybe_unused]] TControl* fControl = nullptr;
    TCustomImageList* fImages = nullptr;
    Integer fImageIndex = -1, fDisabledImageIndex = -1, fHotImageIndex = -1, fPressedImageIndex = -1,
            fSelectedImageIndex = -1;
    bool fDrawAsLink = false;
    TColor fLinkEnabledColor = 0, fLinkDisabledColor = 0;
};

class TVCLSpeedButton;

class TVCLCustomSpeedButton : public TGraphicControl {
    QX_CLASS(TVCLCustomSpeedButton, TGraphicControl)
public:
    explicit TVCLCustomSpeedButton(TComponent* AOwner = nullptr);
    ~TVCLCustomSpeedButton() override;

    TBitmap* Glyph() const { return fGlyph->Glyph(); }
    void SetGlyph(TBitmap* Value);
    virtual bool IsGlyphStored() const;
    bool IsImageIndexStored() const;
    bool IsImageNameStored() const;
    Integer NumGlyphs() const { return fGlyph->NumGlyphs(); }
    // At most 4.
    void SetNumGlyphs(Integer Value);
    bool Flat() const { return fFlat; }
    void SetFlat(bool Value);
    TButtonState State() const { return fState; }
    Integer GroupIndex() const { return fGroupIndex; }
    void SetGroupIndex(Integer Value);
    bool Down() const { return fDown; }
    void SetDown(bool Value);
    bool AllowAllUp() const { return fAllowAllUp; }
    void SetAllowAllUp(bool Value);
    TButtonLayout Layout() const { return fLayout; }
    void SetLayout(TButtonLayout Value);
    Integer Margin() const { return fMargin; }
    // Below -1 is ignored; -1 centres.
    void SetMargin(Integer Value);
    Integer Spacing() const { return fSpacing; }
    void SetSpacing(Integer Value);
    bool Transparent() const { return fTransparent; }
    void SetTransparent(bool Value);
    bool MouseInControl() const { return fMouseInControl; }

    TCustomImageList* Images() const { return fGlyph->Images(); }
    void SetImages(TCustomImageList* Value);
    Integer ImageIndex() const { return fGlyph->ImageIndex(); }
    void SetImageIndex(Integer Value);
    Integer DisabledImageIndex() const { return fGlyph->DisabledImageIndex(); }
    void SetDisabledImageIndex(Integer Value);
    Integer HotImageIndex() const { return fGlyph->HotImageIndex(); }
    void SetHotImageIndex(Integer Value);
    Integer PressedImageIndex() const { return fGlyph->PressedImageIndex(); }
    void SetPressedImageIndex(Integer Value);
    Integer SelectedImageIndex() const { return fGlyph->SelectedImageIndex(); }
    void SetSelectedImageIndex(Integer Value);
    // The image list knows no names here: names are kept as given.
    const String& ImageName() const { return fImageName; }
    void SetImageName(const String& Value);
    const String& DisabledImageName() const { return fDisabledImageName; }
    void SetDisabledImageName(const String& Value);
    const String& HotImageName() const { return fHotImageName; }
    void SetHotImageName(const String& Value);
    const String& PressedImageName() const { return fPressedImageName; }
    void SetPressedImageName(const String& Value);
    const String& SelectedImageName() const { return fSelectedImageName; }
    void SetSelectedImageName(const String& Value);

    Integer DrawTextFlags() const { return fDrawTextFlags; }
    void SetDrawTextFlags(Integer Value) {
        fDrawTextFlags = Value;
        Invalidate();
    }
    bool DrawTransparentBorder() const { return fDrawTransparentBorder; }
    void SetDrawTransparentBorder(bool Value);
    bool DrawAsLink() const { return fDrawAsLink; }
    void SetDrawAsLink(bool Value);
    TColor DrawAsLinkEnabledColor() const { return fDrawAsLinkEnabledColor; }
    void SetDrawAsLinkEnabledColor(TColor Value);
    TColor DrawAsLinkDisabledColor() const { return fDrawAsLinkDisabledColor; }
    void SetDrawAsLinkDisabledColor(TColor Value);
    bool DrawHotAsExclusive() const { return fDrawHotAsExclusive; }
    void SetDrawHotAsExclusive(bool Value) { fDrawHotAsExclusive = Value; }
    TVCLButtonGlyph* ButtonGlyph() const { return fGlyph.get(); }
    // The rectangle the picture and caption were last laid out in (before AdjustDrawRect).
    TRect LastBoundingRect() const { return fLastBounds; }

    void Click() override;
    // A double click counts only on a button that is down.
    void Loaded() override;
    void Dispatch(TMessage& message) override;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void MouseMove(TShiftState Shift, Integer X, Integer Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) override;
    void ActionChange(TObject* Sender, bool CheckDefaults) override;
    std::unique_ptr<TControlActionLink> CreateActionLink() override;
    // The rectangle in which picture and caption are laid out (the base: ARect unchanged).
    virtual TRect AdjustDrawRect(const TRect& ARect);
    void CopyImageToGlyph(TCustomImageList* AImages, Integer AIndex);
    TButtonState fState = bsUp;

private:
    friend class TVCLSpeedButtonActionLink;
    void GlyphChanged(TObject*);
    void BroadcastGroupDown();
    void ButtonPressed(Integer AGroup, TVCLCustomSpeedButton* ASender);
    void RefreshHotState();
    bool InsideForClick(Integer X, Integer Y) const;
    void PaintThemed();
    void PaintClassic();
    void ImageListChanged(TObject*);
    bool IsAccelChar(Char Ch) const;

    Integer fGroupIndex = 0;
    std::unique_ptr<TVCLButtonGlyph> fGlyph;
    bool fDown = false;
    bool fDragging = false;
    bool fAllowAllUp = false;
    TButtonLayout fLayout = blGlyphLeft;
    Integer fSpacing = 4;
    bool fTransparent = true;
    Integer fMargin = -1;
    bool fFlat = false;
    bool fMouseInControl = false;
    // Registered with the image list: the list tells every button and its own owner.
    std::unique_ptr<TChangeLink> fImageChangeLink;
    String fImageName, fDisabledImageName, fHotImageName, fPressedImageName, fSelectedImageName;
    Integer fDrawTextFlags = 0;
    bool fDrawTransparentBorder = true;
    bool fDrawAsLink = false;
    TColor fDrawAsLinkEnabledColor = 0;
    TColor fDrawAsLinkDisabledColor = 0;
    bool fDrawHotAsExclusive = false;
    TRect fLastBounds;
};

// Published: Action, AllowAllUp, GroupIndex, Down, the image indexes and names, Images, Flat, Glyph, Layout,
// Margin, NumGlyphs, Spacing, Transparent and TControl's.
class TVCLSpeedButton : public TVCLCustomSpeedButton {
    QX_CLASS(TVCLSpeedButton, TVCLCustomSpeedButton)
    QX_PUBLISHED
public:
    using TVCLCustomSpeedButton::TVCLCustomSpeedButton;
};

// Down follows the action's Checked (in a group that allows all up), GroupIndex and the picture follow
// the action's.
class TVCLSpeedButtonActionLink : public TControlActionLink {
    QX_CLASS(TVCLSpeedButtonActionLink, TControlActionLink)
public:
    explicit TVCLSpeedButtonActionLink(TObject* AClient);
    bool IsCheckedLinked() const override;
    bool IsGroupIndexLinked() const override;
    bool IsImageIndexLinked() const override;
    bool IsImageNameLinked() const;
    void SetChecked(bool Value) override;
    void SetGroupIndex(Integer Value) override;
    void SetImageIndex(Integer Value) override;
    // Whether the button's glyph is the picture of image Index of the action's list.
    bool GlyphMatchesImage(Integer Index) const;
    Integer LinkImageIndex() const { return fImageIndex; }

protected:
    void AssignClient(TObject* AClient) override;

private:
    TVCLCustomSpeedButton* fButton = nullptr;
    Integer fImageIndex = -1;
    friend class TVCLCustomSpeedButton;
};
