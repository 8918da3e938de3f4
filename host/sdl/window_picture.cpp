#include "host/sdl/window_picture.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "host/pc/pc_palette.h"

namespace vq::host {
namespace {

using std::chrono::steady_clock;

constexpr PixelRect kWholePicture{0, 0, kScreenWidth, kScreenHeight};

uint32_t Argb(const Rgb& c) { return 0xff000000u | uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

bool IsSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  return SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE);
}

// Calls `show(rectangle)` for each run of changed rows, as wide as the
// columns changed in it.
template <typename Show>
void ForEachChangedPart(const ChangedColumns& rows, Show&& show) {
  for (int y = 0; y < kScreenHeight;) {
    if (rows[y].last < 0) {
      ++y;
      continue;
    }
    const int top = y;
    int left = kScreenWidth, right = -1;
    for (; y < kScreenHeight && rows[y].last >= 0; ++y) {
      left = std::min(left, rows[y].first);
      right = std::max(right, rows[y].last);
    }
    show(PixelRect{left, top, right - left + 1, y - top});
  }
}

bool Overlap(const SDL_Rect& a, const SDL_Rect& b) { return SDL_HasIntersection(&a, &b) == SDL_TRUE; }

// Whether the picture can be enlarged straight into `surface`, the window's
// pixels, in `area` of it: pixels of the picture's own kind, and room.
bool TakesPictureStraight(const SDL_Surface* surface, const PixelRect& area) {
  if (!surface || area.width <= 0 || area.height <= 0) return false;
  if (surface->format->format != SDL_PIXELFORMAT_RGB888 && surface->format->format != SDL_PIXELFORMAT_ARGB8888)
    return false;
  return surface->w >= area.x + area.width && surface->h >= area.y + area.height;
}

// The window's pixel at the top left of the picture's area.
uint32_t* AreaOrigin(SDL_Surface* surface, const PixelRect& area) {
  return reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(surface->pixels) + area.y * surface->pitch) + area.x;
}

}  // namespace

WindowPicture::WindowPicture(SDL_Window* window, SDL_Renderer* renderer, GlyphOf glyph)
    : window_(window), renderer_(renderer), software_(IsSoftware(renderer)), glyph_(glyph) {
  // The software renderer draws straight into the window's pixels, and
  // needs the picture's texture only where it cannot: it is made then.
  if (software_) {
    repaint_ = true;
  } else {
    MakeTextures();
  }
}

WindowPicture::~WindowPicture() {
  if (band_) SDL_DestroyTexture(band_);
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (picture_) SDL_DestroyTexture(picture_);
}

void WindowPicture::Abandon() {
  band_ = enlarged_ = picture_ = nullptr;
  enlarged_size_ = {};
}

void WindowPicture::ShowMessages(std::vector<std::string> lines) {
  if (lines == lines_) return;
  lines_ = std::move(lines);
  band_changed_ = true;
}

// Only the thread started here touches the picture, the scaler and the
// window's pixels until `meanwhile` is over; the main thread, in it, only
// waits for the window manager. The game may still be drawing its first
// picture: what it draws after this look goes out with the next present.
// A window shown full screen is left alone: SDL may give it other pixels
// as it takes the screen's size.
void WindowPicture::ReadyWhile(FrameBuffer& frame, const std::function<void()>& meanwhile) {
  const bool full_screen = SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN;
  SDL_Surface* surface = software_ && !full_screen ? SDL_GetWindowSurface(window_) : nullptr;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const PixelRect area = PictureArea({out_w, out_h});
  if (!surface || SDL_MUSTLOCK(surface) || !TakesPictureStraight(surface, area)) {
    meanwhile();
    return;
  }
  std::thread drawing([&] { DrawUnshown(frame, surface, area); });
  meanwhile();
  drawing.join();
}

// The frame as it stands, enlarged into the whole of the window's pixels,
// which then wait for the present to go to the display. The first touch of
// each page of memory costs the system more than drawing into it: the
// window's pixels, the scaler's rows and the colours are touched first, and
// the frame looked at last, for as much of the game's drawing as there is.
void WindowPicture::DrawUnshown(FrameBuffer& frame, SDL_Surface* surface, const PixelRect& area) {
  auto* pixels = static_cast<uint8_t*>(surface->pixels);
  const size_t bytes = static_cast<size_t>(surface->h) * surface->pitch;
  for (size_t at = 0; at < bytes; at += 4096) pixels[at] = 0;
  scaler_.emplace(PixelSize{area.width, area.height});
  ColourChanges(ChangedColumns{});
  ChangedColumns changed{};
  SteadyTime drawn_at{};
  if (frame.TakeChanges(shown_, changed, drawn_at)) unshown_drawn_at_ = drawn_at;
  ColourChanges(changed);
  to_show_.fill(ColumnRange{});
  DrawWhole(surface, area);
  drawn_into_ = surface;
  repaint_ = false;
  send_whole_ = true;
}

