// The styled run of the freeing check once more, through the style hooks' own doors: with the module's style
// active, every registered class whose controls get a style hook is sent each message its hook handles (the list
// the hook's dispatch follows), once per class and victim, while every handler of the control (and of its form's
// menu item) frees the control, then its form. A programme or a control may send any of them, and the handler
// runs inside the hook's handling of it: nothing may touch what it freed, and a key sent to another form still
// reaches it afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BuiltStyle.h"
#include "CheckHarness.h"
#include "ClassSetups.h"
#include "FreeingCheck.h"
#include "FreeingHandler.h"
#include "FreeingMenus.h"
#include "RegisteredClasses.h"
#include "controls/uImageListACe.h"
#include "controls/uQCLButton.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/ScrollBars.h"
#include "platform/vcl/StyleHooks.h"
#include "platform/vcl/Themes.h"
#include "platform/vcl/ToolBar.h"
#include "platform/vcl/Windows.h"
#include "styles/uZelvorStylesACe.h"
#include "system/uAppContext.h"

namespace hookmessages {

using namespace registered;
using namespace freeing;
using setups::TStage;

constexpr Cardinal cWmNcMouseMove = 0x00A0, cWmNcLButtonDown = 0x00A1, cWmNcLButtonUp = 0x00A2,
                   cWmParentNotify = 0x0210, cScRestore = 0xF120;

// Found by this run and not mended yet ("Class.MESSAGE (victim)"): their cases are not run, so that the others are.
const std::vector<std::string> kHookMessagesNotMendedYet = {};

// The style manager of a styled application, reading the style the build wrote.
std::string MessageName(Cardinal AMsg) {
    static const std::map<Cardinal, const char*> names = {
        {WM_PAINT, "WM_PAINT"}, {WM_ERASEBKGND, "WM_ERASEBKGND"}, {WM_SETFOCUS, "WM_SETFOCUS"},
        {WM_KILLFOCUS, "WM_KILLFOCUS"}, {WM_MOUSELEAVE, "WM_MOUSELEAVE"}, {CM_MOUSELEAVE, "CM_MOUSELEAVE"},
        {CM_MOUSEENTER, "CM_MOUSEENTER"}, {WM_NCPAINT, "WM_NCPAINT"}, {WM_NCACTIVATE, "WM_NCACTIVATE"},
        {WM_NCCALCSIZE, "WM_NCCALCSIZE"}, {WM_NCHITTEST, "WM_NCHITTEST"}, {WM_SETTEXT, "WM_SETTEXT"},
        {WM_SIZE, "WM_SIZE"}, {CM_DIALOGCHAR, "CM_DIALOGCHAR"}, {WM_THEMECHANGED, "WM_THEMECHANGED"},
        {WM_SYSCOMMAND, "WM_SYSCOMMAND"}, {WM_MOUSEMOVE, "WM_MOUSEMOVE"}, {WM_LBUTTONDOWN, "WM_LBUTTONDOWN"},
        {WM_LBUTTONUP, "WM_LBUTTONUP"}, {WM_LBUTTONDBLCLK, "WM_LBUTTONDBLCLK"}, {WM_KEYDOWN, "WM_KEYDOWN"},
        {WM_KEYUP, "WM_KEYUP"}, {CN_NOTIFY, "CN_NOTIFY"}, {WM_COMMAND, "WM_COMMAND"}, {CN_COMMAND, "CN_COMMAND"},
        {WM_VSCROLL, "WM_VSCROLL"}, {WM_HSCROLL, "WM_HSCROLL"}, {cWmParentNotify, "WM_PARENTNOTIFY"},
        {cWmNcMouseMove, "WM_NCMOUSEMOVE"}, {cWmNcLButtonDown, "WM_NCLBUTTONDOWN"}, {cWmNcLButtonUp, "WM_NCLBUTTONUP"},
        {CM_ENABLEDCHANGED, "CM_ENABLEDCHANGED"}, {CM_COLORCHANGED, "CM_COLORCHANGED"},
        {CM_FONTCHANGED, "CM_FONTCHANGED"}, {CM_TEXTCHANGED, "CM_TEXTCHANGED"}, {CM_CHILDKEY, "CM_CHILDKEY"},
        {WM_CAPTURECHANGED, "WM_CAPTURECHANGED"}, {WM_CANCELMODE, "WM_CANCELMODE"}, {BM_SETSTYLE, "BM_SETSTYLE"},
        {EM_SETREADONLY, "EM_SETREADONLY"}, {TB_SETHOTITEM, "TB_SETHOTITEM"},
    };
    auto it = names.find(AMsg);
    if (it != names.end()) return it->second;
    char text[16];
    std::snprintf(text, sizeof text, "0x%04X", AMsg);
    return text;
}

// The hook class the engine makes for a control of the class: the one registered last for the class or its
// nearest registered ancestor; nil without one.
TClass HookClassOf(TClass AClass) {
    for (TClass c = AClass; c && c != &TControl::StaticClassInfo(); c = c->Parent)
        if (const std::vector<TStyleHookClass>* list = TCustomStyleEngine::RegisteredHooks(c))
            return list->empty() ? nullptr : list->back().HookClass;
    return nullptr;
}

// What a control is sent for each message: parameters its hook acts on (a context to paint into, a point on the
// control, a key, a notification), a few for the messages that carry a code.
struct TSent {
    WPARAM W;
    LPARAM L;
};

class CheckFreeingHandlersHookMessages : public TCheckHarness {
protected:
    void Started() override { fStyle.Apply(); }
    void Stopping() override { fStyle.Remove(); }
    void SetUp() override {
        TCheckHarness::SetUp();
        fFaceBitmap = std::make_unique<TBitmap>(200, 100);
        fNotify.hdr.code = BCN_DROPDOWN;
        fToolNotify.hdr.code = TBN_DROPDOWN;
        fToolNotify.iItem = 0;
    }
    void TearDown() override {
        fFaceBitmap.reset();
        TCheckHarness::TearDown();
    }

