#pragma once
// A picture is accepted only once libjpeg has decoded all of it: a file that merely starts
// like a JPEG, is cut short, or is larger than a photo can be, is refused.
//
// The decode is at an eighth of the size: every entropy-coded segment is still read and
// checked, but no full-size row or picture is made. A progressive picture still needs all of
// its coefficients at once (128 bytes per 8 x 8 block, about 190 MB for 8000 x 8000 in
// colour), so the checks under way share a memory budget: a check waits until its estimate
// fits, and one larger than the budget runs alone.

#include <cstddef>
#include <string>
#include <string_view>

namespace zelvan {

// Empty when bytes are a whole JPEG of at most maxSide pixels a side; else the French reason.
std::string checkJpeg(std::string_view bytes, int maxSide = 8000);

// The memory the checks under way may hold together, and how many may run at once.
constexpr std::size_t kJpegCheckBudget = std::size_t{192} << 20;
constexpr int kJpegChecksAtOnce = 4;

} // namespace zelvan
