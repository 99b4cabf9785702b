/*
 * Runs a windowless button that can stay down within a group, show a glyph cut from a bitmap strip
 * or taken from an image list, and follow an action. Mouse input and messages move fState, fDown
 * and fMouseInControl and ask for a repaint; Paint then settles the enabled state, picks the
 * themed or the classic painter, and both end in the glyph object's Draw. Cut slices live in image
 * lists of one process-wide cache, shared by buttons with slices of the same size and dropped when
 * the last glyph object lets go. Buttons of a group reach each other through CM_BUTTONPRESSED sent
 * to the parent's controls. Event handlers may free the button, so code that goes on after one
 * checks a TSurvival first.
 */
#include "controls/uVclSpeedButton.h"

#include <algorithm>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Accelerators.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SizeConstraints.h"

QX_DEFINE_ENUM_TYPEINFO(TButtonLayout, blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom)

// ---- TVCLGlyphList ------------------------------------------------------------------------------------------
TVCLGlyphList::TVCLGlyphList(Integer AWidth, Integer AHeight) : TImageList(AWidth, AHeight) {}

// Takes the first free slot and grows the list only when none is free: with slots used, free, used
// it returns 1, and with all three used it adds a picture and returns 3.
Integer TVCLGlyphList::AllocateSlot() {
    auto free = std::find(fUsed.begin(), fUsed.end(), false);
    Integer slot = static_cast<Integer>(free - fUsed.begin());
    if (free == fUsed.end()) {
        // a new entry with an empty picture; the caller replaces it
        TBitmap blank(Width(), Height());
        slot = TImageList::Add(&blank);
        // fUsed runs parallel to the pictures in the list, so it grows to the list's picture count
        // before the new slot is marked.
        fUsed.resize(static_cast<size_t>(TImageList::Count()), false);
    }
    fUsed[static_cast<size_t>(slot)] = true;
    return slot;
}

Integer TVCLGlyphList::AddMasked(TBitmap* Image, TColor MaskColor) {
    const Integer slot = AllocateSlot();
    ReplaceMasked(slot, Image, MaskColor);
    // fCount counts slots in use, not pictures held; the two part as soon as a slot is freed.
    ++fCount;
    return slot;
}

// Frees the slot but leaves its picture in the list, because removing it would shift the indexes
// other buttons have cached. An index out of range or already free is ignored, so a second delete
// can't lower fCount twice.
void TVCLGlyphList::Delete(Integer Index) {
    if (Index < 0 || Index >= static_cast<Integer>(fUsed.size()) || !fUsed[static_cast<size_t>(Index)]) return;
    --fCount;
    fUsed[static_cast<size_t>(Index)] = false;
}

// ---- TVCLGlyphCache -----------------------------------------------------------------------------------------
namespace {
std::unique_ptr<TVCLGlyphCache> gGlyphCache;

// Makes the cache on first need. It can be made again later, since the glyph destructor drops it
// once it is empty.
TVCLGlyphCache* NeedGlyphCache() {
    if (!gGlyphCache) gGlyphCache = std::make_unique<TVCLGlyphCache>();
    return gGlyphCache.get();
}
} // namespace

// Null while no glyph object has made the cache, or after an empty one was dropped; asking here
// doesn't create it.
TVCLGlyphCache* VCLGlyphCache() { return gGlyphCache.get(); }

// Finds the list for exactly this slice size, the newest first, or makes one. The cache owns the
// list; the caller hands it back through ReturnList.
TVCLGlyphList* TVCLGlyphCache::GetList(Integer AWidth, Integer AHeight) {
    for (auto it = fGlyphLists.rbegin(); it != fGlyphLists.rend(); ++it)
        if ((*it)->Width() == AWidth && (*it)->Height() == AHeight) return it->get();
    fGlyphLists.push_back(std::make_unique<TVCLGlyphList>(AWidth, AHeight));
    return fGlyphLists.back().get();
}

// A list that still counts pictures stays, because another button of the same slice size may be
// using it. Once it is erased here the caller's pointer is dead.
void TVCLGlyphCache::ReturnList(TVCLGlyphList* List) {
    if (!List || List->Count() != 0) return;
    std::erase_if(fGlyphLists, [List](const std::unique_ptr<TVCLGlyphList>& l) { return l.get() == List; });
}

// ---- TVCLButtonGlyph ----------------------------------------------------------------------------------------
TVCLButtonGlyph::TVCLButtonGlyph(TControl* AControl) : fOriginal(std::make_unique<TBitmap>()), fControl(AControl) {
    fOriginal->OnChange = TNotifyEvent(this, &TVCLButtonGlyph::SourceBitmapChanged);
    // The cache is made with the glyph, even when no slice has been cut yet.
    NeedGlyphCache();
}

// The slices go back before the cache is tested, otherwise this button's own slots would keep it
// from being empty.
TVCLButtonGlyph::~TVCLButtonGlyph() {
    fOriginal->OnChange = TNotifyEvent();
    ReleaseStateImages();
    if (gGlyphCache && gGlyphCache->Empty()) gGlyphCache.reset();
}

// Drops all cached slices, so the next StateImageIndex cuts anew. It must run whenever the bitmap,
// the slice count or the system colours change, as the cached pictures are copies that don't
// follow them.
void TVCLButtonGlyph::ReleaseStateImages() {
    for (Integer& index : fIndexs) {
        if (index != -1 && fGlyphList) fGlyphList->Delete(index);
        index = -1;
    }
    // The slots are freed above first: ReturnList drops a list only at a count of zero.
    if (fGlyphList && gGlyphCache) gGlyphCache->ReturnList(fGlyphList);
    fGlyphList = nullptr;
}

// Takes a copy of the bitmap and guesses the slice count from its shape. A strip of 48 by 16 gives
// 3 slices and one of 80 by 16 gives 5, which is taken as 1; a width that is no multiple of the
// height, such as 40 by 16, keeps the earlier count.
void TVCLButtonGlyph::AssignGlyph(TBitmap* Value) {
    ReleaseStateImages();
    // The change event is off during the assignment, so listeners hear of the new bitmap once, at
    // the end, when the slice count fits it.
    fOriginal->OnChange = TNotifyEvent();
    // nil empties the bitmap
    if (Value) fOriginal->Assign(Value);
    else fOriginal->SetSize(0, 0);
    fOriginal->OnChange = TNotifyEvent(this, &TVCLButtonGlyph::SourceBitmapChanged);
    if (Value && Value->Height() > 0) {
        fTransparentColor = Value->TransparentColor();
        // an empty strip has no slices and keeps the count it had, so it never becomes a divisor of 0
        if (Value->Width() > 0 && Value->Width() % Value->Height() == 0) {
            const Integer count = Value->Width() / Value->Height();
            // a strip of five or more squares is one picture
            fNumGlyphs = count > 4 ? 1 : count;
        }
    }
    OnChange(this);
}

void TVCLButtonGlyph::ApplyNumGlyphs(Integer Value) {
    // below one there is nothing to cut by
    if (Value < 1 || Value == fNumGlyphs) return;
    // The cached slices were cut with the old count and have another width, so they go before the
    // count changes.
    ReleaseStateImages();
    fNumGlyphs = Value;
    SourceBitmapChanged(fOriginal.get());
}

// Runs when the bitmap is edited in place, and by hand from ApplyNumGlyphs; it forgets the slices
// and passes the change on to the button.
void TVCLButtonGlyph::SourceBitmapChanged(TObject* Sender) {
    if (Sender != fOriginal.get()) return;
    fTransparentColor = fOriginal->TransparentColor();
    ReleaseStateImages();
    OnChange(this);
}

