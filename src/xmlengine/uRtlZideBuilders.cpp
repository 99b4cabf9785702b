/*
 * Turns the signals of an XML parse into a DOM tree and those of a DTD parse into a DTD model.
 * TXmlDomBuilder keeps FRefNode at the node that receives children: a start tag moves it down, an
 * end tag moves it up, and everything between is appended there. Prefix mappings are kept in a
 * list that must be filled before the start tag using them arrives. TXmlDtdModelBuilder stores
 * declarations in FDtdModel, parses content specifications into nested models, and tracks whether
 * the internal or the external subset is being read. Both raise an internal error for a signal
 * outside their scope.
 */
#include "xmlengine/uRtlZideBuilders.h"

#include "platform/xmlsupport/XmlRules.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideValidationAgent.h"
#include "platform/rtl/FalseAlarms.h"

// ---- TXmlDomBuilder ----

TXmlDomBuilder::TXmlDomBuilder(TComponent* AOwner) : TXmlCustomHandler(AOwner) {}

TXmlDomBuilder::~TXmlDomBuilder() = default;

void TXmlDomBuilder::ClearPrefixUriList() { FPrefixUriList.clear(); }

// Walks from the highest key down, so the innermost declaration wins: with p bound to "a" and then
// to "b" this gives "b", and "a" again once the inner mapping has ended. The pointer leads into
// the list and is good only until that mapping is removed. Null means unbound.
const String* TXmlDomBuilder::FindPrefixUri(StringView Prefix) const {
    for (auto it = FPrefixUriList.rbegin(); it != FPrefixUriList.rend(); ++it)
        if (it->second.first == Prefix) return &it->second.second;
    return nullptr;
}

// An unbound prefix and one bound to an empty URI both give an empty string; FindPrefixUri tells
// them apart.
String TXmlDomBuilder::ResolvePrefix(const String& Prefix) const {
    const String* uri = FindPrefixUri(Prefix);
    return uri ? *uri : String();
}

void TXmlDomBuilder::ClassifyDocument(TDomCustomDocument* Doc, bool& NsAware, bool& Plain) {
    if (!Doc) {
        NsAware = Plain = false;
        return;
    }
    // the class decides both answers: a walk up the class chain per signal is not needed
    const TClassInfo* c = &Doc->ClassInfo();
    // The two type tests run only when the document's class differs from that of the signal
    // before.
    if (c != FDocClass) {
        FDocNsAware = Doc->Is<TDomDocumentNS>();
        FDocPlain = Doc->Is<TDomDocument>();
        FDocClass = c;
    }
    NsAware = FDocNsAware;
    Plain = FDocPlain;
}

void TXmlDomBuilder::AppendText(TXmlCustomReader*, IDomLocator*, const String& Text, bool CharRefGenerated) {
    if (!FRefNode) return;
    TDomNode* last = FRefNode->LastChild();
    // Text that arrives in pieces becomes one node: "a", the reference "&amp;" and "b" give a
    // single "a&b". The character reference mark is only ever switched on here, so one marked
    // piece marks the whole node.
    if (last && last->NodeType() == ntText_Node) {
        auto* t = static_cast<TDomText*>(last);
        t->AppendData(Text);
        if (CharRefGenerated) t->SetCharRefGenerated(true);
        return;
    }
    const String* data = &Text;
    if (FDropBlankText) {
        // held back while blank; made, with all of it, once something else than white space comes
        const bool blank = XmlRules::IsXmlWhiteSpaceOnly(Text);
        if (!FHasPendingBlank) {
            if (blank) {
                FHasPendingBlank = true;
                FPendingBlank = Text;
                FPendingBlankCharRef = CharRefGenerated;
                return;
            }
        } else {
            // The new piece is added before it is judged, so the node gets the held white space as
            // well: a space, then a line feed, then "x" make one text of three characters. The
            // character reference marks are joined in the same way.
            FPendingBlank += Text;
            FPendingBlankCharRef = FPendingBlankCharRef || CharRefGenerated;
            if (blank) return;
            data = &FPendingBlank;
            CharRefGenerated = FPendingBlankCharRef;
        }
    }
    // made with its data; the notification of the data is sent as setting it would send it
    TDomCustomDocument* doc = FRefNode->RootDocument();
    TDomText* t = TDomText::Create(doc, *data);
    if (doc) doc->DoCharacterDataModified(t);
    t->SetCharRefGenerated(CharRefGenerated);
    // Must follow the creation of the node, because data may point to FPendingBlank.
    DropPendingBlank();
    FRefNode->AppendNewChild(t, ntText_Node);
}

