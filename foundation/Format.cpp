/*
 * Writes numbers as text in Fortran-style fields (F, E, G, I) and in list layouts. A real is first
 * expanded into a Decimal, which RoundTo cuts to the digits wanted; Fixed and Exponential then
 * work out the length of the text and fill the field, with asterisks when it does not fit. The
 * Append functions add to a caller's string, the Format functions return a new one, and FormatEdit
 * picks one of these from a descriptor. Nothing is shared between calls.
 */
#include "foundation/Format.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tidra {
namespace {

// |value| = 0.d1 d2 d3 ... x 10^Exp10; Zero when every digit is 0. The digits
// are held in the record, so that writing a number allocates nothing.
struct Decimal {
    // Must hold the 81 digits that ToDecimal stores.
    char Digits[96] = {};
    int Count = 0;
    int Exp10 = 0;
    bool Zero = true;
};

// Takes finite values only. The text "d.ddd...e+xx" loses its point, which moves before the first
// digit, so the exponent grows by one: 12.5 prints as 1.25e+01 and becomes digits 125 followed by
// zeros, with Exp10 2.
Decimal ToDecimal(double value) {
    Decimal dec;
    const double x = std::fabs(value);
    if (x == 0.0) return dec;
    // glibc prints the exactly rounded expansion; 80 digits are far more than a
    // double needs to tell an exact tie at any precision used here.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.80e", x);
    const std::string_view text(buffer);
    const auto e = text.find('e');
    dec.Digits[0] = text[0];
    text.copy(dec.Digits + 1, e - 2, 2);
    dec.Count = static_cast<int>(e - 1);
    dec.Exp10 = std::atoi(buffer + e + 1) + 1;
    dec.Zero = false;
    return dec;
}

// The shortest decimal that reads back as the same 4-byte real.
Decimal ToDecimalShortest(float value) {
    Decimal dec;
    const float x = std::fabs(value);
    if (x == 0.0f) return dec;
    char buffer[64];
    // One byte is kept back for the terminator that atoi needs, since to_chars writes none.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, x, std::chars_format::scientific);
    *result.ptr = '\0';
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const auto e = text.find('e');
    dec.Digits[0] = text[0];
    dec.Count = 1;
    // A single digit comes without a point ("1e+00", e at 1), and then there is no fraction to
    // copy.
    if (e > 1) dec.Count += static_cast<int>(text.copy(dec.Digits + 1, e - 2, 2));
    dec.Exp10 = std::atoi(buffer + e + 1) + 1;
    dec.Zero = false;
    return dec;
}

// Keeps n significant digits, rounding half away from zero.
void RoundTo(Decimal& dec, int n) {
    if (dec.Zero) return;
    // The value lies below a tenth of the last place kept, so it is zero: 0.004 to one decimal has
    // Exp10 -2 and n = -1.
    if (n < 0) {
        dec = Decimal{};
        return;
    }
    if (n >= dec.Count) return;
    // With n = 0 the first digit alone decides: 0.7 to no decimals finds no digit to raise, takes
    // the carry branch and becomes 1 with Exp10 1.
    const bool up = dec.Digits[n] >= '5';
    dec.Count = n;
    if (up) {
        int i = n - 1;
        while (i >= 0 && dec.Digits[i] == '9') {
            dec.Digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++dec.Digits[i];
        } else {
            // Every digit carried: 99.9 -> 100, one more digit before the point.
            dec.Count = n > 0 ? n : 1;
            std::fill(dec.Digits, dec.Digits + dec.Count, '0');
            dec.Digits[0] = '1';
            ++dec.Exp10;
        }
    }
    // An empty range counts as all zeros, so 0.3 rounded with n = 0 becomes a true Zero here, and
    // the writers then drop its sign.
    if (std::all_of(dec.Digits, dec.Digits + dec.Count, [](char c) { return c == '0'; })) dec = Decimal{};
}

// Positions outside the stored digits read as '0'. This supplies the zeros after the point of a
// small number (0.05 has Exp10 -1, so its first decimal is position -1) and the padding after the
// last digit.
char DigitAt(const Decimal& dec, int position) {  // 0-based position after "0."
    if (dec.Zero || position < 0 || position >= dec.Count) return '0';
    return dec.Digits[position];
}

// The writers below add their field to out; out grows only past its capacity.
void Stars(std::string& out, int w) { out.append(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

void RightJustify(std::string& out, std::string_view s, int w) {
    if (static_cast<int>(s.size()) > w) return Stars(out, w);
    out.append(static_cast<std::size_t>(w) - s.size(), ' ');
    out.append(s);
}

std::string RightJustify(std::string_view s, int w) {
    std::string out;
    RightJustify(out, s, w);
    return out;
}

// NaN and infinities: "NaN", "Infinity" or the short "Inf" where the long word
// does not fit, signed when negative; asterisks when nothing fits.
void NonFinite(std::string& out, double value, int w) {
    if (std::isnan(value)) return RightJustify(out, "NaN", w);
    const bool minus = value < 0;
    // "Infinity" takes 8 columns, plus one for a minus sign.
    if ((minus ? 1 : 0) + 8 <= w) return RightJustify(out, minus ? "-Infinity" : "Infinity", w);
    RightJustify(out, minus ? "-Inf" : "Inf", w);
}

// A body of the given length, right-justified in w (asterisks when it is
// longer): the blanks, then what body writes.
template <class Body>
void Justified(std::string& out, int length, int w, Body&& body) {
    if (length > w) return Stars(out, w);
    out.append(static_cast<std::size_t>(w - length), ' ');
    // The body must write exactly length characters, or the field is not w wide.
    body();
}

// Works from the rounded digits, so a carry widens the integer part before the length is counted:
// 9.996 with w 6 and d 2 keeps three digits, carries to 100 with Exp10 2, and gives " 10.00".
void Fixed(std::string& out, double value, int w, int d) {
    if (w <= 0 || d < 0) return Stars(out, w);
    if (!std::isfinite(value)) return NonFinite(out, value, w);
    // The integer part and fraction of |value| rounded to d decimals.
    Decimal dec = ToDecimal(value);
    // Exp10 digits stand before the point and d after it; a negative Exp10 takes away from d.
    if (!dec.Zero) RoundTo(dec, dec.Exp10 + d);
    const int whole = dec.Exp10 > 0 ? dec.Exp10 : 0;
    // A negative value that rounds to zero loses its sign: -0.001 with d 2 is written as 0.00.
    const bool minus = value < 0 && !dec.Zero;
    int length = (minus ? 1 : 0) + whole + 1 + d;
    // The zero before the point is written only where there is room: 0.5 with d 2 gives "0.50" in
    // 4 columns and ".50" in 3.
    const bool leadingZero = whole == 0 && length < w;
    if (leadingZero) ++length;
    Justified(out, length, w, [&] {
        if (minus) out += '-';
        if (leadingZero) out += '0';
        for (int p = 0; p < whole; ++p) out += DigitAt(dec, p);
        out += '.';
        for (int p = 0; p < d; ++p) out += DigitAt(dec, dec.Exp10 + p);
    });
}

// Writes the form 0.ddd with its exponent, so Exp10 is used unchanged: 1234.5 with w 12, d 4 and e
// 0 rounds to 1235 and gives "  0.1235E+04". The caller expands the value; dec is a copy because
// it is rounded here.
void Exponential(std::string& out, double value, int w, int d, int e, Decimal dec) {
    if (!std::isfinite(value)) return NonFinite(out, value, w);
    if (d <= 0) return Stars(out, w);
    RoundTo(dec, d);
    const int exponent = dec.Zero ? 0 : dec.Exp10;
    const int magnitude = std::abs(exponent);
    const char expSign = exponent < 0 ? '-' : '+';
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, magnitude).ptr;
    const int count = static_cast<int>(end - digits);
    // The exponent: "E" and its sign, then e digits (two with e == 0), or
    // without the E the sign and three digits.
    int expLength = 0;
    if (e > 0) {
        if (count > e) return Stars(out, w);
        expLength = e + 2;
    } else if (magnitude <= 999) {
        // Both forms take four columns, "E+05" up to 99 and "+123" above, so the width does not
        // depend on which is written.
        expLength = 4;
    } else {
        return Stars(out, w);
    }
    const bool minus = value < 0 && !dec.Zero;
    int length = (minus ? 1 : 0) + 1 + d + expLength;
    const bool leadingZero = length < w;
    if (leadingZero) ++length;
    Justified(out, length, w, [&] {
        if (minus) out += '-';
        if (leadingZero) out += '0';
        out += '.';
        for (int p = 0; p < d; ++p) out += DigitAt(dec, p);
        if (e > 0 || magnitude <= 99) {
            out += 'E';
            out += expSign;
            out.append(static_cast<std::size_t>((e > 0 ? e : 2) - count), '0');
        } else {
            out += expSign;
        }
        out.append(digits, end);
    });
}

}  // namespace

void AppendF(std::string& out, double value, int w, int d) { Fixed(out, value, w, d); }

void AppendI(std::string& out, long long value, int w) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    RightJustify(out, std::string_view(digits, static_cast<std::size_t>(end - digits)), w);
}

