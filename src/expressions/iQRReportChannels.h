// The host's report-channel registry as report expressions call it: a channel is a name under which a grid
// or a label registers its object space, together with a class map of lines DATASET.FIELD=packed class id.
#pragma once

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class IQxObjectSpace;
class TStrings;

class IQxReportChannel : public IInterface {
public:
    QX_INTERFACE_ID("{9322B95F-979E-4646-8F5F-2828B0911AE5}")
    virtual TStrings* GetClassMap() = 0;
    virtual IPtr<IQxObjectSpace> GetObjectSpace() = 0;
};

class IQxReportChannels : public IInterface {
public:
    QX_INTERFACE_ID("{2619DAC3-5BB9-4F20-B0EE-BC2EF87BA9EE}")
    virtual String CreateChannel(const IPtr<IQxObjectSpace>& AObjectSpace) = 0;
    virtual void DropChannel(const String& AChannel) = 0;
    // nil when no channel has that name
    virtual IPtr<IQxReportChannel> FindChannel(const String& AChannel) = 0;
};

// The registry of the top application context; nil while the host has registered none.
IPtr<IQxReportChannels> ReportChannels();
// The channel of that name, nil when there is no registry or no such channel.
IPtr<IQxReportChannel> FindReportChannel(const String& AChannel);

// The packed class id of the first class-map line whose name equals AName (case ignored); when none and
// AAllowPrefix, the text after "=" of the first line that begins with AName. Empty when nothing fits.
String LookupChannelClass(TStrings* AClassMap, const String& AName, bool AAllowPrefix);
