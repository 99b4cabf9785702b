// Scroll bars, progress bars, track bars, headers and status bars of the loaded style.
#include "styles/uSeBitmaps.h"
#include "styles/uSeStyle.h"

// Turns draw requests for bar-like controls into a style object, a part inside it and a TSeState,
// and passes these with the target rectangle to DrawPart. The objects come from the shared
// FObjects table or, where a control allows it, from the name in AObject. The "Defined" queries
// only look for such an object; the draw methods do not call them and do their own lookup. Header
// sections are placed and drawn here directly, and status text only has its rectangle moved in by
// the panel's margins before the base class draws it.
bool TSeStyle::IsScrollDefined(TSeScrollSubclass, const String& AObject) {
    return NamedObject(AObject) || FObjects[kosScrollBar];
}

// Asks the scroll bar object itself, not one of its parts, and takes no account of a named object.
// With an empty slot the answer is false and Masked is not called.
bool TSeStyle::IsScrollTransparent(TSeScrollSubclass, const String&) {
    return FObjects[kosScrollBar] && FObjects[kosScrollBar]->Masked();
}

void TSeStyle::ScrollDraw(TSeScrollSubclass, TCanvas* canvas, const TSeScrollInfo& AScroll, Integer ADPI,
                          const String& AObject) {
    // The frame is looked for in the named object first and then in the kosScrollBox slot, which
    // is not the kosScrollBar slot that the areas and buttons use. No state is passed for it.
    TSeStyleObject* part = FirstPart(NamedObject(AObject), {u"Frame"});
    if (!part) part = FirstPart(FObjects[kosScrollBox], {u"Frame"});
    DrawPart(part, canvas, AScroll.Rect, ADPI);
}

void TSeStyle::ScrollDrawArea(TSeScrollSubclass, TCanvas* canvas, const TSeScrollAreaInfo& AArea, Integer ADPI,
                              const String& AObject) {
    TSeStyleObject* o = Resolve(AObject, kosScrollBar);
    // Only ksacVertical is tested, so any other area class gets the horizontal frame.
    TSeStyleObject* part =
        FirstPart(o, {AArea.Area == TSeScrollAreaClass::ksacVertical ? u"VertFrame" : u"HorzFrame"});
    using D = TSeScrollAreaDrawState;
    // Any draw state not tested here ends as ssNormal, so a new enum value would draw as normal
    // until it is added to this chain.
    TSeState state = AArea.DrawState == D::ksadsDisabled  ? ssDisabled
                     : AArea.DrawState == D::ksadsPressed ? ssPressed
                     : AArea.DrawState == D::ksadsHot     ? ssHot
                                                          : ssNormal;
    DrawPart(part, canvas, AArea.Rect, ADPI, &state);
}

void TSeStyle::ScrollDrawButton(TSeScrollSubclass, TCanvas* canvas, const TSeScrollButtonInfo& AButton, Integer ADPI,
                                const String& AObject) {
    using C = TSeScrollButtonClass;
    const char16_t* name = nullptr;
    // Handed to DrawPart as its last argument. Only the left and right buttons clear it; up, down
    // and both sliders leave it true.
    bool safe = true;
    switch (AButton.Button) {
    case C::ksbcUp: name = u"TopButton"; break;
    case C::ksbcDown: name = u"BottomButton"; break;
    case C::ksbcLeft: name = u"LeftButton"; safe = false; break;
    case C::ksbcRight: name = u"RightButton"; safe = false; break;
    case C::ksbcHorzSlider: name = u"HorzSlider"; break;
    case C::ksbcVertSlider: name = u"VertSlider"; break;
    // An unlisted button class draws nothing. Leaving here also keeps the null name from reaching
    // FirstPart.
    default: return;
    }
    using D = TSeScrollButtonDrawState;
    TSeState state = AButton.DrawState == D::ksbdsDisabled  ? ssDisabled
                     : AButton.DrawState == D::ksbdsPressed ? ssPressed
                     : AButton.DrawState == D::ksbdsHot     ? ssHot
                                                            : ssNormal;
    DrawPart(FirstPart(Resolve(AObject, kosScrollBar), {name}), canvas, AButton.Rect, ADPI, &state, safe);
}

bool TSeStyle::IsProgressDefined(TSeProgressSubclass ASubclass, const String& AObject) {
    // A named object counts for any subclass, but the table slot speaks for kpscProgressBar alone.
    // Another subclass without a named object is undefined even when the slot is filled.
    if (NamedObject(AObject)) return true;
    return ASubclass == TSeProgressSubclass::kpscProgressBar && FObjects[kosProgressBar];
}

