// Tabs, lists, trees and grids of the loaded style. Tabs on the other sides are turned or flipped from the
// top-tab picture when the style has no picture of their own.
#include <memory>

#include "styles/uSeBitmaps.h"
#include "styles/uSeStyle.h"

namespace {
using I = TSeTabItemClass;
// The side decides how a plain tab picture is adapted: left and right need a quarter turn, bottom
// needs a flip, and top is used as it is.
enum TSide { sdTop, sdLeft, sdRight, sdBottom };

// First, middle and last tabs of a side are not told apart. Any class not listed here counts as a
// top tab.
TSide TabSide(I item) {
    switch (item) {
    case I::ktisLeftMiddle: case I::ktisLeftFirst: case I::ktisLeftLast: return sdLeft;
    case I::ktisRightMiddle: case I::ktisRightFirst: case I::ktisRightLast: return sdRight;
    case I::ktisBottomMiddle: case I::ktisBottomFirst: case I::ktisBottomLast: return sdBottom;
    default: return sdTop;
    }
}
}  // namespace

bool TSeStyle::IsTabDefined(TSeTabSubclass, const String& AObject) {
    return NamedObject(AObject) || FObjects[kosTabs];
}

TRect TSeStyle::TabGetClientRect(TSeTabSubclass, const TSeTabInfo& ATab, const String&) {
    TRect r = ATab.Rect;
    r.Inflate(-2, -2);
    return r;
}

void TSeStyle::TabDraw(TSeTabSubclass, TCanvas* canvas, const TSeTabInfo& ATab, const String& AObject) {
    TSeStyleObject* part = FirstPart(NamedObject(AObject), {u"Frame"});
    if (!part) part = FirstPart(FObjects[kosTabs], {u"Frame"});
    DrawPart(part, canvas, ATab.Rect, 0);
}

void TSeStyle::TabDrawButton(TSeTabSubclass, TCanvas* canvas, const TSeTabButtonInfo& AButton, const String& AObject) {
    TSeStyleObject* o = Resolve(AObject, kosTabs);
    TSeStyleObject* part = FirstPart(o, {AButton.Button == TSeTabButtonClass::ktbcLeft ? u"LeftButton" : u"RightButton"});
    using D = TSeTabButtonDrawState;
    TSeState state = AButton.DrawState == D::ktbdsDisabled  ? ssDisabled
                     : AButton.DrawState == D::ktbdsPressed ? ssPressed
                     : AButton.DrawState == D::ktbdsHot     ? ssHot
                                                            : ssNormal;
    DrawPart(part, canvas, AButton.Rect, 0, &state);
}

