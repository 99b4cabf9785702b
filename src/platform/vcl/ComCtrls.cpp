/*
 * Lays out, paints and hit-tests a strip of tabs, and takes the user's change of tab through its
 * events. A change to the captions or to a size setting runs RelayTabs, which realigns the pages
 * and then repaints. The rectangles in fRects are a cache that Layout rebuilds from the current
 * state, so code that reads them must run Layout first, directly or through IndexOfTabAt or
 * DisplayRect. Handlers called on the way may free the control, which is why results and TSurvival
 * are checked before a member is touched again. The style hook holds only the hot tab and asks the
 * control for everything else.
 */
#include "platform/vcl/ComCtrls.h"

#include <algorithm>
#include <vector>

#include "platform/rtl/Survival.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Themes.h"
#include "platform/vcl/Windows.h"

QX_DEFINE_ENUM_TYPEINFO(TTabPosition, tpTop, tpBottom, tpLeft, tpRight)

namespace {
// The int16_t step keeps the sign: a mouse position left of or above the client area arrives as
// 0xFFFE and must become -2, not 65534.
Integer LowWord(LPARAM l) { return Integer(int16_t(l & 0xFFFF)); }
Integer HighWord(LPARAM l) { return Integer(int16_t((l >> 16) & 0xFFFF)); }
bool Horizontal(TTabPosition p) { return p == tpTop || p == tpBottom; }

// The tab captions as the tab window keeps them: a call it refuses raises the list error that names the tab.
class TTabStrings : public TStringList {
public:
    void Delete(Integer index) override {
        if (index < 0 || index >= Count()) throw EListError(Format(u"Failed to delete tab at index %d", {index}));
        // the tab's highlight goes with it (the list's change handlers see the marks of the tabs that are left)
        if (size_t(index) < fHighlighted.size()) fHighlighted.erase(fHighlighted.begin() + index);
        TStringList::Delete(index);
    }
    void Insert(Integer index, const String& s) override { InsertObject(index, s, nullptr); }
    void InsertObject(Integer index, const String& s, TObject* obj) override {
        // the window puts a tab asked for beyond the last one at the end
        if (index < 0) throw EListError(Format(u"Failed to set tab \"%s\" at index %d", {s, index}));
        index = std::min(index, Count());
        TStringList::InsertObject(index, s, obj);
        // Marks behind the new tab move up with their tabs: [false, true] becomes [false, false,
        // true] after an insert at 0. An insert past the end of the vector needs nothing, as
        // missing marks read as false.
        if (size_t(index) < fHighlighted.size()) fHighlighted.insert(fHighlighted.begin() + index, false);
    }
    Integer AddObject(const String& s, TObject* obj) override {
        const Integer count = Count();
        const Integer index = TStringList::AddObject(s, obj);
        // A sorted list may place the string in the middle, or return the index of an existing
        // duplicate without adding it. The count tells the two apart, so that marks move only when
        // a tab was really added.
        if (Count() > count && size_t(index) < fHighlighted.size()) fHighlighted.insert(fHighlighted.begin() + index, false);
        return index;
    }
    void Clear() override {
        // Emptied first, so that the list's change handlers find no marks of tabs that are gone.
        fHighlighted.clear();
        TStringList::Clear();
    }
    void Exchange(Integer index1, Integer index2) override {
        TStringList::Exchange(index1, index2);
        const bool first = HighlightedAt(index1), second = HighlightedAt(index2);
        // Equal marks need no swap, and leaving here also keeps the vector from growing just to
        // store two false values.
        if (first == second) return;
        SetHighlightedAt(index1, second);
        SetHighlightedAt(index2, first);
    }
    // The highlight of a tab (TCM_HIGHLIGHTITEM): kept with the tab as tabs come and go.
    bool HighlightedAt(Integer index) const {
        return index >= 0 && size_t(index) < fHighlighted.size() && fHighlighted[size_t(index)];
    }
    // Needs an index of 0 or more; TabHighlighted and SetTabHighlighted are the way in from
    // outside, and the latter checks the range. The vector grows on demand, with false for the
    // tabs in between.
    void SetHighlightedAt(Integer index, bool value) {
        if (size_t(index) >= fHighlighted.size()) fHighlighted.resize(size_t(index) + 1);
        fHighlighted[size_t(index)] = value;
    }

private:
    // May be shorter than the list of tabs, but an entry always belongs to the tab of the same
    // index; a tab beyond the end is not highlighted.
    std::vector<bool> fHighlighted;

protected:
    String Get(Integer index) const override {
        if (index < 0 || index >= Count()) throw EListError(Format(u"Failed to retrieve tab at index %d", {index}));
        return TStringList::Get(index);
    }
    TObject* GetObject(Integer index) const override {
        if (index < 0 || index >= Count()) throw EListError(Format(u"Failed to get object at index %d", {index}));
        return TStringList::GetObject(index);
    }
    void Put(Integer index, const String& s) override {
        if (index < 0 || index >= Count()) throw EListError(Format(u"Failed to set tab \"%s\" at index %d", {s, index}));
        TStringList::Put(index, s);
    }
    void PutObject(Integer index, TObject* obj) override {
        if (index < 0 || index >= Count()) throw EListError(Format(u"Failed to set object at index %d", {index}));
        TStringList::PutObject(index, obj);
    }
};
} // namespace

