/*
 * Ties data-aware controls to datasets through links that can be switched off. Dataset
 * notifications enter the links, which pass them on to the control's handlers while enabled.
 * LinkDataSource and LinkDataField change the binding first and then hand the link a read-only
 * state made from the control's setting and the protection of the field now linked. Such changes
 * can run handlers that free the control together with its link, so TSurvival tells whether the
 * object is still there before it is used again. Object bookmarks and field values for an
 * evaluator are built here as well.
 */
#include "controls/uDataSetLinks.h"

#include <algorithm>
#include <cstring>

#include "controls/uHelperTWinControl.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/Survival.h"
#include "system/uInterfacedObjects.h"

const char16_t* const SBookmarkSizeMismatch = u"Dáta bookmarku nemajú zodpovedajúcu veľkosť.";
const char16_t* const SBookmarkNotLive = u"Bookmark does not refer to a live object";

namespace {

// The pointer is handed out without _AddRef, because the links answer -1 to counting and live as
// long as their owner keeps them.
template <class T> HRESULT AnswerLinkInterface(T* ALink, const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQxDataSetDataLink::IID) *obj = static_cast<IQxDataSetDataLink*>(ALink);
    else if (iid == IInterface::IID) *obj = static_cast<IInterface*>(static_cast<IQxDataSetDataLink*>(ALink));
    return *obj ? S_OK : E_NOINTERFACE;
}


} // namespace

// ---- Bookmarks and evaluator data ----------------------------------------------------------------------------------
void TQxBookmarks::Sort(const std::function<Integer(const TBytes&, const TBytes&)>& AComparison) {
    // std::sort needs a strict order, so only a negative result counts as less; the order among
    // equal bookmarks is not kept.
    std::sort(begin(), end(), [&](const TBytes& a, const TBytes& b) { return AComparison(a, b) < 0; });
}

// A bookmark carries the object's handle, never its address: only a live object comes back.
TBytes CFxBookmark::ObjectToBookmark(TObject* AObject) {
    TBytes bytes(8);
    const Int64 handle = AObject ? AObject->QxHandle() : 0;
    std::memcpy(bytes.data(), &handle, 8);
    return bytes;
}

TObject* CFxBookmark::BookmarkToObject(const TBytes& ABookmark) {
    // Checked before the copy, which would otherwise read past the end of a shorter bookmark.
    if (ABookmark.size() != 8) throw EQxDataSetException(SBookmarkSizeMismatch);
    Int64 handle = 0;
    std::memcpy(&handle, ABookmark.data(), 8);
    if (TObject* live = TObject::QxFromHandle(handle)) return live;
    throw EQxDataSetException(SBookmarkNotLive);
}

void TFieldToEvaluatorData::Clear() { *this = TFieldToEvaluatorData(); }

// Only the members that fit the field's type are filled, so a reader must look at DataType first.
// A null field gives a record of defaults.
TFieldToEvaluatorData TFieldToEvaluatorData::Create(TField* AField) {
    TFieldToEvaluatorData d;
    if (!AField) return d;
    d.DataType = AField->DataType();
    switch (d.DataType) {
    case ftString:
    case ftVarBytes:
    case ftMemo:
    case ftWideString:
    case ftGuid: d.DataString = AField->AsString(); break;
    case ftSmallint:
    case ftInteger:
    case ftWord: d.DataInt = AField->AsInteger(); break;
    case ftBoolean: d.DataBoolean = AField->AsBoolean(); break;
    case ftFloat:
    case ftCurrency:
    case ftBCD: d.DataDouble = AField->AsFloat(); break;
    case ftDate:
    case ftTime:
    case ftDateTime:
        d.DataString = AField->AsString();
        d.DataDouble = AField->AsFloat();
        break;
    // The type of an unlisted field is overwritten, so that it does not point at a value that was
    // not taken.
    default: d.DataType = ftUnknown; break;
    }
    return d;
}

// ---- Links ---------------------------------------------------------------------------------------------------------
HRESULT TQxDataLink::QueryInterface(const TGUID& iid, void** obj) { return AnswerLinkInterface(this, iid, obj); }

