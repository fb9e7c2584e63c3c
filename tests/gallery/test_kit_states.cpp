// The theme's states under the gallery's rules: a focused button's ring, the settings menu's
// selected entry and a drop-down's highlighted entry stand out from what lies around them in
// both themes.
#include "gallery.h"

#include "foundation/theme.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/dropdown_field.h"
#include "foundation/widgets/markdown_view.h"
#include "foundation/widgets/roles.h"
#include "settings/pages/settings_page.h"
#include "support/widget_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace kv::test {
namespace {

const char* nameOf(Brightness b) { return b == Brightness::light ? "light" : "dark"; }

// Renders the widget with its children into a picture of its own, so pixel coordinates count from
// the widget's corner and other windows do not show in it.
QImage imageOf(QWidget* w) { return w->grab().toImage().convertToFormat(QImage::Format_RGB32); }

// A field that cannot be edited fades its outline with its value: the full outline made it look
// like a field to type in.
TEST(KitStates, ADisabledFieldsOutlineFadesInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    const QColor surface = AppTheme::current().colors().surface;
    // Each maker is called twice per window, so that the two fields compared differ only in being
    // enabled and in their place.
    const auto makers = std::vector<std::function<QWidget*(QWidget*)>>{
        [](QWidget* parent) { return new QLineEdit(QStringLiteral("12"), parent); },
        [](QWidget* parent) { return new QSpinBox(parent); },
        [](QWidget* parent) {
          return new DropdownField({{QVariant(1), QStringLiteral("One")}}, QVariant(1), {}, {}, parent);
        },
    };
    for (const auto& make : makers) {
      QWidget window;
      window.setAutoFillBackground(true);
      window.resize(240, 140);
      QWidget* enabled = make(&window);
      QWidget* disabled = make(&window);
      enabled->setGeometry(10, 10, 200, 36);
      disabled->setGeometry(10, 70, 200, 36);
      disabled->setEnabled(false);
      window.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
      // Reads the middle of the field's topmost pixel row, x 100 of 200, where the outline runs
      // straight and no rounded corner or text gets in the way.
      const auto edge = [&](QWidget* field) {
        return contrastRatio(imageOf(field).pixelColor(field->width() / 2, 0), surface);
      };
      // Names the theme and the widget class in a failure, as the makers themselves have no names.
      SCOPED_TRACE(std::string(nameOf(brightness)) + " " + enabled->metaObject()->className());
      EXPECT_GE(edge(enabled), kMinIconContrast);
      // The disabled outline must have less than half the enabled one's ratio: beside an enabled
      // 4:1 it has to stay below 2:1.
      EXPECT_LT(edge(disabled) * 2, edge(enabled)) << "faded";
    }
  }
}

TEST(KitStates, AFocusedButtonsRingReadsBesideItsFaceAndTheSurface) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    // Each role is tried by itself, since the ring has to read against that role's own face as
    // well as the surface.
    for (const ButtonRole role : {ButtonRole::primary, ButtonRole::secondary, ButtonRole::destructive}) {
      QWidget window;
      window.setAutoFillBackground(true);
      auto* row = new QHBoxLayout(&window);
      auto* button = new QPushButton(QStringLiteral("Later"), &window);
      setButtonRole(button, role);
      row->addWidget(button);
      window.resize(240, 100);
      window.show();
      window.activateWindow();
      // A widget has the focus only in the active window, so without this wait the focus check
      // below could fail for reasons that have nothing to do with the ring.
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      // Gives the focus with the reason a Tab press would give, as the ring is meant for keyboard
      // users.
      button->setFocus(Qt::TabFocusReason);
      ASSERT_TRUE(button->hasFocus());
      const QStringList problems = gallery::checkIndicators(&window, imageOf(&window));
      EXPECT_TRUE(problems.isEmpty()) << nameOf(brightness) << " role " << static_cast<int>(role) << ": "
                                      << problems.join('\n').toStdString();
    }
  }
}

// Stops reached with Tab show where the focus is: the running job's info button on its card,
// borderless by its role's rule, and a document view (a changelog in a dialog).
TEST(KitStates, StopsReachedWithTabShowTheirFocusInBothThemes) {
  // Returns the button and not the card, because the button is the stop that Tab must reach. Like
  // the maker after it, it adds to the window's layout, so the caller must have set one before.
  const auto infoButton = [](QWidget* window) -> QWidget* {
    auto* card = new QWidget(window);
    // Without this the card would not paint its palette's Window colour, and the button would be
    // judged on the window's surface instead of the card's fill.
    card->setAutoFillBackground(true);
    QPalette filled = card->palette();
    filled.setColor(QPalette::Window, AppTheme::current().colors().tertiary);
    card->setPalette(filled);
    auto* inCard = new QHBoxLayout(card);
    inCard->setContentsMargins(12, 12, 12, 12);
    auto* button = new QToolButton(card);
    button->setObjectName(QStringLiteral("runningJobInfoButton"));
    setRole(button, roles::cardIconButton);
    button->setText(QStringLiteral("i"));
    button->setFixedSize(48, 48);
    inCard->addWidget(button);
    window->layout()->addWidget(card);
    return button;
  };
  // Here the view is itself the stop and takes the focus directly.
  const auto documentView = [](QWidget* window) -> QWidget* {
    auto* view = new MarkdownView(window);
    view->setMarkdownText(QStringLiteral("# Firmware 2.1.20\n\n- Faster homing on long rails\n"));
    window->layout()->addWidget(view);
    return view;
  };
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    for (const auto& make : std::vector<std::function<QWidget*(QWidget*)>>{infoButton, documentView}) {
      QWidget window;
      window.setAutoFillBackground(true);
      // Must come before `make`, which reaches the layout through the window.
      auto* column = new QVBoxLayout(&window);
      // Created before the stop, so that it precedes it in the tab order, which follows creation
      // by default.
      auto* before = new QPushButton(QStringLiteral("Later"), &window);
      column->addWidget(before);
      QWidget* stop = make(&window);
      window.resize(320, 240);
      window.show();
      window.activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
      before->setFocus(Qt::TabFocusReason);
      // A real key press moves the focus, so this also proves that the widget can be reached with
      // Tab, which a plain setFocus() would not.
      QTest::keyClick(before, Qt::Key_Tab);
      // Ends the test if another widget took the focus; the picture would then say nothing about
      // this stop.
      ASSERT_TRUE(stop->hasFocus()) << stop->metaObject()->className();
      const QStringList problems = gallery::checkIndicators(&window, imageOf(&window));
      EXPECT_TRUE(problems.isEmpty()) << nameOf(brightness) << ": " << problems.join('\n').toStdString();
    }
  }
}

