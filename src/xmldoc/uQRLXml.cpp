#include "xmldoc/uQRLXml.h"

#include "platform/rtl/StrUtils.h"
#include "xmlengine/uRtladomxmldom.h"

TQRLXmlDocument::TQRLXmlDocument() : TXMLDocument(nullptr) {
    ActivateDOMVendor();
}

bool TQRLXmlDocument::GetInterface(const TGUID& iid, void** obj) {
    if (iid == IQRLXMLDocument::IID) {
        *obj = static_cast<IQRLXMLDocument*>(this);
        return true;
    }
    return TXMLDocument::GetInterface(iid, obj);
}

void TQRLXmlDocument::ActivateDOMVendor() {
    SetDOMVendor(GetDOMVendor(SQxZideDOMVendor));
}

void TQRLXmlDocument::SetPreserveWhiteSpace(bool AValue) {
    TParseOptions options = ParseOptions();
    if (AValue)
        options.Include(poPreserveWhiteSpace);
    else
        options.Exclude(poPreserveWhiteSpace);
    SetParseOptions(options);
}

String TQRLXmlDocument::DocTypeSystemId() {
    IPtr<IDOMDocument> dom = DOMDocument();
    if (!dom) return String();
    IPtr<IDOMDocumentType> docType = dom->get_doctype();
    if (!docType) return String();
    IPtr<Iox4DOMNodeRef> ref = Supports<Iox4DOMNodeRef>(docType);
    if (!ref || !ref->GetNativeNode()) return String();
    return docType->get_systemId();
}

namespace {
// One DOM node, whichever interface object stands for it.
bool SameDOMNode(const IPtr<IDOMNode>& A, const IPtr<IDOMNode>& B) {
    const void* a = TXMLDocument::KeyOf(A);
    const void* b = TXMLDocument::KeyOf(B);
    return a && b ? a == b : A.get() == B.get();
}
} // namespace

void TQRLXmlDocument::ReplaceDocumentElement(const IPtr<IXMLNode>& ANode) {
    QX_ASSERT(ANode);
    CheckActive();
    IPtr<IDOMDocument> dom = DOMDocument();
    IPtr<IDOMNode> newNode = ANode->DOMNode();
    IPtr<IDOMNode> oldElement(dom->get_documentElement());
    // The element in its own place stays as it is.
    if (oldElement && SameDOMNode(newNode, oldElement)) return;
    // The node may stand below the old element: take it out first so that it survives the replacement. Only
    // an element of this document: any other node the DOM refuses, and it must not be gone from where it
    // stood (in another document, or this one's text) when the refusal comes.
    if (newNode->get_nodeType() == ELEMENT_NODE && SameDOMNode(IPtr<IDOMNode>(newNode->get_ownerDocument()), dom))
        if (IPtr<IDOMNode> parent = newNode->get_parentNode()) parent->removeChild(newNode);
    if (oldElement)
        dom->replaceChild(newNode, oldElement);
    else
        dom->appendChild(newNode);
}

String TQRLXmlDocument::GetTrimmedXML() {
    // The text of the document's XML lines: every line break as CR LF.
    String xml;
    SaveToXML(xml);
    String lines;
    lines.reserve(xml.size());
    for (size_t i = 0; i < xml.size(); ++i) {
        const Char c = xml[i];
        if (c == u'\r' || c == u'\n') {
            lines += sLineBreak;
            if (c == u'\r' && i + 1 < xml.size() && xml[i + 1] == u'\n') ++i;
        } else {
            lines += c;
        }
    }
    return Trim(lines);
}

String TQRLXmlDocument::GetNodeXML(const IPtr<IXMLNode>& ANode) {
    QX_ASSERT(ANode);
    return ANode->XML();
}

IPtr<IQRLXMLDocument> QRLCustomXmlFunc::NewXmlDocument(const String& AVersion) {
    auto* doc = new TQRLXmlDocument();
    IPtr<IQRLXMLDocument> result(static_cast<IQRLXMLDocument*>(doc));
    doc->ActivateDOMVendor();
    result->SetActive(true);
    if (!AVersion.empty()) result->SetVersion(AVersion);
    return result;
}

bool QRLCustomXmlFunc::IsPrefixed(const String& AName) {
    return ::IsPrefixed(AName);
}

String QRLCustomXmlFunc::ExtractPrefix(const String& AName) {
    return ::ExtractPrefix(AName);
}

String QRLCustomXmlFunc::ExtractLocalName(const String& AName) {
    return ::ExtractLocalName(AName);
}

String QRLCustomXmlFunc::FormatXMLData(const String& AXMLData) {
    return ::FormatXMLData(AXMLData);
}
