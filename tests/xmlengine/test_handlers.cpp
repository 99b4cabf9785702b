// Handlers and readers seen through the signals they pass on.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "ZideTestSupport.h"
#include "xmlengine/uRtlZideDocuments.h"
#include "xmlengine/uRtlZideElements.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideUtils.h"
#include "xmlengine/uRtlZideValidationAgent.h"

namespace {

// Writes each signal it receives as one short line.
class TRecorder : public TXmlCustomHandler {
public:
    // Every signal adds exactly one line and one column, so equal indexes belong together for as
    // long as neither vector is cleared alone.
    std::vector<String> Lines;
    std::vector<Int64> Columns;
    // Signals that carry values are recognised by cast and written with a short mark in front;
    // those without values are tested by type and written as a fixed word.
    void ProcessSignal(TXmlSignal* s) override {
        Columns.push_back(s->StartColumnNumber());
        if (auto* x = dynamic_cast<TXmlStartElementSignal*>(s)) return Add(u"<" + x->TagName());
        if (auto* x = dynamic_cast<TXmlEndElementSignal*>(s)) return Add(u"</" + x->TagName());
        if (auto* x = dynamic_cast<TXmlAttributeSignal*>(s)) return Add(u"@" + x->Name() + u"=" + x->Value());
        // Text made from a character reference gets "#" and other text "t:", so the two can be
        // told apart in the expected strings.
        if (auto* x = dynamic_cast<TXmlPCDATASignal*>(s))
            return Add(String(x->CharRefGenerated() ? u"#" : u"t:") + x->Data());
        if (auto* x = dynamic_cast<TXmlStartPrefixMappingSignal*>(s))
            return Add(u"+" + x->Prefix() + u"=" + x->NamespaceUri());
        // The default namespace has an empty prefix, so its end is written as a lone "-".
        if (auto* x = dynamic_cast<TXmlEndPrefixMappingSignal*>(s)) return Add(u"-" + x->Prefix());
        if (auto* x = dynamic_cast<TXmlProcessingInstructionSignal*>(s))
            return Add(u"?" + x->Target() + u"|" + x->Data() + u"|");
        if (auto* x = dynamic_cast<TXmlDoctypeSignal*>(s)) return Add(u"!" + x->DoctypeName());
        if (auto* x = dynamic_cast<TXmlCommentSignal*>(s)) return Add(u"c:" + x->Data());
        if (auto* x = dynamic_cast<TXmlEntityRefSignal*>(s)) return Add(u"&" + x->EntityName());
        if (s->Is<TXmlStartDocumentSignal>()) return Add(u"doc");
        if (s->Is<TXmlStartDocumentFragmentSignal>()) return Add(u"frag");
        if (s->Is<TXmlCompletedSignal>()) return Add(u"end");
        if (s->Is<TXmlAbortedSignal>()) return Add(u"abort");
        // A kind not listed above shows up under its class name, so an unexpected signal spoils
        // the comparison and does not go unnoticed.
        Add(s->ClassName());
    }
    void Add(const String& s) { Lines.push_back(s); }
    // Puts one space between the lines. Text that holds spaces is not quoted, so the expected
    // strings contain it as it stands.
    String Joined() const {
        String r;
        for (auto& l : Lines) r += (r.empty() ? u"" : u" ") + l;
        return r;
    }
};

// Collects reports without answering them: the bool parameter stays as it came in, which means
// that a fatal error ends the parse. Tests that want the parse to go on install a handler that
// sets it to true.
class TErrors : public TObject {
public:
    std::vector<TXmlErrorType> Types;
    std::vector<String> Codes;
    std::vector<String> Clues;
    void OnError(TObject*, TDomError* e, bool&) {
        Types.push_back(e->RelatedException());
        Codes.push_back(e->Code());
        Clues.push_back(e->Clue());
    }
};

// Each test gets its own implementation, reader and error collector. Errors reach the collector
// through the implementation and signals go to the handler given to Read, so the two can be
// checked separately.
class ChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        impl = new TDomImplementation(nullptr);
        impl->OnError = TDomErrorEvent(&errors, &TErrors::OnError);
        reader = std::make_unique<TXmlStandardDocReader>(nullptr);
        reader->SetDOMImpl(impl);
    }
    void TearDown() override {
        // The reader was given a pointer to the implementation, so it goes first.
        reader.reset();
        delete impl;
    }
    // Puts first at the head of the chain on each call, so one test can run several chains through
    // the same reader. A null handler is allowed. The result is false when the parse was aborted.
    bool Read(const String& text, TXmlCustomHandler* first, bool fragment = false) {
        reader->SetNextHandler(first);
        TXmlInputSource source(text, String(), String(), 4096, true, 0, 0, 0, 0, 1);
        return fragment ? reader->ParseFragment(&source) : reader->Parse(&source);
    }
    TErrors errors;
    TDomImplementation* impl = nullptr;
    std::unique_ptr<TXmlStandardDocReader> reader;
    TRecorder rec;
};

} // namespace

