// The document wrapper of the DOM vendor adapter and the stream over a COM stream.
#include "platform/rtl/StrUtils.h"
#include "platform/xmlsupport/UriUtils.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideDomToXmlParser.h"
#include "xmlengine/uRtlZideTraversal.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtladomxmldom.h"
#include "xmlengine/uRtladomxmldomStreams.h"

namespace {

// Turns the plain IDOMNode that Wrap returns into the typed interface a method promises, by asking
// the wrapper which interfaces it supports.
template <class I> IPtr<I> As(const IPtr<IDOMNode>& n) {
    return Supports<I>(n);
}

// dynamic_cast gives null both for a null pointer and for a node that is not an XPath document, so
// either one ends in the exception and callers never get null.
TDomDocumentXPath* CheckDoc(TDomNode* n) {
    auto* d = dynamic_cast<TDomDocumentXPath*>(n);
    if (!d) throw EInvalidCast(u"Invalid class typecast");
    return d;
}

// The local file that a load source names: a "file:" URL or anything else as a path ("https://..." and
// names with a colon included). Only "http://" asks for a download, which this system cannot do.
String LoadSourceFileName(const String& source) {
    if (SameText(Copy(source, 1, 7), u"http://")) throw Exception(Format(u"Error downloading URL: %s", {source}));
    if (SameText(Copy(source, 1, 5), u"file:")) {
        String path;
        if (!UriUtils::UriToFilename(source, path)) throw Exception(Format(u"Invalid file URL: %s", {source}));
        return path;
    }
    return source;
}

// A target written straight to must be set back when the save fails: it holds nothing of a failed save.
// Possible for memory and file streams written at their end; others get the output in one piece at the end.
bool CanWriteStraight(TStream* stream) {
    if (!dynamic_cast<TMemoryStream*>(stream) && !dynamic_cast<THandleStream*>(stream)) return false;
    try {
        // Only at the end does cutting the stream back to its start position restore it. In the
        // middle, a failed save would already have overwritten bytes that SetSize cannot bring
        // back.
        return stream->Position() == stream->Size();
    } catch (const Exception&) {
        return false; // a handle that cannot seek (a pipe)
    }
}

} // namespace

// The base is given no wrapper document, because the link that leads to this one is made in the
// body.
Tox4DOMDocument::Tox4DOMDocument(Tox4DOMImplementation* aWrapperDOMImpl, TDomDocumentXPath* aNativeDoc,
                                 bool docIsOwned)
    : Tox4DOMNode(aNativeDoc, nullptr), FWrapperDOMImpl(aWrapperDOMImpl), FDocIsOwned(docIsOwned) {
    // The implementation is held as a raw pointer, so its reference is counted by hand; the
    // destructor's _Release is the counterpart.
    if (FWrapperDOMImpl) FWrapperDOMImpl->_AddRef();
    // the document is its own wrapper document; the link lets other wrappers see it go
    FWrapperDocument = std::make_shared<TOx4DocLink>();
    FWrapperDocument->Doc = this;
}

// The order matters: cached wrappers go while the engine document still exists, the link is
// cleared before that document is freed, and the implementation is released last because
// FreeDocument is called on it.
Tox4DOMDocument::~Tox4DOMDocument() {
    FDocumentElement = nullptr;
    FXpathNodeListCopy = nullptr;
    // Wrappers that outlive this one share the link, so from here on their WrapperDocument()
    // returns nil instead of a dangling pointer.
    FWrapperDocument->Doc = nullptr;
    // Valid() is asked instead of calling NativeDocument(), which raises for a dead node; an
    // exception leaving a destructor would end the program.
    if (FDocIsOwned && FWrapperDOMImpl && FGuard.Valid()) {
        TDomDocumentXPath* doc = static_cast<TDomDocumentXPath*>(FNativeNode);
        FWrapperDOMImpl->FreeDocument(doc);
    }
    if (FWrapperDOMImpl) FWrapperDOMImpl->_Release();
    FWrapperDOMImpl = nullptr;
}

