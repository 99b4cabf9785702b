// Message-box types and the hook through which runtime code reaches the framework's dialogs. The
// controls layer fills the hook at start-up (InitializeQCLDialogs); until then every dialog call raises.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TComponent;
// A form of the controls layer; runtime code only passes it through.
using TQxForm = TComponent;

class QRLMessageBox {
public:
    QRLMessageBox() = delete;

    enum TMsgDlgType : uint8_t { mdError, mdWarning, mdConfirm, mdInformation, mdExclamation, mdStop };
    enum TMsgDlgButtons : uint8_t {
        mdbOk, mdbOkCancel, mdbRetryCancel, mdbYesNo, mdbYesNoCancel, mdbAbortRetryIgnore, mdbYesYesAllCancel
    };
    enum TMsgDlgParam : uint8_t { mdpHelp, mdpSystemModal };
    // A set of TMsgDlgParam: bit (1 << param).
    using TMsgDlgParams = uint8_t;
};

// The dialog services of the controls layer.
struct TQxDialogServices {
    Integer (*ShowModal)(TQxForm* AForm, TQxForm* AParentForm) = nullptr;
    Integer (*Show)(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                    QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault, QRLMessageBox::TMsgDlgParams AParams,
                    bool AWithBeep, TQxForm* AParentForm, Integer AHelpContext) = nullptr;
    void (*ShowMessage)(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                        bool AWithBeep, TQxForm* AParentForm, Integer AHelpContext) = nullptr;
    void (*ShowSimpleMessage)(const String& AText, TQxForm* AParentForm) = nullptr;
    // The text input and the list choice; optional members (nullptr: the layer offers none).
    bool (*InputDialog)(TQxForm* AParentForm, const String& ACaption, const String& ADescription, String& AValue,
                        Integer AEditMaxLength, Char APasswordChar, Integer AWidthAddition, Integer AHeightAddition,
                        Integer AHelpContext) = nullptr;
    Integer (*ChoiceDialog)(TQxForm* AParentForm, const String& ACaption, const std::vector<String>& AItems,
                            Integer ADefaultIndex, Integer AHelpContext, const String& AHints) = nullptr;
    // A box as Show, with details behind its button for more (which file a question is about); optional.
    Integer (*ShowWithDetails)(const String& ACaption, const String& AText, const String& ADetails,
                               QRLMessageBox::TMsgDlgType AType, QRLMessageBox::TMsgDlgButtons AButtons,
                               Integer ADefault, bool AWithBeep, TQxForm* AParentForm) = nullptr;
};

// Installs the services (all members set) or removes them (nullptr).
void RegisterDialogServices(const TQxDialogServices* AServices);
// The installed services; raises EInvalidOperation when the controls layer has not installed them.
const TQxDialogServices& DialogServices();
