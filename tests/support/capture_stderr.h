// What a piece of code writes to standard error (file descriptor 2), for tests of texts the
// program writes there itself.
#pragma once

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "tests/support/temp_folder.h"

namespace test_support {

// Runs `run` with standard error sent to a file and returns what it wrote.
template <typename Run>
std::string CaptureStderr(Run run) {
    std::fflush(stderr);
    TempFolder folder("zvfirm-stderr");
    const std::string path = (folder.Path() / "stderr").string();
    const int file = open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0600);
    const int saved = dup(2);
    dup2(file, 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    close(file);
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace test_support
