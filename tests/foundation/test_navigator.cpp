#include "foundation/navigator.h"

#include <QDialog>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

using kv::RootNavigator;

// A turn that opens a dialog named `name` over the context and records that it ran.
RootNavigator::Turn dialogTurn(RootNavigator& navigator, QStringList& ran, const QString& name) {
  return [&navigator, &ran, name](QWidget*) -> QDialog* {
    ran << name;
    auto* dialog = new QDialog;
    dialog->setObjectName(name);
    return navigator.openDialog(dialog) ? dialog : nullptr;
  };
}

QStringList visibleDialogs(QWidget& root) {
  QStringList names;
  for (QDialog* d : root.findChildren<QDialog*>()) {
    if (d->isVisible()) names << d->objectName();
  }
  return names;
}

TEST(RootNavigatorTurns, DialogsOpenOneAfterAnotherInTheOrderTheyWereQueued) {
  RootNavigator navigator;
  QStringList ran;
  // Queued before there is a window, as the settings load does.
  navigator.openInTurn(dialogTurn(navigator, ran, "terms"), 60);
  navigator.openInTurn(dialogTurn(navigator, ran, "changelog"), 60);
  QTest::qWait(150);
  EXPECT_TRUE(ran.isEmpty());
  EXPECT_TRUE(navigator.turnsPending());

  QWidget root;
  root.show();
  navigator.setContext(&root);
  // A turn queued later, once the window is up, still waits for the earlier ones.
  navigator.openInTurn(dialogTurn(navigator, ran, "welcome"));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !ran.isEmpty(); }, 3000));
  QTest::qWait(150);
  EXPECT_EQ(ran, QStringList{"terms"});
  EXPECT_EQ(visibleDialogs(root), QStringList{"terms"});

  root.findChild<QDialog*>("terms")->accept();
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 2; }, 3000));
  QTest::qWait(50);
  EXPECT_EQ(visibleDialogs(root), QStringList{"changelog"});

  // A dialog that goes away without being closed hands on as well.
  delete root.findChild<QDialog*>("changelog");
  ASSERT_TRUE(QTest::qWaitFor([&] { return ran.size() == 3; }, 3000));
  EXPECT_EQ(ran, (QStringList{"terms", "changelog", "welcome"}));
  EXPECT_EQ(visibleDialogs(root), QStringList{"welcome"});
  root.findChild<QDialog*>("welcome")->reject();
  QTest::qWait(20);
  EXPECT_FALSE(navigator.turnsPending());
  navigator.setContext(nullptr);
}

TEST(RootNavigatorTurns, ATurnWithoutADialogHandsOnAtOnceAndAnIdleNavigatorRunsATurnAtOnce) {
  RootNavigator navigator;
  QWidget root;
  root.show();
  navigator.setContext(&root);
  QStringList ran;
  navigator.openInTurn([&ran](QWidget*) -> QDialog* {
    ran << "nothing to show";
    return nullptr;
  });
  EXPECT_EQ(ran, QStringList{"nothing to show"});
  navigator.openInTurn(dialogTurn(navigator, ran, "welcome"));
  EXPECT_EQ(ran, (QStringList{"nothing to show", "welcome"}));
  EXPECT_EQ(visibleDialogs(root), QStringList{"welcome"});
  root.findChild<QDialog*>("welcome")->reject();
  navigator.setContext(nullptr);
}

}  // namespace
