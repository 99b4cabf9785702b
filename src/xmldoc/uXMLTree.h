// A light XML tree: elements with a name, a text and attributes, walked and edited through a cursor,
// read with the expat parser (loaded at run time) and written by its own writer.
#pragma once

#include <vector>

#include "platform/rtl/SysUtils.h"

class TStream;
class TEncoding;

QX_EXCEPTION(EQxXMLTree, Exception)
QX_EXCEPTION(EQxDynamicLibrary, Exception)

// A dynamic library opened by name, its procedures looked up with readable failures.
class TQxDynamicLibrary : public TObject {
    QX_CLASS(TQxDynamicLibrary, TObject)
public:
    // Raises EQxDynamicLibrary "Nepodarilo sa otvoriť zdieľanú knižnicu "%s":\r\n%s".
    explicit TQxDynamicLibrary(const String& ALibrary);
    ~TQxDynamicLibrary() override;
    TQxDynamicLibrary(const TQxDynamicLibrary&) = delete;
    TQxDynamicLibrary& operator=(const TQxDynamicLibrary&) = delete;
    // Raises EQxDynamicLibrary "Nepodarilo sa nájsť procedúru "%s" v knižnici "%s":\r\n%s".
    void* GetProcedure(const String& AProcName);

private:
    NativeUInt fHandle = 0;
    String fLibrary;
};

// The expat build whose characters are UTF-16 units; every tree opens it. Tests may point it elsewhere.
String GetXMLTreeExpatLibrary();
void SetXMLTreeExpatLibrary(const String& ALibrary);

// The expat entry points the tree binds (the UTF-16 build: XML_Char is one UTF-16 unit; the Debian
// build keeps XML_LChar, the error texts, as 8-bit characters).
namespace QxExpat {
using XML_Char = char16_t;
using XML_LChar = char;
using XML_Parser = struct XML_ParserStruct*;
using XML_Bool = unsigned char;
enum XML_Status : int { XML_STATUS_ERROR = 0, XML_STATUS_OK = 1, XML_STATUS_SUSPENDED = 2 };
enum XML_Error : int { XML_ERROR_NONE = 0, XML_ERROR_NO_MEMORY = 1, XML_ERROR_UNKNOWN_ENCODING = 18,
                       XML_ERROR_FINISHED = 36 };
struct XML_Encoding {
    int map[256];
    void* data;
    int (*convert)(void* data, const char* s);
    void (*release)(void* data);
};
using XML_XmlDeclHandler = void (*)(void* userData, const XML_Char* version, const XML_Char* encoding,
                                    int standalone);
using XML_StartElementHandler = void (*)(void* userData, const XML_Char* name, const XML_Char** atts);
using XML_EndElementHandler = void (*)(void* userData, const XML_Char* name);
using XML_CharacterDataHandler = void (*)(void* userData, const XML_Char* s, int len);
using XML_UnknownEncodingHandler = int (*)(void* encodingHandlerData, const XML_Char* name, XML_Encoding* info);

using TXML_ParserCreate = XML_Parser (*)(const XML_Char* encoding);
using TXML_ParserFree = void (*)(XML_Parser parser);
using TXML_ParserReset = XML_Bool (*)(XML_Parser parser, const XML_Char* encoding);
using TXML_SetXmlDeclHandler = void (*)(XML_Parser parser, XML_XmlDeclHandler handler);
using TXML_SetElementHandler = void (*)(XML_Parser parser, XML_StartElementHandler start,
                                        XML_EndElementHandler end);
using TXML_SetCharacterDataHandler = void (*)(XML_Parser parser, XML_CharacterDataHandler handler);
using TXML_SetUnknownEncodingHandler = void (*)(XML_Parser parser, XML_UnknownEncodingHandler handler,
                                                void* encodingHandlerData);
using TXML_ParseBuffer = XML_Status (*)(XML_Parser parser, int len, int isFinal);
using TXML_GetBuffer = void* (*)(XML_Parser parser, int len);
using TXML_SetUserData = void (*)(XML_Parser parser, void* userData);
using TXML_GetErrorCode = XML_Error (*)(XML_Parser parser);
using TXML_ErrorString = const XML_LChar* (*)(XML_Error code);
} // namespace QxExpat

struct TQxXMLElement;
struct TQxXMLAttribute;
struct TQxXMLTreeRoot;
class TQxXMLTree;
using PQxXMLElement = TQxXMLElement*;
using PQxXMLAttribute = TQxXMLAttribute*;
using PQxXMLTreeRoot = TQxXMLTreeRoot*;

