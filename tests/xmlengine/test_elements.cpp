/*
 * Exercises DOM nodes through small trees: element lists, qualified names and namespaces,
 * attribute maps, character data, splitting and merging of text, and the exceptions raised on
 * refusal. The fixture supplies two documents, doc for nodes made without namespaces and nsdoc for
 * nodes made with them, and the El, ElNS and Txt helpers make the nodes. The kind of document
 * matters, because the attribute lookups of one kind throw on elements of the other. Where
 * notifications count, a TEventLog is attached to doc and often cleared just before the step under
 * test. ZideMessageOf turns a thrown exception into text, so that class and message are compared
 * together.
 */
#include <functional>

#include "ZideTestSupport.h"

namespace {

TEST_F(ZideDomTest, NodeListsAndLiveElementLists) {
    TDomElement* outer = El(u"a");
    // The finished tree is a(a, b(a)); below outer, document order is innerA, b, deepA.
    doc->AppendChild(outer);
    TDomElement* innerA = El(u"a");
    TDomElement* b = El(u"b");
    TDomElement* deepA = El(u"a");
    outer->AppendChild(innerA);
    outer->AppendChild(b);
    b->AppendChild(deepA);
    TDomNodeList* list = outer->GetElementsByTagName(u"a");
    EXPECT_EQ(list->Length(), 2);
    EXPECT_EQ(list->Item(0), innerA);
    EXPECT_EQ(list->Item(1), deepA);
    // An index outside the list, negative or equal to the length, gives null and does not throw.
    EXPECT_EQ(list->Item(-1), nullptr);
    EXPECT_EQ(list->Item(2), nullptr);
    EXPECT_EQ(list->IndexOf(deepA), 1);
    // The start element is not part of its own list although its name matches, so IndexOf reports
    // it as absent.
    EXPECT_EQ(list->IndexOf(outer), -1);
    // b lies in the subtree but has another name, which gives -1 as well.
    EXPECT_EQ(list->IndexOf(b), -1);
    // Asking again for the same name on the same node returns the same list object, not an equal
    // copy.
    EXPECT_EQ(outer->GetElementsByTagName(u"a"), list);
    // Seen from the document, outer is a descendant too: three elements named a, and four of any
    // name.
    EXPECT_EQ(doc->GetElementsByTagName(u"a")->Length(), 3);
    EXPECT_EQ(doc->GetElementsByTagName(u"*")->Length(), 4);
    // The list is not fetched again: the new grandchild raises the length of the one already held
    // from 2 to 3.
    innerA->AppendChild(El(u"a"));
    EXPECT_EQ(list->Length(), 3);
    // the walk never leaves the start node's subtree
    EXPECT_EQ(innerA->GetElementsByTagName(u"a")->Length(), 1);
    // b matches the name itself, but nothing below it does.
    EXPECT_EQ(b->GetElementsByTagName(u"b")->Length(), 0);

    // ChildNodes holds direct children, so deepA and the element added under innerA do not count.
    TDomNodeList* children = outer->ChildNodes();
    EXPECT_EQ(children->Length(), 2);
    EXPECT_EQ(children->Item(1), b);
    EXPECT_EQ(children->IndexOf(b), 1);
    EXPECT_EQ(children->Item(2), nullptr);
}

TEST_F(ZideDomTest, NamespaceAwareElementLists) {
    TDomElement* root = ElNS(u"urn:x", u"x:root");
    nsdoc->AppendChild(root);
    root->AppendChild(ElNS(u"urn:x", u"x:item"));
    root->AppendChild(ElNS(u"urn:y", u"y:item"));
    root->AppendChild(ElNS(u"", u"item"));
    // nsdoc now holds x:root, x:item, y:item and an unprefixed item; the counts below follow from
    // these four.
    EXPECT_EQ(nsdoc->GetElementsByTagNameNS(u"urn:x", u"item")->Length(), 1);
    EXPECT_EQ(nsdoc->GetElementsByTagNameNS(u"*", u"item")->Length(), 3);
    // An empty URI means "in no namespace", not "any", so just the unprefixed item matches.
    EXPECT_EQ(nsdoc->GetElementsByTagNameNS(u"", u"item")->Length(), 1);
    // The search starts at the document, which makes the root element one of the four.
    EXPECT_EQ(nsdoc->GetElementsByTagNameNS(u"*", u"*")->Length(), 4);
    EXPECT_EQ(root->GetElementsByTagNameNS(u"urn:y", u"*")->Length(), 1);
    // plain elements have no namespace parts: only "*" local-name queries find them
    TDomElement* plain = El(u"p");
    plain->AppendChild(El(u"q"));
    // The empty URI would fit, but q was made without namespaces and its local name is empty, so
    // "q" does not match.
    EXPECT_EQ(plain->GetElementsByTagNameNS(u"", u"q")->Length(), 0);
    EXPECT_EQ(plain->GetElementsByTagNameNS(u"*", u"*")->Length(), 1);
}

// Names may be shared between elements, so a change to one must not show through another, and
// equal text alone must not make two names equal.
TEST_F(ZideDomTest, ElementsOfOneNameShareTheirNamesUntilOneChanges) {
    TDomElement* a = ElNS(u"urn:x", u"x:item");
    TDomElement* b = ElNS(u"urn:x", u"x:item");
    // Same qualified name as a and b under another URI: sharing by text alone would give it the
    // wrong namespace.
    TDomElement* other = ElNS(u"urn:y", u"x:item");
    TDomElement* plain = El(u"x:item");
    // The prefix changes on b alone; a, made from the same URI and name, has to keep x:item.
    b->SetPrefix(u"y");
    EXPECT_EQ(a->NodeName(), u"x:item");
    EXPECT_EQ(a->Prefix(), u"x");
    EXPECT_EQ(b->NodeName(), u"y:item");
    EXPECT_EQ(b->LocalName(), u"item");
    EXPECT_EQ(b->NamespaceURI(), u"urn:x");
    EXPECT_EQ(other->NamespaceURI(), u"urn:y");
    // the same text made without namespaces has no namespace parts
    EXPECT_EQ(plain->NodeName(), u"x:item");
    EXPECT_EQ(plain->LocalName(), u"");
    EXPECT_EQ(plain->Prefix(), u"");
    // a name that failed its checks is refused again, a valid one made after it still works
    EXPECT_THROW(ElNS(u"", u"x:item"), ENamespace_Err);
    EXPECT_THROW(El(u"1bad"), EInvalid_Character_Err);
    // The repeat is deliberate: the second request must run into the same refusal, not find a name
    // left behind by the first.
    EXPECT_THROW(El(u"1bad"), EInvalid_Character_Err);
    EXPECT_EQ(ElNS(u"", u"item")->NodeName(), u"item");
    TDomElement* c = ElNS(u"urn:x", u"x:item");
    EXPECT_EQ(c->NodeName(), u"x:item");
    // An empty prefix takes the colon away too: x:item becomes item, while a stays as it was.
    c->SetPrefix(u"");
    EXPECT_EQ(c->NodeName(), u"item");
    EXPECT_EQ(a->NodeName(), u"x:item");
}

TEST_F(ZideDomTest, ListsAndMapsMadeOnRequestStayTheSame) {
    TDomElement* e = El(u"e");
    TDomElement* n = ElNS(u"urn:x", u"n");
    EXPECT_FALSE(e->HasAttributes());
    // Looking for an attribute on an element that has none gives null; it is no error.
    EXPECT_EQ(e->GetAttributeNode(u"a"), nullptr);
    EXPECT_EQ(n->GetAttributeNodeNS(u"", u"a"), nullptr);
    // the map's namespace rule holds before any attribute exists
    EXPECT_THROW(n->GetAttributeNode(u"a"), ENamespace_Err);
    EXPECT_THROW(e->GetAttributeNodeNS(u"", u"a"), ENamespace_Err);
    // This map is taken while empty and held: the attribute set afterwards must appear in it, so
    // its length goes from 0 to 1.
    TDomNamedNodeMap* map = e->Attributes();
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Length(), 0);
    e->SetAttribute(u"a", u"1");
    EXPECT_TRUE(e->HasAttributes());
    EXPECT_EQ(e->Attributes(), map);
    EXPECT_EQ(map->Length(), 1);
    // The same for the child list: the pointer taken while there are no children stays valid and
    // sees the text node arrive.
    TDomNodeList* children = e->ChildNodes();
    EXPECT_EQ(children->Length(), 0);
    e->AppendChild(Txt(u"t"));
    EXPECT_EQ(e->ChildNodes(), children);
    EXPECT_EQ(children->Length(), 1);
}

