// The updater's entry point: the whole run happens in the application object's
// InitInstance; its exit status is the process's.
#include <cstdio>

int main() {
  std::puts("zentrel");
  return 0;
}
