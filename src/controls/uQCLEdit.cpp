/*
 * Implements a masked edit that can show and edit a dataset field, open a popup for choosing a
 * value, and carry an image button at its right edge, together with the hook that paints it under
 * a custom style. Data comes in through the link's events, which end in ShowFieldValue, and goes
 * back when leaving the edit or pressing Enter makes the link update its record, which writes the
 * text to the field. The popup takes a similar way: CloseUp accepts its value only after the link
 * has agreed to edit. The button holds a child window, the glyph, whose click returns to the edit
 * and toggles the popup. Many calls run handlers that may free the edit, so the code takes a
 * TSurvival before them and asks it before touching a member again.
 */
#include "controls/uQCLEdit.h"

#include <algorithm>

#include "controls/iImageListACe.h"
#include "controls/iQCLFunc.h"
#include "controls/uEditFunc.h"
#include "controls/uQCLImageList.h"
#include "controls/uHelperTWinControl.h"
#include "controls/uQCLLabel.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/MessageBox.h"
#include "profiler/iProfilerACe.h"
#include "styles/iZELVORStylesACe.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/SizeConstraints.h"
#include "platform/vcl/Touch.h"

namespace {
// Guards ask FieldProtected and never compare the text with this mask, so an accessible field
// whose real text is five asterisks can still be edited and written.
constexpr const char16_t* cQCLEditMask = u"*****";

// A field that data protection hides from the user: the edit shows the mask, which is never its value.
bool FieldProtected(TComponent* AEdit, TQxFieldDataLink* ALink) {
    // A link without a field counts as not protected. ALink is used without a null test, so
    // callers ask Bound() first.
    return ALink->Field() && !TComponentHelper::IsDataLinkFieldAccessible(AEdit, ALink);
}

// a style that does not name the colour leaves the button unfilled; the edit is still made
TColor ZelvorColor(const String& AName) { return ZelvorNamedColor(AName, cNoButtonFill, true); }
} // namespace

// True only for a style that is available and is not the system's own. GetEditColors uses the
// style services without a null test, so PaintGlyph and the hook's WndProc ask here before they
// reach it.
bool QCLCustomStyleActive() {
    TCustomStyleServices* s = StyleServices();
    return s && s->Available() && !s->IsSystemStyle();
}

// ---- TQCLCustEdit ----------------------------------------------------------------------------------------------
const TPublishedInfo* TQCLCustEdit::QxPublishedInfo() {
    return QxPublish<TQCLCustEdit>([](TPublisher<TQCLCustEdit>& p) {
        p.Property(u"ReadOnly", &TQCLCustEdit::ReadOnly, &TQCLCustEdit::SetReadOnly).Default(false);
        p.Property(u"ShowFrameOnFocus", &TQCLCustEdit::ShowFrameOnFocus, &TQCLCustEdit::SetShowFrameOnFocus)
            .Default(true);
        p.Property(u"Text", &TQCLCustEdit::Text, &TQCLCustEdit::SetText).Stored(&TQCLCustEdit::IsTextStored);
    });
}

HRESULT TQCLCustEdit::QueryInterface(const TGUID& iid, void** obj) {
    return QueryDataAwareControl(this, this, iid, obj);
}

TQCLCustEdit::TQCLCustEdit(TComponent* AOwner) : TCustomMaskEdit(AOwner) {
    // csReplicatable marks the control as one whose picture may be drawn several times over, as a
    // grid of repeated records does.
    SetControlStyle(ControlStyle() + TControlStyle{csReplicatable});
}

TQCLCustEdit::~TQCLCustEdit() {
    // The link goes first because its four events point into this edit. reset() clears the pointer
    // before it deletes the link, so a method called during that deletion finds no link instead of
    // a half-destroyed one.
    fDataLink.reset();
    FreePopup();
}

void TQCLCustEdit::CreateDataLink() {
    // The link is made by the first SetDataField or SetDataSource, so an edit that was never
    // linked has a null fDataLink, and code outside the link's own events has to allow for that. A
    // later call returns here and leaves the link and its events as they are.
    if (fDataLink) return;
    fDataLink = std::make_unique<TQxFieldDataLink>();
    fDataLink->SetControl(this);
    fDataLink->OnUpdateData = TNotifyEvent(this, &TQCLCustEdit::UpdateData);
    fDataLink->OnActiveChange = TNotifyEvent(this, &TQCLCustEdit::ActiveChange);
    fDataLink->OnDataChange = TNotifyEvent(this, &TQCLCustEdit::DataChange);
    fDataLink->OnEditingChange = TNotifyEvent(this, &TQCLCustEdit::EditingChange);
}

String TQCLCustEdit::DataField() const { return fDataLink ? fDataLink->FieldName() : String(); }

void TQCLCustEdit::SetDataField(const String& Value) {
    CreateDataLink();
    // the field's text is shown at once: a handler that runs may free the edit
    if (LinkDataField(this, fDataLink.get(), Value, fBaseReadOnly)) DataFieldChanged();
}

TDataSource* TQCLCustEdit::DataSource() const { return fDataLink ? fDataLink->DataSource() : nullptr; }

void TQCLCustEdit::SetDataSource(TDataSource* Value) {
    CreateDataLink();
    if (LinkDataSource(this, fDataLink.get(), Value, fBaseReadOnly)) DataSourceChanged();
}

bool TQCLCustEdit::Bound() const {
    // The decision is the helper's, which is given a null link for an edit that was never linked.
    // Methods here ask Bound() before they use fDataLink, rather than testing the pointer alone.
    return TComponentHelper::IsDataLinkBound(const_cast<TQCLCustEdit*>(this), fDataLink.get());
}

TField* TQCLCustEdit::Field() const { return Bound() ? fDataLink->Field() : nullptr; }

bool TQCLCustEdit::DataSetEditing() const {
    // CMExit and KeyPress ask this before UpdateRecord, so leaving an edit whose dataset is only
    // browsing writes nothing. Setting a search key (dsSetKey) counts as editing, because the
    // typed text has to reach the key as well.
    TDataSet* ds = fDataLink && fDataLink->DataSource() ? fDataLink->DataSource()->DataSet() : nullptr;
    return ds && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey);
}

bool TQCLCustEdit::IsTextStored() const {
    return TComponentHelper::IsCaptionStored(const_cast<TQCLCustEdit*>(this), fDataLink.get(), Text());
}

void TQCLCustEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomMaskEdit::Notification(AComponent, Operation);
    // A data source that is freed is unlinked through the setter, so the edit goes through the
    // same steps as for a source set to nil. The popup below needs only its pointer dropped: it is
    // already going, and FreePopup must not delete it a second time.
    if (Operation == opRemove && fDataLink && AComponent == fDataLink->DataSource()) SetDataSource(nullptr);
    if (Operation == opRemove && AComponent == fPopup) fPopup = nullptr;
}

void TQCLCustEdit::SetName(const String& Value) {
    TCustomMaskEdit::SetName(Value);
    if (TComponentHelper::CaptionFollowsName(this, fDataLink.get(), Text())) SetText(Value);
}

bool TQCLCustEdit::ExecuteAction(TBasicAction* Action) {
    // The inherited edit has the first word on an action; the link is asked only when that
    // declined and the edit is bound. UpdateAction keeps the same order, so the state shown for an
    // action belongs to the one that would execute it.
    if (TCustomMaskEdit::ExecuteAction(Action)) return true;
    return Bound() && fDataLink->ExecuteAction(Action);
}

bool TQCLCustEdit::UpdateAction(TBasicAction* Action) {
    if (TCustomMaskEdit::UpdateAction(Action)) return true;
    return Bound() && fDataLink->UpdateAction(Action);
}

bool TQCLCustEdit::UseRightToLeftAlignment() const {
    TField* field = Field();
    // Without a field the question is asked for left alignment, the same alignment that
    // ShowFieldValue gives an edit without a field.
    return SysLocaleMiddleEast() && BiDiMode() == bdRightToLeft &&
           OkToChangeFieldAlignment(field, field ? field->Alignment() : taLeftJustify);
}

bool TQCLCustEdit::IsDataLinkBound() { return Bound(); }
bool TQCLCustEdit::GetDataLinkEnabled() { return TComponentHelper::GetDataLinkEnabled(this, fDataLink.get()); }
void TQCLCustEdit::SetDataLinkEnabled(bool AValue) {
    TComponentHelper::SetDataLinkEnabled(this, fDataLink.get(), AValue);
}

// ---- link events
void TQCLCustEdit::DataChange(TObject* Sender) {
    // DoDataChange runs before Bound() is asked, so an edit that it unlinks does not go on to show
    // a field value. EditingChange and ActiveChange follow the same order.
    DoDataChange(Sender);
    if (Bound()) ShowFieldValue();
}

void TQCLCustEdit::EditingChange(TObject* Sender) {
    DoEditingChange(Sender);
    if (Bound()) ApplyLinkReadOnly();
}

