// A refused change leaves nothing changed. Every published property of every class the module registers is set
// to the edges of its kind on an object that holds data (its properties set away from their defaults, its lists
// filled): where the setter raises, the object's published state and its form-file image are what they were,
// and the object still takes a valid value. A reference to a component that is then freed reads nil afterwards.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ModuleStartupFixture.h"
#include "RefusalRows.h"
#include "RegisteredClasses.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/ComponentStream.h"
#include "platform/rtl/NumText.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/TypInfo.h"
#include "platform/rtl/Variants.h"
#include "platform/vcl/StdCtrls.h"
#include "datasets/DataDataSetFixture.h"
#include "datasets/RxMemDS.h"
#include "datasets/uIndexes.h"
#include "gridbase/uVclDBGrids.h"
#include "persist/PersistentNodes.h"
#include "persist/uHierarchicalPersistent.h"
#include "persist/uParams.h"
#include "runtime/uQRLStringList.h"
#include "scripting/CustomEventParts.h"
#include "scripting/uFsEvents.h"
#include "system/uHierarchicalComponent.h"

namespace check_refusals {

using namespace registered;

// The form-file image of the made object (and what it owns), or the reason it cannot be written.
std::string Image(const TMade& AMade) {
    // Comparing two images needs a text even when writing fails, so an exception becomes part of
    // the result: an object that cannot be written before and after, for the same reason, counts
    // as unchanged.
    try {
        TMemoryStream stream;
        WriteComponentToStream(&stream, AMade.Root());
        return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
    } catch (const Exception& e) {
        // FreedReference recognises a failed write by the words "not written" at the start of the
        // image, so the two places have to agree.
        return "not written: " + ToUtf8(e.Message());
    }
}

// Splits at line feeds and keeps empty lines inside the text. A closing line feed adds no empty
// line: "a\nb\n" gives "a" and "b", and an empty text gives no lines at all.
std::vector<String> Lines(const String& AText) {
    std::vector<String> out;
    size_t start = 0;
    for (size_t nl; (nl = AText.find(u'\n', start)) != String::npos; start = nl + 1) out.push_back(AText.substr(start, nl - start));
    if (start < AText.size()) out.push_back(AText.substr(start));
    return out;
}

// What a property holds, in words, for every kind the walk sets.
String Shown(TObject* AHolder, PPropInfo AProp) {
    // A getter that raises is shown by its message instead of ending the walk, so a property that
    // cannot be read in this state compares equal as long as it raises the same.
    try {
        switch (AProp->PropType->Kind) {
        case tkFloat: {
            const Double d = GetFloatProp(AHolder, AProp);
            // The states are compared as text, so a NaN given a name of its own equals itself,
            // which the number would not.
            return std::isnan(d) ? String(u"NaN") : FloatToStr(d);
        }
        case tkClass: {
            TObject* o = GetObjectProp(AHolder, AProp);
            if (!o) return u"nil";
            // A string list is shown with its whole text, a collection by its count, and other
            // objects by class name alone. That is why State goes into the persistent ones itself.
            if (o->Is<TStrings>()) return u"[" + static_cast<TStrings*>(o)->Text() + u"]";
            if (o->Is<TCollection>()) return u"collection of " + IntToStr(static_cast<TCollection*>(o)->Count());
            return o->ClassName();
        }
        case tkVariant:
            return VarToStr(GetVariantProp(AHolder, AProp));
        case tkMethod:
            // Says whether a handler is set, not which one.
            return GetMethodProp(AHolder, AProp).Code ? u"assigned" : u"nil";
        default:
            return Value(AHolder, {AProp->Name, AProp});
        }
    } catch (const Exception& e) {
        return u"<raises " + e.Message() + u">";
    }
}

// The published state of an object and of the persistent objects it owns, one line per property.
String State(TObject* AObject, int ADepth = 0) {
    String s;
    for (PPropInfo p : GetPropList(AObject->ClassType())) {
        // Without a getter there is nothing to compare, so a write-only property is left out of
        // the state.
        if (!p->HasGetter) continue;
        s += p->Name + u"=" + Shown(AObject, p) + u"\n";
        // Goes one level down and no further: at depth 1 an object property still gives its own
        // line, but its properties are not opened. This also keeps objects that refer to each
        // other from recursing without end.
        if (p->PropType->Kind != tkClass || ADepth > 0) continue;
        TObject* owned = GetObjectProp(AObject, p);
        // Components are references or have a state of their own, and string lists and collections
        // have already been shown by Shown. What remains are helper objects held by value, whose
        // lines get the property's name and a dot in front.
        if (owned && !owned->Is<TComponent>() && owned->Is<TPersistent>() && !owned->Is<TStrings>() &&
            !owned->Is<TCollection>())
            for (const String& line : Lines(State(owned, ADepth + 1)))
                if (!line.empty()) s += p->Name + u"." + line + u"\n";
    }
    return s;
}

// The lines where two states differ.
std::string Differences(const String& ABefore, const String& AAfter) {
    // Lines are paired by position, which works because both states list the properties in the
    // same order. When a string list gains a line, the lines after it shift and are reported as
    // well.
    const std::vector<String> a = Lines(ABefore), b = Lines(AAfter);
    std::string out;
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        // A dash stands for a line that the shorter state does not have.
        const String x = i < a.size() ? a[i] : String(u"-"), y = i < b.size() ? b[i] : String(u"-");
        // Both sides are cut to 80 characters, otherwise a property holding the long text edge
        // would put a megabyte into the message.
        if (x != y) out += " " + ToUtf8(x.substr(0, 80)) + " -> " + ToUtf8(y.substr(0, 80)) + ";";
    }
    return out;
}

// One value to try: its name in findings and how it is set.
struct TEdge {
    // Also the key by which kLeftOut names an edge, letter for letter, so renaming an edge here
    // means renaming it there.
    std::string Name;
    std::function<void(TObject*, PPropInfo)> Set;
};

// Built on the first call and kept for the rest of the run, because many string properties are
// given the same text. The phrase has 13 characters, so 80660 repeats make 1048580, and the cut
// brings that to exactly 1048576.
const String& LongText() {
    static const String text = [] {
        String t;
        t.reserve(1 << 20);
        while (t.size() < (1u << 20)) t += u"riadok textu ";
        return t.substr(0, 1 << 20);
    }();
    return text;
}

