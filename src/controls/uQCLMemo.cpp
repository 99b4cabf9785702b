/*
 * Edits a database field in a platform memo and paints the memo's frame and colours under a custom
 * style. The data link drives the flow: DataChange shows the field, Change reports typing back to
 * the link, and UpdateData stores the text when the link asks for it. FMemoLoaded ties these
 * together: while a bound memo shows only a caption or an error message it is false, and typing,
 * Delete and the clipboard messages are then held back from the field. Keys and edit messages put
 * the record into edit before the platform changes the text. Event handlers may free the memo, so
 * many methods keep a TSurvival and test it before they touch a member again.
 */
#include "controls/uQCLMemo.h"

#include "controls/uQCLEdit.h"
#include "controls/uQCLLabel.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageBox.h"
#include "styles/iZELVORStylesACe.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Touch.h"

namespace {
constexpr const char16_t* cQCLMemoMask = u"*****";

// The field's text, or the mask where data protection denies the field.
String TextProtected(TComponent* AControl, TField* AField, bool ADisplay) {
    TDataSet* ds = AField->DataSet();
    if (!TComponentHelper::DataProtectionAccessibleByField(AControl, ds, AField)) return cQCLMemoMask;
    // The display text of a memo field is by custom only a placeholder such as "(Memo)", so
    // callers that need the content of a BLOB pass false and get the string value.
    return ADisplay ? AField->DisplayText() : AField->AsString();
}

// EAbort is the exception that ends an operation without a message to the user. Dispatch catches
// it for the edit messages, so there it just means that nothing happens.
[[noreturn]] void SilentAbort() { throw EAbort(u"Operation aborted"); }
} // namespace

// As a value equal to its Default is not stored in the form, the defaults have to agree with what
// a new memo holds.
const TPublishedInfo* TQCLCustMemo::QxPublishedInfo() {
    return QxPublish<TQCLCustMemo>([](TPublisher<TQCLCustMemo>& p) {
        p.Property(u"AutoDisplay", &TQCLCustMemo::AutoDisplay, &TQCLCustMemo::SetAutoDisplay).Default(true);
        p.Property(u"DataField", &TQCLCustMemo::DataField, &TQCLCustMemo::SetDataField);
        p.Property(u"DataSource", &TQCLCustMemo::DataSource, &TQCLCustMemo::SetDataSource);
        p.Property(u"ReadOnly", &TQCLCustMemo::ReadOnly, &TQCLCustMemo::SetReadOnly).Default(false);
    });
}

