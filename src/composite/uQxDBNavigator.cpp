/*
 * Draws a row of buttons that move through, edit and search the dataset of a data source.
 * TQxNavDataLink passes the source's changes to DataChanged, EditingChanged and ActiveChanged,
 * which enable or disable the buttons, while Layout places them and sends those that do not fit to
 * a drop-down menu. A press of a button, a key or a menu item ends in BtnClick, which runs the
 * events around the action. Event handlers may free the navigator at almost any step, so methods
 * hold a TSurvival on the object and test it before they touch a member again.
 */
#include "composite/uQxDBNavigator.h"

#include "composite/uCompositeStartup.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "composite/uQxPopupMenu.h"
#include "business/iBusinessObjects.h"
#include "datasets/iDataSet.h"
#include "datasets/uDataDataSet.h"
#include "datasets/uDataset.h"
#include "datasets/uQALMemoryData.h"
#include "frame/iZelvorStyleManagerACe.h"
#include "persist/uParams.h"
#include "platform/db/DB.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Themes.h"
#include "runtime/uCoreUtils.h"
#include "system/iAppContext.h"
#include "platform/vcl/Menus.h"

namespace {

// Order in which the constructor makes the buttons and gives them their first positions. The
// values also index fButtons, so a button added to the enum must be added here and to one of the
// two lists below, or its slot stays null and Layout refuses to run.
constexpr TQxNavigateBtn kCreationOrder[] = {qxnbPrior,  qxnbNext,  qxnbFirst, qxnbLast,  qxnbUp,    qxnbDown,  qxnbFind,
                                             qxnbInsert, qxnbAppend, qxnbDelete, qxnbUser1, qxnbUser2, qxnbUser3,
                                             qxnbUser4,  qxnbUser5, qxnbUser6, qxnbUser7, qxnbUser8, qxnbUser9};
// Left-to-right placement of the move buttons in Layout. It differs from the enum order, in which
// First comes before Prior.
constexpr TQxNavigateBtn kMoveButtons[] = {qxnbPrior, qxnbNext, qxnbFirst, qxnbLast, qxnbUp, qxnbDown, qxnbFind};
// Left-to-right placement of the captioned buttons, used by both Layout and BuildOverflowMenu. The
// two must walk the same list, because the overflow pass repeats the positions of the layout pass.
constexpr TQxNavigateBtn kTextButtons[] = {qxnbInsert, qxnbAppend, qxnbDelete, qxnbUser1, qxnbUser2, qxnbUser3,
                                           qxnbUser4,  qxnbUser5,  qxnbUser6,  qxnbUser7, qxnbUser8, qxnbUser9};

// Handled in TQxDBNavigator::Dispatch, where the panel colour is chosen again according to whether
// a custom style is active.
constexpr Cardinal QM_RECOLOR = 0x440F;

// The default question before a delete; stored in a form only when it differs.
constexpr const Char* SConfirmDeleteRow = u"Vymazať riadok?";

// Asks the application's style manager for a named colour and falls back to ADefault when the top
// context offers no such manager, so a navigator can also be built without one.
TColor StyleColor(const String& AName, TColor ADefault) {
    if (auto styles = AppContextSupports<IQxZelvorStyleManagerACe>(GetTopAppContext()))
        return styles->GetZELVORColor(AName);
    return ADefault;
}

} // namespace

// Relies on the enum order: everything up to qxnbFind is a move button with a fixed width,
// everything after it is a captioned button measured by its text.
bool IsMoveButton(TQxNavigateBtn AButton) { return AButton <= qxnbFind; }

// ---- TQxNavButton ----------------------------------------------------------------------------------------------

TQxNavButton::TQxNavButton(TComponent* AOwner) : TQxSpeedButton(AOwner) {}

// The repeat timer has no owner, so the button must delete it. For a button that never started
// repeating the pointer is null and the delete does nothing.
TQxNavButton::~TQxNavButton() {
    delete fRepeatTimer;
    fRepeatTimer = nullptr;
}

// Measures the caption on the canvas of a 1x1 bitmap carrying the button's font, so the button's
// own canvas is not needed. The "&" accelerator marks are removed because they take no room when
// drawn. Two widths of "W" serve as padding: a caption of 40 pixels with a "W" of 10 gives 60,
// plus the drop-down mark when a menu is attached.
Integer TQxNavButton::GetOptimalWidth() {
    TBitmap b;
    b.SetSize(1, 1);
    b.Canvas()->Font()->Assign(Font());
    const String caption = StringReplace(Caption(), u"&", u"", rfReplaceAll);
    Integer width = b.Canvas()->TextWidth(caption) + 2 * b.Canvas()->TextWidth(u"W");
    if (MarkDropDown() && DropDownMenu()) width += GetDropDownMarkWidth();
    return width;
}

// Starts auto-repeat for a button that has nsAllowTimer in its style bits; the navigator's
// constructor sets it for Prior and Next. The timer is made on the first such press and reused
// afterwards.
void TQxNavButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the press's handlers may free the navigator, and this button with it
    const TSurvival self(this);
    TQxSpeedButton::MouseDown(Button, Shift, X, Y);
    if (self && (fNavStyle & (1u << nsAllowTimer))) {
        if (!fRepeatTimer) {
            fRepeatTimer = new TTimer(nullptr);
            fRepeatTimer->OnTimer = TNotifyEvent(this, &TQxNavButton::TimerExpired);
        }
        // Switching the timer off and on again makes the first wait a full 400 ms on every press,
        // even when the last press left the interval at the shorter repeat value.
        fRepeatTimer->SetEnabled(false);
        fRepeatTimer->SetInterval(400);
        fRepeatTimer->SetEnabled(true);
    }
}

// Ends the repeat that MouseDown started. The click itself comes from the base class, so the
// button is tested for survival before its timer is touched.
void TQxNavButton::MouseUp(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the click's handlers may free the navigator, and this button with it
    const TSurvival self(this);
    TQxSpeedButton::MouseUp(Button, Shift, X, Y);
    if (self && fRepeatTimer) fRepeatTimer->SetEnabled(false);
}

// The first tick comes 400 ms after the press; from then on the interval is 100 ms, so a held
// button clicks about ten times a second.
void TQxNavButton::TimerExpired(TObject*) {
    fRepeatTimer->SetInterval(100);
    // a button no longer held (disabled by its own move, say) never sees its mouse-up: stop repeating
    if (State() != bsDown) {
        fRepeatTimer->SetEnabled(false);
        return;
    }
    {
        // A click that throws stops the timer before the exception goes on, or the same error
        // would come back with each tick while the button is held.
        try {
            Click();
        } catch (...) {
            fRepeatTimer->SetEnabled(false);
            throw;
        }
    }
}

// Adds the focus rectangle to the base drawing. The button never has the keyboard focus itself:
// the navigator's window has it, and fFocusedButton tells which button shows it.
void TQxNavButton::Paint() {
    const TSurvival alive(this);
    TQxSpeedButton::Paint();
    if (!alive) return;
    auto* nav = dynamic_cast<TQxDBNavigator*>(Parent());
    // With a custom style active, an enabled button with a caption gets no focus rectangle; one
    // without a caption still does.
    if (!nav || (TStyleManager::IsCustomStyleActive() && Enabled() && !Caption().empty())) return;
    if (nav->HandleAllocated() && GetFocus() == nav->Handle() && nav->FocusedButton() == fIndex) {
        // The rectangle is inset by 3 pixels and moves by one pixel right and down while the
        // button is pressed.
        TRect r(3, 3, Width() - 3, Height() - 3);
        if (State() == bsDown) r.Offset(1, 1);
        Canvas()->DrawFocusRect(r);
    }
}

// Reports a change of the enabled state through OnEnabledChanged after the base class has handled
// it, so the listener reads the new state. A TQxNavMenuItem uses this to follow the button it
// stands for.
void TQxNavButton::Dispatch(TMessage& message) {
    // the message's handlers may free the button with its navigator
    const TSurvival self(this);
    TQxSpeedButton::Dispatch(message);
    if (self && message.Msg == CM_ENABLEDCHANGED && OnEnabledChanged) OnEnabledChanged(this);
}

