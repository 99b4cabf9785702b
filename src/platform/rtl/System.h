// Basic types of the run-time library: text, integers, the object root and class records.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using Char = char16_t;
using String = std::u16string;
using StringView = std::u16string_view;
using AnsiChar = char;
using RawByteString = std::string; // bytes of a text in some code page

using Integer = int32_t;
using Cardinal = uint32_t;
using Int64 = int64_t;
using UInt64 = uint64_t;
using Word = uint16_t;
using Byte = uint8_t;
using ShortInt = int8_t;
using SmallInt = int16_t;
using Double = double;
using Single = float;
using Extended = double;
using NativeInt = intptr_t;
using NativeUInt = uintptr_t;
using TDateTime = double; // days since 1899-12-30, time as the fraction
using Currency = int64_t; // 1/10000 units
using TBytes = std::vector<uint8_t>;
using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);

constexpr Char PathDelim = u'/';
constexpr Char DriveDelim = u'\0';
constexpr Char PathSep = u':';
inline const String sLineBreak = u"\r\n";

// UTF-8 only at the operating-system boundary (paths, environment, console).
std::string ToUtf8(StringView s);
String FromUtf8(std::string_view s);
// ASCII literal to String (for messages built from char literals).
String AsciiToString(std::string_view s);

inline Integer Length(const String& s) { return static_cast<Integer>(s.size()); }
// Copy(S, Index, Count) with 1-based Index; out-of-range parts are clipped.
String Copy(const String& s, Integer index, Integer count = 0x7FFFFFFF);
// Position of Sub in S from Offset, 1-based, 0 when absent or Sub empty.
Integer Pos(StringView sub, StringView s, Integer offset = 1);

class TObject;
struct TPublishedInfo;

// Class record: the class reference of the object model. Names are the classes' exact names.
// Published answers the published-property table of the class (platform/rtl/TypInfo.h): the class's own
// when it declares one (QX_PUBLISHED), else the nearest ancestor's, else null.
struct TClassInfo {
    const char16_t* Name;
    const TClassInfo* Parent;
    const TPublishedInfo* (*Published)();
    bool InheritsFrom(const TClassInfo& other) const {
        for (const TClassInfo* c = this; c; c = c->Parent)
            if (c == &other) return true;
        return false;
    }
};
using TClass = const TClassInfo*;

// Declares the class record of a class: QX_CLASS(TFoo, TObject) inside the class body.
#define QX_CLASS(Name, ParentName)                                                                          \
public:                                                                                                     \
    static const TClassInfo& StaticClassInfo() {                                                            \
        static const TClassInfo info{u## #Name, &ParentName::StaticClassInfo(), &Name::QxPublishedInfo};     \
        return info;                                                                                        \
    }                                                                                                       \
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }                              \
                                                                                                            \
private:

// Declares that the class publishes properties: QX_PUBLISHED inside the class body, and the table itself
// (TObject's QxPublish, platform/rtl/TypInfo.h) in the class's unit.
#define QX_PUBLISHED                                                                                        \
public:                                                                                                     \
    static const TPublishedInfo* QxPublishedInfo();                                                         \
                                                                                                            \
private:

class TObject {
public:
    TObject() = default;
    // a copy is another object: it gets a handle of its own when asked
    TObject(const TObject&) noexcept {}
    TObject& operator=(const TObject&) noexcept { return *this; }
    virtual ~TObject() {
        if (fQxHandle.load(std::memory_order_relaxed) != 0) QxDropHandle();
    }

    // The number that names this object in values (variants, parameters, scripts) while it lives; issued
    // on the first call, never reused, never the object's address. QxFromHandle answers the live object
    // of a handle, nil for 0, a number no object was given, or an object that is gone.
    Int64 QxHandle() const;
    static TObject* QxFromHandle(Int64 AHandle);

    static const TClassInfo& StaticClassInfo() {
        static const TClassInfo info{u"TObject", nullptr, &TObject::QxPublishedInfo};
        return info;
    }
    static const TPublishedInfo* QxPublishedInfo() { return nullptr; }
    virtual const TClassInfo& ClassInfo() const { return StaticClassInfo(); }
    TClass ClassType() const { return &ClassInfo(); }
    String ClassName() const { return ClassInfo().Name; }
    bool InheritsFrom(const TClassInfo& c) const { return ClassInfo().InheritsFrom(c); }
    template <class T> bool Is() const { return InheritsFrom(T::StaticClassInfo()); }

private:
    void QxDropHandle() const noexcept;
    mutable std::atomic<Int64> fQxHandle{0};
};

// Frees an object and clears the reference.
template <class T> inline void FreeAndNil(T*& obj) {
    T* p = obj;
    obj = nullptr;
    delete p;
}