void TQCLCustEdit::ActiveChange(TObject* Sender) {
    DoActiveChange(Sender);
    // Only a link that has become active is reported here. When it closes, DoActiveChange alone is
    // told.
    if (Bound() && fDataLink->Active()) DataLinkActivated();
}

void TQCLCustEdit::UpdateData(TObject*) {
    // Reached through the link's OnUpdateData. The validation stands before the write, so when it
    // raises, the field keeps its old value and the exception goes on to whoever asked for the
    // update.
    QX_ASSERT(Bound());
    DoValidateEdit();
    UpdateFieldText();
}

void TQCLCustEdit::UpdateFieldText() {
    QX_ASSERT(Bound() && fDataLink->Field());
    // a protected field shows the mask: that is never its value
    if (FieldProtected(this, fDataLink.get())) return;
    fDataLink->Field()->SetText(Text());
}

// Uses SetEditReadOnly and not SetReadOnly, so that the link's momentary state does not overwrite
// fBaseReadOnly, the value asked for by the owner of the edit.
void TQCLCustEdit::ApplyLinkReadOnly() { SetEditReadOnly(fDataLink->ReadOnly()); }

void TQCLCustEdit::Change() {
    // The link is marked as modified before the inherited Change runs the OnChange handler, so the
    // handler meets a link that already knows of the change. Nothing is touched afterwards, since
    // the handler may free the edit.
    if (Bound()) fDataLink->Modified();
    TCustomMaskEdit::Change();
}

bool TQCLCustEdit::EditCanModify() {
    // For a bound edit this is more than a question: Edit() asks the dataset to start editing. The
    // protection test comes first, so a protected field never starts an edit.
    if (!Bound()) return TCustomMaskEdit::EditCanModify();
    // nothing is typed over the mask of a protected field
    return !FieldProtected(this, fDataLink.get()) && fDataLink->Edit();
}


void TQCLCustEdit::Reset() {
    if (Bound()) {
        fDataLink->Reset();
        SelectAll();
    } else TCustomMaskEdit::Reset();
}

void TQCLCustEdit::ShowFieldValue() {
    // There are three cases: an accessible field shows its text, a protected one shows the mask,
    // and without a field the edit is emptied, or shows its own name in the designer. The link
    // must exist, so callers ask Bound() first.
    TField* field = fDataLink->Field();
    if (field && TComponentHelper::IsDataLinkFieldAccessible(this, fDataLink.get())) {
        // the OnChange of the emptied text, and the field's OnGetText, may free this edit, or the dataset with the
        // field (the link has shown that already)
        const TSurvival self(this), fieldAlive(field);
        // The text is emptied only when the alignment really differs, so that moving between
        // records does not send an empty text through OnChange each time.
        if (Alignment() != field->Alignment()) {
            SetEditText(String());
            if (!self || !fieldAlive) return;
            SetAlignment(field->Alignment());
        }
        // The mask goes in before the text, because a mask edit formats a text by the mask it
        // holds at that moment.
        SetEditMask(field->EditMask());
        // The field's size becomes the limit only where none is set: a string field of size 30
        // turns a MaxLength of 0 into 30, while a limit of 10 stays 10. The designer is left out,
        // so that the derived limit is not taken for one set on the form.
        if (!ComponentState().Contains(csDesigning) &&
            (field->DataType() == ftString || field->DataType() == ftWideString) && MaxLength() == 0)
            SetMaxLength(field->Size());
        // While the edit has the focus and the field can be changed, it shows the text meant for
        // typing, otherwise the formatted one. A number with a display format may so read 1,234.50
        // until the edit is entered and 1234.5 inside it.
        if (fFocused && fDataLink->CanModify()) {
            const String text = field->Text();
            if (self) SetText(text);
        } else {
            const String text = field->DisplayText();
            if (!self) return;
            SetEditText(text);
            // The text has just been written by code and not by the user, so the modified flag is
            // set again while the dataset is being edited.
            if (self && fDataLink->Editing()) SetModified(true);
        }
    } else if (field) {
        SetEditText(cQCLEditMask);
    } else {
        SetAlignment(taLeftJustify);
        SetEditMask(String());
        SetEditText(ComponentState().Contains(csDesigning) ? Name() : String());
    }
}

// ---- read-only and enabled
bool TQCLCustEdit::ReadOnly() const {
    // The inherited flag is asked for by its class name, since a plain ReadOnly() would call this
    // method again. The helper combines it with what the link says.
    return TComponentHelper::GetDataLinkReadOnly(const_cast<TQCLCustEdit*>(this), fDataLink.get(),
                                                 TCustomEdit::ReadOnly());
}

void TQCLCustEdit::SetReadOnly(bool Value) {
    // The asked-for value is kept apart from the effective one. With Value false on a protected
    // field, fBaseReadOnly is false but the edit becomes read-only; once the field is accessible,
    // CorrectDataProtectionAccessible repeats the call with the kept false and the edit is
    // writable again.
    fBaseReadOnly = Value;
    bool effective = Value || !TComponentHelper::IsDataLinkFieldAccessible(this, fDataLink.get());
    SetEditReadOnly(effective);
    TComponentHelper::ApplyDataLinkReadOnly(this, fDataLink.get(), effective);
}

void TQCLCustEdit::SetEnabled(bool Value) {
    // A field that is not accessible keeps the edit disabled whatever Value says.
    TCustomMaskEdit::SetEnabled(Value && TComponentHelper::IsDataLinkFieldAccessible(this, fDataLink.get()));
}

void TQCLCustEdit::CorrectDataProtectionAccessible() { SetReadOnly(fBaseReadOnly); }

void TQCLCustEdit::Loaded() {
    TCustomMaskEdit::Loaded();
    // AdjustHeight does nothing while the form is loading, so the height for the loaded font is
    // worked out here, after the inherited Loaded has ended that state.
    AdjustHeight();
    TComponentHelper::SetDataLinkReadOnly(this, fDataLink.get(), TCustomEdit::ReadOnly());
    // In the designer the text is brought up to date by hand, without waiting for an event from
    // the link.
    if (ComponentState().Contains(csDesigning)) DataChange(this);
}

// ---- focus
void TQCLCustEdit::SetFocused(bool Value) {
    // fFocused is the edit's own flag, set and cleared by the enter and exit messages, and may
    // differ from the window's Focused(). ShowFieldValue chooses the text by it and ShowPopup
    // opens nothing while it is off.
    if (fFocused == Value) return;
    fFocused = Value;
    if (Alignment() != taLeftJustify && !IsMasked()) Invalidate();
}

void TQCLCustEdit::CMEnter(TMessage& message) {
    // The flag is set before the inherited handling runs OnEnter, so that a handler, or a field
    // value shown from it, already finds the edit focused.
    SetFocused(true);
    UpdateState();
    // the OnEnter may free the edit
    const TSurvival self(this);
    TCustomMaskEdit::Dispatch(message);
    if (!self) return;
    // Goes to the inherited setter, so the block on a field that cannot be changed does not become
    // the remembered fBaseReadOnly.
    if (Bound() && !fDataLink->CanModify()) TCustomEdit::SetReadOnly(true);
    // The selection is posted, not sent, so it is made after the current enter has been handled.
    // The range from 0 to -1 selects the whole text.
    if (fAutoSelectOnEnter && !ReadOnly() && HandleAllocated()) PostMessage(Handle(), EM_SETSEL, 0, LPARAM(-1));
}

void TQCLCustEdit::CMExit(TMessage& message) {
    // Here the exit comes before the focus goes: the popup closes as the kill-focus would close it, so that
    // its typing block is not taken for a read-only edit (which would skip the exit and its OnExit).
    // The handlers of the close-up and of the commit may free the edit.
    const TSurvival self(this);
    auto freed = [self] { return !self; };
    if (IsDroppedDown()) {
        // With the flag off, CloseUp does not pull the focus back into the edit that is just being
        // left. It is set again below for the next popup, unless the edit was freed.
        fForcedFocusOnPopupClose = false;
        CloseUp(AcceptOnPopupCancel());
        if (freed()) return;
        fForcedFocusOnPopupClose = true;
    }
    if (ReadOnly()) {
        // nothing is updated, validated or reported, but the edit no longer counts itself focused: else it
        // would show the field's edit text and open its popup after it became writable elsewhere
        SetFocused(false);
        return;
    }
    try {
        // The answer is kept while DoTextChanged and the record update run, and only then decides
        // whether the focus may go. An exception from any of these steps refuses the exit in the
        // outer handler.
        bool ok = CanExitEdit();
        DoTextChanged();
        if (freed()) return;
        if (Bound() && !ReadOnly() && DataSetEditing()) {
            // EAbort is the silent exception: a write given up this way does not hold the user in
            // the edit. Other exceptions pass on to the outer handler, which takes the focus back.
            try {
                fDataLink->UpdateRecord();
            } catch (const EAbort&) {
            }
            if (freed()) return;
        }
        if (ok) {
            SetFocused(false);
            CheckEditCursor();
            UpdateState();
            TCustomMaskEdit::Dispatch(message);
        } else {
            // On a refusal the message is not passed on, so OnExit does not run, and fFocused
            // stays on because the edit was never left.
            SelectAll();
            if (CanFocus()) SetFocus();
        }
    } catch (...) {
        if (freed()) throw;
        SelectAll();
        if (CanFocus()) SetFocus();
        // The exit comes before the focus goes here: a refused exit keeps the focus without a new enter, so the
        // edit takes back what the exit had already given up.
        if (Focused() && !fFocused) {
            SetFocused(true);
            UpdateState();
        }
        throw;
    }
}

