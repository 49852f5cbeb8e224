/*
 * Draws the chart, the texts of the labels and the table into one picture, bound for the clipboard
 * as a raster or for a file as PNG or SVG. Both forms go through Paint(), so they share one
 * layout. Size() works out the same layout on its own, so a part added to or moved in one needs
 * the same change in the other. Nothing is kept between calls: each picture measures the widgets
 * as they stand at that moment.
 */
#include "chart_picture.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSvgGenerator>

#include <algorithm>

#include "message_boxes.h"

namespace {

// Around the picture and between its parts, in pixels.
constexpr int kPad = 6;

QString AskFileName(QWidget* aParent, const QString& aCaption, const QString& aFilter, QString* aChosen) {
    return QFileDialog::getSaveFileName(aParent, aCaption, QString(), aFilter, aChosen);
}

}  // namespace

// The chart, labels and table are only borrowed and must outlive any call that draws them. fBoxes
// may take its value from fOwnBoxes here because the class declares fOwnBoxes first.
TChartPicture::TChartPicture(QWidget* aChart, QList<QLabel*> aLines, QLabel* aRight, QWidget* aTable, QWidget* aWindow)
    : QObject(aWindow),
      fChart(aChart),
      fLines(std::move(aLines)),
      fRight(aRight),
      fTable(aTable),
      fWindow(aWindow),
      fOwnBoxes(std::make_unique<TQtMessageBoxes>()),
      fBoxes(fOwnBoxes.get()),
      fChooser(AskFileName) {
    // The buttons have no parent yet; they get one when the caller puts them in a layout.
    btnCopy = new QPushButton(tr("Копировать"));
    btnCopy->setObjectName(QStringLiteral("btnCopyPicture"));
    btnCopy->setToolTip(tr("Скопировать изображение графика и статистики в буфер обмена"));
    btnSave = new QPushButton(tr("Сохранить изображение…"));
    btnSave->setObjectName(QStringLiteral("btnSavePicture"));
    btnSave->setToolTip(tr("Сохранить изображение графика и статистики в файл PNG или SVG"));
    connect(btnCopy, &QPushButton::clicked, this, &TChartPicture::btnCopyClick);
    connect(btnSave, &QPushButton::clicked, this, &TChartPicture::btnSaveClick);
}

// Defined here, where TMessageBoxes is complete: the header only declares it, and unique_ptr needs
// the whole type to delete it.
TChartPicture::~TChartPicture() = default;

// isHidden() is true only for a label hidden itself, so the labels still count while the window as
// a whole is not on screen.
QList<const QLabel*> TChartPicture::Lines() const {
    QList<const QLabel*> lines;
    for (const QLabel* label : fLines)
        if (!label->isHidden()) lines << label;
    return lines;
}

int TChartPicture::TextLineHeight() const { return fWindow->fontMetrics().height() + kPad; }

QString TChartPicture::Heading() const { return fHeading ? fHeading() : QString(); }

// With a font height of 16 a text line takes 22 pixels, so the chart starts at (6, 28) under a
// heading and at (6, 6) without one.
QPoint TChartPicture::ChartOrigin() const { return {kPad, kPad + (Heading().isEmpty() ? 0 : TextLineHeight())}; }

QSize TChartPicture::Size() const {
    const int width = std::max(fChart->width(), fTable->width()) + 2 * kPad;
    // One line is kept even with all the labels hidden, as the right-hand text is drawn there.
    // Chart 800×400, table 600×100, a heading, two labels, font height 16: 812 wide and 28 + 400 +
    // 44 + 100 + 6 = 578 high.
    const int lines = std::max<int>(1, int(Lines().size()));
    return {width, ChartOrigin().y() + fChart->height() + lines * TextLineHeight() + fTable->height() + kPad};
}

