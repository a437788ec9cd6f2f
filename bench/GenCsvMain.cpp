// tabulon-gen-csv [--mixed] [--lf] SIZE_MB OUT: writes the deterministic benchmark file (SIZE_MB MiB,
// whole rows). --mixed: the content with non-ASCII names, places and text; --lf: rows end in LF
// instead of CR LF.
#include "GenerateCsv.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv)
{
    TCsvFlavor flavor;
    int first = 1;
    for (; first < argc && argv[first][0] == '-' && argv[first][1] == '-'; ++first) {
        if (std::strcmp(argv[first], "--mixed") == 0) {
            flavor.Content = TCsvContent::Mixed;
        } else if (std::strcmp(argv[first], "--lf") == 0) {
            flavor.LineEnd = TCsvLineEnd::Lf;
        } else {
            std::fprintf(stderr, "tabulon-gen-csv: unknown option \"%s\"\n", argv[first]);
            return 2;
        }
    }
    if (argc - first != 2) {
        std::fprintf(stderr, "usage: tabulon-gen-csv [--mixed] [--lf] SIZE_MB OUT\n");
        return 2;
    }
    const char* size = argv[first];
    const char* out = argv[first + 1];
    char* end = nullptr;
    const long long megabytes = std::strtoll(size, &end, 10);
    if (end == size || *end != '\0' || megabytes <= 0) {
        std::fprintf(stderr, "tabulon-gen-csv: SIZE_MB must be a positive number, not \"%s\"\n", size);
        return 2;
    }
    if (!TCsvGenerator::WriteFile(out, megabytes * 1024 * 1024, flavor)) {
        std::perror(out);
        return 1;
    }
    return 0;
}