void TXmlDomBuilder::ProcessDoctype(TXmlDoctypeSignal* Signal) {
    TDomCustomDocument* doc = FRefNode->RootDocument();
    TDomDocumentTypeDecl* decl = TDomDocumentTypeDecl::Create(doc, Signal->DoctypeName(), Signal->PublicId(),
                                                              Signal->SystemId(), Signal->Data());
    decl->SetIntSubsetStartByteNumber(Signal->IntSubsetStartByteNumber());
    decl->SetIntSubsetStartCharNumber(Signal->IntSubsetStartCharNumber());
    decl->SetIntSubsetStartColumn(Signal->IntSubsetStartColumn());
    decl->SetIntSubsetStartLine(Signal->IntSubsetStartLine());
    try {
        // a refused append too: the declaration would stay with the document until it goes
        FRefNode->AppendChild(decl);
        // Only a TDomDocument gets its DTD model built here; for any other FRefNode the
        // declaration is just appended.
        auto* plain = dynamic_cast<TDomDocument*>(FRefNode);
        if (!plain || FDocTypeDeclTreatment == dtIgnore) return;
        TDtdValidationAgent* agent = plain->ValidationAgent();
        // The agent works under this builder's reporting setting for the build, and gets its own
        // back on both the normal and the throwing path.
        const bool saved = agent->ErrorReportingEnabled();
        agent->SetErrorReportingEnabled(FErrorReportingEnabled);
        try {
            agent->BuildDtdModel(FDocTypeDeclTreatment == dtCheckValidity);
        } catch (...) {
            agent->SetErrorReportingEnabled(saved);
            throw;
        }
        agent->SetErrorReportingEnabled(saved);
        // An aborted preparation is turned into an exception inside the outer try, so the
        // declaration is taken out again below.
        if (agent->DtdModel()->PreparationStatus() == PS_INCOMPLETE_ABORTED)
            throw EParserException(FDocTypeDeclTreatment == dtCheckWellformedness ? u"Non-wellformed DTD."
                                                                                   : u"Non-wellformed or invalid DTD.");
    } catch (...) {
        // The exception may come from the append itself, in which case there is no parent to
        // detach from. Detaching comes before the delete so that the parent keeps no pointer to a
        // freed node.
        if (decl->ParentNode()) decl->ParentNode()->RemoveChild(decl);
        delete decl;
        throw;
    }
}