void TSeStyle::TabDrawItem(TSeTabSubclass, TCanvas* canvas, const TSeTabItemInfo& AItem, const String& AObject) {
    TSeStyleObject* o = Resolve(AObject, kosTabs);
    if (!o) return;
    TSide side = TabSide(AItem.Item);
    TSeStyleObject* part = FirstPart(o, {side == sdLeft ? u"TabLeft" : side == sdRight ? u"TabRight" : u"TabTop"});
    // Set when the part found is a plain tab picture with no side in its name. Only such a picture
    // is turned or flipped further down.
    bool generic = false;
    using D = TSeTabItemDrawState;
    if (!part) {
        // Hot and active tabs try TabActive before Tab; other states go straight to Tab. With
        // neither part the tab is not drawn.
        if (AItem.DrawState == D::ktidsHot || AItem.DrawState == D::ktidsActive) part = FirstPart(o, {u"TabActive"});
        if (!part) part = FirstPart(o, {u"Tab"});
        if (!part) return;
        generic = true;
    }
    TSeState state = ssNormal;
    switch (AItem.DrawState) {
    case D::ktidsDisabled: state = ssDisabled; break;
    case D::ktidsHot: state = ssHot; break;
    case D::ktidsActive: case D::ktidsActiveHot: state = ssFocused; break;
    default: break;
    }
    if (!generic || side == sdTop) {
        DrawPart(part, canvas, AItem.Rect, 0, &state);
        return;
    }
    // A top-tab picture turned or flipped for the other sides, on the button face where it is see-through.
    const TRect& r = AItem.Rect;
    // A tab without area leaves here, before any bitmap of that size is made.
    if (r.Width() <= 0 || r.Height() <= 0) return;
    part->SetBoundsRect(r);
    part->SetState(state);
    bool across = side == sdLeft || side == sdRight;
    // The size of the picture before it is turned. A left tab 20 wide and 60 high is drawn as a
    // top tab 60 wide and 20 high, and the quarter turn brings it back to 20 by 60.
    Integer w = across ? r.Height() : r.Width(), h = across ? r.Width() : r.Height();
    auto top = std::make_unique<TseBitmap>();
    top->SetSize(w, h);
    // Must come before the part is drawn, or it would paint over the picture.
    FillRectColor(top->Canvas(), TRect(0, 0, w, h), FSysColors->GetColor(clBtnFace));
    // Holds r, which was set a few lines above, and not the bounds the part had when the method
    // was entered.
    TRect saved = part->BoundsRect();
    part->SetBoundsRect(TRect(0, 0, w, h));
    try {
        part->Draw(top->Canvas(), UnsetRect, 0);
    } catch (...) {
        // The bounds are put back on this path too, then the exception goes on to the caller. The
        // unique_ptr frees the bitmap.
        part->SetBoundsRect(saved);
        throw;
    }
    part->SetBoundsRect(saved);
    auto turned = std::make_unique<TseBitmap>();
    turned->SetSize(r.Width(), r.Height());
    // Each side has its own quarter turn, written into the second bitmap. The bottom case copies
    // first, because FlipVert works on the bitmap it is called on.
    if (side == sdLeft) top->Rotate90_1(turned.get());
    else if (side == sdRight) top->Rotate90_2(turned.get());
    else {
        turned->Assign(top.get());
        turned->FlipVert();
    }
    turned->Draw(canvas, r.Left, r.Top);
}

void TSeStyle::TabDrawText(TSeTabSubclass ASubclass, TCanvas* canvas, const TSeTabItemInfo& AItem,
                           const TSeTextInfo& AText, const String& AObject) {
    TSeTextInfo text = AText;
    TSide side = TabSide(AItem.Item);
    // Text on side tabs runs vertically, with a different setting for each side. Top and bottom
    // tabs keep the orientation the caller gave, and the base class does the drawing.
    if (side == sdLeft) text.Orientation = TSeTextOrientation::ktxoVerticalBottom;
    else if (side == sdRight) text.Orientation = TSeTextOrientation::ktxoVerticalTop;
    TSeCustomStyle::TabDrawText(ASubclass, canvas, AItem, text, AObject);
}

bool TSeStyle::IsListDefined(TSeListSubclass, const String& AObject) {
    return NamedObject(AObject) || FObjects[kosListBox];
}

TRect TSeStyle::ListGetClientRect(TSeListSubclass, const TSeListInfo& AList, const String&) {
    TSeStyleObject* part = FirstPart(FObjects[kosListBox], {u"Frame"});
    if (!part) return AList.Rect;
    // Leaves the list's rectangle on the part as its bounds, although this is only a query.
    part->SetBoundsRect(AList.Rect);
    const TRect& r = AList.Rect;
    // Margins of 2 on each side turn 0, 0, 80, 60 into 2, 2, 78, 58.
    return TRect(r.Left + part->MarginLeft(), r.Top + part->MarginTop(), r.Right - part->MarginRight(),
                 r.Bottom - part->MarginBottom());
}

void TSeStyle::ListDraw(TSeListSubclass, TCanvas* canvas, const TSeListInfo& AList, const String& AObject) {
    DrawPart(FirstPart(Resolve(AObject, kosListBox), {u"Frame"}), canvas, AList.Rect, 0);
}

namespace {
// d is the number of the draw state and must lie between 0 and 4. Hot gives ssNormal, so an item
// does not change under the mouse, and selected and focused share the look of ssFocused.
TSeState ListState(Integer d) {
    // Normal, hot, selected, focused, disabled (lists and trees alike).
    static const TSeState states[] = {ssNormal, ssNormal, ssFocused, ssFocused, ssDisabled};
    return states[d];
}
}  // namespace

