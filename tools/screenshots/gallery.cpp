#include "gallery.h"

#include "shot_start.h"

#include "controls/printer_stores.h"
#include "foundation/app_settings.h"
#include "foundation/coalesced_refresh.h"
#include "foundation/fonts.h"
#include "foundation/navigator.h"
#include "foundation/platform/platform.h"
#include "foundation/theme.h"
#include "foundation/widgets/section_pager.h"
#include "foundation/service_locator.h"
#include "printer/simulation/core/scheduler.h"
#include "printer/simulation/printer_mock.h"
#include "settings/tutorial/tutorial_view.h"
#include "shell/root_app.h"
#include "shell/startup.h"

#include <QComboBox>
#include <QCryptographicHash>
#include <QCursor>
#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPainter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTabBar>
#include <QHash>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <unordered_map>

namespace kv::gallery {

namespace {

// The platform as the gallery has it: preferences in memory, folders in a temporary directory,
// an English platform locale, and nothing that leaves the process.
class MemoryPreferences : public platform::PreferenceStore {
 public:
  std::optional<QVariant> value(const QString& key) const override {
    const auto it = values.find(key);
    if (it == values.end()) return std::nullopt;
    return it.value();
  }
  void setValue(const QString& key, const QVariant& value) override { values[key] = value; }
  void remove(const QString& key) override { values.remove(key); }
  QStringList keys() const override { return values.keys(); }
  bool flush() override { return true; }
  QMap<QString, QVariant> values;
};

class Directories : public platform::DirectoryLocator {
 public:
  explicit Directories(QString root) : root_(std::move(root)) {}
  QString applicationSupportDirectory() const override { return root_ + "/support"; }
  QString documentsDirectory() const override { return root_ + "/Documents/korVane"; }
  QString temporaryDirectory() const override { return root_ + "/tmp"; }

 private:
  QString root_;
};

class Device : public platform::DeviceInfo {
 public:
  QString operatingSystem() const override { return QStringLiteral("linux"); }
  QString operatingSystemVersion() const override { return QStringLiteral("12"); }
  QString localeName() const override { return QStringLiteral("en_US"); }
  QString hostName() const override { return QStringLiteral("gallery"); }
};

class NoUrls : public platform::UrlOpener {
 public:
  bool openUrl(const QUrl&) override { return false; }
};

// The gallery's folders: the process's own, private to it, so that galleries side by side never
// share a file. Their path differs in every run (the temporary folder, its random name); the texts
// in sight show it as kShownFolder, so that a path a dialog shows reads alike in every run.
class GalleryFolder {
 public:
  GalleryFolder() : folder_(QDir(QDir::tempPath()).filePath(QStringLiteral("kv-gallery-XXXXXX"))) {}
  QString path() const { return folder_.path(); }

 private:
  QTemporaryDir folder_;
};

// Shows the gallery's own folder as kShownFolder in `text`; whether it changed.
bool showFixedFolder(QString& text, const QString& folder) {
  if (folder.isEmpty() || !text.contains(folder)) return false;
  text.replace(folder, QString::fromLatin1(kShownFolder));
  return true;
}

void showFixedFolderIn(QWidget* w, const QString& folder) {
  QString text;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    text = label->text();
    if (showFixedFolder(text, folder)) label->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    text = button->text();
    if (showFixedFolder(text, folder)) button->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    text = edit->text();
    if (showFixedFolder(text, folder)) edit->setText(text);
  }
  text = w->toolTip();
  if (showFixedFolder(text, folder)) w->setToolTip(text);
}

// Every widget as it is first polished, before its window takes its size from it: the texts that
// name the gallery's folder show kShownFolder.
class FixedFolderTexts : public QObject {
 public:
  FixedFolderTexts(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Polish && watched->isWidgetType()) {
      showFixedFolderIn(static_cast<QWidget*>(watched), folder_);
    }
    return false;
  }

 private:
  QString folder_;
};

bool isIconFont(const QFont& font) {
  const QString family = font.family();
  return family.startsWith(QLatin1String("Material"));
}

// The order in which windows were last shown: a dialog opened from another one lies over it.
class ShowOrder : public QObject {
 public:
  static ShowOrder& instance() {
    static ShowOrder* order = [] {
      auto* o = new ShowOrder(QCoreApplication::instance());
      QCoreApplication::instance()->installEventFilter(o);
      return o;
    }();
    return *order;
  }
  quint64 of(QWidget* w) const { return shown_.value(w, 0); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
      shown_[watched] = ++counter_;
    } else if (event->type() == QEvent::Destroy) {
      shown_.remove(watched);
    }
    return false;
  }

 private:
  using QObject::QObject;
  QHash<QObject*, quint64> shown_;
  quint64 counter_ = 0;
};

