/*
 * Checks the two texts an imaging error produces: a message for people, and a diagnostic that
 * names the error case and quotes its payload. The table tests pass each error through forms and
 * let expect_forms compare both texts with the expected pair. They climb from single error types
 * to EngineError, which wraps the others, and the last test sends container and system errors
 * through the conversions into these types.
 */
#include <gtest/gtest.h>

#include <cerrno>

#include "error/engine_error.h"
#include "error/text_form.h"

namespace kv::test {

using namespace vintrel;

namespace {

struct Row {
  std::string message;
  std::string diagnostic;
};

// EXPECT instead of ASSERT lets the loop finish after a mismatch, so one run reports all differing
// rows; the printed strings tell which row failed.
void expect_forms(const std::vector<std::pair<Row, Row>>& table) {
  for (const auto& [got, want] : table) {
    EXPECT_EQ(got.message, want.message);
    EXPECT_EQ(got.diagnostic, want.diagnostic);
  }
}

template <class E>
Row forms(const E& e) {
  return {e.message(), e.diagnostic()};
}

TEST(ImagingErrors, QuotingEscapesQuotesBackslashesAndControls) {
  EXPECT_EQ(quote_text("plain"), "\"plain\"");
  EXPECT_EQ(quote_text("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(quote_text("l1\nl2\r\t"), "\"l1\\nl2\\r\\t\"");
  // The explicit length 3 keeps the embedded NUL; built from the bare literal, the string would
  // end after z.
  EXPECT_EQ(quote_text(std::string("z\0e", 3)), "\"z\\0e\"");
  EXPECT_EQ(quote_text("\x1b\x7f"), "\"\\u{1b}\\u{7f}\"");
  // The two UTF-8 bytes pass through unchanged, and single quotes need no escape inside double
  // quotes.
  EXPECT_EQ(quote_text("caf\xc3\xa9 'x'"), "\"caf\xc3\xa9 'x'\"");
}

TEST(ImagingErrors, IoTextCarriesSystemMessageAndCode) {
  // The wording is the system's own text for ENOENT and the number is the errno, so the
  // expectation depends on the platform.
  EXPECT_EQ(io_error_text(ENOENT), "No such file or directory (os error 2)");
}

TEST(ImagingErrors, IccErrorForms) {
  // The message renames the profile's role, Source to Input and Device to Output, while the
  // diagnostic keeps the enumerator name. A line break stays raw in the message but is escaped in
  // the diagnostic.
  expect_forms({
      {forms(IccError::profile_load_failed("gone", ProfileType::Source)),
       {"Failed to load Input profile: gone", "ProfileLoadFailed(\"gone\", Source)"}},
      {forms(IccError::profile_load_failed("other error", ProfileType::Device)),
       {"Failed to load Output profile: other error", "ProfileLoadFailed(\"other error\", Device)"}},
      {forms(IccError::invalid_input_color_space("Lab")),
       {"Invalid color space for input profile: Lab", "InvalidInputColorSpace(\"Lab\")"}},
      {forms(IccError::invalid_output_color_space("Lab")),
       {"Invalid color space for output profile: Lab", "InvalidOutputColorSpace(\"Lab\")"}},
      {forms(IccError::transformation_creation_failed("a\nb")),
       {"Failed to create ICC transformation: a\nb", "TransformationCreationFailed(\"a\\nb\")"}},
      {forms(IccError::invalid_color_space()), {"Invalid color space", "InvalidColorSpace"}},
      {forms(IccError::profile_fallback_failed()), {"Failed to load fallback profile", "ProfileFallbackFailed"}},
      {forms(IccError::invalid_image_size("not an integer amount of pixels")),
       {"Invalid Image size: not an integer amount of pixels",
        "InvalidImageSize(\"not an integer amount of pixels\")"}},
  });
}

TEST(ImagingErrors, LoadErrorForms) {
  // png_decoding and png_error are separate cases. The first nests a Png part inside Decoding and
  // shows it quoted even in the message, so the quotes around bad are escaped there; png_error
  // appends its text as it is.
  expect_forms({
      {forms(LoadError::unsupported_bit_depth()), {"Unsupported bit depth", "UnsupportedBitDepth"}},
      {forms(LoadError::unsupported_color_type("TIFF_conv_Gray(8)")),
       {"Unsupported color type: TIFF_conv_Gray(8)", "UnsupportedColorType(\"TIFF_conv_Gray(8)\")"}},
      {forms(LoadError::unsupported_file_extension()), {"Unsupported file extension", "UnsupportedFileExtension"}},
      {forms(LoadError::io("No such file or directory (os error 2)")),
       {"IO error: No such file or directory (os error 2)", "Io(\"No such file or directory (os error 2)\")"}},
      {forms(LoadError::png_decoding("IHDR: \"bad\"")),
       {"Decoding error: Png(\"IHDR: \\\"bad\\\"\")", "Decoding(Png(\"IHDR: \\\"bad\\\"\"))"}},
      {forms(LoadError::tiff_decoding("Not a TIFF")),
       {"Decoding error: Tiff(\"Not a TIFF\")", "Decoding(Tiff(\"Not a TIFF\"))"}},
      {forms(LoadError::invalid_dimensions()), {"Invalid dimensions", "InvalidDimensions"}},
      {forms(LoadError::invalid_filename()), {"Invalid filename", "InvalidFilename"}},
      {forms(LoadError::image_too_large()), {"Image too large", "ImageTooLarge"}},
      {forms(LoadError::png_error("x")), {"Png error: x", "PngError(\"x\")"}},
      {forms(LoadError::tiff_error("Unsupported resolution unit: 1")),
       {"Tiff error: Unsupported resolution unit: 1", "TiffError(\"Unsupported resolution unit: 1\")"}},
      {forms(LoadError::jpeg_error("Not a JPEG file: starts with 0x89 0x50")),
       {"Jpeg error: Not a JPEG file: starts with 0x89 0x50", "JpegError(\"Not a JPEG file: starts with 0x89 0x50\")"}},
  });
}

TEST(ImagingErrors, RuntimeErrorForms) {
  // io_error_from_errno stores the system text, so the diagnostic shows a quoted string and no
  // structure with a code.
  expect_forms({
      {forms(RuntimeError::no_image_loaded()), {"No image loaded", "NoImageLoaded"}},
      {forms(RuntimeError::tempdir_creation_failed("t")),
       {"Failed to create temporary directory: t", "TempdirCreationFailed(\"t\")"}},
      {forms(RuntimeError::json_serialization_failed("j")),
       {"Failed to serialize JSON: j", "JsonSerializationFailed(\"j\")"}},
      {forms(RuntimeError::io_error_from_errno(ENOENT)),
       {"Input/output error: No such file or directory (os error 2)",
        "IoError(\"No such file or directory (os error 2)\")"}},
      {forms(RuntimeError::container_error("c")), {"Container error: c", "ContainerError(\"c\")"}},
      {forms(RuntimeError::invalid_model()), {"Invalid model", "InvalidModel"}},
      {forms(RuntimeError::invalid_container_type()), {"Invalid container type", "InvalidContainerType"}},
      {forms(RuntimeError::poison_error()), {"A mutex was poisoned", "PoisonError"}},
  });
}

TEST(ImagingErrors, ThumbnailErrorForms) {
  // A wrapped IccError adds its message after the prefix and its diagnostic inside the
  // parentheses, unquoted because it is already structured.
  expect_forms({
      {forms(ThumbnailError::icc_error(IccError::invalid_color_space())),
       {"ICC error: Invalid color space", "IccError(InvalidColorSpace)"}},
      {forms(ThumbnailError::encoding_error("e")), {"Encoding error: e", "EncodingError(\"e\")"}},
      {forms(ThumbnailError::no_image_loaded()), {"No image loaded", "NoImageLoaded"}},
      {forms(ThumbnailError::io_error("i")), {"IO error: i", "IoError(\"i\")"}},
      {forms(ThumbnailError::png_error("p")), {"PNG error: p", "PngError(\"p\")"}},
  });
}

TEST(ImagingErrors, EngineErrorWrapsWithoutAddingToTheMessage) {
  // One IccError is reused to compare depths: wrapped directly its message is unchanged, while
  // ThumbnailError adds its own prefix and EngineError again adds nothing. The diagnostic gains
  // one name per layer.
  const IccError icc = IccError::profile_load_failed("No such file or directory (os error 2)", ProfileType::Device);
  expect_forms({
      {forms(EngineError(RuntimeError::no_image_loaded())), {"No image loaded", "RuntimeError(NoImageLoaded)"}},
      {forms(EngineError(icc)),
       {"Failed to load Output profile: No such file or directory (os error 2)",
        "IccError(ProfileLoadFailed(\"No such file or directory (os error 2)\", Device))"}},
      {forms(EngineError(ThumbnailError::icc_error(icc))),
       {"ICC error: Failed to load Output profile: No such file or directory (os error 2)",
        "ThumbnailError(IccError(ProfileLoadFailed(\"No such file or directory (os error 2)\", Device)))"}},
      {forms(EngineError(LoadError::png_error("Error writing image data: x"))),
       {"Png error: Error writing image data: x", "LoadError(PngError(\"Error writing image data: x\"))"}},
      {forms(EngineError::other("say \"hi\"")), {"say \"hi\"", "Other(\"say \\\"hi\\\"\")"}},
      {forms(EngineError::cancelled()), {"Cancelled", "Cancelled"}},
  });
}

TEST(ImagingErrors, ContainerDiagnosticIsQuotedAgainInsideTheRuntimeError) {
  // A container error arrives as its own diagnostic form; its quotes gain one more level.
  const std::string inner = "IoError(Os { code: 2, kind: NotFound, message: \"No such file or directory\" })";
  const EngineError e(RuntimeError::container_error(inner));
  EXPECT_EQ(e.message(), "Container error: " + inner);
  // Each quote in inner is escaped once, when the container payload is quoted; the outer
  // RuntimeError wrapper adds a name but no further escaping.
  EXPECT_EQ(e.diagnostic(),
            "RuntimeError(ContainerError(\"IoError(Os { code: 2, kind: NotFound, message: "
            "\\\"No such file or directory\\\" })\"))");
}

}  // namespace

namespace {

TEST(ImagingErrors, ContainerAndSystemErrorsConvertIntoEngineErrors) {
  // Copy initialisation compiles only while the conversion from ContainerError stays implicit. The
  // payload is the container error's diagnostic, not its message, which is why the Os structure
  // appears in it.
  const EngineError e = kv::ContainerError::io_error(kv::IoError::from_errno(ENOENT));
  EXPECT_EQ(e.diagnostic(),
            "RuntimeError(ContainerError(\"IoError(Os { code: 2, kind: NotFound, message: \\\"No such file or "
            "directory\\\" })\"))");
  const EngineError missing = kv::ContainerError::entry_not_found("preview.png");
  EXPECT_EQ(missing.diagnostic(), "RuntimeError(ContainerError(\"EntryNotFound(\\\"preview.png\\\")\"))");
  // The same errno taken straight to RuntimeError keeps the plain system text, so the route an
  // IoError takes decides its diagnostic.
  const RuntimeError io = RuntimeError::from(kv::IoError::from_errno(ENOENT));
  EXPECT_EQ(io.message(), "Input/output error: No such file or directory (os error 2)");
  EXPECT_EQ(EngineError(io).diagnostic(), "RuntimeError(IoError(\"No such file or directory (os error 2)\"))");
}

}  // namespace
}  // namespace kv::test
