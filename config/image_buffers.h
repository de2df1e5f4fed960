// The memory behind the firmware image buffers of UpdateConfig.
#pragma once

#include <cstdint>

// Where an image buffer starts: on a page boundary. A chunk at a multiple of the page size
// from the start then meets any adapter's alignment up to a page and goes to the drive
// straight from the image, without a copy.
constexpr uint32_t kImageAlignment = 4096;

// A zero-filled buffer of `size` bytes starting at a multiple of kImageAlignment, or null
// when it cannot be had. Never throws.
uint8_t* AllocateImageBuffer(uint32_t size);

// Frees Config.Image and sets it to null; start-up calls it after the main dialog.
void ReleaseMainImage();
// Frees Config.EpsImage and sets it to null (program end, tests).
void ReleaseEpsImage();
