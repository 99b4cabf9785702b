// The module's project: the load runs every unit's start-up and the driver's project with its five
// extensions; unloading disposes it. A start that fails is logged and leaves the exports working.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "../styles/StyleFixture.h"
#include "business/aClassesCaptions.h"
#include "business/iBusinessObjects.h"
#include "driver/aConsts.h"
#include "controls/iImageListACe.h"
#include "controls/uGUIProject.h"
#include "controls/uQCLMessageBoxForm.h"
#include "controls/uQxButton.h"
#include "controls/uQxCheckBox.h"
#include "controls/uQxComboBox.h"
#include "controls/uQxComboButton.h"
#include "controls/uQxDirectoryEdit.h"
#include "controls/uQxEdit.h"
#include "controls/uQxListBox.h"
#include "controls/uQxMemo.h"
#include "controls/uQxMultiAction.h"
#include "controls/uQxPanel.h"
#include "controls/uQxRadioGroup.h"
#include "controls/uQxWaitWin.h"
#include "driver/uHBDApplicationName.h"
#include "driver/uHBDSAProject.h"
#include "driver/uHBDriver.h"
#include "expressions/iQRReportChannels.h"
#include "expressions/QRExprFunctions.h"
#include "frame/iGUIServicesACe.h"
#include "frame/iSimpleIOC.h"
#include "frame/iTalmyrEnvACe.h"
#include "frame/iWinTaskBarACe.h"
#include "frame/uDLLProject.h"
#include "frame/uProjectExtensions.h"
#include "profiler/iProfilerACe.h"
#include "styles/iZELVORStylesACe.h"
#include "styles/uSeStyle.h"
#include "styles/uZelvorStylesACe.h"
#include "system/uAppContext.h"
#include "system/uLogs.h"
#include "platform/rtl/StrUtils.h"
#include "platform/vcl/Themes.h"
#include "uStartup.h"
#include "TestTempFolder.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;
Lines StartAndStopLines();

fs::path& StylesFolder() {
    static fs::path folder;
    return folder;
}

// The real style manager, reading its style from the test's folder.
class TFolderStyleManager : public TQxZelvorStyleManagerACe {
public:
    String GetStylesFolder() override { return FromUtf8(StylesFolder().string() + "/"); }
};

bool Answers(const IPtr<IQxApplicationContext>& AContext, const TGUID& AGuid) {
    void* p = nullptr;
    if (!AContext || AContext->QueryExtension(AGuid, &p) != S_OK || !p) return false;
    static_cast<IInterface*>(p)->_Release();
    return true;
}

