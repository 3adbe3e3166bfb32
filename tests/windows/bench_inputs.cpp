// Writes one of the benchmarks' problems as an input data file, so that the
// Windows builds time the very problem bench_run times:
//   bench_inputs circles|rectangles FILE
#include <cstdio>
#include <cstring>

#include "bench_inputs.h"

int main(int argc, char** argv) {
    using korval::bench::Kind;
    if (argc != 3 || (std::strcmp(argv[1], "circles") != 0 && std::strcmp(argv[1], "rectangles") != 0)) {
        std::fprintf(stderr, "usage: bench_inputs circles|rectangles FILE\n");
        return 2;
    }
    const std::string text = korval::bench::inputOf(std::strcmp(argv[1], "circles") == 0 ? Kind::Circles : Kind::Rectangles);
    std::FILE* out = std::fopen(argv[2], "wb");
    if (out == nullptr || std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
