// Validation of whole documents against their DTD: internal and external subsets (read through the
// resource resolver from files the test makes), parameter entities, conditional sections, defaults,
// ID/IDREF tables, content models and the error types of each kind of problem.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/rtl/Classes.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideOtherNodes.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideValidationAgent.h"

namespace {

namespace fs = std::filesystem;

// Collects what the engine reports during a run and can answer for the test whether the run goes
// on. With both flags off, the answer the engine proposed is left as it came.
class TReports : public TObject {
public:
    // Types and Related grow together, one entry per report in the order of arrival, so equal
    // indexes belong to the same report.
    std::vector<TXmlErrorType> Types;
    std::vector<String> Related;
    bool StopAtFirst = false;
    bool GoOnAlways = false;
    void OnError(TObject*, TDomError* e, bool& go) {
        Types.push_back(e->RelatedException());
        // The name is stored instead of the node pointer, so an entry stays readable after its
        // document is freed. A report without a node gives an empty name.
        Related.push_back(e->RelatedNode() ? e->RelatedNode()->NodeName() : String());
        if (StopAtFirst) go = false;
        // Applied last, so this flag wins if both are set.
        if (GoOnAlways) go = true;
    }
    bool Has(TXmlErrorType t) const { return std::find(Types.begin(), Types.end(), t) != Types.end(); }
};

// Reads the resource named by the last segment of its system identifier from the test's folder.
class TFolderResolver : public TCustomResourceResolver {
public:
    explicit TFolderResolver(const fs::path& dir) : TCustomResourceResolver(nullptr), FDir(dir) {}
    // Answers nullptr when the file cannot be opened; the case with missing.dtd depends on this to
    // get its report of an unresolvable subset. The resolver keeps no pointer to a stream it
    // returns.
    TStream* ResolveResource(const String&, String&, String& systemId) override {
        const String name = systemId.substr(systemId.find_last_of(u'/') + 1);
        // Binary mode hands the engine the exact bytes, without line end translation.
        std::ifstream in(FDir / ToUtf8(name), std::ios::binary);
        if (!in) return nullptr;
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return new TBytesStream(TBytes(bytes.begin(), bytes.end()));
    }

private:
    fs::path FDir;
};

// Gives each test a folder for external subsets, an implementation that reports to the log and
// resolves from that folder, and one current document. A test writes its files first, then calls
// Validate and looks at the verdict, the reports and the tree.
class Validation : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeRtlZideParsers();
        // The process id keeps test programs that run at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("kb_validation_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        impl = new TDomImplementation(nullptr);
        impl->OnError = TDomErrorEvent(&reports, &TReports::OnError);
        resolver = new TFolderResolver(dir);
        impl->SetResourceResolver(resolver);
    }
    // The order matters: the document goes while the implementation it was parsed with still
    // exists, and the resolver goes after the implementation that was given its pointer. Left to
    // the member destructor, the document would be freed too late.
    void TearDown() override {
        doc.reset();
        delete impl;
        delete resolver;
        fs::remove_all(dir);
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before a
    // validation reads it.
    void File(const std::string& name, const std::string& text) { std::ofstream(dir / name) << text; }
    // Replaces the current document, so node pointers taken from the previous one are no longer
    // valid. The returned pointer stays owned by the fixture.
    TDomDocument* Parse(const String& xml) {
        TXmlToDomParser parser(nullptr);
        parser.SetDOMImpl(impl);
        TXmlInputSource source(xml, String(), u"file:///doc.xml", 4096, String(), false, 0, 0, 0, 0, 1);
        doc.reset(parser.Parse(&source));
        // Cleared after parsing, so the log afterwards holds just what validation reports. Tests
        // that also want the reports of the parser must call it themselves.
        reports.Types.clear();
        reports.Related.clear();
        return doc.get();
    }
    // The verdict and the log are separate results, since a warning can be reported for a document
    // that is still valid. A document the parser refuses throws before validation begins.
    bool Validate(const String& xml, TDomEntityResolveOption opt = erReplace) {
        Parse(xml);
        return doc->ValidationAgent()->ValidateDocument(opt);
    }

    fs::path dir;
    TReports reports;
    TDomImplementation* impl = nullptr;
    TFolderResolver* resolver = nullptr;
    std::unique_ptr<TDomDocument> doc;
};

} // namespace

