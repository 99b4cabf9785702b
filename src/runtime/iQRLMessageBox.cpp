/*
 * Holds the one table of dialog functions that runtime code calls through.
 */
#include "runtime/iQRLMessageBox.h"

#include <atomic>

namespace {
std::atomic<const TQxDialogServices*> gServices{nullptr};
}

void RegisterDialogServices(const TQxDialogServices* AServices) {
    // InputDialog, ChoiceDialog and ShowWithDetails may be missing, so callers must test them.
    // Only the pointer is kept; the table must outlive its registration.
    QX_ASSERT(!AServices || (AServices->ShowModal && AServices->Show && AServices->ShowMessage &&
                             AServices->ShowSimpleMessage));
    gServices.store(AServices);
}

const TQxDialogServices& DialogServices() {
    const TQxDialogServices* services = gServices.load();
    if (!services) throw EInvalidOperation(u"No dialog services are registered");
    return *services;
}