TEST_F(ChainTest, DocumentReaderSignals) {
    // Each character reference becomes a text signal of its own, even when two stand side by side.
    // The instruction loses the space between target and data but keeps the one before "?>", and
    // &amp; is passed on as an entity reference.
    ASSERT_TRUE(Read(u"<a x = 'v' y=\"w\">&#65;&#x1F600;<?pi   two words ?><e/>&amp;</a>", &rec));
    EXPECT_EQ(rec.Joined(), u"doc <a @x=v @y=w #A #\U0001F600 ?pi|two words | <e </e &amp </a end");
    // an empty-element tag gives both signals the same position
    auto i = std::find(rec.Lines.begin(), rec.Lines.end(), u"<e") - rec.Lines.begin();
    EXPECT_EQ(rec.Columns[i], rec.Columns[i + 1]);
}

TEST_F(ChainTest, StartTagErrorsEndTheTag) {
    // the fatal report is refused: what was emitted stays, the parse aborts
    EXPECT_FALSE(Read(u"<a x='1'y='2' z='3'/>", &rec));
    EXPECT_EQ(rec.Joined(), u"doc <a @x=1 abort");
    ASSERT_EQ(errors.Types.size(), 1u);
    EXPECT_EQ(errors.Types[0], ET_MISSING_WHITE_SPACE);
    // accepted, the tag still ends at the error
    struct TAcceptAll : TObject {
        void OnError(TObject*, TDomError*, bool& go) { go = true; }
    } accept;
    impl->OnError = TDomErrorEvent(&accept, &TAcceptAll::OnError);
    rec.Lines.clear();
    EXPECT_TRUE(Read(u"<a x='1' x='2' y='3'/>", &rec));
    // The second x ends the reading of the tag, so y is lost with it. The element still gets its
    // end signal, and the parse succeeds.
    EXPECT_EQ(rec.Joined(), u"doc <a @x=1 </a end");
}

TEST_F(ChainTest, CharacterReferencesThatFailAreReported) {
    // fatal errors are refused: the parse stops at the first one
    EXPECT_FALSE(Read(u"<a>&#xD800;</a>", &rec));
    ASSERT_EQ(errors.Types.size(), 1u);
    EXPECT_EQ(errors.Types[0], ET_INVALID_CHAR_REF);
    // The report carries the whole reference as it was written, from "&" to ";".
    EXPECT_EQ(errors.Codes[0], u"&#xD800;");
    EXPECT_EQ(rec.Lines.back(), u"abort");
    // with an application that accepts everything the parse goes on without a text signal
    struct TAcceptAll : TObject {
        void OnError(TObject*, TDomError*, bool& go) { go = true; }
    } accept;
    impl->OnError = TDomErrorEvent(&accept, &TAcceptAll::OnError);
    rec.Lines.clear();
    // 110000 is one past the highest code point, 10FFFF. The refused reference leaves no trace,
    // and the text after it arrives as usual.
    EXPECT_TRUE(Read(u"<a>&#x110000;b</a>", &rec));
    EXPECT_EQ(rec.Joined(), u"doc <a t:b </a end");
    // without digits: a hexadecimal reference stands for U+0000, which the text's check refuses first;
    // a decimal one is no number
    impl->OnError = TDomErrorEvent(&errors, &TErrors::OnError);
    // This handler sits between reader and recorder and adds the character check that one of the
    // two cases depends on.
    TXmlWFTestHandler wf(nullptr);
    wf.SetNextHandler(&rec);
    struct Case {
        const char16_t* Text;
        TXmlErrorType First;
    } cases[] = {{u"<a>&#x;</a>", ET_INVALID_CHARACTER}, {u"<a>&#;</a>", ET_INVALID_CHAR_REF}};
    for (const Case& c : cases) {
        errors.Types.clear();
        EXPECT_FALSE(Read(c.Text, &wf)) << ToUtf8(c.Text);
        ASSERT_FALSE(errors.Types.empty()) << ToUtf8(c.Text);
        // Just the first report is compared, since it shows which check refused the text.
        EXPECT_EQ(errors.Types[0], c.First) << ToUtf8(c.Text);
    }
}

