/*
 * Supplies and paints the cells of a grid column whose value comes from a field, a field path or
 * an expression, with optional conditional colours. Draw stores the cell state, gets text and
 * typed data from GetDisplayValue, and passes them to the painter for the display type. What
 * cannot be read straight from a field goes through Evaluate, which finds the row's source, runs
 * the grid's evaluator and caches the result by object id, version and sub-key. Conditions and
 * background expressions share that cache under their own sub-keys. Evaluation can run handlers
 * that destroy the grid, so Draw and GetDisplayValue check that the column still exists before
 * they use it again.
 */
#include "grids/uQxColExtender.h"

#include <algorithm>
#include <cmath>

#include "backend/iTCPComm.h"
#include "business/iBusinessObjects.h"
#include "business/iUserFieldDefinition.h"
#include "business/uBusinessDescriptions.h"
#include "controls/iDataSet.h"
#include "datasets/uDataSetUtils.h"
#include "datasets/uObjectDataSet.h"
#include "expressions/iQRReportChannels.h"
#include "expressions/uEvalObj.h"
#include "system/iAppContext.h"
#include "frame/iTalmyr.h"
#include "frame/uObjects.h"
#include "grids/uQxDBGrid.h"
#include "grids/uQxDBGridColumns.h"
#include "persist/uParams.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Graphics.h"
#include "platform/vcl/Themes.h"
#include "runtime/iOID.h"
#include "runtime/iQRLFloats.h"
#include "runtime/iQRLGuids.h"
#include "scripting/uSysEventHook.h"
#include "styles/iZELVORStylesACe.h"

// The memory dataset's side, apart because its header and the object datasets' declare an interface of the
// same name.
bool QxGridIsMemoryDataset(TDataSet* ADataSet);
// A false result makes the caller drop its dataset pointer and treat the cell as having no row.
bool QxGridFillMemoryFieldList(TDataSet* ADataSet, TQxFieldList* AList, const String& AFieldName,
                               const String& ABusinessObjectCLSID);

namespace {
// A row may carry this very key, so the key alone does not tell that a slot is free.
const Char* const cFreeKey = u"0000000000";
// Stands for a value that was not obtained; a percent or date column over a field of another type
// keeps it.
const Char* const cUnknownValue = u"?????";
const Char* const cProtected = u"*****";
const Char* const cCannotEvaluate = u"Výraz nie je možné vyhodnotiť";

// A blank setting, a malformed packed GUID and the null GUID all mean that no class was chosen.
bool IsClassID(const String& APacked) {
    return !Trim(APacked).empty() && QRLGuid::IsValidPackedGUID(APacked) && !QRLGuid::IsNull(APacked);
}

// The style manager is optional, so each caller passes the colour to use without it.
TColor StyleColor(const char16_t* AName, TColor ADefault) {
    IPtr<IQxZelvorStyleManagerACe> s = SupportsZelvorStyleManager();
    return s ? TColor(s->GetZELVORColor(AName)) : ADefault;
}

// Tells the evaluation that the current row is being changed, so that its stored result cannot be
// relied on.
bool EditState(TDataSet* ADataSet) {
    const TDataSetState s = ADataSet->State();
    return s == dsEdit || s == dsInsert || s == dsSetKey;
}

// The "Položka vyúčtovania" text of a value that has no code-list entry; any value formats as text.
String NotFound(const String& AValue) { return Format(u"Položka vyúčtovania (%s) nebola nájdená", {AValue}); }
}  // namespace


// ---- result cache --------------------------------------------------------------------------------------------------
TQxQREvResultCache::TQxQREvResultCache(Integer ASize) : fSize(ASize < 1 ? 1 : ASize) {
    // fSize is at least 1 even for a zero or negative request, which keeps the modulo by fSize in
    // the lookups from dividing by zero.
    fItems.resize(size_t(fSize));
    fBuckets.assign(size_t(fSize), nullptr);
    for (auto& item : fItems) {
        item = new TQREvResultCacheItem();
        Reset(item);
    }
}

// The slots belong to fItems; the buckets and the Next links only point at them and free nothing.
TQxQREvResultCache::~TQxQREvResultCache() {
    for (auto* item : fItems) delete item;
}

// Clears the slot's link without taking the slot out of its bucket chain, so a caller must empty
// the buckets as well, as Clear does; otherwise the chain would be cut at this slot.
void TQxQREvResultCache::Reset(TQREvResultCacheItem* AItem) {
    AItem->Next = nullptr;
    AItem->Key = cFreeKey;
    AItem->Value_R = TQxEvalDisplayResult();
    AItem->Value_R.Data = cUnknownValue;
    AItem->Value_C = QxECRFalse;
    AItem->IsValid = false;
}

// Packs the low bytes of the first three characters and of the sub-key: "ABC" with sub-key 2 gives
// 0x41424302. The version is left out, so all versions of a row fall into one bucket and Find has
// to compare it.
Integer TQxQREvResultCache::Hash(const String& Key, Integer SubKey) {
    if (Key.size() < 3) return 0;
    const uint32_t h = (uint32_t(Key[0] & 0xFF) << 24) | (uint32_t(Key[1] & 0xFF) << 16) |
                       (uint32_t(Key[2] & 0xFF) << 8) | uint32_t(SubKey & 0xFF);
    const int32_t signedHash = int32_t(h);
    // A first character with a low byte of 0x80 or more sets the sign bit. Halving keeps the
    // result usable as an index: 0xC0000000 becomes 0x60000000.
    return signedHash < 0 ? Integer(h >> 1) : signedHash;
}

// Also returns entries marked invalid, so callers have to look at IsValid themselves.
TQxQREvResultCache::TQREvResultCacheItem* TQxQREvResultCache::Find(const String& Key, Integer ObjVersion,
                                                                   Integer SubKey) {
    for (TQREvResultCacheItem* i = fBuckets[size_t(Hash(Key, SubKey) % fSize)]; i; i = i->Next)
        if (i->Key == Key && i->ObjVersion == ObjVersion && i->SubKey == SubKey) return i;
    return nullptr;
}

// Takes slots in a ring, so the entry written longest ago is replaced however often it was read.
// Other slots are not searched for the same key, so callers look it up first. The value and
// IsValid are left for the caller to set.
TQxQREvResultCache::TQREvResultCacheItem* TQxQREvResultCache::NextSlot(const String& Key, Integer ObjVersion,
                                                                       Integer SubKey) {
    // With three slots the index runs 0, 1, 2 and then 0 again; after Clear it is -1, so filling
    // restarts at slot 0.
    fNewest = fNewest + 1 > fSize - 1 ? 0 : fNewest + 1;
    TQREvResultCacheItem* slot = fItems[size_t(fNewest)];
    // Set before the early return too, since the callers write a value into the slot either way
    // and Clear must then do its work.
    fIsClear = false;
    if (slot->Key == Key && slot->ObjVersion == ObjVersion && slot->SubKey == SubKey) return slot;
    // Unlinked whatever its key: the free key is also the null OID, which a row can carry, and a stored slot
    // left in its old chain would make the chains loop.
    TQREvResultCacheItem** link = &fBuckets[size_t(Hash(slot->Key, slot->SubKey) % fSize)];
    while (*link && *link != slot) link = &(*link)->Next;
    // A slot that is in no chain, as after Reset, leaves link at the chain's closing null, and
    // nothing is changed.
    if (*link) *link = slot->Next;
    // The old key had to stay in place until here, because the unlinking above needs it to find
    // the old bucket.
    slot->Key = Key;
    slot->ObjVersion = ObjVersion;
    slot->SubKey = SubKey;
    // The bucket is computed again from the new key, and the slot goes to the front of that chain.
    TQREvResultCacheItem*& head = fBuckets[size_t(Hash(Key, SubKey) % fSize)];
    slot->Next = head;
    head = slot;
    return slot;
}

