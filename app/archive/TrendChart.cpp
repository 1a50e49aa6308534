#include "app/archive/TrendChart.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QSvgGenerator>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cmath>

#include "platform/MessageBox.h"

namespace {
constexpr int kMaxPoints = 20000;
}

CTrendChart::CTrendChart(ArchiveSource source,
                         std::vector<std::pair<QString, ArchiveFilter>> choices, QWidget* parent)
    : QDialog(parent), m_source(std::move(source)), m_choices(std::move(choices)) {
    setWindowTitle(QStringLiteral("趋势图"));
    resize(900, 560);
    m_comboChoice = new QComboBox(this);
    for (const auto& choice : m_choices) {
        m_comboChoice->addItem(choice.first);
    }
    auto* btnExport = new QPushButton(QStringLiteral("导出图片..."), this);
    auto* btnClose = new QPushButton(QStringLiteral("关闭"), this);
    m_pChart = new QChart();
    m_pChart->setLocalizeNumbers(false);
    m_pView = new QChartView(m_pChart, this);
    m_pView->setRenderHint(QPainter::Antialiasing);

    auto* top = new QHBoxLayout();
    top->addWidget(m_comboChoice, 1);
    top->addWidget(btnExport);
    top->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pView, 1);

    connect(m_comboChoice, &QComboBox::currentIndexChanged, this, &CTrendChart::OnChoice);
    connect(btnExport, &QPushButton::clicked, this, &CTrendChart::OnExport);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    OnChoice(0);
}

void CTrendChart::OnChoice(int index) {
    if (index < 0 || index >= static_cast<int>(m_choices.size())) {
        return;
    }
    m_pChart->removeAllSeries();
    for (QAbstractAxis* axis : m_pChart->axes()) {
        m_pChart->removeAxis(axis);
        delete axis;
    }
    auto* zx = new QLineSeries();
    zx->setName(QStringLiteral("Zx (Ω)"));
    auto* rx = new QLineSeries();
    rx->setName(QStringLiteral("Rx (Ω)"));
    CArchive* pArchive = m_source();
    std::vector<ArchiveEntry> entries;
    if (pArchive != nullptr) {
        ArchiveResult<std::vector<ArchiveEntry>> fetched =
            pArchive->Fetch(m_choices[static_cast<std::size_t>(index)].second,
                            {ArchiveSortKey::MeasuredAt, false}, 0, kMaxPoints);
        if (fetched) {
            entries = std::move(*fetched);
        }
    }
    double low = 0;
    double high = 0;
    QDateTime first;
    QDateTime last;
    m_nPoints = 0;
    for (const ArchiveEntry& e : entries) {
        if (!e.measuredAt.isValid() || !std::isfinite(e.zxOhms) || !std::isfinite(e.rxOhms)) {
            continue;
        }
        const auto x = static_cast<double>(e.measuredAt.toMSecsSinceEpoch());
        zx->append(x, e.zxOhms);
        rx->append(x, e.rxOhms);
        low = m_nPoints == 0 ? std::min(e.zxOhms, e.rxOhms) : std::min({low, e.zxOhms, e.rxOhms});
        high = m_nPoints == 0 ? std::max(e.zxOhms, e.rxOhms) : std::max({high, e.zxOhms, e.rxOhms});
        if (!first.isValid()) {
            first = e.measuredAt;
        }
        last = e.measuredAt;
        ++m_nPoints;
    }
    zx->setPointsVisible(true);
    rx->setPointsVisible(true);
    m_pChart->addSeries(zx);
    m_pChart->addSeries(rx);
    m_pChart->setTitle(m_choices[static_cast<std::size_t>(index)].first);

    auto* axisX = new QDateTimeAxis();
    axisX->setFormat(QStringLiteral("yyyy-MM-dd"));
    axisX->setTitleText(QStringLiteral("测量日期"));
    if (first.isValid()) {
        // A single point still gets an axis that spans a day either side.
        axisX->setRange(first.addDays(first == last ? -1 : 0), last.addDays(first == last ? 1 : 0));
    }
    auto* axisY = new QValueAxis();
    axisY->setTitleText(QStringLiteral("阻抗 (Ω)"));
    const double margin = high > low ? (high - low) * 0.1 : std::max(std::abs(high) * 0.1, 1.0);
    // Impedances are not negative: the axis starts at zero rather than below it.
    axisY->setRange(low >= 0 && low - margin < 0 ? 0 : low - margin, high + margin);
    axisY->setLabelFormat(QStringLiteral("%.4g"));
    m_pChart->addAxis(axisX, Qt::AlignBottom);
    m_pChart->addAxis(axisY, Qt::AlignLeft);
    for (QLineSeries* series : {zx, rx}) {
        series->attachAxis(axisX);
        series->attachAxis(axisY);
    }
}

bool CTrendChart::SavePng(const QString& path) {
    return m_pView->grab().save(path, "PNG");
}

bool CTrendChart::SaveSvg(const QString& path) {
    QSvgGenerator generator;
    generator.setFileName(path);
    generator.setSize(m_pView->size());
    generator.setViewBox(m_pView->rect());
    generator.setTitle(m_pChart->title());
    QPainter painter;
    if (!painter.begin(&generator)) {
        return false;
    }
    m_pView->render(&painter);
    return painter.end();
}

void CTrendChart::OnExport() {
    QString filter;
    QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出趋势图"), QString(),
        QStringLiteral("PNG 图片 (*.png);;SVG 矢量图 (*.svg)"), &filter);
    if (path.isEmpty()) {
        return;
    }
    const bool svg = filter.contains(QLatin1String("svg")) ||
                     path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive);
    const QString suffix = svg ? QStringLiteral(".svg") : QStringLiteral(".png");
    if (!path.endsWith(suffix, Qt::CaseInsensitive)) {
        path += suffix;
    }
    if (!(svg ? SaveSvg(path) : SavePng(path))) {
        ShowMessage(this, QStringLiteral("无法保存图片 %1").arg(path));
    }
}
