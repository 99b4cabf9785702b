/*
 * Keeps a radio group's selection in step with one dataset field, and draws the group's frame and
 * caption. Field changes reach DataChange, which calls SetValue to select the matching item, store
 * FValue and fire OnChange. A click goes the other way: RadioClick stores the item's value and,
 * while the link is editing, has the link write it through UpdateData. FInSetValue keeps the two
 * paths apart by silencing RadioClick while code moves the selection. The link exists only after a
 * field or source was assigned, so FDataLink may be null. Handlers can free the group, hence the
 * TSurvival guards.
 */
#include "controls/uQCLRadioGroup.h"

#include "controls/uQCLRadioButton.h"

#include "controls/iQCLFunc.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLEdit.h"
#include "controls/uQCLLabel.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "styles/iZELVORStylesACe.h"

namespace {
constexpr const char16_t* cQCLRadioGroupMask = u"*****";
}

const TPublishedInfo* TQCLRadioGroup::QxPublishedInfo() {
    return QxPublish<TQCLRadioGroup>([](TPublisher<TQCLRadioGroup>& p) {
        p.Property(u"DataField", &TQCLRadioGroup::DataField, &TQCLRadioGroup::SetDataField);
        p.Property(u"DataSource", &TQCLRadioGroup::DataSource, &TQCLRadioGroup::SetDataSource);
        p.Property(u"ReadOnly", &TQCLRadioGroup::ReadOnly, &TQCLRadioGroup::SetReadOnly).Default(false);
        p.Property(u"Items", &TQCLRadioGroup::Items, &TQCLRadioGroup::SetItems);
        p.Property(u"Values", &TQCLRadioGroup::Values, &TQCLRadioGroup::SetValues);
        p.Property(u"OnChange", &TQCLRadioGroup::OnChange, &TQCLRadioGroup::OnChange);
        p.Property(u"Caption", &TQCLRadioGroup::Caption, &TQCLRadioGroup::SetCaption)
            .Stored(&TQCLRadioGroup::IsCaptionStored);
    });
}

bool TQCLRadioGroup::IsCaptionStored() const {
    auto* self = const_cast<TQCLRadioGroup*>(this);
    // The helpers take a non-const control, hence the cast; both must agree before the caption is
    // written to the form.
    return TComponentHelper::IsCaptionStored(self, nullptr, Caption()) && TControlHelper::IsCaptionStoredByAction(self);
}

HRESULT TQCLRadioGroup::QueryInterface(const TGUID& iid, void** obj) {
    return QueryDataAwareControl(this, this, iid, obj);
}

TQCLRadioGroup::TQCLRadioGroup(TComponent* AOwner)
    : TCustomRadioGroup(AOwner), FValues(std::make_unique<TStringList>()) {}

// The link goes before the members it works with. Left to the implicit destruction, FValues would
// be gone first while the link could still call back into the group.
TQCLRadioGroup::~TQCLRadioGroup() { FDataLink.reset(); }

// Both setters call this, in either order, so a second call must keep the existing link and its
// settings.
void TQCLRadioGroup::CreateDataLink() {
    if (FDataLink) return;
    FDataLink = std::make_unique<TQxFieldDataLink>();
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TQCLRadioGroup::DataChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TQCLRadioGroup::UpdateData);
}

bool TQCLRadioGroup::Bound() const {
    return TComponentHelper::IsDataLinkBound(const_cast<TQCLRadioGroup*>(this), FDataLink.get());
}

String TQCLRadioGroup::DataField() const { return FDataLink ? FDataLink->FieldName() : String(); }
void TQCLRadioGroup::SetDataField(const String& Value) {
    CreateDataLink();
    // The read-only state is worked out again from fBaseReadOnly, not FReadOnly, which may still
    // hold a lock caused by the previous field.
    if (LinkDataField(this, FDataLink.get(), Value, fBaseReadOnly) &&
        ProtectionLifted(this, FDataLink.get(), FReadOnly, fBaseReadOnly))
        SetReadOnly(fBaseReadOnly);
}
TDataSource* TQCLRadioGroup::DataSource() const { return FDataLink ? FDataLink->DataSource() : nullptr; }
void TQCLRadioGroup::SetDataSource(TDataSource* Value) {
    CreateDataLink();
    if (LinkDataSource(this, FDataLink.get(), Value, fBaseReadOnly) &&
        ProtectionLifted(this, FDataLink.get(), FReadOnly, fBaseReadOnly))
        SetReadOnly(fBaseReadOnly);
}
TField* TQCLRadioGroup::Field() const { return Bound() ? FDataLink->Field() : nullptr; }

