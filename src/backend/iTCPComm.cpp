/*
 * Carries typed values over IPv4 TCP in frames made of a 4-byte payload size and a run of tagged
 * values. A writer gathers a frame between BeginWrite and EndWrite, and Send puts it out whole; a
 * reader takes in a whole frame in BeginRead and then hands out its values, which must be read in
 * the order and with the types they were written. A failure can travel in place of a value and is
 * raised by the read that meets it. The socket class turns system errors into exceptions, and the
 * listener produces connected sockets. Without a socket, writer and reader work on memory alone.
 */
#include "backend/iTCPComm.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "persist/uParams.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Variants.h"

namespace {

// These numbers go over the wire, so both ends must agree on them and a new kind belongs at the
// end. They start at 1 because PeekTag answers 0 for an exhausted frame.
enum TTag : uint8_t {
    tgInteger = 1, tgString, tgFloat, tgBinary, tgBoolean, tgParams, tgGuid, tgVariant, tgInt64, tgBytes,
    tgEndTag, tgFailure
};

String ErrnoText(int AErr) { return FromUtf8(std::strerror(AErr)); }

// The byte counters are 32-bit and a connection may carry more: they wrap around instead of overflowing.
void CountBytes(Integer& ACounter, size_t ABytes) {
    // Added as unsigned numbers, where wrapping is defined: 2147483647 plus 1 becomes -2147483648.
    ACounter = static_cast<Integer>(static_cast<uint32_t>(ACounter) + static_cast<uint32_t>(ABytes));
}

// Values are appended to a byte buffer that starts with room for the frame header.
class TEncoder {
public:
    TEncoder() { Reset(); }
    // The four zero bytes keep the header's place until Frame knows the size.
    void Reset() { fData.assign(4, 0); }
    void Raw(const void* AData, size_t ASize) {
        const auto* p = static_cast<const uint8_t*>(AData);
        fData.insert(fData.end(), p, p + ASize);
    }
    // Copies the value's bytes as they lie in memory, so both ends must share byte order and type
    // sizes.
    template <class T> void Num(T AValue) { Raw(&AValue, sizeof(T)); }
    void Tag(TTag ATag) { fData.push_back(ATag); }
    void Len(size_t ASize) {
        // Tested before the bytes are appended, so an oversized value is refused without first
        // being copied.
        if (ASize > CMaxTCPFrameSize) throw ETCPProtocolError(u"A value is too large for one frame");
        Num<int32_t>(static_cast<int32_t>(ASize));
    }
    void Str(const String& AValue) {
        if (AValue.size() * 2 > CMaxTCPFrameSize) throw ETCPProtocolError(u"A text is too large for one frame");
        // The count is in 16-bit units, not bytes: "ab" is written as 2 followed by four bytes.
        Num<int32_t>(static_cast<int32_t>(AValue.size()));
        Raw(AValue.data(), AValue.size() * 2);
    }
    // The buffer with its header filled in: the payload's byte count.
    TBytes& Frame() {
        // The header does not count itself. One integer and the end tag make 1 + 4 + 1 = 6 payload
        // bytes, so 10 bytes travel.
        const size_t payload = fData.size() - 4;
        if (payload > CMaxTCPFrameSize) throw ETCPProtocolError(u"The frame is too large");
        const uint32_t n = static_cast<uint32_t>(payload);
        std::memcpy(fData.data(), &n, 4);
        // A reference to the live buffer: it holds the frame only until the next Reset or append.
        return fData;
    }
    TBytes Payload() const { return TBytes(fData.begin() + 4, fData.end()); }
    size_t Size() const { return fData.size() - 4; }
    // Appends one value with AWrite; what a refused value put in is taken out again.
    template <class F> void Value(F AWrite) {
        // Cutting back to the mark keeps the values written earlier, so the caller may go on with
        // the same frame after a refusal.
        const size_t mark = fData.size();
        try {
            AWrite();
        } catch (...) {
            fData.resize(mark);
            throw;
        }
    }

private:
    TBytes fData;
};

// Reads the values of one frame, never past its end.
class TDecoder {
public:
    void Assign(TBytes AData) {
        fData = std::move(AData);
        fPos = 0;
    }
    // Cannot wrap below zero, since fPos moves only after a check that the bytes are there.
    size_t Left() const { return fData.size() - fPos; }
    // Reads one value with ARead; a refused value is left where it was, for the next read to meet.
    template <class F> auto Value(F ARead) {
        const size_t mark = fPos;
        try {
            return ARead();
        } catch (...) {
            fPos = mark;
            throw;
        }
    }
    void Raw(void* AData, size_t ASize) {
        // Compares with what is left instead of adding to fPos, so a huge size cannot overflow the
        // test.
        if (ASize > Left()) throw ETCPProtocolError(u"A value runs past the end of its frame");
        // An empty vector may give a null pointer, which memcpy must not be handed even for zero
        // bytes.
        if (ASize) std::memcpy(AData, fData.data() + fPos, ASize);
        fPos += ASize;
    }
    template <class T> T Num() {
        T v;
        Raw(&v, sizeof(T));
        return v;
    }
    uint8_t PeekTag() const { return Left() ? fData[fPos] : 0; }
    void Expect(TTag ATag, const char16_t* AWhat) {
        // At the end of the frame this is 0, which matches no tag, so reading too far is refused
        // here as well.
        const uint8_t t = Left() ? fData[fPos] : 0;
        if (t != ATag)
            throw ETCPProtocolError(String(u"Expected ") + AWhat + u" on the connection, found kind " +
                                    IntToStr(static_cast<Integer>(t)));
        ++fPos;
    }
    // A byte count that must fit in what is left of the frame.
    size_t Len() {
        const int32_t n = Num<int32_t>();
        // The sign is tested before the cast, which would turn -1 into a huge size. Callers can
        // allocate the result, as it is bounded by the bytes present.
        if (n < 0 || static_cast<size_t>(n) > Left()) throw ETCPProtocolError(u"A length runs past the end of its frame");
        return static_cast<size_t>(n);
    }
    String Str() {
        const int32_t units = Num<int32_t>();
        // Halving what is left avoids doubling an unchecked count. With 5 bytes left, at most 2
        // units are accepted.
        if (units < 0 || static_cast<size_t>(units) > Left() / 2)
            throw ETCPProtocolError(u"A text runs past the end of its frame");
        String s(static_cast<size_t>(units), u'\0');
        Raw(s.data(), s.size() * 2);
        return s;
    }
    TBytes Bytes(size_t ASize) {
        // Allocated before Raw checks the size, so ASize should come from Len, as it does in both
        // callers.
        TBytes b(ASize);
        Raw(b.data(), ASize);
        return b;
    }

private:
    TBytes fData;
    size_t fPos = 0;
};

// Writes a 16-bit type code and then the value in a form that depends on the type. DecodeVariant
// must stay its mirror image: a type added here needs a case there.
void EncodeVariant(TEncoder& E, const Variant& V) {
    const TVarType t = V.VType();
    if (t == (varArray | varByte)) {
        Variant copy = V;
        const Integer lo = VarArrayLowBound(copy, 1), hi = VarArrayHighBound(copy, 1);
        // An empty array has its high bound below its low one, as in 0 to -1, and gives 0. Only
        // the length travels, so the array arrives with low bound 0.
        const size_t n = hi >= lo ? static_cast<size_t>(hi - lo + 1) : 0;
        E.Num<uint16_t>(t);
        E.Len(n);
        void* p = VarArrayLock(copy);
        E.Raw(p, n);
        VarArrayUnlock(copy);
        return;
    }
    switch (t) {
        case varEmpty:
        case varNull: E.Num<uint16_t>(t); return;
        case varBoolean: E.Num<uint16_t>(t); E.Num<uint8_t>(V.AsBoolean() ? 1 : 0); return;
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        // The integer types of this group all travel as 64 bits; the type code lets the other side
        // restore the narrower type.
        case varInt64: E.Num<uint16_t>(t); E.Num<int64_t>(V.AsInt64()); return;
        case varUInt64: E.Num<uint16_t>(t); E.Num<uint64_t>(V.AsUInt64()); return;
        // The scaled integer itself is sent, so no floating-point rounding touches the amount.
        case varCurrency: E.Num<uint16_t>(t); E.Num<int64_t>(V.Data().VCurrency); return;
        case varSingle:
        // A single widens to a double without loss and is narrowed again on arrival.
        case varDouble: E.Num<uint16_t>(t); E.Num<double>(V.AsDouble()); return;
        case varDate: E.Num<uint16_t>(t); E.Num<double>(V.Data().VDate); return;
        case varOleStr:
        case varString:
        // The three string types are all sent as varUString, so the reader needs one string case
        // and the original string type is not kept.
        case varUString: E.Num<uint16_t>(varUString); E.Str(V.AsString()); return;
        // Thrown with the variant's tag already in the buffer; the writer's Put takes it out
        // again.
        default: throw EVariantError(u"A variant of type " + VarTypeAsText(t) + u" cannot travel to the backend");
    }
}

Variant DecodeVariant(TDecoder& D) {
    const TVarType t = D.Num<uint16_t>();
    switch (t) {
        case varEmpty: return Unassigned();
        case varNull: return Null();
        case varBoolean: return Variant(D.Num<uint8_t>() != 0);
        case varSmallint:
        case varInteger:
        case varShortInt:
        case varByte:
        case varWord:
        case varLongWord:
        case varInt64: {
            const Variant v(static_cast<long long>(D.Num<int64_t>()));
            // The value arrives as 64 bits and is converted back to the type it had, so a
            // varSmallint is a varSmallint again.
            return t == varInt64 ? v : VarAsType(v, t);
        }
        case varUInt64: return Variant(static_cast<unsigned long long>(D.Num<uint64_t>()));
        case varCurrency: return VarFromCurrency(D.Num<int64_t>());
        case varSingle: return VarAsType(Variant(D.Num<double>()), varSingle);
        case varDouble: return Variant(D.Num<double>());
        case varDate: return VarFromDateTime(D.Num<double>());
        case varUString: return Variant(D.Str());
        case varArray | varByte: {
            const size_t n = D.Len();
            // An empty array is returned before the locking, as there are no bytes to copy.
            if (n == 0) return VarArrayCreate({0, -1}, varByte);
            Variant v = VarArrayCreate({0, static_cast<Integer>(n) - 1}, varByte);
            void* p = VarArrayLock(v);
            // Len has already made sure that n bytes are there, so this cannot throw and leave the
            // array locked.
            D.Raw(p, n);
            VarArrayUnlock(v);
            return v;
        }
        default: throw ETCPProtocolError(u"Unknown variant type " + IntToStr(static_cast<Integer>(t)) + u" on the connection");
    }
}

// Builds one frame at a time in fEnc. With a null socket it only gathers values, which
// TCPWriterPayload then fetches.
class TTCPWriter : public TInterfacedObject, public IQxTCPWriter {
    QX_CLASS(TTCPWriter, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxTCPWriter)
public:
    explicit TTCPWriter(IPtr<TQxTCPSocket> ASocket) : fSocket(std::move(ASocket)) {}
    // Also drops whatever an earlier frame left unsent.
    void BeginWrite() override { fEnc.Reset(); }
    void EndWrite() override { fEnc.Tag(tgEndTag); }
    void Send() override {
        // The buffer is kept here, since a writer without a socket is read through Payload.
        if (!fSocket) return;
        TBytes& frame = fEnc.Frame();
        // If this throws, the frame is neither counted nor cleared, and part of it may already
        // have gone out.
        fSocket->SendAll(frame.data(), frame.size());
        CountBytes(fSent, frame.size());
        fEnc.Reset();
    }
    void WriteInteger(Integer AValue) override {
        Put(tgInteger, [&] { fEnc.Num<int32_t>(AValue); });
    }
    void WriteString(const String& AValue) override {
        Put(tgString, [&] { fEnc.Str(AValue); });
    }
    void WriteFloat(Double AValue) override {
        Put(tgFloat, [&] { fEnc.Num<double>(AValue); });
    }
    void WriteBinary(const void* AData, Integer ADataSize) override {
        QX_ASSERT(ADataSize >= 0 && (ADataSize == 0 || AData));
        Put(tgBinary, [&] {
            fEnc.Len(static_cast<size_t>(ADataSize));
            fEnc.Raw(AData, static_cast<size_t>(ADataSize));
        });
    }
    void WriteBoolean(bool AValue) override {
        Put(tgBoolean, [&] { fEnc.Num<uint8_t>(AValue ? 1 : 0); });
    }
    void WriteParameters(TQxParameters* AParams) override {
        QX_ASSERT(AParams);
        TMemoryStream s;
        // Saved to a stream of its own first, because the length must precede the data. A failure
        // while saving leaves the frame untouched.
        AParams->SaveToSuperStream(&s);
        Put(tgParams, [&] {
            fEnc.Len(static_cast<size_t>(s.Size()));
            fEnc.Raw(s.Memory(), static_cast<size_t>(s.Size()));
        });
    }
    void WriteGuid(const TGUID& AValue) override {
        Put(tgGuid, [&] {
            // Written field by field, 16 bytes in all, in the order ReadGuid takes them.
            fEnc.Num<uint32_t>(AValue.D1);
            fEnc.Num<uint16_t>(AValue.D2);
            fEnc.Num<uint16_t>(AValue.D3);
            fEnc.Raw(AValue.D4, 8);
        });
    }
    void WriteOleVariant(const Variant& AValue) override {
        Put(tgVariant, [&] { EncodeVariant(fEnc, AValue); });
    }
    void WriteInt64(Int64 AValue) override {
        Put(tgInt64, [&] { fEnc.Num<int64_t>(AValue); });
    }
    void WriteBytes(const TBytes& AValue) override {
        Put(tgBytes, [&] {
            fEnc.Len(AValue.size());
            fEnc.Raw(AValue.data(), AValue.size());
        });
    }
    // Puts the exception's class name and message into the frame like any other value. The peer's
    // Take finds the tag and raises the failure instead of returning a value.
    void HandleException(const Exception& E) override {
        Put(tgFailure, [&] {
            fEnc.Str(E.ClassName());
            fEnc.Str(E.Message());
        });
    }
    Integer GetBytesSent() override { return fSent; }
    TBytes Payload() const { return fEnc.Payload(); }

private:
    // One value: its tag, then what AWrite appends; a value refused part-way leaves nothing behind.
    template <class F> void Put(TTag ATag, F AWrite) {
        // The tag is written inside Value, so a refused value takes its tag with it.
        fEnc.Value([&] {
            fEnc.Tag(ATag);
            AWrite();
        });
    }
    IPtr<TQxTCPSocket> fSocket;
    TEncoder fEnc;
    Integer fSent = 0;
};

// Works on one frame held in fDec. With a socket, BeginRead fetches the frame; the memory form
// gets its payload in the constructor and has fSocket null.
class TTCPReader : public TInterfacedObject, public IQxTCPReader, public IQxTCPFrameInfo {
    QX_CLASS(TTCPReader, TInterfacedObject)
    QX_INTERFACES(TInterfacedObject, IQxTCPReader, IQxTCPFrameInfo)
    // (before its callers: they take its deduced type)
    // One value of kind ATag, read by ARead; a reported failure in its place is raised (and taken). A value
    // refused part-way is left where it was.
    template <class F> auto Take(TTag ATag, const char16_t* AWhat, F ARead) {
        // ReadException throws when the tag is a failure, so the code below runs only for ordinary
        // values.
        if (fDec.PeekTag() == tgFailure) ReadException();
        // The tag is taken inside Value as well, so after a mismatch the same value can be read
        // again with the right method.
        return fDec.Value([&] {
            fDec.Expect(ATag, AWhat);
            return ARead();
        });
    }

public:
    Int64 BytesLeft() override { return static_cast<Int64>(fDec.Left()); }
    TTCPReader(IPtr<TQxTCPSocket> ASocket, Integer ARecvTimeout) : fSocket(std::move(ASocket)), fRecvTimeout(ARecvTimeout) {}
    explicit TTCPReader(const TBytes& APayload) { fDec.Assign(APayload); }

