// The published properties of the XML engine's components (forms, property access by name) and their
// registration by class name.
#include "xmlengine/uRtlZidePublished.h"

#include "platform/rtl/TypInfo.h"
#include "xmlengine/uRtlZideBuilders.h"
#include "xmlengine/uRtlZideDomToXmlParser.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideReaders.h"
#include "xmlengine/uRtlZideSerializer.h"
#include "xmlengine/uRtlZideXPathExpression.h"

// only these tables give the engine's enumerations a name
QX_TYPEINFO_ENUM(TDomDocTypeDeclTreatment, dtIgnore, dtCheckWellformedness, dtCheckValidity)
QX_TYPEINFO_ENUM(TXmlBOMOptItem, bomUTF8, bomUTF16, bomUCS2)
QX_TYPEINFO_ENUM(TCodecWriteLFOption, lwLF, lwCR, lwCRLF)

namespace {
// Shared by the stream builder and TDomToXmlParser, so that both publish the same default. UTF-8
// is left out of the set.
constexpr TSet<TXmlBOMOptItem> kDefaultByteOrderMarks{TXmlBOMOptItem::bomUTF16, TXmlBOMOptItem::bomUCS2};
} // namespace

// Each table pairs a property name with the members that read and write it. The names are looked
// up as text, so renaming one breaks stored forms and access by name although the code still
// compiles.
const TPublishedInfo* TDomImplementation::QxPublishedInfo() {
    return QxPublish<TDomImplementation>([](TPublisher<TDomImplementation>& p) {
        using T = TDomImplementation;
        p.Property(u"ResourceResolver", &T::ResourceResolver, &T::SetResourceResolver);
        // For the events the same member serves for reading and for writing, so no setter runs
        // when a handler is assigned.
        p.Property(u"OnAttrModified", &T::OnAttrModified, &T::OnAttrModified);
        p.Property(u"OnCharacterDataModified", &T::OnCharacterDataModified, &T::OnCharacterDataModified);
        p.Property(u"OnError", &T::OnError, &T::OnError);
        p.Property(u"OnNodeClearing", &T::OnNodeClearing, &T::OnNodeClearing);
        p.Property(u"OnNodeInserted", &T::OnNodeInserted, &T::OnNodeInserted);
        p.Property(u"OnNodeRemoving", &T::OnNodeRemoving, &T::OnNodeRemoving);
        p.Property(u"OnRequestXPathVariable", &T::OnRequestXPathVariable, &T::OnRequestXPathVariable);
    });
}

// Publishing the link lets a chain be put together by property, where the parsers connect their
// parts in BuildHandlerChain.
const TPublishedInfo* TXmlWFTestHandler::QxPublishedInfo() {
    return QxPublish<TXmlWFTestHandler>([](TPublisher<TXmlWFTestHandler>& p) {
        p.Property(u"NextHandler", &TXmlWFTestHandler::NextHandler, &TXmlWFTestHandler::SetNextHandler);
    });
}

const TPublishedInfo* TXmlNamespaceSignalGenerator::QxPublishedInfo() {
    return QxPublish<TXmlNamespaceSignalGenerator>([](TPublisher<TXmlNamespaceSignalGenerator>& p) {
        using T = TXmlNamespaceSignalGenerator;
        p.Property(u"NextHandler", &T::NextHandler, &T::SetNextHandler);
        // The value given to Default only describes the property. It has to agree with what a
        // newly created object holds, so a change on one side needs the same change on the other.
        p.Property(u"PrefixMapping", &T::PrefixMapping, &T::SetPrefixMapping).Default(true);
        p.Property(u"SuppressXmlns", &T::SuppressXmlns, &T::SetSuppressXmlns).Default(false);
    });
}

