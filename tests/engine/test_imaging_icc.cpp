/*
 * Exercises colour conversion from profile loading up to whole images. The first tests open the
 * built-in profiles and check which one stands in when no path is given, then which error results
 * when a path or colour type cannot be used. Later ones check how pixels are split into runs and
 * that the split never changes a sample, comparing thread counts with each other and with an
 * uncached Little CMS transform. The last tests look at ink values after loading and at what
 * apply_icc must leave alone.
 */
#include <gtest/gtest.h>

#include <tbb/task_arena.h>

#include "icc/builtin_profiles.h"
#include "icc/icc.h"
#include "imaging_fixtures.h"
#include "primitive/image.h"

namespace kv::test {

using namespace vintrel;

namespace {

// Expected reason when a transform cannot be created. It holds a raw line break, which the message
// keeps and the diagnostic escapes.
constexpr const char* kLcmsText =
    "Could not create the object.\nThe reason is not known, but it's usually caused by wrong input parameters.";

TEST(ImagingIcc, BuiltInProfilesOpenWithTheirColourSpaces) {
  const struct {
    std::span<const std::uint8_t> bytes;
    cmsColorSpaceSignature space;
    cmsProfileClassSignature cls;
  } table[] = {
      {icc::builtin_srgb_profile(), cmsSigRgbData, cmsSigDisplayClass},
      {icc::builtin_fogra39_profile(), cmsSigCmykData, cmsSigOutputClass},
  };
  for (const auto& row : table) {
    // An ICC profile starts with a 128-byte header, so anything up to that size has no room for
    // colour data.
    ASSERT_GT(row.bytes.size(), 128u);
    cmsHPROFILE h = cmsOpenProfileFromMem(row.bytes.data(), static_cast<cmsUInt32Number>(row.bytes.size()));
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(cmsGetColorSpace(h), row.space);
    EXPECT_EQ(cmsGetDeviceClass(h), row.cls);
    EXPECT_EQ(cmsGetPCS(h) == cmsSigLabData || cmsGetPCS(h) == cmsSigXYZData, true);
    cmsCloseProfile(h);
  }
  // The CMYK profile converts perceptually both ways.
  cmsHPROFILE h = cmsOpenProfileFromMem(icc::builtin_fogra39_profile().data(),
                                        static_cast<cmsUInt32Number>(icc::builtin_fogra39_profile().size()));
  // Input and output use opposite directions of the profile, device to connection space and back.
  // Both are needed because this profile serves as source and as destination in the default CMYK
  // conversions.
  EXPECT_TRUE(cmsIsIntentSupported(h, INTENT_PERCEPTUAL, LCMS_USED_AS_INPUT));
  EXPECT_TRUE(cmsIsIntentSupported(h, INTENT_PERCEPTUAL, LCMS_USED_AS_OUTPUT));
  cmsCloseProfile(h);
}

TEST(ImagingIcc, FallbacksAndTheirFailures) {
  TempDir dir;
  write_file(dir / "empty.icc", {});
  write_file(dir / "junk.icc", noise(500, 1));
  write_file(dir / "srgb.icc", srgb_profile());

  EXPECT_TRUE(icc::load_profile_with_fallback(std::nullopt, ColorType::Rgb, ProfileType::Source));
  EXPECT_TRUE(icc::load_profile_with_fallback(std::nullopt, ColorType::Rgba, ProfileType::Source));
  EXPECT_EQ(icc::load_profile_with_fallback(std::nullopt, ColorType::Cmyk, ProfileType::Device)->color_space(),
            cmsSigCmykData);
  EXPECT_EQ(icc::load_profile_with_fallback(std::nullopt, ColorType::Cmyk16, ProfileType::Device)->color_space(),
            cmsSigCmykData);
  // A given path wins over the colour type: Cmyk is requested, yet the RGB profile is returned
  // without complaint. The mismatch is caught later, when a transform is built from it.
  EXPECT_EQ(icc::load_profile_with_fallback(dir / "srgb.icc", ColorType::Cmyk, ProfileType::Source)->color_space(),
            cmsSigRgbData);

  const struct {
    std::optional<fs::path> path;
    ColorType type;
    ProfileType role;
    IccError want;
  } failures[] = {
      {std::nullopt, ColorType::Gray, ProfileType::Source, IccError::invalid_color_space()},
      {std::nullopt, ColorType::Cmyka, ProfileType::Source, IccError::invalid_color_space()},
      {std::nullopt, ColorType::Cmyka16, ProfileType::Device, IccError::invalid_color_space()},
      {dir / "missing.icc", ColorType::Rgb, ProfileType::Device,
       IccError::profile_load_failed("No such file or directory (os error 2)", ProfileType::Device)},
      {dir / "empty.icc", ColorType::Cmyk, ProfileType::Source,
       IccError::profile_load_failed("other error", ProfileType::Source)},
      {dir / "junk.icc", ColorType::Cmyk, ProfileType::Device,
       IccError::profile_load_failed("other error", ProfileType::Device)},
      // A failing path is not replaced by a built-in profile.
      {dir.path(), ColorType::Rgb, ProfileType::Source,
       IccError::profile_load_failed("Is a directory (os error 21)", ProfileType::Source)},
  };
  for (const auto& f : failures) {
    auto r = icc::load_profile_with_fallback(f.path, f.type, f.role);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), f.want.kind());
    EXPECT_EQ(r.error().profile_type(), f.want.profile_type());
    // Rows whose expected error carries no text are compared by kind and role alone.
    if (!f.want.text().empty()) {
      EXPECT_EQ(r.error().text(), f.want.text());
    }
  }
}