const TPublishedInfo* TQCLMemo::QxPublishedInfo() {
    return QxPublish<TQCLMemo>([](TPublisher<TQCLMemo>& p) {
        p.Property(u"Alignment", &TQCLMemo::Alignment, &TQCLMemo::SetAlignment).Default(taLeftJustify);
        p.Property(u"BevelEdges", &TQCLMemo::BevelEdges, &TQCLMemo::SetBevelEdges).Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
        p.Property(u"BevelInner", &TQCLMemo::BevelInner, &TQCLMemo::SetBevelInner).Default(bvRaised);
        p.Property(u"BevelOuter", &TQCLMemo::BevelOuter, &TQCLMemo::SetBevelOuter).Default(bvLowered);
        p.Property(u"BevelKind", &TQCLMemo::BevelKind, &TQCLMemo::SetBevelKind).Default(bkNone);
        p.Property(u"BevelWidth", &TQCLMemo::BevelWidth, &TQCLMemo::SetBevelWidth).Default(1);
        p.Property(u"BorderStyle", &TQCLMemo::BorderStyle, &TQCLMemo::SetBorderStyle).Default(bsSingle);
        p.Property(u"Constraints", &TQCLMemo::Constraints);
        // Ctl3D has no fixed default, since it can follow the parent; IsCtl3DStored decides
        // whether it is written.
        p.Property(u"Ctl3D", &TQCLMemo::Ctl3D, &TQCLMemo::SetCtl3D).Stored(&TQCLMemo::IsCtl3DStored);
        p.Property(u"DragCursor", &TQCLMemo::DragCursor, &TQCLMemo::SetDragCursor).Default(crDrag).Idents(CursorToIdent, IdentToCursor);
        p.Property(u"DragKind", &TQCLMemo::DragKind, &TQCLMemo::SetDragKind).Default(dkDrag);
        p.Property(u"DragMode", &TQCLMemo::DragMode, &TQCLMemo::SetDragMode).Default(dmManual);
        p.Property(u"HideSelection", &TQCLMemo::HideSelection, &TQCLMemo::SetHideSelection).Default(true);
        p.Property(u"ImeMode", &TQCLMemo::ImeMode, &TQCLMemo::SetImeMode).Default(imDontCare);
        p.Property(u"ImeName", &TQCLMemo::ImeName, &TQCLMemo::SetImeName);
        p.Property(u"ParentCtl3D", &TQCLMemo::ParentCtl3D, &TQCLMemo::SetParentCtl3D).Default(true);
        p.Property(u"ParentShowHint", &TQCLMemo::ParentShowHint, &TQCLMemo::SetParentShowHint).Default(true);
        p.Property(u"PopupMenu", &TQCLMemo::PopupMenu, &TQCLMemo::SetPopupMenu);
        p.Property(u"OnChange", &TQCLMemo::OnChange, &TQCLMemo::OnChange);
        p.Property(u"OnClick", &TQCLMemo::OnClick, &TQCLMemo::OnClick);
        p.Property(u"OnContextPopup", &TQCLMemo::OnContextPopup, &TQCLMemo::OnContextPopup);
        p.Property(u"OnDblClick", &TQCLMemo::OnDblClick, &TQCLMemo::OnDblClick);
        p.Property(u"OnDragDrop", &TQCLMemo::OnDragDrop, &TQCLMemo::OnDragDrop);
        p.Property(u"OnDragOver", &TQCLMemo::OnDragOver, &TQCLMemo::OnDragOver);
        p.Property(u"OnEndDock", &TQCLMemo::OnEndDock, &TQCLMemo::OnEndDock);
        p.Property(u"OnEndDrag", &TQCLMemo::OnEndDrag, &TQCLMemo::OnEndDrag);
        p.Property(u"OnEnter", &TQCLMemo::OnEnter, &TQCLMemo::OnEnter);
        p.Property(u"OnExit", &TQCLMemo::OnExit, &TQCLMemo::OnExit);
        p.Property(u"OnKeyDown", &TQCLMemo::OnKeyDown, &TQCLMemo::OnKeyDown);
        p.Property(u"OnKeyPress", &TQCLMemo::OnKeyPress, &TQCLMemo::OnKeyPress);
        p.Property(u"OnKeyUp", &TQCLMemo::OnKeyUp, &TQCLMemo::OnKeyUp);
        p.Property(u"OnMouseActivate", &TQCLMemo::OnMouseActivate, &TQCLMemo::OnMouseActivate);
        p.Property(u"OnMouseDown", &TQCLMemo::OnMouseDown, &TQCLMemo::OnMouseDown);
        p.Property(u"OnMouseEnter", &TQCLMemo::OnMouseEnter, &TQCLMemo::OnMouseEnter);
        p.Property(u"OnMouseLeave", &TQCLMemo::OnMouseLeave, &TQCLMemo::OnMouseLeave);
        p.Property(u"OnMouseMove", &TQCLMemo::OnMouseMove, &TQCLMemo::OnMouseMove);
        p.Property(u"OnMouseUp", &TQCLMemo::OnMouseUp, &TQCLMemo::OnMouseUp);
        p.Property(u"OnStartDock", &TQCLMemo::OnStartDock, &TQCLMemo::OnStartDock);
        p.Property(u"OnStartDrag", &TQCLMemo::OnStartDrag, &TQCLMemo::OnStartDrag);
    });
}

HRESULT TQCLCustMemo::QueryInterface(const TGUID& iid, void** obj) {
    return QueryDataAwareControl(this, this, iid, obj);
}

TQCLCustMemo::TQCLCustMemo(TComponent* AOwner) : TCustomMemo(AOwner) {
    // csReplicatable lets a control grid paint this memo once for each record; PaintReplica does
    // that painting.
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
}

// Both objects go while the memo is still whole, the painter first, whatever order the members are
// declared in. reset() empties the pointer before it deletes, so a call that comes back during the
// link's destruction finds no link.
TQCLCustMemo::~TQCLCustMemo() {
    FPaintControl.reset();
    FDataLink.reset();
}