// A sheet of the active style's elements in their looks: window frame and caption buttons, push buttons,
// checks and radios, edits and combo boxes, scroll bars, tabs, headers, progress and track bars.
void PaintStyleElements(TBitmap& ASheet) {
    TCustomStyleServices* s = StyleServices();
    TCanvas* c = ASheet.Canvas();
    c->Brush()->SetColor(s->GetSystemColor(clBtnFace));
    c->FillRect(TRect(0, 0, ASheet.Width(), ASheet.Height()));
    const HDC dc = c->Handle();
    auto draw = [&](const TThemedElementDetails& d, const TRect& r, const String& text = String()) {
        s->DrawElement(dc, d, r, nullptr, 0);
        if (text.empty()) return;
        TRect t = r;
        TStyleTextOptions o;
        o.TextColor = s->GetSystemColor(clBtnText);
        s->DrawText(dc, d, text, t, DT_CENTER | DT_VCENTER | DT_SINGLELINE, o, 0);
    };
    // a window: caption with its buttons, borders, client
    draw(s->GetElementDetails(twCaptionActive), TRect(10, 10, 250, 38), u"Účty");
    draw(s->GetElementDetails(twFrameLeftActive), TRect(10, 38, 13, 110));
    draw(s->GetElementDetails(twFrameRightActive), TRect(247, 38, 250, 110));
    draw(s->GetElementDetails(twFrameBottomActive), TRect(10, 110, 250, 113));
    draw(s->GetElementDetails(twCloseButtonNormal), TRect(220, 13, 248, 35));
    draw(s->GetElementDetails(twMaxButtonHot), TRect(190, 13, 218, 35));
    draw(s->GetElementDetails(twMinButtonNormal), TRect(160, 13, 188, 35));
    draw(s->GetElementDetails(twCaptionInactive), TRect(260, 10, 470, 38), u"Neaktívne");
    draw(s->GetElementDetails(twCloseButtonHot), TRect(440, 13, 468, 35));
    // push buttons: normal, hot, pressed, defaulted, disabled
    Integer x = 20;
    for (TThemedButton b : {tbPushButtonNormal, tbPushButtonHot, tbPushButtonPressed, tbPushButtonDefaulted,
                            tbPushButtonDisabled}) {
        draw(s->GetElementDetails(b), TRect(x, 50, x + 70, 75), u"OK");
        x += 78;
    }
    // checks and radios in their looks
    x = 20;
    for (TThemedButton b : {tbCheckBoxCheckedNormal, tbCheckBoxCheckedHot, tbCheckBoxUncheckedNormal,
                            tbCheckBoxMixedNormal, tbCheckBoxCheckedDisabled, tbRadioButtonCheckedNormal,
                            tbRadioButtonCheckedHot, tbRadioButtonUncheckedNormal, tbRadioButtonUncheckedDisabled}) {
        draw(s->GetElementDetails(b), TRect(x, 85, x + 13, 98));
        x += 24;
    }
    draw(s->GetElementDetails(tbGroupBoxNormal), TRect(250, 80, 470, 140));
    // an edit, a focused edit, a combo box with its button
    draw(s->GetElementDetails(teEditBorderNoScrollNormal), TRect(20, 120, 120, 142));
    draw(s->GetElementDetails(teEditBorderNoScrollFocused), TRect(130, 120, 230, 142));
    draw(s->GetElementDetails(tcBorderNormal), TRect(20, 150, 140, 172));
    draw(s->GetElementDetails(tcDropDownButtonNormal), TRect(122, 152, 138, 170));
    draw(s->GetElementDetails(tcDropDownButtonHot), TRect(150, 152, 166, 170));
    // a vertical and a horizontal scroll bar
    draw(s->GetElementDetails(tsUpperTrackVertNormal), TRect(450, 150, 467, 290));
    draw(s->GetElementDetails(tsArrowBtnUpNormal), TRect(450, 150, 467, 167));
    draw(s->GetElementDetails(tsThumbBtnVertHot), TRect(450, 180, 467, 230));
    draw(s->GetElementDetails(tsArrowBtnDownPressed), TRect(450, 273, 467, 290));
    draw(s->GetElementDetails(tsUpperTrackHorzNormal), TRect(20, 273, 440, 290));
    draw(s->GetElementDetails(tsArrowBtnLeftNormal), TRect(20, 273, 37, 290));
    draw(s->GetElementDetails(tsThumbBtnHorzNormal), TRect(60, 273, 160, 290));
    draw(s->GetElementDetails(tsArrowBtnRightHot), TRect(423, 273, 440, 290));
    // tabs over a page
    draw(s->GetElementDetails(ttPane), TRect(250, 172, 440, 262));
    draw(s->GetElementDetails(ttTabItemSelected), TRect(250, 150, 320, 173), u"Platby");
    draw(s->GetElementDetails(ttTabItemNormal), TRect(320, 152, 390, 172), u"Výpisy");
    draw(s->GetElementDetails(ttTabItemHot), TRect(390, 152, 440, 172), u"Iné");
    // a header, a progress bar, a track bar
    draw(s->GetElementDetails(thHeaderItemNormal), TRect(20, 185, 100, 205), u"Suma");
    draw(s->GetElementDetails(thHeaderItemHot), TRect(100, 185, 180, 205), u"Dátum");
    draw(s->GetElementDetails(tpBar), TRect(20, 215, 230, 231));
    draw(s->GetElementDetails(tpChunk), TRect(22, 217, 140, 229));
    draw(s->GetElementDetails(ttbTrack), TRect(20, 248, 230, 252));
    draw(s->GetElementDetails(ttbThumbNormal), TRect(90, 240, 101, 259));
}

class ModuleProjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = TestTempTemplate("kb_moduleproject_");
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        fDir = tmpl;
        const char* old = std::getenv("XDG_CONFIG_HOME");
        if (old) fOldConfig = old;
        ::setenv("XDG_CONFIG_HOME", (fDir / "config").c_str(), 1);
        fs::create_directories(fDir / "logs");
        std::ofstream(fDir / "TALMYR.CFG", std::ios::binary)
            << "[Client]\nName=c\n[Server]\nName=s\n[Logs]\nLogsDirectory=" << (fDir / "logs").string()
            << "\nTarget=file\n[Log.ZO RUD Aridod]\nEnabled=1\nLevel=6\n"
               "[Log.ExceptionHooked]\nEnabled=1\nLevel=6\n";
        SetLogsModuleFileNameForTests(FromUtf8((fDir / "KelvaraBank.hbd").string()));
        StylesFolder() = fDir / "Styles";
        InitializeModuleUnits();
        fInitialized = true;
        GUIProjectIOC()->Exchange(SGUIProjectStyleManagerKey, [] {
            return IPtr<IInterface>(static_cast<IQxDisposable*>(new TFolderStyleManager));
        });
    }
    void TearDown() override {
        if (fInitialized) Unload();
        SetLogsModuleFileNameForTests(String());
        if (fOldConfig) ::setenv("XDG_CONFIG_HOME", fOldConfig->c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(fDir);
    }
    // The module's style, as a style file of one object in the styles folder.
    void WriteStyle() {
        RegisterStyleObjectClasses();
        fs::create_directories(StylesFolder());
        TSeStyleSource s;
        s.SetSourceName(u"Zelvor Varn");
        s.Bitmaps()->Add(SolidBitmap(u"b", 8, 8, Opaque(0x00C0C0)));
        auto* o = new TSeStyleObject();
        o->SetName(u"ComboBox");
        o->SetBoundsRect(TRect(0, 0, 40, 40));
        s.Add(o);
        s.SaveToFile(FromUtf8((StylesFolder() / "Zelvor_Varn.vsf").string()));
        std::ofstream(StylesFolder() / "default.zcl", std::ios::binary) << "[colors]\nzcl_LabelLink = 1,2,3\n";
        std::ofstream(StylesFolder() / "Zelvor_Varn.zcl", std::ios::binary) << "[colors]\n";
    }
    // The unload: the detach notification, then the finalisations; the log file is read afterwards.
    void Unload() {
        fLogFile = ToUtf8(GetLogFileName());
        NotifyModuleDetach();
        FinalizeModuleUnits();
        // the module's end clears the driver's code pages, which the program's environment keeps for the others
        InitializeaConsts();
        fInitialized = false;
    }
    // The lines of the project log and the exception hook's log as "<log name>: <text>", in the order they
    // were written.
    Lines LogLines() const {
        std::ifstream f(fLogFile, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        const std::string text = ss.str();
        Lines lines;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            if (end == std::string::npos) end = text.size();
            const std::string line = text.substr(pos, end - pos);
            pos = end + 2;
            // the project's and the exception hook's lines that say something (not the section marks)
            for (const char* log : {"ZO RUD Aridod", "ExceptionHooked"}) {
                const std::string marker = std::string("(") + log + ") ";
                const size_t m = line.find(marker);
                if (m == std::string::npos) continue;
                const std::string rest = line.substr(m + marker.size());
                if (rest.empty() || rest == "-->" || rest == "<--") continue;
                lines.push_back(std::string(log) + ": " + rest);
            }
        }
        return lines;
    }

    fs::path fDir;
    std::optional<std::string> fOldConfig;
    std::string fLogFile;
    bool fInitialized = false;
};

