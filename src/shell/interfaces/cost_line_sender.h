#pragma once

namespace zelvan {

// What a save needs of the cost grid: the first pending cost line sent, one line per save.

class SaveCursor;

class CostLineSender {
public:
    // True when a request was sent (the wait cursor shown through `cursor` first).
    virtual bool SendFirstCostLine(SaveCursor& cursor) = 0;

protected:
    ~CostLineSender() = default;
};

} // namespace zelvan