// Gives values at and beyond the limits of the property's kind. Valid values are among them too,
// since a setter may refuse one of those in the state the object is in. Whether a value ought to
// be refused is not decided here: Walk only looks at what a refusal leaves behind.
std::vector<TEdge> Edges(PPropInfo AProp) {
    std::vector<TEdge> edges;
    // The value is captured by copy, as the edge is used long after this call has returned.
    auto ord = [&](const char* AName, Int64 AValue) {
        edges.push_back({AName, [AValue](TObject* o, PPropInfo p) { SetOrdProp(o, p, AValue); }});
    };
    const PTypeInfo type = AProp->PropType;
    switch (type->Kind) {
    case tkInteger:
    case tkInt64:
        ord("0", 0);
        ord("-1", -1);
        ord("INT_MIN", INT_MIN);
        ord("INT_MAX", INT_MAX);
        ord("256", 256);
        // The 64-bit limits are tried only where the property can hold them; a 32-bit property
        // gets the 32-bit limits above.
        if (type->Kind == tkInt64) {
            ord("INT64_MIN", std::numeric_limits<Int64>::min());
            ord("INT64_MAX", std::numeric_limits<Int64>::max());
        }
        break;
    case tkChar:
    case tkWChar:
        ord("#0", 0);
        ord("#256", 256);
        ord("#$FFFF", 0xFFFF);
        break;
    case tkEnumeration:
        // For an enumeration with values 0 to 2 this tries -1, 3 and INT_MAX, then 0, 1 and 2 by
        // name.
        ord("below the first", type->MinValue - 1);
        ord("past the last", type->MaxValue + 1);
        ord("INT_MAX", INT_MAX);
        // At most 64 values are tried, so a type with a very wide range does not make the walk
        // endless. The temporary text behind c_str() lives until ord returns, and the edge keeps
        // its own copy.
        for (Int64 v = type->MinValue; v <= type->MaxValue && v - type->MinValue < 64; ++v)
            ord(ToUtf8(GetEnumName(type, static_cast<Integer>(v))).c_str(), v);
        break;
    case tkSet: {
        // A set over three values has a count of 3, so all members together are 7 and the first
        // bit past them is 8. Without a component type the count is 0, and the values tried are 0,
        // 0 and 1.
        const Int64 count = type->CompType ? type->CompType->MaxValue + 1 : 0;
        ord("[]", 0);
        // From 32 members on the mask is written out, so the value stays within 32 bits and the
        // shift stays within the width of its type.
        ord("every member", count >= 32 ? Int64(0xFFFFFFFF) : (Int64(1) << count) - 1);
        ord("a member past the last", count >= 31 ? Int64(0x80000000) : Int64(1) << count);
        break;
    }
    case tkFloat:
        // The value is copied into the closure by v = v, because the initializer list is gone
        // after the loop while the edge lives on.
        for (const auto& [name, v] : std::initializer_list<std::pair<const char*, Double>>{
                 {"0", 0.0},
                 {"-1", -1.0},
                 {"NaN", std::numeric_limits<Double>::quiet_NaN()},
                 {"INF", std::numeric_limits<Double>::infinity()},
                 {"-INF", -std::numeric_limits<Double>::infinity()},
                 {"1e308", 1e308}})
            edges.push_back({name, [v = v](TObject* o, PPropInfo p) { SetFloatProp(o, p, v); }});
        break;
    case tkUString:
        for (const auto& [name, v] : std::initializer_list<std::pair<const char*, String>>{
                 {"''", String()}, {"blanks", u"   "}, {"a line break", u"a\r\nb"}, {"#0", String(1, u'\0')}})
            edges.push_back({name, [v = v](TObject* o, PPropInfo p) { SetStrProp(o, p, v); }});
        // The text is fetched when the edge is set, so each such edge costs no megabyte of its
        // own.
        edges.push_back({"1 MB of text", [](TObject* o, PPropInfo p) { SetStrProp(o, p, LongText()); }});
        break;
    case tkVariant:
        // Null and Unassigned are two different variants, so a setter may take one and refuse the
        // other.
        for (const auto& [name, v] : std::initializer_list<std::pair<const char*, Variant>>{
                 {"Null", Null()}, {"Unassigned", Variant()}, {"''", Variant(String())}, {"-1", Variant(-1)}})
            edges.push_back({name, [v = v](TObject* o, PPropInfo p) { SetVariantProp(o, p, v); }});
        break;
    case tkClass:
        // Nil is the one edge for an object property. Giving it a real component, and then freeing
        // that component, is the work of FreedReference.
        edges.push_back({"nil", [](TObject* o, PPropInfo p) { SetObjectProp(o, p, nullptr); }});
        break;
    default:
        // Kinds without edges give an empty list, so Walk makes the object but sets nothing on it.
        break;
    }
    return edges;
}

// Fills the object with data: every settable simple property away from its value (what takes none stays),
// and its string lists given lines.
void Fill(TObject* AObject) {
    // The first pass sets the simple properties that Reach finds, nested ones included; the second
    // below gives the object's own empty string lists some text.
    std::vector<TReach> props;
    Reach(AObject, String(), 0, props);
    for (const TReach& r : props) {
        // The object's own name stays as it was made: WalkName tests it, and the owner has to find
        // the component by it.
        if (!r.Prop->HasSetter || r.Path == u"Name") continue;
        try {
            // One property refusing its new value must not keep the others from being filled,
            // hence the try around each single one.
            SetOther(AObject, r);
        } catch (const Exception&) {
        }
    }
    for (PPropInfo p : GetPropList(AObject->ClassType())) {
        if (!p->HasGetter || p->PropType->Kind != tkClass) continue;
        try {
            if (TObject* o = GetObjectProp(AObject, p); o && o->Is<TStrings>()) {
                auto* lines = static_cast<TStrings*>(o);
                // A list that already has lines keeps them, as it holds data to lose already.
                if (lines->Count() == 0) lines->SetText(u"prvý\nsecond");
            }
        } catch (const Exception&) {
        }
    }
}

// Values of a property the walk leaves alone, and why.
struct TLeftOut {
    const char16_t* ClassName; // "" for every class
    const char16_t* Property;
    std::vector<std::string> Edges; // the edges left out
    const char* Why;
};
// An entry covers the classes derived from the one it names as well. Edges it does not list, such
// as 0 and 256 here, are still tried.
const TLeftOut kLeftOut[] = {
    {u"TBaseVirtualTree", u"RootNodeCount", {"-1", "INT_MIN", "INT_MAX"},
     "a count of nodes without sign: the tree makes as many as it is told, as its callers rely on, and billions of "
     "them take the machine's memory"},
};

// Property names are compared without regard to case, edge names exactly.
bool LeftOut(TClass AClass, const String& AProp, const std::string& AEdge) {
    for (const TLeftOut& l : kLeftOut)
        if (SameText(l.Property, AProp) && (!*l.ClassName || Inherits(AClass, l.ClassName)) &&
            std::find(l.Edges.begin(), l.Edges.end(), AEdge) != l.Edges.end())
            return true;
    return false;
}

