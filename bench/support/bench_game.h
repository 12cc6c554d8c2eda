#pragma once
// The client benchmarks' game: the engine App over the repo's data/ in a data folder of its own
// (removed afterwards), a game Context with the development settings, installed, and the
// client's components registered. With
// `render`, the system's fonts, the repo's art and an off-screen renderer at 1080 × 1920 too,
// the UI measuring text and sprites with them as a window would.
#include <filesystem>
#include <memory>
#include <string>

#include "client/core/context.h"
#include "engine/app/app.h"
#include "engine/render/renderer.h"

namespace farmbench {

class BenchGame {
 public:
  explicit BenchGame(const std::string& name, bool render = false);
  ~BenchGame();
  BenchGame(const BenchGame&) = delete;
  BenchGame& operator=(const BenchGame&) = delete;

  // Empty when the game is ready; otherwise why not (for SkipWithError).
  const std::string& error() const { return error_; }
  // The main scene loaded and one frame played with every panel hidden, as after login.
  bool PlayMain();

  eng::App& app() { return *app_; }
  farm::Context& context() { return *context_; }
  eng::Renderer* renderer() { return renderer_.get(); }  // with `render`, when ready

 private:
  std::string error_;
  std::filesystem::path root_;
  // The UI keeps pointers to the measurer and the sprites: they outlive the app.
  std::unique_ptr<eng::FontLibrary> fonts_;
  std::unique_ptr<eng::SpriteStore> sprites_;
  std::unique_ptr<eng::FontMeasurer> measurer_;
  std::unique_ptr<eng::App> app_;
  std::unique_ptr<farm::Context> context_;
  std::unique_ptr<eng::Renderer> renderer_;
};

}  // namespace farmbench
