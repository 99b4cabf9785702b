/*
 * Shows a popup menu in bar windows of its own and runs the command chosen there.
 * TQCLCustPopupMenu::ShowPopup turns the menu's items into a list of entries, settles separators
 * and hotkeys, and shows a bar that sizes, places and paints them through an item control supplied
 * by the menu's style. Keys and clicks on a bar move the selection, open a sub-menu's bar or
 * record a command number. That command is dispatched after the bar, its entries and the actions
 * made for them are gone. Bars point into entry lists they do not own, so a bar must be destroyed
 * before its list is cleared or refilled. Application handlers run at several points and may free
 * the menu, hence the survival checks after them.
 */
#include "controls/uQCLPopupMenu.h"

#include <algorithm>
#include <typeinfo>

#include "controls/iDPIScaling.h"
#include "controls/iImageListACe.h"
#include "controls/uQCLImageList.h"
#include "platform/rtl/Filer.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Accelerators.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Themes.h"

namespace {

constexpr Integer kItemHeight = 22;
constexpr Integer kLineHeight = 9;
constexpr Integer kGlyphColumn = 25;
constexpr Integer kRadioGroup = 255;
constexpr WPARAM kScKeyMenu = 0xF100;
// A caption that ends in this text marks its item as a radio choice. LoadMenu takes the ending off
// the entry's caption and gives the action a group when it has none.
const String kRadioSuffix = u" ..";

bool EndsWithRadioSuffix(const String& s) {
    // The length test has to come first: for a shorter caption the unsigned subtraction would wrap
    // round to a huge position.
    return s.size() >= kRadioSuffix.size() && s.compare(s.size() - kRadioSuffix.size(), kRadioSuffix.size(), kRadioSuffix) == 0;
}

String WithoutRadioSuffix(const String& s) {
    return EndsWithRadioSuffix(s) ? s.substr(0, s.size() - kRadioSuffix.size()) : s;
}

// Folds the letters a to z and leaves other characters alone, so u'a' (97) becomes u'A' (65),
// while an accented small letter stays different from its capital.
Char UpperChar(Char c) {
    return (c >= u'a' && c <= u'z') ? Char(c - 32) : c;
}

bool ComponentStateDesigning(TComponent* c) {
    return c && c->ComponentState().Contains(csDesigning);
}

// An entry counts as a radio choice through its action's group index or through the Tag value 255
// on the action or on the item. This decides between a bullet and a tick when the entry is
// checked.
bool IsRadio(const TQCLPopupEntry& e) {
    if (auto* a = dynamic_cast<TContainedAction*>(e.Action))
        if (a->GroupIndex() > 0 || a->Tag == kRadioGroup) return true;
    const TMenuItem* item = e.Item();
    return item && item->Tag == kRadioGroup;
}

} // namespace

// ---- TMenuAction ----
TMenuAction::TMenuAction(TComponent* AOwner, TMenuItem* AMenuItem) : TCustomAction(AOwner), FMenuItem(AMenuItem) {}

// Calls the item's own handler with the item as sender, and reports the action as handled even
// when there is no item or no handler.
bool TMenuAction::Execute() {
    if (FMenuItem && FMenuItem->OnClick) FMenuItem->OnClick(FMenuItem);
    return true;
}

// ---- entries ----
bool TQCLPopupEntry::Enabled() const {
    // the entry of an item freed while the bar is shown chooses nothing
    if (Tag && !TagLives) return false;
    // The action's state takes precedence over the item's. An entry with neither counts as
    // enabled.
    if (auto* a = dynamic_cast<TContainedAction*>(Action)) return a->Enabled();
    return Tag ? Tag->Enabled() : true;
}

bool TQCLPopupEntry::Checked() const {
    if (auto* a = dynamic_cast<TContainedAction*>(Action)) return a->Checked();
    return Item() ? Item()->Checked() : false;
}

// Hides separators at the top, at the bottom and next to each other. With line, Open, line, line,
// Close, line, what stays is Open, one line and Close. The variable pending holds the last shown
// line until a visible entry follows it; one still pending at the end is the trailing line.
// Entries whose item is hidden are passed over, so they do not separate two lines.
void RethinkLines(std::vector<TQCLPopupEntry>& AEntries) {
    bool lastWasLine = true; // a line at the top is not shown
    TQCLPopupEntry* pending = nullptr;
    for (TQCLPopupEntry& e : AEntries) {
        if (!e.Item() || !e.Item()->Visible()) continue;
        if (e.IsLine()) {
            e.Visible = !lastWasLine;
            if (e.Visible) pending = &e;
            lastWasLine = true;
        } else {
            lastWasLine = !e.Visible;
            if (e.Visible) pending = nullptr;
        }
    }
    // nor at the bottom
    if (pending) pending->Visible = false;
}

