// The chart window's picture: saved as PNG or SVG (the plot, its legend and
// axes, the statistics table and the span's line), copied to the clipboard,
// a failure told in a box; and a reading stranded between failed ones.
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QLineSeries>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>
#include <QXmlStreamReader>

#include <cmath>

#include "chart_picture.h"
#include "chart_span.h"
#include "form_chart.h"
#include "ui_test_support.h"

namespace {

constexpr double kStart = 1.8e12;  // ms since the epoch, in 2027

// A failure touches X alone: Y and both temperatures stay valid, and fAngleX still carries aX, so
// only fResultX marks the value as not to be drawn.
TPollReading Reading(double aX, bool aFailed = false) {
    TPollReading r;
    r.fSensor.fDeviceName = "Д";
    r.fSensor.fAddress = 1;
    r.fResultX = aFailed ? crNoAnswer : crOK;
    r.fAngleX = aX;
    r.fResultY = crOK;
    r.fAngleY = -aX;
    r.fResultT = crOK;
    r.fTemp1 = 21.0;
    r.fTemp2 = 22.0;
    return r;
}

class ChartPictureTest : public ::testing::Test {
protected:
    ChartPictureTest() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // X climbs from 0 to 1.19 in steps of 0.01, one reading a second, the last at kStart +
        // 119000.
        for (int i = 0; i < 120; ++i) fChart.AddReading(Reading(i / 100.0), kStart + i * 1000.0);
        fChart.resize(1000, 640);
        fChart.show();
        fChart.Redraw();
        fChart.Picture()->SetBoxes(&fBoxes);
    }
    // The default locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    ~ChartPictureTest() override { QLocale::setDefault(QLocale::c()); }

    TChartPicture& Picture() { return *fChart.Picture(); }

    // Declared before fChart and so destroyed after it: the picture is given a pointer to this
    // object.
    TRecordingMessageBoxes fBoxes;
    QTemporaryDir fDir;
    TFormChart fChart;
};

TEST_F(ChartPictureTest, APngHoldsTheChartAndTheTableBelowIt) {
    // The grabs below need the window shown and laid out, or the sizes compared could still
    // change.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fChart));
    const QString path = fDir.filePath("chart.png");
    QString error;
    ASSERT_TRUE(Picture().SaveTo(path, &error)) << error.toStdString();
    QImage image;
    ASSERT_TRUE(image.load(path, "PNG"));
    EXPECT_EQ(image.size(), Picture().Size());
    QChartView* view = fChart.ChartView();
    auto* table = fChart.findChild<QWidget*>("sgStatistics");
    EXPECT_GT(image.height(), view->height() + table->height());
    // The X line is where the view draws it, the table's grid under the
    // chart: the picture is the window's, not a blank of the right size.
    const QImage shown = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // Under a heading line that says which sensor it is.
    EXPECT_GT(Picture().ChartOrigin().y(), 6);
    // Cutting at ChartOrigin with the view's own size gives an image that can be compared whole.
    // Both sides are converted to ARGB32 because QImage's equality also takes the pixel format
    // into account.
    const QImage inPicture =
        image.copy(QRect(Picture().ChartOrigin(), view->size())).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(shown, inPicture);
    const QImage tableShown = table->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The table sits 6 pixels from the left and bottom edges: in a picture 900 high, a table of
    // 200 starts at 900 - 6 - 200 = 694.
    const QImage tableInPicture = image.copy(QRect(QPoint(6, image.height() - 6 - table->height()), table->size()))
                                      .convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(tableShown, tableInPicture);
}

TEST_F(ChartPictureTest, AnSvgIsXmlWithTheLegendTheAxesTheTableAndTheSpan) {
    fChart.SpanSelection()->Select({kStart + 30000, kStart + 90000});
    // The suffix is in capitals on purpose: the format must be recognised whatever its case.
    const QString path = fDir.filePath("chart.SVG");
    QString error;
    ASSERT_TRUE(Picture().SaveTo(path, &error)) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QXmlStreamReader xml(bytes);
    ASSERT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.name(), QStringLiteral("svg"));
    // The texts in the order drawn: a caption may be cut into runs (one
    // per script or font), so they are joined.
    QString text;
    // readNext has to come first in the condition, since name() describes the token just read.
    // Child elements are included because text split into nested runs would otherwise raise a
    // parse error.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QStringLiteral("text"))
            text += xml.readElementText(QXmlStreamReader::IncludeChildElements);
    // atEnd() is also true after a parse error, so the loop may have stopped early; this tells the
    // two apart.
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    for (const QString& wanted :
         {QStringLiteral("Температура 1, °C"), QStringLiteral("Температура 2, °C"), QStringLiteral("X, °"),
          QStringLiteral("Угол, °"), QStringLiteral("Отсчётов"), QStringLiteral("Размах"),
          QStringLiteral("Статистика выделенного интервала"), QStringLiteral("Д, адрес 1"),
          TChartSpanSelection::SpanText({kStart + 30000, kStart + 90000})})
        EXPECT_TRUE(text.contains(wanted)) << wanted.toStdString();
}