TEST_F(ChainTest, WellformednessHandlerChecksStructure) {
    TXmlWFTestHandler wf(nullptr);
    wf.SetNextHandler(&rec);
    // First is the type of the first report, with ET_NONE for no report at all, and Code the text
    // that goes with it. White space outside the root is accepted, other text is not, and neither
    // is a character reference. With b still open, the end tag of a is reported as having no start
    // tag.
    struct Case {
        const char16_t* Text;
        bool Fragment;
        TXmlErrorType First;
        const char16_t* Code;
    } cases[] = {
        {u"<a/><b/>", false, ET_DOUBLE_ROOT_ELEMENT, u"b"},
        {u"<a/><b/>", true, ET_NONE, u""},
        {u"x<a/>", false, ET_NOT_IN_ROOT_ELEMENT, u"x"},
        {u" <a/>\n", false, ET_NONE, u""},
        {u"&#65;<a/>", false, ET_NOT_IN_ROOT_ELEMENT, u"&#"},
        {u"<a><b></a>", false, ET_MISSING_START_TAG, u"a"},
        {u"", false, ET_ROOT_ELEMENT_NOT_FOUND, u""},
        {u"<a/><!DOCTYPE a>", false, ET_WRONG_ORDER, u"a"},
        {u"<!DOCTYPE a><!DOCTYPE a><a/>", false, ET_DOUBLE_DOCTYPE, u"a"},
    };
    for (const Case& c : cases) {
        errors.Types.clear();
        errors.Codes.clear();
        // The result is not looked at: some rows parse and others do not, and the reports tell
        // them apart.
        Read(c.Text, &wf, c.Fragment);
        TXmlErrorType first = errors.Types.empty() ? ET_NONE : errors.Types[0];
        EXPECT_EQ(first, c.First) << ToUtf8(c.Text);
        if (!errors.Codes.empty()) {
            EXPECT_EQ(errors.Codes[0], c.Code) << ToUtf8(c.Text);
        }
        // The handler must be back at rest after success and failure alike, since the next row
        // uses the same object.
        EXPECT_EQ(wf.ActivityStatus(), asInactive) << ToUtf8(c.Text);
    }
    // a signal before any start signal, and a DTD signal in a document
    std::unique_ptr<TXmlCommentSignal> comment(TXmlSignal::CreateFromLocator<TXmlCommentSignal>(nullptr, nullptr));
    // Outside any document a signal is a misuse of the chain, so it throws and is not reported as
    // an error in the text.
    EXPECT_THROW(wf.ProcessSignal(comment.get()), EParserException);
    std::unique_ptr<TXmlStartDocumentSignal> start(
        TXmlSignal::CreateFromLocator<TXmlStartDocumentSignal>(nullptr, nullptr));
    // Puts the handler into a document, so that the declaration below is refused for its kind and
    // not because nothing was started.
    wf.ProcessSignal(start.get());
    std::unique_ptr<TXmlElementTypeDeclarationSignal> decl(
        TXmlSignal::CreateFromLocator<TXmlElementTypeDeclarationSignal>(nullptr, nullptr));
    // Caught by hand because the message is compared as well as the class.
    try {
        wf.ProcessSignal(decl.get());
        FAIL() << "no exception";
    } catch (const EParserException& e) {
        EXPECT_EQ(e.Message(), u"Internal Parser Exception");
    }
}

TEST_F(ChainTest, WellformednessHandlerAbortedFromAnyInputIsReadyForTheNext) {
    // Takes over the signal it is given and deletes it after the call, so the calls below can pass
    // freshly made ones directly.
    auto send = [](TXmlWFTestHandler& wf, auto* made) {
        std::unique_ptr<std::remove_pointer_t<decltype(made)>> signal(made);
        wf.ProcessSignal(signal.get());
    };
    const struct {
        const char* Name;
        // A function that makes the signal, not the signal itself, because send deletes what it
        // receives.
        std::function<TXmlSignal*()> Start;
        TXmlActivityStatus Status;
    } cases[] = {
        {"document", [] { return TXmlSignal::CreateFromLocator<TXmlStartDocumentSignal>(nullptr, nullptr); },
         asDocActive},
        {"fragment",
         [] { return TXmlSignal::CreateFromLocator<TXmlStartDocumentFragmentSignal>(nullptr, nullptr); },
         asDocFragActive},
        {"external DTD",
         [] { return TXmlSignal::CreateFromLocator<TXmlStartExtDtdSignal>(nullptr, nullptr); },
         asExtDtdActive},
        {"internal DTD",
         [] { return TXmlSignal::CreateFromLocator<TXmlStartIntDtdSignal>(nullptr, nullptr); },
         asIntDtdActive},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TXmlWFTestHandler wf(nullptr);
        rec.Lines.clear();
        wf.SetNextHandler(&rec);
        send(wf, c.Start());
        EXPECT_EQ(wf.ActivityStatus(), c.Status);
        // The abort must bring back the inactive state from each of the four active ones.
        send(wf, TXmlSignal::CreateFromLocator<TXmlAbortedSignal>(nullptr, nullptr));
        EXPECT_EQ(wf.ActivityStatus(), asInactive);
        EXPECT_EQ(rec.Lines.back(), u"abort"); // passed on, so the rest of the chain resets too
        // A handler still in its old state would not take this as the start of a new document.
        send(wf, TXmlSignal::CreateFromLocator<TXmlStartDocumentSignal>(nullptr, nullptr));
        EXPECT_EQ(wf.ActivityStatus(), asDocActive);
        EXPECT_EQ(rec.Lines.back(), u"doc");
    }
}