// Names a component refuses: another component's of its owner, and texts that are no identifier.
std::vector<std::pair<std::string, String>> RefusedNames() {
    // The first two names clash only because WalkName puts a component called Taken beside the
    // object. The literal with the character 0 is split so that the 2 does not become part of the
    // escape, and its length of 3 is given because a plain pointer would end at the zero. The 1 MB
    // name is all x but for the hyphen at its end, so only its last character makes it invalid.
    return {{"a name its owner has given another", u"Taken"},
            {"its owner's other name in other case", u"TAKEN"},
            {"a name that starts with a digit", u"1O"},
            {"a name with a blank", u"O 2"},
            {"a name with a line break", u"O\n2"},
            {"a name with a character 0", String(u"O\0" "2", 3)},
            {"a name with a no-break space", u"O\u00A02"},
            {"a 1 MB name", String(1 << 20, u'x') + u"-"}};
}

// Findings are collected instead of failing at the first one, so a single run names every property
// that went wrong. The test framework makes a new fixture for each test, so findings and counters
// belong to one shard.
class CheckRefusals : public TInTestFolder {
protected:
    // The set sorts the findings by class and property and keeps a repeated one once.
    void Finding(TClass AClass, const String& AProp, const std::string& AWhat) {
        fFindings.insert(ToUtf8(AClass->Name) + "." + ToUtf8(AProp) + ": " + AWhat);
    }

    // Every edge of one property, each on the same object filled with data.
    void Walk(TClass AClass, PPropInfo AProp) {
        // With this variable set, each property is named before it is walked and the line is
        // flushed at once, so after a crash or a hang the last line tells where it happened.
        if (getenv("KB_TRACE_REFUSALS")) std::cerr << ToUtf8(AClass->Name) << "." << ToUtf8(AProp->Name) << std::endl;
        // Each property gets a fresh object, so a strange value accepted by one does not influence
        // the walk of the next.
        TMade made(AClass);
        TObject* o = made.Object();
        Fill(o);
        // Kept for the message alone; the comparisons below take their own snapshot.
        const String old = Shown(o, AProp);
        // a property that takes no value in this state (not even its own) refuses them all alike
        const bool takesItsOwn = StillTakes(o, AProp);
        for (const TEdge& edge : Edges(AProp)) {
            if (LeftOut(AClass, AProp->Name, edge.Name)) continue;
            // Taken again for each edge, because an accepted edge stays in the object. If 0 is
            // accepted and -1 refused, the object must still hold 0, not the value it started
            // with.
            const String before = State(made.Object());
            const std::string image = Image(made);
            ++fCalls;
            try {
                edge.Set(o, AProp);
                // An accepted value is no finding: the check is about what refusals leave behind.
                continue;
            } catch (const Exception&) {
            } catch (const std::exception& e) {
                // Reported in its own right, and then treated as a refusal all the same, so the
                // state is compared below.
                Finding(AClass, AProp->Name, edge.Name + " raised a non-library exception: " + e.what());
            }
            ++fRefusals;
            // The state is compared first because its differences can be named line by line. The
            // image is compared only when the states agree, and catches what the state shows in
            // short, such as the items of a collection. Both come before StillTakes, which sets
            // the property again.
            const String after = State(o);
            if (after != before)
                Finding(AClass, AProp->Name, edge.Name + " refused, the state changed:" + Differences(before, after));
            else if (Image(made) != image)
                Finding(AClass, AProp->Name, edge.Name + " refused, the form file changed");
            // the object still takes a valid value: the one it holds
            if (takesItsOwn && !StillTakes(o, AProp))
                Finding(AClass, AProp->Name, edge.Name + " refused, then its own value " + ToUtf8(old) + " is refused too");
        }
    }

    // The name refused: the component keeps its name, its owner still finds it by that name and not by the
    // refused one, its state and form file are as they were, and it still takes a new name.
    void WalkName(TClass AClass) {
        // The name has a walk of its own because a refusal has to leave two things alone: the
        // component's name and the owner's lookup by name.
        TMade made(AClass);
        TComponent* o = made.Object();
        Fill(o);
        TComponent* owner = o->Owner();
        if (!owner) return; // a form: no owner's names to clash with
        (new TComponent(owner))->SetName(u"Taken");
        // Every later check compares with this name.
        const String old = o->Name();
        for (const auto& [what, name] : RefusedNames()) {
            const String before = State(o);
            const std::string image = Image(made);
            ++fCalls;
            try {
                o->SetName(name);
                Finding(AClass, u"Name", what + " taken");
                // An accepted name is put back, so the next one is tried from the same starting
                // point.
                o->SetName(old);
                continue;
            } catch (const Exception&) {
            }
            ++fRefusals;
            if (o->Name() != old) Finding(AClass, u"Name", what + " refused, the name changed to " + ToUtf8(o->Name().substr(0, 40)));
            // The component may have kept its name while the owner's lookup already dropped it, so
            // this is asked apart from the name itself.
            if (owner->FindComponent(old) != o) Finding(AClass, u"Name", what + " refused, its owner no longer finds it");
            // Compared with the object, not with nil: looking up Taken rightly finds the other
            // component of that name.
            if (owner->FindComponent(name) == o) Finding(AClass, u"Name", what + " refused, its owner finds it by that name");
            if (State(o) != before) Finding(AClass, u"Name", what + " refused, the state changed");
            else if (Image(made) != image) Finding(AClass, u"Name", what + " refused, the form file changed");
        }
        // After all the refusals one ordinary rename must succeed and reach the owner's lookup
        // too.
        try {
            o->SetName(u"O9");
            if (owner->FindComponent(u"O9") != o) Finding(AClass, u"Name", "renamed, its owner does not find it");
        } catch (const Exception& e) {
            Finding(AClass, u"Name", "a valid name refused after the others: " + ToUtf8(e.Message()));
        }
    }

    // Sets the property to what it holds now; false when that raises.
    static bool StillTakes(TObject* AObject, PPropInfo AProp) {
        // Getter and setter are chosen by kind, and the value read goes straight back. Some
        // properties refuse even this in a given state, so Walk asks once before the edges and
        // holds a later refusal against the property only if the first answer was yes.
        try {
            switch (AProp->PropType->Kind) {
            case tkFloat:
                SetFloatProp(AObject, AProp, GetFloatProp(AObject, AProp));
                break;
            case tkUString:
                SetStrProp(AObject, AProp, GetStrProp(AObject, AProp));
                break;
            case tkVariant:
                SetVariantProp(AObject, AProp, GetVariantProp(AObject, AProp));
                break;
            case tkClass:
                SetObjectProp(AObject, AProp, GetObjectProp(AObject, AProp));
                break;
            default:
                // Integers, characters, enumerations and sets share the ordinal accessors. Events
                // do not get here, as the test leaves them out before Walk.
                SetOrdProp(AObject, AProp, GetOrdProp(AObject, AProp));
                break;
            }
            return true;
        } catch (const Exception&) {
            return false;
        }
    }

