// Element, attribute and character-data nodes.
#pragma once

#include <atomic>

#include "xmlengine/uRtlZideNodes.h"

// Declares the DOM nodes that carry markup content: text, CDATA sections, comments, attributes and
// elements, built on TDomNode. Constructors are protected, so nodes are obtained from the static
// Create functions, and QxNewNode is a friend so that it can reach those constructors. Character
// data and attributes keep their own string and lend it out through ValueStore. An element keeps
// little itself: a counted reference to a shared name record, and a second record for attributes
// and tag lists that is made on first use. The name getters read the first record, attribute
// queries the second.
class TDomDocument;
class TDomDocumentNS;

class TDomCharacterData : public TDomNode {
    QX_CLASS(TDomCharacterData, TDomNode)
public:
    virtual String Data() const { return NodeValue(); }
    virtual void SetData(const String& value);
    virtual Integer Length() const;
    virtual String SubstringData(Integer offset, Integer count) const;
    virtual void AppendData(const String& arg);
    virtual void InsertData(Integer offset, const String& arg);
    virtual void DeleteData(Integer offset, Integer count);
    virtual void ReplaceData(Integer offset, Integer count, const String& arg);

protected:
    explicit TDomCharacterData(TDomCustomDocument* aOwner);
    // Writes the text straight into FNodeValue instead of going through SetData, so building the
    // node cannot trigger a change notification.
    TDomCharacterData(TDomCustomDocument* aOwner, const String& data) : TDomNode(aOwner), FNodeValue(data) {
        // An empty set of child types: character data is a leaf. This constructor calls TDomNode
        // directly and not the one-argument overload, so it has to set the value itself.
        FAllowedChildTypes = 0;
    }
    virtual void NotifyCharacterDataModified();
    // Hands out a writable pointer from a const method, which is why FNodeValue is mutable. The
    // pointer is valid as long as the node lives.
    String* ValueStore() const override { return &FNodeValue; }
    mutable String FNodeValue;
};

class TDomText : public TDomCharacterData {
    QX_CLASS(TDomText, TDomCharacterData)
public:
    static TDomText* Create(TDomCustomDocument* aOwner);
    // A text node holding Data from the start: no notification, as nobody has seen the node yet.
    static TDomText* Create(TDomCustomDocument* aOwner, const String& data);
    String NodeName() const override { return u"#text"; }
    TDomNodeType NodeType() const override { return ntText_Node; }
    // The flag is inherited, not declared here, so a TDomCDATASection has these accessors too.
    bool CharRefGenerated() const { return FCharRefGenerated; }
    void SetCharRefGenerated(bool value) { FCharRefGenerated = value; }
    virtual bool IsElementContentWhitespace() const;
    virtual TDomText* SplitText(Integer offset);

protected:
    explicit TDomText(TDomCustomDocument* aOwner) : TDomCharacterData(aOwner) {}
    TDomText(TDomCustomDocument* aOwner, const String& data) : TDomCharacterData(aOwner, data) {}
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
};

// Derives from TDomText, so code that accepts a TDomText also receives CDATA sections; compare
// NodeType() where the two must be told apart.
class TDomCDATASection : public TDomText {
    QX_CLASS(TDomCDATASection, TDomText)
public:
    // Hides both Create overloads of TDomText, so a CDATA section cannot be made with its data in
    // one call; the text has to be set afterwards.
    static TDomCDATASection* Create(TDomCustomDocument* aOwner);
    String NodeName() const override { return u"#cdata-section"; }
    TDomNodeType NodeType() const override { return ntCDATA_Section_Node; }

protected:
    explicit TDomCDATASection(TDomCustomDocument* aOwner) : TDomText(aOwner) {}
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
};

class TDomComment : public TDomCharacterData {
    QX_CLASS(TDomComment, TDomCharacterData)
public:
    static TDomComment* Create(TDomCustomDocument* aOwner);
    String NodeName() const override { return u"#comment"; }
    TDomNodeType NodeType() const override { return ntComment_Node; }

protected:
    explicit TDomComment(TDomCustomDocument* aOwner) : TDomCharacterData(aOwner) {}
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
};

class TDomAttr : public TDomNode {
    QX_CLASS(TDomAttr, TDomNode)
public:
    static TDomAttr* Create(TDomDocument* aOwner, const String& name, bool spcfd);
    static TDomAttr* CreateNS(TDomDocumentNS* aOwner, const String& namespaceURI, const String& qualifiedName,
                              bool spcfd);
    ~TDomAttr() override;

    virtual void NotifyOwnerElement(TDomAttrChange attrChange);
    virtual TDomXmlnsDeclType IsXmlnsDecl() const { return FIsXmlnsDecl; }
    // Name, NodeName and ExpandedName return the same stored string. Prefix, LocalName and
    // NamespaceURI have fields of their own, so a change of prefix must keep FPrefix and FNodeName
    // in step.
    virtual String Name() const { return FNodeName; }
    virtual TDomElement* OwnerElement() const;
    virtual bool Specified() const { return FSpecified; }
    // The normalised value.
    virtual String Value() const;
    TXmlDataType DataType() const;

