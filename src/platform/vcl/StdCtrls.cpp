#include "platform/vcl/StdCtrls.h"

#include "platform/vcl/Themes.h"

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"

QX_DEFINE_ENUM_TYPEINFO(TTextLayout, tlTop, tlCenter, tlBottom)

// ---- Label -------------------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomLabel::QxPublishedInfo() {
    return QxPublish<TCustomLabel>([](TPublisher<TCustomLabel>& p) {
        p.Property(u"Alignment", &TCustomLabel::Alignment, &TCustomLabel::SetAlignment).Default(taLeftJustify);
        p.Property(u"AutoSize", &TCustomLabel::AutoSize, &TCustomLabel::SetAutoSize).Default(true);
        p.Property(u"Layout", &TCustomLabel::Layout, &TCustomLabel::SetLayout).Default(tlTop);
        p.Property(u"ShowAccelChar", &TCustomLabel::ShowAccelChar, &TCustomLabel::SetShowAccelChar).Default(true);
        p.Property(u"Transparent", &TCustomLabel::Transparent, &TCustomLabel::SetTransparent).Default(false);
        p.Property(u"WordWrap", &TCustomLabel::WordWrap, &TCustomLabel::SetWordWrap).Default(false);
    });
}

TCustomLabel::TCustomLabel(TComponent* owner) : TGraphicControl(owner) {
    SetBounds(0, 0, 65, 17);
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
}

void TCustomLabel::SetAlignment(TAlignment v) {
    fAlignment = v;
    Invalidate();
}
void TCustomLabel::SetLayout(TTextLayout v) {
    fLayout = v;
    Invalidate();
}
void TCustomLabel::SetWordWrap(bool v) {
    fWordWrap = v;
    AdjustBounds();
    Invalidate();
}
void TCustomLabel::SetAutoSize(bool v) {
    fAutoSize = v;
    AdjustBounds();
}
void TCustomLabel::SetTransparent(bool v) {
    fTransparent = v;
    Invalidate();
}
void TCustomLabel::SetShowAccelChar(bool v) {
    fShowAccelChar = v;
    AdjustBounds();
    Invalidate();
}

Cardinal TCustomLabel::TextFlags() const {
    Cardinal f = DT_EXPANDTABS;
    if (fWordWrap) f |= DT_WORDBREAK;
    if (!fShowAccelChar) f |= DT_NOPREFIX;
    if (fAlignment == taCenter) f |= DT_CENTER;
    else if (fAlignment == taRightJustify) f |= DT_RIGHT;
    return f;
}

void TCustomLabel::AdjustBounds() {
    if (!fAutoSize) return;
    HDC dc = GetDC(0);
    SaveDC(dc);
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    TRect r(0, 0, fWordWrap ? Width() : 0, 0);
    String text = GetLabelText().empty() ? String(u" ") : GetLabelText();
    DrawText(c.Handle(), text, r, TextFlags() | DT_CALCRECT);
    c.SetHandle(nullptr);
    RestoreDC(dc, -1);
    Integer l = Left();
    if (fAlignment == taRightJustify) l = Left() + Width() - r.Width();
    else if (fAlignment == taCenter) l = Left() + (Width() - r.Width()) / 2;
    SetBounds(l, Top(), r.Width(), r.Height());
}

void TCustomLabel::Dispatch(TMessage& m) {
    if (m.Msg == CM_TEXTCHANGED || m.Msg == CM_FONTCHANGED) {
        AdjustBounds();
        Invalidate();
    }
    if (m.Msg == CM_FONTCHANGED || m.Msg == CM_TEXTCHANGED) return;
    TGraphicControl::Dispatch(m);
}

void TCustomLabel::Paint() {
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (!fTransparent) {
        c->Brush()->SetColor(Color());
        c->FillRect(r);
    }
    c->Brush()->SetStyle(bsClear);
    // Under a custom style the style's label colour, unless the label keeps its font's own.
    if (TStyleManager::IsCustomStyleActive() && StyleElements().Contains(seFont))
        c->Font()->SetColor(StyleServices()->GetStyleFontColor(EnabledAll() ? sfTextLabelNormal : sfTextLabelDisabled));
    else if (!EnabledAll()) c->Font()->SetColor(clGrayText);
    Cardinal flags = DrawTextBiDiModeFlags(TextFlags());
    if (fLayout != tlTop) {
        TRect calc = r;
        DrawText(c->Handle(), GetLabelText(), calc, flags | DT_CALCRECT);
        Integer dy = fLayout == tlBottom ? r.Height() - calc.Height() : (r.Height() - calc.Height()) / 2;
        r.Top += dy;
    }
    DrawText(c->Handle(), GetLabelText(), r, flags);
}