    // A published reference to a component of the form, which is then freed: the property reads nil.
    void FreedReference(TClass AClass, PPropInfo AProp) {
        // Only properties typed as a component can hold such a reference; fonts, lists and the
        // like end here.
        const TClass target = AProp->PropType->ClassType;
        if (!target || !target->InheritsFrom(TComponent::StaticClassInfo())) return;
        TClass make = nullptr;
        // Takes the first registered class that fits the property's type and can be made alone,
        // forms excepted. For a property typed with a base class this is any suitable descendant.
        for (TClass c : GetRegisteredClasses())
            if (c->InheritsFrom(*target) && Creatable(c) && !c->InheritsFrom(TCustomForm::StaticClassInfo())) {
                make = c;
                break;
            }
        // Nothing can be made that fits, so the property is not tried and not counted.
        if (!make) return;
        TMade made(AClass);
        TObject* o = made.Object();
        if (GetObjectProp(o, AProp)) return; // an object it owns, not a reference
        // Made under the same root as the object, as two components on one form would be.
        TComponent* other = CreateComponent(make, made.Root());
        if (other == made.Object()) return;
        try {
            SetObjectProp(o, AProp, other);
        } catch (const Exception&) {
            // A refused reference is no finding here, but the component made for it still has to
            // go before the next property.
            delete other;
            return;
        }
        ++fReferences;
        if (GetObjectProp(o, AProp) != other) {
            delete other;
            return; // the property copies what it is given
        }
        // The step being tested: the object is given no other hint that its reference is gone, so
        // it has to learn of it from the component's destruction.
        delete other;
        TObject* after = GetObjectProp(o, AProp);
        // The message names the class by make, since the component itself no longer exists.
        if (after) Finding(AClass, AProp->Name, "still refers to the " + ToUtf8(make->Name) + " it was given, freed since");
        // and the object goes on: it writes itself and takes a value again
        if (Image(made).rfind("not written", 0) == 0)
            Finding(AClass, AProp->Name, "after its " + ToUtf8(make->Name) + " was freed, the form is not written");
    }

    std::set<std::string> fFindings;
    // Totals for the line printed at the end of the test; no expectation depends on them.
    size_t fCalls = 0, fRefusals = 0, fReferences = 0, fProps = 0;
};

// The classes each shard walks: every n-th of the registered classes that can be made alone.
std::vector<TClass> Shard(int AIndex, int ACount) {
    // The counter moves only for classes that can be made alone, so the shards stay even. With ten
    // such classes and four shards, shard 1 gets numbers 1, 5 and 9. Together the shards cover
    // each class once, provided the registered classes come in the same order each time.
    std::vector<TClass> out;
    int i = 0;
    for (TClass c : GetRegisteredClasses())
        if (Creatable(c) && i++ % ACount == AIndex) out.push_back(c);
    return out;
}

// Used both for the number of tests and for the division of the classes. If the two differed, some
// classes would be walked by no shard.
constexpr int kShards = 4;

// The parameter is the shard's index.
class CheckRefusalsShard : public CheckRefusals, public ::testing::WithParamInterface<int> {};

TEST_P(CheckRefusalsShard, ARefusedPropertyLeavesTheObjectAsItWas) {
    const auto start = std::chrono::steady_clock::now();
    std::string slow;
    const std::vector<TClass> classes = Shard(GetParam(), kShards);
    for (TClass cls : classes) {
        const auto t0 = std::chrono::steady_clock::now();
        try {
            // Not used further: a class that cannot be made raises here and is reported before any
            // of its properties is walked.
            TMade probe(cls);
            for (PPropInfo p : GetPropList(cls)) {
                // Both accessors are needed, as the walk reads the property before and after
                // setting it. Events are left out, having no edges to try.
                if (!p->HasGetter || !p->HasSetter || p->PropType->Kind == tkMethod) continue;
                ++fProps;
                if (SameText(p->Name, u"Name")) {
                    WalkName(cls);
                    continue;
                }
                Walk(cls, p);
                // Follows the walk of the edges and works on an object of its own, unfilled, so
                // the reference is normally still nil when it starts.
                if (p->PropType->Kind == tkClass) FreedReference(cls, p);
            }
        } catch (const Exception& e) {
            // An exception outside the calls that expect one ends the walk of this class only; the
            // shard goes on with the next.
            Finding(cls, u"", "raised " + ToUtf8(e.Message()));
        }
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        // Slow classes are named in the printed summary and do not fail the test.
        if (ms > 2000) slow += " " + ToUtf8(cls->Name) + " " + std::to_string(ms) + " ms;";
    }
    std::string list;
    for (const std::string& f : fFindings) list += "\n  " + f;
    EXPECT_TRUE(list.empty()) << fFindings.size() << " findings:" << list;
    std::cout << "classes " << classes.size() << ", properties " << fProps << ", values set " << fCalls
              << ", refused " << fRefusals << ", freed references " << fReferences << ", in "
              << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()
              << " ms" << (slow.empty() ? "" : "; slow:" + slow) << "\n";
}

// The end of the range is excluded, so the indexes are 0 to 3, one test each.
INSTANTIATE_TEST_SUITE_P(Classes, CheckRefusalsShard, ::testing::Range(0, kShards));

// ---- members that refuse: each refusal leaves what it was handed and what it holds as they were

// One refused call on an object made for it: the state it is compared by, the call that is refused, and a
// valid call that the object still takes afterwards.
struct TRefusalCase {
    virtual ~TRefusalCase() = default;
    // Called before and after the refused call, so it must give the same text twice when nothing
    // has changed in between.
    virtual String State() = 0;
    // Has to raise a library exception; returning normally fails the row.
    virtual void Refused() = 0;
    // Called last, on the same object. A case that must also check the outcome raises an exception
    // itself when it is wrong.
    virtual void Valid() = 0;
};

struct TRefusalRow {
    // Starts with the qualified member and a blank: RefusedMembers cuts the label there, and
    // CheckReach matches what is left against the sources.
    const char* Member;
    // A case is made when its row runs and is gone before the next one, since some of them
    // register a class or install dialog services for as long as they live.
    std::function<std::unique_ptr<TRefusalCase>()> Make;
};

// An index without duplicates asked to give an entry a key another entry has.
struct TIndexKeyTaken : TRefusalCase {
    TQxIndex Index{false};
    TIndexKeyTaken() {
        Index.SetAllowDuplicates(false);
        Index.AddKey(u"a", 10);
        Index.AddKey(u"b", 20);
    }
    String State() override {
        String s, key;
        NativeInt ref = 0;
        // Lists the entries in key order, "a=10 b=20 " to begin with.
        for (bool more = Index.FirstKey(key, ref); more; more = Index.NextKey(key, ref)) s += key + u"=" + IntToStr(ref) + u" ";
        return s;
    }
    // The key b is held by 20 and duplicates are off, so the change has to be refused with a still
    // in place.
    void Refused() override { Index.ChangeKey(u"a", 99, u"b"); }
    // No entry has the key c, so the same kind of change goes through.
    void Valid() override { Index.ChangeKey(u"a", 10, u"c"); }
};

