// The thread-pool service: tasks and thread pools per context identification (the owner of the work).
#pragma once

#include "system/System.Threading.qx.h"
#include "system/iAppContext.h"

enum TQxThreadPoolType : uint8_t { ptMain = 0, ptExecuting = 1 };

// A set of pool types: bit 0 ptMain, bit 1 ptExecuting; empty means any type.
struct TQxThreadPoolTypes {
    Byte Bits = 0;
    constexpr TQxThreadPoolTypes() = default;
    constexpr TQxThreadPoolTypes(std::initializer_list<TQxThreadPoolType> ATypes) {
        for (TQxThreadPoolType t : ATypes) Bits |= static_cast<Byte>(1u << t);
    }
    constexpr bool Contains(Byte AType) const { return AType < 8 && (Bits >> AType) & 1u; }
    constexpr bool IsEmpty() const { return Bits == 0; }
};

class IQxThreadPoolACe : public IQxApplicationContextExtension {
public:
    QX_INTERFACE_ID("{DE418562-5833-4D35-A470-36ED3A2D42D2}")
    virtual void AddAndStart(const IPtr<ITask>& ATask) = 0;
    virtual void Remove(const IPtr<ITask>& ATask) = 0;
    virtual Integer GetNotCanceledTasksCount(const String& AContextIdentification, const String& ATaskIdentification,
                                             TQxThreadPoolTypes ATypes) = 0;
    virtual void ClearTasks(const String& AContextIdentification, const String& ATaskdentification,
                            TQxThreadPoolTypes ATypes) = 0;
    // Owned by the service; nil after ShutDown.
    virtual TThreadPool* GetThreadPool(const String& AContextIdentification, TQxThreadPoolType AType) = 0;
    virtual void ShutDown() = 0;
};

// Describes a task handed to the service.
class IQxTaskIdentification : public IInterface {
public:
    QX_INTERFACE_ID("{8D303FD9-B0C9-4376-9887-B419E1431DAD}")
    virtual String GetName() = 0;
    virtual String GetContextIdentification() = 0;
    virtual String GetTaskIdentification() = 0;
};

class IQxTaskThreadPoolType : public IInterface {
public:
    QX_INTERFACE_ID("{C206BB18-5414-42EF-AD8C-5EEEF979272E}")
    virtual Byte GetThreadPoolType() = 0;
};
