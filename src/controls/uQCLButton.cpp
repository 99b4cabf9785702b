/*
 * Draws and sizes a push button that can show an image per state, look like a link and fit its
 * width to its caption. Drawing has two routes: PaintWindow puts the image on the platform's face,
 * while the style hook paints the styled face and fetches the image by sending BCM_GETIMAGELIST,
 * which the button's Dispatch answers. Both routes rest on the pressed and hot flags that Dispatch
 * tracks and StateImageIndex turns into one index. Caption and font changes pass through Dispatch
 * too and end in AdjustSize. InitializeQCLButton has to run before the hook can serve a
 * TQCLButton.
 */
#include "controls/uQCLButton.h"

#include "controls/iControls.h"
#include "controls/uQCLAction.h"
#include "controls/uDataSetLinks.h"
#include "controls/uHelperTWinControl.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Windows.h"
#include "styles/iZELVORStylesACe.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Touch.h"

QX_DEFINE_ENUM_TYPEINFO(TQCLPaintStyle, bpsButtonStyle, bpsLinkStyle)
QX_DEFINE_ENUM_TYPEINFO(TImageAlignment, iaLeft, iaRight, iaTop, iaBottom, iaCenter)

const TPublishedInfo* TQCLCustButton::QxPublishedInfo() {
    // Default names the value at which the streamer leaves a property out, so it has to agree with
    // what a new button starts with: CaptionAlignment is taCenter both here and in the
    // constructor. If the two differed, a button set to the default value would come back from its
    // form with the constructor's value instead.
    return QxPublish<TQCLCustButton>([](TPublisher<TQCLCustButton>& p) {
        p.Property(u"Action", &TQCLCustButton::Action, &TQCLCustButton::SetAction);
        p.Property(u"Caption", &TQCLCustButton::Caption, &TQCLCustButton::SetCaption)
            .Stored(&TQCLCustButton::IsCaptionStored);
        p.Property(u"CommandLinkHint", &TQCLCustButton::CommandLinkHint, &TQCLCustButton::SetCommandLinkHint);
        p.Property(u"Constraints", &TQCLCustButton::Constraints);
        p.Property(u"DoubleBuffered", &TQCLCustButton::DoubleBuffered, &TQCLCustButton::SetDoubleBuffered).Stored(&TQCLCustButton::IsDoubleBufferedStored);
        // Idents lets the cursor be streamed under its identifier, with the number as the value
        // the property itself holds.
        p.Property(u"DragCursor", &TQCLCustButton::DragCursor, &TQCLCustButton::SetDragCursor).Default(crDrag).Idents(CursorToIdent, IdentToCursor);
        p.Property(u"DragKind", &TQCLCustButton::DragKind, &TQCLCustButton::SetDragKind).Default(dkDrag);
        p.Property(u"DragMode", &TQCLCustButton::DragMode, &TQCLCustButton::SetDragMode).Default(dmManual);
        p.Property(u"DropDownMenu", &TQCLCustButton::DropDownMenu, &TQCLCustButton::SetDropDownMenu);
        p.Property(u"ElevationRequired", &TQCLCustButton::ElevationRequired, &TQCLCustButton::SetElevationRequired).Default(false);
        p.Property(u"ParentDoubleBuffered", &TQCLCustButton::ParentDoubleBuffered, &TQCLCustButton::SetParentDoubleBuffered).Default(true);
        p.Property(u"ParentShowHint", &TQCLCustButton::ParentShowHint, &TQCLCustButton::SetParentShowHint).Default(true);
        p.Property(u"PopupMenu", &TQCLCustButton::PopupMenu, &TQCLCustButton::SetPopupMenu);
        p.Property(u"Style", &TQCLCustButton::Style, &TQCLCustButton::SetStyle).Default(bsPushButton);
        p.Property(u"OnClick", &TQCLCustButton::OnClick, &TQCLCustButton::OnClick);
        p.Property(u"OnContextPopup", &TQCLCustButton::OnContextPopup, &TQCLCustButton::OnContextPopup);
        p.Property(u"OnDragDrop", &TQCLCustButton::OnDragDrop, &TQCLCustButton::OnDragDrop);
        p.Property(u"OnDragOver", &TQCLCustButton::OnDragOver, &TQCLCustButton::OnDragOver);
        p.Property(u"OnDropDownClick", &TQCLCustButton::OnDropDownClick, &TQCLCustButton::OnDropDownClick);
        p.Property(u"OnEndDock", &TQCLCustButton::OnEndDock, &TQCLCustButton::OnEndDock);
        p.Property(u"OnEndDrag", &TQCLCustButton::OnEndDrag, &TQCLCustButton::OnEndDrag);
        p.Property(u"OnEnter", &TQCLCustButton::OnEnter, &TQCLCustButton::OnEnter);
        p.Property(u"OnExit", &TQCLCustButton::OnExit, &TQCLCustButton::OnExit);
        p.Property(u"OnKeyDown", &TQCLCustButton::OnKeyDown, &TQCLCustButton::OnKeyDown);
        p.Property(u"OnKeyPress", &TQCLCustButton::OnKeyPress, &TQCLCustButton::OnKeyPress);
        p.Property(u"OnKeyUp", &TQCLCustButton::OnKeyUp, &TQCLCustButton::OnKeyUp);
        p.Property(u"OnMouseActivate", &TQCLCustButton::OnMouseActivate, &TQCLCustButton::OnMouseActivate);
        p.Property(u"OnMouseDown", &TQCLCustButton::OnMouseDown, &TQCLCustButton::OnMouseDown);
        p.Property(u"OnMouseEnter", &TQCLCustButton::OnMouseEnter, &TQCLCustButton::OnMouseEnter);
        p.Property(u"OnMouseLeave", &TQCLCustButton::OnMouseLeave, &TQCLCustButton::OnMouseLeave);
        p.Property(u"OnMouseMove", &TQCLCustButton::OnMouseMove, &TQCLCustButton::OnMouseMove);
        p.Property(u"OnMouseUp", &TQCLCustButton::OnMouseUp, &TQCLCustButton::OnMouseUp);
        p.Property(u"OnStartDock", &TQCLCustButton::OnStartDock, &TQCLCustButton::OnStartDock);
        p.Property(u"OnStartDrag", &TQCLCustButton::OnStartDrag, &TQCLCustButton::OnStartDrag);
        p.Property(u"CaptionAlignment", &TQCLCustButton::CaptionAlignment, &TQCLCustButton::SetCaptionAlignment)
            .Default(taCenter);
        p.Property(u"PaintStyle", &TQCLCustButton::PaintStyle, &TQCLCustButton::SetPaintStyle)
            .Default(bpsButtonStyle);
        p.Property(u"AutoSize", &TQCLCustButton::AutoSize, &TQCLCustButton::SetAutoSize).Default(false);
        p.Property(u"WordWrap", &TQCLCustButton::WordWrap, &TQCLCustButton::SetWordWrap).Default(false);
        using B = TQCLCustButton;
        p.Property(u"DisabledImageIndex", &B::DisabledImageIndex, &B::SetDisabledImageIndex).Default(-1);
        p.Property(u"HotImageIndex", &B::HotImageIndex, &B::SetHotImageIndex).Default(-1);
        p.Property(u"ImageAlignment", &B::ImageAlignment, &B::SetImageAlignment).Default(iaLeft);
        p.Property(u"ImageIndex", &B::ImageIndex, &B::SetImageIndex).Default(-1);
        p.Property(u"ImageMargins", &B::ImageMargins, &B::SetImageMargins);
        p.Property(u"Images", &B::Images, &B::SetImages);
        p.Property(u"PressedImageIndex", &B::PressedImageIndex, &B::SetPressedImageIndex).Default(-1);
        p.Property(u"SelectedImageIndex", &B::SelectedImageIndex, &B::SetSelectedImageIndex).Default(-1);
        p.Property(u"StylusHotImageIndex", &B::StylusHotImageIndex, &B::SetStylusHotImageIndex).Default(-1);
    });
}

