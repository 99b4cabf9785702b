// The units the datasets stand on (parameter types, logs, regular expressions), started once on first use.
#pragma once

#include "datasets/uDataset.h"
#include "persist/uParamsStream.h"
#include "runtime/iQRLEncodings.h"
#include "system/QALPcre.h"
#include "system/uLogs.h"

inline void StartDatasetUnits() {
    static const bool started = [] {
        InitializeQRLEncodings();
        InitializeuParamsStream();
        InitializeLogs();
        InitializePCRE();
        InitializeuDataset();
        return true;
    }();
    (void)started;
}
