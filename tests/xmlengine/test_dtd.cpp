/*
 * Exercises the DTD declaration model on its own first, then the validation agent that a DOM
 * document owns. The model tests make declarations through the Set...Decl calls, which hand the
 * declaration back through an out parameter and tell by their result whether it is new, and then
 * check what was stored, matched or freed. The agent tests put declarations straight into the
 * document's model, so that no DTD text has to be read, and then normalize values, add defaults
 * and expand references against it. Registration of the markup parsers is shared by the whole
 * program, so the expansion tests set it themselves.
 */
#include "ZideTestSupport.h"

#include <functional>

#include "xmlengine/uRtlZideDtdModel.h"
#include "xmlengine/uRtlZideParsers.h"
#include "xmlengine/uRtlZideValidationAgent.h"

namespace {

// A fresh model already knows these five names. Each is found without any declaration and cannot
// be removed.
TEST(ZideDtdModel, PredefinedEntities) {
    TDtdModel m;
    const char16_t* names[] = {u"lt", u"gt", u"amp", u"apos", u"quot"};
    for (const char16_t* n : names) {
        TDtdEntityDecl* e = m.FindEntityDecl(n);
        ASSERT_NE(e, nullptr) << ToUtf8(n);
        EXPECT_EQ(e->Origin(), DTD_PREDEFINED);
        EXPECT_EQ(e->EntityType(), DTD_PREDEFINED_ENTITY);
        EXPECT_FALSE(m.RemoveEntityDecl(n));
    }
    // The replacement text is itself a character reference. It is read once more when the entity
    // is used, so the character arrives as data and does not open a tag or another reference.
    EXPECT_EQ(m.FindEntityDecl(u"lt")->ReplacementText(), u"&#60;");
    EXPECT_EQ(m.FindEntityDecl(u"amp")->ReplacementText(), u"&#38;");
    EXPECT_EQ(m.FindEntityDecl(u"lt")->Key(), 1);
    TDtdEntityDecl* e;
    // The predefined origin is reserved for the model: a caller who passes it gets an exception,
    // where a mere duplicate only returns false.
    EXPECT_THROW(m.SetEntityDecl(u"x", u"", u"", u"", u"", u"", DTD_PREDEFINED, e), ENot_Supported_Err);
    // a DTD's own declaration of a predefined entity is a duplicate
    EXPECT_FALSE(m.SetEntityDecl(u"lt", u"<", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, e));
    // The out parameter is filled even when the call returns false, and then points to the
    // declaration that was there before.
    EXPECT_EQ(e->ReplacementText(), u"&#60;");
    // Clear makes the predefined entities anew. The five took keys 1 to 5 and the two refused
    // declarations above took none, so lt, the first, comes back with 6.
    m.Clear();
    EXPECT_EQ(m.FindEntityDecl(u"lt")->Key(), 6); // keys go on after Clear
}

// A repeated name is no error: the second call returns false, changes nothing and hands out the
// first declaration, so here the content type stays EMPTY although ANY was asked for.
TEST(ZideDtdModel, FirstDeclarationWins) {
    TDtdModel m;
    TDtdElementDecl *e1, *e2;
    EXPECT_TRUE(m.SetElementDecl(u"a", DTD_EMPTY_CONTENTTYPE, DTD_INTERNALLY_DECLARED, e1));
    EXPECT_FALSE(m.SetElementDecl(u"a", DTD_ANY_CONTENTTYPE, DTD_EXTERNALLY_DECLARED, e2));
    EXPECT_EQ(e1, e2);
    EXPECT_EQ(e2->ContentType(), DTD_EMPTY_CONTENTTYPE);
    TDtdNotationDecl *n1, *n2;
    EXPECT_TRUE(m.SetNotationDecl(u"gif", u"-//GIF//EN", u"viewer", DTD_INTERNALLY_DECLARED, n1));
    EXPECT_FALSE(m.SetNotationDecl(u"gif", u"", u"", DTD_INTERNALLY_DECLARED, n2));
    EXPECT_EQ(n1, n2);
    // A brace is not among the characters XML allows in a public identifier.
    EXPECT_THROW(m.SetNotationDecl(u"bad", u"{", u"", DTD_INTERNALLY_DECLARED, n1), EInvalid_Character_Err);
    // NextKey takes a key itself, so two calls in a row differ by one. Seeing just that difference
    // across the throwing call proves that the call took none.
    Int64 keyBefore = m.NextKey();
    // A system identifier that holds both kinds of quote could not be written as a literal, since
    // either quote would end it early.
    EXPECT_THROW(m.SetNotationDecl(u"bad", u"", u"a\"'b", DTD_INTERNALLY_DECLARED, n1), EInvalid_Character_Err);
    EXPECT_EQ(m.NextKey(), keyBefore + 1); // a refused declaration takes no key
    EXPECT_THROW(m.SetElementDecl(u"1a", DTD_ANY_CONTENTTYPE, DTD_INTERNALLY_DECLARED, e1), EInvalid_Character_Err);
    // The name is checked before anything is stored, so a refused declaration cannot be found
    // afterwards.
    EXPECT_EQ(m.FindElementDecl(u"1a"), nullptr);
}

// Attribute declarations are grouped by the name of their element type, apart from the element
// declarations, and these groups come and go with their attributes.
TEST(ZideDtdModel, AttributeCollections) {
    TDtdModel m;
    TDtdAttributeDecl *a, *b, *dup;
    TUtilsWideStringList en;
    en.Add(u"x");
    en.Add(u"y");
    EXPECT_TRUE(m.SetAttributeDecl(u"el", u"a", u"x", &en, AS_NMTOKEN_DATATYPE, AVC_DEFAULT,
                                   DTD_INTERNALLY_DECLARED, a));
    en.Clear();
    EXPECT_EQ(a->Enumeration().Count(), 2); // an owned copy
    EXPECT_TRUE(m.SetAttributeDecl(u"el", u"b", u"", nullptr, AS_ID_DATATYPE, AVC_IMPLIED, DTD_INTERNALLY_DECLARED, b));
    EXPECT_FALSE(m.SetAttributeDecl(u"el", u"a", u"", nullptr, AS_STRING_DATATYPE, AVC_IMPLIED,
                                    DTD_INTERNALLY_DECLARED, dup));
    EXPECT_EQ(dup, a);
    // Declaring attributes for el does not declare el itself; DTDs may name an element type in an
    // ATTLIST alone.
    EXPECT_EQ(m.FindElementDecl(u"el"), nullptr);
    ASSERT_NE(m.FindAttDeclCollection(u"el"), nullptr);
    // The group lives as long as one attribute is left. Removing a keeps it because of b, removing
    // b drops it, and a further removal finds nothing and returns false.
    EXPECT_TRUE(m.RemoveAttributeDecl(u"el", u"a"));
    EXPECT_NE(m.FindAttDeclCollection(u"el"), nullptr);
    EXPECT_EQ(m.FindAttributeDecl(u"el", u"b"), b);
    EXPECT_TRUE(m.RemoveAttributeDecl(u"el", u"b"));
    EXPECT_EQ(m.FindAttDeclCollection(u"el"), nullptr);
    EXPECT_FALSE(m.RemoveAttributeDecl(u"el", u"b"));
    // the element type's list is made before its first attribute, and stays when that one is refused
    EXPECT_THROW(m.SetAttributeDecl(u"other", u"1bad", u"", nullptr, AS_STRING_DATATYPE, AVC_IMPLIED,
                                    DTD_INTERNALLY_DECLARED, dup),
                 EInvalid_Character_Err);
    ASSERT_NE(m.FindAttDeclCollection(u"other"), nullptr);
    EXPECT_EQ(m.FindAttDeclCollection(u"other")->AttributeDecls().Length(), 0);
}

TEST(ZideDtdModel, EntityReferencesAndRecursion) {
    TDtdModel m;
    TDtdEntityDecl* e;
    // Only references to named entities are recorded, in order and with repeats: the character
    // reference &#65; is left out and a counts twice, which makes three.
    m.SetEntityDecl(u"refs", u"&a;&#65;&b; text &a;", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, e);
    ASSERT_EQ(e->EntityRefs().Count(), 3);
    EXPECT_EQ(e->EntityRefs().Strings(0), u"a");
    EXPECT_EQ(e->EntityRefs().Strings(1), u"b");
    EXPECT_EQ(e->EntityRefs().Strings(2), u"a");
    m.SetEntityDecl(u"self", u"x&self;", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, e);
    EXPECT_FALSE(e->CheckNoRecursion());
    TDtdEntityDecl* self_ = e;
    TDtdEntityDecl *p, *q;
    // p is declared while q is still unknown, and the ring closes only with the next line. The
    // check must therefore look names up when it is called, not when the entity is declared.
    m.SetEntityDecl(u"p", u"&q;", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, p);
    m.SetEntityDecl(u"q", u"&p;", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, q);
    EXPECT_FALSE(p->CheckNoRecursion());
    TDtdEntityDecl *x, *y, *z, *top;
    m.SetEntityDecl(u"z", u"leaf", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, z);
    m.SetEntityDecl(u"x", u"&z;", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, x);
    m.SetEntityDecl(u"y", u"&z;", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, y);
    // z is reached twice, through x and through y, but no path comes back to a name already on it,
    // so this is no ring. The undeclared name is passed over.
    m.SetEntityDecl(u"top", u"&x;&y;&undeclared;", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, top);
    EXPECT_TRUE(top->CheckNoRecursion());
    // only the references are compared with the names visited: the entity's own name among them is no ring
    TDtdEntityDecl* loose;
    m.SetEntityDecl(u"loose", u"&undeclared;", u"", u"", u"", u"", DTD_INTERNALLY_DECLARED, loose);
    // Each row begins the check with names already visited. From z, top fails because it leads
    // through x to z; from q and x, x passes because its only reference is z; self fails because
    // it refers to self, which is in the list.
    const struct {
        TDtdEntityDecl* Entity;
        std::vector<String> Visited;
        bool Free;
    } chains[] = {
        {loose, {u"loose"}, true}, {top, {u"top"}, true},  {top, {u"other", u"top"}, true},
        {top, {u"z"}, false},      {self_, {u"self"}, false}, {x, {u"q", u"x"}, true},
    };
    for (const auto& c : chains) {
        TUtilsWideStringList visited;
        for (const String& v : c.Visited) visited.Add(v);
        EXPECT_EQ(c.Entity->CheckNoRecursionFrom(&visited), c.Free) << ToUtf8(c.Entity->Name()) << " from "
                                                                     << ToUtf8(visited.Strings(0));
    }
    TDtdEntityDecl* ext;
    // A system identifier makes an entity external, and a notation name beside it, as for pic
    // below, makes it unparsed.
    m.SetEntityDecl(u"ext", u"", u"", u"ext.xml", u"", u"", DTD_EXTERNALLY_DECLARED, ext);
    EXPECT_EQ(ext->EntityType(), DTD_EXTERNAL_ENTITY);
    EXPECT_FALSE(ext->IsResolved());
    // With an empty resolver nobody can supply the text, so the entity stays unresolved and the
    // call reports a missing resource. For pic the unparsed kind is reported instead.
    EXPECT_EQ(ext->ResolveReplacementText(TDomResolveEntityProc()), ET_EXT_ENTITY_RESOURCE_NOT_FOUND);
    TDtdEntityDecl* unparsed;
    m.SetEntityDecl(u"pic", u"", u"", u"pic.gif", u"gif", u"", DTD_INTERNALLY_DECLARED, unparsed);
    EXPECT_FALSE(unparsed->IsParsedEntity());
    EXPECT_EQ(unparsed->ResolveReplacementText(TDomResolveEntityProc()), ET_REFERS_TO_UNPARSED_ENTITY);
}

// Builds a content model from a tiny notation: "a" element, "(,x y)" sequence, "(|x y)" choice,
// suffixes ? + * after a name or a closing bracket.
class ContentModelBuilder {
public:
    // The builder only keeps the pointer. Each node it makes is created by, and belongs to, this
    // declaration, which has to outlive the builder's use.
    explicit ContentModelBuilder(TDtdElementDecl* d) : fDecl(d) {}
    // Starts over on each call and reads one particle. The result is not yet the declaration's top
    // model; the caller passes it to ReplaceContentModel for that.
    TDtdContentModel* Parse(const String& s) {
        fText = s;
        fPos = 0;
        return ParseParticle();
    }

private:
    // Recursive descent: reads the particle at fPos and leaves fPos behind it and its suffix, so
    // the group loop can go on from there. The notation must be well formed, with every bracket
    // closed and names made of the letters a to z, because the loops rely on finding them.
    TDtdContentModel* ParseParticle() {
        TDtdContentModel* cm;
        if (fText[fPos] == u'(') {
            ++fPos;
            // The increment steps over the connector while reading it: a comma gives a sequence,
            // anything else a choice. For "(|b c)*" the loop then starts at b.
            cm = fDecl->CreateContentModel(u"", fText[fPos++] == u',' ? DTD_SEQUENCE_CM : DTD_CHOICE_CM);
            while (fText[fPos] != u')') {
                if (fText[fPos] == u' ') {
                    ++fPos;
                    continue;
                }
                // The sub-model is complete, with its own suffix applied, before it is appended.
                cm->AppendSubModel(ParseParticle());
            }
            ++fPos;
        } else {
            size_t start = fPos;
            while (fPos < fText.size() && fText[fPos] >= u'a' && fText[fPos] <= u'z') ++fPos;
            cm = fDecl->CreateContentModel(fText.substr(start, fPos - start), DTD_ELEMENT_CM);
        }
        // The suffix is optional and the text may end right after a name or bracket, so the length
        // is tested first. Without a suffix the frequency set at creation stays.
        if (fPos < fText.size()) {
            switch (fText[fPos]) {
            case u'?': cm->SetFrequency(DTD_OPTIONAL_FRQ); ++fPos; break;
            case u'+': cm->SetFrequency(DTD_ONE_OR_MORE_FRQ); ++fPos; break;
            case u'*': cm->SetFrequency(DTD_ZERO_OR_MORE_FRQ); ++fPos; break;
            default: break;
            }
        }
        return cm;
    }
    TDtdElementDecl* fDecl;
    String fText;
    size_t fPos = 0;
};

// Each case gets its own model and declaration, so no state carries over from one content model to
// the next.
TEST(ZideDtdModel, ContentModelMatching) {
    // Matching is greedy and never gives children back. For "(,a* a)" over a, a the starred part
    // takes both and the last a finds none, so the match fails; "(,a? a)" over a fails in the same
    // way, but over a, a it succeeds.
    struct Case {
        const char16_t* model;
        std::vector<String> children;
        bool result;
        // Number of children taken. A match may succeed and leave some over: "(,a b)*" over a, b,
        // a takes one full round and stops at 2. A caller who wants the whole content matched must
        // compare this with the number of children.
        Integer position;
        // Raised when two branches of a choice both take children at the same place, as in "(|a
        // a)" over a; the match then fails. Greedy failures within a sequence do not raise it.
        bool nondeterministic;
    } cases[] = {
        {u"(,a (|b c)* d?)", {u"a", u"c", u"b", u"c"}, true, 4, false},
        {u"(,a (|b c)* d?)", {u"a", u"d", u"b"}, true, 2, false},
        // greedy, no backtracking: two alternatives taking children at one place is nondeterminism
        {u"(|a (,a b))", {u"a", u"b"}, false, 0, true},
        {u"(,a? b)", {u"b"}, true, 1, false},
        {u"(,x (,a b)? a)", {u"x", u"a"}, true, 2, false},
        {u"(,a* a)", {u"a", u"a"}, false, 0, false},
        {u"(,a? a)", {u"a"}, false, 0, false},
        {u"(,a? a)", {u"a", u"a"}, true, 2, false},
        {u"(|a a)", {u"a"}, false, 0, true},
        {u"(,(|a b)* a b)", {u"a", u"b", u"a", u"b"}, false, 0, false},
        {u"(|a b?)", {u"b"}, true, 1, false},
        {u"(|a? b)", {}, true, 0, false},
        {u"(,a b)*", {u"a", u"b", u"a"}, true, 2, false},
        {u"(,a (|b c)+)", {u"a", u"b", u"c", u"x"}, true, 3, false},
        {u"(,(|a (,a b))* c)", {u"a", u"b", u"c"}, false, 0, true},
        {u"(,a* b)", {u"a", u"a"}, false, 0, false},
        {u"(,a+)", {u"a", u"a", u"a"}, true, 3, false},
        {u"(,a+)", {}, false, 0, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        TDtdModel m;
        TDtdElementDecl* decl;
        m.SetElementDecl(u"e" + IntToStr(n++), DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, decl);
        TDtdContentModel* cm = ContentModelBuilder(decl).Parse(c.model);
        // The node already belongs to decl since its creation; this makes it the top model and
        // hands back the former one, of which there is none here.
        decl->ReplaceContentModel(cm);
        TUtilsWideStringList names;
        for (const String& s : c.children) names.Add(s);
        Integer p = 0;
        bool nd = false;
        EXPECT_EQ(cm->Match(names, p, nd), c.result) << ToUtf8(c.model);
        EXPECT_EQ(nd, c.nondeterministic) << ToUtf8(c.model);
        // After a failed match the position is left unchecked, so the 0 in those rows is only a
        // filler.
        if (c.result) {
            EXPECT_EQ(p, c.position) << ToUtf8(c.model);
        }
    }
}

// Two relations are kept apart: a model is owned by the declaration that created it and listed
// there, and it is in use while it sits in a group or serves as a top model. Only a model not in
// use may be placed or freed.
TEST(ZideDtdModel, ContentModelOwnership) {
    TDtdModel m;
    TDtdElementDecl *a, *b, *empty;
    m.SetElementDecl(u"a", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, a);
    m.SetElementDecl(u"b", DTD_MIXED_CONTENTTYPE, DTD_INTERNALLY_DECLARED, b);
    m.SetElementDecl(u"empty", DTD_EMPTY_CONTENTTYPE, DTD_INTERNALLY_DECLARED, empty);
    TDtdContentModel* seq = a->CreateContentModel(u"", DTD_SEQUENCE_CM);
    TDtdContentModel* leaf = a->CreateContentModel(u"x", DTD_ELEMENT_CM);
    seq->AppendSubModel(leaf);
    // A node has one place at most. Appending leaf again is refused even though it is the same
    // group.
    EXPECT_EQ(ZideMessageOf<EInuse_Err>([&] { seq->AppendSubModel(leaf); }),
              u"EInuse_Err: Content model in use error.");
    EXPECT_THROW(seq->RemoveSubModel(seq), ENot_Found_Err);
    // The return value is the model that was replaced, here null because a had none.
    EXPECT_EQ(a->ReplaceContentModel(seq), nullptr);
    EXPECT_THROW(a->FreeAndNilContentModel(seq), EInuse_Err);
    // An element declared EMPTY has no content to describe and takes no model. The choice made in
    // the argument still belongs to a, which created it.
    EXPECT_THROW(empty->ReplaceContentModel(a->CreateContentModel(u"", DTD_CHOICE_CM)), ENot_Supported_Err);
    // Ownership may cross declarations but not DTD models: a node from a second TDtdModel is
    // refused.
    TDtdModel other;
    TDtdElementDecl* foreign;
    other.SetElementDecl(u"f", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, foreign);
    EXPECT_EQ(ZideMessageOf<ENot_Supported_Err>(
                  [&] { a->ReplaceContentModel(foreign->CreateContentModel(u"", DTD_CHOICE_CM)); }),
              u"ENot_Supported_Err: Not supported error: Wrong owner element declaration.");
    // another declaration of the same model may supply the top-level model
    TDtdContentModel* fromB = b->CreateContentModel(u"", DTD_CHOICE_CM);
    // The former top model is handed back released but still owned by a, which is why it can now
    // be freed.
    EXPECT_EQ(a->ReplaceContentModel(fromB), seq);
    EXPECT_FALSE(seq->Inuse());
    Integer before = a->CreatedContentModels().Length();
    a->FreeAndNilContentModel(seq);
    EXPECT_EQ(seq, nullptr);
    // Two entries go: seq and its sub-model leaf. Freeing a group frees what it holds, and the
    // caller's pointer is set to null.
    EXPECT_EQ(a->CreatedContentModels().Length(), before - 2);
    // a group may hold a node another declaration made: that one frees it, once
    TDtdContentModel* group = a->CreateContentModel(u"", DTD_SEQUENCE_CM);
    const Integer bBefore = b->CreatedContentModels().Length();
    group->AppendSubModel(b->CreateContentModel(u"y", DTD_ELEMENT_CM));
    a->FreeAndNilContentModel(group);
    EXPECT_EQ(b->CreatedContentModels().Length(), bBefore);
}

// A declaration may lend the models it made to another one (its top model, a sub-model of its group) and
// hold another's in its own groups. Whichever way it goes, the other declaration is left with no link into
// what was freed, and what it made itself is detached and stays its own.
TEST(ZideDtdModel, AFreedDeclarationLeavesNoModelBehindInAnother) {
    // The two ways b can lose its models: the declaration itself is removed, or it stays and is
    // emptied.
    const struct {
        const char* Name;
        std::function<void(TDtdModel&, TDtdElementDecl*)> Free;
    } ways[] = {
        {"removed", [](TDtdModel& m, TDtdElementDecl*) { EXPECT_TRUE(m.RemoveElementDecl(u"b")); }},
        {"cleared", [](TDtdModel&, TDtdElementDecl* b) { b->Clear(); }},
    };
    // The name list matched at the end, against what is left of c's choice.
    TUtilsWideStringList y;
    y.Add(u"y");
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Name);
        TDtdModel m;
        TDtdElementDecl *a, *b, *c;
        m.SetElementDecl(u"a", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, a);
        m.SetElementDecl(u"b", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, b);
        m.SetElementDecl(u"c", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, c);
        // a's top model is b's sequence (x)
        TDtdContentModel* made = b->CreateContentModel(u"", DTD_SEQUENCE_CM);
        made->AppendSubModel(b->CreateContentModel(u"x", DTD_ELEMENT_CM));
        a->ReplaceContentModel(made);
        // c's top model is its own choice (b's x | y), and b's top model is a group holding c's z
        TDtdContentModel* choice = c->CreateContentModel(u"", DTD_CHOICE_CM);
        choice->AppendSubModel(b->CreateContentModel(u"x", DTD_ELEMENT_CM));
        choice->AppendSubModel(c->CreateContentModel(u"y", DTD_ELEMENT_CM));
        c->ReplaceContentModel(choice);
        TDtdContentModel* z = c->CreateContentModel(u"z", DTD_ELEMENT_CM);
        TDtdContentModel* own = b->CreateContentModel(u"", DTD_SEQUENCE_CM);
        own->AppendSubModel(z);
        b->ReplaceContentModel(own);

        // Three links have to be cut. The top model of a was made by b, so it becomes null; the
        // choice of c loses b's x and goes from two sub-models to one; z belongs to c, so it
        // survives but leaves b's group.
        way.Free(m, b);
        EXPECT_EQ(a->ContentModel(), nullptr);
        ASSERT_EQ(c->ContentModel(), choice);
        ASSERT_EQ(choice->SubModels().Length(), 1);
        Integer p = 0;
        bool nd = false;
        // Matching walks the remaining sub-models, so a link left to the freed x would be followed
        // here. Only y is found, which takes one child.
        EXPECT_TRUE(choice->Match(y, p, nd));
        EXPECT_EQ(p, 1);
        EXPECT_FALSE(z->Inuse());
        // detached, z serves again and goes with its maker
        choice->AppendSubModel(z);
        EXPECT_EQ(choice->SubModels().Length(), 2);
    }
}

