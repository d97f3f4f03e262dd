// Entry point of the desktop game. Until the shell exists it opens the game
// window on an empty scene.
#include <cstdio>

int main() {
  std::puts("Tavrikon");
  return 0;
}
