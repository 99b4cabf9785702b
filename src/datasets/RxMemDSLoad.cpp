// Taking over structure and records from other datasets, writing records into them, and Locate.
#include <cstring>

#include "datasets/RxMemDS.h"
#include "controls/uQxWaitWin.h"
#include "platform/rtl/Interaction.h"
#include "platform/rtl/StrUtils.h"
#include "runtime/iQRLMessageBox.h"
#include "runtime/iQRLStrings.h"
#include "system/iPerformance.h"

using namespace DBConsts;

namespace {

constexpr Integer kProgressStep = 500;
constexpr Cardinal kLongLoadMs = 10000;

Cardinal Ticks() { return TRxMemoryData::LoadTickCount ? TRxMemoryData::LoadTickCount() : CFxPerformance::GetTickCount(); }

// Keeps the supported definitions (searching child definitions of the others).
void KeepSupported(TFieldDefs* defs) {
    for (Integer i = defs->Count() - 1; i >= 0; --i) {
        TFieldDef* def = defs->Items(i);
        if (!TRxMemoryData::IsSupportedType(def->DataType())) {
            defs->Delete(i);
            continue;
        }
        if (def->HasChildDefs()) KeepSupported(def->ChildDefs());
    }
}

} // namespace

// ---- record routines --------------------------------------------------------------------------------------

void AssignRecord(TDataSet* source, TDataSet* dest, bool byName) {
    const TDataSetState s = dest->State();
    if (s != dsEdit && s != dsInsert && s != dsSetKey) DatabaseError(SNotEditing, dest);
    if (byName) {
        for (TField* f : *source->Fields()) {
            TField* d = dest->FindField(f->FieldName());
            if (d) d->SetValue(f->Value());
        }
    } else {
        const Integer n = std::min(source->FieldDefs()->Count(), dest->FieldDefs()->Count());
        for (Integer i = 0; i < n; ++i) {
            TField* sf = source->FindField(source->FieldDefs()->Items(i)->Name());
            TField* df = dest->FindField(dest->FieldDefs()->Items(i)->Name());
            if (sf && df) df->SetValue(sf->Value());
        }
    }
}

void GetLocateFieldList(TDataSet* dataSet, std::vector<TField*>& list, const String& fieldNames) {
    for (const String& name : RxSplitFieldNames(fieldNames)) list.push_back(dataSet->FieldByName(name));
}

bool CompareLocateField(TLocateOptions options, TField* field, const Variant& value) {
    auto cut = [&](String s) {
        if (options & loPartialKey) {
            const size_t n = VarToStr(value).size();
            if (s.size() > n) s.resize(n);
        }
        return s;
    };
    switch (field->DataType()) {
    case ftString: {
        const String s = cut(field->AsString());
        return (options & loCaseInsensitive) ? AnsiCompareText(s, VarToStr(value)) == 0
                                             : AnsiCompareStr(s, VarToStr(value)) == 0;
    }
    case ftWideString: {
        const String s = cut(field->AsWideString());
        return (options & loCaseInsensitive) ? QRLString::CompareTextWithStringSort(s, VarToStr(value), true) == 0
                                             : QRLString::CompareStrWithStringSort(s, VarToStr(value), true) == 0;
    }
    default:
        try {
            return field->Value() == value;
        } catch (const Exception&) {
            // a value of another kind is no match
            return false;
        }
    }
}

bool CompareLocateRecord(TDataSet* dataSet, const std::vector<TField*>& fields, const Variant& keyValues,
                         TLocateOptions options) {
    (void)dataSet;
    if (fields.size() == 1 && !VarIsArray(keyValues)) return CompareLocateField(options, fields[0], keyValues);
    if (!VarIsArray(keyValues)) return false;
    const Integer low = VarArrayLowBound(keyValues, 1);
    const Integer high = VarArrayHighBound(keyValues, 1);
    if (high - low + 1 < static_cast<Integer>(fields.size())) return false;
    for (size_t i = 0; i < fields.size(); ++i)
        if (!CompareLocateField(options, fields[i], VarArrayGet(keyValues, {low + static_cast<Integer>(i)})))
            return false;
    return true;
}

bool DataSetLocateThrough(TDataSet* dataSet, const String& keyFields, const Variant& keyValues,
                          TLocateOptions options) {
    dataSet->CheckBrowseMode();
    if (dataSet->Bof() && dataSet->Eof()) return false;
    std::vector<TField*> fields;
    GetLocateFieldList(dataSet, fields, keyFields);
    if (CompareLocateRecord(dataSet, fields, keyValues, options)) return true;
    bool found = false;
    dataSet->DisableControls();
    try {
        const TBookmark start = dataSet->GetBookmark();
        dataSet->First();
        while (!dataSet->Eof()) {
            if (CompareLocateRecord(dataSet, fields, keyValues, options)) {
                found = true;
                break;
            }
            dataSet->Next();
        }
        if (!found && dataSet->BookmarkValid(start)) dataSet->GotoBookmark(start);
    } catch (...) {
        dataSet->EnableControls();
        throw;
    }
    dataSet->EnableControls();
    return found;
}

// ---- TRxMemoryData ----------------------------------------------------------------------------------------

void TRxMemoryData::CopyStructure(TDataSet* source) {
    CheckInactive();
    Fields()->Clear();
    if (!source) return;
    source->FieldDefs()->Update();
    FieldDefs()->Assign(source->FieldDefs());
    KeepSupported(FieldDefs());
    for (Integer i = 0; i < FieldDefs()->Count(); ++i) {
        TFieldDef* def = FieldDefs()->Items(i);
        if (def->DataType() != ftUnknown) def->CreateField(this);
    }
}