const TPublishedInfo* TXmlDomBuilder::QxPublishedInfo() {
    return QxPublish<TXmlDomBuilder>([](TPublisher<TXmlDomBuilder>& p) {
        using T = TXmlDomBuilder;
        p.Property(u"BuildIDList", &T::BuildIDList, &T::SetBuildIDList).Default(true);
        // TXmlToDomParser sets this same treatment on its own builder in BuildHandlerChain, and so
        // it does with the three Keep options below.
        p.Property(u"DocTypeDeclTreatment", &T::DocTypeDeclTreatment, &T::SetDocTypeDeclTreatment)
            .Default(dtCheckWellformedness);
        p.Property(u"ErrorReportingEnabled", &T::ErrorReportingEnabled, &T::SetErrorReportingEnabled)
            .Default(true);
        p.Property(u"KeepCDATASections", &T::KeepCDATASections, &T::SetKeepCDATASections).Default(true);
        p.Property(u"KeepComments", &T::KeepComments, &T::SetKeepComments).Default(true);
        p.Property(u"KeepEntityRefs", &T::KeepEntityRefs, &T::SetKeepEntityRefs).Default(true);
    });
}

const TPublishedInfo* TXmlStreamBuilder::QxPublishedInfo() {
    return QxPublish<TXmlStreamBuilder>([](TPublisher<TXmlStreamBuilder>& p) {
        using T = TXmlStreamBuilder;
        p.Property(u"IncludeXmlDecl", &T::IncludeXmlDecl, &T::SetIncludeXmlDecl).Default(true);
        // The published name differs from the member names: UseByteOrderMark stands for the
        // ByteOrderMarks set, not for a single switch.
        p.Property(u"UseByteOrderMark", &T::ByteOrderMarks, &T::SetByteOrderMarks)
            .Default(kDefaultByteOrderMarks);
        p.Property(u"OnAfterWrite", &T::OnAfterWrite, &T::OnAfterWrite);
        p.Property(u"OnBeforeWrite", &T::OnBeforeWrite, &T::OnBeforeWrite);
    });
}

// Holds what the readers have in common; the table of TXmlStandardDomReader below lists only what
// that class adds.
const TPublishedInfo* TXmlCustomReader::QxPublishedInfo() {
    return QxPublish<TXmlCustomReader>([](TPublisher<TXmlCustomReader>& p) {
        using T = TXmlCustomReader;
        p.Property(u"DOMImpl", &T::DOMImpl, &T::SetDOMImpl);
        p.Property(u"NextHandler", &T::NextHandler, &T::SetNextHandler);
        p.Property(u"ErrorReportingEnabled", &T::ErrorReportingEnabled, &T::SetErrorReportingEnabled)
            .Default(true);
    });
}

const TPublishedInfo* TXmlStandardDomReader::QxPublishedInfo() {
    return QxPublish<TXmlStandardDomReader>([](TPublisher<TXmlStandardDomReader>& p) {
        // TDomToXmlParser publishes a property of the same name with the same default; keep the
        // two in step.
        p.Property(u"IgnoreUnspecified", &TXmlStandardDomReader::IgnoreUnspecified,
                   &TXmlStandardDomReader::SetIgnoreUnspecified)
            .Default(true);
    });
}

const TPublishedInfo* TXmlCustomParser::QxPublishedInfo() {
    return QxPublish<TXmlCustomParser>([](TPublisher<TXmlCustomParser>& p) {
        using T = TXmlCustomParser;
        // SetDOMImpl and SetErrorReportingEnabled are virtual, and a call through a member pointer
        // still reaches the override. Setting either by name on a TXmlToDomParser or
        // TDtdToDtdModelParser therefore updates its reader too.
        p.Property(u"DOMImpl", &T::DOMImpl, &T::SetDOMImpl);
        p.Property(u"ErrorReportingEnabled", &T::ErrorReportingEnabled, &T::SetErrorReportingEnabled)
            .Default(true);
    });
}

