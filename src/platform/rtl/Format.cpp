// The platform's Format routine.
#include <algorithm>
#include <climits>

#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/NumText.h"

namespace {

// Widths and precisions beyond this are taken as a broken format rather than allocated.
constexpr Integer kMaxWidth = 1 << 20;

// Every formatting failure ends here with the whole format text in the message. It does not
// return, so code after a call can rely on the condition it checked.
[[noreturn]] void Invalid(const String& fmt) {
    throw EConvertError(u"Format '" + fmt + u"' invalid or incompatible with argument");
}

bool IsIntKind(const TVarRec& r) {
    return r.VType == TVarRec::vtInteger || r.VType == TVarRec::vtInt64 || r.VType == TVarRec::vtUInt64;
}

String UnsignedDigits(UInt64 v) { return UIntToStr(v); }

String Hex(UInt64 v) { return IntToHex(v, 1); }

// Fills with zeros on the left up to prec digits and never shortens. The default precision of -1
// changes nothing.
String PadDigits(String digits, Integer prec) {
    if (prec > static_cast<Integer>(digits.size())) digits.insert(0, static_cast<size_t>(prec) - digits.size(), u'0');
    return digits;
}

} // namespace

// Reads the global settings at the time of the call, so a later change to them shows in the next
// result.
String Format(const String& fmt, TVarRecs args) { return Format(fmt, args, FormatSettings); }

String Format(const String& fmt, TVarRecs args, const TFormatSettings& fs) {
    return Format(fmt, args.begin(), args.size(), fs);
}