// Value_C keeps what the slot's former entry left there. That goes unread, because conditions are
// stored under sub-key 1, while the results in this code use 0 and 2.
void TQxQREvResultCache::AddResult(const String& Key, Integer ObjVersion, Integer SubKey,
                                   const TQxEvalDisplayResult& Value) {
    TQREvResultCacheItem* slot = NextSlot(Key, ObjVersion, SubKey);
    slot->Value_R = Value;
    slot->IsValid = true;
}

// Sub-key 1 is fixed for conditions; ChangeValueCondition, ValueConditionOf and the invalidation
// in EvalCondition must use the same number.
void TQxQREvResultCache::AddCondition(const String& Key, Integer ObjVersion, TQxEvaluationConditionResult Value) {
    TQREvResultCacheItem* slot = NextSlot(Key, ObjVersion, 1);
    slot->Value_C = Value;
    slot->IsValid = true;
}

// Rewrites an entry in place, so a row that is evaluated again and again keeps its one slot and
// pushes no other row out. Meant for use after a lookup gave cfsNotValid; a missing entry raises.
void TQxQREvResultCache::ChangeValueResult(const String& Key, Integer ObjVersion, Integer SubKey,
                                           const TQxEvalDisplayResult& Value) {
    TQREvResultCacheItem* i = Find(Key, ObjVersion, SubKey);
    if (!i) throw Exception(u"Hodnota v cachi nenájdená");
    i->Value_R = Value;
    i->IsValid = true;
}

void TQxQREvResultCache::ChangeValueCondition(const String& Key, Integer ObjVersion,
                                              TQxEvaluationConditionResult Value) {
    TQREvResultCacheItem* i = Find(Key, ObjVersion, 1);
    if (!i) throw Exception(u"Hodnota v cachi nenájdená");
    i->Value_C = Value;
    i->IsValid = true;
}

// The stored value comes back even when it is invalid, so the caller may use it only if AFound is
// cfsValid.
TQxEvalDisplayResult TQxQREvResultCache::ValueResultOf(const String& Key, Integer ObjVersion, Integer SubKey,
                                                       TQREvResultCacheFoundState& AFound) {
    TQREvResultCacheItem* i = Find(Key, ObjVersion, SubKey);
    AFound = !i ? cfsNotFound : i->IsValid ? cfsValid : cfsNotValid;
    if (i) return i->Value_R;
    TQxEvalDisplayResult r;
    r.Data = cUnknownValue;
    return r;
}

// AFound is what tells a stored false from a missing entry, as both return QxECRFalse.
TQxEvaluationConditionResult TQxQREvResultCache::ValueConditionOf(const String& Key, Integer ObjVersion,
                                                                  TQREvResultCacheFoundState& AFound) {
    TQREvResultCacheItem* i = Find(Key, ObjVersion, 1);
    AFound = !i ? cfsNotFound : i->IsValid ? cfsValid : cfsNotValid;
    return i ? i->Value_C : QxECRFalse;
}

bool TQxQREvResultCache::GetIsValid(const String& Key, Integer ObjVersion, Integer SubKey) {
    TQREvResultCacheItem* i = Find(Key, ObjVersion, SubKey);
    return i && i->IsValid;
}

// A missing entry is ignored, so callers can invalidate a row without looking it up first.
void TQxQREvResultCache::SetIsValid(const String& Key, Integer ObjVersion, Integer SubKey, bool AValue) {
    if (TQREvResultCacheItem* i = Find(Key, ObjVersion, SubKey)) i->IsValid = AValue;
}

void TQxQREvResultCache::Clear() {
    // Spares a repeated clear the walk over all slots when nothing was added in between.
    if (fIsClear) return;
    for (auto* item : fItems) Reset(item);
    // Needed along with the resets: the buckets would otherwise still lead to slots that hold
    // nothing.
    std::fill(fBuckets.begin(), fBuckets.end(), nullptr);
    fNewest = -1;
    fIsClear = true;
}

// ---- extender: settings ---------------------------------------------------------------------------------------------
struct TQxColExtender::TRowSource {
    // Null after a failed memory fill, because the dataset may no longer exist by then.
    TDataSet* DataSet = nullptr;
    // The active object of an object dataset, or one loaded through the column's class and field.
    // It supplies the cache key, so without it nothing is cached.
    IPtr<IQxBusinessObject> Object;
    // The dataset's fields as parameters, filled only for expression columns over a dataset that
    // is not a memory one.
    std::unique_ptr<TQxParameters> Params;
    // Filled only for a memory dataset, and handed to the field-list evaluator in place of Object
    // and Params.
    std::unique_ptr<TQxFieldList> Fields;
    bool Memory = false;
    // Holds the same answer that FindRowSource returns: whether there is a row to evaluate.
    bool Go = false;
};

TQxColExtender::TQxColExtender(IQxColumnToColExtenderConnector* AColumn)
    : fColumn(AColumn), fHiddenList(std::make_unique<TStringList>()) {}

TQxColExtender::~TQxColExtender() = default;

HRESULT TQxColExtender::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    // The base interface is answered through IQxColExtender, so a query for it gives the same
    // pointer each time although the class has two interface bases.
    if (iid == IInterface::IID || iid == IQxColExtender::IID) *obj = static_cast<IQxColExtender*>(this);
    else if (iid == IQxColExtenderExt::IID) *obj = static_cast<IQxColExtenderExt*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

// The grid's evaluator of the kind the row needs; before the first evaluation the grid opens its report channel.
template <class T> T* TQxColExtender::GridEvaluator() {
    // T is TQxFieldListEvaluator for memory rows and TQxObjectEvaluator for the others. The
    // exceptions raised here end up as the cell's text in Evaluate and as an unmet condition in
    // EvalCondition.
    IPtr<IQxGridToColumnConnector> grid = fColumn ? fColumn->GetGrid() : nullptr;
    if (!grid) throw Exception(cCannotEvaluate);
    if (grid->GetEvaluator()->ReportChannel().empty()) grid->CreateChannel();
    auto* evaluator = dynamic_cast<T*>(grid->GetEvaluator());
    // a row of another dataset than the grid's, of the other kind
    if (!evaluator) throw Exception(cCannotEvaluate);
    return evaluator;
}

