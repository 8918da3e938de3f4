// Text from outside the program on its way to the terminal or the page: a
// file's bytes, a file's name, a line of the settings. Every byte that is not
// printable ASCII is shown as \xHH, so that none of them can move the cursor,
// clear a line, or make the rest of the line read as something else. Bytes
// from 0x80 up are shown so too: a name in UTF-8 reads less well, but no
// encoding's own controls or reordering marks come through, and a line is
// the same bytes on every terminal and every host.
#pragma once

#include <string>
#include <string_view>

namespace vq::host {

// `text` with every byte outside ' ' to '~' as \xHH (lower-case hex digits).
// Its result holds only printable ASCII, which it keeps, so escaping it
// again changes nothing.
std::string Escaped(std::string_view text);

}  // namespace vq::host
