#include "reports/pdf_document.h"

#include <cairo-pdf.h>

#include <algorithm>
#include <memory>

namespace zelvan::reports {
namespace {

const char* const kFamily = "DejaVu Sans";

constexpr double kFirstBand = 78, kNextBand = 40;
constexpr double kCellLine = 11; // line height inside tables and grids
constexpr size_t kMaxRowLines = 50;

size_t utf8Length(const std::string& s, size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
    return std::min(len, s.size() - i);
}

cairo_status_t discard(void*, const unsigned char*, unsigned int) {
    return CAIRO_STATUS_SUCCESS;
}

cairo_status_t collect(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

} // namespace

PdfDocument::PdfDocument(cairo_t* cr, PageHeader header, int pageCount)
    : cr_(cr), header_(std::move(header)), pageCount_(pageCount) {}

void PdfDocument::begin() {
    page_ = 1;
    startPage();
}

int PdfDocument::finish() {
    endPage();
    return page_;
}

void PdfDocument::startPage() {
    drawHeader(page_ == 1);
}

void PdfDocument::endPage() {
    drawFooter();
    cairo_show_page(cr_);
}

void PdfDocument::newPage() {
    endPage();
    ++page_;
    startPage();
}

void PdfDocument::keepTogether(double height) {
    if (y_ + height > bottom())
        newPage();
}

void PdfDocument::space(double points) {
    y_ += points;
}

void PdfDocument::sideBySide(double height, const std::function<void()>& leftBlock,
                             const std::function<void()>& rightBlock) {
    keepTogether(height);
    const double gap = 16, half = (width_ - gap) / 2, x = left_, w = width_, top = y_;
    left_ = x, width_ = half;
    leftBlock();
    const double leftEnd = y_;
    y_ = top, left_ = x + half + gap;
    rightBlock();
    y_ = std::max(y_, leftEnd);
    left_ = x, width_ = w;
}

void PdfDocument::drawHeader(bool first) {
    const double right = kPageWidth - kMargin;
    const Rgb light{0.80, 0.85, 0.91};
    if (first) {
        fillRect(0, 0, kPageWidth, kFirstBand, palette::kBrand);
        fillRect(0, kFirstBand, kPageWidth, 3, palette::kAccent);
        text(kMargin, 33, header_.company, {17, true, false, palette::kWhite});
        double line = 48;
        for (const std::string& l : header_.lines) {
            text(kMargin, line, l, {8, false, false, light});
            line += 11;
        }
        text(right, 33, header_.siteTitle, {10.5, true, false, palette::kWhite}, Align::Right);
        line = 48;
        for (const std::string& l : header_.siteLines) {
            text(right, line, l, {8, false, false, light}, Align::Right);
            line += 11;
        }
        text(kMargin, 118, header_.title, {19, true, false, palette::kInk});
        text(kMargin, 135, header_.subtitle, {10, false, false, palette::kMuted});
        y_ = 150;
    } else {
        fillRect(0, 0, kPageWidth, kNextBand, palette::kBrand);
        fillRect(0, kNextBand, kPageWidth, 2, palette::kAccent);
        text(kMargin, 25, header_.company, {11.5, true, false, palette::kWhite});
        text(right, 25, header_.title + " (suite)", {9, false, false, light}, Align::Right);
        y_ = kNextBand + 24;
    }
}

void PdfDocument::drawFooter() {
    const double line = kPageHeight - kMargin + 4;
    hLine(kMargin, kPageWidth - kMargin, line - 12, palette::kRule, 0.5);
    const Font small{7.5, false, false, palette::kMuted};
    text(kMargin, line, header_.footerLeft, small);
    std::string number = "Page " + std::to_string(page_);
    if (pageCount_ > 0)
        number += " / " + std::to_string(pageCount_);
    text(kPageWidth - kMargin, line, number, small, Align::Right);
}

void PdfDocument::heading(const std::string& title) {
    keepTogether(70); // never a heading alone at the foot of a page
    y_ += 8;
    text(left_, y_ + 11, title, {11, true, false, palette::kBrand});
    hLine(left_, left_ + width_, y_ + 16, palette::kBrand, 0.8);
    y_ += 24;
}

void PdfDocument::fields(const std::vector<LabelValue>& cells, int columns) {
    const double w = contentWidth() / columns;
    const Font label{7, false, false, palette::kMuted};
    const Font value{9.5, true, false, palette::kInk};
    const Font none{9.5, false, false, palette::kRule};
    for (size_t first = 0; first < cells.size(); first += columns) {
        const size_t last = std::min(cells.size(), first + columns);
        std::vector<std::vector<std::string>> lines;
        size_t most = 1;
        for (size_t i = first; i < last; ++i) {
            lines.push_back(wrap(cells[i].value, value, w - 12));
            most = std::max(most, lines.back().size());
        }
        const double h = 16 + most * 12;
        keepTogether(h);
        for (size_t i = first; i < last; ++i) {
            const double x = left_ + (i - first) * w;
            strokeRect(x, y_, w, h, palette::kRule, 0.5);
            text(x + 6, y_ + 10, cells[i].label, label);
            const auto& v = lines[i - first];
            if (v.empty())
                text(x + 6, y_ + 23, "—", none);
            for (size_t k = 0; k < v.size(); ++k)
                text(x + 6, y_ + 23 + k * 12, v[k], value);
        }
        // Blank cells keep the grid rectangular.
        for (size_t i = last; i < first + columns; ++i)
            strokeRect(left_ + (i - first) * w, y_, w, h, palette::kRule, 0.5);
        y_ += h;
    }
}

void PdfDocument::bullets(const std::vector<std::string>& items, int columns) {
    const double w = contentWidth() / columns, lineHeight = 12.5;
    const Font font{9, false, false, palette::kInk};
    for (size_t first = 0; first < items.size(); first += columns) {
        const size_t last = std::min(items.size(), first + columns);
        std::vector<std::vector<std::string>> lines;
        size_t most = 1;
        for (size_t i = first; i < last; ++i) {
            lines.push_back(wrap(items[i], font, w - 18));
            most = std::max(most, lines.back().size());
        }
        keepTogether(most * lineHeight + 2);
        for (size_t i = first; i < last; ++i) {
            const double x = left_ + (i - first) * w;
            fillRect(x + 3, y_ + 5, 3.5, 3.5, palette::kAccent);
            const auto& item = lines[i - first];
            for (size_t k = 0; k < item.size(); ++k)
                text(x + 12, y_ + 9 + k * lineHeight, item[k], font);
        }
        y_ += most * lineHeight + 2;
    }
}

void PdfDocument::paragraph(const std::string& body, const Font& font) {
    const double lineHeight = font.size * 1.35;
    for (const std::string& line : wrap(body, font, contentWidth())) {
        keepTogether(lineHeight);
        text(left_, y_ + font.size, line, font);
        y_ += lineHeight;
    }
}

void PdfDocument::tableHead(const std::vector<TableColumn>& columns,
                            const std::vector<double>& widths) {
    const Font font{8, true, false, palette::kWhite};
    std::vector<std::vector<std::string>> titles;
    size_t most = 1;
    for (size_t c = 0; c < columns.size(); ++c) {
        titles.push_back(wrap(columns[c].title, font, widths[c] - 8));
        most = std::max(most, titles.back().size());
    }
    const double h = 8 + most * 10;
    fillRect(left_, y_, width_, h, palette::kBrand);
    double x = left_;
    for (size_t c = 0; c < columns.size(); ++c) {
        const double tx = columns[c].align == Align::Right ? x + widths[c] - 4 : x + 4;
        for (size_t k = 0; k < titles[c].size(); ++k)
            text(tx, y_ + 12 + k * 10, titles[c][k], font, columns[c].align);
        x += widths[c];
    }
    y_ += h;
}

std::vector<double> PdfDocument::columnWidths(const std::vector<TableColumn>& columns,
                                              const std::vector<TableRow>& rows) {
    std::vector<double> widths(columns.size(), 0);
    double fixed = 0, weights = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
        if (!columns[c].fit) {
            weights += columns[c].weight;
            continue;
        }
        double w = textWidth(columns[c].title, {8, true});
        for (const TableRow& row : rows)
            if (c < row.cells.size())
                w = std::max(w, textWidth(row.cells[c], {8.5, true}));
        widths[c] = std::min(w + 10, contentWidth() * 0.22);
        fixed += widths[c];
    }
    const double rest = std::max(0.0, contentWidth() - fixed);
    for (size_t c = 0; c < columns.size(); ++c)
        if (!columns[c].fit)
            widths[c] = weights > 0 ? rest * columns[c].weight / weights : 0;
    return widths;
}

void PdfDocument::table(const std::vector<TableColumn>& columns, const std::vector<TableRow>& rows,
                        const std::string& emptyText) {
    const std::vector<double> widths = columnWidths(columns, rows);
    keepTogether(18 + 18 * std::min<size_t>(rows.size() + 1, 3));
    tableHead(columns, widths);
    const double right = left_ + contentWidth();
    if (rows.empty() && !emptyText.empty()) {
        text(left_ + 4, y_ + 12.5, emptyText, {8.5, false, true, palette::kMuted});
        y_ += 18;
        hLine(left_, right, y_, palette::kRule, 0.6);
        return;
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        const TableRow& row = rows[r];
        const Font font{8.5, row.emphasis, false, palette::kInk};
        std::vector<std::vector<std::string>> cells;
        size_t most = 1;
        for (size_t c = 0; c < columns.size(); ++c) {
            const std::string& t = c < row.cells.size() ? row.cells[c] : std::string();
            cells.push_back(wrap(t, font, widths[c] - 8));
            // A row never outgrows a page: the rest of an endless comment is cut.
            if (cells.back().size() > kMaxRowLines) {
                cells.back().resize(kMaxRowLines);
                cells.back().back() += " …";
            }
            most = std::max(most, cells.back().size());
        }
        const double h = most * kCellLine + 7;
        if (y_ + h > bottom()) {
            newPage();
            tableHead(columns, widths);
        }
        if (row.emphasis)
            fillRect(left_, y_, contentWidth(), h, {0.88, 0.91, 0.95});
        else if (r % 2 == 1)
            fillRect(left_, y_, contentWidth(), h, palette::kShade);
        if (row.emphasis)
            hLine(left_, right, y_, palette::kBrand, 0.8);
        double x = left_;
        for (size_t c = 0; c < columns.size(); ++c) {
            vLine(x, y_, y_ + h, palette::kRule, 0.4);
            const double tx = columns[c].align == Align::Right ? x + widths[c] - 4 : x + 4;
            for (size_t k = 0; k < cells[c].size(); ++k)
                text(tx, y_ + 12.3 + k * kCellLine, cells[c][k], font, columns[c].align);
            x += widths[c];
        }
        vLine(right, y_, y_ + h, palette::kRule, 0.4);
        y_ += h;
        hLine(left_, right, y_, palette::kRule, r + 1 == rows.size() ? 0.8 : 0.4);
    }
}

void PdfDocument::priceBox(const std::string& caption, const std::string& amount,
                           const std::vector<LabelValue>& details) {
    const double h = 46 + details.size() * 14;
    keepTogether(h);
    const double right = left_ + contentWidth();
    fillRect(left_, y_, contentWidth(), h, palette::kShade);
    fillRect(left_, y_, 4, h, palette::kAccent);
    text(left_ + 16, y_ + 29, caption, {11, true, false, palette::kInk});
    text(right - 14, y_ + 32, amount, {21, true, false, palette::kBrand}, Align::Right);
    double line = y_ + 52;
    for (const LabelValue& d : details) {
        text(left_ + 16, line, d.label, {8.5, false, false, palette::kMuted});
        text(right - 14, line, d.value, {8.5, false, false, palette::kInk}, Align::Right);
        line += 14;
    }
    y_ += h;
}

void PdfDocument::signatures(const std::string& leftCaption, const std::string& rightCaption) {
    const double h = 64, gap = 14;
    keepTogether(h);
    const double w = (contentWidth() - gap) / 2;
    const Font font{8, false, false, palette::kMuted};
    strokeRect(left_, y_, w, h, palette::kRule, 0.6);
    text(left_ + 6, y_ + 12, leftCaption, font);
    strokeRect(left_ + w + gap, y_, w, h, palette::kRule, 0.6);
    text(left_ + w + gap + 6, y_ + 12, rightCaption, font);
    y_ += h;
}

void PdfDocument::selectFont(const Font& font) {
    cairo_select_font_face(cr_, kFamily,
                           font.italic ? CAIRO_FONT_SLANT_ITALIC : CAIRO_FONT_SLANT_NORMAL,
                           font.bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr_, font.size);
    cairo_set_source_rgb(cr_, font.colour.r, font.colour.g, font.colour.b);
}

double PdfDocument::textWidth(const std::string& s, const Font& font) {
    selectFont(font);
    cairo_text_extents_t e;
    cairo_text_extents(cr_, s.c_str(), &e);
    return e.x_advance;
}

void PdfDocument::text(double x, double baseline, const std::string& s, const Font& font,
                       Align align) {
    if (s.empty())
        return;
    if (s.find('\n') != std::string::npos) {
        std::string flat = s;
        std::replace(flat.begin(), flat.end(), '\n', ' ');
        text(x, baseline, flat, font, align);
        return;
    }
    const double w = align == Align::Left ? 0 : textWidth(s, font);
    selectFont(font);
    cairo_move_to(cr_,
                  align == Align::Right    ? x - w
                  : align == Align::Center ? x - w / 2
                                           : x,
                  baseline);
    cairo_show_text(cr_, s.c_str());
}

std::vector<std::string> PdfDocument::wrap(const std::string& s, const Font& font, double width) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t end = std::min(s.find('\n', start), s.size());
        const std::string para = s.substr(start, end - start);
        std::string line;
        size_t i = 0;
        while (i < para.size()) {
            const size_t space = std::min(para.find(' ', i), para.size());
            std::string word = para.substr(i, space - i);
            i = space + 1;
            const std::string candidate = line.empty() ? word : line + " " + word;
            if (textWidth(candidate, font) <= width) {
                line = candidate;
                continue;
            }
            if (!line.empty())
                out.push_back(line);
            // A word wider than the column is cut where it overflows.
            line.clear();
            for (size_t k = 0; k < word.size();) {
                const size_t n = utf8Length(word, k);
                const std::string more = line + word.substr(k, n);
                if (!line.empty() && textWidth(more, font) > width) {
                    out.push_back(line);
                    line = word.substr(k, n);
                } else {
                    line = more;
                }
                k += n;
            }
        }
        if (!line.empty() || (!para.empty() && out.empty()))
            out.push_back(line);
        if (end == s.size())
            break;
        start = end + 1;
    }
    return out;
}

