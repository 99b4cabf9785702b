// Builders: the last handlers of a chain. The DOM builder makes nodes under a reference node; the DTD
// model builder records declarations in a DTD model.
#pragma once

#include <map>
#include <utility>

#include "xmlengine/uRtlZideHandlers.h"

class TDomDocument;

enum TDomDocTypeDeclTreatment : uint8_t { dtIgnore, dtCheckWellformedness, dtCheckValidity };

class TXmlDomBuilder : public TXmlCustomHandler {
    QX_CLASS(TXmlDomBuilder, TXmlCustomHandler)
    QX_PUBLISHED
public:
    explicit TXmlDomBuilder(TComponent* AOwner = nullptr);
    ~TXmlDomBuilder() override;
    void ProcessSignal(TXmlSignal* Signal) override;

    virtual void AppendText(TXmlCustomReader* AReader, IDomLocator* Location, const String& Text,
                            bool CharRefGenerated);
    virtual void ClearPrefixUriList();
    virtual void SetErrorReportingEnabled(bool Value) { FErrorReportingEnabled = Value; }
    // The URI of the innermost mapping of Prefix; empty when none.
    String ResolvePrefix(const String& Prefix) const;

    bool BuildIDList() const { return FBuildIDList; }
    void SetBuildIDList(bool Value) { FBuildIDList = Value; }
    TDomDocTypeDeclTreatment DocTypeDeclTreatment() const { return FDocTypeDeclTreatment; }
    void SetDocTypeDeclTreatment(TDomDocTypeDeclTreatment Value) { FDocTypeDeclTreatment = Value; }
    bool ErrorReportingEnabled() const { return FErrorReportingEnabled; }
    bool KeepCDATASections() const { return FKeepCDATASections; }
    void SetKeepCDATASections(bool Value) { FKeepCDATASections = Value; }
    bool KeepComments() const { return FKeepComments; }
    void SetKeepComments(bool Value) { FKeepComments = Value; }
    bool KeepEntityRefs() const { return FKeepEntityRefs; }
    void SetKeepEntityRefs(bool Value) { FKeepEntityRefs = Value; }
    // A plain document gets the replacement texts of its references (in content and in attribute
    // values) instead of empty reference nodes; problems are reported as the document's own.
    bool ExpandEntityRefs() const { return FExpandEntityRefs; }
    void SetExpandEntityRefs(bool Value) { FExpandEntityRefs = Value; }
    TDomNode* ReferenceNode() const { return FRefNode; }
    void SetReferenceNode(TDomNode* Value) {
        FRefNode = Value;
        DropPendingBlank();
    }
    // Texts that stay blank (white space only) up to the next node or the end of their parent are not
    // made at all: the result of building the tree and then removing the blank text nodes.
    bool DropBlankText() const { return FDropBlankText; }
    // Whether, since the document started, a name with a colon got no namespace (a load then looks for
    // unbound prefixes; without, there can be none).
    bool PrefixWithoutUriSeen() const { return FPrefixWithoutUriSeen; }
    void SetDropBlankText(bool Value) {
        FDropBlankText = Value;
        DropPendingBlank();
    }

protected:
    void ProcessDoctype(TXmlDoctypeSignal* Signal);
    // A name that breaks the namespace rules: reported with the path of the element it is met in.
    void ReportNamespaceError(TXmlSignal* Signal, TXmlErrorType ErrorType, const String& Name);
    // The URI of the innermost mapping of Prefix; nullptr when none.
    const String* FindPrefixUri(StringView Prefix) const;
    // Whether Doc is namespace-aware / a plain document, worked out once per document class.
    void ClassifyDocument(TDomCustomDocument* Doc, bool& NsAware, bool& Plain);

    bool FBuildIDList = true;
    TDomDocTypeDeclTreatment FDocTypeDeclTreatment = dtCheckWellformedness;
    bool FErrorReportingEnabled = true;
    bool FKeepCDATASections = true;
    bool FKeepComments = true;
    bool FKeepEntityRefs = true;
    bool FExpandEntityRefs = false;
    TDomNode* FRefNode = nullptr;
    bool FDropBlankText = false;
    bool FPrefixWithoutUriSeen = false;
    // a blank text not made yet, and whether a character reference gave part of it
    bool FHasPendingBlank = false;
    bool FPendingBlankCharRef = false;
    String FPendingBlank;
    void DropPendingBlank() {
        FHasPendingBlank = false;
        FPendingBlankCharRef = false;
        FPendingBlank.clear();
    }
    // (prefix, namespace URI) keyed 1, 2, 3 ... in the order the mappings came into scope
    std::map<Integer, std::pair<String, String>> FPrefixUriList;

private:
    const TClassInfo* FDocClass = nullptr;
    bool FDocNsAware = false;
    bool FDocPlain = false;
};

class TXmlDtdModelBuilder : public TXmlCustomHandler {
    QX_CLASS(TXmlDtdModelBuilder, TXmlCustomHandler)
public:
    explicit TXmlDtdModelBuilder(TComponent* AOwner = nullptr) : TXmlCustomHandler(AOwner) {}
    void ProcessSignal(TXmlSignal* Signal) override;

    // Failures raise EParserException "Parser error.".
    virtual void BuildMixedContentModel(TDtdElementDecl* ElementDecl, const String& Data);
    virtual void BuildChildrenContentModel(TDtdObject* Parent, const String& Data);
    virtual void SetDtdModel(TDtdModel* Value) { FDtdModel = Value; }
    virtual void Reset();

    TDtdModel* DtdModel() const { return FDtdModel; }
    TXmlActivityStatus ActivityStatus() const { return FActivityStatus; }

protected:
    TDtdOrigin OriginOf(bool IsDeclaredInPE) const;

    TDtdModel* FDtdModel = nullptr;
    TXmlActivityStatus FActivityStatus = asInactive;
    TDomStandalone FDocStandalone = STANDALONE_UNSPECIFIED;
    bool FIgnoreDeclarations = false;
};
