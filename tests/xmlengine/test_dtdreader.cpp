// DTD subsets: the parameter-entity repository, the DTD reader and the DTD model parser.
#include <gtest/gtest.h>

#include <memory>

#include "xmlengine/uRtlZideBuilders.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideValidationAgent.h"

namespace {

// Collects what the DOM implementation reports. Each report adds one entry to both vectors, so
// equal indices belong together until a test clears one vector and not the other, as several tests
// do with Types.
class TErrorList : public TObject {
public:
    std::vector<TXmlErrorType> Types;
    std::vector<String> Codes;
    // Compared with each report as it arrives. Clearing Types does not reset it, so a stop once
    // set also holds for later runs of the same test.
    TXmlErrorType StopOn = ET_NONE; // the handler asks to stop at this error
    void OnError(TObject*, TDomError* e, bool& go) {
        Types.push_back(e->RelatedException());
        Codes.push_back(e->Code());
        // go is written only to refuse. In the other case the value passed in by the caller
        // stands.
        if (e->RelatedException() == StopOn) go = false;
    }
    bool Has(TXmlErrorType t) const { return std::find(Types.begin(), Types.end(), t) != Types.end(); }
};

// Serves one external text for any identifier and counts the requests.
class TOneTextResolver : public TCustomResourceResolver {
public:
    explicit TOneTextResolver(const std::string& text) : TCustomResourceResolver(nullptr), FText(text) {}
    // Leaves both identifier parameters as they came and hands out a fresh stream per call,
    // keeping no pointer to it. A repeated fetch would succeed as well, so only Requests can
    // reveal it.
    TStream* ResolveResource(const String&, String&, String&) override {
        ++Requests;
        // The text goes out as raw bytes, so a declaration with an encoding at its start is still
        // there for the reader to interpret.
        return new TBytesStream(TBytes(FText.begin(), FText.end()));
    }
    int Requests = 0;

private:
    std::string FText;
};

// One parser writes into model and, through impl, reports into errors. Several ReadInt calls in a
// test share all of these, so a test clears errors.Types or the model itself where an earlier run
// would blur the result.
class DtdTest : public ::testing::Test {
protected:
    void SetUp() override {
        impl = new TDomImplementation(nullptr);
        // The handler is bound to a member of the fixture, which outlives impl because TearDown
        // deletes impl before the members are destroyed.
        impl->OnError = TDomErrorEvent(&errors, &TErrorList::OnError);
        parser = std::make_unique<TDtdToDtdModelParser>(nullptr);
        parser->SetDOMImpl(impl);
        parser->SetTargetDtdModel(&model);
    }
    void TearDown() override {
        // The parser was given impl as a raw pointer in SetUp, so it is destroyed first and never
        // holds a pointer to a deleted implementation.
        parser.reset();
        delete impl;
    }
    // Reads an internal subset after Prepare; false when the parser component raised.
    bool ReadInt(const String& subset, TDomStandalone standalone = STANDALONE_UNSPECIFIED, bool resolveExt = true,
                 bool prepare = true) {
        if (prepare) parser->Prepare();
        TXmlSimpleInputSource source(subset, String(), u"file:///doc.xml", 4096, 0, 0, 0, 0, 1);
        try {
            // A parser exception becomes the result false. An exception of another type is not
            // caught here and makes the calling test fail.
            parser->ParseIntSubset(&source, standalone, resolveExt);
        } catch (const EParserException&) {
            // The result does not tell the cause, which the tests look up in errors. Declarations
            // read before the failure may still be in the model, as the duplicate element case
            // shows.
            return false;
        }
        return true;
    }
    TErrorList errors;
    TDtdModel model;
    TDomImplementation* impl = nullptr;
    std::unique_ptr<TDtdToDtdModelParser> parser;
};

} // namespace

