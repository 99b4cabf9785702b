/*
 * Implements a combo box out of three parts: the box, a child edit that passes its focus to the
 * box, and a popup list that draws and hit-tests the box's items. Opening, closing and picking are
 * announced by CN_COMMAND messages the box sends to itself, and its Dispatch turns them into
 * events. The box and the edit each hold the text, and fSettingText holds back the change event
 * while SetItemIndex or SetText writes it. Event handlers may free the box, so code that runs them
 * keeps a TSurvival and tests it before touching members again.
 */
#include "platform/vcl/ComboBox.h"

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/KeyPreview.h"
#include "platform/vcl/ListLines.h"

QX_DEFINE_ENUM_TYPEINFO(TComboBoxStyle, csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable)

namespace {
// The edit part: a child edit that hands the focus and the mouse to its combo box.
class TComboEditPart : public TCustomEdit {
    QX_CLASS(TComboEditPart, TCustomEdit)
public:
    // The combo box is the tab stop and has the border, so the edit part has neither; otherwise
    // Tab would stop twice and a second frame would show inside the first.
    explicit TComboEditPart(TCustomComboBox* combo) : TCustomEdit(combo), fCombo(combo) {
        SetTabStop(false);
        SetAutoSelect(false);
        SetBorderStyle(bsNone);
    }
    void Dispatch(TMessage& m) override {
        // Both messages move the focus to the combo box, but only WM_SETFOCUS ends here. A button
        // press goes on to the base class, so the edit still handles the click itself.
        if (m.Msg == WM_LBUTTONDOWN || m.Msg == WM_SETFOCUS) {
            if (fCombo->CanFocus() && !fCombo->Focused()) fCombo->SetFocus();
            if (m.Msg == WM_SETFOCUS) return;
        }
        // A combo box that paints copies of itself (csReplicatable) paints its edit part's copy too.
        if ((m.Msg == WM_PAINT || m.Msg == WM_ERASEBKGND) && ControlState().Contains(csPaintCopy) &&
            fCombo->ControlStyle().Contains(csReplicatable)) {
            m.Result = 1;
            return;
        }
        // The combo box (or its style hook) may answer the edit part's colours, as a parent window does.
        if (m.Msg == CN_CTLCOLOREDIT || m.Msg == CN_CTLCOLORSTATIC) {
            const Cardinal ask = m.Msg == CN_CTLCOLOREDIT ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
            // A non-zero answer from the combo box settles the colours. On zero the message falls
            // through to the edit's own handling.
            if (fCombo->Perform(ask, m.WParam, m.LParam) != 0) {
                m.Result = 1;
                return;
            }
        }
        TCustomEdit::Dispatch(m);
    }
    // The keys the combo box hands on (caret, Delete, Insert) come here directly: its form has previewed them.
    void HandedKey(Word& key, TShiftState shift) { KeyDown(key, shift); }

private:
    TCustomComboBox* fCombo;
};
} // namespace

// ---- the list ----------------------------------------------------------------------------------------------------
TComboListPopup::TComboListPopup(TCustomComboBox* combo) : TCustomControl(combo), fCombo(combo) {
    SetVisible(false);
    SetColor(clWindow);
    SetParentColor(false);
}

// The style is replaced, not extended, so the child style of an ordinary control is gone. As a
// popup without a parent window the list can reach beyond the form's edges, and the tool window
// style keeps it off the taskbar.
void TComboListPopup::CreateParams(TCreateParams& params) {
    TCustomControl::CreateParams(params);
    params.Style = WS_POPUP | WS_BORDER | WS_CLIPCHILDREN;
    params.ExStyle = WS_EX_TOOLWINDOW;
    params.WndParent = 0;
}

void TComboListPopup::CreateWnd() {
    TCustomControl::CreateWnd();
    constexpr Cardinal WM_PARENTNOTIFY = 0x0210;
    // Windows sends this message by itself only for child windows. The list is a popup, so it is
    // sent by hand, with the new window's handle in LParam.
    if (HandleAllocated()) fCombo->Perform(WM_PARENTNOTIFY, WM_CREATE, LPARAM(Handle()));
}

