// Number texts in the user's locale, small text tests, the yes/no words, the dialog wrappers, the file
// created after an overwrite question and simulated keyboard input.
#pragma once

#include <initializer_list>

#include "platform/rtl/Interaction.h"
#include "runtime/iQRLMessageBox.h"

class TStrings;

// Number texts, with the calling thread's format settings.
String RemoveThousandSeparators(const String& AText);
String GroupThousands(const String& AText, bool AGroup);
String FormatFloatGrouped(double AValue, Integer APrecision, Integer ADigits);
// ADecimalSeparator 0: the thread's decimal separator. Never raises.
bool TextToFloatChecked(const String& AText, double& AValue, Char ADecimalSeparator = 0);
bool StrIsNumeric(const String& AText);
Integer PowerOfTwo(Integer N);

bool TextEquals(const String& AText1, const String& AText2);
bool IsIDFieldName(const String& AFieldName);
String RemoveQuotedSections(const String& AText);
String BoolToYesNo(bool AValue);
// Either list may be nil.
void FillStringsWithIndexes(std::initializer_list<String> ATexts, TStrings* AList1, TStrings* AList2);

// The dialog services of the controls layer (RegisterDialogServices).
Integer ShowModalForm(TQxForm* AForm, TQxForm* AParentForm);
Integer ShowMsgBox(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType,
                   QRLMessageBox::TMsgDlgButtons AButtons, Integer ADefault, QRLMessageBox::TMsgDlgParams AParams,
                   TQxForm* AParentForm, bool AWithBeep, Integer AHelpContext);
void ShowMsg(const String& ACaption, const String& AText, QRLMessageBox::TMsgDlgType AType, TQxForm* AParentForm,
             bool AWithBeep, Integer AHelpContext);
void ShowSimpleMsg(const String& AText, TQxForm* AParentForm);

// Creates (truncates) the file and returns its handle, -1 when it cannot be created. An existing file is
// truncated only after the answer Yes to AMessage; any other answer raises EAbort and leaves it as it was.
NativeInt CreateFileConfirmed(const String& AFileName, const String& AMessage, TQxForm* AParentForm);

// Presses the modifiers of AShift (Ctrl, Shift, Alt), the key, and releases them in reverse order.
void SimulateKey(Word AKey, TShiftState AShift, bool AExtended);
// Raises EArgumentException, before typing anything, for a character the keyboard layout cannot type.
void SimulateTyping(const String& AText);

// Seeds the process-wide random generator from the clock.
void InitializeCoreUtils();
