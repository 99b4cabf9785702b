// Named frames of a dialog: the frame contract, its set-up and the dataset notification.
#pragma once

#include "composite/iFrameContextContainer.h"
#include "composite/iFrameDataStamp.h"
#include "controls/iControls.h"
#include "platform/rtl/SysUtils.h"

// Forward declarations are enough here, because the interfaces use these types only through
// pointers and IPtr references.
class TDataSource;
class TQxParameters;
class IQxDatasetEvents;

QX_EXCEPTION(EFrame, Exception)

class IQxFrame : public IInterface {
public:
    QX_INTERFACE_ID("{9C1CC18F-8938-4EEC-A9B4-373757B91FF4}")
    virtual void Activate() = 0;
    virtual void Deactivate() = 0;
    virtual bool GetActivated() = 0;
    virtual void Refresh() = 0;
    virtual String GetName() = 0;
    virtual void SetName(const String& AValue) = 0;
    virtual void LoadProperties(TQxParameters* ACrate) = 0;
    virtual void SaveProperties(TQxParameters* ACrate) = 0;
    virtual void ResetToDefault() = 0;
    virtual bool GetReadOnly() = 0;
    virtual void SetReadOnly(bool AReadOnly) = 0;
    // The method returns nothing; whether the focus was set comes back through AFocused.
    virtual void FocusControl(TDataSource* ADataSource, const String& AFieldName, bool& AFocused) = 0;
    virtual bool CanLeave() = 0;
    virtual void Resync() = 0;
    virtual void SetFirstFocus() = 0;
};

// Derives from IInterface and not from IQxFrame, so a caller holding a frame has to query for this
// interface and cope with a frame that does not offer it.
class IQxFrame2 : public IInterface {
public:
    QX_INTERFACE_ID("{AF575A6F-38B3-48A0-B917-4E46AEDA6AE9}")
    virtual void DatasetChangedOn(TDataSource* ADataSource, const IPtr<IQxDatasetEvents>& ADataset) = 0;
};

// The properties match the arguments with which IQxFrameController::Add describes a new frame,
// except for the name, which is set through IQxFrame::SetName.
class IQxFrameSetup : public IInterface {
public:
    QX_INTERFACE_ID("{00D0FD4F-402E-4DEB-9A46-D90298FCC0EB}")
    virtual IPtr<IQxWinControl> GetDock() = 0;
    virtual void SetDock(const IPtr<IQxWinControl>& AValue) = 0;
    virtual TDataSource* GetDataSource() = 0;
    virtual void SetDataSource(TDataSource* AValue) = 0;
    virtual TGUID GetCLSID() = 0;
    virtual void SetCLSID(const TGUID& AValue) = 0;
    // There is no setter: contexts get in through the Add method of the container returned here.
    virtual IPtr<IQxFrameContextContainer> GetFrameContext() = 0;
    virtual TGUID GetDataConversionCLSID() = 0;
    virtual void SetDataConversionCLSID(const TGUID& AValue) = 0;
    virtual IPtr<IQxFrameDataStamp> GetDataStamp() = 0;
    virtual void SetDataStamp(const IPtr<IQxFrameDataStamp>& AValue) = 0;
};
