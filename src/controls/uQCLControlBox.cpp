/*
 * Stacks a panel's unaligned children in a column or row and, with the more button on, moves those
 * that do not fit into a popup form. AlignControls does the work; setters ask for it through
 * Changed, children through NonAlignedChildChanged. A pass takes the popup's controls back, sorts
 * and places them all, then MoveToMoreBox and PlaceMoreButton push controls out, starting from the
 * one placed last. Handlers run on the way may free the box or a child, so survival is tested
 * before either is used again.
 */
#include "controls/uQCLControlBox.h"

#include <algorithm>

#include "controls/iDPIScaling.h"
#include "controls/iQCLFunc.h"
#include "controls/uQCLButton.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/AppEvnts.h"
#include "platform/vcl/Themes.h"

QX_DEFINE_ENUM_TYPEINFO(TQCLCustControlBox::TLayoutType, ltFront, ltCenter, ltOpposite, ltAutosize)
QX_DEFINE_ENUM_TYPEINFO(TQCLCustControlBox::TLayoutDirection, ldVertical, ldHorizontal, ldVerticalBottom,
                        ldHorizontalRight)

const char16_t* const SMoreButtonsHint = u"Ďalšie tlačidlá";

namespace {
// The gaps, offsets and sizes are kept as set (a form file reads them back), but a pass counts with them
// only up to the farthest coordinate a window takes: a gap beyond it places nothing in sight either, and
// the sums of a pass stay far from overflow.
constexpr Integer kFarthest = 32767;
// A distance of 40000 still reads back as 40000 from its property, but a pass counts it as 32767.
Integer Bounded(Integer AValue) { return std::clamp(AValue, -kFarthest, kFarthest); }
} // namespace

// Form streaming leaves out a property whose value equals its Default, so each default here has to
// match the initial value of its field; otherwise a reloaded box would come up with a different
// setting.
const TPublishedInfo* TQCLCustControlBox::QxPublishedInfo() {
    return QxPublish<TQCLCustControlBox>([](TPublisher<TQCLCustControlBox>& p) {
        p.Property(u"LayoutType", &TQCLCustControlBox::LayoutType, &TQCLCustControlBox::SetLayoutType)
            .Default(ltAutosize);
        p.Property(u"LayoutDirection", &TQCLCustControlBox::LayoutDirection, &TQCLCustControlBox::SetLayoutDirection)
            .Default(ldVertical);
        p.Property(u"LayoutDistance", &TQCLCustControlBox::LayoutDistance, &TQCLCustControlBox::SetLayoutDistance)
            .Default(8);
        p.Property(u"MoreButtonShow", &TQCLCustControlBox::MoreButtonShow, &TQCLCustControlBox::SetMoreButtonShow)
            .Default(false);
        p.Property(u"MoreButtonSize", &TQCLCustControlBox::MoreButtonSize, &TQCLCustControlBox::SetMoreButtonSize)
            .Default(18);
        p.Property(u"MoreButtonOffset", &TQCLCustControlBox::MoreButtonOffset,
                   &TQCLCustControlBox::SetMoreButtonOffset)
            .Default(5);
        p.Property(u"MoreButtonCaption", &TQCLCustControlBox::MoreButtonCaption,
                   &TQCLCustControlBox::SetMoreButtonCaption);
        p.Property(u"MoreButtonShortCaption", &TQCLCustControlBox::MoreButtonShortCaption,
                   &TQCLCustControlBox::SetMoreButtonShortCaption);
    });
}

TQCLCustControlBox::TQCLCustControlBox(TComponent* AOwner) : TQCLPanel(AOwner) {
    SetBounds(Left(), Top(), 80, 120);
}

// The pointers to the popup form and its box are cleared before the form is deleted, so a resize
// reported during the teardown finds them null in MoreBoxResize and returns. The form goes last
// because it owns only the popup box; the more button belongs to this box and is deleted on its
// own.
TQCLCustControlBox::~TQCLCustControlBox() {
    BeginDestroy();
    delete fAppEvents;
    fAppEvents = nullptr;
    delete fMoreBtn;
    fMoreBtn = nullptr;
    TForm* form = fMoreFrm;
    fMoreFrm = nullptr;
    fMoreCB = nullptr;
    delete form; // with the popup box it owns
}

