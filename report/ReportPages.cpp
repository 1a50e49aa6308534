/*
 * Paints the report onto a paged device, such as a PDF writer or a printer. CLayout first turns
 * the document into Blocks, each a height with a paint closure. Paginate then places every block
 * at a page and a y, moving a block to the next page when it does not fit, repeating a table's
 * header row and keeping headings with what follows them. PaintReport lays out every page before
 * painting any, so the footer's page total is known, and it checks for cancellation and reports
 * progress page by page. Blocks point into the document and into the layout's header list, so both
 * must outlive the painting.
 */
#include "report/ReportPages.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <functional>
#include <list>
#include <numeric>
#include <vector>

// Several families in order of preference, so a machine missing the first still gets Chinese
// glyphs; the ODT writer uses the same fonts.
QFont ReportFont(double points) {
    QFont font;
    font.setFamilies({QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing"),
                      QStringLiteral("Noto Serif CJK SC")});
    font.setPointSizeF(points);
    // Glyphs straight from the font's character map: the shaper's contextual forms of digits
    // next to Latin letters have no character behind them in the PDF's text, so a reader (or
    // a search) would find "Hz" where "45.00Hz" stands.
    font.setStyleStrategy(QFont::PreferNoShaping);
    return font;
}

namespace {

// Sizes in millimetres and points, turned into device pixels by Mm and Pt at the device's
// resolution.
constexpr double kMarginMm = 18;
constexpr double kTopMm = 15;
constexpr double kBottomMm = 12;
constexpr double kFooterMm = 8;  // the footer's band above the bottom margin
constexpr double kChartMm = 78;  // a chart's height
constexpr double kCellPadPt = 2;

// One piece of the page flow: its height and how it paints itself at a top-left corner.
// A table row carries the header row to repeat when it opens a page.
struct Block {
    double height = 0;
    double spaceBefore = 0;  // dropped at the top of a page
    std::function<void(QPainter&, QPointF)> paint;
    const Block* header = nullptr;
    bool opensTable = false;    // the table's first row: its header comes before it
    bool keepWithNext = false;  // a heading stays with what follows it
};

struct Placed {
    const Block* block;
    double y;
};

class CLayout {
public:
    CLayout(QPainter& painter, QPagedPaintDevice& device, const ReportDocument& doc)
        : m_painter(painter), m_doc(doc) {
        m_dpi = device.logicalDpiY();
        const QPageLayout layout = device.pageLayout();
        const QRectF paint = layout.paintRectPixels(static_cast<int>(m_dpi));
        const QMarginsF have = layout.marginsPixels(static_cast<int>(m_dpi));
        // The report's margins, less what the device keeps already (a printer's own margins).
        const double side = std::max(0.0, Mm(kMarginMm) - std::min(have.left(), have.right()));
        const double top = std::max(0.0, Mm(kTopMm) - have.top());
        const double bottom = std::max(0.0, Mm(kBottomMm) - have.bottom());
        // The footer band sits just above the bottom margin, and the body ends 3 mm above the
        // footer.
        m_footer = QRectF(side, paint.height() - bottom - Mm(kFooterMm), paint.width() - 2 * side,
                          Mm(kFooterMm));
        m_body = QRectF(side, top, paint.width() - 2 * side, m_footer.top() - Mm(3) - top);
        m_text = ReportFont(10.5);
        m_textBold = m_text;
        m_textBold.setBold(true);
        m_small = ReportFont(9);
        m_cell = ReportFont(8.5);
        m_cellBold = m_cell;
        m_cellBold.setBold(true);
        m_title = ReportFont(18);
        m_title.setBold(true);
        m_heading = ReportFont(15);
        m_heading.setBold(true);
        m_org = ReportFont(13);
    }

    const QRectF& Body() const { return m_body; }

