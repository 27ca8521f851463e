// The particle module's one generator of uniform draws. Its state is one
// 64-bit word: every particle step (and the construction) starts it from the
// module's own seed and the step's instant, and the draws then follow the
// fixed order of the step (origins, particles, sub-steps, each particle's
// draws in their order). A run thus repeats bit for bit whatever the number of
// threads, and a child run that starts at its father's end draws, step by
// step, what one unbroken run draws. Only the beaching step reseeds it from
// the clock.
#include "particles/ParticleSteps.h"

#include "foundation/Runtime.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace ModuleLagrangian {

namespace {

// The module's own seed, the same every run.
constexpr std::uint64_t ModuleSeed = 0x5449445241u;  // "TIDRA"

std::uint64_t& State() {
    static std::uint64_t state = ModuleSeed;
    return state;
}

ParticleRandomSource& Source() {
    static ParticleRandomSource source;
    return source;
}

// The finaliser of splitmix64: every bit of the result hangs on every bit of x.
std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    x ^= x >> 31;
    return x;
}

std::uint64_t Field(float value, double scale) {
    return static_cast<std::uint64_t>(std::llround(static_cast<double>(value) * scale));
}

}  // namespace

void StartParticleDraws(const ModuleTime::DateTime& Now) {
    // The instant to the millisecond, field by field as the clock holds it.
    std::uint64_t s = ModuleSeed;
    for (std::uint64_t part : {Field(Now.Year, 1.0), Field(Now.Month, 1.0), Field(Now.Day, 1.0),
                               Field(Now.Hour, 1.0), Field(Now.Minute, 1.0), Field(Now.Second, 1000.0)})
        s = Mix(s ^ Mix(part + 0x9E3779B97F4A7C15u));
    State() = s;
}

void SeedParticleDrawsFromClock() {
    const tidra::LocalDateTime t = tidra::LocalNow();
    std::uint64_t s = static_cast<std::uint64_t>(t.Year);
    for (int part : {t.Month, t.Day, t.Hour, t.Minute, t.Second, t.Millisecond})
        s = s * 1000u + static_cast<std::uint64_t>(part);
    const double cpu = tidra::ProcessorSeconds();
    const auto ms = std::isfinite(cpu) && cpu >= 0.0 ? static_cast<std::uint64_t>(cpu * 1000.0) : 0u;
    State() = Mix(s) ^ ms;
}

float ParticleDraw() {
    if (Source()) return static_cast<float>(Source()());
    // splitmix64; the top 24 bits over 2^24, exact in a float and below 1
    // (a wider draw could round up to 1 and put a particle in the next cell).
    std::uint64_t& s = State();
    s += 0x9E3779B97F4A7C15u;
    const auto k = static_cast<std::uint32_t>(Mix(s) >> 40);
    return static_cast<float>(k) * 0x1.0p-24f;
}

void SetParticleRandomSource(ParticleRandomSource Source_) { Source() = std::move(Source_); }

}  // namespace ModuleLagrangian
