#include "foundation/theme.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/number_field.h"
#include "foundation/widgets/progress_bar.h"
#include "foundation/widgets/roles.h"
#include "foundation/widgets/split_button.h"
#include "support/widget_test_support.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kv::test {
namespace {

// The selectors of every rule in `sheet`: the text before each rule's brace.
QStringList selectors(const QString& sheet) {
  QStringList out;
  for (const QString& rule : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
    const qsizetype brace = rule.indexOf(QLatin1Char('{'));
    if (brace < 0) continue;
    for (const QString& one : rule.left(brace).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      out << one.trimmed();
    }
  }
  return out;
}

QSet<QString> matches(const QStringList& texts, const QRegularExpression& pattern) {
  QSet<QString> found;
  for (const QString& text : texts) {
    for (auto it = pattern.globalMatch(text); it.hasNext();) found.insert(it.next().captured(1));
  }
  return found;
}

// The theme knows the screens only by the kit's roles and classes: a rule keyed by a screen's
// object name (`#printStartDialog`) or by a screen's class lost its look when the screen renamed it.
TEST(ThemeRoles, TheStyleSheetSelectsNoObjectNameAndOnlyTheKitsClassesAndRoles) {
  const QSet<QString> kitClasses = {
      QString::fromLatin1(ProgressBar::staticMetaObject.className()),
      QString::fromLatin1(NumberField::staticMetaObject.className()),
      QString::fromLatin1(SplitButton::staticMetaObject.className()),
      QString::fromLatin1(DropdownField::staticMetaObject.className()),
  };
  QSet<QString> kitRoles;
  for (std::string_view role : roles::all) kitRoles.insert(QString::fromLatin1(role.data(), qsizetype(role.size())));
  for (const AppTheme& theme : {AppTheme::light(), AppTheme::dark()}) {
    const char* name = theme.colors().brightness == Brightness::light ? "light" : "dark";
    const QStringList all = selectors(theme.styleSheet());
    ASSERT_GT(all.size(), 100) << name;
    const QSet<QString> ids = matches(all, QRegularExpression(QStringLiteral("#([A-Za-z_][A-Za-z0-9_]*)")));
    EXPECT_TRUE(ids.isEmpty()) << name << ": " << QStringList(ids.begin(), ids.end()).join(u' ').toStdString();
    QSet<QString> classes;
    for (const QString& c : matches(all, QRegularExpression(QStringLiteral("kv--([A-Za-z0-9_]+)")))) {
      classes.insert(QStringLiteral("kv::") + c);
    }
    const QSet<QString> strangers = classes - kitClasses;
    EXPECT_TRUE(strangers.isEmpty()) << name << ": "
                                     << QStringList(strangers.begin(), strangers.end()).join(u' ').toStdString();
    const QSet<QString> used = matches(all, QRegularExpression(QStringLiteral("\\[kvRole=\"([^\"]*)\"\\]")));
    const QSet<QString> unknown = used - kitRoles, unused = kitRoles - used;
    EXPECT_TRUE(unknown.isEmpty()) << name << ": "
                                   << QStringList(unknown.begin(), unknown.end()).join(u' ').toStdString();
    EXPECT_TRUE(unused.isEmpty()) << name << ": " << QStringList(unused.begin(), unused.end()).join(u' ').toStdString();
  }
}

// The look follows the role whatever the widget is named, and a role given to a widget already
// on screen restyles it and what lies in it.
TEST(ThemeRoles, ALookFollowsTheRoleWhateverTheObjectIsNamed) {
  struct Case {
    const char* role;
    QColor (*fill)(const AppTheme&);
    QColor (*text)(const AppTheme&);
  };
  const Case cases[] = {
      {roles::dangerBanner, [](const AppTheme& t) { return t.colors().error; },
       [](const AppTheme& t) { return t.readable().onError; }},
      {roles::dangerTopBanner, [](const AppTheme& t) { return t.colors().error; },
       [](const AppTheme& t) { return t.colors().onError; }},
      {roles::chip, [](const AppTheme& t) { return t.colors().primaryContainer; },
       [](const AppTheme& t) { return t.colors().onPrimaryContainer; }},
      {roles::messageBar, [](const AppTheme& t) { return t.colors().inverseSurface; },
       [](const AppTheme& t) { return t.colors().onInverseSurface; }},
      {roles::infoBar, [](const AppTheme& t) { return t.colors().surfaceVariant; }, nullptr},
      {roles::drawer, [](const AppTheme& t) { return t.colors().surface; }, nullptr},
  };
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    const AppTheme& current = AppTheme::current();
    for (const Case& c : cases) {
      for (bool shownFirst : {false, true}) {
        SCOPED_TRACE(std::string(c.role) + (brightness == Brightness::light ? " light" : " dark") +
                     (shownFirst ? ", given when shown" : ", given when built"));
        QWidget page;
        auto* layout = new QHBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* surface = new QFrame(&page);
        surface->setObjectName(QStringLiteral("aNameNoRuleKnows"));
        surface->setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(surface);
        row->setContentsMargins(24, 24, 24, 24);
        auto* label = new QLabel(QStringLiteral("Text"), surface);
        row->addWidget(label);
        layout->addWidget(surface);
        page.resize(200, 80);
        if (!shownFirst) setRole(surface, c.role);
        page.show();
        QCoreApplication::processEvents();
        if (shownFirst) setRole(surface, c.role);
        EXPECT_EQ(roleOf(surface), QString::fromLatin1(c.role));
        const QImage image = page.grab().toImage();
        EXPECT_EQ(image.pixelColor(surface->width() / 2, 6).rgb(), c.fill(current).rgb());
        if (c.text != nullptr) {
          EXPECT_EQ(label->palette().color(QPalette::WindowText).rgb(), c.text(current).rgb());
        }
      }
    }
  }
}

