// The framework's message box: its buttons and default answer, its layout, the keys it answers, the "Viac"
// button, the copy to the clipboard, the wait window in its caption and QCLMessageBox around it.
#include <atomic>
#include <fstream>
#include <thread>

#include "ControlsFixture.h"
#include "controls/iImageListACe.h"
#include "controls/iQCLFileDialogs.h"
#include "controls/iQCLMessageBox.h"
#include "controls/uImageListACe.h"
#include "controls/uModalDialog.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLDialogs.h"
#include "controls/uQCLImage.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLMessageBoxForm.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLSpeedButton.h"
#include "frame/uParentForms.h"
#include "persist/uParamsStream.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/FileUtils.h"
#include "platform/rtl/SysInfo.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uZelvorStylesACe.h"

namespace {

using MB = QRLMessageBox;
// Box parameters are a bit set, with one bit per mdp value.
constexpr MB::TMsgDlgParams cHelp = 1 << MB::mdpHelp;

// Boxes are answered by a script: a test queues keys and clicks in fForms, then calls Show, which
// plays them while the modal box is up. The steps must be queued first, because Show returns only
// once the box has been answered.
class MessageBoxTest : public ControlsFixture {
protected:
    // The user interface's context as the GUI project leaves it: the style manager (no style loaded) and
    // the named image lists.
    void SetUp() override {
        ControlsFixture::SetUp();
        UseStyledInterface();
        // The shift state lies outside the fixture, so it is cleared here and in TearDown; a Ctrl
        // or Alt left by a test that stopped early would change the keys of the next one.
        SetKeyboardShiftState(0);
        SetFormScript(&fForms);
    }
    void TearDown() override {
        SetKeyboardShiftState(0);
        // The script is a member of this fixture, so it is unhooked before the fixture goes.
        SetFormScript(nullptr);
        ControlsFixture::TearDown();
    }
    // Builds the form without showing it, as a confirmation with help context 0. Tests that need
    // another type or context construct the form themselves.
    static std::unique_ptr<TQCLMessageBoxForm> Box(const String& AText, MB::TMsgDlgButtons AButtons,
                                                    Integer ADefault = 0, MB::TMsgDlgParams AParams = 0,
                                                    const String& AAdvanced = String(),
                                                    const String& ACaption = u"Otázka") {
        return std::make_unique<TQCLMessageBoxForm>(ACaption, AText, AAdvanced, MB::mdConfirm, AButtons, ADefault,
                                                    AParams, 0);
    }
    // Buttons are found by component name, btn0 being the leftmost answer. The result is null when
    // there is no such button, and the form keeps ownership.
    static TQCLButton* Button(TQCLMessageBoxForm* AForm, Integer AIndex) {
        return dynamic_cast<TQCLButton*>(AForm->FindComponent(u"btn" + IntToStr(AIndex)));
    }
    Integer Show(TQCLMessageBoxForm* AForm) { return QCLDialog::ShowModal(AForm, nullptr); }

