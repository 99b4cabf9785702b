// The checks over every class reach only what their lists give them: the classes they walk, the events they
// set, the members they call. Read from the sources, every form, control or component the module makes in code,
// every public event of a walked class, every public member of one that reads outside input and every public
// member of one that runs a handler is either reached or listed with the reason it is not; a new one fails here
// by name until it is one or the other.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "CheckHarness.h"
#include "FreeingCheck.h"
#include "RefusalRows.h"
#include "RegisteredClasses.h"
#include "SourceScan.h"
#include "platform/rtl/TypInfo.h"

namespace {

using namespace registered;
using source_scan::Sources;
using source_scan::TSources;

class CheckReach : public TCheckHarness {};

std::string Lines(const std::map<std::string, std::set<std::string>>& AItems) {
    std::string text;
    for (const auto& [item, where] : AItems) {
        text += "\n  " + item + " (";
        size_t n = 0;
        for (const std::string& w : where) {
            if (n++ == 3) {
                text += ", ...";
                break;
            }
            text += (n > 1 ? ", " : "") + w;
        }
        text += ")";
    }
    return text;
}

// The walked class of that name, or nil (registered, or registered by the harness for the test).
TClass Walked(const std::string& AName) { return GetClass(FromUtf8(AName)); }

// The scan sees a class whose declaration opens its file (its includes left out), as it sees any other.
TEST_F(CheckReach, TheSourcesHoldAClassDeclaredFirstInItsFile) {
    const TSources& s = Sources();
    const std::pair<const char*, const char*> firstInFile[] = {
        {"TQALSynEdit", "TCustomSynEdit"}, {"TSeStyleSource", "TComponent"}, {"TDBLookupListBox", "TCustomListBox"}};
    for (const auto& [name, base] : firstInFile) {
        const auto c = s.Classes.find(name);
        ASSERT_NE(c, s.Classes.end()) << name;
        EXPECT_TRUE(s.Derives(name, base)) << name;
        EXPECT_FALSE(c->second.Publics.empty()) << name;
    }
}

TEST_F(CheckReach, EveryComponentMadeInCodeIsWalkedOrListedWithItsReason) {
    const TSources& s = Sources();
    ASSERT_GT(s.Classes.size(), 1000u) << "the sources were not found from " << source_scan::SourceRoot();
    std::map<std::string, std::set<std::string>> missing;
    std::set<std::string> listed;
    for (const freeing::TLeftOut& n : freeing::kMadeInCodeNotWalked) listed.insert(ToUtf8(n.ClassName));
    size_t made = 0;
    for (const auto& [name, files] : s.Made) {
        if (!s.Derives(name, "TComponent")) continue;
        ++made;
        if (!Walked(name) && !listed.count(name)) missing[name] = files;
    }
    std::map<std::string, std::set<std::string>> stale;
    for (const std::string& name : listed)
        if (Walked(name)) stale[name] = {"walked"};
        else if (!s.Made.count(name)) stale[name] = {"not made in code"};
    EXPECT_TRUE(missing.empty()) << "made in code, neither walked (kAlsoWalked) nor listed with a reason "
                                    "(kMadeInCodeNotWalked), with the files that make them:"
                                 << Lines(missing);
    EXPECT_TRUE(stale.empty()) << "listed in kMadeInCodeNotWalked:" << Lines(stale);
    std::cout << "components made in code: " << made << "\n";
}

TEST_F(CheckReach, EveryPublicEventOfAWalkedClassIsSetOrListedWithItsReason) {
    const TSources& s = Sources();
    std::string ownerMade;
    std::map<std::string, std::set<std::string>> missing;
    size_t events = 0;
    for (TClass cls : CreatableClasses(ownerMade)) {
        std::set<std::string> published;
        for (PPropInfo p : GetPropList(cls))
            if (p->PropType->Kind == tkMethod && p->HasSetter) published.insert(ToUtf8(UpperCase(p->Name)));
        for (const std::string& declaring : s.WithBases(ToUtf8(cls->Name))) {
            const auto c = s.Classes.find(declaring);
            if (c == s.Classes.end()) continue;
            for (const std::string& e : c->second.Events) {
                ++events;
                const String event = FromUtf8(e);
                if (published.count(ToUtf8(UpperCase(event)))) continue;
                const bool set = std::any_of(freeing::kUnpublished.begin(), freeing::kUnpublished.end(),
                                             [&](const freeing::TUnpublished& u) {
                                                 return Inherits(cls, u.ClassName) && SameText(u.Name, event);
                                             });
                if (!set && !freeing::Find(freeing::kEventsNotSet, cls, event))
                    missing[declaring + "." + e].insert(ToUtf8(cls->Name));
            }
        }
    }
    EXPECT_TRUE(missing.empty()) << "public events neither published, nor set by the check (kUnpublished), nor "
                                    "listed with a reason (kEventsNotSet), with the walked classes that have them:"
                                 << Lines(missing);
    std::cout << "public events of the walked classes and their bases: " << events << "\n";
}

TEST_F(CheckReach, EveryReadOfOutsideInputIsRefusedOrListedWithItsReason) {
    const TSources& s = Sources();
    const std::vector<std::string> refused = check_refusals::RefusedMembers();
    std::string ownerMade;
    std::map<std::string, std::set<std::string>> missing;
    std::set<std::string> declared;
    for (TClass cls : GetRegisteredClasses())
        for (const std::string& declaring : s.WithBases(ToUtf8(cls->Name))) {
            const auto c = s.Classes.find(declaring);
            if (c == s.Classes.end()) continue;
            for (const std::string& m : c->second.Reads) {
                const std::string member = declaring + "::" + m;
                declared.insert(member);
                // a row of the class or of one derived from it
                const bool row = std::any_of(refused.begin(), refused.end(), [&](const std::string& r) {
                    const size_t sep = r.find("::");
                    return sep != std::string::npos && r.substr(sep + 2) == m && s.Derives(r.substr(0, sep), declaring);
                });
                if (!row && !freeing::Find(check_refusals::kReadsNotRefused, cls, FromUtf8(m)))
                    missing[member].insert(ToUtf8(cls->Name));
            }
        }
    EXPECT_TRUE(missing.empty()) << "public members reading outside input, neither in kRefusals nor listed with a "
                                    "reason (kReadsNotRefused), with the walked classes that have them:"
                                 << Lines(missing);
    std::cout << "members reading outside input: " << declared.size() << "\n";
}

// The check's steps, whose calls reach a member: the check's own file, the steps of each kind of class, the menus'
// runs and the placed controls'.
std::vector<std::string> StepSources() {
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(source_scan::SourceRoot() / "tests" / "driver")) {
        const std::string name = e.path().filename().string();
        if (name.starts_with("FreeingSteps") || name == "FreeingCheck.cpp" || name == "FreeingMenus.cpp" ||
            name == "FreeingPlaced.cpp")
            files.push_back("tests/driver/" + name);
    }
    return files;
}