// Sets the list without owning it. A list replaces the bitmap: a picture set earlier is emptied,
// with its change event off so that the listener is told once. Nil leaves the bitmap as it is.
void TVCLButtonGlyph::SetImages(TCustomImageList* Value) {
    if (Value == fImages) return;
    fImages = Value;
    if (fImages && !fOriginal->Empty()) {
        fOriginal->OnChange = TNotifyEvent();
        fOriginal->SetSize(0, 0);
        fOriginal->OnChange = TNotifyEvent(this, &TVCLButtonGlyph::SourceBitmapChanged);
        ReleaseStateImages();
    }
    OnChange(this);
}

// Returns the slot of the slice for a state and cuts it on first use; -1 means there is no
// picture. Callers that ignore the result use it to have the slice ready before painting.
Integer TVCLButtonGlyph::StateImageIndex(TButtonState State) {
    // without a pressed picture the button shows its normal one
    if (State == bsDown && fNumGlyphs < 3) State = bsUp;
    // A reference into the cache array, so the assignment further down stores the new slot for the
    // next call.
    Integer& cached = fIndexs[State];
    if (cached != -1) return cached;
    if (fOriginal->Width() == 0 || fOriginal->Height() == 0) return -1;
    const Integer w = fOriginal->Width() / fNumGlyphs;
    const Integer h = fOriginal->Height();
    // A bitmap narrower than its slice count gives a width of 0, for example 3 / 4, and there is
    // nothing to cut.
    if (w <= 0) return -1;
    // The list is fetched once and kept for the other states, whose slices have the same size.
    if (!fGlyphList) fGlyphList = NeedGlyphCache()->GetList(w, h);
    TBitmap slice(w, h);
    // The slice starts out in the button face colour. That colour is fixed in the cached picture,
    // which is why CM_SYSCOLORCHANGE releases the slices.
    slice.Canvas()->Brush()->SetColor(clBtnFace);
    slice.Canvas()->FillRect(TRect(0, 0, w, h));
    // The state's ordinal picks the slice, and a strip too short for it falls back to the first.
    // In a 64 by 16 strip of four, ordinal 2 copies the columns from 32 up to 48.
    const Integer part = static_cast<Integer>(State) < fNumGlyphs ? static_cast<Integer>(State) : 0;
    slice.Canvas()->CopyRect(TRect(0, 0, w, h), fOriginal->Canvas(), TRect(part * w, 0, (part + 1) * w, h));
    const TColor mask = fOriginal->TransparentMode() == tmFixed ? fTransparentColor : clDefault;
    cached = fGlyphList->AddMasked(&slice, mask);
    // The slice is now held by the list, so the source bitmap can give up its system handles until
    // it is needed again.
    fOriginal->Dormant();
    return cached;
}

// Works out where the glyph and the caption go, both in canvas coordinates. One axis follows
// Layout, Margin and Spacing, the other is centred. TextBounds comes back as the measured text
// moved into place, and is empty in size when there is no caption.
void TVCLButtonGlyph::LayoutParts(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const String& Caption,
                                  TButtonLayout Layout, Integer Margin, Integer Spacing, TPoint& GlyphPos,
                                  TRect& TextBounds, Cardinal BiDiFlags) {
    // Right-to-left text mirrors the side of the glyph; top and bottom stay as they are.
    if (BiDiFlags & DT_RIGHT) {
        if (Layout == blGlyphLeft) Layout = blGlyphRight;
        else if (Layout == blGlyphRight) Layout = blGlyphLeft;
    }
    const TPoint clientSize(Client.Width(), Client.Height());
    TPoint glyphSize(0, 0);
    // An image from the list goes before the bitmap, as in PaintImage; of the bitmap one slice
    // counts, not the whole strip.
    if (fImages && fImageIndex != -1) glyphSize = TPoint(fImages->Width(), fImages->Height());
    else if (!fOriginal->Empty()) glyphSize = TPoint(fOriginal->Width() / fNumGlyphs, fOriginal->Height());
    TPoint textSize(0, 0);
    if (!Caption.empty()) {
        // The measuring starts from the client width and height 0; DT_CALCRECT draws nothing and
        // changes the rectangle to the size the text needs.
        TextBounds = TRect(0, 0, Client.Width(), 0);
        DrawText(Canvas->Handle(), Caption, TextBounds, DT_CALCRECT | BiDiFlags);
        textSize = TPoint(TextBounds.Width(), TextBounds.Height());
    } else {
        TextBounds = TRect(0, 0, 0, 0);
    }
    // Margin and Spacing are published integers of any size: the sums are taken in 64 bits and a part pushed
    // out of the button stays out, within the control extent, instead of wrapping back into view
    const Int64 cw = clientSize.X, ch = clientSize.Y, gw = glyphSize.X, gh = glyphSize.Y;
    const Int64 tw = textSize.X, th = textSize.Y;
    Int64 margin = Margin, spacing = Spacing;
    Int64 glyphX = 0, glyphY = 0, textX = 0, textY = 0;
    const bool horizontal = Layout == blGlyphLeft || Layout == blGlyphRight;
    if (horizontal) {
        // The added 1 rounds an odd remainder up: a glyph 16 high in 21 starts at (21 - 16 + 1) /
        // 2 = 3.
        glyphY = (ch - gh + 1) / 2;
        textY = (ch - th + 1) / 2;
    } else {
        glyphX = (cw - gw + 1) / 2;
        textX = (cw - tw + 1) / 2;
    }
    // With a part missing there is nothing to keep apart. This also turns a negative spacing into
    // 0, so a lone part is centred by the margin step instead of being put at a third.
    if (tw == 0 || gw == 0) spacing = 0;
    const Int64 extent = horizontal ? cw : ch;
    const Int64 glyphExtent = horizontal ? gw : gh;
    const Int64 textExtent = horizontal ? tw : th;
    // A margin of -1 centres the parts, and a negative spacing spreads them. With an extent of
    // 100, a glyph of 16 and text of 40, a spacing of 4 gives the margin (100 - 60 + 1) / 2 = 20,
    // while a negative spacing gives 44 / 3 = 14 for both.
    if (margin == -1) {
        if (spacing < 0) {
            margin = (extent - glyphExtent - textExtent) / 3;
            spacing = margin;
        } else {
            margin = (extent - (glyphExtent + spacing + textExtent) + 1) / 2;
        }
    } else if (spacing < 0) {
        // The margin is fixed and the text is centred in what is left. With extent 100, margin 10,
        // glyph 16 and text 40 the spacing is (100 - 26 - 40) / 2 = 17, so 17 remain behind the
        // text too.
        spacing = (extent - (margin + glyphExtent) - textExtent) / 2;
    }
    switch (Layout) {
    case blGlyphLeft:
        glyphX = margin;
        textX = glyphX + gw + spacing;
        break;
    case blGlyphRight:
        // Here the margin counts from the far edge and the text lies before the glyph. With the
        // centred numbers above (margin 20, spacing 4) the glyph starts at 64 and the text at 20.
        glyphX = cw - margin - gw;
        textX = glyphX - spacing - tw;
        break;
    case blGlyphTop:
        glyphY = margin;
        textY = glyphY + gh + spacing;
        break;
    case blGlyphBottom:
        glyphY = ch - margin - gh;
        textY = glyphY - spacing - th;
        break;
    }
    // Adds the shift while still in 64 bits and clamps before narrowing; clamping after the cast
    // would come too late for a sum that doesn't fit.
    const auto place = [](Int64 at, Integer by) {
        return static_cast<Integer>(std::clamp<Int64>(at + by, -cMaxControlExtent, cMaxControlExtent));
    };
    const TPoint shift = Client.TopLeft() + Offset;
    GlyphPos = TPoint(place(glyphX, shift.X), place(glyphY, shift.Y));
    const TPoint textPos(place(textX, shift.X), place(textY, shift.Y));
    TextBounds = TRect(textPos.X, textPos.Y, textPos.X + textSize.X, textPos.Y + textSize.Y);
}

