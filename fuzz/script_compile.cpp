// Script text of any shape compiled by the script compiler (parser and builder), never run: it compiles or
// reports an error, never crashes or hangs. Byte 0 bit 0: the text is intermediate code (SetILCode) instead
// of Pascal source; bit 1: late binding. The rest is the text, UTF-8. A source that compiles must give
// intermediate code that compiles again.
#include <cstdint>
#include <memory>
#include <string_view>

#include "FuzzSupport.h"
#include "platform/fastscript/uFsILParser.h"
#include "platform/fastscript/uFsSysRTTI.h"
#include "platform/rtl/Classes.h"
#include "scripting/uARCVariants.h"
#include "scripting/uFsScript.h"
#include "scripting/uScriptingContext.h"

namespace {

TfsScript* Root() {
    static TfsScript* root = [] {
        InitializeScriptingContext();
        InitializeARCVariants();
        InitializeFsCompiler();
        auto* s = new TfsScript();
        RegisterSysRTTI(s);
        return s;
    }();
    return root;
}

std::unique_ptr<TfsScript> Child(bool ALateBinding) {
    auto s = std::make_unique<TfsScript>();
    s->SetParent(Root());
    s->SetUseClassLateBinding(ALateBinding);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 16 * 1024) return 0;
    const uint8_t flags = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    std::unique_ptr<TfsScript> script = Child((flags & 2) != 0);
    if (flags & 1) {
        TPointerStream stream(bytes.data(), static_cast<Int64>(bytes.size()));
        if (!script->SetILCode(&stream) && script->ErrorMsg().empty())
            FuzzFault("a failed load without a message");
        return 0;
    }
    script->SetText(FromUtf8(bytes));
    if (!script->Compile()) {
        if (script->ErrorMsg().empty()) FuzzFault("a failed compile without a message");
        return 0;
    }
    TBytesStream il;
    std::unique_ptr<TfsScript> again = Child((flags & 2) != 0);
    again->SetText(script->Text());
    if (!again->GetILCode(&il)) FuzzFault("a text that compiled gives no intermediate code");
    il.SetPosition(0);
    std::unique_ptr<TfsScript> loaded = Child((flags & 2) != 0);
    if (!loaded->SetILCode(&il))
        FuzzFault("intermediate code of a compiled text does not compile", ToUtf8(loaded->ErrorMsg()));
    return 0;
}