void TSeStyle::ListDrawItem(TSeListSubclass, TCanvas* canvas, const TSeListItemInfo& AItem, const String& AObject) {
    TSeState state = ListState(Integer(AItem.DrawState));
    DrawPart(FirstPart(Resolve(AObject, kosListBox), {u"Item"}), canvas, AItem.Rect, 0, &state);
}

void TSeStyle::ListDrawGlyph(TSeListSubclass, TCanvas* canvas, const TSeListItemInfo&, const TSeListGlyphInfo& AGlyph,
                             const String& AObject) {
    TSeStyleObject* o = Resolve(AObject, kosListBox);
    // A second source for the marks: a list object without check pictures of its own borrows them
    // from the check box object.
    TSeStyleObject* check = FObjects[kosCheckBox];
    TSeStyleObject* part = nullptr;
    switch (AGlyph.Kind) {
    case TSeListGlyph::klgChecked:
        part = FirstPart(o, {u"Checked"});
        if (!part) part = FirstPart(check, {u"Checked"});
        break;
    case TSeListGlyph::klgUnchecked:
        part = FirstPart(o, {u"Unchecked"});
        if (!part) part = FirstPart(check, {u"Unchecked"});
        break;
    case TSeListGlyph::klgMixed:
        part = FirstPart(o, {u"Mixed"});
        if (!part) part = FirstPart(FObjects[kosListBox], {u"Checked"});
        if (!part) part = FirstPart(check, {u"Mixed", u"Checked"});
        break;
    case TSeListGlyph::klgCustom:
        // A custom glyph is the caller's own picture, drawn in its own size and centred: 16 by 16
        // in a space of 20 by 20 starts 2 in from the left and top. A null glyph draws nothing,
        // and no style part is needed either way.
        if (AGlyph.Glyph) {
            TRect g = CenterRect(TRect(0, 0, AGlyph.Glyph->Width(), AGlyph.Glyph->Height()), AGlyph.Rect);
            AGlyph.Glyph->Draw(canvas, g.Left, g.Top);
        }
        return;
    }
    // Must come before the part's Width and Height are read to centre it.
    if (!part) return;
    DrawPart(part, canvas, CenterRect(TRect(0, 0, part->Width(), part->Height()), AGlyph.Rect), 0);
}

bool TSeStyle::IsTreeDefined(TSeTreeSubclass, const String&) { return FObjects[kosListBox] != nullptr; }

void TSeStyle::TreeDraw(TSeTreeSubclass, TCanvas* canvas, const TSeTreeInfo& ATree, const String&) {
    DrawPart(FirstPart(FObjects[kosListBox], {u"Frame"}), canvas, ATree.Rect, 0);
}

void TSeStyle::TreeDrawItem(TSeTreeSubclass, TCanvas* canvas, const TSeTreeItemInfo& AItem, const String&) {
    // Trees draw with the list box parts and share ListState, so the tree's draw states must keep
    // the same numeric order as the list's.
    TSeState state = ListState(Integer(AItem.DrawState));
    DrawPart(FirstPart(FObjects[kosListBox], {u"Item"}), canvas, AItem.Rect, 0, &state);
}

bool TSeStyle::IsGridDefined(TSeGridSubclass, const String&) { return FObjects[kosGrid] != nullptr; }

void TSeStyle::GridDraw(TSeGridSubclass, TCanvas* canvas, const TSeGridInfo& AGrid, const String&) {
    DrawPart(FirstPart(FObjects[kosGrid], {u"Frame"}), canvas, AGrid.Rect, 0);
}

void TSeStyle::GridDrawItem(TSeGridSubclass, TCanvas* canvas, const TSeGridItemInfo& AItem, const String&) {
    // Indexed by the number of the draw state, as in ListState, but here hot has a look of its
    // own. Values 2 and 3 both give ssFocused.
    static const TSeState states[] = {ssNormal, ssHot, ssFocused, ssFocused, ssDisabled};
    TSeState state = states[Integer(AItem.DrawState)];
    // Only kgicFixed selects the Fixed part; any other item class is drawn as a Cell.
    TSeStyleObject* part =
        FirstPart(FObjects[kosGrid], {AItem.Item == TSeGridItemClass::kgicFixed ? u"Fixed" : u"Cell"});
    DrawPart(part, canvas, AItem.Rect, 0, &state);
}