    std::vector<Block> Blocks() {
        std::vector<Block> blocks;
        blocks.reserve(static_cast<std::size_t>(m_doc.RowCount()) + 64);
        Header(blocks);
        Site(blocks);
        for (std::size_t i = 0; i < m_doc.sections.size(); ++i) {
            Section(blocks, m_doc.sections[i], i > 0);
        }
        Remark(blocks);
        Signatures(blocks);
        return blocks;
    }

    // Places the blocks on pages: a block that does not fit below what is there goes to the
    // next page. A table's header row comes before its first row and again at the top of
    // every page the table goes on on.
    std::vector<std::vector<Placed>> Paginate(const std::vector<Block>& blocks) const {
        // Pagination starts with one empty page at the body's top.
        std::vector<std::vector<Placed>> pages(1);
        double y = m_body.top();
        auto need = [&](std::size_t i) {
            // A table's opening row needs room for its header row too.
            return blocks[i].height + (blocks[i].opensTable ? blocks[i].header->height : 0);
        };
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const Block& b = blocks[i];
            double height = need(i);
            // A heading goes to the next page with the block it introduces.
            for (std::size_t j = i; j + 1 < blocks.size() && blocks[j].keepWithNext; ++j) {
                height += blocks[j + 1].spaceBefore + need(j + 1);
            }
            // Space before a block is dropped at the top of a page.
            double space = pages.back().empty() ? 0 : b.spaceBefore;
            // A block is never moved off an empty page, so a block taller than the body still gets
            // placed and no page is left blank.
            if (!pages.back().empty() && y + space + height > m_body.bottom()) {
                pages.emplace_back();
                y = m_body.top();
                space = 0;
            }
            y += space;
            // A header row goes before a table's first row and before any row that opens a new
            // page.
            if (b.header != nullptr && (b.opensTable || pages.back().empty())) {
                pages.back().push_back({b.header, y});
                y += b.header->height;
            }
            pages.back().push_back({&b, y});
            y += b.height;
        }
        return pages;
    }

    // A rule at the footer's top, then the program on the left, the page count in the centre and
    // the report number on the right when there is one.
    void PaintFooter(int page, int pages) {
        m_painter.setFont(m_small);
        m_painter.setPen(QPen(Qt::black, Pt(0.5)));
        m_painter.drawLine(m_footer.topLeft(), m_footer.topRight());
        const QRectF band = m_footer.adjusted(0, Pt(2), 0, 0);
        m_painter.drawText(band, Qt::AlignLeft | Qt::AlignVCenter, m_doc.program);
        m_painter.drawText(band, Qt::AlignHCenter | Qt::AlignVCenter,
                           QStringLiteral("第 %1 页 共 %2 页").arg(page).arg(pages));
        if (!m_doc.number.isEmpty()) {
            m_painter.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                               QStringLiteral("报告编号：%1").arg(m_doc.number));
        }
    }