// A model nested as deep as a long text is freed without a call per level, whichever declaration made its
// groups; the declarations keep only what was not freed.
TEST(ZideDtdModel, ADeeplyNestedContentModelIsFreed) {
    // With one call per level, freeing this model would need 200000 nested calls, more than a
    // usual stack can be relied on to hold.
    constexpr Integer kDepth = 200000;
    TDtdModel m;
    TDtdElementDecl *a, *b;
    m.SetElementDecl(u"a", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, a);
    m.SetElementDecl(u"b", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, b);
    // Created by a but never placed in the tree, so freeing top must not touch it. The node other
    // does the same job for b.
    TDtdContentModel* kept = a->CreateContentModel(u"kept", DTD_ELEMENT_CM);
    TDtdContentModel* top = a->CreateContentModel(u"", DTD_SEQUENCE_CM);
    TDtdContentModel* inner = top;
    for (Integer i = 1; i < kDepth; ++i) {
        // Every third level comes from b and the rest from a, so the walk down keeps crossing
        // between owners: levels 1 and 2 belong to a, level 3 to b.
        TDtdElementDecl* maker = i % 3 == 0 ? b : a;
        TDtdContentModel* group = maker->CreateContentModel(u"", i % 2 ? DTD_CHOICE_CM : DTD_SEQUENCE_CM);
        inner->AppendSubModel(group);
        // The leaf follows the nested group, so each level still has a node to free after the deep
        // branch.
        inner->AppendSubModel(maker->CreateContentModel(u"x", DTD_ELEMENT_CM));
        inner = group;
    }
    inner->AppendSubModel(a->CreateContentModel(u"y", DTD_ELEMENT_CM));
    TDtdContentModel* other = b->CreateContentModel(u"", DTD_CHOICE_CM);
    a->FreeAndNilContentModel(top);
    EXPECT_EQ(top, nullptr);
    // Each declaration must drop its own freed nodes from its list. Although the call went to a,
    // the nodes of b are gone as well, and only the two unplaced ones remain.
    ASSERT_EQ(a->CreatedContentModels().Length(), 1);
    EXPECT_EQ(a->CreatedContentModels().Item(0), kept);
    ASSERT_EQ(b->CreatedContentModels().Length(), 1);
    EXPECT_EQ(b->CreatedContentModels().Item(0), other);
}