void TComboListPopup::SetTopIndex(Integer v) {
    // The last allowed top index still fills the view: 20 items with a DropDownCount of 8 give 0
    // to 12. With 8 items or fewer the result is 0, so a short list does not scroll.
    v = std::clamp(v, 0, std::max(0, fCombo->Items()->Count() - fCombo->DropDownCount()));
    if (v == fTopIndex) return;
    fTopIndex = v;
    Invalidate();
}

void TComboListPopup::SetHotIndex(Integer v) {
    if (v == fHot) return;
    fHot = v;
    // Scrolls just far enough to bring the hot item into view. With top index 0 and 8 rows, hot
    // item 10 gives a top index of 10 - 8 + 1 = 3, so items 3 to 10 show. An index of -1 clears
    // the highlight and leaves the scroll position alone.
    if (fHot >= 0 && fHot < fTopIndex) SetTopIndex(fHot);
    if (fHot >= fTopIndex + fCombo->DropDownCount()) SetTopIndex(fHot - fCombo->DropDownCount() + 1);
    Invalidate();
}

Integer TComboListPopup::ItemHeight() const {
    return fCombo->Items()->Count() > fTopIndex ? fCombo->RowHeight(fTopIndex) : fCombo->ItemHeight();
}

// Rows may differ in height, so the position is found by adding up heights from the first visible
// item, not by dividing. With rows of 17 pixels, y = 40 passes the rows ending at 17 and 34 and
// lands in the third one, fTopIndex + 2. ItemRect and Paint walk the rows the same way, and the
// three must agree or clicks would hit another item than the one drawn.
Integer TComboListPopup::ItemAtPos(const TPoint& p) const {
    if (!ClientRect().Contains(p)) return -1;
    for (Integer i = fTopIndex, y = 0; i < fCombo->Items()->Count() && y < ClientHeight(); ++i) {
        const Integer h = fCombo->RowHeight(i);
        if (p.Y < y + h) return i;
        y += h;
    }
    return -1;
}

TRect TComboListPopup::ItemRect(Integer index) const {
    if (index < fTopIndex) return TRect();
    for (Integer i = fTopIndex, y = 0; i < fCombo->Items()->Count() && y < ClientHeight(); ++i) {
        const Integer h = fCombo->RowHeight(i);
        if (i == index) return TRect(0, y, ClientWidth(), y + h);
        y += h;
    }
    return TRect();
}

void TComboListPopup::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case WM_SETFOCUS: return; // never takes the focus
    case WM_MOUSEACTIVATE: m.Result = 3; return; // MA_NOACTIVATE
    // The high word of WParam is the signed wheel movement, hence the SmallInt cast. A positive
    // value scrolls three items up, a negative one three down, and SetTopIndex keeps the result in
    // range.
    case WM_MOUSEWHEEL: SetTopIndex(fTopIndex - (SmallInt(m.WParam >> 16) > 0 ? 3 : -3)); return;
    default: TCustomControl::Dispatch(m);
    }
}

void TComboListPopup::MouseMove(TShiftState shift, Integer x, Integer y) {
    TCustomControl::MouseMove(shift, x, y);
    Integer i = ItemAtPos(TPoint(x, y));
    // Below the last item the index is -1 and the highlight stays where it was, so Enter still has
    // an item to take.
    if (i >= 0) SetHotIndex(i);
}

void TComboListPopup::MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    TCustomControl::MouseUp(button, shift, x, y);
    if (button != mbLeft) return;
    Integer i = ItemAtPos(TPoint(x, y));
    // Letting go over an item picks it, which also closes the list. Letting go where there is no
    // item closes the list and leaves the selection unchanged.
    if (i >= 0) fCombo->PickItem(i);
    else fCombo->SetDroppedDown(false);
}

