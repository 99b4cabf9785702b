/*
 * Builds the texts of the attributes that mark a script item as deprecated, malfunctioning or
 * experimental. The constructors just store what they are given; Init, run from the concrete
 * kind's constructor, turns it into the final description and substitution through that kind's
 * virtual sentence methods.
 */
#include "scripting/uScriptingAttributes.h"

TCustomProblematicSA::TCustomProblematicSA(const String& ADescription, const String& AValidFromVersion,
                                           const String& ARecomendedSubstitution)
    : TScriptingAttribute(ADescription, AValidFromVersion), fGivenDescription(ADescription),
      fGivenSubstitution(ARecomendedSubstitution) {}

// The base gets an empty description here; fByType makes Init compose it from the item type.
TCustomProblematicSA::TCustomProblematicSA(TScriptingItemType AScriptingMemberType,
                                           const String& ARecomendedSubstitution, const String& AValidFromVersion)
    : TScriptingAttribute(String(), AValidFromVersion), fByType(true), fType(AScriptingMemberType),
      fGivenSubstitution(ARecomendedSubstitution) {}

// Must run from the concrete kind's constructor on: during this class's own constructors the
// kind's overrides are not yet reachable.
void TCustomProblematicSA::Init() {
    if (fByType) {
        // For TDeprecatedSA with smtFunc and "Foo", the substitution becomes "Odporúčaná náhrada:
        // Foo." and the description "Funkcia je zastaralá a je určená na zrušenie. Odporúčaná
        // náhrada: Foo."
        fRecomendedSubstitution = FormatSubstitution(fGivenSubstitution.empty() ? GetNotDefinedText()
                                                                                : fGivenSubstitution);
        fDescription = GetItemDescription(fType) + u" " + fRecomendedSubstitution;
    } else {
        // On this path the substitution stays raw and is not added to the description.
        if (!fGivenSubstitution.empty()) fRecomendedSubstitution = fGivenSubstitution;
        fDescription = fGivenDescription.empty() ? GetDefaultDescription() : fGivenDescription;
    }
}

String TCustomProblematicSA::FormatSubstitution(const String& ASubstitution) const {
    return Format(u"Odporúčaná náhrada: %s.", {ASubstitution});
}

String TCustomProblematicSA::GetNotDefinedText() const { return u"nie je definovaná"; }

String TCustomProblematicSA::GetItemTypeCaption(TScriptingItemType AType) {
    switch (AType) {
    case smtConst: return u"Konštanta";
    case smtType: return u"Typ";
    case smtProc: return u"Procedúra";
    case smtFunc: return u"Funkcia";
    case smtMethod: return u"Metóda";
    case smtProp: return u"Properta";
    case smtClass: return u"Trieda";
    }
    // Reached by a value without a case above, so a new item type needs its own case to get a
    // caption.
    return u"Položka";
}

String TCustomProblematicSA::Sentence(const char16_t* AText, const String& ACaption) const {
    return Format(AText, {ACaption});
}

namespace {
// Each sentence holds exactly one %s, because Sentence passes one argument to Format.
const char16_t* const cDeprecated = u"%s je zastaralá a je určená na zrušenie.";
const char16_t* const cMalfunction = u"%s je nefunkčná a je určená na zrušenie.";
const char16_t* const cExperimental = u"%s je experimentálne a rozhranie môže byť v budúcej verzii zmenené.";
} // namespace

String TDeprecatedSA::GetDefaultDescription() const { return Sentence(cDeprecated, u"Položka"); }
String TDeprecatedSA::GetItemDescription(TScriptingItemType AType) const {
    return Sentence(cDeprecated, GetItemTypeCaption(AType));
}
String TMalfunctionSA::GetDefaultDescription() const { return Sentence(cMalfunction, u"Položka"); }
String TMalfunctionSA::GetItemDescription(TScriptingItemType AType) const {
    return Sentence(cMalfunction, GetItemTypeCaption(AType));
}
String TExperimentalSA::GetDefaultDescription() const { return Sentence(cExperimental, u"Položka"); }
String TExperimentalSA::GetItemDescription(TScriptingItemType AType) const {
    return Sentence(cExperimental, GetItemTypeCaption(AType));
}
