#include "config/image_buffers.h"

#include <cstdlib>
#include <cstring>

#include "config/update_config.h"

// posix_memalign reports failure by its result instead of throwing, and its block is
// released by free(). The buffer is cleared here because that is what it must hold before
// the file is read into it.
uint8_t* AllocateImageBuffer(uint32_t size) {
    void* block = nullptr;
    // One byte at least, so that an empty image still has a buffer on every C library.
    const size_t bytes = size == 0 ? 1 : size;
    if (posix_memalign(&block, kImageAlignment, bytes) != 0) return nullptr;
    std::memset(block, 0, bytes);
    return static_cast<uint8_t*>(block);
}

void ReleaseMainImage() {
    std::free(Config.Image);
    Config.Image = nullptr;
}

void ReleaseEpsImage() {
    std::free(Config.EpsImage);
    Config.EpsImage = nullptr;
}
