/*
 * Answers questions about product systems from one constant table keyed by a numeric id, and picks
 * contact addresses by localisation kind. The overloads without an argument fill in the running
 * system's id or the current kind and pass on to the overload that takes it. Table lookups go
 * through Find in two ways: Known fails on an id without a row, while OrEmpty gives an empty
 * string. Addresses do not depend on the id at all.
 */
#include "system/iZelvorSystem.h"

#include "system/uSystem.h"

namespace {

// OrEmpty can read each member of type const char16_t* through a member pointer, so a code column
// added with that type needs no new lookup code.
struct TProductRow {
    uint8_t Id;
    const char16_t* FileNameCode;
    const char16_t* InternalSystemCode;
    const char16_t* RawSystemCode;
    const char16_t* SystemOutCode;
    const char16_t* SystemIdentification;
    TColor LinkColor;
};

constexpr TColor clBlue = 0x00FF0000;

// Ids are not consecutive, so rows are found by Id and not by index. The code columns may differ
// within a row: id 4 has Qz7 as internal and output code but Wq8 as raw code.
constexpr TProductRow cProducts[] = {
    {0, u"Varn", u"Qz6", u"Qz6", u"Qz6", u"ZELVORVarn", clBlue},
    {2, u"Varn", u"Qz7", u"Qz7", u"Qz7", u"ZELVORVarn", clBlue},
    {3, u"Varn", u"Qz5", u"Qz5", u"Qz6", u"ZELVORVarn", clBlue},
    {4, u"Varn", u"Qz7", u"Wq8", u"Qz7", u"ZELVORVarn", clBlue},
    {10, u"Varn", u"Qz7", u"Qz7", u"Qz7", u"VESPIN", clBlue},
};

const TProductRow* Find(uint8_t AId) {
    for (const TProductRow& r : cProducts)
        if (r.Id == AId) return &r;
    return nullptr;
}

const TProductRow& Known(uint8_t AId) {
    const TProductRow* r = Find(AId);
    // RaiseAssertion must not return, since the next line dereferences r.
    if (!r) ::RaiseAssertion(Format(u"Unknown system %d", {static_cast<Integer>(AId)}), __FILE__, __LINE__);
    return *r;
}

// AField names the column to read: with id 3, SystemOutCode gives Qz6 where InternalSystemCode
// gives Qz5.
String OrEmpty(uint8_t AId, const char16_t* TProductRow::*AField) {
    const TProductRow* r = Find(AId);
    return r ? String(r->*AField) : String();
}

// Czech, Slovak, Swiss.
String ByKind(CFxLocalization::TKind AKind, const char16_t* ACzech, const char16_t* ASlovak, const char16_t* ASwiss) {
    // There is no default label: a kind outside these three falls out of the switch into the
    // assertion.
    switch (AKind) {
    case CFxLocalization::lkCzech: return ACzech;
    case CFxLocalization::lkSlovak: return ASlovak;
    case CFxLocalization::lkSwitzer: return ASwiss;
    }
    ::RaiseAssertion(CFxLocalization::UnknownKindMessage(), __FILE__, __LINE__);
}

} // namespace

uint8_t QRLZelvorSystem::SystemID() { return ActualSystemID; }
bool QRLZelvorSystem::IsActualSystem(uint8_t ASystemID) { return ASystemID == SystemID(); }
bool QRLZelvorSystem::IsZELVORQZ5() { return IsActualSystem(3); }
// Two ids count as this system, so a test against a single id would miss one of them.
bool QRLZelvorSystem::IsZELVORQZ7() { return IsActualSystem(2) || IsActualSystem(4); }
bool QRLZelvorSystem::IsVespin() { return IsActualSystem(10) || IsActualSystem(11); }

String QRLZelvorSystem::FileNameCode() { return FileNameCode(SystemID()); }
String QRLZelvorSystem::FileNameCode(uint8_t ASystemID) { return Known(ASystemID).FileNameCode; }
String QRLZelvorSystem::InternalSystemCode() { return InternalSystemCode(SystemID()); }
String QRLZelvorSystem::InternalSystemCode(uint8_t ASystemID) {
    return OrEmpty(ASystemID, &TProductRow::InternalSystemCode);
}
String QRLZelvorSystem::RawSystemCode() { return RawSystemCode(SystemID()); }
String QRLZelvorSystem::RawSystemCode(uint8_t ASystemID) { return OrEmpty(ASystemID, &TProductRow::RawSystemCode); }
String QRLZelvorSystem::SystemOutCode() { return SystemOutCode(SystemID()); }
String QRLZelvorSystem::SystemOutCode(uint8_t ASystemID) { return OrEmpty(ASystemID, &TProductRow::SystemOutCode); }
String QRLZelvorSystem::SystemIdentification() { return SystemIdentification(SystemID()); }
String QRLZelvorSystem::SystemIdentification(uint8_t ASystemID) { return Known(ASystemID).SystemIdentification; }
TColor QRLZelvorSystem::SystemLinkColor() { return SystemLinkColor(SystemID()); }
TColor QRLZelvorSystem::SystemLinkColor(uint8_t ASystemID) { return Known(ASystemID).LinkColor; }

// The addresses are the product's configuration: one general and one product address shared by the Czech
// and Slovak kinds, web pages per kind.
String QRLZelvorSystem::ZelvorEmail(CFxLocalization::TKind AKind) {
    return ByKind(AKind, u"info@zelvor.sk", u"info@zelvor.sk", u"info@zelvor.ch");
}
String QRLZelvorSystem::ZelvorWWWAddress(CFxLocalization::TKind AKind) {
    return ByKind(AKind, u"www.zelvor.cz", u"www.zelvor.sk", u"www.zelvor.ch");
}
String QRLZelvorSystem::SystemEmailAddress(CFxLocalization::TKind AKind) {
    return ByKind(AKind, u"varn@zelvor.sk", u"varn@zelvor.sk", u"varn@zelvor.ch");
}
String QRLZelvorSystem::SystemWWWAddress(CFxLocalization::TKind AKind) {
    return ByKind(AKind, u"www.zelvor.cz/varn", u"www.zelvor.sk/varn", u"www.zelvor.ch/varn");
}
String QRLZelvorSystem::ZelvorEmail() { return ZelvorEmail(CFxLocalization::Kind()); }
String QRLZelvorSystem::ZelvorWWWAddress() { return ZelvorWWWAddress(CFxLocalization::Kind()); }
String QRLZelvorSystem::SystemEmailAddress() { return SystemEmailAddress(CFxLocalization::Kind()); }
String QRLZelvorSystem::SystemWWWAddress() { return SystemWWWAddress(CFxLocalization::Kind()); }
