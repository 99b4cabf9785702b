/*
 * Implements a check box that stands alone or shows and edits one field of a dataset, plus the
 * style hook that draws it while a custom style is active. The data link is made on the first
 * write of DataField or DataSource. Field changes then come in through DataChange and
 * RefreshState, and the user's changes go out through Toggle, StateClick and UpdateData.
 * FInternalState marks the inward path so that StateClick does not write the value straight back.
 * Handlers run on the way may free the box, so the methods concerned hold a TSurvival and test it
 * before they touch members again.
 */
#include "controls/uQCLCheckBox.h"

#include "controls/iControls.h"
#include "controls/iQCLFunc.h"
#include "platform/vcl/ActnList.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLLabel.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "styles/iZELVORStylesACe.h"

namespace {
constexpr const char16_t* cTrue = u"True";
constexpr const char16_t* cFalse = u"False";

// UpdateData writes this entry, since a list may hold several accepted spellings but a field takes
// one: "Y;1" gives "Y". A list without a semicolon is returned whole, an empty one stays empty.
String FirstEntry(const String& AList) {
    size_t sep = AList.find(u';');
    return sep == String::npos ? AList : AList.substr(0, sep);
}
} // namespace

const TPublishedInfo* TQCLCustCheckBox::QxPublishedInfo() {
    return QxPublish<TQCLCustCheckBox>([](TPublisher<TQCLCustCheckBox>& p) {
        p.Property(u"DataField", &TQCLCustCheckBox::DataField, &TQCLCustCheckBox::SetDataField);
        p.Property(u"DataSource", &TQCLCustCheckBox::DataSource, &TQCLCustCheckBox::SetDataSource);
        p.Property(u"ReadOnly", &TQCLCustCheckBox::ReadOnly, &TQCLCustCheckBox::SetReadOnly).Default(false);
        p.Property(u"ValueChecked", &TQCLCustCheckBox::ValueChecked, &TQCLCustCheckBox::SetValueChecked)
            .Stored(&TQCLCustCheckBox::IsValueCheckedStored);
        p.Property(u"ValueUnchecked", &TQCLCustCheckBox::ValueUnchecked, &TQCLCustCheckBox::SetValueUnchecked)
            .Stored(&TQCLCustCheckBox::IsValueUncheckedStored);
        p.Property(u"PageHeader", &TQCLCustCheckBox::PageHeader, &TQCLCustCheckBox::SetPageHeader).Default(false);
        p.Property(u"Alignment", &TQCLCustCheckBox::Alignment, &TQCLCustCheckBox::SetAlignment)
            .Default(taRightJustify);
        p.Property(u"Transparent", &TQCLCustCheckBox::Transparent, &TQCLCustCheckBox::SetTransparent).Default(true);
        // a bound box shows its field: its state is not written; nor a caption that is the name or the action's
        p.Property(u"State", &TQCLCustCheckBox::State, &TQCLCustCheckBox::SetState)
            .Default(cbUnchecked)
            .Stored(&TQCLCustCheckBox::IsStateStored);
        p.Property(u"Checked", &TQCLCustCheckBox::Checked, &TQCLCustCheckBox::SetChecked)
            .Default(false)
            .Stored(&TQCLCustCheckBox::IsStateStored);
        p.Property(u"Caption", &TQCLCustCheckBox::Caption, &TQCLCustCheckBox::SetCaption)
            .Stored(&TQCLCustCheckBox::IsCaptionStored);
    });
}

bool TQCLCustCheckBox::IsStateStored() const { return !Bound(); }

bool TQCLCustCheckBox::IsCaptionStored() const {
    auto* self = const_cast<TQCLCustCheckBox*>(this);
    return TComponentHelper::IsCaptionStored(self, nullptr, Caption()) &&
           TControlHelper::IsCaptionStoredByAction(self);
}

HRESULT TQCLCustCheckBox::QueryInterface(const TGUID& iid, void** obj) {
    return QueryDataAwareControl(this, this, iid, obj);
}

// The link is left null here, so code that runs before a binding must cope with that.
// csReplicatable lets a control grid paint copies of the box, which arrive in Dispatch as WM_PAINT
// with csPaintCopy set.
TQCLCustCheckBox::TQCLCustCheckBox(TComponent* AOwner)
    : TCustomCheckBox(AOwner), FValueCheck(cTrue), FValueUncheck(cFalse),
      FInternalState(std::make_unique<TQxDataLinkEventStates>()) {
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
    SetState(cbUnchecked);
}

