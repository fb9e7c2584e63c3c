#pragma once
// The print size of the loaded image: the size dialog with its two fields and the aspect lock,
// the effective resolution line, and the warning shown while that resolution is below 100.
#include "foundation/units.h"
#include "foundation/widgets/icon_button.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace kv {

class AppSettings;
class InfoButton;
class NumberField;
class PrepareState;
class RootNavigator;

struct ImageSizeStores {
  PrepareState* state = nullptr;
  AppSettings* settings = nullptr;
  RootNavigator* navigator = nullptr;  // null: navigatorKey()
  ImageSizeStores resolved() const;
};

// The larger of the two axes' image resolution ÷ used size × natural size; none while the image
// resolution or a natural size is missing, or a used or natural size is not above 0.
std::optional<double> effectiveResolution(const PrepareState& state);

// The field's text for a length: whole millimetres, else the shortest exact decimal (100.0).
QString sizeFieldText(std::optional<qint64> millimetres, Unit unit);
// A typed length as whole millimetres (cut towards zero); none when the text is no number or the
// length lies outside the integer range.
std::optional<qint64> readSizeField(const QString& text, Unit unit);

enum class SizeAxis { width, height };

class ImageSizeField : public QWidget {
  Q_OBJECT
 public:
  ImageSizeField(SizeAxis axis, ImageSizeStores stores, QWidget* parent = nullptr);

  SizeAxis axis() const { return axis_; }
  NumberField* field() const { return field_; }
  // Whether the text is drawn in the highlight colour (a custom size other than the natural one).
  bool highlighted() const { return highlighted_; }
  // Stores the typed size as this axis's custom size, if it was typed since the last commit.
  void commit();

 private:
  struct Inputs {
    Unit unit;
    std::optional<qint64> natural;
    std::optional<qint64> custom;
    bool lock;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  Inputs inputs() const;
  void refresh();
  void build();
  void typed(const QString& text);

  SizeAxis axis_;
  ImageSizeStores stores_;
  NumberField* field_ = nullptr;
  std::optional<Inputs> shown_;
  bool edited_ = false;
  bool highlighted_ = false;
};

class ImageWidthField : public ImageSizeField {
  Q_OBJECT
 public:
  explicit ImageWidthField(ImageSizeStores stores = {}, QWidget* parent = nullptr)
      : ImageSizeField(SizeAxis::width, stores, parent) {}
};

class ImageHeightField : public ImageSizeField {
  Q_OBJECT
 public:
  explicit ImageHeightField(ImageSizeStores stores = {}, QWidget* parent = nullptr)
      : ImageSizeField(SizeAxis::height, stores, parent) {}
};

class ImageSizeInputs : public QWidget {
  Q_OBJECT
 public:
  explicit ImageSizeInputs(ImageSizeStores stores = {}, QWidget* parent = nullptr);
  ImageWidthField* widthField() const { return width_; }
  ImageHeightField* heightField() const { return height_; }
  QToolButton* lockButton() const { return lock_; }
  void commit();

 private:
  void refresh();

  ImageSizeStores stores_;
  ImageWidthField* width_;
  ImageHeightField* height_;
  IconButton* lock_;
};

class EffectiveResolutionLine : public QWidget {
  Q_OBJECT
 public:
  explicit EffectiveResolutionLine(ImageSizeStores stores = {}, QWidget* parent = nullptr);
  QString text() const;

 private:
  void refresh();
  ImageSizeStores stores_;
  QLabel* text_;
};

class LowResolutionWarning : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWideScreen = 750;
  explicit LowResolutionWarning(ImageSizeStores stores = {}, QWidget* parent = nullptr);
  // Empty on narrow screens, where only the info button shows.
  QString text() const;
  InfoButton* infoButton() const { return info_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refresh();
  ImageSizeStores stores_;
  QLabel* text_;
  InfoButton* info_;
  QPointer<QWidget> watchedWindow_;
};

class ImageSizeDialog : public QDialog {
  Q_OBJECT
 public:
  explicit ImageSizeDialog(ImageSizeStores stores = {}, QWidget* parent = nullptr);
  ImageSizeInputs* inputs() const { return inputs_; }
  QToolButton* revertButton() const { return revert_; }
  EffectiveResolutionLine* resolutionLine() const { return line_; }

  // Closing by the button, Escape or the window commits what was typed and not yet stored.
  void done(int result) override;

 private:
  ImageSizeStores stores_;
  ImageSizeInputs* inputs_;
  QToolButton* revert_;
  EffectiveResolutionLine* line_;
};

bool openImageSizeDialog(QWidget* context, ImageSizeStores stores = {});

}  // namespace kv