// ---- keys
bool TQCLCustEdit::IsValidChar(Char Key) {
    TField* field = Field();
    // Without a field any character is accepted.
    return !field || field->IsValidChar(Key);
}

void TQCLCustEdit::KeyDown(Word& Key, TShiftState Shift) {
    if (IsDroppedDown()) {
        // what the popup's key shows in the edit may free the edit, the popup with it
        const TSurvival self(this);
        // The open popup gets the key first and takes it by setting Key to 0. Neither the link nor
        // OnKeyDown hears of a key pressed while the popup is open.
        fPopup->KeyDown(Key, Shift);
        if (!self) return;
        // A key the popup leaves is still the edit window's own (caret, Delete), as the native edit would take
        // it; here that work is the inherited handler's, so it runs without the OnKeyDown event.
        if (Key != 0) WithoutEvent(this, OnKeyDown, [&] { TCustomMaskEdit::KeyDown(Key, Shift); });
        return;
    }
    // over the mask of a protected field Delete deletes nothing
    if (Bound() && (Key == VK_DELETE || (Key == VK_INSERT && (Shift & (1u << ssShift)))) &&
        FieldProtected(this, fDataLink.get()))
        Key = 0;
    // the key that starts the edit runs the data's handlers, which may free the edit: the key goes no further
    const TSurvival self(this);
    DataLinkKeyDown(this, fDataLink.get(), Key, Shift);
    if (!self) {
        Key = 0;
        return;
    }
    TCustomMaskEdit::KeyDown(Key, Shift);
}

void TQCLCustEdit::KeyPress(Char& Key) {
    // the character's question, and the data's handlers as the edit starts or its text is written, may free the
    // edit (a grid's editor goes with its grid)
    const TSurvival self(this);
    // Enter and Escape are handled here whether or not the popup is open, Ctrl+Enter (10) only
    // while it is. An open popup closes and accepts its value for 13 and 10 and drops it for 27,
    // and the form does not hear of the key.
    if (Key == 13 || Key == 27 || (Key == 10 && IsDroppedDown())) {
        if (IsDroppedDown()) CloseUp(Key != 27);
        else {
            // The edit claims the keys for itself in WM_GETDLGCODE, so the form would not see
            // Enter or Escape unless told. The message is posted, so that the default button acts
            // after the text has been committed below.
            if (TCustomForm* form = ParentForm(); form && form->HandleAllocated())
                PostMessage(form->Handle(), CM_DIALOGKEY, Key == 13 ? VK_RETURN : Key == 27 ? VK_ESCAPE : Key, 0);
            if (Key == 13 && !ReadOnly()) {
                // Called for what it does: if it raises, the record is not updated. It may also
                // free the edit, hence the question on the next line.
                CanExitEdit();
                if (self && Bound() && !ReadOnly() && DataSetEditing()) fDataLink->UpdateRecord();
            }
            if (self) TCustomMaskEdit::KeyPress(Key);
        }
        Key = 0;
        return;
    }
    // nothing is typed over the mask of a protected field
    if (Bound() && (Key == 8 || Key == 22 || Key == 24 || Key >= 32) && FieldProtected(this, fDataLink.get()))
        Key = 0;
    const bool valid = IsValidChar(Key);
    if (self) DataLinkKeyPress(this, fDataLink.get(), Key, valid);
    if (!self) {
        Key = 0;
        return;
    }
    TCustomMaskEdit::KeyPress(Key);
}

// ---- guarded edit operations
void TQCLCustEdit::CheckPaste() {
    // The four checks refuse with EAbort, which Dispatch catches, so a cut, paste, clear or undo
    // on a read-only edit simply does nothing.
    if (ReadOnly()) throw EAbort(u"Operation aborted");
}
void TQCLCustEdit::CheckCut() {
    if (ReadOnly()) throw EAbort(u"Operation aborted");
}
void TQCLCustEdit::CheckUndo() {
    if (ReadOnly()) throw EAbort(u"Operation aborted");
}
void TQCLCustEdit::CheckClear() {
    if (ReadOnly()) throw EAbort(u"Operation aborted");
}

void TQCLCustEdit::GuardedEditAction(TMessage& message) {
    // The checks stand outside the try block below, so their EAbort reaches Dispatch without the
    // text being restored or the focus moved. The default branch is the undo, the fourth message
    // that Dispatch sends here.
    switch (message.Msg) {
    case WM_CUT: CheckCut(); break;
    case WM_PASTE: CheckPaste(); break;
    case WM_CLEAR: CheckClear(); break;
    default: CheckUndo(); break;
    }
    String saved = EditText();
    // the OnChange may free the control
    const TSurvival self(this);
    try {
        if (!Bound()) {
            TCustomMaskEdit::Dispatch(message);
            if (!self) return;
            // An unlinked edit reports a paste, clear or undo as a text change, but not a cut. A
            // bound edit instead calls the step for its message, and drops the message when
            // EditCanModify refuses.
            if (message.Msg != WM_CUT) {
                DoUnlinkedTextChange();
                UpdateState();
            }
        } else if (EditCanModify()) {
            TCustomMaskEdit::Dispatch(message);
            if (!self) return;
            switch (message.Msg) {
            case WM_CUT: DoAfterCut(); break;
            case WM_PASTE: DoAfterPaste(); break;
            case WM_CLEAR: DoAfterClear(); break;
            default: DoAfterUndo(); break;
            }
        }
    } catch (...) {
        // While the edit lives, a failed action ends here: the earlier text returns and
        // DoEditActionFailed is told, but the exception goes no further. Only for a freed edit is
        // it passed on, as there is nothing left to restore.
        if (!self) throw;
        SetEditText(saved);
        SelectAll();
        if (CanFocus()) SetFocus();
        DoEditActionFailed();
    }
}

void TQCLCustEdit::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_FONTCHANGED:
    case CM_CTL3DCHANGED:
        TCustomMaskEdit::Dispatch(message);
        AdjustHeight();
        return;
    case CM_ENTER: CMEnter(message); return;
    case CM_EXIT: CMExit(message); return;
    case WM_CUT:
    case WM_PASTE:
    case WM_CLEAR:
    case WM_UNDO:
        try {
            GuardedEditAction(message);
        } catch (const EAbort&) {
            // a read-only edit drops the message
        }
        return;
    case WM_KILLFOCUS: {
        // the exit that the focus's going brings may free the edit (its field's OnChange)
        const TSurvival self(this);
        TCustomMaskEdit::Dispatch(message);
        if (!self) return;
        ValidateEdit();
        fForcedFocusOnPopupClose = false;
        CloseUp(AcceptOnPopupCancel());
        // only this close-up leaves the focus where it went: with nothing dropped down the flag would stay off,
        // and the next popup of the edit would close without its caret coming back
        fForcedFocusOnPopupClose = true;
        return;
    }
    case CM_CANCELMODE: {
        TCustomMaskEdit::Dispatch(message);
        auto* sender = reinterpret_cast<TControl*>(message.LParam);
        bool inside = false;
        // The walk starts at the parent of the control that was clicked. A click on the edit's
        // button finds the edit there and leaves the popup open, so the button's own click can
        // close it; a click on the edit itself starts above it and closes the popup.
        for (TControl* c = sender ? sender->Parent() : nullptr; c && !inside; c = c->Parent()) inside = c == this;
        if (IsDroppedDown() && !inside) CloseUp(AcceptOnPopupCancel());
        return;
    }
    case WM_GETDLGCODE: message.Result = DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS; return;
    // The cast to TDataLink* comes before the one to a number, because the receiver gets a bare
    // number and can only turn it back into that base type.
    case CM_GETDATALINK: message.Result = Bound() ? LRESULT(static_cast<TDataLink*>(fDataLink.get())) : 0; return;
    default: TCustomMaskEdit::Dispatch(message);
    }
}

// ---- popup
TQCLPopupWindow* TQCLCustEdit::GetPopup() {
    if (!fPopup) {
        // the factory may load what the popup needs, whose handlers may free the edit: then there is no popup
        const TSurvival self(this);
        TQCLPopupWindow* popup = CreatePopup();
        if (!self) return nullptr;
        fPopup = popup;
        if (fPopup) {
            // The popup reports its end through CloseUp, the same way the keys and the loss of
            // focus take. The notification lets the edit forget a popup that someone else frees.
            fPopup->OnCloseUp = TCloseUpEvent(this, &TQCLCustEdit::CloseUp);
            fPopup->FreeNotification(this);
        }
    }
    return fPopup;
}

