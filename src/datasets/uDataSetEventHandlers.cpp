#include "datasets/uDataSetEventHandlers.h"

void TQxDataSetNotifyEventHandlers::Invoke(TQxDataSetNotifyEventType AType, TDataSet* ADataSet) {
    if (!fEventHandlers) return;
    // a handler may remove itself while it runs: walk a copy
    std::vector<IPtr<IQxEventHandler<TQxDataSetNotifyEventType>>> handlers;
    for (Integer i = 0; i < fEventHandlers->GetCount(); ++i) handlers.push_back(fEventHandlers->GetItem(i));
    for (const auto& h : handlers) {
        if (!h->GetActive() || h->EventType() != AType) continue;
        IPtr<IQxDataSetNotifyEventHandler> n = Supports<IQxDataSetNotifyEventHandler>(h);
        if (n) n->Invoke(ADataSet);
    }
}
