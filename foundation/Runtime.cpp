/*
 * Ends a run through exceptions: the stop functions throw a StopError that carries its text, the
 * read context and the console lines up to RunProgram, which turns it into an exit code. Text goes
 * out through Out and Err, and WriteLine also notes its line with the platform so that a later
 * plain stop can quote it. The streams, clocks and random source are process-wide and unlocked, so
 * replace them before other threads use them.
 */
#include "foundation/Runtime.h"

#include "foundation/Format.h"
#include "platform/ReadContext.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>
#include <random>

namespace tidra {

namespace {
std::atomic<void (*)()> g_stopNotice{nullptr};
}  // namespace

void SetStopNotice(void (*notice)()) { g_stopNotice.store(notice); }

void NoticeStop() {
    // The exchange empties the slot before the call, so a notice that stops the run itself is not
    // entered again.
    if (void (*notice)() = g_stopNotice.exchange(nullptr)) notice();
}

void Stop(std::string_view text) {
    NoticeStop();
    throw StopError(StopKind::Plain, std::string(text), {}, platform::ReadContextLine(),
                    platform::ConsoleLinesSinceLastRead());
}

void StopAfterMessage(std::string_view message) {
    NoticeStop();
    // Taken before WriteLine notes the message, which would otherwise appear both as the reported
    // text and in its own explanation.
    std::vector<std::string> explanation = platform::ConsoleLinesSinceLastRead();
    WriteLine(message);
    throw StopError(StopKind::Plain, {}, std::string(message), platform::ReadContextLine(), std::move(explanation));
}

void FatalStop(std::string_view text, std::string_view reported) {
    // Runs no notice and attaches no console lines; a reporter calls NoticeStop itself before it
    // logs.
    throw StopError(StopKind::Fatal, std::string(text), std::string(reported), platform::ReadContextLine());
}

int RunProgram(const std::function<int()>& body) {
    try {
        return body();
    } catch (const StopError& stop) {
        // A stop without a message ends the program silently.
        if (!stop.Text().empty()) Out() << ' ' << stop.Text() << std::endl;
        return 1;
    } catch (const std::exception& e) {
        Err() << "Unexpected failure: " << e.what() << std::endl;
        return 2;
    }
}

namespace {
std::ostream* g_out = nullptr;
std::ostream* g_err = nullptr;
}  // namespace

std::ostream& Out() { return g_out ? *g_out : std::cout; }
std::ostream& Err() { return g_err ? *g_err : std::cerr; }

void SetStreams(std::ostream* out, std::ostream* err) {
    g_out = out;
    g_err = err;
}

void WriteLine(std::string_view text) {
    Out() << ' ' << text << '\n';
    platform::NoteConsoleLine(text);
}
void WriteEmptyLine() { Out() << '\n'; }
namespace {
// The line of a text and a value, in a text that keeps its room.
std::string& ValueLine(std::string_view text, std::string_view value) {
    // One buffer per thread: the returned reference holds its text only until the next call on
    // that thread.
    thread_local std::string line;
    return line.assign(text).append(1, ' ').append(value);
}
}  // namespace

void WriteLine(std::string_view text, int value) { WriteLine(ValueLine(text, std::to_string(value))); }
void WriteLine(std::string_view text, float value) { WriteLine(ValueLine(text, ListReal4(value))); }

namespace {
ProcessorTimeSource g_cpu;
LocalTimeSource g_local;
}  // namespace

double ProcessorSeconds() {
    if (g_cpu) return g_cpu();
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

LocalDateTime LocalNow() {
    if (g_local) return g_local();
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return LocalDateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                         static_cast<int>(ms)};
}

void SetProcessorTimeSource(ProcessorTimeSource source) { g_cpu = std::move(source); }
void SetLocalTimeSource(LocalTimeSource source) { g_local = std::move(source); }

namespace {
std::mt19937& Generator() {
    // The fixed seed makes runs that never call SeedRandom draw the same sequence.
    static std::mt19937 generator(20260101u);
    return generator;
}
RandomSource g_random;
}  // namespace

double UniformRandom() {
    if (g_random) return g_random();
    // (k + 0.5) / 2^32 lies strictly inside (0, 1).
    const std::uint32_t k = Generator()();
    return (static_cast<double>(k) + 0.5) / 4294967296.0;
}

void SeedRandom(std::uint32_t seed) { Generator().seed(seed); }
void SetRandomSource(RandomSource source) { g_random = std::move(source); }

int SaturatingInt(double value) {
    if (std::isnan(value)) return std::numeric_limits<int>::min();
    if (value >= 2147483648.0) return std::numeric_limits<int>::max();
    // The bound lies one below the smallest int because -2147483648.5 still truncates to
    // -2147483648, which fits.
    if (value <= -2147483649.0) return std::numeric_limits<int>::min();
    return static_cast<int>(value);  // truncates toward zero, now in range
}

int SaturatingNint(double value) {
    if (std::isnan(value)) return std::numeric_limits<int>::min();
    // Rounding comes first, so 2147483647.5 becomes 2147483648 and saturates, while -2.5 gives -3.
    return SaturatingInt(std::round(value));
}

}  // namespace tidra
