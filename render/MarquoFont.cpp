#include "render/MarquoFont.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/SystemLog.h"
#include "render/TextCut.h"

namespace {

// One point is one pixel: 72 dots per inch.
constexpr int kDotsPerMeter72 = 2835;
// Far wider than anything the 10000 columns can show; keeps absurd texts from exhausting memory.
constexpr int kMaxStringImageWidth = 1 << 17;
constexpr int kMaxStringImageHeight = 4096;

bool haveGuiApplication() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

QString withoutFoundry(QString family) {
    // Qt answers "Family [Foundry]" when two foundries share a family name.
    const qsizetype bracket = family.indexOf(QLatin1String(" ["));
    if (bracket > 0 && family.endsWith(QLatin1Char(']'))) {
        family.truncate(bracket);
    }
    return family;
}

enum class Availability { Present, Missing, Unknown };

// fontconfig substitutes some family for any name, so only a matched family counts. The answer is
// cached for the process: fonts are checked on every font object's creation.
Availability familyAvailability(const QString& name) {
    if (name.isEmpty()) {
        return Availability::Missing;
    }
    if (!haveGuiApplication()) {
        return Availability::Unknown;
    }
    static std::mutex mutex;
    static QHash<QString, bool> known;
    std::lock_guard lock(mutex);
    const auto found = known.constFind(name);
    if (found != known.constEnd()) {
        return *found ? Availability::Present : Availability::Missing;
    }
    QFont font(name);
    const bool present = withoutFoundry(QFontInfo(font).family()).compare(name, Qt::CaseInsensitive) == 0;
    known.insert(name, present);
    return present ? Availability::Present : Availability::Missing;
}

// Without a font the text is drawn in the platform's default font and size: here IPA Mincho at
// the board's own height. The desktop's font size (9 pt on the offscreen platform) would leave
// about half the rows to be stretched and the default board text visibly coarse.
QFont fallbackFont() {
    QFont font = familyAvailability(QString::fromLatin1(MarquoFont::kFallbackFamily)) == Availability::Present
                     ? QFont(QString::fromLatin1(MarquoFont::kFallbackFamily))
                     : QGuiApplication::font();
    font.setPointSizeF(MarquoFont::kFallbackSize);
    return font;
}

}  // namespace

MarquoFont::MarquoFont() : m_fontName(QString::fromLatin1(kDefaultFontName)) {}

MarquoFont::MarquoFont(const QString& name, float bold, float italic, float expansion, bool useFontx)
    : m_fontName(name), m_bold(bold), m_italic(italic), m_expansion(expansion), m_useFontx(useFontx) {}

MarquoFont::~MarquoFont() = default;

void MarquoFont::setFontName(const QString& name) {
    m_fontName = name;
}

QString MarquoFont::fontName() const {
    return familyAvailability(m_fontName) == Availability::Missing ? QString() : m_fontName;
}

void MarquoFont::setSize(float size) {
    // The font is made from name and size at each render, so the name carries over by itself.
    m_size = size;
}

void MarquoFont::setRotation(bool rotation) {
    m_rotation = rotation;
    m_fontx.setRotation(rotation);
}

bool MarquoFont::isLit(const uchar* pixel, int bytesPerPixel) const {
    uchar samples = 0;
    for (int i = 0; i < bytesPerPixel; ++i) {
        samples |= pixel[i];
    }
    return samples > m_boarder;
}