// ---- validation agent ----

class ZideAgentTest : public ZideDomTest {
protected:
    TDtdValidationAgent* Agent() { return doc->ValidationAgent(); }
    TDtdModel* Model() { return Agent()->DtdModel(); }
    // The result is ignored, so declaring a name a second time silently keeps the first text.
    void Entity(const String& name, const String& text, TDtdOrigin origin = DTD_INTERNALLY_DECLARED) {
        TDtdEntityDecl* e;
        Model()->SetEntityDecl(name, text, u"", u"", u"", u"", origin, e);
    }
    // Returns value and error together so that one comparison covers both. Where an error is
    // expected, the tests look at the second part only.
    std::pair<String, TXmlErrorType> Normalize(const String& literal, TXmlDataType t = AS_STRING_DATATYPE) {
        String v;
        TXmlErrorType e;
        Agent()->NormalizeAttributeValue(literal, t, v, e);
        return {v, e};
    }
};

// With nothing declared, the agent answers with the least restrictive types: a plain string for an
// attribute and ANY for content.
TEST_F(ZideAgentTest, WithoutDoctype) {
    Agent()->BuildDtdModel(false);
    EXPECT_EQ(Model()->PreparationStatus(), PS_INEXISTANT);
    EXPECT_EQ(Agent()->GetAttributeDataType(u"a", u"b"), AS_STRING_DATATYPE);
    EXPECT_EQ(Agent()->GetContentType(u"a"), DTD_ANY_CONTENTTYPE);
    EXPECT_THROW(TDtdValidationAgent(nullptr), ENot_Supported_Err);
}