// Values of a node with a list member, which has no single value, into a list the caller filled.
struct TValuesOfAList : TRefusalCase {
    TQxParameters Params;
    TQRLStringList List;
    TValuesOfAList() {
        Params.NewFromDataType(dtInteger, u"i")->SetAsInteger(1);
        Params.NewFromDataType(dtList, u"l");
        // The state is this list alone: the line must survive a refusal and must not be joined by
        // values copied before the refusal came.
        List.Add(u"caller's line");
    }
    String State() override { return List.Text(); }
    // The integer stands before the list member, so a call that wrote values as it went would
    // already have changed the caller's list.
    void Refused() override { Params.ValuesToList(&List); }
    void Valid() override {
        // With the list member gone, each value left is a single one.
        Params.DeleteByName(u"l");
        Params.ValuesToList(&List);
    }
};

class TNode : public TQxHierarchicalComponent {
    QX_CLASS(TNode, TQxHierarchicalComponent)
public:
    using TQxHierarchicalComponent::TQxHierarchicalComponent;
    String GetDisplayName() override { return Name(); }
};

// A node put under its own descendant.
struct TNodeUnderItsChild : TRefusalCase {
    std::unique_ptr<TNode> Root = std::make_unique<TNode>();
    TNode *A = new TNode(), *B = new TNode();
    TNodeUnderItsChild() {
        Root->SetName(u"root");
        A->SetName(u"a");
        B->SetName(u"b");
        Root->Add(A);
        A->Add(B);
    }
    String State() override {
        String s;
        // Names each node with its parent, "root<- a<root b<a " at first, so a link changed on
        // either node shows.
        for (TQxHierarchicalComponent* n : {static_cast<TQxHierarchicalComponent*>(Root.get()), static_cast<TQxHierarchicalComponent*>(A), static_cast<TQxHierarchicalComponent*>(B)})
            s += n->Name() + u"<" + (n->Parent() ? n->Parent()->Name() : String(u"-")) + u" ";
        return s;
    }
    // The node b already hangs under a, so this would close a ring of the two, cut off from the
    // root.
    void Refused() override { A->SetParentComponent(B); }
    // Moving b up beside a makes no ring and has to work after the refusal.
    void Valid() override { B->SetParentComponent(Root.get()); }
};

// ---- a custom event taken off a component whose event setter refuses

// A chain of two scripts' handlers behind the host's own, the first taken off while the setter refuses.
struct TEventRemovalRefused : TRefusalCase {
    struct THost : TObject {
        void Clicked(TObject*) { custom_event_parts::gLabels.push_back(u"host"); }
    } Host;
    custom_event_parts::TGuardedButton Button{nullptr};
    std::unique_ptr<TQxFsObserver> Observer;
    TEventRemovalRefused() {
        // The host's handler is set before the observer exists, so it is there for the scripts'
        // handlers to chain behind.
        Button.OnClick = TNotifyEvent(&Host, &THost::Clicked);
        Observer = std::make_unique<TQxFsObserver>(&Button, nullptr);
        Observer->SetEventName(u"OnClick");
        custom_event_parts::Hook(*Observer, u"1", u"A");
        custom_event_parts::Hook(*Observer, u"2", u"B");
        // Switched on last, so the hooking above is let through and only the removal meets the
        // refusal.
        Button.Refuse = true;
    }
    ~TEventRemovalRefused() override {
        // The refusal is lifted before the observer goes, so that its clean-up does not run into
        // it.
        Button.Refuse = false;
        Observer.reset();
    }
    String State() override {
        std::vector<String>& clicked = custom_event_parts::gLabels;
        // The labels are shared by the users of these parts, so they are emptied to hold this
        // click alone.
        clicked.clear();
        // The button is really clicked: the state then shows which handlers run and in what order,
        // which the observer's count would not tell.
        if (Button.OnClick.Assigned()) Button.OnClick(&Button);
        String s = IntToStr(Observer->Count()) + u":";
        for (const String& l : clicked) s += u" " + l;
        return s;
    }
    void Refused() override { Observer->DeleteCustomEvent(u"1"); }
    void Valid() override {
        Button.Refuse = false;
        Observer->DeleteCustomEvent(u"1");
    }
};

// ---- a root read refused by a stream cut short

using persistent_nodes::TPartNode;
using persistent_nodes::TTestNode;

// A tree read whole, then read again from its stream cut in the root's closing number: the members are read
// again as they were, and the read is refused at its very end.
struct TRootReadRefused : TRefusalCase {
    TTestNode Target;
    TBytes Bytes;
    TRootReadRefused() {
        RegisterPersistentClass(990101, TTestNode::StaticPersistentClass());
        RegisterPersistentClass(990102, persistent_nodes::TPlain::StaticPersistentClass());
        RegisterPersistentClass(990103, TPartNode::StaticPersistentClass());
        TTestNode root(u"root", 7);
        root.Add(new TTestNode(u"m1", 1));
        root.Add(new TPartNode())->Label = u"p";
        root.Add(new TTestNode(u"m2", 2))->Add(new TTestNode(u"g", 3));
        Bytes = root.SaveToBytes();
        // The target is read whole first, so that it holds a full tree which a refused read could
        // damage.
        Target.LoadFromBytes(Bytes);
    }
    static String Shown(TTestNode* ANode) {
        // A read that stops half way could leave a node, or the part inside it, marked as loading.
        // The mark is put into the text, so this shows even when labels and numbers are right.
        String s = ANode->Label + u"=" + IntToStr(ANode->Num) + (ANode->IsLoading() ? u" loading" : u"");
        if (auto* p = dynamic_cast<TPartNode*>(ANode); p && p->Part.IsLoading()) s += u" part loading";
        if (ANode->Count()) {
            s += u"(";
            // Members are shown in order, in brackets after their node, as in "m2=2(g=3)".
            for (Integer i = 0; i < ANode->Count(); ++i) s += (i ? u", " : u"") + Shown(ANode->At(i));
            s += u")";
        }
        return s;
    }
    String State() override { return Shown(&Target); }
    // One byte short of the whole.
    void Refused() override { Target.LoadFromBytes(TBytes(Bytes.begin(), Bytes.end() - 1)); }
    void Valid() override { Target.LoadFromBytes(Bytes); }
};

// ---- a data dataset's close vetoed by BeforeClose while an update is pending