TEST_F(CheckReach, EveryPublicMemberThatRunsAHandlerIsCalledByAStepOrListedWithItsReason) {
    const TSources& s = Sources();
    const std::vector<std::string> files = StepSources();
    ASSERT_GE(files.size(), 4u) << "the check's steps were not found";
    const std::set<std::string> called = source_scan::Called(files);
    std::set<std::string> listed;
    for (const freeing::TMemberNotCalled& m : freeing::kMembersNotCalled)
        listed.insert(std::string(m.ClassName) + "::" + m.Member);
    std::string ownerMade;
    std::map<std::string, std::set<std::string>> missing;
    std::set<std::string> found, byStep;
    for (TClass cls : CreatableClasses(ownerMade))
        for (const std::string& declaring : s.WithBases(ToUtf8(cls->Name))) {
            const auto c = s.Classes.find(declaring);
            if (c == s.Classes.end()) continue;
            for (const std::string& m : c->second.Runs) {
                const std::string member = declaring + "::" + m;
                found.insert(member);
                if (called.count(m)) byStep.insert(member);
                else if (!listed.count(member)) missing[member].insert(ToUtf8(cls->Name));
            }
        }
    std::map<std::string, std::set<std::string>> stale;
    for (const std::string& member : listed)
        if (byStep.count(member)) stale[member] = {"a step calls it"};
        else if (!found.count(member)) stale[member] = {"runs no handler of a walked class"};
    EXPECT_TRUE(missing.empty()) << "public members that run a handler, neither called by a step nor listed with a "
                                    "reason (kMembersNotCalled), with the walked classes that have them:"
                                 << Lines(missing);
    EXPECT_TRUE(stale.empty()) << "listed in kMembersNotCalled:" << Lines(stale);
    std::cout << "public members that run a handler: " << found.size() << ", called by a step: " << byStep.size()
              << ", listed: " << listed.size() << "\n";
}