QList<QWidget*> openTopLevels(QWidget* window) {
  QList<QWidget*> tops;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != window && w->isVisible() && (qobject_cast<QDialog*>(w) || w->windowType() == Qt::Popup)) tops << w;
  }
  // Bottom first, as they are drawn.
  const ShowOrder& order = ShowOrder::instance();
  std::stable_sort(tops.begin(), tops.end(), [&](QWidget* a, QWidget* b) { return order.of(a) < order.of(b); });
  return tops;
}

// Black at 54 %, the toolkit's modal barrier.
const QColor kDialogBarrier(0, 0, 0, 0x8A);

}  // namespace

QColor dimmedUnderDialog(const QColor& color) {
  const double keep = 1.0 - kDialogBarrier.alphaF();
  return QColor::fromRgbF(float(color.redF() * keep), float(color.greenF() * keep), float(color.blueF() * keep));
}

std::optional<ContrastReading> readContrast(const QImage& image, const QRect& area) {
  const QRect r = area.intersected(image.rect());
  if (r.isEmpty()) return std::nullopt;
  std::unordered_map<QRgb, int> counts;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    for (int x = r.left(); x <= r.right(); ++x) ++counts[image.pixel(x, y) | 0xFF000000u];
  }
  QRgb background = 0;
  int most = -1;
  for (const auto& [rgb, n] : counts) {
    if (n > most) {
      most = n;
      background = rgb;
    }
  }
  // The text colour: the strongest colour against the background that at least a few pixels
  // have, so that a stray pixel of antialiasing or an edge does not decide.
  std::vector<std::pair<double, QRgb>> ranked;
  for (const auto& [rgb, n] : counts) {
    if (rgb == background) continue;
    ranked.emplace_back(contrastRatio(QColor(rgb), QColor(background)), rgb);
    for (int i = 1; i < std::min(n, 4); ++i) ranked.emplace_back(ranked.back());
  }
  ContrastReading reading;
  reading.background = QColor(background);
  reading.text = QColor(background);
  if (ranked.empty()) return reading;
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  const auto& pick = ranked[std::min<size_t>(3, ranked.size() - 1)];
  reading.text = QColor(pick.second);
  reading.ratio = pick.first;
  return reading;
}

bool isBlank(const QImage& image) {
  if (image.isNull() || image.width() == 0 || image.height() == 0) return true;
  std::unordered_map<QRgb, int> counts;
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) ++counts[image.pixel(x, y)];
  }
  int most = 0, total = 0;
  for (const auto& [rgb, n] : counts) {
    most = std::max(most, n);
    total += n;
  }
  return counts.size() < 3 || most > total * 0.995;
}

namespace {

// How much of `area` (in `top`'s coordinates) stays in sight of `w`: clipped by `w` and every
// ancestor up to `top`, as a scroll area's viewport clips what is scrolled out.
QRect clippedToAncestors(QWidget* w, QWidget* top, QRect area) {
  for (QWidget* a = w; a != nullptr && a != top; a = a->parentWidget()) {
    area &= QRect(a->mapTo(top, QPoint(0, 0)), a->size());
  }
  return area & top->rect();
}

int areaOf(const QRect& r) { return r.isEmpty() ? 0 : r.width() * r.height(); }

// Part of a text's rectangle that may be covered before the reading says nothing about it.
constexpr double kCoveredShare = 0.15;
// Part of a text's rectangle that must be in sight of the scroll area or viewport it lies in.
constexpr double kShownShare = 0.5;

// Whether widgets stacked above `w` or one of its ancestors paint over much of `area` (in
// `top`'s coordinates): an overlay, a shade, a drawer or a fade band. Only painted pixels count,
// so a transparent container above the text covers nothing.
class CoverMap {
 public:
  explicit CoverMap(QWidget* top) : top_(top) {}