// The life check in NativeNode() comes first, then the type check. Methods that start here
// therefore raise before they touch a freed engine document.
TDomDocumentXPath* Tox4DOMDocument::NativeDocument() const {
    return CheckDoc(NativeNode());
}

void Tox4DOMDocument::BumpGeneration() {
    // Guards taken earlier hold the old number. A wrapper made at generation 0 no longer matches
    // once this makes it 1, even if its node has not been freed yet.
    ++Ox4LifeOf(NativeDocument())->Generation;
    // Both halves of the cache must go. The coming load frees the old root, and a new root
    // allocated at the same address would otherwise pass the pointer comparison in
    // get_documentElement.
    FDocumentElement = nullptr;
    FNativeDocumentElement = nullptr;
}

// Each call builds a new wrapper, so two results for the same document type are different objects.
// Without a declaration the result is nil.
IPtr<IDOMDocumentType> Tox4DOMDocument::get_doctype() {
    TDomDocumentTypeDecl* decl = NativeDocument()->DoctypeDecl();
    if (!decl) return {};
    return IPtr<IDOMDocumentType>(new Tox4DOMDocumentType(decl, this));
}

IPtr<IDOMImplementation> Tox4DOMDocument::get_domImplementation() {
    return FWrapperDOMImpl ? IPtr<IDOMImplementation>(static_cast<IDOMImplementation*>(FWrapperDOMImpl))
                           : IPtr<IDOMImplementation>();
}

IPtr<IDOMElement> Tox4DOMDocument::get_documentElement() {
    TDomElement* el = NativeDocument()->DocumentElement();
    // The cached wrapper counts only while the engine still has the same root, since the root can
    // change without passing through set_documentElement.
    if (FDocumentElement && el == FNativeDocumentElement) return FDocumentElement;
    FNativeDocumentElement = el;
    FDocumentElement = As<IDOMElement>(Wrap(el));
    return FDocumentElement;
}

void Tox4DOMDocument::set_documentElement(const IPtr<IDOMElement>& element) {
    TDomDocumentXPath* doc = NativeDocument();
    TDomElement* old = doc->DocumentElement();
    if (element) {
        TDomNode* n = NativeNodeOf(IPtr<IDOMNode>(element));
        // A document may have only one element child, so an existing root is replaced, not joined
        // by a second one. Passing nil takes the root out.
        if (old)
            doc->ReplaceChild(n, old);
        else
            doc->AppendChild(n);
    } else if (old) {
        doc->RemoveChild(old);
    }
    // The cache may still hold the former root; the next get_documentElement wraps the current
    // one.
    FDocumentElement = nullptr;
    FNativeDocumentElement = nullptr;
}

IPtr<IDOMElement> Tox4DOMDocument::createElement(const DOMString& tagName) {
    return As<IDOMElement>(Wrap(TDomElement::CreateNS(NativeDocument(), String(), tagName)));
}

IPtr<IDOMDocumentFragment> Tox4DOMDocument::createDocumentFragment() {
    return As<IDOMDocumentFragment>(Wrap(TDomDocumentFragment::Create(NativeDocument())));
}

IPtr<IDOMText> Tox4DOMDocument::createTextNode(const DOMString& data) {
    TDomText* t = TDomText::Create(NativeDocument());
    t->SetData(data);
    return As<IDOMText>(Wrap(t));
}

IPtr<IDOMComment> Tox4DOMDocument::createComment(const DOMString& data) {
    TDomComment* c = TDomComment::Create(NativeDocument());
    c->SetData(data);
    return As<IDOMComment>(Wrap(c));
}

IPtr<IDOMCDATASection> Tox4DOMDocument::createCDATASection(const DOMString& data) {
    // The node is wrapped first and filled through the interface, so the text takes the wrapper's
    // set_data, unlike text nodes and comments, which are filled on the engine node.
    IPtr<IDOMCDATASection> c = As<IDOMCDATASection>(Wrap(TDomCDATASection::Create(NativeDocument())));
    c->set_data(data);
    return c;
}

