// The visual library on a real X server: windows that a person answers with mouse and keyboard.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>

#include "DisplayPerson.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/Interaction.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/AppExceptions.h"
#include "platform/vcl/ComboBox.h"
#include "platform/vcl/Display.h"
#include "platform/vcl/DisplaySDL.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FormStyleHook.h"
#include "platform/vcl/Memo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/RadioButton.h"
#include "platform/vcl/StandardScrollBars.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/SynEdit.h"
#include "styles/uStyleEngine.h"

// Both are defined in DisplayX11.cpp, and the shared header does not declare them. FindShownWindow
// looks once and returns at once, which is what a test needs to see that a window is gone;
// WaitForWindow repeats the same look until the window appears.
unsigned long FindShownWindow(const std::string& ADisplay, const std::string& AName);
std::string PasteAsAnotherProgram(const std::string& ADisplay);

namespace {


class DisplayTest : public ::testing::Test {
protected:
    // Runs before each test body. TestDisplay has to come first, because it sets DISPLAY and
    // KB_DISPLAY for the process before the library is asked whether its display is active. A
    // failed ASSERT here keeps the body from running, so a machine without a server gets one clear
    // failure per test and no hanging loops.
    void SetUp() override {
        fDisplay = TestDisplay();
        ASSERT_FALSE(fDisplay.empty()) << "no X server for the display tests (Xvfb)";
        ASSERT_TRUE(DisplayActive()) << ToUtf8(DisplayChoice());
    }
    std::string fDisplay;
};

// A small form with a known layout: a label, an edit and two buttons.
class TAccountForm : public TForm {
    QX_CLASS(TAccountForm, TForm)
public:
    // The tests reach the controls in two ways: the main thread through these pointers, and the
    // person through the names given below, which ControlOnScreen looks up on the visible form.
    // The controls are made with the form as their owner, and nothing here deletes them.
    TEdit* NameEdit;
    TButton* OkButton;
    TButton* CancelButton;
    explicit TAccountForm(const String& caption) : TForm(nullptr) {
        SetCaption(caption);
        SetBorderStyle(bsDialog);
        // Screen position and size: the form covers 200 to 520 across and 150 to 310 down. Tests
        // that show a second form put it at 600 or further right, so neither window hides the
        // other's controls from a click.
        SetBounds(200, 150, 320, 160);
        auto* prompt = new TLabel(this);
        prompt->SetParent(this);
        prompt->SetBounds(12, 12, 200, 17);
        prompt->SetCaption(u"&Názov účtu:");
        NameEdit = new TEdit(this);
        NameEdit->SetName(u"NameEdit");
        NameEdit->SetParent(this);
        NameEdit->SetBounds(12, 34, 280, 23);
        OkButton = new TButton(this);
        OkButton->SetName(u"OkButton");
        OkButton->SetParent(this);
        OkButton->SetCaption(u"OK");
        OkButton->SetBounds(132, 80, 75, 25);
        // A click on the button ends ShowModal with this value, so many tests finish by clicking
        // it and expect mrOk.
        OkButton->SetModalResult(mrOk);
        // Return presses this button wherever the focused control does not take the key itself.
        // Several tests rely on it, and others check that a key meant for a menu does not end up
        // here.
        OkButton->SetDefault(true);
        CancelButton = new TButton(this);
        CancelButton->SetName(u"CancelButton");
        CancelButton->SetParent(this);
        CancelButton->SetCaption(u"Zrušiť");
        CancelButton->SetBounds(215, 80, 75, 25);
        CancelButton->SetModalResult(mrCancel);
        // Escape presses this button, which is how some tests close the form and get mrCancel.
        CancelButton->SetCancel(true);
    }
};

// Waits for the window and answers with the actions; the person's failures fail the test.
#define EXPECT_PERSON_OK(person) EXPECT_EQ((person).Failure(), "")

} // namespace

// MessageBox runs its loop inside the call, so the person has to exist before it and waits on a
// thread of its own for the caption. The two boxes have different captions, so the second person
// cannot take the first box for its own. Each block ends by joining its person before the answer
// is checked.
TEST_F(DisplayTest, AMessageBoxIsAnsweredByAClickAndByItsAccelerator) {
    Integer answer = 0;
    {
        TPerson person([&] {
            if (!WaitForWindow(fDisplay, "Potvrdenie kliknutím")) throw std::runtime_error("the box never showed");
            // The box names its buttons after the results they give: Button7 is No, since IDNO is
            // 7, and Button6 further down is Yes, since IDYES is 6.
            ClickAt(ControlOnScreen(u"Potvrdenie kliknutím", u"Button7"));
        });
        answer = MessageBox(0, u"Súbor už existuje - má byť prepísaný?", u"Potvrdenie kliknutím", MB_YESNO);
        EXPECT_PERSON_OK(person);
    }
    EXPECT_EQ(answer, IDNO);
    {
        TPerson person([&] {
            if (!WaitForWindow(fDisplay, "Potvrdenie klávesom")) throw std::runtime_error("the box never showed");
            const TRect box = ControlOnScreen(u"Potvrdenie klávesom", u"Button6");
            // Puts the pointer 20 pixels above the button, inside the box but on no button.
            // Without a window manager the keys go to the window under the pointer, so Alt+Y would
            // otherwise miss the box.
            RunWithDisplay(fDisplay, "xdotool mousemove " + std::to_string(box.Left) + " " + std::to_string(box.Top - 20));
            PressKeys("alt+y");
        });
        // MB_DEFBUTTON2 makes No the default button. IDYES can then come only from the
        // accelerator; a key that merely pressed the default button would give IDNO.
        answer = MessageBox(0, u"Pokračovať?", u"Potvrdenie klávesom", MB_YESNO | MB_DEFBUTTON2);
        EXPECT_PERSON_OK(person);
    }
    EXPECT_EQ(answer, IDYES);
}

// The click gives the edit the focus before the text is typed. The click on OK is sent after the
// last key, and the server keeps that order, so all characters are in the edit when ShowModal
// returns and the text is compared.
TEST_F(DisplayTest, AnEditReceivesTypedSlovakCharacters) {
    TAccountForm form(u"Nový účet");
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Nový účet")) throw std::runtime_error("the form never showed");
        ClickAt(ControlOnScreen(u"Nový účet", u"NameEdit"));
        // TypeText finds a key for each character before it sends the first one. Characters that
        // the server's layout lacks are bound to spare key codes, so the result does not depend on
        // the layout in use.
        TypeText("ľščťžýáíé účet");
        ClickAt(ControlOnScreen(u"Nový účet", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(form.NameEdit->Text(), u"ľščťžýáíé účet");
}

// The person needs the window's number here, not a control's place: the close is a message sent to
// that window, as a window manager sends it when its close button is used.
TEST_F(DisplayTest, TheWindowManagersCloseAnswersCancel) {
    Integer answer = 0;
    {
        // a box whose only button is OK: closing it is still no OK
        TPerson person([&] {
            const unsigned long w = WaitForWindow(fDisplay, "Oznámenie");
            if (!w) throw std::runtime_error("the box never showed");
            CloseAsWindowManager(fDisplay, w);
        });
        answer = MessageBox(0, u"Hotovo.", u"Oznámenie", MB_OK);
        EXPECT_PERSON_OK(person);
    }
    EXPECT_EQ(answer, IDCANCEL);
    // The second half sends the same close to a dialog with an input field, opened by
    // AskInteraction. It has to answer mrCancel as well, although a text is already filled in that
    // an OK could have accepted.
    TInteractionQuestion q;
    q.Kind = TInteractionKind::ikModalDialog;
    q.Caption = u"Parametre výstupu";
    q.Text = u"Označenie súboru:";
    q.Input = TInteractionInput::iiText;
    q.Value = u"KB";
    String text = u"KB";
    {
        TPerson person([&] {
            const unsigned long w = WaitForWindow(fDisplay, "Parametre výstupu");
            if (!w) throw std::runtime_error("the dialog never showed");
            CloseAsWindowManager(fDisplay, w);
        });
        answer = AskInteraction(q, &text);
        EXPECT_PERSON_OK(person);
    }
    EXPECT_EQ(answer, mrCancel);
}

namespace {
struct TClickCounter {
    // Changed by the handler on the UI thread. A person who needs the count while the loop runs
    // reads it through OnUiThread, so a plain int is enough. The event keeps the address of the
    // counter, which is why the tests declare it as a local that lives as long as the clicks can
    // come.
    int Clicks = 0;
    void Click(TObject*) { ++Clicks; }
};
} // namespace

// The owner is shown without a loop of its own and the dialog runs the modal one, so clicks on
// both windows are read by the same loop. The dialog stands at 600 across and leaves the owner's
// button, which ends at 520 at the latest, free to be clicked.
TEST_F(DisplayTest, AModalFormDisablesItsOwner) {
    TAccountForm owner(u"Hlavné okno");
    TClickCounter counter;
    int& ownerClicks = counter.Clicks;
    // Without a modal result the counter is the only trace a click on this button can leave.
    owner.OkButton->SetModalResult(mrNone);
    owner.OkButton->OnClick = TNotifyEvent(&counter, &TClickCounter::Click);
    owner.Show();
    TAccountForm dialog(u"Modálne okno");
    dialog.SetBounds(600, 150, 320, 160);
    // Names the form that the dialog belongs to, the one expected to be disabled while the dialog
    // is open.
    dialog.SetPopupParent(&owner);
    bool ownerEnabled = true;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Modálne okno")) throw std::runtime_error("the dialog never showed");
        // Asked while the modal loop runs. Before ShowModal and after it the owner is enabled, so
        // a check on the main thread would come at the wrong time; the last line of the test
        // relies on exactly that.
        ownerEnabled = OnUiThread([&] { return IsWindowEnabled(owner.Handle()); });
        ClickAt(ControlOnScreen(u"Hlavné okno", u"OkButton"));
        // Gives the click on the owner time to do its harm, if it can, before the next click
        // closes the dialog.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ClickAt(ControlOnScreen(u"Modálne okno", u"OkButton"));
    });
    EXPECT_EQ(dialog.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_FALSE(ownerEnabled);
    EXPECT_EQ(ownerClicks, 0) << "a click on the disabled owner reached it";
    EXPECT_TRUE(IsWindowEnabled(owner.Handle()));
}

namespace {

// The root window as xwd gives it, read as 32-bit pixels (blue, green, red, unused).
struct TRootPicture {
    // Both stay 0 when no picture could be read, and Pixels is then empty. Callers therefore look
    // at Width before they ask for a pixel.
    int Width = 0, Height = 0;
    std::vector<uint32_t> Pixels;
    // Pixels lie line by line: in a picture 1280 wide, the point 3,2 is entry 2 * 1280 + 3 = 2563.
    // The mask drops the unused fourth byte so that colours compare equal. The point must lie
    // inside the picture, as nothing checks it here.
    uint32_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)] & 0xFFFFFF; }
};

// Reads four bytes with the highest first, as xwd writes its header: 00 00 05 00 gives 1280. The
// step through uint8_t matters where char is signed, because a byte such as 0x90 would otherwise
// fill the upper bits with ones. The caller makes sure that at + 3 is still inside the string.
uint32_t Big(const std::string& s, size_t at) {
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) | (uint32_t(uint8_t(s[at + 2])) << 8) |
           uint32_t(uint8_t(s[at + 3]));
}

// Lets xwd write the root window to a file and unpacks it. Whatever goes wrong is added to the
// test as a failure, and an unusable file gives an empty picture, not an exception, so it can be
// called from the main thread and from a person's. The file stays where it is; removing it is up
// to the caller.
TRootPicture Screenshot(const std::string& ADisplay, const std::string& AFile) {
    const TCommandResult r = RunWithDisplay(ADisplay, "xwd -root -silent -out '" + AFile + "' 2>&1");
    if (r.Status != 0) ADD_FAILURE() << "xwd: " << r.Out;
    std::ifstream in(AFile, std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TRootPicture p;
    // The furthest header field read below starts at byte 76 and ends at 79, so 100 bytes cover
    // all the calls of Big.
    if (s.size() < 100) {
        ADD_FAILURE() << "xwd wrote " << s.size() << " bytes to " << AFile;
        return p;
    }
    const uint32_t headerSize = Big(s, 0), width = Big(s, 16), height = Big(s, 20), bpp = Big(s, 44),
                   bytesPerLine = Big(s, 48), ncolors = Big(s, 76);
    // A table of 12 bytes for each colour lies between the header and the pixels. With a header of
    // 101 bytes and 256 colours, the pixels start at 101 + 3072 = 3173.
    const size_t data = headerSize + size_t(ncolors) * 12;
    // 24 bits a pixel are packed in lines padded as the server's
    const size_t step = bpp / 8;
    // Refuses other depths, and files that end before the last line, ahead of the loop that reads
    // them. The product is taken as size_t so that it cannot wrap at 32 bits.
    if ((bpp != 32 && bpp != 24) || s.size() < data + size_t(bytesPerLine) * height) {
        ADD_FAILURE() << "xwd's picture: " << bpp << " bits a pixel, " << s.size() << " bytes, " << width << "x" << height;
        return p;
    }
    p.Width = int(width);
    p.Height = int(height);
    p.Pixels.resize(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const auto* px = reinterpret_cast<const uint8_t*>(s.data() + data + size_t(y) * bytesPerLine + x * step);
            // The first byte goes lowest, so the bytes 00 00 C0 become 0xC00000, the same layout
            // as a form's own bitmap has after masking.
            p.Pixels[size_t(y) * width + x] = uint32_t(px[0]) | (uint32_t(px[1]) << 8) | (uint32_t(px[2]) << 16);
        }
    return p;
}

} // namespace

