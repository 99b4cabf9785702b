// The parameter stream: the registry entries of the parameter classes, the rows form (a compact table of
// rows that share their columns) and the super stream, which chooses between rows and the persistent
// stream with a leading byte.
#pragma once

#include "persist/uParams.h"

// Registers the parameter classes under their class identifiers, in the stored order.
void InitializeuParamsStream();

class TQxParamsStream {
public:
    TQxParamsStream() = delete;
    // The members of AParams as rows; each row's members are its columns.
    static void SaveRowsToStream(TQxParameters* AParams, TStream* AStream);
    // Clears AParams and reads the rows back as unnamed lists of kind 0. A table that fails to read leaves
    // AParams as it was.
    static void LoadRowsFromStream(TQxParameters* AParams, TStream* AStream);
    // One byte, 1 for the rows form (at least two members, the first with members of its own), else 0 and
    // the persistent stream.
    static void SaveToSuperStream(TQxParameters* AParams, TStream* AStream);
    static void LoadFromSuperStream(TQxParameters* AParams, TStream* AStream);
};