IPtr<IDOMProcessingInstruction> Tox4DOMDocument::createProcessingInstruction(const DOMString& target,
                                                                             const DOMString& data) {
    TDomProcessingInstruction* pi = TDomProcessingInstruction::Create(NativeDocument(), target);
    pi->SetData(data);
    return As<IDOMProcessingInstruction>(Wrap(pi));
}

IPtr<IDOMAttr> Tox4DOMDocument::createAttribute(const DOMString& name) {
    return As<IDOMAttr>(Wrap(TDomAttr::CreateNS(NativeDocument(), String(), name, true)));
}

IPtr<IDOMEntityReference> Tox4DOMDocument::createEntityReference(const DOMString& name) {
    return As<IDOMEntityReference>(Wrap(TDomEntityReference::Create(NativeDocument(), name)));
}

IPtr<IDOMNodeList> Tox4DOMDocument::getElementsByTagName(const DOMString& tagName) {
    return WrapNativeNodeList(NativeDocument()->GetElementsByTagNameNS(String(), tagName), this);
}

IPtr<IDOMNode> Tox4DOMDocument::importNode(const IPtr<IDOMNode>& importedNode, WordBool deep) {
    TDomDocumentXPath* doc = NativeDocument();
    // The argument may belong to another document. ImportNode makes a copy owned by this one, and
    // the wrapper returned is for the copy, not for the argument.
    return Wrap(doc->ImportNode(NativeNodeOf(importedNode), deep));
}

IPtr<IDOMElement> Tox4DOMDocument::createElementNS(const DOMString& namespaceURI, const DOMString& qualifiedName) {
    return As<IDOMElement>(Wrap(TDomElement::CreateNS(NativeDocument(), namespaceURI, qualifiedName)));
}

IPtr<IDOMAttr> Tox4DOMDocument::createAttributeNS(const DOMString& namespaceURI, const DOMString& qualifiedName) {
    return As<IDOMAttr>(Wrap(TDomAttr::CreateNS(NativeDocument(), namespaceURI, qualifiedName, true)));
}

IPtr<IDOMNodeList> Tox4DOMDocument::getElementsByTagNameNS(const DOMString& namespaceURI, const DOMString& localName) {
    return WrapNativeNodeList(NativeDocument()->GetElementsByTagNameNS(namespaceURI, localName), this);
}

IPtr<IDOMElement> Tox4DOMDocument::getElementById(const DOMString& elementId) {
    TDomElement* el = NativeDocument()->GetElementById(elementId);
    // Checked before wrapping, so an unknown id gives nil and not a wrapper around no node.
    if (!el) return {};
    return IPtr<IDOMElement>(new Tox4DOMElement(el, this));
}

void Tox4DOMDocument::set_async(WordBool value) {
    // False is accepted silently because it is what the getter already reports; only True raises.
    // The setters for external entities and validation follow the same rule.
    if (value) DOMVendorNotSupported(u"set_async(True)", SQxZideDOMVendor);
}

void Tox4DOMDocument::set_resolveExternals(WordBool value) {
    if (value) DOMVendorNotSupported(u"set_resolveExternals(True)", SQxZideDOMVendor);
}

void Tox4DOMDocument::set_validate(WordBool value) {
    if (value) DOMVendorNotSupported(u"set_validate(True)", SQxZideDOMVendor);
}

DOMString Tox4DOMDocument::PersistXml() {
    TDomDocumentXPath* doc = NativeDocument();
    std::unique_ptr<TDomToXmlParser> s(CreateSerializer());
    if (!s) return DOMString();
    // The result is a string of 16-bit units, so a declaration naming, say, UTF-8 would contradict
    // it, and a byte-order mark would be a stray character in the text.
    s->SetIncludeXmlDecl(false);
    s->SetUseByteOrderMark(TXmlBOMOpt());
    String text;
    // A write that fails part way gives an empty string, not the part written so far; saveToStream
    // raises in that case.
    return s->WriteToWideString(doc, text) ? text : DOMString();
}

namespace {
[[noreturn]] void NoImplementation() {
    throw DOMException(u"The document has no DOM implementation to load with");
}
} // namespace

