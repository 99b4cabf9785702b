/*
 * Supplies the date-filter choices, converts a user's wild characters into a LIKE pattern and
 * passes messages on to registered listeners. ConvertWildChars deals with outer quotes and leaves
 * the characters between them to ConvertWildCharsBody. The dispatcher keeps plain pointers, so a
 * listener has to be removed before it is destroyed.
 */
#include "backend/iDynamicSQL.h"

#include <algorithm>

#include "platform/rtl/StrUtils.h"
#include "platform/vcl/Controls.h"

// Built on the first call and kept until the program ends, so the reference stays valid. The
// position is not the code: entry 1 is dftftActualFiscalYear, while the enumerator with value 1 is
// dftftOwnSetting.
const std::vector<TQxDateFromToFilterDescription>& DateFromToFilterDescriptions() {
    static const std::vector<TQxDateFromToFilterDescription> gTable = {
        {u"Podľa zadaných dátumov", dftftSpecifiedDates},
        {u"Aktuálny fiškálny rok", dftftActualFiscalYear},
        {u"Minulý fiškálny rok", dftftLastFiscalYear},
        {u"Aktuálny kalendárny rok", dftftActualYear},
        {u"Minulý kalendárny rok", dftftLastYear},
        {u"Aktuálny mesiac", dftftActualMonth},
        {u"Minulý mesiac", dftftLastMonth},
        {u"Aktuálny týždeň", dftftActualWeek},
        {u"Minulý týždeň", dftftLastWeek},
        {u"Aktuálny štvrťrok", dftftActualQuarter},
        {u"Minulý štvrťrok", dftftLastQuarter},
        {u"Len dnes", dftftToday},
        {u"Včera", dftftYesterday},
        {u"Za posledný rok", dftftInLastYear},
        {u"Vlastné nastavenie", dftftOwnSetting},
    };
    return gTable;
}

const std::vector<TQxDateFilterDescription>& DateFilterDescriptions() {
    static const std::vector<TQxDateFilterDescription> gTable = {
        {u"Podľa zadaného dátumu", dftSpecifiedDates},
        {u"Dnes", dftToday},
        {u"Včera", dftYesterday},
        {u"Vlastné nastavenie", dftOwnSetting},
    };
    return gTable;
}

// For example, a*b_c becomes a%b~_c.
String ConvertWildCharsBody(const String& AValue) {
    // One pass over the characters gives what the replacements in their order give: no replacement
    // brings in a character that a later one would change again.
    String r;
    r.reserve(AValue.size() + 4);
    for (Char c : AValue) {
        switch (c) {
        case u'\'': r += u"''"; break;
        // A tilde let through would act as the escape of whatever follows it.
        case u'~': break;
        case u'_': r += u"~_"; break;
        case u'%': r += u"~%"; break;
        case u'*': r += u'%'; break;
        case u'?': r += u'_'; break;
        default: r += c; break;
        }
    }
    return r;
}

String ConvertWildChars(const String& AValue) {
    // The untrimmed ends are tested, so a blank outside the quotes makes the value unquoted and
    // its quotes are doubled. The length test keeps a lone quote from serving as both ends.
    const bool quoted = !Trim(AValue).empty() && AValue.size() >= 2 && AValue.front() == u'\'' && AValue.back() == u'\'';
    if (!quoted) return ConvertWildCharsBody(AValue);
    return u"'" + ConvertWildCharsBody(AValue.substr(1, AValue.size() - 2)) + u"'";
}

void TQxEventDispatcher::AddListener(TObject* AListener) {
    // A listener added twice is still called once per message.
    if (std::find(fListeners.begin(), fListeners.end(), AListener) == fListeners.end()) fListeners.push_back(AListener);
}

void TQxEventDispatcher::AddListener(IInterface* AListener) { AddListener(dynamic_cast<TObject*>(AListener)); }

void TQxEventDispatcher::RemoveListener(TObject* AListener) {
    auto it = std::find(fListeners.begin(), fListeners.end(), AListener);
    if (it != fListeners.end()) fListeners.erase(it);
}

void TQxEventDispatcher::DispatchEvent(const TMessage& AEvent) {
    TMessage copy = AEvent;
    // A listener may remove itself or another one while it handles the message: the walk goes over the
    // listeners there were when it started and passes over those removed since (they may be gone).
    const std::vector<TObject*> listeners = fListeners;
    for (TObject* listener : listeners) {
        // Only the pointers are compared, so a listener that is gone is not touched. A null entry,
        // left when an interface's object is no TObject, is skipped too.
        if (!listener || std::find(fListeners.begin(), fListeners.end(), listener) == fListeners.end()) continue;
        // The control test comes first, so an object that is both gets the message once; one that
        // is neither is passed over.
        if (auto* control = dynamic_cast<TControl*>(listener)) control->Dispatch(copy);
        else if (auto* handler = dynamic_cast<IQxMessageDispatch*>(listener)) handler->Dispatch(copy);
    }
}