// Setting the same value again does nothing, and switching off reports nothing. Switching on
// stores the flag first, because the methods called for the refresh test it before they call a
// handler.
void TQxDataLink::SetEnabled(bool AValue) {
    if (fEnabled == AValue) return;
    fEnabled = AValue;
    if (AValue) {
        const TSurvival self(this);
        DataSetChanged();
        if (self) EditingChanged();
    }
}

// The base's reaction (a scroll is reported as a change too) runs the control's handlers, which may free the
// link with its control: then nothing more is told.
void TQxDataLink::ActiveChanged() {
    const TSurvival self(this);
    TDataLink::ActiveChanged();
    // The watch is asked first, since the flag and the handler are members of a link that may be
    // gone. The base's reaction has run even while the link is off.
    if (self && fEnabled && OnActiveChanged) OnActiveChanged(this);
}
void TQxDataLink::DataSetChanged() {
    const TSurvival self(this);
    TDataLink::DataSetChanged();
    if (self && fEnabled && OnDataSetChanged) OnDataSetChanged(this);
}
void TQxDataLink::DataSetScrolled(Integer distance) {
    const TSurvival self(this);
    TDataLink::DataSetScrolled(distance);
    if (self && fEnabled && OnDataSetScrolled) OnDataSetScrolled(distance);
}
void TQxDataLink::EditingChanged() {
    const TSurvival self(this);
    TDataLink::EditingChanged();
    if (self && fEnabled && OnEditingChanged) OnEditingChanged(this);
}
void TQxDataLink::FocusControl(TField** field) {
    const TSurvival self(this);
    TDataLink::FocusControl(field);
    if (self && fEnabled && OnFocusControl) OnFocusControl(field);
}
void TQxDataLink::RecordChanged(TField* field) {
    const TSurvival self(this);
    TDataLink::RecordChanged(field);
    if (self && fEnabled && OnRecordChanged) OnRecordChanged(field);
}
void TQxDataLink::UpdateData() {
    TDataLink::UpdateData();
    if (fEnabled && OnUpdateData) OnUpdateData(this);
}

HRESULT TQxFieldDataLink::QueryInterface(const TGUID& iid, void** obj) { return AnswerLinkInterface(this, iid, obj); }

void TQxFieldDataLink::SetEnabled(bool AValue) {
    if (fEnabled == AValue) return;
    // Set before the refresh, because the Do methods below drop whatever comes while it is false.
    fEnabled = AValue;
    if (AValue) {
        // the record shown again runs the control's handlers, which may free it with this link
        const TSurvival self(this);
        Reset();
        if (self) EditingChanged();
    }
}

// Here the switch stands in front of the base method, so a link that is off skips the base's work
// as well, unlike TQxDataLink.
void TQxFieldDataLink::DoDataChange() {
    if (fEnabled) TFieldDataLink::DoDataChange();
}
void TQxFieldDataLink::DoEditingChange() {
    if (fEnabled) TFieldDataLink::DoEditingChange();
}
void TQxFieldDataLink::DoUpdateData() {
    if (fEnabled) TFieldDataLink::DoUpdateData();
}
void TQxFieldDataLink::DoActiveChange() {
    if (fEnabled) TFieldDataLink::DoActiveChange();
}

void TQxFieldDataLink::FocusControl(TField** field) {
    if (!field || !*field || *field != Field()) return;
    auto* control = dynamic_cast<TWinControl*>(Control());
    if (!control) return;
    TWinControlHelper::ShowAndFocus(control);
    // The field is cleared only when the focus really arrived. A control that could not take it
    // leaves the request standing.
    if (control->Focused()) *field = nullptr;
}

// ---- Component helper ----------------------------------------------------------------------------------------------
bool TComponentHelper::HasDataSource(TComponent*, TDataLink* ADataLink) {
    return ADataLink && ADataLink->DataSource();
}