TEST_F(DtdTest, RepositoryKeepsTheFirstDeclaration) {
    TXmlStandardDtdReader reader(nullptr);
    TDomPERepository& rep = *reader.PERepository();
    // Character reference 65 is the letter A and is replaced when the entity is added, while the
    // general entity reference stays: "a&#65;&x;" is kept as "aA&x;".
    EXPECT_TRUE(rep.Add(u"p", u"a&#65;&x;"));
    EXPECT_FALSE(rep.Add(u"p", u"other"));
    String v, pub, sys;
    // The flag that permits fetching is false here, which is enough for an entity whose text was
    // given in its declaration.
    EXPECT_EQ(rep.ResolvePE(u"p", false, v, pub, sys), ET_NONE);
    EXPECT_EQ(v, u"aA&x;");
    // a predefined entity reference is kept too (bypassed): "&lt;" must not turn into markup of the DTD
    EXPECT_TRUE(rep.Add(u"lt", u"&lt;!ELEMENT x ANY>&amp;"));
    EXPECT_EQ(rep.ResolvePE(u"lt", false, v, pub, sys), ET_NONE);
    EXPECT_EQ(v, u"&lt;!ELEMENT x ANY>&amp;");
    // The name is checked before the lookup: "1abc" starts with a digit and gives a name error,
    // while "q" below is a proper name that was never added.
    EXPECT_EQ(rep.ResolvePE(u"1abc", true, v, pub, sys), ET_INVALID_PARAMETER_ENTITY_NAME);
    EXPECT_EQ(rep.ResolvePE(u"q", true, v, pub, sys), ET_UNDEFINED_PARAMETER_ENTITY);
    // This longer form declares an external entity: it carries identifiers in place of a text, so
    // resolving it needs a fetch.
    EXPECT_TRUE(rep.Add(u"e", u"file:///base/", u"", u"x.ent"));
    EXPECT_EQ(rep.ResolvePE(u"e", false, v, pub, sys), ET_EXT_ENTITY_RESOURCE_NOT_FOUND);
    // a reader without DOM implementation cannot fetch: the failure is kept, not retried
    EXPECT_EQ(rep.ResolvePE(u"e", true, v, pub, sys), ET_EXT_ENTITY_RESOURCE_NOT_FOUND);
    // The text that v received from "lt" must not survive a failed lookup.
    EXPECT_EQ(v, u"");
    // Add raises on a malformed name, whereas ResolvePE above answers the same kind of fault with
    // an error type.
    EXPECT_THROW(rep.Add(u"1x", u"v"), EInvalid_Character_Err);
    EXPECT_THROW(TDomPERepository(nullptr), EAccessViolation);
    // The first call removes the entry, so the second finds nothing and says so with false.
    EXPECT_TRUE(rep.Delete(u"p"));
    EXPECT_FALSE(rep.Delete(u"p"));
}

TEST_F(DtdTest, RepositoryKeepsAFetchThatRaisedAsFailed) {
    // the resource cannot be opened: the resolver raises
    class TRaisingResolver : public TCustomResourceResolver {
    public:
        TRaisingResolver() : TCustomResourceResolver(nullptr) {}
        TStream* ResolveResource(const String&, String&, String&) override {
            // Counted before the raise, so a failed attempt counts as a request too.
            ++Requests;
            throw EFOpenError(u"Cannot open file");
        }
        int Requests = 0;
    } resolver;
    // The resolver is a local of this test while impl lives until TearDown, hence the reset to
    // null at the end.
    impl->SetResourceResolver(&resolver);
    TXmlStandardDtdReader reader(nullptr);
    reader.SetDOMImpl(impl);
    TDomPERepository& rep = *reader.PERepository();
    ASSERT_TRUE(rep.Add(u"e", u"file:///base/", u"", u"e.ent"));
    // Filled with a marker so that the later check for empty strings can tell cleared outputs from
    // untouched ones.
    String v = u"old", pub = u"old", sys = u"old";
    // The first attempt lets the resolver's exception through to the caller. The entity must be
    // marked as failed all the same, which the next call proves by returning an error type without
    // a new request.
    EXPECT_THROW(rep.ResolvePE(u"e", true, v, pub, sys), EFOpenError);
    // not fetched again, and not taken for an empty text that was read fine
    EXPECT_EQ(rep.ResolvePE(u"e", true, v, pub, sys), ET_EXT_ENTITY_RESOURCE_NOT_FOUND);
    // The joined string is empty only if all three outputs are.
    EXPECT_EQ(v + pub + sys, u"");
    EXPECT_EQ(resolver.Requests, 1);
    impl->SetResourceResolver(nullptr);
}