    void BeginRead() override {
        // A memory reader already has its payload, so the same calling sequence works for both
        // forms.
        if (!fSocket) return;
        uint32_t n = 0;
        // between frames the peer may think as long as it likes; once one begins, it must keep coming
        fSocket->RecvAll(&n, 1);
        fSocket->RecvAll(reinterpret_cast<uint8_t*>(&n) + 1, 3, fRecvTimeout);
        // Refused with the payload still unread, so the stream no longer stands at the start of a
        // frame.
        if (n > CMaxTCPFrameSize) throw ETCPProtocolError(u"The frame is too large");
        // the announced size is only a claim: memory grows with the bytes that really came
        constexpr size_t cChunk = 64 * 1024;
        TBytes data;
        data.reserve(std::min<size_t>(n, cChunk));
        while (data.size() < n) {
            const size_t at = data.size();
            // A frame of 150000 bytes is taken in as 65536, 65536 and 18928.
            const size_t part = std::min<size_t>(n - at, cChunk);
            data.resize(at + part);
            fSocket->RecvAll(data.data() + at, part, fRecvTimeout);
        }
        // Counted only once the whole frame is in, with the 4 header bytes added, to match what
        // the sender counts.
        CountBytes(fRecv, static_cast<size_t>(n) + 4);
        fDec.Assign(std::move(data));
    }
    void EndRead() override {
        // Drops values left unread; a memory reader keeps its position instead.
        if (fSocket) fDec.Assign({});
    }
    void ReadException() override {
        // Does nothing unless a failure is the next value, so it may be called at any point
        // between reads.
        if (fDec.PeekTag() != tgFailure) return;
        String cls, msg;
        // The throws stand outside this block on purpose: inside it, the position would go back
        // and the same failure would be met again.
        fDec.Value([&] {
            fDec.Expect(tgFailure, u"a failure");
            cls = fDec.Str();
            msg = fDec.Str();
        });
        // Only this class is raised again as itself; other failures become ETCPRemoteError with
        // the class name in front of the message.
        if (cls == u"ETCPServerStopping") throw ETCPServerStopping(msg);
        throw ETCPRemoteError(cls + u": " + msg);
    }
    Integer ReadInteger() override {
        return Take(tgInteger, u"an integer", [&] { return fDec.Num<int32_t>(); });
    }
    String ReadString() override {
        return Take(tgString, u"a string", [&] { return fDec.Str(); });
    }
    Double ReadFloat() override {
        return Take(tgFloat, u"a float", [&] { return fDec.Num<double>(); });
    }
    void ReadBinary(void* AData, Integer ADataSize) override {
        Take(tgBinary, u"a binary block", [&] {
            const size_t n = fDec.Len();
            // The sender's size must match exactly. On a mismatch nothing is written to AData and
            // the block stays unread.
            if (ADataSize < 0 || n != static_cast<size_t>(ADataSize))
                throw ETCPProtocolError(u"A binary block of another size than expected");
            fDec.Raw(AData, n);
        });
    }
    bool ReadBoolean() override {
        return Take(tgBoolean, u"a Boolean", [&] {
            const uint8_t b = fDec.Num<uint8_t>();
            // Stricter than the Boolean inside a variant, where DecodeVariant takes any nonzero
            // byte as true.
            if (b > 1) throw ETCPProtocolError(u"A Boolean other than 0 or 1");
            return b == 1;
        });
    }
    void ReadParameters(TQxParameters* AParams) override {
        QX_ASSERT(AParams);
        Take(tgParams, u"a parameter list", [&] {
            const size_t n = fDec.Len();
            TMemoryStream s;
            TBytes b = fDec.Bytes(n);
            s.WriteBuffer(b);
            // Writing left the position at the end, and loading has to start from the beginning.
            s.SetPosition(0);
            AParams->LoadFromSuperStream(&s);
        });
    }
    TGUID ReadGuid() override {
        return Take(tgGuid, u"a GUID", [&] {
            TGUID g;
            g.D1 = fDec.Num<uint32_t>();
            g.D2 = fDec.Num<uint16_t>();
            g.D3 = fDec.Num<uint16_t>();
            fDec.Raw(g.D4, 8);
            return g;
        });
    }
    Variant ReadOleVariant() override {
        return Take(tgVariant, u"a variant", [&] { return DecodeVariant(fDec); });
    }
    Int64 ReadInt64() override {
        return Take(tgInt64, u"a 64-bit integer", [&] { return fDec.Num<int64_t>(); });
    }
    void ReadEndTag() override {
        // Fails when values are still unread, which shows that the two sides disagree about the
        // frame's contents.
        Take(tgEndTag, u"the end tag", [] {});
    }
    TBytes ReadBytes() override {
        return Take(tgBytes, u"bytes", [&] { return fDec.Bytes(fDec.Len()); });
    }
    Integer GetBytesRecv() override { return fRecv; }
    // With a socket this asks for bytes not yet received, not for values left in the current
    // frame; BytesLeft tells those.
    bool CanRead(Integer ATimeout) override { return fSocket ? fSocket->WaitReadable(ATimeout) : fDec.Left() > 0; }

private:
    IPtr<TQxTCPSocket> fSocket;
    Integer fRecvTimeout = -1;
    TDecoder fDec;
    Integer fRecv = 0;
};

} // namespace

