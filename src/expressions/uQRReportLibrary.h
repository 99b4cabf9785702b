// The project's report-channel registry and report function library. Registered on an application context
// (the top one), they let report expressions find their functions: IF, IFCASE and QXDATAPROTECTIONCATCH,
// and whatever the host registers besides.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "business/iBusinessObjects.h"
#include "expressions/iQRReportChannels.h"
#include "platform/rtl/StringList.h"

class IQxApplicationContext;

// One channel: the object space it was registered with and its class map (DATASET.FIELD=packed class id).
class TQxReportChannel : public TInterfacedObject, public IQxReportChannel {
    QX_CLASS(TQxReportChannel, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxReportChannel)
public:
    explicit TQxReportChannel(const IPtr<IQxObjectSpace>& AObjectSpace) : fObjectSpace(AObjectSpace) {}
    TStrings* GetClassMap() override { return &fClassMap; }
    IPtr<IQxObjectSpace> GetObjectSpace() override { return fObjectSpace; }

private:
    TStringList fClassMap;
    IPtr<IQxObjectSpace> fObjectSpace;
};

class TQxReportChannels : public TInterfacedObject, public IQxReportChannels {
    QX_CLASS(TQxReportChannels, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxReportChannels)
public:
    // A new channel under a name no other channel of this registry had.
    String CreateChannel(const IPtr<IQxObjectSpace>& AObjectSpace) override;
    void DropChannel(const String& AChannel) override;
    IPtr<IQxReportChannel> FindChannel(const String& AChannel) override;

private:
    std::mutex fLock;
    Integer fLast = 0;
    std::map<String, IPtr<IQxReportChannel>> fChannels; // by upper-case name
};

class TQxReportFunctionLibrary : public TInterfacedObject, public IQxReportFunctionLibrary {
    QX_CLASS(TQxReportFunctionLibrary, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxReportFunctionLibrary)
public:
    using TFunctionFactory = std::function<std::unique_ptr<TQREvElement>()>;
    // Serves IF, IFCASE and QXDATAPROTECTIONCATCH.
    TQxReportFunctionLibrary();
    // Serves AName (letter case ignored) with elements made by AFactory; a later registration replaces one.
    void RegisterFunction(const String& AName, const TFunctionFactory& AFactory);
    std::unique_ptr<TQREvElement> CreateFunction(const String& AName) override;

private:
    std::mutex fLock;
    std::map<String, TFunctionFactory> fFactories; // by upper-case name
};

// Registers a channel registry and a function library in AContext, which then answers both interfaces.
void RegisterReportServices(const IPtr<IQxApplicationContext>& AContext);
