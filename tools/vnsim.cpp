// vnsim: sends its arguments as one command line to the running simulator and prints the
// reply. Exit code 0 done, 1 refused, 2 no simulator running.
#include "vnsim_client.h"

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    // Plain '\n' line ends, so scripts on the Linux side read the output as it is.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += argv[i];
    }
    if (line.empty()) line = "help";
    unsigned timeoutMs = 2000;
    if (const char* w = std::getenv("VNSIM_WAIT_MS")) timeoutMs = static_cast<unsigned>(std::strtoul(w, nullptr, 10));
    std::string reply;
    const SimClientStatus st = SimClientCommand(line, &reply, timeoutMs);
    if (st == SIM_CLIENT_NO_SERVER) {
        std::fprintf(stderr, "%s\n", reply.c_str());
        return 2;
    }
    std::FILE* out = st == SIM_CLIENT_OK ? stdout : stderr;
    std::fwrite(reply.data(), 1, reply.size(), out);
    if (reply.empty() || reply.back() != '\n') std::fputc('\n', out);
    return st == SIM_CLIENT_OK ? 0 : 1;
}