// A role is given where the builder names the widget, before it sets the font and sizes: those
// hold when the widget shows (a polish at once kept the label's first font: the slider's value
// lost its medium weight).
TEST(ThemeRoles, ARoleGivenWhileBuildingKeepsTheFontAndIconSizeSetAfterIt) {
  ScopedTheme theme;
  QWidget page;
  auto* layout = new QHBoxLayout(&page);
  auto* label = new QLabel(QStringLiteral("410 mm/s"), &page);
  setRole(label, roles::sliderValue);
  QFont font = label->font();
  font.setWeight(QFont::Medium);
  font.setPixelSize(19);
  label->setFont(font);
  auto* button = new QToolButton(&page);
  setRole(button, roles::tonalButton);
  button->setIconSize(QSize(36, 36));
  layout->addWidget(label);
  layout->addWidget(button);
  page.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(label->font().weight(), QFont::Medium);
  EXPECT_EQ(label->font().pixelSize(), 19);
  EXPECT_EQ(button->iconSize(), QSize(36, 36));
}

// The print start dialog's buttons keep their own colours by role, as plain buttons anywhere.
TEST(ThemeRoles, TheAmberAndTheDarkButtonKeepTheirFillsOutsideTheirDialog) {
  ScopedTheme theme(Brightness::dark);
  QWidget page;
  auto* row = new QHBoxLayout(&page);
  auto* amber = new QPushButton(QStringLiteral("Simulate"), &page);
  auto* dark = new QPushButton(QStringLiteral("Print"), &page);
  setRole(amber, roles::amberButton);
  setRole(dark, roles::darkButton);
  dark->setEnabled(false);
  row->addWidget(amber);
  row->addWidget(dark);
  page.show();
  QCoreApplication::processEvents();
  const QImage a = amber->grab().toImage(), d = dark->grab().toImage();
  EXPECT_EQ(a.pixelColor(6, a.height() / 2).rgb(), QColor(0xFC, 0xCD, 0x32).rgb());
  // Disabled too: its role outweighs the disabled button's grey.
  EXPECT_EQ(d.pixelColor(6, d.height() / 2).rgb(), QColor(0x2F, 0x32, 0x34).rgb());
}

}  // namespace
}  // namespace kv::test