struct TCloseVetoed : TRefusalCase {
    struct TVeto {
        // EAbort is a library exception, so the test counts the veto as a refusal like any other.
        void On(TDataSet*) { throw EAbort(u"not now"); }
    } Veto;
    TTestDataDataSet Data;
    TCloseVetoed() {
        TScriptedDialogs::Install();
        Data.Add(u"a", u"1", u"Anna", 10);
        Data.Add(u"b", u"2", u"Boris", 20);
        // With cached updates the post below leaves its change pending, and a close that went
        // ahead in spite of the veto could lose it.
        Data.SetCachedUpdates(true);
        Data.Open();
        Data.Edit();
        Data.FieldByName(u"Amount")->SetAsInteger(55);
        Data.Post();
        // Set last, so nothing in the preparation can be vetoed.
        Data.BeforeClose = TDataSetNotifyEvent(&Veto, &TVeto::On);
    }
    ~TCloseVetoed() override {
        // Cleared before the dataset is destroyed, so that its teardown does not meet the veto.
        Data.BeforeClose = TDataSetNotifyEvent();
        RegisterDialogServices(nullptr);
    }
    String State() override {
        // Reads "active, pending 1" both before and after the vetoed close.
        return String(Data.Active() ? u"active" : u"closed") + u", pending " + IntToStr(Data.Updates()->Count());
    }
    void Refused() override { Data.Close(); }
    void Valid() override {
        Data.BeforeClose = TDataSetNotifyEvent();
        Data.Close();
    }
};

// ---- a data dataset's call vetoed by its Before event: the state, the record and what the items hold stay

struct TDataSetVetoed : TRefusalCase {
    struct TVeto {
        void On(TDataSet*) { throw EAbort(u"not now"); }
    } Veto;
    TTestDataDataSet Data;
    // The event that vetoes, as a pointer to member, so one case type serves all the Before
    // events.
    TDataSetNotifyEvent TDataSet::*Event;
    // Refused and Valid make the same call; what differs is whether the veto is set.
    std::function<void(TDataSet&)> Call;
    // AReady: what the dataset is brought to before the veto is set (open, on its second record, or editing
    // with a value changed, or closed)
    TDataSetVetoed(TDataSetNotifyEvent TDataSet::*AEvent, const std::function<void(TDataSet&)>& AReady,
                   const std::function<void(TDataSet&)>& ACall)
        : Event(AEvent), Call(ACall) {
        TScriptedDialogs::Install();
        Data.Add(u"a", u"1", u"Anna", 10);
        Data.Add(u"b", u"2", u"Boris", 20);
        Data.Add(u"c", u"3", u"Cyril", 30);
        Data.Open();
        // On the second of three records a move in either direction is possible, and one made in
        // spite of the veto would show in the record number.
        Data.Next();
        AReady(Data);
        // Comes after AReady, which may itself edit or close the dataset and must not be vetoed.
        Data.*Event = TDataSetNotifyEvent(&Veto, &TVeto::On);
    }
    ~TDataSetVetoed() override {
        Data.*Event = TDataSetNotifyEvent();
        RegisterDialogServices(nullptr);
    }
    String State() override {
        String s = String(Data.Active() ? u"active" : u"closed") + u", state " + IntToStr(Data.State());
        // A closed dataset has no current record, so its fields are read only while it is active.
        // Undisturbed, this part reads "record 2 of 3: Boris 20".
        if (Data.Active())
            s += u", record " + IntToStr(Data.RecNo()) + u" of " + IntToStr(Data.RecordCount()) + u": " +
                 Data.FieldByName(u"Name")->AsString() + u" " + Data.FieldByName(u"Amount")->AsString();
        // The items are listed beside the record's fields, so a value that reached them in spite
        // of the veto shows too.
        for (Integer i = 0; i < Data.Collection()->GetCount(); ++i)
            s += u"; " + Data.Item(i)->Values[u"Name"] + u" " + Data.Item(i)->Values[u"Amount"];
        return s;
    }
    void Refused() override { Call(Data); }
    void Valid() override {
        Data.*Event = TDataSetNotifyEvent();
        Call(Data);
    }
};

// The event is a template argument, and the two steps are plain function pointers, so the rows can
// pass lambdas as long as they capture nothing.
template <auto AEvent> std::unique_ptr<TRefusalCase> Vetoed(void (*AReady)(TDataSet&), void (*ACall)(TDataSet&)) {
    return std::make_unique<TDataSetVetoed>(AEvent, AReady, ACall);
}
void AsItIs(TDataSet&) {}
// Leaves a changed value unposted, so that Post and Cancel each have something to act on.
void Editing(TDataSet& AData) {
    AData.Edit();
    AData.FieldByName(u"Amount")->SetAsInteger(55);
}

// ---- a form read from a stream cut short: what the reader made is gone again

struct TFormReadCutShort : TRefusalCase {
    std::unique_ptr<TFormFileRoot> Source = std::make_unique<TFormFileRoot>(nullptr), Target;
    TBytes Bytes;
    // Remembers whether this case registered the class, so the destructor takes back its own
    // registration and leaves one made elsewhere alone.
    bool Registered = false;
    TFormReadCutShort() {
        if (!GetClass(u"TEdit")) {
            RegisterClass<TEdit>();
            Registered = true;
        }
        Source->SetName(u"F");
        for (const char16_t* name : {u"E1", u"E2"}) {
            auto* e = new TEdit(Source.get());
            e->SetName(name);
            e->SetParent(Source.get());
        }
        TMemoryStream stream;
        WriteComponentToStream(&stream, Source.get());
        const auto* p = static_cast<const uint8_t*>(stream.Memory());
        // Copied out, as the stream ends with the constructor while the bytes are read again
        // later.
        Bytes.assign(p, p + stream.Size());
        Target = std::make_unique<TFormFileRoot>(nullptr);
        Target->SetName(u"F");
        // A component the target had before any read. After the refusal the state must be "1: Own"
        // again: this one kept, and the first edit, which was read whole before the cut, gone.
        auto* own = new TEdit(Target.get());
        own->SetName(u"Own");
        own->SetParent(Target.get());
    }
    ~TFormReadCutShort() override {
        if (Registered) UnRegisterClass(&TEdit::StaticClassInfo());
    }
    String State() override {
        String s = IntToStr(Target->ComponentCount()) + u":";
        for (Integer i = 0; i < Target->ComponentCount(); ++i) s += u" " + Target->Components(i)->Name();
        return s;
    }
    void Read(size_t ALength) {
        TMemoryStream stream;
        stream.WriteBuffer(Bytes.data(), static_cast<Int64>(ALength));
        // Writing leaves the position at the end, so without this the reader would find nothing.
        stream.SetPosition(0);
        ReadComponentFromStream(&stream, Target.get());
    }
    // cut inside the second edit
    void Refused() override { Read(Bytes.size() - 8); }
    void Valid() override { Read(Bytes.size()); }
};

// ---- a grid's column set read from a stream cut short, or from bytes that are none: the grid keeps its columns

