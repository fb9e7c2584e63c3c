/*
 * Turns millimetre lengths, volumes, temperatures, percentages and byte counts into display text,
 * and converts between entered numbers, millimetres and micrometres. Locale-aware texts pick their
 * locale through localeFor and get their digits from formatGroupedDecimal, which sets the grouping
 * and the digit system. Resolution, volume and temperature go through QString::number instead, so
 * they look the same in every language. Millimetres are the common unit: a length is divided down
 * for display, and an entry is multiplied up before it is used. The functions share no mutable
 * state and can be called in any order.
 */
#include "foundation/units.h"

#include "foundation/bidi_text.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kv {
namespace {

// The locale of a locale text; a text the formatter does not know formats as English.
QLocale localeFor(const QString& localeText) {
  // QLocale falls back to the C locale for a name it cannot match, so testing for C is how an
  // unknown text is noticed. A blank text is tested separately and also ends up as English.
  QLocale locale(localeText);
  if (locale.language() == QLocale::C || localeText.trimmed().isEmpty())
    return QLocale(QLocale::English, QLocale::UnitedStates);
  locale.setNumberOptions(QLocale::DefaultNumberOptions);
  return locale;
}

// Takes a double so that whole feet and inches need no cast; zero decimals leaves just the grouped
// integer.
QString formatInteger(const QLocale& locale, double value) { return formatGroupedDecimal(locale, value, 0); }

// Splits a length into feet, whole inches and a reduced fraction. For 1000 mm: 39.37 inches give 3
// feet and 3.37 inches; 0.37 * 16 rounds to 6, and 6/16 reduces to 3/8, so the text is 3 ' 3 3/8".
// The input must be finite and not negative, which formatFeetInches ensures before calling.
QString feetInchesOfNonNegative(const QLocale& locale, bool precise, double millimetres) {
  const double inches = millimetres / kMillimetresPerInch;
  const double feet = std::floor(inches / kInchesPerFoot);
  double rest = std::fmod(inches, kInchesPerFoot);
  if (rest < 0) rest += kInchesPerFoot;
  if (rest >= kInchesPerFoot) rest = 0;
  const double whole = std::floor(rest);
  // Both denominators are powers of two, so a reduced fraction is always one found on an inch
  // rule: halves, quarters, eighths and so on.
  int denominator = precise ? 256 : 16;
  int numerator = static_cast<int>(std::round((rest - whole) * denominator));
  // Counting down from the numerator makes the first common divisor the greatest one, so a single
  // division fully reduces the fraction. A numerator of 0 or 1 skips the loop.
  for (int divisor = numerator; divisor >= 2; --divisor) {
    if (numerator % divisor == 0 && denominator % divisor == 0) {
      numerator /= divisor;
      denominator /= divisor;
      break;
    }
  }
  const QString inchMark = QStringLiteral("\"");
  const QString feetText = feet != 0 ? formatInteger(locale, feet) + QStringLiteral(" ' ") : QString();
  // Only a fraction that rounded up to a full inch (16/16 or 256/256) reduces to a denominator of
  // 1; a numerator of 0 leaves it at 16 or 256. That inch is carried into the whole inches.
  if (denominator == 1) {
    if (whole != 11) return feetText + formatInteger(locale, whole + 1) + inchMark;
    // Eleven inches plus the carried one make a foot: 11.99 inches reads 1 ' 0" and not 12".
    return formatInteger(locale, feet + 1) + QStringLiteral(" ' 0") + inchMark;
  }
  if (numerator != 0) {
    QString text = feetText;
    // Zero whole inches are left out beside a fraction, so half an inch reads 1/2" and not 0 1/2".
    if (whole != 0) text += formatInteger(locale, whole) + QLatin1Char(' ');
    return text + QString::number(numerator) + QLatin1Char('/') + QString::number(denominator) + inchMark;
  }
  return feetText + formatInteger(locale, whole) + inchMark;
}

}  // namespace