TEST_F(Validation, AValidDocumentWithInternalAndExternalSubsets) {
    // The parameter entity switches the first conditional section on. The ignored section contains
    // a nested one, so its end must be found by counting openings: stopping at the first ]]> would
    // leave stray text behind. If its content were read, amount would be declared a second time,
    // as EMPTY.
    File("bank.dtd", "<?xml version='1.0' encoding='UTF-8'?>\n"
                     "<!ENTITY % amounts 'INCLUDE'>\n"
                     "<![%amounts;[ <!ELEMENT amount (#PCDATA)> <!ATTLIST amount cur NMTOKEN #FIXED 'EUR'> ]]>\n"
                     "<![IGNORE[ <!ELEMENT amount EMPTY> <![INCLUDE[ ]]> ]]>\n"
                     "<!ENTITY % rowModel '(id, amount, note?)'>\n"
                     "<!ELEMENT row %rowModel;>\n"
                     "<!ATTLIST row key ID #REQUIRED ref IDREF #IMPLIED refs IDREFS #IMPLIED kind (a|b) 'a'>\n"
                     "<!ELEMENT id (#PCDATA)>\n"
                     "<!ELEMENT note (#PCDATA|em)*>\n"
                     "<!ELEMENT em EMPTY>\n"
                     "<!NOTATION png SYSTEM 'image/png'>\n"
                     "<!ENTITY logo SYSTEM 'logo.png' NDATA png>\n");
    // The internal subset relies on both sides: a parameter entity supplies the whole declaration
    // of bank, and the logo attribute names an unparsed entity declared in the external file. The
    // value ' EUR ' meets the fixed 'EUR' because NMTOKEN values are trimmed before comparison.
    const String xml = u"<!DOCTYPE bank SYSTEM 'bank.dtd' [\n"
                       u"<!ENTITY % rows '<!ELEMENT bank (row+)>'> %rows;\n"
                       u"<!ENTITY company 'Kelvara <em/> banka'>\n"
                       u"<!ATTLIST bank logo ENTITY #IMPLIED xml:space (default|preserve) 'preserve'>\n"
                       u"]>\n"
                       u"<bank logo='logo'>\n"
                       u" <row key='r1' refs='r1  r2'><id>1</id><amount cur=' EUR '>10</amount></row>\n"
                       u" <row key='r2' ref='r1' kind='b'><id>2</id><amount>5</amount><note>&company; a.s.</note></row>\n"
                       u"</bank>";
    // On failure the message shows how many reports came and the number of the first one.
    EXPECT_TRUE(Validate(xml)) << reports.Types.size() << " " << (reports.Types.empty() ? 0 : reports.Types[0]);
    EXPECT_TRUE(reports.Types.empty());
    // the table of IDs serves the document, defaults were added, references replaced
    ASSERT_NE(doc->GetElementById(u"r2"), nullptr);
    EXPECT_EQ(doc->GetElementById(u"r2")->GetAttributeNormalizedValue(u"ref"), u"r1");
    TDomElement* root = doc->DocumentElement();
    EXPECT_EQ(root->GetAttributeNormalizedValue(u"xml:space"), u"preserve");
    TDomElement* firstRow = static_cast<TDomElement*>(root->GetElementsByTagName(u"row")->Item(0));
    EXPECT_EQ(firstRow->GetAttributeNormalizedValue(u"kind"), u"a");
    // The two blanks between the names collapse to one in the node's value itself, because IDREFS
    // is a tokenized type.
    EXPECT_EQ(firstRow->GetAttributeNode(u"refs")->NodeValue(), u"r1 r2");
    TDomNode* note = root->GetElementsByTagName(u"note")->Item(0);
    // With references replaced, the note starts directly with the entity's text and no reference
    // node stands in between.
    EXPECT_EQ(note->FirstChild()->NodeType(), ntText_Node);
    // The two blanks in a row are right: the entity text has one on each side of the empty em
    // element, which adds no text of its own.
    EXPECT_EQ(note->TextContent(), u"Kelvara  banka a.s.");
    EXPECT_EQ(root->GetElementsByTagName(u"em")->Length(), 1);
    // the model knows where each declaration came from
    EXPECT_EQ(doc->ValidationAgent()->FindElementDecl(u"row")->Origin(), DTD_EXTERNALLY_DECLARED);
    EXPECT_EQ(doc->ValidationAgent()->FindEntityDecl(u"company")->Origin(), DTD_INTERNALLY_DECLARED);
    // A model of #PCDATA alone counts as mixed content, with no element names admitted.
    EXPECT_EQ(doc->ValidationAgent()->FindElementDecl(u"amount")->ContentType(), DTD_MIXED_CONTENTTYPE);
}