    TFormScript fForms;
};

TEST_F(MessageBoxTest, ButtonSetsCaptionsResultsAndTheDefaultAnswer) {
    struct Case {
        MB::TMsgDlgButtons Buttons;
        Integer Default;
        MB::TMsgDlgParams Params;
        std::vector<String> Captions;
        std::vector<Integer> Results;
        Integer DefaultIndex; // -1: none
    };
    // Default counts from 1 while DefaultIndex counts from 0: 3 on Abort, Retry, Ignore gives
    // index 2. With 0 a lone OK has no default button at all, whereas the sets with Yes fall back
    // to index 0.
    const std::vector<Case> cases{
        {MB::mdbOk, 0, 0, {u"OK"}, {mrOk}, -1},
        {MB::mdbOkCancel, 2, 0, {u"OK", u"&Storno"}, {mrOk, mrCancel}, 1},
        {MB::mdbRetryCancel, 1, 0, {u"&Opakovať", u"&Storno"}, {mrRetry, mrCancel}, 0},
        // a default out of the set's range leaves Yes the default
        {MB::mdbYesNo, 0, 0, {u"&Áno", u"&Nie"}, {mrYes, mrNo}, 0},
        {MB::mdbYesNo, 2, 0, {u"&Áno", u"&Nie"}, {mrYes, mrNo}, 1},
        {MB::mdbYesNoCancel, 2, 0, {u"&Áno", u"&Nie", u"&Storno"}, {mrYes, mrNo, mrCancel}, 1},
        {MB::mdbYesNoCancel, 4, 0, {u"&Áno", u"&Nie", u"&Storno"}, {mrYes, mrNo, mrCancel}, 0},
        {MB::mdbAbortRetryIgnore, 3, 0, {u"&Prerušiť", u"&Opakovať", u"&Ignorovať"}, {mrAbort, mrRetry, mrIgnore}, 2},
        {MB::mdbYesYesAllCancel, 0, 0, {u"&Áno", u"Áno &všetko", u"&Storno"}, {mrYes, mrYesToAll, mrCancel}, 0},
        {MB::mdbYesNoCancel, 1, cHelp, {u"&Áno", u"&Nie", u"&Storno", u"Nápoveda"}, {mrYes, mrNo, mrCancel, mrNone}, 0},
    };
    for (const Case& c : cases) {
        auto form = Box(u"Text", c.Buttons, c.Default, c.Params);
        const std::string what = "set " + std::to_string(c.Buttons) + " default " + std::to_string(c.Default);
        for (size_t i = 0; i < c.Captions.size(); ++i) {
            TQCLButton* b = Button(form.get(), static_cast<Integer>(i));
            ASSERT_NE(b, nullptr) << what;
            EXPECT_EQ(b->Caption(), c.Captions[i]) << what;
            EXPECT_EQ(b->ModalResult(), c.Results[i]) << what;
            // The Tab key has to walk the buttons in the order they are numbered.
            EXPECT_EQ(b->TabOrder(), static_cast<Integer>(i)) << what;
            EXPECT_EQ(b->Default(), static_cast<Integer>(i) == c.DefaultIndex) << what << " button " << i;
        }
        // One index past the expected captions must find nothing, otherwise a surplus button would
        // go unnoticed.
        EXPECT_EQ(Button(form.get(), static_cast<Integer>(c.Captions.size())), nullptr) << what;
        // Help comes after the answers as one more numbered button. Its result is mrNone, so
        // pressing it does not answer the box.
        EXPECT_EQ(form->HelpButton() != nullptr, c.Params == cHelp) << what;
    }
}

TEST_F(MessageBoxTest, EnterAnswersWithTheDefaultButton) {
    auto form = Box(u"Prepísať?", MB::mdbYesNo, 2);
    fForms.Key(VK_RETURN);
    EXPECT_EQ(Show(form.get()), mrNo);
    // The default button also gets the focus, so Enter and the visible focus agree.
    EXPECT_EQ(form->ActiveControl(), Button(form.get(), 1));
    // No default is given here, so Enter falls to Yes, the first button.
    auto unchosen = Box(u"Prepísať?", MB::mdbYesNoCancel);
    fForms.Key(VK_RETURN);
    EXPECT_EQ(Show(unchosen.get()), mrYes);
    EXPECT_EQ(unchosen->ActiveControl(), Button(unchosen.get(), 0));
}

TEST_F(MessageBoxTest, TheHelpButtonAsksTheApplicationsHelpForTheBoxsContext) {
    std::vector<Integer> asked;
    // The handler holds a reference to the local vector, so it has to be removed before this test
    // returns.
    SetHelpHandler([&](Integer AContext) { asked.push_back(AContext); });
    // Built directly because Box always passes context 0; 4711 must arrive at the handler
    // unchanged.
    TQCLMessageBoxForm form(u"Otázka", u"Text", String(), MB::mdConfirm, MB::mdbYesNo, 1, cHelp, 4711);
    ASSERT_NE(form.HelpButton(), nullptr);
    form.HelpButton()->Click();
    SetHelpHandler(nullptr);
    EXPECT_EQ(asked, (std::vector<Integer>{4711}));
}

TEST_F(MessageBoxTest, EscapeAndTheCloseButtonFollowTheAnswers) {
    // Esc: Cancel when there is one, else OK, else nothing
    auto okCancel = Box(u"x", MB::mdbOkCancel, 1);
    fForms.Key(VK_ESCAPE);
    EXPECT_EQ(Show(okCancel.get()), mrCancel);
    // With OK as the only button, Esc counts as OK and not as a cancel.
    auto ok = Box(u"x", MB::mdbOk);
    fForms.Key(VK_ESCAPE);
    EXPECT_EQ(Show(ok.get()), mrOk);
    auto yesNo = Box(u"x", MB::mdbYesNo);
    SetKeyboardShiftState(1 << ssAlt);
    fForms.Key(0x73); // Alt+F4
    SetKeyboardShiftState(0);
    // The click is what finally ends the box. Had Esc or Alt+F4 closed it, the result would not be
    // mrYes.
    fForms.Key(VK_ESCAPE).Click(u"btn0");
    EXPECT_EQ(Show(yesNo.get()), mrYes); // neither key closed the box
    EXPECT_TRUE(yesNo->DisableExitButton());

    // the close button (the window menu's close command) is refused while neither OK nor Cancel answers
    for (MB::TMsgDlgButtons set : {MB::mdbYesNo, MB::mdbOk}) {
        auto form = Box(u"x", set);
        // Shown without a modal loop, so that the close command can be sent straight to the form
        // and its visibility read afterwards.
        form->Show();
        form->Perform(WM_SYSCOMMAND, SC_CLOSE, 0);
        // The Yes/No box stays open because closing would give no valid answer; the OK box closes.
        EXPECT_EQ(form->Visible(), set == MB::mdbYesNo) << int(set);
        EXPECT_EQ(form->DisableExitButton(), set == MB::mdbYesNo) << int(set);
    }
}

TEST_F(MessageBoxTest, CtrlCCopiesTheMessageWithEachButtonOnce) {
    // The line breaks at the end are deliberate: the caption loses its own, and the message must
    // not bring an extra empty line into the copy.
    auto form = Box(u"Zmazať & pokračovať?\r\n", MB::mdbYesNoCancel, 2, cHelp, String(), u"Potvrdenie\r\n");
    EXPECT_EQ(form->Caption(), u"Potvrdenie");
    SetKeyboardShiftState(1 << ssCtrl);
    fForms.Key(u'C');
    // Copying leaves the box open, so the script has to close it for Show to return.
    fForms.CloseWith(mrCancel);
    Show(form.get());
    SetKeyboardShiftState(0);
    const String divider = String(27, u'-') + u"\r\n";
    // The ampersand of the message stays, while those marking shortcut keys in the buttons go:
    // &Áno is copied as Áno. Each button name is followed by three spaces, the last one too.
    EXPECT_EQ(Clipboard()->AsText(), divider + u"Potvrdenie\r\n" + divider + u"Zmazať & pokračovať?\r\n" + divider +
                                         u"Áno   Nie   Storno   Nápoveda   \r\n" + divider);
    EXPECT_EQ(BeepCalls().back(), u"sound 0");
}

TEST_F(MessageBoxTest, ViacUnfoldsTheAdditionalTextAndAmpersandsStayLiteral) {
    auto form = Box(u"Spojenie & súbor", MB::mdbOk, 0, 0, u"Kód 5 & 6");
    TQCLLabel* label = form->MessageLabel();
    // A label takes a single ampersand as the mark of a shortcut key, so the box doubles it to
    // have one painted.
    EXPECT_EQ(label->Caption(), u"Spojenie && súbor");
    ASSERT_NE(form->AdvancedButton(), nullptr);
    // The name is btn2 although OK, btn0, is the only answer here, so button names need not run
    // without gaps.
    EXPECT_EQ(form->AdvancedButton()->Name(), u"btn2");
    EXPECT_EQ(form->AdvancedButton()->Caption(), u"Viac");
    const Integer heightBefore = form->ClientHeight();
    // The first click only unfolds the text and leaves the box open; the second one answers it.
    fForms.Click(u"btn2");
    fForms.Click(u"btn0");
    EXPECT_EQ(Show(form.get()), mrOk);
    // The button disappears after use, so the additional text cannot be folded away again.
    EXPECT_FALSE(form->AdvancedButton()->Visible());
    // The additional text follows an empty line and a heading of its own, and its ampersands are
    // doubled like those of the message.
    EXPECT_EQ(label->Caption(), u"Spojenie && súbor\r\n\r\nDoplňujúce informácie:\r\nKód 5 && 6");
    EXPECT_GT(form->ClientHeight(), heightBefore);
    // the copy holds the text as it reads
    EXPECT_NE(form->GetCopyText().find(u"Spojenie & súbor\r\n\r\nDoplňujúce informácie:\r\nKód 5 & 6\r\n"),
              String::npos);
    // without additional text there is no "Viac"
    EXPECT_EQ(Box(u"x", MB::mdbOk)->AdvancedButton(), nullptr);
}

TEST_F(MessageBoxTest, LayoutOfAShortAndOfAVeryLongMessage) {
    auto form = Box(u"Krátko.", MB::mdbYesNoCancel, 1);
    TQCLPanel* bottom = form->BottomPanel();
    EXPECT_EQ(bottom->Height(), 33);
    EXPECT_GE(form->ClientWidth(), 140);
    EXPECT_GE(form->ClientWidth(), bottom->GetOptimalWidth());
    // The icon ends at 57 and another 25 below it make 82; the button row adds its 33, so the
    // client area is 115 high.
    EXPECT_EQ(form->ClientHeight(), 82 + 33);
    EXPECT_EQ(form->Image()->BoundsRect(), TRect(25, 25, 57, 57));
    EXPECT_EQ(form->MessageLabel()->Left(), 25 + 32 + 10);
    // a short line is measured as it is, not as wide as a message may grow
    TBitmap measure(1, 1);
    // The one-pixel bitmap only lends its canvas. The form's font must be set on it, or the
    // measured width would not be comparable with the label's.
    measure.Canvas()->SetFont(form->Font());
    EXPECT_EQ(form->MessageLabel()->Width(), measure.Canvas()->TextWidth(u"Krátko."));
    EXPECT_LT(form->ClientWidth(), 482);
    // the buttons line up from the right edge with gaps of 6
    TQCLButton* last = Button(form.get(), 2);
    // Measured from the right: the last button ends 6 before the panel's edge, and the one before
    // it ends 6 before the last.
    EXPECT_EQ(last->Left() + last->Width() + 6, bottom->Width());
    EXPECT_EQ(last->Height(), 25);
    EXPECT_EQ(Button(form.get(), 1)->Left() + Button(form.get(), 1)->Width() + 6, last->Left());

    String text;
    // 200 lines are more than the screen can show, which forces the form to stop at the screen's
    // height and to scroll.
    for (int i = 0; i < 200; ++i) text += u"Riadok " + IntToStr(i) + u"\r\n";
    auto tall = Box(text, MB::mdbOk);
    EXPECT_EQ(tall->ClientHeight(), Screen()->Height());
    TControl* box = tall->MessageLabel()->Parent();
    // For a message this tall the label sits in a scroll box instead of growing the form any
    // further.
    ASSERT_NE(dynamic_cast<TScrollBox*>(box), nullptr);
    EXPECT_EQ(box->Name(), u"ScrollBox");
    // Only the height may overflow. The form's width stays within 482, the same bound as above, so
    // no horizontal bar is needed.
    EXPECT_FALSE(dynamic_cast<TScrollBox*>(box)->HorzScrollBarVisible());
    EXPECT_EQ(tall->MessageLabel()->Top(), 0);
    EXPECT_LE(tall->ClientWidth(), 482);
}

// Work started while the box is up (here by its answer) reports in the box's caption; a system-modal box too,
// whose activation gives it a single border, and with it a new window.
TEST_F(MessageBoxTest, TheWaitWindowShowsInTheCaptionWhileTheBoxIsUp) {
    for (const Integer priority : {0, 1 << MB::mdpSystemModal}) {
        SCOPED_TRACE(priority);
        auto form = Box(u"x", MB::mdbOk, 0, priority, String(), u"Import");
        // Derived from TObject so that its method can be bound as a notify event.
        struct TProbe : TObject {
            TQCLMessageBoxForm* Form = nullptr;
            String Seen;
            void Click(TObject*) {
                StartWaitWin(u"Čakajte", u"načítavam", 0);
                // The caption has to be read between start and stop, since stopping puts the old
                // caption back.
                Seen = Form->Caption();
                StopWaitWin(0);
            }
        } probe;
        probe.Form = form.get();
        // The event points at the local probe, so the box must be answered before this pass of the
        // loop ends.
        Button(form.get(), 0)->OnClick = TNotifyEvent(&probe, &TProbe::Click);
        // The board in use before the box is kept, to prove at the end that the box handed it
        // back.
        const IPtr<IQxWaitWinBoard> before = GetWaitWinManager()->Board();
        fForms.Key(0x10).Click(u"btn0"); // the box is up (a shift key) before it is answered
        EXPECT_EQ(Show(form.get()), mrOk);
        // The box's own caption comes first, then the wait window's caption and its text, joined
        // by dashes.
        EXPECT_EQ(probe.Seen, u"Import - Čakajte - načítavam");
        EXPECT_EQ(form->Caption(), u"Import");
        // the manager has its own board back
        EXPECT_EQ(GetWaitWinManager()->Board().get(), before.get());
    }
}

TEST_F(MessageBoxTest, QCLMessageBoxSoundsRefusesAndRunsOnTheMainThread) {
    // the sound: always but for a confirmation without beep
    fForms.Click(u"btn0");
    // Beep is false here and the sound comes all the same, because the message is not a
    // confirmation.
    QCLMessageBox::ShowMessage(u"Info", u"Hotovo", MB::mdInformation, false, nullptr, 0);
    EXPECT_EQ(BeepCalls().back(), u"sound 64");
    // Silence is proved by a count that does not change.
    const size_t sounds = BeepCalls().size();
    fForms.Click(u"btn1");
    EXPECT_EQ(QCLMessageBox::Show(u"Otázka", u"Ďalej?", MB::mdConfirm, MB::mdbYesNo, 0, 0, false, nullptr, 0), mrNo);
    EXPECT_EQ(BeepCalls().size(), sounds);
    EXPECT_EQ(fForms.Shown().back(), u"Otázka (TQCLMessageBoxForm)");

    // refused when the run is not interactive: no form, no sound
    fInteractive->SetToNonInteractive();
    // The refusal comes before a form is created, so both the sound count and the list of shown
    // forms stay as they were.
    EXPECT_THROW(QCLMessageBox::ShowSimpleMessage(u"x", nullptr), ECannotShowWindow);
    EXPECT_EQ(BeepCalls().size(), sounds);
    // These two are the information and the question from the first half of the test.
    EXPECT_EQ(fForms.Shown().size(), 2u);
}

TEST_F(MessageBoxTest, AWorkerThreadGetsTheAnswerOfTheMainThreadsForm) {
    // Queued before the thread starts, so the step is there however early the box comes up.
    fForms.Click(u"btn1");
    std::atomic<bool> done{false};
    Integer result = 0;
    std::thread worker([&] {
        result = QCLMessageBox::Show(u"Otázka", u"Ďalej?", MB::mdConfirm, MB::mdbYesNoCancel, 1, 0, false, nullptr, 0);
        done = true;
    });
    // The worker's call is carried out by the main thread, which takes it up in CheckSynchronize.
    // If this loop merely waited on the flag or joined at once, both threads would wait for each
    // other.
    while (!done) {
        CheckSynchronize();
        std::this_thread::yield();
    }
    // The result is read only after the join, when the worker can no longer write to it.
    worker.join();
    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(fForms.Shown(), (std::vector<String>{u"Otázka (TQCLMessageBoxForm)"}));
}

TEST_F(MessageBoxTest, AScriptOfTheProcessIsAskedTheMessageItself) {
    // With the form script gone, the question goes to the script of the process, which answers
    // without any form being shown.
    SetFormScript(nullptr);
    fScript.Answer(mrYes);
    EXPECT_EQ(QCLMessageBox::Show(u"Otázka", u"Ďalej?\r\n", MB::mdWarning, MB::mdbYesNoCancel, 2, 0, true, nullptr, 0),
              mrYes);
    const auto asked = fScript.Questions();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].Kind, TInteractionKind::ikMessageBox);
    EXPECT_EQ(asked[0].Caption, u"Otázka");
    // The script gets the arguments as the caller gave them: the line break at the end is still
    // there, and the default button below is 2, counted from 1, not an index.
    EXPECT_EQ(asked[0].Text, u"Ďalej?\r\n");
    EXPECT_EQ(asked[0].Buttons, MB::mdbYesNoCancel);
    EXPECT_EQ(asked[0].DefaultButton, 2);
    EXPECT_TRUE(asked[0].WithBeep);
}

