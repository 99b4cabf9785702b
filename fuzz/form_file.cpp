// Form files: a form with its controls read from the component stream ("TPF0", or the text form, which is
// converted first), aligned, written and read again. Bounds of any size must read without overflowing.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/StdCtrls.h"

namespace {

std::unique_ptr<TForm> ReadForm(TStream* AStream) {
    auto form = std::make_unique<TForm>();
    ReadComponentFromStream(AStream, form.get());
    return form;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool started = [] {
        RegisterClass<TForm>();
        RegisterClass<TPanel>();
        RegisterClass<TLabel>();
        RegisterClass<TEdit>();
        RegisterClass<TButton>();
        RegisterClass<TCheckBox>();
        RegisterClass<TListBox>();
        return true;
    }();
    (void)started;
    if (ASize > 64 * 1024) return 0;
    std::unique_ptr<TForm> form;
    try {
        TBytesStream in;
        const std::string bytes(reinterpret_cast<const char*>(AData), ASize);
        if (bytes.rfind("TPF0", 0) == 0) in.WriteBuffer(AData, Int64(ASize));
        else ObjectTextToBinary(FromUtf8(bytes), &in);
        in.SetPosition(0);
        form = ReadForm(&in);
    } catch (const Exception&) {
        return 0; // malformed: refused with the reader's or the parser's error
    }
    // a form read from a file has no handler that could free it as it is laid out
    static_cast<void>(form->Realign());
    TBytesStream out;
    try {
        WriteComponentToStream(&out, form.get());
        out.SetPosition(0);
        std::unique_ptr<TForm> back = ReadForm(&out);
        if (back->ControlCount() != form->ControlCount()) FuzzFault("a form read back has other controls");
    } catch (const Exception& e) {
        FuzzFault("a form that was read does not write and read back", ToUtf8(e.Message()));
    }
    return 0;
}
