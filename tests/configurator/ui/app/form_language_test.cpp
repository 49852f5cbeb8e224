// The window's language: the choice at start, the English catalogue (every
// text translated, placeholders kept, every text of the sources in it), and
// the window with its chart, levelling window, alarm dialog and boxes
// speaking English, each caption fitting its control.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStyle>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QXmlStreamReader>
#include <QtCharts/QAbstractAxis>
#include <QtCharts/QAbstractSeries>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <algorithm>
#include <atomic>
#include <map>
#include <set>
#include <utility>

#include "action_button.h"
#include "alarm_dialog.h"
#include "form_chart.h"
#include "form_level.h"
#include "settings.h"
#include "ui_test_support.h"
#include "window_language.h"

namespace {

// ---- the choice ------------------------------------------------------------

TEST(WindowLanguageTest, TheOptionWinsThenTheSettingThenTheSystem) {
    // Setting and Expected are optional because absence has a meaning of its own: a Setting of
    // nullopt is an entry that is not stored, while QString() is one stored empty, and an Expected
    // of nullopt is a choice that is refused.
    struct Case {
        const char* Name;
        QString Option;
        std::optional<QString> Setting;
        TUiLanguage System;
        std::optional<TUiLanguage> Expected;
    };
    const auto ru = TUiLanguage::ru, en = TUiLanguage::en;
    // The system's language differs from the expected answer wherever a valid option or setting
    // decides, so falling back by mistake shows. A setting of "de" yields the system's language,
    // while an option of "fr" yields nothing, even with a usable setting beside it.
    const Case cases[] = {
        {"nothing given: the system's", {}, std::nullopt, en, en},
        {"nothing given, Russian system", {}, std::nullopt, ru, ru},
        {"setting en", {}, QStringLiteral("en"), ru, en},
        {"setting ru", {}, QStringLiteral("ru"), en, ru},
        {"setting system", {}, QStringLiteral("system"), en, en},
        {"setting as typed in a file", {}, QStringLiteral(" EN "), ru, en},
        {"setting that is no language: the system's", {}, QStringLiteral("de"), en, en},
        {"empty setting: the system's", {}, QString(), en, en},
        {"option over setting", QStringLiteral("ru"), QStringLiteral("en"), en, ru},
        {"option en over the system", QStringLiteral("en"), std::nullopt, ru, en},
        {"option system over setting", QStringLiteral("system"), QStringLiteral("ru"), en, en},
        {"option that is no language: refused", QStringLiteral("fr"), QStringLiteral("en"), en, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // The system's language is passed as a callable and not as a value. The lambda captures c
        // by reference, which holds because the call ends within the same turn of the loop.
        EXPECT_EQ(ChooseWindowLanguage(c.Option, c.Setting, [&] { return c.System; }), c.Expected);
    }
}

// A missing entry must come back as nullopt and not as an empty text. "system" must come back as
// that word, since turning it into a language is left to ChooseWindowLanguage.
TEST(WindowLanguageTest, TheStoredSettingIsReadAsTyped) {
    QTemporaryDir folder;
    QSettings store(folder.filePath(QStringLiteral("SlopeTune.ini")), QSettings::IniFormat);
    EXPECT_EQ(ReadLanguageSetting(store), std::nullopt) << "missing";
    store.setValue(QStringLiteral("Language"), QStringLiteral("en"));
    EXPECT_EQ(ReadLanguageSetting(store), QStringLiteral("en"));
    store.setValue(QStringLiteral("Language"), QStringLiteral("system"));
    // Writes the value out to the file before a second QSettings is opened on the same path. That
    // one is const, so reading the setting must work without write access to the store.
    store.sync();
    const QSettings reread(store.fileName(), QSettings::IniFormat);
    EXPECT_EQ(ReadLanguageSetting(reread), QStringLiteral("system"));
}

// ---- the catalogue -----------------------------------------------------------

struct TMessage {
    // Context and Source together identify a message when two catalogues are compared; the same
    // Source may stand under several contexts.
    QString Context;
    QString Source;
    QString Translation;
    QString Type;  // the translation's type attribute ("unfinished", "vanished", "obsolete") or none
};

// The text of the element the reader is at, with lupdate's <byte value="xd"/>
// for a carriage return.
QString ElementText(QXmlStreamReader& aReader) {
    // The reader already stands on the element's start tag, so depth begins at 1 and falls to 0 at
    // the matching end tag. On return that end tag has been consumed, and the caller's loop goes
    // on with whatever follows the element.
    QString text;
    int depth = 1;
    // The atEnd check stops the loop on a file that breaks off inside the element, where depth
    // would never reach 0.
    while (depth > 0 && !aReader.atEnd()) {
        switch (aReader.readNext()) {
        case QXmlStreamReader::Characters: text += aReader.text(); break;
        case QXmlStreamReader::StartElement:
            ++depth;
            // For value="xd", mid(1) drops the x and "d" read in base 16 is 13, the carriage
            // return. The byte element's own end tag then brings depth back to where it was.
            if (aReader.name() == QLatin1String("byte"))
                text += QChar(aReader.attributes().value(QLatin1String("value")).mid(1).toUInt(nullptr, 16));
            break;
        case QXmlStreamReader::EndElement: --depth; break;
        default: break;
        }
    }
    return text;
}

// Walks the file once, front to back, and builds each message from the elements as they come. A
// file that cannot be opened or parsed fails the test through EXPECT, yet the messages gathered so
// far are still returned, so callers also check that there are enough of them.
std::vector<TMessage> ReadCatalogue(const QString& aPath) {
    QFile file(aPath);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << aPath.toStdString();
    QXmlStreamReader reader(&file);
    std::vector<TMessage> messages;
    QString context;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement) continue;
        if (reader.name() == QLatin1String("name")) {
            // Holds for every message that follows until the next name element replaces it.
            context = ElementText(reader);
        } else if (reader.name() == QLatin1String("message")) {
            // The message element opens before its source and translation, so an entry with only
            // the context goes in first and the branches below fill it through back(). Their check
            // for an empty list keeps back() valid if either element turns up before any message.
            messages.push_back({context, {}, {}, {}});
        } else if (reader.name() == QLatin1String("source") && !messages.empty()) {
            messages.back().Source = ElementText(reader);
        } else if (reader.name() == QLatin1String("translation") && !messages.empty()) {
            // The attributes have to be read before ElementText, which moves the reader on to the
            // end tag, where they are gone.
            messages.back().Type = reader.attributes().value(QLatin1String("type")).toString();
            messages.back().Translation = ElementText(reader);
        }
    }
    // The reader also reports atEnd after a parse error, so without this check a damaged catalogue
    // would look like a short one.
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    return messages;
}

