// tabulon-gen-csv SIZE_MB OUT: writes the deterministic benchmark file (SIZE_MB MiB, whole rows).
#include "GenerateCsv.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: tabulon-gen-csv SIZE_MB OUT\n");
        return 2;
    }
    char* end = nullptr;
    const long long megabytes = std::strtoll(argv[1], &end, 10);
    if (end == argv[1] || *end != '\0' || megabytes <= 0) {
        std::fprintf(stderr, "tabulon-gen-csv: SIZE_MB must be a positive number, not \"%s\"\n", argv[1]);
        return 2;
    }
    if (!TCsvGenerator::WriteFile(argv[2], megabytes * 1024 * 1024)) {
        std::perror(argv[2]);
        return 1;
    }
    return 0;
}
