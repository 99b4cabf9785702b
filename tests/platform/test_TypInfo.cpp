/*
 * Exercises run-time property information and the component streaming built on it, with small
 * component classes as fixtures. The fixtures publish property tables; the first tests read and
 * change properties by name through those tables, and the later ones save a component tree to
 * bytes and load it again. A tree has two separate links: the owner, given to the constructor, and
 * the parent, set through SetParentWidget, and both decide what is written. Tests that load
 * streams create a Registered object first, because the reader finds classes by the names in the
 * stream. The malformed-input tests edit saved bytes, so they depend on the layout that the
 * signature test pins.
 */
#include <gtest/gtest.h>

#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/Survival.h"
#include "platform/rtl/TypInfo.h"

namespace {

// The values run from 0 to 3 without gaps. Tests count on this: 2 must be taBottom, MaxValue must
// be 3, and 4, 9 and -1 must lie outside the range.
enum TTestAlign { taNone, taTop, taBottom, taClient };
QX_TYPEINFO_ENUM(TTestAlign, taNone, taTop, taBottom, taClient)
enum class TTestStyle { tsBold, tsItalic, tsUnderline };
QX_TYPEINFO_ENUM(TTestStyle, tsBold, tsItalic, tsUnderline)
using TTestStyles = TSet<TTestStyle>;

// A persistent sub-object written under dotted names.
class TTestFont : public TPersistent {
    QX_CLASS(TTestFont, TPersistent)
    QX_PUBLISHED
public:
    String Name;
    // Must equal the Default(8) published below. A value equal to the default is left out of the
    // stream, so a reader ends up with whatever this initialiser sets.
    Integer Size = 8;
    TTestStyles Style;
    // Copies field by field, so the target object keeps its identity. Null or another kind of
    // source falls through to the base class. A new published field has to be added here too, or
    // SetFont would drop it.
    void Assign(TPersistent* source) override {
        if (source && source->Is<TTestFont>()) {
            auto* f = static_cast<TTestFont*>(source);
            Name = f->Name;
            Size = f->Size;
            Style = f->Style;
            return;
        }
        TPersistent::Assign(source);
    }
};

const TPublishedInfo* TTestFont::QxPublishedInfo() {
    return QxPublish<TTestFont>([](TPublisher<TTestFont>& p) {
        // The same field pointer serves as getter and setter, so plain fields need no accessor
        // methods.
        p.Property(u"Name", &TTestFont::Name, &TTestFont::Name);
        p.Property(u"Size", &TTestFont::Size, &TTestFont::Size).Default(8);
        p.Property(u"Style", &TTestFont::Style, &TTestFont::Style).Default(TTestStyles());
    });
}

class TTestAttribute : public TCustomAttribute {
    QX_CLASS(TTestAttribute, TCustomAttribute)
};
// Derives from TTestAttribute so that a test can recognise the published attribute through its
// base class and then read Value after a cast.
class TTestDerivedAttribute : public TTestAttribute {
    QX_CLASS(TTestDerivedAttribute, TTestAttribute)
public:
    explicit TTestDerivedAttribute(Integer v) : Value(v) {}
    Integer Value;
};

// Target for OnClick. Count shows that a method pointer read from one widget and set on another
// still calls this same object.
class TTestHandler : public TObject {
public:
    void Clicked(TObject*) { ++Count; }
    Integer Count = 0;
};

// A component with one property of every kind; children are the components it parents.
class TTestWidget : public TComponent {
    QX_CLASS(TTestWidget, TComponent)
    QX_PUBLISHED
public:
    explicit TTestWidget(TComponent* owner = nullptr) : TComponent(owner) {}
    // Deletes the children from the back. Each child's own destructor calls
    // SetParentWidget(nullptr), which erases it from fKids; that is what makes the loop shrink and
    // end.
    ~TTestWidget() override {
        BeginDestroy();
        while (!fKids.empty()) delete fKids.back();
        // Leaves the parent's list, which would otherwise keep a dangling pointer. When the parent
        // is the one deleting, this is the step its loop waits for.
        SetParentWidget(nullptr);
    }