void TQxColExtender::Assign(TPersistent* Source) {
    if (auto* other = dynamic_cast<TQxColExtender*>(Source)) {
        // Called for its effect on the column, whose field name it clears on activation. The
        // IsDesign and ColumnID it may set are overwritten by the copy below.
        SetActive(other->fSettings.Active);
        SetActiveOnSystem(other->fActiveOnSystem);
        TQxColExtenderSettings s = other->fSettings;
        const String expression = s.Expression;
        // The old expression is kept through the bulk copy so that SetExpression still sees a
        // difference. Had the copy brought the new text, the setter would return early and the
        // code list of the old expression would stay.
        s.Expression = fSettings.Expression;
        fSettings = s;
        SetExpression(expression);
        return;
    }
    TPersistent::Assign(Source);
}

// Assigning the value already held does nothing, so the column's field name is cleared only on the
// change to active.
void TQxColExtender::SetActive(bool Value) {
    if (fSettings.Active == Value) return;
    fSettings.Active = Value;
    if (!Value) return;
    // From now on the extender supplies the value, so the column must not stay bound to a field of
    // its own.
    if (fColumn) fColumn->SetFieldName(String());
    fSettings.IsDesign = true;
    if (fColumn && fSettings.ColumnID.empty()) {
        IPtr<IQxGridToColumnConnector> grid = fColumn->GetGrid();
        // An id is made only in the designer and only when there is none, so an existing one stays
        // stable.
        if (grid && grid->GetComponentState().Contains(csDesigning)) fSettings.ColumnID = QRLGuid::CreateNewPacked();
    }
}

// The code list was found through the expression text, so a new text drops it; state 0 makes
// LoadCodeList search again on the next use.
void TQxColExtender::SetExpression(const String& Value) {
    if (fSettings.Expression == Value) return;
    fSettings.Expression = Value;
    fHiddenList->Clear();
    fHiddenState = 0;
}

// Gives the name to look up or evaluate. A linked column on Firm_ID with display type uddtRol and
// linked field Name gives "Firm_ID.Name"; with the other display types it is just "Firm_ID".
String TQxColExtender::GetProperDBMeaning() const {
    const String base = fSettings.ColumnType == udtLinked ? fSettings.FieldName : fSettings.Expression;
    return fSettings.DisplayType == uddtRol ? base + u"." + fSettings.DisplayLinkedField : base;
}

TDataSet* TQxColExtender::GridDataSet() {
    IPtr<IQxGridToColumnConnector> grid = fColumn ? fColumn->GetGrid() : nullptr;
    return grid ? grid->GetDataSet() : nullptr;
}

void TQxColExtender::ClearCache() {
    if (fCache) fCache->Clear();
}

// Invalidates the row's entries instead of removing them, so the next evaluation rewrites them in
// place. If the row's object cannot be determined, the whole cache goes.
void TQxColExtender::ClearCacheOnCurrentRow() {
    if (!fCache) return;
    auto* ods = dynamic_cast<TQxCustomObjectDataSet*>(GridDataSet());
    IPtr<IQxBusinessObject> current = ods ? ods->CurrentObject() : nullptr;
    if (!current) {
        fCache->Clear();
        return;
    }
    // Sub-key 0 is the displayed value, 1 the condition and 2 the background colour.
    for (Integer sub = 0; sub <= 2; ++sub) fCache->SetIsValid(current->GetOID(), current->GetVersion(), sub, false);
}

// ---- extender: evaluation -------------------------------------------------------------------------------------------
bool TQxColExtender::FindRowSource(TDataSet* ADataset, TRowSource& S) {
    // Chooses among three sources: the active object for linked and counted columns, a field list
    // for a memory dataset, and otherwise parameters with an optional object. An unsuitable
    // dataset raises, while a false result only means that there is no row to show.
    S.DataSet = ADataset ? ADataset : GridDataSet();
    // no dataset is no object dataset either, and gives an expression no row: the text says it cannot be done
    if (!S.DataSet) throw Exception(cCannotEvaluate);
    if (fSettings.ColumnType == udtLinked || fSettings.ColumnType == udtCounted) {
        auto* ods = dynamic_cast<TQxCustomObjectDataSet*>(S.DataSet);
        if (!ods) throw Exception(cCannotEvaluate);
        // With no active object, as when there is no row, the result is false and the cell stays
        // without a value instead of showing an error.
        S.Object = ods->ActiveObject();
        S.Go = S.Object != nullptr;
        return S.Go;
    }
    if (QxGridIsMemoryDataset(S.DataSet)) {
        S.Memory = true;
        S.Fields = std::make_unique<TQxFieldList>();
        // the dataset's question for a field's class may free the dataset, or the grid with this column and
        // its settings: the fill reads copies
        const TSurvival self(this);
        const String fieldName = fSettings.FieldName, cls = fSettings.BusinessObjectCLSID;
        // The column is tested after the fill, because the fill can succeed and still have
        // destroyed it. After false, Evaluate and EvalCondition return without touching a member.
        if (!QxGridFillMemoryFieldList(S.DataSet, S.Fields.get(), fieldName, cls) || !self) {
            S.DataSet = nullptr;
            S.Go = false;
            return false;
        }
        S.Go = true;
        return true;
    }
    S.Params = std::make_unique<TQxParameters>();
    // Fields for which no parameter is made are skipped, so an expression can use only those that
    // have one.
    for (Integer i = 0; i < S.DataSet->FieldCount(); ++i)
        if (TQxParameter* p = FieldToParameter(S.DataSet->Fields()->Fields(i))) S.Params->Add(p);
    S.Go = true;
    // With both a field and a class set, the expression also gets the object that the field's OID
    // refers to.
    if (!Trim(fSettings.FieldName).empty() && IsClassID(fSettings.BusinessObjectCLSID)) {
        const String oid = S.DataSet->FieldByName(fSettings.FieldName)->AsString();
        // An OID of the wrong length, such as that of an empty reference, counts as no row;
        // nothing is loaded and the cell stays without a value.
        if (!CFxOID::IsValidLength(oid)) {
            S.Go = false;
            return false;
        }
        IPtr<IQxGridToColumnConnector> grid = fColumn ? fColumn->GetGrid() : nullptr;
        auto* qx = grid ? dynamic_cast<TQxDBGrid*>(grid->GetInstance()) : nullptr;
        IPtr<IQxObjectSpace> space = qx ? qx->GetObjectSpace() : nullptr;
        // Without an object space the evaluation goes on with the parameters alone, and its result
        // is not cached.
        if (space) {
            S.Object = space->CreateObject(fSettings.BusinessObjectCLSID);
            // The object is loaded even when its result is already cached, because the cache key
            // includes its id and version.
            if (S.Object) S.Object->Load(oid, nullptr);
        }
    }
    return S.Go;
}

