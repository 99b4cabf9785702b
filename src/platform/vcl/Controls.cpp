#include "platform/vcl/Controls.h"
#include "platform/vcl/StandardScrollBars.h"

#include <mutex>
#include <unordered_map>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <atomic>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Docking.h"
#include "platform/vcl/FocusChain.h"
#include "platform/vcl/DragDrop.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Hints.h"
#include "platform/vcl/KeyPreview.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Touch.h"

QX_DEFINE_ENUM_TYPEINFO(TAlign, alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom)
QX_DEFINE_ENUM_TYPEINFO(TDragMode, dmManual, dmAutomatic)
QX_DEFINE_ENUM_TYPEINFO(TAnchorKind, akLeft, akTop, akRight, akBottom)
QX_DEFINE_ENUM_TYPEINFO(TBiDiMode, bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly)
QX_DEFINE_ENUM_TYPEINFO(TDragKind, dkDrag, dkDock)
QX_DEFINE_ENUM_TYPEINFO(TStyleElement, seFont, seClient, seBorder)

namespace {
std::atomic<TStyleEngineHook> gStyleHook{nullptr};
// The control the mouse is over (CM_MOUSEENTER and CM_MOUSELEAVE follow it).
thread_local TControl* gMouseControl = nullptr;

void TrackMouseControl(TControl* c) {
    if (c == gMouseControl) return;
    TControl* old = gMouseControl;
    gMouseControl = c;
    if (old) old->Perform(CM_MOUSELEAVE, 0, 0);
    if (c && c == gMouseControl) c->Perform(CM_MOUSEENTER, 0, 0);
    if (c == gMouseControl) HintMouseControl(c);
}
std::atomic<TShiftState> gShiftState{0};

Integer LoX(LPARAM l) { return static_cast<SmallInt>(l & 0xFFFF); }
Integer HiY(LPARAM l) { return static_cast<SmallInt>((l >> 16) & 0xFFFF); }

TShiftState MouseShift(WPARAM keys) {
    TShiftState s = KeyboardShiftState();
    if (keys & MK_SHIFT) s |= 1 << ssShift;
    if (keys & MK_CONTROL) s |= 1 << ssCtrl;
    if (keys & MK_LBUTTON) s |= 1 << ssLeft;
    if (keys & MK_RBUTTON) s |= 1 << ssRight;
    return s;
}

} // namespace

namespace {
const std::pair<Integer, const char16_t*> kCursorNames[] = {
    {crDefault, u"crDefault"}, {-1, u"crNone"}, {crArrow, u"crArrow"}, {crCross, u"crCross"}, {crIBeam, u"crIBeam"},
    {crSizeNESW, u"crSizeNESW"}, {crSizeNS, u"crSizeNS"}, {crSizeNWSE, u"crSizeNWSE"},
    {crSizeWE, u"crSizeWE"}, {-10, u"crUpArrow"}, {crHourGlass, u"crHourGlass"}, {crDrag, u"crDrag"},
    {crNoDrop, u"crNoDrop"}, {crHSplit, u"crHSplit"}, {crVSplit, u"crVSplit"}, {-16, u"crMultiDrag"},
    {-17, u"crSQLWait"}, {crNo, u"crNo"}, {crAppStart, u"crAppStart"}, {-20, u"crHelp"},
    {crHandPoint, u"crHandPoint"}, {crSizeAll, u"crSizeAll"}};
} // namespace

bool CursorToIdent(Integer cursor, String& ident) {
    for (const auto& [value, name] : kCursorNames)
        if (value == cursor) {
            ident = name;
            return true;
        }
    return false;
}

bool IdentToCursor(const String& ident, Integer& cursor) {
    for (const auto& [value, name] : kCursorNames)
        if (SameText(ident, name)) {
            cursor = value;
            return true;
        }
    return false;
}

void SetStyleEngineHook(TStyleEngineHook hook) { gStyleHook = hook; }
TStyleEngineHook StyleEngineHook() { return gStyleHook.load(); }
TShiftState KeyboardShiftState() { return gShiftState.load(); }
void SetKeyboardShiftState(TShiftState state) { gShiftState = state; }

// ---- TControl ----------------------------------------------------------------------------------------------------
const TPublishedInfo* TControl::QxPublishedInfo() {
    return QxPublish<TControl>([](TPublisher<TControl>& p) {
        p.Property(u"Left", &TControl::Left, &TControl::SetLeft);
        p.Property(u"Top", &TControl::Top, &TControl::SetTop);
        p.Property(u"Width", &TControl::Width, &TControl::SetWidth);
        p.Property(u"Height", &TControl::Height, &TControl::SetHeight);
        p.Property(u"Align", &TControl::Align, &TControl::SetAlign).Default(alNone);
        p.Property(u"Anchors", &TControl::Anchors, &TControl::SetAnchors).Stored(&TControl::IsAnchorsStored);
        p.Property(u"Color", &TControl::Color, &TControl::SetColor).Stored(&TControl::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"Enabled", &TControl::Enabled, &TControl::SetEnabled).Default(true);
        p.Property(u"Font", &TControl::Font, &TControl::SetFont).Stored(&TControl::IsFontStored);
        p.Property(u"Hint", &TControl::Hint, &TControl::SetHint);
        p.Property(u"ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(true);
        p.Property(u"ParentFont", &TControl::ParentFont, &TControl::SetParentFont).Default(true);
        p.Property(u"ShowHint", &TControl::ShowHint, &TControl::SetShowHint).Default(false).Stored(&TControl::IsShowHintStored);
        p.Property(u"Visible", &TControl::Visible, &TControl::SetVisible).Default(true);
    });
}

TControl::TControl(TComponent* owner) : TComponent(owner), fFont(std::make_unique<TFont>()) {
    fFont->OnChange = TNotifyEvent(this, &TControl::FontChanged);
}

TControl::~TControl() {
    BeginDestroy();
    if (gMouseControl == this) gMouseControl = nullptr;
    HintControlGone(this);
    DockingControlGone(this);
    DragDropControlGone(this);
    while (!fControls.empty()) delete fControls.back(); // each child leaves the list as it goes
    TControl::SetParent(nullptr);
}

TControl* TControl::Controls(Integer index) const {
    if (index < 0 || index >= ControlCount())
        throw EListError(u"List index out of bounds (" + IntToStr(index) + u")");
    return fControls[static_cast<size_t>(index)];
}

TWinControl* TControl::ParentWin() const { return dynamic_cast<TWinControl*>(fParent); }

TCustomForm* TControl::ParentForm() const {
    for (const TControl* c = this; c; c = c->fParent)
        if (auto* f = dynamic_cast<const TCustomForm*>(c)) return const_cast<TCustomForm*>(f);
    return nullptr;
}

namespace {
// Children taken before a handler runs, each with its survival check: the handler may free a sibling.
using TKeptControl = TKept<TControl>;
template <class T> std::vector<TKeptControl> KeptControls(const std::vector<T*>& AControls) {
    return Kept<TControl>(AControls);
}
} // namespace

void TControl::SetParent(TControl* value) {
    if (value == fParent) return;
    for (TControl* p = value; p; p = p->fParent)
        if (p == this) throw EInvalidOperation(u"Control cannot have itself as parent");
    if (fParent) {
        TControl* old = fParent;
        if (!Destroying() || !old->Destroying()) Invalidate(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the control's own: the parent repaints where it was; the overrides would touch parts already gone
        std::erase(old->fControls, this);
        // out of the old parent before it realigns: a handler there may free the control, or the old parent
        // with it
        fParent = nullptr;
        if (auto* ow = dynamic_cast<TWinControl*>(old)) {
            std::erase(ow->fTabList, static_cast<TWinControl*>(nullptr));
            if (auto* me = dynamic_cast<TWinControl*>(this)) std::erase(ow->fTabList, me);
            if (ow->fMouseControl == this) ow->fMouseControl = nullptr;
            const TSurvival self(this), next(value);
            // the old parent goes no further here; the control and the new parent ask their own survival
            if (!old->Destroying() && fAlign != alNone) static_cast<void>(ow->Realign());
            else if (!old->Destroying()) ow->NonAlignedChildChanged(this);
            if (!self) return;
            // the new parent may have gone with them: the control stays without one
            if (value && !next) return;
        }
    }
    fParent = value;
    if (!fParent) return;
    fParent->fControls.push_back(this);
    if (auto* pw = dynamic_cast<TWinControl*>(fParent)) {
        if (auto* me = dynamic_cast<TWinControl*>(this)) pw->fTabList.push_back(me);
    }
    // what the control takes from its parent reaches its handlers (a label sized to its new font: its OnResize),
    // and the new parent's realign does too: they may free the control, or the new parent with it
    const TSurvival self(this);
    ParentChanged();
    const bool windowed = dynamic_cast<TWinControl*>(this) != nullptr;
    if (self && fParentFont) Perform(CM_PARENTFONTCHANGED, 0, 0);
    if (self && fParentColor) Perform(CM_PARENTCOLORCHANGED, 0, 0);
    if (self && fParentShowHint) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
    if (self && fParentBiDiMode) Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
    if (self && windowed) Perform(CM_PARENTCTL3DCHANGED, 0, 0);
    if (self && windowed) Perform(CM_PARENTDOUBLEBUFFEREDCHANGED, 0, 0);
    if (!self) return;
    UpdateAnchorRules();
    if (auto* pw = dynamic_cast<TWinControl*>(fParent)) {
        // the parent goes no further here; the control asks its own survival
        if (fAlign != alNone) static_cast<void>(pw->Realign());
        else pw->NonAlignedChildChanged(this);
    }
    if (self) Invalidate();
}

namespace {
bool MiddleEastFromEnvironment() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (!v || !*v) continue;
        std::string lang(v);
        for (const char* rtl : {"ar", "he", "fa", "ur", "yi"})
            if (lang.rfind(rtl, 0) == 0 && (lang.size() == 2 || lang[2] == '_' || lang[2] == '.')) return true;
        return false;
    }
    return false;
}
std::atomic<int> gMiddleEast{-1};
}  // namespace

bool SysLocaleMiddleEast() {
    int v = gMiddleEast.load();
    if (v < 0) {
        v = MiddleEastFromEnvironment() ? 1 : 0;
        gMiddleEast.store(v);
    }
    return v != 0;
}
void SetSysLocaleMiddleEast(bool value) { gMiddleEast.store(value ? 1 : 0); }

