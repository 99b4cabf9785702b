// The component library's own message box: a form built in code with an icon, a word-wrapped message, one
// button per answer, an optional help button, an optional "Viac" button that unfolds additional
// information and a small button that copies the whole message to the clipboard.
#pragma once

#include <memory>
#include <vector>

#include "controls/iShowWindowsACe.h"
#include "runtime/iQRLMessageBox.h"

class TGraphic;
class TQCLButton;
class TQCLImage;
class TQCLLabel;
class TQCLPanel;
class TQCLSpeedButton;
class TScrollBox;
class IQxWaitWinBoard;

// The platform's buttons of a message dialog.
enum TMsgDlgBtn : uint8_t { mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll,
                            mbHelp, mbClose };

// The framework's messages: a shown dialog takes over its thread's wait window; redraw the whole window.
constexpr Cardinal QM_DIALOGWAITWINBOARD = 17454;
constexpr Cardinal QM_REDRAWALL = 17449;

// Captions of the buttons (with their accelerators) and the texts of the form.
String MsgDlgButtonCaption(TMsgDlgBtn AButton);
Integer MsgDlgButtonModalResult(TMsgDlgBtn AButton);
extern const char16_t* const SMsgDlgAdvanced;         // "Viac"
extern const char16_t* const SMsgDlgAdvancedInfo;     // "Doplňujúce informácie:"
extern const char16_t* const SMsgDlgCopyHint;         // "Skopírovať do schránky Ctrl+C"
extern const char16_t* const SMsgDlgClipboardFailed;  // "Nepodarilo sa uložiť text do schránky."

class TQCLMessageBoxForm : public TForm,
                           public IQxOverSplashForm,
                           public IQxShowTopMostForm,
                           public IQxShowWithoutPopupForm {
    QX_CLASS(TQCLMessageBoxForm, TForm)
public:
    // ADefault: the 1-based position of the default answer in the button set (out of range: none chosen).
    TQCLMessageBoxForm(const String& ACaption, const String& AText, const String& AAdvancedText,
                       QRLMessageBox::TMsgDlgType AType, QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault,
                       QRLMessageBox::TMsgDlgParams AParams, Integer AHelpContext);
    ~TQCLMessageBoxForm() override;

    // The forms are freed by their creator, never through an interface.
    HRESULT QueryInterface(const TGUID& iid, void** obj) override;
    Integer _AddRef() override { return -1; }
    Integer _Release() override { return -1; }

    bool GetShowWithoutPopupForm() override { return fWithoutPopupForm; }
    void SetShowWithoutPopupForm(bool AValue) override { fWithoutPopupForm = AValue; }
    bool GetShowTopMostForm() override { return fTopMostForm; }
    void SetShowTopMostForm(bool AValue) override { fTopMostForm = AValue; }

    // Posts the message through which the form takes over the wait window.
    void SetWaitWinBoard();
    // The icon of a message type; the caller owns it.
    static TGraphic* CreateIcon(QRLMessageBox::TMsgDlgType AType);

    // What the interaction script is told besides the form (the caller's beep).
    void SetWithBeep(bool AValue) { fWithBeep = AValue; }

    const std::vector<TMsgDlgBtn>& Buttons() const { return FButtons; }
    TMsgDlgBtn DefaultButton() const { return FDefaultButton; }
    bool DisableExitButton() const { return FDisableExitButton; }
    TQCLLabel* MessageLabel() const { return FLabel; }
    TQCLPanel* BottomPanel() const { return FBottomPanel; }
    TQCLPanel* ClientPanel() const { return FClientPanel; }
    TQCLImage* Image() const { return FImage; }
    TQCLSpeedButton* CopyButton() const { return FBtnCtrlC; }
    TQCLButton* HelpButton() const { return FButtonHelp; }
    TQCLButton* AdvancedButton() const { return FButtonAdvanced; }
    virtual String GetCopyText();

protected:
    // In slot order.
    virtual Integer GetBottomPanelHeight();
    virtual void CreateControls();
    virtual void CreateAdvancedButton(Integer AIndex);

    void CreateParams(TCreateParams& params) override;
    void KeyDown(Word& key, TShiftState shift) override;
    void Dispatch(TMessage& message) override;
    void DescribeQuestion(TInteractionQuestion& question) override;
    void DoHide() override;
    // At the terminal the box is its question: the text and the answers of its buttons.
    TModalResult ShowOnTerminal(std::FILE* in, std::FILE* out) override;

    void ArrangeControls();
    Integer GetCaptionWidth();
    void KeepOnActiveMonitor();
    // Each activation: the system-modal look and whether the form may be closed without an answer.
    void ActivateHandler(TObject* Sender);
    void SetDisableExitButton(bool AValue);
    bool HasButton(TMsgDlgBtn AButton) const;

private:
    void InitForm(const String& ACaption, const String& AText, const String& AAdvancedText,
                  QRLMessageBox::TMsgDlgType AType, QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault,
                  QRLMessageBox::TMsgDlgParams AParams, Integer AHelpContext);
    void FormShow(TObject* Sender);
    void FormClose(TObject* Sender, TCloseAction& Action);
    void CopyClick(TObject* Sender);
    void AdvancedClick(TObject* Sender);
    void HelpClick(TObject* Sender);
    void TakeOverWaitWin();
    void GiveBackWaitWin();

    bool fWithoutPopupForm = false;
    bool fTopMostForm = false;
    TQCLPanel* FBottomPanel = nullptr;
    TQCLPanel* FClientPanel = nullptr;
    TQCLPanel* FButtonsLeftPanel = nullptr;
    TQCLImage* FImage = nullptr;
    TQCLLabel* FLabel = nullptr;
    TQCLSpeedButton* FBtnCtrlC = nullptr;
    TQCLButton* FButtonHelp = nullptr;
    TQCLButton* FButtonAdvanced = nullptr;
    TQCLButton* fDefaultControl = nullptr;
    TScrollBox* FScrollBox = nullptr;
    bool FDisableExitButton = false;
    std::vector<TMsgDlgBtn> FButtons;
    std::unique_ptr<TGraphic> FIcon;
    String FText;
    // what the label shows, literally (its caption has each "&" doubled)
    String fShownText;
    Integer fHelpContext = 0;
    String FAdvancedText;
    TMsgDlgBtn FDefaultButton = mbYes;
    QRLMessageBox::TMsgDlgParams FParams = 0;
    IPtr<IQxWaitWinBoard> fWaitWinBoard;
    IPtr<IQxWaitWinBoard> fOldWaitWinBoard;
    bool fTookOverWaitWin = false;
    // the question as the caller asked it, for an interaction script
    String fQuestionCaption;
    String fQuestionText;
    QRLMessageBox::TMsgDlgType fType = QRLMessageBox::mdInformation;
    QRLMessageBox::TMsgDlgButtons fButtonSet = QRLMessageBox::mdbOk;
    Integer fDefault = 0;
    bool fWithBeep = false;
};