bool TRxMemoryData::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options) {
    CheckBrowseMode();
    std::vector<TField*> fields;
    GetLocateFieldList(this, fields, keyFields);
    if (IsEmpty()) return false;
    if (CompareLocateRecord(this, fields, keyValues, options)) return true;
    // Walk the stored records through the filter's temporary buffer: nothing moves and no scroll event
    // fires unless a record is found.
    // Data fields kept in the record data are read straight from the stored records.
    bool peek = true;
    for (TField* f : fields)
        if (f->FieldKind() != fkData || !FindFieldData(GetMemoryRecord(0)->Data(), f)) peek = false;
    Integer found = -1;
    const Integer saved = FRecordPos;
    const TDataSetState state = SetTempState(dsFilter);
    auto restore = [&] {
        fPeekData = nullptr;
        FRecordPos = saved;
        RestoreState(state);
    };
    try {
        for (Integer i = 0; i < RecordListCount() && found < 0; ++i) {
            FRecordPos = i;
            fPeekData = nullptr;
            if (Filtered() && !RecordFilter()) continue;
            if (peek)
                fPeekData = GetMemoryRecord(i)->Data();
            else
                RecordToBuffer(GetMemoryRecord(i), TempBuffer());
            if (CompareLocateRecord(this, fields, keyValues, options)) found = i;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    if (found < 0) return false;
    DoBeforeScroll();
    FRecordPos = found;
    Resync(rmExact | rmCenter);
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
    return true;
}

Integer TRxMemoryData::LoadFromDataSet(TDataSet* source, Integer recordCount, TLoadMode mode, bool showWaitWin,
                                       bool showInteruptDlg) {
    if (source == this || !source) return 0;
    const bool sourceActive = source->Active();
    Integer count = 0;
    bool waitWin = false;
    source->DisableControls();
    DisableControls();
    try {
        SetFiltered(false);
        source->Open();
        source->CheckBrowseMode();
        source->UpdateCursorPos();
        if (mode == lmCopy) {
            Close();
            CopyStructure(source);
        }
        FIndexList.clear();
        if (!Active()) Open();
        CheckBrowseMode();
        Integer limit = 0x7FFFFFFF;
        if (recordCount <= 0)
            source->First();
        else
            limit = recordCount;
        DoBeforeLoad();
        Cardinal start = 0;
        if (showWaitWin) {
            StartWaitWin(u"Nahrávam", u"Nahrávajú sa dáta", 0);
            waitWin = true;
            start = Ticks();
        }
        bool goOn = false;
        while (!source->Eof()) {
            Append();
            AssignRecord(source, this, true);
            Post();
            ++count;
            if (showWaitWin && count % kProgressStep == 0) {
                if (showInteruptDlg && !goOn && Ticks() - start > kLongLoadMs) {
                    const Integer answer = DialogServices().Show(
                        u"Potvrdenie", Format(u"Nahrávanie prebieha dlhšie ako %d sekúnd, chcete pokračovať?", {10}),
                        QRLMessageBox::mdConfirm, QRLMessageBox::mdbYesNo, 2, 0, false, nullptr, 0);
                    if (answer != mrYes) {
                        DialogServices().Show(u"Potvrdenie", u"Z dôvodu prerušenia nebude zobrazený obsah úplný",
                                              QRLMessageBox::mdInformation, QRLMessageBox::mdbOk, 1, 0, false,
                                              nullptr, 0);
                        throw EAbort(SOperationAborted);
                    }
                    goOn = true;
                }
                SetWaitWinText(Format(u"Nahraných %d záznamov", {count / kProgressStep * kProgressStep}));
            }
            if (count >= limit) break;
            source->Next();
        }
    } catch (...) {
        auto cleanUp = [&] {
            if (State() == dsInsert || State() == dsEdit) Cancel();
            if (Active()) First();
            EnableControls();
            if (waitWin) StopWaitWin(100);
            if (!sourceActive) source->Close();
            source->EnableControls();
        };
        try {
            cleanUp();
        } catch (...) {
            // the error that stopped the load is the one to report
        }
        throw;
    }
    First();
    EnableControls();
    if (waitWin) StopWaitWin(100);
    if (!sourceActive) source->Close();
    source->EnableControls();
    return count;
}

Integer TRxMemoryData::SaveToDataSet(TDataSet* dest, Integer recordCount) {
    if (dest == this || !dest) return 0;
    CheckBrowseMode();
    UpdateCursorPos();
    dest->DisableControls();
    DisableControls();
    Integer count = 0;
    try {
        if (dest->Active())
            dest->CheckBrowseMode();
        else
            dest->Open();
        Integer limit = 0x7FFFFFFF;
        if (recordCount <= 0)
            First();
        else
            limit = recordCount;
        while (!Eof()) {
            dest->Append();
            AssignRecord(this, dest, true);
            dest->Post();
            ++count;
            if (count >= limit) break;
            Next();
        }
    } catch (...) {
        try {
            if (dest->State() == dsInsert || dest->State() == dsEdit) dest->Cancel();
            dest->First();
            dest->EnableControls();
            EnableControls();
        } catch (...) {
        }
        throw;
    }
    dest->First();
    dest->EnableControls();
    EnableControls();
    return count;
}
