// A program that crashes: under Wine it must end with a failing exit code, or a crashing test
// would pass.
#include <cstdio>

int main() {
  std::puts("crashing now");
  std::fflush(stdout);
  volatile int* Nowhere = nullptr;
  *Nowhere = 1;
  return 0;
}
