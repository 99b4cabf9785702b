// XML signals: the pieces that readers hand down a chain of handlers, each with its locator values
// and the well-formedness rules that concern its own data.
#pragma once

#include <memory>

#include "platform/xmlsupport/WideStrUtils.h"
#include "xmlengine/uRtlZideDtdModel.h"
#include "xmlengine/uRtlZideErrors.h"

// Signals only store pointers to these classes and hand them on, so the names are enough here.
// Code that calls through Reader() or the related objects has to include the full class itself.
class TXmlCustomReader;
class TDtdObject;
class TDomNode;

// Bit flags, not alternatives: a signal valid in both places answers ssDoc | ssDtd, which is 1 | 2
// = 3, so a scope has to be tested with & and not with ==.
enum TXmlSignalScopeItem : uint8_t { ssDoc = 1, ssDtd = 2 };
using TXmlSignalScope = uint8_t;

// A read-write property Name() / SetName() over the field FName.
#define QX_SIGNAL_PROPERTY(Type, Name) \
public: \
    const Type& Name() const { return F##Name; } \
    void Set##Name(const Type& v) { F##Name = v; } \
    void Set##Name(Type&& v) { F##Name = std::move(v); } \
\
protected: \
    Type F##Name

// The document signal classes that handlers ask for with every signal; a class below one of them
// counts as that one. The others (DTD signals) are told apart by their class records.
enum class TXmlSignalKind : uint8_t {
    // Shared by many different classes, so two signals that both answer Other need not be of the
    // same class. SignalAs therefore never takes this value as a match and compares class records
    // instead.
    Other,
    StartDocument,
    StartDocumentFragment,
    Doctype,
    StartElement,
    Attribute,
    EndElement,
    StartPrefixMapping,
    EndPrefixMapping,
    PCDATA,
    CDATA,
    EntityRef,
    SkippedEntity,
    Comment,
    ProcessingInstruction,
    Completed,
    Aborted,
    // The start value of TXmlSignal::FSignalKind. It has to stay distinct from Other, which is a
    // finished answer that may be kept.
    Unknown // not worked out yet
};

// The kind a signal class T answers to; Other for the classes told apart by their records.
template <class T> struct TXmlSignalKindOf {
    // The fallback for classes without a specialization. A class missing from the QX_SIGNAL_KIND
    // list near the end of the header is still found by SignalAs, only through the slower walk
    // over the records.
    static constexpr TXmlSignalKind Value = TXmlSignalKind::Other;
};

// Base of the signals: it stores the locator values, the reader and the related objects, and
// answers the locator interface from those fields. It stays abstract, since Scope() and
// NewInstance() are left to the concrete classes. Objects are made empty and filled afterwards by
// Init or one of the other fill methods, so a fresh signal has no usable position yet.
class TXmlSignal : public TUtilsNoRefCount, public IDomLocator {
    QX_CLASS(TXmlSignal, TUtilsNoRefCount)
    QX_INTERFACES(TUtilsNoRefCount, IDomLocator)
public:
    // Virtual so that a class with data of its own can prepare it on each initialisation, as the
    // text and attribute definition signals do. The numbers go byte, char, column, line, tabs,
    // first for the start and then for the end. They all have the same type, so the compiler does
    // not notice two swapped arguments.
    virtual void Init(TXmlCustomReader* AReader, Int64 AStartByteNumber, Int64 AStartCharNumber,
                      Int64 AStartColumnNumber, Int64 AStartLineNumber, Int64 AStartTabsInLine, Int64 AEndByteNumber,
                      Int64 AEndCharNumber, Int64 AEndColumnNumber, Int64 AEndLineNumber, Int64 AEndTabsInLine,
                      const String& AUri, TDtdObject* ARelatedDtdObject, TDomNode* ARelatedNode);

    // The locator getters return the stored values. A signal can thus be passed as the Location of
    // CreateFromLocator to give a second signal the same place in the input.
    Int64 EndByteNumber() override { return FEndByteNumber; }
    Int64 EndCharNumber() override { return FEndCharNumber; }
    Int64 EndColumnNumber() override { return FEndColumnNumber; }
    Int64 EndLineNumber() override { return FEndLineNumber; }
    Int64 EndTabsInLine() override { return FEndTabsInLine; }
    TDtdObject* RelatedDtdObject() override { return FRelatedDtdObject; }
    TDomNode* RelatedNode() override { return FRelatedNode; }
    Int64 StartByteNumber() override { return FStartByteNumber; }
    Int64 StartCharNumber() override { return FStartCharNumber; }
    Int64 StartColumnNumber() override { return FStartColumnNumber; }
    Int64 StartLineNumber() override { return FStartLineNumber; }
    Int64 StartTabsInLine() override { return FStartTabsInLine; }
    String Uri() override { return FUri; }

    // Makes a T with explicit locator values (the ten numbers: start byte, char, column, line, tabs, then end).
    template <class T>
    static T* Create(TXmlCustomReader* AReader, Int64 AStartByteNumber, Int64 AStartCharNumber,
                     Int64 AStartColumnNumber, Int64 AStartLineNumber, Int64 AStartTabsInLine, Int64 AEndByteNumber,
                     Int64 AEndCharNumber, Int64 AEndColumnNumber, Int64 AEndLineNumber, Int64 AEndTabsInLine,
                     const String& AUri, TDtdObject* ARelatedDtdObject, TDomNode* ARelatedNode) {
        // Construction and filling are separate steps because the signal constructors take no
        // arguments. T must have a public default constructor, which QX_SIGNAL_CLASS supplies, and
        // Init runs on the finished object, so an override in T takes effect.
        T* s = new T();
        s->Init(AReader, AStartByteNumber, AStartCharNumber, AStartColumnNumber, AStartLineNumber, AStartTabsInLine,
                AEndByteNumber, AEndCharNumber, AEndColumnNumber, AEndLineNumber, AEndTabsInLine, AUri,
                ARelatedDtdObject, ARelatedNode);
        return s;
    }
    // Makes a T with the locator's values; without a locator every position is -1.
    template <class T> static T* CreateFromLocator(TXmlCustomReader* AReader, IDomLocator* Location) {
        T* s = new T();
        s->InitFromLocator(AReader, Location);
        return s;
    }

    // The first problem of the signal's own data; ET_NONE with empty texts when there is none.
    virtual void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue);
    // A copy of the signal's own class for the new reader; the caller owns it.
    virtual TXmlSignal* CloneSignal(TXmlCustomReader* AReader);
    // Says where the signal has a meaning: in the document, in the DTD, or in both. The answer
    // depends on the class alone and not on the position or data of the object.
    virtual TXmlSignalScope Scope() const = 0;

    TXmlCustomReader* Reader() const { return FReader; }
    // What TXmlSignal::Init sets, without the virtual call and without related objects: only for a
    // signal whose class adds nothing to Init (the start and end element and attribute signals do not;
    // the text signal also resets CharRefGenerated).
    void SetPositions(TXmlCustomReader* AReader, Int64 AStartByteNumber, Int64 AStartCharNumber,
                      Int64 AStartColumnNumber, Int64 AStartLineNumber, Int64 AStartTabsInLine, Int64 AEndByteNumber,
                      Int64 AEndCharNumber, Int64 AEndColumnNumber, Int64 AEndLineNumber, Int64 AEndTabsInLine,
                      const String& AUri) {
        // Every position field, the URI and the reader are overwritten, so nothing of an earlier
        // use remains in them. The data of the derived class is left alone: a start element signal
        // filled again this way keeps its old tag name until that is set or swapped. FKind and
        // FSignalKind may stay too, as an object never changes its class.
        FReader = AReader;
        FStartByteNumber = AStartByteNumber;
        FStartCharNumber = AStartCharNumber;
        FStartColumnNumber = AStartColumnNumber;
        FStartLineNumber = AStartLineNumber;
        FStartTabsInLine = AStartTabsInLine;
        FEndByteNumber = AEndByteNumber;
        FEndCharNumber = AEndCharNumber;
        FEndColumnNumber = AEndColumnNumber;
        FEndLineNumber = AEndLineNumber;
        FEndTabsInLine = AEndTabsInLine;
        FUri = AUri;
        // Cleared explicitly because a signal object can be filled more than once. Otherwise it
        // would still point to the objects of its previous use.
        FRelatedDtdObject = nullptr;
        FRelatedNode = nullptr;
    }
    // InitFromSignal the same way, for the same classes.
    void SetPositionsFrom(TXmlCustomReader* AReader, const TXmlSignal& O) {
        // Reads the fields of O directly instead of through its virtual locator getters.
        SetPositions(AReader, O.FStartByteNumber, O.FStartCharNumber, O.FStartColumnNumber, O.FStartLineNumber,
                     O.FStartTabsInLine, O.FEndByteNumber, O.FEndCharNumber, O.FEndColumnNumber, O.FEndLineNumber,
                     O.FEndTabsInLine, O.FUri);
        // Has to follow SetPositions, which sets both pointers to null. For the same reason O must
        // be a different signal: passing the signal itself would lose its related objects before
        // they are read here.
        FRelatedDtdObject = O.FRelatedDtdObject;
        FRelatedNode = O.FRelatedNode;
    }
    void InitFromLocator(TXmlCustomReader* AReader, IDomLocator* Location);
    // InitFromLocator with another signal's positions, URI and related objects, read directly.
    void InitFromSignal(TXmlCustomReader* AReader, const TXmlSignal& Other);
    // ClassInfo(), asked once: handlers test the kind of every signal several times.
    const TClassInfo& Kind() const {
        // The address of the record is kept and later compared with other records, so a class must
        // have exactly one record, and it must live at least as long as the signal.
        if (!FKind) FKind = &ClassInfo();
        return *FKind;
    }
    // The document signal kind of the signal's class, worked out once per signal object.
    TXmlSignalKind SignalKind() const {
        // Unknown means that the search has not run yet. KindOfClass has to answer Other for the
        // remaining classes, because an answer of Unknown would make each call search again.
        if (FSignalKind == TXmlSignalKind::Unknown) FSignalKind = KindOfClass(Kind());
        return FSignalKind;
    }

protected:
    TXmlSignal() = default;
    // An empty instance of the signal's own class (the virtual constructor of CloneSignal).
    virtual TXmlSignal* NewInstance() const = 0;

    // -1 stands for "no position" and is what a signal reports before it is filled. Zero is not
    // used for this, so test for -1.
    Int64 FEndByteNumber = -1;
    Int64 FEndCharNumber = -1;
    Int64 FEndColumnNumber = -1;
    Int64 FEndLineNumber = -1;
    Int64 FEndTabsInLine = -1;
    // SetPositions replaces the reader and the related objects without freeing them: the signal
    // refers to them and does not manage their lifetime. They have to exist for as long as someone
    // follows these pointers.
    TXmlCustomReader* FReader = nullptr;
    TDtdObject* FRelatedDtdObject = nullptr;
    TDomNode* FRelatedNode = nullptr;
    Int64 FStartByteNumber = -1;
    Int64 FStartCharNumber = -1;
    Int64 FStartColumnNumber = -1;
    Int64 FStartLineNumber = -1;
    Int64 FStartTabsInLine = -1;
    String FUri;

private:
    // Must agree with the QX_SIGNAL_KIND list: SignalAs compares the result of this method with
    // the value given there. If the two differ for a class, SignalAs returns null even for a
    // genuine signal of that class.
    static TXmlSignalKind KindOfClass(const TClassInfo& Class);

    // Both caches are mutable so that the const methods Kind() and SignalKind() can fill them on
    // first use. A call on a const signal may therefore still write to the object.
    mutable const TClassInfo* FKind = nullptr;
    mutable TXmlSignalKind FSignalKind = TXmlSignalKind::Unknown;
};

