// The dataset: states, the window of record buffers, navigation, editing, bookmarks, searching, events.
#include "platform/db/DB.h"

#include <algorithm>

#include "platform/rtl/Interaction.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TellListed.h"
#include "platform/db/DataSetClosing.h"
#include "platform/vcl/AppExceptions.h"

using namespace DBConsts;

// ---- errors -----------------------------------------------------------------------------------------------

void DatabaseError(const String& message, TComponent* component) {
    // Raises in either case, so callers rely on not coming back from it. A component named Orders
    // turns "x" into "Orders: x"; one without a name adds nothing.
    if (component && !component->Name().empty())
        throw EDatabaseError(Format(u"%s: %s", {component->Name(), message}));
    throw EDatabaseError(message);
}

void DatabaseErrorFmt(const String& message, TVarRecs args, TComponent* component) {
    DatabaseError(Format(message, args), component);
}

namespace {
TDBExceptionHandler gExceptionHandler = nullptr;

// Rows of the platform's generic search: names separated by ";".
std::vector<String> SplitFieldNames(const String& names) {
    // "A; B;;C" gives A, B and C: pieces are trimmed and empty ones dropped. The last piece has no
    // separator behind it, so its end is the text's length; start then passes the length and the
    // loop stops.
    std::vector<String> out;
    size_t start = 0;
    while (start <= names.size()) {
        size_t end = names.find(u';', start);
        if (end == String::npos) end = names.size();
        String name = Trim(StringView(names).substr(start, end - start));
        if (!name.empty()) out.push_back(name);
        start = end + 1;
    }
    return out;
}

// Decides how MatchField compares: these types as text, which is where the locate options count,
// the others by variant value.
bool IsTextField(const TField* f) {
    switch (f->DataType()) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
    case ftFixedWideChar:
    case ftMemo:
    case ftWideMemo:
    case ftFmtMemo:
    case ftGuid:
        return true;
    default:
        return false;
    }
}

bool MatchField(const TField* field, const Variant& value, TLocateOptions options) {
    // A null or unassigned key matches a null field and nothing else. The next line is the
    // reverse: a null field matches no real key, not even an empty text.
    if (VarIsNull(value) || VarIsEmpty(value)) return field->IsNull();
    if (field->IsNull()) return false;
    if (IsTextField(field)) {
        String s = field->AsString();
        const String key = VarToStr(value);
        // For a partial key the field's text is cut to the key's length first: "Smithson" with key
        // "Smi" is compared as "Smi". An empty key therefore matches whatever text is not null.
        if (options & loPartialKey) s = Copy(s, 1, Length(key));
        return (options & loCaseInsensitive) ? AnsiCompareText(s, key) == 0 : AnsiCompareStr(s, key) == 0;
    }
    try {
        return VarSameValue(field->AsVariant(), value);
    } catch (const EVariantError&) {
        return false; // a key of another kind never matches
    }
}
} // namespace

// One handler serves all datasets of the process. With nullptr, InternalHandleException goes to
// the application's own handling instead.
void SetDBExceptionHandler(TDBExceptionHandler handler) {
    gExceptionHandler = handler;
}
TDBExceptionHandler GetDBExceptionHandler() {
    return gExceptionHandler;
}

// ---- construction -----------------------------------------------------------------------------------------

TDataSet::TDataSet(TComponent* owner)
    : TComponent(owner), fFields(std::make_unique<TFields>(this)),
      fFieldDefs(std::make_unique<TFieldDefs>(this)) {}

TDataSet::~TDataSet() {
    // Must come first: RemoveDataSource and RemoveField ask Destroying(), and then neither resize
    // the buffers nor send events while the object is being taken apart.
    BeginDestroy();
    // the descendant's part is gone already when this runs: descendants close in their own destructors
    // (Close while IsCursorOpen can still be asked); what is left is our own state
    fState = dsInactive;
    while (!fDataSources.empty()) fDataSources.back()->SetDataSet(nullptr);
    fFields->Clear();
}

// ---- opening and closing ----------------------------------------------------------------------------------

void TDataSet::SetActive(bool value) {
    // While the component is being streamed in, the value is just kept. Loaded opens the dataset
    // later, when the streaming is over.
    if (ComponentState().Contains(csReading)) {
        fStreamedActive = value;
        return;
    }
    if (Active() == value) return;
    if (value) {
        // BeforeOpen may free the dataset: nothing is opened then
        const TSurvival alive(this);
        DoBeforeOpen();
        if (!alive) return;
        // A failed open is undone here unless the state is dsOpening, which marks an opening still
        // under way; the error goes on to the caller in both cases.
        try {
            OpenCursor(false);
        } catch (...) {
            // the open's handlers may have freed the dataset
            if (alive && fState != dsOpening) AbandonOpen();
            throw;
        }
        // In state dsOpening the opening is finished later, by a call of OpenCursorComplete that
        // then does the InternalOpen. Otherwise the cursor is open by now and the switch to
        // dsBrowse follows at once.
        if (fState != dsOpening) OpenCursorComplete();
    } else {
        // a handler of the cancel or of BeforeClose may free the dataset: nothing more is closed then
        const TSurvival alive(this);
        // An edit not yet posted is dropped, not saved, when the dataset closes. During
        // destruction the cancel and the close events are left out, as handlers would meet a
        // half-destroyed object.
        if (IsEditMode(fState) && !Destroying()) Cancel();
        if (!alive) return;
        if (!Destroying()) DoBeforeClose();
        if (!alive) return;
        // a source's handler may refuse hearing of it, or free the dataset
        if (!EnterClosedState(this, [this] { SetState(dsInactive); }, [this] { CloseCursor(); })) return;
        CloseCursor();
        if (!Destroying()) DoAfterClose();
    }
}

void TDataSet::Loaded() {
    TComponent::Loaded();
    if (fStreamedActive) {
        // Cleared before the opening, so that an open that raises is not tried again by another
        // call of Loaded.
        fStreamedActive = false;
        SetActive(true);
    }
}

void TDataSet::GetChildren(const TGetChildProc& proc, TComponent* root) {
    // Fields with another owner than root are passed over here.
    for (TField* f : *fFields)
        if (f->Owner() == root) proc(f);
}

// For the destructors of descendants, which must call it while their InternalClose and
// FreeRecordBuffer can still be reached. BeginDestroy goes first so that SetActive(false) runs
// neither Cancel nor the BeforeClose and AfterClose events.
void TDataSet::CloseOnDestroy() {
    BeginDestroy();
    SetActive(false);
    if (fState == dsOpening) AbandonOpen();
    // freed by what its closing told (a source's or a control's handler): the state is gone, the cursor and
    // buffers are not
    else if (fInternalOpenComplete || IsCursorOpen() || !fBuffers.empty()) {
        // An error of this last clean-up ends here, since it would otherwise leave a destructor.
        try {
            CloseCursor();
        } catch (...) {
        }
    }
}

// Puts a failed or unfinished opening back to closed. Callers that handle an exception rethrow it
// afterwards; OpenCursorComplete also comes here without one, when InternalOpen never completed.
void TDataSet::AbandonOpen() {
    SetState(dsInactive);
    // the error that stopped the opening is the one to report; the clean-up may not hide it
    try {
        CloseCursor();
    } catch (...) {
    }
}

void TDataSet::OpenCursor(bool infoQuery) {
    if (infoQuery) {
        InternalInitFieldDefs();
    } else if (fState != dsOpening) {
        // Must be asked before InternalOpen, which may create fields and so make the count differ
        // from 0.
        fDefaultFields = FieldCount() == 0;
        DoInternalOpen();
    }
}