private:
    // Converts to device pixels: at 72 dpi Pt(1) is 1 and Mm(25.4) is 72.
    double Mm(double mm) const { return mm / 25.4 * m_dpi; }
    double Pt(double pt) const { return pt / 72.0 * m_dpi; }

    // Height of text wrapped in width with font (characters break anywhere a word cannot).
    double TextHeight(const QFont& font, const QString& text, double width) const {
        const QFontMetricsF metrics(font, m_painter.device());
        // A single line that fits needs only the font's line height, with no wrapped layout.
        if (!text.contains(QLatin1Char('\n')) && metrics.horizontalAdvance(text) <= width) {
            return metrics.height();
        }
        m_painter.setFont(font);
        // The near-infinite height lets the bounding rectangle grow to the full wrapped text.
        return m_painter.boundingRect(QRectF(0, 0, width, 1e9), text, Wrapped()).height();
    }

    static QTextOption Wrapped(Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
        QTextOption option(align);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        return option;
    }

    void Text(std::vector<Block>& blocks, const QFont& font, const QString& text,
              Qt::Alignment align, double spaceBefore, bool keepWithNext = false) {
        const double width = m_body.width();
        Block b;
        b.height = TextHeight(font, text, width);
        b.spaceBefore = spaceBefore;
        b.keepWithNext = keepWithNext;
        // The closure copies the font, text, width and height, so painting depends on no later
        // state of the layout.
        b.paint = [font, text, width, h = b.height, align](QPainter& p, QPointF at) {
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRectF(at.x(), at.y(), width, h), text, Wrapped(align | Qt::AlignVCenter));
        };
        blocks.push_back(std::move(b));
    }

    void Header(std::vector<Block>& blocks) {
        if (!m_doc.organisation.isEmpty()) {
            Text(blocks, m_org, m_doc.organisation, Qt::AlignHCenter, 0);
        }
        const QString title = m_doc.sections.empty() ? QStringLiteral("接地阻抗测试报告")
                                                     : m_doc.sections.front().title;
        Text(blocks, m_title, title, Qt::AlignHCenter, Pt(6));
        const QFontMetricsF metrics(m_text, m_painter.device());
        Block line;
        // The height is one text line plus 4 pt, which leaves room for the rule drawn 3 pt below
        // the text.
        line.height = metrics.height() + Pt(4);
        line.spaceBefore = Pt(8);
        line.paint = [this, h = metrics.height()](QPainter& p, QPointF at) {
            const QRectF band(at.x(), at.y(), m_body.width(), h);
            p.setFont(m_text);
            p.setPen(Qt::black);
            p.drawText(band, Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("报告编号：%1").arg(m_doc.number));
            p.drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                       QStringLiteral("报告日期：%1").arg(m_doc.madeOn));
            p.setPen(QPen(Qt::black, Pt(1)));
            p.drawLine(QPointF(at.x(), at.y() + h + Pt(3)),
                       QPointF(at.x() + m_body.width(), at.y() + h + Pt(3)));
        };
        blocks.push_back(std::move(line));
    }

    // A row of cells across the body with the given widths; every cell wraps its text.
    Block Row(const QStringList& cells, const std::vector<double>& widths, const QFont& font,
              bool shaded, Qt::Alignment align) const {
        const double pad = Pt(kCellPadPt);
        double height = 0;
        for (qsizetype c = 0; c < cells.size(); ++c) {
            // A row is as tall as its tallest wrapped cell, measured inside the padding.
            height = std::max(
                height, TextHeight(font, cells[c], widths[static_cast<std::size_t>(c)] - 2 * pad));
        }
        Block b;
        // Capped at half the body so that any row fits on an empty page; text beyond the cap is
        // cut off by the cell's clip.
        b.height = std::min(height + 2 * pad, m_body.height() / 2);
        b.paint = [this, cells, widths, font, shaded, align, h = b.height, pad](QPainter& p,
                                                                                QPointF at) {
            double x = at.x();
            p.setFont(font);
            for (qsizetype c = 0; c < cells.size(); ++c) {
                const double w = widths[static_cast<std::size_t>(c)];
                const QRectF cell(x, at.y(), w, h);
                if (shaded) {
                    p.fillRect(cell, QColor(0xe8, 0xe8, 0xe8));
                }
                p.setPen(QPen(Qt::black, Pt(0.5)));
                p.drawRect(cell);
                p.save();
                // The clip keeps a capped row's text from spilling outside its cell.
                p.setClipRect(cell);
                p.drawText(cell.adjusted(pad, pad, -pad, -pad), cells[c],
                           Wrapped(align | Qt::AlignVCenter));
                p.restore();
                x += w;
            }
        };
        return b;
    }

    std::vector<double> Widths(const std::vector<double>& weights) const {
        // Weights scale to fill the body's width exactly: weights 50 and 150 on a 400 px body give
        // 100 and 300.
        const double total = std::accumulate(weights.begin(), weights.end(), 0.0);
        std::vector<double> widths;
        for (const double w : weights) {
            widths.push_back(m_body.width() * w / total);
        }
        return widths;
    }

    // Column widths of a table after its widest text, spread over the body's width (narrowed
    // in proportion when the texts are wider than the page, where cells then wrap).
    std::vector<double> ColumnWidths(const ReportTable& table) const {
        const QFontMetricsF cell(m_cell, m_painter.device());
        const QFontMetricsF bold(m_cellBold, m_painter.device());
        std::vector<double> natural;
        for (qsizetype c = 0; c < table.header.size(); ++c) {
            double widest = bold.horizontalAdvance(table.header[c]);
            for (const QStringList& row : table.rows) {
                if (c < row.size()) {
                    widest = std::max(widest, cell.horizontalAdvance(row[c]));
                }
            }
            // Natural width is the widest header or cell text plus padding and 1 pt of slack.
            // Widths then scales every column, up or down, so the table spans the whole body.
            natural.push_back(widest + 2 * Pt(kCellPadPt) + Pt(1));
        }
        return Widths(natural);
    }

    void Site(std::vector<Block>& blocks) {
        Text(blocks, m_textBold, QStringLiteral("测试概况"), Qt::AlignLeft, Pt(10), true);
        const std::vector<double> widths = Widths({1, 4});
        for (const auto& [label, value] : m_doc.site) {
            // Label and value in a 1:4 split, left-aligned, in the small font.
            Block b = Row({label, value}, widths, m_small, false, Qt::AlignLeft);
            // Comparing the label's address with the first element's identifies the first row,
            // which alone gets space before it.
            b.spaceBefore = &label == &m_doc.site.front().first ? Pt(3) : 0;
            blocks.push_back(std::move(b));
        }
    }

    void Section(std::vector<Block>& blocks, const ReportSection& section, bool withTitle) {
        if (withTitle) {
            Text(blocks, m_heading, section.title, Qt::AlignHCenter, Pt(18), true);
        }
        for (const TrendData& chart : section.charts) {
            Block b;
            b.height = Mm(kChartMm);
            b.spaceBefore = Pt(10);
            // The chart is captured by reference into the document, which must stay alive until
            // the page is painted.
            b.paint = [this, &chart, h = b.height](QPainter& p, QPointF at) {
                const QRectF area(at.x(), at.y(), m_body.width(), h);
                DrawTrend(p, area, chart, m_small);
                p.setPen(QPen(Qt::black, Pt(0.5)));
                p.setBrush(Qt::NoBrush);
                p.drawRect(area);
            };
            blocks.push_back(std::move(b));
        }
        Text(blocks, m_textBold, QStringLiteral("测量数据"), Qt::AlignLeft, Pt(10), true);
        const std::vector<double> widths = ColumnWidths(section.table);
        // Header rows live in a std::list, which never moves its elements, so the pointer held by
        // each row stays valid as more tables are added.
        m_headers.push_back(Row(section.table.header, widths, m_cellBold, true, Qt::AlignHCenter));
        const Block* header = &m_headers.back();
        for (std::size_t r = 0; r < section.table.rows.size(); ++r) {
            Block b = Row(section.table.rows[r], widths, m_cell, false, Qt::AlignHCenter);
            b.header = header;
            // Only the first row opens the table; later rows get the header only when they start a
            // page.
            b.opensTable = r == 0;
            b.spaceBefore = r == 0 ? Pt(3) : 0;
            blocks.push_back(std::move(b));
        }
        if (!section.summary.isEmpty()) {
            Text(blocks, m_text, section.summary, Qt::AlignLeft, Pt(6));
        }
    }

    void Remark(std::vector<Block>& blocks) {
        const QString text = QStringLiteral("备注：%1").arg(m_doc.remark);
        // One block a line, so that a long remark may go on on the next page.
        m_painter.setFont(m_text);
        const QFontMetricsF metrics(m_text, m_painter.device());
        QStringList lines;
        QString line;
        for (const QChar c : text) {
            // A newline ends the line without being kept, so "a\n\nb" gives the lines "a", "" and
            // "b".
            if (c == QLatin1Char('\n') || metrics.horizontalAdvance(line + c) > m_body.width()) {
                lines.append(line);
                line.clear();
                if (c == QLatin1Char('\n')) {
                    continue;
                }
            }
            line += c;
        }
        lines.append(line);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // Only the first line gets the 14 pt space; the others follow on directly.
            Text(blocks, m_text, lines[i], Qt::AlignLeft, i == 0 ? Pt(14) : 0);
        }
    }

    void Signatures(std::vector<Block>& blocks) {
        const QFontMetricsF metrics(m_text, m_painter.device());
        Block b;
        // Two and a half lines tall, with the labels at the bottom, leaving room above for a
        // handwritten signature.
        b.height = metrics.height() * 2.5;
        b.spaceBefore = Pt(24);
        b.paint = [this, h = b.height, lineHeight = metrics.height()](QPainter& p, QPointF at) {
            const double w = m_body.width() / static_cast<double>(m_doc.signatures.size());
            p.setFont(m_text);
            for (qsizetype i = 0; i < m_doc.signatures.size(); ++i) {
                const double x = at.x() + w * static_cast<double>(i);
                const QRectF label(x, at.y() + h - lineHeight * 1.2, w, lineHeight);
                p.setPen(Qt::black);
                p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                           QStringLiteral("%1：").arg(m_doc.signatures[i]));
                // Each line starts after the width of "批准：" plus 2 pt, so it begins at the same
                // offset in every column; it ends 18 pt before the column's edge.
                const double from =
                    x +
                    QFontMetricsF(m_text, p.device()).horizontalAdvance(QStringLiteral("批准：")) +
                    Pt(2);
                p.setPen(QPen(Qt::black, Pt(0.5)));
                p.drawLine(QPointF(from, label.bottom()), QPointF(x + w - Pt(18), label.bottom()));
            }
        };
        blocks.push_back(std::move(b));
    }

    QPainter& m_painter;
    const ReportDocument& m_doc;
    double m_dpi = 72;
    QRectF m_body;
    QRectF m_footer;
    QFont m_text, m_textBold, m_small, m_cell, m_cellBold, m_title, m_heading, m_org;
    // Header rows of the tables, pointed to by their rows: a list keeps them in place.
    std::list<Block> m_headers;
};

}  // namespace