// The signal as T, or nil. Every signal class has its class record, so the record chain answers
// without the run-time type search (handlers ask this for every signal, kind after kind). The walk
// stops at TXmlSignal: a signal class T can only be found below it.
template <class T> T* SignalAs(TXmlSignal* signal) {
    // Null is accepted and gives null, so callers can chain questions about a signal without
    // testing the pointer first.
    if (!signal) return nullptr;
    // the kinds of the document signals are kept in the signal: one comparison
    if constexpr (TXmlSignalKindOf<T>::Value != TXmlSignalKind::Other)
        return signal->SignalKind() == TXmlSignalKindOf<T>::Value ? static_cast<T*>(signal) : nullptr;
    // Only classes whose kind is Other get this far at run time. For the document signals the
    // comparison above has already returned.
    const TClassInfo* want = &T::StaticClassInfo();
    const TClassInfo* root = &TXmlSignal::StaticClassInfo();
    // The loop below ends before it looks at the root record, so a request for TXmlSignal itself
    // needs its own answer. Any non-null signal qualifies.
    if (want == root) return static_cast<T*>(signal);
    // Starts at the signal's own class and climbs towards the root, so a class derived from T
    // matches as well. Asking a comment signal for TXmlNotationDeclarationSignal compares the
    // comment record, finds no match, reaches the root through Parent and ends with null.
    for (const TClassInfo* c = &signal->Kind(); c && c != root; c = c->Parent)
        if (c == want) return static_cast<T*>(signal);
    return nullptr;
}
// Null gives false. Where the typed pointer is needed afterwards, calling SignalAs once and
// testing its result avoids asking twice.
template <class T> bool SignalIs(TXmlSignal* signal) { return SignalAs<T>(signal) != nullptr; }