// ---- TQxNavMenuItem --------------------------------------------------------------------------------------------

TQxNavMenuItem::~TQxNavMenuItem() { UnbindNavButton(); }

// Ties the menu item to the button it replaces. OnEnabledChanged holds one handler, so a button
// can feed one menu item at a time. The free notification covers a button destroyed before the
// item; the destructor covers the opposite order. Null just unbinds.
void TQxNavMenuItem::BindNavButton(TQxNavButton* ANavButton) {
    UnbindNavButton();
    fNavButton = ANavButton;
    if (!fNavButton) return;
    fNavButton->OnEnabledChanged = TNotifyEvent(this, &TQxNavMenuItem::ButtonEnabledChanged);
    fNavButton->FreeNotification(this);
}

// Clears the button's event as well as the pointer, since the button usually outlives the item and
// would otherwise call into a destroyed object.
void TQxNavMenuItem::UnbindNavButton() {
    if (!fNavButton) return;
    fNavButton->OnEnabledChanged = TNotifyEvent();
    fNavButton->RemoveFreeNotification(this);
    fNavButton = nullptr;
}

void TQxNavMenuItem::ButtonEnabledChanged(TObject*) {
    if (fNavButton) SetEnabled(fNavButton->Enabled());
}

// The button is already being destroyed here, so its pointer is dropped without the calls
// UnbindNavButton would make on it.
void TQxNavMenuItem::Notification(TComponent* AComponent, TOperation Operation) {
    TMenuItem::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == fNavButton) fNavButton = nullptr;
}

// ---- TQxNavDataLink --------------------------------------------------------------------------------------------

TQxNavDataLink::TQxNavDataLink(TQxDBNavigator* ANav) : fNavigator(ANav) {
    // The three events are the link's whole work: each is handed on to the navigator method that
    // recomputes the enabled state of the buttons.
    OnEditingChanged = TNotifyEvent(this, &TQxNavDataLink::EditingNotify);
    OnDataSetChanged = TNotifyEvent(this, &TQxNavDataLink::DataSetNotify);
    OnActiveChanged = TNotifyEvent(this, &TQxNavDataLink::ActiveNotify);
    SetVisualControl(true);
}

// Events that arrive while the base part of the link is being torn down find a null navigator and
// do nothing.
TQxNavDataLink::~TQxNavDataLink() { fNavigator = nullptr; }

void TQxNavDataLink::EditingNotify(TObject*) {
    if (fNavigator) fNavigator->EditingChanged();
}
void TQxNavDataLink::DataSetNotify(TObject*) {
    if (fNavigator) fNavigator->DataChanged();
}
void TQxNavDataLink::ActiveNotify(TObject*) {
    if (fNavigator) fNavigator->ActiveChanged();
}

// ---- TQxDBNavigator --------------------------------------------------------------------------------------------

String TQxDBNavigator::DefaultCaption(TQxNavigateBtn AButton) {
    // Indexed by the enum from qxnbFirst to qxnbDelete, so the order of the texts must follow the
    // enum.
    static const Char* const captions[] = {u"Prvý",  u"Predchádzajúci", u"Ďalší",  u"Posledný", u"Nahor",
                                           u"Dole",  u"Hľadať",         u"Vložiť", u"Pridať",   u"Vymazať"};
    if (AButton <= qxnbDelete) return captions[AButton];
    // User buttons are numbered from 1: qxnbUser3 is two past qxnbUser1 and gives "User3".
    return u"User" + IntToStr(Integer(AButton - qxnbUser1) + 1);
}

String TQxDBNavigator::DefaultHint(TQxNavigateBtn AButton) {
    // The hints of these four buttons also name a key combination; that is text only, and KeyDown
    // does not act on those keys. The other buttons use their caption as the hint.
    switch (AButton) {
    case qxnbFind: return u"Hľadať (Ctrl+F)";
    case qxnbInsert: return u"Vložiť (Alt+Ins)";
    case qxnbAppend: return u"Pridať (Ctrl+Alt+Ins)";
    case qxnbDelete: return u"Vymazať (Alt+Del)";
    default: return DefaultCaption(AButton);
    }
}

// Builds every button once; later changes only show, hide, move or relabel them. The texts are
// filled before the buttons exist, and the data link is made before ActiveChanged needs it. No
// window handle exists yet, so the real placement waits for the Layout call in CreateWnd.
TQxDBNavigator::TQxDBNavigator(TComponent* AOwner) : TQxCustomDBNavigator(AOwner) {
    TControlStyle style = ControlStyle();
    // Without csAcceptsControls no controls can be dropped on the navigator in a designer; without
    // csSetCaption its caption does not follow its name.
    style.Exclude(csAcceptsControls);
    style.Exclude(csSetCaption);
    SetControlStyle(style);
    fDataLink = std::make_unique<TQxNavDataLink>(this);
    for (Integer i = 0; i < cQxNavButtonCount; ++i) {
        fCaptions[size_t(i)] = DefaultCaption(TQxNavigateBtn(i));
        fHints[size_t(i)] = DefaultHint(TQxNavigateBtn(i));
    }
    fConfirmText = SConfirmDeleteRow;
    Integer x = 0;
    for (TQxNavigateBtn b : kCreationOrder) {
        // The navigator is both owner and parent: ownership frees the buttons with it, and the
        // parent is what TQxNavButton::Paint looks up to find the focused button.
        auto* button = new TQxNavButton(this);
        button->SetFlat(IsMoveButton(b));
        button->SetIndex(b);
        button->SetVisible((fVisibleButtons & QxBtn(b)) != 0);
        button->SetBounds(x, 0, fMinBtnSize.X, fMinBtnSize.Y);
        // A button narrower than its caption shows an ellipsis instead of cut letters.
        button->SetDrawTextFlags(button->DrawTextFlags() | DT_END_ELLIPSIS);
        button->OnClick = TNotifyEvent(this, &TQxDBNavigator::ButtonClick);
        button->OnMouseDown = TMouseEvent(this, &TQxDBNavigator::ButtonMouseDown);
        button->SetParent(this);
        // Captioned buttons are drawn as links, in the style manager's link colours when it exists
        // and in the system colours otherwise.
        if (!IsMoveButton(b)) {
            button->SetDrawAsLink(true);
            button->SetDrawAsLinkEnabledColor(StyleColor(u"zcl_LabelLink", clHotLight));
            button->SetDrawAsLinkDisabledColor(StyleColor(u"zcl_LabelLinkDisabled", clGrayText));
        }
        button->SetImageListName(u"DBNavigatorImages2020");
        // under the mouse the glyph and caption look pressed
        button->SetDrawHotAsExclusive(true);
        static const Integer images[] = {2, 0, 1, 3, 5, 6, 4};
        // The table is indexed by the enum and gives positions in the image list: qxnbFirst is 0
        // and takes image 2, qxnbPrior is 1 and takes image 0. Captioned buttons get no image.
        if (IsMoveButton(b)) button->SetImageIndex(images[b]);
        fButtons[b] = button;
        x += fMinBtnSize.X;
    }
    // The "Viac" button opens the menu of buttons that do not fit. It stays hidden with no size
    // until BuildOverflowMenu needs it, and it is not part of fButtons, so the data state does not
    // disable it.
    fDropDownButton = new TQxNavButton(this);
    fDropDownButton->SetFlat(false);
    fDropDownButton->SetVisible(false);
    fDropDownButton->SetBounds(x, 0, fMinBtnSize.X, fMinBtnSize.Y);
    fDropDownButton->OnClick = TNotifyEvent(this, &TQxDBNavigator::DropDownClick);
    fDropDownButton->SetParent(this);
    fDropDownButton->SetLayout(blGlyphRight);
    fDropDownButton->SetCaption(u"Viac");
    fDropDownButton->SetHint(u"Ďalšie voľby ...");
    fDropDownButton->SetParentFont(true);
    fDropDownButton->SetMarkDropDown(true);
    fDropDownMenu = new TQxPopupMenu(this);
    fDropDownButton->SetDropDownMenu(fDropDownMenu);
    fDropDownButton->SetBounds(0, 0, 0, 0);
    UpdateButtonTexts();
    // Prior and Next are the buttons that repeat while held; see TQxNavButton::MouseDown.
    fButtons[qxnbPrior]->SetNavStyle(fButtons[qxnbPrior]->NavStyle() | (1u << nsAllowTimer));
    fButtons[qxnbNext]->SetNavStyle(fButtons[qxnbNext]->NavStyle() | (1u << nsAllowTimer));
    SetBounds(Left(), Top(), 241, 25);
    SetFullRepaint(false);
    // No data source is attached yet, so this leaves the dataset buttons disabled from the start.
    ActiveChanged();
}

