#pragma once
// The printer's messages and enums that headers name only by reference, as parameters or as
// return types. Their definitions are the generated printer/proto/*.pb.h, which a source
// includes where it uses them; a header that names them this way stays light.
namespace k5 {
class DeviceMessage;
namespace filesystem {
class FileInfo;
class Filesystem;
}  // namespace filesystem
namespace globals {
enum InkChannel : int;
}  // namespace globals
namespace printjob {
class PrintjobProgress;
class PrintjobUpdate;
enum ChannelMode : int;
enum PrintjobState : int;
}  // namespace printjob
namespace settings {
class LaserOffset;
class SetAutomaticDistanceControlMode;
enum PrintStartPosition : int;
}  // namespace settings
namespace update {
class UpdateDetected;
}  // namespace update
}  // namespace k5
