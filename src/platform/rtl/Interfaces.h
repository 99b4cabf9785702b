// GUIDs, the reference-counted interface root, its smart pointer and the interfaced object base.
#pragma once

#include <atomic>
#include <utility>

#include "platform/rtl/System.h"

struct TGUID {
    uint32_t D1 = 0;
    uint16_t D2 = 0;
    uint16_t D3 = 0;
    uint8_t D4[8] = {0, 0, 0, 0, 0, 0, 0, 0};

    constexpr bool operator==(const TGUID& o) const {
        if (D1 != o.D1 || D2 != o.D2 || D3 != o.D3) return false;
        for (int i = 0; i < 8; ++i)
            if (D4[i] != o.D4[i]) return false;
        return true;
    }
    constexpr bool operator!=(const TGUID& o) const { return !(*this == o); }
    bool operator<(const TGUID& o) const; // byte order of the fields, for ordered containers
    bool IsEmpty() const { return *this == TGUID{}; }
    static TGUID Empty() { return TGUID{}; }
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case hexadecimal.
String GUIDToString(const TGUID& g);
// Reads the braced form; raises EConvertError for any other text.
TGUID StringToGUID(const String& s);
// A new random (version 4) GUID.
TGUID CreateGUID();

// Builds a GUID constant from its braced text at compile time: QX_GUID("{...}").
constexpr uint8_t QxHexDigit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 0;
}
constexpr uint32_t QxHexAt(const char* s, int pos, int digits) {
    uint32_t v = 0;
    for (int i = 0; i < digits; ++i) v = (v << 4) | QxHexDigit(s[pos + i]);
    return v;
}
constexpr TGUID QxGuid(const char* s) {
    // s = "{8-4-4-4-12}"
    TGUID g{};
    g.D1 = QxHexAt(s, 1, 8);
    g.D2 = static_cast<uint16_t>(QxHexAt(s, 10, 4));
    g.D3 = static_cast<uint16_t>(QxHexAt(s, 15, 4));
    g.D4[0] = static_cast<uint8_t>(QxHexAt(s, 20, 2));
    g.D4[1] = static_cast<uint8_t>(QxHexAt(s, 22, 2));
    for (int i = 0; i < 6; ++i) g.D4[2 + i] = static_cast<uint8_t>(QxHexAt(s, 25 + 2 * i, 2));
    return g;
}

// The interface root. Every interface derives from it and names its GUID as a static IID.
class IInterface {
public:
    static constexpr TGUID IID = QxGuid("{00000000-0000-0000-C000-000000000046}");
    virtual HRESULT QueryInterface(const TGUID& iid, void** obj) = 0;
    virtual Integer _AddRef() = 0;
    virtual Integer _Release() = 0;

protected:
    ~IInterface() = default; // released through _Release only
};

// Declares the GUID of an interface: QX_INTERFACE_ID("{...}") inside the interface body.
#define QX_INTERFACE_ID(text) static constexpr TGUID IID = QxGuid(text);