void TQCLCustControlBox::Changed() {
    // the realign's handlers (a child's resize) may free the box
    if (Realign()) Invalidate();
}

void TQCLCustControlBox::SetLayoutType(TLayoutType Value) {
    if (Value == fLayoutType) return;
    fLayoutType = Value;
    Changed();
}

void TQCLCustControlBox::SetLayoutDirection(TLayoutDirection Value) {
    if (Value == fLayoutDirection) return;
    fLayoutDirection = Value;
    Changed();
}

void TQCLCustControlBox::SetLayoutDistance(Integer Value) {
    if (Value == fLayoutDistance) return;
    fLayoutDistance = Value;
    Changed();
}

// The application event hook is made the first time the button is turned on and stays until the
// destructor. That is why the closing handlers test fMoreButtonShow themselves: after the button
// is turned off they are still called, but do nothing.
void TQCLCustControlBox::SetMoreButtonShow(bool Value) {
    fMoreButtonShow = Value;
    if (Value && !fAppEvents) {
        fAppEvents = new TApplicationEvents(this);
        fAppEvents->OnActionExecute = TActionEvent(this, &TQCLCustControlBox::CloseMoreOnAction);
        fAppEvents->OnDeactivate = TNotifyEvent(this, &TQCLCustControlBox::AppDeactivated);
    }
    Changed();
}

void TQCLCustControlBox::SetMoreButtonSize(Integer Value) {
    fMoreButtonSize = Value;
    Changed();
}

void TQCLCustControlBox::SetMoreButtonOffset(Integer Value) {
    fMoreButtonOffset = Value;
    Changed();
}

void TQCLCustControlBox::SetMoreButtonCaption(const String& Value) {
    fMoreButtonCaption = Value;
    Changed();
}

void TQCLCustControlBox::SetMoreButtonShortCaption(const String& Value) {
    fMoreButtonShortCaption = Value;
    Changed();
}

void TQCLCustControlBox::SetTopOffsetColor(TColor Value) {
    fTopOffsetColor = Value;
    Invalidate();
}

void TQCLCustControlBox::Loaded() {
    TQCLPanel::Loaded();
    // the pass lays the controls out in the box's own area: its place in the parent (the bounds) would
    // shift every control by the box's position, and nothing lays them out again before they are seen
    static_cast<void>(AlignChildren());
}

// The strip above the layout area is painted after the panel, over its background. AlignControls
// keeps the same fTopOffset free at the top, so the children it places start below the strip.
void TQCLCustControlBox::Paint() {
    TQCLPanel::Paint();
    if (fTopOffset <= 0) return;
    const bool plain = !StyleServices()->Enabled() || StyleServices()->IsSystemStyle();
    FillRectColor(Canvas()->Handle(), TRect(0, 0, Width(), fTopOffset - 1), plain ? clWindow : fTopOffsetColor);
}

// The reset comes before the inherited handling, so anything that handling does with the tab sheet
// colour already works after the reset.
void TQCLCustControlBox::Dispatch(TMessage& message) {
    if (message.Msg == QM_STYLECHANGED) CFxTheme::ResetTabSheetColor();
    TQCLPanel::Dispatch(message);
}

// Merges position with tab order: windowed controls follow the tab order, and each windowless one
// stays behind the window it followed by position. Take label A, edit B (tab 1), label C and edit
// D (tab 0) from top to bottom. A leads because no window precedes it, then D comes by tab order,
// then B with C behind it: A, D, B, C.
void TQCLCustControlBox::SortControls(std::vector<TControl*>& AList) {
    const bool vertical = Vertical();
    std::sort(AList.begin(), AList.end(),
              [vertical](TControl* a, TControl* b) { return vertical ? a->Top() < b->Top() : a->Left() < b->Left(); });
    // The partition is stable, so the position order just made survives within both groups, the
    // unaligned controls and the aligned ones after them.
    std::stable_partition(AList.begin(), AList.end(), [](TControl* c) { return c->Align() == alNone; });
    std::vector<TControl*> rest = std::move(AList);
    AList.clear();
    std::vector<TWinControl*> tabs;
    GetTabOrderList(tabs);
    auto inTabs = [&](TControl* c) { return std::find(tabs.begin(), tabs.end(), c) != tabs.end(); };
    auto take = [&](size_t i) {
        AList.push_back(rest[i]);
        rest.erase(rest.begin() + std::ptrdiff_t(i));
    };
    while (!rest.empty() && !inTabs(rest.front())) take(0);
    for (TWinControl* e : tabs) {
        auto it = std::find(rest.begin(), rest.end(), static_cast<TControl*>(e));
        // The tab list can hold windows that are not in the list being sorted, such as those
        // nested in a child; they are passed over.
        if (it == rest.end()) continue;
        size_t i = size_t(it - rest.begin());
        take(i);
        // the controls without a window that followed it by position stay behind it
        while (i < rest.size() && !inTabs(rest[i])) take(i);
    }
    for (TControl* c : rest) AList.push_back(c);
}