// The link goes before FInternalState because its OnDataChange leads to DataChange, which
// dereferences the flags without a null test.
TQCLCustCheckBox::~TQCLCustCheckBox() {
    FPaintControl.reset();
    FDataLink.reset();
    FInternalState.reset();
}

// Both binding setters call this, so a second call must keep the existing link and its field. The
// two events are the link's way back into this box: one to show the field, one to store the state.
void TQCLCustCheckBox::CreateDataLink() {
    if (FDataLink) return;
    FDataLink = std::make_unique<TQxFieldDataLink>();
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TQCLCustCheckBox::DataChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TQCLCustCheckBox::UpdateData);
}

// Methods that dereference FDataLink test this first or are reached only after it was tested. The
// const_cast is there because the helper takes a non-const control.
bool TQCLCustCheckBox::Bound() const {
    return TComponentHelper::IsDataLinkBound(const_cast<TQCLCustCheckBox*>(this), FDataLink.get());
}

String TQCLCustCheckBox::DataField() const { return FDataLink ? FDataLink->FieldName() : String(); }
// fBaseReadOnly, the setting asked for, is handed on rather than FReadOnly, which may be true just
// because the previous field was protected. When protection has been lifted, SetReadOnly works out
// the effective flag and the enabled state again.
void TQCLCustCheckBox::SetDataField(const String& Value) {
    CreateDataLink();
    if (LinkDataField(this, FDataLink.get(), Value, fBaseReadOnly) &&
        ProtectionLifted(this, FDataLink.get(), FReadOnly, fBaseReadOnly))
        SetReadOnly(fBaseReadOnly);
}
TDataSource* TQCLCustCheckBox::DataSource() const { return FDataLink ? FDataLink->DataSource() : nullptr; }
void TQCLCustCheckBox::SetDataSource(TDataSource* Value) {
    CreateDataLink();
    if (LinkDataSource(this, FDataLink.get(), Value, fBaseReadOnly) &&
        ProtectionLifted(this, FDataLink.get(), FReadOnly, fBaseReadOnly))
        SetReadOnly(fBaseReadOnly);
}
TField* TQCLCustCheckBox::Field() const { return Bound() ? FDataLink->Field() : nullptr; }

// The same field text can match differently under a new list, so the state is worked out again at
// once. An unbound box gets its own State back from GetDisplayState.
void TQCLCustCheckBox::SetValueChecked(const String& Value) {
    FValueCheck = Value;
    DataChange(this);
}
void TQCLCustCheckBox::SetValueUnchecked(const String& Value) {
    FValueUncheck = Value;
    DataChange(this);
}
// The comparison ignores case, so "TRUE" counts as the default and is not stored.
bool TQCLCustCheckBox::IsValueCheckedStored() const { return CompareText(FValueCheck, cTrue) != 0; }
bool TQCLCustCheckBox::IsValueUncheckedStored() const { return CompareText(FValueUncheck, cFalse) != 0; }

// Looks for AValue among the entries between semicolons, ignoring case but not blanks. For "Y;1"
// and "1", the first entry "Y" fails, from becomes 2, and the last entry "1" matches. An empty
// list matches nothing, not even an empty value, and a semicolon at the end adds no empty entry.
bool TQCLCustCheckBox::ValueMatch(const String& AValueList, const String& AValue) {
    size_t from = 0;
    while (from < AValueList.size()) {
        size_t sep = AValueList.find(u';', from);
        String entry = AValueList.substr(from, sep == String::npos ? String::npos : sep - from);
        if (AnsiCompareText(entry, AValue) == 0) return true;
        if (sep == String::npos) break;
        from = sep + 1;
    }
    return false;
}

// With the default lists an integer's text, such as "1", would match neither "True" nor "False",
// so such fields are judged by zero or not zero. Once either list is changed, integers are matched
// by their text like other fields. AField must not be null.
bool TQCLCustCheckBox::IsIntegerByDefaultLists(TField* AField) const {
    const TFieldType t = AField->DataType();
    return (t == ftInteger || t == ftSmallint || t == ftWord || t == ftLargeint) && FValueCheck == cTrue &&
           FValueUncheck == cFalse;
}

