// The --json form of a call's outcome: every value as its exact bits.
#pragma once

#include "mexhost/harness.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace mexcall {

// {"class", "dims", "complex", "sparse", "real": [hex...], "imag": [hex...] or null};
// each element is its stored bytes as one little-endian number in hexadecimal,
// two digits per byte (16 for a double), column-major.
nlohmann::json valueJson(const mexhost::Value &value);

// The inverse of valueJson, for scripts and tests that feed results back.
mexhost::Value valueFromJson(const nlohmann::json &json);

struct CallRecord {
    std::string module;  // name as called
    std::string path;    // file loaded
    int nargout = 1;
    const mexhost::CallResult *result = nullptr;
    std::optional<std::string> error;  // the module's error, or the host's about unassigned outputs
};

nlohmann::json callJson(const CallRecord &record);

}  // namespace mexcall