// The whole picture enlarged into the window's pixels, with black bars
// where the area leaves room.
void WindowPicture::DrawWhole(SDL_Surface* surface, const PixelRect& area) {
  if (area.width != surface->w || area.height != surface->h)
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
  scaler_->Draw(colours_.data(), kWholePicture, AreaOrigin(surface, area), surface->pitch);
}

void WindowPicture::KeepRefreshes(steady_clock::duration period) {
  frame_period_ = period;
  refresh_epoch_ = earliest_present_ = steady_clock::now();
}

void WindowPicture::MakeTextures() {
  if (band_) SDL_DestroyTexture(band_);
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  if (picture_) SDL_DestroyTexture(picture_);
  band_ = enlarged_ = nullptr;
  band_pixels_ = {};
  enlarged_size_ = {};
  picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, kScreenWidth,
                               kScreenHeight);
  if (!picture_) return;
  SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
  SDL_SetTextureBlendMode(picture_, SDL_BLENDMODE_NONE);  // opaque: copied, never blended
  texture_behind_ = ChangedRows::All();
  repaint_ = true;
}

std::optional<WindowPicture::Presented> WindowPicture::Present(FrameBuffer& frame) {
  ChangedColumns changed{};
  SteadyTime drawn_at{};
  const bool any = frame.TakeChanges(shown_, changed, drawn_at);
  ColourChanges(changed);
  if (!any && !NeedsDrawing()) return std::nullopt;
  const std::optional<SteadyTime> first_drawn_at = any ? std::optional(drawn_at) : unshown_drawn_at_;
  Render();
  repaint_ = band_changed_ = send_whole_ = false;
  unshown_drawn_at_.reset();
  to_show_.fill(ColumnRange{});
  const SteadyTime shown_at = steady_clock::now();
  earliest_present_ = NextRefresh(shown_at);
  return Presented{shown_at, first_drawn_at};
}

// The start of the display's refresh after the one under way at `t`: one
// picture at most in each.
steady_clock::time_point WindowPicture::NextRefresh(steady_clock::time_point t) const {
  const auto refreshes = (t - refresh_epoch_) / frame_period_;
  return refresh_epoch_ + (refreshes + 1) * frame_period_;
}

// The picture's colours are made whole the first time, and for the changed
// parts after that.
void WindowPicture::ColourChanges(const ChangedColumns& changed) {
  if (!coloured_) {
    Colour(kWholePicture);
    coloured_ = true;
    return;
  }
  ForEachChangedPart(changed, [&](const PixelRect& part) { Colour(part); });
}

void WindowPicture::Colour(const PixelRect& part) {
  static const auto kColours = [] {
    std::array<uint32_t, 16> c{};
    for (int i = 0; i < 16; ++i) c[i] = Argb(DefaultPalette[i]);
    return c;
  }();
  for (int y = part.y; y < part.y + part.height; ++y) {
    for (int x = part.x; x < part.x + part.width; ++x) colours_[y * kScreenWidth + x] = kColours[shown_[y * kScreenWidth + x] & 15];
    ColumnRange& row = to_show_[y];
    row.first = std::min(row.first, part.x);
    row.last = std::max(row.last, part.x + part.width - 1);
  }
  texture_behind_.Add(part.y);
  texture_behind_.Add(part.y + part.height - 1);
}

// The texture is drawn from only where the picture cannot be enlarged
// straight into the window's pixels: it takes the rows coloured since it
// was last brought up to date just before.
void WindowPicture::CatchUpTexture() {
  if (!texture_behind_.any()) return;
  const SDL_Rect rows{0, texture_behind_.first, kScreenWidth, texture_behind_.last - texture_behind_.first + 1};
  SDL_UpdateTexture(picture_, &rows, &colours_[rows.y * kScreenWidth], kScreenWidth * 4);
  texture_behind_ = {};
}