void TQCLCustControlBox::NonAlignedChildChanged(TControl* AChild) {
    TQCLPanel::NonAlignedChildChanged(AChild);
    // The box places these children itself: one that came, went, moved or changed its size (a button sized
    // to a new caption) is laid out again with the others, as an aligned one is. The pass's own moves do not
    // count.
    const TComponentState s = ComponentState();
    if (fLayingOut || s.Contains(csLoading) || s.Contains(csReading) || s.Contains(csDestroying) || Destroying())
        return;
    static_cast<void>(Realign()); // the last thing done
}

// Lays out the box in stages: aligned children first (inherited), then the popup's controls back
// into the box, then placement along the layout direction, and last the overflow into the popup. A
// false result can mean that the box has been freed, so a caller must not touch it afterwards.
bool TQCLCustControlBox::AlignControls(TControl* AControl, TRect& Rect) {
    const Integer ld = Bounded(fLayoutDistance), off = Bounded(fMoreButtonOffset), size = Bounded(fMoreButtonSize);
    // a child's alignment handler may free the box: the pass then leaves nothing behind
    const TSurvival self(this);
    // While the flag is up, NonAlignedChildChanged ignores the moves made here, which would
    // otherwise start a new pass for each control. The former value is put back rather than false,
    // so a nested pass does not end the outer one's protection. The flag is a member of the box,
    // hence the survival test before it is written.
    struct TPass {
        bool& Flag;
        const bool Was;
        const TSurvival& Alive;
        TPass(bool& AFlag, const TSurvival& AAlive) : Flag(AFlag), Was(AFlag), Alive(AAlive) { Flag = true; }
        ~TPass() {
            if (Alive) Flag = Was;
        }
    } pass(fLayingOut, self);
    // The top offset is taken off before r0 is copied, so a later difference between Rect and r0
    // comes from the inherited alignment alone and not from the strip.
    Rect.Top += Bounded(fTopOffset);
    const TRect r0 = Rect;
    // This has to run before the inherited alignment: it hides the more button and parks it on the
    // popup form, so the pass begins without it among the children.
    if (fMoreButtonShow) CreateMoreControls();
    if (!TQCLPanel::AlignControls(AControl, Rect)) return false;
    TControlState state = ControlState();
    state.Include(csAligning);
    SetControlState(state);
    // Takes csAligning off again on every way out, the early returns included, as long as the box
    // still exists.
    struct Done {
        TQCLCustControlBox* Box;
        const TSurvival& Alive;
        ~Done() {
            if (!Alive) return;
            TControlState s = Box->ControlState();
            s.Exclude(csAligning);
            Box->SetControlState(s);
        }
    } done{this, self};
    // The area the client adjustment leaves is Rect already; where aligned controls took room, a gap of
    // LD separates them from the laid-out controls.
    if (!(Rect == r0)) {
        // With a distance of 8 and a top-aligned child 30 high, Rect.Top comes back as 30 and
        // becomes 38. A side where nothing is aligned equals r0 and gets no gap.
        if (Rect.Top > r0.Top) Rect.Top += ld;
        if (Rect.Left > r0.Left) Rect.Left += ld;
        if (Rect.Right < r0.Right) Rect.Right -= ld;
        if (Rect.Bottom < r0.Bottom) Rect.Bottom -= ld;
    }
    const bool reversed = fLayoutDirection == ldVerticalBottom || fLayoutDirection == ldHorizontalRight;
    if (fMoreButtonShow && fMoreCB) {
        fMoreCB->DisableAlign();
        // Every control goes back first, so the pass decides anew what fits at the present size.
        // The popup received them starting from the one placed last: with A, B, C in a column and
        // B and C overflowing, C went first and B second. Walking from the end returns B, then C,
        // which is the layout order. The loop runs downwards also because each SetParent takes an
        // entry out of the list being walked.
        for (Integer i = fMoreCB->ControlCount() - 1; i >= 0; --i) {
            // a control's handlers (asked for its limits as it moves) may free it, another one, this box or
            // its form
            if (!self) return false;
            if (i >= fMoreCB->ControlCount()) continue;
            TControl* c = fMoreCB->Controls(i);
            if (c == static_cast<TControl*>(fMoreBtn) || c == fMoreCB) continue;
            const TSurvival alive(c);
            auto* w = dynamic_cast<TWinControl*>(c);
            c->SetParent(this);
            if (alive) c->SetHeight(CFxDPIScaling::ScaleByFont(dynamic_cast<TQCLPanel*>(c) ? 2 : 25));
            // For the bottom and right directions the popup was filled from the first control on,
            // so the walk returns the last one first. Giving each the front tab position leaves
            // the first control in front at the end.
            if (alive && reversed) {
                c->SetLeft(-1);
                if (w && alive) w->SetTabOrder(0);
            }
        }
        if (!self) return false;
        // the popup box's realign resizes it and its form, whose handlers may free this box (the popup box with it)
        if (!fMoreCB->EnableAlign() && !self) return false;
    }
    std::vector<TControl*> l;
    for (Integer i = 0; i < ControlCount(); ++i) l.push_back(Controls(i));
    SortControls(l);
    const bool vertical = Vertical();
    // Only unaligned controls with the plain left and top anchors are placed; one with other
    // anchors keeps its own position. At design time hidden controls are placed too, so they can
    // still be reached.
    auto takesPart = [](TControl* c) {
        return c->Align() == alNone && c->Anchors() == TAnchors{akLeft, akTop} &&
               (c->Visible() || c->ComponentState().Contains(csDesigning));
    };
    // a control's OnResize may free the box, or a control placed later
    const std::vector<TKept<TControl>> kept = Kept<TControl>(l);
    // Cuts one control's strip off Rect and leaves the remainder for the next. In ldVertical with
    // Rect.Top 0, a distance of 8 and heights of 25, the first control takes 0 to 25, Rect.Top
    // becomes 33 and the second takes 33 to 58.
    auto place = [&](const TKept<TControl>& k) {
        TControl* c = k.Object;
        if (!self || !k.Alive || !takesPart(c)) return;
        TRect r = Rect;
        if (vertical) {
            r.Left += ld;
            r.Right -= ld;
        }
        switch (fLayoutDirection) {
        case ldVertical:
            r.Bottom = r.Top + c->Height();
            Rect.Top = r.Bottom + ld;
            break;
        case ldHorizontal:
            r.Right = r.Left + c->Width();
            Rect.Left = r.Right + ld;
            break;
        case ldVerticalBottom:
            r.Top = r.Bottom - c->Height();
            Rect.Bottom = r.Top - ld;
            break;
        case ldHorizontalRight:
            r.Left = r.Right - c->Width();
            Rect.Right = r.Left - ld;
            break;
        }
        // With ltAutosize the strip keeps its full extent across the layout. The other types
        // restore the control's own size and shift it within the room up to Rect's far edge, not
        // the inset one. In a column with r.Left 8, Rect.Right 100 and a width of 40, ltFront
        // gives 8 to 48, ltCenter 34 to 74 and ltOpposite 60 to 100.
        if (fLayoutType != ltAutosize) {
            if (vertical) {
                r.Right = r.Left + c->Width();
                if (fLayoutType == ltCenter) r.Offset((Rect.Right - r.Right) / 2, 0);
                else if (fLayoutType == ltOpposite) r.Offset(Rect.Right - r.Right, 0);
            } else {
                r.Bottom = r.Top + c->Height();
                if (fLayoutType == ltCenter) r.Offset(0, (Rect.Bottom - r.Bottom) / 2);
                else if (fLayoutType == ltOpposite) r.Offset(0, Rect.Bottom - r.Bottom);
            }
        }
        c->SetBoundsRect(r);
    };
    // The bottom and right directions fill from the far edge, so the list is walked backwards; the
    // controls still read in list order from top to bottom or left to right.
    if (reversed)
        for (auto it = kept.rbegin(); it != kept.rend(); ++it) place(*it);
    else
        for (const TKept<TControl>& k : kept) place(k);
    if (!self) return false;

    if (fMoreButtonShow && fMoreCB) {
        // Works out where the more button would sit along the layout. For ldVertical with an area
        // from 0 to 200, size 18 and offset 5 that is 177, but never less than the offset from the
        // top. The bottom and right directions put it at the near corner of the room still free.
        switch (fLayoutDirection) {
        case ldVertical: fMoreTop = std::max(r0.Top + off, r0.Bottom - size - off); break;
        case ldHorizontal: fMoreLeft = std::max(r0.Left + off, Rect.Right - size - off); break;
        default:
            fMoreLeft = Rect.Left + off;
            fMoreTop = Rect.Top + off;
            break;
        }
        fMoreCB->DisableAlign();
        // From the control placed last to the one placed first.
        std::vector<TKept<TControl>> order = kept;
        if (!reversed) std::reverse(order.begin(), order.end());
        // a control moved to the popup is asked for its limits: the handler may free it, another one or this box
        for (const TKept<TControl>& k : order) {
            if (!self) return false;
            if (!k.Alive) continue;
            TControl* c = k.Object;
            const TRect br = c->BoundsRect();
            // True means the control needs no further handling: it stayed, does not take part or
            // was freed by a handler. Only a control really moved gives its room back to Rect and
            // has the button placed again.
            if (MoveToMoreBox(c, Rect) || !self) continue;
            std::vector<TControl*> living;
            for (const TKept<TControl>& o : kept)
                if (o.Alive) living.push_back(o.Object);
            switch (fLayoutDirection) {
            case ldVertical: Rect.Top = br.Top - ld; break;
            case ldHorizontal: Rect.Left = br.Left - ld; break;
            case ldVerticalBottom: Rect.Bottom = br.Bottom + ld; break;
            case ldHorizontalRight: Rect.Right = br.Right + ld; break;
            }
            // The button is placed after each move because the next MoveToMoreBox call measures
            // against its new bounds.
            PlaceMoreButton(c, br, Rect, living);
        }
        if (!self) return false;
        if (!fMoreCB->EnableAlign() && !self) return false;
    }
    if (Showing()) AdjustSize();
    return static_cast<bool>(self);
}

