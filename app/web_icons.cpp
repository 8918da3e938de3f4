// The page's icons, the game's own (art/icon.h) as its own drawing makes
// them, for the web app manifest, a phone's home screen and the browser's
// tab: web_icons DIR writes DIR/icon-N.png for each size N the page names.
// Runs under node at the page's build, whose zlib packs the pictures.
#include <emscripten.h>

#include <cstdio>
#include <exception>
#include <string>

#include "art/icon.h"

namespace {

// The sizes index.html and manifest.webmanifest name.
constexpr int kSizes[] = {32, 180, 192, 512};

// An RGBA picture, `size` pixels square, as a PNG file; false (and a line on
// standard error) when it cannot be written.
EM_JS(int, WritePng, (const char* path, int size, const uint8_t* rgba), {
  const fs = require('fs');
  const zlib = require('zlib');
  const crcTable = new Int32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    crcTable[n] = c;
  }
  const crc = (bytes) => {
    let c = -1;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ -1) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  // Each row after its filter byte (none).
  const stride = size * 4;
  const rows = Buffer.alloc(size * (stride + 1));
  for (let y = 0; y < size; ++y) rows.set(HEAPU8.subarray(rgba + y * stride, rgba + (y + 1) * stride), y * (stride + 1) + 1);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header[8] = 8;  // bits per sample
  header[9] = 6;  // red, green, blue and alpha
  const name = UTF8ToString(path);
  try {
    fs.writeFileSync(name, Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
                                          chunk('IHDR', header), chunk('IDAT', zlib.deflateSync(rows, { level: 9 })),
                                          chunk('IEND', Buffer.alloc(0))]));
    return 1;
  } catch (e) {
    process.stderr.write('web_icons: cannot write ' + name + ': ' + e.message + '\n');
    return 0;
  }
});

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: web_icons DIR\n", stderr);
    return 2;
  }
  try {
    for (const int size : kSizes) {
      const vq::IconImage icon = vq::DrawIcon(size);
      const std::string path = std::string(argv[1]) + "/icon-" + std::to_string(size) + ".png";
      if (!WritePng(path.c_str(), icon.size, icon.rgba.data())) return 1;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "web_icons: %s\n", e.what());
    return 1;
  }
  return 0;
}
