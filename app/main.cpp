// The desktop command line. Until the window exists it prints usage and version.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("zanifon %s\n", ZANIFON_VERSION);
    return 0;
  }
  std::printf("Usage: zanifon [--root DIR] [--card DIR]\n"
              "       zanifon render --effect none|high|low|robot IN OUT\n"
              "zanifon %s, a small voice changer.\n", ZANIFON_VERSION);
  return 0;
}