// The placeholders of a text in their order: Qt's %1 … %99 and %L1, %n, and
// the log formats' %d, %s, %f.
QStringList Placeholders(const QString& aText) {
    // Digits are taken up to two at a time, so "%12" is one placeholder and not "%1" followed by a
    // 2. From "%1: %L2" the result is the list "%1", "%L2".
    static const QRegularExpression placeholder(QStringLiteral("%(L?\\d{1,2}|n|d|s|f)"));
    QStringList found;
    for (const QRegularExpressionMatch& match : placeholder.globalMatch(aText)) found << match.captured(0);
    return found;
}

const QString kCatalogue = QStringLiteral(TARVEL_EN_CATALOGUE);

// The placeholder lists are compared in order, so a translation that swaps %1 and %2 fails even
// though Qt could fill it in. For the log formats the order matters, because %d and %s take their
// arguments by position.
TEST(TranslationCatalogueTest, EveryMessageHasItsEnglishWithThePlaceholdersInOrder) {
    const std::vector<TMessage> messages = ReadCatalogue(kCatalogue);
    // A catalogue that could not be read would give an empty list, and the loop below would then
    // pass without checking anything.
    ASSERT_GT(messages.size(), 100u) << "the window's texts, from the form and the code";
    for (const TMessage& message : messages) {
        SCOPED_TRACE((message.Context + QStringLiteral(": ") + message.Source).toStdString());
        // A finished translation carries no type attribute, so any value here marks a message that
        // still needs work or is no longer used.
        EXPECT_TRUE(message.Type.isEmpty()) << message.Type.toStdString();
        EXPECT_FALSE(message.Translation.isEmpty());
        EXPECT_EQ(Placeholders(message.Translation), Placeholders(message.Source));
        EXPECT_EQ(message.Translation.count(u'\r'), message.Source.count(u'\r')) << "the box's lines";
    }
}