// Intrusive reference to an interface (or any class with _AddRef/_Release).
template <class T> class IPtr {
public:
    IPtr() noexcept = default;
    IPtr(std::nullptr_t) noexcept {}
    IPtr(T* p) noexcept : fPtr(p) {
        if (fPtr) fPtr->_AddRef();
    }
    IPtr(const IPtr& o) noexcept : IPtr(o.fPtr) {}
    IPtr(IPtr&& o) noexcept : fPtr(std::exchange(o.fPtr, nullptr)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    IPtr(const IPtr<U>& o) noexcept : IPtr(static_cast<T*>(o.get())) {}
    ~IPtr() { reset(); }

    IPtr& operator=(const IPtr& o) noexcept { // NOLINT(bugprone-unhandled-self-assignment): copy and swap
        IPtr(o).swap(*this);
        return *this;
    }
    IPtr& operator=(IPtr&& o) noexcept {
        IPtr(std::move(o)).swap(*this);
        return *this;
    }
    IPtr& operator=(std::nullptr_t) noexcept {
        reset();
        return *this;
    }
    void reset() noexcept {
        if (T* p = std::exchange(fPtr, nullptr)) p->_Release();
    }
    void swap(IPtr& o) noexcept { std::swap(fPtr, o.fPtr); }
    // Takes over a reference already counted (from QueryInterface).
    static IPtr Attach(T* p) noexcept {
        IPtr r;
        r.fPtr = p;
        return r;
    }
    T* get() const noexcept { return fPtr; }
    T* operator->() const noexcept { return fPtr; }
    T& operator*() const noexcept { return *fPtr; }
    explicit operator bool() const noexcept { return fPtr != nullptr; }
    bool operator==(const IPtr& o) const noexcept { return fPtr == o.fPtr; }
    bool operator==(std::nullptr_t) const noexcept { return fPtr == nullptr; }

private:
    T* fPtr = nullptr;
};

// Asks an interface for another one by its IID; the result is empty when it is not supported.
template <class U, class T> IPtr<U> Supports(const IPtr<T>& src) {
    if (!src) return {};
    void* out = nullptr;
    if (src->QueryInterface(U::IID, &out) != S_OK || !out) return {};
    return IPtr<U>::Attach(static_cast<U*>(out));
}
template <class U, class T> bool Supports(const IPtr<T>& src, IPtr<U>& out) {
    out = Supports<U>(src);
    return static_cast<bool>(out);
}

// Identity of an object behind an interface: compares the IInterface answers.
template <class A, class B> bool SameObject(const IPtr<A>& a, const IPtr<B>& b) {
    return Supports<IInterface>(a).get() == Supports<IInterface>(b).get();
}

// Finds one of the listed interfaces on an object: QxFindInterface<IFoo, IBar>(this, iid, obj).
template <class... Intfs, class Obj> bool QxFindInterface(Obj* self, const TGUID& iid, void** obj) {
    bool found = false;
    ((!found && iid == Intfs::IID ? (*obj = static_cast<Intfs*>(self), found = true) : false), ...);
    return found;
}

// Reference-counted object base: the count starts at 0 and the object frees itself at 0.
// Derived classes list their interfaces by overriding GetInterface (QX_INTERFACES helps).
class TInterfacedObject : public TObject, public IInterface {
    QX_CLASS(TInterfacedObject, TObject)
public:
    TInterfacedObject() = default;
    TInterfacedObject(const TInterfacedObject&) = delete;
    TInterfacedObject& operator=(const TInterfacedObject&) = delete;

    HRESULT QueryInterface(const TGUID& iid, void** obj) override {
        *obj = nullptr;
        if (GetInterface(iid, obj)) {
            static_cast<IInterface*>(*obj)->_AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    Integer _AddRef() override { return ++fRefCount; }
    Integer _Release() override {
        const Integer r = --fRefCount;
        if (r == 0) delete this;
        return r;
    }
    Integer RefCount() const { return fRefCount.load(); }
    ~TInterfacedObject() override = default;

protected:
    virtual bool GetInterface(const TGUID& iid, void** obj) {
        if (iid == IInterface::IID) {
            *obj = static_cast<IInterface*>(this);
            return true;
        }
        return false;
    }

    std::atomic<Integer> fRefCount{0};
};

// Inside a class derived from an interfaced base: QX_INTERFACES(Base, IFoo, IBar).
// It also forwards the IInterface methods so that they serve every interface the class lists.
#define QX_INTERFACES(BaseClass, ...)                                                                       \
public:                                                                                                     \
    HRESULT QueryInterface(const TGUID& iid, void** obj) override { return BaseClass::QueryInterface(iid, obj); } \
    Integer _AddRef() override { return BaseClass::_AddRef(); }                                             \
    Integer _Release() override { return BaseClass::_Release(); }                                           \
                                                                                                            \
protected:                                                                                                  \
    bool GetInterface(const TGUID& iid, void** obj) override {                                              \
        return QxFindInterface<__VA_ARGS__>(this, iid, obj) || BaseClass::GetInterface(iid, obj);            \
    }                                                                                                       \
                                                                                                            \
private:

// Makes a new reference-counted object and hands it out as the interface I.
template <class I, class T, class... Args> IPtr<I> MakeIntf(Args&&... args) {
    return IPtr<I>(static_cast<I*>(new T(std::forward<Args>(args)...)));
}