// New lists keep the bound value: the item that now carries it is selected (the value being the same, the
// field's reading alone would leave the old selection standing over another item's value).
void TQCLRadioGroup::SetItems(TStrings* Value) {
    // the field's reading and OnChange may free the group
    const TSurvival self(this);
    Items()->Assign(Value);
    DataChange(this);
    if (self && Bound()) (void)SelectValue(FValue);
}

void TQCLRadioGroup::SetValues(TStrings* Value) {
    const TSurvival self(this);
    FValues->Assign(Value);
    DataChange(this);
    // With the value "B" and Values changing from A, B to B, A, DataChange sees an equal value and
    // returns early; only this call moves the selection from 1 to 0.
    if (self && Bound()) (void)SelectValue(FValue);
}

// With Items "Yes", "No" and Values "1", "", index 0 gives "1" and index 1 falls back to "No". An
// index outside both lists gives an empty string.
String TQCLRadioGroup::GetItemValue(Integer AIndex) {
    if (AIndex >= 0 && AIndex < FValues->Count() && !FValues->Strings(AIndex).empty()) return FValues->Strings(AIndex);
    if (AIndex >= 0 && AIndex < Items()->Count()) return Items()->Strings(AIndex);
    return String();
}

// The value of the selected item, by the same rule as clicks (a missing value falls back to the caption).
String TQCLRadioGroup::GetValue() {
    // A bound group answers with the stored value even if no item carries it and nothing is
    // selected.
    if (Bound()) return FValue;
    if (ItemIndex() == -1) return String();
    return GetItemValue(ItemIndex());
}

bool TQCLRadioGroup::SelectValue(const String& AValue) {
    // the focus's handlers may free the group
    const TSurvival self(this);
    // Changing the index can trigger RadioClick, which would write the value back to the field it
    // came from; the flag stops that.
    FInSetValue = true;
    try {
        // Remembered before the index changes, so that the focus can follow the selection to its
        // new button instead of staying on the old one.
        bool hadFocus = ItemIndex() >= 0 && ItemIndex() < ButtonCount() && Buttons(ItemIndex())->Focused();
        Integer found = -1;
        for (Integer i = 0; i < Items()->Count() && found < 0; ++i)
            if (GetItemValue(i) == AValue) found = i;
        // No match leaves -1, which clears the selection; of several items with the same value the
        // first wins.
        SetItemIndex(found);
        if (self && hadFocus && ItemIndex() >= 0 && Buttons(ItemIndex())->CanFocus()) Buttons(ItemIndex())->SetFocus();
    } catch (...) {
        // Without this reset a failed selection would leave the group ignoring clicks from then
        // on.
        if (self) FInSetValue = false;
        throw;
    }
    if (!self) return false;
    FInSetValue = false;
    return true;
}

bool TQCLRadioGroup::SetValue(const String& AValue) {
    // An unchanged value fires no OnChange and does not repair the selection; SetItems and
    // SetValues call SelectValue themselves for that.
    if (AValue == FValue) return true;
    const TSurvival self(this);
    if (!SelectValue(AValue)) return false;
    // Stored after the selection succeeded but before Change, so an OnChange handler that reads
    // GetValue gets the new value, and an exception from the selection keeps the old one.
    FValue = AValue;
    Change();
    return static_cast<bool>(self);
}

void TQCLRadioGroup::DataChange(TObject*) {
    if (Bound() && FDataLink->Field()) {
        TField* f = FDataLink->Field();
        // the field's OnGetText may free this group
        const TSurvival self(this);
        // For a field that may not be read, the mask takes the place of the text. Unless an item
        // carries that very value, the selection is cleared and the content stays hidden.
        const String text =
            TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get()) ? f->Text() : String(cQCLRadioGroupMask);
        if (self) (void)SetValue(text);
    } else (void)SetValue(String());
}

void TQCLRadioGroup::UpdateData(TObject*) {
    // The access test also keeps the mask, which FValue may hold, from being written into the
    // record.
    if (Bound() && FDataLink->Field() && TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get()))
        FDataLink->Field()->SetText(GetValue());
}

// For a bound group this is more than a question: it tries to put the dataset into edit mode.
bool TQCLRadioGroup::CanModify() {
    // the data's handlers as the edit starts may free the group: the link's answer says no then
    if (Bound()) return FDataLink->Edit();
    return !ReadOnly();
}

void TQCLRadioGroup::RadioClick() {
    if (FInSetValue) return;
    // OnChange, and the field's handlers as the record takes the value, may free the group: no OnClick then
    if (ItemIndex() >= 0 && !SetValue(GetItemValue(ItemIndex()))) return;
    // Modified has to come before UpdateRecord, since the link passes on only data marked as
    // changed.
    if (Bound() && FDataLink->Editing()) {
        const TSurvival self(this);
        FDataLink->Modified();
        FDataLink->UpdateRecord();
        if (!self) return;
    }
    TCustomRadioGroup::RadioClick();
}