    Integer Width() const { return fWidth; }
    void SetWidth(Integer v) { fWidth = v; }
    TTestAlign Align() const { return fAlign; }
    void SetAlign(TTestAlign v) { fAlign = v; }
    bool Visible() const { return fVisible; }
    void SetVisible(bool v) { fVisible = v; }
    const String& Caption() const { return fCaption; }
    void SetCaption(const String& v) { fCaption = v; }
    TTestFont* Font() const { return fFont.get(); }
    // Copies the values into the font the widget owns instead of taking the pointer, so v stays
    // with the caller and Font() keeps returning the same object.
    void SetFont(TTestFont* v) { fFont->Assign(v); }
    Integer Count() const { return static_cast<Integer>(fKids.size()); }
    // The text "skip" works as a switch: while fHint holds it, the Hint property is not written,
    // and a copy read from the stream has an empty hint.
    bool IsHintStored() const { return fHint != u"skip"; }

    Double Ratio = 0;
    Single Scale = 0;
    Int64 Big = 0;
    Char Accel = 0;
    Variant Extra;
    TTestStyles Styles;
    // A plain reference that the destructor leaves alone. After a round trip it must point to the
    // copy of the component, not to the original.
    TTestWidget* Buddy = nullptr;
    TNotifyEvent OnClick;
    String fHint;
    // Children in the order they were parented, which is also the order they are written and read
    // back. The destructor deletes whatever is still listed, whoever its owner is.
    std::vector<TTestWidget*> fKids;
    // Lets the tests require exactly one Loaded call for a component after a successful read.
    Integer LoadedCalls = 0;