TQCLCustButton::TQCLCustButton(TComponent* AOwner)
    : TButton(AOwner), fImageMargins(std::make_unique<TImageMargins>()) {
    fCaptionAlignment = taCenter;
    fDrawTransparentBorder = true;
    fImageMargins->OnChange = TNotifyEvent(this, &TQCLCustButton::ImageMarginsChange);
}

TQCLCustButton::~TQCLCustButton() {
    // The margins object is a member and outlives this body, so its event is detached first; a
    // late change must not call into a button that is half destroyed. The image list belongs to
    // someone else and may live on, so it has to forget this button as well.
    fImageMargins->OnChange = TNotifyEvent();
    if (fImages) fImages->RemoveFreeNotification(this);
}

// The button refers to the list without owning it. The old list's notification is withdrawn before
// the new one is asked for, so that only the current list reports its end to Notification. Null is
// allowed and leaves the button without images.
void TQCLCustButton::SetImages(TCustomImageList* Value) {
    if (Value == fImages) return;
    if (fImages) fImages->RemoveFreeNotification(this);
    fImages = Value;
    if (fImages) fImages->FreeNotification(this);
    Invalidate();
}

void TQCLCustButton::Notification(TComponent* AComponent, TOperation Operation) {
    TButton::Notification(AComponent, Operation);
    // The list is being destroyed by its owner. Dropping the pointer here keeps StateImageIndex
    // and ImageRect from reading a dead list at the next paint; both treat null as no image.
    if (Operation == opRemove && AComponent == fImages) {
        fImages = nullptr;
        Invalidate();
    }
}

