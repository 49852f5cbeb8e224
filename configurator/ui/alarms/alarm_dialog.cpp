#include "alarm_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "line_constants.h"
#include "message_boxes.h"
#include "text_format.h"

namespace {

constexpr int kFieldWidthPx = 110;  // "1/10 предела" fits

// What the operator typed as a number: the window's decimal separator or a
// point; none when the field is empty. False when it is no number.
bool ParseNumber(const QLineEdit* aField, std::optional<double>& aValue) {
    aValue.reset();
    const QString text = aField->text().trimmed();
    if (text.isEmpty()) return true;
    bool parsed = false;
    double value = QLocale().toDouble(text, &parsed);
    if (!parsed) value = QLocale::c().toDouble(text, &parsed);
    if (parsed) aValue = value;
    return parsed;
}

// What the box says of a wrong field of aSetting, after "Для датчика #N
// [family] ". A run says which of its bounds it passed.
QString FaultText(TAlarmSettingFault aFault, const TTiltAlarmSetting& aSetting) {
    switch (aFault) {
    case asfXLimit: return TAlarmDialog::tr("предел по оси X должен быть неотрицательным числом (пусто: без предела).");
    case asfYLimit: return TAlarmDialog::tr("предел по оси Y должен быть неотрицательным числом (пусто: без предела).");
    case asfXReference: return TAlarmDialog::tr("эталон по оси X должен быть числом.");
    case asfYReference: return TAlarmDialog::tr("эталон по оси Y должен быть числом.");
    case asfXHysteresis:
        return TAlarmDialog::tr(
            "гистерезис по оси X должен быть неотрицательным числом меньше предела "
            "(пусто: десятая часть предела).");
    case asfYHysteresis:
        return TAlarmDialog::tr(
            "гистерезис по оси Y должен быть неотрицательным числом меньше предела "
            "(пусто: десятая часть предела).");
    case asfDwell:
        return aSetting.fDwell > kMaxAlarmRun
                   ? TAlarmDialog::tr("число показаний подряд должно быть не больше %1.").arg(kMaxAlarmRun)
                   : TAlarmDialog::tr("число показаний подряд должно быть целым, не меньше %1.").arg(kMinAlarmRun);
    case asfNoAnswerCycles:
        return aSetting.fNoAnswerCycles > kMaxAlarmRun
                   ? TAlarmDialog::tr("число циклов без ответа должно быть не больше %1.").arg(kMaxAlarmRun)
                   : TAlarmDialog::tr("число циклов без ответа должно быть целым, не меньше %1.").arg(kMinAlarmRun);
    case asfNone: break;
    }
    return {};
}

// A run's field as CheckAlarmSetting judges it: its whole number; past the
// largest when it has digits alone but more than an int holds; 0 (refused
// as below the least) when it is no whole number.
int RunField(const QLineEdit* aField) {
    const QString text = aField->text().trimmed();
    if (const std::optional<std::int32_t> run = ParseInt32(text)) return *run;
    const bool digits =
        !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    return digits ? kMaxAlarmRun + 1 : 0;
}

QLineEdit* MakeField(QWidget* aParent, const char* aName, const QString& aAccessibleName) {
    auto* field = new QLineEdit(aParent);
    field->setObjectName(QString::fromLatin1(aName));
    field->setAccessibleName(aAccessibleName);
    field->setFixedWidth(kFieldWidthPx);
    return field;
}

}  // namespace