TEST_F(ModuleProjectTest, LoadRunsTheProjectAndUnloadDisposesIt) {
    WriteStyle();
    RunModuleEntry();
    ASSERT_TRUE(RunningProject());
    // the host program's name, with the tool's name added by the start
    EXPECT_EQ(ApplicationName(), u"test_driver");
    EXPECT_EQ(UpperApplicationName(), u"TEST_DRIVER (ZO RUD Aridod)");
    // the five extensions' services
    const IPtr<IQxApplicationContext> top = GetTopAppContext();
    for (const TGUID& g : {IQxTalmyrEnvACe::IID, IQxImageListACe::IID, IQxWinTaskBarACe::IID,
                           IQxZelvorStyleManagerACe::IID, IQxProfilerACe::IID})
        EXPECT_TRUE(Answers(top, g)) << ToUtf8(GUIDToString(g));
    EXPECT_TRUE(Answers(StyleContext(), IQxGUIServicesACe::IID));
    // the report services the grids and labels look for on the top context
    ASSERT_TRUE(Answers(top, IQxReportChannels::IID));
    ASSERT_TRUE(Answers(top, IQxReportFunctionLibrary::IID));
    {
        const IPtr<IQxReportChannels> channels = Supports<IQxReportChannels>(top);
        const String channel = channels->CreateChannel(nullptr);
        EXPECT_TRUE(channels->FindChannel(channel));
        channels->DropChannel(channel);
        EXPECT_FALSE(channels->FindChannel(channel));
        const std::unique_ptr<TQREvElement> f = AppContextGet<IQxReportFunctionLibrary>(top)->CreateFunction(u"IF");
        EXPECT_TRUE(dynamic_cast<TQREvIfFunction*>(f.get()));
    }
    EXPECT_TRUE(ZelvorStyleManager()->GetSelectedStyle() == TSelectedStyle::ssZelvor);
    EXPECT_TRUE(GetWaitWinManager()->ProcessFormsMessages());
    // the business layer's table, handed over at start-up, is the one checked
    EXPECT_NO_THROW(CheckClassesGridGuidsOrder());
    const cGridIdentificator saved = aClassesGridGuids[5].GridIdentificator;
    aClassesGridGuids[5].GridIdentificator = aClassesGridGuids[6].GridIdentificator;
    EXPECT_THROW(CheckClassesGridGuidsOrder(), EAssertionFailed);
    aClassesGridGuids[5].GridIdentificator = saved;
    // the exports answer through the driver object
    EXPECT_EQ(HBDExport::GetBankInfo(), HBDriver()->GetBankInfo());

    Unload();
    // the project log is named after the tool; the extensions run in their order
    EXPECT_EQ(LogLines(), StartAndStopLines());
    EXPECT_FALSE(RunningProject());
}

// The project's log of a start that succeeds and the unload after it.
Lines StartAndStopLines() {
    return Lines{"ZO RUD Aridod: PROCESS_ATTACH",
                 "ZO RUD Aridod: ProcessAttach()",
                 "ZO RUD Aridod: RegisterAplicationContextExtensions()",
                 "ZO RUD Aridod: InitializeAplicationContextExtensions()",
                 "ZO RUD Aridod: TQxWindowsProject.InitializeAplicationContextExtensions()",
                 "ZO RUD Aridod: TQxTalmyrProject.InitializeAplicationContextExtensions()",
                 "ZO RUD Aridod: TQxGUIProject.InitializeAplicationContextExtensions()",
                 "ZO RUD Aridod: TQxMessageBoxWhenErrorProject.InitializeAplicationContextExtensions()",
                 "ZO RUD Aridod: TQxProfilerProject.InitializeAplicationContextExtensions()",
                 "ZO RUD Aridod: DoInitializeAplicationContextExtensions_DataStore()",
                 "ZO RUD Aridod: InitStore()",
                 "ZO RUD Aridod: RegisterAplicationContextExtensions_AppEvents()",
                 "ExceptionHooked: Exception system (raise hook) hooked",
                 "ExceptionHooked: Exception notifier installed",
                 "ExceptionHooked: ExceptionHookLog NOT activated",
                 "ZO RUD Aridod: <-- (ProcessAttach)",
                 "ZO RUD Aridod: PROCESS_DETACH",
                 "ExceptionHooked: Exception system (raise hook) unhooked",
                 "ExceptionHooked: Exception notifier uninstalled"};
}