bool TSeStyle::IsProgressTransparent(TSeProgressSubclass ASubclass, const String& AObject) {
    // The subclass is tested before the name here, so a named object of another subclass still
    // reports false. A missing Frame part gives false too.
    if (ASubclass != TSeProgressSubclass::kpscProgressBar) return false;
    TSeStyleObject* part = FirstPart(Resolve(AObject, kosProgressBar), {u"Frame"});
    return part && part->Masked();
}

void TSeStyle::ProgressDraw(TSeProgressSubclass, TCanvas* canvas, const TSeProgressInfo& AProgress,
                            const String& AObject) {
    TSeStyleObject* o = Resolve(AObject, kosProgressBar);
    TSeStyleObject* part = nullptr;
    using P = TSeProgressPart;
    switch (AProgress.Part) {
    case P::kppBarVert: part = FirstPart(o, {u"FrameVert", u"Frame"}); break;
    case P::kppBarHorz: part = FirstPart(o, {u"FrameHorz", u"Frame"}); break;
    case P::kppChunkVert: part = FirstPart(o, {u"BarVert", u"Bar"}); break;
    case P::kppChunkHorz: part = FirstPart(o, {u"BarHorz", u"Bar"}); break;
    // A solid bar can fall back on the chunk pictures: after SolidVert and Solid the list goes on
    // with BarVert and Bar, the same two names that kppChunkVert uses.
    case P::kppSolidVert: part = FirstPart(o, {u"SolidVert", u"Solid", u"BarVert", u"Bar"}); break;
    case P::kppSolidHorz: part = FirstPart(o, {u"SolidHorz", u"Solid", u"BarHorz", u"Bar"}); break;
    }
    DrawPart(part, canvas, AProgress.Rect, 0, nullptr, true);
}

bool TSeStyle::IsTrackDefined(TSeTrackSubclass, const String& AObject) {
    return NamedObject(AObject) || FObjects[kosTrackBar];
}

// True even when the style has no track bar object, so it says nothing about whether one exists;
// IsTrackDefined answers that.
bool TSeStyle::IsTrackTransparent(TSeTrackSubclass, const String&) { return true; }

void TSeStyle::TrackBarDraw(TSeTrackSubclass, TCanvas* canvas, const TSeTrackBarInfo& ABar, Integer ADPI,
                            const String& AObject) {
    TSeStyleObject* o = Resolve(AObject, kosTrackBar);
    TSeStyleObject* part = ABar.Bar == TSeTrackBarClass::ktbcVertical ? FirstPart(o, {u"TrackVert", u"Track"})
                                                                       : FirstPart(o, {u"TrackHorz", u"Track"});
    // The track has two looks only. Hot, pressed and focused are shown by the thumb in
    // TrackDrawThumb.
    TSeState state = ABar.DrawState == TSeTrackBarDrawState::ktrbdsDisabled ? ssDisabled : ssNormal;
    DrawPart(part, canvas, ABar.Rect, ADPI, &state);
}

void TSeStyle::TrackDrawThumb(TSeTrackSubclass, TCanvas* canvas, const TSeTrackThumbInfo& AThumb, Integer ADPI,
                              const String& AObject) {
    TSeStyleObject* o = Resolve(AObject, kosTrackBar);
    using T = TSeTrackThumbClass;
    TSeStyleObject* part = nullptr;
    // Each case lists its names from the exact thumb to the general one. For ktbmVertLeft they are
    // ThumbVertLeft, ThumbVert and Thumb, so a style with a single Thumb part can serve all six
    // classes.
    switch (AThumb.Thumb) {
    case T::ktbmVertBoth: part = FirstPart(o, {u"ThumbVertBoth", u"ThumbVert", u"Thumb"}); break;
    case T::ktbmVertRight: part = FirstPart(o, {u"ThumbVertRight", u"ThumbVert", u"Thumb"}); break;
    case T::ktbmVertLeft: part = FirstPart(o, {u"ThumbVertLeft", u"ThumbVert", u"Thumb"}); break;
    case T::ktbmHorzBoth: part = FirstPart(o, {u"ThumbHorzBoth", u"ThumbHorz", u"Thumb"}); break;
    case T::ktbmHorzBottom: part = FirstPart(o, {u"ThumbHorzBottom", u"ThumbHorz", u"Thumb"}); break;
    case T::ktbmHorzTop: part = FirstPart(o, {u"ThumbHorzTop", u"ThumbHorz", u"Thumb"}); break;
    }
    // Must come before the part's Width and Height are read below.
    if (!part) return;
    // Indexed by the number of the draw state, so the order must follow that enum: 1 gives ssHot,
    // 3 gives ssFocused. A new enum value needs an entry here.
    static const TSeState states[] = {ssNormal, ssHot, ssPressed, ssFocused, ssDisabled};
    TSeState state = states[Integer(AThumb.DrawState)];
    // The rectangle passed on has the part's own size, centred in the given one: a part 10 wide in
    // a space from 0 to 30 starts at (30 - 10) / 2 = 10.
    DrawPart(part, canvas, CenterRect(TRect(0, 0, part->Width(), part->Height()), AThumb.Rect), ADPI, &state);
}