    String NodeName() const override { return FNodeName; }
    String ExpandedName() const override { return FNodeName; }
    String LocalName() const override { return FLocalName; }
    String NamespaceURI() const override { return FNamespaceURI; }
    String Prefix() const override { return FPrefix; }
    TDomNodeType NodeType() const override { return ntAttribute_Node; }
    // In the DOM an attribute is not a child of its element and has no siblings. A loop over
    // NextSibling therefore ends at once; walk the element's attribute map instead.
    TDomNode* NextSibling() const override { return nullptr; }
    TDomNode* PreviousSibling() const override { return nullptr; }
    void SetNodeValue(const String& value) override;
    void SetPrefix(const String& value) override;
    String LookupNamespaceURI(const String& aPrefix) const override;
    TDomNamedNodeMap* OwnerMap() const { return FOwnerMap; }

protected:
    TDomAttr(TDomCustomDocument* aOwner, const String& name, bool spcfd);
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
    friend class TDomNamedNodeMap;
    // Lends out the attribute's own string, in the same way as character data does.
    String* ValueStore() const override { return &FNodeValue; }
    // its element must go in the same sweep
    bool NodeSweepable(const TCustomOwnedObject* owner) const override;

    mutable String FNodeValue;
    TDomXmlnsDeclType FIsXmlnsDecl = NSDT_NONE;
    String FLocalName;
    String FNamespaceURI;
    String FNodeName;
    // A plain pointer that does not own the map. It is null in a new attribute, and
    // TDomNamedNodeMap, being a friend, can set it directly.
    TDomNamedNodeMap* FOwnerMap = nullptr;
    String FPrefix;
    // Has no default here, unlike FIsXmlnsDecl and FOwnerMap, so a constructor must give it a
    // value.
    bool FSpecified;
};

// The names of an element. Elements of a document with the same name share one record, made once
// (the document keeps a table of them); a changed prefix gives the element a record of its own.
struct TDomElementName {
    bool NamespaceAware = false;
    String NodeName;
    String LocalName;
    String NamespaceURI;
    String Prefix;
};
// A counted reference to a shared name record: one pointer wide, where the element has room for no more.
class TDomElementNamePtr {
public:
    TDomElementNamePtr() = default;
    TDomElementNamePtr(std::nullptr_t) {}
    // Shares the record and counts one more holder; the strings are not copied.
    TDomElementNamePtr(const TDomElementNamePtr& other) : fRecord(other.fRecord) { Hold(); }
    // Takes over the other's hold, so the count stays as it is. The source must become null, or
    // its destructor would give up a hold it no longer has.
    TDomElementNamePtr(TDomElementNamePtr&& other) noexcept : fRecord(other.fRecord) { other.fRecord = nullptr; }
    // Taking the argument by value serves copy and move alike. After the swap the parameter
    // carries the old record and drops it on return. Assigning a pointer to itself is harmless: a
    // count of 1 rises to 2 for the parameter and falls back to 1.
    TDomElementNamePtr& operator=(TDomElementNamePtr other) noexcept {
        std::swap(fRecord, other.fRecord);
        return *this;
    }
    ~TDomElementNamePtr() { Drop(); }
    // A new record holding Name.
    static TDomElementNamePtr Make(TDomElementName name) {
        TDomElementNamePtr r;
        // The count starts at 1 for the reference being returned, so Hold must not be called here;
        // a start at 2 would keep the record from ever being freed.
        r.fRecord = new TRecord{std::move(name), {1}};
        return r;
    }
    // Copes with an empty reference by returning null, while the operators below need a record to
    // be present. Access is const because other elements may share the record: to change a name,
    // make a new record with Make.
    const TDomElementName* get() const { return fRecord ? &fRecord->Name : nullptr; }
    const TDomElementName* operator->() const { return &fRecord->Name; }
    const TDomElementName& operator*() const { return fRecord->Name; }
    explicit operator bool() const { return fRecord != nullptr; }

private:
    struct TRecord {
        TDomElementName Name;
        std::atomic<Integer> Holders;
    };
    void Hold() const {
        // Relaxed order is enough, since the reference being copied already keeps the record
        // alive.
        if (fRecord) fRecord->Holders.fetch_add(1, std::memory_order_relaxed);
    }
    void Drop() {
        // fetch_sub returns the count before the subtraction, so 1 means that this was the last
        // holder. Acquire-release order makes the other holders' earlier use of the record finish
        // before the delete.
        if (fRecord && fRecord->Holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete fRecord;
        fRecord = nullptr;
    }
    TRecord* fRecord = nullptr;
};

class TDomElement : public TDomNode {
    QX_CLASS(TDomElement, TDomNode)
public:
    static TDomElement* Create(TDomDocument* aOwner, const String& tagName);
    static TDomElement* CreateNS(TDomDocumentNS* aOwner, const String& namespaceURI, const String& qualifiedName);
    ~TDomElement() override;

