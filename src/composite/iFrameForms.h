// What a frame asks of the form it creates by class ID, and of the object that converts old settings.
#pragma once

#include "composite/iFrame.h"

class IQxFrameForm : public IInterface {
public:
    QX_INTERFACE_ID("{52ACC2D8-969A-4B50-BDA8-516A92486A83}")
    virtual void ParentVisible(bool AVisible) = 0;
    virtual void Dock(const IPtr<IQxWinControl>& AParent) = 0;
    virtual void AfterDocked() = 0;
    virtual TDataSource* GetDataSource() = 0;
    virtual void SetDataSource(TDataSource* AValue) = 0;
    virtual void ActivateDataSource() = 0;
    virtual void SetFrameContext(const IPtr<IQxFrameContextContainer>& AValue) = 0;
};

// Fills a frame's new, empty settings list from the whole settings (written before the frame had a list).
class IQxFrameDataConversion : public IInterface {
public:
    QX_INTERFACE_ID("{6D8AC5E3-5BD0-4751-98B9-A91ECF6BD5A4}")
    virtual void Convert(TQxParameters* ASettings, TQxParameters* AFrameSettings) = 0;
};
