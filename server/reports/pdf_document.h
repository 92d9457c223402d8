#pragma once
// A small page-layout engine over a cairo PDF surface: A4 portrait pages filled top to
// bottom, a header band and a footer on every page, boxed label/value grids and ruled tables
// that break across pages (repeating their column heads). Text goes through cairo's toy
// font API with DejaVu Sans, and must be cleaned by cleanText() first.

#include <cairo.h>

#include <functional>
#include <string>
#include <vector>

namespace zelvan::reports {

struct Rgb {
    double r, g, b;
};

namespace palette {
inline constexpr Rgb kInk{0.13, 0.15, 0.18};
inline constexpr Rgb kMuted{0.42, 0.45, 0.50};
inline constexpr Rgb kBrand{0.12, 0.23, 0.37}; // header band
inline constexpr Rgb kAccent{0.80, 0.33, 0.10};
inline constexpr Rgb kRule{0.72, 0.75, 0.79};
inline constexpr Rgb kShade{0.94, 0.95, 0.97};
inline constexpr Rgb kWhite{1, 1, 1};
} // namespace palette

struct Font {
    double size = 9.5;
    bool bold = false;
    bool italic = false;
    Rgb colour = palette::kInk;
};

enum class Align { Left, Right, Center };

// What the header band of every page shows.
struct PageHeader {
    std::string company;            // dealership name, large
    std::vector<std::string> lines; // its address, phone ...
    std::string siteTitle;          // right-hand side: the site
    std::vector<std::string> siteLines;
    std::string title;    // the sheet's title
    std::string subtitle; // under the title
    std::string footerLeft;
};

struct LabelValue {
    std::string label;
    std::string value;
};

struct TableColumn {
    std::string title;
    double weight = 1; // share of the table width
    Align align = Align::Left;
    bool fit = false; // as wide as its widest cell, at most 22 % of the table
};

struct TableRow {
    std::vector<std::string> cells;
    bool emphasis = false; // a total row: bold on a shaded band
};

class PdfDocument {
public:
    static constexpr double kPageWidth = 595.276, kPageHeight = 841.890; // A4 in points
    static constexpr double kMargin = 42;

    // Draws on `cr`, whose surface is a PDF surface of A4 size. `pageCount` is the number of
    // pages the document will have (for "Page n / N"), 0 when not yet known.
    PdfDocument(cairo_t* cr, PageHeader header, int pageCount);

    // Starts the first page; call once before any block.
    void begin();
    // Ends the last page. Returns the number of pages.
    int finish();

    // The frame blocks are laid in: the page's width between margins, or one half of it
    // inside sideBySide().
    double contentWidth() const { return width_; }
    double left() const { return left_; }
    double y() const { return y_; }

    // Section heading: a title with a rule under it.
    void heading(const std::string& title);
    // A boxed grid of label/value cells, `columns` per row.
    void fields(const std::vector<LabelValue>& cells, int columns);
    // Items with a bullet, `columns` side by side.
    void bullets(const std::vector<std::string>& items, int columns);
    // A paragraph, wrapped to the content width (or to `width` from `x`).
    void paragraph(const std::string& text, const Font& font);
    // A ruled table; rows taller than one line wrap their cells.
    void table(const std::vector<TableColumn>& columns, const std::vector<TableRow>& rows,
               const std::string& emptyText = {});
    // Right-aligned highlighted amount box: a caption and a large figure, with optional
    // smaller lines under it.
    void priceBox(const std::string& caption, const std::string& amount,
                  const std::vector<LabelValue>& details);
    // Two signature boxes side by side.
    void signatures(const std::string& leftCaption, const std::string& rightCaption);
    void space(double points);
    // Two short blocks in two columns, kept on one page (`height` is the taller one's
    // expected height); the flow continues under the taller.
    void sideBySide(double height, const std::function<void()>& leftBlock,
                    const std::function<void()>& rightBlock);
    // Starts a new page when less than `height` points are left.
    void keepTogether(double height);

    // Drawing primitives (page coordinates).
    double textWidth(const std::string& text, const Font& font);
    void text(double x, double baseline, const std::string& text, const Font& font,
              Align align = Align::Left);
    std::vector<std::string> wrap(const std::string& text, const Font& font, double width);
    void fillRect(double x, double y, double w, double h, Rgb colour);
    void strokeRect(double x, double y, double w, double h, Rgb colour, double lineWidth);
    void hLine(double x0, double x1, double y, Rgb colour, double lineWidth);
    void vLine(double x, double y0, double y1, Rgb colour, double lineWidth);

private:
    void startPage();
    void endPage();
    void newPage();
    void drawHeader(bool first);
    void drawFooter();
    double bottom() const { return kPageHeight - kMargin - 18; }
    void selectFont(const Font& font);
    void tableHead(const std::vector<TableColumn>& columns, const std::vector<double>& widths);
    std::vector<double> columnWidths(const std::vector<TableColumn>& columns,
                                     const std::vector<TableRow>& rows);

    cairo_t* cr_;
    PageHeader header_;
    int pageCount_;
    int page_ = 0;
    double y_ = 0;
    double left_ = kMargin;
    double width_ = kPageWidth - 2 * kMargin;
};

// Renders a document twice: once to count its pages, then for real into a PDF held in
// memory. `draw` fills the document between begin() and finish(). Returns false and sets
// `error` when cairo fails.
bool renderPdf(const PageHeader& header, const std::string& title,
               const std::function<void(PdfDocument&)>& draw, std::string& pdf, std::string& error);

} // namespace zelvan::reports