TEST_F(Validation, ProblemsOfTheDocumentAreReportedByType) {
    // Each document is meant to show one kind of problem. Some rows differ from a valid document
    // in a small point: a blank written as &#32; counts as character data where a plain blank
    // would be allowed, a comment is already content for an EMPTY element, and ' x' fails against
    // the fixed 'x' because CDATA values are not trimmed.
    struct Case {
        const char16_t* xml;
        TXmlErrorType expected;
    } cases[] = {
        {u"<!DOCTYPE d [<!ELEMENT d EMPTY>]><e/>", ET_WRONG_ROOT_ELEMENT_TYPE},
        {u"<!DOCTYPE d [<!ELEMENT d (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><d><b/><a/></d>",
         ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_CHILD_ELEMENT_TYPE},
        {u"<!DOCTYPE d [<!ELEMENT d (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY>]><d><a/>&#32;<b/></d>",
         ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_PCDATA_WHERE_ELEMENT_ONLY},
        {u"<!DOCTYPE d [<!ELEMENT d (a)><!ELEMENT a EMPTY>]><d><![CDATA[ ]]><a/></d>",
         ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_CDATA_SECTION_WHERE_ELEMENT_ONLY},
        {u"<!DOCTYPE d [<!ELEMENT d EMPTY>]><d><!--c--></d>", ET_ELEMENT_DECLARED_EMPTY_HAS_CONTENT},
        {u"<!DOCTYPE d [<!ELEMENT d (#PCDATA)><!ELEMENT a EMPTY>]><d>x<a/></d>",
         ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_ELEMENT_WHERE_PCDATA_ONLY},
        {u"<!DOCTYPE d [<!ELEMENT d (#PCDATA|a)*><!ELEMENT a EMPTY>]><d><b/></d>", ET_UNDEFINED_ELEMENT_TYPE},
        {u"<!DOCTYPE d [<!ELEMENT d EMPTY><!ATTLIST d a CDATA #FIXED 'x'>]><d a=' x'/>", ET_FIXED_ATTRIBUTE_MISMATCH},
        {u"<!DOCTYPE d [<!ELEMENT d EMPTY><!ATTLIST d a CDATA #REQUIRED>]><d/>", ET_REQUIRED_ATTRIBUTE_NOT_SPECIFIED},
        {u"<!DOCTYPE d [<!ELEMENT d EMPTY>]><d a='1'/>", ET_UNDEFINED_ATTRIBUTE},
        {u"<!DOCTYPE d [<!ELEMENT d (e*)><!ELEMENT e EMPTY><!ATTLIST e i ID #IMPLIED>]><d><e i='x'/><e i='x'/></d>",
         ET_DUPLICATE_ID_VALUE},
        {u"<!DOCTYPE d [<!ELEMENT d EMPTY><!ATTLIST d r IDREF #IMPLIED>]><d r='nowhere'/>",
         ET_TARGET_ID_VALUE_NOT_FOUND},
        {u"<!DOCTYPE d [<!ELEMENT d EMPTY><!ATTLIST d k (a|b) #IMPLIED>]><d k='c'/>", ET_ATTRIBUTE_TYPE_MISMATCH},
        {u"<!DOCTYPE d [<!ELEMENT d EMPTY><!ATTLIST d e ENTITY #IMPLIED>]><d e='none'/>",
         ET_UNDEFINED_TARGET_UNPARSED_ENTITY},
        {u"<!DOCTYPE d [<!ELEMENT d ANY>]><d>&nothing;</d>", ET_UNDEFINED_ENTITY_WFC},
        {u"<!DOCTYPE d SYSTEM 'missing.dtd'><d/>", ET_UNRESOLVABLE_EXTERNAL_SUBSET},
        {u"<d/>", ET_DOCTYPE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Validate(c.xml)) << ToUtf8(c.xml);
        // Looks for the expected type among the reports, so further reports that follow from the
        // same problem do not fail the case.
        EXPECT_TRUE(reports.Has(c.expected)) << ToUtf8(c.xml) << " got " << reports.Types.size();
    }
    // a document without DTD: every element and attribute is undeclared
    EXPECT_FALSE(Validate(u"<d a='1'><e/></d>"));
    // Compares the whole list, which fixes the order too: the missing DTD, then d, then its
    // attribute a, then the child e.
    EXPECT_EQ(reports.Types, (std::vector<TXmlErrorType>{ET_DOCTYPE_NOT_FOUND, ET_UNDEFINED_ELEMENT_TYPE,
                                                         ET_UNDEFINED_ATTRIBUTE, ET_UNDEFINED_ELEMENT_TYPE}));
    EXPECT_EQ(doc->GetElementById(u"x"), nullptr);
}