// Gives entries without an accelerator the first free letter or digit of their caption.
// Accelerators already written in captions are collected over the whole list first, so that an
// earlier entry cannot take one that a later entry declares. With "&Save" and "Send", S is taken
// and the second becomes "S&end". An entry whose characters are all taken stays without one.
void RethinkHotkeys(std::vector<TQCLPopupEntry>& AEntries) {
    std::vector<Char> used;
    for (const TQCLPopupEntry& e : AEntries)
        if (Char k = AcceleratorOf(e.Caption)) used.push_back(UpperChar(k));
    for (TQCLPopupEntry& e : AEntries) {
        if (e.IsLine() || e.Caption.empty() || AcceleratorOf(e.Caption)) continue;
        for (size_t i = 0; i < e.Caption.size(); ++i) {
            const Char c = UpperChar(e.Caption[i]);
            const bool letter = (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c > 0x7F;
            if (!letter || std::find(used.begin(), used.end(), c) != used.end()) continue;
            used.push_back(c);
            e.Caption.insert(i, 1, u'&');
            // The insertion has shifted the caption under the loop's index, and one accelerator is
            // enough, so the search ends here.
            break;
        }
    }
}

// ---- item controls ----
TSize TQCLMenuItemControl::CalcBounds(TCanvas* ACanvas, const TQCLPopupEntry& AEntry) {
    if (AEntry.IsLine()) return TSize{kGlyphColumn, CFxDPIScaling::Scale(kLineHeight)};
    TRect r(0, 0, 0, 0);
    ::DrawText(ACanvas->Handle(), AEntry.Caption, r, DT_CALCRECT | DT_SINGLELINE);
    // Glyph column, text and a margin, then room for the shortcut. Where scaling leaves sizes
    // unchanged, a 60-pixel text needs 25 + 60 + 24 = 109 pixels, and a 40-pixel shortcut raises
    // that to 109 + 40 + 16 = 165. The height is at least one item height: a 15-pixel text gives
    // 21, so 22 is used.
    Integer w = CFxDPIScaling::Scale(kGlyphColumn) + r.Width() + CFxDPIScaling::Scale(24);
    if (AEntry.ShortCut) w += ACanvas->TextWidth(ShortCutToText(AEntry.ShortCut)) + CFxDPIScaling::Scale(16);
    return TSize{w, std::max(CFxDPIScaling::Scale(kItemHeight), r.Height() + 6)};
}

void TQCLMenuItemControl::DrawText(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, TRect ARect, bool ASelected) {
    ACanvas->Brush()->SetStyle(bsClear);
    // Disabled is tested before selected, because Paint passes the selection on for a disabled
    // entry too but does not highlight its background.
    ACanvas->Font()->SetColor(!AEntry.Enabled() ? clGrayText : ASelected ? clHighlightText : clMenuText);
    TRect text(ARect.Left + CFxDPIScaling::Scale(kGlyphColumn) + 4, ARect.Top, ARect.Right - 18, ARect.Bottom);
    ACanvas->TextRect(text, AEntry.Caption, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    // The shortcut shares the caption's rectangle and is aligned to its right. The two stay apart
    // because CalcBounds added the shortcut's width to the entry.
    if (AEntry.ShortCut) ACanvas->TextRect(text, ShortCutToText(AEntry.ShortCut), DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
}

void TQCLMenuItemControl::DrawMenuImage(TCanvas* ACanvas, const TQCLPopupEntry& AEntry) {
    TCustomImageList* images = fBar->Images();
    if (!images || AEntry.ImageIndex < 0 || AEntry.ImageIndex >= images->Count()) return;
    const TRect& r = AEntry.Bounds;
    images->Draw(ACanvas, r.Left + 2 + (CFxDPIScaling::Scale(kGlyphColumn) - images->Width()) / 2 - 2,
                 r.Top + (r.Height() - images->Height()) / 2, AEntry.ImageIndex, AEntry.Enabled());
}

void TQCLMenuItemControl::DrawGlyph(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected) {
    const TRect& r = AEntry.Bounds;
    if (AEntry.Checked()) {
        // The mark is a square of at most 16 pixels, centred in the row with at least 2 pixels
        // free above and below. A 22-pixel row gives 16 pixels starting 3 down; an 18-pixel row
        // gives 14 starting 2 down. A checked entry shows this mark in place of its image.
        const Integer s = std::min(16, r.Height() - 4);
        const TRect box(r.Left + 4, r.Top + (r.Height() - s) / 2, r.Left + 4 + s, r.Top + (r.Height() - s) / 2 + s);
        SetTextColor(ACanvas->Handle(), ColorToRGB(ASelected ? clHighlightText : clMenuText));
        DrawFrameControl(ACanvas->Handle(), box, DFC_MENU, IsRadio(AEntry) ? DFCS_MENUBULLET : DFCS_MENUCHECK);
        return;
    }
    DrawMenuImage(ACanvas, AEntry);
}

void TQCLMenuItemControl::DrawSubMenuArrow(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected) {
    const TRect& r = AEntry.Bounds;
    const TRect box(r.Right - 16, r.Top + (r.Height() - 12) / 2, r.Right - 4, r.Top + (r.Height() - 12) / 2 + 12);
    SetTextColor(ACanvas->Handle(), ColorToRGB(ASelected ? clHighlightText : clMenuText));
    DrawFrameControl(ACanvas->Handle(), box, DFC_MENU, DFCS_MENUARROWRIGHT);
}

void TQCLMenuItemControl::Paint(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected) {
    const TRect& r = AEntry.Bounds;
    ACanvas->Brush()->SetStyle(bsSolid);
    ACanvas->Brush()->SetColor(ASelected && AEntry.Enabled() ? clHighlight : clMenu);
    ACanvas->FillRect(r);
    if (AEntry.IsLine()) {
        const Integer y = r.Top + r.Height() / 2;
        ACanvas->Pen()->SetColor(clBtnShadow);
        ACanvas->MoveTo(r.Left + CFxDPIScaling::Scale(kGlyphColumn), y);
        ACanvas->LineTo(r.Right - 2, y);
        return;
    }
    DrawGlyph(ACanvas, AEntry, ASelected);
    DrawText(ACanvas, AEntry, r, ASelected);
    // The arrow depends on the menu item's children and not on the entry's own list, since that
    // list holds just a placeholder until the sub-menu is opened. One visible child is enough.
    bool visibleSub = false;
    if (TMenuItem* item = AEntry.Item())
        for (Integer i = 0; i < item->Count() && !visibleSub; ++i) visibleSub = item->Items(i)->Visible();
    if (visibleSub) DrawSubMenuArrow(ACanvas, AEntry, ASelected);
}

// Returns null when no custom style is active or the list is not available, and the themed methods
// then fall back to the plain look. A null result is not stored, so the lookup is repeated at the
// next call; a found list is kept.
TCustomImageList* TQxThemedMenuItem::SystemImageList() {
    if (FSystemImageList) return FSystemImageList;
    if (!TStyleManager::IsCustomStyleActive()) return nullptr;
    IPtr<IQxImageListACe> service = SupportsImageListACe();
    if (!service || !service->ImageListExists(u"PopupMenuImages")) return nullptr;
    FSystemImageList = service->GetImageList(u"PopupMenuImages");
    return FSystemImageList;
}

TSize TQxThemedMenuItem::CalcBounds(TCanvas* ACanvas, const TQCLPopupEntry& AEntry) {
    if (!SystemImageList()) return TQCLMenuItemControl::CalcBounds(ACanvas, AEntry);
    TFontStyles style = ACanvas->Font()->Style();
    // The entry is measured in bold when it is the default one, and the style is taken back off
    // before returning because the canvas belongs to the caller.
    if (AEntry.Default) {
        style.Include(fsBold);
        ACanvas->Font()->SetStyle(style);
    }
    TSize size = TQCLMenuItemControl::CalcBounds(ACanvas, AEntry);
    style.Exclude(fsBold);
    ACanvas->Font()->SetStyle(style);
    size.cx += 25;
    return size;
}

// The bar's Paint sets a bold font for the default entry. This look takes it off again, so the
// default entry's text is drawn like the others.
void TQxThemedMenuItem::DrawText(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, TRect ARect, bool ASelected) {
    TFontStyles style = ACanvas->Font()->Style();
    style.Exclude(fsBold);
    ACanvas->Font()->SetStyle(style);
    TQCLMenuItemControl::DrawText(ACanvas, AEntry, ARect, ASelected);
}

// Draws the image in a square cell of ImageSize, centred in the row's height and inset by the same
// amount from the left. A missing list or an index outside it draws nothing.
void TQxThemedMenuItem::DrawListImage(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, TCustomImageList* AList,
                                      Integer AIndex) {
    if (!AList || AIndex < 0 || AIndex >= AList->Count()) return;
    const TRect& r = AEntry.Bounds;
    const Integer h = r.Height();
    AList->Draw(ACanvas, r.Left + CFxDPIScaling::Scale(2) + (h - ImageSize) / 2, r.Top + (h - ImageSize) / 2, AIndex,
                true);
}

void TQxThemedMenuItem::DrawGlyph(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected) {
    TCustomImageList* system = SystemImageList();
    if (!system) {
        TQCLMenuItemControl::DrawGlyph(ACanvas, AEntry, ASelected);
        return;
    }
    auto* action = dynamic_cast<TCustomAction*>(AEntry.Action);
    bool drawn = false;
    // 1. a glyph of a list that the action's hint names
    if (action && action->ImageIndex() >= 0) {
        // The hint may carry list names after its text, in the form text~normal~selected.
        // "Copy~Glyphs~GlyphsHot" gives Glyphs for an ordinary entry and GlyphsHot for the
        // selected one. With one name, as in "Copy~Glyphs", both states use it.
        const String& hint = action->Hint();
        const size_t first = hint.find(u'~');
        if (first != String::npos) {
            String normal = hint.substr(first + 1), selected = normal;
            const size_t second = normal.find(u'~');
            if (second != String::npos) {
                // The selected name must be cut out before normal is shortened, since both come
                // from the same string.
                selected = normal.substr(second + 1);
                normal = normal.substr(0, second);
            }
            const String name = ASelected ? selected : normal;
            IPtr<IQxImageListACe> service = SupportsImageListACe();
            if (service && !Trim(name).empty()) {
                if (TQCLImageList* list = service->GetImageList(name)) {
                    DrawListImage(ACanvas, AEntry, list, action->ImageIndex());
                    drawn = true;
                }
            }
        }
    }
    // 2. the check of a checked action
    if (!drawn && action && action->Checked()) {
        // The system list holds the tick at 4 and the bullet at 8, each with its selected form two
        // places further on, so a selected radio entry uses 10.
        const Integer index = IsRadio(AEntry) ? (ASelected ? 10 : 8) : (ASelected ? 6 : 4);
        DrawListImage(ACanvas, AEntry, system, index);
        drawn = true;
    }
    // 3. the image of the menu's own list, beside what the steps above drew
    TCustomImageList* images = fBar->Images();
    if (images && AEntry.ImageIndex >= 0 && AEntry.ImageIndex < images->Count()) {
        const TRect& r = AEntry.Bounds;
        // large square images of at most 31 pixels are centred as in a 32-pixel row
        const bool large = images->Width() == images->Height() && images->Width() > 16 && images->Width() <= 31;
        // A 24-pixel image in a 40-pixel row starts (40 - 32) / 2 = 4 pixels down, where its own
        // height would put it at 8. A 16-pixel image in a 22-pixel row uses its own height and
        // starts 3 down.
        const Integer h = large ? 32 : images->Height();
        images->Draw(ACanvas, r.Left + 10, r.Top + (r.Height() - h) / 2, AEntry.ImageIndex,
                     AEntry.Enabled() || ComponentStateDesigning(fBar));
    }
}

void TQxThemedMenuItem::DrawSubMenuArrow(TCanvas* ACanvas, const TQCLPopupEntry& AEntry, bool ASelected) {
    TCustomImageList* system = SystemImageList();
    if (!system) {
        TQCLMenuItemControl::DrawSubMenuArrow(ACanvas, AEntry, ASelected);
        return;
    }
    const Integer index = ASelected ? 2 : 0;
    if (index >= system->Count()) return;
    const TRect& r = AEntry.Bounds;
    system->Draw(ACanvas, r.Right - ImageSize - 2, r.Top + (r.Height() - ImageSize) / 2, index, true);
}

std::unique_ptr<TQCLMenuItemControl>
TPlatformDefaultStyleActionBars::GetControlClass(TQCLCustActionPopupMenuEx* ActionBar) {
    return std::make_unique<TQCLMenuItemControl>(ActionBar);
}

std::unique_ptr<TQCLMenuItemControl> TQxCorrectedPopupStyle::GetControlClass(TQCLCustActionPopupMenuEx* ActionBar) {
    return std::make_unique<TQxThemedMenuItem>(ActionBar);
}

// The list and the platform look are created at the first call, so a style can be registered from
// another unit's start-up code whatever the order of initialisation. The list does not own its
// styles. DefineProperties and WriteStyleName read its first element, so it must not become empty.
std::vector<TActionBarStyle*>& ActionBarStyles() {
    static TPlatformDefaultStyleActionBars platformDefault;
    static std::vector<TActionBarStyle*> styles{&platformDefault};
    return styles;
}

// Null and a style that is already listed are ignored, so registering twice leaves one entry, and
// one removal is enough.
void RegisterActionBarStyle(TActionBarStyle* AStyle) {
    auto& styles = ActionBarStyles();
    if (AStyle && std::find(styles.begin(), styles.end(), AStyle) == styles.end()) styles.push_back(AStyle);
}

void UnRegisterActionBarStyle(TActionBarStyle* AStyle) {
    auto& styles = ActionBarStyles();
    styles.erase(std::remove(styles.begin(), styles.end(), AStyle), styles.end());
}

TActionBarStyle* FindActionBarStyle(const String& AName) {
    for (TActionBarStyle* style : ActionBarStyles())
        if (SameText(style->GetStyleName(), AName)) return style;
    return nullptr;
}

// ---- the popup window ----
TQCLCustActionPopupMenuEx::TQCLCustActionPopupMenuEx(TQCLCustPopupMenu* APopupMenu,
                                                     TQCLCustActionPopupMenuEx* AParentBar,
                                                     std::vector<TQCLPopupEntry>* AEntries)
    : TCustomControl(nullptr), FPopupMenu(APopupMenu), fParentBar(AParentBar), fEntries(AEntries) {
    // The item control is settled in three steps: the style's proposal, the menu's
    // OnGetControlClass handler, which may replace it, and the plain control if nothing is left.
    // The handler may also free the menu, so nothing after it in this constructor may use
    // FPopupMenu.
    TActionBarStyle* style = FPopupMenu ? FPopupMenu->Style() : nullptr;
    fItemControl = style ? style->GetControlClass(this) : std::make_unique<TQCLMenuItemControl>(this);
    if (FPopupMenu) FPopupMenu->OnGetControlClass(this, fItemControl);
    // a handler that gave nothing back leaves the plain look
    if (!fItemControl) fItemControl = std::make_unique<TQCLMenuItemControl>(this);
    SetColor(clMenu);
    SetVisible(false);
}

TQCLCustActionPopupMenuEx::~TQCLCustActionPopupMenuEx() {
    // The sub-menu's bar points back to this one as its parent, so it is destroyed while this
    // bar's members still exist.
    fSubMenu.reset();
}

TCustomImageList* TQCLCustActionPopupMenuEx::Images() const {
    return FPopupMenu ? FPopupMenu->Images() : nullptr;
}

// Appends one entry for each item of AMenu, hidden ones included, so that entries and items keep
// the same order. It covers a single level; ExpandEntry calls it again for a sub-menu when that
// opens.
void TQCLCustActionPopupMenuEx::LoadMenu(std::vector<TQCLPopupEntry>& Clients, TMenuItem* AMenu) {
    for (Integer i = 0; i < AMenu->Count(); ++i) {
        TMenuItem* item = AMenu->Items(i);
        TQCLPopupEntry c;
        c.Caption = item->Caption();
        c.Tag = item;
        c.TagLives = TSurvival(item);
        c.Action = dynamic_cast<TContainedAction*>(item->Action());
        if (item->Count() > 0 && item->Visible()) {
            // An empty entry without a Tag stands in for the children. It makes the entry count as
            // having items, and ExpandEntry recognises it by the missing Tag.
            c.Items.push_back(TQCLPopupEntry{}); // filled when the sub-menu opens
        } else if (!item->Caption().empty() && !item->Action() && item->Caption() != u"-") {
            // An item with a caption but no action of its own gets one made here that copies its
            // settings. It is put in the menu's action list, which ShowPopup's clean-up empties,
            // so these actions last for one showing.
            auto* action = new TMenuAction(FPopupMenu->ActionManager(), item);
            action->SetActionList(FPopupMenu->ActionManager());
            action->Tag = item->Tag;
            action->SetHelpContext(item->HelpContext());
            action->SetAutoCheck(item->AutoCheck());
            action->OnExecute = item->OnClick;
            action->SetImageIndex(item->ImageIndex());
            action->SetVisible(item->Visible());
            // a new action: no handler of its own runs yet
            static_cast<void>(action->SetChecked(item->Checked()));
            action->SetHint(item->Hint());
            // A radio item in group 0 is moved to group 255, because IsRadio recognises an action
            // by a group above zero.
            static_cast<void>(
                action->SetGroupIndex(item->RadioItem() && item->GroupIndex() == 0 ? kRadioGroup : item->GroupIndex()));
            action->SetShortCut(item->ShortCut());
            action->SetEnabled(item->Enabled());
            c.Action = action;
            c.ImageIndex = item->ImageIndex();
            c.ShortCut = item->ShortCut();
            c.Default = item->Default();
        }
        if (c.Action) {
            // "Small .." gives the action the caption "Small" and, if it has no group, group 255,
            // so that it is drawn with a bullet when checked. This also writes to an action the
            // item already had, not just to one made above.
            if (EndsWithRadioSuffix(c.Caption)) {
                c.Action->SetCaption(WithoutRadioSuffix(c.Caption));
                // the last of the action's settings here
                if (c.Action->GroupIndex() == 0) static_cast<void>(c.Action->SetGroupIndex(kRadioGroup));
            } else {
                c.Action->SetCaption(c.Caption);
            }
        }
        c.Caption = WithoutRadioSuffix(item->Caption());
        c.ShortCut = item->ShortCut();
        c.HelpContext = item->HelpContext();
        c.ImageIndex = item->ImageIndex();
        c.Visible = item->Visible();
        c.Default = item->Default();
        Clients.push_back(std::move(c));
    }
}

Integer TQCLCustActionPopupMenuEx::EntryAt(const TPoint& APoint) const {
    for (Integer i = 0; i < EntryCount(); ++i) {
        const TQCLPopupEntry& e = Entry(i);
        if (e.Visible && !e.Bounds.IsEmpty() && e.Bounds.Contains(APoint)) return i;
    }
    return -1;
}

void TQCLCustActionPopupMenuEx::SetSelected(Integer AIndex) {
    // An index outside the list means no selection, so callers can pass -1 to clear it.
    if (AIndex < -1 || AIndex >= EntryCount()) AIndex = -1;
    if (AIndex == fSelected) return;
    fSelected = AIndex;
    Invalidate();
}

// A bitmap of one pixel supplies a canvas for measuring before the bar is shown. The font is
// assigned afresh at each call, which undoes any style an item control left on it.
TCanvas* TQCLCustActionPopupMenuEx::MeasureCanvas() {
    if (!fMeasure) fMeasure = std::make_unique<TBitmap>(1, 1);
    fMeasure->Canvas()->Font()->Assign(Font());
    return fMeasure->Canvas();
}

TSize TQCLCustActionPopupMenuEx::EntrySize(const TQCLPopupEntry& AEntry) {
    TSize s = fItemControl->CalcBounds(MeasureCanvas(), AEntry);
    // every entry of a popup is as wide as the widest
    s.cx = std::max(s.cx, fItemWidth);
    return s;
}

// Stacks the visible entries in one column. Heights of 22, 9 and 22 give tops of 0, 22 and 31. A
// hidden entry gets empty bounds, which keep it out of hit tests and painting.
void TQCLCustActionPopupMenuEx::LayoutEntries() {
    Integer top = 0;
    for (TQCLPopupEntry& e : Entries()) {
        if (!e.Visible) {
            e.Bounds = TRect();
            continue;
        }
        const TSize s = EntrySize(e);
        e.Bounds = TRect(0, top, s.cx, top + s.cy);
        top += s.cy;
    }
}

void TQCLCustActionPopupMenuEx::Popup(Integer X, Integer Y) {
    // The common width must start from zero and be known before the layout, since EntrySize widens
    // each entry to it.
    fItemWidth = 0;
    for (const TQCLPopupEntry& e : Entries())
        if (e.Visible) fItemWidth = std::max(fItemWidth, fItemControl->CalcBounds(MeasureCanvas(), e).cx);
    // The bar is moved to its place before its size is known, because the layout with columns
    // looks up the monitor from Left and Top.
    SetBounds(X, Y, 1, 1);
    LayoutEntries();
    Integer w = 1, h = 1;
    for (const TQCLPopupEntry& e : Entries()) {
        w = std::max(w, e.Bounds.Right);
        h = std::max(h, e.Bounds.Bottom);
    }
    SetBounds(X, Y, w, h);
    PositionPopup();
    SetVisible(true);
    Invalidate();
}

void TQCLCustActionPopupMenuEx::PositionPopup() {
    Integer left = Left(), top = Top();
    // a sub-menu opens beside its parent's item, or on the parent's left when there is no room on the right
    if (fParentBar && fParentBar->Selected() >= 0) {
        const TRect item = fParentBar->Entry(fParentBar->Selected()).Bounds;
        left = fParentBar->Left() + item.Right - 6;
        top = fParentBar->Top() + item.Top;
        const TMonitor& m = Screen()->MonitorFromPoint(TPoint(left, top));
        // No room on the right: the sub-menu goes to the parent's left and overlaps it by 3
        // pixels.
        if (left + Width() > m.BoundsRect.Left + m.Width()) left = fParentBar->Left() - Width() + 3;
    }
    const TMonitor& m = Screen()->MonitorFromPoint(TPoint(left, top));
    // Keeps the bar on its monitor. On one from 0 to 1920, a 200-pixel bar wanted at 1800 would
    // end at 2000 and is moved to 1920 - 200 - 1 = 1719. The left and top edges are corrected
    // last, so a bar larger than the monitor shows its beginning and loses its end.
    if (left + Width() > m.BoundsRect.Left + m.Width()) left = m.BoundsRect.Left + m.Width() - Width() - 1;
    if (left < m.BoundsRect.Left) left = m.BoundsRect.Left;
    if (top + Height() > m.BoundsRect.Top + m.Height()) top = m.BoundsRect.Top + m.Height() - Height() - 1;
    if (top < m.BoundsRect.Top) top = m.BoundsRect.Top;
    SetBounds(left, top, Width(), Height());
}

std::unique_ptr<TQCLCustActionPopupMenuEx>
TQCLCustActionPopupMenuEx::NewSubMenu(std::vector<TQCLPopupEntry>* AEntries) {
    return std::make_unique<TQCLCustActionPopupMenuEx>(FPopupMenu, this, AEntries);
}

void TQCLCustActionPopupMenuEx::ExpandEntry(Integer AIndex) {
    if (AIndex < 0 || AIndex >= EntryCount()) return;
    TQCLPopupEntry& e = Entries()[static_cast<size_t>(AIndex)];
    if (!e.HasItems() || !e.Enabled()) return;
    // The open sub-menu's bar points into an entry's Items, so it has to go before that list is
    // cleared and filled below. The selection is set next because PositionPopup places the new bar
    // beside the parent's selected entry.
    CloseSubMenu();
    SetSelected(AIndex);
    // True for the placeholder from LoadMenu. Entries loaded earlier in this showing carry their
    // items, so opening the sub-menu again reuses them and does not run the handler a second time.
    if (e.Items.front().Tag == nullptr && e.Tag) {
        // the item's handler may fill its sub-menu now; it may also free the item, or the menu with this bar
        const TSurvival alive(this), item(e.Tag);
        if (e.Tag->OnClick) e.Tag->OnClick(e.Tag);
        if (!alive) return;
        e.Items.clear();
        if (!item) {
            e.Tag = nullptr;
            return;
        }
        LoadMenu(e.Items, e.Tag);
        RethinkLines(e.Items);
        RethinkHotkeys(e.Items);
        if (e.Items.empty()) return;
    }
    // OnGetControlClass, asked while the sub-menu's bar is made, may free the menu with this bar
    const TSurvival self(this);
    // The new bar is held in a local variable until the check, since storing it in fSubMenu would
    // write to this object after it may have been freed.
    std::unique_ptr<TQCLCustActionPopupMenuEx> sub = NewSubMenu(&e.Items);
    if (!self) return;
    fSubMenu = std::move(sub);
    fSubMenu->Popup(Left() + e.Bounds.Right - 6, Top() + e.Bounds.Top);
}

void TQCLCustActionPopupMenuEx::CloseSubMenu() {
    fSubMenu.reset();
}

void TQCLCustActionPopupMenuEx::ExecuteEntry(Integer AIndex) {
    // Enter and Space pass the selection as it is, so -1 arrives here when nothing is selected.
    if (AIndex < 0 || AIndex >= EntryCount()) return;
    const TQCLPopupEntry& e = Entry(AIndex);
    if (!e.Visible || e.IsLine() || !e.Enabled() || !e.Tag) return;
    if (e.HasItems()) {
        ExpandEntry(AIndex);
        return;
    }
    // the command runs once the menu loop has ended, through the menu item's own click handling
    FPopupMenu->fChosenCommand = e.Tag->Command();
}

void TQCLCustActionPopupMenuEx::MoveSelection(Integer ADelta) {
    const Integer n = EntryCount();
    if (n == 0) return;
    Integer i = fSelected;
    for (Integer step = 0; step < n; ++step) {
        // Steps round the list in either direction: with five entries, going up from 0 gives (0 -
        // 1 + 5) % 5 = 4. Without a selection, down starts at the first entry and up at the last.
        // At most n steps are taken, so a list with nothing selectable leaves the selection alone.
        // Disabled entries are not skipped.
        i = i < 0 ? (ADelta > 0 ? 0 : n - 1) : (i + ADelta + n) % n;
        const TQCLPopupEntry& e = Entry(i);
        if (e.Visible && !e.IsLine() && !e.Bounds.IsEmpty()) {
            SetSelected(i);
            return;
        }
    }
}

bool TQCLCustActionPopupMenuEx::SelectByHotKey(Char AKey) {
    for (Integer i = 0; i < EntryCount(); ++i) {
        const TQCLPopupEntry& e = Entry(i);
        // An entry without an accelerator yields 0, so a zero key must be refused or it would
        // match such an entry. The first match in the list wins and is executed at once.
        if (e.Visible && UpperChar(AcceleratorOf(e.Caption)) == UpperChar(AKey) && AKey != 0) {
            SetSelected(i);
            ExecuteEntry(i);
            return true;
        }
    }
    return false;
}

void TQCLCustActionPopupMenuEx::KeyDown(Word& Key, TShiftState) {
    switch (Key) {
    case VK_DOWN: MoveSelection(1); break;
    case VK_UP: MoveSelection(-1); break;
    case VK_RIGHT:
        if (fSelected >= 0 && Entry(fSelected).HasItems()) {
            // the item's handler, run as its sub-menu opens, may free the menu with this bar
            const TSurvival self(this);
            ExpandEntry(fSelected);
            if (self && fSubMenu) fSubMenu->MoveSelection(1);
        }
        break;
    case VK_LEFT:
        if (fParentBar) fParentBar->CloseSubMenu(); // frees this popup: nothing may follow
        return;
    case VK_ESCAPE:
        // In a sub-menu Escape closes just that level, which destroys this bar, so the method
        // returns at once. In the top bar it discards any recorded command.
        if (fParentBar) {
            fParentBar->CloseSubMenu();
            return;
        }
        FPopupMenu->fChosenCommand = 0;
        break;
    case VK_RETURN:
    case VK_SPACE: ExecuteEntry(fSelected); break;
    // The virtual key codes of the letters and of the main digit keys equal their character codes,
    // so the code can be compared with an accelerator directly.
    default: SelectByHotKey(Char(Key)); break;
    }
}

void TQCLCustActionPopupMenuEx::WndProc(TMessage& Message) {
    // The low four bits of a system command are used by Windows itself and are masked off before
    // comparing. Swallowing the command keeps the Alt key from moving on to a window menu.
    if (Message.Msg == WM_SYSCOMMAND && (Message.WParam & 0xFFF0) == kScKeyMenu) {
        Message.Result = 0;
        return;
    }
    if (Message.Msg == WM_KEYDOWN) {
        // the open sub-menu takes the keys
        if (fSubMenu) {
            fSubMenu->WndProc(Message);
            return;
        }
        Word key = Word(Message.WParam);
        // The key may have closed this bar or freed the menu, so what follows touches the message
        // and no member.
        KeyDown(key, TShiftState());
        Message.Result = 0;
        return;
    }
    if (Message.Msg == WM_LBUTTONUP) {
        // The coordinates are signed 16-bit halves, negative to the left of or above the window:
        // 0xFFFB must be read as -5 and not as 65531.
        const Integer i = EntryAt(TPoint(Integer(int16_t(Message.LParam & 0xFFFF)), Integer(int16_t(Message.LParam >> 16))));
        if (i >= 0) {
            SetSelected(i);
            ExecuteEntry(i);
        }
        Message.Result = 0;
        return;
    }
    TCustomControl::WndProc(Message);
}

void TQCLCustActionPopupMenuEx::Paint() {
    TCanvas* c = Canvas();
    c->Brush()->SetStyle(bsSolid);
    c->Brush()->SetColor(clMenu);
    c->FillRect(ClientRect());
    for (Integer i = 0; i < EntryCount(); ++i) {
        const TQCLPopupEntry& e = Entry(i);
        if (!e.Visible || e.Bounds.IsEmpty()) continue;
        // The font is set again for each entry, so that the bold of a default entry does not carry
        // over to the next.
        c->Font()->Assign(Font());
        if (e.Default) {
            TFontStyles s = c->Font()->Style();
            s.Include(fsBold);
            c->Font()->SetStyle(s);
        }
        fItemControl->Paint(c, e, i == fSelected);
    }
    c->Brush()->SetColor(clBtnShadow);
    c->FrameRect(ClientRect());
}

// ---- the popup that breaks into columns ----
void TQCLAutoBreakPopupMenu::LayoutEntries() {
    fNextLeft = 0;
    fNextTop = 0;
    const TMonitor& m = Screen()->MonitorFromPoint(TPoint(Left(), Top()));
    for (TQCLPopupEntry& e : Entries()) {
        if (!e.Visible) {
            e.Bounds = TRect();
            continue;
        }
        const TSize s = EntrySize(e);
        if (m.Height() < fNextTop + s.cy) {
            // the monitor's height, not its bottom co-ordinate, decides
            fNextLeft += s.cx;
            e.Bounds = TRect(fNextLeft, 0, fNextLeft + s.cx, s.cy);
            fNextTop = s.cy;
        } else {
            e.Bounds = TRect(fNextLeft, fNextTop, fNextLeft + s.cx, fNextTop + s.cy);
            fNextTop += s.cy;
        }
    }
}

std::unique_ptr<TQCLCustActionPopupMenuEx>
TQCLAutoBreakPopupMenu::NewSubMenu(std::vector<TQCLPopupEntry>* AEntries) {
    return std::make_unique<TQCLAutoBreakPopupMenu>(FPopupMenu, this, AEntries);
}

// Left and Right move between columns when a neighbouring entry exists. Otherwise, and for an
// entry with a sub-menu, the base class handles them by closing or opening a level.
void TQCLAutoBreakPopupMenu::KeyDown(Word& Key, TShiftState Shift) {
    if ((Key == VK_LEFT || Key == VK_RIGHT) && Selected() >= 0) {
        const TQCLPopupEntry& e = Entry(Selected());
        if (!e.HasItems() && !e.Bounds.IsEmpty()) {
            // Probes one pixel beyond the entry, level with its top. From an entry spanning 0 to
            // 100 at top 22, Right tests the point (101, 22), which lies in the second column if
            // that reaches so far down.
            const TPoint p = Key == VK_LEFT ? TPoint(e.Bounds.Left - 1, e.Bounds.Top) : TPoint(e.Bounds.Right + 1, e.Bounds.Top);
            const Integer other = EntryAt(p);
            if (other >= 0) {
                SetSelected(other);
                Key = 0;
                return;
            }
        }
    }
    TQCLCustActionPopupMenuEx::KeyDown(Key, Shift);
}

// ---- the menu ----
TQCLCustPopupMenu::TQCLCustPopupMenu(TComponent* AOwner)
    : TPopupMenu(AOwner), FActionManager(std::make_unique<TActionList>(nullptr)) {
    if (!ComponentState().Contains(csDesigning) && !ComponentState().Contains(csLoading)) {
        fOwnedStyle = std::make_unique<TQxCorrectedPopupStyle>();
        fStyle = fOwnedStyle.get();
    }
}

void TQCLCustPopupMenu::SetStyle(TActionBarStyle* AValue) {
    if (AValue == fStyle) return;
    // The menus' own look is each menu's own object, freed with its menu: one taken from another menu makes
    // this menu's own look instead of pointing at the other's.
    const auto& registered = ActionBarStyles();
    if (AValue && typeid(*AValue) == typeid(TQxCorrectedPopupStyle) &&
        std::find(registered.begin(), registered.end(), AValue) == registered.end()) {
        if (!fOwnedStyle) fOwnedStyle = std::make_unique<TQxCorrectedPopupStyle>();
        fStyle = fOwnedStyle.get();
        return;
    }
    fStyle = AValue;
    // The own look is freed after fStyle has been pointed elsewhere, so fStyle does not refer to a
    // destroyed object. It is kept when it is itself the chosen value.
    if (fOwnedStyle && fOwnedStyle.get() != AValue) fOwnedStyle.reset();
}

void TQCLCustPopupMenu::DefineProperties(TFiler* Filer) {
    TPopupMenu::DefineProperties(Filer);
    // Neither the menu's own look nor the registered default is written; any other choice is, also none
    // (read back as the first registered look), so that it comes back from a form file.
    const bool own = fOwnedStyle && fStyle == fOwnedStyle.get();
    const bool differs = !own && fStyle != ActionBarStyles().front();
    Filer->DefineProperty(
        u"StyleName", [this](TReader& r) { ReadStyleName(r); }, [this](TWriter& w) { WriteStyleName(w); },
        differs);
}

void TQCLCustPopupMenu::ReadStyleName(TReader& Reader) {
    const String name = Reader.ReadString();
    TActionBarStyle* style = FindActionBarStyle(name);
    // A form that names an unregistered style fails to load with this message, so a style has to
    // be registered before forms that use it are read.
    if (!style) throw Exception(u"A style named " + name + u" has not been registered");
    SetStyle(style);
}

void TQCLCustPopupMenu::WriteStyleName(TWriter& Writer) {
    Writer.WriteString(fStyle ? fStyle->GetStyleName() : ActionBarStyles().front()->GetStyleName());
}

TQCLCustPopupMenu::~TQCLCustPopupMenu() {
    *fAlive = false;
    if (FPopupMenu) {
        OnExitMenu = TNotifyEvent();
        // The clean-up is moved out of the member before it runs, so that it cannot be started a
        // second time. The flag cleared above tells a ShowPopup still on the stack to leave
        // without touching this object.
        auto finalize = std::move(FFinalizePopup);
        if (finalize) finalize();
    }
    BeginDestroy();
}

void TQCLCustPopupMenu::Popup(Integer X, Integer Y) {
    // A second call while the popup is open does nothing, because ShowPopup would clear the
    // entries that the open bar still points to.
    if (FPopupMenu) return;
    TPopupMenu::Popup(X, Y);
}

void TQCLCustPopupMenu::ShowPopup(const TPoint& at) {
    fEntries.clear();
    fChosenCommand = 0;
    // OnGetControlClass, asked while the bar is made, may free the menu
    const TSurvival self(this);
    // The bar is stored in FPopupMenu after the survival check. Until then nobody else owns it, so
    // it is deleted here if the handler freed the menu.
    auto* bar = new TQCLAutoBreakPopupMenu(this, nullptr, &fEntries);
    if (!self) {
        delete bar;
        return;
    }
    FPopupMenu = bar;
    // The order matters: the bar reads the entries, so it goes first, then the entries, then the
    // actions they point to. The loop counts on a deleted action leaving the list.
    FFinalizePopup = [this] {
        delete FPopupMenu;
        FPopupMenu = nullptr;
        fEntries.clear();
        // the actions made for this showing go with it
        while (FActionManager->ActionCount() > 0) delete FActionManager->Actions(0);
    };
    std::shared_ptr<bool> alive = fAlive;
    // Cleans up when an exception leaves the function early. On the normal path FPopupMenu is
    // already null and it does nothing. It holds its own share of the flag, so it can tell that
    // the menu was freed without reading the menu.
    struct TEnd {
        TQCLCustPopupMenu* Self;
        std::shared_ptr<bool> Alive;
        ~TEnd() {
            if (!*Alive || !Self->FPopupMenu) return;
            auto finalize = std::move(Self->FFinalizePopup);
            Self->FFinalizePopup = nullptr;
            finalize();
        }
    } end{this, alive};
    // Separators and hotkeys are settled before Popup, which measures the entries, since they
    // change which entries show and what the captions contain.
    bar->LoadMenu(fEntries, Items());
    RethinkLines(fEntries);
    RethinkHotkeys(fEntries);
    bar->Popup(at.X, at.Y);
    // the menu loop: whoever answers popups works with the shown popup
    TPopupMenu::ShowPopup(at);
    if (!*alive) return;
    // Copied to a local variable because the menu may not outlive the exit handler below.
    const Word command = fChosenCommand;
    auto finalize = std::move(FFinalizePopup);
    FFinalizePopup = nullptr;
    finalize();
    // the exit handler may free the menu with the command's item
    OnExitMenu(this);
    // Runs last, with the popup closed and the exit handler finished. Zero means that nothing was
    // chosen.
    if (command && self) DispatchCommand(command);
}

const TPublishedInfo* TQCLCustPopupMenu::QxPublishedInfo() {
    return QxPublish<TQCLCustPopupMenu>([](TPublisher<TQCLCustPopupMenu>& p) {
        // the popup bar while one is shown: read only
        p.Property(u"PopupMenu", &TQCLCustPopupMenu::PopupMenu);
        // The style is not streamed as a property, since DefineProperties writes it by name as
        // StyleName.
        p.Property(u"Style", &TQCLCustPopupMenu::Style, &TQCLCustPopupMenu::SetStyle).Stored(false);
        p.Property(u"OnGetControlClass", &TQCLCustPopupMenu::OnGetControlClass,
                   &TQCLCustPopupMenu::OnGetControlClass);
        p.Property(u"OnExitMenu", &TQCLCustPopupMenu::OnExitMenu, &TQCLCustPopupMenu::OnExitMenu);
    });
}