bool PaintReport(const ReportDocument& doc, QPagedPaintDevice& device,
                 const ReportProgress& progress, QString* error) {
    QPainter painter;
    // With no active painter nothing can be drawn, so the call fails before any layout is done.
    if (!painter.begin(&device)) {
        if (error != nullptr) {
            *error = QStringLiteral("无法开始绘制报告页面。");
        }
        return false;
    }
    CLayout layout(painter, device, doc);
    const std::vector<Block> blocks = layout.Blocks();
    // Every page is placed before the first is painted, so the footer can give the page total.
    const std::vector<std::vector<Placed>> pages = layout.Paginate(blocks);
    const int count = static_cast<int>(pages.size());
    for (int n = 0; n < count; ++n) {
        // Cancellation is checked before each page; the painter is ended so the device is not left
        // mid-page.
        if (progress.cancelled && progress.cancelled()) {
            painter.end();
            if (error != nullptr) {
                *error = QStringLiteral("已取消。");
            }
            return false;
        }
        // The device starts on its first page, so a new page is requested only from the second one
        // on.
        if (n > 0 && !device.newPage()) {
            painter.end();
            if (error != nullptr) {
                *error = QStringLiteral("无法开始新的一页。");
            }
            return false;
        }
        for (const Placed& placed : pages[static_cast<std::size_t>(n)]) {
            // Blocks are painted at the body's left edge and at the y Paginate gave them.
            placed.block->paint(painter, QPointF(layout.Body().left(), placed.y));
        }
        layout.PaintFooter(n + 1, count);
        if (progress.onPage) {
            progress.onPage(n + 1, count);
        }
    }
    // Failing to end the painter fails the whole report, even after every page was painted.
    if (!painter.end()) {
        if (error != nullptr) {
            *error = QStringLiteral("无法完成报告页面。");
        }
        return false;
    }
    return true;
}