// The link is made on demand, by the setters of the field name and the data source, so a memo
// without data has none. A second call keeps the existing link and its handlers.
void TQCLCustMemo::CreateDataLink() {
    if (FDataLink) return;
    FDataLink = std::make_unique<TQxFieldDataLink>();
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TQCLCustMemo::DataChange);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TQCLCustMemo::EditingChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TQCLCustMemo::UpdateData);
}

String TQCLCustMemo::DataField() const { return FDataLink ? FDataLink->FieldName() : String(); }

void TQCLCustMemo::SetDataField(const String& Value) {
    CreateDataLink();
    // fBaseReadOnly is the value last given to SetReadOnly. The edit control's own flag would not
    // do here, since EditingChange and CMEnter switch it as editing starts and stops.
    LinkDataField(this, FDataLink.get(), Value, fBaseReadOnly);
}

TDataSource* TQCLCustMemo::DataSource() const { return FDataLink ? FDataLink->DataSource() : nullptr; }

void TQCLCustMemo::SetDataSource(TDataSource* Value) {
    CreateDataLink();
    LinkDataSource(this, FDataLink.get(), Value, fBaseReadOnly);
}

// Callers use FDataLink directly after a true answer, so this must never be true without a link.
// The const_cast is there only because the helper takes a non-const control.
bool TQCLCustMemo::Bound() const {
    return TComponentHelper::IsDataLinkBound(const_cast<TQCLCustMemo*>(this), FDataLink.get());
}

TField* TQCLCustMemo::Field() const { return Bound() ? FDataLink->Field() : nullptr; }

bool TQCLCustMemo::IsDataLinkBound() { return Bound(); }
bool TQCLCustMemo::GetDataLinkEnabled() { return TComponentHelper::GetDataLinkEnabled(this, FDataLink.get()); }
void TQCLCustMemo::SetDataLinkEnabled(bool AValue) {
    TComponentHelper::SetDataLinkEnabled(this, FDataLink.get(), AValue);
}

// A data source that is being freed is taken off the link here, before its pointer goes stale.
void TQCLCustMemo::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomMemo::Notification(AComponent, Operation);
    if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
}

// The memo has the first turn and the link is asked only if the memo declined, so one action is
// not carried out twice.
bool TQCLCustMemo::ExecuteAction(TBasicAction* Action) {
    if (TCustomMemo::ExecuteAction(Action)) return true;
    return FDataLink && FDataLink->ExecuteAction(Action);
}

bool TQCLCustMemo::UpdateAction(TBasicAction* Action) {
    if (TCustomMemo::UpdateAction(Action)) return true;
    return FDataLink && FDataLink->UpdateAction(Action);
}

bool TQCLCustMemo::UseRightToLeftAlignment() const {
    TField* field = Field();
    return SysLocaleMiddleEast() && BiDiMode() == bdRightToLeft &&
           OkToChangeFieldAlignment(field, field ? field->Alignment() : taLeftJustify);
}

// ---- read-only
bool TQCLCustMemo::ReadOnly() const {
    // The answer comes from the helper, with the edit control's own flag as one of its inputs.
    // That flag alone also turns true whenever a bound record is not being edited.
    return TComponentHelper::GetDataLinkReadOnly(const_cast<TQCLCustMemo*>(this), FDataLink.get(),
                                                 TCustomEdit::ReadOnly());
}

// Keeps the wish in fBaseReadOnly and passes it to the edit control and the link. The link also
// becomes read-only when its field is not accessible: with Value false and a denied field it gets
// true. While the form is loading the link is left alone; Loaded passes the value on afterwards.
void TQCLCustMemo::SetReadOnly(bool Value) {
    fBaseReadOnly = Value;
    TCustomEdit::SetReadOnly(Value);
    if (!ComponentState().Contains(csLoading))
        TComponentHelper::ApplyDataLinkReadOnly(
            this, FDataLink.get(), Value || !TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get()));
}

// Setting the remembered value again repeats the access test. A link made read-only by a denied
// field becomes writable once access is given, unless fBaseReadOnly is true.
void TQCLCustMemo::CorrectDataProtectionAccessible() { SetReadOnly(fBaseReadOnly); }

