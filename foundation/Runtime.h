// Runtime base shared by every module: program stops, the diagnostic streams,
// the replaceable clock, the program's one random generator, number conversions.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tidra {

// ---------------------------------------------------------------------------
// Stops. A stop ends the model; the program entries catch it at the top.
enum class StopKind {
    Plain,  // a plain stop with its own text
    Fatal   // a fatal report: the message was logged first
};

class StopError : public std::runtime_error {
public:
    StopError(StopKind kind, std::string text, std::string reported = {}, std::string context = {},
              std::vector<std::string> explanation = {})
        : std::runtime_error(text),
          kind_(kind),
          text_(std::move(text)),
          reported_(std::move(reported)),
          context_(std::move(context)),
          explanation_(std::move(explanation)) {}
    StopKind Kind() const { return kind_; }
    // The exact stop text.
    const std::string& Text() const { return text_; }
    // For a fatal report: the message that was logged (the cause of the stop).
    // For a plain stop without a text: the message it wrote before it stopped.
    const std::string& Reported() const { return reported_; }
    // What the readers of outside files read last when the stop came (the
    // file, the keyword and its value; platform/ReadContext.h), empty when
    // nothing was read; the program shows it on the line after the stop.
    const std::string& Context() const { return context_; }
    // The lines the console showed since the last read, which explain the
    // stop; the program writes them into the message log before its text.
    const std::vector<std::string>& Explanation() const { return explanation_; }

private:
    StopKind kind_;
    std::string text_;
    std::string reported_;
    std::string context_;
    std::vector<std::string> explanation_;
};

[[noreturn]] void Stop(std::string_view text);
// A stop whose cause is a message line written before it and no stop text of
// its own: writes the message in free form and stops without a text, the
// message kept as the stop's Reported().
[[noreturn]] void StopAfterMessage(std::string_view message);
[[noreturn]] void FatalStop(std::string_view text, std::string_view reported);
// A function run once before the next stop is raised (a plain stop, a stop
// after a message, or a fatal report before it writes its line), on the
// thread that stops; nullptr for none. The keyword reader names there the
// lines of the files read that are likely the cause of a stop.
void SetStopNotice(void (*notice)());
// Runs the notice set, when there is one, and forgets it.
void NoticeStop();

// Runs a program body: a stop prints its text on the standard output and gives
// exit code 1; any other exception gives exit code 2.
int RunProgram(const std::function<int()>& body);

// ---------------------------------------------------------------------------
// Diagnostic streams (standard output and standard error of the model).
std::ostream& Out();
std::ostream& Err();
// Replaces the streams; nullptr restores the process streams.
void SetStreams(std::ostream* out, std::ostream* err);

// Writes one line in free form: a blank, then the text. The lines written
// since the last read of a file are kept to explain a stop in the message log.
void WriteLine(std::string_view text);
// Writes an empty line.
void WriteEmptyLine();
// Free-form line of a text followed by one value (list-directed form).
void WriteLine(std::string_view text, int value);
void WriteLine(std::string_view text, float value);
void WriteLine(std::string_view text, double value) = delete;  // say which width is meant

// ---------------------------------------------------------------------------
// Processor time and local date and time, replaceable so tests can pin them.
struct LocalDateTime {
    int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
using ProcessorTimeSource = std::function<double()>;
using LocalTimeSource = std::function<LocalDateTime()>;

double ProcessorSeconds();
LocalDateTime LocalNow();
// An empty function restores the system source.
void SetProcessorTimeSource(ProcessorTimeSource source);
void SetLocalTimeSource(LocalTimeSource source);

// ---------------------------------------------------------------------------
// The program's one uniform pseudo-random generator, values in (0, 1).
double UniformRandom();
void SeedRandom(std::uint32_t seed);
// A source that UniformRandom asks in place of the generator; an empty
// function restores the generator.
using RandomSource = std::function<double()>;
void SetRandomSource(RandomSource source);

// ---------------------------------------------------------------------------
// Conversion of a real to a 32-bit integer, truncating toward zero. Values out
// of range give -2147483648 below and 2147483647 above; NaN gives -2147483648.
int SaturatingInt(double value);
// Conversion to the nearest integer (half away from zero), saturating alike.
int SaturatingNint(double value);

// ---------------------------------------------------------------------------
// Runs a function when the scope ends, also while a stop unwinds.
template <class F>
class ScopeExit {
public:
    explicit ScopeExit(F f) : f_(std::move(f)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (active_) f_();
    }
    void Release() { active_ = false; }

private:
    F f_;
    bool active_ = true;
};

}  // namespace tidra
