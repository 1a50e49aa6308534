#pragma once
// A test report of archived measurements as one document, before it is written: the header
// (organisation, title, number, date made), the site block, a section per kind of test (接地
// 阻抗 and 土壤电阻率) with its trend charts and table, the remark and the signature lines.
// Every value is already a text with its unit as the instrument shows it; the PDF and ODT
// writers only lay it out.

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

#include "archive/ArchiveEntry.h"
#include "report/TrendPlot.h"

// What the engineer gives for one report.
struct ReportOptions {
    QString organisation;             // 单位名称
    std::optional<double> limitOhms;  // 接地阻抗限值; none: no conclusion column
    QString remark;
    QString number;  // the report number
    QDate madeOn;
    QString program;  // name and version for the footer
};

struct ReportTable {
    QStringList header;
    std::vector<QStringList> rows;
    // Relative width of each column.
    std::vector<double> weights;
};

struct ReportSection {
    QString title;  // 接地阻抗测试报告 or 土壤电阻率测试报告
    std::vector<TrendData> charts;
    ReportTable table;
    QString summary;  // the count of passed and failed measurements when a limit is given
};

struct ReportDocument {
    QString organisation;
    QString number;
    QString madeOn;  // yyyy-MM-dd
    // The site block: 测试地点, 设备编号, 测试人员, the period, the parameters ...
    std::vector<std::pair<QString, QString>> site;
    std::vector<ReportSection> sections;
    QString remark;
    QStringList signatures;  // 测试, 审核, 批准
    QString program;

    // Rows of every section's table.
    int RowCount() const;
};

// The verdict on one measurement against the limit: 合格 when Zx is at most the limit, 不合格
// above it, 无效 for a value that is not a number; empty for a test item the limit does not
// apply to (only 接地阻抗 runs are judged: the stakes' and the soil's values are no grid
// impedance).
QString Conclusion(const ArchiveEntry& entry, double limitOhms);

// The report of entries (any order: rows are in time order).
ReportDocument BuildReport(const std::vector<ArchiveEntry>& entries, const ReportOptions& options);

// The file name offered for a report: "<地点>_<日期>.pdf" of the first location and the newest
// date among the entries, characters a file name cannot hold replaced by "_".
QString SuggestedReportName(const std::vector<ArchiveEntry>& entries, const QString& suffix);