// Returns an empty result when there is no row, and turns errors into the cell's text. An error
// leaves before the result is stored, so it is never cached and the next paint tries again.
TQxEvalDisplayResult TQxColExtender::Evaluate(const String& AExpression, Integer ASubKey, TDataSet* ADataset) {
    TQxEvalDisplayResult result;
    try {
        TRowSource src;
        if (!FindRowSource(ADataset, src)) return result;
        // The cache is created on first need with the size from the settings. At zero or below
        // none is made, and every paint evaluates anew.
        if (!fCache && !src.Memory) {
            const Integer size = TalmyrSettings().UserDefinedColumnsCache;
            if (size > 0) fCache = std::make_unique<TQxQREvResultCache>(size);
        }
        // Memory datasets have no objects, so nothing of theirs is cached.
        const bool cached = fCache && src.Object;
        String oid;
        Integer version = 0;
        TQREvResultCacheFoundState found = cfsNotFound;
        if (cached) {
            oid = src.Object->GetOID();
            version = src.Object->GetVersion();
            // While the selected row is being edited, its values can change under the same version
            // number, so the stored display value has to be worked out again.
            if (EditState(src.DataSet) && fGridDrawState.Contains(gdSelected)) fCache->SetIsValid(oid, version, 0, false);
            TQxEvalDisplayResult hit = fCache->ValueResultOf(oid, version, ASubKey, found);
            // An invalid hit is not used, but found keeps the state and later decides between
            // rewriting the entry and adding one.
            if (found == cfsValid) return hit;
        }
        TQxEvalDisplayResult raw;
        const TQxUserDefColDisplayType dt = fSettings.DisplayType;
        const bool withDates = dt == uddtDefault || dt == uddtRol;
        // Only the default and uddtRol types hand their mask to the evaluator. The date type
        // applies it afterwards in ResultDateTime, and the rest evaluate with an empty mask.
        const String mask = withDates ? fSettings.DisplayMask : String();
        if (src.Memory) {
            auto* evaluator = GridEvaluator<TQxFieldListEvaluator>();
            raw = withDates ? evaluator->EvalDisplayWithDateTimeOption(src.Fields.get(), AExpression, mask)
                            : evaluator->EvalDisplay(src.Fields.get(), AExpression, mask);
        } else {
            auto* evaluator = GridEvaluator<TQxObjectEvaluator>();
            raw = withDates ? evaluator->EvalDisplayWithDateTimeOption(src.Object, src.Params.get(),
                                                                              AExpression, mask)
                            : evaluator->EvalDisplay(src.Object, src.Params.get(), AExpression, mask);
        }
        // The raw result is converted before it is stored, so the cache holds finished display
        // values and a hit needs no formatting.
        if (dt == uddtPercent) raw.ResultPercent(result);
        else if (dt == uddtDateTime) raw.ResultDateTime(result, fSettings.DisplayMask);
        else raw.Result(result);
        if (cached) {
            // Rewriting an invalid entry keeps an edited row in one slot however often it is
            // repainted; adding each time would fill the ring with copies of it.
            if (found == cfsNotValid) fCache->ChangeValueResult(oid, version, ASubKey, result);
            else fCache->AddResult(oid, version, ASubKey, result);
        }
    } catch (const ETCPDisconnected&) {
        // A lost connection must reach the caller and not end up as text in a cell.
        throw;
    } catch (const Exception& e) {
        // Starts from a fresh result, so nothing half-converted mixes with the error text.
        result = TQxEvalDisplayResult();
        result.Data = Format(u"Chyba (%s)", {e.Message()});
    }
    return result;
}

// Works like Evaluate but caches under sub-key 1. Any exception, a lost connection included,
// counts as an unmet condition, so the cell takes its ordinary format.
bool TQxColExtender::EvalCondition() {
    try {
        TRowSource src;
        if (!FindRowSource(nullptr, src)) return false;
        if (!fCache && !src.Memory) {
            const Integer size = TalmyrSettings().UserDefinedColumnsCache;
            if (size > 0) fCache = std::make_unique<TQxQREvResultCache>(size);
        }
        const bool cached = fCache && src.Object;
        String oid;
        Integer version = 0;
        TQREvResultCacheFoundState found = cfsNotFound;
        if (cached) {
            oid = src.Object->GetOID();
            version = src.Object->GetVersion();
            if (EditState(src.DataSet) && fGridDrawState.Contains(gdSelected)) fCache->SetIsValid(oid, version, 1, false);
            const TQxEvaluationConditionResult hit = fCache->ValueConditionOf(oid, version, found);
            // Only QxECRTrue counts as met; every other stored outcome is treated as false.
            if (found == cfsValid) return hit == QxECRTrue;
        }
        TQxEvalConditionResult raw;
        if (src.Memory) {
            auto* evaluator = GridEvaluator<TQxFieldListEvaluator>();
            raw = evaluator->EvalCondition(src.Fields.get(), fSettings.Condition);
        } else {
            auto* evaluator = GridEvaluator<TQxObjectEvaluator>();
            raw = evaluator->EvalCondition(src.Object, src.Params.get(), fSettings.Condition);
        }
        // Starts as false, so the condition is unmet unless Result sets it to true.
        TQxEvaluationConditionResult value = QxECRFalse;
        raw.Result(value);
        if (cached) {
            if (found == cfsNotValid) fCache->ChangeValueCondition(oid, version, value);
            else fCache->AddCondition(oid, version, value);
        }
        return value == QxECRTrue;
    } catch (...) {
        return false;
    }
}

// Sub-key 2 keeps the colour result apart from the displayed value of the same row. The preset
// QxEvalNoColor covers an evaluation that gives no colour.
Integer TQxColExtender::EvalExpressionBackColor() {
    Integer colour = QxEvalNoColor;
    Evaluate(fSettings.ExpressionBackColor, 2, nullptr).ResultBackColor(colour);
    return colour;
}

