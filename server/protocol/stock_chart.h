#pragma once
// The stock page's charts as inline SVG, drawn by the server so that the page needs no script:
// the stock by aging band, and a vehicle's sale price over time. Each carries its figures as
// text beside its shapes, so that it reads the same on screen, printed in grey, or spoken; all
// texts given are escaped here.

#include <string>
#include <vector>

namespace zelvan {

struct AgingBar {
    std::string label; // "0 à 30 jours"
    std::string tone;  // a class of the bar: "band-0" ... "band-4"
    long count = 0;
    double capital = 0;
};

// One horizontal bar a band, its length the band's count; the count and the capital tied up
// written at its end.
std::string agingChart(const std::vector<AgingBar>& bars);

struct PriceStep {
    std::string date; // 'yyyy-mm-dd', from which the price held
    double price = 0;
};

// The sale price as steps from each date to the next, the last one to `endDate`; a dot and its
// amount at each change. Empty when there is no step or a date is unreadable.
std::string priceChart(const std::vector<PriceStep>& steps, const std::string& endDate);

// "12 500 €", whole euros grouped by thousands, for the charts' and summaries' figures.
std::string wholeEuros(double value);

} // namespace zelvan