void AppendE(std::string& out, double value, int w, int d, int e) {
    // Tested before Exponential tests it again, because ToDecimal runs first, as its argument, and
    // looks for an 'e' that the text of an infinity or NaN lacks.
    if (!std::isfinite(value)) return NonFinite(out, value, w);
    Exponential(out, value, w, d, e, ToDecimal(value));
}

std::string FormatF(double value, int w, int d) {
    std::string out;
    AppendF(out, value, w, d);
    return out;
}

std::string FormatI(long long value, int w) {
    std::string out;
    AppendI(out, value, w);
    return out;
}

std::string FormatE(double value, int w, int d, int e) {
    std::string out;
    AppendE(out, value, w, d, e);
    return out;
}

// Uses fixed form when the value rounded to d digits lies from 0.1 up to below 10^d, and
// Exponential otherwise. The fixed form leaves n blanks where the exponent would stand: 12.34 with
// w 12 and d 4 is written with two decimals in 8 columns, then 4 blanks.
std::string FormatG(double value, int w, int d, int e) {
    std::string out;
    const int n = e > 0 ? e + 2 : 4;
    if (!std::isfinite(value)) {
        NonFinite(out, value, w);
        return out;
    }
    Decimal dec = ToDecimal(value);
    Decimal rounded = dec;
    // The choice rests on the rounded value: 9999.6 with d 4 becomes 10000, whose Exp10 of 5
    // exceeds d, so it goes to the exponential form.
    RoundTo(rounded, d);
    if (dec.Zero) {
        Fixed(out, 0.0, w - n, d > 0 ? d - 1 : 0);
    } else if (!rounded.Zero && rounded.Exp10 >= 0 && rounded.Exp10 <= d) {
        Fixed(out, value, w - n, d - rounded.Exp10);
    } else {
        Exponential(out, value, w, d, e, dec);
        return out;
    }
    out.append(static_cast<std::size_t>(n), ' ');
    return out;
}