void TXmlDomBuilder::ProcessSignal(TXmlSignal* Signal) {
    // the kinds of every element and text first; the kinds exclude each other. An end or a text
    // does not need to know the document.
    if (SignalIs<TXmlEndElementSignal>(Signal)) {
        // White space still held at an end tag was the only text since the last node, so <a> </a>
        // gives an element without children when blank text is dropped.
        DropPendingBlank();
        if (FRefNode) FRefNode = FRefNode->ParentNode();
        return;
    }
    if (auto* s = SignalAs<TXmlPCDATASignal>(Signal)) {
        // Text directly under the document is ignored, as a document node takes no text.
        if (!FRefNode || FRefNode->NodeType() == ntDocument_Node) return;
        AppendText(s->Reader(), s, s->Data(), s->CharRefGenerated());
        return;
    }
    TDomCustomDocument* doc = FRefNode ? FRefNode->RootDocument() : nullptr;
    bool nsAware, plainDoc;
    ClassifyDocument(doc, nsAware, plainDoc);
    if (auto* s = SignalAs<TXmlStartElementSignal>(Signal)) {
        if (!FRefNode) return;
        TDomElement* e;
        if (!nsAware) {
            // Guards the static_cast below: a document of neither kind, or none at all, must not
            // be treated as a TDomDocument.
            if (!plainDoc) throw EInvalidCast(u"Invalid class typecast");
            e = TDomElement::Create(static_cast<TDomDocument*>(doc), s->TagName());
        } else {
            // the part before the colon; a name that is no qualified name fails in CreateNS whatever it resolves to
            static const String kNoUri;
            const String& tag = s->TagName();
            // "p:item" has the prefix "p". A name without a colon has an empty prefix, which is
            // looked up too and so finds the default namespace.
            const size_t colon = tag.find(u':');
            const StringView prefix = colon == String::npos ? StringView() : StringView(tag).substr(0, colon);
            const String* uri = prefix == u"xml" ? &XML_NAMESPACE_URI : FindPrefixUri(prefix);
            // Only a prefixed name needs a URI; an unprefixed one without a default namespace is
            // simply in none.
            if (colon != String::npos && (!uri || uri->empty())) {
                FPrefixWithoutUriSeen = true;
                // the prefix xmlns names no element; any other one must be bound (xml always is)
                if (prefix == u"xmlns")
                    ReportNamespaceError(s, ET_INVALID_PREFIX, tag);
                else if (prefix != u"xml")
                    ReportNamespaceError(s, ET_NAMESPACE_URI_NOT_FOUND, tag);
            }
            e = TDomElement::CreateNS(static_cast<TDomDocumentNS*>(doc), uri ? *uri : kNoUri, tag);
        }
        // White space held before a child element is discarded and must not reach the text that
        // follows the child.
        DropPendingBlank();
        FRefNode->AppendNewChild(e, ntElement_Node);
        // From here on attributes and children go to the new element, until its end signal
        // restores the parent.
        FRefNode = e;
    } else if (auto* s = SignalAs<TXmlAttributeSignal>(Signal)) {
        if (!FRefNode) return;
        auto* e = FRefNode->Is<TDomElement>() ? static_cast<TDomElement*>(FRefNode) : nullptr;
        // Attribute signals must come after the start signal of their element, while FRefNode
        // still points to it.
        if (!e) RaiseInternalParserException();
        if (!nsAware) {
            if (plainDoc && XmlHasDeclaredEntityRef(s->Value())) {
                TDtdValidationAgent* agent = static_cast<TDomDocument*>(doc)->ValidationAgent();
                // Entities are expanded in the value when the builder is set to do so or the agent
                // has load expansion active. The error is reported first; the expanded value is
                // stored only if IsWarningType accepts the result, otherwise the literal value is
                // stored below.
                if (FExpandEntityRefs || agent->LoadExpansionActive()) {
                    String expanded;
                    const TXmlErrorType err = agent->ExpandAttrLiteralForLoad(s->Value(), expanded);
                    if (err != ET_NONE) SendErrorNotification(s->Reader(), err, s, s->Name(), String());
                    if (IsWarningType(err)) {
                        e->SetAttribute(s->Name(), expanded);
                        return;
                    }
                }
            }
            e->SetAttribute(s->Name(), s->Value());
            return;
        }
        if (s->Name() == u"xmlns") {
            // Neither of the two reserved namespaces may be made the default one.
            if (s->Value() == XML_NAMESPACE_URI || s->Value() == XMLNS_NAMESPACE_URI)
                ReportNamespaceError(s, ET_INVALID_NAMESPACE_URI, s->Name());
            e->SetAttributeNS(XMLNS_NAMESPACE_URI, u"xmlns", s->Value());
        } else {
            // the prefix of a qualified name; any other name has none
            static const String kNoUri;
            const StringView name = s->Name();
            const size_t colon = name.find(u':');
            StringView prefix;
            // Both parts must be names without a colon. "a:b:c" splits into "a" and "b:c", fails
            // the second test and is handled as having no prefix.
            if (colon != StringView::npos && XmlRules::IsXmlNCName(name.substr(0, colon)) &&
                XmlRules::IsXmlNCName(name.substr(colon + 1)))
                prefix = name.substr(0, colon);
            // Unlike an element, an attribute without a prefix does not take the default
            // namespace, so the URI stays empty.
            const String* uri = &kNoUri;
            if (prefix == u"xml")
                uri = &XML_NAMESPACE_URI;
            else if (prefix == u"xmlns")
                uri = &XMLNS_NAMESPACE_URI;
            else if (!prefix.empty())
                if (const String* found = FindPrefixUri(prefix)) uri = found;
            if (colon != StringView::npos && uri->empty()) FPrefixWithoutUriSeen = true;
            if (prefix == u"xmlns") {
                // xml only to its own name, xmlns never, and no other prefix to either of them
                const StringView declared = name.substr(colon + 1);
                const bool isXml = declared == u"xml", isXmlns = declared == u"xmlns";
                // The middle test works both ways: it is true for "xml" with a foreign URI and for
                // another prefix with the XML URI. For xmlns:p with the XML URI, isXml is false
                // and the comparison true, so they differ and the URI is reported.
                if (isXmlns || (isXml != (s->Value() == XML_NAMESPACE_URI)) || s->Value() == XMLNS_NAMESPACE_URI)
                    ReportNamespaceError(s, isXml || isXmlns ? ET_INVALID_PREFIX : ET_INVALID_NAMESPACE_URI,
                                         s->Name());
            } else if (!uri->empty()) {
                // two names that stand for the same expanded name
                if (TDomAttr* same = e->GetAttributeNodeNS(*uri, String(name.substr(colon + 1))))
                    if (same->NodeName() != name) ReportNamespaceError(s, ET_DOUBLE_ATTRIBUTE_NAME, s->Name());
            }
            e->SetAttributeNS(*uri, s->Name(), s->Value());
        }
        // Only documents with namespaces get here, as the others returned above, so the cast below
        // holds.
        if (FBuildIDList && s->DataType() == AS_ID_DATATYPE) {
            // the document's own list, reached through its read accessor
            auto& ids = const_cast<TUtilsWideStringList&>(static_cast<TDomDocumentNS*>(doc)->IDs());
            // The first element with an ID value keeps it; a repeated value is not added again.
            if (ids.IndexOf(s->Value()) < 0) ids.AddObject(s->Value(), e);
        }
    } else if (auto* s = SignalAs<TXmlCDATASignal>(Signal)) {
        if (!FRefNode) return;
        // When sections are not kept, the data joins the text around it, so a<![CDATA[b]]>c
        // becomes one text "abc". A kept section is a node of its own, and the text after it
        // starts a new one.
        if (FKeepCDATASections) {
            TDomCDATASection* n = TDomCDATASection::Create(doc);
            n->SetData(s->Data());
            DropPendingBlank();
            FRefNode->AppendNewChild(n, ntCDATA_Section_Node);
        } else {
            AppendText(s->Reader(), s, s->Data(), false);
        }
    } else if (auto* s = SignalAs<TXmlCommentSignal>(Signal)) {
        // A comment that is not kept leaves no trace, not even on held white space, so the text
        // before and after it ends up in one node.
        if (!FRefNode || !FKeepComments) return;
        TDomComment* n = TDomComment::Create(doc);
        n->SetData(s->Data());
        DropPendingBlank();
        FRefNode->AppendNewChild(n, ntComment_Node);
    } else if (auto* s = SignalAs<TXmlDoctypeSignal>(Signal)) {
        if (!FRefNode || FDocTypeDeclTreatment == dtIgnore) return;
        ProcessDoctype(s);
    } else if (SignalIs<TXmlEndPrefixMappingSignal>(Signal)) {
        // The signal's own prefix is not looked at: the newest mapping goes. Mappings must
        // therefore end in the reverse order of their start.
        if (!FPrefixUriList.empty()) FPrefixUriList.erase(std::prev(FPrefixUriList.end()));
    } else if (auto* s = SignalAs<TXmlEntityRefSignal>(Signal)) {
        if (!FRefNode) return;
        // Zero means the name is none of the predefined entities.
        Char c = XmlRules::PredefinedEntityChar(s->EntityName());
        // A predefined reference becomes its character and merges with the text around it, unless
        // references are to be kept.
        if (!FKeepEntityRefs && c != 0) {
            AppendText(s->Reader(), s, String(1, c), false);
            return;
        }
        DropPendingBlank();
        if (plainDoc && c == 0) {
            TDtdValidationAgent* agent = static_cast<TDomDocument*>(doc)->ValidationAgent();
            if (FExpandEntityRefs || agent->LoadExpansionActive()) {
                // The agent puts the expansion under FRefNode. No reference node is made in this
                // case, even when the expansion reports an error.
                const TXmlErrorType err = agent->ExpandReferenceForLoad(FRefNode, s->EntityName());
                if (err != ET_NONE) SendErrorNotification(s->Reader(), err, s, s->EntityName(), String());
                return;
            }
        }
        FRefNode->AppendNewChild(TDomEntityReference::Create(doc, s->EntityName()), ntEntity_Reference_Node);
    } else if (auto* s = SignalAs<TXmlProcessingInstructionSignal>(Signal)) {
        if (!FRefNode) return;
        // a target is a name without colon where names have namespaces
        if (nsAware && s->Target().find(u':') != String::npos)
            ReportNamespaceError(s, ET_INVALID_PROCESSING_INSTRUCTION, s->Target());
        TDomProcessingInstruction* n = TDomProcessingInstruction::Create(doc, s->Target());
        n->SetData(s->Data());
        DropPendingBlank();
        FRefNode->AppendNewChild(n, ntProcessing_Instruction_Node);
    } else if (SignalIs<TXmlSkippedEntitySignal>(Signal)) {
    } else if (auto* s = SignalAs<TXmlStartDocumentSignal>(Signal)) {
        // Clears what a previous parse may have left behind, as one builder can serve several
        // documents.
        ClearPrefixUriList();
        DropPendingBlank();
        FPrefixWithoutUriSeen = false;
        if (FRefNode && FRefNode->NodeType() == ntDocument_Node) {
            auto* d = static_cast<TDomCustomDocument*>(FRefNode);
            d->SetInputEncoding(s->InputEncoding());
            d->SetXmlEncoding(s->EncodingName());
            d->SetXmlStandalone(s->StandaloneDecl());
            d->SetXmlVersion(s->Version());
            d->SetDocumentUri(s->Uri());
            // Starts with an empty ID list, so that no entry from an earlier load points to an
            // element that is no longer part of the document.
            if (auto* ns = dynamic_cast<TDomDocumentNS*>(d)) ns->SetIDs(TUtilsWideStringList());
        }
    } else if (SignalIs<TXmlStartDocumentFragmentSignal>(Signal)) {
        ClearPrefixUriList();
        DropPendingBlank();
        FPrefixWithoutUriSeen = false;
    } else if (auto* s = SignalAs<TXmlStartPrefixMappingSignal>(Signal)) {
        // Since removal takes the highest key, the keys run from 1 to the size without gaps, and
        // size plus one is always a new highest key.
        FPrefixUriList[static_cast<Integer>(FPrefixUriList.size()) + 1] = {s->Prefix(), s->NamespaceUri()};
    } else if (SignalIs<TXmlAbortedSignal>(Signal)) {
        // Only the builder's working state is dropped; the nodes appended so far stay in the tree.
        ClearPrefixUriList();
        DropPendingBlank();
    } else if (!(Signal->Scope() & ssDoc)) {
        // A signal within the document scope that has no branch above is passed over silently; one
        // from outside that scope is an error.
        RaiseInternalParserException();
    }
}

