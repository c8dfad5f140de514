/*
 * Turns a call's outcome into JSON and reads single values back from it. callJson wraps the whole
 * record and passes each assigned output to valueJson, which writes the real and imaginary planes
 * through planeJson. valueFromJson goes the other way through classNamed and planeBytes, so the
 * two directions must agree on keys, digit count and byte order.
 */
#include "report.h"

#include "array.h"
#include "cpu.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace mexcall {
namespace {

// The first stored byte becomes the lowest digits: the double 1.0, stored as 00 00 00 00 00 00 f0
// 3f, gives "3ff0000000000000". elementSize must be 1 to 8, as an element has to fit in 64 bits.
nlohmann::json planeJson(const std::vector<unsigned char> &bytes, std::size_t elementSize) {
    nlohmann::json values = nlohmann::json::array();
    for (std::size_t at = 0; at + elementSize <= bytes.size(); at += elementSize) {
        uint64_t bits = 0;
        for (std::size_t b = 0; b < elementSize; ++b) bits |= uint64_t{bytes[at + b]} << (8 * b);
        char text[17];
        // Zero padding keeps the width fixed, which planeBytes insists on: a two-byte 1 is "0001".
        std::snprintf(text, sizeof text, "%0*llx", static_cast<int>(2 * elementSize),
                      static_cast<unsigned long long>(bits));
        values.push_back(text);
    }
    return values;
}

std::vector<unsigned char> planeBytes(const nlohmann::json &values, std::size_t elementSize) {
    std::vector<unsigned char> bytes;
    for (const auto &value : values) {
        const std::string text = value.get<std::string>();
        // Checked before strtoull, which would itself take a sign, leading spaces or "0x" and stop
        // quietly at a bad character.
        if (text.size() != 2 * elementSize || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            throw std::invalid_argument("not an element of " + std::to_string(elementSize) + " bytes: " + text);
        const uint64_t bits = std::strtoull(text.c_str(), nullptr, 16);
        for (std::size_t b = 0; b < elementSize; ++b) bytes.push_back(static_cast<unsigned char>(bits >> (8 * b)));
    }
    return bytes;
}

// Inverts className by trying ids 0 to 15; the first match wins.
mxClassID classNamed(const std::string &name) {
    for (int id = 0; id < 16; ++id)
        if (className(static_cast<mxClassID>(id)) == name) return static_cast<mxClassID>(id);
    throw std::invalid_argument("unknown class " + name);
}

}  // namespace

nlohmann::json valueJson(const mexhost::Value &value) {
    nlohmann::json json;
    json["class"] = className(value.classId);
    json["dims"] = value.dims;
    json["complex"] = value.isComplex;
    json["sparse"] = value.isSparse;
    json["real"] = planeJson(value.real, value.elementSize());
    json["imag"] = value.isComplex ? planeJson(value.imag, value.elementSize()) : nlohmann::json(nullptr);
    return json;
}

mexhost::Value valueFromJson(const nlohmann::json &json) {
    mexhost::Value value;
    // Set before the planes are read, because elementSize() is asked of this value.
    value.classId = classNamed(json.at("class").get<std::string>());
    value.dims = json.at("dims").get<std::vector<int32_t>>();
    value.isComplex = json.at("complex").get<bool>();
    value.isSparse = json.at("sparse").get<bool>();
    value.real = planeBytes(json.at("real"), value.elementSize());
    // For a value that isn't complex, "imag" is null and is left unread.
    if (value.isComplex) value.imag = planeBytes(json.at("imag"), value.elementSize());
    return value;
}

// record.result must not be null.
nlohmann::json callJson(const CallRecord &record) {
    const mexhost::CallResult &result = *record.result;
    nlohmann::json json;
    json["module"] = record.module;
    json["path"] = record.path;
    json["nargout"] = record.nargout;
    nlohmann::json outputs = nlohmann::json::array();
    // An unassigned output becomes null, so later ones keep their positions.
    for (const auto &slot : result.outputs) outputs.push_back(slot ? valueJson(*slot) : nlohmann::json(nullptr));
    json["outputs"] = outputs;
    json["warnings"] = result.warnings;
    json["error"] = record.error ? nlohmann::json(*record.error) : nlohmann::json(nullptr);
    json["faults"] = result.faults;
    json["scratchAllocations"] = result.scratchAllocations;
    json["allocationFailed"] = result.allocationFailed;
    json["hostRefused"] = result.hostRefused;
    // The widest lanes the modules' variants run in on this processor,
    // asked now: what a call large enough to ask takes (rungstack has
    // AVX-512 variants, binprobe and specbisect AVX2 ones).
    json["lanes"] = cpuHasAvx512() ? "avx512" : cpuHasAvx2() ? "avx2" : "sse2";
    return json;
}

}  // namespace mexcall