TQxTCPSocket::~TQxTCPSocket() {
    if (fHandle >= 0) ::close(fHandle);
}

IPtr<TQxTCPSocket> TQxTCPSocket::Connect(const String& AHost, uint16_t APort) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(APort);
    // Only dotted IPv4 addresses and the exact word "localhost" are accepted; no name is looked
    // up.
    if (::inet_pton(AF_INET, ToUtf8(AHost == u"localhost" ? String(u"127.0.0.1") : AHost).c_str(), &addr.sin_addr) != 1)
        throw ETCPDisconnected(u"Unknown host address: " + AHost);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw ETCPDisconnected(u"Cannot create a socket: " + ErrnoText(errno));
    // The object owns the descriptor from here on, so a failed connect closes it when the
    // exception releases the object.
    IPtr<TQxTCPSocket> s(new TQxTCPSocket(fd));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw ETCPDisconnected(u"Cannot connect to " + AHost + u":" + IntToStr(static_cast<Integer>(APort)) + u": " +
                               ErrnoText(errno));
    // Send already hands over whole frames, so holding back small packets to join them would only
    // add delay.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return s;
}

void TQxTCPSocket::SendAll(const void* AData, size_t ASize) {
    const auto* p = static_cast<const uint8_t*>(AData);
    while (ASize > 0) {
        // A send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a broken
        // connection into an error code instead of a signal that would end the process.
        const ssize_t n = ::send(fHandle, p, ASize, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // On a blocking socket this is how the limit set by SetSendTimeout shows itself.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            throw ETCPTimeout(u"The peer took nothing of what was sent for " + IntToStr(fSendTimeout) + u" ms");
        if (n <= 0) throw ETCPDisconnected(u"The connection was lost while sending: " + ErrnoText(errno));
        p += n;
        ASize -= static_cast<size_t>(n);
    }
}

void TQxTCPSocket::RecvAll(void* AData, size_t ASize) {
    auto* p = static_cast<uint8_t*>(AData);
    while (ASize > 0) {
        const ssize_t n = ::recv(fHandle, p, ASize, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes mean an orderly close by the peer, which is still an error here because bytes
        // were expected.
        if (n == 0) throw ETCPDisconnected(u"The connection was closed by the peer");
        if (n < 0) throw ETCPDisconnected(u"The connection was lost while receiving: " + ErrnoText(errno));
        p += n;
        ASize -= static_cast<size_t>(n);
    }
}

void TQxTCPSocket::RecvAll(void* AData, size_t ASize, Integer ATimeout) {
    // A negative limit means waiting without end.
    if (ATimeout < 0) return RecvAll(AData, ASize);
    auto* p = static_cast<uint8_t*>(AData);
    while (ASize > 0) {
        // The limit applies to each wait, not to the whole block: every arrival of bytes starts it
        // anew.
        if (!WaitReadable(ATimeout))
            throw ETCPTimeout(u"The peer stopped sending in the middle of a frame for " + IntToStr(ATimeout) + u" ms");
        const ssize_t n = ::recv(fHandle, p, ASize, 0);
        // Readiness is only a hint, so when recv finds nothing after all the wait begins again.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n == 0) throw ETCPDisconnected(u"The connection was closed by the peer");
        if (n < 0) throw ETCPDisconnected(u"The connection was lost while receiving: " + ErrnoText(errno));
        p += n;
        ASize -= static_cast<size_t>(n);
    }
}

bool TQxTCPSocket::WaitReadable(Integer ATimeout) {
    pollfd pfd{fHandle, POLLIN, 0};
    for (;;) {
        // A timeout of -1 waits without end and 0 only looks. An interrupted wait starts again
        // with the full time.
        const int r = ::poll(&pfd, 1, ATimeout);
        if (r < 0 && errno == EINTR) continue;
        // A hang-up or socket error also counts as readable, so that the recv that follows can
        // report it.
        return r > 0;
    }
}

// Ends both directions and wakes a thread blocked on the socket. The descriptor stays open until
// the destructor, so its number cannot be reused under that thread.
void TQxTCPSocket::Shutdown() {
    if (fHandle >= 0) ::shutdown(fHandle, SHUT_RDWR);
}

// A waiting receive ends as if the peer had closed, while answers can still be sent.
void TQxTCPSocket::ShutdownReading() {
    if (fHandle >= 0) ::shutdown(fHandle, SHUT_RD);
}

// The peer meets the end of the stream after the data already sent; receiving goes on.
void TQxTCPSocket::ShutdownWriting() {
    if (fHandle >= 0) ::shutdown(fHandle, SHUT_WR);
}

void TQxTCPSocket::SetKeepAlive(Integer AIdle, Integer AInterval) {
    if (fHandle < 0) return;
    // An idle time of zero or less switches the probes off.
    const int on = AIdle > 0 ? 1 : 0;
    ::setsockopt(fHandle, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    if (!on) return;
    // In seconds; the system refuses an interval of 0, so it is raised to 1.
    const int idle = AIdle, interval = std::max<Integer>(1, AInterval);
    ::setsockopt(fHandle, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fHandle, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
}

void TQxTCPSocket::SetSendTimeout(Integer AMilliseconds) {
    // Left at zero, this tells the system to wait without limit.
    timeval tv{};
    if (AMilliseconds > 0) {
        // 2500 ms is split into 2 s and 500000 microseconds.
        tv.tv_sec = AMilliseconds / 1000;
        tv.tv_usec = (AMilliseconds % 1000) * 1000;
    }
    if (fHandle >= 0) ::setsockopt(fHandle, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    fSendTimeout = AMilliseconds > 0 ? AMilliseconds : 0;
}

TQxTCPListener::TQxTCPListener(uint16_t APort, const String& AAddress) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(APort);
    if (::inet_pton(AF_INET, ToUtf8(AAddress == u"localhost" ? String(u"127.0.0.1") : AAddress).c_str(), &addr.sin_addr) != 1)
        throw ETCPDisconnected(u"Not an IPv4 address to listen on: " + AAddress);
    fHandle = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fHandle < 0) throw ETCPDisconnected(u"Cannot create a socket: " + ErrnoText(errno));
    // Lets the port be bound again while old connections on it are still winding down.
    int one = 1;
    ::setsockopt(fHandle, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // With port 0 the system picks a free one, and getsockname puts the real number into addr for
    // fPort.
    socklen_t len = sizeof addr;
    if (::bind(fHandle, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fHandle, SOMAXCONN) != 0 ||
        ::getsockname(fHandle, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved first, because close may overwrite errno. The descriptor is closed by hand, since
        // the destructor does not run for a constructor that throws.
        const int err = errno;
        ::close(fHandle);
        fHandle = -1;
        throw ETCPDisconnected(u"Cannot listen on " + AAddress + u":" + IntToStr(static_cast<Integer>(APort)) + u": " +
                               ErrnoText(err));
    }
    fPort = ntohs(addr.sin_port);
}

TQxTCPListener::~TQxTCPListener() {
    Close();
    if (fHandle >= 0) ::close(fHandle);
}

void TQxTCPListener::Close() {
    std::lock_guard<std::mutex> g(fLock);
    if (fClosed) return;
    // Set under the lock that the closed test in Accept takes, so a thread woken by the shutdown
    // finds it true.
    fClosed = true;
    if (fHandle < 0) return;
    // wakes a waiting Accept; the last one to leave closes the descriptor
    ::shutdown(fHandle, SHUT_RDWR);
    // Closing while another thread still polls the number could let a new descriptor take it over;
    // TLeave closes it instead.
    if (fAccepting > 0) return;
    ::close(fHandle);
    fHandle = -1;
}

IPtr<TQxTCPSocket> TQxTCPListener::Accept() {
    for (;;) {
        IPtr<TQxTCPSocket> s = Accept(-1);
        // Null would only mean that the time ran out, so the wait is simply repeated.
        if (s) return s;
    }
}

IPtr<TQxTCPSocket> TQxTCPListener::Accept(Integer ATimeout) {
    int handle;
    {
        std::lock_guard<std::mutex> g(fLock);
        // The test and the count share one lock, so either Close sees this call counted or this
        // call sees the listener closed.
        if (fClosed || fHandle < 0) throw ETCPDisconnected(u"The listener is closed");
        handle = fHandle;
        ++fAccepting;
    }
    // Its destructor runs on every way out, exceptions included, so the count stays right. The
    // last call to leave a closed listener closes the descriptor.
    struct TLeave {
        TQxTCPListener& L;
        ~TLeave() {
            std::lock_guard<std::mutex> g(L.fLock);
            if (--L.fAccepting == 0 && L.fClosed && L.fHandle >= 0) {
                ::close(L.fHandle);
                L.fHandle = -1;
            }
        }
    } leave{*this};
    const auto closed = [this] {
        std::lock_guard<std::mutex> g(fLock);
        return fClosed;
    };
    for (;;) {
        if (closed()) throw ETCPDisconnected(u"The listener is closed");
        pollfd pfd{handle, POLLIN, 0};
        const int r = ::poll(&pfd, 1, ATimeout);
        if (r < 0 && errno == EINTR) continue;
        // Nobody connected in time, which is an ordinary result and not an error.
        if (r == 0) return nullptr;
        // Tested again because the shutdown in Close also makes poll report the descriptor as
        // ready.
        if (closed()) throw ETCPDisconnected(u"The listener is closed");
        // The close-on-exec flag keeps a started child program from inheriting the connection.
        const int fd = ::accept4(handle, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            // The peer may give up between poll and accept4; the loop then waits for the next one
            // with the full timeout.
            if (err == EINTR || err == EAGAIN || err == ECONNABORTED) continue;
            // a listener shut down or closed answers these; anything else leaves it able to accept later
            if (err == EINVAL || err == EBADF || err == ENOTSOCK || closed())
                throw ETCPDisconnected(u"The listener stopped: " + ErrnoText(err));
            // Running out of descriptors ends here, for example; a caller can tell it from a
            // closed listener by the exception type and try again.
            throw ETCPAcceptFailed(u"Cannot accept a connection: " + ErrnoText(err));
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return IPtr<TQxTCPSocket>(new TQxTCPSocket(fd));
    }
}

// A null socket gives a writer that only collects values in memory.
IPtr<IQxTCPWriter> NewTCPWriter(const IPtr<TQxTCPSocket>& ASocket) { return MakeIntf<IQxTCPWriter, TTCPWriter>(ASocket); }

TBytes TCPWriterPayload(const IPtr<IQxTCPWriter>& AWriter) {
    // Works only for writers made by NewTCPWriter, as it needs the class behind the interface.
    auto* w = dynamic_cast<TTCPWriter*>(AWriter.get());
    QX_ASSERT(w);
    return w->Payload();
}

// ARecvTimeout limits the pauses within a frame, in milliseconds; the wait for its first byte is
// not limited.
IPtr<IQxTCPReader> NewTCPReader(const IPtr<TQxTCPSocket>& ASocket, Integer ARecvTimeout) {
    return MakeIntf<IQxTCPReader, TTCPReader>(ASocket, ARecvTimeout);
}

// Takes the payload without the 4-byte header, just as TCPWriterPayload returns it.
IPtr<IQxTCPReader> NewTCPMemoryReader(const TBytes& APayload) { return MakeIntf<IQxTCPReader, TTCPReader>(APayload); }
