// Families judged by their text: what each call leaves of a family of five written as text.
#pragma once

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "platform/rtl/SysUtils.h"

namespace family_lines {

// A family written as text: each of the five (r root, p parent, s self, c child, d deepest) is one letter in
// it, and "!" marks a link that points elsewhere, a ring or a runaway.
struct TTextLine {
    std::function<std::string()> Text;
    std::function<void(int AWho)> Call; // AWho: 0 self, 1 parent, 2 root, 3 child, 4 deepest, 5 nil
    std::function<void()> Free;
    ~TTextLine() {
        if (Free) Free();
    }
};

enum TTextDoes { tNothing, tMovesIt, tEndsSound };

struct TTextRow {
    const char* Class;
    const char* Member;
    std::function<std::unique_ptr<TTextLine>()> Make;
    TTextDoes Does[6];
};

inline std::string JudgeText(TTextLine& ALine, int AWho, TTextDoes ADoes) {
    auto read = [&] {
        try {
            return ALine.Text();
        } catch (const Exception& e) {
            return "!unreadable: " + ToUtf8(e.Message());
        }
    };
    const std::string before = read();
    bool raised = false;
    try {
        ALine.Call(AWho);
    } catch (const Exception&) {
        raised = true;
    }
    const std::string after = read();
    if (after.find('!') != std::string::npos) return "unsound: " + before + " -> " + after;
    if ((raised || ADoes == tNothing) && after != before)
        return std::string(raised ? "refused, yet changed: " : "changed: ") + before + " -> " + after;
    if (!raised && ADoes == tMovesIt)
        for (char c : std::string("rpscd"))
            if (std::count(after.begin(), after.end(), c) != 1)
                return std::string("a node left the tree or came twice: ") + before + " -> " + after;
    return {};
}

// A virtual tree with its hidden root as r: r > p > s > c > d; s moved to each one, as the last child or
// before it (in a file of its own: the tree's names clash with the floats' unit).
std::unique_ptr<TTextLine> VirtualTreeLine(bool AInsertBefore);

// The entities of a script r > p > s > c > d; s given each one as its parent (in a file of its own: the
// parser's names clash with the application's).
std::unique_ptr<TTextLine> EntityLine();

} // namespace family_lines