    // Nesting follows the parent, but only children owned by root are reported. In the round-trip
    // test the buttons sit in the panel while the form owns them, so the panel reports them when
    // asked with the form as root.
    void GetChildren(const TGetChildProc& proc, TComponent* root) override {
        for (TTestWidget* k : fKids)
            if (k->Owner() == root) proc(k);
    }
    TComponent* GetParentComponent() const override { return fParent; }
    bool HasParent() const override { return fParent != nullptr; }
    // A value that is null or not a TTestWidget leaves the widget without a parent rather than
    // raising an error.
    void SetParentComponent(TComponent* value) override {
        SetParentWidget(value && value->Is<TTestWidget>() ? static_cast<TTestWidget*>(value) : nullptr);
    }
    // Keeps fParent and the parent's fKids in step, so parents should change only through here.
    // The old list is left before the new one is joined, which avoids a double entry when the same
    // parent is set again; the widget then moves to the end.
    void SetParentWidget(TTestWidget* p) {
        if (fParent) std::erase(fParent->fKids, this);
        fParent = p;
        if (p) p->fKids.push_back(this);
    }
    void Loaded() override {
        TComponent::Loaded();
        ++LoadedCalls;
    }

private:
    Integer fWidth = 0;
    TTestAlign fAlign = taNone;
    // Starts as true to agree with the published Default(true). If the two differed, a value left
    // out of the stream would come back wrong.
    bool fVisible = true;
    String fCaption;
    // Created with the widget, so Font() is never null and SetFont can call Assign on it without a
    // check.
    std::unique_ptr<TTestFont> fFont = std::make_unique<TTestFont>();
    TTestWidget* fParent = nullptr;
};

// The order of the calls is the order of the property list. The tests expect Width straight after
// the inherited Name and Tag, and Count at the end.
const TPublishedInfo* TTestWidget::QxPublishedInfo() {
    return QxPublish<TTestWidget>([](TPublisher<TTestWidget>& p) {
        // Has no default on purpose of the tests: the button class publishes Width again with one,
        // and the two entries are compared.
        p.Property(u"Width", &TTestWidget::Width, &TTestWidget::SetWidth);
        p.Property(u"Align", &TTestWidget::Align, &TTestWidget::SetAlign).Default(taNone);
        p.Property(u"Visible", &TTestWidget::Visible, &TTestWidget::SetVisible).Default(true);
        p.Property(u"Caption", &TTestWidget::Caption, &TTestWidget::SetCaption);
        p.Property(u"Font", &TTestWidget::Font, &TTestWidget::SetFont);
        p.Property(u"Ratio", &TTestWidget::Ratio, &TTestWidget::Ratio);
        p.Property(u"Scale", &TTestWidget::Scale, &TTestWidget::Scale);
        p.Property(u"Big", &TTestWidget::Big, &TTestWidget::Big);
        p.Property(u"Accel", &TTestWidget::Accel, &TTestWidget::Accel).Default(Char(0));
        p.Property(u"Extra", &TTestWidget::Extra, &TTestWidget::Extra);
        p.Property(u"Styles", &TTestWidget::Styles, &TTestWidget::Styles).Default(TTestStyles());
        p.Property(u"Buddy", &TTestWidget::Buddy, &TTestWidget::Buddy);
        p.Property(u"OnClick", &TTestWidget::OnClick, &TTestWidget::OnClick);
        // IsHintStored is asked on the instance, so whether Hint is written can change with its
        // current value.
        p.Property(u"Hint", &TTestWidget::fHint, &TTestWidget::fHint).Stored(&TTestWidget::IsHintStored);
        // With a getter alone the property is read-only, and setting it by name must raise
        // EPropertyError.
        p.Property(u"Count", &TTestWidget::Count);
        // Builds the attribute with Value 7. It belongs to this class alone: the button class
        // inherits the properties, but its own attribute list must be empty.
        p.Attribute<TTestDerivedAttribute>(7);
    });
}

// A descendant adds to the table and publishes Width again with a default.
class TTestButton : public TTestWidget {
    QX_CLASS(TTestButton, TTestWidget)
    QX_PUBLISHED
public:
    // The constructor sets the same 75 that is published as the default. A button of width 75 is
    // written without Width, and the constructor of the new button supplies it on reading.
    explicit TTestButton(TComponent* owner = nullptr) : TTestWidget(owner) { SetWidth(75); }
    bool Default = false;
};

const TPublishedInfo* TTestButton::QxPublishedInfo() {
    return QxPublish<TTestButton>([](TPublisher<TTestButton>& p) {
        p.Property(u"Default", &TTestButton::Default, &TTestButton::Default).Default(false);
        // Reuses the inherited accessors and changes only the default. The entry replaces the
        // inherited one in its place, at index 2, instead of adding a second Width.
        p.Property(u"Width", &TTestWidget::Width, &TTestWidget::SetWidth).Default(75);
    });
}

// Inherits the table without adding to it.
class TTestPlain : public TTestWidget {
    QX_CLASS(TTestPlain, TTestWidget)
public:
    using TTestWidget::TTestWidget;
};

// Created at the start of each test that loads a stream. Several tests do so and nothing here
// unregisters, so registering a class a second time has to be accepted.
struct Registered {
    Registered() {
        RegisterClass<TTestWidget>();
        RegisterClass<TTestButton>();
    }
};

// Keeps the order of the property list, inherited entries first, so tests can check positions as
// well as names.
std::vector<String> Names(TClass cls) {
    std::vector<String> out;
    for (PPropInfo p : GetPropList(cls)) out.push_back(p->Name);
    return out;
}

// Returns the bytes by value, so the result outlives the local stream.
TBytes Save(TComponent* root) {
    TBytesStream s;
    WriteComponentToStream(&s, root);
    return s.Bytes();
}

} // namespace

TEST(TypInfo, EnumerationsKnowTheirNamesBoundsAndValues) {
    const PTypeInfo t = TypeInfo<TTestAlign>();
    EXPECT_EQ(t->Kind, tkEnumeration);
    EXPECT_EQ(t->Name, u"TTestAlign");
    EXPECT_EQ(t->MinValue, 0);
    EXPECT_EQ(t->MaxValue, 3);
    EXPECT_EQ(GetEnumName(t, 2), u"taBottom");
    // An ordinal outside the range gives an empty name, and an unknown name gives -1 below;
    // neither lookup raises an error.
    EXPECT_EQ(GetEnumName(t, 4), u"");
    EXPECT_EQ(GetEnumName(t, -1), u"");
    // Names are matched without regard to case.
    EXPECT_EQ(GetEnumValue(t, u"TACLIENT"), 3);
    EXPECT_EQ(GetEnumValue(t, u"taLeft"), -1);
    EXPECT_EQ(GetEnumName(TypeInfo<bool>(), 1), u"True");
    EXPECT_EQ(GetEnumName(TypeInfo<TTestStyle>(), 1), u"tsItalic");
    // Compares addresses, so the set must refer to the one shared record of its element type, not
    // to an equal copy.
    EXPECT_EQ(TypeInfo<TTestStyles>()->CompType, TypeInfo<TTestStyle>());
    EXPECT_EQ(TypeInfo<Integer>()->Kind, tkInteger);
    EXPECT_EQ(TypeInfo<Byte>()->MaxValue, 255);
}