// Needs a link, so GetDisplayState calls it for a bound box only. The order matters: null and
// protected fields are grayed before any value is read, booleans ignore the lists, and the checked
// list is tried first, so an entry found in both lists means checked. With ValueChecked "Y;1" the
// text "y" gives checked; a text in neither list gives grayed.
TCheckBoxState TQCLCustCheckBox::GetFieldState() {
    TField* field = FDataLink->Field();
    if (!field || field->IsNull()) return cbGrayed;
    if (!TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get())) return cbGrayed;
    if (field->DataType() == ftBoolean) return field->AsBoolean() ? cbChecked : cbUnchecked;
    if (IsIntegerByDefaultLists(field)) return field->AsInteger() != 0 ? cbChecked : cbUnchecked;
    // the field's OnGetText may free this check box: it is grayed then
    const TSurvival self(this);
    String text = field->Text();
    if (!self) return cbGrayed;
    if (ValueMatch(FValueCheck, text)) return cbChecked;
    if (ValueMatch(FValueUncheck, text)) return cbUnchecked;
    return cbGrayed;
}

TCheckBoxState TQCLCustCheckBox::GetDisplayState() { return Bound() ? GetFieldState() : State(); }

void TQCLCustCheckBox::RefreshState() {
    // the field's OnGetText may free this check box
    const TSurvival self(this);
    if (!TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get())) {
        SetState(cbGrayed);
        return;
    }
    const TCheckBoxState state = GetDisplayState();
    // GetFieldState also answers cbGrayed when the box was freed on the way, so the result alone
    // cannot tell; self must be tested before SetState.
    if (self) SetState(state);
}

// The flag stays set while the state is being changed, so a StateClick raised by that change does
// not mark the record as modified. It is removed on an exception too, or later clicks would no
// longer reach the field; if the box is gone, the flags are gone with it.
void TQCLCustCheckBox::DataChange(TObject*) {
    const TSurvival self(this);
    FInternalState->Add(desDataChange);
    try {
        RefreshState();
    } catch (...) {
        if (self) FInternalState->Remove(desDataChange);
        throw;
    }
    if (self) FInternalState->Remove(desDataChange);
}

void TQCLCustCheckBox::UpdateData(TObject*) {
    if (!Bound() || !FDataLink->Field()) return;
    // a field hidden by data protection keeps its value: nobody saw it (the box shows it grayed), and a link
    // that was handed no protection (its dataset opened after the binding, a form read from a file) lets a
    // program's Checked through to here
    if (!TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get())) return;
    TField* field = FDataLink->Field();
    // Grayed is handled first, so Checked() below has just two meanings. A cleared field is null
    // and reads back as grayed in GetFieldState. With ValueChecked "Y;1" a checked box writes "Y".
    if (State() == cbGrayed) field->Clear();
    else if (field->DataType() == ftBoolean) field->SetAsBoolean(Checked());
    // read as zero or not: written as 1 or 0, the texts "True" and "False" are no integers
    else if (IsIntegerByDefaultLists(field)) field->SetAsInteger(Checked() ? 1 : 0);
    else field->SetText(FirstEntry(Checked() ? FValueCheck : FValueUncheck));
}

void TQCLCustCheckBox::StateClick() {
    // UpdateRecord calls UpdateData through the link, so the field already holds the new value
    // when the inherited StateClick runs. Nothing is written while the link is not editing or
    // while DataChange is showing a field.
    if (Bound() && FDataLink->Editing() && !FInternalState->Contains(desDataChange)) {
        FDataLink->Modified();
        FDataLink->UpdateRecord();
    }
    TCustomCheckBox::StateClick();
}

void TQCLCustCheckBox::Toggle() {
    if (!Bound()) {
        TCustomCheckBox::Toggle();
        return;
    }
    // a field hidden by data protection is shown grayed and is not the user's to change (a toggle would
    // write over a value nobody saw)
    if (!TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get())) return;
    // The dataset has to enter edit mode before the state changes, because StateClick writes to
    // the field only while the link is editing. If Edit refuses, the box keeps its state.
    if (FDataLink->Edit()) {
        // the OnClick may free the check box
        const TSurvival self(this);
        TCustomCheckBox::Toggle();
        if (self) FDataLink->Modified();
    }
}

