/*
 * Implements a tool bar and the buttons drawn on it. Buttons are painted by the bar's canvas
 * machinery rather than as windows, and they read widths, captions and image lists from their
 * parent bar, which in turn places them left to right from each one's style, caption and image. A
 * button's position number comes from sorting by left edge, so both classes agree on it only
 * through Buttons. A press on a drop-down arrow travels from the button to the bar as a
 * notification message carrying that number, and the bar's Dispatch turns it back into a button
 * and opens its menu. Handlers may free a button or the bar midway, so survival guards are tested
 * before members are touched again.
 */
#include "platform/vcl/ToolBar.h"

#include <algorithm>

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"

QX_DEFINE_ENUM_TYPEINFO(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider, tbsTextButton)

// ---- button ------------------------------------------------------------------------------------------------------
// a button's caption is its own, painted with its image: a roll edit may show its connected field there
const TPublishedInfo* TToolButton::QxPublishedInfo() {
    return QxPublish<TToolButton>([](TPublisher<TToolButton>& p) {
        p.Property(u"Caption", &TToolButton::Caption, &TToolButton::SetCaption);
    });
}

TToolButton::TToolButton(TComponent* AOwner) : TGraphicControl(AOwner) { SetBounds(0, 0, 23, 22); }

TToolBar* TToolButton::ToolBar() const { return dynamic_cast<TToolBar*>(Parent()); }

// Gives the place in left-to-right order, not in fControls order, because Buttons sorts by left
// edge. A button without a tool bar parent gets -1.
Integer TToolButton::Index() const {
    TToolBar* bar = ToolBar();
    if (!bar) return -1;
    for (Integer i = 0; i < bar->ButtonCount(); ++i)
        if (bar->Buttons(i) == this) return i;
    return -1;
}

void TToolButton::SetStyle(TToolButtonStyle v) {
    fStyle = v;
    // the bar's realign runs the buttons' handlers, which may free this one or the bar with it
    const TSurvival alive(this);
    // Style decides the width in AlignControls, so a change of style moves the buttons to the
    // right as well.
    if (TToolBar* bar = ToolBar()) static_cast<void>(bar->Realign());
    if (alive) Invalidate();
}

// With CheckDefaults set, the action only fills in what is still at its default: an image index of
// -1, or a button that is not down. Without it, the action's values replace the button's own.
void TToolButton::ActionChange(TObject* Sender, bool CheckDefaults) {
    TGraphicControl::ActionChange(Sender, CheckDefaults);
    if (auto* a = dynamic_cast<TContainedAction*>(Sender)) {
        if (!CheckDefaults || fImageIndex == -1) fImageIndex = a->ImageIndex();
        if (!CheckDefaults || !fDown) fDown = a->Checked();
    }
}

void TToolButton::Click() {
    // Flipped before the inherited call, so whatever that call runs already sees the new state,
    // and no member is touched after it.
    if (fStyle == tbsCheck) fDown = !fDown;
    TGraphicControl::Click();
}

void TToolButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the user's handler may free the button
    const TSurvival alive(this);
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    if (!alive) return;
    if (Button != mbLeft || !Enabled() || fStyle == tbsSeparator || fStyle == tbsDivider) return;
    TToolBar* bar = ToolBar();
    // With a width of 38 and an arrow part of 15, X from 23 up counts as the arrow. fPressed stays
    // false on this path, so MouseUp leaves early.
    if (fStyle == tbsDropDown && bar && X >= Width() - bar->DropDownWidth()) {
        // The arrow part drops the menu down; the release is no click.
        SetControlState(ControlState() - TControlState{csClicked});
        // Opening the menu can run arbitrary handlers, so nothing of the button is used after this
        // call.
        bar->DropDownButton(this);
        return;
    }
    fPressed = true;
    Invalidate();
}

void TToolButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    const TSurvival alive(this);
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    // The survival test must come first, since fPressed belongs to a button that may be gone.
    if (!alive || !fPressed) return;
    fPressed = false;
    Invalidate();
}

