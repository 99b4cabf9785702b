/*
 * Goes from the object to its company cache and on to the user ID, and raises ENoActingUser with
 * one and the same message wherever that path ends early.
 */
#include "backend/uActingUser.h"

#include "frame/iTalmyr.h"
#include "runtime/iQRLGuids.h"

String GetActingUserID(const IPtr<IInterface>& AObject) {
    const String message = u"Nie je známy používateľ, v mene ktorého sa pracuje.";
    if (!AObject) throw ENoActingUser(message);
    IPtr<IQxCompanyCache> cache = Supports<IQxCompanyCache>(AObject);
    if (!cache) throw ENoActingUser(message);
    const TGUID user = cache->GetUserID();
    if (QRLGuid::IsNull(user)) throw ENoActingUser(message);
    return QRLGuid::Pack(user);
}
