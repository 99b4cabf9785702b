// The DTD tokenizers: lexical tokens of one text, parameter-entity references read in place, and the
// declaration tokens of internal and external subsets with their nesting rules.
#include <gtest/gtest.h>

#include <memory>

#include "xmlengine/uRtlZideDtdReader.h"
#include "xmlengine/uRtlZideDtdTokenizers.h"
#include "xmlengine/uRtlZideErrors.h"

namespace {

// Wraps a text as input with a fixed URI, against which relative system identifiers are resolved.
// The tokenizers take the source as a raw pointer, so the caller has to keep the result alive as
// long as the tokenizer.
std::unique_ptr<TXmlSimpleInputSource> Source(const String& text) {
    return std::make_unique<TXmlSimpleInputSource>(text, String(), u"file:///dtd/s.dtd", 4096, 0, 0, 0, 0, 1);
}

// "type:value" of every lexical token up to the end.
std::vector<std::string> DetailTokens(const String& text) {
    // Declared before the tokenizer and therefore destroyed after it.
    auto src = Source(text);
    TXmlDtdDetailTokenizer t(src.get(), false);
    std::vector<std::string> out;
    // The bound turns a tokenizer that never reaches its end into a failed comparison, where an
    // open loop would hang the test run.
    for (int guard = 0; guard < 100; ++guard) {
        t.Next();
        // The end token is left out of the list, unlike in Collect below, which keeps it.
        if (t.TokenType() == DTD_DETAIL_END_OF_SOURCE_TOKEN) break;
        // An error is appended after the value, as in "type:value!ET_NAME", so a faulty token
        // still shows what was read.
        out.push_back(std::to_string(t.TokenType()) + ":" + ToUtf8(t.TokenValue()) +
                      (t.ErrorType() != ET_NONE ? "!" + ToUtf8(XmlErrorTypeName(t.ErrorType())) : ""));
    }
    return out;
}

// Builds the expected entry for a token without an error. Tests of broken markup append "!" and
// the error name to it.
std::string Tok(TXmlDtdDetailTokenType type, const char* value) { return std::to_string(type) + ":" + value; }

// All tokenizers of one test share the parameter-entity repository of reader. An entity declared
// in one call is still known in the next, so a test either uses new names or ignores the token of
// a repeated declaration.
class Subsets : public ::testing::Test {
protected:
    // The abstract tokens of an internal subset (with the signals' main names).
    std::vector<std::string> IntTokens(const String& text, bool resolveExt = true) {
        auto src = Source(text);
        TXmlIntSubsetTokenizer t(src.get(), reader.PERepository());
        // With false, an external parameter entity is not read and its reference comes out as a
        // token of its own.
        t.SetResolveExtPEs(resolveExt);
        return Collect(t);
    }
    std::vector<std::string> ExtTokens(const String& text) {
        TXmlInputSource src(text, String(), u"file:///dtd/e.dtd", 4096, String(), false, 0, 0, 0, 0, 1);
        TXmlExtSubsetTokenizer t(&src, reader.PERepository());
        // The tokenizer can already be in error after construction, when the text declaration at
        // the start is bad. No token is read then, and "start!" marks this case.
        if (t.ErrorType() != ET_NONE) return {"start!" + ToUtf8(XmlErrorTypeName(t.ErrorType()))};
        return Collect(t);
    }
    // Turns each token into "type:names!error". The end token is added before the loop condition
    // sees it, so a complete list ends with END, and an error found at the end is visible too.
    std::vector<std::string> Collect(TXmlCustomSubsetTokenizer& t) {
        std::vector<std::string> out;
        for (int guard = 0; guard < 100 && t.TokenType() != DTD_ABSTRACT_END_OF_SOURCE_TOKEN; ++guard) {
            t.Next();
            // White space between declarations is dropped from the list but still uses up one of
            // the 100 rounds.
            if (t.TokenType() == DTD_ABSTRACT_IGNORABLE_WHITESPACE_TOKEN) continue;
            std::string e = std::to_string(t.TokenType());
            // A token without a matching signal simply adds no name, because a cast of null or of
            // another signal type yields null.
            if (auto* s = dynamic_cast<TXmlElementTypeDeclarationSignal*>(t.CurrentSignal()))
                e += ":" + ToUtf8(s->ElementName());
            if (auto* s = dynamic_cast<TXmlAttributeDefinitionSignal*>(t.CurrentSignal()))
                e += ":" + ToUtf8(s->AttributeName());
            // Both name and value are shown, as in ":e=xvy", so a test can check how the entity
            // value was expanded.
            if (auto* s = dynamic_cast<TXmlEntityDeclarationSignal*>(t.CurrentSignal()))
                e += ":" + ToUtf8(s->EntityName()) + "=" + ToUtf8(s->EntityValue());
            if (auto* s = dynamic_cast<TXmlExternalPEReferenceSignal*>(t.CurrentSignal()))
                e += ":" + ToUtf8(s->ParameterEntityName());
            // An error does not rule out a signal. A badly nested group gives ":d!ET_..." with the
            // name, while a refused entity value gives the error without one.
            if (t.ErrorType() != ET_NONE) e += "!" + ToUtf8(XmlErrorTypeName(t.ErrorType()));
            out.push_back(e);
        }
        return out;
    }
    // Supplies the repository that the tokenizers fill with declarations and read references from.
    TXmlStandardDtdReader reader{nullptr};
};

// The first part of an entry made by Collect, taken from the enumeration so that the expected
// lists contain no bare numbers.
const std::string ELEM = std::to_string(DTD_ABSTRACT_ELEMENT_DECL_TOKEN);
const std::string ATT = std::to_string(DTD_ABSTRACT_ATTLIST_DECL_TOKEN);
const std::string ENT = std::to_string(DTD_ABSTRACT_ENTITY_DECL_TOKEN);
const std::string PENT = std::to_string(DTD_ABSTRACT_PARAMETER_ENTITY_DECL_TOKEN);
const std::string END = std::to_string(DTD_ABSTRACT_END_OF_SOURCE_TOKEN);
const std::string COND = std::to_string(DTD_ABSTRACT_CONDITIONAL_SECTION_TOKEN);
const std::string EXTPE = std::to_string(DTD_ABSTRACT_EXT_PARAMETER_ENTITY_REF_TOKEN);
const std::string BAD = std::to_string(DTD_ABSTRACT_INVALID_MARKUP_TOKEN);

} // namespace