TEST_F(ModuleProjectTest, AFailedStartIsLoggedAndTheExportsStillAnswer) {
    // no style folder: the GUI extension cannot apply the framework's style
    EXPECT_THROW(RunModuleEntry(), ECannotLoadVSF);
    EXPECT_FALSE(RunningProject());
    EXPECT_EQ(HBDExport::GetBankInfo(), HBDriver()->GetBankInfo());
    char16_t name[64] = {};
    EXPECT_GT(HBDExport::GetDriverName(name, 64), 0);
    Unload();
    const Lines lines = LogLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines.front(), "ZO RUD Aridod: PROCESS_ATTACH");
    // the error, then the dispose of what had started (the exception hook); no detach follows
    Lines tail(lines.end() - 4, lines.end());
    EXPECT_EQ(tail[0].rfind("ZO RUD Aridod: Nastala chyba (ECannotLoadVSF)", 0), 0u) << tail[0];
    EXPECT_EQ(tail[1], "ZO RUD Aridod: <-- (ProcessAttach)");
    EXPECT_EQ(tail[2], "ExceptionHooked: Exception system (raise hook) unhooked");
    EXPECT_EQ(tail[3], "ExceptionHooked: Exception notifier uninstalled");
}

// The style the build writes: the project starts with it, every named colour resolves, and its objects paint
// the framework's message box (the picture is saved for a person to look at).
TEST_F(ModuleProjectTest, TheBuiltStyleStartsTheProjectAndPaintsTheMessageBox) {
    fs::create_directories(StylesFolder());
    for (const char* name : {"Zelvor_Varn.vsf", "Zelvor_Varn.zcl", "default.zcl"})
        fs::copy_file(fs::path(KB_STYLES_DIR) / name, StylesFolder() / name);
    RunModuleEntry();
    ASSERT_TRUE(RunningProject());
    auto* manager = dynamic_cast<TQxZelvorStyleManagerACe*>(ZelvorStyleManager().get());
    ASSERT_NE(manager, nullptr);
    ASSERT_TRUE(manager->StyleLoaded());
    EXPECT_EQ(TStyleManager::ActiveStyle(), manager->ZelvorStyle());
    EXPECT_EQ(manager->ZelvorStyle()->GetName(), u"Zelvor Varn");
    // every object of the loaded style's table is there, so no element falls back to the platform's look
    auto* loaded = dynamic_cast<TSeStyle*>(manager->ZelvorStyle()->GetStyleSource());
    ASSERT_NE(loaded, nullptr);
    for (Integer slot = kosForm; slot <= kosScrollBox2; ++slot) EXPECT_NE(loaded->ObjectSlot(slot), nullptr) << slot;
    for (const char16_t* name : {u"zcl_BlankColor", u"zcl_LabelLink", u"zcl_ControlSecondaryColorFull",
                                 u"zcl_ControlSecondaryColorLight", u"zcl_PanelColorDefault",
                                 u"zcl_PanelBottomInModalDialog", u"zcl_PanelColorWizardWhite",
                                 u"zcl_PanelTabSheetGrayColor", u"zcl_UnfocusedControlHighlightLight",
                                 u"zcl_TabControlFontColorNormal", u"zcl_PageControlFocusLight",
                                 u"zcl_PageControlFocusDark", u"zcl_PageControlMarker", u"zcl_EditButtonNormal",
                                 u"zcl_EditButtonHot", u"zcl_EditButtonDisabled",
                                 // what the edits, lists, grids and splitters ask for when they paint
                                 u"zcl_EditBackEnabled", u"zcl_EditFrameUnfocused", u"zcl_StyleFontColor",
                                 u"zcl_GridLineColor", u"zcl_ActiveSelectedRecordHavingFocus",
                                 u"zcl_SplitterLineColor", u"zcl_SignalColor_Red"})
        EXPECT_NO_THROW(ZelvorStyleManager()->GetZELVORColor(name)) << ToUtf8(name);
    EXPECT_EQ(ZelvorStyleManager()->GetZELVORColor(u"zcl_PanelColorDefault"), TColor(0xF3F3F3));
    // the style's own colours answer for the system's
    EXPECT_EQ(StyleServices()->GetSystemColor(clHighlight), TColor(0xA56E3B));

    using MB = QRLMessageBox;
    TQCLMessageBoxForm box(u"Potvrdenie", u"Súbor už existuje - má byť prepísaný?\r\nPôvodný obsah sa stratí.",
                           u"/export/T0001212.CSV", MB::mdConfirm, MB::mdbYesNoCancel, 0, 1 << MB::mdpHelp, 0);
    box.Show();
    std::unique_ptr<TBitmap> picture = ControlPicture(&box);
    const fs::path png = fs::temp_directory_path() / "kb_style_message_box.png";
    picture->SaveToPNGFile(FromUtf8(png.string()));
    std::cout << "message box with the built style: " << png.string() << "\n";
    // the buttons are painted by the style: a grey border (inside the focus margin) around a light face;
    // the focused one has the accent colour of the named colours instead
    Integer faces = 0;
    for (Integer i = 0; i < box.ComponentCount(); ++i) {
        auto* button = dynamic_cast<TControl*>(box.Components(i));
        if (!button || !button->Name().starts_with(u"btn")) continue;
        const TPoint at = button->ClientOrigin() - TPoint(box.Left(), box.Top());
        const Integer mid = at.Y + button->Height() / 2;
        if ((picture->Canvas()->Pixel(at.X + 1, mid) & 0xFFFFFF) == TColor(0xA6A6A6) &&
            (picture->Canvas()->Pixel(at.X + 4, mid) & 0xFFFFFF) == TColor(0xF7F7F7))
            ++faces;
    }
    EXPECT_GE(faces, 3);
    box.Hide();

    // the style's elements as the style services paint them
    const fs::path sheet = fs::temp_directory_path() / "kb_style_elements.png";
    TBitmap elements(480, 300);
    PaintStyleElements(elements);
    elements.SaveToPNGFile(FromUtf8(sheet.string()));
    std::cout << "elements of the built style: " << sheet.string() << "\n";
    auto rgb = [&](Integer x, Integer y) { return elements.Canvas()->Pixel(x, y) & 0xFFFFFF; };
    EXPECT_EQ(rgb(100, 12), TColor(0x8F5F2F));  // the active caption
    EXPECT_EQ(rgb(300, 12), TColor(0xA8927D));  // the inactive one
    EXPECT_EQ(rgb(442, 14), TColor(0x1C2BC4));  // the close button under the mouse
    EXPECT_EQ(rgb(20 + 9, 85 + 3), TColor(0x8F5F2F)); // the tick of a checked box
    EXPECT_EQ(rgb(20 + 2, 85 + 2), TColor(0xFFFFFF)); // inside the box
    EXPECT_EQ(rgb(30, 222), TColor(0xB57D4A));  // the progress bar's chunk
    EXPECT_EQ(rgb(300, 150), TColor(0x8F5F2F)); // the accent line of the selected tab

    Unload();
    EXPECT_EQ(LogLines(), StartAndStopLines());
}

