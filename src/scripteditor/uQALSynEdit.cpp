#include "scripteditor/uQALSynEdit.h"

#include "controls/uQCLLabel.h"
#include "controls/uQCLScrollingStyleHook.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Themes.h"

namespace {
constexpr const char16_t* cMask = u"*****";
Integer gInitCount = 0;

// A text memo keeps its text in its own 8-bit form: read as UTF-16 bytes it would show garbage, and written
// so it would change what every other reader of the field gets. Other BLOBs hold UTF-16.
bool IsTextMemo(TField* AField) { return dynamic_cast<TMemoField*>(AField) != nullptr; }
} // namespace

const TPublishedInfo* TQALSynEdit::QxPublishedInfo() {
    return QxPublish<TQALSynEdit>([](TPublisher<TQALSynEdit>& p) {
        p.Property(u"DataField", &TQALSynEdit::DataField, &TQALSynEdit::SetDataField);
        p.Property(u"DataSource", &TQALSynEdit::DataSource, &TQALSynEdit::SetDataSource);
        p.Property(u"ReadOnly", &TQALSynEdit::ReadOnly, &TQALSynEdit::SetReadOnly).Default(false);
        p.Property(u"OnClick", &TQALSynEdit::OnClick, &TQALSynEdit::OnClick);
        p.Property(u"OnDblClick", &TQALSynEdit::OnDblClick, &TQALSynEdit::OnDblClick);
        p.Property(u"PopupMenu", &TQALSynEdit::PopupMenu, &TQALSynEdit::SetPopupMenu);
        // the key table goes through the editor's own "Keystrokes" stream property, written when changed
        p.Property(u"Keystrokes", &TQALSynEdit::Keystrokes, &TQALSynEdit::SetKeystrokes).Stored(false);
    });
}

HRESULT TQALSynEdit::QueryInterface(const TGUID& iid, void** obj) {
    if (iid == IQxDataLinkControl::IID || iid == IInterface::IID) {
        *obj = static_cast<IQxDataLinkControl*>(this);
        return S_OK;
    }
    *obj = nullptr;
    return E_NOINTERFACE;
}

TQALSynEdit::TQALSynEdit(TComponent* AOwner) : TCustomSynEdit(AOwner) {}

TQALSynEdit::~TQALSynEdit() { FDataLink.reset(); }

void TQALSynEdit::CreateDataLink() {
    if (FDataLink) return;
    FDataLink = std::make_unique<TQxFieldDataLink>();
    FDataLink->SetControl(this);
    FDataLink->OnDataChange = TNotifyEvent(this, &TQALSynEdit::DataChange);
    FDataLink->OnEditingChange = TNotifyEvent(this, &TQALSynEdit::EditingChange);
    FDataLink->OnUpdateData = TNotifyEvent(this, &TQALSynEdit::UpdateData);
}

bool TQALSynEdit::Bound() const {
    return TComponentHelper::IsDataLinkBound(const_cast<TQALSynEdit*>(this), FDataLink.get());
}

String TQALSynEdit::DataField() const { return Bound() ? FDataLink->FieldName() : String(); }

void TQALSynEdit::SetDataField(const String& Value) {
    CreateDataLink();
    FDataLink->SetFieldName(Value);
}

TDataSource* TQALSynEdit::DataSource() const { return Bound() ? FDataLink->DataSource() : nullptr; }

void TQALSynEdit::SetDataSource(TDataSource* Value) {
    CreateDataLink();
    // the link keeps the setting alone, as SetReadOnly hands it: while unbound it kept none (or a stale one), and
    // the protection of a field decides only the editor's own state
    if (LinkDataSource(this, FDataLink.get(), Value))
        TComponentHelper::ApplyDataLinkReadOnly(this, FDataLink.get(), fBaseReadOnly);
}

TField* TQALSynEdit::Field() const { return Bound() ? FDataLink->Field() : nullptr; }

bool TQALSynEdit::IsDataLinkBound() { return Bound(); }
bool TQALSynEdit::GetDataLinkEnabled() { return TComponentHelper::GetDataLinkEnabled(this, FDataLink.get()); }
void TQALSynEdit::SetDataLinkEnabled(bool AValue) {
    TComponentHelper::SetDataLinkEnabled(this, FDataLink.get(), AValue);
}