TEST(DtdDetailTokenizer, LexicalTokens) {
    // A frequency sign directly after the closing parenthesis belongs to the same token, so ")*"
    // is one operator. Tokens that mark the start or end of a declaration have an empty value.
    EXPECT_EQ(DetailTokens(u"<!ELEMENT a (b|c)*>"),
              (std::vector<std::string>{Tok(DTD_DETAIL_ELEMENT_DECL_START_TOKEN, ""),
                                        Tok(DTD_DETAIL_WHITESPACE_TOKEN, " "),
                                        Tok(DTD_DETAIL_UNQUOTED_STRING_TOKEN, "a"),
                                        Tok(DTD_DETAIL_WHITESPACE_TOKEN, " "), Tok(DTD_DETAIL_OPERATOR_TOKEN, "("),
                                        Tok(DTD_DETAIL_UNQUOTED_STRING_TOKEN, "b"), Tok(DTD_DETAIL_OPERATOR_TOKEN, "|"),
                                        Tok(DTD_DETAIL_UNQUOTED_STRING_TOKEN, "c"),
                                        Tok(DTD_DETAIL_OPERATOR_TOKEN, ")*"), Tok(DTD_DETAIL_DECL_END_TOKEN, "")}));
    // ") *" is an operator, white space and an unquoted string; a name ends right after ";"
    EXPECT_EQ(DetailTokens(u") *a;b"),
              (std::vector<std::string>{Tok(DTD_DETAIL_OPERATOR_TOKEN, ")"), Tok(DTD_DETAIL_WHITESPACE_TOKEN, " "),
                                        Tok(DTD_DETAIL_UNQUOTED_STRING_TOKEN, "*a;"),
                                        Tok(DTD_DETAIL_UNQUOTED_STRING_TOKEN, "b")}));
    // quotes keep both marks and may hold the other quote, ">" and "%"
    EXPECT_EQ(DetailTokens(u"'a\">%b' % %1x;"),
              (std::vector<std::string>{Tok(DTD_DETAIL_QUOTED_STRING_TOKEN, "'a\">%b'"),
                                        Tok(DTD_DETAIL_WHITESPACE_TOKEN, " "), Tok(DTD_DETAIL_KEYWORD_TOKEN, "%"),
                                        Tok(DTD_DETAIL_WHITESPACE_TOKEN, " "), Tok(DTD_DETAIL_KEYWORD_TOKEN, "%1x;")}));
    // The delimiters are not part of the values, and the blank between target and content is a
    // token of its own, not the start of the content.
    EXPECT_EQ(DetailTokens(u"<?pi data here?><!--c-->"),
              (std::vector<std::string>{Tok(DTD_DETAIL_PI_TARGET_TOKEN, "pi"), Tok(DTD_DETAIL_WHITESPACE_TOKEN, " "),
                                        Tok(DTD_DETAIL_PI_CONTENT_TOKEN, "data here"),
                                        Tok(DTD_DETAIL_COMMENT_TOKEN, "c")}));
    // broken markup
    EXPECT_EQ(DetailTokens(u"<!ELEMNT")[0], Tok(DTD_DETAIL_ELEMENT_DECL_START_TOKEN, "") + "!ET_ELEMENT_DECL_START_EXPECTED");
    // Without "<!" or "<?" there is no declaration to name, so the error is the general one. The
    // misspelt "<!ELEMNT" above is still taken for an element declaration.
    EXPECT_EQ(DetailTokens(u"<x")[0], Tok(DTD_DETAIL_INVALID_MARKUP_TOKEN, "") + "!ET_INVALID_MARKUP_DECL");
    // The token keeps its opening mark and everything up to the end of the text.
    EXPECT_EQ(DetailTokens(u"'open")[0], Tok(DTD_DETAIL_QUOTED_STRING_TOKEN, "'open") + "!ET_QUOTATION_MARK_EXPECTED");
    // One bracket or two without the closing ">" are both taken as a broken section end, not as
    // separate characters.
    EXPECT_EQ(DetailTokens(u"]x")[0], Tok(DTD_DETAIL_COND_SECT_END_TOKEN, "") + "!ET_INVALID_CHARACTER");
    EXPECT_EQ(DetailTokens(u"]]x")[0], Tok(DTD_DETAIL_COND_SECT_END_TOKEN, "") + "!ET_INVALID_CHARACTER");
}

