/*
 * Measures and wraps report text with one font and its metrics, bound to a 1-by-1 image set to 96
 * dpi, so measurements do not depend on any screen or printer. Lines and Measure both split text
 * on its own line breaks and pass each line to Wrap. Wrap counts the pieces and, only when a list
 * is given, stores them, so Measure gets counts and widths without building strings. PaintFont
 * gives a font whose size, drawn through a painter scaled from report units, matches the measured
 * one.
 */
#include "ui/report/ReportTextLayout.h"

#include <QPaintDevice>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace {
constexpr qreal PointSize = 10.0;

QFont BaseFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setStyleHint(QFont::SansSerif);
    // Unhinted outlines: the advances then scale linearly, so text measured at 96 dpi takes the
    // same room at 1200 dpi.
    font.setHintingPreference(QFont::PreferNoHinting);
    // With kerning off, a string's width does not depend on which letters stand next to each
    // other.
    font.setKerning(false);
    return font;
}

// A 96-dpi image to measure against (an image's resolution is set in dots per metre).
QImage MeasureDevice()
{
    QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
    // 96 / 0.0254 = 3779.5…, which rounds to 3780 dots per metre.
    const int dotsPerMetre = int(std::lround(TvtnReportTextLayout::Dpi / 0.0254));
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    return image;
}

QFont FontFor(const QPaintDevice* device)
{
    QFont font = BaseFont();
    // A null device, or one reporting no dpi, is treated as 96 dpi.
    const int dpi
        = device != nullptr && device->logicalDpiY() > 0 ? device->logicalDpiY() : int(TvtnReportTextLayout::Dpi);
    // On a 1200-dpi printer the size is 10 × 96 / 1200 = 0.8 pt. The painter's 12.5× scale from
    // report units brings that back to 10 pt on paper; at 96 dpi it stays 10 pt.
    font.setPointSizeF(PointSize * TvtnReportTextLayout::Dpi / dpi);
    return font;
}
} // namespace

// FFont and FMetrics refer to FDevice, so FDevice must be declared, and thus built, before them.
TvtnReportTextLayout::TvtnReportTextLayout()
    : FDevice(MeasureDevice())
    , FFont(FontFor(&FDevice), &FDevice)
    , FMetrics(FFont, &FDevice)
    , FLineSpacing(FMetrics.lineSpacing())
    , FAscent(FMetrics.ascent())
{
}

QFont TvtnReportTextLayout::PaintFont(const QPaintDevice* device)
{
    return FontFor(device);
}

qreal TvtnReportTextLayout::Wrap(const QString& line, qreal maxWidth, QStringList* out, int& count) const
{
    const qreal width = FMetrics.horizontalAdvance(line);
    // Text that fits, or a single character that cannot be broken, is one line. Its width is
    // capped at maxWidth, so an overwide character reports maxWidth.
    if (width <= maxWidth || line.size() <= 1) {
        if (out)
            out->append(line);
        ++count;
        return std::min(width, maxWidth);
    }
    // QTextLayout wants a non-const paint device, which is why the const_cast is there. It only
    // measures against the image here.
    QTextLayout layout(line, FFont, const_cast<QImage*>(&FDevice));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    // createLine returns an invalid line once all the text has been placed, which ends the loop.
    for (QTextLine piece = layout.createLine(); piece.isValid(); piece = layout.createLine()) {
        piece.setLineWidth(maxWidth);
        // The spaces at a break belong to neither line.
        QString text = line.mid(piece.textStart(), piece.textLength());
        while (!text.isEmpty() && text.back().isSpace())
            text.chop(1);
        if (out)
            out->append(text);
        ++count;
    }
    layout.endLayout();
    // Text that had to wrap takes the whole width.
    return maxWidth;
}

QStringList TvtnReportTextLayout::Lines(const QString& text, qreal maxWidth) const
{
    QStringList lines;
    int count = 0;
    // A line with no break skips the split and its list allocation.
    if (!text.contains(QLatin1Char('\n'))) {
        Wrap(text, maxWidth, &lines, count);
        return lines;
    }
    // split keeps empty parts, so "a\n\nb" gives three lines, the middle one empty, and a trailing
    // "\n" adds an empty last line.
    const QStringList own = text.split(QLatin1Char('\n'));
    for (const QString& line : own)
        Wrap(line, maxWidth, &lines, count);
    return lines;
}

TvtnReportTextLayout::TExtent TvtnReportTextLayout::Measure(const QString& text, qreal maxWidth) const
{
    TExtent extent;
    if (!text.contains(QLatin1Char('\n'))) {
        extent.Width = Wrap(text, maxWidth, nullptr, extent.LineCount);
        return extent;
    }
    const QStringList own = text.split(QLatin1Char('\n'));
    for (const QString& line : own)
        extent.Width = std::max(extent.Width, Wrap(line, maxWidth, nullptr, extent.LineCount));
    return extent;
}