TEST(ImagingIcc, WrongColourSpaceIsRefusedByTheTransform) {
  TempDir dir;
  write_file(dir / "srgb.icc", srgb_profile());
  write_file(dir / "lab.icc", lab_profile());
  // The caller declares four-channel CMYK pixels but the source profile describes three-channel
  // RGB. The profile itself loads, so the refusal comes from transform creation and carries the
  // Little CMS text.
  const auto e1 = icc::get_transform(ColorType::Cmyk, dir / "srgb.icc", ColorType::Cmyk, std::nullopt);
  ASSERT_FALSE(e1);
  EXPECT_EQ(e1.error().message(), std::string("Failed to create ICC transformation: ") + kLcmsText);
  const auto e2 = icc::get_transform16(ColorType::Cmyk16, std::nullopt, ColorType::Cmyk16, dir / "lab.icc");
  ASSERT_FALSE(e2);
  EXPECT_EQ(e2.error().kind(), IccError::Kind::TransformationCreationFailed);
  // Gray has no built-in profile, so this fails while choosing the profile, before a transform is
  // attempted, and the kind differs from the cases above.
  EXPECT_EQ(icc::get_transform(ColorType::Gray, std::nullopt, ColorType::Cmyk, std::nullopt).error().kind(),
            IccError::Kind::InvalidColorSpace);

  Image img = Image::from_vec_cmyk(2, 2, Samples8(16, 40), 72, 72).value();
  const auto st = img.apply_icc(dir / "srgb.icc", std::nullopt);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().diagnostic(), std::string("TransformationCreationFailed(\"Could not create the object.\\nThe "
                                                 "reason is not known, but it's usually caused by wrong input "
                                                 "parameters.\")"));
  EXPECT_EQ(std::get<Samples8>(img.data), Samples8(16, 40)) << "a failed conversion leaves the samples";

  // The source falls back to a built-in profile and the output path fails, so the error must name
  // Device for the caller to know which of the two was bad.
  const auto missing = img.apply_icc(std::nullopt, dir / "nope.icc");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().diagnostic(), "ProfileLoadFailed(\"No such file or directory (os error 2)\", Device)");
}

TEST(ImagingIcc, RunsAreNeverEmptyNorTiny) {
  EXPECT_EQ(icc::run_length(0, 8), 0u);
  // The sizes include one pixel below the 8192 minimum and one count too large for 32 bits; zero
  // workers must be accepted as well.
  for (std::size_t pixels : {std::size_t{1}, std::size_t{2}, std::size_t{100}, std::size_t{8191}, std::size_t{400000},
                             std::size_t{1} << 34}) {
    for (std::size_t workers : {std::size_t{0}, std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{256}}) {
      const std::size_t len = icc::run_length(pixels, workers);
      EXPECT_GE(len, 1u);
      EXPECT_LE(len, pixels);
      // Little CMS takes its pixel count as a 32-bit number, so a longer run would be cut short by
      // the cast.
      EXPECT_LT(len, std::size_t{UINT32_MAX});
      // Dividing 400000 pixels evenly among 256 workers would give about 1562 each, so the length
      // has to be raised to at least 8192. With 8191 pixels the minimum cannot be met and the
      // whole image is one run.
      EXPECT_TRUE(len >= 8192 || len == pixels) << pixels << " " << workers;
    }
  }
}

