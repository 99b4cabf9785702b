/*
 * Draws and runs a push button with a drop-down part at its right edge, whose string list becomes
 * a popup menu. A change to the list or the delimiter rebuilds the menu, and each leaf item
 * carries its list index back to the click handler. Mouse movement records which part the pointer
 * is on, and both the click and the drawing read that record. An action can supply the caption,
 * items and events. Painting takes one of two paths, depending on whether a style is enabled, and
 * a style hook adds the arrow for styled painting.
 */
#include "controls/uQCLCustComboButton.h"

#include "controls/uQCLEdit.h"
#include "controls/uQCLPopupMenu.h"
#include "platform/vcl/Themes.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"

const TPublishedInfo* TQCLCustComboButton::QxPublishedInfo() {
    return QxPublish<TQCLCustComboButton>([](TPublisher<TQCLCustComboButton>& p) {
        p.Property(u"ForcedMenu", &TQCLCustComboButton::ForcedMenu, &TQCLCustComboButton::SetForcedMenu)
            .Default(false);
        p.Property(u"PopupOnly", &TQCLCustComboButton::PopupOnly, &TQCLCustComboButton::SetPopupOnly)
            .Default(false);
        p.Property(u"SubItemsDelimiter", &TQCLCustComboButton::SubItemsDelimiter,
                   &TQCLCustComboButton::SetSubItemsDelimiter);
        p.Property(u"DoNotPopupMenu", &TQCLCustComboButton::DoNotPopupMenu, &TQCLCustComboButton::SetDoNotPopupMenu)
            .Default(false);
        p.Property(u"Items", &TQCLCustComboButton::Items, &TQCLCustComboButton::SetItems);
        // the button's own click event with the chosen item, in place of the control's
        p.Property(u"OnClick", &TQCLCustComboButton::OnClick, &TQCLCustComboButton::OnClick);
        p.Property(u"OnPopup", &TQCLCustComboButton::OnPopup, &TQCLCustComboButton::OnPopup);
    });
}

const TPublishedInfo* TQCLComboButton::QxPublishedInfo() {
    return QxPublish<TQCLComboButton>([](TPublisher<TQCLComboButton>& p) {
        p.Property(u"ParentFont", &TQCLComboButton::OwnParentFont, &TQCLComboButton::SetOwnParentFont).Default(true);
        p.Property(u"Font", &TQCLComboButton::Font, &TQCLComboButton::SetFont).Stored(&TQCLComboButton::IsOwnFontStored);
    });
}

TQCLCustComboButton::TQCLCustComboButton(TComponent* AOwner)
    : TQCLCustButton(AOwner), fItems(std::make_unique<TStringList>()) {
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csReplicatable});
    SetTabStop(true);
    // The button owns the popup menu, so the menu is freed along with it.
    fPopup = new TQCLPopupMenu(this);
    fItems->OnChange = TNotifyEvent(this, &TQCLCustComboButton::RebuildPopup);
}

// The list is a member and outlives this body; without its event it cannot call RebuildPopup on a
// button that is already being destroyed.
TQCLCustComboButton::~TQCLCustComboButton() { fItems->OnChange = {}; }

// The strings stay the same, but the delimiter decides how they nest, so the menu has to be built
// again.
void TQCLCustComboButton::SetSubItemsDelimiter(const String& Value) {
    if (Value == fSubItemsDelimiter) return;
    fSubItemsDelimiter = Value;
    RebuildPopup();
}

// The caption gives up the width of the drop-down part, and GetOptimalWidth adds the same amount,
// so the two must stay in step.
Integer TQCLCustComboButton::GetCaptionRight() {
    return TQCLCustButton::GetCaptionRight() - (HasDropDown() ? fPopupWidth : 0);
}

Integer TQCLCustComboButton::GetOptimalWidth() {
    return TQCLCustButton::GetOptimalWidth() + (HasDropDown() ? fPopupWidth : 0);
}