void TQCLCustMemo::Loaded() {
    TCustomMemo::Loaded();
    TComponentHelper::SetDataLinkReadOnly(this, FDataLink.get(), TCustomEdit::ReadOnly());
    // In the designer the field is shown by hand, without waiting for a data event.
    if (ComponentState().Contains(csDesigning)) DataChange(this);
}

// ---- link events
void TQCLCustMemo::DataChange(TObject*) {
    if (!Bound() || !FDataLink->Field()) return;
    TField* field = FDataLink->Field();
    // A BLOB is shown in full with AutoDisplay, or when its text was loaded on request and is now
    // being edited. Without the second case, a data event during editing would put the caption
    // back over the text.
    const bool inFull = FAutoDisplay || (FDataLink->Editing() && FMemoLoaded);
    // the memo's OnChange of the text shown, and the field's OnGetText, may free this memo
    const TSurvival self(this);
    if (!TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get())) {
        if (field->IsBlob() && inFull) Lines()->SetText(cQCLMemoMask);
        else SetText(cQCLMemoMask);
        if (self) FMemoLoaded = false;
        return;
    }
    if (field->IsBlob()) {
        if (inFull) {
            // LoadMemo returns at once when the text counts as loaded, so the flag is cleared
            // first to make it read the new record.
            FMemoLoaded = false;
            LoadMemo();
        } else {
            // Without AutoDisplay only the field's label is shown, such as "(Notes)". The flag
            // goes to false and EditingChange then makes the memo read-only, so the caption cannot
            // be edited as if it were the content.
            SetText(Format(u"(%s)", {field->DisplayLabel()}));
            if (!self) return;
            FMemoLoaded = false;
            EditingChange(this);
        }
    } else {
        // In a focused memo that may change the field, the text is the form meant for editing;
        // otherwise it is the formatted display text. A number could show as 1,234.50 and be
        // edited as 1234.5.
        const String text = FFocused && FDataLink->CanModify() ? field->Text() : field->DisplayText();
        if (self) SetText(text);
        if (!self) return;
        FMemoLoaded = true;
    }
    // RDW_FRAME has the border repainted along with the text.
    if (self && HandleAllocated()) RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

// Fetches the content of a BLOB once; fields of other types are filled by DataChange. It is
// reached from DataChange, from Enter or a double-click on the caption, and from switching
// AutoDisplay on.
void TQCLCustMemo::LoadMemo() {
    if (FMemoLoaded || !Bound() || !FDataLink->Field() || !FDataLink->Field()->IsBlob()) return;
    // the OnChange of the text loaded may free this memo
    const TSurvival self(this);
    try {
        Lines()->SetText(TextProtected(this, FDataLink->Field(), false));
        if (self) FMemoLoaded = true;
    } catch (const EInvalidOperation& E) {
        // The error text takes the place of the content, and FMemoLoaded stays false, so the
        // message cannot be saved into the field. Other exceptions go on to the caller.
        if (self) Lines()->SetText(Format(u"(%s)", {E.Message()}));
    }
    if (self) EditingChange(this);
}

// The edit control is writable only while the record is being edited and the memo holds the
// field's text. Either one missing makes it read-only.
void TQCLCustMemo::EditingChange(TObject*) {
    if (Bound()) TCustomEdit::SetReadOnly(!(FDataLink->Editing() && FMemoLoaded));
}

// The text is stored as it stands. The guard lies in Change, which reports a modification only
// while FMemoLoaded is true.
void TQCLCustMemo::UpdateData(TObject*) {
    if (Bound() && FDataLink->Field()) FDataLink->Field()->SetAsString(Text());
}

void TQCLCustMemo::Change() {
    // The link is told before the base runs OnChange, so a handler already finds it modified.
    // Nothing of the memo is used after the base call, because that handler may free it.
    if (Bound() && FMemoLoaded) FDataLink->Modified();
    // A bound memo is loaded only by the field's own text: a change of the caption or the mask (or of an error
    // shown in place of the text) would otherwise be written over the field's value.
    if (!Bound()) FMemoLoaded = true;
    TCustomMemo::Change();
}

