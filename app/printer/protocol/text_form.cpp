#include "printer/protocol/text_form.h"

#include <google/protobuf/text_format.h>

#include "printer/proto/k5_globals.pb.h"

namespace kv::protocol {

namespace {

class MaskedPrinter : public google::protobuf::TextFormat::FastFieldValuePrinter {
 public:
  void PrintString(const std::string&, google::protobuf::TextFormat::BaseTextGenerator* generator) const override {
    generator->PrintLiteral("\"");
    generator->PrintString(kMaskedPassphrase);
    generator->PrintLiteral("\"");
  }
};

}  // namespace

std::string messageText(const google::protobuf::Message& message) {
  google::protobuf::TextFormat::Printer printer;
  printer.SetSingleLineMode(true);
  printer.SetUseUtf8StringEscaping(true);
  // Unknown fields are whatever a newer printer sent; they may hold anything, so they stay out of logs.
  printer.SetHideUnknownFields(true);
  printer.RegisterFieldValuePrinter(
      k5::globals::WiFiNetwork::descriptor()->FindFieldByNumber(k5::globals::WiFiNetwork::kPassphraseFieldNumber),
      new MaskedPrinter);
  std::string text;
  printer.PrintToString(message, &text);
  // Single-line mode leaves a trailing space.
  if (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace kv::protocol
