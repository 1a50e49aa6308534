#pragma once
// CTrendChart: Zx and Rx (ρ for resistivity runs) of one location or one device number over
// time, drawn by the report's trend plot and saved as PNG or SVG. A rising grid impedance
// over the years is how corrosion shows.

#include <QDialog>
#include <vector>

#include "app/archive/ArchiveTableModel.h"
#include "archive/Archive.h"
#include "report/TrendPlot.h"

class QComboBox;

class CTrendChart : public QDialog {
    Q_OBJECT
public:
    // choices: the filters offered (a location, a device number) with their names.
    CTrendChart(ArchiveSource source, std::vector<std::pair<QString, ArchiveFilter>> choices,
                QWidget* parent = nullptr);

    // Points of the series now shown (Zx and Rx, or ρ).
    int PointCount() const { return m_data.PointCount(); }
    const TrendData& Data() const { return m_data; }

    bool SavePng(const QString& path);
    bool SaveSvg(const QString& path);

public slots:
    void OnChoice(int index);
    void OnExport();

private:
    ArchiveSource m_source;
    std::vector<std::pair<QString, ArchiveFilter>> m_choices;
    QComboBox* m_comboChoice = nullptr;
    QWidget* m_pView = nullptr;
    TrendData m_data;
};
