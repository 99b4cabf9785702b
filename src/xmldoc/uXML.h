// The cursor XML document: one shared platform document and a cursor (the current node). Every document
// that crosses the driver's boundary is loaded, walked, built and saved through IQxXMLDOMDocument.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Interfaces.h"
#include "platform/xml/XMLIntf.h"
#include "system/uInterfacedObjects.h"
#include "xmldoc/uQRLXml.h"
#include "xmldoc/uXMLView.h"

enum TQxXMLElementType : Integer { xeRootElement, xeSubElement, xeText, xeUnknown };

enum TQxXMLStandAlone : Integer { xsaYes, xsaNo, xsaUnspecified };

class IQxXMLDOMDocument : public IInterface {
public:
    QX_INTERFACE_ID("{3E3E9080-8E81-11D4-A0BA-001060902721}")
    // A second cursor on the same document, starting at this cursor.
    virtual IPtr<IQxXMLDOMDocument> Clone() = 0;
    // Saves with the code page's encoding declared for this save only.
    virtual void SaveToStream(TStream* AStream, Integer AEncodingCodePage) = 0;
    virtual void SaveToStream(TStream* AStream) = 0;
    virtual void SaveToFile(const String& AFileName, Integer AEncodingCodePage) = 0;
    virtual void SaveToFile(const String& AFileName) = 0;
    // Declares the code page's encoding (it stays declared) and saves into ABytes.
    virtual void SaveToBytes(TBytes& ABytes, Integer AEncodingCodePage) = 0;
    virtual void SaveToBytes(TBytes& ABytes) = 0;
    virtual String GetPreviewString() = 0;
    virtual bool LoadFromStream(TStream* AStream, bool ASkipWhiteSpace) = 0;
    virtual bool LoadFromFile(const String& AFile, bool ASkipWhiteSpace) = 0;
    virtual bool LoadFromBytes(const TBytes& ABytes, bool ASkipWhiteSpace) = 0;
    virtual void CreateEmpty(const String& ADocumentElementName, const String& ANamespaceURI) = 0;
    virtual void AppendDocument(const IPtr<IQxXMLDOMDocument>& ADocument) = 0;
    virtual void LoadFromDocument(const IPtr<IQxXMLDOMDocument>& ADocument, bool AIntoRoot) = 0;
    virtual String GetElement(Integer AIndex) = 0;
    virtual TQxXMLElementType GetElementType() = 0;
    virtual String GetElementText() = 0;
    virtual String GetElementName() = 0;
    virtual Integer GetElementCount() = 0;
    virtual TBytes GetElementData() = 0;
    virtual String GetAttribute(Integer AIndex) = 0;
    virtual Integer GetAttributeCount() = 0;
    virtual String GetAttributeValue(const String& AName) = 0;
    virtual String GetComment() = 0;
    virtual void OpenRoot() = 0;
    virtual bool OpenParent() = 0;
    virtual bool OpenElement(Integer AIndex) = 0;
    virtual bool OpenElement(const String& AName) = 0;
    virtual void OpenFirstChild() = 0;
    virtual void OpenLastChild() = 0;
    virtual bool ReadElement(const String& AName, String& AText) = 0;
    virtual bool HasSubElements() = 0;
    // An empty ANode stands for the current node.
    virtual bool HasDefaultNamespace(const IPtr<IXMLNode>& ANode) = 0;
    virtual bool FindElement(const String& AElementName, bool ARecursive, Integer APosition) = 0;
    virtual bool NextElement() = 0;
    virtual bool PreviousElement() = 0;
    virtual String GetPath() = 0;
    virtual String GetFileName() = 0;
    virtual void CreateChildElement(const String& AName) = 0;
    virtual void CreateChildTextNode(const String& AText) = 0;
    virtual void AddChildElementWithText(const String& AName, const String& AText) = 0;
    virtual void AddComment(const String& AComment) = 0;
    virtual void AddCData(const String& ACData) = 0;
    virtual void ClearChildElements() = 0;
    virtual void SetAttributeValue(const String& AName, const String& AValue) = 0;
    virtual String GetLastErrors() = 0;
    virtual String Encoding() = 0;
    virtual void SetEncoding(const String& Value) = 0;
    virtual String GetXMLEncodingName(Integer AEncodingCodePage) = 0;
    virtual Integer GetXMLEncodingCodePage(const String& AEncodingName) = 0;
    virtual TQxXMLStandAlone GetStandAlone() = 0;
    virtual void SetStandAlone(TQxXMLStandAlone AValue) = 0;
    virtual void WriteAsFloat(const String& AElementName, Extended AValue) = 0;
    virtual void WriteAsString(const String& AElementName, const String& AValue) = 0;
    virtual void WriteAsInteger(const String& AElementName, Integer AValue) = 0;
    virtual void WriteAsDate(const String& AElementName, TDateTime AValue) = 0;
    virtual Extended ReadAsFloat(const String& AElementName, Extended ADefaultValue) = 0;
    virtual String ReadAsString(const String& AElementName, const String& ADefaultValue) = 0;
    virtual Integer ReadAsInteger(const String& AElementName, Integer ADefaultValue) = 0;
    virtual TDateTime ReadAsDateTime(const String& AElementName, TDateTime ADefaultValue) = 0;
    virtual bool ReadAsBoolean(const String& AElementName, bool ADefaultValue) = 0;
};

