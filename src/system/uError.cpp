/*
 * Builds the framework's exception from a code, a message and a severity, or from another
 * exception. Each constructor calls Init first, then TakeFromSource if there is a source, then
 * DoAfterCreate. The order matters: Init clears the known flag and the extended text, which
 * TakeFromSource then copies from a wrapped QxError.
 */
#include "system/uError.h"

#include "platform/rtl/ComObj.h"
#include "system/iQRLSystem.h"

namespace {

const char16_t* const SOleError = u"Chyba OLE %s";
const char16_t* const SErrorOccured = u"Nastala chyba";

// A second exception raised while an error is being built would hide the first, so any failure to
// format falls back to the raw text.
String FormatOrKeep(const String& AMessage, TVarRecs AParams) {
    try {
        return QRLSystem::Format(AMessage, AParams);
    } catch (...) {
        return AMessage;
    }
}

struct TConvertChoice {
    Integer Code;
    String Message;
    TQxErrorSeverity Severity;
};

TConvertChoice ChooseFor(const Exception& E) {
    if (const auto* ole = dynamic_cast<const EOleError*>(&E)) {
        // A nonzero help context becomes the error code and the message stays as it is; for 0 the
        // code is 10 and the text is wrapped in SOleError.
        if (ole->HelpContext != 0) return {ole->HelpContext, E.Message(), esFatal};
        return {10, FormatOrKeep(SOleError, {E.Message()}), esFatal};
    }
    if (const auto* qx = dynamic_cast<const QxError*>(&E)) return {qx->ErrorCode(), qx->Message(), qx->Severity()};
    return {0, FormatOrKeep(u"%s (%s): %s", {String(SErrorOccured), E.ClassName(), E.Message()}), esFatal};
}

} // namespace

void QxError::Init(Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity) {
    SetMessage(AMessage);
    fErrorCode = AErrCode;
    fHelpContext = AErrCode;
    fSeverity = ASeverity;
    fKnown = false;
    fExtendedText.clear();
}

void QxError::TakeFromSource(const Exception& E) {
    fSourceException = &E;
    if (const auto* qx = dynamic_cast<const QxError*>(&E)) {
        // Passes on the first foreign text: a message "x" stays the original message however often
        // it is wrapped.
        fOriginalMessage = qx->OriginalMessage();
        fKnown = qx->Known();
        fExtendedText = qx->ExtendedText();
    } else {
        fOriginalMessage = E.Message();
    }
}

QxError::QxError(Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity) {
    Init(AErrCode, AMessage, ASeverity);
    // The qualified call shows what holds in a constructor anyway: a descendant's override is not
    // reached here.
    QxError::DoAfterCreate();
}

QxError::QxError(Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity, TVarRecs AParams) {
    Init(AErrCode, FormatOrKeep(AMessage, AParams), ASeverity);
    QxError::DoAfterCreate();
}

QxError::QxError(const Exception& E, Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity) {
    Init(AErrCode, AMessage, ASeverity);
    TakeFromSource(E);
    QxError::DoAfterCreate();
}

QxError::QxError(const Exception& E, Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity,
                 TVarRecs AParams) {
    Init(AErrCode, FormatOrKeep(AMessage, AParams), ASeverity);
    TakeFromSource(E);
    QxError::DoAfterCreate();
}

QxError::QxError(const Exception& E) {
    const TConvertChoice c = ChooseFor(E);
    Init(c.Code, c.Message, c.Severity);
    TakeFromSource(E);
    QxError::DoAfterCreate();
}
