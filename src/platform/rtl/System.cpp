/*
 * Converts UTF-16 text to and from UTF-8, offers substring and search with 1-based positions, and
 * names live objects by number. A handle is issued on the first request, recorded in one
 * process-wide table under its lock, and removed when the object is destroyed. Looking a handle up
 * tries the calling thread's last answer first and goes to the locked table only when that answer
 * is for another handle or a drop has happened since.
 */
#include "platform/rtl/System.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

std::string ToUtf8(StringView s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        uint32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half of the pair carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) +
            // 0x200 = 0x1F600. The extra step of i keeps the low half from being read again as a
            // lone surrogate.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD; // lone surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

String FromUtf8(std::string_view s) {
    String out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        const uint8_t b = static_cast<uint8_t>(s[i]);
        uint32_t c = 0xFFFD;
        size_t len = 1;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            len = 4;
        }
        if (len > 1) {
            bool ok = i + len <= n;
            // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
            // E2 82 AC starts with 2 and ends as 0x20AC.
            uint32_t v = b & (0xFF >> (len + 1));
            for (size_t k = 1; ok && k < len; ++k) {
                const uint8_t cb = static_cast<uint8_t>(s[i + k]);
                if ((cb & 0xC0) != 0x80) ok = false;
                else v = (v << 6) | (cb & 0x3F);
            }
            // The smallest value each length may carry, which refuses overlong forms: C0 80
            // decodes to 0, below 0x80, and comes out as two replacement characters.
            static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
            if (ok && v >= minimum[len] && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
                c = v;
            } else {
                len = 1; // malformed: one replacement character per bad byte
                c = 0xFFFD;
            }
        }
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<Char>(0xD800 + (c >> 10));
            out += static_cast<Char>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<Char>(c);
        }
        i += len;
    }
    return out;
}

String AsciiToString(std::string_view s) {
    String out(s.size(), u'\0');
    // The unsigned cast stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (size_t i = 0; i < s.size(); ++i) out[i] = static_cast<unsigned char>(s[i]);
    return out;
}

String Copy(const String& s, Integer index, Integer count) {
    // Raising the index does not shorten the count: Copy of "abc" from 0 for 2 gives "ab".
    if (index < 1) index = 1;
    if (count <= 0 || index > Length(s)) return String();
    const size_t start = static_cast<size_t>(index - 1);
    return s.substr(start, static_cast<size_t>(count));
}

Integer Pos(StringView sub, StringView s, Integer offset) {
    if (sub.empty() || offset < 1 || offset > static_cast<Integer>(s.size())) return 0;
    const size_t p = s.find(sub, static_cast<size_t>(offset - 1));
    // The position counts from the start of s, not from the offset: "b" in "abcb" from 3 gives 4.
    return p == StringView::npos ? 0 : static_cast<Integer>(p) + 1;
}

// ---- Object handles --------------------------------------------------------------------------------------


namespace {

struct THandleTable {
    std::mutex Lock;
    std::unordered_map<Int64, const TObject*> Live;
    // far from the small numbers that values hold for other reasons, and never reused
    Int64 Next = Int64{1} << 40;
    // raised on every drop: a thread's last answer stands while it is unchanged
    std::atomic<uint64_t> Drops{0};
};

// A thread's last answer: scripts ask for the same object again and again, and the lock is the cost.
struct THandleTableLastHit {
    Int64 Handle = 0;
    const TObject* Object = nullptr;
    uint64_t Drops = 0;
};
thread_local THandleTableLastHit tHandleTableLastHit;

// Never destroyed: objects that outlive static destruction still drop their handles.
THandleTable& Handles() {
    static THandleTable* table = new THandleTable();
    return *table;
}

} // namespace

Int64 TObject::QxHandle() const {
    if (const Int64 h = fQxHandle.load(std::memory_order_acquire)) return h;
    THandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.Lock);
    // Read again under the lock, since another thread may have issued the number after the first
    // check.
    Int64 h = fQxHandle.load(std::memory_order_relaxed);
    if (h == 0) {
        h = t.Next++;
        t.Live.emplace(h, this);
        // Stored after the table entry exists, so a number seen by the lock-free check above can
        // already be looked up.
        fQxHandle.store(h, std::memory_order_release);
    }
    return h;
}

TObject* TObject::QxFromHandle(Int64 AHandle) {
    if (AHandle == 0) return nullptr;
    THandleTable& t = Handles();
    THandleTableLastHit& last = tHandleTableLastHit;
    // The initial entry has handle 0, which was answered above, so it never matches here.
    if (last.Handle == AHandle && last.Drops == t.Drops.load(std::memory_order_acquire))
        return const_cast<TObject*>(last.Object);
    std::lock_guard<std::mutex> lock(t.Lock);
    auto it = t.Live.find(AHandle);
    if (it == t.Live.end()) return nullptr;
    // handles are never reused: the answer holds until some object drops its handle
    last = {AHandle, it->second, t.Drops.load(std::memory_order_relaxed)};
    return const_cast<TObject*>(it->second);
}

void TObject::QxDropHandle() const noexcept {
    THandleTable& t = Handles();
    std::lock_guard<std::mutex> lock(t.Lock);
    t.Live.erase(fQxHandle.load(std::memory_order_relaxed));
    // One drop makes the remembered answers of all threads stale, whichever object they name; each
    // then looks in the table again.
    t.Drops.fetch_add(1, std::memory_order_release);
    fQxHandle.store(0, std::memory_order_relaxed);
}