bool TSeStyle::IsHeaderDefined(TSeHeaderSubclass, const String&) { return FObjects[kosHeader] != nullptr; }

void TSeStyle::HeaderDraw(TSeHeaderSubclass, TCanvas* canvas, const TSeHeaderInfo& AHeader, const String&) {
    DrawPart(FirstPart(FObjects[kosHeader], {u"Frame"}), canvas, AHeader.Rect, 0);
}

void TSeStyle::HeaderDrawSection(TSeHeaderSubclass, TCanvas* canvas, const TSeHeaderSectionInfo& ASection,
                                 const String&) {
    TSeStyleObject* o = FObjects[kosHeader];
    using S = TSeSectionState;
    TSeStyleObject* part = ASection.State == S::khssFirst  ? FirstPart(o, {u"SectionFirst", u"Section"})
                           : ASection.State == S::khssLast ? FirstPart(o, {u"SectionLast", u"Section"})
                                                           : FirstPart(o, {u"Section"});
    if (!part) return;
    // Bounds and state are set on the part by hand before Draw. The part is reached through the
    // shared table and keeps both values afterwards, so a later draw has to set its own.
    part->SetBoundsRect(ASection.Rect);
    using D = TSeSectionDrawState;
    // Several section states share a look: dragged out looks disabled, under drag looks pressed,
    // and the section being dragged looks hot.
    switch (ASection.DrawState) {
    case D::khdsDraggedOut: case D::khdsDisabled: part->SetState(ssDisabled); break;
    case D::khdsPressed: case D::khdsUnderDrag: part->SetState(ssPressed); break;
    case D::khdsDragging: case D::khdsHot: part->SetState(ssHot); break;
    default: part->SetState(ssNormal); break;
    }
    part->Draw(canvas, UnsetRect, 0);
}

bool TSeStyle::IsStatusDefined(TSeStatusSubclass, const String&) { return FObjects[kosStatusBar] != nullptr; }

void TSeStyle::StatusDraw(TSeStatusSubclass, TCanvas* canvas, const TSeStatusInfo& AStatus, Integer, const String&) {
    DrawPart(FirstPart(FObjects[kosStatusBar], {u"Frame"}), canvas, AStatus.Rect, 0);
}

void TSeStyle::StatusDrawPanel(TSeStatusSubclass, TCanvas* canvas, const TSeStatusPanelInfo& APanel, Integer ADPI,
                               const String&) {
    // Gripper and panels are both drawn as normal; nothing in APanel changes this. Only the
    // gripper gets the caller's ADPI.
    TSeState state = ssNormal;
    if (APanel.Panel == TSeStatusPanelClass::kspcGripper) {
        DrawPart(FirstPart(FObjects[kosStatusBar], {u"Gripper"}), canvas, APanel.Rect, ADPI, &state);
        return;
    }
    TRect r = APanel.Rect;
    // The panel that carries the gripper is drawn 7 wider on the right, so 100 to 180 becomes 100
    // to 187. r is a copy, which leaves the caller's rectangle alone.
    if (APanel.Panel == TSeStatusPanelClass::kspcGripperPanel) r.Right += 7;
    DrawPart(FirstPart(FObjects[kosStatusBar], {u"Panel"}), canvas, r, 0, &state);
}

void TSeStyle::StatusDrawText(TSeStatusSubclass ASubclass, TCanvas* canvas, const TSeStatusPanelInfo& APanel,
                              const TSeTextInfo& AText, const String& AObject) {
    // The name "default" selects the status bar slot, while any other name goes to NamedObject
    // with no fallback on that slot. Without a Panel part the text keeps the rectangle it came
    // with.
    TSeStyleObject* o = AObject == u"default" ? FObjects[kosStatusBar] : NamedObject(AObject);
    TSeTextInfo text = AText;
    if (TSeStyleObject* part = FirstPart(o, {u"Panel"})) {
        // Margins of 4 left and 6 right turn a text rectangle from 10 to 100 into 14 to 94. The
        // change is made on the copy, not on AText.
        text.Rect.Left += part->TextMarginLeft();
        text.Rect.Right -= part->TextMarginRight();
        text.Rect.Top += part->TextMarginTop();
    }
    TSeCustomStyle::StatusDrawText(ASubclass, canvas, APanel, text, AObject);
}
