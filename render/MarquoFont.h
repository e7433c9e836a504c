#pragma once

#include <QImage>
#include <QString>
#include <memory>

#include "render/MarquoBitmap.h"
#include "render/MarquoFontx.h"

// Turns a text into 16 rows of dots, either with a system font (drawn offscreen, the inked rows cut
// out and scaled to 16 rows, every pixel thresholded) or with the FONTX2 renderer it owns. The
// system-font path needs a QGuiApplication (the offscreen platform is enough). One object is never
// rendered from two threads at once.
class MarquoFont : public MarquoBitmap {
public:
    // A vertical range of an image in upward coordinates (from the bottom edge).
    struct HeightRange {
        int location = 0;
        int length = 0;
        bool operator==(const HeightRange&) const = default;
    };

    static constexpr const char* kDefaultFontName = "HiraMinPro-W3";
    static constexpr float kDefaultSize = 16.0f;
    static constexpr int kDefaultBoarder = 72;
    // What a font name the system lacks draws with.
    static constexpr const char* kFallbackFamily = "IPAMincho";
    static constexpr float kFallbackSize = 16.0f;  // the platform default size of the fallback

    MarquoFont();
    MarquoFont(const QString& name, float bold, float italic, float expansion, bool useFontx);
    ~MarquoFont() override;
    MarquoFont(const MarquoFont&) = delete;
    MarquoFont& operator=(const MarquoFont&) = delete;

    // The font becomes the named one at the current size; a name the system lacks means no font.
    void setFontName(const QString& name);
    // The current font's name, or a null string when there is no font. Without a QGuiApplication
    // the name cannot be checked and is answered as stored.
    QString fontName() const;

    void setSize(float size);  // keeps the font name
    float size() const { return m_size; }
    float bold() const { return m_bold; }  // stroke width in % of the point size; > 0 outlines only
    void setBold(float bold) { m_bold = bold; }
    float italic() const { return m_italic; }  // obliqueness (skew)
    void setItalic(float italic) { m_italic = italic; }
    float expansion() const { return m_expansion; }  // ln of the width factor
    void setExpansion(float expansion) { m_expansion = expansion; }
    int boarder() const { return m_boarder; }  // a pixel is lit when its OR-ed samples exceed this
    void setBoarder(int boarder) { m_boarder = boarder; }
    bool useFontx() const { return m_useFontx; }
    void setUseFontx(bool useFontx) { m_useFontx = useFontx; }
    bool rotation() const { return m_rotation; }
    void setRotation(bool rotation);

    // Ink range: rows first (topmost lit) to last (bottommost lit) give location max(H - last, 0)
    // and length last - first; with no lit pixel first is -1 and last 0. Keeps the scanned buffer.
    HeightRange heightRangeWithImage(const QImage& image);

    // Renders the text. After a system-font render the answer is the receiver itself; after a
    // FONTX2 render it is a bitmap held by the receiver, whose own dots stay untouched. Either is
    // valid until the receiver renders again.
    const MarquoBitmap& bitmapWithString(const QString& string);
    // Steps after the drawing: cuts the ink rows of a drawn string image, scales them to 16 rows
    // and thresholds them into the receiver. Answers the receiver.
    const MarquoBitmap& bitmapWithStringImage(const QImage& image);

    // The working images of the last system-font render.
    const QImage& strImage() const { return m_strImage; }
    const QImage& bitImage() const { return m_bitImage; }
    const QImage& imageRep() const { return m_imageRep; }
    MarquoFontx& fontx() { return m_fontx; }

private:
    bool drawStringImage(const QString& string);
    bool isLit(const uchar* pixel, int bytesPerPixel) const;

    QString m_fontName;  // requested name; null when there is none
    float m_size = kDefaultSize;
    float m_bold = 0.0f;
    float m_italic = 0.0f;
    float m_expansion = 0.0f;
    int m_boarder = kDefaultBoarder;
    bool m_useFontx = true;
    bool m_rotation = false;
    MarquoFontx m_fontx;
    std::unique_ptr<MarquoBitmap> m_fontxBitmap;
    QImage m_strImage;
    QImage m_bitImage;
    QImage m_imageRep;
};