TEST(TypInfo, PublishedPropertiesFollowDeclarationOrderAndDescendantsAddToTheirParents) {
    const std::vector<String> widget = Names(&TTestWidget::StaticClassInfo());
    // Stops the test here if the list is too short, since the next lines index into it.
    ASSERT_GE(widget.size(), 3u);
    EXPECT_EQ(widget[0], u"Name");
    EXPECT_EQ(widget[1], u"Tag");
    EXPECT_EQ(widget[2], u"Width");
    EXPECT_EQ(widget.back(), u"Count");
    std::vector<String> button = Names(&TTestButton::StaticClassInfo());
    // Width published again keeps its place; Default comes last
    EXPECT_EQ(button.size(), widget.size() + 1);
    EXPECT_EQ(button[2], u"Width");
    EXPECT_EQ(button.back(), u"Default");
    EXPECT_EQ(GetPropInfo(&TTestButton::StaticClassInfo(), u"width")->Default, 75);
    EXPECT_FALSE(GetPropInfo(&TTestWidget::StaticClassInfo(), u"width")->HasDefault);
    EXPECT_EQ(Names(&TTestPlain::StaticClassInfo()), widget);
    // GetPropInfo answers null for an unknown property, while FindPropInfo, used in the next test,
    // raises EPropertyError.
    EXPECT_EQ(GetPropInfo(&TTestWidget::StaticClassInfo(), u"Default"), nullptr);
    EXPECT_TRUE(GetPropList(&TObject::StaticClassInfo()).empty());
}

TEST(TypInfo, ReadsAndWritesEveryKindByName) {
    TTestWidget w;
    TTestHandler h;
    // ordinal, enumeration, set, float, string, class, method, variant
    SetOrdProp(&w, FindPropInfo(&w, u"Width"), 120);
    EXPECT_EQ(w.Width(), 120);
    SetEnumProp(&w, FindPropInfo(&w, u"Align"), u"taClient");
    EXPECT_EQ(w.Align(), taClient);
    EXPECT_EQ(GetEnumProp(&w, FindPropInfo(&w, u"Align")), u"taClient");
    // The identifier belongs to no enumerator, so the set is refused. The next line does the same
    // with an ordinal: 9 is above the maximum of 3.
    EXPECT_THROW(SetEnumProp(&w, FindPropInfo(&w, u"Align"), u"taLeft"), EPropertyConvertError);
    EXPECT_THROW(SetOrdProp(&w, FindPropInfo(&w, u"Align"), 9), EPropertyConvertError); // out of range
    SetSetProp(&w, FindPropInfo(&w, u"Styles"), u"[tsBold, tsUnderline]");
    EXPECT_EQ(w.Styles, (TTestStyles{TTestStyle::tsBold, TTestStyle::tsUnderline}));
    // The last argument asks for the brackets. The result has no space after the comma, although
    // the text that was set had one.
    EXPECT_EQ(GetSetProp(&w, FindPropInfo(&w, u"Styles"), true), u"[tsBold,tsUnderline]");
    EXPECT_THROW(SetSetProp(&w, FindPropInfo(&w, u"Styles"), u"tsBold,tsWide"), EPropertyConvertError);
    SetFloatProp(&w, FindPropInfo(&w, u"Ratio"), 0.25);
    EXPECT_EQ(w.Ratio, 0.25);
    SetStrProp(&w, FindPropInfo(&w, u"Caption"), u"Účet");
    EXPECT_EQ(GetStrProp(&w, FindPropInfo(&w, u"caption")), u"Účet");
    TTestWidget other;
    SetObjectProp(&w, FindPropInfo(&w, u"Buddy"), &other);
    EXPECT_EQ(w.Buddy, &other);
    // The font is a valid object but not a TTestWidget, so the declared class of the property must
    // be checked before the pointer is stored.
    EXPECT_THROW(SetObjectProp(&w, FindPropInfo(&w, u"Buddy"), w.Font()), EPropertyConvertError);
    // An event with no handler reads as a pair of null pointers.
    TMethod m = GetMethodProp(&w, FindPropInfo(&w, u"OnClick"));
    EXPECT_EQ(m.Code, nullptr);
    EXPECT_EQ(m.Data, nullptr);
    other.OnClick = TNotifyEvent(&h, &TTestHandler::Clicked);
    // Data is the object and Code the function. Both have to be carried over to w, or the call
    // below would not reach h.
    m = GetMethodProp(&other, FindPropInfo(&other, u"OnClick"));
    EXPECT_NE(m.Code, nullptr);
    EXPECT_EQ(m.Data, &h);
    SetMethodProp(&w, FindPropInfo(&w, u"OnClick"), m);
    w.OnClick(&w);
    EXPECT_EQ(h.Count, 1);
    SetVariantProp(&w, FindPropInfo(&w, u"Extra"), Variant(5));
    EXPECT_EQ(w.Extra.AsInteger(), 5);
    // a kind that does not fit and a read-only property
    EXPECT_THROW(GetStrProp(&w, FindPropInfo(&w, u"Width")), EPropertyError);
    EXPECT_THROW(SetOrdProp(&w, FindPropInfo(&w, u"Count"), 1), EPropertyError);
    EXPECT_THROW(FindPropInfo(&w, u"Colour"), EPropertyError);
}