TEST_F(ZideAgentTest, AttributeValueNormalization) {
    Entity(u"tag", u"a<b");
    // nested refers to inner before that is declared. This is allowed, since the names are looked
    // up only when the reference is used.
    Entity(u"nested", u"x&inner;");
    Entity(u"inner", u"&#9;y");
    TDtdEntityDecl* ext;
    Model()->SetEntityDecl(u"ext", u"", u"", u"ext.xml", u"", u"", DTD_EXTERNALLY_DECLARED, ext);
    // White space typed in the literal turns into spaces, one for each character, so CR LF gives
    // two. The tab from &#9; stays a tab.
    EXPECT_EQ(Normalize(u"a\tb\r\nc&#9;d"), std::make_pair(String(u"a b  c\td"), ET_NONE));
    // Tokenized types are also trimmed and their inner runs of spaces cut to one.
    EXPECT_EQ(Normalize(u"  a   b  ", AS_NMTOKENS_DATATYPE), std::make_pair(String(u"a b"), ET_NONE));
    EXPECT_EQ(Normalize(u"&nested;"), std::make_pair(String(u"x\ty"), ET_NONE));
    EXPECT_EQ(Normalize(u"&tag;").second, ET_LT_IN_ATTRIBUTE_VALUE);
    EXPECT_EQ(Normalize(u"&ext;").second, ET_ATTRIBUTE_VALUE_REFERS_TO_EXTERNAL_ENTITY);
    // &lt; is allowed although the entity tag above is not: its replacement text is &#60;, so no
    // literal < is met.
    EXPECT_EQ(Normalize(u"&amp;&lt;"), std::make_pair(String(u"&<"), ET_NONE));
    EXPECT_EQ(Normalize(u"&#0;").second, ET_INVALID_CHAR_REF);
    EXPECT_EQ(Normalize(u"&open").second, ET_UNCLOSED_ENTITY_REF);
    // no doctype: the standalone rules apply
    EXPECT_EQ(Normalize(u"&nope;").second, ET_UNDEFINED_ENTITY_WFC);
    // An external subset that may not have been read could declare nope, so the error is now only
    // a validity matter. With standalone="yes" below, no outside declaration may be needed, and it
    // becomes a well-formedness error again.
    doc->AppendChild(TDomDocumentTypeDecl::Create(doc, u"r", u"", u"r.dtd", u""));
    EXPECT_EQ(Normalize(u"&nope;").second, ET_UNDEFINED_ENTITY_VC);
    doc->SetXmlStandalone(STANDALONE_YES);
    EXPECT_EQ(Normalize(u"&nope;").second, ET_UNDEFINED_ENTITY_WFC);
}