// Every conversion gives the same samples for any thread count and image shape.
TEST(ImagingIcc, ConversionsAreIdenticalForEveryThreadCount) {
  // Column, row and block shapes show that the split does not depend on row boundaries; 3 x 1 is
  // too small to split at all.
  const struct { std::uint32_t w, h; } shapes[] = {{1, 20000}, {20000, 1}, {100, 4000}, {3, 1}};
  for (const auto& s : shapes) {
    const Bytes rgb = noise(static_cast<std::size_t>(s.w) * s.h * 3, s.w * 7 + s.h);
    // Returns five outputs in a fixed order: loaded ink, its preview, converted 8-bit ink,
    // converted 16-bit ink and the 16-bit preview. Work inside the arena uses at most the given
    // number of threads, and the noise seeds depend on the shape alone, so runs can be compared
    // directly.
    const auto run = [&](int threads) {
      tbb::task_arena arena(threads);
      std::vector<Bytes> out;
      arena.execute([&] {
        Image img = Image::from_vec_rgb(s.w, s.h, rgb, 72, 72, std::nullopt).value();
        const auto bytes = [](const Samples8& v) { return Bytes(v.begin(), v.end()); };
        // Copied before apply_icc, which overwrites the image's samples in place.
        out.push_back(bytes(std::get<Samples8>(img.data)));
        out.push_back(img.to_rgb().value());
        const auto n16 = noise16(static_cast<std::size_t>(s.w) * s.h * 4, s.h);
        Image img16 = Image::from_vec_cmyk16(s.w, s.h, Samples16(n16.begin(), n16.end()), 72, 72).value();
        EXPECT_TRUE(img.apply_icc(std::nullopt, std::nullopt));
        EXPECT_TRUE(img16.apply_icc(std::nullopt, std::nullopt));
        out.push_back(bytes(std::get<Samples8>(img.data)));
        const auto& d16 = std::get<Samples16>(img16.data);
        out.emplace_back(reinterpret_cast<const std::uint8_t*>(d16.data()),
                         reinterpret_cast<const std::uint8_t*>(d16.data() + d16.size()));
        out.push_back(img16.to_rgb().value());
      });
      return out;
    };
    const auto one = run(1);
    // Loading turns RGB into CMYK, hence four samples per pixel in the first output, while the
    // preview in the second has three.
    EXPECT_EQ(one[0].size(), static_cast<std::size_t>(s.w) * s.h * 4);
    EXPECT_EQ(one[1].size(), static_cast<std::size_t>(s.w) * s.h * 3);
    EXPECT_EQ(run(3), one) << s.w << "x" << s.h;
    EXPECT_EQ(run(8), one) << s.w << "x" << s.h;
  }
}