  bool covers(QWidget* w, const QRect& area) {
    const int whole = areaOf(area);
    if (whole == 0) return true;
    int painted = 0;
    for (QWidget* a = w; a != nullptr && a != top_; a = a->parentWidget()) {
      QWidget* parent = a->parentWidget();
      if (parent == nullptr) break;
      const QObjectList& siblings = parent->children();
      for (qsizetype i = siblings.indexOf(a) + 1; i < siblings.size(); ++i) {
        auto* above = qobject_cast<QWidget*>(siblings[i]);
        if (above == nullptr || above->isWindow() || !above->isVisibleTo(top_)) continue;
        const QRect at(above->mapTo(top_, QPoint(0, 0)), above->size());
        const QRect overlap = at & area;
        if (overlap.isEmpty()) continue;
        const QImage& image = paintOf(above);
        for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
          for (int x = overlap.left(); x <= overlap.right(); ++x) {
            const QPoint p(x - at.left(), y - at.top());
            if (image.valid(p) && qAlpha(image.pixel(p)) >= 32) ++painted;
          }
        }
        if (painted > whole * kCoveredShare) return true;
      }
    }
    return false;
  }

 private:
  // What the widget paints by itself and through its children, on a transparent ground.
  const QImage& paintOf(QWidget* w) {
    auto it = paints_.find(w);
    if (it == paints_.end()) {
      QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
      image.fill(Qt::transparent);
      w->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      it = paints_.insert(w, image);
    }
    return it.value();
  }

  QWidget* top_;
  QHash<QWidget*, QImage> paints_;
};

struct TextArea {
  QString name;
  QString text;
  QRect rect;  // in the widget's coordinates
  bool icon = false;
};

// The texts a widget shows where it shows them: a label's, a button's, each tab of a tab bar.
QList<TextArea> textAreasOf(QWidget* w) {
  const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
  QList<TextArea> areas;
  if (auto* label = qobject_cast<QLabel*>(w)) {
    if (!label->text().trimmed().isEmpty()) areas << TextArea{name, label->text(), label->contentsRect()};
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    const bool icon = button->text().trimmed().isEmpty() && !button->icon().isNull();
    if (!button->text().trimmed().isEmpty() || icon) {
      areas << TextArea{name, button->text(), button->rect().adjusted(2, 2, -2, -2), icon};
    }
  } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
    for (int i = 0; i < tabs->count(); ++i) {
      if (!tabs->isTabVisible(i) || !tabs->isTabEnabled(i) || tabs->tabText(i).trimmed().isEmpty()) continue;
      areas << TextArea{name + QStringLiteral(" tab"), tabs->tabText(i), tabs->tabRect(i).adjusted(2, 2, -2, -2)};
    }
  } else if (auto* strip = qobject_cast<SectionTitleStrip*>(w)) {
    // The pager's own tab bar: one title per cell, the indicator line below left out.
    if (auto* pager = qobject_cast<SectionPager*>(strip->parentWidget())) {
      for (int i = 0; i < pager->sectionCount(); ++i) {
        const PagerSection& section = pager->section(i);
        if (!section.enabled || section.title.trimmed().isEmpty()) continue;
        areas << TextArea{name + QStringLiteral(" tab"), section.title,
                          strip->cellRect(i).toAlignedRect().adjusted(4, 0, -4, -6)};
      }
    }
  }
  for (TextArea& area : areas) area.icon = area.icon || isIconFont(w->font());
  return areas;
}

}  // namespace

QStringList checkContrast(QWidget* top, const QImage& image, QPoint at, const QList<QRect>& coveredAreas) {
  QStringList problems;
  const qreal scale = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1;
  CoverMap cover(top);
  const QList<QWidget*> widgets = top->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    // Hidden, disabled, or in a window of its own (a dialog or popup is checked as a layer).
    if (w->isWindow() || !w->isVisibleTo(top) || !w->isEnabled() || w->window() != top->window()) continue;
    // Faded by design while it stands for a default (it names why).
    if (!w->property(kFadedTextReasonProperty).toString().isEmpty()) continue;
    for (const TextArea& area : textAreasOf(w)) {
      const QRect full(w->mapTo(top, area.rect.topLeft()), area.rect.size());
      const QRect shown = clippedToAncestors(w, top, full);
      if (areaOf(shown) < areaOf(full) * kShownShare) continue;  // scrolled or cut out of view
      if (cover.covers(w, shown)) continue;
      const QRect inComposite = shown.translated(at);
      bool underLayer = false;
      for (const QRect& layer : coveredAreas)
        underLayer = underLayer || areaOf(layer & inComposite) > areaOf(inComposite) * kCoveredShare;
      if (underLayer) continue;
      const QRect inImage(QPointF(QPointF(inComposite.topLeft()) * scale).toPoint(), inComposite.size() * scale);
      const auto reading = readContrast(image, inImage);
      if (!reading) continue;
      const double needed = area.icon ? kMinIconContrast : kMinTextContrast;
      if (reading->ratio + 1e-6 < needed) {
        problems << QStringLiteral("%1 \"%2\": %3 on %4 is %5:1, needs %6:1")
                        .arg(area.name, area.text.left(30), reading->text.name(), reading->background.name())
                        .arg(reading->ratio, 0, 'f', 2)
                        .arg(needed, 0, 'f', 1);
      }
    }
  }
  return problems;
}

