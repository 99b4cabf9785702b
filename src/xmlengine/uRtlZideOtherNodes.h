// Processing instructions, document-type declarations, entity references, fragments, XPath namespaces.
#pragma once

#include "xmlengine/uRtlZideElements.h"

// The target is fixed at construction and serves as both node name and expanded name; only the
// data can change afterwards.
class TDomProcessingInstruction : public TDomNode {
    QX_CLASS(TDomProcessingInstruction, TDomNode)
public:
    static TDomProcessingInstruction* Create(TDomCustomDocument* aOwner, const String& targ);
    // Reads through the virtual NodeValue, so an override of that also changes what Data returns.
    virtual String Data() const { return NodeValue(); }
    // Stores the value, then calls NotifyCharacterDataModified. Code that writes FNodeValue
    // directly bypasses that notification.
    virtual void SetData(const String& value);
    const String& Target() const { return FTarget; }
    String NodeName() const override { return FTarget; }
    String ExpandedName() const override { return FTarget; }
    TDomNodeType NodeType() const override { return ntProcessing_Instruction_Node; }

protected:
    TDomProcessingInstruction(TDomCustomDocument* aOwner, const String& targ);
    // The constructor is protected, so QxNewNode needs friendship to build the node; the same
    // holds for the other classes here.
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
    virtual void NotifyCharacterDataModified();
    // Hands out a writable pointer from a const method, which compiles only because FNodeValue is
    // mutable.
    String* ValueStore() const override { return &FNodeValue; }
    String FTarget;
    mutable String FNodeValue;
};

// Name, identifiers and internal subset text are set once by the constructor and have no setters.
// The start position of the subset is separate: it is not a Create argument and has to be filled
// in through the setters afterwards.
class TDomDocumentTypeDecl : public TDomNode {
    QX_CLASS(TDomDocumentTypeDecl, TDomNode)
public:
    static TDomDocumentTypeDecl* Create(TDomCustomDocument* aOwner, const String& doctypeName, const String& pubId,
                                        const String& sysId, const String& intSubset);
    virtual String InternalSubset() const { return FInternalSubset; }
    virtual String Name() const { return FNodeName; }
    virtual String PublicId() const { return FPublicId; }
    virtual String SystemId() const { return FSystemId; }
    // The four position values are stored independently; setting one neither updates nor checks
    // the others.
    Int64 IntSubsetStartByteNumber() const { return FIntSubsetByteNumber; }
    Int64 IntSubsetStartCharNumber() const { return FIntSubsetCharNumber; }
    Int64 IntSubsetStartColumn() const { return FIntSubsetStartColumn; }
    Int64 IntSubsetStartLine() const { return FIntSubsetStartLine; }
    void SetIntSubsetStartByteNumber(Int64 v) { FIntSubsetByteNumber = v; }
    void SetIntSubsetStartCharNumber(Int64 v) { FIntSubsetCharNumber = v; }
    void SetIntSubsetStartColumn(Int64 v) { FIntSubsetStartColumn = v; }
    void SetIntSubsetStartLine(Int64 v) { FIntSubsetStartLine = v; }
    String NodeName() const override { return FNodeName; }
    TDomNodeType NodeType() const override { return ntDocument_Type_Decl_Node; }
    // Assigning a node value is silently ignored instead of raising an error, so generic code can
    // call this on any node of this type.
    void SetNodeValue(const String&) override {}

protected:
    TDomDocumentTypeDecl(TDomCustomDocument* aOwner, const String& doctypeName, const String& pubId,
                         const String& sysId, const String& intSubset);
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
    String FInternalSubset;
    Int64 FIntSubsetStartColumn = 0;
    Int64 FIntSubsetCharNumber = 0;
    Int64 FIntSubsetByteNumber = 0;
    Int64 FIntSubsetStartLine = 1;
    String FNodeName;
    String FPublicId;
    String FSystemId;
};

// Holds just the referenced name, which Create requires to be a valid XML name. The constructor
// marks the node read-only.
class TDomEntityReference : public TDomNode {
    QX_CLASS(TDomEntityReference, TDomNode)
public:
    static TDomEntityReference* Create(TDomCustomDocument* aOwner, const String& name);
    String NodeName() const override { return FNodeName; }
    TDomNodeType NodeType() const override { return ntEntity_Reference_Node; }
    // A value assignment has no effect and throws nothing, even though the node is read-only.
    void SetNodeValue(const String&) override {}

protected:
    TDomEntityReference(TDomCustomDocument* aOwner, const String& name);
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
    String FNodeName;
};

// Container for content nodes that keeps no state beyond what TDomNode holds.
class TDomDocumentFragment : public TDomNode {
    QX_CLASS(TDomDocumentFragment, TDomNode)
public:
    static TDomDocumentFragment* Create(TDomCustomDocument* aOwner);
    // Index and level are a constant -1, whatever the fragment contains, so callers must not use
    // them as a position.
    Integer AbsoluteIndex() const override { return -1; }
    Integer Level() const override { return -1; }
    String NodeName() const override { return u"#document-fragment"; }
    TDomNodeType NodeType() const override { return ntDocument_Fragment_Node; }
    void SetNodeValue(const String&) override {}

protected:
    explicit TDomDocumentFragment(TDomCustomDocument* aOwner);
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
};

// A namespace node of an XPath node-set; owned (and freed) by the node-set.
class TDomXPathNamespace : public TDomNode {
    QX_CLASS(TDomXPathNamespace, TDomNode)
public:
    // Throws EInvalid_Character_Err for a non-empty prefix that is not an NCName, and
    // ENamespace_Err for a forbidden prefix and URI pairing. "xml" and "xmlns" are accepted only
    // with their own reserved URIs.
    static TDomXPathNamespace* Create(TCustomOwnedObject* aOwnerSet, TDomElement* aOwnerElement,
                                      const String& aNamespaceUri, const String& aPrefix);
    virtual TDomElement* OwnerElement() const { return FOwnerElement; }
    // The owner passed to the base class is the node-set rather than a document, which is why
    // OwnerDocument is overridden below.
    TCustomOwnedObject* OwnerSet() const { return Owner(); }
    TDomCustomDocument* OwnerDocument() const override;
    // The prefix acts as the node's name, so a default namespace node has an empty expanded and
    // local name.
    String ExpandedName() const override { return FPrefix; }
    String LocalName() const override { return FPrefix; }
    String Prefix() const override { return FPrefix; }
    String NamespaceURI() const override { return FNamespaceURI; }
    // The value of a namespace node is its URI, so this returns the same string as NamespaceURI.
    String NodeValue() const override { return FNamespaceURI; }
    String NodeName() const override { return u"#namespace"; }
    TDomNodeType NodeType() const override { return ntXPath_Namespace_Node; }
    // Resolves aPrefix in the scope of the owner element, not just against this node's own prefix;
    // the base class lookup is used only when there is no element.
    String LookupNamespaceURI(const String& aPrefix) const override;

protected:
    TDomXPathNamespace(TCustomOwnedObject* aOwnerSet, TDomElement* aOwnerElement, const String& aNamespaceUri,
                       const String& aPrefix);
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
    String FNamespaceURI;
    // May be null, which OwnerDocument and LookupNamespaceURI both test for. When set, both call
    // through it, so the element must still exist whenever they are used.
    TDomElement* FOwnerElement;
    String FPrefix;
};