// Supplies what the templates and cloning rely on: the class record, a public default constructor
// for Create, and NewInstance for CloneSignal. Each concrete class needs its own use of it, since
// a subclass that merely inherited NewInstance would be cloned as an object of its base class. It
// ends in a public section, so the members written after it are public.
#define QX_SIGNAL_CLASS(T, Base) \
    QX_CLASS(T, Base) \
public: \
    T() = default; \
\
protected: \
    TXmlSignal* NewInstance() const override { return new T(); } \
\
public:

// Carries the values of the start of a document. The properties are plain storage: setters accept
// any text, and problems show up only when CheckWellformedness is called.
class TXmlStartDocumentSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlStartDocumentSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    // The base class does not know the fields declared here. A property added to a signal class
    // has to be handled in its CloneSignal as well, or clones would carry the default value
    // instead. The same holds for the other classes with data.
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    // A property leaves the class in a protected section. Public methods are therefore declared
    // before the first property; one written after it would need its own public label.
    QX_SIGNAL_PROPERTY(String, EncodingName);
    QX_SIGNAL_PROPERTY(String, InputEncoding);
    // The macro ends with the field declaration and without a semicolon, so the text after it
    // becomes the initializer of that field, here FStandaloneDecl.
    QX_SIGNAL_PROPERTY(TDomStandalone, StandaloneDecl) = STANDALONE_UNSPECIFIED;
    QX_SIGNAL_PROPERTY(String, Version);
};

class TXmlStartDocumentFragmentSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlStartDocumentFragmentSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(String, EncodingName);
};

class TXmlDoctypeSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlDoctypeSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(String, Data);
    QX_SIGNAL_PROPERTY(String, DoctypeName);
    // These four start at 0, unlike the locator positions, which start at -1. A test for -1 does
    // not find an internal subset position that was never set.
    QX_SIGNAL_PROPERTY(Int64, IntSubsetStartByteNumber) = 0;
    QX_SIGNAL_PROPERTY(Int64, IntSubsetStartCharNumber) = 0;
    QX_SIGNAL_PROPERTY(Int64, IntSubsetStartColumn) = 0;
    QX_SIGNAL_PROPERTY(Int64, IntSubsetStartLine) = 0;
    QX_SIGNAL_PROPERTY(String, PublicId);
    QX_SIGNAL_PROPERTY(String, SystemId);
};

// Init is not overridden, so the signal may be filled again with SetPositions. The tag name must
// then be replaced too, through SetTagName or SwapTagName.
class TXmlStartElementSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlStartElementSignal, TXmlSignal)
    // Exchanges the tag name with V: a holder of the name hands it over and keeps the old one's room.
    void SwapTagName(String& V) { FTagName.swap(V); }
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(String, TagName);
};

