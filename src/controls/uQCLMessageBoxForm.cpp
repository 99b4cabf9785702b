/*
 * Builds and runs a modal message box: icon, wrapped text, a row of answer buttons, a copy button
 * and optional additional text that unfolds on request. The constructor keeps the question as
 * asked, InitForm turns the arguments into trimmed texts, a button list and a default,
 * CreateControls makes the controls from these, and ArrangeControls measures the text and sizes
 * the form around it; that order matters, as each step reads what the one before it stored.
 * ArrangeControls can run again whenever the text or the bottom row changes. While the box is
 * shown it puts its own wait window board in place of the current one, and it hands the old one
 * back on hide, close or destruction. The same question can instead be answered without the form,
 * through ShowOnTerminal.
 */
#include "controls/uQCLMessageBoxForm.h"

#include <algorithm>

#include "controls/iDPIScaling.h"
#include "controls/iImageListACe.h"
#include "controls/iQRLPlatformMessageBox.h"
#include "controls/uModalDialog.h"
#include "controls/uQCLButton.h"
#include "controls/uQCLImage.h"
#include "controls/uQCLImageList.h"
#include "controls/uQCLLabel.h"
#include "controls/uQCLPanel.h"
#include "controls/uQCLSpeedButton.h"
#include "controls/uQxWaitWin.h"
#include "platform/rtl/Clipbrd.h"
#include "platform/rtl/Interaction.h"
#include "platform/vcl/MessageBox.h"
#include "platform/vcl/Themes.h"

const char16_t* const SMsgDlgAdvanced = u"Viac";
const char16_t* const SMsgDlgAdvancedInfo = u"Doplňujúce informácie:";
const char16_t* const SMsgDlgCopyHint = u"Skopírovať do schránky Ctrl+C";
const char16_t* const SMsgDlgClipboardFailed = u"Nepodarilo sa uložiť text do schránky.";

namespace {

using MB = QRLMessageBox;

struct TButtonInfo {
    const char16_t* Caption;
    Integer ModalResult;
};
// Indexed directly by TMsgDlgBtn, so the rows must stay in the order of that enumeration, and a
// new button kind needs its row at the matching place. Help carries mrNone, so a click on it
// leaves the modal form open.
constexpr TButtonInfo cButtons[] = {
    {u"&Áno", mrYes},      {u"&Nie", mrNo},           {u"OK", mrOk},         {u"&Storno", mrCancel},
    {u"&Prerušiť", mrAbort}, {u"&Opakovať", mrRetry}, {u"&Ignorovať", mrIgnore}, {u"&Všetko", mrAll},
    {u"Ne &všetko", mrNoToAll}, {u"Áno &všetko", mrYesToAll}, {u"Nápoveda", mrNone}, {u"&Zavrieť", mrClose}};

// Colour key of the styled icon: CreateIcon fills the bitmap with it, draws the image over it and
// then declares it transparent. The three uses must agree, or the background shows as a coloured
// square.
constexpr TColor cFuchsia = 0x00FF00FF;
constexpr HWND cHWND_TOPMOST = static_cast<HWND>(-1);
constexpr Word cVK_F4 = 0x73;
const String cDivider = String(27, u'-') + u"\r\n";

// A final CR LF pair, else a final CR, else a final LF.
String TrimLastLineBreak(const String& AText) {
    // The pair is tested first, since testing single characters first would strip the LF and leave
    // the CR behind. One break goes at most: "a\r\n\r\n" becomes "a\r\n".
    if (AText.size() >= 2 && AText.compare(AText.size() - 2, 2, u"\r\n") == 0) return AText.substr(0, AText.size() - 2);
    if (!AText.empty() && (AText.back() == u'\r' || AText.back() == u'\n')) return AText.substr(0, AText.size() - 1);
    return AText;
}

// A label shows "&" as an accelerator prefix: a text shown literally has each one doubled.
String EscapeAmpersands(const String& AText) {
    String out;
    out.reserve(AText.size());
    for (Char c : AText) {
        out += c;
        if (c == u'&') out += u'&';
    }
    return out;
}

// Turns a button caption into plain text for the clipboard, where no accelerator is underlined:
// "Áno &všetko" becomes "Áno všetko".
String WithoutAmpersands(const String& AText) {
    String out;
    for (Char c : AText)
        if (c != u'&') out += c;
    return out;
}

// The order here is the order of the buttons in the box and also the numbering of the default
// button, which callers give counted from 1. Reordering a set therefore changes which button Enter
// presses for existing callers.
std::vector<TMsgDlgBtn> ButtonsOf(MB::TMsgDlgButtons AButtons) {
    switch (AButtons) {
    case MB::mdbOk: return {mbOK};
    case MB::mdbOkCancel: return {mbOK, mbCancel};
    case MB::mdbRetryCancel: return {mbRetry, mbCancel};
    case MB::mdbYesNo: return {mbYes, mbNo};
    case MB::mdbYesNoCancel: return {mbYes, mbNo, mbCancel};
    case MB::mdbAbortRetryIgnore: return {mbAbort, mbRetry, mbIgnore};
    case MB::mdbYesYesAllCancel: return {mbYes, mbYesToAll, mbCancel};
    }
    QX_ASSERT_MSG(false, u"Unknown button set of a message box");
    return {};
}

constexpr Integer cIconIds[] = {IDI_HAND, IDI_EXCLAMATION, IDI_QUESTION, IDI_ASTERISK, IDI_EXCLAMATION, IDI_HAND}; // by message type

// Compares Shift, Alt and Ctrl exactly and ignores other state bits, such as mouse buttons. Ctrl+C
// matches a wanted Ctrl, while Ctrl+Shift+C does not.
bool ShiftIs(TShiftState AShift, TShiftState AWanted) {
    constexpr TShiftState keys = (1 << ssShift) | (1 << ssAlt) | (1 << ssCtrl);
    return (AShift & keys) == AWanted;
}

} // namespace