void TDataSet::DoInternalOpen() {
    // Stays False while InternalOpen runs, so an exception from it leaves the mark of an
    // incomplete open.
    fInternalOpenComplete = false;
    InternalOpen();
    fInternalOpenComplete = true;
    // The state is not dsBrowse yet, so the flag set just above is what lets SetBufferCount read
    // the first records. CloseCursor left fBufferCount at 0 and at least 1 is asked for here, so
    // the buffers do get allocated.
    UpdateBufferCount();
    // Set after the records are read, because the first one goes through ActivateBuffers, which
    // clears fBOF.
    fBOF = true;
}

void TDataSet::OpenCursorComplete() {
    // The deferred case: SetActive left the state at dsOpening, so the real InternalOpen takes
    // place here. A dataset opened directly skips this and goes on to dsBrowse.
    if (fState == dsOpening) {
        const TSurvival alive(this);
        try {
            DoInternalOpen();
        } catch (...) {
            if (alive) AbandonOpen();
            throw;
        }
    }
    if (fInternalOpenComplete) {
        // the sources' handlers, and AfterOpen, may free the dataset
        const TSurvival alive(this);
        SetState(dsBrowse);
        if (!alive) return;
        DoAfterOpen();
        // An empty dataset gets AfterOpen but no AfterScroll, as there is no record to have
        // arrived on.
        if (alive && !IsEmpty()) DoAfterScroll();
    } else {
        AbandonOpen();
    }
}

void TDataSet::CloseCursor() {
    fBlockReadSize = 0;
    fInternalOpenComplete = false;
    // Resets the counters alone; the buffers' memory is given back by the SetBufListSize call that
    // follows.
    ClearBuffers();
    // buffers go while the fields still describe them
    SetBufListSize(0);
    // With 0 here the next opening sees a different count and allocates again; SetBufferCount does
    // nothing for an equal one.
    fBufferCount = 0;
    if (IsCursorOpen()) InternalClose();
}

void TDataSet::CheckActive() const {
    if (fState == dsInactive) DatabaseError(SDataSetClosed, const_cast<TDataSet*>(this));
}

void TDataSet::CheckInactive() const {
    if (Active()) DatabaseError(SDataSetOpen, const_cast<TDataSet*>(this));
}

void TDataSet::CheckCanModify() const {
    if (!CanModify()) DatabaseError(SDataSetReadOnly, const_cast<TDataSet*>(this));
}

void TDataSet::InitFieldDefs() {
    if (IsCursorOpen()) {
        InternalInitFieldDefs();
    } else {
        // ask the descendant for its definitions without opening the records
        OpenCursor(true);
    }
    // Spares UpdateFieldDefs from asking the descendant again. AddField takes the mark back.
    fFieldDefs->SetUpdated(true);
}

void TDataSet::UpdateFieldDefs() {
    if (!fFieldDefs->Updated()) InitFieldDefs();
}

void TDataSet::InitFieldDefsFromFields() {
    // Definitions that exist already are kept as they are and merely marked as up to date.
    if (fFieldDefs->Count() == 0) {
        for (TField* f : *fFields) {
            // Calculated and lookup fields get no definition: BindFields places them in the
            // calculated area without looking for one.
            if (f->FieldKind() != fkData && f->FieldKind() != fkInternalCalc) continue;
            if (!DefaultFieldClass(f->DataType()))
                DatabaseErrorFmt(SUnknownFieldType, {f->DisplayName()}, this);
            TFieldDef* def = fFieldDefs->Add(f->FieldName(), f->DataType(), f->Size(), f->Required());
            def->SetInternalCalcField(f->FieldKind() == fkInternalCalc);
            if (auto* ff = dynamic_cast<TFloatField*>(f)) def->SetPrecision(ff->Precision());
            if (auto* bf = dynamic_cast<TBCDField*>(f)) def->SetPrecision(bf->Precision());
            if (f->ReadOnly()) def->SetAttributes(def->Attributes() | faReadonly);
        }
    }
    fFieldDefs->SetUpdated(true);
}

void TDataSet::CreateFields() {
    // FieldDefList is flat, so the children of object fields turn up here too and have to be
    // passed over by their ParentDef.
    for (TFieldDef* def : FieldDefList()) {
        if (def->ParentDef()) continue; // object fields keep their children inside
        if (def->DataType() == ftUnknown) continue;
        def->CreateField(this);
    }
}

void TDataSet::DestroyFields() {
    fFields->Clear();
}

void TDataSet::BindFields(bool binding) {
    // Totals are counted afresh in both directions, so after unbinding they stay at 0.
    fCalcFieldsSize = 0;
    fBlobFieldCount = 0;
    fInternalCalcFields = false;
    const std::vector<TFieldDef*> defs = FieldDefList();
    for (TField* f : *fFields) {
        if (binding) {
            if (f->FieldKind() == fkCalculated || f->FieldKind() == fkLookup) {
                f->fFieldNo = -1;
                // Calculated and lookup fields lie one behind the other, with one extra byte per
                // field. Data sizes 4 and 8 give the offsets 0 and 5 and a total of 14.
                f->fOffset = fCalcFieldsSize;
                fCalcFieldsSize += f->DataSize() + 1;
            } else {
                TFieldDef* def = nullptr;
                // Names are compared without regard to case, by full name, and the first
                // definition that fits is taken.
                for (TFieldDef* d : defs)
                    if (AnsiSameText(d->FullName(), f->FullName())) {
                        def = d;
                        break;
                    }
                if (!def) DatabaseErrorFmt(SFieldNotFound, {f->DisplayName()}, this);
                // Fixed and variable length count as the same type, so a ftString field binds to a
                // ftFixedChar definition; any other difference is refused.
                auto base = [](TFieldType t) {
                    return t == ftFixedChar ? ftString : t == ftFixedWideChar ? ftWideString : t;
                };
                if (base(def->DataType()) != base(f->DataType()))
                    DatabaseErrorFmt(
                        SFieldTypeMismatch,
                        {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(def->DataType())},
                        this);
                f->fFieldNo = def->FieldNo();
                if (f->FieldKind() == fkInternalCalc) fInternalCalcFields = true;
                if (f->IsBlob()) {
                    // For a blob field this is its number among the blob fields, 0 for the first,
                    // and not a byte offset.
                    f->fOffset = fBlobFieldCount;
                    ++fBlobFieldCount;
                }
            }
            f->Bind(true);
        } else {
            f->Bind(false);
            f->fFieldNo = 0;
            f->fOffset = 0;
        }
    }
}

// All definitions in one list, a parent directly before its children: A, B with children C and D,
// then E gives A, B, C, D, E. The pointers still belong to fFieldDefs.
std::vector<TFieldDef*> TDataSet::FieldDefList() const {
    std::vector<TFieldDef*> out;
    struct Walker {
        static void Walk(TFieldDefs* defs, std::vector<TFieldDef*>& out) {
            for (Integer i = 0; i < defs->Count(); ++i) {
                TFieldDef* d = defs->Items(i);
                out.push_back(d);
                if (d->HasChildDefs()) Walk(d->ChildDefs(), out);
            }
        }
    };
    Walker::Walk(fFieldDefs.get(), out);
    return out;
}

void TDataSet::SetObjectView(bool value) {
    CheckInactive();
    fObjectView = value;
}

// ---- states and events ------------------------------------------------------------------------------------

void TDataSet::SetState(TDataSetState value) {
    if (fState == value) return;
    // The new state stands before anyone is told, so handlers see it. Leaving or entering a state
    // also resets fModified. A handler may free the dataset here, hence the callers' TSurvival
    // checks.
    fState = value;
    fModified = false;
    DataEvent(deUpdateState, 0);
}

// Switches the state without telling anyone, and the raised fDisableCount holds back the events of
// what is done meanwhile. The result must go to RestoreState, also after an error. EnableControls
// is no substitute, as it would send events.
TDataSetState TDataSet::SetTempState(TDataSetState value) {
    const TDataSetState old = fState;
    fState = value;
    ++fDisableCount;
    return old;
}