// Name and Text are zero-terminated buffers of QRLMem, owned by the record; nil means empty.
struct TQxXMLElement {
    PQxXMLElement Parent;
    PQxXMLElement PrevSibling;
    PQxXMLElement NextSibling;
    PQxXMLElement FirstChild;
    PQxXMLElement LastChild;
    Char* Name;
    Char* Text;
    PQxXMLAttribute AttribsHead;
    PQxXMLAttribute AttribsTail;
};

struct TQxXMLAttribute {
    PQxXMLAttribute Next;
    PQxXMLAttribute Prev;
    Char* Name;
    Char* Value;
};

struct TQxXMLTreeRoot {
    PQxXMLElement Element;
    Integer RefCount;
    // The trees sharing this record, so that a deletion through one never leaves another's cursor or
    // bookmarks pointing at freed records.
    std::vector<TQxXMLTree*> Trees;
};

struct TQxXMLTreeBookmark {
    PQxXMLElement Element = nullptr;
    PQxXMLAttribute Attribute = nullptr;
};
using TQxXMLTreeBookmarkArray = std::vector<TQxXMLTreeBookmark>;

enum TQxXMLConvertOption : uint8_t { opDiscardIlSeq, opTransliterate };
using TQxXMLConvertOptions = uint8_t; // a set of TQxXMLConvertOption: bit (1 << option)

class TQxXMLTree : public TObject {
    QX_CLASS(TQxXMLTree, TObject)
public:
    TQxXMLTree();
    explicit TQxXMLTree(TQxXMLConvertOptions AConvertOptions);
    ~TQxXMLTree() override;
    TQxXMLTree(const TQxXMLTree&) = delete;
    TQxXMLTree& operator=(const TQxXMLTree&) = delete;

    // A new tree sharing this one's elements; the caller owns it.
    TQxXMLTree* Clone();
    void Clear();

    // Cursor moves: each answers whether it moved; on False the cursor stays.
    bool GoToRootElement();
    bool GoToParentElement(Integer ALevel = 1);
    bool GoToFirstChildElement();
    bool GoToLastChildElement();
    bool GoToChildElement(const String& AName);
    bool GoToNextSiblingElement();
    bool GoToPreviousSiblingElement();
    bool GoToSiblingElement(const String& AName);
    bool GoToFirstAttribute();
    bool GoToLastAttribute();
    bool GoToNextAttribute();
    bool GoToPreviousAttribute();
    bool GoToAttribute(const String& AName);

    // Creation: the new element becomes current.
    void NewRootElement(const String& AName = String());
    void NewChildElement(const String& AName = String());
    void NewSiblingElement(const String& AName = String());
    void NewChildElementBefore(const String& ABeforeElement, const String& AName = String());
    void IncludeElement(const String& AName, const String& AText = String());
    void EnsureChildElementExists(const String& AName, const String& AText = String());

    // Deletion of an element with its subtree.
    void DeleteElement();
    bool DeleteFirstChild();
    bool DeleteLastChild();
    bool DeleteNextSibling();
    bool DeletePreviousSibling();
    bool DeleteChildElement(const String& AName);

    // Reordering among siblings; the cursor stays on the same element.
    bool MoveElementBack();
    bool MoveElementForth();
    bool MoveElementToBeginning();
    bool MoveElementToEnd();
    bool MoveChildElementBack(const String& AName);
    bool MoveChildElementForth(const String& AName);
    bool MoveChildElementToBeginning(const String& AName);
    bool MoveChildElementToEnd(const String& AName);

    String GetElementName() const;
    void SetElementName(const String& AValue);
    String GetElementText() const;
    void SetElementText(const String& AValue);
    // Raise EQxXMLTree "Vnorený element "%s" nebol nájdený" when there is no such child.
    String GetChildElementText(const String& AName);
    void SetChildElementText(const String& AName, const String& AValue);
    String GetChildElementTextDef(const String& AName, const String& ADefault);

    void AddAttribute(const String& AName, const String& AValue);
    String GetAttribute(const String& AName) const;
    void SetAttribute(const String& AName, const String& AValue);
    bool HasAttribute(const String& AName) const;
    String GetAttributeName() const;
    void SetAttributeName(const String& AValue);
    String GetAttributeValue() const;
    void SetAttributeValue(const String& AValue);
    bool DeleteAttribute();
    bool DeleteAttribute(const String& AName);

    TQxXMLTreeBookmark GetBookmark() const;
    void SetBookmark(const TQxXMLTreeBookmark& AValue);
    void PushBookmark();
    void PopBookmark();