void TQCLCustEdit::FreePopup() {
    // The pointer is cleared before the deletion, so anything the popup's end calls back finds an
    // edit without a popup. Without a popup the call does nothing.
    TQCLPopupWindow* p = fPopup;
    fPopup = nullptr;
    delete p;
}

// Asking makes no popup: making one may load what it needs, whose handlers may free the edit, and an edit
// without a popup has nothing dropped down.
bool TQCLCustEdit::IsDroppedDown() { return fPopup && fPopup->Visible(); }

void TQCLCustEdit::DropDown(bool ADisableEdit) {
    // The answer of Edit() is not used: the popup may open to show values even if the dataset does
    // not start editing, and CloseUp asks again before it accepts one.
    if (Bound()) fDataLink->Edit();
    fDisableEditOnPopup = ADisableEdit;
    ShowPopup();
}

void TQCLCustEdit::ShowPopup() {
    // GetPopup comes first on purpose: when the popup's making freed the edit it answers null, and
    // the rest of the condition, which reads members, is not reached.
    if (!GetPopup() || ReadOnly() || !Enabled() || IsDroppedDown() || !fFocused) return;
    DoDropDown();
    if (CanFocus()) SetFocus();
    fPopup->Show(PopupPosition(fPopup));
    if (fDisableEditOnPopup) {
        // Blocks typing while the popup is open. The inherited setter leaves fBaseReadOnly alone,
        // and CloseUp lifts the block.
        TCustomEdit::SetReadOnly(true);
        if (HandleAllocated()) HideCaret(Handle());
    }
}

TPoint TQCLCustEdit::PopupPosition(TQCLPopupWindow* APopup) {
    // The popup is placed against the edit's rectangle on the screen. An edit at 100, 200 that is
    // 120 wide and 21 high gives the rectangle 100, 200, 220, 221.
    TPoint tl = ClientToScreen(TPoint(0, 0));
    TRect r(tl.X, tl.Y, tl.X + Width(), tl.Y + Height());
    return QCLRect::GetHappyPosition(r, APopup->Width(), APopup->Height(), false);
}

void TQCLCustEdit::CloseUp(bool Accept) {
    // the close-up's handlers (its own, the one accepting the value) may free the edit
    const TSurvival self(this);
    auto freed = [self] { return !self; };
    if (IsDroppedDown()) {
        // Whoever holds the mouse capture is told to give it up before the popup disappears.
        if (HWND capture = GetCapture()) SendMessage(capture, WM_CANCELMODE, 0, 0);
        DoCloseUp();
        if (freed()) return;
        fPopup->Hide();
        try {
            // The focus returns only when the flag allows it; CMExit and the kill-focus message
            // switch it off because the focus is meant to go elsewhere. The caret is made anew,
            // since ShowPopup may have hidden it. A failure to take the focus is ignored, so that
            // the popup's closing is still completed.
            if (CanFocus() && fForcedFocusOnPopupClose) {
                SetFocus();
                if (HandleAllocated() && GetFocus() == Handle()) RecreateCaret();
            }
        } catch (...) {
        }
        if (freed()) return;
        fForcedFocusOnPopupClose = true;
        // Lifts the block set by ShowPopup. False is the right state to return to, because
        // ShowPopup opens nothing over a read-only edit, and it must be back before the value is
        // accepted.
        SetReadOnly(false);
        Invalidate();
        fDisableWhispererWindowUpdate = true;
        try {
            // The order of the conditions matters: EditCanModify may start the dataset's edit, so
            // it is asked only for an accepted value, and freed() stands before fFocused because
            // accepting may have freed the edit.
            if (Accept && EditCanModify() && AcceptPopupValue() && !freed() && fFocused) SelectAll();
        } catch (...) {
            if (!freed()) fDisableWhispererWindowUpdate = false;
            throw;
        }
        if (!freed()) fDisableWhispererWindowUpdate = false;
    } else if (IsChangePending() && Accept && EditCanModify() && AcceptPopupValue() && !freed() && fFocused) {
        // With nothing dropped down, a change still pending is accepted the same way, for instance
        // when the focus goes.
        SelectAll();
    }
}

bool TQCLCustEdit::AcceptPopupValue() {
    // The result says whether the value could be applied, and it is true even if applying it freed
    // the edit. Callers therefore test their own survival before touching a member.
    bool can = CanApplyPopupValue();
    if (can) {
        if (Bound()) fDataLink->Edit();
        const TSurvival self(this);
        ApplyPopupValue();
        // the value's handler may have freed the edit
        if (!self) return can;
        SelectAll();
    }
    return can;
}

void TQCLCustEdit::SetAutoSize(bool Value) {
    if (Value == fAutoSize) return;
    fAutoSize = Value;
    AdjustHeight();
}

void TQCLCustEdit::AdjustHeight() {
    if (!fAutoSize || BorderStyle() != bsSingle || ComponentState().Contains(csLoading)) return;
    // The height is the font's height plus room for the border: a text height of 13 gives 21 with
    // the 3D look and 19 without. Only an automatically sized edit with a single border is
    // adjusted, and not before loading ends.
    SetHeight(GetTextHeight() + (Ctl3D() ? 8 : 6));
}

Integer TQCLCustEdit::GetTextHeight() {
    // The font is measured on a bitmap of one pixel and not on the edit's window, so the height is
    // known before a window exists.
    TBitmap b;
    b.SetSize(1, 1);
    b.Canvas()->Font()->Assign(Font());
    TTextMetric tm;
    GetTextMetrics(b.Canvas()->Handle(), tm);
    return tm.tmHeight;
}

void TQCLCustEdit::RecreateCaret() {
    if (!HandleAllocated()) return;
    // The caret is two pixels wide for a bold font, otherwise one. A newly made caret is hidden
    // until ShowCaret.
    CreateCaret(Handle(), Font()->Style().Contains(fsBold) ? 2 : 1, GetTextHeight());
    ShowCaret(Handle());
}

// ---- TQCLEditButton::TGlyph ------------------------------------------------------------------------------------
TQCLEditButton::TGlyph::TGlyph(TQCLEditButton* AButton)
    : TCustomControl(AButton->EditControl()), fButton(AButton), fBitMap(std::make_unique<TBitmap>()) {
    // The bitmap keeps the picture last drawn, so that a repaint need not go to the image list.
    // The glyph starts hidden, and its click goes to the edit's GlyphClick and not to the button
    // object.
    fBitMap->SetPixelFormat(pf32bit);
    SetVisible(false);
    SetTabStop(false);
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    OnClick = TNotifyEvent(AButton->EditControl(), &TQCLCustButtonedEdit::GlyphClick);
}

TQCLEditButton::TGlyph::~TGlyph() = default;

void TQCLEditButton::TGlyph::CreateParams(TCreateParams& Params) {
    TCustomControl::CreateParams(Params);
    Params.Style &= ~WS_TABSTOP;
    Params.ExStyle |= 0x02000000; // WS_EX_COMPOSITED
}

void TQCLEditButton::TGlyph::CreateWnd() {
    TCustomControl::CreateWnd();
    // The margins can be set only from here on for a glyph that was already visible, so the text
    // keeps clear of it. The button is enabled again unless the edit is read-only.
    if (Visible()) {
        fButton->EditControl()->UpdateEditMargins();
        if (!fButton->EditControl()->ReadOnly()) fButton->SetEnabled(true);
    }
}

Integer TQCLEditButton::TGlyph::GetCurrentImageIndex() {
    // With no list or a hidden glyph the answer is -1, which LoadGlyphBitmap ignores. A disabled,
    // hot or pressed index of -1 means that none is set, and the normal picture is used.
    if (!fButton->GetImages() || !Visible()) return -1;
    Integer index = fButton->ImageIndex();
    if (!Enabled()) {
        if (fButton->DisabledImageIndex() != -1) index = fButton->DisabledImageIndex();
    } else if (fState == bsHot) {
        if (fButton->HotImageIndex() != -1) index = fButton->HotImageIndex();
    } else if (fState == bsPushed) {
        if (fButton->PressedImageIndex() != -1) index = fButton->PressedImageIndex();
    }
    // The list holds each picture as its disabled variant followed by its enabled one.
    if (Enabled()) ++index;
    return index;
}

void TQCLEditButton::TGlyph::LoadGlyphBitmap(Integer AIndex) {
    // Only the index is compared, so a changed size or list would go unnoticed. UpdateBounds and
    // the style change therefore call ForgetImage.
    if (AIndex == fBitMapIndexLoaded || AIndex < 0) return;
    TCustomImageList* images = fButton->GetImages();
    fBitMap->SetSize(ClientWidth(), ClientHeight());
    fBitMap->SetTransparentColor(cNoButtonFill);
    fBitMap->SetTransparent(true);
    TRect all(0, 0, ClientWidth(), ClientHeight());
    // Without a list, or with an index beyond its end, the button becomes a plain red square,
    // which shows the missing picture.
    if (!images || AIndex >= images->Count()) FillRectColor(fBitMap->Canvas()->Handle(), all, TColor(0x0000FF));
    else {
        // The ground takes the colour declared transparent above, so only the picture itself
        // covers the fill of PaintGlyph. The picture is centred: 16 pixels in a width of 20 start
        // at 2.
        FillRectColor(fBitMap->Canvas()->Handle(), all, cNoButtonFill);
        images->Draw(fBitMap->Canvas(), (ClientWidth() - images->Width()) / 2,
                     (ClientHeight() - images->Height()) / 2, AIndex, true);
    }
    fBitMapIndexLoaded = AIndex;
}

