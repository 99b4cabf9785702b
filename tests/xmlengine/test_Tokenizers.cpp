/*
 * Runs the tokenizers for documents, doctype declarations, element content models and attribute
 * values over short inputs and compares the complete token lists. Small helpers build a tokenizer
 * for a text, and Collect() calls Next() until the end-of-source token, which is part of the list.
 * Malformed input is mostly reported on a token while reading goes on, so the lists also fix where
 * the tokenizer resumes. The document tokenizer reads from an input source and is also a locator;
 * its positions are checked and then handed to the doctype tokenizer. Random inputs check that
 * reading ends and that block size changes nothing.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "xmlengine/uRtlZideTokenizers.h"

namespace {

// Expected tokens name just the fields that matter: an error left out means ET_NONE and a clue
// left out means an empty one. The comparison covers all four fields, so an unexpected error or
// clue fails a test as well.
struct Tok {
    int Type;
    String Value;
    TXmlErrorType Error = ET_NONE;
    String Clue = String();
    bool operator==(const Tok&) const = default;
};

// Lets the test library print tokens readably when a comparison fails. It stands in the same
// namespace as Tok so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& os, const Tok& t) {
    return os << "{" << t.Type << ", \"" << ToUtf8(t.Value) << "\", " << ToUtf8(XmlErrorTypeName(t.Error)) << ", \""
              << ToUtf8(t.Clue) << "\"}";
}

template <class Tokenizer, class EndType>
std::vector<Tok> Collect(Tokenizer& t, EndType end, bool withClue = true) {
    std::vector<Tok> out;
    // The guard turns a tokenizer that never reaches its end into a failed test instead of a hang.
    // The inputs are far shorter than 10000 tokens.
    for (int guard = 0; guard < 10000; ++guard) {
        t.Next();
        String clue;
        // Tokenizers differ in their interface: where there is no Clue() the field stays empty,
        // and the same template still compiles.
        if constexpr (requires { t.Clue(); }) clue = t.Clue();
        out.push_back({static_cast<int>(t.TokenType()), t.TokenValue(), t.ErrorType(), withClue ? clue : String()});
        if (t.TokenType() == end) return out;
    }
    ADD_FAILURE() << "no end of source";
    return out;
}

std::vector<Tok> DocTokens(const String& text) {
    // The counts for bytes, characters, columns and tabs start at 0 and the line at 1, as the
    // locator test below confirms.
    TXmlSimpleInputSource src(text, u"", u"file:///t.xml", 4096, 0, 0, 0, 0, 1);
    TXmlDocTokenizer t(&src);
    return Collect(t, XML_END_OF_SOURCE_TOKEN);
}

const Tok kEnd{XML_END_OF_SOURCE_TOKEN, u""};

} // namespace

// Values come without their delimiters and are not interpreted: a start tag keeps its attributes
// as raw text, and a character reference keeps its digits, so &#65; gives "65" and not "A".
TEST(DocTokenizer, TokensOfWellFormedText) {
    EXPECT_EQ(DocTokens(u""), std::vector<Tok>{kEnd});
    EXPECT_EQ(DocTokens(u"a&amp;b"),
              (std::vector<Tok>{{XML_PCDATA_TOKEN, u"a"}, {XML_ENTITY_REF_TOKEN, u"amp"}, {XML_PCDATA_TOKEN, u"b"}, kEnd}));
    EXPECT_EQ(DocTokens(u"&#65;&#x4a;"),
              (std::vector<Tok>{{XML_CHAR_REF_DEC_TOKEN, u"65"}, {XML_CHAR_REF_HEX_TOKEN, u"4a"}, kEnd}));
    // A ">" or "/>" inside quotes does not end the tag, in either quoting style. White space
    // before the ">" of an end tag is dropped.
    EXPECT_EQ(DocTokens(u"<a b='/>' c=\"x>\"/><a x='1'>t</a >"),
              (std::vector<Tok>{{XML_EMPTY_ELEMENT_TAG_TOKEN, u"a b='/>' c=\"x>\""},
                                {XML_START_TAG_TOKEN, u"a x='1'"},
                                {XML_PCDATA_TOKEN, u"t"},
                                {XML_END_TAG_TOKEN, u"a"},
                                kEnd}));
    // "<!---->" is an empty comment, not an error. In the CDATA section the text ends in three
    // brackets before ">", and the first of them belongs to the data, giving "<x>]".
    EXPECT_EQ(DocTokens(u"<!----><!--a-b--><?pi  data?><![CDATA[<x>]]]>"),
              (std::vector<Tok>{{XML_COMMENT_TOKEN, u""},
                                {XML_COMMENT_TOKEN, u"a-b"},
                                {XML_PI_TOKEN, u"pi  data"},
                                {XML_CDATA_TOKEN, u"<x>]"},
                                kEnd}));
    // The doctype comes as one token from after the keyword up to its closing ">". A ">" or "]"
    // within a literal, comment or instruction of the subset does not end it, so the scan has to
    // follow those constructs.
    EXPECT_EQ(DocTokens(u"<!DOCTYPE r SYSTEM 'a>b' [<!ENTITY e '>]'><!-- ] > ' --><?p ]>?>]>x"),
              (std::vector<Tok>{{XML_DOCTYPE_TOKEN, u" r SYSTEM 'a>b' [<!ENTITY e '>]'><!-- ] > ' --><?p ]>?>]"},
                                {XML_PCDATA_TOKEN, u"x"},
                                kEnd}));
    // a supplementary character travels as a surrogate pair
    EXPECT_EQ(DocTokens(u"<\U0001F600/>"), (std::vector<Tok>{{XML_EMPTY_ELEMENT_TAG_TOKEN, u"\U0001F600"}, kEnd}));
}

// Each row shows three things: what was gathered before the error, the clue, which is the text the
// tokenizer expected, and what the next token starts with. An unclosed attribute value has the
// missing quote in its clue, as in '> for <a b='x. Keywords and the hexadecimal x are
// case-sensitive, so &#X41; fails as a decimal reference and X41; follows as text.
TEST(DocTokenizer, MalformedTokens) {
    struct Case {
        const char16_t* Text;
        std::vector<Tok> Tokens;
    };
    const Case cases[] = {
        {u"&#X41;", {{XML_CHAR_REF_DEC_TOKEN, u"", ET_UNCLOSED_CHAR_REF, u";"}, {XML_PCDATA_TOKEN, u"X41;"}, kEnd}},
        {u"&#x4", {{XML_CHAR_REF_HEX_TOKEN, u"4", ET_UNCLOSED_CHAR_REF, u";"}, kEnd}},
        {u"&;", {{XML_ENTITY_REF_TOKEN, u"", ET_MISSING_ENTITY_NAME}, {XML_PCDATA_TOKEN, u";"}, kEnd}},
        {u"&", {{XML_ENTITY_REF_TOKEN, u"", ET_MISSING_ENTITY_NAME}, kEnd}},
        {u"&ab c", {{XML_ENTITY_REF_TOKEN, u"ab", ET_UNCLOSED_ENTITY_REF, u";"}, {XML_PCDATA_TOKEN, u" c"}, kEnd}},
        {u"<a b='x", {{XML_START_TAG_TOKEN, u"a b='x", ET_UNCLOSED_ELEMENT, u"'>"}, kEnd}},
        {u"<a b=\"x", {{XML_START_TAG_TOKEN, u"a b=\"x", ET_UNCLOSED_ELEMENT, u"\">"}, kEnd}},
        {u"<a", {{XML_START_TAG_TOKEN, u"a", ET_UNCLOSED_ELEMENT, u">"}, kEnd}},
        {u"<a/ >", {{XML_EMPTY_ELEMENT_TAG_TOKEN, u"a", ET_UNCLOSED_ELEMENT, u">"}, {XML_PCDATA_TOKEN, u" >"}, kEnd}},
        {u"</a b>", {{XML_END_TAG_TOKEN, u"a", ET_UNCLOSED_ELEMENT, u">"}, {XML_PCDATA_TOKEN, u"b>"}, kEnd}},
        {u"<>x", {{XML_START_TAG_TOKEN, u"", ET_MISSING_ELEMENT_NAME}, {XML_PCDATA_TOKEN, u"x"}, kEnd}},
        {u"<", {{XML_START_TAG_TOKEN, u"", ET_MISSING_ELEMENT_NAME}, kEnd}},
        {u"<!--a--->", {{XML_COMMENT_TOKEN, u"a", ET_DOUBLE_HYPHEN_IN_COMMENT, u">"}, {XML_PCDATA_TOKEN, u"->"}, kEnd}},
        {u"<!--a", {{XML_COMMENT_TOKEN, u"a", ET_UNCLOSED_COMMENT, u"-->"}, kEnd}},
        {u"<!--a-", {{XML_COMMENT_TOKEN, u"a", ET_UNCLOSED_COMMENT, u"-->"}, kEnd}},
        {u"<!-x", {{XML_COMMENT_TOKEN, u"", ET_COMMENT_START_EXPECTED, u"<!--"}, {XML_PCDATA_TOKEN, u"x"}, kEnd}},
        {u"<!x", {{XML_COMMENT_TOKEN, u"", ET_COMMENT_START_EXPECTED, u"<!--"}, {XML_PCDATA_TOKEN, u"x"}, kEnd}},
        {u"<![CDATA[x", {{XML_CDATA_TOKEN, u"x", ET_UNCLOSED_CDATA_SECTION, u"]]>"}, kEnd}},
        {u"<![CDAT[", {{XML_CDATA_TOKEN, u"", ET_CDATA_START_EXPECTED, u"<![CDATA["}, {XML_PCDATA_TOKEN, u"["}, kEnd}},
        {u"<!cdata", {{XML_CDATA_TOKEN, u"", ET_CDATA_START_EXPECTED, u"<![CDATA["}, {XML_PCDATA_TOKEN, u"cdata"}, kEnd}},
        {u"<!doctype", {{XML_DOCTYPE_TOKEN, u"", ET_DOCTYPE_START_EXPECTED, u"<!DOCTYPE"}, {XML_PCDATA_TOKEN, u"doctype"}, kEnd}},
        {u"<!DOCTYPX", {{XML_DOCTYPE_TOKEN, u"", ET_DOCTYPE_START_EXPECTED, u"<!DOCTYPE"}, {XML_PCDATA_TOKEN, u"X"}, kEnd}},
        {u"<!DOCTYPE r [<!--", {{XML_DOCTYPE_TOKEN, u" r [<!--", ET_UNCLOSED_DOCTYPE, u"]>"}, kEnd}},
        {u"<?pi", {{XML_PI_TOKEN, u"pi", ET_UNCLOSED_PROCESSING_INSTRUCTION, u"?"}, kEnd}},
        {u"<?pi?", {{XML_PI_TOKEN, u"pi?", ET_UNCLOSED_PROCESSING_INSTRUCTION, u"?"}, kEnd}},
    };
    // The input is added to the message because the rows share one line and could not be told
    // apart otherwise.
    for (const Case& c : cases) EXPECT_EQ(DocTokens(c.Text), c.Tokens) << ToUtf8(c.Text);
}

// Positions describe the token's content without its delimiters. Character and column numbers name
// the character itself and count from 1, while the byte number counts what lies before it: in
// "<a>" the name is character 2 with 2 bytes before it.
TEST(DocTokenizer, LocatorDescribesTheCurrentToken) {
    TXmlSimpleInputSource src(u"<a>\n\t<bc/>x &amp; y", u"", u"file:///t.xml", 4096, 0, 0, 0, 0, 1);
    TXmlDocTokenizer t(&src);
    IDomLocator* loc = &t;
    EXPECT_EQ(t.TokenType(), XML_START_OF_SOURCE_TOKEN);
    t.Next(); // <a>
    EXPECT_EQ(loc->StartLineNumber(), 1);
    EXPECT_EQ(loc->StartColumnNumber(), 2);
    EXPECT_EQ(loc->StartByteNumber(), 2); // before the "a", in UTF-16 bytes
    EXPECT_EQ(loc->EndColumnNumber(), 2);
    // White space between tags is a token of its own, so it has to be stepped over to reach <bc/>.
    t.Next(); // "\n\t"
    EXPECT_EQ(t.TokenType(), XML_PCDATA_TOKEN);
    t.Next(); // <bc/>
    EXPECT_EQ(t.TokenValue(), u"bc");
    EXPECT_EQ(loc->StartLineNumber(), 2);
    // The tab is column 1 and "<" column 2, so "bc" covers columns 3 and 4. Counted from the start
    // of the text it is characters 7 and 8, because "<a>", the line feed, the tab and "<" make
    // six.
    EXPECT_EQ(loc->StartColumnNumber(), 3);
    EXPECT_EQ(loc->StartTabsInLine(), 1);
    EXPECT_EQ(loc->StartCharNumber(), 7);
    EXPECT_EQ(loc->EndCharNumber(), 8);
    EXPECT_EQ(loc->EndColumnNumber(), 4);
    EXPECT_EQ(loc->Uri(), u"file:///t.xml");
    EXPECT_EQ(loc->RelatedNode(), nullptr);
    EXPECT_EQ(loc->RelatedDtdObject(), nullptr);
    t.Next(); // "x "
    t.Next(); // amp
    EXPECT_EQ(t.TokenType(), XML_ENTITY_REF_TOKEN);
    // On this line "x " takes columns 7 and 8 and the ampersand 9, so the name "amp" runs from 10
    // to 12 and the semicolon is outside.
    EXPECT_EQ(loc->StartColumnNumber(), 10);
    EXPECT_EQ(loc->EndColumnNumber(), 12);
    // the locator is an interface without reference counting
    void* p = nullptr;
    EXPECT_EQ(t.QueryInterface(IDomLocator::IID, &p), S_OK);
    EXPECT_EQ(static_cast<IDomLocator*>(p), loc);
    EXPECT_EQ(t._Release(), -1);
}

TEST(DocTokenizer, UndecodableBytesGiveInvalidCharacterAndTheEndIsReached) {
    const std::string bytes = "<a>x\xFFy</a>";
    TBytesStream s(TBytes(bytes.begin(), bytes.end()));
    s.SetPosition(0);
    TXmlInputSource src(&s, u"", u"", 4096, u"", false, 0, 0, 0, 0, 1);
    TXmlDocTokenizer t(&src);
    const auto tokens = Collect(t, XML_END_OF_SOURCE_TOKEN);
    ASSERT_GE(tokens.size(), 3u);
    // FF cannot occur in UTF-8. The error is put on the text token being read, which keeps the "x"
    // gathered so far, and token 0 is the start tag. What comes after the bad byte is left open,
    // apart from the end being reached.
    EXPECT_EQ(tokens[1], (Tok{XML_PCDATA_TOKEN, u"x", ET_INVALID_CHARACTER}));
}

TEST(DocTokenizer, AnyBytesGiveTokensAndAnEnd) {
    // random bytes, and random picks from markup characters, in several encodings and buffer sizes
    const char alphabet[] = "<>!?-[]&#x;'\"/ DOCTYPE CDATA a\r\n\t\xC3\xA9\xFF";
    // A fixed seed makes each run produce the same inputs, so a failure can be repeated. The shift
    // drops the low bits, which are the least random ones in a generator of this kind.
    uint32_t seed = 7;
    auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        const int len = static_cast<int>(rnd() % 60);
        for (int i = 0; i < len; ++i)
            bytes += round % 3 == 0 ? static_cast<char>(rnd() & 0xFF) : alphabet[rnd() % (sizeof(alphabet) - 1)];
        TBytesStream s(TBytes(bytes.begin(), bytes.end()));
        s.SetPosition(0);
        // Every fourth round names UTF-16BE for bytes that were not written in it, so decoding
        // errors and odd lengths are covered too.
        const char16_t* enc = round % 4 == 1 ? u"UTF-16BE" : u"";
        try {
            // The buffer size runs from 0 to 4 bytes, which forces refills in the middle of tokens
            // and characters.
            TXmlInputSource src(&s, u"", u"", static_cast<Integer>(round % 5), enc, round % 2 == 0, 0, 0, 0, 0, 1);
            TXmlDocTokenizer t(&src);
            // The tokens are not compared. Collect() fails the test if no end comes, and an
            // exception other than the two caught below fails it as well.
            Collect(t, XML_END_OF_SOURCE_TOKEN);
        } catch (const EConvertError&) {
            // a declaration that contradicts the mark is refused by the source
        } catch (const ENot_Supported_Err&) {
        }
    }
}

namespace {

// Every token of the bytes with all its positions, read with blocks of BufSize bytes (0: byte by byte).
std::vector<std::string> TokensWithPositions(const std::string& bytes, Integer bufSize) {
    TBytesStream s(TBytes(bytes.begin(), bytes.end()));
    s.SetPosition(0);
    TXmlSimpleInputSource src(&s, u"", u"file:///t.xml", bufSize, u"UTF-8", 0, 0, 0, 0, 1);
    TXmlDocTokenizer t(&src);
    IDomLocator* l = &t;
    std::vector<std::string> out;
    // The end is tested before Next(), so the end token and its positions are still added to the
    // list.
    for (int guard = 0; guard < 10000 && t.TokenType() != XML_END_OF_SOURCE_TOKEN; ++guard) {
        t.Next();
        std::string line = std::to_string(t.TokenType()) + " '" + ToUtf8(t.TokenValue()) + "' " +
                           ToUtf8(XmlErrorTypeName(t.ErrorType())) + " '" + ToUtf8(t.Clue()) + "'";
        // Five start and five end positions go into each line, so a wrong count at a block edge
        // shows even where the token itself is right.
        for (Int64 v : {l->StartByteNumber(), l->StartCharNumber(), l->StartColumnNumber(), l->StartLineNumber(),
                        l->StartTabsInLine(), l->EndByteNumber(), l->EndCharNumber(), l->EndColumnNumber(),
                        l->EndLineNumber(), l->EndTabsInLine()})
            line += " " + std::to_string(v);
        out.push_back(line);
    }
    return out;
}

} // namespace

TEST(DocTokenizer, TokensAndPositionsDoNotDependOnTheBlocksTheInputComesIn) {
    // text, tags and literals are read in runs taken from the input block; tokens split over
    // blocks, line ends and multi-byte characters at block edges must come out as byte by byte
    std::vector<std::string> docs = {
        "<Row><Amount>12.50</Amount>\r\n<Name>Firma \xC4\x8D. 7, s.r.o.</Name>\r<City>\xC5\xBDilina</City></Row>",
        "<a x='1>/' y=\"q'\" z='\xF0\x9F\x98\x80'>t\tt\n\tu</a\t\r\n>",
        "<e/><f a='b'/><g  a = \"b\" / ><h a='unclosed",
        "<a b=\"unclosed/>",
        "text at the end\r",
        "<p>x\xFFy\xC3(z\xE2\x82</p><q>\xC2\x9C</q>",
        "</end\ttag  ><\xC5\xBD/><_:-.9/>",
        "<!--c-m--><?pi x?><![CDATA[a]]b]]><!DOCTYPE d [<!ELEMENT d ANY>]>&amp;&#65;&#x4a;&lt",
    };
    // Bytes are drawn one at a time, so multi-byte characters mostly come out broken and sometimes
    // whole.
    const char alphabet[] = "<>/='\"&;# ab\r\n\t\xC3\xA9\xC5\xBD\xF0\x9F\x98\x80\xFF";
    uint32_t seed = 11;
    auto rnd = [&] { return (seed = seed * 1664525u + 1013904223u) >> 8; };
    for (int round = 0; round < 200; ++round) {
        std::string bytes;
        const int len = static_cast<int>(rnd() % 80);
        for (int i = 0; i < len; ++i) bytes += alphabet[rnd() % (sizeof(alphabet) - 1)];
        docs.push_back(bytes);
    }
    for (size_t d = 0; d < docs.size(); ++d) {
        // Reading byte by byte is the reference, since no run can be taken from a block there. The
        // test asks for agreement and does not say which tokens are right; the lists in the other
        // tests do that.
        const auto expected = TokensWithPositions(docs[d], 0);
        // Sizes 1 to 3 cut through the four-byte character in the second document, 5 and 8 move
        // the edges about, and 4096 takes each of these documents in one block.
        for (Integer buf : {1, 2, 3, 5, 8, 4096}) {
            SCOPED_TRACE("document " + std::to_string(d) + " buffer " + std::to_string(buf));
            EXPECT_EQ(TokensWithPositions(docs[d], buf), expected);
        }
    }
}

// A null source is refused in the constructor, so no tokenizer without a source comes into being.
TEST(DocTokenizer, RequiresAnInputSource) { EXPECT_THROW(TXmlDocTokenizer(nullptr), ENot_Supported_Err); }

// ---------------------------------------------------------------------------------------------

namespace {

// The text is what follows the <!DOCTYPE keyword, the value the document tokenizer gives for such
// a token. That is why the good cases begin with a space.
std::vector<Tok> DoctypeTokens(const String& text) {
    TXmlDoctypeDeclTokenizer t(text, u"file:///d.xml", 0, 0, 0, 0, 1);
    return Collect(t, DOCTYPE_END_OF_SOURCE_TOKEN);
}

const Tok kDtEnd{DOCTYPE_END_OF_SOURCE_TOKEN, u""};

} // namespace

// Ids come without quotes and the internal subset without its brackets. A name token is delivered
// even if the name is missing, with an empty value, as the case starting with " [" shows. After
// PUBLIC a system id is required: with the text at its end the white space is what is missing, and
// with one space more it is the quotation mark.
TEST(DoctypeDeclTokenizer, Tokens) {
    struct Case {
        const char16_t* Text;
        std::vector<Tok> Tokens;
    };
    const Case cases[] = {
        {u" r", {{DOCTYPE_NAME_TOKEN, u"r"}, kDtEnd}},
        {u" r \n ", {{DOCTYPE_NAME_TOKEN, u"r"}, kDtEnd}},
        {u" r SYSTEM 'a.dtd'", {{DOCTYPE_NAME_TOKEN, u"r"}, {DOCTYPE_SYSID_TOKEN, u"a.dtd"}, kDtEnd}},
        {u" r PUBLIC '-//X//Y' \"s>'\" [<!ENTITY e ']'><!-- ] \" --><?pi ]?>] ",
         {{DOCTYPE_NAME_TOKEN, u"r"},
          {DOCTYPE_PUBID_TOKEN, u"-//X//Y"},
          {DOCTYPE_SYSID_TOKEN, u"s>'"},
          {DOCTYPE_INTSUBSET_TOKEN, u"<!ENTITY e ']'><!-- ] \" --><?pi ]?>"},
          kDtEnd}},
        {u" [<!ELEMENT a ANY>]", {{DOCTYPE_NAME_TOKEN, u""}, {DOCTYPE_INTSUBSET_TOKEN, u"<!ELEMENT a ANY>"}, kDtEnd}},
        // errors
        {u"r", {{DOCTYPE_NAME_TOKEN, u"", ET_MISSING_WHITE_SPACE, u" "}, kDtEnd}},
        {u" r PUBLIC 'p'", {{DOCTYPE_NAME_TOKEN, u"r"}, {DOCTYPE_PUBID_TOKEN, u"p"},
                            {DOCTYPE_SYSID_TOKEN, u"", ET_MISSING_WHITE_SPACE, u" "}, kDtEnd}},
        {u" r PUBLIC 'p' ", {{DOCTYPE_NAME_TOKEN, u"r"}, {DOCTYPE_PUBID_TOKEN, u"p"},
                             {DOCTYPE_SYSID_TOKEN, u"", ET_QUOTATION_MARK_EXPECTED, u"\""}, kDtEnd}},
        {u" r SYSTEM 'abc", {{DOCTYPE_NAME_TOKEN, u"r"}, {DOCTYPE_SYSID_TOKEN, u"abc", ET_QUOTATION_MARK_EXPECTED, u"'"},
                             kDtEnd}},
        {u" r [abc", {{DOCTYPE_NAME_TOKEN, u"r"},
                      {DOCTYPE_INTSUBSET_TOKEN, u"abc", ET_RIGHT_SQUARE_BRACKET_EXPECTED, u"]"}, kDtEnd}},
        {u" r [] x", {{DOCTYPE_NAME_TOKEN, u"r"}, {DOCTYPE_INTSUBSET_TOKEN, u""},
                      {DOCTYPE_INTSUBSET_TOKEN, u"", ET_UNCLOSED_DOCTYPE}, kDtEnd}},
        {u" r [<!-- --", {{DOCTYPE_NAME_TOKEN, u"r"},
                          {DOCTYPE_INTSUBSET_TOKEN, u"<!-- -", ET_UNCLOSED_COMMENT, u"-->"}, kDtEnd}},
        // after an error every further call consumes at least one character
        {u" r [<!-- -- x]", {{DOCTYPE_NAME_TOKEN, u"r"},
                             {DOCTYPE_INTSUBSET_TOKEN, u"<!-- -", ET_UNCLOSED_COMMENT, u"-->"},
                             {DOCTYPE_INTSUBSET_TOKEN, u"", ET_UNCLOSED_DOCTYPE},
                             {DOCTYPE_INTSUBSET_TOKEN, u"", ET_UNCLOSED_DOCTYPE}, kDtEnd}},
        {u" r SYSTEM 'a' x", {{DOCTYPE_NAME_TOKEN, u"r"}, {DOCTYPE_SYSID_TOKEN, u"a"},
                              {DOCTYPE_SYSID_TOKEN, u"", ET_LEFT_SQUARE_BRACKET_EXPECTED, u"["}, kDtEnd}},
    };
    for (const Case& c : cases) EXPECT_EQ(DoctypeTokens(c.Text), c.Tokens) << ToUtf8(c.Text);

    // keyword errors: the first token carries them; later calls still reach the end
    for (const auto& [text, error, clue] : {std::tuple{u" r PUBX 'a'", ET_PUBLIC_KEYWORD_EXPECTED, u"PUBLIC"},
                                            std::tuple{u" r SYS 'a'", ET_SYSTEM_KEYWORD_EXPECTED, u"SYSTEM"},
                                            std::tuple{u" r x", ET_SYSTEM_KEYWORD_EXPECTED, u"SYSTEM"}}) {
        // Token 0 is the valid name "r", so the keyword error is on token 1, which still has the
        // name type. "PUBX" is measured against PUBLIC, while "SYS" and the unrelated "x" are both
        // measured against SYSTEM.
        const auto tokens = DoctypeTokens(text);
        // Guards the index below; the third token is the end.
        ASSERT_GE(tokens.size(), 3u);
        EXPECT_EQ(tokens[1].Type, DOCTYPE_NAME_TOKEN);
        EXPECT_EQ(tokens[1].Error, error) << ToUtf8(text);
        EXPECT_EQ(tokens[1].Clue, clue);
        EXPECT_EQ(tokens.back(), kDtEnd);
    }
}

TEST(DoctypeDeclTokenizer, PositionsContinueThoseOfTheDocument) {
    const String doc = u"<?xml version='1.0'?>\n<!DOCTYPE\nr SYSTEM 'x'>";
    TXmlInputSource src(doc, u"", u"file:///d.xml", 4096, false, 0, 0, 0, 0, 1);
    TXmlDocTokenizer dt(&src);
    // Two calls are enough because the XML declaration is taken by the input source and gives no
    // token. The first call returns the line feed after it, the second the doctype.
    dt.Next();
    dt.Next();
    ASSERT_EQ(dt.TokenType(), XML_DOCTYPE_TOKEN);
    IDomLocator& l = dt;
    // The new tokenizer wants the counts before its first character, while the locator names the
    // character itself, hence the two subtractions. The doctype text starts with the line feed at
    // character 32, so 31 is passed and "r", the second character, comes out as 33. The byte
    // number already means "before" and is passed unchanged.
    TXmlDoctypeDeclTokenizer t(dt.TokenValue(), l.Uri(), l.StartByteNumber(), l.StartCharNumber() - 1,
                               l.StartColumnNumber() - 1, l.StartTabsInLine(), l.StartLineNumber());
    t.Next();
    ASSERT_EQ(t.TokenType(), DOCTYPE_NAME_TOKEN);
    IDomLocator& n = t;
    EXPECT_EQ(n.StartLineNumber(), 3);
    EXPECT_EQ(n.StartColumnNumber(), 1);
    EXPECT_EQ(n.StartCharNumber(), 33);
    EXPECT_EQ(n.StartByteNumber(), 64); // UTF-16: two bytes per character before the "r"
    EXPECT_EQ(n.Uri(), u"file:///d.xml");
    t.Next();
    EXPECT_EQ(t.TokenType(), DOCTYPE_SYSID_TOKEN);
    EXPECT_EQ(n.StartColumnNumber(), 10); // the opening quote
}

// U+FFFE is not white space, so the first token reports the missing space. Had the character been
// swallowed as a mark, " r" would have given the name "r" with no error.
TEST(DoctypeDeclTokenizer, LeadingMarkCharactersAreText) {
    // U+FEFF or U+FFFE at the start must neither vanish nor fail the construction
    EXPECT_EQ(DoctypeTokens(u"\uFFFE r"), (std::vector<Tok>{{DOCTYPE_NAME_TOKEN, u"", ET_MISSING_WHITE_SPACE, u" "},
                                                         {DOCTYPE_NAME_TOKEN, u"", ET_SYSTEM_KEYWORD_EXPECTED, u"SYSTEM"},
                                                         kDtEnd}));
}

// ---------------------------------------------------------------------------------------------

namespace {

std::vector<Tok> CMTokens(const String& text) {
    TXmlElementCMTokenizer t(text);
    return Collect(t, DTD_ECM_END_OF_SOURCE_TOKEN);
}

const Tok kCmEnd{DTD_ECM_END_OF_SOURCE_TOKEN, u""};

} // namespace

// EMPTY and ANY are keywords outside brackets and ordinary names inside them, and lower case
// "empty" is a name as well. A misspelled #PCDATA keeps its token type but carries an error. An
// invalid character becomes a token of its own, so "1ab" gives "1" and then the name "ab". A
// frequency sign must touch what it applies to: after a space it is still read but marked as
// malformed.
TEST(ElementCMTokenizer, Tokens) {
    struct Case {
        const char16_t* Text;
        std::vector<Tok> Tokens;
    };
    const Case cases[] = {
        {u" \t\n ", {kCmEnd}},
        {u"EMPTY", {{DTD_ECM_EMPTY_KEYWORD_TOKEN, u"EMPTY"}, kCmEnd}},
        {u" ANY ", {{DTD_ECM_ANY_KEYWORD_TOKEN, u"ANY"}, kCmEnd}},
        {u"empty", {{DTD_ECM_NAME_TOKEN, u"empty"}, kCmEnd}},
        {u"(EMPTY|ANY)",
         {{DTD_ECM_OPENING_BRACKET_TOKEN, u"("}, {DTD_ECM_NAME_TOKEN, u"EMPTY"}, {DTD_ECM_SEPARATOR_TOKEN, u"|"},
          {DTD_ECM_NAME_TOKEN, u"ANY"}, {DTD_ECM_CLOSING_BRACKET_TOKEN, u")"}, kCmEnd}},
        {u"( #PCDATA | a:b | c.d )*",
         {{DTD_ECM_OPENING_BRACKET_TOKEN, u"("}, {DTD_ECM_PCDATA_KEYWORD_TOKEN, u"#PCDATA"},
          {DTD_ECM_SEPARATOR_TOKEN, u"|"}, {DTD_ECM_NAME_TOKEN, u"a:b"}, {DTD_ECM_SEPARATOR_TOKEN, u"|"},
          {DTD_ECM_NAME_TOKEN, u"c.d"}, {DTD_ECM_CLOSING_BRACKET_TOKEN, u")"}, {DTD_ECM_FREQUENCY_TOKEN, u"*"},
          kCmEnd}},
        {u"(a,b?)+", {{DTD_ECM_OPENING_BRACKET_TOKEN, u"("}, {DTD_ECM_NAME_TOKEN, u"a"}, {DTD_ECM_SEPARATOR_TOKEN, u","},
                      {DTD_ECM_NAME_TOKEN, u"b"}, {DTD_ECM_FREQUENCY_TOKEN, u"?"},
                      {DTD_ECM_CLOSING_BRACKET_TOKEN, u")"}, {DTD_ECM_FREQUENCY_TOKEN, u"+"}, kCmEnd}},
        {u"(#PCDAT)", {{DTD_ECM_OPENING_BRACKET_TOKEN, u"("},
                       {DTD_ECM_PCDATA_KEYWORD_TOKEN, u"#PCDAT", ET_INVALID_CONTENT_MODEL_TOKEN_IN_ELEMENT_DECL, u"#PCDATA"},
                       {DTD_ECM_CLOSING_BRACKET_TOKEN, u")"}, kCmEnd}},
        {u"#PDATA", {{DTD_ECM_PCDATA_KEYWORD_TOKEN, u"#PDATA", ET_INVALID_CONTENT_MODEL_TOKEN_IN_ELEMENT_DECL, u"#PCDATA"},
                     kCmEnd}},
        {u"(1ab)", {{DTD_ECM_OPENING_BRACKET_TOKEN, u"("},
                    {DTD_ECM_INVALID_MARKUP_TOKEN, u"1", ET_INVALID_CONTENT_MODEL_TOKEN_IN_ELEMENT_DECL},
                    {DTD_ECM_NAME_TOKEN, u"ab"}, {DTD_ECM_CLOSING_BRACKET_TOKEN, u")"}, kCmEnd}},
        {u"\uFEFFa", {{DTD_ECM_NAME_TOKEN, u"\uFEFFa"}, kCmEnd}}, // not swallowed as a mark
        {u"(a) *", {{DTD_ECM_OPENING_BRACKET_TOKEN, u"("}, {DTD_ECM_NAME_TOKEN, u"a"},
                    {DTD_ECM_CLOSING_BRACKET_TOKEN, u")"},
                    {DTD_ECM_FREQUENCY_TOKEN, u"*", ET_MALFORMED_CONTENT_MODEL_IN_ELEMENT_DECL}, kCmEnd}},
    };
    for (const Case& c : cases) EXPECT_EQ(CMTokens(c.Text), c.Tokens) << ToUtf8(c.Text);
}

// Looks for the error on whichever token has it, since the point is that it is reported and that
// the end token still comes out without an error.
TEST(ElementCMTokenizer, BrokenSurrogateIsAnInvalidCharacter) {
    const String text = String(u"(a") + Char(0xD800) + u")";
    const auto tokens = CMTokens(text);
    bool found = false;
    for (const Tok& t : tokens) found = found || t.Error == ET_INVALID_CHARACTER;
    EXPECT_TRUE(found);
    EXPECT_EQ(tokens.back(), kCmEnd);
}

// ---------------------------------------------------------------------------------------------

namespace {

std::vector<Tok> AttrTokens(const String& text) {
    TXmlAttrValueTokenizer t(text);
    return Collect(t, ATTR_END_OF_SOURCE_TOKEN);
}

const Tok kAttrEnd{ATTR_END_OF_SOURCE_TOKEN, u""};

} // namespace

// Both forms of character reference share one type here, and the hexadecimal one keeps its "x",
// whereas the document tokenizer has a type for each and drops the letter. "&;" is an empty name
// without an error, also unlike the document tokenizer, so a caller has to check for it.
TEST(AttrValueTokenizer, Tokens) {
    struct Case {
        String Text;
        std::vector<Tok> Tokens;
    };
    const Case cases[] = {
        {u"", {kAttrEnd}},
        {u"a&b;&#65;&#x41;", {{ATTR_TEXT, u"a"}, {ATTR_ENTITY_REF, u"b"}, {ATTR_CHAR_REF, u"65"},
                                {ATTR_CHAR_REF, u"x41"}, kAttrEnd}},
        {u"x&ab", {{ATTR_TEXT, u"x"}, {ATTR_ENTITY_REF, u"ab", ET_UNCLOSED_ENTITY_REF}, kAttrEnd}},
        {u"&#12", {{ATTR_CHAR_REF, u"12", ET_UNCLOSED_CHAR_REF}, kAttrEnd}},
        {u"&;", {{ATTR_ENTITY_REF, u""}, kAttrEnd}},
        {u"\U0001F600", {{ATTR_TEXT, u"\U0001F600"}, kAttrEnd}},
        // characters that look like byte-order marks are text
        {u"\uFEFFa", {{ATTR_TEXT, u"\uFEFF"}, {ATTR_TEXT, u"a"}, kAttrEnd}},
        {u"\uFFFE", {{ATTR_TEXT, u"\uFFFE"}, kAttrEnd}},
        {String(1, Char(0)) + u"a", {{ATTR_TEXT, String(1, Char(0))}, {ATTR_TEXT, u"a"}, kAttrEnd}},
    };
    for (const Case& c : cases) EXPECT_EQ(AttrTokens(c.Text), c.Tokens) << ToUtf8(c.Text);
}

// Here a broken surrogate raises instead of marking a token. The text before it is delivered
// first, and the failed call has moved past the bad unit, so the next call reaches the end instead
// of raising again.
TEST(AttrValueTokenizer, BrokenSurrogateRaises) {
    TXmlAttrValueTokenizer t(String(u"a") + Char(0xDC00));
    t.Next();
    EXPECT_EQ(t.TokenType(), ATTR_TEXT);
    EXPECT_THROW(t.Next(), EConvertError);
    t.Next();
    EXPECT_EQ(t.TokenType(), ATTR_END_OF_SOURCE_TOKEN);
}
