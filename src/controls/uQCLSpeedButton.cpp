#include "controls/uQCLSpeedButton.h"

#include "controls/iImageListACe.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"

const TPublishedInfo* TQCLSpeedButton::QxPublishedInfo() {
    return QxPublish<TQCLSpeedButton>([](TPublisher<TQCLSpeedButton>& p) {
        p.Property(u"DropDownMenu", &TQCLSpeedButton::DropDownMenu, &TQCLSpeedButton::SetDropDownMenu);
        p.Property(u"MarkDropDown", &TQCLSpeedButton::MarkDropDown, &TQCLSpeedButton::SetMarkDropDown)
            .Stored(true);
        p.Property(u"ImageListName", &TQCLSpeedButton::ImageListName, &TQCLSpeedButton::SetImageListName);
        p.Property(u"ImageIndex", &TQCLSpeedButton::ImageIndex, &TQCLSpeedButton::SetImageIndex).Stored(true);
    });
}

TQCLCustSpeedButton::TQCLCustSpeedButton(TComponent* AOwner) : TVCLSpeedButton(AOwner) {
    TControlStyle style = ControlStyle();
    style.Include(csReplicatable);
    SetControlStyle(style);
}

TQCLCustSpeedButton::~TQCLCustSpeedButton() {
    if (!fDropDownMenu) return;
    fDropDownMenu->RemoveFreeNotification(this);
    // the menu may outlive the button; its handlers must not reach the freed button
    if (fDropDownMenu->PopupComponent() == this) fDropDownMenu->SetPopupComponent(nullptr);
}

TPoint TQCLCustSpeedButton::GetDropDownPoint() const {
    if (!fDropDownMenu) return TPoint(0, 0);
    switch (fDropDownMenu->Alignment()) {
    case paLeft: return TPoint(-1, Height());
    case paRight: return TPoint(Width() + 1, Height());
    default: return TPoint(Width() / 2, Height());
    }
}

bool TQCLCustSpeedButton::DropDown(const TPoint& APoint, bool AForce) {
    if (ComponentState().Contains(csDesigning)) return false;
    if (!fDropDownMenu || (!AForce && !fDropDownMenu->AutoPopup())) return false;
    // the form's cancel mode: a drop-down of the focused control closes, and any mouse capture ends,
    // before the menu takes the mouse; the value that control takes then may run handlers that free the
    // button or its menu
    if (TCustomForm* form = ParentForm()) {
        const TSurvival self(this);
        if (TWinControl* active = form->ActiveControl()) active->Perform(CM_CANCELMODE, 0, LPARAM(this));
        if (!self || !fDropDownMenu) return false;
        if (GetCapture() != 0) ReleaseCapture();
    }
    fDropDownMenu->SetPopupComponent(this);
    const TPoint at = ClientToScreen(APoint);
    // the point travels as a pair of 16-bit co-ordinates
    fDropDownMenu->Popup(static_cast<int16_t>(at.X), static_cast<int16_t>(at.Y));
    return true;
}

bool TQCLCustSpeedButton::CheckBtnMenuDropDown() {
    return DropDown(GetDropDownPoint(), true);
}

void TQCLCustSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, Integer X, Integer Y) {
    // the press's handler, or the item chosen from the menu, may free the button
    const TSurvival self(this);
    TVCLSpeedButton::MouseDown(Button, Shift, X, Y);
    if (!self) return;
    // the menu's loop has ended by now: release the button
    if (DropDown(GetDropDownPoint(), false) && self) MouseUp(Button, Shift, X, Y);
}

void TQCLCustSpeedButton::DrawDropDownMark(TCanvas* ACanvas, Integer X, Integer Y, TButtonState AState) {
    auto triangle = [ACanvas](Integer x, Integer y, TColor colour) {
        for (Integer i = 0; i < 7; ++i) ACanvas->SetPixel(x + i, y - 1, colour);
        for (Integer i = 1; i < 6; ++i) ACanvas->SetPixel(x + i, y, colour);
        for (Integer i = 2; i < 5; ++i) ACanvas->SetPixel(x + i, y + 1, colour);
        ACanvas->SetPixel(x + 3, y + 2, colour);
    };
    if (AState == bsDisabled) {
        triangle(X + 1, Y + 1, ColorToRGB(clBtnHighlight));
        triangle(X, Y, ColorToRGB(clBtnShadow));
    } else {
        triangle(X, Y, ColorToRGB(clBtnText));
    }
}

void TQCLCustSpeedButton::Paint() {
    // the painting behind a see-through button may free it with its parent
    const TSurvival alive(this);
    TVCLSpeedButton::Paint();
    if (!alive || !HasMark()) return;
    const TRect r = ClientRect();
    const TButtonState state = EnabledAll() ? fState : bsDisabled;
    DrawDropDownMark(Canvas(), r.Right - GetDropDownMarkWidth(), (r.Bottom - r.Top) / 2 + r.Top, state);
}

TRect TQCLCustSpeedButton::AdjustDrawRect(const TRect& ARect) {
    TRect r = TVCLSpeedButton::AdjustDrawRect(ARect);
    if (HasMark()) r.Right -= GetDropDownMarkWidth();
    return r;
}

void TQCLCustSpeedButton::Notification(TComponent* AComponent, TOperation Operation) {
    TVCLSpeedButton::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == fDropDownMenu) {
        // the menu is past its own destructor: nothing of it may be asked any more
        fDropDownMenu = nullptr;
        SetDropDownMenu(nullptr);
    }
}

void TQCLCustSpeedButton::SetDropDownMenu(TPopupMenu* Value) {
    if (fDropDownMenu && fDropDownMenu != Value) {
        fDropDownMenu->RemoveFreeNotification(this);
        if (fDropDownMenu->PopupComponent() == this) fDropDownMenu->SetPopupComponent(nullptr);
    }
    fDropDownMenu = Value;
    if (Value) Value->FreeNotification(this);
    if (fMarkDropDown) Invalidate();
}

void TQCLCustSpeedButton::SetMarkDropDown(bool Value) {
    if (Value == fMarkDropDown) return;
    fMarkDropDown = Value;
    Invalidate();
}

void TQCLCustSpeedButton::LoadGlyph() {
    LoadImageListGlyph(Glyph(), fImageListName, fImageIndex);
    // without the image lists (no user interface yet) the button keeps its glyph, as the glyph's load does
    if (IPtr<IQxImageListACe> service = SupportsImageListACe()) SetNumGlyphs(service->GetGlyphCount(fImageListName));
    Invalidate();
}

void TQCLCustSpeedButton::SetImageIndex(Integer Value) {
    if (Value == fImageIndex || Value < 0) return;
    fImageIndex = Value;
    if (!fImageListName.empty()) LoadGlyph();
}

void TQCLCustSpeedButton::SetImageListName(const String& Value) {
    if (Value == fImageListName) return;
    fImageListName = Value;
    if (!fImageListName.empty() && fImageIndex >= 0) LoadGlyph();
}

bool TQCLCustSpeedButton::IsGlyphStored() const {
    return fImageListName.empty() || fImageIndex < 0;
}