TEST_F(MessageBoxTest, PictureOfTheBox) {
    auto form = Box(u"Súbor už existuje - má byť prepísaný?\r\nPôvodný obsah sa stratí.", MB::mdbYesNoCancel, 0, cHelp,
                    u"C:\\Export\\Z0000517.CSV", u"Potvrdenie");
    form->Show();
    const auto path = TempDir() / "message_box.png";
    SaveControlPicture(form.get(), FromUtf8(path.string()));
    std::unique_ptr<TBitmap> picture = ControlPicture(form.get());
    // the message area is white, the button row is not (the picture holds the frame as well)
    const TPoint client = form->ClientOrigin() - TPoint(form->Left(), form->Top());
    // The offset turns client coordinates into positions in the picture, which starts at the
    // form's outer corner. Ten pixels down lies above the icon's top at 25, and the mask drops the
    // alpha byte.
    EXPECT_EQ(picture->Canvas()->Pixel(client.X + form->ClientWidth() - 5, client.Y + 10) & 0xFFFFFF, 0xFFFFFF);
    // Three pixels up from the client area's bottom edge falls inside the button row.
    EXPECT_NE(picture->Canvas()->Pixel(client.X + form->ClientWidth() / 3, client.Y + form->ClientHeight() - 3) & 0xFFFFFF,
              0xFFFFFF);
    // the copy button has its glyph from the named image lists
    EXPECT_FALSE(form->CopyButton()->Glyph()->Empty());
    form->Hide();
}

} // namespace

