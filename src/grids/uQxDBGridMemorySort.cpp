// The memory dataset's side of the title menu, apart because its header and the object datasets' each
// declare an interface of the same name.
#include "datasets/uQALMemoryData.h"

bool QxGridIsMemoryDataset(TDataSet* ADataSet) { return dynamic_cast<TQxMemoryDataset*>(ADataSet) != nullptr; }
