// Steps and unreached events of the trees, page controls, code editors and documents.
#include "FreeingSteps.h"

namespace freeing {

void AddTreeSteps(TSteps&) {}

void AddTreeNotReached(TLeftOuts& AList) {
    AList.insert(AList.end(), {
        {u"TXPathExpression", u"OnLookupNamespaceURI", "asked while an expression is evaluated on a document; it has no window"},
        {u"TXmlStreamBuilder", u"", "runs while a document is written out; it has no window"},
        {u"TfsScript", u"", "runs while a script is compiled or run; it has no window"},
    });
}

} // namespace freeing
