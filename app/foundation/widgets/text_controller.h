#pragma once
// A text and its cursor, shared between an input control and the screen that reads or sets it.
#include <QObject>
#include <QString>

namespace kv {

// One state of an edited text: the text and the cursor position in it.
struct TextEditValue {
  QString text;
  int cursor = 0;
  friend bool operator==(const TextEditValue&, const TextEditValue&) = default;
};

class TextController : public QObject {
  Q_OBJECT
 public:
  explicit TextController(QString text = {}, QObject* parent = nullptr);

  const QString& text() const { return value_.text; }
  int cursor() const { return value_.cursor; }
  const TextEditValue& value() const { return value_; }
  // The cursor goes to the end of the new text.
  void setText(const QString& text);
  void setValue(TextEditValue value);

 signals:
  void changed();

 private:
  TextEditValue value_;
};

}  // namespace kv