bool TQALSynEdit::ReadOnly() const {
    if (FDataLink && FDataLink->DataSource())
        return TComponentHelper::GetDataLinkReadOnly(const_cast<TQALSynEdit*>(this), FDataLink.get(),
                                                     TCustomSynEdit::ReadOnly());
    return TCustomSynEdit::ReadOnly();
}

void TQALSynEdit::SetReadOnly(bool Value) {
    fBaseReadOnly = Value;
    ApplyOwnReadOnly();
    if (!ComponentState().Contains(csLoading)) TComponentHelper::ApplyDataLinkReadOnly(this, FDataLink.get(), Value);
}

void TQALSynEdit::ApplyOwnReadOnly() {
    TCustomSynEdit::SetReadOnly(fBaseReadOnly || fBlobIncomplete ||
                                !TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get()));
}

void TQALSynEdit::Notification(TComponent* AComponent, TOperation Operation) {
    TCustomSynEdit::Notification(AComponent, Operation);
    if (Operation == opRemove && FDataLink && AComponent == FDataLink->DataSource()) SetDataSource(nullptr);
}

void TQALSynEdit::Loaded() {
    TCustomSynEdit::Loaded();
    TComponentHelper::SetDataLinkReadOnly(this, FDataLink.get(), TCustomSynEdit::ReadOnly());
    if (ComponentState().Contains(csDesigning)) DataChange(this);
}

// ---- loading and saving
void TQALSynEdit::DataChange(TObject*) {
    if (!Bound()) return;
    TField* field = FDataLink->Field();
    if (!field) {
        SetText(ComponentState().Contains(csDesigning) ? Name() : String());
        fBlobIncomplete = false;
        ApplyOwnReadOnly();
        return;
    }
    if (FBeginEdit) {
        // The data change of the start of editing: the typed text stays.
        FBeginEdit = false;
        return;
    }
    // The text that comes from the field is no change of the user's.
    fLoading = true;
    // the editor's OnChange, told of the loaded text, may free it
    const TSurvival alive(this);
    struct TLoading {
        bool& Flag;
        const TSurvival& Alive;
        ~TLoading() {
            if (Alive) Flag = false;
        }
    } loading{fLoading, alive};
    // Each field decides anew: the protection or the damage of the previous one does not carry over.
    fBlobIncomplete = false;
    if (TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get())) {
        const TBufferCoord caret = CaretXY();
        if (field->IsBlob() && !IsTextMemo(field)) LoadFromBlob();
        else if (IsTextMemo(field)) {
            SetText(field->AsString());
            if (!alive) return;
            SetModified(false);
            ClearUndo();
        } else SetText(field->Text());
        if (!alive) return;
        SetCaretXY(caret);
        if (!alive) return;
        ApplyOwnReadOnly();
        OnLoadData(this);
    } else {
        if (field->IsBlob()) Lines()->SetText(cMask);
        else SetText(cMask);
        if (alive) ApplyOwnReadOnly();
    }
}

void TQALSynEdit::LoadFromBlob() {
    if (!Bound() || !FDataLink->Field()) return;
    TField* field = FDataLink->Field();
    try {
        std::unique_ptr<TStream> stream(field->DataSet()->CreateBlobStream(field, bmRead));
        // a dataset that hands out no blob stream holds no blob: read as empty, as the field's own reads do
        TMemoryStream none;
        TStream* from = stream ? stream.get() : &none;
        fBlobIncomplete = from->Size() % 2 != 0;
        Lines()->BeginUpdate();
        try {
            Lines()->LoadFromStream(from, TEncoding::Unicode());
        } catch (...) {
            Lines()->EndUpdate();
            throw;
        }
        Lines()->EndUpdate();
        SetModified(false);
        ClearUndo();
    } catch (const EInvalidOperation& E) {
        Lines()->SetText(Format(u"(%s)", {E.Message()}));
    }
    // No EditingChange here: editing has not just begun, and the mark it would set in edit mode swallowed the
    // next data change (a Cancel left the cancelled text shown, and the next key wrote it back).
}

void TQALSynEdit::EditingChange(TObject*) {
    if (!Bound()) return;
    TDataSet* ds = FDataLink->DataSet();
    if (FDataLink->Editing() && ds && ds->State() != dsInsert) FBeginEdit = true;
}

