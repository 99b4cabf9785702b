// Small shared types of the run-time library: enumerations, points, sizes and rectangles.
#pragma once

#include <cstdint>

// What a sorted list does with a duplicate.
enum TDuplicates { dupIgnore, dupAccept, dupError };

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    constexpr TPoint() = default;
    constexpr TPoint(int32_t x, int32_t y) : X(x), Y(y) {}
    constexpr bool operator==(const TPoint&) const = default;
    constexpr TPoint operator+(const TPoint& o) const { return {X + o.X, Y + o.Y}; }
    constexpr TPoint operator-(const TPoint& o) const { return {X - o.X, Y - o.Y}; }
};

struct TSize {
    int32_t cx = 0;
    int32_t cy = 0;
    constexpr bool operator==(const TSize&) const = default;
};

// Left and top belong to the rectangle, right and bottom do not.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;
    constexpr TRect() = default;
    constexpr TRect(int32_t l, int32_t t, int32_t r, int32_t b) : Left(l), Top(t), Right(r), Bottom(b) {}
    constexpr TRect(const TPoint& tl, const TPoint& br) : Left(tl.X), Top(tl.Y), Right(br.X), Bottom(br.Y) {}
    constexpr bool operator==(const TRect&) const = default;
    constexpr int32_t Width() const { return Right - Left; }
    constexpr int32_t Height() const { return Bottom - Top; }
    constexpr TPoint TopLeft() const { return {Left, Top}; }
    constexpr TPoint BottomRight() const { return {Right, Bottom}; }
    // Empty as the platform counts it: no area (a reversed rectangle is empty too).
    constexpr bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    constexpr bool Contains(const TPoint& p) const {
        return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom;
    }
    constexpr void Offset(int32_t dx, int32_t dy) {
        Left += dx;
        Right += dx;
        Top += dy;
        Bottom += dy;
    }
    constexpr void Inflate(int32_t dx, int32_t dy) {
        Left -= dx;
        Right += dx;
        Top -= dy;
        Bottom += dy;
    }
    constexpr void SetWidth(int32_t w) { Right = Left + w; }
    constexpr void SetHeight(int32_t h) { Bottom = Top + h; }
};

constexpr TPoint Point(int32_t x, int32_t y) { return {x, y}; }
constexpr TRect Rect(int32_t l, int32_t t, int32_t r, int32_t b) { return {l, t, r, b}; }
constexpr TRect Bounds(int32_t l, int32_t t, int32_t w, int32_t h) { return {l, t, l + w, t + h}; }
// The rectangle that stands for "no rectangle".
constexpr TRect UnsetRect{-1, -1, -1, -1};

constexpr bool IsRectEmpty(const TRect& r) { return r.IsEmpty(); }
constexpr bool PtInRect(const TRect& r, const TPoint& p) { return r.Contains(p); }
constexpr bool EqualRect(const TRect& a, const TRect& b) { return a == b; }
constexpr bool OffsetRect(TRect& r, int32_t dx, int32_t dy) {
    r.Offset(dx, dy);
    return true;
}
constexpr bool InflateRect(TRect& r, int32_t dx, int32_t dy) {
    r.Inflate(dx, dy);
    return true;
}
// The common part; empty rectangles give (0, 0, 0, 0) and the answer false.
constexpr bool IntersectRect(TRect& dst, const TRect& a, const TRect& b) {
    TRect r{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
            a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
    if (r.IsEmpty()) {
        dst = TRect();
        return false;
    }
    dst = r;
    return true;
}
// The smallest rectangle holding both; an empty one takes no part.
constexpr bool UnionRect(TRect& dst, const TRect& a, const TRect& b) {
    if (a.IsEmpty()) {
        dst = b.IsEmpty() ? TRect() : b;
        return !b.IsEmpty();
    }
    if (b.IsEmpty()) {
        dst = a;
        return true;
    }
    dst = TRect{a.Left < b.Left ? a.Left : b.Left, a.Top < b.Top ? a.Top : b.Top,
                a.Right > b.Right ? a.Right : b.Right, a.Bottom > b.Bottom ? a.Bottom : b.Bottom};
    return true;
}
constexpr bool IntersectsRect(const TRect& a, const TRect& b) {
    TRect r;
    return IntersectRect(r, a, b);
}
// Centre of the rectangle, halves rounded toward zero.
constexpr TPoint CenterPoint(const TRect& r) { return {r.Left + r.Width() / 2, r.Top + r.Height() / 2}; }

// Number * Numerator / Denominator through 64 bits, rounded half away from zero; -1 for a zero Denominator
// or a result outside 32 bits.
constexpr int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    int64_t p = static_cast<int64_t>(number) * numerator;
    int64_t d = denominator;
    bool neg = (p < 0) != (d < 0);
    uint64_t ap = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
    uint64_t ad = d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
    uint64_t q = (ap + ad / 2) / ad;
    if (q > 0x7FFFFFFFull + (neg ? 1 : 0)) return -1;
    return neg ? static_cast<int32_t>(-static_cast<int64_t>(q)) : static_cast<int32_t>(q);
}
