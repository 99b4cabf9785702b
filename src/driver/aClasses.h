// Value types shared by the driver units.
#pragma once

#include "platform/rtl/SysUtils.h"

// What to do with a statement file once it has been processed.
struct TQxStatementFileAction {
    bool ProcessedAll = false;   // nothing is done unless the whole file was processed
    String StatementFileName;    // full name of the statement file
    String StatementMoveFolder;  // target folder of the move action
    Integer ActionType = 0;      // 0 keep, 1 move, 2 delete
    String ZipExt;               // extension of zip archives
    bool Zipped = false;         // the statement file came out of a zip archive
    String ZippedFileName;       // full name of that archive

    bool operator==(const TQxStatementFileAction&) const = default;
};

// The payment type of a payment-order row, as the host's "PaymentType" element holds its ordinal.
enum TQxPaymentOrderType : uint8_t {
    potAutomatic, // the document leaves the type open: the driver decides
    potLocal,     // domestic
    potForeign    // foreign
};