TEST_F(ChainTest, NamespaceGeneratorOrder) {
    TXmlNamespaceSignalGenerator gen(nullptr);
    gen.SetNextHandler(&rec);
    // The mappings must come before the start tag although they are read from its attributes, so
    // the element is held back until its attributes are known. At the end they close in reverse
    // order: p first, then the default one, written as "-".
    ASSERT_TRUE(Read(u"<a xmlns='u' xmlns:p='v' p:x='1'>t</a>", &gen));
    EXPECT_EQ(rec.Joined(), u"doc +=u +p=v <a @xmlns=u @xmlns:p=v @p:x=1 t:t </a -p - end");

    rec.Lines.clear();
    // Drops the xmlns attributes from the output; the mapping signals made from them still come.
    gen.SetSuppressXmlns(true);
    ASSERT_TRUE(Read(u"<a xmlns:p='v' b='1'/>", &gen));
    EXPECT_EQ(rec.Joined(), u"doc +p=v <a @b=1 </a -p end");

    rec.Lines.clear();
    gen.SetSuppressXmlns(false);
    // The reverse setting: no mapping signals, and the declaration goes through as an ordinary
    // attribute.
    gen.SetPrefixMapping(false);
    ASSERT_TRUE(Read(u"<a xmlns:p='v'/>", &gen));
    EXPECT_EQ(rec.Joined(), u"doc <a @xmlns:p=v </a end");

    std::unique_ptr<TXmlAttributeSignal> stray(TXmlSignal::CreateFromLocator<TXmlAttributeSignal>(nullptr, nullptr));
    // An attribute with no start tag before it belongs to no element, so the generator throws.
    EXPECT_THROW(gen.ProcessSignal(stray.get()), EParserException);
}

TEST_F(ChainTest, DomBuilderResolvesNamespaces) {
    // Held by a local pointer, so it is destroyed before TearDown deletes the implementation it
    // was made from.
    std::unique_ptr<TDomDocumentNS> doc(TDomDocumentNS::Create(impl));
    TXmlNamespaceSignalGenerator gen(nullptr);
    TXmlDomBuilder builder(nullptr);
    // The reader feeds the generator and the generator the builder, which gets the mapping signals
    // ahead of each start tag.
    gen.SetNextHandler(&builder);
    builder.SetReferenceNode(doc.get());
    // p means 'o' on a and is declared again as 'i' on p:c. The new meaning already holds for the
    // name and the attributes of p:c itself, so p:q is in 'i' as well.
    ASSERT_TRUE(Read(u"<a xmlns='d' xmlns:p='o' b='1'><p:c xmlns:p='i' p:q='2'/><p:e/></a>", &gen));
    TDomElement* a = doc->DocumentElement();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->NamespaceURI(), u"d");
    EXPECT_EQ(a->GetAttributeNodeNS(u"", u"b")->NodeValue(), u"1"); // unprefixed attributes: no namespace
    // Declarations are kept as attributes in the xmlns namespace, with the declared prefix as
    // local name.
    EXPECT_TRUE(a->HasAttributeNS(XMLNS_NAMESPACE_URI, u"p"));
    TDomNode* c = a->FirstChild();
    EXPECT_EQ(c->NamespaceURI(), u"i");
    EXPECT_TRUE(static_cast<TDomElement*>(c)->HasAttributeNS(u"i", u"q"));
    EXPECT_EQ(c->NextSibling()->NamespaceURI(), u"o"); // the outer mapping applies again
    // While building, the builder works its way down the tree; at the end it must be back at the
    // node it was given.
    EXPECT_EQ(builder.ReferenceNode(), doc.get());

    // an element with an undeclared prefix ends the parse
    std::unique_ptr<TDomDocumentNS> bad(TDomDocumentNS::Create(impl));
    builder.SetReferenceNode(bad.get());
    EXPECT_FALSE(Read(u"<q:a/>", &gen));
}