TEST_F(Validation, StandaloneDocumentsMeetTheRulesOfExternalDeclarations) {
    // The element declarations and the default for t both come from outside the document, which is
    // what the standalone rules are about.
    File("ext.dtd", "<!ELEMENT d (a,b)><!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ATTLIST a t CDATA 'x'>");
    const String head = u"<?xml version='1.0' standalone='yes'?><!DOCTYPE d SYSTEM 'ext.dtd'>";
    // The rows that write t='x' do so to keep the report about the default out of their lists. The
    // last row leaves t out, so its value would have to come from the external declaration, and
    // that is the report it expects.
    struct Case {
        const char16_t* body;
        std::vector<TXmlErrorType> expected;
    } cases[] = {
        {u"<d><a t='x'/>\n<b/></d>", {ET_WHITESPACE_IN_EXT_ELEMENT_CONTENT_IN_STANDALONE_DOC}},
        // the first text that element content refuses, in document order, is the one reported
        {u"<d> <a t='x'/><![CDATA[c]]><b/></d>", {ET_WHITESPACE_IN_EXT_ELEMENT_CONTENT_IN_STANDALONE_DOC}},
        {u"<d><![CDATA[c]]> <a t='x'/><b/></d>", {ET_ELEMENT_CONTENT_MODEL_MISMATCH_WITH_CDATA_SECTION_WHERE_ELEMENT_ONLY}},
        {u"<d><a/><b/></d>", {ET_UNSPECIFIED_EXT_ATTR_IN_STANDALONE_DOC}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Validate(head + c.body)) << ToUtf8(c.body);
        // Exact equality means one report per document: a second one for the later blank or CDATA
        // section would fail.
        EXPECT_EQ(reports.Types, c.expected) << ToUtf8(c.body);
    }
}

TEST_F(Validation, ContentModelsMatchGreedily) {
    // Ends in the middle of the declaration of d; each case adds its model and the closing
    // characters.
    const String dtd = u"<!DOCTYPE d [<!ELEMENT a EMPTY><!ELEMENT b EMPTY><!ELEMENT d ";
    // In (a*, a) with two a elements, a* takes both and nothing is left for the last particle, so
    // the document is rejected. In (a | (a, b)) the first alternative takes a, and b is left over.
    // A group that fails halfway does give back what it took: in ((a, b)?, a) with a single a, the
    // optional group finds no b, matches nothing, and the a serves the last particle.
    struct Case {
        const char16_t* model;
        const char16_t* children;
        bool valid;
    } cases[] = {
        // a particle takes all it can; models that are not deterministic reject what a later one needed
        {u"(a*, a)", u"<a/><a/>", false},  {u"(a?, a)", u"<a/>", false},   {u"(a?, a)", u"", false},
        {u"(a | (a, b))", u"<a/><b/>", false}, {u"(a, b)+", u"<a/><b/><a/><b/>", true},
        {u"(a, b)+", u"<a/><b/><a/>", false}, {u"((a|b)*, b)", u"<b/><a/><b/>", false},
        {u"(a?, b)", u"<b/>", true}, {u"((a|b)*)", u"<b/><a/><b/>", true},
        {u"((a, b)?, a)", u"<a/>", true}, {u"(a, (b | a)*, b)", u"<a/><a/><b/><b/>", false},
        {u"((a, b) | b)+", u"<b/><a/><b/>", true}, {u"((a | b)?)", u"", true},
    };
    for (const Case& c : cases) {
        const String xml = dtd + c.model + u">]><d>" + c.children + u"</d>";
        EXPECT_EQ(Validate(xml), c.valid) << ToUtf8(xml);
    }
    // a model nested deeper than a stack would hold levels of calls is matched all the same
    const size_t depth = 100000;
    // Puts 100000 pairs of parentheses around "a, b". Both the right and the wrong order of
    // children are tried, so a fixed answer for deep models would be noticed.
    const String deep = String(depth, u'(') + u"a, b" + String(depth, u')');
    EXPECT_TRUE(Validate(dtd + deep + u">]><d><a/><b/></d>"));
    EXPECT_FALSE(Validate(dtd + deep + u">]><d><b/><a/></d>"));
    EXPECT_FALSE(Validate(dtd + u"(a | (a, b))>]><d><a/><b/></d>"));
    // Applies to the validation just before it, since each call clears the log.
    EXPECT_TRUE(reports.Has(ET_NONDETERMINISTIC_ELEMENT_CONTENT_MODEL));
}