void WindowPicture::Render() {
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const PixelRect area = PictureArea({out_w, out_h});
  if (software_ && RenderIntoSurface(area)) return;
  if (!picture_) MakeTextures();
  if (!picture_) return;
  CatchUpTexture();
  const bool sharp = MakeRenderTargets();
  if (sharp && enlarge_again_) {
    Enlarge(kWholePicture);
    enlarge_again_ = false;
  } else if (sharp) {
    ForEachChangedPart(to_show_, [&](const PixelRect& part) { Enlarge(part); });
  }
  SDL_Texture* source = sharp ? enlarged_ : picture_;
  const PixelSize source_size = sharp ? enlarged_size_ : kPictureSize;
  const BandPlace band = PlaceBand(area);
  if (software_ && !repaint_ && !send_whole_) {
    // The window's frame buffer still holds the last frame: only the changed
    // parts are drawn again, and only they go to the display. The band goes
    // over them again where they meet it; a band changed first gives back
    // the picture under the one before.
    shown_parts_.clear();
    bool band_again = band_changed_;
    ForEachChangedPart(to_show_, [&](const PixelRect& part) {
      shown_parts_.push_back(Show(source, source_size, area, part));
      band_again = band_again || Overlap(shown_parts_.back(), band.band);
    });
    if (band_changed_ && !SDL_RectEmpty(&band_shown_))
      shown_parts_.push_back(Show(source, source_size, area, RowsUnder(area, band_shown_)));
    if (band_again && !SDL_RectEmpty(&band.band)) {
      DrawBand(band);
      shown_parts_.push_back(band.band);
    }
    band_shown_ = band.band;
    SDL_RenderFlush(renderer_);
    SDL_UpdateWindowSurfaceRects(window_, shown_parts_.data(), static_cast<int>(shown_parts_.size()));
    return;
  }
  if (area.width != out_w || area.height != out_h) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);  // the black bars
  }
  Show(source, source_size, area, kWholePicture);
  DrawBand(band);
  band_shown_ = band.band;
  SDL_RenderPresent(renderer_);
}

// Along the foot of the picture's area, as wide as it, the lines stacked up
// from there; the band's texture made again when the lines or the letters'
// room changed.
WindowPicture::BandPlace WindowPicture::PlaceBand(const PixelRect& area) {
  if (lines_.empty() || !glyph_) return {};
  const PixelSize scale = LetterScale(area);
  const int columns = area.width / (kLetterWidth * scale.width);
  if (band_changed_ || columns != band_columns_ || !band_) {
    band_pixels_ = DrawMessageBand(lines_, glyph_, columns);
    band_columns_ = columns;
    if (band_) SDL_DestroyTexture(band_);
    band_ = nullptr;
    if (band_pixels_.width > 0)
      band_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, band_pixels_.width,
                                band_pixels_.height);
    if (band_) {
      SDL_SetTextureScaleMode(band_, SDL_ScaleModeNearest);
      SDL_SetTextureBlendMode(band_, SDL_BLENDMODE_NONE);
      SDL_UpdateTexture(band_, nullptr, band_pixels_.pixels.data(), band_pixels_.width * 4);
    }
  }
  if (!band_) return {};
  const int width = band_pixels_.width * scale.width;
  const int height = std::min(band_pixels_.height * scale.height, area.height);
  BandPlace place;
  place.band = {area.x, area.y + area.height - height, area.width, height};
  place.letters = {area.x + (area.width - width) / 2, place.band.y, width, band_pixels_.height * scale.height};
  return place;
}

void WindowPicture::DrawBand(const BandPlace& place) {
  if (SDL_RectEmpty(&place.band)) return;
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(renderer_, (kBandColour >> 16) & 0xff, (kBandColour >> 8) & 0xff, kBandColour & 0xff, 255);
  SDL_RenderFillRect(renderer_, &place.band);
  SDL_RenderSetClipRect(renderer_, &place.band);
  SDL_RenderCopy(renderer_, band_, nullptr, &place.letters);
  SDL_RenderSetClipRect(renderer_, nullptr);
}

// The rows of the picture that cover `window_part` of the window, whole.
PixelRect WindowPicture::RowsUnder(const PixelRect& area, const SDL_Rect& window_part) {
  const int64_t top = window_part.y - area.y;
  const int64_t bottom = top + window_part.h;
  const int first = static_cast<int>(std::clamp<int64_t>(top * kScreenHeight / area.height - 1, 0, kScreenHeight - 1));
  const int last = static_cast<int>(
      std::clamp<int64_t>((bottom * kScreenHeight + area.height - 1) / area.height, first, kScreenHeight - 1));
  return {0, first, kScreenWidth, last - first + 1};
}

