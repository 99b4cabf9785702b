// The surroundings of the checks that drive the staged classes through the freeing check's steps: the module
// started, the platform's classes the checks walk registered for the length of the test, a form aside whose
// edit a key must still reach, a popup menu's first items chosen as it pops up, the errors that messages end in
// counted as the application hears them, and the cases a run leaves out (KB_CHECK_SKIP) or names (KB_CHECK_TRACE).
#pragma once

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "FreeingCheck.h"
#include "ModuleStartupFixture.h"
#include "platform/rtl/Survival.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"

class TCheckHarness : public ModuleStartupTest {
protected:
    void SetUp() override {
        ModuleStartupTest::SetUp();
        Started();
        for (const freeing::TAlsoWalked& w : freeing::kAlsoWalked)
            if (!GetClass(w.Class->Name)) {
                w.Register();
                fRegistered.push_back(w.Class);
            }
        fAside = new TForm(nullptr);
        fAside->SetBounds(700, 0, 200, 100);
        fAsideEdit = new TEdit(fAside);
        fAsideEdit->SetParent(fAside);
        fAsideEdit->SetBounds(8, 8, 120, 23);
        // a menu that pops up has each of its first items chosen, as a user may choose any
        SetPopupMenuHook([](TPopupMenu* AMenu, const TPoint&) {
            TSurvival alive(AMenu);
            for (Integer i = 0; alive && i < AMenu->Items()->Count() && i < 6; ++i) {
                TMenuItem* item = AMenu->Items()->Items(i);
                if (item->Count() == 0 && item->Visible() && item->Enabled()) item->Click();
            }
        });
        // an error a message ends in reaches the application's handler, as in the message loop
        SetApplicationOnException(TExceptionEvent(&fErrors, &TErrors::Heard));
    }
    void TearDown() override {
        SetApplicationOnException(TExceptionEvent());
        SetPopupMenuHook(nullptr);
        delete fAside;
        fAside = nullptr;
        fAsideEdit = nullptr;
        // the other tests of the program walk the registry as the module leaves it
        for (TClass c : fRegistered) UnRegisterClass(c);
        fRegistered.clear();
        Stopping();
        ModuleStartupTest::TearDown();
    }
    // What a check sets up once the module has started, before anything is staged, and takes down last.
    virtual void Started() {}
    virtual void Stopping() {}

    // Whether a key sent to the edit of the form aside reaches it: the program still runs.
    bool KeyReachesTheFormAside() {
        fAside->Show();
        fAsideEdit->SetText(String());
        fAsideEdit->SetFocus();
        SendMessage(fAsideEdit->Handle(), WM_CHAR, u'z', 0);
        return fAsideEdit->Text() == u"z";
    }

    struct TErrors : TObject {
        size_t Count = 0;
        void Heard(TObject*, Exception*) { ++Count; }
    } fErrors;

    TForm* fAside = nullptr;
    TEdit* fAsideEdit = nullptr;
    std::vector<TClass> fRegistered;
    // KB_CHECK_TRACE names each class and case on the error stream as it starts: where a run stops, the last
    // line says what stopped it
    const bool fTrace = std::getenv("KB_CHECK_TRACE") != nullptr;
    // KB_CHECK_SKIP names a file of cases ("Class.Event", a line each) also left out
    const std::set<std::string> fSkipped = [] {
        std::set<std::string> cases;
        if (const char* path = std::getenv("KB_CHECK_SKIP")) {
            std::ifstream in(path);
            for (std::string line; std::getline(in, line);)
                if (!line.empty()) cases.insert(line);
        }
        return cases;
    }();
};