// Counted and expression columns are evaluated; linked ones read the dataset field directly when
// there is one. The result carries the text and also the boolean or number that the check and
// percent painters need.
TQxEvalDisplayResult TQxColExtender::GetDisplayValue(TDataSet* ADataset) {
    TQxEvalDisplayResult v;
    v.Data = cUnknownValue;
    TDataSet* ds = ADataset ? ADataset : GridDataSet();
    // Copied before the evaluation because it is read again afterwards, when the column and its
    // settings may be gone.
    const TQxUserDefColDisplayType dt = fSettings.DisplayType;
    // the evaluation and the field's text run handlers that may free the grid with this column: the value is
    // then all that is left
    const TSurvival self(this);
    if (fSettings.ColumnType != udtLinked) {
        v = Evaluate(GetProperDBMeaning(), 0, ds);
    } else {
        // A name such as "Firm_ID.Name" usually matches no dataset field; it is then evaluated as
        // a path from the row's object.
        TField* field = ds ? ds->FindField(GetProperDBMeaning()) : nullptr;
        if (!field) {
            v = Evaluate(GetProperDBMeaning(), 0, ds);
        } else {
            // Needed only for the direct read: evaluated values report protection through
            // ExceptionType, which is tested at the end.
            auto* protection = dynamic_cast<IQxDatasetDataProtection*>(ds);
            if (protection && !protection->Accessible(field->FieldName(), String())) {
                v.Data = cProtected;
                return v;
            }
            const TFieldType ft = field->DataType();
            switch (dt) {
            case uddtDefault:
            case uddtRol:
                // The order of the tests matters: a mask applies to numeric fields only, and a
                // date field holding zero shows as empty before the general DisplayText could
                // format it.
                if (!fSettings.DisplayMask.empty() &&
                    (ft == ftSmallint || ft == ftInteger || ft == ftWord || ft == ftFloat || ft == ftCurrency ||
                     ft == ftBCD || ft == ftLargeint))
                    v.Data = QRLFloat::FormatFloat(fSettings.DisplayMask, field->AsFloat());
                else if ((dynamic_cast<TDateField*>(field) || dynamic_cast<TDateTimeField*>(field)) &&
                         field->AsFloat() == 0)
                    v.Data.clear();
                else if (dynamic_cast<TBlobField*>(field))
                    v.Data = field->AsString();
                else
                    v.Data = field->DisplayText();
                break;
            case uddtCheck:
                // A field that is neither boolean nor integer stays at the unchecked text.
                v.Data = u"Nie";
                if (dynamic_cast<TBooleanField*>(field)) v.DataBool = field->AsBoolean();
                else if (dynamic_cast<TIntegerField*>(field)) v.DataBool = field->AsInteger() != 0;
                if (v.DataBool) v.Data = u"Áno";
                break;
            case uddtPercent:
                if (dynamic_cast<TNumericField*>(field)) {
                    // DataExt keeps the fraction for the bar while Data gets the rounded text:
                    // 0.256 is drawn as 0.256 and shown as "26%". Trim removes the padding of the
                    // ten-character format.
                    v.DataExt = field->AsFloat();
                    v.Data = Trim(Format(u"%10.0f%%", {field->AsFloat() * 100}));
                }
                break;
            case uddtDateTime:
                // For any other field type the unknown-value text set at the start stays.
                if (dynamic_cast<TDateTimeField*>(field) || dynamic_cast<TDateField*>(field)) {
                    v.DataExt = field->AsDateTime();
                    v.Data = FormatDateTime(fSettings.DisplayMask, field->AsDateTime(), FormatSettings);
                }
                break;
            case uddtDifferenceInQuantity:
                if (dynamic_cast<TFloatField*>(field)) {
                    v.DataExt = field->AsFloat();
                    // The sign stays in the text here; DrawDifference splits it off when painting.
                    v.Data = field->DisplayText();
                }
                break;
            }
        }
    }
    // Protection comes first so that a check column cannot turn a hidden value into Áno or Nie.
    // The code list reads the settings, so it is applied only while the column still exists.
    if (v.ExceptionType == QxEvETDataProtection) v.Data = cProtected;
    else if (dt == uddtCheck) v.Data = v.DataBool ? u"Áno" : u"Nie";
    else if (self) ApplyCodeList(v.Data);
    return v;
}

// fHiddenState is 0 before the search, 1 when it was made without finding a list, and 2 when
// fHiddenList can be used.
void TQxColExtender::LoadCodeList() {
    if (fHiddenState != 0) return;
    // Set before the search so that every early return below counts as a final answer; otherwise
    // each painted cell would repeat the search.
    fHiddenState = 1;
    auto* ods = dynamic_cast<TQxCustomObjectDataSet*>(GridDataSet());
    const String& e = fSettings.Expression;
    // Only a plain attribute or dotted path can name a code-list field: "Owner_ID.X_Kind" goes on,
    // while "X_Kind+1" stops here.
    if (!ods || e.size() >= 32 || e.find_first_of(u" +-()*/") != String::npos) return;
    IPtr<IQxGridToColumnConnector> grid = fColumn ? fColumn->GetGrid() : nullptr;
    IPtr<IQxObjectSpace> space = grid ? grid->GetObjectSpace() : nullptr;
    if (!space) return;
    TGUID cls = ods->GetBusinessObjectCLSID();
    String attribute = e;
    // The part after the last dot is the attribute and the rest leads to its class. In
    // "Owner_ID.Firm_ID.X_Kind" the walk goes through Owner_ID and Firm_ID and then looks for
    // X_Kind.
    const size_t dot = e.rfind(u'.');
    if (dot != String::npos) {
        attribute = e.substr(dot + 1);
        String path = e.substr(0, dot);
        try {
            while (!path.empty()) {
                const size_t p = path.find(u'.');
                const String segment = p == String::npos ? path : path.substr(0, p);
                path = p == String::npos ? String() : path.substr(p + 1);
                // Each step asks an object of the class reached so far for the class behind the
                // next segment, so the segments must be taken from left to right.
                IPtr<IQxBusinessData> data = Supports<IQxBusinessData>(space->CreateObject(cls));
                cls = data ? data->GetFieldClassID(segment) : TGUID{};
            }
        } catch (const Exception&) {
            // A path that cannot be followed gives the null class and no error, as the raw value
            // can still be shown.
            cls = TGUID{};
        }
    }
    // Compared in upper case, so "x_Kind" passes as well; attributes without one of the four
    // prefixes get no code list.
    const String prefix = UpperCase(attribute.substr(0, 2));
    if (prefix != u"S_" && prefix != u"U_" && prefix != u"X_" && prefix != u"Y_") return;
    if (prefix == u"X_" || prefix == u"Y_") {
        IPtr<IQxBusinessClassReplacement> replacement =
            AppContextSupports<IQxBusinessClassReplacement>(GetTopAppContext());
        // For a class with a replacement, the X_ and Y_ fields are looked up on the replacement
        // class instead of on the class itself.
        if (replacement && replacement->GetReplacement(cls)) cls = CLSID_QxUserFieldsReplacementClass;
    }
    if (QRLGuid::IsNull(cls)) return;
    // Only the field's description is needed, so a dummy object will do and no row is loaded.
    IPtr<IQxBusinessData> dummy = Supports<IQxBusinessData>(space->GetDummyObject(cls));
    PQxBusinessFieldDescRecord desc = nullptr;
    if (!dummy || !dummy->FindFieldDesc(attribute, desc) || !desc) return;
    IPtr<IQxUserFieldDefinition> definition = Supports<IQxUserFieldDefinition>(desc->UserFieldDef2);
    QX_ASSERT(definition != nullptr);
    const Integer kind = definition->GetUserFieldKind();
    if (kind < 1 || kind > 3) return;
    fHiddenList->SetText(definition->GetCodeListText());
    fHiddenStartValue = definition->GetFirstCode();
    // An empty list leaves the state at 1, and the column then shows the bare value.
    if (fHiddenList->Count() > 0) fHiddenState = 2;
}

// Empty text is left alone, because CountedText cannot read it as a number and would report it as
// not found.
void TQxColExtender::ApplyCodeList(String& AData) {
    if (fSettings.ColumnType != udtCounted) return;
    LoadCodeList();
    if (fHiddenState != 2 || AData.empty()) return;
    AData = CountedText(AData, fHiddenList.get(), fHiddenStartValue);
}