TEST(TypInfo, VariantsByNameGiveIdentifiersForEnumerationsAndSets) {
    TTestWidget w;
    // An enumeration takes either an identifier or an ordinal, but is read back as an identifier.
    SetPropValue(&w, u"Align", Variant(u"taTop"));
    EXPECT_EQ(GetPropValue(&w, u"Align").AsString(), u"taTop");
    SetPropValue(&w, u"Align", Variant(2));
    EXPECT_EQ(w.Align(), taBottom);
    SetPropValue(&w, u"Styles", Variant(u"tsItalic"));
    // Sets read through a Variant come without brackets, unlike GetSetProp with its last argument
    // true.
    EXPECT_EQ(GetPropValue(&w, u"Styles").AsString(), u"tsItalic");
    SetPropValue(&w, u"Visible", Variant(false));
    EXPECT_EQ(GetPropValue(&w, u"Visible").VType(), varBoolean);
    EXPECT_FALSE(GetPropValue(&w, u"Visible").AsBoolean());
    SetPropValue(&w, u"Width", Variant(u"42"));
    EXPECT_EQ(GetPropValue(&w, u"Width").AsInteger(), 42);
    SetPropValue(&w, u"Ratio", Variant(1.5));
    EXPECT_EQ(GetPropValue(&w, u"Ratio").AsDouble(), 1.5);
    // This value needs more than 32 bits, so a path that went through Integer would lose it.
    SetPropValue(&w, u"Big", Variant(static_cast<long long>(1) << 40));
    EXPECT_EQ(w.Big, Int64(1) << 40);
    SetPropValue(&w, u"Accel", Variant(u"K"));
    EXPECT_EQ(w.Accel, u'K');
    EXPECT_THROW(SetPropValue(&w, u"Width", Variant(u"many")), Exception);
    EXPECT_THROW(GetPropValue(&w, u"Missing"), EPropertyError);
    EXPECT_THROW(SetPropValue(&w, u"Missing", Variant(1)), EPropertyError);
}

TEST(TypInfo, DefaultsStoredRulesAndAttributes) {
    TTestWidget w;
    EXPECT_TRUE(IsDefaultPropValue(&w, FindPropInfo(&w, u"Visible")));
    EXPECT_FALSE(IsDefaultPropValue(&w, FindPropInfo(&w, u"Width"))); // no default: always written
    // Caption declares no default, yet an empty string counts as one. Width at 0 does not, as the
    // line above shows.
    EXPECT_TRUE(IsDefaultPropValue(&w, FindPropInfo(&w, u"Caption")));
    // The name has its own place in the stream, right after the class name, so it must not be
    // written again as a property.
    EXPECT_FALSE(IsStoredProp(&w, FindPropInfo(&w, u"Name")));
    w.fHint = u"skip";
    EXPECT_FALSE(IsStoredProp(&w, FindPropInfo(&w, u"Hint")));
    const auto attrs = GetAttributes(&TTestWidget::StaticClassInfo());
    ASSERT_EQ(attrs.size(), 1u);
    EXPECT_TRUE(attrs[0]->Is<TTestAttribute>());
    EXPECT_EQ(static_cast<const TTestDerivedAttribute*>(attrs[0])->Value, 7);
    EXPECT_TRUE(GetAttributes(&TTestButton::StaticClassInfo()).empty());
}