TEST_F(ChartPictureTest, TheDialogsFilterGivesANameWithoutSuffixItsFormat) {
    // A picture suffix already typed wins over the filter, so "c.svg" stays SVG under the PNG
    // filter. ".v1" is no picture format, so "d.v1" gets ".png" appended rather than its ending
    // replaced.
    const struct {
        const char* fName;
        const char* fFilter;
        const char* fWritten;
    } cases[] = {
        {"a", "Рисунок SVG (*.svg)", "a.svg"},
        {"b", "Изображение PNG (*.png)", "b.png"},
        {"c.svg", "Изображение PNG (*.png)", "c.svg"},
        {"d.v1", "Изображение PNG (*.png)", "d.v1.png"},
    };
    for (const auto& c : cases) {
        // The lambda holds c by reference, so the click that calls it must come within the same
        // pass of the loop.
        Picture().SetChooser([&](QWidget*, const QString&, const QString& aFilters, QString* aChosen) {
            EXPECT_TRUE(aFilters.contains(QString::fromUtf8(c.fFilter)));
            *aChosen = QString::fromUtf8(c.fFilter);
            return fDir.filePath(c.fName);
        });
        fChart.findChild<QPushButton*>("btnSavePicture")->click();
        const QString written = fDir.filePath(c.fWritten);
        ASSERT_TRUE(QFile::exists(written)) << c.fWritten;
        QFile file(written);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The PNG signature is at the very start, but an SVG may open with an XML declaration, so
        // "<svg" is searched for in a longer piece.
        const QByteArray head = file.read(512);
        if (TChartPicture::FormatOf(written) == TChartPicture::pfSvg)
            EXPECT_TRUE(head.contains("<svg")) << c.fWritten;
        else
            EXPECT_TRUE(head.startsWith("\x89PNG")) << c.fWritten;
    }
    EXPECT_TRUE(fBoxes.Shown.empty());
}

TEST_F(ChartPictureTest, AFileThatCannotBeWrittenIsToldInABox) {
    // The parent folder does not exist, and saving is expected to fail rather than create it.
    const QString path = fDir.filePath("no such folder/chart.png");
    QString error;
    // The reason kept in error is used again below: the box must give the same one for the same
    // path.
    EXPECT_FALSE(Picture().SaveTo(path, &error));
    EXPECT_FALSE(error.isEmpty());
    Picture().SetChooser([&](QWidget*, const QString&, const QString&, QString*) { return path; });
    fChart.findChild<QPushButton*>("btnSavePicture")->click();
    ASSERT_EQ(fBoxes.Shown.size(), 1u);
    EXPECT_EQ(fBoxes.Shown[0].Kind, "Warning");
    EXPECT_EQ(fBoxes.Shown[0].Caption, "График показаний");
    EXPECT_EQ(fBoxes.Shown[0].Text, QStringLiteral("Не удалось сохранить изображение в файл %1: %2").arg(path, error));
    // A cancelled dialog saves nothing and says nothing.
    Picture().SetChooser([](QWidget*, const QString&, const QString&, QString*) { return QString(); });
    fChart.findChild<QPushButton*>("btnSavePicture")->click();
    EXPECT_EQ(fBoxes.Shown.size(), 1u);
}

TEST_F(ChartPictureTest, CopyPutsThePictureOnTheClipboard) {
    // Emptied first, so that an image left from earlier cannot pass for the copied one.
    QGuiApplication::clipboard()->clear();
    fChart.findChild<QPushButton*>("btnCopyPicture")->click();
    const QImage copied = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), Picture().Size());
    EXPECT_EQ(copied.convertToFormat(QImage::Format_ARGB32), Picture().Image().convertToFormat(QImage::Format_ARGB32));
}

TEST_F(ChartPictureTest, AReadingStrandedBetweenFailedOnesIsDrawn) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&fChart));
    // X after the two minutes: a failure, one reading at 3, a failure, then
    // readings at 0 again.
    for (int i = 120; i < 130; ++i)
        fChart.AddReading(Reading(i == 122 ? 3.0 : 0.0, i == 121 || i == 123), kStart + i * 1000.0);
    fChart.Redraw();
    // With failures at 121 and 123 s the reading at 122 s has no neighbour to be joined to by a
    // line. This checks that the point is in the data; the pixels are checked separately below.
    ASSERT_TRUE(fChart.DrawnPoints(rcX).contains(QPointF(kStart + 122000, 3.0)));
    // Its pixel in X's colour, where the axes put it.
    QChartView* view = fChart.ChartView();
    const QImage image = view->grab().toImage();
    const QRectF plot = view->chart()->plotArea();
    const auto* axis = static_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).front());
    const TTimeSpan span = fChart.VisibleSpan();
    // Time and value become fractions of the plot's width and height. The height is taken off the
    // bottom because scene y grows downwards: on an axis from -4 to 4, the value 3 lies 7/8 of the
    // way up.
    const QPoint at = view->mapFromScene(
        QPointF(plot.left() + (kStart + 122000 - span.fFrom) / (span.fTill - span.fFrom) * plot.width(),
                plot.bottom() - (3.0 - axis->min()) / (axis->max() - axis->min()) * plot.height()));
    QColor colour;
    for (QAbstractSeries* s : view->chart()->series())
        if (s->name().startsWith("X")) colour = static_cast<QLineSeries*>(s)->pen().color();
    // Counts exact matches in a 5 by 5 square around the point, which leaves room for rounding and
    // for blended edge pixels; two of the 25 are enough.
    int pixels = 0;
    for (int dx = -2; dx <= 2; ++dx)
        for (int dy = -2; dy <= 2; ++dy) pixels += image.pixelColor(at + QPoint(dx, dy)).rgb() == colour.rgb();
    EXPECT_GE(pixels, 2);
}

}  // namespace
