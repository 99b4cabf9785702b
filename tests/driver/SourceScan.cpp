// The module's sources read for the checks (SourceScan.h): a token list per file, then the classes' bodies.
#include "SourceScan.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string_view>

namespace source_scan {

namespace {

using TTokens = std::vector<std::string_view>;

bool IdentStart(char C) { return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || C == '_'; }
bool IdentChar(char C) { return IdentStart(C) || (C >= '0' && C <= '9'); }
bool Ident(std::string_view T) { return !T.empty() && IdentStart(T[0]); }
bool StartsWith(std::string_view T, std::string_view P) { return T.substr(0, P.size()) == P; }

// The identifiers and punctuation of a text; comments, texts, characters, numbers and preprocessor lines are
// left out ("::" is one token, every other mark one of its own).
TTokens Tokens(const std::string& AText) {
    TTokens out;
    const size_t n = AText.size();
    bool lineStart = true;
    for (size_t i = 0; i < n;) {
        const char c = AText[i];
        if (c == '\n') {
            lineStart = true;
            ++i;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#' && lineStart) {
            while (i < n && AText[i] != '\n') i += AText[i] == '\\' ? 2 : 1;
            continue;
        }
        lineStart = false;
        if (c == '/' && i + 1 < n && AText[i + 1] == '/') {
            while (i < n && AText[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < n && AText[i + 1] == '*') {
            const size_t end = AText.find("*/", i + 2);
            i = end == std::string::npos ? n : end + 2;
        } else if (c == '"' && i > 0 && AText[i - 1] == 'R') {
            // a raw text: R"delimiter( ... )delimiter"
            const size_t open = AText.find('(', i);
            if (open == std::string::npos) return out;
            const std::string close = ")" + AText.substr(i + 1, open - i - 1) + "\"";
            const size_t end = AText.find(close, open);
            i = end == std::string::npos ? n : end + close.size();
        } else if (c == '"' || c == '\'') {
            for (++i; i < n && AText[i] != c && AText[i] != '\n'; ++i)
                if (AText[i] == '\\') ++i;
            ++i;
        } else if (c >= '0' && c <= '9') {
            while (i < n && (IdentChar(AText[i]) || AText[i] == '.' || AText[i] == '\'')) ++i;
        } else if (IdentStart(c)) {
            const size_t start = i;
            while (i < n && IdentChar(AText[i])) ++i;
            out.emplace_back(AText.data() + start, i - start);
        } else if (c == ':' && i + 1 < n && AText[i + 1] == ':') {
            out.emplace_back(AText.data() + i, 2);
            i += 2;
        } else {
            out.emplace_back(AText.data() + i, 1);
            ++i;
        }
    }
    return out;
}

// The index of the token closing the bracket that opens at AOpen (or the end).
size_t Closing(const TTokens& AT, size_t AOpen, std::string_view AOpenMark, std::string_view ACloseMark) {
    int depth = 0;
    for (size_t i = AOpen; i < AT.size(); ++i) {
        if (AT[i] == AOpenMark) ++depth;
        else if (AT[i] == ACloseMark && --depth == 0) return i;
    }
    return AT.size();
}

// Event types: aliases of a method pointer, functions named ...Event, and aliases of either.
std::set<std::string> EventTypes(const std::vector<TTokens>& AFiles) {
    std::set<std::string> events = {"TMethodEvent"};
    std::vector<std::pair<std::string, std::string>> aliases;
    for (const TTokens& t : AFiles)
        for (size_t i = 0; i + 4 < t.size(); ++i) {
            if (t[i] != "using" || !Ident(t[i + 1]) || t[i + 2] != "=") continue;
            const std::string name(t[i + 1]);
            if (t[i + 3] == "TMethodEvent") events.insert(name);
            else if (t[i + 3] == "std" && t[i + 5] == "function" && name.ends_with("Event")) events.insert(name);
            else if (Ident(t[i + 3]) && t[i + 4] == ";") aliases.emplace_back(name, t[i + 3]);
        }
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [name, of] : aliases)
            if (events.count(of) && events.insert(name).second) grew = true;
    }
    return events;
}

bool PutsByName(std::string_view AName) {
    for (std::string_view p : {"Set", "Add", "Insert", "Put", "Replace", "Assign", "Append", "Merge"})
        if (StartsWith(AName, p) && (AName.size() == p.size() || !(AName[p.size()] >= 'a' && AName[p.size()] <= 'z')))
            return true;
    return false;
}

// The names a member at AName takes by pointer or counted reference: in each parameter with a "*" or an IPtr,
// every name but the last (the parameter's own).
void ReadPut(const TTokens& AT, size_t AName, TSourceClass& AOut) {
    const size_t close = Closing(AT, AName + 1, "(", ")");
    std::set<std::string>& names = AOut.Puts[std::string(AT[AName])];
    std::vector<std::string_view> idents;
    bool pointer = false;
    int depth = 0;
    auto flush = [&] {
        if (pointer && idents.size() > 1)
            for (size_t i = 0; i + 1 < idents.size(); ++i) names.emplace(idents[i]);
        idents.clear();
        pointer = false;
    };
    for (size_t p = AName + 2; p < close; ++p)
        if (std::find(AOut.Params.begin(), AOut.Params.end(), AT[p]) != AOut.Params.end())
            AOut.PutsParam.emplace(AT[AName]);
    for (size_t p = AName + 2; p < close; ++p) {
        const std::string_view t = AT[p];
        if (t == "<" || t == "(") ++depth;
        else if (t == ">" || t == ")") --depth;
        else if (t == "=" && depth == 0) {
            // a default: the parameter ends before it
            while (p + 1 < close && !(AT[p + 1] == "," && depth == 0)) {
                ++p;
                if (AT[p] == "(" || AT[p] == "<") ++depth;
                else if (AT[p] == ")" || AT[p] == ">") --depth;
            }
        } else if (t == "," && depth == 0) flush();
        else if (t == "*" || t == "IPtr") pointer = true;
        else if (Ident(t) && t != "const" && t != "std" && t != "IPtr") idents.push_back(t);
    }
    flush();
}

// The members of a class's body (between its braces) at its own level, by their access.
void ReadBody(const TTokens& AT, size_t AFrom, size_t ATo, bool APublic, const std::set<std::string>& AEvents,
              TSourceClass& AOut) {
    bool isPublic = APublic;
    // an interface's identifier keeps its members public (the members the other lists read stay as they were)
    bool putsPublic = APublic;
    auto typeEnd = [&](size_t k) {
        // past a type's template arguments (std::function<...>, TMethodEvent<...>)
        if (AT[k] == "std" && k + 3 < ATo && AT[k + 1] == "::") k += 2;
        if (k + 1 < ATo && AT[k + 1] == "<") return Closing(AT, k + 1, "<", ">") + 1;
        return k + 1;
    };
    for (size_t k = AFrom; k < ATo; ++k) {
        const std::string_view t = AT[k];
        if (t == "{" || t == "(" || t == "[") {
            k = Closing(AT, k, t, t == "{" ? "}" : t == "(" ? ")" : "]");
            continue;
        }
        if ((t == "public" || t == "protected" || t == "private") && k + 1 < ATo && AT[k + 1] == ":") {
            isPublic = putsPublic = t == "public";
            continue;
        }
        // the class macros end in the class's private part
        if (StartsWith(t, "QX_")) {
            isPublic = false;
            if (t != "QX_INTERFACE_ID") putsPublic = false;
            continue;
        }
        if (!isPublic && putsPublic && Ident(t) && k + 2 < ATo && AT[k + 1] == "(" && PutsByName(t) &&
            k > AFrom && AT[k - 1] != "." && AT[k - 1] != "->" && AT[k - 1] != "~" && AT[k - 1] != "operator")
            ReadPut(AT, k, AOut);
        if (!isPublic || !Ident(t)) continue;
        const std::string_view before = k > AFrom ? AT[k - 1] : std::string_view(";");
        const bool declStart = before == ";" || before == "}" || before == ":" || before == "{" || before == "mutable";
        const bool function = (t == "std" && k + 2 < ATo && AT[k + 2] == "function") || AEvents.count(std::string(t));
        if (declStart && function) {
            const size_t name = typeEnd(k);
            // each member of the declaration (TQxColumnEvent OnA, OnB;)
            for (size_t m = name; m + 1 < ATo && Ident(AT[m]); m += 2) {
                const std::string_view next = AT[m + 1];
                if (next != ";" && next != "=" && next != "{" && next != ",") break;
                const std::string member(AT[m]);
                // a function member is an event when its type is named as one or the member is named On...
                if (t != "std" || StartsWith(member, "On")) AOut.Events.insert(member);
                if (next != ",") break;
            }
            continue;
        }
        if (k + 2 < ATo && AT[k + 1] == "(" && before != "~" && before != "." && before != "->") {
            if (before != "operator") AOut.Publics.insert(std::string(t));
            if (before != "operator" && PutsByName(t)) ReadPut(AT, k, AOut);
            if (StartsWith(t, "SetOn")) {
                const size_t close = Closing(AT, k + 1, "(", ")");
                for (size_t p = k + 2; p < close; ++p)
                    if (AEvents.count(std::string(AT[p])) || AT[p] == "function") {
                        AOut.Events.insert(std::string(t.substr(3)));
                        break;
                    }
            } else if ((StartsWith(t, "Load") || StartsWith(t, "Open") || StartsWith(t, "Read") || StartsWith(t, "Parse") ||
                        StartsWith(t, "Import")) &&
                       AT[k + 2] != ")" && !(AT[k + 2] == "void" && AT[k + 3] == ")")) {
                AOut.Reads.insert(std::string(t));
            }
        }
    }
}

bool OwnsFlag(std::string_view T) {
    if (StartsWith(T, "Get") || StartsWith(T, "Set")) T.remove_prefix(3);
    else if (StartsWith(T, "f") || StartsWith(T, "F")) T.remove_prefix(1);
    return (StartsWith(T, "Owns") || StartsWith(T, "owns")) && T.size() > 4 && T[4] >= 'A' && T[4] <= 'Z';
}

// A body (between the braces at AOpen and AClose) that deletes in a loop, or deletes one of ATold (the item a
// notification tells of).
bool DeletesHeld(const TTokens& AT, size_t AOpen, size_t AClose, const std::set<std::string_view>& ATold) {
    for (size_t k = AOpen + 1; k < AClose; ++k) {
        if (AT[k] == "delete" && k + 1 < AClose && ATold.count(AT[k + 1])) return true;
        if (AT[k] != "for" || k + 1 >= AClose || AT[k + 1] != "(") continue;
        const size_t head = Closing(AT, k + 1, "(", ")");
        size_t end = head + 1;
        if (end < AClose && AT[end] == "{") end = Closing(AT, end, "{", "}");
        else
            while (end < AClose && AT[end] != ";") end = AT[end] == "(" ? Closing(AT, end, "(", ")") + 1 : end + 1;
        for (size_t d = head + 1; d < end && d < AClose; ++d)
            if (AT[d] == "delete") return true;
    }
    return false;
}

// A destructor, Clear or Notify whose name is at AName: true when its body frees what the class holds.
bool FreesInBody(const TTokens& AT, size_t AName) {
    const bool notify = AT[AName] == "Notify";
    if (AName + 1 >= AT.size() || AT[AName + 1] != "(") return false;
    const size_t close = Closing(AT, AName + 1, "(", ")");
    std::set<std::string_view> told;
    if (notify)
        for (size_t p = AName + 2; p < close; ++p)
            if (Ident(AT[p]) && (AT[p + 1] == "," || AT[p + 1] == ")")) told.insert(AT[p]);
    size_t j = close + 1;
    while (j < AT.size() && (AT[j] == "const" || AT[j] == "override" || AT[j] == "noexcept" || AT[j] == "final"))
        ++j;
    if (j >= AT.size() || AT[j] != "{") return false;
    return DeletesHeld(AT, j, Closing(AT, j, "{", "}"), told);
}

bool FreeingMember(const TTokens& AT, size_t AName) {
    return (AName > 0 && AT[AName - 1] == "~") || AT[AName] == "Clear" || AT[AName] == "Notify";
}

// The template parameters of the class whose "class" is at AClass (none when it is no template).
std::vector<std::string> TemplateParams(const TTokens& AT, size_t AClass) {
    std::vector<std::string> out;
    if (AClass < 2 || AT[AClass - 1] != ">") return out;
    int depth = 0;
    size_t open = AClass - 1;
    for (;; --open) {
        if (AT[open] == ">") ++depth;
        else if (AT[open] == "<" && --depth == 0) break;
        if (open == 0) return out;
    }
    if (open == 0 || AT[open - 1] != "template") return out;
    for (size_t p = open + 1; p + 1 < AClass - 1; ++p)
        if ((AT[p] == "class" || AT[p] == "typename") && Ident(AT[p + 1]) && AT[p + 1] != "...")
            out.emplace_back(AT[p + 1]);
    return out;
}

void ReadClasses(const TTokens& AT, const std::set<std::string>& AEvents, TSources& AOut) {
    for (size_t i = 0; i + 2 < AT.size(); ++i) {
        if (AT[i] != "class" && AT[i] != "struct") continue;
        // a class first in its file (its includes are left out) stands as after a declaration
        const std::string_view before = i > 0 ? AT[i - 1] : std::string_view(";");
        if (before == "enum" || before == "friend" || before == "<" || before == "," || before == "(") continue;
        if (!Ident(AT[i + 1])) continue;
        size_t j = i + 2;
        if (AT[j] == "final") ++j;
        std::vector<std::string> bases;
        if (AT[j] == ":") {
            // the base named last before its template arguments, for each base
            int depth = 0;
            std::string_view last;
            for (++j; j < AT.size() && !(depth == 0 && (AT[j] == "{" || AT[j] == ";")); ++j) {
                if (AT[j] == "<") ++depth;
                else if (AT[j] == ">") --depth;
                else if (depth == 0 && AT[j] == ",") {
                    if (!last.empty()) bases.emplace_back(last);
                    last = {};
                } else if (depth == 0 && Ident(AT[j]) && AT[j] != "public" && AT[j] != "protected" &&
                           AT[j] != "private" && AT[j] != "virtual")
                    last = AT[j];
            }
            if (!last.empty()) bases.emplace_back(last);
        }
        if (j >= AT.size() || AT[j] != "{") continue;
        TSourceClass& c = AOut.Classes[std::string(AT[i + 1])];
        for (const std::string& b : bases)
            if (std::find(c.Bases.begin(), c.Bases.end(), b) == c.Bases.end()) c.Bases.push_back(b);
        if (std::vector<std::string> params = TemplateParams(AT, i); !params.empty()) c.Params = std::move(params);
        const size_t end = Closing(AT, j, "{", "}");
        for (size_t k = j + 1; k < end && !c.FreesHeld; ++k) {
            if (AT[k] == "{" && k > j + 1 && AT[k - 1] != ")" && AT[k - 1] != "const" && AT[k - 1] != "override" &&
                AT[k - 1] != "noexcept" && AT[k - 1] != "final")
                k = Closing(AT, k, "{", "}"); // a nested class's body or an initialiser
            else
                c.FreesHeld = OwnsFlag(AT[k]) || (Ident(AT[k]) && FreeingMember(AT, k) && FreesInBody(AT, k));
        }
        ReadBody(AT, j + 1, end, AT[i] == "struct", AEvents, c);
    }
}

// The classes made in the file: new TX(...), and the templates that make one (New...<TX>(...),
// make_unique<TX>(...)); NewRegistered names a registered class by its name and a base as its type.
void ReadMade(const TTokens& AT, const std::string& AFile, TSources& AOut) {
    for (size_t i = 0; i + 3 < AT.size(); ++i) {
        if (AT[i] == "new" && Ident(AT[i + 1])) {
            size_t k = i + 1;
            while (k + 2 < AT.size() && AT[k + 1] == "::" && Ident(AT[k + 2])) k += 2;
            AOut.Made[std::string(AT[k])].insert(AFile);
        } else if (AT[i + 1] == "<" && Ident(AT[i + 2]) && AT[i + 3] == ">" && i + 4 < AT.size() && AT[i + 4] == "(") {
            const std::string_view f = AT[i];
            if (f != "NewRegistered" && (StartsWith(f, "New") || StartsWith(f, "Make") || StartsWith(f, "Create") ||
                                         f == "QxNew" || f == "make_unique" || f == "make_shared"))
                AOut.Made[std::string(AT[i + 2])].insert(AFile);
        }
    }
}

// A member's body calls an event: On... or fOn.../FOn... followed by its arguments.
bool CallsEvent(const TTokens& AT, size_t AFrom, size_t ATo) {
    for (size_t k = AFrom; k + 1 < ATo; ++k) {
        std::string_view t = AT[k];
        if (AT[k + 1] != "(") continue;
        if (StartsWith(t, "f") || StartsWith(t, "F")) t.remove_prefix(1);
        if (StartsWith(t, "On") && t.size() > 2 && t[2] >= 'A' && t[2] <= 'Z') return true;
    }
    return false;
}

// One member defined outside its class's body: Class::Member(...) qualifiers { ... }.
struct TDefinition {
    std::string Class, Member;
    bool Direct;                 // its body calls an event
    std::set<std::string> Calls; // the names its body calls
};

// Destructors, Clear and Notify defined outside their class's body that free what the class holds.
void ReadFreeing(const TTokens& AT, TSources& AOut) {
    for (size_t i = 0; i + 3 < AT.size(); ++i) {
        if (AT[i + 1] != "::" || !Ident(AT[i])) continue;
        const size_t name = AT[i + 2] == "~" ? i + 3 : i + 2;
        if (!Ident(AT[name]) || !FreeingMember(AT, name)) continue;
        const auto c = AOut.Classes.find(std::string(AT[i]));
        if (c != AOut.Classes.end() && !c->second.FreesHeld && FreesInBody(AT, name)) c->second.FreesHeld = true;
    }
}

void ReadDefinitions(const TTokens& AT, const TSources& AClasses, std::vector<TDefinition>& AOut) {
    for (size_t i = 0; i + 3 < AT.size(); ++i) {
        if (AT[i + 1] != "::" || !Ident(AT[i]) || !Ident(AT[i + 2]) || AT[i + 3] != "(" || AT[i] == AT[i + 2]) continue;
        if (!AClasses.Classes.count(std::string(AT[i]))) continue;
        size_t j = Closing(AT, i + 3, "(", ")") + 1;
        while (j < AT.size() && (AT[j] == "const" || AT[j] == "override" || AT[j] == "noexcept" || AT[j] == "final" ||
                                 AT[j] == "&"))
            ++j;
        if (j >= AT.size() || AT[j] != "{") continue;
        const size_t end = Closing(AT, j, "{", "}");
        TDefinition d{std::string(AT[i]), std::string(AT[i + 2]), CallsEvent(AT, j, end), {}};
        for (size_t k = j + 1; k + 1 < end; ++k)
            if (Ident(AT[k]) && AT[k + 1] == "(") d.Calls.emplace(AT[k]);
        AOut.push_back(std::move(d));
        i = end;
    }
}

// The public members that run a handler: those whose body calls an event, and those that call a member of the
// class or of a base whose body does (ATarget->DoDragOver(...), TBase::Member(...), GetControlForSizing()).
// It approximates what runs by the names: one level of calls is followed, a call through another object counts
// as one to the class's own member of that name, and members defined inside the class's body are not read.
void RunsHandler(const std::vector<TDefinition>& ADefinitions, TSources& AOut) {
    std::map<std::string, std::set<std::string>> direct;
    for (const TDefinition& d : ADefinitions)
        if (d.Direct) direct[d.Class].insert(d.Member);
    for (const TDefinition& d : ADefinitions) {
        TSourceClass& c = AOut.Classes[d.Class];
        if (!c.Publics.count(d.Member) || c.Runs.count(d.Member)) continue;
        bool runs = d.Direct;
        for (const std::string& base : AOut.WithBases(d.Class)) {
            const auto b = direct.find(base);
            if (runs || b == direct.end()) continue;
            runs = std::any_of(d.Calls.begin(), d.Calls.end(), [&](const std::string& n) { return b->second.count(n) > 0; });
        }
        if (runs) c.Runs.insert(d.Member);
    }
}

// The functions declared outside classes in a header (at its top level or in a namespace) whose first
// parameter takes an object of a class the sources declare, by pointer or reference.
void ReadFunctions(const TTokens& AT, const std::string& AFile, TSources& AOut) {
    static const std::set<std::string_view> notType = {"return",  "new",      "delete", "throw",
                                                       "case",    "operator", "sizeof", "decltype",
                                                       "typedef", "using",    "else"};
    for (size_t i = 0; i + 1 < AT.size(); ++i) {
        const std::string_view t = AT[i];
        if (t == "{") {
            // a namespace's body (or an extern block's) is read as the top level; any other body is passed
            // over
            size_t k = i;
            while (k > 0 && (Ident(AT[k - 1]) || AT[k - 1] == "::") && AT[k - 1] != "namespace") --k;
            const bool open = (k > 0 && AT[k - 1] == "namespace") || (i > 0 && AT[i - 1] == "extern");
            if (!open) i = Closing(AT, i, "{", "}");
            continue;
        }
        if (t == "(" || t == "[") {
            i = Closing(AT, i, t, t == "(" ? ")" : "]");
            continue;
        }
        if (!Ident(t) || AT[i + 1] != "(" || i == 0) continue;
        const std::string_view before = AT[i - 1];
        if (!(Ident(before) || before == "*" || before == "&" || before == ">") || notType.count(before))
            continue;
        const size_t close = Closing(AT, i + 1, "(", ")");
        bool byRef = false;
        std::string cls;
        int depth = 0;
        for (size_t p = i + 2; p < close; ++p) {
            const std::string_view a = AT[p];
            if (a == "<" || a == "(")
                ++depth;
            else if (a == ">" || a == ")")
                --depth;
            else if (a == "," && depth == 0)
                break;
            else if (a == "*" || a == "&")
                byRef = true;
            else if (cls.empty() && Ident(a) && AOut.Classes.count(std::string(a)))
                cls = a;
        }
        if (byRef && !cls.empty()) {
            TSourceFunction& f = AOut.Functions[std::string(t)];
            f.Classes.insert(cls);
            f.Headers.insert(AFile);
        }
        i = close;
    }
}

// Which of the functions run a handler: a definition (outside classes, its first parameter of the declared
// class) that calls an event, a member of that class or of a base that runs one, or another such function. A
// member runs one when its body calls an event (On... or an event member of its classes) or a member that
// runs one, followed through the class and its bases to the end (by names, as RunsHandler).
void FunctionsRun(const std::vector<TTokens>& AFiles, const std::vector<TDefinition>& ADefinitions,
                  TSources& AOut) {
    std::map<std::string, std::vector<const TDefinition*>> byClass;
    for (const TDefinition& d : ADefinitions) byClass[d.Class].push_back(&d);
    std::map<std::string, std::set<std::string>>
        runningOf; // per class, the names of its members that run one
    const auto running = [&](const std::string& AClass) -> const std::set<std::string>& {
        const auto known = runningOf.find(AClass);
        if (known != runningOf.end()) return known->second;
        std::set<std::string>& r = runningOf[AClass];
        std::set<std::string> events;
        std::vector<const TDefinition*> defs;
        for (const std::string& b : AOut.WithBases(AClass)) {
            if (const auto c = AOut.Classes.find(b); c != AOut.Classes.end())
                events.insert(c->second.Events.begin(), c->second.Events.end());
            if (const auto d = byClass.find(b); d != byClass.end())
                defs.insert(defs.end(), d->second.begin(), d->second.end());
        }
        for (const TDefinition* d : defs)
            if (d->Direct || std::any_of(d->Calls.begin(), d->Calls.end(),
                                         [&](const std::string& n) { return events.count(n) > 0; }))
                r.insert(d->Member);
        for (bool grew = true; grew;) {
            grew = false;
            for (const TDefinition* d : defs)
                if (!r.count(d->Member) && std::any_of(d->Calls.begin(), d->Calls.end(),
                                                       [&](const std::string& n) { return r.count(n) > 0; }))
                    grew = r.insert(d->Member).second || grew;
        }
        r.insert(events.begin(), events.end());
        return r;
    };
    std::map<std::string, std::set<std::string>> calls; // per function, the names its definitions call
    for (const TTokens& t : AFiles)
        for (size_t i = 1; i + 1 < t.size(); ++i) {
            if (!Ident(t[i]) || t[i + 1] != "(" || t[i - 1] == "::" || t[i - 1] == "." || t[i - 1] == "->")
                continue;
            const auto f = AOut.Functions.find(std::string(t[i]));
            if (f == AOut.Functions.end()) continue;
            const size_t close = Closing(t, i + 1, "(", ")");
            bool ofClass = false;
            for (size_t p = i + 2; p < close && !ofClass; ++p)
                ofClass = f->second.Classes.count(std::string(t[p])) > 0;
            size_t j = close + 1;
            while (j < t.size() && (t[j] == "noexcept" || t[j] == "const")) ++j;
            if (!ofClass || j >= t.size() || t[j] != "{") continue;
            const size_t end = Closing(t, j, "{", "}");
            if (CallsEvent(t, j, end)) f->second.Runs = true;
            for (size_t k = j + 1; k + 1 < end; ++k)
                if (Ident(t[k]) && t[k + 1] == "(") calls[f->first].emplace(t[k]);
            i = end;
        }
    for (auto& [name, f] : AOut.Functions) {
        const std::set<std::string>& called = calls[name];
        for (const std::string& cls : f.Classes) {
            const std::set<std::string>& r = running(cls);
            for (const std::string& n : called) f.Runs = f.Runs || r.count(n) > 0;
        }
    }
    for (bool grew = true; grew;) {
        grew = false;
        for (auto& [name, f] : AOut.Functions) {
            if (f.Runs) continue;
            for (const std::string& n : calls[name]) {
                const auto g = AOut.Functions.find(n);
                if (n != name && g != AOut.Functions.end() && g->second.Runs) f.Runs = grew = true;
            }
        }
    }
}

// A function or member defined under src/: its name, its class (empty outside classes), its file, and what its body
// calls: by a plain or qualified name (Class::Name), through an object (->Name, .Name), and the names it mentions.
struct TBody {
    std::string Class, Name, File;
    std::set<std::string> Plain, Through, Named;
    std::set<std::string> Params; // the names in its parameters
    bool Modal = false;
};

// The definitions between AFrom and ATo at a namespace's or a class's level (AClass, empty at a namespace's);
// bodies, initialisers and nested functions are read as one with their function.
void ReadBodies(const TTokens& AT, size_t AFrom, size_t ATo, const std::string& AClass, const std::string& AFile,
                std::vector<TBody>& AOut) {
    static const std::set<std::string_view> loops = {"RunModal", "RunModalOnDisplay", "ShowOnTerminal"};
    for (size_t k = AFrom; k < ATo; ++k) {
        const std::string_view t = AT[k];
        if (t == "namespace" || (t == "extern" && k + 1 < ATo && AT[k + 1] == "{")) {
            size_t open = k + 1;
            while (open < ATo && AT[open] != "{" && AT[open] != ";") ++open;
            if (open >= ATo || AT[open] != "{") continue;
            const size_t close = Closing(AT, open, "{", "}");
            ReadBodies(AT, open + 1, close, AClass, AFile, AOut);
            k = close;
        } else if ((t == "class" || t == "struct") && k + 1 < ATo && Ident(AT[k + 1]) &&
                   !(k > 0 && (AT[k - 1] == "enum" || AT[k - 1] == "friend" || AT[k - 1] == "<" ||
                               AT[k - 1] == "," || AT[k - 1] == "("))) {
            size_t open = k + 2;
            int depth = 0;
            while (open < ATo && !(depth == 0 && (AT[open] == "{" || AT[open] == ";"))) {
                if (AT[open] == "<") ++depth;
                else if (AT[open] == ">") --depth;
                ++open;
            }
            if (open >= ATo || AT[open] != "{") continue;
            const size_t close = Closing(AT, open, "{", "}");
            ReadBodies(AT, open + 1, close, std::string(AT[k + 1]), AFile, AOut);
            k = close;
        } else if (t == "{") {
            k = Closing(AT, k, "{", "}"); // an initialiser, an enumeration
        } else if (Ident(t) && k + 1 < ATo && AT[k + 1] == "(" && t != "operator") {
            std::string cls = AClass;
            if (k >= 2 && AT[k - 1] == "::" && Ident(AT[k - 2])) cls = AT[k - 2];
            size_t j = Closing(AT, k + 1, "(", ")") + 1;
            while (j < ATo && (AT[j] == "const" || AT[j] == "override" || AT[j] == "noexcept" || AT[j] == "final" ||
                               AT[j] == "&"))
                ++j;
            if (j < ATo && AT[j] == ":") {
                // a constructor's initialisers: name(...) or name{...}, separated by commas
                for (++j; j < ATo;) {
                    while (j < ATo && (Ident(AT[j]) || AT[j] == "::")) ++j;
                    if (j < ATo && AT[j] == "<") j = Closing(AT, j, "<", ">") + 1;
                    if (j < ATo && (AT[j] == "(" || AT[j] == "{"))
                        j = Closing(AT, j, AT[j], AT[j] == "(" ? ")" : "}") + 1;
                    if (j < ATo && AT[j] == ",") ++j;
                    else break;
                }
            }
            if (j >= ATo || AT[j] != "{") {
                k = j - 1;
                continue;
            }
            const size_t end = Closing(AT, j, "{", "}");
            TBody b{cls, std::string(t), AFile, {}, {}, {}, {}};
            for (size_t p = k + 2; p < ATo && AT[p] != "{" && AT[p] != ":"; ++p)
                if (Ident(AT[p])) b.Params.emplace(AT[p]);
            for (size_t i = j + 1; i < end; ++i) {
                if (!Ident(AT[i])) continue;
                b.Named.emplace(AT[i]);
                if (AT[i + 1] != "(") continue;
                // a modal showing or loop: a form's, the dialogs' routine, or a function object of that name
                if (loops.count(AT[i]) || AT[i].find("ShowModal") != std::string_view::npos) b.Modal = true;
                if ((AT[i - 1] == ">" && AT[i - 2] == "-") || AT[i - 1] == ".") b.Through.emplace(AT[i]);
                else if (AT[i - 1] == "::" && Ident(AT[i - 2])) b.Plain.insert(std::string(AT[i - 2]) + "::" + std::string(AT[i]));
                else b.Plain.emplace(AT[i]);
            }
            AOut.push_back(std::move(b));
            k = end;
        }
    }
}

// The modal showings: the bodies that show a form modally or run a modal loop, then, to the end, the members that
// call one of their own class, and those that hand on a form their caller gave (a parameter of a form class, a
// parent form) to one, calling it by its name, through its class or through an interface of it (the callers that
// show only their own boxes, an error's, are left out).
void ModalShowings(const std::vector<TBody>& ABodies, TSources& AOut) {
    std::vector<bool> in(ABodies.size());
    std::set<std::string> names;           // "Function" and "Class::Member"
    std::map<std::string, std::set<std::string>> members; // member name: its classes and their interfaces
    auto add = [&](size_t i) {
        const TBody& b = ABodies[i];
        in[i] = true;
        const std::string name = b.Class.empty() ? b.Name : b.Class + "::" + b.Name;
        names.insert(name);
        AOut.ModalShowings.emplace(name, b.File);
        if (b.Class.empty()) return;
        for (const std::string& c : AOut.WithBases(b.Class))
            if (c == b.Class || (c.size() > 1 && c[0] == 'I' && c[1] >= 'A' && c[1] <= 'Z')) members[b.Name].insert(c);
    };
    auto takesForm = [&](const TBody& b) {
        for (const std::string& p : b.Params)
            if (p == "TQxForm" || p == "IQxParentForm" || AOut.Derives(p, "TCustomForm")) return true;
        return false;
    };
    for (size_t i = 0; i < ABodies.size(); ++i)
        if (ABodies[i].Modal) add(i);
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t i = 0; i < ABodies.size(); ++i) {
            if (in[i]) continue;
            const TBody& b = ABodies[i];
            bool calls = false;
            // a member that calls one of its own class's (the form the object holds goes on with it)
            for (const std::string& n : b.Plain) calls = calls || (!b.Class.empty() && names.count(b.Class + "::" + n));
            if (!calls && !takesForm(b)) continue;
            for (const std::string& n : b.Plain) calls = calls || names.count(n);
            for (const std::string& n : b.Through) {
                const auto m = members.find(n);
                if (m == members.end()) continue;
                for (const std::string& c : m->second) calls = calls || b.Named.count(c);
            }
            if (calls) {
                add(i);
                grew = true;
            }
        }
    }
}