TEST_F(Validation, TheDtdItselfIsChecked) {
    // The column valid is kept apart from the report because they need not agree: the unusual
    // xml:space declaration is reported, yet the document stays valid.
    struct Case {
        const char16_t* decls;
        TXmlErrorType expected;
        bool valid;
    } cases[] = {
        {u"<!ATTLIST d i ID 'x'>", ET_ID_NEITHER_IMPLIED_NOR_REQUIRED, false},
        {u"<!ATTLIST d i ID #IMPLIED j ID #IMPLIED>", ET_DUPLICATE_ID_ON_ELEMENT_TYPE, false},
        {u"<!ATTLIST d n NOTATION (x) #IMPLIED>", ET_UNDEFINED_NOTATION, false},
        {u"<!ATTLIST d k (a|b|a) #IMPLIED>", ET_DUPLICATE_ENUMERATION_TOKEN, false},
        {u"<!ATTLIST d k (a|b) 'c'>", ET_ATTRIBUTE_DEFAULT_TYPE_MISMATCH, false},
        {u"<!ATTLIST d xml:space (keep) #IMPLIED>", ET_XML_SPACE_ATTRIBUTE_ERRONEOUS_VALUE_DECLARED, true},
        {u"<!ENTITY u SYSTEM 'u.bin' NDATA nowhere>", ET_UNDEFINED_NOTATION, false},
        {u"<!ATTLIST d a CDATA '&late;'><!ENTITY late 'x'>", ET_ENTITY_REFERENCED_BEFORE_DECLARED_WFC, false},
        {u"<!ELEMENT e (#PCDATA|a|a)*><!ELEMENT a EMPTY>", ET_DUPLICATE_NAME_IN_MIXED_CONTENT, false},
    };
    for (const Case& c : cases) {
        // The element d is declared properly and used correctly in each row, so the expected
        // report comes from the added declarations.
        const String xml = String(u"<!DOCTYPE d [<!ELEMENT d EMPTY>") + c.decls + u"]><d/>";
        EXPECT_EQ(Validate(xml), c.valid) << ToUtf8(xml);
        EXPECT_TRUE(reports.Has(c.expected)) << ToUtf8(xml);
    }
    // the default that refers to a later entity is not added either
    Validate(u"<!DOCTYPE d [<!ELEMENT d EMPTY><!ATTLIST d a CDATA '&late;'><!ENTITY late 'x'>]><d/>");
    // The missing attribute shows that a default whose expansion failed is left out altogether,
    // not added empty or with the raw reference.
    EXPECT_FALSE(doc->DocumentElement()->HasAttribute(u"a"));
}

TEST_F(Validation, EntityReferencesAreReplacedOrExpanded) {
    // The entity e contains an element and a reference to another entity, so replacing it has to
    // build a subtree and resolve a second level.
    const String xml = u"<!DOCTYPE d [<!ELEMENT d (#PCDATA|b)*><!ELEMENT b (#PCDATA)>"
                       u"<!ENTITY inner 'in'><!ENTITY e 'x<b>&inner;</b>y'>]><d>a&e;z</d>";
    ASSERT_TRUE(Validate(xml, erExpand));
    // The children are the text "a", the reference and the text "z", so the reference is at index
    // 1.
    TDomNode* ref = doc->DocumentElement()->ChildNodes()->Item(1);
    ASSERT_EQ(ref->NodeType(), ntEntity_Reference_Node);
    // The content under a reference node is read-only, so it cannot be edited apart from the
    // entity it stands for.
    EXPECT_TRUE(ref->FirstChild()->IsReadonly());
    EXPECT_EQ(ref->TextContent(), u"xiny");
    ASSERT_TRUE(Validate(xml, erReplace));
    TDomElement* root = doc->DocumentElement();
    // The text on either side is joined with the text of the entity: "ax", the element b and "yz"
    // make three children, not five.
    EXPECT_EQ(root->ChildNodes()->Length(), 3);
    EXPECT_EQ(root->FirstChild()->NodeValue(), u"ax");
    EXPECT_EQ(root->TextContent(), u"axinyz");
    // recursion and billion laughs stay bounded while references are replaced
    String laughs = u"<!ENTITY l0 'ha'>";
    // Each entity refers ten times to the one before, so l9 would stand for 10^9 copies of 'ha',
    // about two thousand million characters.
    for (int i = 1; i <= 9; ++i) {
        String v;
        for (int k = 0; k < 10; ++k) v += u"&l" + IntToStr(i - 1) + u";";
        laughs += u"<!ENTITY l" + IntToStr(i) + u" '" + v + u"'>";
    }
    EXPECT_FALSE(Validate(u"<!DOCTYPE d [<!ELEMENT d ANY>" + laughs + u"]><d>&l9;</d>"));
    // No entity here refers to itself, but the excessive expansion is reported with the same type
    // as a true cycle.
    EXPECT_TRUE(reports.Has(ET_RECURSIVE_REFERENCE));
}