TEST_F(ZideDomTest, NamedNodeMapRules) {
    TDomElement* e = El(u"e");
    TDomElement* f = El(u"f");
    TDomElement* n = ElNS(u"urn:x", u"n");
    // Elements made with namespaces refuse the plain lookup, and elements made without them refuse
    // the NS lookup.
    EXPECT_EQ(ZideMessageOf<ENamespace_Err>([&] { n->GetAttributeNode(u"a"); }), u"ENamespace_Err: Namespace error.");
    EXPECT_EQ(ZideMessageOf<ENamespace_Err>([&] { e->GetAttributeNodeNS(u"", u"a"); }),
              u"ENamespace_Err: Namespace error.");
    TDomAttr* a = e->SetAttribute(u"a", u"1");
    ASSERT_NE(a, nullptr);
    // An attribute belongs to one element at a time: f must refuse it while e still holds it.
    EXPECT_EQ(ZideMessageOf<EInuse_Err>([&] { f->SetAttributeNode(a); }), u"EInuse_Err: Inuse attribute error.");
    // Setting an attribute into the map that already holds it changes nothing: no replaced node
    // comes back and the length stays 1.
    EXPECT_EQ(e->Attributes()->SetNamedItem(a), nullptr);
    EXPECT_EQ(e->Attributes()->Length(), 1);
    EXPECT_EQ(ZideMessageOf<ENot_Found_Err>([&] { e->Attributes()->RemoveNamedItem(u"zz"); }),
              u"ENot_Found_Err: Node not found error.");
    // The map takes attributes only; an element is refused by its kind.
    EXPECT_EQ(ZideMessageOf<EHierarchy_Request_Err>([&] { e->Attributes()->SetNamedItem(El(u"x")); }),
              u"EHierarchy_Request_Err: Hierarchy request error.");
    // The attribute created from this second document is refused because its owner document
    // differs from that of e.
    TDomDocument* other = TDomDocument::Create(impl);
    EXPECT_EQ(ZideMessageOf<EWrong_Document_Err>(
                  [&] { e->Attributes()->SetNamedItem(TDomAttr::Create(other, u"o", true)); }),
              u"EWrong_Document_Err: Wrong document error.");
    // removal keeps the node alive and owned by the document
    TDomNode* removed = e->Attributes()->RemoveNamedItem(u"a");
    EXPECT_EQ(removed, a);
    EXPECT_EQ(a->OwnerElement(), nullptr);
    // With the owner element back to null, the attribute that f refused earlier is accepted.
    f->SetAttributeNode(a);
    EXPECT_EQ(a->OwnerElement(), f);
}

