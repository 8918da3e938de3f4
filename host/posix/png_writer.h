// The frame buffer as an indexed PNG: one pixel per frame-buffer pixel, with
// the sixteen colours of the display's palette, and the pixels' shape (48 : 35)
// for the viewers that show it as the screen did.
#pragma once

#include <cstdint>
#include <string>

namespace vq {

// False with a reason in `error` when the file cannot be written.
bool WriteIndexedPng(const std::string& path, const uint8_t* pixels, int width, int height,
                     std::string& error);

// The same through `fd`, a file open for writing that `name` stands for in
// the error; closes `fd`, whatever comes of it.
bool WriteIndexedPng(int fd, const std::string& name, const uint8_t* pixels, int width, int height,
                     std::string& error);

}  // namespace vq
