#include <gtest/gtest.h>

#include <cerrno>

#include <korvane_container/error.h>

namespace kv::test {

TEST(ContainerErrorText, DiagnosticFormOfEveryVariant) {
  const IoError not_found = IoError::from_errno(ENOENT);
  const struct {
    ContainerError error;
    std::string diagnostic;
  } cases[] = {
      {ContainerError::signature_error(), "SignatureError"},
      {ContainerError::compression_error(), "CompressionError"},
      {ContainerError::io_error(not_found),
       "IoError(Os { code: 2, kind: NotFound, message: \"" + not_found.text() + "\" })"},
      {ContainerError::io_error(IoError::custom(IoErrorKind::UnexpectedEof, "premature eof")),
       "IoError(Custom { kind: UnexpectedEof, error: \"premature eof\" })"},
      {ContainerError::io_error(IoError::simple(IoErrorKind::InvalidData)), "IoError(Kind(InvalidData))"},
      {ContainerError::poison_error(), "PoisonError"},
      {ContainerError::directory_error(), "DirectoryError"},
      {ContainerError::metadata_error("missing field `uuid` at line 1 column 2"),
       "MetadataError(\"missing field `uuid` at line 1 column 2\")"},
      {ContainerError::index_error("File without name provided"), "IndexError(\"File without name provided\")"},
      {ContainerError::index_error("File name is not valid UTF-8"), "IndexError(\"File name is not valid UTF-8\")"},
      {ContainerError::entry_not_found("metadata.json"), "EntryNotFound(\"metadata.json\")"},
      {ContainerError::invalid_signature(), "InvalidSignature"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.diagnostic(), c.diagnostic);
}

TEST(ContainerErrorText, MessagesCarryTheirValues) {
  EXPECT_EQ(ContainerError::entry_not_found("preview.png").message(), "Entry not found: preview.png");
  EXPECT_EQ(ContainerError::io_error(IoError::from_errno(ENOENT)).message(),
            "I/O error: " + IoError::from_errno(ENOENT).text() + " (os error 2)");
  EXPECT_EQ(ContainerError::metadata_error("x").message(), "Metadata error: x");
  EXPECT_EQ(IoError::custom(IoErrorKind::UnexpectedEof, "premature eof").message(), "premature eof");
}

TEST(DebugQuote, EscapesQuotesBackslashesAndControls) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"plain", "\"plain\""},
      {"a\"b", "\"a\\\"b\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nfeed\r\ttab", "\"line\\nfeed\\r\\ttab\""},
      {std::string("nul\0x", 5), "\"nul\\0x\""},
      {"\x01\x1f\x7f", "\"\\u{1}\\u{1f}\\u{7f}\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
      {"bad\xff", "\"bad\xef\xbf\xbd\""},
  };
  for (const auto& c : cases) EXPECT_EQ(kv::debug_quote(c.in), c.out) << c.in;
}

TEST(ContainerErrorText, NestedDiagnosticKeepsInnerQuotesEscapable) {
  // The engine wraps a container error's diagnostic form as a quoted text.
  const auto inner = ContainerError::entry_not_found("k\"ey").diagnostic();
  EXPECT_EQ(inner, "EntryNotFound(\"k\\\"ey\")");
  EXPECT_EQ(kv::debug_quote(inner), "\"EntryNotFound(\\\"k\\\\\\\"ey\\\")\"");
}

}  // namespace kv::test