TEST_F(ZideDomTest, AttributeRenamedByItsPrefixIsFoundByItsNewName) {
    // short and long maps: a long one looks names up by hash
    for (int count : {3, 40}) {
        TDomElement* e = El(u"e");
        // Names run from a0 to a(count-1), so a1 exists for both counts.
        for (int i = 0; i < count; ++i) e->SetAttribute(u"a" + IntToStr(i), u"v");
        TDomAttr* a = e->GetAttributeNode(u"a1");
        a->SetPrefix(u"p");
        // The new name is read from the node, so the checks do not depend on how a prefix joins a
        // name made without namespaces.
        const String renamed = a->NodeName();
        EXPECT_EQ(e->GetAttributeNode(renamed), a) << count;
        EXPECT_EQ(e->GetAttributeNode(u"a1"), nullptr) << count;
        // Null means that an existing attribute was found and changed. A lookup by the old name
        // would add a second one, and the length would become count + 1.
        EXPECT_EQ(e->SetAttribute(renamed, u"w"), nullptr) << count;
        EXPECT_EQ(a->NodeValue(), u"w") << count;
        EXPECT_EQ(e->Attributes()->Length(), count) << count;
    }
}

TEST_F(ZideDomTest, SetAttributeKeepsPlaceSetAttributeNodeMovesToEnd) {
    TEventLog log;
    log.Attach(doc);
    TDomElement* e = El(u"e");
    // SetAttribute returns the attribute when it creates one and null when it changes the value of
    // an existing one.
    EXPECT_NE(e->SetAttribute(u"a", u"1"), nullptr);
    e->SetAttribute(u"b", u"2");
    // The value changes in place: a stays at index 0, in front of b.
    EXPECT_EQ(e->SetAttribute(u"a", u"3"), nullptr);
    EXPECT_EQ(e->Attributes()->Item(0)->NodeName(), u"a");
    EXPECT_EQ(e->Attributes()->Item(0)->NodeValue(), u"3");
    TDomAttr* old = e->GetAttributeNode(u"a");
    TDomAttr* fresh = TDomAttr::Create(doc, u"a", true);
    fresh->SetNodeValue(u"4");
    // The replaced node is returned, and the new one goes to the end: the order a, b becomes b, a,
    // so fresh is found at index 1.
    EXPECT_EQ(e->SetAttributeNode(fresh), old);
    EXPECT_EQ(e->Attributes()->Item(1), fresh);
    EXPECT_EQ(old->OwnerElement(), nullptr);
    EXPECT_EQ(ZideMessageOf<ENot_Found_Err>([&] { e->RemoveAttribute(u"zz"); }),
              u"ENot_Found_Err: Node not found error.");
    e->RemoveAttribute(u"b");
    // The replacement by node is logged as a plain add, with no entry for the attribute it pushed
    // out. Writing the value of fresh before it had an owner and the failed removal of zz leave no
    // entry either.
    EXPECT_EQ(log.Entries, (std::vector<String>{u"attr add e/a", u"attr add e/b", u"attr mod e/a", u"attr add e/a",
                                                u"attr rem e/b"}));
    EXPECT_FALSE(e->HasAttribute(u"b"));
    EXPECT_TRUE(doc->Modified());
}

