#pragma once
// The one label every screen builds its texts from: a role picks the text style, the colour, and
// whether the text wraps, so that a title, a body text or a value looks the same on every screen.
#include <QFont>
#include <QString>

#include <optional>

class QLabel;
class QPixmap;
class QWidget;

namespace kv {

enum class TextRole;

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

// A page's title in its header row, in the text role `size` (the settings pages' titleLarge, a
// pushed page's or the app bar's headlineSmall): it asks for the room of its text on one line, so
// that it stands on one line wherever its row has that room and wraps only in a narrower one.
QLabel* makePageTitle(const QString& text, TextRole size, QWidget* parent, const QString& objectName = {});

// A dialog's title: the dialogs' one title size and weight, plain text that wraps.
QLabel* makeDialogTitle(const QString& text, QWidget* parent, const QString& objectName = {});

// A plain-text label in the theme's text role `size` (its size and weight), in the text colour,
// on one line unless the screen lets it wrap. For the texts a Part gives a size of its own; the
// roles above cover the rest.
QLabel* makeTextLabel(TextRole size, const QString& text, QWidget* parent, const QString& objectName = {});

// Gives `widget` (a label, a field, a button) the theme's font of the text role `size`, in
// `weight` when one is given. Screens set no font of their own.
void setTextRole(QWidget* widget, TextRole size, std::optional<QFont::Weight> weight = std::nullopt);

// Keeps `widget`'s font and sets its weight: a selected row's name in bold.
void setTextWeight(QWidget* widget, QFont::Weight weight);

// Keeps `widget`'s font and sets its size in pixels, for a text whose size its screen fixes.
void setTextPixelSize(QWidget* widget, int pixelSize);

// Keeps `widget`'s font and sets its size in points.
void setTextPointSize(QWidget* widget, double pointSize);

// Keeps `widget`'s font and strikes it through or not: a setting that is not in use.
void setTextStrikeOut(QWidget* widget, bool struck);

// Gives `widget` the buttons' text style, for a text that stands among buttons.
void setButtonTextStyle(QWidget* widget);

// A label that shows one glyph of the icon font at `pixelSize`; the glyph takes the text colour.
QLabel* makeGlyphLabel(char32_t glyph, int pixelSize, QWidget* parent, const QString& objectName = {});

// A label that shows `picture` (an icon drawn at its size) and no text.
QLabel* makePictureLabel(const QPixmap& picture, QWidget* parent, const QString& objectName = {});

// Gives `widget` (a button drawn with a glyph as its text) the icon font at `pixelSize`.
void setGlyphFont(QWidget* widget, int pixelSize);

}  // namespace kv