// AState is a slot of fImageIndexes and has to lie within it. StateImageIndex reads slot 0 as the
// plain image, 1 as disabled, 2 as hot, 3 as pressed and 4 as focused.
void TQCLCustButton::SetIndex(Integer AState, Integer Value) {
    if (fImageIndexes[AState] == Value) return;
    fImageIndexes[AState] = Value;
    Invalidate();
}

void TQCLCustButton::SetImageAlignment(TImageAlignment Value) {
    if (Value == fImageAlignment) return;
    fImageAlignment = Value;
    Invalidate();
}

// Gives the index of the image to draw now, or -1 for none. The order of the tests is the
// precedence: disabled beats pressed, pressed beats hot, and hot beats focused, so a focused
// button under the mouse shows its hot image.
Integer TQCLCustButton::StateImageIndex() const {
    if (!fImages) return -1;
    Integer state = -1;
    if (!EnabledAll())
        state = 1;
    else if (fImagePressed)
        state = 3;
    else if (fImageHot)
        state = 2;
    else if (Focused())
        state = 4;
    // A state without an index of its own falls back to the plain image: with slot 0 at 4 and slot
    // 2 at -1, a hot button gives 4. The result is then checked against the list, because an index
    // may be set before the list is filled or stay behind when a shorter list is assigned.
    const Integer index = state >= 0 && fImageIndexes[state] >= 0 ? fImageIndexes[state] : fImageIndexes[0];
    return index >= 0 && index < fImages->Count() ? index : -1;
}

// Returns where the image goes and cuts that strip, margins included, off R, which is left as the
// room for the caption. With R from 0 to 100, a 16 pixel wide image at the left and margins of 2
// left and 4 right, the image covers 2 to 18 and R.Left becomes 22. A centred image leaves R as it
// is.
TRect TQCLCustButton::ImageRect(TRect& R) const {
    if (!fImages) return TRect();
    const TImageMargins& m = *fImageMargins;
    const Integer w = fImages->Width(), h = fImages->Height();
    const Integer cx = R.Left + (R.Width() - w) / 2, cy = R.Top + (R.Height() - h) / 2;
    TRect img;
    switch (fImageAlignment) {
    case iaLeft:
        img = Bounds(R.Left + m.Left(), cy, w, h);
        R.Left = img.Right + m.Right();
        break;
    case iaRight:
        img = Bounds(R.Right - m.Right() - w, cy, w, h);
        R.Right = img.Left - m.Left();
        break;
    case iaTop:
        img = Bounds(cx, R.Top + m.Top(), w, h);
        R.Top = img.Bottom + m.Bottom();
        break;
    case iaBottom:
        img = Bounds(cx, R.Bottom - m.Bottom() - h, w, h);
        R.Bottom = img.Top - m.Top();
        break;
    case iaCenter:
        img = Bounds(cx, cy, w, h);
        break;
    }
    return img;
}