// Compares two pictures of one form: the bitmap the library painted and the screen as the X server
// holds it. They differ if a part was painted but not sent, or sent to the wrong place. The form
// has to stand uncovered on the screen for this.
TEST_F(DisplayTest, TheScreenShowsTheFormsOwnPicture) {
    TAccountForm form(u"Obrázok");
    form.NameEdit->SetText(u"Bežný účet");
    form.Show();
    // No modal loop runs here, so the test turns the loop itself, 20 times with 10 milliseconds
    // between. The form is painted and handed to the server in this time, before xwd takes the
    // picture.
    for (int i = 0; i < 20; ++i) {
        Application()->ProcessMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The process id keeps two runs on one machine from writing to the same file.
    const std::string file = ::testing::TempDir() + "display_root_" + std::to_string(::getpid()) + ".xwd";
    const TRootPicture shot = Screenshot(fDisplay, file);
    ASSERT_GT(shot.Width, 0) << "xwd gave no picture";
    TBitmap* own = GetWindowSurface(form.Handle());
    ASSERT_NE(own, nullptr);
    TRect r;
    // The bitmap counts from the window's corner and the screenshot from the screen's, so each
    // point below is moved by r.Left and r.Top before it is looked up on the screen.
    GetWindowRect(form.Handle(), r);
    // the caption, the frame, the edit's text and the buttons' faces
    const TPoint points[] = {{5, 5}, {40, 10}, {0, 50}, {r.Width() - 1, r.Height() - 1}, {30, 70}, {170, 115}, {250, 118}};
    // The few chosen points are checked first because they give a readable message with both
    // colours. The loop after them covers the rest but only counts.
    int differences = 0;
    for (const TPoint& p : points) {
        // The top byte of the bitmap is masked away because the screenshot has nothing to compare
        // it with.
        const uint32_t mine = own->ScanLine(p.Y)[p.X] & 0xFFFFFF;
        const uint32_t screen = shot.At(r.Left + p.X, r.Top + p.Y);
        if (mine != screen) {
            ++differences;
            ADD_FAILURE() << "pixel " << p.X << "," << p.Y << ": painted " << std::hex << mine << ", shown " << screen;
        }
    }
    EXPECT_EQ(differences, 0);
    // the whole form, pixel for pixel
    int wrong = 0;
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x)
            if ((own->ScanLine(y)[x] & 0xFFFFFF) != shot.At(r.Left + x, r.Top + y)) ++wrong;
    EXPECT_EQ(wrong, 0);
    if (const char* keep = std::getenv("KB_DISPLAY_PICTURES")) {
        // for a person to look at: the screen's part and the form's own picture
        TBitmap shown(r.Width(), r.Height());
        // At returns the colour with a top byte of zero. Without the added 0xFF the saved picture
        // would be transparent throughout.
        for (int y = 0; y < r.Height(); ++y)
            for (int x = 0; x < r.Width(); ++x) shown.ScanLine(y)[x] = shot.At(r.Left + x, r.Top + y) | 0xFF000000u;
        shown.SaveToPNGFile(FromUtf8(std::string(keep) + "/shown.png"));
        own->SaveToPNGFile(FromUtf8(std::string(keep) + "/painted.png"));
    }
    std::remove(file.c_str());
}

namespace {
// A control of no window that fills itself with its colour.
class TColourBlock : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;

protected:
    // The rectangle starts at 0,0 because the canvas counts from the control's own corner. The
    // colour is read at each paint, so the one set after the control was made is the one that
    // shows.
    void Paint() override {
        Canvas()->Brush()->SetColor(Color());
        Canvas()->FillRect(TRect(0, 0, Width(), Height()));
    }
};
} // namespace

// A control taken from the form (or moved onto another panel) leaves the form's colour where it stood,
// on the form's picture and on the screen.
TEST_F(DisplayTest, AControlTakenAwayLeavesTheFormsColourBehind) {
    // A TColor holds blue, green and red from the top down, a pixel red, green and blue. So
    // 0x00D0B090 appears as the pixel 0x90B0D0, and 0x000000C0 as 0xC00000.
    const TColor formColour = TColor(0x00D0B090), blockColour = TColor(0x000000C0);
    const uint32_t formPixel = 0x90B0D0, blockPixel = 0xC00000;
    struct TCase {
        const char* Name;
        bool Windowed;
        bool ToOtherPanel;
    };
    // Both kinds of control go both ways: a panel has a window of its own, a graphic control is
    // painted on its parent, so the place they leave has to be repainted by different means.
    const TCase cases[] = {
        {"panel to no parent", true, false},
        {"panel to another panel", true, true},
        {"graphic control to no parent", false, false},
        {"graphic control to another panel", false, true},
    };
    const std::string file = ::testing::TempDir() + "display_away_" + std::to_string(::getpid()) + ".xwd";
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TForm form(nullptr);
        form.SetCaption(u"Odobratý panel");
        form.SetBorderStyle(bsDialog);
        form.SetBounds(220, 160, 320, 200);
        form.SetColor(formColour);
        auto* other = new TPanel(&form);
        other->SetParent(&form);
        // The other panel starts at 180 across while the block ends at 100. Moved onto the panel,
        // the block keeps its 20,20 and lands at about 200,40 of the form, so the checked point at
        // 50,50 is left to the form alone.
        other->SetBounds(180, 20, 120, 120);
        TControl* block = nullptr;
        if (c.Windowed) {
            auto* panel = new TPanel(&form);
            // Without the bevel the panel is one even area of its colour, like the graphic block.
            panel->SetBevelOuter(bvNone);
            block = panel;
        } else block = new TColourBlock(&form);
        block->SetParent(&form);
        block->SetBounds(20, 20, 80, 60);
        block->SetColor(blockColour);
        form.Show();
        auto pump = [] {
            // The same turning of the loop as in the test before, used once after the form is
            // shown and once after the block is gone, so that both the bitmap and the screen have
            // caught up before they are compared.
            for (int i = 0; i < 20; ++i) {
                Application()->ProcessMessages();
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        };
        pump();
        TRect r;
        GetWindowRect(form.Handle(), r);
        // The point 50,50 of the form lies 30 pixels inside the block on both axes. As a screen
        // point it serves the screenshot directly; for the bitmap the window's corner is taken off
        // again.
        const TPoint at = form.ClientToScreen(TPoint(50, 50));
        auto painted = [&] {
            TBitmap* own = GetWindowSurface(form.Handle());
            // A missing bitmap gives 0, which is neither of the two expected colours, so the
            // comparison fails without reading through a null pointer.
            return own ? own->ScanLine(at.Y - r.Top)[at.X - r.Left] & 0xFFFFFF : 0u;
        };
        auto shown = [&] {
            const TRootPicture shot = Screenshot(fDisplay, file);
            // The same file name serves all the cases, so each picture is removed as soon as it
            // has been read.
            std::remove(file.c_str());
            return shot.Width > 0 ? shot.At(at.X, at.Y) : 0u;
        };
        EXPECT_EQ(painted(), blockPixel);
        EXPECT_EQ(shown(), blockPixel);
        // The step under test: the block loses its parent or gets the other panel as its new one,
        // while the form stays shown. The checks before it prove that the block was visible at the
        // point at all.
        block->SetParent(c.ToOtherPanel ? other : nullptr);
        pump();
        EXPECT_EQ(painted(), formPixel) << std::hex << painted();
        EXPECT_EQ(shown(), formPixel) << std::hex << shown();
        // A block without a parent is deleted here by the test; one that moved to the panel is
        // left to the form, its owner.
        if (!c.ToOtherPanel) delete block;
    }
}