// The data link goes first, so that no dataset event reaches a navigator that is half destroyed.
// The buttons are owned components and are freed by the base class; here only the pointers are
// cleared.
TQxDBNavigator::~TQxDBNavigator() {
    fDataLink.reset();
    for (auto*& b : fButtons) b = nullptr;
}

HRESULT TQxDBNavigator::QueryInterface(const TGUID& iid, void** obj) {
    // Adds the data link interface to those the base class answers, so that other code can find
    // the navigator through it and switch its link on or off.
    if (iid == IQxDataLinkControl::IID) {
        *obj = static_cast<IQxDataLinkControl*>(this);
        return S_OK;
    }
    return TQxCustomDBNavigator::QueryInterface(iid, obj);
}

bool TQxDBNavigator::GetDataLinkEnabled() { return fDataLink->GetEnabled(); }
void TQxDBNavigator::SetDataLinkEnabled(bool AValue) { fDataLink->SetEnabled(AValue); }

TDataSource* TQxDBNavigator::DataSource() const { return fDataLink->DataSource(); }

// Moves the free notification from the old source to the new one, so that Notification can detach
// a source destroyed first. ActiveChanged is skipped while a form is loading, because Loaded calls
// it once all properties are in place.
void TQxDBNavigator::SetDataSource(TDataSource* AValue) {
    if (TDataSource* old = fDataLink->DataSource()) old->RemoveFreeNotification(this);
    // OnChangeEnabled, which the link's change runs too, may free the navigator
    const TSurvival self(this);
    fDataLink->SetDataSource(AValue);
    if (!self) return;
    if (!LoadingNow()) ActiveChanged();
    if (self && AValue) AValue->FreeNotification(this);
}

// Setting the flags is not enough: the remaining buttons have to close the gaps, which the final
// Relayout does. The loop ends early if a handler frees the navigator.
void TQxDBNavigator::SetVisibleButtons(TQxButtonSet AValue) {
    fVisibleButtons = AValue;
    // each button shown or hidden realigns the navigator, whose handlers may free it
    const TSurvival self(this);
    for (Integer i = 0; i < cQxNavButtonCount && self; ++i)
        if (fButtons[size_t(i)]) fButtons[size_t(i)]->SetVisible((fVisibleButtons & QxBtn(TQxNavigateBtn(i))) != 0);
    if (self) Relayout();
}

void TQxDBNavigator::SetBtnWidth(Integer AValue) {
    fBtnWidth = AValue;
    if (Designing()) Relayout();
    else Invalidate();
}

// This width applies to each visible move button; captioned buttons are measured by their text
// instead.
void TQxDBNavigator::SetBtnMoveWidth(Integer AValue) {
    fBtnMoveWidth = AValue;
    Relayout();
}

void TQxDBNavigator::SetBtnCaptionType(TQxNavButtonCaptionType AValue) {
    if (AValue == fBtnCaptionType) return;
    fBtnCaptionType = AValue;
    Relayout();
}

void TQxDBNavigator::SetBtnMoveCaptionType(TQxNavButtonCaptionType AValue) {
    if (AValue == fBtnMoveCaptionType) return;
    fBtnMoveCaptionType = AValue;
    Relayout();
}

// Common end of the property setters that change the geometry or the texts. Layout returns without
// doing anything while loading or without a handle; the repaint is requested either way.
void TQxDBNavigator::Relayout() {
    // the layout's realigns run the navigator's handlers, which may free it
    const TSurvival self(this);
    Layout();
    if (self) Invalidate();
}

void TQxDBNavigator::SetCaption(TQxNavigateBtn AButton, const String& AValue) {
    if (fCaptions[AButton] == AValue) return;
    fCaptions[AButton] = AValue;
    UpdateButtonTexts();
}

void TQxDBNavigator::SetHint(TQxNavigateBtn AButton, const String& AValue) {
    if (fHints[AButton] == AValue) return;
    fHints[AButton] = AValue;
    UpdateButtonTexts();
}

// Tells the form writer whether the caption differs from its default. A form without a stored
// caption shows whatever DefaultCaption returns, so changing a default text also changes such
// forms.
bool TQxDBNavigator::IsCaptionStored(TQxNavigateBtn AButton) const {
    return fCaptions[AButton] != DefaultCaption(AButton);
}
bool TQxDBNavigator::IsHintStored(TQxNavigateBtn AButton) const { return fHints[AButton] != DefaultHint(AButton); }

// ReadOnly enters into the state of the editing and row-moving buttons, so all states are computed
// again.
void TQxDBNavigator::SetReadOnly(bool AValue) {
    if (AValue == fReadOnly) return;
    fReadOnly = AValue;
    ActiveChanged();
}

// The two grid links exclude each other: changing one clears the other. Assigning the value
// already held returns first, so setting null on a link that is already null keeps the other grid.
void TQxDBNavigator::SetQxMultiGrid(TComponent* AValue) {
    if (AValue == fQxMultiGrid) return;
    fQxMultiGrid = AValue;
    fQxDBGrid = nullptr;
    if (AValue) AValue->FreeNotification(this);
}

void TQxDBNavigator::SetQxDBGrid(TComponent* AValue) {
    if (AValue == fQxDBGrid) return;
    fQxDBGrid = AValue;
    fQxMultiGrid = nullptr;
    if (AValue) AValue->FreeNotification(this);
}

// The grid is stored as a plain component and asked for its navigator interface on each use. The
// result is null both when no grid is set and when the component does not offer the interface, so
// callers must test it.
IQxNavigatorGrid* TQxDBNavigator::LinkedMultiGrid() const { return dynamic_cast<IQxNavigatorGrid*>(fQxMultiGrid); }
IQxNavigatorGrid* TQxDBNavigator::LinkedDBGrid() const { return dynamic_cast<IQxNavigatorGrid*>(fQxDBGrid); }

// Drops every pointer to a component that is being destroyed. Buttons can be freed from outside
// too, which is why the rest of the code tests fButtons entries for null. The data link is tested
// because notifications can also arrive when it does not exist.
void TQxDBNavigator::Notification(TComponent* AComponent, TOperation Operation) {
    TQxCustomDBNavigator::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (fDataLink && AComponent == fDataLink->DataSource()) fDataLink->SetDataSource(nullptr);
    if (AComponent == fQxMultiGrid) fQxMultiGrid = nullptr;
    if (AComponent == fQxDBGrid) fQxDBGrid = nullptr;
    if (AComponent == fDropDownMenu) fDropDownMenu = nullptr;
    if (AComponent == fDropDownButton) fDropDownButton = nullptr;
    for (auto*& b : fButtons)
        if (AComponent == b) b = nullptr;
}