const std::vector<WindowSize>& windowSizes() {
  static const std::vector<WindowSize> sizes{{QStringLiteral("wide"), QSize(1280, 800)},
                                             {QStringLiteral("narrow"), QSize(640, 900)}};
  return sizes;
}

QStringList allThemes() { return {QStringLiteral("light"), QStringLiteral("dark")}; }

QStringList allLocales() {
  return {QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("ar"), QStringLiteral("he"), QStringLiteral("ja"),
          QStringLiteral("ko"), QStringLiteral("fr"), QStringLiteral("es"), QStringLiteral("it"), QStringLiteral("nl"),
          QStringLiteral("pl"), QStringLiteral("pt"), QStringLiteral("tr"), QStringLiteral("cs")};
}

struct Gallery::Private : Scene {
  GalleryFolder dir;
  std::unique_ptr<FixedFolderTexts> folderTexts;
  std::shared_ptr<MemoryPreferences> preferences = std::make_shared<MemoryPreferences>();
  platform::PluginRegistry plugins;
  std::shared_ptr<sim::ManualScheduler> clock = std::make_shared<sim::ManualScheduler>();
  std::unique_ptr<QWidget> view;
  std::unique_ptr<Startup> startup;
  PrinterMock* printerModel = nullptr;
  std::unique_ptr<ShotStart> shotStart;

