// A stand-in for the cross-assemblers: records its working folder and its
// arguments (one per line) in the file named by CORVENT_FAKE_AS_RECORD, then
// produces a listing the way the real ones do - as11 on its standard output,
// as12 into the file named by its -L argument. Exits with
// CORVENT_FAKE_AS_EXIT when that is set; writes no listing at all when
// CORVENT_FAKE_AS_QUIET is set.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
  char cwd[8192] = {};
  if (!getcwd(cwd, sizeof cwd)) std::strcpy(cwd, "?");
  if (const char* record = std::getenv("CORVENT_FAKE_AS_RECORD")) {
    if (FILE* f = std::fopen(record, "w")) {
      std::fprintf(f, "%s\n", cwd);
      for (int i = 1; i < argc; ++i) std::fprintf(f, "%s\n", argv[i]);
      std::fclose(f);
    }
  }
  const char* slash = std::strrchr(argv[0], '/');
  const std::string self = slash ? slash + 1 : argv[0];
  const std::string source = argc > 1 ? argv[1] : "";
  if (std::getenv("CORVENT_FAKE_AS_QUIET")) {
  } else if (self.rfind("as12", 0) == 0) {
    for (int i = 2; i < argc; ++i) {
      if (std::strncmp(argv[i], "-L", 2) == 0) {
        if (FILE* f = std::fopen((std::string(argv[i] + 2) + ".lst").c_str(), "w")) {
          std::fprintf(f, "HC12 listing of %s\r\n", source.c_str());
          std::fclose(f);
        }
      }
    }
  } else {
    std::printf("HC11 listing of %s\r\n", source.c_str());
  }
  const char* code = std::getenv("CORVENT_FAKE_AS_EXIT");
  return code ? std::atoi(code) : 0;
}