TEST(DtdDetailTokenizer, IgnoredSectionEndsAtItsBalancingEnd) {
    // Reading starts inside a section, at depth 1. The first "<![" raises it to 2 and "]]>" brings
    // it back to 1. The apostrophe opens no literal, so the next pair counts too, and the third
    // "]]>" reaches 0.
    auto src = Source(u" a <![ b ]]> ' <![x]]> c ]]> rest");
    TXmlDtdDetailTokenizer t(src.get(), false);
    t.NextEndOfIgnoredCondSect();
    EXPECT_EQ(t.TokenType(), DTD_DETAIL_COND_SECT_END_TOKEN);
    // The first call reads the blank after the section end, the second the word, which shows that
    // reading goes on directly behind the balancing end.
    t.Next();
    t.Next();
    EXPECT_EQ(t.TokenValue(), u"rest");
}

TEST(DtdPETokenizer, ReferencesAreReadInPlace) {
    struct TResolver : TObject {
        // Clears the error only for names it knows. For another name it returns with the error as
        // the tokenizer passed it in, which comes out as an undefined entity.
        void Resolve(TObject*, const String& name, String& value, String&, String& sysId, TXmlErrorType& error) {
            if (name == u"decl") value = u"<!ELEMENT a ANY>";
            else if (name == u"open") value = u"<!ELEMENT a (b";
            else if (name == u"self") value = u"%self;";
            else return;
            // A relative identifier, so the URI reported inside the replacement text shows how it
            // was resolved against that of the source.
            sysId = u"pe.ent";
            error = ET_NONE;
        }
    } resolver;
    // Runs a new tokenizer over the text and returns its token types without white space. Errors
    // are appended to the given vector, so the tests clear it between runs.
    auto tokens = [&](const String& text, TXmlPERefTreatment treatment, std::vector<TXmlErrorType>* errors = nullptr) {
        auto src = Source(text);
        TXmlDtdDetailPETokenizer t(src.get(), false);
        t.SetPERefTreatment(treatment);
        t.OnResolveParameterEntity = TDomResolveEntityEvent(&resolver, &TResolver::Resolve);
        std::vector<TXmlDtdDetailTokenType> out;
        for (int guard = 0; guard < 100; ++guard) {
            t.Next();
            // Comes before the check for the end token, so an error attached to the end is
            // recorded as well. Reading continues after an error, and the tests therefore look at
            // the first one.
            if (errors && t.ErrorType() != ET_NONE) errors->push_back(t.ErrorType());
            if (t.TokenType() == DTD_DETAIL_END_OF_SOURCE_TOKEN) break;
            // inside a replacement text, positions and URI are those of the entity
            if (t.TokenType() == DTD_DETAIL_ELEMENT_DECL_START_TOKEN && t.IsProcessingPE()) {
                EXPECT_EQ(t.Uri(), u"file:///dtd/pe.ent");
                EXPECT_EQ(t.StartLineNumber(), 0);
            }
            if (t.TokenType() != DTD_DETAIL_WHITESPACE_TOKEN) out.push_back(t.TokenType());
        }
        return out;
    };
    // the caller never sees the reference nor the end of its text
    EXPECT_EQ(tokens(u"%decl; ", petResolveInDeclSep),
              (std::vector<TXmlDtdDetailTokenType>{DTD_DETAIL_ELEMENT_DECL_START_TOKEN, DTD_DETAIL_UNQUOTED_STRING_TOKEN,
                                                   DTD_DETAIL_UNQUOTED_STRING_TOKEN, DTD_DETAIL_DECL_END_TOKEN}));
    std::vector<TXmlErrorType> errors;
    // The text of open starts a declaration and stops inside its group, so the declaration would
    // have to be finished by the surrounding text. Between declarations an entity must hold
    // complete ones.
    tokens(u"%open; | c)>", petResolveInDeclSep, &errors);
    EXPECT_EQ(errors.front(), ET_PE_BETWEEN_DECLARATIONS);
    errors.clear();
    // The same entity that was accepted between declarations is refused inside one under this
    // treatment.
    tokens(u"<!ELEMENT a %decl;>", petResolveInDeclSep, &errors);
    EXPECT_EQ(errors.front(), ET_PARAMETER_ENTITY_REF_NOT_ALLOWED);
    errors.clear();
    // The skipping treatment hands an unresolved reference to the caller as a token and reports
    // nothing. The next run shows that the plain treatment makes an error of the same text.
    EXPECT_EQ(tokens(u"%nobody;", petResolveInDeclSepSkipExt, &errors),
              std::vector<TXmlDtdDetailTokenType>{DTD_DETAIL_PARAMETER_ENTITY_REF_TOKEN});
    EXPECT_TRUE(errors.empty());
    tokens(u"%nobody;", petResolveInDeclSep, &errors);
    EXPECT_EQ(errors.front(), ET_UNDEFINED_PARAMETER_ENTITY);
    errors.clear();
    // The replacement text is the reference itself. It is caught when the entity is met again
    // while still open, so the expansion does not go on endlessly.
    tokens(u"%self;", petResolve, &errors);
    EXPECT_EQ(errors.front(), ET_RECURSIVE_REFERENCE);
}