void TQCLEditButton::TGlyph::Paint() {
    TCustomControl::Paint();
    // The edit paints around the glyph: the glyph shows the edit's background where it draws nothing.
    if (fButton->GetImages() && Visible()) PaintGlyph(ClientRect());
    else FillRectColor(Canvas()->Handle(), ClientRect(), Color());
}

void TQCLEditButton::TGlyph::PaintGlyph(const TRect& ARect) {
    TQCLCustButtonedEdit* edit = fButton->EditControl();
    // Under a custom style the glyph takes over the edit's current background, so a button without
    // a fill of its own blends with an edit in any state.
    if (QCLCustomStyleActive()) {
        TColor font, brush;
        TQCLCustEditStyleHook::GetEditColors(edit, font, brush);
        SetColor(brush);
    }
    LoadGlyphBitmap(GetCurrentImageIndex());
    TColor fill;
    TPoint cursor;
    GetCursorPos(cursor);
    bool mouseOver = HandleAllocated() && ClientRect().Contains(ScreenToClient(cursor));
    // A read-only or disabled edit outranks the mouse, and the mouse outranks the focus. The real
    // cursor position is asked as well, because releasing the button sets fState to normal while
    // the pointer may still be over the glyph, which then keeps its hot fill.
    if (edit->ReadOnly() || !edit->Enabled()) fill = edit->EditButtonDisabledColor();
    else if (fState == bsHot || mouseOver) fill = edit->EditButtonHotColor();
    else if (edit->EditFocused()) fill = edit->EditButtonFocusedColor();
    else fill = edit->EditButtonNormalColor();
    FillRectColor(Canvas()->Handle(), ClientRect(), fill != cNoButtonFill ? fill : Color());
    Canvas()->Draw(ARect.Left, ARect.Top, fBitMap.get());
}

void TQCLEditButton::TGlyph::Click() {
    // The platform's rule, with the edit as the sender (and the action's target).
    TQCLCustButtonedEdit* edit = fButton->EditControl();
    TBasicAction* action = Action();
    // OnClick goes first when it differs from the action's own handler. If both are the same, the
    // action runs it, so that it is not called outside the action.
    if (OnClick.Assigned() && action && !(OnClick == action->OnExecute)) OnClick(edit);
    else if (action && !ComponentState().Contains(csDesigning)) ActionLink()->Execute(edit);
    else OnClick(edit);
}

void TQCLEditButton::TGlyph::WndProc(TMessage& message) {
    TQCLCustButtonedEdit* edit = fButton->EditControl();
    // WM_CONTEXTMENU: no menu of the edit's own to show over the button
    if (message.Msg == 0x007B && !edit->PopupMenu()) return;
    // a handler of the press or the click, or the item chosen from the menu, may free the edit and this
    // button with it
    const TSurvival self(this);
    TCustomControl::WndProc(message);
    if (!self) return;
    // The inherited handling has already run, with the click in it, so a click handler still finds
    // the glyph in its pressed state; the states below change after it.
    bool repaint = false;
    switch (message.Msg) {
    case WM_MOUSEMOVE:
        if (StyleServices() && StyleServices()->Enabled()) fButton->SetMouseHot(true);
        break;

    case WM_LBUTTONDOWN:
        // With a menu the press opens it at the glyph's left and the edit's height, and the glyph
        // does not become pushed. Without one, the press changes only the look and the release
        // brings the click.
        if (fButton->DropDownMenu()) {
            if (!ComponentState().Contains(csDesigning)) {
                TPoint p = ClientToScreen(TPoint(0, edit->Height()));
                fButton->DropDownMenu()->Popup(p.X, p.Y);
                if (!self) return;
            }
        } else fState = bsPushed;
        repaint = true;
        break;
    case WM_LBUTTONUP:
        fState = bsNormal;
        repaint = true;
        break;
    case CM_MOUSELEAVE:
        if (StyleServices() && StyleServices()->Enabled()) fButton->SetMouseHot(false);
        fState = bsNormal;
        repaint = true;
        break;
    case CM_MOUSEENTER:
        fState = bsHot;
        repaint = true;
        break;
    case CM_VISIBLECHANGED: fButton->UpdateBounds(); break;
    default: break;
    }
    if (repaint) Invalidate();
}

// ---- TQCLEditButton --------------------------------------------------------------------------------------------
HRESULT TQCLEditButton::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQCLEditButton::IID || iid == IInterface::IID) *obj = static_cast<IQCLEditButton*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

TQCLEditButton::TQCLEditButton(TQCLCustButtonedEdit* EditControl) : FEditControl(EditControl) {
    // The glyph is built inside the edit's own constructor, and its set-up may already ask for its
    // bounds. UpdateBounds therefore returns while FGlyph is not yet set.
    FGlyph = new TGlyph(this);
    FGlyph->SetParent(EditControl);
}

TQCLEditButton::~TQCLEditButton() {
    if (FGlyph) {
        // The glyph leaves the edit's window before it is deleted. The edit is also its owner as a
        // component, but the button is freed first, in the edit's destructor, so the glyph is
        // deleted once.
        FGlyph->SetParent(nullptr);
        delete FGlyph;
    }
}

TComponent* TQCLEditButton::GetOwner() const { return FEditControl; }

void TQCLEditButton::SetDropDownMenu(TPopupMenu* Value) {
    FDropDownMenu = Value;
    FDropDownMenuAlive = TSurvival(Value);
    // a menu of another form or of none tells the edit that it goes, as one of the edit's own form does
    if (Value && FEditControl) Value->FreeNotification(FEditControl);
}

void TQCLEditButton::Assign(TPersistent* Source) {
    if (auto* b = dynamic_cast<TQCLEditButton*>(Source)) {
        FImageIndex = b->FImageIndex;
        FDisabledImageIndex = b->FDisabledImageIndex;
        FHotImageIndex = b->FHotImageIndex;
        FPressedImageIndex = b->FPressedImageIndex;
        // The menu is taken over by its setter and not copied like the indexes, so that this
        // button's own edit is told when the menu goes.
        SetDropDownMenu(b->DropDownMenu());
        SetImageWidth(b->fImageWidth);
        SetHint(b->Hint());
        SetEnabled(b->Enabled());
        SetVisible(b->Visible());
        return;
    }
    TPersistent::Assign(Source);
}

void TQCLEditButton::Click() { FGlyph->Click(); }
TCustomImageList* TQCLEditButton::GetImages() const { return FEditControl->GetImages(); }

bool TQCLEditButton::Visible() const { return FGlyph->Visible(); }
void TQCLEditButton::SetVisible(bool Value) {
    if (Value == FGlyph->Visible()) return;
    FGlyph->SetVisible(Value);
    FEditControl->UpdateEditMargins();
}
bool TQCLEditButton::Enabled() const { return FGlyph->Enabled(); }
void TQCLEditButton::SetEnabled(bool Value) {
    if (Value == FGlyph->Enabled()) return;
    FGlyph->SetEnabled(Value);
    FGlyph->Invalidate();
}
String TQCLEditButton::Hint() const { return FGlyph->Hint(); }
void TQCLEditButton::SetHint(const String& Value) { FGlyph->SetHint(Value); }
Integer TQCLEditButton::Width() { return FGlyph->Visible() ? FGlyph->Width() : 0; }

void TQCLEditButton::SetImageWidth(Integer Value) {
    if (Value == fImageWidth) return;
    fImageWidth = Value;
    UpdateBounds();
}

void TQCLEditButton::SetImageIndex(Integer Value) {
    if (Value == FImageIndex) return;
    FImageIndex = Value;
    // A repaint is asked for only when the changed index belongs to the state now shown. The three
    // setters below follow the same rule.
    if (FGlyph->State() == bsNormal) FGlyph->Invalidate();
}
void TQCLEditButton::SetDisabledImageIndex(Integer Value) {
    if (Value == FDisabledImageIndex) return;
    FDisabledImageIndex = Value;
    if (!FGlyph->Enabled()) FGlyph->Invalidate();
}
void TQCLEditButton::SetHotImageIndex(Integer Value) {
    if (Value == FHotImageIndex) return;
    FHotImageIndex = Value;
    if (FGlyph->State() == bsHot) FGlyph->Invalidate();
}
void TQCLEditButton::SetPressedImageIndex(Integer Value) {
    if (Value == FPressedImageIndex) return;
    FPressedImageIndex = Value;
    if (FGlyph->State() == bsPushed) FGlyph->Invalidate();
}