// Maps a code to its text by its distance from the first code. With first code 1 and three
// entries, "2" gives the second entry, "0" gives empty text, and "5" or "abc" gives the not-found
// text.
String TQxColExtender::CountedText(const String& AData, TStrings* AList, Integer AFirstCode) {
    Integer v = 0;
    if (!TryStrToInt(AData, v)) return NotFound(AData);
    if (v == 0 && AFirstCode != 0) return String();
    const Int64 last = Int64(AFirstCode) + AList->Count() - 1;  // a list may start near the top of the range
    // If the first code is negative, only positive values are looked up: starting from -2, the
    // value 1 takes index 3, while -1 is reported as not found.
    if ((v > 0 || AFirstCode >= 0) && v >= AFirstCode && v <= last) return AList->Strings(v - AFirstCode);
    return NotFound(IntToStr(v));
}

// ---- extender: painting ---------------------------------------------------------------------------------------------
bool TQxColExtender::Highlighted() {
    IPtr<IQxGridToColumnConnector> g = fColumn->GetGrid();
    // The active record's index is one below its grid row, so record 2 matches row 3.
    const bool current = g->GetActiveRecord() + 1 == g->GetRow();
    return g->Focused() && (fGridDrawState.Contains(gdSelected) || fGridDrawState.Contains(gdFocused) || current);
}

bool TQxColExtender::OwnColours() {
    // False only for the selected, focused or current cell of a grid without focus. In a grid with
    // focus it is also true for highlighted cells, which is why the painters test Highlighted
    // first.
    IPtr<IQxGridToColumnConnector> g = fColumn->GetGrid();
    const bool current = g->GetActiveRecord() + 1 == g->GetRow();
    return g->Focused() ||
           (!fGridDrawState.Contains(gdSelected) && !fGridDrawState.Contains(gdFocused) && !current);
}

// DrawText and DrawCheck leave the ordinary background of a marked row as the grid set it.
bool TQxColExtender::RowMarked() { return fColumn->GetGrid()->ActiveRowSelected(); }

// The sequence matters: first fonts and colours, then the position, because bold changes the
// measured text width, and last the background and the text.
void TQxColExtender::DrawText(const TRect& ARect, const String& AText) {
    IPtr<IQxGridToColumnConnector> g = fColumn->GetGrid();
    TCanvas* c = g->GetCanvas();
    const Integer s = c->TextWidth(u" ");
    const Integer dy = (ARect.Height() - c->TextHeight(AText)) / 2;
    Integer back = -1;
    const bool marked = RowMarked();
    const bool own = OwnColours();
    if (Highlighted()) {
        g->DefaultDrawColumnCell(ARect, fColumn->GetIndex(), fColumn->GetInstance(), fGridDrawState);
    } else if (!marked) {
        const bool cond = fSettings.ConditionalFormat && EvalCondition();
        TFontStyles style = c->Font()->Style();
        // A met condition replaces the ordinary format and does not add to it: with CondBold off,
        // the Bold setting is ignored for that cell. Styles already in the font are kept.
        if (cond ? fSettings.CondBold : fSettings.Bold) style.Include(fsBold);
        if (cond ? fSettings.CondItalic : fSettings.Italic) style.Include(fsItalic);
        c->Font()->SetStyle(style);
        if ((cond ? fSettings.IsCondForeColor : fSettings.IsForeColor) && own)
            c->Font()->SetColor(TColor(cond ? fSettings.CondForeColor : fSettings.ForeColor));
        if (cond ? fSettings.IsCondBackColor : fSettings.IsBackColor)
            back = cond ? fSettings.CondBackColor : fSettings.BackColor;
        // The expression takes precedence over both fixed background colours, even when it gives
        // no colour.
        if (!Trim(fSettings.ExpressionBackColor).empty()) back = EvalExpressionBackColor();
        if (back != -1 && !fSettings.BackFillRectangle && own) c->Brush()->SetColor(TColor(back));
    }
    // Highlighted and marked cells skip the block above, so the colour is fetched here for them; a
    // rounded box is drawn on those rows too.
    if (fSettings.BackFillRectangle && !Trim(fSettings.ExpressionBackColor).empty()) back = EvalExpressionBackColor();
    Integer x = ARect.Left + s;
    const TAlignment align = fColumn->GetAlignment();
    // In a cell 100 pixels wide with text of 40 and a space of 4, right alignment starts at 56 and
    // centring at 30.
    if (align == taRightJustify) x = ARect.Right - c->TextWidth(AText) - s;
    else if (align == taCenter) x = ARect.Left + ARect.Width() / 2 - c->TextWidth(AText) / 2;
    if (fSettings.BackFillRectangle) {
        // The canvas is shared with the grid, so the pen and brush colours are put back once the
        // box is drawn.
        const TColor pen = c->Pen()->Color(), brush = c->Brush()->Color();
        if (back != -1) {
            c->Pen()->SetColor(TColor(back));
            c->Brush()->SetColor(TColor(back));
            c->RoundRect(ARect.Left + 3, ARect.Top + 3, ARect.Right - 3, ARect.Bottom - 3, 3, 3);
        }
        c->Pen()->SetColor(pen);
        c->Brush()->SetColor(brush);
        // Text painted with a solid brush would cover the box behind it; the solid style is
        // restored afterwards.
        c->Brush()->SetStyle(bsClear);
        if (fSettings.IsForeColor) c->Font()->SetColor(TColor(fSettings.ForeColor));
        c->TextOut(x, ARect.Top + dy, AText);
        c->Brush()->SetStyle(bsSolid);
    } else {
        // The whole cell takes the brush, not only the text's box.
        if (!Highlighted()) c->FillRect(ARect);
        c->TextRect(ARect, x, ARect.Top + dy, AText);
    }
}

// AAvailable is false for a protected value, which gets the mixed or inactive box so that it does
// not pass for unchecked.
void TQxColExtender::DrawCheck(const TRect& ARect, bool AChecked, bool AAvailable) {
    IPtr<IQxGridToColumnConnector> g = fColumn->GetGrid();
    TCanvas* c = g->GetCanvas();
    const bool marked = RowMarked();
    const bool styled = StyleServices() && StyleServices()->Enabled();
    if (Highlighted()) {
        c->Brush()->SetColor(styled ? StyleColor(marked ? u"zcl_ActiveSelectedRecordHavingFocusBack"
                                                        : u"zcl_ActiveRecordHavingFocusBack",
                                                 clHighlight)
                                    : clHighlight);
        c->FillRect(ARect);
    } else if (OwnColours() && !marked) {
        // The conditional colour goes before the column's own, and the grid's colour is used when
        // neither applies. The condition is evaluated only if it could change the colour.
        TColor back = g->GetColor();
        if (fSettings.ConditionalFormat && fSettings.IsCondBackColor && EvalCondition())
            back = TColor(fSettings.CondBackColor);
        else if (fSettings.IsBackColor)
            back = TColor(fSettings.BackColor);
        c->Brush()->SetColor(back);
        c->FillRect(ARect);
    }
    const Integer size = 14;
    const Integer space = c->TextWidth(u" ");
    // Centred by default: a cell 50 pixels wide puts the 14-pixel box at offset 18. In a cell
    // narrower or lower than the box, it starts at the cell's edge.
    Integer left = ARect.Left + (ARect.Width() - size) / 2;
    const TAlignment align = fColumn->GetAlignment();
    if (align == taLeftJustify) left = ARect.Left + space;
    else if (align == taRightJustify) left = ARect.Right - size - space;
    if (size > ARect.Width()) left = ARect.Left;
    const Integer top = size > ARect.Height() ? ARect.Top : ARect.Top + (ARect.Height() - size) / 2;
    const TRect box(left, top, left + size, top + size);
    TCustomStyleServices* s = StyleServices();
    if (styled && !s->IsSystemStyle()) {
        // the style's own glyph at its real size, one pixel to the left, never outside the box
        const TThemedElementDetails details = s->GetElementDetails(
            !AAvailable ? tbCheckBoxMixedNormal : AChecked ? tbCheckBoxCheckedNormal : tbCheckBoxUncheckedNormal);
        // Preset to the box size, and set to it again if the query fails or reports an empty
        // glyph.
        TSize glyph{size, size};
        if (!s->GetElementSize(c->Handle(), details, &box, esActual, glyph, 0) || glyph.cx <= 0 || glyph.cy <= 0)
            glyph = TSize{size, size};
        const TRect at(left - 1, top, left - 1 + glyph.cx, top + glyph.cy);
        s->DrawElement(c->Handle(), details, at, &box, 0);
        return;
    }
    Cardinal state = DFCS_BUTTONCHECK;
    if (!AAvailable) state |= DFCS_INACTIVE;
    if (AChecked) state |= DFCS_CHECKED;
    DrawFrameControl(c->Handle(), box, DFC_BUTTON, state);
}