// Colours that repeat (runs of one colour such as white margins, a palette of more colours than
// the conversion keeps results for, the all-zero pixel every kept slot starts with) convert to
// exactly what Little CMS gives for them with no cache at all, in any split over threads.
TEST(ImagingIcc, RepeatedColoursConvertAsWithoutAnyCache) {
  std::vector<std::pair<const char*, Bytes>> images;
  {
    Bytes runs;
    // Neighbouring equal entries join into one stretch of 10000 pixels. The colours ending in 90
    // and 91 differ in one channel, so a lookup that ignored the last byte would return the wrong
    // result.
    const Bytes colours[] = {{0, 0, 0, 0},         {0, 0, 0, 0}, {12, 200, 7, 90}, {12, 200, 7, 90},
                             {255, 255, 255, 255}, {0, 0, 0, 0}, {12, 200, 7, 91}, {12, 200, 7, 90}};
    for (const Bytes& c : colours)
      for (int i = 0; i < 5000; ++i) runs.insert(runs.end(), c.begin(), c.end());
    images.emplace_back("runs", std::move(runs));
  }
  {
    // 150 000 colours drawn again and again: many share a kept slot and push each other out.
    const Bytes palette = noise(150000 * 4, 5);
    const Bytes picks = noise(400000 * 3, 6);
    Bytes drawn;
    for (std::size_t i = 0; i < 400000; ++i) {
      // Three noise bytes form a 24-bit number, 0 to 16777215, reduced to a palette index. One or
      // two bytes could not reach all 150000 colours.
      const std::size_t at = (picks[3 * i] | picks[3 * i + 1] << 8 | picks[3 * i + 2] << 16) % 150000;
      drawn.insert(drawn.end(), palette.begin() + 4 * at, palette.begin() + 4 * at + 4);
      // Scatters all-zero pixels among the others, starting right after the first, so that a slot
      // never filled could be mistaken for a stored zero colour.
      if (i % 97 == 0) drawn.insert(drawn.end(), {0, 0, 0, 0});
    }
    images.emplace_back("palette", std::move(drawn));
  }
  auto in = icc::load_profile_with_fallback(std::nullopt, ColorType::Cmyk, ProfileType::Source);
  auto cmyk_out = icc::load_profile_with_fallback(std::nullopt, ColorType::Cmyk, ProfileType::Device);
  auto rgb_out = icc::load_profile_with_fallback(std::nullopt, ColorType::Rgb, ProfileType::Device);
  ASSERT_TRUE(in && cmyk_out && rgb_out);
  // The out handle is borrowed from cmyk_out or rgb_out, which must stay alive while the reference
  // transform is created; bytes is the output size of one pixel.
  struct Conversion {
    const char* name;
    cmsHPROFILE out;
    cmsUInt32Number format;
    std::size_t bytes;
    kv::Result<icc::Transform, IccError> transform;
  };
  Conversion conversions[] = {
      {"cmyk to cmyk", cmyk_out->get(), TYPE_CMYK_8, 4,
       icc::get_transform(ColorType::Cmyk, std::nullopt, ColorType::Cmyk, std::nullopt)},
      {"cmyk to rgb", rgb_out->get(), TYPE_RGB_8, 3,
       icc::get_transform_rgb(ColorType::Cmyk, std::nullopt, ColorType::Rgb, std::nullopt)},
  };
  for (auto& c : conversions) {
    ASSERT_TRUE(c.transform) << c.name;
    // The reference runs without Little CMS's own cache and in a single call, so any difference
    // must come from the splitting or the kept results in convert_in_runs.
    cmsHTRANSFORM plain =
        cmsCreateTransformTHR(nullptr, in->get(), TYPE_CMYK_8, c.out, c.format, INTENT_PERCEPTUAL, cmsFLAGS_NOCACHE);
    ASSERT_NE(plain, nullptr);
    for (const auto& entry : images) {
      const char* image = entry.first;
      const Bytes& cmyk = entry.second;
      const std::size_t pixels = cmyk.size() / 4;
      Bytes uncached(pixels * c.bytes);
      cmsDoTransform(plain, cmyk.data(), uncached.data(), static_cast<cmsUInt32Number>(pixels));
      for (int threads : {1, 3, 8}) {
        tbb::task_arena arena(threads);
        Bytes got(pixels * c.bytes);
        arena.execute([&] { icc::convert_in_runs(*c.transform, cmyk.data(), got.data(), pixels); });
        EXPECT_EQ(got, uncached) << c.name << ", " << image << ", " << threads << " threads";
        // In-place conversion needs input and output pixels of equal size. With three output
        // bytes, a run starting at pixel 8192 would write from byte 24576, inside the input of the
        // run before it, which ends at byte 32768.
        if (c.bytes == 4) {  // in place, as processing converts
          Bytes same = cmyk;
          arena.execute([&] { icc::convert_in_runs(*c.transform, same.data(), same.data(), pixels); });
          EXPECT_EQ(same, uncached) << c.name << ", " << image << " in place, " << threads << " threads";
        }
      }
    }
    cmsDeleteTransform(plain);
  }
}

TEST(ImagingIcc, LoadConversionMapsWhiteToNoInkAndBlackToInk) {
  const Bytes rgb = {255, 255, 255, 0, 0, 0};
  Image img = Image::from_vec_rgb(2, 1, rgb, 72, 72, std::nullopt).value();
  const auto& d = std::get<Samples8>(img.data);
  for (int c = 0; c < 4; ++c) EXPECT_LE(d[c], 3) << "white channel " << c;
  // Two full channels give at most 510, so a sum above 600 needs ink in at least three.
  EXPECT_GT(d[4] + d[5] + d[6] + d[7], 600) << "black carries heavy ink";
  EXPECT_GT(d[7], 200) << "black carries key";
  // The preview brings them back near white and black.
  const Bytes back = img.to_rgb().value();
  // Indexes 0 and 3 are the red samples of the white and the black pixel. The bounds are loose
  // because the trip through CMYK is not exact.
  EXPECT_GE(back[0], 240);
  EXPECT_LE(back[3], 40);
}

TEST(ImagingIcc, ApplyIccKeepsAlphaSizeAndType) {
  Bytes cmyka = noise(6 * 5, 3);
  Image img = Image::from_vec_cmyka(3, 2, cmyka, 150, 300).value();
  // Held as a copy, since a reference would follow the image through apply_icc and the comparison
  // would prove nothing.
  const auto alpha_before = std::get<Samples8>(*img.alpha);
  ASSERT_TRUE(img.apply_icc(std::nullopt, std::nullopt));
  EXPECT_EQ(std::get<Samples8>(*img.alpha), alpha_before);
  EXPECT_EQ(img.color_type, ColorType::Cmyka);
  EXPECT_EQ(img.width, 3u);
  EXPECT_EQ(img.x_dpi, 150u);
  EXPECT_EQ(img.y_dpi, 300u);
  EXPECT_EQ(std::get<Samples8>(img.data).size(), 24u);
}

}  // namespace
}  // namespace kv::test