// Switching on loads a waiting BLOB at once. Switching off leaves the present text until the next
// data event.
void TQCLCustMemo::SetAutoDisplay(bool Value) {
    if (FAutoDisplay == Value) return;
    FAutoDisplay = Value;
    if (Value) LoadMemo();
}

// ---- focus
void TQCLCustMemo::SetFocused(bool Value) {
    if (FFocused == Value) return;
    FFocused = Value;
    if (Bound() && FDataLink->Field() && !FDataLink->Field()->IsBlob()) FDataLink->Reset();
}

// The memo is made writable on entry even if the record is not being edited yet; the first key
// that changes text starts the edit.
void TQCLCustMemo::CMEnter(TMessage& message) {
    SetFocused(true);
    // OnEnter may free the memo
    const TSurvival self(this);
    TCustomMemo::Dispatch(message);
    if (!self) return;
    // Not loaded, it shows a caption or the mask: that stays read-only until the text is loaded.
    if (Bound() && FDataLink->CanModify() && FMemoLoaded) TCustomEdit::SetReadOnly(false);
}

// The text is stored before SetFocused(false), because that resets the link and would show the old
// field value over what was typed. An EAbort from storing is swallowed and leaving goes on. Any
// other error puts the focus back and is passed on, so the exit event does not run.
void TQCLCustMemo::CMExit(TMessage& message) {
    if (Bound() && !ReadOnly()) {
        TDataSet* ds = FDataLink->DataSet();
        if (ds && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey)) {
            try {
                FDataLink->UpdateRecord();
            } catch (const EAbort&) {
            } catch (...) {
                if (CanFocus()) SetFocus();
                throw;
            }
        }
    }
    SetFocused(false);
    TCustomMemo::Dispatch(message);
}

// ---- keys
void TQCLCustMemo::KeyDown(Word& Key, TShiftState Shift) {
    // The platform's handling deletes at once: the record goes into edit first, else the record change that
    // starts editing shows the field again over the deletion. So the OnKeyDown event, the link, then the rest.
    // the OnKeyDown, or an OnChange, may free the memo
    const TSurvival self(this);
    // This call runs the OnKeyDown event. A handler that sets Key to 0 has used up the key.
    TWinControl::KeyDown(Key, Shift);
    if (!self || Key == 0) return;
    // The shift state is compared as a whole, so only Shift with Insert, the old paste key, counts
    // and not Ctrl+Shift+Insert. Backspace is not needed here: it arrives as a character in
    // KeyPress.
    if (Bound() && FMemoLoaded && (Key == VK_DELETE || (Key == VK_INSERT && Shift == (1u << ssShift)))) {
        // the data's handlers as the edit starts may free the memo: the key goes no further
        FDataLink->Edit();
        if (!self) return;
    }
    // Over a caption or the mask Delete deletes nothing.
    if (Bound() && !FMemoLoaded && Key == VK_DELETE) return;
    // The event ran at the top already, so it is held back here, or the handler would see the key
    // twice.
    WithoutEvent(this, OnKeyDown, [&] { TCustomMemo::KeyDown(Key, Shift); });
    // The handlers may have freed the memo or changed Key, so both are looked at again. Only Ctrl
    // alone with A selects everything.
    if (self && Key == u'A' && Shift == (1u << ssCtrl)) SelectAll();
}