TEST_F(DtdTest, DeclarationsFillTheModel) {
    // The comment and the processing instruction at the start must pass without a report. Entity u
    // names notation n before n is declared, which is accepted because the declarations may come
    // in either order.
    ASSERT_TRUE(ReadInt(u"<!-- c --><?pi x?><!ELEMENT a (#PCDATA)>"
                        u"<!ATTLIST a c (x | y |z) 'x' d CDATA #FIXED \"q\" e ID #REQUIRED>"
                        u"<!ENTITY g \"t&#60;&amp;\"><!ENTITY u SYSTEM \"u.bin\" NDATA n>"
                        u"<!NOTATION n PUBLIC \"-//n\">"));
    EXPECT_TRUE(errors.Types.empty());
    // Only the internal subset has been read, so the status is not yet PS_COMPLETED, which the
    // external subset test reaches.
    EXPECT_EQ(model.PreparationStatus(), PS_INT_SUBSET_COMPLETED);
    TDtdAttributeDecl* c = model.FindAttributeDecl(u"a", u"c");
    ASSERT_NE(c, nullptr);
    // An enumeration such as (x | y |z) has no type keyword and is stored with the name token
    // type. The uneven blanks around the bars must not matter.
    EXPECT_EQ(c->AttrType(), AS_NMTOKEN_DATATYPE);
    EXPECT_EQ(c->DefaultValue(), u"x");
    EXPECT_EQ(model.FindAttributeDecl(u"a", u"d")->ConstraintType(), AVC_FIXED);
    EXPECT_EQ(model.FindAttributeDecl(u"a", u"e")->ConstraintType(), AVC_REQUIRED);
    // character references are replaced in the literal, entity references are kept (bypassed)
    EXPECT_EQ(model.FindEntityDecl(u"g")->ReplacementText(), u"t<&amp;");
    EXPECT_EQ(model.FindEntityDecl(u"u")->NotationName(), u"n");
    ASSERT_NE(model.FindNotationDecl(u"n"), nullptr);
    EXPECT_EQ(model.FindNotationDecl(u"n")->PublicId(), u"-//n");
}

TEST_F(DtdTest, DuplicatesAreReportedAndTheFirstWins) {
    // Three different repeats in one subset: a second list for a, a second definition of x inside
    // it, and a second entity e. None of them is fatal, so ReadInt still returns true.
    ASSERT_TRUE(ReadInt(u"<!ATTLIST a x CDATA 'one'><!ATTLIST a x CDATA 'two' y CDATA 'y'>"
                        u"<!ENTITY e 'first'><!ENTITY e 'second'>"));
    EXPECT_TRUE(errors.Has(ET_DOUBLE_ATTLISTDECL));
    EXPECT_TRUE(errors.Has(ET_DOUBLE_ATTDEF));
    EXPECT_TRUE(errors.Has(ET_DOUBLE_ENTITY_DECL));
    EXPECT_EQ(model.FindAttributeDecl(u"a", u"x")->DefaultValue(), u"one");
    // Only the repeated definition is dropped. y stands in the same second list and is still
    // added.
    EXPECT_NE(model.FindAttributeDecl(u"a", u"y"), nullptr);
    EXPECT_EQ(model.FindEntityDecl(u"e")->ReplacementText(), u"first");
    // a duplicate element type is an error of the error block: the subset fails
    errors.Types.clear();
    EXPECT_FALSE(ReadInt(u"<!ELEMENT a ANY><!ELEMENT a EMPTY>"));
    EXPECT_TRUE(errors.Has(ET_DUPLICATE_ELEMENT_TYPE_DECL));
    EXPECT_EQ(model.FindElementDecl(u"a")->ContentType(), DTD_ANY_CONTENTTYPE);
    // a stop asked for at the duplicate ends the parse; the declaration is not called malformed
    errors.Types.clear();
    // The handler now answers this report by setting go to false, where the run before let the
    // parser go on after it.
    errors.StopOn = ET_DUPLICATE_ELEMENT_TYPE_DECL;
    EXPECT_FALSE(ReadInt(u"<!ELEMENT a ANY><!ELEMENT a EMPTY><!ELEMENT b ANY>"));
    // Comparing the whole list, not just asking Has, shows that the stop causes no follow-up
    // report.
    EXPECT_EQ(errors.Types, std::vector<TXmlErrorType>{ET_DUPLICATE_ELEMENT_TYPE_DECL});
    // b stands after the point of the stop and is never reached.
    EXPECT_EQ(model.FindElementDecl(u"b"), nullptr);
    EXPECT_EQ(model.FindElementDecl(u"a")->ContentType(), DTD_ANY_CONTENTTYPE);
}