TEST_F(Validation, AnEntityThatBeginsWithZeroWidthNoBreakSpaceKeepsIt) {
    // U+FEFF is an ordinary character of the replacement text, not a byte-order mark
    for (TDomEntityResolveOption opt : {erReplace, erExpand}) {
        ASSERT_TRUE(Validate(u"<!DOCTYPE d [<!ELEMENT d (#PCDATA)><!ENTITY e '&#xFEFF;a&#xFEFF;'>]><d>&e;&e;</d>", opt));
        // Each reference yields three characters, the first and the last being U+FEFF. Using the
        // entity twice checks the character at the start of the text and again in the middle,
        // where the two copies meet.
        EXPECT_EQ(doc->DocumentElement()->TextContent(), u"\uFEFFa\uFEFF\uFEFFa\uFEFF");
    }
}

TEST_F(Validation, AReportAnsweredFalseStopsTheRun) {
    // From here on the handler answers each report with false.
    reports.StopAtFirst = true;
    EXPECT_FALSE(Validate(u"<!DOCTYPE d [<!ELEMENT d EMPTY>]><d a='1' b='2'><x/></d>"));
    // The attributes a and b are both undeclared and x stands in an EMPTY element, yet nothing
    // follows the first report.
    EXPECT_EQ(reports.Types.size(), 1u);
    // the warning that there is no DTD, answered false, ends the run with the verdict still true
    EXPECT_TRUE(Validate(u"<d/>"));
    // With the default answer the same document goes on to the undeclared element and is invalid.
    // Here the run ends before that check, so a true verdict after a stop does not mean the
    // document was fully checked.
    EXPECT_EQ(reports.Types, std::vector<TXmlErrorType>{ET_DOCTYPE_NOT_FOUND});
}

TEST_F(Validation, AStopIsHonouredBelowUndeclaredElementsAndAFailedValueIsKept) {
    // the fatal error of a reference below an undeclared element ends the run as everywhere else
    EXPECT_FALSE(Validate(u"<!DOCTYPE d [<!ELEMENT d ANY>]><d><u>&nothing;<v/></u></d>"));
    // The handler does not change the answer here, so the fatal error ends the run by itself: the
    // undeclared v after the reference is not reported, while the undeclared u before it did not
    // stop anything.
    EXPECT_EQ(reports.Types, (std::vector<TXmlErrorType>{ET_UNDEFINED_ELEMENT_TYPE, ET_UNDEFINED_ENTITY_WFC}));
    // a value whose expansion failed is not replaced by the part expanded before the failure
    reports.GoOnAlways = true;
    EXPECT_FALSE(Validate(u"<!DOCTYPE d [<!ELEMENT d EMPTY><!ATTLIST d a CDATA #IMPLIED>]><d a='x&nothing;y'/>"));
    EXPECT_TRUE(reports.Has(ET_UNDEFINED_ENTITY_WFC));
    // The run was forced past the failure, and the node still has the value as written, not a
    // shortened "x".
    EXPECT_EQ(doc->DocumentElement()->GetAttributeNode(u"a")->NodeValue(), u"x&nothing;y");
}

