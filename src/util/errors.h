#pragma once
// Exceptions raised inside the subsystems; the boundary shows their text.
#include <stdexcept>
#include <string>

namespace lumivex {

class EError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The detector could not get the memory it needs.
class EOutOfMemory : public EError {
public:
    using EError::EError;
};

} // namespace lumivex
