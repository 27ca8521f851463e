// How a failure that a caller leaves to a shared helper ends: a plain stop
// with the text, or a fatal report (ReportError with FATAL, the report type
// and the text as message); None where the caller wants nothing.
#pragma once

#include <string>
#include <utility>

namespace tidra {

struct FailureStop {
    enum class Form { None, Plain, Report };
    Form Kind = Form::None;
    int ErrorType = 0;  // report type of a Report stop (INTERNAL, OUT_OF_MEM, ...)
    std::string Text;

    // Constructors rather than aggregate initialisation: with the latter, GCC 12
    // at -O3 warns falsely that the stops an option table's row leaves out may be
    // used uninitialised.
    FailureStop() = default;
    FailureStop(Form kind, int errorType, std::string text)
        : Kind(kind), ErrorType(errorType), Text(std::move(text)) {}

    static FailureStop Plain(std::string text) { return {Form::Plain, 0, std::move(text)}; }
    static FailureStop Report(int errorType, std::string text) { return {Form::Report, errorType, std::move(text)}; }
};

// Raises the stop described; returns only for None.
void Raise(const FailureStop& stop);

}  // namespace tidra