TSources Read() {
    const std::filesystem::path src = SourceRoot() / "src";
    std::vector<std::string> texts, names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(src)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        texts.push_back(s.str());
        names.push_back(std::filesystem::relative(e.path(), SourceRoot()).string());
    }
    std::vector<TTokens> tokens;
    tokens.reserve(texts.size());
    for (const std::string& t : texts) tokens.push_back(Tokens(t));
    const std::set<std::string> events = EventTypes(tokens);
    TSources out;
    for (size_t f = 0; f < tokens.size(); ++f) {
        ReadClasses(tokens[f], events, out);
        ReadMade(tokens[f], names[f], out);
    }
    std::vector<TDefinition> definitions;
    for (const TTokens& t : tokens) {
        ReadDefinitions(t, out, definitions);
        ReadFreeing(t, out);
    }
    RunsHandler(definitions, out);
    for (size_t f = 0; f < tokens.size(); ++f)
        if (names[f].ends_with(".h")) ReadFunctions(tokens[f], names[f], out);
    FunctionsRun(tokens, definitions, out);
    std::vector<TBody> bodies;
    for (size_t f = 0; f < tokens.size(); ++f) ReadBodies(tokens[f], 0, tokens[f].size(), "", names[f], bodies);
    ModalShowings(bodies, out);
    return out;
}

} // namespace

