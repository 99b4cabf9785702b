// The controller of one dialog's, page control's or tab sheet's named frames: every frame operation goes
// to its frames in the order they were added, then down the tree of child controllers.
#pragma once

#include "composite/iFrameController.h"
#include "frame/iTalmyr.h"
#include "runtime/iGenericsCollections.h"
#include "system/uInterfacedObjects.h"

// Presents a set of named frames as one frame. Because the class implements IQxFrame beside
// IQxFrameController, a child controller can take the same calls as a plain frame, which is what
// lets one operation travel down a tree. Two separate lists hold the frames and the child
// controllers, and fParentController is the link upward. The name, both contexts and the
// interactive flag are kept in the controller's own fields, and their getters answer from these
// without asking a frame.
class TQxFrameController : public TQxInterfacedObject,
                           public IQxFrame2,
                           public IQxFrameControllerInjection,
                           public IQxFrame,
                           public IQxContextualObject2,
                           public IQxContextualObject,
                           public IQxAppContext2,
                           public IQxAppContext,
                           public IQxDisposable,
                           public IQxFrameController {
    QX_CLASS(TQxFrameController, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxFrame2, IQxFrameControllerInjection, IQxFrame, IQxContextualObject2,
                  IQxContextualObject, IQxAppContext2, IQxAppContext, IQxDisposable, IQxFrameController)
public:
    TQxFrameController();
    ~TQxFrameController() override;

    // IQxFrame
    void Activate() override;
    void Deactivate() override;
    bool GetActivated() override;
    void Refresh() override;
    String GetName() override { return fName; }
    void SetName(const String& AValue) override { fName = AValue; }
    void LoadProperties(TQxParameters* ACrate) override;
    void SaveProperties(TQxParameters* ACrate) override;
    void ResetToDefault() override;
    bool GetReadOnly() override;
    void SetReadOnly(bool AReadOnly) override;
    // AFocused is a reference, so the outcome goes back to the caller through it and not through a
    // return value.
    void FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) override;
    bool CanLeave() override;
    void Resync() override;
    void SetFirstFocus() override;
    // IQxFrame2
    void DatasetChangedOn(TDataSource* ADataSource, const IPtr<IQxDatasetEvents>& ADataset) override;
    // contexts
    void ConnectToAppContext(const IPtr<IQxApplicationContext>& AAppContext) override;
    IPtr<IQxApplicationContext> GetAppContext() override { return fAppContext; }
    void InitContext(const IPtr<IQxContext>& AContext) override;
    IPtr<IQxContext> GetContext() override { return fContext; }
    // Stores the upward link and nothing else: it does not enter this controller in the parent's
    // fControllers. The link and that list are separate state, so code that attaches or detaches a
    // child has to keep both in step.
    void SetFrameController(const IPtr<IQxFrameController>& AValue) override { fParentController = AValue; }
    void Dispose() override;
    // IQxFrameController
    IPtr<IQxFrameController> New() override;
    IPtr<IQxFrameController> New(const String& AName) override;
    void Remove(const IPtr<IQxFrameController>& AController) override;
    // The static type of the argument picks the overload: a controller passed as IPtr<IQxFrame>
    // arrives here, not in the overload for controllers.
    void Remove(const IPtr<IQxFrame>& AFrame) override;
    void Add(const IPtr<IQxFrame>& AFrame) override;
    IPtr<IQxFrame> Add(const String& AFrameName, const IPtr<IQxWinControl>& ADock, const TGUID& ACLSID,
                       const std::vector<IPtr<IInterface>>& AContexts, TDataSource* ADataSource,
                       const TGUID& ADataConversionCLSID, const IPtr<IQxFrameDataStamp>& ADataStamp) override;
    bool GetIsInteractive() override { return fIsInteractive; }
    void SetIsInteractive(bool AValue) override;
    void FormShow() override;
    IPtr<IQxFrame> FindFrame(const String& AFrameName) override;
    IPtr<IQxFrame> FrameByName(const String& AFrameName) override;

private:
    void CheckNotDisposed();
    // Every frame, then every child controller (as a frame).
    template <class F> void Broadcast(F AOperation);
    // Takes the same arguments, in the same order, as the long Add overload; a change to one
    // signature concerns the other.
    IPtr<IQxFrame> CreateFrame(const String& AFrameName, const IPtr<IQxWinControl>& ADock, const TGUID& ACLSID,
                               const std::vector<IPtr<IInterface>>& AContexts, TDataSource* ADataSource,
                               const TGUID& ADataConversionCLSID, const IPtr<IQxFrameDataStamp>& ADataStamp);

    String fName;
    IPtr<IQxList<IPtr<IQxFrameController>>> fControllers;
    IPtr<IQxList<IPtr<IQxFrame>>> fFrames;
    IPtr<IQxApplicationContext> fAppContext;
    IPtr<IQxContext> fContext;
    // The initializer gives GetIsInteractive a defined answer before SetIsInteractive is first
    // called.
    bool fIsInteractive = false;
    IPtr<IQxFrameController> fParentController;
};