// Paints the bar first, then the rest of the cell, then the optional text on top. AFraction is 1
// for a full bar.
void TQxColExtender::DrawPercent(const TRect& ARect, double AFraction, const String& AText) {
    IPtr<IQxGridToColumnConnector> g = fColumn->GetGrid();
    TCanvas* c = g->GetCanvas();
    c->Brush()->SetColor(g->GetColor());
    c->FillRect(ARect);
    // In floating point: a share far past 100 % wrapped round through an integer into a short or empty bar.
    const Integer width = ARect.Right - ARect.Left;
    // The number of pixels left empty on the right: for a width of 200, 0.25 gives 150 and 1.2
    // gives -40, which counts as over. 1.001 rounds to zero and is still just a full bar.
    double drop = std::round(width * (1 - AFraction));
    // A value that is not a number draws an empty bar; it would otherwise reach the integer
    // conversion below.
    if (std::isnan(drop)) drop = width;
    const bool over = drop < 0;
    // A strongly negative fraction would give a number too large for Integer, so it is capped one
    // pixel past the width, which already means an empty bar.
    const Integer right = over ? ARect.Right : ARect.Right - Integer(std::min(drop, double(width) + 1));
    TRect bar(ARect.Left + 1, ARect.Top + 1, right - 1, ARect.Bottom - 1);
    // The one-pixel margins would turn a bar near zero inside out, so it is reduced to zero width.
    if (bar.Right < bar.Left) bar.Right = bar.Left;
    TColor colour;
    // Going over 100 % takes precedence over the conditional and fixed colours.
    if (over) colour = fSettings.IsOver100Color ? TColor(fSettings.Over100Color) : StyleColor(u"zcl_SignalColor_Red", clRed);
    else if (fSettings.ConditionalFormat && fSettings.IsCondForeColor && EvalCondition())
        colour = TColor(fSettings.CondForeColor);
    else if (fSettings.IsForeColor) colour = TColor(fSettings.ForeColor);
    else colour = StyleColor(u"zcl_SignalColor_Green", clGreen);
    c->Brush()->SetColor(colour);
    c->FillRect(bar);
    c->Brush()->SetColor(fSettings.IsBackColor ? TColor(fSettings.BackColor) : g->GetColor());
    // Starts where the bar ends, so together they cover the inner cell without overlapping.
    c->FillRect(TRect(bar.Right, ARect.Top + 1, ARect.Right - 1, ARect.Bottom - 1));
    if (over) {
        const Integer R = ARect.Right - 1, T = ARect.Top + 1, B = ARect.Bottom - 1;
        c->Pen()->SetColor(clWindow);
        // filled with the rest's colour, so a notch shows in the bar's end
        c->Polygon({TPoint(R - 5, T), TPoint(R - 1, T), TPoint(R - 1, B - 1), TPoint(R - 5, B - 1),
                    TPoint(R - 1, T + (B - T - 1) / 2), TPoint(R - 5, T)});
    }
    if (fSettings.DisplayPercent) {
        c->Brush()->SetStyle(bsClear);
        c->Font()->SetColor(clWindowText);
        c->TextOut(ARect.Left + (ARect.Width() - c->TextWidth(AText)) / 2 + 1,
                   ARect.Top + (ARect.Height() - c->TextHeight(AText)) / 2, AText);
        c->Brush()->SetStyle(bsSolid);
    }
}

// Puts the sign at the cell's left edge apart from the number: "-12.5" is drawn as "12.5" in the
// column's alignment with "-" on the left.
void TQxColExtender::DrawDifference(const TRect& ARect, const String& AText) {
    String unsignedText = AText;
    if (const size_t p = unsignedText.find(u'-'); p != String::npos) unsignedText.erase(p, 1);
    DrawText(ARect, unsignedText);
    String sign;
    // The plus needs a digit other than zero, so "0.00" gets no sign.
    if (AText.find(u'-') != String::npos) sign = u"-";
    else if (AText.find_first_of(u"123456789") != String::npos) sign = u"+";
    if (sign.empty()) return;
    TCanvas* c = fColumn->GetGrid()->GetCanvas();
    // Measured after DrawText, whose bold or italic font also applies to the sign.
    const Integer s = c->TextWidth(u" ");
    const TRect clip(ARect.Left + s, ARect.Top, ARect.Left + s + s + c->TextWidth(sign), ARect.Bottom);
    c->Brush()->SetStyle(bsClear);
    c->TextRect(clip, ARect.Left + s, ARect.Top + 2, sign);
    c->Brush()->SetStyle(bsSolid);
}