bool TControl::UseRightToLeftAlignment() const { return SysLocaleMiddleEast() && fBiDiMode == bdRightToLeft; }

bool TControl::UseRightToLeftReading() const {
    return SysLocaleMiddleEast() && fBiDiMode != bdLeftToRight;
}

Cardinal TControl::DrawTextBiDiModeFlags(Cardinal flags) const {
    if (UseRightToLeftAlignment()) {
        if ((flags & (DT_CENTER | DT_RIGHT)) == 0) flags |= DT_RIGHT;
        else if (flags & DT_RIGHT) flags &= ~DT_RIGHT;
    }
    if (UseRightToLeftReading()) flags |= DT_RTLREADING;
    return flags;
}

void TControl::SetStyleElements(TStyleElements v) {
    if (v == fStyleElements) return;
    fStyleElements = v;
    Invalidate();
}

void TControl::ChangeScale(Integer M, Integer D) {
    if (M == D || D == 0) return;
    // the resize handlers may free the control
    const TSurvival self(this);
    SetBounds(MulDiv(fLeft, M, D), MulDiv(fTop, M, D), MulDiv(fWidth, M, D), MulDiv(fHeight, M, D));
    if (self && !fParentFont) fFont->SetHeight(MulDiv(fFont->Height(), M, D));
}

TSizeConstraints* TControl::Constraints() {
    if (!fConstraints) {
        fConstraints = std::make_unique<TSizeConstraints>();
        fConstraints->OnChange = TNotifyEvent(this, &TControl::ConstraintsChanged);
    }
    return fConstraints.get();
}

void TControl::ConstraintsChanged(TObject*) { SetBounds(fLeft, fTop, fWidth, fHeight); }

void TControl::NotifyChildren(Cardinal msg) {
    // a child's handler (its window made anew, say) may free a sibling, or this control with them
    const TSurvival self(this);
    for (const TKeptControl& k : KeptControls(fControls)) {
        if (!self) return;
        if (k.Alive) k.Object->Perform(msg, 0, 0);
    }
}

void TControl::SetBiDiMode(TBiDiMode v) {
    fParentBiDiMode = false;
    if (v == fBiDiMode) return;
    fBiDiMode = v;
    Invalidate();
    NotifyChildren(CM_PARENTBIDIMODECHANGED);
}

void TControl::SetParentBiDiMode(bool v) {
    if (v == fParentBiDiMode) return;
    fParentBiDiMode = v;
    if (v) Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
}

void TControl::SetShowHint(bool v) {
    fParentShowHint = false;
    if (v == fShowHint) return;
    fShowHint = v;
    NotifyChildren(CM_PARENTSHOWHINTCHANGED);
}

void TControl::SetParentShowHint(bool v) {
    if (v == fParentShowHint) return;
    fParentShowHint = v;
    if (v) Perform(CM_PARENTSHOWHINTCHANGED, 0, 0);
}

void TControl::SetPopupMenu(TPopupMenu* v) {
    if (v == fPopupMenu) return;
    if (fPopupMenu) fPopupMenu->RemoveFreeNotification(this);
    fPopupMenu = v;
    if (v) v->FreeNotification(this);
}

void TControl::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == fPopupMenu) fPopupMenu = nullptr;
}

TTouchManager* TControl::Touch() {
    if (!fTouch) fTouch = std::make_unique<TTouchManager>();
    return fTouch.get();
}

void TControl::DblClick() { OnDblClick(this); }

bool TControl::WheelTakenByHandlers(TMessage& message) {
    const auto delta = static_cast<int16_t>((message.WParam >> 16) & 0xFFFF);
    const TSurvival self(this);
    if (DoMouseWheel(KeyboardShiftState(), delta, TPoint(SmallInt(message.LParam & 0xFFFF), SmallInt(message.LParam >> 16))) ||
        !self) {
        message.Result = 1;
        return true;
    }
    return false;
}

bool TControl::DoMouseWheel(TShiftState shift, Integer wheelDelta, TPoint mousePos) {
    bool handled = false;
    // a handler that freed the control has taken the turn
    const TSurvival alive(this);
    OnMouseWheel(this, shift, wheelDelta, mousePos, handled);
    if (handled || !alive) return true;
    if (wheelDelta < 0) return DoMouseWheelDown(shift, mousePos);
    if (wheelDelta > 0) return DoMouseWheelUp(shift, mousePos);
    return false;
}

bool TControl::DoMouseWheelDown(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    OnMouseWheelDown(this, shift, mousePos, handled);
    return handled;
}

bool TControl::DoMouseWheelUp(TShiftState shift, TPoint mousePos) {
    bool handled = false;
    OnMouseWheelUp(this, shift, mousePos, handled);
    return handled;
}

void TControl::DoContextPopup(TPoint mousePos, bool& handled) { OnContextPopup(this, mousePos, handled); }

TMouseActivate TControl::MouseActivate(TMouseButton button, TShiftState shift, Integer x, Integer y, Integer hitTest) {
    TMouseActivate result = maDefault;
    OnMouseActivate(this, button, shift, x, y, hitTest, result);
    return result;
}

bool TControl::CanResize(Integer& newWidth, Integer& newHeight) {
    bool resize = true;
    OnCanResize(this, newWidth, newHeight, resize);
    return resize;
}

void TControl::ConstrainedResize(Integer& minWidth, Integer& minHeight, Integer& maxWidth, Integer& maxHeight) {
    OnConstrainedResize(this, minWidth, minHeight, maxWidth, maxHeight);
}

// A right click (Pos on the screen) or the menu key (Pos -1, -1): OnContextPopup, then the popup menu; what
// no one takes goes on to the parent window, as the system hands it on.
void TControl::WMContextMenu(TMessage& m) {
    if (m.Result != 0) return;
    TPoint pt(LoX(m.LParam), HiY(m.LParam));
    const bool fromKeyboard = pt.X == -1 && pt.Y == -1;
    const bool windowed = dynamic_cast<TWinControl*>(this) != nullptr;
    TPoint at = fromKeyboard ? pt : ScreenToClient(pt);
    if (fromKeyboard || ClientRect().Contains(at)) {
        bool handled = false;
        const TSurvival alive(this);
        if (!ComponentState().Contains(csDesigning)) DoContextPopup(at, handled);
        // a handler that freed the control has taken the click
        if (handled || !alive) {
            m.Result = 1;
            return;
        }
        if (fPopupMenu && fPopupMenu->AutoPopup() && !ComponentState().Contains(csDesigning)) {
            fPopupMenu->SetPopupComponent(this);
            if (fromKeyboard) pt = ClientToScreen(TPoint(0, 0));
            fPopupMenu->Popup(pt.X, pt.Y);
            m.Result = 1;
            return;
        }
    }
    if (windowed && fParent) m.Result = fParent->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
}

void TControl::SetBounds(Integer l, Integer t, Integer w, Integer h) {
    // a new size is asked for first; a refusal keeps the present size (the move still happens); a handler
    // asked may free the control
    const TSurvival alive(this);
    if ((w != fWidth || h != fHeight) && !CanResize(w, h)) {
        if (!alive) return;
        w = fWidth;
        h = fHeight;
    }
    if (!alive) return;
    Integer minW = 0, minH = 0, maxW = 0, maxH = 0;
    if (fConstraints) {
        minW = fConstraints->MinWidth();
        minH = fConstraints->MinHeight();
        maxW = fConstraints->MaxWidth();
        maxH = fConstraints->MaxHeight();
    }
    ConstrainedResize(minW, minH, maxW, maxH);
    if (!alive) return;
    if (maxW > 0) w = std::min(w, maxW);
    if (minW > 0) w = std::max(w, minW);
    if (maxH > 0) h = std::min(h, maxH);
    if (minH > 0) h = std::max(h, minH);
    // bounds may come from a form file: kept where sums and differences of them cannot overflow
    l = std::clamp(l, -cMaxControlExtent, cMaxControlExtent);
    t = std::clamp(t, -cMaxControlExtent, cMaxControlExtent);
    w = std::clamp(w, 0, cMaxControlExtent);
    h = std::clamp(h, 0, cMaxControlExtent);
    if (l == fLeft && t == fTop && w == fWidth && h == fHeight) return;
    Invalidate();
    bool resized = w != fWidth || h != fHeight;
    fLeft = l;
    fTop = t;
    fWidth = w;
    fHeight = h;
    auto* pw = ParentWin();
    if (!pw || !pw->fControlState.Contains(csAligning)) {
        UpdateAnchorRules();
        // the parent's aligning resizes this control: its OnResize may free it
        const TSurvival alive(this);
        if (pw && fAlign != alNone) static_cast<void>(pw->Realign()); // the parent goes no further here
        else if (pw) pw->NonAlignedChildChanged(this);
        if (!alive) return;
    }
    Invalidate();
    if (resized) Resize();
}

TRect TControl::ClientRect() const { return TRect(0, 0, fWidth, fHeight); }

void TControl::SetClientSize(Integer w, Integer h) {
    const TRect c = ClientRect();
    const auto size = [](Int64 v) { return static_cast<Integer>(std::clamp<Int64>(v, 0, cMaxControlExtent)); };
    SetBounds(fLeft, fTop, size(Int64(fWidth) + w - c.Width()), size(Int64(fHeight) + h - c.Height()));
}

TPoint TControl::ClientOrigin() const {
    TPoint p(fLeft, fTop);
    if (fParent) p = p + fParent->ClientOrigin();
    return p;
}

void TControl::SetAlign(TAlign v) {
    if (v == fAlign) return;
    fAlign = v;
    if (auto* pw = ParentWin()) static_cast<void>(pw->Realign()); // the last thing done
}

void TControl::SetAnchors(TAnchors v) {
    fAnchors = v;
    UpdateAnchorRules();
}

bool TControl::IsAnchorsStored() const { return fAnchors != TAnchors{akLeft, akTop}; }
bool TControl::IsColorStored() const { return !fParentColor; }
bool TControl::IsFontStored() const { return !fParentFont; }

void TControl::UpdateAnchorRules() {
    if (!fParent) return;
    TRect c = fParent->ClientRect();
    fAnchorRules = TPoint(c.Width() - (fLeft + fWidth), c.Height() - (fTop + fHeight));
}

