// The program of a GUI floor's link check: it only has to link, with every object of the floor
// pulled in (see CMakeLists.txt); it is never run.
int main() {
  return 0;
}