HRESULT QueryDataAwareControl(IQxDataLinkControl* ALink, IQxCorrectDataProtectionAccessible* AAccess,
                              const TGUID& iid, void** obj) {
    *obj = nullptr;
    if (iid == IQxDataLinkControl::IID || iid == IInterface::IID) *obj = ALink;
    else if (iid == IQxCorrectDataProtectionAccessible::IID) *obj = AAccess;
    return *obj ? S_OK : E_NOINTERFACE;
}

bool LinkDataSource(TComponent* AControl, TDataLink* ADataLink, TDataSource* AValue) {
    // The former source must be read before SetDataSource replaces it. Setting the same source
    // again drops the notification here and adds it back below.
    if (TDataSource* old = ADataLink->DataSource()) old->RemoveFreeNotification(AControl);
    const TSurvival alive(AControl);
    ADataLink->SetDataSource(AValue);
    // A freed control must not be entered in the new source's notifications.
    if (!alive) return false;
    if (AValue) AValue->FreeNotification(AControl);
    return true;
}

namespace {
// The link's read-only state, not the control's, decides once its record is edited: a setting made before this
// binding, or while unbound, would be lost (or a stale one kept). The field the link now has is read-only when
// its dataset protects it, as the setting itself makes it; the protection of a former field does not stay.
bool HandReadOnly(TComponent* AControl, TDataLink* ADataLink, bool AReadOnly) {
    const TSurvival alive(AControl);
    // With the setting false, an open field gives false and a protected one true; with the setting
    // true the result is true and the field is not asked.
    TComponentHelper::ApplyDataLinkReadOnly(
        AControl, ADataLink, AReadOnly || !TComponentHelper::IsDataLinkFieldAccessible(AControl, ADataLink));
    return bool(alive);
}
} // namespace

bool LinkDataSource(TComponent* AControl, TDataLink* ADataLink, TDataSource* AValue, bool AReadOnly) {
    const TSurvival alive(AControl);
    try {
        if (!LinkDataSource(AControl, ADataLink, AValue)) return false;
    } catch (...) {
        // the new source's field whose text failed is the link's now: the former protection must not stay
        if (alive) HandReadOnly(AControl, ADataLink, AReadOnly);
        throw;
    }
    return HandReadOnly(AControl, ADataLink, AReadOnly);
}

bool LinkDataField(TComponent* AControl, TQxFieldDataLink* ADataLink, const String& AValue, bool AReadOnly) {
    const TSurvival alive(AControl);
    try {
        ADataLink->SetFieldName(AValue);
    } catch (...) {
        // the link keeps the refused name (or the field whose text failed) and forgets the former field: its
        // protection must not stay, or the field found under that name later takes no typing
        if (alive) HandReadOnly(AControl, ADataLink, AReadOnly);
        throw;
    }
    return alive && HandReadOnly(AControl, ADataLink, AReadOnly);
}

// With AEffective true and ASetting false, the read-only state came from protection alone, so an
// accessible field lifts it. With ASetting true the user's own choice stands and the answer is
// false.
bool ProtectionLifted(TComponent* AControl, TDataLink* ADataLink, bool AEffective, bool ASetting) {
    return AEffective && !ASetting && !AControl->ComponentState().Contains(csDestroying) &&
           TComponentHelper::IsDataLinkFieldAccessible(AControl, ADataLink);
}

bool TComponentHelper::IsDataLinkBound(TComponent* AComponent, TDataLink* ADataLink) {
    // A field link needs a source, a field name and a dataset; whether the dataset has a field of
    // that name is not asked. The source is tested first because the last test goes through it.
    if (auto* field = dynamic_cast<TQxFieldDataLink*>(ADataLink))
        return HasDataSource(AComponent, field) && !field->FieldName().empty() && field->DataSource()->DataSet();
    return HasDataSource(AComponent, ADataLink);
}

// An unbound link reports false even when its own switch is on.
bool TComponentHelper::GetDataLinkEnabled(TComponent* AComponent, TDataLink* ADataLink) {
    if (!IsDataLinkBound(AComponent, ADataLink)) return false;
    auto* link = dynamic_cast<IQxDataSetDataLink*>(ADataLink);
    return link && link->GetEnabled();
}

