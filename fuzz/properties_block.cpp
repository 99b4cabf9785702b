// The properties block: the parameter stream the driver keeps its settings in and hands to the host.
// The first byte chooses the plain persistent stream or the super stream (rows form). Whatever reads must
// write and read again to the same bytes.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Classes.h"
#include "runtime/iQRLEncodings.h"

namespace {

TBytes Save(TQxParameters& AParams, bool ASuper) {
    if (!ASuper) return AParams.SaveToBytes();
    TBytesStream out;
    TQxParamsStream::SaveToSuperStream(&AParams, &out);
    return out.Bytes();
}

void Load(TQxParameters& AParams, const TBytes& ABytes, bool ASuper) {
    if (!ASuper) {
        AParams.LoadFromBytes(ABytes);
        return;
    }
    TBytesStream in(ABytes);
    TQxParamsStream::LoadFromSuperStream(&AParams, &in);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool started = [] {
        // as the driver starts them: raw values are read as text through the ANSI code page
        InitializeQRLEncodings();
        InitializeuParams();
        InitializeuParamsStream();
        return true;
    }();
    (void)started;
    if (ASize > 64 * 1024) return 0;
    FuzzInput in(AData, ASize);
    const bool super = (in.Byte() & 1) != 0;
    const TBytes bytes(in.Rest(), in.Rest() + in.Left());
    // the list read into holds settings already: a block that is refused must leave them as they were
    TQxParameters params;
    params.SetName(u"held");
    params.NewFromDataType(dtInteger, u"Held")->SetAsInteger(7);
    const TBytes held = params.SaveToBytes();
    try {
        Load(params, bytes, super);
    } catch (const Exception&) {
        if (params.SaveToBytes() != held || params.IsLoading()) FuzzFault("a refused block changed the list");
        return 0; // a damaged block is refused
    }
    // the reads a driver does of its settings; a value that has no such reading raises
    try {
        (void)params.Text();
    } catch (const Exception&) {
    }
    for (Integer i = 0; i < params.Count(); ++i) {
        TQxParameter* p = params.Params(i);
        if (!p) continue;
        for (int kind = 0; kind < 3; ++kind) {
            try {
                if (kind == 0) (void)p->GetAsString();
                if (kind == 1) (void)p->GetAsInteger();
                if (kind == 2) (void)p->GetAsBoolean();
            } catch (const Exception&) {
            }
        }
    }
    const TBytes saved = Save(params, super);
    TQxParameters again;
    Load(again, saved, super);
    if (Save(again, super) != saved) FuzzFault("a saved block reads back differently");
    return 0;
}