WordBool Tox4DOMDocument::load(const Variant& source) {
    if (!VarIsStr(source)) DOMVendorNotSupported(u"load(object)", SQxZideDOMVendor);
    const String fileName = LoadSourceFileName(source.AsString());
    // The whole file is read into memory first. The loader gets a stream it can rewind, which it
    // needs when a document takes a second pass.
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    stream.SetPosition(0);
    return loadFromStream(&stream);
}

WordBool Tox4DOMDocument::loadFromStream(TStream* stream) {
    // Called only for its check: a dead engine document raises here, before the implementation
    // starts to work on it.
    NativeDocument();
    if (!FWrapperDOMImpl) NoImplementation();
    // The error record is passed by reference and filled by the implementation; get_reason,
    // get_line and the other parse-error getters read it afterwards.
    return FWrapperDOMImpl->loadFromStream(stream, this, FParseError);
}

WordBool Tox4DOMDocument::loadxml(const DOMString& value) {
    NativeDocument();
    if (!FWrapperDOMImpl) NoImplementation();
    return FWrapperDOMImpl->loadxml(value, this, FParseError);
}

void Tox4DOMDocument::save(const Variant& destination) {
    if (!VarIsStr(destination)) DOMVendorNotSupported(u"save(object)", SQxZideDOMVendor);
    // the file is replaced only by a complete document: a save that fails leaves the old file
    TMemoryStream text;
    saveToStream(&text);
    // fmCreate empties an existing file at once, so this line has to stay after the serialization
    // above.
    TFileStream stream(destination.AsString(), fmCreate);
    if (text.Size() > 0) stream.WriteBuffer(text.Memory(), text.Size());
}

void Tox4DOMDocument::saveToStream(TStream* stream) {
    TDomDocumentXPath* doc = NativeDocument();
    std::unique_ptr<TDomToXmlParser> s(CreateSerializer());
    if (!s) return;
    // UTF-8 is what XML assumes when no encoding is declared. The same name goes to the serializer
    // and into the error message.
    const String encoding = doc->XmlEncoding().empty() ? String(u"UTF-8") : doc->XmlEncoding();
    const auto incomplete = [&] {
        return DOMException(Format(u"The document could not be written completely in the encoding \"%s\"", {encoding}));
    };
    if (CanWriteStraight(stream)) {
        const Int64 start = stream->Position();
        try {
            TDeclarationBreakFilter filter(stream);
            // a serializer that stops early must not pass for a complete save
            if (!s->WriteToStream(doc, encoding, &filter)) throw incomplete();
            // Finish has to follow the last write, and it stays inside the try so that a failure
            // in it also rolls the target back.
            filter.Finish();
        } catch (...) {
            try {
                // CanWriteStraight made sure that start was the end of the stream. If 40 bytes
                // were added to a stream of 100 before the failure, this cuts it from 140 back to
                // 100.
                stream->SetSize(start);
                stream->SetPosition(start);
            } catch (const Exception&) {
                // the save's own failure is the one to report
            }
            throw;
        }
        return;
    }
    // Other targets cannot be cut back, so the output is collected here and a failed serialization
    // leaves them untouched.
    TMemoryStream buffer;
    TDeclarationBreakFilter filter(&buffer);
    if (!s->WriteToStream(doc, encoding, &filter)) throw incomplete();
    filter.Finish();
    if (buffer.Size() > 0) stream->WriteBuffer(buffer.Memory(), buffer.Size());
}

void Tox4DOMDocument::set_OnAsyncLoad(TObject*, const TAsyncEventHandler&) {
    DOMVendorNotSupported(u"set_OnAsyncLoad", SQxZideDOMVendor);
}

WordBool Tox4DOMDocument::loadFromStream(const IPtr<IStream>& stream) {
    TDOMIStreamAdapter adapter(stream);
    return loadFromStream(static_cast<TStream*>(&adapter));
}

void Tox4DOMDocument::saveToStream(const IPtr<IStream>& stream) {
    TDOMIStreamAdapter adapter(stream);
    // The adapter is neither a memory nor a handle stream, so CanWriteStraight refuses it and the
    // COM stream is written only after serialization has succeeded.
    saveToStream(static_cast<TStream*>(&adapter));
}

