// A named, lazily created sub-form of a dialog: it knows the class ID of its form, the control to dock
// it into, a data source and its contexts, and creates and docks the form on its first activation. Until
// then, and while it is hidden, its state object records or answers every request.
#pragma once

#include "composite/iFrameBehavior.h"
#include "composite/iFrameController.h"
#include "composite/iFrameForms.h"
#include "datasets/iDataSet.h"
#include "frame/iTalmyr.h"
#include "system/uInterfacedObjects.h"

QX_EXCEPTION(ENewAndDock, Exception)

class TQxFrame : public TQxInterfacedObject,
                 public IQxFrame2,
                 public IQxFrameControllerKeeper,
                 public IQxFrameControllerInjection,
                 public IQxContextualObject2,
                 public IQxContextualObject,
                 public IQxAppContext2,
                 public IQxAppContext,
                 public IQxDisposable,
                 public IQxFrame,
                 public IQxFrameSetup {
    QX_CLASS(TQxFrame, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFrame2, IQxFrameControllerKeeper, IQxFrameControllerInjection,
                  IQxContextualObject2, IQxContextualObject, IQxAppContext2, IQxAppContext, IQxDisposable, IQxFrame,
                  IQxFrameSetup)
public:
    // Execute takes the frame pointer by non-const reference, so an implementation can put the
    // form it makes into the caller's own variable.
    class INewAndDock : public IInterface {
    public:
        QX_INTERFACE_ID("{6DE16FCF-490C-457D-86F4-68BC1EAB5C24}")
        virtual void Execute(IPtr<IQxFrame>& AFrame) = 0;
        virtual IPtr<IQxFrameActivateEvent> GetActivateEvent() = 0;
        virtual void SetActivateEvent(const IPtr<IQxFrameActivateEvent>& AValue) = 0;
    };
    class TNewAndDock;

    TQxFrame();
    ~TQxFrame() override;

    // IQxFrame
    void Activate() override;
    void Deactivate() override;
    bool GetActivated() override;
    // fFrame may still be empty here: the state for a frame without a form ignores this argument.
    void Refresh() override { fBehavior->Refresh(fFrame); }
    // Answers before a form exists too, from the recorded name; the controller relies on that to
    // find frames and reject duplicate names.
    String GetName() override { return fBehavior->GetName(fFrame); }
    void SetName(const String& AValue) override { fBehavior->SetName(fFrame, AValue); }
    void LoadProperties(TQxParameters* ACrate) override;
    void SaveProperties(TQxParameters* ACrate) override;
    void ResetToDefault() override { fBehavior->ResetToDefault(fFrame); }
    // Only the shown state asks the form; the other two answer with the value last recorded.
    bool GetReadOnly() override { return fBehavior->GetReadOnly(fFrame); }
    void SetReadOnly(bool AReadOnly) override { fBehavior->SetReadOnly(fFrame, AReadOnly); }
    // AFocused works in both directions: the controller stops its search at the first frame that
    // sets it.
    void FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) override;
    // Only a shown form can refuse; in the other states leaving is allowed.
    bool CanLeave() override { return fBehavior->CanLeave(fFrame); }
    void Resync() override { fBehavior->Resync(fFrame); }
    void SetFirstFocus() override { fBehavior->SetFirstFocus(fFrame); }
    // IQxFrame2
    void DatasetChangedOn(TDataSource* ADataSource, const IPtr<IQxDatasetEvents>& ADataset) override;
    // IQxFrameSetup
    IPtr<IQxWinControl> GetDock() override;
    // The controller's Activate and FormShow skip a frame whose dock is null or not on a visible
    // page.
    void SetDock(const IPtr<IQxWinControl>& AValue) override;
    TDataSource* GetDataSource() override;
    void SetDataSource(TDataSource* AValue) override;
    TGUID GetCLSID() override;
    void SetCLSID(const TGUID& AValue) override;
    IPtr<IQxFrameContextContainer> GetFrameContext() override;
    TGUID GetDataConversionCLSID() override;
    void SetDataConversionCLSID(const TGUID& AValue) override;
    IPtr<IQxFrameDataStamp> GetDataStamp() override;
    void SetDataStamp(const IPtr<IQxFrameDataStamp>& AValue) override;
    // IQxFrameControllerKeeper, IQxFrameControllerInjection
    IPtr<IQxFrameController> GetFrameController() override;
    void SetFrameController(const IPtr<IQxFrameController>& AValue) override;
    // contexts
    IPtr<IQxApplicationContext> GetAppContext() override;
    IPtr<IQxContext> GetContext() override;
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override;
    void InitContext(const IPtr<IQxContext>& AContext) override;
    // The controller calls this after taking the frame off its list, or when a frame it made could
    // not be added.
    void Dispose() override;

private:
    // The class has several interface bases, so the cast names the one to be used.
    IPtr<IQxFrame> Self() { return IPtr<IQxFrame>(static_cast<IQxFrame*>(this)); }
    IPtr<IQxFrameSetup> Setup();
    void ConvertProperties(TQxParameters* ASettings, TQxParameters* AFrameSettings);
    String SettingsKey();
    void HandleAfterScroll(TDataSet* ADataSet);

    IPtr<IQxFrame> fFrame;
    IPtr<INewAndDock> fNewAndDock;
    // The state objects hold a recorder pointer of their own; a request recorded in one state can
    // be answered in another only if both share the same recorder.
    IPtr<IQxFrameActivateEvent> fActivateEvent;
    // The inline methods above call through this pointer unconditionally, so it must hold a state
    // object before the first of them runs.
    IPtr<IQxFrameBehavior> fBehavior;
    IPtr<IQxFrameBehavior> fBehaviorNotCreated, fBehaviorNotVisible, fBehaviorVisible;
    IPtr<IQxDataSetNotifyEventHandler> fHandlerOnAfterScroll;
};

// Makes an object of a class ID through the application context's component factory (nil when the
// factory makes no such class).
IPtr<IInterface> QxCreateFrameObject(const IPtr<IQxApplicationContext>& AAppContext, const TGUID& ACLSID);