// Builds the menu tree from scratch. With the delimiter "/", the items "A/B" and "A/C" give one
// submenu A holding B with Tag 0 and C with Tag 1. With an empty delimiter each string becomes one
// top-level item.
void TQCLCustComboButton::RebuildPopup(TObject*) {
    fPopup->Items()->Clear();
    for (Integer i = 0; i < fItems->Count(); ++i) {
        TMenuItem* parent = fPopup->Items();
        String leaf = fItems->Strings(i);
        if (!fSubItemsDelimiter.empty()) {
            std::vector<String> parts = SplitMenuPath(leaf, fSubItemsDelimiter);
            for (size_t p = 0; p + 1 < parts.size(); ++p) {
                // An existing submenu of that caption is reused, so strings sharing a prefix end
                // up under one parent.
                TMenuItem* sub = parent->Find(parts[p]);
                if (!sub) {
                    sub = new TMenuItem(fPopup);
                    sub->SetCaption(parts[p]);
                    parent->Add(sub);
                }
                parent = sub;
            }
            leaf = parts.back();
        }
        auto* item = new TMenuItem(fPopup);
        item->SetCaption(leaf);
        // The Tag is the index in the list, not the position in the menu; PopupItemClick and
        // ApplyExtendedShortCut both depend on that.
        item->Tag = i;
        ApplyExtendedShortCut(item);
        item->OnClick = TNotifyEvent(this, &TQCLCustComboButton::PopupItemClick);
        parent->Add(item);
    }
}

// Shortcuts pair with items by list index. A list shorter than the items, or an empty entry,
// leaves the item without an extended shortcut.
void TQCLCustComboButton::ApplyExtendedShortCut(TMenuItem* AItem) {
    auto* multi = dynamic_cast<TQCLCustMultiAction*>(Action());
    const Integer i = Integer(AItem->Tag);
    if (multi && i >= 0 && i < multi->ExtendedShortCuts()->Count() && !multi->ExtendedShortCuts()->Strings(i).empty())
        AItem->SetShortCut(multi->ExtendedShortCuts()->GetShortCuts(i));
}

void TQCLCustComboButton::PopupItemClick(TObject* Sender) {
    DoClick(Sender, Integer(static_cast<TComponent*>(Sender)->Tag));
}

// With an action and a click handler, the handler wins and gets the index. With an action alone,
// its link runs without the index, though not while designing. Without an action the handler is
// called directly.
void TQCLCustComboButton::DoClick(TObject* Sender, Integer Index) {
    // (an indexed click handler is never the action's own OnExecute, which takes no index)
    if (OnClick && Action()) OnClick(Sender, Index);
    else if (!ComponentState().Contains(csDesigning) && ActionLink()) ActionLink()->Execute(this);
    else if (OnClick) OnClick(Sender, Index);
}

void TQCLCustComboButton::DropDown() {
    if (auto* a = dynamic_cast<TQCLAction*>(Action())) {
        // the update's handler may free the action, or this button with its form: nothing is left to drop down
        const TSurvival alive(this), actionAlive(a);
        // The update comes before the Enabled test so that the decision rests on the action's
        // current state, not on that of its last update.
        a->Update();
        if (!alive || !actionAlive || !a->Enabled()) return;
    }
    if (Enabled()) ShowPopup();
}

void TQCLCustComboButton::ShowPopup() {
    if (!fForcedMenu && fPopup->Items()->Count() > 0) fPopup->Items()->Items(0)->SetDefault(true);
    // the OnPopup may free the button
    const TSurvival alive(this);
    // The event runs before fDoNotPopupMenu is read, so a handler can still set that flag to
    // suppress the menu and show something of its own.
    OnPopup(this);
    if (!alive || fDoNotPopupMenu) return;
    // The menu opens at the button's lower left corner, in screen coordinates.
    const TPoint at = ClientToScreen(TPoint(0, Height()));
    fPopup->SetPopupComponent(this);
    fPopup->Popup(at.X, at.Y);
}

// A click on the main part reports index 0, the same index as the first list item. With PopupOnly
// the whole button opens the menu, as long as there is a drop-down.
void TQCLCustComboButton::Click() {
    if ((fPopupOnly || fMouseButtonPart == mbpPopup) && HasDropDown()) DropDown();
    else if (OnClick) OnClick(this, 0);
}