String MsgDlgButtonCaption(TMsgDlgBtn AButton) { return cButtons[AButton].Caption; }
Integer MsgDlgButtonModalResult(TMsgDlgBtn AButton) { return cButtons[AButton].ModalResult; }

TQCLMessageBoxForm::TQCLMessageBoxForm(const String& ACaption, const String& AText, const String& AAdvancedText,
                                       MB::TMsgDlgType AType, MB::TMsgDlgButtons AButtons, Integer ADefault,
                                       MB::TMsgDlgParams AParams, Integer AHelpContext)
    : TForm(Application()) {
    OnShow = TNotifyEvent(this, &TQCLMessageBoxForm::FormShow);
    OnClose = TCloseEvent(this, &TQCLMessageBoxForm::FormClose);
    OnActivate = TNotifyEvent(this, &TQCLMessageBoxForm::ActivateHandler);
    fWaitWinBoard = IPtr<IQxWaitWinBoard>(QxNew<TQxDialogWaitWinBoard>(this));
    // Kept untrimmed and unresolved for DescribeQuestion; InitForm derives the versions the form
    // shows from the same arguments.
    fQuestionCaption = ACaption;
    fQuestionText = AText;
    fType = AType;
    fButtonSet = AButtons;
    fDefault = ADefault;
    InitForm(ACaption, AText, AAdvancedText, AType, AButtons, ADefault, AParams, AHelpContext);
    // this form's own controls: a derived form adds its own in its constructor and arranges them again
    TQCLMessageBoxForm::CreateControls();
    ArrangeControls();
}

TQCLMessageBoxForm::~TQCLMessageBoxForm() {
    // The board goes back first, while the saved one is still referenced; otherwise the wait
    // window would keep using a board that belongs to a form being destroyed.
    GiveBackWaitWin();
    FIcon.reset();
    FButtons.clear();
    // The board was created with a pointer to this form, so it is told to dispose of itself before
    // the reference is dropped, in case someone else still holds it.
    if (fWaitWinBoard)
        if (IPtr<IQxDisposable> d = Supports<IQxDisposable>(fWaitWinBoard)) d->Dispose();
    fWaitWinBoard = nullptr;
    fOldWaitWinBoard = nullptr;
}