// With the software renderer the picture is enlarged straight into the
// window's pixels, which keep the last frame: only the rows and columns a
// change touches are scaled and sent to the display. The band goes over
// them again where they meet it; a band changed first gives back the
// picture under the one before. False where the window's pixels are not of
// the picture's own kind; the renderer then does it.
bool WindowPicture::RenderIntoSurface(const PixelRect& area) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);
  if (!TakesPictureStraight(surface, area)) return false;
  const PixelSize area_size{area.width, area.height};
  // Pixels that hold the picture (drawn while the window was mapped, or
  // before the display lost the window's) need only what changed since;
  // pixels SDL made anew are drawn whole.
  bool whole = repaint_ || surface != drawn_into_;
  if (!scaler_ || scaler_->area() != area_size) {
    scaler_.emplace(area_size);
    whole = true;
  }
  if (enlarged_) {  // not needed here
    SDL_DestroyTexture(enlarged_);
    enlarged_ = nullptr;
    enlarged_size_ = {};
  }
  const BandPlace band = PlaceBand(area);
  SDL_RenderFlush(renderer_);  // what the renderer drew is in the pixels before these
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
  uint32_t* const origin = AreaOrigin(surface, area);
  shown_parts_.clear();
  bool band_again = whole || band_changed_ || send_whole_;
  const auto draw = [&](const PixelRect& part) {
    const PixelRect drawn = scaler_->Draw(colours_.data(), part, origin, surface->pitch);
    shown_parts_.push_back({area.x + drawn.x, area.y + drawn.y, drawn.width, drawn.height});
    band_again = band_again || Overlap(shown_parts_.back(), band.band);
  };
  if (whole) {
    DrawWhole(surface, area);
  } else {
    ForEachChangedPart(to_show_, draw);
    if (band_changed_ && !SDL_RectEmpty(&band_shown_)) draw(RowsUnder(area, band_shown_));
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (band_again && !SDL_RectEmpty(&band.band)) {
    DrawBand(band);
    shown_parts_.push_back(band.band);
  }
  band_shown_ = band.band;
  SDL_RenderFlush(renderer_);
  drawn_into_ = surface;
  if (whole || send_whole_) {
    SDL_UpdateWindowSurface(window_);
  } else {
    SDL_UpdateWindowSurfaceRects(window_, shown_parts_.data(), static_cast<int>(shown_parts_.size()));
  }
  return true;
}

bool WindowPicture::MakeRenderTargets() {
  int out_w = 0, out_h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) != 0) return false;
  const PixelRect area = PictureArea({out_w, out_h});
  PixelSize wanted = SharpIntermediateSize({area.width, area.height});
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_, &info) == 0) {
    // Within what the renderer can hold, at least the picture itself.
    if (info.max_texture_width > 0 && wanted.width > info.max_texture_width)
      wanted.width = std::max(1, info.max_texture_width / kScreenWidth) * kScreenWidth;
    if (info.max_texture_height > 0 && wanted.height > info.max_texture_height)
      wanted.height = std::max(1, info.max_texture_height / kScreenHeight) * kScreenHeight;
  }
  if (wanted == enlarged_size_ && enlarged_) return true;
  if (enlarged_) SDL_DestroyTexture(enlarged_);
  enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, wanted.width,
                                wanted.height);
  enlarged_size_ = enlarged_ ? wanted : PixelSize{};
  if (enlarged_) {
    SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
    SDL_SetTextureBlendMode(enlarged_, SDL_BLENDMODE_NONE);
  }
  enlarge_again_ = true;
  return enlarged_ != nullptr;
}

// Every pixel copied alike: whole multiples, nearest neighbour.
void WindowPicture::Enlarge(const PixelRect& part) {
  const int kx = enlarged_size_.width / kScreenWidth;
  const int ky = enlarged_size_.height / kScreenHeight;
  const SDL_Rect from{part.x, part.y, part.width, part.height};
  const SDL_Rect to{part.x * kx, part.y * ky, part.width * kx, part.height * ky};
  SDL_SetRenderTarget(renderer_, enlarged_);
  SDL_RenderCopy(renderer_, picture_, &from, &to);
  SDL_SetRenderTarget(renderer_, nullptr);
}

// Then linear filtering to the final size, by whole blocks of pixels. `part`
// is in pixels of the picture; returns the part of the window drawn.
SDL_Rect WindowPicture::Show(SDL_Texture* source, PixelSize source_size, const PixelRect& area,
                             const PixelRect& part) {
  const int kx = source_size.width / kScreenWidth;
  const int ky = source_size.height / kScreenHeight;
  const SpanCopy columns =
      SpanAround(source_size.width, area.width, part.x * kx, (part.x + part.width) * kx - 1);
  const SpanCopy rows = SpanAround(source_size.height, area.height, part.y * ky, (part.y + part.height) * ky - 1);
  const SDL_Rect from{columns.source.first, rows.source.first, columns.source.count, rows.source.count};
  const SDL_Rect to{area.x + columns.target.first, area.y + rows.target.first, columns.target.count,
                    rows.target.count};
  SDL_RenderCopy(renderer_, source, &from, &to);
  return to;
}

}  // namespace vq::host