MarquoFont::HeightRange MarquoFont::heightRangeWithImage(const QImage& image) {
    switch (image.format()) {
        case QImage::Format_ARGB32_Premultiplied:
        case QImage::Format_ARGB32:
        case QImage::Format_RGBA8888:
        case QImage::Format_RGBA8888_Premultiplied:
        case QImage::Format_RGB888:
        case QImage::Format_Alpha8:
        case QImage::Format_Grayscale8:
        case QImage::Format_Invalid:
            m_imageRep = image;
            break;
        default:
            // Only real samples count: the filler byte of a 32-bit opaque format would light every pixel.
            m_imageRep = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied
                                                                       : QImage::Format_RGB888);
            break;
    }
    const int bytesPerPixel = std::max(m_imageRep.depth() / 8, 1);
    int first = -1;
    int last = 0;
    for (int y = 0; y < m_imageRep.height(); ++y) {
        const uchar* line = m_imageRep.constScanLine(y);
        for (int x = 0; x < m_imageRep.width(); ++x) {
            if (isLit(line + x * bytesPerPixel, bytesPerPixel)) {
                if (first < 0) {
                    first = y;
                }
                last = y;
                break;
            }
        }
    }
    return {std::max(m_imageRep.height() - last, 0), last - first};
}

bool MarquoFont::drawStringImage(const QString& string) {
    const QString name = fontName();
    const bool haveFont = !name.isNull();
    QFont font = haveFont ? QFont(name) : fallbackFont();
    if (haveFont) {
        font.setPointSizeF(m_size > 0.0f && std::isfinite(m_size) ? m_size : kDefaultSize);
    }
    font.setStyleStrategy(QFont::NoAntialias);
    // Without a font the attributes stay empty: no expansion, obliqueness or stroke either.
    const double factor = haveFont ? std::exp(static_cast<double>(m_expansion)) : 1.0;
    const double skew = haveFont ? m_italic : 0.0;
    const double stroke = haveFont ? m_bold : 0.0;

    // Measuring against a 72-dpi image makes one point one pixel.
    QImage probe(1, 1, QImage::Format_ARGB32_Premultiplied);
    probe.setDotsPerMeterX(kDotsPerMeter72);
    probe.setDotsPerMeterY(kDotsPerMeter72);
    const QFontMetricsF metrics(font, &probe);
    const double height = std::ceil(metrics.height());
    // The ink, at most a line high, is scaled to 16 rows and cut at maxWidth columns: nothing
    // drawn past this width reaches the board. The slack keeps a glyph that leans or overhangs
    // at the cut as it is in the whole text.
    const double shownWidth =
        static_cast<double>(maxWidth) * height / maxHeight + (2.0 + std::abs(skew)) * height;
    const TextCut::Part shown = TextCut::reaching(string, metrics, factor, shownWidth);
    // Capped while still floating point: a large expansion gives a width no int holds (e^18
    // times a line of text), or infinity.
    const double advance = shown.advance;
    double width = advance > 0.0 ? std::ceil(advance * factor) : 0.0;
    if (std::isnan(width) || !std::isfinite(height) || height > kMaxStringImageHeight) {
        SystemLog::write(QStringLiteral("MarquoFont::bitmapWithString: string image too large"));
        return false;
    }
    if (width > kMaxStringImageWidth) {
        SystemLog::write(QStringLiteral("MarquoFont::bitmapWithString: string cut to %1 pixels")
                             .arg(kMaxStringImageWidth));
        width = kMaxStringImageWidth;
    }
    const int imageWidth = static_cast<int>(std::max(width, 0.0));
    const int imageHeight = static_cast<int>(std::max(height, 0.0));
    if (imageWidth == 0 || imageHeight == 0) {
        m_strImage = QImage();
        return true;
    }

    m_strImage = QImage(imageWidth, imageHeight, QImage::Format_ARGB32_Premultiplied);
    if (m_strImage.isNull()) {
        SystemLog::write(QStringLiteral("MarquoFont::bitmapWithString: no memory for the string image"));
        return false;
    }
    m_strImage.setDotsPerMeterX(kDotsPerMeter72);
    m_strImage.setDotsPerMeterY(kDotsPerMeter72);
    m_strImage.fill(Qt::transparent);

    QPainter painter(&m_strImage);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    QTransform transform;
    transform.translate(0.0, metrics.ascent());
    // A glyph stretched past the image's width shows only its left edge whatever the factor; the
    // cap keeps the painter's coordinates finite.
    transform.scale(std::min(factor, static_cast<double>(kMaxStringImageWidth)), 1.0);
    transform.shear(-skew, 0.0);
    painter.setTransform(transform);
    painter.setFont(font);
    painter.setPen(Qt::black);

    QPainterPath outline;
    QPen strokePen(Qt::black);
    if (stroke != 0.0) {
        // Resolved for the 72-dpi image, as drawText is; a plain font would give a path at screen dpi.
        outline.addText(QPointF(0.0, 0.0), QFont(font, &m_strImage), shown.text);
        strokePen.setWidthF(std::abs(stroke) / 100.0 * font.pointSizeF());
    }
    // Drawn twice: where anti-aliasing stays on, the second pass darkens the glyph edges.
    for (int pass = 0; pass < 2; ++pass) {
        if (stroke == 0.0) {
            painter.drawText(QPointF(0.0, 0.0), shown.text);
            continue;
        }
        // A positive stroke width outlines the glyphs; a negative one fills and outlines them.
        if (stroke < 0.0) {
            painter.fillPath(outline, Qt::black);
        }
        painter.strokePath(outline, strokePen);
    }
    return true;
}

