/*
 * Checks access to properties and attributes by name, the component tree, the holder that watches
 * a component, and visual controls. The classes at the top describe their published members in
 * QxPublishedInfo; the property tests and the component streams work from those tables. Tree tests
 * keep two relations apart: the owner given to a constructor and the parent given by Add, Insert
 * or SetParentComponent. A parent frees its children, while Delete and Remove only detach them,
 * after which the caller must free them. Nodes hear of a new parent through ParentChanging and may
 * refuse by throwing.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/rtl/ComponentStream.h"
#include "platform/vcl/Controls.h"
#include "system/iQRLProperties.h"
#include "system/uError.h"
#include "system/uHierarchicalComponent.h"
#include "system/uInterfacedObjects.h"
#include "system/uRTTI.h"

namespace {

enum TTestKind { tkdPlain, tkdFancy, tkdOdd };
// The names must stand in the order of the enum, since the lookup goes by ordinal: 1 gives
// tkdFancy.
QX_TYPEINFO_ENUM(TTestKind, tkdPlain, tkdFancy, tkdOdd)

class TMarkAttribute : public TCustomAttribute {
    QX_CLASS(TMarkAttribute, TCustomAttribute)
};
class TSpecialMarkAttribute : public TMarkAttribute {
    // Put on TTestAction in place of its base, so that a search for TMarkAttribute succeeds only
    // if derived attributes count.
    QX_CLASS(TSpecialMarkAttribute, TMarkAttribute)
};
class TOtherAttribute : public TCustomAttribute {
    QX_CLASS(TOtherAttribute, TCustomAttribute)
};

class TTestListener : public TObject {
public:
    // Does nothing, since only its address is needed to fill and compare an event property.
    void Handle(TObject*) {}
    void Freed(TObject* sender, TComponent* c) {
        ++Calls;
        Sender = sender;
        // Kept only for comparing addresses; the component is on its way out and must not be used
        // through this pointer.
        Gone = c;
    }
    Integer Calls = 0;
    TObject* Sender = nullptr;
    TComponent* Gone = nullptr;
};

// An action-like object: a few published properties and an attribute.
class TTestAction : public TInterfacedObject {
    QX_CLASS(TTestAction, TInterfacedObject)
    QX_PUBLISHED
public:
    bool Enabled = true;
    Integer Level = 0;
    TTestKind Kind = tkdPlain;
    String Caption;
    Double Weight = 0;
    TObject* Target = nullptr;
    TNotifyEvent OnExecute;
    Integer Fixed() const { return 5; }
};

const TPublishedInfo* TTestAction::QxPublishedInfo() {
    // Builds the table that maps names to members. A member given twice serves for both reading
    // and writing; Fixed has only a getter and is therefore read-only.
    return QxPublish<TTestAction>([](TPublisher<TTestAction>& p) {
        // The declared default should stay equal to the initial value of the field, which is true
        // as well.
        p.Property(u"Enabled", &TTestAction::Enabled, &TTestAction::Enabled).Default(true);
        p.Property(u"Level", &TTestAction::Level, &TTestAction::Level);
        p.Property(u"Kind", &TTestAction::Kind, &TTestAction::Kind);
        p.Property(u"Caption", &TTestAction::Caption, &TTestAction::Caption);
        p.Property(u"Weight", &TTestAction::Weight, &TTestAction::Weight);
        p.Property(u"Target", &TTestAction::Target, &TTestAction::Target);
        p.Property(u"OnExecute", &TTestAction::OnExecute, &TTestAction::OnExecute);
        p.Property(u"Fixed", &TTestAction::Fixed);
        p.Attribute<TSpecialMarkAttribute>();
    });
}

class TTestNode : public TQxHierarchicalComponent {
    QX_CLASS(TTestNode, TQxHierarchicalComponent)
    QX_PUBLISHED
public:
    explicit TTestNode(TComponent* owner = nullptr) : TQxHierarchicalComponent(owner) {}
    String GetDisplayName() override { return u"node " + Name(); }
    String Text;
    // The base call comes first: it copies the children and throws for an unsuitable source, so
    // Text is still unchanged if the copy is refused.
    void Assign(TPersistent* source) override {
        TQxHierarchicalComponent::Assign(source);
        if (source && source->Is<TTestNode>()) Text = static_cast<TTestNode*>(source)->Text;
    }
    // Counts the calls without looking at the new parent, so leaving a parent would count like
    // joining one.
    void ParentChanging(TQxHierarchicalComponent*) override { ++Changes; }
    Integer Changes = 0;
};

const TPublishedInfo* TTestNode::QxPublishedInfo() {
    return QxPublish<TTestNode>([](TPublisher<TTestNode>& p) { p.Property(u"Text", &TTestNode::Text, &TTestNode::Text); });
}

class TOtherNode : public TTestNode {
    QX_CLASS(TOtherNode, TTestNode)
    QX_PUBLISHED
public:
    using TTestNode::TTestNode;
    Integer Weight = 0;
    // Each level copies only its own field and leaves the rest to its base. The check lets a plain
    // TTestNode be assigned here, with Weight left as it is.
    void Assign(TPersistent* source) override {
        TTestNode::Assign(source);
        if (source && source->Is<TOtherNode>()) Weight = static_cast<TOtherNode*>(source)->Weight;
    }
};

const TPublishedInfo* TOtherNode::QxPublishedInfo() {
    return QxPublish<TOtherNode>([](TPublisher<TOtherNode>& p) { p.Property(u"Weight", &TOtherNode::Weight, &TOtherNode::Weight); });
}

std::vector<String> ChildNames(TQxHierarchicalComponent* n) {
    std::vector<String> out;
    for (Integer i = 0; i < n->Count(); ++i) out.push_back(n->GetItem(i)->Name());
    return out;
}

// The new node has no parent. The caller must add it to one, give it an owner, or free it.
TTestNode* NewNode(const String& name, TComponent* owner = nullptr) {
    auto* n = new TTestNode(owner);
    n->SetName(name);
    return n;
}

// Returns the error code of a thrown QxError, or 0 if nothing was thrown. Other exceptions pass
// through, so EListError cases need EXPECT_THROW instead.
template <class F> Integer QxCode(F f) {
    try {
        f();
    } catch (const QxError& e) {
        EXPECT_EQ(e.Severity(), esSerious);
        return e.ErrorCode();
    }
    return 0;
}

} // namespace

TEST(CFxRTTI, EnumNamesPropertiesAndAttributes) {
    EXPECT_EQ(CFxRTTI::EnumName(TypeInfo<TTestKind>(), 1), u"tkdFancy");
    EXPECT_EQ(CFxRTTI::EnumName(TypeInfo<TOperation>(), 1), u"opRemove");
    // The holder's reference keeps the object alive, so the test never deletes it. The plain
    // pointer below is only for direct access and is valid as long as the holder.
    IPtr<IInterface> holder(static_cast<IInterface*>(new TTestAction));
    auto* a = static_cast<TTestAction*>(dynamic_cast<TObject*>(holder.get()));
    EXPECT_TRUE(CFxRTTI::HasProp(a, u"Fixed")); // read-only counts
    // Property names are found regardless of letter case.
    EXPECT_TRUE(CFxRTTI::HasProp(a, u"enabled"));
    EXPECT_FALSE(CFxRTTI::HasProp(a, u"Visible"));
    a->Kind = tkdOdd;
    EXPECT_EQ(CFxRTTI::GetPropValue(a, u"Kind").AsString(), u"tkdOdd");
    EXPECT_TRUE(CFxRTTI::GetPropValue(a, u"Enabled").AsBoolean());
    // The text is converted to the property's type, so "12" arrives as the number 12; "x" further
    // down cannot be converted and throws.
    CFxRTTI::SetPropValue(a, u"Level", Variant(u"12"));
    EXPECT_EQ(a->Level, 12);
    EXPECT_THROW(CFxRTTI::GetPropValue(a, u"Visible"), EPropertyError);
    EXPECT_THROW(CFxRTTI::SetPropValue(a, u"Level", Variant(u"x")), Exception);
    EXPECT_THROW(CFxRTTI::SetPropValue(a, u"Fixed", Variant(1)), EPropertyError);
    // attributes: a base attribute class finds a derived one
    EXPECT_TRUE(CFxRTTI::HasAttribute(&TTestAction::StaticClassInfo(), &TMarkAttribute::StaticClassInfo()));
    EXPECT_TRUE(CFxRTTI::HasAttribute(&TTestAction::StaticClassInfo(), &TSpecialMarkAttribute::StaticClassInfo()));
    EXPECT_FALSE(CFxRTTI::HasAttribute(&TTestAction::StaticClassInfo(), &TOtherAttribute::StaticClassInfo()));
    EXPECT_FALSE(CFxRTTI::HasAttribute(&TTestNode::StaticClassInfo(), &TMarkAttribute::StaticClassInfo()));
    // Given an interface, the lookup goes by the class of the object behind it.
    EXPECT_TRUE(CFxRTTI::HasAttribute(holder, &TMarkAttribute::StaticClassInfo()));
}

TEST(QRLProperty, MissingPropertiesAreNoErrorAndEveryKindIsReachable) {
    IPtr<IInterface> holder(static_cast<IInterface*>(new TTestAction));
    auto* a = static_cast<TTestAction*>(dynamic_cast<TObject*>(holder.get()));
    TTestListener listener;
    // missing: empty values, setters do nothing
    EXPECT_FALSE(QRLProperty::HasProperty(a, u"Color"));
    EXPECT_EQ(QRLProperty::GetStrProp(a, u"Color"), u"");
    QRLProperty::SetStrProp(a, u"Color", u"red");
    EXPECT_EQ(QRLProperty::GetOrdProp(a, u"Color"), 0);
    EXPECT_EQ(QRLProperty::GetObjectProp(a, u"Color"), nullptr);
    EXPECT_FALSE(QRLProperty::GetBooleanProp(a, u"Color"));
    EXPECT_EQ(QRLProperty::GetEnumProp(a, u"Color"), u"");
    EXPECT_EQ(QRLProperty::GetFloatProp(a, u"Color"), 0);
    const TMethod none = QRLProperty::GetMethodProp(a, u"OnColor");
    EXPECT_EQ(none.Code, nullptr);
    EXPECT_EQ(none.Data, nullptr);
    // present
    QRLProperty::SetOrdProp(a, u"Level", 2);
    EXPECT_TRUE(QRLProperty::GetBooleanProp(a, u"Level")); // an ordinal of 2 reads as true
    QRLProperty::SetBooleanProp(a, u"Enabled", false);
    EXPECT_FALSE(a->Enabled);
    EXPECT_EQ(QRLProperty::GetOrdProp(a, u"Enabled"), 0);
    QRLProperty::SetEnumProp(a, u"Kind", u"tkdFancy");
    EXPECT_EQ(QRLProperty::GetEnumProp(a, u"Kind"), u"tkdFancy");
    // Leniency covers a missing property only; a name that the enum lacks is an error.
    EXPECT_THROW(QRLProperty::SetEnumProp(a, u"Kind", u"tkdNone"), EPropertyConvertError);
    QRLProperty::SetStrProp(a, u"Caption", u"Uložiť");
    EXPECT_EQ(a->Caption, u"Uložiť");
    QRLProperty::SetFloatProp(a, u"Weight", 2.5);
    EXPECT_EQ(QRLProperty::GetFloatProp(a, u"Weight"), 2.5);
    QRLProperty::SetObjectProp(a, u"Target", &listener);
    EXPECT_EQ(QRLProperty::GetObjectProp(a, u"Target"), &listener);
    // Lives on the stack, so no counted interface reference may be taken to it: releasing the last
    // one would delete it.
    TTestAction b;
    b.OnExecute = TNotifyEvent(&listener, &TTestListener::Handle);
    // Carries the event across as a pair of code and data pointers, so both actions end up calling
    // the same method on the same listener.
    QRLProperty::SetMethodProp(a, u"OnExecute", QRLProperty::GetMethodProp(&b, u"OnExecute"));
    EXPECT_TRUE(a->OnExecute == b.OnExecute);
    // a kind that does not fit is the platform's property error
    EXPECT_THROW(QRLProperty::GetStrProp(a, u"Level"), EPropertyError);
    EXPECT_EQ(QRLProperty::QxToNativeInt(a), reinterpret_cast<NativeInt>(a));
    EXPECT_EQ(QRLProperty::ToPointer(a), static_cast<void*>(a));
    EXPECT_EQ(CFxUserLang::UserLanguage(), u"cs");
    EXPECT_EQ(CFxUserLang::UserLanguage(), u"cs");
    try {
        // A null object is refused by an assertion, unlike a missing property, which only gives an
        // empty answer.
        QRLProperty::HasProperty(nullptr, u"Level");
        FAIL();
    } catch (const EAssertionFailed& e) {
        EXPECT_NE(e.Message().find(u"Assertion failure"), String::npos);
    }
}

TEST(TQxHierarchicalComponent, InsertDeleteRemoveAndTheirErrors) {
    // Only the roots are held by smart pointers; nodes added below them are freed by their parent.
    std::unique_ptr<TTestNode> root(NewNode(u"root"));
    std::unique_ptr<TTestNode> other(NewNode(u"other"));
    EXPECT_EQ(root->Count(), 0);
    EXPECT_EQ(root->IndexOf(other.get()), -1);
    EXPECT_EQ(root->ItemIndex(), -1);
    TTestNode* a = NewNode(u"a");
    TTestNode* b = NewNode(u"b");
    TTestNode* c = NewNode(u"c");
    root->Add(a);
    root->Add(c);
    root->Insert(1, b);
    EXPECT_EQ(ChildNames(root.get()), (std::vector<String>{u"a", u"b", u"c"}));
    EXPECT_EQ(b->Parent(), root.get());
    // One insertion tells the node once.
    EXPECT_EQ(b->Changes, 1);
    // A node that already has a parent is refused with 1754 and stays where it is; it must be
    // removed there first.
    EXPECT_EQ(QxCode([&] { other->Add(b); }), 1754);
    EXPECT_EQ(b->Parent(), root.get());
    // 1753 stands for a bad position: any access on an empty node, and Delete outside 0 to Count -
    // 1. GetItem past the end of a filled list throws EListError instead, as checked below.
    EXPECT_EQ(QxCode([&] { other->Delete(0); }), 1753);
    EXPECT_EQ(QxCode([&] { other->GetItem(0); }), 1753);
    EXPECT_EQ(QxCode([&] { root->Delete(3); }), 1753);
    EXPECT_EQ(QxCode([&] { root->Delete(-1); }), 1753);
    // 1755 means that the node is not a child of this one.
    EXPECT_EQ(QxCode([&] { root->Remove(other.get()); }), 1755);
    EXPECT_THROW(root->GetItem(5), EListError);
    // Held by a smart pointer because the failed insertion leaves it without a parent to free it.
    std::unique_ptr<TTestNode> d(NewNode(u"d"));
    EXPECT_THROW(root->Insert(7, d.get()), EListError);
    EXPECT_EQ(d->Parent(), nullptr);
    EXPECT_EQ(root->Count(), 3);
    try {
        root->Remove(other.get());
    } catch (const QxError& e) {
        EXPECT_EQ(e.Message(), u"Položka nebola nájdená");
    }
    // positions clamp
    a->SetItemIndex(99);
    // 99 was cut to the last index, 2, so "a" went behind "c". Below, -5 is raised to 0 and brings
    // it back to the front.
    EXPECT_EQ(ChildNames(root.get()), (std::vector<String>{u"b", u"c", u"a"}));
    a->SetItemIndex(-5);
    EXPECT_EQ(ChildNames(root.get()), (std::vector<String>{u"a", u"b", u"c"}));
    other->SetItemIndex(3); // without parent: nothing
    // deleting detaches without freeing
    root->Delete(0);
    // Ownership is taken only after the detaching. Earlier, both the parent and this pointer would
    // have freed the node.
    std::unique_ptr<TTestNode> aOwned(a);
    EXPECT_EQ(a->Parent(), nullptr);
    EXPECT_EQ(ChildNames(root.get()), (std::vector<String>{u"b", u"c"}));
    // freeing a child leaves its parent's list; freeing the parent frees the rest
    delete b;
    EXPECT_EQ(ChildNames(root.get()), (std::vector<String>{u"c"}));
    root->Remove(c);
    // A removed node can be added again at once. This also puts it back under the parent, so that
    // Clear frees it.
    root->Add(c);
    root->Clear();
    EXPECT_EQ(root->Count(), 0);
    // Starts with one entry to show that the default answer empties the array rather than leaving
    // it as it was.
    TQxHierarchicalComponentClassArray classes{&TTestNode::StaticClassInfo()};
    root->AppendChildComponents(classes);
    EXPECT_TRUE(classes.empty());
    EXPECT_EQ(root->GetImageIndex(), -1);
    EXPECT_EQ(root->GetStateIndex(), -1);
    EXPECT_TRUE(root->CanDelete() && root->CanMove(nullptr) && root->CanChangePosition() && root->CanAcceptParent(nullptr));
}

TEST(TQxHierarchicalComponent, AssignCopiesTheSubtreeByClass) {
    TTestNode source;
    TTestNode* first = NewNode(u"first");
    first->Text = u"one";
    auto* second = new TOtherNode;
    second->Text = u"two";
    second->Weight = 9;
    source.Add(first);
    source.Add(second);
    TTestNode* grand = NewNode(u"grand");
    grand->Text = u"three";
    second->Add(grand);
    TTestNode target;
    // This child must be gone after the assignment, as the copy replaces the old children and does
    // not add to them.
    target.Add(NewNode(u"old"));
    target.Assign(&source);
    ASSERT_EQ(target.Count(), 2);
    EXPECT_EQ(target.GetItem(0)->ClassName(), u"TTestNode");
    // The copy is created from the class of each source child. Creating plain TTestNode objects
    // would lose Weight.
    EXPECT_EQ(target.GetItem(1)->ClassName(), u"TOtherNode");
    EXPECT_NE(target.GetItem(1), second);
    EXPECT_EQ(static_cast<TOtherNode*>(target.GetItem(1))->Weight, 9);
    EXPECT_EQ(static_cast<TTestNode*>(target.GetItem(0))->Text, u"one");
    // The copying goes down through all levels, so the grandchild arrives too.
    ASSERT_EQ(target.GetItem(1)->Count(), 1);
    EXPECT_EQ(static_cast<TTestNode*>(target.GetItem(1)->GetItem(0))->Text, u"three");
    TComponent plain;
    // A component that is no tree node cannot be a source.
    EXPECT_THROW(target.Assign(&plain), EConvertError);
}

// A node put under itself or under its own subtree, or made a copy of a node of its own subtree (which its
// clearing would free while it is read), is refused before anything changes.
TEST(TQxHierarchicalComponent, RingsAndCopiesOfTheOwnSubtreeAreRefused) {
    std::unique_ptr<TTestNode> root(NewNode(u"root"));
    TTestNode* a = NewNode(u"a");
    TTestNode* grand = NewNode(u"grand");
    root->Add(a);
    a->Add(grand);
    grand->Text = u"kept";
    // only a node without parent can be inserted at all: the root, into its own subtree or itself
    for (TTestNode* parent : {root.get(), a, grand}) EXPECT_THROW(parent->Insert(0, root.get()), EAssertionFailed);
    for (TTestNode* source : {a, grand}) EXPECT_THROW(root->Assign(source), EAssertionFailed);
    // After all the refusals the tree has the same links as before; a check made only after
    // clearing or detaching would fail here.
    EXPECT_EQ(ChildNames(root.get()), (std::vector<String>{u"a"}));
    EXPECT_EQ(ChildNames(a), (std::vector<String>{u"grand"}));
    EXPECT_EQ(root->Parent(), nullptr);
    EXPECT_EQ(grand->Count(), 0);
    // a node of another tree is still copied
    TTestNode copy;
    // The source has a parent and children of its own, but shares no line with the copy, so it is
    // accepted.
    copy.Assign(a);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(static_cast<TTestNode*>(copy.GetItem(0))->Text, u"kept");
}

// Copying a node's own parent or ancestor into it, or moving a node under itself or its own subtree, is
// refused before anything changes (the copy took in every node it made and never ended; the move left the
// node detached and lost).
TEST(TQxHierarchicalComponent, CopiesAndMovesWithinTheOwnLineAreRefusedBeforeAnythingChanges) {
    std::unique_ptr<TTestNode> root(NewNode(u"root"));
    TTestNode* a = NewNode(u"a");
    TTestNode* b = NewNode(u"b");
    root->Add(a);
    a->Add(b);
    b->Text = u"kept";
    // Each case holds its call as a function, so that one loop can make it and then check the
    // whole tree. This works because a refused call must leave the tree ready for the next case.
    const struct {
        const char* name;
        std::function<void()> call;
    } cases[] = {
        {"copy of the parent", [&] { a->Assign(root.get()); }},
        {"copy of the grandparent", [&] { b->Assign(root.get()); }},
        {"move under the own child", [&] { a->SetParentComponent(b); }},
        {"move under itself", [&] { a->SetParentComponent(a); }},
        {"root under its grandchild", [&] { root->SetParentComponent(b); }},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(c.call(), EAssertionFailed) << c.name;
        EXPECT_EQ(ChildNames(root.get()), (std::vector<String>{u"a"})) << c.name;
        EXPECT_EQ(ChildNames(a), (std::vector<String>{u"b"})) << c.name;
        EXPECT_EQ(a->Parent(), root.get()) << c.name;
        EXPECT_EQ(root->Parent(), nullptr) << c.name;
        EXPECT_EQ(b->Count(), 0) << c.name;
    }
    // elsewhere in the same tree both still work
    b->SetParentComponent(root.get());
    // The moved node goes behind the existing children, so "b" now follows "a" under the root.
    EXPECT_EQ(ChildNames(root.get()), (std::vector<String>{u"a", u"b"}));
    // Now "b" is a sibling without children and outside the line of "a", so the copy is allowed
    // and leaves "a" childless with the text "kept".
    a->Assign(b);
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(a->Text, u"kept");
}

// A node that tells of every change of its parent, to the end: its destructor leaves the parent itself.
class TWitnessNode : public TQxHierarchicalComponent {
public:
    // The log is held by reference and written even from the destructor, so it must outlive the
    // nodes.
    TWitnessNode(const String& name, std::vector<String>& log) : fLog(log) { SetName(name); }
    // Needed here because virtual calls made from a base destructor no longer reach this class's
    // ParentChanging, and the last change would go unrecorded.
    ~TWitnessNode() override { LeaveParent(); }
    String GetDisplayName() override { return Name(); }
    void ParentChanging(TQxHierarchicalComponent* newParent) override {
        // Throws before writing, so a refused change leaves no entry in the log.
        if (Refuse) throw Exception(u"refused");
        fLog.push_back(Name() + u">" + (newParent ? newParent->Name() : String(u"nil")));
    }
    bool Refuse = false;

private:
    std::vector<String>& fLog;
};

// Raw pointers suffice here, since every node but "d" ends up in the tree and is freed by hand, by
// Clear, or with the root.
TEST(TQxHierarchicalComponent, ADescendantHearsItsParentChangeUpToItsEnd) {
    std::vector<String> log;
    auto* root = new TWitnessNode(u"root", log);
    auto* a = new TWitnessNode(u"a", log);
    auto* b = new TWitnessNode(u"b", log);
    auto* c = new TWitnessNode(u"c", log);
    root->Add(a);
    root->Add(b);
    b->Add(c);
    EXPECT_EQ(log, (std::vector<String>{u"a>root", u"b>root", u"c>b"}));
    // a refusal leaves the tree as it was
    std::unique_ptr<TWitnessNode> d(new TWitnessNode(u"d", log));
    d->Refuse = true;
    EXPECT_THROW(root->Add(d.get()), Exception);
    EXPECT_EQ(root->Count(), 2);
    EXPECT_EQ(d->Parent(), nullptr);
    b->Refuse = true;
    // Leaving can be refused as well as joining, and the node then keeps both its place and its
    // parent.
    EXPECT_THROW(root->Remove(b), Exception);
    EXPECT_EQ(ChildNames(root), (std::vector<String>{u"a", u"b"}));
    EXPECT_EQ(b->Parent(), root);
    // Has to be lifted before the node is freed: its destructor calls LeaveParent, and an
    // exception out of a destructor ends the program.
    b->Refuse = false;
    log.clear();
    delete a; // freed alone
    b->Clear(); // freed by its parent's clearing
    root->Add(new TWitnessNode(u"e", log));
    delete root; // freed with the parent
    // When the root is freed its last child goes first, so "e" is logged before "b". The root has
    // no entry, having had no parent to leave.
    EXPECT_EQ(log, (std::vector<String>{u"a>nil", u"c>nil", u"e>root", u"e>nil", u"b>nil"}));
}

// A node whose new parent is refused by its own ParentChanging stays where it was, not detached and lost.
class TChoosyNode : public TTestNode {
public:
    void ParentChanging(TQxHierarchicalComponent* newParent) override {
        // Only the one chosen parent is refused. The null check keeps leaving possible even while
        // Refused is not set.
        if (newParent && newParent == Refused) throw Exception(u"refused");
    }
    TQxHierarchicalComponent* Refused = nullptr;
};

TEST(TQxHierarchicalComponent, AMoveTheNodeRefusesLeavesItInItsPlace) {
    std::unique_ptr<TTestNode> root(NewNode(u"root"));
    std::unique_ptr<TTestNode> other(NewNode(u"other"));
    // Neighbours on both sides make the order show whether the refused node kept its middle place
    // or was put back at the end.
    root->Add(NewNode(u"a"));
    auto* choosy = new TChoosyNode;
    choosy->SetName(u"choosy");
    root->Add(choosy);
    root->Add(NewNode(u"c"));
    choosy->Refused = other.get();
    EXPECT_THROW(choosy->SetParentComponent(other.get()), Exception);
    EXPECT_EQ(choosy->Parent(), root.get());
    EXPECT_EQ(ChildNames(root.get()), (std::vector<String>{u"a", u"choosy", u"c"}));
    EXPECT_EQ(other->Count(), 0);
    // a move within the parent it refuses to be given again keeps it under that parent
    choosy->Refused = root.get();
    // Each move starts from the order the previous one left: to the front, from there to the end,
    // then to the middle.
    const struct {
        Integer index;
        std::vector<String> children;
    } moves[] = {{0, {u"choosy", u"a", u"c"}}, {2, {u"a", u"c", u"choosy"}}, {1, {u"a", u"choosy", u"c"}}};
    for (const auto& m : moves) {
        SCOPED_TRACE(m.index);
        // Passes only if a change of position does not ask the node about its parent again, since
        // that parent is now the refused one.
        EXPECT_NO_THROW(choosy->SetItemIndex(m.index));
        EXPECT_EQ(choosy->Parent(), root.get());
        EXPECT_EQ(ChildNames(root.get()), m.children);
    }
}

// Lives only under another node; its descendant declares no answer of its own.
class TUnderOtherNode : public TTestNode {
    QX_CLASS(TUnderOtherNode, TTestNode)
public:
    using TTestNode::TTestNode;
    // Static, so a class can be asked before any object of it exists. A null parent is refused,
    // which keeps such nodes off the top level.
    static bool AcceptsParent(TQxHierarchicalComponent* AParent) { return AParent && AParent->Is<TOtherNode>(); }
};
class TUnderOtherLeaf : public TUnderOtherNode {
    QX_CLASS(TUnderOtherLeaf, TUnderOtherNode)
public:
    using TUnderOtherNode::TUnderOtherNode;
};

// A class's own answer which parents it takes holds however the class was made known by name, and its
// descendants answer as it does.
TEST(TQxHierarchicalComponent, AClassRestrictingItsParentsAnswersSoHoweverItIsRegistered) {
    RegisterClass<TTestNode>();
    RegisterClass<TOtherNode>();
    // Registered before its base class on purpose: the answer must not depend on the order of
    // registration.
    RegisterClass<TUnderOtherLeaf>();
    RegisterClass<TUnderOtherNode>();
    TTestNode plain;
    TOtherNode other;
    const struct {
        const char* Name;
        TClass Class;
        bool UnderPlain, UnderOther, AtTop;
    } cases[] = {{"restricting", &TUnderOtherNode::StaticClassInfo(), false, true, false},
                 {"its descendant", &TUnderOtherLeaf::StaticClassInfo(), false, true, false},
                 {"unrestricted", &TOtherNode::StaticClassInfo(), true, true, true}};
    for (const auto& c : cases) {
        // Adds the row's name to each failure message of this pass.
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(TQxHierarchicalComponent::ClassCanAcceptParent(c.Class, &plain), c.UnderPlain);
        EXPECT_EQ(TQxHierarchicalComponent::ClassCanAcceptParent(c.Class, &other), c.UnderOther);
        EXPECT_EQ(TQxHierarchicalComponent::ClassCanAcceptParent(c.Class, nullptr), c.AtTop);
    }
    // An object must answer as its class does, and TUnderOtherLeaf only inherits the rule.
    TUnderOtherLeaf leaf;
    EXPECT_FALSE(leaf.CanAcceptParent(&plain));
    EXPECT_TRUE(leaf.CanAcceptParent(&other));
}

TEST(TQxHierarchicalComponent, TreesTravelThroughComponentStreams) {
    // The reader creates objects from class names in the stream, so both classes must be
    // registered before reading.
    RegisterClass<TTestNode>();
    RegisterClass<TOtherNode>();
    TTestNode root;
    root.SetName(u"Tree");
    // The root owns all the nodes, whatever their parent. They are created as A, B but added as B,
    // A, so the check on the copy shows that child order is kept and not creation order.
    TTestNode* a = NewNode(u"A", &root);
    TTestNode* b = NewNode(u"B", &root);
    auto* c = new TOtherNode(&root);
    c->SetName(u"C");
    c->Weight = 4;
    root.Add(b);
    root.Add(a);
    a->Add(c);
    TBytesStream s;
    WriteComponentToStream(&s, &root);
    // Writing leaves the position at the end, so it has to go back before reading.
    s.SetPosition(0);
    std::unique_ptr<TComponent> copy(ReadComponentFromStream(&s, nullptr));
    auto* r = static_cast<TTestNode*>(copy.get());
    EXPECT_EQ(ChildNames(r), (std::vector<String>{u"B", u"A"}));
    ASSERT_EQ(r->GetItem(1)->Count(), 1);
    EXPECT_EQ(r->GetItem(1)->GetItem(0)->ClassName(), u"TOtherNode");
    EXPECT_EQ(static_cast<TOtherNode*>(r->GetItem(1)->GetItem(0))->Weight, 4);
    // The owner is the new root, although the parent is A: the two relations are restored
    // separately.
    EXPECT_EQ(r->GetItem(1)->GetItem(0)->Owner(), r);
}

TEST(TQxComponentHolder, NamesTheNearestNamedControlAndReportsTheLoss) {
    // Owns the controls; their parents form a separate chain from edit through inner to panel, of
    // which only panel has a name.
    TComponent form;
    auto* panel = new TControl(&form);
    panel->SetName(u"Panel1");
    auto* inner = new TControl(&form);
    inner->SetParent(panel);
    auto* edit = new TControl(&form);
    edit->SetParent(inner);
    TTestListener listener;
    TQxComponentHolder holder;
    holder.OnFreeNotify = TQxFreeNotifyEvent(&listener, &TTestListener::Freed);
    holder.SetComponent(edit);
    // Neither edit nor inner has a name, so the search goes up the parents and ends at the panel.
    EXPECT_EQ(holder.ComponentName(), u"Panel1");
    EXPECT_EQ(holder.ComponentClass(), &TControl::StaticClassInfo());
    delete edit;
    EXPECT_EQ(listener.Calls, 1);
    EXPECT_EQ(listener.Sender, &holder);
    EXPECT_EQ(listener.Gone, edit);
    EXPECT_EQ(holder.Component(), nullptr);
    // The name stays after the loss although the component is gone, so it can still be reported.
    // Only setting another component or null replaces it.
    EXPECT_EQ(holder.ComponentName(), u"Panel1");
    // a plain component: its own name; a new one replaces it, and nil clears the name
    holder.SetComponent(panel);
    EXPECT_EQ(holder.ComponentName(), u"Panel1");
    holder.SetComponent(nullptr);
    EXPECT_EQ(holder.ComponentName(), u"");
    EXPECT_EQ(holder.ComponentClass(), nullptr);
    delete panel; // frees inner with it; the holder no longer watches
    // Still one call: setting null ended the watch, so freeing the panel went unreported.
    EXPECT_EQ(listener.Calls, 1);
    // All three controls have left the owner's list, inner together with its parent.
    EXPECT_EQ(form.ComponentCount(), 0);
}

// A handler that frees the holder it was called by: the holder is not touched afterwards.
class THolderFreer : public TObject {
public:
    void Freed(TObject* sender, TComponent*) {
        ++Calls;
        // Destroys the holder while its own notification is still running, so the holder may not
        // read any member after the handler returns.
        delete sender;
    }
    Integer Calls = 0;
};

TEST(TQxComponentHolder, AHolderFreedByItsOwnHandlerIsNotTouchedAfterwards) {
    THolderFreer freer;
    // With an owner, the holder is also in the form's component list, so it disappears from that
    // list while the form is dealing with the removal of held.
    for (bool owned : {false, true}) {
        TComponent form;
        auto* held = new TComponent(&form);
        auto* holder = new TQxComponentHolder(owned ? &form : nullptr);
        holder->OnFreeNotify = TQxFreeNotifyEvent(&freer, &THolderFreer::Freed);
        holder->SetComponent(held);
        delete held;
        EXPECT_EQ(form.ComponentCount(), 0) << owned;
    }
    EXPECT_EQ(freer.Calls, 2);
}

// A handler that hands the holder the next component: the holder keeps it and hears of its end too.
class THolderRetargeter : public TObject {
public:
    // Runs inside the holder's own notification, so the holder must not clear its component after
    // the handler returns, or Next would be lost.
    void Freed(TObject* sender, TComponent*) { static_cast<TQxComponentHolder*>(sender)->SetComponent(Next); }
    TComponent* Next = nullptr;
};

TEST(TQxComponentHolder, AComponentTheHandlerHandsOverIsKept) {
    THolderRetargeter retargeter;
    TComponent form;
    auto* first = new TComponent(&form);
    auto* next = new TComponent(&form);
    next->SetName(u"next");
    TQxComponentHolder holder;
    holder.OnFreeNotify = TQxFreeNotifyEvent(&retargeter, &THolderRetargeter::Freed);
    holder.SetComponent(first);
    // Set only now, so that the handler has the next component ready when the first one is freed.
    retargeter.Next = next;
    delete first;
    EXPECT_EQ(holder.Component(), next);
    EXPECT_EQ(holder.ComponentName(), u"next");
    // This time the handler sets null. That also clears the name, which would otherwise stay after
    // a loss.
    retargeter.Next = nullptr;
    delete next;
    EXPECT_EQ(holder.Component(), nullptr);
    EXPECT_EQ(holder.ComponentName(), u"");
}

TEST(TControl, ParentsFreeTheirControlsAndEnabledIsPublished) {
    TComponent form;
    auto* panel = new TControl(&form);
    auto* edit = new TControl(&form);
    edit->SetParent(panel);
    EXPECT_EQ(panel->ControlCount(), 1);
    // The edit already sits in the panel, so this would close a ring of parents; it is refused.
    EXPECT_THROW(panel->SetParent(edit), EInvalidOperation);
    EXPECT_TRUE(GetPropValue(edit, u"Enabled").AsBoolean());
    // Written by name and read back through the getter, which shows that both reach the same
    // state.
    SetPropValue(edit, u"Enabled", Variant(false));
    EXPECT_FALSE(edit->Enabled());
    EXPECT_EQ(GetPropValue(edit, u"Name").AsString(), u"");
    delete panel;
    // Both controls belonged to the form, so zero shows that the panel freed the edit and that
    // both left the owner's list.
    EXPECT_EQ(form.ComponentCount(), 0);
}