TEST_F(ZideDomTest, CreateNSRules) {
    // The prefix xml and its URI are accepted only together, elements may use neither xmlns nor
    // its URI, and a prefix needs a URI. A second colon is a namespace error, while a bad first
    // character is a character error.
    struct Case {
        const char16_t* uri;
        const char16_t* qname;
        const char16_t* error; // empty: accepted
    } cases[] = {
        {XML_NAMESPACE_URI.c_str(), u"xml:lang", u""},
        {u"urn:other", u"xml:lang", u"ENamespace_Err: Namespace error."},
        {XML_NAMESPACE_URI.c_str(), u"p:lang", u"ENamespace_Err: Namespace error."},
        {u"urn:x", u"xmlns:a", u"ENamespace_Err: Namespace error."},
        {XMLNS_NAMESPACE_URI.c_str(), u"a", u"ENamespace_Err: Namespace error."},
        {u"", u"p:a", u"ENamespace_Err: Namespace error."},
        {u"urn:x", u"a:b:c", u"ENamespace_Err: Namespace error."},
        {u"urn:x", u"1a", u"EInvalid_Character_Err: Invalid character error."},
        {u"", u"plain", u""},
    };
    for (const Case& c : cases) {
        // Catching the common base class lets one call cover both kinds of refusal, whose class
        // name is part of the text.
        String msg = ZideMessageOf<EDomException>([&] { ElNS(c.uri, c.qname); });
        // An empty expectation stands for success, which ZideMessageOf reports as "<no
        // exception>".
        EXPECT_EQ(msg, String(c.error).empty() ? String(u"<no exception>") : String(c.error)) << ToUtf8(c.qname);
    }
    TDomElement* e = ElNS(u"urn:x", u"p:e");
    EXPECT_EQ(e->Prefix(), u"p");
    EXPECT_EQ(e->LocalName(), u"e");
    EXPECT_TRUE(e->IsNamespaceNode());
    // Here the message ends with the refused name, unlike the one for the bad element name in the
    // table.
    EXPECT_EQ(ZideMessageOf<EDomException>([&] { e->SetAttributeNS(u"urn:y", u"1x", u"v"); }),
              u"EInvalid_Character_Err: Invalid character error.1x");
    EXPECT_THROW(e->SetAttributeNS(u"urn:y", u"a:b:c", u"v"), ENamespace_Err);
    // an existing attribute changes prefix and value
    e->SetAttributeNS(u"urn:y", u"q:a", u"1");
    // Attributes are matched by URI and local name, so r:a is the same attribute as q:a. Null
    // shows that none was added.
    EXPECT_EQ(e->SetAttributeNS(u"urn:y", u"r:a", u"2"), nullptr);
    TDomAttr* a = e->GetAttributeNodeNS(u"urn:y", u"a");
    EXPECT_EQ(a->NodeName(), u"r:a");
    EXPECT_EQ(a->NodeValue(), u"2");
    e->SetPrefix(u"z");
    EXPECT_EQ(e->NodeName(), u"z:e");
    // The prefix xml is bound to its own URI, and this element is in urn:x.
    EXPECT_THROW(e->SetPrefix(u"xml"), ENamespace_Err);
    EXPECT_THROW(e->SetPrefix(u"1"), EInvalid_Character_Err);
    // attributes take any namespace URI with the prefix xmlns
    TDomAttr* x = TDomAttr::CreateNS(nsdoc, u"", u"xmlns:q", true);
    // The empty URI does not matter here: the xmlns prefix makes the attribute a prefixed
    // declaration.
    EXPECT_EQ(x->IsXmlnsDecl(), NSDT_PREFIXED);
    // A colon with nothing behind it is a namespace error, not a character error.
    EXPECT_THROW(TDomAttr::CreateNS(nsdoc, u"", u"a:", true), ENamespace_Err);
    EXPECT_THROW(TDomAttr::CreateNS(nsdoc, u"", u"-a", true), EInvalid_Character_Err);
}