// Every entry of the freeing check's reason lists names what the check walks: a walked class or a base of one,
// and an event such a class has as the check names it (published, set by the check though unpublished, or public
// in the sources; "X (unpublished)" or the menu's "Property.Item.OnClick"). An entry that matches nothing gives a
// reason for nothing (a class renamed, an event moved or now reached): it fails here by name until removed.
TEST_F(CheckReach, EveryReasonOfTheFreeingCheckNamesAWalkedClassAndAnEventItHas) {
    const TSources& s = Sources();
    std::string ownerMade;
    const std::vector<TClass> walked = CreatableClasses(ownerMade);
    ASSERT_FALSE(walked.empty());
    const auto publishes = [](TClass ACls, const std::string& AName, bool AnEvent) {
        for (PPropInfo p : GetPropList(ACls))
            if (SameText(p->Name, FromUtf8(AName)) && (!AnEvent || (p->PropType->Kind == tkMethod && p->HasSetter)))
                return true;
        return false;
    };
    const auto has = [&](TClass ACls, std::string AEvent) {
        const std::string unpublished = " (unpublished)";
        if (AEvent.size() > unpublished.size() && AEvent.ends_with(unpublished))
            AEvent.resize(AEvent.size() - unpublished.size());
        if (const size_t dot = AEvent.find('.'); dot != std::string::npos)
            return publishes(ACls, AEvent.substr(0, dot), false) && AEvent.substr(dot) == ".Item.OnClick";
        if (publishes(ACls, AEvent, true)) return true;
        const String event = FromUtf8(AEvent);
        if (std::any_of(freeing::kUnpublished.begin(), freeing::kUnpublished.end(), [&](const freeing::TUnpublished& u) {
                return Inherits(ACls, u.ClassName) && SameText(u.Name, event);
            }))
            return true;
        for (const std::string& declaring : s.WithBases(ToUtf8(ACls->Name)))
            if (const auto c = s.Classes.find(declaring); c != s.Classes.end())
                for (const std::string& e : c->second.Events)
                    if (SameText(FromUtf8(e), event)) return true;
        return false;
    };
    const std::pair<const char*, const freeing::TLeftOuts*> lists[] = {
        {"kEventsNotSet", &freeing::kEventsNotSet},
        {"kNotReached", &freeing::kNotReached},
        {"kHandedKept", &freeing::kHandedKept},
    };
    std::map<std::string, std::set<std::string>> stale;
    size_t entries = 0;
    for (const auto& [list, leftOuts] : lists)
        for (const freeing::TLeftOut& entry : *leftOuts) {
            ++entries;
            bool classWalked = false, eventHad = false;
            for (TClass cls : walked) {
                if (*entry.ClassName && !Inherits(cls, entry.ClassName)) continue;
                classWalked = true;
                if (!*entry.Event || has(cls, ToUtf8(entry.Event))) {
                    eventHad = true;
                    break;
                }
            }
            if (!eventHad)
                stale[std::string(list) + ": " + ToUtf8(entry.ClassName) + "." + ToUtf8(entry.Event)].insert(
                    classWalked ? "no walked class of it has the event" : "neither walked nor a base of a walked class");
        }
    EXPECT_TRUE(stale.empty()) << "entries of the freeing check's reason lists that match nothing it walks:"
                               << Lines(stale);
    std::cout << "entries of the freeing check's reason lists: " << entries << "\n";
}

} // namespace
