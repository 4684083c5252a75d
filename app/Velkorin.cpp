#include "app/Velkorin.h"

namespace velkorin {
int RunVelkorin(const std::vector<std::string>&) { return 0; }
}  // namespace velkorin
