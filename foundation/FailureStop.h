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

    static FailureStop Plain(std::string text) { return {Form::Plain, 0, std::move(text)}; }
    static FailureStop Report(int errorType, std::string text) { return {Form::Report, errorType, std::move(text)}; }
};

// Raises the stop described; returns only for None.
void Raise(const FailureStop& stop);

}  // namespace tidra
