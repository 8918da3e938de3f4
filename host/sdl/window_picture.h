// The picture as the window shows it: the frame buffer's colours in a
// texture, enlarged sharp to fill the window's 4:3 area (window_layout.h),
// and presented at most once in each refresh of the display. Only the
// pixels that differ from the frame last shown are uploaded and drawn again;
// with SDL's software renderer, which keeps the window's last frame, only
// they go to the display. Made with a window and gone with it, on the main
// thread. Whatever the window shows over the game's picture is drawn here,
// in the window, never into the frame buffer: its messages, in the game's
// letters on a dark band along the foot of the picture (message_band.h),
// drawn again with the part of the picture under them whenever either
// changes.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/sdl/frame_buffer.h"
#include "host/sdl/message_band.h"
#include "host/sdl/picture_scaler.h"
#include "host/sdl/window_layout.h"

namespace vq::host {

class WindowPicture {
 public:
  using SteadyTime = std::chrono::steady_clock::time_point;

  // For the window's renderer, with the game's letters for the messages;
  // made() tells whether it can draw: with the software renderer, or with
  // the texture made for another.
  WindowPicture(SDL_Window* window, SDL_Renderer* renderer, GlyphOf glyph);
  ~WindowPicture();
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;
  bool made() const { return software_ || picture_ != nullptr; }

  // Runs `meanwhile` (the window's mapping, which waits for the window
  // manager) while another thread draws what `frame` holds into the
  // window's pixels: the first present then only sends them, with what the
  // game drew since.
  void ReadyWhile(FrameBuffer& frame, const std::function<void()>& meanwhile);
  // The display refreshes every `period` from now on.
  void KeepRefreshes(std::chrono::steady_clock::duration period);
  // The start of the display's next refresh that may take a picture.
  SteadyTime EarliestPresent() const { return earliest_present_; }

  // The whole window is to be drawn again: resized, full screen.
  void Repaint() {
    repaint_ = true;
    drawn_into_ = nullptr;
  }
  // The display lost what the window showed (exposed, shown again): it is
  // sent again whole, from the window's pixels where they still hold it.
  void Resend() { send_whole_ = true; }
  // The messages to show over the picture, top to bottom.
  void ShowMessages(std::vector<std::string> lines);
  // The next present has something to draw besides the frame's changes.
  bool NeedsDrawing() const { return repaint_ || band_changed_ || send_whole_; }
  // SDL lost what the enlarged picture held.
  void TargetsReset() { enlarge_again_ = repaint_ = true; }
  // SDL lost the textures themselves.
  void MakeTextures();
  // The display is gone: the textures are forgotten without a word to SDL.
  void Abandon();

  // A picture that went to the display: when, and when the first drawing it
  // shows came (none when it only drew the window again).
  struct Presented {
    SteadyTime at;
    std::optional<SteadyTime> drawn_at;
  };
  // Shows what changed in `frame` since the frame last shown, or the whole
  // window when it needs it; nullopt when nothing did.
  std::optional<Presented> Present(FrameBuffer& frame);

 private:
  SteadyTime NextRefresh(SteadyTime t) const;
  void ColourChanges(const ChangedColumns& changed);
  void Colour(const PixelRect& part);
  void CatchUpTexture();
  void DrawUnshown(FrameBuffer& frame, SDL_Surface* surface, const PixelRect& area);
  void Render();
  bool RenderIntoSurface(const PixelRect& area);
  void DrawWhole(SDL_Surface* surface, const PixelRect& area);
  bool MakeRenderTargets();
  void Enlarge(const PixelRect& part);
  SDL_Rect Show(SDL_Texture* source, PixelSize source_size, const PixelRect& area, const PixelRect& part);
  struct BandPlace {
    SDL_Rect band{};     // the whole band across the picture's area; empty with no messages
    SDL_Rect letters{};  // the messages' letters, enlarged, within it
  };
  BandPlace PlaceBand(const PixelRect& area);
  void DrawBand(const BandPlace& place);
  static PixelRect RowsUnder(const PixelRect& area, const SDL_Rect& window_part);

  SDL_Window* const window_;
  SDL_Renderer* const renderer_;
  const bool software_;               // the renderer keeps its last frame: parts can be drawn again
  SDL_Texture* picture_ = nullptr;    // the frame buffer in colour, 640 x 350
  SDL_Texture* enlarged_ = nullptr;   // the picture at whole multiples
  SDL_Texture* band_ = nullptr;       // the messages' letters, at the letters' own size
  PixelSize enlarged_size_{};
  std::optional<PictureScaler> scaler_;  // with the software renderer, straight into the window's pixels
  FramePixels shown_{};               // the frame last shown
  std::array<uint32_t, kPixelCount> colours_;  // of shown_, once coloured_
  bool coloured_ = false;
  ChangedRows texture_behind_;        // rows of colours_ the texture does not hold yet
  ChangedColumns to_show_{};          // per row, changed since the last frame shown
  std::vector<SDL_Rect> shown_parts_;  // of the window, in the last partial present
  bool repaint_ = false;              // the whole window needs drawing again
  bool enlarge_again_ = false;        // the enlarged picture is out of date
  const SDL_Surface* drawn_into_ = nullptr;  // the window's pixels that hold the picture last drawn
  bool send_whole_ = false;           // all the window's pixels go to the display next
  std::optional<SteadyTime> unshown_drawn_at_;  // when the drawing drawn while mapped came
  const GlyphOf glyph_;
  std::vector<std::string> lines_;    // the messages shown, or to be
  bool band_changed_ = false;         // since the band was last drawn
  MessageBand band_pixels_;           // what band_ holds
  int band_columns_ = 0;              // the letters a line of it could hold
  SDL_Rect band_shown_{};             // of the window, where the band was last drawn; empty: none
  std::chrono::steady_clock::duration frame_period_ = std::chrono::microseconds(16667);
  SteadyTime refresh_epoch_{};     // the display's refreshes counted from here
  SteadyTime earliest_present_{};  // no more often than the display refreshes
};

}  // namespace vq::host