// Draws from the image list when there is one, otherwise the cached slice of the bitmap, through
// the style's icon drawing when themes are on.
void TVCLButtonGlyph::PaintImage(TCanvas* Canvas, const TPoint& GlyphPos, TButtonState State, bool Transparent,
                                 bool Hot) {
    if (fImages) {
        Integer index = fImageIndex;
        // The hot image is a first choice that the image of a state overrides. An index of -1
        // means the state has no image of its own, and the choice made so far stays.
        if (Hot && fHotImageIndex != -1) index = fHotImageIndex;
        if (State == bsDisabled && fDisabledImageIndex != -1) index = fDisabledImageIndex;
        else if (State == bsDown && fPressedImageIndex != -1) index = fPressedImageIndex;
        else if (State == bsExclusive && fSelectedImageIndex != -1) index = fSelectedImageIndex;
        if (index < 0 || index >= fImages->Count()) return;
        // A disabled button with its own disabled image draws that one as a normal picture;
        // without one, the ordinary image is drawn in the list's disabled manner.
        fImages->Draw(Canvas, GlyphPos.X, GlyphPos.Y, index, State != bsDisabled || fDisabledImageIndex != -1);
        return;
    }
    if (fOriginal->Width() == 0 || fOriginal->Height() == 0) return;
    const Integer index = StateImageIndex(State);
    // The slice width used below comes from fGlyphList, which is set once a slice exists.
    if (index < 0 || !fGlyphList) return;
    if (fThemesEnabled) {
        TThemedElementDetails details;
        switch (State) {
        case bsDisabled: details = StyleServices()->GetElementDetails(ttbButtonDisabled); break;
        case bsDown:
        case bsExclusive: details = StyleServices()->GetElementDetails(ttbButtonPressed); break;
        default: details = StyleServices()->GetElementDetails(ttbButtonNormal); break;
        }
        StyleServices()->DrawIcon(Canvas->Handle(), details,
                                  TRect(GlyphPos.X, GlyphPos.Y, GlyphPos.X + fGlyphList->Width(),
                                        GlyphPos.Y + fGlyphList->Height()),
                                  fGlyphList, index);
        return;
    }
    // In the exclusive state the fill is left out, so the pattern PaintClassic has put behind a
    // button that stays down shows through the picture's transparent parts.
    if (!Transparent && State != bsExclusive) {
        // an opaque button puts the picture on its face colour
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(clBtnFace);
        Canvas->FillRect(TRect(GlyphPos.X, GlyphPos.Y, GlyphPos.X + fGlyphList->Width(),
                               GlyphPos.Y + fGlyphList->Height()));
    }
    fGlyphList->Draw(Canvas, GlyphPos.X, GlyphPos.Y, index, true);
}

void TVCLButtonGlyph::PaintCaption(TCanvas* Canvas, const String& Caption, const TRect& TextBounds,
                                   TButtonState State, Cardinal BiDiFlags) {
    // A clear brush keeps the text from painting a box over the face drawn before it.
    Canvas->Brush()->SetStyle(bsClear);
    const Cardinal flags = BiDiFlags | DT_CENTER | DT_VCENTER | DT_NOCLIP;
    // The classic disabled look is two drawings: the highlight one pixel right and down, then the
    // shadow colour on top at the true place. The order matters, since the shadow must cover the
    // highlight. With themes on the style supplies the disabled colour.
    if (State == bsDisabled && !fThemesEnabled) {
        TRect r = TextBounds;
        r.Offset(1, 1);
        Canvas->Font()->SetColor(clBtnHighlight);
        DrawCaptionText(Canvas, Caption, r, flags, State);
        Canvas->Font()->SetColor(clBtnShadow);
        DrawCaptionText(Canvas, Caption, TextBounds, flags, State);
        return;
    }
    DrawCaptionText(Canvas, Caption, TextBounds, flags, State);
}

// Picks the colour for themed captions. Link colours come first; an enabled caption uses the
// canvas font under the system style or when the style may not colour the text; a disabled one
// asks the style in either case. The font colour is also the fallback when the style has no
// answer.
TColor TVCLButtonGlyph::CaptionColor(TCanvas* Canvas, TButtonState State) {
    if (fDrawAsLink) return State == bsDisabled ? fLinkDisabledColor : fLinkEnabledColor;
    TCustomStyleServices* style = StyleServices();
    TColor color = clNone;
    if ((State != bsDisabled && (style->IsSystemStyle() || !fThemeTextColor)) ||
        !style->GetElementColor(fThemeDetails, ecTextColor, color) || color == clNone)
        return Canvas->Font()->Color();
    return color;
}

Cardinal TVCLButtonGlyph::NormalizeTextFlags(Cardinal Flags) {
    // DT_LEFT and DT_TOP are no bits: centred with right draws centred, centred vertically with bottom too
    if ((Flags & DT_CENTER) && (Flags & DT_RIGHT)) Flags &= ~DT_RIGHT;
    if ((Flags & DT_VCENTER) && (Flags & DT_BOTTOM)) Flags &= ~DT_BOTTOM;
    // Wrapped text needs more than one line, so the single-line flag gives way.
    if (Flags & DT_WORDBREAK) Flags &= ~DT_SINGLELINE;
    return Flags;
}

void TVCLButtonGlyph::DrawCaptionText(TCanvas* Canvas, const String& Caption, TRect Rect, Cardinal Flags,
                                      TButtonState State) {
    if (!fThemesEnabled) {
        // The text is drawn on the raw handle, past the canvas, so the canvas first has to bring
        // its font and brush into it.
        Canvas->RequiredState();
        DrawText(Canvas->Handle(), Caption, Rect, Flags);
        return;
    }
    TStyleTextOptions options;
    options.TextColor = CaptionColor(Canvas, State);
    // Marks the text colour as the one option that is set; the other fields of the options are not
    // filled in.
    options.Flags = 1 << stfTextColor;
    Canvas->RequiredState();
    StyleServices()->DrawText(Canvas->Handle(), fThemeDetails, Caption, Rect, NormalizeTextFlags(Flags), options,
                              96);
}

// Lays out, paints the picture and then the caption, so text that overlaps the glyph stays
// readable. The theme settings must be made before the call, as painting reads them. The returned
// rectangle is that of the caption.
TRect TVCLButtonGlyph::Draw(TCanvas* Canvas, const TRect& Client, const TPoint& Offset, const String& Caption,
                            TButtonLayout Layout, Integer Margin, Integer Spacing, TButtonState State,
                            bool Transparent, Cardinal BiDiFlags, bool Hot) {
    TPoint glyphPos;
    TRect textBounds;
    LayoutParts(Canvas, Client, Offset, Caption, Layout, Margin, Spacing, glyphPos, textBounds, BiDiFlags);
    PaintImage(Canvas, glyphPos, State, Transparent, Hot);
    PaintCaption(Canvas, Caption, textBounds, State, BiDiFlags);
    return textBounds;
}

