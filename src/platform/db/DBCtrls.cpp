// The field data link.
#include "platform/db/DBCtrls.h"
#include "platform/rtl/Survival.h"

#include "platform/vcl/Controls.h"

using namespace DBConsts;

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
    const TSurvival self(this);
    if (CanModify()) TDataLink::Edit();
    return self && fEditing;
}

void TFieldDataLink::ResolveField() {
    TField* field = nullptr;
    if (Active() && !fFieldName.empty()) {
        // forgotten quietly: the control hears only of the field found
        fField = nullptr;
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
        // the control's handlers may free it, and the link with it
        const TSurvival self(this);
        EditingChanged();
        if (!self) return;
        RecordChanged(nullptr);
        if (!self) return;
        SyncReadingOrder();
    }
}

void TFieldDataLink::SyncReadingOrder() {
    auto* control = dynamic_cast<TWinControl*>(fControl);
    if (!control || control->BiDiMode() == bdLeftToRight) return;
    const bool windowRight =
        control->HandleAllocated() && (GetWindowLong(control->Handle(), GWL_EXSTYLE) & WS_EX_RIGHT) != 0;
    const bool useRight = SysLocaleMiddleEast() && control->BiDiMode() == bdRightToLeft &&
                          OkToChangeFieldAlignment(fField, fField ? fField->Alignment() : taLeftJustify);
    // the window takes the matching style only when it is created again
    if (windowRight != useRight) control->Perform(CM_RECREATEWND, 0, 0);
}

void TFieldDataLink::ApplyEditing(bool value) {
    if (fEditing == value) return;
    fEditing = value;
    fModified = false;
    DoEditingChange();
}

void TFieldDataLink::ActiveChanged() {
    // the field found is shown at once: the control's handlers may free it, and this link with it
    const TSurvival self(this);
    ResolveField();
    if (self) DoActiveChange();
}

void TFieldDataLink::LayoutChanged() {
    ResolveField();
}

void TFieldDataLink::EditingChanged() {
    ApplyEditing(TDataLink::Editing() && CanModify());
}

void TFieldDataLink::RecordChanged(TField* field) {
    if (!field || field == fField) {
        // showing the value may free the control, and this link with it. What the control marked before or while
        // it showed the record is no change of the user's, also when the showing failed halfway: an edit that
        // emptied its text for the field's alignment would write that empty text at the next post.
        const TSurvival self(this);
        try {
            DoDataChange();
        } catch (...) {
            if (self) fModified = false;
            throw;
        }
        if (!self) return;
        fModified = false;
    }
}

void TFieldDataLink::UpdateData() {
    if (fModified) {
        if (fField) {
            // the field's OnChange may free the control, and this link with it
            const TSurvival self(this);
            DoUpdateData();
            if (!self) return;
        }
        fModified = false;
    }
}

void TFieldDataLink::FocusControl(TField** field) {
    if (!field || !*field || *field != fField || !fControl) return;
    auto* control = dynamic_cast<TWinControl*>(fControl);
    if (!control || !control->CanFocus()) return;
    *field = nullptr;
    control->SetFocus();
}

void TFieldDataLink::FieldListChanged() {
    // the field may be going away right now (from its destructor): found again by name or forgotten
    AssignField(fFieldName.empty() ? nullptr : DataSet()->FindField(fFieldName));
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
    switch (field->DataType()) {
    // numbers, dates and times keep their alignment
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftAutoInc:
    case ftTimeStamp:
    case ftFMTBcd:
    case ftOraTimeStamp:
    case ftOraInterval:
    case ftLongWord:
    case ftShortint:
    case ftByte:
    case ftExtended:
    case ftTimeStampOffset:
    case ftSingle: return false;
    default: return true;
    }
}
