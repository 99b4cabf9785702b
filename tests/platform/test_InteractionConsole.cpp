// Console answering of the interaction hook: switched on by KB_INTERACTIVE=1, and even then a question is
// refused when nobody sits at a terminal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include "platform/rtl/Interaction.h"

namespace {

// Switches console answering off and removes the variable however the test ends, also by a skip or
// an exception, so neither carries over into the next test.
struct ConsoleGuard {
    ~ConsoleGuard() {
        SetConsoleInteraction(false);
        ::unsetenv("KB_INTERACTIVE");
    }
};

} // namespace

TEST(InteractionConsole, EnabledOnlyByTheEnvironmentValueOne) {
    ConsoleGuard guard;
    const struct {
        const char* Value;
        bool Enabled;
    } cases[] = {{nullptr, false}, {"0", false}, {"yes", false}, {"", false}, {"1", true}};
    for (const auto& c : cases) {
        // Each row starts switched off, so a true result can come only from
        // InitializeConsoleInteraction reading the variable.
        SetConsoleInteraction(false);
        if (c.Value) ::setenv("KB_INTERACTIVE", c.Value, 1);
        else ::unsetenv("KB_INTERACTIVE");
        InitializeConsoleInteraction();
        EXPECT_EQ(ConsoleInteraction(), c.Enabled) << (c.Value ? c.Value : "(unset)");
    }
}

TEST(InteractionConsole, WithoutATerminalTheQuestionIsStillRefused) {
    if (::isatty(STDIN_FILENO)) GTEST_SKIP() << "stdin is a terminal here";
    ConsoleGuard guard;
    // The switch is set directly, without the environment, so the refusal below comes from the
    // lack of a terminal.
    SetConsoleInteraction(true);
    TInteractionQuestion q;
    q.Caption = u"Potvrdenie";
    q.Text = u"Súbor už existuje - má byť prepísaný?";
    q.Buttons = 4;
    EXPECT_THROW(AskInteraction(q), ENonInteractive);
}

TEST(InteractionConsole, AnInstalledScriptStillAnswersFirst) {
    ConsoleGuard guard;
    SetConsoleInteraction(true);
    TInteractionScript script;
    script.Answer(mrNo);
    SetInteractionScript(&script);
    TInteractionQuestion q;
    q.Buttons = 3;
    EXPECT_EQ(AskInteraction(q), mrNo);
    // The script is a local object installed by address, and ConsoleGuard does not uninstall it,
    // so it must be taken out before it is destroyed.
    SetInteractionScript(nullptr);
}