namespace {

// A style whose caption's close button is 40 pixels wide.
class TWideCloseStyle : public TCustomStyleServices {
public:
    bool GetElementContentRect(HDC, const TThemedElementDetails& d, const TRect& bounding, TRect& content) override {
        // Only the normal close button is changed; each other element gets the rectangle of the
        // base class.
        if (d != GetElementDetails(twCloseButtonNormal)) return TCustomStyleServices::GetElementContentRect(nullptr, d, bounding, content);
        // From Right - 44 to Right - 4 is 40 wide, the figure the test below adds to its caption.
        content = TRect(bounding.Right - 44, 2, bounding.Right - 4, 20);
        return true;
    }
};

TEST_F(MessageBoxTest, ALongCaptionUnderACustomStyleMakesRoomForTheStylesCloseButton) {
    const String caption = u"Kontrola platobných príkazov pred ich odoslaním do banky";
    for (const bool wide : {false, true}) {
        SCOPED_TRACE(wide);
        // The styles are declared before the form and outlive it, as the style manager is given
        // only a pointer to them.
        TWideCloseStyle wideStyle;
        TCustomStyleServices plain;
        TStyleManager::SetStyle(wide ? &wideStyle : &plain);
        auto form = Box(u"Áno?", MB::mdbOk, 0, 0, String(), caption);
        TBitmap measure(1, 1);
        measure.Canvas()->SetFont(form->Font());
        // The frame's width on one side: outer width less client width, halved.
        const Integer frame = (form->Width() - form->ClientWidth()) / 2;
        // The caption is far longer than the message, so it decides the width: its text, the close
        // button (40 in the wide style, 22 in the plain one) and one side's frame.
        EXPECT_EQ(form->ClientWidth(), measure.Canvas()->TextWidth(caption) + (wide ? 40 : 22) + frame);
        // The form goes while its style is still set; only then is the style withdrawn.
        form.reset();
        TStyleManager::SetStyle(nullptr);
    }
}

TEST_F(MessageBoxTest, UnderACustomStyleTheIconComesFromTheNamedImageList) {
    TCustomStyleServices custom;
    TStyleManager::SetStyle(&custom);
    // The style matters only while the icon is being created, so it is taken off right afterwards.
    // The caller owns the icon.
    std::unique_ptr<TGraphic> icon(QCLMessageBox::CreateIcon(MB::mdWarning));
    TStyleManager::SetStyle(nullptr);
    auto* bitmap = dynamic_cast<TBitmap*>(icon.get());
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Width(), 32);
    EXPECT_TRUE(bitmap->Transparent());
    TBitmap expected;
    // The message type itself is the index into this image list, so the order of its images must
    // follow the types.
    LoadImageListGlyph(&expected, u"MessageBoxTypeImages", MB::mdWarning);
    ASSERT_EQ(expected.Width(), 32);
    Integer differing = 0;
    for (Integer y = 0; y < 32; ++y)
        for (Integer x = 0; x < 32; ++x) differing += bitmap->PixelValue(x, y) != expected.PixelValue(x, y);
    EXPECT_EQ(differing, 0);
    // without a custom style it is the system's icon
    std::unique_ptr<TGraphic> system(QCLMessageBox::CreateIcon(MB::mdWarning));
    EXPECT_NE(dynamic_cast<TIcon*>(system.get()), nullptr);
}

} // namespace

