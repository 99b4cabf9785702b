/*
 * Makes one service through the supplied function and registers it through the context's internals
 * interface, which the context must support.
 */
#include "frame/uACeFactory.h"

void RegisterACe(const IPtr<IQxApplicationContext>& AContext, const TGUID& AGuid, TQxACeCreateFunc ACreate) {
    QX_ASSERT(ACreate != nullptr);
    IPtr<IQxApplicationContextInternals> internals = Supports<IQxApplicationContextInternals>(AContext);
    QX_ASSERT(static_cast<bool>(internals));
    internals->RegisterExtension(AGuid, ACreate());
}
