// The COM stream interface and an adapter that offers a platform stream through it.
#pragma once

#include "platform/rtl/Classes.h"
#include "platform/rtl/Interfaces.h"

constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001Eu);
constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001Du);

// Origins of IStream::Seek.
constexpr Cardinal STREAM_SEEK_SET = 0;
constexpr Cardinal STREAM_SEEK_CUR = 1;
constexpr Cardinal STREAM_SEEK_END = 2;

// The part of COM's IStream that the XML framework uses.
class IStream : public IInterface {
public:
    QX_INTERFACE_ID("{0000000C-0000-0000-C000-000000000046}")
    virtual HRESULT Read(void* pv, Cardinal cb, Cardinal* pcbRead) = 0;
    virtual HRESULT Write(const void* pv, Cardinal cb, Cardinal* pcbWritten) = 0;
    virtual HRESULT Seek(Int64 dlibMove, Cardinal dwOrigin, UInt64* plibNewPosition) = 0;
};

// IStream over a TStream; owns the stream only when asked to.
class TStreamAdapter : public TInterfacedObject, public IStream {
    QX_CLASS(TStreamAdapter, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IStream)
public:
    explicit TStreamAdapter(TStream* stream, bool owned = false) : fStream(stream), fOwned(owned) {}
    ~TStreamAdapter() override;
    HRESULT Read(void* pv, Cardinal cb, Cardinal* pcbRead) override;
    HRESULT Write(const void* pv, Cardinal cb, Cardinal* pcbWritten) override;
    HRESULT Seek(Int64 dlibMove, Cardinal dwOrigin, UInt64* plibNewPosition) override;
    TStream* Stream() const { return fStream; }

private:
    TStream* fStream;
    bool fOwned;
};
