// lstconv listing-file [-B]: see ListingConverter.h.
#include <cstdio>
#include <cstring>

#include "CorventVersion.h"
#include "lstconv/ListingConverter.h"

int main(int argc, char** argv) {
  // The package's version, asked for alone; a listing that happens to be
  // called "--version" is still reachable as ./--version.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("lstconv %s\n", CORVENT_VERSION);
    return 0;
  }
  return lstconv::run(argc, argv, stderr);
}