TEST_F(ZideDomTest, CharacterDataOperations) {
    TEventLog log;
    log.Attach(doc);
    TDomText* t = Txt(u"hello");
    // Creating the node may already have logged something; the count further down is about the
    // edits alone.
    log.Entries.clear();
    // An offset equal to the length is still valid and gives an empty string; 6 in a text of five
    // characters is the first one refused, even with a count of 0.
    EXPECT_EQ(t->SubstringData(5, 3), u"");
    EXPECT_EQ(ZideMessageOf<EIndex_Size_Err>([&] { t->SubstringData(6, 0); }),
              u"EIndex_Size_Err: Index size error.");
    EXPECT_THROW(t->SubstringData(0, -1), EIndex_Size_Err);
    // A count that runs past the end is cut off: from offset 2 everything goes, and "he" plus "x"
    // remains.
    t->ReplaceData(2, 100, u"x");
    EXPECT_EQ(t->Data(), u"hex");
    // Inserting at 0 makes "<hex"; deleting one character at 1 then gives "<ex". The markup
    // character is stored as it is.
    t->InsertData(0, u"<");
    t->DeleteData(1, 1);
    EXPECT_EQ(t->Data(), u"<ex");
    t->AppendData(u"!");
    EXPECT_EQ(log.Entries.size(), 3u); // replace, insert, delete; append sends nothing
    EXPECT_THROW(t->ReplaceData(-1, 0, u""), EIndex_Size_Err);
    EXPECT_EQ(t->Data(), u"<ex!");
}

