#include "ScanTable.h"

#include "SummaryTable.h"

std::string FormatScanCsv(const std::vector<ScanPoint>& points)
{
    std::string csv = "temperature";
    for (const SummaryRow& row : points.front().rows) {
        const std::string name = SummaryObservableName(row.observable);
        csv += ',' + name + ',' + name + "_error," + name + "_exact," + name + "_note";
    }
    csv += '\n';
    for (const ScanPoint& point : points) {
        csv += point.temperature;
        for (const SummaryRow& row : point.rows) {
            const SummaryCells cells = FormatSummaryCells(row);
            csv += ',' + cells.mean + ',' + cells.error + ',' + cells.exact + ',' + cells.note;
        }
        csv += '\n';
    }
    return csv;
}
