// A backend request as the server reads it: the bytes are one frame of the TCP reader's values (the
// optional session connection, the command by class name and its fields, the end tag). A command that is
// read is written again and read back, and its message class names are read the same way. Input from a
// peer is at worst a protocol error: an assertion failing on it is a fault.
#include <cstdint>

#include "FuzzSupport.h"

#include "backend/Backend.Db.Types.h"
#include "backend/Backend.Repos.h"
#include "backend/uHostBackend.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool started = [] {
        InitializeuParams();
        InitializeuParamsStream();
        InitializeBackendTypes();
        InitializeBackendRepos();
        return true;
    }();
    (void)started;
    if (ASize > 1024 * 1024) return 0;
    const TBytes data(AData, AData + ASize);
    try {
        Core::Types::TMaybe<TSessionConnectionItem> connection;
        IPtr<ICmd> cmd = ReadBackendRequest(NewTCPMemoryReader(data), connection);
        IPtr<IQxTCPWriter> w = NewTCPWriter(nullptr);
        w->BeginWrite();
        TCmd::SerializeTo(w, cmd);
        w->EndWrite();
        TCmd::DeserializeFrom(NewTCPMemoryReader(TCPWriterPayload(w)));
    } catch (const EAssertionFailed& E) {
        FuzzFault("an assertion on a request", ToUtf8(E.Message()));
    } catch (const Exception&) {
    }
    try {
        TMsg::DeserializeFrom(NewTCPMemoryReader(data));
    } catch (const EAssertionFailed& E) {
        FuzzFault("an assertion on a message", ToUtf8(E.Message()));
    } catch (const Exception&) {
    }
    try {
        TActionItem item;
        item.Deserialize(NewTCPMemoryReader(data));
    } catch (const EAssertionFailed& E) {
        FuzzFault("an assertion on an action", ToUtf8(E.Message()));
    } catch (const Exception&) {
    }
    return 0;
}