void TControl::SetEnabled(bool value) {
    if (value == fEnabled) return;
    fEnabled = value;
    Perform(CM_ENABLEDCHANGED, 0, 0);
}

bool TControl::EnabledAll() const {
    for (const TControl* c = this; c; c = c->fParent)
        if (!c->fEnabled) return false;
    return true;
}

void TControl::SetVisible(bool value) {
    if (value == fVisible) return;
    if (!value) Invalidate();
    fVisible = value;
    // the notice and the parent's realign run handlers (a constrained resize) that may free this control
    const TSurvival alive(this);
    Perform(CM_VISIBLECHANGED, value ? 1 : 0, 0);
    if (!alive) return;
    SendDockNotification(this, CM_VISIBLECHANGED, value ? 1 : 0, 0);
    // the parent goes no further here; the control asks its own survival
    if (auto* pw = ParentWin()) static_cast<void>(pw->Realign());
    if (alive && value) Invalidate();
}

bool TControl::Showing() const { return fVisible && fParent && fParent->Showing(); }

void TControl::SetText(const String& v) {
    if (v == fText) return;
    fText = v;
    AnnounceText();
}

void TControl::ReplaceText(size_t pos, size_t count, const String& ins) {
    pos = std::min(pos, fText.size());
    count = std::min(count, fText.size() - pos);
    if (ins.size() == count && fText.compare(pos, count, ins) == 0) return;
    fText.replace(pos, count, ins);
    AnnounceText();
}

void TControl::AnnounceText() {
    ++fTextVersion;
    // the OnChange may free the control
    const TSurvival self(this);
    Perform(CM_TEXTCHANGED, 0, 0);
    if (!self) return;
    SendDockNotification(this, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(fText.c_str()));
}

void TControl::FontChanged(TObject*) {
    if (!fFontFromParent) fParentFont = false;
    Perform(CM_FONTCHANGED, 0, 0);
}

void TControl::SetColor(TColor v) {
    if (v == fColor) {
        fParentColor = false;
        return;
    }
    fColor = v;
    fParentColor = false;
    Perform(CM_COLORCHANGED, 0, 0);
}

void TControl::SetParentFont(bool v) {
    fParentFont = v;
    if (v && fParent) Perform(CM_PARENTFONTCHANGED, 0, 0);
}

void TControl::SetParentColor(bool v) {
    fParentColor = v;
    if (v && fParent) Perform(CM_PARENTCOLORCHANGED, 0, 0);
}

LRESULT TControl::Perform(Cardinal msg, WPARAM w, LPARAM l) {
    TMessage m{};
    m.Msg = msg;
    m.WParam = w;
    m.LParam = l;
    m.Result = 0;
    MainWndProc(m);
    return m.Result;
}

void TControl::MainWndProc(TMessage& message) {
    // the standard scroll bars take the mouse on them first, as the platform's window does
    if (IsScrollBarInputMessage(message.Msg))
        if (auto* w = dynamic_cast<TWinControl*>(this); w && w->HandleAllocated() && StandardScrollBarInput(w->Handle(), message))
            return;
    if (TStyleEngineHook hook = gStyleHook.load())
        if (hook(this, message)) return;
    CallWindowProc(message);
}

void TControl::CallWindowProc(TMessage& message) {
    if (fWindowProc) fWindowProc(message);
    else WndProc(message);
}

void TControl::WndProc(TMessage& message) { Dispatch(message); }

void TControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // an automatic drag takes the press for itself
        if (fDragMode == dmAutomatic && !ComponentState().Contains(csDesigning) && !Dragging()) {
            BeginDrag(true);
            return;
        }
        if (m.Msg == WM_LBUTTONDBLCLK && fControlStyle.Contains(csClickEvents) && fEnabled) {
            const TSurvival alive(this);
            DblClick();
            if (!alive) return;
        }
        // the second press of a double click clicks on its release only in a window, whose button takes it as a
        // press (a button clicks twice); a graphic control (a label) clicks once
        if (fControlStyle.Contains(csClickEvents) && (m.Msg == WM_LBUTTONDOWN || dynamic_cast<TWinControl*>(this)))
            fControlState.Include(csClicked);
        fControlState.Include(csLButtonDown);
        MouseDown(mbLeft, MouseShift(m.WParam), LoX(m.LParam), HiY(m.LParam));
        return;
    case WM_RBUTTONDOWN: MouseDown(mbRight, MouseShift(m.WParam), LoX(m.LParam), HiY(m.LParam)); return;
    case WM_LBUTTONUP: {
        bool clicked = fControlState.Contains(csClicked);
        fControlState.Exclude(csClicked);
        fControlState.Exclude(csLButtonDown);
        const TSurvival alive(this);
        MouseUp(mbLeft, MouseShift(m.WParam), LoX(m.LParam), HiY(m.LParam));
        if (alive && clicked && ClientRect().Contains(TPoint(LoX(m.LParam), HiY(m.LParam)))) Click();
        return;
    }
    case WM_RBUTTONUP: MouseUp(mbRight, MouseShift(m.WParam), LoX(m.LParam), HiY(m.LParam)); return;
    case WM_MOUSEMOVE: MouseMove(MouseShift(m.WParam), LoX(m.LParam), HiY(m.LParam)); return;
    case WM_CONTEXTMENU: WMContextMenu(m); return;
    case WM_MOUSEWHEEL: {
        // the wheel's turn in the high word, the keys in the low word, the point on the screen
        const Integer delta = static_cast<SmallInt>((m.WParam >> 16) & 0xFFFF);
        // a handler that freed the control has taken the turn: it goes to no parent
        const TSurvival alive(this);
        if (DoMouseWheel(MouseShift(m.WParam & 0xFFFF), delta, TPoint(LoX(m.LParam), HiY(m.LParam))) || !alive) m.Result = 1;
        else if (dynamic_cast<TWinControl*>(this) && fParent) m.Result = fParent->Perform(m.Msg, m.WParam, m.LParam);
        return;
    }
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
        // the handler may free the control
        const TSurvival alive(this);
        if (m.LParam == 0) m.Msg == CM_MOUSEENTER ? OnMouseEnter(this) : OnMouseLeave(this);
        if (alive) DefaultHandler(m);
        return;
    }
    case CM_PARENTSHOWHINTCHANGED:
        if (fParentShowHint && fParent && fShowHint != fParent->ShowHint()) {
            fShowHint = fParent->ShowHint();
            NotifyChildren(CM_PARENTSHOWHINTCHANGED);
        }
        return;
    case CM_PARENTBIDIMODECHANGED:
        if (fParentBiDiMode && fParent && fBiDiMode != fParent->BiDiMode()) {
            fBiDiMode = fParent->BiDiMode();
            Invalidate();
            NotifyChildren(CM_PARENTBIDIMODECHANGED);
        }
        DefaultHandler(m);
        return;
    case CM_ENABLEDCHANGED:
    case CM_TEXTCHANGED: Invalidate(); return;
    case CM_FONTCHANGED:
        Invalidate();
        NotifyChildren(CM_PARENTFONTCHANGED);
        return;
    case CM_COLORCHANGED:
        Invalidate();
        NotifyChildren(CM_PARENTCOLORCHANGED);
        return;
    case CM_PARENTFONTCHANGED:
        if (fParentFont && fParent) {
            // the new font's size reaches the control's OnResize, which may free it
            const TSurvival self(this);
            fFontFromParent = true;
            fFont->Assign(fParent->Font());
            if (self) fFontFromParent = false;
        }
        return;
    case CM_PARENTCOLORCHANGED:
        if (fParentColor && fParent && fColor != fParent->Color()) {
            fColor = fParent->Color();
            Perform(CM_COLORCHANGED, 0, 0);
        }
        return;
    default: DefaultHandler(m);
    }
}

void TControl::DefaultHandler(TMessage&) {}

void TControl::Invalidate() {
    TWinControl* pw = ParentWin();
    if (!pw || !pw->HandleAllocated() || !fVisible) return;
    TRect r = BoundsRect();
    InvalidateRect(pw->fHandle, &r, true);
}

void TControl::Repaint() {
    Invalidate();
    Update();
}

void TControl::Update() {
    if (TWinControl* pw = ParentWin()) pw->Update();
}

