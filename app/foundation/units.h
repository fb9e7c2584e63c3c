#pragma once
// Length units and the text forms of lengths and file sizes.
#include <QString>

#include <cstdint>
#include <optional>

class QLocale;

namespace kv {

// The index is what the settings store keeps under "unit".
enum class Unit { mm = 0, cm = 1, fractInch = 2, deimalInch = 3 };
inline constexpr int kUnitCount = 4;

inline constexpr double kMillimetresPerInch = 25.4;
inline constexpr double kInchesPerFoot = 12.0;
inline constexpr double kMillimetresPerCentimetre = 10.0;

// "Unit." followed by the value's name.
QString unitText(Unit unit);
std::optional<Unit> unitFromIndex(int index);

// `value` rounded to `decimals` places with the separators of `locale` and its integer digits
// in groups of three ("###,##0.00"), whatever grouping the locale itself would use.
QString formatGroupedDecimal(const QLocale& locale, double value, int decimals);

// `value` with `decimals` places, grouped as above, in the locale of a locale text (English where
// the formatter does not know it): "72,00" in de, "1 250,5" in fr.
QString formatDecimal(const QString& localeText, double value, int decimals);

// A label and its colon, alike in every language ("Distance:", also in French). A value on the
// same line follows after a blank.
QString labelWithColon(const QString& label);

// The sign after a length's number: "mm", "cm", or the inch sign (") for both inch units.
QString unitSign(Unit unit);

// A width and a height already formatted, with the unit's sign: tight "1,000x750 mm" where a
// line packs several values, spaced "1,000 x 750 mm" where the size stands alone.
enum class SizeJoin { tight, spaced };
QString formatSizePair(const QString& width, const QString& height, Unit unit, SizeJoin join);

// A resolution as the printer counts its dots, horizontal by vertical: "600x720", plain digits.
QString formatResolution(qint64 horizontal, qint64 vertical);

// An ink volume in millilitres, the same in every language: one decimal, "." as the decimal
// point, no grouping ("4.7"); "–" for a volume that is not a number. With its unit: "4.7 ml".
QString formatMillilitreNumber(double millilitres);
QString formatVolume(double millilitres);

// Degrees Celsius, the sign joined to the number ("48°C") or apart ("48 °C").
inline constexpr char16_t kCelsiusSign[] = u"°C";
QString formatTemperature(qint64 celsius, bool spaced = false);

// A length in millimetres in the given unit, with the locale's separators.
QString formatLength(Unit unit, const QString& localeText, double millimetres, bool precise = false,
                     bool noSuffix = false);
// Feet and inches with a fraction of 1/16 inch (1/256 when precise), e.g. 3 ' 3 3/8".
QString formatFeetInches(const QString& localeText, bool precise, double millimetres);
// A span of whole seconds spelled out in the language of the locale text's first two letters
// (English where it has no words): weeks, days, hours, minutes and seconds, largest first,
// every unit of value 0 left out, each as the number, the language's spacer and its word for
// that number, joined by single spaces. Zero reads "0" and the word for seconds. Without seconds
// the seconds are dropped, and a span under a minute reads "0" and the word for minutes.
// Negative spans read as zero. Arabic writes two of a unit as its dual alone ("دقيقتان"), which
// says the number itself.
QString formatDuration(std::int64_t seconds, const QString& localeText, bool withSeconds = true);

// A percentage with the locale's separators and its place for the sign: "75%" (en, ja, ...),
// "75 %" with a no-break space (de, fr, es, cs), "%75" (tr); Latin digits everywhere.
QString formatPercent(double percent, const QString& localeText, int decimals = 0);

// "1.5 kB": at most one decimal, units B to TB.
QString formatByteSize(double count);

// An entered number in the given unit, as millimetres (both inch units take decimal inches).
double entryToMillimetres(Unit unit, double value);
// Millimetres as the number an entry field shows in the given unit.
double millimetresToEntry(Unit unit, double millimetres);
// Millimetres to micrometres for the printer: nearest integer, saturated to the 64-bit range;
// a value that is not finite gives nothing.
std::optional<std::int64_t> millimetresToMicrometres(double millimetres);

}  // namespace kv
