// The cursor XML document: one shared platform document and a cursor (the current node). Every document
// that crosses the driver's boundary is loaded, walked, built and saved through IQxXMLDOMDocument.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Interfaces.h"
#include "platform/xml/XMLIntf.h"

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
