// The framework's exception: an error code, a message and a severity; it can wrap a foreign exception.
#pragma once

#include "platform/rtl/SysUtils.h"

enum TQxErrorSeverity : uint8_t { esInformational, esSerious, esFatal };

class QxError : public Exception {
    QX_CLASS(QxError, Exception)
public:
    // Create
    QxError(Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity);
    // CreateFmt: a format that does not fit its arguments leaves AMessage unformatted.
    QxError(Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity, TVarRecs AParams);
    // ConvertTo: keeps the source's message as OriginalMessage.
    QxError(const Exception& E, Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity);
    // ConvertToFmt
    QxError(const Exception& E, Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity,
            TVarRecs AParams);
    // Convert: code, message and severity chosen from the kind of the source.
    explicit QxError(const Exception& E);

    QxError(const QxError&) = default;
    QxError& operator=(const QxError&) = default;
    ~QxError() override = default;

    Exception* Clone() const override { return new QxError(*this); }
    [[noreturn]] void Raise() const override { throw *this; }

    Integer ErrorCode() const { return fErrorCode; }
    void SetErrorCode(Integer AValue) {
        fErrorCode = AValue;
        fHelpContext = AValue;
    }
    Integer HelpContext() const { return fHelpContext; }
    TQxErrorSeverity Severity() const { return fSeverity; }
    const String& OriginalMessage() const { return fOriginalMessage; }
    void SetOriginalMessage(const String& AValue) { fOriginalMessage = AValue; }
    bool Known() const { return fKnown; }
    void SetKnown(bool AValue) { fKnown = AValue; }
    const String& ExtendedText() const { return fExtendedText; }
    void SetExtendedText(const String& AValue) { fExtendedText = AValue; }
    // True exactly for the codes 12 and 21, whatever the severity.
    bool IsFatal() const { return fErrorCode == 12 || fErrorCode == 21; }

protected:
    // Called last by every constructor, after all fields are set.
    virtual void DoAfterCreate() {}

private:
    void Init(Integer AErrCode, const String& AMessage, TQxErrorSeverity ASeverity);
    void TakeFromSource(const Exception& E);

    Integer fErrorCode = 0;
    Integer fHelpContext = 0;
    TQxErrorSeverity fSeverity = esFatal;
    String fOriginalMessage;
    bool fKnown = false;
    String fExtendedText;
    const Exception* fSourceException = nullptr; // not owned; only valid inside the handler that converted it
};

// A failure not shown to the user and not written to the error log.
class QxHiddenError : public QxError {
    QX_CLASS(QxHiddenError, QxError)
public:
    using QxError::QxError;
    Exception* Clone() const override { return new QxHiddenError(*this); }
    [[noreturn]] void Raise() const override { throw *this; }
};

// The failures of the framework's TCP communication (a lost peer, a broken frame): callers that turn other
// failures into a message let these through to whoever owns the connection.
QX_EXCEPTION(ETCPError, Exception)