// ---- TVCLCustomSpeedButton ----------------------------------------------------------------------------------
const TPublishedInfo* TVCLSpeedButton::QxPublishedInfo() {
    return QxPublish<TVCLSpeedButton>([](TPublisher<TVCLSpeedButton>& p) {
        p.Property(u"Caption", &TVCLSpeedButton::Caption, &TVCLSpeedButton::SetCaption);
        // made in the button face colour: only another colour is written
        p.Property(u"Color", &TVCLSpeedButton::Color, &TVCLSpeedButton::SetColor)
            .Default(clBtnFace)
            .Stored(&TVCLSpeedButton::IsColorStored)
            .Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TVCLSpeedButton::ParentColor, &TVCLSpeedButton::SetParentColor).Default(false);
        p.Property(u"Action", &TVCLSpeedButton::Action, &TVCLSpeedButton::SetAction);
        p.Property(u"AllowAllUp", &TVCLSpeedButton::AllowAllUp, &TVCLSpeedButton::SetAllowAllUp).Default(false);
        p.Property(u"GroupIndex", &TVCLSpeedButton::GroupIndex, &TVCLSpeedButton::SetGroupIndex).Default(0);
        p.Property(u"Down", &TVCLSpeedButton::Down, &TVCLSpeedButton::SetDown).Default(false);
        p.Property(u"DisabledImageIndex", &TVCLSpeedButton::DisabledImageIndex,
                   &TVCLSpeedButton::SetDisabledImageIndex)
            .Default(-1);
        p.Property(u"Flat", &TVCLSpeedButton::Flat, &TVCLSpeedButton::SetFlat).Default(false);
        // The glyph is left out of the form when the action supplies it, and so are the image
        // index and name below.
        p.Property(u"Glyph", &TVCLSpeedButton::Glyph, &TVCLSpeedButton::SetGlyph)
            .Stored(&TVCLSpeedButton::IsGlyphStored);
        p.Property(u"HotImageIndex", &TVCLSpeedButton::HotImageIndex, &TVCLSpeedButton::SetHotImageIndex)
            .Default(-1);
        p.Property(u"ImageIndex", &TVCLSpeedButton::ImageIndex, &TVCLSpeedButton::SetImageIndex)
            .Default(-1)
            .Stored(&TVCLSpeedButton::IsImageIndexStored);
        p.Property(u"ImageName", &TVCLSpeedButton::ImageName, &TVCLSpeedButton::SetImageName)
            .Stored(&TVCLSpeedButton::IsImageNameStored);
        p.Property(u"DisabledImageName", &TVCLSpeedButton::DisabledImageName, &TVCLSpeedButton::SetDisabledImageName);
        p.Property(u"HotImageName", &TVCLSpeedButton::HotImageName, &TVCLSpeedButton::SetHotImageName);
        p.Property(u"PressedImageName", &TVCLSpeedButton::PressedImageName, &TVCLSpeedButton::SetPressedImageName);
        p.Property(u"SelectedImageName", &TVCLSpeedButton::SelectedImageName,
                   &TVCLSpeedButton::SetSelectedImageName);
        p.Property(u"Images", &TVCLSpeedButton::Images, &TVCLSpeedButton::SetImages);
        p.Property(u"Layout", &TVCLSpeedButton::Layout, &TVCLSpeedButton::SetLayout).Default(blGlyphLeft);
        p.Property(u"Margin", &TVCLSpeedButton::Margin, &TVCLSpeedButton::SetMargin).Default(-1);
        p.Property(u"NumGlyphs", &TVCLSpeedButton::NumGlyphs, &TVCLSpeedButton::SetNumGlyphs).Default(1);
        p.Property(u"PressedImageIndex", &TVCLSpeedButton::PressedImageIndex,
                   &TVCLSpeedButton::SetPressedImageIndex)
            .Default(-1);
        p.Property(u"SelectedImageIndex", &TVCLSpeedButton::SelectedImageIndex,
                   &TVCLSpeedButton::SetSelectedImageIndex)
            .Default(-1);
        p.Property(u"Spacing", &TVCLSpeedButton::Spacing, &TVCLSpeedButton::SetSpacing).Default(4);
        p.Property(u"Transparent", &TVCLSpeedButton::Transparent, &TVCLSpeedButton::SetTransparent).Default(true);
        using T = TVCLSpeedButton;
        p.Property(u"BiDiMode", &T::BiDiMode, &T::SetBiDiMode).Stored(&T::IsBiDiModeStored);
        p.Property(u"Constraints", &T::Constraints);
        p.Property(u"ParentShowHint", &T::ParentShowHint, &T::SetParentShowHint).Default(true);
        p.Property(u"ParentBiDiMode", &T::ParentBiDiMode, &T::SetParentBiDiMode).Default(true);
        p.Property(u"PopupMenu", &T::PopupMenu, &T::SetPopupMenu);
        p.Property(u"StyleElements", &T::StyleElements, &T::SetStyleElements)
            .Default(TStyleElements{seFont, seClient, seBorder});
        p.Property(u"StyleName", &T::StyleName, &T::SetStyleName);
        p.Property(u"OnClick", &T::OnClick, &T::OnClick);
        p.Property(u"OnDblClick", &T::OnDblClick, &T::OnDblClick);
        p.Property(u"OnMouseActivate", &T::OnMouseActivate, &T::OnMouseActivate);
        p.Property(u"OnMouseDown", &T::OnMouseDown, &T::OnMouseDown);
        p.Property(u"OnMouseEnter", &T::OnMouseEnter, &T::OnMouseEnter);
        p.Property(u"OnMouseLeave", &T::OnMouseLeave, &T::OnMouseLeave);
        p.Property(u"OnMouseMove", &T::OnMouseMove, &T::OnMouseMove);
        p.Property(u"OnMouseUp", &T::OnMouseUp, &T::OnMouseUp);
    });
}

TVCLCustomSpeedButton::TVCLCustomSpeedButton(TComponent* AOwner)
    : TGraphicControl(AOwner), fGlyph(std::make_unique<TVCLButtonGlyph>(this)),
      fImageChangeLink(std::make_unique<TChangeLink>()) {
    // Both change events lead back to this button: an edited glyph and a changed image list each
    // cause a repaint.
    fGlyph->OnChange = TNotifyEvent(this, &TVCLCustomSpeedButton::GlyphChanged);
    fImageChangeLink->OnChange = TNotifyEvent(this, &TVCLCustomSpeedButton::ImageListChanged);
    SetBounds(0, 0, 23, 22);
    // The mouse capture keeps moves and the release coming when the pointer leaves a pressed
    // button, which MouseMove and MouseUp rely on. Without csOpaque the parent paints behind the
    // button.
    SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks});
    SetParentFont(true);
    SetColor(clBtnFace);
}

TVCLCustomSpeedButton::~TVCLCustomSpeedButton() {
    // The list outlives the button, so it must forget it here; the glyph's event is cleared too,
    // so nothing calls into a half-destroyed button.
    if (TCustomImageList* images = fGlyph->Images()) images->RemoveFreeNotification(this);
    fImageChangeLink.reset(); // leaves the list
    fGlyph->OnChange = TNotifyEvent();
}

void TVCLCustomSpeedButton::GlyphChanged(TObject*) { Invalidate(); }

void TVCLCustomSpeedButton::SetGlyph(TBitmap* Value) {
    fGlyph->AssignGlyph(Value);
    Invalidate();
}

// True unless an action link is supplying the image at the moment; a button without an action
// stores its glyph.
bool TVCLCustomSpeedButton::IsGlyphStored() const {
    auto* link = dynamic_cast<TVCLSpeedButtonActionLink*>(ActionLink());
    return !link || !link->IsImageIndexLinked();
}

// What the action supplies comes from the action again when the form is read.
bool TVCLCustomSpeedButton::IsImageIndexStored() const { return IsGlyphStored(); }

bool TVCLCustomSpeedButton::IsImageNameStored() const {
    auto* link = dynamic_cast<TVCLSpeedButtonActionLink*>(ActionLink());
    return !link || !link->IsImageNameLinked();
}

void TVCLCustomSpeedButton::SetNumGlyphs(Integer Value) {
    // Values above 4 become 4 and negative ones 1. Zero passes here and is ignored by
    // ApplyNumGlyphs.
    if (Value > 4) Value = 4;
    if (Value < 0) Value = 1;
    if (Value == fGlyph->NumGlyphs()) return;
    fGlyph->ApplyNumGlyphs(Value);
    Invalidate();
}

void TVCLCustomSpeedButton::SetFlat(bool Value) {
    if (Value == fFlat) return;
    fFlat = Value;
    Invalidate();
}