struct TColumnsReadRefused : TRefusalCase {
    TRxMemoryData Data;
    TDataSource Source;
    TQVclDBGrid Grid{nullptr};
    TBytes Bytes;
    // Chooses between the two ways of spoiling the bytes, so that both rows share the set-up.
    const bool Garbage;
    explicit TColumnsReadRefused(bool AGarbage) : Garbage(AGarbage) {
        for (const char16_t* name : {u"ID", u"Name", u"Amount"}) Data.FieldDefs()->Add(name, ftInteger);
        Data.Open();
        Source.SetDataSet(&Data);
        Grid.SetDataSource(&Source);
        // Makes the columns the grid's own, so they can be saved and one of them deleted below.
        Grid.Columns()->SetState(csCustomized);
        TBytesStream all;
        Grid.Columns()->SaveToStream(&all);
        Bytes = all.Bytes();
        // The buffer may be longer than what was written into it, so it is cut to the stream's
        // size; otherwise the cut in Refused would fall into unused bytes.
        Bytes.resize(size_t(all.Size()));
        // Deleted after saving, so the grid holds two columns and the stream three, and any
        // columns taken from a refused read would show.
        delete Grid.Columns()->Items(0);
    }
    // The grid lets go of the data source before the members are destroyed.
    ~TColumnsReadRefused() override { Grid.SetDataSource(nullptr); }
    String State() override {
        // The grid's column count is compared beside the column set, so a grid left out of step
        // with its columns shows as well.
        String s = IntToStr(Grid.ColCount()) + u":";
        for (Integer i = 0; i < Grid.Columns()->Count(); ++i) s += u" " + Grid.Columns()->Items(i)->FieldName();
        return s;
    }
    void Read(TBytes ABytes) {
        TBytesStream stream(std::move(ABytes));
        Grid.Columns()->LoadFromStream(&stream);
    }
    // cut inside the last column, or the bytes backwards
    void Refused() override {
        Read(Garbage ? TBytes(Bytes.rbegin(), Bytes.rend()) : TBytes(Bytes.begin(), Bytes.end() - 6));
    }
    void Valid() override {
        Read(Bytes);
        // A quiet load of too few columns would pass the test's check for exceptions, so it is
        // turned into one.
        if (Grid.Columns()->Count() != 3) throw Exception(u"the grid did not take the columns");
    }
};

// ---- a blob read from a stream that fails part way: the field keeps its value

// A stream that says it holds more than it can hand out, as a file cut off by its device.
class TCutStream : public TBytesStream {
    QX_CLASS(TCutStream, TBytesStream)
public:
    using TBytesStream::TBytesStream;
    // Three bytes are announced as eight, so a reader that trusts the size runs out of data part
    // way.
    Int64 Size() override { return TBytesStream::Size() + 5; }
};

struct TBlobReadFails : TRefusalCase {
    TRxMemoryData Data;
    TBlobReadFails() {
        Data.FieldDefs()->Add(u"B", ftBlob);
        Data.Open();
        Data.Append();
        Data.FieldByName(u"B")->SetAsBytes({1, 2, 3});
        Data.Post();
        // Left in edit mode, so that a load may write to the field and the state shows whether the
        // record is still being edited afterwards.
        Data.Edit();
    }
    TBlobField* Blob() { return static_cast<TBlobField*>(Data.FieldByName(u"B")); }
    String State() override {
        String s = IntToStr(Data.State()) + u":";
        for (uint8_t b : Blob()->AsBytes()) s += u" " + IntToStr(b);
        return s;
    }
    // The bytes handed out differ from the stored 1 2 3, so a partly filled field cannot pass for
    // the old one.
    void Refused() override {
        TCutStream in(TBytes{7, 7, 7});
        Blob()->LoadFromStream(&in);
    }
    void Valid() override {
        // Two bytes where there were three, so the comparison below also proves that the length
        // follows the stream.
        TBytesStream in(TBytes{7, 7});
        Blob()->LoadFromStream(&in);
        if (Blob()->AsBytes() != TBytes{7, 7}) throw Exception(u"the blob did not take the stream");
        // The edit begun before the refusal must still be possible to finish.
        Data.Post();
    }
};

// The dataset rows pair a call with the Before event that precedes it; Insert and Append share
// BeforeInsert, and Next and Last share BeforeScroll. The row for Open is the one that closes the
// dataset first.
const TRefusalRow kRefusals[] = {
    {"TQxIndex::ChangeKey to a key taken", [] { return std::make_unique<TIndexKeyTaken>(); }},
    {"TQxParameters::ValuesToList of a list member", [] { return std::make_unique<TValuesOfAList>(); }},
    {"TQxHierarchicalComponent::SetParentComponent under its child", [] { return std::make_unique<TNodeUnderItsChild>(); }},
    {"TQxFsObserver::DeleteCustomEvent refused by the host's setter", [] { return std::make_unique<TEventRemovalRefused>(); }},
    {"TQxPersistent::LoadFromBytes of a stream cut short", [] { return std::make_unique<TRootReadRefused>(); }},
    {"TQxDataDataSet::Close vetoed by BeforeClose", [] { return std::make_unique<TCloseVetoed>(); }},
    {"TQxDataDataSet::Post vetoed by BeforePost",
     [] { return Vetoed<&TDataSet::BeforePost>(Editing, [](TDataSet& d) { d.Post(); }); }},
    {"TQxDataDataSet::Cancel vetoed by BeforeCancel",
     [] { return Vetoed<&TDataSet::BeforeCancel>(Editing, [](TDataSet& d) { d.Cancel(); }); }},
    {"TQxDataDataSet::Next vetoed by BeforeScroll",
     [] { return Vetoed<&TDataSet::BeforeScroll>(AsItIs, [](TDataSet& d) { d.Next(); }); }},
    {"TQxDataDataSet::Last vetoed by BeforeScroll",
     [] { return Vetoed<&TDataSet::BeforeScroll>(AsItIs, [](TDataSet& d) { d.Last(); }); }},
    {"TQxDataDataSet::Edit vetoed by BeforeEdit",
     [] { return Vetoed<&TDataSet::BeforeEdit>(AsItIs, [](TDataSet& d) { d.Edit(); }); }},
    {"TQxDataDataSet::Insert vetoed by BeforeInsert",
     [] { return Vetoed<&TDataSet::BeforeInsert>(AsItIs, [](TDataSet& d) { d.Insert(); }); }},
    {"TQxDataDataSet::Append vetoed by BeforeInsert",
     [] { return Vetoed<&TDataSet::BeforeInsert>(AsItIs, [](TDataSet& d) { d.Append(); }); }},
    {"TQxDataDataSet::Delete vetoed by BeforeDelete",
     [] { return Vetoed<&TDataSet::BeforeDelete>(AsItIs, [](TDataSet& d) { d.Delete(); }); }},
    {"TQxDataDataSet::Open vetoed by BeforeOpen",
     [] { return Vetoed<&TDataSet::BeforeOpen>([](TDataSet& d) { d.Close(); }, [](TDataSet& d) { d.Open(); }); }},
    {"ReadComponentFromStream of a stream cut short", [] { return std::make_unique<TFormReadCutShort>(); }},
    {"TBlobField::LoadFromStream of a stream that fails part way", [] { return std::make_unique<TBlobReadFails>(); }},
    {"TDBGridColumns::LoadFromStream of a stream cut short", [] { return std::make_unique<TColumnsReadRefused>(false); }},
    {"TDBGridColumns::LoadFromStream of bytes that are no column set",
     [] { return std::make_unique<TColumnsReadRefused>(true); }},
};