// ---- Edit --------------------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomEdit::QxPublishedInfo() {
    return QxPublish<TCustomEdit>([](TPublisher<TCustomEdit>& p) {
        p.Property(u"MaxLength", &TCustomEdit::MaxLength, &TCustomEdit::SetMaxLength).Default(0);
        p.Property(u"PasswordChar", &TCustomEdit::PasswordChar, &TCustomEdit::SetPasswordChar).Default(Char(0));
        p.Property(u"ReadOnly", &TCustomEdit::ReadOnly, &TCustomEdit::SetReadOnly).Default(false);
    });
}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner) {
    fBorderExStyle = WS_EX_CLIENTEDGE;
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 23);
}

void TCustomEdit::SetPasswordChar(Char v) {
    fPasswordChar = v;
    Invalidate();
}

void TCustomEdit::KeyPress(Char& key) {
    TWinControl::KeyPress(key);
    if (key == 0 || fReadOnly) return;
    String t = Text();
    if (key == u'\b') {
        if (!t.empty()) t.pop_back();
    } else if (key >= 0x20) {
        if (fMaxLength > 0 && Integer(t.size()) >= fMaxLength) return;
        t += key;
    } else return;
    SetText(t);
}

void TCustomEdit::Dispatch(TMessage& m) {
    if (m.Msg == CM_TEXTCHANGED) {
        Invalidate();
        OnChange(this);
        return;
    }
    TWinControl::Dispatch(m);
}

void TCustomEdit::PaintWindow(HDC dc) {
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    if (!EnabledAll()) c.Font()->SetColor(clGrayText);
    c.Brush()->SetStyle(bsClear);
    TRect r = ClientRect();
    r.Inflate(-2, 0);
    String shown = fPasswordChar ? String(Text().size(), fPasswordChar) : Text();
    DrawText(c.Handle(), shown, r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    c.SetHandle(nullptr);
}

// ---- Button ------------------------------------------------------------------------------------------------------
const TPublishedInfo* TButton::QxPublishedInfo() {
    return QxPublish<TButton>([](TPublisher<TButton>& p) {
        p.Property(u"Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
        p.Property(u"Default", &TButton::Default, &TButton::SetDefault).Default(false);
        p.Property(u"ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(0);
    });
}

TButton::TButton(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clBtnFace);
    SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool v) {
    fDefault = v;
    Invalidate();
}

void TButton::Click() {
    if (fModalResult != 0)
        if (TCustomForm* f = ParentForm()) f->SetModalResult(fModalResult);
    TWinControl::Click();
}

bool TButton::WantsKey(Word key) const { return key == VK_RETURN && Focused(); }

void TButton::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    if (key == VK_SPACE || key == VK_RETURN) Click();
}

void TButton::Dispatch(TMessage& m) {
    if (m.Msg == CM_DIALOGKEY) {
        Word key = static_cast<Word>(m.WParam);
        if ((key == VK_RETURN && fDefault) || (key == VK_ESCAPE && fCancel)) {
            Click();
            m.Result = 1;
        }
        return;
    }
    if (m.Msg == WM_LBUTTONDOWN) fPressed = true;
    if (m.Msg == WM_LBUTTONUP) fPressed = false;
    TWinControl::Dispatch(m);
}

void TButton::PaintWindow(HDC dc) {
    TRect r = ClientRect();
    if (fDefault) {
        FillRectColor(dc, TRect(r.Left, r.Top, r.Right, r.Top + 1), clHighlight);
        FillRectColor(dc, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), clHighlight);
        FillRectColor(dc, TRect(r.Left, r.Top, r.Left + 1, r.Bottom), clHighlight);
        FillRectColor(dc, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), clHighlight);
        r.Inflate(-1, -1);
    }
    DrawFrameControl(dc, r, DFC_BUTTON, DFCS_BUTTONPUSH | (fPressed ? DFCS_PUSHED : 0) | (EnabledAll() ? 0 : DFCS_INACTIVE));
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    if (!EnabledAll()) c.Font()->SetColor(clGrayText);
    c.Brush()->SetStyle(bsClear);
    if (fPressed) r.Offset(1, 1);
    DrawText(c.Handle(), Caption(), r, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (Focused()) {
        TRect fr = ClientRect();
        fr.Inflate(-4, -4);
        DrawFocusRect(dc, fr);
    }
    c.SetHandle(nullptr);
}

