#pragma once
// Checked helpers: a missing list entry or reference throws, so the guard around the running
// call ends it cleanly instead of the program crashing.
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/runtime/handle.h"

namespace longshot {

struct MissingReference : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What a caught exception says, for the log ("unknown exception" when it is not a std::exception).
std::string exceptionReason(std::exception_ptr e);

template <class List>
auto& at(List& list, long long i) {
    if (i < 0 || static_cast<unsigned long long>(i) >= list.size())
        throw MissingReference("no entry " + std::to_string(i) + " in a list of " + std::to_string(list.size()));
    auto& e = list[static_cast<std::size_t>(i)];
    if constexpr (requires { e.dangling(); }) {
        if (!e) throw MissingReference("entry " + std::to_string(i) + " refers to nothing");
        return *e;
    } else {
        return e;
    }
}

template <class T>
T& need(const Ref<T>& r, const char* what = "reference") {
    T* p = r.get();
    if (!p) throw MissingReference(std::string("missing ") + what);
    return *p;
}

template <class T>
T& need(T* p, const char* what = "reference") {
    if (!p) throw MissingReference(std::string("missing ") + what);
    return *p;
}

}  // namespace longshot
