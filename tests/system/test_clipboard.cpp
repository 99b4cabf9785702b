// Clipboard work with retries and the diagnostic of a busy clipboard; the shared constant tables.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/SysInfo.h"
#include "system/Core.System.h"
#include "system/uConsts.h"

using namespace std::chrono;

// DoClipboard runs the callable, and when that raises EClipboardException it pauses and runs it
// again, so a callable must bear being repeated. Here runs 1 and 2 fail and run 3 returns, which
// ends the loop with calls at 3.
TEST(DoClipboard, RetriesUntilTheWorkSucceeds) {
    int calls = 0;
    const auto start = steady_clock::now();
    Utils::DoClipboard([&] {
        if (++calls <= 2) throw EClipboardException(u"Cannot open clipboard: busy");
    });
    EXPECT_EQ(calls, 3);
    // The bound is 10 ms under the nominal 200 ms to absorb clock rounding. There is no upper
    // bound, because a loaded machine can stretch the pauses.
    EXPECT_GE(duration_cast<milliseconds>(steady_clock::now() - start).count(), 190); // two pauses of 100 ms
}

TEST(DoClipboard, GivesUpAfterSixFailuresWithTheDiagnostic) {
    int calls = 0;
    try {
        Utils::DoClipboard([&] {
            ++calls;
            throw EClipboardException(u"Cannot open clipboard: try " + IntToStr(calls));
        });
        FAIL() << "no exception";
    } catch (const EClipboard& e) {
        // The text carries the last failure, try 6, and not the first. The two closing lines are
        // the forms used when no window blocks the clipboard and nobody owns it.
        EXPECT_EQ(e.Message(), u"Chyba pri prístupe k schránke: \r\nCannot open clipboard: try 6\r\n"
                               u"Schránka nie je blokovaná\r\nSchránka nemá vlastníka");
    }
    EXPECT_EQ(calls, 6);
}

// Only the clipboard exception is retried: another type leaves DoClipboard unchanged after a
// single run.
TEST(DoClipboard, OtherExceptionsPassAtOnce) {
    int calls = 0;
    EXPECT_THROW(Utils::DoClipboard([&] {
        ++calls;
        throw EConvertError(u"bad");
    }),
                 EConvertError);
    EXPECT_EQ(calls, 1);
}

// The real clipboard held by another thread: the work waits for it, or names the thread's window and this
// program when it is held too long.
TEST(DoClipboard, ABusyClipboardIsWaitedForOrNamed) {
    std::atomic<int> step{0};
    std::atomic<int> holdMs{250};
    HWND holderWindow = 0;
    // The holder stores step only after it has opened the clipboard, written the text and noted
    // its window. The main thread spins on step, so it finds the clipboard held and can read the
    // plain variable holderWindow.
    auto hold = [&] {
        TClipboard clip;
        clip.Open();
        clip.SetAsText(u"from the holder");
        holderWindow = ClipboardUtilWindow();
        step = 1;
        std::this_thread::sleep_for(milliseconds(holdMs.load()));
        clip.Close();
    };
    std::thread t1(hold);
    while (step != 1) std::this_thread::yield();
    TClipboard mine;
    String text;
    int calls = 0;
    // With a hold of 250 ms and pauses of 100 ms, the runs fall at about 0, 100, 200 and 300 ms,
    // so the fourth usually succeeds. The checks accept 2 to 6 to allow for scheduling.
    Utils::DoClipboard([&] {
        ++calls;
        text = mine.AsText();
    });
    t1.join();
    EXPECT_EQ(text, u"from the holder");
    EXPECT_GE(calls, 2);
    EXPECT_LE(calls, 6);

    // Must be reset before the second holder starts, or the spin below would pass at once on the 1
    // left by the first.
    step = 0;
    // Six runs with 100 ms between them span about half a second, so a hold of 1500 ms outlasts
    // them all.
    holdMs = 1500;
    std::thread t2(hold);
    while (step != 1) std::this_thread::yield();
    String message;
    try {
        Utils::DoClipboard([&] { mine.SetAsText(u"mine"); });
    } catch (const EClipboard& e) {
        message = e.Message();
    }
    t2.join();
    char exe[2000];
    // readlink writes no terminating zero, so the returned length bounds the string.
    const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
    const String image = FromUtf8(std::string(exe, static_cast<size_t>(n)));
    const String hwnd = Format(u"%x", {static_cast<UInt64>(holderWindow)});
    // One thread of this program both blocks and owns the clipboard, so the same window and image
    // appear in both lines.
    EXPECT_EQ(message, u"Chyba pri prístupe k schránke: \r\nCannot open clipboard: " + SysErrorMessage(EBUSY) +
                           u"\r\nSchránku blokuje okno: TPUtilWindow (hwnd $" + hwnd + u", proces " + image +
                           u")\r\nVlastník schránky: " + image + u" (hwnd $" + hwnd + u")");
    // The failed SetAsText left the holder's text in place.
    EXPECT_EQ(mine.AsText(), u"from the holder");
}

TEST(Consts, TablesAreFilledAtStartAndReleasedAtEnd) {
    InitializeuConsts();
    EXPECT_EQ(QxFolderNames[2], u"UserDefinedForms");
    EXPECT_EQ(QxDataTypeCaptions[1], u"Celé číslo");
    EXPECT_EQ(QxDataTypeCaptions[8], u"Dlhý text");
    EXPECT_EQ(QxStatementFileActions[1], u"Presunúť do vybranej zložky");
    EXPECT_EQ(QxFieldTypeNames[0], u"ftUnknown");
    EXPECT_EQ(QxFieldTypeNames[24], u"ftWideString");
    EXPECT_EQ(QxFieldTypeNames[49], u"ftTimeStampOffset");
    EXPECT_EQ(QxFieldTypeNames[51], u"ftSingle");
    EXPECT_EQ(QxTaxCorrectionKinds[4], u"Dodatočná oprava základu dane pri nedobytných pohľadávkach");
    EXPECT_EQ(QxUndeterminedTaxCorrectionKind[0], u"Neurčený");
    EXPECT_EQ(QxTaxCorrectionCodes[0], u"");
    EXPECT_EQ(QxTaxCorrectionCodes[6], u"ONP46");
    EXPECT_EQ(QxTaxCorrectionCodes2[2], u"DPH0");
    EXPECT_EQ(QxReportingKinds[2], u"Zmena odberateľa");
    EXPECT_EQ(QxReportingKinds2[2], u"Vrátenie alebo oprava");
    EXPECT_EQ(QxFixedLoginName.size(), 13u);
    EXPECT_EQ(QxFixedIdentifier.size(), 13u);
    // Finding no character outside the set means that the identifier has only hexadecimal digits
    // and hyphens.
    EXPECT_EQ(QxFixedIdentifier.find_first_not_of(u"0123456789ABCDEFabcdef-"), String::npos);
    EXPECT_EQ(QxFixedIdentifier2, QxFixedIdentifier);
    // After this call the tables can still be indexed, but their strings read as empty.
    FinalizeuConsts();
    EXPECT_EQ(QxFolderNames[0], u"");
    EXPECT_EQ(QxFieldTypeNames[51], u"");
    EXPECT_EQ(QxFixedLoginName, u"");
}
