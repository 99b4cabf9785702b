// Row-buffer messages as a peer sends them: the bytes are one frame of the TCP reader's values, loaded
// into a buffer of each kind; a loaded buffer is read column by column and written again.
#include <cstdint>

#include "backend/iTCPComm.h"
#include "backend/uData.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"

namespace {

void Exercise(TQxCustomRowBuffer& ABuffer, const TBytes& AData) {
    try {
        ABuffer.NetLoad(NewTCPMemoryReader(AData));
    } catch (const Exception&) {
        return; // refused with a protocol or version error
    }
    auto* multi = dynamic_cast<TQxMultiRowsBuffer*>(&ABuffer);
    const Integer rows = multi ? multi->RowCount() : 1;
    if (multi) multi->FirstRow();
    for (Integer r = 0; r < rows && ABuffer.Structure()->FieldCount() > 0; ++r) {
        for (Integer i = 0; i < ABuffer.Structure()->FieldCount(); ++i) {
            try {
                ABuffer.GetDataAsStringN(i);
                ABuffer.GetStrDataN(i);
            } catch (const Exception&) {
            }
        }
        if (multi && r + 1 < rows) multi->NextRow();
    }
    try {
        IPtr<IQxTCPWriter> w = NewTCPWriter(nullptr);
        w->BeginWrite();
        ABuffer.NetSaveS(w);
    } catch (const Exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool started = [] {
        InitializeuParams();
        InitializeuParamsStream();
        return true;
    }();
    (void)started;
    if (ASize > 1024 * 1024) return 0;
    const TBytes data(AData, AData + ASize);
    TQxRowBuffer single;
    Exercise(single, data);
    TQxInputRowBuffer input;
    Exercise(input, data);
    TQxParamMultiRowsBuffer multi;
    Exercise(multi, data);
    TQxBatchRowsBuffer batch;
    Exercise(batch, data);
    return 0;
}