void TQCLCustButton::PaintWindow(HDC dc) {
    const Integer index = StateImageIndex();
    TCreateParams params;
    CreateParams(params);
    // The low four bits of the window style hold the button kind. Without an image, or when the
    // kind is owner-drawn, the inherited painting does the whole job and nothing below applies.
    if (index < 0 || (params.Style & 0x0F) == BS_OWNERDRAW) {
        TButton::PaintWindow(dc);
        return;
    }
    // the platform's face with the image beside the caption
    TRect r = ClientRect();
    // The default button gets a ring one pixel wide, drawn as four thin rectangles, and the face
    // moves inside it: a 75 by 25 button keeps a face of 73 by 23.
    if (Default()) {
        FillRectColor(dc, TRect(r.Left, r.Top, r.Right, r.Top + 1), clHighlight);
        FillRectColor(dc, TRect(r.Left, r.Bottom - 1, r.Right, r.Bottom), clHighlight);
        FillRectColor(dc, TRect(r.Left, r.Top, r.Left + 1, r.Bottom), clHighlight);
        FillRectColor(dc, TRect(r.Right - 1, r.Top, r.Right, r.Bottom), clHighlight);
        r.Inflate(-1, -1);
    }
    DrawFrameControl(dc, r, DFC_BUTTON,
                     DFCS_BUTTONPUSH | (fImagePressed ? DFCS_PUSHED : 0) |
                         (EnabledAll() ? 0 : DFCS_INACTIVE));
    TCanvas c;
    c.SetHandle(dc);
    // The offset comes before ImageRect, so that image and caption both move one pixel right and
    // down with the pressed face.
    if (fImagePressed) r.Offset(1, 1);
    TRect text = r;
    const TRect img = ImageRect(text);
    // a state without an image of its own shows the plain image greyed when disabled
    fImages->Draw(&c, img.Left, img.Top, index, EnabledAll() || fImageIndexes[1] >= 0);
    c.Font()->Assign(Font());
    if (!EnabledAll()) c.Font()->SetColor(clGrayText);
    c.Brush()->SetStyle(bsClear);
    // A centred image takes the place of the caption, so no text is drawn over it.
    if (fImageAlignment != iaCenter)
        DrawText(c.Handle(), Caption(), text, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    if (Focused()) {
        TRect fr = ClientRect();
        fr.Inflate(-4, -4);
        DrawFocusRect(dc, fr);
    }
    // The device context is borrowed from the caller. The canvas lets go of it before it is
    // destroyed at the end of the scope.
    c.SetHandle(nullptr);
}

void TQCLCustButton::SetCaptionAlignment(TAlignment Value) {
    fCaptionAlignment = Value;
    Invalidate();
}

void TQCLCustButton::SetPaintStyle(TQCLPaintStyle Value) {
    fPaintStyle = Value;
    if (Value == bpsLinkStyle) SetCursor(crHandPoint);
    Invalidate();
}

void TQCLCustButton::SetDrawTransparentBorder(bool Value) {
    if (Value == fDrawTransparentBorder) return;
    fDrawTransparentBorder = Value;
    Invalidate();
}

void TQCLCustButton::SetAutoSize(bool Value) {
    if (Value == fAutoSize) return;
    fAutoSize = Value;
    AdjustSize();
}

// The style hook takes the caption's left limit from here. A left-aligned caption starts 2 pixels
// after the offset, other alignments 2 pixels from the edge, which matches the 2 pixels kept free
// at the right.
Integer TQCLCustButton::GetCaptionLeft() {
    return fCaptionAlignment == taLeftJustify ? LeftJustifyCaptionOffset() + 2 : 2;
}

Integer TQCLCustButton::GetCaptionRight() { return Width() - 2; }

// Measures on the canvas of a one-pixel bitmap, so the button needs no window handle for it. The
// 20 pixels are room for both sides together: a caption of 60 pixels asks for a width of 80.
Integer TQCLCustButton::GetOptimalWidthPlain() {
    TBitmap bitmap(1, 1);
    bitmap.Canvas()->Font()->Assign(Font());
    return bitmap.Canvas()->TextWidth(Caption()) + 20;
}

Integer TQCLCustButton::GetOptimalWidthStyled() {
    Integer w = GetOptimalWidthPlain();
    if (fCaptionAlignment == taLeftJustify) w += LeftJustifyCaptionOffset();
    return w;
}

Integer TQCLCustButton::GetOptimalWidthThemed() {
    TBitmap bitmap(1, 1);
    TCanvas* canvas = bitmap.Canvas();
    canvas->Font()->Assign(Font());
    // The calls below take the raw handle, which bypasses the canvas; this selects the font into
    // it first, or the text would be measured in whatever font the handle had before.
    canvas->RequiredState();
    TCustomStyleServices* s = StyleServices();
    const TThemedElementDetails details = s->GetElementDetails(tbPushButtonDefaulted);
    TRect extent;
    if (!s->GetTextExtent(canvas->Handle(), details, Caption(), DT_SINGLELINE, nullptr, extent))
        throw EAssertionFailed(u"Assertion failure (uQCLButton)");
    Integer w = extent.Width();
    const TRect bounding(0, 0, Width(), Height());
    TRect content;
    // The distance from the edge to the content is the theme's own border, added four times over
    // the text: with a caption of 60 pixels and a content rectangle starting at 3, the width is
    // 72. If the theme gives no content rectangle, the bare text width is returned.
    if (s->GetElementContentRect(canvas->Handle(), details, bounding, content))
        w += 4 * (content.Left - bounding.Left);
    return w;
}

// The measure follows the way the button will be painted: plain without styles, by theme parts
// under the system style, and under a custom style the plain width plus the offset of a
// left-aligned caption.
Integer TQCLCustButton::GetOptimalWidth() {
    TCustomStyleServices* s = StyleServices();
    if (!s->Enabled()) return GetOptimalWidthPlain();
    if (s->IsSystemStyle()) return GetOptimalWidthThemed();
    return GetOptimalWidthStyled();
}

// Does nothing unless AutoSize is on, so callers need not ask first. Only the width follows the
// caption; the height stays as it was set.
void TQCLCustButton::AdjustSize() {
    if (fAutoSize) SetWidth(GetOptimalWidth());
}

void TQCLCustButton::ActionChange(TObject* Sender, bool CheckDefaults) {
    TButton::ActionChange(Sender, CheckDefaults);
    TControlHelper::QxActionChange(this, Sender, CheckDefaults);
}

std::unique_ptr<TControlActionLink> TQCLCustButton::CreateActionLink() { return std::make_unique<TQCLActionLink>(this); }

// The caption is written to the form only if both helpers agree. The cast is there because they
// take a pointer that is not const.
bool TQCLCustButton::IsCaptionStored() const {
    auto* self = const_cast<TQCLCustButton*>(this);
    return TControlHelper::IsCaptionStoredByAction(self) && TComponentHelper::IsCaptionStored(self, nullptr, Caption());
}

void TQCLCustButton::SetName(const String& Value) {
    TButton::SetName(Value);
    if (TComponentHelper::CaptionFollowsName(this, nullptr, Caption())) SetCaption(Value);
}

void TQCLCustButton::Dispatch(TMessage& message) {
    if (message.Msg == BCM_GETIMAGELIST) {
        // the image of the present state, as image 0 of a list of the images' size
        const Integer index = StateImageIndex();
        auto* answer = reinterpret_cast<BUTTON_IMAGELIST*>(message.LParam);
        // Zero is the answer for every early return below, and tells the sender that there is no
        // image to draw.
        message.Result = 0;
        if (index < 0 || !answer) return;
        // The answer carries only a pointer to this list, so the list is kept as a member instead
        // of a local. It is emptied and refilled on each request, which means a sender has to draw
        // before it asks again.
        if (!fStateImages) fStateImages = std::make_unique<TImageList>();
        fStateImages->Clear();
        fStateImages->SetSize(fImages->Width(), fImages->Height());
        TBitmap image;
        if (!fImages->GetBitmap(index, &image)) return;
        fStateImages->Add(&image);
        answer->himl = fStateImages.get();
        answer->margin = TRect(fImageMargins->Left(), fImageMargins->Top(), fImageMargins->Right(),
                               fImageMargins->Bottom());
        // The alignment goes out as its plain number, so TImageAlignment has to keep the order of
        // the platform's values: left 0, right 1, top 2, bottom 3, centre 4.
        answer->uAlign = fImageAlignment;
        message.Result = 1;
        return;
    }
    // The old flags are remembered so that a repaint is asked for only when one of them really
    // changes and there are images to show it.
    const bool wasPressed = fImagePressed, wasHot = fImageHot;
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
        fImagePressed = true;
        break;
    case WM_LBUTTONUP:
    // A press can end without a button-up message, when the capture or the focus goes elsewhere.
    // Without these two cases the button would keep its pressed image.
    case WM_CAPTURECHANGED:
    case WM_KILLFOCUS:
        fImagePressed = false;
        break;
    case CM_MOUSEENTER:
        fImageHot = true;
        break;
    case CM_MOUSELEAVE:
        fImageHot = false;
        break;
    default:
        break;
    }
    if (fImages && (wasPressed != fImagePressed || wasHot != fImageHot)) Invalidate();
    // The inherited handling runs after the flags are set, so that anything it paints or calls
    // already sees the new state. AdjustSize has to wait until after it, because the new text or
    // font is to be measured.
    TButton::Dispatch(message);
    if (message.Msg == CM_TEXTCHANGED || message.Msg == CM_FONTCHANGED) AdjustSize();
}

