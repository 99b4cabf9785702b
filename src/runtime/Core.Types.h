// A small functional toolkit: immutable vectors, optional and either values, pairs, lazily computed
// values, debounced procedures and the unit type. Value types are plain records copied by value.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/rtl/SysUtils.h"

namespace Core::Types {

// The unit type, for functions that return nothing.
struct TVoid {
    bool operator==(const TVoid&) const { return true; }
    bool operator<(const TVoid&) const { return false; }
    bool operator>(const TVoid&) const { return false; }
};

// TProcRef<> takes nothing, TProcRef<T> one argument of type T.
template <class... T> using TProcRef = std::function<void(T...)>;
template <class T, class R> using TFuncRef = std::function<R(T)>;
// Computes a value without arguments.
template <class T> using TFuncRef0 = std::function<T()>;

// An immutable array value; copies share the array.
template <class T> class TVec {
public:
    TVec() = default;

    class TEnumerator {
    public:
        explicit TEnumerator(std::shared_ptr<const std::vector<T>> AItems) : fItems(std::move(AItems)) {}
        bool MoveNext() {
            if (fIndex + 1 < Count()) {
                ++fIndex;
                return true;
            }
            return false;
        }
        T GetCurrent() const { return (*fItems)[fIndex]; }

    private:
        Integer Count() const { return fItems ? static_cast<Integer>(fItems->size()) : 0; }
        std::shared_ptr<const std::vector<T>> fItems;
        Integer fIndex = -1;
    };

    // A vector sharing AItems.
    static TVec Create(std::shared_ptr<const std::vector<T>> AItems) {
        TVec v;
        v.fItems = std::move(AItems);
        return v;
    }
    // A vector over a copy of every element, in order.
    static TVec FromArray(std::initializer_list<T> AItems) { return FromArray(std::vector<T>(AItems)); }
    static TVec FromArray(const std::vector<T>& AItems) {
        return Create(std::make_shared<const std::vector<T>>(AItems));
    }

    Integer GetCount() const { return fItems ? static_cast<Integer>(fItems->size()) : 0; }
    // A checked read: an index outside 0..Count-1 raises the argument-out-of-range error.
    T GetItem(Integer AIndex) const {
        if (AIndex < 0 || AIndex >= GetCount()) throw EArgumentOutOfRangeException(u"Argument out of range");
        return (*fItems)[AIndex];
    }
    TEnumerator GetEnumerator() const { return TEnumerator(fItems); }

    // Range-for over the items.
    auto begin() const { return fItems ? fItems->begin() : Empty().begin(); }
    auto end() const { return fItems ? fItems->end() : Empty().end(); }

private:
    static const std::vector<T>& Empty() {
        static const std::vector<T> e;
        return e;
    }
    std::shared_ptr<const std::vector<T>> fItems;
};

class Vec {
public:
    Vec() = delete;
    // False at the first item for which APredicate is false; an empty vector gives true.
    template <class T> static bool All(const TVec<T>& AVec, const TFuncRef<T, bool>& APredicate) {
        for (const T& item : AVec)
            if (!APredicate(item)) return false;
        return true;
    }
    // True at the first item for which APredicate is true; an empty vector gives false.
    template <class T> static bool Any(const TVec<T>& AVec, const TFuncRef<T, bool>& APredicate) {
        for (const T& item : AVec)
            if (APredicate(item)) return true;
        return false;
    }
    static bool All(const TVec<bool>& AVec) {
        return All<bool>(AVec, [](bool b) { return b; });
    }
    static bool Any(const TVec<bool>& AVec) {
        return Any<bool>(AVec, [](bool b) { return b; });
    }
};

template <class T> struct TMaybe {
    bool fIsJust = false;
    T fValue{};

    static TMaybe Create(bool AIsNothing, const T& AValue) { return TMaybe{!AIsNothing, AValue}; }
    bool GetIsNothing() const { return !fIsJust; }
    bool GetIsJust() const { return fIsJust; }
};

class Maybe {
public:
    Maybe() = delete;
    template <class T> static TMaybe<T> Just(const T& AValue) { return TMaybe<T>::Create(false, AValue); }
    template <class T> static TMaybe<T> Nothing() { return TMaybe<T>::Create(true, T()); }
};

// Holds either a left value or a right value; TEither<String, TVoid> carries an error text or nothing.
template <class L, class R> struct TEither {
    bool fIsLeft = false;
    L fLeft{};
    R fRight{};

    static TEither Create(bool AIsLeft, const L& ALeft, const R& ARight) { return TEither{AIsLeft, ALeft, ARight}; }
    static TEither FromLeft(const L& ALeft) { return Create(true, ALeft, R()); }
    static TEither FromRight(const R& ARight) { return Create(false, L(), ARight); }
    bool GetIsRight() const { return !fIsLeft; }
};

class Either {
public:
    Either() = delete;
    template <class L, class R> static TEither<L, R> Left(const L& ALeft) { return TEither<L, R>::FromLeft(ALeft); }
    template <class L, class R> static TEither<L, R> Right(const R& ARight) {
        return TEither<L, R>::FromRight(ARight);
    }
};

// The framework's own pair (not the platform dictionary's).
template <class K, class V> struct TPair {
    K fFirst{};
    V fSecond{};

    static TPair Create(const K& AFirst, const V& ASecond) { return TPair{AFirst, ASecond}; }
};

// A value computed on first demand and kept. Not guarded: one thread at a time.
template <class T> class TThunk {
public:
    static TThunk Create(TFuncRef0<T> AFunc) {
        TThunk t;
        t.fFunc = std::move(AFunc);
        t.fValue = Maybe::Nothing<T>();
        return t;
    }
    // A failing computation leaves the cache empty, so the next call computes again.
    T GetValue() {
        if (fValue.GetIsNothing()) fValue = Maybe::Just<T>(fFunc());
        return fValue.fValue;
    }

private:
    TFuncRef0<T> fFunc;
    TMaybe<T> fValue;
};

class Thunk {
public:
    Thunk() = delete;
    template <class T> static TThunk<T> Create(TFuncRef0<T> AFunc) { return TThunk<T>::Create(std::move(AFunc)); }
};

class Func {
public:
    Func() = delete;
    // Runs AProc only when AInterval milliseconds have passed since creation or since the end of the last
    // run; calls in between are dropped. Not guarded: one thread at a time.
    static TProcRef<> Debounce(TProcRef<> AProc, Cardinal AInterval);
    // The same with the millisecond tick counter given.
    static TProcRef<> Debounce(TProcRef<> AProc, Cardinal AInterval, std::function<Cardinal()> ATickCount);
};

} // namespace Core::Types