void TQxColExtender::Draw(const TRect& ARect, TGridDrawState AState) {
    // Stored before anything else, because the evaluation and the painters read it for edit and
    // highlight decisions.
    fGridDrawState = AState;
    IPtr<IQxGridToColumnConnector> g = fColumn ? fColumn->GetGrid() : nullptr;
    if (!g) return;
    TCanvas* c = g->GetCanvas();
    const String own = fColumn->GetFieldName();
    // A field name with a leading "$" shows two fields in one cell: "$Code$Name" splits into Code
    // and Name.
    if (fActiveOnSystem && own.size() > 1 && own[0] == u'$') {
        String rest = own.substr(1);
        const size_t p = rest.find(u'$');
        const String nameA = p == String::npos ? rest : rest.substr(0, p);
        const String nameB = p == String::npos ? String() : rest.substr(p + 1);
        TDataSet* ds = GridDataSet();
        // without a dataset the pair has no fields to show: its cell is painted empty
        if (!ds) {
            DrawText(ARect, String());
            return;
        }
        TField* fa = ds->FieldByName(nameA);
        TField* fb = ds->FieldByName(nameB);
        String a = fa->DisplayText();
        const String b = fb->DisplayText();
        // Called with empty text so that the cell gets its background and font before the two
        // texts go on top.
        DrawText(ARect, String());
        // Half the width of "Wy" stands for one character: at 16 pixels and a display width of 10,
        // the second field gets 80.
        const Integer wb = Integer(std::lround(double(c->TextWidth(u"Wy")) * fb->DisplayWidth() / 2.0));
        while (ARect.Right - ARect.Left - wb - c->TextWidth(a) - 6 < 0 && !a.empty()) a.erase(0, 1);
        // The first text lost characters from its front until it fitted, so its end stays visible.
        // The remainder pushes it against the second field: 200 - 80 - 50 - 6 leaves 64 pixels
        // before it.
        const Integer remainder = ARect.Right - ARect.Left - wb - c->TextWidth(a) - 6;
        const Integer top = ARect.Top + (ARect.Height() - c->TextHeight(u"Wy")) / 2;
        c->Brush()->SetStyle(bsClear);
        c->TextOut(ARect.Left + remainder, top, a);
        c->TextOut(ARect.Right - wb - 2, top, b);
        c->Brush()->SetStyle(bsSolid);
        return;
    }
    // the value's handlers may free the grid with this column: the grid is not held across them
    g = nullptr;
    const TSurvival self(this);
    const TQxEvalDisplayResult v = GetDisplayValue(nullptr);
    // The grid is fetched again, because the evaluation may also have separated the column from
    // it.
    if (!self || !(g = fColumn ? fColumn->GetGrid() : nullptr)) return;
    auto* grid = dynamic_cast<TQxDBGrid*>(g->GetInstance());
    // The hook runs after the value is known and before the painting, so what it sets on the
    // canvas is in place when the painters start. It receives the grid and canvas pointers as
    // integers.
    if (IPtr<IQxObjectSpace> space = grid ? grid->GetObjectSpace() : nullptr) {
        if (IPtr<IQxContext> context = CreateContextFromCache(IPtr<IInterface>(space))) {
            Variant params = VarArrayOf({Variant(Int64(NativeInt(grid))), Variant(Int64(NativeInt(c)))});
            FireSysEventHook(context, u"CanvasForUserDefColumn_Hook", params);
        }
    }
    const TQxUserDefColDisplayType dt = fSettings.DisplayType;
    // The value itself is not passed on: a check column gets an unavailable box and every other
    // type the protection text.
    if (v.ExceptionType == QxEvETDataProtection) {
        if (dt == uddtCheck) DrawCheck(ARect, false, false);
        else DrawText(ARect, cProtected);
        return;
    }
    switch (dt) {
    case uddtCheck: DrawCheck(ARect, v.DataBool, true); break;
    case uddtPercent: DrawPercent(ARect, v.DataExt, v.Data); break;
    case uddtDifferenceInQuantity: DrawDifference(ARect, v.Data); break;
    default: DrawText(ARect, v.Data); break;
    }
}

// ---- published settings ---------------------------------------------------------------------------------------------

QX_TYPEINFO_ENUM(TQxUserDefColType, udtLinked, udtCounted, udtExpression)
QX_TYPEINFO_ENUM(TQxUserDefColDisplayType, uddtDefault, uddtCheck, uddtPercent, uddtRol, uddtDateTime,
                 uddtDifferenceInQuantity)

// Every setting defaults to false, zero or empty: only the others are stored.
const TPublishedInfo* TQxColExtender::QxPublishedInfo() {
    return QxPublish<TQxColExtender>([](TPublisher<TQxColExtender>& p) {
        using T = TQxColExtender;
        p.Property(u"Active", &T::Active, &T::SetActive).Default(false);
        p.Property(u"IsSystem", &T::GetIsSystem, &T::SetIsSystem).Default(false);
        p.Property(u"IsDesign", &T::GetIsDesign, &T::SetIsDesign).Default(false);
        p.Property(u"ColumnID", &T::GetColumnID, &T::SetColumnID);
        // udtLinked and uddtDefault are the first names in the enum lists above, in line with
        // defaults of zero.
        p.Property(u"ColumnType", &T::GetColumnType, &T::SetColumnType).Default(udtLinked);
        p.Property(u"DisplayType", &T::GetDisplayType, &T::SetDisplayType).Default(uddtDefault);
        p.Property(u"FieldName", &T::GetFieldName, &T::SetFieldName);
        // Goes through SetExpression, so an expression set by name also discards the old code
        // list.
        p.Property(u"Expression", &T::Expression, &T::SetExpression);
        p.Property(u"DisplayLinkedField", &T::GetDisplayLinkedField, &T::SetDisplayLinkedField);
        p.Property(u"ConditionalFormat", &T::GetConditionalFormat, &T::SetConditionalFormat).Default(false);
        p.Property(u"Condition", &T::GetCondition, &T::SetCondition);
        p.Property(u"IsCondForeColor", &T::GetIsCondForeColor, &T::SetIsCondForeColor).Default(false);
        p.Property(u"CondForeColor", &T::GetCondForeColor, &T::SetCondForeColor).Default(0);
        p.Property(u"IsCondBackColor", &T::GetIsCondBackColor, &T::SetIsCondBackColor).Default(false);
        p.Property(u"CondBackColor", &T::GetCondBackColor, &T::SetCondBackColor).Default(0);
        p.Property(u"ExpressionBackColor", &T::GetExpressionBackColor, &T::SetExpressionBackColor);
        p.Property(u"BackFillRectangle", &T::GetBackFillRectangle, &T::SetBackFillRectangle).Default(false);
        p.Property(u"CondBold", &T::GetCondBold, &T::SetCondBold).Default(false);
        p.Property(u"CondItalic", &T::GetCondItalic, &T::SetCondItalic).Default(false);
        p.Property(u"IsForeColor", &T::GetIsForeColor, &T::SetIsForeColor).Default(false);
        p.Property(u"ForeColor", &T::GetForeColor, &T::SetForeColor).Default(0);
        p.Property(u"IsBackColor", &T::GetIsBackColor, &T::SetIsBackColor).Default(false);
        p.Property(u"BackColor", &T::GetBackColor, &T::SetBackColor).Default(0);
        p.Property(u"Bold", &T::GetBold, &T::SetBold).Default(false);
        p.Property(u"Italic", &T::GetItalic, &T::SetItalic).Default(false);
        p.Property(u"DisplayMask", &T::DisplayMask, &T::SetDisplayMask);
        p.Property(u"DisplayPercent", &T::GetDisplayPercent, &T::SetDisplayPercent).Default(false);
        p.Property(u"IsOver100Color", &T::GetIsOver100Color, &T::SetIsOver100Color).Default(false);
        p.Property(u"Over100Color", &T::GetOver100Color, &T::SetOver100Color).Default(0);
        p.Property(u"BusinessObjectCLSID", &T::GetBusinessObjectCLSID, &T::SetBusinessObjectCLSID);
    });
}