void TToolButton::Paint() {
    // The unstyled face: flat, a frame while pressed or down, the image and the caption, the arrow part.
    TToolBar* bar = ToolBar();
    TCanvas* c = Canvas();
    const TRect r = ClientRect();
    if (fStyle == tbsSeparator || fStyle == tbsDivider) {
        // A divider is a line one pixel wide: at width 8 it covers x 4 up to 5. A separator leaves
        // its space blank.
        if (fStyle == tbsDivider) FillRectColor(c->Handle(), TRect(r.Width() / 2, 2, r.Width() / 2 + 1, r.Bottom - 2), clBtnShadow);
        return;
    }
    if (fPressed || fDown) {
        c->Brush()->SetColor(clBtnShadow);
        c->FrameRect(r);
    }
    TRect face = r;
    if (fStyle == tbsDropDown && bar) face.Right -= bar->DropDownWidth();
    TCustomImageList* images = bar ? bar->Images() : nullptr;
    Integer imageBottom = face.Top;
    if (images && fImageIndex >= 0) {
        // The image sits 3 pixels from the left when the caption goes beside it or is hidden,
        // otherwise it is centred: a 16 pixel image in a 60 pixel face starts at 22. Here bar
        // cannot be null, because images came from it.
        const Integer x = bar->List() || !bar->ShowCaptions() ? face.Left + 3 : face.Left + (face.Width() - images->Width()) / 2;
        images->Draw(c, x, face.Top + 3, fImageIndex, Enabled());
        imageBottom = face.Top + 3 + images->Height();
    }
    if (bar && (bar->ShowCaptions() || fStyle == tbsTextButton) && !Caption().empty()) {
        c->Font()->Assign(Font());
        if (!Enabled()) c->Font()->SetColor(clGrayText);
        c->Brush()->SetStyle(bsClear);
        TRect t = face;
        // The caption gets what the image leaves free: the part to its right in list mode, the
        // part below it otherwise.
        if (bar->List() && images && fImageIndex >= 0) t.Left += images->Width() + 6;
        else if (images && fImageIndex >= 0) t.Top = imageBottom;
        DrawText(c->Handle(), Caption(), t, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
        c->Brush()->SetStyle(bsSolid);
    }
    if (fStyle == tbsDropDown && bar) {
        const Integer x = face.Right + bar->DropDownWidth() / 2 - 1, y = r.Height() / 2 + 1;
        c->Pen()->SetColor(Enabled() ? clWindowText : clGrayText);
        // Draws a triangle pointing down, row by row: 7 pixels wide at y - 3, then 5, 3 and 1 at
        // y. The + 1 is needed because LineTo leaves out its end point.
        for (Integer n = 3; n >= 0; --n) {
            c->MoveTo(x - n, y - n);
            c->LineTo(x + n + 1, y - n);
        }
    }
}

// ---- bar ---------------------------------------------------------------------------------------------------------
TToolBar::TToolBar(TComponent* AOwner) : TWinControl(AOwner) {
    SetAlign(alTop);
    SetBounds(0, 0, 150, 29);
    SetParentColor(false);
    SetColor(clBtnFace);
}

Integer TToolBar::ButtonCount() const {
    Integer n = 0;
    for (TControl* c : fControls)
        if (dynamic_cast<TToolButton*>(c)) ++n;
    return n;
}

TToolButton* TToolBar::Buttons(Integer Index) const {
    std::vector<TToolButton*> buttons;
    for (TControl* c : fControls)
        if (auto* b = dynamic_cast<TToolButton*>(c)) buttons.push_back(b);
    // The stable sort keeps buttons with the same left edge in fControls order, so their numbers
    // do not change between calls.
    std::stable_sort(buttons.begin(), buttons.end(), [](TToolButton* a, TToolButton* b) { return a->Left() < b->Left(); });
    return Index >= 0 && Index < Integer(buttons.size()) ? buttons[size_t(Index)] : nullptr;
}

// A false result means the bar no longer exists, and the caller must not touch it.
bool TToolBar::AlignControls(TControl* AControl, TRect& Rect) {
    // a child's handler may free the bar
    if (!TWinControl::AlignControls(AControl, Rect)) return false;
    std::vector<TToolButton*> buttons;
    // The order is taken down before anything moves, since SetBounds changes the left edges that
    // Buttons sorts by.
    for (Integer i = 0; i < ButtonCount(); ++i) buttons.push_back(Buttons(i));
    Integer x = Rect.Left;
    TMeasureCanvas m(Font());
    TCanvas& measure = m.c;
    // a button's OnResize may free the bar, or a button placed later
    const TSurvival self(this);
    for (const TKept<TToolButton>& k : Kept<TToolButton>(buttons)) {
        if (!self) return false;
        TToolButton* b = k.Object;
        // Alive is tested before b is dereferenced. A hidden button takes no space and keeps its
        // old bounds.
        if (!k.Alive || !b->Visible()) continue;
        Integer w = fButtonWidth;
        if (b->Style() == tbsSeparator || b->Style() == tbsDivider) w = 8;
        else {
            if ((fShowCaptions || b->Style() == tbsTextButton) && !b->Caption().empty()) {
                const Integer text = measure.TextWidth(b->Caption()) + 12;
                // For a 40 pixel caption, text is 52. Beside a 16 pixel image the width becomes 16
                // + 6 + 52 = 74; otherwise the caption only widens the button when 52 exceeds
                // fButtonWidth.
                w = fList && fImages && b->ImageIndex() >= 0 ? fImages->Width() + 6 + text : std::max(w, text);
            }
            if (b->Style() == tbsDropDown) w += DropDownWidth();
        }
        b->SetBounds(x, Rect.Top, w, fButtonHeight);
        x += w;
    }
    return static_cast<bool>(self);
}

// AField is a reference to one of the bar's three list fields, so one routine serves all the
// setters.
void TToolBar::SetImageList(TCustomImageList*& AField, TCustomImageList* AValue) {
    if (AField == AValue) return;
    TCustomImageList* old = AField;
    // Stored before the test below, which would otherwise find the old list still in this field
    // and never drop its notification.
    AField = AValue;
    // The same list may serve in another role.
    if (old && old != fImages && old != fDisabledImages && old != fHotImages) old->RemoveFreeNotification(this);
    if (AValue) AValue->FreeNotification(this);
    Invalidate();
}

void TToolBar::SetImages(TCustomImageList* v) { SetImageList(fImages, v); }
void TToolBar::SetDisabledImages(TCustomImageList* v) { SetImageList(fDisabledImages, v); }
void TToolBar::SetHotImages(TCustomImageList* v) { SetImageList(fHotImages, v); }

void TToolBar::Notification(TComponent* AComponent, TOperation Operation) {
    TWinControl::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    // Each field is tested separately, because one list may fill several roles and every pointer
    // to it has to be cleared.
    if (AComponent == fImages) fImages = nullptr;
    if (AComponent == fDisabledImages) fDisabledImages = nullptr;
    if (AComponent == fHotImages) fHotImages = nullptr;
}

void TToolBar::DropDownButton(TToolButton* AButton) {
    NMTOOLBAR nm;
    // The handle is 0 while the bar has no window. Dispatch reads only the code and iItem, so the
    // menu does not depend on it.
    nm.hdr.hwndFrom = HandleAllocated() ? Handle() : 0;
    nm.hdr.code = TBN_DROPDOWN;
    nm.iItem = AButton ? AButton->Index() : -1;
    Perform(CN_NOTIFY, 0, LPARAM(&nm));
}

void TToolBar::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CN_NOTIFY: {
        auto* nm = reinterpret_cast<NMTOOLBAR*>(message.LParam);
        if (nm && nm->hdr.code == TBN_DROPDOWN) {
            // The default: the button's menu below its left edge.
            TToolButton* b = Buttons(nm->iItem);
            if (b && b->DropdownMenu()) {
                const TPoint at = b->ClientToScreen(TPoint(0, b->Height()));
                // Set before Popup, so the menu already knows its button while it is open. Neither
                // the button nor the bar is used after Popup returns.
                b->DropdownMenu()->SetPopupComponent(b);
                b->DropdownMenu()->Popup(at.X, at.Y);
            }
            message.Result = 0;
            return;
        }
        break;
    }
    case TB_GETHOTITEM: message.Result = fHotItem; return;
    case TB_SETHOTITEM:
        // The previous hot item is the reply, so it has to be read before the new one overwrites
        // it.
        message.Result = fHotItem;
        fHotItem = Integer(NativeInt(message.WParam));
        Invalidate();
        return;
    default: break;
    }
    TWinControl::Dispatch(message);
}

void TToolBar::PaintWindow(HDC dc) {
    FillRectColor(dc, ClientRect(), Color());
    if (fEdgeBorders.Contains(ebTop)) FillRectColor(dc, TRect(0, 0, Width(), 1), clBtnHighlight);
}