DOMString Tox4DOMDocument::get_Encoding() {
    return NativeDocument()->XmlEncoding();
}

DOMString Tox4DOMDocument::get_Standalone() {
    switch (NativeDocument()->XmlStandalone()) {
    case STANDALONE_YES: return u"yes";
    case STANDALONE_NO: return u"no";
    default: return String();
    }
}

DOMString Tox4DOMDocument::get_Version() {
    return NativeDocument()->XmlVersion();
}

void Tox4DOMDocument::set_Encoding(const DOMString& value) {
    NativeDocument()->SetXmlEncoding(value);
}

void Tox4DOMDocument::set_Standalone(const DOMString& value) {
    // The comparison is exact: "YES", "true" or an empty value all make the setting unspecified,
    // which get_Standalone reports as an empty string.
    NativeDocument()->SetXmlStandalone(value == u"yes"  ? STANDALONE_YES
                                       : value == u"no" ? STANDALONE_NO
                                                        : STANDALONE_UNSPECIFIED);
}

void Tox4DOMDocument::set_Version(const DOMString& value) {
    NativeDocument()->SetXmlVersion(value);
}

void Tox4DOMDocument::RemoveWhitespaceTextNodes() {
    get_documentElement();
    TDomElement* root = NativeDocument()->DocumentElement();
    if (!root) return;
    // every text node below the root (entity references included), in document order
    std::vector<TDomNode*> blank;
    // Walks without recursion, so deep nesting costs no stack. For a root holding blank, b, blank,
    // where b holds "x", it visits the first blank, b, "x", climbs to b, moves to the second
    // blank, climbs to the root and stops with two nodes collected.
    TDomNode* n = root;
    for (;;) {
        if (n->NodeType() == ntText_Node) {
            // Nodes are only collected here, because the walk still needs their sibling and parent
            // links. CDATA sections have a node type of their own, so blank ones stay.
            if (XmlRules::IsXmlWhiteSpaceOnly(static_cast<TDomText*>(n)->StoredNodeValue())) blank.push_back(n);
        } else if (TDomNode* c = n->FirstChild()) {
            n = c;
            continue;
        }
        while (n != root && !n->NextSibling()) n = n->ParentNode();
        // Tested before moving on, so comments and processing instructions after the root are
        // never entered. A root without children ends here at once.
        if (n == root) break;
        n = n->NextSibling();
    }
    // all at once: one by one, each removal would shift the rest of its parent's child list
    TDomNode::FreeNodes(blank);
}

// ---------------------------------------------------------------------------------------------------------

namespace {
// A COM stream moves at most 4 GiB - 1 bytes a call: a larger count asks for that much (the caller gets
// the count moved and goes on), never for the count's low 32 bits.
Cardinal ComCount(Int64 count) {
    // A negative count would turn into a huge unsigned one: -1 would ask for 4294967295 bytes.
    if (count <= 0) return 0;
    // For 5 GiB this asks for 4294967295 bytes; the low 32 bits alone would have asked for just 1
    // GiB.
    return count > static_cast<Int64>(UINT32_MAX) ? UINT32_MAX : static_cast<Cardinal>(count);
}
} // namespace

Int64 TDOMIStreamAdapter::Read(void* buffer, Int64 count) {
    // Starts at zero so that a call which moves nothing and leaves the count unset is reported as
    // zero bytes, not as an undefined number.
    Cardinal n = 0;
    FStream->Read(buffer, ComCount(count), &n);
    return n;
}

Int64 TDOMIStreamAdapter::Write(const void* buffer, Int64 count) {
    Cardinal n = 0;
    FStream->Write(buffer, ComCount(count), &n);
    return n;
}

Int64 TDOMIStreamAdapter::Seek(Int64 offset, TSeekOrigin origin) {
    UInt64 pos = 0;
    // The cast relies on TSeekOrigin numbering beginning, current and end as 0, 1 and 2, as the
    // COM STREAM_SEEK constants do.
    FStream->Seek(offset, static_cast<Cardinal>(origin), &pos);
    return static_cast<Int64>(pos);
}