  RootApp& root() override {
    auto* app = qobject_cast<RootApp*>(startup->rootWidget());
    if (app == nullptr) throw std::logic_error("no root app");
    return *app;
  }
  AppSettings& settings() override { return serviceLocator().get<AppSettings>(); }
  PrinterMock& printer() override { return *printerModel; }
  RootNavigator& navigator() override { return navigatorKey(); }
  QWidget* window() override { return view.get(); }
  void push(const QString& route) override {
    root().pushNamed(route);
    advance(0);
  }
  void advance(int milliseconds) override {
    clock->advance(sim::Milliseconds(milliseconds));
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  bool open(QDialog* dialog) override {
    const bool opened = navigator().openDialog(dialog);
    advance(0);
    return opened;
  }
  QWidget* find(const QString& objectName) override {
    // A shown one first: a closed menu or dialog may linger hidden until it is deleted.
    QList<QWidget*> found = view->findChildren<QWidget*>(objectName);
    for (QWidget* top : openTopLevels(view.get())) {
      if (top->objectName() == objectName) found << top;
      found << top->findChildren<QWidget*>(objectName);
    }
    for (QWidget* w : found) {
      if (w->isVisible()) return w;
    }
    return found.isEmpty() ? nullptr : found.front();
  }

  // The texts in sight that name the gallery's folder, set after they were first shown, show
  // kShownFolder too.
  void showFixedFolder() {
    QList<QWidget*> widgets = view->findChildren<QWidget*>();
    for (QWidget* top : openTopLevels(view.get())) widgets << top << top->findChildren<QWidget*>();
    for (QWidget* w : widgets) showFixedFolderIn(w, dir.path());
    advance(0);
  }

  void closeEverything() {
    // A running tutorial's coach marks lie in the window, not in a dialog.
    if (CoachMarkOverlay* overlay = TutorialViewState::runningOverlay()) overlay->skip();
    // A drop-down's list belongs to its combo box: close it through the box, never delete it.
    for (QComboBox* combo : view->findChildren<QComboBox*>()) combo->hidePopup();
    for (QWidget* top : openTopLevels(view.get())) {
      if (top->windowType() == Qt::Popup) {
        top->close();  // a menu that deletes itself on close goes
        continue;
      }
      // done(), not reject(): some dialogs refuse to be dismissed without a choice.
      if (auto* dialog = qobject_cast<QDialog*>(top)) {
        dialog->done(QDialog::Rejected);
      } else {
        top->close();
      }
      top->deleteLater();
    }
    advance(0);
    while (root().pop()) {
    }
    advance(0);
  }

  // The window with every open dialog and popup over it, as a user sees it. With `problems`, the
  // texts of each layer are checked where they are in sight: only layers no dialog dims, each
  // apart from the popups over it.
  QImage compose(QStringList* problems) {
    QImage image = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QList<QWidget*> tops = openTopLevels(view.get());
    struct Layer {
      QWidget* widget;
      QRect at;
      bool dimmed = false;  // a dialog lies over it
    };
    std::vector<Layer> layers{{view.get(), image.rect()}};
    {
      QPainter p(&image);
      for (QWidget* top : tops) {
        const QImage shot = top->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QPoint at;
        if (top->windowType() == Qt::Popup) {
          at = top->pos() - view->pos();
        } else {
          // Each dialog dims what lies under it, so one opened from another stands out.
          p.fillRect(image.rect(), kDialogBarrier);
          for (Layer& below : layers) below.dimmed = true;
          at = QPoint((image.width() - shot.width()) / 2, (image.height() - shot.height()) / 2);
          if (problems && (shot.width() > image.width() || shot.height() > image.height())) {
            *problems << QStringLiteral("%1 is %2 x %3, larger than the window")
                             .arg(top->objectName())
                             .arg(shot.width())
                             .arg(shot.height());
          }
        }
        p.drawImage(at, shot);
        layers.push_back({top, QRect(at, shot.size())});
      }
    }
    if (problems == nullptr) return image;
    for (size_t i = 0; i < layers.size(); ++i) {
      if (layers[i].dimmed) continue;
      QList<QRect> above;
      for (size_t j = i + 1; j < layers.size(); ++j) above << layers[j].at;
      const QString prefix = i == 0 ? QString() : layers[i].widget->objectName() + QStringLiteral(": ");
      for (const QString& problem : checkContrast(layers[i].widget, image, layers[i].at.topLeft(), above)) {
        *problems << prefix + problem;
      }
      for (const QString& problem : checkLayout(layers[i].widget, image, layers[i].at.topLeft(), view->size(), above)) {
        *problems << prefix + problem;
      }
    }
    return image;
  }
};

Gallery::Gallery() : d(std::make_unique<Private>()) {}
Gallery::~Gallery() {
  // Only a started app has dialogs and routes to close.
  if (d->startup && d->startup->rootWidget() != nullptr) d->closeEverything();
}

bool Gallery::start(QString* error, int startDeadlineMs) {
  ShowOrder::instance();
  loadApplicationFonts();
  // Each picture shows the state its shot set up, reached the same way whatever came before.
  CoalescedRefresh::setFolding(false);
  serviceLocator().resetForTesting();
  // One time of day in every run: "Finished at" reads the same at any hour.
  serviceLocator().registerSingleton<WallClock>(std::make_unique<WallClock>(
      WallClock{[] { return QDateTime(QDate(2026, 12, 16), QTime(10, 41), QTimeZone::utc()).toSecsSinceEpoch(); }}));
  const QString root = d->dir.path();
  if (root.isEmpty()) {
    if (error) *error = QStringLiteral("no temporary folder for the gallery");
    return false;
  }
  d->folderTexts = std::make_unique<FixedFolderTexts>(root, nullptr);
  QCoreApplication::instance()->installEventFilter(d->folderTexts.get());
  d->plugins.add(platform::DeviceInfo::kClassName, std::make_shared<Device>());
  d->plugins.add(platform::DirectoryLocator::kClassName, std::make_shared<Directories>(root));
  d->plugins.add(platform::PreferenceStore::kClassName, d->preferences);
  d->plugins.add(platform::UrlOpener::kClassName, std::make_shared<NoUrls>());
  // A user who agreed to the terms and saw this version's changelog; shots open those on purpose.
  d->preferences->values[QStringLiteral("agreedToTermsVersion")] = 1;
  d->preferences->values[QStringLiteral("shownChangelogVersion")] = QStringLiteral("999.0.0");
  d->preferences->values[QStringLiteral("tutorialCompletedVersion")] = QStringLiteral("999.0.0");
  d->preferences->values[QStringLiteral("usePrinterMock")] = true;
  d->preferences->values[QStringLiteral("theme")] = 1;  // light

  d->view = std::make_unique<QWidget>();
  d->view->setObjectName(QStringLiteral("galleryWindow"));
  d->view->resize(windowSizes().front().size);

  StartupOptions options;
  options.plugins = &d->plugins;
  options.view = d->view.get();
  options.console = [](const QString&) {};
  options.errorConsole = [](const QString& line) { qWarning("%s", qPrintable(line)); };
  options.createPrinterModel = [this, root](bool) -> std::unique_ptr<PrinterModel> {
    PrinterMock::Options mock;
    mock.applicationSupportDirectory = [root] { return root + "/support"; };
    mock.scheduler = d->clock;
    mock.console = [](const QString&) {};
    auto model = std::make_unique<PrinterMock>(std::move(mock));
    d->printerModel = model.get();
    return model;
  };
  // The real engine: the preparation screens show what it loads.
  options.buildRootApp = [](QWidget* view, RootNavigator& navigator, const RouteTable& routes) -> QWidget* {
    return new RootApp(view, navigator, serviceLocator().get<AppSettings>(), routes);
  };
  d->startup = std::make_unique<Startup>(std::move(options));
  d->startup->run();
  // The pointer away from the window before anything is shown under it: no widget hovered.
  QCursor::setPos(QPoint(d->view->width() + 40, d->view->height() + 40));
  d->view->show();
  // The engine initialises on a thread of its own and reports on a later turn of the event loop:
  // wait for it on the real clock, up to a deadline.
  {
    QEventLoop wait;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &wait, &QEventLoop::quit);
    QObject::connect(d->startup.get(), &Startup::done, &wait, &QEventLoop::quit, Qt::QueuedConnection);
    if (!d->startup->finished()) {
      deadline.start(startDeadlineMs);
      wait.exec();
    }
  }
  d->advance(0);
  if (d->startup->failed() || !d->startup->finished() || d->startup->rootWidget() == nullptr) {
    if (error) {
      *error = d->startup->failed() ? d->startup->failure()
                                    : QStringLiteral("start-up did not finish within %1 ms").arg(startDeadlineMs);
    }
    return false;
  }
  d->advance(static_cast<int>(PrinterMock::kConnectDelay.count()) + 100);
  // The file list orders by date, and two demo files share one: the one later in the alphabet
  // a minute later, so that every shot lists them in one order.
  sim::PrinterState state = d->printerModel->simulation().state();
  auto& files = *state.filesystem.mutable_files();
  if (files.count("snail") != 0 && files.count("fox") != 0) {
    files["snail"].set_processingtime(files["fox"].processingtime() + 60);
    d->printerModel->setScenario(state);
    d->advance(0);
  }
  d->shotStart = std::make_unique<ShotStart>(*d);
  return true;
}