TEST(ComponentStream, WritesTheSignatureNamesAndTaggedValues) {
    TTestWidget w;
    w.SetName(u"Panel1");
    w.SetWidth(300);
    w.SetAlign(taClient);
    const TBytes b = Save(&w);
    // Each name is a length byte and then its characters: 11 for TTestWidget, 6 for Panel1, 5 for
    // Width. The width 300 is 0x012C, stored low byte first as 0x2C, 0x01. The final zeros end the
    // property list and the child list.
    const TBytes expected = {'T', 'P', 'F', '0', 11, 'T', 'T', 'e', 's', 't', 'W', 'i', 'd', 'g', 'e', 't', 6, 'P',
                             'a', 'n', 'e', 'l', '1', 5, 'W', 'i', 'd', 't', 'h', vaInt16, 0x2C, 0x01, 5, 'A',
                             'l', 'i', 'g', 'n', vaIdent, 8, 't', 'a', 'C', 'l', 'i', 'e', 'n', 't', 0, 0};
    EXPECT_EQ(b, expected);
}

TEST(ComponentStream, RoundTripRebuildsTheTreeWithEveryKind) {
    Registered reg;
    TTestWidget root;
    root.SetName(u"Form1");
    root.SetCaption(u"Nákup čšť");
    root.SetVisible(false);
    root.Ratio = -2.75;
    root.Scale = 0.5f;
    root.Big = Int64(1) << 40;
    root.Accel = u'X';
    root.Extra = Variant(u"note");
    root.Styles = TTestStyles{TTestStyle::tsItalic};
    root.Font()->Name = u"Mono";
    root.Font()->Style = TTestStyles{TTestStyle::tsBold};
    root.fHint = u"skip"; // not stored
    // The form owns all three components, but the nesting differs: the panel is parented to the
    // form, and both buttons to the panel.
    auto* panel = new TTestWidget(&root);
    panel->SetName(u"Panel1");
    panel->SetParentWidget(&root);
    panel->SetAlign(taTop);
    auto* ok = new TTestButton(&root);
    ok->SetName(u"OK");
    ok->SetParentWidget(panel);
    ok->Default = true;
    ok->Buddy = panel;
    auto* cancel = new TTestButton(&root);
    cancel->SetName(u"Cancel");
    cancel->SetParentWidget(panel);
    cancel->SetWidth(75); // the default of buttons: not written
    root.Buddy = ok;

    const TBytes bytes = Save(&root);
    TBytesStream s(bytes);
    // With no root given, the reader creates one from the class name in the stream, and the caller
    // owns the result.
    std::unique_ptr<TComponent> copy(ReadComponentFromStream(&s, nullptr));
    ASSERT_TRUE(copy->Is<TTestWidget>());
    auto* r = static_cast<TTestWidget*>(copy.get());
    EXPECT_EQ(r->Name(), u"Form1");
    EXPECT_EQ(r->Caption(), u"Nákup čšť");
    EXPECT_FALSE(r->Visible());
    EXPECT_EQ(r->Ratio, -2.75);
    EXPECT_EQ(r->Scale, 0.5f);
    EXPECT_EQ(r->Big, Int64(1) << 40);
    EXPECT_EQ(r->Accel, u'X');
    EXPECT_EQ(r->Extra.AsString(), u"note");
    EXPECT_EQ(r->Styles, TTestStyles{TTestStyle::tsItalic});
    EXPECT_EQ(r->Font()->Name, u"Mono");
    EXPECT_EQ(r->Font()->Style, TTestStyles{TTestStyle::tsBold});
    EXPECT_EQ(r->fHint, u"");
    ASSERT_EQ(r->Count(), 1);
    TTestWidget* p = r->fKids[0];
    EXPECT_EQ(p->Name(), u"Panel1");
    EXPECT_EQ(p->Owner(), r);
    EXPECT_EQ(p->Align(), taTop);
    ASSERT_EQ(p->Count(), 2);
    ASSERT_TRUE(p->fKids[0]->Is<TTestButton>());
    auto* ok2 = static_cast<TTestButton*>(p->fKids[0]);
    EXPECT_EQ(ok2->Name(), u"OK");
    EXPECT_TRUE(ok2->Default);
    EXPECT_EQ(ok2->Buddy, p);          // references resolve once all is read
    EXPECT_EQ(r->Buddy, ok2);          // even forward ones
    EXPECT_EQ(p->fKids[1]->Width(), 75);
    EXPECT_EQ(r->LoadedCalls, 1);
    EXPECT_EQ(ok2->LoadedCalls, 1);
    EXPECT_FALSE(r->ComponentState().Contains(csLoading));
    // and the same bytes again
    const TBytes again = Save(r);
    // Equal bytes also cover what is not compared one by one above, such as the caption of each
    // child.
    EXPECT_EQ(String(again.begin(), again.end()), String(bytes.begin(), bytes.end()));
}

