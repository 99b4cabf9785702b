// The roads by which the focus leaves a control that holds an editor of its own, for the tests of such
// controls: a control of the same form clicked, Tab in the editor, a control of another form.
#pragma once

#include <functional>
#include <vector>

#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/Forms.h"

class TFocusRoads : public TObject {
public:
    struct TRoad {
        const char* Name;
        std::function<void()> Leave;
        TWinControl* To;
    };
    // AOther: a control of the same form (clicked at AClickAt); ATab sends Tab to the editor; AElsewhere: a
    // control of ASecond, another form.
    TFocusRoads(TWinControl* AOther, const std::function<void()>& ATab, TForm* ASecond, TWinControl* AElsewhere,
                LPARAM AClickAt = 0) {
        fRoads = {
            {"another control clicked", [=] { SendMessage(AOther->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, AClickAt); },
             AOther},
            {"Tab", ATab, AOther},
            {"another form", [=] { ASecond->Show(); AElsewhere->SetFocus(); }, AElsewhere},
        };
        // an error of a road that is a message reaches the application's handler, as in the message loop
        SetApplicationOnException(TExceptionEvent(this, &TFocusRoads::Heard));
    }
    ~TFocusRoads() override { SetApplicationOnException(TExceptionEvent()); }
    const std::vector<TRoad>& Roads() const { return fRoads; }
    // The error ALeave ends in, raised or handed to the application's handler; empty for none.
    String ErrorOf(const std::function<void()>& ALeave) {
        fShown.clear();
        try {
            ALeave();
        } catch (const Exception& e) {
            return e.Message();
        }
        return fShown.empty() ? String() : fShown.back();
    }

private:
    void Heard(TObject*, Exception* AError) { fShown.push_back(AError->Message()); }
    std::vector<TRoad> fRoads;
    std::vector<String> fShown;
};