namespace {

TEST_F(MessageBoxTest, ASystemModalBoxHasASingleBorderWithItsWindowMenuOnly) {
    auto form = Box(u"x", MB::mdbOk, 0, 1 << MB::mdpSystemModal);
    EXPECT_EQ(form->BorderStyle(), bsDialog);
    // Taken before showing, because the change from dialog to single border happens on the way up
    // and must neither move nor resize the box.
    const TRect bounds = form->BoundsRect();
    form->Show();
    EXPECT_EQ(form->BorderStyle(), bsSingle);
    EXPECT_TRUE(form->BorderIcons() == TBorderIcons{biSystemMenu});
    EXPECT_EQ(form->BoundsRect(), bounds);
    form->Hide();
}

} // namespace

namespace {

TEST_F(MessageBoxTest, AParentFormObjectShowsTheBoxOverItself) {
    InitializeQCLDialogs();
    IPtr<IQxParentForm> parent = MakeIntf<IQxParentForm, TQxParentForm>(nullptr);
    fForms.Click(u"btn0");
    // In this overload the parent object stands before the beep flag; in the calls with a null
    // parent above, the flag comes first.
    EXPECT_EQ(QCLMessageBox::Show(u"Otázka", u"Ďalej?", MB::mdConfirm, MB::mdbYesNo, 1, 0, parent.get(), false, 0),
              mrYes);
    fForms.Key(VK_RETURN);
    QCLMessageBox::ShowMessage(u"Info", u"Hotovo", MB::mdInformation, parent.get(), false, 0);
    EXPECT_EQ(fForms.Shown(), (std::vector<String>{u"Otázka (TQCLMessageBoxForm)", u"Info (TQCLMessageBoxForm)"}));
    // Nothing is left over: the click answered the first box and Enter the second.
    EXPECT_EQ(fForms.PendingSteps(), 0u);
    FinalizeQCLDialogs();
}

} // namespace