void TQCLCustMemo::KeyPress(Char& Key) {
    // Escape never reaches the memo (nor its key-press event).
    if (Key == 27) {
        Key = 0;
        return;
    }
    // What is handled below runs before the platform's typing, so the checks come first: the key-press event,
    // then the binding rules, then the memo's own handling.
    if (Bound()) {
        // the OnKeyPress, or the OnChange of the typing, may free the memo
        const TSurvival self(this);
        TWinControl::KeyPress(Key);
        if (!self || Key == 0) return;
        if (FMemoLoaded) {
            TField* field = FDataLink->Field();
            // A character the field cannot hold, such as a letter in an integer field, is refused
            // with a beep before the record goes into edit. Control characters below 32 skip this
            // test.
            if (field && Key >= 32 && !field->IsValidChar(Key)) {
                MessageBeep(0);
                Key = 0;
            }
            switch (Key) {
            case 0: return;
            // These control characters do not put the record into edit. Backspace (8), Enter (13),
            // Ctrl+V (22) and Ctrl+X (24) are left out of the list on purpose: they change the
            // text and go to the default case.
            case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 11: case 12: case 14: case 15: case 16:
            case 17: case 18: case 19: case 20: case 21: case 23: case 25: case 26: case 28: case 29: case 30:
            case 31: break;
            case 27: FDataLink->Reset(); break;
            default:
                // The edit has to start before the platform types the character. If the record
                // cannot be edited, the key is dropped.
                if (field && !FDataLink->Edit()) Key = 0;
            }
        } else {
            // Over a caption Enter asks for the BLOB's content. The key itself is dropped like the
            // others, so no line break lands in the loaded text.
            if (Key == 13) LoadMemo();
            Key = 0;
        }
        if (Key == 0) return;
        // The key-press event ran already: the platform's handling without it.
        WithoutEvent(this, OnKeyPress, [&] { TCustomMemo::KeyPress(Key); });
        return;
    }
    TCustomMemo::KeyPress(Key);
}

// ---- guarded edit operations
void TQCLCustMemo::CheckPaste() {
    if (ReadOnly()) SilentAbort();
}
void TQCLCustMemo::CheckCut() {
    if (ReadOnly()) SilentAbort();
}
void TQCLCustMemo::CheckUndo() {
    if (ReadOnly()) SilentAbort();
}
void TQCLCustMemo::CheckClear() {
    if (ReadOnly()) SilentAbort();
}

// Runs cut, paste, clear and undo under the same rules as typing. Dispatch sends only these four
// messages, so the default cases mean undo. The refusals come before the try block and leave the
// text alone; a failure inside it puts the saved text back.
void TQCLCustMemo::GuardedEditAction(TMessage& message) {
    switch (message.Msg) {
    case WM_CUT: CheckCut(); break;
    case WM_PASTE: CheckPaste(); break;
    case WM_CLEAR: CheckClear(); break;
    default: CheckUndo(); break;
    }
    // A memo that shows a BLOB's caption or the protection mask holds no text of the field: a change there
    // would be written over the field's value.
    if (Bound() && !FMemoLoaded) SilentAbort();
    const String saved = Lines()->Text();
    // the OnChange may free the control
    const TSurvival self(this);
    try {
        // An unbound memo reports through DoUnlinkedTextChange, a bound one through the method for
        // its action. If the link refuses to edit, the message is dropped and no method is called.
        if (!Bound()) {
            TCustomMemo::Dispatch(message);
            if (!self) return;
            DoUnlinkedTextChange();
        } else if (FDataLink->Edit()) {
            TCustomMemo::Dispatch(message);
            if (!self) return;
            switch (message.Msg) {
            case WM_CUT: DoAfterCut(); break;
            case WM_PASTE: DoAfterPaste(); break;
            case WM_CLEAR: DoAfterClear(); break;
            default: DoAfterUndo(); break;
            }
        }
    } catch (...) {
        // If the memo is gone, the exception is passed on, since nothing is left to restore.
        // Otherwise the old text returns with everything selected, and DoEditActionFailed takes
        // the place of the exception.
        if (!self) throw;
        Lines()->SetText(saved);
        SelectAll();
        if (CanFocus()) SetFocus();
        DoEditActionFailed();
    }
}

// ---- replicas
void TQCLCustMemo::PaintReplica(TMessage& message) {
    String s;
    // the field's OnGetText may free the memo: nothing is painted then
    const TSurvival self(this);
    if (Bound() && FDataLink->Field()) {
        TField* field = FDataLink->Field();
        if (field->IsBlob()) {
            s = FAutoDisplay ? NormalizeLineBreaks(TextProtected(this, field, false))
                             : Format(u"(%s)", {field->DisplayLabel()});
        } else s = TextProtected(this, field, true);
    }
    if (!self) return;
    if (!FPaintControl) {
        FPaintControl = std::make_unique<TCustomMemo>();
        FPaintControl->SetBorderStyle(bsNone);
    }
    // Size, font and colours are copied on each call, as the helper is kept between records and
    // the memo may have changed since.
    FPaintControl->SetBounds(0, 0, ClientWidth(), ClientHeight());
    FPaintControl->Font()->Assign(Font());
    FPaintControl->SetColor(Color());
    FPaintControl->SetWordWrap(WordWrap());
    FPaintControl->SetAlignment(Alignment());
    FPaintControl->SetText(s);
    // The background is erased first, so no text of an earlier record shows through.
    FPaintControl->Perform(WM_ERASEBKGND, message.WParam, 0);
    FPaintControl->Perform(WM_PAINT, message.WParam, 0);
}

