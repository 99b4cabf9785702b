/*
 * Converts integers, floats, currency amounts and booleans to text and back. Float output mostly
 * passes through one decimal form: FloatToDecimal rounds the value to a digit string and an
 * exponent, and the fixed, general, exponent, currency and picture writers lay out those digits
 * without rounding again. Float and currency input share ScanFloat, which splits the text into
 * parts; each TextToFloat overload then builds its own result, so currency never passes through a
 * double. The Try, Def and raising functions are thin layers that differ in how they report a
 * failed scan. Overloads without a settings argument use the shared FormatSettings, so their
 * results follow its current separators.
 */
#include "platform/rtl/NumText.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/rtl/StrUtils.h"

namespace {

// Must not return: StrToInt and StrToInt64 go on to return a variable that is set only when the
// scan succeeded.
[[noreturn]] void InvalidInteger(const String& s) { throw EConvertError(u"'" + s + u"' is not a valid integer value"); }
[[noreturn]] void InvalidFloat(const String& s) {
    throw EConvertError(u"'" + s + u"' is not a valid floating point value");
}

// The largest 64-bit value has 20 digits, so the buffer has room to spare. to_chars writes no
// terminator, hence the length taken from the returned pointer.
String Digits10(UInt64 v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return AsciiToString(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
}

// Takes the lowest four bits each round and puts their digit in front, so the text grows from
// right to left. The do loop runs at least once, which gives "0" for zero. A zero or negative
// digits adds no padding, and a value longer than digits is not cut.
String Hex(UInt64 v, Integer digits) {
    static const char* hexd = "0123456789ABCDEF";
    String out;
    do {
        out.insert(out.begin(), static_cast<Char>(hexd[v & 15]));
        v >>= 4;
    } while (v);
    if (digits > 32) digits = 32; // keeps a wild argument from allocating
    if (static_cast<Integer>(out.size()) < digits) out.insert(0, static_cast<size_t>(digits) - out.size(), u'0');
    return out;
}

// Returns -1 for a character that is no hexadecimal digit; ScanInteger takes that as the end of a
// valid number.
int HexValue(Char c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// The platform's integer scan: blanks, sign, decimal or "$" / "0x" / "x" hexadecimal digits, nothing else.
// Hexadecimal may fill all bits (so "$FFFFFFFF" is -1 as an Integer).
bool ScanInteger(const String& s, int bits, Int64& out) {
    // The result is gathered as an unsigned magnitude and the sign applied last, so the lowest
    // negative value needs no special case. out is written only on success, and TryStrToInt64
    // relies on that to leave its caller's value alone after a failure.
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && s[i] == u' ') ++i;
    bool neg = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) neg = s[i++] == u'-';
    bool hex = false;
    if (i < n && s[i] == u'$') {
        hex = true;
        ++i;
    } else if (i < n && (s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    // Catches an empty text, a lone sign and a prefix without digits, such as "-" or "$".
    if (i >= n) return false;
    const UInt64 hexMax = bits == 64 ? ~UInt64(0) : 0xFFFFFFFFull;
    // The negative range reaches one further than the positive: for 32 bits "-2147483648" passes
    // and "2147483648" fails.
    const UInt64 decMax = bits == 64 ? (neg ? UInt64(1) << 63 : (UInt64(1) << 63) - 1)
                                     : (neg ? UInt64(1) << 31 : (UInt64(1) << 31) - 1);
    UInt64 v = 0;
    for (; i < n; ++i) {
        if (hex) {
            const int d = HexValue(s[i]);
            if (d < 0) return false;
            // Tested before the shift: if any of the top four bits were already in use, they would
            // be lost. Leading zeros keep v at 0, so they may be of any number.
            if (v > (hexMax >> 4)) return false;
            v = (v << 4) | static_cast<UInt64>(d);
        } else {
            if (s[i] < u'0' || s[i] > u'9') return false;
            const UInt64 d = s[i] - u'0';
            // Rearranged from v * 10 + d > decMax so that nothing can overflow. At the positive
            // 32-bit limit with v = 214748364, the digit 7 gives (2147483647 - 7) / 10 = 214748364
            // and passes; the digit 8 gives 214748363 and fails.
            if (v > (decMax - d) / 10) return false;
            v = v * 10 + d;
        }
    }
    // Widens the 32-bit pattern with its sign before a minus is applied: "$FFFFFFFF" becomes -1,
    // and "-$FFFFFFFF" therefore 1.
    if (hex && bits == 32) v = static_cast<UInt64>(static_cast<Int64>(static_cast<Integer>(static_cast<uint32_t>(v))));
    if (neg) v = ~v + 1;
    out = static_cast<Int64>(v);
    // Negating may leave the 32-bit range: "-$80000000" gives +2147483648 here, which wraps back
    // to -2147483648.
    if (bits == 32) out = static_cast<Integer>(static_cast<uint32_t>(v));
    return true;
}

// Decimal digits of a float: value = 0.Digits * 10^Exponent. Zero has no digits.
struct TFloatRec {
    bool Negative = false;
    bool Inf = false;
    bool NaN = false;
    int Exponent = 0;
    std::string Digits;
};

// Rounds to Precision significant digits and at most Decimals digits after the point. The digits
// come exactly from the binary value; a true tie rounds away from zero as the platform does.
TFloatRec FloatToDecimal(double v, int precision, int decimals) {
    TFloatRec r;
    if (std::isnan(v)) {
        r.NaN = true;
        return r;
    }
    if (std::isinf(v)) {
        r.Inf = true;
        r.Negative = v < 0;
        return r;
    }
    if (v == 0) return r;
    char buf[80];
    // One digit before the point and 40 after it. Callers ask for at most 17 digits, so the digit
    // that decides the rounding is present in the text.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 40);
    const std::string txt(buf, res.ptr);
    const size_t e = txt.find('e');
    std::string d = txt.substr(0, 1) + txt.substr(2, e - 2);
    // Scientific text has one digit before the point, while the record puts the point before the
    // first digit, hence the + 1: 1234.5 is 1.2345e+03 and gets the exponent 4.
    int exp10 = std::stoi(txt.substr(e + 1)) + 1;
    // The number of digits to keep, by whichever limit is tighter. For 1234.567 with precision 15
    // and 2 decimals it is min(15, 4 + 2) = 6, which keeps "123456" and rounds on the 7. Callers
    // pass 9999 decimals to leave the precision as the sole limit.
    long cut = std::min<long>(precision, static_cast<long>(exp10) + decimals);
    // The first digit lies more than one place below the last one kept, so the value is under half
    // a unit and becomes zero. A cut of exactly 0 goes on, because the first digit may still round
    // up: 0.6 without decimals becomes 1.
    if (cut < 0) return r;
    const bool up = static_cast<size_t>(cut) < d.size() && d[static_cast<size_t>(cut)] >= '5';
    d.resize(static_cast<size_t>(cut));
    if (up) {
        long k = cut - 1;
        while (k >= 0 && d[static_cast<size_t>(k)] == '9') d[static_cast<size_t>(k--)] = '0';
        // The carry ran through every kept digit, or none was kept. 999.5 at precision 3 turns
        // "999" into "000", then "1000" with the exponent raised from 3 to 4, and the surplus last
        // zero is dropped.
        if (k < 0) {
            d.insert(d.begin(), '1');
            ++exp10;
            if (static_cast<long>(d.size()) > std::max<long>(cut, 1)) d.pop_back();
        } else {
            ++d[static_cast<size_t>(k)];
        }
    }
    while (!d.empty() && d.back() == '0') d.pop_back();
    // The sign is set only below this point, so a value that rounds to zero carries no minus.
    if (d.empty()) return r;
    r.Negative = v < 0;
    r.Exponent = exp10;
    r.Digits = d;
    return r;
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A minus is written whatever plus says; plus only decides whether a positive exponent shows its
// sign. Zeros go between sign and digits: 5 with two digits and plus gives "+05".
String ExponentText(int e, int minDigits, bool plus) {
    String out;
    if (e < 0) out += u'-';
    else if (plus) out += u'+';
    String ds = Digits10(static_cast<UInt64>(e < 0 ? -e : e));
    if (static_cast<int>(ds.size()) < minDigits) ds.insert(0, static_cast<size_t>(minDigits) - ds.size(), u'0');
    return out + ds;
}

String Ascii(const std::string& s) { return AsciiToString(s); }

// Writes the shortest form of digits already rounded to precision, with no trailing zeros.
// expDigits matters only when the exponent form is chosen.
String FormatGeneral(const TFloatRec& r, int precision, int expDigits, const TFormatSettings& fs) {
    if (r.Digits.empty()) return u"0";
    String out = r.Negative ? u"-" : u"";
    const int e = r.Exponent;
    // Plain notation holds while the integer part fits the precision and at most three zeros
    // follow the point. 0.0001 has the exponent -3 and stays as it is; 0.00001 has -4 and becomes
    // "1E-5".
    if (e > precision || e < -3) {
        out += static_cast<Char>(r.Digits[0]);
        if (r.Digits.size() > 1) out += fs.DecimalSeparator + Ascii(r.Digits.substr(1));
        return out + u"E" + ExponentText(e - 1, expDigits, false);
    }
    if (e <= 0) return out + u"0" + fs.DecimalSeparator + String(static_cast<size_t>(-e), u'0') + Ascii(r.Digits);
    std::string ip = r.Digits.substr(0, static_cast<size_t>(e));
    // Trailing zeros were stripped from the digits and must come back in the integer part: "12"
    // with the exponent 5 is 12000.
    if (static_cast<int>(ip.size()) < e) ip.append(static_cast<size_t>(e) - ip.size(), '0');
    out += Ascii(ip);
    if (static_cast<int>(r.Digits.size()) > e) out += fs.DecimalSeparator + Ascii(r.Digits.substr(static_cast<size_t>(e)));
    return out;
}

// Unlike FormatGeneral, shows exactly precision digits: 1234.5 with precision 6 and two exponent
// digits gives "1.23450E+03". precision must be at least 1, because the first digit is read
// unconditionally.
String FormatExponent(const TFloatRec& r, int precision, int expDigits, const TFormatSettings& fs) {
    std::string d = r.Digits;
    // For zero this fills an empty string with zeros, and the exponent is then written as 0 in
    // place of Exponent - 1.
    d.resize(static_cast<size_t>(precision), '0');
    String out = r.Negative ? u"-" : u"";
    out += static_cast<Char>(d[0]);
    if (precision > 1) out += fs.DecimalSeparator + Ascii(d.substr(1));
    return out + u"E" + ExponentText(r.Digits.empty() ? 0 : r.Exponent - 1, expDigits, true);
}

// Integer digits of a rounded value, "0" when it has none.
std::string IntegerDigits(const TFloatRec& r) {
    if (r.Exponent <= 0 || r.Digits.empty()) return "0";
    std::string ip = r.Digits.substr(0, std::min(r.Digits.size(), static_cast<size_t>(r.Exponent)));
    ip.append(static_cast<size_t>(r.Exponent) - ip.size(), '0');
    return ip;
}

// Sets sep wherever a multiple of three digits is still to come, so "1234567" becomes "1,234,567"
// with a comma. A sep of 0 turns grouping off.
String Group(const std::string& digits, Char sep) {
    String out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        out += static_cast<Char>(digits[i]);
        const size_t left = n - 1 - i;
        if (sep != 0 && left > 0 && left % 3 == 0) out += sep;
    }
    return out;
}

// Writes the magnitude alone; the callers add the sign. r must already be rounded to digits
// decimals, since further digits are simply left out.
String FixedBody(const TFloatRec& r, int digits, bool grouped, const TFormatSettings& fs) {
    String out = grouped ? Group(IntegerDigits(r), fs.ThousandSeparator) : Ascii(IntegerDigits(r));
    if (digits > 0) {
        out += fs.DecimalSeparator;
        for (int i = 0; i < digits; ++i) {
            // Position of this decimal within Digits. Outside the string it is a zero: 0.05 has
            // the exponent -1, so the first decimal looks at -1 and prints 0, and the second looks
            // at 0 and prints 5.
            const long pos = static_cast<long>(r.Exponent) + i;
            out += pos >= 0 && pos < static_cast<long>(r.Digits.size()) ? static_cast<Char>(r.Digits[static_cast<size_t>(pos)])
                                                                         : u'0';
        }
    }
    return out;
}

// body must be unsigned, since the negative patterns place the minus or the parentheses
// themselves. A format number outside the listed cases falls to the last pattern of its group.
String ApplyCurrency(const String& body, bool negative, const TFormatSettings& fs) {
    const String& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0: return c + body;
        case 1: return body + c;
        case 2: return c + u" " + body;
        default: return body + u" " + c;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return u"(" + c + body + u")";
    case 1: return u"-" + c + body;
    case 2: return c + u"-" + body;
    case 3: return c + body + u"-";
    case 4: return u"(" + body + c + u")";
    case 5: return u"-" + body + c;
    case 6: return body + u"-" + c;
    case 7: return body + c + u"-";
    case 8: return u"-" + body + u" " + c;
    case 9: return u"-" + c + u" " + body;
    case 10: return body + u" " + c + u"-";
    case 11: return c + u" " + body + u"-";
    case 12: return c + u" -" + body;
    case 13: return body + u"- " + c;
    case 14: return u"(" + c + u" " + body + u")";
    default: return u"(" + body + u" " + c + u")";
    }
}

} // namespace

String IntToStr(Int64 v) {
    // Negates in unsigned arithmetic, because the lowest Int64 has no positive counterpart and a
    // plain -v would overflow.
    if (v < 0) return u"-" + Digits10(~static_cast<UInt64>(v) + 1);
    return Digits10(static_cast<UInt64>(v));
}
String UIntToStr(UInt64 v) { return Digits10(v); }

// Goes through 32 bits first: widened directly, -1 would show sixteen F digits, not eight.
String IntToHex(Integer v, Integer digits) { return Hex(static_cast<uint32_t>(v), digits); }
String IntToHex(Cardinal v, Integer digits) { return Hex(v, digits); }
String IntToHex(Int64 v, Integer digits) { return Hex(static_cast<UInt64>(v), digits); }
String IntToHex(UInt64 v, Integer digits) { return Hex(v, digits); }

bool TryStrToInt(const String& s, Integer& value) {
    // Scans into a local, so value keeps its old content when the text is rejected.
    Int64 v;
    if (!ScanInteger(s, 32, v)) return false;
    value = static_cast<Integer>(v);
    return true;
}
bool TryStrToInt64(const String& s, Int64& value) { return ScanInteger(s, 64, value); }
Integer StrToInt(const String& s) {
    Integer v;
    if (!TryStrToInt(s, v)) InvalidInteger(s);
    return v;
}
Int64 StrToInt64(const String& s) {
    Int64 v;
    if (!TryStrToInt64(s, v)) InvalidInteger(s);
    return v;
}
Integer StrToIntDef(const String& s, Integer def) {
    Integer v;
    return TryStrToInt(s, v) ? v : def;
}
Int64 StrToInt64Def(const String& s, Int64 def) {
    Int64 v;
    return TryStrToInt64(s, v) ? v : def;
}

// precision is clamped to 2..17 for every format, while digits changes its meaning: the minimum
// exponent digits (0..4) for the general and exponent formats, the decimals (0..18) for the
// others. NaN and infinity are answered before any digits are generated.
String FloatToText(Extended v, TFloatFormat format, Integer precision, Integer digits, const TFormatSettings& fs) {
    precision = Clamp(precision, 2, 17);
    if (std::isnan(v)) return u"NAN";
    if (std::isinf(v)) return v < 0 ? u"-INF" : u"INF";
    switch (format) {
    case ffGeneral: return FormatGeneral(FloatToDecimal(v, precision, 9999), precision, Clamp(digits, 0, 4), fs);
    case ffExponent: return FormatExponent(FloatToDecimal(v, precision, 9999), precision, Clamp(digits, 0, 4), fs);
    default: break;
    }
    digits = Clamp(digits, 0, 18);
    const TFloatRec r = FloatToDecimal(v, precision, digits);
    // An integer part with more digits than the precision cannot be shown in full, so the general
    // format takes over and writes an exponent: 1E15 has 16 integer digits and at precision 15
    // comes out as "1E15". The digits are generated anew without the limit on decimals.
    if (r.Exponent > precision) return FormatGeneral(FloatToDecimal(v, precision, 9999), precision, 0, fs);
    const bool negative = r.Negative && !r.Digits.empty();
    if (format == ffCurrency) return ApplyCurrency(FixedBody(r, digits, true, fs), negative, fs);
    const String body = FixedBody(r, digits, format == ffNumber, fs);
    return negative ? u"-" + body : body;
}

namespace {

// The fixed text of v with ADigits decimals, rounded half away from zero on the exact binary value as
// FloatToDecimal rounds it; False where the general routine must answer (see FloatToStrFixed).
bool FixedShortcut(double v, int precision, int digits, const TFormatSettings& fs, String& AText) {
    static constexpr UInt64 cScale[4] = {1, 10, 100, 1000};
    // cLimit[k] is 10^(k - 1). Precision 15 with 2 decimals reads entry 13, so values below 1e12
    // qualify.
    static constexpr double cLimit[18] = {1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7,
                                          1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16};
    precision = Clamp(precision, 2, 17);
    if (digits < 0 || digits > 3 || precision - digits < 1 || !std::isfinite(v)) return false;
    // below 10^(precision - digits - 1) every digit kept lies within the precision, also after a carry
    if (!(std::fabs(v) < cLimit[precision - digits])) return false;
    const UInt64 bits = std::bit_cast<UInt64>(std::fabs(v));
    const int biased = static_cast<int>(bits >> 52);
    UInt64 mantissa = bits & ((UInt64(1) << 52) - 1);
    // Normal numbers have a leading 1 bit that is not stored; subnormal ones (exponent field 0)
    // lack it and use the exponent of field 1.
    if (biased != 0) mantissa |= UInt64(1) << 52;
    const int exponent = (biased == 0 ? 1 : biased) - 1075; // |v| = mantissa * 2^exponent
    const UInt64 scale = cScale[digits];
    UInt64 units = 0; // |v| * scale, rounded
    if (exponent >= 0) {
        units = (mantissa << exponent) * scale; // an integer below 10^16: no overflow
    } else {
        const UInt64 scaled = mantissa * scale; // below 2^63
        const int shift = -exponent;
        if (shift < 64) {
            units = scaled >> shift;
            // The bits shifted out are the fraction, and half or more rounds up. 0.125 with 2
            // decimals is 12.5 units: 12 with a rest of exactly half, so 13 and "0.13".
            const UInt64 rest = scaled & ((UInt64(1) << shift) - 1);
            if (rest >= (UInt64(1) << (shift - 1))) ++units;
        } // else below one half: rounds to zero
    }
    Char buffer[32];
    Char* end = buffer + sizeof buffer / sizeof buffer[0];
    Char* p = end;
    UInt64 whole = units / scale, fraction = units % scale;
    // Runs digits times even when fraction is already 0, which keeps leading zeros of the
    // decimals: 5 units at scale 100 give "0.05".
    for (int i = 0; i < digits; ++i) {
        *--p = static_cast<Char>(u'0' + fraction % 10);
        fraction /= 10;
    }
    if (digits > 0) *--p = fs.DecimalSeparator;
    do {
        *--p = static_cast<Char>(u'0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    // Tests the rounded units as well, so -0.001 with 2 decimals reads "0.00" without a minus.
    if (v < 0 && units != 0) *--p = u'-';
    AText.assign(p, end);
    return true;
}

} // namespace

String FloatToStrFixed(Extended v, Integer precision, Integer digits, const TFormatSettings& fs) {
    String text;
    if (FixedShortcut(v, precision, digits, fs, text)) return text;
    return FloatToText(v, ffFixed, precision, digits, fs);
}

String FloatToStr(Extended v) { return FloatToStr(v, FormatSettings); }
// Fifteen significant digits hide the usual binary residue, so 0.1 + 0.2 reads "0.3". A text made
// this way need not read back as the identical double.
String FloatToStr(Extended v, const TFormatSettings& fs) { return FloatToText(v, ffGeneral, 15, 0, fs); }
String FloatToStrF(Extended v, TFloatFormat format, Integer precision, Integer digits) {
    return FloatToText(v, format, precision, digits, FormatSettings);
}
String FloatToStrF(Extended v, TFloatFormat format, Integer precision, Integer digits, const TFormatSettings& fs) {
    return FloatToText(v, format, precision, digits, fs);
}

// ---- FormatFloat ----

namespace {

// Splits at ";" outside quotes; at most three sections.
std::vector<StringView> SplitSections(StringView f) {
    std::vector<StringView> out;
    size_t start = 0;
    Char quote = 0;
    for (size_t i = 0; i < f.size(); ++i) {
        const Char c = f[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';' && out.size() < 2) {
            out.push_back(f.substr(start, i - start));
            start = i + 1;
        }
    }
    out.push_back(f.substr(start));
    return out;
}

// "#,##0.0#" gives IntCount 4, MinInt 1, FracCount 2 and MinFrac 1, with Thousands set. The Min
// fields say how many digits show even when they are zeros.
struct TPicture {
    int IntCount = 0;      // digit placeholders before the point
    int MinInt = 0;        // placeholders from the first "0" to the point
    int FracCount = 0;     // digit placeholders after the point
    int MinFrac = 0;       // placeholders up to the last "0" after the point
    bool Thousands = false;
    bool Scientific = false;
    int ExpDigits = 0;
};

// Counts what RenderPicture will later walk through, so both must treat quotes, the point and the
// exponent alike; a difference would put digits into the wrong placeholders.
TPicture ParsePicture(StringView s) {
    TPicture p;
    bool point = false;
    int firstZero = -1;
    Char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const Char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        switch (c) {
        case u'"': case u'\'': quote = c; break;
        case u'0':
        case u'#':
            if (point) {
                ++p.FracCount;
                if (c == u'0') p.MinFrac = p.FracCount;
            } else {
                if (c == u'0' && firstZero < 0) firstZero = p.IntCount;
                ++p.IntCount;
            }
            break;
        case u'.': point = true; break;
        case u',': if (!p.Scientific) p.Thousands = true; break;
        case u'E': case u'e':
            if (!p.Scientific && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
                p.Scientific = true;
                // The zeros after "E+" or "E-" set the minimum exponent width and are skipped
                // here, so that they do not count as digit placeholders. "E+00" gives ExpDigits 2.
                size_t j = i + 2;
                while (j < s.size() && s[j] == u'0') ++j;
                p.ExpDigits = Clamp(static_cast<int>(j - i - 2), 0, 4);
                i = j - 1;
            }
            break;
        default: break;
        }
    }
    if (firstZero >= 0) p.MinInt = p.IntCount - firstZero;
    return p;
}

struct TPictureDigits {
    std::string Int, Frac;
    int Exponent = 0;
    bool Zero = true;
};

// Rounds v to what the picture can show and splits the digits at the point. FormatFloat passes a
// magnitude, as the sign is no part of the result. Zero reports that nothing was left after
// rounding, which may then select another section.
TPictureDigits PictureDigits(double v, const TPicture& p) {
    TPictureDigits d;
    if (p.Scientific) {
        // The placeholders together set the precision. 1234.5 in "0.00E+00" has three, so the
        // digits are "123", Int is "1", Frac is "23" and the exponent is 4 - 1 = 3: "1.23E+03".
        const int precision = Clamp(p.IntCount + p.FracCount, 1, 17);
        const TFloatRec r = FloatToDecimal(v, precision, 9999);
        d.Zero = r.Digits.empty();
        std::string all = r.Digits;
        all.resize(static_cast<size_t>(precision), '0');
        const size_t ic = static_cast<size_t>(p.IntCount);
        d.Int = all.substr(0, std::min(ic, all.size()));
        d.Frac = ic < all.size() ? all.substr(ic) : std::string();
        d.Exponent = d.Zero ? 0 : r.Exponent - p.IntCount;
        // drop leading zeros beyond the required ones
        while (static_cast<int>(d.Int.size()) > p.MinInt && !d.Int.empty() && d.Int[0] == '0') d.Int.erase(0, 1);
    } else {
        const TFloatRec r = FloatToDecimal(v, 17, p.FracCount);
        d.Zero = r.Digits.empty();
        // Left empty below 1 instead of "0", so "#.##" shows 0.5 without a leading zero; a "0"
        // placeholder brings it back through MinInt below.
        d.Int = r.Exponent > 0 ? IntegerDigits(r) : std::string();
        for (int i = 0; i < p.FracCount; ++i) {
            const long pos = static_cast<long>(r.Exponent) + i;
            d.Frac += pos >= 0 && pos < static_cast<long>(r.Digits.size()) ? r.Digits[static_cast<size_t>(pos)] : '0';
        }
    }
    while (static_cast<int>(d.Frac.size()) > p.MinFrac && !d.Frac.empty() && d.Frac.back() == '0') d.Frac.pop_back();
    if (static_cast<int>(d.Int.size()) < p.MinInt) d.Int.insert(0, static_cast<size_t>(p.MinInt) - d.Int.size(), '0');
    return d;
}

// Walks the section once, replacing placeholders by digits and copying other text. p must come
// from the same s and d from the same p, because digit positions are worked out from their counts.
String RenderPicture(StringView s, const TPicture& p, const TPictureDigits& d, bool minus, const TFormatSettings& fs) {
    String out;
    if (minus) out += u'-';
    const int len = static_cast<int>(d.Int.size());
    // Digits are aligned to the right of the placeholders. 12345678 in "000-0000" has the offset
    // 1, so the first placeholder prints "12" and the result is "1234-5678". When negative, that
    // many leading placeholders print nothing.
    const int offset = len - p.IntCount; // digits shown before the first placeholder when positive
    int intSeen = 0, fracSeen = 0;
    bool point = false, expDone = false;
    const Char sep = p.Thousands ? fs.ThousandSeparator : Char(0);
    auto putInt = [&](int idx) {
        out += static_cast<Char>(d.Int[static_cast<size_t>(idx)]);
        // Grouping counts the digits still to come, so the place of the comma in the picture does
        // not matter.
        const int left = len - 1 - idx;
        if (sep != 0 && left > 0 && left % 3 == 0) out += sep;
    };
    Char quote = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const Char c = s[i];
        if (quote) {
            if (c == quote) quote = 0;
            else out += c;
            continue;
        }
        switch (c) {
        case u'"': case u'\'': quote = c; break;
        case u'0':
        case u'#':
            if (point) {
                if (fracSeen < static_cast<int>(d.Frac.size())) out += static_cast<Char>(d.Frac[static_cast<size_t>(fracSeen)]);
                ++fracSeen;
            } else {
                if (intSeen == 0)
                    for (int k = 0; k < offset; ++k) putInt(k);
                const int idx = intSeen + offset;
                if (idx >= 0 && idx < len) putInt(idx);
                ++intSeen;
            }
            break;
        case u'.':
            if (!point) {
                point = true;
                // No separator when the optional decimals are gone: 3 in "0.##" is "3".
                if (!d.Frac.empty()) out += fs.DecimalSeparator;
            }
            break;
        case u',': break;
        case u'E': case u'e':
            if (p.Scientific && !expDone && i + 1 < s.size() && (s[i + 1] == u'+' || s[i + 1] == u'-')) {
                expDone = true;
                out += c;
                out += ExponentText(d.Exponent, p.ExpDigits, s[i + 1] == u'+');
                size_t j = i + 2;
                while (j < s.size() && s[j] == u'0') ++j;
                i = j - 1;
            } else {
                out += c;
            }
            break;
        default: out += c; break;
        }
    }
    // no integer placeholder at all: the integer digits are not lost
    if (intSeen == 0 && len > 0 && !(len == 1 && d.Int[0] == '0') && p.IntCount == 0 && !p.Scientific) {
        // A picture such as ".00" has nowhere to print the 12 of 12.5, so it goes to the front,
        // after a minus if there is one: "12.50".
        String lead = Group(d.Int, sep);
        out.insert(minus ? 1 : 0, lead);
    }
    return out;
}

} // namespace

String FormatFloat(const String& format, Extended v) { return FormatFloat(format, v, FormatSettings); }

String FormatFloat(const String& format, Extended v, const TFormatSettings& fs) {
    if (std::isnan(v) || std::isinf(v)) return FloatToText(v, ffGeneral, 15, 0, fs);
    const std::vector<StringView> sections = SplitSections(format);
    size_t idx = 0;
    // An absent or empty negative section leaves the first one in charge, and the minus is then
    // added. The same fallback serves zero.
    if (v < 0 && sections.size() > 1 && !sections[1].empty()) idx = 1;
    else if (v == 0 && sections.size() > 2 && !sections[2].empty()) idx = 2;
    const StringView sec = sections[idx];
    if (sec.empty()) return FloatToText(v, ffGeneral, 15, 0, fs);
    const TPicture p = ParsePicture(sec);
    // The negative section expresses the sign by its own text, such as parentheses, so the value
    // goes in without it.
    const double av = idx == 1 ? std::fabs(v) : v;
    // Beyond 18 integer digits the picture is abandoned for the general format: 1E18 has 19 and
    // reads "1E18". Scientific pictures are exempt, since their integer part is limited by the
    // placeholders.
    if (!p.Scientific && FloatToDecimal(av, 17, 0).Exponent > 18) return FloatToText(v, ffGeneral, 15, 0, fs);
    TPictureDigits d = PictureDigits(std::fabs(av), p);
    // The section was picked by the unrounded value, so the choice is made again here. With
    // "0.00;(0.00)", -0.001 prints "0.00" and not "(0.00)".
    if (d.Zero && idx != 2) {
        // a value that rounds to zero takes the zero section, and never shows a lone minus
        if (sections.size() > 2 && !sections[2].empty()) {
            const TPicture pz = ParsePicture(sections[2]);
            return RenderPicture(sections[2], pz, PictureDigits(0, pz), false, fs);
        }
        if (idx == 1) {
            const TPicture p0 = ParsePicture(sections[0]);
            return RenderPicture(sections[0], p0, PictureDigits(0, p0), false, fs);
        }
    }
    return RenderPicture(sec, p, d, idx == 0 && v < 0 && !d.Zero, fs);
}

// ---- text to float ----

namespace {

// The value is Digits with the point after IntLen digits, times 10^Exp: "12.50e3" gives "1250", 2
// and 3. ScanFloat appends to the fields, so it needs a fresh object.
struct TNumberText {
    bool Negative = false;
    std::string Digits; // mantissa digits without the point
    long IntLen = 0;    // digits before the point
    long Exp = 0;
    int Special = 0; // 1 INF, 2 NAN
};

bool ScanFloat(StringView s, Char decSep, TNumberText& t) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n && s[i] == u' ') ++i;
    size_t end = n;
    while (end > i && s[end - 1] == u' ') --end;
    if (i < end && (s[i] == u'+' || s[i] == u'-')) t.Negative = s[i++] == u'-';
    // Matches the whole remaining text in either letter case, so "inf" is accepted and "infinite"
    // is not. The sign has been read by then, which makes "-INF" possible.
    auto word = [&](const char* w) {
        const size_t len = std::strlen(w);
        if (end - i != len) return false;
        for (size_t k = 0; k < len; ++k) {
            Char c = s[i + k];
            if (c >= u'a' && c <= u'z') c = static_cast<Char>(c - 32);
            if (c != static_cast<Char>(w[k])) return false;
        }
        return true;
    };
    if (word("INF")) {
        t.Special = 1;
        return true;
    }
    if (word("NAN")) {
        t.Special = 2;
        return true;
    }
    // Needs a digit on at least one side of the separator: "5." and ".5" pass, a lone separator
    // fails.
    bool any = false;
    while (i < end && s[i] >= u'0' && s[i] <= u'9') {
        t.Digits += static_cast<char>(s[i++]);
        ++t.IntLen;
        any = true;
    }
    if (i < end && s[i] == decSep) {
        ++i;
        while (i < end && s[i] >= u'0' && s[i] <= u'9') {
            t.Digits += static_cast<char>(s[i++]);
            any = true;
        }
    }
    if (!any) return false;
    if (i < end && (s[i] == u'e' || s[i] == u'E')) {
        ++i;
        bool eneg = false;
        if (i < end && (s[i] == u'+' || s[i] == u'-')) eneg = s[i++] == u'-';
        bool edig = false;
        while (i < end && s[i] >= u'0' && s[i] <= u'9') {
            // Stops growing after six digits, which prevents overflow on endless exponents. Both
            // number types are far out of range by then for ordinary mantissas.
            if (t.Exp < 100000) t.Exp = t.Exp * 10 + (s[i] - u'0');
            ++i;
            edig = true;
        }
        if (!edig) return false;
        if (eneg) t.Exp = -t.Exp;
    }
    return i == end;
}

} // namespace