HRESULT TQCLMessageBoxForm::QueryInterface(const TGUID& iid, void** obj) {
    *obj = nullptr;
    // A query for the base interface is answered through one fixed base, IQxOverSplashForm, so
    // that repeated queries give the same pointer and identity comparisons work.
    if (iid == IQxOverSplashForm::IID) *obj = static_cast<IQxOverSplashForm*>(this);
    else if (iid == IQxShowTopMostForm::IID) *obj = static_cast<IQxShowTopMostForm*>(this);
    else if (iid == IQxShowWithoutPopupForm::IID) *obj = static_cast<IQxShowWithoutPopupForm*>(this);
    else if (iid == IInterface::IID) *obj = static_cast<IQxOverSplashForm*>(this);
    return *obj ? S_OK : E_NOINTERFACE;
}

void TQCLMessageBoxForm::InitForm(const String& ACaption, const String& AText, const String& AAdvancedText,
                                  MB::TMsgDlgType AType, MB::TMsgDlgButtons AButtons, Integer ADefault,
                                  MB::TMsgDlgParams AParams, Integer AHelpContext) {
    FDisableExitButton = false;
    SetPosition(poScreenCenter);
    // Window handles are unique among open windows, so two message boxes open at once get
    // different component names. Reading the handle also creates the window at this point, if
    // there is none yet.
    SetName(u"MessageForm_" + IntToStr(static_cast<Int64>(Handle())));
    // With key preview the form gets keystrokes before the focused button does, which KeyDown
    // needs for Escape, Ctrl+C and Alt+F4.
    SetKeyPreview(true);
    SetPopupMode(pmAuto);
    SetCaption(TrimLastLineBreak(ACaption));
    fHelpContext = AHelpContext;
    SetBorderStyle(bsDialog);
    FButtons = ButtonsOf(AButtons);
    // Help is appended after the set, so it never shifts the numbers of the answers: in a Yes, No,
    // Cancel box with help, 2 still means No and 4 means Help.
    if (AParams & (1 << MB::mdpHelp)) FButtons.push_back(mbHelp);
    FIcon.reset(CreateIcon(AType));
    FText = TrimLastLineBreak(AText);
    FAdvancedText = AAdvancedText;
    fShownText = FText;
    FParams = AParams;
    // out of range, Yes stays the default (a set without Yes then has none): a caller that wants No for
    // Enter names it
    if (ADefault >= 1 && ADefault <= static_cast<Integer>(FButtons.size()))
        FDefaultButton = FButtons[static_cast<size_t>(ADefault - 1)];
    else
        FDefaultButton = mbYes;
}

// Returns a graphic the caller owns; InitForm puts it in FIcon. Without a custom style it is the
// system icon for the message type, and with one it is a 32 by 32 bitmap drawn from the named
// image list.
TGraphic* TQCLMessageBoxForm::CreateIcon(MB::TMsgDlgType AType) {
    if (!TStyleManager::IsCustomStyleActive()) {
        // Types past the end of the table take its last entry, the hand icon, so the index stays
        // inside the array.
        const Integer id = cIconIds[std::min<size_t>(AType, std::size(cIconIds) - 1)];
        return LoadDefaultIcon(id);
    }
    QX_ASSERT_MSG(AType <= MB::mdStop, u"Unknown message type");
    auto bitmap = std::make_unique<TBitmap>(32, 32);
    bitmap->Canvas()->Brush()->SetColor(cFuchsia);
    bitmap->Canvas()->FillRect(TRect(0, 0, 32, 32));
    if (IPtr<IQxImageListACe> images = SupportsImageListACe()) {
        TQCLImageList* list = images->GetImageList(u"MessageBoxTypeImages");
        // If the list is missing or too short for this type, the bitmap keeps just the key colour
        // and so ends up fully transparent: the box still opens, with an empty space where the
        // icon would be.
        if (list && list->Count() > static_cast<Integer>(AType))
            LoadImageListBitmap(bitmap.get(), list, static_cast<Integer>(AType), cFuchsia);
    }
    bitmap->SetTransparent(true);
    bitmap->SetTransparentColor(cFuchsia);
    return bitmap.release();
}

Integer TQCLMessageBoxForm::GetBottomPanelHeight() { return FBottomPanel->Height(); }

