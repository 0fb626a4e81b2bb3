// The host's entry point: hands the command line over in DOS form and runs the menu once.
#include <climits>
#include <cstdlib>

#include "driver/driver.h"
#include "host/dos.h"

int main(int argc, char** argv) {
    // Word 0 is the real path of the running executable, wherever it was started from.
    char executable[PATH_MAX] = {};
    if (realpath("/proc/self/exe", executable) == nullptr && argc > 0 && argv[0] != nullptr) {
        if (realpath(argv[0], executable) == nullptr) executable[0] = '\0';
    }
    SetCommandLine(executable, argc - 1, argv + 1);
    return RunCartsel();
}