TEST_F(DtdTest, ConditionalSectionsAndParameterEntities) {
    // The section stands directly in the internal subset's own text, where it is refused. The next
    // run puts one into a parameter entity, where it is allowed.
    EXPECT_FALSE(ReadInt(u"<![INCLUDE[<!ELEMENT a ANY>]]>"));
    EXPECT_TRUE(errors.Has(ET_CONDITIONAL_SECTION_NOT_ALLOWED));
    errors.Types.clear();
    // The ignored section contains another one. Its first "]]>" closes only the inner section, so
    // b is still ignored. If that first end closed the outer section, b would be declared and the
    // check below would fail.
    ASSERT_TRUE(ReadInt(u"<!ENTITY % s \"<![INCLUDE[<!ELEMENT a ANY>]]><![IGNORE[<![IGNORE[x]]><!ELEMENT b ANY>]]>\">%s;"));
    EXPECT_TRUE(errors.Types.empty());
    EXPECT_NE(model.FindElementDecl(u"a"), nullptr);
    EXPECT_EQ(model.FindElementDecl(u"b"), nullptr);
    EXPECT_TRUE(model.PEsInIntSubset());
}

TEST_F(DtdTest, UnreadExternalParameterEntityStopsRecording) {
    // With fetching turned off, %ext; stays unread. What follows could depend on it, so a,
    // declared before the reference, is recorded and the attribute list after it is not.
    ASSERT_TRUE(ReadInt(u"<!ENTITY % ext SYSTEM \"ext.dtd\"><!ELEMENT a ANY>%ext;<!ATTLIST a b CDATA 'x'>",
                        STANDALONE_UNSPECIFIED, false));
    EXPECT_EQ(model.PreparationStatus(), PS_INCOMPLETE_NOT_STANDALONE);
    EXPECT_NE(model.FindElementDecl(u"a"), nullptr);
    EXPECT_EQ(model.FindAttributeDecl(u"a", u"b"), nullptr);
    // a standalone document goes on recording
    ASSERT_TRUE(ReadInt(u"<!ENTITY % ext SYSTEM \"ext.dtd\">%ext;<!ATTLIST a b CDATA 'x'>", STANDALONE_YES, false));
    EXPECT_EQ(model.PreparationStatus(), PS_INCOMPLETE_STANDALONE);
    EXPECT_NE(model.FindAttributeDecl(u"a", u"b"), nullptr);
}