TEST_F(Subsets, ConditionalSectionsAndNesting) {
    // not in the internal subset's own text, but inside a parameter entity between declarations
    const std::string refused = IntTokens(u"<![INCLUDE[<!ELEMENT a ANY>]]>")[0];
    // Compares from the exclamation mark on, so the test fixes the error and leaves the token type
    // open.
    EXPECT_EQ(refused.substr(refused.find('!')), "!ET_CONDITIONAL_SECTION_NOT_ALLOWED");
    // The included section gives no token itself: only the entity declaration, the element inside
    // and the end appear.
    EXPECT_EQ(IntTokens(u"<!ENTITY % s '<![INCLUDE[<!ELEMENT a ANY>]]>'>%s;"),
              (std::vector<std::string>{PENT, ELEM + ":a", END}));
    // The inner INCLUDE lies within the ignored text and must not take effect. Its "]]>" closes
    // only itself, so x stays hidden up to the second end. The blanks around the later INCLUDE are
    // allowed.
    EXPECT_EQ(ExtTokens(u"<![IGNORE[<!ELEMENT x ANY><![INCLUDE[ ]]>]]><![ INCLUDE [<!ELEMENT b ANY>]]>"),
              (std::vector<std::string>{ELEM + ":b", END}));
    // The section is opened in the text of o and closed outside it. Its content is still
    // delivered, and the error comes with the token for the closing "]]>".
    EXPECT_EQ(ExtTokens(u"<!ENTITY % o '<![INCLUDE['>%o;<!ELEMENT c ANY>]]>"),
              (std::vector<std::string>{PENT, ELEM + ":c", COND + "!ET_PE_NOT_PROPERLY_NESTED_WITH_CONDITIONAL_SECTION",
                                        END}));
    // The missing end can be noticed only when the text runs out, so the error sits on the end
    // token.
    EXPECT_EQ(ExtTokens(u"<![INCLUDE[")[0], END + "!ET_UNCLOSED_CONDITIONAL_SECTION");
    // The parenthesis opened in g is closed by the declaration's own text. Joined together the
    // group would be complete, yet the entity boundary cuts through it.
    EXPECT_EQ(ExtTokens(u"<!ENTITY % g '(a'><!ELEMENT d %g;)>"),
              (std::vector<std::string>{PENT, ELEM + ":d!ET_PE_NOT_PROPERLY_NESTED_WITH_PARENTHESIZED_GROUP", END}));
}

