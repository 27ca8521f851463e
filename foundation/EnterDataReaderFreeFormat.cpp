// ModuleEnterData: free-format (list-directed) reading of numbers from the
// value text of a keyword line, and the free-format texts of numbers that the
// used-keyword log shows.
#include "foundation/EnterDataReader.h"

#include "foundation/Format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace ModuleEnterData {
namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ParseNumber(std::string_view token, int& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) negative = token[i++] == '-';
    if (i == token.size()) return false;
    long long value = 0;
    for (; i < token.size(); ++i) {
        if (!IsDigit(token[i])) return false;
        value = value * 10 + (token[i] - '0');
        if (value > 2147483648LL) return false;
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min()) return false;
    out = static_cast<int>(value);
    return true;
}

// A real: sign, digits with or without a decimal point (at least one digit),
// then an optional exponent of E or D, a sign and digits. Converted straight
// from the decimal text to the target type, rounded once.
template <class Real>
bool ParseReal(std::string_view token, Real& out) {
    char buffer[LineLength + 8];
    if (token.size() > LineLength) return false;
    std::size_t i = 0, b = 0;
    bool negative = false;
    if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
        negative = token[i] == '-';
        if (negative) buffer[b++] = '-';
        ++i;
    }
    int digits = 0;
    while (i < token.size() && IsDigit(token[i])) buffer[b++] = token[i++], ++digits;
    if (i < token.size() && token[i] == '.') {
        buffer[b++] = token[i++];
        while (i < token.size() && IsDigit(token[i])) buffer[b++] = token[i++], ++digits;
    }
    if (digits == 0) return false;
    bool negativeExponent = false;
    if (i < token.size()) {
        const char e = token[i];
        if (e != 'E' && e != 'e' && e != 'D' && e != 'd') return false;
        buffer[b++] = 'e';
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
            negativeExponent = token[i] == '-';
            buffer[b++] = token[i++];
        }
        int exponentDigits = 0;
        while (i < token.size() && IsDigit(token[i])) buffer[b++] = token[i++], ++exponentDigits;
        if (exponentDigits == 0 || i != token.size()) return false;
    }
    Real value{};
    const auto result = std::from_chars(buffer, buffer + b, value, std::chars_format::general);
    if (result.ptr != buffer + b) return false;
    if (result.ec == std::errc()) {
        out = value;
        return true;
    }
    if (result.ec != std::errc::result_out_of_range) return false;
    // Out of range: a value too small for the type reads as zero; too large fails.
    long double wide = 0;
    const auto retry = std::from_chars(buffer, buffer + b, wide, std::chars_format::general);
    const bool tiny = retry.ec == std::errc() ? std::fabs(wide) < 1.0L : negativeExponent;
    if (!tiny) return false;
    out = negative ? -Real(0) : Real(0);
    return true;
}

bool ParseNumber(std::string_view token, float& out) { return ParseReal(token, out); }
bool ParseNumber(std::string_view token, double& out) { return ParseReal(token, out); }

// Values are separated by blanks; a tab, as a text editor or a spreadsheet
// writes between columns, separates them as a blank does.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

template <class T>
bool ReadValues(std::string_view text, std::span<T> values) {
    const std::size_t n = text.size();
    std::size_t pos = 0, target = 0;
    const auto skipBlanks = [&] {
        while (pos < n && IsBlank(text[pos])) ++pos;
    };
    while (target < values.size()) {
        skipBlanks();
        if (pos >= n) return false;  // the text ends before every target is served
        if (text[pos] == '/') return true;
        if (text[pos] == ',') {  // nothing before this comma: a null value
            ++pos;
            ++target;
            continue;
        }
        const std::size_t start = pos;
        while (pos < n && !IsBlank(text[pos]) && text[pos] != ',' && text[pos] != '/') ++pos;
        std::string_view item = text.substr(start, pos - start);
        std::size_t repeat = 1;
        const auto star = item.find('*');
        if (star != std::string_view::npos) {
            int count = 0;
            const std::string_view countText = item.substr(0, star);
            if (countText.empty() || countText[0] == '+' || countText[0] == '-' || !ParseNumber(countText, count) ||
                count <= 0)
                return false;
            repeat = static_cast<std::size_t>(count);
            item = item.substr(star + 1);
        }
        const bool null = star != std::string_view::npos && item.empty();  // r* gives r null values
        T value{};
        if (!null && !ParseNumber(item, value)) return false;
        // The separator after the value: blanks, with at most one comma among them.
        skipBlanks();
        if (pos < n && text[pos] == ',') ++pos;
        for (std::size_t r = 0; r < repeat && target < values.size(); ++r, ++target)
            if (!null) values[target] = value;
    }
    return true;
}

}  // namespace

bool ReadFreeFormat(std::string_view Text, std::span<int> Values) { return ReadValues(Text, Values); }
bool ReadFreeFormat(std::string_view Text, std::span<float> Values) { return ReadValues(Text, Values); }
bool ReadFreeFormat(std::string_view Text, std::span<double> Values) { return ReadValues(Text, Values); }

int CountWords(std::string_view Text) {
    int words = 0;
    bool inWord = false;
    for (char c : Text) {
        const bool blank = IsBlank(c);
        if (!blank && !inWord) ++words;
        inWord = !blank;
    }
    return words;
}

std::string FreeFormatText(int Value) { return tidra::ListInteger(Value); }
std::string FreeFormatText(float Value) { return tidra::ListReal4(Value); }
std::string FreeFormatText(double Value) { return tidra::ListReal8(Value); }

}  // namespace ModuleEnterData