Scene& Gallery::scene() { return *d; }

QString indexFileName(const Options& options) {
  QStringList parts;
  auto chosen = [&](const QStringList& values, const QStringList& all) {
    if (!values.isEmpty() && values != all) parts << values.join(QLatin1Char('-'));
  };
  chosen(options.themes, allThemes());
  chosen(options.locales, allLocales());
  QStringList allSizes;
  for (const WindowSize& size : windowSizes()) allSizes << size.name;
  chosen(options.sizes, allSizes);
  if (!options.shots.isEmpty()) {
    // A long list of shots by a short mark of its own; a few by their names.
    const QString names = options.shots.join(QLatin1Char('-'));
    parts << (options.shots.size() <= 3 && names.size() <= 60
                  ? names
                  : QStringLiteral("%1-shots-%2")
                        .arg(options.shots.size())
                        .arg(QString::fromLatin1(
                            QCryptographicHash::hash(names.toUtf8(), QCryptographicHash::Sha1).toHex().left(8))));
  }
  if (parts.isEmpty()) return QStringLiteral("index.html");
  return QStringLiteral("index-") + parts.join(QLatin1Char('-')) + QStringLiteral(".html");
}

namespace {
// Whether a problem of the image's checks belongs to a chosen rule: "[rule] ..." after an
// optional layer name, else the contrast rule (or a dialog larger than the window: "room").
bool ruleChosen(const QStringList& rules, const QString& problem) {
  if (rules.isEmpty()) return true;
  static const QRegularExpression tag(QStringLiteral(R"(^(?:\S*: )?\[(\w+)\] )"));
  const QRegularExpressionMatch m = tag.match(problem);
  if (m.hasMatch()) return rules.contains(m.captured(1));
  if (problem.endsWith(QLatin1String("larger than the window"))) return rules.contains(QStringLiteral("room"));
  return rules.contains(QStringLiteral("contrast"));
}
}  // namespace

