#include "foundation/Format.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tidra {
namespace {

// |value| = 0.d1 d2 d3 ... x 10^Exp10; Zero when every digit is 0.
struct Decimal {
    std::string Digits;
    int Exp10 = 0;
    bool Zero = true;
};

Decimal ToDecimal(double value) {
    Decimal dec;
    const double x = std::fabs(value);
    if (x == 0.0) return dec;
    // glibc prints the exactly rounded expansion; 80 digits are far more than a
    // double needs to tell an exact tie at any precision used here.
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.80e", x);
    std::string_view text(buffer);
    const auto e = text.find('e');
    dec.Digits.reserve(81);
    dec.Digits.push_back(text[0]);
    dec.Digits.append(text.substr(2, e - 2));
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
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::scientific);
    std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const auto e = text.find('e');
    dec.Digits.push_back(text[0]);
    if (e > 1) dec.Digits.append(text.substr(2, e - 2));
    dec.Exp10 = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
    dec.Zero = false;
    return dec;
}

// Keeps n significant digits, rounding half away from zero.
void RoundTo(Decimal& dec, int n) {
    if (dec.Zero) return;
    if (n < 0) {
        dec = Decimal{};
        return;
    }
    if (n >= static_cast<int>(dec.Digits.size())) return;
    const bool up = dec.Digits[n] >= '5';
    dec.Digits.resize(n);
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
            dec.Digits.assign(n > 0 ? static_cast<std::size_t>(n) : 1u, '0');
            dec.Digits[0] = '1';
            ++dec.Exp10;
        }
    }
    if (dec.Digits.find_first_not_of('0') == std::string::npos) dec = Decimal{};
}

char DigitAt(const Decimal& dec, int position) {  // 0-based position after "0."
    if (dec.Zero || position < 0 || position >= static_cast<int>(dec.Digits.size())) return '0';
    return dec.Digits[position];
}

std::string Stars(int w) { return std::string(w > 0 ? w : 0, '*'); }

std::string RightJustify(const std::string& s, int w) {
    if (static_cast<int>(s.size()) > w) return Stars(w);
    return std::string(w - s.size(), ' ') + s;
}

// NaN and infinities: "NaN", "Infinity" or the short "Inf" where the long word
// does not fit, signed when negative; asterisks when nothing fits.
std::string NonFinite(double value, int w) {
    if (std::isnan(value)) return RightJustify("NaN", w);
    const std::string sign = value < 0 ? "-" : "";
    if (static_cast<int>(sign.size()) + 8 <= w) return RightJustify(sign + "Infinity", w);
    return RightJustify(sign + "Inf", w);
}

// Integer part and fraction of |value| rounded to d decimals.
void FixedParts(double value, int d, std::string& whole, std::string& fraction, bool& zero) {
    Decimal dec = ToDecimal(value);
    if (!dec.Zero) RoundTo(dec, dec.Exp10 + d);
    zero = dec.Zero;
    whole.clear();
    fraction.clear();
    for (int p = 0; p < dec.Exp10; ++p) whole.push_back(DigitAt(dec, p));
    for (int p = 0; p < d; ++p) fraction.push_back(DigitAt(dec, dec.Exp10 + p));
}

std::string Fixed(double value, int w, int d) {
    if (w <= 0 || d < 0) return Stars(w);
    if (!std::isfinite(value)) return NonFinite(value, w);
    std::string whole, fraction;
    bool zero = false;
    FixedParts(value, d, whole, fraction, zero);
    const std::string sign = (value < 0 && !zero) ? "-" : "";
    std::string body = sign + whole + "." + fraction;
    if (whole.empty() && static_cast<int>(body.size()) < w) body = sign + "0." + fraction;
    return RightJustify(body, w);
}

