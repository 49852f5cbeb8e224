// The window and tarvel-cli take and refuse the same tilt alarm settings and
// the same delays before read: one table of cases, each given to the
// window's own dialog or field and to tarvel-cli's option parser, and both
// must say the same. The bounds are the core's (tilt_alarm.h,
// line_constants.h); the cases sit at them, inside them and past them, with
// texts that are no number where the window takes text.
#include <QLineEdit>
#include <QValidator>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "alarm_dialog.h"
#include "cli_options.h"
#include "line_constants.h"
#include "ui_test_support.h"

namespace {

// tarvel-cli's verdict on its arguments (after the program's name).
bool ToolAccepts(const std::vector<std::string>& aArgs) {
    const std::vector<std::string_view> args(aArgs.begin(), aArgs.end());
    try {
        ParseCliArguments(args);
        return true;
    } catch (const TUsageError&) {
        return false;
    }
}

// One alarm setting as typed: the window's fields and tarvel-cli's options
// hold the same texts; a field not given keeps the dialog's default, as the
// option's default is the same. The limit is always given: without one the
// window stops watching and tarvel-cli refuses the other options.
struct TAlarmCase {
    const char* fName;
    const char* fLimitX;
    std::optional<const char*> fReferenceX;  // --reference X,0
    std::optional<const char*> fHysteresis;  // X's field; --hysteresis (Y has no limit to be below)
    std::optional<const char*> fDwell;
    std::optional<const char*> fNoAnswer;
    bool fAccepted;
};

const std::string kLongest = std::to_string(kMaxAlarmRun);
const std::string kPastLongest = std::to_string(kMaxAlarmRun + 1);
const std::string kLeast = std::to_string(kMinAlarmRun);
const std::string kBelowLeast = std::to_string(kMinAlarmRun - 1);

const TAlarmCase kAlarmCases[] = {
    {"a limit alone, the defaults", "1.5", {}, {}, {}, {}, true},
    {"limit 0, the least", "0", {}, {}, {}, {}, true},
    {"limit below 0", "-0.5", {}, {}, {}, {}, false},
    {"limit no number", "abc", {}, {}, {}, {}, false},
    {"limit with two points", "1.2.3", {}, {}, {}, {}, false},
    {"reference", "1", "-1.25", {}, {}, {}, true},
    {"reference no number", "1", "x", {}, {}, {}, false},
    {"hysteresis 0", "1", {}, "0", {}, {}, true},
    {"hysteresis just under the limit", "1", {}, "0.999", {}, {}, true},
    {"hysteresis at the limit", "1", {}, "1", {}, {}, false},
    {"hysteresis below 0", "1", {}, "-0.1", {}, {}, false},
    {"hysteresis no number", "1", {}, "1x", {}, {}, false},
    {"dwell at the least", "1", {}, {}, kLeast.c_str(), {}, true},
    {"dwell below the least", "1", {}, {}, kBelowLeast.c_str(), {}, false},
    {"dwell inside", "1", {}, {}, "500", {}, true},
    {"dwell at the longest", "1", {}, {}, kLongest.c_str(), {}, true},
    {"dwell past the longest", "1", {}, {}, kPastLongest.c_str(), {}, false},
    {"dwell far past any int", "1", {}, {}, "99999999999", {}, false},
    {"dwell negative", "1", {}, {}, "-1", {}, false},
    {"dwell with a fraction", "1", {}, {}, "1.5", {}, false},
    {"dwell no number", "1", {}, {}, "abc", {}, false},
    {"dwell empty", "1", {}, {}, "", {}, false},
    {"no-answer at the least", "1", {}, {}, {}, kLeast.c_str(), true},
    {"no-answer below the least", "1", {}, {}, {}, kBelowLeast.c_str(), false},
    {"no-answer at the longest", "1", {}, {}, {}, kLongest.c_str(), true},
    {"no-answer past the longest", "1", {}, {}, {}, kPastLongest.c_str(), false},
    {"no-answer no number", "1", {}, {}, {}, "3x", false},
};

class BothClientsTest : public TWindowTest {};

TEST_F(BothClientsTest, TakeAndRefuseTheSameAlarmSettings) {
    for (const TAlarmCase& c : kAlarmCases) {
        SCOPED_TRACE(c.fName);
        // The window: its dialog, the fields typed in, "Установить".
        TRecordingMessageBoxes boxes;
        TAlarmDialog dialog(nullptr, boxes, {"Датчик", 1}, nullptr, {}, false);
        const auto type = [&dialog](const char* aField, const char* aText) {
            auto* field = dialog.findChild<QLineEdit*>(QString::fromLatin1(aField));
            ASSERT_NE(field, nullptr) << aField;
            field->setText(QString::fromUtf8(aText));
        };
        type("teAlarmLimitX", c.fLimitX);
        if (c.fReferenceX) type("teAlarmReferenceX", *c.fReferenceX);
        if (c.fHysteresis) type("teAlarmHysteresisX", *c.fHysteresis);
        if (c.fDwell) type("teAlarmDwell", *c.fDwell);
        if (c.fNoAnswer) type("teAlarmNoAnswerCycles", *c.fNoAnswer);
        dialog.accept();
        const bool windowAccepts = dialog.Outcome() == TAlarmDialog::aoSet;
        EXPECT_EQ(boxes.Shown.size(), windowAccepts ? 0u : 1u) << "a refusal is told in a box";

        // tarvel-cli: read with the same texts as its options.
        std::vector<std::string> args{"read", "--port", "p", "--all", std::string("--limit-x=") + c.fLimitX};
        if (c.fReferenceX) args.push_back(std::string("--reference=") + *c.fReferenceX + ",0");
        if (c.fHysteresis) args.push_back(std::string("--hysteresis=") + *c.fHysteresis);
        if (c.fDwell) args.push_back(std::string("--dwell=") + *c.fDwell);
        if (c.fNoAnswer) args.push_back(std::string("--no-answer=") + *c.fNoAnswer);

        EXPECT_EQ(windowAccepts, c.fAccepted) << "the window";
        EXPECT_EQ(ToolAccepts(args), c.fAccepted) << "tarvel-cli";
    }
}

// A refused run says which bound it passed, in the window as in tarvel-cli.
TEST_F(BothClientsTest, ARunPastTheLongestNamesTheBound) {
    TRecordingMessageBoxes boxes;
    TAlarmDialog dialog(nullptr, boxes, {"Датчик", 1}, nullptr, {}, false);
    dialog.findChild<QLineEdit*>(QStringLiteral("teAlarmLimitX"))->setText(QStringLiteral("1"));
    dialog.findChild<QLineEdit*>(QStringLiteral("teAlarmNoAnswerCycles"))
        ->setText(QString::fromStdString(kPastLongest));
    dialog.accept();
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text,
              QStringLiteral("Для датчика #1 [Датчик] число циклов без ответа должно быть не больше ") +
                  QString::fromStdString(kLongest) + QStringLiteral("."));
    try {
        const std::vector<std::string_view> args{"read",      "--port", "p",           "--all",
                                                 "--limit-x", "1",      "--no-answer", kPastLongest};
        ParseCliArguments(args);
        ADD_FAILURE() << "tarvel-cli took it";
    } catch (const TUsageError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "--no-answer: " + kPastLongest + " is out of range " + kLeast + " ... " + kLongest);
    }
}

