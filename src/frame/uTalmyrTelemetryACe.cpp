/*
 * Keeps the telemetry settings, with some defaults depending on the environment kind of the build
 * and the others fixed. The Default functions work out the first group on demand, and both
 * SetDefaultValues and IsSetDefaultValues call them, so the two agree on what a default is.
 * LoadValues then lays the section "Telemetry" over the defaults. Settings for single measurements
 * sit in arrays whose index is also the index into QxTelemetryMeasurementData, which gives the key
 * names and interval classes.
 */
#include "frame/uTalmyrTelemetryACe.h"

#include "frame/uStartupUtils.h"
#include "platform/rtl/StringList.h"

const Char* const TQxTalmyrTelemetryACe::DevelopmentMainURL = u"https://search-test.zelvor.sk/telemetry/";
const Char* const TQxTalmyrTelemetryACe::ProductionMainURL = u"https://telemetry.zelvor.sk/collector/";
const Char* const TQxTalmyrTelemetryACe::TelemetryRoleURL = u"https://telemetry-service.zelvor.sk/role/";

namespace {
// Builds the key from the measurement's table name: a name "Abc" gives "Abc.Interval". Loading and
// logging share this function, so the key is spelled alike in both; renaming a table entry also
// renames its key.
String IntervalKey(Integer AMeasurement) {
    return Format(u"%s.Interval", {String(QxTelemetryMeasurementData[AMeasurement].Name)});
}
String RaiseExceptionKey(Integer AMeasurement) {
    return Format(u"%s.RaiseException", {String(QxTelemetryMeasurementData[AMeasurement].Name)});
}
} // namespace

// Virtual calls made during construction stop at this class, so an EnvironmentKind overridden in a
// derived class has no say in defaults set from here.
TQxTalmyrTelemetryACe::TQxTalmyrTelemetryACe() { ApplyDefaultValues(); }

Integer TQxTalmyrTelemetryACe::EnvironmentKind() { return BuildEnvironmentKind(); }

Integer TQxTalmyrTelemetryACe::DefaultTimer() {
    switch (EnvironmentKind()) {
    case ekDevelopment: return 60;
    case ekProduction: return 600;
    // A kind other than the two known ones is a programming error; the return only gives this path
    // a value.
    default: QX_ASSERT(false); return 0;
    }
}

Integer TQxTalmyrTelemetryACe::DefaultInterval(TQxTelemetryMeasurementIntervals AClass) {
    // development: a minute when possible, ten minutes otherwise; production: ten minutes, an hour, a day,
    // a week, thirty days
    static const Integer development[] = {60, 600, 600, 600, 600};
    // The interval class is the index in both tables, so their order must follow the enumeration.
    // Class value 2 gives 600 in development and 86400 in production.
    static const Integer production[] = {600, 3600, 86400, 604800, 2592000};
    // Guards the table access below: a class added after tmiVeryLong needs a new entry in both
    // tables and a new bound here.
    QX_ASSERT(AClass <= tmiVeryLong);
    switch (EnvironmentKind()) {
    case ekDevelopment: return development[AClass];
    case ekProduction: return production[AClass];
    default: QX_ASSERT(false); return 0;
    }
}

String TQxTalmyrTelemetryACe::DefaultMainURL() {
    switch (EnvironmentKind()) {
    case ekDevelopment: return DevelopmentMainURL;
    case ekProduction: return ProductionMainURL;
    default: QX_ASSERT(false); return String();
    }
}

Integer TQxTalmyrTelemetryACe::DefaultAppServerConnectionsLogMaxTimeToSave() {
    switch (EnvironmentKind()) {
    case ekDevelopment: return 600;
    case ekProduction: return 86400;
    default: QX_ASSERT(false); return 0;
    }
}

void TQxTalmyrTelemetryACe::SetDefaultValues() {
    fEnabled = true;
    fTimer = DefaultTimer();
    // Gives each measurement the interval of its class and an empty RaiseException text.
    for (Integer m = 0; m < QxTelemetryMeasurementCount; ++m) {
        fInterval[m] = DefaultInterval(QxTelemetryMeasurementData[m].Interval);
        fRaiseException[m].clear();
    }
    // The literals 50, 14 and 37 in this method appear again in IsSetDefaultValues; change them in
    // both places.
    fMaximumRecordsForOneSend = 50;
    fMainURL = DefaultMainURL();
    fRoleURL = TelemetryRoleURL;
    fTelemetryTrySendDays = 14;
    fTelemetryDataPreservationDays = 37;
    fLabels.clear();
    fAppServerConnectionsLogMaxTimeToSave = DefaultAppServerConnectionsLogMaxTimeToSave();
}

