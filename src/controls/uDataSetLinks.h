// The framework's data links: the platform's links with one switch, Enabled. While a link is off none
// of its notifications reaches the control; switched on again, it refreshes the control at once. The
// links are owned by their controls and are not reference counted.
#pragma once

#include "controls/iDataSet.h"
#include "platform/db/DBCtrls.h"
#include "system/iAppContext.h"

using TQxDataSetScrollEvent = TMethodEvent<Integer>;
using TQxDataSetFocusControlEvent = TMethodEvent<TField**>;
using TFieldNotifyEvent = TMethodEvent<TField*>;

// IInterface of an object that its owner frees: no counting.
#define QX_UNCOUNTED_INTERFACE(...)                                                                          \
public:                                                                                                      \
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;                                           \
    Integer _AddRef() override { return -1; }                                                                \
    Integer _Release() override { return -1; }

class TQxDataLink : public TDataLink, public IQxDataSetDataLink {
    QX_CLASS(TQxDataLink, TDataLink)
    QX_UNCOUNTED_INTERFACE()
public:
    TQxDataLink() = default;
    bool GetEnabled() override { return fEnabled; }
    void SetEnabled(bool AValue) override;

    TNotifyEvent OnDataSetChanged;
    TNotifyEvent OnActiveChanged;
    TFieldNotifyEvent OnRecordChanged;
    TNotifyEvent OnEditingChanged;
    TQxDataSetScrollEvent OnDataSetScrolled;
    TQxDataSetFocusControlEvent OnFocusControl;
    TNotifyEvent OnUpdateData;

protected:
    void ActiveChanged() override;
    void DataSetChanged() override;
    void DataSetScrolled(Integer distance) override;
    void EditingChanged() override;
    void FocusControl(TField** field) override;
    void RecordChanged(TField* field) override;
    void UpdateData() override;

private:
    [[maybe_unused]] Integer fRefCount = 0; // stays 0: the links are not counted
    bool fEnabled = true;
};

class TQxFieldDataLink : public TFieldDataLink, public IQxDataSetDataLink {
    QX_CLASS(TQxFieldDataLink, TFieldDataLink)
    QX_UNCOUNTED_INTERFACE()
public:
    TQxFieldDataLink() = default;
    bool GetEnabled() override { return fEnabled; }
    void SetEnabled(bool AValue) override;

protected:
    void DoDataChange() override;
    void DoEditingChange() override;
    void DoUpdateData() override;
    void DoActiveChange() override;
    // A request for the linked field reveals and focuses the control; consumed once it has the focus.
    void FocusControl(TField** field) override;

private:
    [[maybe_unused]] Integer fRefCount = 0; // stays 0: the links are not counted
    bool fEnabled = true;
};

// Points a control's data link at a data source and moves the control's free notification from the former
// source to the new one, so that a source freed first unlinks the control. False when the control's handlers,
// which the new source's data runs, freed it.
bool LinkDataSource(TComponent* AControl, TDataLink* ADataLink, TDataSource* AValue);
// The same for a field link, which then takes the control's read-only setting: while unbound no link kept it.
// A field the dataset protects makes the link read-only too; this is handed also when the switch raises.
bool LinkDataSource(TComponent* AControl, TDataLink* ADataLink, TDataSource* AValue, bool AReadOnly);
// Points a control's field link at the field named AValue; the link then takes the control's read-only setting
// with the protection of that field (the former field's does not stay). False when the control's handlers, which
// the field's text runs, freed it. A name the dataset refuses (it raises) still takes the former field's protection
// off the link.
bool LinkDataField(TComponent* AControl, TQxFieldDataLink* ADataLink, const String& AValue, bool AReadOnly);
// Whether a control that its former field's protection made read-only (AEffective, against the user's ASetting)
// now shows an open field, or none: the combo box, check box and radio group then write their setting again, so that
// they are no longer disabled over a field the user may change.
bool ProtectionLifted(TComponent* AControl, TDataLink* ADataLink, bool AEffective, bool ASetting);

// The data-link questions of data-aware controls (bound, enabled, read-only, accessible) and the caption
// rules that depend on the link.
class TComponentHelper {
public:
    TComponentHelper() = delete;
    static bool HasDataSource(TComponent* AComponent, TDataLink* ADataLink);
    static bool IsDataLinkBound(TComponent* AComponent, TDataLink* ADataLink);
    static bool GetDataLinkEnabled(TComponent* AComponent, TDataLink* ADataLink);
    static void SetDataLinkEnabled(TComponent* AComponent, TDataLink* ADataLink, bool AValue);
    // ADataLink must be nil or a TQxFieldDataLink (else EInvalidCast).
    static bool GetDataLinkReadOnly(TComponent* AComponent, TDataLink* ADataLink, bool ADefault);
    static void SetDataLinkReadOnly(TComponent* AComponent, TDataLink* ADataLink, bool AValue);
    static void ApplyDataLinkReadOnly(TComponent* AComponent, TDataLink* ADataLink, bool AValue);
    static bool IsDataLinkFieldAccessible(TComponent* AComponent, TDataLink* ADataLink);
    static bool DataProtectionAccessible(TComponent* AComponent, TDataSet* ADataSet, const String& AFieldName,
                                         const String& AObjectLinkField);
    static bool DataProtectionAccessibleByField(TComponent* AComponent, TDataSet* ADataSet, TField* AField);
    static bool IsCaptionStored(TComponent* AComponent, TDataLink* ADataLink, const String& ACaption);
    static bool CaptionFollowsName(TComponent* AComponent, TDataLink* ADataLink, const String& ACaption);
    // The application context of a component: its Owner's when the Owner offers one, else the top one.
    static IPtr<IQxApplicationContext> GetAppContext(TComponent* AComponent);
};

// The control side of a data link, answered with the helpers above.
class IQxDataLinkControl : public IInterface {
public:
    QX_INTERFACE_ID("{F4306147-77D5-41D2-B10D-37B0CC5C1368}")
    virtual bool IsDataLinkBound() = 0;
    virtual bool GetDataLinkEnabled() = 0;
    virtual void SetDataLinkEnabled(bool AValue) = 0;
};

// A control whose read-only state depends on data protection: it applies its user's read-only value again,
// so that a changed protection answer takes effect.
class IQxCorrectDataProtectionAccessible : public IInterface {
public:
    QX_INTERFACE_ID("{5B0D2E4C-7C61-4F0B-9E52-2C8A4E1D6F30}")
    virtual void CorrectDataProtectionAccessible() = 0;
};

// What a data-aware control of the library answers to QueryInterface: its data-link side (also as IInterface)
// and its data-protection side.
HRESULT QueryDataAwareControl(IQxDataLinkControl* ALink, IQxCorrectDataProtectionAccessible* AAccess,
                              const TGUID& iid, void** obj);
