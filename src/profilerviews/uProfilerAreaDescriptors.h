// The repository's descriptors that the decoding areas name classes and actions by: made for the top
// application context on first use, opened by a packed class text.
#pragma once

#include <memory>

#include "platform/rtl/SysUtils.h"

class TQxPersistSQLClassDescriptor;
class TQxClassDescriptor;

template <class D> class TQxAreaDescriptor {
public:
    TQxAreaDescriptor();
    ~TQxAreaDescriptor();
    // The descriptor stored under the class text unpacked, or nil: also for a text that unpacks to the null
    // GUID (which would answer what the descriptor read last) and when there is no top context.
    D* Open(const String& APackedClass);

private:
    std::unique_ptr<D> fDesc;
};

using TQxPersistDescriptorOf = TQxAreaDescriptor<TQxPersistSQLClassDescriptor>;
using TQxClassDescriptorOf = TQxAreaDescriptor<TQxClassDescriptor>;

extern template class TQxAreaDescriptor<TQxPersistSQLClassDescriptor>;
extern template class TQxAreaDescriptor<TQxClassDescriptor>;
