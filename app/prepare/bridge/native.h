#pragma once
// The application's object for the image engine: one asynchronous operation per engine export.
// Every operation encodes its arguments into records the engine allocates, calls the export with
// a fresh reply port and hands the decoded reply to its callback on the user-interface thread.
// The exports are found by name in the running process (the host links the engine library).
// Start-up waits for init() before the first screen is shown.
#include "prepare/bridge/native_records.h"
#include "prepare/bridge/native_value.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

#include "kv_native.h"

namespace kv {

// Why an engine operation failed.
struct NativeError {
  enum class Kind {
    Engine,  // the engine's error text (load_image, generate_thumbnail)
    Text,    // the engine's text itself (read_korvane)
    Panic,   // the engine aborted the operation; the abort text
    Bridge,  // a reply of the wrong shape, an unexpected message or a missing export
  };
  Kind kind = Kind::Bridge;
  QString message;
  QString task;  // the call's description, e.g. "load_image(vintrel, image, thumbnailPixels)"

  // An exception for the crash handlers: EngineAbortError for a panic, std::runtime_error else.
  std::exception_ptr toException() const;
};

template <class T>
class NativeResult {
 public:
  NativeResult(T value) : v_(std::move(value)) {}
  NativeResult(NativeError error) : v_(std::move(error)) {}
  bool ok() const { return v_.index() == 0; }
  const T& value() const { return std::get<0>(v_); }
  T& value() { return std::get<0>(v_); }
  const NativeError& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, NativeError> v_;
};

// The engine handle: one shared engine object. Copies share the application's one reference,
// which is released when the last copy goes; each call adds a reference of its own.
class RwLockVintrel {
 public:
  RwLockVintrel() = default;  // stale
  // 0: stale.
  quint64 address() const { return ref_ ? ref_->address : 0; }
  bool isStale() const { return address() == 0; }
  // The engine object's size in bytes, the memory this handle keeps alive.
  qint64 externalSize() const { return ref_ ? ref_->size : 0; }

 private:
  friend class NativePlatform;
  struct Reference {
    quint64 address = 0;
    qint64 size = 0;
    void (*drop)(const void*) = nullptr;
    ~Reference() {
      if (address != 0 && drop != nullptr) drop(reinterpret_cast<const void*>(static_cast<quintptr>(address)));
    }
  };
  std::shared_ptr<const Reference> ref_;
};

// The table of the engine's entry points, each looked up by name on its first use and kept.
class NativeWire {
 public:
  using Resolver = std::function<void*(const char* name)>;
  // Null: the running process (dlsym with RTLD_DEFAULT).
  explicit NativeWire(Resolver resolver = {});

  // The entry point, or null when the process has none of that name.
  void* resolve(const char* name);
  template <class Fn>
  Fn get(const char* name) {
    return reinterpret_cast<Fn>(resolve(name));
  }

 private:
  Resolver resolver_;
  QHash<QByteArray, void*> resolved_;
};

// The encoding half: builds the engine's argument records through its allocation exports.
// Every record returned belongs to the engine once passed to an export.
class NativePlatform {
 public:
  explicit NativePlatform(NativeWire& wire) : wire_(wire) {}

  // Null when the text does not fit a list (the engine then refuses the call and frees the rest).
  wire_uint_8_list* encodeText(const QString& text);
  wire_uint_8_list* encodeOptionalText(const std::optional<QString>& text);
  uint32_t* encodeOptionalU32(const std::optional<quint32>& value);
  // Adds a reference for the call when the handle is live.
  wire_RwLockVintrel encodeHandle(const RwLockVintrel& handle);
  wire_GeneralProcessingParameters* encodeGeneral(const GeneralProcessingParameters& p);
  wire_IntensityProcessingParameters* encodeIntensities(const IntensityProcessingParameters& p);

  // The handle of a posted address, released by drop_opaque_RwLockVintrel when its last copy goes.
  RwLockVintrel makeHandle(quint64 address, qint64 size);

 private:
  NativeWire& wire_;
};

class Native {
 public:
  // Called on the user-interface thread with the engine's error, or none on success.
  using InitDone = std::function<void(const std::optional<QString>& error)>;
  template <class T>
  using Done = std::function<void(const NativeResult<T>& result)>;

  // The callbacks of one processing stream: items in arrival order, then onDone, or onError.
  struct ProgressStream {
    std::function<void(const ProgressMessage& item)> onItem;
    std::function<void()> onDone;
    std::function<void(const NativeError& error)> onError;
  };

  // The process's object, made on first use on the user-interface thread.
  static Native& instance();
  // An object over another symbol table (tests).
  explicit Native(NativeWire::Resolver resolver);
  Native(const Native&) = delete;
  Native& operator=(const Native&) = delete;

  // Runs the engine's initialisation; `done` is called on a later turn of the event loop,
  // unless `context` is gone by then.
  static void init(QObject* context, InitDone done);

  // Every callback runs on a later turn of the event loop, and not at all once `context` is gone
  // (a null context: always).
  void initEngine(QObject* context, Done<std::monostate> done);
  void getVintrel(QObject* context, Done<RwLockVintrel> done);
  void loadImage(const RwLockVintrel& vintrel, const QString& image, quint32 thumbnailPixels, QObject* context,
                 Done<Thumbnail> done);
  void generateThumbnail(const RwLockVintrel& vintrel, quint32 thumbnailPixels, QObject* context, Done<Thumbnail> done);
  void processImage(const RwLockVintrel& vintrel, const QString& outputPath,
                    const IntensityProcessingParameters& intensities, const GeneralProcessingParameters& general,
                    QObject* context, ProgressStream stream);
  void readKorvane(const QString& path, QObject* context, Done<KorVaneFile> done);

  NativePlatform& platform() { return platform_; }

 private:
  struct Call;
  template <class T>
  void call(const Call& description, const QStringList& needs, const std::function<void(qint64 port)>& invoke,
            std::function<T(const NativeValue&)> decode, NativeError::Kind errorKind, bool hasErrorDecoder,
            QObject* context, Done<T> done);
  template <class T>
  void failLater(const NativeError& error, QObject* context, Done<T> done);

  NativeWire wire_;
  NativePlatform platform_;
  std::optional<QString> bindingFailure_;
};

}  // namespace kv
