#include "cli_output.h"

#include "cli_text.h"

namespace {

constexpr std::size_t kProgressBarWidth = 30;

}  // namespace

void TCliOutput::Log(const std::string& aLine) {
    const std::string bar = fBarShown;
    ClearBar();
    std::fputs((aLine + "\n").c_str(), fErr);
    if (!bar.empty()) DrawBar();
}

void TCliOutput::StartTable(std::vector<TColumn> aColumns) {
    fWriter.emplace(fFormat, std::move(aColumns));
    const std::string header = fWriter->Header();
    if (!header.empty()) Data(header);
}

void TCliOutput::Row(const std::vector<TFieldValue>& aValues) { Data(fWriter->Row(aValues)); }

void TCliOutput::Bar(std::size_t aDone) {
    fBarDone = aDone;
    DrawBar();
}

void TCliOutput::Data(const std::string& aText) {
    // Standard output may be the same terminal.
    const std::string bar = fBarShown;
    ClearBar();
    std::fputs(aText.c_str(), fOut);
    // Each row goes out at once: a reader of a pipe sees it as it comes, and
    // a stop loses nothing.
    std::fflush(fOut);
    if (!bar.empty()) DrawBar();
}

void TCliOutput::DrawBar() {
    fBarShown = ProgressBarText(fBarDone, fBarTotal, kProgressBarWidth, fLanguage);
    std::fputs(("\r" + fBarShown).c_str(), fErr);
    std::fflush(fErr);
}

void TCliOutput::ClearBar() {
    if (fBarShown.empty()) return;
    std::fputs(("\r" + std::string(TextWidth(fBarShown), ' ') + "\r").c_str(), fErr);
    std::fflush(fErr);
    fBarShown.clear();
}