// Expects decimals to be zero or more; formatDecimal and formatPercent clamp it before calling.
QString formatGroupedDecimal(const QLocale& locale, double value, int decimals) {
  // The locale's own grouping would leave four-digit numbers ungrouped in some languages (es,
  // pl) and mis-group larger ones: only its separators are taken, the groups are always three.
  QLocale plain = locale;
  // Without the locale's own separators the integer part is one unbroken run of digits, which the
  // grouping loop below relies on.
  plain.setNumberOptions(QLocale::OmitGroupSeparator);
  QString text = plain.toString(value, 'f', decimals);
  // A value that rounds to zero shows no sign. Decided on the number: some locales do not read
  // their own negative texts back, which took the sign off every negative value there.
  if (text.startsWith(plain.negativeSign()) && std::round(std::abs(value) * std::pow(10.0, decimals)) == 0.0)
    text.remove(0, plain.negativeSign().size());
  // Infinity and NaN have no integer digits to group, so they leave before the search for the
  // decimal point.
  if (!std::isfinite(value)) return bidi::latinDigits(text);
  qsizetype end = decimals > 0 ? text.lastIndexOf(plain.decimalPoint()) : text.size();
  if (end < 0) end = text.size();
  // Walking back over digits stops at a minus sign, so no separator can land between the sign and
  // the first digit.
  qsizetype begin = end;
  while (begin > 0 && text.at(begin - 1).isDigit()) --begin;
  const QString separator = plain.groupSeparator();
  // Separators go in from right to left, so an insertion does not shift the positions still to
  // come. 1234567.89 has its integer end at 7: inserting at 4 and then at 1 gives 1,234,567.89.
  // The strict comparison keeps a separator from leading the number, as in 123.
  for (qsizetype at = end - 3; at > begin; at -= 3) text.insert(at, separator);
  // One digit system on every screen: the texts insert their numbers as plain digits.
  return bidi::latinDigits(text);
}

QString formatDecimal(const QString& localeText, double value, int decimals) {
  return formatGroupedDecimal(localeFor(localeText), value, std::max(0, decimals));
}

QString labelWithColon(const QString& label) { return label + QLatin1Char(':'); }

// Millimetres leave the switch for the final return, which also answers for a value outside the
// enum.
QString unitSign(Unit unit) {
  switch (unit) {
    case Unit::cm:
      return QStringLiteral("cm");
    case Unit::fractInch:
    case Unit::deimalInch:
      return QStringLiteral("\"");
    case Unit::mm:
      break;
  }
  return QStringLiteral("mm");
}

// The sign is written once, after the height, so both texts must already be in the given unit.
QString formatSizePair(const QString& width, const QString& height, Unit unit, SizeJoin join) {
  const QString by = join == SizeJoin::tight ? QStringLiteral("x") : QStringLiteral(" x ");
  return width + by + height + QLatin1Char(' ') + unitSign(unit);
}

QString formatResolution(qint64 horizontal, qint64 vertical) {
  return QString::number(horizontal) + QLatin1Char('x') + QString::number(vertical);
}

QString formatMillilitreNumber(double millilitres) {
  if (!std::isfinite(millilitres)) return QStringLiteral("–");
  return QString::number(millilitres, 'f', 1);
}

// The dash for a value that is not finite stands alone, without the unit.
QString formatVolume(double millilitres) {
  if (!std::isfinite(millilitres)) return formatMillilitreNumber(millilitres);
  return formatMillilitreNumber(millilitres) + QStringLiteral(" ml");
}

QString formatTemperature(qint64 celsius, bool spaced) {
  return QString::number(celsius) + (spaced ? QStringLiteral(" ") : QString()) + QString::fromUtf16(kCelsiusSign);
}

// The value is already in percent: 75 gives 75%, and 12.5 with one decimal gives %12,5 in Turkish.
QString formatPercent(double percent, const QString& localeText, int decimals) {
  const QLocale locale = localeFor(localeText);
  const QString number = formatGroupedDecimal(locale, percent, std::max(0, decimals));
  // The sign follows the number at once, as in every table's texts ("{progress}%"), so a page's
  // percentages read as the progress texts beside them; Turkish puts it first, as its table does.
  switch (locale.language()) {
    case QLocale::Turkish:
      return QLatin1Char('%') + number;
    default:
      return number + QLatin1Char('%');
  }
}

QString unitText(Unit unit) {
  switch (unit) {
    case Unit::mm:
      return QStringLiteral("Unit.mm");
    case Unit::cm:
      return QStringLiteral("Unit.cm");
    case Unit::fractInch:
      return QStringLiteral("Unit.fractInch");
    case Unit::deimalInch:
      return QStringLiteral("Unit.deimalInch");
  }
  return {};
}

std::optional<Unit> unitFromIndex(int index) {
  // The range is checked before the cast, so a stored index outside the enum never becomes a Unit.
  // The bound is the last enumerator and has to grow with the enum.
  if (index < 0 || index > 3) return std::nullopt;
  return static_cast<Unit>(index);
}