// The defaults given here have to agree with what the constructor sets. A property at its default
// is not written, so after a mismatch a stored form would come back with the constructor's value
// instead.
const TPublishedInfo* TCustomTabControl::QxPublishedInfo() {
    return QxPublish<TCustomTabControl>([](TPublisher<TCustomTabControl>& p) {
        // made with a colour of its own and a tab stop: only other settings are written
        p.Property(u"Color", &TCustomTabControl::Color, &TCustomTabControl::SetColor).Default(clBtnFace).Stored(&TCustomTabControl::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TCustomTabControl::ParentColor, &TCustomTabControl::SetParentColor).Default(false);
        p.Property(u"TabStop", &TCustomTabControl::TabStop, &TCustomTabControl::SetTabStop).Default(true);
        p.Property(u"TabPosition", &TCustomTabControl::TabPosition, &TCustomTabControl::SetTabPosition)
            .Default(tpTop);
        p.Property(u"MultiLine", &TCustomTabControl::MultiLine, &TCustomTabControl::SetMultiLine).Default(false);
        p.Property(u"TabHeight", &TCustomTabControl::TabHeight, &TCustomTabControl::SetTabHeight).Default(0);
        p.Property(u"TabWidth", &TCustomTabControl::TabWidth, &TCustomTabControl::SetTabWidth).Default(0);
    });
}

TCustomTabControl::TCustomTabControl(TComponent* owner)
    : TWinControl(owner), fTabs(std::make_unique<TTabStrings>()) {
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clBtnFace);
    TControlStyle style = ControlStyle();
    style.Include(csAcceptsControls);
    SetControlStyle(style);
    // Connected last: from here on a change to the captions leads to TabsListChanged.
    fTabs->OnChange = TNotifyEvent(this, &TCustomTabControl::TabsListChanged);
}

TCustomTabControl::~TCustomTabControl() {
    BeginDestroy();
    // fTabs is destroyed after this body, and a change it reports while being torn down must not
    // reach a control that is already half gone.
    fTabs->OnChange = TNotifyEvent();
}

bool TCustomTabControl::TabHighlighted(Integer index) const {
    // The constructor makes fTabs as a TTabStrings and nothing replaces it, so the static cast
    // holds here and in SetTabHighlighted.
    return static_cast<const TTabStrings*>(fTabs.get())->HighlightedAt(index);
}

// Only stores the mark: PaintWindow does not draw highlights, so no repaint is asked for.
bool TCustomTabControl::SetTabHighlighted(Integer index, bool value) {
    if (index < 0 || index >= fTabs->Count()) return false;
    static_cast<TTabStrings*>(fTabs.get())->SetHighlightedAt(index, value);
    return true;
}

