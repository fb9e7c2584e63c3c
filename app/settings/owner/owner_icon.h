#pragma once
// The printer owner's icon in the top bar's 40 by 40 box. The owner id is the printer's
// hardwareVersion (an empty one counts as none). A cached icon is shown while the printer
// reports no owner or the stored one; another owner id is stored (which fetches its icon).
// Without an icon the box has size 0.
#include <QPixmap>
#include <QWidget>

#include <optional>

namespace kv {

class AppSettings;
class PrinterModel;

struct OwnerIconStores {
  PrinterModel* printer = nullptr;  // null: looked up
  AppSettings* settings = nullptr;  // null: looked up
};

class OwnerIcon : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBox = 40;
  explicit OwnerIcon(QWidget* parent = nullptr, OwnerIconStores stores = {});

  bool showsImage() const { return !pixmap_.isNull(); }
  const QPixmap& pixmap() const { return pixmap_; }
  QSize sizeHint() const override;

  // The printer's owner id: its hardwareVersion, none when empty or unknown.
  static std::optional<QString> printerOwnerId(const PrinterModel& printer);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void rebuild();

  PrinterModel& printer_;
  AppSettings& settings_;
  QString shownIcon_;
  QPixmap pixmap_;
};

}  // namespace kv