// ---- Style hook ----------------------------------------------------------------------------------------------------
TQCLButtonStyleHook::TQCLButtonStyleHook(TWinControl* AControl) : TVclButtonStyleHook(AControl) {
    // The default flag has three values: 1 for default, 0 for not default, and -1 while no style
    // message has settled it. At -1, Paint asks the button's Default property instead.
    fDefaultByStyle = -1;
}

namespace {
const TStyleHookMessages kQCLButtonStyleHookMessages(&TQCLButtonStyleHook::StaticClassInfo(), {BM_SETSTYLE});
}  // namespace

void TQCLButtonStyleHook::WndProc(TMessage& message) {
    // BM_SETSTYLE is the only message treated here; the rest go to the inherited hook.
    if (!kQCLButtonStyleHookMessages.Contains(message.Msg)) {
        TVclButtonStyleHook::WndProc(message);
        return;
    }
    // The platform keeps the button kind in the window style; the hook reads the default flag from it.
    TWinControl* c = Control();
    if (c->HandleAllocated()) {
        NativeInt style = GetWindowLong(c->Handle(), GWL_STYLE);
        // Only the low four bits, the button kind, are replaced; the other style bits have to
        // survive. A style of 0x50010001 with a WParam of 0 becomes 0x50010000, a default push
        // button turned into a plain one.
        SetWindowLong(c->Handle(), GWL_STYLE, (style & ~NativeInt(0x0F)) | NativeInt(message.WParam & 0x0F));
    }
    if (!CallDefaultProc(message)) return;
    Handled = true;
    if (!StyleServices()->Available()) return;
    Integer flag = -1;
    // Plain, split and command link buttons each have a default and a non-default kind. Other
    // kinds give -1, which hands the question back to the Default property.
    switch (message.WParam) {
    case BS_PUSHBUTTON:
    case BS_SPLITBUTTON:
    case BS_COMMANDLINK: flag = 0; break;
    case BS_DEFPUSHBUTTON:
    case BS_DEFSPLITBUTTON:
    case BS_DEFCOMMANDLINK: flag = 1; break;
    default: flag = -1; break;
    }
    if (flag != fDefaultByStyle) Invalidate();
    fDefaultByStyle = flag;
}

