#pragma once

// TvtnReportTextLayout: how the report measures and breaks its text. The report is laid out in
// report units, pixels at 96 dots per inch, and painted on any device (printer, PDF, screen) through
// a painter scaled from those units. Measuring happens once, at preparation, against a 96-dpi image,
// and the same font size in report units is used for painting, so a cell sized here holds its text
// on every device.
//
// Text is Arial 10 pt. Lines come from the text's own line breaks ("\n"); a line wider than the
// given width is wrapped at word boundaries, or inside a word that alone is too wide.

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QString>
#include <QStringList>

class QPaintDevice;

class TvtnReportTextLayout
{
public:
    // The resolution of report units.
    static constexpr qreal Dpi = 96.0;
    static constexpr qreal FromMm(qreal mm) { return mm * Dpi / 25.4; }

    TvtnReportTextLayout();

    // The text font for painting on device through a painter that maps report units to the
    // device's pixels: its size is 10 pt in report units whatever the device's resolution.
    static QFont PaintFont(const QPaintDevice* device);

    qreal LineSpacing() const { return FLineSpacing; }
    qreal Ascent() const { return FAscent; }
    qreal Width(const QString& line) const { return FMetrics.horizontalAdvance(line); }

    // The lines that text prints on when no line may be wider than maxWidth.
    QStringList Lines(const QString& text, qreal maxWidth) const;

    struct TExtent
    {
        qreal Width = 0; // of the widest line, at most maxWidth
        int LineCount = 0;
    };
    // The extent of Lines(text, maxWidth), measured without building the list where it can.
    TExtent Measure(const QString& text, qreal maxWidth) const;

private:
    // Appends the wrapped pieces of one line; returns the widest piece's width.
    qreal Wrap(const QString& line, qreal maxWidth, QStringList* out, int& count) const;

    QImage FDevice;
    QFont FFont;
    QFontMetricsF FMetrics;
    qreal FLineSpacing;
    qreal FAscent;
};