TEST_F(DtdTest, ExternalSubsetThroughTheResolver) {
    // Within the external subset a parameter entity may stand inside a declaration: %n; becomes b,
    // so the element declared is b.
    TOneTextResolver resolver("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!ENTITY % n \"b\"><!ELEMENT %n; EMPTY>");
    impl->SetResourceResolver(&resolver);
    // Paired with FinalizeRtlZideParsers at the end. The inner block makes sure that the document
    // and its parser are destroyed before that call and before the resolver is detached.
    InitializeRtlZideParsers();
    {
        TXmlToDomParser docParser(nullptr);
        docParser.SetDOMImpl(impl);
        TXmlInputSource source(String(u"<!DOCTYPE a SYSTEM \"ext.dtd\" [<!ELEMENT a ANY>]><a/>"), String(),
                               u"file:///d/doc.xml", 4096, true, 0, 0, 0, 0, 1);
        // The caller owns the parsed document, so the smart pointer takes it over.
        std::unique_ptr<TDomDocument> doc(docParser.Parse(&source));
        // the document parse does not read external entities
        EXPECT_EQ(doc->ValidationAgent()->DtdModel()->PreparationStatus(), PS_INCOMPLETE_STANDALONE);
        EXPECT_EQ(resolver.Requests, 0);
        TDtdModel full;
        // A separate model keeps this result apart from the document's own. The parser stores a
        // pointer to it, so the target is set back to the fixture's model before full goes out of
        // scope.
        parser->SetTargetDtdModel(&full);
        parser->ParseDocTypeDecl(doc->DoctypeDecl(), true, true);
        // The external subset is fetched now, and just once.
        EXPECT_EQ(resolver.Requests, 1);
        EXPECT_EQ(full.PreparationStatus(), PS_COMPLETED);
        ASSERT_NE(full.FindElementDecl(u"b"), nullptr);
        // Both subsets end up in one model, and the origin still tells which of them declared the
        // element.
        EXPECT_EQ(full.FindElementDecl(u"b")->Origin(), DTD_EXTERNALLY_DECLARED);
        EXPECT_EQ(full.FindElementDecl(u"a")->Origin(), DTD_INTERNALLY_DECLARED);
        parser->SetTargetDtdModel(&model);
    }
    impl->SetResourceResolver(nullptr);
    FinalizeRtlZideParsers();
}

TEST_F(DtdTest, AnAbortedRunIsAFailure) {
    // a handler that gives up mid-run without any report
    class TThrowing : public TXmlCustomHandler {
    public:
        void ProcessSignal(TXmlSignal* s) override {
            // EConvertError is neither a parser error nor a report, so nothing but the aborted
            // state can tell the caller what happened.
            if (s->Is<TXmlElementTypeDeclarationSignal>()) throw EConvertError(u"gave up");
        }
    } handler;
    TXmlStandardDtdReader reader(nullptr);
    reader.SetNextHandler(&handler);
    TXmlSimpleInputSource source(String(u"<!ELEMENT a ANY>"), String(), String(), 4096, 0, 0, 0, 0, 1);
    // The reader turns the handler's exception into false and does not pass it on.
    EXPECT_FALSE(reader.ParseIntSubset(&source, STANDALONE_UNSPECIFIED, true));
    EXPECT_TRUE(reader.RunAborted());
    // Prepare starts a new run and drops the aborted state of the last one.
    reader.Prepare();
    EXPECT_FALSE(reader.RunAborted());
}

TEST_F(DtdTest, ExternalParameterEntitiesAreReadThroughTheResolver) {
    // A text declaration must name the encoding and may omit the version. The second text does so
    // and is accepted; the third has a version alone and fails.
    const struct {
        std::string Text;
        bool Ok;
        TXmlErrorType Error;
    } cases[] = {
        {"<!ELEMENT b EMPTY>", true, ET_NONE},
        {"<?xml encoding=\"UTF-8\"?><!ELEMENT b EMPTY>", true, ET_NONE},
        {"<?xml version=\"1.0\"?><!ELEMENT b EMPTY>", false, ET_INVALID_TEXT_DECL},
    };
    for (const auto& c : cases) {
        TOneTextResolver resolver(c.Text);
        impl->SetResourceResolver(&resolver);
        errors.Types.clear();
        // Without this, b from an earlier case would still be found in the failing one and hide
        // the fault.
        model.Clear();
        EXPECT_EQ(ReadInt(u"<!ENTITY % ext SYSTEM \"ext.ent\">%ext;<!ELEMENT a ANY>"), c.Ok) << c.Text;
        // The failing text is fetched once as well: the error lies in its content and leads to no
        // second attempt.
        EXPECT_EQ(resolver.Requests, 1) << c.Text;
        EXPECT_EQ(model.FindElementDecl(u"b") != nullptr, c.Ok) << c.Text;
        EXPECT_EQ(errors.Has(c.Error), c.Error != ET_NONE) << c.Text;
        EXPECT_EQ(model.FindElementDecl(u"a") != nullptr, c.Ok) << c.Text; // a fatal error ends the subset
        impl->SetResourceResolver(nullptr);
    }
}