void TDataSet::RestoreState(TDataSetState value) {
    fState = value;
    --fDisableCount;
}

void TDataSet::NotifyDataSources(TDataEvent event, NativeInt info) {
    // a source may leave the list while it is told, and a handler behind it may free the data set; every source
    // hears of a change, also after one's link refused it (as its links do)
    const std::vector<TDataSource*> sources = fDataSources;
    TellListed(this, sources.begin(), sources.end(), fDataSources, IsToldToAll(event),
               [event, info](TDataSource* s) { s->DataEvent(event, info); });
}

// Recalculates before Change, so that the field's own handler already sees calculated values that
// fit the new value. In dsSetKey nothing happens, as a search key is being filled and not a
// record.
void TDataSet::UpdateCalcFieldsOnChange(TField* field) {
    if (fState == dsSetKey) return;
    if (field->FieldKind() == fkData && (fCalcFieldsSize != 0 || fInternalCalcFields) && fAutoCalcFields &&
        (fState == dsEdit || fState == dsInsert))
        CalculateFields(ActiveBuffer());
    field->Change();
}

// The way by which changes reach the data sources. It does the dataset's own bookkeeping first,
// then either passes the event on or, while controls are disabled, drops it and remembers at most
// that the layout changed.
void TDataSet::DataEvent(TDataEvent event, NativeInt info) {
    switch (event) {
    case deFieldChange: {
        // For deFieldChange info carries the field's pointer; other events use it as a plain
        // number.
        TField* field = reinterpret_cast<TField*>(info);
        // fModified decides in CheckBrowseMode between posting and cancelling. Changes of
        // calculated or lookup fields do not set it, as they alone give nothing to store.
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) fModified = true;
        // the field's OnChange and OnCalcFields may free the dataset: the sources are not told then
        const TSurvival alive(this);
        UpdateCalcFieldsOnChange(field);
        if (!alive) return;
        break;
    }
    default:
        break;
    }
    // Events that arrive while disabled are not queued. EnableControls later sends one in their
    // place: deDataSetChange, or deLayoutChange if the dataset was closed or its layout changed in
    // between.
    if (fDisableCount == 0) {
        // block reading tells the controls only of state changes
        if (fState != dsBlockRead || event == deUpdateState) NotifyDataSources(event, info);
    } else if ((event == deUpdateState && fState == dsInactive) || event == deLayoutChange) {
        fEnableEvent = deLayoutChange;
    }
}

void TDataSet::DisableControls() {
    // The outermost call records the state and tells the sources; nested calls just count. Each
    // call needs its EnableControls, on error paths as well.
    if (fDisableCount == 0) {
        fDisableState = fState;
        fEnableEvent = deDataSetChange;
        NotifyDataSources(deDisabledStateChange, 0);
    }
    ++fDisableCount;
}

void TDataSet::EnableControls() {
    // A surplus call is ignored instead of driving the count below 0.
    if (fDisableCount == 0) return;
    if (--fDisableCount == 0) {
        // a control that refuses hearing it is enabled again stops none of these: the controls not told of the
        // state, the record or the layout the data set has now would show the former ones (the first error goes on)
        const TSurvival alive(this);
        std::exception_ptr refused;
        const auto tell = [&refused](const auto& ATell) {
            try {
                ATell();
            } catch (...) {
                if (!refused) refused = std::current_exception();
            }
        };
        tell([this] { NotifyDataSources(deDisabledStateChange, 1); });
        // If the dataset was closed and opened again while disabled, both states are dsBrowse and
        // no state event is sent. The closing has set fEnableEvent to deLayoutChange, though, so
        // the next line still makes the controls rebuild.
        if (alive && fDisableState != fState) tell([this] { DataEvent(deUpdateState, 0); });
        if (alive && fDisableState != dsInactive && fState != dsInactive) tell([this] { DataEvent(fEnableEvent, 0); });
        if (refused) std::rethrow_exception(refused);
    }
}

void TDataSet::InternalHandleException() {
    try {
        // Rethrows the exception being handled in order to sort it by type. The method must
        // therefore be called from within a catch block; without a current exception this would
        // end the program.
        throw;
    } catch (const EAbort&) {
        // a silent abort is nothing to show
    } catch (const Exception& e) {
        if (gExceptionHandler) {
            gExceptionHandler(this, e);
            return;
        }
        // the application's own handling; when nobody can be shown the error it ends here, as the
        // callers (destructors among them) let nothing out
        try {
            ApplicationHandleException(this);
        } catch (const ENonInteractive&) {
        }
    } catch (...) {
    }
}

// ---- the window of record buffers -------------------------------------------------------------------------

TRecordBuffer TDataSet::Buffers(Integer index) const {
    // An index outside the list gives nullptr, which is also what ActiveBuffer answers on a closed
    // dataset.
    if (index < 0 || index >= static_cast<Integer>(fBuffers.size())) return nullptr;
    return fBuffers[static_cast<size_t>(index)];
}

TRecordBuffer TDataSet::ActiveBuffer() const {
    return Buffers(fActiveRecord);
}
// The spare buffer just behind the loaded records. SetBufferCount allocates one more than the
// window holds, so there is one even when the window is full.
TRecordBuffer TDataSet::TempBuffer() const {
    return Buffers(fRecordCount);
}

void TDataSet::SetBufListSize(Integer value) {
    if (value < 0) value = 0;
    while (static_cast<Integer>(fBuffers.size()) > value) {
        TRecordBuffer b = fBuffers.back();
        // Taken off the list before it is freed, so the list never holds a pointer to a freed
        // buffer.
        fBuffers.pop_back();
        if (b) FreeRecordBuffer(b);
    }
    while (static_cast<Integer>(fBuffers.size()) < value) {
        // The slot comes first and the buffer second: if the allocation raises, a nullptr stays in
        // the list, which the shrinking loop above knows to skip.
        fBuffers.push_back(nullptr);
        fBuffers.back() = AllocRecordBuffer();
    }
}

void TDataSet::UpdateBufferCount() {
    if (!IsCursorOpen()) return;
    // The window is as large as the most demanding link wants, and at least 1: links asking for 10
    // and 1 rows give 10.
    Integer count = 1;
    for (TDataSource* s : fDataSources)
        for (TDataLink* l : s->fDataLinks) count = std::max(count, l->GetBufferCount());
    SetBufferCount(count);
}

void TDataSet::SetBufferCount(Integer value) {
    if (value == fBufferCount) return;
    // Links count their first row within the window. When records leave or enter at the top, that
    // index has to move along, or the controls would show other rows.
    auto adjustFirstRecord = [this](Integer delta) {
        if (delta == 0) return;
        for (TDataSource* s : fDataSources)
            for (TDataLink* l : s->fDataLinks)
                if (l->fActive) l->fFirstRecord += delta;
    };
    if (value < fRecordCount) {
        // keep the active record in the smaller window: records above it go first
        const Integer drop = std::max(0, fActiveRecord - value + 1);
        // Example: 10 records, active 7, new size 5. Drop is 7 - 5 + 1 = 3, so the three top
        // buffers go to the end of the list, the active record becomes 4, the last row of the new
        // window, and the count falls to 7 and then to 5.
        for (Integer i = 0; i < drop; ++i) MoveBuffer(0, static_cast<Integer>(fBuffers.size()) - 1);
        fActiveRecord -= drop;
        fRecordCount -= drop;
        adjustFirstRecord(-drop);
        if (fRecordCount > value) fRecordCount = value;
        CursorPosChanged();
    }
    // One more than the window, for the spare buffer into which ReadRecord reads.
    SetBufListSize(value + 1);
    fBufferCount = value;
    if (fState != dsInactive || fInternalOpenComplete) {
        // A larger window is filled forwards first. If the data ends before it is full, the rest
        // comes from above; those records push the old ones down, so their number goes to the
        // links.
        GetNextRecords();
        if (fRecordCount < fBufferCount && fRecordCount > 0) adjustFirstRecord(GetPriorRecords());
    }
    for (TDataSource* s : fDataSources)
        for (TDataLink* l : s->fDataLinks)
            if (l->fActive) l->UpdateRange();
}

