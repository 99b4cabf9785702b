// The stand-in for a frame's form while none exists: does nothing.
#pragma once

#include "composite/iFrame.h"
#include "frame/iTalmyr.h"
#include "system/uInterfacedObjects.h"

// Implements the frame interfaces with empty bodies and fixed neutral answers, so a caller can use
// it like any frame without testing for null. It keeps no state: a name, a context or a read-only
// flag given to it is dropped, and the getters answer the same before and after.
class TQxNullFrame : public TQxInterfacedObject,
                     public IQxDisposable,
                     public IQxContextualObject2,
                     public IQxAppContext2,
                     public IQxFrame {
    QX_CLASS(TQxNullFrame, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxDisposable, IQxContextualObject2, IQxAppContext2, IQxFrame)
public:
    void Dispose() override {}
    void InitContext(const IPtr<IQxContext>&) override {}
    void ConnectToAppContext(const IPtr<IQxApplicationContext>&) override {}
    void Activate() override {}
    void Deactivate() override {}
    bool GetActivated() override { return false; }
    void Refresh() override {}
    String GetName() override { return String(); }
    void SetName(const String&) override {}
    void LoadProperties(TQxParameters*) override {}
    void SaveProperties(TQxParameters*) override {}
    void ResetToDefault() override {}
    bool GetReadOnly() override { return false; }
    void SetReadOnly(bool) override {}
    // Leaves AFocused as the caller passed it, so an earlier value is neither set nor cleared.
    void FocusControl(TDataSource*, const String&, bool&) override {}
    // Answers true because there is nothing here that could hold the user back; false would be a
    // refusal.
    bool CanLeave() override { return true; }
    void Resync() override {}
    void SetFirstFocus() override {}
};