// A new cursor document with neither document nor cursor: CreateEmpty or a load comes first.
IPtr<IQxXMLDOMDocument> NewXMLDOMDocument();

// The object behind IQxXMLDOMDocument; reached only through the interface.
class TQxXMLDOMDocument : public TQxInterfacedObject, public IQxXMLDOMDocument {
    QX_CLASS(TQxXMLDOMDocument, TQxInterfacedObject)
    QX_INTERFACES(TQxInterfacedObject, IQxXMLDOMDocument)
public:
    TQxXMLDOMDocument() = default;
    ~TQxXMLDOMDocument() override;
    // Shares ADocument's document and starts at its cursor.
    explicit TQxXMLDOMDocument(TQxXMLDOMDocument* ADocument);
    static TQxXMLDOMDocument* CreateFrom(TQxXMLDOMDocument* ADocument) { return QxNew<TQxXMLDOMDocument>(ADocument); }

    IPtr<IQxXMLDOMDocument> Clone() override;
    void SaveToStream(TStream* AStream, Integer AEncodingCodePage) override;
    void SaveToStream(TStream* AStream) override;
    void SaveToFile(const String& AFileName, Integer AEncodingCodePage) override;
    void SaveToFile(const String& AFileName) override;
    void SaveToBytes(TBytes& ABytes, Integer AEncodingCodePage) override;
    void SaveToBytes(TBytes& ABytes) override;
    String GetPreviewString() override;
    bool LoadFromStream(TStream* AStream, bool ASkipWhiteSpace) override;
    bool LoadFromFile(const String& AFile, bool ASkipWhiteSpace) override;
    bool LoadFromBytes(const TBytes& ABytes, bool ASkipWhiteSpace) override;
    // LoadFromBytes over bytes that the caller keeps, read where they are until ForgetBorrowedBytes.
    bool LoadFromBorrowedBytes(const Byte* AData, size_t ASize, bool ASkipWhiteSpace);
    // Before the borrowed bytes go: the other cursors on the document go over to the DOM, and this one,
    // held by nobody else, is left empty rather than pointing at them.
    void ForgetBorrowedBytes();
    void CreateEmpty(const String& ADocumentElementName, const String& ANamespaceURI) override;
    void AppendDocument(const IPtr<IQxXMLDOMDocument>& ADocument) override;
    void LoadFromDocument(const IPtr<IQxXMLDOMDocument>& ADocument, bool AIntoRoot) override;
    String GetElement(Integer AIndex) override;
    TQxXMLElementType GetElementType() override;
    String GetElementText() override;
    String GetElementName() override;
    Integer GetElementCount() override;
    TBytes GetElementData() override;
    String GetAttribute(Integer AIndex) override;
    Integer GetAttributeCount() override;
    String GetAttributeValue(const String& AName) override;
    String GetComment() override;
    void OpenRoot() override;
    bool OpenParent() override;
    bool OpenElement(Integer AIndex) override;
    bool OpenElement(const String& AName) override;
    void OpenFirstChild() override;
    void OpenLastChild() override;
    bool ReadElement(const String& AName, String& AText) override;
    bool HasSubElements() override;
    bool HasDefaultNamespace(const IPtr<IXMLNode>& ANode) override;
    bool FindElement(const String& AElementName, bool ARecursive, Integer APosition) override;
    bool NextElement() override;
    bool PreviousElement() override;
    String GetPath() override;
    String GetFileName() override;
    void CreateChildElement(const String& AName) override;
    void CreateChildTextNode(const String& AText) override;
    void AddChildElementWithText(const String& AName, const String& AText) override;
    void AddComment(const String& AComment) override;
    void AddCData(const String& ACData) override;
    void ClearChildElements() override;
    void SetAttributeValue(const String& AName, const String& AValue) override;
    String GetLastErrors() override { return fLastErrors; }
    String Encoding() override;
    void SetEncoding(const String& Value) override;
    String GetXMLEncodingName(Integer AEncodingCodePage) override;
    Integer GetXMLEncodingCodePage(const String& AEncodingName) override;
    TQxXMLStandAlone GetStandAlone() override;
    void SetStandAlone(TQxXMLStandAlone AValue) override;
    void WriteAsFloat(const String& AElementName, Extended AValue) override;
    void WriteAsString(const String& AElementName, const String& AValue) override;
    void WriteAsInteger(const String& AElementName, Integer AValue) override;
    void WriteAsDate(const String& AElementName, TDateTime AValue) override;
    Extended ReadAsFloat(const String& AElementName, Extended ADefaultValue) override;
    String ReadAsString(const String& AElementName, const String& ADefaultValue) override;
    Integer ReadAsInteger(const String& AElementName, Integer ADefaultValue) override;
    TDateTime ReadAsDateTime(const String& AElementName, TDateTime ADefaultValue) override;
    bool ReadAsBoolean(const String& AElementName, bool ADefaultValue) override;