void TXmlDomBuilder::ReportNamespaceError(TXmlSignal* Signal, TXmlErrorType ErrorType, const String& Name) {
    // where the name stands: the path of the element it belongs to (a replayed tree has no positions)
    String path;
    // Built from the inside out, so <a><b> gives "/a/b". For a start tag FRefNode is still the
    // parent, as the new element does not exist yet; for an attribute it is the element that
    // carries it.
    for (TDomNode* n = FRefNode; n && n->NodeType() == ntElement_Node; n = n->ParentNode()) {
        KB_RESTRICT_FALSE_ALARM_BEGIN
        path = u"/" + n->NodeName() + path;
        KB_RESTRICT_FALSE_ALARM_END
    }
    SendErrorNotification(Signal->Reader(), ErrorType, Signal, Name, path.empty() ? u"/" : path);
}

// ---- TXmlDtdModelBuilder ----

void TXmlDtdModelBuilder::Reset() {
    // Resets the builder's own state only; declarations already stored in FDtdModel stay there.
    FActivityStatus = asInactive;
    FDocStandalone = STANDALONE_UNSPECIFIED;
    FIgnoreDeclarations = false;
}

TDtdOrigin TXmlDtdModelBuilder::OriginOf(bool IsDeclaredInPE) const {
    // A declaration counts as external if it comes from the external subset, or from a parameter
    // entity even while the internal subset is being read.
    return FActivityStatus == asExtDtdActive || IsDeclaredInPE ? DTD_EXTERNALLY_DECLARED : DTD_INTERNALLY_DECLARED;
}

