#pragma once
// The one label every screen builds its texts from: a role picks the text style, the colour, and
// whether the text wraps, so that a title, a body text or a value looks the same on every screen.
#include <QString>

class QFont;

class QLabel;
class QWidget;

namespace kv {

enum class LabelRole {
  title,    // a dialog's or section's title: the dialog title style; wraps
  section,  // the title of a group within a page: the medium title style in the text colour; wraps
  body,     // running text and the name of a row: the body style in the text colour; wraps
  caption,  // a line that explains the control above or below it; wraps; faded while disabled
  value,    // a figure, a name or a time shown beside its name: the body style on one line
  error,    // what went wrong: the body style in the readable error colour; wraps
};

// A plain-text label in `role`'s look. No role's text is smaller than the body text; colours come
// from the current theme's palette. In a right-to-left window the application's style lines the
// text up on the right, also when it begins with digits or a Latin word.
QLabel* makeLabel(LabelRole role, const QString& text, QWidget* parent, const QString& objectName = {});

// A page's title in its header row, in `font`: it asks for the room of its text on one line, so
// that it stands on one line wherever its row has that room and wraps only in a narrower one.
QLabel* makePageTitle(const QString& text, const QFont& font, QWidget* parent, const QString& objectName = {});

}  // namespace kv
