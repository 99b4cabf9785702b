// The lines of a list box or a combo box's list, whose selection belongs to its line.
#pragma once

#include <functional>
#include <utility>

#include "platform/rtl/StringList.h"

// Tells its list which line went (-1: all of them) after lines are removed, so that the selection goes with its
// line and stays on its line when lines before it go.
class TListLines final : public TStringList {
public:
    explicit TListLines(std::function<void(Integer)> ARemoved) : fRemoved(std::move(ARemoved)) {}
    void Clear() override {
        TStringList::Clear();
        fRemoved(-1);
    }
    void Delete(Integer AIndex) override {
        TStringList::Delete(AIndex);
        fRemoved(AIndex);
    }

    // The selected line's index after line ARemoved went (-1: all): -1 when it went itself.
    static Integer IndexAfterRemoval(Integer ASelected, Integer ARemoved) {
        if (ARemoved < 0 || ASelected == ARemoved) return -1;
        return ASelected > ARemoved ? ASelected - 1 : ASelected;
    }

private:
    std::function<void(Integer)> fRemoved;
};
