/*
 * Loads an image through the engine in two asynchronous stages and writes the results to the
 * prepare store. The first stage brings a small preview with the print size and resolution, or an
 * error dialog. Its callback then asks for a larger preview, which replaces the first. Both
 * callbacks run on a guarded store pointer and do nothing once the store is gone.
 */
#include "prepare/loading/image_loading.h"

#include "foundation/bidi_text.h"
#include "foundation/crash_handlers.h"
#include "foundation/log.h"
#include "foundation/navigator.h"
#include "foundation/service_locator.h"
#include "foundation/ui_time.h"
#include "foundation/widgets/dialog_style.h"
#include "foundation/widgets/label.h"
#include "prepare/store/prepare_state.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace kv {

namespace {

// The default clock for timing a load. Only the difference between two readings is used.
qint64 steadyMs() { return systemUiTime().now().count(); }

PreviewPair previewOf(const Thumbnail& thumbnail) { return {thumbnail.thumbnailPng, thumbnail.thumbnailWhitePng}; }

}  // namespace

void showPrepareErrorDialog(RootNavigator& navigator, const QString& title, const QString& text) {
  // Created without a parent and handed to the navigator at the end; this function does not wait
  // for an answer.
  auto* dialog = new QDialog();
  dialog->setObjectName(QStringLiteral("prepareErrorDialog"));
  dialog->setWindowTitle(title);
  auto* layout = new QVBoxLayout(dialog);
  QLabel* heading = makeDialogTitle(title, dialog, QStringLiteral("title"));
  QLabel* content = makeLabel(LabelRole::body, bidi::inAppDirection(text), dialog, QStringLiteral("content"));
  // Lets the user select and copy the error text.
  content->setTextInteractionFlags(Qt::TextSelectableByMouse);
  auto* buttons = new QDialogButtonBox(dialog);
  QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("ok"));
  QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
  layout->addWidget(heading);
  layout->addWidget(content);
  layout->addWidget(buttons);
  navigator.openDialog(dialog);
}

void loadImage(const RwLockVintrel& vintrel, const QString& path, ImageLoadStores services) {
  _internalLoadImage(vintrel, path, std::move(services));
}

void _internalLoadImage(const RwLockVintrel& vintrel, const QString& path, ImageLoadStores services) {
  PrepareState* state = &storeOrLocated(services.state);
  // The callback keeps navigator and native as plain pointers, so both must outlive the load. Only
  // the store is guarded.
  RootNavigator* navigator = services.navigator ? services.navigator : &navigatorKey();
  Native* native = services.native ? services.native : &Native::instance();
  const auto now = services.nowMs ? services.nowMs : std::function<qint64()>(steadyMs);
  const qint64 started = now();
  QPointer<PrepareState> guard(state);

  native->loadImage(vintrel, path, kLoadThumbnailPixels, state,
                    [guard, navigator, native, vintrel, path, now, started](const NativeResult<Thumbnail>& result) {
                      // Leaving here also skips the request for the larger preview.
                      if (!guard) return;
                      PrepareState& s = *guard;
                      const Logger logger(QStringLiteral("_internalLoadImage"));
                      if (result.ok()) {
                        const Thumbnail& t = result.value();
                        s.setImageName(QFileInfo(path).fileName());
                        s.setPreview(previewOf(t));
                        s.setBusy(false);
                        s.setNaturalWidth(t.printSizeMm.first);
                        s.setNaturalHeight(t.printSizeMm.second);
                        s.setImageDpi(t.imageDpi);
                        // Whole seconds, rounded down: 2900 ms is logged as "2 s."
                        logger.fine(QStringLiteral("Image loaded in ") + QString::number((now() - started) / 1000) +
                                    QStringLiteral(" s."));
                      } else {
                        const NativeError& error = result.error();
                        // Only the log tells engine errors apart, by the prefix; the dialog shows
                        // the bare message.
                        if (error.kind == NativeError::Kind::Engine) {
                          logger.severe(QString::fromLatin1(kEngineErrorPrefix) + error.message);
                        } else {
                          logger.severe(error.message);
                        }
                        showPrepareErrorDialog(*navigator, QStringLiteral("Error loading image"), error.message);
                        // Ends the busy state and clears the preview. The image name, natural size
                        // and resolution keep the values they had before this load.
                        s.setBusy(false);
                        s.setPreview(std::nullopt);
                      }
                      // Whatever the outcome: the sharper preview of what the engine now holds.
                      native->generateThumbnail(vintrel, kFullThumbnailPixels, &s,
                                                [guard](const NativeResult<Thumbnail>& thumbnail) {
                                                  // Checked again because the store may have gone
                                                  // between the two callbacks.
                                                  if (!guard) return;
                                                  if (!thumbnail.ok()) {
                                                    // Goes to the crash handler without a dialog from
                                                    // here, and the preview set by the first stage
                                                    // stays.
                                                    onAsyncCrash(thumbnail.error().toException());
                                                    return;
                                                  }
                                                  // Replaces only the preview; size and resolution
                                                  // remain those of the first stage.
                                                  guard->setPreview(previewOf(thumbnail.value()));
                                                });
                    });
}

}  // namespace kv