// Empties the window without freeing a buffer. Both ends are set, which is how an empty dataset
// looks, and -1 says that the cursor stands on none of the buffers.
void TDataSet::ClearBuffers() {
    fRecordCount = 0;
    fActiveRecord = 0;
    fCurrentRecord = -1;
    fBOF = true;
    fEOF = true;
}

// Buffer 0 has just received a record and is now the whole window. This clears fBOF and fEOF, so
// callers that stand at an end set the flag again afterwards.
void TDataSet::ActivateBuffers() {
    fRecordCount = 1;
    fActiveRecord = 0;
    fCurrentRecord = 0;
    fBOF = false;
    fEOF = false;
}

// Moves pointers, not record data: A B C D with (0, 3) becomes B C D A. fCurrentRecord follows its
// buffer, so here 0 becomes 3 and 2 becomes 1. fActiveRecord and fRecordCount are left to the
// caller.
void TDataSet::MoveBuffer(Integer curIndex, Integer newIndex) {
    if (curIndex == newIndex) return;
    auto begin = fBuffers.begin();
    if (curIndex < newIndex) {
        std::rotate(begin + curIndex, begin + curIndex + 1, begin + newIndex + 1);
        if (fCurrentRecord == curIndex)
            fCurrentRecord = newIndex;
        else if (fCurrentRecord > curIndex && fCurrentRecord <= newIndex)
            --fCurrentRecord;
    } else {
        std::rotate(begin + newIndex, begin + curIndex, begin + curIndex + 1);
        if (fCurrentRecord == curIndex)
            fCurrentRecord = newIndex;
        else if (fCurrentRecord >= newIndex && fCurrentRecord < curIndex)
            ++fCurrentRecord;
    }
}

void TDataSet::SetCurrentRecord(Integer index) {
    // Nothing is done when the cursor is believed to be there already. Whatever moves the cursor
    // otherwise has to call CursorPosChanged, or later reads would start from the wrong record.
    if (fCurrentRecord == index) return;
    TRecordBuffer buffer = Buffers(index);
    switch (GetBookmarkFlag(buffer)) {
    case bfCurrent:
    case bfInserted:
        InternalSetToRecord(buffer);
        break;
    // A record added to an empty dataset or appended at the end has no stored place yet, so the
    // cursor goes to the matching end instead.
    case bfBOF:
        InternalFirst();
        break;
    case bfEOF:
        InternalLast();
        break;
    }
    fCurrentRecord = index;
}

void TDataSet::UpdateCursorPos() {
    if (fRecordCount > 0) SetCurrentRecord(fActiveRecord);
}

bool TDataSet::ReadRecord(TGetMode AMode) {
    // a calculation or a filter that raises leaves the cursor on the record it refused, not on the buffer's:
    // the next read places it again, or it would pass a record over
    const TSurvival alive(this);
    try {
        // The record is read into the spare buffer behind the loaded ones, so a failed read spoils
        // none of them. The caller then moves the buffer into its place.
        return GetRecord(fBuffers[static_cast<size_t>(fRecordCount)], AMode, true) == grOK;
    } catch (...) {
        if (alive) CursorPosChanged();
        throw;
    }
}

bool TDataSet::GetNextRecord() {
    TGetMode mode = gmNext;
    if (fRecordCount > 0) {
        SetCurrentRecord(fRecordCount - 1);
        // a record inserted at the end is the current one of the cursor
        if (fState == dsInsert && fCurrentRecord == fActiveRecord &&
            GetBookmarkFlag(ActiveBuffer()) == bfCurrent)
            mode = gmCurrent;
    }
    const bool ok = ReadRecord(mode);
    if (ok) {
        if (fRecordCount == 0) {
            ActivateBuffers();
        } else {
            // With room left, the spare buffer simply joins the window. In a full window of 3,
            // records 1 2 3 with 4 just read become 2 3 4, and the buffer of 1 is the new spare.
            if (fRecordCount < fBufferCount)
                ++fRecordCount;
            else
                MoveBuffer(0, fRecordCount);
        }
        fCurrentRecord = fRecordCount - 1;
    } else {
        // The failed read may have left the cursor beyond the last record, so its place is
        // forgotten and set anew by the next SetCurrentRecord.
        CursorPosChanged();
    }
    return ok;
}

bool TDataSet::GetPriorRecord() {
    if (fRecordCount > 0) SetCurrentRecord(0);
    const bool ok = ReadRecord(gmPrior);
    if (ok) {
        if (fRecordCount == 0) {
            ActivateBuffers();
        } else {
            MoveBuffer(fRecordCount, 0);
            // While the window still has room, the active record slides down one row with the
            // others and so stays the same record. In a full window the last record drops out into
            // the spare buffer, and fActiveRecord then points at the record before.
            if (fRecordCount < fBufferCount) {
                ++fRecordCount;
                ++fActiveRecord;
            }
        }
        fCurrentRecord = 0;
    } else {
        CursorPosChanged();
    }
    return ok;
}

// Reads until the window is full or no record follows, and answers how many came in.
Integer TDataSet::GetNextRecords() {
    Integer n = 0;
    while (fRecordCount < fBufferCount && GetNextRecord()) ++n;
    return n;
}

// The counterpart at the top. Its result is also the number of rows by which the records already
// loaded have moved down.
Integer TDataSet::GetPriorRecords() {
    Integer n = 0;
    while (fRecordCount < fBufferCount && GetPriorRecord()) ++n;
    return n;
}

