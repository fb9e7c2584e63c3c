/*
 * Puts English texts on the application object through a global test environment before any test
 * runs, and gives tests a search for a visible dialog by object name and a way to finish deferred
 * deletions.
 */
#include "widget_test_support.h"

#include "l10n/app_localizations_scope.h"

#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

namespace kv::test {

namespace {

// Widgets take their texts from the nearest scope; the application object's one serves all.
class EnglishTexts : public ::testing::Environment {
 public:
  void SetUp() override { new AppLocalizationsScope(QStringLiteral("en"), QCoreApplication::instance()); }
};

[[maybe_unused]] ::testing::Environment* const kEnglish = ::testing::AddGlobalTestEnvironment(new EnglishTexts);

}  // namespace

QDialog* visibleDialog(const QString& objectName) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* dialog = qobject_cast<QDialog*>(w);
    if (dialog != nullptr && dialog->isVisible() && dialog->objectName() == objectName) return dialog;
  }
  return nullptr;
}

void flushDeletes() {
  // A null receiver means all objects; processEvents() by itself does not deliver the
  // DeferredDelete events that deleteLater() posts.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  QCoreApplication::processEvents();
}

}  // namespace kv::test
