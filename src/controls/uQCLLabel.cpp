/*
 * Shows a database field in a platform label, gives it the look of a link and draws its text
 * turned by 90 degrees. Field data comes in through the link's data-change event: DataChange
 * fetches the text with GetFieldText and keeps it as the caption, which GetLabelText hands on for
 * painting and measuring. The link is made when DataField or DataSource is first set, so a plain
 * label has none, and the text methods ask BoundFieldLink before they use it. The two vertical
 * flags exclude each other and steer the font's orientation, SetBounds and Paint together.
 */
#include "controls/uQCLLabel.h"

#include "controls/uHelperTWinControl.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "styles/iZELVORStylesACe.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Touch.h"

QX_DEFINE_ENUM_TYPEINFO(TQCLCustLabelStyle, lsDefault, lsLink)

namespace {
constexpr const char16_t* cMask = u"*****";

// Measures the text as if it were not turned, on a throw-away bitmap, so the label's own font
// stays untouched. An empty text is measured as one space and so keeps the height of a line.
TSize PlainTextExtent(TFont* AFont, const String& AText) {
    TBitmap bitmap;
    bitmap.SetSize(1, 1);
    bitmap.Canvas()->Font()->Assign(AFont);
    bitmap.Canvas()->Font()->SetOrientation(0);
    return bitmap.Canvas()->TextExtent(AText.empty() ? String(u" ") : AText);
}
} // namespace

// A value equal to its Default is left out of the form file, so the defaults have to match a new
// label: AutoSize is true in the constructor, and Style starts as lsDefault.
const TPublishedInfo* TQCLCustLabel::QxPublishedInfo() {
    return QxPublish<TQCLCustLabel>([](TPublisher<TQCLCustLabel>& p) {
        p.Property(u"DataField", &TQCLCustLabel::DataField, &TQCLCustLabel::SetDataField);
        p.Property(u"DataSource", &TQCLCustLabel::DataSource, &TQCLCustLabel::SetDataSource);
        p.Property(u"AutoSize", &TQCLCustLabel::AutoSize, &TQCLCustLabel::SetAutoSize).Default(true);
        p.Property(u"Caption", &TQCLCustLabel::Caption, &TQCLCustLabel::SetCaption)
            .Stored(&TQCLCustLabel::IsCaptionStored);
        p.Property(u"Constraints", &TQCLCustLabel::Constraints);
        p.Property(u"DragCursor", &TQCLCustLabel::DragCursor, &TQCLCustLabel::SetDragCursor).Default(crDrag).Idents(CursorToIdent, IdentToCursor);
        p.Property(u"DragKind", &TQCLCustLabel::DragKind, &TQCLCustLabel::SetDragKind).Default(dkDrag);
        p.Property(u"DragMode", &TQCLCustLabel::DragMode, &TQCLCustLabel::SetDragMode).Default(dmManual);
        p.Property(u"FocusControl", &TQCLCustLabel::FocusControl, &TQCLCustLabel::SetFocusControl);
        p.Property(u"ParentShowHint", &TQCLCustLabel::ParentShowHint, &TQCLCustLabel::SetParentShowHint).Default(true);
        p.Property(u"PopupMenu", &TQCLCustLabel::PopupMenu, &TQCLCustLabel::SetPopupMenu);
        p.Property(u"OnClick", &TQCLCustLabel::OnClick, &TQCLCustLabel::OnClick);
        p.Property(u"OnContextPopup", &TQCLCustLabel::OnContextPopup, &TQCLCustLabel::OnContextPopup);
        p.Property(u"OnDblClick", &TQCLCustLabel::OnDblClick, &TQCLCustLabel::OnDblClick);
        p.Property(u"OnDragDrop", &TQCLCustLabel::OnDragDrop, &TQCLCustLabel::OnDragDrop);
        p.Property(u"OnDragOver", &TQCLCustLabel::OnDragOver, &TQCLCustLabel::OnDragOver);
        p.Property(u"OnEndDock", &TQCLCustLabel::OnEndDock, &TQCLCustLabel::OnEndDock);
        p.Property(u"OnEndDrag", &TQCLCustLabel::OnEndDrag, &TQCLCustLabel::OnEndDrag);
        p.Property(u"OnMouseActivate", &TQCLCustLabel::OnMouseActivate, &TQCLCustLabel::OnMouseActivate);
        p.Property(u"OnMouseDown", &TQCLCustLabel::OnMouseDown, &TQCLCustLabel::OnMouseDown);
        p.Property(u"OnMouseEnter", &TQCLCustLabel::OnMouseEnter, &TQCLCustLabel::OnMouseEnter);
        p.Property(u"OnMouseLeave", &TQCLCustLabel::OnMouseLeave, &TQCLCustLabel::OnMouseLeave);
        p.Property(u"OnMouseMove", &TQCLCustLabel::OnMouseMove, &TQCLCustLabel::OnMouseMove);
        p.Property(u"OnMouseUp", &TQCLCustLabel::OnMouseUp, &TQCLCustLabel::OnMouseUp);
        p.Property(u"OnStartDock", &TQCLCustLabel::OnStartDock, &TQCLCustLabel::OnStartDock);
        p.Property(u"OnStartDrag", &TQCLCustLabel::OnStartDrag, &TQCLCustLabel::OnStartDrag);
        p.Property(u"EllipsisPosition", &TQCLCustLabel::EllipsisPosition, &TQCLCustLabel::SetEllipsisPosition)
            .Default(epNone);
        // If a form file sets both vertical flags, the one read last wins, since each setter
        // clears the other flag.
        p.Property(u"VerticalUp", &TQCLCustLabel::VerticalUp, &TQCLCustLabel::SetVerticalUp).Default(false);
        p.Property(u"VerticalDown", &TQCLCustLabel::VerticalDown, &TQCLCustLabel::SetVerticalDown).Default(false);
        p.Property(u"Style", &TQCLCustLabel::Style, &TQCLCustLabel::SetStyle).Default(lsDefault);
    });
}