void TQCLCustMemo::WndProc(TMessage& message) {
    // The replica painter follows the memo's font and size: it is made again on next use.
    if (message.Msg == WM_CREATE || message.Msg == WM_WINDOWPOSCHANGED || message.Msg == CM_FONTCHANGED)
        FPaintControl.reset();
    TCustomMemo::WndProc(message);
}

void TQCLCustMemo::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_ENTER: CMEnter(message); return;
    case CM_EXIT: CMExit(message); return;
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        try {
            GuardedEditAction(message);
        } catch (const EAbort&) {
            // a read-only memo drops the message
        }
        return;
    case WM_LBUTTONDBLCLK:
        // On a caption the double-click loads the BLOB; on loaded text it keeps its usual meaning
        // of selecting a word.
        if (FMemoLoaded) TCustomMemo::Dispatch(message);
        else LoadMemo();
        return;
    case WM_PAINT:
        // Only a bound memo paints a copy of its field; an unbound one has nothing else to show than its text.
        if (ControlState().Contains(csPaintCopy) && Bound()) PaintReplica(message);
        else TCustomMemo::Dispatch(message);
        return;
    // The pointer is converted to TDataLink first, because the answer travels as a bare number and
    // has to be the address of that base type.
    case CM_GETDATALINK: message.Result = Bound() ? LRESULT(static_cast<TDataLink*>(FDataLink.get())) : 0; return;
    default: TCustomMemo::Dispatch(message);
    }
}

// ---- Style hook ----------------------------------------------------------------------------------------------------
TQCLCustMemoStyleHook::TQCLCustMemoStyleHook(TWinControl* AControl) : TMemoStyleHook(AControl) {
    if (QCLCustomStyleActive()) TQCLCustMemoStyleHook::UpdateColors();
}

// A read-only memo gets the same colours as a disabled one, so this has to run again whenever that
// state may have changed; PaintNC and the colour messages call it each time.
void TQCLCustMemoStyleHook::UpdateColors() {
    TCustomStyleServices* s = StyleServices();
    if (!s) return;
    auto* memo = dynamic_cast<TQCLCustMemo*>(Control());
    if (!Control()->Enabled() || (memo && memo->ReadOnly())) {
        BrushColor = s->GetStyleColor(scEditDisabled);
        FontColor = s->GetStyleFontColor(sfEditBoxTextDisabled);
        return;
    }
    // System colours such as clWindow are negative, plain RGB values are not. A colour such as
    // clRed (255) is therefore kept, while a system colour gives way to the style's edit colour.
    BrushColor = memo && Control()->Color() >= 0 ? Control()->Color() : s->GetStyleColor(scEdit);
    FontColor = s->GetStyleFontColor(sfEditBoxTextNormal);
}

// The focus frame needs all of its conditions: focus, ShowFrameOnFocus and a writable memo. A
// focused read-only memo therefore gets the disabled frame.
String TQCLCustMemoStyleHook::FrameColorName() {
    auto* memo = dynamic_cast<TQCLCustMemo*>(Control());
    const bool writable = Control()->Enabled() && !(memo && memo->ReadOnly());
    if (Control()->Focused() && memo && memo->ShowFrameOnFocus() && writable) return u"zcl_EditFocusFrame";
    if (memo && !writable) return u"zcl_EditFrameDisabled";
    return u"zcl_EditFrameUnfocused";
}