void TQCLMessageBoxForm::CreateControls() {
    const auto S = [](Integer x) { return CFxDPIScaling::Scale(x); };
    FClientPanel = new TQCLPanel(this);
    FClientPanel->SetName(u"ClientPanel");
    FClientPanel->SetCaption(String());
    FClientPanel->SetParent(this);
    FClientPanel->SetColor(clWhite);
    FClientPanel->SetPanelColor(pcWizardWhite);
    FClientPanel->SetBevelOuter(bvNone);
    FClientPanel->SetAlign(alClient);
    FClientPanel->SetTabOrder(0);

    FBottomPanel = new TQCLPanel(this);
    FBottomPanel->SetName(u"BottomPanel");
    FBottomPanel->SetCaption(String());
    FBottomPanel->SetParent(this);
    FBottomPanel->SetAlign(alBottom);
    FBottomPanel->SetBevelOuter(bvNone);
    FBottomPanel->SetTabOrder(1);

    FButtonHelp = nullptr;
    for (size_t i = 0; i < FButtons.size(); ++i) {
        const TMsgDlgBtn kind = FButtons[i];
        auto* button = new TQCLButton(this);
        button->SetParent(FBottomPanel);
        // Left and tab order both follow the position in FButtons: the first button gets Left 1
        // and tab order 0, the second 2 and 1. The values are ordinals that keep the row in
        // sequence, not final pixel positions.
        button->SetLeft(static_cast<Integer>(i) + 1);
        button->SetTabOrder(static_cast<Integer>(i));
        button->SetName(Format(u"btn%d", {static_cast<Integer>(i)}));
        button->SetCaption(MsgDlgButtonCaption(kind));
        button->SetModalResult(MsgDlgButtonModalResult(kind));
        if (kind == FDefaultButton) {
            button->SetDefault(true);
            fDefaultControl = button; // the active control once the form is shown
        }
        if (kind == mbHelp) {
            FButtonHelp = button;
            button->OnClick = TNotifyEvent(this, &TQCLMessageBoxForm::HelpClick);
        }
    }
    // Passes the next free ordinal. With three buttons the index is 4, giving Left 4, tab order 3
    // and the name btn4; the loop used btn0 to btn2, so the names cannot clash.
    TQCLMessageBoxForm::CreateAdvancedButton(static_cast<Integer>(FButtons.size()) + 1);

    FButtonsLeftPanel = new TQCLPanel(this);
    FButtonsLeftPanel->SetName(u"ButtonsLeftPanel");
    FButtonsLeftPanel->SetLeft(0);
    FButtonsLeftPanel->SetCaption(String());
    FButtonsLeftPanel->SetParent(FBottomPanel);
    FButtonsLeftPanel->SetAlign(alLeft);
    FButtonsLeftPanel->SetBevelOuter(bvNone);

    FBtnCtrlC = new TQCLSpeedButton(this);
    FBtnCtrlC->SetParent(FButtonsLeftPanel);
    FBtnCtrlC->SetFlat(true);
    FBtnCtrlC->SetShowHint(true);
    FBtnCtrlC->SetHint(SMsgDlgCopyHint);
    FBtnCtrlC->SetHeight(25);
    FBtnCtrlC->SetWidth(25);
    // its glyph comes from the named image lists; a run without them still gets its message box
    if (SupportsImageListACe()) {
        FBtnCtrlC->SetImageListName(u"ButtonImages");
        FBtnCtrlC->SetImageIndex(27);
    }
    FBtnCtrlC->OnClick = TNotifyEvent(this, &TQCLMessageBoxForm::CopyClick);

    FBottomPanel->SetBottomInModalDialog(true);

    const Integer iconWidth = FIcon ? FIcon->Width() : 0, iconHeight = FIcon ? FIcon->Height() : 0;
    FImage = new TQCLImage(this);
    FImage->SetName(u"Image");
    FImage->SetParent(FClientPanel);
    // The icon keeps its pixel size and is centred in the height it would have if scaled. At 200 %
    // a 32 pixel icon has a scaled height of 64, so it moves down by (64 - 32) / 2 = 16 below the
    // margin.
    FImage->SetBounds(S(25), S(25) + (S(iconHeight) - iconHeight) / 2, iconWidth, iconHeight);
    if (FIcon) FImage->Picture()->SetGraphic(FIcon.get());
    FImage->SetTransparent(true);

    FLabel = new TQCLLabel(this);
    FLabel->SetName(u"Message");
    FLabel->SetParent(FClientPanel);
    FLabel->SetWordWrap(true);
    FLabel->SetBiDiMode(BiDiMode());
    FLabel->SetCaption(EscapeAmpersands(fShownText));
}