// The result is cleared first, so a refused request leaves null behind. No reference is counted on
// success.
HRESULT TQCLCustLabel::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQxDataLinkControl::IID) *obj = static_cast<IQxDataLinkControl*>(this);
    else if (iid == IInterface::IID) *obj = static_cast<IInterface*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

TQCLCustLabel::TQCLCustLabel(TComponent* AOwner) : TCustomLabel(AOwner) {
    TControlStyle style = ControlStyle();
    style.Include(csReplicatable);
    SetControlStyle(style);
    TCustomLabel::SetAutoSize(true);
    SetShowAccelChar(true);
    // The active style does not override the label's font colour.
    TStyleElements elements = StyleElements();
    elements.Exclude(seFont);
    SetStyleElements(elements);
}

bool TQCLCustLabel::UseRightToLeftAlignment() const {
    TField* field = GetField();
    return SysLocaleMiddleEast() && BiDiMode() == bdRightToLeft &&
           OkToChangeFieldAlignment(field, field ? field->Alignment() : taLeftJustify);
}

// The walk covers all ancestors, not just the direct parent; one that carries the interface is
// enough to skip the scaling.
void TQCLCustLabel::ChangeScale(Integer M, Integer D) {
    for (TControl* p = Parent(); p; p = p->Parent())
        if (QxControlIntf<IQCLControlOverrideAlign>(p)) return;
    TCustomLabel::ChangeScale(M, D);
}

TQCLCustLabel::~TQCLCustLabel() { FreeDataLink(); }

// The field is emptied before the delete, so code that runs while the link is destroyed finds no
// link. Without a link the delete does nothing.
void TQCLCustLabel::FreeDataLink() {
    TDataLink* link = FDataLink;
    FDataLink = nullptr;
    delete link;
}

void TQCLCustLabel::CreateDataLink() {
    if (FDataLink) return;
    auto* link = new TQxFieldDataLink();
    link->SetControl(this);
    link->OnDataChange = TNotifyEvent(this, &TQCLCustLabel::DataChange);
    FDataLink = link;
}

String TQCLCustLabel::DataField() const {
    auto* link = dynamic_cast<TQxFieldDataLink*>(FDataLink);
    return link ? link->FieldName() : String();
}

// Field text is data, so an ampersand must show as itself: with accelerator characters on, "R&D"
// would appear as RD with the D underlined. Clearing the field name leaves that setting alone.
void TQCLCustLabel::SetDataField(const String& Value) {
    CreateDataLink();
    if (auto* link = dynamic_cast<TFieldDataLink*>(FDataLink)) link->SetFieldName(Value);
    if (!Value.empty()) SetShowAccelChar(false);
}