    String GetElementPath(const String& ASeparator);
    bool GoToElementPath(const String& APath, const String& ASeparator);
    bool GoToElementPathEnsureExists(const String& APath, const String& ASeparator);

    bool IsEmpty() const;
    bool IsRootElement() const;
    bool HasChildren() const;
    bool HasNextSiblingElement() const;
    bool HasPreviousSiblingElement() const;
    Integer GetReadBufferSize() const { return fReadBufferSize; }
    void SetReadBufferSize(Integer AValue);
    String GetDocumentEncoding() const { return fDocumentEncoding; }
    void SetDocumentEncoding(const String& AValue) { fDocumentEncoding = AValue; }
    bool GetIndented() const { return fIndented; }
    void SetIndented(bool AValue) { fIndented = AValue; }
    TQxXMLConvertOptions GetConvertOptions() const { return fConvertOptions; }

    // Reading (expat) and writing. A non-empty AEncoding overrides the declared or kept encoding.
    void LoadFromStream(TStream* AStream, const String& AEncoding = String());
    void LoadFromFile(const String& AFileName, const String& AEncoding = String());
    void SaveToStream(TStream* AStream, const String& AEncoding = String());
    void SaveToFile(const String& AFileName, const String& AEncoding = String());
    String GetPreviewString();

private:
    struct TWriter;
    struct TParseState;
    friend struct TWriter;
    friend struct TParseState;

    void BindExpat();
    void SetCurrent(PQxXMLElement AElement);
    // From the root down the names of APath; with AEnsureExists a missing child is made. On failure the
    // cursor stays where it was.
    bool WalkElementPath(const String& APath, const String& ASeparator, bool AEnsureExists);
    PQxXMLElement NewElement(const String& AName);
    void Unlink(PQxXMLElement AElement);
    void FreeElement(PQxXMLElement AElement);
    void DeleteSubtree(PQxXMLElement AElement);
    void DeleteAttr(PQxXMLElement AOwner, PQxXMLAttribute AAttribute);
    void ForgetElement(PQxXMLElement AElement);
    void ForgetAttribute(PQxXMLAttribute AAttribute);
    void ForgetAll();
    void WriteTree(TStream* AStream, const String& AEncodingName, bool AWithDeclaration, bool AStrict);

    // The parser's callbacks.
    static void OnXmlDecl(void* AUserData, const QxExpat::XML_Char* AVersion, const QxExpat::XML_Char* AEncoding,
                          int AStandalone);
    static void OnStartElement(void* AUserData, const QxExpat::XML_Char* AName, const QxExpat::XML_Char** AAtts);
    static void OnEndElement(void* AUserData, const QxExpat::XML_Char* AName);
    static void OnCharacterData(void* AUserData, const QxExpat::XML_Char* AChars, int ALen);
    static int OnUnknownEncoding(void* AData, const QxExpat::XML_Char* AName, QxExpat::XML_Encoding* AInfo);

    TQxDynamicLibrary* fExpatLib = nullptr;
    PQxXMLTreeRoot fRoot = nullptr;
    PQxXMLElement fCurrentElement = nullptr;
    PQxXMLAttribute fCurrentAttribute = nullptr;
    Integer fReadBufferSize = 0x80000;
    String fDocumentEncoding;
    bool fCanProcessText = false;
    QxExpat::TXML_ParserCreate XML_ParserCreate = nullptr;
    QxExpat::TXML_ParserFree XML_ParserFree = nullptr;
    QxExpat::TXML_ParserReset XML_ParserReset = nullptr;
    QxExpat::TXML_SetXmlDeclHandler XML_SetXmlDeclHandler = nullptr;
    QxExpat::TXML_SetElementHandler XML_SetElementHandler = nullptr;
    QxExpat::TXML_SetCharacterDataHandler XML_SetCharacterDataHandler = nullptr;
    QxExpat::TXML_SetUnknownEncodingHandler XML_SetUnknownEncodingHandler = nullptr;
    QxExpat::TXML_ParseBuffer XML_ParseBuffer = nullptr;
    QxExpat::TXML_GetBuffer XML_GetBuffer = nullptr;
    QxExpat::TXML_SetUserData XML_SetUserData = nullptr;
    QxExpat::TXML_GetErrorCode XML_GetErrorCode = nullptr;
    QxExpat::TXML_ErrorString XML_ErrorString = nullptr;
    bool fIndented = false;
    TQxXMLTreeBookmarkArray fBookmarkStack;
    TQxXMLConvertOptions fConvertOptions = 0;
    TParseState* fParse = nullptr; // only while loading
};