    TBuiltStyle fStyle;

    std::unique_ptr<TBitmap> fFaceBitmap;
    NMTOOLBAR fNotify, fToolNotify;

    std::vector<TSent> Sent(TWinControl* AControl, Cardinal AMsg) {
        const LPARAM dc = reinterpret_cast<LPARAM>(fFaceBitmap->Canvas()->Handle());
        const LPARAM middle = (LPARAM(AControl->Height() / 2 & 0xFFFF) << 16) | (AControl->Width() / 2 & 0xFFFF);
        TPoint screen(AControl->Width() / 2, AControl->Height() / 2);
        if (AControl->HandleAllocated()) ClientToScreen(AControl->Handle(), screen);
        const LPARAM onScreen = (LPARAM(screen.Y & 0xFFFF) << 16) | (screen.X & 0xFFFF);
        if ((AMsg >= 0x0132 && AMsg <= 0x0138) || (AMsg >= 0xBD32 && AMsg <= 0xBD38))
            return {{WPARAM(dc), 0}};
        switch (AMsg) {
        case WM_PAINT:
        case WM_ERASEBKGND: return {{WPARAM(dc), 0}, {0, 0}};
        case WM_NCPAINT: return {{0, dc}};
        case WM_NCHITTEST:
        case cWmNcMouseMove:
        case cWmNcLButtonDown:
        case cWmNcLButtonUp: return {{HTCLIENT, onScreen}};
        case WM_MOUSEMOVE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: return {{MK_LBUTTON, middle}};
        case WM_LBUTTONUP: return {{0, middle}};
        case WM_KEYDOWN:
        case WM_KEYUP: return {{VK_SPACE, 0}, {VK_RETURN, 0}};
        case CM_DIALOGCHAR: return {{u'z', 0x20000000}, {u'z', 0}};
        case CN_NOTIFY: return {{0, reinterpret_cast<LPARAM>(&fNotify)}, {0, reinterpret_cast<LPARAM>(&fToolNotify)}};
        case WM_COMMAND:
        case CN_COMMAND:
            return {{WPARAM(CBN_DROPDOWN) << 16, 0}, {WPARAM(CBN_SELCHANGE) << 16, 0},
                    {WPARAM(CBN_CLOSEUP) << 16, 0}, {WPARAM(BN_CLICKED) << 16, 0}};
        case WM_VSCROLL:
        case WM_HSCROLL: return {{SB_LINEDOWN, 0}, {SB_THUMBPOSITION, 0}};
        case WM_SIZE: return {{0, (LPARAM(AControl->Height()) << 16) | AControl->Width()}};
        case WM_SETTEXT: return {{0, reinterpret_cast<LPARAM>(u"Účet")}};
        case WM_NCACTIVATE: return {{0, 0}, {1, 0}};
        case WM_SYSCOMMAND: return {{cScRestore, 0}};
        case cWmParentNotify: return {{WM_CREATE, 0}};
        case BM_SETSTYLE: return {{BS_DEFPUSHBUTTON, 1}, {BS_PUSHBUTTON, 1}};
        default: return {{0, 0}};
        }
    }