// Writes the hints to all buttons, but captions only to a group whose caption type is text. There
// an empty bitmap replaces the glyph so that the caption stands alone. In a glyph group the
// button's caption is not touched, so BuildOverflowMenu may have to take the text from fCaptions.
void TQxDBNavigator::UpdateButtonTexts() {
    for (Integer i = 0; i < cQxNavButtonCount; ++i) {
        TQxNavButton* button = fButtons[size_t(i)];
        if (!button) continue;
        const auto b = TQxNavigateBtn(i);
        button->SetHint(fHints[b]);
        if ((IsMoveButton(b) && fBtnMoveCaptionType == qxnbtText) || (!IsMoveButton(b) && fBtnCaptionType == qxnbtText)) {
            TBitmap empty;
            button->SetGlyph(&empty);
            button->SetCaption(fCaptions[b]);
        }
    }
}

// Places the buttons from left to right: move buttons with a fixed width, a gap of 35, then
// captioned buttons with their measured widths. It runs again on each resize, and starts by
// undoing what an earlier overflow hid. With seven move buttons of 24 visible, the captioned ones
// start at 7 * 24 + 35 = 203.
void TQxDBNavigator::Layout() {
    // a button freed from outside leaves a gap the layout cannot place
    const bool whole =
        fDropDownButton && std::all_of(fButtons.begin(), fButtons.end(), [](TQxNavButton* b) { return b; });
    if (LoadingNow() || !HandleAllocated() || !whole) return;
    // each button moved or shown realigns the navigator, whose handlers (and its own resize's) may free it
    const TSurvival self(this);
    // widths come from form files and may be anything: summed wide, placed no further than a control can be
    int64_t x = 0;
    // The sum is kept in 64 bits so that extreme widths cannot overflow it; only the value handed
    // to a control is cut to the largest extent allowed.
    const auto at = [](int64_t AX) { return Integer(std::min<int64_t>(AX, cMaxControlExtent)); };
    for (TQxNavigateBtn b : kMoveButtons) {
        TQxNavButton* button = fButtons[b];
        if (!button) return;
        if (fVisibleButtons & QxBtn(b)) {
            button->SetBounds(at(x), 0, fBtnMoveWidth, Height());
            x += fBtnMoveWidth;
        } else {
            // A hidden button is parked just past the right edge with no size, so it takes no room
            // even if something shows it.
            button->SetBounds(Width() + 1, 0, 0, 0);
        }
        if (!self) return;
    }
    x += 35;
    // The overflow pass starts from this position again; the move buttons before it never go into
    // the menu.
    const Integer start = at(x);
    if (!fDropDownButton) return;
    // BuildOverflowMenu may have hidden buttons during an earlier layout. Everything is set back
    // to the VisibleButtons state first, so a navigator that grew wider gets its buttons back.
    fDropDownButton->SetVisible(false);
    for (Integer i = 0; i < cQxNavButtonCount; ++i) {
        if (!self) return;
        if (TQxNavButton* button = fButtons[size_t(i)])
            button->SetVisible((fVisibleButtons & QxBtn(TQxNavigateBtn(i))) != 0);
    }
    if (!self) return;
    // Captions must be in place before the loop below, because GetOptimalWidth measures the
    // button's current caption.
    UpdateButtonTexts();
    for (TQxNavigateBtn b : kTextButtons) {
        if (!self) return;
        TQxNavButton* button = fButtons[b];
        if (!button) return;
        if (fVisibleButtons & QxBtn(b)) {
            const Integer w = button->GetOptimalWidth();
            button->SetBounds(at(x), 0, w, Height());
            x += w;
        } else {
            button->SetBounds(Width() + 1, 0, 0, 0);
        }
    }
    if (!self) return;
    // A left-aligned navigator grows to fit its buttons; with another alignment the width is taken
    // as given and the surplus goes to the menu. At design time neither happens, so all buttons
    // stay in the row.
    if (!Designing() && x > Width()) {
        if (Align() == alLeft) SetWidth(at(x));
        else BuildOverflowMenu(start);
        if (!self) return;
    }
    UpdateButtonTexts();
}

// Walks the captioned buttons again from AStart and keeps those that fit together with the
// drop-down button. From the first that does not fit, all later ones become menu items, which
// preserves their order. Returns the right edge reached, or AStart if the navigator or the
// drop-down button is gone before the walk starts.
Integer TQxDBNavigator::BuildOverflowMenu(Integer AStart) {
    // the buttons hidden and moved realign the navigator, whose handlers may free it
    const TSurvival self(this);
    // The old items must go before new ones are bound. A button has a single OnEnabledChanged
    // slot, and an old item unbinding later would empty the slot a new item has taken.
    fDropDownMenu->Items()->Clear();
    fDropDownButton->SetWidth(fDropDownButton->GetOptimalWidth());
    if (!self || !fDropDownButton) return AStart;
    const Integer more = fDropDownButton->Width();
    int64_t x = AStart;
    bool overflowed = false;
    for (TQxNavigateBtn b : kTextButtons) {
        if (!self || !fDropDownMenu || !fDropDownButton) break;
        if (!(fVisibleButtons & QxBtn(b))) continue;
        TQxNavButton* button = fButtons[b];
        if (!button) break;
        auto addItem = [&] {
            // The item copies the button's caption and enabled state and then follows the latter
            // through BindNavButton. Hiding the button comes last, because the realignment it
            // causes may free the navigator; the caller tests for that next.
            auto* item = new TQxNavMenuItem(fDropDownMenu);
            item->SetCaption(button->Caption().empty() ? fCaptions[b] : button->Caption());
            item->Tag = b;
            item->SetEnabled(button->Enabled());
            item->OnClick = TNotifyEvent(this, &TQxDBNavigator::MenuClick);
            item->BindNavButton(button);
            fDropDownMenu->Items()->Add(item);
            button->SetVisible(false);
        };
        // Once one button has gone to the menu, the rest follow even if a narrower one would still
        // fit.
        if (overflowed) {
            addItem();
        } else if (Width() < x + button->Width() + more) {
            // Room for the drop-down button is reserved with every test. With x = 203, a drop-down
            // width of 60, a navigator width of 400 and buttons of 70, the first fits (333), while
            // the second would need 273 + 70 + 60 = 403. So the drop-down button goes to 273 and
            // the second and later buttons go to the menu.
            addItem();
            if (!self || !fDropDownButton) break;
            fDropDownButton->SetBounds(Integer(std::min<int64_t>(x, cMaxControlExtent)), fDropDownButton->Top(), more, Height());
            if (!self || !fDropDownButton) break;
            fDropDownButton->SetMarkDropDown(true);
            fDropDownButton->SetVisible(true);
            overflowed = true;
            x += more;
        } else {
            x += button->Width();
        }
    }
    return Integer(std::min<int64_t>(x, cMaxControlExtent));
}

void TQxDBNavigator::DropDownClick(TObject*) {
    // The menu is opened by the button itself; at design time the click must not open it.
    if (!Designing()) fDropDownButton->CheckBtnMenuDropDown();
}

void TQxDBNavigator::MenuClick(TObject* Sender) {
    // Clicks the hidden button instead of calling BtnClick directly, so a menu choice takes the
    // same path as a press. If the button has been freed, the item's pointer is null and nothing
    // happens.
    if (auto* item = dynamic_cast<TQxNavMenuItem*>(Sender))
        if (TQxNavButton* button = item->NavButton()) button->Click();
}

// The first moment with a window handle. Earlier Layout calls returned without placing anything.
void TQxDBNavigator::CreateWnd() {
    TQxCustomDBNavigator::CreateWnd();
    Layout();
}

// Catches up on what the setters put off while the form was loading: first the placement, then the
// enabled states. The navigator is tested after each step.
void TQxDBNavigator::Loaded() {
    // the layout's realigns and OnChangeEnabled may free the navigator
    const TSurvival self(this);
    TQxCustomDBNavigator::Loaded();
    if (!self) return;
    Layout();
    if (!self) return;
    ActiveChanged();
    if (!self) return;
    for (auto* b : fButtons)
        if (b) b->SetParentFont(true);
}

