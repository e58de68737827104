/*
 * Builds one CSV text in two passes: the header from the key names and the first point's
 * observables, then each point's line.
 */
#include "ScanTable.h"

#include "SummaryTable.h"

std::string FormatScanCsv(const std::vector<std::string>& keyNames, const std::vector<ScanPoint>& points)
{
    std::string csv;
    for (const std::string& name : keyNames)
        csv += (csv.empty() ? "" : ",") + name;
    for (const SummaryRow& row : points.front().rows) {
        const std::string name = SummaryObservableName(row.observable);
        csv += ',' + name + ',' + name + "_error," + name + "_exact," + name + "_note";
    }
    csv += '\n';
    for (const ScanPoint& point : points) {
        // The index decides the separator, because csv already holds the header here; an empty
        // first cell still gets its comma.
        for (size_t k = 0; k < point.keys.size(); ++k)
            csv += (k == 0 ? "" : ",") + point.keys[k];
        for (const SummaryRow& row : point.rows) {
            const SummaryCells cells = FormatSummaryCells(row);
            csv += ',' + cells.mean + ',' + cells.error + ',' + cells.exact + ',' + cells.note;
        }
        csv += '\n';
    }
    return csv;
}
