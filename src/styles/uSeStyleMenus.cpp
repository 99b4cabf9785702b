// Menus, docks, tool bars, bar docks and explorer bars of the loaded style.
#include "styles/uSeBitmaps.h"
#include "styles/uSeStyle.h"

namespace {
// Selected menu items use the focused look, not the pressed one. States without a case here fall
// back to ssNormal.
TSeState MenuState(TSeMenuItemDrawState s) {
    using D = TSeMenuItemDrawState;
    switch (s) {
    case D::kmidsDisabled: return ssDisabled;
    case D::kmidsSelected: return ssFocused;
    case D::kmidsHot: return ssHot;
    default: return ssNormal;
    }
}

// Pressed, checked and checked-hot items share ssPressed, so a checked button keeps its pushed-in
// look while the mouse is over it.
TSeState ToolState(TSeToolItemDrawState s) {
    using D = TSeToolItemDrawState;
    switch (s) {
    case D::mtidsDisabled: return ssDisabled;
    case D::mtidsPressed: case D::mtidsChecked: case D::mtidsCheckedHot: return ssPressed;
    case D::mtidsHot: return ssHot;
    default: return ssNormal;
    }
}

// Anything that is not a popup menu is treated as a menu bar by the methods below.
bool IsPopup(TSeMenuSubclass s) { return s == TSeMenuSubclass::kmscPopupMenu; }
}  // namespace

// The object name is ignored here: the answer depends solely on whether the style has the standard
// popup menu or menu bar object.
bool TSeStyle::IsMenuDefined(TSeMenuSubclass ASubclass, const String&) {
    return FObjects[IsPopup(ASubclass) ? kosPopupMenu : kosMenuBar] != nullptr;
}

// Takes the margins of the Frame part off the menu rectangle, in the same coordinates as the
// input. With AMenu.Rect (0, 0, 200, 100) and margins of 3 the result is (3, 3, 197, 97). Without
// a Frame part the whole rectangle is client area. The shared part keeps the bounds set here.
TRect TSeStyle::MenuGetClientRect(TSeMenuSubclass ASubclass, const TSeMenuInfo& AMenu, const String&) {
    TSeStyleObject* part = FirstPart(FObjects[IsPopup(ASubclass) ? kosPopupMenu : kosMenuBar], {u"Frame"});
    if (!part) return AMenu.Rect;
    part->SetBoundsRect(AMenu.Rect);
    const TRect& r = AMenu.Rect;
    return TRect(r.Left + part->MarginLeft(), r.Top + part->MarginTop(), r.Right - part->MarginRight(),
                 r.Bottom - part->MarginBottom());
}

// Unlike the two queries above, drawing takes AObject into account through Resolve.
void TSeStyle::MenuDraw(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuInfo& AMenu, const String& AObject) {
    TSeStyleObject* o = Resolve(AObject, IsPopup(ASubclass) ? kosPopupMenu : kosMenuBar);
    DrawPart(FirstPart(o, {u"Frame"}), canvas, AMenu.Rect, 0);
}