// Reads a letter, a width and optionally ".d" and "e" digits, ignoring case, blanks and
// parentheses: "(F10.4)" gives f, 10 and 4. Any other form, a repeat count included, returns an
// empty text, which WriteDataLineReal turns into a stop.
std::string FormatEdit(std::string_view descriptor, double value) {
    std::string s;
    for (char c : descriptor) {
        if (c != '(' && c != ')' && c != ' ') s.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    if (s.empty()) return {};
    const char kind = s[0];
    int w = 0, d = 0, e = 0;
    const char* p = s.c_str() + 1;
    char* end = nullptr;
    w = static_cast<int>(std::strtol(p, &end, 10));
    if (end == p) return {};
    p = end;
    if (*p == '.') {
        ++p;
        d = static_cast<int>(std::strtol(p, &end, 10));
        if (end == p) return {};
        p = end;
        if (*p == 'e') {
            ++p;
            e = static_cast<int>(std::strtol(p, &end, 10));
            if (end == p) return {};
            p = end;
        }
    }
    if (*p != '\0') return {};
    switch (kind) {
        case 'f': return FormatF(value, w, d);
        case 'e': return FormatE(value, w, d, e);
        case 'g': return FormatG(value, w, d, e);
        // Rounds to the nearest integer, halves away from zero: 2.5 is written as 3.
        case 'i': return FormatI(std::llround(value), w);
        default: return {};
    }
}

// Fills 15 columns: seven significant digits in 11 columns and four blanks from 0.1 up to below
// 10^7, eight digits with an exponent otherwise. 12.5 gives "12.50000" after three blanks; zero
// takes the exponent form.
std::string ListReal4(float value) {
    const double v = value;
    if (!std::isfinite(v)) {
        std::string out;
        NonFinite(out, v, 15);
        return out;
    }
    // Starts from the shortest digits, not the exact binary value, so that the 4-byte 1e-5 gives
    // 1.0000000E-05 and not 9.9999997E-06.
    Decimal dec = ToDecimalShortest(value);
    Decimal seven = dec;
    RoundTo(seven, 7);
    const std::string sign = (v < 0 && !seven.Zero) ? "-" : "";
    if (!seven.Zero && seven.Exp10 >= 0 && seven.Exp10 <= 7) {
        std::string body = sign;
        if (seven.Exp10 == 0) body += "0";
        for (int p = 0; p < seven.Exp10; ++p) body.push_back(DigitAt(seven, p));
        body.push_back('.');
        for (int p = seven.Exp10; p < 7; ++p) body.push_back(DigitAt(seven, p));
        // The longest body, a sign, "0." and seven digits, has 10 characters, so the count of
        // blanks stays positive.
        return std::string(11 - body.size(), ' ') + body + "    ";
    }
    Decimal eight = dec;
    RoundTo(eight, 8);
    // One digit stands before the point here, so the exponent is one less than Exp10.
    const int exponent = eight.Zero ? 0 : eight.Exp10 - 1;
    std::string body = sign;
    body.push_back(DigitAt(eight, 0));
    body.push_back('.');
    for (int p = 1; p < 8; ++p) body.push_back(DigitAt(eight, p));
    const int magnitude = std::abs(exponent);
    body += exponent < 0 ? "E-" : "E+";
    if (magnitude < 10) body.push_back('0');
    body += std::to_string(magnitude);
    return RightJustify(body, 15);
}

std::string ShortestReal4(float value) {
    char buffer[64];
    // Without a format argument to_chars takes the shorter of fixed and scientific notation; the
    // loop below makes 1e+10 into 1E+10.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string ListReal8(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    // Zero is handled apart because -0.0 < 0 is false, and the sign test below would lose its
    // minus.
    if (value == 0.0) return std::signbit(value) ? "-0.0000000000000000" : "0.0000000000000000";
    char buffer[64];
    // A precision of 16 gives 17 significant digits, enough for every double to read back
    // unchanged.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 16);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const auto e = text.find('e');
    std::string digits;
    digits.push_back(text[0]);
    digits.append(text.substr(2, e - 2));  // 17 digits
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());  // value = d.ddd * 10**exponent
    std::string out = value < 0 ? "-" : "";
    // Fixed form serves from 0.1 up to below 10^17, where the 17 digits reach the units: 0.25
    // gives 0.25000000000000000.
    if (exponent >= -1 && exponent < 17) {
        if (exponent == -1) {
            out += "0.";
            out += digits;
        } else {
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            const std::string fraction = digits.substr(static_cast<std::size_t>(exponent + 1));
            // At exponent 16 all digits stand before the point, and a "0" is added after it: 1e16
            // gives 10000000000000000.0.
            out += fraction.empty() ? "0" : fraction;
        }
        return out;
    }
    out += digits.substr(0, 1) + "." + digits.substr(1);
    out += exponent < 0 ? "E-" : "E+";
    const std::string magnitude = std::to_string(std::abs(exponent));
    // The exponent has at least three digits: 1e20 ends in E+020.
    out += std::string(magnitude.size() < 3 ? 3 - magnitude.size() : 0, '0') + magnitude;
    return out;
}

std::string ListInteger(long long value) { return std::to_string(value); }

}  // namespace tidra