// The delay before read: the window's field ("Таймаут (мс)") as the port
// panel reads it when the port is opened, and scan --delay.
TEST_F(BothClientsTest, TakeAndRefuseTheSameDelays) {
    const std::string least = std::to_string(kDelayBeforeReadMinMs);
    const std::string longest = std::to_string(kDelayBeforeReadMaxMs);
    const std::string pastLongest = std::to_string(kDelayBeforeReadMaxMs + 1);
    const std::string belowLeast = std::to_string(kDelayBeforeReadMinMs - 1);
    const struct {
        std::string fText;
        bool fAccepted;
    } cases[] = {
        {least, true},       {"100", true},        {std::to_string(kDefaultDelayBeforeReadMs), true},
        {longest, true},     {pastLongest, false}, {"30000", false},
        {belowLeast, false}, {"abc", false},       {"12a", false},
        {"", false},
    };
    ShowForm({"/nonexistent/ttyTarvel"});
    auto* field = Control<QLineEdit>("cedDelayPauseRead");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fText);
        // The window: the field holds the text (as a stored setting puts it
        // there), and the opening takes it or says why not.
        field->setText(QString::fromStdString(c.fText));
        const bool windowAccepts = fForm->Port().OpeningFromControls().has_value();
        // What may be typed in the field: the texts the window takes, and
        // none past them (an empty field is where typing starts).
        if (!c.fText.empty()) {
            QString typed = QString::fromStdString(c.fText);
            int position = 0;
            EXPECT_EQ(field->validator()->validate(typed, position) == QValidator::Acceptable, c.fAccepted)
                << "typing it";
        }
        EXPECT_EQ(windowAccepts, c.fAccepted) << "the window";
        EXPECT_EQ(ToolAccepts({"scan", "--port", "p", "--delay=" + c.fText}), c.fAccepted) << "tarvel-cli";
    }
}

}  // namespace
