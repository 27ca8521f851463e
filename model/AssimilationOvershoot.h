// What relaxing towards a reference with a time scale T (s) shorter than the
// step DT (s) does to the value relaxed: each step moves it by DT / T of its
// distance to the reference, so past it. It swings about the reference as it
// settles while T is above half the step, as far each time at half the step,
// and ever further below that. The stops of the relaxations say so.
#pragma once

#include <string>
#include <string_view>

namespace ModuleAssimilation {

// "each step would carry <Subject> past its reference" and what follows.
inline std::string OvershootText(std::string_view Subject, double T, double DT) {
    std::string text = "each step would carry " + std::string(Subject) + " past its reference";
    if (2.0 * T > DT) return text + ", to swing about it as it settles";
    if (2.0 * T == DT) return text + ", to swing about it as far each time, never settling";
    return text + " and ever further from it";
}

}  // namespace ModuleAssimilation