// Paints a border two pixels wide and leaves the inside alone. For a memo of 100 by 60 the outer
// ring is (0, 0, 100, 60), the inner one (1, 1, 99, 59), and the area from (2, 2) to (98, 58) is
// cut out of the clipping, so the rounded frame cannot draw over the text.
void TQCLCustMemoStyleHook::PaintNC(HDC dc) {
    UpdateColors();
    TWinControl* c = Control();
    const TRect r(0, 0, c->Width(), c->Height());
    const Integer saved = SaveDC(dc);
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Brush()->SetColor(BrushColor);
    canvas.FrameRect(r);
    TRect inner = r;
    inner.Inflate(-1, -1);
    canvas.FrameRect(inner);
    TRect client = r;
    client.Inflate(-2, -2);
    ExcludeClipRect(dc, client.Left, client.Top, client.Right, client.Bottom);
    auto* memo = dynamic_cast<TCustomEdit*>(c);
    if (memo && memo->BorderStyle() != bsNone) {
        TColor frame = clBlack;
        if (IPtr<IQxZelvorStyleManagerACe> styles = SupportsZelvorStyleManager())
            frame = styles->GetZELVORColor(FrameColorName());
        canvas.Pen()->SetColor(frame);
        canvas.Brush()->SetStyle(bsClear);
        canvas.RoundRect(inner.Left, inner.Top, inner.Right, inner.Bottom, 2, 2);
    }
    // The canvas lets go of the device context before RestoreDC undoes the clipping; the context
    // belongs to the caller.
    canvas.SetHandle(nullptr);
    RestoreDC(dc, saved);
}

namespace {
// A message listed here also needs a branch in WndProc. The range at the end must agree with the
// one tested in the default case there.
const TStyleHookMessages kQCLCustMemoStyleHookMessages(&TQCLCustMemoStyleHook::StaticClassInfo(),
                                                       {WM_NCPAINT, CM_ENABLEDCHANGED, CM_COLORCHANGED,
                                                        {0xBD32, 0xBD38}});
}  // namespace

// Without a custom style the memo hook's handling is skipped and the plain TStyleHook takes over.
// With one, messages missing from the table go to TMemoStyleHook.
void TQCLCustMemoStyleHook::WndProc(TMessage& message) {
    if (!QCLCustomStyleActive()) {
        TStyleHook::WndProc(message);
        return;
    }
    if (!kQCLCustMemoStyleHookMessages.Contains(message.Msg)) {
        TMemoStyleHook::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_NCPAINT: {
        if (!Control()->Visible()) {
            Handled = true;
            return;
        }
        // When the default procedure returns false, the method ends at once and does not use the
        // control again.
        if (!CallDefaultProc(message)) return;
        // A device context that came with the message belongs to the sender. Only one fetched here
        // is released after painting.
        HDC dc = message.LParam ? reinterpret_cast<HDC>(message.LParam) : GetWindowDC(Control()->Handle());
        PaintNC(dc);
        if (!message.LParam) ReleaseDC(Control()->Handle(), dc);
        Handled = true;
        return;
    }
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
        UpdateColors();
        if (!CallDefaultProc(message)) return;
        Handled = true;
        return;
    default:
        if (message.Msg >= 0xBD32 && message.Msg <= 0xBD38) {
            UpdateColors();
            // The text and background colours go into the device context in WParam, freshly
            // computed, so a change of the read-only state shows with the next message.
            SetTextColor(reinterpret_cast<HDC>(message.WParam), FontColor);
            SetBkColor(reinterpret_cast<HDC>(message.WParam), BrushColor);
            message.Result = 1;
            Handled = true;
            return;
        }
        TMemoStyleHook::WndProc(message);
    }
}

// ---- registration --------------------------------------------------------------------------------------------------
namespace {
Integer gMemoInitCount = 0;
}

// Only the first of several calls registers. The hook is set for both memo classes, and
// FinalizeQCLMemo has to name the same two.
void InitializeQCLMemo() {
    if (gMemoInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLCustMemo, TQCLCustMemoStyleHook>();
    TCustomStyleEngine::RegisterStyleHook<TQCLMemo, TQCLCustMemoStyleHook>();
    RegisterClass<TQCLMemo>();
}

// The hooks go with the last matching call; a call without an earlier initialize does nothing. The
// class registration made for form files stays in place.
void FinalizeQCLMemo() {
    if (gMemoInitCount == 0 || --gMemoInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLCustMemo, TQCLCustMemoStyleHook>();
    TCustomStyleEngine::UnRegisterStyleHook<TQCLMemo, TQCLCustMemoStyleHook>();
}