// The two sets of keys are compared in both directions: a text only in the sources has no English,
// and a text only in the committed catalogue is left over from code that has changed.
TEST(TranslationCatalogueTest, HoldsEveryTextOfTheSources) {
    // lupdate reads the window's sources afresh into a catalogue of its own;
    // a text there that the committed one lacks has no English.
    QTemporaryDir folder;
    // The file does not exist yet in the new temporary folder, so lupdate has no earlier messages
    // to merge with and writes only what it finds now.
    const QString fresh = folder.filePath(QStringLiteral("fresh.ts"));
    QProcess lupdate;
    // Puts lupdate's error output into the same stream, so that the readAll in the failure message
    // below includes it.
    lupdate.setProcessChannelMode(QProcess::MergedChannels);
    lupdate.start(QStringLiteral(TARVEL_LUPDATE),
                  {QStringLiteral("-locations"), QStringLiteral("none"), QStringLiteral("-extensions"),
                   QStringLiteral("cpp,h,ui"), QStringLiteral(TARVEL_UI_SOURCE_DIR), QStringLiteral(TARVEL_MAIN_SOURCE),
                   QStringLiteral("-ts"), fresh});
    // Allows two minutes. The wait also fails when lupdate could not be started, so the exit code
    // below is looked at only after a run that ended.
    ASSERT_TRUE(lupdate.waitForFinished(120000)) << "lupdate did not end";
    ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAll().toStdString();

    // Translation and Type stay out of the key, because the fresh catalogue has no English in it.
    // Messages with equal context and source fall together in the set.
    const auto keys = [](const std::vector<TMessage>& aMessages) {
        std::set<std::pair<QString, QString>> set;
        for (const TMessage& message : aMessages) set.insert({message.Context, message.Source});
        return set;
    };
    const auto sources = keys(ReadCatalogue(fresh));
    const auto committed = keys(ReadCatalogue(kCatalogue));
    ASSERT_FALSE(sources.empty());
    for (const auto& [context, source] : sources)
        EXPECT_TRUE(committed.count({context, source}))
            << "no English for " << context.toStdString() << ": " << source.toStdString();
    for (const auto& [context, source] : committed)
        EXPECT_TRUE(sources.count({context, source}))
            << "no longer in the sources: " << context.toStdString() << ": " << source.toStdString();
}

// ---- the window in English -----------------------------------------------------

bool HasCyrillic(const QString& aText) {
    // Tests each UTF-16 unit against the block U+0400 to U+04FF, which holds the whole Russian
    // alphabet, including ё at U+0451, outside the run from А to я.
    return std::any_of(aText.begin(), aText.end(),
                       [](QChar c) { return c.unicode() >= 0x0400 && c.unicode() <= 0x04FF; });
}

// Where a text was found, and the text.
using TFoundTexts = std::vector<std::pair<QString, QString>>;

// Empty texts are dropped here, so callers can pass every property without asking first. The label
// shows where to look when a text fails: the caption of btnChart is listed as
// "btnChart(QPushButton)/text", with the class taken from the object itself.
void AddText(TFoundTexts& aTexts, const QObject* aWhere, const char* aWhat, const QString& aText) {
    if (!aText.isEmpty())
        aTexts.push_back({QStringLiteral("%1(%2)/%3")
                              .arg(aWhere->objectName(), QString::fromLatin1(aWhere->metaObject()->className()),
                                   QString::fromLatin1(aWhat)),
                          aText});
}