void TQCLCustCheckBox::KeyPress(Char& Key) {
    // the OnKeyPress may free the check box
    const TSurvival self(this);
    TCustomCheckBox::KeyPress(Key);
    if (!self || !Bound()) return;
    // Key is tested after the inherited call, so a handler that sets it to 0 cancels what follows.
    // Backspace (8) and space (32) put the record into edit mode, unless the field is protected;
    // escape (27) resets the link.
    if (Key == 8 || Key == 32) {
        if (TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get())) FDataLink->Edit();
    }
    else if (Key == 27) FDataLink->Reset();
}

bool TQCLCustCheckBox::ReadOnly() const {
    return TComponentHelper::GetDataLinkReadOnly(const_cast<TQCLCustCheckBox*>(this), FDataLink.get(), FReadOnly);
}

// fBaseReadOnly keeps what was asked for, FReadOnly what is in force. Asking for false on a
// protected field gives false and true, and the box is disabled; once access is granted,
// CorrectDataProtectionAccessible replays the false and the box opens. Storing only the effective
// flag would leave it locked.
void TQCLCustCheckBox::SetReadOnly(bool Value) {
    fBaseReadOnly = Value;
    FReadOnly = Value || !TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get());
    SetEnabled(!FReadOnly);
    TComponentHelper::ApplyDataLinkReadOnly(this, FDataLink.get(), FReadOnly);
}

// A protected field keeps the box disabled whoever asks for it to be enabled, an action included.
void TQCLCustCheckBox::SetEnabled(bool Value) {
    TCustomCheckBox::SetEnabled(Value && TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get()));
}

void TQCLCustCheckBox::CorrectDataProtectionAccessible() { SetReadOnly(fBaseReadOnly); }

void TQCLCustCheckBox::ActionChange(TObject* Sender, bool CheckDefaults) {
    TCustomCheckBox::ActionChange(Sender, CheckDefaults);
    // through the Enabled writer; while checking defaults only a box still enabled follows the action
    TControlHelper::QxActionChange(this, Sender, CheckDefaults);
}

// Measures on a bitmap of its own, so the box needs no window yet. The extra 18 pixels cover the
// 17 at which the style hook starts its caption: a text 60 wide gives 78.
Integer TQCLCustCheckBox::GetOptimalWidth() {
    TBitmap b;
    b.SetSize(1, 1);
    b.Canvas()->Font()->Assign(Font());
    return b.Canvas()->TextWidth(Caption()) + 18;
}

bool TQCLCustCheckBox::IsDataLinkBound() { return Bound(); }
bool TQCLCustCheckBox::GetDataLinkEnabled() { return TComponentHelper::GetDataLinkEnabled(this, FDataLink.get()); }
void TQCLCustCheckBox::SetDataLinkEnabled(bool AValue) {
    TComponentHelper::SetDataLinkEnabled(this, FDataLink.get(), AValue);
}

void TQCLCustCheckBox::Loaded() {
    TCustomCheckBox::Loaded();
    // Applied again after the inherited Loaded, when the properties from the stream have been
    // read, whatever their order was.
    TComponentHelper::SetDataLinkReadOnly(this, FDataLink.get(), FReadOnly);
}

void TQCLCustCheckBox::SetName(const String& Value) {
    TCustomCheckBox::SetName(Value);
    if (TComponentHelper::CaptionFollowsName(this, FDataLink.get(), Caption())) SetCaption(Value);
}

bool TQCLCustCheckBox::ExecuteAction(TBasicAction* Action) {
    if (TCustomCheckBox::ExecuteAction(Action)) return true;
    return Bound() && FDataLink->ExecuteAction(Action);
}

bool TQCLCustCheckBox::UpdateAction(TBasicAction* Action) {
    if (TCustomCheckBox::UpdateAction(Action)) return true;
    return Bound() && FDataLink->UpdateAction(Action);
}

// All three conditions must hold: a Middle East locale, right-to-left mode, and a field whose
// alignment may be changed. Without a field, left alignment is assumed. The style hook places its
// glyph and caption by this answer.
bool TQCLCustCheckBox::UseRightToLeftAlignment() const {
    TField* field = Field();
    return SysLocaleMiddleEast() && BiDiMode() == bdRightToLeft &&
           OkToChangeFieldAlignment(field, field ? field->Alignment() : taLeftJustify);
}

