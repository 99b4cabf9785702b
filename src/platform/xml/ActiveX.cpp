/*
 * Turns IStream calls into calls on a TStream and its exceptions into result codes, so that no
 * platform Exception passes through the COM interface; the byte counts are zeroed first and hold 0
 * after a failed call.
 */
#include "platform/xml/ActiveX.h"

TStreamAdapter::~TStreamAdapter() {
    // A stream that is not owned must outlive the adapter.
    if (fOwned) delete fStream;
}

HRESULT TStreamAdapter::Read(void* pv, Cardinal cb, Cardinal* pcbRead) {
    if (pcbRead) *pcbRead = 0;
    if (!fStream || (!pv && cb > 0)) return STG_E_INVALIDFUNCTION;
    try {
        const Int64 n = fStream->Read(pv, cb);
        if (pcbRead) *pcbRead = static_cast<Cardinal>(n);
        // Fewer bytes than asked for is still a success, so the caller has to look at pcbRead to
        // see the end of the stream.
        return S_OK;
    } catch (const Exception&) {
        return STG_E_READFAULT;
    }
}

HRESULT TStreamAdapter::Write(const void* pv, Cardinal cb, Cardinal* pcbWritten) {
    if (pcbWritten) *pcbWritten = 0;
    if (!fStream || (!pv && cb > 0)) return STG_E_INVALIDFUNCTION;
    try {
        const Int64 n = fStream->Write(pv, cb);
        if (pcbWritten) *pcbWritten = static_cast<Cardinal>(n);
        // Unlike a short read, a short write is a failure, though pcbWritten still tells how much
        // was written.
        return n == cb ? S_OK : STG_E_WRITEFAULT;
    } catch (const Exception&) {
        return STG_E_WRITEFAULT;
    }
}

HRESULT TStreamAdapter::Seek(Int64 dlibMove, Cardinal dwOrigin, UInt64* plibNewPosition) {
    if (!fStream || dwOrigin > STREAM_SEEK_END) return STG_E_INVALIDFUNCTION;
    try {
        const TSeekOrigin origin = dwOrigin == STREAM_SEEK_SET ? soBeginning
                                   : dwOrigin == STREAM_SEEK_CUR ? soCurrent
                                                                 : soEnd;
        const Int64 pos = fStream->Seek(dlibMove, origin);
        if (plibNewPosition) *plibNewPosition = static_cast<UInt64>(pos);
        return S_OK;
    } catch (const Exception&) {
        return STG_E_INVALIDFUNCTION;
    }
}