// The menu object is picked by subclass alone, and AObject names a part inside it, not a top-level
// object. Without that menu object nothing is drawn, not even the arrows or caption glyphs.
void TSeStyle::MenuDrawItem(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem, Integer ADPI,
                            const String& AObject) {
    bool popup = IsPopup(ASubclass);
    TSeStyleObject* m = FObjects[popup ? kosPopupMenu : kosMenuBar];
    if (!m) return;
    TSeState state = MenuState(AItem.DrawState);
    using C = TSeMenuItemClass;
    switch (AItem.Item) {
    case C::kmicNormal: {
        TSeStyleObject* part = m->FindObjectByName(AObject);
        // An item name the menu object does not have falls back to the common Item part.
        if (!part) part = m->FindObjectByName(u"Item");
        DrawPart(part, canvas, AItem.Rect, 0, &state);
        break;
    }
    // A separator has one look, so it is drawn as ssNormal whatever the item's state. A part name
    // from the caller is tried for popup menus only.
    case C::kmicSeparator: {
        TSeStyleObject* part = popup ? m->FindObjectByName(AObject) : nullptr;
        if (!part) part = FirstPart(m, {u"Separator", u"Item"});
        TSeState normal = ssNormal;
        DrawPart(part, canvas, AItem.Rect, 0, &normal);
        break;
    }
    // Scroll arrows of a menu: first a button face, then a small triangle painted over it in the
    // text colour of the item's state.
    case C::kmicHomeButton:
    case C::kmicEndButton: {
        bool home = AItem.Item == C::kmicHomeButton;
        TSeStyleObject* part = popup ? FirstPart(m, {home ? u"UpButton" : u"DownButton", u"Item"})
                                     : FirstPart(m, {u"Item"});
        if (!part) return;
        DrawPart(part, canvas, AItem.Rect, 0, &state);
        using D = TSeMenuItemDrawState;
        TSeStyleFont f = AItem.DrawState == D::kmidsDisabled   ? ktfMenuItemTextDisabled
                         : AItem.DrawState == D::kmidsSelected ? ktfMenuItemTextSelected
                         : AItem.DrawState == D::kmidsHot      ? ktfMenuItemTextHot
                                                               : ktfMenuItemTextNormal;
        TColor color = FFonts->GetFont(f)->Color();
        // The arrow is 7 by 4 pixels, centred in the item. Right and Bottom lie one past the last
        // pixel, hence the -1. For r = (0, 0, 7, 4) mid is 3, and the home arrow has its corners
        // at (0, 3), (6, 3) and its tip at (3, 0); the end arrow is the same shape turned over.
        TRect r = CenterRect(TRect(0, 0, 7, 4), AItem.Rect);
        canvas->Pen()->SetStyle(psSolid);
        canvas->Pen()->SetColor(color);
        canvas->Brush()->SetStyle(bsSolid);
        canvas->Brush()->SetColor(color);
        Integer mid = (r.Right - 1 + r.Left) / 2;
        if (home)
            canvas->Polygon({TPoint(r.Left, r.Bottom - 1), TPoint(r.Right - 1, r.Bottom - 1), TPoint(mid, r.Top)});
        else
            canvas->Polygon({TPoint(r.Left, r.Top), TPoint(r.Right - 1, r.Top), TPoint(mid, r.Bottom - 1)});
        break;
    }
    case C::kmicMin:
    case C::kmicRestore:
    case C::kmicClose: {
        const char16_t* name = AItem.Item == C::kmicMin ? u"Min" : AItem.Item == C::kmicRestore ? u"Restore" : u"Close";
        // A caption button part is drawn at its own size, centred in the item, and not stretched
        // to it. A style without the part gets the system caption glyph in black below.
        if (TSeStyleObject* part = m->FindObjectByName(name)) {
            DrawPart(part, canvas, CenterRect(TRect(0, 0, part->Width(), part->Height()), AItem.Rect), ADPI, &state);
            return;
        }
        Cardinal glyph = AItem.Item == C::kmicMin       ? DFCS_CAPTIONMIN
                         : AItem.Item == C::kmicRestore ? DFCS_CAPTIONRESTORE
                                                        : DFCS_CAPTIONCLOSE;
        DrawFrameGlyph(canvas, AItem.Rect, DFC_CAPTION, glyph, clBlack);
        break;
    }
    default: break;
    }
}

// Picks the text colour by item state and menu kind, then leaves the drawing to the base class,
// which works with the canvas font prepared here.
void TSeStyle::MenuDrawItemText(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem,
                                const TSeTextInfo& AText, const String& AObject) {
    using D = TSeMenuItemDrawState;
    bool popup = IsPopup(ASubclass);
    TSeStyleFont f;
    switch (AItem.DrawState) {
    case D::kmidsHot: f = popup ? ktfPopupMenuItemTextHot : ktfMenuItemTextHot; break;
    case D::kmidsSelected: f = popup ? ktfPopupMenuItemTextSelected : ktfMenuItemTextSelected; break;
    case D::kmidsDisabled: f = popup ? ktfPopupMenuItemTextDisabled : ktfMenuItemTextDisabled; break;
    default: f = popup ? ktfPopupMenuItemTextNormal : ktfMenuItemTextNormal; break;
    }
    TFont* font = canvas->Font();
    // Puts the font colour back when the method is left, also if the base drawing throws. The
    // canvas belongs to the caller, who would otherwise go on drawing in the menu's colour.
    struct TKeep {
        TFont* F;
        TColor C;
        ~TKeep() { F->SetColor(C); }
    } keep{font, font->Color()};
    font->SetColor(FFonts->GetFont(f)->Color());
    TSeCustomStyle::MenuDrawItemText(ASubclass, canvas, AItem, AText, AObject);
}

// The base class draws first; a system menu glyph is then painted on top, unscaled and centred in
// its rectangle.
void TSeStyle::MenuDrawItemGlyph(TSeMenuSubclass ASubclass, TCanvas* canvas, const TSeMenuItemInfo& AItem,
                                 const TSeMenuGlyphInfo& AGlyph, Integer ADPI, const String& AObject) {
    TSeCustomStyle::MenuDrawItemGlyph(ASubclass, canvas, AItem, AGlyph, ADPI, AObject);
    if (AGlyph.Kind == TSeMenuGlyph::kmgSysMenu && AGlyph.Glyph) {
        TRect g = CenterRect(TRect(0, 0, AGlyph.Glyph->Width(), AGlyph.Glyph->Height()), AGlyph.Rect);
        AGlyph.Glyph->Draw(canvas, g.Left, g.Top);
    }
}

