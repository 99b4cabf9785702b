// The framework's image list: the library's, under the framework's name.
#pragma once

#include "controls/uQCLImageList.h"

class TQxImageList : public TQCLImageList {
    QX_CLASS(TQxImageList, TQCLImageList)
public:
    using TQCLImageList::TQCLImageList;
};
