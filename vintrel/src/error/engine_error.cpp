/*
 * Turns the error values into text in two forms: message() gives a readable sentence, and
 * diagnostic() gives the variant's name with its quoted or nested content. RuntimeError and
 * ThumbnailError switch on their kind, while EngineError visits its variant and passes the call on
 * to the error it holds. Nested errors build their own part first, so the text grows from the
 * inside out.
 */
#include "error/engine_error.h"

#include "error/text_form.h"

namespace vintrel {

RuntimeError RuntimeError::io_error_from_errno(int errnum) { return io_error(io_error_text(errnum)); }

std::string RuntimeError::message() const {
  switch (kind_) {
    case Kind::NoImageLoaded:
      return "No image loaded";
    case Kind::TempdirCreationFailed:
      return "Failed to create temporary directory: " + text_;
    case Kind::JsonSerializationFailed:
      return "Failed to serialize JSON: " + text_;
    case Kind::IoError:
      return "Input/output error: " + text_;
    case Kind::ContainerError:
      return "Container error: " + text_;
    case Kind::InvalidModel:
      return "Invalid model";
    case Kind::InvalidContainerType:
      return "Invalid container type";
    case Kind::PoisonError:
      return "A mutex was poisoned";
  }
  // Reached only if kind_ holds a value outside the enumeration. The switch has no default, so
  // compilers that warn about unhandled enumerators can point at a newly added kind.
  return {};
}

std::string RuntimeError::diagnostic() const {
  switch (kind_) {
    case Kind::NoImageLoaded:
      return "NoImageLoaded";
    case Kind::TempdirCreationFailed:
      return wrapped("TempdirCreationFailed", quote_text(text_));
    case Kind::JsonSerializationFailed:
      return wrapped("JsonSerializationFailed", quote_text(text_));
    case Kind::IoError:
      return wrapped("IoError", quote_text(text_));
    case Kind::ContainerError:
      return wrapped("ContainerError", quote_text(text_));
    case Kind::InvalidModel:
      return "InvalidModel";
    case Kind::InvalidContainerType:
      return "InvalidContainerType";
    case Kind::PoisonError:
      return "PoisonError";
  }
  return {};
}

std::string ThumbnailError::message() const {
  // std::get throws if the variant holds an IccError, so this is called only under the kinds whose
  // factories store a string.
  const auto text = [this] { return std::get<std::string>(value_); };
  switch (kind_) {
    case Kind::IccError:
      return "ICC error: " + std::get<IccError>(value_).message();
    case Kind::EncodingError:
      return "Encoding error: " + text();
    case Kind::NoImageLoaded:
      return "No image loaded";
    case Kind::IoError:
      // The prefix differs from RuntimeError's "Input/output error: ", so the same system text
      // reads differently depending on which error carries it.
      return "IO error: " + text();
    case Kind::PngError:
      return "PNG error: " + text();
  }
  return {};
}

std::string ThumbnailError::diagnostic() const {
  // Quoting happens here, so the text kinds share it, while the ICC case nests an already
  // formatted diagnostic.
  const auto text = [this] { return quote_text(std::get<std::string>(value_)); };
  switch (kind_) {
    case Kind::IccError:
      return wrapped("IccError", std::get<IccError>(value_).diagnostic());
    case Kind::EncodingError:
      return wrapped("EncodingError", text());
    case Kind::NoImageLoaded:
      return "NoImageLoaded";
    case Kind::IoError:
      return wrapped("IoError", text());
    case Kind::PngError:
      return wrapped("PngError", text());
  }
  return {};
}

namespace {
// Merges several lambdas into one visitor by inheriting each call operator; the using line puts
// them all into one overload set.
template <class... F>
struct Overload : F... {
  using F::operator()...;
};
// Deduces the base types from the lambdas in the braces, since their types cannot be written out.
template <class... F>
Overload(F...) -> Overload<F...>;
}  // namespace

// The exact overloads win over the generic one for Other and Cancelled, which have no message() of
// their own. The other alternatives pass their message on without a prefix.
std::string EngineError::message() const {
  return std::visit(Overload{
                        [](const Other& o) { return o.text; },
                        [](const Cancelled&) { return std::string("Cancelled"); },
                        [](const auto& e) { return e.message(); },
                    },
                    v_);
}

// There is no generic case, so an alternative added to Value does not compile until it gets a name
// here.
std::string EngineError::diagnostic() const {
  return std::visit(Overload{
                        [](const RuntimeError& e) { return wrapped("RuntimeError", e.diagnostic()); },
                        [](const IccError& e) { return wrapped("IccError", e.diagnostic()); },
                        [](const ThumbnailError& e) { return wrapped("ThumbnailError", e.diagnostic()); },
                        [](const LoadError& e) { return wrapped("LoadError", e.diagnostic()); },
                        [](const Other& o) { return wrapped("Other", quote_text(o.text)); },
                        [](const Cancelled&) { return std::string("Cancelled"); },
                    },
                    v_);
}

}  // namespace vintrel
