/*
 * Runs the message, input, choice, modal and file-overwrite dialogs with nobody at the screen. A
 * test queues answers in the interaction script, calls a dialog function, then checks both the
 * result and the questions the script recorded. Answers are taken in the order they were queued,
 * and a dialog that finds none throws. The fixture installs the script before each test and gives
 * each test its own folder, so the file tests can check what is really on disk.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "controls/uQCLDialogs.h"
#include "controls/uQxInputDialog.h"
#include "platform/rtl/Classes.h"
#include "runtime/uCoreUtils.h"

namespace {

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override {
        InitializeQCLDialogs();
        SetInteractionScript(&fScript);
        SetApplicationTitle(u"Kelvara");
        // The process id and the test's name both go into the folder name, so tests running at the
        // same time in separate processes do not share files.
        fDir = std::filesystem::temp_directory_path() /
               ("qcldialogs_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(fDir);
    }
    void TearDown() override {
        // The script was handed over by address and is a member of this fixture, so the pointer is
        // cleared before the fixture is destroyed.
        SetInteractionScript(nullptr);
        FinalizeQCLDialogs();
        SetApplicationTitle(String());
        std::filesystem::remove_all(fDir);
    }
    String Path(const char* name) { return FromUtf8((fDir / name).string()); }
    // A file that cannot be opened also reads as an empty string, so an empty result alone does
    // not prove that the file exists.
    static std::string Content(const String& path) {
        std::ifstream in(ToUtf8(path), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void Write(const String& path, const std::string& text) {
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // text is on disk before the code under test opens the file.
        std::ofstream(ToUtf8(path), std::ios::binary) << text;
    }

    TInteractionScript fScript;
    std::filesystem::path fDir;
};

TEST_F(Dialogs, MessageBoxAnswersFromTheScript) {
    fScript.Answer(mrNo);
    EXPECT_EQ(ShowMsgBox(u"Cap", u"Text?", QRLMessageBox::mdWarning, QRLMessageBox::mdbYesNo, 2, 0, nullptr, true, 0),
              mrNo);
    const auto asked = fScript.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Kind, TInteractionKind::ikMessageBox);
    EXPECT_EQ(asked[0].Caption, u"Cap");
    EXPECT_EQ(asked[0].Text, u"Text?");
    EXPECT_EQ(asked[0].MsgType, QRLMessageBox::mdWarning);
    EXPECT_EQ(asked[0].Buttons, QRLMessageBox::mdbYesNo);
    EXPECT_EQ(asked[0].DefaultButton, 2);
    EXPECT_TRUE(asked[0].WithBeep);
}

TEST_F(Dialogs, InputAndChoiceDialogsTellWhatTheyAskFor) {
    // OK with a typed text, OK without one (the offered text stays), Cancel (the value stays too)
    fScript.Answer(mrOk);
    // The text belongs to the OK queued just before it and is no answer of its own: these four
    // calls serve three dialogs.
    fScript.AnswerText(u"XY");
    fScript.Answer(mrOk);
    fScript.Answer(mrCancel);
    String label = u"0000";
    EXPECT_TRUE(QxInputDialog(nullptr, u"Parametre", u"Označenie:", label, 0, 0, 3, 0, 0));
    EXPECT_EQ(label, u"XY");
    EXPECT_TRUE(QxInputDialog(nullptr, u"Parametre", u"Označenie:", label, 0, 0, 0, 0, 0));
    EXPECT_EQ(label, u"XY");
    EXPECT_FALSE(QxInputDialog(nullptr, u"Parametre", u"Označenie:", label, 0, 0, 0, 0, 0));
    EXPECT_EQ(label, u"XY");
    // a choice is answered with the item's index; anything outside the items is no choice
    fScript.Answer(1);
    fScript.Answer(5);
    EXPECT_EQ(QxChoiceDialog(nullptr, u"Voľba", {u"Tuzemský", u"Zahraničný"}, 0, 0, u"hint"), 1);
    // With two items the valid indexes are 0 and 1, so the queued 5 gives -1.
    EXPECT_EQ(QxChoiceDialog(nullptr, u"Voľba", {u"Tuzemský", u"Zahraničný"}, 0, 0, u"hint"), -1);
    const auto asked = fScript.Questions();
    // Three inputs and two choices: the cancelled input and the out-of-range choice are recorded
    // too, which puts the first choice at index 3.
    ASSERT_EQ(asked.size(), 5u);
    EXPECT_EQ(asked[0].Input, TInteractionInput::iiText);
    // The question keeps the value as it was offered, although label has since become XY.
    EXPECT_EQ(asked[0].Value, u"0000");
    EXPECT_EQ(asked[0].Text, u"Označenie:\r\n0000");
    EXPECT_EQ(asked[3].Input, TInteractionInput::iiChoice);
    EXPECT_EQ(asked[3].Items, (std::vector<String>{u"Tuzemský", u"Zahraničný"}));
    EXPECT_EQ(asked[3].DefaultButton, 0);
}

TEST_F(Dialogs, SimpleMessageUsesTitleInformationAndOk) {
    fScript.Answer(mrOk);
    fScript.Answer(mrOk);
    ShowSimpleMsg(u"Hotovo", nullptr);
    ShowMsg(u"C", u"T", QRLMessageBox::mdError, nullptr, false, 0);
    const auto asked = fScript.Questions();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Caption, u"Kelvara");
    EXPECT_EQ(asked[0].MsgType, QRLMessageBox::mdInformation);
    EXPECT_EQ(asked[0].Buttons, QRLMessageBox::mdbOk);
    EXPECT_EQ(asked[0].DefaultButton, 0);
    EXPECT_FALSE(asked[0].WithBeep);
    EXPECT_EQ(asked[1].MsgType, QRLMessageBox::mdError);
}

TEST_F(Dialogs, ModalFormIsAQuestionToo) {
    // A plain component is enough here, as the script answers in place of a window; its name
    // serves as the recorded caption.
    TComponent form;
    form.SetName(u"FormExport");
    fScript.Answer(mrOk);
    EXPECT_EQ(ShowModalForm(&form, nullptr), mrOk);
    const auto asked = fScript.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Kind, TInteractionKind::ikModalDialog);
    EXPECT_EQ(asked[0].Caption, u"FormExport");
    EXPECT_THROW(ShowModalForm(nullptr, nullptr), EAssertionFailed);
}

TEST_F(Dialogs, NobodyToAnswerRefuses) {
    // An installed script with no answers and no script at all end in the same exception, so a
    // message does not wait for a user.
    EXPECT_THROW(ShowSimpleMsg(u"x", nullptr), ENonInteractive); // the script has no answer left
    SetInteractionScript(nullptr);
    EXPECT_THROW(ShowSimpleMsg(u"x", nullptr), ENonInteractive);
}

// Throws the text it is given, which lets the test read it and stops the message before the
// question is asked.
void RefuseWindows(const String& AText) { throw EAbort(AText); }

TEST_F(Dialogs, CanShowWindowCheckSeesTheTextFirst) {
    QCLMessageBox::SetCanShowWindowCheck(&RefuseWindows);
    // With an answer ready, a message that skipped the check would return normally and reach
    // ADD_FAILURE.
    fScript.Answer(mrOk);
    try {
        ShowMsg(u"Cap", u"Text", QRLMessageBox::mdError, nullptr, false, 0);
        ADD_FAILURE();
    } catch (const EAbort& e) {
        EXPECT_EQ(e.Message(), u"Cap: Text\r\n");
    }
    // The check is set on the class, not on the fixture, so it is cleared here before other tests
    // show messages.
    QCLMessageBox::SetCanShowWindowCheck(nullptr);
    EXPECT_TRUE(fScript.Questions().empty());
}

TEST_F(Dialogs, CreateFileConfirmedMissingFileAsksNothing) {
    const String name = Path("new.txt");
    // The result is used as a POSIX file descriptor, open for writing, which the caller has to
    // close.
    const NativeInt h = CreateFileConfirmed(name, u"Prepísať?", nullptr);
    ASSERT_GE(h, 0);
    ASSERT_EQ(::write(static_cast<int>(h), "abc", 3), 3);
    ::close(static_cast<int>(h));
    EXPECT_TRUE(fScript.Questions().empty());
    EXPECT_EQ(Content(name), "abc");
}

TEST_F(Dialogs, CreateFileConfirmedYesTruncates) {
    const String name = Path("old.txt");
    Write(name, "old content");
    fScript.Answer(mrYes);
    const NativeInt h = CreateFileConfirmed(name, u"Súbor existuje.", nullptr);
    ASSERT_GE(h, 0);
    ::close(static_cast<int>(h));
    // Nothing was written through the handle, so the old text was cut by the opening itself.
    EXPECT_EQ(Content(name), "");
    const auto asked = fScript.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Caption, u"Kelvara");
    EXPECT_EQ(asked[0].Text, u"Súbor existuje.");
    EXPECT_EQ(asked[0].MsgType, QRLMessageBox::mdConfirm);
    EXPECT_EQ(asked[0].Buttons, QRLMessageBox::mdbYesNo);
    EXPECT_EQ(asked[0].DefaultButton, 2);
    EXPECT_FALSE(asked[0].WithBeep);
}

TEST_F(Dialogs, CreateFileConfirmedNoOrNobodyKeepsTheFile) {
    const String name = Path("keep.txt");
    Write(name, "keep");
    fScript.Answer(mrNo);
    EXPECT_THROW(CreateFileConfirmed(name, u"?", nullptr), EAbort);
    fScript.Answer(mrCancel); // not a Yes either
    EXPECT_THROW(CreateFileConfirmed(name, u"?", nullptr), EAbort);
    SetInteractionScript(nullptr);
    // A refusal by the user is EAbort, while having nobody to ask is ENonInteractive; in both
    // cases the file has not been truncated.
    EXPECT_THROW(CreateFileConfirmed(name, u"?", nullptr), ENonInteractive);
    EXPECT_EQ(Content(name), "keep");
}

TEST_F(Dialogs, CreateFileConfirmedUncreatableGivesMinusOne) {
    // The missing parent folders are not created. A failed creation is reported by the return
    // value, unlike a refusal, which throws.
    EXPECT_EQ(CreateFileConfirmed(Path("missing/sub/x.txt"), u"?", nullptr), -1);
    // a folder is no existing file: no question, and it cannot be created as a file
    EXPECT_EQ(CreateFileConfirmed(FromUtf8(fDir.string()), u"?", nullptr), -1);
    EXPECT_TRUE(fScript.Questions().empty());
}

} // namespace