TEST_F(DisplayTest, AShownFormWaitsWithoutSpinning) {
    TAccountForm form(u"Nečinný");
    // Stays at -1 when the person fails before measuring, and the check for at least 0 then fails,
    // so a missing measurement does not pass as a quiet loop.
    double cpuSeconds = -1;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Nečinný")) throw std::runtime_error("the form never showed");
        // Lets the first painting finish, so that its cost does not count as waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        rusage before{}, after{};
        // Counts the processor time of the whole process, the loop's thread included. The person's
        // own thread sleeps through the measured second and adds next to nothing.
        getrusage(RUSAGE_SELF, &before);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        getrusage(RUSAGE_SELF, &after);
        auto seconds = [](const rusage& u) {
            // Adds the time spent in the program and in the system: 1 second and 250000
            // microseconds make 1.25. Both parts matter, as a loop that only polls the system
            // would show up mostly in the second.
            return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
        };
        cpuSeconds = seconds(after) - seconds(before);
        ClickAt(ControlOnScreen(u"Nečinný", u"CancelButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_PERSON_OK(person);
    // a spinning loop uses the whole second; a waiting one next to nothing (sanitizers included)
    EXPECT_GE(cpuSeconds, 0);
    // The limit is a tenth of the measured second, far from both expected results.
    EXPECT_LT(cpuSeconds, 0.1);
}

TEST_F(DisplayTest, APopupMenuRunsTheClickedItemAndClosesOnAClickOutside) {
    TAccountForm owner(u"Vlastník ponuky");
    owner.Show();
    TPopupMenu menu(&owner);
    // The menu's window shows under the component's name, so this is the text that WaitForWindow
    // looks for below.
    menu.SetName(u"AccountMenu");
    TClickCounter copied, removed;
    auto* copy = new TMenuItem(&menu);
    copy->SetCaption(u"&Kopírovať");
    copy->OnClick = TNotifyEvent(&copied, &TClickCounter::Click);
    menu.Items()->Add(copy);
    auto* remove = new TMenuItem(&menu);
    remove->SetCaption(u"&Odstrániť");
    remove->OnClick = TNotifyEvent(&removed, &TClickCounter::Click);
    menu.Items()->Add(remove);
    // The menu's upper left corner on the screen, 240,190 for an owner at 200,150. The clicks on
    // items are counted from here, since menu items are not controls that ControlOnScreen could
    // find.
    const TPoint at(owner.Left() + 40, owner.Top() + 40);
    {
        // the second item: its middle lies one item's height and a half below the point
        TPerson person([&] {
            if (!WaitForWindow(fDisplay, "AccountMenu")) throw std::runtime_error("the menu never showed");
            // ClickAt takes the middle of the rectangle: 40 pixels to the right of the menu's
            // corner and 33 below it.
            ClickAt(Bounds(at.X + 10, at.Y + 23, 60, 20));
        });
        // Popup returns only when the menu has closed, so the person has to be waiting already.
        // The same menu is opened a second time below, which also shows that it can be used again.
        menu.Popup(at.X, at.Y);
        EXPECT_PERSON_OK(person);
    }
    EXPECT_EQ(copied.Clicks, 0);
    EXPECT_EQ(removed.Clicks, 1);
    {
        // A flag instead of an exception: the click outside is made whether the menu was seen or
        // not, and the test reports afterwards what was missing.
        bool shownBefore = false;
        TPerson person([&] {
            shownBefore = WaitForWindow(fDisplay, "AccountMenu") != 0;
            // on the owner, away from the menu (its lower right corner)
            ClickAt(Bounds(owner.Left() + 300, owner.Top() + 140, 4, 4));
        });
        menu.Popup(at.X, at.Y);
        EXPECT_PERSON_OK(person);
        EXPECT_TRUE(shownBefore);
    }
    EXPECT_EQ(copied.Clicks, 0);
    // The counters are not reset between the two openings, so the 1 is still the click of the
    // first.
    EXPECT_EQ(removed.Clicks, 1) << "a click outside chose an item";
    // One more turn of the loop lets the closing reach the server. FindShownWindow then looks just
    // once, so a menu that is still shown is not given time to vanish.
    Application()->ProcessMessages();
    EXPECT_EQ(FindShownWindow(fDisplay, "AccountMenu"), 0u) << "the menu stays on the screen";
}

// While a popup menu is open the keys are its own: the arrows move over the items (past lines and disabled
// ones), Return runs the chosen one; none of them reaches the focused control.
TEST_F(DisplayTest, APopupMenuTakesTheKeysWhileItIsOpen) {
    TAccountForm owner(u"Ponuka z klávesnice");
    struct TKeys {
        // Collects each character that reaches the edit. The test never types for the edit, so
        // anything found here came from the keys meant for the menu.
        String Seen;
        std::atomic<int> Presses{0};
        void Press(TObject*, Char& key) { Seen += key; }
        void Down(TObject*, TMouseButton, TShiftState, Integer, Integer) { ++Presses; }
    } keys;
    owner.NameEdit->OnKeyPress = TKeyPressEvent(&keys, &TKeys::Press);
    owner.NameEdit->OnMouseDown = TMouseEvent(&keys, &TKeys::Down);
    owner.Show();
    TPopupMenu menu(&owner);
    menu.SetName(u"KeyMenu");
    TClickCounter copied, removed, disabled;
    // The order matters: a line and a disabled item stand between the two that can be chosen. The
    // first Down goes to the first item and the second has to pass over both to the last one,
    // which Return then runs.
    const struct {
        const char16_t* Caption;
        TClickCounter* Counter;
        bool Enabled;
    } items[] = {{u"&Kopírovať", &copied, true}, {u"-", nullptr, true}, {u"Zakázané", &disabled, false},
                 {u"&Odstrániť", &removed, true}};
    for (const auto& i : items) {
        auto* item = new TMenuItem(&menu);
        item->SetCaption(i.Caption);
        item->SetEnabled(i.Enabled);
        // The line has no counter and gets no handler.
        if (i.Counter) item->OnClick = TNotifyEvent(i.Counter, &TClickCounter::Click);
        menu.Items()->Add(item);
    }
    // Shared by both threads. The main thread sets returned when Popup comes back; the person sets
    // leftOpen if that does not happen within 10 seconds and presses Escape, so that a menu that
    // ignores Return makes the test fail and not hang.
    std::atomic<bool> returned{false}, leftOpen{false};
    {
        TPerson person([&] {
            if (!WaitForWindow(fDisplay, "Ponuka z klávesnice")) throw std::runtime_error("the form never showed");
            ClickAt(ControlOnScreen(u"Ponuka z klávesnice", u"NameEdit")); // the keyboard's window
            if (!WaitForWindow(fDisplay, "KeyMenu")) throw std::runtime_error("the menu never showed");
            // Sent in one call, so the three keys come one after the other to whatever holds the
            // keyboard.
            PressKeys("Down Down Return");
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!returned && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!returned) {
                leftOpen = true;
                PressKeys("Escape");
            }
        });
        // the press on the edit is taken before the menu opens
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // No modal loop runs yet, so the main thread has to read the click itself. Were the menu
        // opened first, the click on the edit would come while the menu is open and count as a
        // click outside it.
        while (keys.Presses == 0 && std::chrono::steady_clock::now() < until) {
            Application()->ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Leaves the test before the menu opens if the click never came, as the keyboard would
        // then not be where the test needs it.
        ASSERT_GT(keys.Presses, 0);
        menu.Popup(owner.Left() + 40, owner.Top() + 40);
        returned = true;
        EXPECT_PERSON_OK(person);
    }
    EXPECT_FALSE(leftOpen) << "Return left the menu open";
    EXPECT_EQ(removed.Clicks, 1);
    EXPECT_EQ(copied.Clicks + disabled.Clicks, 0);
    // A key that the menu passed on may still be waiting; this turn delivers it before the edit's
    // text is checked.
    Application()->ProcessMessages();
    EXPECT_EQ(keys.Seen, u"") << "a key of the menu reached the edit";
    // The form's default button would set mrOk on a Return that got past the menu, although the
    // form is not shown modally.
    EXPECT_EQ(owner.ModalResult(), mrNone) << "Return reached the form's default button";
}

// A form's main menu as a person uses it: a click on the top item in the bar or Alt and its letter drops its
// items down, where Down and Return or an item's letter chooses one and Escape or a click elsewhere none. A
// timer that frees the item while it is dropped down leaves nothing there to choose.
TEST_F(DisplayTest, AMainMenuIsChosenOnTheFormsBarByAClickAndByAltAndItsLetter) {
    // Each case says how the items are opened, which keys are then pressed and how the form has to
    // end. With empty Keys the single click on Cancel made afterwards has to close the items and
    // also press the button, since no second click follows.
    const struct {
        const char* Name;
        bool Click;
        const char* Keys; // in the dropped-down items
        TModalResult Answer;
        bool TimerFreesTheItem = false;
    } cases[] = {{"a click, Down and Return", true, "Down Return", mrOk},
                 {"Alt+F, the item's letter", false, "o", mrOk},
                 {"a click, Escape", true, "Escape", mrCancel},
                 {"a click, then a click on the form", true, "", mrCancel},
                 {"a click, a timer frees the item, Down and Return", true, "Down Return", mrCancel, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAccountForm form(u"Hlavná ponuka");
        auto* menu = new TMainMenu(&form);
        auto* file = new TMenuItem(&form);
        file->SetCaption(u"&Súbor");
        // The dropped-down items show in a window under the top item's name, which is what the
        // person waits for.
        file->SetName(u"FileItems");
        menu->Items()->Add(file);
        // Choosing the item ends the form with mrOk. The default button gives mrOk too, so the
        // count is needed to tell whether the item was run or Return slipped through to the
        // button.
        struct TOpen {
            TForm* Form;
            int Clicks = 0;
            void Click(TObject*) {
                ++Clicks;
                Form->SetModalResult(mrOk);
            }
        } open{&form};
        auto* item = new TMenuItem(&form);
        item->SetCaption(u"&Otvoriť");
        item->OnClick = TNotifyEvent(&open, &TOpen::Click);
        file->Add(item);
        form.SetMenu(menu);
        // started by the top item's click, it fires while the items are dropped down
        struct TFreeing {
            // Start runs on the top item's click and sets a timer; Fire deletes the item 150
            // milliseconds later, when its window should be open. The timer belongs to the form,
            // not to the item, so deleting the item does not delete the timer that is doing it.
            TMenuItem* Item;
            std::atomic<bool> Done{false};
            void Fire(TObject* timer) {
                // Switched off before the deletion, so it cannot fire again and delete the same
                // item twice.
                static_cast<TTimer*>(timer)->SetEnabled(false);
                delete Item;
                Done = true;
            }
            void Start(TObject*) {
                auto* timer = new TTimer(Item->Owner());
                timer->SetInterval(150);
                timer->SetOnTimer(TNotifyEvent(this, &TFreeing::Fire));
            }
        } freeing{item};
        if (c.TimerFreesTheItem) file->OnClick = TNotifyEvent(&freeing, &TFreeing::Start);
        TPerson person([&] {
            if (!WaitForWindow(fDisplay, "Hlavná ponuka")) throw std::runtime_error("the form never showed");
            if (c.Click) {
                // The bar is laid out in coordinates of the whole window, frame included, so the
                // window's corner is added and not the client area's. The first entry is the only
                // top item; its middle is returned as a screen point.
                const TPoint at = OnUiThread([&] {
                    TRect wr;
                    GetWindowRect(form.Handle(), wr);
                    const TRect bar = LayOutMenuBar(menu, form.MenuBarRect()).front().Rect;
                    return wr.TopLeft() + TPoint((bar.Left + bar.Right) / 2, (bar.Top + bar.Bottom) / 2);
                });
                // ClickAt wants a rectangle, and one that reaches 2 pixels to each side has its
                // middle at the wanted point.
                ClickAt(Bounds(at.X - 2, at.Y - 2, 4, 4));
            } else {
                // A click on the edit first gives the form the keyboard; Alt+S then opens the top
                // item, whose caption underlines the S.
                ClickAt(ControlOnScreen(u"Hlavná ponuka", u"NameEdit"));
                PressKeys("alt+s");
            }
            if (!WaitForWindow(fDisplay, "FileItems")) throw std::runtime_error("the items never dropped down");
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Only the case with the timer waits here. The keys must not be sent until the item is
            // gone, or they could still choose it.
            while (c.TimerFreesTheItem && !freeing.Done && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (*c.Keys) PressKeys(c.Keys);
            // what the items left open is closed by the form's Cancel
            if (c.Answer == mrCancel) ClickAt(ControlOnScreen(u"Hlavná ponuka", u"CancelButton"));
        });
        EXPECT_EQ(form.ShowModal(), c.Answer);
        EXPECT_PERSON_OK(person);
        // In the case where the timer frees the item, Return has nothing to choose and must not
        // press the default button either, so mrCancel and a count of 0 are expected together.
        EXPECT_EQ(open.Clicks, c.Answer == mrOk ? 1 : 0);
    }
}

// A top item added to a shown bar, renamed, taken away, or given an action of another caption or a disabled one
// (the bar keeping its height) shows on the bar at once: the form's picture of its bar is the one a repaint of
// its whole frame gives.
TEST_F(DisplayTest, TheBarShowsItsTopItemsChangedLater) {
    // One value for each way a top item can change while the bar is shown, directly or through an
    // action. None of them is meant to change the bar's height.
    enum TChange { cAdded, cRenamed, cTaken, cHidden, cDisabled, cActionRenames, cActionDisables };
    const struct {
        const char* Name;
        TChange Change;
    } cases[] = {{"an item added", cAdded},
                 {"an item renamed", cRenamed},
                 {"an item taken", cTaken},
                 {"an item hidden", cHidden},
                 {"an item disabled", cDisabled},
                 {"an action of another caption given", cActionRenames},
                 {"a disabled action given", cActionDisables}};
    // Turns the loop 30 times, about 300 milliseconds, so that a repaint the change has asked for
    // is done before the picture is taken.
    auto settle = [] {
        for (int i = 0; i < 30; ++i) {
            Application()->ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TForm form(nullptr);
        form.SetCaption(u"Lišta");
        form.SetBounds(100, 100, 400, 300);
        auto* menu = new TMainMenu(&form);
        auto* file = new TMenuItem(&form);
        file->SetCaption(u"&Súbor");
        menu->Items()->Add(file);
        auto* edit = new TMenuItem(&form);
        edit->SetCaption(u"Úpr&avy");
        // The second item exists in all cases, but in the first it stays off the menu until the
        // change adds it.
        if (c.Change != cAdded) menu->Items()->Add(edit);
        form.SetMenu(menu);
        form.Show();
        settle();
        // The bar's place inside the window, which is also its place in the window's bitmap. It is
        // kept for all three pictures, so these can be compared entry by entry.
        const TRect bar = form.MenuBarRect();
        ASSERT_FALSE(bar.IsEmpty());
        auto picture = [&] {
            // The bar's pixels, line after line, without the top byte.
            std::vector<uint32_t> px;
            TBitmap* own = GetWindowSurface(form.Handle());
            for (Integer y = bar.Top; y < bar.Bottom; ++y)
                for (Integer x = bar.Left; x < bar.Right; ++x) px.push_back(own->ScanLine(y)[x] & 0xFFFFFF);
            return px;
        };
        // Three pictures are taken: before the change, after it, and after a forced repaint. The
        // last must differ from the first, or the change would not be visible at all; the second
        // must equal the last, or the bar had not repainted on its own.
        const auto before = picture();
        switch (c.Change) {
        case cAdded: menu->Items()->Add(edit); break;
        case cRenamed: file->SetCaption(u"&Niečo oveľa dlhšie"); break;
        case cTaken: menu->Items()->Remove(edit); break;
        case cHidden: edit->SetVisible(false); break;
        case cDisabled: edit->SetEnabled(false); break;
        case cActionRenames:
        case cActionDisables: {
            auto* action = new TAction(&form);
            const bool disables = c.Change == cActionDisables;
            // Each kind of action changes one thing only. The disabled one repeats the item's
            // caption, and the one with another caption is enabled, so a picture that differs
            // points to the property under test.
            action->SetCaption(disables ? u"Úpr&avy" : u"&Iné");
            action->SetEnabled(!disables);
            edit->SetAction(action);
            break;
        }
        }
        settle();
        // A bar of another size would make the pictures incomparable, and a new layout of the form
        // would repaint the bar anyway and hide what the test looks for.
        ASSERT_EQ(form.MenuBarRect(), bar) << "the bar keeps its height";
        const auto shown = picture();
        // RDW_FRAME includes the window's frame in the repaint, and the menu bar is a part of it.
        // Invalidating the client area alone would leave the bar as it was.
        RedrawWindow(form.Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
        settle();
        const auto repainted = picture();
        EXPECT_TRUE(repainted != before) << "the change is on the bar once repainted";
        EXPECT_TRUE(shown == repainted) << "the bar shows what it showed before the change";
    }
}

// A letter, typed or with Alt, while a popup menu or a combo box's drop-down list is open is theirs, and a
// typed letter in a combo box is the combo box's (its text or its list): the button of the form whose caption
// underlines the letter is not clicked. With nothing open Alt and the letter click it.
TEST_F(DisplayTest, ALetterForAMenuOrAComboBoxClicksNoButtonBehindIt) {
    TForm form(nullptr);
    form.SetCaption(u"Uloženie výpisu");
    form.SetBorderStyle(bsDialog);
    form.SetBounds(200, 150, 320, 200);
    auto* kind = new TComboBox(&form);
    kind->SetName(u"KindCombo");
    kind->SetParent(&form);
    kind->SetBounds(12, 12, 200, 23);
    // This style has no edit, so a typed letter chooses an item by its first letter: "s" goes to
    // the second one, index 1.
    kind->SetStyle(csDropDownList);
    for (const char16_t* i : {u"Bežná", u"Sporiaca"}) kind->Items()->Add(i);
    auto* note = new TComboBox(&form);
    note->SetName(u"NoteCombo");
    note->SetParent(&form);
    note->SetBounds(12, 130, 200, 23);
    TClickCounter saved;
    auto* save = new TButton(&form);
    save->SetName(u"SaveButton");
    save->SetParent(&form);
    save->SetCaption(u"&Save");
    save->SetBounds(132, 100, 75, 25);
    // The button underlines the letter S, which all the cases press. It only counts and leaves the
    // form open, so all the cases run in one showing of the form.
    save->OnClick = TNotifyEvent(&saved, &TClickCounter::Click);
    auto* ok = new TButton(&form);
    ok->SetName(u"OkButton");
    ok->SetParent(&form);
    ok->SetCaption(u"OK");
    ok->SetBounds(215, 100, 75, 25);
    ok->SetModalResult(mrOk);
    TPopupMenu menu(&form);
    menu.SetName(u"SaveMenu");
    // Neither item answers to the letter S. The menu has no use for the key and still has to keep
    // it from the button behind.
    for (const char16_t* caption : {u"&Kopírovať", u"&Odstrániť"}) {
        auto* item = new TMenuItem(&menu);
        item->SetCaption(caption);
        menu.Items()->Add(item);
    }
    form.SetPopupMenu(&menu);
    enum TOpen { oNothing, oComboEdit, oMenu, oList };
    // Clicks is how many more clicks the button should have after the case. The first case is the
    // counter-proof: with nothing open the same keys do click it, so the zeros after it mean
    // something.
    const struct {
        TOpen Open;
        const char* Name;
        const char* Keys;
        int Clicks;
    } cases[] = {{oNothing, "nothing open", "alt+s", 1},     {oComboEdit, "combo box's edit", "s", 0},
                 {oMenu, "menu open", "alt+s", 0},           {oMenu, "menu open", "s", 0},
                 {oList, "drop-down list open", "alt+s", 0}, {oList, "drop-down list open", "s", 0}};
    std::vector<std::string> wrong;
    // Asks every 20 milliseconds for up to 10 seconds and returns the state at the end. Callers
    // that need the state throw on false; others ignore the result and use it just to give a slow
    // machine time.
    const auto waitFor = [](const std::function<bool()>& AReady) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!AReady() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return AReady();
    };
    Integer listIndex = -1;
    String noteText;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Uloženie výpisu")) throw std::runtime_error("the form never showed");
        const TRect box = ControlOnScreen(u"Uloženie výpisu", u"KindCombo");
        const TRect noteBox = ControlOnScreen(u"Uloženie výpisu", u"NoteCombo");
        for (const auto& c : cases) {
            // The counter runs on through all the cases, so each one looks at the difference from
            // here.
            const int before = OnUiThread([&] { return saved.Clicks; });
            if (c.Open == oComboEdit) {
                // the edit part, away from the list's button
                ClickAt(Bounds(noteBox.Left + 20, noteBox.Top + 6, 20, noteBox.Height() - 12));
                // The click is only sent when ClickAt returns. Without waiting for the focus, the
                // letter could still go to the control that had it before.
                if (!waitFor([&] { return OnUiThread([&] { return note->Focused(); }); }))
                    throw std::runtime_error("the combo box never took the focus");
            } else if (c.Open == oMenu) {
                // a right click on the form, below the first combo box
                RunWithDisplay(fDisplay, "xdotool mousemove " + std::to_string(box.Left + 20) + " " +
                                             std::to_string(box.Bottom + 20) + " sleep 0.05 click 3");
                if (!WaitForWindow(fDisplay, "SaveMenu")) throw std::runtime_error("the menu never showed");
            } else if (c.Open == oList) {
                // The middle of the box opens the list, as this style has no edit part that would
                // take the click.
                ClickAt(box);
                if (!waitFor([&] { return OnUiThread([&] { return kind->DroppedDown(); }); }))
                    throw std::runtime_error("the list never dropped down");
            }
            PressKeys(c.Keys);
            if (c.Open == oMenu || c.Open == oList) {
                // Closes what the case opened, so that the next one starts with nothing open.
                // Escape reaches the menu or the list and does not close the form, which has no
                // cancel button.
                PressKeys("Escape");
                const bool closed = waitFor([&] {
                    // The menu is looked for among the server's windows, the list is asked of the
                    // combo box. The second has to run on the UI thread; the first needs no loop.
                    return c.Open == oMenu ? FindShownWindow(fDisplay, "SaveMenu") == 0
                                           : !OnUiThread([&] { return kind->DroppedDown(); });
                });
                if (!closed) throw std::runtime_error("Escape left the menu or the list open");
                // Read only after the plain letter. The case with Alt runs before it, and the
                // check at the end wants the choice that the typed letter made.
                if (c.Open == oList && std::string(c.Keys) == "s")
                    listIndex = OnUiThread([&] { return kind->ItemIndex(); });
            }
            if (c.Open == oComboEdit) {
                // Ends as soon as the letter is in the edit or a click was counted by mistake, so
                // a failure does not cost the full 10 seconds.
                waitFor([&] { return OnUiThread([&] { return !note->Text().empty() || saved.Clicks > before; }); });
                noteText = OnUiThread([&] { return note->Text(); });
            }
            // a click that is due comes when the display's keys are read
            waitFor([&] { return OnUiThread([&] { return saved.Clicks; }) - before >= c.Clicks; });
            // For an expected 0 the wait before this line ends at once; what makes the count
            // meaningful then is that the case has already waited for the list, the menu or the
            // edit.
            const int clicks = OnUiThread([&] { return saved.Clicks; }) - before;
            if (clicks != c.Clicks)
                wrong.push_back(std::string(c.Name) + ", " + c.Keys + ": " + std::to_string(clicks) + " clicks");
        }
        ClickAt(ControlOnScreen(u"Uloženie výpisu", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    // Wrong counts are collected, not reported one by one, so a single run shows each case that
    // failed together with its keys.
    EXPECT_EQ(wrong, std::vector<std::string>{});
    EXPECT_EQ(ToUtf8(noteText), "s") << "the typed letter did not reach the combo box's edit";
    EXPECT_EQ(listIndex, 1) << "the typed letter did not reach the drop-down list";
}

// Once a popup menu closes (Escape, a chosen item, a click on the form) the keys reach the form's focused
// control again, as before the menu opened.
TEST_F(DisplayTest, TheKeysReachTheFormAgainAfterAPopupMenuCloses) {
    TAccountForm form(u"Kláves po ponuke");
    TPopupMenu menu(&form);
    menu.SetName(u"EditMenu");
    TClickCounter copied;
    auto* copy = new TMenuItem(&menu);
    copy->SetCaption(u"&Kopírovať");
    copy->OnClick = TNotifyEvent(&copied, &TClickCounter::Click);
    menu.Items()->Add(copy);
    form.SetPopupMenu(&menu);
    enum TClose { cEscape, cChoice, cClickOnForm };
    // Each way of closing has a letter of its own. After the first "a" the edit should read "ab",
    // "abc" and "abcd", so a lost letter shows which way of closing lost it.
    const struct {
        TClose Close;
        const char* Name;
        const char* Key;
    } cases[] = {{cEscape, "Escape", "b"}, {cChoice, "a chosen item", "c"}, {cClickOnForm, "a click on the form", "d"}};
    const auto waitFor = [](const std::function<bool()>& AReady) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!AReady() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return AReady();
    };
    // Reads the edit on the UI thread and returns a copy, which the person may compare at leisure.
    const auto text = [&] { return ToUtf8(OnUiThread([&] { return form.NameEdit->Text(); })); };
    std::vector<std::string> wrong;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Kláves po ponuke")) throw std::runtime_error("the form never showed");
        const TRect edit = ControlOnScreen(u"Kláves po ponuke", u"NameEdit");
        ClickAt(edit);
        PressKeys("a");
        // Proves that the edit has the keyboard before any menu was open. Without this a later
        // loss could not be blamed on the menu.
        if (!waitFor([&] { return text() == "a"; })) throw std::runtime_error("the first key never reached the edit");
        std::string expected = "a";
        for (const auto& c : cases) {
            // a right click on the form between the edit and the buttons: the menu opens there
            const TPoint at(edit.Left + 20, edit.Bottom + 10);
            RunWithDisplay(fDisplay, "xdotool mousemove " + std::to_string(at.X) + " " + std::to_string(at.Y) +
                                         " sleep 0.05 click 3");
            if (!WaitForWindow(fDisplay, "EditMenu")) throw std::runtime_error("the menu never showed");
            const int before = OnUiThread([&] { return copied.Clicks; });
            // A chosen item is clicked 40 pixels right of and 11 below the menu's corner, on its
            // only item. The click on the form lands 10 pixels inside the edit's right end at the
            // height of the menu's corner, beside the menu and above the buttons.
            if (c.Close == cEscape) PressKeys("Escape");
            else if (c.Close == cChoice) ClickAt(Bounds(at.X + 10, at.Y + 4, 60, 14));
            else ClickAt(Bounds(edit.Right - 12, at.Y - 2, 4, 4)); // right of the menu
            // The letter must not be sent while the menu is still open, as the menu would take it.
            if (!waitFor([&] { return FindShownWindow(fDisplay, "EditMenu") == 0; }))
                throw std::runtime_error(std::string(c.Name) + " left the menu open");
            // The item may run after the menu's window has gone. Waiting for the count keeps the
            // next letter from arriving in between.
            if (c.Close == cChoice && !waitFor([&] { return OnUiThread([&] { return copied.Clicks; }) > before; }))
                throw std::runtime_error("the chosen item never ran");
            PressKeys(c.Key);
            expected += c.Key;
            if (!waitFor([&] { return text() == expected; })) {
                wrong.push_back(std::string("closed by ") + c.Name + ": the edit holds \"" + text() + "\"");
                // After a lost letter the test goes on from what the edit really holds, so one
                // failure does not make the later cases fail as well.
                expected = text();
            }
        }
        ClickAt(ControlOnScreen(u"Kláves po ponuke", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(wrong, std::vector<std::string>{});
    EXPECT_EQ(copied.Clicks, 1);
}

// A form shown beside the modal one (Show, not ShowModal) that the person closes: the keys reach the modal
// form's focused control again. (The display had handed its keyboard to the closed form's window, and the
// library kept the closed form active: typed keys went nowhere.)
TEST_F(DisplayTest, TheKeysReachTheFormAgainAfterAFormShownBesideItCloses) {
    TAccountForm form(u"Kláves po druhom okne");
    TAccountForm beside(u"Okno vedľa");
    // Unlike the modal form, this one gets a frame that can be resized; its Left of 600 keeps it
    // clear of the other.
    beside.SetBorderStyle(bsSizeable);
    beside.SetLeft(600);
    const auto waitFor = [](const std::function<bool()>& AReady) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!AReady() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return AReady();
    };
    const auto text = [&](TAccountForm& AForm) { return ToUtf8(OnUiThread([&] { return AForm.NameEdit->Text(); })); };
    std::string afterClose;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Kláves po druhom okne")) throw std::runtime_error("the form never showed");
        ClickAt(ControlOnScreen(u"Kláves po druhom okne", u"NameEdit"));
        PressKeys("a");
        if (!waitFor([&] { return text(form) == "a"; })) throw std::runtime_error("the first key never reached the edit");
        // Forms are shown on the UI thread, even when the person decides the moment. The lambda
        // returns 0 only because OnUiThread stores a result, which a void call does not have.
        OnUiThread([&] {
            beside.Show();
            return 0;
        });
        const unsigned long w = WaitForWindow(fDisplay, "Okno vedľa");
        if (!w) throw std::runtime_error("the second form never showed");
        ClickAt(ControlOnScreen(u"Okno vedľa", u"NameEdit"));
        PressKeys("x");
        // The second form must really have had the keyboard, or closing it would prove nothing
        // about giving the keyboard back.
        if (!waitFor([&] { return text(beside) == "x"; })) throw std::runtime_error("the key never reached the second form");
        CloseAsWindowManager(fDisplay, w);
        if (!waitFor([&] { return FindShownWindow(fDisplay, "Okno vedľa") == 0; }))
            throw std::runtime_error("the second form stayed");
        PressKeys("End"); // the edit may select its text as it takes the focus back
        PressKeys("b");
        // The result of the wait is not looked at: the text is taken as it is afterwards, and the
        // check at the end prints it if the letter is missing.
        waitFor([&] { return text(form) == "ab"; });
        afterClose = text(form);
        ClickAt(ControlOnScreen(u"Kláves po druhom okne", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(afterClose, "ab");
    // Still "x" and no more: neither End nor "b" may change the edit of the closed form.
    EXPECT_EQ(beside.NameEdit->Text(), u"x");
}

// Two forms shown beside the modal one, the person goes from one to the modal form and on to the other, and
// closes that: the keys reach the form used last, not the one shown last.
TEST_F(DisplayTest, TheKeysReachTheFormUsedLastAfterTheActiveFormCloses) {
    TAccountForm form(u"Kláves naposledy");
    TAccountForm first(u"Prvé okno vedľa");
    TAccountForm second(u"Druhé okno vedľa");
    // The three forms do not overlap: the modal one ends at 520 across, and these two stand at
    // 600, one from 100 to 260 and the other from 450 to 610 down.
    first.SetBounds(600, 100, 320, 160);
    second.SetBounds(600, 450, 320, 160);
    const auto waitFor = [](const std::function<bool()>& AReady) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!AReady() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return AReady();
    };
    const auto text = [&](TAccountForm& AForm) { return ToUtf8(OnUiThread([&] { return AForm.NameEdit->Text(); })); };
    // One visit to a form: click its edit, go to the end of the text, type a letter and wait until
    // it has arrived. End makes the letter append, wherever the click put the caret. The wait
    // makes sure the form was really used before the person goes on to the next.
    const auto typeInto = [&](TAccountForm& AForm, const std::string& AKey, const std::string& AExpected) {
        ClickAt(ControlOnScreen(AForm.Caption(), u"NameEdit"));
        PressKeys("End " + AKey);
        if (!waitFor([&] { return text(AForm) == AExpected; }))
            throw std::runtime_error("the key never reached " + ToUtf8(AForm.Caption()));
    };
    std::string afterClose, firstAfterClose;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Kláves naposledy")) throw std::runtime_error("the form never showed");
        typeInto(form, "a", "a");
        OnUiThread([&] {
            first.Show();
            second.Show();
            return 0;
        });
        if (!WaitForWindow(fDisplay, "Prvé okno vedľa")) throw std::runtime_error("the first form never showed");
        const unsigned long w = WaitForWindow(fDisplay, "Druhé okno vedľa");
        if (!w) throw std::runtime_error("the second form never showed");
        // The order sets the trap. The form shown just before the second is the first one, but the
        // form used just before it is the modal one, because "b" was typed there. After the close
        // "c" has to go to the modal form and give "abc".
        typeInto(first, "x", "x");
        typeInto(form, "b", "ab");
        typeInto(second, "y", "y");
        CloseAsWindowManager(fDisplay, w);
        if (!waitFor([&] { return FindShownWindow(fDisplay, "Druhé okno vedľa") == 0; }))
            throw std::runtime_error("the second form stayed");
        PressKeys("End c");
        // Ends on either outcome, the letter in the right form or in the wrong one, and both texts
        // are then kept for the checks.
        waitFor([&] { return text(form) == "abc" || text(first) != "x"; });
        afterClose = text(form);
        firstAfterClose = text(first);
        // Takes the remaining form away, again on the UI thread, so that only the modal one is
        // left for the final click.
        OnUiThread([&] {
            first.Close();
            return 0;
        });
        ClickAt(ControlOnScreen(u"Kláves naposledy", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(afterClose, "abc");
    EXPECT_EQ(firstAfterClose, "x");
}

// The same when the remaining form has no active control: the keys no longer reach the closed form.
TEST_F(DisplayTest, TheKeysLeaveAClosedFormForARemainingFormWithoutAnActiveControl) {
    TForm form(nullptr);
    form.SetCaption(u"Bez aktívneho prvku");
    form.SetBounds(100, 100, 300, 120);
    auto* ok = new TButton(&form);
    ok->SetName(u"OkButton");
    ok->SetParent(&form);
    ok->SetBounds(12, 40, 75, 25);
    ok->SetCaption(u"OK");
    // The only control of the form is out of the tab order, so the form finds none to make active
    // when it is shown. That is the state this test needs.
    ok->SetTabStop(false);
    ok->SetModalResult(mrOk);
    struct TTyped {
        // Atomic, because the person looks at it directly while the UI thread counts.
        std::atomic<int> Keys{0};
        void KeyPress(TObject*, Char&) { ++Keys; }
    } typed;
    form.SetKeyPreview(true); // the form hears the key wherever in it the focus is
    form.OnKeyPress = TKeyPressEvent(&typed, &TTyped::KeyPress);
    TAccountForm beside(u"Okno vedľa bez prvku");
    beside.SetLeft(600);
    const auto waitFor = [](const std::function<bool()>& AReady) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!AReady() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return AReady();
    };
    const auto text = [&] { return ToUtf8(OnUiThread([&] { return beside.NameEdit->Text(); })); };
    std::string afterClose;
    bool focusInClosed = true;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Bez aktívneho prvku")) throw std::runtime_error("the form never showed");
        OnUiThread([&] {
            beside.Show();
            return 0;
        });
        const unsigned long w = WaitForWindow(fDisplay, "Okno vedľa bez prvku");
        if (!w) throw std::runtime_error("the second form never showed");
        ClickAt(ControlOnScreen(u"Okno vedľa bez prvku", u"NameEdit"));
        PressKeys("x");
        if (!waitFor([&] { return text() == "x"; })) throw std::runtime_error("the key never reached the second form");
        CloseAsWindowManager(fDisplay, w);
        if (!waitFor([&] { return FindShownWindow(fDisplay, "Okno vedľa bez prvku") == 0; }))
            throw std::runtime_error("the second form stayed");
        PressKeys("y");
        // Ends when the remaining form has heard the key or when it landed in the closed form's
        // edit.
        waitFor([&] { return typed.Keys > 0 || text() != "x"; });
        afterClose = text();
        // Looks at the focus itself as well. A key could be lost on the way and leave the text
        // right although the focus still lay in the closed form.
        focusInClosed = OnUiThread([&] { return GetFocus() == beside.NameEdit->Handle(); });
        ClickAt(ControlOnScreen(u"Bez aktívneho prvku", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(afterClose, "x");
    EXPECT_FALSE(focusInClosed);
    // Exactly one key: the "x" typed in the other form is not heard here, and "y" is heard once.
    EXPECT_EQ(typed.Keys, 1);
}

TEST_F(DisplayTest, TheClipboardIsTheSystemsAndTheScreenTheDisplays) {
    // text copied here is what another program pastes
    Clipboard()->SetAsText(u"Platobný príkaz č. 7");
    std::string pasted;
    // Ends the loop of the main thread, so it has to be set on the person's thread after the text
    // is stored; the atomic makes the text visible with it.
    std::atomic<bool> done{false};
    {
        TPerson person([&] {
            // Opens its own connection to the server, like a separate program, and asks the
            // clipboard's owner for the text. It gives up after 300 waits of 10 milliseconds with
            // an empty text, so the loop below ends even if nobody answers.
            pasted = PasteAsAnotherProgram(fDisplay);
            done = true;
        });
        // the owner answers the other program from its loop
        while (!done) {
            Application()->ProcessMessages();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    EXPECT_EQ(pasted, "Platobný príkaz č. 7");
    // Being read by another program does not take the text away from its owner.
    EXPECT_EQ(Clipboard()->AsText(), u"Platobný príkaz č. 7");
    // the monitor and its work area are the server's (1280 x 800)
    EXPECT_EQ(Screen()->Width(), 1280);
    EXPECT_EQ(Screen()->Height(), 800);
    // The sizes are those of Spawn's default screen, so a server named in KB_TEST_DISPLAY has to
    // have the same. No panel takes any room, which leaves the whole screen as the work area.
    EXPECT_EQ(Screen()->WorkAreaRect(), TRect(0, 0, 1280, 800));
}

namespace {
// A memo of 60 lines on the form, which scrolls by the platform's vertical bar.
TMemo* AddBarMemo(TAccountForm& AForm) {
    // The form grows to 260 and its buttons move down to 190, so that the memo fits between the
    // edit, which ends at 57, and the buttons.
    AForm.SetBounds(200, 150, 320, 260);
    AForm.OkButton->SetTop(190);
    AForm.CancelButton->SetTop(190);
    auto* memo = new TMemo(&AForm);
    memo->SetName(u"Memo");
    memo->SetParent(&AForm);
    memo->SetBounds(12, 60, 280, 120);
    memo->SetScrollBars(ssVertical);
    // Sixty lines are far more than fit in a height of 120, so the bar has a thumb and room to
    // move. The tests count in lines from a top line of 0.
    for (int i = 1; i <= 60; ++i) memo->Lines()->Add(u"Riadok " + IntToStr(i));
    return memo;
}

// The person's actions while the program's loop is busy (after AOnUi ran on it, at least 700 ms and until the
// actions are made): what they make waits to be read in one go. The actions end with a round trip to the X
// server, so that their events wait for the program before it is free again, however slow the machine.
void WhileTheProgramIsBusy(const std::function<void()>& AOnUi, const std::function<void()>& AActions) {
    // Three threads take part. The one made here puts a long call on the UI thread, busy tells the
    // person that the loop is held, and made lets it go. The actions must therefore ask nothing
    // through OnUiThread or ControlOnScreen, which would have to wait for the very loop that is
    // held.
    std::atomic<bool> busy{false}, made{false};
    std::thread work([&] {
        OnUiThread([&] {
            // An empty function is allowed and means that there is nothing to do on the UI thread
            // first.
            if (AOnUi) AOnUi();
            busy = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
            // After the first 700 milliseconds it waits for the actions in steps of 50, at most
            // 1200 of them, which is a minute. A person who is stuck cannot hold the loop for
            // longer.
            for (int waited = 0; waited < 1200 && !made; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return 0;
        });
    });
    while (!busy) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // On an exception the loop is freed and the thread joined before the exception goes on. A
    // std::thread that is destroyed while still joinable ends the whole process.
    try {
        AActions();
    } catch (...) {
        made = true;
        work.join();
        throw;
    }
    made = true;
    work.join();
}
} // namespace

// A memo without a style scrolls by the platform's bar: clicks on its arrow, a drag of its thumb.
TEST_F(DisplayTest, AMemoScrollsByItsStandardBar) {
    TAccountForm form(u"Posúvanie");
    TMemo* memo = AddBarMemo(form);
    Integer afterClicks = -1, afterDrag = -1;
    std::string clicks; // the top line after each click, for a failure's message
    TRootPicture shot;
    TPoint trackAt, arrowAt;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Posúvanie")) throw std::runtime_error("the form never showed");
        const TRect at = ControlOnScreen(u"Posúvanie", u"Memo");
        // The parts of the vertical bar, counted from the memo's corner. The memo's place on the
        // screen is added before they are clicked. They are asked for again after scrolling,
        // because the thumb has moved by then.
        const TScrollBarParts v = OnUiThread([&] { return ScrollBarPartsOf(memo->Handle(), true); });
        if (v.Thumb.IsEmpty()) throw std::runtime_error("the memo's bar has no thumb");
        TRect down = v.Down;
        down.Offset(at.Left, at.Top);
        // a loaded machine can hold a click or a drag for many seconds: the person waits for what it did to
        // arrive (a lost click still fails below, once the time is out)
        auto waitFor = [&](const std::function<bool()>& ADone) {
            // A full minute, longer than elsewhere. The condition is run on the UI thread, so it
            // may look at the memo directly.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!OnUiThread(ADone) && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        };
        // each click waits for the one before to arrive: on a busy machine they could otherwise meet in the queue
        for (int i = 1; i <= 3; ++i) {
            ClickAt(down);
            // Two things must hold: the line has moved and the bar no longer has the mouse. A
            // click that arrives while the capture is still held would go on with the old press
            // instead of starting a new one.
            waitFor([&] { return memo->TopLine() >= i && GetCapture() != memo->Handle(); });
            clicks += OnUiThread([&] {
                return " " + std::to_string(memo->TopLine()) + (GetCapture() == memo->Handle() ? "(held)" : "");
            });
        }
        afterClicks = OnUiThread([&] { return memo->TopLine(); });
        const TScrollBarParts now = OnUiThread([&] { return ScrollBarPartsOf(memo->Handle(), true); });
        const TPoint grip = CenterPoint(now.Thumb) + at.TopLeft();
        // Drags the thumb 40 pixels down with the button held. The short pauses let the program
        // read the press before the move and the move before the release; the test further down
        // does without them on purpose.
        RunWithDisplay(fDisplay, "xdotool mousemove " + std::to_string(grip.X) + " " + std::to_string(grip.Y) +
                                     " sleep 0.1 mousedown 1 sleep 0.1 mousemove " + std::to_string(grip.X) + " " +
                                     std::to_string(grip.Y + 40) + " sleep 0.1 mouseup 1");
        // the drag is over once the bar let the mouse go after moving the lines
        waitFor([&] { return memo->TopLine() > afterClicks && GetCapture() != memo->Handle(); });
        afterDrag = OnUiThread([&] { return memo->TopLine(); });
        // what the screen shows after the memo painted its lines again: the bar is still there
        const TScrollBarParts shown = OnUiThread([&] { return ScrollBarPartsOf(memo->Handle(), true); });
        shot = Screenshot(fDisplay, ::testing::TempDir() + "display_bar_" + std::to_string(::getpid()) + ".xwd");
        // A point in the bar's empty track, just above its lower end. If the thumb has come down
        // that far, the next line takes a point at the upper end instead, so the colour compared
        // is the track's and not the thumb's.
        trackAt = TPoint(shown.Track.Left + 4, shown.Track.Bottom - 2) + at.TopLeft();
        if (shown.Thumb.Bottom >= shown.Track.Bottom - 2) trackAt = TPoint(shown.Track.Left + 4, shown.Track.Top + 2) + at.TopLeft();
        arrowAt = CenterPoint(shown.Down) + at.TopLeft();
        ClickAt(ControlOnScreen(u"Posúvanie", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(afterClicks, 3) << "the top line after each click:" << clicks;
    // The bar is at most as high as the memo, 120 pixels, so 40 pixels are at least a third of it
    // and move sixty lines by clearly more than ten.
    EXPECT_GT(afterDrag, 10);
    // The position the bar reports has to be the memo's top line, so the two did not drift apart
    // during the drag.
    EXPECT_EQ(GetScrollPos(memo->Handle(), SB_VERT), afterDrag);
    ASSERT_GT(shot.Width, 0);
    EXPECT_EQ(shot.At(trackAt.X, trackAt.Y), ColorToRGB(clScrollBar) & 0xFFFFFF) << "the track on the screen";
    // Three pixels one above the other in the middle of the arrow are joined by "or". The result
    // is 0 only if all three are black, so a glyph that is missing or painted over is noticed.
    EXPECT_EQ(shot.At(arrowAt.X, arrowAt.Y - 1) | shot.At(arrowAt.X, arrowAt.Y) | shot.At(arrowAt.X, arrowAt.Y + 1), 0u)
        << "the down arrow's glyph on the screen";
}

// A release and the next press that the program reads in one go (it was busy meanwhile): the press goes where
// it was made, the bar's arrow, not to the window that held the capture until the release.
TEST_F(DisplayTest, APressReadTogetherWithTheReleaseBeforeItReachesTheBar) {
    TAccountForm form(u"Zaneprázdnený");
    TMemo* memo = AddBarMemo(form);
    Integer beforeBusy = -1, afterBusy = -1;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Zaneprázdnený")) throw std::runtime_error("the form never showed");
        const TRect at = ControlOnScreen(u"Zaneprázdnený", u"Memo");
        const TScrollBarParts v = OnUiThread([&] { return ScrollBarPartsOf(memo->Handle(), true); });
        const TPoint arrow = CenterPoint(v.Down) + at.TopLeft();
        // Presses the arrow and does not let go, so the bar holds the mouse when the busy time
        // begins.
        RunWithDisplay(fDisplay, "xdotool mousemove " + std::to_string(arrow.X) + " " + std::to_string(arrow.Y) +
                                     " sleep 0.05 mousedown 1");
        for (int waited = 0; waited < 300 && OnUiThread([&] { return memo->TopLine(); }) < 1; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // the program is busy while the button goes up and down again
        WhileTheProgramIsBusy([&] { beforeBusy = memo->TopLine(); }, [&] {
            // A release, a new press and its release, all waiting together for the program. The
            // closing getmouselocation needs an answer from the server, which is the round trip
            // that WhileTheProgramIsBusy asks for.
            RunWithDisplay(fDisplay, "xdotool mouseup 1 sleep 0.05 mousedown 1 sleep 0.05 mouseup 1 getmouselocation");
        });
        for (int waited = 0; waited < 300 && OnUiThread([&] { return memo->TopLine(); }) <= beforeBusy; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // A little longer than needed for one line, so a second line scrolled by mistake would be
        // counted as well.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        afterBusy = OnUiThread([&] { return memo->TopLine(); });
        ClickAt(ControlOnScreen(u"Zaneprázdnený", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    ASSERT_GE(beforeBusy, 1);
    // Exactly one more: none would mean that the press went to the old holder of the mouse, two
    // that it was taken twice.
    EXPECT_EQ(afterBusy, beforeBusy + 1) << "the second press scrolls one line";
}

// A press on the thumb, a move and the release, read in one go by a busy program: the move goes to the bar
// that the press gave the capture, and the lines follow the thumb.
TEST_F(DisplayTest, ADragReadInOneGoMovesTheLines) {
    TAccountForm form(u"Ťahanie");
    TMemo* memo = AddBarMemo(form);
    Integer afterDrag = -1;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Ťahanie")) throw std::runtime_error("the form never showed");
        const TRect at = ControlOnScreen(u"Ťahanie", u"Memo");
        const TScrollBarParts v = OnUiThread([&] { return ScrollBarPartsOf(memo->Handle(), true); });
        if (v.Thumb.IsEmpty()) throw std::runtime_error("the memo's bar has no thumb");
        const TPoint grip = CenterPoint(v.Thumb) + at.TopLeft();
        // Nothing needs to be done on the UI thread first, so the first function is empty. The
        // steps follow each other without pauses, and the program finds press, move and release
        // together when it reads again.
        WhileTheProgramIsBusy({}, [&] {
            RunWithDisplay(fDisplay, "xdotool mousemove " + std::to_string(grip.X) + " " + std::to_string(grip.Y) +
                                         " mousedown 1 mousemove " + std::to_string(grip.X) + " " +
                                         std::to_string(grip.Y + 40) + " mouseup 1 getmouselocation");
        });
        // Waits while the lines have not moved or the bar still holds the mouse, at most 600 times
        // 50 milliseconds. Both have to be over before the click on OK, which would otherwise go
        // to the bar.
        for (int waited = 0; waited < 600 && OnUiThread([&] {
                                 return memo->TopLine() == 0 || GetCapture() == memo->Handle();
                             });
             ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        afterDrag = OnUiThread([&] { return memo->TopLine(); });
        ClickAt(ControlOnScreen(u"Ťahanie", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_GT(afterDrag, 10);
}

// A click that comes with the window's focus, read in one go by a busy program, still reaches the window
// (the desktop the framework was made for activates a window and gives it the click).
TEST_F(DisplayTest, AClickReadTogetherWithTheFocusReachesTheWindow) {
    TAccountForm form(u"Zameranie");
    TMemo* memo = AddBarMemo(form);
    Integer afterClick = -1;
    TPerson person([&] {
        const unsigned long window = WaitForWindow(fDisplay, "Zameranie");
        if (!window) throw std::runtime_error("the form never showed");
        const TRect at = ControlOnScreen(u"Zameranie", u"Memo");
        const TScrollBarParts v = OnUiThread([&] { return ScrollBarPartsOf(memo->Handle(), true); });
        const TPoint arrow = CenterPoint(v.Down) + at.TopLeft();
        // In the line "xwininfo: Window id: 0x3c1 (the root window)" the number is the fourth
        // word, which awk prints. DISPLAY is set for xwininfo alone, the only one of the two that
        // needs it.
        const TCommandResult root = RunWithDisplay(fDisplay, "xwininfo -root | awk '/Window id:/ {print $4}'");
        // The status of a pipe is that of its last command, so a failure of xwininfo shows only as
        // empty output.
        if (root.Status != 0 || root.Out.empty()) throw std::runtime_error("no root window");
        // the focus leaves and comes back with the click while the program cannot read them
        WhileTheProgramIsBusy({}, [&] {
            // Gives the focus to the root window, back to the form, and clicks the arrow straight
            // away. The loss of the focus, its return and the click are all waiting when the
            // program reads again.
            RunWithDisplay(fDisplay, "xdotool windowfocus " + root.Out.substr(0, root.Out.find('\n')) +
                                         " windowfocus " + std::to_string(window) + " mousemove " +
                                         std::to_string(arrow.X) + " " + std::to_string(arrow.Y) +
                                         " click 1 getmouselocation");
        });
        for (int waited = 0; waited < 100 && OnUiThread([&] { return memo->TopLine(); }) < 1; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        afterClick = OnUiThread([&] { return memo->TopLine(); });
        ClickAt(ControlOnScreen(u"Zameranie", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    // One click, one line: 0 would mean that the click was used up by activating the window.
    EXPECT_EQ(afterClick, 1);
}

namespace {
// A window that goes on its press (as a popup closed by a click outside it): the person lets the button go
// while the press is handled, so that the release is on its way to this window when the window goes.
struct TGoneOnPress {
    // Set by the test on the UI thread when it makes the form, and deleted by the test after the
    // loop. Hiding leaves the object alive, so the handler can return into it.
    TForm* Window = nullptr;
    std::string Display;
    bool Pressed = false;
    void Down(TObject*, TMouseButton, TShiftState, Integer, Integer) {
        Pressed = true;
        // Runs inside the handler and returns only when xdotool has ended, so the button is
        // already up on the server while the program has not read it yet. This must come before
        // Hide: the release has to be sent while the window still exists.
        RunWithDisplay(Display, "xdotool mouseup 1 getmouselocation");
        Window->Hide();
    }
};
} // namespace

// A release that the display sent to a window that went before the release was read: the next click on
// another window is not lost for it (the button counted as still held would have swallowed that press).
TEST_F(DisplayTest, AReleaseSentToAWindowThatWentLosesNoLaterClick) {
    TAccountForm form(u"Po zatvorení");
    TMemo* memo = AddBarMemo(form);
    TGoneOnPress gone;
    gone.Display = fDisplay;
    Integer afterClick = -1;
    bool pressed = false;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Po zatvorení")) throw std::runtime_error("the form never showed");
        OnUiThread([&] {
            // Made on the UI thread, like the showing of any form here. It has no owner, which is
            // why the test deletes it itself.
            gone.Window = new TForm(nullptr);
            gone.Window->SetCaption(u"Vyskakovacie");
            gone.Window->SetBounds(600, 150, 200, 120);
            gone.Window->OnMouseDown = TMouseEvent(&gone, &TGoneOnPress::Down);
            gone.Window->Show();
            return true;
        });
        if (!WaitForWindow(fDisplay, "Vyskakovacie")) throw std::runtime_error("the window never showed");
        // The middle of a form of 200 by 120 that has no controls, so the press goes to the form's
        // own handler.
        const TPoint inside = OnUiThread([&] { return gone.Window->ClientToScreen(TPoint(100, 60)); });
        // Only the press is sent from here; its release comes from the handler. A mouseup added
        // here would undo the situation the test is about.
        RunWithDisplay(fDisplay, "xdotool mousemove " + std::to_string(inside.X) + " " + std::to_string(inside.Y) +
                                     " sleep 0.05 mousedown 1");
        // Waits until the handler has hidden the window, up to 30 seconds, so that the next click
        // comes after the window has gone.
        for (int waited = 0; waited < 600 && OnUiThread([&] { return gone.Window->Visible(); }); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pressed = OnUiThread([&] { return gone.Pressed; });
        const TRect at = ControlOnScreen(u"Po zatvorení", u"Memo");
        const TScrollBarParts v = OnUiThread([&] { return ScrollBarPartsOf(memo->Handle(), true); });
        TRect down = v.Down;
        down.Offset(at.Left, at.Top);
        // The click under test. It has to move the memo by one line, for which its press must be
        // taken as a new one.
        ClickAt(down);
        for (int waited = 0; waited < 600 && OnUiThread([&] { return memo->TopLine(); }) < 1; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        afterClick = OnUiThread([&] { return memo->TopLine(); });
        ClickAt(ControlOnScreen(u"Po zatvorení", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    // Still null if the person failed before making the form, and deleting null does nothing.
    delete gone.Window;
    EXPECT_TRUE(pressed);
    EXPECT_EQ(afterClick, 1) << "the click after the window went";
}

namespace {
// The form's side of the drag: the edit takes an item of the list and shows it; the list learns where its
// item went.
struct TDropOfItems {
    TListBox* List = nullptr;
    TEdit* Edit = nullptr;
    std::vector<std::string> Ends;
    // Asked while the pointer moves over the edit. Only a drag that began in the list is accepted;
    // without a yes here there is no drop.
    void Over(TObject*, TObject* source, Integer, Integer, TDragState, bool& accept) { accept = source == List; }
    void Dropped(TObject*, TObject*, Integer, Integer) {
        // Takes the list's chosen item: the press that began the drag has also selected the line
        // under it.
        Edit->SetText(List->Items()->Strings(List->ItemIndex()));
    }
    // Notes how each drag ended, in order. A cancelled drag has no edit as its target and is
    // written down as "nothing".
    void Ended(TObject*, TObject* target, Integer, Integer) { Ends.push_back(target == Edit ? "edit" : "nothing"); }
};
} // namespace

TEST_F(DisplayTest, AnItemIsDraggedFromAListOntoAnEditAndEscapeCancelsTheNext) {
    TAccountForm form(u"Presúvanie");
    form.SetBounds(200, 150, 320, 260);
    form.OkButton->SetTop(190);
    form.CancelButton->SetTop(190);
    auto* list = new TListBox(&form);
    list->SetName(u"Accounts");
    list->SetParent(&form);
    list->SetBounds(12, 70, 280, 100);
    for (const char16_t* item : {u"Bežný účet", u"Sporiaci účet", u"Úverový účet"}) list->Items()->Add(item);
    // With the automatic mode a press and a move on the list start the drag without any call from
    // the form.
    list->SetDragMode(dmAutomatic);
    TDropOfItems drop;
    drop.List = list;
    drop.Edit = form.NameEdit;
    form.NameEdit->OnDragOver = TDragOverEvent(&drop, &TDropOfItems::Over);
    form.NameEdit->OnDragDrop = TDragDropEvent(&drop, &TDropOfItems::Dropped);
    list->OnEndDrag = TEndDragEvent(&drop, &TDropOfItems::Ended);
    String afterDrop, afterEscape;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Presúvanie")) throw std::runtime_error("the form never showed");
        const TRect at = ControlOnScreen(u"Presúvanie", u"Accounts");
        const TRect edit = ControlOnScreen(u"Presúvanie", u"NameEdit");
        const Integer line = OnUiThread([&] { return list->ItemHeight(); });
        // a person's drag: press on the item, move there in steps, let go
        auto drag = [&](Integer item, const std::string& beforeRelease) {
            const TPoint from(at.Left + 30, at.Top + 2 + line * item + line / 2);
            const TPoint to = CenterPoint(edit);
            std::string steps = "xdotool mousemove " + std::to_string(from.X) + " " + std::to_string(from.Y) +
                                " sleep 0.1 mousedown 1 sleep 0.1";
            // Six steps, since a single jump would show the program no movement over the list or
            // the edit on the way. Multiplying before dividing makes the last step land exactly on
            // the target, for which i * 1/6 in whole numbers would not do.
            for (int i = 1; i <= 6; ++i)
                steps += " mousemove " + std::to_string(from.X + (to.X - from.X) * i / 6) + " " +
                         std::to_string(from.Y + (to.Y - from.Y) * i / 6) + " sleep 0.05";
            RunWithDisplay(fDisplay, steps);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (!beforeRelease.empty()) PressKeys(beforeRelease);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            RunWithDisplay(fDisplay, "xdotool mouseup 1");
        };
        drag(1, "");
        // A drop that works ends the wait early; otherwise it gives up after 40 times 50
        // milliseconds and the empty text fails the check.
        for (int waited = 0; waited < 40 && OnUiThread([&] { return form.NameEdit->Text(); }).empty(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        afterDrop = OnUiThread([&] { return form.NameEdit->Text(); });
        drag(2, "Escape");
        // Nothing is expected to change, so there is no state to wait for, only a fixed time in
        // which a wrong drop would show.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        afterEscape = OnUiThread([&] { return form.NameEdit->Text(); });
        ClickAt(ControlOnScreen(u"Presúvanie", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(afterDrop, u"Sporiaci účet");
    EXPECT_EQ(afterEscape, u"Sporiaci účet") << "Esc ends the drag without a drop";
    EXPECT_EQ(drop.Ends, (std::vector<std::string>{"edit", "nothing"}));
    // The press of the cancelled drag still selected the third item. A drop would therefore have
    // written its text into the edit, which makes the unchanged text a real proof.
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_FALSE(list->Dragging());
}

namespace {
struct TFilesHeard {
    // One flat list: the point as "x,y" first, then the files in their order. A single call with
    // two files gives three entries, so two calls with one file each would be told apart.
    std::vector<String> Heard;
    void Dropped(TObject*, Integer X, Integer Y, TStrings* files) {
        Heard.push_back(IntToStr(X) + u"," + IntToStr(Y));
        for (Integer i = 0; i < files->Count(); ++i) Heard.push_back(files->Strings(i));
    }
};
} // namespace

TEST_F(DisplayTest, FilesDroppedFromAnotherProgramReachTheEditorUnderThePointer) {
    TAccountForm form(u"Pretiahnuté súbory");
    form.SetBounds(200, 150, 420, 260);
    form.OkButton->SetTop(190);
    form.CancelButton->SetTop(190);
    auto* editor = new TSynEdit(&form);
    editor->SetName(u"Script");
    editor->SetParent(&form);
    editor->SetBounds(12, 70, 380, 100);
    // Adds the option to those already set; the editor then takes dropped files and calls
    // OnDropFiles.
    editor->SetOptions(editor->Options() + TSynEditorOptions{eoDropFiles});
    TFilesHeard files;
    editor->OnDropFiles = TDropFilesEvent(&files, &TFilesHeard::Dropped);
    String expectedPoint;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Pretiahnuté súbory")) throw std::runtime_error("the form never showed");
        const TRect at = ControlOnScreen(u"Pretiahnuté súbory", u"Script");
        const TPoint to(at.Left + 40, at.Top + 30);
        // The events pushed below carry no position, so the pointer has to stand over the editor
        // beforehand. The editor under the pointer is the one that should hear of the files.
        RunWithDisplay(fDisplay, "xdotool mousemove " + std::to_string(to.X) + " " + std::to_string(to.Y));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // The expected point is worked out by the editor itself, so the test does not depend on
        // how wide its border is.
        expectedPoint = OnUiThread([&] {
            const TPoint c = editor->ScreenToClient(to);
            return IntToStr(c.X) + u"," + IntToStr(c.Y);
        });
        // what SDL hands over when another program drops two files on the window
        std::string error;
        // Gives the SDL functions that the library uses, or null with the reason in error, which
        // then becomes the person's failure.
        const TSDL* sdl = LoadSDL(error);
        if (!sdl) throw std::runtime_error(error);
        // Puts one event into SDL's own queue, from where the display's loop reads it like one
        // from the system. The name is copied with strdup because whoever takes a drop event frees
        // its file name, and a literal must not be freed.
        auto push = [&](Uint32 type, const char* file) {
            SDL_Event e{};
            e.drop.type = type;
            e.drop.file = file ? ::strdup(file) : nullptr;
            sdl->SDL_PushEvent(&e);
        };
        // Begin and complete stand around the two names, so the files belong to one drop and have
        // to arrive in one call.
        push(SDL_DROPBEGIN, nullptr);
        push(SDL_DROPFILE, "/home/účtovník/výpis 1.sta");
        push(SDL_DROPFILE, "/tmp/b.pas");
        push(SDL_DROPCOMPLETE, nullptr);
        for (int waited = 0; waited < 40 && OnUiThread([&] { return files.Heard.size(); }) == 0; ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ClickAt(ControlOnScreen(u"Pretiahnuté súbory", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    // The path with a space and accented letters has to come through unchanged, as UTF-8 from SDL
    // and as a String in the handler.
    EXPECT_EQ(files.Heard, (std::vector<String>{expectedPoint, u"/home/účtovník/výpis 1.sta", u"/tmp/b.pas"}));
}

namespace {
// Moves the pointer into the window (without a window manager the keys go to the window under it).
void PointInto(const std::string& ADisplay, unsigned long AWindow) {
    // Counted from the window's own corner: 30 to the right and 10 down, near its upper edge and
    // away from the buttons, so no control is under the pointer when a key follows.
    RunWithDisplay(ADisplay, "xdotool mousemove --window " + std::to_string(AWindow) + " 30 10");
}

// Waits until no window of this caption is shown (true), or not within the time.
bool WaitGone(const std::string& ADisplay, const std::string& ACaption) {
    // Up to 250 looks with 20 milliseconds between, about 5 seconds. It asks only the server, so
    // it needs nothing from the UI thread.
    for (int i = 0; i < 250; ++i) {
        if (!FindShownWindow(ADisplay, ACaption)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Two handlers that leave by an exception. The first kind is to be shown to the user; EAbort is
// the framework's silent exception and is to be dropped without a message.
struct TFailingHandlers : TObject {
    void RaiseError(TObject*) { throw EConvertError(u"Účet neexistuje"); }
    void RaiseAbort(TObject*) { throw EAbort(u""); }
};
} // namespace

TEST_F(DisplayTest, AMessageBoxWithOnlyOkIsClosedByEnterKeypadEnterSpaceAndEscape) {
    for (const char* key : {"Return", "KP_Enter", "space", "Escape"}) {
        // The key's name is part of the caption, so each person finds the box of its own round and
        // not one that is still closing.
        const std::string caption = std::string("Oznámenie ") + key;
        Integer answer = 0;
        TPerson person([&] {
            const unsigned long w = WaitForWindow(fDisplay, caption);
            if (!w) throw std::runtime_error("the box never showed");
            PointInto(fDisplay, w);
            PressKeys(key);
        });
        answer = MessageBox(0, u"Hotovo.", FromUtf8(caption), MB_OK);
        EXPECT_PERSON_OK(person);
        // Escape answers IDOK here as well, as the box has no other button. The window manager's
        // close on such a box is another matter and gives IDCANCEL, as the earlier test shows.
        EXPECT_EQ(answer, IDOK) << key;
    }
}

TEST_F(DisplayTest, AnErrorOfAHandlerIsShownAndTheFormGoesOnAnAbortIsSilent) {
    TAccountForm form(u"Chyby v obsluhe");
    TFailingHandlers handlers;
    auto* failing = new TButton(&form);
    failing->SetName(u"FailingButton");
    failing->SetParent(&form);
    failing->SetCaption(u"Chyba");
    failing->SetBounds(12, 80, 50, 25);
    failing->OnClick = TNotifyEvent(&handlers, &TFailingHandlers::RaiseError);
    auto* aborting = new TButton(&form);
    aborting->SetName(u"AbortingButton");
    aborting->SetParent(&form);
    aborting->SetCaption(u"Prerušiť");
    aborting->SetBounds(70, 80, 50, 25);
    aborting->OnClick = TNotifyEvent(&handlers, &TFailingHandlers::RaiseAbort);
    // The box of an error carries the application's title as its caption, so the test sets one it
    // can look for. The old title is put back after the loop for the tests that follow.
    const String title = ApplicationTitle();
    SetApplicationTitle(u"Skúška chýb");
    // Empties the record of message boxes, so that what is read after the loop belongs to this
    // test alone.
    ClearMessageBoxCalls();
    // Begins as true, so a person who fails before looking does not leave a good result behind.
    bool boxAfterAbort = true;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Chyby v obsluhe")) throw std::runtime_error("the form never showed");
        ClickAt(ControlOnScreen(u"Chyby v obsluhe", u"FailingButton"));
        const unsigned long box = WaitForWindow(fDisplay, "Skúška chýb");
        if (!box) throw std::runtime_error("the error was not shown");
        PointInto(fDisplay, box);
        PressKeys("Return");
        if (!WaitGone(fDisplay, "Skúška chýb")) throw std::runtime_error("the box stayed");
        ClickAt(ControlOnScreen(u"Chyby v obsluhe", u"AbortingButton"));
        // No box should come, so there is nothing to wait for; 400 milliseconds give a wrong one
        // time to appear.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        boxAfterAbort = FindShownWindow(fDisplay, "Skúška chýb") != 0;
        // the form goes on: typed text and its OK
        ClickAt(ControlOnScreen(u"Chyby v obsluhe", u"NameEdit"));
        TypeText("ďalej");
        ClickAt(ControlOnScreen(u"Chyby v obsluhe", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    SetApplicationTitle(title);
    EXPECT_FALSE(boxAfterAbort);
    EXPECT_EQ(form.NameEdit->Text(), u"ďalej");
    const auto calls = MessageBoxCalls();
    // Two failing handlers and one box: the abort left no trace in the record either. The size is
    // asserted because the next lines read the first entry.
    ASSERT_EQ(calls.size(), 1u);
    // The exception's text had no full stop; the box shows it with one added.
    EXPECT_EQ(calls[0].Text, u"Účet neexistuje.");
    EXPECT_EQ(calls[0].Result, IDOK);
}

TEST_F(DisplayTest, TitlesAreUtf8InEveryNameOfTheWindowAndRadioButtonsTakeArrows) {
    TAccountForm form(u"Voľba typu príkazu");
    std::vector<TRadioButton*> radios;
    for (const char16_t* caption : {u"Tuzemský", u"Zahraničný"}) {
        auto* r = new TRadioButton(&form);
        // The vector is still empty in the first round, so the first button becomes LocalRadio and
        // the second ForeignRadio. Its size also sets the place: 12 and 122 from the left.
        r->SetName(radios.empty() ? u"LocalRadio" : u"ForeignRadio");
        r->SetParent(&form);
        r->SetCaption(caption);
        r->SetBounds(12 + 110 * Integer(radios.size()), 60, 100, 17);
        radios.push_back(r);
    }
    // Puts the two buttons right behind the edit, so a single Tab from there reaches the checked
    // one.
    radios[0]->SetTabOrder(1);
    radios[1]->SetTabOrder(2);
    radios[0]->SetChecked(true);
    std::string name, found;
    unsigned long w = 0;
    TPerson person([&] {
        w = WaitForWindow(fDisplay, "Voľba typu príkazu");
        if (!w) throw std::runtime_error("the form never showed");
        // Two ways to the name: the first asks for the title of a known window, the second
        // searches by a part of the title. Both run as other programs, so they see what the server
        // holds, not what the library remembers.
        name = RunWithDisplay(fDisplay, "xdotool getwindowname " + std::to_string(w)).Out;
        found = RunWithDisplay(fDisplay, "xdotool search --name 'Voľba typu'").Out;
        // from the edit, Tab goes to the checked button; Down checks the next; Enter is the default button's
        ClickAt(ControlOnScreen(u"Voľba typu príkazu", u"NameEdit"));
        PressKeys("Tab Down Return");
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(name, "Voľba typu príkazu");
    // The search may list several windows, one number to a line, so the form's number is looked
    // for inside the output.
    EXPECT_NE(found.find(std::to_string(w)), std::string::npos) << found;
    EXPECT_TRUE(radios[1]->Checked());
}

namespace {
// Rows of the payment kinds, 10, 20 and 30 pixels high, each in its colour (the same as RGB and as a colour).
class TDisplayKindRows : public TObject {
    QX_CLASS(TDisplayKindRows, TObject)
public:
    // In each value the red and the blue byte are equal, so turning the order round changes
    // nothing, and a pixel of the screenshot can be compared without a conversion.
    static constexpr TColor cRows[3] = {0x00C000C0, 0x0030A030, 0x00606060};
    // Index 0 gives 10, 1 gives 20 and 2 gives 30. The uneven heights make sure that the list asks
    // for each row and does not use one height for all.
    void Measure(TWinControl*, Integer AIndex, Integer& AHeight) { AHeight = 10 * (AIndex + 1); }
    void Draw(TWinControl* AControl, Integer AIndex, const TRect& ARect, TOwnerDrawState) {
        // The event hands over the control in general; the canvas is reached through the combo
        // box.
        TCanvas* c = static_cast<TCustomComboBox*>(AControl)->Canvas();
        c->Brush()->SetColor(cRows[AIndex % 3]);
        c->FillRect(ARect);
    }
};
} // namespace

TEST_F(DisplayTest, AComboBoxKeepsItsCaseAndShowsTheRowsItsOwnerDraws) {
    TForm form(nullptr);
    form.SetCaption(u"Druh platby");
    form.SetBorderStyle(bsDialog);
    form.SetBounds(200, 150, 320, 170);
    auto* text = new TComboBox(&form);
    text->SetName(u"TextCombo");
    text->SetParent(&form);
    text->SetBounds(12, 12, 200, 23);
    // Without completion the text is exactly what was typed, changed only in its case.
    text->SetAutoComplete(false);
    text->SetCharCase(ecUpperCase);
    TDisplayKindRows rows;
    auto* kind = new TComboBox(&form);
    kind->SetName(u"KindCombo");
    kind->SetParent(&form);
    kind->SetBounds(12, 45, 200, 23);
    // The style under which the list asks its owner for the height of each row and for its
    // painting, so both events below are needed.
    kind->SetStyle(csOwnerDrawVariable);
    for (const char16_t* i : {u"Tuzemská", u"Zahraničná", u"SEPA"}) kind->Items()->Add(i);
    kind->OnMeasureItem = TMeasureItemEvent(&rows, &TDisplayKindRows::Measure);
    kind->OnDrawItem = TDrawItemEvent(&rows, &TDisplayKindRows::Draw);
    auto* ok = new TButton(&form);
    ok->SetName(u"OkButton");
    ok->SetParent(&form);
    ok->SetCaption(u"OK");
    ok->SetBounds(215, 100, 75, 25);
    ok->SetModalResult(mrOk);
    uint32_t shownRow = 0;
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Druh platby")) throw std::runtime_error("the form never showed");
        ClickAt(ControlOnScreen(u"Druh platby", u"TextCombo"));
        TypeText("sepa ščť");
        const TRect box = ControlOnScreen(u"Druh platby", u"KindCombo");
        // The middle of this rectangle lies 8 pixels inside the box's right edge, where the button
        // that opens the list is.
        ClickAt(TRect(box.Right - 12, box.Top + 6, box.Right - 4, box.Bottom - 6));
        // Asked up to 100 times, 50 milliseconds apart; the line after it asks once more and gives
        // up with a message that names the cause.
        for (int i = 0; i < 100 && !OnUiThread([&] { return kind->DroppedDown(); }); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!OnUiThread([&] { return kind->DroppedDown(); }))
            throw std::runtime_error("the list never dropped down");
        const TRect list = OnUiThread([&] { return kind->ListPopup()->BoundsRect(); });
        // the second row: 10 pixels down (inside the list's one-pixel frame), 20 high
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const std::string file =
            ::testing::TempDir() + "display_combo_" + std::to_string(::getpid()) + ".xwd";
        const TRootPicture shot = Screenshot(fDisplay, file);
        std::remove(file.c_str());
        // The first row covers 0 to 10 and the second 10 to 30 below the frame, so 20 is the
        // second row's middle. Without a picture the colour stays 0 and the check at the end
        // fails.
        if (shot.Width > 0) shownRow = shot.At(list.Left + 40, list.Top + 1 + 20);
        // Its middle is the very point whose colour was just read, so the row that was seen is the
        // row that is chosen, index 1.
        ClickAt(TRect(list.Left + 30, list.Top + 1 + 15, list.Left + 50, list.Top + 1 + 25));
        ClickAt(ControlOnScreen(u"Druh platby", u"OkButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(ToUtf8(text->Text()), "SEPA ŠČŤ");
    EXPECT_EQ(kind->ItemIndex(), 1);
    EXPECT_EQ(shownRow, uint32_t(TDisplayKindRows::cRows[1]));
}

// A modal form shown from a button of another modal form and answered with Enter on its default button gives
// the keyboard back to the first form's button: Escape there presses the first form's cancel button.
TEST_F(DisplayTest, AModalFormFromAModalFormGivesTheKeyboardBack) {
    TAccountForm first(u"Prvý dialóg");
    auto* more = new TButton(&first);
    more->SetName(u"MoreButton");
    more->SetParent(&first);
    more->SetCaption(u"Ďalej");
    more->SetBounds(12, 80, 75, 25);
    more->SetTabStop(true);
    TAccountForm second(u"Druhý dialóg");
    second.SetBounds(600, 150, 320, 160);
    TModalResult secondResult = 0;
    // The second form is run from inside the first one's click handler, so two modal loops are
    // nested. Open returns only when the second form has been answered, and the first loop goes on
    // after it.
    struct Opener : TObject {
        TAccountForm* Second;
        TModalResult* Result;
        void Open(TObject*) { *Result = Second->ShowModal(); }
    } opener;
    opener.Second = &second;
    opener.Result = &secondResult;
    more->OnClick = TNotifyEvent(&opener, &Opener::Open);
    HWND focusAfter = 0;
    TPerson person([&] {
        const unsigned long w1 = WaitForWindow(fDisplay, "Prvý dialóg");
        if (!w1) throw std::runtime_error("the first form never showed");
        ClickAt(ControlOnScreen(u"Prvý dialóg", u"MoreButton"));
        const unsigned long w2 = WaitForWindow(fDisplay, "Druhý dialóg");
        if (!w2) throw std::runtime_error("the second form never showed");
        // The pointer is still over the first form after the click there. It has to move, as the
        // keys go to the window under it.
        PointInto(fDisplay, w2);
        PressKeys("Return");
        if (!WaitGone(fDisplay, "Druhý dialóg")) throw std::runtime_error("the second form stayed");
        // The window is gone before the first form has its focus back. This waits for the button
        // to have it, up to 5 seconds, and the next line keeps what was found.
        for (int i = 0; i < 250 && OnUiThread([&] { return GetFocus(); }) != more->Handle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        focusAfter = OnUiThread([&] { return GetFocus(); });
        // The pointer goes back as well, so Escape is delivered to the first form, where it has to
        // press the cancel button.
        PointInto(fDisplay, w1);
        PressKeys("Escape");
    });
    EXPECT_EQ(first.ShowModal(), mrCancel);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(secondResult, mrOk);
    // The button that opened the second form, not just any control of the first, has the focus
    // again.
    EXPECT_EQ(focusAfter, more->Handle());
}

namespace {
// A custom style of a frame alone: a caption of 26 pixels whose close button sits at its right end, and
// borders of 4. The form's frame and its caption buttons are then the library's own.
struct TFrameStyle : TCustomStyleServices {
    String GetName() override { return u"Rám"; }
    bool GetElementSize(HDC, const TThemedElementDetails& ADetails, const TRect*, TElementSize, TSize& ASize,
                        Integer) override {
        // The active caption is 26 by 26, whatever else is asked for is 4 by 4, and this is where
        // the borders get their width.
        ASize = ADetails == GetElementDetails(twCaptionActive) ? TSize{26, 26} : TSize{4, 4};
        return true;
    }
    bool GetElementContentRect(HDC, const TThemedElementDetails& ADetails, const TRect& ABounding,
                               TRect& AContent) override {
        // Only the close button has a place: 20 by 20 pixels, from 26 to 6 before the right end
        // and from 3 to 23 below the top. Other elements get an empty rectangle and the answer
        // false.
        AContent = TRect();
        if (ADetails == GetElementDetails(twCloseButtonNormal))
            AContent = TRect(ABounding.Right - 26, ABounding.Top + 3, ABounding.Right - 6, ABounding.Top + 23);
        return !AContent.IsEmpty();
    }
};

// Forms framed by the style while it lives; the plain look again after it.
class TFramedForms {
public:
    // The hooks already in place are saved before the form's own is registered, so that they can
    // be put back. The style is set last, when the hook that uses it is there.
    TFramedForms() {
        fSaved = TCustomStyleEngine::SavedStyleHooks(&TForm::StaticClassInfo());
        TCustomStyleEngine::RegisterStyleHook<TForm, TFormStyleHook>();
        TStyleEngine::Initialize();
        TStyleManager::SetStyle(&fStyle);
    }
    ~TFramedForms() {
        // Undoes the constructor from its end. The style goes first, while fStyle still exists:
        // the members are destroyed only after this body has run.
        TStyleManager::SetStyle(nullptr);
        TStyleEngine::Finalize();
        TCustomStyleEngine::UnRegisterStyleHook<TForm, TFormStyleHook>();
        TCustomStyleEngine::RestoreStyleHooks(&TForm::StaticClassInfo(), fSaved);
    }

private:
    TFrameStyle fStyle;
    std::optional<std::vector<TStyleHookClass>> fSaved;
};

// Packs a point as window messages carry it, x in the lower 16 bits and y above: 504,163 becomes
// 0x00A301F8. The step through uint16_t keeps a negative x from spreading into the half that holds
// y.
LPARAM ScreenPoint(const TPoint& AAt) { return LPARAM(uint16_t(AAt.X)) | (LPARAM(uint16_t(AAt.Y)) << 16); }
} // namespace

// The caption's close button closes its window only when both the press and the release were on it: a press
// on the form dragged onto the button and let go there leaves the form open.
TEST_F(DisplayTest, TheCloseButtonClosesOnlyWhenPressedAndReleasedOnIt) {
    // Made before the forms of the loop and gone after them, so no form outlives the style that
    // frames it.
    TFramedForms framed;
    const struct {
        const char* Name;
        bool FromClient;
        TModalResult Answer;
    } cases[] = {{"pressed on the form, released on the button", true, mrOk},
                 {"pressed and released on the button", false, mrCancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TAccountForm form(u"Zatvorenie");
        TPerson person([&] {
            if (!WaitForWindow(fDisplay, "Zatvorenie")) throw std::runtime_error("the form never showed");
            TPoint close, inside;
            bool found = false;
            // The frame may not be ready when the window is first seen, so the place is asked for
            // up to 200 times until the form itself calls it its close button.
            for (int waited = 0; waited < 200 && !found; ++waited) {
                found = OnUiThread([&] {
                    TRect wr;
                    GetWindowRect(form.Handle(), wr);
                    // The middle of the button that TFrameStyle lays out: with the window's right
                    // edge at 520 and its top at 150, the point is 504,163.
                    close = TPoint(wr.Right - 16, wr.Top + 13);
                    // A free spot of the form: below the edit and to the left of the buttons.
                    inside = form.ClientToScreen(TPoint(20, 100));
                    return form.Perform(WM_NCHITTEST, 0, ScreenPoint(close)) == HTCLOSE;
                });
                if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!found) throw std::runtime_error("no close button on the caption");
            // Read before the mouse is used, because in the second case the form is closed by
            // then.
            const TRect ok = ControlOnScreen(u"Zatvorenie", u"OkButton");
            const TPoint from = c.FromClient ? inside : close;
            // Both cases make the same movements and release on the button; only the place of the
            // press differs. In the second case the move goes to where the pointer already is.
            RunWithDisplay(fDisplay, "xdotool mousemove " + std::to_string(from.X) + " " + std::to_string(from.Y) +
                                         " sleep 0.05 mousedown 1 sleep 0.05 mousemove " +
                                         std::to_string(close.X) + " " + std::to_string(close.Y) +
                                         " sleep 0.05 mouseup 1");
            // the form still open takes the OK
            if (c.FromClient) ClickAt(ok);
        });
        // In the first case mrOk comes from the later click on OK, so it proves that the release
        // on the button did not close the form.
        EXPECT_EQ(form.ShowModal(), c.Answer);
        EXPECT_PERSON_OK(person);
    }
}

// A window moved or resized on the display (by another program, without a window manager) takes the form along:
// its Left, Top, Width and Height follow the window.
TEST_F(DisplayTest, AWindowMovedOrResizedOnTheDisplayTakesTheFormAlong) {
    TAccountForm form(u"Presun okna");
    form.SetBorderStyle(bsSizeable);
    TRect moved, sized;
    TPerson person([&] {
        const unsigned long w = WaitForWindow(fDisplay, "Presun okna");
        if (!w) throw std::runtime_error("the form never showed");
        auto bounds = [&] { return OnUiThread([&] { return form.BoundsRect(); }); };
        // Asks for the form's bounds until they fit or about 5 seconds are over, and returns the
        // last ones either way. The checks after the loop can then print what the form had instead
        // of just failing.
        auto waitFor = [&](auto&& done) {
            for (int i = 0; i < 250 && !done(bounds()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            return bounds();
        };
        RunWithDisplay(fDisplay, "xdotool windowmove " + std::to_string(w) + " 310 230");
        // Position and size are changed one after the other, each awaited by itself, so the two
        // results are not mixed.
        moved = waitFor([](const TRect& r) { return r.Left == 310 && r.Top == 230; });
        RunWithDisplay(fDisplay, "xdotool windowsize " + std::to_string(w) + " 400 260");
        sized = waitFor([](const TRect& r) { return r.Width() == 400 && r.Height() == 260; });
        PointInto(fDisplay, w);
        PressKeys("Escape");
    });
    EXPECT_EQ(form.ShowModal(), mrCancel);
    EXPECT_PERSON_OK(person);
    // The size has to stay 320 by 160 while the window moves: 310 + 320 = 630 and 230 + 160 = 390.
    EXPECT_EQ(moved, TRect(310, 230, 630, 390));
    // The corner has to stay at 310,230 while the window grows to 400 by 260, which gives 710 and
    // 490.
    EXPECT_EQ(sized, TRect(310, 230, 710, 490));
}

// A timer beside a modal form (not the form's own) frees the form while the display's loop waits for its
// answer: the loop ends without one, and nothing of the form is touched afterwards.
TEST_F(DisplayTest, ATimerThatFreesTheModalFormEndsItsLoop) {
    struct TFreeing : TObject {
        TForm* Victim = nullptr;
        void Timer(TObject* ASender) {
            // Stopped first, so that the timer cannot fire a second time for a form that is gone.
            static_cast<TTimer*>(ASender)->SetEnabled(false);
            // Sets Victim to null before the form's destructor runs, so the pointer is not left on
            // freed memory, and the last check can see that the timer did its work.
            delete std::exchange(Victim, nullptr);
        }
    };
    TFreeing h;
    h.Victim = new TAccountForm(u"Uvoľnené časovačom");
    // A copy of the pointer for the one call to ShowModal. The form no longer exists when that
    // returns, so it must not be used afterwards.
    TForm* form = h.Victim;
    // Has no owner and lives on the stack, so freeing the form leaves the timer intact while its
    // own event is running.
    TTimer timer(nullptr);
    timer.SetInterval(300);
    timer.SetOnTimer(TNotifyEvent(&h, &TFreeing::Timer));
    // No button was pressed and nobody closed the window: mrCancel is what a loop gives whose form
    // is gone.
    EXPECT_EQ(form->ShowModal(), mrCancel);
    EXPECT_EQ(h.Victim, nullptr);
}

// Ctrl+G typed in a form whose bar carries it twice, with one action: the carrier under a disabled item leaves
// the key to the other, which runs once.
TEST_F(DisplayTest, AShortCutOfASharedActionRunsTheItemThatCanRun) {
    TAccountForm form(u"Skratka");
    auto* menu = new TMainMenu(&form);
    struct TRun {
        TForm* Form;
        // Counted apart, so the test can tell which of the two carriers was run, and whether it
        // ran once.
        int Under = 0, Free = 0;
        void ClickUnder(TObject*) { ++Under; }
        void ClickFree(TObject*) {
            ++Free;
            Form->SetModalResult(mrOk);
        }
        void Nothing(TObject*) {}
    } run{&form};
    auto* action = new TAction(&form);
    action->SetCaption(u"&Choď");
    action->OnExecute = TNotifyEvent(&run, &TRun::Nothing);
    // The disabled top item is added first, so its carrier stands ahead of the other in the menu.
    // A search that stopped at the first match would run nothing.
    auto* off = new TMenuItem(&form);
    off->SetCaption(u"&Vypnuté");
    off->SetEnabled(false);
    menu->Items()->Add(off);
    auto* on = new TMenuItem(&form);
    on->SetCaption(u"&Súbor");
    menu->Items()->Add(on);
    TMenuItem* carriers[2];
    for (int i = 0; i < 2; ++i) {
        carriers[i] = new TMenuItem(&form);
        carriers[i]->SetAction(action);
        // Both carriers get the same key and the same action. The handlers set on the next line
        // differ, and only the free one ends the form.
        carriers[i]->SetShortCut(scCtrl | 'G');
        carriers[i]->OnClick = i == 0 ? TNotifyEvent(&run, &TRun::ClickUnder) : TNotifyEvent(&run, &TRun::ClickFree);
        (i == 0 ? off : on)->Add(carriers[i]);
    }
    form.SetMenu(menu);
    TPerson person([&] {
        if (!WaitForWindow(fDisplay, "Skratka")) throw std::runtime_error("the form never showed");
        ClickAt(ControlOnScreen(u"Skratka", u"NameEdit"));
        PressKeys("ctrl+g");
        // Time for the key to be read and the item to run. If none ran, the Cancel button ends the
        // loop, and the test fails on the answer and does not hang.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        if (run.Free == 0) ClickAt(ControlOnScreen(u"Skratka", u"CancelButton"));
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_PERSON_OK(person);
    EXPECT_EQ(run.Under, 0);
    EXPECT_EQ(run.Free, 1);
}
