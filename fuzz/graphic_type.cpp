// Pictures of any shape: the kind is told by the first bytes, the stream's position is kept, and a picture
// that loads has a sane size, draws, and loads again from what it writes.
#include <cstdint>
#include <memory>

#include "FuzzSupport.h"
#include "controls/iQCLGraphic.h"
#include "controls/uQCLImage.h"
#include "platform/vcl/Graphics.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 512 * 1024) return 0;
    static bool initialized = [] {
        InitializeQCLImage();
        return true;
    }();
    (void)initialized;
    TBytesStream in(TBytes(data, data + size));
    const Int64 at = Int64(size / 2);
    in.SetPosition(at);
    const QCLGraphic::TGraphicType type = QCLGraphic::GetImageGraphicType(&in);
    if (in.Position() != at) FuzzFault("the test moved the stream");
    if (QCLGraphic::IsItImage(&in) != (type != QCLGraphic::gtUnknown)) FuzzFault("two answers differ");

    std::unique_ptr<TGraphic> graphic;
    try {
        graphic.reset(QCLGraphic::NewGraphic(&in, true));
    } catch (const Exception&) {
        // a picture that cannot be read is refused
        if (in.Position() != at) FuzzFault("a failed load moved the stream");
        return 0;
    }
    if (in.Position() != at) FuzzFault("loading moved the stream");
    if ((graphic != nullptr) != (type != QCLGraphic::gtUnknown)) FuzzFault("a graphic of no kind");
    if (!graphic) return 0;
    if (QCLGraphic::GetImageGraphicType(graphic->ClassName()) != type) FuzzFault("the class names another kind");
    if (graphic->Width() < 0 || graphic->Height() < 0) FuzzFault("a negative size");
    TBitmap canvas(16, 16);
    canvas.Canvas()->StretchDraw(TRect(0, 0, 16, 16), graphic.get());
    if (Int64(graphic->Width()) * graphic->Height() > 4096 * 4096) return 0;
    TBytesStream out;
    try {
        graphic->SaveToStream(&out);
    } catch (const Exception&) {
        return 0; // an empty picture is not written
    }
    out.SetPosition(0);
    std::unique_ptr<TGraphic> again(QCLGraphic::NewGraphic(type));
    try {
        again->LoadFromStream(&out);
    } catch (const Exception& e) {
        FuzzFault("what a picture writes does not load", ToUtf8(e.Message()));
    }
    if (again->Width() != graphic->Width() || again->Height() != graphic->Height()) FuzzFault("the size changed");
    return 0;
}
