/*
 * Draws captioned frames and bevels, and keeps a set of radio buttons in step with a list of
 * items. The radio group listens to its item list: a change rebuilds the buttons, which are then
 * laid out in the area that the group box leaves inside its frame. A click on a button does not
 * check it directly but goes to the group, whose SetItemIndex sets the index, updates the buttons
 * and then notifies. While the group is being loaded, items and index are only stored, and Loaded
 * builds the buttons from them.
 */
#include "platform/vcl/GroupCtrls.h"

#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Themes.h"

QX_DEFINE_ENUM_TYPEINFO(TBevelShape, bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer)
QX_DEFINE_ENUM_TYPEINFO(TBevelStyle, bsLowered, bsRaised)

// ---- Group box ---------------------------------------------------------------------------------------------------
TCustomGroupBox::TCustomGroupBox(TComponent* owner) : TCustomControl(owner) {
    SetControlStyle(ControlStyle() + TControlStyle{csAcceptsControls});
    // Virtual calls stop at this class during its construction, so the radio group's own SetBounds
    // does not run here, before its button list exists.
    SetBounds(0, 0, 185, 105);
}

// Leaves 16 pixels for the caption and 2 on each side for the frame: a client area of 185 by 105
// gives (2, 18) to (183, 103).
TRect TCustomGroupBox::AlignArea() const {
    TRect r = ClientRect();
    r.Top += 16;
    r.Inflate(-2, -2);
    return r;
}

void TCustomGroupBox::Paint() {
    TCanvas* c = Canvas();
    c->Font()->Assign(Font());
    Integer h = c->TextHeight(u"Wy");
    // The frame starts at half the text height, so its top line runs through the middle of the
    // caption. The caption's background is filled over that line afterwards, which makes the gap;
    // text and fill must therefore come after the rectangle.
    TRect box(0, h / 2, Width(), Height());
    c->Brush()->SetStyle(bsClear);
    c->Pen()->SetColor(clGrayText);
    c->Rectangle(box);
    if (!Caption().empty()) {
        TRect cap(8, 0, 8 + c->TextWidth(Caption()) + 4, h);
        FillRectColor(c->Handle(), cap, Color());
        if (!EnabledAll()) c->Font()->SetColor(clGrayText);
        DrawText(c->Handle(), Caption(), cap, DT_CENTER | DT_SINGLELINE);
    }
}

TGroupBoxStyleHook::TGroupBoxStyleHook(TWinControl* control) : TMouseTrackControlStyleHook(control) {
    OverridePaint = true;
    OverrideEraseBkgnd = true;
}

// Sets the canvas font as a side effect, since the measurement depends on it. Paint draws the
// caption with the font left by these two methods.
TRect TGroupBoxStyleHook::GetCaptionRect(TCanvas* canvas) {
    canvas->Font()->Assign(Control()->Font());
    Integer w = canvas->TextWidth(Control()->Caption()), h = canvas->TextHeight(u"Wy");
    return TRect(8, 0, 8 + w, h);
}

TRect TGroupBoxStyleHook::GetBoxRect(TCanvas* canvas) {
    canvas->Font()->Assign(Control()->Font());
    return TRect(0, canvas->TextHeight(u"Wy") / 2 + 1, Control()->Width(), Control()->Height());
}

void TGroupBoxStyleHook::PaintBackground(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    if (s->Available()) s->DrawParentBackground(Control(), canvas->Handle(), nullptr, false, nullptr);
}

void TGroupBoxStyleHook::Paint(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    // Both rectangles are measured before anything is drawn. The element comes first, then the
    // caption's fill breaks its top line, and the text goes on top with a clear brush.
    TRect cap = GetCaptionRect(canvas), box = GetBoxRect(canvas);
    s->DrawElement(canvas->Handle(),
                   s->GetElementDetails(Control()->Enabled() ? tbGroupBoxNormal : tbGroupBoxDisabled), box,
                   nullptr, 0);
    FillRectColor(canvas->Handle(), cap, Control()->Color());
    canvas->Brush()->SetStyle(bsClear);
    DrawText(canvas->Handle(), Control()->Caption(), cap, DT_SINGLELINE);
}