    // Sends one message with each of its parameters to the stage's object while it lives; an error it raises is
    // the object's answer and ends only that send.
    void Send(TStage& AStage, Cardinal AMsg) {
        for (size_t k = 0;; ++k) {
            auto* control = dynamic_cast<TWinControl*>(AStage.Object());
            if (!control) return;
            const std::vector<TSent> sent = Sent(control, AMsg);
            if (k >= sent.size()) return;
            try {
                control->Perform(AMsg, sent[k].W, sent[k].L);
            } catch (const Exception&) {
                ++fRaised;
            }
        }
    }

    // A form is given a main menu whose first item is chosen by Alt+Z, with the styled bar made for it.
    static void Staged(TStage& AStage) {
        auto* form = dynamic_cast<TCustomForm*>(AStage.Object());
        if (!form) return;
        TMainMenu* menu = form->Menu();
        if (!menu) {
            menu = new TMainMenu(form);
            menu->Items()->Add(new TMenuItem(menu));
            AStage.Menus.push_back({u"Menu", menu});
            form->SetMenu(menu);
        }
        if (menu->Items()->Count() == 0) menu->Items()->Add(new TMenuItem(menu));
        menu->Items()->Items(0)->SetCaption(u"&Zavrieť");
        form->Perform(WM_NCCALCSIZE, 0, 0);
    }

    // The object's events and those of its menus: every one set with the same handler, which frees the victim
    // the first time any of them runs.
    static bool Arm(TStage& AStage, TTarget* ATarget, std::vector<std::string>* AUnset = nullptr) {
        bool any = false;
        for (const THandlerSite& e : MenuEvents(AStage, true)) {
            if (e.Set(AStage, ATarget)) any = true;
            else if (AUnset) AUnset->push_back(ToUtf8(e.Name));
        }
        return any;
    }