TDataSource* TQCLCustLabel::DataSource() const { return FDataLink ? FDataLink->DataSource() : nullptr; }

void TQCLCustLabel::SetDataSource(TDataSource* Value) {
    CreateDataLink();
    if (LinkDataSource(this, FDataLink, Value) && Value) SetShowAccelChar(false);
}

// A data source that is being freed is let go here, else the link would keep pointing at it.
void TQCLCustLabel::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomLabel::Notification(AComponent, Operation);
    if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
}

// SetDataLink can install another kind of link. The cast then fails, the result is null and the
// label falls back to its plain caption.
TQxFieldDataLink* TQCLCustLabel::BoundFieldLink() const {
    auto* link = dynamic_cast<TQxFieldDataLink*>(FDataLink);
    auto* self = const_cast<TQCLCustLabel*>(this);
    return link && TComponentHelper::IsDataLinkBound(self, link) ? link : nullptr;
}

TField* TQCLCustLabel::GetField() const {
    TQxFieldDataLink* link = BoundFieldLink();
    return link ? link->Field() : nullptr;
}

// The order of the tests counts: access is checked before the value is read, so a denied field
// gives the mask even when it is empty. A date of zero, which is also what an empty date field
// reads as, gives no text; an ftTime field is not tested, because zero is midnight there.
String TQCLCustLabel::GetFieldText() const {
    TQxFieldDataLink* link = BoundFieldLink();
    if (!link) return String();
    if (TField* field = link->Field()) {
        if (!TComponentHelper::IsDataLinkFieldAccessible(const_cast<TQCLCustLabel*>(this), link)) return cMask;
        if ((field->DataType() == ftDate || field->DataType() == ftDateTime) && field->AsDateTime() == 0)
            return String();
        return field->DisplayText();
    }
    return ComponentState().Contains(csDesigning) ? Name() : String();
}

void TQCLCustLabel::DataChange(TObject*) {
    if (!BoundFieldLink()) return;
    // the field's OnGetText may free this label
    const TSurvival self(this);
    const String text = GetFieldText();
    if (self) SetCaption(text);
}

// While copies are painted, the caption still holds the text of the last data event, so the field
// is read afresh for the record being painted.
String TQCLCustLabel::GetLabelText() const {
    if (!BoundFieldLink()) return TCustomLabel::GetLabelText();
    if (ControlState().Contains(csPaintCopy)) return GetFieldText();
    return Text();
}

bool TQCLCustLabel::IsCaptionStored() const {
    auto* self = const_cast<TQCLCustLabel*>(this);
    return TComponentHelper::IsCaptionStored(self, FDataLink, Caption()) &&
           TControlHelper::IsCaptionStoredByAction(self);
}

void TQCLCustLabel::SetName(const String& Value) {
    TCustomLabel::SetName(Value);
    if (TComponentHelper::CaptionFollowsName(this, FDataLink, Caption())) SetCaption(Value);
}

// The link is asked only when the label did not take the action, so that no action runs twice.
bool TQCLCustLabel::ExecuteAction(TBasicAction* Action) {
    if (TCustomLabel::ExecuteAction(Action)) return true;
    return IsDataLinkBound() && FDataLink->ExecuteAction(Action);
}

bool TQCLCustLabel::UpdateAction(TBasicAction* Action) {
    if (TCustomLabel::UpdateAction(Action)) return true;
    return IsDataLinkBound() && FDataLink->UpdateAction(Action);
}

bool TQCLCustLabel::IsDataLinkBound() { return TComponentHelper::IsDataLinkBound(this, FDataLink); }
bool TQCLCustLabel::GetDataLinkEnabled() { return TComponentHelper::GetDataLinkEnabled(this, FDataLink); }
void TQCLCustLabel::SetDataLinkEnabled(bool AValue) { TComponentHelper::SetDataLinkEnabled(this, FDataLink, AValue); }

// Only switching on can be refused. BoundFieldLink comes first in the test because it also makes
// sure that FDataLink exists.
void TQCLCustLabel::SetAutoSize(bool Value) {
    if (Value == AutoSize()) return;
    if (Value && BoundFieldLink() && FDataLink->DataSourceFixed())
        throw EDatabaseError(u"Operation not allowed in a DBCtrlGrid");
    TCustomLabel::SetAutoSize(Value);
}