std::vector<std::string> TSources::WithBases(const std::string& AName) const {
    std::vector<std::string> out = {AName};
    for (size_t i = 0; i < out.size(); ++i) {
        const auto c = Classes.find(out[i]);
        if (c == Classes.end()) continue;
        for (const std::string& b : c->second.Bases)
            if (std::find(out.begin(), out.end(), b) == out.end()) out.push_back(b);
    }
    return out;
}

bool TSources::Derives(const std::string& AName, const std::string& ABase) const {
    const std::vector<std::string> all = WithBases(AName);
    return std::find(all.begin(), all.end(), ABase) != all.end();
}

std::filesystem::path SourceRoot() {
    char exe[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::vector<std::filesystem::path> starts = {std::filesystem::current_path()};
    if (n > 0) starts.insert(starts.begin(), std::filesystem::path(exe).parent_path());
    for (std::filesystem::path p : starts)
        for (; !p.empty() && p != p.root_path(); p = p.parent_path())
            if (std::filesystem::exists(p / "src" / "platform" / "rtl" / "System.h")) return p;
    return std::filesystem::current_path();
}

std::set<std::string> Called(const std::vector<std::string>& AFiles) {
    std::set<std::string> names;
    for (const std::string& f : AFiles) {
        std::ifstream in(SourceRoot() / f, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        const TTokens t = Tokens(text);
        for (size_t k = 0; k + 1 < t.size(); ++k)
            if (Ident(t[k]) && t[k + 1] == "(") names.emplace(t[k]);
    }
    return names;
}

const TSources& Sources() {
    static const TSources sources = Read();
    return sources;
}

} // namespace source_scan