std::string Exponential(double value, int w, int d, int e, Decimal dec) {
    if (!std::isfinite(value)) return NonFinite(value, w);
    if (d <= 0) return Stars(w);
    RoundTo(dec, d);
    const int exponent = dec.Zero ? 0 : dec.Exp10;
    std::string mantissa;
    for (int p = 0; p < d; ++p) mantissa.push_back(DigitAt(dec, p));
    const int magnitude = std::abs(exponent);
    std::string exp;
    char expSign = exponent < 0 ? '-' : '+';
    if (e > 0) {
        std::string digits = std::to_string(magnitude);
        if (static_cast<int>(digits.size()) > e) return Stars(w);
        exp = std::string("E") + expSign + std::string(e - digits.size(), '0') + digits;
    } else if (magnitude <= 99) {
        std::string digits = std::to_string(magnitude);
        exp = std::string("E") + expSign + std::string(2 - digits.size(), '0') + digits;
    } else if (magnitude <= 999) {
        exp = std::string(1, expSign) + std::to_string(magnitude);
    } else {
        return Stars(w);
    }
    const std::string sign = (value < 0 && !dec.Zero) ? "-" : "";
    std::string body = sign + "." + mantissa + exp;
    if (static_cast<int>(body.size()) < w) body = sign + "0." + mantissa + exp;
    return RightJustify(body, w);
}

}  // namespace

std::string FormatF(double value, int w, int d) { return Fixed(value, w, d); }

std::string FormatI(long long value, int w) { return RightJustify(std::to_string(value), w); }

std::string FormatE(double value, int w, int d, int e) {
    if (!std::isfinite(value)) return NonFinite(value, w);
    return Exponential(value, w, d, e, ToDecimal(value));
}

std::string FormatG(double value, int w, int d, int e) {
    const int n = e > 0 ? e + 2 : 4;
    if (!std::isfinite(value)) return NonFinite(value, w);
    Decimal dec = ToDecimal(value);
    if (dec.Zero) return Fixed(0.0, w - n, d > 0 ? d - 1 : 0) + std::string(n, ' ');
    Decimal rounded = dec;
    RoundTo(rounded, d);
    if (!rounded.Zero && rounded.Exp10 >= 0 && rounded.Exp10 <= d) {
        return Fixed(value, w - n, d - rounded.Exp10) + std::string(n, ' ');
    }
    return Exponential(value, w, d, e, dec);
}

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
        case 'i': return FormatI(std::llround(value), w);
        default: return {};
    }
}

std::string ListReal4(float value) {
    const double v = value;
    if (!std::isfinite(v)) return NonFinite(v, 15);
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
        return std::string(11 - body.size(), ' ') + body + "    ";
    }
    Decimal eight = dec;
    RoundTo(eight, 8);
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
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

std::string ListReal8(double value) {
    if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : (value < 0 ? "-Infinity" : "Infinity");
    if (value == 0.0) return std::signbit(value) ? "-0.0000000000000000" : "0.0000000000000000";
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value), std::chars_format::scientific, 16);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const auto e = text.find('e');
    std::string digits;
    digits.push_back(text[0]);
    digits.append(text.substr(2, e - 2));  // 17 digits
    const int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());  // value = d.ddd * 10**exponent
    std::string out = value < 0 ? "-" : "";
    if (exponent >= -1 && exponent < 17) {
        if (exponent == -1) {
            out += "0.";
            out += digits;
        } else {
            out += digits.substr(0, static_cast<std::size_t>(exponent + 1));
            out += '.';
            const std::string fraction = digits.substr(static_cast<std::size_t>(exponent + 1));
            out += fraction.empty() ? "0" : fraction;
        }
        return out;
    }
    out += digits.substr(0, 1) + "." + digits.substr(1);
    out += exponent < 0 ? "E-" : "E+";
    const std::string magnitude = std::to_string(std::abs(exponent));
    out += std::string(magnitude.size() < 3 ? 3 - magnitude.size() : 0, '0') + magnitude;
    return out;
}

std::string ListInteger(long long value) { return std::to_string(value); }

}  // namespace tidra
