#include "protocol/page_style.h"

#include "session/sign_in_pages.h"

namespace zelvan {

const std::string& pageStyleSheet() {
    static const std::string css =
        "body { margin: 0; font-family: system-ui, -apple-system, 'Segoe UI', Roboto, "
        "'Noto Sans', 'DejaVu Sans', sans-serif; font-size: 15px; line-height: 1.45; "
        "color: #1d2731; background: #f3f5f7; }\n"
        "header { display: flex; flex-wrap: wrap; align-items: baseline; gap: 8px 24px; "
        "padding: 10px 24px; background: #24384d; color: #fff; }\n"
        "header .app { font-weight: 600; font-size: 17px; }\n"
        "header .who { margin-left: auto; color: #d5dee7; }\n"
        "nav { display: flex; flex-wrap: wrap; gap: 4px; padding: 0 24px; background: #fff; "
        "border-bottom: 1px solid #d3dae1; }\n"
        "nav a { padding: 10px 14px; color: #24384d; text-decoration: none; "
        "border-bottom: 3px solid transparent; }\n"
        "nav a:hover { background: #eef2f6; }\n"
        "nav a.current { border-bottom-color: #2f6fae; font-weight: 600; }\n"
        "main { max-width: 1100px; padding: 8px 24px 40px; }\n"
        "h1 { font-size: 22px; font-weight: 600; margin: 18px 0 14px; }\n"
        "h2 { font-size: 17px; font-weight: 600; margin: 26px 0 10px; }\n"
        "table { border-collapse: collapse; background: #fff; border: 1px solid #d3dae1; "
        "margin-bottom: 12px; }\n"
        "th, td { padding: 7px 12px; border-bottom: 1px solid #e3e8ed; text-align: left; "
        "vertical-align: top; }\n"
        "th { background: #e9eef3; font-weight: 600; white-space: nowrap; }\n"
        "td.number { text-align: right; font-variant-numeric: tabular-nums; }\n"
        "tr.disabled td { color: #7b8794; }\n"
        "td form { display: inline; margin: 0; }\n"
        "form.panel { background: #fff; border: 1px solid #d3dae1; padding: 16px 20px; "
        "max-width: 560px; margin-bottom: 16px; }\n"
        "form.panel .row { display: grid; grid-template-columns: 190px 1fr; gap: 8px; "
        "align-items: center; margin-bottom: 10px; }\n"
        "form.panel .row > span { color: #3b4a59; }\n"
        "form.inline { display: flex; flex-wrap: wrap; gap: 8px; align-items: center; "
        "margin-bottom: 16px; }\n"
        "input[type=text], input[type=password], select { font: inherit; padding: 5px 8px; "
        "border: 1px solid #aab6c2; border-radius: 3px; background: #fff; min-width: 0; }\n"
        "fieldset { border: 0; padding: 0; margin: 0; display: flex; flex-wrap: wrap; "
        "gap: 6px 18px; }\n"
        "button, .button { font: inherit; padding: 5px 14px; border: 1px solid #2f6fae; "
        "border-radius: 3px; background: #2f6fae; color: #fff; cursor: pointer; "
        "text-decoration: none; display: inline-block; }\n"
        "button.secondary, .button.secondary { background: #fff; color: #2f6fae; }\n"
        "button.danger { background: #fff; color: #a32020; border-color: #a32020; }\n"
        ".message { padding: 10px 14px; margin: 12px 0; border-left: 4px solid; "
        "background: #fff; max-width: 760px; }\n"
        ".message.error { border-color: #a32020; color: #7a1010; }\n"
        ".message.done { border-color: #2e7d32; color: #1b5e20; }\n"
        ".muted { color: #6b7785; }\n"
        ".tag { display: inline-block; padding: 1px 7px; margin: 1px 2px; border-radius: 10px; "
        "background: #e3ecf5; font-size: 13px; }\n"
        // The stock page: aging bands, by colour and always by name too.
        "main:has(table.stock) { max-width: none; }\n"
        "tr.total td { font-weight: 600; background: #f3f6f9; }\n"
        "tr.capital td { color: #3b4a59; }\n"
        "td.links { white-space: nowrap; }\n"
        "table.stock td { white-space: nowrap; }\n"
        "table.stock th, table.stock td { padding: 5px 8px; font-size: 14px; }\n"
        "table.stock span.band { font-size: 12px; padding: 0 6px; }\n"
        "th a { color: inherit; text-decoration: none; }\n"
        "th a:hover { text-decoration: underline; }\n"
        "span.band { display: inline-block; padding: 1px 8px; border-radius: 10px; "
        "font-size: 13px; font-weight: 600; white-space: nowrap; }\n"
        "span.band.band-0 { background: #d8eed9; color: #1c5227; }\n"
        "span.band.band-1 { background: #fbedbf; color: #6a4f00; }\n"
        "span.band.band-2 { background: #fdd9b8; color: #7a3500; }\n"
        "span.band.band-3 { background: #f6cdc8; color: #861a10; }\n"
        "span.band.band-4 { background: #e3e7ec; color: #3b4a59; }\n"
        "table.stock tr.band-3 td:first-child { box-shadow: inset 4px 0 #c0392b; }\n"
        "table.stock tr.band-2 td:first-child { box-shadow: inset 4px 0 #e07b24; }\n"
        "figure.chart { margin: 0 0 12px; }\n"
        "figure.chart figcaption { color: #3b4a59; margin-top: 4px; }\n"
        "svg.chart { display: block; width: 100%; max-width: 760px; height: auto; "
        "background: #fff; border: 1px solid #d3dae1; }\n"
        "svg.chart text { font-family: inherit; font-size: 14px; fill: #1d2731; }\n"
        "svg.chart text.label { font-weight: 600; }\n"
        "svg.chart text.count { font-weight: 600; font-size: 15px; }\n"
        "svg.chart text.capital, svg.chart text.axis { fill: #3b4a59; font-size: 13px; }\n"
        "svg.chart .track { fill: #eef2f6; }\n"
        "svg.chart .bar.band-0 { fill: #3b8b4b; }\n"
        "svg.chart .bar.band-1 { fill: #d9a520; }\n"
        "svg.chart .bar.band-2 { fill: #e07b24; }\n"
        "svg.chart .bar.band-3 { fill: #c0392b; }\n"
        "svg.chart .bar.band-4 { fill: #8a96a3; }\n"
        "svg.chart .grid { stroke: #e3e8ed; }\n"
        "svg.chart .axis-line { stroke: #7b8794; }\n"
        "svg.chart .price-line { fill: none; stroke: #2f6fae; stroke-width: 3; }\n"
        "svg.chart .price-dot { fill: #fff; stroke: #2f6fae; stroke-width: 2.5; }\n"
        "svg.chart text.price-label { font-weight: 600; font-size: 13px; }\n"
        // On paper: the page's content alone, its colours kept, rows whole.
        "@page { size: A4 landscape; margin: 10mm; }\n"
        "@media print {\n"
        "  body { background: #fff; font-size: 11px; }\n"
        "  header { background: #fff; color: #000; padding: 0 0 6px; "
        "border-bottom: 1px solid #000; }\n"
        "  header .who { color: #000; }\n"
        "  header form, nav, form.filters, p.exports, p.pages, .no-print, td.links, th.links "
        "{ display: none; }\n"
        "  main { max-width: none; padding: 0; }\n"
        "  * { -webkit-print-color-adjust: exact; print-color-adjust: exact; }\n"
        "  th, td { padding: 3px 6px; }\n"
        "  table.stock th, table.stock td { padding: 2px 4px; font-size: 9.5px; }\n"
        "  span.band { font-size: 9px; padding: 0 4px; }\n"
        "  tr, figure { break-inside: avoid; }\n"
        "  a { color: inherit; text-decoration: none; }\n"
        "  svg.chart { max-width: 560px; border-color: #999; }\n"
        "}\n";
    return css;
}

std::string htmlPage(const std::string& title, const std::string& body, const std::string& header) {
    return "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
           htmlEscape(title) + "</title>\n<style>\n" + pageStyleSheet() +
           "</style></head>\n<body>\n" + header + "<main>\n<h1>" + htmlEscape(title) + "</h1>\n" +
           body + "</main>\n</body></html>\n";
}

std::string refusalPage(const std::string& title, const std::string& message,
                        const std::string& backHref, const std::string& header) {
    return htmlPage(title,
                    "<p class=\"message error\">" + htmlEscape(message) + "</p>\n<p><a href=\"" +
                        htmlEscape(backHref) + "\">Retour</a></p>\n",
                    header);
}

} // namespace zelvan