// Presses or releases a button of a group; without a group the button can't stay down. Other
// buttons hear of it only when this one goes down, since a release changes nothing for them.
void TVCLCustomSpeedButton::SetDown(bool Value) {
    if (fGroupIndex == 0) Value = false;
    if (Value == fDown) return;
    // the down button of a group that keeps one down stays down
    if (fDown && !fAllowAllUp) return;
    fDown = Value;
    if (Value) {
        // From bsDown there is no invalidation, as the button is already drawn pressed; MouseUp
        // repaints on its own after calling here.
        if (fState == bsUp) Invalidate();
        fState = bsExclusive;
    } else {
        fState = bsUp;
        Repaint();
    }
    // Sent last, because the siblings read fDown of the sender to decide whether they must go up.
    if (Value) BroadcastGroupDown();
}

void TVCLCustomSpeedButton::SetGroupIndex(Integer Value) {
    if (Value == fGroupIndex) return;
    fGroupIndex = Value;
    // On joining a group, a button that is down releases the one that was down there, and the
    // members take over its AllowAllUp.
    BroadcastGroupDown();
}

void TVCLCustomSpeedButton::SetAllowAllUp(bool Value) {
    if (Value == fAllowAllUp) return;
    fAllowAllUp = Value;
    BroadcastGroupDown();
}

void TVCLCustomSpeedButton::SetLayout(TButtonLayout Value) {
    if (Value == fLayout) return;
    fLayout = Value;
    Invalidate();
}

void TVCLCustomSpeedButton::SetMargin(Integer Value) {
    // -1 is the one negative value allowed; LayoutParts reads it as centred.
    if (Value == fMargin || Value < -1) return;
    fMargin = Value;
    Invalidate();
}

void TVCLCustomSpeedButton::SetSpacing(Integer Value) {
    if (Value == fSpacing) return;
    fSpacing = Value;
    Invalidate();
}

void TVCLCustomSpeedButton::SetTransparent(bool Value) {
    if (Value == fTransparent) return;
    fTransparent = Value;
    // An opaque control promises to cover its whole area, so the parent need not paint there; a
    // transparent one must drop that promise or old pixels would stay behind it.
    TControlStyle style = ControlStyle();
    if (Value) style.Exclude(csOpaque);
    else style.Include(csOpaque);
    SetControlStyle(style);
    Invalidate();
}

void TVCLCustomSpeedButton::SetDrawTransparentBorder(bool Value) {
    if (Value == fDrawTransparentBorder) return;
    fDrawTransparentBorder = Value;
    Repaint();
}

void TVCLCustomSpeedButton::SetDrawAsLink(bool Value) {
    if (Value == fDrawAsLink) return;
    fDrawAsLink = Value;
    fGlyph->SetDrawAsLink(Value);
    if (Value) SetCursor(crHandPoint);
    Invalidate();
}

void TVCLCustomSpeedButton::SetDrawAsLinkEnabledColor(TColor Value) {
    fDrawAsLinkEnabledColor = Value;
    fGlyph->SetLinkColors(fDrawAsLinkEnabledColor, fDrawAsLinkDisabledColor);
}

void TVCLCustomSpeedButton::SetDrawAsLinkDisabledColor(TColor Value) {
    fDrawAsLinkDisabledColor = Value;
    fGlyph->SetLinkColors(fDrawAsLinkEnabledColor, fDrawAsLinkDisabledColor);
}

// Moves the change link and the free notification from the old list to the new one, then lets the
// glyph object hold the pointer. Setting the same list again registers nothing twice.
void TVCLCustomSpeedButton::SetImages(TCustomImageList* Value) {
    // a list going away has let its links go already
    if (TCustomImageList* old = fGlyph->Images(); old && old != Value && !old->ComponentState().Contains(csDestroying)) {
        old->UnRegisterChanges(fImageChangeLink.get());
        old->RemoveFreeNotification(this);
    }
    if (Value && Value != fGlyph->Images()) {
        Value->RegisterChanges(fImageChangeLink.get());
        // Brings the list's removal to Notification, which sets the images to nil before the
        // pointer goes stale.
        Value->FreeNotification(this);
    }
    fGlyph->SetImages(Value);
    Invalidate();
}

namespace {
// The button's image list when it resolves names to indexes and back.
TCustomImageList* NamingList(TCustomImageList* AList) { return AList && AList->IsImageNameAvailable() ? AList : nullptr; }

// A name the list knows gives the index; otherwise the index names the image.
void CheckIndexAndName(TCustomImageList* AList, Integer& AIndex, String& AName) {
    // The name wins, so a button follows its image when the list is reordered: if the named image
    // moves from index 2 to 5, the index becomes 5. An empty or unknown name is replaced by the
    // one at the current index.
    if (!AName.empty() && AList->GetIndexByName(AName) >= 0) AIndex = AList->GetIndexByName(AName);
    else AName = AList->GetNameByIndex(AIndex);
}
} // namespace

void TVCLCustomSpeedButton::ImageListChanged(TObject*) {
    // While loading, indexes and names are still being read, and pairing them early could
    // overwrite one that has arrived with a stale partner.
    if (ComponentState().Contains(csLoading) || ComponentState().Contains(csDestroying)) return;
    if (TCustomImageList* list = NamingList(Images())) {
        // The index comes in as a copy and the name as a reference: the name is corrected in place
        // and the index is written back through the glyph's setter.
        auto sync = [&](Integer index, String& name, void (TVCLButtonGlyph::*set)(Integer)) {
            CheckIndexAndName(list, index, name);
            (fGlyph.get()->*set)(index);
        };
        sync(fGlyph->ImageIndex(), fImageName, &TVCLButtonGlyph::SetImageIndex);
        sync(fGlyph->DisabledImageIndex(), fDisabledImageName, &TVCLButtonGlyph::SetDisabledImageIndex);
        sync(fGlyph->HotImageIndex(), fHotImageName, &TVCLButtonGlyph::SetHotImageIndex);
        sync(fGlyph->PressedImageIndex(), fPressedImageName, &TVCLButtonGlyph::SetPressedImageIndex);
        sync(fGlyph->SelectedImageIndex(), fSelectedImageName, &TVCLButtonGlyph::SetSelectedImageIndex);
    }
    Invalidate();
}

// An index names its image and a name finds its index, when the image list names its images.
#define QX_SPEED_INDEX_SETTER(Name, NameField)                                                                  \
    void TVCLCustomSpeedButton::Set##Name(Integer Value) {                                                      \
        if (Value == fGlyph->Name()) return;                                                                    \
        fGlyph->Set##Name(Value);                                                                               \
        if (TCustomImageList* list = NamingList(Images())) NameField = list->GetNameByIndex(Value);              \
        Invalidate();                                                                                           \
    }
// The setters write the partner value straight into its field or the glyph object, not through the
// button's other setter, so index and name can't call each other in a circle. Without a naming
// list the partner keeps its value.
QX_SPEED_INDEX_SETTER(ImageIndex, fImageName)
QX_SPEED_INDEX_SETTER(DisabledImageIndex, fDisabledImageName)
QX_SPEED_INDEX_SETTER(HotImageIndex, fHotImageName)
QX_SPEED_INDEX_SETTER(PressedImageIndex, fPressedImageName)
QX_SPEED_INDEX_SETTER(SelectedImageIndex, fSelectedImageName)
#undef QX_SPEED_INDEX_SETTER

#define QX_SPEED_NAME_SETTER(Name, Index)                                                                       \
    void TVCLCustomSpeedButton::Set##Name(const String& Value) {                                                \
        if (Value == f##Name) return;                                                                           \
        f##Name = Value;                                                                                        \
        if (TCustomImageList* list = NamingList(Images())) fGlyph->Set##Index(list->GetIndexByName(Value));    \
        Invalidate();                                                                                           \
    }
QX_SPEED_NAME_SETTER(ImageName, ImageIndex)
QX_SPEED_NAME_SETTER(DisabledImageName, DisabledImageIndex)
QX_SPEED_NAME_SETTER(HotImageName, HotImageIndex)
QX_SPEED_NAME_SETTER(PressedImageName, PressedImageIndex)
QX_SPEED_NAME_SETTER(SelectedImageName, SelectedImageIndex)
#undef QX_SPEED_NAME_SETTER

