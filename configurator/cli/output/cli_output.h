// What tarvel-cli writes: the log's lines on standard error, the command's
// rows on standard output, and a scan's progress bar on a terminal, kept
// clear of both. Each row goes out at once. Not thread-safe: the run calls
// it under its lock, from whichever thread a line's report comes on.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "line_words.h"
#include "record_writer.h"

class TCliOutput {
public:
    // aBarTotal: the addresses a scan probes, the bar's whole.
    // aLanguage: that of the bar's caption.
    TCliOutput(std::FILE* aOut, std::FILE* aErr, TOutputFormat aFormat, std::size_t aBarTotal,
               TUiLanguage aLanguage = TUiLanguage::ru)
        : fOut(aOut), fErr(aErr), fFormat(aFormat), fBarTotal(aBarTotal), fLanguage(aLanguage) {}

    void Log(const std::string& aLine);
    void Log(const TLogLines& aLines) {
        for (const std::string& line : aLines) Log(line);
    }
    // A note of tarvel-cli's own, in English.
    void Note(const std::string& aText) { Log("tarvel-cli: " + aText); }

    // The command's table begins: its header is written.
    void StartTable(std::vector<TColumn> aColumns);
    // One row of that table.
    void Row(const std::vector<TFieldValue>& aValues);

    // The scan's bar, aDone addresses probed.
    void Bar(std::size_t aDone);
    void ClearBar();

private:
    void Data(const std::string& aText);
    void DrawBar();

    std::FILE* fOut;
    std::FILE* fErr;
    TOutputFormat fFormat;
    std::size_t fBarTotal;
    TUiLanguage fLanguage;
    std::optional<TRecordWriter> fWriter;
    std::size_t fBarDone = 0;
    std::string fBarShown;  // the bar's text while it is on the terminal
};
