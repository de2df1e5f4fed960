// A library as a downloaded package might hold one: when anything loads it, its constructor
// appends a line to the file that ZV_PLANTED_MARKER names, so a test can tell it was loaded.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void LeaveMarker() {
    const char* marker = std::getenv("ZV_PLANTED_MARKER");
    if (marker == nullptr) return;
    const int fd = open(marker, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const char line[] = "loaded\n";
    if (write(fd, line, sizeof line - 1) < 0) {
        // Nothing to do: the file exists already, which is the marker.
    }
    close(fd);
}

}  // namespace
