/*
 * Keeps two name tables that report expressions draw on, one of channels and one of function
 * factories, and hands both to an application context as extensions. Keys are in upper case and
 * lookups raise the name to match, so letter case does not matter. Each table has its own mutex,
 * held for the map access and not while a function element is built.
 */
#include "expressions/uQRReportLibrary.h"

#include "expressions/QRExprFunctions.h"
#include "platform/rtl/StrUtils.h"
#include "system/iAppContext.h"

String TQxReportChannels::CreateChannel(const IPtr<IQxObjectSpace>& AObjectSpace) {
    std::lock_guard<std::mutex> g(fLock);
    // The counter never goes back, so a dropped channel's name is not given out again; the first
    // is QRCHANNEL1.
    const String name = u"QRCHANNEL" + IntToStr(++fLast);
    fChannels[name] = IPtr<IQxReportChannel>(new TQxReportChannel(AObjectSpace));
    return name;
}

void TQxReportChannels::DropChannel(const String& AChannel) {
    IPtr<IQxReportChannel> dropped; // released outside the lock
    // Declared after dropped and so destroyed before it; swapping the two lines would release the
    // channel under the lock.
    std::lock_guard<std::mutex> g(fLock);
    const auto it = fChannels.find(AnsiUpperCase(AChannel));
    if (it == fChannels.end()) return;
    dropped = it->second;
    fChannels.erase(it);
}

IPtr<IQxReportChannel> TQxReportChannels::FindChannel(const String& AChannel) {
    std::lock_guard<std::mutex> g(fLock);
    const auto it = fChannels.find(AnsiUpperCase(AChannel));
    return it == fChannels.end() ? IPtr<IQxReportChannel>() : it->second;
}

TQxReportFunctionLibrary::TQxReportFunctionLibrary() {
    fFactories[u"IF"] = [] { return std::make_unique<TQREvIfFunction>(); };
    fFactories[u"IFCASE"] = [] { return std::make_unique<TQREvIfCaseFunction>(); };
    fFactories[u"QXDATAPROTECTIONCATCH"] = [] { return std::make_unique<TQREvQxDataProtectionCatchFunction>(); };
}

void TQxReportFunctionLibrary::RegisterFunction(const String& AName, const TFunctionFactory& AFactory) {
    std::lock_guard<std::mutex> g(fLock);
    fFactories[AnsiUpperCase(AName)] = AFactory;
}

std::unique_ptr<TQREvElement> TQxReportFunctionLibrary::CreateFunction(const String& AName) {
    // The factory is copied out and called without the lock, so it may call back into this
    // library; a std::mutex cannot be locked twice by one thread.
    TFunctionFactory factory;
    {
        std::lock_guard<std::mutex> g(fLock);
        const auto it = fFactories.find(AnsiUpperCase(AName));
        if (it != fFactories.end()) factory = it->second;
    }
    std::unique_ptr<TQREvElement> element = factory ? factory() : nullptr;
    // A factory that returns null ends here as well, so the caller gets an element in either case.
    if (!element) return std::make_unique<TQREvElementError>(Format(SQREvUnknownFunction, {AName}));
    return element;
}

void RegisterReportServices(const IPtr<IQxApplicationContext>& AContext) {
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(AContext);
    if (!internals) throw EArgumentException(u"Interface not supported");
    internals->RegisterExtension(IQxReportChannels::IID,
                                 IPtr<IInterface>(static_cast<IQxReportChannels*>(new TQxReportChannels)));
    internals->RegisterExtension(IQxReportFunctionLibrary::IID,
                                 IPtr<IInterface>(static_cast<IQxReportFunctionLibrary*>(new TQxReportFunctionLibrary)));
}
