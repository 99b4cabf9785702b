// The TCP writer and reader that carry backend commands, messages and row buffers, and their socket
// transport.
//
// Encoding (ours, little-endian): every write call appends one value, a tag byte followed by its payload:
//   1 Integer   int32                      2 String   int32 count of UTF-16 units, then the units
//   3 Float     IEEE double                4 Binary   int32 byte count, then the bytes
//   5 Boolean   one byte 0 or 1            6 Params   int32 byte count, then the list's super stream
//   7 GUID      16 bytes (D1, D2, D3, D4)  8 Variant  type code (uint16) and its payload (see the unit)
//   9 Int64     int64                     10 Bytes    int32 byte count, then the bytes
//  11 End tag   nothing                   12 Failure  the exception's class name and message as strings
// A reader checks each tag and each length against what is left of the frame, so a value of another kind
// or one that runs past the end is refused with ETCPProtocolError before anything is allocated.
// Framing: the values written between BeginWrite and Send travel as one frame, a uint32 byte count
// (at most CMaxTCPFrameSize) followed by the values; BeginRead waits for one whole frame, whose memory
// grows as its bytes arrive (a header alone allocates nothing for the announced size).
// A peer that goes away surfaces as ETCPDisconnected.
#pragma once

#include <mutex>

#include "platform/rtl/Interfaces.h"
#include "platform/rtl/SysUtils.h"
#include "system/uError.h"

class Variant;
class TQxParameters;

QX_EXCEPTION(ETCPDisconnected, ETCPError)
// A frame or value that does not follow the encoding.
QX_EXCEPTION(ETCPProtocolError, ETCPError)
// A failure that the peer reported with HandleException.
QX_EXCEPTION(ETCPRemoteError, Exception)
// A frame that stopped arriving for longer than the reader's time-out; the connection is no longer usable.
QX_EXCEPTION(ETCPTimeout, ETCPDisconnected)
// The server refused the request unrun because it is stopping; the connection ends with it. The server
// reports it as a failure of this class name, which the reader raises as this exception.
QX_EXCEPTION(ETCPServerStopping, ETCPDisconnected)
// Accepting a connection failed while the listener stays open (for example, too many open files).
QX_EXCEPTION(ETCPAcceptFailed, ETCPError)

constexpr uint32_t CMaxTCPFrameSize = 256u * 1024u * 1024u;

class IQxTCPWriter : public IInterface {
public:
    QX_INTERFACE_ID("{B32AA3FE-73CF-4403-9FD0-FFDACD4045CE}")
    virtual void BeginWrite() = 0;
    virtual void EndWrite() = 0;
    virtual void Send() = 0;
    virtual void WriteInteger(Integer AValue) = 0;
    virtual void WriteString(const String& AValue) = 0;
    virtual void WriteFloat(Double AValue) = 0;
    virtual void WriteBinary(const void* AData, Integer ADataSize) = 0;
    virtual void WriteBoolean(bool AValue) = 0;
    virtual void WriteParameters(TQxParameters* AParams) = 0;
    virtual void WriteGuid(const TGUID& AValue) = 0;
    virtual void WriteOleVariant(const Variant& AValue) = 0;
    virtual void WriteInt64(Int64 AValue) = 0;
    virtual void WriteBytes(const TBytes& AValue) = 0;
    virtual void HandleException(const Exception& E) = 0;
    virtual Integer GetBytesSent() = 0;
};

class IQxTCPReader : public IInterface {
public:
    QX_INTERFACE_ID("{48C734C0-97EF-453B-B36B-7846AAD2BEC7}")
    virtual void BeginRead() = 0;
    virtual void EndRead() = 0;
    // Raises ETCPRemoteError when the next value is a reported failure; otherwise reads nothing.
    virtual void ReadException() = 0;
    virtual Integer ReadInteger() = 0;
    virtual String ReadString() = 0;
    virtual Double ReadFloat() = 0;
    virtual void ReadBinary(void* AData, Integer ADataSize) = 0;
    virtual bool ReadBoolean() = 0;
    virtual void ReadParameters(TQxParameters* AParams) = 0;
    virtual TGUID ReadGuid() = 0;
    virtual Variant ReadOleVariant() = 0;
    virtual Int64 ReadInt64() = 0;
    virtual void ReadEndTag() = 0;
    virtual TBytes ReadBytes() = 0;
    virtual Integer GetBytesRecv() = 0;
    virtual bool CanRead(Integer ATimeout) = 0;
};