// Returns false only when C was moved to the popup and survived it; each other outcome, a freed C
// included, returns true so that the caller leaves it alone. The popup box and its form grow with
// each control taken in.
bool TQCLCustControlBox::MoveToMoreBox(TControl* C, const TRect& Rect) {
    if (C->Parent() == fMoreFrm || C == static_cast<TControl*>(fMoreBtn)) return true;
    if (C->Align() != alNone || !C->Visible()) return true;
    const TRect b = fMoreBtn->BoundsRect();
    // A button already in the box that fails the test against the free room forces the next
    // control out, whatever that control's own bounds are.
    if (fMoreBtn->Parent() == this && !QCLRect::Include(b, Rect)) {
        // does not fit
    } else {
        const Integer off = Bounded(fMoreButtonOffset);
        const TRect c = C->BoundsRect();
        bool fits = false;
        switch (fLayoutDirection) {
        // A coordinate of -1 marks a button not placed yet, so only the area's edge counts. With
        // Rect.Bottom 200 a control ending at 199 fits and one ending at 200 does not. Once the
        // button is at 177 with offset 5, a control has to end before 172.
        case ldVertical: fits = c.Bottom < Rect.Bottom && (c.Bottom < b.Top - off || b.Top == -1); break;
        case ldHorizontal: fits = c.Right < Rect.Right && (c.Right < b.Left - off || b.Left == -1); break;
        case ldVerticalBottom: fits = Rect.Top < c.Top && (b.Bottom + off < c.Top || b.Top == -1); break;
        case ldHorizontalRight: fits = Rect.Left < c.Left && (b.Right + off < c.Left || b.Left == -1); break;
        }
        if (fits) return true;
    }
    const Integer ld = Bounded(fLayoutDistance);
    if (Vertical()) {
        fMoreCB->SetWidth(std::max(fMoreCB->Width(), C->Width() + 2 * ld));
        fMoreCB->SetHeight(fMoreCB->Height() + C->Height() + ld);
    } else {
        fMoreCB->SetHeight(std::max(fMoreCB->Height(), C->Height() + 2 * ld));
        fMoreCB->SetWidth(fMoreCB->Width() + C->Width() + ld);
    }
    // the control's handlers may free it, or this box: the caller asks its own survival
    const TSurvival alive(C);
    auto* w = dynamic_cast<TWinControl*>(C);
    C->SetParent(fMoreCB);
    if (alive) C->SetHeight(CFxDPIScaling::ScaleByFont(dynamic_cast<TQCLPanel*>(C) ? 2 : 25));
    // In these directions controls arrive last one first. The -1 position and tab order 0 put each
    // newcomer ahead of those already there, so the popup lists them in layout order. For the
    // other two directions they arrive in order already.
    if (alive && (fLayoutDirection == ldVertical || fLayoutDirection == ldHorizontal)) {
        if (fLayoutDirection == ldVertical) C->SetTop(-1);
        else C->SetLeft(-1);
        if (w && alive) w->SetTabOrder(0);
    }
    if (!alive) return true;
    if (Vertical()) fMoreFrm->SetWidth(std::max(fMoreFrm->Width(), C->Width() + 2 * ld));
    else fMoreFrm->SetHeight(std::max(fMoreFrm->Height(), C->Height() + 2 * ld));
    return false;
}

