#pragma once
// CTrendChart: Zx and Rx of one location or one device number over time (Qt Charts), saved
// as PNG or SVG. A rising grid impedance over the years is how corrosion shows.

#include <QDialog>
#include <vector>

#include "app/archive/ArchiveTableModel.h"
#include "archive/Archive.h"

class QChart;
class QChartView;
class QComboBox;

class CTrendChart : public QDialog {
    Q_OBJECT
public:
    // choices: the filters offered (a location, a device number) with their names.
    CTrendChart(ArchiveSource source, std::vector<std::pair<QString, ArchiveFilter>> choices,
                QWidget* parent = nullptr);

    // Points of the series now shown (Zx and Rx).
    int PointCount() const { return m_nPoints; }
    QChart* Chart() const { return m_pChart; }

    bool SavePng(const QString& path);
    bool SaveSvg(const QString& path);

public slots:
    void OnChoice(int index);
    void OnExport();

private:
    ArchiveSource m_source;
    std::vector<std::pair<QString, ArchiveFilter>> m_choices;
    QComboBox* m_comboChoice = nullptr;
    QChart* m_pChart = nullptr;
    QChartView* m_pView = nullptr;
    int m_nPoints = 0;
};