void TQCLMessageBoxForm::CreateAdvancedButton(Integer AIndex) {
    // Without additional text there is no such button, and FButtonAdvanced is not assigned here;
    // AdvancedClick can use it unchecked because it is reached from that button's click.
    if (FAdvancedText.empty()) return;
    FButtonAdvanced = new TQCLButton(this);
    FButtonAdvanced->SetParent(FBottomPanel);
    FButtonAdvanced->SetLeft(AIndex);
    FButtonAdvanced->SetTabOrder(AIndex - 1);
    FButtonAdvanced->SetName(Format(u"btn%d", {AIndex}));
    FButtonAdvanced->SetCaption(SMsgDlgAdvanced);
    // The click must unfold the text and not end the box, so it has no modal result.
    FButtonAdvanced->SetModalResult(mrNone);
    FButtonAdvanced->SetDefault(false);
    FButtonAdvanced->OnClick = TNotifyEvent(this, &TQCLMessageBoxForm::AdvancedClick);
}

// Sizes the form to its text and bottom row, then places the label. The width is settled first,
// because the bottom row is laid out within it; the bottom height is read after that, and the
// form's height is built on it.
void TQCLMessageBoxForm::ArrangeControls() {
    const auto S = [](Integer x) { return CFxDPIScaling::Scale(x); };
    // the label leaves a scroll box it was put into by an earlier arrangement
    if (FScrollBox) {
        FLabel->SetParent(FClientPanel);
        // The label was moved out just above because a windowed control destroys the controls
        // still inside it. The member is nulled before the deletion, so it never points to a dead
        // scroll box.
        delete std::exchange(FScrollBox, nullptr);
    }
    // What is left of the widest normal box after margins, gap and icon. At 100 % with a 32 pixel
    // icon: 482 - (25 + 10 + 40 + 32) = 375.
    const Integer maxTextWidth = S(482) - (S(25) + S(10) + S(40) + FImage->Width());
    TRect textRect(0, 0, maxTextWidth, 0);
    {
        TBitmap measure(1, 1);
        measure.Canvas()->SetFont(Font());
        // Calculates without drawing: the rectangle comes back with the wrapped height and the
        // width really used. A single word longer than the limit widens it. The caption is
        // measured with its doubled ampersands, since DrawText counts each pair as the one
        // character that is shown.
        DrawText(measure.Canvas()->Handle(), FLabel->Caption(), textRect, DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS);
    }
    Integer clientWidth = S(140);
    clientWidth = std::max(clientWidth, FBottomPanel->GetOptimalWidth());
    clientWidth = std::max(clientWidth, S(25) + S(10) + textRect.Width() + S(40) + FImage->Width());
    // A long caption may widen the box up to the normal maximum but no further; beyond that the
    // title is cut by the window's caption bar. Text and buttons are not capped here.
    clientWidth = std::max(clientWidth, std::min(S(482), GetCaptionWidth()));
    SetClientSize(clientWidth, ClientHeight());
    FBottomPanel->BottomInModalDialogAdjust();
    // Arranged from this form's constructor, the bottom is this form's own; a derived form with more at the
    // bottom arranges again once it is made, and then its height counts.
    const Integer bottomHeight = GetBottomPanelHeight(); // NOLINT(clang-analyzer-optin.cplusplus.VirtualCall)
    // Short texts get a minimum area of 82 scaled units above the bottom row; longer ones get
    // their height plus a margin of 25 on both sides. The screen height is the upper limit, and
    // reaching it is what can make the scroll box necessary.
    const Integer clientHeight = std::min(
        Screen()->Height(), std::max(S(82) + bottomHeight, S(25) + textRect.Height() + S(25) + bottomHeight));
    SetClientSize(ClientWidth(), clientHeight);
    KeepOnActiveMonitor();

    const Integer labelLeft = S(25) + FImage->Width() + S(10);
    // Centres short text vertically and never goes above the margin. At 100 %, text 16 high in the
    // minimum area of 82 starts at (82 - 16) / 2 = 33; text 100 high in an area of 150 starts at
    // 25.
    const Integer labelTop = std::max(S(25), (ClientHeight() - bottomHeight - textRect.Height()) / 2);
    FLabel->SetBounds(labelLeft, labelTop, textRect.Width(), textRect.Height());
    // The text is higher than the area that the capped form leaves for it, so the label moves into
    // a scroll box, where its position counts from the box's own corner.
    if (FClientPanel->Height() < textRect.Height()) {
        FScrollBox = new TScrollBox(this);
        FScrollBox->SetName(u"ScrollBox");
        FScrollBox->SetParent(FClientPanel);
        FScrollBox->SetBorderStyle(bsNone);
        FScrollBox->SetHorzScrollBarVisible(false);
        FScrollBox->SetBounds(labelLeft, labelTop, FClientPanel->Width() - labelLeft,
                              FClientPanel->Height() - labelTop);
        FLabel->SetParent(FScrollBox);
        FLabel->SetBounds(0, 0, textRect.Width(), textRect.Height());
    }
}

