// lstconv listing-file [-B]: see ListingConverter.h.
#include <cstdio>

#include "lstconv/ListingConverter.h"

int main(int argc, char** argv) { return lstconv::run(argc, argv, stderr); }