void TComboListPopup::Paint() {
    TCanvas* c = Canvas();
    c->Font()->Assign(fCombo->Font());
    FillRectColor(c->Handle(), ClientRect(), Color());
    // the items are drawn on the combo box's canvas, where an owner-draw handler expects them
    TCanvas* target = fCombo->Canvas();
    HDC own = target->HandleAllocated() ? target->Handle() : nullptr;
    // The combo box's canvas is lent this window's device context for the length of the paint. Its
    // former handle, or null, goes back on each way out, except when the box has been freed and
    // the canvas with it.
    target->SetHandle(c->Handle());
    // the owner's measure or draw may free the box, and this list with it
    const TSurvival combo(fCombo);
    try {
        for (Integer i = fTopIndex, y = 0; i < fCombo->Items()->Count() && y < ClientHeight(); ++i) {
            const Integer h = fCombo->RowHeight(i);
            if (!combo) return;
            const TRect r(0, y, ClientWidth(), y + h);
            y += h;
            const bool hot = i == fHot;
            target->Font()->Assign(fCombo->Font());
            target->Font()->SetColor(hot ? clHighlightText : fCombo->Font()->Color());
            target->Brush()->SetStyle(bsSolid);
            target->Brush()->SetColor(hot ? clHighlight : Color());
            TOwnerDrawState state;
            if (hot) state.Include(odSelected);
            // Each row is drawn under its own saved state and clip rectangle, so a draw handler
            // can neither paint over the neighbouring rows nor leave its clipping or selected
            // objects behind for the next one.
            SaveDC(c->Handle());
            IntersectClipRect(c->Handle(), r.Left, r.Top, r.Right, r.Bottom);
            try {
                fCombo->DrawItem(i, r, state);
            } catch (...) {
                if (combo) RestoreDC(c->Handle(), -1);
                throw;
            }
            if (!combo) return;
            RestoreDC(c->Handle(), -1);
        }
    } catch (...) {
        if (combo) target->SetHandle(own);
        throw;
    }
    target->SetHandle(own);
}