namespace {

// Pixels of a control's rectangle in the picture of its form, top row first, without alpha.
std::vector<uint32_t> PixelsOf(TBitmap* APicture, TCustomForm* AForm, TControl* AControl) {
    // The picture includes the frame and caption, so the form's outer corner is subtracted from
    // the control's screen position.
    const TPoint at = AControl->ClientOrigin() - TPoint(AForm->Left(), AForm->Top());
    std::vector<uint32_t> px;
    for (Integer y = 0; y < AControl->Height(); ++y)
        for (Integer x = 0; x < AControl->Width(); ++x) px.push_back(APicture->PixelValue(at.X + x, at.Y + y) & 0xFFFFFF);
    return px;
}
// Counts exact matches only. TColor is 0xBBGGRR and the pixels are 0xRRGGBB, so the outer bytes
// change places: RGB(0xD9, 0x2B, 0x2B) is 0x2B2BD9 and is looked for as 0xD92B2B. ColorToRGB first
// turns system colours such as clGrayText into real ones.
Integer CountOf(const std::vector<uint32_t>& APixels, TColor AColour) {
    const uint32_t bgr = ColorToRGB(AColour);
    const uint32_t rgb = ((bgr & 0xFF) << 16) | (bgr & 0xFF00) | ((bgr >> 16) & 0xFF);
    return static_cast<Integer>(std::count(APixels.begin(), APixels.end(), rgb));
}

// The icon of each message type as the painted box shows it: its own colour, and no two types alike but
// those the system itself draws alike (an exclamation as a warning, a stop as an error).
TEST_F(MessageBoxTest, EachMessageTypeShowsItsOwnIconWithAndWithoutAStyle) {
    const TColor red = RGB(0xD9, 0x2B, 0x2B), yellow = RGB(0xF5, 0xC2, 0x11), blue = RGB(0x1F, 0x6F, 0xC8);
    struct TCase {
        MB::TMsgDlgType Type;
        TColor System, Styled;
    };
    // The system column repeats a colour for exclamation and for stop; in the styled column both
    // have a colour of their own.
    const TCase cases[] = {{MB::mdError, red, red},
                           {MB::mdWarning, yellow, yellow},
                           {MB::mdConfirm, blue, blue},
                           {MB::mdInformation, blue, blue},
                           {MB::mdExclamation, yellow, RGB(0xE8, 0x8A, 0x17)},
                           {MB::mdStop, red, RGB(0xC0, 0x1A, 0x1A)}};
    TCustomStyleServices custom;
    for (const bool styled : {false, true}) {
        std::vector<std::vector<uint32_t>> icons;
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "type " << c.Type << (styled ? " styled" : " system"));
            auto form = std::make_unique<TQCLMessageBoxForm>(u"Správa", u"Text správy", String(), c.Type, MB::mdbOk, 0,
                                                             0, 0);
            // the styled icon is shown in a box of the plain look (no style hooks needed)
            std::unique_ptr<TGraphic> styledIcon;
            if (styled) {
                TStyleManager::SetStyle(&custom);
                // Created under the style but painted without it, so the box itself looks the same
                // in both rounds.
                styledIcon.reset(QCLMessageBox::CreateIcon(c.Type));
                TStyleManager::SetStyle(nullptr);
                form->Image()->Picture()->SetGraphic(styledIcon.get());
            }
            form->Show();
            std::unique_ptr<TBitmap> picture = ControlPicture(form.get());
            picture->SaveToPNGFile(FromUtf8((TempDir() / ((styled ? "styled_" : "system_") +
                                                              std::to_string(c.Type) + "_box.png")).string()));
            ASSERT_EQ(form->Image()->Width(), 32);
            icons.push_back(PixelsOf(picture.get(), form.get(), form->Image()));
            // More than 150 of the icon's 1024 pixels must have exactly the expected colour, which
            // a few stray pixels could not reach.
            EXPECT_GT(CountOf(icons.back(), styled ? c.Styled : c.System), 150);
            form->Hide();
        }
        for (size_t i = 0; i < icons.size(); ++i)
            for (size_t j = i + 1; j < icons.size(); ++j) {
                // Without a style, warning and exclamation share yellow and must be identical, as
                // must error and stop in red. Question and information share blue but are
                // different drawings, hence the exception for blue. Styled icons all differ.
                const bool alike = !styled && cases[i].System == cases[j].System && cases[i].System != blue;
                EXPECT_EQ(icons[i] == icons[j], alike) << "types " << i << " and " << j << (styled ? " styled" : "");
            }
    }
    // none is the application's window
    std::unique_ptr<TIcon> window(LoadDefaultIcon());
    // No style is set at this point, so this is the system's icon and the cast to TIcon must
    // succeed.
    std::unique_ptr<TGraphic> error(QCLMessageBox::CreateIcon(MB::mdError));
    auto* errorIcon = dynamic_cast<TIcon*>(error.get());
    ASSERT_NE(errorIcon, nullptr);
    Integer differing = 0;
    for (Integer y = 0; y < 32; ++y)
        for (Integer x = 0; x < 32; ++x) differing += errorIcon->Image()->PixelValue(x, y) != window->Image()->PixelValue(x, y);
    EXPECT_GT(differing, 300);
}