TEST_F(Validation, ParameterEntitiesOfAnExternalSubsetStayBounded) {
    // each parameter entity refers ten times to the one before, in entity values and between declarations
    std::string dtd = "<!ENTITY % l0 'ha'>";
    // Builds the tenfold chain from parameter entities; l9 would again be 10^9 copies of the first
    // text.
    for (int i = 1; i <= 9; ++i) {
        std::string v;
        for (int k = 0; k < 10; ++k) v += "%l" + std::to_string(i - 1) + ";";
        dtd += "<!ENTITY % l" + std::to_string(i) + " '" + v + "'>";
    }
    // The chain is used inside an entity value, which XML permits for parameter entities in the
    // external subset but not in the internal one, so these declarations are in files.
    File("laughs.dtd", dtd + "<!ENTITY e '%l9;'><!ELEMENT d ANY>");
    // &#37; is the percent sign. Writing it this way delays the inner reference: a is declared
    // with the text "%b;", and b is looked up when %a; is read, by which time it exists. It leads
    // back to a and closes the loop.
    File("loop.dtd", "<!ENTITY % a '&#37;b;'><!ENTITY % b '&#37;a;'>%a;<!ELEMENT d ANY>");
    EXPECT_FALSE(Validate(u"<!DOCTYPE d SYSTEM 'laughs.dtd'><d/>"));
    EXPECT_FALSE(Validate(u"<!DOCTYPE d SYSTEM 'loop.dtd'><d/>"));
    // Concerns the looping file alone, because the second validation cleared the reports of the
    // first.
    EXPECT_TRUE(reports.Has(ET_RECURSIVE_REFERENCE));
}