    // For every name what ReadElement gives for it (AFound[i] its result), in one pass over the children.
    void ReadElements(const String* ANames, size_t ACount, String* ATexts, bool* AFound);
    // ReadElements on the first child named AGroup (ignoring case); False, with nothing read, when there is
    // none or it has no children.
    bool ReadGroupElements(const String& AGroup, const String* ANames, size_t ACount, String* ATexts, bool* AFound);

    // Gives the first child named AName (ignoring case) AText as its text; False when there is none.
    bool WriteElement(const String& AName, const String& AText);

    TQxXMLElementType ElementType() { return GetElementType(); }
    Integer ElementCount() { return GetElementCount(); }
    String ElementText() { return GetElementText(); }
    String ElementName() { return GetElementName(); }
    TBytes ElementData() { return GetElementData(); }
    Integer AttributeCount() { return GetAttributeCount(); }
    String Elements(Integer AIndex) { return GetElement(AIndex); }
    String Attributes(Integer AIndex) { return GetAttribute(AIndex); }
    String AttributeValues(const String& AName) { return GetAttributeValue(AName); }

private:
    void Reset();
    void NewDocument();
    IPtr<IQRLXMLDocument> Document();
    // The document as the platform's document class (nil for another implementation of the interface).
    TXMLDocument* PlatformDocument();
    // fNode, or the document element while the cursor is empty.
    IPtr<IXMLNode> CurrentNode();
    // The cursor stands on ANode (fDOMNode let go).
    void SetNode(const IPtr<IXMLNode>& ANode);
    // The DOM node of the current node, without making a node object for it.
    IPtr<IDOMNode> CurrentDOMNode();
    // The DOM's own reading of the current node's children where it is an element and the vendor offers it.
    IPtr<IDOMChildText> CurrentDirectChildren();
    // A cursor move at the DOM's level: the node object of the new node is made when it is first needed.
    bool MoveToDOMSibling(bool ANext);
    // fNode itself where the operation names it; the current node while the cursor is empty.
    IPtr<IXMLNode> CursorNode();
    bool IsDocumentElement(const IPtr<IXMLNode>& ANode);
    IPtr<IXMLNode> FindChild(const IPtr<IXMLNode>& ANode, const String& AName);
    bool FindIn(const IPtr<IXMLNode>& ANode, const String& AName, bool ARecursive, Integer& ACounter);
    IPtr<IXMLNode> CopyNode(const IPtr<IXMLNode>& ATarget, const IPtr<IXMLNode>& ASource);
    struct TCopySource;
    IPtr<IXMLNode> CopySnapshot(const IPtr<IXMLNode>& ATarget, const TCopySource& ASource);
    void SaveToMemory(TBytes& ABytes);

    // A loaded document read through its compact view while only reads are asked of it.
    struct TViewState;
    bool InView();
    // Builds the DOM of the viewed document and puts every cursor on the view on the node it stood on.
    void LeaveView();
    bool LoadView(TStream* AStream, bool ASkipWhiteSpace);
    std::shared_ptr<TViewState> fView;
    TQxXMLView::TIndex fViewNode = TQxXMLView::cRoot;

    IPtr<IQRLXMLDocument> fXMLDocument;
    TXMLDocument* fPlatformDocument = nullptr; // fXMLDocument's object, when it is the platform's class
    IPtr<IXMLNode> fNode;
    // Where fNode is empty, the node the cursor stands on as far as a move at the DOM's level took it (the
    // rows of a long list cost no node object each); nothing while the cursor is empty.
    IPtr<IDOMNode> fDOMNode;
    String fLastErrors;
};

// ReadElement of the cursor for every name, in one pass over the children where the cursor can.
void ReadElements(const IPtr<IQxXMLDOMDocument>& ACursor, const String* ANames, size_t ACount, String* ATexts,
                  bool* AFound);

// The cursor's ReadGroupElements (the same through the interface for another cursor).
bool ReadGroupElements(const IPtr<IQxXMLDOMDocument>& ACursor, const String& AGroup, const String* ANames,
                       size_t ACount, String* ATexts, bool* AFound);

class CFxXML {
public:
    // Quotation marks, ampersands, apostrophes and angle brackets as the five predefined references.
    static String EscapeDelimiters(const String& AText);
    // A cursor on the node that the path of child names (separated by "/") leads to from AXML's current
    // node; empty when a step is not found or the path names nothing.
    static IPtr<IQxXMLDOMDocument> GetXMLFromPath(const IPtr<IQxXMLDOMDocument>& AXML, const String& APath);
    static String GetStringFromPath(const IPtr<IQxXMLDOMDocument>& AXML, const String& APath, const String& ADefault,
                                    bool ADefaultWhenEmpty, bool AGetAttribute, const String& AAttributeName);
};