TEST_F(MessageBoxTest, TheCopyButtonShowsACopyGlyph) {
    auto form = Box(u"Text", MB::mdbOk);
    form->Show();
    std::unique_ptr<TBitmap> picture = ControlPicture(form.get());
    picture->SaveToPNGFile(FromUtf8((TempDir() / "copy_button_box.png").string()));
    // Only the button's own rectangle is examined, so colours elsewhere in the box cannot affect
    // the counts.
    const std::vector<uint32_t> button = PixelsOf(picture.get(), form.get(), form->CopyButton());
    // the two sheets' outlines and lines in dark blue on white paper; nothing of the red of a plus
    EXPECT_GT(CountOf(button, RGB(0x1F, 0x4F, 0x8C)), 40);
    EXPECT_GT(CountOf(button, clWhite), 40);
    EXPECT_EQ(CountOf(button, RGB(0xD0, 0x3A, 0x2F)), 0);
    form->Hide();
}

// The caption's close button of a box without OK and Cancel is drawn disabled: its cross is grey.
TEST_F(MessageBoxTest, TheCloseButtonShowsWhenItIsDisabled) {
    struct TCase {
        MB::TMsgDlgButtons Buttons;
        bool Disabled;
    };
    for (const TCase c : {TCase{MB::mdbOkCancel, false}, TCase{MB::mdbYesNo, true}, TCase{MB::mdbOk, false},
                          TCase{MB::mdbAbortRetryIgnore, true}}) {
        SCOPED_TRACE(testing::Message() << "buttons " << c.Buttons);
        // The caption is a single letter, so its text stays clear of the corner examined below.
        auto form = Box(u"Ďalej?", c.Buttons, 0, 0, String(), u"Q");
        form->Show();
        EXPECT_EQ(form->DisableExitButton(), c.Disabled);
        std::unique_ptr<TBitmap> picture = ControlPicture(form.get());
        if (c.Buttons == MB::mdbYesNo)
            picture->SaveToPNGFile(FromUtf8((TempDir() / "close_disabled_box.png").string()));
        // the caption's right end, where only the close button is
        const TPoint client = form->ClientOrigin() - TPoint(form->Left(), form->Top());
        // Gathers the last 30 columns of the rows above the client area, that is, of the caption
        // and the upper frame.
        std::vector<uint32_t> corner;
        for (Integer y = 0; y < client.Y; ++y)
            for (Integer x = form->Width() - 30; x < form->Width(); ++x)
                corner.push_back(picture->PixelValue(x, y) & 0xFFFFFF);
        // Each colour is tested both ways: an enabled button has more than 10 black pixels and at
        // most 10 grey ones, a disabled button the reverse.
        EXPECT_EQ(CountOf(corner, clBlack) > 10, !c.Disabled);
        EXPECT_EQ(CountOf(corner, clGrayText) > 10, c.Disabled);
        form->Hide();
    }
}

} // namespace