void TQxTalmyrTelemetryACe::LoadValues(IQxSectionReader* AReader) {
    fEnabled = AReader->ReadBool(u"Enabled", fEnabled);
    fTimer = AReader->ReadInteger(u"Timer", fTimer);
    for (Integer m = 0; m < QxTelemetryMeasurementCount; ++m) {
        // The fallback is the default of this very measurement, so the loop in SetDefaultValues
        // must have run first.
        fInterval[m] = AReader->ReadInteger(IntervalKey(m), fInterval[m]);
        fRaiseException[m] = AReader->ReadString(RaiseExceptionKey(m), fRaiseException[m]);
    }
    fMaximumRecordsForOneSend = AReader->ReadInteger(u"MaximumRecordsForOneSend", fMaximumRecordsForOneSend);
    fMainURL = AReader->ReadString(u"MainURL", fMainURL);
    fRoleURL = AReader->ReadString(u"RoleURL", fRoleURL);
    fTelemetryTrySendDays = AReader->ReadInteger(u"TrySendDays", fTelemetryTrySendDays);
    fTelemetryDataPreservationDays = AReader->ReadInteger(u"DataPreservationDays", fTelemetryDataPreservationDays);
    fLabels = AReader->ReadString(u"Labels", fLabels);
    fAppServerConnectionsLogMaxTimeToSave =
        AReader->ReadInteger(u"AppServerConnectionsLogMaxTimeToSave", fAppServerConnectionsLogMaxTimeToSave);
}

void TQxTalmyrTelemetryACe::LogValues(IQxCfgSectionLog* ALog) {
    ALog->LogBool(u"Enabled", GetEnabled());
    ALog->LogInteger(u"Timer", GetTimer());
    for (Integer m = 0; m < QxTelemetryMeasurementCount; ++m) {
        // The getters take the enumeration, not a number, so its values must run from 0 to
        // QxTelemetryMeasurementCount - 1 in table order.
        const auto measurement = static_cast<TQxTelemetryMeasurements>(m);
        ALog->LogInteger(IntervalKey(m), GetInterval(measurement));
        ALog->LogString(RaiseExceptionKey(m), GetRaiseException(measurement));
    }
    ALog->LogInteger(u"MaximumRecordsForOneSend", GetMaximumRecordsForOneSend());
    ALog->LogString(u"MainURL", GetMainURL());
    ALog->LogString(u"RoleURL", GetRoleURL());
    ALog->LogInteger(u"TrySendDays", GetTelemetryTrySendDays());
    ALog->LogInteger(u"DataPreservationDays", GetTelemetryDataPreservationDays());
    ALog->LogString(u"Labels", GetLabels());
}

void TQxTalmyrTelemetryACe::GetSectionNames(TStrings* AList) { AList->Add(u"Telemetry"); }

Integer TQxTalmyrTelemetryACe::GetInterval(TQxTelemetryMeasurements AMeasurement) {
    // The enumeration value is used directly as array index and must therefore lie below the
    // count.
    QX_ASSERT(AMeasurement < QxTelemetryMeasurementCount);
    return LoadedValue(fInterval[AMeasurement]);
}

String TQxTalmyrTelemetryACe::GetRaiseException(TQxTelemetryMeasurements AMeasurement) {
    QX_ASSERT(AMeasurement < QxTelemetryMeasurementCount);
    return LoadedValue(fRaiseException[AMeasurement]);
}

// Compares values, not the presence of keys: a production section that spells out Timer=600 still
// counts as default, while Timer=60 does not. In development it is the other way round. The first
// difference ends the check.
bool TQxTalmyrTelemetryACe::IsSetDefaultValues() {
    if (!GetEnabled()) return false;
    if (GetTimer() != DefaultTimer()) return false;
    if (GetMaximumRecordsForOneSend() != 50) return false;
    if (GetMainURL() != DefaultMainURL()) return false;
    if (GetRoleURL() != TelemetryRoleURL) return false;
    if (GetTelemetryTrySendDays() != 14) return false;
    if (GetTelemetryDataPreservationDays() != 37) return false;
    if (GetAppServerConnectionsLogMaxTimeToSave() != DefaultAppServerConnectionsLogMaxTimeToSave()) return false;
    // Each interval is measured against the default of its own class, so there is no single number
    // to compare with.
    for (Integer m = 0; m < QxTelemetryMeasurementCount; ++m)
        if (GetInterval(static_cast<TQxTelemetryMeasurements>(m)) !=
            DefaultInterval(QxTelemetryMeasurementData[m].Interval))
            return false;
    return true;
}