// One signal stands for one attribute. When the object is filled again, DataType, Name and Value
// all keep their earlier contents, so each of them has to be set anew, DataType included: its
// default applies only to a newly made object.
class TXmlAttributeSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlAttributeSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(TXmlDataType, DataType) = AS_STRING_DATATYPE;
    QX_SIGNAL_PROPERTY(String, Name);
    QX_SIGNAL_PROPERTY(String, Value);
};

// Not related by inheritance to the start element signal, though both have a TagName. Code that
// handles both has to ask for each class separately.
class TXmlEndElementSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlEndElementSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(String, TagName);
};

// The namespace name of the mapping is NamespaceUri: Uri() stays the locator's URI.
class TXmlStartPrefixMappingSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlStartPrefixMappingSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(String, Prefix);
    // A property called Uri would declare a second FUri and a Uri() that hides the one of the
    // locator, so callers holding this type would get the namespace name instead of the input's
    // URI.
    QX_SIGNAL_PROPERTY(String, NamespaceUri);
};

// Carries the prefix alone. A handler that needs the namespace name at this point has to remember
// it from the start mapping signal.
class TXmlEndPrefixMappingSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlEndPrefixMappingSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(String, Prefix);
};

// Overrides Init, so it must not be filled through SetPositions or SetPositionsFrom: those skip
// the override, and CharRefGenerated would keep its value from the previous use.
class TXmlPCDATASignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlPCDATASignal, TXmlSignal)
    void Init(TXmlCustomReader* AReader, Int64 AStartByteNumber, Int64 AStartCharNumber, Int64 AStartColumnNumber,
              Int64 AStartLineNumber, Int64 AStartTabsInLine, Int64 AEndByteNumber, Int64 AEndCharNumber,
              Int64 AEndColumnNumber, Int64 AEndLineNumber, Int64 AEndTabsInLine, const String& AUri,
              TDtdObject* ARelatedDtdObject, TDomNode* ARelatedNode) override;
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    // The initializer covers a new object, while Init covers one that is used again.
    QX_SIGNAL_PROPERTY(bool, CharRefGenerated) = false;
    QX_SIGNAL_PROPERTY(String, Data);
};

// A sibling of the PCDATA signal with its own kind, so SignalAs for TXmlPCDATASignal returns null
// here. Handlers that treat both as text have to ask for both.
class TXmlCDATASignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlCDATASignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(String, Data);
};

class TXmlEntityRefSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlEntityRefSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(String, EntityName);
};

// Has no check of its own and uses the one of the base class, unlike TXmlEntityRefSignal, which
// also carries just an entity name.
class TXmlSkippedEntitySignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlSkippedEntitySignal, TXmlSignal)
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDoc; }
    QX_SIGNAL_PROPERTY(String, EntityName);
};

class TXmlCommentSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlCommentSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    // Comments may stand in the DTD as well as in the document. The kind is Comment in both cases,
    // so it does not tell a handler where this one was found.
    TXmlSignalScope Scope() const override { return ssDoc | ssDtd; }
    QX_SIGNAL_PROPERTY(String, Data);
};

class TXmlProcessingInstructionSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlProcessingInstructionSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    // Both scopes, as processing instructions are allowed inside the DTD too.
    TXmlSignalScope Scope() const override { return ssDoc | ssDtd; }
    QX_SIGNAL_PROPERTY(String, Data);
    QX_SIGNAL_PROPERTY(String, Target);
};

// Has no entry in the kind list, like the other signals whose scope is only the DTD, so SignalAs
// finds it by its class record.
class TXmlStartExtDtdSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlStartExtDtdSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDtd; }
    QX_SIGNAL_PROPERTY(String, EncodingName);
    QX_SIGNAL_PROPERTY(String, InputEncoding);
    QX_SIGNAL_PROPERTY(String, PublicId);
    QX_SIGNAL_PROPERTY(String, SystemId);
    QX_SIGNAL_PROPERTY(String, Version);
};

class TXmlStartIntDtdSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlStartIntDtdSignal, TXmlSignal)
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDtd; }
    QX_SIGNAL_PROPERTY(String, SystemId);
    QX_SIGNAL_PROPERTY(TDomStandalone, XmlStandalone) = STANDALONE_UNSPECIFIED;
};

class TXmlElementTypeDeclarationSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlElementTypeDeclarationSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDtd; }
    QX_SIGNAL_PROPERTY(String, Data);
    QX_SIGNAL_PROPERTY(String, ElementName);
    QX_SIGNAL_PROPERTY(bool, IsDeclaredInPE) = false;
};

// The one signal here that owns a further object, its enumeration list. Init is overridden to make
// that list, so SetPositions is no substitute: on a new object it would leave Enumeration() null.
class TXmlAttributeDefinitionSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlAttributeDefinitionSignal, TXmlSignal)
    ~TXmlAttributeDefinitionSignal() override;
    void Init(TXmlCustomReader* AReader, Int64 AStartByteNumber, Int64 AStartCharNumber, Int64 AStartColumnNumber,
              Int64 AStartLineNumber, Int64 AStartTabsInLine, Int64 AEndByteNumber, Int64 AEndCharNumber,
              Int64 AEndColumnNumber, Int64 AEndLineNumber, Int64 AEndTabsInLine, const String& AUri,
              TDtdObject* ARelatedDtdObject, TDomNode* ARelatedNode) override;
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDtd; }
    // The owned list (made by Init); the setter copies the given entries into it.
    TUtilsWideStringList* Enumeration() const { return FEnumeration.get(); }
    // The caller keeps its own list, and later changes to that list do not reach the signal.
    void SetEnumeration(const TUtilsWideStringList* value);
    QX_SIGNAL_PROPERTY(String, AttributeName);
    QX_SIGNAL_PROPERTY(TXmlDataType, AttributeType) = AS_STRING_DATATYPE;
    QX_SIGNAL_PROPERTY(TDomAttrValueConstraint, Constraint) = AVC_IMPLIED;
    // An empty text is a legal default value in XML, so an empty DefaultValue does not prove that
    // none was declared. Constraint has to be consulted for that.
    QX_SIGNAL_PROPERTY(String, DefaultValue);
    QX_SIGNAL_PROPERTY(String, ElementName);
    QX_SIGNAL_PROPERTY(bool, IsDeclaredInPE) = false;

protected:
    // Null until Init has run. Enumeration() only lends the pointer, so callers must not delete
    // it. As the owner cannot be copied, a clone needs a list of its own with the entries copied
    // over.
    std::unique_ptr<TUtilsWideStringList> FEnumeration;
};

// Holds the fields for internal and external entities side by side, and nothing in the setters
// keeps them from being filled together. NotationName belongs to unparsed entities.
class TXmlEntityDeclarationSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlEntityDeclarationSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDtd; }
    QX_SIGNAL_PROPERTY(String, BaseUri);
    QX_SIGNAL_PROPERTY(String, EntityValue);
    QX_SIGNAL_PROPERTY(String, PublicId);
    QX_SIGNAL_PROPERTY(String, NotationName);
    QX_SIGNAL_PROPERTY(String, EntityName);
    QX_SIGNAL_PROPERTY(String, SystemId);
    QX_SIGNAL_PROPERTY(bool, IsDeclaredInPE) = false;
};

// Separate from the general entity signal and not derived from it, because XML keeps the two in
// different name spaces. There is no NotationName, as a parameter entity cannot be unparsed.
class TXmlParameterEntityDeclarationSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlParameterEntityDeclarationSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDtd; }
    QX_SIGNAL_PROPERTY(String, BaseUri);
    QX_SIGNAL_PROPERTY(String, EntityName);
    QX_SIGNAL_PROPERTY(String, EntityValue);
    QX_SIGNAL_PROPERTY(String, PublicId);
    QX_SIGNAL_PROPERTY(String, SystemId);
};

// XML lets a notation have a public identifier without a system identifier, so an empty SystemId
// is not a problem in itself.
class TXmlNotationDeclarationSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlNotationDeclarationSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDtd; }
    QX_SIGNAL_PROPERTY(String, NotationName);
    QX_SIGNAL_PROPERTY(String, PublicId);
    QX_SIGNAL_PROPERTY(String, SystemId);
    QX_SIGNAL_PROPERTY(bool, IsDeclaredInPE) = false;
};

class TXmlExternalPEReferenceSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlExternalPEReferenceSignal, TXmlSignal)
    void CheckWellformedness(TXmlErrorType& XmlErrorType, String& Flaw, String& Clue) override;
    TXmlSignal* CloneSignal(TXmlCustomReader* AReader) override;
    TXmlSignalScope Scope() const override { return ssDtd; }
    QX_SIGNAL_PROPERTY(String, ParameterEntityName);
};

// Has no data beyond the base class, so the inherited CloneSignal with this class's NewInstance is
// sufficient. The same applies to the two signals below.
class TXmlPEReferenceFoundSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlPEReferenceFoundSignal, TXmlSignal)
    TXmlSignalScope Scope() const override { return ssDtd; }
};

// Belongs to both scopes, so handlers that select signals by scope receive it whichever part they
// deal with. The same goes for the aborted signal.
class TXmlCompletedSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlCompletedSignal, TXmlSignal)
    TXmlSignalScope Scope() const override { return ssDoc | ssDtd; }
};

class TXmlAbortedSignal : public TXmlSignal {
    QX_SIGNAL_CLASS(TXmlAbortedSignal, TXmlSignal)
    TXmlSignalScope Scope() const override { return ssDoc | ssDtd; }
};

// A new document signal class needs a value in TXmlSignalKind, a line in this list and the
// matching answer from KindOfClass. The specialization must be visible before SignalAs is first
// used with the class, so the list belongs in this header.
#define QX_SIGNAL_KIND(T, K) \
    template <> struct TXmlSignalKindOf<T> { \
        static constexpr TXmlSignalKind Value = TXmlSignalKind::K; \
    };
QX_SIGNAL_KIND(TXmlStartDocumentSignal, StartDocument)
QX_SIGNAL_KIND(TXmlStartDocumentFragmentSignal, StartDocumentFragment)
QX_SIGNAL_KIND(TXmlDoctypeSignal, Doctype)
QX_SIGNAL_KIND(TXmlStartElementSignal, StartElement)
QX_SIGNAL_KIND(TXmlAttributeSignal, Attribute)
QX_SIGNAL_KIND(TXmlEndElementSignal, EndElement)
QX_SIGNAL_KIND(TXmlStartPrefixMappingSignal, StartPrefixMapping)
QX_SIGNAL_KIND(TXmlEndPrefixMappingSignal, EndPrefixMapping)
QX_SIGNAL_KIND(TXmlPCDATASignal, PCDATA)
QX_SIGNAL_KIND(TXmlCDATASignal, CDATA)
QX_SIGNAL_KIND(TXmlEntityRefSignal, EntityRef)
QX_SIGNAL_KIND(TXmlSkippedEntitySignal, SkippedEntity)
QX_SIGNAL_KIND(TXmlCommentSignal, Comment)
QX_SIGNAL_KIND(TXmlProcessingInstructionSignal, ProcessingInstruction)
QX_SIGNAL_KIND(TXmlCompletedSignal, Completed)
QX_SIGNAL_KIND(TXmlAbortedSignal, Aborted)
#undef QX_SIGNAL_KIND

// The rules of the signal checks, shared with the handlers.
namespace XmlSignalRules {
// These tests take only the text and need no signal, so a handler can apply them to values that it
// has not put into a signal. ScanAttributeValue below reports a type and a flaw but no clue, which
// its caller has to supply.
bool IsEncName(const String& s);
bool IsVersionNum(const String& s);
bool IsSystemLiteral(const String& s);
bool IsPubidLiteral(const String& s);
bool IsEntityValue(const String& s);
bool IsCharacterData(const String& s);
bool IsPITarget(const String& s);
// Attribute-value scan: syntax of references and characters (no entity lookup).
void ScanAttributeValue(const String& value, TXmlErrorType& XmlErrorType, String& Flaw);
// The content-model check of an element type declaration.
void CheckContentSpec(const String& data, TXmlErrorType& XmlErrorType, String& Flaw, String& Clue);
} // namespace XmlSignalRules