namespace {

// The save dialog's question about a file that exists: Enter keeps the file and the dialog stays for another name.
TEST_F(MessageBoxTest, TheSaveDialogsOverwriteQuestionKeepsTheFileOnEnter) {
    InitializeuParamsStream();
    InitializeQCLDialogs();
    const std::filesystem::path dir = TempDir() / "overwrite";
    std::filesystem::create_directories(dir);
    // The unnamed stream closes at the end of this statement, so the file is complete before the
    // dialog looks for it.
    std::ofstream(dir / "old.cfg") << "x";
    const String folder = FromUtf8(dir.string());
    // The name is typed without an extension; with cfg added it meets the existing old.cfg, and OK
    // brings up the question. Enter takes its default and keeps the file, and the click on Cancel
    // is then played in the dialog, which is still open.
    fForms.Type(u"edName", u"old").Click(u"btnOK").Key(VK_RETURN).Click(u"btnCancel");
    Integer index = 1;
    String name = IncludeTrailingPathDelimiter(folder);
    // False because the dialog ended with Cancel, not because of the answer to the question.
    EXPECT_FALSE(TQCLSaveDialog::ExecuteSimpleDialog(fdfCFGandTXT, folder, u"cfg", u"Uložiť", index, name, nullptr));
    // One form is the dialog and the other the question. The check must stop the test, since the
    // next line reads the second entry.
    ASSERT_EQ(fForms.Shown().size(), 2u);
    EXPECT_EQ(fForms.Shown()[1], u"Uložiť (TQCLMessageBoxForm)");
    FinalizeQCLDialogs();
    std::filesystem::remove_all(dir);
}

} // namespace