void TQCLButtonStyleHook::DrawControlText(TCanvas* Canvas, const TThemedElementDetails& Details, const String& Text,
                                          TRect& R, Cardinal Flags) {
    TCustomStyleServices* s = StyleServices();
    Canvas->Font()->Assign(Control()->Font());
    TStyleTextOptions options;
    TColor color;
    // The style's own text colour for this state is preferred; the control's font colour stands in
    // where the style has none.
    options.TextColor = s->GetElementColor(Details, ecTextColor, color) ? color : Control()->Font()->Color();
    Canvas->Font()->SetColor(options.TextColor);
    Canvas->RequiredState();
    // Centred vertically as a person expects a caption: one line, or the wrapped block as a whole.
    if ((Flags & DT_VCENTER) && !(Flags & DT_WORDBREAK)) Flags |= DT_SINGLELINE;
    else if ((Flags & DT_VCENTER) && (Flags & DT_WORDBREAK)) {
        // DrawText centres vertically only for a single line, so a wrapped block is measured
        // first, on a copy because DT_CALCRECT changes the rectangle. A block 26 high in an R of
        // 40 moves R.Top down by 7. A block that is too tall keeps its top, so its first lines
        // stay readable.
        TRect measure = R;
        const Integer h = ::DrawText(Canvas->Handle(), Text, measure, Flags | DT_CALCRECT);
        if (h < R.Height()) R.Top += (R.Height() - h) / 2;
    }
    if (!s->DrawText(Canvas->Handle(), Details, Text, R, Flags, options, ScreenPixelsPerInch())) {
        Canvas->Brush()->SetStyle(bsClear);
        Canvas->TextRect(R, Text, Flags);
    }
}