TEST(KitStates, TheSelectedSettingsEntryStandsOutFromTheMenuInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(300, 200);
    // An unselected neighbour, as in the menu. It fills y 20 to 71 and the selected entry starts
    // at 74, so two rows of the window's surface show between them.
    auto* plain = new SettingsMenuEntry(false, QStringLiteral("WiFi"), QIcon(), &window);
    plain->setGeometry(10, 20, 260, 52);
    auto* selected = new SettingsMenuEntry(true, QStringLiteral("Calibration"), QIcon(), &window);
    selected->setGeometry(10, 74, 260, 52);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QStringList problems = gallery::checkSelectedEntries(&window, imageOf(&window));
    EXPECT_TRUE(problems.isEmpty()) << nameOf(brightness) << ": " << problems.join('\n').toStdString();
  }
}

TEST(KitStates, ADropDownsHighlightedEntryStandsOutFromItsList) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    QWidget window;
    window.resize(400, 400);
    std::vector<DropdownEntry> entries;
    for (const char* name : {"English", "Deutsch", "Italiano", "Polski"}) {
      // The same string serves as value and as label, so the initial value "English" names the
      // first entry.
      entries.push_back({QString::fromLatin1(name), QString::fromLatin1(name)});
    }
    auto* field = new DropdownField(
        entries, QVariant(QStringLiteral("English")), [](const QVariant&) {}, {}, &window);
    field->setGeometry(10, 10, 240, 48);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QComboBox* combo = field->comboBox();
    combo->showPopup();
    // The open list is a top-level window of its own: a picture of the field's window would not
    // contain it, so the wait, the picture and the check all take the popup.
    QWidget* popup = combo->view()->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    // Row 2, "Italiano", is not the field's value, so the highlight lies apart from the entry that
    // is current when the list opens.
    const QModelIndex hovered = combo->model()->index(2, 0);
    combo->view()->setCurrentIndex(hovered);
    // Sets the highlight without a mouse; ClearAndSelect drops the earlier selection and leaves
    // this row as the only one.
    combo->view()->selectionModel()->select(hovered, QItemSelectionModel::ClearAndSelect);
    // Lets pending events run before the picture is taken.
    QApplication::processEvents();
    const QStringList problems = gallery::checkSelectedEntries(popup, imageOf(popup));
    EXPECT_TRUE(problems.isEmpty()) << nameOf(brightness) << ": " << problems.join('\n').toStdString();
    // Closed before the window goes out of scope and the next theme opens its own list.
    combo->hidePopup();
  }
}

// A dialog stands out from the page dimmed under it by 3:1 along its whole edge, as a control's
// outline must: the dark surface alone lay at 1.2:1 on the dark page.
TEST(KitStates, ADialogsEdgeStandsOutFromTheDimmedPageInBothThemes) {
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    ScopedTheme theme(brightness);
    // Read while this turn's theme is in place, so that the page colours and the dialog belong to
    // the same brightness.
    const ColorScheme& colors = AppTheme::current().colors();
    // The page under it: its surface and the top bar's dark band, both dimmed.
    const QList<QColor> pages = {gallery::dimmedUnderDialog(colors.surface),
                                 gallery::dimmedUnderDialog(colors.secondary)};
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QStringLiteral("Remove the ICC profile?"), &dialog));
    // Applied before the dialog is shown, so that the picture has the look that these conventions
    // give it.
    applyDialogConventions(&dialog);
    dialog.resize(320, 160);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QImage image = imageOf(&dialog);
    // The middle of each side, on the outermost pixels and clear of the corners. For a picture of
    // 320 x 160 these are (0, 80), (319, 80), (160, 0) and (160, 159).
    const QList<QPoint> edge = {{0, image.height() / 2},
                                {image.width() - 1, image.height() / 2},
                                {image.width() / 2, 0},
                                {image.width() / 2, image.height() - 1}};
    // The picture holds the dialog alone, so the page beside it is compared as a computed colour.
    // Four points against two pages make eight comparisons per theme, and a single side that
    // merges with either page fails.
    for (const QPoint& at : edge) {
      for (const QColor& page : pages) {
        EXPECT_GE(contrastRatio(image.pixelColor(at), page), 3.0)
            << nameOf(brightness) << " at " << at.x() << "," << at.y() << ": "
            << image.pixelColor(at).name().toStdString() << " on " << page.name().toStdString();
      }
    }
  }
}

}  // namespace
}  // namespace kv::test
