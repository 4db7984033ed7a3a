// A console program for the hidden-process tests: writes `argv[1]` numbered lines of 100 bytes
// to its standard output and the same count to its standard error, then "end".
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    // Lines of exactly 100 bytes: no "\r" added.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 0;
    for (int i = 0; i < lines; ++i) {
        std::fprintf(i % 2 ? stderr : stdout, "%08d %090d\n", i, 0);
        std::fflush(i % 2 ? stderr : stdout);
    }
    std::printf("end\n");
    return 7;
}
