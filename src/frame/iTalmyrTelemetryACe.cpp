/*
 * Ties each configuration-key name to an interval class by row position: index tmBasicPerformance,
 * which is 2, selects "basicperformance" with tmiShort, so rows and enumerators must move
 * together.
 */
#include "frame/iTalmyrTelemetryACe.h"

const TQxTelemetryMeasurementDataR QxTelemetryMeasurementData[QxTelemetryMeasurementCount] = {
    {u"osversion", tmiNormal},         {u"talmyrcfg", tmiNormal},         {u"basicperformance", tmiShort},
    {u"connectioninfo", tmiNormal},    {u"appserverstart", tmiNormal},    {u"applicationsusage", tmiNormal},
    {u"usedsites", tmiNormal},         {u"roleapps", tmiNormal},          {u"firmparameters", tmiLong},
    {u"usedsiteactions", tmiVeryLong}, {u"crashinfo", tmiWhenPossible}, {u"clientconnections", tmiLong},
};