TEST_F(ZideAgentTest, RecursionAndDeclarationOrder) {
    Entity(u"loop", u"&loop;");
    EXPECT_EQ(Normalize(u"&loop;").second, ET_RECURSIVE_REFERENCE);
    TDtdAttributeDecl* early;
    // The default value names late before that entity exists. Such a use stays an error even after
    // the entity is declared, because the order of the declarations counts.
    Model()->SetAttributeDecl(u"e", u"a", u"&late;", nullptr, AS_STRING_DATATYPE, AVC_DEFAULT,
                              DTD_INTERNALLY_DECLARED, early);
    Entity(u"late", u"L");
    TDtdAttributeDecl* amp;
    Model()->SetAttributeDecl(u"e", u"b", u"x&amp;y", nullptr, AS_STRING_DATATYPE, AVC_FIXED,
                              DTD_INTERNALLY_DECLARED, amp);
    String v;
    TXmlErrorType err;
    Agent()->NormalizeDefaultValue(early, v, err);
    EXPECT_EQ(err, ET_ENTITY_REFERENCED_BEFORE_DECLARED_WFC);
    TDomElement* e = El(u"e");
    // One default fails, so the result is false, but the others are still added: a is missing and
    // b is there.
    EXPECT_FALSE(Agent()->AddDefaultAttributes(e));
    EXPECT_FALSE(e->HasAttribute(u"a"));
    ASSERT_TRUE(e->HasAttribute(u"b"));
    // The node keeps the text with its reference, while Value gives the expanded characters. A
    // default is also marked as not specified in the document.
    EXPECT_EQ(e->GetAttributeNode(u"b")->NodeValue(), u"x&amp;y");
    EXPECT_EQ(e->GetAttributeNode(u"b")->Value(), u"x&y");
    EXPECT_FALSE(e->GetAttributeNode(u"b")->Specified());
}