// Estimates the form width at which the whole title is readable: the text, the close button and
// the borders. A system modal box reserves a second button width, as ActivateHandler gives it a
// border with a system menu.
Integer TQCLMessageBoxForm::GetCaptionWidth() {
    TBitmap measure(1, 1);
    TCanvas* canvas = measure.Canvas();
    canvas->SetFont(Font());
    if (!TStyleManager::IsCustomStyleActive()) {
        Integer width = canvas->TextWidth(Caption()) + GetSystemMetrics(SM_CXSIZE) + 2 * GetSystemMetrics(SM_CXBORDER);
        if (FParams & (1 << MB::mdpSystemModal)) width += GetSystemMetrics(SM_CXSIZE);
        return width;
    }
    // the style's close button, as wide as the style makes it
    Integer buttonWidth = 22;
    if (TCustomStyleServices* style = StyleServices()) {
        TRect close;
        const TRect caption(0, 0, Width(), std::max(Height() - ClientHeight(), 0));
        // The width of 22 stays in force when there are no style services, the style cannot
        // describe the element, or it returns an empty rectangle.
        if (style->GetElementContentRect(nullptr, style->GetElementDetails(twCloseButtonNormal), caption, close) &&
            !close.IsEmpty())
            buttonWidth = close.Width();
    }
    Integer width = canvas->TextWidth(Caption()) + buttonWidth + (Width() - ClientWidth()) / 2;
    if (FParams & (1 << MB::mdpSystemModal)) width += buttonWidth;
    return width;
}

void TQCLMessageBoxForm::KeepOnActiveMonitor() {
    TCustomForm* active = Screen()->ActiveForm();
    if (!active) return;
    const TRect area = Screen()->MonitorFromWindow(active).WorkareaRect;
    if (Top() >= 0 && Left() >= 0 && Top() + Height() <= area.Height() && Left() + Width() <= area.Width()) return;
    // Screen centring would otherwise place the form again when it is shown and undo the bounds
    // set below.
    SetPosition(poDesigned);
    const Integer w = std::min(Width(), area.Width()), h = std::min(Height(), area.Height());
    // The work area may start away from zero on a second monitor, hence the added origin: a box
    // 500 wide on an area starting at 1920 and 1920 wide gets Left 1920 + (1920 - 500) / 2 = 2630.
    SetBounds(area.Left + (area.Width() - w) / 2, area.Top + (area.Height() - h) / 2, w, h);
}

bool TQCLMessageBoxForm::HasButton(TMsgDlgBtn AButton) const {
    return std::find(FButtons.begin(), FButtons.end(), AButton) != FButtons.end();
}

