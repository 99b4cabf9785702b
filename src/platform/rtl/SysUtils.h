// Exceptions, assertions and the argument record of the formatting routines.
#pragma once

#include <exception>
#include <initializer_list>
#include <string>

#include "platform/rtl/System.h"

// The exception root. Message is the text shown or logged.
class Exception : public std::exception, public TObject {
    QX_CLASS(Exception, TObject)
public:
    explicit Exception(const String& msg = String()) : fMessage(msg) {}
    const String& Message() const { return fMessage; }
    void SetMessage(const String& msg) {
        fMessage = msg;
        fWhat.clear();
    }
    const char* what() const noexcept override;
    // The call stack of the raise as the installed stack-info procedure renders it; empty without one.
    String StackTrace() const;
    // Polymorphic copy and rethrow, for code that keeps an exception to raise it later.
    virtual Exception* Clone() const { return new Exception(*this); }
    [[noreturn]] virtual void Raise() const { throw *this; }

private:
    String fMessage;
    mutable std::string fWhat;
};

// The raise hook: while one is installed it sees every exception of this root when it is thrown, on any
// thread, with the address the throw returns to. Without one a throw costs one atomic load more. The hook
// must not throw (what it throws is dropped).
using TExceptionRaiseHook = void (*)(const Exception& E, const void* ARaiseAddress);
void SetExceptionRaiseHook(TExceptionRaiseHook AHook);
// The procedure behind Exception::StackTrace (nil: no stack traces).
using TGetStackInfoStringProc = String (*)(const Exception& E);
void SetGetStackInfoStringProc(TGetStackInfoStringProc AProc);
TGetStackInfoStringProc GetStackInfoStringProc();

// Declares an exception class with the parent's constructors, its class record and copy/raise.
#define QX_EXCEPTION_BODY(Name, ParentName)                                                                 \
    QX_CLASS(Name, ParentName)                                                                              \
public:                                                                                                     \
    using ParentName::ParentName;                                                                           \
    Exception* Clone() const override { return new Name(*this); }                                           \
    [[noreturn]] void Raise() const override { throw *this; }

#define QX_EXCEPTION(Name, ParentName)                                                                      \
    class Name : public ParentName {                                                                        \
        QX_EXCEPTION_BODY(Name, ParentName)                                                                 \
    };

QX_EXCEPTION(EAbort, Exception)
QX_EXCEPTION(EConvertError, Exception)
QX_EXCEPTION(EAssertionFailed, Exception)
QX_EXCEPTION(EArgumentException, Exception)
QX_EXCEPTION(EArgumentOutOfRangeException, EArgumentException)
QX_EXCEPTION(EInvalidOperation, Exception)
QX_EXCEPTION(ENotSupportedException, Exception)
QX_EXCEPTION(ENotImplemented, Exception)
QX_EXCEPTION(EInvalidCast, Exception)
// The platform's error of a method that a class does not supply.
QX_EXCEPTION(EAbstractError, Exception)
QX_EXCEPTION(EInvalidPointer, Exception)
QX_EXCEPTION(EListError, Exception)
QX_EXCEPTION(EStringListError, Exception)
QX_EXCEPTION(EStreamError, Exception)
QX_EXCEPTION(EFCreateError, EStreamError)
QX_EXCEPTION(EFOpenError, EStreamError)
QX_EXCEPTION(EFilerError, EStreamError)
QX_EXCEPTION(EReadError, EFilerError)
QX_EXCEPTION(EWriteError, EFilerError)
QX_EXCEPTION(EEncodingError, Exception)
QX_EXCEPTION(EIntOverflow, Exception)
QX_EXCEPTION(ERangeError, Exception)
QX_EXCEPTION(EZeroDivide, Exception)
// The integer division by zero (div, mod); EZeroDivide is the floating-point one.
QX_EXCEPTION(EDivByZero, Exception)
QX_EXCEPTION(EOverflow, Exception)
QX_EXCEPTION(EInvalidOp, Exception)
QX_EXCEPTION(EOutOfMemory, Exception)
QX_EXCEPTION(EExternal, Exception)
QX_EXCEPTION(EAccessViolation, EExternal)