void TQCLCustCheckBox::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomCheckBox::Notification(AComponent, Operation);
    // The data source is a separate component and may be destroyed first; letting go of it here
    // keeps the link from pointing at a dead object. The link may not exist yet when a
    // notification arrives.
    if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
}

void TQCLCustCheckBox::WndProc(TMessage& message) {
    // The replica painter follows the box's font, size and caption: it is made again on next use.
    if (message.Msg == WM_CREATE || message.Msg == WM_WINDOWPOSCHANGED || message.Msg == CM_FONTCHANGED ||
        message.Msg == CM_TEXTCHANGED)
        FPaintControl.reset();
    TCustomCheckBox::WndProc(message);
}

// Draws the field's state through a separate check box, so the real box keeps its own State while
// a copy is painted for another record. The painter is kept between calls until WndProc drops it.
void TQCLCustCheckBox::PaintReplica(TMessage& message) {
    if (!FPaintControl) {
        FPaintControl = std::make_unique<TCheckBox>();
        FPaintControl->SetBounds(0, 0, Width(), Height());
        FPaintControl->Font()->Assign(Font());
        FPaintControl->SetCaption(Caption());
        FPaintControl->SetAlignment(Alignment());
    }
    // the field's OnGetText may free the box: nothing is painted then
    const TSurvival self(this);
    const TCheckBoxState state = GetDisplayState();
    if (!self) return;
    // Set on each paint because a change of Enabled is not among the messages that discard the
    // painter.
    FPaintControl->SetEnabled(Enabled());
    // The cast relies on cbUnchecked, cbChecked and cbGrayed having the values 0, 1 and 2 that
    // BM_SETCHECK expects.
    FPaintControl->Perform(BM_SETCHECK, WPARAM(state), 0);
    FPaintControl->Perform(WM_PAINT, message.WParam, 0);
}

void TQCLCustCheckBox::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_PAINT:
        // Only a bound box paints a copy of its field; an unbound one shows its own state anyway.
        if (ControlState().Contains(csPaintCopy) && Bound() && message.WParam) PaintReplica(message);
        else TCustomCheckBox::Dispatch(message);
        return;
    case CM_EXIT: {
        TDataSet* ds = Bound() ? FDataLink->DataSource()->DataSet() : nullptr;
        // Leaving the box stores its value while the dataset is being edited. An EAbort is
        // swallowed and the focus moves on; any other exception brings the focus back and is
        // thrown again, so the inherited exit handling is skipped.
        if (ds && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey) && !ReadOnly()) {
            try {
                FDataLink->UpdateRecord();
            } catch (const EAbort&) {
            } catch (...) {
                // SetFocus raises an exception of its own on a hidden or disabled control, which
                // would replace the one being handled.
                if (CanFocus()) SetFocus();
                throw;
            }
        }
        // the record took the value (or the update was called off): the focus leaves as usual, OnExit too
        TCustomCheckBox::Dispatch(message);
        return;
    }
    case CM_ENABLEDCHANGED:
        TCustomCheckBox::Dispatch(message);
        if (QCLCustomStyleActive()) Invalidate();
        return;
    // Cast to the base class before it becomes a number: the receiver turns the number back into a
    // TDataLink*, and that address may differ from the derived object's.
    case CM_GETDATALINK: message.Result = Bound() ? LRESULT(static_cast<TDataLink*>(FDataLink.get())) : 0; return;
    case WM_ERASEBKGND:
        // Transparent: what the parent paints lies behind the box (a panel's painted colour is not its Color)
        if (fTransparent && !ComponentState().Contains(csDesigning) && Parent() && message.WParam) {
            TControl* p = Parent();
            auto* painted = dynamic_cast<IQCLCustPanelBackgroundColor*>(p);
            FillRectColor(reinterpret_cast<HDC>(message.WParam), ClientRect(),
                          painted ? painted->GetBackgroundColor() : p->Color());
            // A nonzero result tells Windows that the background is done, so it is not erased
            // again.
            message.Result = 1;
            return;
        }
        TCustomCheckBox::Dispatch(message);
        return;
    default: TCustomCheckBox::Dispatch(message);
    }
}

// ---- style hook ------------------------------------------------------------------------------------------------
TQCLCustCheckBoxStyleHook::TQCLCustCheckBoxStyleHook(TWinControl* AControl) : TMouseTrackControlStyleHook(AControl) {
    OverridePaint = true;
    OverrideEraseBkgnd = true;
}

