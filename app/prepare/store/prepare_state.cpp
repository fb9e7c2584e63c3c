/*
 * Keeps the values of image preparation and emits changed() when a setter really alters one. Plain
 * fields go through one compare-and-assign helper, while the engine handle and the preview have
 * comparisons of their own. The handle is fetched on demand from a replaceable source, and its
 * answer comes back through the ordinary setter. The upload's cancel function stands apart:
 * replacing it notifies nobody.
 */
#include "prepare/store/prepare_state.h"

namespace kv {

namespace {

bool sameBytes(const QByteArray& a, const QByteArray& b) {
  // Identity: the same shared buffer (or both empty), not equal contents.
  return a.constData() == b.constData() && a.size() == b.size();
}

// A copy of the held preview shares its buffers and counts as the same; an equal PNG in a new
// buffer counts as a change.
bool samePreview(const std::optional<PreviewPair>& a, const std::optional<PreviewPair>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (!sameBytes(a->color, b->color)) return false;
  if (a->white.has_value() != b->white.has_value()) return false;
  return !a->white || sameBytes(*a->white, *b->white);
}

// The result tells the setters whether to emit. The assignment comes first, so a slot that reads
// the store finds the new value.
template <class T>
bool store(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

// Native is looked up inside the lambda, so it is first needed when a handle is requested, not
// when the store is built.
PrepareState::PrepareState(QObject* parent)
    : PrepareState([](QObject* context,
                      Native::Done<RwLockVintrel> done) { Native::instance().getVintrel(context, std::move(done)); },
                   parent) {}

PrepareState::PrepareState(VintrelSource source, QObject* parent) : QObject(parent), source_(std::move(source)) {}

void PrepareState::setVintrel(const std::optional<RwLockVintrel>& vintrel) {
  // No handle reads as address 0, so presence is compared separately below.
  const quint64 before = vintrel_ ? vintrel_->address() : 0;
  const quint64 after = vintrel ? vintrel->address() : 0;
  if (vintrel_.has_value() == vintrel.has_value() && before == after) return;
  vintrel_ = vintrel;
  emit changed();
}

void PrepareState::setPreview(const std::optional<PreviewPair>& preview) {
  if (samePreview(preview_, preview)) return;
  preview_ = preview;
  emit changed();
}

void PrepareState::setBusy(bool busy) {
  if (store(busy_, busy)) emit changed();
}

void PrepareState::setRunning(bool running) {
  if (store(running_, running)) emit changed();
}

void PrepareState::setUploadCancel(std::function<void()> cancel) { cancelUpload_ = std::move(cancel); }

void PrepareState::setAwaitingUploadAnswer(bool awaiting) {
  if (store(awaitingAnswer_, awaiting)) emit changed();
}

void PrepareState::cancelUpload() {
  if (!cancelUpload_) return;
  // The upload reports its end through its own handlers, which clear this.
  const auto cancel = cancelUpload_;
  // The copy keeps the function alive while it runs: the upload's done handler calls
  // setUploadCancel({}), which would otherwise destroy it in mid-call.
  cancel();
}

void PrepareState::setProgress(std::optional<double> progress) {
  if (store(progress_, progress)) emit changed();
}

void PrepareState::setImageDpi(std::optional<std::pair<qint64, qint64>> dpi) {
  if (store(imageDpi_, dpi)) emit changed();
}

void PrepareState::setImageName(const std::optional<QString>& name) {
  if (store(imageName_, name)) emit changed();
}

void PrepareState::setLockAspect(bool lock) {
  if (store(lockAspect_, lock)) emit changed();
}

void PrepareState::setCustomWidth(std::optional<qint64> millimetres) {
  if (store(customWidth_, millimetres)) emit changed();
}

void PrepareState::setCustomHeight(std::optional<qint64> millimetres) {
  if (store(customHeight_, millimetres)) emit changed();
}

void PrepareState::setNaturalWidth(std::optional<qint64> millimetres) {
  if (store(naturalWidth_, millimetres)) emit changed();
}

void PrepareState::setNaturalHeight(std::optional<qint64> millimetres) {
  if (store(naturalHeight_, millimetres)) emit changed();
}

void PrepareState::ensureVintrel(std::function<void()> done) {
  if (vintrel_) {
    if (done) done();
    return;
  }
  source_(this, [this, done = std::move(done)](const NativeResult<RwLockVintrel>& result) {
    if (result.ok()) {
      // Overlapping requests: the last answer stays; the other handle is released with its copies.
      setVintrel(result.value());
    } else {
      logger_.severe(QStringLiteral("Could not get the engine handle: ") + result.error().message);
    }
    // This runs after a failure too, so the caller has to check vintrel() before using it.
    if (done) done();
  });
}

// Each setter that changes something emits its own signal, so listeners can see the store half
// cleared. The image name and the aspect lock stay.
void PrepareState::clearAfterProcessing() {
  setPreview(std::nullopt);
  setCustomHeight(std::nullopt);
  setCustomWidth(std::nullopt);
  setNaturalHeight(std::nullopt);
  setNaturalWidth(std::nullopt);
  setImageDpi(std::nullopt);
}

}  // namespace kv