void TQCLCustComboButton::KeyDown(Word& Key, TShiftState Shift) {
    // The comparison is exact: Alt+Down opens the menu and is not passed on, while Ctrl+Alt+Down
    // goes to the inherited handling.
    if (Key == VK_DOWN && Shift == (1u << ssAlt)) {
        DropDown();
        return;
    }
    TQCLCustButton::KeyDown(Key, Shift);
}

// The press is first treated as a move, so that fMouseButtonPart matches the pressed point before
// the inherited handling, even if no move came before. The flag is set first because MouseMove
// would otherwise return without updating the part.
void TQCLCustComboButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    fMouseInControl = true;
    // the OnMouseMove may free the button
    const TSurvival alive(this);
    MouseMove(Shift, X, Y);
    if (alive) TQCLCustButton::MouseDown(Button, Shift, X, Y);
}

void TQCLCustComboButton::MouseMove(TShiftState Shift, Integer X, Integer Y) {
    const TSurvival alive(this);
    TQCLCustButton::MouseMove(Shift, X, Y);
    if (!alive || !fMouseInControl) return;
    // With a width of 100 and a drop-down part of 15, X from 85 on counts as the drop-down part.
    const TMouseButtonPart part = X >= Width() - fPopupWidth && HasDropDown() ? mbpPopup : mbpMain;
    if (part != fMouseButtonPart) {
        fMouseButtonPart = part;
        Invalidate();
    }
}

void TQCLCustComboButton::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CN_DRAWITEM: {
        auto* item = reinterpret_cast<DRAWITEMSTRUCT*>(message.LParam);
        TCustomStyleServices* s = StyleServices();
        // With a style enabled, DrawItem paints everything and the message ends here. Otherwise
        // the inherited drawing runs first and the arrow goes on top of it.
        if (item && item->hDC && s && s->Enabled()) {
            DrawItem(*item);
            message.Result = 1;
            return;
        }
        TQCLCustButton::Dispatch(message);
        if (item && item->hDC) DrawPlainArrow(item->hDC);
        return;
    }
    // The focused look follows the focus; a default button keeps it without.
    case CM_ENTER:
    case CM_EXIT: {
        const bool focused = message.Msg == CM_ENTER || Default();
        if (focused != fIsFocused) {
            fIsFocused = focused;
            Invalidate();
        }
        break;
    }
    case CM_MOUSEENTER:
        if (!ComponentState().Contains(csDesigning)) fMouseInControl = true;
        Invalidate();
        break;
    case CM_MOUSELEAVE:
        fMouseInControl = false;
        // Going back to the main part keeps a later keyboard click from opening the menu just
        // because the pointer was last over the arrow.
        fMouseButtonPart = mbpMain;
        Invalidate();
        break;
    default: break;
    }
    TQCLCustButton::Dispatch(message);
}

// With CheckDefaults, values already set on the button survive: a caption is replaced only if
// empty or equal to the name, and a disabled or hidden button stays so.
void TQCLCustComboButton::ActionChange(TObject* Sender, bool CheckDefaults) {
    auto* a = dynamic_cast<TCustomAction*>(Sender);
    if (!a) {
        TQCLCustButton::ActionChange(Sender, CheckDefaults);
        return;
    }
    if (!CheckDefaults || Caption().empty() || Caption() == Name()) SetCaption(a->Caption());
    if (!CheckDefaults || Enabled()) SetEnabled(a->Enabled());
    if (!CheckDefaults || Hint().empty()) SetHint(a->Hint());
    if (!CheckDefaults || Visible()) SetVisible(a->Visible());
    if (auto* m = dynamic_cast<TQCLCustMultiAction*>(Sender)) {
        // The delimiter has to be in place before the list is assigned, because the list's change
        // event rebuilds the menu with it.
        fSubItemsDelimiter = m->SubItemsDelimiter();
        fItems->Assign(m->Items());
        if (!CheckDefaults || !OnClick) OnClick = m->OnExecuteItem;
        OnPopup = m->OnPopup;
        // This replaces the hint chosen above, whatever CheckDefaults says.
        SetHint(m->ControlHint());
    }
}

void TQCLCustComboButton::CreateParams(TCreateParams& Params) {
    TQCLCustButton::CreateParams(Params);
    // The low four bits hold the button type, so they are cleared before BS_OWNERDRAW goes in;
    // merging it into another type would give a different one. Owner drawing is what brings
    // CN_DRAWITEM to Dispatch.
    Params.Style = (Params.Style & ~Cardinal(0x0F)) | BS_OWNERDRAW;
}

