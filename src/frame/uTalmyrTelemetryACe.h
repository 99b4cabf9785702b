// The telemetry settings: defaults in two sets, chosen by the build's environment kind.
#pragma once

#include <array>

#include "frame/iTalmyrTelemetryACe.h"
#include "frame/uTalmyrConfigSectionACe.h"

// Holds the telemetry values and the rules for their defaults. The fixed defaults are written in
// SetDefaultValues, while those that vary with the environment come from the private Default
// functions. EnvironmentKind is the one point through which a derived class can switch the set.
class TQxTalmyrTelemetryACe : public TQxTalmyrConfigSectionACe, public IQxTalmyrTelemetryACe {
    QX_CLASS(TQxTalmyrTelemetryACe, TQxTalmyrConfigSectionACe)
    QX_INTERFACES(TQxTalmyrConfigSectionACe, IQxTalmyrTelemetryACe)
    QX_ACE_FORWARD(TQxTalmyrConfigSectionACe)
public:
    TQxTalmyrTelemetryACe();

    bool GetEnabled() override { return LoadedValue(fEnabled); }
    Integer GetTimer() override { return LoadedValue(fTimer); }
    // AMeasurement picks the array element and must be below QxTelemetryMeasurementCount.
    Integer GetInterval(TQxTelemetryMeasurements AMeasurement) override;
    Integer GetMaximumRecordsForOneSend() override { return LoadedValue(fMaximumRecordsForOneSend); }
    String GetMainURL() override { return LoadedValue(fMainURL); }
    String GetRoleURL() override { return LoadedValue(fRoleURL); }
    String GetLabels() override { return LoadedValue(fLabels); }
    Integer GetTelemetryTrySendDays() override { return LoadedValue(fTelemetryTrySendDays); }
    Integer GetTelemetryDataPreservationDays() override { return LoadedValue(fTelemetryDataPreservationDays); }
    String GetRaiseException(TQxTelemetryMeasurements AMeasurement) override;
    // True while the compared settings equal the defaults of the current environment kind,
    // wherever the values came from.
    bool IsSetDefaultValues() override;
    Integer GetAppServerConnectionsLogMaxTimeToSave() override {
        return LoadedValue(fAppServerConnectionsLogMaxTimeToSave);
    }

    // The default endpoints.
    static const Char* const DevelopmentMainURL;
    static const Char* const ProductionMainURL;
    // Used for both environment kinds, unlike the main address above.
    static const Char* const TelemetryRoleURL;

protected:
    void SetDefaultValues() override;
    void LoadValues(IQxSectionReader* AReader) override;
    void LogValues(IQxCfgSectionLog* ALog) override;
    void GetSectionNames(TStrings* AList) override;
    // The environment kind the defaults follow (0 development, 1 production): the build's.
    virtual Integer EnvironmentKind();

private:
    // Computed at each call and not stored, so the result follows EnvironmentKind at that moment.
    Integer DefaultTimer();
    Integer DefaultInterval(TQxTelemetryMeasurementIntervals AClass);
    String DefaultMainURL();
    Integer DefaultAppServerConnectionsLogMaxTimeToSave();

    bool fEnabled = true;
    Integer fTimer = 0;
    // One interval for each measurement, in the order of QxTelemetryMeasurementData.
    std::array<Integer, QxTelemetryMeasurementCount> fInterval{};
    Integer fMaximumRecordsForOneSend = 0;
    String fMainURL;
    String fRoleURL;
    Integer fTelemetryTrySendDays = 0;
    Integer fTelemetryDataPreservationDays = 0;
    // Runs parallel to fInterval: the same index means the same measurement.
    std::array<String, QxTelemetryMeasurementCount> fRaiseException;
    String fLabels;
    // The default is 600 in development and 86400 in production.
    Integer fAppServerConnectionsLogMaxTimeToSave = 0;
};