void TChartPicture::Paint(QPainter& aPainter) const {
    const QSize size = Size();
    aPainter.fillRect(QRect(QPoint(0, 0), size), fWindow->palette().window());
    const QPoint origin = ChartOrigin();
    fChart->render(&aPainter, origin);
    aPainter.setFont(fWindow->font());
    aPainter.setPen(fWindow->palette().windowText().color());
    if (const QString heading = Heading(); !heading.isEmpty())
        aPainter.drawText(QRect(kPad, kPad, size.width() - 2 * kPad, TextLineHeight()),
                          Qt::AlignLeft | Qt::AlignVCenter, heading);
    QRect line(kPad, origin.y() + fChart->height(), size.width() - 2 * kPad, TextLineHeight());
    // Shares the first label's line, so it is drawn before the loop moves the rectangle down.
    if (fRight != nullptr) aPainter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, fRight->text());
    const QList<const QLabel*> lines = Lines();
    for (const QLabel* label : lines) {
        aPainter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, label->text());
        line.translate(0, TextLineHeight());
    }
    // Matches the least of one line in Size(); without it the table would cover the right-hand
    // text.
    if (lines.isEmpty()) line.translate(0, TextLineHeight());
    fTable->render(&aPainter, QPoint(kPad, line.top()));
}

QImage TChartPicture::Image() const {
    QImage image(Size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and a window brush that is not opaque would let them
    // show through.
    image.fill(Qt::white);
    QPainter painter(&image);
    Paint(painter);
    painter.end();
    return image;
}

TChartPicture::TFormat TChartPicture::FormatOf(const QString& aPath) {
    // Only the last suffix counts: "a.svg.png" is PNG, "a.SVG" is SVG.
    return QFileInfo(aPath).suffix().compare(QStringLiteral("svg"), Qt::CaseInsensitive) == 0 ? pfSvg : pfPng;
}

bool TChartPicture::SaveTo(const QString& aPath, QString* aError) const {
    // Made in memory first, so that a file that cannot be written is left
    // as it was.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (FormatOf(aPath) == pfSvg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(Size());
        svg.setViewBox(QRect(QPoint(0, 0), Size()));
        svg.setTitle(fWindow->windowTitle());
        // The widgets' own resolution: fonts in points keep the size and
        // place they have on screen.
        svg.setResolution(fWindow->logicalDpiX());
        QPainter painter(&svg);
        Paint(painter);
        // Ending the painter completes the SVG document in the buffer, which is read below.
        painter.end();
    } else {
        QImageWriter writer(&buffer, "png");
        if (!writer.write(Image())) {
            if (aError != nullptr) *aError = writer.errorString();
            return false;
        }
    }
    QSaveFile file(aPath);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). A failed or
    // short write skips the commit, and the temporary file is dropped.
    if (!file.open(QIODevice::WriteOnly) || file.write(buffer.data()) != buffer.data().size() || !file.commit()) {
        if (aError != nullptr) *aError = file.errorString();
        return false;
    }
    return true;
}

void TChartPicture::btnCopyClick() { QGuiApplication::clipboard()->setImage(Image()); }

void TChartPicture::btnSaveClick() {
    const QString png = tr("Изображение PNG (*.png)");
    const QString svg = tr("Рисунок SVG (*.svg)");
    // Set beforehand, so that a chooser that leaves the filter alone gives PNG.
    QString chosen = png;
    QString path = fChooser(fWindow, tr("Сохранить изображение графика"), png + QStringLiteral(";;") + svg, &chosen);
    if (path.isEmpty()) return;
    // A suffix typed by the user wins over the filter: "a.svg" is saved as SVG under the PNG
    // filter too. "plot.v2" has neither suffix and becomes "plot.v2.png" or "plot.v2.svg".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QStringLiteral("png") && suffix != QStringLiteral("svg"))
        path += chosen == svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    QString error;
    if (!SaveTo(path, &error))
        fBoxes->Warning(fWindow, fWindow->windowTitle(),
                        tr("Не удалось сохранить изображение в файл %1: %2").arg(path, error));
}