void TQCLCustComboButton::DrawPlainArrow(HDC dc) {
    if (!HasDropDown()) return;
    // The drop-down part: a separating line and a downward triangle 7 pixels wide.
    TCanvas c;
    c.SetHandle(dc);
    const TColor fg = Enabled() ? Font()->Color() : clGrayText;
    const Integer left = Width() - fPopupWidth;
    c.Pen()->SetColor(fg);
    c.MoveTo(left - 1, 4);
    c.LineTo(left - 1, Height() - 4);
    const Integer x = (left + Width()) / 2 - 1, y = Height() / 2 + 1;
    // LineTo leaves out its end point, so the rows are 7, 5, 3 and 1 pixels wide from top to
    // bottom.
    for (Integer n = 3; n >= 0; --n) {
        c.MoveTo(x - n, y - n);
        c.LineTo(x + n + 1, y - n);
    }
    // The device context belongs to the caller, so the canvas lets go of it before being
    // destroyed.
    c.SetHandle(nullptr);
}

// Paints in layers: the main face, the caption, the drop-down face with its arrow, then the focus
// rectangles. Each part has its own state, so with the pointer over the arrow only the drop-down
// face looks hot or pressed.
void TQCLCustComboButton::DrawItem(const DRAWITEMSTRUCT& AItem) {
    TCustomStyleServices* s = StyleServices();
    HDC dc = AItem.hDC;
    const TRect client = ClientRect();
    const bool pressed = AItem.itemState & ODS_SELECTED, focus = AItem.itemState & ODS_FOCUS;
    const bool onMain = fMouseButtonPart == mbpMain;
    const bool defaulted = fIsFocused || focus || Default();
    TThemedButton state = tbPushButtonNormal;
    if (!Enabled()) state = tbPushButtonDisabled;
    else if (pressed && onMain) state = tbPushButtonPressed;
    else if (!fMouseInControl || !onMain) state = defaulted ? tbPushButtonDefaulted : tbPushButtonNormal;
    else state = tbPushButtonHot;
    // A face as the style draws it; the flat system look draws no elements, so the plain button face then.
    auto face = [&](TThemedButton AState, const TRect& R) {
        const TThemedElementDetails d = s->GetElementDetails(AState);
        if (!s->DrawElement(dc, d, R, nullptr, 96)) {
            Cardinal flags = DFCS_BUTTONPUSH;
            if (AState == tbPushButtonPressed) flags |= DFCS_PUSHED;
            if (AState == tbPushButtonDisabled) flags |= DFCS_INACTIVE;
            if (AState == tbPushButtonHot) flags |= DFCS_HOT;
            DrawFrameControl(dc, R, DFC_BUTTON, flags);
        }
        TRect content;
        if (!s->GetElementContentRect(dc, d, R, content) || content.IsEmpty()) content = R;
        return content;
    };
    const TThemedElementDetails details = s->GetElementDetails(state);
    TRect content = face(state, client);
    TElementMargins margins;
    s->GetElementMargins(dc, details, &client, emContent, margins, 96);
    TRect mainFocus = content;
    if (HasDropDown()) {
        // The right margin is left out here because the text rectangle subtracts it again below.
        // With a drop-down part of 15 and a margin of 3, 12 come off now and 3 later, 15 in all.
        content.Right -= fPopupWidth - margins.cxRightWidth;
        // With ForcedMenu the button is a single face, so the focus rectangle keeps the full
        // content area.
        if (!fForcedMenu) mainFocus = content;
    }
    // The font colour of the face's state.
    TColor fontColor;
    if (!s->GetElementColor(details, ecTextColor, fontColor))
        fontColor = s->GetStyleFontColor(state == tbPushButtonDisabled  ? sfButtonTextDisabled
                                         : state == tbPushButtonPressed ? sfButtonTextPressed
                                         : state == tbPushButtonHot     ? sfButtonTextHot
                                                                        : sfButtonTextNormal);
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    c.Font()->SetColor(fontColor);
    c.Brush()->SetStyle(bsClear);
    TRect text = content;
    text.Left += margins.cxLeftWidth;
    text.Right -= margins.cxRightWidth;
    const Cardinal flags = DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_END_ELLIPSIS;
    TStyleTextOptions options;
    options.TextColor = fontColor;
    options.Flags = 1 << stfTextColor;
    TRect drawn = text;
    // The style works on a copy, so the fallback starts from the unchanged rectangle.
    if (!s->DrawText(dc, details, Caption(), drawn, flags, options, 96)) ::DrawText(c.Handle(), Caption(), text, flags);
    bool partFocusSet = false;
    TRect partFocus;
    if (HasDropDown()) {
        TRect part(client.Right - fPopupWidth, client.Top, client.Right, client.Bottom);
        // A disabled button or one with ForcedMenu gets no second face, only the arrow over the
        // main one.
        if (Enabled() && !fForcedMenu) {
            TThemedButton partState = defaulted ? tbPushButtonDefaulted : tbPushButtonNormal;
            if (pressed && !onMain) partState = tbPushButtonPressed;
            else if (fMouseInControl && !onMain) partState = tbPushButtonHot;
            partFocus = face(partState, part);
            partFocusSet = true;
            part.Offset(1, 0);
        }
        c.Pen()->SetColor(fontColor);
        if (!s->IsSystemStyle()) {
            c.MoveTo(part.Left - 1, 1);
            c.LineTo(part.Left - 1, part.Bottom - 1);
        }
        const Integer x = (part.Left + part.Right) / 2 - 1, y = (part.Top + part.Bottom) / 2 + 1;
        for (Integer n = 3; n >= 0; --n) {
            c.MoveTo(x - n, y - n);
            c.LineTo(x + n + 1, y - n);
        }
    }
    c.Brush()->SetStyle(bsSolid);
    c.SetHandle(nullptr);
    // The focus rectangles come last, since DrawFocusRect inverts the pixels already there and a
    // later face would cover them.
    if (focus) {
        DrawFocusRect(dc, mainFocus);
        if (partFocusSet) DrawFocusRect(dc, partFocus);
    }
}

