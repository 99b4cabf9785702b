/*
 * Exercises the helpers under the XML code: the character and name rules, the wide string buffer
 * and list, the tree of owned nodes, and URI handling. The ownership tests rest on two separate
 * relations: an owner frees the objects in its list, while parent and sibling links order nodes in
 * a tree. TCountedNode makes freeing visible through a counter that a test reads before and after
 * each step. The last test runs new and used objects through the same TakeOver call and compares
 * owners, order and errors.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "platform/xmlsupport/OwnedObjects.h"
#include "platform/xmlsupport/UriUtils.h"
#include "platform/xmlsupport/WideStrUtils.h"
#include "platform/xmlsupport/XmlRules.h"

namespace {

using namespace XmlRules;

TEST(XmlRules, NamesAndCharacters) {
    // The verdicts nest: an NCName is also a QName, a QName is also a Name, and a Name is also an
    // Nmtoken. A colon is what separates the first three: ":a" has an empty prefix and "a:b:c" a
    // second colon, so both are Names but not QNames.
    struct Case {
        String s;
        bool name, ncname, qname, nmtoken;
    } cases[] = {
        {u"a", true, true, true, true},
        {u"_a.b-c", true, true, true, true},
        {u"a:b", true, false, true, true},
        {u":a", true, false, false, true},
        {u"a:b:c", true, false, false, true},
        {u"1a", false, false, false, true},
        {u"-a", false, false, false, true},
        {u"", false, false, false, false},
        {u"a b", false, false, false, false},
        {u"\u00E1\u0161\u010D", true, true, true, true},
        {u"\U00010000x", true, true, true, true},
        {u"x" + String(1, Char(0xD800)), false, false, false, false},
        {u"\u00B7a", false, false, false, true},
        // ASCII names that leave the ASCII loop late, and characters that may only follow
        {u"abcdefgh\u00E9", true, true, true, true},
        {u"abc\u00B7", true, true, true, true},
        {u"abc d", false, false, false, false},
        {u"abc\u00D7", false, false, false, false},
        {u"a-.9_:", true, false, false, true},
        {u"A", true, true, true, true},
        {u":", true, false, false, true},
        {u"9", false, false, false, true},
        {u"a\t", false, false, false, false},
        {u"ab" + String(1, Char(0xDC00)), false, false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsXmlName(c.s), c.name) << ToUtf8(c.s);
        EXPECT_EQ(IsXmlNCName(c.s), c.ncname) << ToUtf8(c.s);
        EXPECT_EQ(IsXmlQName(c.s), c.qname) << ToUtf8(c.s);
        EXPECT_EQ(IsXmlNmtoken(c.s), c.nmtoken) << ToUtf8(c.s);
    }
    EXPECT_TRUE(IsXmlChar(0x9));
    EXPECT_FALSE(IsXmlChar(0x1));
    EXPECT_FALSE(IsXmlChar(0xFFFE));
    // A surrogate passes when seen as a single unit; pairing is judged by IsXmlChars, which
    // refuses a lone DC00 and accepts the pair for U+10FFFD.
    EXPECT_TRUE(IsXmlChar(0xD800));
    EXPECT_FALSE(IsXmlChars(String(1, Char(0xDC00))));
    EXPECT_TRUE(IsXmlChars(u"\U0010FFFD ok"));
    // The form of the reference is checked, not the character it names: 0x1F is accepted here
    // although XML 1.0 does not allow it as a character. The x must be lower case, and at least
    // one digit is needed.
    EXPECT_TRUE(IsXmlCharRef(u"&#x1F;"));
    EXPECT_TRUE(IsXmlCharRef(u"&#65;"));
    EXPECT_FALSE(IsXmlCharRef(u"&#X41;"));
    EXPECT_FALSE(IsXmlCharRef(u"&#;"));
    EXPECT_FALSE(IsXmlCharRef(u"&#6a;"));
    EXPECT_TRUE(IsXmlEntityRef(u"&a.b;"));
    EXPECT_FALSE(IsXmlEntityRef(u"&;"));
    EXPECT_EQ(PredefinedEntityChar(u"quot"), u'"');
    // Entity names are compared with exact case.
    EXPECT_FALSE(IsXmlPredefinedEntityName(u"AMP"));
    // Public identifiers may hold an apostrophe but no double quote.
    EXPECT_TRUE(IsXmlPubidChar(u'\''));
    EXPECT_FALSE(IsXmlPubidChar(u'"'));
}

TEST(WideStrUtils, BufferAndLists) {
    TUtilsCustomWideStr buf;
    buf.AddWideChar(u'a');
    // Lies above U+FFFF and is stored as a surrogate pair, so the length below is 1 + 2 + 2 = 5
    // units.
    buf.AddUCS4Char(0x1F600);
    buf.AddWideString(u"bc");
    EXPECT_EQ(buf.Value(), u"a\U0001F600bc");
    EXPECT_EQ(buf.Length(), 5);
    // The first value beyond the Unicode range, which ends at 0x10FFFF.
    EXPECT_THROW(buf.AddUCS4Char(0x110000), EConvertError);

    TUtilsWideStringList sorted;
    sorted.SetSorted(true);
    sorted.SetDuplicates(TDuplicates::dupIgnore);
    TObject o1, o2;
    sorted.AddObject(u"b", &o1);
    sorted.AddObject(u"a", &o2);
    // An ignored duplicate yields -1, not the index of the entry already there, and that entry
    // keeps its first object o1.
    EXPECT_EQ(sorted.AddObject(u"b", &o2), -1);
    EXPECT_EQ(sorted.Strings(0), u"a");
    EXPECT_EQ(sorted.Objects(1), &o1);
    // The lookup distinguishes case, so "B" does not find "b".
    EXPECT_EQ(sorted.IndexOf(u"B"), -1);
    // The setting can change on a filled list; from here on the same kind of Add throws instead of
    // returning -1.
    sorted.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(sorted.Add(u"a"), EStringListError);
    EXPECT_THROW(sorted.Strings(5), EStringListError);

    TUtilsWideStringList plain;
    plain.Add(u"z");
    plain.Add(u"z");
    plain.Add(u"a");
    // An unsorted list keeps both entries, and the search gives the first of them.
    EXPECT_EQ(plain.IndexOf(u"z"), 0);
    plain.Delete(0);
    EXPECT_EQ(plain.Count(), 2);
    // The source is now z, a. Finding "a" first shows that the sorted list does not take over the
    // order of the source.
    sorted.Assign(plain);
    EXPECT_EQ(sorted.Strings(0), u"a");
}

// Counts living nodes in an int supplied by the test, which therefore has to outlive them.
class TCountedNode : public TCustomOwnedNode {
public:
    explicit TCountedNode(int* alive) : fAlive(alive) { ++*fAlive; }
    ~TCountedNode() override { --*fAlive; }
    bool Readonly = false;
    // The flag can add a lock but cannot lift one that the base class reports.
    bool ReadOnly() const override { return Readonly || TCustomOwnedNode::ReadOnly(); }

private:
    int* fAlive;
};

TEST(OwnedObjects, OwnersFreeEverythingTheyOwn) {
    int alive = 0;
    {
        // The inner scope destroys the owner before the final count is taken.
        TCustomOwnedNode owner;
        auto* a = TCustomOwnedObject::Adopt(&owner, new TCountedNode(&alive));
        auto* b = TCustomOwnedObject::Adopt(&owner, new TCountedNode(&alive));
        auto* c = TCustomOwnedObject::Adopt(&owner, new TCountedNode(&alive));
        a->AppendChildNode(b);
        b->AppendChildNode(c);
        // All three are in the owner's list although b and c hang below other nodes; linking does
        // not change the owner.
        EXPECT_EQ(owner.OwnedObjectCount(), 3);
        // removing never frees
        b->RemoveChildNode(c);
        EXPECT_EQ(alive, 3);
        // freeing a node frees its children as well; they leave the owner's list
        delete a;
        // Deleting a took its child b along. The node c was unlinked before, so it survives and
        // remains with the owner, which frees it at the end of the scope.
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(owner.OwnedObjectCount(), 1);
        EXPECT_EQ(owner.OwnedObjects()[0], c);
    }
    EXPECT_EQ(alive, 0);
}

TEST(OwnedObjects, DestroyingManyNodesKeepsTheRestLinked) {
    int alive = 0;
    TCustomOwnedNode owner;
    // Each node is handed to the owner at once, so nodes that a test leaves over are freed with
    // it.
    auto make = [&] { return TCustomOwnedObject::Adopt(&owner, new TCountedNode(&alive)); };
    TCustomOwnedNode* root = make();
    std::vector<TCustomOwnedNode*> kids, doomed;
    for (int i = 0; i < 6; ++i) kids.push_back(root->AppendChildNode(make()));
    TCustomOwnedNode* inner = kids[1]->AppendChildNode(make());
    TCustomOwnedNode* innerKeep = kids[1]->AppendChildNode(make());
    // document order: a listed node and a listed descendant of it; the first, middle and last children
    doomed = {kids[0], kids[1], inner, kids[3], kids[5]};
    // One root, six children and two nodes below the second child.
    EXPECT_EQ(alive, 9);
    TCustomOwnedNode::DestroyNodes(doomed);
    // Five nodes are listed and innerKeep goes with its parent kids[1], so 9 - 6 = 3 remain. The
    // pointer innerKeep is dangling from here on and must not be used.
    EXPECT_EQ(alive, 3); // root, kids[2], kids[4]
    (void)innerKeep;
    // Must hold before the links are followed, hence ASSERT, which leaves the test on failure.
    ASSERT_EQ(root->ChildCount(), 2);
    EXPECT_EQ(root->FirstChild(), kids[2]);
    EXPECT_EQ(root->LastChild(), kids[4]);
    EXPECT_EQ(kids[2]->PreviousSibling(), nullptr);
    EXPECT_EQ(kids[2]->NextSibling(), kids[4]);
    EXPECT_EQ(kids[4]->PreviousSibling(), kids[2]);
    EXPECT_EQ(kids[4]->NextSibling(), nullptr);
    EXPECT_EQ(root->IndexOfChild(kids[4]), 1);
    EXPECT_EQ(owner.OwnedObjectCount(), 3);
    // the rest still works as a tree
    root->RemoveChildNode(kids[2]);
    EXPECT_EQ(root->FirstChild(), kids[4]);
    // An empty list is valid and changes nothing.
    TCustomOwnedNode::DestroyNodes({});
    TCustomOwnedNode* loose = make();
    // A node without a parent is destroyed as well, which brings the count back to 3.
    TCustomOwnedNode::DestroyNodes({loose});
    EXPECT_EQ(alive, 3);
}

// The index list, once made, follows every change of the sibling links.
TEST(OwnedObjects, IndexListFollowsTheLinks) {
    int alive = 0;
    TCustomOwnedNode owner;
    auto make = [&] { return TCustomOwnedObject::Adopt(&owner, new TCountedNode(&alive)); };
    // Collects the children by following the links alone, as the measure for the index list.
    auto links = [](const TCustomOwnedNode* p) {
        std::vector<TCustomOwnedNode*> v;
        for (TCustomOwnedNode* c = p->FirstChild(); c; c = c->NextSibling()) v.push_back(c);
        return v;
    };
    TCustomOwnedNode* root = make();
    EXPECT_TRUE(root->Items().empty());
    TCustomOwnedNode* a = root->AppendChildNode(make());
    TCustomOwnedNode* b = root->AppendChildNode(make());
    // without the list: positions from the links
    EXPECT_EQ(root->IndexOfChild(b), 1);
    // A node that is no child of this parent gives -1, even the parent itself.
    EXPECT_EQ(root->IndexOfChild(root), -1);
    // The address is kept on purpose: the later comparisons look at this same vector without
    // calling Items again, so each change of the tree has to update it in place.
    const std::vector<TCustomOwnedNode*>* list = &root->Items();
    EXPECT_EQ(*list, links(root));
    // The children go from a, b to a, c, b, and the next insertion puts d in front.
    TCustomOwnedNode* c = root->InsertChildNodeBefore(make(), b);
    TCustomOwnedNode* d = root->InsertChildNodeBefore(make(), a);
    EXPECT_EQ(*list, (std::vector<TCustomOwnedNode*>{d, a, c, b}));
    root->RemoveChildNode(c);
    TCustomOwnedNode* e = make();
    // The new node comes first and the old one second; e takes the place of a, which loses its
    // parent but is not freed.
    root->ReplaceChildNode(e, a);
    EXPECT_EQ(*list, (std::vector<TCustomOwnedNode*>{d, e, b}));
    // a child moved within its own parent
    root->AppendChildNode(d);
    EXPECT_EQ(*list, (std::vector<TCustomOwnedNode*>{e, b, d}));
    EXPECT_EQ(root->LastChild(), d);
    TCustomOwnedNode::DestroyNodes({e, d});
    EXPECT_EQ(*list, (std::vector<TCustomOwnedNode*>{b}));
    // The list object is still the same one after all the changes.
    EXPECT_EQ(&root->Items(), list);
    EXPECT_EQ(*list, links(root));
    EXPECT_EQ(root->ChildCount(), 1);
    // Deleting a child directly must also clear it from the index list and from both ends of the
    // links.
    delete b;
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(root->FirstChild(), nullptr);
    EXPECT_EQ(root->LastChild(), nullptr);
}

TEST(OwnedObjects, TreeChecks) {
    int alive = 0;
    TCustomOwnedNode owner, stranger;
    auto* p = TCustomOwnedObject::Adopt(&owner, new TCountedNode(&alive));
    auto* q = TCustomOwnedObject::Adopt(&owner, new TCountedNode(&alive));
    auto* r = TCustomOwnedObject::Adopt(&owner, new TCountedNode(&alive));
    auto* foreign = TCustomOwnedObject::Adopt(&stranger, new TCountedNode(&alive));
    p->AppendChildNode(q);
    EXPECT_THROW(p->AppendChildNode(nullptr), ETreeNotAssignedError);
    EXPECT_THROW(p->AppendChildNode(foreign), ETreeWrongOwnerError);
    // q is a child of p, so p below q would close a circle.
    EXPECT_THROW(q->AppendChildNode(p), ETreeHierarchyRequestError);
    // A node cannot be placed before itself.
    EXPECT_THROW(p->InsertChildNodeBefore(r, r), ETreeHierarchyRequestError);
    // The reference node has to be a child of p; foreign belongs to another owner and has no
    // parent here.
    EXPECT_THROW(p->InsertChildNodeBefore(r, foreign), ETreeNotFoundError);
    p->InsertChildNodeBefore(r, q);
    EXPECT_EQ(p->FirstChild(), r);
    EXPECT_EQ(r->NextSibling(), q);
    EXPECT_EQ(q->PreviousSibling(), r);
    EXPECT_EQ(p->IndexOfChild(q), 1);
    static_cast<TCountedNode*>(p)->Readonly = true;
    // The lock is asked of the parent whose children would change; q itself is not read-only.
    EXPECT_THROW(p->RemoveChildNode(q), ETreeNoModificationAllowedError);
    static_cast<TCountedNode*>(p)->Readonly = false;
    // q is already a child of p, so this moves it into the place of r. The replaced node is
    // returned without a parent, and one child is left.
    EXPECT_EQ(p->ReplaceChildNode(q, r), r);
    EXPECT_EQ(p->ChildCount(), 1);
    EXPECT_EQ(r->Parent(), nullptr);
    // taking over a subtree moves the ownership of every node in it
    stranger.TakeOver(foreign);
    owner.TakeOver(foreign);
    stranger.TakeOverNode(p);
    EXPECT_EQ(p->Owner(), &stranger);
    EXPECT_EQ(q->Owner(), &stranger);
    // ownership cannot run in a circle
    EXPECT_THROW(p->TakeOver(p), ETreeHierarchyRequestError);
    // stranger owns p by now, so p cannot become its owner.
    EXPECT_THROW(p->TakeOver(&stranger), ETreeHierarchyRequestError);
    // Ownership needs no tree link: r is no child of p and still becomes its property, which then
    // rules out the reverse.
    p->TakeOver(r);
    EXPECT_THROW(r->TakeOver(p), ETreeHierarchyRequestError);
}

TEST(UriUtils, ParseAndResolve) {
    using namespace UriUtils;
    // RFC 3986 section 5.4 examples
    const String base = u"http://a/b/c/d;p?q";
    struct Case {
        const char16_t* ref;
        const char16_t* expected;
    } cases[] = {
        {u"g:h", u"g:h"},          {u"g", u"http://a/b/c/g"},       {u"./g", u"http://a/b/c/g"},
        {u"g/", u"http://a/b/c/g/"}, {u"/g", u"http://a/g"},          {u"//g", u"http://g"},
        {u"?y", u"http://a/b/c/d;p?y"}, {u"g?y", u"http://a/b/c/g?y"}, {u"#s", u"http://a/b/c/d;p?q#s"},
        {u"", u"http://a/b/c/d;p?q"}, {u".", u"http://a/b/c/"},        {u"..", u"http://a/b/"},
        {u"../g", u"http://a/b/g"},   {u"../../g", u"http://a/g"},     {u"../../../g", u"http://a/g"},
        {u"/./g", u"http://a/g"},     {u"g/../h", u"http://a/b/c/h"},  {u"g;x=1/../y", u"http://a/b/c/y"},
    };
    // For "../../../g" the merged path is /b/c/../../../g; the ".." beyond the root is dropped and
    // /g remains.
    for (const Case& c : cases) EXPECT_EQ(ResolveRelativeUri(base, c.ref), c.expected) << ToUtf8(c.ref);
    EXPECT_TRUE(IsAbsoluteUri(u"http://example.org/x"));
    EXPECT_TRUE(IsAbsoluteUri(u"urn:isbn:123"));
    // A fragment alone is enough to disqualify an otherwise absolute URI.
    EXPECT_FALSE(IsAbsoluteUri(u"http://example.org/x#frag"));
    EXPECT_FALSE(IsAbsoluteUri(u"relative/path"));
    // A scheme must begin with a letter.
    EXPECT_FALSE(IsAbsoluteUri(u"1http://x"));
    EXPECT_FALSE(IsUriReference(u"a b"));
    // An escape needs two hexadecimal digits after the percent sign.
    EXPECT_FALSE(IsUriReference(u"%4"));
    EXPECT_TRUE(HasUriScheme(u"file:x"));
    // The slash comes before the colon, so the colon belongs to the path and no scheme is present.
    EXPECT_FALSE(HasUriScheme(u"c/d:e"));
}

TEST(UriUtils, FilePaths) {
    using namespace UriUtils;
    // Escaping works on UTF-8 bytes: U+010D is C4 8D and becomes two escapes, while the slashes
    // between the parts stay.
    EXPECT_EQ(FilenameToUri(u"/tmp/a b/\u010D.xml"), u"file:///tmp/a%20b/%C4%8D.xml");
    String path;
    ASSERT_TRUE(UriToFilename(u"file:///tmp/a%20b/%C4%8D.xml", path));
    EXPECT_EQ(path, u"/tmp/a b/\u010D.xml");
    // Another scheme is answered with false, not with an exception.
    EXPECT_FALSE(UriToFilename(u"http://x/y", path));
    // A relative path stays a relative reference and gets no file scheme.
    EXPECT_EQ(FilenameToUri(u"rel/x.xml"), u"rel/x.xml");
}

} // namespace

namespace {
// An owner that refuses objects of one class, as derived owners may.
class TPickyOwner : public TCustomOwnedObject {
    QX_CLASS(TPickyOwner, TCustomOwnedObject)
public:
    // With null nothing is refused.
    const TClassInfo* Refused = nullptr;

protected:
    void BeforeAddOwnedObject(TCustomOwnedObject* obj) override {
        // Compares the addresses of class records, so exactly one class is refused, not those
        // derived from it. Throwing here has to stop the transfer before any owner or list has
        // changed.
        if (&obj->ClassInfo() == Refused) throw ETreeWrongOwnerError(u"Refused.");
    }
};
// Adds nothing but a class record of its own, by which TPickyOwner can recognize it.
class TRefusedObject : public TCustomOwnedObject {
    QX_CLASS(TRefusedObject, TCustomOwnedObject)
};
} // namespace

// An object just made joins its owner by a shorter way than one that had an owner or owns others: both
// ways must give the same owners, order, refusals and errors.
TEST(OwnedObjects, TakingOverNewAndUsedObjectsAgree) {
    struct TCase {
        const char* Name;
        // makes the object to take over (first made objects may be given to Other or to it)
        std::function<TCustomOwnedObject*(TPickyOwner& owner, TCustomOwnedObject& other)> Make;
        // Empty when the object is expected to join.
        const char* Error;
        bool Joins;
    };
    const TCase cases[] = {
        {"new object", [](TPickyOwner&, TCustomOwnedObject&) { return new TCustomOwnedObject; }, "", true},
        {"object of another owner",
         [](TPickyOwner&, TCustomOwnedObject& other) { return TCustomOwnedObject::Adopt(&other, new TCustomOwnedObject); },
         "", true},
        {"object that owned one, gone now",
         [](TPickyOwner&, TCustomOwnedObject&) {
             auto* o = new TCustomOwnedObject;
             // The child leaves the list when it is deleted, so the object owns nothing again but
             // is no longer freshly made.
             delete TCustomOwnedObject::Adopt(o, new TCustomOwnedObject);
             return o;
         },
         "", true},
        {"object without owner that owns the owner",
         [](TPickyOwner& owner, TCustomOwnedObject& other) {
             // other owns nothing yet; the object owns other, which owns the owner
             auto* o = new TCustomOwnedObject;
             o->TakeOver(&other);
             // The chain is now o, other, owner; if owner took over o, it would become its own
             // indirect owner.
             other.TakeOver(&owner);
             return o;
         },
         "Hierarchy request error.", false},
        {"the owner itself", [](TPickyOwner& owner, TCustomOwnedObject&) { return static_cast<TCustomOwnedObject*>(&owner); },
         "Hierarchy request error.", false},
        {"new object of a refused class", [](TPickyOwner&, TCustomOwnedObject&) { return new TRefusedObject; },
         "Refused.", false},
        {"used object of a refused class",
         [](TPickyOwner&, TCustomOwnedObject& other) { return TCustomOwnedObject::Adopt(&other, new TRefusedObject); },
         "Refused.", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Allocated separately because some cases make one of these objects the property of
        // another, whose destructor then frees it; local variables would be destroyed twice.
        auto* owner = new TPickyOwner;
        owner->Refused = &TRefusedObject::StaticClassInfo();
        auto* other = new TCustomOwnedObject;
        // Joins beforehand, so the list comparison below also shows that a new entry goes to the
        // end.
        TCustomOwnedObject* first = TCustomOwnedObject::Adopt(owner, new TCustomOwnedObject);
        TCustomOwnedObject* obj = c.Make(*owner, *other);
        // Null for new objects, other for those adopted there; a refused transfer must leave it as
        // it was.
        TCustomOwnedObject* ownerBefore = obj->Owner();
        String error;
        try {
            owner->TakeOver(obj);
        } catch (const ETreeError& e) {
            error = e.Message();
        }
        EXPECT_EQ(ToUtf8(error), c.Error);
        if (c.Joins) {
            EXPECT_EQ(obj->Owner(), owner);
            EXPECT_EQ(owner->OwnedObjects(), (std::vector<TCustomOwnedObject*>{first, obj}));
            // In the case with another owner, the object has to vanish from the old list as well.
            EXPECT_EQ(other->OwnedObjectCount(), 0);
        } else {
            EXPECT_EQ(obj->Owner(), ownerBefore);
            EXPECT_EQ(owner->OwnedObjects(), std::vector<TCustomOwnedObject*>{first});
        }
        // free what is left, owners last
        std::vector<TCustomOwnedObject*> tops;
        // Objects with an owner are freed by it, so just those without one are collected. When the
        // object is the owner itself it appears twice here, and the search keeps it from being
        // deleted twice.
        for (TCustomOwnedObject* o : {obj, static_cast<TCustomOwnedObject*>(owner), other})
            if (!o->Owner() && std::find(tops.begin(), tops.end(), o) == tops.end()) tops.push_back(o);
        // A separate loop, since the one above asks objects for their owner and that must be
        // finished before any of them is freed.
        for (TCustomOwnedObject* o : tops) delete o;
    }
}
