#include "ports_command.h"

#include <algorithm>
#include <vector>

#include "cli_output.h"
#include "data_text.h"
#include "serial_port.h"

int RunPortsCommand(const TCliOptions& aOptions, const TCliEnvironment& aEnvironment) {
    const std::vector<TSerialPortInfo> ports = ListOpenableSerialPortInfos(aEnvironment.fPortDirs);
    // A value the port lacks is "not read": "-" in text, empty in CSV, null
    // in JSON.
    auto Value = [](const std::string& aText) -> TFieldValue {
        if (aText.empty()) return {};
        return aText;
    };
    std::vector<std::vector<TFieldValue>> rows;
    std::vector<TColumn> columns{{"port", 0}, {"description", 0}, {"manufacturer", 0}, {"serial", 0}, {"by_id", 0}};
    for (const TSerialPortInfo& port : ports) {
        const std::string texts[] = {port.fPort, port.fDescription, port.fManufacturer, port.fSerialNumber, port.fById};
        rows.emplace_back();
        for (std::size_t i = 0; i < columns.size(); ++i) {
            rows.back().push_back(i == 0 ? TFieldValue{texts[i]} : Value(texts[i]));
            columns[i].fWidth = std::max(columns[i].fWidth, TextWidth(texts[i]));
        }
    }
    TCliOutput output(aEnvironment.fOut, aEnvironment.fErr, aOptions.fFormat, 0);
    output.StartTable(std::move(columns));
    for (const std::vector<TFieldValue>& row : rows) output.Row(row);
    return kExitDone;
}
