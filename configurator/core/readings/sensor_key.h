// A sensor as the stores of readings tell sensors apart: its family (the
// driver's device name, as a poll cycle's report and a recording's rows give
// it) and its address on the line.
#pragma once

#include <compare>
#include <cstdint>
#include <string>

struct TSensorKey {
    std::string fFamily;
    std::uint8_t fAddress = 0;

    auto operator<=>(const TSensorKey&) const = default;
};
