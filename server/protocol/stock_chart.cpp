#include "protocol/stock_chart.h"

#include "reports/report_format.h"
#include "session/sign_in_pages.h"
#include "stock/stock_aging.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zelvan {
namespace {

std::string number(double v) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", v);
    return buffer;
}

std::string text(double x, double y, const std::string& content, const std::string& attributes) {
    return "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + attributes + ">" +
           htmlEscape(content) + "</text>";
}

std::string frenchDate(const std::string& iso) {
    return reports::formatDate(iso);
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `parts`.
double niceStep(double span, int parts) {
    const double raw = span / parts;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0})
        if (raw <= m * power)
            return m * power;
    return 10 * power;
}

} // namespace

std::string wholeEuros(double value) {
    return reports::formatInteger(std::llround(value)) + "\u00A0€";
}

std::string agingChart(const std::vector<AgingBar>& bars) {
    constexpr double kWidth = 760, kLabel = 150, kBar = 360, kRow = 46, kTop = 10;
    long most = 1;
    for (const AgingBar& b : bars)
        most = std::max(most, b.count);
    const double height = kTop * 2 + kRow * static_cast<double>(bars.size());
    std::string out = "<svg class=\"chart aging\" xmlns=\"http://www.w3.org/2000/svg\""
                      " viewBox=\"0 0 " +
                      number(kWidth) + " " + number(height) +
                      "\" role=\"img\" aria-labelledby=\"aging-title\">"
                      "<title id=\"aging-title\">Stock par ancienneté</title>";
    double y = kTop;
    for (const AgingBar& b : bars) {
        const double w = b.count == 0 ? 0 : std::max(3.0, kBar * b.count / most);
        out += text(kLabel - 12, y + kRow / 2 + 5, b.label, "class=\"label\" text-anchor=\"end\"");
        out += "<rect class=\"track\" x=\"" + number(kLabel) + "\" y=\"" + number(y + 8) +
               "\" width=\"" + number(kBar) + "\" height=\"" + number(kRow - 16) + "\"/>";
        out += "<rect class=\"bar " + htmlEscape(b.tone) + "\" x=\"" + number(kLabel) + "\" y=\"" +
               number(y + 8) + "\" width=\"" + number(w) + "\" height=\"" + number(kRow - 16) +
               "\"/>";
        const std::string count =
            std::to_string(b.count) + (b.count > 1 ? " véhicules" : " véhicule");
        out += text(kLabel + kBar + 14, y + kRow / 2 - 2, count, "class=\"count\"");
        out += text(kLabel + kBar + 14, y + kRow / 2 + 14, wholeEuros(b.capital) + " immobilisés",
                    "class=\"capital\"");
        y += kRow;
    }
    return out + "</svg>\n";
}

std::string priceChart(const std::vector<PriceStep>& steps, const std::string& endDate) {
    if (steps.empty())
        return {};
    const auto span = daysBetween(steps.front().date, endDate);
    if (!span)
        return {};
    std::vector<double> at; // each step's day from the first
    for (const PriceStep& s : steps) {
        const auto d = daysBetween(steps.front().date, s.date);
        if (!d)
            return {};
        at.push_back(static_cast<double>(*d));
    }
    const double days = std::max({1.0, static_cast<double>(*span), at.back()});
    double low = steps.front().price, high = low;
    for (const PriceStep& s : steps) {
        low = std::min(low, s.price);
        high = std::max(high, s.price);
    }
    // Room above and below the line, on round amounts.
    const double pad = std::max(100.0, (high - low) * 0.15);
    const double step = niceStep(high - low + 2 * pad, 4);
    low = std::floor((low - pad) / step) * step;
    high = std::ceil((high + pad) / step) * step;
    if (low < 0 && steps.front().price >= 0)
        low = 0;

    constexpr double kWidth = 760, kHeight = 280, kLeft = 92, kRight = 24, kTop = 22, kBottom = 46;
    const double plotW = kWidth - kLeft - kRight, plotH = kHeight - kTop - kBottom;
    const auto x = [&](double day) { return kLeft + plotW * day / days; };
    const auto y = [&](double price) { return kTop + plotH * (high - price) / (high - low); };

    std::string out = "<svg class=\"chart prices\" xmlns=\"http://www.w3.org/2000/svg\""
                      " viewBox=\"0 0 " +
                      number(kWidth) + " " + number(kHeight) +
                      "\" role=\"img\" aria-labelledby=\"prices-title\">"
                      "<title id=\"prices-title\">Prix de vente au fil du temps</title>";
    for (double v = low; v <= high + step / 2; v += step) {
        out += "<line class=\"grid\" x1=\"" + number(kLeft) + "\" x2=\"" + number(kLeft + plotW) +
               "\" y1=\"" + number(y(v)) + "\" y2=\"" + number(y(v)) + "\"/>";
        out += text(kLeft - 8, y(v) + 4, wholeEuros(v), "class=\"axis\" text-anchor=\"end\"");
    }
    out += "<line class=\"axis-line\" x1=\"" + number(kLeft) + "\" x2=\"" + number(kLeft + plotW) +
           "\" y1=\"" + number(kTop + plotH) + "\" y2=\"" + number(kTop + plotH) + "\"/>";

    std::string path = "M" + number(x(0)) + " " + number(y(steps.front().price));
    for (std::size_t i = 1; i < steps.size(); ++i)
        path += " H" + number(x(at[i])) + " V" + number(y(steps[i].price));
    path += " H" + number(x(days));
    out += "<path class=\"price-line\" d=\"" + path + "\"/>";

    // Dates under the axis, left out where they would run into the one before.
    double lastLabel = -1e9;
    const auto dateLabel = [&](double day, const std::string& iso, const char* anchor) {
        if (x(day) - lastLabel < 78)
            return;
        out += text(x(day), kTop + plotH + 20, frenchDate(iso),
                    std::string("class=\"axis\" text-anchor=\"") + anchor + "\"");
        lastLabel = x(day);
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        out += "<circle class=\"price-dot\" cx=\"" + number(x(at[i])) + "\" cy=\"" +
               number(y(steps[i].price)) + "\" r=\"4\"/>";
        // Near the right edge a label reads leftwards, so that it stays inside the chart.
        const bool right = x(at[i]) > kWidth - kRight - 90;
        // Below its dot after a fall, so that the line coming down does not cross it.
        const bool below = i > 0 && steps[i].price < steps[i - 1].price;
        out += text(x(at[i]) + (right ? -6 : 6), y(steps[i].price) + (below ? 20 : -8),
                    wholeEuros(steps[i].price),
                    std::string("class=\"price-label\"") + (right ? " text-anchor=\"end\"" : ""));
        dateLabel(at[i], steps[i].date, i == 0 ? "start" : right ? "end" : "middle");
    }
    if (x(days) - lastLabel >= 78)
        out += text(x(days), kTop + plotH + 20, frenchDate(endDate),
                    "class=\"axis\" text-anchor=\"end\"");
    return out + "</svg>\n";
}

} // namespace zelvan
