#pragma once
// The host's event sink: with printing on, one line per event on stdout ("OnClick",
// "OnKeyPress 65"), flushed at once so that a reader of the pipe sees it as it happens. Keys
// come back unchanged.

#include "platform/com/dispatch.h"

namespace zelvan {

class EventPrinter final : public IAxZelvanEvents {
public:
    explicit EventPrinter(bool print) : print_(print) {}

    void OnActivate() override { line("OnActivate"); }
    void OnClick() override { line("OnClick"); }
    void OnCreate() override { line("OnCreate"); }
    void OnDblClick() override { line("OnDblClick"); }
    void OnDestroy() override { line("OnDestroy"); }
    void OnDeactivate() override { line("OnDeactivate"); }
    void OnKeyPress(std::int16_t& key) override;
    void OnPaint() override { line("OnPaint"); }

private:
    void line(const char* text) const;
    bool print_;
};

} // namespace zelvan