void TQCLRadioGroup::KeyPress(Char& Key) {
    {
        // OnKeyPress may free the group
        const TSurvival self(this);
        TCustomRadioGroup::KeyPress(Key);
        if (!self) return;
    }
    if (!Bound()) return;
    // Backspace (8) and space (32) start editing, and Escape (27) drops the change and reads the
    // field again. Other keys are written through only if editing has already begun.
    if (Key == 8 || Key == 32) FDataLink->Edit();
    else if (Key == 27) FDataLink->Reset();
    else if (FDataLink->Editing()) {
        FDataLink->Modified();
        FDataLink->UpdateRecord();
    }
}

bool TQCLRadioGroup::GetItemEnabled(Integer AIndex) { return Buttons(AIndex)->Enabled(); }

void TQCLRadioGroup::SetItemEnabled(Integer AIndex, bool AValue) {
    // an index of no item changes nothing
    (void)Buttons(AIndex);
    // The selection is cleared first, so that a disabled button is not left as the chosen one.
    if (!AValue && AIndex == ItemIndex()) {
        // the cleared selection's OnChange and OnClick may free the group, or refill its items (its buttons made
        // anew): the button is asked for after them
        const TSurvival self(this);
        SetItemIndex(-1);
        if (!self) return;
    }
    Buttons(AIndex)->SetEnabled(AValue);
}

void TQCLRadioGroup::SetItemFocus(Integer AIndex) { Buttons(AIndex)->SetFocus(); }

bool TQCLRadioGroup::ReadOnly() const {
    return TComponentHelper::GetDataLinkReadOnly(const_cast<TQCLRadioGroup*>(this), FDataLink.get(), FReadOnly);
}

void TQCLRadioGroup::SetReadOnly(bool Value) {
    // fBaseReadOnly keeps what was asked for, while FReadOnly also locks a field that may not be
    // accessed. Repeating the call with fBaseReadOnly, as CorrectDataProtectionAccessible does,
    // can therefore lift the lock once access is back.
    fBaseReadOnly = Value;
    FReadOnly = Value || !TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get());
    SetEnabled(!FReadOnly);
    TComponentHelper::ApplyDataLinkReadOnly(this, FDataLink.get(), FReadOnly);
}

void TQCLRadioGroup::CorrectDataProtectionAccessible() { SetReadOnly(fBaseReadOnly); }
bool TQCLRadioGroup::IsDataLinkBound() { return Bound(); }
bool TQCLRadioGroup::GetDataLinkEnabled() { return TComponentHelper::GetDataLinkEnabled(this, FDataLink.get()); }
void TQCLRadioGroup::SetDataLinkEnabled(bool AValue) {
    TComponentHelper::SetDataLinkEnabled(this, FDataLink.get(), AValue);
}

void TQCLRadioGroup::Loaded() {
    // The empty pair changes no item but makes the list report a change once, before the base
    // finishes loading.
    Items()->BeginUpdate();
    Items()->EndUpdate();
    TCustomRadioGroup::Loaded();
    TComponentHelper::SetDataLinkReadOnly(this, FDataLink.get(), FReadOnly);
}

void TQCLRadioGroup::SetName(const String& Value) {
    TCustomRadioGroup::SetName(Value);
    if (TComponentHelper::CaptionFollowsName(this, FDataLink.get(), Caption())) SetCaption(Value);
}

bool TQCLRadioGroup::ExecuteAction(TBasicAction* Action) {
    // The group's own handling goes first; the data link is offered only what that left unhandled.
    if (TCustomRadioGroup::ExecuteAction(Action)) return true;
    return Bound() && FDataLink->ExecuteAction(Action);
}

bool TQCLRadioGroup::UpdateAction(TBasicAction* Action) {
    if (TCustomRadioGroup::UpdateAction(Action)) return true;
    return Bound() && FDataLink->UpdateAction(Action);
}

void TQCLRadioGroup::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomRadioGroup::Notification(AComponent, Operation);
    // A data source being destroyed must be let go here, or the link would keep a dangling
    // pointer. Notifications can also arrive before any link exists.
    if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
}