// U+FEFF is no byte-order mark inside a document: before a declaration of the internal subset or of a
// parameter entity's text it is refused wherever it stands, first character or not.
TEST_F(Validation, ZeroWidthNoBreakSpaceBeforeADeclarationIsRefusedWhereverItStands) {
    // what becomes of a document: refused by the parser or by validation, with the reports given
    auto outcome = [this](const String& xml) {
        // Everything that happened goes into one string, for example a verdict followed by the
        // numbers of the reported types, so two documents can be compared in a single check.
        std::string what;
        // Cleared before parsing, unlike in Parse, so that reports from the parser count as part
        // of the outcome.
        reports.Types.clear();
        try {
            TXmlToDomParser parser(nullptr);
            parser.SetDOMImpl(impl);
            TXmlInputSource source(xml, String(), u"file:///doc.xml", 4096, String(), false, 0, 0, 0, 0, 1);
            doc.reset(parser.Parse(&source));
            what = doc->ValidationAgent()->ValidateDocument(erReplace) ? "valid" : "invalid";
        } catch (const EParserException&) {
            // A refusal by the parser is an outcome to compare and not a test failure. The fixture
            // then still holds the previous document.
            what = "not parsed";
        }
        for (TXmlErrorType t : reports.Types) what += " " + std::to_string(static_cast<int>(t));
        return what;
    };
    // The two texts differ in the position of a blank, so equal outcomes show that being the first
    // character gives U+FEFF no special treatment.
    struct Case {
        const char16_t* Refused;  // U+FEFF first
        const char16_t* Baseline; // U+FEFF after a blank
    };
    // The character is tried directly in the internal subset and at the start of a parameter
    // entity's text, with and without a blank before the reference.
    const Case cases[] = {
        {u"<!DOCTYPE r [\uFEFF<!ELEMENT r ANY>]><r/>", u"<!DOCTYPE r [ \uFEFF<!ELEMENT r ANY>]><r/>"},
        {u"<!DOCTYPE r [<!ENTITY % p '&#xFEFF;<!ELEMENT r ANY>'> %p;]><r/>",
         u"<!DOCTYPE r [<!ENTITY % p ' &#xFEFF;<!ELEMENT r ANY>'> %p;]><r/>"},
        {u"<!DOCTYPE r [<!ENTITY % p '&#xFEFF;<!ELEMENT r ANY>'>%p;]><r/>",
         u"<!DOCTYPE r [<!ENTITY % p ' &#xFEFF;<!ELEMENT r ANY>'>%p;]><r/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Refused));
        const std::string baseline = outcome(c.Baseline);
        // Without this check the pair could agree because both were accepted. Five characters are
        // enough to tell "valid" from "invalid" and "not parsed".
        EXPECT_NE(baseline.substr(0, 5), "valid");
        EXPECT_EQ(outcome(c.Refused), baseline);
    }
    // a declaration made in the tree is read the same way when the document is validated
    auto madeInTree = [this](const String& subset) {
        // Starts from a document without a DTD and puts the declaration before the root, so the
        // parser never sees the subset and validation is the first to read it. Parse has already
        // cleared the log.
        Parse(u"<r/>");
        doc->InsertBefore(TDomDocumentTypeDecl::Create(doc.get(), u"r", u"", u"", subset), doc->DocumentElement());
        const bool valid = doc->ValidationAgent()->ValidateDocument(erReplace);
        std::string what = valid ? "valid" : "invalid";
        for (TXmlErrorType t : reports.Types) what += " " + std::to_string(static_cast<int>(t));
        return what;
    };
    {
        const std::string baseline = madeInTree(u" \uFEFF<!ELEMENT r ANY>");
        EXPECT_NE(baseline.substr(0, 5), "valid");
        EXPECT_EQ(madeInTree(u"\uFEFF<!ELEMENT r ANY>"), baseline);
        // The control case: the refusals above come from the character and not from the way the
        // declaration was made.
        EXPECT_EQ(madeInTree(u"<!ELEMENT r ANY>"), "valid");
    }
    // without the character the same declarations are sound
    EXPECT_EQ(outcome(u"<!DOCTYPE r [<!ELEMENT r ANY>]><r/>"), "valid");
    EXPECT_EQ(outcome(u"<!DOCTYPE r [<!ENTITY % p '<!ELEMENT r ANY>'>%p;]><r/>"), "valid");
}

// A character reference to something that is no XML character (U+0000 first of all) in an entity value is a
// bad entity value, as a reference that is no reference at all: the engine reports it, and no conversion
// error of its own escapes, whether the declaration is read with the document or from a tree.
TEST_F(Validation, AnEntityValueReferringToNoCharacterIsReported) {
    // Adds the reported type numbers to the verdict, so equal strings mean the same verdict and
    // the same reports in the same order.
    auto withReports = [this](std::string what) {
        for (TXmlErrorType t : reports.Types) what += " " + std::to_string(static_cast<int>(t));
        return what;
    };
    // Clears the log before parsing, because a bad entity value is already refused there and its
    // report has to be part of the result.
    auto parsed = [&](const String& subset) {
        reports.Types.clear();
        try {
            TXmlToDomParser parser(nullptr);
            parser.SetDOMImpl(impl);
            TXmlInputSource source(u"<!DOCTYPE r [" + subset + u"]><r/>", String(), u"file:///doc.xml", 4096,
                                   String(), false, 0, 0, 0, 0, 1);
            doc.reset(parser.Parse(&source));
            return withReports(doc->ValidationAgent()->ValidateDocument(erReplace) ? "valid" : "invalid");
        } catch (const EParserException&) {
            return withReports("not parsed");
        }
    };
    // Takes the other way to the same subset: it is attached as a node to a parsed document, so
    // the bad value is met during validation.
    auto madeInTree = [&](const String& subset) {
        Parse(u"<r/>");
        doc->InsertBefore(TDomDocumentTypeDecl::Create(doc.get(), u"r", u"", u"", subset), doc->DocumentElement());
        return withReports(doc->ValidationAgent()->ValidateDocument(erReplace) ? "valid" : "invalid");
    };
    // Covers general and parameter entities. Neither is referred to in the document, so a report
    // must come from reading the declaration itself.
    for (const char16_t* decl : {u"<!ELEMENT r ANY><!ENTITY e '@'>", u"<!ELEMENT r ANY><!ENTITY % e '@'>"}) {
        auto with = [&](const String& value) {
            String subset = decl;
            // Puts the value in place of the single '@' in the declaration.
            return subset.replace(subset.find(u'@'), 1, value);
        };
        // The text &#xZZ; has no valid digits, so it sets the standard for a bad value on both
        // ways.
        const std::string parsedBaseline = parsed(with(u"&#xZZ;"));
        const std::string treeBaseline = madeInTree(with(u"&#xZZ;"));
        // The trailing blank is part of the check: it is there when at least one report number
        // follows, so a silent refusal would fail.
        ASSERT_EQ(parsedBaseline.substr(0, 11), "not parsed ");
        ASSERT_EQ(treeBaseline.substr(0, 8), "invalid ");
        // The values include zero in several spellings, a control character, a noncharacter, a
        // surrogate, the number just above the Unicode range and one too large for 32 bits. The
        // form "a&#1;" puts the reference after ordinary text.
        for (const char16_t* value : {u"&#0;", u"&#x0;", u"&#0000;", u"a&#1;", u"&#xFFFE;", u"&#xD800;", u"&#x110000;",
                                      u"&#99999999999;"}) {
            SCOPED_TRACE(ToUtf8(with(value)));
            EXPECT_EQ(parsed(with(value)), parsedBaseline);
            EXPECT_EQ(madeInTree(with(value)), treeBaseline);
        }
        // The counterpart: references to real characters, one of them the first code point beyond
        // U+FFFF, must still be accepted.
        EXPECT_EQ(parsed(with(u"&#65;&#x10000;")), "valid");
    }
}
