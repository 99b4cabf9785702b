#include "xmlengine/uRtladomxmldom.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/rtl/StrUtils.h"
#include "platform/rtl/SyncObjs.h"
#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideBuilders.h"
#include "xmlengine/uRtlZideDomToXmlParser.h"
#include "xmlengine/uRtlZideHandlers.h"
#include "xmlengine/uRtlZideInputSource.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideReaders.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideXPathExpression.h"
#include "xmlengine/uRtlZideXPathResults.h"

TXPathNamespaceLookupHook XPathNamespaceLookupHook;

// ---------------------------------------------------------------------------------------------------------
// Life of engine nodes

TOx4Life Ox4LifeOf(TDomNode* node) {
    if (!node) return {};
    return node->Life();
}

TOx4Guard TOx4Guard::Of(TDomNode* node) {
    TOx4Guard g;
    if (!node) return g;
    g.Node = Ox4LifeOf(node);
    if (node->NodeType() != ntDocument_Node) {
        if (TDomCustomDocument* doc = node->OwnerDocument()) {
            g.Doc = Ox4LifeOf(doc);
            g.Generation = g.Doc->Generation;
        }
    }
    return g;
}

bool TOx4Guard::Valid() const {
    if (Node && !Node->Alive) return false;
    if (Doc && (!Doc->Alive || Doc->Generation != Generation)) return false;
    return true;
}