TEST_F(ZideAgentTest, DefaultValuesKeepTheirCharacters) {
    TDtdAttributeDecl* d;
    Model()->SetAttributeDecl(u"e", u"t", u"&#9;<&#38;\"", nullptr, AS_STRING_DATATYPE, AVC_DEFAULT,
                              DTD_INTERNALLY_DECLARED, d);
    TDomElement* e = El(u"e");
    // Adding defaults has to work on a read-only element and must leave it read-only.
    e->SetReadOnly(true);
    EXPECT_TRUE(Agent()->AddDefaultAttributes(e));
    EXPECT_TRUE(e->IsReadonly());
    TDomAttr* a = e->GetAttributeNode(u"t");
    ASSERT_NE(a, nullptr);
    // The value is escaped again when stored: a raw tab would be read back as a space, and the
    // other three characters as markup, so each is written as a reference. Value then yields the
    // same four characters.
    EXPECT_EQ(a->NodeValue(), u"&#x9;&lt;&amp;&quot;");
    EXPECT_EQ(a->Value(), u"\t<&\"");
}

TEST_F(ZideAgentTest, ExpansionWithoutParserLeavesTheReferenceEmpty) {
    FinalizeRtlZideParsers(); // an earlier test of this program may have registered them
    Entity(u"e", u"text");
    TDomEntityReference* ref = TDomEntityReference::Create(doc, u"e");
    // Read-only is lifted just long enough to plant a child that stands for earlier content.
    ref->SetReadOnly(false);
    ref->AppendChild(Txt(u"old"));
    ref->SetReadOnly(true);
    // Old children are dropped even if the expansion fails, and the node is locked again on the
    // failing ways too, as the loop below shows.
    EXPECT_EQ(Agent()->ExpandEntityReference(ref), ET_NO_PROPER_MARKUP_REFERENCED);
    EXPECT_FALSE(ref->HasChildNodes());
    EXPECT_TRUE(ref->IsReadonly());
    Entity(u"loop", u"&loop;");
    TDomEntityReference* loop = TDomEntityReference::Create(doc, u"loop");
    EXPECT_EQ(Agent()->ExpandEntityReference(loop), ET_RECURSIVE_REFERENCE);
    EXPECT_TRUE(loop->IsReadonly());
}