// Places the button after C has left the box. L holds the living controls of the pass and BR is
// the place C had; m becomes the far edge of the visible controls that end before it.
void TQCLCustControlBox::PlaceMoreButton(TControl* C, const TRect& BR, const TRect& Rect,
                                         const std::vector<TControl*>& L) {
    const Integer off = Bounded(fMoreButtonOffset), ld = Bounded(fLayoutDistance);
    Integer m = 0;
    for (TControl* x : L) {
        if (!x->Visible() || x->Parent() != this || x == C) continue;
        if (fLayoutDirection == ldVertical && x->Top() + x->Height() <= BR.Top) m = std::max(m, x->Top() + x->Height());
        if (fLayoutDirection == ldHorizontal && x->Left() + x->Width() <= BR.Left) m = std::max(m, x->Left() + x->Width());
    }
    fMoreBtn->SetParent(this);
    fMoreBtn->SetVisible(true);
    switch (fLayoutDirection) {
    // The button follows the last remaining control but does not pass the place worked out for it:
    // with m 125 and offset 5 it goes to 135 rather than 177. If m were 170, 177 would win over
    // 180.
    case ldVertical: fMoreBtn->SetTop(std::min(fMoreTop, m + 2 * off)); break;
    case ldHorizontal: fMoreBtn->SetLeft(std::min(fMoreLeft, m + 2 * off)); break;
    case ldVerticalBottom: fMoreBtn->SetTop(fMoreTop); break;
    case ldHorizontalRight: fMoreBtn->SetLeft(fMoreLeft); break;
    }
    const TRect client = ClientRect();
    if (Vertical()) {
        // Across the layout the button takes about half the box and sits at the far side. With a
        // width and client right of 120, no border and a distance of 8, it is 56 wide and starts
        // at 56. Its far edge is then cut to the room left by the aligned controls.
        fMoreBtn->SetWidth((Width() - BorderWidth() - 8) / 2);
        fMoreBtn->SetLeft(client.Right - fMoreBtn->Width() - BorderWidth() - ld);
        TRect b = fMoreBtn->BoundsRect();
        b.Right = std::min(b.Right, Rect.Right);
        fMoreBtn->SetBoundsRect(b);
    } else {
        fMoreBtn->SetHeight((Height() - BorderWidth() - 8) / 2);
        fMoreBtn->SetTop(client.Bottom - fMoreBtn->Height() - BorderWidth() - ld);
        TRect b = fMoreBtn->BoundsRect();
        b.Bottom = std::min(b.Bottom, Rect.Bottom);
        fMoreBtn->SetBoundsRect(b);
    }
    // The button takes the tab position of the first windowed control that is not above it. The
    // choice starts over whenever a control is not lower than the one before it. If none
    // qualifies, 999 asks for a place behind all the others.
    Integer g = -1;
    TControl* previous = nullptr;
    for (TControl* x : L) {
        auto* w = dynamic_cast<TWinControl*>(x);
        if (!w || x->Top() < fMoreBtn->Top()) continue;
        if (g == -1) g = w->TabOrder();
        if (previous && x->Top() <= previous->Top()) g = w->TabOrder();
        previous = x;
    }
    fMoreBtn->SetTabOrder(g < 0 ? 999 : g);
}