void TQCLEditButton::UpdateBounds() {
    if (!FGlyph) return; // the glyph is being made
    // For an edit of 120 by 21 with a single border, no bevel and an image width of 16, the height
    // is 19 less 2 for the border, 17, and the left edge is 120 - 16 - 3 - 1 = 100. The glyph goes
    // to 100, 0 with 16 by 17.
    TQCLCustButtonedEdit* e = FEditControl;
    // the widths are kept as set; counted in 64 bits, the button's place stays within what a window takes
    Int64 w = fImageWidth, h = Int64(e->Height()) - 2, l = Int64(e->Width()) - w - 3;
    if (e->BorderStyle() != bsNone) {
        l -= 1;
        h -= 2;
    }
    if (e->BevelKind() != bkNone) {
        // The inner and the outer bevel each add their width when present: both at 1 make 2. The
        // right bevel moves the button left, the top and bottom ones take from its height.
        const Int64 bevel = (e->BevelInner() != bvNone ? Int64(e->BevelWidth()) : 0) +
                            (e->BevelOuter() != bvNone ? Int64(e->BevelWidth()) : 0);
        if (e->BevelEdges().Contains(beRight)) l -= bevel;
        if (e->BevelEdges().Contains(beTop)) h -= bevel;
        if (e->BevelEdges().Contains(beBottom)) h -= bevel;
    }
    auto bounded = [](Int64 v) { return Integer(std::clamp<Int64>(v, -32767, 32767)); };
    FGlyph->SetBounds(bounded(l), 0, bounded(w), bounded(h));
    // The kept picture was drawn for the old size, so the next paint must load it again.
    FGlyph->ForgetImage();
}

// ---- TQCLCustButtonedEdit --------------------------------------------------------------------------------------
HRESULT TQCLCustButtonedEdit::QueryInterface(const TGUID& iid, void** obj) {
    if (iid == IQCLButtonInCustomEdit::IID) {
        *obj = static_cast<IQCLButtonInCustomEdit*>(this);
        return S_OK;
    }
    return TQCLCustEdit::QueryInterface(iid, obj);
}

TQCLCustButtonedEdit::TQCLCustButtonedEdit(TComponent* AOwner)
    : TQCLCustEdit(AOwner), FImageChangeLink(std::make_unique<TChangeLink>()),
      FButton(std::make_unique<TQCLEditButton>(this)) {
    FImageChangeLink->OnChange = TNotifyEvent(this, &TQCLCustButtonedEdit::ImageListChange);
    TQCLCustButtonedEdit::SetDefaultButtonColors();
}

TQCLCustButtonedEdit::~TQCLCustButtonedEdit() {
    if (FImages) {
        // The image list may outlive the edit, and would otherwise go on reporting its changes to
        // a link that is gone.
        FImages->UnRegisterChanges(FImageChangeLink.get());
        FImages->RemoveFreeNotification(this);
    }
    // The button is freed here, while this class's methods can still be called. reset() clears
    // FButton before the glyph is deleted, so what the glyph's end brings back to the edit, such
    // as Notification, finds no button and skips it.
    FButton.reset();
}

void TQCLCustButtonedEdit::ImageListChange(TObject*) {
    if (HandleAllocated()) UpdateEditMargins();
}

TCustomImageList* TQCLCustButtonedEdit::GetImages() {
    // An edit without a list of its own borrows the shared one, but only under a custom style and
    // at the first request. The style change sets FImages back to null, so the next request
    // fetches the list again.
    if (!FImages && QCLCustomStyleActive())
        if (IPtr<IQxImageListACe> service = SupportsImageListACe()) {
            FImages = service->GetImageList(u"ComponentImages");
            if (FImages) {
                FImages->RegisterChanges(FImageChangeLink.get());
                FImages->FreeNotification(this);
                SetDefaultButtonImages();
                FButton->SetImageWidth(FImages->Width());
            }
        }
    return FImages;
}

void TQCLCustButtonedEdit::SetImages(TCustomImageList* Value) {
    if (Value == FImages) return;
    if (FImages) {
        // A list owned by the edit ends here with its replacement; one from elsewhere is only let
        // go. Deleting it also brings Notification, which clears FImages, so the new value is
        // stored after this.
        if (FImages->Owner() == this) delete FImages;
        else {
            FImages->UnRegisterChanges(FImageChangeLink.get());
            FImages->RemoveFreeNotification(this);
        }
    }
    FImages = Value;
    if (FImages) {
        FImages->RegisterChanges(FImageChangeLink.get());
        FImages->FreeNotification(this);
        FButton->SetImageWidth(FImages->Width());
    }
    // Needed although SetImageWidth places the button too: it returns early for an equal width,
    // and the picture of the old list must be dropped in that case as well.
    FButton->UpdateBounds();
    UpdateEditMargins();
}

void TQCLCustButtonedEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TQCLCustEdit::Notification(AComponent, Operation);
    if (Operation != opRemove) return;
    if (AComponent == FImages) {
        FImages = nullptr;
        if (FButton) {
            FButton->UpdateBounds();
            UpdateEditMargins();
        }
    }
    if (FButton && AComponent == FButton->DropDownMenu()) FButton->SetDropDownMenu(nullptr);
}

void TQCLCustButtonedEdit::SetDefaultButtonImages() {
    // The numbers are even because GetCurrentImageIndex adds one for an enabled button: the normal
    // state draws picture 3, hot and pressed draw 5, and the disabled state draws 0.
    FButton->SetImageIndex(2);
    FButton->SetDisabledImageIndex(0);
    FButton->SetHotImageIndex(4);
    FButton->SetPressedImageIndex(4);
}

void TQCLCustButtonedEdit::SetDefaultButtonColors() {
    // cNoButtonFill makes PaintGlyph use the glyph's own colour. Without a custom style only the
    // hot state may have a fill, and only when the style manager is there; with one, the three
    // enabled states share the edit's enabled background.
    if (!QCLCustomStyleActive()) {
        fEditButtonNormalColor = cNoButtonFill;
        fEditButtonDisabledColor = cNoButtonFill;
        fEditButtonHotColor = SupportsZelvorStyleManager() ? ZelvorColor(u"zcl_EditButtonHot") : cNoButtonFill;
        // No fill while focused either: the field's zero would paint the button black.
        fEditButtonFocusedColor = cNoButtonFill;
    } else {
        fEditButtonNormalColor = ZelvorColor(u"zcl_EditBackEnabled");
        fEditButtonDisabledColor = ZelvorColor(u"zcl_EditBackDisabled");
        fEditButtonHotColor = ZelvorColor(u"zcl_EditBackEnabled");
        fEditButtonFocusedColor = ZelvorColor(u"zcl_EditBackEnabled");
    }
}

void TQCLCustButtonedEdit::UpdateEditMargins() {
    if (!HandleAllocated() || !FButton) return;
    // The text must end one pixel before the button: a glyph of 16 gives a right margin of 17,
    // sent in the high half of the parameter as 0x00110000, with a left margin of 0. A hidden
    // button gives the room back.
    Integer right = FButton->Visible() ? FButton->Glyph()->Width() + 1 : 0;
    Perform(EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, LPARAM(right << 16));
    SetTextHint(TextHint());
    Invalidate();
}

void TQCLCustButtonedEdit::CreateWnd() {
    TQCLCustEdit::CreateWnd();
    // a new border style comes with a new window: the button follows it
    if (!ComponentState().Contains(csLoading)) FButton->UpdateBounds();
    UpdateEditMargins();
}

void TQCLCustButtonedEdit::Loaded() {
    TQCLCustEdit::Loaded();
    // CreateWnd leaves the bounds alone while the form is loading, so the button gets its place
    // here, when size, border and bevel have been read.
    FButton->UpdateBounds();
    UpdateEditMargins();
}

void TQCLCustButtonedEdit::GlyphClick(TObject*) {
    // The profiler is looked up at the first click that finds none and kept afterwards. Without
    // one the click runs unmeasured.
    if (!fProfiler)
        if (IPtr<IQxProfilerACe> profiler = AppContextSupports<IQxProfilerACe>(GetTopAppContext()))
            fProfiler = profiler->GetCPNTProfiler();
    // the click's handler may free the edit: the exit is told from copies
    const IPtr<IQxProfiler> profiler = fProfiler;
    const String name = Name();
    if (profiler) profiler->EnterProc(name, u"OnGlyphButtonClick", nullptr);
    try {
        // The edit takes the focus before the click is carried out, because ShowPopup opens only
        // for a focused edit.
        TWinControlHelper::ShowAndFocus(this);
        ButtonClick();
    } catch (...) {
        if (profiler) profiler->ExitProc(name, u"OnGlyphButtonClick", nullptr);
        throw;
    }
    if (profiler) profiler->ExitProc(name, u"OnGlyphButtonClick", nullptr);
}

