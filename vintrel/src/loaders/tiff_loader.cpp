// TIFF loader over libtiff, positioned on the first image directory.
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include <tiffio.h>

#include "error/text_form.h"
#include "icc/icc.h"
#include "loaders/image_loader.h"

#include <korvane_container/kv_log.h>

namespace vintrel::detail {

constexpr const char* kLogTarget = "vintrel::primitive::loaders::tiff";

namespace {

// Shared between on_error, which fills it during codec calls, and take_error, which hands the text
// out and empties it.
struct TiffErrorSlot {
  std::string text;
};

// Messages longer than 1023 characters are cut by vsnprintf. Returning 1 tells the codec that the
// message is handled, so its process-wide handler does not print it too.
int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* slot = static_cast<TiffErrorSlot*>(user);
  char buf[1024];
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  // Keep the first failure: later ones are usually consequences of it.
  if (slot->text.empty()) slot->text = (module && *module) ? std::string(module) + ": " + buf : std::string(buf);
  return 1;
}

// Swallows warnings, among them the one for a profile tag that TiffSource keeps out of reach.
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Range is tested before the cast because converting a double that does not fit the integer type
// is undefined. The fraction is dropped: 299.9 gives 299, while infinity gives 4294967295.
std::uint32_t saturate_u32(double v) {
  if (!(v > 0.0)) return 0;  // also NaN
  if (v >= 4294967295.0) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Reads entries of one directory straight from the file: a RATIONAL tag, so that a zero
// denominator stays visible (the codec turns n/0 into 0), and where a tag's data lies before the
// codec reads it.
class RawIfd {
 public:
  // `offset` is where the directory starts. The descriptor is borrowed, not closed here.
  RawIfd(int fd, bool big_endian, bool big_tiff, std::uint64_t offset)
      : fd_(fd), be_(big_endian), big_(big_tiff), offset_(offset) {}

  // Missing means the directory was read to its end without the tag; Unreadable means a read
  // failed or the entry count was implausible, so nothing is known about the tag.
  enum class Found { Missing, NotFraction, Ok, Unreadable };

  // The type and count of `tag`'s entry and where its value field lies.
  Found entry(std::uint16_t tag, std::uint64_t* type, std::uint64_t* count, std::uint64_t* value_at) const {
    std::uint64_t entries = 0;
    std::uint64_t pos = offset_;
    // A classic directory starts with a 2-byte entry count followed by 12-byte entries; BigTIFF
    // uses an 8-byte count and 20-byte entries.
    if (!read_uint(pos, big_ ? 8 : 2, &entries)) return Found::Unreadable;
    pos += big_ ? 8 : 2;
    const std::uint64_t size = big_ ? 20 : 12;
    // The count comes from the file and each entry costs at least one read, so more than 1048576
    // entries are refused instead of walked.
    if (entries > 1u << 20) return Found::Unreadable;
    // Entries are searched in file order without relying on their being sorted; of duplicates the
    // first one wins.
    for (std::uint64_t i = 0; i < entries; ++i, pos += size) {
      std::uint64_t t = 0;
      if (!read_uint(pos, 2, &t)) return Found::Unreadable;
      if (t != tag) continue;
      // Inside an entry the type lies at byte 2 and the count at byte 4. The count takes 4 bytes
      // in a classic file and 8 in BigTIFF, which puts the value field at byte 8 or 12.
      if (!read_uint(pos + 2, 2, type) || !read_uint(pos + 4, big_ ? 8 : 4, count)) return Found::Unreadable;
      *value_at = pos + (big_ ? 12 : 8);
      return Found::Ok;
    }
    return Found::Missing;
  }

  // Fills `num` and `den` only when it returns Ok. With a count above 1 the first fraction is
  // taken.
  Found rational(std::uint16_t tag, std::uint32_t* num, std::uint32_t* den) const {
    std::uint64_t type = 0, n = 0, where = 0;
    if (const Found f = entry(tag, &type, &n, &where); f != Found::Ok) return f;
    if (type != TIFF_RATIONAL || n < 1) return Found::NotFraction;
    // In BigTIFF the value field is 8 bytes wide and holds the fraction itself, so `where` already
    // points at the numerator.
    if (!big_) {  // 8 bytes do not fit in a classic entry: the entry holds their offset.
      if (!read_uint(where, 4, &where)) return Found::Unreadable;
    }
    std::uint64_t a = 0, b = 0;
    if (!read_uint(where, 4, &a) || !read_uint(where + 4, 4, &b)) return Found::Unreadable;
    *num = static_cast<std::uint32_t>(a);
    *den = static_cast<std::uint32_t>(b);
    return Found::Ok;
  }

  // Where the data of an entry lies whose value field is at `value_at` and holds `bytes` bytes:
  // in the entry itself when they fit, else at the offset the field holds.
  bool data_at(std::uint64_t value_at, std::uint64_t bytes, std::uint64_t* at) const {
    // For example, 6 bytes sit inside a BigTIFF entry, but in a classic one the field holds their
    // offset.
    if (bytes <= (big_ ? 8u : 4u)) {
      *at = value_at;
      return true;
    }
    return read_uint(value_at, big_ ? 8 : 4, at);
  }

  // Reads an unsigned integer of at most 8 bytes in the file's byte order. It uses pread, which
  // leaves the file position alone; the codec's descriptor shares that position. A short read at
  // the end of the file fails and leaves `out` untouched.
  bool read_uint(std::uint64_t at, int bytes, std::uint64_t* out) const {
    unsigned char buf[8];
    if (at > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    if (::pread(fd_, buf, static_cast<std::size_t>(bytes), static_cast<off_t>(at)) != bytes) return false;
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
      // Walks from the most significant byte down: the little-endian bytes 2A 00 are taken as 00,
      // then 2A, and give 42.
      const int k = be_ ? i : bytes - 1 - i;
      v = (v << 8) | buf[k];
    }
    *out = v;
    return true;
  }

 private:
  int fd_;
  bool be_;
  bool big_;
  std::uint64_t offset_;
};

// Bytes of one value of a TIFF field type; 0 for a type the codec does not read.
std::uint64_t tiff_type_bytes(std::uint64_t type) {
  switch (type) {
    case TIFF_BYTE:
    case TIFF_ASCII:
    case TIFF_SBYTE:
    case TIFF_UNDEFINED:
      return 1;
    case TIFF_SHORT:
    case TIFF_SSHORT:
      return 2;
    case TIFF_LONG:
    case TIFF_SLONG:
    case TIFF_FLOAT:
    case TIFF_IFD:
      return 4;
    case TIFF_RATIONAL:
    case TIFF_SRATIONAL:
    case TIFF_DOUBLE:
    case TIFF_LONG8:
    case TIFF_SLONG8:
    case TIFF_IFD8:
      return 8;
    default:
      return 0;
  }
}

// The ICC profile tag of the first directory when it claims more than a profile may hold: its
// size and where its data lies. Found from the file before the codec reads the directory, which
// would read the tag's data whole.
struct OversizedTag {
  std::uint64_t bytes = 0;
  std::uint64_t at = 0;
};

// Returns nullopt also when the header or directory cannot be read; the codec then meets the same
// file and reports its own error.
std::optional<OversizedTag> oversized_icc_tag(int fd) {
  unsigned char head[4];
  if (::pread(fd, head, sizeof head, 0) != static_cast<ssize_t>(sizeof head)) return std::nullopt;
  const bool be = head[0] == 'M' && head[1] == 'M';
  if (!be && !(head[0] == 'I' && head[1] == 'I')) return std::nullopt;
  // Version 42 is classic TIFF and 43 is BigTIFF; the bytes 49 49 2A 00 give little-endian 42.
  const unsigned version = be ? (head[2] << 8 | head[3]) : (head[3] << 8 | head[2]);
  if (version != 42 && version != 43) return std::nullopt;
  const bool big = version == 43;
  std::uint64_t first = 0;
  // The offset of the first directory is at byte 4 with 4 bytes, or in BigTIFF at byte 8 with 8
  // bytes. This temporary reader serves only for its byte order, so its own directory offset of 0
  // is not used.
  if (!RawIfd(fd, be, big, 0).read_uint(big ? 8 : 4, big ? 8 : 4, &first)) return std::nullopt;
  const RawIfd ifd(fd, be, big, first);
  std::uint64_t type = 0, count = 0, value_at = 0;
  if (ifd.entry(TIFFTAG_ICCPROFILE, &type, &count, &value_at) != RawIfd::Found::Ok) return std::nullopt;
  std::uint64_t bytes = 0;
  // A count too large to multiply saturates and so counts as oversized. A type of unknown width
  // gives 0 bytes and does not.
  if (__builtin_mul_overflow(count, tiff_type_bytes(type), &bytes)) bytes = std::numeric_limits<std::uint64_t>::max();
  if (bytes <= icc::kMaxProfileBytes) return std::nullopt;
  OversizedTag tag{bytes, 0};
  if (!ifd.data_at(value_at, bytes, &tag.at)) return std::nullopt;
  return tag;
}

// The codec's view of the file: plain reads and seeks on the descriptor, except that the data of
// an oversized profile tag cannot be reached, so the codec leaves that tag out (with a warning)
// instead of reading it whole.
struct TiffSource {
  int fd = -1;
  // Start of the data that the codec must not reach; empty when the file has no oversized profile.
  std::optional<std::uint64_t> barred;

  // Loops because one read may deliver less than asked. At the end of the file, or on an error
  // after some bytes, it returns what it has; -1 is for an error before the first byte.
  static tmsize_t read(thandle_t h, void* buf, tmsize_t size) {
    auto* self = static_cast<TiffSource*>(h);
    tmsize_t done = 0;
    while (done < size) {
      const ssize_t n = ::read(self->fd, static_cast<char*>(buf) + done, static_cast<std::size_t>(size - done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return done > 0 ? done : -1;
      if (n == 0) break;
      done += n;
    }
    return done;
  }
  // The codec's interface wants a write callback, but the file is opened for reading, so each
  // write fails.
  static tmsize_t write(thandle_t, void*, tmsize_t) {
    errno = EBADF;
    return -1;
  }
  static toff_t seek(thandle_t h, toff_t off, int whence) {
    auto* self = static_cast<TiffSource*>(h);
    // Only an absolute seek to the exact start of the barred data is refused. The match works
    // because the codec seeks to the offset stored in the entry, the same number that
    // oversized_icc_tag found.
    if (whence == SEEK_SET && self->barred && off == *self->barred) {
      errno = EFBIG;
      return static_cast<toff_t>(-1);
    }
    // A larger offset would turn negative in the cast to off_t.
    if (off > static_cast<toff_t>(std::numeric_limits<off_t>::max())) {
      errno = EINVAL;
      return static_cast<toff_t>(-1);
    }
    return static_cast<toff_t>(::lseek(self->fd, static_cast<off_t>(off), whence));
  }
  // May run twice: TIFFClose calls it, and so does the loader's destructor. Setting the descriptor
  // to -1 makes the second call do nothing, where it could otherwise close a number already reused
  // elsewhere.
  static int close(thandle_t h) {
    auto* self = static_cast<TiffSource*>(h);
    const int r = self->fd >= 0 ? ::close(self->fd) : 0;
    self->fd = -1;
    return r;
  }
  static toff_t size(thandle_t h) {
    struct stat st {};
    if (::fstat(static_cast<TiffSource*>(h)->fd, &st) != 0) return 0;
    return static_cast<toff_t>(st.st_size);
  }
  // Reports that mapping is not available. Mapped access would go around `seek`, and with it the
  // bar on the profile data.
  static int map(thandle_t, void**, toff_t*) { return 0; }
  static void unmap(thandle_t, void*, toff_t) {}
};

// open has to succeed before the other methods that use `tif_` are called. The codec keeps the
// addresses of `source_` and `error_`, so the object must stay where it was created while the file
// is open.
class TiffLoader final : public ImageLoader {
 public:
  explicit TiffLoader(std::filesystem::path path) : path_(std::move(path)) {}
  // TIFFClose comes first because it still uses `source_`, and it closes that descriptor itself.
  // The explicit close after it covers an open that stopped before the codec took the file over.
  ~TiffLoader() override {
    if (tif_) TIFFClose(tif_);
    TiffSource::close(&source_);
    if (raw_fd_ >= 0) ::close(raw_fd_);
  }

  kv::Result<int, LoadError> open() {
    kv::log::debug(kLogTarget, "Initializing TIFF loader");
    auto opened = open_image_file(path_);
    if (!opened) return kv::err(std::move(opened).error());
    source_.fd = opened->fd;
    file_size_ = opened->size;
    // A second descriptor for RawIfd, with its own lifetime. Both share one file position, which
    // is why RawIfd reads with pread.
    raw_fd_ = ::fcntl(source_.fd, F_DUPFD_CLOEXEC, 0);
    if (raw_fd_ < 0) return kv::err(LoadError::io(io_error_text(errno)));
    // Has to run before the codec opens the file, since opening already reads the first directory
    // and its tags.
    oversized_icc_ = oversized_icc_tag(raw_fd_);
    if (oversized_icc_) source_.barred = oversized_icc_->at;
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, &error_);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, on_warning, nullptr);
    // No single-allocation limit: large print images must decode. The loader's own memory cap
    // is checked against the header before the pixels are read.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, 0);
    // In the mode, "r" opens for reading and "m" turns memory mapping off, in line with the `map`
    // callback.
    tif_ = TIFFClientOpenExt(path_.c_str(), "rm", &source_, TiffSource::read, TiffSource::write, TiffSource::seek,
                             TiffSource::close, TiffSource::size, TiffSource::map, TiffSource::unmap, opts);
    TIFFOpenOptionsFree(opts);
    if (!tif_) return kv::err(LoadError::tiff_decoding(take_error("cannot read TIFF header")));
    return 0;
  }

  kv::Result<std::optional<std::vector<std::uint8_t>>, LoadError> get_icc_profile() override {
    // Asked first, because the codec has dropped this tag and would make it look missing; this way
    // the caller learns the claimed size.
    if (oversized_icc_) return kv::err(LoadError::tiff_decoding(icc::profile_too_large(oversized_icc_->bytes)));
    std::uint32_t len = 0;
    void* data = nullptr;
    // Unlike the PNG and JPEG loaders, which return an empty optional, a TIFF without a profile
    // gives an error here.
    if (TIFFGetField(tif_, TIFFTAG_ICCPROFILE, &len, &data) != 1 || !data)
      return kv::err(LoadError::tiff_decoding("Required tag \"ICC Profile\" (34675) is missing"));
    const auto* p = static_cast<const std::uint8_t*>(data);
    // The codec owns `data`, so the bytes are copied and the result does not depend on the open
    // file.
    return std::optional<std::vector<std::uint8_t>>(std::vector<std::uint8_t>(p, p + len));
  }

  kv::Result<Dpi, LoadError> get_dpi() override {
    // Inch is the unit when the tag is absent.
    std::uint16_t unit = RESUNIT_INCH;
    if (TIFFGetField(tif_, TIFFTAG_RESOLUTIONUNIT, &unit) != 1) unit = RESUNIT_INCH;
    // The directory is the one the codec stands on, and its byte order and format come from the
    // codec as well, so both look at the same entries.
    const RawIfd ifd(raw_fd_, TIFFIsBigEndian(tif_) != 0, TIFFIsBigTIFF(tif_) != 0, TIFFCurrentDirOffset(tif_));
    std::uint32_t xn = 0, xd = 0, yn = 0, yd = 0;
    if (auto st = fraction(ifd, TIFFTAG_XRESOLUTION, "XResolution", &xn, &xd); !st)
      return kv::err(std::move(st).error());
    if (auto st = fraction(ifd, TIFFTAG_YRESOLUTION, "YResolution", &yn, &yd); !st)
      return kv::err(std::move(st).error());
    double factor = 1.0;
    if (unit == RESUNIT_CENTIMETER) {
      factor = 2.54;
    } else if (unit != RESUNIT_INCH) {
      return kv::err(LoadError::tiff_error("Unsupported resolution unit: " + std::to_string(unit)));
    }
    // 118 pixels per centimetre become 118 x 2.54 = 299.72 and are returned as 299. A zero
    // denominator is not an error: 300/0 is infinite and gives 4294967295, 0/0 is NaN and gives 0.
    const auto value = [factor](std::uint32_t n, std::uint32_t d) {
      const double q = static_cast<double>(n) / static_cast<double>(d);
      return saturate_u32(factor == 1.0 ? q : q * factor);
    };
    return Dpi{value(xn, xd), value(yn, yd)};
  }

  // Decides from photometric, samples per pixel and bit depth alone: one sample beyond the colour
  // channels is taken as alpha. Rejected types carry the depth in their name, as in
  // "TIFF_conv_Gray(8)".
  kv::Result<ColorType, LoadError> get_color_type() override {
    const Layout l = layout();
    const std::string bits = "(" + std::to_string(l.bits) + ")";
    switch (l.photometric) {
      case PHOTOMETRIC_RGB:
        if (l.spp == 3 || l.spp == 4) {
          if (l.bits != 8) return kv::err(LoadError::unsupported_bit_depth());
          return l.spp == 3 ? ColorType::Rgb : ColorType::Rgba;
        }
        // RGB with fewer than 3 or more than 4 samples ends in the TIFF_conv_Other error;
        // SEPARATED outside 4 and 5 samples does the same.
        break;
      case PHOTOMETRIC_SEPARATED:
        if (l.spp == 4 || l.spp == 5) {
          if (l.bits != 8 && l.bits != 16) return kv::err(LoadError::unsupported_bit_depth());
          if (l.spp == 4) return l.bits == 8 ? ColorType::Cmyk : ColorType::Cmyk16;
          return l.bits == 8 ? ColorType::Cmyka : ColorType::Cmyka16;
        }
        break;
      case PHOTOMETRIC_MINISBLACK:
      case PHOTOMETRIC_MINISWHITE:
        return kv::err(
            LoadError::unsupported_color_type(std::string(l.spp >= 2 ? "TIFF_conv_GrayA" : "TIFF_conv_Gray") + bits));
      case PHOTOMETRIC_PALETTE:
        return kv::err(LoadError::unsupported_color_type("TIFF_conv_Palette" + bits));
      case PHOTOMETRIC_YCBCR:
        return kv::err(LoadError::unsupported_color_type("TIFF_conv_YCbCr" + bits));
      default:
        break;
    }
    return kv::err(LoadError::unsupported_color_type("TIFF_conv_Other" + bits));
  }

  kv::Result<Dimensions, LoadError> get_dimensions() override {
    // A missing tag leaves its side at 0, which decode treats as an image without pixels.
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif_, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif_, TIFFTAG_IMAGELENGTH, &h);
    return Dimensions{w, h};
  }

  const std::filesystem::path& get_path() const override { return path_; }

  // The order matters: type and depth, then the memory limit, then the stored data are checked
  // from the header, and only after that is the sample buffer allocated. Resolution is read after
  // decoding, so a file without resolution tags fails even though its pixels are readable.
  kv::Result<Image, LoadError> load(const std::optional<std::filesystem::path>& icc_path) override {
    kv::log::debug(kLogTarget, "Loading TIFF image");
    auto type = get_color_type();
    if (!type) return kv::err(std::move(type).error());
    kv::log::debug(kLogTarget, "Color type: " + std::string(color_type_debug(*type)));
    const Layout l = layout();
    if (l.format != SAMPLEFORMAT_UINT || (l.bits != 8 && l.bits != 16))
      return kv::err(LoadError::unsupported_bit_depth());
    // get_dimensions has no failing path here, so value() needs no check before it.
    const auto [w, h] = get_dimensions().value();

    if (l.bits == 8) {
      // Rgba is a type that get_color_type reports but that cannot be loaded: it is refused here
      // by name.
      if (*type != ColorType::Rgb && *type != ColorType::Cmyk && *type != ColorType::Cmyka)
        return kv::err(LoadError::unsupported_color_type("TIFF_" + std::string(color_type_name(*type))));
      // Decoded samples plus what the image is built into: for RGB the converted ink (4 per
      // pixel), for CMYK with alpha the ink and alpha planes it is split into (5); CMYK samples
      // are taken over as they are.
      const std::uint64_t built = *type == ColorType::Rgb ? 4 : *type == ColorType::Cmyka ? 5 : 0;
      // For 1000 x 1000 pixels RGB counts 3 + 4 bytes per pixel, 7,000,000 in all, and CMYK with
      // alpha 5 + 5, which is 10,000,000.
      if (auto st = check_image_memory(w, h, l.spp + built); !st) return kv::err(std::move(st).error());
      if (auto st = check_stored_data(w, h, l); !st) return kv::err(std::move(st).error());
      // This product is no larger than the one check_image_memory has just found to fit in 64
      // bits.
      Samples8 samples(static_cast<std::size_t>(w) * h * l.spp);
      if (auto st = decode(w, h, l, samples.data()); !st) return kv::err(std::move(st).error());
      auto dpi = get_dpi();
      if (!dpi) return kv::err(std::move(dpi).error());
      // A placeholder: the type is one of three by now, and each branch below overwrites it.
      kv::Result<Image, IccError> img = kv::err(IccError::invalid_color_space());
      if (*type == ColorType::Rgb) {
        img = Image::from_vec_rgb(w, h, samples, dpi->first, dpi->second, icc_path);
      } else if (*type == ColorType::Cmyk) {
        img = Image::from_vec_cmyk(w, h, std::move(samples), dpi->first, dpi->second);
      } else {
        img = Image::from_vec_cmyka(w, h, samples, dpi->first, dpi->second);
      }
      if (!img) return kv::err(LoadError::tiff_error(img.error().message()));
      return std::move(img).value();
    }

    if (*type != ColorType::Cmyk16 && *type != ColorType::Cmyka16)
      return kv::err(LoadError::unsupported_color_type("TIFF16_" + std::string(color_type_name(*type))));
    // Each 16-bit sample takes 2 bytes. Cmyk16 needs 8 bytes per pixel; Cmyka16 needs 10 for the
    // samples and 10 more for the planes built from them, 20 together.
    if (auto st = check_image_memory(w, h, 2 * l.spp + (*type == ColorType::Cmyka16 ? 10 : 0)); !st)
      return kv::err(std::move(st).error());
    if (auto st = check_stored_data(w, h, l); !st) return kv::err(std::move(st).error());
    // Sized in samples, while decode addresses the buffer in bytes. The codec swaps 16-bit samples
    // to the machine's byte order as it decodes, so they can be used directly.
    Samples16 samples(static_cast<std::size_t>(w) * h * l.spp);
    if (auto st = decode(w, h, l, reinterpret_cast<std::uint8_t*>(samples.data())); !st)
      return kv::err(std::move(st).error());
    auto dpi = get_dpi();
    if (!dpi) return kv::err(std::move(dpi).error());
    auto img = *type == ColorType::Cmyk16 ? Image::from_vec_cmyk16(w, h, std::move(samples), dpi->first, dpi->second)
                                          : Image::from_vec_cmyka16(w, h, samples, dpi->first, dpi->second);
    if (!img) return kv::err(LoadError::tiff_error(img.error().message()));
    return std::move(img).value();
  }

 private:
  // The header fields that decide how samples are read; the initial values stand where a lookup
  // yields nothing.
  struct Layout {
    std::uint16_t photometric = 0;
    std::uint16_t spp = 1;
    std::uint16_t bits = 1;
    std::uint16_t format = SAMPLEFORMAT_UINT;
    std::uint16_t planar = PLANARCONFIG_CONTIG;
  };

  Layout layout() const {
    Layout l;
    // Photometric has no default in the format. 0xffff matches no case in get_color_type, so a
    // file without the tag is refused there.
    if (TIFFGetField(tif_, TIFFTAG_PHOTOMETRIC, &l.photometric) != 1) l.photometric = 0xffff;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLESPERPIXEL, &l.spp);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_SAMPLEFORMAT, &l.format);
    TIFFGetFieldDefaulted(tif_, TIFFTAG_PLANARCONFIG, &l.planar);
    return l;
  }

  // Empties the slot because on_error keeps the first message only: an old text left in it would
  // hide the next failure.
  std::string take_error(const char* fallback) {
    std::string t = error_.text.empty() ? std::string(fallback) : error_.text;
    error_.text.clear();
    return t;
  }

  // Turns the outcome of a raw read into an error that names the tag. Ok does not vouch for the
  // denominator, which may be 0.
  kv::Status<LoadError> fraction(const RawIfd& ifd, std::uint16_t tag, const char* name, std::uint32_t* n,
                                 std::uint32_t* d) {
    switch (ifd.rational(tag, n, d)) {
      case RawIfd::Found::Ok:
        return kv::Nothing{};
      case RawIfd::Found::Missing:
        return kv::err(LoadError::tiff_decoding(std::string("Required tag \"") + name + "\" is missing"));
      case RawIfd::Found::NotFraction:
        return kv::err(LoadError::tiff_decoding(std::string("Tag \"") + name + "\" is not a fraction"));
      case RawIfd::Found::Unreadable:
        break;
    }
    return kv::err(LoadError::tiff_decoding(std::string("Tag \"") + name + "\" cannot be read"));
  }

  // The header's sample bytes must come out of the strips or tiles that lie inside the file:
  // uncompressed ones hold them as they are, deflate ones at most 1032 times their size. Other
  // compressions are not bounded here; their samples are only touched as strips decode.
  kv::Status<LoadError> check_stored_data(std::uint32_t w, std::uint32_t h, const Layout& l) {
    const bool tiled = TIFFIsTiled(tif_) != 0;
    const std::uint64_t chunks = tiled ? TIFFNumberOfTiles(tif_) : TIFFNumberOfStrips(tif_);
    std::uint64_t declared = 0;
    // Two 32-bit sides fit in 64 bits when multiplied, so only the product with the pixel size
    // needs the overflow check.
    if (__builtin_mul_overflow(static_cast<std::uint64_t>(w) * h, static_cast<std::uint64_t>(l.spp) * (l.bits / 8),
                               &declared))
      return kv::err(LoadError::image_too_large());
    if (declared == 0) return kv::Nothing{};
    const auto refuse = [&](std::uint64_t available) {
      return kv::Status<LoadError>(kv::err(LoadError::tiff_decoding(
          "Not enough image data: " + std::string(tiled ? "tiles" : "strips") + " of " + std::to_string(available) +
          " bytes cannot hold " + std::to_string(w) + " x " + std::to_string(h) + " pixels")));
    };
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_COMPRESSION, &compression);
    // 0: a bound the compression does not give; then some data at least.
    const std::uint64_t ratio = compression == COMPRESSION_NONE ? 1
                                : compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE
                                    ? kDeflateMaxRatio
                                    : 0;
    // 1000 x 1000 RGB pixels of 8 bits declare 3,000,000 bytes: uncompressed data must be at least
    // that long, deflate data at least 2907 bytes, since 2906 x 1032 is only 2,998,992.
    const auto enough = [&](std::uint64_t available) {
      return ratio == 0 ? available > 0 : file_can_hold(declared, available, ratio);
    };
    // More strips than even a huge image of eight-kilobyte strips has: the tables are damaged.
    if (chunks == 0 || chunks > (std::uint64_t{1} << 26)) return refuse(0);
    std::uint64_t available = 0;
    // Stops as soon as the sum suffices, so a long table need not be read to its end. The cap on
    // `chunks` also keeps the index within 32 bits.
    for (std::uint64_t i = 0; i < chunks && !enough(available); ++i) {
      const std::uint64_t offset = TIFFGetStrileOffset(tif_, static_cast<std::uint32_t>(i));
      const std::uint64_t count = TIFFGetStrileByteCount(tif_, static_cast<std::uint32_t>(i));
      // Only the part of a chunk inside the file counts: in a file of 1000 bytes, one at offset
      // 900 that claims 500 adds 100. The comparison before it keeps the subtraction from
      // wrapping.
      if (offset < file_size_) available += std::min(count, file_size_ - offset);
    }
    if (!enough(available)) return refuse(available);
    return kv::Nothing{};
  }

  // Decodes the first image into `out` (width × height × spp samples of bits/8 bytes, pixels
  // interleaved), from strips or tiles, with contiguous or separate planes.
  kv::Status<LoadError> decode(std::uint32_t w, std::uint32_t h, const Layout& l, std::uint8_t* out) {
    const std::size_t bps = l.bits / 8;
    const std::size_t px = bps * l.spp;
    // With one sample per pixel both plane layouts are the same, so the simpler contiguous path is
    // taken.
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.spp > 1;
    const std::size_t planes = separate ? l.spp : 1;
    const std::size_t chunk_px = separate ? bps : px;  // bytes of one pixel inside a chunk
    // Prefers the codec's own message; `what` is used when the codec reported none.
    const auto fail = [this](const char* what) {
      return kv::Status<LoadError>(kv::err(LoadError::tiff_decoding(take_error(what))));
    };
    // Without pixels there is nothing to read, and with h at 0 the rows per strip would become 0
    // as well.
    if (w == 0 || h == 0) return kv::Nothing{};

    // Copies `rows` rows of `cols` pixels of one chunk into the image at (x0, y0).
    const auto place = [&](const std::uint8_t* src, std::size_t src_stride, std::uint32_t x0, std::uint32_t y0,
                           std::uint32_t cols, std::uint32_t rows, std::size_t plane) {
      for (std::uint32_t r = 0; r < rows; ++r) {
        const std::uint8_t* s = src + r * src_stride;
        std::uint8_t* d = out + ((static_cast<std::size_t>(y0) + r) * w + x0) * px;
        if (!separate) {
          std::memcpy(d, s, static_cast<std::size_t>(cols) * px);
        } else {
          // Spreads one plane over the interleaved pixels: with four 8-bit samples, plane 2 of
          // column 1 goes to byte 1 x 4 + 2 = 6 of the row.
          for (std::uint32_t c = 0; c < cols; ++c) std::memcpy(d + c * px + plane * bps, s + c * bps, bps);
        }
      }
    };

    if (TIFFIsTiled(tif_)) {
      std::uint32_t tw = 0, th = 0;
      if (TIFFGetField(tif_, TIFFTAG_TILEWIDTH, &tw) != 1 || TIFFGetField(tif_, TIFFTAG_TILELENGTH, &th) != 1 || !tw ||
          !th)
        return fail("invalid tile size");
      // The tile has its own size in the header, independent of the image: a 10 x 10 picture may
      // declare tiles of 65536 x 65536. Its buffer is therefore held to the limit separately.
      if (auto st = check_image_memory(tw, th, chunk_px); !st) return st;
      const tmsize_t tile_bytes = TIFFTileSize(tif_);
      const std::size_t need = static_cast<std::size_t>(tw) * th * chunk_px;
      // `place` steps through the buffer by the header's tile size, so the codec's size must cover
      // it; otherwise the copy would read past the end.
      if (tile_bytes <= 0 || static_cast<std::size_t>(tile_bytes) < need) return fail("invalid tile size");
      Samples8 buf(static_cast<std::size_t>(tile_bytes));
      for (std::size_t p = 0; p < planes; ++p)
        for (std::uint32_t y = 0; y < h; y += th)
          for (std::uint32_t x = 0; x < w; x += tw) {
            const ttile_t t = TIFFComputeTile(tif_, x, y, 0, static_cast<std::uint16_t>(p));
            if (TIFFReadEncodedTile(tif_, t, buf.data(), tile_bytes) < 0) return fail("cannot read tile");
            // Tiles at the right and bottom edges are stored in full but copied in part: at width
            // 1000 with tiles of 256, the one at x = 768 gives 232 columns.
            place(buf.data(), static_cast<std::size_t>(tw) * chunk_px, x, y, std::min(tw, w - x), std::min(th, h - y),
                  p);
            // Leaves the loop at the last column before `x += tw` can wrap around 32 bits on a
            // very wide image.
            if (w - x <= tw) break;
          }
      return kv::Nothing{};
    }

    std::uint32_t rps = h;
    TIFFGetFieldDefaulted(tif_, TIFFTAG_ROWSPERSTRIP, &rps);
    // Without the tag the default is a huge number that means one strip for the whole image;
    // clamping it to the height keeps the size computed below meaningful.
    if (rps == 0 || rps > h) rps = h;
    const tmsize_t strip_bytes = TIFFStripSize(tif_);
    const std::size_t need = static_cast<std::size_t>(rps) * w * chunk_px;
    // The codec's strip must hold at least the rows that the header promises, as both the size of
    // `buf` and the reads from it rest on this.
    if (strip_bytes <= 0 || static_cast<std::size_t>(strip_bytes) < need) return fail("invalid strip size");
    if (!separate) {
      // A strip of interleaved pixels is rows of the image as they are: decoded in place.
      for (std::uint32_t y = 0; y < h; y += rps) {
        // The last strip may be shorter: with 100 rows and 32 per strip, the one at y = 96 has 4.
        // Asking for just those bytes keeps the codec from writing past the end of `out`.
        const std::uint32_t rows = std::min(rps, h - y);
        const std::size_t want = static_cast<std::size_t>(rows) * w * px;
        const tstrip_t s = TIFFComputeStrip(tif_, y, 0);
        const tmsize_t got =
            TIFFReadEncodedStrip(tif_, s, out + static_cast<std::size_t>(y) * w * px, static_cast<tmsize_t>(want));
        // A strip that decodes to fewer bytes than its rows need is an error, so no row is left
        // unfilled.
        if (got < 0 || static_cast<std::size_t>(got) < want) return fail("cannot read strip");
        if (h - y <= rps) break;
      }
      return kv::Nothing{};
    }
    // One buffer serves all planes in turn, because each strip here holds samples of a single
    // plane that `place` must spread out.
    Samples8 buf(static_cast<std::size_t>(strip_bytes));
    for (std::size_t p = 0; p < planes; ++p)
      for (std::uint32_t y = 0; y < h; y += rps) {
        const std::uint32_t rows = std::min(rps, h - y);
        // The plane is part of the strip number: strips of one plane are numbered after all those
        // of the plane before it.
        const tstrip_t s = TIFFComputeStrip(tif_, y, static_cast<std::uint16_t>(p));
        const tmsize_t got = TIFFReadEncodedStrip(tif_, s, buf.data(), strip_bytes);
        if (got < 0 || static_cast<std::size_t>(got) < static_cast<std::size_t>(rows) * w * chunk_px)
          return fail("cannot read strip");
        // A strip spans the full width, so the column is 0 and the source stride is one row of
        // single samples.
        place(buf.data(), static_cast<std::size_t>(w) * chunk_px, 0, y, w, rows, p);
        if (h - y <= rps) break;
      }
    return kv::Nothing{};
  }

  std::filesystem::path path_;
  // The codec reads through this object until TIFFClose returns, so the destructor closes `tif_`
  // before the members go away.
  TiffSource source_;
  TIFF* tif_ = nullptr;
  int raw_fd_ = -1;
  // Kept after open so that get_icc_profile can tell a profile that was barred from one that is
  // absent.
  std::optional<OversizedTag> oversized_icc_;
  std::uint64_t file_size_ = 0;
  TiffErrorSlot error_;
};

}  // namespace

// The loader comes back even when open failed, possibly with `tif_` still null, so the caller has
// to look at `status` before using it.
std::unique_ptr<ImageLoader> make_tiff_loader(const std::filesystem::path& path, kv::Result<int, LoadError>& status) {
  auto loader = std::make_unique<TiffLoader>(path);
  status = loader->open();
  return loader;
}

}  // namespace vintrel::detail