    void Check(TClass AClass, TClass AHook) {
        const std::vector<Cardinal> messages = TStyleHook::HandledMessages(AHook);
        // one pass with a recording handler on every event: the messages at which any runs
        std::vector<Cardinal> firing;
        {
            TEventCheck record;
            record.Hits.assign(1, 0);
            record.Handed.assign(1, false);
            TTarget target(&record, 0);
            TStage stage(AClass);
            Staged(stage);
            if (!dynamic_cast<TWinControl*>(stage.Object())) return;
            target.SetObject(stage.Object());
            if (!Arm(stage, &target)) return;
            record.Mode = TEventCheck::mRecord;
            for (Cardinal msg : messages) {
                if (!stage.ObjectAlive()) break;
                record.Hits[0] = 0;
                Send(stage, msg);
                if (record.Hits[0] > 0) firing.push_back(msg);
            }
            record.Mode = TEventCheck::mOff;
        }
        fMessages += messages.size();
        fFiring += firing.size();
        const std::vector<TVictim>& all = Victims();
        for (Cardinal msg : firing)
            for (size_t v = 0; v < 2; ++v) { // the object, its form
                const std::string label = ToUtf8(AClass->Name) + "." + MessageName(msg) + " (" + all[v].Name + ")";
                if (std::find(kHookMessagesNotMendedYet.begin(), kHookMessagesNotMendedYet.end(), label) !=
                        kHookMessagesNotMendedYet.end() ||
                    fSkipped.count(label)) {
                    fNotMended.insert(label);
                    continue;
                }
                TEventCheck check;
                // the target outlives the stage, whose end may still run a handler
                TTarget target(&check, 0);
                {
                    TStage stage(AClass);
                    Staged(stage);
                    TComponent* victim = all[v].Pick(stage);
                    // a form's form is the form: no second case
                    if (!victim || (v == 1 && victim == stage.Object())) continue;
                    if (fTrace) std::cerr << "case " << label << std::endl;
                    target.SetObject(stage.Object());
                    Arm(stage, &target);
                    check.Victim = victim;
                    const TSurvival victimAlive(victim);
                    check.VictimAlive = victimAlive;
                    check.Armed = 0;
                    check.FreeAt = 1;
                    check.Mode = TEventCheck::mFree;
                    Send(stage, msg);
                    // what is left of the stage takes the rest of its messages too
                    for (Cardinal rest : messages)
                        if (rest != msg) Send(stage, rest);
                    check.Mode = TEventCheck::mOff;
                    ++fCases;
                    if (check.Fired) ++fFreed;
                    if (check.Fired && victimAlive) fFindings.push_back(label + ": the freed object still answers");
                }
                if (!KeyReachesTheFormAside())
                    fFindings.push_back(label + ": a key sent to another form did not reach it afterwards");
            }
    }

    void Run(size_t AShard, size_t AShards) {
        const auto started = std::chrono::steady_clock::now();
        size_t index = 0, classes = 0;
        std::map<std::string, std::pair<TClass, std::string>> hooks; // hook class: the classes walked with it
        const char* only = std::getenv("KB_CHECK_CLASS");
        for (TClass cls : GetRegisteredClasses()) {
            if (!cls->InheritsFrom(TWinControl::StaticClassInfo()) || !Creatable(cls)) continue;
            TClass hook = HookClassOf(cls);
            if (!hook) continue;
            if (only ? ToUtf8(cls->Name) != only || AShard != 0 : index++ % AShards != AShard) continue;
            ++classes;
            hooks[ToUtf8(hook->Name)].first = hook;
            hooks[ToUtf8(hook->Name)].second += " " + ToUtf8(cls->Name);
            if (fTrace) std::cerr << "class " << ToUtf8(cls->Name) << std::endl;
            try {
                Check(cls, hook);
            } catch (const Exception& e) {
                fFindings.push_back(ToUtf8(cls->Name) + ": cannot be staged: " + ToUtf8(e.Message()));
            }
        }
        std::string findings;
        for (const std::string& f : fFindings) findings += "\n  " + f;
        EXPECT_TRUE(findings.empty()) << "findings:" << findings;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
        std::cout << "hooks' messages: classes " << classes << ", messages sent " << fMessages
                  << ", messages that ran a handler " << fFiring << ", freeing cases " << fCases << " (freed in "
                  << fFreed << "), sends raised " << fRaised << ", " << ms << " ms\nhooks and their classes:";
        for (const auto& [name, hook] : hooks)
            std::cout << "\n  " << name << " (" << TStyleHook::HandledMessages(hook.first).size()
                      << " messages):" << hook.second;
        std::cout << "\nfound and not mended yet: " << fNotMended.size() << "\n";
    }

    std::vector<std::string> fFindings;
    std::set<std::string> fNotMended;
    size_t fMessages = 0, fFiring = 0, fCases = 0, fFreed = 0, fRaised = 0;
};

// In parts, each a process of its own beside the others.
constexpr size_t kHookShards = 2;
TEST_F(CheckFreeingHandlersHookMessages, Part1) { Run(0, kHookShards); }
TEST_F(CheckFreeingHandlersHookMessages, Part2) { Run(1, kHookShards); }

} // namespace hookmessages
