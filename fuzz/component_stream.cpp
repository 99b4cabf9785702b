// The component stream ("TPF0"): bytes read into components of registered classes; what was read must
// write, and what was written must read back.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool started = [] {
        RegisterClass<TComponent>();
        return true;
    }();
    (void)started;
    if (ASize > 64 * 1024) return 0;
    std::unique_ptr<TComponent> root;
    try {
        TBytesStream in(TBytes(AData, AData + ASize));
        root.reset(ReadComponentFromStream(&in, nullptr));
    } catch (const Exception&) {
        return 0; // malformed: refused with the reader's error
    }
    TBytesStream out;
    try {
        WriteComponentToStream(&out, root.get());
    } catch (const Exception& e) {
        FuzzFault("a component that was read does not write", ToUtf8(e.Message()));
    }
    try {
        out.SetPosition(0);
        std::unique_ptr<TComponent> back(ReadComponentFromStream(&out, nullptr));
    } catch (const Exception& e) {
        FuzzFault("a written component stream does not read back", ToUtf8(e.Message()));
    }
    return 0;
}
