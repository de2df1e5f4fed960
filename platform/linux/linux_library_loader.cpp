#include <dlfcn.h>

#include "platform/linux/linux_library_loader.h"

namespace platform::linux_os {

namespace {

class DlopenLoader final : public LibraryLoader {
public:
    // Only an absolute path is loaded: dlopen searches for any other name (the run path,
    // LD_LIBRARY_PATH, the cache) or takes it relative to the current directory, and either
    // can reach a library that a downloaded package put there.
    void* Load(const std::string& name) override {
        if (name.empty() || name.front() != '/') return nullptr;
        return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    void* Symbol(void* library, const char* name) override { return dlsym(library, name); }
    void Free(void* library) override {
        if (library != nullptr) dlclose(library);
    }
};

}  // namespace

LibraryLoader& LinuxLibraries() {
    static DlopenLoader loader;
    return loader;
}

}  // namespace platform::linux_os
