#include "form_level.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "command_result.h"
#include "line_constants.h"
#include "line_format.h"

namespace {

QString ResultMessage(TCommandResult aResult, TUiLanguage aLanguage) {
    if (aLanguage != TUiLanguage::ru) return QString::fromUtf8(ResultText(aResult, aLanguage));
    return QString::fromUtf8(CommandResultText[std::min<int>(aResult, kCommandResultCount - 1)]);
}

QLabel* BigNumber(const char* aName) {
    auto* label = new QLabel;
    label->setObjectName(QString::fromLatin1(aName));
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 2.4);
    font.setBold(true);
    label->setFont(font);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel* Caption(const QString& aText) {
    auto* label = new QLabel(aText);
    label->setStyleSheet(QStringLiteral("color: #555"));
    return label;
}

}  // namespace

TFormLevel::TFormLevel(const TSensorAlarms& aAlarms, QWidget* aParent, TUiLanguage aLanguage)
    : QWidget(aParent, Qt::Window), fAlarms(aAlarms), fLanguage(aLanguage) {
    setWindowTitle(tr("Уровень"));
    setObjectName(QStringLiteral("FormLevel"));
    resize(760, 520);

    auto* lblSensor = new QLabel(tr("Датчик:"));
    cmbSensor = new QComboBox;
    cmbSensor->setObjectName(QStringLiteral("cmbSensor"));
    cmbSensor->setMinimumWidth(180);
    cmbSensor->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    cmbSensor->setToolTip(tr("Датчик, показания которого показывает уровень"));
    lblSensor->setBuddy(cmbSensor);
    auto* lblToleranceBox = new QLabel(tr("Допуск:"));
    seTolerance = new QDoubleSpinBox;
    seTolerance->setObjectName(QStringLiteral("seTolerance"));
    seTolerance->setToolTip(tr("Допуск по оси, для которой в настройке тревоги датчика не задан предел"));
    seTolerance->setMinimumWidth(120);
    lblToleranceBox->setBuddy(seTolerance);
    auto* top = new QHBoxLayout;
    top->addWidget(lblSensor);
    top->addWidget(cmbSensor);
    top->addSpacing(16);
    top->addWidget(lblToleranceBox);
    top->addWidget(seTolerance);
    top->addStretch(1);

    fTarget = new TLevelTarget;
    lblX = BigNumber("lblX");
    lblY = BigNumber("lblY");
    lblStatus = new QLabel;
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    QFont statusFont = lblStatus->font();
    statusFont.setPointSizeF(statusFont.pointSizeF() * 1.4);
    statusFont.setBold(true);
    lblStatus->setFont(statusFont);
    lblStatus->setMinimumHeight(QFontMetrics(statusFont).height() * 2 + 12);
    lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lblStatus->setMargin(6);
    lblTolerance = new QLabel;
    lblTolerance->setObjectName(QStringLiteral("lblTolerance"));
    lblTolerance->setWordWrap(true);
    lblReference = new QLabel;
    lblReference->setObjectName(QStringLiteral("lblReference"));
    lblReference->setWordWrap(true);

    auto* side = new QVBoxLayout;
    side->addWidget(Caption(tr("Отклонение по X")));
    side->addWidget(lblX);
    side->addSpacing(8);
    side->addWidget(Caption(tr("Отклонение по Y")));
    side->addWidget(lblY);
    side->addSpacing(16);
    side->addWidget(lblStatus);
    side->addSpacing(12);
    side->addWidget(lblTolerance);
    side->addWidget(lblReference);
    side->addStretch(1);
    auto* sidePanel = new QWidget;
    sidePanel->setLayout(side);
    sidePanel->setFixedWidth(290);

    auto* middle = new QHBoxLayout;
    middle->addWidget(fTarget, 1);
    middle->addWidget(sidePanel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(middle, 1);

    connect(cmbSensor, &QComboBox::currentIndexChanged, this, &TFormLevel::cmbSensorChange);
    connect(seTolerance, &QDoubleSpinBox::valueChanged, this, &TFormLevel::seToleranceChange);
    UpdateToleranceBox();
    Refresh();
}

TFormLevel::TFormLevel(const TSensorAlarms& aAlarms, const TReadingStore& aKept, QWidget* aParent,
                       TUiLanguage aLanguage)
    : TFormLevel(aAlarms, aParent, aLanguage) {
    for (const TSensorKey& key : aKept.Keys()) {
        const TPollReading* newest = aKept.Newest(key);
        const TReadingSeries* series = aKept.Find(key);
        if (newest == nullptr || series == nullptr) continue;
        const TAlarmSensor sensor = AlarmSensorOf(newest->fSensor);
        TSensorData& data = Entry(sensor);
        // The trail: the last readings with both angles, oldest first.
        for (std::size_t i = series->Size(); i > 0 && data.fTrail.size() < std::size_t(kLevelTrailLength); --i) {
            const TReadingPoint& point = (*series)[i - 1];
            if (!std::isnan(point.fX) && !std::isnan(point.fY)) data.fTrail.emplace_front(point.fX, point.fY);
        }
        TakeNewest(data, *newest);
        if (fSelectedKey == sensor) Refresh();
    }
}

TFormLevel::TSensorData& TFormLevel::Entry(const TAlarmSensor& aKey) {
    auto found = fSensors.find(aKey);
    if (found == fSensors.end()) {
        found = fSensors.emplace(aKey, TSensorData{}).first;
        found->second.fCaption = tr("%1, адрес %2").arg(QString::fromStdString(aKey.fFamily)).arg(aKey.fAddress);
        // The box lists sensors in the order their first reading came.
        cmbSensor->addItem(found->second.fCaption,
                           QStringList{QString::fromStdString(aKey.fFamily), QString::number(aKey.fAddress)});
    }
    return found->second;
}

void TFormLevel::AddReading(const TPollReading& aReading) {
    const TAlarmSensor key = AlarmSensorOf(aReading.fSensor);
    TSensorData& data = Entry(key);
    TakeNewest(data, aReading);
    if (aReading.fResultX == crOK && aReading.fResultY == crOK) {
        data.fTrail.emplace_back(aReading.fAngleX, aReading.fAngleY);
        while (data.fTrail.size() > std::size_t(kLevelTrailLength)) data.fTrail.pop_front();
    }
    if (fSelectedKey == key) Refresh();
}

void TFormLevel::TakeNewest(TSensorData& aData, const TPollReading& aReading) const {
    const bool failedX = aReading.fResultX != crOK, failedY = aReading.fResultY != crOK;
    aData.fNewestX = failedX ? std::nullopt : std::optional<double>(aReading.fAngleX);
    aData.fNewestY = failedY ? std::nullopt : std::optional<double>(aReading.fAngleY);
    aData.fFailure.clear();
    if (failedX && failedY) {
        aData.fFailure =
            aReading.fResultX == aReading.fResultY
                ? tr("Нет показаний: %1").arg(ResultMessage(aReading.fResultX, fLanguage))
                : tr("Нет показаний. X: %1 Y: %2")
                      .arg(ResultMessage(aReading.fResultX, fLanguage), ResultMessage(aReading.fResultY, fLanguage));
    } else if (failedX || failedY) {
        aData.fFailure = tr("Нет показания по оси %1: %2")
                             .arg(failedX ? QStringLiteral("X") : QStringLiteral("Y"),
                                  ResultMessage(failedX ? aReading.fResultX : aReading.fResultY, fLanguage));
    }
}

void TFormLevel::SetInSeconds(bool aInSeconds) {
    if (aInSeconds == fInSeconds) return;
    fInSeconds = aInSeconds;
    UpdateToleranceBox();
    Refresh();
}

void TFormLevel::SetTolerance(double aDegrees) {
    fToleranceDegrees = aDegrees;
    UpdateToleranceBox();
    Refresh();
}

void TFormLevel::UpdateToleranceBox() {
    const QSignalBlocker block(seTolerance);
    if (fInSeconds) {
        seTolerance->setDecimals(1);
        seTolerance->setRange(0.1, 90.0 * kArcSecondsPerDegree);
        seTolerance->setSingleStep(10.0);
        seTolerance->setSuffix(tr(" угл. с"));
        seTolerance->setValue(fToleranceDegrees * kArcSecondsPerDegree);
    } else {
        seTolerance->setDecimals(4);
        seTolerance->setRange(0.0001, 90.0);
        seTolerance->setSingleStep(0.01);
        seTolerance->setSuffix(QStringLiteral("°"));
        seTolerance->setValue(fToleranceDegrees);
    }
}

void TFormLevel::seToleranceChange(double aValue) {
    fToleranceDegrees = fInSeconds ? aValue / kArcSecondsPerDegree : aValue;
    Refresh();
}

void TFormLevel::cmbSensorChange() {
    const QStringList key = cmbSensor->currentData().toStringList();
    fSelectedKey.reset();
    if (key.size() == 2) fSelectedKey = TAlarmSensor{key[0].toStdString(), std::uint8_t(key[1].toUInt())};
    Refresh();
}

const TFormLevel::TSensorData* TFormLevel::Selected() const {
    if (!fSelectedKey) return nullptr;
    const auto found = fSensors.find(*fSelectedKey);
    return found == fSensors.end() ? nullptr : &found->second;
}

void TFormLevel::Refresh() {
    const TSensorData* data = Selected();
    const TTiltAlarmSetting* setting = fSelectedKey ? fAlarms.Setting(*fSelectedKey) : nullptr;
    const bool limitX = setting != nullptr && setting->fX.fLimit.has_value();
    const bool limitY = setting != nullptr && setting->fY.fLimit.has_value();
    const TLevelTolerance tolerance{limitX ? *setting->fX.fLimit : fToleranceDegrees,
                                    limitY ? *setting->fY.fLimit : fToleranceDegrees};
    const QPointF reference =
        setting != nullptr ? QPointF(setting->fX.fReference, setting->fY.fReference) : QPointF(0.0, 0.0);
    seTolerance->setEnabled(!(limitX && limitY));

    const double rim = LevelRim(tolerance);
    TLevelPicture picture;
    picture.fTolerance = {tolerance.fX / rim, tolerance.fY / rim};
    picture.fRimText = QStringLiteral("±") + LevelAngleText(rim, fInSeconds, false);
    QString status = tr("Нет показаний");
    QString textX = QStringLiteral("—"), textY = QStringLiteral("—");
    if (data != nullptr && !data->fTrail.empty()) {
        // The bubble stays where the newest reading of both angles put it.
        const QPointF newest = data->fTrail.back() - reference;
        const bool failed = !data->fFailure.isEmpty();
        for (std::size_t i = 0; i + 1 < data->fTrail.size(); ++i)
            picture.fTrail.push_back(LevelSpot(data->fTrail[i] - reference, rim).fAt);
        picture.fBubble = LevelSpot(newest, rim);
        if (failed)
            picture.fState = TLevelPicture::lpsFailed;
        else
            picture.fState = WithinTolerance(newest, tolerance) ? TLevelPicture::lpsWithin : TLevelPicture::lpsOut;
        status = failed ? data->fFailure : LevelStatusText(newest, tolerance, fInSeconds);
    } else if (data != nullptr && !data->fFailure.isEmpty()) {
        status = data->fFailure;
        picture.fState = TLevelPicture::lpsFailed;
    }
    // The numbers are the newest reading's, each axis on its own.
    if (data != nullptr && data->fNewestX) textX = LevelAngleText(*data->fNewestX - reference.x(), fInSeconds, true);
    if (data != nullptr && data->fNewestY) textY = LevelAngleText(*data->fNewestY - reference.y(), fInSeconds, true);
    fTarget->SetPicture(std::move(picture));

    const TLevelPicture::TState state = fTarget->Picture().fState;
    const char* colour = state == TLevelPicture::lpsWithin ? "#1d7a32"
                         : state == TLevelPicture::lpsOut  ? "#c8321e"
                                                           : "#6e6e6e";
    const char* ground = state == TLevelPicture::lpsWithin ? "#e3f4e5"
                         : state == TLevelPicture::lpsOut  ? "#fbe3dd"
                                                           : "#eeeeee";
    lblStatus->setText(status);
    lblStatus->setStyleSheet(QStringLiteral("color: %1; background: %2; border-radius: 4px")
                                 .arg(QLatin1String(colour), QLatin1String(ground)));
    const QString numberStyle =
        QStringLiteral("color: %1")
            .arg(QLatin1String(state == TLevelPicture::lpsFailed || state == TLevelPicture::lpsNone ? "#6e6e6e"
                                                                                                    : "#000080"));
    lblX->setText(textX);
    lblY->setText(textY);
    lblX->setStyleSheet(numberStyle);
    lblY->setStyleSheet(numberStyle);

    const auto axisTolerance = [this](const char* aAxis, double aDegrees, bool aFromAlarm) {
        return tr("Допуск по %1: ±%2 (%3)")
            .arg(QLatin1String(aAxis), LevelAngleText(aDegrees, fInSeconds, false),
                 aFromAlarm ? tr("предел тревоги") : tr("задан в окне"));
    };
    lblTolerance->setText(axisTolerance("X", tolerance.fX, limitX) + QLatin1Char('\n') +
                          axisTolerance("Y", tolerance.fY, limitY));
    lblReference->setText(tr("Эталон: X = %1, Y = %2 (%3)")
                              .arg(LevelAngleText(reference.x(), fInSeconds, false),
                                   LevelAngleText(reference.y(), fInSeconds, false),
                                   setting != nullptr ? tr("из настройки тревоги") : tr("тревога не задана")));
}

QPushButton* AddLevelButton(QPushButton* aChart, QPushButton* aSaveList) {
    auto* button = new QPushButton(TFormLevel::tr("Уровень"), aChart->parentWidget());
    button->setObjectName(QStringLiteral("btnLevel"));
    button->setToolTip(TFormLevel::tr("Открыть уровень: наклон датчика относительно эталона и допуск"));
    // The row ends where the table does: "Уровень" takes its right end,
    // "График" moves left of it, and the list's button, whose caption needs
    // less than it had, gives up the room.
    constexpr int gap = 4, levelWidth = 68, chartWidth = 70;
    const QRect chart = aChart->geometry();
    button->setGeometry(chart.right() + 1 - levelWidth, chart.top(), levelWidth, chart.height());
    aChart->setGeometry(button->x() - gap - chartWidth, chart.top(), chartWidth, chart.height());
    const QRect list = aSaveList->geometry();
    aSaveList->setGeometry(list.left(), list.top(), aChart->x() - gap - list.left(), list.height());
    QWidget::setTabOrder(aChart, button);
    button->show();
    return button;
}