TMenuItem* TQCLCustSeparatorAction::CreateMenuItem() {
    auto* item = new TMenuItem(this);
    // A caption of a single dash is what makes a menu item a separator line.
    item->SetCaption(u"-");
    return item;
}

// ---- style hook ----------------------------------------------------------------------------------------------------
void TQCLCustComboButtonStyleHook::Paint(TCanvas* Canvas) {
    TQCLButtonStyleHook::Paint(Canvas);
    TCustomStyleServices* s = StyleServices();
    auto* b = dynamic_cast<TQCLCustComboButton*>(Control());
    if (!s || !s->Available() || !b || b->Items()->Count() < 2) return;
    // Handle() would create a missing window, so HandleAllocated is asked first. Command links get
    // no arrow.
    if (Control()->HandleAllocated() && (GetWindowLong(Control()->Handle(), GWL_STYLE) & 0x0F) == BS_COMMANDLINK) return;
    Canvas->Pen()->SetColor(s->GetStyleFontColor(b->Enabled() ? sfButtonTextNormal : sfButtonTextDisabled));
    // With a width of 100 and a drop-down part of 15, the arrow is centred on x = 100 - 7 - 1 =
    // 92.
    const Integer x = b->Width() - (b->PopupWidth() - 1) / 2 - 1, y = b->Height() / 2 + 1;
    for (Integer n = 3; n >= 0; --n) {
        Canvas->MoveTo(x - n, y - n);
        Canvas->LineTo(x + n + 1, y - n);
    }
}

namespace {
Integer gComboButtonInitCount = 0;
}

void InitializeQCLComboButton() {
    // Calls are counted, so only the first one registers; each needs a matching
    // FinalizeQCLComboButton.
    if (gComboButtonInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLComboButton, TQCLCustComboButtonStyleHook>();
    RegisterClass<TQCLComboButton>();
}

void FinalizeQCLComboButton() {
    // Only the call that brings the count to zero removes the hook. A surplus call returns early,
    // which keeps the count from going negative.
    if (gComboButtonInitCount == 0 || --gComboButtonInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLComboButton, TQCLCustComboButtonStyleHook>();
}
