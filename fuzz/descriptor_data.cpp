// The stored forms behind the repository's descriptors: byte 0 picks what the rest is read as: an icon file
// (the bitmaps handed out as icons) or the "Data" stream of one descriptor class. What reads is written and
// read again, and the second writing must give the same bytes as the first.
#include <cstdint>
#include <functional>
#include <memory>

#include "FuzzSupport.h"
#include "backend/uPersistDescriptors.h"
#include "backend/uRepObj.h"
#include "persist/uParams.h"
#include "persist/uParamsStream.h"
#include "platform/vcl/Graphics.h"
#include "system/uAppContext.h"
#include "system/uQRLMemoryStream.h"

namespace {

using TMake = std::function<TQxPersistent*(const IPtr<IQxApplicationContext>&)>;

template <class T> TMake Maker() {
    return [](const IPtr<IQxApplicationContext>& c) -> TQxPersistent* { return new T(c); };
}

const IPtr<IQxApplicationContext>& Context() {
    static const IPtr<IQxApplicationContext> context = [] {
        InitializeuParams();
        InitializeuParamsStream();
        InitializeuPersistDescriptors();
        InitializeuRepObj();
        return IPtr<IQxApplicationContext>(new TQxApplicationContext());
    }();
    return context;
}

// Runs AStep; false for the errors that damaged input documents, a fault for a failed assertion.
bool Reads(const std::function<void()>& AStep) {
    try {
        AStep();
        return true;
    } catch (const EAssertionFailed& e) {
        FuzzFault("assertion", ToUtf8(e.Message()));
    } catch (const Exception&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize == 0 || ASize > 256 * 1024) return 0;
    const IPtr<IQxApplicationContext>& context = Context();
    const TBytes rest(AData + 1, AData + ASize);
    static const TMake makers[] = {Maker<TQxClassDescriptor>(),    Maker<TQxPersistSQLClassDescriptor>(),
                                   Maker<TQxPersistModuleDescriptor>(), Maker<TQxBOExtraFieldsDescriptor>(),
                                   Maker<TQxAppModulDescriptor>(), Maker<TQxSiteDescriptor>(),
                                   Maker<TQxBitmapDescriptor>(),   Maker<TQxAboutJwDescriptor>()};
    const size_t pick = AData[0] % (std::size(makers) + 1);
    if (pick == std::size(makers)) {
        TIcon icon;
        TQRLMemoryStream in(rest);
        if (!Reads([&] { icon.LoadFromStream(&in); })) return 0;
        TQRLMemoryStream out;
        icon.SaveToStream(&out);
        out.SetPosition(0);
        TIcon again;
        again.LoadFromStream(&out);
        if (again.Width() != icon.Width() || again.Height() != icon.Height()) FuzzFault("icon size changed");
        return 0;
    }
    std::unique_ptr<TQxPersistent> first(makers[pick](context));
    if (!Reads([&] { first->LoadFromBytes(rest); })) return 0;
    const TBytes written = first->SaveToBytes();
    std::unique_ptr<TQxPersistent> second(makers[pick](context));
    second->LoadFromBytes(written);
    if (second->SaveToBytes() != written) FuzzFault("descriptor stream changed on its way back");
    return 0;
}
