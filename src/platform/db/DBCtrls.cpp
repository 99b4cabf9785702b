// The field data link.
#include "platform/db/DBCtrls.h"

using namespace DBConsts;

namespace {
TFieldDataLink::TFocusHandler gFocusHandler = nullptr;
}

void TFieldDataLink::SetFocusHandler(TFocusHandler handler) {
    gFocusHandler = handler;
}

TFieldDataLink::TFieldDataLink() {
    SetVisualControl(true);
}

void TFieldDataLink::SetFieldName(const String& value) {
    if (fFieldName == value) return;
    fFieldName = value;
    ResolveField();
}

bool TFieldDataLink::CanModify() const {
    return !ReadOnly() && fField && fField->CanModify();
}

bool TFieldDataLink::Edit() {
    if (CanModify()) TDataLink::Edit();
    return fEditing;
}

void TFieldDataLink::ResolveField() {
    TField* field = nullptr;
    if (Active() && !fFieldName.empty()) {
        AssignField(nullptr);
        TDataSet* ds = DataSet();
        if (fControl) {
            field = ds->FindField(fFieldName);
            if (!field) DatabaseErrorFmt(SFieldNotFound, {fFieldName}, fControl);
        } else {
            field = ds->FieldByName(fFieldName);
        }
    }
    AssignField(field);
}

void TFieldDataLink::AssignField(TField* value) {
    if (fField == value) return;
    fField = value;
    TDataSet* ds = DataSet();
    if (!ds || !ds->ControlsDisabled()) {
        EditingChanged();
        RecordChanged(nullptr);
    }
}

void TFieldDataLink::ApplyEditing(bool value) {
    if (fEditing == value) return;
    fEditing = value;
    fModified = false;
    DoEditingChange();
}

void TFieldDataLink::ActiveChanged() {
    ResolveField();
    DoActiveChange();
}

void TFieldDataLink::LayoutChanged() {
    ResolveField();
}

void TFieldDataLink::EditingChanged() {
    ApplyEditing(TDataLink::Editing() && CanModify());
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (!field || field == fField) {
        DoDataChange();
        fModified = false;
    }
}

void TFieldDataLink::UpdateData() {
    if (fModified) {
        if (fField) DoUpdateData();
        fModified = false;
    }
}

void TFieldDataLink::FocusControl(TField** field) {
    if (!field || !*field || *field != fField || !fControl || !gFocusHandler) return;
    if (gFocusHandler(fControl)) *field = nullptr;
}

void TFieldDataLink::DataEvent(TDataEvent event, NativeInt info) {
    TDataLink::DataEvent(event, info);
    if (event == deDisabledStateChange) {
        // controls enabled again: the field may have been replaced meanwhile
        if (info != 0)
            ResolveField();
        else
            fField = nullptr;
    }
}

bool OkToChangeFieldAlignment(TField* field, TAlignment) {
    if (!field) return true;
    return field->DataType() < ftSmallint || field->DataType() > ftDateTime;
}