// Brings the indices back into range before the layout uses them. With the last of three tabs
// selected, deleting it selects index 1; deleting every tab gives -1. The scroll position returns
// to 0 when its tab no longer exists, and max(1, ...) keeps 0 valid for an empty strip. No change
// event is raised.
void TCustomTabControl::TabsListChanged(TObject*) {
    if (fTabIndex >= fTabs->Count()) fTabIndex = fTabs->Count() - 1;
    if (fFirstVisible >= std::max<Integer>(1, fTabs->Count())) fFirstVisible = 0;
    RelayTabs();
}

bool TCustomTabControl::TabsChanged() { return Realign(); }

bool TCustomTabControl::RelayTabs() {
    // After false the control no longer exists, so not even Invalidate may be called.
    if (!TabsChanged()) return false;
    Invalidate();
    return true;
}

// Selects without OnChanging or OnChange, which belong to a click. -1 clears the selection; an
// index that is no tab is ignored. The selection does not affect tab sizes, so a repaint is
// enough.
void TCustomTabControl::SetTabIndex(Integer value) {
    if (value < -1 || value >= fTabs->Count() || value == fTabIndex) return;
    fTabIndex = value;
    Invalidate();
}

void TCustomTabControl::SetTabPosition(TTabPosition value) {
    if (value == fTabPosition) return;
    fTabPosition = value;
    RelayTabs();
}

void TCustomTabControl::SetMultiLine(bool value) {
    if (value == fMultiLine) return;
    fMultiLine = value;
    // Several rows do not scroll: Layout ignores the position in this mode and ScrollTabs refuses
    // to move it, so the strip starts from the first tab after either switch.
    fFirstVisible = 0;
    RelayTabs();
}

void TCustomTabControl::SetImages(TCustomImageList* value) {
    if (value == fImages) return;
    // The control does not own the image list. The old list must stop reporting to this control
    // before the pointer changes, and the new one must report its own end so that Notification can
    // clear the pointer.
    if (fImages) fImages->RemoveFreeNotification(this);
    fImages = value;
    if (fImages) fImages->FreeNotification(this);
    RelayTabs();
}

void TCustomTabControl::Notification(TComponent* component, TOperation operation) {
    TWinControl::Notification(component, operation);
    // The list is being destroyed, so it is only forgotten and not called; the next Layout leaves
    // no room for pictures.
    if (operation == opRemove && component == fImages) fImages = nullptr;
}

void TCustomTabControl::SetTabHeight(Integer value) {
    // Negative values become 0, which means the height comes from the font. A height set by
    // TCM_SETITEMSIZE still takes precedence in Layout.
    fTabHeight = std::max(0, value);
    RelayTabs();
}

void TCustomTabControl::SetTabWidth(Integer value) {
    fTabWidth = std::max(0, value);
    RelayTabs();
}

