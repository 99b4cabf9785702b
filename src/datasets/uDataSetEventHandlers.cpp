#include "datasets/uDataSetEventHandlers.h"

#include "platform/rtl/Survival.h"

void TQxDataSetNotifyEventHandlers::Invoke(TQxDataSetNotifyEventType AType, TDataSet* ADataSet) {
    if (!fEventHandlers) return;
    // a handler may remove itself while it runs: walk a copy
    std::vector<IPtr<IQxEventHandler<TQxDataSetNotifyEventType>>> handlers;
    for (Integer i = 0; i < fEventHandlers->GetCount(); ++i) handlers.push_back(fEventHandlers->GetItem(i));
    // a handler may free the dataset: the ones after it do not hear of the freed dataset
    const TSurvival alive(ADataSet);
    const bool given = ADataSet != nullptr;
    for (const auto& h : handlers) {
        if (given && !alive) return;
        if (!h->GetActive() || h->EventType() != AType) continue;
        IPtr<IQxDataSetNotifyEventHandler> n = Supports<IQxDataSetNotifyEventHandler>(h);
        if (n) n->Invoke(ADataSet);
    }
}