void TVCLCustomSpeedButton::BroadcastGroupDown() {
    // Group 0 means no group, and without a parent there are no siblings to tell.
    if (fGroupIndex == 0 || !Parent()) return;
    std::vector<TControl*> siblings;
    // The controls are copied first, because a handler run during the broadcast may change the
    // parent's list.
    for (Integer i = 0; i < Parent()->ControlCount(); ++i) siblings.push_back(Parent()->Controls(i));
    // a sibling's action may run a handler that frees a sibling, or this button with its form
    const TSurvival self(this);
    for (const TKept<TControl>& c : Kept<TControl>(siblings)) {
        if (!self) return;
        // The message goes to each living control, this button included; ButtonPressed sorts out
        // the sender itself and other groups.
        if (c.Alive)
            c.Object->Perform(CM_BUTTONPRESSED, static_cast<WPARAM>(fGroupIndex), reinterpret_cast<LPARAM>(this));
    }
}

// The receiving end of the broadcast. It releases this button if the sender is down, and takes
// over the sender's AllowAllUp in any case, so a whole group shares one setting.
void TVCLCustomSpeedButton::ButtonPressed(Integer AGroup, TVCLCustomSpeedButton* ASender) {
    if (AGroup != fGroupIndex || !ASender || ASender == this) return;
    // the action's handlers may free the sender: what this button takes from it is read first
    const bool allowAllUp = ASender->fAllowAllUp;
    if (ASender->fDown && fDown) {
        // The field is written directly, since SetDown refuses to release a button while
        // AllowAllUp is off, and here another one has taken its place.
        fDown = false;
        fState = bsUp;
        // the action's handlers may free the action, or this button with its form
        const TSurvival self(this);
        if (auto* action = dynamic_cast<TCustomAction*>(Action())) static_cast<void>(action->SetChecked(false));
        if (!self) return;
        Invalidate();
    }
    // Set without the setter, which would broadcast again from each member.
    fAllowAllUp = allowAllUp;
}

// For a client area of 23 by 22 the point (22, 22) is inside and (23, 0) is not.
bool TVCLCustomSpeedButton::InsideForClick(Integer X, Integer Y) const {
    // the bottom edge row still counts, as it always has
    return X >= 0 && X < ClientWidth() && Y >= 0 && Y <= ClientHeight();
}

// The inherited call runs the handler first; after it the left button on an enabled control starts
// a press.
void TVCLCustomSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the press's handler may free the button
    const TSurvival self(this);
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (!self || Button != mbLeft || !Enabled()) return;
    // A button that is down keeps its exclusive look during the press.
    if (!fDown) {
        fState = bsDown;
        Invalidate();
    }
    // Marks that a press began here. MouseUp ignores a release without it.
    fDragging = true;
}

void TVCLCustomSpeedButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    const TSurvival alive(this);
    TGraphicControl::MouseMove(Shift, X, Y);
    if (!alive) return;
    if (fDragging) {
        // The button pops up while the pointer is dragged outside and goes in again when it
        // returns; one that is down looks the same in both places. It is redrawn only when the
        // state changes.
        TButtonState state = fDown ? bsExclusive : bsUp;
        if (InsideForClick(X, Y)) state = fDown ? bsExclusive : bsDown;
        if (state != fState) {
            fState = state;
            Invalidate();
        }
    } else if (!fMouseInControl) {
        // Outside a press, a move over a button that isn't marked hot makes it look for the
        // pointer itself.
        RefreshHotState();
    }
}

// Ends the press: the look and the down state are settled first, then the click is raised, so its
// handler sees the new value of Down.
void TVCLCustomSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    const TSurvival alive(this);
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (!alive || !fDragging) return;
    // Cleared before any handler runs, so a handler that shows a dialog doesn't leave the button
    // in its dragging state.
    fDragging = false;
    const bool clicked = InsideForClick(X, Y);
    if (fGroupIndex == 0) {
        fState = bsUp;
        // Forgets the hot state; RefreshHotState at the end finds out whether the pointer is still
        // there.
        fMouseInControl = false;
        if (clicked) Invalidate();
    } else if (clicked) {
        // SetDown keeps the last button of a group that allows no all-up down
        SetDown(!fDown);
        // Covers both a button that has just gone down, for which SetDown drew nothing from the
        // pressed state, and one that refused to go up.
        if (fDown) Repaint();
    } else {
        // Released outside: a button that was down returns to its exclusive look and fDown is not
        // touched.
        if (fDown) fState = bsExclusive;
        Repaint();
    }
    if (clicked) {
        const TSurvival self(this);
        Click();
        // the click's handler may have freed the button (a button that removes itself)
        if (!self) return;
    }
    RefreshHotState();
}

void TVCLCustomSpeedButton::Click() { TGraphicControl::Click(); }

// Asks the screen where the pointer is rather than trusting enter and leave messages, which can be
// missed around a click or a change of Enabled. Only flat, enabled buttons need it.
void TVCLCustomSpeedButton::RefreshHotState() {
    if (!fFlat || !Enabled()) return;
    bool over = false;
    if (TWinControl* parent = ParentWin()) {
        TPoint at;
        if (GetCursorPos(at)) over = parent->ControlAtPos(parent->ScreenToClient(at), false, false) == this;
    }
    // Set to the opposite of the truth on purpose: the enter and leave branches in Dispatch act on
    // a flat button only when the flag shows a change, and then set it right.
    fMouseInControl = !over;
    Perform(over ? CM_MOUSEENTER : CM_MOUSELEAVE, 0, 0);
}

bool TVCLCustomSpeedButton::IsAccelChar(Char Ch) const { return IsAccel(Ch, Caption()); }

// A case that returns has done all its work, calling the inherited Dispatch itself where it wants
// it; a break goes on to the inherited one at the end.
void TVCLCustomSpeedButton::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CM_BUTTONPRESSED:
        // A sender of another class comes out of the cast as null, which ButtonPressed ignores.
        ButtonPressed(static_cast<Integer>(m.WParam),
                      dynamic_cast<TVCLCustomSpeedButton*>(reinterpret_cast<TObject*>(m.LParam)));
        return;
    case WM_LBUTTONDBLCLK: {
        // the press's handlers (the mouse, the click) may free the button
        const TSurvival alive(this);
        TGraphicControl::Dispatch(m);
        // The double-click event is raised only for a button that is down after the inherited
        // handling.
        if (alive && fDown) DblClick();
        return;
    }
    case CM_ENABLEDCHANGED:
        // Cuts the slice for the new state ahead of the repaint; Paint sets fState itself from
        // Enabled.
        fGlyph->StateImageIndex(Enabled() ? bsUp : bsDisabled);
        {
            // the hot state's enter or leave handler may free the button
            const TSurvival alive(this);
            RefreshHotState();
            if (!alive) return;
        }
        Repaint();
        return;
    case CM_SYSCOLORCHANGE:
        // The slices carry the old face colour, so they are released first and the current one is
        // cut again.
        fGlyph->ReleaseStateImages();
        fGlyph->StateImageIndex(fState);
        Invalidate();
        return;
    case CM_FONTCHANGED:
    case CM_TEXTCHANGED:
        TGraphicControl::Dispatch(m);
        Invalidate();
        return;
    case CM_DIALOGCHAR:
        // The key clicks the button when it matches the caption's accelerator and the button can
        // be seen and used. It goes straight to Click, without changing Down.
        if (IsAccelChar(static_cast<Char>(m.WParam)) && Enabled() && Visible() && Parent() && Parent()->Showing()) {
            Click();
            // Tells the sender that the key has been used.
            m.Result = 1;
            return;
        }
        break;
    case CM_MOUSEENTER: {
        // the OnMouseEnter may free the button
        const TSurvival alive(this);
        TGraphicControl::Dispatch(m);
        // A flat button turns hot only when it wasn't, is enabled, isn't set to drag automatically
        // and nobody holds the mouse capture. With styles on the flag is set regardless of these.
        // At design time neither applies.
        if (alive &&
            ((fFlat && !fMouseInControl && Enabled() && DragMode() != dmAutomatic && GetCapture() == 0) ||
             StyleServices()->Enabled()) &&
            !ComponentState().Contains(csDesigning)) {
            fMouseInControl = true;
            if (Enabled()) Repaint();
        }
        return;
    }
    case CM_MOUSELEAVE: {
        const TSurvival alive(this);
        TGraphicControl::Dispatch(m);
        // A flat button keeps its hot mark while it is being pressed, unless styles are on.
        if (alive && ((fFlat && fMouseInControl && Enabled() && !fDragging) || StyleServices()->Enabled())) {
            fMouseInControl = false;
            if (Enabled()) Repaint();
        }
        return;
    }
    default: break;
    }
    TGraphicControl::Dispatch(m);
}