void TQCLMessageBoxForm::ActivateHandler(TObject*) {
    const bool systemModal = FParams & (1 << MB::mdpSystemModal);
    if (systemModal) {
        // Position and old window handle are taken before the border changes: the bounds are
        // restored afterwards, and the handle shows whether the window was created anew.
        const TRect bounds = BoundsRect();
        const HWND window = HandleAllocated() ? Handle() : 0;
        SetBorderStyle(bsSingle);
        SetBorderIcons(TBorderIcons{biSystemMenu});
        SetBoundsRect(bounds);
        // the new border made a new window: the request to take over the wait window went to the old one
        if (window != 0 && (!HandleAllocated() || Handle() != window) && !fTookOverWaitWin) SetWaitWinBoard();
    }
    // Closing by the caption needs an answer to stand for it, which is Cancel or OK. A Yes, No box
    // has neither, so its close button is disabled. This comes after the border change because a
    // new window has a new system menu, in which the command would be enabled again.
    SetDisableExitButton(!HasButton(mbOK) && !HasButton(mbCancel));
    if (systemModal) SetWindowPos(Handle(), cHWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TQCLMessageBoxForm::SetDisableExitButton(bool AValue) {
    // Stored even when there is no window yet, since KeyDown and Dispatch consult the flag and not
    // the state of the menu item.
    FDisableExitButton = AValue;
    // the window menu's close command is what the caption's close button shows
    if (!HandleAllocated()) return;
    EnableMenuItem(GetSystemMenu(Handle(), false), SC_CLOSE, MF_BYCOMMAND | (AValue ? MF_GRAYED : MF_ENABLED));
    RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME);
}

// Runs each time the window is created, so the popup and topmost settings also survive a
// re-creation such as the one a border change causes.
void TQCLMessageBoxForm::CreateParams(TCreateParams& params) {
    TForm::CreateParams(params);
    if (fWithoutPopupForm) CFxShowWindows::CreateModalFormParamsWithoutPopupForm(this, params);
    else CFxShowWindows::CreateModalFormParams(this, params);
    if (fTopMostForm) CFxShowWindows::CreateModalFormTopMostForm(this, params);
}

void TQCLMessageBoxForm::KeyDown(Word& key, TShiftState shift) {
    if (key == cVK_F4 && ShiftIs(shift, 1 << ssAlt) && FDisableExitButton) {
        // A zeroed key counts as handled, so Alt+F4 goes no further.
        key = 0;
        return;
    }
    TForm::KeyDown(key, shift);
    // Escape is checked after the inherited handling, which may have changed the key. Cancel takes
    // precedence over OK; in a box with neither, Escape sets no result and the user has to choose
    // a button.
    if (key == VK_ESCAPE && ShiftIs(shift, 0)) {
        if (HasButton(mbCancel)) SetModalResult(mrCancel);
        else if (HasButton(mbOK)) SetModalResult(mrOk);
    } else if (key == u'C' && ShiftIs(shift, 1 << ssCtrl)) {
        FBtnCtrlC->Click();
    }
}

void TQCLMessageBoxForm::Dispatch(TMessage& message) {
    switch (message.Msg) {
    case WM_SYSCOMMAND:
        // The system uses the low four bits of the command itself, so they are masked off before
        // comparing. Returning here drops the close command, whatever produced it.
        if ((message.WParam & 0xFFF0) == SC_CLOSE && FDisableExitButton) return;
        break;
    case QM_DIALOGWAITWINBOARD: TakeOverWaitWin(); return;
    case QM_REDRAWALL:
        RedrawWindow(Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_NOINTERNALPAINT | RDW_ALLCHILDREN | RDW_FRAME);
        return;
    default: break;
    }
    TForm::Dispatch(message);
}

// Describes the question with the constructor's original arguments, so the default is still the
// number counted from 1 and not the resolved button.
void TQCLMessageBoxForm::DescribeQuestion(TInteractionQuestion& q) {
    q.Kind = TInteractionKind::ikMessageBox;
    q.Caption = fQuestionCaption;
    q.Text = fQuestionText;
    q.MsgType = fType;
    q.Buttons = fButtonSet;
    q.DefaultButton = fDefault;
    q.WithBeep = fWithBeep;
}

// Leaves both streams unused and hands the question to AskInteraction, whose answer is returned as
// if a button had been pressed.
TModalResult TQCLMessageBoxForm::ShowOnTerminal(std::FILE*, std::FILE*) {
    TInteractionQuestion q;
    DescribeQuestion(q);
    return AskInteraction(q);
}

// Posted rather than called, so that the takeover happens from the message loop after the show
// handler has returned.
void TQCLMessageBoxForm::SetWaitWinBoard() { PostMessage(Handle(), QM_DIALOGWAITWINBOARD, 0, 0); }

void TQCLMessageBoxForm::TakeOverWaitWin() {
    if (!Visible() || fTookOverWaitWin) return; // a message that arrives after the box is gone
    TQxWaitWinManager* manager = GetWaitWinManager();
    // The previous board is saved before it is replaced. The flag checked above prevents a second
    // takeover, which would save this form's own board as the old one and lose the real one.
    fOldWaitWinBoard = manager->Board();
    ::SetWaitWinBoard(fWaitWinBoard);
    fTookOverWaitWin = true;
    if (CanFocus()) SetFocus();
}

void TQCLMessageBoxForm::GiveBackWaitWin() {
    if (!fTookOverWaitWin) return;
    // Hide, close and destructor may all come here for one showing; clearing the flag first makes
    // the later calls do nothing.
    fTookOverWaitWin = false;
    ::SetWaitWinBoard(fOldWaitWinBoard);
    fOldWaitWinBoard = nullptr;
}

void TQCLMessageBoxForm::DoHide() {
    // a modal form that ends by its modal result is hidden without being closed
    GiveBackWaitWin();
    TForm::DoHide();
}

void TQCLMessageBoxForm::FormShow(TObject*) {
    if (fDefaultControl && fDefaultControl->CanFocus()) SetActiveControl(fDefaultControl);
    SetWaitWinBoard();
}

void TQCLMessageBoxForm::FormClose(TObject*, TCloseAction&) { GiveBackWaitWin(); }

// Uses the text as now shown, so additional text is included once it has been unfolded. The
// buttons come last, each followed by three spaces: a Yes, No box ends with "Áno   Nie   " between
// two dividers.
String TQCLMessageBoxForm::GetCopyText() {
    String buttons;
    for (TMsgDlgBtn b : FButtons) buttons += WithoutAmpersands(MsgDlgButtonCaption(b)) + u"   ";
    return cDivider + Caption() + u"\r\n" + cDivider + fShownText + u"\r\n" + cDivider + buttons + u"\r\n" + cDivider;
}

void TQCLMessageBoxForm::CopyClick(TObject*) {
    MessageBeep(0);
    const String text = GetCopyText();
    if (!OpenClipboard(0)) {
        QRLPlatformMessageBox::ShowMessage(Caption(), SMsgDlgClipboardFailed, MB::mdError, false, this);
        return;
    }
    try {
        const uint8_t* p = reinterpret_cast<const uint8_t*>(text.c_str());
        // The clipboard format requires a terminating null, hence the extra character: "OK" takes
        // (2 + 1) * 2 = 6 bytes.
        const TBytes data(p, p + (text.size() + 1) * sizeof(Char));
        EmptyClipboard();
        SetClipboardData(CF_UNICODETEXT, data);
    } catch (...) {
        // An open clipboard is locked for all other programs, so it is closed before the exception
        // travels on.
        CloseClipboard();
        throw;
    }
    CloseClipboard();
}

void TQCLMessageBoxForm::AdvancedClick(TObject*) {
    // Hiding the button makes this a one-time step; the text is rebuilt from FText, and the copy
    // button picks up the longer version through fShownText.
    FButtonAdvanced->SetVisible(false);
    fShownText = FText + u"\r\n\r\n" + SMsgDlgAdvancedInfo + u"\r\n" + FAdvancedText;
    FLabel->SetCaption(EscapeAmpersands(fShownText));
    // the arrangement sizes the box from its top left corner: it keeps its middle where it was shown (in the
    // middle of the screen), inside the work area
    const TPoint middle(Left() + Width() / 2, Top() + Height() / 2);
    ArrangeControls();
    const TRect area = Screen()->MonitorFromWindow(this).WorkareaRect;
    // A box 400 wide at Left 760 has its middle at 960; grown to 482 it moves to 960 - 241 = 719.
    // The lower bound is applied last, so a box larger than the work area keeps its top left
    // corner visible.
    const Integer left = std::max(area.Left, std::min(middle.X - Width() / 2, area.Right - Width()));
    const Integer top = std::max(area.Top, std::min(middle.Y - Height() / 2, area.Bottom - Height()));
    SetBounds(left, top, Width(), Height());
}

void TQCLMessageBoxForm::HelpClick(TObject*) { HelpContextCommand(fHelpContext); }