// ---- Check box ---------------------------------------------------------------------------------------------------
const TPublishedInfo* TCheckBox::QxPublishedInfo() {
    return QxPublish<TCheckBox>([](TPublisher<TCheckBox>& p) {
        p.Property(u"Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
    });
}

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner) {
    SetTabStop(true);
    SetBounds(0, 0, 97, 17);
}

void TCheckBox::SetChecked(bool v) {
    if (v == fChecked) return;
    fChecked = v;
    Invalidate();
}

void TCheckBox::Click() {
    SetChecked(!fChecked);
    TWinControl::Click();
}

void TCheckBox::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    if (key == VK_SPACE) Click();
}

void PaintCheckControl(TWinControl* AControl, HDC dc, Cardinal AKind, bool AChecked) {
    TRect r = AControl->ClientRect();
    Integer box = 13;
    TRect b = Bounds(0, (r.Height() - box) / 2, box, box);
    DrawFrameControl(dc, b, DFC_BUTTON, AKind | (AChecked ? DFCS_CHECKED : 0) | (AControl->EnabledAll() ? 0 : DFCS_INACTIVE));
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(AControl->Font());
    if (!AControl->EnabledAll()) c.Font()->SetColor(clGrayText);
    c.Brush()->SetStyle(bsClear);
    TRect tr(box + 4, 0, r.Right, r.Bottom);
    DrawText(c.Handle(), AControl->Caption(), tr, DT_SINGLELINE | DT_VCENTER);
    c.SetHandle(nullptr);
}

void TCheckBox::PaintWindow(HDC dc) { PaintCheckControl(this, dc, DFCS_BUTTONCHECK, fChecked); }

// ---- List box ----------------------------------------------------------------------------------------------------
const TPublishedInfo* TCustomListBox::QxPublishedInfo() {
    return QxPublish<TCustomListBox>([](TPublisher<TCustomListBox>& p) {
        p.Property(u"ItemIndex", &TCustomListBox::ItemIndex, &TCustomListBox::SetItemIndex).Default(-1);
    });
}

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner), fItems(std::make_unique<TStringList>()) {
    fBorderExStyle = WS_EX_CLIENTEDGE;
    SetTabStop(true);
    SetParentColor(false);
    SetColor(clWindow);
    SetBounds(0, 0, 121, 97);
}

TCustomListBox::~TCustomListBox() = default;

void TCustomListBox::SetItemIndex(Integer v) {
    if (v < -1 || v >= fItems->Count()) v = -1;
    if (v == fItemIndex) return;
    fItemIndex = v;
    Invalidate();
    OnChange(this);
}

Integer TCustomListBox::ItemHeight() const {
    TBitmap probe(1, 1);
    probe.Canvas()->Font()->Assign(Font());
    return probe.Canvas()->TextHeight(u"Ag") + 2;
}

Integer TCustomListBox::ItemAtPos(const TPoint& p) const {
    if (!ClientRect().Contains(p)) return -1;
    Integer i = p.Y / ItemHeight();
    return i < fItems->Count() ? i : -1;
}

void TCustomListBox::MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) {
    Integer i = ItemAtPos(TPoint(x, y));
    if (i >= 0) SetItemIndex(i);
    TWinControl::MouseDown(button, shift, x, y);
}

void TCustomListBox::KeyDown(Word& key, TShiftState shift) {
    TWinControl::KeyDown(key, shift);
    if (key == VK_DOWN && fItemIndex + 1 < fItems->Count()) SetItemIndex(fItemIndex + 1);
    else if (key == VK_UP && fItemIndex > 0) SetItemIndex(fItemIndex - 1);
}

void TCustomListBox::PaintWindow(HDC dc) {
    TCanvas c;
    c.SetHandle(dc);
    c.Font()->Assign(Font());
    Integer h = ItemHeight(), w = ClientWidth();
    for (Integer i = 0; i < fItems->Count() && i * h < ClientHeight(); ++i) {
        TRect r(0, i * h, w, (i + 1) * h);
        const bool selected = i == fItemIndex;
        if (selected) FillRectColor(dc, r, clHighlight);
        c.Font()->SetColor(!EnabledAll() ? clGrayText : selected ? clHighlightText : Font()->Color());
        c.Brush()->SetStyle(bsClear);
        r.Inflate(-2, 0);
        DrawText(c.Handle(), fItems->Strings(i), r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
    c.SetHandle(nullptr);
}

std::vector<String> TCustomListBox::TextRoleItems() const {
    std::vector<String> out;
    for (Integer i = 0; i < fItems->Count(); ++i) out.push_back(fItems->Strings(i));
    return out;
}