// Every text aWindow and its children show: captions, hints, titles, list,
// combo box and table entries and their headers, placeholders, the log, and
// the chart's title, axes and series.
TFoundTexts WindowTexts(QWidget* aWindow) {
    // The walk asks the live widgets and not the sources, so it also sees texts put together at
    // run time, such as log lines and table cells.
    TFoundTexts texts;
    QList<QWidget*> widgets = aWindow->findChildren<QWidget*>();
    // findChildren returns descendants at every depth but not aWindow itself, whose title and
    // hints would otherwise be missed.
    widgets.prepend(aWindow);
    for (QWidget* widget : widgets) {
        // Only a window of its own shows its title; a title set on an embedded widget is seen by
        // nobody.
        if (widget->isWindow()) AddText(texts, widget, "windowTitle", widget->windowTitle());
        AddText(texts, widget, "toolTip", widget->toolTip());
        AddText(texts, widget, "accessibleName", widget->accessibleName());
        // The casts are separate tests and not an else chain, as the common texts above apply to
        // every widget and each kind only adds its own.
        if (auto* label = qobject_cast<QLabel*>(widget)) AddText(texts, widget, "text", label->text());
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) AddText(texts, widget, "text", button->text());
        if (auto* group = qobject_cast<QGroupBox*>(widget)) AddText(texts, widget, "title", group->title());
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            AddText(texts, widget, "placeholder", edit->placeholderText());
            AddText(texts, widget, "text", edit->text());
        }
        if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) AddText(texts, widget, "text", edit->toPlainText());
        if (auto* box = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < box->count(); ++i) AddText(texts, widget, "item", box->itemText(i));
        if (auto* list = qobject_cast<QListWidget*>(widget))
            for (int i = 0; i < list->count(); ++i) AddText(texts, widget, "item", list->item(i)->text());
        if (auto* table = qobject_cast<QTableWidget*>(widget)) {
            // Header items and cells that were never set are null, which is why each is checked
            // before its text is read.
            for (int column = 0; column < table->columnCount(); ++column)
                if (QTableWidgetItem* header = table->horizontalHeaderItem(column))
                    AddText(texts, widget, "column", header->text());
            for (int row = 0; row < table->rowCount(); ++row) {
                if (QTableWidgetItem* header = table->verticalHeaderItem(row))
                    AddText(texts, widget, "row", header->text());
                for (int column = 0; column < table->columnCount(); ++column)
                    if (QTableWidgetItem* item = table->item(row, column)) {
                        AddText(texts, widget, "item", item->text());
                        AddText(texts, widget, "itemToolTip", item->toolTip());
                    }
            }
        }
        // A chart draws its title, axes and series as graphics items, not as widgets, so the walk
        // over the child widgets cannot reach them and the chart is asked directly.
        if (auto* view = qobject_cast<QChartView*>(widget)) {
            QChart* chart = view->chart();
            AddText(texts, widget, "chartTitle", chart->title());
            for (QAbstractAxis* axis : chart->axes()) AddText(texts, widget, "axisTitle", axis->titleText());
            for (QAbstractSeries* series : chart->series()) AddText(texts, widget, "series", series->name());
        }
    }
    // Actions are not widgets and need a walk of their own. An action without a hint of its own
    // answers toolTip with its text, so the same text may be listed twice, which does no harm to a
    // search.
    for (QAction* action : aWindow->findChildren<QAction*>()) {
        AddText(texts, action, "text", action->text());
        AddText(texts, action, "toolTip", action->toolTip());
        AddText(texts, action, "statusTip", action->statusTip());
    }
    return texts;
}

// Puts the English catalogue in place before a test builds the form, so the captions are
// translated as they are created. The device's name stays Russian on purpose: it comes from the
// driver and is the one Cyrillic text the window may show.
class EnglishWindowTest : public TWindowTest {
protected:
    // The names the sensors' driver gives: Russian, and shown as they are.
    class TDevice final : public TCustomInclinometerDevice {
    public:
        TDevice() { fDeviceName = "Датчик-Э"; }
        TCommandResult GetSensorAngleX(std::uint8_t, double& aAngle) override {
            aAngle = 0.25;
            // The angle is written even when the call reports no answer, so the result code alone
            // tells the caller whether to use it.
            return fFailX ? crNoAnswer : crOK;
        }
        // The comma assigns the angle first and then yields crOK as the result.
        TCommandResult GetSensorAngleY(std::uint8_t, double& aAngle) override { return aAngle = -0.05, crOK; }
        TCommandResult GetSensorTemperature(std::uint8_t, double& a1, double& a2) override {
            a1 = a2 = 22.0;
            return crOK;
        }
        // Atomic, so that a test can switch the failure on without a data race should the reading
        // be taken on another thread.
        std::atomic<bool> fFailX{false};
    };