TEST(ComponentStream, ReadsIntoAGivenRoot) {
    Registered reg;
    TTestWidget source;
    source.SetName(u"Form1");
    source.SetWidth(10);
    auto* child = new TTestWidget(&source);
    child->SetName(u"Child");
    child->SetParentWidget(&source);
    const TBytes bytes = Save(&source);
    TTestWidget target;
    TBytesStream s(bytes);
    // Reading into an existing root returns that same object, fills in its properties and name,
    // and makes it the owner of the new child.
    EXPECT_EQ(ReadComponentFromStream(&s, &target), &target);
    EXPECT_EQ(target.Width(), 10);
    EXPECT_EQ(target.Name(), u"Form1");
    ASSERT_EQ(target.ComponentCount(), 1);
    EXPECT_EQ(target.Components(0)->Name(), u"Child");
}

TEST(ComponentStream, MalformedStreamsRaiseAndLeakNothing) {
    Registered reg;
    TTestWidget root;
    root.SetName(u"Form1");
    root.SetWidth(5);
    auto* child = new TTestWidget(&root);
    child->SetName(u"Child");
    child->SetParentWidget(&root);
    TBytes good = Save(&root);
    // A successful load frees the tree at once. When the read raises an error, the delete is never
    // reached, so the reader itself has to free what it made.
    auto load = [](TBytes b) {
        TBytesStream s(b);
        delete ReadComponentFromStream(&s, nullptr);
    };
    // every truncation fails cleanly
    for (size_t n = 0; n < good.size(); ++n) EXPECT_THROW(load(TBytes(good.begin(), good.begin() + n)), Exception) << n;
    // every single-byte change either loads or fails cleanly
    for (size_t i = 0; i < good.size(); ++i)
        for (uint8_t v : {uint8_t(0), uint8_t(1), uint8_t(0x7F), uint8_t(0xF3), uint8_t(0xFF)}) {
            TBytes b = good;
            // A change may still leave a readable stream, for example when the byte already had
            // this value, so both outcomes pass. Only errors derived from Exception are accepted.
            b[i] = v;
            try {
                load(b);
            } catch (const Exception&) {
            }
        }
    TBytes bad = good;
    bad[0] = 'X';
    EXPECT_THROW(load(bad), EReadError);
    // unknown class, unknown property, a duplicate name
    auto withChildClass = [&](const char* from, const char* to) {
        TBytes b = good;
        // The signature, the length byte and the root's class name fill the first 16 bytes, so
        // starting at 20 skips that class name and finds the child's. The text must occur there,
        // and its replacement must have the same length to keep the length byte right.
        auto it = std::search(b.begin() + 20, b.end(), from, from + std::strlen(from));
        std::copy(to, to + std::strlen(to), it);
        return b;
    };
    EXPECT_THROW(load(withChildClass("TTestWidget", "TTestWidgex")), EClassNotFound);
    EXPECT_THROW(load(withChildClass("Width", "Wodth")), EReadError);
    auto* second = new TTestWidget(&root);
    second->SetName(u"Kid22");
    second->SetParentWidget(&root);
    // The lambda captures good by reference, so it now edits the stream with both children.
    good = Save(&root);
    EXPECT_THROW(load(withChildClass("Kid22", "Child")), EReadError); // a name taken twice
    // deep nesting ends with an error, not a stack overflow
    TBytes deep = {'T', 'P', 'F', '0'};
    for (int i = 0; i < 1001; ++i) {
        // Class name, empty name, empty property list. The child list stays open, so the next node
        // nests inside this one.
        const TBytes node = {11, 'T', 'T', 'e', 's', 't', 'W', 'i', 'd', 'g', 'e', 't', 0, 0};
        deep.insert(deep.end(), node.begin(), node.end());
    }
    // Closes all 1001 child lists, so the stream is complete and only its depth can be the reason
    // for refusing it.
    deep.insert(deep.end(), 1001, 0);
    EXPECT_THROW(load(deep), EReadError);
}