// Offered by our readers: how many bytes of the current frame are still unread, so that a loader can
// refuse a length before it allocates for it.
class IQxTCPFrameInfo : public IInterface {
public:
    QX_INTERFACE_ID("{C41E7A5B-93D2-4F08-A6B1-5E2D8C7F0B36}")
    virtual Int64 BytesLeft() = 0;
};

class IQxTCPSerialization : public IInterface {
public:
    QX_INTERFACE_ID("{199F2372-96DC-46A1-8650-2743F452F0AF}")
    virtual void Serialize(const IPtr<IQxTCPWriter>& AWriter) = 0;
    virtual void Deserialize(const IPtr<IQxTCPReader>& AReader) = 0;
};

// One connected stream socket; closed with the object. Writers and readers share it.
class TQxTCPSocket : public TInterfacedObject {
    QX_CLASS(TQxTCPSocket, TInterfacedObject)
public:
    explicit TQxTCPSocket(int AHandle) : fHandle(AHandle) {}
    ~TQxTCPSocket() override;
    // Connects to a listening port of the loopback interface (or any IPv4 address in dotted form).
    static IPtr<TQxTCPSocket> Connect(const String& AHost, uint16_t APort);
    // Raises ETCPTimeout when the peer takes nothing for the send time-out (see SetSendTimeout).
    void SendAll(const void* AData, size_t ASize);
    void RecvAll(void* AData, size_t ASize);
    // As RecvAll, but waits at most ATimeout milliseconds (negative: for ever) for each further byte.
    void RecvAll(void* AData, size_t ASize, Integer ATimeout);
    // Waits up to ATimeout milliseconds (negative: for ever) for data or the peer's end.
    bool WaitReadable(Integer ATimeout);
    void Shutdown();
    // Ends the reading side only: a read waiting for the peer ends, an answer can still be sent.
    void ShutdownReading();
    // Ends the writing side only: the peer reads what was sent, then the end.
    void ShutdownWriting();
    // A send that can hand nothing to the peer for AMilliseconds fails (zero or less: it waits for ever).
    void SetSendTimeout(Integer AMilliseconds);
    // The system probes a connection that stayed silent for AIdle seconds, every AInterval seconds, and ends
    // it when the peer does not answer (a peer gone without a word); AIdle zero or less: no probes.
    void SetKeepAlive(Integer AIdle, Integer AInterval);
    int Handle() const { return fHandle; }

private:
    int fHandle;
    Integer fSendTimeout = 0;
};

// A listening socket on the loopback interface (or the IPv4 address given in dotted form, "0.0.0.0" for
// every interface); port 0 picks a free port.
class TQxTCPListener : public TObject {
    QX_CLASS(TQxTCPListener, TObject)
public:
    explicit TQxTCPListener(uint16_t APort = 0, const String& AAddress = u"127.0.0.1");
    ~TQxTCPListener() override;
    uint16_t Port() const { return fPort; }
    IPtr<TQxTCPSocket> Accept();
    // Waits at most ATimeout milliseconds for a connection; nil when none came. A failure to accept
    // while the listener stays open raises ETCPAcceptFailed, a closed listener ETCPDisconnected.
    IPtr<TQxTCPSocket> Accept(Integer ATimeout);
    // Wakes a thread waiting in Accept, which then raises ETCPDisconnected.
    void Close();

private:
    // The descriptor is closed only once no Accept uses it: a number closed under a waiting Accept could be
    // given to another open() meanwhile, and the Accept would go on with that one.
    std::mutex fLock;
    int fHandle = -1;
    Integer fAccepting = 0;
    bool fClosed = false;
    uint16_t fPort = 0;
};

// A writer over a socket, or over memory only when the socket is missing (Bytes() then holds the frames).
IPtr<IQxTCPWriter> NewTCPWriter(const IPtr<TQxTCPSocket>& ASocket);
// The values written so far by a memory writer, the frame header excluded.
TBytes TCPWriterPayload(const IPtr<IQxTCPWriter>& AWriter);
// A reader over a socket. Once a frame has begun, each further part of it must arrive within
// ARecvTimeout milliseconds (negative: no limit), or BeginRead raises ETCPTimeout.
IPtr<IQxTCPReader> NewTCPReader(const IPtr<TQxTCPSocket>& ASocket, Integer ARecvTimeout = -1);
// A reader over the values of one frame held in memory (BeginRead does nothing).
IPtr<IQxTCPReader> NewTCPMemoryReader(const TBytes& APayload);