// Works in two passes: first each tab gets a row, a start and a length along the strip, whatever
// side the strip is on; then these are turned into client rectangles for that side. Sizes set by
// message come first, then the properties, then the measured caption.
void TCustomTabControl::Layout() {
    const Integer count = fTabs->Count();
    fRects.assign(size_t(count), TRect());
    // A one-pixel bitmap supplies a canvas for measuring text, so the layout does not need the
    // control's window.
    TBitmap measure(1, 1);
    measure.Canvas()->Font()->Assign(Font());
    const Integer itemH = fItemHeight > 0 ? fItemHeight : fTabHeight > 0 ? fTabHeight : measure.Canvas()->TextHeight(u"Wg") + 6;
    // Every tab gets the same room for a picture, even one whose GetImageIndex is -1.
    const Integer image = fImages ? fImages->Width() + 3 : 0;
    const TRect client = ClientRect();
    const bool horizontal = Horizontal(fTabPosition);
    // Leaves a margin of 2 at either end of the strip; the first one is added to the start of each
    // tab below.
    const Integer avail = (horizontal ? client.Width() : client.Height()) - 4;
    Integer pos = 0, row = 0;
    // The tabs scrolled away give a negative start. With lengths 50 and 60 hidden, pos begins at
    // -110: the first tab starts at -108 and the third at 2, the left end of the strip.
    if (!fMultiLine)
        for (Integer i = 0; i < std::min(fFirstVisible, count); ++i) {
            const Integer len = fItemWidth > 0 ? fItemWidth : fTabWidth > 0 ? fTabWidth
                                                            : measure.Canvas()->TextWidth(fTabs->Strings(i)) + 2 * fPadding + image;
            pos -= len;
        }
    std::vector<Integer> rowOf(size_t(count), 0);
    std::vector<Integer> along(size_t(count), 0), length(size_t(count), 0);
    for (Integer i = 0; i < count; ++i) {
        const Integer len = fItemWidth > 0 ? fItemWidth : fTabWidth > 0 ? fTabWidth
                                                        : measure.Canvas()->TextWidth(fTabs->Strings(i)) + 2 * fPadding + image;
        // Begins a new row when the tab does not fit: with 200 available, the third of three tabs
        // of 90 moves to row 1. The test for pos > 0 lets a tab wider than the strip stay alone in
        // its row instead of leaving an empty row before it.
        if (fMultiLine && pos > 0 && pos + len > avail) {
            ++row;
            pos = 0;
        }
        rowOf[size_t(i)] = row;
        along[size_t(i)] = 2 + pos;
        length[size_t(i)] = len;
        pos += len;
    }
    // An empty strip still counts as one row; DisplayRect looks at the number of tabs to leave out
    // its band.
    fRows = count > 0 ? row + 1 : 1;
    // Several rows fill the width unless the strip is ragged: each tab of a row gets its share of the rest.
    if (fMultiLine && fRows > 1 && !(WindowStyle() & TCS_RAGGEDRIGHT))
        for (Integer r = 0; r < fRows; ++r) {
            // Rows are filled in tab order, so the tabs of a row are neighbours, and the first
            // index with the count is enough to reach them all.
            Integer first = -1, n = 0, used = 0;
            for (Integer i = 0; i < count; ++i)
                if (rowOf[size_t(i)] == r) {
                    if (first < 0) first = i;
                    ++n;
                    used += length[size_t(i)];
                }
            const Integer rest = avail - used;
            if (n == 0 || rest <= 0) continue;
            Integer a = along[size_t(first)];
            for (Integer k = 0; k < n; ++k) {
                const size_t i = size_t(first + k);
                // The remainder goes one pixel at a time to the leading tabs, so the row ends
                // exactly at the margin: 20 spare pixels over three tabs give 7, 7 and 6. The
                // starts are then recomputed, since each wider tab pushes the next.
                length[i] += rest / n + (k < rest % n ? 1 : 0);
                along[i] = a;
                a += length[i];
            }
        }
    for (Integer i = 0; i < count; ++i) {
        const Integer r = rowOf[size_t(i)], a = along[size_t(i)], len = length[size_t(i)];
        // Row 0 lies at the outer edge on all four sides, and further rows grow towards the pages.
        // With a height of 20, row 1 covers 22 to 42 at the top, and the same distances from the
        // far edge at the bottom.
        switch (fTabPosition) {
        case tpTop: fRects[size_t(i)] = TRect(a, 2 + r * itemH, a + len, 2 + (r + 1) * itemH); break;
        case tpBottom:
            fRects[size_t(i)] = TRect(a, client.Height() - 2 - (r + 1) * itemH, a + len, client.Height() - 2 - r * itemH);
            break;
        case tpLeft: fRects[size_t(i)] = TRect(2 + r * itemH, a, 2 + (r + 1) * itemH, a + len); break;
        case tpRight:
            fRects[size_t(i)] = TRect(client.Width() - 2 - (r + 1) * itemH, a, client.Width() - 2 - r * itemH, a + len);
            break;
        }
    }
    // Reflects the strip about the client width: in a width of 300, a tab at 2..52 moves to
    // 248..298. The edges change roles so that Left stays below Right. Tabs scrolled away then lie
    // beyond the right edge.
    if (horizontal && MirroredLayout())
        for (TRect& r : fRects) r = TRect(client.Width() - r.Right, r.Top, client.Width() - r.Left, r.Bottom);
    fItemHeightUsed = itemH;
}

// Without a window the style comes from CreateParams, as asking for Handle() would create the
// window merely to lay out tabs.
Cardinal TCustomTabControl::WindowStyle() {
    if (HandleAllocated()) return Cardinal(GetWindowLong(Handle(), GWL_STYLE));
    TCreateParams p;
    CreateParams(p);
    return p.Style;
}

