#pragma once
// Where every shot of the gallery starts: the application as it stood once start-up had
// finished. A shot rendered alone and one rendered after any others see the same state.
#include <QSize>

#include <memory>

namespace kv::gallery {

class Scene;

class ShotStart {
 public:
  // Takes what to come back to from the started application.
  explicit ShotStart(Scene& scene);
  ~ShotStart();
  ShotStart(const ShotStart&) = delete;
  ShotStart& operator=(const ShotStart&) = delete;

  // Puts the application back, in a window of `windowSize`: the simulated printer's state, the
  // pending printer settings, the app settings shots change, the preparation and print options,
  // the main page's first step, the window's attributes and the focus. The theme and locale
  // stay: the gallery sets them per run. Dialogs and routes are closed by the caller before.
  void restore(QSize windowSize);

 private:
  struct Saved;
  Scene& scene_;
  std::unique_ptr<Saved> saved_;
};

}  // namespace kv::gallery