QList<Rendered> Gallery::render(const Options& options) {
  QList<Rendered> all;
  QDir().mkpath(options.outDir);
  std::vector<WindowSize> sizes;
  for (const WindowSize& size : windowSizes()) {
    if (options.sizes.isEmpty() || options.sizes.contains(size.name)) sizes.push_back(size);
  }
  for (const QString& theme : options.themes) {
    d->settings().setThemeMode(theme == QLatin1String("dark") ? ThemeMode::dark : ThemeMode::light);
    for (const QString& locale : options.locales) {
      d->settings().setLocale(locale);
      d->advance(0);
      for (const Shot& shot : shots()) {
        if (!options.shots.isEmpty() && !options.shots.contains(shot.name)) continue;
        for (const WindowSize& size : sizes) {
          if (!shot.sizes.isEmpty() && !shot.sizes.contains(size.name)) continue;
          Rendered r{shot.name, theme, locale, size.name, {}, {}};
          // A shot that moved the focus with Tab leaves the window showing the keyboard's focus.
          d->view->setAttribute(Qt::WA_KeyboardFocusChange, false);
          try {
            d->shotStart->restore(size.size);
            if (shot.setUp) shot.setUp(*d);
            d->advance(50);
            d->showFixedFolder();
          } catch (const std::exception& e) {
            r.problems << QStringLiteral("set-up failed: ") + QString::fromUtf8(e.what());
          }
          if (options.check && shot.expect) {
            try {
              r.problems << shot.expect(*d);
            } catch (const std::exception& e) {
              r.problems << QStringLiteral("check failed: ") + QString::fromUtf8(e.what());
            }
          }
          QStringList contrast;
          const QImage image = d->compose(options.check ? &contrast : nullptr);
          r.file = QStringLiteral("%1-%2-%3-%4.png").arg(shot.name, theme, locale, size.name);
          const QString path = options.outDir + QLatin1Char('/') + r.file;
          if (!image.save(path, "PNG")) r.problems << QStringLiteral("could not write ") + path;
          if (options.check) {
            const QImage saved(path);
            if (saved.isNull()) {
              r.problems << QStringLiteral("no image at ") + path;
            } else if (isBlank(saved)) {
              r.problems << QStringLiteral("blank image");
            }
            for (const QString& problem : contrast) {
              if (ruleChosen(options.rules, problem)) r.problems << problem;
            }
          }
          d->closeEverything();
          if (shot.tearDown) shot.tearDown(*d);
          all << r;
        }
      }
    }
  }
  d->settings().setLocale(std::nullopt);
  d->settings().setThemeMode(ThemeMode::light);
  d->advance(0);

  // The index: one row per shot and locale, the themes and sizes side by side.
  QString html = QStringLiteral(
      "<!doctype html><meta charset=\"utf-8\"><title>korVane screenshots</title>\n"
      "<style>body{font-family:sans-serif;background:#888} td{vertical-align:top;padding:4px}"
      " img{max-width:360px;border:1px solid #333} h2{margin-top:32px}</style>\n");
  for (const Shot& shot : shots()) {
    if (!options.shots.isEmpty() && !options.shots.contains(shot.name)) continue;
    html += QStringLiteral("<h2>%1</h2><p>%2</p><table>\n").arg(shot.name.toHtmlEscaped(), shot.reach.toHtmlEscaped());
    for (const QString& locale : options.locales) {
      html += QStringLiteral("<tr><th>%1</th>").arg(locale);
      for (const Rendered& r : all) {
        if (r.shot != shot.name || r.locale != locale) continue;
        html += QStringLiteral("<td><a href=\"%1\"><img src=\"%1\" alt=\"%1\"></a><br>%2 %3</td>")
                    .arg(r.file.toHtmlEscaped(), r.theme, r.size);
      }
      html += QStringLiteral("</tr>\n");
    }
    html += QStringLiteral("</table>\n");
  }
  QSaveFile index(options.outDir + QLatin1Char('/') + indexFileName(options));
  if (index.open(QIODevice::WriteOnly)) {
    index.write(html.toUtf8());
    index.commit();
  }
  return all;
}

}  // namespace kv::gallery