// Handles the messages that affect placement, colour, focus drawing and enabling; all others go to
// the base class.
void TQxDBNavigator::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_SIZE: {
        // the realignment's handlers may free the navigator
        const TSurvival self(this);
        TQxCustomDBNavigator::Dispatch(message);
        if (!self) return;
        // The base class goes first so that Width and Height are current when the buttons are
        // placed again.
        Layout();
        message.Result = 0;
        return;
    }
    case WM_GETDLGCODE:
        // Without this answer a dialog would use the arrow keys to move the focus to another
        // control, and KeyDown would not see them.
        message.Result = DLGC_WANTARROWS;
        return;
    case QM_RECOLOR:
        // Under a custom style the panel takes its default colour; without one it is fixed to the
        // button face colour.
        if (TStyleManager::IsCustomStyleActive()) {
            SetPanelColor(pcDefault);
        } else {
            SetPanelColor(pcCustomStrict);
            SetColor(clBtnFace);
        }
        return;
    case CM_ENABLEDCHANGED: {
        const TSurvival self(this);
        TQxCustomDBNavigator::Dispatch(message);
        // The navigator's own Enabled state is part of every dataset button's state, so they are
        // all computed again. While loading this waits for Loaded.
        if (self && !LoadingNow()) ActiveChanged();
        return;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        // the OnExit that the focus's going brings may free the navigator
        const TSurvival self(this);
        TQxCustomDBNavigator::Dispatch(message);
        // The focus rectangle depends on whether the navigator's window has the focus, so the
        // button that carries it must be redrawn both when the focus comes and when it goes.
        if (self) RepaintButton(fFocusedButton);
        return;
    }
    default:
        TQxCustomDBNavigator::Dispatch(message);
    }
}

// ---- enabling

bool TQxDBNavigator::HasRecord() const {
    // An inactive link is ruled out first; only then is the dataset asked whether it is empty.
    if (!fDataLink->Active()) return false;
    TDataSet* ds = fDataLink->DataSet();
    return ds && !ds->IsEmpty();
}

bool TQxDBNavigator::EnableButton(TQxNavigateBtn AButton, bool AEnabled) {
    // a button freed from outside is left out
    if (!fButtons[AButton]) return true;
    // the button's handlers, and this navigator's as the button changes, may free the navigator
    const TSurvival self(this);
    // The result says whether the navigator still exists, not whether the button was enabled. On
    // false the caller must return at once without touching a member.
    fButtons[AButton]->SetEnabled(AEnabled);
    return static_cast<bool>(self);
}

// Recomputes the states that depend on the position in the dataset. All conditions are worked out
// before the first button changes, because the handlers run by a change may free the navigator or
// its data source.
void TQxDBNavigator::DataChanged() {
    const bool a = Enabled() && fDataLink->Active();
    TDataSet* ds = fDataLink->DataSet();
    const bool up = a && ds && !ds->Bof();
    const bool dn = a && ds && !ds->Eof();
    const bool hasRec = HasRecord();
    const bool m = !fReadOnly && a && ds && ds->CanModify();
    // First and Prior need a row before the current one, Next and Last one after it; Up and Down
    // also need a navigator that is not read-only. Find needs a record and a linked grid, and
    // Delete a record in a dataset that can be modified. Within ActiveChanged, EditingChanged then
    // sets Insert and Append by the stricter condition.
    const std::pair<TQxNavigateBtn, bool> states[] = {
        {qxnbFirst, up},
        {qxnbPrior, up},
        {qxnbNext, dn},
        {qxnbLast, dn},
        {qxnbUp, up && !fReadOnly},
        {qxnbDown, dn && !fReadOnly},
        {qxnbFind, hasRec && (fQxMultiGrid || fQxDBGrid)},
        {qxnbDelete, m && hasRec},
        {qxnbInsert, !fReadOnly},
        {qxnbAppend, !fReadOnly},
    };
    for (const auto& [button, enabled] : states)
        if (!EnableButton(button, enabled)) return;
    if (OnChangeEnabled) OnChangeEnabled(this);
}

// Sets only Insert and Append, which need an active, modifiable dataset but no record, so they
// stay usable on an empty one.
void TQxDBNavigator::EditingChanged() {
    TDataSet* ds = fDataLink->DataSet();
    const bool m = !fReadOnly && Enabled() && fDataLink->Active() && ds && ds->CanModify();
    if (!EnableButton(qxnbInsert, m) || !EnableButton(qxnbAppend, m)) return;
    if (OnChangeEnabled) OnChangeEnabled(this);
}

// Full recomputation, used when the link, ReadOnly or Enabled changes. With an active dataset
// OnChangeEnabled runs three times, from DataChanged, from EditingChanged and at the end, so its
// handler must bear repeated calls.
void TQxDBNavigator::ActiveChanged() {
    // OnChangeEnabled may free the navigator
    const TSurvival self(this);
    if (Enabled() && fDataLink->Active()) {
        DataChanged();
        if (!self) return;
        EditingChanged();
        if (!self) return;
    } else {
        // The range ends at qxnbDelete: user buttons are not disabled here, because their state
        // belongs to the application.
        for (Integer i = qxnbFirst; i <= qxnbDelete; ++i)
            if (!EnableButton(TQxNavigateBtn(i), false)) return;
    }
    // Flagged user buttons are enabled after the earlier OnChangeEnabled calls, so this overrides
    // what a handler did to them there. The last OnChangeEnabled below still has the final word.
    for (Integer n = 1; n <= 9; ++n)
        if (fAllwaysEnabledUser[size_t(n - 1)] && !EnableButton(TQxNavigateBtn(qxnbUser1 + n - 1), true)) return;
    // The drop-down button stays usable even when the dataset is closed; its items show the state
    // of their own buttons.
    if (fDropDownButton) fDropDownButton->SetEnabled(true);
    if (self && OnChangeEnabled) OnChangeEnabled(this);
}

// ---- actions

void TQxDBNavigator::ButtonClick(TObject* Sender) {
    // The test for usable windows starts at the navigator's parent and does not look at the button
    // itself, so a button hidden in the overflow menu can still be clicked by MenuClick.
    auto* button = dynamic_cast<TQxNavButton*>(Sender);
    if (!button) return;
    // a click on a navigator whose window is not really usable does nothing
    for (TControl* p = Parent(); p; p = p->Parent())
        if (!p->Enabled() || !p->Visible()) return;
    BtnClick(button->Index());
}

// Runs OnBeforeClick, BeforeAction, the action and OnClick in this order. With no source or an
// inactive one, BeforeAction and the action are left out but OnClick still runs, which is how user
// buttons work without data. The events are not raised at design time.
void TQxDBNavigator::BtnClick(TQxNavigateBtn AIndex) {
    // the click's handlers (and the dataset's, while the action runs) may free the navigator with its form
    const TSurvival self(this);
    auto freed = [self] { return !self; };
    if (!Designing() && OnBeforeClick) OnBeforeClick(this, AIndex);
    if (freed()) return;
    TDataSource* source = DataSource();
    if (source && source->State() != dsInactive) {
        // A handler that clears allow cancels the action and OnClick as well.
        bool allow = true;
        if (!Designing() && BeforeAction) BeforeAction(this, AIndex, allow);
        if (freed() || !allow) return;
        // ... or free the data source or its dataset: then there is nothing to act on
        source = DataSource();
        if (TDataSet* ds = source ? source->DataSet() : nullptr) {
            switch (AIndex) {
            case qxnbFirst: ds->First(); break;
            case qxnbPrior: ds->Prior(); break;
            case qxnbNext: ds->Next(); break;
            case qxnbLast: ds->Last(); break;
            case qxnbUp: MoveRecords(false); break;
            case qxnbDown: MoveRecords(true); break;
            case qxnbFind:
                // At most one of the two grids is set, so one search runs at most; with neither,
                // Find does nothing.
                if (IQxNavigatorGrid* grid = LinkedMultiGrid()) grid->FindValueInGrid();
                if (IQxNavigatorGrid* grid = LinkedDBGrid()) grid->FindValueInGrid();
                break;
            case qxnbInsert: ds->Insert(); break;
            case qxnbAppend: CFxDataset::Append(ds); break;
            case qxnbDelete: {
                // A linked grid takes over the whole deletion, and ConfirmDelete and ConfirmText
                // are not consulted here. They apply only when the navigator deletes the record
                // itself.
                IQxNavigatorGrid* grid = LinkedMultiGrid() ? LinkedMultiGrid() : LinkedDBGrid();
                if (grid) {
                    grid->DoDelete();
                } else {
                    // With ConfirmDelete off no question is asked. A message box result of 2
                    // counts as cancelled; any other result deletes the record.
                    const bool cancelled =
                        fConfirmDelete &&
                        ShowMsgBox(u"Potvrdenie", fConfirmText, QRLMessageBox::mdConfirm,
                                   QRLMessageBox::mdbOkCancel, 0, {}, ParentForm(), false, 0) == 2;
                    if (!cancelled) ds->Delete();
                }
                break;
            }
            // User buttons have no built-in action; their work is done in the events.
            default: break;
            }
        }
        if (freed()) return;
    }
    if (!Designing() && OnClick) OnClick(this, AIndex);
}