// The name "default" asks for the standard control bar object; another name counts as defined just
// when the style has an object of that name.
bool TSeStyle::IsDockDefined(TSeDockSubclass, const String& AObject) {
    if (AObject != u"default") return NamedObject(AObject) != nullptr;
    return FObjects[kosControlBar] != nullptr;
}

void TSeStyle::DockDraw(TSeDockSubclass, TCanvas* canvas, const TSeDockInfo& ADock, Integer, const String& AObject) {
    DrawPart(FirstPart(Resolve(AObject, kosControlBar), {u"Back"}), canvas, ADock.Rect, 0);
}

// Without an object name, tool menus and tool bars are the subclasses reported as defined, and
// both rest on the control bar object.
bool TSeStyle::IsToolDefined(TSeToolSubclass ASubclass, const String& AObject) {
    if (AObject != u"default") return NamedObject(AObject) != nullptr;
    using S = TSeToolSubclass;
    return (ASubclass == S::ktscToolMenu || ASubclass == S::ktscToolBar) && FObjects[kosControlBar];
}

void TSeStyle::ToolDraw(TSeToolSubclass ASubclass, TCanvas* canvas, const TSeToolInfo& ATool, Integer,
                        const String& AObject) {
    // A tool popup looks like a popup menu, so it takes the menu's default frame and AObject plays
    // no part.
    if (ASubclass == TSeToolSubclass::ktscToolPopup) {
        MenuDraw(TSeMenuSubclass::kmscPopupMenu, canvas, MakeMenuInfo(ATool.Rect), u"default");
        return;
    }
    DrawPart(FirstPart(Resolve(AObject, kosControlBar), {u"Frame"}), canvas, ATool.Rect, 0);
}

// Buttons and separators come from the speed button object, grippers from the control bar object.
// The chevron and the plain gripper are given the caller's DPI, the other parts 0.
void TSeStyle::ToolDrawItem(TSeToolSubclass, TCanvas* canvas, const TSeToolItemInfo& AItem, Integer ADPI,
                            const String& AObject) {
    using C = TSeToolItemClass;
    TSeState state = ToolState(AItem.DrawState);
    switch (AItem.Item) {
    case C::kticNormal:
    case C::kticComboButton:
    case C::kticDropDown: {
        TSeStyleObject* t = Resolve(AObject, kosSpeedButton);
        if (!t) return;
        // The flat face is preferred over the normal one. If the object has neither, the object
        // itself is drawn as the face.
        TSeStyleObject* part = FirstPart(t, {u"FlatFace", u"Face"});
        DrawPart(part ? part : t, canvas, AItem.Rect, 0, &state);
        break;
    }
    case C::kticSeparator: {
        TRect r = AItem.Rect;
        // Leaves 2 pixels free above and below the line: in an item 22 pixels high the separator
        // is 18 high.
        r.Inflate(0, -2);
        TSeState normal = ssNormal;
        DrawPart(FirstPart(Resolve(AObject, kosSpeedButton), {u"Separator"}), canvas, r, 0, &normal);
        break;
    }
    case C::kticComboDropDown: {
        TSeStyleObject* t = Resolve(AObject, kosSpeedButton);
        if (!t) return;
        TSeStyleObject* part = FirstPart(t, {u"FlatChevron", u"Chevron"});
        DrawPart(part ? part : t, canvas, AItem.Rect, ADPI, &state);
        break;
    }
    case C::kticGripper:
        DrawPart(FirstPart(Resolve(AObject, kosControlBar), {u"Grabber"}), canvas, AItem.Rect, ADPI);
        break;
    case C::kticGripperVert:
        // A style without a vertical grabber uses the ordinary one.
        DrawPart(FirstPart(Resolve(AObject, kosControlBar), {u"GrabberVert", u"Grabber"}), canvas, AItem.Rect, 0);
        break;
    default: break;
    }
}

// A bar dock has no standard object of its own; the second scroll box object stands in for it when
// no named object is found.
bool TSeStyle::IsBarDockDefined(TSeBarDockSubclass ASubclass, const String& AObject) {
    if (ASubclass != TSeBarDockSubclass::kbdscBarDock) return false;
    return NamedObject(AObject) || FObjects[kosScrollBox2];
}

// The client area is the whole dock: the margins of the frame drawn by BarDockDraw are not taken
// off.
TRect TSeStyle::BarDockGetClientRect(TSeBarDockSubclass, TCanvas*, const TSeBarDockInfo& ADock, const String&) {
    return ADock.Rect;
}