// Form, popup box and button are made once and reused by later passes. The form belongs to this
// box and the popup box to the form, so deleting the form removes both. The lower part runs in
// each pass and puts the button back into its unplaced state.
void TQCLCustControlBox::CreateMoreControls() {
    if (!fMoreFrm) {
        fMoreFrm = new TForm(this);
        fMoreFrm->SetPosition(poDesigned);
        fMoreFrm->SetBorderStyle(bsNone);
        fMoreFrm->SetFormStyle(fsNormal);
        fMoreFrm->SetKeyPreview(true);
        fMoreFrm->SetBounds(0, 0, 0, 0);
        fMoreFrm->OnKeyDown = TKeyboardEvent(this, &TQCLCustControlBox::MoreFormKeyDown);
        fMoreFrm->OnDeactivate = TNotifyEvent(this, &TQCLCustControlBox::MoreFormDeactivate);
    }
    if (!fMoreCB) {
        fMoreCB = new TQCLCustControlBox(fMoreFrm);
        fMoreCB->SetParent(fMoreFrm);
        fMoreCB->SetVisible(true);
        fMoreCB->SetBevelWidth(1);
        // The fields are written directly, since each setter would run a layout of the half-built
        // popup box.
        fMoreCB->fLayoutDirection = fLayoutDirection;
        fMoreCB->fLayoutDistance = fLayoutDistance;
        fMoreCB->fLayoutType = fLayoutType;
        fMoreCB->SetAlign(alNone);
        fMoreCB->SetBounds(0, 0, 0, 0);
        fMoreCB->OnResize = TNotifyEvent(this, &TQCLCustControlBox::MoreBoxResize);
    }
    if (!fMoreBtn) {
        fMoreBtn = new TQCLButton(this);
        fMoreBtn->OnClick = TNotifyEvent(this, &TQCLCustControlBox::ShowMoreForm);
    }
    const bool vertical = Vertical();
    fMoreBtn->SetParent(fMoreFrm);
    // The limits count along the layout, so the default size of 18 shows the full caption in a
    // column, where it is the height, and the short one in a row, where it is the width.
    fMoreBtn->SetCaption((fMoreButtonSize >= 15 && vertical) || (fMoreButtonSize >= 30 && !vertical)
                             ? fMoreButtonCaption
                             : fMoreButtonShortCaption);
    fMoreBtn->SetShowHint(true);
    fMoreBtn->SetHint(SMoreButtonsHint);
    if (vertical) fMoreBtn->SetHeight(Bounded(fMoreButtonSize));
    else fMoreBtn->SetWidth(Bounded(fMoreButtonSize));
    fMoreBtn->SetVisible(false);
    // These are the -1 coordinates MoveToMoreBox reads as a button not placed yet.
    fMoreBtn->SetLeft(-1);
    fMoreBtn->SetTop(-1);
}