class EOSError : public Exception {
    QX_EXCEPTION_BODY(EOSError, Exception)
public:
    Cardinal ErrorCode = 0;
};

// Raises EAssertionFailed: "<message> (<source unit>, line <n>)".
[[noreturn]] void RaiseAssertion(const String& message, const char* file, int line);

#define QX_ASSERT(cond)                                                                                     \
    do {                                                                                                    \
        if (!(cond)) ::RaiseAssertion(u"Assertion failure", __FILE__, __LINE__);                            \
    } while (0)
#define QX_ASSERT_MSG(cond, msg)                                                                            \
    do {                                                                                                    \
        if (!(cond)) ::RaiseAssertion((msg), __FILE__, __LINE__);                                           \
    } while (0)

// One argument of Format and friends (the platform's open array of constants).
struct TVarRec {
    enum Kind : uint8_t { vtInteger, vtInt64, vtUInt64, vtExtended, vtString, vtChar, vtPointer, vtBoolean };
    Kind VType;
    union {
        Int64 VInt64;
        UInt64 VUInt64;
        Extended VExtended;
        const void* VPointer;
        bool VBoolean;
        Char VChar;
    };
    String VString;

    TVarRec(int v) : VType(vtInteger), VInt64(v) {}
    TVarRec(unsigned v) : VType(vtInt64), VInt64(v) {}
    TVarRec(long v) : VType(vtInt64), VInt64(v) {}
    TVarRec(long long v) : VType(vtInt64), VInt64(v) {}
    TVarRec(unsigned long v) : VType(vtUInt64), VUInt64(v) {}
    TVarRec(unsigned long long v) : VType(vtUInt64), VUInt64(v) {}
    TVarRec(short v) : VType(vtInteger), VInt64(v) {}
    TVarRec(unsigned short v) : VType(vtInteger), VInt64(v) {}
    TVarRec(signed char v) : VType(vtInteger), VInt64(v) {}
    TVarRec(unsigned char v) : VType(vtInteger), VInt64(v) {}
    TVarRec(double v) : VType(vtExtended), VExtended(v) {}
    TVarRec(float v) : VType(vtExtended), VExtended(v) {}
    TVarRec(long double v) : VType(vtExtended), VExtended(static_cast<double>(v)) {}
    TVarRec(bool v) : VType(vtBoolean), VBoolean(v) {}
    TVarRec(char16_t v) : VType(vtChar), VChar(v) {}
    TVarRec(const String& v) : VType(vtString), VPointer(nullptr), VString(v) {}
    TVarRec(StringView v) : VType(vtString), VPointer(nullptr), VString(v) {}
    TVarRec(const char16_t* v) : VType(vtString), VPointer(nullptr), VString(v ? v : u"") {}
    TVarRec(const void* v) : VType(vtPointer), VPointer(v) {}
    TVarRec(std::nullptr_t) : VType(vtPointer), VPointer(nullptr) {}
};
using TVarRecs = std::initializer_list<TVarRec>;

struct TFormatSettings;

// The platform's Format: "%[index:][-][width][.precision]type" with d u x e f g n m p s.
// Raises EConvertError "Format '%s' invalid or incompatible with argument" on a mismatch.
// Without settings it uses the process-wide FormatSettings (platform/rtl/FormatSettings.h).
String Format(const String& fmt, TVarRecs args);
String Format(const String& fmt, TVarRecs args, const TFormatSettings& fs);
// The same over arguments counted only at run time (a script's argument array).
String Format(const String& fmt, const TVarRec* args, size_t count, const TFormatSettings& fs);

// Decimal text of an integer (Integer and Int64 alike); the rest of the number texts are in NumText.h.
String IntToStr(Int64 v);