void TOx4Guard::Check() const {
    if (!Valid()) {
        DOMException e(u"The node no longer exists (freed or its document reloaded)");
        e.code = NOT_FOUND_ERR;
        throw e;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Live-wrapper registry and vendor registration

namespace {

struct TLiveWrappers {
    std::vector<Tox4DOMNode*> List;
    TCriticalSection Lock;
};

TLiveWrappers* gLiveWrappers = nullptr;
Tox4DOMImplementationFactory* gFactory = nullptr;
Integer gInitCount = 0;

} // namespace

void AddLiveWrapper(Tox4DOMNode* wrapper) {
    if (!gLiveWrappers) return;
    std::lock_guard guard(gLiveWrappers->Lock);
    gLiveWrappers->List.push_back(wrapper);
}

Tox4DOMNode* FindLiveWrapper(TDomNode* nativeNode) {
    if (!gLiveWrappers) return nullptr;
    std::lock_guard guard(gLiveWrappers->Lock);
    for (Tox4DOMNode* w : gLiveWrappers->List)
        if (w->RawNativeNode() == nativeNode) return w;
    return nullptr;
}

void RemoveLiveWrapper(Tox4DOMNode* wrapper) {
    if (!gLiveWrappers) return;
    std::lock_guard guard(gLiveWrappers->Lock);
    auto& list = gLiveWrappers->List;
    auto it = std::find(list.begin(), list.end(), wrapper);
    if (it != list.end()) list.erase(it);
}

void InitializeRtladomxmldom() {
    if (gInitCount++ > 0) return;
    gLiveWrappers = new TLiveWrappers();
    gFactory = new Tox4DOMImplementationFactory();
    RegisterDOMVendor(gFactory);
}

void FinalizeRtladomxmldom() {
    if (gInitCount == 0 || --gInitCount > 0) return;
    UnRegisterDOMVendor(gFactory);
    delete gFactory;
    gFactory = nullptr;
    delete gLiveWrappers;
    gLiveWrappers = nullptr;
}

IPtr<IDOMImplementation> Tox4DOMImplementationFactory::DOMImplementation() {
    return MakeIntf<IDOMImplementation, Tox4DOMImplementation>();
}

// ---------------------------------------------------------------------------------------------------------
// Tox4DOMImplementation

// The reader of the single-pass load: it stops at a document type declaration, since a DTD (its entities,
// default attributes and types) is applied by the two-pass load only.
class TDirectDocReader : public TXmlStandardDocReader {
    QX_CLASS(TDirectDocReader, TXmlStandardDocReader)
public:
    explicit TDirectDocReader(TComponent* AOwner = nullptr) : TXmlStandardDocReader(AOwner) {}
    void SendDoctypeSignal(IDomLocator*, const String&) override {
        FDoctypeSeen = true;
        throw EParserException(u"Document type declaration.");
    }
    // A reference to an entity that no DTD declares is an error the two passes report.
    void SendEntityRefSignal(IDomLocator* Location, const String& EntityName) override {
        if (!XmlRules::PredefinedEntityChar(EntityName)) {
            FDoctypeSeen = true;
            throw EParserException(u"Entity reference.");
        }
        TXmlStandardDocReader::SendEntityRefSignal(Location, EntityName);
    }
    void SendAttributeSignal(IDomLocator* Location, const String& Name, const String& Value) override {
        if (XmlHasDeclaredEntityRef(Value)) {
            FDoctypeSeen = true;
            throw EParserException(u"Entity reference.");
        }
        TXmlStandardDocReader::SendAttributeSignal(Location, Name, Value);
    }
    bool FDoctypeSeen = false;
};

Tox4DOMImplementation::Tox4DOMImplementation() {
    FNativeDOMImpl = new TDomImplementation(nullptr);
    FNativeDOMImpl->OnError = TDomErrorEvent(this, &Tox4DOMImplementation::ParseErrorHandler);
}

Tox4DOMImplementation::~Tox4DOMImplementation() {
    delete FDirectReader;
    delete FDirectWFTest;
    delete FParser;
    delete FBuilder;
    delete FReader;
    delete FNSGen;
    delete FXpath;
    delete FNativeDOMImpl;
}

WordBool Tox4DOMImplementation::hasFeature(const DOMString&, const DOMString&) {
    return false;
}

IPtr<IDOMDocumentType> Tox4DOMImplementation::createDocumentType(const DOMString& qualifiedName,
                                                                 const DOMString& publicId,
                                                                 const DOMString& systemId) {
    TDomDocumentTypeDecl* decl = TDomDocumentTypeDecl::Create(nullptr, qualifiedName, publicId, systemId, String());
    auto* w = new Tox4DOMDocumentType(decl, nullptr);
    // nothing else owns a declaration made without document
    w->SetOwnAndLaterFreeNativeNode(true);
    return IPtr<IDOMDocumentType>(w);
}

IPtr<IDOMDocument> Tox4DOMImplementation::createDocument(const DOMString& namespaceURI, const DOMString& qualifiedName,
                                                         const IPtr<IDOMDocumentType>& doctype) {
    TDomDocumentTypeDecl* decl = nullptr;
    Tox4DOMNode* declWrapper = nullptr;
    if (IPtr<Iox4DOMNodeRef> ref = Supports<Iox4DOMNodeRef>(doctype)) {
        decl = dynamic_cast<TDomDocumentTypeDecl*>(ref->GetNativeNode());
        declWrapper = dynamic_cast<Tox4DOMNode*>(ref.get());
    }
    TDomDocumentXPath* doc = TDomDocumentXPath::Create(FNativeDOMImpl);
    try {
        if (decl) {
            // a declaration made without owner has none even in a document: its place tells it is in use
            if ((decl->OwnerDocument() && decl->OwnerDocument() != doc) || decl->ParentNode())
                throw EWrong_Document_Err(u"Wrong document error.");
            // the document takes the declaration over from the wrapper that made it
            if (declWrapper) declWrapper->SetOwnAndLaterFreeNativeNode(false);
            doc->AppendChild(decl);
        }
        if (!qualifiedName.empty()) doc->AppendChild(TDomElement::CreateNS(doc, namespaceURI, qualifiedName));
    } catch (...) {
        FreeDocument(doc);
        throw;
    }
    return IPtr<IDOMDocument>(new Tox4DOMDocument(this, doc, true));
}

void Tox4DOMImplementation::FreeDocument(TDomDocument*& doc) {
    delete doc;
    doc = nullptr;
}

void Tox4DOMImplementation::FreeDocument(TDomDocumentXPath*& doc) {
    delete doc;
    doc = nullptr;
}

void Tox4DOMImplementation::InitParserAgent() {
    if (FParser) return;
    FParser = new TXmlToDomParser(nullptr);
    FReader = new TXmlStandardDomReader(nullptr);
    FNSGen = new TXmlNamespaceSignalGenerator(nullptr);
    FBuilder = new TXmlDomBuilder(nullptr);
    FXpath = new TXPathExpression(nullptr);
    FParser->SetDOMImpl(FNativeDOMImpl);
    FParser->SetKeepCDATASections(true);
    FParser->SetKeepComments(true);
    FParser->SetKeepEntityRefs(true);
    FParser->SetExpandEntityRefs(true);
    FReader->SetNextHandler(FNSGen);
    FReader->SetIgnoreUnspecified(false);
    // the first pass's document is thrown away after the second: its memory serves the second as it goes
    FReader->SetFreeSentContent(true);
    // errors of the namespace-aware pass reach the error record as those of the first pass do
    FReader->SetDOMImpl(FNativeDOMImpl);
    FNSGen->SetNextHandler(FBuilder);
    FNSGen->SetPrefixMapping(true);
    FNSGen->SetSuppressXmlns(false);
    FBuilder->SetBuildIDList(true);
    FBuilder->SetDocTypeDeclTreatment(dtCheckWellformedness);
    FBuilder->SetKeepCDATASections(true);
    FBuilder->SetKeepComments(true);
    FBuilder->SetKeepEntityRefs(false);
    FDirectReader = new TDirectDocReader(nullptr);
    FDirectWFTest = new TXmlWFTestHandler(nullptr);
    FDirectReader->SetDOMImpl(FNativeDOMImpl);
    FDirectReader->SetNextHandler(FDirectWFTest);
    FDirectWFTest->SetNextHandler(FNSGen);
    FXpath->OnLookupNamespaceURI =
        TDomXPathLookupNamespaceURIEvent(this, &Tox4DOMImplementation::LookupXPathNamespaceURI);
}

namespace {
// The reader takes the source in blocks of this size and gives back what it did not consume.
constexpr Integer kLoadBufSize = 64 * 1024;
} // namespace

WordBool Tox4DOMImplementation::loadFromStream(TStream* stream, Tox4DOMDocument* wrapperDoc,
                                               TParseErrorInfo& parseError) {
    if (!stream) throw EAccessViolation(u"Stream not specified.");
    const Int64 start = stream->Position();
    std::function<bool()> rewind;
    if (start >= 0) rewind = [stream, start] { return stream->Seek(start, soBeginning) == start; };
    return Load(
        wrapperDoc, parseError,
        [&] { return new TXmlInputSource(stream, String(), String(), kLoadBufSize, String(), false, 0, 0, 0, 0, 1); },
        rewind);
}

WordBool Tox4DOMImplementation::loadxml(const String& value, Tox4DOMDocument* wrapperDoc,
                                        TParseErrorInfo& parseError) {
    return Load(
        wrapperDoc, parseError,
        [&] { return new TXmlInputSource(value, String(), String(), kLoadBufSize, String(), false, 0, 0, 0, 0, 1); },
        [] { return true; });
}

namespace {

// The namespace-aware pass leaves a name whose prefix is bound nowhere without namespace; such a
// document is not namespace-well-formed and must not load.
// The elements are visited in document order without recursion: the depth of the tree is the input's.
bool FindUnboundPrefix(TDomNode* node, String& name) {
    TDomNode* c = node->FirstChild();
    while (c) {
        if (c->NodeType() == ntElement_Node) {
            if (!c->Prefix().empty() && c->NamespaceURI().empty()) {
                name = c->NodeName();
                return true;
            }
            if (TDomNamedNodeMap* attrs = c->HasAttributes() ? c->Attributes() : nullptr) {
                for (Integer i = 0, n = attrs->Length(); i < n; ++i) {
                    TDomNode* a = attrs->Item(i);
                    if (!a->Prefix().empty() && a->NamespaceURI().empty()) {
                        name = a->NodeName();
                        return true;
                    }
                }
            }
            if (TDomNode* first = c->FirstChild()) {
                c = first;
                continue;
            }
        }
        while (!c->NextSibling()) {
            c = c->ParentNode();
            if (!c || c == node) return false;
        }
        c = c->NextSibling();
    }
    return false;
}

} // namespace

void Tox4DOMImplementation::CheckPrefixesBound(TDomNode* doc, TParseErrorInfo& parseError) {
    String name;
    if (!FindUnboundPrefix(doc, name)) return;
    parseError.errorCode = static_cast<Integer>(ET_NAMESPACE_URI_NOT_FOUND);
    parseError.errorCodeStr = XmlErrorTypeName(ET_NAMESPACE_URI_NOT_FOUND);
    parseError.srcText = name;
    parseError.url.clear();
    parseError.line = parseError.linePos = parseError.filePos = 0;
}

Tox4DOMImplementation::TDirectLoad Tox4DOMImplementation::LoadDirect(
    Tox4DOMDocument* wrapperDoc, TParseErrorInfo& parseError, const std::function<TXmlInputSource*()>& makeSource) {
    std::unique_ptr<TXmlInputSource> source(makeSource());
    // declarations the parser refuses are reported by the two-pass load
    if (source->HasMalformedDecl() || source->DeclType() == DT_TEXT_DECLARATION ||
        !XmlVersionIsOneDot(source->XmlVersion()))
        return TDirectLoad::Redo;
    FDirectReader->FDoctypeSeen = false;
    FBuilder->SetReferenceNode(wrapperDoc->NativeDocument());
    // blank texts are left out as they come instead of being removed afterwards
    FBuilder->SetDropBlankText(!wrapperDoc->PreserveWhitespace());
    struct TRestore {
        TXmlDomBuilder* Builder;
        ~TRestore() {
            Builder->SetDropBlankText(false);
            Builder->SetReferenceNode(nullptr);
        }
    } restore{FBuilder};
    const bool read = FDirectReader->Parse(source.get());
    return read && parseError.errorCode == 0 && !FDirectReader->FDoctypeSeen ? TDirectLoad::Loaded : TDirectLoad::Redo;
}

WordBool Tox4DOMImplementation::Load(Tox4DOMDocument* wrapperDoc, TParseErrorInfo& parseError,
                                     const std::function<TXmlInputSource*()>& makeSource,
                                     const std::function<bool()>& rewind) {
    if (!wrapperDoc) throw EAccessViolation(u"Document not specified.");
    FParseError = &parseError;
    FParseErrorOwner = wrapperDoc->ParseErrorLife();
    parseError.errorCode = 0;
    InitParserAgent();
    TDomDocumentXPath* target = wrapperDoc->NativeDocument();
    wrapperDoc->BumpGeneration();
    target->Clear();
    TDomDocument* temp = nullptr;
    try {
        // A document without DTD is built in one pass, straight from the source. Anything else - a
        // DOCTYPE, any error - is read again by the two passes, which apply the DTD and report errors
        // as they always have.
        bool built = false;
        if (rewind && FSinglePassLoad) {
            const TParseErrorInfo before = parseError;
            TDirectLoad r = TDirectLoad::Redo;
            try {
                r = LoadDirect(wrapperDoc, parseError, makeSource);
            } catch (const std::exception&) {
                FBuilder->SetReferenceNode(nullptr);
            }
            built = r == TDirectLoad::Loaded;
            if (!built) {
                parseError = before;
                wrapperDoc->BumpGeneration();
                target->Clear();
                if (!rewind()) throw EParserException(u"The source cannot be read again.");
            }
        }
        if (!built) {
            FBuilder->SetReferenceNode(target);
            {
                std::unique_ptr<TXmlInputSource> source(makeSource());
                temp = FParser->Parse(source.get());
            }
            if (parseError.errorCode == 0) {
                // The second pass builds the namespace-aware tree. A failure there fails the load too: a
                // namespace error must not leave a half-built document reported as loaded.
                if (!FReader->Parse(temp) && parseError.errorCode == 0) {
                    parseError.errorCode = -1;
                    parseError.errorCodeStr.clear();
                    parseError.reason = u"The namespace-aware pass of the load failed.";
                }
            }
            delete temp;
            temp = nullptr;
            FBuilder->SetReferenceNode(nullptr);
        }
        // after the single pass only where a name with a colon got no namespace
        if (parseError.errorCode == 0 && (!built || FBuilder->PrefixWithoutUriSeen()))
            CheckPrefixesBound(target, parseError);
        if (parseError.errorCode != 0) {
            wrapperDoc->BumpGeneration();
            target->Clear();
            if (parseError.errorCode > 0) parseError.reason = parseError.errorCodeStr;
            return false;
        }
        wrapperDoc->get_documentElement();
        // the single pass left the blank texts out already
        if (!built && !wrapperDoc->PreserveWhitespace()) wrapperDoc->RemoveWhitespaceTextNodes();
        return true;
    } catch (const Exception& e) {
        delete temp;
        FBuilder->SetReferenceNode(nullptr);
        wrapperDoc->BumpGeneration();
        target->Clear();
        parseError.reason = !parseError.errorCodeStr.empty() && parseError.errorCode != 0 ? parseError.errorCodeStr
                                                                                          : e.Message();
        if (parseError.errorCode == 0) parseError.errorCode = -1;
        return false;
    }
}

void Tox4DOMImplementation::ParseErrorHandler(TObject*, TDomError* error, bool& go) {
    // outside a load, or after the document of the last load went: nothing to record into
    if (!FParseError || FParseErrorOwner.expired()) return;
    TParseErrorInfo& r = *FParseError;
    if (error->Severity() != DOM_SEVERITY_FATAL_ERROR && r.errorCode != 0) return;
    r.errorCode = static_cast<Integer>(error->RelatedException());
    r.errorCodeStr = XmlErrorTypeName(error->RelatedException());
    r.srcText = error->Code();
    // a problem of the replayed tree has no position in the source: it says the element it is met in
    if (!error->Clue().empty() && error->Clue()[0] == u'/')
        r.srcText += u" in " + error->Clue();
    r.line = static_cast<Integer>(static_cast<uint32_t>(error->StartLineNumber()));
    r.linePos = static_cast<Integer>(static_cast<uint32_t>(error->StartColumnNumber()));
    r.filePos = static_cast<Integer>(static_cast<uint32_t>(error->StartByteNumber()));
    r.url = error->Uri();
    go = false;
}

void Tox4DOMImplementation::LookupXPathNamespaceURI(TXPathExpression* sender, const String& prefix, String& uri) {
    IPtr<IDOMNode> context;
    if (sender)
        if (Tox4DOMNode* w = FindLiveWrapper(sender->ContextNode())) context = IPtr<IDOMNode>(static_cast<IDOMNode*>(w));
    if (XPathNamespaceLookupHook) XPathNamespaceLookupHook(context, prefix, uri);
}
