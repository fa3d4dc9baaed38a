// The outcome of an operation inside the library: success, or one of the
// TARNFDB_E_* codes of the public header. Families return it and pass it on
// unchanged; only the C boundary turns it into a result and an error word.
#pragma once

#include <cstdint>

namespace tarn::db {

class [[nodiscard]] Err {
public:
    constexpr Err() = default;
    constexpr Err(uint32_t code) : code_(code) {} // NOLINT: a code is an outcome
    constexpr uint32_t code() const { return code_; }
    constexpr bool ok() const { return code_ == 0; }
    constexpr bool failed() const { return code_ != 0; }
    friend constexpr bool operator==(Err, Err) = default;

private:
    uint32_t code_ = 0;
};

inline constexpr Err kOk{};

} // namespace tarn::db