bool TextToFloat(StringView text, Extended& value, const TFormatSettings& fs) {
    TNumberText t;
    if (!ScanFloat(text, fs.DecimalSeparator, t)) return false;
    if (t.Special) {
        value = t.Special == 2 ? std::numeric_limits<double>::quiet_NaN()
                               : (t.Negative ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
    // Rebuilds the number with a plain point, whatever the separator in fs, because from_chars
    // ignores locale settings. The sign is left out and applied at the end.
    std::string a = t.Digits.substr(0, static_cast<size_t>(t.IntLen));
    if (a.empty()) a = "0";
    a += "." + t.Digits.substr(static_cast<size_t>(t.IntLen)) + "e" + std::to_string(t.Exp);
    double v = 0;
    auto r = std::from_chars(a.data(), a.data() + a.size(), v);
    if (r.ec == std::errc::result_out_of_range) {
        // overflow fails; an underflow reads as zero
        const size_t first = t.Digits.find_first_not_of('0');
        // from_chars reports too large and too small alike, so the decimal exponent decides.
        // "1e400" gives 1 - 0 + 400 > 0 and fails; "1e-400" gives -399 and reads as zero.
        if (first != std::string::npos && t.IntLen - static_cast<long>(first) + t.Exp > 0) return false;
        v = 0;
    } else if (r.ec != std::errc()) {
        return false;
    }
    value = t.Negative ? -v : v;
    return true;
}

// Works on the decimal digits directly, so "0.1" is exactly 1000 units. INF and NAN are refused,
// having no currency counterpart. value is written only on success.
bool TextToFloat(StringView text, Currency& value, const TFormatSettings& fs) {
    TNumberText t;
    if (!ScanFloat(text, fs.DecimalSeparator, t) || t.Special) return false;
    const size_t first = t.Digits.find_first_not_of('0');
    if (first == std::string::npos) {
        value = 0;
        return true;
    }
    // Leading zeros go first so that point counts significant digits only. "0.05" becomes "5" with
    // IntLen -1, point is 3, and the loop below yields 500 units.
    t.Digits.erase(0, first);
    t.IntLen -= static_cast<long>(first);
    // the decimal point moves four places right: the integer count of 1/10000
    const long point = t.IntLen + t.Exp + 4;
    // 2^63 has 19 digits, so a longer count cannot fit. This also bounds the loop, and a 19-digit
    // count is far within 128 bits.
    if (point > 19) return false;
    unsigned __int128 v = 0;
    const unsigned __int128 limit = static_cast<unsigned __int128>(1) << 63;
    for (long k = 0; k < point; ++k) {
        const int digit = k < static_cast<long>(t.Digits.size()) ? t.Digits[static_cast<size_t>(k)] - '0' : 0;
        v = v * 10 + static_cast<unsigned>(digit);
    }
    // the dropped digits round to the nearest, a true tie to the even neighbour
    if (point >= 0 && point < static_cast<long>(t.Digits.size())) {
        const char first = t.Digits[static_cast<size_t>(point)];
        const bool rest = t.Digits.find_first_not_of('0', static_cast<size_t>(point) + 1) != std::string::npos;
        // For ties the parity of v decides: "0.00015" is 1.5 units and becomes 2, and "0.00025" is
        // 2.5 units and becomes 2 as well.
        if (first > '5' || (first == '5' && (rest || (v & 1) != 0))) ++v;
    }
    // The magnitude 2^63 exists only as a negative number, so it passes with a minus and fails
    // without one.
    if (v > limit || (v == limit && !t.Negative)) return false;
    const UInt64 u = static_cast<UInt64>(v);
    value = t.Negative ? static_cast<Currency>(~u + 1) : static_cast<Currency>(u);
    return true;
}

// value must point to the type that valueType names, as the cast cannot check it. Anything other
// than fvCurrency is written as Extended.
bool TextToFloat(const Char* buffer, void* value, TFloatValue valueType, const TFormatSettings& fs) {
    if (!buffer || !value) return false;
    const StringView text(buffer);
    if (valueType == fvCurrency) return TextToFloat(text, *static_cast<Currency*>(value), fs);
    return TextToFloat(text, *static_cast<Extended*>(value), fs);
}

bool TryStrToFloat(const String& s, Extended& value) { return TryStrToFloat(s, value, FormatSettings); }
bool TryStrToFloat(const String& s, Extended& value, const TFormatSettings& fs) { return TextToFloat(s, value, fs); }
Extended StrToFloat(const String& s) { return StrToFloat(s, FormatSettings); }
Extended StrToFloat(const String& s, const TFormatSettings& fs) {
    Extended v;
    if (!TextToFloat(s, v, fs)) InvalidFloat(s);
    return v;
}
Extended StrToFloatDef(const String& s, Extended def) { return StrToFloatDef(s, def, FormatSettings); }
Extended StrToFloatDef(const String& s, Extended def, const TFormatSettings& fs) {
    Extended v;
    return TextToFloat(s, v, fs) ? v : def;
}

String CurrToStr(Currency v) { return CurrToStr(v, FormatSettings); }
// Exact integer arithmetic with no rounding: the quotient by 10000 is the whole part and the
// remainder the decimals. 12345 gives "1.2345" and 15000 gives "1.5".
String CurrToStr(Currency v, const TFormatSettings& fs) {
    const bool neg = v < 0;
    const UInt64 a = neg ? ~static_cast<UInt64>(v) + 1 : static_cast<UInt64>(v);
    String out = neg ? u"-" : u"";
    out += Digits10(a / 10000);
    UInt64 frac = a % 10000;
    if (frac) {
        std::string f = std::to_string(frac);
        // Restores the leading zeros that to_string drops: a remainder of 50 becomes "0050", then
        // "005" once trailing zeros are stripped. The stripping loop ends because the remainder is
        // not zero.
        f.insert(0, 4 - f.size(), '0');
        while (f.back() == '0') f.pop_back();
        out += fs.DecimalSeparator + Ascii(f);
    }
    return out;
}
bool TryStrToCurr(const String& s, Currency& value) { return TryStrToCurr(s, value, FormatSettings); }
bool TryStrToCurr(const String& s, Currency& value, const TFormatSettings& fs) { return TextToFloat(s, value, fs); }
Currency StrToCurr(const String& s) { return StrToCurr(s, FormatSettings); }
Currency StrToCurr(const String& s, const TFormatSettings& fs) {
    Currency v;
    if (!TextToFloat(s, v, fs)) InvalidFloat(s);
    return v;
}
Currency StrToCurrDef(const String& s, Currency def) { return StrToCurrDef(s, def, FormatSettings); }
Currency StrToCurrDef(const String& s, Currency def, const TFormatSettings& fs) {
    Currency v;
    return TextToFloat(s, v, fs) ? v : def;
}

// Tries the number first, so "-1" and "0" from BoolToStr read back correctly. "INF" and "NAN" are
// numbers here too and count as True, since neither equals zero. value is untouched when nothing
// matches.
bool TryStrToBool(const String& s, bool& value) {
    Extended f = 0;
    if (TextToFloat(s, f, FormatSettings)) {
        value = f != 0;
        return true;
    }
    if (AnsiSameText(s, u"True")) {
        value = true;
        return true;
    }
    if (AnsiSameText(s, u"False")) {
        value = false;
        return true;
    }
    return false;
}

bool StrToBool(const String& s) {
    bool v = false;
    if (!TryStrToBool(s, v)) throw EConvertError(u"'" + s + u"' is not a valid boolean value");
    return v;
}

String BoolToStr(bool b, bool useBoolStrs) {
    if (useBoolStrs) return b ? u"True" : u"False";
    return b ? u"-1" : u"0";
}