// Supplies the value names for the two published caption-type properties.
QX_DEFINE_ENUM_TYPEINFO(TQxNavButtonCaptionType, qxnbtText, qxnbtGlypth)

const TPublishedInfo* TQxDBNavigator::QxPublishedInfo() {
    using N = TQxDBNavigator;
    // The property names are what form files contain, so renaming one breaks the loading of saved
    // forms. A value equal to its Default is not written, so each default must match what a newly
    // made navigator has, or the setting is lost on reload.
    return QxPublish<N>([](TPublisher<N>& p) {
        p.Property(u"DataSource", &N::DataSource, &N::SetDataSource);
        p.Property(u"VisibleButtons", &N::VisibleButtons, &N::SetVisibleButtons).Default(cQxDefaultVisibleButtons);
        p.Property(u"DragCursor", &N::DragCursor, &N::SetDragCursor).Default(crDrag).Idents(CursorToIdent, IdentToCursor);
        p.Property(u"DragMode", &N::DragMode, &N::SetDragMode).Default(dmManual);
        p.Property(u"Ctl3D", &N::Ctl3D, &N::SetCtl3D).Stored(&N::IsCtl3DStored);
        p.Property(u"ParentCtl3D", &N::ParentCtl3D, &N::SetParentCtl3D).Default(true);
        p.Property(u"ParentShowHint", &N::ParentShowHint, &N::SetParentShowHint).Default(true);
        p.Property(u"PopupMenu", &N::PopupMenu, &N::SetPopupMenu);
        p.Property(u"ConfirmDelete", &N::ConfirmDelete, &N::SetConfirmDelete).Default(true);
        // made without full repaints: only a navigator that has them writes it
        p.Property(u"FullRepaint", &N::FullRepaint, &N::SetFullRepaint).Default(false);
        p.Property(u"QxMultiGrid", &N::QxMultiGrid, &N::SetQxMultiGrid);
        p.Property(u"QxDBGrid", &N::QxDBGrid, &N::SetQxDBGrid);
        p.Property(u"BtnCaptionType", &N::BtnCaptionType, &N::SetBtnCaptionType).Default(qxnbtText);
        p.Property(u"BtnMoveCaptionType", &N::BtnMoveCaptionType, &N::SetBtnMoveCaptionType).Default(qxnbtGlypth);
        p.Property(u"BtnWidth", &N::BtnWidth, &N::SetBtnWidth).Default(50);
        p.Property(u"BtnMoveWidth", &N::BtnMoveWidth, &N::SetBtnMoveWidth).Default(24);
        // The default question is compared by text in IsConfirmTextStored, so a form keeps only a
        // question of its own.
        p.Property(u"ConfirmText", &N::ConfirmText, &N::SetConfirmText).Stored(&N::IsConfirmTextStored);
        p.Property(u"ReadOnly", &N::ReadOnly, &N::SetReadOnly).Default(false);
        p.Property(u"OnClick", &N::OnClick, &N::OnClick);
        p.Property(u"OnBeforeClick", &N::OnBeforeClick, &N::OnBeforeClick);
        p.Property(u"OnChangeEnabled", &N::OnChangeEnabled, &N::OnChangeEnabled);
        p.Property(u"OnDblClick", &N::OnDblClick, &N::OnDblClick);
        p.Property(u"OnDragDrop", &N::OnDragDrop, &N::OnDragDrop);
        p.Property(u"OnDragOver", &N::OnDragOver, &N::OnDragOver);
        p.Property(u"OnEndDrag", &N::OnEndDrag, &N::OnEndDrag);
        p.Property(u"OnEnter", &N::OnEnter, &N::OnEnter);
        p.Property(u"OnExit", &N::OnExit, &N::OnExit);
        p.Property(u"OnResize", &N::OnResize, &N::OnResize);
        p.Property(u"OnStartDrag", &N::OnStartDrag, &N::OnStartDrag);
        p.Property(u"BeforeAction", &N::BeforeAction, &N::BeforeAction);
        p.Property(u"OnMoveUp", &N::OnMoveUp, &N::OnMoveUp);
        p.Property(u"OnMoveDown", &N::OnMoveDown, &N::OnMoveDown);
        // From here on, captions, hints and the always-enabled flags are published one property
        // per button. Template accessors fix the button at compile time, because a published
        // property cannot take an index. Each caption and hint is written only when it differs
        // from its default.
        p.Property(u"CaptionFirst", &N::CaptionOf<qxnbFirst>, &N::SetCaptionOf<qxnbFirst>).Stored(&N::CaptionOfStored<qxnbFirst>);
        p.Property(u"CaptionPrior", &N::CaptionOf<qxnbPrior>, &N::SetCaptionOf<qxnbPrior>).Stored(&N::CaptionOfStored<qxnbPrior>);
        p.Property(u"CaptionNext", &N::CaptionOf<qxnbNext>, &N::SetCaptionOf<qxnbNext>).Stored(&N::CaptionOfStored<qxnbNext>);
        p.Property(u"CaptionLast", &N::CaptionOf<qxnbLast>, &N::SetCaptionOf<qxnbLast>).Stored(&N::CaptionOfStored<qxnbLast>);
        p.Property(u"CaptionInsert", &N::CaptionOf<qxnbInsert>, &N::SetCaptionOf<qxnbInsert>).Stored(&N::CaptionOfStored<qxnbInsert>);
        p.Property(u"CaptionAppend", &N::CaptionOf<qxnbAppend>, &N::SetCaptionOf<qxnbAppend>).Stored(&N::CaptionOfStored<qxnbAppend>);
        p.Property(u"CaptionDelete", &N::CaptionOf<qxnbDelete>, &N::SetCaptionOf<qxnbDelete>).Stored(&N::CaptionOfStored<qxnbDelete>);
        p.Property(u"CaptionUp", &N::CaptionOf<qxnbUp>, &N::SetCaptionOf<qxnbUp>).Stored(&N::CaptionOfStored<qxnbUp>);
        p.Property(u"CaptionDown", &N::CaptionOf<qxnbDown>, &N::SetCaptionOf<qxnbDown>).Stored(&N::CaptionOfStored<qxnbDown>);
        p.Property(u"CaptionFind", &N::CaptionOf<qxnbFind>, &N::SetCaptionOf<qxnbFind>).Stored(&N::CaptionOfStored<qxnbFind>);
        p.Property(u"CaptionUser1", &N::CaptionOf<qxnbUser1>, &N::SetCaptionOf<qxnbUser1>).Stored(&N::CaptionOfStored<qxnbUser1>);
        p.Property(u"CaptionUser2", &N::CaptionOf<qxnbUser2>, &N::SetCaptionOf<qxnbUser2>).Stored(&N::CaptionOfStored<qxnbUser2>);
        p.Property(u"CaptionUser3", &N::CaptionOf<qxnbUser3>, &N::SetCaptionOf<qxnbUser3>).Stored(&N::CaptionOfStored<qxnbUser3>);
        p.Property(u"CaptionUser4", &N::CaptionOf<qxnbUser4>, &N::SetCaptionOf<qxnbUser4>).Stored(&N::CaptionOfStored<qxnbUser4>);
        p.Property(u"CaptionUser5", &N::CaptionOf<qxnbUser5>, &N::SetCaptionOf<qxnbUser5>).Stored(&N::CaptionOfStored<qxnbUser5>);
        p.Property(u"CaptionUser6", &N::CaptionOf<qxnbUser6>, &N::SetCaptionOf<qxnbUser6>).Stored(&N::CaptionOfStored<qxnbUser6>);
        p.Property(u"CaptionUser7", &N::CaptionOf<qxnbUser7>, &N::SetCaptionOf<qxnbUser7>).Stored(&N::CaptionOfStored<qxnbUser7>);
        p.Property(u"CaptionUser8", &N::CaptionOf<qxnbUser8>, &N::SetCaptionOf<qxnbUser8>).Stored(&N::CaptionOfStored<qxnbUser8>);
        p.Property(u"CaptionUser9", &N::CaptionOf<qxnbUser9>, &N::SetCaptionOf<qxnbUser9>).Stored(&N::CaptionOfStored<qxnbUser9>);
        p.Property(u"HintFirst", &N::HintOf<qxnbFirst>, &N::SetHintOf<qxnbFirst>).Stored(&N::HintOfStored<qxnbFirst>);
        p.Property(u"HintPrior", &N::HintOf<qxnbPrior>, &N::SetHintOf<qxnbPrior>).Stored(&N::HintOfStored<qxnbPrior>);
        p.Property(u"HintNext", &N::HintOf<qxnbNext>, &N::SetHintOf<qxnbNext>).Stored(&N::HintOfStored<qxnbNext>);
        p.Property(u"HintLast", &N::HintOf<qxnbLast>, &N::SetHintOf<qxnbLast>).Stored(&N::HintOfStored<qxnbLast>);
        p.Property(u"HintInsert", &N::HintOf<qxnbInsert>, &N::SetHintOf<qxnbInsert>).Stored(&N::HintOfStored<qxnbInsert>);
        p.Property(u"HintAppend", &N::HintOf<qxnbAppend>, &N::SetHintOf<qxnbAppend>).Stored(&N::HintOfStored<qxnbAppend>);
        p.Property(u"HintDelete", &N::HintOf<qxnbDelete>, &N::SetHintOf<qxnbDelete>).Stored(&N::HintOfStored<qxnbDelete>);
        p.Property(u"HintUp", &N::HintOf<qxnbUp>, &N::SetHintOf<qxnbUp>).Stored(&N::HintOfStored<qxnbUp>);
        p.Property(u"HintDown", &N::HintOf<qxnbDown>, &N::SetHintOf<qxnbDown>).Stored(&N::HintOfStored<qxnbDown>);
        p.Property(u"HintFind", &N::HintOf<qxnbFind>, &N::SetHintOf<qxnbFind>).Stored(&N::HintOfStored<qxnbFind>);
        p.Property(u"HintUser1", &N::HintOf<qxnbUser1>, &N::SetHintOf<qxnbUser1>).Stored(&N::HintOfStored<qxnbUser1>);
        p.Property(u"HintUser2", &N::HintOf<qxnbUser2>, &N::SetHintOf<qxnbUser2>).Stored(&N::HintOfStored<qxnbUser2>);
        p.Property(u"HintUser3", &N::HintOf<qxnbUser3>, &N::SetHintOf<qxnbUser3>).Stored(&N::HintOfStored<qxnbUser3>);
        p.Property(u"HintUser4", &N::HintOf<qxnbUser4>, &N::SetHintOf<qxnbUser4>).Stored(&N::HintOfStored<qxnbUser4>);
        p.Property(u"HintUser5", &N::HintOf<qxnbUser5>, &N::SetHintOf<qxnbUser5>).Stored(&N::HintOfStored<qxnbUser5>);
        p.Property(u"HintUser6", &N::HintOf<qxnbUser6>, &N::SetHintOf<qxnbUser6>).Stored(&N::HintOfStored<qxnbUser6>);
        p.Property(u"HintUser7", &N::HintOf<qxnbUser7>, &N::SetHintOf<qxnbUser7>).Stored(&N::HintOfStored<qxnbUser7>);
        p.Property(u"HintUser8", &N::HintOf<qxnbUser8>, &N::SetHintOf<qxnbUser8>).Stored(&N::HintOfStored<qxnbUser8>);
        p.Property(u"HintUser9", &N::HintOf<qxnbUser9>, &N::SetHintOf<qxnbUser9>).Stored(&N::HintOfStored<qxnbUser9>);
        // The template number is the user button's number from 1 to 9, while fAllwaysEnabledUser
        // is indexed from 0, as ActiveChanged shows.
        p.Property(u"AllwaysEnabledUser1", &N::AllwaysEnabledUserOf<1>, &N::SetAllwaysEnabledUserOf<1>).Default(false);
        p.Property(u"AllwaysEnabledUser2", &N::AllwaysEnabledUserOf<2>, &N::SetAllwaysEnabledUserOf<2>).Default(false);
        p.Property(u"AllwaysEnabledUser3", &N::AllwaysEnabledUserOf<3>, &N::SetAllwaysEnabledUserOf<3>).Default(false);
        p.Property(u"AllwaysEnabledUser4", &N::AllwaysEnabledUserOf<4>, &N::SetAllwaysEnabledUserOf<4>).Default(false);
        p.Property(u"AllwaysEnabledUser5", &N::AllwaysEnabledUserOf<5>, &N::SetAllwaysEnabledUserOf<5>).Default(false);
        p.Property(u"AllwaysEnabledUser6", &N::AllwaysEnabledUserOf<6>, &N::SetAllwaysEnabledUserOf<6>).Default(false);
        p.Property(u"AllwaysEnabledUser7", &N::AllwaysEnabledUserOf<7>, &N::SetAllwaysEnabledUserOf<7>).Default(false);
        p.Property(u"AllwaysEnabledUser8", &N::AllwaysEnabledUserOf<8>, &N::SetAllwaysEnabledUserOf<8>).Default(false);
        p.Property(u"AllwaysEnabledUser9", &N::AllwaysEnabledUserOf<9>, &N::SetAllwaysEnabledUserOf<9>).Default(false);
    });
}

