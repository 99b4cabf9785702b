/*
 * Fills in macro texts and reaches published properties by name. Both public replacement functions
 * first turn their source, a string list or a parameter list, into ordered name and value pairs,
 * and ReplacePairs then does the scan for both. The Prop functions pass straight through to
 * QRLProperty, and SetFormMinSize stands apart from the rest.
 */
#include "backend/uNameValues.h"

#include <utility>
#include <vector>

#include "persist/uParams.h"
#include "platform/rtl/StrUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/SizeConstraints.h"
#include "system/iQRLProperties.h"

namespace {

using TPairs = std::vector<std::pair<String, String>>;

// Tries the pairs in list order at each position, so a short name listed before a longer one hides
// it: with TAB=x before TABLE=y, the text "TABLE" becomes "xLE". Names match inside longer words
// too. AUpperCase touches the inserted values only; the text around them keeps its case.
String ReplacePairs(const String& AText, const TPairs& APairs, bool AUpperCase) {
    String result;
    result.reserve(AText.size());
    const StringView text(AText);
    size_t i = 0;
    while (i < text.size()) {
        const std::pair<String, String>* hit = nullptr;
        for (const auto& pair : APairs) {
            const String& name = pair.first;
            // An empty name would match everywhere and move i by nothing, so the loop would never
            // end. The length test keeps the compared piece as long as the name.
            if (name.empty() || name.size() > text.size() - i) continue;
            if (AnsiSameText(text.substr(i, name.size()), name)) {
                hit = &pair;
                break;
            }
        }
        if (hit) {
            result += AUpperCase ? AnsiUpperCase(hit->second) : hit->second;
            i += hit->first.size();
        } else {
            result += text[i++];
        }
    }
    return result;
}

} // namespace

String ReplaceNamesByValues(const String& AText, TStrings* AList, bool AUpperCase) {
    if (!AList) return AText;
    TPairs pairs;
    for (Integer i = 0; i < AList->Count(); ++i) {
        // A line without "=" has an empty name, which ReplacePairs skips. A repeated name adds a
        // pair that is never reached, since the earlier one matches first.
        String name = AList->Names(i);
        // The value of the first line of that name, as the list's lookup gives it.
        String value = AList->Values(name);
        pairs.emplace_back(std::move(name), std::move(value));
    }
    return ReplacePairs(AText, pairs, AUpperCase);
}

String ReplaceParamNamesByValues(const String& AText, TQxParameters* AParams, bool AUpperCase) {
    if (!AParams) return AText;
    TPairs pairs;
    for (Integer i = 0; i < AParams->Count(); ++i) {
        TQxParameter* p = AParams->GetParam(i);
        // Values are taken as text once, before the scan, so each occurrence of a name gets the
        // same value.
        if (!p) continue;
        pairs.emplace_back(p->Name(), p->AsString());
    }
    return ReplacePairs(AText, pairs, AUpperCase);
}

bool PropExists(TObject* TestedObject, const String& PropertyName) {
    return QRLProperty::HasProperty(TestedObject, PropertyName);
}
Integer PropGetOrd(TObject* TestedObject, const String& PropertyName) {
    return QRLProperty::GetOrdProp(TestedObject, PropertyName);
}
TObject* PropGetObject(TObject* TestedObject, const String& PropertyName) {
    return QRLProperty::GetObjectProp(TestedObject, PropertyName);
}
String PropGetStr(TObject* TestedObject, const String& PropertyName) {
    return QRLProperty::GetStrProp(TestedObject, PropertyName);
}
void PropSetOrd(TObject* TestedObject, const String& PropertyName, Integer Value) {
    QRLProperty::SetOrdProp(TestedObject, PropertyName, Value);
}
void PropSetObject(TObject* TestedObject, const String& PropertyName, TObject* Value) {
    QRLProperty::SetObjectProp(TestedObject, PropertyName, Value);
}
void PropSetStr(TObject* TestedObject, const String& PropertyName, const String& Value) {
    QRLProperty::SetStrProp(TestedObject, PropertyName, Value);
}
void PropSetBoolean(TObject* TestedObject, const String& PropertyName, bool Value) {
    QRLProperty::SetBooleanProp(TestedObject, PropertyName, Value);
}

void SetFormMinSize(TSizeConstraints* AConstraints, Byte AKind) {
    if (!AConstraints) return;
    switch (AKind) {
        case 1:
            AConstraints->SetMinWidth(400);
            AConstraints->SetMinHeight(300);
            break;
        case 0:
        case 2:
        case 3:
            AConstraints->SetMinWidth(900);
            AConstraints->SetMinHeight(550);
            break;
        default: break;
    }
}