    virtual void DoAttrModified(TDomNode* modifiedNode, TDomAttrChange attrChange, TDomAttr* relatedAttr);
    virtual String GetAttributeLiteralValue(const String& name) const;
    virtual TDomAttr* GetAttributeNode(const String& name) const;
    virtual TDomAttr* GetAttributeNodeNS(const String& namespaceURI, const String& localName) const;
    virtual String GetAttributeNormalizedValue(const String& name) const;
    virtual String GetAttributeNSLiteralValue(const String& namespaceURI, const String& localName) const;
    virtual String GetAttributeNSNormalizedValue(const String& namespaceURI, const String& localName) const;
    // The element owns the returned list through CreatedLists, so the caller must not free it or
    // use it after the element is gone.
    virtual TDomNodeList* GetElementsByTagName(const String& name);
    virtual TDomNodeList* GetElementsByTagNameNS(const String& namespaceURI, const String& localName);
    virtual String GetTagName() const { return FName->NodeName; }
    virtual bool HasAttribute(const String& name) const;
    virtual bool HasAttributeNS(const String& namespaceURI, const String& localName) const;
    virtual void RemoveAttribute(const String& name);
    virtual TDomAttr* RemoveAttributeNode(TDomAttr* oldAttr);
    virtual void RemoveAttributeNS(const String& namespaceURI, const String& localName);
    virtual TDomAttr* SetAttribute(const String& name, const String& value);
    virtual TDomAttr* SetAttributeNode(TDomAttr* newAttr);
    virtual TDomAttr* SetAttributeNodeNS(TDomAttr* newAttr);
    virtual TDomAttr* SetAttributeNS(const String& namespaceURI, const String& qualifiedName, const String& value);
    // Goes through the virtual GetTagName, so an override changes TagName() but not NodeName(),
    // which reads the record itself.
    String TagName() const { return GetTagName(); }

    String NodeName() const override { return FName->NodeName; }
    // The name without a copy, for comparisons in hot paths.
    const String& NodeNameRef() const { return FName->NodeName; }
    // The map is made on first request; most elements have no attributes and are never asked.
    TDomNamedNodeMap* Attributes() const override;
    // Asks the listing and not Attributes(), which would make a map merely to answer the question.
    bool HasAttributes() const override { return !AttributeListing().empty(); }
    String ExpandedName() const override { return FName->NodeName; }
    String LocalName() const override { return FName->LocalName; }
    String NamespaceURI() const override { return FName->NamespaceURI; }
    TDomNodeType NodeType() const override { return ntElement_Node; }
    String Prefix() const override { return FName->Prefix; }
    // Elements have no value in the DOM, so an assignment is silently ignored.
    void SetNodeValue(const String&) override {}
    void SetPrefix(const String& value) override;
    String LookupNamespaceURI(const String& aPrefix) const override;
    bool HasNamespaceURI(const String& aPrefix) const override;
    void Normalize() override;

protected:
    // The name must not be empty: the name getters dereference FName without a test.
    TDomElement(TDomCustomDocument* aOwner, TDomElementNamePtr name);
    template <class T, class... A> friend T* QxNewNode(TCustomOwnedObject*, A&&...);
    void DoBeforeClear() override;
    // its attributes must go in the same sweep
    bool NodeSweepable(const TCustomOwnedObject* owner) const override;
    void RemoveAllAttributes(bool destroy);
    const TDomAttr* FindXmlnsDecl(const String& aPrefix) const;

    // The live lists handed out by GetElementsByTagName(NS).
    struct TCreatedLists {
        // Callers hold plain pointers to these lists, so erasing an entry leaves them dangling.
        std::vector<std::unique_ptr<TDomNodeList>> ByName;
        std::vector<std::unique_ptr<TDomNodeList>> ByNameNS;
    };
    // Attributes, their map and the handed-out lists, in one record made on first use: most elements of
    // a loaded document have none of them, and an element stays small.
    struct TAttributeRecord {
        std::unique_ptr<TDomNamedNodeMap> Map;
        // Plain pointers: clearing the vector does not destroy the attributes.
        std::vector<TCustomOwnedNode*> Listing;
        TCreatedLists Lists;
    };
    TAttributeRecord& Record() const;
    const std::vector<TCustomOwnedNode*>& AttributeListing() const;
    friend void NormalizeSubtree(TDomNode* AStart);
    // Goes through Record(), so even a look at the lists creates the record.
    TCreatedLists& CreatedLists() { return Record().Lists; }
    // Mutable so that const methods such as Attributes() can create it on demand; null until then.
    mutable std::unique_ptr<TAttributeRecord> FRecord;
    TDomElementNamePtr FName;
};