bool TQxDBNavigator::IsConfirmTextStored() const { return fConfirmText != SConfirmDeleteRow; }

namespace {
// The dataset's side of a multi-row move: its own seeking when it offers one, else a framework data dataset's
// SeekID with the position of its current object as a data row (its record number when the object is none).
class TNavRowSeek {
public:
    // Looks for both ways of seeking at once; either pointer may be null. The object owns nothing
    // and must not be used after the dataset is freed.
    explicit TNavRowSeek(TDataSet* ADataSet)
        : fDataSet(ADataSet), fOwn(dynamic_cast<IQxNavigatorRowSeek*>(ADataSet)),
          fData(dynamic_cast<TQxDataDataSet*>(ADataSet)) {}
    // Must be true before Seek is called, since Seek uses the data dataset without a test when
    // there is no own seeking.
    bool Available() const { return fOwn || fData; }
    bool Seek(const String& AID) { return fOwn ? fOwn->SeekID(AID) : fData->SeekID(AID); }
    Integer Position() {
        // The dataset's own position wins. Otherwise the current object's position as a data row
        // is used, and the record number is the last resort. MoveRecords compares the result with
        // 1 and with RecordCount, so positions count from 1.
        if (fOwn) return fOwn->CurrentPosition();
        if (auto* current = dynamic_cast<IQxObjectDataSetCurrent*>(fDataSet))
            if (IPtr<IQxBusinessObject> object = current->GetCurrentObject())
                if (IPtr<IQxDataRow> row = Supports<IQxDataRow>(object)) return row->GetPosition();
        return fDataSet->RecNo();
    }

private:
    TDataSet* fDataSet;
    IQxNavigatorRowSeek* fOwn;
    TQxDataDataSet* fData;
};
} // namespace

