// Hints for the innermost loops of the model's step.
//
// TIDRA_INDEPENDENT before a loop says that its iterations neither read nor
// write what another iteration writes, through any of the rows it walks: the
// compiler may then run several iterations in one vector instruction without
// checking at run time whether the rows overlap. The loop body must not
// branch around the work of an element: compute every element's value and
// select what is kept (a selected value keeps its bits; a value computed for
// an element that is not kept, even a division by zero, is thrown away).
// All and Any join an element's conditions that way: each is evaluated, with
// no branch around it as && and || would make.
#pragma once

#if defined(__clang__)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// The sanitizer builds (at -O1, with the checks) leave some of these loops
// unvectorized, and clang warns of each loop that asked: they ask nothing.
#define TIDRA_INDEPENDENT
#else
#define TIDRA_INDEPENDENT _Pragma("clang loop vectorize(assume_safety)")
#endif
#elif defined(__GNUC__)
#define TIDRA_INDEPENDENT _Pragma("GCC ivdep")
#else
#define TIDRA_INDEPENDENT
#endif

#include <type_traits>

namespace tidra {

template <class... Conditions>
    requires(std::is_same_v<Conditions, bool> && ...)
constexpr bool All(Conditions... conditions) {
    return (conditions & ...);
}
template <class... Conditions>
    requires(std::is_same_v<Conditions, bool> && ...)
constexpr bool Any(Conditions... conditions) {
    return (conditions | ...);
}

// Calls F with each of the flags as a constant (std::true_type or
// std::false_type), so that a loop that tests options is built once for each
// set of them and tests none inside.
template <class F>
void WithOptions(F&& f) {
    f();
}
template <class F, class... Flags>
void WithOptions(F&& f, bool first, Flags... rest) {
    if (first)
        WithOptions([&f](auto... known) { f(std::true_type{}, known...); }, rest...);
    else
        WithOptions([&f](auto... known) { f(std::false_type{}, known...); }, rest...);
}

}  // namespace tidra
