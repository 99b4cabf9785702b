/*
 * Drops the line break after an XML declaration from output streamed to a target. Write gathers
 * the first bytes until FindDeclarationBreak can give a final answer, then sends them on, and
 * later writes go straight to the target. Finish must follow the last write, since output too
 * short to decide would otherwise stay held back.
 */
#include "xmlengine/uRtladomxmldomStreams.h"

#include "platform/rtl/SysUtils.h"

TDeclarationBreak FindDeclarationBreak(const uint8_t* bytes, size_t size, bool complete, size_t& headEnd,
                                       size_t& restStart) {
    // a byte order mark needs up to 3 bytes to be told
    if (!complete && size < 4) return dbMore;
    size_t unit = 1, lowFirst = 1, start = 0;
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        unit = 2;
        start = 2;
    } else if (size >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        unit = 2;
        lowFirst = 0;
        start = 2;
    } else if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        start = 3;
    }
    // -1: not an ASCII character; -2: beyond the bytes there are
    auto charAt = [&](size_t pos) -> int {
        // Past the end, complete input gives -1, which leads to dbNone, while partial input gives
        // -2, so the caller waits.
        if (pos + unit > size) return complete ? -1 : -2;
        if (unit == 1) return bytes[pos];
        const uint8_t lo = lowFirst ? bytes[pos] : bytes[pos + 1];
        const uint8_t hi = lowFirst ? bytes[pos + 1] : bytes[pos];
        return hi ? -1 : lo;
    };
    const int c0 = charAt(start), c1 = charAt(start + unit);
    if (c0 == -2 || (c0 == '<' && c1 == -2)) return dbMore;
    if (c0 != '<' || c1 != '?') return dbNone;
    for (size_t pos = start;; pos += unit) {
        const int c = charAt(pos);
        if (c == -2) return dbMore;
        if (c < 0) return dbNone;
        if (c != '?') continue;
        const int c2 = charAt(pos + unit);
        if (c2 == -2) return dbMore;
        if (c2 != '>') continue;
        // For "<?xml?>\r\n<a>" without a byte order mark, pos is 5, so headEnd becomes 7 and
        // restStart 9.
        size_t after = pos + 2 * unit, skip = 0;
        const int a0 = charAt(after);
        if (a0 == -2) return dbMore;
        if (a0 == '\r') {
            skip += unit;
            // The "\n" of a "\r\n" pair may come in the next write; deciding now would let it
            // through.
            if (charAt(after + skip) == -2) return dbMore;
        }
        if (charAt(after + skip) == '\n') skip += unit;
        if (skip == 0) return dbNone;
        headEnd = after;
        restStart = after + skip;
        return dbFound;
    }
}

Int64 TDeclarationBreakFilter::Read(void*, Int64) { throw EReadError(u"Stream read error"); }

Int64 TDeclarationBreakFilter::Write(const void* buffer, Int64 count) {
    if (count <= 0) return 0;
    const auto* b = static_cast<const uint8_t*>(buffer);
    // Counts bytes taken in, including held ones and the dropped break, so Seek and Size can
    // exceed what the target received.
    fWritten += count;
    if (fDecided) {
        fTarget->WriteBuffer(b, count);
    } else {
        fHead.insert(fHead.end(), b, b + count);
        Decide(false);
    }
    return count;
}

Int64 TDeclarationBreakFilter::Seek(Int64 offset, TSeekOrigin origin) {
    if (offset != 0 || origin != soCurrent) throw EStreamError(u"Stream seek error");
    return fWritten;
}

void TDeclarationBreakFilter::Finish() {
    if (!fDecided) Decide(true);
}

void TDeclarationBreakFilter::Decide(bool complete) {
    size_t headEnd = 0, restStart = 0;
    switch (FindDeclarationBreak(fHead.data(), fHead.size(), complete, headEnd, restStart)) {
    // The bytes stay in fHead, and the next write searches them again from the start.
    case dbMore: return;
    case dbFound:
        fTarget->WriteBuffer(fHead.data(), static_cast<Int64>(headEnd));
        if (restStart < fHead.size())
            fTarget->WriteBuffer(fHead.data() + restStart, static_cast<Int64>(fHead.size() - restStart));
        break;
    case dbNone:
        if (!fHead.empty()) fTarget->WriteBuffer(fHead.data(), static_cast<Int64>(fHead.size()));
        break;
    }
    fDecided = true;
    fHead.clear();
    fHead.shrink_to_fit();
}
