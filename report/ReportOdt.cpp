/*
 * Builds a QTextDocument holding the same content as the painted report. It has the header lines,
 * the site table, and for each section its charts as PNG images stored in the document's
 * resources, then the data table and the summary, and finally the remark, the signatures and the
 * program line. Everything goes in through one cursor, in page order. ReportOdtBytes writes that
 * document with Qt's ODF writer into memory. Fonts come from ReportFont, so the editable file uses
 * the same families as the painted pages.
 */
#include "report/ReportOdt.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QTextTable>
#include <QUrl>
#include <numeric>

#include "report/ReportPages.h"

namespace {

// Charts are rendered at 200 dots per inch for sharp printing in the word processor.
constexpr int kChartDpi = 200;
constexpr double kChartWidthCm = 17;
constexpr double kChartHeightCm = 7.8;
// 17 cm expressed in points (about 481.9 pt): the width the tables fill, equal to the chart width.
constexpr double kTextWidthPt = 17 / 2.54 * 72;

// Builds a character format of ReportFont's families at the given size and weight.
QTextCharFormat CharFormat(double points, bool bold = false) {
    const QFont font = ReportFont(points);
    QTextCharFormat format;
    format.setFontFamilies(font.families());
    // Qt's ODF writer names the family of the older single-family property only.
    format.setProperty(0x2000 /* QTextFormat::FontFamily, deprecated */, font.families().first());
    format.setFontPointSize(points);
    format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    return format;
}

void Paragraph(QTextCursor& cursor, const QString& text, const QTextCharFormat& format,
               Qt::Alignment align = Qt::AlignLeft, double spaceBefore = 0) {
    // Each call opens a new block, so the text never joins the previous paragraph; spaceBefore
    // becomes the block's top margin.
    QTextBlockFormat block;
    block.setAlignment(align);
    block.setTopMargin(spaceBefore);
    cursor.insertBlock(block, format);
    cursor.insertText(text, format);
}

QTextTable* Table(QTextCursor& cursor, int rows, const std::vector<double>& weights,
                  int headerRows) {
    QTextTableFormat format;
    format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    format.setBorder(0.5);
    format.setBorderCollapse(true);
    format.setCellPadding(2);
    format.setCellSpacing(0);
    format.setHeaderRowCount(headerRows);
    // Fixed widths across the text width: the ODF writer gives percentages no unit a word
    // processor understands.
    const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
    QList<QTextLength> widths;
    for (const double w : weights) {
        widths.append(QTextLength(QTextLength::FixedLength, kTextWidthPt * w / total));
    }
    format.setColumnWidthConstraints(widths);
    return cursor.insertTable(rows, static_cast<int>(weights.size()), format);
}

void Cell(QTextTable* table, int row, int column, const QString& text,
          const QTextCharFormat& format, Qt::Alignment align) {
    // Each cell is written through its own cursor at the cell's start, so the document's main
    // cursor does not move.
    QTextCursor cell = table->cellAt(row, column).firstCursorPosition();
    QTextBlockFormat block;
    block.setAlignment(align);
    cell.setBlockFormat(block);
    cell.insertText(text, format);
}

QImage ChartImage(const TrendData& chart) {
    // At about 78.74 dots per cm the image is about 1338 × 614 pixels; the dots-per-metre values
    // store that resolution in the image.
    const double dotsPerCm = kChartDpi / 2.54;
    QImage image(static_cast<int>(kChartWidthCm * dotsPerCm),
                 static_cast<int>(kChartHeightCm * dotsPerCm), QImage::Format_RGB32);
    image.setDotsPerMeterX(static_cast<int>(dotsPerCm * 100));
    image.setDotsPerMeterY(static_cast<int>(dotsPerCm * 100));
    // The image's pixels are undefined when created, so it is filled white before the trend is
    // drawn.
    image.fill(Qt::white);
    QPainter painter(&image);
    DrawTrend(painter, QRectF(image.rect()), chart, ReportFont(9));
    return image;
}

}  // namespace