TEST_F(ZideDomTest, CharacterDataNotificationsPerWrite) {
    // only the data operations report a change; a node-value write stores the text as on any node
    TEventLog log;
    log.Attach(doc);
    // Each case runs on a fresh text "abc"; data is the text expected afterwards, and
    // notifications counts the log entries of that one write.
    struct Case {
        const char* what;
        std::function<void(TDomText*)> run;
        size_t notifications;
        const char16_t* data;
    };
    const Case cases[] = {
        {"Data", [](TDomText* t) { t->SetData(u"xy"); }, 1, u"xy"},
        {"InsertData", [](TDomText* t) { t->InsertData(1, u"-"); }, 1, u"a-bc"},
        {"DeleteData", [](TDomText* t) { t->DeleteData(0, 1); }, 1, u"bc"},
        {"ReplaceData", [](TDomText* t) { t->ReplaceData(1, 1, u"B"); }, 1, u"aBc"},
        {"AppendData", [](TDomText* t) { t->AppendData(u"d"); }, 0, u"abcd"},
        {"NodeValue", [](TDomText* t) { t->SetNodeValue(u"z"); }, 0, u"z"},
    };
    for (const Case& c : cases) {
        TDomText* t = Txt(u"abc");
        log.Entries.clear();
        c.run(t);
        EXPECT_EQ(log.Entries.size(), c.notifications) << c.what;
        EXPECT_EQ(t->Data(), c.data) << c.what;
    }
    // A read-only node refuses the write before anything is stored, so the old text is still
    // there.
    TDomText* ro = Txt(u"abc");
    ro->SetReadOnly(true);
    EXPECT_THROW(ro->SetNodeValue(u"z"), ENo_Modification_Allowed_Err);
    EXPECT_EQ(ro->Data(), u"abc");
}

TEST_F(ZideDomTest, PrefixDeclarationsAreFoundInDocumentsWithoutNamespaces) {
    // an attribute made without namespaces has no local part: the prefix is the part after "xmlns:"
    TDomElement* r = El(u"r");
    r->SetAttribute(u"xmlns:p", u"urn:p");
    TDomElement* c = El(u"c");
    r->AppendChild(c);
    // c declares nothing itself; the lookup climbs to its parent r, where the attribute stands.
    EXPECT_EQ(c->LookupNamespaceURI(u"p"), u"urn:p");
    EXPECT_TRUE(c->HasNamespaceURI(u"p"));
    // An undeclared prefix gives an empty URI, not an exception.
    EXPECT_EQ(c->LookupNamespaceURI(u"q"), u"");
    EXPECT_FALSE(c->HasNamespaceURI(u"q"));
}

TEST_F(ZideDomTest, SplitText) {
    TDomElement* p = El(u"p");
    TDomText* t = Txt(u"hello");
    // The flag belongs to the whole text, so the part split off has to carry it as well.
    t->SetCharRefGenerated(true);
    p->AppendChild(t);
    // This sibling shows that the new node goes directly behind the split one, not to the end of
    // the parent.
    p->AppendChild(El(u"after"));
    TDomText* rest = t->SplitText(2);
    EXPECT_EQ(t->Data(), u"he");
    EXPECT_EQ(rest->Data(), u"llo");
    EXPECT_TRUE(rest->CharRefGenerated());
    EXPECT_EQ(t->NextSibling(), rest);
    EXPECT_EQ(rest->NextSibling()->NodeName(), u"after");
    // Splitting at the very end is allowed and leaves an empty text node behind the full one.
    TDomText* empty = rest->SplitText(3);
    EXPECT_EQ(rest->Data(), u"llo");
    EXPECT_EQ(empty->Data(), u"");
    EXPECT_EQ(rest->NextSibling(), empty);
    // t is down to "he", so 3 lies beyond its length although it was a valid offset in "hello".
    EXPECT_THROW(t->SplitText(3), EIndex_Size_Err);
    TDomCDATASection* c = TDomCDATASection::Create(doc);
    c->SetData(u"abcd");
    // The section has no parent, and the split still works; the tail is an ordinary text node, not
    // a second CDATA section.
    TDomText* tail = c->SplitText(1);
    EXPECT_EQ(tail->NodeType(), ntText_Node);
    EXPECT_EQ(c->Data(), u"a");
}