// Moves the current row, or all marked rows of a linked multi grid, by one place. BtnClick calls
// it only after finding a data source with a dataset, so neither is tested here.
void TQxDBNavigator::MoveRecords(bool ADown) {
    // An OnMoveUp or OnMoveDown handler replaces the built-in move completely. Nothing is touched
    // after it, since it may free the navigator.
    const TNotifyEvent& custom = ADown ? OnMoveDown : OnMoveUp;
    if (custom) {
        custom(this);
        return;
    }
    TDataSet* ds = DataSource()->DataSet();
    // A dataset that cannot move records is left as it is, before its controls are disabled.
    auto* mover = dynamic_cast<IQxMoveRecord*>(ds);
    if (!mover) return;
    // Keeps the connected controls from following each seek and move. Every way out with the
    // dataset still alive must call EnableControls once, including the exception path below.
    ds->DisableControls();
    // the moves' and the seeks' scroll handlers may free the dataset: the rest of the move is left then
    const TSurvival alive(ds);
    try {
        auto moveOnce = [&] { ADown ? mover->MoveRecordDown() : mover->MoveRecordUp(); };
        IQxNavigatorGrid* grid = LinkedMultiGrid();
        // The grid is known here only by its interface, so it is cast to its object to be watched.
        // It may be freed separately from the dataset.
        const TSurvival gridAlive(dynamic_cast<const TObject*>(grid));
        TStringList ids;
        // only marked rows move together: without any, the grid's answer would be the current row
        if (grid && grid->HasSelectedRows()) grid->FillStringsFromSelectedRows(&ids);
        TNavRowSeek seek(ds);
        // One plain move is made when there is no grid, no marked row, no way to seek, or a record
        // being edited or inserted. The multi-row path needs to leave the current record and come
        // back.
        if (!grid || ids.Count() == 0 || ds->State() == dsEdit || ds->State() == dsInsert || !seek.Available()) {
            moveOnce();
        } else {
            // The seeks below change the current row; the bookmark brings it back after the moves.
            const TBookmark mark = ds->GetBookmark();
            std::vector<NavPosRec> list;
            for (Integer i = 0; i < ids.Count(); ++i) {
                // Rows are gathered by identifier, because positions change with each move. An
                // identifier the dataset cannot find is dropped from both the move and the later
                // selection.
                const bool found = seek.Seek(ids.Strings(i));
                if (!alive) return;
                if (found) list.push_back({ids.Strings(i), seek.Position()});
            }
            // The row nearest to the target edge goes first so that marked neighbours do not pass
            // each other. Rows 3, 4 and 5 moving down are taken as 5, 4, 3 and end at 6, 5, 4 in
            // their old order; moving 3 first would only swap it with 4.
            std::sort(list.begin(), list.end(), [ADown](const NavPosRec& a, const NavPosRec& b) {
                return ADown ? a.fPos > b.fPos : a.fPos < b.fPos;
            });
            // After sorting, the first entry is the one nearest the edge. If it is already on the
            // last row (down) or on row 1 (up), no row moves, so the marked rows keep their
            // distances.
            const bool blocked = !list.empty() && (ADown ? list.front().fPos == ds->RecordCount() : list.front().fPos == 1);
            if (!blocked)
                for (const NavPosRec& entry : list) {
                    // Each row is sought again just before its move, because the previous move
                    // changed the current record. The seek may free the dataset, so that is tested
                    // before moving.
                    if (seek.Seek(entry.fOID) && alive) moveOnce();
                    if (!alive) return;
                }
            ds->GotoBookmark(mark);
            // its scroll handlers may free the dataset, or the grid with it
            if (!alive) return;
            // Marks the moved rows again in the grid. The identifiers go in as string parameters
            // named ID0, ID1 and so on, in the sorted order.
            TQxParameters selected;
            for (size_t i = 0; i < list.size(); ++i)
                selected.NewFromDataType(dtString, u"ID" + IntToStr(Integer(i)))->SetAsString(list[i].fOID);
            if (gridAlive) grid->SelectRows(&selected);
        }
    } catch (...) {
        // The controls are enabled again before the exception goes on; otherwise they would stay
        // frozen after a failed move.
        if (alive) ds->EnableControls();
        throw;
    }
    if (alive) ds->EnableControls();
}

// ---- focus and keys

void TQxDBNavigator::RepaintButton(TQxNavigateBtn AButton) {
    // The button may have been freed from outside, so the slot is tested.
    if (fButtons[AButton]) fButtons[AButton]->Invalidate();
}

void TQxDBNavigator::ButtonMouseDown(TObject* Sender, TMouseButton, TShiftState, Integer, Integer) {
    auto* button = dynamic_cast<TQxNavButton*>(Sender);
    if (!button) return;
    // A mouse press also moves the keyboard position to the pressed button, so the arrow keys go
    // on from there.
    const TQxNavigateBtn old = fFocusedButton;
    fFocusedButton = button->Index();
    const bool focused = HandleAllocated() && GetFocus() == Handle();
    if (TabStop() && !focused && CanFocus()) {
        // Taking the focus brings WM_SETFOCUS, whose handler repaints the new button. The old one
        // showed no rectangle while the navigator was unfocused, so nothing more is needed.
        SetFocus();
        return;
    }
    // The navigator already had the focus and no focus message comes, so the rectangle must be
    // moved by repainting both buttons.
    if (TabStop() && focused && old != fFocusedButton) {
        RepaintButton(old);
        RepaintButton(fFocusedButton);
    }
}

bool TQxDBNavigator::ButtonVisible(TQxNavigateBtn AButton) const {
    // Buttons moved to the overflow menu count as not visible, so the arrow keys pass over them.
    return fButtons[AButton] && fButtons[AButton]->Visible();
}

// Space clicks the focused button; Left and Right move the focus along the enum order, which is
// not the placement order of kMoveButtons. Other keys go to the base class.
void TQxDBNavigator::KeyDown(Word& Key, TShiftState Shift) {
    const TQxNavigateBtn old = fFocusedButton;
    switch (Key) {
    case VK_SPACE:
        // Returns directly after the click, whose handlers may have freed the navigator.
        if (fButtons[fFocusedButton] && fButtons[fFocusedButton]->Enabled()) fButtons[fFocusedButton]->Click();
        return;
    case VK_LEFT: {
        // as to the right: the walk stops at the first button, hidden (or freed) or not
        Integer i = Integer(fFocusedButton) - 1;
        while (i > qxnbFirst && !ButtonVisible(TQxNavigateBtn(i))) --i;
        // From Last (3), with Next and Prior hidden, the walk passes 2 and 1 and stops at First
        // (0). From First, i is -1 and the focus stays where it is.
        if (i >= qxnbFirst) fFocusedButton = TQxNavigateBtn(i);
        break;
    }
    case VK_RIGHT: {
        Integer i = Integer(fFocusedButton) + 1;
        while (i < qxnbUser9 && !ButtonVisible(TQxNavigateBtn(i))) ++i;
        // The mirror of the walk to the left: it ends at qxnbUser9 at the latest, and from there
        // the focus stays.
        if (i <= qxnbUser9) fFocusedButton = TQxNavigateBtn(i);
        break;
    }
    default:
        TQxCustomDBNavigator::KeyDown(Key, Shift);
        return;
    }
    // Only a real change needs painting: the old button loses the rectangle and the new one gains
    // it.
    if (old != fFocusedButton) {
        RepaintButton(old);
        RepaintButton(fFocusedButton);
    }
}

// Registers the class so that form files can create it by name; it must run before the first form
// containing a navigator is loaded.
void InitializeQxDBNavigator() { RegisterClass<TQxDBNavigator>(); }