    EnglishWindowTest() {
        // A translator whose file did not load would leave the window in Russian, so the load is
        // checked here, where the cause is plain.
        EXPECT_TRUE(fEnglish.load(QStringLiteral(":/i18n/tarvel_en.qm")));
        QCoreApplication::installTranslator(&fEnglish);
        fLanguage = TUiLanguage::en;
    }
    // The application keeps only a pointer to the translator, so it is taken out while fEnglish
    // still exists; the members are destroyed after this body.
    ~EnglishWindowTest() override { QCoreApplication::removeTranslator(&fEnglish); }

    // aTexts with a Cyrillic letter outside the driver's name.
    QStringList Russian(const TFoundTexts& aTexts) const {
        QStringList found;
        for (const auto& [where, text] : aTexts) {
            QString rest = text;
            // Cuts the name out of a copy: "#3 - Датчик-Э" leaves "#3 - " and passes, while any
            // other Russian word beside the name still counts. The report gives the full text.
            rest.remove(QString::fromStdString(fDevice.DeviceName()));
            if (HasCyrillic(rest)) found << where + QStringLiteral(": ") + text;
        }
        return found;
    }

    QTranslator fEnglish;
    TPseudoTerminal fLine;
    TDevice fDevice;
};

// Brings the window through as many states as it can before collecting any text, since log lines,
// hints and boxes exist only once something has caused them. The steps build on each other: the
// port is open before the sensor is polled, and a good reading comes before the failing one.
TEST_F(EnglishWindowTest, NoWindowBoxOrLogLineSpeaksRussianButTheDriversNames) {
    ShowForm();
    OpenPortThroughWindow(fLine.SlavePath());
    AddFoundSensor(3, fDevice);
    Control<QListWidget>("lbDevices")->setCurrentRow(0);
    Control<QCheckBox>("cbRequest")->setChecked(true);
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    Control<QPushButton>("btnChart")->click();
    Control<QPushButton>("btnLevel")->click();
    // An alarm set through the window's dialog, raised by the next reading:
    // the alarm's log lines and the table's hint.
    Control<QTableWidget>("sgSensors")->selectRow(0);
    // The timer is armed before the click because the dialog is modal: the handler has to run from
    // the event loop while the dialog is open, and it finds the dialog as the active modal widget.
    QTimer answer;
    answer.setSingleShot(true);
    QObject::connect(&answer, &QTimer::timeout, [] {
        auto* dialog = dynamic_cast<TAlarmDialog*>(QApplication::activeModalWidget());
        // Inside the lambda a failed ASSERT leaves only the lambda, which is enough to keep the
        // null pointer from being used below.
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>(QStringLiteral("teAlarmLimitX"))->setText(QStringLiteral("0.1"));
        dialog->findChild<QLineEdit*>(QStringLiteral("teAlarmDwell"))->setText(QStringLiteral("1"));
        dialog->accept();
    });
    answer.start(0);
    Control<QPushButton>("btnAlarms")->click();
    // The device still gives 0.25 for X, above the limit of 0.1 just set, and with a dwell of 1 a
    // single reading is enough to raise the alarm. Y gives -0.05 and has no limit typed in.
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    // A reading that fails: the log's failure and the level's status.
    fDevice.fFailX = true;
    fForm->Poll().PollSelectedSensor();
    ASSERT_TRUE(AwaitLine());
    Control<QCheckBox>("cbRequest")->setChecked(false);
    ASSERT_TRUE(AwaitLine());

    // Boxes: a refused range, a refused timeout, address 0 asked about, the
    // log's save question.
    const auto search = [&](const char* aFrom, const char* aTill, const char* aTimeout) {
        Control<QLineEdit>("teAddressFrom")->setText(QString::fromLatin1(aFrom));
        Control<QLineEdit>("teAddressTill")->setText(QString::fromLatin1(aTill));
        Control<QLineEdit>("teTimeout")->setText(QString::fromLatin1(aTimeout));
        // A disabled action ignores trigger, so it is enabled by hand; otherwise a search could
        // pass here without running and without showing its box.
        Action("acSearchStart")->setEnabled(true);
        Action("acSearchStart")->trigger();
        ASSERT_TRUE(AwaitLine());
    };
    search("0", "5", "150");
    // Runs backwards, from 9 to 5; the two searches after it keep a good range and vary only the
    // timeout, first empty and then 1.
    search("9", "5", "150");
    search("1", "5", "");
    search("1", "5", "1");
    Control<QLineEdit>("teAddressNew")->setText(QStringLiteral("0"));
    Action("acSetAddress")->trigger();
    ASSERT_TRUE(AwaitLine());
    Control<QPushButton>("btnLogSave")->click();
    // Makes sure the refusals and questions really came up; with no boxes recorded, the search for
    // Russian below would have nothing of theirs to look at.
    ASSERT_GE(fBoxes->Shown.size(), 5u);

    // The alarm dialog, and its refusal of a limit that is no number.
    TAlarmDialog dialog(fForm.get(), *fBoxes, {fDevice.DeviceName(), 3}, nullptr, {0.25, -0.05}, true);
    // Shown without a modal loop, so the test itself goes on to type the wrong limit and call
    // accept.
    dialog.show();
    dialog.findChild<QLineEdit*>(QStringLiteral("teAlarmLimitX"))->setText(QStringLiteral("x"));
    dialog.accept();
    ASSERT_EQ(fBoxes->Shown.back().Kind, QStringLiteral("Warning"));

    auto* chart = fForm->findChild<TFormChart*>();
    auto* level = fForm->findChild<TFormLevel*>();
    ASSERT_NE(chart, nullptr);
    ASSERT_NE(level, nullptr);
    chart->Redraw();
    TFoundTexts texts = WindowTexts(fForm.get());
    // The chart and the level window were found as children of the form and the dialog has it as
    // parent, so their texts may already be in the list; a repeated text changes neither check
    // below.
    for (QWidget* window : {static_cast<QWidget*>(chart), static_cast<QWidget*>(level), static_cast<QWidget*>(&dialog)})
        for (auto& found : WindowTexts(window)) texts.push_back(std::move(found));
    // The boxes were recorded and are no widgets of the form, so their captions and texts are
    // added from the record.
    for (const TShownBox& box : fBoxes->Shown) {
        texts.push_back({QStringLiteral("box caption"), box.Caption});
        texts.push_back({QStringLiteral("box text"), box.Text});
    }
    const QStringList russian = Russian(texts);
    EXPECT_TRUE(russian.isEmpty()) << russian.join(u'\n').toStdString();

    // What was walked is what was meant to be: English texts from each part,
    // and the driver's name where it belongs.
    const auto shown = [&](const QString& aText) {
        // A part of a text is enough, as many of these stand inside longer lines with times or
        // numbers around them.
        return std::any_of(texts.begin(), texts.end(),
                           [&](const auto& aFound) { return aFound.second.contains(aText); });
    };
    for (const char* english :
         {"Open port (F2)", "Readings chart", "Level", "Alarms of sensor #3", "Wrong address",
          "No reading on the X axis", "Peak-to-peak", "Angle, ", "opened at", "Alarm: X", "Alarm: sensor #3"})
        EXPECT_TRUE(shown(QString::fromLatin1(english))) << english;
    // Shows that Cyrillic text does reach the list, so the empty result above comes from taking
    // the driver's name out and not from a walk that missed it.
    EXPECT_TRUE(shown(QStringLiteral("#3 - Датчик-Э")));
    dialog.reject();
}