// A plain test, which does not use the fixture of the same name. The expectations do not stop it,
// so one failing row still lets the others run, but an exception while a case is being made, or
// one that is not the library's, ends it.
TEST(CheckRefusals, ARefusedMemberLeavesWhatItHoldsAndWhatItWasHanded) {
    for (const TRefusalRow& row : kRefusals) {
        // Puts the row's label into each failure message, as the expectations below read the same
        // for all rows.
        SCOPED_TRACE(row.Member);
        std::unique_ptr<TRefusalCase> c = row.Make();
        const String before = c->State();
        bool refused = false;
        try {
            c->Refused();
        } catch (const Exception&) {
            refused = true;
        }
        EXPECT_TRUE(refused);
        EXPECT_EQ(ToUtf8(c->State()), ToUtf8(before));
        EXPECT_NO_THROW(c->Valid());
    }
}

std::vector<std::string> RefusedMembers() {
    std::vector<std::string> members;
    for (const TRefusalRow& row : kRefusals) {
        const std::string label = row.Member;
        // "TQxIndex::ChangeKey to a key taken" gives "TQxIndex::ChangeKey". A member with several
        // rows comes out several times, which does not matter to CheckReach, as one match is
        // enough for it.
        members.push_back(label.substr(0, label.find(' ')));
    }
    return members;
}

// Reasons shared by several entries of the table, undefined again after it.
#define KB_FORM_READ "a part of the form file reader, reached only through ReadComponentFromStream, whose row refuses a stream cut short"
#define KB_PERSISTENT_READ "the same read of a persistent object as LoadFromBytes, whose row refuses a stream cut short"
// CheckReach looks here for a reading member that has no row in kRefusals. The entries are of the
// freeing check's type, not of the TLeftOut above, so the second text is the member's name. When a
// member gets a row of its own, its entry here is no longer needed.
const freeing::TLeftOuts kReadsNotRefused = {
    {u"TBlobField", u"LoadFromFile", "opens the file, then reads it as LoadFromStream, whose row refuses a failing stream"},
    {u"TColumn", u"ReadStreamProperty", KB_FORM_READ},
    {u"TQxColumn", u"ReadStreamProperty", KB_FORM_READ},
    {u"TCustomImageList", u"ReadData", KB_FORM_READ},
    {u"TDBGridColumns", u"ReadCollection", KB_FORM_READ},
    {u"TDBGridColumns", u"LoadFromFile", "opens the file, then reads it as LoadFromStream, whose rows refuse a stream "
                                         "cut short and bytes that are no column set"},
    {u"TQxPersistent", u"LoadFromStream", KB_PERSISTENT_READ},
    {u"TQxPersistent", u"LoadFromVariant", KB_PERSISTENT_READ},
    {u"TQxPersistent", u"ReadData", KB_PERSISTENT_READ},
    {u"TQxClassDescriptor", u"ReadData", KB_PERSISTENT_READ},
    {u"TQxVersionStreamedDescriptor", u"ReadData", KB_PERSISTENT_READ},
    {u"TQxVersionStreamedDescriptor", u"Open", "reads the stored descriptor as LoadFromBytes does (its row)"},
    {u"TQxPersistCustomDescriptor", u"Open", "reads the stored descriptor as LoadFromBytes does (its row)"},
    {u"TQxCustomDescriptor", u"OpenParams", "takes parameters the module made, no outside input"},
    {u"TDtdToDtdModelParser", u"",
     "the XML engine's DTD reader: its tests read declarations that fail and keep the model (DtdTest.*)"},
    {u"TXmlToDomParser", u"",
     "the XML engine's parser: its tests refuse malformed input and keep the document "
     "(ParserTest.MalformedInputIsReportedAndEndsWithParserError, ParserTest.ARefusedReplacementLeavesTheDocumentAsItWas)"},
    {u"TXmlStandardDomReader", u"Parse", "reads a document the module built, no outside input"},
    {u"TXmlNamespaceSignalGenerator", u"OpenStartElement", "passes an element on to the next handler, no read"},
    {u"TQCLCustImage", u"LoadFromResourceName",
     "a resource that is missing keeps the picture: QCLImage.AMissingBitmapResourceKeepsThePicture"},
    {u"TQxCodeComplForm", u"",
     "reads its editor's script for the names offered; a script it cannot read leaves the tree as it was "
     "(CodeComplForm.ParsingNoTextLeavesTheTreeAsItWas)"},
    {u"TQxComponentTreeView", u"Load", "shows the tree of components the module hands it, no outside input"},
    {u"TQxCustomModalDialog", u"LoadingProperties", "hands a dialog the parameters its caller made, no outside input"},
    {u"TQxDataDataSet", u"OpenWithSeek", "opens on a record the module names; a name not found opens on the first "
                                         "(DataDataSet.OpenWithSeek)"},
    {u"TQxProfilingForm", u"LoadFromFile", "reads the file whole before anything goes: a file it cannot read leaves "
                                           "the shown profile (FormTest.SavedAndOpenedProfiles)"},
    {u"TSiteContainerForm", u"ReadContainerProperties",
     "reads nothing itself; the roll forms' overrides take the stored sizes all or none "
     "(RollForms.AStoredSizeThatIsNoNumberLeavesTheSizesAsTheyWere)"},
    {u"TRxMemoryData", u"LoadFromDataSet",
     "a refused record ends the load: MemLoadTest.ARefusedRecordEndsALoadOrASaveAndLeavesTheRecordsBeforeIt"},
    {u"TseBitmapLink", u"LoadFromStream", "reads a style's picture as the style file's reader hands it (the styles' tests)"},
    {u"TSeStyleSource", u"LoadFromStream", "the styles read a style file into a new source and take it only once it is "
                                           "read whole; a damaged file fails the load (StyleSource.DamagedFilesAreRefused)"},
    {u"TSeStyleSource", u"LoadFromFile", "opens the file, then reads it as LoadFromStream, into a new source the styles "
                                         "take only once it is read whole"},
};
#undef KB_FORM_READ
#undef KB_PERSISTENT_READ

} // namespace check_refusals
