// The user on whose behalf the current code works, for the created-by and corrected-by stamps of business
// objects.
#pragma once

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Interfaces.h"

// Raised when the caller names no acting user: a stamp must never silently name somebody else.
QX_EXCEPTION(ENoActingUser, Exception)

// The packed user ID of the company cache that AObject answers (callers pass their object space).
// Raises ENoActingUser when AObject is nil, is no company cache, or its cache knows no user.
String GetActingUserID(const IPtr<IInterface>& AObject);
