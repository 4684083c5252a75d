/*
 * Initialises the process, then runs the conversion; an empty argv gives no arguments.
 */
#include <string>
#include <vector>

#include "app/Velkorin.h"
#include "platform/Platform.h"

int main(int argc, char** argv) {
  velkorin::platform::InitProcess();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return velkorin::RunVelkorin(args);
}
