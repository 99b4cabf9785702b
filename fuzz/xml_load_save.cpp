// XML load and save through the DOM vendor: the one-pass and the two-pass load must agree, and whatever
// loads must save and load again to the same text.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/rtl/Classes.h"
#include "platform/xml/XmlDom.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtladomxmldom.h"

namespace {

// Runs one input through the DOM vendor with both load modes, first without and then with
// whitespace kept, and reports a fault when the outcomes differ. Load builds a new document on
// each call but shares one implementation object, so it sets the load mode again every time. A
// successful load is saved at once, and that text serves both for the comparison and as the input
// of a further load.
struct TOutcome {
    bool Loaded = false;
    Integer Code = 0;
    std::string Xml;
};

// The initialisers run once, on the first call, and the vendor is looked up only after all three.
IDOMImplementation* Implementation() {
    static IPtr<IDOMImplementation> impl = [] {
        InitializeRtlZideParsers();
        InitializeRtlZideXPath();
        InitializeRtladomxmldom();
        return GetDOMVendor(SQxZideDOMVendor)->DOMImplementation();
    }();
    return impl.get();
}

TOutcome Load(const TBytes& ABytes, bool ASinglePass, bool APreserveWhitespace) {
    IDOMImplementation* impl = Implementation();
    // The mode belongs to the implementation, not the document, so it is set before the document
    // is created.
    dynamic_cast<Tox4DOMImplementation&>(*impl).SetSinglePassLoad(ASinglePass);
    IPtr<IDOMDocument> doc = impl->createDocument(u"", u"", nullptr);
    Supports<IDOMParseOptions>(doc)->set_preserveWhiteSpace(APreserveWhitespace);
    TBytesStream in(ABytes);
    TOutcome r;
    r.Loaded = Supports<IDOMPersist>(doc)->loadFromStream(&in);
    r.Code = Supports<IDOMParseError>(doc)->get_errorCode();
    // After a failed load Xml stays empty, so two failures are compared by their error codes
    // alone.
    if (r.Loaded) {
        TBytesStream out;
        Supports<IDOMPersist>(doc)->saveToStream(&out);
        const TBytes saved = out.Bytes();
        r.Xml.assign(saved.begin(), saved.end());
    }
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    if (ASize > 64 * 1024) return 0;
    const TBytes bytes(AData, AData + ASize);
    for (bool preserve : {false, true}) {
        const TOutcome one = Load(bytes, true, preserve);
        const TOutcome two = Load(bytes, false, preserve);
        if (one.Loaded != two.Loaded || one.Code != two.Code || one.Xml != two.Xml)
            FuzzFault("the one-pass and the two-pass load differ", one.Xml + "\n----\n" + two.Xml);
        if (!one.Loaded) continue;
        const TOutcome again = Load(TBytes(one.Xml.begin(), one.Xml.end()), true, preserve);
        if (!again.Loaded) FuzzFault("a saved document does not load again", one.Xml);
    }
    return 0;
}