// Copies plain text and, for each specifier, reads index, left flag, width, precision and type in
// that order. The value is taken last, so "%*.*f" uses three arguments: width, precision, number.
String Format(const String& fmt, const TVarRec* a, size_t count, const TFormatSettings& fs) {
    String out;
    size_t next = 0;
    const size_t n = fmt.size();
    // The one place that moves the argument pointer and checks it against count. Widths and
    // precisions given as "*" draw from the same sequence as the values.
    auto takeArg = [&]() -> const TVarRec& {
        if (next >= count) Invalid(fmt);
        return a[next++];
    };
    // A number or "*" (taken from the arguments); -1 when neither is there.
    auto number = [&](size_t& i) -> Integer {
        if (i < n && fmt[i] == u'*') {
            ++i;
            const TVarRec& r = takeArg();
            if (!IsIntKind(r) || r.VType == TVarRec::vtUInt64 || r.VInt64 < INT32_MIN || r.VInt64 > INT32_MAX)
                Invalid(fmt);
            if (r.VInt64 > kMaxWidth) Invalid(fmt);
            return static_cast<Integer>(r.VInt64);
        }
        if (i >= n || fmt[i] < u'0' || fmt[i] > u'9') return -1;
        Int64 v = 0;
        while (i < n && fmt[i] >= u'0' && fmt[i] <= u'9') {
            v = v * 10 + (fmt[i++] - u'0');
            // Checked after each digit, so v cannot overflow however long the run of digits is.
            if (v > kMaxWidth) Invalid(fmt);
        }
        return static_cast<Integer>(v);
    };

    for (size_t i = 0; i < n; ++i) {
        if (fmt[i] != u'%') {
            out += fmt[i];
            continue;
        }
        ++i;
        if (i >= n) Invalid(fmt);
        if (fmt[i] == u'%') {
            out += u'%';
            continue;
        }
        // index ":" — a number (or "*") followed by a colon moves the argument pointer
        {
            // Looks ahead with j and leaves i alone, because the digits are an index only if a
            // colon follows; in "%2d" they are the width.
            size_t j = i;
            while (j < n && fmt[j] >= u'0' && fmt[j] <= u'9') ++j;
            const bool star = j == i && j < n && fmt[j] == u'*';
            if (star) ++j;
            if (j < n && fmt[j] == u':') {
                // an empty index ("%:0d") is argument 0
                const Integer idx = j == i ? 0 : number(i);
                if (idx < 0) Invalid(fmt);
                // Later specifiers go on from here: "%1:s %s" with a, b and c gives "b c". An
                // index beyond the arguments is caught by takeArg.
                next = static_cast<size_t>(idx);
                ++i; // the colon
            }
        }
        bool left = false;
        if (i < n && fmt[i] == u'-') {
            left = true;
            ++i;
        }
        Integer width = 0;
        // The star is tested here because a -1 from number could be either an argument of -1 or no
        // number at all, and only the first means left justification.
        if (i < n && fmt[i] == u'*') {
            width = number(i);
            if (width < 0) { // a negative width from the arguments justifies left
                left = true;
                width = -width;
            }
        } else {
            width = std::max(number(i), 0);
        }
        Integer prec = -1;
        if (i < n && fmt[i] == u'.') {
            ++i;
            prec = number(i); // a missing or negative precision keeps the default
            if (prec < 0) prec = -1;
        }
        if (i >= n) Invalid(fmt);
        const Char type = fmt[i] >= u'a' && fmt[i] <= u'z' ? static_cast<Char>(fmt[i] - 32) : fmt[i];
        const TVarRec& r = takeArg();
        String s;
        switch (type) {
        case u'D':
        case u'U': {
            if (!IsIntKind(r)) Invalid(fmt);
            bool neg = false;
            UInt64 mag;
            if (r.VType == TVarRec::vtUInt64) {
                mag = r.VUInt64;
            } else if (type == u'U') {
                // Reinterprets a negative value at its own width: a 32-bit -1 prints as
                // 4294967295, a 64-bit -1 as 18446744073709551615.
                mag = r.VType == TVarRec::vtInteger ? static_cast<uint32_t>(r.VInt64) : static_cast<UInt64>(r.VInt64);
            } else {
                neg = r.VInt64 < 0;
                // Negates in unsigned arithmetic, because the lowest Int64 has no positive
                // counterpart in its own type.
                mag = neg ? ~static_cast<UInt64>(r.VInt64) + 1 : static_cast<UInt64>(r.VInt64);
            }
            // The zeros go in before the sign, so precision counts digits only: -42 with "%.5d"
            // gives "-00042".
            s = PadDigits(UnsignedDigits(mag), prec);
            if (neg) s.insert(0, 1, u'-');
            break;
        }
        case u'X': {
            if (!IsIntKind(r)) Invalid(fmt);
            // Narrowing to 32 bits first makes an Integer of -1 print as FFFFFFFF, without the
            // sign-extended upper half.
            const UInt64 v = r.VType == TVarRec::vtInteger ? static_cast<uint32_t>(r.VInt64) : r.VUInt64;
            s = PadDigits(Hex(v), prec);
            break;
        }
        case u'E':
        case u'F':
        case u'G':
        case u'N':
        case u'M': {
            // Integers are not converted: an integer argument for "%f" raises.
            if (r.VType != TVarRec::vtExtended) Invalid(fmt);
            const double v = r.VExtended;
            switch (type) {
            // Precision is passed as the number of significant digits for E and G, but as the
            // number of decimals for F, N and M.
            case u'E': s = FloatToText(v, ffExponent, prec < 0 ? 15 : prec, 3, fs); break;
            case u'G': s = FloatToText(v, ffGeneral, prec < 0 ? 15 : prec, 0, fs); break;
            case u'F': s = FloatToText(v, ffFixed, 18, prec < 0 ? 2 : prec, fs); break;
            case u'N': s = FloatToText(v, ffNumber, 18, prec < 0 ? 2 : prec, fs); break;
            default: s = FloatToText(v, ffCurrency, 18, prec < 0 ? fs.CurrencyDecimals : prec, fs); break;
            }
            break;
        }
        case u'P':
            if (r.VType != TVarRec::vtPointer) Invalid(fmt);
            s = IntToHex(static_cast<UInt64>(reinterpret_cast<uintptr_t>(r.VPointer)), 16);
            break;
        case u'S':
            if (r.VType == TVarRec::vtString) s = r.VString;
            else if (r.VType == TVarRec::vtChar) s = String(1, r.VChar);
            else Invalid(fmt);
            // Precision shortens a text, counted in UTF-16 units: "%.3s" makes "abc" of "abcdef".
            // A precision of 0 leaves nothing.
            if (prec >= 0 && static_cast<size_t>(prec) < s.size()) s.resize(static_cast<size_t>(prec));
            break;
        default: Invalid(fmt);
        }
        // Width only pads; a longer text goes out whole.
        if (static_cast<Integer>(s.size()) < width) {
            const size_t pad = static_cast<size_t>(width) - s.size();
            if (left) s.append(pad, u' ');
            else s.insert(0, pad, u' ');
        }
        out += s;
    }
    return out;
}
