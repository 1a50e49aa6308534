/*
 * Turns archived measurements into a ReportDocument of ready-made texts. BuildReport sorts the
 * entries by time and fills the site block with the distinct values of all of them. It then splits
 * them into a ground-impedance group and a resistivity group, and Section builds one section for
 * each group that is not empty. Section gives a column only to what differs between its rows. When
 * a limit is given, it judges impedance rows with Conclusion and counts the verdicts, and it draws
 * one trend chart for each test item. SuggestedReportName derives a file name from the same
 * entries.
 */
#include "report/ReportDocument.h"

#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "screens/ValueFormat.h"

namespace {

// The text for any value that is missing or absent.
const QString kDash = QStringLiteral("—");

// The value of an instrument text "Zx=1.235kΩ": what follows the label.
QString Value(const std::string& labelled) {
    // With no '=' the whole text is returned unchanged, so a text without a label still shows in
    // full.
    const std::size_t at = labelled.find('=');
    return QString::fromStdString(at == std::string::npos ? labelled : labelled.substr(at + 1));
}

QString ItemName(const ArchiveEntry& e) {
    const QString name = TestItemText(e);
    // An item with no text of its own is shown by its code, e.g. code 3 gives "项目 3".
    return name.isEmpty() ? QStringLiteral("项目 %1").arg(e.testItem) : name;
}

QString Frequencies(const ArchiveEntry& e) {
    const auto hertz = [](double f) { return QString::fromStdString(FormatFixed(f, 2)); };
    // Without a first frequency there is nothing to show, whatever the second holds.
    if (!e.f1Hz) {
        return kDash;
    }
    // One frequency when there is no second one, the mode is single, or both are equal: 45 and 45
    // give "45.00Hz", while 45 and 55 give "45.00/55.00Hz".
    if (!e.f2Hz || e.modeCode == Code(FrequencyMode::Single) || *e.f2Hz == *e.f1Hz) {
        return hertz(*e.f1Hz) + QStringLiteral("Hz");
    }
    return hertz(*e.f1Hz) + QLatin1Char('/') + hertz(*e.f2Hz) + QStringLiteral("Hz");
}

QString SpacingText(const ArchiveEntry& e) {
    if (!e.spacingCode) {
        return kDash;
    }
    // Any spacing code other than Unequal reads as equal spacing.
    return *e.spacingCode == Code(Spacing::Unequal) ? QStringLiteral("不等距")
                                                    : QStringLiteral("等距");
}

QString Distances(const ArchiveEntry& e) {
    if (!e.distanceA) {
        return kDash;
    }
    // Distance b is shown only for unequal spacing and only when it was recorded; otherwise only a
    // is shown.
    if (e.spacingCode && *e.spacingCode == Code(Spacing::Unequal) && e.distanceB) {
        return QStringLiteral("a=%1m b=%2m").arg(*e.distanceA).arg(*e.distanceB);
    }
    return QStringLiteral("a=%1m").arg(*e.distanceA);
}

QString DateTimeText(const QDateTime& t) {
    // Converted to UTC, so the same moment gives the same text on any machine; an invalid time
    // gives the dash.
    return t.isValid() ? t.toUTC().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : kDash;
}

// Distinct values in order of first appearance, joined by "、"; a dash when there are none.
// Past a handful the site block gives their number: the table has a column for them then.
QString Distinct(const std::vector<const ArchiveEntry*>& entries,
                 const std::function<QString(const ArchiveEntry&)>& of) {
    // Values are trimmed and empty ones skipped. Up to 8 distinct values are all listed. With 10
    // values the result is the first three and the count: "A、B、C 等 10 个，见测量数据".
    constexpr qsizetype kMaxListed = 8;
    QStringList values;
    QSet<QString> seen;
    for (const ArchiveEntry* e : entries) {
        const QString v = of(*e).trimmed();
        if (!v.isEmpty() && !seen.contains(v)) {
            seen.insert(v);
            values.append(v);
        }
    }
    if (values.size() > kMaxListed) {
        return QStringLiteral("%1 等 %2 个，见测量数据")
            .arg(values.mid(0, 3).join(QStringLiteral("、")))
            .arg(values.size());
    }
    return values.isEmpty() ? kDash : values.join(QStringLiteral("、"));
}

bool Varies(const std::vector<const ArchiveEntry*>& entries,
            const std::function<QString(const ArchiveEntry&)>& of) {
    // Each row's trimmed value is compared with the first row's value, so a column appears only
    // when at least two rows differ. For an empty list any_of returns false without calling the
    // lambda, so front() is not reached.
    return std::any_of(entries.begin(), entries.end(), [&](const ArchiveEntry* e) {
        return of(*e).trimmed() != of(*entries.front()).trimmed();
    });
}

QString LimitText(double limitOhms) {
    // Six significant digits: 4 gives "4Ω", 0.5 gives "0.5Ω".
    return QString::number(limitOhms, 'g', 6) + QStringLiteral("Ω");
}

ReportSection Section(const std::vector<const ArchiveEntry*>& rows, bool resistivity,
                      const ReportOptions& options) {
    ReportSection section;
    section.title =
        resistivity ? QStringLiteral("土壤电阻率测试报告") : QStringLiteral("接地阻抗测试报告");

    // What differs between the rows gets a column of its own; the rest is in the site block.
    const auto location = [](const ArchiveEntry& e) { return e.location; };
    const auto device = [](const ArchiveEntry& e) { return e.deviceNumber; };
    const auto tester = [](const ArchiveEntry& e) { return e.tester; };
    const bool byLocation = Varies(rows, location);
    const bool byDevice = Varies(rows, device);
    const bool byTester = Varies(rows, tester);
    // Only an impedance section with a limit gets the verdict column and the summary.
    const bool judged = options.limitOhms.has_value() && !resistivity;

    ReportTable& table = section.table;
    auto column = [&](const QString& name, double weight) {
        table.header.append(name);
        table.weights.push_back(weight);
    };
    // The order and the conditions of these columns must match the cells pushed in the row loop
    // below, or the cells would land under the wrong headers.
    column(QStringLiteral("序号"), 0.6);
    column(QStringLiteral("日期时间"), 1.6);
    if (byLocation) {
        column(QStringLiteral("测试地点"), 1.2);
    }
    if (byDevice) {
        column(QStringLiteral("设备编号"), 1.1);
    }
    if (byTester) {
        column(QStringLiteral("测试人员"), 1.0);
    }
    if (!resistivity) {
        column(QStringLiteral("测试项目"), 1.0);
    }
    column(QStringLiteral("电流"), 0.6);
    column(QStringLiteral("频率"), 1.4);
    if (resistivity) {
        column(QStringLiteral("极距"), 0.8);
        column(QStringLiteral("距离"), 1.2);
        column(QStringLiteral("ρ"), 1.0);
    }
    column(QStringLiteral("Zx"), 1.0);
    column(QStringLiteral("Rx"), 1.0);
    if (!resistivity) {
        column(QStringLiteral("Vx"), 1.0);
    }
    column(QStringLiteral("Ix"), 0.9);
    column(QStringLiteral("φ"), 1.0);
    if (judged) {
        column(QStringLiteral("结论"), 0.8);
    }

    int passed = 0;
    int failed = 0;
    int judgedCount = 0;
    for (const ArchiveEntry* pe : rows) {
        const ArchiveEntry& e = *pe;
        QStringList cells;
        // The serial number is one more than the rows already added, so it counts from 1.
        cells << QString::number(table.rows.size() + 1) << DateTimeText(e.measuredAt);
        if (byLocation) {
            cells << (e.location.isEmpty() ? kDash : e.location);
        }
        if (byDevice) {
            cells << (e.deviceNumber.isEmpty() ? kDash : e.deviceNumber);
        }
        if (byTester) {
            cells << (e.tester.isEmpty() ? kDash : e.tester);
        }
        if (!resistivity) {
            cells << ItemName(e);
        }
        cells << QStringLiteral("%1A").arg(e.CurrentAmperes()) << Frequencies(e);
        if (resistivity) {
            cells << SpacingText(e) << Distances(e)
                  << (e.rhoOhmMetres ? Value(FormatResistivity(static_cast<float>(*e.rhoOhmMetres)))
                                     : kDash);
        }
        cells << Value(FormatImpedance("Zx", static_cast<float>(e.zxOhms)))
              << Value(FormatImpedance("Rx", static_cast<float>(e.rxOhms)));
        if (!resistivity) {
            cells << (e.vxVolts ? Value(FormatVoltage(static_cast<float>(*e.vxVolts))) : kDash);
        }
        cells << Value(FormatCurrent(static_cast<float>(e.ixAmperes)))
              << Value(FormatPhase(static_cast<float>(e.phiDegrees)));
        if (judged) {
            // An empty verdict (a test item the limit does not apply to) shows a dash and is not
            // counted.
            const QString verdict = Conclusion(e, *options.limitOhms);
            cells << (verdict.isEmpty() ? kDash : verdict);
            if (!verdict.isEmpty()) {
                ++judgedCount;
                passed += verdict == QStringLiteral("合格") ? 1 : 0;
                // A 无效 verdict adds to judgedCount only, so the gap between judged and passed plus
                // failed is the number of invalid values.
                failed += verdict == QStringLiteral("不合格") ? 1 : 0;
            }
        }
        table.rows.push_back(cells);
    }
    if (judged) {
        section.summary =
            QStringLiteral("接地阻抗限值 %1：共判定 %2 次测量，合格 %3 次，不合格 %4 次。")
                .arg(LimitText(*options.limitOhms))
                .arg(judgedCount)
                .arg(passed)
                .arg(failed);
        // e.g. 10 judged, 7 passed and 2 failed add "1 次测量值无效。".
        if (judgedCount > passed + failed) {
            section.summary +=
                QStringLiteral("%1 次测量值无效。").arg(judgedCount - passed - failed);
        }
    }

    // A chart for each test item: a trend compares like with like.
    std::map<uint8_t, std::vector<ArchiveEntry>> byItem;
    for (const ArchiveEntry* e : rows) {
        // Keyed by item code, so the charts come in code order; the entries are copied because
        // TrendOf takes whole entries.
        byItem[e->testItem].push_back(*e);
    }
    // The section's distinct locations lead the chart title; with none, the dash is left out and
    // trimmed() drops the leading space.
    const QString place = Distinct(rows, location);
    for (const auto& [item, entries] : byItem) {
        TrendData chart =
            TrendOf(entries, QStringLiteral("%1 %2 趋势图")
                                 .arg(place == kDash ? QString() : place, ItemName(entries.front()))
                                 .trimmed());
        // A chart with no points is left out of the section.
        if (chart.PointCount() > 0) {
            section.charts.push_back(std::move(chart));
        }
    }
    return section;
}

}  // namespace

