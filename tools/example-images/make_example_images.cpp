// Draws the example images of the simulated printer's demo files and the korVane logo, so that
// the assets are the project's own:
//   make-example-images <assets folder>
// writes images/examples/{Chameleon,Fox,Strawberry Snail,Strawberry Snail_white}.jpg and
// images/3.0x/korVane_logo.png.
#include <QCoreApplication>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <iostream>

namespace {

// The size of the example pictures; the logo has its own.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// The gradient fill covers every pixel, which matters because a new QImage starts with undefined
// contents.
QImage canvas(QColor top, QColor bottom) {
  QImage image(kWidth, kHeight, QImage::Format_RGB32);
  QPainter p(&image);
  QLinearGradient sky(0, 0, 0, kHeight);
  sky.setColorAt(0, top);
  sky.setColorAt(1, bottom);
  p.fillRect(image.rect(), sky);
  return image;
}

// Shapes are painted back to front: later ones cover earlier ones, so the eye must follow the
// head.
QImage chameleon() {
  QImage image = canvas(QColor(0x1b5e20), QColor(0x81c784));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // A branch, a curled tail and a body in bands of colour.
  p.setPen(QPen(QColor(0x5d4037), 26, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(40, 470, 760, 420);
  QPainterPath tail;
  tail.moveTo(250, 400);
  tail.cubicTo(120, 420, 90, 300, 170, 290);
  tail.cubicTo(230, 285, 220, 350, 180, 345);
  p.setPen(QPen(QColor(0xf57f17), 30, Qt::SolidLine, Qt::RoundCap));
  // No brush is set yet, so the open curve is only stroked. With the skin brush already in place
  // its inside would be filled.
  p.drawPath(tail);
  // The gradient is placed in image coordinates, so body and head share one run of colour: green
  // at x = 425, and the last colour from x = 600 on.
  QLinearGradient skin(250, 0, 600, 0);
  skin.setColorAt(0, QColor(0xffb300));
  skin.setColorAt(0.5, QColor(0x43a047));
  skin.setColorAt(1, QColor(0x00acc1));
  p.setPen(Qt::NoPen);
  p.setBrush(skin);
  p.drawEllipse(QRectF(230, 280, 360, 150));
  p.drawEllipse(QRectF(540, 270, 150, 110));
  p.setBrush(Qt::white);
  p.drawEllipse(QRectF(610, 290, 40, 40));
  p.setBrush(Qt::black);
  p.drawEllipse(QRectF(625, 302, 16, 16));
  p.setPen(QPen(QColor(0x33691e), 14, Qt::SolidLine, Qt::RoundCap));
  // Each leg starts just inside the body's lower edge and ends on the branch.
  for (int x : {300, 380, 460, 520}) p.drawLine(x, 410, x - 10, 455);
  return image;
}

QImage fox() {
  QImage image = canvas(QColor(0xffe0b2), QColor(0x8d6e63));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xe65100));
  // The outline mirrors about x = 400: 220 and 580, 250 and 550, 340 and 460. Keep both sides in
  // step when moving a point.
  QPainterPath head;
  head.moveTo(400, 500);
  head.lineTo(220, 260);
  head.lineTo(250, 110);
  head.lineTo(340, 220);
  head.lineTo(460, 220);
  head.lineTo(550, 110);
  head.lineTo(580, 260);
  head.closeSubpath();
  p.drawPath(head);
  p.setBrush(QColor(0xfff3e0));
  QPainterPath cheeks;
  cheeks.moveTo(400, 500);
  cheeks.lineTo(250, 330);
  cheeks.lineTo(400, 380);
  cheeks.lineTo(550, 330);
  cheeks.closeSubpath();
  p.drawPath(cheeks);
  p.setBrush(QColor(0x212121));
  p.drawEllipse(QRectF(320, 280, 30, 30));
  p.drawEllipse(QRectF(450, 280, 30, 30));
  p.drawEllipse(QRectF(385, 470, 30, 24));
  return image;
}

// Draws the same body, shell and seeds in both variants, so the white layer lines up with the
// coloured picture; only the leaf is left out of it.
QImage snail(bool whiteLayer) {
  QImage image =
      whiteLayer ? QImage(kWidth, kHeight, QImage::Format_RGB32) : canvas(QColor(0xfce4ec), QColor(0xa5d6a7));
  if (whiteLayer) image.fill(Qt::black);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  const QColor shell = whiteLayer ? QColor(Qt::white) : QColor(0xd32f2f);
  const QColor body = whiteLayer ? QColor(0xbdbdbd) : QColor(0xffcc80);
  p.setBrush(body);
  p.drawRoundedRect(QRectF(150, 400, 520, 80), 40, 40);
  p.drawRect(QRectF(600, 300, 40, 120));
  p.setBrush(shell);
  p.drawEllipse(QRectF(230, 170, 300, 280));
  // Strawberry seeds on the shell (holes in the white layer).
  p.setBrush(whiteLayer ? QColor(Qt::black) : QColor(0xfff59d));
  // The seeds follow a spiral around the shell's centre (380, 310). The first sits at (400, 310);
  // the last has r = 20 + 23 * 5 = 135, less than the shell's half height of 140, so every centre
  // lies on the shell.
  for (int i = 0; i < 24; ++i) {
    const double a = i * 2.4;
    const double r = 20 + i * 5.0;
    p.drawEllipse(QPointF(380 + r * std::cos(a), 310 + r * std::sin(a)), 6, 9);
  }
  if (!whiteLayer) {
    p.setBrush(QColor(0x2e7d32));
    p.drawEllipse(QRectF(330, 150, 100, 40));
  }
  return image;
}

QImage logo() {
  QImage image(600, 180, QImage::Format_ARGB32);
  // Clears the undefined pixels; the PNG keeps this transparency around the plate and the
  // lettering.
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0xCEDC00));
  p.drawRoundedRect(QRectF(10, 20, 140, 140), 28, 28);
  p.setBrush(QColor(0x212121));
  // One outline holds the stem and both arms, mirrored about y = 90, which is also the middle of
  // the plate and of the text's rectangle.
  QPainterPath mark;
  mark.moveTo(45, 50);
  mark.lineTo(70, 50);
  mark.lineTo(70, 85);
  mark.lineTo(100, 50);
  mark.lineTo(128, 50);
  mark.lineTo(92, 90);
  mark.lineTo(128, 130);
  mark.lineTo(100, 130);
  mark.lineTo(70, 95);
  mark.lineTo(70, 130);
  mark.lineTo(45, 130);
  mark.closeSubpath();
  p.drawPath(mark);
  QFont font(QStringLiteral("DejaVu Sans"));
  // A pixel size keeps the lettering independent of the screen's resolution. Where the font is not
  // installed Qt substitutes another, which changes the result.
  font.setPixelSize(84);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x424242));
  p.drawText(QRectF(170, 20, 430, 140), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("korVane"));
  return image;
}

// A null format makes Qt choose it from the path's suffix. A folder that could not be created
// shows up as a failed save.
bool save(const QImage& image, const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  if (image.save(path, nullptr, 88)) return true;
  std::cerr << "cannot write " << path.toStdString() << "\n";
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Must be set before the application object is built, which loads the platform plugin; offscreen
  // lets the tool run without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: make-example-images <assets folder>\n";
    return 2;
  }
  const QString root = QString::fromLocal8Bit(argv[1]);
  bool ok = save(chameleon(), root + "/images/examples/Chameleon.jpg");
  // `ok` stands last so that save still runs after an earlier failure: every picture is attempted,
  // and one failure is enough for exit code 1.
  ok = save(fox(), root + "/images/examples/Fox.jpg") && ok;
  ok = save(snail(false), root + "/images/examples/Strawberry Snail.jpg") && ok;
  ok = save(snail(true), root + "/images/examples/Strawberry Snail_white.jpg") && ok;
  ok = save(logo(), root + "/images/3.0x/korVane_logo.png") && ok;
  return ok ? 0 : 1;
}