void PdfDocument::fillRect(double x, double y, double w, double h, Rgb c) {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_fill(cr_);
}

void PdfDocument::strokeRect(double x, double y, double w, double h, Rgb c, double lineWidth) {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_set_line_width(cr_, lineWidth);
    cairo_rectangle(cr_, x, y, w, h);
    cairo_stroke(cr_);
}

void PdfDocument::hLine(double x0, double x1, double y, Rgb c, double lineWidth) {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_set_line_width(cr_, lineWidth);
    cairo_move_to(cr_, x0, y);
    cairo_line_to(cr_, x1, y);
    cairo_stroke(cr_);
}

void PdfDocument::vLine(double x, double y0, double y1, Rgb c, double lineWidth) {
    cairo_set_source_rgb(cr_, c.r, c.g, c.b);
    cairo_set_line_width(cr_, lineWidth);
    cairo_move_to(cr_, x, y0);
    cairo_line_to(cr_, x, y1);
    cairo_stroke(cr_);
}

bool renderPdf(const PageHeader& header, const std::string& title,
               const std::function<void(PdfDocument&)>& draw, std::string& pdf,
               std::string& error) {
    using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
    using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
    int pages = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::string bytes;
        Surface surface(
            pass == 0 ? cairo_pdf_surface_create_for_stream(
                            discard, nullptr, PdfDocument::kPageWidth, PdfDocument::kPageHeight)
                      : cairo_pdf_surface_create_for_stream(
                            collect, &bytes, PdfDocument::kPageWidth, PdfDocument::kPageHeight),
            cairo_surface_destroy);
        if (pass == 1) {
            cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
            cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "Zelvan");
        }
        Context cr(cairo_create(surface.get()), cairo_destroy);
        PdfDocument doc(cr.get(), header, pages);
        doc.begin();
        draw(doc);
        pages = doc.finish();
        const cairo_status_t drawn = cairo_status(cr.get());
        cr.reset();
        cairo_surface_finish(surface.get());
        const cairo_status_t written = cairo_surface_status(surface.get());
        const cairo_status_t status = drawn != CAIRO_STATUS_SUCCESS ? drawn : written;
        if (status != CAIRO_STATUS_SUCCESS) {
            error = std::string("Erreur de génération du PDF : ") + cairo_status_to_string(status) +
                    ".";
            return false;
        }
        if (pass == 1)
            pdf = std::move(bytes);
    }
    return true;
}

} // namespace zelvan::reports