TEST_F(ZideDomTest, ASplitTheParentRefusesKeepsTheText) {
    TDomElement* p = El(u"p");
    TDomText* t = Txt(u"abcdef");
    p->AppendChild(t);
    // The split needs to insert into the parent, which now refuses. The text must not have been
    // shortened by then, or "cdef" would be lost.
    p->SetReadOnly(true);
    EXPECT_THROW(t->SplitText(2), ENo_Modification_Allowed_Err);
    EXPECT_EQ(t->Data(), u"abcdef");
    EXPECT_EQ(p->ChildNodes()->Length(), 1);
}

TEST_F(ZideDomTest, NormalizeMergesTextOnly) {
    TDomElement* p = El(u"p");
    p->AppendChild(Txt(u"a"));
    TDomText* second = Txt(u"b");
    second->SetCharRefGenerated(true);
    p->AppendChild(second);
    TDomCDATASection* cd = TDomCDATASection::Create(doc);
    cd->SetData(u"c");
    p->AppendChild(cd);
    p->AppendChild(Txt(u"d"));
    TDomElement* inner = El(u"inner");
    inner->AppendChild(Txt(u"x"));
    inner->AppendChild(Txt(u"y"));
    p->AppendChild(inner);
    // Taken before the merge to show that the merged-away nodes are destroyed, not just detached.
    Integer owned = doc->OwnedObjectCount();
    p->Normalize();
    // Five children become four: "a" and "b" merge, the CDATA section stays apart, and "d" behind
    // it has no text neighbour to join.
    ASSERT_EQ(p->ChildCount(), 4);
    EXPECT_EQ(static_cast<TDomText*>(p->FirstChild())->Data(), u"ab");
    // The flag was set on the second text only; the merged node takes it over.
    EXPECT_TRUE(static_cast<TDomText*>(p->FirstChild())->CharRefGenerated());
    EXPECT_EQ(p->ChildNodes()->Item(1), cd);
    // Normalizing p reaches into its descendants.
    EXPECT_EQ(inner->ChildCount(), 1);
    EXPECT_EQ(inner->TextContent(), u"xy");
    // One node fewer for "ab" and one for "xy".
    EXPECT_EQ(doc->OwnedObjectCount(), owned - 2);
}

TEST_F(ZideDomTest, AttributeValueNormalizationInDocumentsWithNamespaces) {
    TDomElement* e = ElNS(u"urn:x", u"e");
    // The value is stored as literal text and resolved when read: &lt; gives <, &#65; gives A, the
    // tab becomes a space and &amp; gives &.
    e->SetAttributeNS(u"", u"a", u"x&lt;&#65;\ty&amp;");
    // Setting a value that cannot be resolved is accepted; the error comes when the value is read.
    e->SetAttributeNS(u"", u"bad", u"&undeclared;");
    e->SetAttributeNS(u"", u"lt", u"&#60;");
    EXPECT_EQ(e->GetAttributeNodeNS(u"", u"a")->Value(), u"x<A y&");
    EXPECT_EQ(e->GetAttributeNSNormalizedValue(u"", u"a"), u"x<A y&");
    // Both ways of reading fail with the same class but different messages, so each is checked by
    // its text.
    EXPECT_EQ(ZideMessageOf<EConvertError>([&] { e->GetAttributeNodeNS(u"", u"bad")->Value(); }),
              u"EConvertError: Attribute value normalization failed.");
    EXPECT_EQ(ZideMessageOf<EConvertError>([&] { e->GetAttributeNSNormalizedValue(u"", u"bad"); }),
              u"EConvertError: Literal attribute value cannot be resolved.");
    EXPECT_EQ(e->GetAttributeNSLiteralValue(u"", u"bad"), u"&undeclared;");
    // A "<" that comes from a character reference is refused, while &lt; in the first attribute is
    // accepted.
    EXPECT_THROW(e->GetAttributeNodeNS(u"", u"lt")->Value(), EConvertError);
    // A missing attribute reads as an empty string, without an exception.
    EXPECT_EQ(e->GetAttributeNSLiteralValue(u"", u"missing"), u"");
    EXPECT_EQ(e->GetAttributeNodeNS(u"", u"a")->DataType(), AS_STRING_DATATYPE);
}

