#pragma once

#include <optional>

namespace platform {

// The width in columns of the terminal standard error writes to; nothing when
// standard error is not a terminal (a file, a pipe, no console), so that
// output meant for a person's eyes only is left out of logs.
std::optional<int> ErrorTerminalColumns();

}  // namespace platform