void TQCLCustLabel::SetStyle(TQCLCustLabelStyle Value) {
    if (Value == FStyle) return;
    FStyle = Value;
    if (FStyle == lsLink && !ComponentState().Contains(csDesigning)) ApplyLinkStyle();
}

// The underline is added to the styles already set, so bold or italic stays. Dispatch calls this
// again after a style change to fetch the new colour.
void TQCLCustLabel::ApplyLinkStyle() {
    SetCursor(crHandPoint);
    TFontStyles style = Font()->Style();
    style.Include(fsUnderline);
    Font()->SetStyle(style);
    // before the user interface has its style manager the colour stays; the next style change applies it
    if (IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager())
        Font()->SetColor(styles->GetZELVORColor(u"zcl_LabelLink"));
    Repaint();
}

// Orientation counts tenths of a degree against the clock, so 900 runs the text upwards. The flags
// are settled before AdjustBounds, because SetBounds reads them.
void TQCLCustLabel::SetVerticalUp(bool Value) {
    if (Value == fVerticalUp) return;
    fVerticalUp = Value;
    if (Value) fVerticalDown = false;
    Font()->SetOrientation(Value ? 900 : 0);
    AdjustBounds();
    Invalidate();
}

// 2700 is 270 degrees, which runs the text downwards. A call with false passes the first test only
// if the text ran down before, so it cannot disturb an upward label.
void TQCLCustLabel::SetVerticalDown(bool Value) {
    if (Value == fVerticalDown) return;
    fVerticalDown = Value;
    if (Value) fVerticalUp = false;
    Font()->SetOrientation(Value ? 2700 : 0);
    AdjustBounds();
    Invalidate();
}

// The size asked for gives way to the text's extent with its sides swapped: a text 80 wide and 15
// high makes a label 15 wide and 80 high.
void TQCLCustLabel::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
    if (AutoSize() && (fVerticalUp || fVerticalDown)) {
        const TSize extent = PlainTextExtent(Font(), GetLabelText());
        AWidth = extent.cy;
        AHeight = extent.cx;
    }
    TCustomLabel::SetBounds(ALeft, ATop, AWidth, AHeight);
}

void TQCLCustLabel::Paint() {
    if (!fVerticalUp && !fVerticalDown) {
        TCustomLabel::Paint();
        return;
    }
    TCanvas* c = Canvas();
    const TRect r = ClientRect();
    if (!Transparent()) {
        c->Brush()->SetColor(Color());
        c->FillRect(r);
    }
    // With a clear brush TextOut fills no box behind the text, so the background of a transparent
    // label stays visible.
    c->Brush()->SetStyle(bsClear);
    if (!EnabledAll()) c->Font()->SetColor(clGrayText);
    // the text runs up from the bottom left, or down from the top right
    if (fVerticalUp) c->TextOut(r.Left, r.Bottom, GetLabelText());
    else c->TextOut(r.Right, r.Top, GetLabelText());
}

// The font keeps its colour when the parent lacks the interface or the panel answers false.
void TQCLCustLabel::FontColorFromPanel() {
    if (auto* panel = dynamic_cast<IQxLabelOnPanel*>(Parent())) {
        TColor color = 0;
        if (panel->GetLabelFontColor(color)) Font()->SetColor(color);
    }
}

void TQCLCustLabel::ParentChanged() {
    TCustomLabel::ParentChanged();
    FontColorFromPanel();
}

// In the designer the text is refreshed by hand, without waiting for a data event. The panel is
// asked again because the parent may have been set before the rest of the form was read.
void TQCLCustLabel::Loaded() {
    TCustomLabel::Loaded();
    if (ComponentState().Contains(csDesigning)) DataChange(this);
    FontColorFromPanel();
}

void TQCLCustLabel::Dispatch(TMessage& message) {
    if (message.Msg == QM_STYLECHANGED) {
        if (FStyle == lsLink) ApplyLinkStyle();
        message.Result = 0;
        return;
    }
    if (message.Msg == CM_GETDATALINK) {
        message.Result = IsDataLinkBound() ? reinterpret_cast<LRESULT>(FDataLink) : 0;
        return;
    }
    TCustomLabel::Dispatch(message);
}

void RegisterQCLLabel() { RegisterClass<TQCLLabel>(); }
