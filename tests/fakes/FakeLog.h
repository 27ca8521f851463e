// The call log of a recording fake: the calls in the order they came, and the
// status a test scripts for an operation, by the operation's name.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace tidra::test {

template <class Call>
struct FakeLog {
    std::vector<Call> Calls;
    std::map<std::string, int> FailWith;

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Call& c : Calls) names.push_back(c.Operation);
        return names;
    }
};

// The one log of a fake's calls of this kind.
template <class Call>
FakeLog<Call>& LogOf() {
    static FakeLog<Call> log;
    return log;
}

}  // namespace tidra::test