void TQCLCustCheckBoxStyleHook::PaintBackground(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    if (s->Available()) s->DrawParentBackground(Control(), canvas->Handle(), nullptr, false, nullptr);
}

// The glyph stands on the right for right-to-left reading or when taLeftJustify puts the text
// first; both together still mean right. In a box of 100 by 17 the left glyph spans 0 to 14 across
// and 1 to 15 down, the right one 85 to 100 over the full height.
TRect TQCLCustCheckBoxStyleHook::GlyphRect() {
    TWinControl* c = Control();
    bool right = c->UseRightToLeftAlignment();
    if (auto* box = dynamic_cast<TCustomCheckBox*>(c)) right = right || box->Alignment() == taLeftJustify;
    if (right) return TRect(c->Width() - 15, 0, c->Width(), c->Height());
    return Bounds(0, (c->Height() - 14) / 2, 14, 14);
}

// Measures the caption, then centres it in the area beside the glyph, one pixel higher. For a box
// of 100 by 17 with the glyph on the left and a text of 40 by 13, left is 17 and top is (17 - 13)
// / 2 - 1 = 1, giving 17, 1, 57, 14. It also leaves the control's font set on the canvas.
TRect TQCLCustCheckBoxStyleHook::CaptionRect(TCanvas* ACanvas) {
    TWinControl* c = Control();
    auto* box = dynamic_cast<TQCLCheckBox*>(c);
    Cardinal flags = DT_CALCRECT | DT_EXPANDTABS | (box && box->WordWrap() ? DT_WORDBREAK : 0);
    TRect calc(0, 0, c->Width() - 14 - 10, c->Height());
    ACanvas->Font()->Assign(c->Font());
    DrawText(ACanvas->Handle(), c->Caption(), calc, flags);
    // A left glyph starts at 0, so a positive Left tells that it stands on the right and the
    // caption area must end before it.
    bool right = GlyphRect().Left > 0;
    TRect area = right ? TRect(3, 0, c->Width() - 17, c->Height()) : TRect(17, 0, c->Width(), c->Height());
    Integer left = c->UseRightToLeftAlignment() ? area.Right - calc.Width() : area.Left;
    Integer top = area.Top + (area.Height() - calc.Height()) / 2 - 1;
    return Bounds(left, top, calc.Width(), calc.Height());
}

namespace {
// Keep this list in step with the switch in WndProc: a message missing here goes straight to the
// base class and never reaches its case.
const TStyleHookMessages kQCLCustCheckBoxStyleHookMessages(&TQCLCustCheckBoxStyleHook::StaticClassInfo(),
                                                           {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONUP,
                                                            WM_KEYDOWN, WM_KEYUP, WM_KILLFOCUS});
}  // namespace

void TQCLCustCheckBoxStyleHook::WndProc(TMessage& message) {
    if (!kQCLCustCheckBoxStyleHookMessages.Contains(message.Msg)) {
        TMouseTrackControlStyleHook::WndProc(message);
        return;
    }
    bool pressed = FPressed;
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: pressed = true; break;
    case WM_LBUTTONUP: pressed = false; break;
    case WM_KEYDOWN:
        if (message.WParam == VK_SPACE) pressed = true;
        break;
    case WM_KEYUP:
        if (message.WParam == VK_SPACE) pressed = false;
        break;
    // The matching key-up or button-up may go to another window once the focus is lost, and the
    // glyph would stay drawn as pressed.
    case WM_KILLFOCUS: pressed = false; break;
    default: break;
    }
    // Repaints on a real change only, so the repeated WM_KEYDOWN of a held space bar causes no
    // flicker. The message goes on to the base class in either case.
    if (pressed != FPressed) {
        FPressed = pressed;
        Invalidate();
    }
    TMouseTrackControlStyleHook::WndProc(message);
}

String TQCLCustCheckBoxStyleHook::CaptionColorName() {
    return Control()->Enabled() ? u"zcl_StyleFontColor" : u"zcl_GlyphFaceEnabled";
}