namespace {
[[noreturn]] void ContentModelFailure() { throw EParserException(u"Parser error."); }

// Removes a trailing "?", "*" or "+" from the part [b, e) of a text (e moves back) and returns its frequency.
TDtdFrequency CutFrequencyAt(const String& s, size_t b, size_t& e) {
    // An empty part has no last character to look at. For "(a,b)*" with b = 0 and e = 6 the sign
    // is cut, e becomes 5 and the result is zero or more.
    if (e == b) return DTD_REQUIRED_FRQ;
    TDtdFrequency f;
    switch (s[e - 1]) {
    case u'?': f = DTD_OPTIONAL_FRQ; break;
    case u'*': f = DTD_ZERO_OR_MORE_FRQ; break;
    case u'+': f = DTD_ONE_OR_MORE_FRQ; break;
    default: return DTD_REQUIRED_FRQ;
    }
    --e;
    return f;
}

void TrimAt(const String& s, size_t& b, size_t& e) {
    while (b < e && XmlRules::IsXmlWhiteSpace(s[b])) ++b;
    while (e > b && XmlRules::IsXmlWhiteSpace(s[e - 1])) --e;
}
} // namespace

// Every group is "(" items ")" with a frequency sign, its items split at its first separator at its own
// depth, each a group again or a name. The text is read in place: one pass pairs the parentheses and
// finds each group's first separator, then the groups are built from the outside in with a stack of the
// open ones, so that neither the time nor the stack grows with the square or the depth of the nesting.
void TXmlDtdModelBuilder::BuildChildrenContentModel(TDtdObject* Parent, const String& Data) {
    constexpr size_t none = String::npos;
    // For each "(": the ")" that closes it and its first "," or "|" at its own depth (none when absent).
    std::vector<size_t> closing(Data.size(), none), separator(Data.size(), none);
    {
        std::vector<size_t> open;
        // For "(a,(b|c)*)" this gives closing[0] = 9 and separator[0] = 2 for the outer group, and
        // closing[3] = 7 and separator[3] = 5 for the inner one.
        for (size_t k = 0; k < Data.size(); ++k) {
            const Char c = Data[k];
            if (c == u'(') {
                open.push_back(k);
            } else if (c == u')') {
                // A ")" without a partner is passed over here; openGroup refuses the text when its
                // ends do not match.
                if (open.empty()) continue;
                closing[open.back()] = k;
                open.pop_back();
            } else if ((c == u',' || c == u'|') && !open.empty() && separator[open.back()] == none) {
                separator[open.back()] = k;
            }
        }
    }
    struct TOpenGroup {
        TDtdContentModel* Model;
        size_t Next; // where the next item starts
        size_t End;  // the group's ")"
        Char Sep;
    };
    std::vector<TOpenGroup> groups;
    // Makes the group written in [b, e) under the parent and stacks it for its items.
    auto openGroup = [&](TDtdObject* parent, size_t b, size_t e) {
        TrimAt(Data, b, e);
        if (b == e) ContentModelFailure();
        const TDtdFrequency freq = CutFrequencyAt(Data, b, e);
        // The length test comes first, so that a lone sign such as "*" fails before the characters
        // are read.
        if (e - b < 2 || Data[e - 1] != u')' || Data[b] != u'(') ContentModelFailure();
        size_t innerB = b + 1, innerE = e - 1;
        TrimAt(Data, innerB, innerE);
        if (innerB == innerE) ContentModelFailure();
        // In "(a)(b)" the first parenthesis closes at 2, well before the last character at 5, so
        // this is not one group.
        const size_t close = closing[b];
        // a ")" at the group's own depth before its end
        if (close != none && close < e - 1) ContentModelFailure();
        const size_t sepAt = separator[b];
        // A group with a single item has no separator and counts as a sequence.
        const Char sep = sepAt != none && sepAt < e - 1 ? Data[sepAt] : u',';
        const TDtdContentModelType groupType = sep == u',' ? DTD_SEQUENCE_CM : DTD_CHOICE_CM;
        TDtdContentModel* group = nullptr;
        // An inner group is added to the model it stands in, while the outermost one replaces the
        // content model of the element declaration itself.
        if (auto* cm = dynamic_cast<TDtdContentModel*>(parent)) {
            group = cm->OwnerElementDecl()->CreateContentModel(String(), groupType);
            group->SetFrequency(freq);
            cm->AppendSubModel(group);
        } else if (auto* ed = dynamic_cast<TDtdElementDecl*>(parent)) {
            group = ed->CreateContentModel(String(), groupType);
            group->SetFrequency(freq);
            ed->ReplaceContentModel(group);
        } else {
            ContentModelFailure();
        }
        // a "(" inside that is not closed before the group's end
        if (close != e - 1) ContentModelFailure();
        // The group's items lie between its parentheses. The push may move the vector's contents,
        // so references to its entries are invalid afterwards.
        groups.push_back({group, b + 1, e - 1, sep});
    };
    openGroup(Parent, 0, Data.size());
    while (!groups.empty()) {
        TOpenGroup& g = groups.back();
        // The last item ends at End and sets Next one past it. In "(a,)" Next equals End after the
        // comma, so one more round runs, finds an empty item and fails.
        if (g.Next > g.End) {
            groups.pop_back();
            continue;
        }
        // The item runs to the next separator at the group's depth: inner groups are stepped over whole.
        size_t k = g.Next;
        while (k < g.End && Data[k] != g.Sep) k = Data[k] == u'(' ? closing[k] + 1 : k + 1;
        size_t b = g.Next, e = k;
        // Next is advanced and Model copied before openGroup can be called, because its push may
        // invalidate g.
        g.Next = k + 1;
        TDtdContentModel* group = g.Model;
        TrimAt(Data, b, e);
        if (b == e) ContentModelFailure();
        if (Data[b] == u'(') {
            // The inner group now lies on top of the stack and is finished before the parent's
            // next item, which keeps the sub-models in the order of the text.
            openGroup(group, b, e);
            continue;
        }
        const TDtdFrequency f = CutFrequencyAt(Data, b, e);
        const String name = Data.substr(b, e - b);
        // This also refuses mixed separators: "(a,b|c)" is split at commas, which leaves "b|c",
        // and that is no name.
        if (!XmlRules::IsXmlName(name)) ContentModelFailure();
        TDtdContentModel* el = group->OwnerElementDecl()->CreateContentModel(name, DTD_ELEMENT_CM);
        el->SetFrequency(f);
        group->AppendSubModel(el);
    }
}