void TVCLCustomSpeedButton::Loaded() {
    TGraphicControl::Loaded();
    fGlyph->StateImageIndex(Enabled() ? bsUp : bsDisabled);
}

void TVCLCustomSpeedButton::Notification(TComponent* AComponent, TOperation Operation) {
    TGraphicControl::Notification(AComponent, Operation);
    // The list is being destroyed: SetImages then leaves its registrations alone and only drops
    // the pointer.
    if (Operation == opRemove && AComponent && AComponent == fGlyph->Images()) SetImages(nullptr);
}

// Both painters pass their rectangle through here before the glyph and caption are laid out; this
// version leaves it unchanged.
TRect TVCLCustomSpeedButton::AdjustDrawRect(const TRect& ARect) { return ARect; }

// The disabled state is derived here, not where Enabled changes. Disabling also ends a press under
// way, and enabling returns to exclusive for a group button that is down, otherwise to up.
void TVCLCustomSpeedButton::Paint() {
    if (!Enabled()) {
        fState = bsDisabled;
        fDragging = false;
    } else if (fState == bsDisabled) {
        fState = fDown && fGroupIndex != 0 ? bsExclusive : bsUp;
    }
    TCanvas* c = Canvas();
    // The underline goes on the canvas's copy, so the button's own font stays as set.
    c->Font()->Assign(Font());
    if (fDrawAsLink) {
        TFontStyles style = c->Font()->Style();
        style.Include(fsUnderline);
        c->Font()->SetStyle(style);
    }
    // the system style paints nothing of its own: it keeps the classic look
    if (StyleServices()->Enabled() && !StyleServices()->IsSystemStyle()) PaintThemed();
    else PaintClassic();
}

// Paints the background, the face, then the glyph and caption, with the style's elements. Flat
// buttons, and all buttons under a custom style, use toolbar elements; the rest use push button
// ones.
void TVCLCustomSpeedButton::PaintThemed() {
    TCanvas* c = Canvas();
    TCustomStyleServices* s = StyleServices();
    if (fTransparent) {
        // the parent's painting behind the button may reach a handler that frees the parent with the button
        const TSurvival alive(this);
        s->DrawParentBackground(this, c->Handle(), nullptr, true, nullptr);
        if (!alive) return;
    } else FillRectColor(c->Handle(), ClientRect(), Color());
    const bool pressed = fState == bsDown || fState == bsExclusive;
    const bool custom = TStyleManager::IsCustomStyleActive();
    const bool toolbar = fFlat || custom;
    TThemedElementDetails details;
    TThemedElementDetails captionDetails;
    if (toolbar) {
        details = s->GetElementDetails(fState == bsDisabled ? ttbButtonDisabled
                                       : pressed            ? ttbButtonPressed
                                       : fMouseInControl    ? ttbButtonHot
                                                            : ttbButtonNormal);
    } else {
        details = s->GetElementDetails(fState == bsDisabled ? tbPushButtonDisabled
                                       : pressed            ? tbPushButtonPressed
                                       : fMouseInControl    ? tbPushButtonHot
                                                            : tbPushButtonNormal);
    }
    // Kept apart from the face, because a disabled flat button may take its text colour from
    // another element.
    captionDetails = details;
    TRect bounds = ClientRect();
    if (fDrawTransparentBorder && !s->IsSystemStyle()) bounds.Inflate(-1, -1);
    // A flat button shows a face only while it is pressed, down or hot.
    const bool faceWanted = !fFlat || pressed || fMouseInControl;
    if (toolbar && !custom) {
        if (faceWanted) {
            s->DrawElement(c->Handle(), details, bounds, nullptr, 96);
            if (fState == bsDisabled) captionDetails = s->GetElementDetails(tbPushButtonDisabled);
        }
    } else if (toolbar) {
        // Under a custom style a link has no face, nor does a button that shows hot as exclusive.
        if (faceWanted && !fDrawAsLink && !fDrawHotAsExclusive) s->DrawElement(c->Handle(), details, bounds, nullptr, 96);
    } else if (!fDrawAsLink) {
        s->DrawElement(c->Handle(), details, bounds, nullptr, 96);
    }
    // Remembers the face's rectangle, before it shrinks to the content area below.
    fLastBounds = bounds;
    TRect content = bounds;
    // When the style can't tell the content area, the glyph and caption are laid out in the full
    // face.
    if (s->GetElementContentRect(c->Handle(), details, bounds, content)) bounds = content;
    TPoint offset(0, 0);
    if (pressed && fFlat && (!s->Enabled() || s->IsSystemStyle())) offset = TPoint(1, 0);
    // These settings stay in the glyph object between paints, so they are refreshed before each
    // Draw.
    fGlyph->SetPaintOnGlass(ControlState().Contains(csGlassPaint));
    fGlyph->SetThemeDetails(captionDetails);
    fGlyph->SetThemesEnabled(true);
    fGlyph->SetThemeTextColor(StyleElements().Contains(seFont));
    // The replaced state is only for this drawing; fState keeps the real one.
    const TButtonState state =
        fMouseInControl && fState != bsDisabled && fDrawHotAsExclusive ? bsExclusive : fState;
    fGlyph->Draw(c, AdjustDrawRect(bounds), offset, Caption(), fLayout, fMargin, fSpacing, state, fTransparent,
                 DrawTextBiDiModeFlags(static_cast<Cardinal>(fDrawTextFlags)), false);
}