// ---- the combo box -----------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomComboBox::QxPublishedInfo() {
    return QxPublish<TCustomComboBox>([](TPublisher<TCustomComboBox>& p) {
        // made with a colour of its own: only another colour is written
        p.Property(u"Color", &TCustomComboBox::Color, &TCustomComboBox::SetColor).Default(clWindow).Stored(&TCustomComboBox::IsColorStored).Idents(ColorToIdent, IdentToColor);
        p.Property(u"ParentColor", &TCustomComboBox::ParentColor, &TCustomComboBox::SetParentColor).Default(false);
        p.Property(u"Style", &TCustomComboBox::Style, &TCustomComboBox::SetStyle).Default(csDropDown);
        // made with a tab stop: only a control without one is written
        p.Property(u"TabStop", &TCustomComboBox::TabStop, &TCustomComboBox::SetTabStop).Default(true);
        // the list before the index that selects in it
        p.Property(u"Items", &TCustomComboBox::Items, &TCustomComboBox::SetItems);
        p.Property(u"ItemIndex", &TCustomComboBox::ItemIndex, &TCustomComboBox::SetItemIndex).Default(-1);
        // The defaults such as 8, 17 and -1 repeat the initial values of the fields in the class.
        // A value equal to its default is not written, so changing only one of the two places
        // would make a form load with a different value than it was saved with.
        p.Property(u"DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount)
            .Default(8);
        p.Property(u"AutoComplete", &TCustomComboBox::AutoComplete, &TCustomComboBox::SetAutoComplete).Default(true);
        p.Property(u"AutoDropDown", &TCustomComboBox::AutoDropDown, &TCustomComboBox::SetAutoDropDown).Default(false);
        p.Property(u"AutoCloseUp", &TCustomComboBox::AutoCloseUp, &TCustomComboBox::SetAutoCloseUp).Default(false);
        p.Property(u"Sorted", &TCustomComboBox::Sorted, &TCustomComboBox::SetSorted).Default(false);
        p.Property(u"MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength).Default(0);
        p.Property(u"CharCase", &TCustomComboBox::CharCase, &TCustomComboBox::SetCharCase).Default(ecNormal);
        p.Property(u"ItemHeight", &TCustomComboBox::ItemHeight, &TCustomComboBox::SetItemHeight).Default(17);
        p.Property(u"OnDrawItem", &TCustomComboBox::OnDrawItem, &TCustomComboBox::OnDrawItem);
        p.Property(u"OnMeasureItem", &TCustomComboBox::OnMeasureItem, &TCustomComboBox::OnMeasureItem);
        // after the list and the index: the text typed in a drop-down combo that matches no item stays
        p.Property(u"Text", &TCustomComboBox::Text, &TCustomComboBox::SetText);
    });
}

// the edit part converts its text, and its change carries the text to the box
void TCustomComboBox::SetCharCase(TEditCharCase v) {
    fEdit->SetCharCase(v);
}

// Zero and negative heights are ignored. An open list is only repainted; ShowList works out the
// window's height the next time it opens the list.
void TCustomComboBox::SetItemHeight(Integer v) {
    if (v <= 0 || v == fItemHeight) return;
    fItemHeight = v;
    fList->Invalidate();
}

Integer TCustomComboBox::RowHeight(Integer index) {
    // The measure handler starts from ItemHeight and may change it. The result is at least 1, so
    // each item keeps a row that can be hit. After the handler only the local h is read, because
    // the box may be gone by then.
    Integer h = fItemHeight;
    if (fStyle == csOwnerDrawVariable) MeasureItem(index, h);
    return std::max(1, h);
}

void TCustomComboBox::MeasureItem(Integer index, Integer& height) {
    OnMeasureItem(this, index, height);
}

void TCustomComboBox::DrawItem(Integer index, const TRect& rect, TOwnerDrawState state) {
    if (IsOwnerDraw() && OnDrawItem.Assigned()) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    // The caller has already set the brush and font colours for the row's state. The background is
    // filled first and the brush then cleared, so the text is drawn without a background box of
    // its own.
    FillRectColor(fCanvas->Handle(), rect, fCanvas->Brush()->Color());
    fCanvas->Brush()->SetStyle(bsClear);
    TRect t = rect;
    t.Left += 3;
    DrawText(fCanvas->Handle(), fItems->Strings(index), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

TCustomComboBox::TCustomComboBox(TComponent* owner)
    : TWinControl(owner), fItems(std::make_unique<TListLines>([this](Integer removed) {
          // the selection goes with its line, without a notification; a list style shows no line then
          const Integer index = TListLines::IndexAfterRemoval(fItemIndex, removed);
          if (index == fItemIndex) return;
          // Reached when a removal shifts or drops the selected line. The qualified call runs this
          // class's SetItemIndex even if a derived class overrides it. If the line only moved, its
          // text is the same, so correcting the index and repainting is enough.
          if (index < 0) TCustomComboBox::SetItemIndex(-1);
          else {
              fItemIndex = index;
              Invalidate();
          }
      })),
      fCanvas(std::make_unique<TCanvas>()) {
    fBorderExStyle = WS_EX_CLIENTEDGE;
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    fEdit = new TComboEditPart(this);
    fEdit->SetParent(this);
    fEdit->SetParentColor(true);
    fEdit->OnChange = TNotifyEvent(this, &TCustomComboBox::EditChange);
    fList = new TComboListPopup(this);
    // Comes last because SetBounds lays out the edit part, which must exist by then.
    TCustomComboBox::SetBounds(0, 0, 145, 23);
}

void TCustomComboBox::GetChildren(const TGetChildProc& proc, TComponent* root) {
    TWinControl::GetChildren([&](TComponent* c) {
        if (c != fEdit) proc(c);
    }, root);
}

TCustomComboBox::~TCustomComboBox() {
    // The edit is not deleted here and so outlives this body. Its event is cleared first, so that
    // a late change cannot call into a half-destroyed combo box.
    fEdit->OnChange = TNotifyEvent();
    fCanvas->SetHandle(nullptr);
}

TCustomEdit* TCustomComboBox::EditPart() const { return HasEditPart() ? fEdit : nullptr; }

void TCustomComboBox::SetBounds(Integer l, Integer t, Integer w, Integer h) {
    // a resize handler may free the box
    const TSurvival self(this);
    TWinControl::SetBounds(l, t, w, h);
    if (self) LayoutEdit();
}

TRect TCustomComboBox::ButtonRect() const {
    TRect r = ClientRect();
    return TRect(r.Right - 17, r.Top, r.Right, r.Bottom);
}

void TCustomComboBox::LayoutEdit() {
    if (!fEdit) return;
    TRect r = ClientRect();
    fEdit->SetVisible(HasEditPart());
    // The edit leaves a border of one pixel and, except for csSimple, room for the button. In a
    // client 141 wide it covers 1 to 123 and the button 124 to 141. The list styles hide the edit
    // but keep using it to hold the text, its case and its maximum length.
    fEdit->SetBounds(1, 1, std::max(0, r.Width() - (fStyle == csSimple ? 2 : 19)), std::max(0, r.Height() - 2));
}

void TCustomComboBox::SetStyle(TComboBoxStyle v) {
    if (v == fStyle) return;
    fStyle = v;
    LayoutEdit();
    Invalidate();
}

bool TCustomComboBox::DroppedDown() const { return fList->Visible(); }

void TCustomComboBox::SetItemIndex(Integer v) {
    // An index out of range means no selection: with 5 items, both 5 and -2 become -1. In a style
    // with an edit part -1 leaves the typed text alone, while a list style goes blank. No event is
    // raised here; PickItem does that for the user's choices.
    if (v < -1 || v >= fItems->Count()) v = -1;
    fItemIndex = v;
    fSettingText = true;
    String text = v >= 0 ? fItems->Strings(v) : String();
    if (HasEditPart()) {
        if (v >= 0) fEdit->SetText(text);
    } else fEdit->SetText(text);
    if (v >= 0 || !HasEditPart()) TWinControl::SetText(fEdit->Text());
    fSettingText = false;
    if (DroppedDown()) fList->SetHotIndex(v);
    Invalidate();
}

// In a list style the text also chooses the item, and text that matches none leaves nothing
// selected. With an edit part the index is left as it is.
void TCustomComboBox::SetText(const String& v) {
    fSettingText = true;
    fEdit->SetText(v);
    // the text in the edit part's case
    TWinControl::SetText(fEdit->Text());
    fSettingText = false;
    if (!HasEditPart()) {
        Integer i = fItems->IndexOf(v);
        fItemIndex = i;
    }
}

// Typing reaches the box here: the edit's text is copied to the box first, so an OnChange handler
// already reads the new text. Changes made while fSettingText is on stop at the first line.
void TCustomComboBox::EditChange(TObject*) {
    if (fSettingText) return;
    fSettingText = true;
    TWinControl::SetText(fEdit->Text());
    fSettingText = false;
    Change();
}

std::vector<String> TCustomComboBox::TextRoleItems() const {
    std::vector<String> out;
    for (Integer i = 0; i < fItems->Count(); ++i) out.push_back(fItems->Strings(i));
    return out;
}

void TCustomComboBox::ShowList(bool show) {
    if (show == DroppedDown()) return;
    // the OnDropDown or OnCloseUp may free the box
    const TSurvival self(this);
    if (show) {
        // Sent before the rows are counted, so an OnDropDown handler can still fill the list and
        // have it sized for the new items.
        Perform(CN_COMMAND, WPARAM(CBN_DROPDOWN << 16), 0);
        if (!self) return;
        // Three items of 17 pixels with a DropDownCount of 8 give 3 rows, 51 pixels, and a window
        // 53 high with its border. An empty list still gets one blank row.
        const Integer count = std::min(std::max(1, fItems->Count()), std::max(1, fDropDownCount));
        Integer rows = 0;
        // the owner's measure may free the box too
        for (Integer i = 0; i < count; ++i) {
            rows += i < fItems->Count() ? RowHeight(i) : fItemHeight;
            if (!self) return;
        }
        Integer w = std::max(Width(), fDroppedWidth);
        fList->SetBounds(0, 0, w, rows + 2);
        TPoint p = ClientToScreen(TPoint(0, Height()));
        fList->HandleNeeded();
        fList->SetBounds(p.X, p.Y, w, rows + 2);
        // Highlights the selected item and scrolls it into view. The window is then shown without
        // activation, so the focus stays with the combo box.
        fList->SetHotIndex(fItemIndex);
        SetWindowPos(fList->Handle(), HWND_TOP, p.X, p.Y, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        fList->SetVisible(true);
    } else {
        // Hidden before the notification, so DroppedDown is already false when OnCloseUp runs.
        fList->SetVisible(false);
        Perform(CN_COMMAND, WPARAM(CBN_CLOSEUP << 16), 0);
        if (!self) return;
    }
    Invalidate();
}

// The order seen by handlers is OnCloseUp first, then click, select and change, with the new index
// already in place. Picking the item that was already selected just closes the list and sends no
// CBN_SELCHANGE.
void TCustomComboBox::PickItem(Integer index) {
    Integer old = fItemIndex;
    // the change's handlers may free the box
    const TSurvival self(this);
    SetItemIndex(index);
    if (!self) return;
    if (HasEditPart()) fEdit->SelectAll();
    ShowList(false);
    if (!self) return;
    if (old != index) {
        Perform(CN_COMMAND, WPARAM(CBN_SELCHANGE << 16), 0);
    }
}

void TCustomComboBox::Dispatch(TMessage& m) {
    switch (m.Msg) {
    case CB_SHOWDROPDOWN: ShowList(m.WParam != 0); m.Result = 1; return;
    case CB_GETDROPPEDSTATE: m.Result = DroppedDown() ? 1 : 0; return;
    case CB_GETCURSEL: m.Result = LRESULT(fItemIndex); return;
    // The cast through NativeInt turns WPARAM(-1) back into -1, which clears the selection. The
    // result is the index now in force, so an index out of range answers -1.
    case CB_SETCURSEL: SetItemIndex(Integer(NativeInt(m.WParam))); m.Result = LRESULT(fItemIndex); return;
    case CB_GETCOUNT: m.Result = fItems->Count(); return;
    case CB_SETDROPPEDWIDTH: fDroppedWidth = Integer(m.WParam); m.Result = fDroppedWidth; return;
    case CB_GETDROPPEDWIDTH: m.Result = std::max(fDroppedWidth, Width()); return;
    case CB_LIMITTEXT: fEdit->SetMaxLength(Integer(m.WParam)); return;
    case CB_FINDSTRING: {
        // The first item from after WParam (-1: from the start) that starts with the text, ignoring case.
        const String& text = *reinterpret_cast<const String*>(m.LParam);
        Integer n = fItems->Count(), start = Integer(NativeInt(m.WParam));
        m.Result = LRESULT(-1);
        for (Integer k = 1; k <= n; ++k) {
            // The search wraps round and tries the start item last. With 5 items, a start of -1
            // gives 0, 1, 2, 3, 4 and a start of 3 gives 4, 0, 1, 2, 3. Adding n keeps the sum
            // from going negative, and with no items the loop does not run, so there is no
            // division by zero.
            Integer i = (start + k + n) % n;
            if (StartsText(text, fItems->Strings(i))) {
                m.Result = LRESULT(i);
                break;
            }
        }
        return;
    }
    case CN_COMMAND:
    case WM_COMMAND:
        // The notification code sits in the high word of WParam, where ShowList and PickItem put
        // it with a shift by 16.
        switch (m.WParam >> 16) {
        case CBN_DROPDOWN: DropDown(); break;
        case CBN_CLOSEUP: CloseUp(); break;
        case CBN_SELCHANGE: {
            // each handler may free the combo box
            const TSurvival self(this);
            Click();
            if (!self) return;
            Select();
            if (!self) return;
            Change();
            break;
        }
        default: break;
        }
        return;
    case WM_GETDLGCODE: m.Result = DLGC_WANTARROWS | DLGC_WANTCHARS; return;
    case WM_CHAR: {
        // The key handling first; what survives goes into the edit part, as the platform's window does.
        Char ch = Char(m.WParam);
        // the form's handlers may free it with the combo box
        const TSurvival self(this);
        TTypedCharPreview preview(this, ch);
        if (!self) return;
        if (ch == 0 && m.WParam != 0) return; // the form took it
        KeyPress(ch);
        if (self) DefaultKeyPress(ch);
        return;
    }
    case WM_KILLFOCUS: {
        // the OnExit may free the combo box with its list
        const TSurvival self(this);
        // The base class handles the loss of focus first, so the list is still down while OnExit
        // runs and closes only afterwards.
        TWinControl::Dispatch(m);
        if (self) ShowList(false);
        return;
    }
    case EM_SETREADONLY:
    case WM_CUT:
    case WM_COPY:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
    case EM_SETSEL:
    case EM_GETSEL:
        // Clipboard and selection messages sent to the box act on its edit part. The list styles
        // have no editable text and swallow them without setting a result.
        if (HasEditPart()) m.Result = fEdit->Perform(m.Msg, m.WParam, m.LParam);
        return;
    default: TWinControl::Dispatch(m);
    }
}

// While the list is down, Enter takes its item and Escape closes it: the dialog's buttons do not hear them.
bool TCustomComboBox::WantsKey(Word key) const {
    return ((key == VK_RETURN || key == VK_ESCAPE) && DroppedDown()) || TWinControl::WantsKey(key);
}

void TCustomComboBox::KeyDown(Word& key, TShiftState shift) {
    {
        // the OnKeyDown may free the box
        const TSurvival self(this);
        TWinControl::KeyDown(key, shift);
        if (!self) return;
    }
    bool alt = shift & (1u << ssAlt);
    switch (key) {
    // Setting key to 0 marks it as used up, here and in the cases below.
    case VK_F4: ShowList(!DroppedDown()); key = 0; return;
    case VK_UP:
    case VK_DOWN:
        // While the list is down the arrows only move the highlight, and Enter makes the choice.
        // While it is closed each step picks the item at once, with its events.
        if (alt) ShowList(!DroppedDown());
        else if (DroppedDown()) fList->SetHotIndex(std::clamp(fList->HotIndex() + (key == VK_DOWN ? 1 : -1), 0,
                                                              fItems->Count() - 1));
        else {
            Integer i = std::clamp(fItemIndex + (key == VK_DOWN ? 1 : -1), 0, fItems->Count() - 1);
            if (i != fItemIndex && fItems->Count() > 0) PickItem(i);
        }
        key = 0;
        return;
    case VK_RETURN:
        if (DroppedDown()) {
            if (fList->HotIndex() >= 0) PickItem(fList->HotIndex());
            else ShowList(false);
            key = 0;
        }
        return;
    case VK_ESCAPE:
        if (DroppedDown()) {
            ShowList(false);
            key = 0;
        }
        return;
    case VK_LEFT:
    case VK_RIGHT:
    case VK_HOME:
    case VK_END:
    case VK_DELETE:
    case VK_INSERT:
        // The cast holds because the constructor makes fEdit a TComboEditPart and nothing replaces
        // it.
        if (HasEditPart()) static_cast<TComboEditPart*>(fEdit)->HandedKey(key, shift);
        return;
    default: return;
    }
}

void TCustomComboBox::KeyPress(Char& key) {
    // the OnKeyPress, or a handler of the completion (the edit part's OnChange, OnDropDown, OnClick), may free
    // the box
    const TSurvival self(this);
    TWinControl::KeyPress(key);
    if (!self || key == 0 || key == 13 || key == 27 || key == 9) return;
    if (fAutoComplete && key >= 32) {
        String filter;
        if (HasEditPart()) {
            String t = fEdit->Text();
            // Builds the text as it would be after this key, with the selection replaced. If
            // "Apple" shows with "ple" selected and "p" is typed, the filter is "Ap" + "p" + "",
            // that is "App".
            filter = t.substr(0, size_t(fEdit->SelStart())) + key + t.substr(size_t(fEdit->SelStart() + fEdit->SelLength()));
        } else {
            // Without an edit part the letters collect in fFilter until a pause. With a delay of
            // 500, "b" at 1000 and "e" at 1300 search for "be", while "e" at 1600 starts a new
            // search. A letter that finds nothing is not added to the filter, but it does restart
            // the pause.
            if (GetMessageClock() - fLastTime >= fAutoCompleteDelay) fFilter.clear();
            fLastTime = GetMessageClock();
            filter = fFilter + key;
        }
        if (fAutoDropDown && !DroppedDown()) ShowList(true);
        if (!self) return;
        LRESULT found = Perform(CB_FINDSTRING, WPARAM(-1), LPARAM(&filter));
        if (found >= 0) {
            Integer i = Integer(found);
            Integer old = fItemIndex;
            if (HasEditPart()) {
                // The typed letters stay as typed; the rest comes from the item, selected.
                String item = fItems->Strings(i);
                // The index is set before the text because fSettingText is off here: SetText may
                // raise OnChange, and its handler should already see the matching item.
                fItemIndex = i;
                fEdit->SetText(filter + item.substr(filter.size()));
                if (!self) return;
                // Selects only the completed rest, so the next letter replaces it. For "App"
                // completed to "Apple" that is 3 to 5.
                fEdit->Perform(EM_SETSEL, WPARAM(filter.size()), LPARAM(item.size()));
                if (DroppedDown()) fList->SetHotIndex(i);
            } else {
                fFilter = filter;
                SetItemIndex(i);
                if (!self) return;
            }
            if (fAutoCloseUp && CompareText(filter, fItems->Strings(i)) == 0) ShowList(false);
            // Completion reports a new item with click and select only. The change of text has its
            // own path through the edit part's OnChange.
            if (self && old != i) {
                Click();
                if (self) Select();
            }
            // The completed text already contains the typed character; left in key, it would be
            // typed a second time by DefaultKeyPress.
            key = 0;
            return;
        }
        // A list style uses up a letter that matches nothing. With an edit part the key stays, and
        // DefaultKeyPress types it as ordinary text.
        if (!HasEditPart()) key = 0;
    }
}

void TCustomComboBox::DefaultKeyPress(Char& key) {
    if (key == 0 || !HasEditPart()) return;
    // the OnChange of the typing may free the box
    const TSurvival self(this);
    fEdit->Perform(WM_CHAR, key, 0);
    if (!self) return;
    // Typing may have moved the text away from the selected item. If "Pear" is selected and
    // Backspace leaves "Pea", the index becomes that of an item "Pea", or -1 if there is none.
    if (fItemIndex >= 0 && (fItemIndex >= fItems->Count() || fItems->Strings(fItemIndex) != fEdit->Text()))
        fItemIndex = fItems->IndexOf(fEdit->Text());
}

void TCustomComboBox::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    // the OnMouseDown, or the OnEnter of the focus it brings, may free the box
    const TSurvival self(this);
    TWinControl::MouseDown(button, shift, x, y);
    if (!self || button != mbLeft) return;
    if (CanFocus() && !Focused()) SetFocus();
    if (!self) return;
    // The list styles open on a click anywhere in the box, csDropDown only on its button. The list
    // of csSimple does not open with the mouse.
    if (fStyle != csSimple && (!HasEditPart() || ButtonRect().Contains(TPoint(x, y)))) ShowList(!DroppedDown());
}

void TCustomComboBox::PaintWindow(HDC dc) {
    // The canvas borrows the device context for this paint only and lets go of it at the end, so
    // no stale handle stays in it between paints.
    fCanvas->SetHandle(dc);
    TCanvas* c = fCanvas.get();
    c->Font()->Assign(Font());
    TRect r = ClientRect();
    FillRectColor(dc, r, Color());
    if (!HasEditPart()) {
        // The text ends 18 pixels from the right: 17 for the button and one as a gap.
        TRect t(r.Left + 3, r.Top, r.Right - 18, r.Bottom);
        if (Focused()) FillRectColor(dc, TRect(r.Left + 1, r.Top + 1, r.Right - 18, r.Bottom - 1), clHighlight);
        c->Font()->SetColor(Focused() ? clHighlightText : EnabledAll() ? Font()->Color() : clGrayText);
        c->Brush()->SetStyle(bsClear);
        if (fItemIndex >= 0) DrawText(c->Handle(), fItems->Strings(fItemIndex), t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    if (fStyle != csSimple) {
        TRect b = ButtonRect();
        FillRectColor(dc, b, clBtnFace);
        c->Font()->SetColor(EnabledAll() ? clWindowText : clGrayText);
        c->Brush()->SetStyle(bsClear);
        DrawText(c->Handle(), u"\u25BC", b, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    }
    fCanvas->SetHandle(nullptr);
}
