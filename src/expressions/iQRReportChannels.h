// The host's report-channel registry as report expressions call it: a channel is a name under which a grid
// or a label registers its object space, together with a class map of lines DATASET.FIELD=packed class id.
#pragma once

#include <memory>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"

class IQxObjectSpace;
class TStrings;
class TQREvElement;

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

// The report functions, found through the application context of a channel's object space.
class IQxReportFunctionLibrary : public IInterface {
public:
    QX_INTERFACE_ID("{120AC491-D462-4414-A2E2-CE5C1FBEC010}")
    // A new element for the upper-case function name: a function element for a name the library serves,
    // an error element with a message for any other name.
    virtual std::unique_ptr<TQREvElement> CreateFunction(const String& AName) = 0;
};

// The registry of the top application context; nil while the host has registered none.
IPtr<IQxReportChannels> ReportChannels();
// The channel of that name, nil when there is no registry or no such channel.
IPtr<IQxReportChannel> FindReportChannel(const String& AChannel);

// The object space under which the channel was registered.
IPtr<IQxObjectSpace> ChannelObjectSpace(const IPtr<IQxReportChannel>& AChannel);

// The packed class id of the first class-map line whose name equals AName (case ignored); when none and
// AAllowPrefix, the text after "=" of the first line that begins with AName. Empty when nothing fits.
String LookupChannelClass(TStrings* AClassMap, const String& AName, bool AAllowPrefix);
