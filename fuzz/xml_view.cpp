// The compact view of a loaded document against the DOM: an XML text loaded both ways must load or fail
// alike, with the same message, and read alike (every node's kind, name, text and children).
// Input: the XML text.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "xmldoc/uXML.h"
#include "xmldoc/uXMLView.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtladomxmldom.h"

namespace {

void Dump(const IPtr<IQxXMLDOMDocument>& ACursor, std::string& AOut, int ADepth) {
    const Integer count = ACursor->GetElementCount();
    AOut += std::to_string(static_cast<int>(ACursor->GetElementType())) + "|" + ToUtf8(ACursor->GetElementName()) +
            "|" + ToUtf8(ACursor->GetElementText()) + "|" + std::to_string(count) + "|" +
            ToUtf8(ACursor->ReadAsString(u"a", u"-")) + "\n";
    if (ADepth > 64) return;
    for (Integer i = 0; i < count; ++i) {
        IPtr<IQxXMLDOMDocument> child = ACursor->Clone();
        if (!child->OpenElement(i)) FuzzFault("a child of the count cannot be opened");
        Dump(child, AOut, ADepth + 1);
    }
}

// "failed: message", or the dump of the loaded document.
std::string Read(const TBytes& ABytes, bool AView) {
    SetXMLViewEnabled(AView);
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    std::string error;
    const bool loaded = FuzzLoads([&] { return doc->LoadFromBytes(ABytes, true); }, &error);
    SetXMLViewEnabled(true);
    if (!loaded) return "failed: " + error;
    std::string dump;
    Dump(doc, dump, 0);
    return dump;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize) {
    static const bool started = [] {
        InitializeRtlZideParsers();
        InitializeRtladomxmldom();
        return true;
    }();
    (void)started;
    if (ASize > 64 * 1024) return 0;
    const TBytes bytes(AData, AData + ASize);
    const std::string view = Read(bytes, true), dom = Read(bytes, false);
    if (view != dom) FuzzFault("the view reads the document otherwise than the DOM", "view:\n" + view + "\nDOM:\n" + dom);
    return 0;
}
