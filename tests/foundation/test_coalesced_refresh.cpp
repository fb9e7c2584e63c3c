// A refresh that runs at most once per frame however often it is asked for, and the fonts that
// every themed text goes through.
#include "foundation/coalesced_refresh.h"
#include "foundation/fonts.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kv {
namespace {

// A store's change signal: a QObject's name change serves.
class Source : public QObject {
 public:
  void change() { setObjectName(QString::number(++changes_)); }

 private:
  int changes_ = 0;
};

TEST(CoalescedRefresh, ManyRequestsBeforeTheLoopTurnsRunOneRefresh) {
  Source source;
  QObject owner;
  int runs = 0;
  CoalescedRefresh* refresh = connectCoalesced(&source, &QObject::objectNameChanged, &owner, [&] { ++runs; });
  for (int i = 0; i < 1000; ++i) source.change();
  EXPECT_EQ(runs, 0);  // nothing runs inside the notification
  EXPECT_TRUE(refresh->pending());
  EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 0; }, 30000));
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(refresh->pending());

  // The next request, within the frame after that run, is folded to the frame's end: still one.
  for (int i = 0; i < 10; ++i) source.change();
  EXPECT_TRUE(QTest::qWaitFor([&] { return runs > 1; }, 30000));
  EXPECT_EQ(runs, 2);
}

TEST(CoalescedRefresh, FlushAllRunsEveryPendingRefreshInRequestOrder) {
  Source first, second;
  QObject owner;
  QStringList order;
  connectCoalesced(&first, &QObject::objectNameChanged, &owner, [&] { order << "first"; });
  auto* other = connectCoalesced(&second, &QObject::objectNameChanged, &owner, [&] { order << "second"; });
  second.change();
  first.change();
  CoalescedRefresh::flushAll();
  EXPECT_EQ(order, (QStringList{"second", "first"}));
  // A refresh that ran by itself is no longer owed.
  second.change();
  other->markFresh();
  CoalescedRefresh::flushAll();
  QCoreApplication::processEvents();
  EXPECT_EQ(order.size(), 2);
}

TEST(CoalescedRefresh, NoRefreshAfterItsOwnerIsGone) {
  Source source;
  int runs = 0;
  auto owner = std::make_unique<QObject>();
  connectCoalesced(&source, &QObject::objectNameChanged, owner.get(), [&] { ++runs; });
  source.change();
  owner.reset();
  CoalescedRefresh::flushAll();
  QTest::qWait(40);  // longer than a frame: a timer left behind would have fired
  EXPECT_EQ(runs, 0);
}

TEST(Fonts, FallbacksAreLookedUpOnceAndFollowAddedFonts) {
  const QStringList first = fallbackFamilies();
  EXPECT_EQ(fallbackFamilies(), first);
  // Loading the application's fonts (which adds fonts) gives the same present families again.
  loadApplicationFonts();
  EXPECT_EQ(fallbackFamilies(), first);
  const QFont font = appFont(QStringLiteral("Barlow"));
  ASSERT_FALSE(font.families().isEmpty());
  EXPECT_EQ(font.families().front(), QStringLiteral("Barlow"));
  EXPECT_EQ(font.families().mid(1), first);
}

}  // namespace
}  // namespace kv