// The room a push button gives its caption: the style's margin and frame
// off its width, and the picture beside the caption.
int CaptionRoom(const QPushButton* aButton) {
    // For a button 100 wide with a margin of 6, a frame of 2 and a picture 16 wide, the room is
    // 100 - 6 - 4 - 20 = 70. The frame counts on both sides, while the style's margin is taken off
    // once.
    const QStyle* style = aButton->style();
    int room = aButton->width() - style->pixelMetric(QStyle::PM_ButtonMargin) -
               2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth);
    if (!aButton->icon().isNull()) room -= aButton->iconSize().width() + 4;
    return room;
}

// The form's columns and fields are measured for the font its own captions
// fit; shorter English captions must not make the window take a larger one,
// or a reading's time no longer fits its column.
TEST_F(EnglishWindowTest, KeepsTheFontOfTheRussianWindow) {
    // The fixture has already installed the English catalogue, so it is taken out for the first
    // form. That form is destroyed before the catalogue goes back, and the second is then built
    // with English captions from the start.
    QCoreApplication::removeTranslator(&fEnglish);
    ShowForm();
    const qreal russian = fForm->font().pointSizeF();
    DestroyForm();
    QCoreApplication::installTranslator(&fEnglish);
    ShowForm();
    // Proves the second window is English; if the catalogue had not taken effect, the two fonts
    // would agree for no reason.
    ASSERT_EQ(Control<QCheckBox>("cbRequest")->text(), QStringLiteral("Poll selected sensor"));
    EXPECT_EQ(fForm->font().pointSizeF(), russian);
}