void TDataSet::Resync(TResyncMode mode) {
    // Rebuilds the window around the record the cursor stands on, so callers place the cursor
    // first. That record is read into the spare buffer.
    TRecordBuffer temp = fBuffers[static_cast<size_t>(fRecordCount)];
    if (mode & rmExact) {
        // With rmExact the record itself must still exist, otherwise this raises. Without it the
        // next and then the previous record will do, and the window is emptied when there is none
        // at all.
        CursorPosChanged();
        if (GetRecord(temp, gmCurrent, true) != grOK) DatabaseError(SRecordNotFound, this);
    } else if (GetRecord(temp, gmCurrent, false) != grOK && GetRecord(temp, gmNext, false) != grOK &&
               GetRecord(temp, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    // The number of records wanted above the current one: with rmCenter half the window, 5 of 11
    // buffers, otherwise as many as there were, so that the record keeps its row.
    Integer count = (mode & rmCenter) ? (fBufferCount - 1) / 2 : fActiveRecord;
    MoveBuffer(fRecordCount, 0);
    ActivateBuffers();
    // a calculation or a filter may free the dataset while the records are read
    const TSurvival alive(this);
    try {
        while (count > 0 && GetPriorRecord()) --count;
        // The rows below are filled next. If the data ends before the window is full, the
        // remainder is taken from above, even beyond the number wanted.
        GetNextRecords();
        GetPriorRecords();
    } catch (...) {
        if (alive) DataEvent(deDataSetChange, 0);
        throw;
    }
    DataEvent(deDataSetChange, 0);
}

// ---- navigation -------------------------------------------------------------------------------------------

void TDataSet::ScrollFirst(bool events) {
    // the post of a pending edit and BeforeScroll run handlers that may free the dataset
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return;
    // The searches pass False: their steps through the records are not moves the user's handlers
    // should hear of.
    if (events) DoBeforeScroll();
    if (!alive) return;
    ClearBuffers();
    try {
        InternalFirst();
        // With an empty window no buffer is used to place the cursor, so the read goes on from
        // where InternalFirst put it.
        GetNextRecord();
        GetNextRecords();
    } catch (...) {
        // a calculation or a filter may have freed the dataset
        if (!alive) throw;
        fBOF = true;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    // Reading the first record cleared the flag. On an empty dataset fEOF is still set from
    // ClearBuffers, so both ends are True.
    fBOF = true;
    DataEvent(deDataSetChange, 0);
    if (events && alive) DoAfterScroll();
}

void TDataSet::ScrollLast(bool events) {
    // the post of a pending edit and BeforeScroll run handlers that may free the dataset
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return;
    if (events) DoBeforeScroll();
    if (!alive) return;
    ClearBuffers();
    try {
        InternalLast();
        // Reads backwards from the end. Each further record is put in front and raises
        // fActiveRecord, so the last record stays the active one.
        GetPriorRecord();
        GetPriorRecords();
    } catch (...) {
        if (!alive) throw;
        fEOF = true;
        DataEvent(deDataSetChange, 0);
        throw;
    }
    fEOF = true;
    DataEvent(deDataSetChange, 0);
    if (events && alive) DoAfterScroll();
}

void TDataSet::First() {
    ScrollFirst(true);
}
void TDataSet::Last() {
    ScrollLast(true);
}
Integer TDataSet::MoveBy(Integer distance) {
    return ScrollBy(distance, true);
}

// Answers the signed number of records really moved: asked for 5 with 2 left, it gives 2 and sets
// fEOF.
Integer TDataSet::ScrollBy(Integer distance, bool events) {
    const TSurvival alive(this);
    CheckBrowseMode();
    Integer result = 0;
    if (!alive) return result;
    if (events) DoBeforeScroll();
    if (!alive) return result;
    if ((distance > 0 && !fEOF) || (distance < 0 && !fBOF)) {
        fBOF = false;
        fEOF = false;
        const Integer oldRecordCount = fRecordCount;
        Integer scrollDistance = 0;
        auto finish = [&] {
            // If the window grew, the controls have to reload. Otherwise they learn by how many
            // rows the contents shifted, 0 when just the active row changed.
            if (fRecordCount != oldRecordCount)
                DataEvent(deDataSetChange, 0);
            else
                DataEvent(deDataSetScroll, scrollDistance);
        };
        try {
            while (distance > 0) {
                if (fActiveRecord < fRecordCount - 1) {
                    ++fActiveRecord;
                } else {
                    // A record added to a window with room moves no other row. In a full window
                    // all rows go up by one, so Next from the last row reports -1.
                    const Integer shift = fRecordCount < fBufferCount ? 0 : 1;
                    if (GetNextRecord()) {
                        scrollDistance -= shift;
                        fActiveRecord = fRecordCount - 1;
                    } else {
                        // The end is found by a read that fails: standing on the last record is
                        // not yet fEOF, one more step is.
                        fEOF = true;
                        break;
                    }
                }
                --distance;
                ++result;
            }
            while (distance < 0) {
                if (fActiveRecord > 0) {
                    --fActiveRecord;
                } else {
                    const Integer shift = fRecordCount < fBufferCount ? 0 : 1;
                    if (GetPriorRecord()) {
                        scrollDistance += shift;
                        fActiveRecord = 0;
                    } else {
                        fBOF = true;
                        break;
                    }
                }
                ++distance;
                --result;
            }
        } catch (...) {
            // a calculation or a filter may have freed the dataset
            if (alive) finish();
            if (events && alive) DoAfterScroll();
            throw;
        }
        // the sources' controls may free the form, and the dataset with it
        finish();
        if (events && alive) DoAfterScroll();
    }
    return result;
}

void TDataSet::Next() {
    MoveBy(1);
}

void TDataSet::Prior() {
    MoveBy(-1);
}

void TDataSet::SetBlockReadSize(Integer value) {
    if (value > 0) {
        CheckActive();
        CheckBrowseMode();
        fBlockReadSize = value;
        // In this state DataEvent passes on state changes and nothing else, so reading many
        // records does not redraw the controls.
        SetState(dsBlockRead);
    } else {
        fBlockReadSize = 0;
        if (fState == dsBlockRead) {
            SetState(dsBrowse);
            // The controls heard nothing of the moves made meanwhile, so they reload here.
            DataEvent(deDataSetChange, 0);
        }
    }
}

void TDataSet::Refresh() {
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return;
    DoBeforeRefresh();
    if (!alive) return;
    // Puts the cursor on the active record before the refresh, so that Resync starts from there
    // and not from the record read last.
    UpdateCursorPos();
    // a dataset that refreshes by closing and opening again runs their handlers, which may free it
    InternalRefresh();
    if (!alive) return;
    Resync(0);
    if (alive) DoAfterRefresh();
}

// Ends a pending edit or key entry before another operation. It runs handlers, so callers must
// check that the dataset still exists before going on.
void TDataSet::CheckBrowseMode() {
    CheckActive();
    // the links' controls write their edits back, and their handlers may free the dataset: the callers ask
    const TSurvival alive(this);
    DataEvent(deCheckBrowseMode, 0);
    if (!alive) return;
    switch (fState) {
    case dsEdit:
    case dsInsert:
        // The controls write their contents into the fields first; that may set fModified, which
        // then decides. An edit that changed nothing is cancelled, not posted.
        UpdateRecord();
        if (!alive) return;
        if (fModified)
            Post();
        else
            Cancel();
        break;
    case dsSetKey:
        Post();
        break;
    default:
        break;
    }
}

// ---- editing ----------------------------------------------------------------------------------------------

void TDataSet::CheckOperation(void (TDataSet::*operation)(), const TDataSetErrorEvent& errorEvent) {
    const TSurvival alive(this);
    for (;;) {
        try {
            // Done anew for every attempt, as the failed one or the error handler may have moved
            // the cursor.
            UpdateCursorPos();
            (this->*operation)();
            return;
        } catch (EDatabaseError& e) {
            // the operation's handlers may have freed the dataset, and its error handler with it
            if (!alive) throw;
            // The default if the handler sets nothing, or if there is none: the original error
            // goes on. daAbort ends in a silent EAbort, and any other answer tries again.
            TDataAction action = daFail;
            errorEvent(this, &e, action);
            // a handler that freed the dataset leaves nothing to retry
            if (action == daFail || !alive) throw;
            if (action == daAbort) throw EAbort(SOperationAborted);
            // daRetry: once more
        }
    }
}

void TDataSet::UpdateRecord() {
    switch (fState) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue:
    case dsInternalCalc:
        break;
    default:
        DatabaseError(SNotEditing, this);
    }
    // Asks the links to write what their controls hold into the fields; in states where fields
    // cannot be written it raises before this.
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::InitRecord(TRecordBuffer buffer) {
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // Marks a record with no stored place of its own. Append and, for an empty dataset, Insert
    // then replace the flag by the end the record belongs to.
    SetBookmarkFlag(buffer, bfInserted);
}

// The callers ask whether the dataset outlived it: its handlers may free it.
void TDataSet::BeginInsertAppend() {
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return;
    // Checked after the pending edit is finished and before BeforeInsert, so a read-only dataset
    // raises without telling of an insert.
    CheckCanModify();
    DoBeforeInsert();
    if (!alive) return;
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend() {
    const TSurvival alive(this);
    SetState(dsInsert);
    if (!alive) return;
    try {
        // Runs in state dsInsert, so the handler can give fields their initial values.
        DoOnNewRecord();
    } catch (...) {
        if (!alive) throw;
        // When the handler fails, the new record is given up: back to dsBrowse, and Resync reads
        // the window again from the stored records.
        UpdateCursorPos();
        SetState(dsBrowse);
        if (alive) Resync(0);
        throw;
    }
    if (!alive) return;
    // Initial values do not count as changes: leaving the new record untouched makes
    // CheckBrowseMode cancel it instead of storing it.
    fModified = false;
    DataEvent(deDataSetChange, 0);
    if (!alive) return;
    DoAfterInsert();
    if (!alive) return;
    DoAfterScroll();
}

void TDataSet::Insert() {
    const TSurvival alive(this);
    BeginInsertAppend();
    if (!alive) return;
    // Taken before the buffers move, as afterwards the active buffer is the new, empty one.
    const TBookmark oldCurrent = GetBookmark();
    // The spare buffer slides into the active row: A B C with B active becomes A, new, B, C. In a
    // full window C falls out and its buffer is the new spare.
    MoveBuffer(fRecordCount, fActiveRecord);
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    // The new record carries the bookmark of the record it goes in front of, which tells where it
    // belongs. In an empty dataset there is none, so it is marked as lying at the start.
    if (fRecordCount == 0)
        SetBookmarkFlag(buffer, bfBOF);
    else
        SetBookmarkData(buffer, oldCurrent);
    if (fRecordCount < fBufferCount) ++fRecordCount;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append() {
    const TSurvival alive(this);
    BeginInsertAppend();
    if (!alive) return;
    ClearBuffers();
    TRecordBuffer buffer = fBuffers[0];
    InitRecord(buffer);
    // Needed before GetPriorRecords: its first step places the cursor by buffer 0, and this flag
    // sends it to the end. The records read backwards from there land above the new one, which
    // stays active in the bottom row.
    SetBookmarkFlag(buffer, bfEOF);
    fRecordCount = 1;
    fBOF = false;
    GetPriorRecords();
    InternalLast();
    EndInsertAppend();
}

void TDataSet::Edit() {
    if (fState == dsEdit || fState == dsInsert) return;
    // With no record to edit, editing starts a new one instead.
    if (fRecordCount == 0) {
        Insert();
        return;
    }
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return;
    CheckCanModify();
    DoBeforeEdit();
    if (!alive) return;
    // InternalEdit runs before the state changes, so if it is refused the dataset is still
    // browsing.
    CheckOperation(&TDataSet::InternalEdit, OnEditError);
    GetCalcFields(ActiveBuffer());
    if (!alive) return;
    // the links' controls may free the form, and the dataset with it
    SetState(dsEdit);
    if (!alive) return;
    DataEvent(deRecordChange, 0);
    if (alive) DoAfterEdit();
}

void TDataSet::InternalPost() {
    CheckRequiredFields();
}

void TDataSet::CheckRequiredFields() {
    for (TField* f : *fFields) {
        // Read-only fields are let through, as the user could not fill them. The first field found
        // missing gets the focus, and the error ends the check there.
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull()) {
            f->FocusControl();
            DatabaseErrorFmt(SFieldRequired, {f->DisplayName()});
        }
    }
}

void TDataSet::Post() {
    // the links' controls, the sources' handlers and BeforePost may free the dataset
    const TSurvival alive(this);
    UpdateRecord();
    if (!alive) return;
    if (fState == dsEdit || fState == dsInsert) {
        DataEvent(deCheckBrowseMode, 0);
        if (!alive) return;
        DoBeforePost();
        if (!alive) return;
        // If the post fails for good, the exception leaves from here: the state is still dsEdit or
        // dsInsert and the user's input is kept.
        CheckOperation(&TDataSet::InternalPost, OnPostError);
        FreeFieldBuffers();
        SetState(dsBrowse);
        if (!alive) return;
        // Reads the window again, since the posted record may now sort elsewhere. If it can no
        // longer be read, for instance because of a filter, a neighbour takes its place.
        Resync(0);
        if (alive) DoAfterPost();
    } else if (fState == dsSetKey) {
        SetState(dsBrowse);
    }
}

void TDataSet::Cancel() {
    // the links' controls, the sources' handlers and BeforeCancel may free the dataset
    const TSurvival alive(this);
    if (fState == dsEdit || fState == dsInsert) {
        DataEvent(deCheckBrowseMode, 0);
        if (!alive) return;
        DoBeforeCancel();
        if (!alive) return;
        // The cursor must be on the active record, because Resync below starts there to replace
        // the edited buffer by the stored record.
        UpdateCursorPos();
        InternalCancel();
        FreeFieldBuffers();
        SetState(dsBrowse);
        if (!alive) return;
        Resync(0);
        if (alive) DoAfterCancel();
    } else if (fState == dsSetKey) {
        SetState(dsBrowse);
        if (alive) DataEvent(deDataSetChange, 0);
    }
}

void TDataSet::Delete() {
    CheckActive();
    // A record being inserted is not stored yet, so deleting it means cancelling. No delete events
    // run in that case.
    if (fState == dsInsert || fState == dsSetKey) {
        Cancel();
        return;
    }
    if (fRecordCount == 0) DatabaseError(SDataSetEmpty, this);
    // the links' controls, the sources' handlers and the delete's own handlers may free the dataset
    const TSurvival alive(this);
    DataEvent(deCheckBrowseMode, 0);
    if (!alive) return;
    DoBeforeDelete();
    if (!alive) return;
    DoBeforeScroll();
    if (!alive) return;
    CheckOperation(&TDataSet::InternalDelete, OnDeleteError);
    FreeFieldBuffers();
    SetState(dsBrowse);
    if (!alive) return;
    // The deleted record cannot be read any more, so the one after it becomes active, or the one
    // before when it was the last.
    Resync(0);
    if (!alive) return;
    DoAfterDelete();
    if (!alive) return;
    DoAfterScroll();
}

void TDataSet::SetFields(std::initializer_list<Variant> values) {
    Integer i = 0;
    // a field's OnChange may free the dataset: the callers ask
    const TSurvival alive(this);
    for (const Variant& v : values) {
        // Values beyond the last field are ignored. {1, Unassigned, "x"} sets the first and third
        // fields; Null is not an empty slot and is assigned.
        if (!alive || i >= FieldCount()) break;
        TField* f = fFields->Fields(i++);
        if (VarIsEmpty(v)) continue; // an empty slot leaves the field alone
        f->AssignValue(v);
    }
}

void TDataSet::ClearFields() {
    if (!IsEditMode(fState)) DatabaseError(SNotEditing, this);
    DataEvent(deCheckBrowseMode, 0);
    TRecordBuffer buffer = ActiveBuffer();
    // Resets the data but, unlike InitRecord, not the bookmark flag, so the record being edited
    // keeps its place.
    InternalInitRecord(buffer);
    if (fState != dsSetKey) GetCalcFields(buffer);
    DataEvent(deRecordChange, 0);
}

void TDataSet::AppendRecord(std::initializer_list<Variant> values) {
    const TSurvival alive(this);
    BeginInsertAppend();
    if (!alive) return;
    AddRecordWithValues(values, true);
}

void TDataSet::InsertRecord(std::initializer_list<Variant> values) {
    const TSurvival alive(this);
    BeginInsertAppend();
    if (!alive) return;
    // InsertRecord depends on where the cursor stands, so it is put on the active record;
    // AppendRecord needs no such place.
    UpdateCursorPos();
    AddRecordWithValues(values, false);
}

// The record goes in whole or not at all: a failure puts the buffers and the state back.
void TDataSet::AddRecordWithValues(std::initializer_list<Variant> values, bool append) {
    DisableControls();
    // a handler that frees the dataset leaves nothing to enable or put back
    const TSurvival alive(this);
    const auto add = [&] {
        // The spare buffer takes the active row for the new record. fRecordCount stays as it is,
        // so the opposite move in the catch block restores the former order exactly.
        MoveBuffer(fRecordCount, fActiveRecord);
        TRecordBuffer buffer = ActiveBuffer();
        try {
            InitRecord(buffer);
            // Set directly, not through SetState: the sources hear nothing of this short insert,
            // and controls are disabled anyway.
            fState = dsInsert;
            try {
                DoOnNewRecord();
                if (!alive) return;
                DoAfterInsert();
                if (!alive) return;
                SetFields(values);
                if (!alive) return;
                DoBeforePost();
                if (!alive) return;
                InternalAddRecord(buffer, append);
            } catch (...) {
                if (!alive) throw;
                fState = dsBrowse;
                fModified = false;
                throw;
            }
            FreeFieldBuffers();
            fState = dsBrowse;
            fModified = false;
        } catch (...) {
            if (alive) MoveBuffer(fActiveRecord, fRecordCount);
            throw;
        }
        Resync(0);
        if (alive) DoAfterPost();
    };
    // enabling tells the sources, whose handlers may raise: that error reaches the caller like any other
    try {
        add();
    } catch (...) {
        if (alive) EnableControls();
        throw;
    }
    if (alive) EnableControls();
}

void TDataSet::FreeFieldBuffers() {
    // Unmarks the blob fields as modified once the record has been posted, cancelled or deleted.
    for (TField* f : *fFields)
        if (auto* blob = dynamic_cast<TBlobField*>(f)) blob->SetModified(false);
}

// ---- calculated fields ------------------------------------------------------------------------------------

void TDataSet::GetCalcFields(TRecordBuffer buffer) {
    if (fCalcFieldsSize == 0 && !fInternalCalcFields) return;
    const TDataSetState saved = fState;
    // The state in which calculated fields may be written. It is set and restored without
    // SetState, so neither an event is sent nor fModified reset.
    fState = dsCalcFields;
    const TSurvival alive(this);
    try {
        CalculateFields(buffer);
    } catch (...) {
        if (alive) fState = saved;
        throw;
    }
    // Reached with a living dataset: CalculateFields raises EAbort when a handler freed it.
    fState = saved;
}

void TDataSet::CalculateFields(TRecordBuffer buffer) {
    TRecordBuffer savedCalc = fCalcBuffer;
    // The calculated fields are written to this buffer, which need not be the active one. The old
    // value is saved because calculations can nest.
    fCalcBuffer = buffer;
    const TSurvival alive(this);
    try {
        if (fState != dsInternalCalc) {
            // Old results are cleared and lookups computed before OnCalcFields, so its handler can
            // use the lookup values. For dsInternalCalc both are skipped.
            ClearCalcFields(buffer);
            for (TField* f : *fFields)
                if (f->FieldKind() == fkLookup) f->CalcLookupValue();
        }
        DoOnCalcFields();
    } catch (...) {
        if (alive) fCalcBuffer = savedCalc;
        throw;
    }
    // a calculation that freed the dataset ends whatever move or read asked for it
    if (!alive) throw EAbort(SOperationAborted);
    // The outermost calculation has nothing to go back to, so the buffer just calculated stays set
    // instead of nullptr.
    fCalcBuffer = savedCalc ? savedCalc : buffer;
}

void TDataSet::DoOnCalcFields() {
    OnCalcFields(this);
}

// ---- bookmarks --------------------------------------------------------------------------------------------

bool TDataSet::BookmarkAvailable() const {
    // A new record does not have the flag bfCurrent before it is posted, so it gives no bookmark.
    return (fState == dsBrowse || fState == dsEdit || fState == dsInsert) && !IsEmpty() &&
           GetBookmarkFlag(ActiveBuffer()) == bfCurrent;
}

// Empty when there is no record to mark. GotoBookmark and ReturnTo both take an empty bookmark as
// "do nothing".
TBookmark TDataSet::GetBookmark() const {
    TBookmark result;
    if (BookmarkAvailable()) {
        result.resize(static_cast<size_t>(fBookmarkSize));
        GetBookmarkData(ActiveBuffer(), result);
    }
    return result;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark) {
    if (bookmark.empty()) return;
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return;
    DoBeforeScroll();
    if (!alive) return;
    InternalGotoBookmark(bookmark);
    // Raises when the marked record no longer exists, instead of settling on a neighbour.
    Resync(rmExact | rmCenter);
    if (alive) DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark) const {
    (void)bookmark;
    // The base accepts no bookmark; a descendant that supports them has to override this.
    return false;
}

Integer TDataSet::CompareBookmarks(const TBookmark& b1, const TBookmark& b2) const {
    (void)b1;
    (void)b2;
    return 0;
}

bool TDataSet::GetCurrentRecord(TRecordBuffer buffer) {
    (void)buffer;
    return false;
}

// ---- searching --------------------------------------------------------------------------------------------

bool TDataSet::MatchesKeys(const std::vector<TField*>& fields, const Variant& keyValues,
                           TLocateOptions options) const {
    if (fields.size() == 1 && !VarIsArray(keyValues)) return MatchField(fields[0], keyValues, options);
    if (!VarIsArray(keyValues)) return fields.size() == 1 && MatchField(fields[0], keyValues, options);
    const Integer low = VarArrayLowBound(keyValues, 1);
    const Integer high = VarArrayHighBound(keyValues, 1);
    // Each field needs a key of its own: two fields with a one-element array never match, while
    // surplus elements are ignored.
    if (high - low + 1 < static_cast<Integer>(fields.size())) return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (!MatchField(fields[i], VarArrayGet(keyValues, {low + static_cast<Integer>(i)}), options))
            return false;
    return true;
}

void TDataSet::ReturnTo(const TBookmark& start) {
    if (start.empty()) return;
    try {
        InternalGotoBookmark(start);
        Resync(rmExact | rmCenter);
    } catch (const EDatabaseError&) {
        // the record is gone meanwhile: the start of the records is the sound place
        ScrollFirst(false);
    }
}

bool TDataSet::FindMatching(const std::vector<TField*>& fields, const Variant& keyValues,
                            TLocateOptions options, TBookmark& found) {
    found.clear();
    // Taken while the caller's record is still active; empty if that record has no bookmark, and
    // then the search ends where it stopped.
    const TBookmark start = GetBookmark();
    const TSurvival alive(this);
    DisableControls();
    bool ok = false;
    try {
        ScrollFirst(false);
        // ScrollFirst leaves fEOF set on an empty dataset, so the loop does not run. Otherwise it
        // ends when a step finds no further record.
        while (!fEOF) {
            if (MatchesKeys(fields, keyValues, options)) {
                found = GetBookmark();
                ok = true;
                break;
            }
            ScrollBy(1, false);
        }
        // back where the caller was; the scroll (if any) is the caller's
        ReturnTo(start);
    } catch (...) {
        // a calculation or a filter may have freed the dataset
        if (alive) EnableControls();
        throw;
    }
    EnableControls();
    return ok;
}

bool TDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
    // the post of a pending edit runs handlers that may free the dataset: nothing is found then
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return false;
    const std::vector<TField*> fields = GetFieldList(keyFields);
    if (IsEmpty()) return false;
    // The current record is tried first: if it matches, the answer is True without a move or
    // scroll events, even when an earlier record would match too.
    if (MatchesKeys(fields, keyValues, options)) return true;
    TBookmark found;
    // A match whose record gives no bookmark cannot be gone to, so it counts as not found.
    if (!FindMatching(fields, keyValues, options, found) || found.empty()) return false;
    // only a found record scrolls: the scroll events tell of a real move
    GotoBookmark(found);
    return true;
}

Variant TDataSet::Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields) {
    const TSurvival alive(this);
    CheckBrowseMode();
    if (!alive) return Null();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    const std::vector<TField*> results = GetFieldList(resultFields);
    if (IsEmpty()) return Null();
    // One result field gives its plain value, several give an array from 0 in the order of the
    // names. It reads the active record, so it must run before the search returns to its start.
    auto value = [&] {
        if (results.size() == 1) return results[0]->AsVariant();
        Variant arr = VarArrayCreate({0, static_cast<Integer>(results.size()) - 1}, varVariant);
        for (size_t i = 0; i < results.size(); ++i)
            VarArrayPut(arr, results[i]->AsVariant(), {static_cast<Integer>(i)});
        return arr;
    };
    // Lookup compares with no options: whole texts, with case.
    if (MatchesKeys(fields, keyValues, 0)) return value();
    const TBookmark start = GetBookmark();
    DisableControls();
    Variant result = Null();
    try {
        ScrollFirst(false);
        while (!fEOF) {
            if (MatchesKeys(fields, keyValues, 0)) {
                result = value();
                break;
            }
            ScrollBy(1, false);
        }
        ReturnTo(start);
    } catch (...) {
        // a calculation or a filter may have freed the dataset
        if (alive) EnableControls();
        throw;
    }
    EnableControls();
    return result;
}

// ---- fields -----------------------------------------------------------------------------------------------

void TDataSet::AddField(TField* field) {
    fFields->fList.push_back(field);
    field->fDataSet = this;
    // The definitions may no longer match the fields, so UpdateFieldDefs will fetch them again.
    fFieldDefs->SetUpdated(false);
    DataEvent(deFieldListChange, 0);
}

void TDataSet::RemoveField(TField* field) {
    auto& list = fFields->fList;
    auto it = std::find(list.begin(), list.end(), field);
    // A field that is not listed does no harm; its link to the dataset is cut all the same.
    if (it != list.end()) list.erase(it);
    field->fDataSet = nullptr;
    if (!Destroying()) DataEvent(deFieldListChange, 0);
}

TField* TDataSet::FieldByName(const String& name) const {
    TField* f = FindField(name);
    if (!f) DatabaseErrorFmt(SFieldNotFound, {name}, const_cast<TDataSet*>(this));
    return f;
}

std::vector<TField*> TDataSet::GetFieldList(const String& fieldNames) const {
    std::vector<TField*> out;
    // Keeps the order and repetitions of the names; the first unknown name raises.
    for (const String& name : SplitFieldNames(fieldNames)) out.push_back(FieldByName(name));
    return out;
}

Variant TDataSet::FieldValues(const String& fieldNames) const {
    const std::vector<TField*> fields = GetFieldList(fieldNames);
    if (fields.size() == 1) return fields[0]->AsVariant();
    Variant arr = VarArrayCreate({0, static_cast<Integer>(fields.size()) - 1}, varVariant);
    for (size_t i = 0; i < fields.size(); ++i)
        VarArrayPut(arr, fields[i]->AsVariant(), {static_cast<Integer>(i)});
    return arr;
}

void TDataSet::SetFieldValues(const String& fieldNames, const Variant& value) {
    const std::vector<TField*> fields = GetFieldList(fieldNames);
    if (fields.size() == 1 && !VarIsArray(value)) {
        fields[0]->AssignValue(value);
        return;
    }
    // The array may start at any index: with bounds 1..2 the first field gets element 1. A single
    // field with an array also comes here and takes its first element.
    const Integer low = VarIsArray(value) ? VarArrayLowBound(value, 1) : 0;
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i]->AssignValue(VarArrayGet(value, {low + static_cast<Integer>(i)}));
}

void TDataSet::GetFieldNames(std::vector<String>& list) const {
    list.clear();
    if (fFields->Count() > 0) {
        for (TField* f : *fFields) list.push_back(f->FieldName());
    } else {
        // Without fields the names come from the definitions, which may have to be fetched first;
        // hence the cast in a const method.
        const_cast<TDataSet*>(this)->UpdateFieldDefs();
        for (Integer i = 0; i < fFieldDefs->Count(); ++i) list.push_back(fFieldDefs->Items(i)->Name());
    }
}

bool TDataSet::GetFieldData(TField* field, void* buffer) {
    (void)field;
    (void)buffer;
    return false;
}

bool TDataSet::GetFieldData(TField* field, void* buffer, bool nativeFormat) {
    // In native format, or without a buffer to fill, there is nothing to convert.
    if (nativeFormat || !buffer) return GetFieldData(field, buffer);
    // At least one byte, so that data() is a usable address even for a field of size 0; a null
    // pointer would mean that no value is wanted.
    TBytes temp(static_cast<size_t>(std::max(field->DataSize(), 1)));
    if (field->DataType() == ftVariant) {
        // A variant must be a constructed object for its contents to be written and released
        // properly; raw bytes would not do.
        Variant v;
        const bool has = GetFieldData(field, &v);
        if (has) field->CopyData(&v, buffer, false);
        return has;
    }
    const bool has = GetFieldData(field, temp.data());
    if (has) field->CopyData(temp.data(), buffer, false);
    return has;
}

void TDataSet::SetFieldData(TField* field, const void* buffer) {
    (void)field;
    (void)buffer;
}

void TDataSet::SetFieldData(TField* field, const void* buffer, bool nativeFormat) {
    if (nativeFormat || !buffer || field->DataType() == ftVariant) {
        SetFieldData(field, buffer);
        return;
    }
    TBytes temp(static_cast<size_t>(std::max(field->DataSize(), 1)));
    // The reverse of reading: the caller's value is brought into native format first, then stored.
    field->CopyData(buffer, temp.data(), true);
    SetFieldData(field, temp.data());
}

TStream* TDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
    (void)field;
    (void)mode;
    return nullptr;
}

