// The preparation store: each setter stores and notifies only on change; the handle request.
#include "prepare/store/prepare_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace kv::test {
namespace {

// One setter under test. `first` must set something other than the initial value, or it would
// notify nothing and the count of one would fail. `holds` then reads the value back.
struct SetterCase {
  const char* name;
  std::function<void(PrepareState&)> first;  // changes the value
  std::function<void(PrepareState&)> again;  // the same value once more
  std::function<bool(const PrepareState&)> holds;
};

TEST(PrepareState, StartsEmptyWithTheAspectLocked) {
  // The request function does nothing, which is enough wherever a test never asks for a handle.
  PrepareState state([](QObject*, Native::Done<RwLockVintrel>) {});
  EXPECT_FALSE(state.vintrel());
  EXPECT_FALSE(state.preview());
  EXPECT_FALSE(state.busy());
  EXPECT_FALSE(state.progress());
  EXPECT_FALSE(state.imageDpi());
  EXPECT_FALSE(state.imageName());
  // The one flag that starts out true, which is why its setter case below sets it to false.
  EXPECT_TRUE(state.lockAspect());
  EXPECT_FALSE(state.customWidth() || state.customHeight() || state.naturalWidth() || state.naturalHeight());
  EXPECT_EQ(state.logger().name(), "PrepareState");
}

TEST(PrepareState, EverySetterNotifiesOnlyOnChange) {
  // Both preview calls below capture copies of this one array. Copies of a QByteArray share their
  // buffer until one is changed, so the store sees the same bytes object twice.
  const QByteArray png("colour");
  const std::vector<SetterCase> cases{
      {"busy", [](auto& s) { s.setBusy(true); }, [](auto& s) { s.setBusy(true); }, [](auto& s) { return s.busy(); }},
      {"progress", [](auto& s) { s.setProgress(0.5); }, [](auto& s) { s.setProgress(0.5); },
       [](auto& s) { return s.progress() == 0.5; }},
      {"imageDpi",
       [](auto& s) {
         s.setImageDpi(std::pair<qint64, qint64>{72, 96});
       },
       [](auto& s) {
         s.setImageDpi(std::pair<qint64, qint64>{72, 96});
       },
       [](auto& s) {
         return s.imageDpi() == std::pair<qint64, qint64>{72, 96};
       }},
      {"imageName", [](auto& s) { s.setImageName(QString("wall art.tiff")); },
       [](auto& s) { s.setImageName(QString("wall art.tiff")); },
       [](auto& s) { return s.imageName() == QString("wall art.tiff"); }},
      {"lockAspect", [](auto& s) { s.setLockAspect(false); }, [](auto& s) { s.setLockAspect(false); },
       [](auto& s) { return !s.lockAspect(); }},
      {"customWidth", [](auto& s) { s.setCustomWidth(1200); }, [](auto& s) { s.setCustomWidth(1200); },
       [](auto& s) { return s.customWidth() == 1200; }},
      {"customHeight", [](auto& s) { s.setCustomHeight(800); }, [](auto& s) { s.setCustomHeight(800); },
       [](auto& s) { return s.customHeight() == 800; }},
      {"naturalWidth", [](auto& s) { s.setNaturalWidth(42); }, [](auto& s) { s.setNaturalWidth(42); },
       [](auto& s) { return s.naturalWidth() == 42; }},
      {"naturalHeight", [](auto& s) { s.setNaturalHeight(24); }, [](auto& s) { s.setNaturalHeight(24); },
       [](auto& s) { return s.naturalHeight() == 24; }},
      {"preview (same bytes object)",
       [png](auto& s) {
         s.setPreview(PreviewPair{png, std::nullopt});
       },
       [png](auto& s) {
         s.setPreview(PreviewPair{png, std::nullopt});
       },
       [](auto& s) { return s.preview().has_value(); }},
  };
  for (const auto& c : cases) {
    // A fresh state for each case, so the count starts at zero and no earlier value can hide a
    // change.
    PrepareState state([](QObject*, Native::Done<RwLockVintrel>) {});
    QSignalSpy changed(&state, &PrepareState::changed);
    c.first(state);
    c.again(state);
    EXPECT_TRUE(c.holds(state)) << c.name;
    // Two calls and one signal: the first call changed the value, and the second found it already
    // there and kept quiet.
    EXPECT_EQ(changed.count(), 1) << c.name;
  }
}

// Previews are told apart by their buffer, so the bytes need not be compared. The price is that
// equal bytes loaded again notify once more. Resolutions are compared by value, and one differing
// element is enough for a change.
TEST(PrepareState, PreviewBytesCompareByIdentityAndPairsByElement) {
  PrepareState state([](QObject*, Native::Done<RwLockVintrel>) {});
  QSignalSpy changed(&state, &PrepareState::changed);
  const QByteArray a("same");
  state.setPreview(PreviewPair{a, std::nullopt});
  // Equal contents in another buffer count as a new preview.
  state.setPreview(PreviewPair{QByteArray("same"), std::nullopt});
  // One signal for `a` and one for the equal text in its own buffer.
  EXPECT_EQ(changed.count(), 2);
  state.setImageDpi(std::pair<qint64, qint64>{72, 72});
  state.setImageDpi(std::pair<qint64, qint64>{72, 96});
  // The signals go from 2 to 3 with 72 x 72 and to 4 with 72 x 96, where only the second number
  // differs.
  EXPECT_EQ(changed.count(), 4);
}

TEST(PrepareState, ClearingAfterProcessingKeepsTheNameAndTheAspectLock) {
  PrepareState state([](QObject*, Native::Done<RwLockVintrel>) {});
  state.setImageName(QString("a.png"));
  state.setPreview(PreviewPair{QByteArray("p"), std::nullopt});
  state.setCustomWidth(1);
  state.setCustomHeight(2);
  state.setNaturalWidth(3);
  state.setNaturalHeight(4);
  state.setImageDpi(std::pair<qint64, qint64>{1, 1});
  // Created after the setters, so it counts only what the clearing itself emits.
  QSignalSpy changed(&state, &PrepareState::changed);
  state.clearAfterProcessing();
  // One signal for each field that held a value: the preview, two custom sizes, two natural sizes
  // and the resolution. A field that was already empty would add none, so all six are filled
  // above.
  EXPECT_EQ(changed.count(), 6);
  EXPECT_FALSE(state.preview() || state.customWidth() || state.customHeight() || state.naturalWidth() ||
               state.naturalHeight() || state.imageDpi());
  EXPECT_EQ(state.imageName(), QString("a.png"));
}

// The request is kept instead of answered, so the test decides when the engine replies and can
// look at the state in between.
TEST(PrepareState, EnsureVintrelAsksOnlyWhileThereIsNoHandleAndReportsAFailure) {
  int asked = 0;
  Native::Done<RwLockVintrel> pending;
  PrepareState state([&](QObject*, Native::Done<RwLockVintrel> done) {
    ++asked;
    pending = std::move(done);
  });
  int completed = 0;
  state.ensureVintrel([&] { ++completed; });
  EXPECT_EQ(asked, 1);
  // The completion must wait for the reply; having asked is not enough.
  EXPECT_EQ(completed, 0);
  // A failure is delivered the same way as a handle would be. The caller's completion still runs,
  // exactly once, so nobody is left waiting, and it has to look at the handle to learn how the
  // request went.
  pending(NativeResult<RwLockVintrel>(NativeError{NativeError::Kind::Panic, "no engine", "get_vintrel"}));
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(state.vintrel());  // the side bar then says "No vintrel"
}

}  // namespace
}  // namespace kv::test
