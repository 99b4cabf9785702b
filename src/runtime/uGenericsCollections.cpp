#include "runtime/uGenericsCollections.h"

#include "runtime/iQRLTypeCasts.h"

Integer QxGetDataIndex(const TStrings& items, Integer index) {
    return static_cast<Integer>(QRLTypeCast::TObjectToNativeInt(items.GetObject(index)));
}

void QxSetDataIndex(TStrings& items, Integer index, Integer dataIndex) {
    items.PutObject(index, QRLTypeCast::NativeIntToTObject(dataIndex));
}

void QxLowerDataIndexes(TStrings& items, Integer k) {
    const Integer n = items.GetCount();
    for (Integer i = 0; i < n; ++i) {
        const Integer d = QxGetDataIndex(items, i);
        if (d > k) QxSetDataIndex(items, i, d - 1);
    }
}

void QxNumberDataIndexes(TStrings& items) {
    items.BeginUpdate();
    try {
        const Integer n = items.GetCount();
        for (Integer i = 0; i < n; ++i) QxSetDataIndex(items, i, i);
    } catch (...) {
        items.EndUpdate();
        throw;
    }
    items.EndUpdate();
}

void QxRaiseHashSetIterationChange() {
    ::RaiseAssertion(u"Nie je možné meniť položky v priebehu iterácie.\r\n"
                     u"Bolo nájdené problematické miesto v programe.\r\n\r\n"
                     u"Prosím, zavolajte na zákaznícku podporu a povedzte jej, pri akej operácii došlo k tejto "
                     u"chybe.\r\n\r\n"
                     u"Zobrazenie tejto chyby súvisí s úpravou vykonanou v Bug (id=69133), ktorá zabezpečuje "
                     u"konzistenciu dát priebehu iterácie.",
                     __FILE__, __LINE__);
}