// Adds only what the base table lacks. ExpandEntityRefs is forwarded by the class but is not
// listed, so it can be set in code and not through this table.
const TPublishedInfo* TXmlToDomParser::QxPublishedInfo() {
    return QxPublish<TXmlToDomParser>([](TPublisher<TXmlToDomParser>& p) {
        using T = TXmlToDomParser;
        // The setter's check also holds for access by name: a value below 1024 raises
        // ENot_Supported_Err. The default repeats the initial value of FBufferSize in the class.
        p.Property(u"BufferSize", &T::BufferSize, &T::SetBufferSize).Default(4096);
        // The Keep values have no field in the parser; getter and setter go straight to its
        // builder, where BuildHandlerChain switches them on.
        p.Property(u"KeepCDATASections", &T::KeepCDATASections, &T::SetKeepCDATASections).Default(true);
        p.Property(u"KeepComments", &T::KeepComments, &T::SetKeepComments).Default(true);
        p.Property(u"KeepEntityRefs", &T::KeepEntityRefs, &T::SetKeepEntityRefs).Default(true);
    });
}

const TPublishedInfo* TDtdToDtdModelParser::QxPublishedInfo() {
    return QxPublish<TDtdToDtdModelParser>([](TPublisher<TDtdToDtdModelParser>& p) {
        // The same lower limit of 1024 and the same initial 4096 as for TXmlToDomParser.
        p.Property(u"BufferSize", &TDtdToDtdModelParser::BufferSize, &TDtdToDtdModelParser::SetBufferSize)
            .Default(4096);
    });
}

const TPublishedInfo* TXPathExpression::QxPublishedInfo() {
    return QxPublish<TXPathExpression>([](TPublisher<TXPathExpression>& p) {
        using T = TXPathExpression;
        p.Property(u"Expression", &T::Expression, &T::SetExpression);
        // An event without a setter, like those of TDomImplementation.
        p.Property(u"OnLookupNamespaceURI", &T::OnLookupNamespaceURI, &T::OnLookupNamespaceURI);
    });
}

const TPublishedInfo* TDomToXmlParser::QxPublishedInfo() {
    return QxPublish<TDomToXmlParser>([](TPublisher<TDomToXmlParser>& p) {
        using T = TDomToXmlParser;
        p.Property(u"BufferSize", &T::BufferSize, &T::SetBufferSize).Default(4096);
        p.Property(u"UseActiveCodePage", &T::UseActiveCodePage, &T::SetUseActiveCodePage).Default(false);
        // The same line break that a new TXmlOutputSource starts with.
        p.Property(u"WriteLFOption", &T::WriteLFOption, &T::SetWriteLFOption).Default(lwCRLF);
        p.Property(u"IgnoreUnspecified", &T::GetIgnoreUnspecified, &T::SetIgnoreUnspecified).Default(true);
        p.Property(u"IncludeXmlDecl", &T::GetIncludeXmlDecl, &T::SetIncludeXmlDecl).Default(true);
        // Default and property name match those of TXmlStreamBuilder, as do the ones of
        // IncludeXmlDecl; change them together.
        p.Property(u"UseByteOrderMark", &T::ByteOrderMarks, &T::SetByteOrderMarks)
            .Default(kDefaultByteOrderMarks);
        // Unlike the events of the stream builder, these two go through setters, so assigning a
        // handler runs code of the class.
        p.Property(u"OnBeforeWrite", &T::OnBeforeWrite, &T::SetOnBeforeWrite);
        p.Property(u"OnAfterWrite", &T::OnAfterWrite, &T::SetOnAfterWrite);
        p.Property(u"StrictErrorChecking", &T::StrictErrorChecking, &T::SetStrictErrorChecking)
            .Default(false);
    });
}

// Registers the classes that have a table above, one call for each. A new component that is to be
// found by name needs both the table and a line here. TXmlStandardDocReader and the DTD classes
// the parsers create for themselves are not registered here.
void RegisterRtlZideClasses() {
    RegisterClass<TDomImplementation>();
    RegisterClass<TXmlWFTestHandler>();
    RegisterClass<TXmlNamespaceSignalGenerator>();
    RegisterClass<TXmlDomBuilder>();
    RegisterClass<TXmlStreamBuilder>();
    RegisterClass<TXmlCustomReader>();
    RegisterClass<TXmlStandardDomReader>();
    RegisterClass<TXmlCustomParser>();
    RegisterClass<TXmlToDomParser>();
    RegisterClass<TDtdToDtdModelParser>();
    RegisterClass<TXPathExpression>();
    RegisterClass<TDomToXmlParser>();
}
