// The chart window's picture as shown: the plot with its legend and axes,
// the line over the statistics table (which span it sums up, the relative
// view) and the table; saved as PNG or SVG, or copied to the clipboard.
#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPainter;
class QPushButton;
class QWidget;
class TMessageBoxes;

class TChartPicture : public QObject {
    Q_OBJECT

public:
    enum TFormat { pfPng, pfSvg };

    // aChart: the chart's view; aLines: the labels between it and the table,
    // a line each, top to bottom (a hidden one is left out); aRight: the
    // label at the right end of the first line; aTable: the statistics
    // table. aWindow: the window the dialog and boxes belong to, and the
    // owner.
    TChartPicture(QWidget* aChart, QList<QLabel*> aLines, QLabel* aRight, QWidget* aTable, QWidget* aWindow);
    ~TChartPicture() override;

    QPushButton* CopyButton() const { return btnCopy; }
    QPushButton* SaveButton() const { return btnSave; }

    // The picture's size in pixels, and the picture itself.
    QSize Size() const;
    QImage Image() const;

    // The format a file name asks for: SVG for ".svg" (any case), PNG else.
    static TFormat FormatOf(const QString& aPath);
    // Writes the picture to aPath in FormatOf(aPath); on failure false and
    // the reason in aError (the file as it was).
    bool SaveTo(const QString& aPath, QString* aError) const;

    // The line over the chart that says what it shows (the sensor, the
    // recording), asked for at each picture; none when not set or empty.
    void SetHeading(std::function<QString()> aHeading) { fHeading = std::move(aHeading); }
    // Where the chart's view lies in the picture.
    QPoint ChartOrigin() const;

    // The boxes errors are told in (the window's own when not set).
    void SetBoxes(TMessageBoxes* aBoxes) { fBoxes = aBoxes; }
    // Asks for the file to save in: (window, caption, filter, the filter
    // chosen) → the name, empty when cancelled. A file dialog unless set.
    using TChooser = std::function<QString(QWidget*, const QString&, const QString&, QString*)>;
    void SetChooser(TChooser aChooser) { fChooser = std::move(aChooser); }

public slots:
    // Puts the picture on the clipboard.
    void btnCopyClick();
    // Asks for a file and saves the picture in it; a name with neither
    // suffix gets that of the filter chosen. A failure is told in a box.
    void btnSaveClick();

private:
    void Paint(QPainter& aPainter) const;
    // The labels of aLines shown, and the height of one line of text.
    QList<const QLabel*> Lines() const;
    int TextLineHeight() const;

    QString Heading() const;

    QWidget* fChart;
    std::function<QString()> fHeading;
    QList<QLabel*> fLines;
    QLabel* fRight;
    QWidget* fTable;
    QWidget* fWindow;
    QPushButton* btnCopy = nullptr;
    QPushButton* btnSave = nullptr;
    std::unique_ptr<TMessageBoxes> fOwnBoxes;
    TMessageBoxes* fBoxes = nullptr;
    TChooser fChooser;
};
