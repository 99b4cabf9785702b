// The field data link of data-aware controls: one control bound to one field of a data source's dataset.
#pragma once

#include "platform/db/DB.h"

class TFieldDataLink : public TDataLink {
    QX_CLASS(TFieldDataLink, TDataLink)
public:
    TFieldDataLink();

    TField* Field() const { return fField; }
    const String& FieldName() const { return fFieldName; }
    // A different name is stored and the field looked up again.
    void SetFieldName(const String& value);
    TComponent* Control() const { return fControl; }
    void SetControl(TComponent* value) { fControl = value; }
    bool Editing() const { return fEditing; }
    bool IsModified() const { return fModified; }
    bool CanModify() const;
    // Puts the dataset into edit state when the field can be modified; answers Editing.
    bool Edit();
    // The control changed the value: the next record update asks it (OnUpdateData).
    void Modified() { fModified = true; }
    // Drops the control's change: the record-changed notification reloads the control.
    void Reset() { RecordChanged(nullptr); }

    TNotifyEvent OnDataChange;
    TNotifyEvent OnEditingChange;
    TNotifyEvent OnUpdateData;
    TNotifyEvent OnActiveChange;

protected:
    virtual void DoDataChange() { OnDataChange(this); }
    virtual void DoEditingChange() { OnEditingChange(this); }
    virtual void DoUpdateData() { OnUpdateData(this); }
    virtual void DoActiveChange() { OnActiveChange(this); }

    void ActiveChanged() override;
    void LayoutChanged() override;
    void FieldListChanged() override;
    void EditingChanged() override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;
    void FocusControl(TField** field) override;
    void DataEvent(TDataEvent event, NativeInt info) override;

private:
    void ResolveField();
    void AssignField(TField* value);
    void ApplyEditing(bool value);
    // A right-to-left windowed control is created again when the field's alignment turns its text side.
    void SyncReadingOrder();

    TField* fField = nullptr;
    String fFieldName;
    TComponent* fControl = nullptr;
    bool fEditing = false;
    bool fModified = false;
};

// Whether a data-aware control may turn its alignment for right-to-left reading: not for numbers, dates and
// times (large integers excepted, as the platform has it); always without a field.
bool OkToChangeFieldAlignment(TField* field, TAlignment alignment);
