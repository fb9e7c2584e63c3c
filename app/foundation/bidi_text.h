#pragma once
// Mixed-direction text: numbers with their units, signs, file names and extensions keep their
// left-to-right order inside right-to-left text, and numbers show in one digit system.
#include <QString>
#include <Qt>

class QStyle;

namespace kv::bidi {

// The text between U+2068 (first strong isolate) and U+2069 (pop directional isolate): it takes
// its direction from its own first strong letter and is a neutral to the text around it.
QString isolate(const QString& text);

// The text between U+2066 (left-to-right isolate) and U+2069: it reads left to right whatever
// its letters, for a technical line ("| 30/1/2024 2:34 م") whose parts must keep their places; a
// path's right-to-left folder names stay in their order between its slashes.
QString leftToRight(const QString& text);

// Every run of Latin letters, digits and what joins them ("-208 mm", "6°C", "5 GHz", ".korVane",
// "10.23.42.1", "/Users/anna", "100+ PPI", "~9.2 ml") isolated, so that a right-to-left paragraph
// neither moves its sign, dot, slash or unit to the other end nor reverses the run. Brackets
// and quotes around nothing but the run go with it ("(.tif .png .jpg)", "\"test1\""), and so does
// a file filter's star ("*.korvane"); punctuation that ends a run ends the sentence around it
// and stays outside.
QString isolateRuns(const QString& text);

// What a label of a right-to-left window draws, line by line, as a right-to-left paragraph: a
// line with a right-to-left letter with its Latin runs isolated, one without as one left-to-right
// isolate.
QString rightToLeftLabelText(const QString& text);

// A text that a widget paints itself (a menu entry, a step's title, a badge), as the application's
// style draws a label's: right to left each line as rightToLeftLabelText draws it, left to right
// as it is.
QString paintedText(const QString& text, Qt::LayoutDirection direction);

// A text for a widget that lays its text out itself (a selectable or rich label): in a
// right-to-left application each line starts with a right-to-left mark and is drawn as a
// label's line (rightToLeftLabelText), so that it reads right to left whatever its first letter;
// in a left-to-right one it is left as it is.
QString inAppDirection(const QString& text);

// A value that reads left to right by nature (a path, an address) for a sentence of the
// application's language: one left-to-right isolate in a right-to-left application, so that its
// leading "/" stays at its start; as it is otherwise.
QString leftToRightValue(const QString& value);

// Arabic-Indic and extended Arabic-Indic digits and the Arabic decimal, group and percent signs
// as their Latin forms, without the right-to-left marks that kept the native digits in order: the
// texts insert their number arguments as Latin digits, so every number on a screen uses them.
QString latinDigits(const QString& text);

// The application's style: the platform style, with every plain text drawn through
// isolateRuns when it is drawn right to left (labels, buttons, tabs, check boxes).
QStyle* createAppStyle();

}  // namespace kv::bidi