TEST_F(Subsets, DeclarationsAndTheirValues) {
    // three definitions, three tokens; none, none
    EXPECT_EQ(IntTokens(u"<!ATTLIST e a CDATA #IMPLIED b (x | y ) 'x' c ID #REQUIRED><!ATTLIST e>"),
              (std::vector<std::string>{ATT + ":a", ATT + ":b", ATT + ":c", END}));
    // a value with both quotes reaches the signal with character references
    EXPECT_EQ(IntTokens(u"<!ENTITY q \"a'&#34;\">")[0], ENT + ":q=a&#39;&#34;");
    // parameter entities in entity values: expanded in the external subset, refused in the internal one
    EXPECT_EQ(ExtTokens(u"<!ENTITY % p 'v'><!ENTITY e 'x%p;y'>")[1], ENT + ":e=xvy");
    // p is already in the shared repository from the line before, so only the second token, that
    // of e, is compared. The refused value gives no entity signal, hence no name in the entry.
    EXPECT_EQ(IntTokens(u"<!ENTITY % p 'v'><!ENTITY e 'x%p;y'>")[1], ENT + "!ET_PARAMETER_ENTITY_REF_NOT_ALLOWED");
    // a second declaration of a parameter entity is a warning and the first stays
    EXPECT_EQ(IntTokens(u"<!ENTITY % d 'one'><!ENTITY % d 'two'>")[1], PENT + "!ET_DOUBLE_PARAMETER_ENTITY_DECL");
    String v, pub, sys;
    // Reads from the repository that IntTokens filled, to see which of the two declarations it
    // kept.
    reader.PERepository()->ResolvePE(u"d", true, v, pub, sys);
    EXPECT_EQ(v, u"one");
    // an external parameter entity that is not to be read passes as its reference
    EXPECT_EQ(IntTokens(u"<!ENTITY % x SYSTEM 'x.ent'>%x;", false),
              (std::vector<std::string>{PENT, EXTPE + ":x", END}));
    // a text declaration that carries standalone is no text declaration
    EXPECT_EQ(ExtTokens(u"<?xml version='1.0' standalone='yes'?><!ELEMENT a ANY>"),
              std::vector<std::string>{"start!ET_INVALID_TEXT_DECL"});
    // An unknown keyword after "<!" gives an invalid markup token and not one of the declaration
    // types.
    EXPECT_EQ(IntTokens(u"<!FOO>")[0], BAD + "!ET_INVALID_MARKUP_DECL");
}

TEST_F(Subsets, BrokenDeclarationsGiveTheirErrorAndClue) {
    // the clue " " marks only the white space after a keyword or between two literals
    struct Case {
        const char16_t* Text;
        TXmlErrorType Error;
        const char16_t* Clue;
    } cases[] = {
        {u"<!ELEMENT a(b)>", ET_INVALID_ELEMENT_DECL, u""},
        {u"<!ATTLIST e(a)>", ET_INVALID_ATTRIBUTE_DECL, u""},
        {u"<!ENTITY e'x'>", ET_INVALID_ENTITY_DECL, u""},
        {u"<!ENTITY % p'x'>", ET_INVALID_PARAMETER_ENTITY_DECL, u""},
        {u"<!NOTATION n'x'>", ET_INVALID_NOTATION_DECL, u""},
        {u"<!ENTITY e SYSTEM'x'>", ET_INVALID_ENTITY_DECL, u" "},
        {u"<!ENTITY e PUBLIC 'p''x'>", ET_INVALID_ENTITY_DECL, u" "},
        {u"<!ENTITY e SYSTEM 'x' NDATA'n'>", ET_INVALID_ENTITY_DECL, u" "},
        {u"<!NOTATION n SYSTEM'x'>", ET_INVALID_NOTATION_DECL, u" "},
    };
    for (const Case& c : cases) {
        auto src = Source(c.Text);
        TXmlIntSubsetTokenizer t(src.get(), reader.PERepository());
        // One step is enough, because each text consists of a single declaration and its error
        // belongs to that token.
        t.Next();
        EXPECT_EQ(t.ErrorType(), c.Error) << ToUtf8(c.Text) << " " << ToUtf8(XmlErrorTypeName(t.ErrorType()));
        // The error type is the same for several of the texts, so the clue is what tells the
        // position of the missing blank apart.
        EXPECT_EQ(t.Clue(), c.Clue) << ToUtf8(c.Text);
    }
}