TEST_F(ZideAgentTest, ReferencesInsideAnExpansionAreExpandedInTurn) {
    InitializeRtlZideParsers();
    Entity(u"amp1", u"x&amp;y");
    Entity(u"inner", u"a<b>c&lt;</b>");
    Entity(u"outer", u"&inner;!");
    Entity(u"dangling", u"x&nope;");
    // d0 to d39 each refer to the next and d40 holds the text, so there is no ring. The error
    // expected for d0 comes from the depth alone.
    for (Integer i = 0; i < 40; ++i) Entity(u"d" + IntToStr(i), u"&d" + IntToStr(i + 1) + u";");
    Entity(u"d40", u"z");
    struct Case {
        const char16_t* Name;
        const char16_t* Text;
        TXmlErrorType Result;
    };
    const Case cases[] = {
        {u"amp1", u"x&y", ET_NONE},
        {u"outer", u"ac<!", ET_NONE},
        {u"dangling", u"x", ET_UNDEFINED_ENTITY_WFC},
        // nesting deeper than the limit ends instead of exhausting the stack
        {u"d0", u"", ET_RECURSIVE_REFERENCE},
    };
    for (const Case& c : cases) {
        TDomEntityReference* ref = TDomEntityReference::Create(doc, c.Name);
        EXPECT_EQ(Agent()->ExpandEntityReference(ref), c.Result) << ToUtf8(c.Name);
        // What was read before an error is kept: dangling leaves x. For outer, the tags of inner
        // become elements, so only their text counts.
        EXPECT_EQ(ref->TextContent(), c.Text) << ToUtf8(c.Name);
        EXPECT_TRUE(ref->IsReadonly());
        for (TDomNode* n = ref->FirstChild(); n; n = n->NextSibling()) EXPECT_TRUE(n->IsReadonly());
    }
    // ten references to ten references ... nine levels deep: refused once the budget is spent
    Entity(u"l0", u"lol");
    // l1 stands for 10 copies of lol and l9 for 10 to the power of 9, about three billion
    // characters. The nesting is shallow, so it takes a limit on the total work to stop it, which
    // reports the same error as a ring.
    for (Integer i = 1; i < 10; ++i) {
        String text;
        for (Integer k = 0; k < 10; ++k) text += u"&l" + IntToStr(i - 1) + u";";
        Entity(u"l" + IntToStr(i), text);
    }
    EXPECT_EQ(Agent()->ExpandEntityReference(TDomEntityReference::Create(doc, u"l9")), ET_RECURSIVE_REFERENCE);
}

