// The framework's XML document: the platform document bound for good to the framework's DOM vendor,
// so that every document parses, holds and serializes its XML with the framework's engine.
#pragma once

#include "platform/xml/XMLDoc.h"

class IQRLXMLDocument : public virtual IXMLDocument {
public:
    QX_INTERFACE_ID("{2F367ABF-5B00-48FF-A025-8B9F2BD9A134}")
    // Adds or removes poPreserveWhiteSpace; the other parse options stay. Takes effect at the next load.
    virtual void SetPreserveWhiteSpace(bool AValue) = 0;
    // The system identifier of the document type declaration; empty without one.
    virtual String DocTypeSystemId() = 0;
    // Puts the DOM node behind ANode in place of the document element; ANode is taken from where it stood.
    virtual void ReplaceDocumentElement(const IPtr<IXMLNode>& ANode) = 0;
    // The document's XML text, trimmed at both ends.
    virtual String GetTrimmedXML() = 0;
    // The serialized text of ANode and its subtree.
    virtual String GetNodeXML(const IPtr<IXMLNode>& ANode) = 0;
};

class TQRLXmlDocument : public TXMLDocument, public IQRLXMLDocument {
    QX_CLASS(TQRLXmlDocument, TXMLDocument)
public:
    // Always without owner: the document lives as long as interface references to it.
    TQRLXmlDocument();

    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TXMLDocument::QueryInterface(iid, obj); }
    Integer _AddRef() override { return TXMLDocument::_AddRef(); }
    Integer _Release() override { return TXMLDocument::_Release(); }

    // Binds the document to the framework's vendor; raises the platform's error when it is not registered.
    void ActivateDOMVendor();

    void SetPreserveWhiteSpace(bool AValue) override;
    String DocTypeSystemId() override;
    void ReplaceDocumentElement(const IPtr<IXMLNode>& ANode) override;
    String GetTrimmedXML() override;
    String GetNodeXML(const IPtr<IXMLNode>& ANode) override;

protected:
    bool GetInterface(const TGUID& iid, void** obj) override;
};

class QRLCustomXmlFunc {
public:
    // A new, active, empty document of the framework's vendor; the version is set unless AVersion is empty.
    static IPtr<IQRLXMLDocument> NewXmlDocument(const String& AVersion);
    static bool IsPrefixed(const String& AName);
    static String ExtractPrefix(const String& AName);
    static String ExtractLocalName(const String& AName);
    // The XML text read again and written with one node a line and nested indentation.
    static String FormatXMLData(const String& AXMLData);
};
