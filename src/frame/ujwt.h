// The result of checking a JSON Web Token, and the token vocabulary.
#pragma once

#include "platform/rtl/SysUtils.h"

enum TQALJWTAPIPurpose : uint8_t { prpUnknown, prpAccess, prpRefresh };
// The text of a purpose in tokens: "at", "rt"; none for prpUnknown.
String JWTAPIPurposeText(TQALJWTAPIPurpose APurpose);

enum TQALJWTAlgorithmId : uint8_t { HS256, HS384, HS512, RS256, RS384, RS512, ES256, ES256K, ES384, ES512 };

struct TQALVerification {
    bool fIsVerified = false;
    String fIssuer;
    String fLogin;
    TQALJWTAPIPurpose fPurpose = prpUnknown;
    TDateTime fIssuedAt = 0;
    String fError;
    TDateTime fExpiration = 0;

    static TQALVerification New(bool AIsVerified, const String& AIssuer, const String& ALogin,
                                TQALJWTAPIPurpose APurpose, TDateTime AIssuedAt, TDateTime AExpiration);
    static TQALVerification New();
    // Unverified; the error is the exception's class name and message.
    static TQALVerification New(const Exception& AException);
};