void TQCLCustButtonedEdit::ButtonClick() {
    // The dataset is asked to start editing before any handler runs. An assigned OnButtonClick
    // replaces the built-in toggling of the popup altogether.
    if (IsDataLinkBound()) DataLink()->Edit();
    if (OnButtonClick) OnButtonClick(this);
    else DoButtonClick();
}

void TQCLCustButtonedEdit::DoButtonClick() {
    if (IsDroppedDown()) CloseUp(true);
    else DropDown(true);
}

void TQCLCustButtonedEdit::KeyDown(Word& Key, TShiftState Shift) {
    TShiftState keys = Shift;
    // The left mouse button's state is taken out of the key's shift state, so that the click key
    // is recognised while that button is held down.
    keys &= TShiftState(~(1u << ssLeft));
    if (FButton->Visible() && ShortCut(Key, keys) == fClickKey) {
        FButton->Glyph()->Click();
        Key = 0;
        return;
    }
    TQCLCustEdit::KeyDown(Key, Shift);
}

void TQCLCustButtonedEdit::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_SIZE: {
        // the OnResize (here and in the size's other messages) may free the edit
        const TSurvival alive(this);
        TQCLCustEdit::Dispatch(message);
        if (alive && FButton) FButton->UpdateBounds();
        return;
    }
    case CM_FONTCHANGED: {
        const TSurvival alive(this);
        TQCLCustEdit::Dispatch(message);
        if (alive && !ComponentState().Contains(csLoading)) UpdateEditMargins();
        return;
    }
    case CM_CTL3DCHANGED:
    case CM_BORDERCHANGED: {
        const TSurvival alive(this);
        TQCLCustEdit::Dispatch(message);
        if (alive && FButton && !ComponentState().Contains(csLoading)) FButton->UpdateBounds();
        return;
    }
    case CM_STYLECHANGED:
        TQCLCustEdit::Dispatch(message);
        // The pictures belong to the old style: without a list, GetImages fetches one for the new
        // style when next asked. The kept picture is dropped too, since the new list may use the
        // same index.
        SetImages(nullptr);
        FButton->Glyph()->ForgetImage();
        return;
    case EM_SETREADONLY:
        TQCLCustEdit::Dispatch(message);
        // The button follows the read-only state from the message itself, where 0 means writable,
        // so it does not matter which setter changed it.
        FButton->SetEnabled(message.WParam == 0);
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
        // the OnMouseEnter or OnMouseLeave may free the edit
        const TSurvival self(this);
        TQCLCustEdit::Dispatch(message);
        if (!self) return;
        Invalidate();
        FButton->Glyph()->Invalidate();
        return;
    }
    case CN_CTLCOLOREDIT:
    case CN_CTLCOLORSTATIC:
        // The edit paints around its button, never over it.
        if (FButton && FButton->Glyph() && FButton->Glyph()->Visible()) {
            // For a glyph at 100, 0 with 16 by 17, the plain look leaves out 100, 2 to 115, 17 and
            // the styled one 100, 1 to 116, 17, so a narrow edge of the glyph's area still belongs
            // to the edit.
            const TControl* g = FButton->Glyph();
            const bool styled = QCLCustomStyleActive();
            ExcludeClipRect(reinterpret_cast<HDC>(message.WParam), g->Left(), g->Top() + (styled ? 1 : 2),
                            styled ? g->Left() + g->Width() : g->Left() - 1 + g->Width(), g->Height());
        }
        TQCLCustEdit::Dispatch(message);
        // the button's fill follows the edit's state: it paints with the edit, also when a disabled or
        // read-only edit asks the static colours
        if (FButton && FButton->Glyph()) FButton->Glyph()->Invalidate();
        return;
    default: TQCLCustEdit::Dispatch(message);
    }
}

const TPublishedInfo* TQCLEditButton::QxPublishedInfo() {
    return QxPublish<TQCLEditButton>([](TPublisher<TQCLEditButton>& p) {
        p.Property(u"Hint", &TQCLEditButton::Hint, &TQCLEditButton::SetHint);
        // follows the image width: read only
        p.Property(u"Width", &TQCLEditButton::Width);
    });
}

const TPublishedInfo* TQCLEdit::QxPublishedInfo() {
    return QxPublish<TQCLEdit>([](TPublisher<TQCLEdit>& p) {
        p.Property(u"DataField", &TQCLEdit::DataField, &TQCLEdit::SetDataField);
        p.Property(u"DataSource", &TQCLEdit::DataSource, &TQCLEdit::SetDataSource);
        p.Property(u"AutoSelect", &TQCLEdit::AutoSelect, &TQCLEdit::SetAutoSelect).Default(true);
        p.Property(u"AutoSize", &TQCLEdit::AutoSize, &TQCLEdit::SetAutoSize).Default(true);
        p.Property(u"BevelEdges", &TQCLEdit::BevelEdges, &TQCLEdit::SetBevelEdges).Default(TBevelEdges{beLeft, beTop, beRight, beBottom});
        p.Property(u"BevelInner", &TQCLEdit::BevelInner, &TQCLEdit::SetBevelInner).Default(bvRaised);
        p.Property(u"BevelOuter", &TQCLEdit::BevelOuter, &TQCLEdit::SetBevelOuter).Default(bvLowered);
        p.Property(u"BevelKind", &TQCLEdit::BevelKind, &TQCLEdit::SetBevelKind).Default(bkNone);
        p.Property(u"BevelWidth", &TQCLEdit::BevelWidth, &TQCLEdit::SetBevelWidth).Default(1);
        p.Property(u"BorderStyle", &TQCLEdit::BorderStyle, &TQCLEdit::SetBorderStyle).Default(bsSingle);
        // Published without a setter: the edit makes its button and frees it, so the object is
        // never exchanged, only its properties change.
        p.Property(u"Button", &TQCLEdit::Button);
        p.Property(u"CharCase", &TQCLEdit::CharCase, &TQCLEdit::SetCharCase).Default(ecNormal);
        p.Property(u"Constraints", &TQCLEdit::Constraints);
        p.Property(u"Ctl3D", &TQCLEdit::Ctl3D, &TQCLEdit::SetCtl3D).Stored(&TQCLEdit::IsCtl3DStored);
        p.Property(u"DragCursor", &TQCLEdit::DragCursor, &TQCLEdit::SetDragCursor).Default(crDrag).Idents(CursorToIdent, IdentToCursor);
        p.Property(u"DragKind", &TQCLEdit::DragKind, &TQCLEdit::SetDragKind).Default(dkDrag);
        p.Property(u"DragMode", &TQCLEdit::DragMode, &TQCLEdit::SetDragMode).Default(dmManual);
        p.Property(u"EditMask", &TQCLEdit::EditMask, &TQCLEdit::SetEditMask);
        p.Property(u"HideSelection", &TQCLEdit::HideSelection, &TQCLEdit::SetHideSelection).Default(true);
        p.Property(u"ImeMode", &TQCLEdit::ImeMode, &TQCLEdit::SetImeMode).Default(imDontCare);
        p.Property(u"ImeName", &TQCLEdit::ImeName, &TQCLEdit::SetImeName);
        p.Property(u"OEMConvert", &TQCLEdit::OEMConvert, &TQCLEdit::SetOEMConvert).Default(false);
        p.Property(u"ParentCtl3D", &TQCLEdit::ParentCtl3D, &TQCLEdit::SetParentCtl3D).Default(true);
        p.Property(u"ParentShowHint", &TQCLEdit::ParentShowHint, &TQCLEdit::SetParentShowHint).Default(true);
        p.Property(u"PopupMenu", &TQCLEdit::PopupMenu, &TQCLEdit::SetPopupMenu);
        p.Property(u"OnButtonClick", &TQCLEdit::OnButtonClick, &TQCLEdit::OnButtonClick);
        p.Property(u"OnChange", &TQCLEdit::OnChange, &TQCLEdit::OnChange);
        p.Property(u"OnClick", &TQCLEdit::OnClick, &TQCLEdit::OnClick);
        p.Property(u"OnContextPopup", &TQCLEdit::OnContextPopup, &TQCLEdit::OnContextPopup);
        p.Property(u"OnDblClick", &TQCLEdit::OnDblClick, &TQCLEdit::OnDblClick);
        p.Property(u"OnDragDrop", &TQCLEdit::OnDragDrop, &TQCLEdit::OnDragDrop);
        p.Property(u"OnDragOver", &TQCLEdit::OnDragOver, &TQCLEdit::OnDragOver);
        p.Property(u"OnEndDock", &TQCLEdit::OnEndDock, &TQCLEdit::OnEndDock);
        p.Property(u"OnEndDrag", &TQCLEdit::OnEndDrag, &TQCLEdit::OnEndDrag);
        p.Property(u"OnEnter", &TQCLEdit::OnEnter, &TQCLEdit::OnEnter);
        p.Property(u"OnExit", &TQCLEdit::OnExit, &TQCLEdit::OnExit);
        p.Property(u"OnKeyDown", &TQCLEdit::OnKeyDown, &TQCLEdit::OnKeyDown);
        p.Property(u"OnKeyPress", &TQCLEdit::OnKeyPress, &TQCLEdit::OnKeyPress);
        p.Property(u"OnKeyUp", &TQCLEdit::OnKeyUp, &TQCLEdit::OnKeyUp);
        p.Property(u"OnMouseActivate", &TQCLEdit::OnMouseActivate, &TQCLEdit::OnMouseActivate);
        p.Property(u"OnMouseDown", &TQCLEdit::OnMouseDown, &TQCLEdit::OnMouseDown);
        p.Property(u"OnMouseEnter", &TQCLEdit::OnMouseEnter, &TQCLEdit::OnMouseEnter);
        p.Property(u"OnMouseLeave", &TQCLEdit::OnMouseLeave, &TQCLEdit::OnMouseLeave);
        p.Property(u"OnMouseMove", &TQCLEdit::OnMouseMove, &TQCLEdit::OnMouseMove);
        p.Property(u"OnMouseUp", &TQCLEdit::OnMouseUp, &TQCLEdit::OnMouseUp);
        p.Property(u"OnStartDock", &TQCLEdit::OnStartDock, &TQCLEdit::OnStartDock);
        p.Property(u"OnStartDrag", &TQCLEdit::OnStartDrag, &TQCLEdit::OnStartDrag);
    });
}

