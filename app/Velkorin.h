// The conversion driver: one start of the program is one conversion run.
#pragma once

#include <string>
#include <vector>

namespace velkorin {

// Runs the program with its command-line arguments (without the program name) and returns the
// exit status: 0 for a finished run or the usage, 1 when the run ended with the error line.
int RunVelkorin(const std::vector<std::string>& args);

}  // namespace velkorin