void TComponentHelper::SetDataLinkEnabled(TComponent* AComponent, TDataLink* ADataLink, bool AValue) {
    // A value set while unbound is dropped, not kept for a later binding.
    if (!IsDataLinkBound(AComponent, ADataLink)) return;
    if (auto* link = dynamic_cast<IQxDataSetDataLink*>(ADataLink)) link->SetEnabled(AValue);
}

namespace {
TQxFieldDataLink* AsFieldLink(TDataLink* ADataLink) {
    if (!ADataLink) return nullptr;
    auto* link = dynamic_cast<TQxFieldDataLink*>(ADataLink);
    if (!link) throw EInvalidCast(u"Invalid class typecast");
    return link;
}
} // namespace

bool TComponentHelper::GetDataLinkReadOnly(TComponent* AComponent, TDataLink* ADataLink, bool ADefault) {
    TQxFieldDataLink* link = AsFieldLink(ADataLink);
    // A source is enough here: the link's own state is returned even without a field name, and
    // ADefault only when there is no source or no link.
    return HasDataSource(AComponent, link) ? link->ReadOnly() : ADefault;
}

void TComponentHelper::SetDataLinkReadOnly(TComponent* AComponent, TDataLink* ADataLink, bool AValue) {
    TQxFieldDataLink* link = AsFieldLink(ADataLink);
    if (HasDataSource(AComponent, link)) link->SetReadOnly(AValue);
}

void TComponentHelper::ApplyDataLinkReadOnly(TComponent* AComponent, TDataLink* ADataLink, bool AValue) {
    if (AComponent && AComponent->ComponentState().Contains(csLoading)) {
        // During loading the state is not written, but a link of the wrong class still raises as
        // it would afterwards.
        AsFieldLink(ADataLink);
        return;
    }
    SetDataLinkReadOnly(AComponent, ADataLink, AValue);
}

bool TComponentHelper::IsDataLinkFieldAccessible(TComponent* AComponent, TDataLink* ADataLink) {
    auto* link = dynamic_cast<TQxFieldDataLink*>(ADataLink);
    // Without a field there is nothing to protect, so a link still being set up counts as
    // accessible and HandReadOnly passes on the plain setting.
    if (!link || !HasDataSource(AComponent, link) || !link->DataSet() || !link->Field()) return true;
    return DataProtectionAccessibleByField(AComponent, link->DataSet(), link->Field());
}

bool TComponentHelper::DataProtectionAccessible(TComponent*, TDataSet* ADataSet, const String& AFieldName,
                                                const String& AObjectLinkField) {
    auto* protection = dynamic_cast<IQxDatasetDataProtection*>(ADataSet);
    return !protection || protection->Accessible(AFieldName, AObjectLinkField);
}

bool TComponentHelper::DataProtectionAccessibleByField(TComponent*, TDataSet* ADataSet, TField* AField) {
    auto* protection = dynamic_cast<IQxDatasetDataProtection*>(ADataSet);
    return !protection || protection->AccessibleByField(AField);
}

bool TComponentHelper::IsCaptionStored(TComponent* AComponent, TDataLink* ADataLink, const String& ACaption) {
    // For an unbound control named Button1 the caption Save is stored, while button1 is not,
    // because CompareText ignores case.
    return !IsDataLinkBound(AComponent, ADataLink) && !ACaption.empty() &&
           CompareText(ACaption, AComponent->Name()) != 0;
}

bool TComponentHelper::CaptionFollowsName(TComponent* AComponent, TDataLink* ADataLink, const String& ACaption) {
    (void)ADataLink;
    return AComponent->ComponentState().Contains(csDesigning) && ACaption.empty();
}

IPtr<IQxApplicationContext> TComponentHelper::GetAppContext(TComponent* AComponent) {
    // Only the direct Owner is asked, not the owners above it. Once it offers IQxAppContext its
    // answer is final, even a null one.
    if (AComponent)
        if (auto* owner = dynamic_cast<IQxAppContext*>(AComponent->Owner())) return owner->GetAppContext();
    return GetTopAppContext();
}
