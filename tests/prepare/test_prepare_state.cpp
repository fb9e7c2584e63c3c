/*
 * Checks that a fresh preparation state is idle without a file name, and that only a setter call
 * that alters the state emits its change signal.
 */
#include "prepare/prepare_state.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

TEST(PrepareState, SettersNotifyOnlyOnChange) {
  kv::PrepareState prepare;
  QSignalSpy prepareChanged(&prepare, &kv::PrepareState::changed);
  EXPECT_FALSE(prepare.isBusy());
  EXPECT_FALSE(prepare.fileName().has_value());
  prepare.setLoadedImagePath("/images/wall art.tiff");
  // Another folder but the same file name, so no second signal follows.
  prepare.setLoadedImagePath("/other/wall art.tiff");
  EXPECT_EQ(prepare.fileName(), "wall art.tiff");
  prepare.setLoading(false);
  EXPECT_EQ(prepareChanged.count(), 1);
  EXPECT_EQ(prepare.logger().name(), "PrepareState");
}
