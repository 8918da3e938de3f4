// The window's first picture, drawn into the window's pixels while the
// window manager maps the window: it shows exactly what a picture drawn
// whole after the mapping would, the game's drawing during the mapping
// included, and it tells when the drawing it shows came.
#include "host/sdl/window_picture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vq::host {
namespace {

using namespace std::chrono_literals;

// A window of SDL's dummy video driver with the software renderer, as the
// game makes it on X: its pixels are a surface of the window's own.
class DummyWindow {
 public:
  explicit DummyWindow(PixelSize size) {
    window_ = SDL_CreateWindow("picture", 0, 0, size.width, size.height, SDL_WINDOW_HIDDEN);
    if (window_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  ~DummyWindow() {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
  }
  DummyWindow(const DummyWindow&) = delete;
  DummyWindow& operator=(const DummyWindow&) = delete;
  bool made() const { return renderer_ != nullptr; }
  SDL_Window* window() const { return window_; }
  SDL_Renderer* renderer() const { return renderer_; }
  // The window's pixels, row after row.
  std::vector<uint32_t> Pixels() const {
    const SDL_Surface* surface = SDL_GetWindowSurface(window_);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < surface->h; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) +
                                                          y * surface->pitch);
      pixels.insert(pixels.end(), row, row + surface->w);
    }
    return pixels;
  }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
};

// Colours the rows first..last of the frame in stripes of `shift`, as the
// game draws.
void DrawStripes(FrameBuffer& frame, int first, int last, int shift) {
  uint8_t* pixels = frame.Lock();
  ChangedRows changed;
  for (int y = first; y <= last; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) pixels[y * kScreenWidth + x] = static_cast<uint8_t>((x / 7 + y + shift) % 16);
    changed.Add(y);
  }
  frame.Unlock(changed);
}

class WindowPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  }
  void TearDown() override { SDL_QuitSubSystem(SDL_INIT_VIDEO); }
};

// Windows of the picture's 4:3 shape and others, with black bars: the game
// draws its picture before the mapping, and part of it again during it or
// nothing more.
TEST_F(WindowPictureTest, TheFirstPictureDrawnWhileMappedIsTheWholePictureDrawnAfter) {
  const struct {
    PixelSize size;
    bool drawn_during_mapping;
  } cases[] = {{{640, 480}, true}, {{1000, 480}, true}, {{800, 700}, true}, {{640, 480}, false}};
  for (const auto& c : cases) {
    const PixelSize size = c.size;
    const bool drawn_during_mapping = c.drawn_during_mapping;
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height) +
                 (drawn_during_mapping ? ", drawn during the mapping" : ""));
    DummyWindow mapped(size), reference(size);
    ASSERT_TRUE(mapped.made() && reference.made()) << SDL_GetError();

    FrameBuffer frame;
    DrawStripes(frame, 0, kScreenHeight - 1, 0);
    WindowPicture picture(mapped.window(), mapped.renderer(), nullptr);
    picture.ReadyWhile(frame, [&] {
      std::this_thread::sleep_for(20ms);  // the window manager at work; the game draws on
      if (drawn_during_mapping) DrawStripes(frame, 100, 180, 5);
    });
    const std::optional<WindowPicture::Presented> first = picture.Present(frame);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(first->drawn_at.has_value()) << "the first picture shows the game's drawing";

    FrameBuffer drawn_whole;
    DrawStripes(drawn_whole, 0, kScreenHeight - 1, 0);
    if (drawn_during_mapping) DrawStripes(drawn_whole, 100, 180, 5);
    WindowPicture after(reference.window(), reference.renderer(), nullptr);
    ASSERT_TRUE(after.Present(drawn_whole).has_value());
    EXPECT_TRUE(mapped.Pixels() == reference.Pixels());
  }
}

// What the display lost is sent again from the window's pixels, with the
// game's drawing since; a window of another size is drawn whole.
TEST_F(WindowPictureTest, AnExposedWindowShowsItsPictureAndAResizedOneIsDrawnWhole) {
  DummyWindow window({640, 480});
  ASSERT_TRUE(window.made()) << SDL_GetError();
  FrameBuffer frame;
  DrawStripes(frame, 0, kScreenHeight - 1, 0);
  WindowPicture picture(window.window(), window.renderer(), nullptr);
  picture.ReadyWhile(frame, [] {});
  ASSERT_TRUE(picture.Present(frame).has_value());

  const auto drawn_whole = [](PixelSize size, int shift) {
    DummyWindow reference(size);
    FrameBuffer whole;
    DrawStripes(whole, 0, kScreenHeight - 1, 0);
    DrawStripes(whole, 40, 60, shift);
    WindowPicture after(reference.window(), reference.renderer(), nullptr);
    after.Present(whole);
    return reference.Pixels();
  };
  DrawStripes(frame, 40, 60, 3);
  picture.Resend();
  EXPECT_TRUE(picture.NeedsDrawing());
  ASSERT_TRUE(picture.Present(frame).has_value());
  EXPECT_TRUE(window.Pixels() == drawn_whole({640, 480}, 3)) << "exposed";

  SDL_SetWindowSize(window.window(), 900, 480);
  DrawStripes(frame, 40, 60, 9);
  picture.Repaint();
  ASSERT_TRUE(picture.Present(frame).has_value());
  EXPECT_TRUE(window.Pixels() == drawn_whole({900, 480}, 9)) << "resized";
}

}  // namespace
}  // namespace vq::host
