// The cursor document (TQxXMLDOMDocument): an XML text loaded, then walked and changed by a short
// program of cursor moves, reads and edits, then saved and loaded again.
// Input: one byte N (N % 32 operations follow), the operation bytes, then the document.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "xmldoc/uXML.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtladomxmldom.h"

namespace {

void Run(IQxXMLDOMDocument& ADoc, uint8_t AOp) {
    const Integer arg = AOp >> 5;
    switch (AOp & 31) {
    case 0: ADoc.OpenRoot(); break;
    case 1: ADoc.OpenParent(); break;
    case 2: ADoc.OpenElement(arg); break;
    case 3: ADoc.OpenElement(u"a"); break;
    case 4: ADoc.OpenFirstChild(); break;
    case 5: ADoc.OpenLastChild(); break;
    case 6: ADoc.NextElement(); break;
    case 7: ADoc.PreviousElement(); break;
    case 8: ADoc.FindElement(u"a", (arg & 1) != 0, arg >> 1); break;
    case 9: (void)ADoc.GetElementText(); (void)ADoc.GetElementName(); (void)ADoc.GetElementType(); break;
    case 10: (void)ADoc.GetElementCount(); (void)ADoc.GetElement(arg); break;
    case 11: (void)ADoc.GetAttributeCount(); (void)ADoc.GetAttribute(arg); break;
    case 12: (void)ADoc.GetAttributeValue(u"id"); break;
    case 13: (void)ADoc.GetComment(); (void)ADoc.GetPath(); break;
    case 14: (void)ADoc.GetElementData(); break;
    case 15: {
        String text;
        (void)ADoc.ReadElement(u"a", text);
        break;
    }
    case 16: (void)ADoc.HasSubElements(); break;
    case 17: ADoc.CreateChildElement(u"n"); break;
    case 18: ADoc.CreateChildTextNode(u"t<&>\"'"); break;
    case 19: ADoc.AddChildElementWithText(u"a", u"ž]]>"); break;
    case 20: ADoc.AddComment(arg & 1 ? u"c--c" : u"c-c"); break;
    case 21: ADoc.AddCData(u"x]]>y"); break;
    case 22: ADoc.ClearChildElements(); break;
    case 23: ADoc.SetAttributeValue(u"id", u"v\"<"); break;
    case 24: (void)ADoc.ReadAsFloat(u"a", 0); (void)ADoc.ReadAsInteger(u"a", 0); break;
    case 25: (void)ADoc.ReadAsDateTime(u"a", 0); (void)ADoc.ReadAsBoolean(u"a", false); break;
    case 26: (void)ADoc.ReadAsString(u"a", String()); break;
    case 27: ADoc.WriteAsFloat(u"f", 1.5); ADoc.WriteAsInteger(u"i", -7); break;
    case 28: ADoc.WriteAsDate(u"d", 46000.25); ADoc.WriteAsString(u"s", u"x"); break;
    case 29: (void)ADoc.GetPreviewString(); (void)ADoc.Encoding(); break;
    case 30: ADoc.SetEncoding(arg & 1 ? u"windows-1250" : u"UTF-8"); break;
    default: {
        IPtr<IQxXMLDOMDocument> copy = ADoc.Clone();
        copy->OpenRoot();
        break;
    }
    }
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
    FuzzInput in(AData, ASize);
    const size_t count = in.Byte() % 32;
    std::string ops;
    for (size_t i = 0; i < count && in.Left() > 0; ++i) ops += static_cast<char>(in.Byte());
    const TBytes bytes(in.Rest(), in.Rest() + in.Left());
    IPtr<IQxXMLDOMDocument> doc = NewXMLDOMDocument();
    if (!FuzzLoads([&] { return doc->LoadFromBytes(bytes, (count & 1) != 0); })) return 0;
    for (char op : ops) {
        try {
            Run(*doc, static_cast<uint8_t>(op));
        } catch (const Exception&) {
            // a move or read the cursor refuses
        }
    }
    TBytes saved;
    try {
        doc->SaveToBytes(saved);
    } catch (const Exception&) {
        return 0; // a document that cannot be written whole is refused (a comment with "--")
    }
    IPtr<IQxXMLDOMDocument> again = NewXMLDOMDocument();
    std::string error;
    if (!FuzzLoads([&] { return again->LoadFromBytes(saved, false); }, &error))
        FuzzFault("a saved cursor document does not load again", error + "\n" + std::string(saved.begin(), saved.end()));
    return 0;
}