// Asking for precision adds one decimal: 25.4 mm in centimetres is 2.5 cm, or 2.54 cm when
// precise.
QString formatLength(Unit unit, const QString& localeText, double millimetres, bool precise, bool noSuffix) {
  const QLocale locale = localeFor(localeText);
  QString number;
  QString suffix;
  switch (unit) {
    case Unit::mm:
      number = formatGroupedDecimal(locale, millimetres, precise ? 1 : 0);
      suffix = QStringLiteral(" mm");
      break;
    case Unit::cm:
      number = formatGroupedDecimal(locale, millimetres / kMillimetresPerCentimetre, precise ? 2 : 1);
      suffix = QStringLiteral(" cm");
      break;
    case Unit::deimalInch:
      number = formatGroupedDecimal(locale, millimetres / kMillimetresPerInch, precise ? 2 : 1);
      suffix = QStringLiteral(" inch");
      break;
    case Unit::fractInch:
      // The foot and inch marks are part of this form, so noSuffix has no effect on it.
      return formatFeetInches(localeText, precise, millimetres);
  }
  return noSuffix ? number : number + suffix;
}

QString formatFeetInches(const QString& localeText, bool precise, double millimetres) {
  const QLocale locale = localeFor(localeText);
  // The feet and inches arithmetic casts to int, which is undefined for NaN, so such values are
  // written out here.
  if (!std::isfinite(millimetres)) return locale.toString(millimetres);
  // A negative length reads as the negative of the same positive length.
  if (millimetres < 0) {
    const QString positive = feetInchesOfNonNegative(locale, precise, -millimetres);
    // A tiny negative length rounds to 0" and gets no sign. Comparing with that literal works in
    // every locale because the digits have already been made Latin.
    return positive == QStringLiteral("0\"") ? positive : QStringLiteral("-") + positive;
  }
  return feetInchesOfNonNegative(locale, precise, millimetres);
}

QString formatByteSize(double count) {
  // Written as a negated comparison so that NaN is caught along with zero and negative counts.
  if (!(count > 0)) return QStringLiteral("0");
  static const char* const units[] = {"B", "kB", "MB", "GB", "TB"};
  // The base-1024 logarithm, rounded down, is the unit's index: 1536 gives 1.08, so index 1 and
  // 1.5 kB.
  int index = static_cast<int>(std::floor(std::log(count) / std::log(1024.0)));
  // Below one byte stays in bytes; a petabyte and more stays in terabytes.
  index = std::clamp(index, 0, 4);
  const double value = count / std::pow(1024.0, index);
  const QLocale locale(QLocale::English, QLocale::UnitedStates);
  QString number = formatGroupedDecimal(locale, value, 1);
  // The fixed English locale guarantees the "." looked for here; 1024 bytes read 1 kB, not 1.0 kB.
  if (number.endsWith(QStringLiteral(".0"))) number.chop(2);
  return number + QLatin1Char(' ') + QLatin1String(units[index]);
}

double entryToMillimetres(Unit unit, double value) {
  switch (unit) {
    case Unit::mm:
      return value;
    case Unit::cm:
      return value * kMillimetresPerCentimetre;
    case Unit::fractInch:
    case Unit::deimalInch:
      return value * kMillimetresPerInch;
  }
  return value;
}

// The inverse of entryToMillimetres, so the two must use the same factors: 2.5 inches is 63.5 mm
// and comes back as 2.5.
double millimetresToEntry(Unit unit, double millimetres) {
  switch (unit) {
    case Unit::mm:
      return millimetres;
    case Unit::cm:
      return millimetres / kMillimetresPerCentimetre;
    case Unit::fractInch:
    case Unit::deimalInch:
      return millimetres / kMillimetresPerInch;
  }
  return millimetres;
}

std::optional<std::int64_t> millimetresToMicrometres(double millimetres) {
  if (!std::isfinite(millimetres)) return std::nullopt;
  const double micrometres = std::round(millimetres * 1000.0);
  constexpr double kTwoTo63 = 0x1p63;
  // The largest int64 has no exact double, so the test is against 2^63, the first value too large.
  // The lower test is strict because -2^63 itself fits. Casting a double outside the range would
  // be undefined, hence the saturation; a product that overflowed to infinity ends here too.
  if (micrometres >= kTwoTo63) return std::numeric_limits<std::int64_t>::max();
  if (micrometres < -kTwoTo63) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(micrometres);
}

}  // namespace kv