void TControl::BringToFront() {
    if (!fParent) return;
    auto& list = fParent->fControls;
    std::erase(list, this);
    list.push_back(this);
    if (auto* me = dynamic_cast<TWinControl*>(this); me && me->HandleAllocated())
        SetWindowPos(me->fHandle, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Invalidate();
}

void TControl::SendToBack() {
    if (!fParent) return;
    auto& list = fParent->fControls;
    std::erase(list, this);
    list.insert(list.begin(), this);
    if (auto* me = dynamic_cast<TWinControl*>(this); me && me->HandleAllocated())
        SetWindowPos(me->fHandle, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    Invalidate();
}

void TControl::Click() {
    TBasicAction* action = Action();
    // a link whose action was freed is no link: the control's own OnClick runs
    if (OnClick.Assigned() && action && !(OnClick == action->OnExecute)) OnClick(this);
    else if (action && !ComponentState().Contains(csDesigning)) fActionLink->Execute(this);
    else OnClick(this);
}

TBasicAction* TControl::Action() const { return fActionLink ? fActionLink->Action() : nullptr; }

void TControl::SetAction(TBasicAction* value) {
    if (!value) {
        fActionLink.reset();
        return;
    }
    if (!fActionLink) fActionLink = CreateActionLink();
    fActionLink->SetAction(value);
    fActionLink->OnChange = TNotifyEvent(this, &TControl::DoActionChange);
    ActionChange(value, ComponentState().Contains(csLoading));
}

std::unique_ptr<TControlActionLink> TControl::CreateActionLink() { return std::make_unique<TControlActionLink>(this); }

void TControl::DoActionChange(TObject* sender) {
    if (sender && sender == Action()) ActionChange(sender, false);
}

void TControl::ActionChange(TObject* sender, bool checkDefaults) {
    auto* a = dynamic_cast<TContainedAction*>(sender);
    if (!a) return;
    if (!checkDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
    if (!checkDefaults || Enabled()) SetEnabled(a->Enabled());
    if (!checkDefaults || Hint().empty()) SetHint(a->Hint());
    if (!checkDefaults || Visible()) SetVisible(a->Visible());
    if (!checkDefaults || !OnClick.Assigned()) OnClick = a->OnExecute;
}

void TControl::InitiateAction() {
    if (fActionLink) fActionLink->Update();
}
void TControl::MouseDown(TMouseButton b, TShiftState s, Integer x, Integer y) { OnMouseDown(this, b, s, x, y); }
void TControl::MouseUp(TMouseButton b, TShiftState s, Integer x, Integer y) { OnMouseUp(this, b, s, x, y); }
void TControl::MouseMove(TShiftState s, Integer x, Integer y) { OnMouseMove(this, s, x, y); }
void TControl::Resize() { OnResize(this); }

void TControl::GetChildren(const TGetChildProc& proc, TComponent* root) {
    for (TControl* c : fControls)
        if (c->Owner() == root) proc(c);
}

void TControl::SetParentComponent(TComponent* value) {
    if (value && value->Is<TControl>()) SetParent(static_cast<TControl*>(value));
}

void TControl::SetChildOrder(TComponent* child, Integer order) {
    auto it = std::find(fControls.begin(), fControls.end(), child);
    if (it == fControls.end()) return;
    TControl* c = *it;
    fControls.erase(it);
    order = std::clamp<Integer>(order, 0, ControlCount());
    fControls.insert(fControls.begin() + order, c);
}

// ---- TWinControl -------------------------------------------------------------------------------------------------
const TPublishedInfo* TWinControl::QxPublishedInfo() {
    return QxPublish<TWinControl>([](TPublisher<TWinControl>& p) {
        p.Property(u"TabOrder", &TWinControl::TabOrder, &TWinControl::SetTabOrder).Default(-1);
        p.Property(u"TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(false);
    });
}

TWinControl::TWinControl(TComponent* owner) : TControl(owner), fBrush(std::make_unique<TBrush>()) {}

namespace {
// The form that holds a windowed control, while neither it nor anything between goes (nullptr then).
TCustomForm* HoldingForm(const TWinControl* c) {
    for (const TControl* p = c->Parent(); p; p = p->Parent())
        if (p->Destroying()) return nullptr;
    return c->Parent() ? c->Parent()->ParentForm() : nullptr;
}

// True when the thread's focus is in the control or in one of its children.
bool HoldsFocus(const TWinControl* c) { return ContainsControl(c, FindControl(GetFocus())); }

// The form that is to take the focus once a leaving control's windows are gone; the handlers that run meanwhile
// may free it.
struct TRefocus {
    TCustomForm* Form = nullptr;
    TSurvival Alive{nullptr};
};

// A control that leaves its form (freed or given another parent) is no longer the form's active control, nor
// is anything in it; the form that is to take the focus once the control's windows are gone is returned (the
// platform's DefocusControl for a removed control: a pointer to a freed control must not stay behind).
TRefocus ForgetLeavingControl(const TWinControl* c) {
    TCustomForm* form = HoldingForm(c);
    if (!form) return {};
    const bool focused = HoldsFocus(c);
    if (ContainsControl(c, form->ActiveControl())) form->SetActiveControl(nullptr);
    return focused ? TRefocus{form, TSurvival(form)} : TRefocus{};
}

// The focus was in a control that has left: the form takes it, unless it is on its way elsewhere already.
void FormTakesFocus(const TRefocus& refocus) {
    TCustomForm* form = refocus.Alive ? refocus.Form : nullptr;
    if (form && !FocusBeingLeft() && !GetFocus() && form->HandleAllocated()) ::SetFocus(form->Handle());
}

// A control that hides or is disabled with the focus in it gives it to its form, and the form forgets an active
// control in it (the platform's DefocusControl): keys must not go to a control nobody can see or use.
void DefocusHiddenControl(TWinControl* c) {
    TCustomForm* form = HoldingForm(c);
    if (!form) return;
    if (HoldsFocus(c)) form->FocusControl(nullptr);
    else if (ContainsControl(c, form->ActiveControl())) form->SetActiveControl(nullptr);
}

// Set while a control that got a new window takes back the focus it had: nothing left it, so nothing is entered.
thread_local bool tFocusBackAfterRecreate = false;
} // namespace

TWinControl::~TWinControl() {
    BeginDestroy();
    DockingControlGone(this);
    DragDropControlGone(this);
    const TRefocus refocus = ForgetLeavingControl(this);
    DestroyHandle();
    FormTakesFocus(refocus);
    // TControl's destructor no longer sees a windowed control: leave the parent's tab order here
    if (auto* pw = dynamic_cast<TWinControl*>(Parent())) std::erase(pw->fTabList, this);
}

HWND TWinControl::Handle() {
    if (fHandle) return fHandle;
    // making the windows realigns (a form's menu bar takes its room) and a child's showing runs its handlers:
    // any of them may free the control, or a child
    const TSurvival self(this);
    if (auto* pw = ParentWin()) pw->HandleNeeded();
    if (!self) return 0;
    if (fHandle) return fHandle; // the parent made ours with its own
    CreateWnd();
    if (!self) return 0;
    // no window (a parent without one): the children can get none either, and asking them would ask us again
    if (!fHandle) return 0;
    // Children get their windows with their parent.
    for (const TKeptControl& k : KeptControls(fControls)) {
        if (!self) return 0;
        if (auto* w = k.Alive ? dynamic_cast<TWinControl*>(k.Object) : nullptr) w->HandleNeeded();
    }
    if (!self) return 0;
    if (fHandle && (!Parent() || ParentWin()->fShowingState)) UpdateShowing();
    return self ? fHandle : 0;
}

void TWinControl::UpdateShowing() {
    // a page's OnShow or OnHide may free it, or its form with it
    const TSurvival alive(this);
    const bool showing = fHandle && Showing();
    if (showing != fShowingState) {
        fShowingState = showing;
        // A top-level window learns it from its own showing and hiding (a form: OnShow, OnHide).
        if (Parent()) Perform(CM_SHOWINGCHANGED, 0, 0);
        if (!alive) return;
    }
    // a child's handler may free a sibling too: each is asked for before it is told
    for (const TKeptControl& k : KeptControls(fControls)) {
        if (!alive) return;
        if (!k.Alive) continue;
        if (auto* w = dynamic_cast<TWinControl*>(k.Object)) w->UpdateShowing();
    }
}

void TWinControl::CreateParams(TCreateParams& p) {
    p.Caption = Text();
    p.Style = WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (Parent()) p.Style |= WS_CHILD;
    if (Visible()) p.Style |= WS_VISIBLE;
    if (!Enabled()) p.Style |= WS_DISABLED;
    if (fTabStop) p.Style |= WS_TABSTOP;
    p.ExStyle = fBorderExStyle;
    // right-to-left reading, and the text on the right where the control mirrors its alignment
    if (UseRightToLeftReading()) p.ExStyle |= WS_EX_RTLREADING;
    if (UseRightToLeftAlignment()) p.ExStyle |= WS_EX_RIGHT;
    p.X = Left();
    p.Y = Top();
    p.Width = Width();
    p.Height = Height();
    if (auto* pw = ParentWin()) p.WndParent = pw->fHandle;
    p.WinClassName = ClassName();
}

namespace {
// The control of each window that a control made (FindControl); windows are made on several threads.
std::mutex gWindowControlsLock;
std::unordered_map<HWND, TWinControl*>& WindowControls() {
    static std::unordered_map<HWND, TWinControl*> controls;
    return controls;
}
void SetWindowControl(HWND wnd, TWinControl* control) {
    std::lock_guard<std::mutex> lock(gWindowControlsLock);
    if (control) WindowControls()[wnd] = control;
    else WindowControls().erase(wnd);
}
}  // namespace

TWinControl* FindControl(HWND wnd) {
    std::lock_guard<std::mutex> lock(gWindowControlsLock);
    auto it = WindowControls().find(wnd);
    return it == WindowControls().end() ? nullptr : it->second;
}

namespace {
constexpr Integer kNoCursorChosen = INT32_MIN;
thread_local Integer tChosenCursor = kNoCursorChosen;
} // namespace

void SetMouseCursor(Integer cursor) { tChosenCursor = cursor; }

Integer MouseCursorOf(HWND wnd, LRESULT hit) {
    TWinControl* w = FindControl(wnd);
    // a window of no control (a drag's) may still pick a cursor
    if (!w && !IsWindow(wnd)) return crDefault;
    const Integer outer = tChosenCursor;
    tChosenCursor = kNoCursorChosen;
    const LRESULT handled = SendMessage(wnd, WM_SETCURSOR, WPARAM(wnd), LPARAM((hit & 0xFFFF) | (WM_MOUSEMOVE << 16)));
    const Integer chosen = tChosenCursor;
    tChosenCursor = outer;
    if (handled && chosen != kNoCursorChosen) return chosen;
    if (!w || !IsWindow(wnd)) return crDefault;
    TPoint p;
    GetCursorPos(p);
    p = w->ScreenToClient(p);
    TControl* c = w->ControlAtPos(p, false, false);
    return (c ? c : w)->Cursor();
}

void TWinControl::ChangeScale(Integer M, Integer D) {
    if (M == D || D == 0) return;
    // each child's resize and realign run handlers, which may free a sibling, this control or its form
    const TSurvival self(this);
    DisableAlign();
    try {
        TControl::ChangeScale(M, D);
        if (!self) return;
        for (const TKeptControl& k : KeptControls(fControls)) {
            if (!self) return;
            if (k.Alive) k.Object->ChangeScale(M, D);
        }
    } catch (...) {
        if (self) static_cast<void>(EnableAlign()); // rethrown: nothing more is done here
        throw;
    }
    if (self) static_cast<void>(EnableAlign()); // the last thing done
}

void TWinControl::CreateWnd() {
    TCreateParams p;
    CreateParams(p);
    if (Parent() && !p.WndParent) return;
    fHandle = CreateWindowEx(p.ExStyle, p.WinClassName, p.Caption, p.Style, p.X, p.Y, p.Width, p.Height,
                             p.WndParent, [this](TMessage& m) { MainWndProc(m); });
    if (fHandle) SetWindowControl(fHandle, this);
}

void TWinControl::DestroyWnd() {
    HWND h = fHandle;
    if (!h) return;
    fControlState.Include(csDestroyingHandle);
    // the windows' going reaches their controls' own handlers, which may free this control
    const TSurvival self(this);
    DestroyWindow(h);
    if (!self) return;
    fControlState.Exclude(csDestroyingHandle);
    SetWindowControl(h, nullptr);
    fHandle = 0;
}

void TWinControl::DestroyHandle() {
    if (!fHandle) return;
    // Children's windows go with ours; their controls forget their handles.
    std::vector<TWinControl*> all;
    GetTabOrderList(all);
    // a window's going reaches its control's own handler, which may free this control or a child
    const TSurvival self(this);
    const std::vector<TKeptControl> kept = KeptControls(all);
    DestroyWnd(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall) from the destructor the control's own; the overrides only drop state of a control going away
    if (!self) return;
    fShowingState = false;
    for (const TKeptControl& k : kept) {
        if (!k.Alive) continue;
        auto* w = static_cast<TWinControl*>(k.Object);
        SetWindowControl(w->fHandle, nullptr);
        w->fHandle = 0;
        w->fShowingState = false;
    }
}

void TWinControl::RecreateWnd() {
    if (!fHandle) return;
    // the control that had the focus (this one or a child) has it again in its new window, as on the platform
    TWinControl* focused = FindControl(GetFocus());
    if (!ContainsControl(this, focused)) focused = nullptr;
    // the old windows' going and the new ones' making run handlers (a child's own, a realign's resizes, a child's
    // showing): they may free the control, or the focused child
    const TSurvival self(this), focusedAlive(focused);
    DestroyHandle();
    if (!self) return;
    HandleNeeded();
    if (!self) return;
    if (!focusedAlive) focused = nullptr;
    // a child that had it may have left meanwhile
    if (focused && focused != this) {
        std::vector<TWinControl*> now;
        GetTabOrderList(now);
        if (std::find(now.begin(), now.end(), focused) == now.end()) focused = nullptr;
    }
    if (focused && focused->HandleAllocated() && !GetFocus() && focused->CanFocus()) {
        tFocusBackAfterRecreate = true;
        struct TReset {
            ~TReset() { tFocusBackAfterRecreate = false; }
        } reset;
        ::SetFocus(focused->Handle());
    }
}

bool TWinControl::RecreateWndSurvived() {
    const TSurvival self(this);
    RecreateWnd();
    return bool(self);
}

void TWinControl::SetDoubleBuffered(bool v) {
    fParentDoubleBuffered = false;
    if (v == fDoubleBuffered) return;
    fDoubleBuffered = v;
    NotifyChildren(CM_PARENTDOUBLEBUFFEREDCHANGED);
}

void TWinControl::SetParentDoubleBuffered(bool v) {
    if (v == fParentDoubleBuffered) return;
    fParentDoubleBuffered = v;
    if (v) Perform(CM_PARENTDOUBLEBUFFEREDCHANGED, 0, 0);
}

void TWinControl::SetCtl3D(bool v) {
    fParentCtl3D = false;
    if (v == fCtl3D) return;
    fCtl3D = v;
    Perform(CM_CTL3DCHANGED, 0, 0);
}

void TWinControl::SetParentCtl3D(bool v) {
    if (v == fParentCtl3D) return;
    fParentCtl3D = v;
    if (v) Perform(CM_PARENTCTL3DCHANGED, 0, 0);
}

void TWinControl::SetParent(TControl* value) {
    if (value == Parent()) return;
    const TRefocus refocus = ForgetLeavingControl(this);
    // the windows' going and making, the parents' realigns and the control's showing run handlers: they may free
    // the control, or the form it left (the focus still goes to that form when only the control went)
    const TSurvival self(this);
    if (fHandle) DestroyHandle();
    if (self) TControl::SetParent(value);
    if (self) {
        if (auto* pw = ParentWin(); pw && pw->HandleAllocated()) HandleNeeded();
        else if (!value && fHandle) UpdateShowing();
    }
    FormTakesFocus(refocus);
}

TRect TWinControl::NonClientMargins() const {
    if (fHandle) return GetNonClientMargins(fHandle);
    // Without a window the styles tell what the frame and the bars would take.
    TCreateParams p;
    const_cast<TWinControl*>(this)->CreateParams(p);
    TRect m = NonClientMarginsOf(p.Style, p.ExStyle);
    const TRect bars = ScrollBarRoomOf(p.Style);
    m.Right += bars.Right;
    m.Bottom += bars.Bottom;
    return m;
}

TRect TWinControl::ClientRect() const {
    TRect m = NonClientMargins();
    return TRect(0, 0, std::max(0, Width() - m.Left - m.Right), std::max(0, Height() - m.Top - m.Bottom));
}

TPoint TWinControl::ClientOrigin() const {
    TRect m = NonClientMargins();
    TPoint p(Left() + m.Left, Top() + m.Top);
    if (Parent()) p = p + Parent()->ClientOrigin();
    return p;
}

void TWinControl::SetBounds(Integer l, Integer t, Integer w, Integer h) {
    const Integer oldWidth = Width(), oldHeight = Height();
    const TSurvival alive(this);
    TControl::SetBounds(l, t, w, h);
    if (!alive) return;
    const bool sizeChanged = Width() != oldWidth || Height() != oldHeight;
    // the window's size message realigns the children, whose handlers may free this control
    if (fHandle) MoveWindow(fHandle, Left(), Top(), Width(), Height(), true);
    if (alive && sizeChanged) static_cast<void>(Realign()); // the last thing done
}

void TWinControl::SetVisible(bool value) {
    if (value == Visible()) return;
    const TSurvival alive(this);
    if (!value) DefocusHiddenControl(this);
    if (!alive) return;
    TControl::SetVisible(value);
    if (!alive) return;
    if (fHandle) ShowWindow(fHandle, value ? SW_SHOW : SW_HIDE);
    if (alive && fHandle) UpdateShowing();
}

void TWinControl::SetEnabled(bool value) {
    if (value == Enabled()) return;
    // the focus leaving runs the exit handlers, which may free this control
    const TSurvival alive(this);
    if (!value) DefocusHiddenControl(this);
    if (!alive) return;
    TControl::SetEnabled(value);
    if (!alive) return;
    if (fHandle) EnableWindow(fHandle, value);
}

bool TWinControl::Showing() const {
    if (!Visible()) return false;
    return !Parent() ? false : Parent()->Showing();
}

void TWinControl::SetText(const String& v) {
    if (v == Text()) return;
    if (fHandle) {
        // the window hears of its new text (a style hook paints a caption from it)
        const TSurvival self(this);
        fSettingText = true;
        try {
            SetWindowText(fHandle, v);
        } catch (...) {
            if (self) fSettingText = false;
            throw;
        }
        if (!self) return;
        fSettingText = false;
    }
    TControl::SetText(v);
}

bool TWinControl::EnableAlign() {
    if (fAlignLevel > 0 && --fAlignLevel == 0) return Realign();
    return true;
}

bool TWinControl::Realign() {
    if (fAlignLevel > 0 || fControlState.Contains(csAligning)) return true;
    return AlignChildren();
}

TPadding* TWinControl::Padding() {
    if (!fPadding) {
        fPadding = std::make_unique<TPadding>();
        fPadding->OnChange = TNotifyEvent(this, &TWinControl::PaddingChanged);
    }
    return fPadding.get();
}

// the padding touches nothing after its change handler
void TWinControl::PaddingChanged(TObject*) { static_cast<void>(Realign()); }

bool TWinControl::AlignChildren() {
    TRect r = AlignArea();
    if (fPadding) {
        r.Left += fPadding->Left();
        r.Top += fPadding->Top();
        r.Right = std::max(r.Left, r.Right - fPadding->Right());
        r.Bottom = std::max(r.Top, r.Bottom - fPadding->Bottom());
    }
    return AlignControls(nullptr, r);
}

namespace {
// Many aligned controls of the largest size still leave the remaining area where it can be computed.
Integer ClampExtent(Int64 v) {
    constexpr Int64 limit = 4 * Int64(cMaxControlExtent);
    return static_cast<Integer>(std::clamp<Int64>(v, -limit, limit));
}
} // namespace

bool TWinControl::AlignControls(TControl*, TRect& rect) {
    // a child's OnResize may free the child, or this control with it
    const TSurvival alive(this);
    fControlState.Include(csAligning);
    try {
        static const TAlign order[] = {alTop, alBottom, alLeft, alRight, alClient};
        for (TAlign a : order) {
            if (!alive) return false;
            std::vector<TControl*> list;
            for (TControl* c : fControls)
                if (c->Align() == a && c->Visible()) list.push_back(c);
            std::stable_sort(list.begin(), list.end(), [a](TControl* x, TControl* y) {
                switch (a) {
                case alTop: return x->Top() < y->Top();
                case alBottom: return x->Top() + x->Height() > y->Top() + y->Height();
                case alLeft: return x->Left() < y->Left();
                case alRight: return x->Left() + x->Width() > y->Left() + y->Width();
                default: return false;
                }
            });
            // a child's OnResize may free a sibling further down the list too
            for (const TKeptControl& k : KeptControls(list)) {
                if (!alive) return false;
                const TSurvival& kept = k.Alive;
                if (!kept) continue;
                TControl* c = k.Object;
                switch (a) {
                case alTop:
                    c->SetBounds(rect.Left, rect.Top, rect.Width(), c->Height());
                    if (kept) rect.Top = ClampExtent(Int64(rect.Top) + c->Height());
                    break;
                case alBottom:
                    c->SetBounds(rect.Left, rect.Bottom - c->Height(), rect.Width(), c->Height());
                    if (kept) rect.Bottom = ClampExtent(Int64(rect.Bottom) - c->Height());
                    break;
                case alLeft:
                    c->SetBounds(rect.Left, rect.Top, c->Width(), rect.Height());
                    if (kept) rect.Left = ClampExtent(Int64(rect.Left) + c->Width());
                    break;
                case alRight:
                    c->SetBounds(rect.Right - c->Width(), rect.Top, c->Width(), rect.Height());
                    if (kept) rect.Right = ClampExtent(Int64(rect.Right) - c->Width());
                    break;
                default: c->SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height()); break;
                }
            }
        }
        if (!alive || !AlignCustomControls(rect)) return false;
        // Anchored controls keep their distance to the right and bottom sides they are anchored to.
        TRect client = ClientRect();
        for (const TKeptControl& k : KeptControls(fControls)) {
            if (!alive) return false;
            if (!k.Alive) continue;
            TControl* c = k.Object;
            if (c->Align() != alNone) continue;
            TAnchors an = c->Anchors();
            Integer l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
            if (an.Contains(akRight)) {
                if (an.Contains(akLeft)) w = client.Width() - c->fAnchorRules.X - l;
                else l = client.Width() - c->fAnchorRules.X - w;
            }
            if (an.Contains(akBottom)) {
                if (an.Contains(akTop)) h = client.Height() - c->fAnchorRules.Y - t;
                else t = client.Height() - c->fAnchorRules.Y - h;
            }
            c->SetBounds(l, t, w, h);
        }
    } catch (...) {
        if (alive) fControlState.Exclude(csAligning);
        throw;
    }
    // the last child's bounds ran its handlers too
    if (!alive) return false;
    fControlState.Exclude(csAligning);
    return true;
}

// alCustom children: ordered by OnAlignInsertBefore and placed by OnAlignPosition (they stay where they are
// without handlers); they take nothing from the remaining area.
bool TWinControl::AlignCustomControls(const TRect& rect) {
    // the handlers may free this control or any of its children
    const TSurvival alive(this);
    std::vector<TKeptControl> list;
    for (const TKeptControl& k : KeptControls(fControls)) {
        if (!alive) return false;
        TControl* c = k.Object;
        if (!k.Alive || c->Align() != alCustom || !c->Visible()) continue;
        auto at = list.size();
        if (OnAlignInsertBefore.Assigned())
            for (size_t i = 0; i < list.size(); ++i) {
                if (!list[i].Alive) continue;
                bool before = false;
                OnAlignInsertBefore(this, c, list[i].Object, before);
                if (!alive) return false;
                if (before) {
                    at = i;
                    break;
                }
            }
        list.insert(list.begin() + std::ptrdiff_t(at), k);
    }
    if (!OnAlignPosition.Assigned()) return true;
    for (size_t i = 0; i < list.size(); ++i) {
        if (!alive) return false;
        if (!list[i].Alive) continue;
        TControl* c = list[i].Object;
        Integer l = c->Left(), t = c->Top(), w = c->Width(), h = c->Height();
        TRect area = rect;
        TAlignInfo info;
        info.ControlIndex = static_cast<Integer>(i);
        OnAlignPosition(this, c, l, t, w, h, area, info);
        if (!alive) return false;
        if (list[i].Alive) c->SetBounds(l, t, w, h);
    }
    return static_cast<bool>(alive);
}

Integer TWinControl::TabOrder() const {
    auto* pw = ParentWin();
    if (!pw) return -1;
    auto it = std::find(pw->fTabList.begin(), pw->fTabList.end(), this);
    return it == pw->fTabList.end() ? -1 : static_cast<Integer>(it - pw->fTabList.begin());
}

void TWinControl::SetTabOrder(Integer v) {
    auto* pw = ParentWin();
    if (!pw) return;
    auto& list = pw->fTabList;
    std::erase(list, this);
    v = std::clamp<Integer>(v, 0, static_cast<Integer>(list.size()));
    list.insert(list.begin() + v, this);
}

bool TWinControl::CanFocus() const {
    const TControl* c = this;
    for (; c; c = c->Parent())
        if (!c->Visible() || !c->Enabled()) return false;
    return ParentForm() != nullptr;
}

void TWinControl::SetFocus() {
    if (!CanFocus()) throw EInvalidOperation(u"Cannot focus a disabled or invisible window");
    TCustomForm* form = ParentForm();
    if (form && form != this) form->FocusControl(this);
    // a form that takes the focus hands it to its active control, as the platform's form does
    else if (auto* self = dynamic_cast<TCustomForm*>(this); self && self->ActiveControl() && self->ActiveControl()->CanFocus())
        self->FocusControl(self->ActiveControl());
    else ::SetFocus(Handle());
}

void TWinControl::ExitBeforeFocusChange() {
    Perform(CM_EXIT, 0, 0);
    fExitDone = true;
}

// ---- the windows that the focus leaves and enters -----------------------------------------------------------------
namespace {
thread_local Integer tLeaving = 0;
// The windows left before the focus change under way: the kill-focus messages of that change (also those of a
// window that hands the focus to its parent while it is left) do not leave them again.
thread_local std::vector<HWND> tLeft;

bool AlreadyLeft(TWinControl* c) {
    return c->HandleAllocated() && std::find(tLeft.begin(), tLeft.end(), c->Handle()) != tLeft.end();
}

// The windows the focus has come to whose enter has not been told yet: an outer window's enter handler that
// moves the focus on leaves them without an exit (they were never entered), and they are not entered afterwards.
thread_local std::vector<TWinControl*> tToEnter;

// Whether C was still to be entered; it no longer is.
bool TakeToEnter(TWinControl* c) {
    const auto it = std::find(tToEnter.begin(), tToEnter.end(), c);
    if (it == tToEnter.end()) return false;
    tToEnter.erase(it);
    return true;
}

// The next window up that the focus leaves for To (or enters coming from it): none at the common parent, and
// none at the top-level window.
TWinControl* NextUp(TWinControl* c, const TControl* other) {
    TWinControl* p = c->ParentWin();
    return p && p->Parent() && !ContainsControl(p, other) ? p : nullptr;
}

// CM_EXIT to the windows that the focus leaves after it has gone from Wnd to To.
void LeaveAfterFocusChange(TWinControl* wnd, HWND to) {
    const TControl* other = FindControl(to);
    if (ContainsControl(wnd, other)) return;
    // an exit's handler may free the window it leaves (or its form): the next one up is found before, and
    // left only while it lives
    TSurvival toward(other);
    for (TWinControl* c = wnd; c;) {
        TWinControl* parent = c->ParentWin();
        const TSurvival parentLives(parent);
        TWinControl* next = NextUp(c, other);
        const TSurvival nextLives(next);
        if (!TakeToEnter(c) && !AlreadyLeft(c)) c->Perform(CM_EXIT, 0, 0);
        if (other && !toward) {
            // an exit's handler freed the window the focus went to: the focus is where that put it, and the
            // windows are left up to there
            other = FindControl(GetFocus());
            toward = TSurvival(other);
            c = parentLives && parent->Parent() && !ContainsControl(parent, other) ? parent : nullptr;
            continue;
        }
        c = nextLives ? next : nullptr;
    }
}

// CM_ENTER to the windows that the focus enters coming from From, outermost first.
void EnterAfterFocusChange(TWinControl* wnd, HWND from) {
    if (tLeaving == 0) tLeft.clear(); // the change has arrived
    const TControl* other = FindControl(from);
    if (ContainsControl(wnd, other)) return;
    std::vector<TControl*> entered{wnd};
    for (TWinControl* p = NextUp(wnd, other); p; p = NextUp(p, other)) entered.insert(entered.begin(), p);
    // an outer window's enter handler that moves the focus on within a window still to be entered: that one is
    // entered now, before the windows inside it, and not again afterwards
    for (TWinControl* p = static_cast<TWinControl*>(entered.front())->ParentWin(); p; p = p->ParentWin())
        if (TakeToEnter(p)) entered.insert(entered.begin(), p);
    struct TPending {
        std::vector<TWinControl*> Outer = std::move(tToEnter);
        ~TPending() { tToEnter = std::move(Outer); }
    } pending;
    tToEnter.clear();
    for (TControl* c : entered) tToEnter.push_back(static_cast<TWinControl*>(c));
    // an outer window's enter handler may free the windows inside it (or the form), or move the focus on: those
    // go unentered
    for (const TKeptControl& k : KeptControls(entered))
        if (k.Alive && TakeToEnter(static_cast<TWinControl*>(k.Object))) k.Object->Perform(CM_ENTER, 0, 0);
}
} // namespace

bool ContainsControl(const TControl* outer, const TControl* inner) {
    if (!outer) return false;
    for (const TControl* c = inner; c; c = c->Parent())
        if (c == outer) return true;
    return false;
}

bool LeaveFocusFor(TWinControl* from, TWinControl* to, const std::function<bool()>& stillWanted) {
    if (tLeaving == 0) tLeft.clear();
    ++tLeaving;
    bool left = false;
    struct TDone {
        bool& Left;
        ~TDone() {
            if (--tLeaving == 0 && !Left) tLeft.clear(); // the focus stays: nothing was left for good
        }
    } done{left};
    // an exit's handler may free the window it leaves: the next one up is found before, and left only while
    // it lives; one that frees the window the focus was going to gives the move up
    const TSurvival toward(to);
    for (TWinControl* c = from; c;) {
        TWinControl* next = NextUp(c, to);
        const TSurvival nextLives(next);
        if (const bool toEnter = TakeToEnter(c); toEnter || !AlreadyLeft(c)) {
            if (c->HandleAllocated()) tLeft.push_back(c->Handle());
            if (!toEnter) c->Perform(CM_EXIT, 0, 0);
        }
        if (!stillWanted() || (to && !toward)) return false;
        c = nextLives ? next : nullptr;
    }
    left = true;
    return true;
}

bool FocusBeingLeft() { return tLeaving > 0; }

void ForgetLeftWindows() {
    if (tLeaving == 0) tLeft.clear();
}

bool TWinControl::Focused() const { return fHandle && GetFocus() == fHandle; }

void TWinControl::GetTabOrderList(std::vector<TWinControl*>& list) const {
    for (TWinControl* c : fTabList) {
        list.push_back(c);
        c->GetTabOrderList(list);
    }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool goForward, bool checkTabStop,
                                          bool checkParent) const {
    std::vector<TWinControl*> list;
    GetTabOrderList(list);
    if (list.empty()) return nullptr;
    Integer n = static_cast<Integer>(list.size());
    auto it = std::find(list.begin(), list.end(), current);
    Integer start = it == list.end() ? (goForward ? n - 1 : 0) : static_cast<Integer>(it - list.begin());
    Integer i = start;
    for (Integer step = 0; step < n; ++step) {
        i = goForward ? (i + 1) % n : (i - 1 + n) % n;
        TWinControl* c = list[static_cast<size_t>(i)];
        if (c == current) break;
        if ((!checkTabStop || c->TabStop()) && (!checkParent || c->Parent() == this) && c->CanFocus()) return c;
    }
    return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool goForward, bool checkTabStop) {
    if (TWinControl* next = FindNextControl(current, goForward, checkTabStop, false)) next->SetFocus();
}

TControl* TWinControl::ControlAtPos(const TPoint& p, bool allowDisabled, bool allowWinControls) const {
    for (auto it = fControls.rbegin(); it != fControls.rend(); ++it) {
        TControl* c = *it;
        if (!allowWinControls && dynamic_cast<TWinControl*>(c)) continue;
        if (c->Visible() && (allowDisabled || c->Enabled()) && c->BoundsRect().Contains(p)) return c;
    }
    return nullptr;
}

void TWinControl::Invalidate() {
    if (fHandle) InvalidateRect(fHandle, nullptr, true);
}

void TWinControl::Update() {
    if (fHandle) UpdateWindow(fHandle);
}

void TWinControl::PaintTo(HDC dc, Integer x, Integer y) {
    SaveDC(dc);
    OffsetViewportOrgEx(dc, x, y, nullptr);
    IntersectClipRect(dc, 0, 0, Width(), Height());
    TRect m = NonClientMargins();
    TRect client = ClientRect();
    SaveDC(dc);
    OffsetViewportOrgEx(dc, m.Left, m.Top, nullptr);
    IntersectClipRect(dc, 0, 0, client.Width(), client.Height());
    // a child's painting may free a sibling, or this control with its form
    const TSurvival alive(this);
    fControlState.Include(csPaintCopy);
    try {
        Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        if (alive) Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    } catch (...) {
        if (alive) fControlState.Exclude(csPaintCopy);
        RestoreDC(dc, -1);
        RestoreDC(dc, -1);
        throw;
    }
    RestoreDC(dc, -1);
    if (!alive) {
        RestoreDC(dc, -1);
        return;
    }
    fControlState.Exclude(csPaintCopy);
    Perform(WM_NCPAINT, 0, reinterpret_cast<LPARAM>(dc));
    if (!alive) {
        RestoreDC(dc, -1);
        return;
    }
    for (const TKeptControl& k : KeptControls(fControls)) {
        auto* w = k.Alive ? dynamic_cast<TWinControl*>(k.Object) : nullptr;
        if (!w || !w->Visible()) continue;
        SaveDC(dc);
        IntersectClipRect(dc, m.Left, m.Top, m.Left + client.Width(), m.Top + client.Height());
        w->PaintTo(dc, m.Left + w->Left(), m.Top + w->Top());
        RestoreDC(dc, -1);
    }
    RestoreDC(dc, -1);
}

void TWinControl::PaintHandler(HDC dc) {
    // a drawing handler may free the control
    const TSurvival alive(this);
    PaintWindow(dc);
    if (alive) PaintControls(dc);
}

void TWinControl::PaintWindow(HDC) {}

void TWinControl::PaintControls(HDC dc) {
    // a control's drawing handler may free it, a sibling or this control with its form
    const TSurvival alive(this);
    const std::vector<TKeptControl> controls = KeptControls(fControls);
    // what the context cannot show is not painted (a sibling outside the background painted behind a control)
    TRect clip;
    const bool clipped = GetClipBox(dc, clip) != NULLREGION;
    for (const auto& [c, kept] : controls) {
        if (!alive) return;
        if (!kept || c->Parent() != this) continue;
        if (dynamic_cast<TWinControl*>(c) || !c->Visible() || c->Width() <= 0 || c->Height() <= 0) continue;
        TRect shown;
        if (clipped && !IntersectRect(shown, clip, c->BoundsRect())) continue;
        // A control whose parent background is being painted for it (transparent, styled) is not painted
        // again inside that background: it would paint its parent's background for ever.
        if (c->ControlState().Contains(csPaintCopy)) continue;
        SaveDC(dc);
        OffsetViewportOrgEx(dc, c->Left(), c->Top(), nullptr);
        IntersectClipRect(dc, 0, 0, c->Width(), c->Height());
        c->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
        RestoreDC(dc, -1);
    }
}

void TWinControl::PaintNonClient(HDC dc) {
    TRect r(0, 0, Width(), Height());
    TCreateParams p;
    CreateParams(p);
    if (p.ExStyle & WS_EX_CLIENTEDGE) DrawEdge(dc, r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    else if (p.ExStyle & WS_EX_STATICEDGE) DrawEdge(dc, r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
    else if (p.Style & WS_BORDER) {
        FillRectColor(dc, TRect(0, 0, Width(), 1), clWindowFrame);
        FillRectColor(dc, TRect(0, Height() - 1, Width(), Height()), clWindowFrame);
        FillRectColor(dc, TRect(0, 0, 1, Height()), clWindowFrame);
        FillRectColor(dc, TRect(Width() - 1, 0, Width(), Height()), clWindowFrame);
    }
}

bool TWinControl::RouteMouseToGraphicChild(TMessage& m) {
    if (m.Msg < WM_MOUSEMOVE || m.Msg > WM_MBUTTONUP) return false;
    TPoint p(LoX(m.LParam), HiY(m.LParam));
    // A pressed graphic child that captures the mouse gets the moves too until the release.
    const bool captured = fMouseControl && (m.Msg == WM_LBUTTONUP || m.Msg == WM_RBUTTONUP ||
                                            (m.Msg == WM_MOUSEMOVE && (m.WParam & (MK_LBUTTON | MK_RBUTTON)) &&
                                             fMouseControl->ControlStyle().Contains(csCaptureMouse)));
    TControl* target = captured ? fMouseControl : ControlAtPos(p, false, false);
    if (!target) return false;
    if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_RBUTTONDOWN) fMouseControl = target;
    if (m.Msg == WM_LBUTTONUP || m.Msg == WM_RBUTTONUP) fMouseControl = nullptr;
    TPoint cp = p - target->BoundsRect().TopLeft();
    m.Result = target->Perform(m.Msg, m.WParam, LPARAM(((cp.Y & 0xFFFF) << 16) | (cp.X & 0xFFFF)));
    return true;
}

void TWinControl::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_PAINT:
        if (m.WParam) PaintHandler(reinterpret_cast<HDC>(m.WParam));
        else if (fHandle) {
            PAINTSTRUCT ps;
            // the painting may reach a handler that frees the control: its window's context is still ended
            const HWND wnd = fHandle;
            const TSurvival alive(this);
            HDC dc = BeginPaint(wnd, ps);
            if (dc) {
                // a drawing handler that raises ends the painting too: its context goes, what was painted shows
                try {
                    if (alive) PaintHandler(dc);
                } catch (...) {
                    EndPaint(wnd, ps);
                    throw;
                }
                EndPaint(wnd, ps);
            }
        }
        return;
    case WM_ERASEBKGND:
        if (m.WParam && !ControlStyle().Contains(csOpaque))
            FillRectColor(reinterpret_cast<HDC>(m.WParam), ClientRect(), Color());
        m.Result = 1;
        return;
    case WM_NCCALCSIZE:
        // asked with a window rectangle, the answer is the client's within it: the frame and the bars off
        if (m.LParam && fHandle) {
            TRect& r = *reinterpret_cast<TRect*>(m.LParam);
            const TRect nc = GetNonClientMargins(fHandle);
            r = TRect(r.Left + nc.Left, r.Top + nc.Top, std::max(r.Left + nc.Left, r.Right - nc.Right),
                      std::max(r.Top + nc.Top, r.Bottom - nc.Bottom));
        }
        m.Result = 0;
        return;
    case WM_NCPAINT: {
        // no style hook took the frame over: the platform paints it with the standard bars
        if (m.LParam) {
            PaintNonClient(reinterpret_cast<HDC>(m.LParam));
            PaintStandardScrollBars(fHandle, reinterpret_cast<HDC>(m.LParam));
        } else if (fHandle) {
            HDC dc = GetWindowDC(fHandle);
            PaintNonClient(dc);
            PaintStandardScrollBars(fHandle, dc);
            ReleaseDC(fHandle, dc);
        }
        return;
    }
    case WM_SIZE: static_cast<void>(Realign()); return;
    case WM_SETFOCUS:
        if (TCustomForm* f = ParentForm()) f->FocusChanged(this);
        fExitDone = false;
        if (!tFocusBackAfterRecreate) EnterAfterFocusChange(this, HWND(m.WParam));
        return;
    // Entering and leaving come as CM_ENTER and CM_EXIT, which controls override, to this window and to the
    // parents that the focus enters or leaves; a form's focus change has left them already.
    case WM_KILLFOCUS:
        if (fExitDone) fExitDone = false;
        else LeaveAfterFocusChange(this, HWND(m.WParam));
        return;
    case CM_ENTER: DoEnter(); return;
    case CM_EXIT: DoExit(); return;
    case CM_RECREATEWND:
        if (fHandle) RecreateWnd();
        return;
    case CM_DOCKCLIENT:
    case CM_UNDOCKCLIENT:
    case CM_DOCKNOTIFICATION: DefaultDockMessage(this, m); return;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        CancelHint();
        Word key = static_cast<Word>(m.WParam);
        // The application's shortcut handlers, then the form's actions, come before the control's own
        // handling of the key; any of them, and the control's own OnKeyDown, may free it.
        const TSurvival self(this);
        if (IsApplicationShortCut(key, KeyboardShiftState()) || !self) return;
        if (TCustomForm* f = ParentForm(); f && f->IsShortCut(key, KeyboardShiftState())) return;
        if (!self) return;
        if ((key == VK_TAB || key == VK_RETURN || key == VK_ESCAPE) && !WantsKey(key)) {
            // the form offers the key to each of its controls, whose handlers may free this one
            TCustomForm* f = ParentForm();
            if (f && f != this && (f->Perform(CM_DIALOGKEY, key, 0) != 0 || !self)) return;
            if (f == this && (Perform(CM_DIALOGKEY, key, 0) != 0 || !self)) return;
        }
        if (!FormPreviewsKey(this, key, true)) return;
        KeyDown(key, KeyboardShiftState());
        if (!self) return;
        // the menu key and Shift+F10 ask for the context menu, from the keyboard
        if (key == VK_APPS || (key == VK_F10 && KeyboardShiftState() == TShiftState(1 << ssShift)))
            Perform(WM_CONTEXTMENU, WPARAM(fHandle), LPARAM(0xFFFFFFFF));
        return;
    }
    case WM_KEYUP: {
        Word key = static_cast<Word>(m.WParam);
        if (!FormPreviewsKey(this, key, false)) return;
        KeyUp(key, KeyboardShiftState());
        return;
    }
    case WM_CHAR: {
        Char ch = static_cast<Char>(m.WParam);
        // the form's handlers may free it with this control
        const TSurvival self(this);
        TTypedCharPreview preview(this, ch);
        if (!self) return;
        if (ch == 0 && m.WParam != 0) return; // the form took it
        KeyPress(ch);
        return;
    }
    // Alt and a letter that no dialog accelerator took: a top item of the main menu of the nearest form that
    // has the letter; a form placed in another form passes it outward, as a window's menu gets it
    case WM_SYSCHAR:
        for (TCustomForm* f = ParentForm(); f; f = f->Parent() ? f->Parent()->ParentForm() : nullptr)
            if (f->MenuBarKey(static_cast<Char>(m.WParam))) return;
        break;
    case WM_LBUTTONDOWN:
        CancelHint();
        if (RouteMouseToGraphicChild(m)) return;
        if (fTabStop && CanFocus() && !Focused()) {
            // the press counts before the focus it brings: an AutoSelect edit selects nothing for a click
            fControlState.Include(csLButtonDown);
            // the OnEnter may free the control: the press then goes nowhere
            const TSurvival self(this);
            SetFocus();
            if (!self) return;
        }
        break;
    case WM_MBUTTONDOWN:
        CancelHint();
        break;
    case WM_MOUSEMOVE: {
        TControl* over = ControlAtPos(TPoint(LoX(m.LParam), HiY(m.LParam)), false, false);
        // an enter or leave handler may free this window (its form with it)
        const TSurvival self(this);
        TrackMouseControl(over ? over : this);
        if (!self || RouteMouseToGraphicChild(m)) return;
        break;
    }
    case WM_MOUSELEAVE:
        if (gMouseControl && (gMouseControl == this || gMouseControl->Parent() == this)) {
            const TSurvival alive(this);
            TrackMouseControl(nullptr);
            if (!alive) return;
        }
        DefaultHandler(m);
        return;
    case WM_RBUTTONUP: {
        // the system follows a right button's release with the context menu, at the point on the screen
        const TSurvival alive(this);
        if (!RouteMouseToGraphicChild(m)) TControl::Dispatch(m);
        if (alive && fHandle && !Destroying()) {
            const TPoint sp = ClientToScreen(TPoint(LoX(m.LParam), HiY(m.LParam)));
            Perform(WM_CONTEXTMENU, WPARAM(fHandle), LPARAM(((sp.Y & 0xFFFF) << 16) | (sp.X & 0xFFFF)));
        }
        return;
    }
    case WM_CONTEXTMENU:
        // a graphic child under the point is asked first
        if (m.Result == 0 && !(LoX(m.LParam) == -1 && HiY(m.LParam) == -1)) {
            const TPoint p = ScreenToClient(TPoint(LoX(m.LParam), HiY(m.LParam)));
            if (TControl* child = ControlAtPos(p, false, false)) {
                m.Result = child->Perform(WM_CONTEXTMENU, m.WParam, m.LParam);
                if (m.Result != 0) return;
            }
        }
        break;
    case WM_MOUSEACTIVATE: {
        TPoint p;
        GetCursorPos(p);
        p = ScreenToClient(p);
        TControl* target = ControlAtPos(p, false, false);
        if (!target) target = this;
        else p = p - target->BoundsRect().TopLeft();
        const TMouseButton button = HiY(m.LParam) == Integer(WM_RBUTTONDOWN) ? mbRight
                                    : HiY(m.LParam) == Integer(WM_MBUTTONDOWN) ? mbMiddle : mbLeft;
        // the handler may free the control (this window with it): the press then goes nowhere
        const TSurvival alive(this);
        const TMouseActivate a = target->MouseActivate(button, KeyboardShiftState(), p.X, p.Y, LoX(m.LParam));
        if (!alive) {
            m.Result = static_cast<LRESULT>(maNoActivateAndEat);
            return;
        }
        if (a == maDefault) DefaultHandler(m);
        else m.Result = static_cast<LRESULT>(a);
        return;
    }
    case CM_CTL3DCHANGED:
        NotifyChildren(CM_PARENTCTL3DCHANGED);
        return;
    case CM_PARENTCTL3DCHANGED:
        if (fParentCtl3D) {
            if (auto* pw = ParentWin(); pw && pw->fCtl3D != fCtl3D) {
                fCtl3D = pw->fCtl3D;
                Perform(CM_CTL3DCHANGED, 0, 0);
            }
        }
        return;
    case CM_PARENTDOUBLEBUFFEREDCHANGED:
        if (fParentDoubleBuffered) {
            if (auto* pw = ParentWin(); pw && pw->fDoubleBuffered != fDoubleBuffered) {
                fDoubleBuffered = pw->fDoubleBuffered;
                NotifyChildren(CM_PARENTDOUBLEBUFFEREDCHANGED);
            }
        }
        return;
    case WM_RBUTTONDOWN:
        CancelHint();
        if (RouteMouseToGraphicChild(m)) return;
        break;
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
        if (RouteMouseToGraphicChild(m)) return;
        break;
    default: break;
    }
    TControl::Dispatch(m);
}

void TWinControl::DefaultHandler(TMessage& m) {
    // The window's text is the control's, kept once: typing changes it in place, without a copy for the window.
    switch (m.Msg) {
    case WM_GETTEXTLENGTH: m.Result = LRESULT(Text().size()); return;
    case WM_GETTEXT: {
        if (m.WParam == 0 || !m.LParam) {
            m.Result = 0;
            return;
        }
        const size_t n = std::min<size_t>(Text().size(), m.WParam - 1);
        Char* to = reinterpret_cast<Char*>(m.LParam);
        std::copy_n(Text().data(), n, to);
        to[n] = 0;
        m.Result = LRESULT(n);
        return;
    }
    case WM_SETTEXT:
        if (fSettingText) break;
        // from outside: the control takes it as its text
        SetText(m.LParam ? String(reinterpret_cast<const Char*>(m.LParam)) : String());
        m.Result = 1;
        return;
    default: break;
    }
    if (fHandle) m.Result = DefWindowProc(fHandle, m.Msg, m.WParam, m.LParam);
}

void TWinControl::KeyDown(Word& key, TShiftState shift) { OnKeyDown(this, key, shift); }
void TWinControl::KeyUp(Word& key, TShiftState shift) { OnKeyUp(this, key, shift); }
void TWinControl::KeyPress(Char& key) { OnKeyPress(this, key); }

namespace {
// The control handling a typed character after its preview: what it hands on to a part of its own is not
// shown to the form again.
thread_local TWinControl* gTypedCharHandler = nullptr;

// The form's KeyPress is protected: reached through a class of the control tree.
struct TKeyPressAccess : TWinControl {
    static void Press(TWinControl* control, Char& key) { (control->*&TKeyPressAccess::KeyPress)(key); }
};
} // namespace

TTypedCharPreview::TTypedCharPreview(TWinControl* AControl, Char& AKey) : fOuter(gTypedCharHandler) {
    if (gTypedCharHandler && ContainsControl(gTypedCharHandler, AControl)) return;
    if (TCustomForm* f = AControl->ParentForm(); f && f != AControl && f->KeyPreview())
        TKeyPressAccess::Press(f, AKey);
    gTypedCharHandler = AControl;
}

TTypedCharPreview::~TTypedCharPreview() { gTypedCharHandler = fOuter; }

bool FormPreviewsKey(TWinControl* AControl, Word& AKey, bool ADown) {
    TCustomForm* f = AControl->ParentForm();
    if (!f || f == AControl || !f->KeyPreview()) return true;
    // the form's handlers may free it with the control
    const TSurvival control(AControl);
    if (ADown) f->KeyDownPreview(AKey, KeyboardShiftState());
    else f->KeyUpPreview(AKey, KeyboardShiftState());
    return AKey != 0 && control;
}

void TWinControl::DoEnter() { OnEnter(this); }
void TWinControl::DoExit() { OnExit(this); }
bool TWinControl::WantsKey(Word) const { return false; }

// ---- TGraphicControl and TCustomControl -----------------------------------------------------------------------------
TGraphicControl::TGraphicControl(TComponent* owner) : TControl(owner), fCanvas(std::make_unique<TCanvas>()) {}
TGraphicControl::~TGraphicControl() = default;

void TGraphicControl::Dispatch(TMessage& m) {
    if (m.Msg == WM_PAINT && m.WParam) {
        fCanvas->SetHandle(reinterpret_cast<HDC>(m.WParam));
        fCanvas->Font()->Assign(Font());
        fCanvas->Brush()->SetColor(Color());
        // a drawing handler may free the control
        const TSurvival alive(this);
        try {
            Paint();
        } catch (...) {
            if (alive) fCanvas->SetHandle(nullptr);
            throw;
        }
        if (alive) fCanvas->SetHandle(nullptr);
        return;
    }
    TControl::Dispatch(m);
}

TCustomControl::TCustomControl(TComponent* owner) : TWinControl(owner), fCanvas(std::make_unique<TCanvas>()) {}
TCustomControl::~TCustomControl() = default;

void TCustomControl::PaintWindow(HDC dc) {
    fCanvas->SetHandle(dc);
    fCanvas->Font()->Assign(Font());
    fCanvas->Brush()->SetColor(Color());
    // a drawing handler may free the control
    const TSurvival alive(this);
    try {
        Paint();
    } catch (...) {
        if (alive) fCanvas->SetHandle(nullptr);
        throw;
    }
    if (alive) fCanvas->SetHandle(nullptr);
}

std::unique_ptr<TBitmap> ControlPicture(TControl* control) {
    auto b = std::make_unique<TBitmap>(std::max(1, control->Width()), std::max(1, control->Height()));
    HDC dc = b->Canvas()->Handle();
    if (auto* w = dynamic_cast<TWinControl*>(control)) w->PaintTo(dc, 0, 0);
    else {
        TColor back = control->Parent() ? control->Parent()->Color() : clBtnFace;
        FillRectColor(dc, TRect(0, 0, b->Width(), b->Height()), back);
        control->Perform(WM_PAINT, reinterpret_cast<WPARAM>(dc), 0);
    }
    return b;
}

void SaveControlPicture(TControl* control, const String& fileName) { ControlPicture(control)->SaveToPNGFile(fileName); }