// Works only with the automatic size on, which ShowMoreForm turns on for the popup box. In a
// column whose last visible control ends at 125, a distance of 8 gives a height of 133.
void TQCLCustControlBox::AdjustSize() {
    if (!fAutoSize) return;
    Integer right = 0, bottom = 0;
    for (Integer i = 0; i < ControlCount(); ++i) {
        TControl* c = Controls(i);
        if (!c->Visible()) continue;
        right = std::max(right, c->Left() + c->Width());
        bottom = std::max(bottom, c->Top() + c->Height());
    }
    // Sized to the controls: along the layout the last one and the gap, across it as it is.
    if (Vertical()) SetHeight(bottom + Bounded(fLayoutDistance));
    else SetWidth(right + Bounded(fLayoutDistance));
}

void TQCLCustControlBox::ShowMoreForm(TObject*) {
    if (!fMoreFrm || !fMoreCB || fMoreCB->ControlCount() == 0) return;
    fMoreCB->SetAutoSize(true);
    fMoreCB->Changed();
    fMoreCB->SetAlign(Vertical() ? alTop : alLeft);
    // Counts 8 for the gap below each control, so three controls 25 high give a height of 99. This
    // replaces the height the layout above arrived at.
    Integer sum = 0;
    for (Integer i = 0; i < fMoreCB->ControlCount(); ++i) sum += fMoreCB->Controls(i)->Height() + 8;
    fMoreCB->SetHeight(sum);
    fMoreFrm->SetHeight(fMoreCB->Height());
    fMoreFrm->SetWidth(fMoreCB->Width());
    // The form has its final size by now, which the position needs. The button's corner is turned
    // into screen coordinates through its parent, since its own Left and Top are relative to that
    // parent.
    const TPoint p = fMoreBtn->Parent()->ClientToScreen(TPoint(fMoreBtn->Left(), fMoreBtn->Top()));
    const TRect r(p.X, p.Y, p.X + fMoreBtn->Width(), p.Y + fMoreBtn->Height());
    const TPoint at = QCLRect::GetHappyPosition(r, fMoreFrm->Width(), fMoreFrm->Height(), false);
    fMoreFrm->SetLeft(at.X);
    fMoreFrm->SetTop(at.Y);
    fMoreFrm->Show();
    // Shown, a form here does not take the keyboard by itself: Escape went on to the form behind (its
    // cancel button) while the popup stayed open.
    fMoreFrm->SetFocus();
}

