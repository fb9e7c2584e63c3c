/*
 * Calls the engine's C exports and brings its asynchronous replies back as typed results. Each
 * operation checks that the exports it needs can be found, opens a port with a handler, encodes
 * its arguments into memory obtained from the engine and invokes the export with the port number.
 * Replies arrive at the handler as lists that readReply classifies. One-shot operations share
 * Native::call, which closes the port at the first message; processImage keeps its port open for a
 * stream of progress items. Failures found before the invocation are delivered later through
 * failLater, so callers get them by callback too.
 */
#include "prepare/bridge/native.h"

#include "foundation/crash_handlers.h"
#include "prepare/bridge/native_ports.h"

#include <dlfcn.h>

#include <cstring>
#include <limits>
#include <stdexcept>

namespace kv {
namespace {

using StorePostFunction = void (*)(KvPostFunction);
using NewList = wire_uint_8_list* (*)(int32_t);
using NewU32 = uint32_t* (*)(uint32_t);
using NewHandle = wire_RwLockVintrel (*)();
using ShareHandle = const void* (*)(const void*);
using DropHandle = void (*)(const void*);
using NewGeneral = wire_GeneralProcessingParameters* (*)();
using NewIntensities = wire_IntensityProcessingParameters* (*)();

constexpr const char* kStorePostFunction = "kv_bridge_store_post_function";
constexpr const char* kNewList = "new_uint_8_list_0";
constexpr const char* kNewU32 = "new_box_autoadd_u32_0";
constexpr const char* kNewHandle = "new_RwLockVintrel";
constexpr const char* kShare = "share_opaque_RwLockVintrel";
constexpr const char* kDrop = "drop_opaque_RwLockVintrel";
constexpr const char* kNewGeneral = "new_box_autoadd_general_processing_parameters_0";
constexpr const char* kNewIntensities = "new_box_autoadd_intensity_processing_parameters_0";

QString missingExport(const QStringList& names) {
  return QStringLiteral("the engine export %1 was not found").arg(names.join(QStringLiteral(", ")));
}

// The first element of a reply message, as the engine's side writes it.
enum class ReplyCode : qint64 { value = 0, error = 1, close = 2, panic = 3 };

// What a reply message says, before its value is decoded.
struct Reply {
  enum class Action { Value, Error, Close, Panic, Unexpected };
  Action action = Action::Unexpected;
  // Points into the message that was read, so a Reply must not outlive that message.
  const NativeValue* value = nullptr;  // element 1
  QString problem;                     // for Unexpected
};

// Classifies a message by its first element without decoding the second. For example, [1, "no
// file"] is an Error whose value is the text, [2] is a Close, and [7] is Unexpected with "unknown
// action 7".
Reply readReply(const NativeValue& m) {
  Reply r;
  if (m.kind != NativeValue::Kind::Array || m.items.empty() ||
      (m.items[0].kind != NativeValue::Kind::Int32 && m.items[0].kind != NativeValue::Kind::Int64)) {
    r.problem = QStringLiteral("unexpected reply: not a list with an action");
    return r;
  }
  const qint64 action = m.items[0].number;
  const bool hasValue = m.items.size() >= 2;
  if (hasValue) r.value = &m.items[1];
  // Value, Error and Panic must carry a second element. Without one the action keeps its default,
  // Unexpected, so handlers may dereference reply.value for those three actions without a null
  // test.
  const auto withValue = [&](Reply::Action taken) {
    if (hasValue) {
      r.action = taken;
    } else {
      r.problem = QStringLiteral("unexpected reply: action %1 without a value").arg(action);
    }
    return r;
  };
  // The enum has a fixed 64-bit underlying type, so casting an arbitrary number is well defined;
  // one that matches no case falls through to the unknown-action text below.
  switch (static_cast<ReplyCode>(action)) {
    case ReplyCode::value:
      return withValue(Reply::Action::Value);
    case ReplyCode::error:
      return withValue(Reply::Action::Error);
    case ReplyCode::panic:
      return withValue(Reply::Action::Panic);
    case ReplyCode::close:
      r.action = Reply::Action::Close;
      return r;
  }
  r.problem = QStringLiteral("unexpected reply: unknown action %1").arg(action);
  return r;
}

// The text of an error or panic value; a value of another type is itself a failure.
NativeError textError(NativeError::Kind kind, const NativeValue& v, const QString& task) {
  if (v.kind != NativeValue::Kind::Text) {
    return NativeError{NativeError::Kind::Bridge,
                       QStringLiteral("type failure: expected a text but got %1").arg(nativeKindName(v.kind)), task};
  }
  return NativeError{kind, v.text, task};
}

}  // namespace

// The kind survives only as the exception's type: a panic becomes EngineAbortError, and the other
// kinds become a plain runtime_error with the message. The task is not carried over.
std::exception_ptr NativeError::toException() const {
  if (kind == Kind::Panic) return std::make_exception_ptr(EngineAbortError(message));
  return std::make_exception_ptr(std::runtime_error(message.toStdString()));
}

NativeWire::NativeWire(Resolver resolver) : resolver_(std::move(resolver)) {
  // With no resolver given, names are looked up among the symbols already loaded into the process.
  // Nothing here loads a library, so the engine must be linked in or loaded globally beforehand.
  if (!resolver_) resolver_ = [](const char* name) { return ::dlsym(RTLD_DEFAULT, name); };
}

void* NativeWire::resolve(const char* name) {
  const QByteArray key(name);
  auto it = resolved_.constFind(key);
  if (it != resolved_.constEnd()) return it.value();
  void* fn = resolver_(name);
  // A missing entry point is asked again next time; it fails every operation that needs it.
  if (fn != nullptr) resolved_.insert(key, fn);
  return fn;
}

// The list's length counts UTF-8 bytes, not characters: "é" takes 2. A text too long for the
// 32-bit length gives null, and an empty one gives a list of length zero with no copy made.
wire_uint_8_list* NativePlatform::encodeText(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  if (utf8.size() > std::numeric_limits<int32_t>::max()) return nullptr;
  wire_uint_8_list* list = wire_.get<NewList>(kNewList)(static_cast<int32_t>(utf8.size()));
  if (list != nullptr && !utf8.isEmpty()) std::memcpy(list->data, utf8.constData(), static_cast<size_t>(utf8.size()));
  return list;
}

// Keeps an absent text apart from an empty one: absent is sent as null, while empty is sent as an
// allocated list of length zero.
wire_uint_8_list* NativePlatform::encodeOptionalText(const std::optional<QString>& text) {
  return text ? encodeText(*text) : nullptr;
}

uint32_t* NativePlatform::encodeOptionalU32(const std::optional<quint32>& value) {
  return value ? wire_.get<NewU32>(kNewU32)(*value) : nullptr;
}

// A non-null handle is passed through the share export, and the pointer that returns is what goes
// on the wire, not the handle's own address. An address of 0 is sent as null without calling
// share.
wire_RwLockVintrel NativePlatform::encodeHandle(const RwLockVintrel& handle) {
  wire_RwLockVintrel w = wire_.get<NewHandle>(kNewHandle)();
  const quint64 address = handle.address();
  w.address = address == 0
                  ? nullptr
                  : wire_.get<ShareHandle>(kShare)(reinterpret_cast<const void*>(static_cast<quintptr>(address)));
  return w;
}

wire_GeneralProcessingParameters* NativePlatform::encodeGeneral(const GeneralProcessingParameters& p) {
  wire_GeneralProcessingParameters* g = wire_.get<NewGeneral>(kNewGeneral)();
  if (g == nullptr) return nullptr;
  g->vdpi = p.vdpi;
  g->dpi = p.dpi;
  g->rgb_input_profile = encodeOptionalText(p.rgbInputProfile);
  g->cmyk_input_profile = encodeOptionalText(p.cmykInputProfile);
  g->output_profile = encodeOptionalText(p.outputProfile);
  g->icc_transformation = p.iccTransformation ? 1 : 0;
  g->no_filter = 0;  // the engine does not act on it; always sent as 0
  g->custom_width = encodeOptionalU32(p.customSize.first);
  g->custom_height = encodeOptionalU32(p.customSize.second);
  return g;
}

wire_IntensityProcessingParameters* NativePlatform::encodeIntensities(const IntensityProcessingParameters& p) {
  wire_IntensityProcessingParameters* i = wire_.get<NewIntensities>(kNewIntensities)();
  if (i == nullptr) return nullptr;
  i->cyan = p.cyan;
  i->magenta = p.magenta;
  i->yellow = p.yellow;
  i->black = p.black;
  i->fifth = p.fifth;
  return i;
}

// Copies of the handle share one Reference. The drop export is attached for a non-zero address
// alone, so a null handle has nothing to release and needs no such export.
RwLockVintrel NativePlatform::makeHandle(quint64 address, qint64 size) {
  RwLockVintrel h;
  auto ref = std::make_shared<RwLockVintrel::Reference>();
  ref->address = address;
  ref->size = size;
  if (address != 0) ref->drop = wire_.get<DropHandle>(kDrop);
  h.ref_ = std::move(ref);
  return h;
}

// Describes a call for error reports by its parameter names, not their values:
// "load_image(vintrel, image, thumbnailPixels)".
struct Native::Call {
  QString task;
  QStringList arguments;
  QString text() const { return task + QLatin1Char('(') + arguments.join(QStringLiteral(", ")) + QLatin1Char(')'); }
};

Native& Native::instance() {
  // Kept for the run: handles and ports refer to it until the process ends.
  static Native* native = new Native({});
  return *native;
}

// A missing store export does not throw. It is recorded in bindingFailure_, and each later
// operation reports it through its own callback instead of reaching the engine.
Native::Native(NativeWire::Resolver resolver) : wire_(std::move(resolver)), platform_(wire_) {
  auto store = wire_.get<StorePostFunction>(kStorePostFunction);
  if (store == nullptr) {
    bindingFailure_ = missingExport({QString::fromLatin1(kStorePostFunction)});
    return;
  }
  NativePorts::instance();  // owned by the user-interface thread from now on
  // The ports are created before this hand-over, so they exist by the time the engine is able to
  // post a message.
  store(&NativePorts::post);
}

void Native::init(QObject* context, InitDone done) {
  instance().initEngine(context, [done = std::move(done)](const NativeResult<std::monostate>& r) {
    done(r.ok() ? std::nullopt : std::optional<QString>(r.error().message));
  });
}

// Reports an error from the event loop of the thread that owns the ports, never from inside the
// caller's own call. A caller can therefore finish setting up its state before its callback runs,
// just as with a real reply.
template <class T>
void Native::failLater(const NativeError& error, QObject* context, Done<T> done) {
  QPointer<QObject> guard(context);
  // A null QPointer cannot tell "no context was given" from "the context has been destroyed". This
  // flag does: without a context the callback still runs, while with a destroyed one it is
  // dropped.
  const bool hasContext = context != nullptr;
  QMetaObject::invokeMethod(
      &NativePorts::instance(),
      [guard, hasContext, error, done = std::move(done)] {
        if (hasContext && guard.isNull()) return;
        runGuarded([&] { done(NativeResult<T>(error)); });
      },
      Qt::QueuedConnection);
}

// Runs a one-shot operation. The needs list must name the exports used by both invoke and decode,
// because they are checked here, before the port is opened, and the missing ones are reported
// together in one error.
template <class T>
void Native::call(const Call& description, const QStringList& needs, const std::function<void(qint64 port)>& invoke,
                  std::function<T(const NativeValue&)> decode, NativeError::Kind errorKind, bool hasErrorDecoder,
                  QObject* context, Done<T> done) {
  const QString task = description.text();
  if (bindingFailure_) {
    failLater<T>(NativeError{NativeError::Kind::Bridge, *bindingFailure_, task}, context, std::move(done));
    return;
  }
  QStringList missing;
  for (const QString& name : needs) {
    if (wire_.resolve(name.toLatin1().constData()) == nullptr) missing << name;
  }
  if (!missing.isEmpty()) {
    failLater<T>(NativeError{NativeError::Kind::Bridge, missingExport(missing), task}, context, std::move(done));
    return;
  }

  QPointer<QObject> guard(context);
  const bool hasContext = context != nullptr;
  NativePorts& ports = NativePorts::instance();
  // The handler has to close its own port, but the number is known only once open returns. Both
  // sides share this cell, which holds 0 until the assignment fills it in.
  auto port = std::make_shared<qint64>(0);
  *port = ports.open(task, [&ports, port, guard, hasContext, task, decode = std::move(decode), errorKind,
                            hasErrorDecoder, done = std::move(done)](const NativeValue& message) {
    // The first message answers the call.
    ports.close(*port);
    const bool gone = hasContext && guard.isNull();
    const Reply reply = readReply(message);
    if (reply.action == Reply::Action::Value) {
      // Decoded even for a caller that is gone: a handle must still release its reference.
      try {
        T value = decode(*reply.value);
        if (!gone) done(NativeResult<T>(std::move(value)));
      } catch (const NativeDecodeError& e) {
        if (!gone) done(NativeResult<T>(NativeError{NativeError::Kind::Bridge, e.text(), task}));
      }
      return;
    }
    if (gone) return;
    // A Value has returned above; its case stays so that the switch names each action. Error,
    // Panic and Unexpected may use the reply directly because readReply has settled what it holds.
    switch (reply.action) {
      case Reply::Action::Value:
        return;
      case Reply::Action::Error:
        // Operations with an error decoder expect failures as text and report them under their own
        // kind. For the others, such as init, an error reply breaks the protocol and becomes a
        // Bridge error with a prefix.
        if (hasErrorDecoder) {
          done(NativeResult<T>(textError(errorKind, *reply.value, task)));
        } else {
          const NativeError e = textError(NativeError::Kind::Bridge, *reply.value, task);
          done(NativeResult<T>(
              NativeError{NativeError::Kind::Bridge, QStringLiteral("unexpected error reply: ") + e.message, task}));
        }
        return;
      case Reply::Action::Panic:
        done(NativeResult<T>(textError(NativeError::Kind::Panic, *reply.value, task)));
        return;
      // A one-shot call expects exactly one value, so a close in its place is an error here,
      // whereas in processImage it is the normal end.
      case Reply::Action::Close:
        done(NativeResult<T>(NativeError{NativeError::Kind::Bridge, QStringLiteral("unexpected end of stream"), task}));
        return;
      case Reply::Action::Unexpected:
        done(NativeResult<T>(NativeError{NativeError::Kind::Bridge, reply.problem, task}));
        return;
    }
  });
  // Invoked last, when the port is open and its number stored, so that even an immediate reply
  // finds its handler.
  invoke(*port);
}

void Native::initEngine(QObject* context, Done<std::monostate> done) {
  call<std::monostate>(
      Call{QStringLiteral("init"), {}}, {QStringLiteral("wire_init")},
      [this](qint64 port) { wire_.get<void (*)(int64_t)>("wire_init")(port); },
      [](const NativeValue&) { return std::monostate{}; }, NativeError::Kind::Bridge, false, context, std::move(done));
}

// The drop export is listed among the needs although the invocation does not use it: the decoder
// builds a handle through makeHandle, which would otherwise have no way to release the engine's
// object.
void Native::getVintrel(QObject* context, Done<RwLockVintrel> done) {
  call<RwLockVintrel>(
      Call{QStringLiteral("get_vintrel"), {}}, {QStringLiteral("wire_get_vintrel"), QString::fromLatin1(kDrop)},
      [this](qint64 port) { wire_.get<void (*)(int64_t)>("wire_get_vintrel")(port); },
      [this](const NativeValue& v) {
        const auto [address, size] = decodeHandle(v);
        return platform_.makeHandle(address, size);
      },
      NativeError::Kind::Bridge, false, context, std::move(done));
}

// The arguments are encoded inside the invocation, after the checks in call, so a missing export
// leaves nothing allocated or shared. Error replies are texts here and reach the caller with the
// kind Engine.
void Native::loadImage(const RwLockVintrel& vintrel, const QString& image, quint32 thumbnailPixels, QObject* context,
                       Done<Thumbnail> done) {
  using Fn = void (*)(int64_t, wire_RwLockVintrel, wire_uint_8_list*, uint32_t);
  call<Thumbnail>(
      Call{QStringLiteral("load_image"),
           {QStringLiteral("vintrel"), QStringLiteral("image"), QStringLiteral("thumbnailPixels")}},
      {QStringLiteral("wire_load_image"), QString::fromLatin1(kNewHandle), QString::fromLatin1(kShare),
       QString::fromLatin1(kNewList)},
      [this, vintrel, image, thumbnailPixels](qint64 port) {
        wire_RwLockVintrel handle = platform_.encodeHandle(vintrel);
        wire_uint_8_list* path = platform_.encodeText(image);
        wire_.get<Fn>("wire_load_image")(port, handle, path, thumbnailPixels);
      },
      &decodeThumbnail, NativeError::Kind::Engine, true, context, std::move(done));
}

// Works like loadImage but sends no text, so the list export is not among its needs and its
// absence does not stop this operation.
void Native::generateThumbnail(const RwLockVintrel& vintrel, quint32 thumbnailPixels, QObject* context,
                               Done<Thumbnail> done) {
  using Fn = void (*)(int64_t, wire_RwLockVintrel, uint32_t);
  call<Thumbnail>(
      Call{QStringLiteral("generate_thumbnail"), {QStringLiteral("vintrel"), QStringLiteral("thumbnailPixels")}},
      {QStringLiteral("wire_generate_thumbnail"), QString::fromLatin1(kNewHandle), QString::fromLatin1(kShare)},
      [this, vintrel, thumbnailPixels](qint64 port) {
        wire_RwLockVintrel handle = platform_.encodeHandle(vintrel);
        wire_.get<Fn>("wire_generate_thumbnail")(port, handle, thumbnailPixels);
      },
      &decodeThumbnail, NativeError::Kind::Engine, true, context, std::move(done));
}

// Needs no engine handle, so it can be called before getVintrel has answered. Its error texts are
// reported with the kind Text.
void Native::readKorvane(const QString& path, QObject* context, Done<KorVaneFile> done) {
  using Fn = void (*)(int64_t, wire_uint_8_list*);
  call<KorVaneFile>(
      Call{QStringLiteral("read_korvane"), {QStringLiteral("path")}},
      {QStringLiteral("wire_read_korvane"), QString::fromLatin1(kNewList)},
      [this, path](qint64 port) {
        wire_uint_8_list* list = platform_.encodeText(path);
        wire_.get<Fn>("wire_read_korvane")(port, list);
      },
      &decodeKorVaneFile, NativeError::Kind::Text, true, context, std::move(done));
}

// Does the same checks as call but keeps its own handler, because one invocation is answered by
// many messages. Items go to onItem until a close, an error or a panic ends the stream, after
// which the port is closed.
void Native::processImage(const RwLockVintrel& vintrel, const QString& outputPath,
                          const IntensityProcessingParameters& intensities, const GeneralProcessingParameters& general,
                          QObject* context, ProgressStream stream) {
  using Fn = void (*)(int64_t, wire_RwLockVintrel, wire_uint_8_list*, wire_IntensityProcessingParameters*,
                      wire_GeneralProcessingParameters*);
  const QString task = Call{
      QStringLiteral("process_image"),
      {QStringLiteral("vintrel"), QStringLiteral("outputPath"), QStringLiteral("intensities"),
       QStringLiteral(
           "general")}}.text();
  // Refers to the stream by reference and copies onError out of it, so it may be used only before
  // the stream is moved into shared ownership below.
  auto fail = [this, context, &stream, &task](const QString& text) {
    auto onError = stream.onError;
    failLater<std::monostate>(NativeError{NativeError::Kind::Bridge, text, task}, context,
                              [onError](const NativeResult<std::monostate>& r) {
                                if (onError) onError(r.error());
                              });
  };
  if (bindingFailure_) {
    fail(*bindingFailure_);
    return;
  }
  QStringList missing;
  // The full set is required up front, including exports a given call may not reach: kNewU32 is
  // used only when a custom width or height is set.
  for (const char* name : {"wire_process_image", kNewHandle, kShare, kNewList, kNewU32, kNewGeneral, kNewIntensities}) {
    if (wire_.resolve(name) == nullptr) missing << QString::fromLatin1(name);
  }
  if (!missing.isEmpty()) {
    fail(missingExport(missing));
    return;
  }

  QPointer<QObject> guard(context);
  const bool hasContext = context != nullptr;
  NativePorts& ports = NativePorts::instance();
  auto port = std::make_shared<qint64>(0);
  // The handler outlives this method, so the callbacks move into shared storage that lives as long
  // as the handler does.
  auto s = std::make_shared<ProgressStream>(std::move(stream));
  *port = ports.open(task, [&ports, port, guard, hasContext, task, s](const NativeValue& message) {
    const bool gone = hasContext && guard.isNull();
    const Reply reply = readReply(message);
    // Ends the stream in one place: the port is closed before any callback runs, then either
    // onError or onDone is called, not both. A caller that is gone gets neither.
    auto end = [&](const std::optional<NativeError>& error) {
      ports.close(*port);
      if (gone) return;
      if (error) {
        if (s->onError) s->onError(*error);
      } else if (s->onDone) {
        s->onDone();
      }
    };
    switch (reply.action) {
      case Reply::Action::Value: {
        ProgressMessage item;
        try {
          item = decodeProgressMessage(*reply.value);
        } catch (const NativeDecodeError& e) {
          // An item that cannot be decoded ends the whole stream with an error; it is not skipped.
          end(NativeError{NativeError::Kind::Bridge, e.text(), task});
          return;
        }
        if (gone) {
          // With the context gone, the next item closes the port without a callback. This stops
          // the listening only; no call tells the engine to stop its work.
          ports.close(*port);
          return;
        }
        if (s->onItem) s->onItem(item);
        return;
      }
      case Reply::Action::Close:
        end(std::nullopt);
        return;
      case Reply::Action::Error: {
        const NativeError e = textError(NativeError::Kind::Bridge, *reply.value, task);
        end(NativeError{NativeError::Kind::Bridge, QStringLiteral("unexpected error reply: ") + e.message, task});
        return;
      }
      case Reply::Action::Panic:
        end(textError(NativeError::Kind::Panic, *reply.value, task));
        return;
      case Reply::Action::Unexpected:
        end(NativeError{NativeError::Kind::Bridge, reply.problem, task});
        return;
    }
  });
  // Encoding waits until the checks have passed and the port is open, so the early returns above
  // leave no engine memory behind.
  wire_RwLockVintrel handle = platform_.encodeHandle(vintrel);
  wire_uint_8_list* path = platform_.encodeText(outputPath);
  wire_IntensityProcessingParameters* i = platform_.encodeIntensities(intensities);
  wire_GeneralProcessingParameters* g = platform_.encodeGeneral(general);
  wire_.get<Fn>("wire_process_image")(*port, handle, path, i, g);
}

}  // namespace kv