void TXmlDtdModelBuilder::BuildMixedContentModel(TDtdElementDecl* ElementDecl, const String& Data) {
    String text = XmlTrimWhiteSpace(Data);
    if (text.empty()) ContentModelFailure();
    TDtdFrequency freq = DTD_REQUIRED_FRQ;
    // For "(#PCDATA|a|b)*" the star is cut first, so that the text ends with its closing
    // parenthesis.
    if (text.back() == u'*') {
        text.pop_back();
        freq = DTD_ZERO_OR_MORE_FRQ;
    }
    if (text.empty() || text.back() != u')') ContentModelFailure();
    bool failed;
    String inner = XmlStripParentheses(text, failed);
    if (failed || inner.empty()) ContentModelFailure();
    TDtdContentModel* group = ElementDecl->CreateContentModel(String(), DTD_CHOICE_CM);
    group->SetFrequency(freq);
    ElementDecl->ReplaceContentModel(group);
    // Text alone needs no star, and the group stays without sub-models.
    if (inner == u"#PCDATA") return;
    size_t bar = inner.find(u'|');
    // As soon as element names are listed, the star is mandatory.
    if (freq != DTD_ZERO_OR_MORE_FRQ || bar == String::npos) ContentModelFailure();
    String rest = inner.substr(bar + 1);
    size_t start = 0;
    for (;;) {
        // For "a|b" the first round finds the bar at 1 and takes "a"; the second starts at 2,
        // finds no bar, takes "b" and ends the loop. An empty item, as in "a||b", fails.
        size_t p = rest.find(u'|', start);
        String name = XmlTrimWhiteSpace(rest.substr(start, p == String::npos ? String::npos : p - start));
        if (name.empty() || !XmlRules::IsXmlName(name)) ContentModelFailure();
        group->AppendSubModel(ElementDecl->CreateContentModel(name, DTD_ELEMENT_CM));
        if (p == String::npos) break;
        start = p + 1;
    }
}

