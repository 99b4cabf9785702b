#include "platform/rtl/Filer.h"

#include <algorithm>
#include <cstring>

TFiler::TFiler(TStream* stream, Integer bufSize) : fStream(stream) {
    QX_ASSERT(stream != nullptr);
    QX_ASSERT(bufSize > 0);
    fBuffer.resize(static_cast<size_t>(bufSize));
}

// ---- TReader

TReader::~TReader() {
    try {
        FlushBuffer();
    } catch (...) {
        // a stream that cannot seek back keeps its read-ahead position
    }
}

void TReader::FillBuffer() {
    const Int64 n = fStream->Read(fBuffer.data(), static_cast<Int64>(fBuffer.size()));
    if (n <= 0) throw EReadError(u"Stream read error");
    fBufPos = 0;
    fBufEnd = static_cast<Integer>(n);
}

void TReader::Read(void* buffer, Int64 count) {
    auto* out = static_cast<uint8_t*>(buffer);
    while (count > 0) {
        if (fBufPos == fBufEnd) FillBuffer();
        const Int64 n = std::min<Int64>(count, fBufEnd - fBufPos);
        std::memcpy(out, fBuffer.data() + fBufPos, static_cast<size_t>(n));
        fBufPos += static_cast<Integer>(n);
        out += n;
        count -= n;
    }
}

Int64 TReader::Position() { return fStream->Position() - (fBufEnd - fBufPos); }

void TReader::SetPosition(Int64 value) {
    fStream->SetPosition(value);
    fBufPos = 0;
    fBufEnd = 0;
}

void TReader::FlushBuffer() {
    if (fBufEnd != fBufPos) fStream->Seek(static_cast<Int64>(fBufPos) - fBufEnd, soCurrent);
    fBufPos = 0;
    fBufEnd = 0;
}

// ---- TWriter

TWriter::~TWriter() {
    try {
        FlushBuffer();
    } catch (...) {
        // destructors cannot raise; FlushBuffer is the place to learn about a failure
    }
}

void TWriter::Write(const void* buffer, Int64 count) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        if (fBufPos == static_cast<Integer>(fBuffer.size())) FlushBuffer();
        const Int64 n = std::min<Int64>(count, static_cast<Int64>(fBuffer.size()) - fBufPos);
        std::memcpy(fBuffer.data() + fBufPos, in, static_cast<size_t>(n));
        fBufPos += static_cast<Integer>(n);
        in += n;
        count -= n;
    }
}

Int64 TWriter::Position() { return fStream->Position() + fBufPos; }

void TWriter::SetPosition(Int64 value) {
    FlushBuffer();
    fStream->SetPosition(value);
}

void TWriter::FlushBuffer() {
    const Integer n = fBufPos;
    fBufPos = 0;
    if (n > 0) fStream->WriteBuffer(fBuffer.data(), n);
}