// ---- TQCLCustEditStyleHook -------------------------------------------------------------------------------------
TQCLCustEditStyleHook::TQCLCustEditStyleHook(TWinControl* AControl) : TStyleHook(AControl) {
    OverrideEraseBkgnd = true;
    UpdateColors();
}

void TQCLCustEditStyleHook::GetEditColors(TWinControl* AControl, TColor& AFontColor, TColor& ABrushColor) {
    TCustomStyleServices* s = StyleServices();
    auto* edit = dynamic_cast<TQCLCustEdit*>(AControl);
    bool disabled = !AControl->Enabled() || (edit && edit->ReadOnly());
    // A read-only edit looks like a disabled one, even if it has a colour of its own.
    if (disabled) {
        ABrushColor = s->GetStyleColor(scEditDisabled);
        AFontColor = s->GetStyleFontColor(sfEditBoxTextDisabled);
    } else if (edit) {
        // System colours have their top bit set and are negative here, plain colours are not. An
        // edit left at the window colour, 0xFF000005, takes the style's colour, while white,
        // 0xFFFFFF, is kept as chosen on the form. The font colour follows the same rule.
        ABrushColor = edit->Color() < 0 ? s->GetStyleColor(scEdit) : edit->Color();
        AFontColor = edit->Font()->Color() < 0 ? s->GetStyleFontColor(sfEditBoxTextNormal) : edit->Font()->Color();
    } else {
        ABrushColor = s->GetStyleColor(scEdit);
        AFontColor = s->GetStyleFontColor(sfEditBoxTextNormal);
    }
}

void TQCLCustEditStyleHook::UpdateColors() { GetEditColors(Control(), FontColor, BrushColor); }

String TQCLCustEditStyleHook::FrameColorName() {
    auto* edit = dynamic_cast<TQCLCustEdit*>(Control());
    // The focus frame needs all of these at once. A focused edit with ShowFrameOnFocus off falls
    // through to the unfocused frame, and so does a control that is no TQCLCustEdit.
    if (edit && Control()->Focused() && edit->ShowFrameOnFocus() && Control()->Enabled() && !edit->ReadOnly())
        return u"zcl_EditFocusFrame";
    if (edit && (edit->ReadOnly() || !Control()->Enabled())) return u"zcl_EditFrameDisabled";
    return u"zcl_EditFrameUnfocused";
}

void TQCLCustEditStyleHook::PaintBackground(TCanvas* canvas) {
    canvas->Brush()->SetColor(BrushColor);
    TRect r = Control()->ClientRect();
    if (auto* b = dynamic_cast<TQCLCustButtonedEdit*>(Control()); b && b->Button()->Visible()) {
        // Fills left of, right of and below the glyph, so the background never flashes over the
        // button. Nothing is needed above it, as UpdateBounds puts the glyph at the top, at 0.
        TRect g = b->Button()->Glyph()->BoundsRect();
        FillRectColor(canvas->Handle(), TRect(r.Left, r.Top, g.Left, r.Bottom), BrushColor);
        FillRectColor(canvas->Handle(), TRect(g.Right, r.Top, r.Right, r.Bottom), BrushColor);
        FillRectColor(canvas->Handle(), TRect(g.Left, g.Bottom, g.Right, r.Bottom), BrushColor);
        return;
    }
    FillRectColor(canvas->Handle(), r, BrushColor);
}

void TQCLCustEditStyleHook::PaintNC(HDC dc) {
    UpdateColors();
    TWinControl* c = Control();
    TRect r(0, 0, c->Width(), c->Height());
    TCanvas canvas;
    canvas.SetHandle(dc);
    canvas.Brush()->SetColor(BrushColor);
    // Two rings of one pixel are painted in the background colour, then the rounded frame goes
    // onto the inner one. For a control of 120 by 21 the frame runs from 1, 1 to 119, 20, and the
    // outer ring stays in the background colour.
    canvas.FrameRect(r);
    TRect inner = r;
    inner.Inflate(-1, -1);
    canvas.FrameRect(inner);
    canvas.Pen()->SetColor(ZelvorColor(FrameColorName()));
    canvas.Brush()->SetStyle(bsClear);
    canvas.RoundRect(inner.Left, inner.Top, inner.Right, inner.Bottom, 2, 2);
    canvas.Brush()->SetStyle(bsSolid);
    // The canvas only borrowed the device context, which the caller releases, so it is taken off
    // before the canvas ends.
    canvas.SetHandle(nullptr);
}

namespace {
// WndProc hands a message that is not listed here to the base before it reaches the switch, so a
// new case must be entered here as well. The two ranges are the ones tested in the default branch.
const TStyleHookMessages kQCLCustEditStyleHookMessages(&TQCLCustEditStyleHook::StaticClassInfo(),
                                                       {EM_SETREADONLY, CM_ENABLEDCHANGED, CM_COLORCHANGED,
                                                        CM_FONTCHANGED, 0x014E, WM_NCPAINT, WM_ERASEBKGND,
                                                        {0x0132, 0x0138}, {0xBD32, 0xBD38}});
}  // namespace

void TQCLCustEditStyleHook::WndProc(TMessage& message) {
    if (!QCLCustomStyleActive()) {
        TStyleHook::WndProc(message);
        return;
    }
    if (!kQCLCustEditStyleHookMessages.Contains(message.Msg)) {
        TStyleHook::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case EM_SETREADONLY:
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
    case CM_FONTCHANGED:
    case 0x014E:
        UpdateColors();
        // The colours are renewed before the default handling, which may paint with them. When
        // that answers false, the hook returns at once and touches none of its members.
        if (!CallDefaultProc(message)) return;
        Handled = true;
        return;
    case WM_NCPAINT: {
        // A device context that came with the message belongs to the sender; only one fetched here
        // is released. Handled keeps the standard frame from being painted over this one.
        HDC dc = message.LParam ? reinterpret_cast<HDC>(message.LParam) : GetWindowDC(Control()->Handle());
        PaintNC(dc);
        if (!message.LParam) ReleaseDC(Control()->Handle(), dc);
        Handled = true;
        return;
    }
    case WM_ERASEBKGND:
        TStyleHook::WndProc(message);
        // The base swallows the edit's own erase, and this hook does not paint the client itself: the field
        // is filled here, else the edit shows whatever lies under it.
        if (message.WParam) {
            UpdateColors();
            TCanvas canvas;
            canvas.SetHandle(reinterpret_cast<HDC>(message.WParam));
            PaintBackground(&canvas);
            canvas.SetHandle(nullptr);
        }
        // An erase asks for the frame to be painted again too, which comes back as WM_NCPAINT.
        if (Control()->HandleAllocated()) RedrawWindow(Control()->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE);
        return;
    default:
        if ((message.Msg >= 0x0132 && message.Msg <= 0x0138) || (message.Msg >= 0xBD32 && message.Msg <= 0xBD38)) {
            UpdateColors();
            if (!CallDefaultProc(message)) return;
            Handled = true;
            return;
        }
        TStyleHook::WndProc(message);
    }
}

// ---- registration ----------------------------------------------------------------------------------------------
namespace {
Integer gEditInitCount = 0;
}

void InitializeQCLEdit() {
    // Only the first call registers; later ones just raise the count, so several users can each
    // call this pair.
    if (gEditInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQCLEdit, TQCLCustEditStyleHook>();
    RegisterClass<TQCLEdit>();
}

void FinalizeQCLEdit() {
    // The hook goes with the last user: after two initializations the first call here only lowers
    // the count to 1 and the second removes the hook. A call without a matching initialization is
    // ignored, so the count never falls below 0.
    if (gEditInitCount == 0 || --gEditInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQCLEdit, TQCLCustEditStyleHook>();
}