void TXmlDtdModelBuilder::ProcessSignal(TXmlSignal* Signal) {
    // Without a model to fill, every signal is ignored, including those that would otherwise raise
    // an error.
    if (!FDtdModel) return;
    auto report = [&](TXmlErrorType type, const String& code) {
        SendErrorNotification(Signal->Reader(), type, Signal, code, String());
    };
    if (auto* s = SignalAs<TXmlAttributeDefinitionSignal>(Signal)) {
        if (FIgnoreDeclarations) return;
        TDtdAttributeDecl* d = nullptr;
        if (!FDtdModel->SetAttributeDecl(s->ElementName(), s->AttributeName(), s->DefaultValue(), s->Enumeration(),
                                         s->AttributeType(), s->Constraint(), OriginOf(s->IsDeclaredInPE()), d))
            report(ET_DOUBLE_ATTDEF, s->AttributeName());
    } else if (auto* s = SignalAs<TXmlElementTypeDeclarationSignal>(Signal)) {
        // while declarations are ignored, element types are skipped as the other declarations are
        if (FIgnoreDeclarations) return;
        // The outcome is only noted inside the try and reported after it, because the catch blocks
        // would swallow an exception thrown by the error handler.
        bool failed = false;
        bool duplicate = false;
        try {
            String spec = XmlTrimWhiteSpace(s->Data());
            // The tests run in this order: "(#PCDATA|a)*" is mixed because it contains the
            // keyword, and "(a,b)" falls through to element content.
            TDtdContentType ct = spec == u"EMPTY"                         ? DTD_EMPTY_CONTENTTYPE
                                 : spec == u"ANY"                         ? DTD_ANY_CONTENTTYPE
                                 : spec.find(u"#PCDATA") != String::npos ? DTD_MIXED_CONTENTTYPE
                                                                          : DTD_ELEMENT_CONTENTTYPE;
            TDtdElementDecl* d = nullptr;
            // For a duplicate no content model is built, so the declaration that came first is
            // left as it was.
            duplicate = !FDtdModel->SetElementDecl(s->ElementName(), ct, OriginOf(s->IsDeclaredInPE()), d);
            if (duplicate) {
                // reported outside: a stop asked for by the error handler must end the parse, not be
                // taken for a malformed declaration
            } else if (ct == DTD_ELEMENT_CONTENTTYPE)
                BuildChildrenContentModel(d, spec);
            else if (ct == DTD_MIXED_CONTENTTYPE)
                BuildMixedContentModel(d, spec);
        } catch (const EParserException&) {
            failed = true;
        } catch (const EDomException&) {
            failed = true;
        }
        if (duplicate)
            report(ET_DUPLICATE_ELEMENT_TYPE_DECL, s->ElementName());
        else if (failed)
            report(ET_INVALID_ELEMENT_DECL, s->ElementName());
    } else if (auto* s = SignalAs<TXmlEntityDeclarationSignal>(Signal)) {
        if (FIgnoreDeclarations) return;
        String text;
        try {
            text = XmlResolveReferences(s->EntityValue(), false);
        } catch (const EConvertError&) {
            // a value the well-formedness check would have refused: reported as it reports it
            report(ET_INVALID_ENTITY_VALUE_IN_ENTITY_DECL, s->EntityValue());
            return;
        }
        TDtdEntityDecl* d = nullptr;
        // The recursion check runs only after the entity was stored, since d is set by a
        // successful call. A duplicate is reported and not checked.
        if (!FDtdModel->SetEntityDecl(s->EntityName(), text, s->PublicId(), s->SystemId(), s->NotationName(),
                                      s->BaseUri(), OriginOf(s->IsDeclaredInPE()), d))
            report(ET_DOUBLE_ENTITY_DECL, s->EntityName());
        else if (!d->CheckNoRecursion())
            report(ET_RECURSIVE_REFERENCE, s->EntityName());
    } else if (auto* s = SignalAs<TXmlNotationDeclarationSignal>(Signal)) {
        if (FIgnoreDeclarations) return;
        TDtdNotationDecl* d = nullptr;
        if (!FDtdModel->SetNotationDecl(s->NotationName(), s->PublicId(), s->SystemId(),
                                        OriginOf(s->IsDeclaredInPE()), d))
            report(ET_DUPLICATE_NOTATION_DECL, s->NotationName());
    } else if (SignalIs<TXmlPEReferenceFoundSignal>(Signal)) {
        if (FActivityStatus == asIntDtdActive) FDtdModel->SetPEsInIntSubset(true);
    } else if (SignalIs<TXmlExternalPEReferenceSignal>(Signal)) {
        // An external parameter entity reference is accepted only while the internal subset is
        // active.
        if (FActivityStatus != asIntDtdActive) RaiseInternalParserException();
        // In a standalone document the following declarations are still taken and only the status
        // records the gap. Otherwise they are ignored, as the unread entity might have declared
        // the same things differently.
        if (FDocStandalone == STANDALONE_YES) {
            FDtdModel->SetPreparationStatus(PS_INCOMPLETE_STANDALONE);
        } else {
            // The flag also holds through an external subset that follows; Reset clears it.
            FIgnoreDeclarations = true;
            FDtdModel->SetPreparationStatus(PS_INCOMPLETE_NOT_STANDALONE);
        }
    } else if (auto* s = SignalAs<TXmlStartExtDtdSignal>(Signal)) {
        // An incomplete status with a recorded reason is kept, so that what happened in the
        // internal subset is not lost when the external one starts.
        switch (FDtdModel->PreparationStatus()) {
        case PS_UNPREPARED:
        case PS_INT_SUBSET_COMPLETED:
        case PS_COMPLETED:
        case PS_INEXISTANT: FDtdModel->SetPreparationStatus(PS_INCOMPLETE); break;
        default: break;
        }
        FDtdModel->SetExtSubsetSysId(s->SystemId());
        FActivityStatus = asExtDtdActive;
    } else if (auto* s = SignalAs<TXmlStartIntDtdSignal>(Signal)) {
        FDtdModel->SetPreparationStatus(PS_INCOMPLETE);
        FDtdModel->SetIntSubsetSysId(s->SystemId());
        // Remembered for an external parameter entity reference that may follow in this subset.
        FDocStandalone = s->XmlStandalone();
        FActivityStatus = asIntDtdActive;
    } else if (SignalIs<TXmlCompletedSignal>(Signal)) {
        // Completion must be preceded by the start of an internal or external subset.
        if (FActivityStatus == asInactive) RaiseInternalParserException();
        // Only a plain incomplete status is raised to completed; one that records a skipped entity
        // stays. This must run before FActivityStatus is cleared, which tells the two results
        // apart.
        if (FDtdModel->PreparationStatus() == PS_INCOMPLETE)
            FDtdModel->SetPreparationStatus(FActivityStatus == asIntDtdActive ? PS_INT_SUBSET_COMPLETED
                                                                               : PS_COMPLETED);
        FActivityStatus = asInactive;
        FDocStandalone = STANDALONE_UNSPECIFIED;
    } else if (SignalIs<TXmlAbortedSignal>(Signal)) {
        Reset();
    } else if (!(Signal->Scope() & ssDtd)) {
        // Signals of the DTD scope without a branch above are ignored; anything else should not
        // have been sent to this builder.
        RaiseInternalParserException();
    }
}
