/*
 * Exercises an XML element tree that is edited and read through a cursor: creating, moving,
 * deleting and finding elements and attributes, then loading and saving in several encodings. Most
 * tests build a small tree with BuildABC or parse a string with LoadUtf8, act through the cursor,
 * and compare either the child order or the saved bytes. ChildOrder reads the raw links beneath
 * the cursor, so it reports on whichever element is current; that is why so many steps return to
 * the parent first. The library test swaps a process-wide parser library name and puts it back at
 * its end.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "platform/rtl/Encoding.h"
#include "runtime/iQRLEncodings.h"
#include "system/uQRLMemoryStream.h"
#include "xmldoc/uXMLTree.h"

namespace {

TBytes Utf8(const std::string& s) { return TBytes(s.begin(), s.end()); }

std::string AsText(const TBytes& b) { return std::string(b.begin(), b.end()); }

// The stream lives only for this call, so whatever a test reads afterwards must already have been
// copied into the tree. Without enc the tree goes by the document itself.
void LoadUtf8(TQxXMLTree& t, const std::string& xml, const String& enc = String()) {
    TQRLMemoryStream s(Utf8(xml));
    t.LoadFromStream(&s, enc);
}

TBytes Save(TQxXMLTree& t, const String& enc = String()) {
    TQRLMemoryStream s;
    t.SaveToStream(&s, enc);
    return s.ToBytes();
}

// Names of the children of the current element, checking every link on the way.
std::string ChildOrder(TQxXMLTree& t) {
    // Reads the links straight from the element the cursor is on, so the walk does not move the
    // cursor. The tree must have a current element, because parent is dereferenced unchecked.
    const PQxXMLElement parent = t.GetBookmark().Element;
    std::string r;
    PQxXMLElement prev = nullptr;
    for (PQxXMLElement c = parent->FirstChild; c; c = c->NextSibling) {
        EXPECT_EQ(c->PrevSibling, prev);
        EXPECT_EQ(c->Parent, parent);
        r += ToUtf8(String(c->Name));
        prev = c;
    }
    // With no children prev is still null, so this also requires LastChild to be null on an empty
    // parent.
    EXPECT_EQ(parent->LastChild, prev);
    return r;
}

// R with children A, B, C; the cursor on R.
void BuildABC(TQxXMLTree& t) {
    // IncludeElement appends a child and leaves the cursor on the parent, so the loop yields three
    // siblings. NewChildElement moves onto the new element and would nest them instead.
    t.NewRootElement(u"R");
    for (const char16_t* n : {u"A", u"B", u"C"}) t.IncludeElement(n);
}

// Returns the text of the assertion f raises. The fallback contains none of the fragments the
// callers search for, so a call that raises nothing fails their check; exceptions of another type
// pass through.
template <class F> String AssertionText(F&& f) {
    try {
        f();
    } catch (const EAssertionFailed& e) {
        return e.Message();
    }
    return u"<no assertion>";
}

} // namespace

TEST(XMLTreeEdit, CreatesAndNavigates) {
    TQxXMLTree t;
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_FALSE(t.GoToRootElement());
    EXPECT_EQ(t.GetDocumentEncoding(), u"UTF-16");
    EXPECT_EQ(t.GetReadBufferSize(), 0x80000);
    BuildABC(t);
    EXPECT_TRUE(t.IsRootElement());
    EXPECT_EQ(ChildOrder(t), "ABC");

    // a sibling after the last child becomes the parent's last child; further children follow it
    ASSERT_TRUE(t.GoToLastChildElement());
    // The cursor moves onto the new sibling, so the parent has to be sought again before its last
    // child can be checked.
    t.NewSiblingElement(u"D");
    ASSERT_TRUE(t.GoToParentElement(1));
    ASSERT_TRUE(t.GoToLastChildElement());
    EXPECT_EQ(t.GetElementName(), u"D");
    t.GoToParentElement(1);
    t.NewChildElement(u"E");
    t.GoToParentElement(1);
    EXPECT_EQ(ChildOrder(t), "ABCDE");

    t.NewChildElementBefore(u"a", u"Z"); // names compare without case
    t.GoToParentElement(1);
    // With no child of the given name to stand before, the new element goes to the end: Y lands
    // after E.
    t.NewChildElementBefore(u"missing", u"Y");
    t.GoToParentElement(1);
    EXPECT_EQ(ChildOrder(t), "ZABCDEY");

    ASSERT_TRUE(t.GoToChildElement(u"c"));
    // C has a single ancestor, R, so two levels up is refused as a whole rather than stopping at
    // the root.
    EXPECT_FALSE(t.GoToParentElement(2)); // fewer ancestors: stays
    EXPECT_EQ(t.GetElementName(), u"C");
    // Zero levels up succeeds without moving, provided there is a current element.
    EXPECT_TRUE(t.GoToParentElement(0));
    EXPECT_TRUE(t.GoToSiblingElement(u"E"));
    EXPECT_TRUE(t.GoToPreviousSiblingElement());
    EXPECT_EQ(t.GetElementName(), u"D");
    EXPECT_TRUE(t.HasNextSiblingElement());
    EXPECT_TRUE(t.HasPreviousSiblingElement());
    EXPECT_FALSE(t.HasChildren());

    t.GoToRootElement();
    // B exists, so its empty text stays and the given one is dropped; N does not, so it is created
    // with its text.
    t.EnsureChildElementExists(u"B", u"ignored");
    t.EnsureChildElementExists(u"N", u"new");
    EXPECT_EQ(t.GetChildElementText(u"n"), u"new");
    EXPECT_EQ(t.GetChildElementText(u"B"), u"");
    t.SetChildElementText(u"B", u"bee");
    EXPECT_EQ(t.GetChildElementTextDef(u"B", u"x"), u"bee");
    EXPECT_EQ(t.GetChildElementTextDef(u"Q", u"x"), u"x");
    EXPECT_TRUE(t.IsRootElement());
    try {
        // A missing child raises here, while GetChildElementTextDef answers with the default. A
        // child that exists with no text gives an empty string in the first case and raises
        // nothing.
        t.GetChildElementText(u"Q");
        FAIL();
    } catch (const EQxXMLTree& e) {
        EXPECT_EQ(e.Message(), u"Vnorený element \"Q\" nebol nájdený");
    }
    // The lookup that raised must leave the cursor where it was.
    EXPECT_TRUE(t.IsRootElement());
}

TEST(XMLTreeEdit, AssertionsNameTheirCause) {
    TQxXMLTree t;
    // The first three calls run on an empty tree; the later ones need the root made below, since
    // they check what is refused on a root element.
    EXPECT_NE(AssertionText([&] { t.NewChildElement(u"x"); }).find(u"No element exists"), String::npos);
    EXPECT_NE(AssertionText([&] { t.AddAttribute(u"a", u"b"); }).find(u"No element exists"), String::npos);
    EXPECT_NE(AssertionText([&] { t.DeleteElement(); }).find(u"Assertion failure"), String::npos);
    t.NewRootElement(u"R");
    EXPECT_NE(AssertionText([&] { t.NewRootElement(u"S"); }).find(u"Root element exists"), String::npos);
    EXPECT_NE(AssertionText([&] { t.NewSiblingElement(u"S"); }).find(u"Cannot create sibling for root element"),
              String::npos);
    // On the root this is an assertion, not a false result: looking for siblings needs an element
    // that has a parent.
    EXPECT_NE(AssertionText([&] { t.GoToSiblingElement(u"R"); }).find(u"Assertion failure"), String::npos);
    // The root has no attributes, so there is no current one to change.
    EXPECT_NE(AssertionText([&] { t.SetAttributeValue(u"v"); }).find(u"Assertion failure"), String::npos);
    EXPECT_NE(AssertionText([&] { t.PopBookmark(); }).find(u"Assertion failure"), String::npos);
    EXPECT_NE(AssertionText([&] { t.SetBookmark(TQxXMLTreeBookmark()); }).find(u"Assertion failure"), String::npos);
}

TEST(XMLTreeEdit, MovesKeepLinksConsistent) {
    struct Case {
        const char16_t* target;
        bool (TQxXMLTree::*move)();
        bool moved;
        const char* order;
    };
    // Back means towards the end and forth towards the beginning: A moved back gives BAC, C moved
    // forth gives ACB. A move with nowhere to go returns false and leaves the order alone.
    const Case cases[] = {
        {u"A", &TQxXMLTree::MoveElementBack, true, "BAC"},
        {u"C", &TQxXMLTree::MoveElementBack, false, "ABC"},
        {u"C", &TQxXMLTree::MoveElementForth, true, "ACB"},
        {u"A", &TQxXMLTree::MoveElementForth, false, "ABC"},
        {u"C", &TQxXMLTree::MoveElementToBeginning, true, "CAB"},
        {u"A", &TQxXMLTree::MoveElementToBeginning, false, "ABC"},
        {u"A", &TQxXMLTree::MoveElementToEnd, true, "BCA"},
        {u"B", &TQxXMLTree::MoveElementToEnd, true, "ACB"},
        {u"C", &TQxXMLTree::MoveElementToEnd, false, "ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.target));
        // A move reorders the children, so each case starts from a new ABC.
        TQxXMLTree t;
        BuildABC(t);
        ASSERT_TRUE(t.GoToChildElement(c.target));
        EXPECT_EQ((t.*c.move)(), c.moved);
        EXPECT_EQ(t.GetElementName(), c.target); // the cursor stays on the element
        t.GoToParentElement(1);
        EXPECT_EQ(ChildOrder(t), c.order);
    }
    TQxXMLTree t;
    BuildABC(t);
    EXPECT_FALSE(t.MoveElementToBeginning()); // root
    EXPECT_FALSE(t.MoveElementToEnd());
    EXPECT_TRUE(t.MoveChildElementBack(u"b"));
    EXPECT_TRUE(t.MoveChildElementToBeginning(u"C"));
    EXPECT_FALSE(t.MoveChildElementForth(u"C"));
    EXPECT_FALSE(t.MoveChildElementToEnd(u"missing"));
    // From ABC, B back gives ACB, then C to the beginning gives CAB. C is then first and cannot go
    // forth, and the missing name changes nothing.
    EXPECT_EQ(ChildOrder(t), "CAB");
    EXPECT_TRUE(t.IsRootElement());
}

TEST(XMLTreeEdit, DeletesElements) {
    TQxXMLTree t;
    BuildABC(t);
    t.GoToChildElement(u"B");
    t.IncludeElement(u"B1");
    // B goes together with its child B1, and the cursor moves to the parent.
    t.DeleteElement();
    EXPECT_TRUE(t.IsRootElement());
    EXPECT_EQ(ChildOrder(t), "AC");
    EXPECT_TRUE(t.DeleteFirstChild());
    EXPECT_TRUE(t.DeleteLastChild());
    EXPECT_FALSE(t.DeleteLastChild());
    t.IncludeElement(u"X");
    t.IncludeElement(u"Y");
    t.GoToChildElement(u"X");
    // Removes Y and keeps the cursor on X, which then has no sibling on either side.
    EXPECT_TRUE(t.DeleteNextSibling());
    EXPECT_FALSE(t.DeletePreviousSibling());
    t.GoToParentElement(1);
    EXPECT_TRUE(t.DeleteChildElement(u"x"));
    EXPECT_FALSE(t.DeleteChildElement(u"x"));
    t.DeleteElement();
    EXPECT_TRUE(t.IsEmpty());
    // Even zero levels fails on an empty tree, since there is no element to stay on.
    EXPECT_FALSE(t.GoToParentElement(0));
}

TEST(XMLTreeEdit, Attributes) {
    TQxXMLTree t;
    t.NewRootElement(u"R");
    t.AddAttribute(u"a", u"1");
    t.AddAttribute(u"b", u"2");
    t.AddAttribute(u"c", u"3");
    // AddAttribute makes the added attribute current, whereas SetAttribute below leaves the
    // current one alone.
    EXPECT_EQ(t.GetAttributeName(), u"c");
    t.SetAttribute(u"B", u"two"); // replaces, the current attribute stays
    t.SetAttribute(u"d", u"4");   // appends
    EXPECT_EQ(t.GetAttributeName(), u"c");
    EXPECT_EQ(t.GetAttribute(u"b"), u"two");
    EXPECT_EQ(t.GetAttribute(u"none"), u"");
    ASSERT_TRUE(t.DeleteAttribute(u"d"));
    ASSERT_TRUE(t.GoToAttribute(u"b"));
    ASSERT_TRUE(t.DeleteAttribute());
    // Deleting the current attribute steps back to the one before it, so a is current and the next
    // one is c, now that b is gone.
    EXPECT_EQ(t.GetAttributeName(), u"a");
    EXPECT_FALSE(t.HasAttribute(u"b"));
    EXPECT_TRUE(t.GoToNextAttribute());
    EXPECT_EQ(t.GetAttributeValue(), u"3");
    t.SetAttributeName(u"cc");
    t.SetAttributeValue(u"33");
    EXPECT_EQ(t.GetAttribute(u"CC"), u"33");
    EXPECT_TRUE(t.GoToFirstAttribute());
    EXPECT_TRUE(t.DeleteAttribute());
    EXPECT_EQ(t.GetAttributeName(), u""); // no attribute before the first
    EXPECT_FALSE(t.DeleteAttribute());
    // deleting the current attribute by name leaves no dangling cursor
    t.GoToLastAttribute();
    EXPECT_TRUE(t.DeleteAttribute(u"cc"));
    EXPECT_EQ(t.GetAttributeName(), u"");
    EXPECT_FALSE(t.HasAttribute(u"cc"));
}

TEST(XMLTreeEdit, BookmarksAndPaths) {
    TQxXMLTree t;
    t.NewRootElement(u"R");
    t.NewChildElement(u"A");
    t.AddAttribute(u"x", u"1");
    t.AddAttribute(u"y", u"2");
    t.IncludeElement(u"B", u"b");
    t.GoToLastAttribute();
    // Reading a child's text takes the cursor to the child and back.
    EXPECT_EQ(t.GetChildElementTextDef(u"B", u""), u"b");
    EXPECT_EQ(t.GetAttributeName(), u"y"); // the attribute is restored too

    t.GoToChildElement(u"B");
    EXPECT_EQ(t.GetElementPath(u"/"), u"/R/A/B");
    t.GoToRootElement();
    EXPECT_EQ(t.GetElementPath(u"/"), u"/R");
    EXPECT_TRUE(t.GoToElementPath(u"A/B", u"/"));
    EXPECT_EQ(t.GetElementName(), u"B");
    EXPECT_FALSE(t.GoToElementPath(u"/R/A/B", u"/")); // the root's name is no part of a path
    EXPECT_EQ(t.GetElementName(), u"B");
    // Paths start at the root, not at the cursor, which is on B here. Each character of the second
    // argument is a separator, so the path splits into A, C and D; A is reused, C and D are
    // created.
    EXPECT_TRUE(t.GoToElementPathEnsureExists(u"A\\C/D", u"/\\"));
    EXPECT_EQ(t.GetElementPath(u"."), u".R.A.C.D");
    TQxXMLTree empty;
    // A path is made below an existing root; an empty tree gets no root this way.
    EXPECT_FALSE(empty.GoToElementPathEnsureExists(u"A", u"/"));
    EXPECT_TRUE(empty.IsEmpty());

    // a pushed bookmark on an element deleted afterwards falls back to its parent
    t.PushBookmark();
    t.GoToParentElement(1); // C
    t.DeleteElement();       // deletes C with D
    // The bookmark was set on D, and its parent C is gone as well, so the pop has to land on A,
    // the nearest ancestor left.
    t.PopBookmark();
    EXPECT_EQ(t.GetElementName(), u"A");
}

// A blank segment ends a path walk where it stands: the walk answers for what came before it, and creates
// no element with a blank name (such a tree could not be saved).
TEST(XMLTreeEdit, ABlankPathSegmentEndsTheWalk) {
    struct TCase {
        const char16_t* Path;
        const char16_t* Lands; // path of the element reached, from the root
    };
    // In the first case the walk reaches A and stops at the blank, although A does have a child B.
    const TCase cases[] = {
        {u"A/ /B", u"/R/A"}, {u" ", u"/R"}, {u"A/\t/B", u"/R/A"}, {u"A/B/  ", u"/R/A/B"}, {u"A/B", u"/R/A/B"},
    };
    for (bool ensure : {false, true})
        for (const TCase& c : cases) {
            const String path = c.Path;
            SCOPED_TRACE(ToUtf8(path) + (ensure ? " ensure" : ""));
            TQxXMLTree t;
            t.NewRootElement(u"R");
            t.NewChildElement(u"A");
            // The cursor is on A after the line above, so B is nested in A and the tree is R/A/B.
            t.NewChildElement(u"B");
            t.GoToRootElement();
            EXPECT_TRUE(ensure ? t.GoToElementPathEnsureExists(path, u"/") : t.GoToElementPath(path, u"/"));
            EXPECT_EQ(t.GetElementPath(u"/"), c.Lands);
            t.GoToRootElement();
            EXPECT_EQ(ChildOrder(t), "A"); // nothing was added
        }
}

TEST(XMLTreeEdit, ClonesShareElements) {
    auto t = std::make_unique<TQxXMLTree>();
    BuildABC(*t);
    t->SetIndented(true);
    // Clone hands over a raw pointer that the caller owns. The clone has its own cursor over the
    // same elements.
    std::unique_ptr<TQxXMLTree> c(t->Clone());
    EXPECT_TRUE(c->IsRootElement());
    EXPECT_TRUE(c->GetIndented());
    c->IncludeElement(u"D");
    EXPECT_EQ(ChildOrder(*t), "ABCD");
    t->GoToChildElement(u"B");
    c->GoToChildElement(u"B");
    c->DeleteElement(); // the original's cursor moves off the freed element
    EXPECT_TRUE(t->IsRootElement());
    // Elements outlive whichever tree goes first: here the clone is destroyed and the original
    // reads on, and below the original goes and a new clone reads on.
    c.reset();
    EXPECT_EQ(ChildOrder(*t), "ACD");
    c.reset(t->Clone());
    t.reset();
    EXPECT_EQ(ChildOrder(*c), "ACD");
    c->Clear();
    EXPECT_TRUE(c->IsEmpty());
}

TEST(XMLTreeRead, TextsOfElements) {
    TQxXMLTree t;
    LoadUtf8(t, "<a>x<b>y</b>z</a>");
    EXPECT_EQ(t.GetElementName(), u"a");
    // An element's text is what stands before its first child element; the z after b is reported
    // neither for a nor for b.
    EXPECT_EQ(t.GetElementText(), u"x");
    EXPECT_EQ(t.GetChildElementText(u"b"), u"y");
    EXPECT_EQ(t.GetDocumentEncoding(), u"UTF-16"); // no declaration

    LoadUtf8(t, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<r>\n\t<a k=\"v\" m=\"w\">  two  </a>\n\t<e/>\n</r>\n");
    EXPECT_EQ(t.GetDocumentEncoding(), u"UTF-8");
    // The line break and tab before the first child are dropped as layout, while the spaces around
    // "two" are kept because that text is not blank.
    EXPECT_EQ(t.GetElementText(), u"");
    ASSERT_TRUE(t.GoToChildElement(u"a"));
    EXPECT_EQ(t.GetElementText(), u"  two  ");
    EXPECT_EQ(t.GetAttributeName(), u"k");
    EXPECT_TRUE(t.GoToNextAttribute());
    EXPECT_EQ(t.GetAttributeValue(), u"w");

    LoadUtf8(t, "<r>line1\nline2&#xD;end</r>");
    // A line break in the source becomes CR LF in the tree, but a carriage return written as a
    // character reference stays a lone one.
    EXPECT_EQ(t.GetElementText(), u"line1\r\nline2\rend");
}

TEST(XMLTreeRead, SmallReadBufferAndForcedEncoding) {
    TQxXMLTree t;
    t.SetReadBufferSize(0);
    EXPECT_EQ(t.GetReadBufferSize(), 0x80000);
    // Reading three bytes at a time splits tags and two-byte letters across reads, so the parser
    // has to carry partial input over.
    t.SetReadBufferSize(3);
    LoadUtf8(t, "<root><item type=\"i\">12345</item><item>ščťž</item></root>");
    ASSERT_TRUE(t.GoToLastChildElement());
    EXPECT_EQ(t.GetElementText(), u"ščťž");

    // bytes of windows-1250 read as such though nothing declares it
    std::unique_ptr<TEncoding> enc(QRLEncoding::NewEncoding(String(u"windows-1250")));
    const TBytes b = enc->GetBytes(String(u"<r>Žluťoučký kůň</r>"));
    TQRLMemoryStream s(b);
    t.LoadFromStream(&s, u"windows-1250");
    EXPECT_EQ(t.GetElementText(), u"Žluťoučký kůň");
    // The forced encoding also becomes the tree's own, as a declared one would.
    EXPECT_EQ(t.GetDocumentEncoding(), u"windows-1250");
}

TEST(XMLTreeRead, MalformedInputRaisesParseError) {
    // In order: crossed tags, an unclosed root, no content, a repeated attribute, an unknown
    // entity and a second root.
    const char* bad[] = {"<a><b></a>", "<a>", "", "<a x=\"1\" x=\"2\"/>", "<a>&bogus;</a>", "<a/><b/>"};
    for (const char* xml : bad) {
        SCOPED_TRACE(xml);
        TQxXMLTree t;
        try {
            LoadUtf8(t, xml);
            FAIL() << "no error";
        } catch (const EQxXMLTree& e) {
            EXPECT_EQ(e.Message().rfind(u"Chyba XML parsera: ", 0), 0u);
            // The prefix is 19 characters long, so this requires the parser's reason to follow it.
            EXPECT_GT(e.Message().size(), 20u);
        }
    }
    TQxXMLTree t;
    EXPECT_THROW(LoadUtf8(t, "<?xml version=\"1.0\" encoding=\"no-such-thing\"?><a/>"), EQxXMLTree);
    EXPECT_NE(AssertionText([&] { t.LoadFromStream(nullptr); }).find(u"Assertion failure"), String::npos);
}

TEST(XMLTreeWrite, IndentedAndPlainLayout) {
    TQxXMLTree t;
    t.NewRootElement(u"r");
    t.AddAttribute(u"v", u"1");
    t.NewChildElement(u"a");
    t.SetElementText(u"x");
    t.IncludeElement(u"b", u"y");
    t.GoToParentElement(1);
    t.IncludeElement(u"e");
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    EXPECT_EQ(AsText(Save(t, u"UTF-8")), decl + "<r v=\"1\"><a>x<b>y</b></a><e/></r>");
    t.SetIndented(true);
    // Text stays on the line of its start tag, so a, with both text and a child, breaks after x,
    // while b with text alone stays on one line. Cutting by length works because both spellings of
    // the encoding are equally long, but it leaves the declaration unchecked.
    EXPECT_EQ(AsText(Save(t, u"utf-8")).substr(decl.size()),
              "<r v=\"1\">\n\t<a>x\n\t\t<b>y</b>\n\t</a>\n\t<e/>\n</r>\n");
    // Saving walks the tree, yet must leave both the current element and the current attribute in
    // place.
    EXPECT_TRUE(t.IsRootElement());
    EXPECT_EQ(t.GetAttributeName(), u"v");
    // The preview has the indented layout without the XML declaration.
    EXPECT_EQ(t.GetPreviewString(), u"<r v=\"1\">\n\t<a>x\n\t\t<b>y</b>\n\t</a>\n\t<e/>\n</r>\n");

    TQxXMLTree empty;
    EXPECT_EQ(AsText(Save(empty, u"UTF-8")), decl);
}

TEST(XMLTreeWrite, EncodingsOfTheOutput) {
    TQxXMLTree t;
    t.NewRootElement(u"r");
    t.SetElementText(u"č");
    const TBytes b = Save(t, u"UTF-16");
    const String expect = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<r>č</r>";
    ASSERT_EQ(b.size(), expect.size() * 2); // no byte order mark
    // The cast reads the bytes as UTF-16 units in the machine's own byte order, so the output must
    // be in that order too.
    EXPECT_EQ(String(reinterpret_cast<const Char*>(b.data()), expect.size()), expect);
    EXPECT_EQ(Save(t), b); // the tree's own encoding is UTF-16

    // the declared windows-1250 is kept for saving
    std::unique_ptr<TEncoding> enc(QRLEncoding::NewEncoding(String(u"windows-1250")));
    TQRLMemoryStream in(enc->GetBytes(String(u"<?xml version=\"1.0\" encoding=\"windows-1250\"?><r>Ťava</r>")));
    t.LoadFromStream(&in);
    EXPECT_EQ(t.GetElementText(), u"Ťava");
    EXPECT_EQ(Save(t), enc->GetBytes(String(u"<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n<r>Ťava</r>")));

    // An unknown name given for saving raises the encoding error, not the tree's own EQxXMLTree
    // that a bad declaration raises on loading.
    EXPECT_THROW(Save(t, u"no-such-encoding"), EQRLEncoding);
}

TEST(XMLTreeWrite, TextsSurviveSaveAndLoad) {
    // Several of these break if written raw: a parser turns a bare carriage return into a line
    // feed, and tabs and line breaks in attributes into spaces. The emoji has no windows-1250
    // byte, so there it has to be written some other way than as plain bytes.
    const String texts[] = {
        u"a & b < c > d",
        u"\"quoted\" and 'single'",
        u"&amp; already escaped",
        u"tab\there",
        u"line1\r\nline2",
        u"lone\rcr",
        u"  spaces  ",
        u"Žltý kôň 😀",
        u"]]> end",
    };
    for (const String& enc : {String(u"UTF-8"), String(u"UTF-16"), String(u"windows-1250")})
        for (const String& text : texts) {
            SCOPED_TRACE(ToUtf8(enc + u" " + text));
            TQxXMLTree t;
            t.NewRootElement(u"r");
            t.AddAttribute(u"v", text);
            t.IncludeElement(u"c", text);
            TQRLMemoryStream s;
            t.SaveToStream(&s, enc);
            // Writing leaves the position at the end, so without the rewind the load would find no
            // content.
            s.SetPosition(0);
            TQxXMLTree u;
            u.LoadFromStream(&s);
            EXPECT_EQ(u.GetAttribute(u"v"), text);
            EXPECT_EQ(u.GetChildElementText(u"c"), text);
        }
}

TEST(XMLTreeWrite, RefusesWhatXmlCannotCarry) {
    TQxXMLTree t;
    t.NewRootElement(u"r");
    t.SetElementText(String(u"bell\x0007"));
    // The setters accept such values; it is the save that refuses them. Each fault is removed
    // before the next is added, so that each throw has a single cause.
    EXPECT_THROW(Save(t, u"UTF-8"), EQxXMLTree);
    t.SetElementText(u"ok");
    t.IncludeElement(u"");
    EXPECT_THROW(Save(t, u"UTF-8"), EQxXMLTree);
    t.DeleteFirstChild();
    t.AddAttribute(u"bad name", u"v");
    EXPECT_THROW(Save(t, u"UTF-8"), EQxXMLTree);
}

TEST(XMLTreeFiles, SaveAndLoadFiles) {
    // The process id keeps test runs going on at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("xmltree_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const String file = FromUtf8((dir / "t.xml").string());
    {
        TQxXMLTree t;
        t.NewRootElement(u"root");
        t.IncludeElement(u"Item", String(100000, u'x'));
        t.SaveToFile(file, u"UTF-8");
        TQxXMLTree small;
        small.NewRootElement(u"s");
        // Bytes left over from the longer file would follow the new root, and the load below would
        // fail on them.
        small.SaveToFile(file); // truncates the longer file
        TQxXMLTree u;
        u.LoadFromFile(file);
        EXPECT_EQ(u.GetElementName(), u"s");
        EXPECT_FALSE(u.HasChildren());
        EXPECT_EQ(u.GetDocumentEncoding(), u"UTF-16");
        EXPECT_THROW(u.LoadFromFile(file + u".missing"), EFOpenError);
    }
    std::filesystem::remove_all(dir);
}

TEST(XMLTreeLibrary, MissingLibraryIsAClearError) {
    try {
        TQxDynamicLibrary lib(u"libno-such-library.so.9");
        FAIL();
    } catch (const EQxDynamicLibrary& e) {
        const String m = e.Message();
        EXPECT_EQ(m.rfind(u"Nepodarilo sa otvoriť zdieľanú knižnicu \"libno-such-library.so.9\":\r\n", 0), 0u);
        // Something must follow the line break, namely the reason the library could not be opened.
        EXPECT_GT(m.size(), m.find(u"\r\n") + 2);
    }
    TQxDynamicLibrary lib(GetXMLTreeExpatLibrary());
    EXPECT_NE(lib.GetProcedure(u"XML_ParserCreate"), nullptr);
    try {
        lib.GetProcedure(u"XML_NoSuchEntry");
        FAIL();
    } catch (const EQxDynamicLibrary& e) {
        EXPECT_EQ(e.Message().rfind(u"Nepodarilo sa nájsť procedúru \"XML_NoSuchEntry\" v knižnici \"" +
                                        GetXMLTreeExpatLibrary() + u"\":\r\n",
                                    0),
                  0u);
    }

    const String saved = GetXMLTreeExpatLibrary();
    SetXMLTreeExpatLibrary(u"libno-such-expat.so.1");
    // A tree needs the parser library as soon as it is constructed, so the changed name shows at
    // once.
    EXPECT_THROW(TQxXMLTree(), EQxDynamicLibrary);
    SetXMLTreeExpatLibrary(u"libz.so.1"); // loads, but has no parser
    EXPECT_THROW(TQxXMLTree(), EQxDynamicLibrary);
    // The name is shared by the whole process; left changed, it would make tests that run later
    // fail to construct a tree.
    SetXMLTreeExpatLibrary(saved);
}

TEST(XMLTreeWrite, DeepTreesNeedNoDeepStack) {
    TQxXMLTree t;
    t.NewRootElement(u"d");
    // NewChildElement moves the cursor down each time, giving a chain of 200000 elements below the
    // root. Saving, loading and deleting it with one call frame per level could exhaust the stack.
    for (int i = 0; i < 200000; ++i) t.NewChildElement(u"d");
    t.SetElementText(u"leaf");
    TQRLMemoryStream s;
    t.SaveToStream(&s, u"UTF-8");
    s.SetPosition(0);
    TQxXMLTree u;
    u.LoadFromStream(&s);
    int depth = 0;
    while (u.GoToFirstChildElement()) ++depth;
    EXPECT_EQ(depth, 200000);
    EXPECT_EQ(u.GetElementText(), u"leaf");
    u.GoToRootElement();
    u.DeleteElement();
    EXPECT_TRUE(u.IsEmpty());
}