std::unique_ptr<QTextDocument> ReportTextDocument(const ReportDocument& doc) {
    auto text = std::make_unique<QTextDocument>();
    text->setDefaultFont(ReportFont(10.5));
    QTextCursor cursor(text.get());
    // All insertions form one edit block, so the document records them as a single change.
    cursor.beginEditBlock();
    const QTextCharFormat body = CharFormat(10.5);
    const QTextCharFormat bold = CharFormat(10.5, true);
    const QTextCharFormat cell = CharFormat(8.5);
    const QTextCharFormat cellBold = CharFormat(8.5, true);

    // The first block is there already: the organisation (or the title) goes into it.
    QTextBlockFormat first;
    first.setAlignment(Qt::AlignHCenter);
    // The first block is centred; with an organisation, the empty Paragraph below opens the block
    // for the title, and setBlockFormat centres that one again, since Paragraph made it
    // left-aligned.
    cursor.setBlockFormat(first);
    if (!doc.organisation.isEmpty()) {
        cursor.insertText(doc.organisation, CharFormat(13));
        Paragraph(cursor, QString(), body);
    }
    // The same title rule as the painted pages: the first section's title, or the impedance title
    // when there is no section.
    const QString title =
        doc.sections.empty() ? QStringLiteral("接地阻抗测试报告") : doc.sections.front().title;
    cursor.setBlockFormat(first);
    cursor.insertText(title, CharFormat(18, true));
    Paragraph(cursor, QStringLiteral("报告编号：%1    报告日期：%2").arg(doc.number, doc.madeOn),
              body, Qt::AlignLeft, 8);

    Paragraph(cursor, QStringLiteral("测试概况"), bold, Qt::AlignLeft, 10);
    // Two columns in the 1:4 ratio of the painted site block, with no header row.
    QTextTable* site = Table(cursor, static_cast<int>(doc.site.size()), {1, 4}, 0);
    for (std::size_t r = 0; r < doc.site.size(); ++r) {
        Cell(site, static_cast<int>(r), 0, doc.site[r].first, CharFormat(9), Qt::AlignLeft);
        Cell(site, static_cast<int>(r), 1, doc.site[r].second, CharFormat(9), Qt::AlignLeft);
    }
    // insertTable leaves the cursor in the first cell; moving to End puts the following paragraphs
    // after the table.
    cursor.movePosition(QTextCursor::End);

    int chartNumber = 0;
    for (std::size_t s = 0; s < doc.sections.size(); ++s) {
        const ReportSection& section = doc.sections[s];
        // The first section's title is already the document title, so only later sections get a
        // heading.
        if (s > 0) {
            Paragraph(cursor, section.title, CharFormat(15, true), Qt::AlignHCenter, 18);
        }
        for (const TrendData& chart : section.charts) {
            // Numbered across all sections, so each chart's resource name is unique in the
            // document.
            const QUrl name(QStringLiteral("chart%1.png").arg(++chartNumber));
            text->addResource(QTextDocument::ImageResource, name, ChartImage(chart));
            Paragraph(cursor, QString(), body, Qt::AlignHCenter, 10);
            QTextImageFormat image;
            image.setName(name.toString());
            // The writer takes the size as pixels at 96 per inch.
            image.setWidth(kChartWidthCm / 2.54 * 96);
            image.setHeight(kChartHeightCm / 2.54 * 96);
            cursor.insertImage(image);
        }
        Paragraph(cursor, QStringLiteral("测量数据"), bold, Qt::AlignLeft, 10);
        const ReportTable& rows = section.table;
        // One row more than the data for the header, which is marked as the table's header row.
        QTextTable* table = Table(cursor, static_cast<int>(rows.rows.size()) + 1, rows.weights, 1);
        for (qsizetype c = 0; c < rows.header.size(); ++c) {
            Cell(table, 0, static_cast<int>(c), rows.header[c], cellBold, Qt::AlignHCenter);
        }
        for (std::size_t r = 0; r < rows.rows.size(); ++r) {
            const QStringList& cells = rows.rows[r];
            for (qsizetype c = 0; c < cells.size(); ++c) {
                Cell(table, static_cast<int>(r) + 1, static_cast<int>(c), cells[c], cell,
                     Qt::AlignHCenter);
            }
        }
        cursor.movePosition(QTextCursor::End);
        if (!section.summary.isEmpty()) {
            Paragraph(cursor, section.summary, body, Qt::AlignLeft, 6);
        }
    }

    // The remark line is always written; an empty remark leaves "备注：" with a blank.
    Paragraph(cursor, QStringLiteral("备注：%1").arg(doc.remark), body, Qt::AlignLeft, 14);
    QStringList signatures;
    for (const QString& who : doc.signatures) {
        signatures.append(QStringLiteral("%1：__________").arg(who));
    }
    // The signature labels share one line, separated by spaces.
    Paragraph(cursor, signatures.join(QStringLiteral("        ")), body, Qt::AlignLeft, 24);
    Paragraph(cursor, doc.program, CharFormat(9), Qt::AlignRight, 24);
    cursor.endEditBlock();
    return text;
}

QByteArray ReportOdtBytes(const ReportDocument& doc, QString* error) {
    // Built afresh for each call, then written into a memory buffer as ODF.
    const std::unique_ptr<QTextDocument> text = ReportTextDocument(doc);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "ODF");
    // On a failed write the bytes are discarded and an empty array is returned; error is set only
    // when the caller passed one.
    if (!writer.write(text.get())) {
        if (error != nullptr) {
            *error = QStringLiteral("无法生成 ODT 文档。");
        }
        return {};
    }
    return bytes;
}