// ---- Radio group -------------------------------------------------------------------------------------------------
// A button of a radio group: checking it goes through the group.
class TGroupButton : public TRadioButton {
    QX_CLASS(TGroupButton, TRadioButton)
public:
    // The group is both owner and parent. The index is fixed for the button's life; this holds
    // because every change of the items makes new buttons.
    TGroupButton(TCustomRadioGroup* group, Integer index) : TRadioButton(group), fGroup(group), fIndex(index) {
        SetParent(group);
    }
    // Leaves the checked state alone and passes the index on; SetItemIndex then checks this button
    // and unchecks the others. A click on the checked button or one that CanModify refuses has no
    // effect.
    void Click() override {
        if (Checked() || !fGroup->CanModify()) return;
        fGroup->ButtonClick(fIndex);
    }

protected:
    // The group hears the button's keys first (its own key handling runs); what it swallows goes no further.
    // (the group's key handlers may free the group, and the button with it)
    void KeyDown(Word& key, TShiftState shift) override {
        // Must be set up before the group's handler runs, because afterwards this object may no
        // longer be there to ask. A key set to 0 by the group counts as used.
        const TSurvival self(this);
        fGroup->KeyDown(key, shift);
        if (self && key != 0) TRadioButton::KeyDown(key, shift);
    }
    void KeyPress(Char& key) override {
        const TSurvival self(this);
        fGroup->KeyPress(key);
        if (self && key != 0) TRadioButton::KeyPress(key);
    }

private:
    TCustomRadioGroup* fGroup;
    Integer fIndex;
};

const TPublishedInfo* TCustomRadioGroup::QxPublishedInfo() {
    return QxPublish<TCustomRadioGroup>([](TPublisher<TCustomRadioGroup>& p) {
        p.Property(u"Columns", &TCustomRadioGroup::Columns, &TCustomRadioGroup::SetColumns).Default(1);
        p.Property(u"ItemIndex", &TCustomRadioGroup::ItemIndex, &TCustomRadioGroup::SetItemIndex).Default(-1);
    });
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* owner)
    : TCustomGroupBox(owner), fItems(std::make_unique<TStringList>()) {
    fItems->OnChange = TNotifyEvent(this, &TCustomRadioGroup::ItemsChange);
    SetTabStop(false);
}

TCustomRadioGroup::~TCustomRadioGroup() {
    // The list is destroyed only after this body; without its handler, it cannot call back into a
    // group that is going away.
    fItems->OnChange = TNotifyEvent();
}

void TCustomRadioGroup::ItemsChange(TObject*) {
    // During loading the stored index may still be ahead of the items, so it must not be cut down
    // here; Loaded builds the buttons at the end.
    if (ComponentState().Contains(csLoading)) return;
    // With the index at 4 and three items left it becomes 2, with none left -1. The field is set
    // directly, so this correction raises no click notification.
    if (fItemIndex >= fItems->Count()) fItemIndex = fItems->Count() - 1;
    UpdateButtons();
}

void TCustomRadioGroup::Loaded() {
    TCustomGroupBox::Loaded();
    UpdateButtons();
}

// Makes all buttons anew instead of matching them to the items, so a button pointer taken earlier
// is invalid after any change of the list. While fUpdating holds, SetItemIndex does not notify.
void TCustomRadioGroup::UpdateButtons() {
    fUpdating = true;
    for (TRadioButton* b : fButtons) delete b;
    fButtons.clear();
    for (Integer i = 0; i < fItems->Count(); ++i) {
        auto* b = new TGroupButton(this, i);
        b->SetCaption(fItems->Strings(i));
        fButtons.push_back(b);
    }
    if (fItemIndex >= 0 && fItemIndex < ButtonCount()) fButtons[size_t(fItemIndex)]->SetChecked(true);
    fUpdating = false;
    ArrangeButtons();
}

// Fills column by column. Five buttons in two columns need three rows, so button 4 lands in column
// 1, row 1; in an area from (2, 18) to (183, 103) that is left 96, top 46, with 84 by 20 pixels.
void TCustomRadioGroup::ArrangeButtons() {
    // Without buttons the row count would be zero, and the loop below divides by it.
    if (fButtons.empty()) return;
    TRect area = AlignArea();
    Integer cols = std::max(1, fColumns);
    Integer rows = (ButtonCount() + cols - 1) / cols;
    Integer w = area.Width() / cols, h = std::max(1, area.Height() / std::max(1, rows));
    for (Integer i = 0; i < ButtonCount(); ++i)
        fButtons[size_t(i)]->SetBounds(area.Left + 4 + (i / rows) * w, area.Top + (i % rows) * h, w - 6,
                                       std::min(h, 20));
}

void TCustomRadioGroup::SetBounds(Integer l, Integer t, Integer w, Integer h) {
    // a resize handler may free the group
    const TSurvival self(this);
    TCustomGroupBox::SetBounds(l, t, w, h);
    if (self) ArrangeButtons();
}