TAlarmDialog::TAlarmDialog(QWidget* aParent, TMessageBoxes& aBoxes, const TAlarmSensor& aSensor,
                           const TTiltAlarmSetting* aCurrent, const TLatestAngles& aLatest, bool aInSeconds)
    : QDialog(aParent),
      fBoxes(aBoxes),
      fSensor(aSensor),
      fLatest(aLatest),
      fScale(aInSeconds ? kArcSecondsPerDegree : 1.0) {
    setObjectName(QStringLiteral("AlarmDialog"));
    setWindowTitle(tr("Тревоги датчика #%1 [%2]")
                       .arg(static_cast<int>(aSensor.fAddress))
                       .arg(QString::fromStdString(aSensor.fFamily)));
    const QString units = aInSeconds ? tr("угл. с") : tr("град.");

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Ось X"), this), 0, 1, Qt::AlignCenter);
    grid->addWidget(new QLabel(tr("Ось Y"), this), 0, 2, Qt::AlignCenter);
    const auto addRow = [&](int aRow, const QString& aCaption, QLineEdit* aX, QLineEdit* aY) {
        grid->addWidget(new QLabel(aCaption, this), aRow, 0);
        grid->addWidget(aX, aRow, 1);
        grid->addWidget(aY, aRow, 2);
    };
    const QString limit = tr("Предел (%1):").arg(units);
    const QString reference = tr("Эталон (%1):").arg(units);
    const QString hysteresis = tr("Гистерезис (%1):").arg(units);
    teLimitX = MakeField(this, "teAlarmLimitX", limit + tr(" ось X"));
    teLimitY = MakeField(this, "teAlarmLimitY", limit + tr(" ось Y"));
    teReferenceX = MakeField(this, "teAlarmReferenceX", reference + tr(" ось X"));
    teReferenceY = MakeField(this, "teAlarmReferenceY", reference + tr(" ось Y"));
    teHysteresisX = MakeField(this, "teAlarmHysteresisX", hysteresis + tr(" ось X"));
    teHysteresisY = MakeField(this, "teAlarmHysteresisY", hysteresis + tr(" ось Y"));
    addRow(1, limit, teLimitX, teLimitY);
    addRow(2, reference, teReferenceX, teReferenceY);
    addRow(3, hysteresis, teHysteresisX, teHysteresisY);
    for (QLineEdit* field : {teLimitX, teLimitY}) field->setPlaceholderText(tr("нет"));
    for (QLineEdit* field : {teHysteresisX, teHysteresisY}) field->setPlaceholderText(tr("1/10 предела"));

    const QString dwell = tr("Показаний подряд для тревоги и её снятия:");
    const QString noAnswer = tr("Циклов без ответа для тревоги \"нет ответа\":");
    teDwell = MakeField(this, "teAlarmDwell", dwell);
    teNoAnswerCycles = MakeField(this, "teAlarmNoAnswerCycles", noAnswer);
    grid->addWidget(new QLabel(dwell, this), 4, 0, 1, 2);
    grid->addWidget(teDwell, 4, 2);
    grid->addWidget(new QLabel(noAnswer, this), 5, 0, 1, 2);
    grid->addWidget(teNoAnswerCycles, 5, 2);

    btnTakeReference = new QPushButton(tr("Принять текущее положение за эталон"), this);
    btnTakeReference->setObjectName(QStringLiteral("btnAlarmTakeReference"));
    btnTakeReference->setEnabled(fLatest.fAngleX || fLatest.fAngleY);
    btnTakeReference->setToolTip(tr("Эталоны осей := последние показания датчика"));
    connect(btnTakeReference, &QPushButton::clicked, this, &TAlarmDialog::TakeLatestAsReference);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* set = buttons->addButton(tr("Установить"), QDialogButtonBox::AcceptRole);
    set->setObjectName(QStringLiteral("btnAlarmSet"));
    set->setDefault(true);
    QPushButton* remove = buttons->addButton(tr("Снять тревоги"), QDialogButtonBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("btnAlarmRemove"));
    remove->setEnabled(aCurrent != nullptr);
    remove->setToolTip(tr("Больше не следить за этим датчиком"));
    QPushButton* cancel = buttons->addButton(tr("Отмена"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnAlarmCancel"));
    connect(set, &QPushButton::clicked, this, &TAlarmDialog::accept);
    connect(remove, &QPushButton::clicked, this, &TAlarmDialog::Remove);
    connect(cancel, &QPushButton::clicked, this, &TAlarmDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(btnTakeReference, 0, Qt::AlignLeft);
    layout->addWidget(buttons);

    const TTiltAlarmSetting shown = aCurrent != nullptr ? *aCurrent : TTiltAlarmSetting{};
    const auto show = [this](QLineEdit* aField, const std::optional<double>& aDegrees) {
        if (aDegrees) aField->setText(AngleText(*aDegrees));
    };
    show(teLimitX, shown.fX.fLimit);
    show(teLimitY, shown.fY.fLimit);
    show(teReferenceX, shown.fX.fReference);
    show(teReferenceY, shown.fY.fReference);
    show(teHysteresisX, shown.fX.fHysteresis);
    show(teHysteresisY, shown.fY.fHysteresis);
    teDwell->setText(QString::number(shown.fDwell));
    teNoAnswerCycles->setText(QString::number(shown.fNoAnswerCycles));
}

QString TAlarmDialog::AngleText(double aDegrees) const { return FloatToText(aDegrees * fScale); }

void TAlarmDialog::TakeLatestAsReference() {
    if (fLatest.fAngleX) teReferenceX->setText(AngleText(*fLatest.fAngleX));
    if (fLatest.fAngleY) teReferenceY->setText(AngleText(*fLatest.fAngleY));
}

void TAlarmDialog::Remove() {
    fOutcome = aoRemoved;
    QDialog::accept();
}

void TAlarmDialog::Refuse(TAlarmSettingFault aFault, const TTiltAlarmSetting& aSetting) {
    fBoxes.Warning(this, tr("Тревоги"),
                   tr("Для датчика #%1 [%2] ")
                           .arg(static_cast<int>(fSensor.fAddress))
                           .arg(QString::fromStdString(fSensor.fFamily)) +
                       FaultText(aFault, aSetting));
}

void TAlarmDialog::accept() {
    TTiltAlarmSetting setting;
    // The fields in the order CheckAlarmSetting looks at them, each with the
    // fault it stands for when its text is no number.
    std::optional<double> referenceX;
    std::optional<double> referenceY;
    const struct {
        QLineEdit* fField;
        std::optional<double>* fValue;
        TAlarmSettingFault fFault;
    } numbers[] = {
        {teLimitX, &setting.fX.fLimit, asfXLimit},
        {teReferenceX, &referenceX, asfXReference},
        {teHysteresisX, &setting.fX.fHysteresis, asfXHysteresis},
        {teLimitY, &setting.fY.fLimit, asfYLimit},
        {teReferenceY, &referenceY, asfYReference},
        {teHysteresisY, &setting.fY.fHysteresis, asfYHysteresis},
    };
    for (const auto& number : numbers) {
        if (!ParseNumber(number.fField, *number.fValue)) {
            Refuse(number.fFault, setting);
            number.fField->setFocus();
            return;
        }
        if (*number.fValue) **number.fValue /= fScale;
    }
    setting.fX.fReference = referenceX.value_or(0.0);
    setting.fY.fReference = referenceY.value_or(0.0);
    setting.fDwell = RunField(teDwell);
    setting.fNoAnswerCycles = RunField(teNoAnswerCycles);
    if (const TAlarmSettingFault fault = CheckAlarmSetting(setting); fault != asfNone) {
        Refuse(fault, setting);
        return;
    }
    if (!setting.fX.fLimit && !setting.fY.fLimit) {
        Remove();
        return;
    }
    fSetting = setting;
    fOutcome = aoSet;
    QDialog::accept();
}