TEST_F(DtdTest, SecondAttributeListOfAnElementTypeWarnsOnce) {
    // one in each subset read after the same Prepare
    TOneTextResolver resolver("<!ATTLIST a y CDATA 'y'>");
    impl->SetResourceResolver(&resolver);
    TXmlStandardDtdReader reader(nullptr);
    reader.SetDOMImpl(impl);
    reader.Prepare();
    // Names are case-sensitive, so the lists for a and A belong to different element types and
    // this subset gives no warning.
    TXmlSimpleInputSource intSource(String(u"<!ATTLIST a x CDATA 'x'><!ATTLIST A z CDATA 'z'>"), String(), String(),
                                    4096, 0, 0, 0, 0, 1);
    EXPECT_TRUE(reader.ParseIntSubset(&intSource, STANDALONE_UNSPECIFIED, true));
    // Read without a Prepare in between, so the reader still knows the list for a from the
    // internal subset and warns here.
    TXmlInputSource extSource(String(u"<!ATTLIST a y CDATA 'y'>"), String(), u"ext.dtd", 4096, false, 0, 0, 0, 0, 1);
    EXPECT_TRUE(reader.ParseExtSubset(&extSource)); // a warning only
    // Exactly one warning over both subsets, and its code names the element type concerned.
    EXPECT_EQ(errors.Types, std::vector<TXmlErrorType>{ET_DOUBLE_ATTLISTDECL});
    EXPECT_EQ(errors.Codes, std::vector<String>{u"a"});
    // Prepare forgets which element types already had a list, so the same external text now passes
    // without a warning.
    reader.Prepare();
    errors.Types.clear();
    TXmlInputSource again(String(u"<!ATTLIST a y CDATA 'y'>"), String(), u"ext.dtd", 4096, false, 0, 0, 0, 0, 1);
    EXPECT_TRUE(reader.ParseExtSubset(&again));
    EXPECT_TRUE(errors.Types.empty());
    impl->SetResourceResolver(nullptr);
}

namespace {

// A content model written back as text: groups in parentheses, "|" for a choice, "," for a sequence.
String ModelText(const TDtdObject* object) {
    // The list of sub-models returns the base type. The cast is valid because the callers pass
    // nothing but content models.
    auto* cm = static_cast<const TDtdContentModel*>(object);
    static const char16_t* signs[] = {u"", u"?", u"*", u"+"};
    const String sign = cm->Frequency() == DTD_OPTIONAL_FRQ       ? signs[1]
                        : cm->Frequency() == DTD_ZERO_OR_MORE_FRQ ? signs[2]
                        : cm->Frequency() == DTD_ONE_OR_MORE_FRQ  ? signs[3]
                                                                  : signs[0];
    // A name ends the recursion. Groups go on below, one call per nesting level, which is why the
    // deeply nested test does not use this function.
    if (cm->ContentModelType() == DTD_ELEMENT_CM) return cm->Name() + sign;
    String s = u"(";
    for (Integer i = 0; i < cm->SubModels().Length(); ++i) {
        // Every group type other than a choice is written with commas. A group with one member has
        // no separator, so "(b)" does not show its type.
        if (i > 0) s += cm->ContentModelType() == DTD_CHOICE_CM ? u"|" : u",";
        s += ModelText(cm->SubModels().Item(i));
    }
    return s + u")" + sign;
}

} // namespace

