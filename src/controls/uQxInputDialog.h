// The one-line input dialog and the choice dialog of the framework.
#pragma once

#include <memory>
#include <vector>

#include "platform/vcl/Forms.h"

class TQCLButton;
class TQCLEdit;
class TQCLLabel;
class TQCLPanel;
class TQxButton;
class TQxEdit;
class TQxPanel;
class TQxRadioGroup;
class TStringList;

class TQxInputDialog : public TForm {
    QX_CLASS(TQxInputDialog, TForm)
public:
    explicit TQxInputDialog(TComponent* AOwner);

    // The framework's published controls; the label is the library's (the framework's label belongs to
    // the composite controls, built after this library).
    TQxPanel* pnInput;
    TQxPanel* pnBottom;
    TQxPanel* pnButtons;
    TQxPanel* pnHelp;
    TQCLLabel* lblDescription;
    TQxEdit* edInput;
    TQxButton* btnOK;
    TQxButton* btnCancel;
    TQxButton* btnHelp;
    Integer fHelpContext = 0;

    void btnHelpClick(TObject* Sender);

protected:
    void CreateParams(TCreateParams& params) override;
    // A scripted driver and the terminal are asked for the text itself: the caption, "description CR LF
    // value", and the text to keep or type anew.
    void DescribeQuestion(TInteractionQuestion& question) override;
    TModalResult TakeAnswer(const TInteractionQuestion& question, Integer answer, const String& text) override;
    TModalResult ShowOnTerminal(std::FILE* in, std::FILE* out) override;
};

// Asks for one line of text. True after OK (AValue is the edited text) or when the application is not
// interactive (AValue unchanged); False after Cancel or closing (AValue unchanged).
bool QxInputDialog(TCustomForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                   Integer AHelpContext, Integer AWidthAddition, Integer AEditMaxLength, Integer AHeightAddition,
                   Char APasswordChar);

class TChoiceDialogForm : public TForm {
    QX_CLASS(TChoiceDialogForm, TForm)
public:
    explicit TChoiceDialogForm(TComponent* AOwner);
    ~TChoiceDialogForm() override;

    TQCLPanel* pnClient;
    TQCLPanel* pnAllBottom;
    TQCLPanel* pnInfo;
    TQCLPanel* pnBottom;
    TQCLPanel* pnButtons;
    TQCLPanel* pnHelp;
    TQxRadioGroup* rgChoices;
    TQCLLabel* lblInfo;
    TQCLButton* btnOK;
    TQCLButton* btnCancel;
    TQCLButton* btnHelp;
    Integer fHelpContext = 0;
    std::unique_ptr<TStringList> fHints;
    std::vector<Integer> fItemMap; // radio position -> index into the caller's items

    void SetHintIndex(Integer AIndex);
    // Centres the form on the work area (origin included) of the monitor under AReference's top-left
    // corner; a form taller than the work area takes its height. Answers the work area.
    TRect PlaceOnWorkArea(TCustomForm* AReference);
    void btnOKClick(TObject* Sender);
    void btnHelpClick(TObject* Sender);
    void rgChoicesClick(TObject* Sender);
    // A double-clicked choice presses OK.
    void rgChoicesDblClick(TObject* Sender);
    // Names the radio buttons of the items and lets a double click on each press OK.
    void PrepareChoiceButtons();

protected:
    void CreateParams(TCreateParams& params) override;
    // A scripted driver and the terminal choose among the shown items by their position; an answer that
    // is not a position cancels.
    void DescribeQuestion(TInteractionQuestion& question) override;
    TModalResult TakeAnswer(const TInteractionQuestion& question, Integer answer, const String& text) override;
    TModalResult ShowOnTerminal(std::FILE* in, std::FILE* out) override;
};

// Offers the non-empty AItems in a radio group; the index into AItems of the chosen one, -1 after Cancel.
Integer QxChoiceDialog(TCustomForm* AParentForm, const String& ACaption, const std::vector<String>& AItems,
                       Integer ADefaultIndex, Integer AHelpContext, const String& AHints);