// Paints with the system's classic edges and frames. Each branch draws the face and shrinks the
// rectangle by its border, 1 pixel for flat and 2 for the others, so the pattern and the content
// stay inside.
void TVCLCustomSpeedButton::PaintClassic() {
    TCanvas* c = Canvas();
    TRect bounds(0, 0, Width(), Height());
    fLastBounds = bounds;
    const bool pressed = fState == bsDown || fState == bsExclusive;
    if (fFlat) {
        // At design time a flat button shows its edge even when idle, so it can be found on the
        // form.
        if (pressed || (fMouseInControl && fState != bsDisabled) || ComponentState().Contains(csDesigning)) {
            if (!fTransparent) FillRectColor(c->Handle(), bounds, Color());
            TRect edge = bounds;
            DrawEdge(c->Handle(), edge, pressed ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
        } else if (!fTransparent) {
            FillRectColor(c->Handle(), bounds, Color());
        }
        bounds.Inflate(-1, -1);
    } else if (fDrawAsLink && StyleServices()->Enabled()) {
        // a link has no face under any style, the system one too
        if (!fTransparent) FillRectColor(c->Handle(), bounds, Color());
        bounds.Inflate(-2, -2);
    } else {
        DrawFrameControl(c->Handle(), bounds, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
        bounds.Inflate(-2, -2);
    }
    TPoint offset(0, 0);
    if (pressed) {
        if (fState == bsExclusive && !(fFlat && fMouseInControl)) {
            // the dither of face and highlight that marks a button that stays down
            for (Integer y = bounds.Top; y < bounds.Bottom; ++y)
                for (Integer x = bounds.Left; x < bounds.Right; ++x)
                    c->SetPixel(x, y, ((x + y) & 1) ? clBtnHighlight : clBtnFace);
        }
        // The content moves one pixel right and down with the pressed face.
        offset = TPoint(1, 1);
    }
    // Turned off at each paint, since a style may have been active at the one before.
    fGlyph->SetThemesEnabled(false);
    fGlyph->Draw(c, AdjustDrawRect(bounds), offset, Caption(), fLayout, fMargin, fSpacing, fState, fTransparent,
                 DrawTextBiDiModeFlags(static_cast<Cardinal>(fDrawTextFlags)), false);
}

std::unique_ptr<TControlActionLink> TVCLCustomSpeedButton::CreateActionLink() {
    return std::make_unique<TVCLSpeedButtonActionLink>(this);
}

// Draws an image of the list on fuchsia and makes it the glyph. GlyphMatchesImage repeats these
// steps on the same colour to recognise the copy, so a change of colour or drawing here must be
// made there too.
void TVCLCustomSpeedButton::CopyImageToGlyph(TCustomImageList* AImages, Integer AIndex) {
    TBitmap picture(AImages->Width(), AImages->Height());
    picture.Canvas()->Brush()->SetColor(clFuchsia);
    picture.Canvas()->FillRect(TRect(0, 0, AImages->Width(), AImages->Height()));
    AImages->Draw(picture.Canvas(), 0, 0, AIndex, true);
    fGlyph->AssignGlyph(&picture);
    Invalidate();
}

// Takes the image and group from the action. With an image list the index is enough; without one
// the picture is copied from the action's list. With CheckDefaults an image index already set is
// kept.
void TVCLCustomSpeedButton::ActionChange(TObject* Sender, bool CheckDefaults) {
    TGraphicControl::ActionChange(Sender, CheckDefaults);
    auto* action = dynamic_cast<TCustomAction*>(Sender);
    if (!action) return;
    if (Images()) {
        if (!CheckDefaults || ImageIndex() == -1) SetImageIndex(action->ImageIndex());
        if (CheckDefaults || fGroupIndex == 0) SetGroupIndex(action->GroupIndex());
        return;
    }
    auto* link = dynamic_cast<TVCLSpeedButtonActionLink*>(ActionLink());
    if (!link) return;
    // A glyph that isn't the copy of the last linked image was set by someone else, and stays.
    if (CheckDefaults && !link->GlyphMatchesImage(link->fImageIndex) && !Glyph()->Empty()) return;
    link->fImageIndex = action->ImageIndex();
    // Emptied first, because the copy below is made only into an empty glyph. With an action index
    // of -1 the present glyph remains.
    if (action->ImageIndex() != -1) SetGlyph(nullptr);
    if (CheckDefaults || fGroupIndex == 0) SetGroupIndex(action->GroupIndex());
    TCustomImageList* images = action->ActionList() ? action->ActionList()->Images() : nullptr;
    if (Glyph()->Empty() && images && action->ImageIndex() >= 0 && action->ImageIndex() < images->Count())
        CopyImageToGlyph(images, action->ImageIndex());
}

// ---- TVCLSpeedButtonActionLink ------------------------------------------------------------------------------
TVCLSpeedButtonActionLink::TVCLSpeedButtonActionLink(TObject* AClient) : TControlActionLink(AClient) {
    fButton = dynamic_cast<TVCLCustomSpeedButton*>(AClient);
}

// The typed pointer has to follow the client; it is null for a client of another class, and the
// other methods test it.
void TVCLSpeedButtonActionLink::AssignClient(TObject* AClient) {
    TControlActionLink::AssignClient(AClient);
    fButton = dynamic_cast<TVCLCustomSpeedButton*>(AClient);
}

// The check state is linked only for a group button that allows all up, as one that doesn't could
// refuse to be released, and only while both sides agree.
bool TVCLSpeedButtonActionLink::IsCheckedLinked() const {
    return TControlActionLink::IsCheckedLinked() && fButton && fButton->GroupIndex() != 0 && fButton->AllowAllUp() &&
           fButton->Down() == ContainedAction()->Checked();
}

bool TVCLSpeedButtonActionLink::IsGroupIndexLinked() const {
    return TControlActionLink::IsGroupIndexLinked() && fButton &&
           fButton->GroupIndex() == ContainedAction()->GroupIndex();
}

// A button with a glyph compares the index the glyph was last taken from; one without compares its
// own image index.
bool TVCLSpeedButtonActionLink::IsImageIndexLinked() const {
    if (!TControlActionLink::IsImageIndexLinked() || !fButton) return false;
    if (!fButton->Glyph()->Empty()) return fImageIndex == ContainedAction()->ImageIndex();
    return fButton->ImageIndex() == ContainedAction()->ImageIndex();
}

bool TVCLSpeedButtonActionLink::IsImageNameLinked() const {
    if (!TControlActionLink::IsImageIndexLinked() || !fButton) return false;
    // the action's image name is the name its list gives its image
    auto* action = dynamic_cast<TContainedAction*>(Action());
    TCustomImageList* images = action && action->ActionList() ? action->ActionList()->Images() : nullptr;
    // Without a naming list the action's name counts as empty, so a button with no image name
    // still matches.
    const String name = images && images->IsImageNameAvailable() ? images->GetNameByIndex(action->ImageIndex()) : String();
    return fButton->ImageName() == name;
}

void TVCLSpeedButtonActionLink::SetChecked(bool Value) {
    // A button whose down state differs from the action's is no longer linked and isn't changed.
    if (IsCheckedLinked()) fButton->SetDown(Value);
}

void TVCLSpeedButtonActionLink::SetGroupIndex(Integer Value) {
    if (IsGroupIndexLinked()) fButton->SetGroupIndex(Value);
}

// Brings the button's glyph in line with a new image index. A glyph of the button's own is left
// alone, and an index outside the list empties a linked one.
void TVCLSpeedButtonActionLink::SetImageIndex(Integer Value) {
    if (!fButton) return;
    if (!IsImageIndexLinked() && !fButton->Glyph()->Empty()) return;
    auto* action = dynamic_cast<TCustomAction*>(Action());
    TCustomImageList* images = action && action->ActionList() ? action->ActionList()->Images() : nullptr;
    if (images) {
        if (Value < 0 || Value >= images->Count()) fButton->SetGlyph(nullptr);
        else if (GlyphMatchesImage(fImageIndex) || fButton->Glyph()->Empty()) fButton->CopyImageToGlyph(images, Value);
    }
    // Stored last, since the comparison above needs the index the present glyph was copied from.
    fImageIndex = Value;
}

// Tells a copied glyph from one set by hand by drawing the image again and comparing pixels. It
// costs a full picture each time, so the cheap tests of index and size come first.
bool TVCLSpeedButtonActionLink::GlyphMatchesImage(Integer Index) const {
    auto* action = dynamic_cast<TContainedAction*>(Action());
    TCustomImageList* images = action && action->ActionList() ? action->ActionList()->Images() : nullptr;
    if (!images || !fButton || Index < 0 || Index >= images->Count()) return false;
    TBitmap* glyph = fButton->Glyph();
    if (glyph->Width() != images->Width() || glyph->Height() != images->Height()) return false;
    TBitmap picture(images->Width(), images->Height());
    picture.Canvas()->Brush()->SetColor(clFuchsia);
    picture.Canvas()->FillRect(TRect(0, 0, images->Width(), images->Height()));
    images->Draw(picture.Canvas(), 0, 0, Index, true);
    // The mask leaves the three colour bytes; the top byte may differ between two bitmaps with the
    // same colours.
    for (Integer y = 0; y < picture.Height(); ++y)
        for (Integer x = 0; x < picture.Width(); ++x)
            if ((picture.PixelValue(x, y) & 0xFFFFFF) != (glyph->PixelValue(x, y) & 0xFFFFFF)) return false;
    return true;
}