TEST_F(ChainTest, DomReaderReplaysTheTree) {
    // The parser used here needs this set-up first; the matching call at the end of the test
    // undoes it.
    InitializeRtlZideParsers();
    TXmlToDomParser parser(nullptr);
    parser.SetDOMImpl(impl);
    TXmlInputSource source(String(u"<!DOCTYPE r><r a='1'>x<!--c--><e/>&amp;</r><!--after-->"), String(), String(),
                           4096, true, 0, 0, 0, 0, 1);
    std::unique_ptr<TDomDocument> doc(parser.Parse(&source));
    TXmlStandardDomReader dr(nullptr);
    dr.SetNextHandler(&rec);
    ASSERT_TRUE(dr.Parse(doc.get()));
    // The line break after "doc" is not in the source text, yet it belongs to the expected replay.
    // The reference &amp; was kept as a node, so it comes back as a reference and not as text.
    EXPECT_EQ(rec.Joined(), u"doc t:\n !r <r @a=1 t:x c:c <e </e &amp </r c:after end");

    rec.Lines.clear();
    // Third child of the root: the text, the comment, then e. Starting at a node other than the
    // document gives a fragment start signal.
    ASSERT_TRUE(dr.Parse(doc->DocumentElement()->FirstChild()->NextSibling()->NextSibling()));
    EXPECT_EQ(rec.Joined(), u"frag <e </e end");

    rec.Lines.clear();
    TDomAttr* attr = doc->DocumentElement()->GetAttributeNode(u"a");
    // An attribute cannot be replayed on its own. The start signal is already out when this is
    // noticed, so an abort follows it.
    EXPECT_FALSE(dr.Parse(attr));
    EXPECT_EQ(rec.Joined(), u"frag abort");
    EXPECT_THROW(dr.Parse(nullptr), EAccessViolation);

    // an empty text node gives no signal
    TDomText* empty = TDomText::Create(doc.get());
    doc->DocumentElement()->AppendChild(empty);
    rec.Lines.clear();
    ASSERT_TRUE(dr.Parse(doc->DocumentElement()));
    // The run starts at the root element, so it is a fragment without doctype or trailing comment,
    // and nothing stands between &amp and the end tag for the empty text.
    EXPECT_EQ(rec.Joined(), u"frag <r @a=1 t:x c:c <e </e &amp </r end");
    FinalizeRtlZideParsers();
}

TEST_F(ChainTest, DomReaderCanFreeWhatItHasSent) {
    InitializeRtlZideParsers();
    TXmlToDomParser parser(nullptr);
    parser.SetDOMImpl(impl);
    const String text = u"<r a='1'><s>x<t>y</t></s>z<!--c--><u/></r>";
    TXmlInputSource kept(text, String(), String(), 4096, true, 0, 0, 0, 0, 1);
    std::unique_ptr<TDomDocument> doc(parser.Parse(&kept));
    TXmlStandardDomReader dr(nullptr);
    dr.SetNextHandler(&rec);
    ASSERT_TRUE(dr.Parse(doc.get()));
    // This run, with freeing off, is the measure for the second one.
    const String expected = rec.Joined();
    // s, z, the comment and u are all still there: without the setting the reader leaves the tree
    // alone.
    EXPECT_EQ(doc->DocumentElement()->ChildCount(), 4);

    // the same signals; every element is emptied once its end is sent, the source's own nodes stay
    TXmlInputSource freed(text, String(), String(), 4096, true, 0, 0, 0, 0, 1);
    std::unique_ptr<TDomDocument> doc2(parser.Parse(&freed));
    // The setting is made on the same reader, between two parses.
    dr.SetFreeSentContent(true);
    rec.Lines.clear();
    ASSERT_TRUE(dr.Parse(doc2.get()));
    EXPECT_EQ(rec.Joined(), expected);
    TDomElement* r = doc2->DocumentElement();
    ASSERT_NE(r, nullptr);
    // The root loses its children but stays in the document, and its attribute stays with it.
    EXPECT_FALSE(r->HasChildNodes());
    EXPECT_TRUE(r->HasAttribute(u"a"));
    EXPECT_EQ(doc2->OwnedObjectCount(), 2); // the element and its attribute
    FinalizeRtlZideParsers();
}

TEST_F(ChainTest, SignalsSentAgainCarryNothingOfTheLastOne) {
    // the reader sends its element and text signals through kept objects: each send has its own values
    InitializeRtlZideParsers();
    TXmlToDomParser parser(nullptr);
    parser.SetDOMImpl(impl);
    // The names change from a to bb and back, so a name left over from the previous send would
    // show.
    TXmlInputSource source(String(u"<r><a>x</a><bb>y</bb><a>z</a></r>"), String(), String(), 4096, true, 0, 0, 0, 0,
                           1);
    std::unique_ptr<TDomDocument> doc(parser.Parse(&source));
    auto* first = static_cast<TDomText*>(doc->DocumentElement()->FirstChild()->FirstChild());
    // One text carries the flag: if it stuck to the reused signal, y and z would be written with
    // "#" too.
    first->SetCharRefGenerated(true);
    TXmlStandardDomReader dr(nullptr);
    dr.SetNextHandler(&rec);
    // The second run starts with objects last used for z and the end of r, and must give the same
    // result as the first.
    for (int run = 0; run < 2; ++run) {
        rec.Lines.clear();
        ASSERT_TRUE(dr.Parse(doc.get()));
        EXPECT_EQ(rec.Joined(), u"doc t:\n <r <a #x </a <bb t:y </bb <a t:z </a </r end");
    }
    FinalizeRtlZideParsers();
}

