// The telemetry settings service: the section "Telemetry" of "TALMYR.CFG", with the twelve measurements
// and their interval classes.
#pragma once

#include "system/iAppContext.h"

enum TQxTelemetryMeasurements : uint8_t {
    tmOSVersion, tmTalmyrCfg, tmBasicPerformance, tmConnectionInfo, tmAppServerStart, tmApplicationsUsage,
    tmUsedSites, tmRoleApps, tmFirmParameters, tmUsedSitesActions, tmCrashInfo, tmClientConnections
};
constexpr Integer QxTelemetryMeasurementCount = 12;

enum TQxTelemetryMeasurementIntervals : uint8_t { tmiWhenPossible, tmiShort, tmiNormal, tmiLong, tmiVeryLong };

struct TQxTelemetryMeasurementDataR {
    const Char* Name; // the name in the configuration keys
    TQxTelemetryMeasurementIntervals Interval;
};
// The measurement table, in the order of TQxTelemetryMeasurements.
extern const TQxTelemetryMeasurementDataR QxTelemetryMeasurementData[QxTelemetryMeasurementCount];

class IQxTalmyrTelemetryACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{D55FA85A-81EF-4A81-A231-00DB8A628F32}")
    virtual bool GetEnabled() = 0;
    virtual Integer GetTimer() = 0;
    virtual Integer GetInterval(TQxTelemetryMeasurements AMeasurement) = 0;
    virtual Integer GetMaximumRecordsForOneSend() = 0;
    virtual String GetMainURL() = 0;
    virtual String GetRoleURL() = 0;
    virtual String GetLabels() = 0;
    virtual Integer GetTelemetryTrySendDays() = 0;
    virtual Integer GetTelemetryDataPreservationDays() = 0;
    virtual String GetRaiseException(TQxTelemetryMeasurements AMeasurement) = 0;
    // Every compared setting at its default (RaiseException texts and Labels are not compared).
    virtual bool IsSetDefaultValues() = 0;
    virtual Integer GetAppServerConnectionsLogMaxTimeToSave() = 0;
};
