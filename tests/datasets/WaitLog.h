// A wait window for tests that records what it is told: captions with their texts, texts and stops.
#pragma once

#include <vector>

#include "controls/uQxWaitWin.h"

namespace wait_log_test {

class TWaitLog : public TInterfacedObject, public IQxWaitWinObject {
    QX_CLASS(TWaitLog, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxWaitWinObject)
public:
    std::vector<String> Log;
    void Start(const String& ACaption, const String& AText, Integer, Integer) override { Log.push_back(ACaption + u" | " + AText); }
    void Stop(Integer) override { Log.push_back(u"stop"); }
    void StopAll() override {}
    void Break() override {}
    void UnBreak() override {}
    void SetText(const String& AText) override { Log.push_back(AText); }
    void SetMax(Integer) override {}
    void Reset() override {}
    bool StepIt() override { return true; }
};

} // namespace wait_log_test
