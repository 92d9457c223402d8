#pragma once

namespace zelvan {

// What the record view needs of the tab pages it does not own: the data of the tab being
// shown, the photos of a record just loaded, and the margins once a price has changed.

class TabPages {
public:
    virtual void LoadInfoFrevo() = 0;
    virtual void LoadInfoAction() = 0;
    virtual void LoadInfoCliche() = 0;
    virtual void GetDataImages() = 0;
    virtual void UpdateTVAetMarges() = 0;

protected:
    ~TabPages() = default;
};

} // namespace zelvan