void TQCLButtonStyleHook::Paint(TCanvas* Canvas) {
    TWinControl* c = Control();
    auto* qcl = dynamic_cast<TQCLCustButton*>(c);
    auto* button = dynamic_cast<TButton*>(c);
    const bool link = qcl && qcl->PaintStyle() == bpsLinkStyle;
    TCustomStyleServices* s = StyleServices();
    if (!s->Available()) return;
    const bool isDefault = button && fDefaultByStyle == -1 ? button->Default() : fDefaultByStyle == 1;
    Cardinal align = DT_CENTER;
    if (qcl) {
        if (qcl->CaptionAlignment() == taLeftJustify) align = DT_LEFT;
        else if (qcl->CaptionAlignment() == taRightJustify) align = DT_RIGHT;
    }
    const String text = c->Text();
    TRect r = c->ClientRect();
    const Cardinal style = Cardinal(GetWindowLong(c->Handle(), GWL_STYLE));
    // The kinds are 0x0C and 0x0D for split buttons, 0x0E and 0x0F for command links. The mask
    // 0x0E ignores the default bit. The mask 0x0C would match command links as well, so they have
    // to be ruled out first.
    const bool commandLink = (style & 0x0E) == 0x0E;
    const bool split = !commandLink && (style & 0x0C) == 0x0C;
    const bool focused = c->Focused();

    // Face
    TThemedElementDetails details;
    if (link) {
        // The link lies on what is behind it: the parent's background.
        TColor back = clBtnFace;
        if (TControl* p = c->Parent()) {
            // A parent that offers the background interface knows the colour it really shows; for
            // another parent its Color property is used.
            auto* bg = dynamic_cast<IQCLCustPanelBackgroundColor*>(p);
            back = bg ? bg->GetBackgroundColor() : p->Color();
        }
        Canvas->Brush()->SetColor(back);
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->FillRect(r);
        details = s->GetElementDetails(c->Enabled() ? tbPushButtonNormal : tbPushButtonDisabled);
    } else {
        TThemedButton b;
        // The first condition that holds decides the face, so a pressed button under the mouse
        // looks pressed and a focused one under the mouse looks hot.
        if (FPressed) b = tbPushButtonPressed;
        else if (MouseInControl) b = tbPushButtonHot;
        else if (focused) b = tbPushButtonDefaulted;
        else if (c->Enabled()) b = tbPushButtonNormal;
        else b = tbPushButtonDisabled;
        details = s->GetElementDetails(b);
        // Leaves a border of one pixel unpainted under a custom style. The frame drawn further
        // down uses the same r, so it stays on the edge of the smaller face.
        if (qcl && qcl->DrawTransparentBorder() && !s->IsSystemStyle()) r.Inflate(-1, -1);
        s->DrawElement(Canvas->Handle(), details, r, nullptr, ScreenPixelsPerInch());
    }

    // Image
    BUTTON_IMAGELIST images;
    bool hasImages = false;
    if (SendMessage(c->Handle(), BCM_GETIMAGELIST, 0, reinterpret_cast<LPARAM>(&images)) && images.himl) {
        hasImages = true;
        const Integer iw = images.himl->Width(), ih = images.himl->Height();
        const Integer top = commandLink ? r.Top + 15 : r.Top + (r.Height() - ih) / 2;
        // The list in the answer holds the picture for the present state as image 0. It is drawn 3
        // pixels in, and r.Left then moves to its right edge: with r.Left at 1 and a width of 16,
        // the image covers 4 to 20 and r.Left becomes 20.
        images.himl->Draw(Canvas, r.Left + 3, top, 0, c->Enabled());
        r.Left += iw + 3;
    }

    if (commandLink) {
        // Without an image the arrow glyph is drawn at the left, ending at 35, so the text has to
        // start beyond it.
        if (!hasImages) r.Left += 35;
        r.Top += 15;
        r.Left += 5;
        Canvas->Font()->Assign(c->Font());
        TFontStyles fs = Canvas->Font()->Style();
        if (isDefault) fs.Include(fsBold);
        Canvas->Font()->SetStyle(fs);
        Canvas->Font()->SetSize(12);
        TColor color;
        if (s->GetElementColor(details, ecTextColor, color)) Canvas->Font()->SetColor(color);
        Canvas->RequiredState();
        TStyleTextOptions options;
        options.TextColor = Canvas->Font()->Color();
        TRect tr = r;
        if (!s->DrawText(Canvas->Handle(), details, text, tr, align, options, ScreenPixelsPerInch())) {
            Canvas->Brush()->SetStyle(bsClear);
            Canvas->TextRect(tr, text, align);
        }
        const Integer length = Integer(SendMessage(c->Handle(), BCM_GETNOTELENGTH, 0, 0));
        if (length > 0) {
            // One character more than the reported length is reserved for the terminating zero,
            // and size tells the receiver of that room. Afterwards the string is cut at the first
            // zero, so that no padding is drawn.
            std::u16string note(size_t(length) + 1, u'\0');
            Cardinal size = Cardinal(length + 1);
            if (SendMessage(c->Handle(), BCM_GETNOTE, reinterpret_cast<WPARAM>(&size),
                            reinterpret_cast<LPARAM>(note.data()))) {
                note.resize(std::char_traits<char16_t>::length(note.c_str()));
                // The caption's height has to be taken while its size 12 font is still selected.
                // After the switch to size 8 the note would move up into the caption.
                r.Top += Canvas->TextHeight(u"Wq") + 2;
                Canvas->Font()->SetSize(8);
                Canvas->RequiredState();
                TRect nr = r;
                if (!s->DrawText(Canvas->Handle(), details, note, nr, align | DT_WORDBREAK, options,
                                 ScreenPixelsPerInch()))
                    Canvas->TextRect(nr, note, align | DT_WORDBREAK);
            }
        }
        if (!hasImages) {
            TThemedButton g = FPressed ? tbCommandLinkGlyphPressed
                              : MouseInControl ? tbCommandLinkGlyphHot
                              : c->Enabled()   ? tbCommandLinkGlyphNormal
                                               : tbCommandLinkGlyphDisabled;
            s->DrawElement(Canvas->Handle(), s->GetElementDetails(g), TRect(3, 10, 35, 42), nullptr,
                           ScreenPixelsPerInch());
        }
        return;
    }
    if (split) {
        // The right 15 pixels belong to the drop-down arrow, so the caption is laid out beside it.
        r.Right -= 15;
        r.Left += 10;
        DrawControlText(Canvas, details, text, r, align | DT_VCENTER);
        if (FDropDown) {
            HDC dc = Canvas->Handle();
            const Integer saved = SaveDC(dc);
            // The pressed element is drawn 30 pixels wide but clipped to the last 15, so its left
            // edge does not show: at a width of 100 it spans 70 to 100 and appears from 85. Saving
            // and restoring the context keeps the clip from cutting off later drawing.
            IntersectClipRect(dc, c->Width() - 15, 0, c->Width(), c->Height());
            s->DrawElement(dc, s->GetElementDetails(tbPushButtonPressed), TRect(c->Width() - 30, 0, c->Width(), c->Height()),
                           nullptr, ScreenPixelsPerInch());
            RestoreDC(dc, saved);
        }
        return;
    }

    IPtr<IQxZelvorStyleManagerACe> styles = ZelvorStyleManager();
    if (!link) {
        Canvas->Pen()->SetStyle(psSolid);
        if ((qcl && c->Enabled() && isDefault) || focused) {
            Canvas->Pen()->SetColor(styles->GetZELVORColor(u"zcl_ControlSecondaryColorFull"));
            // The face is already painted, so the frame is drawn with a clear brush; a solid one
            // would fill over it.
            Canvas->Brush()->SetStyle(bsClear);
            Canvas->RoundRect(r, 2, 2);
            Canvas->Brush()->SetStyle(bsSolid);
        }
    } else {
        if ((qcl && c->Enabled() && isDefault) || focused || MouseInControl) {
            // Focus or the default state gives the link a visible outline. Under the mouse alone,
            // pen and brush have the same colour, so only a plain patch appears behind the text.
            Canvas->Pen()->SetColor(styles->GetZELVORColor((focused || isDefault) ? u"zcl_ControlSecondaryColorFull"
                                                                                   : u"zcl_BlankColor"));
            Canvas->Brush()->SetColor(styles->GetZELVORColor(u"zcl_BlankColor"));
            Canvas->Brush()->SetStyle(bsSolid);
            r.Inflate(-1, -1);
            Canvas->RoundRect(r, 2, 2);
            r.Inflate(1, 1);
        }
        Canvas->Font()->SetColor(styles->GetZELVORColor(c->Enabled() ? u"zcl_ControlSecondaryColorFull"
                                                                     : u"zcl_ControlSecondaryColorLight"));
        Canvas->Brush()->SetStyle(bsClear);
    }
    if (qcl) {
        r.Left = qcl->CaptionLeft();
        r.Right = qcl->CaptionRight();
    }
    const bool wordWrap = button && TButtonControlHelper::GetWordWrap(button);
    if (!link) {
        DrawControlText(Canvas, details, text, r, wordWrap ? (DT_VCENTER | DT_WORDBREAK) : (align | DT_VCENTER));
        return;
    }
    // The link: underlined, its accelerator two pixels above the underline.
    const TColor linkColor = Canvas->Font()->Color();
    Canvas->Font()->Assign(c->Font());
    Canvas->Font()->SetColor(linkColor);
    TFontStyles fs = Canvas->Font()->Style();
    fs.Include(fsUnderline);
    Canvas->Font()->SetStyle(fs);
    // An empty caption is measured as one letter, so the height is that of a real line. In an r of
    // 25 with a line of 15, the text rectangle starts 5 pixels down.
    const Integer h = Canvas->TextHeight(text.empty() ? String(u"W") : text);
    TRect t = r;
    t.Top = r.Top + (r.Height() - h) / 2;
    t.Bottom = t.Top + h;
    Cardinal alignFlag = DT_CENTER;
    switch (qcl ? qcl->CaptionAlignment() : taCenter) {
    case taLeftJustify:
        t.Left = qcl->LeftJustifyCaptionOffset();
        alignFlag = DT_LEFT;
        break;
    case taRightJustify:
        t.Right -= qcl->LeftJustifyCaptionOffset();
        alignFlag = DT_RIGHT;
        break;
    default: t.Left += 2; break;
    }
    const Cardinal wrap = wordWrap ? DT_WORDBREAK : 0;
    // The text is drawn in two passes. The first hides the accelerator mark and works on a copy,
    // so that the second starts from an unchanged t. The second draws the mark alone, raised by 2
    // pixels, because at its normal height it would merge with the underline of the font.
    TRect first = t;
    Canvas->TextRect(first, text, DT_END_ELLIPSIS | DT_VCENTER | DT_HIDEPREFIX | alignFlag | wrap);
    t.Top -= 2;
    Canvas->TextRect(t, text, DT_VCENTER | DT_PREFIXONLY | alignFlag | wrap);
}

void InitializeQCLButton() {
    TCustomStyleEngine::RegisterStyleHook<TQCLButton, TQCLButtonStyleHook>();
    RegisterClass<TQCLButton>();
}

// Names the same pair of classes as the registration, which is how the hook to be removed is
// found.
void FinalizeQCLButton() { TCustomStyleEngine::UnRegisterStyleHook<TQCLButton, TQCLButtonStyleHook>(); }