// Each control is measured in its own font against the width the layout gave it, with the style's
// own metrics for indicators and frames. The first matching branch decides, so the tall action
// buttons are tried before the plain push buttons.
TEST_F(EnglishWindowTest, EveryCaptionOfTheMainWindowFitsItsControl) {
    ShowForm();
    int checked = 0;
    for (QWidget* widget : fForm->findChildren<QWidget*>()) {
        // Asks whether the control would show whenever the form does, so controls hidden on
        // purpose are passed over.
        if (!widget->isVisibleTo(fForm.get())) continue;
        SCOPED_TRACE(widget->objectName().toStdString());
        const QFontMetrics metrics(widget->font());
        const QStyle* style = widget->style();
        // A TActionButton without its picture above fails this condition and goes on to the
        // branches below, where a push button is measured with its whole caption on one line.
        if (auto* button = qobject_cast<TActionButton*>(widget); button != nullptr && button->iconAbove()) {
            // The tall buttons wrap their captions under the picture: each
            // word must fit.
            for (const QString& word : button->text().split(u' ', Qt::SkipEmptyParts))
                EXPECT_LE(metrics.horizontalAdvance(word), button->width() - 4) << word.toStdString();
            ++checked;
        } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
            EXPECT_LE(metrics.horizontalAdvance(button->text()), CaptionRoom(button)) << button->text().toStdString();
            ++checked;
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // The box, the gap after it and the caption share one line, so all three must fit in
            // the control's width.
            const int need = style->pixelMetric(QStyle::PM_IndicatorWidth) +
                             style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing) +
                             metrics.horizontalAdvance(box->text());
            EXPECT_LE(need, box->width()) << box->text().toStdString();
            ++checked;
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            const int need = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth) +
                             style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing) +
                             metrics.horizontalAdvance(radio->text());
            EXPECT_LE(need, radio->width()) << radio->text().toStdString();
            ++checked;
        } else if (auto* label = qobject_cast<QLabel*>(widget);
                   label != nullptr && !label->wordWrap() && !label->text().isEmpty()) {
            // A framed label without an indent of its own indents by half an "x".
            const int frame = label->frameWidth();
            // An indent below 0 means none was set, and QLabel then chooses by the frame: half the
            // width of an "x" with a frame, 0 without one.
            const int indent = label->indent() >= 0 ? label->indent()
                               : frame > 0          ? metrics.horizontalAdvance(u'x') / 2
                                                    : 0;
            // Margin and frame lie on both sides, the indent on one. A text 80 wide with margin 0,
            // frame 1 and an "x" of 7 needs 80 + 2 + 3 = 85.
            const int need = metrics.horizontalAdvance(label->text()) + 2 * (label->margin() + frame) + indent;
            EXPECT_LE(need, label->width()) << label->text().toStdString();
            ++checked;
        }
    }
    // Only controls that reached a measurement are counted, so a form that came up empty or hidden
    // cannot pass.
    EXPECT_GT(checked, 30) << "the form's captions were measured";
}

}  // namespace