// What the builder makes of a children content model, and what it has made when it gives up ("!"): the
// groups and names before the fault stay.
TEST(DtdModelBuilder, ChildrenContentModels) {
    // A member is kept once what follows it fits. In "(b,c|d)" the bar clashes with the comma, so
    // c is lost and "(b)!" remains, while in "(a,b,)" b is kept and the missing member after it is
    // the fault. Opened groups stay even when empty: "((a)" gives "()!". A frequency sign must
    // touch its parenthesis, so ")* " passes and ") * " gives "!".
    const struct {
        const char16_t* Text;
        const char16_t* Model;
    } cases[] = {
        {u"(b)", u"(b)"},
        {u" ( b , c? )* ", u"(b,c?)*"},
        {u" ( b , c? ) * ", u"!"},
        {u"((b|c)+,d?)", u"((b|c)+,d?)"},
        {u"(a,(b|(c,d)*)+,e)", u"(a,(b|(c,d)*)+,e)"},
        {u"(((b)))?", u"(((b)))?"},
        {u"( (b) | c )", u"((b)|c)"},
        {u"(b,c|d)", u"(b)!"},
        {u"(a,(b,c),d e,f)", u"(a,(b,c))!"},
        {u"(a,(b)c,d)", u"(a)!"},
        {u"(a,(b) ?)", u"(a)!"},
        {u"(a,,b)", u"(a)!"},
        {u"(a,b,)", u"(a,b)!"},
        {u"((a)", u"()!"},
        {u"((a),(b)", u"()!"},
        {u"(a))", u"!"},
        {u"(a)(b)", u"!"},
        {u"(a),(b)", u"!"},
        {u"()", u"!"},
        {u"( )*", u"!"},
        {u"", u"!"},
        {u"a", u"!"},
        {u"(a,(b,(c,()),d))", u"(a,(b,(c)))!"},
        {u"(a|(b,c)|(d|(e)))+", u"(a|(b,c)|(d|(e)))+"},
    };
    for (const auto& c : cases) {
        // A new model per case, since x may be declared only once in a model.
        TDtdModel model;
        TDtdElementDecl* decl = nullptr;
        ASSERT_TRUE(model.SetElementDecl(u"x", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, decl));
        TXmlDtdModelBuilder builder;
        String made;
        try {
            builder.BuildChildrenContentModel(decl, c.Text);
        } catch (const EParserException& e) {
            // The exception carries a general message, so the position of a fault can be seen only
            // in the part that was built.
            EXPECT_EQ(e.Message(), u"Parser error.");
            made = u"!";
        }
        // A fault that leaves no content model gives "!" alone; otherwise the text of the built
        // part goes in front of it.
        if (decl->ContentModel()) made = ModelText(decl->ContentModel()) + made;
        EXPECT_EQ(made, String(c.Model)) << ToUtf8(c.Text);
    }
}

// A content model nested deeper than a stack would hold levels of calls.
TEST(DtdModelBuilder, DeeplyNestedContentModel) {
    const size_t depth = 200000;
    TDtdModel model;
    TDtdElementDecl* decl = nullptr;
    ASSERT_TRUE(model.SetElementDecl(u"x", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, decl));
    TXmlDtdModelBuilder builder;
    // The text is 200000 opening parentheses, b, as many closing ones and a plus sign, which
    // belongs to the outermost group.
    builder.BuildChildrenContentModel(decl, String(depth, u'(') + u"b" + String(depth, u')') + u"+");
    const TDtdContentModel* cm = decl->ContentModel();
    EXPECT_EQ(cm->Frequency(), DTD_ONE_OR_MORE_FRQ);
    // Counts the outermost group already. Each step inwards adds one, so 200000 groups and the
    // name make 200001.
    size_t levels = 1;
    while (cm->ContentModelType() != DTD_ELEMENT_CM) {
        // Ends the test at once on a wrong count, so that the next line never takes a member from
        // an empty group.
        ASSERT_EQ(cm->SubModels().Length(), 1);
        cm = static_cast<const TDtdContentModel*>(cm->SubModels().Item(0));
        ++levels;
    }
    EXPECT_EQ(levels, depth + 1);
    EXPECT_EQ(cm->Name(), u"b");
}