TEST_F(ChainTest, ReaderWithoutChainStillReports) {
    // With no handler behind the reader nothing is recorded, but the error still arrives, because
    // it is reported through the implementation.
    EXPECT_FALSE(Read(u"<a>&#xD800;</a>", nullptr));
    ASSERT_EQ(errors.Types.size(), 1u);
    EXPECT_EQ(errors.Types[0], ET_INVALID_CHAR_REF);
}

TEST_F(ChainTest, IdAttributesReachTheNamespaceDocumentsIdList) {
    InitializeRtlZideParsers();
    TXmlToDomParser parser(nullptr);
    parser.SetDOMImpl(impl);
    // The type ID comes from the declaration in the internal subset; without it, id would be an
    // ordinary attribute.
    TXmlInputSource source(String(u"<!DOCTYPE r [<!ATTLIST e id ID #IMPLIED>]><r><e id='k1'/><e id='k2'/></r>"),
                           String(), String(), 4096, true, 0, 0, 0, 0, 1);
    std::unique_ptr<TDomDocument> doc(parser.Parse(&source));
    std::unique_ptr<TDomDocumentNS> ns(TDomDocumentNS::Create(impl));
    // The document was built without namespaces; replaying it into ns is what has to carry the ID
    // type over.
    TReplayChain chain(ns.get());
    ASSERT_TRUE(chain.Reader.Parse(doc.get()));
    TDomElement* k2 = ns->GetElementById(u"k2");
    ASSERT_NE(k2, nullptr);
    // Finding the second of two elements shows that the list tells the values apart.
    EXPECT_EQ(k2, ns->DocumentElement()->LastChild());
    FinalizeRtlZideParsers();
}

