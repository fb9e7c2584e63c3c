#pragma once
// The readable form of a message for log lines: its set fields by name, nested messages nested, enum
// values by name, on one line. The passphrase of every WiFiNetwork in it is masked, so a logged
// command or event never carries a Wi-Fi secret.
#include <string>

namespace google::protobuf {
class Message;
}

namespace kv::protocol {

inline constexpr const char* kMaskedPassphrase = "********";

std::string messageText(const google::protobuf::Message& message);

}  // namespace kv::protocol
