// What the round-trip modes share: options compared field by field, within
// the precision the writer keeps for each, and files compared byte for byte.
#pragma once

#include "FuzzSupport.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tidra::fuzz {

// One option as read: its name, its value and how far a read-back value may
// lie from it (0: exactly).
struct Field {
    std::string Name;
    double Value = 0;
    double Tolerance = 0;
    std::string Text;  // a text option's value
};
using Fields = std::vector<Field>;

// The tolerance of a real written with the given number of decimals.
inline double Decimals(double value, int decimals) {
    return 0.5 * std::pow(10.0, -decimals) * 1.0001 + 4.0 * std::abs(value) * 1.2e-7;
}

// The tolerance of a real written in the fixed-point format chosen by its
// magnitude (the keyword writers' FormatRealByMagnitude).
inline double MagnitudeTolerance(float value) {
    const float a = std::abs(value);
    const int decimals = a >= 100000.0f ? 0 : a >= 1000.0f ? 1 : a > 1.0f ? 2 : 3;
    if (a >= 10000000.0f) return 4.0 * a * 1.2e-7;
    if (value == -1.0f) return 0;
    return Decimals(value, decimals);
}

// Aborts, naming the first field that differs, unless both lists agree.
inline void CheckSame(const Fields& read, const Fields& again, std::string_view what) {
    Check(read.size() == again.size(), std::string(what) + ": another number of options read back");
    for (std::size_t n = 0; n < read.size(); ++n) {
        const Field& a = read[n];
        const Field& b = again[n];
        const bool same = a.Value == b.Value || (std::isnan(a.Value) && std::isnan(b.Value)) ||
                          std::abs(a.Value - b.Value) <= a.Tolerance;
        Check(a.Name == b.Name && same && a.Text == b.Text,
              std::string(what) + ": " + a.Name + " was " + std::to_string(a.Value) + " \"" + a.Text +
                  "\", read back " + b.Name + " " + std::to_string(b.Value) + " \"" + b.Text + "\"");
    }
}

inline std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace tidra::fuzz