// A stream that names a component the root already holds (inherited) and is refused after it: that component
// stays, back with its old parent and no longer loading, whether the stream put it in the root or in a
// component the read made and frees again.
TEST(ComponentStream, ARefusedReadGivesBackTheComponentsItFound) {
    Registered reg;
    // where the stream puts it; how many list ends are cut off (2: the new component's own read is refused)
    const struct {
        bool underNew;
        size_t cut;
    } kCases[] = {{false, 1}, {true, 1}, {true, 2}};
    for (const auto& [underNew, cut] : kCases) {
        SCOPED_TRACE(std::string(underNew ? "under a component the read made" : "under the root") + ", cut " +
                     std::to_string(cut));
        TTestWidget source;
        source.SetName(u"Form1");
        TTestWidget* parent = &source;
        if (underNew) {
            parent = new TTestWidget(&source);
            parent->SetName(u"P");
            parent->SetParentWidget(&source);
        }
        auto* found = new TTestWidget(&source);
        found->SetName(u"Own");
        found->SetParentWidget(parent);
        TBytes bytes = Save(&source);
        // Two length-prefixed strings: 0x0B is 11 for TTestWidget and 0x03 is 3 for Own. The
        // search leaves out the literal's terminating zero.
        const char head[] = "\x0BTTestWidget\x03Own";
        auto at = std::search(bytes.begin(), bytes.end(), head, head + sizeof head - 1);
        ASSERT_NE(at, bytes.end());
        bytes.insert(at, 0xF1); // the root holds it already
        bytes.resize(bytes.size() - cut); // the stream ends before the last list ends

        TTestWidget target;
        target.SetName(u"Form1");
        auto* own = new TTestWidget(&target);
        own->SetName(u"Own");
        own->SetParentWidget(&target);
        // Watches own from outside, so the test can learn whether it was freed without touching
        // it.
        const TSurvival ownLives(own);
        TBytesStream s(bytes);
        EXPECT_THROW(ReadComponentFromStream(&s, &target), EReadError);
        // An assertion that stops the test, because the checks after it use own.
        ASSERT_TRUE(ownLives) << "the read freed a component it did not make";
        // Own must be the only component left: a P that the read created is gone again.
        EXPECT_EQ(target.ComponentCount(), 1);
        EXPECT_EQ(own->GetParentComponent(), &target);
        EXPECT_EQ(target.Count(), 1);
        EXPECT_FALSE(own->ComponentState().Contains(csLoading));
        EXPECT_FALSE(own->ComponentState().Contains(csReading));
        // the whole stream reads into it afterwards
        bytes.resize(bytes.size() + cut, 0);
        // The bytes cut off were zero list ends, so growing the buffer with zeros has restored the
        // full stream.
        TBytesStream whole(bytes);
        EXPECT_EQ(ReadComponentFromStream(&whole, &target), &target);
        EXPECT_EQ(own->GetParentComponent(), underNew ? target.FindComponent(u"P") : &target);
        // One call in total, so the refused read must not have reported the component as loaded.
        EXPECT_EQ(own->LoadedCalls, 1);
    }
}