TEST_F(ChainTest, AttributeNamesOfATagAreUniqueHoweverMany) {
    // a few names are compared one by one, many through a set: the answer must not depend on it
    auto names = [](int from, int to) {
        // Builds the attributes with their numbers as values: names(1, 3) gives " a1='1' a2='2'
        // a3='3'".
        String t;
        for (int i = from; i <= to; ++i) {
            const String n = FromUtf8(std::to_string(i));
            t += u" a" + n + u"='" + n + u"'";
        }
        return t;
    };
    // Duplicate is both the expected outcome and the expected code: empty means that the tag is
    // accepted.
    struct Case {
        String Tag;
        String Duplicate; // empty: none
    };
    const Case cases[] = {
        {u"<e" + names(1, 3) + u"/>", u""},
        {u"<e a='1' ab='2' b='3'/>", u""},                  // names that begin alike differ
        {u"<e x='1' y='2' x='3'/>", u"x"},
        {u"<e" + names(1, 16) + u" a16='again'/>", u"a16"}, // the seventeenth repeats the sixteenth
        {u"<e" + names(1, 40) + u"/>", u""},
        {u"<e" + names(1, 40) + u" a3='again'/>", u"a3"},
        {u"<e" + names(1, 40) + u" a40='again'/>", u"a40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Tag));
        errors.Types.clear();
        errors.Codes.clear();
        rec.Lines.clear();
        const bool ok = Read(c.Tag, &rec);
        EXPECT_EQ(ok, c.Duplicate.empty());
        if (c.Duplicate.empty()) {
            EXPECT_TRUE(errors.Types.empty());
            // every attribute once, in its order, with its own value
            const auto count =
                std::count_if(rec.Lines.begin(), rec.Lines.end(), [](const String& l) { return l[0] == u'@'; });
            // No value in the tags contains "=", so counting that character in the source gives
            // the number of attributes.
            EXPECT_EQ(count, std::count(c.Tag.begin(), c.Tag.end(), u'='));
        } else {
            ASSERT_EQ(errors.Types.size(), 1u);
            EXPECT_EQ(errors.Types[0], ET_DOUBLE_ATTRIBUTE_NAME);
            // The report names the repeated attribute, whether it repeats an early one (a3) or the
            // one just before it (a40).
            EXPECT_EQ(errors.Codes[0], c.Duplicate);
        }
    }
    // the tag after a long one starts afresh
    errors.Types.clear();
    rec.Lines.clear();
    // a1 and a2 already stood in the first tag; names kept from there would make them duplicates
    // here.
    ASSERT_TRUE(Read(u"<r><e" + names(1, 20) + u"/><e a1='x' a2='y'/></r>", &rec));
    EXPECT_TRUE(errors.Types.empty());
}

TEST_F(ChainTest, HeldAttributesAreEachElementsOwn) {
    // the generator holds the attributes of an element until its start goes on, in objects it reuses
    TXmlNamespaceSignalGenerator gen(nullptr);
    gen.SetNextHandler(&rec);
    // The number of attributes goes 3, 1, 0, 2, 3, and the values get shorter ("two", then "4") or
    // empty, so leftovers of an earlier element would show in the lines.
    ASSERT_TRUE(Read(u"<r><a p='1' q='two' s='3'/><b q='4'/><c/><d xmlns:x='u' x:t='5' v=''/>"
                     u"<a p='6' q='7' s='8'/></r>",
                     &gen));
    EXPECT_EQ(rec.Joined(), u"doc <r <a @p=1 @q=two @s=3 </a <b @q=4 </b <c </c +x=u <d @xmlns:x=u @x:t=5 @v= </d -x "
                            u"<a @p=6 @q=7 @s=8 </a </r end");
}

TEST_F(ChainTest, DomBuilderGivesEachNameItsNamespace) {
    std::unique_ptr<TDomDocumentNS> doc(TDomDocumentNS::Create(impl));
    TXmlNamespaceSignalGenerator gen(nullptr);
    TXmlDomBuilder builder(nullptr);
    gen.SetNextHandler(&builder);
    builder.SetReferenceNode(doc.get());
    // xml:lang is used without a declaration: the prefix xml is bound from the start.
    ASSERT_TRUE(
        Read(u"<r xmlns:p='urn:p' p:a='1' b='2' xml:lang='sk'><p:e/><e xmlns='urn:d'><f/><p:g/></e><h/></r>", &gen));
    TDomElement* r = doc->DocumentElement();
    ASSERT_NE(r, nullptr);
    struct Expected {
        TDomNode* Node;
        String Uri, LocalName, Prefix;
    };
    // Second child of the root, the one that declares the default namespace.
    TDomNode* e = r->FirstChild()->NextSibling();
    // Walks the map and compares qualified names, since elements made with namespaces refuse a
    // lookup by plain name. A missing attribute gives null, which the loop below catches before
    // using it.
    auto attr = [r](const String& name) -> TDomNode* {
        TDomNamedNodeMap* m = r->Attributes();
        for (Integer i = 0; i < m->Length(); ++i)
            if (m->Item(i)->NodeName() == name) return m->Item(i);
        return nullptr;
    };
    const Expected elements[] = {
        {r, u"", u"r", u""},
        {r->FirstChild(), u"urn:p", u"e", u"p"},
        {e, u"urn:d", u"e", u""},
        {e->FirstChild(), u"urn:d", u"f", u""},            // a default namespace reaches the children
        {e->FirstChild()->NextSibling(), u"urn:p", u"g", u"p"},
        {e->NextSibling(), u"", u"h", u""},                // and ends with its element
        {attr(u"p:a"), u"urn:p", u"a", u"p"},
        {attr(u"b"), u"", u"b", u""},                      // an unprefixed attribute has none
        {attr(u"xml:lang"), XML_NAMESPACE_URI, u"lang", u"xml"},
        {attr(u"xmlns:p"), XMLNS_NAMESPACE_URI, u"p", u"xmlns"},
    };
    // Elements and attributes go through the same checks, as all three name parts are read from
    // the node interface.
    for (const Expected& x : elements) {
        ASSERT_NE(x.Node, nullptr);
        SCOPED_TRACE(ToUtf8(x.Node->NodeName()));
        EXPECT_EQ(x.Node->NamespaceURI(), x.Uri);
        EXPECT_EQ(x.Node->LocalName(), x.LocalName);
        EXPECT_EQ(x.Node->Prefix(), x.Prefix);
    }
    EXPECT_EQ(attr(u"xml:lang")->NodeValue(), u"sk");
}

TEST_F(ChainTest, EndTagsReportTheirNamesAsBefore) {
    // every report is accepted: each bad name is reported at its start tag and again at its end tag,
    // with the tag's own position; a good name is checked once, a wrong end tag is reported as such
    struct TPositions : TObject {
        std::vector<std::string> Lines;
        void OnError(TObject*, TDomError* e, bool& go) {
            // Accepting each report lets one parse show both the one for the start tag and the one
            // for the end tag.
            go = true;
            // Format: type, code, start and end as line:column, then the byte offset of the start.
            Lines.push_back(std::to_string(e->RelatedException()) + " " + ToUtf8(e->Code()) + " " +
                            std::to_string(e->StartLineNumber()) + ":" + std::to_string(e->StartColumnNumber()) +
                            "-" + std::to_string(e->EndLineNumber()) + ":" + std::to_string(e->EndColumnNumber()) +
                            " b" + std::to_string(e->StartByteNumber()));
        }
    } seen;
    impl->OnError = TDomErrorEvent(&seen, &TPositions::OnError);
    TXmlWFTestHandler wf(nullptr);
    wf.SetNextHandler(&rec);
    // The type numbers are taken from the enumeration, so the expected lines do not contain fixed
    // values.
    const std::string bad = std::to_string(ET_INVALID_ELEMENT_NAME);
    const std::string missing = std::to_string(ET_MISSING_START_TAG);
    // Columns count from 1 and bytes from 0. In the first row the name 1a begins at the fifth
    // character, hence column 5 and byte 4 * 2 = 8; in the end tag it begins at the eleventh,
    // hence byte 20. In the third row a stays open, so the end tag of r fits no better than that
    // of b, and the last report, with an empty code, stands at the end of the text.
    const struct {
        const char16_t* Text;
        std::vector<std::string> Errors;
        const char16_t* Signals;
    } cases[] = {
        // (the text is read as UTF-16: two bytes a character)
        {u"<r><1a>x</1a></r>", {bad + " 1a 1:5-1:6 b8", bad + " 1a 1:11-1:12 b20"}, u"doc <r t:x </r end"},
        {u"<r>\n\t<a\u00D7>\u010D</a\u00D7></r>", {bad + " a\u00D7 2:3-2:4 b12", bad + " a\u00D7 2:9-2:10 b24"},
         u"doc <r t:\n\t t:\u010D </r end"},
        {u"<r><a>x</b></r>",
         {missing + " b 1:10-1:10 b18", missing + " r 1:14-1:14 b26", std::to_string(ET_MISSING_END_TAG) + "  1:16-1:16 b30"},
         u"doc <r <a t:x"},
        {u"<r><a\u010D>x</a\u010D></r>", {}, u"doc <r <a\u010D t:x </a\u010D </r end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ToUtf8(c.Text));
        seen.Lines.clear();
        rec.Lines.clear();
        Read(c.Text, &wf);
        EXPECT_EQ(seen.Lines, c.Errors);
        // Compared as a beginning only, so a row may leave out how the signals end.
        EXPECT_EQ(rec.Joined().substr(0, String(c.Signals).size()), c.Signals);
    }
}

TEST_F(ChainTest, DomBuilderKeepsNoDeclarationItCouldNotUse) {
    InitializeRtlZideParsers();
    // DoctypeAlready makes the new declaration fail because the document has one; the other rows
    // fail on the unclosed content model, with a message that depends on the treatment.
    struct Case {
        const char16_t* Subset;
        bool DoctypeAlready;
        TDomDocTypeDeclTreatment Treatment;
        const char16_t* Message;
    } cases[] = {
        {u"<!ELEMENT r ANY>", true, dtCheckWellformedness, u"EHierarchy_Request_Err: Hierarchy request error."},
        {u"<!ELEMENT r (a>", false, dtCheckWellformedness, u"EParserException: Non-wellformed DTD."},
        {u"<!ELEMENT r (a>", false, dtCheckValidity, u"EParserException: Non-wellformed or invalid DTD."},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TDomDocument> doc(TDomDocument::Create(impl));
        if (c.DoctypeAlready) doc->AppendChild(TDomDocumentTypeDecl::Create(doc.get(), u"r", u"", u"", u""));
        // Switched on here and off in the builder below, so the last check shows that the builder
        // puts the agent's own setting back even when it throws.
        doc->ValidationAgent()->SetErrorReportingEnabled(true);
        // Counted after the first doctype may have been added, so that one is part of the expected
        // numbers.
        const Integer owned = doc->OwnedObjectCount(), children = doc->ChildNodes()->Length();
        TXmlDomBuilder builder(nullptr);
        builder.SetReferenceNode(doc.get());
        builder.SetDocTypeDeclTreatment(c.Treatment);
        builder.SetErrorReportingEnabled(false);
        // The signal is made by hand and given straight to the builder; no reader or generator
        // takes part.
        std::unique_ptr<TXmlDoctypeSignal> s(TXmlSignal::CreateFromLocator<TXmlDoctypeSignal>(nullptr, nullptr));
        s->SetDoctypeName(u"r");
        s->SetData(c.Subset);
        // Stays in place if nothing is thrown, so a missing exception fails the comparison with a
        // readable text.
        String message = u"<no exception>";
        try {
            builder.ProcessSignal(s.get());
        } catch (const Exception& e) {
            message = e.ClassName() + u": " + e.Message();
        }
        EXPECT_EQ(message, c.Message) << ToUtf8(c.Subset);
        // the declaration made for the signal is gone, not left to the document until it goes
        EXPECT_EQ(doc->ChildNodes()->Length(), children);
        EXPECT_EQ(doc->OwnedObjectCount(), owned) << ToUtf8(c.Message);
        EXPECT_TRUE(doc->ValidationAgent()->ErrorReportingEnabled());
    }
}