Variant TDataSet::GetStateFieldValue(TDataSetState state, const TField* field) {
    const TDataSetState saved = fState;
    // The state tells the descendant which version of the value to deliver. Reading sends no
    // events, so setting it directly is enough.
    fState = state;
    try {
        Variant v = field->AsVariant();
        fState = saved;
        return v;
    } catch (...) {
        fState = saved;
        throw;
    }
}

void TDataSet::SetStateFieldValue(TDataSetState state, TField* field, const Variant& value) {
    // Unlike reading, assigning sends field events, so SetTempState is used: its raised count
    // keeps them from the sources.
    const TDataSetState saved = SetTempState(state);
    try {
        field->AssignValue(value);
    } catch (...) {
        RestoreState(saved);
        throw;
    }
    RestoreState(saved);
}

// Follows the chain from a source to its dataset and on to that dataset's own source. True means
// that linking this dataset to it would close a circle.
bool TDataSet::IsLinkedTo(TDataSource* dataSource) const {
    while (dataSource) {
        TDataSet* ds = dataSource->DataSet();
        if (!ds) break;
        if (ds == this) return true;
        dataSource = ds->DataSource();
    }
    return false;
}

// ---- filter -----------------------------------------------------------------------------------------------

void TDataSet::SetFiltered(bool value) {
    // The base merely keeps the setting; making it act on the records is up to descendants.
    fFiltered = value;
}
void TDataSet::SetOnFilterRecord(const TFilterRecordEvent& value) {
    fOnFilterRecord = value;
}

// ---- data sources -----------------------------------------------------------------------------------------

void TDataSet::AddDataSource(TDataSource* source) {
    fDataSources.push_back(source);
    // The links of the new source may want more rows than the window has.
    UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
    auto it = std::find(fDataSources.begin(), fDataSources.end(), source);
    if (it != fDataSources.end()) fDataSources.erase(it);
    // The window may shrink again when the most demanding source leaves. During destruction this
    // is skipped, as the buffers are the closing's business.
    if (!Destroying()) UpdateBufferCount();
}