void TQALSynEdit::UpdateData(TObject*) {
    if (!Bound() || !FDataLink->Field() || !TComponentHelper::IsDataLinkFieldAccessible(this, FDataLink.get()))
        return;
    TField* field = FDataLink->Field();
    if (field->IsBlob() && !IsTextMemo(field)) {
        // what was shown lacks the blob's last byte: writing it would cut the stored value
        if (fBlobIncomplete) return;
        std::unique_ptr<TStream> stream(field->DataSet()->CreateBlobStream(field, bmWrite));
        // nowhere to write: refused as the field's own writes refuse it
        if (!stream) DatabaseErrorFmt(DBConsts::SFieldAccessError, {field->DisplayName(), u"Blob"});
        const bool bom = Lines()->WriteBOM();
        Lines()->SetWriteBOM(false);
        try {
            Lines()->SaveToStream(stream.get(), TEncoding::Unicode());
        } catch (...) {
            Lines()->SetWriteBOM(bom);
            throw;
        }
        Lines()->SetWriteBOM(bom);
    } else field->SetAsString(Text());
}

void TQALSynEdit::SetEditing(bool Value) {
    if (fEditing == Value) return;
    fEditing = Value;
    if (FDataLink && (!FDataLink->Field() || !FDataLink->Field()->IsBlob())) FDataLink->Reset();
}

// ---- changes
void TQALSynEdit::DoChange() {
    if (Bound() && !fLoading) FDataLink->Modified();
    TCustomSynEdit::DoChange();
}

void TQALSynEdit::LinesChanged() {
    if (Bound() && !fLoading) {
        FDataLink->Modified();
        if (FDataLink->Editing()) FDataLink->UpdateRecord();
    }
    TCustomSynEdit::LinesChanged();
}

void TQALSynEdit::ExecuteCommand(TSynEditorCommand Command, Char AChar, void* Data) {
    if (Bound()) {
        // the field's text the link puts in runs the change handler, which may free the editor
        const TSurvival alive(this);
        if (Command == ecChar && AChar == 27) {
            FDataLink->Reset();
        } else if (Command >= 501 && Command <= 1000 && Command != ecCopy) {
            // A read-only editor changes nothing, so it puts no record into edit mode; a change the field
            // cannot take is not made, as the text would differ from the field for good.
            if (TCustomSynEdit::ReadOnly() || !FDataLink->Edit()) return;
        }
        if (!alive) return;
    }
    TCustomSynEdit::ExecuteCommand(Command, AChar, Data);
}

void TQALSynEdit::DragDrop(TObject* Source, Integer X, Integer Y) {
    // a read-only editor takes nothing in, so the record stays as it is; the record's edit tells the data
    // source, whose handler may free the editor
    const TSurvival alive(this);
    if (Bound() && !TCustomSynEdit::ReadOnly()) FDataLink->Edit();
    if (alive) TCustomSynEdit::DragDrop(Source, X, Y);
}

// ---- focus
void TQALSynEdit::DoEnter() {
    // the text the editing shows is a change, whose handler may free the editor
    const TSurvival alive(this);
    SetEditing(true);
    if (alive) TCustomSynEdit::DoEnter();
}

void TQALSynEdit::CMExit(TMessage& message) {
    // the record's update and the field's text put back as the editing ends are changes, whose handler may free
    // the editor
    const TSurvival alive(this);
    if (Bound() && !TCustomSynEdit::ReadOnly()) {
        TDataSet* ds = FDataLink->DataSet();
        if (ds && (ds->State() == dsEdit || ds->State() == dsInsert || ds->State() == dsSetKey)) {
            try {
                FDataLink->UpdateRecord();
            } catch (const EAbort&) {
            } catch (...) {
                if (alive && CanFocus()) SetFocus();
                throw;
            }
        }
    }
    if (!alive) return;
    SetEditing(false);
    if (alive) TCustomSynEdit::Dispatch(message);
}

void TQALSynEdit::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case CM_EXIT: CMExit(message); return;
    case CM_GETDATALINK:
        message.Result = Bound() ? LRESULT(static_cast<TDataLink*>(FDataLink.get())) : 0;
        return;
    default: TCustomSynEdit::Dispatch(message);
    }
}

void InitializeQALSynEdit() {
    if (gInitCount++ > 0) return;
    TCustomStyleEngine::RegisterStyleHook<TQALSynEdit, TQCLScrollingStyleHook>();
    RegisterClass<TQALSynEdit>();
}

void FinalizeQALSynEdit() {
    if (gInitCount == 0 || --gInitCount > 0) return;
    TCustomStyleEngine::UnRegisterStyleHook<TQALSynEdit, TQCLScrollingStyleHook>();
}
