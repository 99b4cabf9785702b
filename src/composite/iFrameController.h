// The controller of a dialog's named frames and the tree of controllers.
#pragma once

#include <vector>

#include "composite/iFrame.h"

// A sibling of EFrame, not a descendant: a handler for EFrame does not catch it.
QX_EXCEPTION(EFrameController, Exception)

class IQxFrameController : public IInterface {
public:
    QX_INTERFACE_ID("{0F4857C7-ED5B-4CC1-BFC8-F7EC471AC707}")
    virtual IPtr<IQxFrameController> New() = 0;
    virtual IPtr<IQxFrameController> New(const String& AName) = 0;
    virtual void Remove(const IPtr<IQxFrameController>& AController) = 0;
    virtual void Remove(const IPtr<IQxFrame>& AFrame) = 0;
    virtual void Add(const IPtr<IQxFrame>& AFrame) = 0;
    // Takes the parts of a frame and answers the frame, unlike the overload above, whose caller
    // already holds one. AContexts is a plain list here, while the frame itself shows its contexts
    // as one container.
    virtual IPtr<IQxFrame> Add(const String& AFrameName, const IPtr<IQxWinControl>& ADock, const TGUID& ACLSID,
                               const std::vector<IPtr<IInterface>>& AContexts, TDataSource* ADataSource,
                               const TGUID& ADataConversionCLSID, const IPtr<IQxFrameDataStamp>& ADataStamp) = 0;
    virtual bool GetIsInteractive() = 0;
    virtual void SetIsInteractive(bool AValue) = 0;
    virtual void FormShow() = 0;
    virtual IPtr<IQxFrame> FindFrame(const String& AFrameName) = 0;
    virtual IPtr<IQxFrame> FrameByName(const String& AFrameName) = 0;
};

// Reading and setting the controller are separate interfaces, so an object can hand out its
// controller without letting others replace it, or accept one without showing it.
class IQxFrameControllerKeeper : public IInterface {
public:
    QX_INTERFACE_ID("{B0FB6830-2272-4AAA-8A38-9AD5A240EF53}")
    virtual IPtr<IQxFrameController> GetFrameController() = 0;
};

class IQxFrameControllerInjection : public IInterface {
public:
    QX_INTERFACE_ID("{8F528660-B728-4681-BE6B-56F202783228}")
    virtual void SetFrameController(const IPtr<IQxFrameController>& AValue) = 0;
};
