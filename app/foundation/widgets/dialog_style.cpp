/*
 * Gives dialogs and their buttons a shared look by marking widgets with a "role" property and
 * restyling them, so the style sheet can pick the colours. applyDialogConventions ties the parts
 * together on a finished dialog: it installs the edge painter, pads the outer layout and gives
 * roles to button box buttons that have none. It can run again on the same dialog, because the
 * edge is looked up by name and roles already set are kept.
 */
#include "foundation/widgets/dialog_style.h"

#include "foundation/theme.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyle>

#include <algorithm>

namespace kv {

namespace {

void restyle(QWidget* widget) {
  // A property selector is read when the widget is polished.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

// A dark dialog's surface lies close to the dark page dimmed under it: an edge of the dark grey
// keeps its outline. Drawn over the dialog's background, under its children, which keep inside
// the padding.
constexpr auto kDialogEdgeName = "dialogEdge";

// An event filter, so any QDialog gets the edge without subclassing. The colour is asked for at
// each paint, so a repaint follows the current theme, and returning false lets the dialog handle
// the event as usual.
class DialogEdge : public QObject {
 public:
  explicit DialogEdge(QObject* parent) : QObject(parent) { setObjectName(QLatin1String(kDialogEdgeName)); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      const std::optional<QColor> color = dialogEdgeColor(AppTheme::current().colors().brightness);
      if (color) {
        auto* dialog = static_cast<QWidget*>(watched);
        QPainter p(dialog);
        p.setPen(QPen(*color, kDialogEdgeWidth));
        p.setBrush(Qt::NoBrush);
        // A pen is centred on its path. In a dialog 100 pixels wide the sides run at 0.5 and 99.5,
        // the middle of the first and last pixel columns; without the inset the right and bottom
        // lines would fall on the boundary and be clipped.
        p.drawRect(QRectF(dialog->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
      }
    }
    return false;
  }
};

}  // namespace

std::optional<QColor> dialogEdgeColor(Brightness brightness) {
  if (brightness == Brightness::light) return std::nullopt;  // a white dialog stands out by itself
  return QColor::fromRgba(0xFFC9C9C9);
}

void setButtonRole(QPushButton* button, ButtonRole role) {
  if (button == nullptr) return;
  const char* name = "primary";
  switch (role) {
    case ButtonRole::primary:
      break;
    case ButtonRole::secondary:
      name = "secondary";
      break;
    case ButtonRole::destructive:
      name = "destructive";
      break;
    case ButtonRole::confirm:
      name = "confirm";
      break;
  }
  // This string is also read back by buttonRole and compared in dialog_focus.cpp, which looks for
  // "secondary" and "confirm" when it picks the first focus. Change a name in all these places
  // together.
  button->setProperty("role", QString::fromLatin1(name));
  restyle(button);
}

ButtonRole buttonRole(const QPushButton* button) {
  // A null button, a missing role and an unknown name all end as primary, so this can't tell
  // whether a role was ever set; applyDialogConventions tests the property itself for that.
  const QString name = button ? button->property("role").toString() : QString();
  if (name == QLatin1String("secondary")) return ButtonRole::secondary;
  if (name == QLatin1String("destructive")) return ButtonRole::destructive;
  if (name == QLatin1String("confirm")) return ButtonRole::confirm;
  return ButtonRole::primary;
}

void setDialogPadding(QLayout* layout) {
  if (layout != nullptr) layout->setContentsMargins(kDialogPadding, kDialogPadding, kDialogPadding, kDialogPadding);
}

QHBoxLayout* makeDialogButtonRow(const QList<QPushButton*>& buttons) {
  // Each dialog's order is its own: a warning may ask with its confirmation first.
  auto* row = new QHBoxLayout;
  row->setObjectName(QStringLiteral("dialogButtonRow"));
  // The stretch comes first and takes the spare width, which pushes the buttons to the row's end.
  row->addStretch(1);
  for (QPushButton* button : buttons) {
    if (button != nullptr) row->addWidget(button);
  }
  return row;
}

void markDialogTitle(QLabel* label) {
  if (label == nullptr) return;
  label->setProperty("role", QStringLiteral("dialogTitle"));
  restyle(label);
}

void applyDialogConventions(QDialog* dialog) {
  if (dialog == nullptr) return;
  // One edge per dialog, however often this runs. The dialog owns the filter, so both go together.
  if (dialog->findChild<QObject*>(QLatin1String(kDialogEdgeName), Qt::FindDirectChildrenOnly) == nullptr) {
    dialog->installEventFilter(new DialogEdge(dialog));
  }
  // An outer layout that kept the style's margins takes the dialogs' padding; margins a dialog
  // chose stay.
  if (QLayout* layout = dialog->layout()) {
    const QStyle* style = dialog->style();
    const QMargins styleMargins(style->pixelMetric(QStyle::PM_LayoutLeftMargin, nullptr, dialog),
                                style->pixelMetric(QStyle::PM_LayoutTopMargin, nullptr, dialog),
                                style->pixelMetric(QStyle::PM_LayoutRightMargin, nullptr, dialog),
                                style->pixelMetric(QStyle::PM_LayoutBottomMargin, nullptr, dialog));
    if (layout->contentsMargins() == styleMargins) setDialogPadding(layout);
  }
  // Only boxes already in the dialog are found, at any depth, so its content has to be built
  // before this call.
  for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>()) {
    const QList<QAbstractButton*> buttons = box->buttons();
    // Decides whether a way out turns grey. With OK and Cancel, Cancel becomes secondary; in a
    // notice with Close alone nothing confirms, so Close gets no role and counts as primary.
    const bool confirms = std::any_of(buttons.begin(), buttons.end(), [box](QAbstractButton* b) {
      const QDialogButtonBox::ButtonRole role = box->buttonRole(b);
      return role == QDialogButtonBox::AcceptRole || role == QDialogButtonBox::YesRole ||
             role == QDialogButtonBox::ApplyRole;
    });
    for (QAbstractButton* b : buttons) {
      auto* button = qobject_cast<QPushButton*>(b);
      if (button == nullptr || button->property("role").isValid()) continue;
      const QDialogButtonBox::ButtonRole role = box->buttonRole(b);
      if (role == QDialogButtonBox::DestructiveRole) {
        setButtonRole(button, ButtonRole::destructive);
      } else if (confirms && (role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::NoRole)) {
        setButtonRole(button, ButtonRole::secondary);
      }
    }
  }
}

}  // namespace kv
