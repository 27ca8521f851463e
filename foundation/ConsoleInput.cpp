/*
 * Turns lines of text into numbers, from the console or another line source. Each ReadFree call
 * makes one Words, which fetches lines on demand and gives out one word per value through ReadAll.
 * ReadAnswer runs the same path on ConsoleSource and turns a failed outcome into a stop.
 */
#include "foundation/ConsoleInput.h"

#include "foundation/EnterDataReader.h"
#include "foundation/Runtime.h"

#include <deque>
#include <iostream>

namespace tidra {
namespace {

// Borrowed, not owned: a stream set here must live until it is replaced. Null means std::cin,
// chosen anew at each line read.
std::istream* g_in = nullptr;

// The words of one read, fetched line by line as they are needed.
class Words {
public:
    explicit Words(const LineSource& source) : source_(source) {}

    template <class T>
    FreeRead Next(T& value) {
        // A loop, since a line may hold separators alone and give no word.
        while (words_.empty()) {
            std::string line;
            if (!source_(line)) return FreeRead::End;
            Split(line);
        }
        const std::string word = std::move(words_.front());
        words_.pop_front();
        return ModuleEnterData::ReadFreeFormat(word, std::span<T>(&value, 1)) ? FreeRead::Ok : FreeRead::Error;
    }

private:
    void Split(const std::string& line) {
        // A run of separators counts as one: "1,,2" gives the two words 1 and 2, with no empty
        // value between them.
        std::size_t pos = 0;
        while (pos < line.size()) {
            while (pos < line.size() && (line[pos] == ' ' || line[pos] == ',' || line[pos] == '\t')) ++pos;
            const std::size_t start = pos;
            while (pos < line.size() && line[pos] != ' ' && line[pos] != ',' && line[pos] != '\t') ++pos;
            if (pos > start) words_.emplace_back(line.substr(start, pos - start));
        }
    }

    // Held by reference, so the source must outlive this object. Words left over are dropped with
    // it, which is why the next read starts on a new line.
    const LineSource& source_;
    std::deque<std::string> words_;
};

template <class T>
FreeRead ReadAll(Words& words, std::span<T> values) {
    for (T& v : values) {
        const FreeRead r = words.Next(v);
        if (r != FreeRead::Ok) return r;
    }
    return FreeRead::Ok;
}

template <class T>
void Answer(std::span<T> values, std::string_view what) {
    switch (ReadFree(ConsoleSource(), values)) {
    case FreeRead::Ok:
        return;
    case FreeRead::End:
        Stop(std::string("Missing answer: ").append(what));
    case FreeRead::Error:
        Stop(InputErrorText(what, "standard input"));
    }
}

}  // namespace

void SetConsoleInput(std::istream* in) { g_in = in; }

bool ReadConsoleLine(std::string& line) {
    std::istream& in = g_in ? *g_in : std::cin;
    if (!std::getline(in, line)) return false;
    // Lines ending in CR LF keep their CR after getline.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

LineSource ConsoleSource() {
    return [](std::string& line) { return ReadConsoleLine(line); };
}

FreeRead ReadFree(const LineSource& Source, std::span<int> Values) {
    Words words(Source);
    return ReadAll(words, Values);
}

FreeRead ReadFree(const LineSource& Source, std::span<float> Values) {
    Words words(Source);
    return ReadAll(words, Values);
}

FreeRead ReadFree(const LineSource& Source, std::span<float> Reals, int& Integer) {
    // One Words serves both parts, so the integer may stand on the line of the last real, as in
    // "1.5 2.5 29".
    Words words(Source);
    const FreeRead r = ReadAll(words, Reals);
    return r == FreeRead::Ok ? words.Next(Integer) : r;
}

void ReadAnswer(std::span<int> Values, std::string_view What) { Answer(Values, What); }
void ReadAnswer(std::span<float> Values, std::string_view What) { Answer(Values, What); }

void WaitForAnswer(std::string_view What) {
    std::string line;
    if (!ReadConsoleLine(line)) Stop(std::string("Missing answer: ").append(What));
}

std::string InputErrorText(std::string_view What, std::string_view Source) {
    return std::string("Input error: ").append(What).append(" in ").append(Source);
}

}  // namespace tidra