void TCustomRadioGroup::SetColumns(Integer v) {
    v = std::clamp(v, 1, 16);
    if (v == fColumns) return;
    fColumns = v;
    ArrangeButtons();
}

void TCustomRadioGroup::SetItemIndex(Integer v) {
    // The index can arrive before the items while loading, so it is kept unclamped; clamping
    // against an empty list would turn it into -1.
    if (ComponentState().Contains(csLoading)) {
        fItemIndex = v;
        return;
    }
    // An index past the end selects the last item, a negative one selects none, and an empty list
    // allows only -1.
    v = std::clamp(v, -1, fItems->Count() - 1);
    if (v == fItemIndex) return;
    // Set before the buttons change, so a nested call with the same index returns at once and a
    // click handler already reads the new index.
    fItemIndex = v;
    for (Integer i = 0; i < ButtonCount(); ++i) fButtons[size_t(i)]->SetChecked(i == v);
    if (!fUpdating) RadioClick();
}

void TCustomRadioGroup::ButtonClick(Integer index) { SetItemIndex(index); }

std::vector<String> TCustomRadioGroup::TextRoleItems() const {
    std::vector<String> out;
    for (Integer i = 0; i < fItems->Count(); ++i) out.push_back(fItems->Strings(i));
    return out;
}

// Acts like a user's click, so CanModify is asked, which a direct SetItemIndex does not do.
// Indexes without a button and disabled buttons are ignored.
void TCustomRadioGroup::SetTextRoleValue(Integer v) {
    if (v >= 0 && v < ButtonCount() && fButtons[size_t(v)]->Enabled()) fButtons[size_t(v)]->Click();
}

// ---- Bevel -------------------------------------------------------------------------------------------------------
const TPublishedInfo* TBevel::QxPublishedInfo() {
    return QxPublish<TBevel>([](TPublisher<TBevel>& p) {
        p.Property(u"Shape", &TBevel::Shape, &TBevel::SetShape).Default(bsBox);
        p.Property(u"Style", &TBevel::Style, &TBevel::SetStyle).Default(bsLowered);
    });
}

TBevel::TBevel(TComponent* owner) : TGraphicControl(owner) {
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    SetBounds(0, 0, 50, 50);
}

void TBevel::SetShape(TBevelShape v) {
    fShape = v;
    Invalidate();
}
void TBevel::SetStyle(TBevelStyle v) {
    fStyle = v;
    Invalidate();
}

void TBevel::Paint() {
    TCanvas* c = Canvas();
    // The two colours swap with the style, which is all that tells a lowered bevel from a raised
    // one; each shape below draws c1 first, then c2 one pixel further right or down.
    TColor c1 = fStyle == bsLowered ? clBtnShadow : clBtnHighlight, c2 = fStyle == bsLowered ? clBtnHighlight : clBtnShadow;
    TRect r = ClientRect();
    auto line = [&](TColor color, Integer x1, Integer y1, Integer x2, Integer y2) {
        c->Pen()->SetColor(color);
        c->MoveTo(x1, y1);
        c->LineTo(x2, y2);
    };
    switch (fShape) {
    case bsBox:
    case bsFrame:
        c->Brush()->SetStyle(bsClear);
        c->Pen()->SetColor(c1);
        // Both rectangles are one pixel smaller than the client area and shifted against each
        // other, so the pair just fills it: 50 by 50 gives (0, 0, 49, 49) and (1, 1, 50, 50).
        c->Rectangle(TRect(r.Left, r.Top, r.Right - 1, r.Bottom - 1));
        c->Pen()->SetColor(c2);
        c->Rectangle(TRect(r.Left + 1, r.Top + 1, r.Right, r.Bottom));
        break;
    case bsTopLine: line(c1, 0, 0, r.Right, 0); line(c2, 0, 1, r.Right, 1); break;
    case bsBottomLine: line(c1, 0, r.Bottom - 2, r.Right, r.Bottom - 2); line(c2, 0, r.Bottom - 1, r.Right, r.Bottom - 1); break;
    case bsLeftLine: line(c1, 0, 0, 0, r.Bottom); line(c2, 1, 0, 1, r.Bottom); break;
    case bsRightLine: line(c1, r.Right - 2, 0, r.Right - 2, r.Bottom); line(c2, r.Right - 1, 0, r.Right - 1, r.Bottom); break;
    case bsSpacer: break;
    }
}