// The framework controls on one form under the built style; the picture is saved for a person to look at.
TEST_F(ModuleProjectTest, TheFrameworkControlsUnderTheBuiltStyle) {
    fs::create_directories(StylesFolder());
    for (const char* name : {"Zelvor_Varn.vsf", "Zelvor_Varn.zcl", "default.zcl"})
        fs::copy_file(fs::path(KB_STYLES_DIR) / name, StylesFolder() / name);
    RunModuleEntry();
    ASSERT_TRUE(RunningProject());
    InitializeQxButton();
    InitializeQxCheckBox();
    InitializeQxComboBox();
    InitializeQxComboButton();
    InitializeQxEdit();
    InitializeQxListBox();
    InitializeQxRadioGroup();
    {
        TForm form;
        form.SetCaption(u"Rámcové ovládacie prvky");
        form.SetBounds(0, 0, 520, 360);
        auto* panel = new TQxPanel(&form);
        panel->SetParent(&form);
        panel->SetAlign(alClient);
        panel->SetBevelOuter(bvNone);
        auto place = [&](TControl* AControl, Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
            AControl->SetParent(panel);
            AControl->SetBounds(ALeft, ATop, AWidth, AHeight);
        };
        auto* edit = new TQxEdit(&form);
        place(edit, 10, 10, 230, 21);
        edit->SetText(u"Kelvara banka, a.s.");
        auto* folder = new TQxDirectoryEdit(&form);
        place(folder, 10, 40, 230, 21);
        folder->SetText(u"/export/vypisy");
        auto* combo = new TQxComboBox(&form);
        place(combo, 10, 70, 230, 21);
        combo->SetStyle(csDropDownList);
        for (const char16_t* i : {u"Ponechať v pôvodnej zložke", u"Presunúť do vybranej zložky", u"Zmazať"})
            combo->Items()->Add(i);
        combo->SetItemIndex(1);
        auto* check = new TQxCheckBox(&form);
        place(check, 10, 100, 230, 17);
        check->SetCaption(u"Orezávať nuly zľava");
        check->SetChecked(true);
        auto* types = new TQxRadioGroup(&form);
        place(types, 10, 125, 230, 70);
        types->SetCaption(u"Typ CSV");
        for (const char16_t* i : {u"Štandardný", u"Rozšírený"}) types->Items()->Add(i);
        types->SetItemIndex(0);
        auto* fromTop = new TQxRadioGroup(&form);
        place(fromTop, 10, 205, 110, 70);
        fromTop->SetDrawFrameFromTop(true);
        for (const char16_t* i : {u"Áno", u"Nie"}) fromTop->Items()->Add(i);
        fromTop->SetItemIndex(1);
        auto* halfLine = new TQxRadioGroup(&form);
        place(halfLine, 130, 205, 110, 70);
        for (const char16_t* i : {u"Áno", u"Nie"}) halfLine->Items()->Add(i);
        auto* memo = new TQxMemo(&form);
        place(memo, 260, 10, 240, 90);
        memo->SetText(u"Prvý riadok\r\nDruhý riadok");
        memo->SetSelStart(11);
        memo->PasteText(u" s vloženým textom");
        auto* list = new TQxListBox(&form);
        place(list, 260, 110, 240, 90);
        list->SetMultiSelect(true);
        for (const char16_t* i : {u"T0001212.CSV", u"T0001213.CSV", u"T0001214.CSV", u"T0001215.CSV"})
            list->Items()->Add(i);
        list->SetSelected(1, true);
        list->SetSelected(3, true);
        auto* ok = new TQxButton(&form);
        place(ok, 260, 250, 75, 25);
        ok->SetCaption(u"OK");
        auto* print = new TQxMultiAction(&form);
        print->SetCaption(u"Tlač");
        for (const char16_t* i : {u"Tlač", u"Náhľad"}) print->Items()->Add(i);
        auto* printButton = new TQxComboButton(&form);
        place(printButton, 345, 250, 100, 25);
        printButton->SetAction(print);
        form.Show();
        std::unique_ptr<TBitmap> picture = ControlPicture(&form);
        const fs::path png = fs::temp_directory_path() / "kb_framework_controls.png";
        picture->SaveToPNGFile(FromUtf8(png.string()));
        std::cout << "framework controls with the built style: " << png.string() << "\n";
        // the group drawn from the top has its frame in its first rows, the other half a line lower
        const TColor paper = picture->Canvas()->Pixel(panel->Left() + 5, 300) & 0xFFFFFF;
        // (rows of the picture, searched from a little above the groups)
        auto firstInk = [&](TControl* AGroup) {
            const TPoint at = AGroup->ClientOrigin() - TPoint(form.Left(), form.Top());
            for (Integer y = at.Y - 3; y < at.Y + AGroup->Height(); ++y)
                if ((picture->Canvas()->Pixel(at.X + AGroup->Width() / 2, y) & 0xFFFFFF) != paper) return y;
            return -1;
        };
        TBitmap measure(1, 1);
        measure.Canvas()->Font()->Assign(halfLine->Font());
        const Integer line = measure.Canvas()->TextHeight(u"Wy");
        ASSERT_EQ(fromTop->Top(), halfLine->Top());
        // an enabled edit is filled with the style's edit colour, not left showing the panel under it
        const TPoint inEdit = edit->ClientOrigin() - TPoint(form.Left(), form.Top()) + TPoint(edit->Width() - 20, 8);
        EXPECT_EQ(picture->Canvas()->Pixel(inEdit.X, inEdit.Y) & 0xFFFFFF, TColor(0xFFFFFF));
        EXPECT_EQ(firstInk(halfLine) - firstInk(fromTop), line / 2);
        EXPECT_EQ(firstInk(halfLine) - halfLine->Top(), firstInk(types) - types->Top());
        form.Hide();
    }
    FinalizeQxRadioGroup();
    FinalizeQxListBox();
    FinalizeQxEdit();
    FinalizeQxComboButton();
    FinalizeQxComboBox();
    FinalizeQxCheckBox();
    FinalizeQxButton();
    Unload();
}

} // namespace