TEST_F(ZideDomTest, AttributeDestroyedWhileInAMapLeavesIt) {
    TEventLog log;
    log.Attach(doc);
    TDomElement* e = El(u"e");
    TDomAttr* a = e->SetAttribute(u"a", u"1");
    // Read-only must not stop an attribute from leaving on destruction, or the map would keep a
    // pointer to a deleted node.
    e->SetReadOnly(true);
    log.Entries.clear();
    // The deletion itself takes the attribute out of the map and sends the removal notification;
    // the element stays read-only.
    delete a;
    EXPECT_EQ(e->Attributes()->Length(), 0);
    EXPECT_TRUE(e->IsReadonly());
    EXPECT_EQ(log.Entries, std::vector<String>{u"attr rem e/a"});
}

TEST_F(ZideDomTest, OtherNodeKinds) {
    // The target xml is refused in any mix of cases, while a longer name that begins with it, as
    // below, is fine.
    EXPECT_THROW(TDomProcessingInstruction::Create(doc, u"XmL"), EInvalid_Character_Err);
    EXPECT_THROW(TDomProcessingInstruction::Create(doc, u"1pi"), EInvalid_Character_Err);
    TDomProcessingInstruction* pi = TDomProcessingInstruction::Create(doc, u"xml-stylesheet");
    EXPECT_EQ(pi->NodeName(), u"xml-stylesheet");
    TDomDocumentTypeDecl* dt = TDomDocumentTypeDecl::Create(doc, u"", u"", u"", u"");
    // Writing the node value of a doctype has no effect and raises nothing.
    dt->SetNodeValue(u"x");
    EXPECT_EQ(dt->NodeValue(), u"");
    EXPECT_EQ(dt->IntSubsetStartLine(), 1);
    EXPECT_THROW(TDomEntityReference::Create(doc, u"a b"), EInvalid_Character_Err);
    TDomElement* holder = El(u"h");
    // No document is passed, so the node takes that of the element it is made for. An empty prefix
    // with an empty URI is accepted.
    TDomXPathNamespace* ns = TDomXPathNamespace::Create(nullptr, holder, u"", u"");
    EXPECT_EQ(ns->OwnerDocument(), doc);
    EXPECT_EQ(ns->NodeName(), u"#namespace");
    EXPECT_TRUE(ns->IsReadonly());
    // A prefix needs a URI; below, a prefix with a colon is a character error and xml with a
    // foreign URI a namespace error.
    EXPECT_EQ(ZideMessageOf<ENamespace_Err>([&] { TDomXPathNamespace::Create(nullptr, holder, u"", u"p"); }),
              u"ENamespace_Err: Namespace error.");
    EXPECT_THROW(TDomXPathNamespace::Create(nullptr, holder, u"urn:x", u"a:b"), EInvalid_Character_Err);
    EXPECT_THROW(TDomXPathNamespace::Create(nullptr, holder, u"urn:x", u"xml"), ENamespace_Err);
    TDomXPathNamespace* ok = TDomXPathNamespace::Create(nullptr, holder, u"urn:x", u"p");
    EXPECT_EQ(ok->NodeValue(), u"urn:x");
    EXPECT_EQ(ok->XPathStringValue(), u"urn:x");
    delete ns;
    delete ok;
}

} // namespace