const MarquoBitmap& MarquoFont::bitmapWithString(const QString& string) {
    if (m_useFontx) {
        m_fontxBitmap = m_fontx.bitmapWithString(string);
        if (!m_fontxBitmap) {
            m_fontxBitmap = std::make_unique<MarquoBitmap>();
        }
        return *m_fontxBitmap;
    }
    if (!haveGuiApplication()) {
        SystemLog::write(
            QStringLiteral("MarquoFont::bitmapWithString: no QGuiApplication for the system font"));
        setWidth(0);
        setHeight(maxHeight);
        return *this;
    }
    if (!drawStringImage(string)) {
        setWidth(0);
        setHeight(maxHeight);
        return *this;
    }
    return bitmapWithStringImage(m_strImage);
}

const MarquoBitmap& MarquoFont::bitmapWithStringImage(const QImage& image) {
    const HeightRange range = heightRangeWithImage(image);
    const double stringWidth = image.width();
    const int imageHeight = image.height();
    setHeight(maxHeight);
    // Ink in one row only leaves no rows to scale.
    if (range.length <= 0) {
        setWidth(0);
        return *this;
    }
    double target = std::trunc(16.0 * stringWidth / range.length);
    double source = stringWidth;
    if (target > maxWidth) {
        SystemLog::write(QStringLiteral("Width of bitimage is over limit."));
        // Exactly the scale 16 / N, not the one rounded to the whole line's columns: the columns
        // shown do not change with how far the text runs on past them.
        source = static_cast<double>(maxWidth) * range.length / maxHeight;
        target = maxWidth;
    }
    const int columns = static_cast<int>(target);
    setWidth(columns);
    if (columns == 0) {
        return *this;
    }

    m_bitImage = QImage(columns, maxHeight, QImage::Format_ARGB32_Premultiplied);
    m_bitImage.fill(Qt::transparent);
    // Upward location L and length N are image rows H - L - N to H - L from the top.
    const QRectF sourceRect(0.0, imageHeight - range.location - range.length, source, range.length);
    if (sourceRect.bottom() > 0.0) {
        QPainter painter(&m_bitImage);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.setOpacity(1.0);
        painter.drawImage(QRectF(0.0, 0.0, columns, maxHeight), image, sourceRect);
    }

    m_imageRep = m_bitImage;
    for (int r = 0; r < maxHeight; ++r) {
        const uchar* line = m_bitImage.constScanLine(r);
        for (int c = 0; c < columns; ++c) {
            bitmap[c][r] = isLit(line + c * 4, 4) ? 1 : 0;
        }
    }
    return *this;
}