TEST_F(ZideAgentTest, ErrorNotificationsAndWhitespace) {
    // The result follows from the kind of error, not from whether it is reported: an undefined
    // attribute lets the work go on and an invalid character does not. Switching reporting off
    // changes neither answer.
    EXPECT_TRUE(Agent()->SendErrorNotification(ET_UNDEFINED_ATTRIBUTE, nullptr, nullptr));
    EXPECT_FALSE(Agent()->SendErrorNotification(ET_INVALID_CHARACTER, nullptr, nullptr));
    Agent()->SetErrorReportingEnabled(false);
    EXPECT_FALSE(Agent()->SendErrorNotification(ET_INVALID_CHARACTER, nullptr, nullptr));
    EXPECT_TRUE(Agent()->SendErrorNotification(ET_DOCTYPE_NOT_FOUND, nullptr, nullptr));
    TDtdElementDecl* d;
    Model()->SetElementDecl(u"list", DTD_ELEMENT_CONTENTTYPE, DTD_INTERNALLY_DECLARED, d);
    TDomElement* list = El(u"list");
    TDomText* ws = Txt(u" \n\t");
    list->AppendChild(ws);
    // White space counts as element content only where the parent's declaration allows elements
    // alone. The same kind of text under the undeclared other does not count.
    EXPECT_TRUE(ws->IsElementContentWhitespace());
    // White space written as character references is data by the XML rules, even if it looks the
    // same in the tree.
    ws->SetCharRefGenerated(true);
    EXPECT_FALSE(ws->IsElementContentWhitespace());
    TDomElement* other = El(u"other");
    TDomText* ws2 = Txt(u" ");
    other->AppendChild(ws2);
    EXPECT_FALSE(ws2->IsElementContentWhitespace());
    // A text node without a parent has no element type to look up.
    EXPECT_FALSE(TDomText::Create(nsdoc)->IsElementContentWhitespace());
}

} // namespace