int ReportDocument::RowCount() const {
    int count = 0;
    for (const ReportSection& s : sections) {
        count += static_cast<int>(s.table.rows.size());
    }
    return count;
}

QString Conclusion(const ArchiveEntry& entry, double limitOhms) {
    // Only ground-impedance items are judged; other items return an empty verdict.
    if (entry.testItem != Code(TestItem::GroundImpedance)) {
        return {};
    }
    if (std::isnan(entry.zxOhms)) {
        return QStringLiteral("无效");
    }
    // A value equal to the limit passes: limit 4 and Zx 4.0 give 合格.
    return entry.zxOhms <= limitOhms ? QStringLiteral("合格") : QStringLiteral("不合格");
}

ReportDocument BuildReport(const std::vector<ArchiveEntry>& entries, const ReportOptions& options) {
    // Only pointers are sorted, so the entries are not copied and stay where they are.
    std::vector<const ArchiveEntry*> all;
    all.reserve(entries.size());
    for (const ArchiveEntry& e : entries) {
        all.push_back(&e);
    }
    // A stable sort keeps entries with equal times in their input order.
    std::stable_sort(all.begin(), all.end(), [](const ArchiveEntry* a, const ArchiveEntry* b) {
        return a->measuredAt < b->measuredAt;
    });

    ReportDocument doc;
    doc.organisation = options.organisation.trimmed();
    doc.number = options.number;
    doc.madeOn = options.madeOn.toString(QStringLiteral("yyyy-MM-dd"));
    doc.program = options.program;
    doc.remark = options.remark.trimmed();
    doc.signatures = {QStringLiteral("测试"), QStringLiteral("审核"), QStringLiteral("批准")};

    doc.site.emplace_back(QStringLiteral("测试地点"),
                          Distinct(all, [](const ArchiveEntry& e) { return e.location; }));
    doc.site.emplace_back(QStringLiteral("设备编号"),
                          Distinct(all, [](const ArchiveEntry& e) { return e.deviceNumber; }));
    doc.site.emplace_back(QStringLiteral("测试人员"),
                          Distinct(all, [](const ArchiveEntry& e) { return e.tester; }));
    // Because the list is in time order, the first valid time is the earliest and the last valid
    // one the latest; invalid times are skipped, and with none valid the period is a dash.
    QDateTime first;
    QDateTime last;
    for (const ArchiveEntry* e : all) {
        if (e->measuredAt.isValid()) {
            first = first.isValid() ? first : e->measuredAt;
            last = e->measuredAt;
        }
    }
    doc.site.emplace_back(
        QStringLiteral("测试时段"),
        first.isValid() ? QStringLiteral("%1 至 %2").arg(DateTimeText(first), DateTimeText(last))
                        : kDash);
    std::map<QString, int> itemCounts;
    QStringList itemOrder;
    for (const ArchiveEntry* e : all) {
        // The post-increment is zero only on a name's first appearance, so itemOrder keeps the
        // order of appearance while the map is sorted by name: items A, B, A give "A 2 次、B 1 次".
        if (itemCounts[ItemName(*e)]++ == 0) {
            itemOrder.append(ItemName(*e));
        }
    }
    QStringList items;
    for (const QString& name : itemOrder) {
        items.append(QStringLiteral("%1 %2 次").arg(name).arg(itemCounts[name]));
    }
    doc.site.emplace_back(QStringLiteral("测试项目"),
                          items.isEmpty() ? kDash : items.join(QStringLiteral("、")));
    doc.site.emplace_back(QStringLiteral("测试电流"), Distinct(all, [](const ArchiveEntry& e) {
                              return QStringLiteral("%1A").arg(e.CurrentAmperes());
                          }));
    doc.site.emplace_back(QStringLiteral("测试频率"), Distinct(all, Frequencies));
    // The limit line appears only when a limit is given.
    if (options.limitOhms) {
        doc.site.emplace_back(QStringLiteral("接地阻抗限值"), LimitText(*options.limitOhms));
    }

    std::vector<const ArchiveEntry*> impedance;
    std::vector<const ArchiveEntry*> resistivity;
    // Each group keeps the time order of the sorted list.
    for (const ArchiveEntry* e : all) {
        (e->IsResistivity() ? resistivity : impedance).push_back(e);
    }
    // Empty groups get no section, and impedance comes first, so its title becomes the document
    // title when both exist.
    if (!impedance.empty()) {
        doc.sections.push_back(Section(impedance, false, options));
    }
    if (!resistivity.empty()) {
        doc.sections.push_back(Section(resistivity, true, options));
    }
    return doc;
}

QString SuggestedReportName(const std::vector<ArchiveEntry>& entries, const QString& suffix) {
    QString location;
    QDateTime newest;
    for (const ArchiveEntry& e : entries) {
        // The first non-empty trimmed location is used; later ones are ignored.
        if (location.isEmpty()) {
            location = e.location.trimmed();
        }
        // The newest valid time is searched over all entries, since the entries may be in any
        // order.
        if (e.measuredAt.isValid() && (!newest.isValid() || e.measuredAt > newest)) {
            newest = e.measuredAt;
        }
    }
    QString name = location.isEmpty() ? QStringLiteral("测试报告") : location;
    if (newest.isValid()) {
        name += QLatin1Char('_') + newest.toUTC().toString(QStringLiteral("yyyy-MM-dd"));
    }
    for (QChar& c : name) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) {
            c = QLatin1Char('_');
        }
    }
    return name + suffix;
}