void TQCLCustControlBox::GiveFocusBackFromMore() {
    // the keyboard the popup had goes back to the more button (or its form), not to a hidden window;
    // a focus the person already took elsewhere stays there
    TWinControl* focused = FindControl(GetFocus());
    if (!fMoreFrm || !focused || focused->ParentForm() != fMoreFrm) return;
    if (fMoreBtn && fMoreBtn->Parent() == this && fMoreBtn->CanFocus()) fMoreBtn->SetFocus();
    else if (TCustomForm* form = ParentForm(); form && form->CanFocus()) form->SetFocus();
}

void TQCLCustControlBox::CloseMoreForm() {
    if (!fMoreButtonShow || !fMoreFrm) return;
    fMoreFrm->Close();
    GiveFocusBackFromMore();
}

// Closes the popup when the executed action belongs to one of its controls. The flag argument is
// left as it came, so closing does not mark the action as handled.
void TQCLCustControlBox::CloseMoreOnAction(TBasicAction* Action, bool&) {
    if (!fMoreButtonShow || !fMoreCB) return;
    for (Integer i = 0; i < fMoreCB->ControlCount(); ++i)
        if (fMoreCB->Controls(i)->Action() == Action) {
            CloseMoreForm();
            return;
        }
}

void TQCLCustControlBox::AppDeactivated(TObject*) { CloseMoreForm(); }

// Key preview on the form brings the key here even when one of the popup's controls has the focus.
// 27 is Escape.
void TQCLCustControlBox::MoreFormKeyDown(TObject*, Word& Key, TShiftState) {
    if (Key != 27) return;
    fMoreFrm->Close();
    GiveFocusBackFromMore();
}

// Covers a move to another window of the application; AppDeactivated covers leaving the
// application itself.
void TQCLCustControlBox::MoreFormDeactivate(TObject*) {
    if (!fMoreButtonShow) return;
    fMoreFrm->Close();
    GiveFocusBackFromMore();
}

// The form follows its box only along the layout. Its size across is set by MoveToMoreBox and
// again when the popup is shown.
void TQCLCustControlBox::MoreBoxResize(TObject*) {
    if (!fMoreFrm || !fMoreCB) return;
    if (Vertical()) fMoreFrm->SetHeight(fMoreCB->Height());
    else fMoreFrm->SetWidth(fMoreCB->Width());
}

void RegisterQCLControlBox() { RegisterClass<TQCLControlBox>(); }
