/*
 * Makes, increments, checks and orders ten-character identifiers. A leading ~ or # marks a special
 * identifier, and this mark decides the layout. Ordinary ones start with the lowest digit and end
 * in the site, while special ones keep the mark and the infix on the left and have their lowest
 * digit at the right end. Inc, IsValid and Compare each branch on the mark, so a change of layout
 * must reach all three.
 */
#include "runtime/iOID.h"

#include "runtime/iQRLStrings.h"
#include "runtime/uCoreFunc.h"
#include "system/iAppContext.h"

namespace {

bool IsDigit36(Char c) { return cOIDAlphabet.find(c) != StringView::npos; }
bool IsSpecial(const String& s) { return !s.empty() && (s[0] == u'~' || s[0] == u'#'); }

String MaxReachedMessage(bool ASpecial, bool AWithInfix) {
    if (!ASpecial)
        return u"Bola dosiahnutá maximálna veľkosť OID.\r\nZapnite používanie novej schémy pre generovanie "
               u"identifikátorov v nastavení spojenia v aplikácii Mostrel.";
    if (!AWithInfix) return u"Bola dosiahnutá maximálna veľkosť OID.\r\nKontaktujte výrobcu systému.";
    return u"Bola dosiahnutá maximálna veľkosť OID v danom rozsahu.\r\nPoužite nový rozsah pomocou zmeny OID infix "
           u"pre generovanie ID v nastavení spojenia v aplikácii Mostrel.";
}

String RandomInSite(const String& ASite, const String& APosfix) {
    // The postfix takes its room from the eight characters before a two-character site: with
    // postfix "AB" and site "01", six are drawn and the result has ten.
    const Integer n = 8 - static_cast<Integer>(APosfix.size());
    // with no character to draw every draw is the same: the null identifier would be drawn for ever
    if (n <= 0 && APosfix + ASite == CFxOID::Null())
        throw EOID(Format(u"No random identifier with the ending %s", {APosfix + ASite}));
    String r;
    // Only the null identifier is drawn again. With site "01" the first draw always passes, since
    // its ending already differs from ten zeros.
    do {
        r = QRLString::Random(n > 0 ? n : 0) + APosfix + ASite;
    } while (r == CFxOID::Null());
    return r;
}

} // namespace

bool CFxOID::IsEmpty(const String& AID) { return IsEmptyOID(AID); }
bool CFxOID::IsFull(const String& AID) { return AID == Full(); }
bool CFxOID::IsEmptyOrFull(const String& AID) { return IsEmpty(AID) || IsFull(AID); }
bool CFxOID::IsSystem(const String& AID) { return IsSystemOID(AID); }
String CFxOID::ToOID(Int64 AValue, const String& ASite) { return NumberToOID(AValue, ASite); }
Int64 CFxOID::ToInt(const String& AID) { return OIDToNumber(AID); }

String CFxOID::Inc(const String& ACurrentOID, Integer AOrder, const String& AOIDInfix) {
    if (AOrder <= 0) throw EOID(Format(u"Out of range (Order %d)", {AOrder}));
    if (ACurrentOID.size() != static_cast<size_t>(Length))
        throw EOID(Format(u"Wrong length (Length %d)", {static_cast<Integer>(ACurrentOID.size())}));
    // The work is done on a copy, so the caller's identifier is unchanged if a carry runs out and
    // throws.
    String r = ACurrentOID;
    const bool special = IsSpecial(r);
    // ordinary: characters Order.. rightwards up to 7; special: from the right end leftwards, never into
    // the prefix or the infix
    const Integer limit = special ? 9 - static_cast<Integer>(AOIDInfix.size()) : 7;
    if (AOrder > (special ? 9 : Length)) throw EOID(Format(u"Out of range (Order %d)", {AOrder}));
    // Each pass handles one digit and goes on only after a carry. "Z000000001" with order 1 turns
    // the Z into 0, then raises the next character, giving "0100000001".
    for (Integer i = AOrder;; ++i) {
        Char& c = r[static_cast<size_t>(special ? Length - i : i - 1)];
        const size_t v = cOIDAlphabet.find(c);
        // A character outside the alphabet is taken as a place not yet used: it becomes 0 and the
        // carry ends there.
        if (v == StringView::npos) {
            c = u'0';
            break;
        }
        if (c != u'Z') {
            c = cOIDAlphabet[v + 1];
            break;
        }
        c = u'0';
        // Tested before moving on, so a carry never writes into the site or the infix.
        if (i + 1 > limit) throw EOID(MaxReachedMessage(special, !AOIDInfix.empty()));
    }
    return r;
}

String CFxOID::CreateRandomOIDInSite(const String& ASite) { return RandomInSite(ASite, String()); }
String CFxOID::CreateRandomOIDInSite(const String& ASite, const String& APosfix) { return RandomInSite(ASite, APosfix); }
String CFxOID::CreateRandomOID(const IPtr<IQxApplicationContext>&) { return CreateRandomOIDInSite(u"01"); }
String CFxOID::CreateRandomOID(const IPtr<IQxApplicationContext>&, const String& APosfix) {
    return CreateRandomOIDInSite(u"01", APosfix);
}

bool CFxOID::IsValidLength(const String& AID) { return AID.size() == static_cast<size_t>(Length); }
bool CFxOID::IsZeroOrValidLength(const String& AID) { return AID.empty() || IsValidLength(AID); }

bool CFxOID::IsValid(const String& AID) {
    if (!IsValidLength(AID)) return false;
    // The mark of a special identifier is skipped because it is not a digit.
    for (size_t i = IsSpecial(AID) ? 1 : 0; i < AID.size(); ++i)
        if (!IsDigit36(AID[i])) return false;
    return true;
}

bool CFxOID::IsValid(const String& AID, const String& AOIDInfix, const String& ASite) {
    if (!IsValid(AID)) return false;
    if (!IsSpecial(AID)) {
        // An ordinary identifier holds the infix right before the site: infix "A" and site "01"
        // require the ending "A01".
        const String tail = AOIDInfix + ASite;
        return tail.size() <= AID.size() && AID.compare(AID.size() - tail.size(), tail.size(), tail) == 0;
    }
    // A special identifier does not contain its site. The caller must pass the doubled mark as the
    // site, and the infix is looked for directly after the mark.
    const String site = AID[0] == u'#' ? u"##" : u"~~";
    return AID.compare(1, AOIDInfix.size(), AOIDInfix) == 0 && ASite == site;
}

String CFxOID::GetCorrectWhenEmpty(const String& AID) { return IsEmpty(AID) ? Null() : AID; }

Integer CFxOID::Compare(const String& AFirst, const String& ASecond) {
    if (AFirst == ASecond) return 0;
    // Equal texts have already returned, so from here an empty identifier sorts before a filled
    // one.
    if (IsEmpty(ASecond)) return 1;
    if (IsEmpty(AFirst)) return -1;
    const bool s1 = IsSpecial(AFirst), s2 = IsSpecial(ASecond);
    if (s1 != s2) return s1 ? 1 : -1;
    // Ordinary identifiers are compared reversed because their most significant characters are at
    // the end. "1000000001" comes before "0100000001", as the reversed texts are "1000000001" and
    // "1000000010". Special ones already read from the highest digit.
    const int c = s1 ? AFirst.compare(ASecond)
                     : String(AFirst.rbegin(), AFirst.rend()).compare(String(ASecond.rbegin(), ASecond.rend()));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}
