/*
 * Reaches the host's channel registry through the top application context and reads values out of
 * class maps. A missing registry, channel or class map yields a null interface or an empty string,
 * so callers must test what they get back.
 */
#include "expressions/iQRReportChannels.h"

#include "business/iBusinessObjects.h"

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "system/iAppContext.h"

IPtr<IQxReportChannels> ReportChannels() { return Supports<IQxReportChannels>(GetTopAppContext()); }

IPtr<IQxReportChannel> FindReportChannel(const String& AChannel) {
    IPtr<IQxReportChannels> channels = ReportChannels();
    if (!channels) return {};
    return channels->FindChannel(AChannel);
}

IPtr<IQxObjectSpace> ChannelObjectSpace(const IPtr<IQxReportChannel>& AChannel) {
    return AChannel ? AChannel->GetObjectSpace() : IPtr<IQxObjectSpace>();
}

String LookupChannelClass(TStrings* AClassMap, const String& AName, bool AAllowPrefix) {
    if (!AClassMap) return String();
    const String name = AnsiUpperCase(AName);
    for (Integer i = 0; i < AClassMap->Count(); ++i) {
        String line = AClassMap->Strings(i);
        size_t eq = line.find(u'=');
        if (eq != String::npos && AnsiUpperCase(line.substr(0, eq)) == name) return line.substr(eq + 1);
    }
    if (!AAllowPrefix) return String();
    for (Integer i = 0; i < AClassMap->Count(); ++i) {
        String line = AClassMap->Strings(i);
        // The whole AName has to match the start of the line: "ORD" finds "ORDERS.ID=5" and
        // returns "5". An empty AName fits the first line, whatever it holds.
        if (AnsiUpperCase(line).compare(0, name.size(), name) == 0) {
            size_t eq = line.find(u'=');
            return eq == String::npos ? String() : line.substr(eq + 1);
        }
    }
    return String();
}
