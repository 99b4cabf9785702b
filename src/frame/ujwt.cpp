/*
 * Turns token purposes into their short texts and builds verification results in three forms: with
 * full data, with initial values only, or from an exception.
 */
#include "frame/ujwt.h"

String JWTAPIPurposeText(TQALJWTAPIPurpose APurpose) {
    switch (APurpose) {
    case prpAccess: return u"at";
    case prpRefresh: return u"rt";
    // Any other purpose gives an empty text instead of an error.
    default: return String();
    }
}

TQALVerification TQALVerification::New(bool AIsVerified, const String& AIssuer, const String& ALogin,
                                       TQALJWTAPIPurpose APurpose, TDateTime AIssuedAt, TDateTime AExpiration) {
    TQALVerification v;
    v.fIsVerified = AIsVerified;
    v.fIssuer = AIssuer;
    v.fLogin = ALogin;
    v.fPurpose = APurpose;
    v.fIssuedAt = AIssuedAt;
    v.fExpiration = AExpiration;
    return v;
}

TQALVerification TQALVerification::New() { return TQALVerification(); }

TQALVerification TQALVerification::New(const Exception& AException) {
    TQALVerification v;
    // Joins class name and message with a space: EAbort with "stop" gives "EAbort stop". The other
    // fields keep their initial values.
    v.fError = Format(u"%0:s %1:s", {AException.ClassName(), AException.Message()});
    return v;
}
