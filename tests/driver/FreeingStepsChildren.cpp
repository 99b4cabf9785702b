// Input that reaches an object through its own children, and the configuration that turns every log on
// (FreeingChildren.h).
#include "FreeingChildren.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "SourceScan.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Mask.h"
#include "system/iQRLSystem.h"

namespace freeing {

using setups::TStage;

namespace {

// How many children a stage's steps reach: a radio group's buttons, a page control's pages and what stands
// on the first of them; what lies beyond is of the same kinds.
constexpr size_t kChildSlots = 8;

// Why a child the steps met was not driven: the classes whose stage had such a child.
std::map<std::string, std::set<std::string>> gNotDriven;

void NotDriven(const TStage& AStage, const char* AWhy) { gNotDriven[AWhy].insert(ToUtf8(AStage.Class()->Name)); }

// The controls the object parents (at any depth) and those it owns that stand elsewhere (a dropped list on the
// desktop), in the order of their parents.
std::vector<TControl*> ChildrenOf(TControl* AObject) {
    std::vector<TControl*> found;
    std::vector<TWinControl*> parents;
    if (auto* w = dynamic_cast<TWinControl*>(AObject)) parents.push_back(w);
    for (size_t p = 0; p < parents.size() && found.size() < kChildSlots; ++p)
        for (Integer i = 0; i < parents[p]->ControlCount() && found.size() < kChildSlots; ++i) {
            TControl* c = parents[p]->Controls(i);
            found.push_back(c);
            if (auto* w = dynamic_cast<TWinControl*>(c)) parents.push_back(w);
        }
    for (Integer i = 0; i < AObject->ComponentCount() && found.size() < kChildSlots; ++i)
        if (auto* c = dynamic_cast<TControl*>(AObject->Components(i));
            c && std::find(found.begin(), found.end(), c) == found.end())
            found.push_back(c);
    return found;
}

// The child in the slot, where one stands there that input reaches.
TControl* Child(TStage& AStage, size_t ASlot) {
    TControl* object = AStage.Control();
    if (!object) return nullptr;
    const std::vector<TControl*> children = ChildrenOf(object);
    if (ASlot >= children.size()) return nullptr;
    TControl* c = children[ASlot];
    if (!c->Showing()) {
        NotDriven(AStage, "hidden children (an inactive page's controls, a list not dropped down): no input reaches what "
                          "the user does not see");
        return nullptr;
    }
    if (!c->Enabled()) {
        NotDriven(AStage, "disabled children: no input reaches them");
        return nullptr;
    }
    return c;
}

LPARAM At(Integer AX, Integer AY) { return (static_cast<LPARAM>(AY & 0xFFFF) << 16) | (AX & 0xFFFF); }

// A mouse message at the middle of the child: to its window, or to its parent's for a control without one.
void MouseOn(TControl* AChild, Cardinal AMsg, WPARAM AKeys) {
    Integer x = AChild->Width() / 2, y = AChild->Height() / 2;
    auto* w = dynamic_cast<TWinControl*>(AChild);
    if (!w) {
        w = AChild->ParentWin();
        x += AChild->Left();
        y += AChild->Top();
    }
    if (w) SendMessage(w->Handle(), AMsg, AKeys, At(x, y));
}

const struct {
    const char* Name;
    Word Key;
    bool Alt;
    Char Typed;
} kChildKeys[] = {{"Return", VK_RETURN, false, 13}, {"Space", VK_SPACE, false, u' '}, {"Down", VK_DOWN, false, 0},
                  {"Up", VK_UP, false, 0},           {"Right", VK_RIGHT, false, 0},   {"a letter", u'A', false, u'a'},
                  {"Delete", VK_DELETE, false, 0},   {"F4", VK_F4, false, 0},         {"Alt+Down", VK_DOWN, true, 0},
                  {"Escape", VK_ESCAPE, false, 27},  {"Tab", VK_TAB, false, 9}};

// The keys a user types while the child holds the focus, each to the child's window while it stands.
void KeysTo(TStage& AStage, TControl* AChild) {
    auto* w = dynamic_cast<TWinControl*>(AChild);
    if (!w) {
        NotDriven(AStage, "children without a window of their own (a label, a speed button): they take the mouse, "
                          "never the keys");
        return;
    }
    const TSurvival alive(w);
    for (const auto& k : kChildKeys) {
        if (!alive || !AStage.Object()) return;
        if (w->CanFocus()) w->SetFocus();
        if (!alive || !AStage.Object()) return;
        const TAltHeld alt(k.Alt);
        SendMessage(w->Handle(), k.Alt ? WM_SYSKEYDOWN : WM_KEYDOWN, k.Key, 0);
        if (k.Typed && alive && AStage.Object()) SendMessage(w->Handle(), WM_CHAR, k.Typed, 0);
        if (alive && AStage.Object()) SendMessage(w->Handle(), k.Alt ? WM_SYSKEYUP : WM_KEYUP, k.Key, 0);
    }
}

// The child slots' steps: focus, a click, a double click, keys.
void AddSlots(TSteps& ASteps, const std::string& ARound) {
    for (size_t slot = 0; slot < kChildSlots; ++slot) {
        const std::string name = ARound + "child " + std::to_string(slot + 1);
        ASteps.push_back({name + " focused", [slot](TStage& s) {
                              TControl* c = Child(s, slot);
                              auto* w = dynamic_cast<TWinControl*>(c);
                              if (w && w->CanFocus()) w->SetFocus();
                          }});
        ASteps.push_back({name + " clicked", [slot](TStage& s) {
                              TControl* c = Child(s, slot);
                              if (!c) return;
                              const TSurvival alive(c);
                              MouseOn(c, WM_LBUTTONDOWN, MK_LBUTTON);
                              if (alive && s.Object()) MouseOn(c, WM_LBUTTONUP, 0);
                          }});
        ASteps.push_back({name + " double clicked", [slot](TStage& s) {
                              TControl* c = Child(s, slot);
                              if (!c) return;
                              const TSurvival alive(c);
                              MouseOn(c, WM_LBUTTONDBLCLK, MK_LBUTTON);
                              if (alive && s.Object()) MouseOn(c, WM_LBUTTONUP, 0);
                          }});
        ASteps.push_back({name + " keys", [slot](TStage& s) {
                              if (TControl* c = Child(s, slot)) KeysTo(s, c);
                          }});
    }
}

} // namespace

TSteps ChildrenSteps() {
    TSteps steps;
    AddSlots(steps, "");
    // what the object opens on its keys (a grid's in-place editor, a combo's dropped list) is a child too
    steps.push_back({"editor and list opened", [](TStage& s) {
                         auto* w = dynamic_cast<TWinControl*>(s.Control());
                         if (!w || !w->CanFocus()) return;
                         w->SetFocus();
                         for (const Word key : {VK_F2, VK_F4})
                             if (s.Object()) SendMessage(w->Handle(), WM_KEYDOWN, key, 0);
                     }});
    AddSlots(steps, "opened, ");
    return steps;
}

std::string ChildrenNotDriven() {
    std::string text;
    for (const auto& [why, classes] : gNotDriven) {
        text += "\n  " + why + ":";
        for (const std::string& c : classes) text += " " + c;
    }
    return text;
}

std::vector<std::string> NamedLogsInSources() {
    namespace fs = std::filesystem;
    // a log made or asked for by its name: AddNamedLog<T>(u"Name"), Create<T>(u"Name"), GetNamedLog(u"Name"),
    // and the lists of names a loop makes logs of
    static const std::regex one(R"((?:NamedLog(?:<\w+>)?|Create<\w+>)\(\s*(?:String\()?u"([^"]+)\")");
    static const std::regex list(R"(\{((?:\s*u"[^"]+",?)+)\s*\}\)\s*(?:\w+\s*\(\s*\w+\s*\)\s*;|AddNamedLog))");
    static const std::regex quoted(R"(u"([^"]+)\")");
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(source_scan::SourceRoot() / "src")) {
        if (e.path().extension() != ".cpp") continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        const std::string text = s.str();
        if (text.find("Log") == std::string::npos) continue;
        for (std::sregex_iterator m(text.begin(), text.end(), one), end; m != end; ++m) names.insert((*m)[1]);
        for (std::sregex_iterator m(text.begin(), text.end(), list), end; m != end; ++m) {
            const std::string items = (*m)[1];
            for (std::sregex_iterator q(items.begin(), items.end(), quoted); q != end; ++q) names.insert((*q)[1]);
        }
    }
    return {names.begin(), names.end()};
}

std::string EveryLogOnConfiguration(const std::string& ALogsFolder, const std::vector<std::string>& ANames) {
    // the keys of each log's own: every debugger's section, every query however fast, every window message,
    // no error left out
    const std::string own = "Enabled=1\nLevel=6\nTarget=file,memory\nSections=*\nThreshold=0\nSQLOutputLength=4000\n"
                            "MinWinMsg=0\nMaxWinMsg=0\nExcludedExceptionClasses=\nExcludedQxErrorCodes=\n";
    std::string text = "[Client]\nName=c\n[Server]\nName=s\n[Logs]\nLogsDirectory=" + ALogsFolder +
                       "\nEnabled=1\nLevel=6\nTarget=file,memory\nMemoryMaxLogCount=200\nCanFormatText=1\n";
    text += "[" + ToUtf8(QRLSystem::GetMachineName()) + ":Logs]\n" + own;
    for (const std::string& n : ANames) text += "[Log." + n + "]\n" + own;
    return text;
}

} // namespace freeing