void TSeStyle::BarDockDraw(TSeBarDockSubclass, TCanvas* canvas, const TSeBarDockInfo& ADock, const String& AObject) {
    // The fallback also applies when the named object exists but has no Frame part.
    TSeStyleObject* part = FirstPart(NamedObject(AObject), {u"Frame"});
    if (!part) part = FirstPart(FObjects[kosScrollBox2], {u"Frame"});
    DrawPart(part, canvas, ADock.Rect, 0);
}

bool TSeStyle::IsBarDefined(TSeBarSubclass ASubclass, const String& AObject) {
    if (ASubclass != TSeBarSubclass::kbscExplorerBar) return false;
    return NamedObject(AObject) || FObjects[kosPanel];
}

// For a named object its own Masked flag decides; for the standard panel it is the flag of the
// Caption part. A missing part counts as not transparent.
bool TSeStyle::IsBarTransparent(TSeBarSubclass ASubclass, const String& AObject) {
    if (ASubclass != TSeBarSubclass::kbscExplorerBar) return false;
    if (TSeStyleObject* o = NamedObject(AObject)) return o->Masked();
    TSeStyleObject* part = FirstPart(FObjects[kosPanel], {u"Caption"});
    return part && part->Masked();
}

// Chooses the frame part by caption and border: a bar with a caption but no border uses
// FrameNoBorder. A named object must have exactly that part, while the standard panel falls back
// to Frame. BarGetClientRect and BarDraw both call this, so client area and painted frame come
// from the same part.
TSeStyleObject* TSeStyle::BarFrame(const TSeBarInfo& ABar, const String& AObject) const {
    const char16_t* name = ABar.HaveCaption ? (ABar.HaveBorder ? u"Frame" : u"FrameNoBorder")
                                            : (ABar.HaveBorder ? u"FrameNoCaption" : u"FrameNoBorderCaption");
    if (TSeStyleObject* o = NamedObject(AObject)) return FirstPart(o, {name});
    return FirstPart(FObjects[kosPanel], {name, u"Frame"});
}

TRect TSeStyle::BarGetClientRect(TSeBarSubclass, TCanvas*, const TSeBarInfo& ABar, const String& AObject) {
    TSeStyleObject* part = BarFrame(ABar, AObject);
    if (!part) return ABar.Rect;
    // Must come before the sizes are read: Width and Height below are the bar's only after this
    // call. For a 200 by 100 bar with margins 4, 20, 4, 4 (left, top, right, bottom) the result is
    // (4, 20, 196, 96).
    part->SetBoundsRect(ABar.Rect);
    // Relative to the bar's own corner.
    return TRect(part->MarginLeft(), part->MarginTop(), part->Width() - part->MarginRight(),
                 part->Height() - part->MarginBottom());
}

void TSeStyle::BarDraw(TSeBarSubclass, TCanvas* canvas, const TSeBarInfo& ABar, const String& AObject) {
    DrawPart(BarFrame(ABar, AObject), canvas, ABar.Rect, 0);
}

void TSeStyle::BarDrawCaption(TSeBarSubclass, TCanvas* canvas, const TSeBarInfo& ABar,
                              const TSeBarCaptionInfo& ACaption, const String& AObject) {
    TSeStyleObject* part = nullptr;
    // As in BarFrame, a named object gets no substitute for a missing part, while the panel
    // without a CaptionNoBorder part uses Caption.
    if (TSeStyleObject* o = NamedObject(AObject))
        part = FirstPart(o, {ABar.HaveBorder ? u"Caption" : u"CaptionNoBorder"});
    else if (FObjects[kosPanel])
        part = ABar.HaveBorder ? FirstPart(FObjects[kosPanel], {u"Caption"})
                               : FirstPart(FObjects[kosPanel], {u"CaptionNoBorder", u"Caption"});
    if (!part) return;
    DrawPart(part, canvas, ACaption.Rect, 0);
    // The part is shared by the bars of this style, so its text is emptied after use and cannot
    // show up in the next caption drawn with it.
    part->SetText(String());
}

void TSeStyle::BarDrawButton(TSeBarSubclass, TCanvas* canvas, const TSeBarButtonInfo& AButton, const String& AObject) {
    using C = TSeBarButtonClass;
    const char16_t* name = AButton.Button == C::kbbcUp     ? u"ButtonRollup"
                           : AButton.Button == C::kbbcDown ? u"ButtonRollDown"
                           : AButton.Button == C::kbbcClose ? u"ButtonHide"
                                                            : nullptr;
    // Button kinds without a part name are silently not drawn.
    if (!name) return;
    using D = TSeBarButtonDrawState;
    TSeState state = AButton.DrawState == D::kbbdsDisabled  ? ssDisabled
                     : AButton.DrawState == D::kbbdsPressed ? ssPressed
                     : AButton.DrawState == D::kbbdsHot     ? ssHot
                                                            : ssNormal;
    DrawPart(FirstPart(Resolve(AObject, kosPanel), {name}), canvas, AButton.Rect, 0, &state);
}