void TQCLCustCheckBoxStyleHook::Paint(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    if (!QCLCustomStyleActive()) return;
    TWinControl* c = Control();
    // Asks the window rather than the State property, so any check box window that answers
    // BM_GETCHECK will do.
    TCheckBoxState state = TCheckBoxState(c->Perform(BM_GETCHECK, 0, 0));
    // Disabled wins over pressed, and pressed over hot. The number is added to the state's Normal
    // element, which relies on the enum listing normal, hot, pressed and disabled in that order: a
    // checked box under the mouse takes tbCheckBoxCheckedNormal + 1.
    Integer pos = !c->Enabled() ? 3 : FPressed ? 2 : MouseInControl ? 1 : 0;
    TThemedButton base = state == cbChecked ? tbCheckBoxCheckedNormal
                         : state == cbGrayed ? tbCheckBoxMixedNormal
                                             : tbCheckBoxUncheckedNormal;
    s->DrawElement(canvas->Handle(), s->GetElementDetails(TThemedButton(base + pos)), GlyphRect(), nullptr, 0);
    TRect caption = CaptionRect(canvas);
    // The hook is registered for TQCLCustCheckBox too; a control that is not a TQCLCheckBox gets
    // its glyph and no caption. The static_cast below depends on this test.
    if (!dynamic_cast<TQCLCheckBox*>(c)) return;
    canvas->Font()->Assign(c->Font());
    canvas->Brush()->SetStyle(bsClear);
    const Cardinal wrap = static_cast<TQCLCheckBox*>(c)->WordWrap() ? DT_WORDBREAK : 0;
    // clWindowText stands for "no colour chosen": such a box takes the style manager's named
    // colour in the other branch, or keeps the font's colour if there is no manager.
    if (s->Enabled() && c->Font()->Color() != clWindowText) {
        // a colour of the box's own: the style's text drawing in that colour
        const Cardinal rtl = c->UseRightToLeftAlignment() ? DT_RTLREADING : 0;
        DrawText(canvas->Handle(), c->Caption(), caption, DT_LEFT | DT_VCENTER | DT_EXPANDTABS | wrap | rtl);
    } else {
        IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager();
        if (styles) canvas->Font()->SetColor(styles->GetZELVORColor(CaptionColorName()));
        if (state == cbChecked || MouseInControl) {
            // Two passes: the first draws the text without the accelerator's underline, the second
            // adds the underline alone.
            CFxCanvas::TextRectCondens(canvas, caption, c->Caption(), DT_LEFT | DT_HIDEPREFIX | wrap);
            canvas->TextRect(caption, c->Caption(), DT_LEFT | DT_PREFIXONLY | wrap);
        } else DrawText(canvas->Handle(), c->Caption(), caption, DT_LEFT | DT_VCENTER | DT_EXPANDTABS | wrap);
    }
    // The frame lies 2 pixels outside the caption at the sides and 1 above and below, cut to the
    // control's height: a caption at 17, 1, 57, 14 gives 15, 0, 59, 15. An empty caption gets no
    // frame.
    if (c->Focused() && !caption.IsEmpty()) {
        TRect f = caption;
        f.Inflate(2, 1);
        f.Top = std::max(0, f.Top);
        f.Bottom = std::min(c->Height(), f.Bottom);
        canvas->Brush()->SetColor(s->GetSystemColor(clBtnFace));
        DrawFocusRect(canvas->Handle(), f);
    }
}

namespace {
Integer gCheckBoxInitCount = 0;
}

// Calls are counted, so several users may each initialise the unit; only the first call registers.
// Each needs its own FinalizeQCLCheckBox.
void InitializeQCLCheckBox() {
    if (gCheckBoxInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLCustCheckBox, TQCLCustCheckBoxStyleHook>();
    // Registered by name for the derived class as well, and FinalizeQCLCheckBox must undo both.
    TCustomStyleEngine::RegisterStyleHook<TQCLCheckBox, TQCLCustCheckBoxStyleHook>();
    RegisterClass<TQCLCheckBox>();
}

void FinalizeQCLCheckBox() {
    // Testing for zero first keeps a surplus call from driving the count negative. After two
    // initialisations the first call here lowers the count to 1 and returns, and the second
    // removes the hooks.
    if (gCheckBoxInitCount == 0 || --gCheckBoxInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLCustCheckBox, TQCLCustCheckBoxStyleHook>();
    TCustomStyleEngine::UnRegisterStyleHook<TQCLCheckBox, TQCLCustCheckBoxStyleHook>();
}
