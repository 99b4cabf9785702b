// What the module's sources say about its classes, read from src/ as the compiler would see the declarations
// (comments, texts and preprocessor lines left out): each class's bases, its public events, its public
// members that read outside input or run a handler, and the classes the sources make. The checks over every class compare
// their reach with it.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace source_scan {

struct TSourceClass {
    std::vector<std::string> Bases;
    // public event members (a method pointer or a function named as an event) and events set through a
    // public SetOn... member
    std::set<std::string> Events;
    // public members named Load..., Open..., Read..., Parse... or Import... that take arguments
    std::set<std::string> Reads;
    // public member functions (their names)
    std::set<std::string> Publics;
    // the public members whose definition outside the class's body runs a handler (RunsHandler in
    // SourceScan.cpp tells how far it looks)
    std::set<std::string> Runs;
    // public members that put something into the object (named Set..., Add..., Insert..., Put..., Replace...,
    // Assign..., Append... or Merge...), each with the names in its parameters taken by pointer or counted
    // reference (TX*, IPtr<IX>; the caller keeps only those that name a class)
    std::map<std::string, std::set<std::string>> Puts;
    // the names of its template's parameters (template <class T> class ...)
    std::vector<std::string> Params;
    // of the members in Puts, those with a parameter of one of Params, in any form (T, const T&, T*,
    // std::vector<T>, IPtr<IEnumerable<T>>)
    std::set<std::string> PutsParam;
    // its own code frees what it holds: it has an owns flag (fOwnsObjects, ownsObjects, SetOwnsObjects...), or
    // its destructor, Clear or Notify deletes in a loop (its items) or deletes the item it is told of
    bool FreesHeld = false;
};

// A function outside classes, declared in a header under src/, whose first parameter is an object of a class the
// sources declare (by pointer or reference): a helper that drives the object.
struct TSourceFunction {
    std::set<std::string> Classes; // its first parameter's class, in each declaration of the name
    std::set<std::string> Headers; // where it is declared
    // its definition calls an event, or a member of its parameter's class (or of a base) that runs a handler
    bool Runs = false;
};

struct TSources {
    // by name; classes of one name in several places are taken together
    std::map<std::string, TSourceClass> Classes;
    // the classes made in code (new, or a template that makes one: New..., Make..., Create..., make_unique),
    // and the files that make them
    std::map<std::string, std::set<std::string>> Made;
    // the functions outside classes that take an object first, by name (overloads taken together)
    std::map<std::string, TSourceFunction> Functions;
    // every function or member defined under src/ whose body shows a form modally or runs a modal loop (it calls
    // ShowModal, ShowModalForm, ShowModalOnMe, RunModal, RunModalOnDisplay or ShowOnTerminal), whatever its
    // parameters: "Class::Member" or "Function" (overloads taken together), with the file that defines it
    std::map<std::string, std::string> ModalShowings;

    // The class and every class it derives from, as the sources declare them.
    std::vector<std::string> WithBases(const std::string& AName) const;
    bool Derives(const std::string& AName, const std::string& ABase) const;
};

// The source tree's root (holding src/), found from the test program's place or the working folder.
std::filesystem::path SourceRoot();
// The sources under src/, read once.
const TSources& Sources();
// The names the files call (a name followed by an opening bracket), their paths taken from the source root.
std::set<std::string> Called(const std::vector<std::string>& AFiles);

} // namespace source_scan