void TQCLRadioGroup::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_EXIT: {
        TDataSet* ds = Bound() ? FDataLink->DataSource()->DataSet() : nullptr;
        // Leaving the group writes a pending value, but only in a state where the dataset accepts
        // field changes.
        if (ds && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey) && !ReadOnly()) {
            // the field's handlers as the record takes the value may free the group
            const TSurvival self(this);
            // EAbort is the silent exception: it is swallowed and leaving continues. Any other
            // exception passes through and the base does not see the exit.
            try {
                FDataLink->UpdateRecord();
            } catch (const EAbort&) {
            }
            if (!self) return;
            // the record took the value: leaving goes on as usual (OnExit); a failed update raised above
        }
        TCustomRadioGroup::Dispatch(message);
        return;
    }
    // The pointer is converted to TDataLink before it becomes a number, because the receiver can
    // only cast it back to the exact type it was made from.
    case CM_GETDATALINK: message.Result = Bound() ? LRESULT(static_cast<TDataLink*>(FDataLink.get())) : 0; return;
    default: TCustomRadioGroup::Dispatch(message);
    }
}

// ---- style hook ------------------------------------------------------------------------------------------------
TRect TQCLRadioGrouptStyleHook::GetCaptionRect(TCanvas* canvas) {
    TWinControl* c = Control();
    canvas->Font()->Assign(c->Font());
    // an empty caption has no height of its own
    if (c->Caption().empty()) return TRect(10, 0, 10, GetDrawFrameFromTop() ? 0 : canvas->TextHeight(u"Wy"));
    const TSize size = canvas->TextExtent(c->Caption());
    // In a group 200 wide, a 60 wide caption spans 130 to 190 here and 10 to 70 from left to
    // right.
    if (c->BiDiMode() == bdRightToLeft) return TRect(c->Width() - size.cx - 10, 0, c->Width() - 10, size.cy);
    return TRect(10, 0, 10 + size.cx, size.cy);
}

// The frame starts a pixel below the middle of the caption's line; a captionless one (unless drawn from the
// top) half a text line lower still.
TRect TQCLRadioGrouptStyleHook::GetBoxRect(TCanvas* canvas) {
    TWinControl* c = Control();
    canvas->Font()->Assign(c->Font());
    const Integer captionHeight = c->Caption().empty() ? 0 : canvas->TextHeight(c->Caption());
    // A caption 13 high puts the frame at 13 / 2 + 1 = 7. Without a caption it starts at 1 and the
    // next line adds half the height of the sample text.
    TRect r(0, captionHeight / 2 + 1, c->Width(), c->Height());
    if (c->Caption().empty() && !GetDrawFrameFromTop()) r.Top += GetCaptionRect(canvas).Height() / 2;
    return r;
}

void TQCLRadioGrouptStyleHook::Paint(TCanvas* canvas) {
    TCustomStyleServices* s = StyleServices();
    if (!s->Available()) return;
    TWinControl* c = Control();
    TRect cap = GetCaptionRect(canvas), box = GetBoxRect(canvas);
    HDC dc = canvas->Handle();
    // The caption's strip, widened by 5 pixels on each side, is cut out of the clip region so the
    // frame line leaves a gap: a caption from 10 to 70 clears 5 to 75. The saved state must be
    // restored before the text is drawn, or the caption would be clipped away too.
    Integer saved = SaveDC(dc);
    if (!Trim(c->Caption()).empty())
        ExcludeClipRect(dc, std::max(cap.Left - 5, 0), cap.Top, std::min(cap.Right + 5, box.Right - 5), cap.Bottom);
    s->DrawElement(dc, s->GetElementDetails(c->Enabled() ? tbGroupBoxNormal : tbGroupBoxDisabled), box, nullptr, 0);
    RestoreDC(dc, saved);
    canvas->Font()->Assign(c->Font());
    if (IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager())
        canvas->Font()->SetColor(styles->GetZELVORColor(c->Enabled() ? u"zcl_StyleFontColor" : u"zcl_GlyphFaceEnabled"));
    canvas->Brush()->SetStyle(bsClear);
    // The text is drawn without its accelerator mark, then the second pass adds only the
    // underline.
    CFxCanvas::TextRectCondens(canvas, cap, c->Caption(), DT_CENTER | DT_HIDEPREFIX);
    canvas->TextRect(cap, c->Caption(), DT_CENTER | DT_PREFIXONLY);
}

namespace {
Integer gRadioGroupInitCount = 0;
}

void InitializeQCLRadioGroup() {
    // Only the first of several calls registers anything. The radio-button painter is set up along
    // with the group, and that call is counted separately.
    if (gRadioGroupInitCount++ > 0) return;
    InitializeQCLRadioButton();
    TCustomStyleEngine::RegisterStyleHook<TQCLRadioGroup, TQCLRadioGrouptStyleHook>();
    RegisterClass<TQCLRadioGroup>();
}

void FinalizeQCLRadioGroup() {
    // Only the call that balances the first initialization undoes the hooks; a surplus call is
    // ignored.
    if (gRadioGroupInitCount == 0 || --gRadioGroupInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLRadioGroup, TQCLRadioGrouptStyleHook>();
    FinalizeQCLRadioButton();
}