bool TCustomTabControl::MirroredLayout() {
    if (HandleAllocated()) return (GetWindowLong(Handle(), GWL_EXSTYLE) & WS_EX_LAYOUTRTL) != 0;
    TCreateParams p;
    CreateParams(p);
    return (p.ExStyle & WS_EX_LAYOUTRTL) != 0;
}

// Goes through the message, so a class that overrides Dispatch can answer for its tabs. An index
// that is no tab leaves the rectangle as constructed.
TRect TCustomTabControl::TabRect(Integer index) {
    TRect r;
    Perform(TCM_GETITEMRECT, WPARAM(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

Integer TCustomTabControl::RowCount() { return Integer(Perform(TCM_GETROWCOUNT, 0, 0)); }

// Lays out first, so the answer fits the current captions and scroll position, and fRects is fresh
// for the caller. Returns -1 between or outside the tabs.
Integer TCustomTabControl::IndexOfTabAt(Integer x, Integer y) {
    Layout();
    for (Integer i = 0; i < Integer(fRects.size()); ++i)
        if (fRects[size_t(i)].Contains(TPoint(x, y))) return i;
    return -1;
}

void TCustomTabControl::ScrollTabs(Integer delta) {
    if (fMultiLine) return;
    // Stops at the first and last tab: from tab 3 of 5, a delta of 4 leads to index 4. The inner
    // max keeps the upper limit at 0 for an empty strip.
    const Integer target = std::clamp(fFirstVisible + delta, 0, std::max(0, fTabs->Count() - 1));
    if (target == fFirstVisible) return;
    fFirstVisible = target;
    Invalidate();
}

TRect TCustomTabControl::DisplayRect() {
    Layout();
    const TRect c = ClientRect();
    // Layout has just set both factors. Two rows of 20 give a band of 42, so pages under a strip
    // at the top begin at 46; without tabs only the margin of 4 remains.
    const Integer band = fTabs->Count() > 0 ? fRows * fItemHeightUsed + 2 : 0;
    switch (fTabPosition) {
    case tpTop: return TRect(4, band + 4, c.Right - 4, c.Bottom - 4);
    case tpBottom: return TRect(4, 4, c.Right - 4, c.Bottom - band - 4);
    case tpLeft: return TRect(band + 4, 4, c.Right - 4, c.Bottom - 4);
    default: return TRect(4, 4, c.Right - band - 4, c.Bottom - 4);
    }
}

bool TCustomTabControl::CanChange() {
    bool allow = true;
    // a handler that frees the control refuses the change: the callers then touch nothing
    const TSurvival alive(this);
    OnChanging(this, allow);
    return alive && allow;
}

void TCustomTabControl::Change() { OnChange(this); }

// A case that returns has answered the message or lost the control; one that breaks lets the
// inherited handling follow.
void TCustomTabControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case TCM_GETITEMCOUNT: m.Result = fTabs->Count(); return;
    case TCM_GETITEMRECT: {
        Layout();
        auto* r = reinterpret_cast<TRect*>(m.LParam);
        const Integer i = Integer(m.WParam);
        if (!r || i < 0 || i >= Integer(fRects.size())) {
            m.Result = 0;
            return;
        }
        *r = fRects[size_t(i)];
        m.Result = 1;
        return;
    }
    case TCM_GETROWCOUNT:
        Layout();
        m.Result = fRows;
        return;
    case TCM_GETCURSEL: m.Result = fTabIndex; return;
    case TCM_SETCURSEL: {
        const Integer old = fTabIndex;
        SetTabIndex(Integer(m.WParam));
        // The answer is the earlier selection, even when the new index was refused.
        m.Result = old;
        return;
    }
    case TCM_HITTEST: {
        auto* info = reinterpret_cast<TTCHitTestInfo*>(m.LParam);
        m.Result = info ? IndexOfTabAt(info->pt.X, info->pt.Y) : -1;
        if (!info) return;
        info->flags = TCHT_NOWHERE;
        if (m.Result < 0) return;
        // The picture comes first after the padding, the caption after it.
        const TRect r = fRects[size_t(m.Result)];
        const bool horizontal = Horizontal(fTabPosition);
        // Distance from the tab's leading edge, where its padding begins. A mirrored tab leads
        // from the right: in 248..298, the point 297 gives 0, because Right itself is outside.
        const Integer along = !horizontal ? info->pt.Y - r.Top : MirroredLayout() ? r.Right - 1 - info->pt.X
                                                                                  : info->pt.X - r.Left;
        const Integer length = horizontal ? r.Width() : r.Height();
        // the image's handler may free the control: the tab is then hit, nothing more is told
        const TSurvival alive(this);
        const bool pictured = fImages && GetImageIndex(Integer(m.Result)) >= 0;
        if (!alive) {
            info->flags = TCHT_ONITEM;
            return;
        }
        // fImages is tested again because the handler behind GetImageIndex may have taken the list
        // away.
        const Integer image = pictured && fImages ? fImages->Width() + 3 : 0;
        // With a padding of 12 and a picture 16 wide, 12 to 30 is the picture and the label runs
        // from 31 up to the padding at the far end. The padding itself reports TCHT_ONITEM.
        if (along >= fPadding && along < fPadding + image) info->flags = TCHT_ONITEMICON;
        else if (along >= fPadding + image && along < length - fPadding) info->flags = TCHT_ONITEMLABEL;
        else info->flags = TCHT_ONITEM;
        return;
    }
    case TCM_SETITEMSIZE: {
        // Packs the previous size before it is overwritten: height 20 and width 80 give
        // 0x00140050. A new value of 0 or less sends Layout back to the properties or the font.
        m.Result = LRESULT((fItemHeight << 16) | (fItemWidth & 0xFFFF));
        fItemWidth = LowWord(m.LParam);
        fItemHeight = HighWord(m.LParam);
        RelayTabs();
        return;
    }
    case TCM_SETPADDING:
        fPadding = std::max(0, LowWord(m.LParam));
        RelayTabs();
        return;
    case WM_LBUTTONDOWN: {
        const Integer hit = IndexOfTabAt(LowWord(m.LParam), HighWord(m.LParam));
        // the change's handlers may free the control
        const TSurvival alive(this);
        // A click on the selected tab or beside the tabs raises no event. Otherwise OnChanging
        // decides first, and OnChange sees the new index. fTabIndex is set directly, so an
        // override of SetTabIndex does not run for a click.
        if (hit >= 0 && hit != fTabIndex && CanChange()) {
            fTabIndex = hit;
            Invalidate();
            Change();
        }
        if (!alive) return;
        break;
    }
    case CM_FONTCHANGED:
    case WM_SIZE:
        // Font and size both move the tab band, so the pages are realigned before the inherited
        // handling, which is skipped if a page's handler freed the control.
        if (!TabsChanged()) return;
        break;
    default: break;
    }
    TWinControl::Dispatch(m);
}

void TCustomTabControl::PaintWindow(HDC dc) {
    const TRect c = ClientRect();
    FillRectColor(dc, c, Color());
    // This call also runs Layout, so fRects matches the current state in the loop below.
    TRect body = DisplayRect();
    body.Inflate(2, 2);
    DrawEdge(dc, body, EDGE_RAISED, BF_RECT);
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Font()->Assign(Font());
    // Captions are drawn without a background, so they do not cover the fill of their tab.
    canvas.Brush()->SetStyle(bsClear);
    const bool mirrored = Horizontal(fTabPosition) && MirroredLayout();
    for (Integer i = 0; i < Integer(fRects.size()); ++i) {
        TRect r = fRects[size_t(i)];
        if (mirrored ? r.Right > c.Width() : r.Left < 0) continue; // scrolled out of the strip
        if (i == fTabIndex) r.Inflate(2, 2);
        FillRectColor(dc, r, i == fTabIndex ? clWindow : Color());
        DrawEdge(dc, r, EDGE_RAISED, BF_RECT);
        canvas.TextRect(r, fTabs->Strings(i), DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    }
    // The device context belongs to the caller, so the canvas lets go of it before it is
    // destroyed.
    canvas.SetHandle(nullptr);
}

// ---- Style hook ----------------------------------------------------------------------------------------------------
TTabControlStyleHook::TTabControlStyleHook(TWinControl* control) : TMouseTrackControlStyleHook(control) {
    OverridePaint = true;
    OverrideEraseBkgnd = true;
    // The page area is left to the pages: nothing may be copied over it.
    DoubleBuffered = false;
}

// The hook can sit on a control of another class. These five then report an empty strip: no tabs,
// no selection, tpTop and a default rectangle.
Integer TTabControlStyleHook::TabCount() const { return TabControl() ? TabControl()->Tabs()->Count() : 0; }
Integer TTabControlStyleHook::TabIndex() const { return TabControl() ? TabControl()->TabIndex() : -1; }
TTabPosition TTabControlStyleHook::TabPosition() const { return TabControl() ? TabControl()->TabPosition() : tpTop; }
TRect TTabControlStyleHook::TabRect(Integer index) const { return TabControl() ? TabControl()->TabRect(index) : TRect(); }
TRect TTabControlStyleHook::DisplayRect() const { return TabControl() ? TabControl()->DisplayRect() : TRect(); }

namespace {
const TStyleHookMessages kTabControlStyleHookMessages(&TTabControlStyleHook::StaticClassInfo(), {WM_MOUSEMOVE});
}  // namespace

void TTabControlStyleHook::WndProc(TMessage& message) {
    if (kTabControlStyleHookMessages.Contains(message.Msg) && TabControl()) {
        const Integer hot = TabControl()->IndexOfTabAt(LowWord(message.LParam), HighWord(message.LParam));
        // Mouse moves come in quick succession, so only a change of hot tab repaints. Leaving the
        // strip for the page area gives -1 and cools the last tab. The inherited procedure gets
        // the message in either case.
        if (hot != fHotTabIndex) {
            fHotTabIndex = hot;
            Invalidate();
        }
    }
    TMouseTrackControlStyleHook::WndProc(message);
}

void TTabControlStyleHook::MouseLeave() {
    // Once the pointer is outside, no move message comes to clear the hot tab, so it is reset
    // here.
    fHotTabIndex = -1;
    Invalidate();
}

void TTabControlStyleHook::PaintBackground(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    FillRectColor(canvas->Handle(), TRect(0, 0, Control()->Width(), Control()->Height()), s->GetStyleColor(scWindow));
    TRect body = DisplayRect();
    // The pane reaches 2 pixels beyond the page area, as the frame in PaintWindow does, so its
    // border stays clear of the pages.
    body.Inflate(2, 2);
    s->DrawElement(canvas->Handle(), s->GetElementDetails(ttPane), body, nullptr, ScreenPixelsPerInch());
}

// Expects the index of an existing tab: Paint calls it only when there are tabs, so TabControl()
// is not null below.
void TTabControlStyleHook::DrawTab(TCanvas* canvas, Integer index) {
    TCustomStyleServices* s = StyleServices();
    TRect r = TabRect(index);
    if (r.Left < 0) return;
    // The selected state is tested first, so the selected tab does not change its look under the
    // mouse.
    const TThemedTab tab = index == TabIndex() ? ttTabItemSelected : index == fHotTabIndex ? ttTabItemHot : ttTabItemNormal;
    const TThemedElementDetails details = s->GetElementDetails(tab);
    s->DrawElement(canvas->Handle(), details, r, nullptr, ScreenPixelsPerInch());
    canvas->Font()->Assign(Control()->Font());
    TColor color;
    // The style's colour replaces the one from the control's font only if the style defines one
    // for this state.
    if (s->GetElementColor(details, ecTextColor, color)) canvas->Font()->SetColor(color);
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextRect(r, TabControl()->Tabs()->Strings(index), DT_SINGLELINE | DT_CENTER | DT_VCENTER);
}

void TTabControlStyleHook::Paint(TCanvas* canvas) {
    // The selected tab is drawn after all the others, so a neighbour cannot paint over its edges.
    // With no selection the second step is skipped.
    for (Integer i = 0; i < TabCount(); ++i)
        if (i != TabIndex()) DrawTab(canvas, i);
    if (TabIndex() >= 0) DrawTab(canvas, TabIndex());
}
